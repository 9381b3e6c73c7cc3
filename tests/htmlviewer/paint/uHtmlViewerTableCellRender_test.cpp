// Table cells and rows painted headless into bitmaps through the recording fake: pixel probes for
// what must show, the fake's call log for what the viewer was asked to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/htmlviewer/HtmlTablePaintTestSupport.h"
#include "tests/htmlviewer/HtmlTextPaintTestSupport.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

using zef::test::html::TFakeTablePaintContext;

namespace uHtmlViewerTableCellRender_test {

// Colours are ARGB with the alpha in the top byte. These three are opaque, so a fully covered
// pixel can be compared for equality.
constexpr TAlphaColor kCellRed = 0xFFFF0000, kCellBlue = 0xFF1A73E8, kCellWhite = 0xFFFFFFFF;

uint32_t Alpha(TAlphaColor c) { return c >> 24; }

// One cell painted alone into a bitmap of the given size.
struct TCellPaint {
  // A shared pointer: copying a TCellPaint copies the pointer and not the fake, so both would
  // write to the same log unless the copy is given its own context.
  std::shared_ptr<TFakeTablePaintContext> Context = std::make_shared<TFakeTablePaintContext>();
  THtmlLayoutCell Cell;
  THtmlPaintTableCellMeta Meta;
  // Leaves 10 px around the cell in the usual 120 by 60 bitmap, so painting outside the cell would
  // be seen.
  TRectF Rect{10, 10, 110, 50};
  std::u16string Text;
  bool Collapse = false;

  // Presents the cell as the only one of its table: index 0 in lists of one element, which must
  // describe the same cell as the single arguments.
  void Paint(TBitmap& ABitmap) {
    const std::vector<TRectF> rects = {Rect};
    const std::vector<THtmlPaintTableCellMeta> metas = {Meta};
    const std::vector<THtmlLayoutCell> cells = {Cell};
    DrawTableCell(Context, &ABitmap.Canvas(), Rect, Text, Cell, Collapse, Meta, 0, rects, metas, cells);
  }
};

std::vector<TAlphaColor> Pixels(const TBitmap& B) {
  std::vector<TAlphaColor> out;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) out.push_back(B.Pixel(x, y));
  return out;
}

// The bounding box of pixels matching the predicate; Right and Bottom exclusive, empty when none.
TRect BoundsOf(const TBitmap& B, const std::function<bool(TAlphaColor)>& AMatch) {
  // Starts inside out so that the first match sets all four sides. Without a match it stays that
  // way, {120, 60, 0, 0} for a 120 by 60 bitmap, so a caller must check that Left is below Right
  // before using it.
  TRect r{B.Width(), B.Height(), 0, 0};
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (AMatch(B.Pixel(x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

THtmlLayoutRun TextRun(const std::u16string& AText) {
  THtmlLayoutRun run;
  run.Text = AText;
  return run;
}

}  // namespace uHtmlViewerTableCellRender_test

using namespace uHtmlViewerTableCellRender_test;

// The hidden cell carries everything that could leave a trace (background, border, shadow, image
// and text), so an unchanged bitmap and an empty log show that the one flag suppresses them all.
TEST(HtmlTableCellRender, HiddenCellsPaintNothingAndContinuationsOnlyTheirSurface) {
  TCellPaint hidden;
  hidden.Cell.VisibilityHidden = true;
  hidden.Cell.BackgroundColor = kCellRed;
  hidden.Cell.BorderWidth = 2;
  hidden.Cell.BorderColor = kCellBlue;
  hidden.Cell.HasShadow = true;
  hidden.Cell.ImageUrl = u"https://example.org/a.png";
  hidden.Cell.Runs = {TextRun(u"Hello")};
  TBitmap blank(120, 60);
  blank.Canvas().Clear(kCellWhite);
  const std::vector<TAlphaColor> before = Pixels(blank);
  hidden.Paint(blank);
  EXPECT_EQ(Pixels(blank), before);
  EXPECT_TRUE(hidden.Context->Log.empty());

  TCellPaint span = hidden;
  // The copy still points to the first cell's fake; a new one keeps the two logs apart.
  span.Context = std::make_shared<TFakeTablePaintContext>();
  // Image URL and text stay set from the hidden cell. They are what makes the empty log below say
  // something about continuations.
  span.Cell.VisibilityHidden = false;
  span.Cell.HasShadow = false;
  span.Meta.IsSpanContinuation = true;
  TBitmap painted(120, 60);
  span.Paint(painted);
  EXPECT_EQ(painted.Pixel(60, 30), kCellRed);  // background
  // The alpha is masked out because a border pixel on the edge may be covered only in part; just
  // its colour is compared.
  EXPECT_EQ(painted.Pixel(10, 30) & 0xFFFFFF, kCellBlue & 0xFFFFFF);  // border on the left edge
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty log.
  EXPECT_TRUE(span.Context->Log.empty()) << span.Context->Log.front();  // no text, no image request
}

TEST(HtmlTableCellRender, CollapsedBordersAreStrokedAtHalfWidth) {
  // A collapsed border of width w paints exactly as a separate one of max(0.5, w / 2).
  struct Case { float Collapsed, Separate; };
  // The last case tests the lower limit: half of 0.4 would be 0.2, so 0.5 is used. The others
  // halve plainly, 1 to 0.5 and 3 to 1.5.
  for (const Case& c : {Case{1, 0.5f}, Case{3, 1.5f}, Case{0.4f, 0.5f}}) {
    TCellPaint collapsed, separate;
    collapsed.Collapse = true;
    collapsed.Cell.BorderWidth = c.Collapsed;
    separate.Cell.BorderWidth = c.Separate;
    collapsed.Cell.BorderColor = separate.Cell.BorderColor = 0xFF000000;
    TBitmap a(120, 60), b(120, 60);
    collapsed.Paint(a);
    separate.Paint(b);
    EXPECT_EQ(Pixels(a), Pixels(b)) << c.Collapsed;
  }
  // The 1 px collapsed border covers its edge pixels only partly; the separate one more.
  TCellPaint collapsed, separate;
  collapsed.Collapse = true;
  collapsed.Cell.BorderWidth = separate.Cell.BorderWidth = 1;
  collapsed.Cell.BorderColor = separate.Cell.BorderColor = 0xFF000000;
  TBitmap a(120, 60), b(120, 60);
  collapsed.Paint(a);
  separate.Paint(b);
  EXPECT_GT(Alpha(a.Pixel(10, 30)), 0u);
  EXPECT_LT(Alpha(a.Pixel(10, 30)), 200u);
  // Columns 9 and 10 lie on either side of the cell's left edge. Adding them compares all the ink
  // there, however the stroke is spread over the two.
  EXPECT_GT(Alpha(b.Pixel(10, 30)) + Alpha(b.Pixel(9, 30)), Alpha(a.Pixel(10, 30)) + Alpha(a.Pixel(9, 30)));
}

TEST(HtmlTableCellRender, RoundedCellsSkipABorderInTheirBackgroundColour) {
  // Returns one pixel from row 40, the middle of the box and so clear of the rounded corners.
  // Column 19 is just outside the box, column 22 well within the 6 px border.
  const auto paint = [](TAlphaColor ABorder, int AX) {
    TCellPaint p;
    p.Rect = {20, 20, 80, 60};
    p.Cell.BackgroundColor = kCellRed;
    p.Cell.BorderRadius = 8;
    p.Cell.BorderWidth = 6;
    p.Cell.BorderColor = ABorder;
    TBitmap b(100, 80);
    p.Paint(b);
    return b.Pixel(AX, 40);
  };
  // Either way nothing lies outside the box; a border of its own colour shows inside it.
  EXPECT_EQ(paint(kCellRed, 19), 0u);
  EXPECT_EQ(paint(kCellBlue, 19), 0u);
  EXPECT_EQ(paint(kCellRed, 22), kCellRed);
  EXPECT_EQ(paint(kCellBlue, 22), kCellBlue);

  struct Case {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    bool Colored;
  };
  // Each change is made to a cell that qualifies by itself: rounded, with an opaque background and
  // a border of the same colour. So a false result comes from that single change. A transparent
  // background does not qualify even with the same red in its lower bytes.
  const Case cases[] = {
      {"all edges in the background colour", [](THtmlLayoutCell&) {}, true},
      {"no radius", [](THtmlLayoutCell& c) { c.BorderRadius = 0; }, false},
      {"gradient", [](THtmlLayoutCell& c) { c.HasLinearGradient = true; }, false},
      {"one side colour differs", [](THtmlLayoutCell& c) { c.BorderSideColors[hbeLeft] = kCellBlue; }, false},
      {"a differing side that is not drawn",
       [](THtmlLayoutCell& c) {
         // The left side has another colour but is missing from the drawn edges, so it must not
         // count.
         c.BorderSideColors[hbeLeft] = kCellBlue;
         c.BorderEdges = THtmlBorderEdges{hbeTop, hbeBottom};
       },
       true},
      {"transparent background", [](THtmlLayoutCell& c) { c.BackgroundColor = 0x00FF0000; }, false},
  };
  for (const Case& c : cases) {
    THtmlLayoutCell cell;
    cell.BackgroundColor = kCellRed;
    cell.BorderColor = kCellRed;
    cell.BorderRadius = 4;
    cell.BorderWidth = 1;
    c.Change(cell);
    EXPECT_EQ(IsTableCellBorderBackgroundColored(cell), c.Colored) << c.Name;
  }
}

// The picture is 400 by 300 and the limit 150, so both sides are halved to 200 by 150. The 300 px
// wide cell would have room for more, which leaves the height as the limit that decides.
TEST(HtmlTableCellRender, ImagesAreClampedToTheirMaximumHeight) {
  TCellPaint p;
  p.Rect = {0, 0, 300, 320};
  p.Cell.ImageUrl = u"img/photo.png";
  p.Cell.ImageMaxHeightPx = 150;
  auto bitmap = std::make_shared<TBitmap>(400, 300);
  bitmap->Canvas().Clear(kCellRed);
  // Stored under the cell's own URL, the bitmap is found at once, which is why no load may be
  // requested.
  p.Context->Bitmaps[p.Cell.ImageUrl] = bitmap;
  TBitmap b(320, 340);
  p.Paint(b);
  const TRect red = BoundsOf(b, [](TAlphaColor c) { return c == kCellRed; });
  EXPECT_EQ(red.Right - red.Left, 200);
  EXPECT_EQ(red.Bottom - red.Top, 150);
  EXPECT_EQ(p.Context->Count("QueueImageLoad"), 0);

  float w = 400, h = 300;
  // The box is passed by reference and changed in place. A maximum of 0 means no limit, not a
  // height of zero.
  ClampImageBoxHeight(w, h, 0);  // no maximum
  EXPECT_FLOAT_EQ(w, 400);
  ClampImageBoxHeight(w, h, 600);  // already lower
  EXPECT_FLOAT_EQ(h, 300);
}

TEST(HtmlTableCellRender, MissingImagesGetPlaceholdersAndBlockedOnesNoRequest) {
  struct Case {
    const char* Url;
    const char16_t* Alt;
    bool Allowed;
    const char* Drawn;
    bool Queued;
  };
  // Two questions decide: may the address be loaded, and is there alternative text? A blocked
  // remote image gets a placeholder and no request. Anything else is requested, and meanwhile
  // shows its trimmed alternative text, the loading text if it is remote, or an icon if it is
  // local. The ban applies to remote addresses only, so the local image is queued even with
  // Allowed false.
  const Case cases[] = {
      {"https://cdn.example.org/logo.png", u"", false, "DrawImagePlaceholder [Externes Bild blockiert]", false},
      {"https://cdn.example.org/logo.png", u" Logo ", false, "DrawImagePlaceholder Logo", false},
      {"https://cdn.example.org/logo.png", u"", true, "DrawBrowserImageFallback [Bild wird geladen]", true},
      {"https://cdn.example.org/logo.png", u"Logo", true, "DrawBrowserImageFallback Logo", true},
      {"img/logo.png", u"", false, "DrawMissingImageIcon", true},
      {"img/logo.png", u"Logo", true, "DrawBrowserImageFallback Logo", true},
  };
  for (const Case& c : cases) {
    TCellPaint p;
    p.Rect = {0, 0, 200, 120};
    p.Context->RemoteAllowed = c.Allowed;
    p.Cell.ImageUrl = Utf8ToUtf16(c.Url);
    p.Cell.ImageAlt = c.Alt;
    p.Cell.ImageWidth = 80;
    p.Cell.ImageHeight = 40;
    TBitmap b(220, 140);
    p.Paint(b);
    const std::vector<std::string>& log = p.Context->Log;
    EXPECT_EQ(p.Context->Count(c.Drawn), 1) << c.Url << " alt " << c.Allowed;
    EXPECT_EQ(p.Context->Count("QueueImageLoad"), c.Queued ? 1 : 0) << c.Url;
    if (c.Queued) {
      EXPECT_EQ(p.Context->Queued.front(), p.Cell.ImageUrl);
    }
    // One drawing call, plus the request where there is one. Any further call would be a second
    // placeholder or a repeated load.
    EXPECT_EQ(log.size(), c.Queued ? 2u : 1u);
    EXPECT_EQ(b.Pixel(40, 20), p.Context->PlaceholderColor) << c.Url;  // in the 80 × 40 image box
  }
  // The placeholder texts follow the user's language.
  RtlSetTranslation([](std::string_view AText) { return "EN:" + std::string(AText); });
  TCellPaint translated;
  translated.Context->RemoteAllowed = false;
  translated.Cell.ImageUrl = u"https://cdn.example.org/logo.png";
  TBitmap t(120, 60);
  translated.Paint(t);
  // Takes the translation out again at once, because the other tests expect the untranslated
  // texts.
  RtlSetTranslation(nullptr);
  EXPECT_EQ(translated.Context->Count("DrawImagePlaceholder EN:[Externes Bild blockiert]"), 1);
  // A blocked remote background image is skipped without a request; a local one is queued.
  TCellPaint bg;
  bg.Context->RemoteAllowed = false;
  bg.Cell.BackgroundColor = kCellRed;
  // The blanks around the address must not hide that it is remote, or the block would be missed.
  bg.Cell.BackgroundImageUrl = u" https://cdn.example.org/bg.png ";
  TBitmap b(120, 60);
  bg.Paint(b);
  EXPECT_EQ(bg.Context->Count("QueueImageLoad"), 0);
  EXPECT_EQ(b.Pixel(60, 30), kCellRed);
  bg.Cell.BackgroundImageUrl = u"bg.png";
  bg.Paint(b);
  // The same context is used for both paints and its queue was not emptied, so this also shows
  // that the first paint added nothing.
  EXPECT_EQ(bg.Context->Queued, (std::vector<std::u16string>{u"bg.png"}));
}

TEST(HtmlTableCellRender, ChromeLabelIsOneCentredLine) {
  TCellPaint p;
  p.Rect = {0, 0, 300, 60};
  // Line breaks and blanks around the label must go before it is measured. Left in, they would
  // widen the box or add lines.
  p.Text = u"\n  Buy now  \r\n";
  p.Cell.SectionKind = mlsCta;
  p.Cell.LinkHref = u"https://shop.example.org/buy";
  p.Cell.BackgroundColor = kCellBlue;
  p.Cell.FontColor = kCellWhite;
  p.Cell.FontSize = 14;
  p.Cell.HasInlineChrome = true;
  p.Cell.InlineChromeAlign = mtaCenter;
  p.Cell.Align = mtaCenter;
  p.Cell.InlineChromePaddingLeft = p.Cell.InlineChromePaddingRight = 20;
  p.Cell.InlineChromePaddingTop = p.Cell.InlineChromePaddingBottom = 10;
  TBitmap b(300, 60);
  p.Paint(b);
  // The chrome box: "Buy now" is 70 wide + 40 = 110, centred; 17.5 + 20 high.
  const TRect blue = BoundsOf(b, [](TAlphaColor c) { return c == kCellBlue; });
  // The 110 px box centred in 300 px leaves 95 on either side, hence 95 to 205. The tolerance
  // allows for softened edges.
  EXPECT_NEAR(blue.Left, 95, 1);
  EXPECT_NEAR(blue.Right, 205, 1);
  EXPECT_NEAR(blue.Bottom - blue.Top, 37.5, 1.5);
  // White text inside it, centred both ways, on one line.
  const TRect text = BoundsOf(b, [](TAlphaColor c) { return Alpha(c) == 255 && (c & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200; });
  ASSERT_LT(text.Left, text.Right);
  EXPECT_NEAR((text.Left + text.Right) / 2.0, 150, 3);
  EXPECT_NEAR((text.Top + text.Bottom) / 2.0, (blue.Top + blue.Bottom) / 2.0, 3);
  // One line is 17.5 px high, so a label broken into two would exceed this.
  EXPECT_LT(text.Bottom - text.Top, 18);
  // The label has its own way of being drawn and must not go through the paragraph layout of
  // ordinary cell text.
  EXPECT_EQ(p.Context->Count("BuildCellParagraphTokens"), 0);

  EXPECT_EQ(TrimCellTextLineBreaks(u" \u2028\n Buy \u2029 "), u"Buy");
  THtmlLayoutCell colored;
  // The cell's colour is only the fallback: a run with visible text and an opaque colour decides
  // instead. Here the first run is the only one that meets both conditions.
  colored.FontColor = 0xFF111111;
  colored.Runs = {TextRun(u"a"), TextRun(u"\u00A0 "), TextRun(u"b")};
  colored.Runs[0].FontColor = 0xFF222222;
  colored.Runs[1].FontColor = 0xFF333333;  // blank: ignored
  colored.Runs[2].FontColor = 0x00444444;  // transparent: ignored
  EXPECT_EQ(ResolveCellLabelColor(colored), 0xFF222222u);
}

TEST(HtmlTableCellRender, ThinBackgroundCellsAreLoggedAndStillPainted) {
  std::vector<std::u16string> lines;
  // Collects log lines for as long as this object lives, and only those of this thread, so work
  // elsewhere cannot add to them.
  const zef::test::html::TScopedComponentLog log(
      [&](const std::u16string&, const std::u16string& AMessage) { lines.push_back(AMessage); },
      zef::test::html::TScopedComponentLog::tlThisThread);
  TCellPaint p;
  p.Rect = {10, 10, 110, 40};
  // The cell asks for a height of 2 but is painted 30 high. It is this mismatch that the log line
  // records.
  p.Cell.HeightPx = 2;
  p.Cell.BackgroundColor = 0xFF336699;
  p.Text = u"  spacer  ";
  p.Meta.RowIndex = 3;
  p.Meta.ColumnIndex = 1;
  // A column span of 0 is reported as 1 in the line below.
  p.Meta.ColSpan = 0;
  TBitmap b(120, 60);
  p.Paint(b);
  std::vector<std::u16string> thin;
  // Other messages may arrive while painting; only those with this prefix are counted.
  for (const std::u16string& line : lines)
    if (line.rfind(u"thin-bg-cell", 0) == 0) thin.push_back(line);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(thin[0]),
            "thin-bg-cell paint rect=100.00x30.00 cellH=2.00 row=3 col=1 span=1 bg=FF336699 text=\"spacer\" nested=0 "
            "content=0 runs=0");
  EXPECT_EQ(b.Pixel(60, 30), 0xFF336699u);
}

// The first part checks radius and shadow by kind of row, the second the background image:
// blocked, then queued, then drawn from the cache. The order matters because the fake called
// "allowed" is used twice, first without and then with the bitmap.
TEST(HtmlTableRowChrome, RadiusShadowBackgroundImageAndBorder) {
  struct Case {
    const char* Name;
    float W, H, Radius;
    THtmlLayoutSectionKind Section;
    bool Presentation;
    float Expected;
    bool Shadow;
  };
  const Case cases[] = {
      {"radius halved by the short side", 40, 10, 20, mlsNone, false, 5, false},
      {"CTA row of a data table", 200, 40, 0, mlsCta, false, 4, true},
      {"card row", 200, 40, 0, mlsCard, false, 4, true},
      {"CTA row of a presentation table", 200, 40, 0, mlsCta, true, 0, false},
      {"footer row", 200, 40, 0, mlsFooter, false, 0, false},
      {"row whose text names a team", 200, 40, 0, mlsSpeaker, false, 0, false},
  };
  for (const Case& c : cases) {
    THtmlPaintTableRow row;
    row.BorderRadius = c.Radius;
    row.SectionKind = c.Section;
    row.TableIsPresentation = c.Presentation;
    // The limit of half the shorter side is applied here, not by TableRowChromeRadius: a radius of
    // 20 on a row 10 high becomes 5. A row without a radius of its own gets 4 when it is a call to
    // action or a card in a data table.
    EXPECT_FLOAT_EQ(std::min(TableRowChromeRadius(row), std::min(c.W, c.H) / 2), c.Expected) << c.Name;
    EXPECT_EQ(TableRowHasChromeShadow(row), c.Shadow) << c.Name;
    TFakeTablePaintContext context;
    TBitmap b(220, 60);
    DrawTableRowChrome(&context, &b.Canvas(), {0, 0, c.W, c.H}, row, {});
    EXPECT_EQ(context.Count("DrawSoftShadow"), c.Shadow ? 1 : 0) << c.Name;
  }

  // A blocked remote image: colour and border only, nothing requested.
  THtmlPaintTableRow row;
  row.BackgroundColor = kCellRed;
  row.BorderColor = kCellBlue;
  row.BorderWidth = 2;
  row.BackgroundImageKey = u"https://cdn.example.org/hero.jpg";
  TFakeTablePaintContext blocked;
  blocked.RemoteAllowed = false;
  TBitmap b(220, 60);
  DrawTableRowChrome(&blocked, &b.Canvas(), {10, 10, 210, 50}, row, {});
  EXPECT_TRUE(blocked.Log.empty());
  EXPECT_EQ(b.Pixel(100, 30), kCellRed);
  // Compared without alpha, as the edge pixel may be only partly covered by the border.
  EXPECT_EQ(b.Pixel(10, 30) & 0xFFFFFF, kCellBlue & 0xFFFFFF);
  // Allowed and not cached: queued once; cached: placed over the background area, clipped to the row.
  TFakeTablePaintContext allowed;
  DrawTableRowChrome(&allowed, &b.Canvas(), {10, 10, 210, 50}, row, {});
  EXPECT_EQ(allowed.Queued, (std::vector<std::u16string>{row.BackgroundImageKey}));
  auto hero = std::make_shared<TBitmap>(400, 100);
  hero->Canvas().Clear(0xFF00FF00);
  allowed.Bitmaps[row.BackgroundImageKey] = hero;
  // Drops the request logged by the first draw, so the comparison below also proves that a cached
  // image is not requested again.
  allowed.Log.clear();
  TBitmap c(220, 120);
  // The background area begins 50 px above the row, at -40, as when an image spans more than this
  // row. Placement goes by that area, while the painting stays within the row's own 10 to 50.
  DrawTableRowChrome(&allowed, &c.Canvas(), {10, 10, 210, 50}, row, {10, -40, 210, 50});
  EXPECT_EQ(allowed.Log, (std::vector<std::string>{"ResolveBackgroundImageRect", "DrawBackgroundBitmapClipped"}));
  EXPECT_EQ(c.Pixel(100, 30), 0xFF00FF00u);
  EXPECT_EQ(c.Pixel(100, 55), 0u);  // clipped to the row
  DrawTableRowChrome(nullptr, &c.Canvas(), {10, 10, 210, 50}, row, {});  // no context: nothing, no crash
}

namespace uHtmlViewerTableCellRender_test {

// A table of text, image, nested HTML, call-to-action, hidden and continuation cells.
THtmlPaintItem ProbeFixtureTable() {
  THtmlPaintItem item;
  item.Kind = mpiTableGroup;
  // Rectangle, cell, text and meta data go into four parallel lists: a cell is found under the
  // same index in each, so they must always grow together.
  const auto add = [&item](const TRectF& ARect, const THtmlLayoutCell& ACell, int32_t ARow, int32_t AColumn) {
    item.EditTable().CellRects.push_back(ARect);
    item.EditTable().CellItems.push_back(ACell);
    item.EditTable().Cells.push_back(ACell.Text);
    THtmlPaintTableCellMeta meta;
    meta.RowIndex = ARow;
    meta.ColumnIndex = AColumn;
    // Taken before the push below, the size is the index this entry is about to get.
    meta.CellIndex = static_cast<int32_t>(item.Table().TableCells.size());
    item.EditTable().TableCells.push_back(meta);
  };
  THtmlLayoutCell text;
  text.Runs = {TextRun(u"Hello "), TextRun(u"world")};
  text.LinkHref = u"https://example.org/news";
  add({0, 0, 200, 40}, text, 0, 0);
  THtmlLayoutCell image;
  image.ImageUrl = u"https://cdn.example.org/x.png";
  image.ImageAlt = u"Product";
  image.LinkHref = u"https://example.org/p";
  image.ImageWidth = 80;
  image.ImageHeight = 40;
  image.Align = mtaCenter;
  add({200, 0, 400, 60}, image, 0, 1);
  THtmlLayoutCell nested;
  nested.NestedHtml = u"<p>inner</p>";
  add({0, 60, 200, 120}, nested, 1, 0);
  THtmlLayoutCell cta;
  cta.Text = u" Go \n";
  cta.SectionKind = mlsCta;
  cta.LinkHref = u"https://example.org/go";
  cta.BackgroundColor = kCellBlue;
  cta.HasInlineChrome = true;
  cta.InlineChromeAlign = mtaCenter;
  add({200, 60, 400, 120}, cta, 1, 1);
  // A copy of the visible text cell, so nothing but the flag can be the reason why it leaves no
  // probe.
  THtmlLayoutCell hidden = text;
  hidden.VisibilityHidden = true;
  add({0, 120, 200, 160}, hidden, 2, 0);
  add({200, 120, 400, 160}, text, 2, 1);
  // Marks the cell added last, so this must directly follow its add call.
  item.EditTable().TableCells.back().IsSpanContinuation = true;
  return item;
}

}  // namespace uHtmlViewerTableCellRender_test

TEST(HtmlTableCellRender, SceneProbesOfAFixtureTable) {
  const THtmlPaintItem item = ProbeFixtureTable();
  auto context = std::make_shared<TFakeTablePaintContext>();
  std::vector<THtmlSceneProbe> texts, images;
  CollectTableCellSceneProbes(context, item, texts, images, 2);
  // Two come from the text cell and one each from the nested HTML and the button. The hidden and
  // the continuation cell carry the same text as the first and must add none.
  ASSERT_EQ(texts.size(), 4u);
  // The text cell: one probe per merged token, with the cell's link, in the cell's first row.
  EXPECT_EQ(texts[0].Text, u"Hello ");
  EXPECT_EQ(texts[1].Text, u"world");
  EXPECT_EQ(texts[0].Url, u"https://example.org/news");
  // Six characters of 10 px each; the trailing blank counts, so the next token starts right at
  // this edge.
  EXPECT_FLOAT_EQ(texts[0].Rect.Right - texts[0].Rect.Left, 60);
  EXPECT_FLOAT_EQ(texts[1].Rect.Left, texts[0].Rect.Right);
  EXPECT_GE(texts[0].Rect.Top, 0);
  EXPECT_LE(texts[0].Rect.Bottom, 40);
  // Nested HTML goes to the nested scene one level deeper.
  EXPECT_NE(texts[2].Text.find(u"<p>inner</p>"), std::u16string::npos);
  // Collecting started at depth 2, and the nested scene must be told 3. Passing the depth on
  // unchanged would hide how deeply the content is nested.
  EXPECT_EQ(context->Count("CollectNestedSceneProbes depth 3"), 1);
  EXPECT_GE(texts[2].Rect.Top, 60);
  // The call-to-action label: trimmed, its link, where it is drawn in the 72 px chrome box from
  // 264 to 336: at its left (the cell does not centre the label), its own width, below the top.
  EXPECT_EQ(texts[3].Text, u"Go");
  EXPECT_EQ(texts[3].Url, u"https://example.org/go");
  EXPECT_FLOAT_EQ(texts[3].Rect.Left, 264);
  EXPECT_GT(texts[3].Rect.Right, 270);
  EXPECT_LT(texts[3].Rect.Right, 300);
  EXPECT_GT(texts[3].Rect.Top, 60);
  EXPECT_LT(texts[3].Rect.Bottom, 120);
  // The image: its alternative text, URL as key, the link, the 80 × 40 box centred at the top.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].ImageAlt, u"Product");
  EXPECT_EQ(images[0].ImageKey, u"https://cdn.example.org/x.png");
  EXPECT_EQ(images[0].Url, u"https://example.org/p");
  // The cell runs from 200 to 400 with its middle at 300, so the 80 px box reaches from 260 to
  // 340.
  EXPECT_FLOAT_EQ(images[0].Rect.Left, 260);
  EXPECT_FLOAT_EQ(images[0].Rect.Right, 340);
  EXPECT_FLOAT_EQ(images[0].Rect.Bottom - images[0].Rect.Top, 40);
  EXPECT_EQ(context->Count("QueueImageLoad"), 0);  // probes never load
  // Without a context the call adds nothing and leaves the probes already collected in place.
  CollectTableCellSceneProbes(nullptr, item, texts, images, 0);
  EXPECT_EQ(texts.size(), 4u);
}

TEST(HtmlTableCellRender, ContentFragmentsPaintTextImagesAndNestedHtml) {
  const THtmlPaintItem item = ProbeFixtureTable();
  auto context = std::make_shared<TFakeTablePaintContext>();
  TBitmap b(400, 160);
  // Each cell is drawn with the complete lists and its own index, so the index must match the
  // position in all of them.
  for (size_t i = 0; i < item.Table().CellItems.size(); ++i)
    DrawTableCell(context, &b.Canvas(), item.Table().CellRects[i], item.Table().Cells[i], item.Table().CellItems[i],
                  false, item.Table().TableCells[i], static_cast<int32_t>(i), item.Table().CellRects,
                  item.Table().TableCells, item.Table().CellItems);
  // Text tokens drawn in the first cell, nothing in the hidden or continuation cells.
  EXPECT_NE(BoundsOf(b, [](TAlphaColor c) { return Alpha(c) > 128 && (c & 0xFFFFFF) == 0; }).Right, 0);
  // This is the box around everything painted, not only the last row. Ending at 120 or above means
  // that the row from 120 to 160, made up of the hidden and the continuation cell, stayed empty.
  const TRect hiddenRow = BoundsOf(b, [](TAlphaColor c) { return Alpha(c) > 0; });
  EXPECT_LE(hiddenRow.Bottom, 120);
  EXPECT_EQ(context->Count("DrawNestedHtml"), 1);
  EXPECT_EQ(b.Pixel(100, 90), context->NestedColor);
  EXPECT_EQ(context->Count("DrawBrowserImageFallback Product"), 1);
  EXPECT_EQ(context->Queued, (std::vector<std::u16string>{u"https://cdn.example.org/x.png"}));
  // Of the six cells only the first is laid out as a paragraph; image, nested HTML and button take
  // other ways, and the last two cells draw no content.
  EXPECT_EQ(context->Count("BuildCellParagraphTokens"), 1);
}

namespace uHtmlViewerTableCellRender_test {

// A mail table as newsletters build it: hero image row, headline, call-to-action row between
// white spacers, a row of images that are blocked, missing with alt text and missing without,
// and a thin footer rule.
TBitmap PaintMailTable(TFakeTablePaintContext& AContext, const std::shared_ptr<TFakeTablePaintContext>& ARef) {
  TBitmap b(600, 310);
  b.Canvas().Clear(kCellWhite);
  // At 110 px the picture is exactly as high as the 130 px cell less its padding of 10 above and
  // below, so it appears at its own size.
  auto hero = std::make_shared<TBitmap>(560, 110);
  hero->Canvas().Clear(0xFF2E86AB);
  hero->Canvas().Fill.Kind = bkSolid;
  hero->Canvas().Fill.Color = 0xFFF6C85F;
  hero->Canvas().FillRect({0, 70, 560, 110}, 0, 0, 1);
  AContext.Bitmaps[u"img/hero.png"] = hero;
  // Blocks the one remote picture in the fourth row; the local ones are still requested.
  AContext.RemoteAllowed = false;
  AContext.RealPlaceholders = true;

  std::vector<THtmlPaintTableRow> rows(5);
  rows[0].BackgroundColor = 0xFF203040;
  rows[2].BackgroundColor = 0xFFF1F5FB;
  rows[2].SectionKind = mlsCta;
  const TRectF rowRects[] = {{0, 0, 600, 130}, {0, 130, 600, 180}, {0, 180, 600, 236}, {0, 240, 600, 300},
                             {0, 302, 600, 306}};
  // Row backgrounds come first because the cells are painted over them. The white spacers, for
  // example, must cover the tint of the button's row.
  for (size_t r = 0; r < rows.size(); ++r) DrawTableRowChrome(&AContext, &b.Canvas(), rowRects[r], rows[r], {});

  std::vector<TRectF> rects;
  std::vector<THtmlPaintTableCellMeta> metas;
  std::vector<THtmlLayoutCell> cells;
  std::vector<std::u16string> texts;
  const auto add = [&](const TRectF& ARect, THtmlLayoutCell ACell, int32_t ARow, int32_t AColumn) {
    THtmlPaintTableCellMeta meta;
    meta.RowIndex = ARow;
    meta.ColumnIndex = AColumn;
    rects.push_back(ARect);
    metas.push_back(meta);
    // The text is read before the cell is moved into its list in the next line. The other way
    // round it could come out empty.
    texts.push_back(ACell.Text);
    cells.push_back(std::move(ACell));
  };
  THtmlLayoutCell hero_;
  hero_.ImageUrl = u"img/hero.png";
  hero_.Align = mtaCenter;
  hero_.PaddingTop = hero_.PaddingLeft = hero_.PaddingRight = hero_.PaddingBottom = 10;
  add({0, 0, 600, 130}, hero_, 0, 0);
  THtmlLayoutCell headline;
  THtmlLayoutRun run = TextRun(u"Spring sale: 30% off everything");
  run.FontSize = 18;
  run.FontColor = 0xFF202124;
  headline.Runs = {run};
  headline.PaddingLeft = 24;
  headline.PaddingTop = 14;
  add({0, 130, 600, 180}, headline, 1, 0);
  // Used on both sides of the button. Its white cuts the row's tinted background down to the strip
  // from 20 to 580.
  THtmlLayoutCell spacer;
  spacer.BackgroundColor = kCellWhite;
  add({0, 180, 20, 236}, spacer, 2, 0);
  THtmlLayoutCell cta;
  cta.Text = u"Shop now";
  cta.SectionKind = mlsCta;
  cta.LinkHref = u"https://shop.example.org/sale";
  cta.BackgroundColor = kCellBlue;
  cta.BorderRadius = 6;
  cta.FontColor = kCellWhite;
  cta.FontSize = 16;
  cta.FontFamily = u"DejaVu Sans";
  cta.Bold = true;
  cta.Align = mtaCenter;
  cta.HasInlineChrome = true;
  cta.InlineChromeAlign = mtaCenter;
  cta.InlineChromePaddingLeft = cta.InlineChromePaddingRight = 24;
  cta.InlineChromePaddingTop = cta.InlineChromePaddingBottom = 8;
  cta.InlineChromeOuterInsetTop = 8;
  add({20, 180, 580, 236}, cta, 2, 1);
  add({580, 180, 600, 236}, spacer, 2, 2);
  const char16_t* urls[] = {u"https://cdn.example.org/a.png", u"img/product.png", u"img/missing.png"};
  const char16_t* alts[] = {u"", u"Produktfoto", u""};
  for (int i = 0; i < 3; ++i) {
    THtmlLayoutCell image;
    image.ImageUrl = urls[i];
    image.ImageAlt = alts[i];
    image.ImageWidth = 180;
    image.ImageHeight = 50;
    image.FontFamily = u"DejaVu Sans";
    image.FontColor = 0xFF5F6368;
    image.FontSize = 12;
    image.PaddingLeft = image.PaddingRight = image.PaddingTop = 10;
    // Three columns of 200 px, so cell i starts at 200 · i; the last one ends at the table's right
    // edge, 600.
    add({200.0f * i, 240, 200.0f * (i + 1), 300}, image, 3, i);
  }
  THtmlLayoutCell rule;
  rule.BackgroundColor = 0xFFDADCE0;
  // The stated height is 2 although the cell's rectangle is 4 px high.
  rule.HeightPx = 2;
  add({0, 302, 600, 306}, rule, 4, 0);
  // A second pass, because each draw receives the lists of all cells and these must be complete
  // before the first one is painted.
  for (size_t i = 0; i < cells.size(); ++i)
    DrawTableCell(ARef, &b.Canvas(), rects[i], texts[i], cells[i], false, metas[i], static_cast<int32_t>(i), rects,
                  metas, cells);
  return b;
}

}  // namespace uHtmlViewerTableCellRender_test

TEST(HtmlTableCellRender, MailTableMatchesItsReferencePicture) {
  ZEF_NEEDS_PIL();
  auto context = std::make_shared<TFakeTablePaintContext>();
  // Both arguments are the same fake. The settings made through the reference therefore apply to
  // the cells, which are drawn through the shared pointer.
  const TBitmap b = PaintMailTable(*context, context);
  EXPECT_EQ(context->Count("DrawImagePlaceholder [Externes Bild blockiert]"), 1);
  EXPECT_EQ(context->Count("QueueImageLoad"), 2);  // the two local images; the blocked one never
  const zef::test::html::textpaint::TPicture got = zef::test::html::textpaint::ReadThroughPil(b);
  if (const char* out = std::getenv("ZEF_TABLE_PAINT_REFERENCE_OUT")) {
    // Written before the comparison, so the new picture is available even when the test goes on to
    // fail. It does not replace the reference by itself.
    zef::test::html::textpaint::WriteBytes(out, b.EncodePng());
  }
  const std::string refPath = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/table_mail_paint.png";
  zef::test::TTempDir dir;
  // The script turns the reference picture into text: width and height first, then one line for
  // each row of pixels.
  const zef::test::TRunResult r = zef::test::RunProgram(
      {"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py", refPath, dir.File("ref.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::ifstream in(dir.File("ref.txt"));
  int w = 0, h = 0;
  in >> w >> h;
  // The sizes must agree before the loops below, which use the reference's width and height to
  // read pixels from the new picture.
  ASSERT_EQ(w, got.W);
  ASSERT_EQ(h, got.H);
  // Glyph edges may differ by a font or rasteriser version: a channel tolerance and a few pixels.
  int off = 0;
  std::string row;
  for (int y = 0; y < h && in >> row; ++y)
    for (int x = 0; x < w; ++x) {
      // Each pixel is six hexadecimal digits without a separator, so pixel x begins at character 6
      // · x; pixel 2, for instance, takes characters 12 to 17.
      const uint32_t ref = static_cast<uint32_t>(std::stoul(row.substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
      const uint32_t now = got.At(x, y);
      for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((ref >> shift) & 255) - static_cast<int>((now >> shift) & 255)) > 48) {
          // A pixel counts once, however many of its channels are off, because the loop over the
          // channels ends here.
          ++off;
          break;
        }
    }
  // Half a percent of the picture may differ: 600 · 310 / 200 = 930 pixels.
  EXPECT_LE(off, w * h / 200) << "pixels off the reference: " << off;
}
