/*
 * Tests how positioned text items become pages with lines, words and segments, and what the
 * finished layout answers when asked. Data takes one path: pages are added, Build sorts and groups
 * the items, and the expectations read the result. Coordinates have y growing upwards, so Top is
 * the larger value of a box. Many cases sit just on either side of a limit, so a changed threshold
 * fails at the case next to it. The last test groups random items a second time by plain
 * comparison and expects the same lines. The tests share helpers but no state.
 */
#include "einvoice/recognize/zefEInvoice.Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

TeiTextItem Item(const std::string& AText, double ALeft, double ABaseline, double AWidth, double ASize,
                 int32_t APage = 0, bool ABold = false) {
  TeiTextItem it;
  it.Page = APage;
  it.Text = AText;
  it.Baseline = ABaseline;
  // The box is derived from baseline and size: a fifth of the size lies below the baseline and
  // four fifths above. Size 10 at baseline 700 spans 698 to 708, and size 0 gives a box of height
  // 0. The overlap cases below depend on these numbers.
  it.R = TeiRect::Create(ALeft, ABaseline - 0.2 * ASize, ALeft + AWidth, ABaseline + 0.8 * ASize);
  it.FontSize = ASize;
  it.Bold = ABold;
  return it;
}

std::unique_ptr<TeiDocumentLayout> OnePage(const std::vector<TeiTextItem>& AItems, double AHeight = 842) {
  auto doc = std::make_unique<TeiDocumentLayout>();
  // The page must exist before Build, because an item whose page number has no page yields no
  // line. Items given to this helper therefore need page 0.
  doc->AddPage(595, AHeight);
  doc->Build(AItems);
  return doc;
}

std::vector<std::string> LineTexts(const TeiDocumentLayout& ADoc, size_t APage = 0) {
  std::vector<std::string> r;
  // The texts are copied out, so callers may pass a temporary document that is gone after the
  // statement.
  for (const auto& l : ADoc.Pages()[APage]->Lines()) r.push_back(l->Text);
  return r;
}

TEST(TeiRect, GeometryOperations) {
  // The corners are given in the wrong order on purpose: Create sorts each pair, so Left <= Right
  // and Bottom <= Top hold for the result.
  const TeiRect r = TeiRect::Create(10, 20, 5, 8);
  EXPECT_EQ(r.Left, 5);
  EXPECT_EQ(r.Bottom, 8);
  EXPECT_EQ(r.Right, 10);
  EXPECT_EQ(r.Top, 20);
  EXPECT_DOUBLE_EQ(r.CenterX(), 7.5);
  EXPECT_DOUBLE_EQ(r.CenterY(), 14);

  const TeiRect a = TeiRect::Create(0, 0, 10, 10), b = TeiRect::Create(10, 0, 20, 10);
  const TeiRect e = TeiRect::Empty(), thin = TeiRect::Create(3, 3, 3, 9);
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_TRUE(thin.IsEmpty());
  // An empty operand must not pull the union towards its own coordinates, so the other operand
  // comes back unchanged. When both are empty the second one wins, which is why swapping e and
  // thin changes the expected result.
  struct {
    TeiRect X, Y, Want;
  } unions[] = {{e, a, a}, {a, e, a}, {e, thin, thin}, {thin, e, e}, {a, b, TeiRect::Create(0, 0, 20, 10)}};
  for (const auto& c : unions) {
    const TeiRect u = c.X.Union(c.Y);
    EXPECT_EQ(u.Left, c.Want.Left);
    EXPECT_EQ(u.Bottom, c.Want.Bottom);
    EXPECT_EQ(u.Right, c.Want.Right);
    EXPECT_EQ(u.Top, c.Want.Top);
  }
  // Touching rectangles: no intersection and no overlap, the shared edge in both.
  EXPECT_FALSE(a.Intersects(b));
  EXPECT_EQ(a.OverlapX(b), 0);
  EXPECT_EQ(a.OverlapY(b), 10);
  EXPECT_TRUE(a.Contains(10, 5));
  EXPECT_TRUE(b.Contains(10, 5));
  const TeiRect c = TeiRect::Create(5, 5, 15, 8);
  EXPECT_TRUE(a.Intersects(c));
  EXPECT_EQ(a.OverlapX(c), 5);
  EXPECT_EQ(a.OverlapY(c), 3);
}

TEST(TeiPageLayout, RuleQueries) {
  TeiPageLayout page(0, 595, 842);
  const TeiRect r = TeiRect::Create(100, 100, 200, 112);
  // Both helpers make rules of thickness 1 centred on the given coordinate, so h at 116 covers
  // 115.5 to 116.5.
  auto h = [](double x1, double x2, double y) { return TeiRule{TeiRect::Create(x1, y - 0.5, x2, y + 0.5), true}; };
  auto v = [](double x, double y1, double y2) { return TeiRule{TeiRect::Create(x - 0.5, y1, x + 0.5, y2), false}; };
  // A horizontal rule must cover more than half the width of r: 90 to 151 shares 51 of 100 and
  // counts, 100 to 150 shares just 50 and does not. A vertical rule must cover the vertical centre
  // of r, which is 106. On all four sides a rule may lie slightly inside the box: 1 is accepted,
  // 1.5 tried at the top and right is not.
  struct {
    TeiRule Rule;
    bool Above, Below, Left, Right;
  } cases[] = {
      {h(100, 200, 111.5), true, false, false, false},   // cuts 0.5 into the top
      {h(100, 200, 110.5), false, false, false, false},  // 1.5 below the top
      {h(100, 200, 116), true, false, false, false},     // within the reach of 5
      {h(100, 200, 118), false, false, false, false},    // beyond the reach
      {h(100, 150, 112), false, false, false, false},    // exactly half the width
      {h(90, 151, 112), true, false, false, false},      // more than half
      {h(100, 200, 96), false, true, false, false},
      {h(100, 200, 101), false, true, false, false},     // 1 inside the bottom
      {v(97, 90, 106), false, false, true, false},       // ends exactly at the vertical centre
      {v(97, 106.5, 120), false, false, false, false},   // starts above the centre
      {v(101, 90, 120), false, false, true, false},
      {v(203, 90, 120), false, false, false, true},
      {v(199, 90, 120), false, false, false, true},
      {v(198.5, 90, 120), false, false, false, false},
  };
  for (const auto& c : cases) {
    // Replaces the whole list, so a rule from an earlier case cannot answer for this one.
    page.Rules = {c.Rule};
    SCOPED_TRACE(testing::Message() << c.Rule.R.Left << "," << c.Rule.R.Bottom << " " << c.Rule.Horizontal);
    EXPECT_EQ(page.RuleAbove(r, 5), c.Above);
    EXPECT_EQ(page.RuleBelow(r, 5), c.Below);
    EXPECT_EQ(page.RuleLeft(r, 5), c.Left);
    EXPECT_EQ(page.RuleRight(r, 5), c.Right);
  }
}

TEST(TeiPageLayout, NormalizeRoundTripsAndGuardsZeroSize) {
  TeiPageLayout page(0, 595, 842);
  const TeiRect r = TeiRect::Create(59.5, 84.2, 297.5, 421);
  // Normalizing divides by the page size and turns the y axis over: 59.5 / 595 = 0.1, and the
  // upper edge 421 becomes 1 - 421 / 842 = 0.5. After the turn Bottom is still the smaller value.
  const TeiRect n = page.Normalize(r);
  EXPECT_DOUBLE_EQ(n.Left, 0.1);
  EXPECT_DOUBLE_EQ(n.Right, 0.5);
  EXPECT_DOUBLE_EQ(n.Bottom, 0.5);  // the upper edge, from the top
  EXPECT_DOUBLE_EQ(n.Top, 0.9);
  const TeiRect back = page.Denormalize(n);
  EXPECT_NEAR(back.Left, r.Left, 1e-9);
  EXPECT_NEAR(back.Bottom, r.Bottom, 1e-9);
  EXPECT_NEAR(back.Right, r.Right, 1e-9);
  EXPECT_NEAR(back.Top, r.Top, 1e-9);
  // Width 0 would mean dividing by zero, so the box comes back in its original units. Callers
  // cannot assume values from 0 to 1 for such a page.
  TeiPageLayout flat(0, 0, 842);
  const TeiRect same = flat.Normalize(r);
  EXPECT_EQ(same.Left, r.Left);
  EXPECT_EQ(same.Top, r.Top);
}

TEST(TeiTextLine, SegmentNavigation) {
  auto doc = OnePage({Item("Netto", 50, 700, 30, 10), Item("100,00", 200, 700, 30, 10)});
  // The reference points into the document, so doc has to stay alive in a variable while line is
  // used.
  const TeiTextLine& line = *doc->Pages()[0]->Lines()[0];
  ASSERT_EQ(line.Segments.size(), 2u);
  EXPECT_EQ(line.SegmentAt(60), 0);
  EXPECT_EQ(line.SegmentAt(200), 1);
  // 150 lies in the gap between the segments, 80 to 200, and belongs to neither.
  EXPECT_EQ(line.SegmentAt(150), -1);
  EXPECT_EQ(line.NextSegment(0), 1);
  EXPECT_EQ(line.NextSegment(1), -1);
  // A failed lookup can be passed straight on: -1 stays -1 and does not lead to segment 0.
  EXPECT_EQ(line.NextSegment(-1), -1);
  EXPECT_EQ(line.SegmentText(1), "100,00");
  EXPECT_EQ(line.SegmentText(2), "");
  EXPECT_EQ(line.SegmentText(-1), "");
}

TEST(TeiDocumentLayout, LineGroupingByBaseline) {
  // Baselines 3 apart join (tolerance 3.5); 5 apart only with a vertical overlap over 0.6;
  // 8 apart never.
  EXPECT_EQ(LineTexts(*OnePage({Item("a", 50, 700, 10, 10), Item("b", 100, 697, 10, 10)})).size(), 1u);
  // The boxes 698 to 708 and 693 to 703 share 5, which is not over 0.6 × 10 = 6, so the distance
  // of 5 is too much.
  EXPECT_EQ(LineTexts(*OnePage({Item("a", 50, 700, 10, 10), Item("b", 100, 695, 10, 10)})).size(), 2u);
  {
    TeiTextItem a = Item("a", 50, 700, 10, 10), b = Item("b", 100, 695, 10, 10);
    b.R = TeiRect::Create(100, 693, 110, 708);  // tall box: overlap 10 > 0.6 × 10
    EXPECT_EQ(LineTexts(*OnePage({a, b})).size(), 1u);
    // The overlap is still 10, but it only stretches the tolerance to twice its value: 8 is over
    // 7.
    b.Baseline = 692;
    EXPECT_EQ(LineTexts(*OnePage({a, b})).size(), 2u);
  }
  // Size 0 counts as 4: tolerance 1.4.
  EXPECT_EQ(LineTexts(*OnePage({Item("a", 50, 700, 10, 0), Item("b", 100, 698.7, 10, 0)})).size(), 1u);
  // Boxes of height 0 cannot use the overlap rule, since 0 is not greater than 0.6 × 0. The
  // distance 1.5 therefore splits them although it is below the doubled tolerance of 2.8.
  EXPECT_EQ(LineTexts(*OnePage({Item("a", 50, 700, 10, 0), Item("b", 100, 698.5, 10, 0)})).size(), 2u);
  // Lines run from the top down whatever the item order.
  auto doc = OnePage({Item("unten", 50, 100, 30, 10), Item("oben", 50, 800, 30, 10), Item("mitte", 50, 400, 30, 10)});
  EXPECT_EQ(LineTexts(*doc), (std::vector<std::string>{"oben", "mitte", "unten"}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(doc->Pages()[0]->Lines()[i]->Index, static_cast<int32_t>(i));
}

TEST(TeiDocumentLayout, WordsAndSegments) {
  // The gap is measured from the right edge of one item to the left edge of the next. At size 10 a
  // gap of 1 joins two items into a word, 1.5 separates them, and somewhere between 8 and 9.5 the
  // separator in the line text grows from one space to two.
  struct {
    std::vector<TeiTextItem> Items;
    std::string Text;
    size_t Words;
  } cases[] = {
      {{Item("Rech", 50, 700, 20, 10), Item("nung", 71, 700, 20, 10)}, "Rechnung", 1},      // gap 1
      {{Item("Rech", 50, 700, 20, 10), Item("nung", 71.5, 700, 20, 10)}, "Rech nung", 2},   // gap 1.5
      {{Item("ab", 50, 700, 10, 10), Item(" cd", 60, 700, 10, 10)}, "ab cd", 2},            // leading space
      // A word keeps the trailing space of an item that joined it, and nothing joins it after.
      {{Item("x", 50, 700, 5, 10), Item("ab ", 55, 700, 10, 10), Item("cd", 65, 700, 10, 10)}, "xab  cd", 2},
      {{Item("a", 50, 700, 10, 10), Item("b", 68, 700, 10, 10), Item("c", 86, 700, 10, 10)}, "a b c", 3},  // gaps 8
      {{Item("a", 50, 700, 10, 10), Item("b", 69.5, 700, 10, 10)}, "a  b", 2},             // gap 9.5
      {{Item("z", 80, 700, 10, 10), Item("y", 50, 700, 10, 10)}, "y  z", 2},                // sorted by left
  };
  for (const auto& c : cases) {
    auto doc = OnePage(c.Items);
    ASSERT_EQ(doc->Pages()[0]->Lines().size(), 1u) << c.Text;
    const TeiTextLine& line = *doc->Pages()[0]->Lines()[0];
    EXPECT_EQ(line.Text, c.Text);
    EXPECT_EQ(line.Words.size(), c.Words) << c.Text;
  }
  // The gap of 4 keeps the first two words in one segment, while the gap from 109 to 200 opens a
  // new one. Word indexes run through the whole line, so the second segment starts at word 2.
  auto doc = OnePage({Item("Summe", 50, 700, 30, 10), Item("netto", 84, 700, 25, 10), Item("100,00", 200, 700, 30, 10)});
  const TeiTextLine& line = *doc->Pages()[0]->Lines()[0];
  ASSERT_EQ(line.Segments.size(), 2u);
  EXPECT_EQ(line.Segments[0].Text, "Summe netto");
  EXPECT_EQ(line.Segments[0].FirstWord, 0);
  EXPECT_EQ(line.Segments[0].LastWord, 1);
  EXPECT_EQ(line.Segments[1].FirstWord, 2);
  EXPECT_EQ(line.Segments[1].R.Left, 200);
}

TEST(TeiDocumentLayout, LineSizeClassAndBold) {
  // Puts one word per size on a common baseline, 30 apart, and returns size and boldness of the
  // resulting line. The pair holds copies, since the document ends with the lambda. A non-empty
  // ABold needs an entry for each size.
  auto sizeOf = [](const std::vector<double>& ASizes, std::vector<bool> ABold = {}) {
    std::vector<TeiTextItem> items;
    double x = 50;
    for (size_t i = 0; i < ASizes.size(); ++i) {
      items.push_back(Item("w", x, 700, 5, ASizes[i], 0, ABold.empty() ? false : bool(ABold[i])));
      x += 30;
    }
    auto doc = OnePage(items);
    return std::make_pair(doc->Pages()[0]->Lines()[0]->FontSize, doc->Pages()[0]->Lines()[0]->Bold);
  };
  EXPECT_EQ(sizeOf({10, 12, 12}).first, 12);
  // Two words each: the tie goes to 10 although 12 comes first in the line.
  EXPECT_EQ(sizeOf({12, 10, 10, 12}).first, 10);
  EXPECT_EQ(sizeOf({10.2}).first, 10);    // class 20
  EXPECT_EQ(sizeOf({10.3}).first, 10.5);  // class 21
  // Sizes are counted in half-point classes, the class being the doubled size rounded: 10.25 gives
  // 20.5, then 20, then size 10.
  EXPECT_EQ(sizeOf({10.25}).first, 10);   // 20.5 rounds to even
  EXPECT_EQ(sizeOf({10.75}).first, 11);   // 21.5 rounds to even
  // One word that is not bold is enough to make the line not bold.
  EXPECT_FALSE(sizeOf({10, 10}, {true, false}).second);
  EXPECT_TRUE(sizeOf({10, 10}, {true, true}).second);
}

TEST(TeiDocumentLayout, RepeatedLinesAndMedian) {
  TeiDocumentLayout doc;
  doc.AddPage(595, 842);
  doc.AddPage(595, 842);
  // A page of height 0 gives no relative position to compare, so its footer must stay unmarked
  // even though text and baseline match the other pages.
  doc.AddPage(595, 0);
  doc.Build(std::vector<TeiTextItem>{
      Item("Seite 1 von 3", 250, 30, 60, 8, 0), Item("Seite 2 von 3", 250, 30.5, 60, 8, 1),
      Item("Kopf", 50, 800, 20, 12, 0), Item("Kopf", 50, 600, 20, 10, 1),  // other height
      Item("Seite 3 von 3", 250, 30, 60, 8, 2), Item("", 250, 90, 60, 50, 0), Item("x", 50, 400, 5, 0, 5)});
  auto lines = doc.AllLines();
  ASSERT_EQ(lines.size(), 5u);
  for (auto* l : lines) {
    // The footers of pages 0 and 1 differ only in a digit and by 0.5 in height, which still counts
    // as a repeat. "Kopf" has equal text but stands 200 apart, so it does not.
    const bool footer = l->Text.starts_with("Seite");
    EXPECT_EQ(l->Repeated, footer && l->Page != 2) << l->Text << " page " << l->Page;
  }
  // Sizes 8, 8, 12, 10, 8 (blank and unplaced-page items: blank dropped, size 0 not counted).
  EXPECT_EQ(doc.MedianFontSize(), 8);

  TeiDocumentLayout single;
  single.AddPage(595, 842);
  single.Build(std::vector<TeiTextItem>{Item("Seite 1 von 1", 250, 30, 60, 8)});
  EXPECT_FALSE(single.AllLines()[0]->Repeated);

  auto median = [](std::vector<double> ASizes) {
    std::vector<TeiTextItem> items;
    double y = 800;
    // Stepping down by 30 gives every item a line of its own.
    for (double s : ASizes) items.push_back(Item("m", 50, y -= 30, 5, s));
    return OnePage(items)->MedianFontSize();
  };
  EXPECT_EQ(median({8, 10, 12, 0, 0}), 10);
  // With an even count the upper of the two middle values is taken, and without any size the
  // result falls back to 10.
  EXPECT_EQ(median({8, 12}), 12);
  EXPECT_EQ(median({}), 10);
}

TEST(TeiDocumentLayout, TextQueries) {
  TeiDocumentLayout doc;
  doc.AddPage(595, 842);
  doc.AddPage(595, 842);
  doc.Build(std::vector<TeiTextItem>{Item("x", 50, 700, 5, 10, 1)});
  // The empty page in front leaves no form feed, because one is written only after some text. Form
  // feeds therefore do not tell page numbers.
  EXPECT_EQ(doc.Text(), "x\n");
  doc.AddPage(595, 842);
  doc.Build(std::vector<TeiTextItem>{Item("x", 50, 700, 5, 10, 0)});
  // The second Build replaces the result of the first, otherwise "x" would appear twice. The two
  // empty pages after the text each add a form feed.
  EXPECT_EQ(doc.Text(), "x\n\f\f");

  // 19 UTF-16 units on each page: no text; 20 on one page: text. "€" is one unit, "𝄞" two.
  auto withTexts = [](const std::vector<std::string>& ATexts) {
    // Each text gets its own page, so the cases show that the limit applies per page: three pages
    // of 19 units do not add up.
    TeiDocumentLayout d;
    std::vector<TeiTextItem> items;
    for (size_t i = 0; i < ATexts.size(); ++i) {
      d.AddPage(595, 842);
      items.push_back(Item(ATexts[i], 50, 700, 50, 10, static_cast<int32_t>(i)));
    }
    d.Build(items);
    return d.HasText();
  };
  EXPECT_FALSE(withTexts({"abcdefghijklmnopqrs", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs"}));
  EXPECT_TRUE(withTexts({"abcdefghijklmnopqrs", "abcdefghijklmnopqrst"}));
  EXPECT_FALSE(withTexts({"€€€€€€€€€€€€€€€€€€€"}));
  EXPECT_TRUE(withTexts({"abcdefghijklmnopqr𝄞"}));
  EXPECT_FALSE(TeiDocumentLayout().HasText());

  auto one = OnePage({Item("Rechnung", 50, 700, 40, 10), Item("Nr.", 92, 700, 15, 10), Item("4711", 300, 700, 20, 10),
                      Item("Datum", 50, 680, 30, 10)});
  const TeiPageLayout& page = *one->Pages()[0];
  EXPECT_EQ(page.Text(), "Rechnung Nr.  4711\nDatum\n");
  EXPECT_EQ(one->LineCount(), 2);
  // Words count by their centre: "Nr." (centre 99.5) is in, "Rechnung" (centre 70) is not.
  EXPECT_EQ(page.TextIn(TeiRect::Create(80, 600, 400, 720)), "Nr. 4711");
  EXPECT_EQ(page.TextIn(TeiRect::Create(0, 600, 400, 720)), "Rechnung Nr. 4711\nDatum");
  EXPECT_EQ(page.TextIn(TeiRect::Create(0, 0, 10, 10)), "");
  EXPECT_EQ(page.LinesIn(TeiRect::Create(0, 690, 595, 842)).size(), 1u);
  EXPECT_EQ(page.LinesIn(TeiRect::Create(0, 0, 595, 842)).size(), 2u);
}

TEST(EiTextPattern, ShapesOfLines) {
  // Each digit becomes one "#", so the digit count survives: "2" and "12" give different patterns.
  // Runs of blanks or control characters shrink to one space. The last input is split into two
  // literals because "b" is a hex digit and would otherwise be read as part of the \x02 escape.
  struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"  Seite 2 von 12 ", "seite # von ##"},
      {"Rechnung 2024-17/B", "rechnung ####-##/b"},
      {"   ", ""},
      {"ÄRGER\t\t1", "ärger #"},
      {"a\x01\x02" "b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(EiTextPattern(c.In), c.Want) << c.In;
}

TEST(TeiDocumentLayout, EqualKeysKeepInputOrder) {
  // Items at the same place: the stable sort keeps their order, so the word reads "ab".
  auto doc = OnePage({Item("a", 50, 700, 0, 10), Item("b", 50, 700, 0, 10)});
  EXPECT_EQ(doc->Pages()[0]->Lines()[0]->Text, "ab");
  // The reversed input must give the reversed word, which shows that the order comes from the
  // input and not from comparing the texts.
  auto rev = OnePage({Item("b", 50, 700, 0, 10), Item("a", 50, 700, 0, 10)});
  EXPECT_EQ(rev->Pages()[0]->Lines()[0]->Text, "ba");
}

// Line grouping looks only at lines near an item's baseline; the lines must be those of the plain
// comparison of every item with every line. Random items of mixed sizes, some sharing baselines.
TEST(TeiDocumentLayout, IndexedGroupingMatchesFullScan) {
  unsigned seed = 12345;
  // A small generator with a fixed start value, so a failing round can be repeated. The shift
  // drops the lowest bits, which repeat after very few steps in this kind of generator.
  auto next = [&](unsigned AMod) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % AMod;
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<TeiTextItem> items;
    for (int i = 0; i < 300; ++i) {
      // Sizes run from 4 to 20.5, so the tolerance ranges from 1.4 to about 7.2. With baselines
      // 1.5 apart, that is from less than one step to more than four, and many items have several
      // lines to choose from.
      const double size = 4 + next(17) + (next(2) ? 0.5 : 0);
      const double base = 100 + next(60) * 1.5;
      TeiTextItem it = Item("t" + std::to_string(i), 10 + next(50) * 20, base, 10, size);
      if (next(4) == 0) it.R.Top += next(10);  // some tall boxes reach neighbouring lines
      items.push_back(it);
    }
    // The plain grouping, written out as the rules say.
    std::vector<const TeiTextItem*> sorted;
    // Pointers into items, which must not grow from here on.
    for (const auto& it : items) sorted.push_back(&it);
    // The order decides the result: each item joins a line as it stands at that moment, and
    // joining moves the line's baseline.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* A, auto* B) {
      return A->Baseline != B->Baseline ? A->Baseline > B->Baseline : A->R.Left < B->R.Left;
    });
    // A line being built. Baseline is the mean of its items, R their union, while FontSize stays
    // that of the first item. Texts is a set because only membership is compared, not the order
    // within the line.
    struct TAcc {
      std::set<std::string> Texts;
      double Baseline, FontSize;
      TeiRect R;
      int N = 0;
    };
    std::vector<TAcc> accs;
    for (auto* it : sorted) {
      int best = -1;
      double bestDist = 0;
      for (size_t a = 0; a < accs.size(); ++a) {
        const double tol = std::max({accs[a].FontSize, it->FontSize, 4.0}) * 0.35;
        const double dist = std::fabs(accs[a].Baseline - it->Baseline);
        // An item fits when its baseline is within the tolerance, or within twice the tolerance if
        // the boxes share more than 0.6 of the smaller height.
        const bool ok = dist <= tol || (it->R.OverlapY(accs[a].R) > 0.6 * std::min(it->R.Height(), accs[a].R.Height()) &&
                                        dist <= 2 * tol);
        // The nearest line wins. The strict comparison leaves a tie with the line that was started
        // first.
        if (ok && (best < 0 || dist < bestDist)) {
          best = static_cast<int>(a);
          bestDist = dist;
        }
      }
      if (best < 0) {
        accs.push_back({{it->Text}, it->Baseline, it->FontSize, it->R, 1});
      } else {
        TAcc& acc = accs[static_cast<size_t>(best)];
        acc.Texts.insert(it->Text);
        acc.N++;
        acc.R = acc.R.Union(it->R);
        // N already includes the new item, so the old mean is weighted with N - 1: baselines 700
        // and 697 give (700 × 1 + 697) / 2 = 698.5.
        acc.Baseline = (acc.Baseline * (acc.N - 1) + it->Baseline) / acc.N;
      }
    }
    // Means sink as lower items join, so a line started earlier can end up below a later one and
    // the order has to be restored.
    std::stable_sort(accs.begin(), accs.end(), [](const TAcc& A, const TAcc& B) { return A.Baseline > B.Baseline; });
    std::vector<std::set<std::string>> want;
    for (const auto& a : accs) want.push_back(a.Texts);

    auto doc = OnePage(items);
    std::vector<std::set<std::string>> got;
    for (const auto& line : doc->Pages()[0]->Lines()) {
      std::set<std::string> texts;
      for (const auto& w : line->Words) {
        // Touching items join into one word: split it back at the "t" of every item.
        std::string cur;
        for (char c : w.Text) {
          // Names are "t" plus digits, so each further "t" starts a new item: "t12t7" yields "t12"
          // here and "t7" after the loop.
          if (c == 't' && !cur.empty()) texts.insert(cur), cur.clear();
          cur += c;
        }
        texts.insert(cur);
      }
      got.push_back(texts);
    }
    // Compares the order of the lines as well as their members, and stops the test at the first
    // round that differs.
    ASSERT_EQ(got, want) << "round " << round;
  }
}

}  // namespace
