// The window's scanning, text recognition, picture and export commands with scripted answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Scan.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/OcrTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"

using namespace zef::test;

namespace {

std::string PagesPdf(const std::vector<std::pair<double, double>>& ASizes) {
  auto pdf = TpdfDocument::Create();
  for (const auto& [w, h] : ASizes) pdf->InsertPage(-1, TpdfRect::Create(0, 0, w, h));
  return ToString(pdf->SaveToBytes());
}

class MainOcr : public TMainWindowTest {
 protected:
  void PrepareSettings() override { ZpSettings().SetString("umwandeln.kopie", "0"); }
  void AfterClose() override { ZpSettings().SetString("umwandeln.kopie", "1"); }
  TzpDocument* Open(const std::string& APath) {
    F->OpenPath(APath);
    FlushQueued();
    return F->ActiveTab()->Doc.get();
  }
  // The document's text as poppler reads it.
  std::string TextOf(TzpDocument* ADoc) {
    const std::string path = Dir.File("text.pdf");
    WriteText(path, ToString(ADoc->SaveToBytes()));
    return RunProgram({"pdftotext", path, "-"}).Output;
  }
  bool Enabled(const std::string& ACommand) {
    const auto buttons = F->ButtonsFor(ACommand);
    return !buttons.empty() && buttons.front()->Enabled();
  }
  TTempDir Dir;
};

}  // namespace

// "doc.ocr" on an image-only scan: the text becomes findable, the work ran under the busy
// panel, and one undo gives back the page without text.
TEST_F(MainOcr, RecognitionMakesTheScanSearchableAndOneUndoRestoresIt) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext", "qpdf");
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata");
  TzpDocument* d = Open(OcrScanPdf(Dir, "scan", 0));
  EXPECT_TRUE(Enabled("doc.ocr"));
  EXPECT_TRUE(F->ButtonsFor("doc.ocr").front()->Hint().empty());
  ASSERT_EQ(TextOf(d).find("Rechnung"), std::string::npos);
  const int32_t shown = ZpBusyShownCount();
  // The presets: the interface's language, pages without text, straightening on.
  ZpScriptAnswer({});
  F->ExecuteCommand("doc.ocr");
  FlushQueued();
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("Text auf %d Seiten erkannt (%s). Das Dokument ist jetzt durchsuchbar.",
                                                 {1, std::string("Tesseract")}));
  EXPECT_EQ(ZpBusyShownCount(), shown + 1);
  EXPECT_EQ(ZpBusyLastTitle(), ZpTr("Text erkennen (OCR)"));
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_TRUE(d->Modified());
  const std::string text = TextOf(d);
  EXPECT_NE(text.find("Rechnung"), std::string::npos) << text;
  EXPECT_NE(text.find("Straße"), std::string::npos) << text;
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("text.pdf")}).ExitCode, 0);
  F->ExecuteCommand("edit.undo");
  EXPECT_EQ(TextOf(d).find("Rechnung"), std::string::npos);
  EXPECT_FALSE(d->CanUndo());

  // The page scope: a searchable page is left alone unless all pages are asked for.
  F->ExecuteCommand("edit.redo");
  ZpScriptAnswer({});
  F->ExecuteCommand("doc.ocr");
  EXPECT_NE(LastMessage().find(ZpTrFmt("Text auf %d Seiten erkannt", {0})), std::string::npos) << LastMessage();
  ZpScriptAnswer({"en", ZpTr("Alle Seiten"), ZpTr("Nein")});
  F->ExecuteCommand("doc.ocr");
  EXPECT_NE(LastMessage().find(ZpTrFmt("Text auf %d Seiten erkannt", {1})), std::string::npos) << LastMessage();
}

// The recognition runs beside the window, on the busy panel's worker: while it works through
// the pages, the window's event loop keeps turning on the main thread, so its timers (and with
// them painting and input) are served.
TEST_F(MainOcr, WindowStaysUsableWhileTheRecognitionRuns) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf");
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata");
  OcrScanPdf(Dir, "scan", 0);
  std::vector<std::string> args = {"img2pdf", "--output", Dir.File("six.pdf")};
  for (int i = 0; i < 6; ++i) args.push_back(Dir.File("scan.png"));
  RunProgram(args);
  Open(Dir.File("six.pdf"));
  int32_t ticks = 0;
  bool offMainThread = false;
  auto* timer = new TClockTimer(F.get());
  timer->SetInterval(5);
  timer->OnTimer = [&](TClockTimer*) {
    if (!ZpBusyActive()) return;
    ++ticks;
    offMainThread = offMainThread || !TThread::IsMainThread();
  };
  ZpScriptAnswer({"de", ZpTr("Alle Seiten"), ZpTr("Nein")});
  F->ExecuteCommand("doc.ocr");
  delete timer;
  EXPECT_NE(LastMessage().find(ZpTrFmt("Text auf %d Seiten erkannt", {6})), std::string::npos) << LastMessage();
  EXPECT_GT(ticks, 0);
  EXPECT_FALSE(offMainThread);
}

// A cancelled dialog and a system without recognition data change nothing.
TEST_F(MainOcr, CancelAndMissingEngineChangeNothing) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf");
  TzpDocument* d = Open(OcrScanPdf(Dir, "scan", 0));
  const int32_t version = d->Version();
  ZpScriptCancel();
  F->ExecuteCommand("doc.ocr");
  EXPECT_TRUE(ZpScriptMessages().empty());
  TTempDir empty;
  {
    TScopedEnv env("TESSDATA_PREFIX", empty.Path());
    F->ExecuteCommand("doc.ocr");
  }
  EXPECT_EQ(LastMessage(), "Info: " + ZpTr("Texterkennung ist auf diesem System nicht verfügbar."));
  EXPECT_EQ(d->Version(), version);
  EXPECT_FALSE(d->Modified());
  EXPECT_FALSE(d->CanUndo());
}

// The preselected language for the interface language; where its data is not installed,
// English (a Spanish user with German and English data got German).
TEST(MainOcrLanguage, Preselection) {
  struct Row {
    std::vector<std::string> Langs;
    const char* Interface;
    const char* Chosen;
  };
  const Row rows[] = {
      {{"de", "en", "fr"}, "de", "de"},       {{"de", "en", "fr"}, "en", "en"},
      {{"de", "en", "fr"}, "it", "en"},       {{"en", "de"}, "it", "en"},
      {{"de", "en"}, "es", "en"},             {{"de", "fr"}, "es", "de"},
      {{"de-DE", "en-US"}, "de", "de-DE"},    {{"de", "de-AT", "en"}, "de", "de-AT"},
      {{"de", "en"}, "en-GB", "en"},          {{"De", "en"}, "de", "en"},
      {{"en", "De"}, "de", "en"},             {{}, "de", "de"},
      {{"en", "fr"}, "", "en"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(TzpMainForm::OcrPreselectedLanguage(r.Langs, r.Interface), r.Chosen) << r.Interface;
}

// Boxes show the recognition languages by name, never by their codes.
TEST(MainOcrLanguage, NamesInsteadOfCodes) {
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
           {"de", "Deutsch"}, {"DE", "Deutsch"}, {"en", "English"}, {"xx", "xx"}})
    EXPECT_EQ(ZpOcrLanguageName(code), name) << code;
  // Every language the program lists is named as the list names it.
  for (const TzpLanguage& l : ZpLanguages()) EXPECT_EQ(ZpOcrLanguageName(l.Tag), l.NativeName) << l.Tag;
}

// "doc.fromscanner": without SANE the command says so and makes nothing; SANE's test device
// gives a one-page document, and no further page is scanned after a no.
TEST_F(MainOcr, ScannerMessage) {
  if (!ZpScanAvailable()) {
    F->ExecuteCommand("doc.fromscanner");
    EXPECT_EQ(ZpScriptMessages(), std::vector<std::string>{"Info: " + ZpTr("Scannen ist auf diesem System nicht verfügbar.")});
    EXPECT_EQ(F->TabCount(), 0);
    GTEST_SKIP() << "libsane1 is not installed";
  }
  UseSaneTestDevice();
  ZpScriptAnswer({ZpTr("Graustufen"), "150"});
  ZpScriptCancel();  // no second page
  ZpScriptCancel();  // no text recognition
  F->ExecuteCommand("doc.fromscanner");
  FlushQueued();
  ASSERT_EQ(F->TabCount(), 1);
  TzpDocument* scan = F->ActiveTab()->Doc.get();
  EXPECT_EQ(scan->Title(), ZpTr("Scan") + ".pdf");
  ASSERT_TRUE(scan->Pdf());
  EXPECT_EQ(scan->Pdf()->PageCount(), 1);
  ZEF_REQUIRE_TOOLS("pdfinfo");
  WriteText(Dir.File("scan.pdf"), ToString(scan->SaveToBytes()));
  const TRunResult info = RunProgram({"pdfinfo", Dir.File("scan.pdf")});
  EXPECT_NE(info.Output.find("Pages:           1"), std::string::npos) << info.Output;
}

// "doc.fromimages" needs no open document: one page per picture, each the picture's size, in
// the chosen order; a file that is no picture adds no tab.
TEST_F(MainOcr, DocumentFromImages) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "qpdf");
  WriteText(Dir.File("src.pdf"), PagesPdf({{200, 100}, {90, 150}}));
  RunProgram({"pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", Dir.File("src.pdf"), Dir.File("wide")});
  RunProgram({"pdftoppm", "-r", "96", "-jpeg", "-f", "2", "-l", "2", "-singlefile", Dir.File("src.pdf"), Dir.File("tall")});
  ZpScriptAnswer({Dir.File("tall.jpg"), Dir.File("wide.png")});
  F->ExecuteCommand("doc.fromimages");
  ASSERT_EQ(F->TabCount(), 1);
  TzpDocument* d = F->ActiveTab()->Doc.get();
  EXPECT_EQ(d->Title(), ZpTr("Bilder") + ".pdf");
  EXPECT_TRUE(d->Modified());
  EXPECT_TRUE(d->FileName().empty());
  ASSERT_EQ(d->Pdf()->PageCount(), 2);
  // 96 dpi pictures of 72 dpi pages: the page takes the picture's size back.
  const TpdfRect first = d->Pdf()->GetPage(0)->MediaBox(), second = d->Pdf()->GetPage(1)->MediaBox();
  EXPECT_NEAR(first.Width(), 90, 1);
  EXPECT_NEAR(first.Height(), 150, 1);
  EXPECT_NEAR(second.Width(), 200, 1);
  EXPECT_NEAR(second.Height(), 100, 1);
  WriteText(Dir.File("bilder.pdf"), ToString(d->SaveToBytes()));
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("bilder.pdf")}).ExitCode, 0);

  WriteText(Dir.File("notiz.png"), "keine Bilddaten");
  ZpScriptAnswer({Dir.File("notiz.png")});
  EXPECT_NE(MessageOf([&] { F->ExecuteCommand("doc.fromimages"); }), "");
  EXPECT_EQ(F->TabCount(), 1);
  ZpScriptCancel();
  F->ExecuteCommand("doc.fromimages");
  EXPECT_EQ(F->TabCount(), 1);
}

// "doc.export": page images named per page, the choices remembered (also past a cancelled
// file dialog), a stored format beyond the table preselecting the last one, the multi-page TIFF.
TEST_F(MainOcr, ExportWritesPagesAndRemembersTheChoice) {
  ZEF_REQUIRE_TOOLS("pngcheck", "tiffinfo");
  TzpDocument* d = nullptr;
  {
    const std::string p = Dir.File("bericht.pdf");
    WriteText(p, PagesPdf({{144, 72}, {72, 144}, {144, 144}}));
    d = Open(p);
  }
  EXPECT_TRUE(Enabled("doc.export"));
  ZpSettings().SetInt("export.format", 0);
  ZpScriptAnswer({ZpTr("Bilder (.png)"), "3-2", "96"});
  ZpScriptAnswer({Dir.File("seite")});
  F->ExecuteCommand("doc.export");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("%d Dateien exportiert.", {2}));
  EXPECT_EQ(ZpSettings().GetInt("export.format", -1), 5);
  EXPECT_EQ(ZpSettings().GetString("export.dpi", ""), "96");
  // Pages 2 and 3 at 96 dpi: 96 x 192 and 192 x 192 pixels.
  const std::pair<const char*, const char*> pngs[] = {{"seite_002.png", "96 x 192"}, {"seite_003.png", "192 x 192"}};
  for (const auto& [name, size] : pngs) {
    const TRunResult r = RunProgram({"pngcheck", "-v", Dir.File(name)});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find(size), std::string::npos) << r.Output;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("seite_001.png")));

  // Choices are stored before the file dialog.
  ZpScriptAnswer({ZpTr("Bilder (.jpg)"), "", "72"});
  ZpScriptCancel();
  F->ExecuteCommand("doc.export");
  EXPECT_EQ(ZpSettings().GetInt("export.format", -1), 6);
  EXPECT_EQ(ZpSettings().GetString("export.dpi", ""), "72");

  ZpSettings().SetInt("export.format", 12);
  ZpScriptMessages().clear();
  ZpScriptAnswer({});
  ZpScriptAnswer({Dir.File("alle.TIF")});
  F->ExecuteCommand("doc.export");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("Exportiert: %s", {Dir.File("alle.TIF")}));
  const TRunResult t = RunProgram({"tiffinfo", Dir.File("alle.TIF")});
  EXPECT_EQ(t.ExitCode, 0) << t.Output;
  size_t dirs = 0;
  for (size_t at = t.Output.find("TIFF Directory"); at != std::string::npos; at = t.Output.find("TIFF Directory", at + 1))
    ++dirs;
  EXPECT_EQ(dirs, 3u) << t.Output;
  EXPECT_NE(t.Output.find("Image Width: 144 Image Length: 72"), std::string::npos) << t.Output;
  EXPECT_FALSE(d->Modified());

  ZpScriptAnswer({ZpTr("Text (.txt)"), "7", "150"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.export"); }), ZpTrFmt("Keine gültigen Seiten in \"%s\".", {"7"}));
}
