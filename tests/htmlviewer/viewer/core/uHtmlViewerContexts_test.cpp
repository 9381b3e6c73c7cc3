// The viewer's table and text contexts: cell-height keys, the spacer test, the visibility band,
// and what each context does without a viewport.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerContexts_test {

using namespace zef::test::html;

// A viewport whose visible band is fixed; the shared image cache holds one image meanwhile.
class TFakeViewport : public TFakeViewerHost {
 public:
  const TBitmap* Image = nullptr;
  // The visible band is x 0 to 800 and y 1000 to 1600. The image cache is shared, so it is emptied
  // first and images stored by an earlier test cannot answer lookups here.
  TFakeViewport() {
    Visible = TRectF{0, 1000, 800, 1600};
    ResetViewerImageState();
    auto bitmap = std::make_unique<TBitmap>(640, 480);
    // The address has to be taken before the move below, which leaves the unique_ptr empty. Tests
    // compare it with the bitmap the contexts return.
    Image = bitmap.get();
    StoreDecodedViewerImage(u"cached.png", std::move(bitmap));
  }
  ~TFakeViewport() override { ResetViewerImageState(); }
};

TEST(HtmlViewerContexts, CellHeightKeys) {
  TFakeViewerHost host;
  host.Generation = 7;
  // The key functions take no host parameter. They reach the generation through this scope, which
  // is how host.Generation = 7 ends up as img=7 below.
  THtmlNestedLayoutScope generation;
  generation.SetHostViewport(&host);
  THtmlLayoutCell text;
  text.Text = u"plain";
  const std::u16string k = BuildBlockSceneCacheKey(text, text.Text);
  // The width enters the key in rounded hundredths of a pixel: 123.456 becomes 12345.6 and then
  // 12346, while 0.125 becomes exactly 12.5 and yields 12, so this half is not rounded up.
  EXPECT_EQ(MakeViewerCellHeightKey(text, 123.456f), u"cell-height|" + k + u"|w=12346");
  EXPECT_EQ(MakeViewerCellHeightKey(text, 0.125f), u"cell-height|" + k + u"|w=12");
  EXPECT_EQ(MakeViewerCellHeightWithBitmapKey(text, 123.456f, nullptr), u"cell-height|" + k + u"|w=12346");

  THtmlLayoutCell image;
  image.ImageUrl = u"a.png";
  const std::u16string ki = BuildBlockSceneCacheKey(image, image.Text);
  // Only a cell with an image carries the generation, so its key changes when the generation does,
  // while the key of a text cell stays the same.
  EXPECT_EQ(MakeViewerCellHeightKey(image, 123.456f), u"cell-height|" + ki + u"|w=12346|img=7");
  TBitmap bmp(640, 480);
  // A bitmap changes the prefix and adds its pixel size ahead of the generation, so heights
  // measured with and without it are kept under different keys.
  EXPECT_EQ(MakeViewerCellHeightWithBitmapKey(image, 123.456f, &bmp),
            u"cell-height-bmp|" + ki + u"|w=12346|bmp=640x480|img=7");
  // Without a bitmap the image part comes twice.
  EXPECT_EQ(MakeViewerCellHeightWithBitmapKey(image, 123.456f, nullptr),
            u"cell-height|" + ki + u"|w=12346|img=7|img=7");
}

TEST(HtmlViewerContexts, FlowKeysOfTheFastPassAreDeferred) {
  THtmlLayoutCell cell;
  cell.Text = u"x";
  auto flow = ViewerTableCellFlowContext();
  // Each call returns the same shared object, so the pass cannot be a property of the context. It
  // comes from the scope set up further down.
  EXPECT_EQ(flow.get(), ViewerTableCellFlowContext().get());
  const std::u16string plain = flow->MakeCellHeightKey(cell, 50);
  EXPECT_EQ(plain.find(u"deferred"), std::u16string::npos);
  TFakeViewerHost host;
  host.FastPass = true;
  THtmlNestedLayoutScope scope;
  scope.SetHostViewport(&host);
  EXPECT_EQ(flow->MakeCellHeightKey(cell, 50), plain + u"|deferred=1");
  EXPECT_TRUE(flow->MakeCellHeightWithBitmapKey(cell, nullptr, 50).ends_with(u"|deferred=1"));
  // The flag is read each time a key is built: changing it on the host is enough, without setting
  // the viewport again.
  host.FastPass = false;
  EXPECT_EQ(flow->MakeCellHeightKey(cell, 50), plain);
}

TEST(HtmlViewerContexts, SpacerCellsAndMarkerCounts) {
  THtmlLayoutCell spacer;
  // A height with no text and no image makes the cell a spacer. The copies below each add one
  // thing, a background image or a text, and either is enough to end that.
  spacer.HeightPx = 12;
  EXPECT_TRUE(IsExplicitSpacerTableCell(spacer));
  THtmlLayoutCell background = spacer;
  background.BackgroundImageUrl = u"bg.png";
  EXPECT_FALSE(IsExplicitSpacerTableCell(background));
  THtmlLayoutCell texted = spacer;
  texted.Text = u"a";
  EXPECT_FALSE(ViewerTableCellFlowContext()->IsExplicitSpacerCell(texted));
  EXPECT_EQ(ViewerTableCellFlowContext()->CountHtmlMarker(u"<tr><TR>", u"<TR", 32), 2);
}

TEST(HtmlViewerContexts, VisibilityBandHasA200PixelMargin) {
  TFakeViewport viewport;
  auto render = CreateViewerTableCellRenderContext(&viewport);
  // The render context also implements the token drawing interface, which is the one that has
  // IsRectVisible. A failed cast gives null, so the assertion must stop the test before the
  // pointer is used.
  auto* tokens = dynamic_cast<IHtmlTextTokenDrawContext*>(render.get());
  ASSERT_NE(tokens, nullptr);
  // Grown by 200 px on each side, the band runs from -200 to 1000 across and 800 to 1800 down. A
  // rectangle must overlap it, as touching an edge is not enough: a top of 1799.5 is visible, 1800
  // is not.
  const struct { TRectF Rect; bool Visible; } cases[] = {
      {{10, 1100, 50, 1120}, true},
      {{-300, 1100, -200, 1120}, false},  // the right edge touches the grown band's left edge
      {{-300, 1100, -199, 1120}, true},
      {{10, 1799.5f, 50, 1820}, true},
      {{10, 1800, 50, 1820}, false},  // the top touches the grown band's bottom
      {{10, 700, 50, 800}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens->IsRectVisible(c.Rect), c.Visible) << c.Rect.Left << "," << c.Rect.Top;
  // While a layer is being painted the band does not apply. The render context created earlier
  // follows the change, so it asks the viewport on each call.
  viewport.PaintingLayer = true;
  EXPECT_TRUE(tokens->IsRectVisible(TRectF{-900, -900, -800, -800}));
  EXPECT_TRUE(CreateViewerTextPaintItemDrawContext(&viewport)->IsRectVisible(TRectF{-900, -900, -800, -800}));
}

TEST(HtmlViewerContexts, WithoutAViewportEverythingDegrades) {
  auto text = CreateViewerTextPaintItemDrawContext(nullptr);
  // A non-null marker address that is only compared, never dereferenced. Starting from nullptr,
  // the check below could not tell whether the call cleared the pointer.
  const TBitmap* bmp = reinterpret_cast<const TBitmap*>(&text);
  EXPECT_FALSE(text->TryGetCachedBitmap(u"cached.png", bmp));
  EXPECT_EQ(bmp, nullptr);
  EXPECT_FALSE(text->AllowRemoteImages());
  // With no viewport there is no band to test against, so even a rectangle a million pixels away
  // counts as visible.
  EXPECT_TRUE(text->IsRectVisible(TRectF{-1e6f, -1e6f, -1e6f + 1, -1e6f + 1}));
  text->QueueImageLoad(u"x.png");  // nothing to queue to

  auto row = CreateViewerTableRowPaintContext(nullptr);
  const TBitmap* kept = reinterpret_cast<const TBitmap*>(&row);
  EXPECT_FALSE(row->TryGetCachedBitmap(u"cached.png", kept));
  EXPECT_EQ(kept, reinterpret_cast<const TBitmap*>(&row));  // the row context leaves it as it was

  auto render = CreateViewerTableCellRenderContext(nullptr);
  std::vector<THtmlSceneProbe> texts, images;
  render->CollectNestedSceneProbes(u"<p>x</p>", TRectF{0, 0, 100, 100}, texts, images, 0);
  EXPECT_TRUE(texts.empty());
  EXPECT_FALSE(render->AllowRemoteImages());
}

TEST(HtmlViewerContexts, AViewportAnswersForImagesAndRemoteFlags) {
  TFakeViewport viewport;
  viewport.RemoteImages = true;
  auto text = CreateViewerTextPaintItemDrawContext(&viewport);
  const TBitmap* bmp = nullptr;
  ASSERT_TRUE(text->TryGetCachedBitmap(u"cached.png", bmp));
  EXPECT_EQ(bmp, viewport.Image);
  EXPECT_TRUE(text->AllowRemoteImages());
  CreateViewerTableCellRenderContext(&viewport)->QueueImageLoad(u"later.png");
  EXPECT_EQ(viewport.Queued, std::vector<std::u16string>{u"later.png"});

  // The height measure takes the cached bitmap's key.
  THtmlLayoutCell cell;
  // The URL must equal the name the fixture stored its bitmap under, or the measure would find no
  // bitmap and use another key.
  cell.ImageUrl = u"cached.png";
  cell.ImageWidth = 64;
  cell.ImageHeight = 48;
  const float withBitmap = CreateViewerTableCellHeightMeasure(&viewport)->MeasureCellHeight(cell, 300);
  const float plain = CreateMeasuredTableCellHeightMeasure()->MeasureCellHeight(cell, 300);
  EXPECT_GT(withBitmap, 0);
  EXPECT_GT(plain, 0);
  float stored = 0;
  // Rebuilding the key from the same cell, width and bitmap shows where the measure stored its
  // result. The lookup has to succeed, but the stored value is not compared.
  EXPECT_TRUE(TryGetViewerMeasureCacheValue(MakeViewerCellHeightWithBitmapKey(cell, 300, viewport.Image), stored));
}

TEST(HtmlViewerContexts, SharedInstancesAreCreatedOnceAcrossThreads) {
  // Sized before the threads start and not resized while they run, so each thread writes its own
  // slot without a lock.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = ViewerTableIntrinsicContext().get(); });
  // The slots may be read only after the joins, which order the threads' writes before the
  // comparison.
  for (auto& t : threads) t.join();
  for (const void* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(ViewerTableCellChromeContext().get(), ViewerTableCellChromeContext().get());
}

}  // namespace uHtmlViewerContexts_test
