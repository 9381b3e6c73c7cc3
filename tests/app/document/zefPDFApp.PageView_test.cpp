/*
 * Drives TzpPageView inside a form with small PDFs built in memory and checks its layout, zoom,
 * navigation, page cache, selection and search. TViewFixture wires the form, the view and a
 * TzpDocument together and replaces the view's clock with its own counter, so time passes only
 * when a test moves it. Rendering is started by hand, either by firing the render timer, which
 * works page by page, or by RenderVisibleNow, which does not wait for it. After a change to the
 * document a test calls DocumentChanged before it looks at the view again. Two tests compare the
 * result with pdftoppm and pdftotext run on the same pages.
 */
#include "app/document/zefPDFApp.PageView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_PageView_test {

namespace {

using zef::test::MakePdf;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::ToBytes;
using zef::test::TTempDir;

// W and H are the MediaBox size in points. The view shows 96 pixels per 72 points at zoom 1, so
// the default page measures 400 × 600 there. Content is a raw, uncompressed content stream and may
// be empty.
struct TPage {
  double W = 300, H = 450;
  std::string Content;
};

// One Helvetica font shared by all pages.
std::string PagesPdf(const std::vector<TPage>& APages) {
  // Object numbers are the index plus one: 1 is the catalog, 2 the page tree and 3 the font. Entry
  // 2 stays blank until the loop has collected the page references.
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "",
                                   "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
  std::string kids;
  for (size_t i = 0; i < APages.size(); ++i) {
    // Each page takes two objects, itself and then its content: page 0 gets 4 and 5, page 2 gets 8
    // and 9. The two push_back calls must keep this order, or the references point at the wrong
    // objects.
    const int page = static_cast<int>(4 + 2 * i);
    kids += std::to_string(page) + " 0 R ";
    const TPage& p = APages[i];
    objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.W) + " " + std::to_string(p.H) +
                   "] /Contents " + std::to_string(page + 1) + " 0 R /Resources <</Font <</F1 3 0 R>>>>>>");
    // Length counts the content alone; the line break before endstream is not part of it.
    objs.push_back("<</Length " + std::to_string(p.Content.size()) + ">>stream\n" + p.Content + "\nendstream");
  }
  // With no pages this gives an empty Kids array and Count 0, which the last part of the hostile
  // pages test relies on.
  objs[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + ">>";
  return MakePdf(objs);
}

// Position is in points from the lower left corner of the page. The string goes between the
// parentheses unescaped, so it must hold no backslash and no unbalanced parenthesis.
std::string Text(double x, double y, const std::string& s, int size = 12) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s +
         ") Tj ET\n";
}

// A window of 600 × 500 with the view filling it and a document loaded from the pages.
struct TViewFixture {
  std::unique_ptr<TForm> Form;
  // Created with the form as its owner, so the fixture holds a plain pointer and does not delete
  // it.
  TzpPageView* View = nullptr;
  TzpDocument Doc;
  uint64_t Now = 100000;

  explicit TViewFixture(const std::vector<TPage>& APages, int32_t AWidth = 600, int32_t AHeight = 500) {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetClientWidth(AWidth);
    Form->SetClientHeight(AHeight);
    View = new TzpPageView(Form.get());
    View->SetParent(Form.get());
    View->SetAlign(TAlignLayout::Client);
    // The lambda keeps the address of this fixture, so a fixture must stay where it was built for
    // as long as its view lives.
    View->SetTickSource([this] { return Now; });
    Doc.LoadPdf("t.pdf", ToBytes(PagesPdf(APages)), "");
    View->SetDocument(&Doc);
  }
  // Fires the render timer every 10 ms of the fake clock until it stops (bounded).
  int Settle() {
    // The bound of 1000 ticks is 10 seconds of fake time; a timer that never stops ends the loop
    // there instead of hanging the test.
    int ticks = 0;
    while (View->RenderTimer()->Enabled() && ticks < 1000) {
      Now += 10;
      View->RenderTimer()->Fire();
      ++ticks;
    }
    return ticks;
  }
  float BoxW() const { return View->Box()->Width(); }
  float BoxH() const { return View->Box()->Height(); }
};

// Only lends its name to reach the inherited KeyDown from outside; no object of this type is made.
class TKeyView : public TzpPageView {
 public:
  using TzpPageView::KeyDown;
};

// KeyDown takes key and character by reference and may change them. The copies here hide that from
// the caller, so a test that wants to know whether a key was used up has to call KeyDown itself.
void Key(TzpPageView* V, uint16_t AKey, TShiftState AShift = 0) {
  uint16_t k = AKey;
  char32_t ch = 0;
  // Through a member pointer: the view is no TKeyView, so a downcast would be undefined.
  void (TzpPageView::*keyDown)(uint16_t&, char32_t&, TShiftState) = &TKeyView::KeyDown;
  (V->*keyDown)(k, ch, AShift);
}

std::vector<TPage> Pages(int n, double w = 300, double h = 450) {
  std::vector<TPage> out(static_cast<size_t>(n));
  for (TPage& p : out) p.W = w, p.H = h;
  return out;
}

TEST(PageView, ANewViewStartsFittedToTheWidth) {
  TViewFixture f(Pages(5));
  TzpPageView* v = f.View;
  EXPECT_EQ(v->ZoomMode(), zmFitWidth);
  EXPECT_EQ(v->CurrentPage(), 0);
  EXPECT_EQ(v->HitIndex(), -1);
  EXPECT_EQ(v->HitCount(), 0);
  EXPECT_EQ(v->SelectionPage(), -1);
  EXPECT_EQ(v->Background(), ZpBlend(ZpPalette().Navigation, ZpPalette().Text, 0.08f));
  const TRectF r = v->PageRect(0);
  EXPECT_NEAR(r.Width(), f.BoxW() - 24, 0.01);
  EXPECT_TRUE(v->VertBarVisible());
  EXPECT_FALSE(v->HorzBarVisible());
  EXPECT_NEAR(v->ContentSize().X, f.BoxW(), 0.01);
  // Setting the document lays the pages out but renders nothing yet.
  EXPECT_EQ(v->RenderedCount(), 0);
}

// A fitted view that changes its size keeps the reader's page: a presentation goes to its page
// while its window is still small and is then put to full screen; a view fitted to the width
// keeps the page it showed.
TEST(PageView, AFittedViewKeepsItsPageWhenResized) {
  for (const TzpZoomMode mode : {zmFitPage, zmFitWidth}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Four default pages in a window far smaller than any of them at full size, as before a switch
    // to full screen.
    TViewFixture f({{}, {}, {}, {}}, 40, 30);
    f.View->SetZoomMode(mode);
    f.View->GoToPage(1);
    // Width and height change one after the other, so the view may pass through a size that is
    // neither the old nor the new one and must still hold on to page 1.
    f.Form->SetClientWidth(800);
    f.Form->SetClientHeight(600);
    f.Form->Realign();
    EXPECT_EQ(f.View->CurrentPage(), 1);
    const float top = f.View->TestScrollOffset().Y;
    // Page 0 has to end at or above the top of the viewport and page 1 has to start within 20
    // units below it, so page 1 is the first page seen.
    EXPECT_LE(f.View->PageRect(0).Bottom, top);
    EXPECT_GE(f.View->PageRect(1).Top, top);
    EXPECT_LT(f.View->PageRect(1).Top - top, 20);
  }
}

TEST(PageView, ArrangementZoomRotationAndNavigation) {
  TViewFixture f(Pages(5));
  TzpPageView* v = f.View;
  v->SetZoom(0.5);
  // The second flag sets the first page apart: without it the rows are 0-1, 2-3 and 4, with it
  // they are 0, 1-2 and 3-4.
  v->SetTwoPage(true, false);
  EXPECT_FLOAT_EQ(v->PageRect(0).Top, v->PageRect(1).Top);
  EXPECT_FLOAT_EQ(v->PageRect(2).Top, v->PageRect(3).Top);
  EXPECT_GT(v->PageRect(4).Top, v->PageRect(3).Top);
  v->SetTwoPage(true, true);
  EXPECT_LT(v->PageRect(0).Top, v->PageRect(1).Top);
  EXPECT_FLOAT_EQ(v->PageRect(1).Top, v->PageRect(2).Top);
  EXPECT_FLOAT_EQ(v->PageRect(3).Top, v->PageRect(4).Top);
  v->SetTwoPage(false, false);

  // The zoom range ends at 8 and 0.1. A step in from 7 is cut to 8 and a further one changes
  // nothing; the same holds for a step out at 0.1.
  v->SetZoom(7);
  v->ZoomIn();
  EXPECT_DOUBLE_EQ(v->Zoom(), 8);
  v->ZoomIn();
  EXPECT_DOUBLE_EQ(v->Zoom(), 8);
  v->SetZoom(0.1);
  v->ZoomOut();
  EXPECT_NEAR(v->Zoom(), 0.1, 1e-9);
  // Rotation is brought into the range from 0 to below 360: -90 becomes 270 and 450 becomes 90.
  v->SetRotation(-90);
  EXPECT_EQ(v->Rotation(), 270);
  v->SetRotation(450);
  EXPECT_EQ(v->Rotation(), 90);
  v->SetRotation(0);

  v->SetZoom(1);
  v->GoToPage(3);
  EXPECT_EQ(v->CurrentPage(), 3);
  // A page that is gone to keeps a gap of 12 above it.
  EXPECT_FLOAT_EQ(v->TestScrollOffset().Y, v->PageRect(3).Top - 12);
  // The second argument is a height on the page in PDF points. That point lands 8 units below the
  // top of the viewport, and PdfToView already takes the scroll offset into account.
  v->GoToPage(2, 300);
  EXPECT_NEAR(v->PdfToView(2, {0, 300}).Y, 8, 0.01);
  EXPECT_EQ(v->CurrentPage(), 2);
  v->GoToPage(7);  // outside the layout: nothing
  EXPECT_EQ(v->CurrentPage(), 2);
  v->SetZoom(0.5);
  v->GoToPage(4);  // the range ends before the last page reaches the top
  EXPECT_EQ(v->CurrentPage(), 4);
  // The offset is cut to the content height less the box height, while the current page is still
  // the one asked for and not the one at the top.
  EXPECT_FLOAT_EQ(v->TestScrollOffset().Y, v->ContentSize().Y - f.BoxH());

  Key(v, vk::Home, ssCtrl);
  EXPECT_FLOAT_EQ(v->TestScrollOffset().Y, 0);
  EXPECT_EQ(v->CurrentPage(), 0);
  Key(v, vk::PageDown);
  // A tenth of the old view stays visible, so a box 500 high moves by 450.
  EXPECT_NEAR(v->TestScrollOffset().Y, 0.9 * f.BoxH(), 0.01);
  Key(v, vk::End, ssCtrl);
  EXPECT_EQ(v->CurrentPage(), 4);
  uint16_t home = vk::Home;
  char32_t ch = 0;
  void (TzpPageView::*keyDown)(uint16_t&, char32_t&, TShiftState) = &TKeyView::KeyDown;
  (v->*keyDown)(home, ch, 0);
  EXPECT_EQ(home, vk::Home);  // left to other handlers

  bool handled = false;
  // One wheel notch is 120. With Ctrl it zooms by a factor of 1.25, from 0.5 to 0.625; without
  // Ctrl it scrolls by 60, cut at the end of the content.
  v->Box()->OnMouseWheel(v->Box(), ssCtrl, 120, handled);
  EXPECT_TRUE(handled);
  EXPECT_NEAR(v->Zoom(), 0.625, 1e-6);
  const float y = v->TestScrollOffset().Y;
  v->Box()->OnMouseWheel(v->Box(), 0, -120, handled);
  EXPECT_NEAR(v->TestScrollOffset().Y, std::min(y + 60, v->ContentSize().Y - f.BoxH()), 0.01);
}

TEST(PageView, ZoomStepsHoldRenderingAndTheTimerKeepsPagesNearTheViewport) {
  TViewFixture f(Pages(3));
  TzpPageView* v = f.View;
  v->RenderVisibleNow();
  const int32_t visible = v->RenderedCount();
  ASSERT_GT(visible, 0);
  // Steps at 0, 100 and 200 ms: old images stay, stretched, until 180 ms after the last.
  v->ZoomIn();
  f.Now += 100;
  v->ZoomIn();
  f.Now += 100;
  v->ZoomIn();
  // The last step came at 200 ms, so the hold runs to 380 ms. The clock now stands at 379, one
  // short of it. RenderedCount is 0 although the cache still has an entry, as images made for the
  // old zoom do not count.
  f.Now += 179;
  v->RenderTimer()->Fire();
  EXPECT_EQ(v->RenderedCount(), 0);
  EXPECT_NE(v->Cache().Find(0), nullptr);  // still painted, stretched
  f.Now += 1;
  v->RenderTimer()->Fire();
  EXPECT_EQ(v->RenderedCount(), 1);  // one page per tick
  f.Settle();
  EXPECT_EQ(v->RenderedCount(), 1);  // the one page that fills the viewport now
  EXPECT_FALSE(v->RenderTimer()->Enabled());

  // Steps every 150 ms keep extending the hold, but never past 600 ms after the first.
  const uint64_t start = f.Now;
  for (int i = 0; i < 5; ++i) {
    f.Now = start + 150 * static_cast<uint64_t>(i);
    v->ZoomOut();
  }
  // The last step was made at 600 ms, so the clock goes back by one here. Counted from that step
  // alone the hold would last until 780 ms; a page rendered at 600 shows that the cap has ended
  // it.
  f.Now = start + 599;
  v->RenderTimer()->Fire();
  EXPECT_EQ(v->RenderedCount(), 0);
  f.Now = start + 600;
  v->RenderTimer()->Fire();
  EXPECT_EQ(v->RenderedCount(), 1);
}

TEST(PageView, AfterScrollingToPageFiftyOnlyItsNeighboursStayCached) {
  TViewFixture f(Pages(100, 150, 150));
  TzpPageView* v = f.View;
  v->SetZoom(3);  // 600 pixels a page: one page fills the viewport
  // One timer tick for each page passed leaves a trail of rendered pages behind, which the cache
  // has to drop as the view moves on.
  for (int32_t k = 0; k <= 50; ++k) {
    v->GoToPage(k);
    f.Now += 10;
    v->RenderTimer()->Fire();
  }
  v->GoToPage(50);
  f.Settle();
  const std::vector<int32_t> kept = v->Cache().Pages();
  ASSERT_FALSE(kept.empty());
  // Up to three pages on either side of the current one may stay.
  for (int32_t k : kept) {
    EXPECT_GE(k, 47);
    EXPECT_LE(k, 53);
  }
  EXPECT_NE(v->Cache().Find(50), nullptr);
}

TEST(PageView, NothingRendersWhileBusy) {
  TViewFixture f(Pages(2));
  TzpPageView* v = f.View;
  ZpBusy(
      "Prüfen",
      [&] {
        // The timer fires but must not render, and it has to stay enabled, or nothing would bring
        // the pages up once the work is done.
        for (int i = 0; i < 5; ++i) v->RenderTimer()->Fire();
        EXPECT_EQ(v->Cache().Count(), 0);
        EXPECT_TRUE(v->RenderTimer()->Enabled());
      },
      true);
  v->RenderTimer()->Fire();
  EXPECT_EQ(v->Cache().Count(), 1);
}

// Our RGBA pixels of a bitmap's rectangle.
TBytes Crop(const TBitmap& B, int32_t X, int32_t Y, int32_t W, int32_t H) {
  TBytes out;
  out.reserve(static_cast<size_t>(W) * H * 4);
  for (int32_t y = Y; y < Y + H; ++y)
    for (int32_t x = X; x < X + W; ++x) {
      // A pixel holds alpha, red, green and blue from the highest byte down, so 0xFF336699 is
      // written as 33 66 99 FF. The rectangle has to lie within the bitmap.
      const TAlphaColor c = B.Pixel(x, y);
      out.push_back(static_cast<uint8_t>(c >> 16));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 24));
    }
  return out;
}

// Text, a filled rectangle and a diagonal stroke, so that a comparison covers all three kinds of
// painting. Everything lies within 300 × 450 points.
std::string Drawing() {
  return Text(30, 380, "Rechnung Nr. 4711", 20) + Text(30, 340, "Menge und Preis") +
         "0.2 0.4 0.8 rg 30 100 150 80 re f 0 0 0 RG 2 w 20 20 m 280 200 l S\n";
}

TEST(PageView, RenderedPagesMatchPdftoppm) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  std::vector<TPage> pages = {{450, 600, Drawing()}};
  // At zoom 1 the page of 450 × 600 points is 600 × 800 pixels, and this window is large enough
  // for one screenshot to hold all of it.
  TViewFixture f(pages, 700, 900);
  TzpPageView* v = f.View;
  v->SetZoom(1);
  v->RenderVisibleNow();
  EXPECT_EQ(v->RenderedCount(), 1);
  const std::string pdf = dir.File("p.pdf");
  zef::test::WriteText(pdf, PagesPdf(pages));
  const std::string ref = zef::test::RenderWithPdftoppm(pdf, 0, 96, dir.File("ref"));
  ASSERT_FALSE(ref.empty());
  const TBitmap grab = v->Box()->MakeScreenshot();
  const TRectF r = v->PageRect(0);
  const TPointF s = v->TestScrollOffset();
  // PageRect is in content coordinates; taking off the scroll offset gives the place in the
  // screenshot, rounded to whole pixels so that both pictures line up.
  const int32_t x = static_cast<int32_t>(std::lround(r.Left - s.X)), y = static_cast<int32_t>(std::lround(r.Top - s.Y));
  const TBytes px = Crop(grab, x, y, 600, 800);
  const auto diff = zef::test::CompareWithPng(px, 600, 800, ref);
  EXPECT_TRUE(diff.SameSize) << diff.Message;
  EXPECT_LT(diff.DifferentFraction, 0.01) << diff.Message;

  // At zoom 8 the page is tiled; a tile equals the same area of pdftoppm at 768 dpi.
  v->SetZoom(8);
  v->RenderVisibleNow();
  const TzpCacheEntry* e = v->Cache().Find(0);
  ASSERT_TRUE(e && e->Tiled && !e->Tiles.empty());
  // The key is column and row of the tile, so times 512 it is the pixel position that pdftoppm is
  // given. The width check ensures that this tile is not a narrower one from the right edge.
  const auto& [key, tile] = *e->Tiles.begin();
  ASSERT_EQ(tile->Width(), 512);
  const auto run = RunProgram({"pdftoppm", "-r", "768", "-f", "1", "-l", "1", "-x", std::to_string(key.first * 512),
                               "-y", std::to_string(key.second * 512), "-W", "512", "-H", "512", "-png",
                               "-singlefile", pdf, dir.File("tile")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const auto tdiff = zef::test::CompareWithPng(PdfSkImagePixels(tile), 512, 512, dir.File("tile.png"));
  EXPECT_TRUE(tdiff.SameSize) << tdiff.Message;
  EXPECT_LT(tdiff.DifferentFraction, 0.01) << tdiff.Message;
}

TEST(PageView, AnA2PageAtZoomEightOnADenseScreenStaysWithinCapAndBudget) {
  TViewFixture f({{1190.55, 1683.78, Drawing()}});
  TzpPageView* v = f.View;
  v->SetTestScreenScale(2);
  // Zoom 8 at screen scale 2 gives 16 × 96 / 72 pixels a point, about 25,398 × 35,921 or 912
  // million pixels. The entry therefore keeps a reduced image of the whole page as well as sharp
  // tiles.
  v->SetZoom(8);
  v->RenderVisibleNow();
  EXPECT_EQ(v->RenderedCount(), 1);
  const TzpCacheEntry* e = v->Cache().Find(0);
  ASSERT_TRUE(e && e->Tiled && e->Image);
  EXPECT_GT(static_cast<double>(e->PixelWidth) * e->PixelHeight, 800e6);
  EXPECT_LE(static_cast<double>(e->Image->Width()) * e->Image->Height(), kZpMaxPageImagePixels);
  for (const auto& [k, t] : e->Tiles) EXPECT_LE(t->Width() * t->Height(), kZpTileSize * kZpTileSize);
  EXPECT_LE(v->Cache().Bytes(), v->Cache().Budget());
  const TBitmap grab = v->Box()->MakeScreenshot();  // paints backdrop and tiles without rendering
  EXPECT_EQ(v->RenderedCount(), 1);
}

TEST(PageView, DraggingOverTwoLinesSelectsWhatPdftotextReadsThere) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  std::vector<TPage> pages = {{300, 450, Text(30, 400, "Erste Zeile hier") + Text(30, 380, "Zweite Zeile dort") +
                                             Text(30, 200, "Fern unten")}};
  TViewFixture f(pages);
  TzpPageView* v = f.View;
  v->SetZoom(1);
  // The drag starts left of the first line, which begins at 30, and ends right of the second, so
  // both are taken whole. The heights 404 and 384 lie just above the baselines 400 and 380.
  const TPointF a = v->PdfToView(0, {25, 404});
  const TPointF b = v->PdfToView(0, {290, 384});
  // The first argument of TestPointer is 0 for press, 1 for move and 2 for release.
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(1, b.X, b.Y);
  v->TestPointer(2, b.X, b.Y);
  ASSERT_TRUE(v->HasSelection());
  EXPECT_EQ(v->SelectionLines().size(), 2u);
  const std::string pdf = dir.File("s.pdf");
  // The tool reads the same pages from disk. Its area of 35 points from 40 down covers the heights
  // 410 to 375 on this page of 450, which takes in the two upper lines but not the one at 200.
  zef::test::WriteText(pdf, PagesPdf(pages));
  // pdftotext's area: points from the top-left corner.
  const auto run = RunProgram({"pdftotext", "-x", "0", "-y", "40", "-W", "300", "-H", "35", pdf, dir.File("s.txt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // The tool ends its output with a line break and a form feed, which are cut off; the break
  // between the two lines stays and has to match.
  std::string ref = ReadText(dir.File("s.txt"));
  while (!ref.empty() && (ref.back() == '\n' || ref.back() == '\f')) ref.pop_back();
  EXPECT_EQ(v->SelectedText(), ref);
  // A click without moving leaves no selection.
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(2, a.X, a.Y);
  EXPECT_FALSE(v->HasSelection());
  // Shift-press extends a selection from its first character.
  const TPointF m = v->PdfToView(0, {45, 404});
  v->TestPointer(0, a.X, a.Y);
  v->TestPointer(1, m.X, m.Y);
  v->TestPointer(2, m.X, m.Y);
  EXPECT_EQ(v->SelectedText(), "Ers");
  // TestPointer has no parameter for modifier keys, so the press with Shift goes straight to the
  // handler of the box.
  v->Box()->OnMouseDown(v->Box(), mbLeft, ssShift, b.X, b.Y);
  v->TestPointer(1, b.X, b.Y);
  v->TestPointer(2, b.X, b.Y);
  EXPECT_EQ(v->SelectedText(), ref);
  v->SelectAllOnPage();
  EXPECT_EQ(v->SelectionPage(), 0);
}

TEST(PageView, SearchShowsTheNextHitFromTheCurrentPageAndWraps) {
  std::vector<TPage> pages = Pages(7);
  pages[1].Content = Text(40, 300, "Das Ziel liegt hier");
  pages[5].Content = Text(40, 100, "Noch ein Ziel");
  TViewFixture f(pages);
  TzpPageView* v = f.View;
  v->SetZoom(1);
  v->GoToPage(3);
  // The search ignores case here, as the pages hold the word with a capital. Hits are numbered in
  // page order, 0 on page 1 and 1 on page 5, whatever page the search starts from.
  EXPECT_EQ(v->Search("ziel", false), 2);
  EXPECT_EQ(v->HitIndex(), 1);  // page 5 first
  // This point lies on the word that was found, so its height shows whether the view has scrolled
  // the hit into sight.
  const TPointF hit = v->PdfToView(5, {60, 105});
  EXPECT_GE(hit.Y, 0);
  EXPECT_LE(hit.Y, f.BoxH());
  v->SearchNext(false);
  EXPECT_EQ(v->HitIndex(), 0);  // wrapped to page 1
  // True searches backwards, and going back from hit 0 wraps round to the last one.
  v->SearchNext(true);
  EXPECT_EQ(v->HitIndex(), 1);
  EXPECT_EQ(v->Search("", false), 0);
  EXPECT_EQ(v->HitCount(), 0);
  v->ShowHit(2, {});
  EXPECT_EQ(v->CurrentPage(), 2);
  v->ShowHit(40, {TpdfQuad::FromRect(TpdfRect::Create(0, 0, 10, 10))});  // not a page of the layout
  EXPECT_EQ(v->HitCount(), 0);
}

TEST(PageView, HitsAndSelectionOnPagesDeletedSinceAreLeftAlone) {
  std::vector<TPage> pages = Pages(6);
  pages[1].Content = Text(40, 300, "Ziel eins");
  pages[4].Content = Text(40, 300, "Ziel vier");
  TViewFixture f(pages);
  TzpPageView* v = f.View;
  ASSERT_EQ(v->Search("Ziel", true), 2);
  v->GoToPage(4);
  v->SelectAllOnPage();
  ASSERT_EQ(v->SelectionPage(), 4);
  f.Doc.BeginChange();
  // The new file has pages 0 to 2 only, so both the selection and the second hit now refer to a
  // page that is not there.
  f.Doc.ReloadFrom(ToBytes(PagesPdf({pages[0], pages[1], pages[2]})), "");
  f.Doc.EndChange();
  v->DocumentChanged();
  EXPECT_EQ(v->SelectionPage(), -1);  // its page is gone
  EXPECT_EQ(v->HitCount(), 2);        // hits stay until the next search
  v->SearchNext(false);
  EXPECT_EQ(v->HitIndex(), 0);
  v->SearchNext(false);
  EXPECT_EQ(v->HitIndex(), 0);  // the hit on page 4 is passed over
  // The list of hits still names page 4, so rendering and painting have to cope with a hit that
  // has no page in the layout.
  v->RenderVisibleNow();
  v->Box()->MakeScreenshot();
  // A selection on a page that still exists survives a change.
  v->GoToPage(1);
  v->SelectAllOnPage();
  f.Doc.Changed();
  v->DocumentChanged();
  EXPECT_EQ(v->SelectionPage(), 1);
  EXPECT_EQ(v->SelectedText(), "Ziel eins");
}

TEST(PageView, HostilePagesShowWithoutHarm) {
  {
    // 14,400 points square: tiled at zoom 1, fitted far below.
    TViewFixture f({{14400, 14400, Text(100, 100, "Riesig", 400)}});
    f.View->RenderVisibleNow();
    EXPECT_EQ(f.View->RenderedCount(), 1);
    f.View->SetZoom(1);
    f.View->RenderVisibleNow();
    EXPECT_EQ(f.View->RenderedCount(), 1);
    // 14,400 points are 19,200 pixels at zoom 1, or about 369 million for the square page, which
    // is why it is tiled here.
    EXPECT_TRUE(f.View->Cache().Find(0)->Tiled);
    EXPECT_LE(f.View->Cache().Bytes(), kZpCacheBudgetBytes);
  }
  {
    // The string never closes and so swallows the operators after it. The page still has to count
    // as rendered, and painting must not fail.
    TViewFixture f({{300, 450, "BT /F1 12 Tf (((unbalanced ] >> Tj q q q 1 0 0 cm BI ID"}});
    f.View->RenderVisibleNow();
    EXPECT_EQ(f.View->RenderedCount(), 1);
    f.View->Box()->MakeScreenshot();
  }
  {
    TViewFixture f({});
    TzpPageView* v = f.View;
    EXPECT_EQ(v->LaidOutPageCount(), 0);
    // Without pages only the margin of 12 is left as height.
    EXPECT_FLOAT_EQ(v->ContentSize().Y, 12);
    v->GoToPage(0);
    EXPECT_EQ(v->CurrentPage(), 0);
    v->RenderVisibleNow();
    EXPECT_EQ(v->RenderedCount(), 0);
    EXPECT_EQ(v->Search("x", false), 0);
    // With nothing to render the timer has to switch itself off.
    f.Settle();
    EXPECT_FALSE(v->RenderTimer()->Enabled());
    v->Box()->MakeScreenshot();
  }
}

}  // namespace

}  // namespace zefPDFApp_PageView_test
