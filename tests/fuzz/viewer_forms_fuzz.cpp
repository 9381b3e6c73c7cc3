// A form page and a key sequence through the viewer's form side: the first byte gives the number
// of keys (three bytes each: key code, character, shift bits), the rest is the page's markup.
// Every key runs the form key handler on a focused control (Tab moves on, clicks land on the
// controls' boxes); the field state must stay inside the edit value and never split a pair,
// the open list inside its options, and nothing may fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

class TFuzzHost : public IHtmlViewerFormHost {
 public:
  std::vector<THtmlPaintItem> Items;
  int64_t Clock = 0;
  std::u16string Clipboard = u"a\r\nb\U0001F600";
  const std::vector<THtmlPaintItem>& FormPaintItems() const override { return Items; }
  void RepaintForms() override {}
  float FormScrollPosition() const override { return 0; }
  void ScrollFormViewTo(float) override {}
  float FormViewportHeight() const override { return 300; }
  float FormLayoutWidth() const override { return 400; }
  bool TryGetFormCanvasHeight(float& AHeight) const override {
    AHeight = 1000;
    return true;
  }
  int64_t FormClockMs() const override { return Clock; }
  bool TryGetClipboardText(std::u16string& AText) override {
    AText = Clipboard;
    return true;
  }
  void SetClipboardText(const std::u16string& AText) override { Clipboard = AText.substr(0, 64); }
  float MeasureFormFieldText(const THtmlPaintItem&, const std::u16string& AText) override {
    return 7.0f * static_cast<float>(AText.size());
  }
};

bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 15)) return 0;
  const size_t keys = std::min<size_t>(data[0], (size - 1) / 3);
  const size_t markupAt = 1 + keys * 3;
  const std::u16string html = zef::test::fuzz::DecodeHtmlFuzzText(data + markupAt, size - markupAt);
  TFuzzHost host;
  THtmlViewerFormController forms(host);
  forms.FormState().LoadHtml(html, u"");
  float y = 0;
  for (const auto& c : forms.FormState().Controls()) {
    THtmlPaintItem item;
    item.FormControlKind = c->Kind;
    item.SourceNodeId = c->NodeId;
    item.Rect = {0, y, 200, y + 24};
    host.Items.push_back(item);
    y += 30;
  }
  THtmlViewerFormControlSnapshot first;
  TPointF point;
  if (forms.TryGetFirstFormControl({}, first, point)) forms.ActivateFormControlAtPoint(point, 0);
  for (size_t i = 0; i < keys; ++i) {
    uint16_t key = data[1 + i * 3];
    char16_t ch = data[2 + i * 3];
    const uint16_t shift = data[3 + i * 3] & 0x87;
    host.Clock += 400;
    if (key == 1) {
      forms.ActivateFormControlAtPoint({10, static_cast<float>(ch % 64) * 30 + 5}, shift);
    } else {
      forms.DispatchFormControlKeyInput(key, ch, shift);
    }
    THtmlViewerFormControlSnapshot field;
    if (forms.TryGetActiveTextField(field)) {
      const auto& state = forms.FieldEditState();
      const int32_t n = static_cast<int32_t>(field.EditValue.size());
      Check(state.Caret >= 0 && state.Caret <= n && state.Anchor >= 0 && state.Anchor <= n);
      Check(state.Scroll >= 0);
      if (state.Caret > 0 && state.Caret < n)
        Check(!(IsHigh(field.EditValue[state.Caret - 1]) && IsLow(field.EditValue[state.Caret])) ||
              zef::test::fuzz::HasLoneSurrogate(field.EditValue));
    }
    if (forms.OpenSelectNodeId() != 0) {
      THtmlViewerFormControlSnapshot open;
      Check(forms.FormState().TryGetControl(forms.OpenSelectNodeId(), open));
      const int32_t count = static_cast<int32_t>(open.Options.size());
      Check(forms.OpenSelectTopOptionIndex() >= 0 && forms.OpenSelectTopOptionIndex() <= count);
      Check(forms.OpenSelectPopupRows(100).size() <= 2 * static_cast<size_t>(kSelectPopupMaxRows));
    }
  }
  float top = 0;
  THtmlFragmentIdSet ids;
  (void)DecodeHtmlFragment(html.substr(0, 256));
  (void)FindFragmentTargetTop(nullptr, ids, host.Items, {0, 0}, top);
  return 0;
}
