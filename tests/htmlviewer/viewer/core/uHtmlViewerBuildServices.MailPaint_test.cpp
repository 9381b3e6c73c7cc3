// Small mail-style pages through the whole viewer path (mail preparation, layout, scene, paint)
// onto a white bitmap: what a reader sees of rules and of pictures that cannot load.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerMailPaint_test {

using zef::test::html::U;

constexpr int kWidth = 400, kHeight = 400;

struct TPage {
  TBitmap Bitmap{kWidth, kHeight};
  TJsonValue Dump;
};

// The page painted as the viewer shows it at kWidth, and its scene dump.
void PaintPage(const std::string& ABody, TPage& APage) {
  InstallViewerSceneBuildServices();
  InstallNestedSceneBuilder();
  ClearViewerSceneCaches();
  const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;"
                           "font-family:Arial;font-size:16px} p{margin:0}</style></head><body>" +
                           ABody + "</body></html>";
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = kWidth;
  const THtmlPreparedDocument doc = PrepareHtmlDocument(U(html), options);
  THtmlViewerViewportCore viewport;
  viewport.SetViewportPadding({0, 0, 0, 0});
  viewport.SetControlSize(kWidth, kHeight);
  viewport.SetCaptureSnapshotMode(true);
  viewport.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
  APage.Dump = viewport.BuildSceneDumpJson();
  APage.Bitmap.Canvas().Clear(0xFFFFFFFF);
  viewport.PaintSceneToCanvas(&APage.Bitmap.Canvas(), TRectF{0, 0, float(kWidth), float(kHeight)});
}

bool Near(TAlphaColor a, TAlphaColor b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  return true;
}

// Rows of the bitmap where at least AMin pixels are grey, not white.
std::vector<int> GreyRows(const TBitmap& ABitmap, int AMin) {
  std::vector<int> rows;
  for (int y = 0; y < ABitmap.Height(); ++y) {
    int n = 0;
    for (int x = 0; x < ABitmap.Width(); ++x) {
      const TAlphaColor c = ABitmap.Pixel(x, y);
      n += !Near(c, 0xFFFFFFFF, 4) && Near(c, (c & 0xFF) * 0x010101u, 2);
    }
    if (n >= AMin) rows.push_back(y);
  }
  return rows;
}

// Top of the first text probe whose text starts with AWord, bottom of it in ABottom.
double ProbeTop(const TJsonValue& ADump, const std::string& AWord, double* ABottom = nullptr) {
  if (const TJsonValue* list = ADump.Find("textProbes"))
    for (size_t i = 0; i < list->Count(); ++i) {
      const TJsonValue& p = list->Item(i);
      if (!p.Find("text") || p.Find("text")->AsString().rfind(AWord, 0) != 0) continue;
      if (ABottom) *ABottom = p.Find("rect")->Find("bottom")->AsNumber();
      return p.Find("rect")->Find("top")->AsNumber();
    }
  return -1;
}

}  // namespace uHtmlViewerMailPaint_test

using namespace uHtmlViewerMailPaint_test;

// A rule between the blocks of a table cell is painted between them in the colour of the border
// the author gave it (here only its bottom one), in a plain cell, in a header cell under a heading
// and outside any table.
TEST(HtmlMailPaint, RulesBetweenACellsBlocksArePainted) {
  const std::string rule = "<hr style=\"height:0;border:0;border-bottom:1px solid #cacaca;margin:20px 0\">";
  for (const std::string& body :
       {"<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p>Above the rule</p>" + rule +
            "<p>Below the rule</p></td></tr></table>",
        "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><th align=\"left\"><h5>Above the rule</h5>"
        "<p>Lorem ipsum dolor sit amet</p>" + rule + "</th></tr></table><p>Below the rule</p>",
        "<p>Above the rule</p>" + rule + "<p>Below the rule</p>"}) {
    TPage page;
    PaintPage(body, page);
    double above = 0;
    ProbeTop(page.Dump, "Above", &above);
    const double below = ProbeTop(page.Dump, "Below");
    ASSERT_GT(below, above) << body;
    const std::vector<int> rows = GreyRows(page.Bitmap, 300);
    ASSERT_FALSE(rows.empty()) << body;
    EXPECT_GT(rows.front(), above) << body;
    EXPECT_LT(rows.back(), below) << body;
    // One pixel of #cacaca, however the line falls on the pixel rows.
    int darkness = 0;
    for (int y : rows) darkness += 255 - int(page.Bitmap.Pixel(kWidth / 2, y) & 0xFF);
    EXPECT_NEAR(darkness, 255 - 0xCA, 6) << body;
  }
}

// A picture that cannot load, inline with both sizes and without alternative text (a footer's row
// of social icons), keeps its box visible as a browser does: a frame round it and the broken-image
// glyph, not an empty gap.
TEST(HtmlMailPaint, MissingInlinePicturesShowTheirBoxes) {
  TPage page;
  PaintPage("<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
            "style=\"padding:20px 0\"><img width=\"62\" height=\"56\" src=\"https://img.invalid/a.gif\"> <img "
            "width=\"68\" height=\"56\" src=\"https://img.invalid/b.gif\"></td></tr></table><p>After the icons</p>",
            page);
  const TJsonValue* probes = page.Dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  ASSERT_EQ(probes->Count(), 2u);
  for (size_t i = 0; i < probes->Count(); ++i) {
    const TJsonValue& r = *probes->Item(i).Find("rect");
    const int left = int(std::lround(r.Find("left")->AsNumber())), top = int(std::lround(r.Find("top")->AsNumber()));
    const int right = int(std::lround(r.Find("right")->AsNumber())),
              bottom = int(std::lround(r.Find("bottom")->AsNumber()));
    int frame = 0, glyph = 0;
    for (int x = left + 2; x < right - 2; ++x) frame += !Near(page.Bitmap.Pixel(x, top), 0xFFFFFFFF, 8);
    for (int y = top + 2; y < bottom - 2; ++y) frame += !Near(page.Bitmap.Pixel(left, y), 0xFFFFFFFF, 8);
    for (int y = top + 6; y < top + 28; ++y)
      for (int x = left + 6; x < left + 28; ++x) glyph += !Near(page.Bitmap.Pixel(x, y), 0xFFFFFFFF, 8);
    EXPECT_GT(frame, (right - left + bottom - top) / 2) << i;
    EXPECT_GT(glyph, 20) << i;
  }
}

// A row of linked block pictures, each in its own inline table (a footer's social icons): every
// picture is painted once, in one row; a second copy stood 26 px under it.
TEST(HtmlMailPaint, LinkedPicturesOfInlineTablesArePaintedOnce) {
  const std::string body = zef::test::html::InlineTableIconRow() + "<p>After the icons</p>";
  TPage page;
  PaintPage(body, page);
  const TJsonValue* probes = page.Dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  ASSERT_EQ(probes->Count(), 3u);
  std::set<std::string> alts;
  double top = 0, bottom = 0;
  for (size_t i = 0; i < probes->Count(); ++i) {
    alts.insert(probes->Item(i).Find("imageAlt")->AsString());
    const TJsonValue& r = *probes->Item(i).Find("rect");
    if (i == 0) top = r.Find("top")->AsNumber(), bottom = r.Find("bottom")->AsNumber();
    EXPECT_NEAR(r.Find("top")->AsNumber(), top, 0.5) << i;
  }
  EXPECT_EQ(alts, (std::set<std::string>{"Twitter", "Facebook", "Instagram"}));
  // No ink in the band under the row, where the copy was painted.
  int ink = 0;
  for (int y = int(std::ceil(bottom)) + 2; y < int(std::ceil(bottom)) + 26; ++y)
    for (int x = 150; x < 300; ++x) ink += !Near(page.Bitmap.Pixel(x, y), 0xFFFFFFFF, 8);
  EXPECT_EQ(ink, 0);
  EXPECT_LT(ProbeTop(page.Dump, "After"), bottom + 16);
}

// Progress bars of a skills list, empty blocks given their colours, heights and widths by
// descendant rules: in a cell beside a heading, and in the flow beside one, each track is painted
// across its width and its fill across the share it declares.
TEST(HtmlMailPaint, EmptyBlocksPaintedByDescendantRules) {
  const std::string sheet = "<style>.skill .bar{background:#eeeeee;height:6px;width:100%} .skill .bar > div{"
                            "background:#52c8ff;height:6px} .skill h3{margin:0 0 8px 0}</style>";
  const std::string skill = "<div class=\"skill\"><h3>Email template</h3><div class=\"bar\"><div style=\"width:80%\">"
                            "</div></div></div>";
  for (const std::string& body :
       {sheet + "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><div "
                "style=\"font-size:15px\">" + skill + "</div></td></tr></table>",
        sheet + "<p>Before the skills</p>" + skill}) {
    TPage page;
    PaintPage(body, page);
    int fillRows = 0, trackRows = 0;
    for (int y = 0; y < kHeight; ++y) {
      int fill = 0, track = 0;
      for (int x = 0; x < kWidth; ++x) {
        fill += Near(page.Bitmap.Pixel(x, y), 0xFF52C8FF, 4);
        track += Near(page.Bitmap.Pixel(x, y), 0xFFEEEEEE, 2);
      }
      fillRows += std::abs(fill - kWidth * 4 / 5) <= 2;
      trackRows += std::abs(track - kWidth / 5) <= 2;
    }
    EXPECT_GE(fillRows, 5) << body;
    EXPECT_GE(trackRows, 5) << body;
  }
}

// A round step number beside its title, in the flow and in a cell: one black disc, its corners
// and the margin after it unpainted, and no white seam across it.
TEST(HtmlMailPaint, BadgesAreRoundAndTheirMarginsUnpainted) {
  const std::string sheet = "<style>.n{display:inline-block;width:28px;height:28px;line-height:28px;"
                            "text-align:center;background:#000000;color:#000000;border-radius:50%;font-size:13px;"
                            "margin-right:14px}</style>";
  for (const std::string& body :
       {sheet + "<div><span class=\"n\">1</span><b>Connect your first source</b></div>",
        sheet + "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><div "
                "style=\"font-size:15px\"><span class=\"n\">1</span><b>Connect your first source</b></div></td>"
                "</tr></table>"}) {
    TPage page;
    PaintPage(body, page);
    // The disc: the black pixels of the first 40 columns.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 40; ++x)
        if (Near(page.Bitmap.Pixel(x, y), 0xFF000000, 40)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << body;
    EXPECT_NEAR(right - left + 1, 28, 2) << body;
    EXPECT_NEAR(bottom - top + 1, 28, 2) << body;
    const int cy = (top + bottom) / 2;
    // Round: the box's corners stay white; whole: every pixel of the middle row is black.
    EXPECT_TRUE(Near(page.Bitmap.Pixel(left + 1, top + 1), 0xFFFFFFFF, 40)) << body;
    EXPECT_TRUE(Near(page.Bitmap.Pixel(right - 1, bottom - 1), 0xFFFFFFFF, 40)) << body;
    for (int x = left + 3; x <= right - 3; ++x)
      EXPECT_TRUE(Near(page.Bitmap.Pixel(x, cy), 0xFF000000, 40)) << body << " x " << x;
    // The margin after it: white between the disc and the title.
    for (int x = right + 2; x < right + 12; ++x)
      EXPECT_TRUE(Near(page.Bitmap.Pixel(x, cy), 0xFFFFFFFF, 8)) << body << " x " << x;
  }
}

// Empty round inline-blocks alone on centred or right-aligned lines (the steps of a tracker, in
// cells between connecting rules, and on lines of their own): each is one 14 px disc where the
// line puts it, as a browser paints them.
TEST(HtmlMailPaint, EmptyDotsAloneOnAlignedLinesArePainted) {
  TPage page;
  PaintPage("<style>.tracker td{text-align:center} .dot{display:inline-block;width:14px;height:14px;"
            "border-radius:7px;background:#ff6600} .line{height:2px;background:#cccccc}</style><table "
            "class=\"tracker\" width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"40\"><span "
            "class=\"dot\"></span></td><td><div class=\"line\"></div></td><td width=\"40\"><span class=\"dot\">"
            "</span></td><td><div class=\"line\"></div></td><td width=\"40\"><span class=\"dot\"></span></td></tr>"
            "</table><p>Shipped</p><div style=\"text-align:center\"><span class=\"dot\"></span></div><div "
            "style=\"text-align:right;padding-right:20px\"><span class=\"dot\"></span></div>",
            page);
  // The orange columns of each band of rows: chromium's discs span x 13-26, 193-206, 373-386 on
  // the first line (rows 0-13), 193-206 on the centred one (36-49), 366-379 on the right one (54-67).
  struct TBand {
    int Top;
    std::vector<int> Lefts;
  };
  for (const TBand& band : std::vector<TBand>{{0, {13, 193, 373}}, {36, {193}}, {54, {366}}}) {
    std::vector<std::pair<int, int>> runs;
    int top = kHeight, bottom = -1;
    for (int x = 0; x < kWidth; ++x) {
      bool orange = false;
      for (int y = band.Top - 2; y < band.Top + 16; ++y)
        if (y >= 0 && Near(page.Bitmap.Pixel(x, y), 0xFFFF6600, 40)) {
          orange = true;
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      if (orange && (runs.empty() || runs.back().second != x - 1)) runs.push_back({x, x});
      else if (orange) runs.back().second = x;
    }
    ASSERT_EQ(runs.size(), band.Lefts.size()) << "band " << band.Top;
    for (size_t k = 0; k < runs.size(); ++k) {
      EXPECT_NEAR(runs[k].first, band.Lefts[k], 2) << "band " << band.Top << " disc " << k;
      EXPECT_NEAR(runs[k].second - runs[k].first + 1, 14, 2) << "band " << band.Top << " disc " << k;
    }
    EXPECT_NEAR(top, band.Top, 2) << "band " << band.Top;
    EXPECT_NEAR(bottom - top + 1, 14, 2) << "band " << band.Top;
  }
}

// Round rating links in a cell, inline-blocks of a set size whose border and radius come from a
// rule reaching above the cell's copy: five red rings where chromium strokes them (the sides of
// the middle row at x 60/105, 119/164, 177/222, 235/280, 294/339), the rows 0-45.
TEST(HtmlMailPaint, RuleBorderedLinksInACellAreStroked) {
  TPage page;
  PaintPage("<style>td.rating{text-align:center} td.rating a{display:inline-block;width:44px;height:44px;"
            "line-height:44px;border:1px solid #cc0000;border-radius:22px;margin:0 4px;text-decoration:none;"
            "color:#ffffff}</style><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
            "class=\"rating\"><a href=\"#\">1</a> <a href=\"#\">2</a> <a href=\"#\">3</a> <a href=\"#\">4</a> "
            "<a href=\"#\">5</a></td></tr></table><p>After the rating</p>",
            page);
  const auto red = [&](int x, int y) {
    const TAlphaColor c = page.Bitmap.Pixel(x, y);
    return ((c >> 16) & 255) > 150 && ((c >> 8) & 255) < 120 && (c & 255) < 120;
  };
  int top = kHeight, bottom = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (red(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0);
  EXPECT_NEAR(top, 0, 1);
  EXPECT_NEAR(bottom, 45, 1);
  std::vector<int> sides;
  const int cy = (top + bottom) / 2;
  for (int x = 0; x < kWidth; ++x)
    if (red(x, cy) && (x == 0 || !red(x - 1, cy))) sides.push_back(x);
  const std::vector<int> expected = {60, 105, 119, 164, 177, 222, 235, 280, 294, 339};
  ASSERT_EQ(sides.size(), expected.size());
  for (size_t k = 0; k < sides.size(); ++k) EXPECT_NEAR(sides[k], expected[k], 2) << k;
}

// A bordered, padded inline-block alone on a centred line is one frame: its two sides and
// nothing between them (its text once drew sides of its own at the padding's inner edges).
TEST(HtmlMailPaint, PaddedInlineBlockFrameIsDrawnOnce) {
  for (const std::string& style : {"border:2px solid #c2185b;padding:10px 22px;letter-spacing:4px",
                                   "border:2px solid #c2185b;padding:10px 0"}) {
    TPage page;
    PaintPage("<p style=\"text-align:center\"><span style=\"display:inline-block;" + style +
                  "\">SPRINGSKEIN</span></p>",
              page);
    const auto frame = [&](int x, int y) {
      const TAlphaColor c = page.Bitmap.Pixel(x, y);
      return std::abs(int((c >> 16) & 255) - 0xC2) < 40 && ((c >> 8) & 255) < 0x60;
    };
    int top = kHeight, bottom = -1;
    for (int y = 0; y < 80; ++y)
      if (frame(kWidth / 2, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(bottom, 0) << style;
    // Sides: runs of frame pixels across the middle row, one at each end.
    const int cy = (top + bottom) / 2;
    int runs = 0;
    for (int x = 0; x < kWidth; ++x) runs += frame(x, cy) && (x == 0 || !frame(x - 1, cy));
    EXPECT_EQ(runs, 2) << style;
  }
}

// A one-cell table that paints nothing keeps its default cell spacing unpainted round the cell's
// fill: 2 px of the page on each side, inside the table's margin and set width.
TEST(HtmlMailPaint, SoleCellFillLeavesTheDefaultSpacing) {
  struct TFill {
    std::string Body;
    int Left, Top, Width;  // the fill's; Width 0: not checked
  };
  const std::string fill = "background:#00aa66";
  for (const TFill& c : std::vector<TFill>{
           {"<table style=\"margin:20px\" width=\"300\"><tr><td style=\"padding:20px;" + fill +
                "\">Sized</td></tr></table>",
            22, 22, 296},
           {"<table><tr><td style=\"" + fill + "\">Automatic</td></tr></table>", 2, 2, 0}}) {
    TPage page;
    PaintPage(c.Body, page);
    int left = kWidth, right = -1, top = kHeight;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Near(page.Bitmap.Pixel(x, y), 0xFF00AA66, 24)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y);
        }
    ASSERT_GE(right, 0) << c.Body;
    EXPECT_EQ(left, c.Left) << c.Body;
    EXPECT_EQ(top, c.Top) << c.Body;
    if (c.Width > 0) EXPECT_EQ(right - left + 1, c.Width) << c.Body;
    // The spacing itself is the page's white.
    EXPECT_TRUE(Near(page.Bitmap.Pixel(c.Left - 1, c.Top + 5), 0xFFFFFFFF, 8)) << c.Body;
    EXPECT_TRUE(Near(page.Bitmap.Pixel(c.Left + 5, c.Top - 1), 0xFFFFFFFF, 8)) << c.Body;
  }
}

// A code chip among words, in a cell: its grey border is stroked round its text and padding, its
// background fills the padding above and below the text, in one piece.
TEST(HtmlMailPaint, ChipsAreBorderedRoundTheirPadding) {
  TPage page;
  PaintPage("<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Your code: <span style=\"display:"
            "inline-block;background:#eeeeee;border:2px solid #cc0000;padding:4px 6px;color:#eeeeee\">A1B2</span> "
            "expires soon</td></tr></table>",
            page);
  // The border's red pixels: a box round the chip, wider than its text by the paddings.
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Near(page.Bitmap.Pixel(x, y), 0xFFCC0000, 60)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  double textTop = 0, textBottom = 0;
  textTop = ProbeTop(page.Dump, "A", &textBottom);  // the chip text, a probe per letter
  ASSERT_GE(textTop, 0);
  // Padding and border above and below the text's line.
  EXPECT_LE(top, textTop - 4);
  EXPECT_GE(bottom, textBottom + 4);
  // Inside the border, background all through: the middle row and the padding rows.
  const int cy = (top + bottom) / 2;
  for (int x = left + 3; x <= right - 3; ++x) {
    EXPECT_TRUE(Near(page.Bitmap.Pixel(x, cy), 0xFFEEEEEE, 24)) << x;
    EXPECT_TRUE(Near(page.Bitmap.Pixel(x, top + 3), 0xFFEEEEEE, 4)) << x;
  }
}

// A tab bar of inline-blocks: the active tab, a padded span with only a bottom border, shows that
// border as a bar under its padding, as wide as the tab, on the line of the other tabs.
TEST(HtmlMailPaint, ActiveTabShowsItsUnderlineBar) {
  TPage page;
  PaintPage("<style>.tabs{padding:8px 22px 0 22px} .tabs a{display:inline-block;padding:6px 14px;margin-right:4px;"
            "color:#2b5797;text-decoration:none} .tabs span{display:inline-block;padding:6px 14px;margin-right:4px;"
            "border-bottom:3px solid #2b5797}</style><div class=\"tabs\"><span>Lizenz</span><a href=\"x\">AGB</a>"
            "</div>",
            page);
  double textBottom = 0;
  ASSERT_GE(ProbeTop(page.Dump, "Lizenz", &textBottom), 0);
  int rows = 0, left = kWidth, right = -1;
  for (int y = 0; y < 80; ++y) {
    int n = 0;
    for (int x = 0; x < kWidth; ++x)
      if (Near(page.Bitmap.Pixel(x, y), 0xFF2B5797, 12)) {
        ++n;
        if (n > 20) left = std::min(left, x), right = std::max(right, x);
      }
    if (n > 40) {
      ++rows;
      EXPECT_GE(y, textBottom + 5) << y;  // under the padding
    }
  }
  EXPECT_GE(rows, 2);
  EXPECT_LE(rows, 4);
  EXPECT_LT(right, 22 + 120);  // the tab's width, not the line's
}

// A local picture that is missing, in a builder's cell of font size 0, keeps its alternative text
// readable beside the glyph: in the picture's own size and colour (its link's), as a browser
// writes it.
TEST(HtmlMailPaint, MissingPictureAltTextInAPictureOfItsOwnSize) {
  TPage page;
  PaintPage("<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><div "
            "class=\"mj-column-per-100\" style=\"font-size:0px;display:inline-block;width:100%\"><table width=\"100%\" "
            "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><table cellpadding=\"0\" "
            "cellspacing=\"0\"><tr><td style=\"width:270px\"><a href=\"#\" style=\"color:#cc0000\"><img "
            "alt=\"Children\" src=\"no-such-dir/ministry-1.jpg\" style=\"display:block;width:100%;font-size:13px\" "
            "width=\"270\"></a></td></tr></table></td></tr><tr><td style=\"font-size:0px\"><div style=\"font-size:"
            "15px\">Far far away, behind the word mountains</div></td></tr></table></div></td></tr></table>",
            page);
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 20; x < 200; ++x) red += Near(page.Bitmap.Pixel(x, y), 0xFFCC0000, 70);
  EXPECT_GT(red, 30);
}

// A picture that cannot load and has alternative text shows that text inside its box, with the
// broken-image glyph before it, on every path: a block one of its declared size (the placeholder),
// a block one as low as the line of its text, a logo of height:auto alone in a centred cell (as
// low as its line too), one inline in a paragraph, and, their text wrapped below the glyph, a
// social icon in a link of 21 px and one amid the words of a narrow paragraph.
TEST(HtmlMailPaint, MissingPicturesShowTheirAlternativeText) {
  struct TCase {
    std::string Body;
    int TextTop = 0;  // the text lies this far below the box's top at least
  };
  const std::vector<TCase> cases = {
      {"<p>Top</p><img src=\"https://img.invalid/a.png\" width=\"200\" height=\"50\" style=\"display:block;"
       "height:auto\" alt=\"Block logo text\">"},
      {"<p>Top</p><img src=\"https://img.invalid/b.png\" style=\"display:block\" alt=\"Block logo text\">"},
      {"<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><img "
       "src=\"https://img.invalid/c.png\" width=\"200\" height=\"50\" alt=\"Openbare Bibliotheek Zwolle\" "
       "style=\"height:auto;font-size:15px;line-height:15px;color:#555555\"></td></tr></table>"},
      {"<p>Text <img src=\"https://img.invalid/d.png\" alt=\"Company Name\" width=\"129\" height=\"40\"> after</p>"},
      {"<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 0;font-size:10px\"><table><tr><td "
       "style=\"padding:0 5px\"><a href=\"#\" style=\"display:inline-block;width:21px;height:21px;color:#000\"><img "
       "src=\"https://img.invalid/e.png\" alt=\"facebook\" width=\"21\" height=\"21\"></a></td><td>beside</td></tr>"
       "</table></td></tr></table>",
       16},
      {"<div style=\"width:90px\">Hi <img src=\"https://img.invalid/f.png\" alt=\"Leinenhaus Kassel GmbH\"> there</div>",
       16},
  };
  for (const TCase& c : cases) {
    const std::string& body = c.Body;
    TPage page;
    PaintPage(body, page);
    const TJsonValue* probes = page.Dump.Find("imageProbes");
    ASSERT_TRUE(probes && probes->Count() == 1) << body;
    const TJsonValue& r = *probes->Item(0).Find("rect");
    const int left = int(std::floor(r.Find("left")->AsNumber())), top = int(std::floor(r.Find("top")->AsNumber()));
    const int right = int(std::ceil(r.Find("right")->AsNumber())), bottom = int(std::ceil(r.Find("bottom")->AsNumber()));
    int text = 0, glyph = 0;
    for (int y = std::max(0, top); y < std::min(kHeight, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(kWidth, right); ++x) {
        const TAlphaColor p = page.Bitmap.Pixel(x, y);
        text += y >= top + c.TextTop && ((p >> 16) & 255) < 150 && ((p >> 8) & 255) < 150 && (p & 255) < 150;
        glyph += x < left + 30 && Near(p, 0xFFB7C0CC, 24);
      }
    EXPECT_GT(text, 40) << body;
    EXPECT_GT(glyph, 8) << body;
  }
}

// Reading-list rows with a top rule from a class, the first one's taken away by its own style:
// two rules between the three rows, no box round any row and none above the first.
TEST(HtmlMailPaint, RowRulesOnlyWhereTheAuthorGaveThem) {
  TPage page;
  std::string rows;
  for (int i = 1; i <= 3; ++i)
    rows += std::string("<tr class=\"item\"") + (i == 1 ? " style=\"border-top:none\"" : "") +
            "><td width=\"40\">0" + std::to_string(i) + "</td><td>Title of the item " + std::to_string(i) +
            "<br>Source</td></tr>";
  PaintPage("<style>.item{border-top:1px solid #cc0000}</style><table width=\"400\" cellpadding=\"0\" "
            "cellspacing=\"0\" border=\"0\">" + rows + "</table>",
            page);
  // Any tint of the rule's red on white, antialiased edges too.
  const auto reddish = [&](int x, int y) {
    const TAlphaColor c = page.Bitmap.Pixel(x, y);
    return int((c >> 16) & 255) - int((c >> 8) & 255) > 24;
  };
  std::vector<int> ruleRows;
  for (int y = 0; y < kHeight; ++y) {
    int n = 0;
    for (int x = 0; x < kWidth; ++x) n += reddish(x, y);
    if (n > kWidth / 2) ruleRows.push_back(y);
  }
  // Each rule one or two pixel rows (antialiased), two rules in all, the first below the top row.
  ASSERT_FALSE(ruleRows.empty());
  int rules = 1;
  for (size_t i = 1; i < ruleRows.size(); ++i) rules += ruleRows[i] > ruleRows[i - 1] + 2;
  EXPECT_EQ(rules, 2);
  EXPECT_GT(ruleRows.front(), ProbeTop(page.Dump, "Source"));
  // No side of a box: a column of the left edge holds no red beyond the rules' own pixels.
  int side = 0;
  for (int y = 0; y < kHeight; ++y) side += reddish(0, y) || reddish(kWidth - 1, y);
  EXPECT_LE(side, 4);
}

// A pricing card, a bordered and rounded box without a background of its own, and the button a
// descendant rule gives its link: the card stays white inside (its drop shadow only outside), the
// button keeps its colour.
TEST(HtmlMailPaint, CardStaysWhiteAndItsRuleButtonKeepsItsColour) {
  TPage page;
  PaintPage("<style>.pricing-card{border:1px solid #f1c638;padding:24px 16px;text-align:center;border-radius:4px}"
            ".pricing-card h3{margin:0 0 6px 0} .pricing-card ul{padding:0;margin:18px 0;list-style:none} "
            ".pricing-card a.buy{display:inline-block;padding:8px 22px;"
            "background:#22bc66;color:#000;border-radius:5px;text-decoration:none}</style><table width=\"300\" "
            "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><div style=\"font-size:15px\"><div "
            "class=\"pricing-card\"><h3>Standard Plan</h3><p>Single Domain</p><ul><li>10 GB Disk Space</li><li>100GB "
            "Transfer</li></ul><a href=\"#\" class=\"buy\">Purchase</a>"
            "</div></div></td></tr></table>",
            page);
  // Inside the card, away from its text: white, not the shadow's grey.
  int grey = 0, green = 0;
  for (int y = 4; y < 120; ++y)
    for (int x = 4; x < 60; ++x) grey += !Near(page.Bitmap.Pixel(x, y), 0xFFFFFFFF, 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 300; ++x) green += Near(page.Bitmap.Pixel(x, y), 0xFF22BC66, 6);
  EXPECT_EQ(grey, 0);
  EXPECT_GT(green, 500);
}

// A header cell with a border and a background paints them round the cell only: its text is no
// inline box, so no second border is drawn round the words.
TEST(HtmlMailPaint, CellBorderIsNotDrawnRoundItsText) {
  TPage page;
  PaintPage("<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr><th "
            "style=\"border:1px solid #cc0000;background:#eeeeee;padding:6px 10px;text-align:left\">Befehl</th><th "
            "style=\"border:1px solid #cc0000;background:#eeeeee;padding:6px 10px;text-align:left\">Was er tut</th>"
            "</tr></table>",
            page);
  double bottom = 0;
  const double top = ProbeTop(page.Dump, "Befehl", &bottom);
  ASSERT_GE(top, 0);
  // A row through the words' middle: red only at the cells' edges, never beside the words.
  const int y = int((top + bottom) / 2);
  int inner = 0;
  for (int x = 4; x < kWidth - 4; ++x) {
    const TAlphaColor c = page.Bitmap.Pixel(x, y);
    if (int((c >> 16) & 255) - int((c >> 8) & 255) > 24) ++inner;
  }
  EXPECT_LE(inner, 2);  // the border between the two cells
}

// A relatively positioned picture in a line (an icon nudged down, a link's icon moved aside) is
// painted its offset away from where its line puts it, in px and in em of its font; the words
// after it keep their place. Each line is the same but for the offset.
TEST(HtmlMailPaint, RelativelyOffsetPicturesArePaintedWhereTheyMove) {
  const char* const offsets[] = {"", "position:relative;top:3px;left:6px", "position:relative;top:-.5em;left:1em",
                                 "position:relative;bottom:2px;right:4px"};
  const char* const words[] = {"Tango", "Tiger", "Tulip", "Topaz"};
  const double moved[][2] = {{0, 0}, {6, 3}, {16, -8}, {-4, -2}};
  std::string body;
  for (int k = 0; k < 4; ++k)
    body += "<p style=\"height:40px\">Icon <a href=\"#\"><img width=\"20\" height=\"20\" src=\"https://img.invalid/i" +
            std::to_string(k) + ".gif\" style=\"" + offsets[k] + "\"></a> " + words[k] + "</p>";
  TPage page;
  PaintPage(body, page);
  const TJsonValue* probes = page.Dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  ASSERT_EQ(probes->Count(), 4u);
  const auto rect = [&](size_t i, const char* AEdge) { return probes->Item(i).Find("rect")->Find(AEdge)->AsNumber(); };
  const auto wordLeft = [&](const std::string& AWord) {
    const TJsonValue* list = page.Dump.Find("textProbes");
    for (size_t i = 0; list && i < list->Count(); ++i)
      if (list->Item(i).Find("text")->AsString() == AWord) return list->Item(i).Find("rect")->Find("left")->AsNumber();
    return -1.0;
  };
  ASSERT_GT(wordLeft(words[0]), 0);
  for (size_t k = 1; k < 4; ++k) {
    EXPECT_NEAR(rect(k, "left") - rect(0, "left"), moved[k][0], 0.5) << k;
    EXPECT_NEAR(rect(k, "top") - rect(0, "top") - 40.0 * double(k), moved[k][1], 0.5) << k;
    EXPECT_NEAR(wordLeft(words[k]), wordLeft(words[0]), 0.5) << k;
    EXPECT_NEAR(ProbeTop(page.Dump, words[k]) - ProbeTop(page.Dump, words[0]), 40.0 * double(k), 0.5) << k;
    // The broken picture's frame is drawn on its moved top edge.
    int frame = 0;
    const int top = int(std::lround(rect(k, "top")));
    for (int x = int(std::lround(rect(k, "left"))) + 2; x < int(std::lround(rect(k, "right"))) - 2; ++x)
      frame += !Near(page.Bitmap.Pixel(x, top), 0xFFFFFFFF, 8);
    EXPECT_GT(frame, 8) << k;
  }
}

// Links drawn as buttons (a block link, a padded inline-block, one styled by a class) keep square
// corners, as any box does, unless the author gives a border-radius; then the corners are round.
TEST(HtmlMailPaint, ButtonsAreSquareUnlessTheAuthorRoundsThem) {
  const std::string cell = "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\">";
  const std::string look = "padding:12px 20px;background:#cc0000;color:#ffffff;text-decoration:none";
  const struct {
    const char* Name;
    std::string Body;
    bool Round;
  } cases[] = {
      {"block link", cell + "<a href=\"#\" style=\"display:block;" + look + "\">Open the report</a></td></tr></table>",
       false},
      {"inline-block link",
       cell + "<a href=\"#\" style=\"display:inline-block;" + look + "\">Open the report</a></td></tr></table>", false},
      {"class button", "<style>a.button{display:inline-block;" + look + "}</style>" + cell +
                           "<a href=\"#\" class=\"button\">Open the report</a></td></tr></table>",
       false},
      {"rounded block link",
       cell + "<a href=\"#\" style=\"display:block;border-radius:10px;" + look + "\">Open the report</a></td></tr></table>",
       true},
      {"rounded inline-block link",
       cell + "<a href=\"#\" style=\"display:inline-block;border-radius:10px;" + look +
           "\">Open the report</a></td></tr></table>",
       true},
  };
  for (const auto& c : cases) {
    TPage page;
    PaintPage(c.Body, page);
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Near(page.Bitmap.Pixel(x, y), 0xFFCC0000, 40)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << c.Name;
    EXPECT_GT(bottom - top, 30) << c.Name;
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
      const TAlphaColor px = page.Bitmap.Pixel(x, y);
      if (c.Round)
        EXPECT_TRUE(Near(px, 0xFFFFFFFF, 40)) << c.Name << " corner " << x << "," << y;
      else
        EXPECT_TRUE(Near(px, 0xFFCC0000, 8)) << c.Name << " corner " << x << "," << y;
    }
  }
}

// A bordered cell straight round a padded link (a one-cell table, or the inner cell of a mail
// builder's button inside a padded cell) paints its border round the button's fill: red above,
// below, left and right of the label, none of it over the label's padding.
TEST(HtmlMailPaint, BorderOfTheCellRoundAPaddedLinkIsPainted) {
  const std::string link = "<a href=\"#\" style=\"display:inline-block;background:#eeeeee;color:#000;font:13px Arial;"
                           "line-height:120%;text-decoration:none;padding:8px 22px";
  const struct {
    const char* Name;
    std::string Body;
  } cases[] = {
      {"one-cell table, 5 px", "<div style=\"font-size:0\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\""
                               "border:5px solid #cc0000\">" + link + "\">Follow us</a></td></tr></table></div>"},
      {"rounded, 3 px", "<div style=\"font-size:0\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"border:"
                        "3px solid #cc0000;border-radius:30px\">" + link + ";border-radius:30px\">Follow us</a></td>"
                        "</tr></table></div>"},
      {"inner cell in a padded cell",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px;padding:10px 25px\">"
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:separate\"><tr><td bgcolor=\"#ffffff\" "
       "style=\"border:3px solid #cc0000\">" + link + "\">Follow us</a></td></tr></table></td></tr></table>"},
  };
  for (const auto& c : cases) {
    TPage page;
    PaintPage(c.Body, page);
    double bottom = 0;
    const double top = ProbeTop(page.Dump, "Follow", &bottom);
    ASSERT_GE(top, 0) << c.Name;
    const TJsonValue* probes = page.Dump.Find("textProbes");
    const double left = probes->Item(0).Find("rect")->Find("left")->AsNumber();
    const int mx = int(left) + 4, my = int((top + bottom) / 2);
    const auto red = [&](int x, int y) { return Near(page.Bitmap.Pixel(x, y), 0xFFCC0000, 60); };
    const auto grey = [&](int x, int y) { return Near(page.Bitmap.Pixel(x, y), 0xFFEEEEEE, 6); };
    // Walking out from the label through the fill: the fill, then the border.
    const auto reaches = [&](int dx, int dy) {
      int x = mx, y = my;
      bool fill = false;
      for (int step = 0; step < 200 && x >= 0 && y >= 0 && x < kWidth && y < kHeight; ++step, x += dx, y += dy) {
        if (red(x, y)) return fill;
        fill |= grey(x, y);
      }
      return false;
    };
    EXPECT_TRUE(reaches(0, -1)) << c.Name << " above";
    EXPECT_TRUE(reaches(0, 1)) << c.Name << " below";
    EXPECT_TRUE(reaches(-1, 0)) << c.Name << " left";
    EXPECT_TRUE(reaches(1, 0)) << c.Name << " right";
    // The padding above the label keeps the link's fill.
    EXPECT_TRUE(grey(mx, int(top) - 4)) << c.Name;
  }
}
