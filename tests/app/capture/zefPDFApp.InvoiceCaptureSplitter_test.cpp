// The bar between the capture window's field panel and its page, dragged with the pointer on
// Qt's offscreen platform: it trades width between the two within their minimums, and a window
// closed after a drag opens again where it was, with the field panel at its first width.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestSupport.h"

namespace InvoiceCaptureSplitter_test {

TEST(CaptureSplitter, DragsWithinTheMinimumsAndTheWindowReopensWhereItWas) {
  zef::test::AppTestSettings();
  ZpScriptClear();
  zef::test::TTempDir dir;
  const TBytes pdf = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());
  TzpSettings& s = ZpSettings();
  s.SetInt("erfassen.links", 30);
  s.SetInt("erfassen.oben", 20);
  s.SetInt("erfassen.breite", 1200);
  s.SetInt("erfassen.hoehe", 800);
  auto form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, pdf, "", dir.File("rechnung.pdf"), nullptr);
  form->Show();
  form->Realign();
  TSplitter* bar = form->FSplitter;
  ASSERT_NE(bar, nullptr);
  TControl* panel = bar->ResizedControl();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel, form->FScroll->ParentControl());
  EXPECT_FLOAT_EQ(panel->Width(), 600);
  EXPECT_FLOAT_EQ(bar->Left(), 600);
  QWidget* w = bar->Widget();
  ASSERT_NE(w, nullptr);
  const auto drag = [&](int32_t ADx) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 200));
    QTest::mouseMove(w, QPoint(3 + ADx, 200));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(3 + ADx, 200));
    form->Realign();
    return panel->Width();
  };
  EXPECT_FLOAT_EQ(drag(-30), 570);
  // The page follows the bar: it starts right of it.
  EXPECT_GT(form->FView->LocalToAbsolute({0, 0}).X, bar->LocalToAbsolute({0, 0}).X);
  EXPECT_FLOAT_EQ(drag(-1000), 560);  // the field rows keep room for their editors
  EXPECT_GE(form->FEdits[fkNumber]->Width(), 100);
  EXPECT_FLOAT_EQ(drag(250), 810);
  drag(3000);
  EXPECT_FLOAT_EQ(form->FView->Width(), 240);  // and so does the page
  // The window keeps its place and size across a close; the panel starts at its width again.
  form->SetBounds(60, 40, 1100, 760);
  form->FormClose();
  form.reset();
  form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, pdf, "", dir.File("rechnung.pdf"), nullptr);
  form->Realign();
  EXPECT_EQ(form->Left(), 60);
  EXPECT_EQ(form->Top(), 40);
  EXPECT_EQ(form->Width(), 1100);
  EXPECT_EQ(form->Height(), 760);
  EXPECT_FLOAT_EQ(form->FSplitter->ResizedControl()->Width(), 600);
  form.reset();
  ZpScriptClear();
}

}  // namespace InvoiceCaptureSplitter_test
