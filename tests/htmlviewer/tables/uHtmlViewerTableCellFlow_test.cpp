// The cell flow: spacer, direct-image, hero and prefer-structured decisions, widths, gaps and
// placement, the shared flow cache (bounds, order, first store, digests, threads), hostile cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/htmlviewer/HtmlLogTestSupport.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerTableCellFlow_test {

using zef::test::html::TFakeCellFlowContext;

// Builds table cells by hand, runs them through BuildCellFlowFragments with a fake context, and
// checks the kinds, texts, heights and order of the fragments that come back. The context's
// counters tell whether a paragraph or nested HTML was measured again or the flow came from the
// cache, and captured log lines tell which path was taken. Hand-made flows then go through the
// gap, height and placement functions. The cache tests use both a local cache and the shared one
// behind CellFlowCache(), whose entries outlive a single build. The last tests feed very large
// markup and expect the same decisions as for small cells.
std::shared_ptr<TFakeCellFlowContext> NewContext() { return std::make_shared<TFakeCellFlowContext>(); }

THtmlLayoutRun TextRun(const std::u16string& AText, float AFontSize = 13) {
  THtmlLayoutRun r;
  r.Text = AText;
  r.FontSize = AFontSize;
  return r;
}

// Reduces a flow to its fragment kinds in drawing order, so one comparison checks the count, the
// choice and the order together.
std::vector<THtmlCellFragmentKind> KindsOf(const THtmlCellFlow& AFlow) {
  std::vector<THtmlCellFragmentKind> out;
  for (const THtmlCellFlowFragment& f : AFlow) out.push_back(f.Kind);
  return out;
}

// Collects the log lines while it lives; the program itself installs no hook.
class TLogCapture {
 public:
  // rfind with start position 0 can match at the very beginning and nowhere else, which makes this
  // a prefix test. Expected texts may therefore stop before the part of a line a test does not
  // care about.
  bool Has(const std::string& APrefix) const {
    for (const std::string& l : Lines)
      if (l.rfind(APrefix, 0) == 0) return true;
    return false;
  }
  // Must stay declared before FLog: members are destroyed in reverse order, so the hook is gone
  // before the vector it writes to.
  std::vector<std::string> Lines;

 private:
  // The hook keeps a pointer to this object, so a capture has to stay where it was created for as
  // long as it lives.
  zef::test::html::TScopedComponentLog FLog{[this](const std::u16string& ACategory, const std::u16string& AMessage) {
                                              Lines.push_back(Utf16ToUtf8(ACategory) + ": " + Utf16ToUtf8(AMessage));
                                            },
                                            zef::test::html::TScopedComponentLog::tlThisThread};
};

// A cell whose markup holds nothing but a link around its own image, the base case for the
// direct-image tests. The markup is 90 UTF-16 units long and the log test expects htmlLen=90, so
// any edit here changes that line too.
THtmlLayoutCell ImageLinkCell() {
  THtmlLayoutCell c;
  c.ImageUrl = u"https://mail.example/hero.png";
  c.ImageHeight = 100;
  c.ContentHtml = u"<a href=\"https://mail.example/\"><img src=\"https://mail.example/hero.png\" height=\"100\"></a>";
  return c;
}

// ---- Spacers, empty cells, text ----

TEST(HtmlTableCellFlow, EmptyAndSpacerCellsGiveAnEmptyFlow) {
  THtmlLayoutCell spacer;  // a no-break space in a 1 px font of a layout table
  spacer.TableIsPresentation = true;
  spacer.FontSize = 1;
  spacer.Text = u"\u00A0";
  spacer.Runs = {TextRun(u"\u00A0", 1)};
  spacer.Runs[0].LineHeight = 1;
  spacer.ContentHtml = u"<span style=\"font-size:1px;line-height:1px\">&nbsp;</span>";
  THtmlLayoutCell explicitSpacer;
  explicitSpacer.HeightPx = 10;
  struct TCase {
    const char* Name;
    THtmlLayoutCell Cell;
    bool Empty;
  };
  // Copies the spacer and swaps the markup alone. Text, runs and font size still say spacer, so a
  // non-empty flow can come from nothing but the new markup.
  auto with = [&](const std::u16string& AHtml) {
    THtmlLayoutCell c = spacer;
    c.ContentHtml = AHtml;
    return c;
  };
  const TCase cases[] = {
      {"nothing at all", THtmlLayoutCell{}, true},
      {"presentation spacer", spacer, true},
      {"explicit spacer", explicitSpacer, true},
      {"12px declared anywhere", with(u"<span style=\"font-size:1px\">&nbsp;<b style='font-size: 12px'>x</b></span>"), false},
      {"font size attribute", with(u"<FONT color=red size=\"1\">&nbsp;</FONT>"), false},
      {"keyword size", with(u"<span style=\"font-size:small\">&nbsp;</span>"), false},
      {"font shorthand", with(u"<span style=\"font:bold 14px Arial\">&nbsp;</span>"), false},
      {"image markup", with(u"<img src=x>"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BuildCellFlowFragments(NewContext(), c.Cell, c.Cell.Text, nullptr, 200).empty(), c.Empty);
    // An empty flow and a presentation spacer are two different answers: the cell with just a 10
    // px height gives no fragments either, yet it is not a presentation spacer.
    EXPECT_EQ(IsPresentationSpacerCell(c.Cell), c.Name == std::string("presentation spacer"));
  }
}

TEST(HtmlTableCellFlow, TextFromRunsOrFromThePlainDisplayText) {
  auto ctx = NewContext();
  THtmlLayoutCell plain;
  plain.Text = u"  Hello  ";
  const THtmlCellFlow a = BuildCellFlowFragments(ctx, plain, u" ", nullptr, 200);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Kind, mcfText);
  EXPECT_EQ(a[0].Text, u"Hello");  // the cell's text stands in for a blank display text, trimmed
  EXPECT_EQ(a[0].Height, 16);      // measured as a plain run built for it
  THtmlLayoutCell runs;
  runs.Runs = {TextRun(u"Run text")};
  const THtmlCellFlow b = BuildCellFlowFragments(ctx, runs, u"shown", nullptr, 200);
  ASSERT_EQ(b.size(), 1u);
  // A display text that is not blank wins over the text of the runs, so "Run text" does not
  // appear.
  EXPECT_EQ(b[0].Text, u"shown");
}

// ---- Direct-only image cells ----

TEST(HtmlTableCellFlow, LinkAroundImageIsDrawnAsTheImageAloneAndSaysSo) {
  TLogCapture log;
  auto ctx = NewContext();
  const THtmlCellFlow flow = BuildCellFlowFragments(ctx, ImageLinkCell(), u"", nullptr, 300);
  EXPECT_EQ(KindsOf(flow), std::vector<THtmlCellFragmentKind>{mcfImage});
  EXPECT_EQ(flow[0].Height, 100);
  EXPECT_EQ(ctx->NestedMeasures, 0u);  // the structured HTML is not laid out
  EXPECT_TRUE(log.Has("MAILHTML: cell-flow suppress structured image htmlLen=90 image=https://mail.example/hero.png"));
  // The expected prefix ends inside the url, so how the log shortens a long url does not matter
  // here.
  EXPECT_TRUE(log.Has("MAILHTML: structured-image-flow directOnly=True preferStructured=False runs=0 "
                      "matchingRuns=False textLen=0 htmlLen=90 images=1 anchors=1 tables=0 rows=0 cells=0 image=https://"));
}

TEST(HtmlTableCellFlow, BuilderColumnLayoutsAreLoggedOnlyThroughTheHook) {
  THtmlLayoutCell cell;
  cell.ContentHtml =
      u"<div class=\"mj-column-per-50\" style=\"display:inline-block\">A</div>"
      u"<div class=\"mj-column-per-50\" style=\"display: inline-block\">B</div>";
  {
    // The inner block ends the capture, and with it the hook, before the counting context below is
    // used.
    TLogCapture log;
    BuildCellFlowFragments(NewContext(), cell, u"", nullptr, 300);
    // This cell has no image, so the builder line is the single line logged. The exact count also
    // catches a stray structured-image line.
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0], "MAILHTML: builder-flow width=300.00 preferStructured=False tablePres=False img=False runs=0 "
                            "textLen=0 structuredLen=" + std::to_string(cell.ContentHtml.size()) +
                            " contentLen=" + std::to_string(cell.ContentHtml.size()) + " nestedLen=0");
  }
  // Without a hook the counts for the line are not even taken.
  class TCountingContext : public TFakeCellFlowContext {
   public:
    int Counts = 0;
    // Counts the call and then hands it to the base class, so the decisions stay those of the
    // plain fake context.
    int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t ALimit) override {
      ++Counts;
      return TFakeCellFlowContext::CountHtmlMarker(AHtml, AMarker, ALimit);
    }
  };
  auto ctx = std::make_shared<TCountingContext>();
  // The single fragment proves that the flow was really built; otherwise a count of 0 would show
  // nothing.
  EXPECT_EQ(BuildCellFlowFragments(ctx, cell, u"", nullptr, 300).size(), 1u);
  EXPECT_EQ(ctx->Counts, 0);
}

TEST(HtmlTableCellFlow, MarkupBeyondTheImageIsLaidOutAsNestedHtml) {
  struct TCase {
    const char* Name;
    std::u16string Html;
    bool Direct;
  };
  const std::u16string img = u"<img src=\"https://mail.example/hero.png\">";
  const TCase cases[] = {
      {"link around image", u"<a href=\"#\">" + img + u"</a>", true},
      {"upper-case markup counts alike", u"<A HREF=\"#\"><IMG SRC=\"https://mail.example/hero.png\"></A>", true},
      {"image's own height ignored", u"<a><img src=\"https://mail.example/hero.png\" height=\"300\"></a>", true},
      {"wrapper 300px high", u"<div style=\"height:300px\">" + img + u"</div>", false},
      {"height attribute on a wrapper", u"<table height=\"300\"><tr><td>" + img + u"</td></tr></table>", false},
      {"three links", u"<a>" + img + u"</a><a>x</a><a></a>", false},
      {"two line breaks", u"<br>" + img + u"<br>", false},
      {"picture element", u"<picture>" + img + u"</picture>", false},
      {"heading", u"<h2>" + img + u"</h2>", false},
      {"background image", u"<div style=\"background-image:url(y)\">" + img + u"</div>", false},
      {"another image url", u"<a><img src=\"https://mail.example/other.png\"></a>", false},
      {"two images", img + img, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THtmlLayoutCell cell = ImageLinkCell();
    cell.ContentHtml = c.Html;
    auto ctx = NewContext();
    // The predicate is asked directly as well as through the built flow, so a failure tells
    // whether the decision or the building went wrong.
    EXPECT_EQ(IsDirectOnlyImageCell(ctx.get(), cell, u"", c.Html, false), c.Direct);
    const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, u"", nullptr, 300);
    // The nested HTML paints the image it holds; a separate image fragment would be a second copy.
    const bool held = c.Html.find(u"hero.png") != std::u16string::npos;
    // Example: the markup with other.png does not hold hero.png, so the cell's image comes first
    // as its own fragment and the nested HTML follows. A non-direct case that holds hero.png gives
    // the nested fragment alone.
    const std::vector<THtmlCellFragmentKind> expected =
        c.Direct ? std::vector<THtmlCellFragmentKind>{mcfImage}
        : held   ? std::vector<THtmlCellFragmentKind>{mcfNestedHtml}
                 : std::vector<THtmlCellFragmentKind>{mcfImage, mcfNestedHtml};
    // Has to be an ASSERT: the check below indexes the last fragment, which would be out of range
    // in an empty flow.
    ASSERT_EQ(KindsOf(flow), expected);
    if (!c.Direct) {
      // The fragment keeps the HTML inside an inheriting wrapper div, not the cell's bare markup.
      // The nested fragment is the last one in both expected shapes, hence the index from the end.
      EXPECT_EQ(flow[flow.size() - 1].Text, u"<div class=\"inherit\">" + c.Html + u"</div>");
    }
  }
  // The same cell is direct when a context is given. Without one the answer is false, and so it is
  // with a display text, because drawing the image alone would lose the caption.
  EXPECT_FALSE(IsDirectOnlyImageCell(nullptr, ImageLinkCell(), u"", ImageLinkCell().ContentHtml, false));
  EXPECT_FALSE(IsDirectOnlyImageCell(NewContext().get(), ImageLinkCell(), u"caption", ImageLinkCell().ContentHtml, false));
}

TEST(HtmlTableCellFlow, PreferStructuredCellsCarryTheImageInTheirHtml) {
  auto ctx = NewContext();
  ctx->PreferStructured = true;
  THtmlLayoutCell cell = ImageLinkCell();
  cell.Text = u"Caption";
  cell.ContentHtml = u"<p><img src=\"https://mail.example/hero.png\"></p><p>Caption</p>";
  EXPECT_EQ(KindsOf(BuildCellFlowFragments(ctx, cell, u"", nullptr, 300)), std::vector<THtmlCellFragmentKind>{mcfNestedHtml});
  cell.ContentHtml = u"<p>Caption only</p>";  // the image is not in the HTML: it comes on its own
  EXPECT_EQ(KindsOf(BuildCellFlowFragments(ctx, cell, u"", nullptr, 300)),
            (std::vector<THtmlCellFragmentKind>{mcfImage, mcfNestedHtml}));

  // A hero cell of a layout table: background image and an overlay table.
  THtmlLayoutCell hero;
  hero.TableIsPresentation = true;
  hero.FontSize = 14;
  hero.Text = u"Big news";
  hero.BackgroundImageUrl = u"bg.jpg";
  hero.NestedHtml = u"<TABLE><TR><TD>Big news</TD></TR></TABLE>";
  EXPECT_TRUE(IsBackgroundImageTableCell(hero, hero.NestedHtml));
  EXPECT_EQ(KindsOf(BuildCellFlowFragments(NewContext(), hero, u"", nullptr, 300)),
            std::vector<THtmlCellFragmentKind>{mcfNestedHtml});
  // Nothing but the presentation flag changes, so the flag alone turns the hero decision around.
  // The upper-case tags above still count as a table.
  hero.TableIsPresentation = false;
  EXPECT_FALSE(IsBackgroundImageTableCell(hero, hero.NestedHtml));
}

TEST(HtmlTableCellFlow, PaddingDeclarationsBeyondTheCellsOwn) {
  struct TCase {
    const char* Html;
    bool Beyond;
  };
  // The cell's own paddings are 10 and 10.
  const TCase cases[] = {
      {"<td style=\"padding:10px 0 20px\">", false},  // a bare 0 ends the shorthand: top and bottom 10
      {"<td style=\"padding:10px 0px 20px\">", true},  // three px values: the third is the bottom
      {"<td style=\"padding:10px 0px 10px 0px\">", false},
      {"<td style=\"padding: 11px\">", true},
      {"<td style=\"padding:10.4px\">", false},
      {"<td style=\"PADDING-BOTTOM:30px\">", true},
      {"<td style='color:red;padding-top:9px'>", false},
      {"<td data-padding:30px>", false},  // no declaration start before it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Html);
    const std::u16string html = Utf8ToUtf16(c.Html);
    // The two numbers are the cell's own top and bottom padding, and a declaration counts once it
    // is clearly larger on its side. Against 10, a value of 11 counts, while 10.4 and 9 do not.
    EXPECT_EQ(HtmlDeclaresPaddingBeyond(html, 10, 10), c.Beyond);
  }
  // The check only runs for prefer-structured cells.
  THtmlLayoutCell cell = ImageLinkCell();
  // The markup asks for 20 px at the bottom against the cell's 10, so the padding check would
  // object. The last argument, which says whether the cell prefers structured HTML, then decides
  // between the two answers below.
  cell.PaddingTop = cell.PaddingBottom = 10;
  const std::u16string html = u"<a style=\"padding:10px 0px 20px\"><img src=\"https://mail.example/hero.png\"></a>";
  EXPECT_TRUE(IsDirectOnlyImageCell(NewContext().get(), cell, u"", html, false));
  EXPECT_FALSE(IsDirectOnlyImageCell(NewContext().get(), cell, u"", html, true));
}

TEST(HtmlTableCellFlow, HeightDeclarations) {
  struct TCase {
    const char* Html;
    float ImageHeight;
    bool Beyond;
  };
  const TCase cases[] = {
      {"<div style=\"height:300px\"><img src=a height=300></div>", 100, true},
      {"<div style=\"height:100.4px\"></div>", 100, false},  // within half a pixel
      {"<div style=\"height:1px\"></div>", 0, false},        // 1.5 at least
      {"<td HEIGHT = '250'>", 100, true},
      {"<img\nsrc=a\nheight=400>", 100, false},  // an image's own height, across lines
      {"<div style=\"line-height:300px\"></div>", 100, false},
      {"<div style=\"height:300em\"></div>", 100, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Html);
    // A height counts when the property is height itself, the unit is not em and the tag is not an
    // image. So 300 px on a div counts against an image of 100, but line-height:300px, 300em and
    // an image's own height=400 do not.
    EXPECT_EQ(HtmlDeclaresHeightBeyond(Utf8ToUtf16(c.Html), c.ImageHeight), c.Beyond);
  }
}

// ---- Widths, gaps, placement ----

TEST(HtmlTableCellFlow, FlowWidths) {
  struct TCase {
    const char* Name;
    bool Presentation;
    std::u16string Html;
    float Expected;
  };
  // The build is asked for a width of 10, below every minimum, so the expected numbers are the
  // minimums themselves: 60 for an ordinary cell, 24 for a presentation cell and 16 for a
  // structured one.
  const TCase cases[] = {{"ordinary", false, u"", 60}, {"presentation", true, u"", 24}, {"structured", true, u"<p>x</p>", 16}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ctx = NewContext();
    THtmlLayoutCell cell;
    cell.TableIsPresentation = c.Presentation;
    cell.FontSize = 13;
    cell.Text = u"Text";
    cell.ContentHtml = c.Html;
    ctx->PreferStructured = !c.Html.empty();
    BuildCellFlowFragments(ctx, cell, u"", nullptr, 10);
    EXPECT_EQ(ctx->LastFlowWidth.load(), c.Expected);
  }
  // A cell's max-width leaves its flow as wide as its column; a cell shown as a block is capped.
  struct TClamp {
    bool Presentation, Block;
    float MaxWidth, Width, Expected;
  };
  // Width 10 is raised to 40, or to 24 in a presentation table, and a max-width of 30 changes
  // neither. For a block cell the cap wins even over the minimum: an ordinary one ends at 30,
  // below 40.
  const TClamp clamps[] = {{false, false, 0, 100, 100}, {false, false, 0, 10, 40},   {false, false, 30, 100, 100},
                           {false, false, 30, 10, 40},  {true, false, 30, 100, 100}, {true, false, 30, 10, 24},
                           {false, true, 30, 100, 30},  {true, true, 30, 100, 30}};
  for (const TClamp& c : clamps) {
    THtmlLayoutCell cell;
    cell.TableIsPresentation = c.Presentation;
    cell.IsBlockBox = c.Block;
    cell.MaxWidthPx = c.MaxWidth;
    EXPECT_EQ(ClampCellFlowWidth(cell, c.Width), c.Expected)
        << c.Presentation << " " << c.Block << " " << c.MaxWidth << " " << c.Width;
  }
}

TEST(HtmlTableCellFlow, GapsAndFlowHeight) {
  // The arguments are the upper and the lower fragment. An image next to another kind takes 4 px
  // on either side, text next to nested HTML takes 1 px, and two of the same text or nested kind
  // touch.
  EXPECT_EQ(CellFlowFragmentGap(mcfImage, mcfText), 4);
  EXPECT_EQ(CellFlowFragmentGap(mcfNestedHtml, mcfImage), 4);
  EXPECT_EQ(CellFlowFragmentGap(mcfText, mcfNestedHtml), 1);
  EXPECT_EQ(CellFlowFragmentGap(mcfNestedHtml, mcfText), 1);
  EXPECT_EQ(CellFlowFragmentGap(mcfText, mcfText), 0);
  EXPECT_EQ(CellFlowFragmentGap(mcfNestedHtml, mcfNestedHtml), 0);
  const THtmlCellFlow flow({{mcfImage, u"", 10}, {mcfText, u"t", 10}, {mcfNestedHtml, u"<p>", 10}});
  // 10 + 4 + 10 + 1 + 10 = 35: two gaps for three fragments, none before the first or after the
  // last.
  EXPECT_EQ(MeasureCellFlowHeight(flow), 35);
  // A block picture stands on no line: no descent below it or above it.
  const THtmlCellFlow block({{mcfImage, u"", 10, true}, {mcfNestedHtml, u"<p>", 10}, {mcfImage, u"", 10, true}});
  // The fourth value marks a block image. Both gaps become 0, so the sum is 30, where inline
  // images would add 4 px twice and give 38.
  EXPECT_EQ(MeasureCellFlowHeight(block), 30);
  EXPECT_EQ(MeasureCellFlowHeight(THtmlCellFlow{}), 0);
}

TEST(HtmlTableCellFlow, PlacementAlignsAndClips) {
  auto ctx = NewContext();
  const THtmlCellFlow flow({{mcfImage, u"", 10}, {mcfText, u"t", 10}, {mcfNestedHtml, u"<p>", 10}});  // 35 high
  THtmlLayoutCell cell;
  cell.VerticalAlign = mvaMiddle;
  const TRectF rect{10, 100, 110, 175};  // 40 px free
  std::vector<THtmlCellContentFragment> placed = PlaceCellFlowFragments(ctx, cell, rect, flow);
  ASSERT_EQ(placed.size(), 3u);
  // Half of the 40 free px goes above the flow: 100 + 20 = 120. The image ends at 130, the text
  // starts 4 px lower at 134 and ends at 144, and the nested HTML starts 1 px lower at 145.
  EXPECT_EQ(placed[0].Rect.Top, 120);
  EXPECT_EQ(placed[0].Rect.Bottom, 130);
  EXPECT_EQ(placed[1].Rect.Top, 134);
  EXPECT_EQ(placed[2].Rect.Top, 145);
  EXPECT_EQ(placed[2].Rect.Left, 10);
  EXPECT_EQ(placed[2].Rect.Right, 110);
  EXPECT_EQ(placed[2].Text, u"<p>");
  cell.VerticalAlign = mvaBottom;
  // Bottom alignment puts all 40 free px above the flow.
  EXPECT_EQ(PlaceCellFlowFragments(ctx, cell, rect, flow)[0].Rect.Top, 140);

  // A layout cell over two rows with structured HTML stays at the top when middle-aligned.
  cell.VerticalAlign = mvaMiddle;
  cell.TableIsPresentation = true;
  cell.RowSpan = 2;
  cell.NestedHtml = u"<table></table>";
  EXPECT_EQ(PlaceCellFlowFragments(ctx, cell, rect, flow)[0].Rect.Top, 100);

  // Taller than the rectangle: clipped at its bottom, none dropped.
  placed = PlaceCellFlowFragments(ctx, THtmlLayoutCell{}, TRectF{0, 0, 50, 18}, flow);
  ASSERT_EQ(placed.size(), 3u);
  // The image takes 0 to 10 and the text starts after the 4 px gap. Unclipped it would end at 24,
  // so the rectangle's bottom at 18 cuts it.
  EXPECT_EQ(placed[1].Rect.Top, 14);
  EXPECT_EQ(placed[1].Rect.Bottom, 18);
  // The nested fragment would start at 25, already below the rectangle. It is kept, and its
  // rectangle must not turn upside down.
  EXPECT_GE(placed[2].Rect.Bottom, placed[2].Rect.Top);
}

TEST(HtmlTableCellFlow, ImageMarkers) {
  // Three img tags in either letter case, plus one for the picture element as a whole, make 4.
  EXPECT_EQ(CountHtmlImageMarkers(u"<IMG a><img b><Picture><source><img c></picture>"), 4);
  // The marker needs its opening bracket but no closing one, so the second img is plain text.
  EXPECT_EQ(CountHtmlImageMarkers(u"<imgimg"), 1);
  EXPECT_EQ(CountHtmlImageMarkers(u""), 0);
}

// ---- The cache ----

TEST(HtmlTableCellFlowCache, FirstStoreWinsLeastRecentlyUsedLeavesFirst) {
  THtmlCellFlowCache cache;
  const THtmlCellFlow first({{mcfText, u"first", 10}}), second({{mcfText, u"second", 10}});
  cache.Store(u"k", first);
  cache.Store(u"k", second);
  THtmlCellFlow got;
  ASSERT_TRUE(cache.TryGet(u"k", got));
  // Comparing the shared storage, not the contents, shows which of the two stored flows was kept.
  EXPECT_TRUE(got.SharesWith(first));

  auto key = [](int i) { return Utf8ToUtf16("key" + std::to_string(i)); };
  for (int i = 0; i < 1024; ++i) cache.Store(key(i), first);  // the 1025th key pushes "k" out
  EXPECT_EQ(cache.Count(), 1024u);
  EXPECT_FALSE(cache.TryGet(u"k", got));
  ASSERT_TRUE(cache.TryGet(key(0), got));  // refreshed: key1 is now the oldest
  // The cache is full, so one entry has to go. Without the lookup above that would be key0; now it
  // is key1, and finding key2 shows that no second entry left with it.
  cache.Store(key(1024), first);
  EXPECT_TRUE(cache.TryGet(key(0), got));
  EXPECT_FALSE(cache.TryGet(key(1), got));
  EXPECT_TRUE(cache.TryGet(key(2), got));
  EXPECT_EQ(cache.Count(), 1024u);
}

TEST(HtmlTableCellFlowCache, CostsAndTheCostBound) {
  // 1000 UTF-16 units at two bytes are 2000, and the fragment itself adds 64. An empty flow still
  // costs 1.
  EXPECT_EQ(EstimateCellFlowCacheCost(THtmlCellFlow({{mcfText, std::u16string(1000, u'x'), 10}})), 2064);
  EXPECT_EQ(EstimateCellFlowCacheCost(THtmlCellFlow{}), 1);

  // Large flows of a hostile document: 1 MiB of cost each.
  THtmlCellFlowCache cache;
  // (524288 - 32) units at two bytes are 1048512, and with 64 for the fragment exactly 1048576.
  const THtmlCellFlow large({{mcfNestedHtml, std::u16string(512 * 1024 - 32, u'h'), 1}});
  for (int i = 0; i < 200; ++i) {
    cache.Store(Utf8ToUtf16("large" + std::to_string(i)), large);
    ASSERT_LE(cache.TotalCost(), kCellFlowCacheMaxCost);
    ASSERT_LE(cache.Count(), kCellFlowCacheMaxEntries);
  }
  // The lower limit catches a cache that stays within its bound by throwing away far more than it
  // must.
  EXPECT_GE(cache.Count(), 60u);
  THtmlCellFlow got;
  EXPECT_TRUE(cache.TryGet(u"large199", got));
  EXPECT_FALSE(cache.TryGet(u"large0", got));
}

TEST(HtmlTableCellFlowCache, AFlowAboveTheBoundIsReturnedButNotKept) {
  auto ctx = NewContext();
  ctx->PreferStructured = true;
  THtmlLayoutCell cell;
  // Half the bound in units is the whole bound in bytes, so the tags and the cost of the fragment
  // push this flow over it.
  cell.NestedHtml = u"<p>" + std::u16string(kCellFlowCacheMaxCost / 2, u'x') + u"</p>";
  const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, u"", nullptr, 300);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_GT(flow[0].Text.size(), cell.NestedHtml.size());
  BuildCellFlowFragments(ctx, cell, u"", nullptr, 300);
  EXPECT_EQ(ctx->NestedMeasures, 2u);  // built again: nothing was cached
  EXPECT_LE(CellFlowCache().TotalCost(), kCellFlowCacheMaxCost);
}

TEST(HtmlTableCellFlowCache, FlowsAreCachedByContentWidthAndDisplayText) {
  auto ctx = NewContext();
  THtmlLayoutCell cell;
  cell.Runs = {TextRun(u"Hello")};
  const THtmlCellFlow a = BuildCellFlowFragments(ctx, cell, u"Hello", nullptr, 200);
  // Sharing storage with the first result and a measure count still at 1 both show that the second
  // call was answered from the cache.
  EXPECT_TRUE(BuildCellFlowFragments(ctx, cell, u"Hello", nullptr, 200).SharesWith(a));
  EXPECT_EQ(ctx->ParagraphMeasures, 1u);
  BuildCellFlowFragments(ctx, cell, u"Hello!", nullptr, 200);  // other display text
  BuildCellFlowFragments(ctx, cell, u"Hello", nullptr, 201);   // other width
  EXPECT_EQ(ctx->ParagraphMeasures, 3u);
  // An empty display text is hashed like any other, so the key always ends in a digest.
  EXPECT_EQ(MakeCellFlowCacheKey(u"K", u""), u"cell-flow|K|display=" + Utf8ToUtf16(Hash64Hex(FastHash64(std::u16string_view()))));
}

// The display digest tells texts apart by every UTF-16 unit, the same text always alike.
TEST(HtmlTableCellFlowCache, DisplayDigestTellsTextsApart) {
  // Neighbours differ as little as possible: one digit, ß against ss, or two emoji that share
  // their first surrogate and differ in the second, which a digest of half the units could miss.
  const std::u16string texts[] = {u"Order 4711 shipped", u"Order 4712 shipped", u"Grüße aus Köln, Straße",
                                  u"Grüße aus Köln, Strasse", u"Party \U0001F389 tonight", u"Party \U0001F38A tonight",
                                  u"", u" "};
  std::set<std::u16string> seen;
  for (const std::u16string& t : texts) {
    const std::u16string d = CellFlowDisplayDigest(t);
    EXPECT_EQ(d.size(), 16u);
    // Hashing a copy shows that the digest depends on the characters and not on where they are
    // stored.
    EXPECT_EQ(d, CellFlowDisplayDigest(std::u16string(t)));
    EXPECT_TRUE(seen.insert(d).second) << Utf16ToUtf8(t);
  }
}

// Four threads build and look up overlapping keys of the shared cache at once.
TEST(HtmlTableCellFlowCache, ThreadsShareTheCache) {
  auto ctx = NewContext();
  constexpr int kThreads = 4, kRounds = 600, kCells = 1500;  // more keys than the cache holds
  // Each thread writes to its own element, and the main thread reads them after the joins, so no
  // lock is needed.
  std::vector<int> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // A step of 7 through 1500 cells gives each thread 600 different ones. As 233 * 7 leaves
        // 131 modulo 1500, a thread builds the same cell as its predecessor does 233 rounds later.
        // Together they touch 1299 cells, above the 1024 entries kept, so lookups, stores and
        // evictions all overlap.
        const int n = (i * 7 + t * 131) % kCells;
        THtmlLayoutCell cell;
        cell.Text = Utf8ToUtf16("cell " + std::to_string(n));
        const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, u"", nullptr, 100);
        if (flow.size() != 1 || flow[0].Text != cell.Text || flow[0].Height != 16) ++bad[t];
      }
    });
  // The threads hold references to ctx, bad and the loop constants' scope, so they must end before
  // the results are read and before the test returns.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
  EXPECT_LE(CellFlowCache().Count(), kCellFlowCacheMaxEntries);
  EXPECT_LE(CellFlowCache().TotalCost(), kCellFlowCacheMaxCost);
}

// ---- Hostile cells ----

TEST(HtmlTableCellFlowHostile, TwoMegabytesOfUnclosedLinks) {
  TLogCapture log;  // the log lines count their markers too
  auto ctx = NewContext();
  THtmlLayoutCell cell = ImageLinkCell();
  std::u16string html;
  // Searching onward for a closing bracket from every link start would visit about 10^12 units, so
  // this input finishes in reasonable time only if scans do not start over at each tag.
  for (int i = 0; i < 1000000; ++i) html += u"<a";
  cell.ContentHtml = html;
  const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, u"", nullptr, 300);
  // No image url stands in this markup yet, so the cell's image is a fragment of its own.
  EXPECT_EQ(KindsOf(flow), (std::vector<THtmlCellFragmentKind>{mcfImage, mcfNestedHtml}));
  cell.ContentHtml = html + u"<img src=\"https://mail.example/hero.png\"";  // an unclosed image tag too
  std::u16string imgs;
  for (int i = 0; i < 200000; ++i) imgs += u"<img ";
  EXPECT_FALSE(HtmlDeclaresHeightBeyond(imgs + u"height=500>", 100));  // all of it one image tag
  EXPECT_TRUE(HtmlDeclaresHeightBeyond(imgs + u" style=\"height:500px\"", 100));  // never closed
  // The image's url stands in the nested HTML, which alone paints it.
  EXPECT_EQ(KindsOf(BuildCellFlowFragments(ctx, cell, u"", nullptr, 300)),
            (std::vector<THtmlCellFragmentKind>{mcfNestedHtml}));
}

TEST(HtmlTableCellFlowHostile, HundredThousandPaddingDeclarations) {
  std::u16string html = u"<td style=\"";
  for (int i = 0; i < 100000; ++i) html += u"padding:4px 2px 6px;padding-top:3px;";
  html += u"\">";
  // The largest top padding is 4 and the bottom is 6. Neither exceeds 5 and 6, as an equal value
  // is not beyond, so every declaration has to be read before the answer is false.
  EXPECT_FALSE(HtmlDeclaresPaddingBeyond(html, 5, 6));
  // With a top padding of 3 the first shorthand's 4 px is already beyond.
  EXPECT_TRUE(HtmlDeclaresPaddingBeyond(html, 3, 6));
}

TEST(HtmlTableCellFlowHostile, MegabyteImageUrl) {
  TLogCapture log;
  auto ctx = NewContext();
  THtmlLayoutCell cell;
  cell.ImageUrl = u"https://mail.example/" + std::u16string(1 << 20, u'a') + u"b.png";
  cell.ImageHeight = 50;
  // Almost the URL, many times over: the containment test must not be quadratic.
  cell.ContentHtml = u"<a>" + std::u16string(1 << 21, u'a') + u"<img src=\"" + cell.ImageUrl + u"\"></a>";
  const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, u"", nullptr, 300);
  // The url is found behind two million other characters, so the cell is still drawn as the image
  // alone.
  EXPECT_EQ(KindsOf(flow), std::vector<THtmlCellFragmentKind>{mcfImage});
  // Without this check the loop below would pass on an empty list and prove nothing about the line
  // length.
  ASSERT_FALSE(log.Lines.empty());
  for (const std::string& l : log.Lines) EXPECT_LT(l.size(), 400u);  // the URL is cut to 180 characters
}

}  // namespace uHtmlViewerTableCellFlow_test
