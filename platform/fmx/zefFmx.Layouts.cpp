/*
 * Lays out children in two ways. The flow layout places them in one pass over the child list,
 * breaking rows as it goes, and keeps the resulting height for its caller. The scroll box aligns
 * its children on a practically endless height, then sizes the inner FContent widget to the
 * result, and QScrollArea does the scrolling. Layout works in logical units while the scroll area
 * counts scaled ones, so AbsoluteScale converts between them.
 */
#include "platform/fmx/zefFmx.Layouts.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

void TFlowLayout::SetHorizontalGap(float v) {
  if (v == FHorizontalGap) return;
  FHorizontalGap = v;
  Realign();
}

void TFlowLayout::SetVerticalGap(float v) {
  if (v == FVerticalGap) return;
  FVerticalGap = v;
  Realign();
}

void TFlowLayout::Realign() {
  if (Destroying()) return;
  const float right = Width() - Padding().Right;
  float x = Padding().Left, y = Padding().Top, rowHeight = 0;
  bool rowEmpty = true;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(Children(i));
    if (!c || !c->Visible()) continue;
    const TBounds& m = c->Margins();
    const float w = c->Width() + m.Left + m.Right, h = c->Height() + m.Top + m.Bottom;
    // Without padding or margins, at width 100 and gap 10, three children 40 wide see x at 0, 50
    // and 100: the second ends at 90, the third would end at 140 and wraps. The 0.001 absorbs
    // float rounding, and rowEmpty keeps an overwide child from leaving a blank row above itself.
    if (!rowEmpty && x + w > right + 0.001f) {
      x = Padding().Left;
      y += rowHeight + FVerticalGap;
      rowHeight = 0;
      rowEmpty = true;
    }
    c->SetPosition(x + m.Left, y + m.Top);
    x += w + FHorizontalGap;
    rowHeight = std::max(rowHeight, h);
    rowEmpty = false;
  }
  FContentHeight = rowEmpty && y == Padding().Top ? 0 : y + rowHeight - Padding().Top;
}

QWidget* TVertScrollBox::CreateWidget(QWidget* AParent) {
  auto* area = new QScrollArea(AParent);
  area->setFrameShape(QFrame::NoFrame);
  // A scroll box is no Tab stop of its own, only its fields are (unless it is made focusable).
  area->setFocusPolicy(Qt::NoFocus);
  area->setWidgetResizable(false);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(FShowScrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  FContent = new QWidget();
  area->setWidget(FContent);
  UpdateContentSize();
  return area;
}

QWidget* TVertScrollBox::ContentWidget() {
  // FContent is null until CreateWidget has run, so the widget is asked for first.
  Widget();
  return FContent;
}

float TVertScrollBox::ContentHeight() const {
  float h = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Children(i)); c && c->Visible())
      h = std::max(h, c->Top() + c->Height() * c->Scale().Y + c->Margins().Bottom);
  return h + Padding().Bottom;
}

void TVertScrollBox::UpdateContentSize() {
  if (!FContent) return;
  const TPointF s = AbsoluteScale();
  // Rounded up so that no fraction of a pixel is cut: a height of 100.5 at scale 1.5 is 150.75 and
  // becomes 151.
  FContent->resize(static_cast<int>(std::ceil(Width() * s.X)),
                   static_cast<int>(std::ceil(std::max(ContentHeight(), Height()) * s.Y)));
}

void TVertScrollBox::ContentChanged() { UpdateContentSize(); }

void TVertScrollBox::SetShowScrollBars(bool v) {
  FShowScrollBars = v;
  if (HasWidget())
    static_cast<QScrollArea*>(Widget())->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
}

float TVertScrollBox::ViewportPositionY() const {
  if (!HasWidget()) return 0;
  auto* area = static_cast<QScrollArea*>(const_cast<TVertScrollBox*>(this)->Widget());
  // Back to logical units: a bar value of 150 at scale 1.5 is 100; the 0.01 floor prevents a
  // division by zero.
  return static_cast<float>(area->verticalScrollBar()->value()) / std::max(AbsoluteScale().Y, 0.01f);
}

void TVertScrollBox::ScrollTo(float Y) {
  auto* area = static_cast<QScrollArea*>(Widget());
  area->verticalScrollBar()->setValue(static_cast<int>(std::lround(Y * AbsoluteScale().Y)));
}

void TVertScrollBox::Realign() {
  // Aligning may set off another Realign, which the flag turns away.
  if (FInRealign || Destroying()) return;
  FInRealign = true;
  // Top-aligned children stack without a bottom limit: the box scrolls instead.
  const TRectF content{Padding().Left, Padding().Top, Width() - Padding().Right, 1e7f};
  FmxAlignChildren(*this, content, {0, 0, Width(), 1e7f});
  FInRealign = false;
  UpdateContentSize();
}

void TVertScrollBox::ChildrenChanged() {
  TControl::ChildrenChanged();
  UpdateContentSize();
}

void TVertScrollBox::Resized() { UpdateContentSize(); }
