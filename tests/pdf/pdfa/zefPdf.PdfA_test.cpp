/*
 * Tests the PDF/A validator by building small PDF files as text, most with one chosen fault, and
 * comparing the rule ids that come back with the expected list. TFixture lays out the objects;
 * Validate loads the bytes, lets Claim add matching metadata in memory and turns the findings into
 * ids through Rules. CheckCases and TFixtureFolder write the same files to a folder and run the
 * separate folder program over them, so batch and in-process results must agree. Other tests
 * exercise variant names, the clause table and the JPEG 2000, ICC and XMP helpers directly, or
 * compare results with external tools such as qpdf, pdffonts and xmllint. Object numbers follow
 * from position, with a fixture's own objects from 6 on, so the order in which they are listed
 * matters.
 */
#include "pdf/pdfa/zefPdf.PdfA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/IccFixtures.h"
#include "tests/common/TestPaths.h"

namespace zefPdf_PdfA_test {

using namespace zef::test;

namespace {

// Both identifiers are the same 16 bytes, written as 32 hex digits. The leading blank lets the
// text follow other trailer entries, and tests that need an Info dictionary append their reference
// to it. A fixture that clears its trailer loses the ID and then gets 6.1.3-1, as the "missing ID"
// case shows.
const std::string kId = " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
const std::string kGsProfiles = "/usr/share/ghostscript/10.00.0/iccprofiles";
const std::string kGsPdfaDef = "/usr/share/ghostscript/10.00.0/lib/PDFA_def.ps";
const std::string kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Copies by iterator range, so zero bytes in the data survive; a string built from a plain
// character pointer would stop at the first one. ICC profiles, compressed data and saved PDF files
// pass through here on their way into an object's text.
std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }

// Length counts the data alone, not the line feed written before endstream, so "q Q" gives /Length
// 3. LexicalSyntax searches a built file for exactly this layout ("/Length 3>>", line feed,
// "stream", line feed, data, line feed, "endstream"), so a change of spacing here makes its edits
// miss their target. The data is inserted as it is; a caller that names a filter must pass data
// already encoded for it.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// A printer profile whose header names CMYK as its data colour space, which is what Build looks
// for when it chooses N. Tests that need a second CMYK profile with other contents add a salt to
// the same builder calls or flip the last byte of this one.
TBytes CmykProfile() { return TIccBuilder("CMYK", "Lab ", "prtr").Tag("desc", TBytes(16, 0)).Build(); }

// A small file: catalog, pages, one page with the given resources and content, an output
// intent with the given profile (none when empty) and further objects from number 6 on;
// the content stream comes last.
struct TFixture {
  // Appended as it stands inside the catalog dictionary, after Pages, OutputIntents and Metadata.
  // Naming Metadata here instead of filling Xmp is allowed, but then the caller also supplies the
  // stream object and must get its number right, as ClaimedVariantPicksTheLevel does with object
  // 6.
  std::string CatalogExtra;
  std::string Resources = "<<>>";
  // Becomes object 5, which the output intent in object 4 names. When it is empty the catalog
  // loses its OutputIntents entry, but objects 4 and 5 are still written, so the numbering of
  // everything from 6 on does not depend on whether there is an intent.
  TBytes IntentProfile = SRgbLikeProfile();
  // The first entry is object 6, the second 7 and so on. References inside the entries and in
  // Resources, PageExtra or CatalogExtra are written by hand against these numbers, so inserting
  // an entry at the front shifts the meaning of all later ones.
  std::vector<std::string> Extra;
  std::string Trailer = kId;
  // Used only while IntentProfile is not empty. Setting it to "[]" keeps the profile and intent
  // objects in the file but takes them out of the catalog, so that a page can name object 4 in an
  // OutputIntents entry of its own.
  std::string Intents = "[4 0 R]";
  std::string Content = "q Q";
  std::string PageExtra;
  // Object 2. It can be replaced as a whole, which the tests of damaged page trees and of
  // resources inherited from the tree make use of. A replacement should still name the page as
  // object 3, since the page's position in the list is fixed.
  std::string Pages = "<</Type /Pages /Kids [3 0 R] /Count 1>>";
  // An XMP packet for the catalog's Metadata; none when empty.
  std::string Xmp;

  // Writes the objects in a fixed order: 1 catalog, 2 page tree, 3 page, 4 output intent, 5
  // profile, then Extra, the content stream and, when there is a packet, the metadata stream. The
  // references to the last two are worked out before those objects are added, so the arithmetic
  // and the order of the calls have to stay in step.
  std::string Build() const {
    std::vector<std::string> objs;
    std::string intents = IntentProfile.empty() ? "" : " /OutputIntents " + Intents;
    // The content stream takes number 6 plus the count of Extra, and the metadata stream follows
    // it, hence 7 plus the count. With two extra objects, 6 and 7 are the extras, 8 is the content
    // and 9 the packet; with none, the content is 6 and the packet 7.
    const std::string meta = Xmp.empty() ? "" : " /Metadata " + std::to_string(7 + Extra.size()) + " 0 R";
    objs.push_back("<</Type /Catalog /Pages 2 0 R" + intents + meta + CatalogExtra + ">>");
    objs.push_back(Pages);
    const std::string contents = " /Contents " + std::to_string(6 + Extra.size()) + " 0 R";
    objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + Resources + contents + PageExtra + ">>");
    objs.push_back("<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 5 0 R>>");
    // Bytes 16 to 19 of an ICC header name the data colour space. The size test comes first
    // because substr throws when its start lies past the end, which an empty profile would cause.
    // CMYK gives 4 components; whatever else the header names, and an empty profile too, gives 3.
    const std::string n = IntentProfile.size() > 16 && Str(IntentProfile).substr(16, 4) == "CMYK" ? "4" : "3";
    objs.push_back(StreamObj(" /N " + n, Str(IntentProfile)));
    for (const std::string& e : Extra) objs.push_back(e);
    objs.push_back(StreamObj("", Content));
    if (!Xmp.empty()) objs.push_back(StreamObj(" /Type /Metadata /Subtype /XML", Xmp));
    return MakePdf(objs, Trailer);
  }
};

// Keeps the order in which the validator reports, and the expected lists are compared as vectors,
// so order counts in every one of them. A rule broken several times appears once, because the
// validator merges findings of one id and counts them in the issue.
std::vector<std::string> Rules(const std::vector<TpdfAIssue>& issues) {
  std::vector<std::string> out;
  for (const TpdfAIssue& i : issues) out.push_back(i.Rule());
  return out;
}

// A fixture without metadata gets a packet that claims the variant under test, so that it
// shows only its own fault.
void Claim(TpdfDocument* doc, const TpdfAFlavour& f) {
  // Changes the loaded document, not the bytes it came from. A file handed to the folder runner
  // therefore goes there without this packet, which is why the runner's findings may hold a
  // metadata rule that the expected lists here do not show.
  TpdfDict* cat = doc->Catalog();
  // A document without a catalog, or one that already brings a packet, is left alone. Fixtures
  // that test metadata rely on this: their own packet, however broken, is the one that gets
  // judged.
  if (!cat || cat->Has("Metadata")) return;
  TpdfMetadata meta;
  meta.PdfAPart = f.Part;
  // A level of 0 is a variant without a letter, such as PDF/A-4, and then no conformance property
  // is set. The level is stored as a 16-bit character, but valid levels are ASCII letters, so the
  // cast to one byte loses nothing.
  if (f.Level != 0) meta.PdfAConformance = std::string(1, static_cast<char>(f.Level));
  auto stream = std::make_unique<TpdfStream>(nullptr, ToBytes(meta.BuildXmp()));
  stream->Dict()->PutName("Type", "Metadata");
  stream->Dict()->PutName("Subtype", "XML");
  // The document takes ownership of the stream and hands back the number it got; the catalog then
  // refers to that number with generation 0. The two dictionary names have to be put in before
  // this call, since the pointer is moved away by it.
  cat->PutRef("Metadata", doc->AddObject(std::move(stream)), 0);
}

// The path most tests take: parse the variant, load, claim, validate, reduce to ids. An EXPECT is
// used because the ASSERT macros return without a value and so do not compile in a function that
// returns a list. The test name and variant are added by the callers, which know the case.
std::vector<std::string> Validate(const std::string& pdf, const char* flavour) {
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(flavour, f)) << flavour;
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
  Claim(doc.get(), f);
  return Rules(PdfValidateA(doc.get(), f));
}

// Fixtures for the folder runner, each under a folder named by its variant.
class TFixtureFolder {
 public:
  // File names count across variants: after "2b/0.pdf" a fixture for 1b becomes "1b/1.pdf". The
  // folder part is the variant's short text, which is how the runner learns what to check a file
  // against. The parent folder is made on demand, and making one that exists already is no error.
  void Add(const std::string& pdf, const std::string& flavour) {
    const std::string file = FDir.File(flavour + "/" + std::to_string(FFiles.size()) + ".pdf");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteText(file, pdf);
    FFiles.emplace_back(file, flavour);
  }
  // Runs the runner over every fixture: no exception, crash or time-out. With ACompare each
  // line must also give what a run in this process gives for the same file (heavy hostile files
  // skip that second run). Prints the counts of the verdicts.
  void Check(bool ACompare = true) {
    // The output table lies in the folder that is being scanned. That does not disturb the scan,
    // since the runner picks files by their PDF ending; OneLinePerFile shows the same with a text
    // file. Nothing below makes sense without the table, so a failing run ends the check here.
    const TRunResult r = RunProgram({std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_pdfa_folder", FDir.Path(), FDir.File("out.tsv"), "30"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // The runner's lines are expected in the order of the path strings, which is not the order in
    // which fixtures were added: "2b/10.pdf" sorts before "2b/2.pdf". A copy is sorted so that the
    // list itself keeps its order of insertion.
    std::vector<std::pair<std::string, std::string>> sorted = FFiles;
    std::sort(sorted.begin(), sorted.end());
    std::istringstream lines(ReadText(FDir.File("out.tsv")));
    std::map<std::string, int> verdicts;
    for (const auto& [file, flavour] : sorted) {
      TpdfAFlavour f;
      TpdfAFlavour::TryParse(flavour, f);
      std::string line;
      std::getline(lines, line);
      // A line holds four fields parted by tabs: path, variant name, verdict and rules joined by
      // commas. The first two are known beforehand and are compared as one piece of text.
      const std::string head = file + "\t" + f.Name() + "\t";
      // Lines and fixtures are matched by position alone. Once one line is missing or out of place
      // all later ones would be compared with the wrong file, so a mismatch ends the check instead
      // of producing a flood of failures.
      ASSERT_EQ(line.substr(0, head.size()), head) << line;
      // Takes the text from the end of the head up to the next tab. If no further tab follows,
      // find gives npos and the length becomes huge, which substr cuts down to the rest of the
      // line.
      const std::string verdict = line.substr(head.size(), line.find('\t', head.size()) - head.size());
      ++verdicts[verdict];
      // The runner has other verdicts, such as "exception" for a file it could not judge. Here
      // those count as failures, because each fixture in the folder is meant to be loaded and
      // judged, with or without findings.
      EXPECT_TRUE(verdict == "clean" || verdict == "findings") << line;
      if (!ACompare) continue;
      std::string rules;
      // The second run loads the file from disk and does not call Claim, since the runner has seen
      // the file as it is. Using Validate here would add a packet and could hide a metadata rule
      // the runner reports.
      auto doc = TpdfDocument::LoadFromFile(file);
      for (const std::string& rule : Rules(PdfValidateA(doc.get(), f))) rules += (rules.empty() ? "" : ",") + rule;
      // With no rules the line is the head, "clean" and a closing tab with nothing after it;
      // otherwise "findings", a tab and the ids. Comparing the whole line also proves that order
      // and separators agree.
      EXPECT_EQ(line, head + (rules.empty() ? "clean\t" : "findings\t") + rules);
    }
    std::string counts;
    for (const auto& [verdict, n] : verdicts) counts += " " + verdict + " " + std::to_string(n);
    std::cout << "folder runner over " << FFiles.size() << " fixtures:" << counts << "\n";
  }

 private:
  TTempDir FDir;
  std::vector<std::pair<std::string, std::string>> FFiles;
};

// A tagged fixture: Chapter (mapped to Sect) over a Sect with a private-use language and a P;
// or, not AGood, an unmapped Custom over a P with a malformed language and a type caught in
// a role-map cycle, under a malformed document language.
std::string Tagged(bool AGood) {
  // The fixture's first extra object is the structure tree root, 6. Below it hangs one top
  // element, 7, with the kids 8 and 9, and the P entries lead back up the same way. Both forms
  // share these numbers, so switching between them changes types and languages but not the shape
  // of the tree.
  TFixture fx;
  fx.CatalogExtra = std::string(AGood ? " /Lang (de-DE)" : " /Lang (en-US2)") + " /MarkInfo <</Marked true>> /StructTreeRoot 6 0 R";
  // The role map sends Chapter to the standard type Sect. Loop and Loop2 map to each other, so
  // following that chain never arrives at a standard type; a validator that resolves roles without
  // remembering where it has been would not return. The good form leaves the cycle unused in the
  // map, which must cause no finding.
  fx.Extra = {"<</Type /StructTreeRoot /K [7 0 R] /RoleMap <</Chapter /Sect /Loop /Loop2 /Loop2 /Loop>>>>",
              std::string("<</Type /StructElem /S ") + (AGood ? "/Chapter" : "/Custom") + " /P 6 0 R /K [8 0 R 9 0 R]>>",
              std::string("<</Type /StructElem /S ") + (AGood ? "/Sect /P 7 0 R /Lang (x-klingon)>>" : "/P /P 7 0 R /Lang (de_DE)>>"),
              std::string("<</Type /StructElem /S ") + (AGood ? "/P" : "/Loop") + " /P 7 0 R>>"};
  return fx.Build();
}

// Holds finished file contents, in contrast to the case tables that carry a builder function. The
// expected ids have to be written in the order the validator reports them.
struct TPdfCase {
  const char* Name;
  std::string Pdf;
  const char* Flavour;
  std::vector<std::string> Expected;
};

// Each fixture gives its rules, here and through the folder runner.
void CheckCases(const std::vector<TPdfCase>& cases) {
  // Fixtures are validated in this process first and collected on the way; the folder is checked
  // once, after the loop, so the external program starts one time for the whole table. A wrong
  // case does not stop the others, and its file still goes into the folder.
  TFixtureFolder folder;
  for (const TPdfCase& c : cases) {
    EXPECT_EQ(Validate(c.Pdf, c.Flavour), c.Expected) << c.Name << " / " << c.Flavour;
    folder.Add(c.Pdf, c.Flavour);
  }
  folder.Check();
}

// A packet with the header AHeader and one description holding ABody.
std::string Packet(const std::string& body, const std::string& header = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>") {
  // The body goes inside the one description element, and Packet supplies the closing tag. A body
  // may therefore close that element itself and open another one as its last piece, which is how
  // cases put properties into attributes: the tag left open at the end is closed here. Only rdf, x
  // and pdfaid are bound in this frame.
  return header + "\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "<rdf:Description rdf:about=\"\"\n xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">" +
         body + "</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// n q operators and n Q operators.
std::string QNest(int n) {
  // The depth reached is exactly n and the operators balance, so nothing but the nesting depth can
  // be at fault. The limit is tested with 28, which passes, and 29, which is reported in part 2
  // but not in part 4.
  std::string s;
  for (int i = 0; i < n; ++i) s += "q ";
  for (int i = 0; i < n; ++i) s += "Q ";
  return s;
}

// Builds a PDF array of n zeros, for instance "[0 0 ]" for 2. It serves both for limits on the
// length of an array and for Widths arrays, where the count must fit the range from FirstChar to
// LastChar: 32 to 126 asks for 95 entries.
std::string ArrayOf(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += "0 ";
  return s + "]";
}

}  // namespace

TEST(PdfAFlavour, ParseValidityAndNames) {
  struct TCase {
    const char* Text;
    bool Ok;
    int32_t Part;
    char16_t Level;
  };
  // Failing texts also have defined results. "1u" fails but leaves part 1 and level U, "2bu" stops
  // with part 2 and level B, and "5b" gives 0 and 0 because there is no part 5. The last row holds
  // the two UTF-8 bytes of one letter and expects a single 16-bit character, so the text is
  // decoded and not read byte by byte.
  const TCase cases[] = {
      {"pdf/a-3b", true, 3, u'B'}, {"PDFA3B", true, 3, u'B'},   {"3-b", true, 3, u'B'},   {"  3B\t", true, 3, u'B'},
      {"pdf/a-2u", true, 2, u'U'}, {"PDF/A-4F", true, 4, u'F'}, {"PDFA-1B", true, 1, u'B'}, {"PDF/A-4", true, 4, 0},
      {"4-E", true, 4, u'E'},      {"1u", false, 1, u'U'},      {"5b", false, 0, 0},        {"2", false, 2, 0},
      {"2bu", false, 2, u'B'},     {"", false, 0, 0},           {"x", false, 0, 0},         {"3\xC3\xA4", false, 3, u'\xE4'},
  };
  for (const TCase& c : cases) {
    // Part 9 with level Z is no variant. Starting from it shows that TryParse sets both fields in
    // each case, on failure too; a field it left alone would still hold 9 or Z and fail the
    // comparison.
    TpdfAFlavour f = TpdfAFlavour::Make(9, u'Z');
    EXPECT_EQ(TpdfAFlavour::TryParse(c.Text, f), c.Ok) << c.Text;
    EXPECT_EQ(f.Part, c.Part) << c.Text;
    EXPECT_EQ(f.Level, c.Level) << c.Text;
  }
  // These pairs have to be refused: levels a part does not have, parts outside 1 to 4, and part 2
  // without a level. The last level is the code of B plus 256; a test that looked at the low byte
  // alone would take it for B.
  for (const auto& [part, level] : std::vector<std::pair<int, char16_t>>{{1, u'U'}, {4, u'B'}, {2, u'E'}, {0, u'B'}, {5, u'B'}, {2, 0}, {2, static_cast<char16_t>(u'B' + 256)}})
    EXPECT_FALSE(TpdfAFlavour::Make(part, level).IsValid()) << part;
  // Make turns a small letter into a capital, while Code and Name print the level small again:
  // part 2 with U is named "PDF/A-2u". A variant without a level prints its part alone.
  EXPECT_EQ(TpdfAFlavour::Make(3, u'a').Level, u'A');
  EXPECT_EQ(TpdfAFlavour::Make(4, 0).Code(), "4");
  EXPECT_EQ(TpdfAFlavour::Make(4, 0).Name(), "PDF/A-4");
  EXPECT_EQ(TpdfAFlavour::Make(2, u'U').Name(), "PDF/A-2u");
  std::string codes;
  for (const TpdfAFlavour& f : PdfAAllFlavours()) {
    EXPECT_TRUE(f.IsValid());
    codes += f.Code() + " ";
  }
  // Fixes both the set of variants and their order, part by part and by letter within a part, with
  // the bare 4 before 4e and 4f. Code that offers or loops over the variants sees them in this
  // order.
  EXPECT_EQ(codes, "1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f ");
}

TEST(PdfAIssue, RuleAndText) {
  // The third value is the test number and shows up in Rule as "6.1.3-1"; with 0 the hyphen and
  // number are left off. PdfAIssuesText prints the clause without the test number in both cases,
  // and the last value does not appear in the text either. An empty list gives an empty text, not
  // a blank line.
  TpdfAIssue a{"6.1.3", "Trailer ohne /ID.", 1, 2};
  TpdfAIssue b{"6.1.3", "x", 0, 1};
  EXPECT_EQ(a.Rule(), "6.1.3-1");
  EXPECT_EQ(b.Rule(), "6.1.3");
  EXPECT_EQ(PdfAIssuesText({a, b}), "6.1.3: Trailer ohne /ID.\n6.1.3: x\n");
  EXPECT_EQ(PdfAIssuesText({}), "");
}

TEST(PdfAClauseTable, ShapeAndCells) {
  // The first argument is the row of a check, the second the column of a standard: 1, 2 and 4 hold
  // the ids of those parts of PDF/A and 5 those of PDF/UA. An empty cell means the check does not
  // exist there. The samples pin single rows, because checks refer to rows by number and an
  // inserted row would shift the ones behind it.
  EXPECT_EQ(PdfAClauseCell(1, 1), "6.1.2-1");
  EXPECT_EQ(PdfAClauseCell(144, 4), "6.12-1");
  EXPECT_EQ(PdfAClauseCell(144, 1), "");
  EXPECT_EQ(PdfAClauseCell(145, 2), "6.1.1-1");
  EXPECT_EQ(PdfAClauseCell(145, 5), "");
  EXPECT_EQ(PdfAClauseCell(146, 4), "6.2.4.2-2");
  EXPECT_EQ(PdfAClauseCell(147, 2), "6.2.5-6");
  EXPECT_EQ(PdfAClauseCell(148, 4), "6.1.5-1");
  EXPECT_EQ(PdfAClauseCell(158, 1), "");
  EXPECT_EQ(PdfAClauseCell(159, 2), "6.1.13-10");
  EXPECT_EQ(PdfAClauseCell(164, 1), "6.7.8-5");
  EXPECT_EQ(PdfAClauseCell(169, 4), "6.1.11-2");
  EXPECT_EQ(PdfAClauseCell(170, 2), "6.2.2-4");
  EXPECT_EQ(PdfAClauseCell(172, 5), "7.21.3.3-2");
  EXPECT_EQ(PdfAClauseCell(173, 2), "6.6.4-4");
  EXPECT_EQ(PdfAClauseCell(178, 5), "7.21.3.3-3");
  EXPECT_EQ(PdfAClauseCell(179, 1), "6.1.3-4");
  EXPECT_EQ(PdfAClauseCell(180, 1), "");
  EXPECT_EQ(PdfAClauseCell(51, 5), "7.20-1");
  // Every filled cell is a clause, a hyphen and a test number; the UA column holds only 7.x.
  for (int32_t r = 1; r <= kPdfAClauseRows; ++r)
    for (int32_t c = 1; c <= kPdfAClauseCols; ++c) {
      // Rows and columns count from 1, and the loop takes in the last of each. The first character
      // tells the columns apart: clauses of PDF/A begin with 6, those of the fifth column with 7.
      const std::string_view cell = PdfAClauseCell(r, c);
      if (cell.empty()) continue;
      EXPECT_NE(cell.rfind('-'), std::string_view::npos) << r;
      EXPECT_EQ(cell[0], c == 5 ? '7' : '6') << r << " " << c;
    }
}

TEST(PdfAValidator, AddIssueMergesByRuleId) {
  auto doc = TpdfDocument::Create();
  // The validator is driven without a file here, to show how single reports become issues. Part 1
  // is chosen because rows 90 and 91 share one id in it while row 26 has none, so merging and
  // dropping can be seen side by side.
  TValidator v(doc.get(), TpdfAFlavour::Make(1, u'B'));
  v.AddIssue(90, "erste");
  v.AddIssue(91, "zweite");   // shares 6.5.3-2 with row 90 in PDF/A-1
  v.AddIssue(26, "leer");     // no PDF/A-1 cell
  v.AddIssue(3, "a");
  v.AddIssue(3, "b");
  v.AddIssue(3, "c");
  // Six reports leave two issues. Rows 90 and 91 meet under 6.5.3-2 with a count of 2, row 26
  // vanishes, and row 3 is counted three times. The message kept is that of the first report, so
  // later ones only raise the count.
  ASSERT_EQ(v.Issues().size(), 2u);
  EXPECT_EQ(v.Issues()[0].Rule(), "6.5.3-2");
  EXPECT_EQ(v.Issues()[0].Count, 2);
  EXPECT_EQ(v.Issues()[0].Message, "erste");
  EXPECT_EQ(v.Issues()[1].Count, 3);
  EXPECT_EQ(v.Issues()[1].Message, "a");

  TValidator ua(doc.get(), TpdfAFlavour::Make(2, u'U'));
  // Switches the lookup from the part's own column to that of PDF/UA while the validator still
  // runs as PDF/A-2u. Row 3 has no cell there and is dropped; row 76 comes out under its 7.x id.
  ua.SetRuleCol(5);
  ua.AddIssue(3, "kein UA");
  ua.AddIssue(76, "Schrift");
  ASSERT_EQ(ua.Issues().size(), 1u);
  EXPECT_EQ(ua.Issues()[0].Rule(), "7.21.4.1-1");
  EXPECT_EQ(ua.DictOf(nullptr), nullptr);
  // The list carries a comma at each end so that an entry can be found together with its
  // separators. That keeps GoTo from matching inside GoToR. The empty name is refused even where
  // two commas meet in the list.
  EXPECT_TRUE(InList(",GoTo,URI,", "URI"));
  EXPECT_FALSE(InList(",GoTo,,URI,", ""));
  EXPECT_FALSE(InList(",GoToR,", "GoTo"));
}

TEST(PdfAValidate, EntryPoints) {
  TFixture fx;
  fx.Trailer = "";  // no ID: a PDF/A-only finding
  // One document serves several entry points in turn. It claims part 4 and has a 1.x header and no
  // ID, so the call for part 4 gives exactly the two rules checked near the end, while the PDF/UA
  // call finds nothing.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
  Claim(doc.get(), TpdfAFlavour::Make(4, 0));
  // A try block is used in place of EXPECT_THROW because the wording is checked too. ADD_FAILURE
  // marks the path on which no exception comes; other exception types are not caught and fail the
  // test by themselves.
  try {
    PdfValidateA(doc.get(), TpdfAFlavour::Make(5, u'B'));
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Unbekannte PDF/A-Variante.");
  }
  EXPECT_TRUE(PdfValidateAForUA(doc.get()).empty());
  // Faults PDF/UA-1 shares come under its ids only: a shown font without program, a hidden annotation.
  fx.Resources = "<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 97 /LastChar 97 /Widths [500]>>>>>>";
  fx.Content = "BT /F 12 Tf (a) Tj ET";
  // The flag value 6 is 2 for hidden plus 4 for print. An annotation with 4 alone is printed and
  // visible and would pass.
  fx.PageExtra = " /Annots [<</Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 6>>]";
  auto shared = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
  const std::vector<std::string> ua = Rules(PdfValidateAForUA(shared.get()));
  EXPECT_FALSE(ua.empty());
  for (const std::string& rule : ua) {
    // Searches the whole fifth column for each reported id, so an id taken from a PDF/A column by
    // mistake fails, whichever check produced it. That the list is not empty is tested first;
    // otherwise the loop would prove nothing.
    bool inUaColumn = false;
    for (int32_t row = 1; row <= kPdfAClauseRows; ++row) inUaColumn = inUaColumn || PdfAClauseCell(row, 5) == rule;
    EXPECT_TRUE(inUaColumn) << rule;
  }
  EXPECT_NE(std::find(ua.begin(), ua.end(), std::string(PdfAClauseCell(76, 5))), ua.end());
  // This entry point takes just the part and picks the level itself. For part 4 it reports the
  // header and the ID; part 0 does not exist and must raise, not return an empty list that would
  // look like a file without faults.
  EXPECT_EQ(Rules(PdfValidateAPart(doc.get(), 4)), std::vector<std::string>({"6.1.2-1", "6.1.3-1"}));
  EXPECT_THROW(PdfValidateAPart(doc.get(), 0), EpdfError);
}

TEST(PdfAValidate, ClaimedVariantPicksTheLevel) {
  struct TCase {
    const char* Xmp;
    int32_t Part;
    const char* Expected;  // the header finding names the variant's part
  };
  // Puts the packet in as object 6 and names it through CatalogExtra. Xmp stays empty, so Build
  // adds no Metadata entry of its own and the catalog does not end up with two.
  auto withXmp = [](const std::string& xmp) {
    TFixture fx;
    fx.CatalogExtra = " /Metadata 6 0 R";
    fx.Extra = {StreamObj(" /Type /Metadata /Subtype /XML", xmp)};
    return fx.Build();
  };
  // Ends with the closing angle bracket of the description tag. The form with attributes cuts that
  // last character off and continues the tag; the two forms with elements go on behind it.
  const std::string elem = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                           "<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>";
  // Ghostscript writes the identification as attributes in single quotes.
  const std::string gs = elem.substr(0, elem.size() - 1) + " pdfaid:part='3' pdfaid:conformance='A'/></rdf:RDF></x:xmpmeta>";
  // The conformance is written as a small u here and must still be read as level U. The next
  // packet names part 4 with level E, so letter case and part are both covered by the element
  // form.
  const std::string uu = elem + "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>u</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>";
  const std::string e4 = elem + "<pdfaid:part>4</pdfaid:part><pdfaid:conformance>E</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>";
  {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(withXmp(gs)));
    TpdfAFlavour f;
    ASSERT_TRUE(PdfClaimedA(doc.get(), f));
    EXPECT_EQ(f.Name(), "PDF/A-3a");
  }
  {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(withXmp(uu)));
    TpdfAFlavour f;
    ASSERT_TRUE(PdfClaimedA(doc.get(), f));
    EXPECT_EQ(f.Name(), "PDF/A-2u");
  }
  {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(withXmp(e4)));
    TpdfAFlavour f;
    ASSERT_TRUE(PdfClaimedA(doc.get(), f));
    EXPECT_EQ(f.Name(), "PDF/A-4e");
  }
  // Without a packet there is no claim: the function returns false and leaves the default part 0
  // in the output, so a caller can rely on the result alone.
  auto noXmp = TpdfDocument::LoadFromBytes(ToBytes(TFixture().Build()));
  TpdfAFlavour f;
  EXPECT_FALSE(PdfClaimedA(noXmp.get(), f));
  EXPECT_EQ(f.Part, 0);
}

// One fixture, one fault: the rule ids it must give, per variant.
TEST(PdfAValidate, FixturesGiveTheirRules) {
  // Make is a function, not a finished text, so a fixture is built when the loop reaches it. One
  // builder may stand in several rows with other variants and other expected ids; the name is then
  // the same and the variant tells the failures apart.
  struct TCase {
    const char* Name;
    std::function<std::string()> Make;
    const char* Flavour;
    std::vector<std::string> Expected;
  };
  const std::string rgbImage = StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc");
  auto base = [] { return TFixture().Build(); };
  // The page draws an RGB image while the only output intent describes CMYK. Part 2 and part 1
  // have different ids for that, and both rows use this one builder.
  auto cmykIntentRgbImage = [&] {
    TFixture fx;
    fx.IntentProfile = CmykProfile();
    fx.Resources = "<</XObject <</Im1 6 0 R>>>>";
    fx.Content = "/Im1 Do";
    fx.Extra = {rgbImage};
    return fx.Build();
  };
  // The dictionary says 3 components while the profile's header names CMYK, which has 4. The space
  // is selected with cs, since an unused colour space would not be looked at. Part 1 reports the
  // mismatch; part 2 does not.
  auto iccNMismatch = [] {
    TFixture fx;
    fx.Resources = "<</ColorSpace <</CS0 [/ICCBased 6 0 R]>>>>";
    fx.Content = "/CS0 cs";
    fx.Extra = {StreamObj(" /N 3", Str(CmykProfile()))};
    return fx.Build();
  };
  // A file whose last section, an update, adds nothing but a trailer: AFirst and ALast are the
  // extra entries of the first and the last trailer.
  auto update = [](const std::string& AFirst, const std::string& ALast) {
    // Builds the file first with the first trailer's entries and then adds a second section behind
    // it. Both strings are copied into the returned function because it runs later, from the loop
    // over the cases.
    return [AFirst, ALast] {
      TFixture fx;
      fx.Trailer = AFirst;
      const std::string pdf = fx.Build();
      // The last table is searched from the end. Its offset goes into Prev of the new trailer, and
      // the object count is taken from its Size entry: six characters are skipped for "/Size ",
      // and the digits end at the next blank, so "/Size 7 /Root" gives 7.
      const size_t first = pdf.rfind("xref\n0 ");
      const size_t size = pdf.find("/Size ", first);
      const std::string count = pdf.substr(size + 6, pdf.find(' ', size + 6) - size - 6);
      // The added section lists object 0 alone, so no object changes and the two trailers are all
      // that differs. It begins where the old file ended, which makes the old length the right
      // value for startxref.
      return pdf + "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size " + count + " /Root 1 0 R /Prev " + std::to_string(first) + ALast +
             ">>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
    };
  };
  // This and the builders after it return functions that capture their arguments by value. They
  // are called from the loop, long after the temporary strings of the table row are gone, so a
  // capture by reference would dangle. Catalog entries are a handy place for limits on values: a
  // name of 127 bytes passes in part 2 and one of 128 does not.
  auto catalog = [](const std::string& extra) {
    return [extra] {
      TFixture fx;
      fx.CatalogExtra = extra;
      return fx.Build();
    };
  };
  // Sets resources but leaves the content at "q Q", so nothing in them is used. That matters for
  // rules that apply to drawn colours only: the unused Separation over DeviceCMYK must give no
  // finding.
  auto resources = [](const std::string& res) {
    return [res] {
      TFixture fx;
      fx.Resources = res;
      return fx.Build();
    };
  };
  // The general form: resources, content, and extra objects from 6 on. Cases whose content is "q
  // Q" test checks that read the resources by themselves, such as blend modes or font
  // dictionaries; the others depend on what the operators do.
  auto drawn = [](const std::string& res, const std::string& content, std::vector<std::string> extra = {}) {
    return [res, content, extra] {
      TFixture fx;
      fx.Resources = res;
      fx.Content = content;
      fx.Extra = extra;
      return fx.Build();
    };
  };
  // The same as the builder before it, but without an output intent, so a device colour has
  // nothing to stand on unless a default space covers it. The fixtures still contain objects 4 and
  // 5, and extra objects still begin at 6.
  auto noIntent = [](const std::string& res, const std::string& content, std::vector<std::string> extra = {}) {
    return [res, content, extra] {
      TFixture fx;
      fx.IntentProfile = {};
      fx.Resources = res;
      fx.Content = content;
      fx.Extra = extra;
      return fx.Build();
    };
  };
  // Because the packet goes into the file, Claim finds Metadata and adds nothing. The packet is
  // then judged as written, and one that lacks the identification is reported for that as well.
  auto xmp = [](const std::string& packet) {
    return [packet] {
      TFixture fx;
      fx.Xmp = packet;
      return fx.Build();
    };
  };
  const std::string id2b = "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>";
  const std::string id1b = "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>";
  // A packet whose identification description binds APrefix to the identification namespace,
  // with the attributes AAttrs (and AMore) and the elements ABody.
  auto prefixed = [](const std::string& APrefix, const std::string& AAttrs, const std::string& AMore = "", const std::string& ABody = "") {
    // An empty body gives a self-closing description that carries its properties as attributes;
    // otherwise the elements stand between a start and an end tag. The prefix is free while the
    // namespace stays the same, so these cases separate the two questions of whether the
    // identification is found and whether it uses the wanted prefix.
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n<rdf:Description rdf:about=\"\" xmlns:" +
           APrefix + "=\"http://www.aiim.org/pdfa/ns/id/\"" + AMore + AAttrs + (ABody.empty() ? "/>" : ">" + ABody + "</rdf:Description>") +
           "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
  };
  // A property in a namespace no predefined schema covers. Alone it is reported twice in part 2,
  // under 6.6.2.3.1-1 and 6.6.2.3.1-2; with the schema description that follows it is accepted,
  // although that description lists no properties.
  const std::string foreign = "<foo:bar xmlns:foo=\"http://example.com/foo/\">1</foo:bar>";
  const std::string described =
      "<pdfaExtension:schemas xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
      "<pdfaSchema:schema>Foo</pdfaSchema:schema><pdfaSchema:namespaceURI>http://example.com/foo/</pdfaSchema:namespaceURI>"
      "<pdfaSchema:prefix>foo</pdfaSchema:prefix></rdf:li></rdf:Bag></pdfaExtension:schemas>";
  // A standard font with neither descriptor nor program. It is reported only when text is shown
  // visibly with it: the same font with rendering mode 3, which paints nothing, or merely listed
  // in the resources, passes.
  const std::string helvetica = "<</Font <</F <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>>>>";
  // The program is object 6, and the cases supply the single letter "x" for it. Such data cannot
  // be read as a font, so checks of glyphs and widths have nothing to compare and the cases show
  // only what the dictionaries themselves break.
  const std::string type0 =
      "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [<</Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /C /CIDToGIDMap /Identity /FontDescriptor <</Flags 4 /FontFile2 6 0 R>>>>]>>>>>>";
  std::string type0NoMap = type0;
  // Removes the key, its value and the blank behind it, 23 characters together, from a copy of the
  // text. The rest of the dictionary stays as it was, so the missing map is the one difference
  // between the two fonts.
  type0NoMap.erase(type0NoMap.find("/CIDToGIDMap /Identity "), 23);
  // A composite font over an embedded Korea1 CMap of Supplement 2.
  auto korean = [](const std::string& ASupplement, const std::string& AMap) {
    // The first argument is the Supplement of the CIDFont, the second the value of its
    // CIDToGIDMap. The CMap is object 6 and the program 7, so a case has to pass both in that
    // order. Against the CMap's Supplement of 2 a font with 2 is accepted, while 3 is reported in
    // part 2 and goes unreported in part 1.
    return "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /C /Encoding 6 0 R /DescendantFonts [<</Type /Font "
           "/Subtype /CIDFontType2 /BaseFont /C /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement " +
           ASupplement + ">> /CIDToGIDMap " + AMap + " /FontDescriptor <</Flags 4 /FontFile2 7 0 R>>>>]>>>>>>";
  };
  const std::vector<std::string> korea2 = {
      StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "x"),
      StreamObj("", "x")};
  // Flag 4 marks the font as symbolic. Its single code 0 has a width but no ToUnicode map, which
  // level U reports and level B does not; the variant with such a map follows further down.
  const std::string trueType =
      "<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /T /FirstChar 0 /LastChar 0 /Widths [500] "
      "/FontDescriptor <</Flags 4 /FontFile2 6 0 R>>>>>>>>";
  // The dictionary is left open on purpose: each user adds CharProcs and Widths, Resources where
  // needed, and the closing brackets. Code 97 is the letter a, mapped to the glyph a, and the font
  // matrix makes 1000 glyph units one unit of text space, so widths can be written in thousandths.
  const std::string type3Head =
      "<</Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/Encoding <</Type /Encoding /Differences [97 /a]>> /FirstChar 97 /LastChar 97";
  // The glyph procedure of "a" sets the width the Widths array is compared with.
  auto type3 = [type3Head](const std::string& width, const std::string& proc, const std::string& mode = "") {
    // The captures are copies, as the function outlives this call. With a procedure that sets 500,
    // a width of 501 is within the tolerance of 1 and passes, while 501.5 is off by 1.5 and is
    // reported. The optional mode text goes in before the string is shown, for instance "3 Tr " to
    // make it invisible.
    return [=] {
      TFixture fx;
      fx.Resources = "<</Font <</F " + type3Head + " /CharProcs <</a 6 0 R>> /Widths [" + width + "]>>>>>>";
      fx.Content = "BT /F 12 Tf " + mode + "(a) Tj ET";
      fx.Extra = {StreamObj("", proc)};
      return fx.Build();
    };
  };
  // A function from a tint of 0, white, to the given colour at 1. Two Separations built with the
  // same argument have equal transforms, with different arguments unequal ones, which is what the
  // rule on spaces of one colorant name compares.
  const auto tint = [](const std::string& AOne) { return "<</FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [" + AOne + "] /N 1>>"; };
  const auto spot = [tint](const std::string& AOne) { return "[/Separation /Spot /DeviceRGB " + tint(AOne) + "]"; };
  // The font has no Resources of its own, and its glyph procedure selects a graphics state that is
  // defined only on the page. Parts 2 and 4 report the borrowed resource under different ids; part
  // 1 says nothing.
  const auto type3Inheriting = [type3Head] {
    TFixture fx;
    fx.Resources = "<</ExtGState <</G <</LW 2>>>> /Font <</F " + type3Head + " /CharProcs <</a 6 0 R>> /Widths [500]>>>>>>";
    fx.Content = "BT /F 12 Tf (a) Tj ET";
    fx.Extra = {StreamObj("", "500 0 d0 /G gs")};
    return fx.Build();
  };
  // The page's own empty Resources are overwritten with 15 blanks, so the entry disappears without
  // moving a byte and the cross-reference table stays right. The tree's entry does not match the
  // search text because it is not empty. The page is then left with the resources it inherits.
  const auto pageInheriting = [] {
    TFixture fx;
    fx.Pages = "<</Type /Pages /Kids [3 0 R] /Count 1 /Resources <</ExtGState <</G <</LW 2>>>>>>>>";
    fx.Content = "/G gs";
    std::string pdf = fx.Build();
    pdf.replace(pdf.find("/Resources <<>>"), 15, std::string(15, ' '));
    return pdf;
  };
  // F needs a program, G does not: which one shows the text after Q tells whether Q restored the font.
  const std::string fontPair =
      "<</Font <</F <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>> /G " + type3Head + " /CharProcs <<>> /Widths [500]>>>>>>";
  const std::string trueTypeToUnicode =
      "<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /T /FirstChar 0 /LastChar 0 /Widths [500] /ToUnicode 7 0 R "
      "/FontDescriptor <</Flags 4 /FontFile2 6 0 R>>>>>>>>";
  // A complete CMap program that sends the one-byte code 00 to U+0000. That is a mapping, but not
  // to a usable character: part 4 reports it, part 2 at level B does not look.
  const std::string zeroCMap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Z def 1 begincodespacerange <00> <FF> "
      "endcodespacerange 1 beginbfchar <00> <0000> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  // The attachment is text, so it cannot be a PDF/A file. Part 2 refuses it for that, part 1
  // refuses embedded files as such, and parts 3 and 4 permit the type but miss entries in the file
  // specification, whose dictionary here holds only names and the stream.
  auto embedded = [] {
    TFixture fx;
    fx.CatalogExtra = " /Names <</EmbeddedFiles <</Names [(a) 6 0 R]>>>>";
    fx.Extra = {"<</Type /Filespec /F (a.txt) /UF (a.txt) /EF <</F 7 0 R>>>>", StreamObj(" /Type /EmbeddedFile /Subtype /text#2Fplain", "hallo")};
    return fx.Build();
  };
  // An embedded file that claims PDF/A of the part.
  // AContent: what the embedded file's page draws.
  auto embeddedPdfA = [](int32_t part, const std::string& AContent = "q Q") {
    // The inner file is loaded, given its claim and saved again, so the packet ends up in the
    // embedded bytes. Part and content are chosen separately: a claim of part 3 is refused inside
    // part 2, and so is a claim of part 2 whose content holds an unknown operator.
    TFixture innerFixture;
    innerFixture.Content = AContent;
    auto inner = TpdfDocument::LoadFromBytes(ToBytes(innerFixture.Build()));
    Claim(inner.get(), TpdfAFlavour::Make(part, u'B'));
    TFixture fx;
    fx.CatalogExtra = " /Names <</EmbeddedFiles <</Names [(a) 6 0 R]>>>>";
    fx.Extra = {"<</Type /Filespec /F (a.pdf) /UF (a.pdf) /EF <</F 7 0 R>>>>",
                StreamObj(" /Type /EmbeddedFile /Subtype /application#2Fpdf", Str(inner->SaveToBytes()))};
    return fx.Build();
  };
  // The second argument can take the output intent away, the third sets the resources. The two
  // together test transparency: a fill opacity of 0.5 without an intent is reported unless the
  // page's group names a blending space that covers it.
  auto page = [](const std::string& extra, bool intent = true, const std::string& res = "<<>>") {
    return [extra, intent, res] {
      TFixture fx;
      fx.PageExtra = extra;
      fx.Resources = res;
      if (!intent) fx.IntentProfile = {};
      return fx.Build();
    };
  };
  // A page whose transparency group has the colour space ACS, under a grey output intent (so
  // that only DeviceGray passes by the intent).
  auto grouped = [](const std::string& ACS, const std::string& AContent) {
    // Both arguments are copied. With the grey intent DeviceRGB and DeviceCMYK are uncovered by
    // it, so whether they pass depends on the group's space alone; in part 2 they are reported
    // even under a CalRGB group.
    return [=] {
      TFixture fx;
      fx.IntentProfile = TIccBuilder("GRAY", "Lab ", "prtr").Tag("desc", TBytes(16, 0)).Build();
      fx.PageExtra = " /Group <</S /Transparency /CS " + ACS + ">>";
      fx.Content = AContent;
      return fx.Build();
    };
  };
  // Grey painted without a colour set; the only output intent is the page's own, or none.
  auto pageIntent = [](bool AOnPage) {
    // The catalog's list of intents is empty in both forms, but object 4 exists either way, so the
    // page can name it. The rectangle is filled without a colour being set, and the initial fill
    // colour is black in DeviceGray.
    return [=] {
      TFixture fx;
      fx.Intents = "[]";
      if (AOnPage) fx.PageExtra = " /OutputIntents [4 0 R]";
      fx.Content = "0 0 1 1 re f";
      return fx.Build();
    };
  };
  // Leaves out BitsPerComponent and the closing entries, which each case adds. With one pixel of
  // DeviceRGB at 8 bits the data is three bytes long, at 16 bits six.
  const std::string image = " /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB";
  const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 1 1]";
  // The fixture is loaded and written again with object streams, which brings a cross-reference
  // stream with it. Part 1 does not know such streams; part 2 does, so the same file passes there.
  auto xrefStream = [] {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(TFixture().Build()));
    TpdfSaveOptions o;
    o.ObjectStreams = true;
    return Str(doc->SaveToBytes(o));
  };
  // One name more than the eight colorants part 1 allows. The colour space is written over
  // DeviceCMYK, which the default RGB intent does not cover, so the case expects two ids.
  std::string spots9 = "[";
  for (int i = 0; i < 9; ++i) spots9 += "/Cyan ";
  spots9 += "]";
  // Each row names one fault, but the expected list holds everything the file gives. Rows for part
  // 4 start with 6.1.2-1, because the fixtures carry a 1.x header where part 4 asks for 2.n. Rows
  // that share a builder show how the parts differ on the same bytes, and rows with an empty list
  // hold the permitted neighbour of a fault, such as a depth of 28 beside 29.
  const TCase cases[] = {
      {"clean", base, "1b", {}},
      {"clean", base, "2b", {}},
      {"clean", base, "4", {"6.1.2-1"}},
      {"blank before header", [] { return " " + TFixture().Build(); }, "2b", {"6.1.2-1"}},
      {"binary comment without high bytes",
       [] {
         std::string s = TFixture().Build();
         // The header with its line feed takes offsets 0 to 8 and the comment begins at 9 with its
         // percent sign, so offset 12 lies among the bytes that have to be 128 or above. One
         // ordinary letter among them is enough for the finding.
         s[12] = 'A';
         return s;
       },
       "2b",
       {"6.1.2-2"}},
      {"data after %%EOF", [] { return TFixture().Build() + "x\n"; }, "2b", {"6.1.3-3"}},
      {"two line feeds after %%EOF", [] { return TFixture().Build() + "\n"; }, "1b", {"6.1.3-3"}},
      {"missing ID",
       [] {
         TFixture fx;
         // An empty trailer text drops the ID entirely. The row after this one has the entry with
         // two empty strings, which is treated the same.
         fx.Trailer = "";
         return fx.Build();
       },
       "3b",
       {"6.1.3-1"}},
      {"empty file identifiers",
       [] {
         // The catalog refers to a second intent, object 6, with its own profile in 7, and object
         // 4 is not used. That is needed because Build derives N for object 5 from the profile and
         // would write the right number.
         TFixture fx;
         fx.Trailer = " /ID [<> <>]";
         return fx.Build();
       },
       "2b",
       {"6.1.3-1"}},
      // An update's trailer must carry the ID itself: the one of an earlier section does not count.
      {"ID only in an earlier trailer", update(kId, ""), "1b", {"6.1.3-1"}},
      {"ID only in an earlier trailer", update(kId, ""), "4", {"6.1.2-1", "6.1.3-1"}},
      {"ID in both trailers", update(kId, kId), "2b", {}},
      {"ID in the update's trailer alone", update("", kId), "2b", {}},
      {"xref stream", xrefStream, "1b", {"6.1.4-3"}},
      {"xref stream", xrefStream, "2b", {}},
      {"array of 8192", catalog(" /Big " + ArrayOf(8192)), "1b", {"6.1.12-5"}},
      {"array of 8192", catalog(" /Big " + ArrayOf(8192)), "2b", {}},
      {"integer 2147483648", catalog(" /I 2147483648"), "3b", {"6.1.13-1"}},
      {"real 40000.5", catalog(" /R 40000.5"), "1b", {"6.1.12-2"}},
      {"real 40000.5", catalog(" /R 40000.5"), "2b", {}},
      {"name of 128 bytes", catalog(" /" + std::string(128, 'n') + " 1"), "2b", {"6.1.13-4"}},
      {"name of 127 bytes", catalog(" /" + std::string(127, 'n') + " 1"), "2b", {}},
      {"Perms with two extra keys", catalog(" /Perms <</UR3 1 /DocMDP 2 /A 3 /B 4>>"), "2b", {"6.1.12-1"}},
      // Signature references compute no digests of their own, under Perms or in a signature field.
      {"DocMDP reference without digests", catalog(" /Perms <</DocMDP <</Type /Sig /Reference [<</TransformMethod /DocMDP>>]>>>>"), "2b", {}},
      {"DocMDP reference with DigestMethod",
       catalog(" /Perms <</DocMDP <</Type /Sig /Reference [<</TransformMethod /DocMDP /DigestMethod /MD5>>]>>>>"), "2b", {"6.1.12-2"}},
      {"signature field reference with DigestValue under DocMDP",
       catalog(" /Perms <</DocMDP <</Type /Sig>>>> /AcroForm <</Fields [<</FT /Sig /T (s) /V <</Type /Sig /Reference [<</DigestValue (x)>>]>>>>]>>"),
       "2b", {"6.1.12-2"}},
      {"signature field reference with DigestValue, no DocMDP",
       catalog(" /AcroForm <</Fields [<</FT /Sig /T (s) /V <</Type /Sig /Reference [<</DigestValue (x)>>]>>>>]>>"), "2b", {}},
      {"NeedsRendering and Requirements", catalog(" /NeedsRendering true /Requirements []"), "2b", {"6.4.2-2", "6.11-1"}},
      {"catalog AA", catalog(" /AA <<>>"), "1b", {"6.6.2-3"}},
      {"optional content", catalog(" /OCProperties <<>>"), "1b", {"6.1.13-1"}},
      {"RGB image under a CMYK intent", cmykIntentRgbImage, "2b", {"6.2.4.3-2"}},
      {"RGB image under a CMYK intent", cmykIntentRgbImage, "1b", {"6.2.3.3-1"}},
      {"ICC N mismatch", iccNMismatch, "1b", {"6.2.3.2-2"}},
      {"ICC N mismatch", iccNMismatch, "2b", {}},
      {"output profile with a wrong N",
       [] {
         TFixture fx;
         fx.Intents = "[6 0 R]";
         fx.Extra = {"<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 7 0 R>>",
                     StreamObj(" /N 4", Str(SRgbLikeProfile()))};
         return fx.Build();
       },
       "1b", {"6.2.3.2-2"}},
      {"Crypt filter",
       [] {
         TFixture fx;
         fx.CatalogExtra = " /S 6 0 R";
         // The stream has to be reachable: the catalog names it under a key without meaning. It is
         // empty, so the filter name is the only thing to report.
         fx.Extra = {StreamObj(" /Filter [/Crypt]", "")};
         return fx.Build();
       },
       "2b",
       {"6.1.7.2-1"}},
      {"DeviceN with nine colorants", drawn("<</ColorSpace <</N [/DeviceN " + spots9 + " /DeviceCMYK 0]>>>>", "/N cs"), "1b",
       {"6.1.12-9", "6.2.3.3-2"}},
      {"DeviceN spot without Colorants",
       drawn("<</ColorSpace <</N [/DeviceN [/Cyan /Spot1 /Spot2] [/ICCBased 99 0 R] 0]>>>>", "/N cs"), "2b", {"6.2.4.4-1"}},
      // The process components of an NChannel space need no Colorants entry; its spot colours do.
      {"NChannel with RGB process components and a listed spot",
       drawn("<</ColorSpace <</N [/DeviceN [/Red /Green /Blue /Spot1] /DeviceRGB 0 <</Subtype /NChannel /Process <</ColorSpace "
             "/DeviceRGB /Components [/Red /Green /Blue]>> /Colorants <</Spot1 [/Separation /Spot1 /DeviceRGB 0]>>>>]>>>>",
             "/N cs"),
       "2b", {}},
      {"NChannel with RGB process components and an unlisted spot",
       drawn("<</ColorSpace <</N [/DeviceN [/Red /Green /Blue /Spot1] /DeviceRGB 0 <</Subtype /NChannel /Process <</ColorSpace "
             "/DeviceRGB /Components [/Red /Green /Blue]>> /Colorants <<>>>>]>>>>",
             "/N cs"),
       "2b", {"6.2.4.4-1"}},
      {"page output intent with an input profile",
       [] {
         TFixture fx;
         // The class in the header is that of a scanner, an input device, while an output intent
         // needs an output or display profile. The intent is named by the page and not by the
         // catalog, so the case also shows that page intents are checked.
         fx.IntentProfile = TIccBuilder("RGB ", "XYZ ", "scnr").Tag("desc", TBytes(16, 0)).Build();
         fx.Intents = "[]";
         fx.PageExtra = " /OutputIntents [4 0 R]";
         return fx.Build();
       },
       "4", {"6.1.2-1", "6.2.3-1"}},
      {"DefaultRGB of CalRGB does not count",
       [] {
         TFixture fx;
         fx.IntentProfile = CmykProfile();
         // The name C stands for DeviceRGB in the resources and the content selects it by that
         // name, so the default space applies to it. A CalRGB space without a white point is
         // incomplete and does not take over, which leaves DeviceRGB under a CMYK intent.
         fx.Resources = "<</ColorSpace <</DefaultRGB [/CalRGB <<>>] /C /DeviceRGB>>>>";
         fx.Content = "/C cs";
         return fx.Build();
       },
       "2b",
       {"6.2.4.3-2"}},
      {"DefaultRGB of CalRGB with a white point counts",
       [] {
         TFixture fx;
         fx.IntentProfile = CmykProfile();
         // Differs from the case before by the white point alone. The default space is now
         // complete, so the colour no longer depends on the device and the CMYK intent does not
         // matter.
         fx.Resources = "<</ColorSpace <</DefaultRGB [/CalRGB <</WhitePoint [0.9505 1 1.089]>>] /C /DeviceRGB>>>>";
         fx.Content = "/C cs";
         return fx.Build();
       },
       "2b",
       {}},
      // Only part 4 lets a device independent blending space stand in for the output intent.
      {"DeviceRGB in a page group of CalRGB", grouped("[/CalRGB <</WhitePoint [0.9505 1 1.089]>>]", "1 0 0 rg 0 0 1 1 re f"), "2b",
       {"6.2.4.3-2"}},
      {"DeviceRGB in a page group of CalRGB", grouped("[/CalRGB <</WhitePoint [0.9505 1 1.089]>>]", "1 0 0 rg 0 0 1 1 re f"), "4",
       {"6.1.2-1"}},
      {"DeviceRGB in a page group of DeviceRGB", grouped("/DeviceRGB", "1 0 0 rg 0 0 1 1 re f"), "2b", {"6.2.4.3-2"}},
      {"DeviceCMYK in a page group of CalRGB", grouped("[/CalRGB <</WhitePoint [0.9505 1 1.089]>>]", "0 0 0 1 k 0 0 1 1 re f"), "2b",
       {"6.2.4.3-3"}},
      {"DeviceGray under a page output intent", pageIntent(true), "4", {"6.1.2-1"}},
      {"DeviceGray without a page output intent", pageIntent(false), "4", {"6.1.2-1", "6.2.4.3-4"}},
      {"Separation All skips its alternate", drawn("<</ColorSpace <</S [/Separation /All /DeviceCMYK 0]>>>>", "/S cs"), "2b", {}},
      {"unused colour space", resources("<</ColorSpace <</S [/Separation /Spot /DeviceCMYK 0]>>>>"), "2b", {}},
      {"q nested 28 deep", drawn("<<>>", QNest(28)), "2b", {}},
      {"q nested 29 deep", drawn("<<>>", QNest(29)), "2b", {"6.1.13-8"}},
      {"q nested 29 deep", drawn("<<>>", QNest(29)), "4", {"6.1.2-1"}},
      {"Tx inside BX/EX", drawn("<<>>", "BX 1 2 Tx EX"), "2b", {"6.2.2-1"}},
      {"operand 40000.5", drawn("<<>>", "40000.5 w"), "1b", {"6.1.12-2"}},
      {"ri /Absolute", drawn("<<>>", "/Absolute ri"), "3b", {"6.2.6-1"}},
      {"ri /Absolute", drawn("<<>>", "/Absolute ri"), "4", {"6.1.2-1"}},
      {"inline image LZW", drawn("<<>>", "BI /W 1 /H 1 /BPC 8 /CS /RGB /F /LZW ID\nabc\nEI"), "2b", {"6.1.10-1"}},
      {"inline image AHx DCT", drawn("<<>>", "BI /W 1 /H 1 /BPC 8 /CS /RGB /F [/AHx /DCT] ID\nabc\nEI"), "2b", {}},
      {"inline image /Intent /Custom", drawn("<<>>", "BI /W 1 /H 1 /BPC 8 /CS /RGB /Intent /Custom ID\nabc\nEI"), "1b", {"6.2.9-1"}},
      {"inline image /Intent /Perceptual", drawn("<<>>", "BI /W 1 /H 1 /BPC 8 /CS /RGB /Intent /Perceptual ID\nabc\nEI"), "1b", {}},
      {"inline image /I true", drawn("<<>>", "BI /W 1 /H 1 /BPC 8 /CS /RGB /I true ID\nabc\nEI"), "1b", {"6.2.4-3"}},
      {"BM outside the list", drawn("<</ExtGState <</G <</BM /Foo>>>>>>", "/G gs"), "2b", {"6.2.10-1"}},
      {"BM array starting outside", drawn("<</ExtGState <</G <</BM [/Foo /Normal]>>>>>>", "q Q"), "3b", {"6.2.10-1"}},
      {"BM Luminosity", drawn("<</ExtGState <</G <</BM /Luminosity>>>>>>", "q Q"), "2b", {}},
      {"BM array with an unknown mode after a known one", drawn("<</ExtGState <</G <</BM [/Multiply /Foo]>>>>>>", "/G gs"), "2b", {"6.2.10-1"}},
      {"annotation blend mode", [] {
         TFixture fx;
         fx.PageExtra = " /Annots [6 0 R]";
         // The annotation has a size and a printable flag and brings a normal appearance, so that
         // nothing but the unknown blend mode is left to report. The appearance is an empty form
         // with empty resources.
         fx.Extra = {"<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /BM /Foo /AP <</N 7 0 R>>>>",
                     StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", "")};
         return fx.Build();
       },
       "4", {"6.1.2-1", "6.2.9-1"}},
      {"BM Luminosity", drawn("<</ExtGState <</G <</BM /Luminosity>>>>>>", "q Q"), "1b", {"6.4-4"}},
      {"CA 0.9999995 and SMask None", drawn("<</ExtGState <</G <</CA 0.9999995 /SMask /None>>>>>>", "q Q"), "1b", {}},
      {"CA 0.99", drawn("<</ExtGState <</G <</CA 0.99>>>>>>", "q Q"), "1b", {"6.4-5"}},
      {"TR and halftone type 6", drawn("<</ExtGState <</G <</TR /Identity /HT <</HalftoneType 6>>>>>>>>", "q Q"), "2b",
       {"6.2.5-1", "6.2.5-4"}},
      // A type 5 halftone's colorants are halftones too; only non-process colorants take a transfer function.
      {"type 5 halftone with good colorants",
       drawn("<</ExtGState <</G <</HT <</HalftoneType 5 /Default <</HalftoneType 1 /TransferFunction /Identity>> /Cyan <</HalftoneType 1>> "
             "/Spot <</HalftoneType 1 /TransferFunction /Identity>>>>>>>>>>",
             "q Q"),
       "2b", {}},
      {"type 5 halftone with a named spot halftone without transfer function",
       drawn("<</ExtGState <</G <</HT <</HalftoneType 5 /Default <</HalftoneType 1>> /Red <</HalftoneType 1 /HalftoneName (x)>>>>>>>>>>", "q Q"),
       "4", {"6.1.2-1", "6.2.5-5", "6.2.5-6"}},
      {"type 5 halftone with a type 6 colorant and a process transfer function",
       drawn("<</ExtGState <</G <</HT <</HalftoneType 5 /Default <</HalftoneType 1>> /Black <</HalftoneType 6 /TransferFunction /Identity>>>>>>>>>>",
             "q Q"),
       "2b", {"6.2.5-4", "6.2.5-6"}},
      {"Interpolate true", drawn("<</XObject <</I 6 0 R>>>>", "/I Do", {StreamObj(image + " /BitsPerComponent 8 /Interpolate true", "abc")}), "2b",
       {"6.2.8-3"}},
      {"bits per component 16", drawn("<</XObject <</I 6 0 R>>>>", "/I Do", {StreamObj(image + " /BitsPerComponent 16", "abcdef")}), "1b",
       {"6.2.4-4"}},
      {"bits per component 16", drawn("<</XObject <</I 6 0 R>>>>", "/I Do", {StreamObj(image + " /BitsPerComponent 16", "abcdef")}), "2b", {}},
      {"inline image of 3 bits", drawn("<<>>", "BI /W 1 /H 1 /CS /G /BPC 3 ID a EI"), "2b", {"6.2.8-4"}},
      {"inline image mask of 8 bits", drawn("<<>>", "0 g BI /W 1 /H 1 /IM true /BPC 8 ID a EI"), "4", {"6.1.2-1", "6.2.7.1-5"}},
      {"image mask of 8 bits", drawn("<</XObject <</I 6 0 R>>>>", "/I Do",
                                     {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 8", "a")}),
       "2b", {"6.2.8-5"}},
      {"form without Resources uses the page font",
       drawn("<</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>> /XObject <</X 6 0 R>>>>", "/X Do",
             {StreamObj(form, "/F1 12 Tf")}),
       "2b", {"6.2.2-2"}},
      {"undefined font", drawn("<<>>", "/F9 12 Tf"), "4", {"6.1.2-1", "6.2.2-3"}},
      {"PostScript XObject", drawn("<</XObject <</X 6 0 R>>>>", "/X Do", {StreamObj(" /Type /XObject /Subtype /PS", "")}), "2b", {"6.2.9-3"}},
      {"f before any colour", noIntent("<<>>", "0 0 1 1 re f"), "2b", {"6.2.4.3-4"}},
      {"soft mask of DeviceGray without an output intent",
       noIntent("<</XObject <</I 6 0 R>>>>", "/I Do",
                {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /SMask 7 0 R"
                           " /ColorSpace [/CalGray <</WhitePoint [0.9505 1 1.089]>>]",
                           "a"),
                 StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a")}),
       "2b", {"6.2.10-2"}},
      // A form paints in the colour of the graphics state it is drawn in: DeviceGray black when
      // nobody set one.
      {"f before any colour inside a form", noIntent("<</XObject <</X 6 0 R>>>>", "/X Do", {StreamObj(form + " /Resources <<>>", "0 0 1 1 re f")}),
       "2b", {"6.2.4.3-4"}},
      {"f inside a form drawn after a CalGray colour",
       noIntent("<</ColorSpace <</C [/CalGray <</WhitePoint [0.9505 1 1.089]>>]>> /XObject <</X 6 0 R>>>>", "/C cs 0 sc /C CS 0 SC /X Do",
                {StreamObj(form + " /Resources <<>>", "0 0 1 1 re B")}),
       "2b", {}},
      {"stroke inside a form drawn after a fill colour only",
       noIntent("<</ColorSpace <</C [/CalGray <</WhitePoint [0.9505 1 1.089]>>]>> /XObject <</X 6 0 R>>>>", "/C cs 0 sc /X Do",
                {StreamObj(form + " /Resources <<>>", "0 0 1 1 re S")}),
       "2b", {"6.2.4.3-4"}},
      // A stencil mask paints with the fill colour.
      {"image mask before any colour",
       noIntent("<</XObject <</I 6 0 R>>>>", "/I Do",
                {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 1", "a")}),
       "2b", {"6.2.4.3-4"}},
      {"image mask after a CalGray colour",
       noIntent("<</ColorSpace <</C [/CalGray <</WhitePoint [0.9505 1 1.089]>>]>> /XObject <</I 6 0 R>>>>", "/C cs 0 sc /I Do",
                {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 1", "a")}),
       "2b", {}},
      {"inline image mask before any colour", noIntent("<<>>", "BI /W 1 /H 1 /IM true ID\na\nEI"), "4", {"6.1.2-1", "6.2.4.3-4"}},
      // One form drawn twice: inside a form whose resources set an ICC-based DefaultRGB, and
      // straight from the page, where its DeviceRGB has nothing to stand on.
      {"form under DefaultRGB, then without",
       noIntent("<</XObject <</X 6 0 R /Y 7 0 R>>>>", "/Y Do /X Do",
                {StreamObj(form + " /Resources <<>>", "1 0 0 rg 0 0 1 1 re f"),
                 StreamObj(form + " /Resources <</ColorSpace <</DefaultRGB [/ICCBased 8 0 R]>> /XObject <</X 6 0 R>>>>", "/X Do"),
                 StreamObj(" /N 3", Str(SRgbLikeProfile()))}),
       "2b", {"6.2.4.3-2"}},
      // A device colour under an ICC-based default space uses that space's profile.
      {"DeviceRGB under a DefaultRGB with a damaged profile",
       noIntent("<</ColorSpace <</DefaultRGB [/ICCBased 6 0 R]>>>>", "1 0 0 rg 0 0 1 1 re f", {StreamObj(" /N 3", [] {
                  // The bytes from offset 36 hold the signature that marks a profile, so changing
                  // the first of them makes the data no profile while its length stays. The
                  // function around these lines is called on the spot, because the builder takes
                  // finished text.
                  TBytes p = SRgbLikeProfile();
                  p[36] = 'x';
                  return Str(p);
                }())}),
       "2b", {"6.2.4.2-1"}},
      {"DeviceRGB under a DefaultRGB with a sound profile",
       noIntent("<</ColorSpace <</DefaultRGB [/ICCBased 6 0 R]>>>>", "1 0 0 rg 0 0 1 1 re f", {StreamObj(" /N 3", Str(SRgbLikeProfile()))}),
       "2b", {}},
      {"form under DefaultRGB only",
       noIntent("<</XObject <</X 6 0 R /Y 7 0 R>>>>", "/Y Do",
                {StreamObj(form + " /Resources <<>>", "1 0 0 rg 0 0 1 1 re f"),
                 StreamObj(form + " /Resources <</ColorSpace <</DefaultRGB [/ICCBased 8 0 R]>> /XObject <</X 6 0 R>>>>", "/X Do"),
                 StreamObj(" /N 3", Str(SRgbLikeProfile()))}),
       "2b", {}},
      {"standard font not embedded", drawn("<</Font <</F <</Type /Font /Subtype /Type1 /BaseFont /Arial,Bold>>>>>>", "q Q"), "2b", {}},
      {"standard font with a program, no widths",
       drawn("<</Font <</F <</Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor <</FontFile2 6 0 R>>>>>>>>", "q Q",
             {StreamObj("", "x")}),
       "2b", {"6.2.11.2-4", "6.2.11.2-5", "6.2.11.2-6"}},
      {"95 widths for 32 to 126",
       drawn("<</Font <</F <</Type /Font /Subtype /Type3 /FirstChar 32 /LastChar 126 /Widths " + ArrayOf(95) + ">>>>>>", "q Q"), "2b", {}},
      {"94 widths for 32 to 126",
       drawn("<</Font <</F <</Type /Font /Subtype /Type3 /FirstChar 32 /LastChar 126 /Widths " + ArrayOf(94) + ">>>>>>", "q Q"), "2b",
       {"6.2.11.2-6"}},
      {"font without Type, unknown subtype", drawn("<</Font <</F <</Subtype /Type9 /BaseFont /X>>>>>>", "q Q"), "2b",
       {"6.2.11.2-1", "6.2.11.2-2"}},
      {"predefined CMap", drawn("<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /M /Encoding /UniJIS-UCS2-H /DescendantFonts "
                                "[<</Type /Font /Subtype /CIDFontType0 /BaseFont /M>>]>>>>>>", "/F 9 Tf"),
       "1b", {"6.3.3.3-1"}},
      {"predefined CMap", drawn("<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /M /Encoding /UniJIS-UCS2-H /DescendantFonts "
                                "[<</Type /Font /Subtype /CIDFontType0 /BaseFont /M>>]>>>>>>", "/F 9 Tf"),
       "2b", {}},
      {"CMap named outside the predefined ones",
       drawn("<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /M /Encoding /Adobe-Korea1-2 /DescendantFonts "
             "[<</Type /Font /Subtype /CIDFontType0 /BaseFont /M>>]>>>>>>", "/F 9 Tf"),
       "2b", {"6.2.11.3.3-1"}},
      {"symbolic TrueType with Encoding",
       drawn("<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /S /FirstChar 0 /LastChar 0 /Widths [0] /Encoding /WinAnsiEncoding "
             "/FontDescriptor <</Flags 4>>>>>>>>", "q Q"),
       "2b", {"6.2.11.6-3"}},
      {"non-symbolic TrueType with Differences", drawn("<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /S /FirstChar 0 /LastChar 0 "
                                                       "/Widths [0] /Encoding <</BaseEncoding /WinAnsiEncoding /Differences [1 /a]>> "
                                                       "/FontDescriptor <</Flags 32>>>>>>>>", "q Q"),
       "1b", {"6.3.7-1"}},
      {"non-symbolic TrueType with Differences of the glyph list",
       drawn("<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /S /FirstChar 0 /LastChar 0 /Widths [0] /Encoding "
             "<</BaseEncoding /WinAnsiEncoding /Differences [1 /a /Adieresis]>> /FontDescriptor <</Flags 32>>>>>>>>", "q Q"),
       "2b", {}},
      {"non-symbolic TrueType with Differences outside the glyph list",
       drawn("<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /S /FirstChar 0 /LastChar 0 /Widths [0] /Encoding "
             "<</BaseEncoding /WinAnsiEncoding /Differences [1 /a /grav]>> /FontDescriptor <</Flags 32>>>>>>>>", "q Q"),
       "4", {"6.1.2-1", "6.2.10.6-2"}},
      {"CropBox of 2 units", page(" /CropBox [0 0 2 2]"), "2b", {"6.1.13-11"}},
      {"CropBox of 2 units", page(" /CropBox [0 0 2 2]"), "4", {"6.1.2-1"}},
      {"page AA and PresSteps", page(" /AA <<>> /PresSteps <<>>"), "3b", {"6.5.2-2", "6.10-2"}},
      {"page transparency group", page(" /Group <</S /Transparency>>"), "1b", {"6.4-3"}},
      {"ca 0.5 without output intent", page("", false, "<</ExtGState <</G <</ca 0.5>>>>>>"), "2b", {"6.2.10-2"}},
      // The group's blending space is itself a colour space in use.
      {"ca 0.5 without output intent, group CS", page(" /Group <</S /Transparency /CS /DeviceRGB>>", false, "<</ExtGState <</G <</ca 0.5>>>>>>"),
       "2b", {"6.2.4.3-2"}},
      {"ca 0.5 without output intent, group CS",
       page(" /Group <</S /Transparency /CS [/CalRGB <</WhitePoint [0.9505 1 1.089]>>]>>", false, "<</ExtGState <</G <</ca 0.5>>>>>>"), "2b",
       {}},
      {"form with a transparency group without output intent",
       noIntent("<</XObject <</X 6 0 R>>>>", "q Q", {StreamObj(form + " /Group <</S /Transparency>>", "")}), "2b", {"6.2.10-2"}},
      {"form drawn with a DeviceGray blending space without output intent",
       noIntent("<</XObject <</X 6 0 R>>>>", "/X Do", {StreamObj(form + " /Group <</S /Transparency /CS /DeviceGray>> /Resources <<>>", "")}),
       "2b", {"6.2.4.3-4", "6.2.10-2"}},
      // Transparency counts wherever the page's drawing reaches it.
      {"ca 0.5 in a form's resources without output intent",
       noIntent("<</XObject <</X 6 0 R>>>>", "q Q", {StreamObj(form + " /Resources <</ExtGState <</G <</ca 0.5>>>>>>", "")}), "4",
       {"6.1.2-1", "6.2.9-2"}},
      {"annotation with a blend mode without output intent",
       page(" /Annots [<</Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 4 /BM /Multiply>>]", false), "4", {"6.1.2-1", "6.2.9-2"}},
      {"annotation with BM Normal without output intent", page(" /Annots [<</Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 4 /BM /Normal>>]", false),
       "4", {"6.1.2-1"}},
      {"hidden annotation", page(" /Annots [<</Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 6>>]"), "2b", {"6.3.2-2"}},
      {"popup without F", page(" /Annots [<</Type /Annot /Subtype /Popup /Rect [0 0 0 0]>>]"), "2b", {}},
      {"popup without F", page(" /Annots [<</Type /Annot /Subtype /Popup /Rect [0 0 0 0]>>]"), "1b", {"6.5.3-2"}},
      {"annotation subtype Movie", page(" /Annots [<</Subtype /Movie /Rect [0 0 0 0] /F 4>>]"), "3b", {"6.3.1-1"}},
      {"Launch action", page(" /Annots [<</Subtype /Link /Rect [0 0 0 0] /F 4 /A <</S /Launch /F (x)>>>>]"), "2b", {"6.5.1-1"}},
      {"named action Print", page(" /Annots [<</Subtype /Link /Rect [0 0 0 0] /F 4 /A <</S /Named /N /Print>>>>]"), "2b", {"6.5.1-2"}},
      {"appearance with N, D and R",
       page(" /Annots [<</Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N << >> /D 1 /R 2>>>>]"),
       "2b", {"6.3.3-2", "6.3.3-4"}},
      {"square with a flat Rect and no appearance", page(" /Annots [<</Subtype /Square /Rect [0 0 10 0] /F 4>>]"), "2b", {"6.3.3-1"}},
      {"square with an empty Rect and no appearance", page(" /Annots [<</Subtype /Square /Rect [0 0 0 0] /F 4>>]"), "2b", {}},
      {"check box whose N is a stream",
       [form] {
         TFixture fx;
         // The button's normal appearance is a single form, where a check box needs a dictionary
         // with one entry for each state. The same form text serves other cases; it is captured by
         // copy since the builder runs later.
         fx.PageExtra = " /Annots [<</Subtype /Widget /FT /Btn /Rect [0 0 10 10] /F 4 /AP <</N 6 0 R>>>>]";
         fx.Extra = {StreamObj(form, "")};
         return fx.Build();
       },
       "2b", {"6.3.3-3"}},
      {"widget with AA", page(" /Annots [<</Subtype /Widget /Rect [0 0 0 0] /F 4 /AA <</E <</S /URI /URI (x)>>>>>>]"), "2b", {"6.4.1-1"}},
      {"widget with AA", page(" /Annots [<</Subtype /Widget /Rect [0 0 0 0] /F 4 /AA <</E <</S /URI /URI (x)>>>>>>]"), "1b",
       {"6.9-2", "6.6.2-1"}},
      {"widget with AA", page(" /Annots [<</Subtype /Widget /Rect [0 0 0 0] /F 4 /AA <</E <</S /URI /URI (x)>>>>>>]"), "4", {"6.1.2-1"}},
      {"NeedAppearances and XFA", catalog(" /AcroForm <</Fields [] /NeedAppearances true /XFA []>>"), "2b", {"6.4.1-3", "6.4.2-1"}},
      {"NeedAppearances as a name", catalog(" /AcroForm <</Fields [] /NeedAppearances /true>>"), "2b", {}},
      {"field with AA", catalog(" /AcroForm <</Fields [<</T (a) /AA <<>>>>]>>"), "2b", {"6.4.1-2"}},
      {"JavaScript in the name tree", catalog(" /Names <</JavaScript <</Names [(a) <</S /JavaScript /JS (1)>>]>>>>"), "2b", {"6.5.1-1"}},
      {"JavaScript in the name tree", catalog(" /Names <</JavaScript <</Names [(a) <</S /JavaScript /JS (1)>>]>>>>"), "4", {"6.1.2-1"}},
      {"outline item with a Launch action",
       catalog(" /Outlines <</First <</Title (a) /First <</Title (b) /A <</S /Launch>>>>>>>>"), "3b", {"6.5.1-1"}},
      {"configuration without Name, Order short of a group",
       [] {
         TFixture fx;
         // Two faults sit in different configurations. The default one has no Name but lists both
         // groups, one of them nested two arrays deep beside a label, which counts. The second has
         // a name, but its Order leaves out group 7.
         fx.CatalogExtra = " /OCProperties <</OCGs [6 0 R 7 0 R] /D <</Order [6 0 R (label) [[7 0 R]]]>> /Configs [<</Order [6 0 R] /Name (b)>>]>>";
         fx.Extra = {"<</Type /OCG /Name (1)>>", "<</Type /OCG /Name (2)>>"};
         return fx.Build();
       },
       "2b", {"6.9-1", "6.9-3"}},
      {"configuration names twice, AS", catalog(" /OCProperties <</OCGs [] /D <</Name (a) /AS []>> /Configs [<</Name (a)>>]>>"), "3b",
       {"6.9-4", "6.9-2"}},
      {"configuration names twice, AS", catalog(" /OCProperties <</OCGs [] /D <</Name (a) /AS []>> /Configs [<</Name (a)>>]>>"), "4",
       {"6.1.2-1", "6.10-2"}},
      // A device space against an RGB output intent, however deep it is drawn.
      {"DeviceCMYK shading of a pattern a form paints",
       [] {
         TFixture fx;
         // Object 6 is the pattern, 7 the form that paints with it, and the page draws the form.
         // The shading named in the pattern's resources is reached through three levels of
         // content, and CMYK is not what the default RGB intent covers.
         fx.Extra = {StreamObj(" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources <</Shading "
                               "<</Sh0 <</ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Function <</FunctionType 2 "
                               "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1>>>>>>>>",
                               "/Sh0 sh"),
                     StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</Pattern <</P0 6 0 R>>>>",
                               "/Pattern cs /P0 scn 0 0 10 10 re f")};
         fx.Resources = "<</XObject <</Fm 7 0 R>>>>";
         fx.Content = "/Fm Do";
         return fx.Build();
       },
       "2b", {"6.2.4.3-3"}},
      {"inline image of an appearance in a Separation with a CMYK alternate",
       [] {
         TFixture fx;
         // Nothing on the page leads here except the annotation. The inline image names its colour
         // space through the appearance's resources, and the Separation falls back to DeviceCMYK,
         // so the finding needs the name resolved in the right resources and the alternate looked
         // at.
         fx.Extra = {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</ColorSpace <</CS0 [/Separation /Spot "
                               "/DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1>>]>>>>",
                               "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x80 EI")};
         fx.PageExtra = " /Annots [<</Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N 6 0 R>>>>]";
         return fx.Build();
       },
       "2b", {"6.2.4.3-3"}},
      {"DeviceCMYK image in a soft mask's group",
       [] {
         TFixture fx;
         // The graphics state points to the group form 7, which draws image 6. The group's own
         // space is DeviceRGB and is covered by the default intent; the CMYK image inside is not,
         // so exactly one colour rule is left.
         fx.Extra = {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                               "\x80\x80\x80\x80"),
                     StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency /CS /DeviceRGB>> "
                               "/Resources <</XObject <</Im 6 0 R>>>>",
                               "/Im Do")};
         fx.Resources = "<</ExtGState <</G0 <</Type /ExtGState /SMask <</S /Luminosity /G 7 0 R>>>>>>>>";
         // Selecting the state is what brings the mask into play; the rectangle behind it gives
         // the mask something to apply to and uses the initial grey, which the RGB intent covers.
         fx.Content = "/G0 gs 0 0 1 1 re f";
         return fx.Build();
       },
       "2b", {"6.2.4.3-3"}},
      {"XMP clean", xmp(Packet(id2b)), "2b", {}},
      {"XMP property without schema", xmp(Packet(id2b + foreign)), "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP property with an extension schema", xmp(Packet(id2b + described + foreign)), "2b", {}},
      {"XMP qualified identifier in a nested description",
       xmp(Packet(id2b + "<xmp:Identifier xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                         "xmlns:xmpidq=\"http://ns.adobe.com/xmp/Identifier/qual/1.0/\"><rdf:Bag><rdf:li><rdf:Description>"
                         "<rdf:value>a</rdf:value><xmpidq:Scheme>b</xmpidq:Scheme></rdf:Description></rdf:li></rdf:Bag></xmp:Identifier>")),
       "2b", {}},
      {"XMP predefined properties of wrong value types",
       xmp(Packet(id2b + "<xmpDM:videoAlphaUnityIsTransparent xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">true"
                         "</xmpDM:videoAlphaUnityIsTransparent>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP struct written as text", xmp(Packet(id2b + "<xmpDM:duration xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">"
                                                      "01:23:42</xmpDM:duration>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP bag written as a seq",
       xmp(Packet(id2b + "<dc:subject xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP text written as a seq, integer as a real",
       xmp(Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><xmpDM:album xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\"><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq>"
                         "</xmpDM:album><xmpDM:audioSampleRate>48000.0</xmpDM:audioSampleRate>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP qualified identifiers in a seq, not a bag",
       xmp(Packet(id2b + "<xmp:Identifier xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><rdf:Seq><rdf:li><rdf:Description>"
                         "<rdf:value>a</rdf:value></rdf:Description></rdf:li></rdf:Seq></xmp:Identifier>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP camera raw integer written as a real", xmp(Packet(id2b + "<crs:Brightness xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\">"
                                                                     "0.0</crs:Brightness>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      // A predefined schema holds its own properties only, those of the XMP edition the part names.
      {"XMP property a predefined schema lacks",
       xmp(Packet(id2b + "<pdf:CreationDate xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">2020</pdf:CreationDate>")), "2b",
       {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP 2005 Label and additional EXIF in part 2",
       xmp(Packet(id2b + "<xmp:Label xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">a</xmp:Label>"
                         "<aux:Lens xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\">b</aux:Lens>")),
       "2b", {}},
      {"XMP 2005 Label in part 1",
       xmp(Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                  "<xmp:Label xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">a</xmp:Label>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP additional EXIF in part 1",
       xmp(Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                  "<aux:Lens xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\">b</aux:Lens>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      // What the 2004 edition lacks: Rating, Trapped, the Camera Raw and Dynamic Media schemas.
      {"XMP 2005 Rating, Trapped, Camera Raw and Dynamic Media in part 2",
       xmp(Packet(id2b + "<xmp:Rating xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">3</xmp:Rating><pdf:Trapped xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
                         "False</pdf:Trapped><crs:HasCrop xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\">False</crs:HasCrop>"
                         "<xmpDM:album xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">a</xmpDM:album>")),
       "2b", {}},
      {"XMP 2005 Rating in part 1", xmp(Packet(id1b + "<xmp:Rating xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">3</xmp:Rating>")), "1b",
       {"6.7.9-2", "6.7.9-3"}},
      {"XMP 2005 Trapped in part 1", xmp(Packet(id1b + "<pdf:Trapped xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">False</pdf:Trapped>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP Camera Raw in part 1",
       xmp(Packet(id1b + "<crs:HasCrop xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\">False</crs:HasCrop>")), "1b",
       {"6.7.9-2", "6.7.9-3"}},
      {"XMP Dynamic Media in part 1", xmp(Packet(id1b + "<xmpDM:album xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">a</xmpDM:album>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP Dynamic Media property the schema lacks", xmp(Packet(id2b + "<xmpDM:albumArtist xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">a</xmpDM:albumArtist>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP Photoshop categories as text in part 1",
       xmp(Packet(id1b + "<photoshop:SupplementalCategories xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">a</photoshop:SupplementalCategories>")),
       "1b", {}},
      {"XMP Photoshop categories as a bag in part 1",
       xmp(Packet(id1b + "<photoshop:SupplementalCategories xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"><rdf:Bag><rdf:li>a</rdf:li>"
                         "</rdf:Bag></photoshop:SupplementalCategories>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP Photoshop categories as text in part 2",
       xmp(Packet(id2b + "<photoshop:SupplementalCategories xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">a</photoshop:SupplementalCategories>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      // A language alternative names the language of each item.
      {"XMP title as a language alternative", xmp(Packet(id2b + "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt>"
                                                               "<rdf:li xml:lang=\"x-default\">a</rdf:li></rdf:Alt></dc:title>")),
       "2b", {}},
      {"XMP title as an alternative without languages", xmp(Packet(id1b + "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt>"
                                                                          "<rdf:li>a</rdf:li></rdf:Alt></dc:title>")),
       "1b", {"6.7.9-2", "6.7.9-3"}},
      {"XMP usage terms as an alternative without languages",
       xmp(Packet(id2b + "<xmpRights:UsageTerms xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\"><rdf:Alt><rdf:li xml:lang=\"x-default\">a"
                         "</rdf:li><rdf:li>b</rdf:li></rdf:Alt></xmpRights:UsageTerms>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP scale type outside its choice", xmp(Packet(id2b + "<xmpDM:scaleType xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">Dur</xmpDM:scaleType>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP scale type in its choice", xmp(Packet(id2b + "<xmpDM:scaleType xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">Minor</xmpDM:scaleType>")),
       "2b", {}},
      {"XMP closed choices held and left",
       xmp(Packet(id2b + "<exif:GPSMeasureMode xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">3</exif:GPSMeasureMode>"
                         "<tiff:Orientation xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">9</tiff:Orientation>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP closed choice held", xmp(Packet(id2b + "<exif:GPSMeasureMode xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">2</exif:GPSMeasureMode>")),
       "2b", {}},
      {"XMP TIFF and EXIF properties of their value types",
       xmp(Packet(id2b + "<tiff:BitsPerSample xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"><rdf:Seq><rdf:li>8</rdf:li><rdf:li>8</rdf:li>"
                         "</rdf:Seq></tiff:BitsPerSample><tiff:XResolution>72/1</tiff:XResolution>"
                         "<exif:Flash xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" rdf:parseType=\"Resource\"><exif:Fired>False</exif:Fired>"
                         "</exif:Flash><exif:GPSLatitude>67,19,26S</exif:GPSLatitude>")),
       "2b", {}},
      {"XMP properties of an extension schema against their declared types",
       xmp(Packet(id2b + "<pdfaExtension:schemas xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                         "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
                         "<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:property><rdf:Seq>"
                         "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>n</pdfaProperty:name>"
                         "<pdfaProperty:valueType>Integer</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
                         "<pdfaProperty:description>N</pdfaProperty:description></rdf:li>"
                         "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:valueType>bag Text</pdfaProperty:valueType>"
                         "<pdfaProperty:name>tags</pdfaProperty:name><pdfaProperty:category>internal</pdfaProperty:category>"
                         "<pdfaProperty:description>T</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property>"
                         "<pdfaSchema:namespaceURI>http://example.com/foo/</pdfaSchema:namespaceURI><pdfaSchema:schema>Foo</pdfaSchema:schema>"
                         "<pdfaSchema:prefix>foo</pdfaSchema:prefix></rdf:li></rdf:Bag>"
                         "</pdfaExtension:schemas><foo:n xmlns:foo=\"http://example.com/foo/\">7</foo:n>"
                         "<foo:tags><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></foo:tags>")),
       "2b", {}},
      {"XMP properties of an extension schema against their declared types",
       xmp(Packet(id2b + "<pdfaExtension:schemas xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                         "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
                         "<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:namespaceURI>http://example.com/foo/</pdfaSchema:namespaceURI>"
                         "<pdfaSchema:schema>Foo</pdfaSchema:schema><pdfaSchema:prefix>foo</pdfaSchema:prefix>"
                         "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>tags</pdfaProperty:name>"
                         "<pdfaProperty:valueType>bag Text</pdfaProperty:valueType><pdfaProperty:category>internal</pdfaProperty:category>"
                         "<pdfaProperty:description>T</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property></rdf:li>"
                         "</rdf:Bag></pdfaExtension:schemas><foo:tags xmlns:foo=\"http://example.com/foo/\">a</foo:tags>")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP date attribute without a date", xmp(Packet(id2b + "</rdf:Description><rdf:Description rdf:about=\"\" "
                                                              "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreateDate=\"Date:2016\">")),
       "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"XMP predefined properties of their value types",
       xmp(Packet(id2b + "<xmpDM:duration xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\" rdf:parseType=\"Resource\">"
                         "<xmpDM:value>50</xmpDM:value><xmpDM:scale>1/25</xmpDM:scale></xmpDM:duration>"
                         "<xmpDM:fileDataRate>36/10</xmpDM:fileDataRate><xmpDM:tempo>120.5</xmpDM:tempo><xmpDM:loop>False</xmpDM:loop>"
                         "<xmpDM:contributedMedia><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpDM:path>a</xmpDM:path></rdf:li>"
                         "</rdf:Bag></xmpDM:contributedMedia>"
                         "<xmpMM:DerivedFrom xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
                         "xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\" stRef:documentID=\"d\"/>"
                         "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li>"
                         "</rdf:Alt></dc:title><dc:date><rdf:Seq><rdf:li>2016-02-01T13:19:21.5+01:00</rdf:li><rdf:li>2016</rdf:li>"
                         "</rdf:Seq></dc:date></rdf:Description><rdf:Description rdf:about=\"\" "
                         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:ModifyDate=\"2016-02-01T13:19Z\">")),
       "2b", {}},
      {"XMP property without schema", xmp(Packet(id2b + foreign)), "4", {"6.1.2-1", "6.7.3-2", "6.7.3-3", "6.7.3-5"}},
      {"xpacket bytes and encoding", xmp(Packet(id2b, "<?xpacket begin=\"\" bytes=\"1\" encoding=\"UTF-8\"?>")), "2b",
       {"6.6.2.1-2", "6.6.2.1-3"}},
      {"XMP not well-formed", xmp(Packet(id2b + "<a>")), "2b", {"6.6.2.1-4"}},
      {"pdfaid bound to another namespace", xmp([&] {
         // Six characters are cut from the namespace that Packet binds to pdfaid, so the prefix
         // looks right and the name behind it is another one. The identification is then missing,
         // and the two properties also belong to no known schema, which adds two ids in part 2.
         std::string p = Packet(id2b);
         return p.erase(p.find("ns/id/"), 6);
       }()),
       "2b", {"6.6.4-1", "6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"pdfaid bound to another namespace", xmp([&] {
         // The same change for a packet of part 4, with the revision that part asks for. There the
         // case expects the missing identification alone beside the header's id.
         std::string p = Packet("<pdfaid:part>4</pdfaid:part><pdfaid:rev>2020</pdfaid:rev>");
         return p.erase(p.find("ns/id/"), 6);
       }()),
       "4", {"6.1.2-1", "6.7.3-1"}},
      {"no pdfaid", xmp(Packet("")), "3b", {"6.6.4-1"}},
      // Part 4 without a level provides no conformance at all, not even an empty one.
      {"empty pdfaid:conformance in part 4",
       xmp(Packet("<pdfaid:part>4</pdfaid:part><pdfaid:conformance></pdfaid:conformance><pdfaid:rev>2020</pdfaid:rev>")), "4",
       {"6.1.2-1", "6.7.3-3"}},
      // The identification is read under any prefix bound to its namespace; each property under
      // another prefix than pdfaid is a finding of its own.
      {"identification under the prefix pdfa", xmp(prefixed("pdfa", " pdfa:part=\"2\" pdfa:conformance=\"B\"")), "2b", {"6.6.4-4", "6.6.4-5"}},
      {"identification under the prefix pdfa", xmp(prefixed("pdfa", " pdfa:part=\"1\" pdfa:conformance=\"B\" pdfa:amd=\"x\"")), "1b",
       {"6.7.11-4", "6.7.11-5", "6.7.11-6"}},
      {"identification under the prefix pdfa", xmp(prefixed("pdfa", " pdfa:part=\"4\" pdfa:rev=\"2020\"")), "4",
       {"6.1.2-1", "6.7.3-4", "6.7.3-6"}},
      {"part under the prefix id, the rest under pdfaid",
       xmp(prefixed("id", " id:part=\"3\"", " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:conformance=\"B\" id:corr=\"1\"")), "3b",
       {"6.6.4-4", "6.6.4-7"}},
      {"identification under the prefix pdfaid in elements", xmp(prefixed("pdfaid", "", "", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")),
       "2b", {}},
      {"conformance u at level B", xmp(Packet("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>u</pdfaid:conformance>")), "2b", {}},
      {"conformance u at level B", xmp(Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>u</pdfaid:conformance>")), "1b",
       {"6.7.11-3"}},
      {"pdfaid:rev 2021", xmp(Packet("<pdfaid:part>4</pdfaid:part><pdfaid:rev>2021</pdfaid:rev>")), "4", {"6.1.2-1", "6.7.3-5"}},
      {"pdfaid:rev in part 2", xmp(Packet(id2b + "<pdfaid:rev>2020</pdfaid:rev>")), "2b", {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
      {"embedded PDF/A-2b file", [&] { return embeddedPdfA(2); }, "2b", {}},
      {"embedded PDF/A-3b file", [&] { return embeddedPdfA(3); }, "2b", {"6.8-5"}},
      // An embedded file must be the PDF/A file it claims to be.
      {"embedded file that claims PDF/A-2b and breaks it", [&] { return embeddedPdfA(2, "BX 1 2 Tx EX"); }, "2b", {"6.8-5"}},
      {"embedded text file", embedded, "2b", {"6.8-5"}},
      {"embedded text file", embedded, "3b", {"6.8-3", "6.8-4"}},
      {"embedded text file", embedded, "1b", {"6.1.11-2", "6.1.11-1"}},
      {"embedded text file", embedded, "4", {"6.1.2-1", "6.9-4", "6.9-3"}},
      {"no files in 4f", base, "4f", {"6.1.2-1", "6.9-5"}},
      {"untagged at level A", base, "2a", {"6.7.2.2-1", "6.7.3.3-1"}},
      {"tagged, Chapter mapped to Sect", [] { return Tagged(true); }, "2a", {}},
      {"tagged, bad tags and a type without mapping", [] { return Tagged(false); }, "1a", {"6.8.4-1", "6.8.3.4-1"}},
      {"tagged, bad tags and a type without mapping", [] { return Tagged(false); }, "1b", {}},
      {"shown font not embedded", drawn(helvetica, "BT /F 12 Tf (a) Tj ET"), "2b", {"6.2.11.4.1-1"}},
      {"font shown only invisibly", drawn(helvetica, "BT /F 12 Tf 3 Tr (a) Tj ET"), "2b", {}},
      {"font shown after Q restored it", drawn(helvetica, "BT /F 12 Tf q /F9 12 Tf Q 3 Tr (a) Tj ET"), "2b", {}},
      {"CMap Supplement reaches the CIDFont's", drawn(korean("2", "/Identity"), "q Q", korea2), "2b", {}},
      {"CMap Supplement below the CIDFont's", drawn(korean("3", "/Identity"), "q Q", korea2), "2b", {"6.2.11.3.1-1"}},
      {"CMap Supplement below the CIDFont's", drawn(korean("3", "/Identity"), "q Q", korea2), "1b", {}},
      {"CIDToGIDMap named other than Identity", drawn(korean("2", "/Other"), "q Q", korea2), "4", {"6.1.2-1", "6.2.10.3.2-1"}},
      // An embedded CMap names no CID above 65535, shown or not; part 4 has no such limit.
      {"CMap range up to CID 65535", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "1 begincidrange <0000> <00ff> 65280 endcidrange"), StreamObj("", "x")}), "2b", {}},
      {"CMap range beyond CID 65535", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "1 begincidrange <0000> <0100> 65280 endcidrange"), StreamObj("", "x")}), "2b", {"6.1.13-10"}},
      {"CMap char at CID 65536", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "1 begincidchar <20> 65536 endcidchar"), StreamObj("", "x")}), "1b", {"6.1.12-10"}},
      {"CMap char at CID 65536", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "1 begincidchar <20> 65536 endcidchar"), StreamObj("", "x")}), "4", {"6.1.2-1"}},
      // The CMap dictionary's WMode is the one its program sets (0 when either is silent).
      {"CMap dictionary and program both vertical", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>> /WMode 1", "/WMode 1 def"), StreamObj("", "x")}), "2b", {}},
      {"CMap dictionary vertical, program silent", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>> /WMode 1", "x"), StreamObj("", "x")}), "2b", {"6.2.11.3.3-2"}},
      // An embedded CMap may build only on a predefined CMap, by its UseCMap entry or its program.
      {"CMap using a predefined CMap", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>> /UseCMap /KSC-EUC-H", "/KSC-EUC-H usecmap"), StreamObj("", "x")}), "2b", {}},
      {"CMap whose UseCMap is not predefined", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>> /UseCMap /Private-H", "x"), StreamObj("", "x")}), "2b", {"6.2.11.3.3-3"}},
      {"CMap program using a CMap that is not predefined", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "/Private-H usecmap"), StreamObj("", "x")}), "4", {"6.1.2-1", "6.2.10.3.3-3"}},
      {"CMap program using a CMap that is not predefined", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "/Private-H usecmap"), StreamObj("", "x")}), "1b", {}},
      {"CMap program vertical, dictionary silent", drawn(korean("2", "/Identity"), "q Q", {StreamObj(" /Type /CMap /CMapName /K /CIDSystemInfo <</Registry (Adobe) /Ordering (Korea1) /Supplement 2>>", "/WMode 1 def"), StreamObj("", "x")}), "1b", {"6.3.3.3-2"}},
      {"CIDFontType2 without CIDToGIDMap shown invisibly", drawn(type0NoMap, "BT /F 12 Tf 3 Tr <0001> Tj ET", {StreamObj("", "x")}),
       "1b", {}},
      {"CIDFontType2 without CIDToGIDMap shown", drawn(type0NoMap, "BT /F 12 Tf <0001> Tj ET", {StreamObj("", "x")}), "1b", {"6.3.3.2-1"}},
      {"CIDFontType2 without CIDToGIDMap shown invisibly", drawn(type0NoMap, "BT /F 12 Tf 3 Tr <0001> Tj ET", {StreamObj("", "x")}),
       "2b", {"6.2.11.3.2-1"}},
      {"composite font without Unicode", drawn(type0, "BT /F 12 Tf <0001> Tj ET", {StreamObj("", "x")}), "2u", {"6.2.11.7.2-1"}},
      {"composite font without Unicode", drawn(type0, "BT /F 12 Tf <0001> Tj ET", {StreamObj("", "x")}), "2b", {}},
      {"simple font without Unicode", drawn(trueType, "BT /F 12 Tf <00> Tj ET", {StreamObj("", "x")}), "2u", {"6.2.11.7.2-2"}},
      {"simple font without Unicode", drawn(trueType, "BT /F 12 Tf <00> Tj ET", {StreamObj("", "x")}), "4", {"6.1.2-1"}},
      {"string of 40,000 bytes in the content", drawn(helvetica, "BT /F 12 Tf 3 Tr (" + std::string(40000, 'a') + ") Tj ET"), "2b",
       {"6.1.13-3"}},
      {"string of 70,000 bytes in a TJ array", drawn(helvetica, "BT /F 12 Tf 3 Tr [(" + std::string(70000, 'a') + ")] TJ ET"), "1b",
       {"6.1.12-3"}},
      {"font restored by Q shows the text", drawn(fontPair, "BT /F 12 Tf q /G 12 Tf Q (a) Tj ET"), "2b", {"6.2.11.4.1-1"}},
      {"font restored by Q shows the text", drawn(fontPair, "BT /G 12 Tf q /F 12 Tf Q (a) Tj ET"), "2b", {}},
      {"ToUnicode gives 0000", drawn(trueTypeToUnicode, "BT /F 12 Tf <00> Tj ET", {StreamObj("", "x"), StreamObj("", zeroCMap)}), "4",
       {"6.1.2-1", "6.2.10.7-1"}},
      {"ToUnicode gives 0000", drawn(trueTypeToUnicode, "BT /F 12 Tf <00> Tj ET", {StreamObj("", "x"), StreamObj("", zeroCMap)}), "2b", {}},
      // Separation spaces of one colorant name, also those in the Colorants of a DeviceN space,
      // share their alternate space and tint transform.
      // Colorant names are UTF-8 from part 2 on; the names of resources need not be.
      {"colorant name that is not UTF-8", drawn("<</ColorSpace <</A [/Separation /Sp#E9 /DeviceRGB " + tint("1 0 0") + "]>>>>", "/A cs 1 sc"),
       "2b", {"6.1.8-1"}},
      {"colorant name that is not UTF-8", drawn("<</ColorSpace <</A [/Separation /Sp#E9 /DeviceRGB " + tint("1 0 0") + "]>>>>", "/A cs 1 sc"),
       "4", {"6.1.2-1", "6.1.7-1"}},
      {"colorant name that is not UTF-8", drawn("<</ColorSpace <</A [/Separation /Sp#E9 /DeviceRGB " + tint("1 0 0") + "]>>>>", "/A cs 1 sc"),
       "1b", {}},
      {"colorant name in UTF-8", drawn("<</ColorSpace <</A [/Separation /Sp#C3#A9 /DeviceRGB " + tint("1 0 0") + "]>>>>", "/A cs 1 sc"),
       "2b", {}},
      {"resource name that is not UTF-8", drawn("<</ColorSpace <</A#E9 " + spot("1 0 0") + ">>>>", "/A#E9 cs 1 sc"), "2b", {}},
      {"Separations of one name alike", drawn("<</ColorSpace <</A " + spot("1 0 0") + " /B " + spot("1 0 0") + ">>>>", "/A cs 1 sc /B cs 1 sc"),
       "2b", {}},
      {"Separations of one name, one tint transform direct, one indirect and compressed",
       drawn("<</ColorSpace <</A [/Separation /Spot /DeviceRGB 6 0 R] /B [/Separation /Spot /DeviceRGB 7 0 R]>>>>", "/A cs 1 sc /B cs 1 sc",
             {StreamObj(" /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{dup dup}"),
              StreamObj(" /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Filter /ASCIIHexDecode", "7B647570206475707D>")}),
       "2b", {}},
      {"Separations named All with different alternates",
       drawn("<</ColorSpace <</A [/Separation /All /DeviceRGB " + tint("1 0 0") + "] /B [/Separation /All /DeviceGray " +
                 "<</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>]>>>>",
             "/A cs 1 sc /B cs 1 sc"),
       "2b", {}},
      {"Separations of one name with different tint transforms",
       drawn("<</ColorSpace <</A " + spot("1 0 0") + " /B " + spot("0 1 0") + ">>>>", "/A cs 1 sc /B cs 1 sc"), "2b", {"6.2.4.4-2"}},
      {"DeviceN colorant unlike the Separation of its name",
       drawn("<</ColorSpace <</A " + spot("1 0 0") + " /N [/DeviceN [/Spot] /DeviceRGB " + tint("1 0 0") +
                 " <</Colorants <</Spot [/Separation /Spot /DeviceGray <</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>]>>>>]>>>>",
             "/A cs 1 sc /N cs 1 sc"),
       "4", {"6.1.2-1", "6.2.4.4-2"}},
      {"Type 3 width off by 1", type3("501", "500 0 d0"), "2b", {}},
      // A glyph procedure or a page that names resources it does not hold itself.
      {"Type 3 glyph using the page's graphics state", type3Inheriting, "2b", {"6.2.2-4"}},
      {"Type 3 glyph using the page's graphics state", type3Inheriting, "4", {"6.1.2-1", "6.2.2-2"}},
      {"Type 3 glyph using the page's graphics state", type3Inheriting, "1b", {}},
      {"page using the resources of the page tree", pageInheriting, "2b", {"6.2.2-4"}},
      {"Type 3 width off by 1.5", type3("501.5", "500 0 0 0 750 750 d1 0 0 750 750 re f"), "2b", {"6.2.11.5-1"}},
      {"Type 3 width off by 1.5", type3("501.5", "500 0 0 0 750 750 d1"), "1b", {"6.3.6-1"}},
      {"Type 3 glyph of d0 painted in DeviceCMYK", type3("500", "500 0 d0 0 0 0 1 k 0 0 750 750 re f"), "2b", {"6.2.4.3-3"}},
      {"Type 3 glyph of d1 painted in DeviceCMYK", type3("500", "500 0 0 0 750 750 d1 0 0 0 1 k 0 0 750 750 re f"), "2b", {}},
      {"Type 3 procedure without d0", type3("600", "0 0 750 750 re f"), "2b", {}},
      // A glyph that takes the text's colour is still content: its operators and images count.
      {"Type 3 glyph of d1 with an unknown operator", type3("500", "500 0 0 0 750 750 d1 1 2 Tx"), "1b", {"6.2.10-1"}},
      {"Type 3 glyph of d1 with an interpolated inline mask",
       type3("500", "500 0 0 0 750 750 d1 BI /W 1 /H 1 /IM true /I true ID\na\nEI"), "2b", {"6.2.8-3"}},
      {"image with an unknown rendering intent",
       drawn("<</XObject <</I 6 0 R>>>>", "/I Do", {StreamObj(image + " /BitsPerComponent 8 /Intent /Vivid", "abc")}), "1b", {"6.2.9-1"}},
      {"Type 3 shown only invisibly", type3("600", "500 0 d0", "3 Tr "), "2b", {}},
      {"no output intent, DeviceGray", [] {
         TFixture fx;
         fx.IntentProfile = {};
         // An indexed space rests on its base: two entries of one grey byte each over DeviceGray.
         // Without an output intent the base has no cover, and the finding is that of DeviceGray.
         fx.Resources = "<</ColorSpace <</G [/Indexed /DeviceGray 1 <0000>]>>>>";
         fx.Content = "/G cs";
         return fx.Build();
       },
       "2b",
       {"6.2.4.3-4"}},
  };
  TTempDir dir;
  TFixtureFolder folder;
  // qpdf is optional here. Where it is present it confirms that the fixtures are sound PDF apart
  // from the rule they break, so a finding cannot come from an accident in the file's structure.
  const bool qpdf = HaveOracle("qpdf");
  std::set<std::string> checked;  // a fixture built alike for several variants is checked once
  for (const TCase& c : cases) {
    const std::string pdf = c.Make();
    EXPECT_EQ(Validate(pdf, c.Flavour), c.Expected) << c.Name << " / " << c.Flavour;
    folder.Add(pdf, c.Flavour);
    // The set is consulted only when qpdf is there. The insert tells by its second value whether
    // the text is new, so rows that reuse a builder for another variant do not start the tool
    // again.
    if (qpdf && checked.insert(pdf).second) {
      WriteText(dir.File("f.pdf"), pdf);
      const TRunResult r = RunProgram({"qpdf", "--check", dir.File("f.pdf")});
      EXPECT_EQ(r.ExitCode, 0) << c.Name << "\n" << r.Output;
    }
  }
  folder.Check();
}

// A page tree other readers cannot walk is a finding in every part, whatever else is right;
// the same file with a sound tree has none.
TEST(PdfAValidate, DamagedPageTreeIsAFinding) {
  // The message is a part of the expected German text, and an empty one marks the sound tree. The
  // numbers in the messages are object numbers: 2 is the tree's root and 3 the page. An entry "0 0
  // R" is null, because object 0 is never in use.
  struct {
    const char* Name;
    const char* Pages;
    const char* Message;
  } cases[] = {
      {"sound", "<</Type /Pages /Kids [3 0 R] /Count 1>>", ""},
      {"null kid", "<</Type /Pages /Kids [3 0 R 0 0 R] /Count 1>>", "Eintrag 2 in /Kids von Objekt 2"},
      {"count one too many", "<</Type /Pages /Kids [3 0 R] /Count 2>>", "/Count 2 in Objekt 2, aber 1 Seiten"},
      {"root lists itself", "<</Type /Pages /Kids [2 0 R 3 0 R] /Count 1>>", "Objekt 2 kommt mehrfach vor"},
      {"duplicate kid", "<</Type /Pages /Kids [3 0 R 3 0 R] /Count 1>>", "Objekt 3 kommt mehrfach vor"},
  };
  for (const auto& c : cases) {
    TFixture fx;
    fx.Pages = c.Pages;
    // The loop proves that the rule exists in all four parts under the same id. The file stays the
    // same; only the claim added after loading differs.
    for (const char* flavour : {"1b", "2b", "3b", "4"}) {
      SCOPED_TRACE(std::string(c.Name) + " " + flavour);
      TpdfAFlavour f;
      ASSERT_TRUE(TpdfAFlavour::TryParse(flavour, f));
      auto doc = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
      Claim(doc.get(), f);
      // Other findings are set aside, since in part 4 the 1.x header is reported as well. Exactly
      // one issue may be left for this rule, although a page listed twice breaks two things: it
      // appears again, and the count still says 1.
      std::vector<TpdfAIssue> tree;
      for (const TpdfAIssue& i : PdfValidateA(doc.get(), f))
        if (i.Rule() == "6.1.1-1") tree.push_back(i);
      if (*c.Message == 0) {
        EXPECT_TRUE(tree.empty());
      } else {
        ASSERT_EQ(tree.size(), 1u);
        EXPECT_NE(tree[0].Message.find(c.Message), std::string::npos) << tree[0].Message;
      }
    }
  }
}

// Known or unknown is the decoded operator's; the finding names the word as the file has it.
// PostScript is outside the operator table; the inline image's own words are inside it.
TEST(PdfAValidate, UnknownOperatorsAreNamedAsRead) {
  // Content, the word to be named and the number of occurrences. "0 g Tx bar" has two unknown
  // words: the first one gives the message and the second raises the count to 2. The words that
  // open and close inline image data are known even when they stand alone, so they give nothing.
  struct {
    const char* Content;
    const char* Named;  // "" for no finding
    int Count;
  } cases[] = {
      {"0 g 0 0 5 5 re f foo", "foo", 1},
      {"0 g Tx bar", "Tx", 2},  // a near miss of a known word; both merge into one finding
      {"PS", "PS", 1},
      {"0 g 0 0 5 5 re f EI ID", "", 0},
      {"q 0 0 5 5 re W n Q", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Content);
    TFixture fx;
    fx.Content = c.Content;
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
    std::vector<TpdfAIssue> unknown;
    for (const TpdfAIssue& i : PdfValidateA(doc.get(), TpdfAFlavour::Make(2, u'B')))
      if (i.Message.starts_with("Unbekannter Operator")) unknown.push_back(i);
    if (*c.Named == 0) {
      // gtest evaluates the text behind the arrows only when the check fails, and it fails only
      // when the list has an entry, so the first element exists whenever it is read.
      EXPECT_TRUE(unknown.empty()) << unknown[0].Message;
      continue;
    }
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].Message, std::string("Unbekannter Operator im Inhalt: ") + c.Named);
    EXPECT_EQ(unknown[0].Count, c.Count);
  }
}

// Made by our own writer: must give no finding in the structure, limits, catalog and colour checks.
TEST(PdfAValidate, OwnWriterOutputIsClean) {
  // Builds a document through the public interface alone, where the other tests write PDF text.
  // The order of steps follows ownership: an object is filled, then moved into the document, and
  // what comes back is its number or a reference for the next object to use.
  auto doc = TpdfDocument::Create();
  TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  auto profile = std::make_unique<TpdfStream>(nullptr, SRgbLikeProfile());
  profile->Dict()->PutInt("N", 3);
  // The number is needed for DestOutputProfile, so the profile is added before the intent is
  // finished. The stream's dictionary can be changed only before the move.
  const int32_t profileNum = doc->AddObject(std::move(profile));
  auto intent = std::make_unique<TpdfDict>();
  intent->PutName("Type", "OutputIntent");
  intent->PutName("S", "GTS_PDFA1");
  intent->PutText("OutputConditionIdentifier", "sRGB");
  intent->PutRef("DestOutputProfile", profileNum, 0);
  auto intents = std::make_unique<TpdfArray>();
  intents->Add(doc->AddRef(std::move(intent)));
  doc->Catalog()->Put("OutputIntents", std::move(intents));
  // One pixel with three components of 8 bits takes exactly three bytes, so the data fits what the
  // dictionary says.
  auto image = std::make_unique<TpdfStream>(nullptr, TBytes{1, 2, 3});
  image->Dict()->PutName("Type", "XObject");
  image->Dict()->PutName("Subtype", "Image");
  image->Dict()->PutInt("Width", 1);
  image->Dict()->PutInt("Height", 1);
  image->Dict()->PutName("ColorSpace", "DeviceRGB");
  image->Dict()->PutInt("BitsPerComponent", 8);
  auto xobjects = std::make_unique<TpdfDict>();
  xobjects->Put("Im1", doc->AddRef(std::move(image)));
  page->ResourcesForWrite()->Put("XObject", std::move(xobjects));
  page->SetContentData(ToBytes("q 10 0 0 10 0 0 cm /Im1 Do Q\n"), true);
  TpdfMetadata meta;
  meta.Title = "Sauber";
  meta.PdfAPart = 2;
  meta.PdfAConformance = "B";
  // The title, part and conformance are set before the save into the document, since the packet is
  // written from them. Here the document makes its own claim, and Claim is not used anywhere in
  // this test.
  meta.Save(doc.get(), true);
  const TBytes bytes = doc->SaveToBytes();

  // The written bytes are loaded again, so the checks that read the file itself, such as those of
  // headers, trailers and stream ends, see what the writer really produced and not the objects in
  // memory.
  auto loaded = TpdfDocument::LoadFromBytes(bytes);
  // Clean as the variant it claims; another part differs only in the identification.
  const std::pair<const char*, const char*> runs[] = {{"2b", ""}, {"1b", "6.7.11: pdfaid:part ist 2, erwartet 1.\n"},
                                                      {"3b", "6.6.4: pdfaid:part ist 2, erwartet 3.\n"}};
  for (const auto& [f, expected] : runs) {
    TpdfAFlavour flavour;
    ASSERT_TRUE(TpdfAFlavour::TryParse(f, flavour));
    EXPECT_EQ(PdfAIssuesText(PdfValidateA(loaded.get(), flavour)), expected) << f;
  }
  TpdfAFlavour claimed;
  EXPECT_TRUE(PdfClaimedA(loaded.get(), claimed));
  EXPECT_EQ(claimed.Name(), "PDF/A-2b");
  // Object streams and a cross-reference stream keep the lexical rules as well.
  TpdfSaveOptions packed;
  packed.ObjectStreams = true;
  const TBytes packedBytes = loaded->SaveToBytes(packed);
  // Makes sure that the option took effect. Without object streams in the output the check below
  // would only repeat the first one.
  ASSERT_NE(Str(packedBytes).find("ObjStm"), std::string::npos);
  auto compact = TpdfDocument::LoadFromBytes(packedBytes);
  EXPECT_EQ(PdfAIssuesText(PdfValidateA(compact.get(), TpdfAFlavour::Make(2, u'B'))), "");
  if (HaveOracle("qpdf")) {
    TTempDir dir;
    WriteAllBytes(dir.File("clean.pdf"), bytes);
    EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("clean.pdf")}).ExitCode, 0);
  }
}

TEST(PdfAValidate, HeaderEdgeCases) {
  // The header is nine bytes, the eight of "%PDF-1.4" and a line feed, and is replaced by each
  // case's own. Heads of other lengths move the objects away from the offsets in the table, so
  // those cases also depend on the loader coping with the shift; they expect no finding for it.
  const std::string body = TFixture().Build().substr(9);  // from the binary comment on
  struct TCase {
    std::string Head;
    const char* Flavour;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"%PDF-1.4\n", "1b", {}},
      {"%PDF-1.4\n", "3b", {}},
      {"%PDF-1.4\n", "4", {"6.1.2-1"}},
      {"%PDF-1.7 \n", "1b", {}},
      {"%PDF-1.7 \n", "2b", {"6.1.2-1"}},
      {"%PDF-1.8\n", "2b", {"6.1.2-1"}},
      {"%PDF-2.0\n", "4", {}},
      {"abc%PDF-1.4\n", "1b", {"6.1.2-1"}},
      {"%PDF-1.4\r\n", "2b", {}},
      {"%PDF-1.4\r\r", "2b", {"6.1.2-2"}},
  };
  for (const TCase& c : cases) {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(c.Head + body));
    TpdfAFlavour f;
    ASSERT_TRUE(TpdfAFlavour::TryParse(c.Flavour, f));
    Claim(doc.get(), f);
    const auto issues = PdfValidateA(doc.get(), f);
    EXPECT_EQ(Rules(issues), c.Expected) << c.Head << " " << c.Flavour;
    // Of the cases with this head only the one for part 4 gives a finding, and there the header is
    // the first issue. The message quotes the header as found, without its line end.
    if (!issues.empty() && c.Head == "%PDF-1.4\n") {
      EXPECT_EQ(issues[0].Message, "Dateikopf muss %PDF-2.n sein: %PDF-1.4");
    }
  }
  // Data after the last marker counts however long it runs, also past the stretch at the end
  // that is looked at first.
  for (const size_t tail : {size_t{1}, size_t{5000}}) {
    const std::string pdf = TFixture().Build() + std::string(tail, 'x');
    EXPECT_EQ(Validate(pdf, "2b"), std::vector<std::string>{"6.1.3-3"}) << tail;
  }
  // A linearized file: startxref names the first-page section, whose Prev is the main one; in
  // part 1 the IDs of both trailers agree where both have one.
  auto linearized = [](const std::string& AFirstId, const std::string& AMainId) {
    // Objects 1 to 5 are the linearization dictionary, catalog, page tree, page and content. The
    // dictionary's values are placeholders that merely have to be present; what is tested is the
    // pair of trailers.
    const std::vector<std::string> objs = {
        "<</Linearized 1 /L 1000 /O 4 /E 0 /N 1 /T 0 /H [0 0]>>", "<</Type /Catalog /Pages 3 0 R>>",
        "<</Type /Pages /Kids [4 0 R] /Count 1>>", "<</Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Resources <<>> /Contents 5 0 R>>",
        StreamObj("", "q Q")};
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t first = pdf.size();
    std::string table = "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
      // An entry of the table is 20 bytes long: ten digits, a blank, five digits, a blank, the
      // letter, a blank and the line feed. The buffer of 32 holds that and the closing zero.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      table += line;
    }
    // The main section's offset is written in the first one: two rounds settle its digits.
    std::string section;
    size_t main = first;
    // The first round writes a provisional Prev and measures the section; the second writes the
    // offset found in this way. The offset cannot be known earlier because it lies behind the very
    // section that names it.
    for (int round = 0; round < 2; ++round) {
      section = table + "trailer\n<</Size 6 /Root 2 0 R" + AFirstId + " /Prev " + std::to_string(main) + ">>\nstartxref\n0\n%%EOF\n";
      main = first + section.size();
    }
    // The last startxref names the first section, not the one directly before it. The main section
    // follows with a table for object 0 only and no Root, so catalog and objects are found through
    // the first section.
    return pdf + section + "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 6" + AMainId + ">>\nstartxref\n" + std::to_string(first) +
           "\n%%EOF\n";
  };
  // The two IDs share their first string and differ in the second. Part 1 compares both trailers
  // and reports the difference as 6.1.3-4; part 2 does not. A main trailer without an ID is
  // accepted, but a first trailer without one is not, even though the other has it.
  const std::string a = " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
  const std::string b = " /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]";
  EXPECT_EQ(Validate(linearized(a, a), "1b"), std::vector<std::string>{});
  EXPECT_EQ(Validate(linearized(a, ""), "1b"), std::vector<std::string>{});
  EXPECT_EQ(Validate(linearized(a, b), "1b"), std::vector<std::string>{"6.1.3-4"});
  EXPECT_EQ(Validate(linearized(a, b), "2b"), std::vector<std::string>{});
  EXPECT_EQ(Validate(linearized("", a), "1b"), std::vector<std::string>{"6.1.3-1"});
}

// Lexical syntax the reader reads past. Each case edits the bytes of a sound fixture in place
// (the offsets stay), so only its own fault shows; part 4 runs with a 2.0 header.
TEST(PdfAValidate, LexicalSyntax) {
  // The string under X gives the cases 13 bytes of room to write other values into. The key Y in
  // object 6 is used for the same purpose in an object nothing refers to.
  TFixture base;
  base.CatalogExtra = " /X (abcdefgh)";
  // An object the cross-reference table lists but nothing refers to: it counts as well.
  base.Extra = {"<</Y (y)>>"};
  const std::string sound = base.Build();
  struct TCase {
    const char* Name;
    std::string From, To;
    // The expected ids for parts 1, 2 and 4, in that order. The same syntax has other clause
    // numbers in each part, and part 1 often gathers under one id what the later parts separate:
    // an odd count of hex digits and a byte that is no digit are both 6.1.6-1 there.
    std::vector<std::string> A1, A2, A4;
  };
  const std::string x = "/X (abcdefgh)";
  // The text a content stream has after Build. The first three cases that change it keep its
  // length, and the Length values are chosen against the data: "q Q" has 3 bytes, so 2 is too
  // short and 4 takes in the line end.
  const std::string content = "/Length 3>>\nstream\nq Q\nendstream";
  const TCase cases[] = {
      {"sound", "", "", {}, {}, {}},
      {"hex string with white space and both cases", x, "/X <4a 4B\n>", {}, {}, {}},
      {"odd hex digits", x, "/X <4A4>", {"6.1.6-1"}, {"6.1.6-1"}, {"6.1.5-1"}},
      {"a byte that is no hex digit", x, "/X <4AG>", {"6.1.6-1"}, {"6.1.6-2"}, {"6.1.5-2"}},
      {"in an object nothing refers to", "/Y (y)", "/Y <y>", {"6.1.6-1"}, {"6.1.6-2"}, {"6.1.5-2"}},
      // Only font, colorant and structure type names must be UTF-8.
      {"other name that is not UTF-8", x, "/X /x#E9", {}, {}, {}},
      {"stream keyword and CR", content, "/Length 3>>\nstream\rq Q\nendstream", {"6.1.7-2"}, {"6.1.7.1-1"}, {"6.1.6.1-1"}},
      {"stream keyword and CR LF", content, "/Length 3>>stream\r\nq Q\nendstream", {}, {}, {}},
      {"Length too short", content, "/Length 2>>\nstream\nq Q\nendstream", {"6.1.7-1"}, {"6.1.7.1-1"}, {"6.1.6.1-1"}},
      {"Length that counts the EOL", content, "/Length 4>>\nstream\nq Q\rendstream", {"6.1.7-1"}, {"6.1.7.1-1"}, {"6.1.6.1-1"}},
      {"white space between the data and the EOL", content, "/Length 2>>\nstream\nq  \nendstream", {"6.1.7-1"}, {"6.1.7.1-1"}, {"6.1.6.1-1"}},
      {"endstream without EOL", content, "/Length 3>>\nstream\nq Q endstream", {"6.1.7-1", "6.1.7-2"}, {"6.1.7.1-1", "6.1.7.1-2"}, {"6.1.6.1-1"}},
      {"endstream after CR LF", content, "/Length 2>>\nstream\nq \r\nendstream", {}, {}, {}},
      {"two blanks in the header", "2 0 obj\n<</Type /Pages", "2  0 obj\n<</Type/Pages", {"6.1.8-1"}, {"6.1.9-1"}, {"6.1.8-1"}},
      {"tabs in the header", "2 0 obj\n", "2\t0\tobj\n", {}, {}, {}},
      {"obj without EOL after it", "2 0 obj\n<</Type /Pages", "2 0  obj <</Type/Pages", {"6.1.8-1"}, {"6.1.9-2", "6.1.9-3"}, {"6.1.8-1"}},
      {"blank before endobj", ">>\nendobj\n3 0 obj", ">> endobj\n3 0 obj", {"6.1.8-1"}, {"6.1.9-3"}, {"6.1.8-1"}},
      {"endobj and the next object on one line", ">>\nendobj\n3 0 obj", ">>\nendobj 3 0 obj", {"6.1.8-1"}, {"6.1.9-3"}, {"6.1.8-1"}},
      {"xref with CR LF", "xref\n0 ", "xref\r\n0 ", {}, {}, {}},
      {"xref and a blank line", "xref\n0 ", "xref\n\n0 ", {"6.1.4-2"}, {"6.1.4-2"}, {"6.1.4-2"}},
      {"subsection header with two blanks", "xref\n0 ", "xref\n0  ", {"6.1.4-1"}, {}, {}},
  };
  for (const TCase& c : cases) {
    std::string pdf = sound;
    if (!c.From.empty()) {
      const size_t at = pdf.find(c.From);
      ASSERT_NE(at, std::string::npos) << c.Name;
      // For X the replacement is filled up with blanks to the 13 bytes of the old text, so "/X
      // <4A4>" gets five. Blanks behind a value mean nothing in a dictionary, and the objects
      // behind it stay where the table says.
      std::string to = c.To;
      // Blanks after a value keep the offsets; the table itself may grow.
      if (c.From == x) to.resize(x.size(), ' ');
      // Guards the case table itself: a replacement of another length would move objects and add
      // faults that were not meant. The table may grow because it stands behind the objects and
      // its own start does not move.
      ASSERT_TRUE(to.size() == c.From.size() || c.From.starts_with("xref")) << c.Name;
      pdf.replace(at, c.From.size(), to);
    }
    EXPECT_EQ(Validate(pdf, "1b"), c.A1) << c.Name;
    EXPECT_EQ(Validate(pdf, "2b"), c.A2) << c.Name;
    // Eight bytes for eight, so the offsets hold once more. Without this the header would add its
    // finding to each of the part 4 lists.
    pdf.replace(0, 8, "%PDF-2.0");
    EXPECT_EQ(Validate(pdf, "4"), c.A4) << c.Name;
  }
  // Strings and names in content streams keep the rules too.
  TFixture drawn;
  // The dictionary is an operand in the content stream, so the strings are met by the reader of
  // operators and not by the one of objects. The faulty hex string is reported; the name that is
  // not UTF-8 beside it is not, as it names no font, colorant or structure type.
  drawn.Content = "/P <</A <4AG> /B /x#E9>> BDC EMC";
  EXPECT_EQ(Validate(drawn.Build(), "2b"), std::vector<std::string>{"6.1.6-2"});
  drawn.Content = "/P <</A <4a 4B>>> BDC EMC";
  EXPECT_EQ(Validate(drawn.Build(), "2b"), std::vector<std::string>{});
  // Bytes that the table does not list are not an object of the file.
  std::string pdf = sound;
  // The search text begins with a line feed so that the "xref" inside "startxref" does not match;
  // adding 1 then gives the offset of the table itself.
  const size_t xref = pdf.rfind("\nxref\n") + 1;
  const std::string stray = "9 0 obj\n<4G>\nendobj\n";
  pdf.insert(xref, stray);
  // Ten characters are skipped for "startxref" and its line feed. The inserted text is 20 bytes
  // long, so the table now starts that much later. The objects lie before it and keep their
  // offsets, and the table does not list the new object.
  pdf.replace(pdf.rfind("startxref\n") + 10, std::to_string(xref).size(), std::to_string(xref + stray.size()));
  EXPECT_EQ(Validate(pdf, "2b"), std::vector<std::string>{});
  // Saving writes sound syntax again.
  std::string bad = sound;
  // The replacement has the same 13 bytes as the text it takes the place of, so no padding is
  // needed. It holds a hex string with a byte that is no digit and a name that is not UTF-8.
  bad.replace(bad.find(x), x.size(), "/X<4G>/Y/x#E9");
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(bad));
  // The writer puts out the values as it understood them, not the bytes it read, so the broken hex
  // string comes out well formed. The claim is added after this second loading.
  auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  Claim(saved.get(), TpdfAFlavour::Make(2, u'B'));
  EXPECT_EQ(Rules(PdfValidateA(saved.get(), TpdfAFlavour::Make(2, u'B'))), std::vector<std::string>{});
}

// The form of extension schema descriptions: each case edits one piece of a complete
// description of a schema with a property and a value type with one field.
TEST(PdfAValidate, ExtensionSchemaForm) {
  // One schema with one property p, whose value type Point is described with the single field x.
  // The cases remove or change one piece of this text. Values are spread over elements and
  // attributes and the items use two ways of writing a resource, so the complete case already
  // covers more than one notation.
  const std::string sound =
      "<pdfaExtension:schemas xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\" "
      "xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\" xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\">"
      "<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Foo</pdfaSchema:schema>"
      "<pdfaSchema:namespaceURI>http://example.com/foo/</pdfaSchema:namespaceURI><pdfaSchema:prefix>foo</pdfaSchema:prefix>"
      "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>p</pdfaProperty:name>"
      "<pdfaProperty:valueType>Point</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
      "<pdfaProperty:description>P</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property>"
      "<pdfaSchema:valueType><rdf:Seq><rdf:li><rdf:Description pdfaType:type=\"Point\" pdfaType:prefix=\"pt\">"
      "<pdfaType:namespaceURI>http://example.com/point/</pdfaType:namespaceURI><pdfaType:description>D</pdfaType:description>"
      "<pdfaType:field><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaField:name>x</pdfaField:name>"
      "<pdfaField:valueType>Integer</pdfaField:valueType><pdfaField:description>X</pdfaField:description></rdf:li></rdf:Seq>"
      "</pdfaType:field></rdf:Description></rdf:li></rdf:Seq></pdfaSchema:valueType></rdf:li></rdf:Bag></pdfaExtension:schemas>";
  struct TCase {
    const char* Name;
    std::string From, To;
    std::vector<std::string> A1, A2;
  };
  const TCase cases[] = {
      {"complete", "", "", {}, {}},
      {"container under another prefix", "pdfaExtension:schemas", "ext:schemas xmlns:ext=\"http://www.aiim.org/pdfa/ns/extension/\"",
       {"6.7.8-1"}, {"6.6.2.3.3-1"}},
      {"container as a Seq", "<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>",
       "<rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>", {"6.7.8-1"}, {"6.6.2.3.3-1"}},
      {"schema without prefix", "<pdfaSchema:prefix>foo</pdfaSchema:prefix>", "", {"6.7.8-2"}, {"6.6.2.3.3-1"}},
      {"schema with an unknown field", "<pdfaSchema:prefix>foo</pdfaSchema:prefix>",
       "<pdfaSchema:prefix>foo</pdfaSchema:prefix><pdfaSchema:other>1</pdfaSchema:other>", {"6.7.8-2"}, {"6.6.2.3.3-1"}},
      {"properties in a Bag", "<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Bag>", {"6.7.8-2"}, {"6.6.2.3.3-1"}},
      {"schema fields under another prefix", "<pdfaSchema:schema>Foo</pdfaSchema:schema>",
       "<s:schema xmlns:s=\"http://www.aiim.org/pdfa/ns/schema#\">Foo</s:schema>", {"6.7.8-3"}, {"6.6.2.3.3-1"}},
      {"property without category", "<pdfaProperty:category>external</pdfaProperty:category>", "", {"6.7.8-4"}, {"6.6.2.3.3-2"}},
      {"property of another category", "<pdfaProperty:category>external</pdfaProperty:category>",
       "<pdfaProperty:category>public</pdfaProperty:category>", {"6.7.8-4"}, {"6.6.2.3.3-2"}},
      {"property fields under another prefix", "<pdfaProperty:name>p</pdfaProperty:name>",
       "<pp:name xmlns:pp=\"http://www.aiim.org/pdfa/ns/property#\">p</pp:name>", {"6.7.8-5"}, {"6.6.2.3.3-2"}},
      {"value type without description", "<pdfaType:description>D</pdfaType:description>", "", {"6.7.8-6"}, {"6.6.2.3.3-3"}},
      {"value type fields under another prefix", "pdfaType:prefix=\"pt\"", "t:prefix=\"pt\" xmlns:t=\"http://www.aiim.org/pdfa/ns/type#\"",
       {"6.7.8-7"}, {"6.6.2.3.3-3"}},
      {"field without description", "<pdfaField:description>X</pdfaField:description>", "", {"6.7.8-8"}, {"6.6.2.3.3-4"}},
      {"field under another prefix", "<pdfaField:name>x</pdfaField:name>", "<f:name xmlns:f=\"http://www.aiim.org/pdfa/ns/field#\">x</f:name>",
       {"6.7.8-9"}, {"6.6.2.3.3-4"}},
  };
  for (const TCase& c : cases) {
    std::string block = sound;
    if (!c.From.empty()) {
      const size_t at = block.find(c.From);
      ASSERT_NE(at, std::string::npos) << c.Name;
      block.replace(at, c.From.size(), c.To);
      // Only the first occurrence, the start tag, was renamed by the replacement above; the last
      // one is the end tag and must follow, 21 characters for the name. Left as it was, the packet
      // would not be well-formed and the case would show that fault instead.
      if (c.From == "pdfaExtension:schemas") block.replace(block.rfind("pdfaExtension:schemas"), 21, "ext:schemas");
      if (c.From.starts_with("<rdf:Bag>")) block.replace(block.rfind("</rdf:Bag>"), 10, "</rdf:Seq>");
      // Here the change was made in the middle of the text, so the matching end tag is found by
      // the tag that closes the property list behind it. The ten characters replaced are the end
      // tag of the inner list.
      if (c.From == "<pdfaSchema:property><rdf:Seq>") block.replace(block.find("</rdf:Seq></pdfaSchema:property>"), 10, "</rdf:Bag>");
    }
    // The same block is put into a packet for part 1 and one for part 2. Part 1 has separate ids
    // for the form and for the prefix of each kind of item, while part 2 has one for each kind.
    for (const char* part : {"1", "2"}) {
      TFixture fx;
      fx.Xmp = Packet("<pdfaid:part>" + std::string(part) + "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>" + block);
      EXPECT_EQ(Validate(fx.Build(), part[0] == '1' ? "1b" : "2b"), part[0] == '1' ? c.A1 : c.A2) << c.Name << " / " << part;
    }
  }
}

TEST(PdfAValidate, PartFourCatalogAndInfo) {
  // Gives the file a 2.0 header, so the lists here hold no header finding and an empty list really
  // means none. An Info dictionary, when wanted, is object 6, and its reference is appended to the
  // trailer behind the ID.
  auto v4 = [](const std::string& catalogExtra, const std::string& info) {
    TFixture fx;
    fx.CatalogExtra = catalogExtra;
    if (!info.empty()) {
      fx.Extra = {info};
      fx.Trailer += " /Info 6 0 R";
    }
    std::string pdf = fx.Build();
    pdf.replace(0, 8, "%PDF-2.0");
    return Validate(pdf, "4");
  };
  // Part 4 lets a file keep Info only where the catalog has PieceInfo, and then with ModDate
  // alone. The three calls show the permitted form, a further Title, and Info without PieceInfo,
  // each fault with an id of its own.
  EXPECT_EQ(v4(" /PieceInfo <<>>", "<</ModDate (D:20240101)>>"), std::vector<std::string>{});
  EXPECT_EQ(v4(" /PieceInfo <<>>", "<</Title (x) /ModDate (D:20240101)>>"), std::vector<std::string>{"6.1.3-5"});
  EXPECT_EQ(v4("", "<</ModDate (D:20240101)>>"), std::vector<std::string>{"6.1.3-4"});
  // Version has to name 2 with one digit behind the point. A 1.7 and a letter in place of the
  // digit give the same id; 2.0 passes.
  EXPECT_EQ(v4(" /Version /1.7", ""), std::vector<std::string>{"6.1.12-1"});
  EXPECT_EQ(v4(" /Version /2.A", ""), std::vector<std::string>{"6.1.12-1"});
  EXPECT_EQ(v4(" /Version /2.0", ""), std::vector<std::string>{});
  EXPECT_EQ(v4(" /AA <</WC 1 /WS 2 /E 3>>", ""), std::vector<std::string>{"6.6.3-1"});
  // Output intent with a reference to an external profile, and a v4 display profile.
  TFixture fx;
  // The last builder argument asks for a profile of major version 4. Part 2 accepts it for a
  // display, while part 1, which rests on the older ICC format, refuses the intent. The second
  // profile is of the scanner class and is refused in part 3.
  fx.IntentProfile = TIccBuilder("RGB ", "XYZ ", "mntr", 4).Build();
  std::string pdf = fx.Build();
  EXPECT_EQ(Validate(pdf, "2b"), std::vector<std::string>{});
  EXPECT_EQ(Validate(pdf, "1b"), std::vector<std::string>{"6.2.2-1"});
  fx.IntentProfile = TIccBuilder("RGB ", "XYZ ", "scnr").Build();
  EXPECT_EQ(Validate(fx.Build(), "3b"), std::vector<std::string>{"6.2.3-1"});
}

TEST(PdfAValidate, PartOneInfoAgreesWithXmp) {
  const std::string title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Bericht</rdf:li></rdf:Alt></dc:title>";
  // Puts the Info entries and the XMP properties side by side in one file. The packet claims part
  // 1 for a variant that begins with 1 and part 2 otherwise, so the comparison itself is all that
  // can fail; part 2 does not make it at all.
  auto check = [](const std::string& info, const std::string& props, const char* flavour = "1b") {
    TFixture fx;
    fx.Extra = {info};
    fx.Trailer += " /Info 6 0 R";
    const std::string part = flavour[0] == '1' ? "1" : "2";
    fx.Xmp = Packet("<pdfaid:part>" + part + "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>" + props);
    return Validate(fx.Build(), flavour);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(check("<</Title (Bericht)>>", title), V{});
  EXPECT_EQ(check("<</Title (Bericht 2)>>", title), V{"6.7.3-2"});
  EXPECT_EQ(check("<</Title (Bericht 2)>>", title, "2b"), V{});
  EXPECT_EQ(check("<</Author (Ann)>>", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"), V{});
  // Author is a single text while the creator is a list. A list of exactly one equal name agrees;
  // a second name in it already counts as a difference.
  EXPECT_EQ(check("<</Author (Ann)>>", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>"),
            V{"6.7.3-3"});
  EXPECT_EQ(check("<</Keywords (a, b)>>", ""), V{"6.7.3-5"});
  // Producer is written as a name and not as a string, and must still be compared as text. The
  // Creator in Info holds the five characters of an entity literally, so the packet has to escape
  // the ampersand once more; decoding the packet once, and Info not at all, makes the two equal.
  EXPECT_EQ(check("<</Producer /zef /Creator (A &amp; B)>>", "<pdf:Producer>zef</pdf:Producer><xmp:CreatorTool>A &amp;amp; B</xmp:CreatorTool>"), V{});
  EXPECT_EQ(check("<</Subject (x)>>", "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">y</rdf:li></rdf:Alt></dc:description>"),
            V{"6.7.3-4"});
  // Dates compare as instants, to the second.
  const std::string created = "<</CreationDate (D:20240101120000+01'00')>>";
  // Noon at an offset of one hour is 11:00 in UTC, so the two notations name the same instant. The
  // next call is one second later and is reported.
  EXPECT_EQ(check(created, "<xmp:CreateDate>2024-01-01T11:00:00Z</xmp:CreateDate>"), V{});
  EXPECT_EQ(check(created, "<xmp:CreateDate>2024-01-01T11:00:01Z</xmp:CreateDate>"), V{"6.7.3-1"});
  // A property is named by its namespace, whatever prefix the packet binds to it.
  EXPECT_EQ(check(created, "<xap:CreateDate xmlns:xap=\"http://ns.adobe.com/xap/1.0/\">2024-01-01T11:00:00Z</xap:CreateDate>"), V{});
  // The prefix is the usual one but bound to another namespace. The date then counts as missing
  // from the packet, and the property itself belongs to no known schema, so three ids come back.
  EXPECT_EQ(check(created, "<xmp:CreateDate xmlns:xmp=\"http://example.com/other/\">2024-01-01T11:00:00Z</xmp:CreateDate>"),
            (V{"6.7.9-2", "6.7.9-3", "6.7.3-1"}));
  EXPECT_EQ(check(created, ""), V{"6.7.3-1"});
  // A ModDate that cannot be read as a date gives the rule for that entry, and does not stop the
  // check or pass as equal.
  EXPECT_EQ(check("<</ModDate (gestern)>>", "<xmp:ModifyDate>2024-01-01T11:00:00Z</xmp:ModifyDate>"), V{"6.7.3-8"});
  // A reference that cannot be decoded is compared as written, not raised.
  EXPECT_EQ(check("<</Title (x)>>", "<dc:title><rdf:Alt><rdf:li>&#xD800;</rdf:li></rdf:Alt></dc:title>"), V{"6.7.3-2"});
  TFixture bad;
  // The part is a reference to a lone surrogate, which is no character. The packet then has no
  // usable part number and gives the finding of a missing identification; no exception may come
  // out.
  bad.Xmp = Packet("<pdfaid:part>&#xD800;</pdfaid:part>");
  EXPECT_EQ(Validate(bad.Build(), "2b"), V{"6.6.4-1"});

  // Without a packet only the texts can disagree.
  TFixture fx;
  fx.Extra = {"<</Title (Bericht) /CreationDate (D:20240101)>>"};
  fx.Trailer += " /Info 6 0 R";
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
  // This path calls the validator directly, because Validate would let Claim add a packet. The
  // missing packet is reported, and then the title, which has no counterpart. The date that Info
  // also holds gives nothing here.
  EXPECT_EQ(Rules(PdfValidateA(doc.get(), TpdfAFlavour::Make(1, u'B'))), (V{"6.7.2-1", "6.7.3-2"}));
}

TEST(PdfAValidate, OutputIntentsSharingOrCopyingAProfile) {
  TFixture same;
  same.Intents = "[4 0 R 6 0 R]";
  // The second intent names the same profile object, 5, which is permitted. What remains is the
  // entry that refers to an external profile, and that is the finding.
  same.Extra = {"<</Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 5 0 R /DestOutputProfileRef <<>>>>"};
  std::string pdf = same.Build();
  EXPECT_EQ(Validate(pdf, "2b"), std::vector<std::string>{"6.2.3-3"});
  TFixture copy = same;
  // The profile data is equal to that of object 5, yet it is another object. The rule asks that
  // the intents share one object, so equal contents do not help.
  copy.Extra = {"<</Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 7 0 R>>",
                StreamObj(" /N 3", Str(SRgbLikeProfile()))};
  EXPECT_EQ(Validate(copy.Build(), "2b"), std::vector<std::string>{"6.2.3-2"});
}

// Rules read from what their object is: an Info entry that is null is no entry, an empty
// configuration name is a name in part 4 (parts 2 and 3 want a name in it), the page's default spaces stop at a pattern's own content, a
// CMYK profile is the output intent's also when only its header's ID field differs, and a
// PDF/A-1 output intent may go without a profile only for a registered condition, and structure
// type names are UTF-8 in every level.
TEST(PdfAValidate, RulesReadFromTheirObjects) {
  TBytes cmyk = CmykProfile();
  // Clears the 16 bytes of the profile ID field in the header, offsets 84 to 99. The result is the
  // base for the two other profiles, so that they differ from it in known places only.
  std::fill(cmyk.begin() + 84, cmyk.begin() + 100, 0);
  TBytes withId = cmyk;
  // A profile's ID is the MD5 of its data with flags, rendering intent and ID set to zero. As
  // these are zero here, the hash of the whole data is the right value. Writing it in gives a
  // profile with other bytes but the same identity.
  const TBytes id = MD5(withId);  // flags and intent are zero already
  std::copy(id.begin(), id.end(), withId.begin() + 84);
  TBytes other = cmyk;  // a zero ID: its identity is its MD5, which differs
  // Changes the last byte and leaves the ID at zero, so the identity has to be computed from the
  // data and comes out different. It shows that the comparison does not take two zero IDs for
  // equal.
  other[other.size() - 1] ^= 1;
  auto iccCmyk = [&](const TBytes& AProfile) {
    TFixture fx;
    fx.IntentProfile = cmyk;
    fx.Resources = "<</ColorSpace <</CS0 [/ICCBased 6 0 R]>>>>";
    fx.Content = "/CS0 cs 0 0 0 1 sc 0 0 5 5 re f";
    fx.Extra = {StreamObj(" /N 4", Str(AProfile))};
    return fx.Build();
  };
  auto info = [](const std::string& AInfo) {
    TFixture fx;
    // Object 6 is the Info dictionary and object 7 is null. A Title that refers to 7 reads as null
    // and so counts as absent, just like one with null written in place.
    fx.Extra = {AInfo, "null"};
    fx.Trailer += " /Info 6 0 R";
    fx.Xmp = Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
    return fx.Build();
  };
  auto layers = [](const std::string& AConfig) {
    // One group, listed in Order, so that nothing but the configuration's name is in question. The
    // argument is either an empty Name or nothing at all, and the parts disagree on the first.
    TFixture fx;
    fx.CatalogExtra = " /OCProperties <</OCGs [6 0 R] /D <<" + AConfig + " /Order [6 0 R]>>>>";
    fx.Extra = {"<</Type /OCG /Name (L)>>"};
    return fx.Build();
  };
  // A coloured tiling pattern that paints in DeviceCMYK; APage and APattern are the page's and the
  // pattern's colour space resources.
  auto pattern = [](const std::string& APage, const std::string& APattern) {
    // The pattern is object 6 and the CMYK profile object 7. The default space can be put on the
    // page, in the pattern, or left out, to show whose resources count for the pattern's content:
    // those of the page do not reach into it.
    TFixture fx;
    fx.Resources = "<</ColorSpace <<" + APage + ">> /Pattern <</P 6 0 R>>>>";
    fx.Content = "/Pattern cs /P scn 0 0 5 5 re f";
    fx.Extra = {StreamObj(" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources <</ColorSpace <<" +
                              APattern + ">>>>",
                          "0 0 0 1 k 0 0 5 5 re f"),
                StreamObj(" /N 4", Str(CmykProfile()))};
    return fx.Build();
  };
  const std::string defaultCmyk = "/DefaultCMYK [/ICCBased 7 0 R]";
  auto intent = [](const std::string& AIdentifier) {
    TFixture fx;
    fx.Intents = "[6 0 R]";
    fx.Extra = {"<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (" + AIdentifier + ")>>"};
    return fx.Build();
  };
  // A structure tree whose element has type AType and whose role map maps AKey to P.
  auto tagged = [](const std::string& AType, const std::string& AKey) {
    // The type and the role map key are passed separately, as both have to be UTF-8. In "#C3#28"
    // the first byte announces a second one from 80 to BF and 28 is not in that range; "#C3#A4" is
    // a proper pair for one letter.
    TFixture fx;
    fx.CatalogExtra = " /StructTreeRoot 6 0 R /MarkInfo <</Marked true>>";
    fx.Extra = {"<</Type /StructTreeRoot /K 7 0 R /RoleMap <</" + AKey + " /P>>>>", "<</Type /StructElem /S /" + AType + " /P 6 0 R>>"};
    return fx.Build();
  };
  struct TCase {
    const char* Name;
    std::string Pdf;
    const char* Flavour;
    const char* Rule;
    // Says whether the one rule named is expected. These files may give further findings that have
    // no bearing on the point, so the whole list is not compared; it is only printed when a case
    // fails.
    bool Found;
  };
  const TCase cases[] = {
      {"structure type that is not UTF-8", tagged("Sp#C3#28", "Note"), "4", "6.1.7-1", true},
      {"structure type that is not UTF-8", tagged("Sp#C3#28", "Note"), "2b", "6.1.8-1", true},
      {"role map key that is not UTF-8", tagged("P", "N#C3#28"), "4", "6.1.7-1", true},
      {"structure types in UTF-8", tagged("Sp#C3#A4", "Note"), "4", "6.1.7-1", false},
      {"Info Title null through a reference", info("<</Title 7 0 R>>"), "1b", "6.7.3-2", false},
      {"Info Title null", info("<</Title null /Author 7 0 R>>"), "1b", "6.7.3-3", false},
      {"Info Title without dc:title", info("<</Title (x)>>"), "1b", "6.7.3-2", true},
      {"configuration with an empty Name", layers("/Name ()"), "2b", "6.9-1", true},
      {"configuration with an empty Name", layers("/Name ()"), "4", "6.10-1", false},
      {"configuration without Name", layers(""), "4", "6.10-1", true},
      {"pattern under the page's DefaultCMYK", pattern(defaultCmyk, ""), "2b", "6.2.4.3-3", true},
      {"pattern under the page's DefaultCMYK", pattern(defaultCmyk, ""), "4", "6.2.4.3-3", true},
      {"pattern with a DefaultCMYK of its own", pattern("", defaultCmyk), "2b", "6.2.4.3-3", false},
      {"CMYK profile equal to the intent's", iccCmyk(cmyk), "4", "6.2.4.2-3", true},
      {"CMYK profile equal to the intent's but for its ID", iccCmyk(withId), "4", "6.2.4.2-3", true},
      {"CMYK profile of other data", iccCmyk(other), "4", "6.2.4.2-3", false},
      {"output intent without profile for a custom condition", intent("Custom"), "1b", "6.2.2-1", true},
      {"output intent without profile for a registered condition", intent("FOGRA39"), "1b", "6.2.2-1", false},
  };
  for (const TCase& c : cases) {
    const auto rules = Validate(c.Pdf, c.Flavour);
    const bool found = std::find(rules.begin(), rules.end(), c.Rule) != rules.end();
    std::string all;
    for (const std::string& r : rules) all += " " + r;
    EXPECT_EQ(found, c.Found) << c.Name << " (" << c.Flavour << "):" << all;
  }
}

TEST(PdfAJpx, BoxScan) {
  // Builds one box: a length of four bytes with the highest first, a type of four letters, then
  // the content. The length takes in the eight bytes of the head, so a content of one byte gives
  // 9.
  auto box = [](const std::string& type, const std::string& content) {
    const uint32_t n = static_cast<uint32_t>(content.size() + 8);
    std::string b{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    return b + type + content;
  };
  const std::string sig = box("jP  ", "\r\n\x87\n");
  // The 14 bytes are height 4, width 4, three components, a depth byte of 7, which stands for 8
  // bits, and the compression type and two flags. The length is passed to the string because the
  // text starts with a zero byte.
  const std::string ihdr = box("ihdr", std::string("\0\0\0\4\0\0\0\4\0\3\7\7\0\0", 14));
  // The arguments of a colour box are the method 1, a precedence of 0, the approximation byte that
  // varies here, and the number 16 for sRGB. A box with approximation 1 marks the one to use, so
  // one such box among two is in order, while two with 0 are reported.
  auto colr = [&](char approx) { return box("colr", std::string("\1\0", 2) + approx + std::string("\0\0\0\x10", 4)); };
  auto problems = [](const std::string& s, bool cs) {
    return JpxProblems(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()), cs);
  };
  const TpdfJpxProblems none;
  EXPECT_EQ(problems(sig + box("jp2h", ihdr + colr(0)), false), none);
  EXPECT_EQ(problems(sig + box("jp2h", ihdr + colr(1) + colr(0)), false), none);
  EXPECT_EQ(problems(sig + box("jp2h", ihdr + colr(0) + colr(0)), false), TpdfJpxProblems().Include(jpColrCount));
  EXPECT_EQ(problems(sig + box("jp2h", ihdr + colr(0) + box("bpcc", "x")), false), TpdfJpxProblems().Include(jpBitDepth));
  // A bare codestream begins with its start marker and size marker and has no boxes. Nothing of
  // the header can be read, which sets the four problems; with the second argument true the two
  // that concern the colour box fall away.
  const std::string bare = std::string("\xFF\x4F\xFF\x51", 4) + std::string(20, '\0');
  EXPECT_EQ(problems(bare, false), TpdfJpxProblems().Include(jpChannels).Include(jpColrCount).Include(jpMeth).Include(jpBitDepth));
  EXPECT_EQ(problems(bare, true), TpdfJpxProblems().Include(jpChannels).Include(jpBitDepth));
  // A box whose length runs past the file ends the walk: what was read before stays.
  std::string past = sig + box("jp2h", ihdr + colr(0));
  // The length field claims about two billion bytes. The box stands behind a complete header, so
  // what has been read is kept and no problem is set.
  past += std::string("\x7F\xFF\xFF\xF0jp2c", 8) + "abc";
  EXPECT_EQ(problems(past, false), none);
  // Now the header box itself carries the excessive length. Its contents are present but must not
  // be read, so the number of channels and the depth stay unknown.
  std::string pastHead = sig + std::string("\x7F\xFF\xFF\xF0jp2h", 8) + ihdr + colr(0);
  EXPECT_EQ(problems(pastHead, true), TpdfJpxProblems().Include(jpChannels).Include(jpBitDepth));
}

// A JP2 from opj_compress whose colr box method is edited to 5.
TEST(PdfAJpx, EditedColrBoxFromOpenJpeg) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_dump");
  TTempDir dir;
  std::string ppm = "P6\n4 4\n255\n";
  // A picture of 4 by 4 pixels with three bytes each needs 48 bytes. The values rise in steps of 5
  // up to 235, so none leaves the range of a byte.
  for (int i = 0; i < 48; ++i) ppm += static_cast<char>(i * 5);
  WriteText(dir.File("a.ppm"), ppm);
  ASSERT_EQ(RunProgram({"opj_compress", "-i", dir.File("a.ppm"), "-o", dir.File("a.jp2"), "-n", "1"}).ExitCode, 0);
  std::string jp2 = ReadText(dir.File("a.jp2"));
  const size_t colr = jp2.find("colr");
  ASSERT_NE(colr, std::string::npos);
  auto validate = [&](const std::string& data) {
    TFixture fx;
    fx.Resources = "<</XObject <</Im1 6 0 R>>>>";
    fx.Content = "/Im1 Do";
    fx.Extra = {StreamObj(" /Type /XObject /Subtype /Image /Width 4 /Height 4 /Filter /JPXDecode", data)};
    return Validate(fx.Build(), "2b");
  };
  EXPECT_EQ(validate(jp2), std::vector<std::string>{});
  // The search found the type of the colour box. The four letters are skipped, and the byte behind
  // them is the method. The length of the file does not change, and the unedited file is validated
  // first to show that the finding comes from this byte.
  jp2[colr + 4] = 5;
  WriteText(dir.File("b.jp2"), jp2);
  // The tool's own message confirms that the edit landed on the method field, before our rule is
  // expected. The image dictionary names no ColorSpace, so the validator has to rely on the box.
  EXPECT_NE(RunProgram({"opj_dump", "-i", dir.File("b.jp2")}).Output.find("meth value is not a regular value"), std::string::npos);
  EXPECT_EQ(validate(jp2), std::vector<std::string>{"6.2.8.3-3"});
}

TEST(PdfAIcc, HeaderTestAgreesWithLittleCms) {
  ZEF_REQUIRE_TOOLS("transicc");
  TTempDir dir;
  struct TCase {
    const char* Name;
    TBytes Data;
    bool Ok;
  };
  TBytes truncated = SRgbLikeProfile();
  // An ICC header takes 128 bytes, so 100 do not even hold the header.
  truncated.resize(100);
  TBytes unsigned_ = SRgbLikeProfile();
  unsigned_[36] = 'x';
  TBytes tagsPastEnd = SRgbLikeProfile();
  // Behind the header, at offset 128, stands the number of tags with its highest byte first.
  // Setting that byte to 7f makes it more than two billion, far beyond what the data can hold.
  tagsPastEnd[128] = 0x7f;  // a tag table that would run far past the data
  const TCase cases[] = {{"rgb", SRgbLikeProfile(), true},
                         {"gray", GrayProfile(), true},
                         {"truncated", truncated, false},
                         {"without the acsp signature", unsigned_, false},
                         {"tag table past the end", tagsPastEnd, false}};
  for (const TCase& c : cases) {
    WriteAllBytes(dir.File("p.icc"), c.Data);
    // transicc reads colours from its input, so that is taken from the null device and the program
    // ends once the profiles are opened. What is compared is whether it could open the profile at
    // all.
    const TRunResult r = RunProgram({"/bin/sh", "-c", "transicc -n -i '" + dir.File("p.icc") + "' -o '*sRGB' </dev/null"});
    EXPECT_EQ(r.ExitCode == 0, c.Ok) << c.Name << r.Output;
    std::string cs;
    // Both judgements are compared with the expected value and not with each other, so a failure
    // tells which side is wrong.
    EXPECT_EQ(IccHeaderOk(c.Data, 2, false, cs), c.Ok) << c.Name;
  }
}

// Ghostscript's PDF/A output, which is not guaranteed to conform; every finding is listed here
// with its reason.
TEST(PdfAValidate, GhostscriptPdfA) {
  ZEF_REQUIRE_TOOLS("gs", "qpdf");
  ZEF_REQUIRE_FILES(kGsPdfaDef, kGsProfiles + "/srgb.icc");
  TTempDir dir;
  std::string def = ReadText(kGsPdfaDef);
  // The first mention is in a comment; the profile is named on the /ICCProfile line.
  const size_t at = def.find("/ICCProfile (srgb.icc)");
  ASSERT_NE(at, std::string::npos);
  // Twelve characters are skipped for the key and its blank, and the ten of the name in brackets
  // are replaced by the full path. The position was looked up together with the key, because the
  // bare file name also occurs earlier in a comment.
  def.replace(at + 12, 10, "(" + kGsProfiles + "/srgb.icc)");
  WriteText(dir.File("def.ps"), def);
  WriteText(dir.File("in.ps"),
            "%!PS\n/Helvetica findfont 12 scalefont setfont\n0.2 0.4 0.6 setrgbcolor 72 720 moveto (Hallo) show\n"
            "72 600 100 50 rectfill showpage\n");
  // Parts 1 to 3 are produced from the same page, which has text and a filled rectangle in RGB.
  // qpdf confirms the structure, the claim is read from the file, and the file is then judged as
  // what it claims; no finding may remain.
  for (int part = 1; part <= 3; ++part) {
    const std::string out = dir.File("gs" + std::to_string(part) + ".pdf");
    const TRunResult r = RunProgram({"gs", "-q", "-dPDFA=" + std::to_string(part), "-dBATCH", "-dNOPAUSE", "-dNOSAFER",
                                     "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                                     "-o", out, dir.File("def.ps"), dir.File("in.ps")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
    auto doc = TpdfDocument::LoadFromFile(out);
    TpdfAFlavour claimed;
    ASSERT_TRUE(PdfClaimedA(doc.get(), claimed)) << part;  // single-quoted attributes
    EXPECT_EQ(claimed.Name(), "PDF/A-" + std::to_string(part) + "b");
    EXPECT_EQ(PdfAIssuesText(PdfValidateA(doc.get(), claimed)), "") << part;
  }
}

// TrueType programs with chosen cmap subtables, made by fontTools.
TEST(PdfAValidate, TrueTypeCmapSubtables) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  TTempDir dir;
  // The script takes the output path and a list of pairs like "3.0,1.0", each a platform and an
  // encoding, and puts one cmap subtable for each into the font. For 3.0 the letter is mapped at
  // 41 and at F041, for 1.0 at 41 and at 01. The em has 1000 units, so advances and PDF widths are
  // the same numbers.
  WriteText(dir.File("mk.py"), R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
out, pairs = sys.argv[1], sys.argv[2]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({0x41: "A"})
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((250, 700)); pen.closePath()
g = pen.glyph()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": g})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
tables = []
for pair in pairs.split(","):
    p, e = (int(x) for x in pair.split("."))
    st = CmapSubtable.newSubtable(4)
    st.platformID, st.platEncID, st.language = p, e, 0
    st.cmap = {0x41: "A", 0xF041: "A"} if (p, e) == (3, 0) else {0x41: "A", 0x01: "A"} if (p, e) == (1, 0) else {0x41: "A"}
    tables.append(st)
fb.font["cmap"].tables = tables
fb.save(out)
)PY");
  // The same file is written again at each call, so its contents are read before the next one. The
  // script reports trouble through its exit code, and the output is shown then.
  auto program = [&](const std::string& pairs) {
    const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mk.py"), dir.File("f.ttf"), pairs});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ReadText(dir.File("f.ttf"));
  };
  // Symbolic fonts get flag 4 and no Encoding, the others 32 and WinAnsi. The text is placed
  // between brackets as it is, so a case can close the string and add operators: ") Tj 3 Tr (B"
  // becomes an empty string, invisible mode and then B. The width given is that of A; B has 500,
  // the advance of .notdef.
  auto pdf = [](const std::string& ttf, bool symbolic, const std::string& width = "600", const std::string& text = "A") {
    TFixture fx;
    fx.Resources = std::string("<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /Probe /FirstChar 65 /LastChar 66 /Widths [" + width + " 500]") +
                   (symbolic ? "" : " /Encoding /WinAnsiEncoding") + " /FontDescriptor 6 0 R>>>>>>";
    fx.Content = "BT /F 12 Tf (" + text + ") Tj ET";
    fx.Extra = {std::string("<</Type /FontDescriptor /FontName /Probe /Flags ") + (symbolic ? "4" : "32") +
                    " /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R>>",
                StreamObj("", ttf)};
    return fx.Build();
  };
  const std::string both = program("3.0,1.0"), symbolOnly = program("3.0"), unicode = program("3.1");
  // The table says it has two records, but its 12 bytes hold the head of 4 and one record of 8.
  // The complete one is returned, with the platform in the upper and the encoding in the lower 16
  // bits, so 3 and 0 give 30000 in hex.
  EXPECT_EQ(CmapSubtables(ToBytes(std::string("\0\0\0\2\0\3\0\0\0\0\0\0", 12))), std::vector<uint32_t>{0x30000});  // second record cut off
  CheckCases({
      {"symbolic, (3,0) and (1,0)", pdf(both, true), "2b", {}},
      {"symbolic, (3,0) and (1,0)", pdf(both, true), "4", {"6.1.2-1"}},
      {"symbolic, (3,0) and (1,0)", pdf(both, true), "1b", {"6.3.7-3"}},
      {"non-symbolic, only (3,0)", pdf(symbolOnly, false), "2b", {"6.2.11.6-1"}},
      {"non-symbolic, only (3,0)", pdf(symbolOnly, false), "4", {"6.1.2-1", "6.2.10.6-1"}},
      {"non-symbolic, (3,1)", pdf(unicode, false), "3b", {}},
      {"unreadable program", pdf("garbage", false), "2b", {}},
      {"width off by exactly 1", pdf(both, true, "601"), "2b", {}},
      {"width off by 1.001", pdf(both, true, "601.001"), "2b", {"6.2.11.5-1"}},
      {"glyph missing, .notdef width agrees", pdf(both, true, "600", "B"), "2b", {"6.2.11.4.1-2", "6.2.11.8-1"}},
      {"glyph missing, shown only invisibly", pdf(both, true, "600", ") Tj 3 Tr (B"), "2b", {"6.2.11.8-1"}},
      {"glyph missing, shown only invisibly", pdf(both, true, "600", ") Tj 3 Tr (B"), "1b", {"6.3.7-3"}},
      // Code 1 lies outside the Widths: its width is MissingWidth, 0, and not the glyph's 500.
      {"non-symbolic, a code without a glyph name", pdf(program("3.1,1.0"), false, "600", "\\001"), "2b",
       {"6.2.11.4.1-2", "6.2.11.8-1", "6.2.11.5-1"}},
  });
}

// CIDSet of a CID TrueType subset (ten glyphs, the last one empty, made by fontTools) and CharSet
// of a Type 1 subset.
TEST(PdfAValidate, SubsetCidSetAndCharSet) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  ZEF_REQUIRE_FILES(kNimbusSans);
  TTempDir dir;
  // The glyphs g1 to g9 follow .notdef, so a glyph's index is its CID under the identity map. The
  // last one has no outline, as if a subsetter had emptied its slot, which matters to the question
  // of whether a CIDSet has to list it.
  WriteText(dir.File("mk.py"), R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
names = [".notdef"] + ["g%d" % i for i in range(1, 10)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
def glyph(n):
    pen = TTGlyphPen(None)
    if n not in (".notdef", "g9"):  # g9 as a subsetter leaves a glyph it dropped: empty
        pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((500, 500)); pen.closePath()
    return pen.glyph()
fb.setupGlyf({n: glyph(n) for n in names})
fb.setupHorizontalMetrics({n: (600, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.save(sys.argv[1])
)PY");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mk.py"), dir.File("f.ttf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string ttf = ReadText(dir.File("f.ttf"));
  // A CID-keyed CFF program holding the CIDs 1, 2, 5 and 7.
  WriteText(dir.File("cff.py"), R"PY(import sys
from io import BytesIO
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect
names = [".notdef"] + ["cid%05d" % c for c in (1, 2, 5, 7)]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
cs = {}
for n in names:
    pen = T2CharStringPen(600, None)
    if n != ".notdef":
        pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((500, 500)); pen.closePath()
    cs[n] = pen.getCharString()
fb.setupCFF("Probe", {}, cs, {})
cff = fb.font["CFF "].cff
top = cff.topDictIndex[0]
top.ROS = ("Adobe", "Identity", 0)
top.CIDCount = 8
fd = FontDict()
fd.setCFF2(False)
fd.Private = top.Private
fd.FontName = "Probe"
top.FDArray = FDArrayIndex()
top.FDArray.append(fd)
top.FDSelect = FDSelect()
top.FDSelect.format = 3
top.FDSelect.gidArray = [0] * len(names)
top.rawDict.pop("Private", None)
del top.Private
out = BytesIO()
cff.compile(out, fb.font)
open(sys.argv[1], "wb").write(out.getvalue())
)PY");
  const TRunResult rc = RunProgram({"/usr/bin/python3", dir.File("cff.py"), dir.File("f.cff")});
  ASSERT_EQ(rc.ExitCode, 0) << rc.Output;
  const std::string cffProgram = ReadText(dir.File("f.cff"));
  // Objects 6 to 9 are the CIDFont, its descriptor, the CFF program and the CIDSet. The name has
  // the six letters and a plus sign that mark a subset, since the set is read for subsets only.
  auto cidCff = [&](const std::string& cidSet) {
    TFixture fx;
    fx.Resources = "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Probe /Encoding /Identity-H /DescendantFonts [6 0 R]>>>>>>";
    fx.Content = "BT /F 12 Tf <0001> Tj ET";
    fx.Extra = {"<</Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Probe /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
                "/Supplement 0>> /FontDescriptor 7 0 R /DW 600>>",
                "<</Type /FontDescriptor /FontName /ABCDEF+Probe /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                "/CapHeight 700 /StemV 80 /FontFile3 8 0 R /CIDSet 9 0 R>>",
                StreamObj(" /Subtype /CIDFontType0C", cffProgram), StreamObj("", cidSet)};
    return fx.Build();
  };
  // cidSet: the CIDSet bytes, "-" for none.
  auto cid = [&](const std::string& base, const std::string& cidSet) {
    // The name decides whether the font counts as a subset. With "-" the descriptor has no CIDSet
    // entry; the stream object 9 is still written but nothing refers to it, so the numbering is
    // the same in both forms.
    TFixture fx;
    fx.Resources = "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /" + base +
                   " /Encoding /Identity-H /DescendantFonts [6 0 R]>>>>>>";
    fx.Content = "BT /F 12 Tf <0001> Tj ET";
    fx.Extra = {"<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
                    " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor 7 0 R"
                    " /CIDToGIDMap /Identity /DW 600>>",
                "<</Type /FontDescriptor /FontName /" + base + " /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0"
                    " /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R" +
                    (cidSet == "-" ? "" : " /CIDSet 9 0 R") + ">>",
                StreamObj("", ttf), StreamObj("", cidSet)};
    return fx.Build();
  };
  // The program is the full font from the system, and only the tag in front of the name makes it a
  // subset. The names argument is the text of CharSet. Its width of 667 is the advance of A in
  // that font, so widths cause no finding.
  auto type1 = [&](const std::string& base, bool charSet, const std::string& names = "/A") {
    TFixture fx;
    fx.Resources = "<</Font <</F <</Type /Font /Subtype /Type1 /BaseFont /" + base +
                   " /FirstChar 65 /LastChar 65 /Widths [667] /FontDescriptor 6 0 R>>>>>>";
    fx.Content = "BT /F 12 Tf (A) Tj ET";
    fx.Extra = {"<</Type /FontDescriptor /FontName /" + base + " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0"
                    " /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 0 R" +
                    (charSet ? " /CharSet (" + names + ")" : "") + ">>",
                StreamObj("", ReadText(kNimbusSans))};
    return fx.Build();
  };
  // The highest bit of the first byte stands for CID 0. FF C0 therefore marks 0 to 9, FB 80 lacks
  // 5 and 9, FF 80 lacks 9, and a single FF ends at 7 and leaves out 8 and 9. Lengths are passed
  // with the texts so that they count as bytes.
  const std::string all("\xFF\xC0", 2), noFive("\xFB\x80", 2), noNine("\xFF\x80", 2), shortSet("\xFF", 1);
  // The sets for the CFF program are one byte each, for the CIDs 0, 1, 2, 5 and 7: E5 marks all of
  // them, E1 lacks 5 and E4 lacks 7. Part 1 asks for a CIDSet or CharSet in a subset, while the
  // later parts judge only one that is present, so "no CIDSet" passes in 2b.
  CheckCases({
      {"CIDSet complete", cid("ABCDEF+Probe", all), "1b", {}},
      {"no CIDSet", cid("ABCDEF+Probe", "-"), "1b", {"6.3.5-3"}},
      {"no CIDSet", cid("ABCDEF+Probe", "-"), "2b", {}},
      {"no CIDSet, no subset", cid("Probe", "-"), "1b", {}},
      {"CIDSet without CID 5 and CID 9", cid("ABCDEF+Probe", noFive), "1b", {"6.3.5-3"}},
      {"CIDSet without CID 5", cid("ABCDEF+Probe", noFive), "2b", {"6.2.11.4.2-2"}},
      {"CIDSet too short", cid("ABCDEF+Probe", shortSet), "3b", {"6.2.11.4.2-2"}},
      {"CIDSet without the empty CID 9", cid("ABCDEF+Probe", noNine), "1b", {}},
      {"CIDSet of a full font is not read", cid("Probe", shortSet), "2b", {}},
      // A CFF program names its glyphs by CID, whatever their glyph indices.
      {"CIDSet of a CFF program with all its CIDs", cidCff(std::string("\xE5", 1)), "1b", {}},
      {"CIDSet of a CFF program without CID 5", cidCff(std::string("\xE1", 1)), "2b", {"6.2.11.4.2-2"}},
      {"CIDSet of a CFF program without CID 7", cidCff(std::string("\xE4", 1)), "1b", {"6.3.5-3"}},
      {"Type 1 subset with CharSet", type1("ABCDEF+NimbusSans-Regular", true), "1b", {}},
      {"Type 1 subset without CharSet", type1("ABCDEF+NimbusSans-Regular", false), "1b", {"6.3.5-2"}},
      {"Type 1 subset with an empty CharSet", type1("ABCDEF+NimbusSans-Regular", true, ""), "1b", {"6.3.5-2"}},
      {"Type 1 subset whose CharSet misses the shown A", type1("ABCDEF+NimbusSans-Regular", true, "/B/C"), "2b",
       {"6.2.11.4.2-1"}},
      {"Type 1 subset without CharSet", type1("ABCDEF+NimbusSans-Regular", false), "2b", {}},
      {"Type 1 full font without CharSet", type1("NimbusSans-Regular", false), "1b", {}},
      {"Type 1 subset whose CharSet names a glyph the program lacks", type1("ABCDEF+NimbusSans-Regular", true, "/A/Zzz"), "2b",
       {"6.2.11.4.2-1"}},
      {"Type 1 subset whose CharSet names a glyph the program lacks", type1("ABCDEF+NimbusSans-Regular", true, "/A/Zzz"), "1b",
       {"6.3.5-2"}},
  });
  // PDF/UA-1 shares the rule.
  for (const auto& [names, expected] : {std::pair<std::string, bool>{"/A/B", false}, {"/A/Zzz", true}}) {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(type1("ABCDEF+NimbusSans-Regular", true, names)));
    const auto rules = Rules(PdfValidateAForUA(doc.get()));
    EXPECT_EQ(std::find(rules.begin(), rules.end(), "7.21.4.2-1") != rules.end(), expected) << names;
  }
}

// Fixtures from another writer: pikepdf (qpdf underneath) with object streams, one fault each.
TEST(PdfAValidate, PikepdfFixtures) {
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  TTempDir dir;
  // The second argument picks the fault; any other word, such as "plain", adds none. Object
  // streams are always asked for, which is why even the plain file breaks part 1 by its
  // cross-reference stream.
  WriteText(dir.File("mk.py"), R"PY(import sys, pikepdf
from pikepdf import Array, Dictionary, Name, String
out, kind = sys.argv[1], sys.argv[2]
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
page = pdf.pages[0]
if kind == "hidden":
    page.obj.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=[0, 0, 0, 0], F=6))])
elif kind == "launch":
    action = Dictionary(S=Name.Launch, F=String("x"))
    page.obj.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=[0, 0, 0, 0], F=4, A=action))])
elif kind == "attachment":
    pdf.attachments["a.txt"] = pikepdf.AttachedFileSpec(pdf, b"hallo", mime_type="text/plain")
pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate)
)PY");
  // Each kind is written to a file of its own and returned as text, so CheckCases can treat it
  // like a fixture built here.
  auto make = [&](const std::string& kind) {
    const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mk.py"), dir.File(kind + ".pdf"), kind});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ReadText(dir.File(kind + ".pdf"));
  };
  const std::string plain = make("plain"), hidden = make("hidden"), launch = make("launch"), attachment = make("attachment");
  CheckCases({
      {"pikepdf, no fault", plain, "2b", {}},
      {"pikepdf, cross-reference stream", plain, "1b", {"6.1.4-3"}},
      {"pikepdf, hidden annotation", hidden, "2b", {"6.3.2-2"}},
      {"pikepdf, Launch action", launch, "3b", {"6.5.1-1"}},
      {"pikepdf, embedded text file", attachment, "2b", {"6.8-5"}},
  });
}

// Glyphs and widths of CFF, OpenType, CID TrueType and Type 1 programs (made by fontTools,
// the Type 1 program from the URW fonts): three glyphs .notdef, A and B of widths 500, 600, 700.
TEST(PdfAValidate, ProgramGlyphsAndWidths) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  ZEF_REQUIRE_FILES(kNimbusSans);
  TTempDir dir;
  // Writes three programs from one set of glyphs: an OpenType font, the bare CFF table taken out
  // of it, and a TrueType font with two further slots. Index 1 is A with 600, 2 is B with 700, 3
  // is C without outline or advance and 4 is D without outline but with 250.
  WriteText(dir.File("mk.py"), R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
out = sys.argv[1]
names = [".notdef", "A", "B"]
widths = {".notdef": 500, "A": 600, "B": 700}
def common(fb):
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    fb.setupHorizontalMetrics({n: (w, 0) for n, w in widths.items()})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
def outline(pen):
    pen.moveTo((0, 0)); pen.lineTo((400, 0)); pen.lineTo((200, 600)); pen.closePath()
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
charStrings = {}
for n, w in widths.items():
    pen = T2CharStringPen(w, None)
    outline(pen)
    charStrings[n] = pen.getCharString()
fb.setupCFF("Probe", {"FullName": "Probe"}, charStrings, {})
common(fb)
fb.save(out + ".otf")
open(out + ".cff", "wb").write(TTFont(out + ".otf").getTableData("CFF "))
# The TrueType program also has a slot a subset emptied (C: no outline, no advance) and a
# glyph without outline that has its advance (D, as a space).
names += ["C", "D"]
widths.update({"C": 0, "D": 250})
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
glyphs = {}
for n in names:
    pen = TTGlyphPen(None)
    if n not in ("C", "D"):
        outline(pen)
    glyphs[n] = pen.glyph()
fb.setupGlyf(glyphs)
common(fb)
fb.save(out + ".ttf")
)PY");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mk.py"), dir.File("probe")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string cff = ReadText(dir.File("probe.cff")), otf = ReadText(dir.File("probe.otf")), ttf = ReadText(dir.File("probe.ttf"));
  // Without the programs the cases below would mostly pass or fail for the wrong reason, so
  // missing output ends the test here.
  ASSERT_FALSE(cff.empty() || otf.empty() || ttf.empty());
  const std::string descriptor = "<</Type /FontDescriptor /FontName /Probe /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0"
                                 " /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ";
  // A simple font: its dictionary entries after Subtype, the font file key and the program.
  auto simple = [&](const std::string& font, const std::string& fileKey, const std::string& fileDict, const std::string& program,
                    const std::string& show) {
    TFixture fx;
    fx.Resources = "<</Font <</F <</Type /Font /BaseFont /Probe /FontDescriptor 6 0 R " + font + ">>>>>>";
    fx.Content = "BT /F 12 Tf " + show + " ET";
    fx.Extra = {descriptor + fileKey + " 7 0 R>>", StreamObj(fileDict, program)};
    return fx.Build();
  };
  // The range runs from A to C, so three widths are needed, the third for a letter the program
  // lacks. The encoding can be replaced by one that sends the code of A to .notdef: the glyph then
  // exists but is not to be shown.
  auto type1C = [&](const std::string& widths, const std::string& show, const std::string& encoding = "/WinAnsiEncoding") {
    return simple("/Subtype /Type1 /FirstChar 65 /LastChar 67 /Widths [" + widths + "] /Encoding " + encoding, "/FontFile3",
                  " /Subtype /Type1C", cff, show);
  };
  // A composite font over a CIDFont of the subtype with the program, Identity-H codes.
  auto composite = [&](const std::string& cidFont, const std::string& fileKey, const std::string& fileDict, const std::string& program,
                       const std::string& widths, const std::string& codes) {
    TFixture fx;
    fx.Resources = "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /Probe /Encoding /Identity-H /DescendantFonts [6 0 R]>>>>>>";
    fx.Content = "BT /F 12 Tf <" + codes + "> Tj ET";
    fx.Extra = {"<</Type /Font /Subtype " + cidFont + " /BaseFont /Probe /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
                    "/Supplement 0>> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 1000 /W [1 [" + widths + "]]>>",
                descriptor + fileKey + " 8 0 R>>", StreamObj(fileDict, program)};
    return fx.Build();
  };
  auto cidCff = [&](const std::string& widths, const std::string& codes) {
    return composite("/CIDFontType0", "/FontFile3", " /Subtype /CIDFontType0C", cff, widths, codes);
  };
  auto cidOpenType = [&](const std::string& widths, const std::string& codes) {
    return composite("/CIDFontType0", "/FontFile3", " /Subtype /OpenType", otf, widths, codes);
  };
  auto cidTrueType = [&](const std::string& widths, const std::string& codes) {
    return composite("/CIDFontType2", "/FontFile2", "", ttf, widths, codes);
  };
  const std::string nimbus = ReadText(kNimbusSans);
  // The width of A in this program is 667. A value of 700 is 33 away, well past the tolerance of
  // 1.
  auto type1 = [&](const std::string& width) {
    return simple("/Subtype /Type1 /FirstChar 65 /LastChar 65 /Widths [" + width + "]", "/FontFile", "", nimbus, "(A) Tj");
  };
  const std::string missing = "6.2.11.4.1-2", notdef = "6.2.11.8-1", width = "6.2.11.5-1";
  // An exact difference of 1 passes and 1.001 does not. Code C in invisible mode gives nothing,
  // but one visible use later is enough. The slot emptied by subsetting counts as missing, whereas
  // D, which has no outline but keeps its advance, is an ordinary space and is judged by its
  // width.
  CheckCases({
      {"CFF, widths agree", type1C("600 700 0", "(AB) Tj"), "2b", {}},
      {"CFF, width off by 1", type1C("601 699 0", "(AB) Tj"), "2b", {}},
      {"CFF, width off by 1.001", type1C("600 701.001 0", "(AB) Tj"), "2b", {width}},
      {"CFF, glyph C missing", type1C("600 700 0", "(C) Tj"), "2b", {missing}},
      {"CFF, glyph C missing, shown only invisibly", type1C("600 700 0", "3 Tr (C) Tj"), "2b", {}},
      {"CFF, glyph C missing, shown invisibly, then visibly", type1C("600 700 0", "3 Tr (C) Tj 0 Tr (C) Tj"), "2b", {missing}},
      {"CFF, code mapped to .notdef", type1C("600 700 0", "(A) Tj", "<</Differences [65 /.notdef]>>"), "2b", {missing, notdef}},
      {"CFF, code mapped to .notdef", type1C("600 700 0", "(A) Tj", "<</Differences [65 /.notdef]>>"), "1b", {"6.3.5-1"}},
      {"CID CFF, widths agree", cidCff("600 700", "00010002"), "2b", {}},
      {"CID CFF, width differs", cidCff("600 650", "0002"), "2b", {width}},
      {"CID CFF, CID past the glyphs", cidCff("600 700", "0005"), "2b", {missing, notdef}},
      {"CID OpenType, widths agree", cidOpenType("600 700", "00010002"), "2b", {}},
      {"CID OpenType, width differs", cidOpenType("650 700", "0001"), "3b", {width}},
      {"CID OpenType, CID past the glyphs", cidOpenType("600 700", "0003"), "2b", {missing, notdef}},
      {"CID TrueType, widths agree", cidTrueType("600 700", "00010002"), "2b", {}},
      {"CID TrueType, width differs", cidTrueType("600 702", "0002"), "2b", {width}},
      {"CID TrueType, glyph slot emptied by the subset", cidTrueType("600 700 600", "0003"), "2b", {missing}},
      {"CID TrueType, glyph slot emptied by the subset", cidTrueType("600 700 600", "0003"), "4", {"6.1.2-1", "6.2.10.4.1-2"}},
      {"CID TrueType, glyph without outline that has its width", cidTrueType("600 700 0 250", "0004"), "2b", {}},
      {"CID TrueType, glyph without outline, width differs", cidTrueType("600 700 0 300", "0004"), "2b", {width}},
      {"CID TrueType, CID past the glyphs, .notdef width differs", cidTrueType("600 700", "0009"), "2b", {missing, notdef, width}},
      {"CID TrueType, CID past the glyphs, .notdef width differs", cidTrueType("600 700", "0009"), "4", {"6.1.2-1", "6.2.10.4.1-2", "6.2.10.9-1", "6.2.10.5-1"}},
      {"Type 1, width agrees", type1("667"), "2b", {}},
      {"Type 1, width differs", type1("700"), "2b", {width}},
  });
}

// pdffonts and the font findings agree on a shown composite font: its emb column with the
// embedding finding, and for an embedded font its sub column with the missing CIDSet of a
// subset and its uni column with the finding of codes without Unicode value (PDF/A-1a).
TEST(PdfAValidate, FontFindingsAgreeWithPdffonts) {
  ZEF_REQUIRE_TOOLS("pdffonts");
  TTempDir dir;
  const std::string program = ReadText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ZEF_REQUIRE(!program.empty(), "DejaVuSans.ttf");
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 begincodespacerange <0000> <FFFF> "
      "endcodespacerange 1 beginbfchar <0024> <0041> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  // Looks the rule up by its row in the column of part 1, the variant used in this test, so the
  // ids themselves need not be repeated here.
  auto has = [](const std::vector<std::string>& rules, int32_t row) {
    return std::find(rules.begin(), rules.end(), std::string(PdfAClauseCell(row, 1))) != rules.end();
  };
  for (int combo = 0; combo < 8; ++combo) {
    // The three bits of the counter switch the program, the subset name and the ToUnicode map, so
    // eight rounds cover all combinations. Round 5, for instance, has a program and a map but no
    // subset name.
    const bool embed = combo & 1, subset = combo & 2, unicode = combo & 4;
    const std::string name = subset ? "ABCDEF+DejaVuSans" : "DejaVuSans";
    TFixture fx;
    // Indirect: pdffonts reads no ToUnicode of a font dictionary written in place.
    fx.Resources = "<</Font <</F 6 0 R>>>>";
    fx.Content = "BT /F 12 Tf <0024> Tj ET";
    // Font, CIDFont, descriptor, program and map are the objects 6 to 10. The two streams are
    // written in each round, and only the references to them come and go, so the numbers stay the
    // same.
    fx.Extra = {"<</Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [7 0 R]" +
                    (unicode ? " /ToUnicode 10 0 R" : "") + ">>",
                "<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                    " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor 8 0 R /CIDToGIDMap /Identity>>",
                "<</Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
                    "/Descent -200 /CapHeight 700 /StemV 80" + (embed ? " /FontFile2 9 0 R>>" : ">>"),
                StreamObj("", program), StreamObj("", toUnicode)};
    const std::string pdf = fx.Build();
    WriteText(dir.File("f.pdf"), pdf);
    const TRunResult r = RunProgram({"pdffonts", dir.File("f.pdf")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // emb, sub and uni are the first three yes/no words of the font's line.
    std::istringstream lines(r.Output);
    std::string line, word;
    // Skips the heading and takes the line that begins with the font's name. With the loop ended
    // at the end of the output instead, no columns are found and the count below fails with the
    // output shown.
    while (std::getline(lines, line) && line.find(name) != 0) {
    }
    std::vector<bool> columns;
    std::istringstream words(line);
    while (columns.size() < 3 && words >> word)
      if (word == "yes" || word == "no") columns.push_back(word == "yes");
    ASSERT_EQ(columns.size(), 3u) << r.Output;
    EXPECT_EQ(columns, (std::vector<bool>{embed, subset, unicode})) << r.Output;
    const std::vector<std::string> rules = Validate(pdf, "1a");
    // The three findings are tied to the three columns. A missing CIDSet and missing Unicode
    // values are expected only for an embedded font, so the finding for the program stands alone
    // where there is none.
    EXPECT_EQ(has(rules, 76), !columns[0]) << combo;
    EXPECT_EQ(has(rules, 79), columns[0] && columns[1]) << combo;
    EXPECT_EQ(has(rules, 85), columns[0] && !columns[2]) << combo;
    // Adobe's CJK collections map to Unicode without a ToUnicode map.
    if (embed && !unicode) {
      std::string japan = pdf;
      // The new text has the same ten characters, two of them blanks, so the offsets stay. With
      // this collection the codes have a known way to Unicode, and the missing map is no longer a
      // finding.
      japan.replace(japan.find("(Identity) /Supplement"), 10, "(Japan1)  ");
      EXPECT_FALSE(has(Validate(japan, "1a"), 85)) << combo;
    }
  }
}

// pdfinfo reads the tree of the tagging fixtures as intended: the mapped one in full, while it
// refuses the unmapped type the validator reports.
TEST(PdfAValidate, TaggingFixturesAgreeWithPdfinfo) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  TTempDir dir;
  WriteText(dir.File("good.pdf"), Tagged(true));
  WriteText(dir.File("bad.pdf"), Tagged(false));
  // The tool prints the type each element has after the role map is applied, so Chapter appears as
  // Sect with its two kids indented below it. In the other file it refuses the top element, and
  // since that carries the rest, no Sect appears at all.
  const TRunResult good = RunProgram({"pdfinfo", "-struct", dir.File("good.pdf")});
  ASSERT_EQ(good.ExitCode, 0) << good.Output;
  EXPECT_NE(good.Output.find("Sect\n  Sect\n  P (block)\n"), std::string::npos) << good.Output;
  const TRunResult bad = RunProgram({"pdfinfo", "-struct", dir.File("bad.pdf")});
  EXPECT_NE(bad.Output.find("wrong type (Custom)"), std::string::npos) << bad.Output;
  EXPECT_EQ(bad.Output.find("Sect"), std::string::npos) << bad.Output;
}

// The tag-balance scan agrees with xmllint on packets that are well-formed or broken.
TEST(PdfAXmp, WellFormedAgreesWithXmllint) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Ok;
  };
  const TCase cases[] = {
      {"plain", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a>1</a></x:xmpmeta>", true},
      {"attributes after a line break", "<x:xmpmeta\n xmlns:x=\"adobe:ns:meta/\"><a\n b=\"1\">t</a></x:xmpmeta>", true},
      {"attributes after a tab", "<x:xmpmeta\txmlns:x=\"adobe:ns:meta/\"><a\tb='>'/></x:xmpmeta>", true},
      {"packet, comment and CDATA", "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><r><!-- <no> --><![CDATA[<no>]]></r><?xpacket end=\"w\"?>", true},
      {"crossed tags", "<r><a><b></a></b></r>", false},
      {"unclosed element", "<r><a></r>", false},
      {"tag without >", "<r><a</r>", false},
      {"open comment", "<r><!-- x</r>", false},
      {"open quote", "<r a=\"1></r>", false},
  };
  const bool xmllint = HaveOracle("xmllint");
  TTempDir dir;
  for (const TCase& c : cases) {
    EXPECT_EQ(XmlWellFormed(c.Text), c.Ok) << c.Name;
    if (xmllint) {
      WriteText(dir.File("p.xml"), c.Text);
      EXPECT_EQ(RunProgram({"xmllint", "--noout", dir.File("p.xml")}).ExitCode == 0, c.Ok) << c.Name;
    }
  }
  // 50 MB without a closing ">" ends in one pass.
  const std::string huge = "<r" + std::string(size_t{50} << 20, 'a');
  const double cpu = CpuSeconds();
  EXPECT_FALSE(XmlWellFormed(huge));
  EXPECT_TRUE(NoHang(cpu));
}

// Each hostile file ends quickly with its findings, here and through the folder runner.
TEST(PdfAValidate, HostileStructure) {
  TFixtureFolder folder;
  // Puts a file into the folder and returns it unchanged, so a case can be built, stored and
  // validated in one expression. The folder is checked once, after the cases that can be loaded.
  auto keep = [&folder](const std::string& pdf) {
    folder.Add(pdf, "2b");
    return pdf;
  };
  {  // 10,000 nested arrays below the catalog
    TFixture fx;
    // The arrays hold nothing wrong, and depth alone is no fault in part 2, so the list is empty.
    // The point is that loading and checking come back instead of running out of stack.
    fx.CatalogExtra = " /Deep " + std::string(10000, '[') + std::string(10000, ']');
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{});
  }
  {  // a form XObject that draws itself, and a tiling pattern that paints with itself
    TFixture fx;
    fx.Resources = "<</XObject <</X 6 0 R>> /Pattern <</P 7 0 R>>>>";
    fx.Content = "/X Do";
    // The form draws itself first and sets the unknown rendering intent afterwards. The finding
    // therefore proves that the walk stops the recursion but goes on with the rest of the form's
    // content.
    fx.Extra = {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources <</XObject <</X 6 0 R>>>>", "q /X Do Q /Absolute ri"),
                StreamObj(" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources <</Pattern <</P 7 0 R>>>>",
                          "/Pattern cs /P scn 0 0 1 1 re f")};
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.2.6-1"});
    EXPECT_TRUE(NoHang(cpu));
  }
  {  // a Next action cycle, and a field whose Parent and Kids lead back to itself
    TFixture fx;
    fx.CatalogExtra = " /OpenAction 6 0 R /AcroForm <</Fields [7 0 R]>>";
    fx.PageExtra = " /Annots [7 0 R]";
    // The action names itself twice as its successor, so following it blindly would double the
    // work at each step, and the field with four references to itself is worse still. Each fault
    // is reported once: the widget's action and the Launch type.
    fx.Extra = {"<</S /Launch /Next [6 0 R 6 0 R]>>",
                "<</Subtype /Widget /Rect [0 0 0 0] /F 4 /Parent 7 0 R /Kids [7 0 R 7 0 R 7 0 R 7 0 R] /A 6 0 R>>"};
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), (std::vector<std::string>{"6.4.1-1", "6.5.1-1"}));
    EXPECT_TRUE(NoHang(cpu));
  }
  {  // an optional content Order nested 10,000 deep
    TFixture fx;
    // The group is in the list, but at a depth of 10,000. The finding says that Order does not
    // name it, so the search gives up before reaching it instead of following the nesting to the
    // end.
    fx.CatalogExtra = " /OCProperties <</OCGs [6 0 R] /D <</Name (a) /Order " + std::string(10000, '[') + "6 0 R" + std::string(10000, ']') + ">>>>";
    fx.Extra = {"<</Type /OCG /Name (1)>>"};
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.9-3"});
  }
  {  // a Widths array of 1,000,000 entries
    TFixture fx;
    // The range from 0 to 0 asks for one width, and the array has a million. The difference is
    // reported from the counts, and the text shown with the font must not make the array be read
    // over and over.
    fx.Resources = "<</Font <</F <</Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths " + ArrayOf(1000000) + ">>>>>>";
    fx.Content = "BT /F 12 Tf (a) Tj ET";
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.2.11.2-6"});
    EXPECT_TRUE(NoHang(cpu));
  }
  {  // a page tree whose Kids lead back to its root: the loop is a finding, the walk ends
    // The root lists itself as its second kid, and the count of 2 goes with that. The page is
    // still walked once: its DeviceRGB without an output intent is reported beside the damaged
    // tree.
    const std::string pdf = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 2 0 R] /Count 2>>",
                                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources <</ColorSpace <</C /DeviceRGB>>>> /Contents 4 0 R>>",
                                     StreamObj("", "/C cs")},
                                    kId);
    EXPECT_EQ(Validate(keep(pdf), "2b"), (std::vector<std::string>{"6.1.1-1", "6.2.4.3-2"}));
  }
  {  // XMP of 200,000 properties closed by foreign end tags and 100,000 extension property names
     // outside any item: the value-type checks stay linear
    std::string body = "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><pdfaExtension:schemas "
                       "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"><rdf:Bag><rdf:li>";
    // The names stand directly in the item with no property around them, so there is nothing they
    // describe. Together with the 200,000 properties below, whose end tags do not match, they make
    // a packet on which a search back or forth for each name would take far too long.
    for (int i = 0; i < 100000; ++i) body += "<pdfaProperty:name>a</pdfaProperty:name>";
    body += "</rdf:li></rdf:Bag></pdfaExtension:schemas><dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"></x>";
    for (int i = 0; i < 200000; ++i) body += "<dc:title></x>";
    TFixture fx;
    fx.Xmp = Packet(body);
    const double cpu = CpuSeconds();
    // The packet is not well-formed, but the checks of its properties still run. The properties
    // are reported by one id each, however many there are, since equal ids are merged.
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), (std::vector<std::string>{"6.6.2.1-4", "6.6.2.3.1-1", "6.6.2.3.1-2"}));
    EXPECT_TRUE(NoHang(cpu));
  }
  // The folder is checked before the last block, because the file there cannot be loaded at all
  // and the runner would give it neither of the two verdicts that are accepted.
  folder.Check();
  {  // 1 MB of garbage before the header: the loader looks for it in the first kilobyte only
    // The header lies behind a megabyte of other bytes. Loading must raise the error for a missing
    // header, quickly; the message is compared, so a failure of another kind does not pass.
    const std::string pdf = std::string(1 << 20, 'g') + TFixture().Build();
    const double cpu = CpuSeconds();
    try {
      TpdfDocument::LoadFromBytes(ToBytes(pdf));
      ADD_FAILURE() << "loaded";
    } catch (const EpdfError& e) {
      EXPECT_STREQ(e.what(), "Kein PDF: Dateikopf \"%PDF-\" fehlt.");
    }
    EXPECT_TRUE(NoHang(cpu));
  }
}

TEST(PdfAValidate, HostileStreams) {
  TFixtureFolder folder;
  auto keep = [&folder](const std::string& pdf) {
    folder.Add(pdf, "2b");
    return pdf;
  };
  {  // an embedded file that inflates far past any real document
    // 80 MB of zeros shrink to a small fraction when deflated, so the file is small and only grows
    // when it is unpacked. The finding is that the attachment is no PDF/A file, and it has to come
    // without unpacking costing noticeable time.
    const TBytes zeros(size_t{80} << 20, 0);
    TFixture fx;
    fx.CatalogExtra = " /Names <</EmbeddedFiles <</Names [(a) 6 0 R]>>>>";
    fx.Extra = {"<</Type /Filespec /F (a.pdf) /UF (a.pdf) /EF <</F 7 0 R>>>>",
                StreamObj(" /Type /EmbeddedFile /Filter /FlateDecode", Str(PdfDeflate(zeros, 9)))};
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.8-5"});
    EXPECT_TRUE(NoHang(cpu));
  }
  {  // an embedded file whose compressed data is damaged
    TFixture fx;
    fx.CatalogExtra = " /Names <</EmbeddedFiles <</Names [(a) 6 0 R]>>>>";
    fx.Extra = {"<</Type /Filespec /F (a.pdf) /UF (a.pdf) /EF <</F 7 0 R>>>>",
                StreamObj(" /Type /EmbeddedFile /Filter /FlateDecode", "x\x9c not deflate data")};
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.8-5"});
  }
  {  // an ICC profile that inflates far past any real profile
    const TBytes zeros(size_t{40} << 20, 0);
    // The 40 MB of zeros stand where a profile is expected. The colour space is selected in the
    // content, so the profile is read, and the outcome is that of an unusable profile.
    const TBytes packed = PdfDeflate(zeros, 9);
    TFixture fx;
    fx.Resources = "<</ColorSpace <</CS0 [/ICCBased 6 0 R]>>>>";
    fx.Content = "/CS0 cs";
    fx.Extra = {StreamObj(" /N 3 /Filter /FlateDecode", Str(packed))};
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), std::vector<std::string>{"6.2.4.2-1"});
    EXPECT_TRUE(NoHang(cpu));
  }
  // The argument leaves out the second run in this process, which would unpack the large streams
  // again. The runner's lines are still checked for path, variant and one of the two accepted
  // verdicts.
  folder.Check(false);
}

// A packet in UTF-8 (with an "ü" to decode) written as UTF-16 or UTF-32, with the byte order
// mark or without it.
std::string Encoded(const std::string& AUtf8, int AWidth, bool ABig, bool AMark) {
  // The text is decoded to code points first, and each is then written as one unit of the given
  // width. For width 2 the characters must therefore lie within U+FFFF, as those of the test
  // packets do. The mark is put in as a character, so it comes out in the chosen byte order by
  // itself.
  std::u32string text = Utf8ToUtf32(AUtf8);
  if (AMark) text.insert(text.begin(), U'\uFEFF');
  // Written in place: the hostile cases encode packets of tens of megabytes.
  std::string out(text.size() * static_cast<size_t>(AWidth), '\0');
  char* p = out.data();
  for (char32_t c : text) {
    for (int i = 0; i < AWidth; ++i) {
      // For two bytes with the highest first the shifts are 8 and then 0; with the lowest first
      // they are 0 and then 8. Four bytes run from 24 down to 0, or the other way round.
      const int shift = 8 * (ABig ? AWidth - 1 - i : i);
      *p++ = static_cast<char>((c >> shift) & 0xFF);
    }
  }
  return out;
}

TEST(PdfAXmp, PacketsInUtf16AndUtf32) {
  const std::string utf8 =
      Packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
  // Inserts the title before the end of the description, so the text has letters outside ASCII
  // both there and in the header, whose begin attribute holds the mark as a character. A decoder
  // that just dropped zero bytes would fail on them.
  const std::string withTitle = utf8.substr(0, utf8.find("</rdf:Description>")) +
                                "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt><rdf:li xml:lang=\"x-default\">Gr\xC3\xBC\xC3\x9F</rdf:li></rdf:Alt></dc:title>" +
                                utf8.substr(utf8.find("</rdf:Description>"));
  struct TCase {
    int Width;
    bool Big, Mark;
  } cases[] = {{2, false, false}, {2, false, true}, {2, true, false}, {2, true, true}, {4, false, false}, {4, false, true}, {4, true, false}, {4, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + (c.Big ? " BE" : " LE") + (c.Mark ? " mark" : ""));
    const std::string bytes = Encoded(withTitle, c.Width, c.Big, c.Mark);
    // All eight forms must give the same UTF-8 text. The mark in front of a UTF-16 or UTF-32
    // packet is therefore taken off, while the one inside the header's attribute stays.
    EXPECT_EQ(TpdfMetadata::XmpText(ToBytes(bytes)), withTitle);
    TFixture fx;
    fx.Trailer += " /Info 6 0 R";
    // The title in Info is UTF-16 with its own mark and spells the same four letters as the
    // packet. Part 1 compares them, so a wrongly decoded packet would be reported.
    fx.Extra = {"<</Title <FEFF0047007200FC00DF>>>"};
    fx.Xmp = bytes;
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(fx.Build()));
    TpdfAFlavour f;
    ASSERT_TRUE(PdfClaimedA(doc.get(), f));
    EXPECT_EQ(f.Name(), "PDF/A-1b");
    // The packet is read for the checks too: identification, well-formedness, Info agreement.
    EXPECT_EQ(Rules(PdfValidateA(doc.get(), f)), std::vector<std::string>{});
  }
  // UTF-8, with or without its mark, and bytes of no Unicode form stay as they were read.
  EXPECT_EQ(TpdfMetadata::XmpText(ToBytes(utf8)), utf8);
  // In contrast to the wider forms, a UTF-8 packet keeps its mark. The next call has a single byte
  // E4, which is no UTF-8; it is taken as the character of that number and comes out as two bytes.
  EXPECT_EQ(TpdfMetadata::XmpText(ToBytes("\xEF\xBB\xBF" + utf8)), "\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(TpdfMetadata::XmpText(ToBytes(std::string("<x>\xE4</x>"))), "<x>\xC3\xA4</x>");
  // An odd byte at the end of UTF-16 and an out-of-range UTF-32 unit become U+FFFD.
  EXPECT_EQ(TpdfMetadata::XmpText(ToBytes(std::string("<\0a\0b", 5))), "<a\xEF\xBF\xBD");
  EXPECT_EQ(TpdfMetadata::XmpText(ToBytes(std::string("<\0\0\0\0\0\0\x7F", 8))), "<\xEF\xBF\xBD");
}

TEST(PdfAValidate, HostileXmp) {
  TFixtureFolder folder;
  auto keep = [&folder](const std::string& pdf) {
    folder.Add(pdf, "2b");
    return pdf;
  };
  {  // a 50 MB XMP packet without ">"
    TFixture fx;
    // The tag is opened and never closed, so neither the structure nor an identification can be
    // found, and both are reported. The limit on CPU time is set higher here than in the smaller
    // cases.
    fx.Xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta" + std::string(size_t{50} << 20, 'a');
    const double cpu = CpuSeconds();
    EXPECT_EQ(Validate(keep(fx.Build()), "2b"), (std::vector<std::string>{"6.6.2.1-4", "6.6.4-1"}));
    EXPECT_TRUE(NoHang(cpu, 150));
  }
  {  // a 50 MB UTF-16 packet: its padding is read through to the identification behind it
    // 25 MB of blanks separate the conformance from the part. In UTF-16 they take two bytes each,
    // so the packet passes 50 MB, and the part is found only if the text is read to its end.
    const std::string body = "<pdfaid:conformance>B</pdfaid:conformance>" + std::string(size_t{25} << 20, ' ') +
                             "<pdfaid:part>2</pdfaid:part>";
    const std::string bytes = Encoded(Packet(body), 2, false, true);
    ASSERT_GE(bytes.size(), size_t{50} << 20);
    // One UTF-8 byte per ASCII unit: the text takes half the packet's bytes, not a multiple.
    EXPECT_LE(TpdfMetadata::XmpText(ToBytes(bytes)).size(), bytes.size() / 2);
    TFixture fx;
    fx.Xmp = bytes;
    const double cpu = CpuSeconds();
    // The validation is done by hand here, since the claimed variant is read from the packet and
    // then used. Both the claim and the checks have to decode it, and the time is taken over
    // loading and both together.
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(keep(fx.Build())));
    TpdfAFlavour f;
    ASSERT_TRUE(PdfClaimedA(doc.get(), f));
    EXPECT_EQ(f.Name(), "PDF/A-2b");
    EXPECT_EQ(Rules(PdfValidateA(doc.get(), f)), std::vector<std::string>{});
    EXPECT_TRUE(NoHang(cpu, 150));
  }
  folder.Check(false);
}

TEST(PdfAFolderRunner, OneLinePerFile) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("2b"));
  std::filesystem::create_directories(dir.File("misc"));
  // The file without an ID is used twice: in a folder named after a variant, where it is judged,
  // and in another folder, where nothing says which variant to use. The file without findings
  // carries a packet, as the runner adds none.
  TFixture noId;
  noId.Trailer = "";
  auto clean = TpdfDocument::LoadFromBytes(ToBytes(TFixture().Build()));
  Claim(clean.get(), TpdfAFlavour::Make(2, u'B'));
  WriteAllBytes(dir.File("2b/clean.pdf"), clean->SaveToBytes());
  // The ending in capitals is taken as a PDF all the same, while the text file written below gets
  // no line.
  WriteText(dir.File("misc/noid.PDF"), noId.Build());  // no claim, no variant folder
  std::filesystem::create_directories(dir.File("1b"));
  WriteText(dir.File("1b/noid.pdf"), noId.Build());
  WriteText(dir.File("2b/notes.txt"), "x");
  // A file that cannot be judged is a line in the table and no failure of the run, so the exit
  // code is 0 although one of the three files has no variant.
  const TRunResult r = RunProgram({std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_pdfa_folder", dir.Path(), dir.File("out.tsv"), "20"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The lines come in the order of the paths. The last field is empty for a file without findings,
  // with its tab still there; a file without a variant has a hyphen in the second field and the
  // reason in the last. The missing packet in the first file is reported beside the missing ID.
  EXPECT_EQ(ReadText(dir.File("out.tsv")),
            dir.File("1b/noid.pdf") + "\tPDF/A-1b\tfindings\t6.1.3-1,6.7.2-1\n" +  //
                dir.File("2b/clean.pdf") + "\tPDF/A-2b\tclean\t\n" +        //
                dir.File("misc/noid.PDF") + "\t-\texception\tkeine PDF/A-Variante\n");
}

namespace {

// The device colour kinds with their rules in parts 1 and 2 to 4 and an output intent that covers each.
struct TColourKind {
  const char* Name;
  const char* Abbr;
  // As many operands as the operator behind it takes: three for RGB, four for CMYK and one for
  // grey. They are also used as the end colours of functions and as operands of sc, so they must
  // be plain numbers parted by blanks.
  const char* Comps;
  const char* Op;
  const char* Rule1;
  const char* Rule2;
  // The profile under which the colour passes. Grey is covered by a CMYK intent, so its row uses
  // that profile and needs none of its own.
  TBytes Intent;
};

// The table is built at the first call and lives until the program ends, so references into it
// stay valid and the profiles are made once. The tests read the columns Rule1 for part 1 and Rule2
// for parts 2 and 4, which share these ids.
const std::vector<TColourKind>& ColourKinds() {
  static const std::vector<TColourKind> kinds = {
      {"DeviceRGB", "RGB", "0 0 1", "rg", "6.2.3.3-1", "6.2.4.3-2", SRgbLikeProfile()},
      {"DeviceCMYK", "CMYK", "0 0 0 1", "k", "6.2.3.3-2", "6.2.4.3-3", CmykProfile()},
      {"DeviceGray", "G", "0.5", "g", "6.2.3.3-3", "6.2.4.3-4", CmykProfile()},
  };
  return kinds;
}

// Res, Content, Extra and PageExtra go into the fields of a fixture once their placeholders are
// filled in. The objects in Extra refer to each other as 6, 7 and 8, so they have to come first in
// a fixture, whatever else is added.
struct TColourPlace {
  const char* Name;
  std::string Res, Content;
  std::vector<std::string> Extra;
  std::string PageExtra;
  bool PartOne = true;  // transparency groups and soft masks are no PDF/A-1 content
};

// Replaces each placeholder until none is left, so "%C% %OP%" becomes "0 0 0 1 k" for CMYK. The
// search starts from the beginning each time, so a value must never contain its own placeholder;
// the loop would not end.
std::string FillKind(std::string s, const TColourKind& k) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"%CS%", k.Name}, {"%AB%", k.Abbr}, {"%C%", k.Comps}, {"%OP%", k.Op}})
    for (size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
  return s;
}

// Where a device colour may be drawn; %CS%, %AB%, %C% and %OP% stand for the kind's names,
// components and operator.
const std::vector<TColourPlace>& ColourPlaces() {
  const std::string form = StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", "%C% %OP% 0 0 5 5 re f");
  // Four bytes are enough for one pixel in the widest of the three spaces, CMYK at 8 bits.
  const std::string image = StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /%CS% /BitsPerComponent 8", "abcd");
  const std::string tint = "<</FunctionType 2 /Domain [0 1] /C0 [%C%] /C1 [%C%] /N 1>>";
  const std::string shading = "<</ShadingType 2 /ColorSpace /%CS% /Coords [0 0 1 0] /Function " + tint + ">>";
  const std::string tile = " /PatternType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources <<>>";
  // The annotation names object 7 as its appearance, so in the places that use it the annotation
  // itself is object 6 and the form comes second. The page refers to it through PageExtra.
  const std::string annot = "<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N 7 0 R>>>>";
  // Each place uses the colour exactly once in the way its name says, sometimes through several
  // objects. The Type 3 places set a CMYK colour before the text, so the page's fill colour is not
  // the initial grey there, and the glyph procedures begin with d0, which lets them bring colours
  // of their own.
  static const std::vector<TColourPlace> places = {
      {"colour operator", "<<>>", "%C% %OP% 0 0 5 5 re f", {}, ""},
      {"cs with the device name", "<<>>", "/%CS% cs %C% sc 0 0 5 5 re f", {}, ""},
      {"image", "<</XObject <</Im 6 0 R>>>>", "/Im Do", {image}, ""},
      {"inline image", "<<>>", "BI /W 1 /H 1 /CS /%AB% /BPC 8 ID abcd EI", {}, ""},
      {"indexed image",
       "<</XObject <</Im 6 0 R>>>>",
       "/Im Do",
       {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/Indexed /%CS% 0 <00000000>] /BitsPerComponent 8", "a")},
       ""},
      {"indexed inline image", "<<>>", "BI /W 1 /H 1 /CS [/I /%AB% 0 <00000000>] /BPC 8 ID a EI", {}, ""},
      {"sh", "<</Shading <</Sh 6 0 R>>>>", "/Sh sh", {shading}, ""},
      {"shading pattern", "<</Pattern <</P 6 0 R>>>>", "/Pattern cs /P scn 0 0 5 5 re f", {"<</PatternType 2 /Shading 7 0 R>>", shading}, ""},
      {"coloured tiling pattern", "<</Pattern <</P 6 0 R>>>>", "/Pattern cs /P scn 0 0 5 5 re f",
       {StreamObj(" /PaintType 1" + tile, "%C% %OP% 0 0 5 5 re f")}, ""},
      {"uncoloured tiling pattern", "<</Pattern <</P 6 0 R>> /ColorSpace <</PC [/Pattern /%CS%]>>>>", "/PC cs %C% /P scn 0 0 5 5 re f",
       {StreamObj(" /PaintType 2" + tile, "0 0 5 5 re f")}, ""},
      {"form", "<</XObject <</Fm 6 0 R>>>>", "/Fm Do", {form}, ""},
      {"form in a form", "<</XObject <</Fm 6 0 R>>>>", "/Fm Do",
       {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</XObject <</In 7 0 R>>>>", "/In Do"), form}, ""},
      {"annotation appearance", "<<>>", "q Q", {annot, form}, " /Annots [6 0 R]"},
      {"appearance state", "<<>>", "q Q",
       {"<</Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /F 4 /AS /On /AP <</N <</On 7 0 R /Off 7 0 R>>>>>>", form},
       " /Annots [6 0 R]"},
      {"image in an appearance", "<<>>", "q Q",
       {annot, StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</XObject <</Im 8 0 R>>>>", "/Im Do"), image},
       " /Annots [6 0 R]"},
      {"separation alternate", "<</ColorSpace <</Sp [/Separation /Spot /%CS% 6 0 R]>>>>", "/Sp cs 1 sc 0 0 5 5 re f", {tint}, ""},
      {"DeviceN alternate", "<</ColorSpace <</Dn [/DeviceN [/Spot] /%CS% 6 0 R <</Colorants <</Spot [/Separation /Spot /%CS% 6 0 R]>>>>]>>>>",
       "/Dn cs 1 sc 0 0 5 5 re f", {tint}, ""},
      {"Type 3 glyph of d0", "<</Font <</T3 6 0 R>>>>", "BT /T3 10 Tf 0 0 0 0 k (a) Tj ET",
       {"<</Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs <</a 7 0 R>> /Encoding <</Type /Encoding "
        "/Differences [97 /a]>> /FirstChar 97 /LastChar 97 /Widths [1] /Resources <<>>>>",
        StreamObj("", "1 0 d0 %C% %OP% 0 0 1 1 re f")},
       ""},
      {"Type 3 glyph drawing a form", "<</Font <</T3 6 0 R>>>>", "BT /T3 10 Tf 0 0 0 0 k (a) Tj ET",
       {"<</Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs <</a 7 0 R>> /Encoding <</Type /Encoding "
        "/Differences [97 /a]>> /FirstChar 97 /LastChar 97 /Widths [1] /Resources <</XObject <</Fm 8 0 R>>>>>>",
        StreamObj("", "1 0 d0 /Fm Do"), form},
       ""},
      {"inline image in a Type 3 glyph", "<</Font <</T3 6 0 R>>>>", "BT /T3 10 Tf 0 0 0 0 k (a) Tj ET",
       {"<</Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs <</a 7 0 R>> /Encoding <</Type /Encoding "
        "/Differences [97 /a]>> /FirstChar 97 /LastChar 97 /Widths [1] /Resources <<>>>>",
        StreamObj("", "1 0 d0 BI /W 1 /H 1 /CS /%AB% /BPC 8 ID abcd EI")},
       ""},
      {"text", "<</Font <</F 6 0 R>>>>", "BT /F 10 Tf %C% %OP% (a) Tj ET", {"<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"}, ""},
      {"inline image in a form", "<</XObject <</Fm 6 0 R>>>>", "/Fm Do",
       {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", "BI /W 1 /H 1 /CS /%AB% /BPC 8 ID abcd EI")}, ""},
      {"inline image in a tiling pattern", "<</Pattern <</P 6 0 R>>>>", "/Pattern cs /P scn 0 0 5 5 re f",
       {StreamObj(" /PaintType 1" + tile, "BI /W 1 /H 1 /CS /%AB% /BPC 8 ID abcd EI")}, ""},
      {"form in a tiling pattern", "<</Pattern <</P 6 0 R>>>>", "/Pattern cs /P scn 0 0 5 5 re f",
       {StreamObj(" /PaintType 1 /PatternType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources <</XObject <</Fm 7 0 R>>>>",
                  "/Fm Do"),
        form},
       ""},
      {"pattern in a form", "<</XObject <</Fm 6 0 R>>>>", "/Fm Do",
       {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</Pattern <</P 7 0 R>>>>", "/Pattern cs /P scn 0 0 5 5 re f"),
        StreamObj(" /PaintType 1" + tile, "%C% %OP% 0 0 5 5 re f")},
       ""},
      {"soft mask group", "<</ExtGState <</G 6 0 R>>>>", "/G gs",
       {"<</Type /ExtGState /SMask <</Type /Mask /S /Alpha /G 7 0 R>>>>",
        StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency>> /Resources <<>>", "%C% %OP% 0 0 5 5 re f")},
       "", false},
      {"page group space", "<<>>", "q Q", {}, " /Group <</S /Transparency /CS /%CS%>>", false},
      {"form group space", "<</XObject <</Fm 6 0 R>>>>", "/Fm Do",
       {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency /CS /%CS%>> /Resources <<>>", "")}, "", false},
  };
  return places;
}

}  // namespace

// A device colour counts wherever it is drawn: page content, images, inline images, shadings,
// patterns, forms, annotation appearances, soft masks, Type 3 glyphs, transparency groups and
// the alternates of spot colours. Without an output intent each placement gives the rule of its
// kind; under an output intent that covers the kind none does.
TEST(PdfAValidate, DeviceColoursWhereverTheyAreDrawn) {
  const auto& kinds = ColourKinds();
  const auto& places = ColourPlaces();
  const auto fill = FillKind;
  for (const char* flavour : {"1b", "2b", "4"}) {
    // Part 1 has no transparency, so places built on groups or soft masks are left out for it;
    // they would be reported for another reason than their colour.
    const bool one = std::string(flavour) == "1b";
    for (const TColourKind& k : kinds)
      for (const TColourPlace& p : places) {
        if (one && !p.PartOne) continue;
        for (const bool intent : {false, true}) {
          TFixture fx;
          // The only difference between the two rounds of the inner loop. The colour must be
          // reported without an intent and must not be with one that covers it, so the second
          // round also guards against a finding that comes from the way the place is built.
          fx.IntentProfile = intent ? k.Intent : TBytes();
          fx.Resources = fill(p.Res, k);
          fx.Content = fill(p.Content, k);
          for (const std::string& e : p.Extra) fx.Extra.push_back(fill(e, k));
          fx.PageExtra = fill(p.PageExtra, k);
          const auto rules = Validate(fx.Build(), flavour);
          // Looks for the one rule of the kind. Other findings, such as the font without a program
          // in the text place or the header in part 4, are not of interest here.
          const bool found = std::find(rules.begin(), rules.end(), one ? k.Rule1 : k.Rule2) != rules.end();
          EXPECT_EQ(found, !intent) << flavour << " " << k.Name << " " << p.Name << (intent ? " under an output intent" : "");
        }
      }
  }
}

// In part 4 the blending space in force stands in for an output intent: an ICC-based or CalRGB
// RGB space for DeviceRGB, an ICC-based CMYK space for DeviceCMYK, nothing for DeviceGray. It is
// the innermost group's space that has one (a device space blends in the space around it), and
// it holds wherever the colour is reached from: the page group for the page's content and its
// annotations, a form's group for what the form draws. Parts 2 and 3 take no stand-ins.
TEST(PdfAValidate, DeviceColoursUnderTransparencyGroups) {
  const std::string rgb = StreamObj(" /N 3", Str(SRgbLikeProfile()));
  const std::string cmyk = StreamObj(" /N 4", Str(CmykProfile()));
  const std::string calRgb = "[/CalRGB <</WhitePoint [0.9505 1 1.089]>>]";
  struct TGroup {
    const char* Name;
    // The pointers for the CalRGB rows lead into the string defined above, which therefore has to
    // live as long as the table does. An empty text means no group on the page; in the next field
    // it means no form around the content, while "none" is a form whose group names no space.
    const char* Page;  // the page group's space; empty for none
    const char* Form;  // the space of a group form around the content; empty for no form
    bool RGB, CMYK;    // which device colours the group stands in for
  };
  // %RGB% and %CMYK% stand for references to an RGB and a CMYK profile stream.
  const TGroup groups[] = {
      {"page group DeviceRGB", "/DeviceRGB", "", false, false},
      {"page group ICC RGB", "[/ICCBased %RGB%]", "", true, false},
      {"page group CalRGB", calRgb.c_str(), "", true, false},
      {"page group ICC CMYK", "[/ICCBased %CMYK%]", "", false, true},
      {"form group ICC RGB", "", "[/ICCBased %RGB%]", true, false},
      {"form group ICC CMYK", "", "[/ICCBased %CMYK%]", false, true},
      {"form group without a space in a page group ICC RGB", "[/ICCBased %RGB%]", "none", true, false},
      {"form group DeviceRGB in a page group ICC RGB", "[/ICCBased %RGB%]", "/DeviceRGB", true, false},
      {"form group DeviceCMYK in a page group ICC CMYK", "[/ICCBased %CMYK%]", "/DeviceCMYK", false, true},
      {"isolated form group ICC CMYK in a page group ICC RGB", "[/ICCBased %RGB%]", "[/ICCBased %CMYK%] /I true", false, true},
      {"isolated form group ICC RGB in a page group ICC CMYK", "[/ICCBased %CMYK%]", "[/ICCBased %RGB%] /I true", true, false},
      // A non-isolated group blends in its backdrop's space, whatever space it names.
      {"form group ICC CMYK in a page group ICC RGB", "[/ICCBased %RGB%]", "[/ICCBased %CMYK%]", true, false},
      {"form group ICC RGB in a page group ICC CMYK", "[/ICCBased %CMYK%]", "[/ICCBased %RGB%]", false, true},
      {"form group CalRGB in a page group DeviceCMYK", "/DeviceCMYK", calRgb.c_str(), false, false},
  };
  int checked = 0;
  for (const char* flavour : {"2b", "4"}) {
    const bool four = std::string(flavour) == "4";
    for (const TColourKind& k : ColourKinds())
      for (const TColourPlace& p : ColourPlaces()) {
        if (!p.PartOne) continue;  // the group places set groups of their own
        const bool annotation = p.PageExtra.find("/Annots") != std::string::npos;
        for (const TGroup& g : groups) {
          const bool wrap = *g.Form != 0;
          // An appearance is reached from the page's annotations and not from its content, so a
          // form around the content would not enclose it. The page group does apply to it, so the
          // groups without a form remain.
          if (wrap && annotation) continue;  // an appearance is drawn by no form of the page
          TFixture fx;
          fx.IntentProfile = TBytes();
          for (const std::string& e : p.Extra) fx.Extra.push_back(FillKind(e, k));
          // The place's own objects stay in front because they refer to each other by fixed
          // numbers. Behind them come the RGB profile, the CMYK profile and, when needed, the
          // group form. With two objects from the place these are 8, 9 and 10.
          const int32_t rgbNum = 6 + static_cast<int32_t>(fx.Extra.size());
          const std::string refs[][2] = {{"%RGB%", std::to_string(rgbNum) + " 0 R"}, {"%CMYK%", std::to_string(rgbNum + 1) + " 0 R"}};
          auto spaces = [&](std::string s) {
            for (const auto& [key, value] : refs)
              for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
            return s;
          };
          fx.Extra.push_back(rgb);
          fx.Extra.push_back(cmyk);
          fx.PageExtra = FillKind(p.PageExtra, k);
          if (*g.Page) fx.PageExtra += " /Group <</S /Transparency /CS " + spaces(g.Page) + ">>";
          if (wrap) {
            // The form's text may hold more than the space: for an isolated group it goes on with
            // the entry that says so, which lands in the group dictionary behind CS.
            const std::string cs = std::string(g.Form) == "none" ? "" : " /CS " + spaces(g.Form);
            // The form takes over the resources and content of the place, and the page is left
            // with the one operator that draws the form. The colour is therefore met inside the
            // group and nowhere else.
            fx.Extra.push_back(StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency" + cs +
                                             ">> /Resources " + FillKind(p.Res, k),
                                         FillKind(p.Content, k)));
            fx.Resources = "<</XObject <</Gr " + std::to_string(rgbNum + 2) + " 0 R>>>>";
            fx.Content = "/Gr Do";
          } else {
            fx.Resources = FillKind(p.Res, k);
            fx.Content = FillKind(p.Content, k);
          }
          const std::string kind = k.Name;
          const bool covered = four && (kind == "DeviceRGB" ? g.RGB : kind == "DeviceCMYK" ? g.CMYK : false);
          // A device blending space is itself a use of its space.
          const bool groupUse = std::string(g.Page) == "/" + kind;
          const auto rules = Validate(fx.Build(), flavour);
          const bool found = std::find(rules.begin(), rules.end(), k.Rule2) != rules.end();
          EXPECT_EQ(found, !covered || groupUse) << flavour << " " << k.Name << " " << p.Name << ", " << g.Name;
          ++checked;
        }
      }
  }
  // Guards the test against its own filters: if the conditions above skipped everything, the loop
  // would pass without testing. The present tables give 1,920 combinations.
  EXPECT_GT(checked, 1000);
}

// A page with transparency needs an output intent in force or a page group with a blending
// space. Transparency counts wherever the page's drawing can reach it through resources: its own,
// a form's, a Type 3 font's, a tiling pattern's and an annotation appearance's, drawn or not.
TEST(PdfAValidate, TransparencyWhereverItIsReached) {
  const std::string formHead = " /Type /XObject /Subtype /Form /BBox [0 0 10 10]";
  // One way of bringing transparency into a resource dictionary, or something close to it that is
  // none, such as an opacity of 1 or a group of another type. Entries is the inside of the
  // dictionary, without its brackets.
  struct TSource {
    const char* Name;
    std::string Entries;  // resource entries; @0, @1 refer to the source's own objects
    std::vector<std::string> Objects;
    bool Transparent;
  };
  const std::vector<TSource> sources = {
      {"ca 0.5", "/ExtGState <</T <</ca 0.5>>>>", {}, true},
      {"CA 0.5", "/ExtGState <</T <</CA 0.5>>>>", {}, true},
      {"BM Darken", "/ExtGState <</T <</BM /Darken>>>>", {}, true},
      {"BM array", "/ExtGState <</T <</BM [/Multiply /Normal]>>>>", {}, true},
      {"soft mask", "/ExtGState <</T <</SMask <</S /Luminosity /G @0>>>>>>",
       {StreamObj(formHead + " /Group <</S /Transparency /CS [/CalRGB <</WhitePoint [0.9505 1 1.089]>>]>> /Resources <<>>", "")}, true},
      {"image with a soft mask", "/XObject <</Im @0>>",
       {StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/CalGray <</WhitePoint [0.9505 1 1.089]>>] "
                  "/BitsPerComponent 8 /SMask @1",
                  "a"),
        StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "a")},
       true},
      {"transparency group", "/XObject <</G @0>>", {StreamObj(formHead + " /Group <</S /Transparency>> /Resources <<>>", "")}, true},
      {"ca 1", "/ExtGState <</T <</ca 1 /CA 1.0>>>>", {}, false},
      {"BM Normal", "/ExtGState <</T <</BM /Normal>>>>", {}, false},
      {"SMask None", "/ExtGState <</T <</SMask /None>>>>", {}, false},
      {"form group that is no transparency group", "/XObject <</G @0>>", {StreamObj(formHead + " /Group <</S /Other>> /Resources <<>>", "")},
       false},
  };
  // Where the resources sit: on the page itself, in a form, a font, a pattern or an appearance.
  // Most contents do not use the resources, and the finding is expected all the same, since being
  // reachable is enough.
  struct TCarrier {
    const char* Name;
    std::string PageRes, PageExtra;
    std::vector<std::string> Objects;  // %R% stands for the source's resources; @c0, @c1 for these objects
  };
  // The font is the carrier's first object and its glyph procedure the second. The source's
  // resources go into the font dictionary, where the procedure would look them up.
  const std::string glyphFont =
      "<</Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs <</a @c1>> /Encoding <</Type /Encoding "
      "/Differences [97 /a]>> /FirstChar 97 /LastChar 97 /Widths [1] /Resources %R%>>";
  const std::vector<TCarrier> carriers = {
      {"page", "%R%", "", {}},
      {"form", "<</XObject <</Fx @c0>>>>", "", {StreamObj(formHead + " /Resources %R%", "")}},
      {"form in a form", "<</XObject <</Fx @c0>>>>", "",
       {StreamObj(formHead + " /Resources <</XObject <</In @c1>>>>", "/In Do"), StreamObj(formHead + " /Resources %R%", "")}},
      {"Type 3 font", "<</Font <</T3 @c0>>>>", "", {glyphFont, StreamObj("", "1 0 d0 0 0 1 1 re f")}},
      {"tiling pattern", "<</Pattern <</P @c0>>>>", "",
       {StreamObj(" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources %R%", "")}},
      {"annotation appearance", "<<>>", " /Annots [<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N @c0>>>>]",
       {StreamObj(formHead + " /Resources %R%", "")}},
      {"form in an annotation appearance", "<<>>", " /Annots [<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N @c0>>>>]",
       {StreamObj(formHead + " /Resources <</XObject <</In @c1>>>>", "/In Do"), StreamObj(formHead + " /Resources %R%", "")}},
  };
  // Covers says whether the page has what transparency needs. A group on the page is not enough by
  // itself; it must name a blending space that does not depend on the device.
  struct TContext {
    const char* Name;
    std::string PageExtra;
    bool Covers;
  };
  const std::vector<TContext> contexts = {
      {"nothing", "", false},
      {"page group without a space", " /Group <</S /Transparency>>", false},
      {"page group with a CalRGB space", " /Group <</S /Transparency /CS [/CalRGB <</WhitePoint [0.9505 1 1.089]>>]>>", true},
  };
  // Replaces until the key is gone. The keys are placeholders that do not occur in the values put
  // in for them; with one that did, the loop would not end.
  auto replace = [](std::string s, const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
  };
  for (const char* flavour : {"2b", "4"}) {
    const std::string rule = std::string(flavour) == "4" ? "6.2.9-2" : "6.2.10-2";
    for (const TSource& src : sources)
      for (const TCarrier& c : carriers)
        for (const TContext& ctx : contexts) {
          // Objects from 6 on: the carrier's, then the source's.
          auto refs = [&](std::string s) {
            // This replacement has to come first, because the text it brings in holds references
            // of the source that the last loop resolves. Carrier references start with "@c" and
            // cannot be mistaken for those of the source. With two objects on each side, @c0 and
            // @c1 become 6 and 7, and @0 and @1 become 8 and 9.
            s = replace(s, "%R%", "<<" + src.Entries + ">>");
            for (size_t i = 0; i < c.Objects.size(); ++i) s = replace(s, "@c" + std::to_string(i), std::to_string(6 + i) + " 0 R");
            for (size_t i = 0; i < src.Objects.size(); ++i)
              s = replace(s, "@" + std::to_string(i), std::to_string(6 + c.Objects.size() + i) + " 0 R");
            return s;
          };
          TFixture fx;
          fx.IntentProfile = TBytes();
          fx.Resources = refs(c.PageRes);
          fx.PageExtra = refs(c.PageExtra) + ctx.PageExtra;
          // The objects go in by the same order the numbers were given out: the carrier's first,
          // then the source's. Swapping the two loops would make the references point at the wrong
          // objects.
          for (const std::string& o : c.Objects) fx.Extra.push_back(refs(o));
          for (const std::string& o : src.Objects) fx.Extra.push_back(refs(o));
          const auto rules = Validate(fx.Build(), flavour);
          const bool found = std::find(rules.begin(), rules.end(), rule) != rules.end();
          // A finding is expected exactly when the source is transparent and the context does not
          // cover it, so each carrier must let the one through and none may invent the other.
          EXPECT_EQ(found, src.Transparent && !ctx.Covers) << flavour << " " << src.Name << " in the " << c.Name << ", " << ctx.Name;
        }
  }
}

// What stands in for an output intent, and what does not, in each part.
TEST(PdfAValidate, DeviceColourStandIns) {
  const TBytes gray = TIccBuilder("GRAY", "XYZ ", "mntr").Tag("desc", TBytes(16, 0)).Build();
  const TBytes cmyk = CmykProfile();
  // Builds a fixture without an output intent unless a profile is given as the last argument. The
  // page text is appended to the page dictionary and takes groups, annotations or output intents
  // of the page's own.
  auto make = [](const std::string& res, const std::string& content, std::vector<std::string> extra = {}, std::string page = "",
                 TBytes intent = {}) {
    TFixture fx;
    fx.IntentProfile = std::move(intent);
    fx.Resources = res;
    fx.Content = content;
    fx.Extra = std::move(extra);
    fx.PageExtra = std::move(page);
    return fx.Build();
  };
  // The form draws in DeviceRGB inside a group that also names DeviceRGB. In part 4 it passes when
  // the page's group has an ICC-based RGB space, since a device space blends in the one around it;
  // part 2 reports it.
  const std::string rgbForm = StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency /CS /DeviceRGB>> /Resources <<>>",
                                        "0 0 1 rg 0 0 5 5 re f");
  // The resource dictionary is left open here. The function for the graphics state adds its entry
  // and closes it, so the text is complete only when the two are joined.
  const std::string iccCmyk = "<</ColorSpace <</C [/ICCBased 6 0 R]>>";
  // A CMYK profile of its own, so that it is not the output intent's.
  const std::string cmykStream = StreamObj(" /N 4", Str(TIccBuilder("CMYK", "Lab ", "prtr").Tag("desc", TBytes(16, 0)).Salt(7).Build()));
  // OP alone sets overprinting for both stroke and fill, and op, when present, takes the fill back
  // out. Hence "/OP true" concerns a fill, while "/OP true /op false" leaves the fill alone and
  // still concerns a stroke. OPM selects the mode, and only mode 1 is at issue.
  auto gsOver = [](const std::string& entries) { return " /ExtGState <</O <<" + entries + ">>>>>>"; };
  // Pairs of rows differ in one point: the part, the overprint mode, stroke or fill, or whether an
  // intent is there. A form drawn on two pages is judged on each under that page's own intent, so
  // a result remembered from the first page must not be reused on the second.
  const std::vector<TPdfCase> cases = {
      // A device blending space inside a device independent one blends there.
      {"DeviceRGB group in an ICC RGB page group",
       make("<</XObject <</Fm 6 0 R>>>>", "/Fm Do", {rgbForm, StreamObj(" /N 3", Str(SRgbLikeProfile()))}, " /Group <</S /Transparency /CS [/ICCBased 7 0 R]>>"),
       "4", {"6.1.2-1"}},
      {"DeviceRGB group in an ICC RGB page group",
       make("<</XObject <</Fm 6 0 R>>>>", "/Fm Do", {rgbForm, StreamObj(" /N 3", Str(SRgbLikeProfile()))}, " /Group <</S /Transparency /CS [/ICCBased 7 0 R]>>"),
       "2b", {"6.2.4.3-2"}},
      // The blending space is what its profile holds: a Lab profile under N 3 is no RGB space.
      {"DeviceRGB in a page group of a Lab profile",
       make("<<>>", "0 0 1 rg 0 0 5 5 re f", {StreamObj(" /N 3", Str(TIccBuilder("Lab ", "Lab ", "spac").Tag("desc", TBytes(16, 0)).Build()))},
            " /Group <</S /Transparency /CS [/ICCBased 6 0 R]>>"),
       "4", {"6.1.2-1", "6.2.4.3-2"}},
      // A gray blending space covers no DeviceGray: only an output intent or DefaultGray does.
      {"DeviceGray in an ICC gray page group",
       make("<<>>", "0.5 g 0 0 5 5 re f", {StreamObj(" /N 1", Str(gray))}, " /Group <</S /Transparency /CS [/ICCBased 6 0 R]>>"), "4",
       {"6.1.2-1", "6.2.4.3-4"}},
      // A CMYK profile may not repeat the blending space in force.
      {"ICC CMYK equal to the page group's profile",
       make("<</ColorSpace <</C [/ICCBased 6 0 R]>>>>", "/C cs 1 0 0 0 sc 0 0 5 5 re f", {StreamObj(" /N 4", Str(cmyk))},
            " /Group <</S /Transparency /CS [/ICCBased 6 0 R]>>"),
       "4", {"6.1.2-1", "6.2.4.2-3"}},
      // One form on two pages with CMYK output intents of their own: only the second repeats its profile.
      {"ICC CMYK form under two page output intents",
       MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources <</XObject <</Fm 7 0 R>>>> /Contents 8 0 R "
                "/OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 5 0 R>>]>>",
                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources <</XObject <</Fm 7 0 R>>>> /Contents 8 0 R "
                "/OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 6 0 R>>]>>",
                cmykStream, StreamObj(" /N 4", Str(cmyk)),
                StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</ColorSpace <</C [/ICCBased 6 0 R]>>>>",
                          "/C cs 1 0 0 0 sc 0 0 5 5 re f"),
                StreamObj("", "/Fm Do")},
               kId),
       "4", {"6.1.2-1", "6.2.4.2-3"}},
      {"ICC CMYK equal to the page's own output intent profile",
       make("<</ColorSpace <</C [/ICCBased 6 0 R]>>>>", "/C cs 1 0 0 0 sc 0 0 5 5 re f", {StreamObj(" /N 4", Str(cmyk))},
            " /OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 6 0 R>>]"),
       "4", {"6.1.2-1", "6.2.4.2-3"}},
      // Parts 2 and 3 accept a DeviceN-based DefaultCMYK; its own alternate still needs cover.
      {"DeviceN-based DefaultCMYK",
       make("<</ColorSpace <</DefaultCMYK [/DeviceN [/Cyan /Magenta /Yellow /Black] [/ICCBased 7 0 R] 6 0 R]>>>>", "0 0 0 1 k 0 0 5 5 re f",
            {"<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1>>", StreamObj(" /N 4", Str(cmyk))}),
       "2b", {}},
      {"DeviceN-based DefaultCMYK with a device alternate",
       make("<</ColorSpace <</DefaultCMYK [/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceRGB 6 0 R]>>>>", "0 0 0 1 k 0 0 5 5 re f",
            {"<</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1>>"}),
       "2b", {"6.2.4.3-2"}},
      // Only what is drawn counts: a pattern and a colour space that nothing uses.
      {"unused pattern and colour space",
       make("<</Pattern <</P 6 0 R>> /ColorSpace <</C /DeviceCMYK>>>>", "q Q",
            {StreamObj(" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources <<>>", "0 0 1 rg 0 0 5 5 re f")}),
       "2b", {}},
      // An appearance other than the normal one is forbidden, and drawn all the same.
      {"down appearance",
       make("<<>>", "q Q",
            {"<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N 7 0 R /D 8 0 R>>>>",
             StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", ""),
             StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", "0 0 1 rg 0 0 5 5 re f")},
            " /Annots [6 0 R]", cmyk),
       "2b", {"6.3.3-2", "6.2.4.3-2"}},
      // Overprint mode 1 is for DeviceCMYK: an ICC-based CMYK paint with overprinting on may not use it.
      {"overprinted ICC CMYK fill", make(iccCmyk + gsOver("/OP true /OPM 1"), "/O gs /C cs 1 0 0 0 sc 0 0 5 5 re f", {cmykStream}, "", cmyk),
       "2b", {"6.2.4.2-2"}},
      {"overprinted ICC CMYK fill", make(iccCmyk + gsOver("/OP true /OPM 1"), "/O gs /C cs 1 0 0 0 sc 0 0 5 5 re f", {cmykStream}, "", cmyk),
       "4", {"6.1.2-1", "6.2.4.2-2"}},
      {"ICC CMYK fill, overprint mode 0", make(iccCmyk + gsOver("/OP true /OPM 0"), "/O gs /C cs 1 0 0 0 sc 0 0 5 5 re f", {cmykStream}, "", cmyk),
       "2b", {}},
      {"stroke overprint only, ICC CMYK fill", make(iccCmyk + gsOver("/OP true /op false /OPM 1"), "/O gs /C cs 1 0 0 0 sc 0 0 5 5 re f",
                                                   {cmykStream}, "", cmyk),
       "2b", {}},
      {"stroke overprint only, ICC CMYK stroke", make(iccCmyk + gsOver("/OP true /op false /OPM 1"), "/O gs /C CS 1 0 0 0 SC 0 0 5 5 re S",
                                                     {cmykStream}, "", cmyk),
       "2b", {"6.2.4.2-2"}},
      {"overprint restored by Q", make(iccCmyk + gsOver("/OP true /OPM 1"), "q /O gs Q /C cs 1 0 0 0 sc 0 0 5 5 re f", {cmykStream}, "", cmyk),
       "2b", {}},
      {"overprinted DeviceCMYK under a CMYK intent", make(gsOver("/OP true /OPM 1"), "/O gs 0 0 0 1 k 0 0 5 5 re f", {}, "", cmyk), "2b", {}},
      {"overprinted DeviceCMYK under an ICC DefaultCMYK",
       make("<</ColorSpace <</DefaultCMYK [/ICCBased 6 0 R]>> /ExtGState <</O <</OP true /OPM 1>>>>>>", "/O gs 0 0 0 1 k 0 0 5 5 re f",
            {cmykStream}, "", cmyk),
       "2b", {"6.2.4.2-2"}},
      // Transparency needs an output intent in force or a blending space; a page's own intent counts.
      {"transparency under a page output intent",
       make("<</ExtGState <</T <</ca 0.5>>>>>>", "/T gs", {StreamObj(" /N 4", Str(cmyk))},
            " /OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 6 0 R>>]"),
       "4", {"6.1.2-1"}},
      {"transparency without an output intent", make("<</ExtGState <</T <</ca 0.5>>>>>>", "/T gs"), "4", {"6.1.2-1", "6.2.9-2"}},
      // A page's own output intent also covers its annotations.
      {"appearance under a page output intent",
       make("<<>>", "q Q",
            {"<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP <</N 7 0 R>>>>",
             StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <<>>", "0 0 0 1 k 0 0 5 5 re f"),
             StreamObj(" /N 4", Str(cmyk))},
            " /Annots [6 0 R] /OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 8 0 R>>]"),
       "4", {"6.1.2-1"}},
  };
  // The table holds finished file texts, so the shared function can both validate them and pass
  // them through the folder runner, which has to give the same results without the added claim.
  CheckCases(cases);
}

}  // namespace zefPdf_PdfA_test
