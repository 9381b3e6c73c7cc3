#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareMail.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerViewportFilter.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_pipeline {

using TPipelineClock = std::chrono::steady_clock;

int64_t ElapsedMs(TPipelineClock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TPipelineClock::now() - AStart).count();
}

std::u16string AsciiText(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Md5Hex(const std::u16string& AText) { return AsciiText(Utf16Md5Hex(AText)); }

void PipelineLog(const std::u16string& AMessage) {
  if (ComponentLogEnabled()) ComponentLog(u"MAILHTML", AMessage);
}

std::u16string MessageOf(const Exception& e) { return Utf8ToUtf16(e.Message()); }

// The cache: entries by key, and the keys least recently used first.
struct TPreparedCache {
  std::mutex Lock;
  std::list<std::u16string> Order;
  struct TSlot {
    THtmlPreparedDocumentCacheEntry Entry;
    std::list<std::u16string>::iterator Position;
    size_t Bytes = 0;
  };
  std::unordered_map<std::u16string, TSlot> Entries;
  size_t Bytes = 0;
};

size_t TextBytes(const std::u16string& AText) { return AText.size() * sizeof(char16_t); }

// What a kept copy of the document holds, roughly: its records and their texts.
size_t PreparedDocumentBytes(const THtmlPreparedDocument& ADocument) {
  return sizeof(ADocument) + TextBytes(ADocument.SourceHtml) + TextBytes(ADocument.PreparedHtml) +
         HtmlLayoutBlockListBytes(ADocument.Blocks) + ADocument.PreloadHints.size() * sizeof(THtmlBrowserPreloadHint);
}

TPreparedCache& PreparedCache() {
  static TPreparedCache cache;
  return cache;
}

// The layout engine's cached entry, with no extra style text and the layout width as CSS width. A
// large document is laid out for itself: its blocks move into it instead of being copied out of a
// cache that would hold them a second time for as long as it lives.
std::vector<THtmlLayoutBlock> LayoutOfPreparedHtml(const std::u16string& AHtml, float AWidth) {
  if (AHtml.size() >= kUncachedLayoutMinLength) return BuildHtmlLayout(AHtml, u"", AWidth, AWidth);
  const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(AHtml, u"", AWidth, 0);
  return blocks ? *blocks : std::vector<THtmlLayoutBlock>{};
}

// The primary content of the source in the fixed document shape: forms kept for generic
// documents; mail gets its message fixes first.
std::u16string LenientOfSource(const std::u16string& ASource, THtmlViewerContentProfile AProfile) {
  if (AProfile == hvcpGeneric) return PrepareHtmlForViewerLenient(ASource, true);
  return PrepareMailHtmlForViewerLenient(ASource, TMailViewerMessageDto());
}

struct TPipelineConnections {
  std::mutex Lock;
  THtmlPipelineLayoutFunc Layout = LayoutOfPreparedHtml;
  THtmlPipelineLenientFunc Lenient = LenientOfSource;
  THtmlPipelineFaultProbe Probe;
};

TPipelineConnections& Connections() {
  static TPipelineConnections c;
  return c;
}

template <typename T>
T ConnectionCopy(T TPipelineConnections::*AField) {
  auto& c = Connections();
  std::lock_guard<std::mutex> lock(c.Lock);
  return c.*AField;
}

void Probe(THtmlPipelineStage AStage) {
  if (auto probe = ConnectionCopy(&TPipelineConnections::Probe)) probe(AStage);
}

std::vector<THtmlLayoutBlock> LayOut(const std::u16string& AHtml, float AWidth) {
  if (auto layout = ConnectionCopy(&TPipelineConnections::Layout)) return layout(AHtml, AWidth);
  return {};
}

// False when no lenient preparation is connected.
bool TryLenientPrepare(const std::u16string& ASource, THtmlViewerContentProfile AProfile, std::u16string& AResult) {
  Probe(hpsLenientPrepare);
  auto lenient = ConnectionCopy(&TPipelineConnections::Lenient);
  if (!lenient) return false;
  AResult = lenient(ASource, AProfile);
  return true;
}

// Waits for a pool task on every way out of a scope, so that nothing it reads goes away.
struct TAwaitPoolTask {
  std::shared_ptr<TPoolTask> Task;
  ~TAwaitPoolTask() {
    if (Task) Task->Wait();
  }
};

}  // namespace zef::html::detail_pipeline

using namespace zef::html::detail_pipeline;

std::u16string BuildPreparedDocumentCacheKey(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions) {
  std::u16string key = Md5Hex(AHtml);
  key += u"|profile=" + AsciiText(std::to_string(static_cast<int>(AOptions.ContentProfile)));
  key += u"|viewport=" + AsciiText(std::to_string(RoundHalfEven(AOptions.ViewportWidth))) + u"x" +
         AsciiText(std::to_string(RoundHalfEven(AOptions.ViewportHeight)));
  key += u"|base=" + Md5Hex(AOptions.BaseUrl);
  key += u"|js=" + AsciiText(std::to_string(AOptions.EnableJavaScriptEngine ? 1 : 0)) + u":" +
         AsciiText(std::to_string(static_cast<int>(AOptions.JavaScriptEngine))) + u":" +
         AsciiText(std::to_string(AOptions.JavaScriptDelayMs));
  key += u"|jsroot=" + Md5Hex(AOptions.JavaScriptUserDataRoot);
  return key;
}

bool TryGetCachedPreparedDocument(const std::u16string& AKey, THtmlPreparedDocument& ADocument) {
  {
    auto& cache = PreparedCache();
    std::lock_guard<std::mutex> lock(cache.Lock);
    auto it = cache.Entries.find(AKey);
    if (it == cache.Entries.end()) return false;
    cache.Order.splice(cache.Order.end(), cache.Order, it->second.Position);
    ADocument = it->second.Entry.Document;
  }
  ADocument.PrepareElapsedMs = 0;
  ADocument.LayoutElapsedMs = 0;
  ADocument.TotalElapsedMs = 0;
  return true;
}

void StorePreparedDocument(const std::u16string& AKey, const THtmlPreparedDocument& ADocument) {
  auto& cache = PreparedCache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  auto it = cache.Entries.find(AKey);
  if (it != cache.Entries.end()) {
    cache.Order.splice(cache.Order.end(), cache.Order, it->second.Position);
    return;
  }
  // A document of a large share of the budget is not kept: it would push out all others, and
  // the layout cache keeps its blocks.
  const size_t bytes = PreparedDocumentBytes(ADocument);
  if (bytes > kPreparedDocumentCacheMaxBytes / 4) return;
  cache.Order.push_back(AKey);
  cache.Entries.emplace(AKey, TPreparedCache::TSlot{{ADocument}, std::prev(cache.Order.end()), bytes});
  cache.Bytes += bytes;
  while (cache.Order.size() > kPreparedDocumentCacheCapacity || cache.Bytes > kPreparedDocumentCacheMaxBytes) {
    const auto oldest = cache.Entries.find(cache.Order.front());
    cache.Bytes -= oldest->second.Bytes;
    cache.Entries.erase(oldest);
    cache.Order.pop_front();
  }
}

void ClearPreparedDocumentCache() {
  auto& cache = PreparedCache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  cache.Entries.clear();
  cache.Order.clear();
  cache.Bytes = 0;
}

std::vector<std::u16string> PreparedDocumentCacheKeys() {
  auto& cache = PreparedCache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return {cache.Order.begin(), cache.Order.end()};
}

void CheckPreparationCancelled(const THtmlViewerPrepareCancelQuery& AShouldCancel) {
  if (AShouldCancel && AShouldCancel()) throw EAbort("HTML preparation cancelled.");
}

bool IsCodePageConversionFailure(const std::u16string& AMessage) {
  std::u16string lower = AMessage;
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  auto has = [&](std::u16string_view s) { return lower.find(s) != std::u16string::npos; };
  return has(u"multibyte-zielcodeseite") || has(u"multibyte target code page") ||
         (has(u"unicode") && has(u"code page"));
}

// The preparation drops the document's shell, its doctype with it: a document in standards mode
// stays in it, so that its layout does not take the rules of documents without one.
void KeepStandardsMode(std::u16string_view ASource, std::u16string& APrepared) {
  const THtmlDocumentMode mode = HtmlDocumentModeOf(ASource);
  if (mode == hdmQuirks || HtmlDocumentModeOf(APrepared) == mode) return;
  // The source's own declaration: a transitional one keeps its quirks.
  std::u16string doctype = u"<!DOCTYPE html>";
  const size_t p = AsciiPosText(u"<!doctype", ASource);
  const size_t end = p == kHtmlNoPosition ? std::u16string_view::npos : ASource.find(u'>', p);
  if (end != std::u16string_view::npos && end - p < 512) doctype.assign(ASource.substr(p, end - p + 1));
  APrepared.insert(0, doctype);
}

void FallBackToPlainHtmlDocument(THtmlPreparedDocument& ADocument) {
  PipelineLog(u"pipeline fell back to plain HTML document after codepage-sensitive prepare/layout failure");
  ADocument.PreparedHtml = BuildFallbackDocumentHtml(ADocument.SourceHtml);
  ADocument.UsedFallback = true;
  ADocument.Blocks.clear();
}

void BuildLayoutAndDiscoverResources(const std::u16string& APreparedHtml, const std::u16string& ABaseUrl,
                                     std::vector<THtmlLayoutBlock>& ABlocks,
                                     std::vector<THtmlBrowserPreloadHint>& AHints,
                                     const THtmlViewerPrepareCancelQuery& AShouldCancel, float AViewportWidth) {
  ABlocks.clear();
  AHints.clear();
  CheckPreparationCancelled(AShouldCancel);
  if (APreparedHtml.size() < kParallelResourceScanMinLength) {
    ABlocks = LayOut(APreparedHtml, AViewportWidth);
    CheckPreparationCancelled(AShouldCancel);
    AHints = CollectDocumentPreloadHints(APreparedHtml, ABaseUrl);
    CheckPreparationCancelled(AShouldCancel);
    return;
  }
  std::vector<THtmlBrowserPreloadHint> parallelHints;
  std::string hintError;
  {
    TAwaitPoolTask await;
    await.Task = TTaskPool::Shared().Run([&] {
      try {
        if (AShouldCancel && AShouldCancel()) return;
        parallelHints = CollectDocumentPreloadHints(APreparedHtml, ABaseUrl);
      } catch (const Exception& e) {
        hintError = std::string(e.ClassName()) + ": " + e.Message();
      } catch (const std::exception& e) {
        hintError = std::string("std::exception: ") + e.what();
      } catch (...) {
        hintError = "unknown exception: ";
      }
    });
    ABlocks = LayOut(APreparedHtml, AViewportWidth);
  }
  CheckPreparationCancelled(AShouldCancel);
  if (!hintError.empty()) throw Exception("parallel resource scan failed: " + hintError);
  AHints = std::move(parallelHints);
}

THtmlPreparedDocument PrepareHtmlDocument(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions) {
  return PrepareHtmlDocument(AHtml, AOptions, THtmlViewerPrepareCancelQuery());
}

THtmlPreparedDocument PrepareHtmlDocument(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                          const THtmlViewerPrepareCancelQuery& AShouldCancel) {
  CheckPreparationCancelled(AShouldCancel);
  std::u16string repaired;
  const std::u16string& source = SanitizedUtf16(AHtml, repaired);
  CheckPreparationCancelled(AShouldCancel);
  const std::u16string key = BuildPreparedDocumentCacheKey(source, AOptions);
  THtmlPreparedDocument doc;
  if (TryGetCachedPreparedDocument(key, doc)) {
    PipelineLog(u"prepared-document cache hit key=" + key.substr(0, 12));
    return doc;
  }
  CheckPreparationCancelled(AShouldCancel);
  // A large page is copied through many passes: those copies reuse the heap until the layout ends.
  std::optional<TLargeJobHeapScope> largeHeap;
  if (source.size() >= kUncachedLayoutMinLength) largeHeap.emplace();
  doc.SourceHtml = source;
  doc.ViewportWidth = AOptions.ViewportWidth;
  bool retried = false;
  const auto totalStart = TPipelineClock::now();
  const auto prepareStart = TPipelineClock::now();
  const bool generic = AOptions.ContentProfile == hvcpGeneric;

  try {
    Probe(hpsPrepare);
    THtmlViewerJavaScriptResult script;
    doc.PreparedHtml = generic ? PrepareHtmlForViewer(source, AOptions, script)
                               : PrepareMailHtmlForViewer(source, TMailViewerMessageDto(), AOptions, script);
    doc.JavaScriptApplied = script.Applied;
    doc.JavaScriptEngineName = script.EngineName;
    doc.JavaScriptDiagnostic = script.DiagnosticText;
  } catch (const Exception& e) {
    if (!IsCodePageConversionFailure(MessageOf(e))) throw;
    PipelineLog(u"pipeline prepare hit codepage-sensitive path, retrying lenient prepare");
    doc.JavaScriptApplied = false;
    doc.JavaScriptEngineName.clear();
    doc.JavaScriptDiagnostic = u"prepare fallback after JS path: " + MessageOf(e);
    std::u16string lenient;
    if (TryLenientPrepare(source, AOptions.ContentProfile, lenient)) {
      doc.PreparedHtml = std::move(lenient);
    } else {
      // No lenient preparation yet: the worst case of the retry, the plain document.
      doc.PreparedHtml = BuildFallbackDocumentHtml(source);
      doc.UsedFallback = true;
    }
    retried = true;
  }

  CheckPreparationCancelled(AShouldCancel);
  // The mode the filter's rewrites of inline-block rows are measured in, as the layout's.
  struct TSourceMode {
    bool Own = HtmlStylesQuirksMode(), OwnLimited = HtmlStylesLimitedQuirksMode();
    explicit TSourceMode(THtmlDocumentMode AMode) {
      HtmlStylesQuirksMode() = AMode == hdmQuirks;
      HtmlStylesLimitedQuirksMode() = AMode == hdmLimitedQuirks;
    }
    ~TSourceMode() {
      HtmlStylesQuirksMode() = Own;
      HtmlStylesLimitedQuirksMode() = OwnLimited;
    }
  };
  // The plain document is shown as built, as every other fallback is.
  if (!doc.UsedFallback) {
    const TSourceMode mode(HtmlDocumentModeOf(source));
    doc.PreparedHtml = ApplyViewportVisibilityFilter(doc.PreparedHtml, doc.ViewportWidth);
    KeepStandardsMode(source, doc.PreparedHtml);
  }
  CheckPreparationCancelled(AShouldCancel);
  doc.PrepareElapsedMs = ElapsedMs(prepareStart);

  const auto layoutStart = TPipelineClock::now();
  auto layOut = [&] {
    // Preparation drops the doctype: the source tells the mode the blocks are laid out in.
    const TSourceMode mode(HtmlDocumentModeOf(source));
    BuildLayoutAndDiscoverResources(doc.PreparedHtml, AOptions.BaseUrl, doc.Blocks, doc.PreloadHints, AShouldCancel,
                                    AOptions.ViewportWidth);
  };
  try {
    Probe(hpsLayout);
    layOut();
  } catch (const Exception& e) {
    if (!IsCodePageConversionFailure(MessageOf(e))) throw;
    if (retried) {
      FallBackToPlainHtmlDocument(doc);
    } else {
      PipelineLog(u"pipeline layout hit codepage-sensitive path, rebuilding from lenient prepare");
      try {
        std::u16string lenient;
        if (!TryLenientPrepare(source, AOptions.ContentProfile, lenient)) {
          FallBackToPlainHtmlDocument(doc);
        } else {
          {
            const TSourceMode mode(HtmlDocumentModeOf(source));
            doc.PreparedHtml = ApplyViewportVisibilityFilter(lenient, doc.ViewportWidth);
          }
          KeepStandardsMode(source, doc.PreparedHtml);
          Probe(hpsLayout);
          layOut();
        }
      } catch (const Exception& again) {
        if (!IsCodePageConversionFailure(MessageOf(again))) throw;
        FallBackToPlainHtmlDocument(doc);
      }
    }
  }
  CheckPreparationCancelled(AShouldCancel);
  doc.LayoutElapsedMs = ElapsedMs(layoutStart);

  if (doc.Blocks.empty()) {
    PipelineLog(u"pipeline produced 0 blocks, switching to fallback document");
    doc.PreparedHtml = BuildFallbackDocumentHtml(doc.SourceHtml);
    doc.UsedFallback = true;
    const auto fallbackStart = TPipelineClock::now();
    layOut();
    doc.LayoutElapsedMs += ElapsedMs(fallbackStart);
  }
  // A large page's parses, style maps and text copies are gone by now: their pages go back to the
  // system before the scene build allocates its own.
  if (doc.PreparedHtml.size() >= kUncachedLayoutMinLength) {
    // The list of blocks keeps its spare room: shrunk, it would be copied whole into a new array
    // while the old one still lives, a new peak of every record at once (some 12 MB on a page of
    // 8,000 blocks) for the few records of room it gives back. The rows' cells and the blocks'
    // runs grew one by one while the walk appended them: small arrays, shrunk in freed memory.
    for (THtmlLayoutBlock& b : doc.Blocks) {
      b.CellItems.shrink_to_fit();
      b.Runs.shrink_to_fit();
      for (THtmlLayoutCell& c : b.CellItems) c.Runs.shrink_to_fit();
    }
    if (largeHeap) largeHeap.reset();  // which hands the free memory back
    else ReleaseFreeHeapMemory();
  }
  doc.TotalElapsedMs = ElapsedMs(totalStart);
  CheckPreparationCancelled(AShouldCancel);
  StorePreparedDocument(key, doc);
  return doc;
}

void SetHtmlPipelineLayout(THtmlPipelineLayoutFunc AFunc) {
  auto& c = Connections();
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Layout = std::move(AFunc);
}

THtmlPipelineLayoutFunc DefaultHtmlPipelineLayout() { return LayoutOfPreparedHtml; }

THtmlPipelineLenientFunc DefaultHtmlPipelineLenientPreparation() { return LenientOfSource; }

void SetHtmlPipelineLenientPreparation(THtmlPipelineLenientFunc AFunc) {
  auto& c = Connections();
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Lenient = std::move(AFunc);
}

void SetHtmlPipelineFaultProbe(THtmlPipelineFaultProbe AProbe) {
  auto& c = Connections();
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Probe = std::move(AProbe);
}
