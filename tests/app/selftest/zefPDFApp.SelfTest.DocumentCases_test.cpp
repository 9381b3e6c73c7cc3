// What the default-program cases rely on: the question dialog is found by its class name while
// it is modal, its check box can be ticked from outside and "No" comes back with the tick.
#include <gtest/gtest.h>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

TEST(SelfTestDocumentCases, DefaultAppQuestionIsClosedFromOutsideByItsClassName) {
  Application().Initialize();
  bool ticked = false;
  TzpModalCloser closer("TzpDefaultAppForm", "", mrNo, [&ticked](TCommonCustomForm* AForm) {
    if (TCheckBox* box = FindCheckBox(AForm)) {
      box->SetIsChecked(true);
      ticked = true;
    }
  });
  bool dontAsk = false;
  EXPECT_FALSE(ZpAskDefaultPdfApp(dontAsk));
  EXPECT_TRUE(closer.Found);
  EXPECT_LT(closer.Ticks(), 10) << "found at once, not cancelled after the closer's limit";
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(dontAsk);
}

}  // namespace
