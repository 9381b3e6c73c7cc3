// The layout entry end to end: the cache and its key, the body insets, the stylesheet task, the
// trace file; the walk's decisions and the table cells, read from the block lists of small
// documents; hostile sizes and depths.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Entry_test {

using zef::test::html::U;
using zef::test::html::U8;

std::vector<THtmlLayoutBlock> Layout(const std::string& AHtml, float AWidth = 600) {
  return BuildHtmlLayout(U(AHtml), u"", AWidth, 0);
}

std::string JoinedRunText(const std::vector<THtmlLayoutRun>& ARuns) {
  std::string r;
  for (const THtmlLayoutRun& run : ARuns) r += U8(run.Text);
  return r;
}

const char* KindName(THtmlLayoutBlockKind AKind) {
  switch (AKind) {
    case mlbParagraph: return "p";
    case mlbHeading: return "h";
    case mlbQuote: return "quote";
    case mlbPreformatted: return "pre";
    case mlbListItem: return "li";
    case mlbImage: return "img";
    case mlbRule: return "hr";
    case mlbButton: return "button";
    case mlbContainer: return "box";
    case mlbTableRow: return "row";
    default: return "?";
  }
}

// "kind:text" per block; a button as "button:label>url", a row as "row[cell|cell]".
std::string Summary(const std::vector<THtmlLayoutBlock>& ABlocks) {
  std::string out;
  for (const THtmlLayoutBlock& b : ABlocks) {
    if (!out.empty()) out += " ";
    out += KindName(b.Kind);
    if (b.Kind == mlbTableRow) {
      out += "[";
      for (size_t i = 0; i < b.CellItems.size(); ++i) out += (i ? "|" : "") + U8(b.CellItems[i].Text);
      out += "]";
    } else if (b.Kind == mlbButton) {
      out += ":" + U8(b.Rare->MetaText) + ">" + U8(b.Rare->MetaUrl);
    } else if (!b.Runs.empty()) {
      out += ":" + JoinedRunText(b.Runs);
    }
  }
  return out;
}

using TLogSink = zef::test::html::TMailLogSink;

// ---- Entry ----

TEST(HtmlLayoutEntry, KeyTakesEveryInputAndDefaultsTheCssWidth) {
  ClearScreenFacts();
  const std::u16string html = u"<p>x</p>";
  const std::u16string base = HtmlLayoutCacheKey(html, u"", 600, 600);
  for (char16_t c : base.substr(0, 32)) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
  EXPECT_NE(base.find(u"|600|600|dev=600x0"), std::u16string::npos) << U8(base);
  // CssWidth 0 is the viewport width, in the key and in the result.
  ClearHtmlLayoutCache();
  THtmlLayoutBlockList a = BuildHtmlLayoutCached(html, u"", 600, 0);
  THtmlLayoutBlockList b = BuildHtmlLayoutCached(html, u"", 600, 600);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(HtmlLayoutCacheCount(), 1u);
  EXPECT_TRUE(HtmlLayoutCacheContains(base));
  // Each other input is another key.
  std::set<std::u16string> keys{base, HtmlLayoutCacheKey(html, u"<style>p{}</style>", 600, 600),
                                HtmlLayoutCacheKey(html, u"", 601, 601), HtmlLayoutCacheKey(html, u"", 600, 320),
                                HtmlLayoutCacheKey(u"<p>y</p>", u"", 600, 600)};
  SetScreenFacts({1920, 1080, 1});
  keys.insert(HtmlLayoutCacheKey(html, u"", 600, 600));
  SetScreenFacts({1280, 1080, 1});
  keys.insert(HtmlLayoutCacheKey(html, u"", 600, 600));
  ClearScreenFacts();
  // The document's mode: quirks and limited-quirks lines hold no strut.
  HtmlStylesQuirksMode() = true;
  keys.insert(HtmlLayoutCacheKey(html, u"", 600, 600));
  HtmlStylesQuirksMode() = false;
  HtmlStylesLimitedQuirksMode() = true;
  keys.insert(HtmlLayoutCacheKey(html, u"", 600, 600));
  HtmlStylesLimitedQuirksMode() = false;
  EXPECT_EQ(keys.size(), 9u);
  // Halves round to even.
  EXPECT_NE(HtmlLayoutCacheKey(html, u"", 600.5f, 600.5f).find(u"|600|600|"), std::u16string::npos);
}

TEST(HtmlLayoutEntry, CacheEvictsTheLeastRecentlyUsedKeyBeyond2048) {
  ClearScreenFacts();
  ClearHtmlLayoutCache();
  auto doc = [](int i) { return U("<p>" + std::to_string(i) + "</p>"); };
  auto key = [&](int i) { return HtmlLayoutCacheKey(doc(i), u"", 100, 100); };
  for (int i = 0; i < 2048; ++i) BuildHtmlLayoutCached(doc(i), u"", 100, 0);
  EXPECT_EQ(HtmlLayoutCacheCount(), 2048u);
  THtmlLayoutBlockList first = BuildHtmlLayoutCached(doc(0), u"", 100, 0);  // a hit moves it to the end
  BuildHtmlLayoutCached(doc(2048), u"", 100, 0);
  EXPECT_TRUE(HtmlLayoutCacheContains(key(0)));
  EXPECT_FALSE(HtmlLayoutCacheContains(key(1)));
  BuildHtmlLayoutCached(doc(2049), u"", 100, 0);  // without a hit the oldest goes
  EXPECT_FALSE(HtmlLayoutCacheContains(key(2)));
  EXPECT_TRUE(HtmlLayoutCacheContains(key(3)));
  EXPECT_EQ(HtmlLayoutCacheCount(), 2048u);
  EXPECT_EQ(BuildHtmlLayoutCached(doc(0), u"", 100, 0).get(), first.get());
  ClearHtmlLayoutCache();
}

// One large document at many widths (a window being resized) is bounded by the byte budget:
// the oldest widths go, the newest list always stays, and the bytes follow what is held.
TEST(HtmlLayoutEntry, CacheKeepsItsByteBudget) {
  ClearScreenFacts();
  ClearHtmlLayoutCache();
  std::string page;
  for (int i = 0; i < 400; ++i) page += "<p>Absatz " + std::to_string(i) + " mit etwas Text darin.</p>";
  const std::u16string html = U(page);
  BuildHtmlLayoutCached(html, u"", 300, 0);
  const size_t one = HtmlLayoutCacheBytes();
  ASSERT_GT(one, 400 * sizeof(THtmlLayoutBlock));
  zef::html::layout::detail::SetLayoutCacheByteBudget(3 * one + one / 2);
  for (int w = 301; w < 310; ++w) BuildHtmlLayoutCached(html, u"", static_cast<float>(w), 0);
  EXPECT_EQ(HtmlLayoutCacheCount(), 3u);
  EXPECT_LE(HtmlLayoutCacheBytes(), 3 * one + one / 2);
  EXPECT_TRUE(HtmlLayoutCacheContains(HtmlLayoutCacheKey(html, u"", 309, 309)));
  EXPECT_FALSE(HtmlLayoutCacheContains(HtmlLayoutCacheKey(html, u"", 300, 300)));
  zef::html::layout::detail::SetLayoutCacheByteBudget(one / 2);
  BuildHtmlLayoutCached(html, u"", 310, 0);
  EXPECT_EQ(HtmlLayoutCacheCount(), 1u);
  zef::html::layout::detail::SetLayoutCacheByteBudget(kHtmlLayoutCacheMaxBytes);
  ClearHtmlLayoutCache();
  EXPECT_EQ(HtmlLayoutCacheBytes(), 0u);
}

// Near the nesting limit every empty div is a block whose node paths run to some 3,500 code units
// (mail preparation writes the tags beyond the limit so). Each block holds only its own step over
// its parent's path: the cache counts what the blocks hold, a constant per block, not the texts.
TEST(HtmlLayoutEntry, CacheCountsADeepPageByItsBlocks) {
  ClearHtmlLayoutCache();
  std::u16string html = u"<body>";
  for (int i = 0; i < 500; ++i) html += u"<div>";
  for (int i = 0; i < 500; ++i) html += u"<div></div>";
  html += u"x</body>";
  const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(html, u"", 300, 0);
  ASSERT_TRUE(blocks);
  ASSERT_GT(blocks->size(), 400u);
  size_t paths = 0;
  for (const THtmlLayoutBlock& b : *blocks)
    paths += (b.SourceNodePath.size() + b.ParentNodePath.size() + b.FormattingContextPath.size()) * sizeof(char16_t);
  const size_t records = blocks->size() * sizeof(THtmlLayoutBlock);
  EXPECT_GT(paths, 10 * records);
  EXPECT_GE(HtmlLayoutCacheBytes(), records);
  EXPECT_LE(HtmlLayoutCacheBytes(), records + blocks->size() * 1024);
  ClearHtmlLayoutCache();
}

// The table, flex-and-grid and rare groups are held only by the blocks whose markup sets them, and
// the group of a picture or control only by its run: a plain paragraph or list item and its text,
// a deep list past the nesting limit included, carry none (each would cost every block of a
// 64,000-level page its size), and a block that sets one reads back what its markup said.
TEST(HtmlLayoutEntry, OnlyBlocksThatSetAGroupHoldIt) {
  std::u16string deep = u"<body><p>Absatz</p>";
  for (int i = 0; i < 300; ++i) deep += u"<ul><li>";
  // Past the nesting limit mail preparation writes each level as an item holding an empty list.
  for (int i = 0; i < 50; ++i) deep += u"</li><li><ul></ul>";
  deep += u"x";
  for (int i = 0; i < 300; ++i) deep += u"</li></ul>";
  const std::vector<THtmlLayoutBlock> plain = BuildHtmlLayout(deep + u"</body>", u"", 800, 0);
  ASSERT_GT(plain.size(), 350u);
  for (const THtmlLayoutBlock& b : plain) {
    EXPECT_FALSE(b.Table.Held() || b.FlexGrid.Held() || b.Rare.Held()) << U8(b.SourceNodePath.LastStep());
    EXPECT_FALSE(b.LinkHref.Held() || b.TableKey.Held() || b.NestedHtml.Held() || b.BackgroundImageUrl.Held() ||
                 b.Cells.Held() || b.CellItems.Held())
        << U8(b.SourceNodePath.LastStep());
    for (const THtmlLayoutRun& r : b.Runs) EXPECT_FALSE(r.Replaced.Held()) << U8(r.Text);
  }

  struct TCase {
    const char* Html;
    bool (*Holds)(const THtmlLayoutBlock&);
  };
  const TCase cases[] = {
      {"<table><tr><td>a</td><td>b</td></tr></table>",
       [](const THtmlLayoutBlock& b) { return b.Table.Held() && b.Table->TableColumnCount == 2; }},
      {"<div style=\"display:flex;gap:12px\"><div>a</div><div>b</div></div>",
       [](const THtmlLayoutBlock& b) { return b.FlexGrid->IsFlexContainer && b.FlexGrid->FlexGap == 12; }},
      {"<div style=\"display:grid;grid-template-columns:1fr 2fr\"><div>a</div><div>b</div></div>",
       [](const THtmlLayoutBlock& b) { return b.FlexGrid->GridTemplateColumnsText == u"1fr 2fr"; }},
      {"<p><img src=\"cid:logo.png\" width=\"120\" height=\"40\" style=\"display:block\"></p>",
       [](const THtmlLayoutBlock& b) { return b.Rare->MetaUrl == u"cid:logo.png" && b.Rare->MetaWidth == 120; }},
      {"<div style=\"background-image:linear-gradient(90deg,red,blue);height:20px\">a</div>",
       [](const THtmlLayoutBlock& b) { return b.Rare->HasLinearGradient && b.Rare->LinearGradientStops.size() == 2; }},
      {"<table><tr><td>a</td><td>b</td></tr></table>",
       [](const THtmlLayoutBlock& b) {
         return b.CellItems.Held() && b.CellItems.size() == 2 && b.CellItems[1].Text == u"b" && !b.TableKey.empty();
       }},
      {"<p><a href=\"https://example.org/x\">Link</a></p>",
       [](const THtmlLayoutBlock& b) {
         for (const THtmlLayoutRun& r : b.Runs)
           if (r.LinkHref == u"https://example.org/x") return true;
         return b.LinkHref == u"https://example.org/x";
       }},
      {"<div style=\"background-image:url(cid:bg.png);height:20px\">a</div>",
       [](const THtmlLayoutBlock& b) { return b.BackgroundImageUrl.Held() && b.BackgroundImageUrl == u"cid:bg.png"; }},
      {"<p><img src=\"cid:fit.png\" width=\"120\" height=\"40\" style=\"display:block;object-fit:cover;"
       "object-position:10px 20%;aspect-ratio:3/1\"></p>",
       [](const THtmlLayoutBlock& b) {
         return b.Rare->MetaUrl == u"cid:fit.png" && b.Rare->ObjectFit != THtmlLayoutRareFields{}.ObjectFit &&
                b.Rare->HasObjectPositionXPx && b.Rare->ObjectPositionXPx == 10 && b.Rare->HasObjectPositionYPercent &&
                b.Rare->ObjectPositionYPercent == 20 && b.Rare->HasAspectRatio && b.Rare->AspectRatioWidth == 3;
       }},
      {"<div style=\"width:fit-content(120px)\">a</div>",
       [](const THtmlLayoutBlock& b) {
         return b.Rare->WidthIntrinsicSize.Kind == misFitContent && b.Rare->WidthIntrinsicSize.LimitPx == 120;
       }},
      {"<p>a <img src=\"cid:dot.png\" width=\"20\" height=\"10\"> b</p>",
       [](const THtmlLayoutBlock& b) {
         for (const THtmlLayoutRun& r : b.Runs)
           if (r.Replaced->ImageUrl == u"cid:dot.png" && r.Replaced->ImageWidth == 20) return true;
         return false;
       }},
  };
  for (const TCase& c : cases) {
    const std::vector<THtmlLayoutBlock> blocks =
        BuildHtmlLayout(U(std::string("<body>") + c.Html + "</body>"), u"", 800, 0);
    bool found = false;
    for (const THtmlLayoutBlock& b : blocks) found = found || c.Holds(b);
    EXPECT_TRUE(found) << c.Html;
  }
}

TEST(HtmlLayoutEntry, CacheLogsHitsAndMisses) {
  ClearHtmlLayoutCache();
  TLogSink sink;
  BuildHtmlLayoutCached(u"<p>log</p>", u"", 300, 0);
  BuildHtmlLayoutCached(u"<p>log</p>", u"", 300, 0);
  const std::string prefix = U8(HtmlLayoutCacheKey(u"<p>log</p>", u"", 300, 300).substr(0, 12));
  ASSERT_GE(sink.Lines.size(), 2u);
  EXPECT_TRUE(sink.Has("layout-cache miss key=" + prefix + " width=300 css=300 blocks=1 parse_ms="));
  EXPECT_TRUE(sink.Has("layout-cache hit key=" + prefix + " width=300 css=300 blocks=1"));
  ClearHtmlLayoutCache();
}

TEST(HtmlLayoutEntry, BodyInsets) {
  struct TCase {
    const char* Html;
    float Left, Right, Top, Bottom;  // of the first (and only top-level) block
  } cases[] = {
      {"<p style='margin:0'>x</p>", 0, 0, 0, 0},  // no body, no insets
      {"<!doctype html><body><p style='margin:0'>x</p></body>", 8, 8, 8, 8},
      {"<!doctype html><body style='margin:0;padding:5px 20px 7px 10px'><p style='margin:0'>x</p></body>", 10, 20, 5,
       7},
      {"<!doctype html><body style='margin:0 auto;width:400px'><p style='margin:0'>x</p></body>", 100, 100, 0, 0},
      {"<!doctype html><body><p style='margin:30px 0 0'>x</p></body>", 8, 8, 30, 8},
      // The last block's bottom margin collapses with a bare body's; padding or a border parts them.
      {"<!doctype html><body><p style='margin:0 0 30px'>x</p></body>", 8, 8, 8, 30},
      {"<!doctype html><body><p style='margin:0 0 -5px'>x</p></body>", 8, 8, 8, 3},
      {"<!doctype html><body style='padding-bottom:2px'><p style='margin:0 0 30px'>x</p></body>", 8, 8, 8, 40},
      {"<!doctype html><body style='border:1px solid'><p style='margin:0 0 30px'>x</p></body>", 9, 9, 9, 39},
  };
  for (const TCase& c : cases) {
    auto blocks = Layout(c.Html, 600);
    ASSERT_EQ(blocks.size(), 1u) << c.Html;
    EXPECT_FLOAT_EQ(blocks[0].MarginLeft, c.Left) << c.Html;
    EXPECT_FLOAT_EQ(blocks[0].MarginRight, c.Right) << c.Html;
    EXPECT_FLOAT_EQ(blocks[0].MarginTop, c.Top) << c.Html;
    EXPECT_FLOAT_EQ(blocks[0].MarginBottom, c.Bottom) << c.Html;
  }
  // Only top-level blocks move: the rows of a table below a paragraph keep theirs relative.
  auto blocks = Layout("<!doctype html><body><div><p>a</p><p>b</p></div></body>");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_FLOAT_EQ(blocks[1].MarginLeft, 8);
}

TEST(HtmlLayoutEntry, QuirksModeDropsTheFirstParagraphsOwnMargin) {
  auto quirks = Layout("<body><p>x</p><p>y</p></body>");
  auto standards = Layout("<!DOCTYPE html><body><p>x</p><p>y</p></body>");
  ASSERT_EQ(quirks.size(), 2u);
  ASSERT_EQ(standards.size(), 2u);
  EXPECT_FLOAT_EQ(quirks[0].MarginTop, 8);
  EXPECT_FLOAT_EQ(standards[0].MarginTop, 16);
  EXPECT_FLOAT_EQ(quirks[1].MarginTop, standards[1].MarginTop);
  // Only the default margin falls away: one a rule or the style attribute sets stays, and so
  // does one of a limited-quirks document.
  for (const char* html : {"<style>p{margin:16px 0}</style><body><p>x</p></body>",
                           "<body><p style=\"margin-top:1em\">x</p></body>",
                           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><body><p>x</p></body>"}) {
    const auto blocks = Layout(html);
    ASSERT_FALSE(blocks.empty()) << html;
    EXPECT_FLOAT_EQ(blocks[0].MarginTop, 16) << html;
  }
}

// Which declarations switch to standards mode, as the parser reads them: the first declaration
// decides, its name "html" in any letter case (white space before it may be missing).
TEST(HtmlLayoutEntry, StandardsModeFollowsTheDoctypeForm) {
  const struct {
    const char* Head;
    bool Standards;
  } cases[] = {
      {"<!doctype html>", true},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">", true},
      {"<!doctype\n\thtml\r\n>", true},
      {"<!-- a --><!doctype xhtml><!Doctype Html>", false},
      {"<!doctype html extra", true},  // the body's ">" ends it
      {"<!doctypehtml>", true},
      {"<!doctype htmlx>", false},
      {"<!doctype xhtml>", false},
      {"<!-- no declaration -->", false},
  };
  for (const auto& c : cases) {
    const auto blocks = Layout(std::string(c.Head) + "<body><p>x</p><p>y</p></body>");
    ASSERT_EQ(blocks.size(), 2u) << c.Head;
    EXPECT_FLOAT_EQ(blocks[0].MarginTop, c.Standards ? 16 : 8) << c.Head;
  }
}

// An inline picture alone in its block stands on a line holding the strut only in standards mode
// without the transitional quirks, aligned middle too; a block or floated picture has none.
TEST(HtmlLayoutEntry, LonePicturesGetTheStrutInStandardsModeOnly) {
  const std::string picture = "<img src=\"a.png\" width=\"64\" height=\"64\"";
  const struct {
    std::string Html;
    bool Strut;
  } cases[] = {
      {"<!doctype html><body style='font:14px Arial;line-height:21px'><p>" + picture + "></p></body>", true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"><body><div>" + picture + "></div></body>", true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><body><p>" + picture + "></p></body>", false},
      {"<body><p>" + picture + "></p></body>", false},
      {"<!doctype html><body><p>" + picture + " style=\"display:block\"></p></body>", false},
      {"<!doctype html><body><p>" + picture + " style=\"float:left\"></p></body>", false},
      {"<!doctype html><body><p>" + picture + " style=\"vertical-align:middle\"></p></body>", true},
  };
  for (const auto& c : cases) {
    const auto blocks = Layout(c.Html);
    const THtmlLayoutBlock* image = nullptr;
    for (const THtmlLayoutBlock& b : blocks)
      if (b.Kind == mlbImage) image = &b;
    ASSERT_TRUE(image) << c.Html;
    EXPECT_EQ(image->Rare->LineStrutDescent > 0, c.Strut) << c.Html;
    if (c.Strut && c.Html.find("21px") != std::string::npos) {
      // Arial at 14 px: ascent 13 and descent 3 of a 21 px line, the odd leading pixel below.
      EXPECT_FLOAT_EQ(image->Rare->LineStrutAscent, 15);
      EXPECT_FLOAT_EQ(image->Rare->LineStrutDescent, 6);
    }
  }
}

// The strut a text run's lines hold, by the document's mode (as the preparation sets it on the
// thread): its block's in standards mode, or a taller inline box's around it, in blocks, cells
// and anonymous blocks; none (-1) in quirks and limited-quirks mode.
TEST(HtmlLayoutEntry, TextRunStrutsFollowTheDocumentMode) {
  const std::string small = "<span style='font-size:10px'>x</span>";
  const struct {
    std::string Html;
    float Standards;
  } cases[] = {
      {"<p style='font-size:16px'>" + small + "</p>", 16},
      {"<p style='font-size:16px'><span style='font-size:24px'>" + small + "</span></p>", 24},
      {"<p style='font-size:16px;line-height:30px'><span style='font-size:24px'>" + small + "</span></p>", 16},
      {"<table><tr><td style='font-size:16px'>" + small + "</td><td>y</td></tr><tr><td>z</td></tr></table>", 16},
      {"<div style='font-size:16px'><div>a</div>" + small + "</div>", 16},
  };
  const auto strutOfX = [](const std::vector<THtmlLayoutBlock>& ABlocks, float& ASize) {
    const auto find = [&](const std::vector<THtmlLayoutRun>& ARuns) {
      for (const THtmlLayoutRun& r : ARuns)
        if (r.Text == u"x") {
          ASize = r.BlockFontSize;
          return true;
        }
      return false;
    };
    for (const THtmlLayoutBlock& b : ABlocks) {
      if (find(b.Runs)) return true;
      for (const THtmlLayoutCell& c : b.CellItems)
        if (find(c.Runs)) return true;
    }
    return false;
  };
  for (const auto& c : cases)
    for (int mode = 0; mode < 3; ++mode) {
      ClearHtmlLayoutCache();
      HtmlStylesQuirksMode() = mode == 1;
      HtmlStylesLimitedQuirksMode() = mode == 2;
      const auto blocks = Layout(c.Html);
      HtmlStylesQuirksMode() = HtmlStylesLimitedQuirksMode() = false;
      float size = 0;
      ASSERT_TRUE(strutOfX(blocks, size)) << c.Html;
      EXPECT_FLOAT_EQ(size, mode == 0 ? c.Standards : -1) << c.Html << " mode " << mode;
    }
}

TEST(HtmlLayoutEntry, LargeStyleSourcesParseOnATaskUnlessAnExtraStyleIsGiven) {
  std::string html = "<style>p{color:red}</style><p>x</p>";
  html += "<div>" + std::string(40000, 'a') + "</div>";
  std::atomic<int> calls{0};
  std::thread::id taskThread;
  HtmlLayoutStylesheetTaskHook = [&] {
    ++calls;
    taskThread = std::this_thread::get_id();
  };
  auto blocks = BuildHtmlLayout(U(html), u"", 600, 0);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].Runs.at(0).FontColor, 0xFFFF0000u);  // the task's sheet is the one used
  BuildHtmlLayout(U(html), u"<style>div{}</style>", 600, 0);
  BuildHtmlLayout(u"<p>short</p>", u"", 600, 0);
  EXPECT_EQ(calls.load(), 1);
  // A failing task fails the call and caches nothing.
  ClearHtmlLayoutCache();
  HtmlLayoutStylesheetTaskHook = [] { throw std::runtime_error("boom"); };
  try {
    BuildHtmlLayoutCached(U(html), u"", 600, 0);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "parallel CSS parse failed: std::runtime_error: boom");
  }
  HtmlLayoutStylesheetTaskHook = nullptr;
  EXPECT_EQ(HtmlLayoutCacheCount(), 0u);
}

TEST(HtmlLayoutEntry, TraceGoesToAPrivateFileAndNeverThroughALink) {
  namespace fs = std::filesystem;
  const fs::path tmp = fs::temp_directory_path() / ("h156-trace-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string oldTmpText = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::unsetenv("ZEFBROWSER_BOOTSTRAP_TRACE");
  const std::string path = HtmlLayoutBootstrapTracePath();
  ASSERT_FALSE(path.empty());
  fs::remove(path);
  HtmlLayoutBootstrapTrace(u"off");
  EXPECT_FALSE(fs::exists(path));
  ::setenv("ZEFBROWSER_BOOTSTRAP_TRACE", "1", 1);
  HtmlLayoutBootstrapTrace(u"one");
  HtmlLayoutBootstrapTrace(u"two");
  std::ifstream in(path);
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_EQ(l1.size(), 23u + 21u + 3u) << l1;
  EXPECT_EQ(l1.substr(23), "  uHtmlViewerLayout  one");
  EXPECT_EQ(l2.substr(23), "  uHtmlViewerLayout  two");
  EXPECT_EQ(l1[4], '-');
  EXPECT_EQ(l1[19], '.');
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted at the name is not followed; the call still returns.
  fs::remove(path);
  const fs::path victim = tmp / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, path);
  HtmlLayoutBootstrapTrace(u"three");
  std::ifstream v(victim);
  std::string content((std::istreambuf_iterator<char>(v)), {});
  EXPECT_EQ(content, "keep");
  ::unsetenv("ZEFBROWSER_BOOTSTRAP_TRACE");
  if (oldTmp) ::setenv("TMPDIR", oldTmpText.c_str(), 1);
  else ::unsetenv("TMPDIR");
  fs::remove_all(tmp);
  fs::remove_all(fs::path(path).parent_path());
}

TEST(HtmlLayoutEntry, EightThreadsShareOneEntryPerKey) {
  ClearHtmlLayoutCache();
  std::vector<std::u16string> docs;
  for (int i = 0; i < 4; ++i)
    docs.push_back(U("<table><tr><td>cell " + std::to_string(i) + "</td><td rowspan=2>b</td></tr><tr><td>c</td></tr>"
                     "</table><ul><li>item</li></ul>"));
  std::vector<std::vector<const void*>> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        seen[t].push_back(BuildHtmlLayoutCached(docs[(t + round) % 4], u"", 500, 0).get());
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(HtmlLayoutCacheCount(), 4u);
  std::set<const void*> lists;
  for (const auto& s : seen) lists.insert(s.begin(), s.end());
  // Every caller of a key gets that key's one list, also one that built it beside another thread.
  EXPECT_EQ(lists.size(), 4u);
  for (const auto& d : docs) {
    THtmlLayoutBlockList l = BuildHtmlLayoutCached(d, u"", 500, 0);
    EXPECT_EQ(Summary(*l).substr(0, 4), "row[");
  }
  ClearHtmlLayoutCache();
}

// ---- Walk ----

TEST(HtmlLayoutWalk, Decisions) {
  struct TCase {
    const char* Html;
    const char* Expected;
  } cases[] = {
      {"<div style='display:none'><p>a</p><table><tr><td>t</td></tr></table><img src='x.png'></div><p>b</p>", "p:b"},
      {"<div>a<p>b</p>c</div>", "p:a p:b p:c"},
      {"<p style='margin:0 0 12px'><img src='https://t.example/open.gif' width=1 height=1></p><p>x</p>", "box p:x"},
      {"<p style='margin:0'><img src='https://t.example/open.gif' width=1 height=1></p><p>x</p>", "p:x"},
      {"<p>x</p><a href='/go'>   </a>", "p:x"},
      {"<a href='/go' style='display:inline-block;padding:8px'>Go</a>", "button:Go>/go"},
      {"<ul><li>one<p>two</p></li></ul>", "li:\xE2\x80\xA2 one p:two"},
      {"<div style='display:table-row'><div style='display:table-cell'>lost</div></div><p>x</p>", "p:x"},
      {"<table><tr><td>a</td><td style='display:none'>h</td><td>b</td></tr></table>", "row[a|b]"},
      {"<p>a<br>b</p><hr><h2>T</h2><blockquote>q</blockquote>", "p:a\nb hr h:T quote:q"},
      {"<table data-htmlviewer-promoted-container-source='1'><tr><td style='color:#ff0000'><p>one</p><p>two</p>"
       "</td></tr></table>",
       "p:one p:two"},
      // The separator of web mail replies: a rule set inline-block.
      {"<p>a</p><hr style='display:inline-block;width:98%' tabindex='-1'><p>b</p>", "p:a hr p:b"},
      // A picture alone in an item, or in a link there, stands on the marker's line.
      {"<ul><li><img src='https://img.invalid/a.png' alt='Map'></li><li><a href='/m'><img src='https://img.invalid/b.png' "
       "alt='List'></a></li></ul>",
       "li:\xE2\x80\xA2  li:\xE2\x80\xA2 "},
  };
  for (const TCase& c : cases) EXPECT_EQ(Summary(Layout(c.Html)), c.Expected) << c.Html;
  // Promoted cells pass their text properties on.
  auto promoted = Layout(cases[10].Html);
  ASSERT_EQ(promoted.size(), 2u);
  EXPECT_EQ(promoted[0].Runs.at(0).FontColor, 0xFFFF0000u);
  // The list marker is the first run and the item's marker text.
  auto list = Layout("<ol><li>x</li></ol>");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Runs.at(0).Text, list[0].ListMarkerText);
  EXPECT_EQ(U8(list[0].ListMarkerText), "1. ");
  // An Outlook paragraph with a tracking pixel stays a paragraph (its class in any case).
  auto mso = Layout("<p class='MsoNormal' style='margin:0 0 12px'><img src='https://t.example/open.gif' width=1 height=1>&nbsp;</p>");
  ASSERT_EQ(mso.size(), 1u);
  EXPECT_EQ(mso[0].Kind, mlbParagraph);
}

// A link laid out as a box of its own shows the text the same words show on a line: its label
// decodes twice, as every run does, and text escaped thrice keeps its last reference.
TEST(HtmlLayoutWalk, LinkBoxesDecodeTheirLabelAsTheirLineDoes) {
  struct TCase {
    const char* Text;
    const char* Shown;
  } cases[] = {
      {"&amp;amp;rarrtl; Next", "&rarrtl; Next"},
      {"&amp;copy; 2027", "\xC2\xA9 2027"},
      {"Tea &amp;amp;amp; cake", "Tea &amp; cake"},
      {"&amp;lt;Go&amp;gt;", "<Go>"},
  };
  for (const TCase& c : cases) {
    const std::string t = c.Text, shown = c.Shown;
    EXPECT_EQ(Summary(Layout("<p>" + t + "</p><div><a href='/go' style='display:inline-block;padding:8px'>" + t +
                             "</a></div>")),
              "p:" + shown + " button:" + shown + ">/go")
        << t;
    EXPECT_EQ(Summary(Layout("<center><a href='/go' style='display:inline-block;padding:10px 20px;background:#f00'>" +
                             t + "</a></center>")),
              "button:" + shown + ">/go")
        << t;
    EXPECT_EQ(Summary(Layout("<table class='button'><tr><td style='background:#f00;padding:8px'><a href='/go'>" + t +
                             "</a></td></tr></table>")),
              "row[" + shown + "]")
        << t;
  }
}

TEST(HtmlLayoutWalk, RowsKeep96ColumnsAndCarryRowSpansInTheirGroup) {
  std::string wide = "<table><tr>";
  for (int i = 0; i < 100; ++i) wide += "<td>" + std::to_string(i) + "</td>";
  wide += "</tr></table>";
  auto w = Layout(wide);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].CellItems.size(), 96u);
  EXPECT_EQ(w[0].Table->TableColumnCount, 96);
  EXPECT_EQ(U8(w[0].CellItems.back().Text), "95");

  auto spans = Layout(
      "<table><tbody><tr><td>a</td><td rowspan=3 style='background:#00ff00'>s</td><td>b</td></tr>"
      "<tr><td>c</td><td>d</td></tr><tr><td>e</td></tr></tbody>"
      "<tbody><tr><td>f</td><td>g</td></tr></tbody></table>");
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(Summary(spans), "row[a|s|b] row[c||d] row[e|] row[f|g]");
  for (int r : {1, 2}) {
    const THtmlLayoutCell& cont = spans[r].CellItems.at(1);
    EXPECT_TRUE(cont.IsSpanContinuation);
    EXPECT_EQ(cont.ColumnIndex, 1);
    EXPECT_EQ(cont.BackgroundColor, 0xFF00FF00u);
  }
  EXPECT_FALSE(spans[3].CellItems.at(1).IsSpanContinuation);  // the span stays in its tbody
  EXPECT_EQ(spans[0].TableKey, spans[3].TableKey);
  EXPECT_EQ(spans[1].Table->TableRowIndex, 1);
}

TEST(HtmlLayoutWalk, BoxAlignmentFromScopesAndWrappers) {
  auto centred = Layout(
      "<div data-htmlviewer-inherit='1' data-htmlviewer-box-align='Center'><table width=300><tr><td>x</td></tr>"
      "</table></div>");
  ASSERT_EQ(centred.size(), 1u);
  EXPECT_TRUE(centred[0].MarginLeftAuto);
  EXPECT_TRUE(centred[0].MarginRightAuto);
  auto plain = Layout("<div><table width=300><tr><td>x</td></tr></table></div>");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].MarginLeftAuto && plain[0].MarginRightAuto);
}

TEST(HtmlLayoutWalk, MailTemplateRoutes) {
  const std::string table = "<table><tr><td>a</td><td>b</td></tr></table>";
  // A margin wrapper of 40 px is a container; of 200 px it is not.
  auto narrow = Layout("<div style='margin:0 40px'>" + table + "</div>");
  auto wide = Layout("<div style='margin:0 200px'>" + table + "</div>");
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(narrow[0].Kind, mlbContainer);
  EXPECT_FALSE(narrow[0].NestedHtml.empty());
  EXPECT_EQ(Summary(wide), "row[a|b]");
  // A hero with a background is logged and offered; without one it is neither.
  {
    TLogSink sink;
    Layout("<div class='hero' style='background-image:url(h.jpg)'><h1>Big</h1><p>sub</p></div>");
    EXPECT_TRUE(sink.Has("visit hero-node tag=div display=1 structured=")) << (sink.Lines.empty() ? "" : sink.Lines[0]);
  }
  {
    TLogSink sink;
    auto blocks = Layout("<div class='hero'><h1>Big</h1><p>sub</p></div>");
    EXPECT_FALSE(sink.Has("visit hero-node"));
    EXPECT_EQ(Summary(blocks), "h:Big p:sub");
  }
}

// ---- Cells ----

// A copy: the block lists here are temporaries. Rows have a second cell "other" where one
// cell would make the table a wrapper that the routes promote.
THtmlLayoutCell OnlyCell(const std::vector<THtmlLayoutBlock>& ABlocks, size_t ARow = 0, size_t ACell = 0) {
  if (ABlocks.size() <= ARow || ABlocks[ARow].CellItems.size() <= ACell) {
    ADD_FAILURE() << "no such cell in " << Summary(ABlocks);
    return {};
  }
  return ABlocks[ARow].CellItems[ACell];
}

// The cell with id "c" built on its own, its style resolved down from the root.
THtmlLayoutCell BuildCell(const std::string& AHtml, std::vector<TPendingRowSpan>* ASpans = nullptr) {
  zef::test::html::TLayoutDoc doc(AHtml);
  const THtmlNode* cell = doc.Id("c");
  if (!cell) {
    ADD_FAILURE() << "no cell c";
    return {};
  }
  std::vector<const THtmlNode*> chain;
  for (const THtmlNode* n = cell; n && n->Kind == hnElement; n = n->Parent) chain.insert(chain.begin(), n);
  THtmlResolvedStyle style = DefaultHtmlResolvedStyle();
  for (const THtmlNode* n : chain) style = ResolveHtmlNodeStyle(n, style, doc.Sheet.get());
  THtmlLayoutBuilderState state;
  state.Stylesheet = doc.Sheet.get();
  state.ViewportWidth = 600;
  ResetPendingBlock(state);
  std::vector<TPendingRowSpan> spans;
  BuildLayoutCell(state, cell, style, 2, ASpans ? *ASpans : spans);
  if (state.PendingBlock.CellItems.size() != 1) {
    ADD_FAILURE() << "no cell appended";
    return {};
  }
  return state.PendingBlock.CellItems[0];
}

TEST(HtmlLayoutCells, ContentForms) {
  // Text only: runs.
  const THtmlLayoutCell text = OnlyCell(Layout("<table><tr><td>Hello <b>you</b></td><td>other</td></tr></table>"));
  EXPECT_EQ(U8(text.Text), "Hello you");
  EXPECT_TRUE(text.ContentHtml.empty());
  EXPECT_TRUE(text.NestedHtml.empty());
  // Only a nested data table: nested HTML, no runs.
  auto nested = Layout(
      "<table><tr><td><table border=1 style='border:1px solid #000'><tr><th>h1</th><th>h2</th></tr>"
      "<tr><td>1</td><td>2</td></tr></table></td><td>other</td></tr></table>");
  const THtmlLayoutCell n = OnlyCell(nested);
  EXPECT_FALSE(n.NestedHtml.empty());
  EXPECT_TRUE(n.ContentHtml.empty());
  EXPECT_TRUE(n.Runs.empty());
  // A short th stays text even where its blocks would ask for content HTML; one of headings,
  // paragraphs or lists, which stand apart by their margins (a heading's own by default), keeps
  // them, as any cell does.
  const THtmlLayoutCell th = OnlyCell(Layout(
      "<table><tr><th><span style='display:block;margin:4px 0'>Title</span><b>a</b> b</th><td>other</td></tr></table>"));
  EXPECT_TRUE(th.ContentHtml.empty());
  EXPECT_FALSE(th.Runs.empty());
  const THtmlLayoutCell heading =
      OnlyCell(Layout("<table><tr><th><h2>Title</h2><b>a</b> b</th><td>other</td></tr></table>"));
  EXPECT_FALSE(heading.ContentHtml.empty());
  const THtmlLayoutCell apart = OnlyCell(Layout("<table><tr><th><h2>Title</h2><ul><li>a</li></ul></th><td>other</td></tr></table>"));
  EXPECT_FALSE(apart.ContentHtml.empty());
  EXPECT_TRUE(apart.Runs.empty());
  // Text beside a simple layout table keeps its runs beside the content HTML, unless that is
  // 12,288 characters or more.
  auto mixed = [](int AParagraphs) {
    std::string html = "<table><tr><td id=c>intro<table><tr><td>";
    for (int i = 0; i < AParagraphs; ++i) html += "<p>Paragraph " + std::to_string(i) + " with some words</p>";
    return html + "</td></tr></table></td><td>other</td></tr></table>";
  };
  const THtmlLayoutCell small = BuildCell(mixed(2));
  const THtmlLayoutCell large = BuildCell(mixed(400));
  EXPECT_FALSE(small.ContentHtml.empty());
  EXPECT_FALSE(small.Runs.empty());
  EXPECT_GE(large.ContentHtml.size(), 12288u);
  EXPECT_TRUE(large.Runs.empty());
  // A rio-spacer among other classes: an empty cell as tall as its tallest part.
  const THtmlLayoutCell spacer = OnlyCell(Layout(
      "<table><tr><td class='x Rio-Spacer y'><div style='height:24px'>&nbsp;</div><div style='height:10px'></div>"
      "</td><td>other</td></tr></table>"));
  EXPECT_TRUE(spacer.Runs.empty());
  EXPECT_FLOAT_EQ(spacer.HeightPx, 24);
  // The height attribute stands in for a CSS height.
  EXPECT_FLOAT_EQ(OnlyCell(Layout("<table><tr><td height=40>x</td><td>other</td></tr></table>")).HeightPx, 40);
}

TEST(HtmlLayoutCells, AlignmentCascade) {
  struct TCase {
    const char* Html;
    THtmlTextAlign Align;
  } cases[] = {
      {"<table><tr align=right><td align=center>x</td><td>other</td></tr></table>", mtaCenter},
      {"<table><tr align=right><td>x</td><td>other</td></tr></table>", mtaRight},
      {"<table style='text-align:right'><tr><td>x</td><td>other</td></tr></table>", mtaRight},
      // A header cell centres unless its row brings an alignment of its own.
      {"<table><tr><th>x</th><td>other</td></tr></table>", mtaCenter},
      {"<table><tr align=right><th>x</th><td>other</td></tr></table>", mtaRight},
      {"<table style='text-align:left'><tr><th>x</th><td>other</td></tr></table>", mtaLeft},
      {"<table><tr><th style='text-align:left'>x</th><td>other</td></tr></table>", mtaLeft},
      {"<table><tr align=right><td><p style='text-align:center'>a</p><p style='text-align:center'>b</p></td><td>other</td></tr>"
       "</table>",
       mtaCenter},
      {"<table><tr align=right><td><p style='text-align:left'>a</p><p style='text-align:center'>b</p></td><td>other</td></tr>"
       "</table>",
       mtaRight},
  };
  for (const TCase& c : cases) EXPECT_EQ(OnlyCell(Layout(c.Html)).Align, c.Align) << c.Html;
  EXPECT_TRUE(OnlyCell(Layout("<table><tr><th>x</th><td>other</td></tr></table>")).Bold);
}

// The cell's content aligns as one only where every block and every loose text agrees; a block
// without an alignment of its own follows the cell and so disagrees with an aligned one. Only
// alignments of align attributes and center count as legacy (they place tables too).
TEST(HtmlLayoutCells, UniformContentAlign) {
  struct TCase {
    const char* Cell;
    bool Uniform;
    THtmlTextAlign Align;
    bool Legacy = true;
  };
  const TCase cases[] = {
      {"<td id=c><p align=center>a</p><p style='text-align:center'>b</p></td>", true, mtaCenter, false},
      {"<td id=c><p align=right>Closing line</p></td>", true, mtaRight},
      {"<td id=c><center>a</center><div align=center><p>b</p></div></td>", true, mtaCenter},
      {"<td id=c><table><tr><td>x</td></tr></table><div style='text-align:center'><p>b</p></div></td>", true,
       mtaCenter, false},
      {"<td id=c><p>Body</p><p align=right>Closing line</p></td>", false, mtaAuto},
      {"<td id=c>Loose text<p align=right>Closing line</p></td>", false, mtaAuto},
      {"<td id=c><font>Loose text</font><p align=center>Button</p></td>", false, mtaAuto},
      {"<td id=c><p align=center>Title</p><div>Body</div></td>", false, mtaAuto},
      // Blocks that hold only blocks, hidden blocks and nested tables are not asked.
      {"<td id=c><div><p align=center>a</p></div><div style='display:none'>b</div>"
       "<table><tr><td>inner</td></tr></table></td>",
       true, mtaCenter},
      // Text that inherits the cell's own alignment agrees with blocks of the same.
      {"<td id=c style='text-align:center'>Loose<p>Inherits</p><p align=center>Own</p></td>", true, mtaCenter,
       false},
      {"<td id=c><p>a</p><p>b</p></td>", false, mtaAuto},
  };
  for (const TCase& c : cases) {
    zef::test::html::TLayoutDoc d(std::string("<table><tr>") + c.Cell + "</tr></table>");
    ASSERT_TRUE(d.Id("c")) << c.Cell;
    THtmlTextAlign align = mtaAuto;
    bool legacy = true;
    EXPECT_EQ(UniformContentAlign(d.Id("c"), d.Own("c"), d.Sheet.get(), align, legacy), c.Uniform) << c.Cell;
    if (c.Uniform) EXPECT_EQ(align, c.Align) << c.Cell;
    if (c.Uniform) EXPECT_EQ(legacy, c.Legacy) << c.Cell;
  }
  // Text runs carry one alignment for the whole cell: a cell whose paragraphs align apart keeps
  // its blocks, and no paragraph of it is aligned to the right of the cell's own alignment.
  const THtmlLayoutCell apart = OnlyCell(
      Layout("<table width=480><tr><td><p>veuillez trouver</p><p align=right>Cordialement</p></td><td>x</td></tr>"
             "</table>"));
  EXPECT_FALSE(apart.ContentHtml.empty());
  EXPECT_TRUE(apart.Runs.empty());
  EXPECT_NE(apart.Align, mtaRight);
  EXPECT_EQ(OnlyCell(Layout("<table width=480><tr><td><p align=right>Merci</p><p align=right>Cordialement</p></td>"
                            "<td>x</td></tr></table>"))
                .Align,
            mtaRight);
}

TEST(HtmlLayoutCells, SoleCellTakesTheTablesBackgroundImage) {
  const THtmlLayoutCell sole = BuildCell(
      "<table style='background-image:url(bg.png);background-size:cover;background-position:center'><tr><td id=c>x</td>"
      "</tr></table>");
  EXPECT_EQ(U8(sole.BackgroundImageUrl), "bg.png");
  EXPECT_EQ(sole.BackgroundSize, mbsCover);
  EXPECT_EQ(sole.BackgroundPositionX, mbpCenter);
  const THtmlLayoutCell two =
      BuildCell("<table style='background-image:url(bg.png)'><tr><td id=c>x</td><td>y</td></tr></table>");
  EXPECT_TRUE(two.BackgroundImageUrl.empty());
  // A row span leaves a continuation with the cell's surface and no content.
  std::vector<TPendingRowSpan> spans;
  BuildCell("<table><tr><td id=c rowspan=3 style='background:#0000ff'>x</td></tr><tr><td>a</td></tr>"
            "<tr><td>b</td></tr></table>",
            &spans);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].ColumnIndex, 2);
  EXPECT_EQ(spans[0].RemainingRows, 2);
  EXPECT_TRUE(spans[0].Cell.IsSpanContinuation);
  EXPECT_TRUE(spans[0].Cell.Text.empty());
  EXPECT_EQ(spans[0].Cell.BackgroundColor, 0xFF0000FFu);
}

TEST(HtmlLayoutCells, RowSpanContinuations) {
  THtmlLayoutBuilderState state;
  state.PendingBlock = {};
  std::vector<TPendingRowSpan> pending(2);
  pending[0].ColumnIndex = 2;
  pending[0].RemainingRows = 2;
  pending[0].Cell.ColSpan = 1;
  pending[0].Cell.IsSpanContinuation = true;
  pending[1].ColumnIndex = 0;
  pending[1].RemainingRows = 1;
  pending[1].Cell.ColSpan = 2;
  int32_t column = 0;
  EmitPendingRowSpans(state, pending, column, INT32_MAX, false);
  // Column 0 takes the two-column continuation, which brings the cursor to column 2's.
  EXPECT_EQ(column, 3);
  EXPECT_EQ(state.PendingBlock.CellItems.size(), 2u);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].RemainingRows, 1);
  // A column never reached keeps its count.
  column = 0;
  state.PendingBlock.CellItems.clear();
  EmitPendingRowSpans(state, pending, column, INT32_MAX, true);
  EXPECT_EQ(state.PendingBlock.CellItems.size(), 0u);
  EXPECT_EQ(pending.at(0).RemainingRows, 1);
  // Nothing is placed from column 96 on.
  column = 96;
  pending[0].ColumnIndex = 96;
  EmitPendingRowSpans(state, pending, column, INT32_MAX, true);
  EXPECT_TRUE(state.PendingBlock.CellItems.empty());
}

// ---- Hostile input ----

// Runs AWork on a thread with a 1 MiB stack, as a worker pool would give; 8 MiB when the address
// sanitizer's runtime is loaded (the checked libraries' frames are several times larger; the
// test code itself may be built without it, so the runtime is asked).
void OnSmallStack(const std::function<void()>& AWork) {
  const bool checked = dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, checked ? size_t{8} << 20 : size_t{1} << 20);
  pthread_t thread;
  auto* work = new std::function<void()>(AWork);
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* w = static_cast<std::function<void()>*>(p);
                  (*w)();
                  delete w;
                  return nullptr;
                },
                work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(HtmlLayoutHostile, DeepNestingLaysOutOnAWorkerStack) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div>";
  html += "deep text";
  for (int i = 0; i < 100000; ++i) html += "</div>";
  std::vector<THtmlLayoutBlock> blocks;
  OnSmallStack([&] { blocks = BuildHtmlLayout(U(html), u"", 600, 0); });
  std::string all;
  for (const auto& b : blocks) all += JoinedRunText(b.Runs);
  EXPECT_NE(all.find("deep text"), std::string::npos);
}

// Tables around each node of a tree, and the deepest count.
int32_t DeepestTableNesting(const THtmlNode* ARoot) {
  int32_t deepest = 0;
  std::vector<std::pair<const THtmlNode*, int32_t>> stack{{ARoot, 0}};
  while (!stack.empty()) {
    auto [n, tables] = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->TagName == u"table") deepest = std::max(deepest, ++tables);
    for (const auto& c : n->Children) stack.push_back({c.get(), tables});
  }
  return deepest;
}

// The cell of the deepest table kept at the limit along a chain of one-cell tables.
const THtmlNode* CellAtTheLimit(const THtmlNode* ARoot) {
  const THtmlNode* n = ARoot;
  for (int32_t tables = 0; n;) {
    const THtmlNode* next = nullptr;
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      const std::u16string& t = c->TagName;
      if (t == u"html" || t == u"body" || t == u"tbody" || t == u"tr" ||
          (t == u"td" && tables <= kHtmlLayoutTableNestingLimit) ||
          (t == u"table" && tables < kHtmlLayoutTableNestingLimit)) {
        next = c.get();
        break;
      }
    }
    if (!next) break;
    if (next->TagName == u"table") ++tables;
    n = next;
  }
  return n;
}

TEST(HtmlLayoutHostile, TablesBeyondTheNestingLimitBecomeTheirVisibleText) {
  // Each level a cell with a word and a paragraph; at the bottom blocks, hidden elements, a
  // comment, an image, a long run of empty elements and spaced text. Chains up to the limit
  // stay whole.
  const auto chain = [](int ALevels) {
    std::string html = "<html><body>";
    for (int i = 0; i < ALevels; ++i) html += "<table><tr><td>a" + std::to_string(i) + "<p>b" + std::to_string(i) + "</p>";
    html += "<b>tief</b>&amp;lt;<div>zwei</div><script>weg1</script><span aria-hidden=\"true\">weg2</span><span style=\"DISPLAY: none\">weg3</span>"
            "<br>drei<!-- c --><img src=\"x.png\">  vier  ";
    for (int i = 0; i < 300; ++i) html += "<i></i>";
    html += "<li>fünf</li>";
    for (int i = 0; i < ALevels; ++i) html += "</td></tr></table>";
    return html + "</body></html>";
  };
  {
    std::unique_ptr<THtmlNode> tree = ParseHtmlTree(U(chain(kHtmlLayoutTableNestingLimit)));
    FlattenTablesBeyondNestingLimit(tree.get());
    EXPECT_EQ(DeepestTableNesting(tree.get()), kHtmlLayoutTableNestingLimit);
  }
  const int32_t levels = kHtmlLayoutTableNestingLimit + 30;
  const std::unique_ptr<THtmlNode> whole = ParseHtmlTree(U(chain(levels)));
  std::unique_ptr<THtmlNode> tree = ParseHtmlTree(U(chain(levels)));
  ASSERT_EQ(DeepestTableNesting(tree.get()), levels);
  FlattenTablesBeyondNestingLimit(tree.get());
  EXPECT_EQ(DeepestTableNesting(tree.get()), kHtmlLayoutTableNestingLimit);
  // The deepest kept cell holds its own content, then the rest of the chain as one short text
  // that the plain-text fallback reads exactly as it reads the markup it replaced.
  const THtmlNode *cut = CellAtTheLimit(tree.get()), *kept = CellAtTheLimit(whole.get());
  ASSERT_EQ(U8(cut->TagName), "td");
  ASSERT_EQ(U8(kept->TagName), "td");
  ASSERT_EQ(cut->Children.back()->Kind, hnText);
  EXPECT_LT(cut->Children.back()->Text.size(), 600u);
  const auto fallback = [](const THtmlNode* ACell) {
    return U8(BuildFallbackDocumentHtml(SerializeStyledNodeHtml(ACell, DefaultHtmlResolvedStyle(), nullptr, 0)));
  };
  const std::string shown = fallback(cut);
  EXPECT_EQ(shown, fallback(kept));
  for (const char* word : {"a88 b88", "a117 b117", "tief", "zwei", "drei", "vier", "fünf"})
    EXPECT_NE(shown.find(word), std::string::npos) << word;
  for (const char* word : {"weg1", "weg2", "weg3"}) EXPECT_EQ(shown.find(word), std::string::npos) << word;
  // Laid out, the page still shows the levels it kept.
  EXPECT_FALSE(BuildHtmlLayout(U(chain(levels)), u"", 600, 0).empty());
}

TEST(HtmlLayoutHostile, EmptyListsKeepTheirMarginsWithoutRuns) {
  {
    auto blocks = Layout("<p>a</p><ul></ul><p>b</p>");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[1].Runs.empty());
    EXPECT_GT(blocks[1].MarginTop, 0);
    EXPECT_GT(blocks[1].MarginBottom, 0);
  }
  {
    // Prepared, every list past the nesting limit is empty: a run for each cost a tenth of the page.
    std::string html;
    for (int i = 0; i < 1000; ++i) html += "<ul><li>";
    html += "x";
    for (int i = 0; i < 1000; ++i) html += "</li></ul>";
    THtmlViewerPrepareOptions options;
    options.ViewportWidth = 600;
    const std::vector<THtmlLayoutBlock> blocks = PrepareHtmlDocument(U(html), options).Blocks;
    size_t runs = 0, bare = 0;
    for (const THtmlLayoutBlock& b : blocks) {
      runs += b.Runs.size();
      if (b.Runs.empty()) ++bare;
    }
    EXPECT_GT(bare, 400u);
    EXPECT_LE(runs, 1001u + 16u);
  }
}

TEST(HtmlLayoutHostile, LargeTablesTextsAndStyles) {
  {
    std::string html = "<table>";
    for (int i = 0; i < 10000; ++i) html += i == 0 ? "<tr><td rowspan=65535>s</td><td>0</td></tr>" : "<tr><td>r</td></tr>";
    html += "</table>";
    auto blocks = Layout(html);
    ASSERT_EQ(blocks.size(), 10000u);
    EXPECT_TRUE(blocks[1].CellItems.at(0).IsSpanContinuation);
    EXPECT_LE(blocks.back().Table->TableColumnCount, 96);
  }
  {
    const std::string text(2 << 20, 'w');
    auto blocks = Layout("<p>" + text + "</p>");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(JoinedRunText(blocks[0].Runs).size(), text.size());
  }
  {
    std::string css = "<style>";
    while (css.size() < (5u << 20)) css += ".c" + std::to_string(css.size()) + "{color:#123456;margin:1px}\n";
    css += "p{color:#ff0000}</style><p>styled</p>";
    auto blocks = Layout(css);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Runs.at(0).FontColor, 0xFFFF0000u);
  }
}

}  // namespace uHtmlViewerLayout_Entry_test

namespace uHtmlViewerLayout_Entry_test {

// ---- End to end ----

std::string Num(float AValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(AValue * 10) / 10);
  return text;
}

// One line per block: kind and level, margins, width, alignment, text or meta, then per cell
// its column, span, alignment, form (runs, content HTML, nested HTML, image) and text.
std::string Review(const std::vector<THtmlLayoutBlock>& ABlocks) {
  std::string out;
  for (const THtmlLayoutBlock& b : ABlocks) {
    out += std::string(KindName(b.Kind)) + (b.Level ? std::to_string(b.Level) : "") + " m=" + Num(b.MarginLeft) +
           "," + Num(b.MarginTop) + "," + Num(b.MarginRight) + "," + Num(b.MarginBottom) +
           (b.MarginLeftAuto && b.MarginRightAuto ? " centred" : "") +
           (b.WidthPx > 0 ? " w=" + Num(b.WidthPx) : "") + (b.MaxWidthPx > 0 ? " maxw=" + Num(b.MaxWidthPx) : "") +
           " align=" + std::to_string(b.TextAlign);
    if (!b.Runs.empty()) out += " \"" + JoinedRunText(b.Runs) + "\"";
    if (!b.Rare->MetaText.empty() || !b.Rare->MetaUrl.empty())
      out += " meta=\"" + U8(b.Rare->MetaText) + "\">" + U8(b.Rare->MetaUrl);
    if (!b.NestedHtml.empty()) out += " nested";
    for (const THtmlLayoutCell& c : b.CellItems) {
      const char* form = !c.ContentHtml.empty() ? "content" : !c.NestedHtml.empty() ? "nested"
                         : !c.ImageUrl.empty()  ? "image"
                         : c.IsSpanContinuation ? "continuation"
                                                : "runs";
      out += "\n  cell col=" + std::to_string(c.ColumnIndex) + " span=" + std::to_string(c.ColSpan) + "x" +
             std::to_string(c.RowSpan) + " align=" + std::to_string(c.Align) + " " + form + " \"" + U8(c.Text) + "\"";
      if (!c.ImageUrl.empty()) out += " img=" + U8(c.ImageUrl);
          if (c.HasInlineChrome) out += " chrome";
    }
    out += "\n";
  }
  return out;
}

TEST(HtmlLayoutEndToEnd, FixturesMatchTheirReviewedBlockLists) {
  const std::string root = ZEF_SOURCE_DIR;
  const std::string dir = root + "/tests/fixtures/htmlviewer/layout/";
  const std::pair<std::string, std::string> pages[] = {
      {root + "/libs/resources/help/en/lesezeichen.html", dir + "help-bookmarks.expected.txt"},
      {dir + "mail-columns.html", dir + "mail-columns.expected.txt"},
      {dir + "hero-lists.html", dir + "hero-lists.expected.txt"},
      {dir + "routes.html", dir + "routes.expected.txt"},
  };
  const bool update = std::getenv("ZEF_UPDATE_EXPECTED") != nullptr;
  for (const auto& [page, expected] : pages) {
    std::ifstream in(page, std::ios::binary);
    ASSERT_TRUE(in) << page;
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    const std::string review = Review(BuildHtmlLayout(U(html), u"", 600, 0));
    if (update) std::ofstream(expected, std::ios::binary) << review;
    std::ifstream want(expected, std::ios::binary);
    ASSERT_TRUE(want) << expected;
    EXPECT_EQ(review, std::string((std::istreambuf_iterator<char>(want)), {})) << page;
  }
}

}  // namespace uHtmlViewerLayout_Entry_test
