// Borders, dividers, rules and broken images of mail pages, judged by the pixels of the scene painted to a bitmap:
// the page goes the viewer's way (mail preparation, layout, scene) and is painted as the viewer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerPaintedLook_test {

constexpr int kWidth = 400;

struct TPainted {
  TBitmap Bitmap{1, 1};
  int Height = 0;
  std::vector<THtmlPaintItem> Items;
};

TPainted Paint(const std::string& AHtml) {
  InstallViewerSceneBuildServices();
  // Other tests swap the nested-scene builder for fakes; containers need the real one.
  InstallNestedSceneBuilder();
  ClearViewerSceneCaches();
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = kWidth;
  const THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(AHtml), options);
  THtmlViewerViewportCore viewport;
  viewport.SetViewportPadding({0, 0, 0, 0});
  viewport.SetControlSize(kWidth, 600);
  viewport.SetCaptureSnapshotMode(true);
  viewport.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
  const TJsonValue dump = viewport.BuildSceneDumpJson();
  const double content = dump.Find("contentHeight") ? dump.Find("contentHeight")->AsNumber() : 600;
  TPainted p;
  p.Height = std::clamp(static_cast<int>(std::ceil(content)), 1, 2000);
  viewport.SetControlSize(kWidth, static_cast<float>(p.Height));
  p.Bitmap = TBitmap(kWidth, p.Height);
  p.Bitmap.Canvas().Clear(0xFFFFFFFF);
  viewport.PaintSceneToCanvas(&p.Bitmap.Canvas(), TRectF{0, 0, static_cast<float>(kWidth), static_cast<float>(p.Height)});
  p.Items = viewport.Items();
  return p;
}

// Channel tests that allow for antialiasing: a line on a half pixel paints two lighter rows.
bool Reddish(TAlphaColor c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 200 && (c & 0xFF) < 200; }
bool Bluish(TAlphaColor c) { return (c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 200 && ((c >> 16) & 0xFF) < 200; }
bool Greyish(TAlphaColor c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r == g && g == b && r >= 0x60 && r <= 0xC0;
}

// The rows between ATop and ABottom that hold an unbroken run of at least ARun matching pixels.
template <typename TTest>
int RowsWithRun(const TBitmap& ABitmap, TTest ATest, int ARun, int ATop = 0, int ABottom = -1) {
  if (ABottom < 0) ABottom = ABitmap.Height();
  int rows = 0;
  for (int y = std::max(0, ATop); y < std::min(ABottom, ABitmap.Height()); ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < ABitmap.Width(); ++x) {
      run = ATest(ABitmap.Pixel(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= ARun) ++rows;
  }
  return rows;
}

// An empty paragraph with a top border is the divider line of many mail builders, at the top
// level and inside a padded cell; the border takes its pixel in the flow, so the text after it
// moves down by it.
TEST(HtmlBorderPaint, EmptyParagraphWithTopBorderIsADividerLine) {
  const char* const divider = "<p style=\"border-top:solid 1px #ff0000;font-size:1px;margin:10px auto;width:100%\"></p>";
  for (const bool inCell : {false, true}) {
    std::string body = std::string("<div>Above</div>") + divider + "<div>Below</div>";
    if (inCell) body = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px\">" + body +
                       "</td></tr></table>";
    const TPainted p = Paint("<!DOCTYPE html><html><body style=\"margin:0\">" + body + "</body></html>");
    SCOPED_TRACE(inCell ? "in a cell" : "top level");
    const int rows = RowsWithRun(p.Bitmap, Reddish, inCell ? 300 : 380);
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 2);
  }
}

// A rule with an author's border draws in that border's colour and width, not the default grey.
TEST(HtmlBorderPaint, StyledRuleTakesItsTopBorder) {
  const TPainted styled = Paint(
      "<html><body style=\"margin:0\"><p>a</p><hr style=\"border:0;border-top:2px solid #0000ff\"><p>b</p></body></html>");
  EXPECT_GE(RowsWithRun(styled.Bitmap, Bluish, 300), 2);
  EXPECT_LE(RowsWithRun(styled.Bitmap, Bluish, 300), 3);
  const TPainted plain = Paint("<html><body style=\"margin:0\"><p>a</p><hr><p>b</p></body></html>");
  EXPECT_EQ(RowsWithRun(plain.Bitmap, Bluish, 1), 0);
  EXPECT_GE(RowsWithRun(plain.Bitmap, [](TAlphaColor c) { return (c & 0xFFFFFF) != 0xFFFFFF; }, 300), 1);
}

// A table's border attribute frames each cell in grey, as a browser does; a cell that styles its
// own border keeps it inside the table's grey frame, and a nested table without the attribute
// frames nothing. The style cache
// must not carry a frame from one table to the same cell markup in another.
TEST(HtmlBorderPaint, BorderAttributeFramesTheCells) {
  const std::string framed = "<table border=\"1\" cellpadding=\"4\"><tr><td>Alpha</td><td>Beta</td></tr></table>";
  const std::string bare = "<table cellpadding=\"4\"><tr><td>Alpha</td><td>Beta</td></tr></table>";
  const TPainted both =
      Paint("<html><body style=\"margin:0\">" + bare + "<p>x</p>" + framed + "</body></html>");
  const TPainted onlyBare = Paint("<html><body style=\"margin:0\">" + bare + "<p>x</p>" + bare + "</body></html>");
  EXPECT_EQ(RowsWithRun(onlyBare.Bitmap, Greyish, 20), 0);
  // The top and bottom sides of the cells: two rows at least, all in the lower half.
  const int half = both.Height / 2;
  EXPECT_GE(RowsWithRun(both.Bitmap, Greyish, 20, half), 2);
  EXPECT_EQ(RowsWithRun(both.Bitmap, Greyish, 20, 0, half - 10), 0);
  const TPainted own = Paint(
      "<html><body style=\"margin:0\"><table border=\"1\"><tr><td style=\"border:2px solid #ff0000\">Red</td></tr>"
      "</table></body></html>");
  EXPECT_GE(RowsWithRun(own.Bitmap, Reddish, 20), 2);
  EXPECT_GE(RowsWithRun(own.Bitmap, Greyish, 20), 1);  // a side of the outset frame
}

// A table's own border (here its top side, as shorthand and as longhands) is painted round its
// rows, above the cell's text, whether the cell holds one paragraph or several (a table laid out
// as rows, not as one box).
TEST(HtmlBorderPaint, TableBorderTopIsPaintedAboveItsCell) {
  for (const char* border : {"border-top:2px solid #d00", "border-top-width:2px;border-top-color:#d00;border-top-style:solid"})
    for (const char* cell : {"<p>One paragraph: red rule above</p>",
                             "<p>Two paragraphs: red rule above</p><p>Second paragraph</p>"}) {
      SCOPED_TRACE(std::string(border) + " " + cell);
      const TPainted p = Paint(std::string("<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\"><table "
                                           "style=\"margin-top:25px;") + border + "\"><tr><td>" + cell +
                               "</td></tr></table></body></html>");
      const int rows = RowsWithRun(p.Bitmap, Reddish, 150);
      EXPECT_GE(rows, 2);
      EXPECT_LE(rows, 3);
      // The rule lies just below the table's top margin, before any text.
      EXPECT_EQ(RowsWithRun(p.Bitmap, Reddish, 150, 0, 24), 0);
      EXPECT_GE(RowsWithRun(p.Bitmap, Reddish, 150, 24, 30), 2);
      EXPECT_EQ(RowsWithRun(p.Bitmap, [](TAlphaColor c) { return (c & 0xFFFFFF) < 0x404040; }, 2, 0, 30), 0);
    }
}

// A table whose borders collapse paints its frame square over its fill, in one cell or a grid,
// rounded corners declared or not, on the table or on its cell: the fill covered the frame, and
// the frame took the declared corners.
TEST(HtmlBorderPaint, CollapsedFrameIsSquareOverTheFill) {
  struct TCase {
    const char* Name;
    const char* Table;
    const char* Rows;
  };
  const TCase cases[] = {
      {"one cell", "background:#ffcc00;border:2px solid #0000ff", "<tr><td style=\"padding:12px\">Filled</td></tr>"},
      {"grid", "background:#ffcc00;border:2px solid #0000ff",
       "<tr><td style=\"padding:12px\">a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr>"},
      {"rounded table", "background:#ffcc00;border:2px solid #0000ff;border-radius:10px",
       "<tr><td style=\"padding:12px\">Rounded</td></tr>"},
      {"rounded cell", "background:#ffcc00",
       "<tr><td style=\"padding:12px;border:2px solid #0000ff;border-radius:10px\">Rounded cell</td></tr>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPainted p = Paint(std::string("<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\"><table "
                                         "width=\"200\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:"
                                         "collapse;") + c.Table + "\">" + c.Rows + "</table></body></html>");
    // The top and bottom sides, two pixels each, across the table.
    EXPECT_GE(RowsWithRun(p.Bitmap, Bluish, 190), 4);
    EXPECT_TRUE(Bluish(p.Bitmap.Pixel(0, 0))) << "square corner";
    EXPECT_TRUE(Bluish(p.Bitmap.Pixel(199, 0))) << "square corner";
  }
}

// A bordered box without a background that holds text, then a block, then text is painted as one
// box: its four edges stand round all its content, as chromium paints them. Its first lines took
// the frame without a bottom edge, and the blocks and lines after them none.
TEST(HtmlBorderPaint, BoxOfTextAndBlocksIsFramedRoundAllOfThem) {
  const char* const boxes[] = {
      "<p style=\"border:2px solid #f00;padding:6px\">aaa<span style=\"display:block\">bbb</span>ccc</p>",
      ("<div style=\"border:2px solid #f00;padding:4px\">aaa<div style=\"margin:10px 0\">bbb</div>ccc<div>ddd</div>"
       "</div>"),
      "<div style=\"border:2px solid #f00\">aaa<table><tr><td>bbb</td></tr></table>ccc</div>",
      "<ul style=\"margin:0\"><li style=\"border:2px solid #f00\">aaa<div>bbb</div>ccc</li></ul>"};
  const auto dark = [](TAlphaColor c) { return ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90; };
  for (const char* box : boxes) {
    SCOPED_TRACE(box);
    const TPainted p =
        Paint(std::string("<!DOCTYPE html><html><body style=\"margin:0;padding:10px 0;font:16px Arial\">") + box +
              "</body></html>");
    const TBitmap& b = p.Bitmap;
    // The top and bottom edges: the first and last rows of a long red run, two rows each.
    int top = -1, bottom = -1;
    for (int y = 0; y < b.Height(); ++y)
      if (RowsWithRun(b, Reddish, 300, y, y + 1) > 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0) << "no frame";
    EXPECT_GE(RowsWithRun(b, Reddish, 300), 4);
    EXPECT_LE(RowsWithRun(b, Reddish, 300), 6);
    // The side edges reach from the top edge to the bottom one.
    int sideless = 0;
    for (int y = top; y <= bottom; ++y) {
      bool left = false, right = false;
      for (int x = 0; x < 48; ++x) left = left || Reddish(b.Pixel(x, y));
      for (int x = kWidth - 48; x < kWidth; ++x) right = right || Reddish(b.Pixel(x, y));
      sideless += left && right ? 0 : 1;
    }
    EXPECT_EQ(sideless, 0);
    // All the text, its last line too, lies inside the frame.
    int textTop = -1, textBottom = -1;
    for (int y = 0; y < b.Height(); ++y)
      if (RowsWithRun(b, dark, 1, y, y + 1) > 0) {
        if (textTop < 0) textTop = y;
        textBottom = y;
      }
    EXPECT_GT(textTop, top + 1);
    EXPECT_LT(textBottom, bottom - 1);
    EXPECT_GE(textBottom - textTop, 40) << "three lines of text";
  }
}

// Count of pixels matching ATest in the columns from ALeft on.
template <typename TTest>
int PixelsFrom(const TBitmap& ABitmap, TTest ATest, int ALeft) {
  int n = 0;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = std::max(0, ALeft); x < ABitmap.Width(); ++x) n += ATest(ABitmap.Pixel(x, y)) ? 1 : 0;
  return n;
}

// A cell's content that does not fit its 100 px table paints past the table's edge, as a browser
// paints visible overflow; only a cell with overflow:hidden cuts it at its edge, and the cell's
// background stays inside the cell either way. The second column keeps the table a table of rows.
TEST(HtmlTablePaint, CellContentOverflowsTheTableUnlessTheCellClips) {
  struct TCase {
    const char* Name;
    const char* Cell;
    bool Overflows;
  };
  const TCase cases[] = {
      {"long word", "<td>Antidisestablishmentarianism</td>", true},
      {"no-wrap cell", "<td style=\"white-space:nowrap\">Words that do not wrap here</td>", true},
      {"long word on a blue cell", "<td style=\"background:#0000ff;color:#000\">Antidisestablishmentarianism</td>",
       true},
      {"clipping cell", "<td style=\"overflow:hidden\">Antidisestablishmentarianism</td>", false},
      {"column of no width", "<td style=\"width:70%\"></td><td style=\"width:50%\"></td><td>Overflowing words</td>",
       true},
  };
  const auto dark = [](TAlphaColor c) { return ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPainted p = Paint(std::string("<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\"><table "
                                         "style=\"table-layout:fixed;width:100px;border-collapse:collapse\"><tr>") +
                             c.Cell + "<td style=\"width:0\"></td></tr></table><p>after</p></body></html>");
    // The words reach past 150 px in Arial; the table ends at 100.
    const int past = PixelsFrom(p.Bitmap, dark, 110);
    if (c.Overflows)
      EXPECT_GT(past, 20);
    else
      EXPECT_EQ(past, 0);
    EXPECT_GT(PixelsFrom(p.Bitmap, dark, 0), past);
    EXPECT_EQ(PixelsFrom(p.Bitmap, Bluish, 104), 0);
  }
}

const THtmlPaintItem* FirstImage(const TPainted& APainted) {
  for (const THtmlPaintItem& item : APainted.Items)
    if (item.Kind == mpiImage) return &item;
  return nullptr;
}

// A local image that cannot be shown and has no size of its own takes the room of its
// alternative text on one line of its font, as Chromium gives it (16 px Times: 18 px high; 20 px
// Arial: 23 px), and the text is painted there. A sized image keeps its size; a remote one while
// remote images are off will not load either and takes the same line, its placeholder drawn there.
TEST(HtmlBrokenImage, ShowsItsAlternativeTextInItsPlace) {
  struct TCase {
    const char* Name;
    std::string Html;
    float Height;  // 0: more than a text line
    bool Inked = true;  // the alternative text is painted dark, as a browser paints it
  };
  const TCase cases[] = {
      {"missing file", "<img src=\"images/no-such-logo.png\" alt=\"Company logo\">", 18},
      {"undecodable data", "<div style=\"font:20px Arial\"><img src=\"data:image/png;base64,AAAA\" alt=\"Big alt\"></div>",
       23},
      {"sized", "<img src=\"images/no-such-logo.png\" alt=\"Company logo\" width=\"200\" height=\"60\">", 60},
      {"remote", "<img src=\"https://example.invalid/logo.png\" alt=\"Company logo\">", 18, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPainted p = Paint("<!DOCTYPE html><html><body style=\"margin:0\">" + c.Html + "<p>After</p></body></html>");
    const THtmlPaintItem* image = FirstImage(p);
    ASSERT_NE(image, nullptr);
    if (c.Height > 0) EXPECT_NEAR(image->Rect.Height(), c.Height, 0.5);
    else EXPECT_GT(image->Rect.Height(), 40);
    if (c.Height == 18 || c.Height == 23) {
      EXPECT_GT(image->Rect.Width(), 60);
      EXPECT_LT(image->Rect.Width(), 130);
      if (!c.Inked) continue;
      // Dark glyph pixels of the text after the broken-image glyph.
      int dark = 0;
      for (int y = static_cast<int>(image->Rect.Top); y < static_cast<int>(image->Rect.Bottom); ++y)
        for (int x = static_cast<int>(image->Rect.Left) + 20; x < static_cast<int>(image->Rect.Right); ++x)
          if ((p.Bitmap.Pixel(x, y) & 0xFF) < 0x80) ++dark;
      EXPECT_GT(dark, 30);
    }
  }
}

}  // namespace uHtmlViewerPaintedLook_test
