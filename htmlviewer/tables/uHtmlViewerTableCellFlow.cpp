// Cell flows: the spacer, direct-image and hero-cell decisions, the shared flow cache and the
// cell height measured from a flow.
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/tables/uHtmlViewerTableSolver.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_cell_flow {

using zef::html::detail::TrimmedView;

constexpr float kOrdinaryFlowMinWidth = 60, kPresentationFlowMinWidth = 24, kPresentationStructuredMinWidth = 16;
constexpr float kOrdinaryClampMinWidth = 40, kPresentationClampMinWidth = 24;
constexpr float kSpacerFontSize = 1.1f;
constexpr float kImageGap = 4, kTextNestedGap = 1;
constexpr int32_t kFragmentCost = 64, kCharCost = 2;
constexpr size_t kLoggedUrlLength = 180;
// Needles longer than this are searched in linear time: a long image URL in long markup.
constexpr size_t kLinearSearchFrom = 32;
constexpr float kBitmapEmptyMinHeight = 20;

bool IsBlankText(std::u16string_view AText) { return TrimmedView(AText).empty(); }

// A measure of the context: not finite or below 0 counts as 0, and no larger than the table limit.
float SaneMeasure(float AValue) { return static_cast<float>(HtmlTableWidthOrZero(AValue)); }

// Exact substring test, linear in both lengths.
bool ContainsExact(std::u16string_view AText, std::u16string_view ANeedle) {
  if (ANeedle.empty()) return true;
  if (ANeedle.size() > AText.size()) return false;
  if (ANeedle.size() <= kLinearSearchFrom) return AText.find(ANeedle) != std::u16string_view::npos;
  std::vector<size_t> fail(ANeedle.size(), 0);
  for (size_t i = 1, k = 0; i < ANeedle.size(); ++i) {
    while (k > 0 && ANeedle[i] != ANeedle[k]) k = fail[k - 1];
    if (ANeedle[i] == ANeedle[k]) ++k;
    fail[i] = k;
  }
  for (size_t i = 0, k = 0; i < AText.size(); ++i) {
    while (k > 0 && AText[i] != ANeedle[k]) k = fail[k - 1];
    if (AText[i] == ANeedle[k]) ++k;
    if (k == ANeedle.size()) return true;
  }
  return false;
}

// Non-overlapping occurrences of a lower-case marker in any letter case.
int32_t CountFolded(std::u16string_view AHtml, std::u16string_view AMarker) {
  int32_t n = 0;
  for (size_t at = AsciiPosText(AMarker, AHtml); at != kHtmlNoPosition; at = AsciiPosText(AMarker, AHtml, at + AMarker.size()))
    ++n;
  return n;
}

// Digits with an optional "." fraction, whatever the locale.
double ReadHtmlDecimal(std::u16string_view AText) {
  double v = 0, scale = 1;
  bool fraction = false;
  for (char16_t c : AText) {
    if (c == u'.') {
      fraction = true;
    } else if (c >= u'0' && c <= u'9') {
      if (fraction) {
        scale /= 10;
        v += (c - u'0') * scale;
      } else {
        v = v * 10 + (c - u'0');
      }
    } else {
      break;
    }
  }
  return std::isfinite(v) ? v : 0;
}

double GroupNumber(const TMatch& AMatch, size_t AGroup) {
  return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success ? ReadHtmlDecimal(AMatch.Groups[AGroup].Value)
                                                                         : 0;
}

bool GroupPresent(const TMatch& AMatch, size_t AGroup) {
  return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success;
}

std::string Utf8Of(std::u16string_view AText) { return Utf16ToUtf8(AText); }
const char* BoolText(bool AValue) { return AValue ? "True" : "False"; }

std::string LoggedUrl(const THtmlLayoutCell& ACell) {
  return Utf8Of(TrimmedView(ACell.ImageUrl).substr(0, kLoggedUrlLength));
}

const std::u16string kFontSizeAttributePattern = uR"(<font\b[^>]*\bsize\s*=)";
const std::u16string kFontDeclarationPattern =
    uR"re((?:^|[;"'\s])font(?:-size)?\s*:\s*(?:[a-z-]+\s+)*([0-9]+(?:\.[0-9]+)?)\s*(px|pt|em|rem|%))re";
const std::u16string kFontKeywordPattern =
    uR"(font-size\s*:\s*(?:xx-small|x-small|small|medium|large|x-large|xx-large|larger|smaller))";
const std::u16string kImageTagPattern = uR"(<img\b[^>]*>)";
const std::u16string kHeightAttributePattern =
    uR"re((?:<|\s)height\s*=\s*["']?\s*([0-9]+(?:\.[0-9]+)?)\s*(?:px)?\s*(?:["']|\s|>))re";
const std::u16string kHeightCssPattern = uR"re((?:^|[;"'\s])height\s*:\s*([0-9]+(?:\.[0-9]+)?)px(?:\s*[;!"']|\s|$))re";
const std::u16string kPaddingSidePattern = uR"re((?:^|[;"'\s])padding-(top|bottom)\s*:\s*([0-9]+(?:\.[0-9]+)?)px)re";
const std::u16string kPaddingShorthandPattern =
    uR"re((?:^|[;"'\s])padding\s*:\s*([0-9]+(?:\.[0-9]+)?)px(?:\s+([0-9]+(?:\.[0-9]+)?)px)?(?:\s+([0-9]+(?:\.[0-9]+)?)px)?(?:\s+([0-9]+(?:\.[0-9]+)?)px)?)re";
// Every search below runs on a well-formed copy of the markup and says so: the engine then need
// not check the rest of the text again for each of many matches.
constexpr TRegExOptions kCaseSensitive = roNotEmpty | roWellFormed;
constexpr TRegExOptions kFoldedDotAll = roIgnoreCase | roSingleLine | roNotEmpty | roWellFormed;

// A copy with every lone surrogate as U+FFFD.
std::u16string CellFlowWellFormedCopy(std::u16string_view AText) {
  std::u16string out(AText);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
      ++i;
    else if (high || low)
      out[i] = 0xFFFD;
  }
  return out;
}

// Every image tag as one space. No match can end after the last ">", so the scan stops there:
// markup full of unclosed image tags stays linear.
std::u16string BlankImageTags(const std::u16string& AHtml) {
  const size_t last = AHtml.rfind(u'>');
  if (last == std::u16string::npos) return AHtml;
  std::u16string out = TCachedRegEx::Replace(AHtml.substr(0, last + 1), kImageTagPattern, u" ", kFoldedDotAll);
  out.append(AHtml, last + 1, std::u16string::npos);
  return out;
}

void LogFlowDecisions(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, const std::u16string& ADisplay,
                      const std::u16string& AStructured, float AFlowWidth, bool APrefer, bool ADirect) {
  if (!ComponentLogEnabled()) return;
  const bool hasImage = !IsBlankText(ACell.ImageUrl), hasHtml = !IsBlankText(AStructured);
  const int runs = static_cast<int>(ACell.Runs.size());
  if (hasImage && hasHtml) {
    ComponentLog(
        u"MAILHTML",
        Utf8ToUtf16(Format("structured-image-flow directOnly=%s preferStructured=%s runs=%d matchingRuns=%s textLen=%d "
                           "htmlLen=%d images=%d anchors=%d tables=%d rows=%d cells=%d image=%s",
                           {BoolText(ADirect), BoolText(APrefer), runs,
                            BoolText(CellRunsHoldOnlyImage(ACell.Runs, ACell.ImageUrl)),
                            static_cast<int64_t>(TrimmedView(ADisplay).size()), static_cast<int64_t>(AStructured.size()),
                            AContext.CountHtmlMarker(AStructured, u"<img", 16),
                            AContext.CountHtmlMarker(AStructured, u"<a", 24),
                            AContext.CountHtmlMarker(AStructured, u"<table", 8),
                            AContext.CountHtmlMarker(AStructured, u"<tr", 20),
                            AContext.CountHtmlMarker(AStructured, u"<td", 24), LoggedUrl(ACell)})));
  }
  if (hasHtml && AContext.CountHtmlMarker(AStructured, u"mj-column-per-", 8) > 1 &&
      AContext.CountHtmlMarker(AStructured, u"display:inline-block", 8) +
              AContext.CountHtmlMarker(AStructured, u"display: inline-block", 8) >
          1) {
    ComponentLog(u"MAILHTML",
                 Utf8ToUtf16(Format("builder-flow width=%.2f preferStructured=%s tablePres=%s img=%s runs=%d textLen=%d "
                                    "structuredLen=%d contentLen=%d nestedLen=%d",
                                    {static_cast<double>(AFlowWidth), BoolText(APrefer),
                                     BoolText(ACell.TableIsPresentation), BoolText(hasImage), runs,
                                     static_cast<int64_t>(TrimmedView(ACell.Text).size()),
                                     static_cast<int64_t>(AStructured.size()),
                                     static_cast<int64_t>(TrimmedView(ACell.ContentHtml).size()),
                                     static_cast<int64_t>(TrimmedView(ACell.NestedHtml).size())})));
  }
  if (ADirect && hasHtml) {
    ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("cell-flow suppress structured image htmlLen=%d image=%s",
                                                 {static_cast<int64_t>(AStructured.size()), LoggedUrl(ACell)})));
  }
}

// Text of white space with a no-break space among it, in a font larger than AMinFontSize, and
// nothing else.
bool HoldsNoBreakSpaceOnly(const THtmlLayoutCell& ACell, float AMinFontSize = kSpacerFontSize) {
  if (!(ACell.FontSize > AMinFontSize) || !IsBlankText(ACell.ImageUrl)) return false;
  bool found = false;
  const auto scan = [&found](std::u16string_view AText) {
    for (const char16_t ch : AText) {
      if (ch == u'\u00A0') found = true;
      else if (ch > u' ') return false;
    }
    return true;
  };
  if (!scan(ACell.Text)) return false;
  for (const THtmlLayoutRun& r : ACell.Runs)
    if (r.Kind != mlrText || !(r.FontSize > AMinFontSize) || !scan(r.Text)) return false;
  return found;
}

float ComputeTableCellHeight(IHtmlTableCellFlowContext& AContext, const THtmlTableCellFlowContextRef& ARef,
                             const THtmlLayoutCell& ACell, const TBitmap* ABitmap, bool AWithBitmap, float AWidth) {
  // Most cells have no paddings to resolve: measured as they are, with no copy of their runs
  // (and with the signature the table's memo already holds).
  const bool settled = std::isfinite(AWidth) && ACell.PaddingLeftPercent == 0 && ACell.PaddingTopPercent == 0 &&
                       ACell.PaddingRightPercent == 0 && ACell.PaddingBottomPercent == 0 && ACell.PaddingLeft >= 0 &&
                       ACell.PaddingTop >= 0 && ACell.PaddingRight >= 0 && ACell.PaddingBottom >= 0;
  std::optional<THtmlLayoutCell> resolved;
  if (!settled) {
    resolved.emplace(ACell);
    ResolveCellPaddingsAtWidth(*resolved, CellPercentPaddingBasis(ACell, AWidth));
  }
  const THtmlLayoutCell& c = settled ? ACell : *resolved;
  // A spacer's no-break space in a tiny font still holds its set line.
  if (IsPresentationSpacerCell(c)) return c.LineHeight > 0 && HoldsNoBreakSpaceOnly(c, 0) ? c.LineHeight : 0;
  // A no-break space keeps its line in a cell of a height set lower than that line.
  // Its borders take room as its paddings do (a height=8 spacer with a bottom border is 9 px).
  if (AContext.IsExplicitSpacerCell(c) && !HoldsNoBreakSpaceOnly(c)) {
    const float vertical = c.PaddingTop + c.PaddingBottom + ResolveCellBorderSideWidth(c, hbeTop) +
                           ResolveCellBorderSideWidth(c, hbeBottom);
    if (c.RowHeightPx > 0) return std::max(c.RowHeightPx, vertical);
    return AContext.CellHeightIsContentHeight() && c.BoxSizingKind != mbxBorderBox ? c.HeightPx + vertical
                                                                                     : std::max(c.HeightPx, vertical);
  }

  const std::u16string key =
      AWithBitmap ? AContext.MakeCellHeightWithBitmapKey(c, ABitmap, AWidth) : AContext.MakeCellHeightKey(c, AWidth);
  float cached = 0;
  if (AContext.TryGetMeasureCacheValue(key, cached)) return cached;

  // The borders take room as the paddings do.
  double vertical = c.PaddingTop + c.PaddingBottom + ResolveCellBorderSideWidth(c, hbeTop) +
                    ResolveCellBorderSideWidth(c, hbeBottom),
         horizontal = c.PaddingLeft + c.PaddingRight + ResolveCellBorderSideWidth(c, hbeLeft) +
                      ResolveCellBorderSideWidth(c, hbeRight);
  if (c.HasInlineChrome) {
    horizontal = c.InlineChromeOuterInsetLeft + c.InlineChromePaddingLeft + ResolveCellBorderSideWidth(c, hbeLeft) +
                 c.InlineChromeOuterInsetRight + c.InlineChromePaddingRight + ResolveCellBorderSideWidth(c, hbeRight);
    vertical = c.InlineChromeOuterInsetTop + c.InlineChromePaddingTop + ResolveCellBorderSideWidth(c, hbeTop) +
               c.InlineChromeOuterInsetBottom + c.InlineChromePaddingBottom + ResolveCellBorderSideWidth(c, hbeBottom);
  }
  const THtmlCellFlow flow =
      BuildCellFlowFragments(ARef, c, c.Text, ABitmap, ClampCellFlowWidth(c, static_cast<float>(AWidth - horizontal)));
  double height = MeasureCellFlowHeight(flow) + vertical;
  if (c.HasInlineChrome && c.HeightPx > 0)
    height = std::max<double>(height, c.InlineChromeOuterInsetTop + c.InlineChromeOuterInsetBottom + c.HeightPx);
  if (flow.size() == 1 && flow[0].Kind == mcfImage && AContext.PictureLinesHaveStrut()) {
    // A normal line is held open by the strut of the cell's face.
    const float line = c.LineHeight > 0    ? c.LineHeight
                       : c.ImageIsBlock    ? 0.0f
                       : c.FontSize > 0    ? NormalFaceLine(c.FontFamily, std::min(c.FontSize, 1000.0f)).Height()
                                           : 0.0f;
    height = std::max<double>(height, line + vertical);
    // A picture box on the baseline keeps the strut's descent below it; a line of its alternative
    // text has its own baseline inside. A browser keeps none under a broken picture whose height
    // follows the shape of its size attributes.
    if (c.ImageOnBaseline && !c.ImageIsBlock && flow[0].Height > 0 && c.FontSize > 0 && std::isfinite(c.FontSize) &&
        !(AContext.CellImageAltTextHeight(c, ClampCellFlowWidth(c, static_cast<float>(AWidth - horizontal))) > 0) && !(c.ImageHeightAuto && AContext.CellImageCannotLoad(c))) {
      const THtmlFaceLine face = NormalFaceLine(c.FontFamily, std::min(c.FontSize, 1000.0f));
      const float strutLine = c.LineHeight > 0 && std::isfinite(c.LineHeight) ? std::min(c.LineHeight, 10000.0f)
                                                                               : face.Height();
      const float above = std::floor((strutLine - face.Ascent - face.Descent) / 2);
      const float ascent = std::max(0.0f, face.Ascent + above);
      const float descent = std::max(0.0f, strutLine - face.Ascent - face.Descent - above + face.Descent);
      height = std::max<double>(height, std::max(ascent, flow[0].Height) + descent + vertical);
    }
  }

  // A block of a set height round the picture is as high as its box: the picture's line and its
  // strut overflow it or leave it partly empty.
  if (flow.size() == 1 && flow[0].Kind == mcfImage && c.ImageHeldBoxHeight > 0 && !c.HasInlineChrome &&
      std::isfinite(c.ImageHeldBoxHeight))
    height = std::max(0.0, vertical - c.ImageHeldBoxInsets) + c.ImageHeldBoxHeight;
  const bool presentation = c.TableIsPresentation;
  if (AWithBitmap) {
    height = std::max(0.0, height);
    if (flow.empty() && !presentation) height = std::max<double>(height, kBitmapEmptyMinHeight);
  } else {
    const bool empty = flow.empty() && !AContext.HasMeaningfulWhitespaceNormalizedText(c.Text) && c.Runs.empty() &&
                       IsBlankText(c.ImageUrl) && IsBlankText(c.ContentHtml) && IsBlankText(c.NestedHtml);
    const bool blank = empty && IsBlankText(c.BackgroundImageUrl) && c.BackgroundColor == 0 && !(c.BorderWidth > 0) &&
                       !(c.HeightPx > 0) && !(c.PaddingLeft > 0) && !(c.PaddingTop > 0) && !(c.PaddingRight > 0) &&
                       !(c.PaddingBottom > 0);
    // No allowance beyond the content and chrome: 2 px more per cell of a data table made every
    // row of it taller than a browser's, header rows as well.
    if (flow.empty() && HoldsNoBreakSpaceOnly(c)) {
      // A no-break space does not collapse: the cell holds one line of its font.
      THtmlLayoutCell line = c;
      line.Text.clear();
      line.Runs = {AContext.BuildPlainCellTextRun(c, u"x")};
      const double lineHeight =
          c.LineHeight > 0 ? c.LineHeight
                           : SaneMeasure(AContext.MeasureCellParagraphsHeight(
                                 line, std::max(12.0f, static_cast<float>(AWidth - horizontal))));
      height = std::max<double>(height, lineHeight + vertical);
    } else if (flow.empty() && c.LineHeight > 0 && HoldsNoBreakSpaceOnly(c, 0)) {
      // A spacer's no-break space in a tiny font still holds its set line.
      height = std::max<double>(height, c.LineHeight + vertical);
    } else if (blank) {
      height = 0;
    } else if (flow.empty() && c.LineHeight > 0 && !empty) {
      // (A cell of nothing has no line box, whatever its line height.)
      height = std::max<double>(height, c.LineHeight);
    }
    height = std::max(0.0, height);
  }
  if (c.RowHeightPx > 0) {
    // The row's height holds the cell's paddings and borders (their collapsed shares).
    height = std::max<double>(height, c.RowHeightPx);
  } else if (c.HeightPx > 0) {
    // A border-box height holds the paddings and borders (their collapsed shares) too.
    const bool contentBox =
        AContext.CellHeightIsContentHeight() && !c.HasInlineChrome && c.BoxSizingKind != mbxBorderBox;
    height = std::max<double>(height, c.HeightPx + (contentBox ? vertical : 0));
  }
  const float result = SaneMeasure(static_cast<float>(height));
  AContext.StoreMeasureCacheValue(key, result);
  return result;
}

}  // namespace zef::html::detail_cell_flow

using namespace zef::html::detail_cell_flow;

// ---- THtmlCellFlow ----

THtmlCellFlow::THtmlCellFlow(std::vector<THtmlCellFlowFragment> AFragments)
    : FItems(std::make_shared<const std::vector<THtmlCellFlowFragment>>(std::move(AFragments))) {}

const std::vector<THtmlCellFlowFragment>& THtmlCellFlow::Fragments() const {
  static const std::vector<THtmlCellFlowFragment> kNone;
  return FItems ? *FItems : kNone;
}

// ---- The cache ----

int32_t EstimateCellFlowCacheCost(const THtmlCellFlow& AFlow) {
  int64_t cost = 0;
  for (const THtmlCellFlowFragment& f : AFlow) {
    cost += kFragmentCost + kCharCost * static_cast<int64_t>(f.Text.size());
    if (cost >= INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(std::max<int64_t>(1, cost));
}

bool THtmlCellFlowCache::TryGet(const std::u16string& AKey, THtmlCellFlow& AFlow) {
  std::lock_guard guard(FLock);
  const auto it = FEntries.find(AKey);
  if (it == FEntries.end()) return false;
  FUses.splice(FUses.end(), FUses, it->second.Use);
  AFlow = it->second.Flow;
  return true;
}

void THtmlCellFlowCache::Store(const std::u16string& AKey, const THtmlCellFlow& AFlow) {
  const int32_t flowCost = EstimateCellFlowCacheCost(AFlow);
  if (flowCost > kCellFlowCacheMaxCost) return;
  // The key is kept too: a key as long as the markup it describes must not slip past the bound.
  const int64_t cost = std::min<int64_t>(INT32_MAX, flowCost + kCharCost * static_cast<int64_t>(AKey.size()));
  if (cost > kCellFlowCacheMaxCost) return;
  std::lock_guard guard(FLock);
  // One lookup for the test and the insert; the order list points at the entry's own key (a
  // node's key stays where it is until the node goes).
  const auto [it, added] = FEntries.try_emplace(AKey, TEntry{AFlow, static_cast<int32_t>(cost), {}});
  if (!added) return;
  FUses.push_back(&it->first);
  it->second.Use = std::prev(FUses.end());
  FTotalCost += cost;
  while (FUses.size() > kCellFlowCacheMaxEntries || FTotalCost > kCellFlowCacheMaxCost) {
    const auto oldest = FEntries.find(*FUses.front());
    FUses.pop_front();
    FTotalCost -= oldest->second.Cost;
    FEntries.erase(oldest);
  }
}

size_t THtmlCellFlowCache::Count() const {
  std::lock_guard guard(FLock);
  return FEntries.size();
}

int64_t THtmlCellFlowCache::TotalCost() const {
  std::lock_guard guard(FLock);
  return FTotalCost;
}

THtmlCellFlowCache& CellFlowCache() {
  static THtmlCellFlowCache cache;
  return cache;
}

bool TryGetCachedCellFlow(const std::u16string& AKey, THtmlCellFlow& AFlow) { return CellFlowCache().TryGet(AKey, AFlow); }

void StoreCachedCellFlow(const std::u16string& AKey, const THtmlCellFlow& AFlow) { CellFlowCache().Store(AKey, AFlow); }

std::u16string CellFlowDisplayDigest(const std::u16string& ADisplayText) {
  return Utf8ToUtf16(Hash64Hex(FastHash64(std::u16string_view(ADisplayText))));
}

std::u16string MakeCellFlowCacheKey(const std::u16string& AHeightKey, const std::u16string& ADisplayText) {
  return u"cell-flow|" + AHeightKey + u"|display=" + CellFlowDisplayDigest(ADisplayText);
}

// ---- Small routines ----

float MeasureCellFlowHeight(const THtmlCellFlow& AFlow) {
  double h = 0;
  for (size_t i = 0; i < AFlow.size(); ++i) {
    h += SaneMeasure(AFlow[i].Height);
    if (i + 1 < AFlow.size()) h += CellFlowFragmentGap(AFlow[i], AFlow[i + 1]);
  }
  return static_cast<float>(h);
}

float CellFlowFragmentGap(THtmlCellFragmentKind AUpper, THtmlCellFragmentKind ALower) {
  if (AUpper == mcfImage || ALower == mcfImage) return kImageGap;
  return AUpper == ALower ? 0 : kTextNestedGap;
}

float CellFlowFragmentGap(const THtmlCellFlowFragment& AUpper, const THtmlCellFlowFragment& ALower) {
  const auto lineless = [](const THtmlCellFlowFragment& F) { return F.Kind == mcfImage && (F.Block || F.Strutless); };
  if (lineless(AUpper) || lineless(ALower)) return 0;
  return CellFlowFragmentGap(AUpper.Kind, ALower.Kind);
}

int32_t CountHtmlImageMarkers(const std::u16string& AHtml) {
  return CountFolded(AHtml, u"<img") + CountFolded(AHtml, u"<picture");
}

float ClampCellFlowWidth(const THtmlLayoutCell& ACell, float AWidth) {
  const float minimum = ACell.TableIsPresentation ? kPresentationClampMinWidth : kOrdinaryClampMinWidth;
  float w = AWidth >= minimum ? std::min(AWidth, static_cast<float>(kHtmlTableMaxLength)) : minimum;
  // A cell shown as a block is a box of its own, which its maximum width caps in any table; a
  // real cell fills its column whatever its max-width (that only caps what it asks of the column).
  if (ACell.IsBlockBox && ACell.MaxWidthPx > 0) w = std::min(w, ACell.MaxWidthPx);
  return w;
}

bool HtmlDeclaresVisibleFontSize(const std::u16string& AHtml) {
  if (IsBlankText(AHtml)) return false;
  const std::u16string html = CellFlowWellFormedCopy(AHtml);
  if (TCachedRegEx::IsMatch(html, kFontSizeAttributePattern, kCaseSensitive)) return true;
  for (const TMatch& m : TCachedRegEx::Matches(html, kFontDeclarationPattern, kCaseSensitive)) {
    if (!GroupPresent(m, 2)) continue;
    const double v = GroupNumber(m, 1);
    const std::u16string& unit = m.Groups[2].Value;
    if ((unit == u"px" || unit == u"pt") && v >= 2) return true;
    if ((unit == u"em" || unit == u"rem") && v > 0.1) return true;
    if (unit == u"%" && v > 10) return true;
  }
  return TCachedRegEx::IsMatch(html, kFontKeywordPattern, kCaseSensitive);
}

bool IsPresentationSpacerCell(const THtmlLayoutCell& ACell) {
  if (!ACell.TableIsPresentation || !(ACell.FontSize <= kSpacerFontSize)) return false;
  if (ACell.HeightPx > 0 || ACell.MinHeightPx > 0 || ACell.PaddingLeft > 0 || ACell.PaddingTop > 0 ||
      ACell.PaddingRight > 0 || ACell.PaddingBottom > 0 || ACell.BorderWidth > 0 || ACell.BackgroundColor != 0)
    return false;
  if (!IsBlankText(ACell.ImageUrl) || !IsBlankText(ACell.BackgroundImageUrl)) return false;
  for (const THtmlLayoutRun& r : ACell.Runs)
    if (r.FontSize > kSpacerFontSize || r.LineHeight > kSpacerFontSize || r.Kind == mlrImage || r.Kind == mlrFormControl)
      return false;
  const std::u16string html = AsciiLowerText(ACell.ContentHtml + ACell.NestedHtml);
  if (html.find(u"<table") != std::u16string::npos || html.find(u"<img") != std::u16string::npos) return false;
  // A block of a set height keeps it whatever the font size (a builder's spacer div).
  return !HtmlDeclaresVisibleFontSize(html) && !HtmlDeclaresHeightBeyond(html, 0);
}

bool IsBackgroundImageTableCell(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml) {
  if (!ACell.TableIsPresentation) return false;
  if (IsBlankText(ACell.ContentHtml) && IsBlankText(ACell.NestedHtml)) return false;
  const std::u16string html = AsciiLowerText(AStructuredHtml);
  if (IsBlankText(ACell.BackgroundImageUrl) && html.find(u"background-image") == std::u16string::npos) return false;
  return html.find(u"<table") != std::u16string::npos && html.find(u"<tr") != std::u16string::npos &&
         html.find(u"<td") != std::u16string::npos;
}

bool HtmlDeclaresHeightBeyond(const std::u16string& AHtml, float AImageHeight) {
  if (IsBlankText(AHtml)) return false;
  const std::u16string text = BlankImageTags(CellFlowWellFormedCopy(AHtml));
  double largest = 0;
  for (const std::u16string* pattern : {&kHeightAttributePattern, &kHeightCssPattern})
    for (const TMatch& m : TCachedRegEx::Matches(text, *pattern, kFoldedDotAll)) largest = std::max(largest, GroupNumber(m, 1));
  return largest > 1.5 && largest > std::max(0.0f, AImageHeight) + 0.5;
}

bool HtmlDeclaresPaddingBeyond(const std::u16string& AHtml, float ATop, float ABottom) {
  if (IsBlankText(AHtml)) return false;
  const std::u16string html = CellFlowWellFormedCopy(AHtml);
  double top = 0, bottom = 0;
  for (const TMatch& m : TCachedRegEx::Matches(html, kPaddingSidePattern, kFoldedDotAll)) {
    double& side = GroupPresent(m, 1) && AsciiSameText(m.Groups[1].Value, u"top") ? top : bottom;
    side = std::max(side, GroupNumber(m, 2));
  }
  for (const TMatch& m : TCachedRegEx::Matches(html, kPaddingShorthandPattern, kFoldedDotAll)) {
    top = std::max(top, GroupNumber(m, 1));
    bottom = std::max(bottom, GroupPresent(m, 3) ? GroupNumber(m, 3) : GroupNumber(m, 1));
  }
  return top > std::max(0.0f, ATop) + 0.5 || bottom > std::max(0.0f, ABottom) + 0.5;
}

bool CellRunsHoldOnlyImage(const std::vector<THtmlLayoutRun>& ARuns, const std::u16string& AImageUrl) {
  const std::u16string_view url = TrimmedView(AImageUrl);
  if (url.empty()) return false;
  bool found = false;
  for (const THtmlLayoutRun& r : ARuns) {
    if (r.Kind == mlrImage) {
      if (!AsciiSameText(TrimmedView(r.Replaced->ImageUrl), url)) return false;
      found = true;
    } else if (r.Kind == mlrFormControl) {
      return false;
    } else if (!IsBlankText(r.Text)) {
      return false;
    }
  }
  return found;
}

bool IsDirectOnlyImageCell(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell,
                           const std::u16string& ADisplayText, const std::u16string& AStructuredHtml,
                           bool ACheckPadding) {
  if (AContext == nullptr || IsBlankText(AStructuredHtml) || IsBlankText(ACell.ImageUrl)) return false;
  IHtmlTableCellFlowContext& x = *AContext;
  const std::u16string& html = AStructuredHtml;
  if (x.CountHtmlMarker(html, u"background-image", 1) != 0) return false;
  if (HtmlDeclaresHeightBeyond(html, ACell.ImageHeight)) return false;
  if (ACheckPadding && HtmlDeclaresPaddingBeyond(html, ACell.PaddingTop, ACell.PaddingBottom)) return false;
  if (!ContainsExact(html, TrimmedView(ACell.ImageUrl))) return false;
  if (x.HasMeaningfulCellRuns(ACell.Runs) && !CellRunsHoldOnlyImage(ACell.Runs, ACell.ImageUrl)) return false;
  if (x.HasMeaningfulWhitespaceNormalizedText(ADisplayText)) return false;
  if (x.CountHtmlMarker(html, u"<img", 16) != 1) return false;
  if (x.CountHtmlMarker(html, u"<a", 24) > 2) return false;
  if (x.CountHtmlMarker(html, u"<p", 24) != 0) return false;
  int32_t headings = 0;
  for (const char16_t* h : {u"<h1", u"<h2", u"<h3", u"<h4", u"<h5", u"<h6"}) headings += x.CountHtmlMarker(html, h, 4);
  if (headings != 0) return false;
  if (x.CountHtmlMarker(html, u"<button", 4) != 0 || x.CountHtmlMarker(html, u"<input", 4) != 0) return false;
  return x.CountHtmlMarker(html, u"<br", 8) <= 1;
}

float ResolveCellBorderSideWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
  if (AEdge == hbeTop && ACell.CollapsedBorderTop >= 0) return SaneMeasure(ACell.CollapsedBorderTop);
  if (AEdge == hbeBottom && ACell.CollapsedBorderBottom >= 0) return SaneMeasure(ACell.CollapsedBorderBottom);
  if (AEdge == hbeLeft && ACell.CollapsedBorderLeft >= 0) return SaneMeasure(ACell.CollapsedBorderLeft);
  if (AEdge == hbeRight && ACell.CollapsedBorderRight >= 0) return SaneMeasure(ACell.CollapsedBorderRight);
  if (!ACell.BorderEdges.Contains(AEdge)) return 0;
  const float side = ACell.BorderSideWidths[static_cast<size_t>(AEdge)];
  if (side > 0) return SaneMeasure(side);
  return SaneMeasure(ACell.BorderWidth);
}

// ---- Building and placing ----

THtmlCellFlow BuildCellFlowFragments(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                                     const std::u16string& AText, const TBitmap* ABitmap, float AWidth) {
  if (!AContext) return {};
  IHtmlTableCellFlowContext& x = *AContext;
  if (x.IsExplicitSpacerCell(ACell) || IsPresentationSpacerCell(ACell)) return {};

  const std::u16string& display =
      !x.HasMeaningfulWhitespaceNormalizedText(AText) && x.HasMeaningfulWhitespaceNormalizedText(ACell.Text) ? ACell.Text
                                                                                                             : AText;
  const std::u16string structured = x.GetCellStructuredHtml(ACell);
  const bool hasStructured = !IsBlankText(structured);
  const float minimum = !ACell.TableIsPresentation ? kOrdinaryFlowMinWidth
                        : hasStructured            ? kPresentationStructuredMinWidth
                                                   : kPresentationFlowMinWidth;
  const float flowWidth = AWidth >= minimum ? std::min(AWidth, static_cast<float>(kHtmlTableMaxLength)) : minimum;
  const std::u16string key = MakeCellFlowCacheKey(
      ABitmap ? x.MakeCellHeightWithBitmapKey(ACell, ABitmap, flowWidth) : x.MakeCellHeightKey(ACell, flowWidth), display);
  THtmlCellFlow cached;
  if (TryGetCachedCellFlow(key, cached)) return cached;

  const bool prefer = x.ShouldPreferStructuredCellOnly(ACell, structured) || IsBackgroundImageTableCell(ACell, structured);
  const bool direct = IsDirectOnlyImageCell(&x, ACell, display, structured, prefer);
  LogFlowDecisions(x, ACell, display, structured, flowWidth, prefer, direct);

  std::vector<THtmlCellFlowFragment> out;
  bool altImage = false;
  const std::u16string_view url = TrimmedView(ACell.ImageUrl);
  // An image inside the cell's structured HTML is painted by that HTML; a second copy of it
  // here put the picture in the cell twice.
  const bool imageInStructured = hasStructured && !direct && ContainsExact(structured, url);
  if (!url.empty() && !imageInStructured) {
    const bool relative = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
    // A cell whose image stands alone or leads a nested table lays it out around its alternative
    // text; text beside it carries the image in its own runs.
    const bool alone = direct || (!x.HasMeaningfulCellRuns(ACell.Runs) &&
                                  !x.HasMeaningfulWhitespaceNormalizedText(display) &&
                                  (!hasStructured || !ContainsExact(structured, url)));
    const bool nothing = !ABitmap && alone && x.CellImageShowsNothing(ACell);
    const float altHeight = ABitmap || !alone || nothing ? 0 : SaneMeasure(x.CellImageAltTextHeight(ACell, AWidth));
    const float widthHint = x.ResolveCellImageWidthHint(ACell, AWidth);
    float h = nothing ? 0 : altHeight > 0 ? altHeight
                            : SaneMeasure(x.ComputeRenderedImageHeight(ACell.ImageUrl, ABitmap, relative, widthHint,
                                                                       CellImageHeightHintIn(x, ACell, widthHint, ABitmap || x.CellImageLoaded(ACell)),
                                                                       x.ResolveCellImageContentWidth(ACell, AWidth)));
    if (altHeight <= 0 && ACell.ImageMaxHeightPx > 0 && ACell.ImageMaxHeightPx < h) h = ACell.ImageMaxHeightPx;
    altImage = altHeight > 0 || nothing;
    out.push_back({mcfImage, {}, h, ACell.ImageIsBlock && !altImage, !altImage && !x.PictureLinesHaveStrut()});
  }
  // A cell shown from its children's HTML holds its runs' text in that HTML too: painting both
  // put the text there twice.
  const bool textInStructured = hasStructured && TrimmedView(structured) == TrimmedView(ACell.ContentHtml);
  if (!prefer && !direct && !textInStructured) {
    if (x.HasMeaningfulCellRuns(ACell.Runs)) {
      out.push_back({mcfText, display, SaneMeasure(x.MeasureCellParagraphsHeight(ACell, flowWidth))});
    } else if (x.HasMeaningfulWhitespaceNormalizedText(display)) {
      std::u16string trimmed(TrimmedView(display));
      THtmlLayoutCell plain = ACell;
      plain.Text.clear();
      plain.Runs = {x.BuildPlainCellTextRun(ACell, trimmed)};
      const float h = SaneMeasure(x.MeasureCellParagraphsHeight(plain, flowWidth));
      out.push_back({mcfText, std::move(trimmed), h});
    }
  }
  if (hasStructured && !direct) {
    std::u16string nested = x.BuildCellInheritedNestedHtml(ACell, structured);
    const float h = SaneMeasure(x.MeasureNestedHtmlLayoutHeight(nested, flowWidth));
    out.push_back({mcfNestedHtml, std::move(nested), h});
  }
  // The gap below a picture is the descent of the line it sits on; the line of its alternative
  // text holds that descent already.
  if (altImage && out.size() > 1) out.front().Height = std::max(0.0f, out.front().Height - kImageGap);
  THtmlCellFlow flow(std::move(out));
  StoreCachedCellFlow(key, flow);
  return flow;
}

std::vector<THtmlCellContentFragment> PlaceCellFlowFragments(const THtmlTableCellFlowContextRef& AContext,
                                                             const THtmlLayoutCell& ACell, const TRectF& ATextRect,
                                                             const THtmlCellFlow& AFlow) {
  const double freeHeight = std::max(0.0, static_cast<double>(ATextRect.Height()) - MeasureCellFlowHeight(AFlow));
  double top = ATextRect.Top;
  if (ACell.VerticalAlign == mvaBottom) {
    top += freeHeight;
  } else if (ACell.VerticalAlign == mvaMiddle) {
    // A layout cell over several rows keeps its structured content at the top.
    const bool keepTop = ACell.TableIsPresentation && ACell.RowSpan >= 2 && AContext &&
                         !IsBlankText(AContext->GetCellStructuredHtml(ACell));
    if (!keepTop) top += freeHeight / 2;
  }
  std::vector<THtmlCellContentFragment> out;
  out.reserve(AFlow.size());
  for (size_t i = 0; i < AFlow.size(); ++i) {
    const THtmlCellFlowFragment& f = AFlow[i];
    // Clipped at the bottom, never dropped; a fragment below the rectangle keeps no height.
    const double bottom = std::max(top, std::min<double>(ATextRect.Bottom, top + SaneMeasure(f.Height)));
    out.push_back({f.Kind,
                   TRectF{ATextRect.Left, static_cast<float>(top), ATextRect.Right, static_cast<float>(bottom)}, f.Text});
    if (i + 1 < AFlow.size()) top = bottom + CellFlowFragmentGap(f, AFlow[i + 1]);
  }
  return out;
}

// ---- Cell heights ----

float MeasureTableCellHeight(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell, float AWidth) {
  return AContext ? ComputeTableCellHeight(*AContext, AContext, ACell, nullptr, false, AWidth) : 0;
}

float MeasureTableCellHeightWithBitmap(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                                       const TBitmap* ABitmap, float AWidth) {
  return AContext ? ComputeTableCellHeight(*AContext, AContext, ACell, ABitmap, true, AWidth) : 0;
}
