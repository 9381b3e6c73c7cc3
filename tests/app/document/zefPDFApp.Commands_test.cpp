/*
 * Tests for the commands that change pages, metadata, attachments, bookmarks and accessibility
 * tagging. They start from a small PDF built in memory, usually the three-page one, and take a
 * textual fingerprint of it before the command runs. The result is judged from the saved file by
 * tools such as qpdf, pdfinfo, pdfdetach and mutool, or through the engine itself. Undo then has
 * to lead back to the same fingerprint, and CanUndo shows how many steps a command left.
 */
#include "app/document/zefPDFApp.Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Outline.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::ToBytes;

// The numbers 2 for the parent and 3 for the font are fixed, so this fits only a file whose
// objects are laid out as in ThreePages.
std::string Page(const std::string& ABox, int AContents) {
  return "<</Type /Page /Parent 2 0 R /MediaBox [" + ABox + "] /Contents " + std::to_string(AContents) +
         " 0 R /Resources <</Font <</F1 3 0 R>>>>>>";
}

// The length counts the operators alone, without the line breaks around them. AText goes into a
// PDF string unescaped, so it must not contain backslashes or unbalanced parentheses.
std::string Content(const std::string& AText) {
  const std::string ops = "BT /F1 12 Tf 20 50 Td (" + AText + ") Tj ET";
  return "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream";
}

// Three pages told apart by size and text: landscape, portrait, square.
TBytes ThreePages() {
  // Objects are numbered by their place in this list, starting at 1. The pages are therefore 4, 6
  // and 8, each followed by its content as 5, 7 and 9; an object added in between shifts every
  // later reference.
  return ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3>>",
                          "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>", Page("0 0 300 200", 5),
                          Content("Seite 1"), Page("0 0 200 300", 7), Content("Seite 2"), Page("0 0 300 300", 9),
                          Content("Seite 3")}));
}

// At 100 by 100 these pages differ from all three of ThreePages, so they can be recognised after
// an import. Without a user password the file stays unencrypted.
TBytes SquarePages(int32_t ACount, const std::string& AUserPassword = "") {
  auto pdf = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  if (!AUserPassword.empty()) pdf->SetEncryption(AUserPassword, "eigner", TpdfPermissions());
  return pdf->SaveToBytes();
}

// Writes a parent before its children and skips the item it is called with, so the untitled root
// leaves no trace. Two bookmarks give, for example, "Anfang@0 Schluss@2 ", with page indexes
// counted from 0.
void Collect(const TpdfOutlineItem& AItem, std::string& AOut) {
  for (const auto& c : AItem.Children()) {
    AOut += c->Title + "@" + std::to_string(c->Destination.PageIndex) + " ";
    Collect(*c, AOut);
  }
}

// Everything these operations touch, read back through the engine.
std::string Fingerprint(TzpDocument& ADoc) {
  TpdfDocument* pdf = ADoc.Pdf();
  TpdfTextExtractor text(pdf);
  std::string s;
  // The first page of ThreePages gives "Seite 1 300x200/0; ". Sizes are cut to whole points, so a
  // change of less than a point can go unnoticed.
  for (int32_t i = 0; i < pdf->PageCount(); ++i) {
    TpdfPage* p = pdf->GetPage(i);
    s += Trim(text.PageText(p)) + " " + std::to_string(static_cast<int>(p->MediaBox().Width())) + "x" +
         std::to_string(static_cast<int>(p->MediaBox().Height())) + "/" + std::to_string(p->Rotate()) + "; ";
  }
  TpdfMetadata meta;
  meta.Load(pdf);
  s += "info " + meta.Title + "|" + meta.Author + "|" + meta.Subject + "|" + meta.Keywords + "; files ";
  for (const TpdfAttachment& a : PdfListAttachments(pdf)) s += a.FileName + " ";
  s += "; outline ";
  Collect(*PdfReadOutline(pdf), s);
  return s;
}

// "WxH/rot" of every page as pdfinfo reads the saved file.
std::string PdfInfoPages(const std::string& APath) {
  // The page range makes pdfinfo print size and rotation for every page, here for up to nine of
  // them.
  const std::string out = RunProgram({"pdfinfo", "-f", "1", "-l", "9", APath}).Output;
  std::string r;
  const std::regex size(R"(Page +(\d+) size: +([\d.]+) x ([\d.]+) pts)"), rot(R"(Page +\d+ rot: +(\d+))");
  std::vector<std::string> sizes, rots;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), size); it != std::sregex_iterator(); ++it)
    sizes.push_back((*it)[2].str() + "x" + (*it)[3].str());
  for (auto it = std::sregex_iterator(out.begin(), out.end(), rot); it != std::sregex_iterator(); ++it)
    rots.push_back((*it)[1].str());
  // Sizes and rotations are paired by position, and a missing rotation shows as "?". The blank
  // after each page is part of the format: the page operation test counts blanks to get the number
  // of pages.
  for (size_t i = 0; i < sizes.size(); ++i) r += sizes[i] + "/" + (i < rots.size() ? rots[i] : "?") + " ";
  return r;
}

// The three-page document in a fresh folder, with its fingerprint before any change.
class AppCommandsOnDoc : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own document and starts without undo steps.
  void SetUp() override {
    d.LoadPdf("drei.pdf", ThreePages(), "");
    before = Fingerprint(d);
  }
  // The document as saved into the folder under the name.
  std::string Saved(const std::string& AName) {
    // Saving again under the same name replaces the earlier file.
    const std::string file = dir.File(AName);
    WriteAllBytes(file, d.SaveToBytes());
    return file;
  }
  TTempDir dir;
  TzpDocument d;
  std::string before;
};

TEST(AppCommands, ParsePageRange) {
  struct TCase {
    const char* Text;
    int32_t Count;
    std::vector<int32_t> Want;
  };
  // The results are indexes from 0 in the order written: "5, 1-2" gives 4, 0, 1. A reversed range
  // is read upwards and a page already listed is not repeated, so "4-2, 3" gives 1, 2, 3. A
  // missing or unreadable bound of a range stands for the first or last page, bounds past the end
  // are cut ("3-9" of 5 pages gives 2, 3, 4), and empty parts are skipped.
  const TCase cases[] = {
      {"", 5, {0, 1, 2, 3, 4}},   {"  ", 5, {0, 1, 2, 3, 4}}, {"2;4", 5, {1, 3}},    {"4-2, 3", 5, {1, 2, 3}},
      {"-", 5, {0, 1, 2, 3, 4}},  {"x-3", 5, {0, 1, 2}},      {"4-", 5, {3, 4}},     {"5, 1-2", 5, {4, 0, 1}},
      {"3-9,,", 5, {2, 3, 4}},    {"", 0, {}},                {"1-2000000000", 2, {0, 1}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ZpParsePageRange(c.Text, c.Count), c.Want) << c.Text;
  // When no page is left inside the document, the call throws instead of returning an empty list.
  // The message quotes the text unchanged, including its blanks.
  for (const char* none : {"0", "9", " 7-8 "}) {
    try {
      ZpParsePageRange(none, 5);
      ADD_FAILURE() << none;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Keine gültigen Seiten in \"") + none + "\".");
    }
  }
  try {
    // A single entry that is not a number is a conversion error, unlike the unreadable bound in
    // "x-3" above.
    ZpParsePageRange("3 4", 5);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'3 4' ist kein gültiger Integerwert");
  }
}

// Each page operation as qpdf and pdfinfo read the saved file, and undone.
TEST(AppCommands, PageOperationsAndTheirUndo) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo");
  struct TCase {
    const char* Name;
    std::function<void(TzpDocument&)> Run;
    std::string Pages;  // pdfinfo's sizes and rotations after the operation
  };
  // Angles add up modulo 360: 0 - 90 gives 270, -450 also gives 270, and a page listed twice is
  // turned twice, to 180. Deleting ignores duplicates. A blank page takes the size of the page
  // before it, or of the first page at index 0, and an index past the end appends. pdfinfo reports
  // the unrotated size, so width and height do not swap.
  const TCase cases[] = {
      {"rotate back", [](TzpDocument& d) { ZpRotatePages(d, {0, 2}, -90); }, "300x200/270 200x300/0 300x300/270 "},
      {"rotate twice", [](TzpDocument& d) { ZpRotatePages(d, {1, 1}, 90); }, "300x200/0 200x300/180 300x300/0 "},
      {"rotate far", [](TzpDocument& d) { ZpRotatePages(d, {0}, -450); }, "300x200/270 200x300/0 300x300/0 "},
      {"delete", [](TzpDocument& d) { ZpDeletePages(d, {2, 0}); }, "200x300/0 "},
      {"delete with duplicates", [](TzpDocument& d) { ZpDeletePages(d, {2, 0, 2, 0}); }, "200x300/0 "},
      {"move", [](TzpDocument& d) { ZpMovePage(d, 0, 2); }, "200x300/0 300x300/0 300x200/0 "},
      {"blank at 0", [](TzpDocument& d) { ZpInsertBlankPage(d, 0); }, "300x200/0 300x200/0 200x300/0 300x300/0 "},
      {"blank at 2", [](TzpDocument& d) { ZpInsertBlankPage(d, 2); }, "300x200/0 200x300/0 200x300/0 300x300/0 "},
      {"blank far out", [](TzpDocument& d) { ZpInsertBlankPage(d, 99); },
       "300x200/0 200x300/0 300x300/0 300x300/0 "},
      {"insert pdf", [](TzpDocument& d) { ZpInsertPdf(d, SquarePages(2), "", 1); },
       "300x200/0 100x100/0 100x100/0 200x300/0 300x300/0 "},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    TzpDocument d;
    // Every case gets a new document, so having nothing to undo after one Undo proves that the
    // operation was exactly one step.
    d.LoadPdf("drei.pdf", ThreePages(), "");
    const std::string before = Fingerprint(d);
    c.Run(d);
    const std::string file = dir.File("aus.pdf");
    WriteAllBytes(file, d.SaveToBytes());
    EXPECT_EQ(RunProgram({"qpdf", "--check", file}).ExitCode, 0) << c.Name;
    const int pages = static_cast<int>(std::count(c.Pages.begin(), c.Pages.end(), ' '));
    EXPECT_EQ(RunProgram({"qpdf", "--show-npages", file}).Output, std::to_string(pages) + "\n") << c.Name;
    EXPECT_EQ(PdfInfoPages(file), c.Pages) << c.Name;
    d.Undo();
    EXPECT_EQ(Fingerprint(d), before) << c.Name;
    EXPECT_FALSE(d.CanUndo()) << c.Name;
  }
}

// Moving nowhere and deleting every page change nothing and leave no undo step.
TEST_F(AppCommandsOnDoc, RefusedPageOperationsLeaveNoStep) {
  // Targets outside 0 to 2 and the page's own place are ignored without an error, while deleting
  // all pages throws.
  ZpMovePage(d, 0, 3);
  ZpMovePage(d, 1, 1);
  ZpMovePage(d, 1, -1);
  try {
    // The duplicate makes four entries for three pages, so the check cannot rely on comparing the
    // length of the list with the page count.
    ZpDeletePages(d, {0, 1, 2, 1});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Mindestens eine Seite muss erhalten bleiben.");
  }
  EXPECT_EQ(Fingerprint(d), before);
  EXPECT_FALSE(d.CanUndo());
  EXPECT_FALSE(d.Modified());
  // A bad index fails in the engine inside the change.
  EXPECT_THROW(ZpRotatePages(d, {5}, 90), EpdfError);
  // The step was recorded before the engine failed and stays, so a failed command can still leave
  // something to undo.
  EXPECT_TRUE(d.CanUndo());
}

// Hostile input for the page import: damaged data and a wrong password fail before any change.
TEST_F(AppCommandsOnDoc, InsertPdfFailsBeforeAnyChange) {
  const int32_t version = d.Version();
  EXPECT_THROW(ZpInsertPdf(d, ToBytes("%PDF-1.7\nnur Müll, keine Objekte\n"), "", 0), EpdfError);
  EXPECT_THROW(ZpInsertPdf(d, SquarePages(1, "geheim"), "falsch", 0), EpdfPasswordError);
  EXPECT_EQ(d.Version(), version);
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(d.Pdf()->PageCount(), 3);
  // The same file goes in with the right password, so the failure above came from the password and
  // not from the data.
  ZpInsertPdf(d, SquarePages(1, "geheim"), "geheim", 0);
  EXPECT_EQ(d.Pdf()->PageCount(), 4);
}

TEST_F(AppCommandsOnDoc, ExtractPagesLeavesTheDocument) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo");
  // The pages come out in the order of the list, the third before the first, and the result is a
  // separate file.
  WriteAllBytes(dir.File("x.pdf"), ZpExtractPages(d, {2, 0}));
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("x.pdf")}).ExitCode, 0);
  EXPECT_EQ(PdfInfoPages(dir.File("x.pdf")), "300x300/0 300x200/0 ");
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(d.Pdf()->PageCount(), 3);
}

TEST_F(AppCommandsOnDoc, MetadataAsPdfinfoReadsIt) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  ZpSetMetadata(d, "Prüfbericht", "Zef-Werk", "Rechnungen 2026", "E-Rechnung, ZUGFeRD");
  const std::string info = RunProgram({"pdfinfo", Saved("m.pdf")}).Output;
  // These are regular expressions, because pdfinfo pads its labels with blanks. For the
  // modification date only its presence is checked, as its value changes with each run.
  for (const char* line : {"Title: +Prüfbericht\n", "Author: +Zef-Werk\n", "Subject: +Rechnungen 2026\n",
                           "Keywords: +E-Rechnung, ZUGFeRD\n", "ModDate: +\\w"})
    EXPECT_TRUE(std::regex_search(info, std::regex(line))) << line << "\n" << info;
  // The title has to be in the XMP packet too, not just in the Info dictionary, or the two would
  // contradict each other.
  EXPECT_NE(TpdfMetadata::XmpOf(d.Pdf()).find("Prüfbericht"), std::string::npos);
  d.Undo();
  EXPECT_EQ(Fingerprint(d), before);
}

// The extension decides, in upper or lower case, and unknown ones fall back to
// application/octet-stream. Only the last part of the path counts: the ".xml" in
// "/ordner.xml/ohne" belongs to the folder.
TEST(AppCommands, AttachmentMimeTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Rechnung.XML", "text/xml"},      {"a.pdf", "application/pdf"}, {"notiz.txt", "text/plain"},
      {"b.PNG", "image/png"},            {"c.jpg", "image/jpeg"},      {"d.JPEG", "image/jpeg"},
      {"e.csv", "text/csv"},             {"f.docx", "application/octet-stream"},
      {"/ordner.xml/ohne", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(ZpAttachmentMimeType(name), mime) << name;
}

// Attachments as pdfdetach lists them: the bare name, a second file of that name replaces the
// first, removing works by name, a missing one is an error with an (empty) undo step.
TEST_F(AppCommandsOnDoc, AttachmentsAsPdfdetachListsThem) {
  ZEF_REQUIRE_TOOLS("pdfdetach", "qpdf");
  ZpAddAttachment(d, "/home/nutzer/Rechnung.XML", ToBytes("<a/>"), "Die Rechnung");
  ZpAddAttachment(d, "/anderswo/Rechnung.XML", ToBytes("<b>zwei</b>"), "");
  const auto list = PdfListAttachments(d.Pdf());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].MimeType, "text/xml");
  EXPECT_EQ(list[0].Relationship, afrSupplement);
  EXPECT_TRUE(list[0].InAF);
  const std::string file = Saved("a.pdf");
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}).ExitCode, 0);
  EXPECT_EQ(RunProgram({"pdfdetach", "-list", file}).Output, "1 embedded files\n1: Rechnung.XML\n");
  // Reading the content back shows that the second file's data replaced the first, which the
  // listed name alone cannot tell.
  RunProgram({"pdfdetach", "-save", "1", "-o", dir.File("r.xml"), file});
  EXPECT_EQ(zef::test::ReadText(dir.File("r.xml")), "<b>zwei</b>");

  try {
    ZpRemoveAttachment(d, "fehlt.txt");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Anhang \"fehlt.txt\" nicht gefunden.");
  }
  ZpRemoveAttachment(d, "Rechnung.XML");
  EXPECT_EQ(RunProgram({"pdfdetach", "-list", Saved("a.pdf")}).Output, "0 embedded files\n");
  d.Undo();  // the removal
  d.Undo();  // the failed removal's step
  EXPECT_EQ(PdfListAttachments(d.Pdf()).size(), 1u);
  // These two take back the additions: replacing a file of the same name is a step of its own, so
  // the four commands made four steps.
  d.Undo();
  d.Undo();
  EXPECT_EQ(Fingerprint(d), before);
}

TEST_F(AppCommandsOnDoc, BookmarksAsMutoolShowsThem) {
  ZEF_REQUIRE_TOOLS("mutool");
  ZpAddBookmark(d, "Anfang", 0);
  ZpAddBookmark(d, "Schluss", 2);
  const std::string outline = RunProgram({"mutool", "show", Saved("b.pdf"), "outline"}).Output;
  // The command counts pages from 0 and mutool from 1, so index 0 appears as page 1 and index 2 as
  // page 3.
  const size_t first = outline.find("\"Anfang\"\t#page=1"), second = outline.find("\"Schluss\"\t#page=3");
  EXPECT_NE(first, std::string::npos) << outline;
  EXPECT_NE(second, std::string::npos) << outline;
  EXPECT_LT(first, second);
  const std::string two = Fingerprint(d);
  // A root without children stands for an empty outline, so setting it removes all bookmarks in
  // one step.
  TpdfOutlineItem empty("", -1);
  ZpSetBookmarks(d, empty);
  EXPECT_TRUE(PdfReadOutline(d.Pdf())->Children().empty());
  d.Undo();
  EXPECT_EQ(Fingerprint(d), two);
  d.Undo();
  d.Undo();
  EXPECT_EQ(Fingerprint(d), before);
}

}  // namespace

TEST_F(AppCommandsOnDoc, MakePdfUAIsOneUndoStep) {
  // The report starts with the notes on what was done and, after a blank line, ends with the
  // findings of the check. The three paragraphs are the one line of text on each of the three
  // pages.
  const std::string report = ZpMakePdfUA(&d, "en-GB", "Drei Seiten");
  EXPECT_EQ(report.rfind("Hinweise:\n- ", 0), 0u) << report;
  EXPECT_NE(report.find("- Automatisch getaggt: 3 Absätze"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\nKeine Befunde (PDF/UA-1, eigene Prüfung)."), std::string::npos) << report;
  TpdfDocument* pdf = d.Pdf();
  EXPECT_EQ(pdf->Catalog()->TextValue("Lang", ""), "en-GB");
  EXPECT_EQ(pdf->InfoDict(false)->TextValue("Title", ""), "Drei Seiten");
  ASSERT_TRUE(d.CanUndo());
  d.Undo();
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(Fingerprint(d), before);
  // The fingerprint does not read the structure tree or the language, so the removal of the tags
  // is checked separately.
  EXPECT_FALSE(d.Pdf()->Catalog()->Has("StructTreeRoot"));
}
