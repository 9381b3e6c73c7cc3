// Which images and sub-resources of a document a viewport may ask for, free of the toolkit and the
// threads: every image of the layout blocks, their cells and nested HTML and the image hints; the
// hints of an HTML text queued ahead; and the body of the preload thread that warms the resource
// loader. Nothing leaves for the network while remote images are off, of any resource kind; a
// document from the web asks for no local files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"

// Nested HTML deeper than this is not scanned for images.
inline constexpr int32_t kDocumentImageScanMaxDepth = 6;
inline constexpr size_t kPreloadLogUrlChars = 180;

// The document's origin and the remote switch, as the policy reads them.
struct THtmlResourcePolicy {
  bool AllowRemoteImages = false;
  // The document's base URL (http(s) for a document from the web; empty for mails and help).
  std::u16string DocumentBaseUrl;
};

bool IsWebDocumentBase(std::u16string_view ABaseUrl);
// Whether a resource of a document may be requested at all: not blank; not remote while remote
// images are off; not a local file or path for a document from the web.
bool IsResourceAllowedByPolicy(const THtmlResourcePolicy& APolicy, std::u16string_view AUrl);

// The image URLs of a document in the order QueueDocumentImageLoads asks for them (blocks, their
// runs, nested HTML and cells, then the image hints), trimmed, not yet filtered or deduplicated.
// Each distinct nested HTML text is scanned once per call.
std::vector<std::u16string> CollectDocumentImageUrls(const std::vector<THtmlLayoutBlock>& ABlocks,
                                                     const std::vector<THtmlBrowserPreloadHint>& AHints);
// The image hints of an HTML text to queue ahead: one URL per key, filtered by the policy.
std::vector<std::u16string> PreloadImageUrlsFromHtml(const std::u16string& AHtml, const THtmlResourcePolicy& APolicy);

// What the preload thread fetches through (the shared resource loader, or a test's recorder).
class IHtmlPreloadFetcher {
 public:
  virtual ~IHtmlPreloadFetcher() = default;
  virtual void FetchText(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) = 0;
  virtual void FetchBytes(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) = 0;
};
// The shared resource loader's fetches, results dropped (the loader's cache keeps them).
class THtmlSharedLoaderPreloadFetcher : public IHtmlPreloadFetcher {
 public:
  void FetchText(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) override;
  void FetchBytes(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind AKind) override;
};

// The preload thread's body: each allowed hint in order, stylesheets as text and the rest as binary;
// image hints are left to the image loader, which the document's image walk hands them to. A failing
// hint is logged and the loop goes on. Returns how many fetches were asked for.
int32_t RunDocumentPreloads(const std::vector<THtmlBrowserPreloadHint>& AHints, const THtmlResourcePolicy& APolicy,
                            IHtmlPreloadFetcher& AFetcher);
