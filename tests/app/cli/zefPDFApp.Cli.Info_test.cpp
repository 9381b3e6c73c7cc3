// "--info" against poppler's pdfinfo on files written by us, by ghostscript and by qpdf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace {

using zef::test::HaveProgram;
using zef::test::ProgramPath;
using zef::test::RunProgram;
using zef::test::TTempDir;

// Splits text into lines without their newline. A newline at the very end adds no empty last
// element, while an empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t p = s.find('\n'); p != std::string::npos; p = s.find('\n', at)) {
    out.push_back(s.substr(at, p - at));
    at = p + 1;
  }
  if (at < s.size()) out.push_back(s.substr(at));
  return out;
}

// pdfinfo's "Key:   value" lines.
std::map<std::string, std::string> PdfInfo(const std::vector<std::string>& args) {
  // ISO dates are asked for because the test hands the CreationDate value to PdfParseIsoDate.
  std::vector<std::string> argv = {"pdfinfo", "-isodates"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = RunProgram(argv);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::map<std::string, std::string> out;
  for (const auto& l : Lines(r.Output)) {
    // Only the first colon splits the line, so a value such as 2024-01-31T22:59:59Z keeps its own
    // colons.
    size_t c = l.find(':');
    if (c == std::string::npos) continue;
    // A key with nothing but blanks behind it gets an empty string, not a missing entry.
    size_t v = l.find_first_not_of(' ', c + 1);
    out[l.substr(0, c)] = v == std::string::npos ? "" : l.substr(v);
  }
  return out;
}

TEST(CliInfo, AgreesWithPdfinfo) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf", "gs");
  TTempDir dir;

  // Ours: three pages with full metadata.
  const std::string ours = dir.File("ours.pdf");
  {
    auto doc = TpdfDocument::Create();
    for (int i = 0; i < 3; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfMetadata m;
    m.Title = "Prüfbericht & Anhang";
    m.Author = "Jörg Müller";
    ASSERT_TRUE(TryEncodeDateTime(2024, 1, 31, 22, 59, 59, 0, m.CreationDate));
    m.PdfAPart = 3;
    m.PdfAConformance = "U";
    m.Save(doc.get(), true);
    doc->SaveToFile(ours);
  }
  // Ghostscript's PDF/A-2 file with its single-quoted identification.
  zef::test::WriteText(dir.File("a.ps"),
                       "%!PS\n[ /Title (Von Ghostscript) /Author (gs) /DOCINFO pdfmark\n"
                       "/Helvetica findfont 12 scalefont setfont 72 700 moveto (A) show showpage showpage\n");
  const std::string gs = dir.File("gs.pdf");
  auto r = RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                       "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + gs, dir.File("a.ps")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // qpdf's AES-256 encryption of our file.
  const std::string enc = dir.File("enc.pdf");
  // "geheim" is the user password, needed to open the file, and "owner" the owner password; "--"
  // ends the encryption options.
  r = RunProgram({"qpdf", "--encrypt", "geheim", "owner", "256", "--", ours, enc});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;

  struct {
    std::string file;
    std::vector<std::string> extra;  // for both programs
    // The same password as pdfinfo spells it: the encrypted row sends "-upw geheim" to pdfinfo and
    // "--password=geheim" to the program under test.
    std::vector<std::string> pdfinfoArgs;
    std::string pdfa;  // expected identification line, empty for none
    bool encrypted;
  } cases[] = {
      {ours, {}, {}, "PDF/A-3U", false},
      {gs, {}, {}, "PDF/A-2B", false},
      {enc, {"--password=geheim"}, {"-upw", "geheim"}, "PDF/A-3U", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ProgramPath(), "--info", c.file};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    auto out = RunProgram(argv);
    ASSERT_EQ(out.ExitCode, 0) << out.Output;
    std::vector<std::string> args = c.pdfinfoArgs;
    args.push_back(c.file);
    auto info = PdfInfo(args);
    // The whole output is compared line by line, so order and number of lines count too. For our
    // plain file the second line ends in "3 Seiten, verschlüsselt: False". A key that pdfinfo
    // doesn't print reads as empty here.
    std::vector<std::string> want = {
        "Datei: " + c.file,
        "PDF " + info["PDF version"] + ", " + info["Pages"] + " Seiten, verschlüsselt: " +
            (c.encrypted ? "True" : "False"),
        "Titel: " + info["Title"],
        "Autor: " + info["Author"],
    };
    if (!c.pdfa.empty()) want.push_back(c.pdfa);
    want.push_back("E-Rechnung: keine");
    EXPECT_EQ(Lines(out.Output), want) << c.file;

    // The creation date that the metadata reads is the one pdfinfo shows.
    auto doc = TpdfDocument::LoadFromFile(c.file, c.encrypted ? "geheim" : "");
    TpdfMetadata m;
    m.Load(doc.get());
    std::string iso = PdfIsoDateString(m.CreationDate);
    TDateTime theirs = 0;
    std::string text = info["CreationDate"];
    // An offset of hours alone is completed for the parser: a time ending in "+01" becomes
    // "+01:00". Times ending in "Z" or "+01:00" stay as they are, because their third character
    // from the end is no sign.
    if (text.size() > 3 && (text[text.size() - 3] == '+' || text[text.size() - 3] == '-')) text += ":00";
    ASSERT_TRUE(PdfParseIsoDate(text, theirs)) << info["CreationDate"];
    // Both dates pass through PdfIsoDateString, so differences in spelling between the programs
    // don't count.
    EXPECT_EQ(iso, PdfIsoDateString(theirs)) << c.file;
  }
  // A fixed value, so that two readers agreeing on the same wrong date would still fail.
  EXPECT_EQ(PdfInfo({ours})["CreationDate"], "2024-01-31T22:59:59Z");
}

TEST(CliInfo, MissingFileFails) {
  TTempDir dir;
  auto r = RunProgram({ProgramPath(), "--info", dir.File("fehlt.pdf"), "--out=" + dir.File("r.txt")});
  EXPECT_EQ(r.ExitCode, 1);
  // The message must open the captured output although "--out" names a file.
  EXPECT_EQ(r.Output.rfind("Fehler: ", 0), 0u) << r.Output;
}

}  // namespace
