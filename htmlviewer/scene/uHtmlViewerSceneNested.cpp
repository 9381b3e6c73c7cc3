#include "htmlviewer/scene/uHtmlViewerSceneNested.h"

#include <algorithm>
#include <cstdio>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_nested {

using zef::html::detail::TrimmedView;

// Nested intrinsic sizings under way on one thread beyond this many answer like a re-entry:
// every level of nested HTML costs a stack frame chain, and hostile markup nests without end.
inline constexpr int32_t kNestedIntrinsicMaxDepth = 32;
thread_local int32_t GIntrinsicDepth = 0;

THtmlNestedSceneEntryBuilder& EntryBuilder() {
  static THtmlNestedSceneEntryBuilder builder;
  return builder;
}
IHtmlTableIntrinsicContext* GSharedIntrinsicContext = nullptr;

void LogNested(const char* AFormat, auto... AArgs) {
  if (!ComponentLogEnabled()) return;
  char line[512];
  std::snprintf(line, sizeof line, AFormat, AArgs...);
  ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
}

void RaiseNestedWidth(float& AValue, float ATo) { AValue = std::max(AValue, ATo); }

// lo below lo, else min(value, hi).
float ClampLowHigh(float AValue, float ALow, float AHigh) { return AValue < ALow ? ALow : std::min(AValue, AHigh); }

}  // namespace zef::html::detail_nested

using namespace zef::html::detail_nested;

void SetNestedSceneEntryBuilder(THtmlNestedSceneEntryBuilder ABuilder) { EntryBuilder() = std::move(ABuilder); }
void SetSharedTableIntrinsicContext(IHtmlTableIntrinsicContext* AContext) { GSharedIntrinsicContext = AContext; }
IHtmlTableIntrinsicContext* SharedTableIntrinsicContext() { return GSharedIntrinsicContext; }

THtmlSceneCacheEntry BuildNestedHtmlScene(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth) {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  IHtmlViewerSceneHost* host = AHost ? AHost : c.HostViewport;
  // An outer caller's context wins; only what is missing comes from the host.
  THtmlNestedLayoutScope scope;
  if (host) {
    if (c.EmbeddedStylesText.empty()) {
      std::u16string styles = host->EmbeddedStylesText();
      if (!styles.empty()) scope.SetEmbeddedStylesText(std::move(styles));
    }
    if (c.LayoutWidth <= 0 && host->LayoutWidth() > 0) scope.SetLayoutWidth(host->LayoutWidth());
    if (!c.HostViewport) scope.SetHostViewport(host);
  }
  if (!EntryBuilder()) return {};
  return EntryBuilder()(AHtml, host, AWidth);
}

float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth) {
  IHtmlViewerSceneHost* host = NestedLayoutContext().HostViewport;
  THtmlNestedLayoutScope scope;
  if (host) {
    if (host->FastLayoutPassActive()) return EstimateNestedHtmlHeight(AHtml, AWidth);
    scope.SetEmbeddedStylesText(host->EmbeddedStylesText());
    scope.SetHostViewport(host);
  }
  if (TrimmedView(AHtml).empty()) return 0;
  return BuildNestedHtmlScene(AHtml, NestedLayoutContext().HostViewport, AWidth).Height;
}

std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml) {
  std::u16string html(TrimmedView(AHtml));
  if (html.empty() || TrimmedView(NestedLayoutContext().EmbeddedStylesText).empty() ||
      !AsciiContainsText(html, u"data-htmlviewer-embedded-styles=\"1\""))
    return html;
  return TCachedRegEx::Replace(html, u"(?is)<style\\b[^>]*data-htmlviewer-embedded-styles=\"1\"[^>]*>.*?</style>",
                               u"");
}

void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth, float& APreferredWidth) {
  AMinWidth = 0;
  APreferredWidth = 0;
  if (TrimmedView(AHtml).empty()) return;
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  float layoutWidth = kNestedIntrinsicLayoutWidth;
  if (c.LayoutWidth > 0) layoutWidth = c.LayoutWidth;
  else if (c.HostViewport && c.HostViewport->LayoutWidth() > 0) layoutWidth = c.HostViewport->LayoutWidth();

  const std::string key = HtmlMd5Hex(AHtml) + "|style=" + HashTextMd5Hex() +
                          "|css=" + std::to_string(RoundHalfEven(double(layoutWidth) * 10)) +
                          "|img=" + std::to_string(CurrentImageGeneration());
  const std::u16string minKey = u"nested-intrinsic-min-width|" + Utf8ToUtf16(key);
  const std::u16string prefKey = u"nested-intrinsic-width|" + Utf8ToUtf16(key);
  float cachedMin = 0, cachedPref = 0;
  if (TryGetViewerMeasureCacheValue(minKey, cachedMin) && TryGetViewerMeasureCacheValue(prefKey, cachedPref)) {
    AMinWidth = cachedMin;
    APreferredWidth = cachedPref;
    return;
  }
  const std::string digest = key.substr(0, 12);
  if (IsNestedIntrinsicKeyActive(key) || GIntrinsicDepth >= kNestedIntrinsicMaxDepth) {
    AMinWidth = kIntrinsicMinFloor;
    APreferredWidth = kIntrinsicMaxFloor;
    LogNested("nested-intrinsic reentrant guard hit html=%s", digest.c_str());
    return;
  }

  size_t blockCount = 0;
  {
    PushNestedIntrinsicKey(key);
    ++GIntrinsicDepth;
    struct TPop {
      const std::string& Key;
      ~TPop() {
        --GIntrinsicDepth;
        PopNestedIntrinsicKey(Key);
      }
    } pop{key};

    float declaredLeast = 0;
    const THtmlContentMeasureScope measure;
    const THtmlLayoutBlockList list =
        BuildHtmlLayoutCached(AHtml, c.EmbeddedStylesText, kNestedIntrinsicLayoutWidth, layoutWidth, declaredLeast);
    static const std::vector<THtmlLayoutBlock> kNoBlocks;
    const std::vector<THtmlLayoutBlock>& blocks = list ? *list : kNoBlocks;
    blockCount = blocks.size();
    THtmlTableGroupMetricsIndex index;
    if (GSharedIntrinsicContext)
      index = BuildTableGroupMetricsIndex(*GSharedIntrinsicContext, blocks, true, kNestedIntrinsicLayoutWidth);
    // Floats in a row stand side by side on the widest line: their widths add up, until a block
    // in the flow starts a line of its own; floats of that block's own inline content stand on
    // its widest line beside its text.
    float floatRun = 0;
    const THtmlLayoutBlock* lastFloat = nullptr;
    const auto raisePreferred = [&](const THtmlLayoutBlock& AFirst, float AWidth) {
      if (AFirst.FloatKind == mfNone) {
        // (Text of the root's own inline content has no path of its own.)
        const bool beside = lastFloat && (AFirst.SourceNodePath.empty() ||
                                          lastFloat->SourceNodePath.starts_with(AFirst.SourceNodePath.Text() + u"/"));
        RaiseNestedWidth(APreferredWidth, (beside ? floatRun : 0.0f) + AWidth);
        floatRun = 0;
        lastFloat = nullptr;
        return;
      }
      lastFloat = &AFirst;
      if (std::isfinite(AWidth) && AWidth > 0)
        floatRun += AWidth + std::max(0.0f, AFirst.MarginLeft) + std::max(0.0f, AFirst.MarginRight);
      RaiseNestedWidth(APreferredWidth, floatRun);
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
      const THtmlLayoutBlock& b = blocks[i];
      // Out of the flow, an absolute box asks for no room of the page.
      if (b.PositionKind == mpAbsolute) continue;
      if (b.Kind == mlbTableRow && !TrimmedView(b.TableKey).empty()) {
        if (const auto it = index.find(b.TableKey); it != index.end()) {
          const THtmlTableGroupMetrics& m = it->second;
          LogNested("nested-intrinsic table html=%s key=%s grid=%.2f intrinsic=%.2f soft=%.2f content=%.2f "
                    "preferred=%.2f",
                    digest.c_str(), Utf16ToUtf8(b.TableKey).c_str(), m.GridMinWidth, m.IntrinsicPreferredWidth,
                    m.SoftPreferredWidth, m.ContentPreferredWidth, m.PreferredWidth);
          RaiseNestedWidth(AMinWidth, m.GridMinWidth);
          const float preferred = std::max({m.IntrinsicPreferredWidth, m.SoftPreferredWidth, m.ContentPreferredWidth});
          // The columns' widths hold the spacing between cells; the table also holds it at its sides.
          const float sides = b.Table->TableBorderCollapse ? 0.0f : 2 * std::max(0.0f, b.Rare->TableCellSpacing);
          raisePreferred(b, (preferred > 0 ? preferred : m.PreferredWidth) + sides);
        }
        while (i + 1 < blocks.size() && blocks[i + 1].Kind == mlbTableRow && blocks[i + 1].TableKey == b.TableKey) ++i;
        continue;
      }
      float blockMin = 0, blockMax = 0;
      MeasureBlockIntrinsicWidths(b, blockMin, blockMax);
      // A block in the flow adds its side margins to what it asks of its container (a price
      // paragraph's left margin of 15 px widened its cell); a float's come with its run below.
      if (b.FloatKind == mfNone && blockMax > 0) {
        const auto side = [](float v, bool AAuto) { return !AAuto && std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
        const float margins = side(b.MarginLeft, b.MarginLeftAuto) + side(b.MarginRight, b.MarginRightAuto);
        blockMin += margins;
        blockMax += margins;
      }
      RaiseNestedWidth(AMinWidth, blockMin);
      raisePreferred(b, blockMax);
    }
    // A block of a set width or min-width is never narrower, though its text lies in other blocks.
    RaiseNestedWidth(AMinWidth, declaredLeast);
    RaiseNestedWidth(APreferredWidth, declaredLeast);
    float cap = 0;
    const float image = MeasureNestedHtmlImageWidths(AHtml, cap);
    if (image > 0) {
      RaiseNestedWidth(AMinWidth, image);
      RaiseNestedWidth(APreferredWidth, image);
    }
    // A picture of a percentage width shrinks with its box: its width attribute asks for room but
    // sets no least width.
    if (cap > 0) RaiseNestedWidth(APreferredWidth, cap);
  }
  if (AMinWidth > 0) AMinWidth = std::min(AMinWidth, kIntrinsicCeiling);
  if (APreferredWidth > 0) APreferredWidth = ClampLowHigh(APreferredWidth, AMinWidth, kIntrinsicCeiling);
  LogNested("nested-intrinsic result html=%s min=%.2f preferred=%.2f blocks=%d", digest.c_str(), AMinWidth,
            APreferredWidth, static_cast<int>(blockCount));
  StoreViewerMeasureCacheValue(minKey, AMinWidth);
  StoreViewerMeasureCacheValue(prefKey, APreferredWidth);
}

bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml) {
  const std::u16string_view trimmed = TrimmedView(AHtml);
  if (trimmed.empty()) return false;
  // A long text is complex whatever it holds: it is not read for markers (a cell of deeply
  // nested tables would read the whole chain below it at every level).
  if (trimmed.size() >= 768) return true;
  const std::u16string html(trimmed);
  const int32_t inherit = CountHtmlMarker(html, u"data-htmlviewer-inherit=", 2);
  int32_t divs = CountHtmlMarker(html, u"<div", 8);
  if (inherit > 0 && divs > 0) divs = std::max(0, divs - inherit);
  int32_t headings = 0;
  for (const char16_t* h : {u"<h1", u"<h2", u"<h3", u"<h4", u"<h5", u"<h6"}) headings += CountHtmlMarker(html, h, 1);
  const struct {
    const char16_t* Marker;
    int32_t Max;
  } markers[] = {{u"<table", 2}, {u"<tr", 4},      {u"<td", 8},     {u"<p", 4},      {u"<br", 4},     {u"<section", 2},
                 {u"<article", 2}, {u"<center", 2}, {u"<ul", 2},     {u"<ol", 2},     {u"<li", 4},     {u"<img", 2},
                 {u"<picture", 1}, {u"<svg", 1},    {u"<canvas", 1}, {u"<video", 1},  {u"<hr", 1}};
  if (divs > 0 || headings > 0) return true;
  for (const auto& m : markers)
    if (CountHtmlMarker(html, m.Marker, m.Max) > 0) return true;
  return false;
}

void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& AText, float& AMinWidth,
                                       float& APreferredWidth) {
  AText.clear();
  AMinWidth = 0;
  APreferredWidth = 0;
  if (TrimmedView(AHtml).empty()) return;
  const std::u16string& styles = NestedLayoutContext().EmbeddedStylesText;
  const auto sheet = ParseDocumentStylesheet(TrimmedView(styles).empty() ? AHtml : styles + AHtml,
                                             kNestedIntrinsicLayoutWidth);
  THtmlInlineTextCollector collector;
  collector.PlainText = &AText;
  collector.Stylesheet = sheet.get();
  {
    const auto root = ParseHtmlTree(AHtml);
    CollectInlineNodeText(collector, root.get(), DefaultHtmlResolvedStyle());
  }
  MeasureInlineTextSegments(collector.Segments, AMinWidth, APreferredWidth);
  if (!AText.empty() && AText.back() == u' ') {
    while (!AText.empty() && AText.back() <= u' ') AText.pop_back();
  }
}
