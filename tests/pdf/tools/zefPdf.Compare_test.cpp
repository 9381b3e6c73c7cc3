/*
 * Checks PDF comparison from the bottom layer up: edit scripts over number sequences, the word
 * model of a page's text, page matching, raster comparison, then the summary and report built from
 * a finished result. Expected values come from three kinds of source: tables worked out by hand,
 * plain reference versions of the algorithms run on seeded random input, and other programs such
 * as diff, dwdiff, qpdf and pdftotext. PDF input is built in memory by CompareFixture, while the
 * diff and matching tests mostly feed hand-made sequences or TDocWords straight to the function
 * under test. Tests that need an outside program name it first through ZEF_REQUIRE_TOOLS.
 */
#include "pdf/tools/zefPdf.Compare.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/CompareFixtures.h"

using namespace zef::test;
using namespace zef::pdf::compare;

namespace {

std::unique_ptr<TpdfDocument> Load(const std::string& APdf) { return TpdfDocument::LoadFromBytes(ToBytes(APdf)); }

// PDF user space has 72 units to the inch, so ADpi / 72 is the scale: at 50 dpi a page 200 units
// wide comes out about 139 pixels wide. When no image is made, the size is reported as 0 x 0.
TpdfPageRaster RealRaster() {
  return [](TpdfDocument* ADoc, int32_t APage, int32_t ADpi, int32_t& AW, int32_t& AH) {
    ISkImage img = PdfRenderPageToImage(ADoc, APage, nullptr, ADpi / 72.0);
    AW = img ? img->Width() : 0;
    AH = img ? img->Height() : 0;
    return PdfSkImagePixels(img);
  };
}

std::string OpsText(const std::vector<TOp>& AOps) {
  std::string s;
  for (TOp op : AOps) s += op == opEqual ? 'E' : op == opInsert ? 'I' : 'D';
  return s;
}

// The forward pass as first written: a full copy of V for every step.
bool ReferenceDiff(const std::vector<int32_t>& A, const std::vector<int32_t>& B, int32_t AMax, std::vector<TOp>& AOps) {
  AOps.clear();
  // Deleting all of A and inserting all of B takes n + m steps, so no search needs more than that.
  // The offset D + 1 and the size 2D + 3 leave one spare slot on each side, so that v[off + k - 1]
  // and v[off + k + 1] stay inside the vector even at k = -D and k = D.
  const int n = static_cast<int>(A.size()), m = static_cast<int>(B.size()), D = std::min(n + m, AMax), off = D + 1;
  std::vector<int> v(2 * D + 3, 0);
  std::vector<std::vector<int>> trace;
  int last = -1;
  for (int d = 0; d <= D && last < 0; ++d) {
    // Saved before step d changes v, so trace[d] holds the furthest points reached with d - 1
    // edits. The walk back relies on this to find where step d started.
    trace.push_back(v);
    for (int k = -d; k <= d; k += 2) {
      // v[off + k] is the furthest x on diagonal k = x - y. Coming from k + 1 keeps x and is an
      // insertion; coming from k - 1 adds one to x and is a deletion. The strict comparison gives
      // ties to the deletion, and the walk back must repeat exactly this test or it would follow
      // another path.
      int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && A[x] == B[y]) ++x, ++y;
      v[off + k] = x;
      // The first d that reaches the far corner is the smallest one, since the smaller values of d
      // were searched in full before it.
      if (x >= n && y >= m) {
        last = d;
        break;
      }
    }
  }
  // AOps is still empty here, as it was cleared at the start and is filled only by the walk back.
  if (last < 0) return false;
  int x = n, y = m;
  // Walks from (n, m) back to the origin. For {1} against {2}, d = 2 ends on diagonal 0, reached
  // from diagonal 1 by an insertion; d = 1 reached diagonal 1 by a deletion. Reversed, this reads
  // DI.
  for (int d = last; d >= 0; --d) {
    const std::vector<int>& V = trace[d];
    const int k = x - y;
    const int prev = (k == -d || (k != d && V[off + k - 1] < V[off + k + 1])) ? k + 1 : k - 1;
    // (px, py) is where the previous step ended. At d = 0 the point is (0, -1), so the run of
    // equal elements stops because x reaches 0, and no edit is written before it.
    const int px = V[off + prev], py = px - prev;
    while (x > px && y > py) AOps.push_back(opEqual), --x, --y;
    if (d > 0) AOps.push_back(x == px ? opInsert : opDelete);
    x = px, y = py;
  }
  std::reverse(AOps.begin(), AOps.end());
  return true;
}

// True when the script turns A into B, with equal steps only over equal elements.
bool Transforms(const std::vector<int32_t>& A, const std::vector<int32_t>& B, const std::vector<TOp>& AOps) {
  // Replays the script with i and j as the number of elements used up in A and B.
  size_t i = 0, j = 0;
  for (TOp op : AOps) {
    if (op == opEqual) {
      if (i >= A.size() || j >= B.size() || A[i] != B[j]) return false;
      ++i, ++j;
    } else if (op == opDelete) {
      if (++i > A.size()) return false;
    } else if (++j > B.size()) {
      return false;
    }
  }
  // Both sequences must be used up; a script that stops early leaves a rest and does not count.
  return i == A.size() && j == B.size();
}

// Shortest scripts for the same input can differ in their steps but not in this count, so it is
// what tests compare when the choice among ties is left open.
int Edits(const std::vector<TOp>& AOps) {
  return static_cast<int>(std::count_if(AOps.begin(), AOps.end(), [](TOp o) { return o != opEqual; }));
}

// The lines of both versions with one word per line number, as the word model holds them.
TDocWords SyntheticWords(const std::vector<std::vector<std::string>>& ALines, int32_t AWordsPerPage = 0) {
  TDocWords w;
  for (const auto& line : ALines) {
    // Taken before the line's words are added, so it is the index of the line's first word. A line
    // without words gets the same index as the line after it.
    w.LineFirst.push_back(static_cast<int32_t>(w.Words.size()));
    w.LineTexts.emplace_back();
    for (const std::string& t : line) {
      TWord word;
      word.Text = t;
      word.Line = static_cast<int32_t>(w.LineTexts.size()) - 1;
      word.Page = AWordsPerPage > 0 ? static_cast<int32_t>(w.Words.size()) / AWordsPerPage : 0;
      w.Words.push_back(word);
      if (!w.LineTexts.back().empty()) w.LineTexts.back() += ' ';
      w.LineTexts.back() += t;
    }
  }
  return w;
}

// Pages given as word lists, one line per page.
TDocWords PageWords(const std::vector<std::vector<std::string>>& APages) {
  // Fills the words and their page numbers but leaves LineFirst, LineTexts and Texts empty, so the
  // result suits page matching and not the functions that work on lines or quads.
  TDocWords w;
  for (size_t p = 0; p < APages.size(); ++p)
    for (const std::string& t : APages[p]) w.Words.push_back({t, static_cast<int32_t>(p), 0, 1, 0});
  return w;
}

// Reading with >> takes any run of white space as one separator, so no empty words come out, even
// at the ends.
std::vector<std::string> Split(const std::string& S) {
  std::istringstream in(S);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shortest edit script

TEST(CompareDiff, MatchesTheFullTraceBelowTheBudgetAndStaysMinimalAbove) {
  std::vector<TOp> ops;
  ASSERT_TRUE(PdfDiffSequences({1}, {2}, 10, ops));
  EXPECT_EQ(OpsText(ops), "DI");  // on equal paths the deletion comes first
  ASSERT_TRUE(PdfDiffSequences({}, {}, 0, ops));
  EXPECT_TRUE(ops.empty());
  // With nothing in common, 3 deletions and 3 insertions are needed: a limit of 5 fails and leaves
  // no steps behind, a limit of 6 is just enough.
  EXPECT_FALSE(PdfDiffSequences({1, 2, 3}, {4, 5, 6}, 5, ops));
  EXPECT_TRUE(ops.empty());
  EXPECT_TRUE(PdfDiffSequences({1, 2, 3}, {4, 5, 6}, 6, ops));

  // The fixed seed gives the same rounds on every run, so the round number in the trace is enough
  // to find a failing input again.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // Two to six different values over up to 39 elements make many equal elements, and so many
    // scripts of the same length. That is where the choice among ties shows.
    const int alphabet = 2 + round % 5;
    std::vector<int32_t> a(rng() % 40), b;
    for (auto& x : a) x = static_cast<int32_t>(rng() % alphabet);
    b = a;  // a related version: some elements changed, dropped and added
    // Up to 7 edits. The loop also ends when b runs empty, because the next line would otherwise
    // divide by zero.
    for (int e = static_cast<int>(rng() % 8); e > 0 && !b.empty(); --e) {
      const size_t at = rng() % b.size();
      switch (rng() % 3) {
        case 0: b[at] = static_cast<int32_t>(rng() % alphabet); break;
        case 1: b.erase(b.begin() + at); break;
        default: b.insert(b.begin() + at, static_cast<int32_t>(rng() % alphabet)); break;
      }
    }
    // Every fourth round drops the relation and compares with an unrelated sequence of up to 29
    // elements, which needs far more edits.
    if (round % 4 == 0) {
      b.resize(rng() % 30);
      for (auto& x : b) x = static_cast<int32_t>(rng() % alphabet);
    }
    std::vector<TOp> ref, banded, linear;
    // The limit of 1000 never takes effect here: a has at most 39 elements and b at most 46, so 85
    // edits are enough.
    ASSERT_TRUE(ReferenceDiff(a, b, 1000, ref));
    ASSERT_TRUE(PdfDiffSequences(a, b, 1000, banded));
    EXPECT_EQ(OpsText(banded), OpsText(ref));
    // No room for any trace: the linear-space pass gives another script of the same length.
    ASSERT_TRUE(PdfDiffSequences(a, b, 1000, linear, 0));
    EXPECT_TRUE(Transforms(a, b, linear));
    EXPECT_EQ(Edits(linear), Edits(ref));
    // The edit limit holds on both ways.
    const int d = Edits(ref);
    // Identical sequences have d = 0, and there is no smaller limit to try.
    if (d > 0) {
      EXPECT_FALSE(PdfDiffSequences(a, b, d - 1, banded));
      EXPECT_FALSE(PdfDiffSequences(a, b, d - 1, linear, 0));
      EXPECT_TRUE(linear.empty());
    }
    // The exact count must be accepted, so together with the refusals at d - 1 this pins the limit
    // from both sides.
    EXPECT_TRUE(PdfDiffSequences(a, b, d, linear, 0));
    EXPECT_EQ(Edits(linear), d);
  }
}

TEST(CompareDiff, UnrelatedTenThousandLineDocumentsStayUnderTheMemoryBudget) {
  std::vector<std::vector<std::string>> oldLines, newLines;
  // Line i of both versions shares the word i, yet no whole line is equal. A word script could
  // therefore keep 10,000 words and would still need 40,000 edits: 20,000 of the 30,000 words on
  // each side.
  for (int i = 0; i < 10000; ++i) {
    oldLines.push_back({"alt", std::to_string(i), "a" + std::to_string(i)});
    newLines.push_back({"neu", std::to_string(i), "n" + std::to_string(i)});
  }
  const TDocWords oldWords = SyntheticWords(oldLines), newWords = SyntheticWords(newLines);
  // ru_maxrss is the peak of the whole process and does not go down when memory is freed. The
  // first reading has to come after the word lists are built, so that their memory is not counted
  // as growth.
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  const std::vector<TpdfTextChange> changes = PdfCompareText(oldWords, newWords);
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // All 20,000 lines differ: within the line limit, but past the word limit, so one change.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Kind, ckChanged);
  EXPECT_EQ(changes[0].OldText.substr(0, 12), "alt 0 a0 alt");
  const int64_t grownKiB = after.ru_maxrss - before.ru_maxrss;  // a full trace would be some 3 GB
  // Under AddressSanitizer: shadow memory and the quarantine of freed blocks.
  const int64_t kOverhead = zef::test::UnderAddressSanitizer() ? 3 : 1;
  // Linux reports ru_maxrss in KiB, so the budget is shifted by 10 bits to match. The further 48 *
  // 1024 KiB leave 48 MiB for everything besides the trace.
  EXPECT_LT(grownKiB, kOverhead * ((kPdfDiffTraceBudget >> 10) + 48 * 1024));
}

// ---------------------------------------------------------------------------------------
// Word model and text changes

TEST(CompareWords, WordsAndLinesOfThePageText) {
  // Double spaces, a tab and the byte 240 octal (a no-break space in Latin-1) all have to end a
  // word and come back as one plain space in the line text.
  auto doc = Load(CompareFixture({{{"Hello  world", "a\tb", "x\240y  z"}}, {{"second page"}}}));
  auto words = PdfCollectWords(doc.get());
  EXPECT_EQ(words->LineTexts, (std::vector<std::string>{"Hello world", "a b", "x y z", "second page"}));
  ASSERT_EQ(words->Texts.size(), 2u);
  ASSERT_EQ(words->LineTexts.size(), words->LineFirst.size());
  for (const TWord& w : words->Words) {
    // Start and length count UTF-16 units of that page's text.
    const std::u16string& text = words->Texts[w.Page]->Text();
    ASSERT_LE(w.Start + w.Len, static_cast<int32_t>(text.size()));
    EXPECT_EQ(Utf16ToUtf8(text.substr(w.Start, w.Len)), w.Text);
  }
  EXPECT_EQ(words->Words.back().Page, 1);
  EXPECT_EQ(words->Words.back().Line, 3);
  // The lines hold 2, 2, 3 and 2 words, so they start at words 0, 2, 4 and 7.
  EXPECT_EQ(words->LineFirst, (std::vector<int32_t>{0, 2, 4, 7}));
}

// Two versions of a text as lists of lines. The same lines go into the PDF fixtures and into the
// text files for the outside programs, so both sides compare the same input.
struct TTextPair {
  const char* Name;
  std::vector<std::string> Old, New;
};

// A new pair needs a single shortest word edit, since the test compares the changed words
// themselves with dwdiff's. The reflowed pair separates the two levels: all 5 lines differ, while
// the sequence of 6 words is the same and gives no text change.
const std::vector<TTextPair>& TextPairs() {
  static const std::vector<TTextPair> kPairs = {
      {"inserted", {"one two", "three four", "five six"}, {"one two", "new line here", "three four", "five six"}},
      {"deleted", {"one two", "three four", "five six", "seven"}, {"one two", "five six", "seven"}},
      {"changed", {"the quick brown fox", "jumps over", "the lazy dog"}, {"the quick red fox", "jumps over", "the lazy cat"}},
      {"reflowed", {"alpha beta gamma", "delta epsilon", "zeta"}, {"alpha beta", "gamma delta epsilon zeta"}},
      {"mixed",
       {"Angebot 2024", "Preis 100 Euro", "Lieferung in zwei Wochen", "Zahlung sofort", "Mit Gruss"},
       {"Angebot 2025", "Preis 100 Euro", "Zahlung sofort", "Rabatt zwei Prozent", "Mit Gruss"}},
  };
  return kPairs;
}

// One line per line of each version, as a.txt and b.txt.
void WriteDumps(const TTempDir& ADir, const TTextPair& APair) {
  std::string a, b;
  for (const auto& l : APair.Old) a += l + "\n";
  for (const auto& l : APair.New) b += l + "\n";
  WriteText(ADir.File("a.txt"), a);
  WriteText(ADir.File("b.txt"), b);
}

// The line steps against diff --minimal over one-line-per-line dumps of the same lines.
TEST(CompareText, EditsAgreeWithDiffMinimalAndDwdiff) {
  ZEF_REQUIRE_TOOLS("diff", "dwdiff");
  TTempDir dir;
  for (const TTextPair& pair : TextPairs()) {
    SCOPED_TRACE(pair.Name);
    auto oldDoc = Load(CompareFixture(LinePages(pair.Old))), newDoc = Load(CompareFixture(LinePages(pair.New)));
    auto oldWords = PdfCollectWords(oldDoc.get()), newWords = PdfCollectWords(newDoc.get());
    // Both versions must come back from the PDF line for line; otherwise the outside programs
    // would be given different text and their counts would prove nothing.
    ASSERT_EQ(oldWords->LineTexts, pair.Old);
    ASSERT_EQ(newWords->LineTexts, pair.New);
    // One map serves both versions, so that equal lines get equal numbers. With a map for each
    // version, the numbers could not be compared. Which of the two calls runs first does not
    // matter, as the edit count depends only on which numbers are equal.
    std::unordered_map<std::string, int32_t> ids;
    std::vector<TOp> ops;
    ASSERT_TRUE(PdfDiffSequences(PdfInternTexts(oldWords->LineTexts, ids), PdfInternTexts(newWords->LineTexts, ids),
                                 20000, ops));
    WriteDumps(dir, pair);
    TRunResult r = RunProgram({"diff", "--minimal", dir.File("a.txt"), dir.File("b.txt")});
    int steps = 0;
    std::istringstream in(r.Output);
    // diff prints a changed line as one < line and one > line, which matches one deletion and one
    // insertion in Edits. The changed pair, with two changed lines, gives 4.
    for (std::string l; std::getline(in, l);) steps += !l.empty() && (l[0] == '<' || l[0] == '>');
    EXPECT_EQ(Edits(ops), steps) << r.Output;

    // The changed words: the groups of dwdiff's markers, on pairs whose shortest edit is unique.
    const TpdfCompareResult result = PdfCompare(oldDoc.get(), newDoc.get(), nullptr);
    std::vector<std::pair<std::string, std::string>> ours;
    for (const TpdfTextChange& c : result.Text) ours.emplace_back(c.OldText, c.NewText);

    r = RunProgram({"dwdiff", dir.File("a.txt"), dir.File("b.txt")});
    // Groups of deletions and insertions with only white space between them.
    std::vector<std::pair<std::string, std::string>> theirs;
    // dwdiff marks deletions as [-...-] and insertions as {+...+}, and one marker can span several
    // words: "[-two three-]" arrives as the tokens "[-two" and "three-]". inDel and inIns carry
    // the open marker from token to token, while inGroup joins neighbouring markers into one
    // change.
    bool inGroup = false, inDel = false, inIns = false;
    for (const std::string& tok : Split(r.Output)) {
      const bool del = tok.starts_with("[-"), ins = tok.starts_with("{+");
      if (del || ins || inDel || inIns) {
        // "[-2024-] {+2025+}" has no common word between its markers, so both tokens land in one
        // pair, (2024, 2025), just as PdfCompare reports one change.
        if (!inGroup) theirs.emplace_back();
        inGroup = true;
        if (del) inDel = true;
        if (ins) inIns = true;
        std::string w = tok;
        if (del || ins) w = w.substr(2);
        const bool endDel = inDel && w.ends_with("-]"), endIns = inIns && w.ends_with("+}");
        if (endDel || endIns) w.resize(w.size() - 2);
        // Chosen while inDel is still set. The flags are cleared only afterwards, so the last word
        // of a deletion still goes to the old side.
        std::string& side = inDel ? theirs.back().first : theirs.back().second;
        if (!side.empty()) side += ' ';
        side += w;
        if (endDel) inDel = false;
        if (endIns) inIns = false;
      } else {
        // A word outside the markers is common to both versions and ends the group, so the next
        // marker starts a new change.
        inGroup = false;
      }
    }
    EXPECT_EQ(ours, theirs) << r.Output;
  }
}

TEST(CompareText, EdgesOfTheDocument) {
  const std::vector<std::string> base = {"Erste Zeile", "Zweite Zeile", "Dritte Zeile am Ende"};
  auto baseDoc = Load(CompareFixture(LinePages(base)));
  {
    SCOPED_TRACE("a word deleted at the very end");
    auto newDoc = Load(CompareFixture(LinePages({"Erste Zeile", "Zweite Zeile", "Dritte Zeile am"})));
    const TpdfCompareResult r = PdfCompare(baseDoc.get(), newDoc.get(), nullptr);
    ASSERT_EQ(r.Text.size(), 1u);
    const TpdfTextChange& c = r.Text[0];
    EXPECT_EQ(c.Kind, ckDeleted);
    EXPECT_EQ(c.OldText, "Ende");
    EXPECT_EQ(c.NewText, "");
    // The old page is where the word stood. The new version has no place for it, so the checks
    // below expect the nearest remaining word to be marked instead.
    EXPECT_EQ(c.OldPage, 0);
    // Anchored at the last word of the new version: "am".
    auto words = PdfCollectWords(newDoc.get());
    int32_t page = -1;
    const auto last = static_cast<int32_t>(words->Words.size()) - 1;
    const std::vector<TpdfQuad> want = PdfWordQuads(*words, last, last, page);
    ASSERT_EQ(c.NewQuads.size(), 1u);
    EXPECT_EQ(c.NewPage, 0);
    EXPECT_NEAR(c.NewQuads[0].Bounds().Left, want[0].Bounds().Left, 1e-9);
    EXPECT_NEAR(c.NewQuads[0].Bounds().Right, want[0].Bounds().Right, 1e-9);
  }
  {
    SCOPED_TRACE("only white space differs");
    // Doubled spaces and a tab change the text but not its words. No raster callable is passed, so
    // the result rests on words and pages alone.
    auto newDoc = Load(CompareFixture(LinePages({"Erste  Zeile", "Zweite\tZeile", "Dritte Zeile  am Ende"})));
    EXPECT_TRUE(PdfCompare(baseDoc.get(), newDoc.get(), nullptr).Identical());
  }
  {
    SCOPED_TRACE("a page of new text appended");
    auto newDoc = Load(CompareFixture({{base}, {{"Neue Seite mit Text", "und noch mehr"}}}));
    const TpdfCompareResult r = PdfCompare(baseDoc.get(), newDoc.get(), nullptr);
    ASSERT_EQ(r.Pages.size(), 2u);
    EXPECT_EQ(r.Pages[1].OldPage, -1);
    EXPECT_EQ(r.Pages[1].NewPage, 1);
    EXPECT_EQ(r.PagesInserted(), 1);
    ASSERT_EQ(r.Text.size(), 1u);
    EXPECT_EQ(r.Text[0].Kind, ckInserted);
    EXPECT_EQ(r.Text[0].NewText, "Neue Seite mit Text und noch mehr");
    EXPECT_EQ(r.Text[0].NewPage, 1);
    EXPECT_EQ(r.Text[0].NewQuads.size(), 2u);  // one per line
  }
  {
    SCOPED_TRACE("a change over a page break");
    // The first pages share one word of five, a similarity of 0.2, too low to pair them. The text
    // change must still come out as a single one, since words are compared over the whole document
    // and not page by page.
    auto oldDoc = Load(CompareFixture({{{"Anfang", "alpha beta"}}, {{"gamma delta", "Schluss"}}}));
    auto newDoc = Load(CompareFixture({{{"Anfang", "eins zwei"}}, {{"drei vier", "Schluss"}}}));
    const TpdfCompareResult r = PdfCompare(oldDoc.get(), newDoc.get(), nullptr);
    ASSERT_EQ(r.Text.size(), 1u);
    EXPECT_EQ(r.Text[0].OldText, "alpha beta gamma delta");
    EXPECT_EQ(r.Text[0].NewText, "eins zwei drei vier");
    EXPECT_EQ(r.Text[0].NewPage, 0);
    EXPECT_EQ(r.Text[0].NewQuads.size(), 1u);  // the first page's words only
  }
  {
    SCOPED_TRACE("two copies");
    auto copy = Load(CompareFixture(LinePages(base)));
    // This case uses the real raster, so Identical also requires that the two renderings show no
    // difference.
    const TpdfCompareResult r = PdfCompare(baseDoc.get(), copy.get(), RealRaster());
    EXPECT_TRUE(r.Identical());
    ASSERT_EQ(r.Pages.size(), 1u);
    EXPECT_EQ(r.Pages[0].OldPage, 0);
    EXPECT_EQ(r.Pages[0].NewPage, 0);
  }
}

// ---------------------------------------------------------------------------------------
// Page matching

TEST(CompareMatch, JaccardThresholdAndEmptyPages) {
  // Want lists the pairs in output order, with -1 for the side that has no page. Similarity is the
  // number of shared words divided by the number of different words in both pages: {a, b, c} and
  // {a, b, d, e} share 2 of 5, exactly 0.4, and one more word f makes it 2 of 6. When nothing
  // matches, the new page is listed before the old one.
  struct TCase {
    const char* Name;
    std::vector<std::vector<std::string>> Old, New;
    std::vector<std::pair<int32_t, int32_t>> Want;
  } cases[] = {
      {"exactly 0.4 matches", {{"a", "b", "c"}}, {{"a", "b", "d", "e"}}, {{0, 0}}},
      {"just below 0.4 does not", {{"a", "b", "c"}}, {{"a", "b", "d", "e", "f"}}, {{-1, 0}, {0, -1}}},
      {"repeated words count once", {{"a", "a", "b", "c"}}, {{"a", "b", "b", "d", "e"}}, {{0, 0}}},
      {"case matters", {{"A", "B"}}, {{"a", "b"}}, {{-1, 0}, {0, -1}}},
      {"empty pages pair by position", {{}, {}, {}}, {{}, {}}, {{0, 0}, {1, 1}, {2, -1}}},
      {"a page removed in the middle", {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}}, {{"x1", "y1"}, {"x3", "y3"}},
       {{0, 0}, {1, -1}, {2, 1}}},
      {"a page inserted at the front", {{"x1"}, {"x2"}}, {{"n"}, {"x1"}, {"x2"}}, {{-1, 0}, {0, 1}, {1, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto m = PdfMatchPages(PageWords(c.Old), PageWords(c.New), static_cast<int32_t>(c.Old.size()),
                                 static_cast<int32_t>(c.New.size()));
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const TpdfPageMatch& p : m) got.emplace_back(p.OldPage, p.NewPage);
    EXPECT_EQ(got, c.Want);
  }
}

// Every pair's similarity and the whole table of chain lengths: the plain form of the
// matching, which the matching must follow pair for pair.
std::vector<std::pair<int32_t, int32_t>> MatchByTable(const std::vector<std::vector<std::string>>& AOld,
                                                      const std::vector<std::vector<std::string>>& ANew) {
  const int32_t no = static_cast<int32_t>(AOld.size()), nn = static_cast<int32_t>(ANew.size());
  auto sim = [&](int32_t i, int32_t j) {
    const std::set<std::string> a(AOld[i].begin(), AOld[i].end()), b(ANew[j].begin(), ANew[j].end());
    double inter = 0;
    for (const std::string& w : a) inter += b.count(w);
    const double sa = static_cast<double>(a.size()), sb = static_cast<double>(b.size());
    // Two empty pages count as equal, which also avoids 0 / 0. If just one page is empty the
    // quotient is 0 and the pages do not match.
    return ((sa == 0 && sb == 0) ? 1.0 : inter / (sa + sb - inter)) >= 0.4;
  };
  std::vector<std::vector<char>> S(no, std::vector<char>(nn));
  for (int32_t i = 0; i < no; ++i)
    for (int32_t j = 0; j < nn; ++j) S[i][j] = sim(i, j);
  // L[i][j] is the greatest number of pairs that can be made in order from old page i and new page
  // j onwards. The extra row and column of zeros stand for the ends, and filling runs backwards
  // because each cell needs its neighbours at i + 1 and j + 1.
  std::vector<std::vector<int32_t>> L(no + 1, std::vector<int32_t>(nn + 1, 0));
  for (int32_t i = no - 1; i >= 0; --i)
    for (int32_t j = nn - 1; j >= 0; --j) L[i][j] = S[i][j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t i = 0, j = 0;
  // Walks the table from the front. An old page is dropped first only if that strictly leaves the
  // longer chain; on a tie the new page is written first. This order is part of what the test
  // compares, so the matching has to follow it too.
  while (i < no || j < nn) {
    if (i < no && j < nn && S[i][j] && L[i][j] == L[i + 1][j + 1] + 1) out.emplace_back(i++, j++);
    else if (j >= nn) out.emplace_back(i++, -1);
    else if (i >= no) out.emplace_back(-1, j++);
    else if (L[i][j + 1] < L[i + 1][j]) out.emplace_back(i++, -1);
    else out.emplace_back(-1, j++);
  }
  return out;
}

TEST(CompareMatch, FollowsTheFullTableOnMixedVersions) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Few words drawn from small pools: many similar pairs, ties, empty pages, repeats,
    // pages moved and duplicated, and words found on every page.
    const int pool = 3 + round % 12;
    auto page = [&] {
      std::vector<std::string> words;
      const int n = static_cast<int>(rng() % 9);
      for (int w = 0; w < n; ++w) words.push_back("w" + std::to_string(rng() % pool));
      if (round % 3 == 0) words.push_back("Kopf");
      return words;
    };
    std::vector<std::vector<std::string>> oldPages, newPages;
    // Zero to 39 pages on each side, so a version with no pages at all can come up as well.
    const int no = static_cast<int>(rng() % 40), nn = static_cast<int>(rng() % 40);
    for (int p = 0; p < no; ++p) oldPages.push_back(page());
    for (int p = 0; p < nn; ++p) {
      // The check for old pages comes first, as the remainder by an empty size on the next line
      // would be undefined.
      if (!oldPages.empty() && rng() % 2) {
        newPages.push_back(oldPages[rng() % oldPages.size()]);
        // One more word keeps a copied page similar unless it was empty: a page of one word still
        // shares 1 of 2, or 0.5, and longer pages share more.
        if (rng() % 2) newPages.back().push_back("neu");
      } else {
        newPages.push_back(page());
      }
    }
    const auto m = PdfMatchPages(PageWords(oldPages), PageWords(newPages), no, nn);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const TpdfPageMatch& p : m) got.emplace_back(p.OldPage, p.NewPage);
    EXPECT_EQ(got, MatchByTable(oldPages, newPages));
  }
}

TEST(CompareMatch, TwoThousandPagesAgainstTwoThousand) {
  std::vector<std::vector<std::string>> oldPages, newPages;
  for (int p = 0; p < 2000; ++p) {
    // Any two different pages share these three words out of 43, about 0.07. They give every pair
    // of pages something in common without making any of them match.
    std::vector<std::string> words = {"Kopf", "Fuss", "Seite"};
    for (int w = 0; w < 20; ++w) words.push_back("w" + std::to_string(p) + "_" + std::to_string(w));
    oldPages.push_back(words);
  }
  newPages = oldPages;
  // The page inserted next is placed in the list that has already lost page 700, which brings the
  // count back to 2000. The matching then holds 1999 pairs, one old page alone and one new page
  // alone: 2001 entries.
  newPages.erase(newPages.begin() + 700);
  newPages.insert(newPages.begin() + 1500, std::vector<std::string>{"Kopf", "ganz", "neu"});
  const auto m = PdfMatchPages(PageWords(oldPages), PageWords(newPages), 2000, 2000);
  ASSERT_EQ(m.size(), 2001u);
  int pairs = 0;
  for (const TpdfPageMatch& p : m) {
    if (p.OldPage >= 0 && p.NewPage >= 0) {
      ++pairs;
      EXPECT_EQ(oldPages[p.OldPage], newPages[p.NewPage]);
    }
  }
  EXPECT_EQ(pairs, 1999);
  // Pages 0 to 699 pair up first, so entry 700 is the removed page.
  EXPECT_EQ(m[700].OldPage, 700);
  EXPECT_EQ(m[700].NewPage, -1);
}

// ---------------------------------------------------------------------------------------
// Raster comparison

TEST(CompareRaster, CellsRegionsAndSizes) {
  // Blank pages that only supply the page size. The pixels come from the fake raster below, which
  // tells the versions apart by the document pointer, so two separate documents are needed even
  // though their content is the same.
  auto oldDoc = Load(CompareFixture({{{}, "", 100, 100}})), newDoc = Load(CompareFixture({{{}, "", 100, 100}}));
  struct TRaster {
    int32_t W, H;
    std::vector<std::pair<int, int>> Dark;  // pixels that differ from white
    bool Truncated = false;
  };
  auto raster = [](const TRaster& R) {
    TBytes px(static_cast<size_t>(R.W) * R.H * 4, 255);
    for (auto [x, y] : R.Dark) {
      const size_t p = (static_cast<size_t>(y) * R.W + x) * 4;
      px[p] = px[p + 1] = 0;
      px[p + 2] = 164;  // 255 + 255 + 91 = 601 > 90 in sum
    }
    if (R.Truncated) px.resize(px.size() / 2);
    return px;
  };
  // Want is in page units with y pointing up. A cell of 6 pixels at 50 dpi measures 6 * 72 / 50 =
  // 8.64 units. Pixel (12, 7) lies in column 2 and row 1, so its cell runs from 17.28 to 25.92
  // across and from 100 - 17.28 = 82.72 to 91.36 upwards. A cell cut off by the raster's edge is
  // still reported at full size.
  struct TCase {
    const char* Name;
    TRaster Old, New;
    std::vector<TpdfRect> Want;
  } cases[] = {
      // 13 x 8 pixels: three columns and two rows of cells, the last ones partial.
      {"a pixel in the partial corner cell", {13, 8, {}}, {13, 8, {{12, 7}}}, {TpdfRect::Create(17.28, 82.72, 25.92, 91.36)}},
      {"diagonal neighbours form one region", {20, 20, {}}, {20, 20, {{0, 0}, {6, 6}, {12, 12}}}, {TpdfRect::Create(0, 74.08, 25.92, 100)}},
      {"separate regions in scan order", {20, 20, {{19, 0}}}, {20, 20, {{0, 19}}},
       {TpdfRect::Create(25.92, 91.36, 34.56, 100), TpdfRect::Create(0, 65.44, 8.64, 74.08)}},
      {"different sizes are not compared", {13, 8, {}}, {14, 8, {{0, 0}}}, {}},
      {"a raster shorter than it claims is none", {13, 8, {}}, {13, 8, {{0, 0}}, true}, {}},
      {"alpha alone does not count", {6, 6, {}}, {6, 6, {}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TpdfPageRaster fake = [&](TpdfDocument* ADoc, int32_t, int32_t ADpi, int32_t& AW, int32_t& AH) {
      EXPECT_EQ(ADpi, 50);
      const TRaster& r = ADoc == oldDoc.get() ? c.Old : c.New;
      AW = r.W, AH = r.H;
      TBytes px = raster(r);
      // The alpha case is picked out by the start of its name, so the name has to keep that word:
      // without it both rasters would be equal and the case would pass without testing alpha.
      if (std::string(c.Name).starts_with("alpha") && ADoc == newDoc.get()) px[3] = 0;
      return px;
    };
    const auto v = PdfCompareRasters(oldDoc.get(), newDoc.get(), {{0, 0}}, fake);
    // No difference means no entry for the page pair, not an entry with an empty list of regions.
    if (c.Want.empty()) {
      EXPECT_TRUE(v.empty());
      continue;
    }
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(v[0].Rects.size(), c.Want.size());
    for (size_t i = 0; i < c.Want.size(); ++i) {
      EXPECT_NEAR(v[0].Rects[i].Left, c.Want[i].Left, 1e-9);
      EXPECT_NEAR(v[0].Rects[i].Right, c.Want[i].Right, 1e-9);
      EXPECT_NEAR(v[0].Rects[i].Bottom, c.Want[i].Bottom, 1e-9);
      EXPECT_NEAR(v[0].Rects[i].Top, c.Want[i].Top, 1e-9);
    }
  }
  // Unmatched pages and a missing callable give nothing.
  EXPECT_TRUE(PdfCompareRasters(oldDoc.get(), newDoc.get(), {{0, -1}, {-1, 0}}, RealRaster()).empty());
  EXPECT_TRUE(PdfCompareRasters(oldDoc.get(), newDoc.get(), {{0, 0}}, nullptr).empty());
}

// The regions have to be given in the page's own unrotated user space, so the same square is
// expected at the same place for all four rotations. A mix-up of width and height or a forgotten
// crop box origin would move the region off the square.
TEST(CompareRaster, RotatedPagesMarkThePlaceThatChanged) {
  for (int rotate : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotate);
    // A black square at (30..50, 40..60) of user space, on a page that is not square and
    // whose crop box does not start at the origin.
    auto page = [rotate](bool square) {
      TFixPage p{{}, square ? "0 g 30 40 20 20 re f\n" : "", 200, 300, rotate, "/CropBox [10 20 190 290]"};
      return CompareFixture({p});
    };
    auto oldDoc = Load(page(false)), newDoc = Load(page(true));
    const TpdfCompareResult r = PdfCompare(oldDoc.get(), newDoc.get(), RealRaster());
    ASSERT_EQ(r.Visual.size(), 1u);
    ASSERT_EQ(r.Visual[0].Rects.size(), 1u);
    const TpdfRect& got = r.Visual[0].Rects[0];
    EXPECT_LE(got.Left, 30);
    EXPECT_GE(got.Right, 50);
    EXPECT_LE(got.Bottom, 40);
    EXPECT_GE(got.Top, 60);
    // The region is made of whole cells, so it may stick out by up to one cell of 8.64 units on
    // each side of the 20 unit square, 37.28 in all.
    EXPECT_LT(got.Width(), 20 + 2 * 8.64 + 0.01);
    EXPECT_LT(got.Height(), 20 + 2 * 8.64 + 0.01);
  }
}

// Both new pages carry the same black square. Only the second pair has equal page sizes, so one
// visual entry shows both that the first pair is skipped and that the comparison goes on after it.
TEST(CompareRaster, PagesOfDifferentSizesGetNoGraphicComparison) {
  auto oldDoc = Load(CompareFixture({{{"Gleicher Text"}, "", 200, 300}, {{"Seite zwei"}, "", 200, 300}}));
  auto newDoc = Load(CompareFixture({{{"Gleicher Text"}, "0 g 30 40 20 20 re f\n", 260, 300},
                                     {{"Seite zwei"}, "0 g 30 40 20 20 re f\n", 200, 300}}));
  const TpdfCompareResult r = PdfCompare(oldDoc.get(), newDoc.get(), RealRaster());
  ASSERT_EQ(r.Pages.size(), 2u);
  EXPECT_TRUE(r.Text.empty());
  // The wider first page is matched by its text but not compared as a picture.
  ASSERT_EQ(r.Visual.size(), 1u);
  EXPECT_EQ(r.Visual[0].NewPage, 1);
}

// If rendering varied from call to call, two copies of one document would show graphic differences
// that are not there. The page therefore combines text, an image and a filled area.
TEST(CompareRaster, TwoRenderingsOfOnePageAreByteIdentical) {
  auto doc = Load(CompareFixture({{{"Zeile eins", "Zeile zwei"}, "q 40 0 0 40 300 300 cm /Im1 Do Q 1 0 0 rg 50 50 80 30 re f\n"}}));
  int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const TBytes a = RealRaster()(doc.get(), 0, 50, w1, h1);
  const TBytes b = RealRaster()(doc.get(), 0, 50, w2, h2);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(static_cast<size_t>(w1) * h1 * 4, a.size());
  EXPECT_TRUE(a == b);
}

// ---------------------------------------------------------------------------------------
// Summary and report

TEST(CompareSummary, LinesOfTheSummary) {
  EXPECT_EQ(PdfCompareSummary(TpdfCompareResult{{{0, 0}}, {}, {}}), "Keine Unterschiede gefunden.");

  TpdfCompareResult pageOnly;
  // Indices in the result count from 0, while the summary counts from 1: new page 1 is printed as
  // page 2.
  pageOnly.Pages = {{0, 0}, {-1, 1}};
  EXPECT_EQ(PdfCompareSummary(pageOnly),
            "Text: 0 eingefügt, 0 gelöscht, 0 geändert\nSeiten: 1 eingefügt, 0 entfernt\n"
            "Grafik: 0 Seiten mit Abweichungen\n\nNeue Seite 2");

  TpdfCompareResult all;
  all.Pages = {{0, 0}, {1, -1}};
  TpdfTextChange ins, del, chg;
  ins.Kind = ckInserted, ins.NewText = "neu", ins.NewPage = 0;
  // The deletion has both an old page and an anchor page in the new version. The summary is
  // expected to name the old one, page 2, because that is where the text stood.
  del.Kind = ckDeleted, del.OldText = "weg", del.OldPage = 1, del.NewPage = 0;
  // In a change each side is cut to 60 characters: 61 letters become 59 and the ellipsis.
  chg.Kind = ckChanged, chg.OldText = "alt", chg.NewText = std::string(61, 'x'), chg.NewPage = 0;
  all.Text = {ins, del, chg};
  all.Visual = {{0, 0, {TpdfRect::Create(0, 0, 1, 1), TpdfRect::Create(2, 2, 3, 3)}}};
  EXPECT_EQ(PdfCompareSummary(all),
            "Text: 1 eingefügt, 1 gelöscht, 1 geändert\nSeiten: 0 eingefügt, 1 entfernt\n"
            "Grafik: 1 Seiten mit Abweichungen\n\nSeite 2 der alten Fassung entfernt\n"
            "S. 1 eingefügt: neu\nS. 2 gelöscht: weg\nS. 1 geändert: alt → " + std::string(59, 'x') + "…\n"
            "S. 1: 2 Bereich(e) grafisch verändert");
}

// The limit includes the ellipsis, so text that is too long keeps Max - 1 characters. In UTF-8 the
// word of five letters takes 7 bytes, so a limit counted in bytes would wrongly shorten it at 5.
TEST(CompareSummary, ShortenText) {
  struct TCase {
    std::string In;
    int32_t Max;
    std::string Want;
  } cases[] = {
      {std::string(120, 'a'), 120, std::string(120, 'a')},
      {std::string(121, 'a'), 120, std::string(119, 'a') + "…"},
      {"Grüße", 5, "Grüße"},
      {"Grüße!", 5, "Grüß…"},  // characters, not bytes
      {"", 1, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(PdfShortenText(c.In, c.Max), c.Want) << c.In;
  TpdfCompareResult r;
  r.Pages = {{0, 0}};
  TpdfTextChange c;
  // A change with only one side gets 120 characters instead of 60, so 121 letters become 119 and
  // the ellipsis.
  c.Kind = ckInserted, c.NewPage = 0, c.NewText = std::string(121, 'b');
  r.Text = {c};
  EXPECT_TRUE(PdfCompareSummary(r).ends_with("S. 1 eingefügt: " + std::string(119, 'b') + "…"));
}

TEST(CompareReport, CoverPageAndAnnotationsAsOtherReadersSeeThem) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "python3");
  TTempDir dir;
  auto oldDoc = Load(CompareFixture({{{"Angebot 2024", "Preis 100 Euro", "Mit Gruss"}, "", 595, 842},
                                     {{"Anhang"}}}));
  auto newDoc = Load(CompareFixture({{{"Angebot 2025", "Preis 100 Euro", "Mit"}, "q 40 0 0 40 300 300 cm /Im1 Do Q\n"},
                                     {{"Anhang"}},
                                     {{}}}));
  const TpdfCompareResult result = PdfCompare(oldDoc.get(), newDoc.get(), RealRaster());
  ASSERT_EQ(result.Changed(), 1);
  ASSERT_EQ(result.Deleted(), 1);
  ASSERT_EQ(result.Visual.size(), 1u);
  ASSERT_EQ(result.PagesInserted(), 1);
  auto report = PdfCompareReport(oldDoc.get(), newDoc.get(), result, "Fassung\nvom Mai", "Neu");
  const std::string file = dir.File("report.pdf");
  WriteAllBytes(file, report->SaveToBytes());
  // The cover comes first, followed by the three pages of the new version, so new page n, counted
  // from 1, is report page n + 1.
  EXPECT_EQ(report->PageCount(), 4);

  TRunResult check = RunProgram({"qpdf", "--check", file});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;

  // Subtype, author and page number of every annotation, read from qpdf's JSON.
  const std::string script = R"(
import json, subprocess, sys
j = json.loads(subprocess.run(["qpdf", "--json", sys.argv[1]], capture_output=True, check=True).stdout)
objs = {k[4:]: v for k, v in j["qpdf"][1].items() if k.startswith("obj:")}
val = lambda o: o.get("value", o.get("stream", {}).get("dict"))
for n, p in enumerate(j["pages"], 1):
    page = val(objs[p["object"]])
    annots = page.get("/Annots", [])
    if isinstance(annots, str): annots = val(objs[annots])
    for a in annots:
        d = val(objs[a]) if isinstance(a, str) else a
        print(n, d["/Subtype"][1:], d.get("/T", ""))
)";
  // The file name arrives in the script as sys.argv[1]. Each output line has the page number
  // counted from 1, the annotation type and the author.
  TRunResult annots = RunProgram({"/usr/bin/python3", "-c", script, file});
  ASSERT_EQ(annots.ExitCode, 0) << annots.Output;
  // The deleted last word of page 1 is anchored at the next word, on the next page.
  std::string want = "2 Highlight u:Vergleich\n";
  // The number of squares is taken from the result, as it depends on how the image falls on the
  // cell grid. The other annotations are fixed: the highlight for 2024 to 2025, the caret for the
  // deleted word and the text note on the inserted page.
  for (size_t i = 0; i < result.Visual[0].Rects.size(); ++i) want += "2 Square u:Vergleich\n";
  EXPECT_EQ(annots.Output, want + "3 Caret u:Vergleich\n4 Text u:Vergleich\n");

  TRunResult cover = RunProgram({"pdftotext", "-layout", "-f", "1", "-l", "1", file, "-"});
  for (const char* want : {"Vergleich", "Alt: Fassung", "vom Mai", "Neu: Neu", "Text: 0 eingefügt, 1 gelöscht, 1 geändert",
                           "Neue Seite 3", "S. 1 geändert: 2024 → 2025", "S. 1 gelöscht: Gruss",
                           "Bereich(e) grafisch verändert"})
    EXPECT_NE(cover.Output.find(want), std::string::npos) << want << "\n" << cover.Output;
  EXPECT_EQ(cover.Output.find("Alt: Fassung vom Mai"), std::string::npos);  // the label's line feed stays
}

TEST(CompareReport, TheCoverPageStopsAfterFiftyFourLines) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TpdfCompareResult r;
  // The result is filled by hand, which is all the cover page needs here. All entries name new
  // page 0, so they print the same line and can be counted by plain comparison.
  for (int i = 0; i < 80; ++i) r.Pages.push_back({-1, 0});
  auto newDoc = Load(CompareFixture({{}}));
  auto report = PdfCompareReport(newDoc.get(), newDoc.get(), r, "a", "b");
  TTempDir dir;
  WriteAllBytes(dir.File("r.pdf"), report->SaveToBytes());
  TRunResult cover = RunProgram({"pdftotext", "-f", "1", "-l", "1", dir.File("r.pdf"), "-"});
  // Alt, Neu, empty, three counts, empty: then 47 of the 80 page lines fit.
  int pageLines = 0;
  std::istringstream in(cover.Output);
  for (std::string l; std::getline(in, l);) pageLines += l == "Neue Seite 1";
  EXPECT_EQ(pageLines, 47) << cover.Output;
}
