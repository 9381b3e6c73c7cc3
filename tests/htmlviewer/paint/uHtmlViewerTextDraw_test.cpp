// Drawing of token lists and text paint items: rounded images with fully cleared corners and a
// mask no larger than what shows, tab leaders, hidden items, and what a recording context is
// asked about images under the remote-content policy.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "tests/htmlviewer/HtmlTextPaintTestSupport.h"

using namespace zef::test;
using namespace zef::test::html::textpaint;

namespace uHtmlViewerTextDraw_test {

// Answers from a map of bitmaps and writes down every question.
class TRecordingContext : public IHtmlTextPaintItemDrawContext {
 public:
  bool Remote = true;
  std::map<std::u16string, TBitmap*> Cached;
  std::vector<std::string> Calls;

  bool IsRectVisible(const TRectF&) override { return true; }
  bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) override {
    Calls.push_back("cached " + Utf16ToUtf8(AUrl));
    const auto it = Cached.find(AUrl);
    ABitmap = it == Cached.end() ? nullptr : it->second;
    return ABitmap != nullptr;
  }
  void QueueImageLoad(const std::u16string& AUrl) override { Calls.push_back("queue " + Utf16ToUtf8(AUrl)); }
  bool AllowRemoteImages() override { return Remote; }
  bool IsRemoteUrl(const std::u16string& AUrl) override { return AUrl.rfind(u"https:", 0) == 0; }
  TRectF FitBitmapRect(float, float, const TRectF& ATarget, THtmlBackgroundSizeKind, bool, bool, float, float, float,
                       float, THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool, float,
                       float, float, float) override {
    Calls.push_back("fit");
    return ATarget;
  }
  void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap& ABitmap, const TRectF& AClip, const TRectF&,
                                   THtmlBackgroundRepeatKind) override {
    Calls.push_back("background");
    ACanvas->DrawBitmap(ABitmap, {0, 0, float(ABitmap.Width()), float(ABitmap.Height())}, AClip, 1, true);
  }
  void DrawSoftShadow(TCanvas*, const TRectF&, float) override { Calls.push_back("shadow"); }
};

TBitmap Solid(int32_t AW, int32_t AH, TAlphaColor AColor) {
  TBitmap b(AW, AH);
  b.Canvas().Clear(AColor);
  return b;
}

// The premultiplied BGRA bytes of a pixel.
std::array<uint8_t, 4> Raw(const TBitmap& B, int x, int y) {
  const uint8_t* p = B.Pixels() + size_t(y) * size_t(B.Stride()) + size_t(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace uHtmlViewerTextDraw_test

using namespace uHtmlViewerTextDraw_test;

TEST(HtmlTextDraw, RoundedBitmapClearsCutCornersCompletelyAndKeepsTinyRadiiUnmasked) {
  const TBitmap red = Solid(10, 10, 0xFFFF0000);
  {
    // Cut pixels must not add light on a black ground (kept colour with alpha 0 would).
    TBitmap out = Solid(40, 40, 0xFF000000);
    DrawRoundedBitmap(&out.Canvas(), &red, {0, 0, 40, 40}, 10);
    EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(out.Pixel(39, 39), 0xFF000000u);
    EXPECT_EQ(out.Pixel(20, 0), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(3, 3), 0xFFFF0000u);  // inside the circle of the corner
    // On a transparent ground the cut corner stays zero in all four channels.
    TBitmap clear(40, 40);
    clear.Canvas().Clear(0);
    DrawRoundedBitmap(&clear.Canvas(), &red, {0, 0, 40, 40}, 10);
    EXPECT_EQ(Raw(clear, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Raw(clear, 1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  }
  TBitmap tiny = Solid(20, 20, 0xFFFFFFFF);
  DrawRoundedBitmap(&tiny.Canvas(), &red, {0, 0, 20, 20}, 0.005f);
  EXPECT_EQ(tiny.Pixel(0, 0), 0xFFFF0000u);
  // A radius above half the smaller side becomes a pill.
  TBitmap pill = Solid(40, 20, 0xFFFFFFFF);
  DrawRoundedBitmap(&pill.Canvas(), &red, {0, 0, 40, 20}, 100);
  EXPECT_EQ(pill.Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(pill.Pixel(10, 1), 0xFFFF0000u);
  EXPECT_EQ(pill.Pixel(0, 10), 0xFFFF0000u);
}

TEST(HtmlTextDraw, RoundedBitmapOfAHugeRectangleMasksOnlyWhatTheClipShows) {
  // 100,000 px square would ask for 40 GB of mask (and cairo stops at 32,767 px); the visible
  // 60 x 60 corner is all that is made, with the corner cut as on the full grid.
  const TBitmap red = Solid(10, 10, 0xFFFF0000);
  TBitmap out = Solid(60, 60, 0xFF000000);
  DrawRoundedBitmap(&out.Canvas(), &red, {0, 0, 100000, 100000}, 40);
  EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(out.Pixel(5, 5), 0xFF000000u);
  EXPECT_EQ(out.Pixel(40, 0), 0xFFFF0000u);
  EXPECT_EQ(out.Pixel(59, 59), 0xFFFF0000u);
  // The far corner, visible through a translated canvas, is cut too.
  TBitmap far = Solid(60, 60, 0xFF000000);
  far.Canvas().Translate(-99940, -99940);
  DrawRoundedBitmap(&far.Canvas(), &red, {0, 0, 100000, 100000}, 40);
  EXPECT_EQ(far.Pixel(59, 59), 0xFF000000u);
  EXPECT_EQ(far.Pixel(0, 0), 0xFFFF0000u);
}

TEST(HtmlTextDraw, DotLeaderRepeatsAsOftenAsItFits) {
  const float w = MeasureHtmlTextRunsWidth(nullptr, u". ", 0, kPaintFamily, mtdLtr, 12, 0);
  ASSERT_GT(w, 0.1f);
  const auto copies = [&](float AWidth) {
    const std::u16string text = HtmlTabLeaderText(hetlDots, 0, kPaintFamily, AWidth, 12);
    EXPECT_LE(MeasureHtmlTextRunsWidth(nullptr, text, 0, kPaintFamily, mtdLtr, 12, 0), AWidth + 0.05f);
    return text.size() / 2;
  };
  EXPECT_EQ(copies(14 * w + w / 2), 14u);
  EXPECT_EQ(copies(14 * w), 14u);
  EXPECT_EQ(copies(w * 0.9f), 0u);
  EXPECT_EQ(copies(1e9f), kMaxTabLeaderCopies);
  EXPECT_EQ(HtmlTabLeaderText(hetlNone, 0, kPaintFamily, 100, 12), u"");
  EXPECT_EQ(HtmlTabLeaderText(hetlDashes, 0, kPaintFamily, 0.5f, 12), u"");
  const std::u16string middle = HtmlTabLeaderText(hetlMiddleDot, 0, kPaintFamily, 100, 12);
  ASSERT_GE(middle.size(), 2u);
  EXPECT_EQ(middle.substr(0, 2), u"\u00B7 ");

  // Drawn inside the tab token's rectangle only.
  THtmlTextLayoutToken tab;
  tab.IsTabStop = true;
  tab.TabLeader = hetlUnderline;
  tab.Rect = {10, 0, 60, 20};
  tab.EditStyle()->FontSize = 12;
  tab.EditStyle()->FontFamily = kPaintFamily;
  tab.EditStyle()->FontColor = 0xFF000000;
  TBitmap out = Solid(80, 20, 0xFFFFFFFF);
  DrawHtmlTextTokens(nullptr, &out.Canvas(), {tab});
  int inside = 0, outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) (x >= 10 && x < 60 ? inside : outside) += out.Pixel(x, y) != 0xFFFFFFFFu ? 1 : 0;
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

TEST(HtmlTextDraw, PaintItemAsksTheContextAndRespectsRemoteImagesAndHiding) {
  TBitmap tile = Solid(4, 4, 0xFF00FF00);
  THtmlPaintItem item;
  item.Rect = {0, 0, 30, 20};
  item.FillColor = 0xFFFF0000;
  item.HasShadow = true;

  struct TCase {
    const char* Name;
    std::u16string Key;
    bool AllowRemote, Cached;
    std::vector<std::string> Calls;
    TAlphaColor Centre;
  } cases[] = {
      {"remote, forbidden", u"https://x/a.png", false, true, {"shadow"}, 0xFFFF0000},
      {"remote, allowed and cached", u"https://x/a.png", true, true,
       {"shadow", "cached https://x/a.png", "fit", "background"}, 0xFF00FF00},
      {"local, not cached", u"cid:a", false, false, {"shadow", "cached cid:a", "queue cid:a"}, 0xFFFF0000},
      {"blank key", u"  ", false, true, {"shadow"}, 0xFFFF0000},
  };
  for (const TCase& c : cases) {
    TRecordingContext ctx;
    ctx.Remote = c.AllowRemote;
    if (c.Cached) ctx.Cached[c.Key] = &tile;
    item.EditBackground().BackgroundImageKey = c.Key;
    TBitmap out = Solid(40, 30, 0xFFFFFFFF);
    DrawHtmlTextPaintItem(&ctx, &out.Canvas(), item);
    EXPECT_EQ(ctx.Calls, c.Calls) << c.Name;
    EXPECT_EQ(out.Pixel(15, 10), c.Centre) << c.Name;
  }
  // Hidden: nothing at all, not even the background or the shadow.
  item.VisibilityHidden = true;
  TRecordingContext ctx;
  TBitmap out = Solid(40, 30, 0xFFFFFFFF);
  DrawHtmlTextPaintItem(&ctx, &out.Canvas(), item);
  EXPECT_TRUE(ctx.Calls.empty());
  EXPECT_EQ(out.Pixel(15, 10), 0xFFFFFFFFu);
}

TEST(HtmlTextDraw, TokenListDrawsCachedImagesQueuesMissingOnesAndSkipsControls) {
  TBitmap tile = Solid(4, 4, 0xFF0000FF);
  THtmlTextLayoutToken cached, missing, control, text;
  cached.Kind = missing.Kind = mlrImage;
  cached.EditItem().ImageKey = u"cid:here";
  cached.Rect = {0, 0, 10, 10};
  missing.EditItem().ImageKey = u"cid:later";
  missing.Rect = {20, 0, 30, 10};
  control.Kind = mlrFormControl;
  control.Rect = {0, 12, 30, 20};
  control.EditStyle()->BackgroundColor = 0xFFFF0000;
  text.Text = u"x";
  text.Rect = {32, 0, 40, 10};
  text.EditStyle()->FontSize = 8;
  text.EditStyle()->BackgroundColor = 0xFFFFFF00;
  TRecordingContext ctx;
  ctx.Cached[u"cid:here"] = &tile;
  TBitmap out = Solid(40, 20, 0xFFFFFFFF);
  DrawHtmlTextTokens(&ctx, &out.Canvas(), {cached, missing, control, text});
  EXPECT_EQ(ctx.Calls, (std::vector<std::string>{"cached cid:here", "cached cid:later", "queue cid:later"}));
  EXPECT_EQ(out.Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(out.Pixel(25, 5), 0xFFFFFFFFu);   // left empty until loaded
  EXPECT_EQ(out.Pixel(15, 15), 0xFFFFFFFFu);  // controls are drawn elsewhere
  EXPECT_EQ(out.Pixel(39, 1), 0xFFFFFF00u);   // the token's own background
  // Without a context images are neither drawn nor loaded, text still is.
  TBitmap bare = Solid(40, 20, 0xFFFFFFFF);
  DrawHtmlTextTokens(nullptr, &bare.Canvas(), {cached, text});
  EXPECT_EQ(bare.Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(bare.Pixel(39, 1), 0xFFFFFF00u);
}

TEST(HtmlTextDraw, TextIndentKeepsTwelvePixelsBeforeTheRightEdge) {
  THtmlPaintItem item;
  item.Rect = {0, 0, 100, 20};
  item.Text = u"l";
  item.FontSize = 14;
  item.FontFamily = kPaintFamily;
  item.FontColor = 0xFF000000;
  item.TextIndent = 500;
  TRecordingContext ctx;
  TBitmap out = Solid(100, 20, 0xFFFFFFFF);
  DrawHtmlTextPaintItem(&ctx, &out.Canvas(), item);
  int first = -1;
  for (int x = 0; x < 100 && first < 0; ++x)
    for (int y = 0; y < 20; ++y)
      if (out.Pixel(x, y) != 0xFFFFFFFFu) {
        first = x;
        break;
      }
  EXPECT_GE(first, 88);
  EXPECT_LT(first, 92);
}
