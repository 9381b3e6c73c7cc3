// The PDF print dialog: its preview plan and summary, the remembered choices, printer-bound
// trays and duplex, the result protocol, and jobs that plan on their own copy of the PDF.
#include "app/print/zefPDFApp.PrintForm.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.SpinBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "report/printing/zefReport.Printing.Cups.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/CupsTestServer.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace PrintForm_test {
using zef::test::ToBytes;

std::string PagesPdf(int32_t ACount, double AW = 595.28, double AH = 841.89) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  char box[96];
  std::snprintf(box, sizeof box, "[0 0 %.2f %.2f]", AW, AH);
  for (int32_t k = 0; k < ACount; ++k) {
    const size_t page = objs.size() + 1;
    const std::string content = "BT /F1 24 Tf 72 700 Td (Seite " + std::to_string(k + 1) + ") Tj ET";
    objs.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " /Resources << /Font << /F1 << "
                   "/Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + " >>";
  return zef::test::MakePdf(objs);
}

std::unique_ptr<TzpDocument> Doc(int32_t ACount, double AW = 595.28, double AH = 841.89) {
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf("/tmp/Dialog.pdf", ToBytes(PagesPdf(ACount, AW, AH)), "");
  return d;
}

// Two printers: "Buero" (default, duplex, two trays) and "Etiketten" (neither).
class TFakeBackend : public IzrPrintBackend {
 public:
  struct TJob {
    int32_t Sheets;
    int64_t W, H;
    TzrPrintSettings Settings;
  };
  std::vector<TJob> Jobs;
  bool Gone = false;  // the printers vanished
  std::string Name() override { return "fake"; }
  std::vector<TzrPrinterInfo> Printers() override {
    TzrPrinterInfo a;
    a.Name = "Buero";
    a.DisplayName = "Büro";
    a.IsDefault = true;
    a.SupportsDuplex = true;
    a.Sources = {{"Tray1", "Fach 1"}, {"Tray2", "Fach 2"}};
    TzrPrinterInfo b;
    b.Name = "Etiketten";
    return {b, a};
  }
  std::string DefaultPrinter() override { return "Buero"; }
  TzrPrinterInfo PrinterInfo(const std::string&) override { return {}; }
  void Print(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings) override {
    if (Gone) throw EzrPrintError("Der Drucker „" + ASettings.PrinterName + "“ ist nicht verfügbar.");
    const TzrRenderedPage* p = AReport->Count() ? AReport->GetPage(0) : nullptr;
    Jobs.push_back({AReport->Count(), p ? p->Width() : 0, p ? p->Height() : 0, ASettings});
  }
};

void ResetStored() {
  TzpSettings& s = zef::test::AppTestSettings();
  s.SetString("druck.drucker", "");
  for (const char* k : {"druck.graustufen", "druck.beidseitig", "druck.teilmenge", "druck.umgekehrt", "druck.groesse",
                        "druck.nurgross", "druck.problatt", "druck.reihenfolge", "druck.rahmen", "druck.broschuere",
                        "druck.bindung", "druck.ausrichtung", "druck.papier", "druck.kommentare", "druck.anordnung"})
    s.SetInt(k, 0);
  for (const char* k : {"druck.sortieren", "druck.schnittmarken", "druck.beschriftung"}) s.SetInt(k, 1);
  s.SetInt("druck.massstab", 100);
  s.SetInt("druck.poster", 200);
  s.SetInt("druck.ueberlappung", 6);
  s.SetInt("druck.spalten", 2);
  s.SetInt("druck.zeilen", 2);
}


// Page k (0-based) is filled with red 20 k + 30: the page a sheet shows reads from any pixel.
std::unique_ptr<TzpDocument> ColouredDoc(int32_t ACount, const std::string& AName) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int32_t k = 0; k < ACount; ++k) {
    const size_t page = objs.size() + 1;
    char content[96];
    std::snprintf(content, sizeof content, "%.4f 0.502 0 rg 0 0 595.28 841.89 re f", (k * 20 + 30) / 255.0);
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents " + std::to_string(page + 1) +
                   " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(std::strlen(content)) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + " >>";
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(AName, ToBytes(zef::test::MakePdf(objs)), "");
  return d;
}

// The page shown at (AX, AY) (fractions of the sheet) of page APage (1-based) of a printed PDF;
// -1 for white or unclear.
int32_t PageAt(const std::string& APdf, int32_t APage, double AX, double AY) {
  const std::string n = std::to_string(APage);
  const std::string ppm = zef::test::RunProgram({"pdftoppm", "-f", n, "-l", n, "-scale-to", "40", APdf}).Output;
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w < 1 || h < 1) return -1;
  const size_t at = static_cast<size_t>(used) + 1 +
                    (static_cast<size_t>(AY * h) * static_cast<size_t>(w) + static_cast<size_t>(AX * w)) * 3;
  if (at + 2 >= ppm.size()) return -1;
  const int r = static_cast<uint8_t>(ppm[at]), g = static_cast<uint8_t>(ppm[at + 1]);
  if (g > 200) return -1;  // white
  const int k = static_cast<int>(std::lround((r - 30) / 20.0));
  return std::abs(r - (k * 20 + 30)) <= 4 ? k : -1;
}

std::string PdfInfo(const std::string& AFile) { return zef::test::RunProgram({"pdfinfo", AFile}).Output; }

int32_t PdfPages(const std::string& AInfo) {
  const size_t at = AInfo.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(AInfo.c_str() + at + 6);
}

class PrintForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    ResetStored();
    Backend = std::make_shared<TFakeBackend>();
    ZrRegisterPrintBackend(Backend);
  }
  void TearDown() override {
    if (ZpPrintDialog()) ZpPrintDialog()->Close();
    zef::test::FlushQueued();
    ZrRegisterPrintBackend(nullptr);
  }
  TzpPrintForm* Open(TzpDocument* ADoc, bool AKeep = false, TzpPrintArrange AArrange = paNormal) {
    ZpShowPrintDialog(ADoc, 0, [this](const std::string& s) { Results.push_back(s); }, AKeep, AArrange);
    return ZpPrintDialog();
  }
  std::shared_ptr<TFakeBackend> Backend;
  std::vector<std::string> Results;
};

TEST_F(PrintForm, SummaryAndSheetCounterFollowTheChoices) {
  auto doc = Doc(10);
  TzpPrintForm* f = Open(doc.get());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->TestPreviewOk());
  EXPECT_EQ(f->TestInfo(), "10 Seiten auf 10 Blatt · Papier A4 · 210 × 297 mm | Blatt 1 von 10");
  struct TCase {
    const char* Key;
    const char* Value;
    const char* Info;
  } cases[] = {
      {"anordnung", "1", "10 Seiten auf 5 Blatt · Papier A4 · 297 × 210 mm | Blatt 1 von 5"},
      {"problatt", "6", "10 Seiten auf 1 Blatt · Papier A4 · 297 × 210 mm | Blatt 1 von 1"},
      {"problatt", "1", "10 Seiten auf 3 Blatt · Papier A4 · 210 × 297 mm | Blatt 1 von 3"},
      {"blatt", "99", "10 Seiten auf 3 Blatt · Papier A4 · 210 × 297 mm | Blatt 3 von 3"},
      {"bereich", "x", "Seitenauswahl ungültig – z. B. 1-3, 5, 8 | "},
      {"bereich", "2", "1 Seite auf 1 Blatt · Papier A4 · 210 × 297 mm | Blatt 1 von 1"},
      {"anordnung", "0", "1 Seite auf 1 Blatt · Papier A4 · 210 × 297 mm | Blatt 1 von 1"},
      {"papier", "5", "1 Seite auf 1 Blatt · Papier wie die PDF-Seite · 210 × 297 mm | Blatt 1 von 1"},
      {"papier", "1", "1 Seite auf 1 Blatt · Papier A3 · 297 × 420 mm | Blatt 1 von 1"},
  };
  for (const TCase& c : cases) {
    f->TestSet(c.Key, c.Value);
    EXPECT_EQ(f->TestInfo(), c.Info) << c.Key << "=" << c.Value;
    const bool invalid = std::strcmp(c.Value, "x") == 0;
    EXPECT_EQ(f->PrintButton()->Enabled(), !invalid) << c.Key;
    EXPECT_EQ(f->TestPreviewOk(), !invalid) << c.Key;
  }
  f->TestSet("papier", "5");
  EXPECT_FALSE(f->OrientBox()->Enabled());
  // The preview sheet has one pixel a point and shows the page (white with black text).
  ASSERT_NE(f->PreviewBitmap(), nullptr);
  EXPECT_EQ(f->PreviewBitmap()->Width(), 595);
  EXPECT_EQ(f->PreviewBitmap()->Height(), 842);
  // The sizeable form does not shrink below the room its columns need.
  f->Widget()->resize(300, 200);
  Application().ProcessMessages();
  EXPECT_EQ(f->ClientWidth(), 760);
  EXPECT_EQ(f->ClientHeight(), 520);
}

TEST_F(PrintForm, ChangesRefreshOnceTheTimerFires) {
  auto doc = Doc(4);
  TzpPrintForm* f = Open(doc.get());
  EXPECT_EQ(f->Timer()->Interval(), 180u);
  EXPECT_FALSE(f->Timer()->Enabled());
  f->RangeEdit()->SetText("x");
  // Typing selects "Seiten" and restarts the timer; nothing is planned yet.
  EXPECT_TRUE(f->Timer()->Enabled());
  EXPECT_TRUE(f->PrintButton()->Enabled());
  f->Timer()->Fire();
  EXPECT_FALSE(f->Timer()->Enabled());
  EXPECT_FALSE(f->PrintButton()->Enabled());
  EXPECT_EQ(f->TestInfo(), "Seitenauswahl ungültig – z. B. 1-3, 5, 8 | ");
  EXPECT_FALSE(f->SheetFrame()->Visible());
  f->RangeEdit()->SetText("2");
  f->Timer()->Fire();
  EXPECT_TRUE(f->PrintButton()->Enabled());
  EXPECT_EQ(f->Pages(), std::vector<int32_t>{1});
}

TEST_F(PrintForm, ChoicesAreRememberedAndReadBack) {
  auto doc = Doc(3);
  TzpPrintForm* f = Open(doc.get());
  f->SelectPrinter(0);  // "Etiketten"
  f->CopiesBox()->SetValue(3);
  f->TestSet("anordnung", "1");
  f->TestSet("problatt", "2");
  f->TestSet("papier", "3");
  f->TestSet("umgekehrt", "1");
  f->OverlapBox()->SetValue(6);
  EXPECT_NEAR(f->Layout().Overlap, 17.0, 0.01);
  f->PrintClick();
  EXPECT_EQ(ZpPrintDialog(), nullptr);
  zef::test::FlushQueued();
  TzpSettings& s = zef::test::AppTestSettings();
  EXPECT_EQ(s.GetString("druck.drucker", ""), "Etiketten");
  EXPECT_EQ(s.GetInt("druck.problatt", -1), 2);
  EXPECT_EQ(s.GetInt("druck.papier", -1), 3);
  EXPECT_EQ(s.GetInt("druck.anordnung", -1), static_cast<int32_t>(paMultiple));
  EXPECT_EQ(s.GetInt("druck.umgekehrt", -1), 1);
  // A new dialog opens as it was left; a stored 7 clamps to the last arrangement.
  f = Open(doc.get());
  EXPECT_EQ(f->PrinterBox()->ItemIndex(), 0);
  EXPECT_EQ(f->PerSheetBox()->ItemIndex(), 2);
  EXPECT_EQ(f->PaperBox()->ItemIndex(), 3);
  EXPECT_EQ(f->Arrange(), paMultiple);
  EXPECT_TRUE(f->ModeButton(2)->IsPressed());
  EXPECT_EQ(f->Pages(), (std::vector<int32_t>{2, 1, 0}));
  s.SetInt("druck.anordnung", 7);
  f = Open(doc.get());
  EXPECT_EQ(f->Arrange(), paPoster);
  f = Open(doc.get(), true, paMultiple);
  EXPECT_EQ(f->Arrange(), paMultiple);
}

TEST_F(PrintForm, TraysAndDuplexFollowThePrinter) {
  auto doc = Doc(4);
  TzpPrintForm* f = Open(doc.get());
  // The default printer is chosen: its trays and duplex are offered.
  EXPECT_EQ(f->PrinterBox()->Items(), (std::vector<std::string>{"Etiketten", "Büro"}));
  EXPECT_EQ(f->PrinterBox()->ItemIndex(), 1);
  EXPECT_EQ(f->TrayBox()->Items(), (std::vector<std::string>{"Automatisch", "Fach 1", "Fach 2"}));
  EXPECT_TRUE(f->DuplexBox()->Enabled());
  f->TrayBox()->SetItemIndex(2);
  EXPECT_EQ(f->Settings().SourceFirst, "Tray2");
  // A booklet of both sides with "Einseitig" goes short-edge on a duplex printer only.
  f->TestSet("anordnung", "2");
  EXPECT_EQ(f->Settings().Duplex, dxShortEdge);
  f->SelectPrinter(0);
  EXPECT_EQ(f->TrayBox()->Items(), std::vector<std::string>{"Automatisch"});
  EXPECT_FALSE(f->DuplexBox()->Enabled());
  EXPECT_EQ(f->Settings().Duplex, dxNone);
  EXPECT_EQ(f->Settings().SourceFirst, "");
  // A stored duplex choice is kept for a printer without duplex until a printer is chosen again.
  f->Close();
  TzpSettings& s = zef::test::AppTestSettings();
  s.SetString("druck.drucker", "ETIKETTEN");
  s.SetInt("druck.beidseitig", 2);
  f = Open(doc.get());
  EXPECT_EQ(f->PrinterBox()->ItemIndex(), 0);
  EXPECT_EQ(f->DuplexBox()->ItemIndex(), 2);
  EXPECT_FALSE(f->DuplexBox()->Enabled());
  EXPECT_EQ(f->Settings().Duplex, dxShortEdge);
  f->SelectPrinter(1);
  f->SelectPrinter(0);
  EXPECT_EQ(f->DuplexBox()->ItemIndex(), 0);
}

TEST_F(PrintForm, ResultIsReportedOnce) {
  auto doc = Doc(3);
  TzpPrintForm* f = Open(doc.get());
  f->CancelClick();
  zef::test::FlushQueued();
  EXPECT_EQ(ZpPrintDialog(), nullptr);
  EXPECT_EQ(Results, std::vector<std::string>{"-"});
  // Opening anew replaces an open dialog, which reports "-" for itself.
  Results.clear();
  Open(doc.get());
  f = Open(doc.get());
  zef::test::FlushQueued();
  EXPECT_EQ(Results, std::vector<std::string>{"-"});
  Results.clear();
  f->PrintClick();
  zef::test::FlushQueued();
  EXPECT_EQ(Results, std::vector<std::string>{""});
  EXPECT_EQ(ZpPrintDialog(), nullptr);
  ASSERT_EQ(Backend->Jobs.size(), 1u);
  EXPECT_EQ(Backend->Jobs[0].Sheets, 3);
  EXPECT_EQ(Backend->Jobs[0].Settings.PrinterName, "Buero");
  EXPECT_EQ(Backend->Jobs[0].Settings.JobName, doc->Title());
}

// F1 opens the chapter on printing and leaves the dialog open; Escape closes it without printing.
TEST_F(PrintForm, F1OpensThePrintChapterAndEscapeCancels) {
  auto doc = Doc(2);
  TzpPrintForm* f = Open(doc.get());
  const int32_t shown = zef::app::detail::HelpShownCount();
  f->KeyDown(vk::F1, 0, 0);
  EXPECT_EQ(zef::app::detail::HelpShownCount(), shown + 1);
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "drucken");
  EXPECT_EQ(ZpPrintDialog(), f);
  EXPECT_TRUE(Results.empty());
  f->KeyDown(vk::Escape, 0, 0);
  zef::test::FlushQueued();
  EXPECT_EQ(ZpPrintDialog(), nullptr);
  EXPECT_EQ(Results, std::vector<std::string>{"-"});
  EXPECT_TRUE(Backend->Jobs.empty());
}

// Opened over the main window, the dialog has the keyboard in its first field, the printer, and
// Tab walks the dialog's own controls round to the printer again, never into the window behind
// and never onto the scroll box that holds the fields.
TEST_F(PrintForm, OpensWithTheKeyboardInThePrinterAndTabStaysInside) {
  TForm main(nullptr);
  main.SetBounds(0, 0, 900, 700);
  auto* behind = new TEdit(&main);
  behind->SetParent(&main);
  behind->SetBounds(10, 10, 200, 24);
  Application().SetMainForm(&main);
  main.Show();
  behind->SetFocus();
  auto doc = Doc(3);
  TzpPrintForm* f = Open(doc.get());
  ASSERT_NE(f, nullptr);
  Application().ProcessMessages();
  EXPECT_EQ(QApplication::activeWindow(), f->Widget());
  EXPECT_EQ(QApplication::focusWidget(), f->PrinterBox()->Widget());
  int32_t steps = 0;
  do {
    ASSERT_NE(QApplication::focusWidget(), nullptr) << steps;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << steps;
    ASSERT_EQ(QApplication::focusWidget()->window(), f->Widget()) << steps;
    EXPECT_EQ(qobject_cast<QScrollArea*>(QApplication::focusWidget()), nullptr) << steps;
  } while (QApplication::focusWidget() != f->PrinterBox()->Widget() && ++steps < 200);
  EXPECT_GT(steps, 5);
  EXPECT_LT(steps, 200);
  f->Close();
  zef::test::FlushQueued();
  Application().SetMainForm(nullptr);
}

// Every caption and list item of the dialog, also those built by its row helpers, reaches the
// screen in the chosen language: a German text of the dialog that has a translation and is
// still shown (other than as the translation of another text) is a fault.
void CollectTexts(TFmxObject* AObject, std::vector<std::string>& AOut) {
  if (auto* t = dynamic_cast<TTextControl*>(AObject)) AOut.push_back(t->Text());
  if (auto* x = dynamic_cast<TText*>(AObject)) AOut.push_back(x->Text());
  if (auto* c = dynamic_cast<TComboBox*>(AObject))
    for (const auto& i : c->Items()) AOut.push_back(i);
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) CollectTexts(AObject->Children(i), AOut);
}

TEST_F(PrintForm, CaptionsAndItemsAreShownInTheChosenLanguage) {
  auto doc = Doc(3);
  std::vector<std::string> german;
  CollectTexts(Open(doc.get()), german);
  ZpPrintDialog()->Close();
  zef::test::FlushQueued();
  ASSERT_GT(german.size(), 50u);
  for (const char* code : {"en", "fr", "es", "pl"}) {
    ZpSetProgramArgs({"zefPDF", std::string("--sprache=") + code});
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::ResetLanguageForTests();
    ZpLanguageInit();
    ASSERT_EQ(ZpLanguageCurrent(), code);
    std::set<std::string> translations;
    for (const std::string& g : german) translations.insert(ZpTr(g));
    TzpPrintForm* f = Open(doc.get());
    ASSERT_NE(f, nullptr);
    std::vector<std::string> shown;
    CollectTexts(f, shown);
    EXPECT_EQ(shown.size(), german.size()) << code;
    for (const std::string& t : shown) {
      const bool left = std::count(german.begin(), german.end(), t) > 0 && ZpTr(t) != t && !translations.count(t);
      EXPECT_FALSE(left) << code << ": still German: " << t;
    }
    for (const char* g : {"Drucker", "Beidseitig", "Papierfach", "Zu druckende Seiten", "Seitengröße und -handhabung"})
      EXPECT_EQ(std::count(shown.begin(), shown.end(), g), 0) << code << ": " << g;
    // The printers' names are the system's.
    for (const std::string& fault :
         zef::test::GermanLeft(zef::test::ShownTexts(f, "print dialog"), {"Büro", "Etiketten"}))
      ADD_FAILURE() << fault;
    f->Close();
    zef::test::FlushQueued();
  }
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

// The summary's counts take the word form of their number in each language.
TEST_F(PrintForm, SummaryCountsTakeTheLanguagesWordForms) {
  const struct {
    const char* Lang;
    int32_t Pages;
    const char* Info;
  } cases[] = {
      {"de", 1, "1 Seite auf 1 Blatt · "},        {"en", 1, "1 page on 1 sheet · "},
      {"en", 2, "2 pages on 2 sheets · "},        {"fr", 1, "1 page sur 1 feuille · "},
      {"es", 3, "3 páginas en 3 hojas · "},       {"pl", 2, "2 strony na 2 arkusze · "},
      {"pl", 5, "5 stron na 5 arkuszy · "},       {"cs", 1, "1 stránka na 1 list · "},
  };
  for (const auto& c : cases) {
    zef::test::UseLanguage(c.Lang);
    auto doc = Doc(c.Pages);
    TzpPrintForm* f = Open(doc.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->TestInfo().rfind(c.Info, 0), 0u) << c.Lang << ": " << f->TestInfo();
    f->Close();
    zef::test::FlushQueued();
  }
  zef::app::detail::ResetLanguageForTests();
}

TEST_F(PrintForm, JobPlansOnItsOwnCopyOfTheDocument) {
  auto doc = Doc(4);
  TzpPrintForm* f = Open(doc.get());
  f->TestSet("anordnung", "1");  // 2-up
  f->TestSet("papier", "2");     // A5 sheets
  const int32_t before = zef::app::detail::PrintJobsPlanned();
  f->PrintClick();
  // The window's document goes before the job runs: the job needs nothing of it.
  doc.reset();
  zef::test::FlushQueued();
  EXPECT_EQ(zef::app::detail::PrintJobsPlanned(), before + 1);
  ASSERT_EQ(Backend->Jobs.size(), 1u);
  EXPECT_EQ(Backend->Jobs[0].Sheets, 2);
  // The paper chosen in the dialog is the sheet of the job (A5 landscape for two portrait pages).
  EXPECT_NEAR(Backend->Jobs[0].W, 210000, 500);
  EXPECT_NEAR(Backend->Jobs[0].H, 148000, 500);
}

// A page view's render timer keeps drawing the window's document while the job plans its sheets
// on the busy panel's worker, and deletes the document meanwhile: the job plans on its own copy,
// so it shares neither renderer nor object table with the timer (the sanitizer passes see any
// sharing) and prints every sheet.
TEST_F(PrintForm, PlanningSharesNothingWithTheWindowsRenderTimer) {
  auto doc = Doc(12);
  TzpPrintForm* f = Open(doc.get());
  f->TestSet("anordnung", "1");  // 2-up: six sheets
  std::atomic<bool> planning{false};
  std::atomic<int32_t> renders{0};
  TTimer timer(nullptr);
  timer.SetInterval(1);
  timer.OnTimer = [&](TTimer*) {
    if (!planning || !doc) return;
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = 0.5;
    EXPECT_TRUE(PdfRenderPageImage(doc->Renderer(), renders % 12, o));
    if (++renders == 3) doc.reset();
  };
  timer.SetEnabled(true);
  // The planning starts once the timer has drawn twice, and goes on while it draws and deletes.
  zef::app::detail::SetBeforePlanHook([&] {
    planning = true;
    for (int32_t i = 0; i < 60000 && renders < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const int32_t before = zef::app::detail::PrintJobsPlanned();
  f->PrintClick();
  zef::test::FlushQueued();
  zef::app::detail::SetBeforePlanHook(nullptr);
  timer.SetEnabled(false);
  EXPECT_GE(renders.load(), 2);
  EXPECT_EQ(zef::app::detail::PrintJobsPlanned(), before + 1);
  ASSERT_EQ(Backend->Jobs.size(), 1u);
  EXPECT_EQ(Backend->Jobs[0].Sheets, 6);
}

TEST_F(PrintForm, VanishedPrinterGivesAnErrorAndPrintsNothing) {
  auto doc = Doc(2);
  TzpPrintForm* f = Open(doc.get());
  Backend->Gone = true;
  f->PrintClick();
  // The failure is the job's result, handed to the caller with the printer's reason; nothing
  // is raised into the event loop.
  const std::string msg = zef::test::MessageOf([] { zef::test::FlushQueued(); });
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Results, std::vector<std::string>{"Der Drucker „Buero“ ist nicht verfügbar."});
  EXPECT_TRUE(Backend->Jobs.empty());
  Backend->Gone = false;
  zef::test::FlushQueued();
  EXPECT_TRUE(Backend->Jobs.empty());  // not printed later either
}

TEST_F(PrintForm, ZeroSizedPageStillPreviews) {
  auto doc = Doc(1, 0, 0);
  TzpPrintForm* f = Open(doc.get());
  EXPECT_EQ(f->SheetCount(), 1);
  ASSERT_NE(f->PreviewBitmap(), nullptr);
  EXPECT_GE(f->PreviewBitmap()->Width(), 1);
}

TEST_F(PrintForm, TenThousandPagesPreviewOneSheet) {
  auto doc = Doc(10000);
  TzpPrintForm* f = Open(doc.get());
  EXPECT_EQ(f->TestInfo(), "10000 Seiten auf 10000 Blatt · Papier A4 · 210 × 297 mm | Blatt 1 von 10000");
  f->TestSet("anordnung", "1");
  f->TestSet("problatt", "4");  // 16 a sheet
  EXPECT_EQ(f->SheetCount(), 625);
  f->TestSet("blatt", "624");
  EXPECT_EQ(f->TestInfo(), "10000 Seiten auf 625 Blatt · Papier A4 · 210 × 297 mm | Blatt 625 von 625");
  EXPECT_TRUE(f->TestPreviewOk());
}

// Offscreen grabs of the shown sheet match committed references within a tolerance
// (ZEF_UPDATE_REFERENCES=1 writes them anew).
TEST_F(PrintForm, PreviewGrabsMatchReferences) {
  auto doc = ColouredDoc(3, "/tmp/Farben.pdf");
  TzpPrintForm* f = Open(doc.get());
  f->Show();
  for (const auto& [arrange, name] : std::vector<std::pair<std::string, std::string>>{
           {"0", "normal"}, {"1", "twoup"}, {"2", "booklet"}}) {
    f->TestSet("anordnung", arrange);
    ASSERT_TRUE(f->TestPreviewOk()) << name;
    const auto diff = zef::test::CompareGrabWithReference(
        f->SheetFrame()->MakeScreenshot(), ZEF_SOURCE_DIR "/tests/fixtures/app/print_preview_" + name + ".png");
    EXPECT_TRUE(diff.SameSize) << name << ": " << diff.Message;
    EXPECT_LT(diff.DifferentFraction, 0.01) << name << ": " << diff.Message;
  }
}

// Through a real CUPS server: the dialog's choices arrive in the printed PDF.
TEST_F(PrintForm, PrintsThroughCups) {
  ZEF_REQUIRE_TOOLS("cupsd", "lpadmin", "lp", "lpstat", "lpoptions", "ipptool", "pdfinfo", "pdftoppm");
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)");
  zef::test::TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Dialog", true, "Dialogdrucker");
  cups.SetDefault(q);
  ZrRegisterPrintBackend(nullptr);
  ZrRegisterCupsPrintBackend();
  auto doc = ColouredDoc(3, "/tmp/Dreiseitig.pdf");
  struct TCase {
    const char* Arrange;
    const char* Paper;  // index of the paper list
    int32_t Sheets;
    bool Landscape;
    const char* Size;   // as pdfinfo reports the printed sheet
    const char* Info;   // the preview's summary of the same job
    // Per sheet: the page in the left and in the right half of the sheet.
    std::vector<std::pair<int32_t, int32_t>> Shown;
  } cases[] = {
      {"0", "0", 3, false, "595 x 842 pts (A4)", "3 Seiten auf 3 Blatt · Papier A4 · 210 × 297 mm", {{0, 0}, {1, 1}, {2, 2}}},
      {"1", "0", 2, true, "595 x 842 pts (A4)", "3 Seiten auf 2 Blatt · Papier A4 · 297 × 210 mm", {{0, 1}, {2, -1}}},
      // The paper chosen in the dialog is the paper of the job.
      {"1", "2", 2, true, "x 595 pts (A5)", "3 Seiten auf 2 Blatt · Papier A5 · 210 × 148 mm", {{0, 1}, {2, -1}}},
      // Booklet of 3 pages on one folded sheet: front 4 (blank) | 1, back 2 | 3.
      {"2", "0", 2, true, "595 x 842 pts (A4)", "3 Seiten auf 2 Blatt · Papier A4 · 297 × 210 mm", {{-1, 0}, {1, 2}}},
  };
  size_t seen = 0;
  for (const TCase& c : cases) {
    TzpPrintForm* f = Open(doc.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PrinterBox()->Items().size(), 1u);
    EXPECT_EQ(f->PrinterBox()->Items()[0], "Dialogdrucker");
    EXPECT_EQ(f->TrayBox()->Items().size(), 4u);  // "Automatisch" and the queue's three trays
    EXPECT_TRUE(f->DuplexBox()->Enabled());
    f->TestSet("anordnung", c.Arrange);
    f->TestSet("papier", c.Paper);
    EXPECT_EQ(f->TestInfo().substr(0, f->TestInfo().find(" | ")), c.Info);
    f->PrintClick();
    zef::test::FlushQueued();
    ASSERT_TRUE(cups.WaitJobsDone());
    const auto files = cups.OutFiles(q);
    ASSERT_EQ(files.size(), seen + 1) << c.Arrange;  // one sheet size: one job
    const std::string file = files.back();
    seen = files.size();
    const std::string info = PdfInfo(file);
    EXPECT_EQ(PdfPages(info), c.Sheets) << c.Arrange << info;
    // Landscape sheets arrive on their paper turned a quarter: their left half at the bottom.
    EXPECT_NE(info.find(c.Size), std::string::npos) << c.Arrange << info;
    for (size_t i = 0; i < c.Shown.size(); ++i) {
      const int32_t page = static_cast<int32_t>(i) + 1;
      const int32_t left = c.Landscape ? PageAt(file, page, 0.5, 0.75) : PageAt(file, page, 0.25, 0.5);
      const int32_t right = c.Landscape ? PageAt(file, page, 0.5, 0.25) : PageAt(file, page, 0.75, 0.5);
      EXPECT_EQ(left, c.Shown[i].first) << c.Arrange << " sheet " << page;
      EXPECT_EQ(right, c.Shown[i].second) << c.Arrange << " sheet " << page;
    }
  }
  EXPECT_NE(cups.Jobs().find("job-name (nameWithoutLanguage) = Dreiseitig"), std::string::npos);
}

}  // namespace PrintForm_test
