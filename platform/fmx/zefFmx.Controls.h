// Our layer in place of FireMonkey's component and control classes. Every TControl is our own
// object (bounds in float logical units, owner, parent and child order, alignment, margins and
// padding, visibility, opacity, hit testing, scale) that drives one non-native child QWidget.
// Controls that paint themselves do so through TCanvas (platform/skia), so what is measured is
// what is shown. Qt stays in the .cpp files: the headers only forward-declare QWidget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/graphics/zefFmx.Graphics.h"

class QWidget;
class TControl;
class TCommonCustomForm;

enum TOperation : uint8_t { opInsert, opRemove };

// Owner of other components: frees them with itself. Free notification tells registered
// components when this one goes away.
class TComponent {
 public:
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  virtual const char* ClassName() const { return "TComponent"; }
  TComponent* Owner() const { return FOwner; }
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* Components(int32_t i) const { return FComponents[static_cast<size_t>(i)]; }
  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }
  TComponent* FindComponent(std::string_view AName) const;
  intptr_t Tag = 0;

  // AComponent's Notification(this, opRemove) runs when this component is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Hands a component to this owner (remove it from its old owner first).
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

 protected:
  virtual void Notification(TComponent* AComponent, TOperation AOperation);
  // Set first thing by destructors of classes that react to changes of their children.
  void BeginDestroy() { FDestroying = true; }
  bool Destroying() const { return FDestroying; }

 private:
  TComponent* FOwner;  // frees this component; outlives it unless it frees it
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
};

// A component with a parent and an ordered list of children. Freeing an object frees its
// children, as FireMonkey does.
class TFmxObject : public TComponent {
 public:
  explicit TFmxObject(TComponent* AOwner);
  ~TFmxObject() override;
  const char* ClassName() const override { return "TFmxObject"; }
  TFmxObject* Parent() const { return FParent; }
  void SetParent(TFmxObject* AParent);
  int32_t ChildrenCount() const { return static_cast<int32_t>(FChildren.size()); }
  TFmxObject* Children(int32_t i) const { return FChildren[static_cast<size_t>(i)]; }
  int32_t IndexOfChild(const TFmxObject* AChild) const;
  void AddObject(TFmxObject* AChild) { AChild->SetParent(this); }
  void RemoveObject(TFmxObject* AChild);
  // Moves this object to the end (front) or start (back) of its parent's children; a control's
  // widget is raised above (lowered below) every sibling widget, standard Qt controls included.
  void BringToFront();
  void SendToBack();
  // Free text of the application (ribbon buttons keep their command here).
  std::string TagString;

 protected:
  // Frees the children now (destructors that must free them before their own resources).
  void DestroyChildren();
  virtual void ChildrenChanged() {}
  virtual void ParentChanged() {}

 private:
  TFmxObject* FParent = nullptr;  // holds this object in its children
  std::vector<TFmxObject*> FChildren;
};

enum class TAlignLayout : uint8_t {
  None, Top, Left, Right, Bottom, MostTop, MostBottom, MostLeft, MostRight, Client, Contents, Center,
  VertCenter, HorzCenter, Horizontal, Vertical
};

struct TBounds {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Shift state bits.
enum : uint16_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint16_t;

// What a drag from the desktop or another program carries: its local files and its plain text.
struct TDragObject {
  std::vector<std::string> Files;
  std::string Text;
};
// What a drop target would do with the drag; None refuses it.
enum class TDragOperation : uint8_t { None, Move, Copy, Link };

// Virtual key codes (the values FireMonkey uses).
namespace vk {
inline constexpr uint16_t Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, PageUp = 33, PageDown = 34,
                          End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46,
                          F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F10 = 121, F12 = 123, Comma = 188;
}

// Mouse cursors of controls.
enum TCursor : uint8_t {
  crDefault, crArrow, crHandPoint, crSizeAll, crHSplit, crVSplit, crSizeWE, crSizeNS, crSizeNWSE, crSizeNESW, crIBeam
};

class TControl : public TFmxObject {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  const char* ClassName() const override { return "TControl"; }

  // Position and size in the parent's logical units.
  float Left() const { return FBounds.Left; }
  float Top() const { return FBounds.Top; }
  float Width() const { return FBounds.Width(); }
  float Height() const { return FBounds.Height(); }
  TRectF BoundsRect() const { return FBounds; }
  // The control's own area: (0, 0, Width, Height).
  TRectF LocalRect() const { return {0, 0, Width(), Height()}; }
  void SetBounds(float ALeft, float ATop, float AWidth, float AHeight);
  void SetPosition(float ALeft, float ATop) { SetBounds(ALeft, ATop, Width(), Height()); }
  void SetSize(float AWidth, float AHeight) { SetBounds(Left(), Top(), AWidth, AHeight); }
  void SetWidth(float v) { SetSize(v, Height()); }
  void SetHeight(float v) { SetSize(Width(), v); }

  TAlignLayout Align() const { return FAlign; }
  void SetAlign(TAlignLayout AAlign);
  const TBounds& Margins() const { return FMargins; }
  void SetMargins(TBounds AMargins);
  const TBounds& Padding() const { return FPadding; }
  void SetPadding(TBounds APadding);

  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled);
  float Opacity() const { return FOpacity; }
  // Self-painting controls paint with it; wrapped Qt controls get an opacity effect.
  void SetOpacity(float AOpacity);
  // Opacity times that of every parent.
  float AbsoluteOpacity() const;
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool AHitTest);
  // Scales the control's size, painting and children (1 = none).
  TPointF Scale() const { return FScale; }
  void SetScale(TPointF AScale);
  // Scale times that of every parent: logical units to device-independent pixels.
  TPointF AbsoluteScale() const;
  bool ClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool v) { FClipChildren = v; }
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string AHint);
  // The hint shows as the widget's tooltip while this is on.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool AShowHint);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor ACursor);
  // Keyboard focus: only controls that can be focused take it, by click and, while TabStop is
  // on, by Tab and Shift+Tab: in a secondary window in reading order (rows top to bottom, each left
  // to right), in the main window in the order the controls were made.
  bool CanFocus() const { return FCanFocus; }
  void SetCanFocus(bool v);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v);
  bool IsFocused() const;
  void SetFocus();
  // The pointer stays with the control between press and release; Qt grabs it for the pressed
  // widget by itself, so the flag only records the control's wish.
  bool AutoCapture() const { return FAutoCapture; }
  void SetAutoCapture(bool v) { FAutoCapture = v; }
  bool IsMouseOver() const { return FMouseOver; }

  // The control's rectangle in the coordinates of its form (logical units of the form).
  TRectF AbsoluteRect() const;
  // A local point in the form's coordinates, and back.
  TPointF LocalToAbsolute(TPointF APoint) const;
  TPointF AbsoluteToLocal(TPointF APoint) const;
  // A local point in screen coordinates (through the window's position on the screen).
  TPointF LocalToScreen(TPointF APoint);
  TControl* ParentControl() const;
  // The form the control stands on, or null.
  TCommonCustomForm* ParentForm() const;

  std::function<void(TControl*)> OnClick;
  std::function<void(TControl*, TMouseButton, TShiftState, float, float)> OnMouseDown;
  std::function<void(TControl*, TMouseButton, TShiftState, float, float)> OnMouseUp;
  std::function<void(TControl*, TShiftState, float, float)> OnMouseMove;
  std::function<void(TControl*)> OnMouseEnter;
  std::function<void(TControl*)> OnMouseLeave;
  std::function<void(TControl*)> OnResize;
  // Wheel turns: AWheelDelta in eighths of a degree (120 a notch); set AHandled to keep it here.
  std::function<void(TControl*, TShiftState, int32_t AWheelDelta, bool& AHandled)> OnMouseWheel;
  // Runs after Paint with the canvas in local coordinates.
  std::function<void(TControl*, TCanvas&, const TRectF&)> OnPaint;
  // Key presses of the focused control, wrapped Qt controls included: clear AKey and AKeyChar
  // to swallow the key, else the control and then the form handle it as usual.
  std::function<void(TControl*, uint16_t& AKey, char32_t& AKeyChar, TShiftState)> OnKeyDown;
  // A drag over the control (local point): set AOperation to take it; and its drop there.
  std::function<void(TControl*, const TDragObject&, const TPointF&, TDragOperation&)> OnDragOver;
  std::function<void(TControl*, const TDragObject&, const TPointF&)> OnDragDrop;

  // Drags over and drops on the control; the default runs OnDragOver and OnDragDrop. Only
  // controls that accept drops (AcceptsDrops) get them from the platform; others pass them on
  // to the control or window below.
  virtual void DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation);
  virtual void DragDrop(const TDragObject& AData, const TPointF& APoint);

  // Asks for a new paint of this control.
  void Repaint();
  // Places the aligned children again; runs by itself when sizes or alignment change.
  // Controls that lay out their children themselves override it (after the inherited step).
  virtual void Realign();
  // Reacts as to a click of the user (also for wrapped Qt controls).
  virtual void Click();
  // The control painted offscreen with its children, as PNG bytes.
  std::vector<uint8_t> MakeScreenshotPng();
  TBitmap MakeScreenshot();

  // The Qt widget behind the control, created on first use; children's widgets sit in
  // ContentWidget(). For the layer's own units and tests.
  QWidget* Widget();
  virtual QWidget* ContentWidget() { return Widget(); }

 protected:
  // Self-painting controls draw here, in local logical units.
  virtual void Paint(TCanvas& ACanvas);
  // Wrapped Qt controls create their widget; the default paints through Paint.
  virtual QWidget* CreateWidget(QWidget* AParent);
  // Pushes the control's state into its widget (after creation and after changes).
  virtual void UpdateWidget() {}
  virtual void Resized() {}
  // Run after Visible or Enabled took a new value.
  virtual void VisibleChanged() {}
  virtual void EnabledChanged() {}
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y);
  // A release comes as MouseClick and then MouseUp, to the control that got the press.
  virtual void MouseClick(TMouseButton, TShiftState, float, float) {}
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y);
  // Pointer moves over the control, or anywhere while it holds the pressed pointer.
  virtual void MouseMove(TShiftState AShift, float X, float Y);
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  // The second press of a double click comes as DblClick, then MouseDown with ssDouble.
  virtual void DblClick() {}
  virtual void MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) {
    if (OnMouseWheel) OnMouseWheel(this, AShift, AWheelDelta, AHandled);
  }
  // Keys of a focused control; a key left non-zero goes on to the form.
  virtual void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  // Keyboard focus arrived at or left the control.
  virtual void DoEnter() {}
  virtual void DoExit() {}
  // Composed text of the platform's input method, for controls that take it: the text being
  // composed (empty when the composition ends) and the text committed, both UTF-8; and what the
  // input method asks: the caret rectangle (local), the text around the caret and the caret and
  // anchor positions in it (UTF-16 units).
  virtual bool AcceptsInputMethod() const { return false; }
  // Whether the platform hands this self-painting control the drags over it.
  virtual bool AcceptsDrops() const { return false; }
  virtual void InputMethodEvent(const std::string& /*APreedit*/, const std::string& /*ACommit*/) {}
  virtual TRectF InputMethodCursorRect() { return {}; }
  virtual std::u16string InputMethodSurroundingText() { return {}; }
  virtual int32_t InputMethodCursorPosition() { return 0; }
  virtual int32_t InputMethodAnchorPosition() { return 0; }
  // Tab reaches KeyDown before the focus moves on; the focus moves only when the key stays unused.
  virtual bool WantsTabKey() const { return false; }
  bool HasWidget() const { return FWidget != nullptr; }
  void ChildrenChanged() override;
  void ParentChanged() override;
  void ApplyGeometry();
  friend class TFmxPaintWidget;
  friend class TFmxObject;
  friend class TCommonCustomForm;
  friend void FmxAlignChildren(TFmxObject&, const TRectF&, const TRectF&);

 private:
  void ApplyGeometryTree();
  void ApplyOpacityTree();
  void ApplyToolTip();
  void ApplyFocusPolicy();
  void ParentRealign();
  TRectF FBounds;
  TAlignLayout FAlign = TAlignLayout::None;
  TBounds FMargins, FPadding;
  bool FVisible = true;
  bool FEnabled = true;
  float FOpacity = 1;
  bool FHitTest = true;
  TPointF FScale{1, 1};
  bool FClipChildren = false;
  std::string FHint;
  bool FShowHint = true;
  TCursor FCursor = crDefault;
  bool FCanFocus = false;
  bool FTabStop = true;
  bool FAutoCapture = false;
  bool FMouseOver = false;
  bool FRealigning = false;
  bool FPressed = false;
  QWidget* FWidget = nullptr;  // owned by Qt's parent chain or by this control when it has no parent
};

// Places the aligned children of a control or form: AContent is the area inside the padding,
// AFull the whole client area (for Contents).
void FmxAlignChildren(TFmxObject& AParent, const TRectF& AContent, const TRectF& AFull);

// Which font settings a text control takes from its style (bits); code that sets a label's own
// size or colour clears the matching bit, so that restyling leaves it alone.
enum TStyledSetting : uint8_t { ssFamily = 1, ssSize = 2, ssStyle = 4, ssFontColor = 8, ssOther = 16 };
using TStyledSettings = uint8_t;

// A control that shows a text (labels, buttons, check boxes).
class TTextControl : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TTextControl"; }
  const std::string& Text() const { return FText; }
  void SetText(std::string AText);
  TFont& Font() { return FFont; }
  TAlphaColor FontColor() const { return FFontColor; }
  void SetFontColor(TAlphaColor c);
  TTextAlign HorzTextAlign() const { return FHorz; }
  void SetHorzTextAlign(TTextAlign a);
  TTextAlign VertTextAlign() const { return FVert; }
  void SetVertTextAlign(TTextAlign a);
  // Font changes made through Font() take effect with this call.
  void FontChanged();
  TStyledSettings StyledSettings = ssFamily | ssSize | ssStyle | ssFontColor | ssOther;

 protected:
  void PaintText(TCanvas& ACanvas, const TRectF& ARect);
  std::string FText;
  TFont FFont;
  TAlphaColor FFontColor = TAlphaColors::Black;
  TTextAlign FHorz = taLeading;
  TTextAlign FVert = taCenter;
};

// A label: one line of text, painted and measured with the skia text engine.
class TLabel : public TTextControl {
 public:
  explicit TLabel(TComponent* AOwner);
  const char* ClassName() const override { return "TLabel"; }
  // With AutoSize the label takes the width and height of its text.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  void SizeToText();

 protected:
  void Paint(TCanvas& ACanvas) override;
  bool FAutoSize = false;
};

// A free text object (a shape in FireMonkey), not a text control.
class TText : public TControl {
 public:
  explicit TText(TComponent* AOwner);
  const char* ClassName() const override { return "TText"; }
  const std::string& Text() const { return FText; }
  void SetText(std::string AText);
  TFont& Font() { return FFont; }
  TAlphaColor Color = TAlphaColors::Black;
  TTextAlign HorzTextAlign = taCenter;
  TTextAlign VertTextAlign = taCenter;

 protected:
  void Paint(TCanvas& ACanvas) override;
  std::string FText;
  TFont FFont;
};

// An invisible container for layout.
class TLayout : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TLayout"; }
};

// Shapes: filled and outlined, painted through TCanvas.
class TShape : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TShape"; }
  TBrush Fill;
  TStrokeBrush Stroke;
};

class TRectangle : public TShape {
 public:
  using TShape::TShape;
  const char* ClassName() const override { return "TRectangle"; }
  float XRadius = 0;
  float YRadius = 0;

 protected:
  void Paint(TCanvas& ACanvas) override;
};

class TEllipse : public TShape {
 public:
  using TShape::TShape;
  const char* ClassName() const override { return "TEllipse"; }

 protected:
  void Paint(TCanvas& ACanvas) override;
};

// A line along the top edge (horizontal), the left edge (vertical) or the diagonal.
enum class TLineType : uint8_t { Diagonal, Top, Left };
class TLine : public TShape {
 public:
  using TShape::TShape;
  const char* ClassName() const override { return "TLine"; }
  TLineType LineType = TLineType::Diagonal;

 protected:
  void Paint(TCanvas& ACanvas) override;
};

// A scrolling container: children are laid out in its content, which grows to hold them.
class TScrollBox : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TScrollBox"; }
  QWidget* ContentWidget() override;
  // Size of the area the children cover.
  TPointF ContentSize() const;
  void ScrollTo(float X, float Y);
  // The content point shown at the top left of the box, in logical units.
  TPointF ViewportPosition() const;
  void SetViewportPosition(TPointF APosition) { ScrollTo(APosition.X, APosition.Y); }
  // Call after a child changed its size by itself, so the scrolled area follows.
  void ContentChanged() { UpdateContentSize(); }
  // The visible part of the content (the box less its shown scroll bars); the box's own size
  // while it is not shown.
  float ClientWidth() const;
  float ClientHeight() const;
  // Fires when the box scrolls, with the old and the new viewport position.
  std::function<void(TControl*, TPointF AOld, TPointF ANew)> OnViewportPositionChange;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void ChildrenChanged() override;
  void Resized() override;

 private:
  void UpdateContentSize();
  void ScrollBarMoved();
  QWidget* FContent = nullptr;  // owned by the scroll area
  TPointF FLastViewport{0, 0};
};

// A left press and release in the middle of the control, delivered to its widget as the pointer
// delivers them (so the control's own mouse handling decides what happens). False, and nothing
// sent, when the control is hidden or disabled, itself or through a parent, or has no widget.
bool FmxPressControl(TControl* AControl);
