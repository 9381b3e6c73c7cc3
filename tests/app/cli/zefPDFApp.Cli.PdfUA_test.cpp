/*
 * Runs the program on small PDFs built in memory and checks the exit code, the printed text and
 * the files written. The first test feeds an untagged, a tagged and an encrypted PDF to "--pdfua"
 * and compares reports in several languages. The second lets "--barrierefrei" write a tagged copy,
 * then reads that copy back with qpdf, with the program's own "--pdfua" and, where the output
 * claims it, with the PDF/A-2a validator. Both are tables of cases over the same two page
 * builders.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// The line feed before endstream is not counted in /Length. The drawing in Untagged gives /Length
// 25.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// A page of text as most office programs leave it: no structure, no language, no XMP.
std::string Untagged() {
  // The references count the strings by position, so "4 0 R" is the fourth one. The reports
  // expected below name what this catalog lacks: /StructTreeRoot, /MarkInfo and XMP metadata.
  // Adding one of these keys here breaks those cases.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R>>",
                  StreamObj("", "0 0 1 rg 10 10 50 50 re f")});
}

// Everything the document rules ask for, an empty page and a one-element structure tree.
std::string Tagged() {
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">Bericht</rdf:li></rdf:Alt></dc:title></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
      "<pdfuaid:part>1</pdfuaid:part></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Object 4 is the XMP packet, 5 the structure root and 6 its single element, which points back
  // to 5 through /P. A string put in between would shift these numbers. The /Lang value is the one
  // the "already tagged" case below expects to find again in the written file.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /ViewerPreferences <</DisplayDocTitle true>> "
                  "/Lang (de-DE) /Metadata 4 0 R /StructTreeRoot 5 0 R>>",
                  "<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
                  StreamObj("/Type /Metadata /Subtype /XML", xmp), "<</Type /StructTreeRoot /K 6 0 R>>",
                  "<</Type /StructElem /S /Document /P 5 0 R>>"});
}

}  // namespace

TEST(CliPdfUA, ReportAndExitCode) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  WriteText(dir.File("untagged.pdf"), Untagged());
  WriteText(dir.File("tagged.pdf"), Tagged());
  // After --encrypt qpdf takes the user password, the owner password and the key length. The cases
  // open the file with the user password.
  const TRunResult enc = RunProgram({"qpdf", "--encrypt", "geheim", "besitzer", "256", "--", dir.File("untagged.pdf"),
                                     dir.File("enc.pdf")});
  // Stop here on failure: with no enc.pdf the wrong-password case would still see an error and
  // exit code 1, and so pass for another reason.
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  // Exit code 1 stands both for findings and for a file that cannot be read, so the texts have to
  // tell the two apart. A leading "\n" in an expected text pins the clause number to the start of
  // a line.
  struct {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Contains;
    bool OneLine;
  } cases[] = {
      {{dir.File("untagged.pdf")}, 1, {"Befunde (PDF/UA-1, Barrierefreiheit):", "/StructTreeRoot", "\n6.2: Katalog ohne /MarkInfo /Marked true."}, false},
      {{dir.File("tagged.pdf")}, 0, {"Keine Befunde (PDF/UA-1, eigene Prüfung)."}, true},
      {{dir.File("enc.pdf"), "--password=geheim"}, 1, {"Befunde (PDF/UA-1, Barrierefreiheit):", "7.1: Katalog ohne /StructTreeRoot (keine Struktur)."}, false},
      {{dir.File("enc.pdf"), "--password=falsch"}, 1, {"Fehler: "}, true},
      {{dir.File("fehlt.pdf")}, 1, {"Fehler: "}, true},
      // A language asked for by name: the report in it, the exit code as in German.
      {{dir.File("untagged.pdf"), "--sprache=fr"}, 1,
       {"Constats (PDF/UA-1, accessibilité) :", "\n6.2: Catalogue sans /MarkInfo /Marked true."}, false},
      {{dir.File("untagged.pdf"), "--sprache=en"}, 1, {"\n7.1: XMP metadata are missing."}, false},
      {{dir.File("tagged.pdf"), "--sprache=pl"}, 0, {"Brak ustaleń (PDF/UA-1, własna kontrola)."}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ProgramPath(), "--pdfua"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunProgram(argv);
    SCOPED_TRACE(c.Args.back());
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    for (const std::string& part : c.Contains) EXPECT_NE(r.Output.find(part), std::string::npos) << part << "\n" << r.Output;
    if (c.OneLine) {
      // Exactly one line feed: the verdict or the error stands alone, with no list of findings
      // after it.
      EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    }
  }
}

TEST(CliAccessible, TagsWritesAndExitsByTheCheck) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo");
  TTempDir dir;
  const std::string sample = ZEF_SOURCE_DIR "/samples/beispiel.pdf";
  WriteText(dir.File("tagged.pdf"), Tagged());
  const TRunResult enc = RunProgram({"qpdf", "--encrypt", "geheim", "besitzer", "256", "--", sample, dir.File("enc.pdf")});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  // Args holds the input first and the output second; the loop relies on that order to find the
  // written file. Exit code 1 does not mean that nothing was written: the encrypted case writes
  // its file and still returns 1 because findings remain.
  struct {
    const char* Name;
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Contains;
    std::string Lang;  // of the written file; empty: nothing written
  } cases[] = {
      {"untagged sample", {sample, dir.File("a.pdf")}, 0,
       {"geschrieben: " + dir.File("a.pdf"), "Hinweise:\n- ", "- Zugleich umgewandelt in PDF/A-2a.", "- Automatisch getaggt: ",
        "Keine Befunde (PDF/UA-1, eigene Prüfung)."},
       "de-DE"},
      {"language given", {sample, dir.File("b.pdf"), "en-GB"}, 0, {"geschrieben: "}, "en-GB"},
      // A structure tree of its own stays; the figure-free tree has nothing to report.
      {"already tagged", {dir.File("tagged.pdf"), dir.File("c.pdf")}, 0, {"bereits getaggt"}, "de-DE"},
      {"encrypted, right password", {dir.File("enc.pdf"), dir.File("d.pdf"), "--password=geheim"}, 1,
       {"geschrieben: ", "Befunde (PDF/UA-1, Barrierefreiheit):"}, "de-DE"},
      {"wrong password", {dir.File("enc.pdf"), dir.File("e.pdf"), "--password=falsch"}, 1, {"Fehler: "}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {ProgramPath(), "--barrierefrei"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    for (const std::string& part : c.Contains) EXPECT_NE(r.Output.find(part), std::string::npos) << part << "\n" << r.Output;
    const std::string out = c.Args[1];
    if (c.Lang.empty()) {
      EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
      EXPECT_FALSE(FileExists(out));
      continue;
    }
    // The password is passed in every case, so one call serves written files with and without
    // encryption.
    EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=geheim", out}).ExitCode, 0);
    // A separate check of the written file must reach the same verdict as the run that wrote it, 1
    // for the encrypted case and 0 for the others.
    const TRunResult check = RunProgram({ProgramPath(), "--pdfua", out, "--password=geheim"});
    EXPECT_EQ(check.ExitCode, c.Exit) << check.Output;
    const TRunResult json = RunProgram({"qpdf", "--json", "--json-key=qpdf", "--password=geheim", out});
    // qpdf's JSON marks text strings with "u:", so the language en-GB appears as "u:en-GB".
    EXPECT_NE(json.Output.find("\"/Lang\": \"u:" + c.Lang + "\""), std::string::npos);
    // What claims PDF/A-2a after the conversion and the tagging must be PDF/A-2a.
    if (r.Output.find("Zugleich umgewandelt in PDF/A-2a.") != std::string::npos) {
      auto written = TpdfDocument::LoadFromFile(out);
      // Comparing the text of the issues with "" instead of counting them makes a failure print
      // what was found.
      EXPECT_EQ(PdfAIssuesText(PdfValidateA(written.get(), TpdfAFlavour::Make(2, u'A'))), "");
    }
  }
}
