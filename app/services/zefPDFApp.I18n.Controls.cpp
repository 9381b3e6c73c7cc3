// Translating form trees lives apart from the texts, so that the command line, which translates
// texts only, never links the controls.
#include "app/services/zefPDFApp.I18n.h"

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

// Trees of forms are a few hundred controls deep at most; deeper is a cycle or an attack.
constexpr int kMaxControlDepth = 256;

void TranslateTree(TFmxObject* AObject, int ADepth) {
  if (!AObject || ADepth > kMaxControlDepth) return;
  if (auto* f = dynamic_cast<TCommonCustomForm*>(AObject)) f->SetCaption(ZpTr(f->Caption()));
  if (auto* c = dynamic_cast<TControl*>(AObject)) c->SetHint(ZpTr(c->Hint()));
  if (auto* t = dynamic_cast<TTextControl*>(AObject)) t->SetText(ZpTr(t->Text()));
  else if (auto* x = dynamic_cast<TText*>(AObject)) x->SetText(ZpTr(x->Text()));
  if (auto* e = dynamic_cast<TEdit*>(AObject)) e->SetTextPrompt(ZpTr(e->TextPrompt()));
  if (auto* cb = dynamic_cast<TComboBox*>(AObject); cb && !dynamic_cast<TListBox*>(AObject)) {
    std::vector<std::string> items = cb->Items();
    for (auto& i : items) i = ZpTr(i);
    const int32_t index = cb->ItemIndex();
    cb->SetItems(std::move(items));
    cb->SetItemIndex(index);
  }
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) TranslateTree(AObject->Children(i), ADepth + 1);
}

}  // namespace

void ZpTrControls(TFmxObject* ARoot) {
  if (!ARoot || ZpLanguageCurrent() == "de") return;
  TranslateTree(ARoot, 0);
}

