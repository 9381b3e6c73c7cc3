// A plain host for the viewer's form side in tests: items to hit and paint, a fixed view, no
// scrolling, a still clock, and on request a measure of 7 px per code unit.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"

namespace zef::test::html {

class TPlainFormHost : public IHtmlViewerFormHost {
 public:
  std::vector<THtmlPaintItem> Items;
  int32_t Submissions = 0;
  bool FixedMeasure = false;
  const std::vector<THtmlPaintItem>& FormPaintItems() const override { return Items; }
  void RepaintForms() override {}
  float FormScrollPosition() const override { return 0; }
  void ScrollFormViewTo(float) override {}
  float FormViewportHeight() const override { return 300; }
  float FormLayoutWidth() const override { return 300; }
  bool TryGetFormCanvasHeight(float& AHeight) const override {
    AHeight = 300;
    return true;
  }
  int64_t FormClockMs() const override { return 0; }
  float MeasureFormFieldText(const THtmlPaintItem& AItem, const std::u16string& AText) override {
    return FixedMeasure ? 7.0f * static_cast<float>(AText.size()) : MeasureFieldText(AItem, AText);
  }
  void FormSubmitted(const THtmlViewerFormSubmission&) override { ++Submissions; }
};

}  // namespace zef::test::html
