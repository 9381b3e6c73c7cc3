#include "htmlviewer/viewer/core/uHtmlViewerSnapshotImages.h"

#include <algorithm>
#include <unordered_set>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"

std::vector<std::u16string> SnapshotSceneImageKeys(THtmlViewerViewportCore& AViewport) {
  std::vector<THtmlSceneProbe> textProbes, imageProbes;
  // Only tables and nested content name pictures the items below do not: a page without them is
  // not probed (its text probes alone held some 270 bytes an item of a deep list).
  const bool probed = std::any_of(AViewport.Items().begin(), AViewport.Items().end(), [](const THtmlPaintItem& AItem) {
    return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup ||
           (AItem.Kind == mpiContainer && !AItem.Nested().NestedHtml.empty());
  });
  if (probed) {
    // Nested content is measured as the build laid it out (the dump's probes do the same).
    THtmlNestedLayoutScope scope;
    scope.SetEmbeddedStylesText(AViewport.EmbeddedStylesText());
    scope.SetHostViewport(&AViewport);
    scope.SetRemoteImagesBlocked(!AViewport.AllowRemoteImages());
    scope.SetQuirksMode(AViewport.DocumentQuirksMode());
    scope.SetLimitedQuirksMode(AViewport.DocumentLimitedQuirksMode());
    // The text probes of a long page's other items would cost the page's text again.
    std::vector<THtmlPaintItem> holders;
    for (const THtmlPaintItem& item : AViewport.Items())
      if (item.Kind == mpiContainer || item.Kind == mpiTableRow || item.Kind == mpiTableGroup) holders.push_back(item);
    CollectSceneProbes(&AViewport, holders, {0, 0}, textProbes, imageProbes, 0);
  }
  std::vector<std::u16string> keys;
  std::unordered_set<std::u16string> seen;
  auto add = [&](const std::u16string& AKey) {
    if (!AKey.empty() && !AKey.starts_with(u"http:") && !AKey.starts_with(u"https:") && seen.insert(AKey).second)
      keys.push_back(AKey);
  };
  for (const THtmlPaintItem& item : AViewport.Items()) {
    add(item.Image().ImageKey);
    add(item.Background().BackgroundImageKey);
    for (const THtmlTextLayoutToken& token : item.TextTokens) add(token.Item().ImageKey);
    for (const THtmlPaintTableRow& row : item.Table().TableRows) add(row.BackgroundImageKey);
  }
  for (const THtmlSceneProbe& probe : imageProbes) add(probe.ImageKey);
  return keys;
}

bool LoadSnapshotSceneImages(THtmlViewerViewportCore& AViewport, const std::u16string& ASourceHtml) {
  const std::vector<std::u16string> keys = SnapshotSceneImageKeys(AViewport);
  if (keys.empty()) return false;
  // Loads on this thread: the loader runs no workers unless the program started it with some.
  StartViewerImageLoader({.ThreadCount = 0});
  for (const std::u16string& key : keys) ProcessQueuedHtmlImageLoad(key);
  ClearViewerSceneCaches();
  std::vector<THtmlLayoutBlock> blocks = AViewport.Blocks();
  AViewport.LoadPreparedHtml(std::u16string(AViewport.Html()), std::move(blocks), ASourceHtml);
  return true;
}
