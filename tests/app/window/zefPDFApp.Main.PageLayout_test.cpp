// The layout, tags, bookmark and page-file commands of the window with scripted answers, judged
// on the saved files by poppler and qpdf.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PanelsTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Main_PageLayout_test {

using namespace zef::test;

namespace {

// N pages, each with the text "Blatt <n>" in Helvetica.
std::string TextPages(int32_t ACount) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"};
  std::string kids;
  kids.reserve(static_cast<size_t>(ACount) * 10);
  for (int32_t i = 0; i < ACount; ++i) {
    const size_t page = objs.size() + 1;
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents " +
                   std::to_string(page + 1) + " 0 R >>");
    objs.push_back(Stream("BT /F1 20 Tf 72 700 Td (Blatt " + std::to_string(i + 1) + ") Tj ET"));
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + " >>";
  return MakePdf(objs);
}

// The "Blatt" numbers pdftotext finds, in reading order.
std::vector<int> SheetOrder(const std::string& AFile) {
  const TRunResult r = RunProgram({"pdftotext", AFile, "-"});
  std::vector<int> out;
  for (size_t at = r.Output.find("Blatt "); at != std::string::npos; at = r.Output.find("Blatt ", at + 6))
    out.push_back(std::atoi(r.Output.c_str() + at + 6));
  return out;
}

class MainPageLayout : public TMainWindowTest {
 protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    Open("bericht.pdf", TextPages(3));
  }
  void Open(const std::string& AName, const std::string& AData) { D = OpenFile(Dir.File(AName), AData); }
  // The open document as saved now.
  std::string Saved(const std::string& AName = "jetzt.pdf") {
    WriteText(Dir.File(AName), ToString(D->SaveToBytes()));
    return Dir.File(AName);
  }
  std::string Text(const std::string& AFile) { return RunProgram({"pdftotext", AFile, "-"}).Output; }
  TTempDir Dir;
  TzpDocument* D = nullptr;
};

}  // namespace

TEST(PageLayoutDialog, NumbersPlaceholdersAndNames) {
  const std::pair<std::string, double> numbers[] = {{"12,5", 12.5}, {" 7 ", 7}, {"zehn", -1}, {"", -1}, {"1e400", -1}};
  for (const auto& [text, value] : numbers) EXPECT_DOUBLE_EQ(ZpLayoutNumber(text, -1), value) << text;
  const std::pair<std::string, int32_t> integers[] = {{"-2,7", -2}, {"3.9", 3}, {"1e20", INT_MAX}, {"x", 9}};
  for (const auto& [text, value] : integers) EXPECT_EQ(ZpLayoutInteger(text, 9), value) << text;
  // German in, German out.
  EXPECT_EQ(ZpCanonicalPlaceholders("Seite <<Seite>> von <<Seiten>>"), "Seite <<Seite>> von <<Seiten>>");
  // With the English interface the English placeholders reach the page tools in German.
  ZpSetProgramArgs({"zefPDF", "--sprache=en"});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  EXPECT_EQ(ZpCanonicalPlaceholders(ZpTr("Seite <<Seite>> von <<Seiten>>") + " <<Pages>>"),
            "Page <<Seite>> of <<Seiten>> <<Seiten>>");
  ZpSetProgramArgs({"zefPDF", "--sprache=de"});
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  ZpSetProgramArgs({"zefPDF"});
  EXPECT_EQ(ZpTr("Winkel"), "Winkel");
  const std::pair<std::string, std::string> titles[] = {
      {"Bericht.pdf", "Bericht"}, {"a.b.pdf", "a.b"}, {"ohne", "ohne"}, {"/tmp/v1.0/teil", "/tmp/v1.0/teil"}, {".pdf", ".pdf"}};
  for (const auto& [title, stem] : titles) EXPECT_EQ(ZpTitleWithoutExtension(title), stem) << title;
  const std::vector<std::vector<int32_t>> parts = ZpSplitParts(10, 3);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts.back(), std::vector<int32_t>{9});
  EXPECT_EQ(ZpSplitParts(3, 0).size(), 3u);
  EXPECT_TRUE(ZpSplitParts(0, 1).empty());
}

// The footer reaches the file with its placeholders filled; one undo step takes it off again and
// redo brings it back. A bad page range changes nothing.
TEST_F(MainPageLayout, HeaderFooterIsOneUndoStep) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  ZpScriptAnswer({"Entwurf", "", "", "", ZpTr("Seite <<Seite>> von <<Seiten>>"), "", "9", "", "1", "1-99999"});
  F->ExecuteCommand("layout.headerfooter");
  std::string text = Text(Saved());
  EXPECT_NE(text.find("Entwurf"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite 3 von 3"), std::string::npos) << text;
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("jetzt.pdf")}).ExitCode, 0);
  ASSERT_TRUE(D->CanUndo());
  D->Undo();
  EXPECT_FALSE(D->CanUndo());
  EXPECT_EQ(Text(Saved()).find("Entwurf"), std::string::npos);
  D->Redo();
  EXPECT_NE(Text(Saved()).find("Entwurf"), std::string::npos);

  D->Undo();
  D->SetModified(false);
  ZpScriptAnswer({"Kopf", "", "", "", "", "", "9", "", "1", "7-9"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("layout.headerfooter"); }),
            ZpTrFmt("Keine gültigen Seiten in \"%s\".", {"7-9"}));
  EXPECT_FALSE(D->Modified());
  EXPECT_FALSE(D->CanUndo());
}

// A watermark of 100,000 characters over "1-99999" of three pages: a sound file, bounded in
// size, the setting stored; "remove" takes it off every page in one step.
TEST_F(MainPageLayout, HugeWatermarkAndItsRemoval) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  const std::string before = ToString(D->SaveToBytes());
  std::string mark(100000, 'W');
  const double start = CpuSeconds();
  ZpScriptAnswer({mark, ZpTr("Rot"), "50", "0", ZpTr("Hinter dem Inhalt"), "1-99999"});
  F->ExecuteCommand("layout.watermark");
  EXPECT_TRUE(NoHang(start));
  EXPECT_EQ(ZpSettings().GetInt("watermark.behind", 0), 1);
  const std::string file = Saved();
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}).ExitCode, 0);
  // The text once per page and its font, nothing per character beyond that.
  EXPECT_LT(std::filesystem::file_size(file), before.size() + 3 * mark.size() + 200000);
  EXPECT_NE(Text(file).find("Blatt 2"), std::string::npos);

  // Horizontal: poppler leaves diagonal text out of its text.
  ZpScriptAnswer({"VERTRAULICH", ZpTr("Grau"), "30", "0", ZpTr("Vor dem Inhalt"), "2"});
  F->ExecuteCommand("layout.watermark");
  EXPECT_EQ(ZpSettings().GetInt("watermark.behind", 1), 0);
  EXPECT_NE(Text(Saved()).find("VERTRAULICH"), std::string::npos);

  ZpScriptAnswer({});
  F->ExecuteCommand("layout.remove");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("%d Seiten geändert.", {3}));
  const std::string text = Text(Saved());
  EXPECT_EQ(text.find("VERTRAULICH"), std::string::npos);
  EXPECT_EQ(text.find("WWWW"), std::string::npos);
  EXPECT_NE(text.find("Blatt 3"), std::string::npos);
  D->Undo();
  EXPECT_NE(Text(Saved()).find("VERTRAULICH"), std::string::npos);
}

// Labels from page 3 "added to" the old ones: decimal first, then roman; N-up opens a new tab with
// the sheets; crop takes typed millimetres with a comma; a background lies behind the text.
TEST_F(MainPageLayout, LabelsNupCropAndBackgroundOnTheFile) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "pdftotext", "qpdf");
  ZpScriptAnswer({"3", ZpTr("i, ii, iii"), "A-", "0", ZpTr("Ergänzen")});
  F->ExecuteCommand("layout.labels");
  const TRunResult labels = RunProgram({"qpdf", "--json", "--json-key=pagelabels", Saved()});
  EXPECT_NE(labels.Output.find("\"/S\": \"/D\""), std::string::npos) << labels.Output;
  EXPECT_NE(labels.Output.find("\"/S\": \"/r\""), std::string::npos) << labels.Output;
  EXPECT_NE(labels.Output.find("A-\""), std::string::npos) << labels.Output;
  EXPECT_NE(labels.Output.find("\"index\": 2"), std::string::npos) << labels.Output;

  ZpScriptAnswer({"12,5", "x", "10", "10", ""});
  F->ExecuteCommand("layout.crop");
  const TRunResult box = RunProgram({"pdfinfo", "-box", Saved()});
  double l = 0, b = 0, r = 0, t = 0;
  const size_t crop = box.Output.find("CropBox:");
  ASSERT_NE(crop, std::string::npos) << box.Output;
  ASSERT_EQ(std::sscanf(box.Output.c_str() + crop + 8, "%lf %lf %lf %lf", &l, &b, &r, &t), 4);
  EXPECT_NEAR(l, 35.43, 0.01);
  EXPECT_NEAR(b, 0, 0.01);
  EXPECT_NEAR(r, 595 - 28.35, 0.01);
  EXPECT_NEAR(t, 842 - 28.35, 0.01);

  ZpScriptAnswer({ZpTr("Hellblau"), "1"});
  F->ExecuteCommand("layout.background");
  EXPECT_NE(Text(Saved()).find("Blatt 1"), std::string::npos);

  const int32_t tabs = F->TabCount();
  TzpDocument* original = D;
  ZpScriptAnswer({"2", ZpTr("Ja")});
  F->ExecuteCommand("layout.nup");
  FlushQueued();
  ASSERT_EQ(F->TabCount(), tabs + 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "bericht (2).pdf");
  D = F->ActiveTab()->Doc.get();
  const TRunResult info = RunProgram({"pdfinfo", Saved("nup.pdf")});
  EXPECT_NE(info.Output.find("Pages:           2"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("841.89 x 595.276"), std::string::npos) << info.Output;
  EXPECT_EQ(SheetOrder(Dir.File("nup.pdf")), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(original->CanUndo());
}

// Extract in the typed order, split into numbered parts, insert a file after the current page:
// every file sound, the pages in the expected order.
TEST_F(MainPageLayout, ExtractSplitAndInsertFile) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  ZpScriptAnswer({"3, 1"});
  ZpScriptAnswer({Dir.File("auszug.pdf")});
  F->ExecuteCommand("page.extract");
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("auszug.pdf")}).ExitCode, 0);
  EXPECT_EQ(SheetOrder(Dir.File("auszug.pdf")), (std::vector<int>{3, 1}));
  EXPECT_FALSE(D->Modified());

  ZpScriptAnswer({"9"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("page.extract"); }), ZpTrFmt("Keine gültigen Seiten in \"%s\".", {"9"}));

  ZpScriptAnswer({"2"});
  ZpScriptAnswer({Dir.File("teil.pdf")});
  F->ExecuteCommand("page.split");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("%d Dateien geschrieben (%s-001.pdf …).", {2, std::string("teil")}));
  EXPECT_EQ(SheetOrder(Dir.File("teil-001.pdf")), (std::vector<int>{1, 2}));
  EXPECT_EQ(SheetOrder(Dir.File("teil-002.pdf")), (std::vector<int>{3}));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("teil-003.pdf")));

  WriteText(Dir.File("zwei.pdf"), TextPages(2));
  ZpScriptAnswer({Dir.File("auszug.pdf") + "\n" + Dir.File("zwei.pdf")});
  F->ExecuteCommand("page.insertfile");
  const std::string file = Saved();
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}).ExitCode, 0);
  // After page 1: the extract (3, 1), then the two-page file, then the rest.
  EXPECT_EQ(SheetOrder(file), (std::vector<int>{1, 3, 1, 1, 2, 2, 3}));

  F->ExecuteCommand("page.rotateright");
  ZpScriptAnswer({});
  F->ExecuteCommand("page.delete");
  EXPECT_EQ(SheetOrder(Saved()), (std::vector<int>{3, 1, 1, 2, 2, 3}));
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("jetzt.pdf")}).ExitCode, 0);
  // The current page moves behind its neighbour and the view follows it; the first page cannot
  // move up.
  F->ExecuteCommand("page.movedown");
  EXPECT_EQ(SheetOrder(Saved()), (std::vector<int>{1, 3, 1, 2, 2, 3}));
  EXPECT_EQ(F->ActiveTab()->View->CurrentPage(), 1);
  F->ExecuteCommand("page.moveup");
  F->ExecuteCommand("page.moveup");
  EXPECT_EQ(SheetOrder(Saved()), (std::vector<int>{3, 1, 1, 2, 2, 3}));
  EXPECT_EQ(RunProgram({"qpdf", "--check", Dir.File("jetzt.pdf")}).ExitCode, 0);
}

// 5,000 pages into single files: one file each, and the bytes written grow with the pages, not
// with their square (each part holds its own page only).
TEST_F(MainPageLayout, SplittingFiveThousandPages) {
  Open("gross.pdf", TextPages(5000));
  ASSERT_EQ(D->Pdf()->PageCount(), 5000);
  ZpScriptAnswer({"0"});
  ZpScriptAnswer({Dir.File("einzeln.pdf")});
  const double start = CpuSeconds();
  F->ExecuteCommand("page.split");
  EXPECT_TRUE(NoHang(start, 300));
  EXPECT_EQ(LastMessage(), "Info: " + ZpTrFmt("%d Dateien geschrieben (%s-001.pdf …).", {5000, std::string("einzeln")}));
  uintmax_t total = 0, largest = 0;
  for (int i = 1; i <= 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "einzeln-%.3d.pdf", i);
    const uintmax_t size = std::filesystem::file_size(Dir.File(name));
    total += size;
    largest = std::max(largest, size);
  }
  EXPECT_LT(largest, 4000u);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("einzeln-5001.pdf")));
  EXPECT_EQ(SheetOrder(Dir.File("einzeln-4321.pdf")), std::vector<int>{4321});
  EXPECT_LT(total, 5000u * 4000u);
}

// Tags: no selection is a hint; "up" on the first kid opens no change; "type" and "down" write
// the tree back as one step each.
TEST_F(MainPageLayout, TagCommandsEditTheStructure) {
  Open("tags.pdf", TaggedPdf("Hallo"));
  F->ExecuteCommand("tags.type");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTr("Bitte im Fenster Tags ein Element auswählen."));
  F->ShowPanel("tags");
  auto* panel = dynamic_cast<TzpTagsPanel*>(F->SidePanel("tags"));
  ASSERT_TRUE(panel && panel->Structure());
  // Down to the first element with several kids (the document element).
  TpdfStructElement* doc = panel->Structure()->Root();
  while (doc && doc->KidCount() == 1) doc = doc->Kids(0)->Element();
  ASSERT_TRUE(doc && doc->KidCount() >= 2);
  TpdfStructElement* first = doc->Kids(0)->Element();
  panel->SelectElement(first);
  F->ExecuteCommand("tags.up");
  EXPECT_FALSE(D->Modified());
  panel->SelectElement(first);
  ZpScriptAnswer({"H2"});
  F->ExecuteCommand("tags.type");
  EXPECT_TRUE(D->Modified());
  EXPECT_NE(ToString(D->SaveToBytes()).find("/S /H2"), std::string::npos);
  D->Undo();
  EXPECT_FALSE(D->CanUndo());
  EXPECT_EQ(ToString(D->SaveToBytes()).find("/S /H2"), std::string::npos);
}

// Bookmarks: add names the current page, rename and delete need a selection.
TEST_F(MainPageLayout, BookmarkCommands) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("outline.rename"); }), ZpTr("Bitte zuerst ein Lesezeichen auswählen."));
  ZpScriptAnswer({"Kapitel"});
  F->ExecuteCommand("outline.add");
  auto* panel = dynamic_cast<TzpOutlinePanel*>(F->SidePanel("outline"));
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->ItemCount(), 1);
  panel->SelectIndex(0);
  ZpScriptAnswer({"Anfang"});
  F->ExecuteCommand("outline.rename");
  panel->Refresh(true);
  ASSERT_TRUE(panel->Root() && panel->Root()->Children().size() == 1);
  EXPECT_EQ(panel->Root()->Children()[0]->Title, "Anfang");
  panel->SelectIndex(0);
  F->ExecuteCommand("outline.delete");
  panel->Refresh(true);
  EXPECT_EQ(panel->ItemCount(), 0);
}

// "doc.flatten" after its question: the fields go into the pages of a copy in a new tab; the open
// document keeps its form.
TEST_F(MainPageLayout, FlattenFieldsIntoACopy) {
  ZEF_REQUIRE_TOOLS("qpdf");
  Open("formular.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) "
                                "/Rect [10 10 110 30] /P 3 0 R >>"}));
  TzpDocument* form = D;
  ZpSettings().SetString("umwandeln.kopie", "1");
  const int32_t tabs = F->TabCount();
  ZpScriptAnswer({});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.flatten"); }), "");
  FlushQueued();
  ASSERT_EQ(F->TabCount(), tabs + 1);
  D = F->ActiveTab()->Doc.get();
  EXPECT_TRUE(ZpFormFieldNames(*D).empty());
  EXPECT_EQ(ZpFormFieldNames(*form), std::vector<std::string>{"Name"});
  EXPECT_EQ(RunProgram({"qpdf", "--check", Saved()}).ExitCode, 0);
}

// The export dialog's office formats as their own readers see them: python-docx finds the page
// text in the paragraphs, openpyxl the table's words in the cells.
TEST_F(MainPageLayout, ExportToOfficeFormatsReadsBack) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  if (RunProgram({"/usr/bin/python3", "-c", "import docx, openpyxl"}).ExitCode != 0)
    GTEST_SKIP() << "python3-docx or python3-openpyxl missing";
  std::string table;
  const char* cells[3][3] = {{"Artikel", "Menge", "Preis"}, {"Schraube", "12", "0,40"}, {"Mutter", "30", "0,15"}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      table += "BT /F1 12 Tf " + std::to_string(72 + col * 150) + " " + std::to_string(700 - row * 20) + " Td (" +
               cells[row][col] + ") Tj ET\n";
  Open("tabelle.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources "
                               "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
                               Stream(table)}));
  ZpScriptAnswer({ZpTr("Word-Dokument (.docx)"), "", "150"});
  ZpScriptAnswer({Dir.File("tabelle.docx")});
  F->ExecuteCommand("doc.export");
  const TRunResult docx = RunProgram(
      {"/usr/bin/python3", "-c",
       "import docx,sys\nd=docx.Document(sys.argv[1])\nprint(' '.join(p.text for p in d.paragraphs))\n"
       "print(' '.join(c.text for t in d.tables for r in t.rows for c in r.cells))",
       Dir.File("tabelle.docx")});
  EXPECT_EQ(docx.ExitCode, 0) << docx.Output;
  for (const char* word : {"Artikel", "Schraube", "0,15"}) EXPECT_NE(docx.Output.find(word), std::string::npos) << docx.Output;

  ZpScriptAnswer({ZpTr("Excel-Arbeitsmappe (.xlsx)"), "", "150"});
  ZpScriptAnswer({Dir.File("tabelle.xlsx")});
  F->ExecuteCommand("doc.export");
  const TRunResult xlsx = RunProgram(
      {"/usr/bin/python3", "-c",
       "import openpyxl,sys\nb=openpyxl.load_workbook(sys.argv[1])\n"
       "print('|'.join(str(c.value) for s in b.worksheets for r in s.iter_rows() for c in r if c.value is not None))",
       Dir.File("tabelle.xlsx")});
  EXPECT_EQ(xlsx.ExitCode, 0) << xlsx.Output;
  for (const char* word : {"Artikel", "Menge", "Mutter"}) EXPECT_NE(xlsx.Output.find(word), std::string::npos) << xlsx.Output;
}

}  // namespace zefPDFApp_Main_PageLayout_test
