/*
 * Supplies the answers a viewport host gives by default, the process-wide hooks of the image
 * loader and the service context of the current thread. Image questions go through atomic function
 * pointers and fall back to "unknown", "not remote" or generation 0 while a pointer is null. A
 * context scope replaces the thread's context and puts the former one back when it ends.
 */
#include "htmlviewer/viewer/uHtmlViewerHost.h"

#include <atomic>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"

bool THtmlViewerHost::TryGetCachedImage(const std::u16string&, const TBitmap*& ABitmap) {
  // The output is cleared even on failure, so a caller holds no stale bitmap pointer.
  ABitmap = nullptr;
  return false;
}

void THtmlViewerHost::QueueImageLoad(const std::u16string&) {}

bool THtmlViewerHost::TryGetVisiblePaintRect(float, TRectF&) { return false; }

void THtmlViewerHost::DrawNestedHtml(TCanvas*, const TRectF&, const std::u16string&) {}

void THtmlViewerHost::CollectNestedSceneProbes(const std::u16string&, const TRectF&, std::vector<THtmlSceneProbe>&,
                                               std::vector<THtmlSceneProbe>&, int32_t) {}

bool THtmlViewerHost::TryGetNestedSceneMetrics(const std::u16string&, float, THtmlNestedSceneMetrics& AMetrics) {
  AMetrics = {};
  return false;
}

namespace zef::html::detail_viewerhost {
namespace {

// Each pointer is set once at start-up by the image loader and then only read.
std::atomic<bool (*)(const std::u16string&, float&, float&)> GNaturalSize{nullptr};
std::atomic<bool (*)(const std::u16string&)> GIsRemote{nullptr};
std::atomic<int64_t (*)()> GGeneration{nullptr};

thread_local THtmlViewerServiceContext GContext;

}  // namespace
}  // namespace zef::html::detail_viewerhost

using namespace zef::html::detail_viewerhost;

void SetViewerImageServices(const THtmlViewerImageServices& AServices) {
  // The pointers are stored one after another, so each query tests its own and does not rely on
  // the others.
  GNaturalSize.store(AServices.TryGetImageNaturalSize);
  GIsRemote.store(AServices.IsRemoteImageUrl);
  GGeneration.store(AServices.CurrentImageGeneration);
}

bool TryGetImageNaturalSize(const std::u16string& AKey, float& AWidth, float& AHeight) {
  AWidth = AHeight = 0;
  // The pointer is read once, so that the test and the call use the same value.
  const auto fn = GNaturalSize.load();
  return fn && fn(AKey, AWidth, AHeight);
}

bool IsRemoteImageUrl(const std::u16string& AUrl) {
  const auto fn = GIsRemote.load();
  return fn && fn(AUrl);
}

int64_t CurrentImageGeneration() {
  // A build under way answers for the generation it builds against.
  if (CurrentContentSignatureHost()) return CurrentSignatureImageGeneration();
  const auto fn = GGeneration.load();
  return fn ? fn() : 0;
}

THtmlViewerServiceContext& CurrentViewerServiceContext() { return GContext; }

TViewerServiceContextScope::TViewerServiceContextScope(THtmlViewerHost* AHost, const std::u16string& AEmbeddedStylesText,
                                                     float ALayoutWidth)
    : FSaved(GContext) {
  // FSaved has already copied the old context, which lets scopes nest and unwind in reverse order.
  GContext.Host = AHost;
  GContext.EmbeddedStylesText = AEmbeddedStylesText;
  GContext.LayoutWidth = ALayoutWidth;
}

// The scope must end on the thread that opened it, because GContext belongs to the running thread.
TViewerServiceContextScope::~TViewerServiceContextScope() { GContext = std::move(FSaved); }
