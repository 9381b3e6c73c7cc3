/*
 * Turns mouse input on the bar into resize requests to the manager, and paints the bar. A left
 * press records the pointer and the split's current lengths, moves send the distance from that
 * point, and the release ends the drag; a double click asks for a reset instead. Assign has to
 * bind a split before a press has an effect.
 */
#include "ui/dock/zefDockManager.Splitter.h"

#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/model/zefDockManager.Layout.h"
#include "ui/dock/model/zefDockManager.Theme.h"

TzefDockSplitter::TzefDockSplitter(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetHitTest(true);
  SetAutoCapture(true);
}

bool TzefDockSplitter::Vertical() const { return FSplit && FSplit->Orientation == doVertical; }

void TzefDockSplitter::Assign(TzefDockSplitNode* ASplit, int32_t AIndex) {
  FSplit = ASplit;
  FIndex = AIndex;
  SetCursor(Vertical() ? crVSplit : crHSplit);
}

void TzefDockSplitter::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !FSplit) return;
  if (AShift & ssDouble) {
    FDragging = false;
    FManager->HandleSplitterReset(FSplit, FIndex);
    return;
  }
  // Kept in absolute coordinates because the bar can move while its neighbours are resized, which
  // would shift local X and Y under a resting pointer.
  FStartAbsolute = LocalToAbsolute({X, Y});
  FStartLengths = FManager->HandleSplitterBegin(FSplit);
  // The drag starts only with one length per child; given two lengths for three children, moves
  // and the release are ignored.
  FDragging = static_cast<int32_t>(FStartLengths.size()) == FSplit->Count();
  Repaint();
}

void TzefDockSplitter::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (!FDragging || !FSplit) return;
  const TPointF a = LocalToAbsolute({X, Y});
  // Measured from the press, not from the last move: a press at 200 and moves to 210 and 215 send
  // 10, then 15, against the same start lengths.
  const float delta = Vertical() ? a.Y - FStartAbsolute.Y : a.X - FStartAbsolute.X;
  FManager->HandleSplitterMove(FSplit, FIndex, FStartLengths, delta);
}

void TzefDockSplitter::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  if (FSplit) FManager->HandleSplitterEnd(FSplit);
  Repaint();
}

void TzefDockSplitter::DoMouseEnter() {
  TControl::DoMouseEnter();
  FHover = true;
  Repaint();
}

void TzefDockSplitter::DoMouseLeave() {
  TControl::DoMouseLeave();
  FHover = false;
  Repaint();
}

void TzefDockSplitter::Paint(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const bool hot = FHover || FDragging;
  ACanvas.Fill = {bkSolid, hot ? t.SplitterHover() : t.Splitter()};
  ACanvas.FillRect(LocalRect(), 0, 0, o);
  if (!hot || Width() <= 2 || Height() <= 2) return;
  ACanvas.Fill = {bkSolid, t.AccentText()};
  const float cx = Width() / 2, cy = Height() / 2;
  for (int i = -1; i <= 1; ++i) {
    const float x = Vertical() ? cx + 5.0f * static_cast<float>(i) : cx;
    const float y = Vertical() ? cy : cy + 5.0f * static_cast<float>(i);
    ACanvas.FillEllipse({x - 1, y - 1, x + 1, y + 1}, o);
  }
}
