// Moving, sizing, maximising, minimising and restoring a window without a system frame: edge
// handles that resize the form while dragged, a size grip, the remembered normal bounds and the
// routines the ribbon header, pages, status bar and layout host call. The window manager does
// the move and resize where the platform lets it (X11, Wayland); elsewhere (offscreen) the
// handles size the form themselves.
#pragma once

#include <cstdint>

#include "platform/fmx/zefFmx.WindowState.h"

enum TZefRibbonResizeEdge : uint8_t {
  zreNone, zreLeft, zreTop, zreRight, zreBottom, zreTopLeft, zreTopRight, zreBottomLeft, zreBottomRight
};

// Implemented by ribbons: lays out again after a handle resized the window.
class IZefRibbonRelayout {
 public:
  virtual ~IZefRibbonRelayout() = default;
  virtual void UpdateLayout() = 0;
};

// An invisible control along a window edge or corner that resizes the form while the left
// button drags it.
class TZefRibbonResizeHandle : public TControl {
 public:
  explicit TZefRibbonResizeHandle(TComponent* AOwner);
  ~TZefRibbonResizeHandle() override;
  const char* ClassName() const override { return "TZefRibbonResizeHandle"; }
  TZefRibbonResizeEdge ResizeEdge() const { return FResizeEdge; }
  void SetResizeEdge(TZefRibbonResizeEdge AEdge);
  virtual bool CanResize();
  // A drag the handle runs itself (not the window manager's).
  bool Dragging() const { return FActiveEdge != zreNone; }

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;

 private:
  void RefreshCursor();
  TZefRibbonResizeEdge FActiveEdge = zreNone;
  uint64_t FLastResizeTick = 0;
  TZefRibbonResizeEdge FResizeEdge = zreNone;
  TRectF FStartBounds;
  TPointF FStartScreenPos;
};

// The bottom-right handle, painted as a grip of four diagonal lines.
class TZefRibbonSizeGripHandle : public TZefRibbonResizeHandle {
 public:
  explicit TZefRibbonSizeGripHandle(TComponent* AOwner);
  const char* ClassName() const override { return "TZefRibbonSizeGripHandle"; }
  TAlphaColor GripColor() const { return FGripColor; }
  void SetGripColor(TAlphaColor AColor);

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  TAlphaColor FGripColor = 0xFF6A7078;
};

// The normal bounds of a form across maximise and restore; owned by the form.
class TZefRibbonWindowRestoreState : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TZefRibbonWindowRestoreState"; }
  TRectF Bounds;
  bool HasBounds = false;
};

TCommonCustomForm* ZefRibbonHandleForm(TControl* AControl);
bool ZefRibbonIsWindowMaximized(TCommonCustomForm* AForm);
bool ZefRibbonCanResizeWindow(TCommonCustomForm* AForm);
bool ZefRibbonCanMoveWindow(TCommonCustomForm* AForm);
TCursor ZefRibbonResizeCursor(TZefRibbonResizeEdge AEdge);
void ZefRibbonBeginWindowResize(TCommonCustomForm* AForm, TZefRibbonResizeEdge AEdge);
// One resize step from the drag's start: the far edges stay, the form keeps at least
// max(160, MinWidth) × max(120, MinHeight).
void ZefRibbonResizeWindow(TCommonCustomForm* AForm, TZefRibbonResizeEdge AEdge, TPointF AStartScreen,
                           TPointF ACurrentScreen, const TRectF& AStartBounds);
void ZefRibbonEndWindowResize(TCommonCustomForm* AForm);
bool ZefRibbonIsResizing(TCommonCustomForm* AForm);
bool ZefRibbonIsResizingWidth(TCommonCustomForm* AForm);
void ZefRibbonMoveWindow(TCommonCustomForm* AForm, TPointF AStartScreen, TPointF ACurrentScreen,
                         const TRectF& AStartBounds);
// The window manager's own move; returns at once (callers clear their drag state on release).
// False where the platform cannot: the caller moves with ZefRibbonMoveWindow.
bool ZefRibbonStartWindowDrag(TCommonCustomForm* AForm);
void ZefRibbonSetWindowState(TCommonCustomForm* AForm, TWindowState AState);
void ZefRibbonToggleMaximized(TCommonCustomForm* AForm);
TZefRibbonWindowRestoreState* ZefRibbonRestoreStateOf(TCommonCustomForm* AForm, bool ACreate);
void ZefRibbonRelayoutRibbons(TCommonCustomForm* AForm);
TAlphaColor ZefRibbonColorWithAlpha(TAlphaColor AColor, uint8_t AAlpha);
// AColor when it stands out from the opaque ABack by at least the contrast of 4.5 : 1 that
// readable small text needs, else white or black, whichever stands out more; alpha is kept.
TAlphaColor ZefRibbonReadableOn(TAlphaColor AColor, TAlphaColor ABack);
TPointF ZefRibbonDoubleClickSize();
uint32_t ZefRibbonDoubleClickTime();
