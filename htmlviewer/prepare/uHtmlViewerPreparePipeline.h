// Raw HTML to the prepared document every viewer loads: sanitised, prepared by profile,
// filtered for the viewport, laid out with its sub-resources listed, cached by an MD5 key, and
// replaced by a plain document when layout yields nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

struct THtmlPreparedDocument {
  std::u16string SourceHtml;    // the input after SanitizeUtf16
  std::u16string PreparedHtml;  // what was laid out
  std::vector<THtmlLayoutBlock> Blocks;
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
  bool UsedFallback = false;
  int64_t PrepareElapsedMs = 0;  // preparation and viewport filter
  int64_t LayoutElapsedMs = 0;   // layout and resource scan, a fallback layout included
  int64_t TotalElapsedMs = 0;    // from the cache miss to the end
  float ViewportWidth = 0;
  bool JavaScriptApplied = false;
  std::u16string JavaScriptEngineName;
  std::u16string JavaScriptDiagnostic;
};

struct THtmlPreparedDocumentCacheEntry {
  THtmlPreparedDocument Document;
};

// True asks the pipeline to stop; may be called from pool threads; an empty one never cancels.
using THtmlViewerPrepareCancelQuery = std::function<bool()>;

inline constexpr size_t kPreparedDocumentCacheCapacity = 24;
// And the estimated bytes of the kept copies; a document above a quarter of it is not kept.
inline constexpr size_t kPreparedDocumentCacheMaxBytes = size_t{64} << 20;
// From this many UTF-16 units on, the layout of a prepared document bypasses the layout cache.
inline constexpr size_t kUncachedLayoutMinLength = 262144;
// From this many UTF-16 units on, the resource scan runs on a pool task beside the layout.
inline constexpr size_t kParallelResourceScanMinLength = 32768;

THtmlPreparedDocument PrepareHtmlDocument(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions);
THtmlPreparedDocument PrepareHtmlDocument(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                          const THtmlViewerPrepareCancelQuery& AShouldCancel);

// MD5 of the HTML, "|profile=", "|viewport=WxH", "|base=" MD5, "|js=e:k:delay", "|jsroot=" MD5.
std::u16string BuildPreparedDocumentCacheKey(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions);
// A copy of the entry with its three timings 0; the entry becomes the most recently used.
bool TryGetCachedPreparedDocument(const std::u16string& AKey, THtmlPreparedDocument& ADocument);
// The first store of a key wins; beyond the capacity or the bytes the least recently used entry goes.
void StorePreparedDocument(const std::u16string& AKey, const THtmlPreparedDocument& ADocument);
// For tests: the cache emptied, and its keys least recently used first.
void ClearPreparedDocumentCache();
std::vector<std::u16string> PreparedDocumentCacheKeys();

// EAbort "HTML preparation cancelled." when the query is set and answers True.
void CheckPreparationCancelled(const THtmlViewerPrepareCancelQuery& AShouldCancel);
// The platform's message for a character that has no place in a multi-byte code page, in
// German or English.
bool IsCodePageConversionFailure(const std::u16string& AMessage);
// The fallback document of the source, no blocks.
void FallBackToPlainHtmlDocument(THtmlPreparedDocument& ADocument);
void BuildLayoutAndDiscoverResources(const std::u16string& APreparedHtml, const std::u16string& ABaseUrl,
                                     std::vector<THtmlLayoutBlock>& ABlocks,
                                     std::vector<THtmlBrowserPreloadHint>& AHints,
                                     const THtmlViewerPrepareCancelQuery& AShouldCancel, float AViewportWidth);

// ---- Connections the pipeline is built with ----

// The layout of a prepared document at a width: by default the layout engine's cached entry with
// no extra style text and the layout width as CSS width; tests put another in its place (an
// empty function: no blocks).
using THtmlPipelineLayoutFunc = std::function<std::vector<THtmlLayoutBlock>(const std::u16string&, float)>;
void SetHtmlPipelineLayout(THtmlPipelineLayoutFunc AFunc);
// The layout the pipeline starts with.
THtmlPipelineLayoutFunc DefaultHtmlPipelineLayout();
// The lenient preparation of the source for a profile, tried after a code-page failure: by
// default the primary-content extraction (forms kept for generic documents, mail after its
// message fixes); with an empty
// function such a failure ends in the plain fallback document.
using THtmlPipelineLenientFunc = std::function<std::u16string(const std::u16string&, THtmlViewerContentProfile)>;
void SetHtmlPipelineLenientPreparation(THtmlPipelineLenientFunc AFunc);
// The lenient preparation the pipeline starts with.
THtmlPipelineLenientFunc DefaultHtmlPipelineLenientPreparation();

// Where a test raises the failures the Linux stack never raises.
enum THtmlPipelineStage : uint8_t { hpsPrepare, hpsLenientPrepare, hpsLayout };
using THtmlPipelineFaultProbe = std::function<void(THtmlPipelineStage)>;
void SetHtmlPipelineFaultProbe(THtmlPipelineFaultProbe AProbe);
