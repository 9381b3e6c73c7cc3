/*
 * Finds the images and other resources a document refers to and has them requested early. Image
 * addresses come from the layout blocks, their cells, nested HTML and the preload hints, and pass
 * the resource policy before the viewport queues them. Stylesheet and other hints take a separate
 * path: a background thread fetches them through the shared loader, and a completion on the main
 * thread updates the viewport's flags if the viewport and its document generation are still the
 * same. Images are left out of that path, so they are asked for once.
 */
#include "htmlviewer/viewer/core/uHtmlViewerRemoteImages.h"

#include <atomic>
#include <thread>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerCellHeuristics.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace zef::html::detail_remoteimg {

// Gathers addresses in the order they are met, trimmed and without blank ones. Repeated addresses
// stay in the list; only nested HTML is kept from being scanned twice.
struct TImageUrlWalk {
  std::vector<std::u16string> Urls;
  std::unordered_set<std::string> ScannedNested;

  void Add(const std::u16string& AUrl) {
    if (!IsBlankViewerText(AUrl)) Urls.push_back(TrimViewerText(AUrl));
  }
  void Runs(const std::vector<THtmlLayoutRun>& ARuns) {
    // Replaced is followed only for image runs, so a run of that kind must have it set.
    for (const THtmlLayoutRun& run : ARuns)
      if (run.Kind == mlrImage) Add(run.Replaced->ImageUrl);
  }
  void Nested(const std::u16string& AHtml, int32_t ADepth) {
    if (IsBlankViewerText(AHtml) || ADepth > kDocumentImageScanMaxDepth) return;
    // The digest stands for the HTML in the set, so long texts need not be stored; insert reports
    // false for content already scanned, which ends the call.
    if (!ScannedNested.insert(ViewerMd5Hex(AHtml)).second) return;
    for (const THtmlBrowserPreloadHint& hint : CollectDocumentPreloadHints(AHtml, u""))
      if (hint.Kind == hbpkImage) Add(hint.Url);
  }
  void Cell(const THtmlLayoutCell& ACell, int32_t ADepth) {
    Add(ACell.ImageUrl);
    Add(ACell.BackgroundImageUrl);
    Runs(ACell.Runs);
    Nested(ResolveCellStructuredHtml(ACell), ADepth + 1);
  }
};

void LogPreloadFailure(const THtmlBrowserPreloadHint& AHint, const char* AClass, const std::string& AMessage) {
  // Checked before the line is put together, so a failure costs no text building while logging is
  // off.
  if (!ComponentLogEnabled()) return;
  const std::string line = "preload warmup failed kind=" + std::to_string(static_cast<int>(AHint.Kind)) +
                           " url=" + ViewerLogUrl(AHint.Url) + " err=" + AClass + ": " + AMessage;
  LogViewerImage(line);
}

}  // namespace zef::html::detail_remoteimg

using namespace zef::html::detail_remoteimg;

bool IsWebDocumentBase(std::u16string_view ABaseUrl) {
  const std::u16string base = TrimViewerText(std::u16string(ABaseUrl));
  return AsciiStartsText(u"http://", base) || AsciiStartsText(u"https://", base);
}

// The order of the tests decides: an empty address is refused, a remote one follows the setting,
// and a local one is refused when the document itself comes from the web. The same local image is
// allowed for a document whose base is not a web address.
bool IsResourceAllowedByPolicy(const THtmlResourcePolicy& APolicy, std::u16string_view AUrl) {
  const std::u16string url = TrimViewerText(std::u16string(AUrl));
  if (url.empty()) return false;
  if (IsRemoteImageUrl(url)) return APolicy.AllowRemoteImages;
  if (IsWebDocumentBase(APolicy.DocumentBaseUrl) && IsLocalImageUrl(url)) return false;
  return true;
}

// Addresses from the blocks come first and those from the hints last. Nothing is filtered by
// policy here; QueueDocumentImageLoads does that.
std::vector<std::u16string> CollectDocumentImageUrls(const std::vector<THtmlLayoutBlock>& ABlocks,
                                                     const std::vector<THtmlBrowserPreloadHint>& AHints) {
  TImageUrlWalk walk;
  for (const THtmlLayoutBlock& block : ABlocks) {
    walk.Add(block.Rare->MetaUrl);
    walk.Add(block.BackgroundImageUrl);
    walk.Runs(block.Runs);
    walk.Nested(block.NestedHtml, 1);
    for (const THtmlLayoutCell& cell : block.CellItems) walk.Cell(cell, 1);
  }
  for (const THtmlBrowserPreloadHint& hint : AHints)
    if (hint.Kind == hbpkImage) walk.Add(hint.Url);
  // A member of a local object is not moved on return by itself, so without the move the whole
  // list would be copied.
  return std::move(walk.Urls);
}

std::vector<std::u16string> PreloadImageUrlsFromHtml(const std::u16string& AHtml, const THtmlResourcePolicy& APolicy) {
  std::vector<std::u16string> urls;
  if (IsBlankViewerText(AHtml)) return urls;
  std::unordered_set<std::u16string> seen;
  for (const THtmlBrowserPreloadHint& hint : CollectDocumentPreloadHints(AHtml, APolicy.DocumentBaseUrl)) {
    if (hint.Kind != hbpkImage || !IsResourceAllowedByPolicy(APolicy, hint.Url)) continue;
    // Two spellings with the same key count as one image, and the first is kept. The policy is
    // tested before this, so a refused address does not take up a key.
    const std::u16string key = ViewerImageKey(hint.Url);
    if (key.empty() || !seen.insert(key).second) continue;
    urls.push_back(hint.Url);
  }
  return urls;
}

void THtmlSharedLoaderPreloadFetcher::FetchText(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) {
  std::u16string text;
  zef::html::SharedHtmlBrowserResourceLoader().FetchText(AUrl, text, AKind, {});
}

void THtmlSharedLoaderPreloadFetcher::FetchBytes(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) {
  TBytes bytes;
  std::u16string finalUrl, mime;
  zef::html::SharedHtmlBrowserResourceLoader().FetchBytes(AUrl, bytes, finalUrl, mime, AKind, u"", {});
}

// Returns how many fetches ended without an exception. Each hint has its own try block, so a
// failure is logged and the rest go on. Nothing may escape, because an exception leaving the
// thread that runs this would end the process.
int32_t RunDocumentPreloads(const std::vector<THtmlBrowserPreloadHint>& AHints, const THtmlResourcePolicy& APolicy,
                            IHtmlPreloadFetcher& AFetcher) {
  int32_t asked = 0;
  for (const THtmlBrowserPreloadHint& hint : AHints) {
    const std::u16string url = TrimViewerText(hint.Url);
    if (!IsResourceAllowedByPolicy(APolicy, url)) continue;
    try {
      if (hint.Kind == hbpkStylesheet) {
        AFetcher.FetchText(url, zef::html::hbrkStylesheet);
      } else if (hint.Kind == hbpkImage) {
        // Image hints go to the image loader with the document's images (QueueDocumentImageLoads);
        // fetching them here as well would ask the server twice.
        continue;
      } else {
        AFetcher.FetchBytes(url, zef::html::hbrkBinary);
      }
      ++asked;
    } catch (const std::exception& e) {
      LogPreloadFailure(hint, ViewerExceptionClassName(e).c_str(), e.what());
    } catch (...) {
      LogPreloadFailure(hint, "Exception", "unknown");
    }
  }
  return asked;
}

// ---- the viewport's side ----

namespace zef::html::detail_remoteimg {

// Shared by all viewports and raised on their preload threads while PreloadFetchCount may read it
// elsewhere, hence atomic.
std::atomic<int64_t> GPreloadFetches{0};

class TCountingPreloadFetcher : public THtmlSharedLoaderPreloadFetcher {
 public:
  void FetchText(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) override {
    // Counted before the fetch, so failed fetches are included here, unlike in the result of
    // RunDocumentPreloads.
    ++GPreloadFetches;
    THtmlSharedLoaderPreloadFetcher::FetchText(AUrl, AKind);
  }
  void FetchBytes(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) override {
    ++GPreloadFetches;
    THtmlSharedLoaderPreloadFetcher::FetchBytes(AUrl, AKind);
  }
};

}  // namespace zef::html::detail_remoteimg

int64_t THtmlViewerViewportCore::PreloadFetchCount() { return GPreloadFetches.load(); }

void THtmlViewerViewportCore::QueueDocumentImageLoads() {
  if (IsBlankViewerText(FHtml)) return;
  const THtmlResourcePolicy policy{FAllowRemoteImages, ImageDocumentBaseUrl()};
  for (const std::u16string& url : CollectDocumentImageUrls(FBlocks, FDocumentPreloadHints))
    if (IsResourceAllowedByPolicy(policy, url)) QueueImageLoad(url);
}

void THtmlViewerViewportCore::PreloadImagesFromHtml(const std::u16string& AHtml) {
  for (const std::u16string& url : PreloadImageUrlsFromHtml(AHtml, {FAllowRemoteImages, ImageDocumentBaseUrl()}))
    QueueImageLoad(url);
}

void THtmlViewerViewportCore::QueueDocumentPreloads() {
  if (FDocumentPreloadsQueued || FDocumentPreloadsCompleted) return;
  // Without hints the work counts as done. In snapshot mode or while refreshes are suspended
  // neither flag is set, so a later call can still start it.
  if (FDocumentPreloadHints.empty() || FCaptureSnapshotMode || FSuspendAsyncRefresh) {
    FDocumentPreloadsQueued = false;
    FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
    return;
  }
  std::vector<THtmlBrowserPreloadHint> hints = FDocumentPreloadHints;
  FDocumentPreloadsQueued = true;
  // Copied here, on the calling thread, so the completion has the number the document had at the
  // start to compare with.
  const uint32_t generation = FDocumentGeneration;
  const THtmlResourcePolicy policy{FAllowRemoteImages, ImageDocumentBaseUrl()};
  THtmlViewerViewportCore* self = this;
  // The thread reads only its copies; the completion finds out on the main thread whether the
  // viewport and its document are still the ones it started for.
  std::thread([hints = std::move(hints), policy, generation, self] {
    TCountingPreloadFetcher fetcher;
    RunDocumentPreloads(hints, policy, fetcher);
    TThread::Queue(self, [self, generation] {
      // IsLiveViewer must come first: it needs only the address, while the other two tests read
      // the viewport and would touch freed memory if it were gone.
      if (!IsLiveViewer(self) || self->FDestroying || self->FDocumentGeneration != generation) return;
      self->FDocumentPreloadsQueued = false;
      self->FDocumentPreloadsCompleted = true;
    });
  }).detach();
}
