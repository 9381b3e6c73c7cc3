// A one-row bar of tool buttons, separators and any other controls, laid out left to right in
// the order they were added: a band (a rounded box as wide as its content, with an optional
// grip to drag it by) or a menu bar (a flat strip with a bottom line that keeps its width). A
// parent implementing IZefToolBarHost arranges bands; without one the bar lays out and paints.
#pragma once

#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/toolbar/zefToolBar.Button.h"
#include "ui/toolbar/zefToolBar.Theme.h"

enum TzefToolBarStyle : uint8_t { tbbBand, tbbMenuBar };

class TzefToolBar : public TControl, public IZefToolBarThemeSource {
 public:
  explicit TzefToolBar(TComponent* AOwner);
  ~TzefToolBar() override;
  const char* ClassName() const override { return "TzefToolBar"; }

  // A button owned by the bar, added after the last child.
  TzefToolButton* AddButton(const std::string& AGlyphPath, const std::string& AHint,
                            std::function<void(TControl*)> AOnClick, TzefToolButtonStyle AStyle = tbsButton,
                            const std::string& ACaption = "");
  TzefToolButton* AddSeparator();
  // Any control (standard Qt controls included), centred vertically, AWidth wide.
  void AddControl(TControl* AControl, float AWidth);
  // The width the content needs: the last arrangement's.
  float ContentWidth() const { return FContentWidth; }
  void ArrangeContent();
  bool IsDragging() const { return FDragging; }
  void CancelDrag();
  // The parent's theme when the parent is a theme source, else the bar's own.
  TzefToolBarTheme* GetToolBarTheme() override;
  void Realign() override;

  // The grip is shown for a band whose host (if any) does not lock the bars.
  bool GripVisible();
  TRectF GripRect();
  float ContentStart();

  int32_t Row() const { return FRow; }
  void SetRow(int32_t AValue) { FRow = AValue; }
  float BandLeft() const { return FBandLeft; }
  void SetBandLeft(float AValue) { FBandLeft = AValue; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue) { FCaption = AValue; }
  bool ShowGrip() const { return FShowGrip; }
  void SetShowGrip(bool AValue);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool AValue);
  TzefToolBarStyle BarStyle() const { return FBarStyle; }
  void SetBarStyle(TzefToolBarStyle AValue);
  // The bar's own theme; SetTheme copies the values of another one into it.
  TzefToolBarTheme& Theme() { return *FTheme; }
  void SetTheme(const TzefToolBarTheme& ATheme) { FTheme->Assign(&ATheme); }

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;
  void Paint(TCanvas& ACanvas) override;
  void VisibleChanged() override;

 private:
  IZefToolBarHost* Host() const;
  // A point of the bar in the host's coordinates (unchanged when the host is no control).
  TPointF ToHost(TPointF APoint) const;

  int32_t FRow = 0;
  float FBandLeft = 0;
  std::string FCaption;
  bool FShowGrip = true;
  bool FShowCaptions = false;
  TzefToolBarStyle FBarStyle = tbbBand;
  std::unique_ptr<TzefToolBarTheme> FTheme;
  bool FArranging = false;
  bool FDragging = false;
  bool FDragPending = false;
  TPointF FDownPoint{0, 0};
  float FContentWidth = 0;
};
