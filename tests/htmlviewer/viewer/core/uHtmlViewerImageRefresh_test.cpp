// Arrived images and the scene dirty flags: what an item and a document need for an image, the
// marks on fragments, their way up to chunks, contexts and layers, and the repaint of only the
// dirty top-level layers (counted on a recording host).
#include "htmlviewer/viewer/core/uHtmlViewerImageRefresh.h"

#include <gtest/gtest.h>

#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "tests/htmlviewer/HtmlLayerPaintTestSupport.h"

namespace uHtmlViewerImageRefresh_test {

// Containers are chunk boundaries, so each item gets a chunk and a layer of its own.
THtmlPaintItem ImageBox(float ATop, const std::u16string& AKey, bool ASized) {
  THtmlPaintItem item;
  item.Kind = mpiContainer;
  item.Rect = {0, ATop, 100, ATop + 20};
  item.FillColor = 0xFF204080;
  item.EditImage().ImageKey = AKey;
  if (ASized) item.EditImage().ImageWidthHint = item.EditImage().ImageHeightHint = 20;
  return item;
}

THtmlSceneStructure ThreeLayers() {
  THtmlSceneStructure s;
  s.Items = {ImageBox(0, u"http://img.test/sized.png", true), ImageBox(20, u"http://img.test/open.png", false),
             ImageBox(40, u"", false)};
  THtmlTextLayoutToken a, b;
  a.Rect = {0, 40, 40, 60};
  a.Text = u"ab";
  b.Rect = {40, 40, 80, 60};
  b.Text = u"cd";
  s.Items.Edit()[2].TextTokens = {a, b};
  BuildPaintLayers(s, false);
  for (THtmlPaintLayer& l : s.PaintLayers) l.Dirty = false;
  return s;
}

int32_t LayerOfItem(const THtmlSceneStructure& S, int32_t AItem) {
  for (size_t i = 0; i < S.PaintLayers.size(); ++i)
    for (int32_t c : S.PaintLayers[i].ItemIndexes)
      if (c == AItem) return static_cast<int32_t>(i);
  return -1;
}

THtmlDocumentDirtyFlags RootFlags(const THtmlSceneStructure& S, int32_t AItem) {
  return S.DirtyFragmentFlags[static_cast<size_t>(S.ItemRootFragmentIndexes[static_cast<size_t>(AItem)])];
}

TEST(HtmlImageRefresh, ItemAndDocumentModes) {
  THtmlPaintItem sized = ImageBox(0, u"a.png", true), open = ImageBox(0, u"a.png", false);
  THtmlPaintItem background;
  background.EditBackground().BackgroundImageKey = u"a.png";
  THtmlPaintItem token;
  THtmlTextLayoutToken t;
  t.Kind = mlrImage;
  t.EditItem().ImageKey = u"a.png";
  token.TextTokens = {t};
  THtmlPaintItem nested;
  nested.EditNested().NestedHtml = u"<p><img src=\"a.png\"></p>";
  struct TCase {
    const THtmlPaintItem* Item;
    const char16_t* Key;
    THtmlImageRefreshMode Want;
  } cases[] = {
      {&sized, u"a.png", hirmRepaint}, {&open, u"a.png", hirmLayout},   {&background, u"a.png", hirmRepaint},
      {&token, u"a.png", hirmLayout},  {&nested, u"a.png", hirmLayout}, {&sized, u"b.png", hirmNone},
      {&sized, u"  ", hirmNone},
  };
  for (const TCase& c : cases) EXPECT_EQ(ImageRefreshModeForPaintItem(*c.Item, c.Key), c.Want) << (c.Item - &sized);

  // The document's own HTML counts too, unless the image is remote and remote images are off.
  const std::u16string html = u"<p><img src=\"http://img.test/x.png\"></p>";
  const std::vector<THtmlPaintItem> none;
  EXPECT_EQ(DocumentImageRefreshMode(none, html, u"http://img.test/x.png", true, false), hirmLayout);
  EXPECT_EQ(DocumentImageRefreshMode(none, html, u"http://img.test/x.png", false, false), hirmNone);
  EXPECT_EQ(DocumentImageRefreshMode(none, html, u"http://img.test/x.png", true, true), hirmNone);
  EXPECT_EQ(DocumentImageRefreshMode({open}, u"", u"a.png", true, false), hirmNone);
  EXPECT_EQ(DocumentImageRefreshMode({sized, open}, u"<p>x</p>", u"a.png", false, false), hirmLayout);
}

TEST(HtmlImageRefresh, LoadedImagesMarkOnlyTheLayersThatShowThem) {
  THtmlSceneStructure s = ThreeLayers();
  ASSERT_GE(s.PaintLayers.size(), 3u);
  const int32_t sizedLayer = LayerOfItem(s, 0), openLayer = LayerOfItem(s, 1), textLayer = LayerOfItem(s, 2);
  ASSERT_TRUE(sizedLayer >= 0 && openLayer >= 0 && textLayer >= 0);

  MarkLayersDirtyForLoadedImages(s, {u"http://img.test/sized.png"});
  EXPECT_TRUE(s.PaintLayers[static_cast<size_t>(sizedLayer)].Dirty);
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(openLayer)].Dirty);
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(textLayer)].Dirty);
  EXPECT_EQ(RootFlags(s, 0), kRepaintDirtyFlags);
  EXPECT_TRUE(RootFlags(s, 1).Empty());

  MarkLayersDirtyForLoadedImages(s, {u"http://img.test/nothing.png", u"http://img.test/open.png"});
  EXPECT_TRUE(s.PaintLayers[static_cast<size_t>(openLayer)].Dirty);
  EXPECT_EQ(RootFlags(s, 1), kLayoutDirtyFlags);
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(textLayer)].Dirty);
  // A document-wide layout is still pending, so the partial paint path is not taken.
  EXPECT_FALSE(CanUsePartialPaintUpdate(s, THtmlDocumentDirtyFlags{hddfLayout}));
  EXPECT_TRUE(CanUsePartialPaintUpdate(s, kRepaintDirtyFlags));
  EXPECT_FALSE(AnyFragmentDirty(s, {}));
}

TEST(HtmlImageRefresh, SubtreeMarksAndPropagation) {
  THtmlSceneStructure s = ThreeLayers();
  const int32_t root = s.ItemRootFragmentIndexes[2];
  std::vector<int32_t> tokens;
  for (size_t f = 0; f < s.LayoutFragments.size(); ++f)
    if (s.LayoutFragments[f].Kind == mlfTextToken && s.LayoutFragments[f].ItemIndex == 2)
      tokens.push_back(static_cast<int32_t>(f));
  ASSERT_EQ(tokens.size(), 2u);

  // A token's subtree is itself; the item's root takes its tokens along.
  MarkFragmentSubtreeDirty(s, tokens[1], THtmlDocumentDirtyFlags{hddfLayout});
  EXPECT_TRUE(s.DirtyFragmentFlags[static_cast<size_t>(tokens[0])].Empty());
  EXPECT_TRUE(s.DirtyFragmentFlags[static_cast<size_t>(root)].Empty());
  MarkFragmentSubtreeDirty(s, root, THtmlDocumentDirtyFlags{hddfStyle});
  for (int32_t f : {root, tokens[0], tokens[1]})
    EXPECT_TRUE(s.DirtyFragmentFlags[static_cast<size_t>(f)].Contains(hddfStyle)) << f;
  MarkFragmentSubtreeDirty(s, 99999, THtmlDocumentDirtyFlags{hddfPaint});
  MarkFragmentSubtreeDirty(s, -3, THtmlDocumentDirtyFlags{hddfPaint});

  // Layout and style alone go up the chains without making a layer repaint.
  PropagateDirtyFragmentFlags(s);
  const int32_t layer = LayerOfItem(s, 2);
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(layer)].Dirty);
  EXPECT_TRUE(s.DirtyPaintLayerFlags[static_cast<size_t>(layer)].Contains(hddfLayout));
  EXPECT_TRUE(s.DirtyLayoutObjectFlags[2].Contains(hddfStyle));
  EXPECT_TRUE(s.DirtyContextFlags[0].Contains(hddfLayout));
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(LayerOfItem(s, 0))].Dirty);

  MarkFragmentSubtreeDirty(s, tokens[0], kRepaintDirtyFlags);
  PropagateDirtyFragmentFlags(s);
  EXPECT_TRUE(s.PaintLayers[static_cast<size_t>(layer)].Dirty);
  EXPECT_FALSE(s.PaintLayers[static_cast<size_t>(LayerOfItem(s, 1))].Dirty);

  // Marks survive a structure that shrank under them.
  s.LayoutFragments.resize(1);
  s.PaintLayers.resize(1);
  MarkFragmentSubtreeDirty(s, 0, kRepaintDirtyFlags);
  MarkPaintLayerFlagsDirty(s, 2, kRepaintDirtyFlags);
  PropagateDirtyFragmentFlags(s);
  EXPECT_EQ(s.DirtyFragmentFlags.size(), 1u);
}

TEST(HtmlImageRefresh, OnlyDirtyRootLayersAreRenderedAgain) {
  THtmlSceneStructure s = ThreeLayers();
  zef::test::html::TBoxLayerPaintHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  for (size_t i = 0; i < s.PaintLayers.size(); ++i) s.PaintLayers[i].Dirty = true;
  RepaintDirtyRootLayers(s, painter);
  for (THtmlPaintLayer& l : s.PaintLayers) ASSERT_NE(l.Bitmap, nullptr);
  const int32_t drawsAfterFirst = host.Draws;

  // The sized image arrives: exactly its layer is drawn again (one item).
  MarkLayersDirtyForLoadedImages(s, {u"http://img.test/sized.png"});
  PropagateDirtyFragmentFlags(s);
  ASSERT_TRUE(CanUsePartialPaintUpdate(s, kRepaintDirtyFlags));
  RepaintDirtyRootLayers(s, painter);
  EXPECT_EQ(host.Draws - drawsAfterFirst, 1);

  // A dirty layer that may no longer be cached (an editable document) loses its bitmap.
  host.IsEditable = true;
  const int32_t openLayer = LayerOfItem(s, 1);
  MarkPaintLayerFlagsDirty(s, openLayer, kRepaintDirtyFlags);
  RepaintDirtyRootLayers(s, painter);
  EXPECT_EQ(s.PaintLayers[static_cast<size_t>(openLayer)].Bitmap, nullptr);

  THtmlSceneStructure empty;
  RepaintDirtyRootLayers(empty, painter);
}

// A viewport whose scene is the three image boxes above.
class TImageViewport : public THtmlViewerViewportCore {
 public:
  TImageViewport() { SetControlSize(400, 300); }
  ~TImageViewport() override { BeginViewportDestroy(); }
  int32_t Builds = 0;

 protected:
  float BuildSceneItems(const THtmlLayoutKernel&, std::vector<THtmlPaintItem>& AItems, float) override {
    ++Builds;
    AItems = {ImageBox(0, u"sized.png", true), ImageBox(20, u"open.png", false), ImageBox(40, u"", false)};
    return 60;
  }
};

// Through the lifecycle: a sized image's arrival renders only its layer again, at once; an
// unsized one leaves the bitmaps alone and waits for the relayout.
TEST(HtmlImageRefresh, ArrivalsThroughTheLifecycle) {
  TImageViewport v;
  v.LoadPreparedHtml(u"<p>x</p>", std::vector<THtmlLayoutBlock>(1), u"");
  ASSERT_GE(v.SceneStructure().PaintLayers.size(), 3u);
  THtmlLayerPainter painter(v.SceneStructure(), v, v.LayerBitmapCache());
  for (size_t i = 0; i < v.SceneStructure().PaintLayers.size(); ++i) painter.EnsureLayerBitmap(static_cast<int32_t>(i));
  const int64_t rendered = v.LayerBitmapCache().BitmapsCreated;
  const int32_t builds = v.Builds;

  THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages({u"sized.png"});
  EXPECT_EQ(v.LayerBitmapCache().BitmapsCreated - rendered, 1);
  EXPECT_EQ(v.Builds, builds);
  EXPECT_FALSE(v.PendingImageLayoutRefresh());
  EXPECT_TRUE(v.DirtyFlags().Empty());
  for (const THtmlDocumentDirtyFlags& f : v.SceneStructure().DirtyFragmentFlags) EXPECT_TRUE(f.Empty());

  THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages({u"open.png"});
  EXPECT_EQ(v.LayerBitmapCache().BitmapsCreated - rendered, 1);
  EXPECT_TRUE(v.PendingImageLayoutRefresh());
  EXPECT_TRUE(v.DirtyFlags().Contains(hddfLayout));
}

}  // namespace uHtmlViewerImageRefresh_test
