// The modal closer against real modal forms.
#include <gtest/gtest.h>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"

namespace {

class TzpUpdateFormProbe : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TzpUpdateForm"; }
};

// Each row shows the form modally, with a decoy window of another class beside it where asked;
// rows without a match tick the closer past its limit while the form is up.
TEST(SelfTestModalCloser, MatchesClassAndCaptionAndCancelsAfterItsLimit) {
  Application().Initialize();
  struct TRow {
    const char* Class;
    const char* Caption;
    int32_t Result;
    bool Decoy;
    bool Found;
    TModalResult Expected;
  } rows[] = {
      {"", "", 1, false, true, mrOk},
      {"tzpUPDATEform", "", 6, true, true, 6},
      {"", "Aktualisierung", 7, false, true, 7},
      {"TzpUpdateForm", "Aktualisierung", 2, true, true, mrCancel},
      {"", "aktualisierung", 1, false, false, mrCancel},
      {"TzpUpdateForm", "Andere", 1, true, false, mrCancel},
      {"TzpOtherForm", "", 6, true, false, mrCancel},
  };
  for (const TRow& r : rows) {
    TForm decoy(nullptr);
    decoy.SetCaption("Andere");
    if (r.Decoy) decoy.Show();
    TzpUpdateFormProbe form(nullptr);
    form.SetCaption("Aktualisierung");
    std::string inspected;
    TzpModalCloser closer(r.Class, r.Caption, r.Result,
                          [&](TCommonCustomForm* AForm) { inspected = AForm->ClassName(); });
    TTimer push(nullptr);
    push.SetInterval(20);
    push.OnTimer = [&](TTimer* ATimer) {
      if (!form.Modal()) return;
      ATimer->SetEnabled(false);
      if (r.Found) return;  // the closer's own timer finds it
      for (int i = 0; i <= 120 && form.Modal(); ++i) closer.TimerTick();
    };
    const TModalResult got = form.ShowModal();
    EXPECT_EQ(got, r.Expected) << r.Class << "/" << r.Caption;
    EXPECT_EQ(closer.Found, r.Found) << r.Class << "/" << r.Caption;
    EXPECT_EQ(inspected, r.Found ? "TzpUpdateForm" : "") << r.Class << "/" << r.Caption;
    if (!r.Found) {
      EXPECT_EQ(closer.Ticks(), 121);
      EXPECT_TRUE(decoy.Visible() == r.Decoy) << "the fallback only ends modal windows";
    }
    decoy.Hide();
  }
}

}  // namespace
