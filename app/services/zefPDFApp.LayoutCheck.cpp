/*
 * Flattens the visible controls of a form into one list, then tests each listed rectangle against
 * the client area, against the room its text needs and against the entries after it. Findings are
 * appended to one string, so the empty string is the good result.
 */
#include "app/services/zefPDFApp.LayoutCheck.h"

#include <algorithm>
#include <vector>

#include "app/services/zefPDFApp.About.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

namespace {

struct TItem {
  TControl* Control;
  std::string Text;
};

void Collect(TFmxObject* AObject, std::vector<TItem>& AOut) {
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) {
    TFmxObject* child = AObject->Children(i);
    auto* c = dynamic_cast<TControl*>(child);
    // Skipping before the recursion drops a hidden control together with everything inside it;
    // children that are not controls are still searched.
    if (c && !c->Visible()) continue;
    if (auto* t = dynamic_cast<TTextControl*>(child)) AOut.push_back({t, t->Text()});
    else if (auto* e = dynamic_cast<TEdit*>(child)) AOut.push_back({e, e->ClassName()});
    else if (auto* m = dynamic_cast<TMemo*>(child)) AOut.push_back({m, m->ClassName()});
    Collect(child, AOut);
  }
}

// Room a button or check box needs beside its text: the frame, or the box and its gap.
float TextRoom(const TControl* AControl) { return dynamic_cast<const TCheckBox*>(AControl) ? 26 : 16; }

}  // namespace

std::string ZpFormLayoutProblems(TCommonCustomForm& AForm) {
  std::vector<TItem> items;
  Collect(&AForm, items);
  const float cw = static_cast<float>(AForm.ClientWidth()), ch = static_cast<float>(AForm.ClientHeight());
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    TControl* c = items[i].Control;
    const TRectF a = c->AbsoluteRect();
    // Half a unit of rounding is tolerated: a right edge at cw + 0.4 passes, one at cw + 0.6 is
    // reported. A control collapsed below 1 is reported here too, wherever it lies.
    if (a.Left < -0.5f || a.Top < -0.5f || a.Right > cw + 0.5f || a.Bottom > ch + 0.5f || a.Width() < 1 ||
        a.Height() < 1)
      r += "außerhalb: " + items[i].Text + "; ";
    // Wrapping labels are judged by height, buttons and check boxes by width; other items never
    // count as cut.
    bool cut = false;
    if (auto* w = dynamic_cast<TWrapLabel*>(c); w && w->WordWrap())
      cut = w->WrappedHeight() > w->Height() + 0.5f;
    else if (auto* t = dynamic_cast<TTextControl*>(c); t && (dynamic_cast<TButton*>(c) || dynamic_cast<TCheckBox*>(c)))
      cut = ZpDialogTextWidth(t->Text(), (t->Font().Style & fsBold) != 0, t->Font().Size) + TextRoom(c) >
            c->Width() + 0.5f;
    if (cut) r += "abgeschnitten: " + items[i].Text + "; ";
    // Starting at i + 1 reports a pair once. Touching edges give 0 and pass.
    for (size_t j = i + 1; j < items.size(); ++j) {
      const TRectF b = items[j].Control->AbsoluteRect();
      const float w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
      const float h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
      if (w > 1 && h > 1) r += "überlappt: " + items[i].Text + " / " + items[j].Text + "; ";
    }
  }
  return r;
}
