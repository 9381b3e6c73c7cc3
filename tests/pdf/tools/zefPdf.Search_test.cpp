/*
 * Builds small PDF files in memory or in temporary folders and checks what text folding, document
 * search, folder index and file search give for them. MakeTextPdf turns a TDocSpec into PDF bytes
 * whose object numbers follow from the page count; Load parses them directly, TFolder writes them
 * to disk. Expected counts, page indices and names are worked out from those texts, in one test
 * from the output of pdftotext. The index tests depend on order: Update reads the folder,
 * SaveToFile and LoadFromFile carry the result over, and a further Update shows which files are
 * read again. Other index files are written by hand to fix how their lines are read.
 */
#include "pdf/tools/zefPdf.Search.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Search_test {

using namespace zef::test;
namespace fs = std::filesystem;

namespace {

// Tests write their texts as UTF-8 while the folding functions work on UTF-16; U and S convert at
// that border, so expected values and failure messages stay readable UTF-8.
std::u16string U(std::string_view s) { return Utf8ToUtf16(s); }
std::string S(std::u16string_view s) { return Utf16ToUtf8(s); }

// Length counts the data alone; the line break before endstream is not part of it.
std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Puts a backslash before the three characters that have a meaning inside a PDF literal string, so
// "(Haus)" reaches the page with its parentheses. It works byte by byte and therefore needs text
// already converted to a single-byte encoding.
std::string Escape(const std::string& latin1) {
  std::string out;
  for (char c : latin1) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Describes a test document. The references in CatalogExtra, PageExtra and TrailerExtra are plain
// text with fixed object numbers, so adding a page shifts the objects of More by two and those
// numbers must be changed along with it: two pages put the first one at 8, three pages at 10.
struct TDocSpec {
  std::vector<std::vector<std::string>> Pages;  // UTF-8 lines per page
  std::string CatalogExtra;                     // entries of the catalog
  std::string PageExtra;                        // entries of the first page
  std::vector<std::string> More;                // objects from 4 + 2 * pages on
  std::string TrailerExtra;
};

// Pages of Helvetica text in WinAnsi encoding: object 1 catalog, 2 pages, 3 font, then per page
// a page object and its content.
std::string MakeTextPdf(const TDocSpec& spec) {
  // An object's number is its position in this list plus one. The second entry stays empty until
  // the loop has collected the page references.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + spec.CatalogExtra + " >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (size_t p = 0; p < spec.Pages.size(); ++p) {
    // Page p is object 4 + 2p and its content the number after it: the second page is object 6
    // with content 7.
    int pageNum = 4 + static_cast<int>(p) * 2;
    kids += std::to_string(pageNum) + " 0 R ";
    // Starts near the top left corner with a leading of 14, so that T* after a text line moves
    // down and the lines do not overlap.
    std::string content = "BT /F1 12 Tf 14 TL 50 780 Td\n";
    for (const std::string& line : spec.Pages[p])
      content += "(" + Escape(Utf8ToCp1252(line)) + ") Tj T*\n";
    content += "ET";
    // Pages after the first get an empty string in place of PageExtra, which leaves two blanks
    // before the closing brackets. The test with the unreadable page searches for exactly this
    // spelling.
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(pageNum + 1) + " 0 R " + (p == 0 ? spec.PageExtra : "") + " >>");
    objs.push_back(Stream(content));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(spec.Pages.size()) + " >>";
  objs.insert(objs.end(), spec.More.begin(), spec.More.end());
  return MakePdf(objs, spec.TrailerExtra);
}

std::unique_ptr<TpdfDocument> Load(const std::string& pdf) { return TpdfDocument::LoadFromBytes(ToBytes(pdf), ""); }

// Switches off the four sources besides page text, so that a test can count text hits; the other
// options keep their defaults.
TpdfSearchOptions TextOnly() {
  TpdfSearchOptions o;
  o.Comments = o.Bookmarks = o.Attachments = o.Properties = false;
  return o;
}

}  // namespace

// ---- folding and words

TEST(SearchFold, FoldsLettersOfTheTables) {
  // The cases pair the two switches: "Élan" becomes "elan" only when both case and accents are
  // folded, "Elan" with case kept, "élan" with accents kept. One letter may grow into two ("Æ",
  // "Œ", "Þ", "ß"), and "ǎſĳ" shows letters that folding leaves as they are.
  struct TCase {
    const char* In;
    bool CaseSensitive, IgnoreAccents;
    const char* Out;
  } cases[] = {
      {"Straße", false, true, "strasse"},   {"ÆØÅ", false, true, "aeoa"},       {"Œuvre", false, true, "oeuvre"},
      {"Þór", false, true, "thor"},         {"Łódź", false, true, "lodz"},      {"Ελλάδα", false, true, "ελλαδα"},
      {"Ёлка", false, true, "елка"},        {"Ўзбек", false, true, "узбек"},    {"Ș ț", false, true, "s t"},
      {"Äpfel", true, true, "Apfel"},       {"Æon", true, true, "AEon"},        {"Élan", true, true, "Elan"},
      {"Élan", false, false, "élan"},       {"ǎſĳ", false, true, "ǎſĳ"},        {"MÜLLER", false, true, "muller"},
      {"Müller", true, false, "Müller"},    {"ΐΰ", false, true, "ιυ"},          {"ẞ", true, true, "SS"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(S(PdfFoldText(U(c.In), c.CaseSensitive, c.IgnoreAccents)), c.Out) << c.In;
  // Upper-case letters are no entries of the table.
  EXPECT_EQ(S(PdfFoldChar(u'Ä')), "Ä");
  // The small letter is an entry, while "Äpfel" above still becomes "Apfel" with case kept. So
  // PdfFoldText must do more for capitals than look up the single character.
  EXPECT_EQ(S(PdfFoldChar(u'ä')), "a");
  EXPECT_EQ(S(PdfFoldChar(u'ß')), "ss");
}

// Words come back folded, in text order and with repetitions kept. The underscore belongs to a
// word, the hyphen does not, and a word of one character is dropped: "e-mail" gives "mail" alone.
TEST(SearchFold, SplitsIntoWords) {
  using W = std::vector<std::string>;
  struct TCase {
    std::u16string In;
    W Out;
  } cases[] = {
      {u"a b_c x1 2024 e-mail", {"b_c", "x1", "2024", "mail"}},
      {u"Café CAFÉ café", {"cafe", "cafe", "cafe"}},
      {u"", {}},
      {u" ,.;- ", {}},
      {u"ab\U0001F600cd", {"ab", "cd"}},           // outside the Basic Multilingual Plane
      {u"cafe\u0301ter", {"cafe", "ter"}},         // a combining accent ends the word
      {u"Straße ٣٤ 東京", {"strasse", "٣٤", "東京"}},  // digits and letters of any script
  };
  for (const TCase& c : cases) {
    W got;
    for (const std::u16string& w : PdfSplitWords(c.In)) got.push_back(S(w));
    EXPECT_EQ(got, c.Out) << S(c.In);
  }
}

// ---- document search

TEST(SearchDocument, MatchesWithFoldingWholeWordsAndOverlaps) {
  // The second line holds "Haus" five times, two of them as whole words: "Haus," and "(Haus)".
  // "Haus_1" is not one, because the underscore counts as part of the word. "banana" holds "ana"
  // at 1 and at 3, so the search must go on one unit after a hit's start and not after its end.
  auto doc = Load(MakeTextPdf({{{"Die Straße ist lang.", "Haus, (Haus) Hausbau Rathaus Haus_1", "banana"}}}));
  struct TCase {
    const char* Query;
    bool WholeWords, IgnoreAccents;
    size_t Hits;
  } cases[] = {
      {"strasse", false, true, 1}, {"STRASSE", false, true, 1}, {"strasse", false, false, 0},
      {"Haus", true, true, 2},     {"Haus", false, true, 5},    {"ana", false, true, 2},
      {"", false, true, 0},        {"xyz", false, true, 0},
  };
  for (const TCase& c : cases) {
    TpdfSearchOptions o = TextOnly();
    o.WholeWords = c.WholeWords;
    o.IgnoreAccents = c.IgnoreAccents;
    EXPECT_EQ(PdfSearchDocument(doc.get(), c.Query, o, "a.pdf").size(), c.Hits) << c.Query;
  }
  // The hit of "strasse" covers the whole word as the page text places it.
  auto hits = PdfSearchDocument(doc.get(), "strasse", TextOnly(), "a.pdf");
  ASSERT_EQ(hits.size(), 1u);
  TpdfTextExtractor ex(doc.get());
  auto text = ex.Extract(doc->GetPage(0));
  auto word = text->Find(std::string_view("Straße"), true);
  ASSERT_EQ(word.size(), 1u);
  ASSERT_FALSE(hits[0].Quads.empty());
  // A hit may consist of several quads; the left edge is compared on the first and the right edge
  // on the last.
  TpdfRect got = hits[0].Quads.front().Bounds(), want = word[0].Quads.front().Bounds();
  EXPECT_NEAR(got.Left, want.Left, 0.01);
  EXPECT_NEAR(hits[0].Quads.back().Bounds().Right, word[0].Quads.back().Bounds().Right, 0.01);
  EXPECT_EQ(hits[0].FileName, "a.pdf");
  EXPECT_EQ(hits[0].Source, ssText);
}

TEST(SearchDocument, Snippets) {
  // Line and page breaks turn into blanks. The text ends within the 40 units of context, so no
  // ellipsis is added.
  std::u16string text = u"Anfang mitte\nzeile\fende";
  EXPECT_EQ(S(PdfMakeSnippet(text, 0, 6)), "Anfang mitte zeile ende");
  // The match fills units 50 to 53. The snippet takes 10 to 49 before it and 54 to 93 after it,
  // and since text is left over on both sides, each end gets an ellipsis: 86 units in all.
  std::u16string longText(100, u'x');
  longText.replace(50, 4, u"WORT");
  std::u16string s = PdfMakeSnippet(longText, 50, 4);
  EXPECT_EQ(s.size(), 1 + 40 + 4 + 40 + 1u);
  EXPECT_EQ(s.front(), u'\u2026');
  EXPECT_EQ(s.back(), u'\u2026');
  // An expanded letter maps back to its one source unit: "ß" + "s" fold to "sss", which holds
  // "ss" twice; the second occurrence starts inside the "ß" and so covers it whole.
  TpdfSearchOptions o;
  auto m = PdfFindMatches(u"Maßstab", u"ss", o);
  ASSERT_EQ(m.size(), 2u);
  // In the folded "massstab" the hits start at 2 and 3. Units 2 and 3 both come from the "ß" at
  // source index 2, unit 4 from the "s" at source index 3, hence lengths 1 and 2.
  EXPECT_EQ(m[0].Start, 2);
  EXPECT_EQ(m[0].Length, 1);
  EXPECT_EQ(m[1].Start, 2);
  EXPECT_EQ(m[1].Length, 2);
}

TEST(SearchDocument, OtherSourcesAndHitLimitOrder) {
  TDocSpec spec;
  // Two pages take objects 4 to 7, so More starts at 8: annotations 8 to 10, outline 11 to 13,
  // attachment 14 and 15, document information 16 and 17. The word stands five times on the first
  // page and once on the second.
  spec.Pages = {{"wort wort wort wort wort"}, {"wort auf Seite zwei"}};
  // Annotations on page 1: a comment naming the word three times, a link and a widget.
  spec.PageExtra = "/Annots [8 0 R 9 0 R 10 0 R]";
  spec.CatalogExtra = "/Outlines 11 0 R /Names << /EmbeddedFiles << /Names [(a) 14 0 R] >> >>";
  spec.More = {
      "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (ein wort, noch ein wort und wort) >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Contents (wort) >>",
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Contents (wort) /FT /Tx /T (f) >>",
      "<< /Type /Outlines /First 12 0 R /Last 12 0 R /Count 2 >>",
      "<< /Title (Kapitel wort) /Parent 11 0 R /Dest [6 0 R /Fit] /First 13 0 R /Last 13 0 R /Count 1 >>",
      "<< /Title (Unterkapitel wort) /Parent 12 0 R /Dest [4 0 R /Fit] >>",
      "<< /Type /Filespec /F (wort.txt) /UF (wort.txt) /Desc (Anlage) /EF << /F 15 0 R >> >>",
      Stream("x"),
      "<< /Title (Jahresbericht 2023) /Author 17 0 R /Subject (ohne) >>",
      "(wort im Verweis)"};
  spec.TrailerExtra = "/Info 16 0 R";
  auto doc = Load(MakeTextPdf(spec));

  TpdfSearchOptions o;
  // The limit of three cuts off the page text after the third hit, yet comments, bookmarks and
  // attachments are still searched.
  o.MaxHits = 3;
  auto hits = PdfSearchDocument(doc.get(), "wort", o, "f.pdf");
  std::vector<std::pair<TpdfSearchSource, int32_t>> got;
  for (auto& h : hits) got.emplace_back(h.Source, h.PageIndex);
  // Link and widget give no hit, and the comment gives one although it holds the word three times.
  // Bookmarks come in outline order, parent before child, each with the page its destination
  // names; an attachment belongs to no page and has index -1. The Author text, held through a
  // reference to object 17, is not among the hits.
  std::vector<std::pair<TpdfSearchSource, int32_t>> want = {
      {ssText, 0}, {ssText, 0}, {ssText, 0}, {ssComment, 0}, {ssBookmark, 1}, {ssBookmark, 0}, {ssAttachment, -1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(hits[3].Context, "ein wort, noch ein wort und wort");
  EXPECT_TRUE(hits[3].Quads.empty());
  // File name and description are joined by a blank into one context.
  EXPECT_EQ(hits[6].Context, "wort.txt Anlage");

  // Zero means no limit: six hits in the page text, one comment, two bookmarks and one attachment.
  o.MaxHits = 0;
  EXPECT_EQ(PdfSearchDocument(doc.get(), "wort", o, "f.pdf").size(), 6u + 1 + 2 + 1);

  auto props = PdfSearchDocument(doc.get(), "bericht", o, "f.pdf");
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].Source, ssProperty);
  EXPECT_EQ(props[0].PageIndex, -1);
  // The context of a property hit starts with the name of the property.
  EXPECT_EQ(props[0].Context, "Title: Jahresbericht 2023");
}

// Hit counts per page against pdftotext's text with the same folding.
TEST(SearchDocument, CountsAgreeWithPdftotext) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TDocSpec spec;
  // The first page holds "muller" three times; "Muellerstraße" is not a fourth, since "ue" is not
  // folded to "u". It does count for "strasse", as "Hauptstraße" does.
  spec.Pages = {{"Müller wohnt in der Hauptstraße.", "MÜLLER und muller, Muellerstraße"},
                {"Keine Treffer hier."},
                {"Straßenbahn, STRASSE, strasse", "Ärger über Ärger"}};
  TTempDir dir;
  std::string file = dir.File("de.pdf");
  WriteText(file, MakeTextPdf(spec));
  auto doc = TpdfDocument::LoadFromFile(file);
  // The queries are written in folded form, because the count below looks for them unchanged in
  // the folded text.
  for (const char* query : {"muller", "strasse", "arger", "hier"}) {
    auto hits = PdfSearchDocument(doc.get(), query, TextOnly(), file);
    for (int page = 1; page <= 3; ++page) {
      // Pages are numbered from 1 here and from 0 in the hits. The final "-" sends the text to
      // standard output.
      TRunResult r = RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"});
      ASSERT_EQ(r.ExitCode, 0);
      std::u16string folded = PdfFoldText(U(r.Output), false, true);
      std::u16string q = U(query);
      size_t expected = 0;
      // Goes on one unit after each find, so overlapping occurrences count just as in the document
      // search.
      for (size_t pos = folded.find(q); pos != std::u16string::npos; pos = folded.find(q, pos + 1)) ++expected;
      size_t ours = std::count_if(hits.begin(), hits.end(), [&](auto& h) { return h.PageIndex == page - 1; });
      EXPECT_EQ(ours, expected) << query << " page " << page;
    }
  }
}

// ---- folder index and file search

namespace {

// A temporary folder filled with one-call PDF files. Put creates missing parent folders, so a name
// such as "sub/b.PDF" works, and writes over a file that is already there.
struct TFolder {
  TTempDir Dir;
  void Put(const std::string& name, const std::vector<std::vector<std::string>>& pages) {
    fs::path p = fs::path(Dir.Path()) / name;
    fs::create_directories(p.parent_path());
    WriteText(p.string(), MakeTextPdf({pages}));
  }
  std::string Path(const std::string& name) const { return Dir.File(name); }
};

// The two overloads bring index entries and search hits into the same form, so that both ways of
// searching can be compared. As a set, the result ignores order and counts several hits on one
// page once.
std::set<std::pair<std::string, int32_t>> Pairs(const std::vector<TpdfIndexEntry>& entries) {
  std::set<std::pair<std::string, int32_t>> out;
  for (auto& e : entries)
    for (int32_t p : e.Pages) out.emplace(e.FileName, p);
  return out;
}

std::set<std::pair<std::string, int32_t>> Pairs(const std::vector<TpdfSearchHit>& hits) {
  std::set<std::pair<std::string, int32_t>> out;
  for (auto& h : hits) out.emplace(h.FileName, h.PageIndex);
  return out;
}

}  // namespace

TEST(SearchIndex, UpdateSearchSaveLoadAndChanges) {
  TFolder f;
  f.Put("a.pdf", {{"Bericht über den Ärger"}, {"nur ein Bericht"}, {"Ärger allein"}});
  f.Put("sub/b.PDF", {{"Berichtswesen und Ärgernis"}});
  f.Put("c.pdf", {{"Jahresbericht ohne Streit"}});
  // The content is a valid PDF like the others, so it is the extension that keeps this file out of
  // the count of three. "b.PDF" shows that the case of the extension does not matter.
  f.Put("notes.txt", {{"Bericht"}});

  TpdfSearchIndex index(f.Dir.Path());
  EXPECT_EQ(index.Update(), 3);
  EXPECT_EQ(index.FileCount(), 3);
  // The query words must stand on the same page, and each matches the start of a word. In a.pdf
  // this leaves the first page, since the others hold one word each; "Berichtswesen und Ärgernis"
  // matches, "Jahresbericht" does not.
  auto found = index.Search("Bericht Ärger");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].FileName, f.Path("a.pdf"));
  EXPECT_EQ(found[0].Pages, std::vector<int32_t>{0});
  EXPECT_EQ(found[1].FileName, f.Path("sub/b.PDF"));
  // Splitting drops the single letter and the punctuation, and a query without words finds nothing
  // instead of everything.
  EXPECT_TRUE(index.Search("a , .").empty());

  std::string file = TpdfSearchIndex::DefaultFileName(f.Dir.Path());
  EXPECT_EQ(file, TpdfSearchIndex::DefaultFileName(f.Dir.Path() + "/"));
  index.SaveToFile(file);
  std::string saved = ReadText(file);
  // A result of 0 from rfind at position 0 means "starts with": byte order mark, header line, then
  // the number of file slots.
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBFzefpdf-index 1\n3\n", 0), 0u);
  EXPECT_EQ(saved.back(), '\n');

  TpdfSearchIndex loaded(f.Dir.Path());
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.FileCount(), 3);
  EXPECT_EQ(Pairs(loaded.Search("bericht")), Pairs(index.Search("bericht")));
  EXPECT_EQ(loaded.Update(), 0);  // nothing changed

  // Touched with the same size and time: not read; changed: read again, old postings gone;
  // deleted: its slot stays as a line with one TAB.
  std::string a = f.Path("a.pdf");
  auto t = fs::last_write_time(a);
  // Writing the same bytes moves the modification time, so the old time is put back to make the
  // file look untouched.
  WriteText(a, ReadText(a));
  fs::last_write_time(a, t);
  EXPECT_EQ(loaded.Update(), 0);
  f.Put("c.pdf", {{"jetzt ohne das Wort"}, {"zweite Seite"}});
  // Sets the time five seconds past that of a.pdf, so the change shows even when the test rewrites
  // the file within the same second.
  fs::last_write_time(f.Path("c.pdf"), t + std::chrono::seconds(5));
  fs::remove(f.Path("sub/b.PDF"));
  // The return value counts files that were read. The deleted one lowers FileCount but is not part
  // of it.
  EXPECT_EQ(loaded.Update(), 1);
  EXPECT_EQ(loaded.FileCount(), 2);
  EXPECT_EQ(Pairs(loaded.Search("bericht")), (std::set<std::pair<std::string, int32_t>>{{a, 0}, {a, 1}}));
  EXPECT_EQ(loaded.Search("zweite").size(), 1u);
  loaded.SaveToFile(file);
  EXPECT_NE(ReadText(file).find("\n\t\n"), std::string::npos);

  // Cancelling at the third file keeps what the first two gave.
  TFolder g;
  for (const char* n : {"1.pdf", "2.pdf", "3.pdf", "4.pdf"}) g.Put(n, {{"text"}});
  TpdfSearchIndex partial(g.Dir.Path());
  // The callback's index starts at 0, so 2 is the third file. It is not read any more, and the
  // result is 2.
  EXPECT_EQ(partial.Update([](const std::string&, int32_t i, int32_t, bool& cancel) { cancel = i == 2; }), 2);
}

TEST(SearchIndex, RejectsFilesThatAreNoIndex) {
  TTempDir dir;
  // In turn: an empty file, a header with another number, a header without the line for the file
  // count, and a wrong first line behind a byte order mark.
  struct TCase {
    std::string Content;
  } cases[] = {{""}, {"zefpdf-index 2\n0\n"}, {"zefpdf-index 1\n"}, {"\xEF\xBB\xBFirgendwas\n0\n"}};
  for (const TCase& c : cases) {
    WriteText(dir.File("i"), c.Content);
    TpdfSearchIndex index(dir.Path());
    try {
      index.LoadFromFile(dir.File("i"));
      ADD_FAILURE() << "loaded: " << c.Content;
    } catch (const EpdfError& e) {
      EXPECT_EQ(e.Message(), "Kein zefPDF-Index.");
    }
  }
  // CR LF line ends without BOM are read.
  WriteText(dir.File("i"), "zefpdf-index 1\r\n1\r\n20240101000000|5\ta.pdf\r\nhaus\t0\t2\r\n");
  TpdfSearchIndex index(dir.Path());
  index.LoadFromFile(dir.File("i"));
  EXPECT_EQ(index.FileCount(), 1);
  ASSERT_EQ(index.Search("haus").size(), 1u);
  EXPECT_EQ(index.Search("haus")[0].Pages, (std::vector<int32_t>{0, 2}));
}

TEST(SearchIndex, HostileIndexFilesStayBounded) {
  TFolder f;
  f.Put("in.pdf", {{"geheim"}});
  // Names that leave the folder are never probed or searched.
  std::string outside = f.Path("../x.pdf");
  // The postings name the first page of slots 0, 1 and 2. The two refused names must still use up
  // their slots, otherwise 2 << 20 would no longer lead to in.pdf.
  WriteText(f.Path("i"), "zefpdf-index 1\n3\n1|1\t../../x.pdf\n1|1\t" + outside + "\n1|1\tin.pdf\ngeheim\t0\t" +
                             std::to_string(int64_t{1} << 20) + "\t" + std::to_string(int64_t{2} << 20) + "\n");
  TpdfSearchIndex index(f.Dir.Path());
  index.LoadFromFile(f.Path("i"));
  EXPECT_EQ(index.FileCount(), 1);
  auto found = index.Search("geheim");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].FileName, f.Path("in.pdf"));

  // A count far beyond the file: a conversion error, not an allocation.
  WriteText(f.Path("i"), "zefpdf-index 1\n99999999999\n");
  EXPECT_THROW(index.LoadFromFile(f.Path("i")), EConvertError);
  // This count is a valid number, but the file ends before the five lines it announces.
  WriteText(f.Path("i"), "zefpdf-index 1\n5\n");
  EXPECT_THROW(index.LoadFromFile(f.Path("i")), Exception);

  // A 100 MB line without a TAB is no word line.
  {
    // The block closes the stream, so the data is on disk before it is loaded.
    std::ofstream out(f.Path("i"), std::ios::binary);
    out << "zefpdf-index 1\n0\n";
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\nhaus\t0\n";
  }
  index.LoadFromFile(f.Path("i"));
  // The same object is loaded again after two failed attempts and must hold this file's content
  // alone. "haus" counts as a word although the index lists no file for its posting.
  EXPECT_EQ(index.WordCount(), 1);
}

TEST(SearchIndex, FolderWalkNamesAndLinks) {
  TFolder f;
  f.Put("gut.pdf", {{"Rechnung eins"}});
  f.Put("zeile\numbruch.pdf", {{"Rechnung zwei"}});
  fs::create_directories(f.Path("loop"));
  // The link points back to the top folder, so a walk that followed links would run in a circle or
  // list files twice.
  fs::create_directory_symlink(f.Dir.Path(), f.Path("loop/zurueck"));

  auto files = PdfFindPdfFiles(f.Dir.Path(), true);
  EXPECT_EQ(files, (std::vector<std::string>{f.Path("gut.pdf"), f.Path("zeile\numbruch.pdf")}));
  // The path of a single PDF file gives a list with just that file.
  EXPECT_EQ(PdfFindPdfFiles(f.Path("gut.pdf"), false), std::vector<std::string>{f.Path("gut.pdf")});

  // The index leaves out a name its line format cannot hold; the file search finds it.
  TpdfSearchIndex index(f.Dir.Path());
  EXPECT_EQ(index.Update(), 1);
  EXPECT_EQ(Pairs(index.Search("rechnung")), (std::set<std::pair<std::string, int32_t>>{{f.Path("gut.pdf"), 0}}));
  std::vector<std::string> errors;
  EXPECT_EQ(PdfSearchFiles(files, "rechnung", TpdfSearchOptions::Default(), nullptr, errors).size(), 2u);
}

TEST(SearchFiles, SameAnswerWithAndWithoutIndexAndDamagedFiles) {
  TFolder f;
  f.Put("1.pdf", {{"Angebot Nummer eins"}, {"kein Treffer"}, {"noch ein Angebot"}});
  WriteText(f.Path("2.pdf"), "%PDF-1.7\nkaputt");
  f.Put("3/3.pdf", {{"Angebote gesammelt"}});

  std::vector<std::string> errors;
  TpdfSearchOptions o = TpdfSearchOptions::Default();
  // A file that cannot be read is added to errors and the search goes on with the next one.
  auto hits = PdfSearchFiles(PdfFindPdfFiles(f.Dir.Path(), true), "angebot", o, nullptr, errors);
  EXPECT_EQ(errors, std::vector<std::string>{f.Path("2.pdf")});

  TpdfSearchIndex index(f.Dir.Path());
  index.Update();
  EXPECT_EQ(index.FileCount(), 3);  // the damaged file waits with an empty stamp
  // Document search finds "angebot" anywhere in a word, the index at the start of one. The answers
  // agree here because both "Angebot" and "Angebote" begin with it; a word like "Jahresbericht"
  // would tell them apart.
  EXPECT_EQ(Pairs(index.Search("angebot")), Pairs(hits));
  // The first and third page of 1.pdf and the page of 3.pdf.
  EXPECT_EQ(Pairs(hits).size(), 3u);
}

// Index files are outside data: what they name is neither probed nor trusted.
TEST(SearchIndex, IndexNamesAndPostingsAreNotTrusted) {
  TFolder f;
  f.Put("in.pdf", {{"Vertrag"}});
  // Reachable only through a link to a folder outside: the walk does not go there, so the
  // slot counts as vanished although the path exists.
  TTempDir outside;
  WriteText(outside.File("x.pdf"), MakeTextPdf({{{"geheim"}}}));
  fs::create_directory_symlink(outside.Path(), f.Path("link"));
  // A posting of slot 2 names no file yet: the next new file takes that slot and must not
  // inherit the pages.
  WriteText(f.Path("i"), "zefpdf-index 1\n2\n1|1\tin.pdf\n1|1\tlink/x.pdf\ngeheim\t" +
                             std::to_string(int64_t{1} << 20) + "\t" + std::to_string(int64_t{2} << 20) + "\n");
  TpdfSearchIndex index(f.Dir.Path());
  index.LoadFromFile(f.Path("i"));
  // Loading judges a name by its spelling and does not look at the disk, so the linked file still
  // counts until Update walks the folder.
  EXPECT_EQ(index.FileCount(), 2);
  f.Put("neu.pdf", {{"ohne das Wort"}});
  EXPECT_EQ(index.Update(), 2);  // in.pdf (stamp changed) and neu.pdf
  EXPECT_EQ(index.FileCount(), 2);
  EXPECT_TRUE(index.Search("geheim").empty());
  EXPECT_EQ(Pairs(index.Search("vertrag")), (std::set<std::pair<std::string, int32_t>>{{f.Path("in.pdf"), 0}}));

  // A 100 MB line of postings naming no file takes no memory for them.
  {
    std::ofstream out(f.Path("i"), std::ios::binary);
    out << "zefpdf-index 1\n1\n1|1\tin.pdf\nhaus";
    std::string chunk;
    // One repetition has 8 bytes and a chunk 1 MiB, which makes about 13 million postings in the
    // line. They point to slot 1, while the file lists slot 0 alone; the last posting, 0, is valid
    // and must still be found after them.
    for (int i = 0; i < (1 << 17); ++i) chunk += "\t1048576";
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\t0\n";
  }
  index.LoadFromFile(f.Path("i"));
  EXPECT_EQ(Pairs(index.Search("haus")), (std::set<std::pair<std::string, int32_t>>{{f.Path("in.pdf"), 0}}));
}

TEST(SearchDocument, APageWithoutReadableTextLosesOnlyItsOwnHits) {
  TDocSpec spec;
  spec.Pages = {{"Treffer eins"}, {"Treffer zwei"}, {"Treffer drei"}};
  // With three pages this stream is object 10.
  spec.More = {"<< /Length 4 /Filter /Unbekannt >>\nstream\nabcd\nendstream"};
  std::string pdf = MakeTextPdf(spec);
  // The second page's content becomes the stream no filter can read (same length: offsets hold).
  const std::string from = "/Contents 7 0 R  >>", to = "/Contents 10 0 R >>";
  ASSERT_NE(pdf.find(from), std::string::npos);
  // Both spellings have 19 characters: the longer number takes the place of the second blank. A
  // different length would shift the following objects away from their entries in the
  // cross-reference table.
  pdf.replace(pdf.find(from), from.size(), to);
  auto doc = Load(pdf);
  std::vector<int32_t> pages;
  for (const TpdfSearchHit& h : PdfSearchDocument(doc.get(), "treffer", TextOnly(), "d.pdf")) pages.push_back(h.PageIndex);
  // The unreadable page neither ends the search nor shifts the page indices of the hits after it.
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 2}));
}

// The document search folds unit by unit; every unit must fold as the whole-text folding does.
TEST(SearchFold, MappedFoldingAgreesWithTextFoldingForEveryUnit) {
  int32_t differing = 0;
  // The counter is wider than the 16-bit unit, because a char16_t would wrap from 0xFFFF to 0 and
  // the loop would not end. Lone surrogates are covered as well.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const char16_t c = static_cast<char16_t>(u);
    // Bit 0 stands for case and bit 1 for accents, which gives the four combinations of the two
    // switches.
    for (int flags = 0; flags < 4; ++flags) {
      TpdfSearchOptions o;
      o.CaseSensitive = flags & 1;
      o.IgnoreAccents = flags & 2;
      std::vector<int32_t> map;
      // The counter goes up when the results differ, as the second operand is evaluated only then.
      // The first five differences are reported one by one, the rest show up in the total below.
      if (PdfFoldTextMapped(std::u16string_view(&c, 1), o, map) != PdfFoldText(std::u16string_view(&c, 1), o.CaseSensitive, o.IgnoreAccents) &&
          ++differing <= 5)
        ADD_FAILURE() << "U+" << std::hex << u << " flags " << flags;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace zefPdf_Search_test
