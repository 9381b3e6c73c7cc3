// The fixtures opened by our own engine and the probes of controls and pixels.
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Layers.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/common/TestSupport.h"

namespace {

// The same centre probe runs before and after the layer is hidden, so nothing but the layer's
// visibility can turn its answer from red to not red.
TEST(SelfTestProbes, LayerFixtureShowsItsLayerRedUntilHidden) {
  TzpDocument doc;
  doc.LoadPdf("ebene.pdf", LayerFixturePdf(), "");
  const std::vector<TpdfLayer> layers = PdfReadLayers(doc.Pdf());
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].Name, "Selbsttest-Ebene");
  EXPECT_TRUE(PageCentreIsRed(doc));
  // The layer is addressed by the number read from the PDF, not by its index in the list.
  doc.SetLayerVisible(layers[0].Num, false);
  EXPECT_FALSE(PageCentreIsRed(doc));
}

// OpenFixture always writes the three pages anew, also over a file of that name; the link is
// no annotation a case counts, a note is.
TEST(SelfTestProbes, OpenFixtureReplacesTheFileAndCountsOnlyCountedAnnotations) {
  zef::test::TTempDir dir;
  std::unique_ptr<TzpSelfTest> t(new TzpSelfTest(nullptr, {"zefPDF", "--selftest=" + dir.File("w")}));
  // Junk is planted under the fixture's name first: had it been kept, the page count and the
  // header check below would fail.
  zef::test::WriteText(t->FixturePath("alt.pdf"), "kein PDF");
  std::unique_ptr<TzpDocument> doc = t->OpenFixture("alt.pdf");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Pdf()->PageCount(), 3);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the file begins with the PDF header.
  EXPECT_EQ(zef::test::ReadText(t->FixturePath("alt.pdf")).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(CountAnnotations(*doc), 0);
  ZpAddNote(*doc, 0, TpdfPoint{100, 100}, "Notiz", TzpAnnotStyle::Default());
  EXPECT_EQ(CountAnnotations(*doc), 1);
}

TEST(SelfTestProbes, ControlTextsAndGrabs) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  // Edit and check box hang under this layout, not directly under the form, so the searches from
  // the form must descend more than one level.
  auto* box = new TLayout(&form);
  box->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetParent(box);
  edit->SetText("Eingabe");
  auto* check = new TCheckBox(&form);
  check->SetParent(box);
  check->SetText("Haken");
  EXPECT_EQ(ControlText(edit), "Eingabe");
  EXPECT_EQ(ControlText(check), "Haken");
  EXPECT_EQ(ControlText(box), "");
  EXPECT_TRUE(ContainsControlText(&form, "Haken"));
  EXPECT_FALSE(ContainsControlText(&form, "Hake"));
  // The layout's own text is empty, yet an empty search text must not count as found.
  EXPECT_FALSE(ContainsControlText(&form, ""));
  EXPECT_FALSE(ContainsControlText(nullptr, "Haken"));
  EXPECT_EQ(FindCheckBox(&form), check);
  EXPECT_EQ(FindListBox(&form), nullptr);

  auto* tiny = new TRectangle(&form);
  tiny->SetParent(&form);
  tiny->SetBounds(0, 0, 7, 40);
  // A control 7 pixels wide yields -1, which stays distinct from 0, the result for a fully black
  // one.
  EXPECT_EQ(ScreenshotBrightness(tiny), -1);
  auto* black = new TRectangle(&form);
  black->SetParent(&form);
  black->SetBounds(20, 0, 40, 40);
  black->Fill.Color = 0xFF000000;
  // Without an outline the fill alone decides the pixels.
  black->Stroke.Kind = bkNone;
  EXPECT_EQ(ScreenshotBrightness(black), 0);
  // The rectangle is relative to the control, which starts at x = 20 on the form: 10 x 10 pixels
  // inside it give 100 dark ones.
  const TzpInkCount ink = CountInkPixels(black, TRectF{0, 0, 10, 10});
  EXPECT_EQ(ink.Dark, 100);
  EXPECT_EQ(ink.Green, 0);
}

}  // namespace
