// The cascade: a node's style from its parent's, its element defaults, the matching rules of the
// document's sheet and its style attribute; the per-sheet cache of resolved styles with its key;
// the computed style map of a whole tree and the thread's active map.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <array>
#include <atomic>
#include <deque>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/css/uHtmlViewerRecentMemo.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

using std::u16string;
using std::u16string_view;

thread_local const THtmlComputedStyleMap* tActiveMap = nullptr;

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;

using zef::html::detail::IsTag;

// Two hash lanes fed byte by byte.
// Two independent 64-bit lanes, a word per step: every element's lookup hashes its parent's
// whole style, so a byte per step cost a quarter of resolving a cached style.
struct THasher {
  uint64_t A = 14695981039346656037ull;
  uint64_t B = 0x165667B19E3779F9ull;
  void Word(uint64_t v) {
    A = (A ^ v) * 0x9E3779B97F4A7C15ull;
    A ^= A >> 29;
    B = (B ^ (v + 0x632BE59BD9B4E019ull)) * 0xC2B2AE3D27D4EB4Full;
    B ^= B >> 31;
  }
  void Byte(uint8_t b) { Word(b); }
  void U32(uint32_t v) { Word(v); }
  void Text(u16string_view s) {
    // The length first: the units that follow pack four to a word without ambiguity.
    Word(s.size());
    size_t i = 0;
    for (; i + 4 <= s.size(); i += 4)
      Word(uint64_t{s[i]} | uint64_t{s[i + 1]} << 16 | uint64_t{s[i + 2]} << 32 | uint64_t{s[i + 3]} << 48);
    uint64_t rest = 0;
    for (int shift = 0; i < s.size(); ++i, shift += 16) rest |= uint64_t{s[i]} << shift;
    Word(rest);
  }
};

void Feed(THasher& h, bool v) { h.Byte(v ? 1 : 0); }
void Feed(THasher& h, float v) {
  if (v == 0) v = 0;  // -0 and 0 are one value
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  h.U32(bits);
}
void Feed(THasher& h, int32_t v) { h.U32(static_cast<uint32_t>(v)); }
void Feed(THasher& h, uint32_t v) { h.U32(v); }
template <typename E>
  requires std::is_enum_v<E>
void Feed(THasher& h, E v) {
  h.U32(static_cast<uint32_t>(v));
}
void Feed(THasher& h, const THtmlIntrinsicSizeSpec& v) {
  Feed(h, v.Kind);
  Feed(h, v.LimitPx);
  Feed(h, v.LimitPercent);
  Feed(h, v.HasPercentLimit);
}
void Feed(THasher& h, const THtmlPercentExtra& v) {
  Feed(h, v.Percent);
  Feed(h, v.Px);
  Feed(h, v.LowPx);
  Feed(h, v.HighPx);
  Feed(h, v.HasLow);
  Feed(h, v.HasHigh);
}
void Feed(THasher& h, const THtmlBorderEdges& v) { h.U32(static_cast<uint32_t>(v.Bits())); }
template <typename T, size_t N>
void Feed(THasher& h, const std::array<T, N>& v) {
  for (const T& x : v) Feed(h, x);
}
void Feed(THasher& h, const THtmlSharedArray<THtmlLinearGradientStop>& v) {
  h.U32(static_cast<uint32_t>(v.size()));
  for (const THtmlLinearGradientStop& stop : v) {
    Feed(h, stop.Color);
    Feed(h, stop.Offset);
  }
}

// Every field of the parent's record that is no text and no custom property, in declared order.
void FeedRecordFields(THasher& h, const THtmlResolvedStyle& s) {
  Feed(h, s.Display);
  Feed(h, s.IsInlineBlock);
  Feed(h, s.IsInlineTable);
  Feed(h, s.IsFlowRoot);
  Feed(h, s.BaselineShiftKind);
  Feed(h, s.BaselineShiftSixteenths);
  Feed(h, s.LineEdgeAlign);
  Feed(h, s.BaselineRaise);
  Feed(h, s.PaintLift);
  Feed(h, s.PaintShift);
  Feed(h, s.ReplacedIsBlock);
  Feed(h, s.FontSize);
  Feed(h, s.FontSizeFromLegacyFontTag);
  Feed(h, s.FontSizeDeclared);
  Feed(h, s.FontColor);
  Feed(h, s.BackgroundColor);
  Feed(h, s.HasLinearGradient);
  Feed(h, s.LinearGradientAngleDeg);
  Feed(h, s.LinearGradientStops);
  Feed(h, s.HasShadow);
  Feed(h, s.Bold);
  Feed(h, s.FontWeight);
  Feed(h, s.Italic);
  Feed(h, s.Underline);
  Feed(h, s.StrikeThrough);
  Feed(h, s.Monospace);
  Feed(h, s.PreserveWhitespace);
  Feed(h, s.PreserveLineBreaks);
  Feed(h, s.NoWrapText);
  Feed(h, s.LetterSpacing);
  Feed(h, s.WordSpacing);
  Feed(h, s.TabSize);
  Feed(h, s.TabSizePx);
  Feed(h, s.HeadingLevel);
  Feed(h, s.LineHeight);
  Feed(h, s.LineHeightIsUnitless);
  Feed(h, s.LineHeightMultiplier);
  Feed(h, s.LineHeightZero);
  Feed(h, s.MarginTop);
  Feed(h, s.MarginBottom);
  Feed(h, s.MarginLeft);
  Feed(h, s.MarginRight);
  Feed(h, s.MarginLeftAuto);
  Feed(h, s.MarginRightAuto);
  Feed(h, s.MarginTopPercent);
  Feed(h, s.MarginBottomPercent);
  Feed(h, s.MarginLeftPercent);
  Feed(h, s.MarginRightPercent);
  Feed(h, s.PaddingLeft);
  Feed(h, s.PaddingTop);
  Feed(h, s.PaddingRight);
  Feed(h, s.PaddingBottom);
  Feed(h, s.PaddingLeftPercent);
  Feed(h, s.PaddingTopPercent);
  Feed(h, s.PaddingRightPercent);
  Feed(h, s.PaddingBottomPercent);
  Feed(h, s.BorderColor);
  Feed(h, s.BorderWidth);
  Feed(h, s.BorderDashed);
  Feed(h, s.BorderEdges);
  Feed(h, s.BorderSideWidths);
  Feed(h, s.BorderSideColors);
  Feed(h, s.BorderColorSet);
  Feed(h, s.BorderSideStyles);
  Feed(h, s.BorderDeclaredWidths);
  Feed(h, s.BorderWidthSetEdges);
  Feed(h, s.BoxSizingKind);
  Feed(h, s.BoxSizingDeclared);
  Feed(h, s.WidthIntrinsicSize);
  Feed(h, s.MinWidthIntrinsicSize);
  Feed(h, s.MaxWidthIntrinsicSize);
  Feed(h, s.MinWidthPx);
  Feed(h, s.MinWidthPercent);
  Feed(h, s.WidthPx);
  Feed(h, s.WidthPercent);
  Feed(h, s.MaxWidthPx);
  Feed(h, s.MaxWidthPercent);
  for (const THtmlPercentExtraSlot slot : {mpeMinWidth, mpeWidth, mpeMaxWidth}) Feed(h, s.WidthExtras[slot]);
  Feed(h, s.HeightIntrinsicSize);
  Feed(h, s.MinHeightIntrinsicSize);
  Feed(h, s.MaxHeightIntrinsicSize);
  Feed(h, s.HeightPx);
  Feed(h, s.MinHeightPx);
  Feed(h, s.MaxHeightPx);
  Feed(h, s.HasMaxHeightPx);
  Feed(h, s.HasAspectRatio);
  Feed(h, s.AspectRatioAuto);
  Feed(h, s.AspectRatioWidth);
  Feed(h, s.AspectRatioHeight);
  Feed(h, s.BorderRadius);
  Feed(h, s.BorderCornerRadii);
  Feed(h, s.TextIndent);
  Feed(h, s.ListStyleType);
  Feed(h, s.ListMarkerInside);
  Feed(h, s.OverflowHidden);
  Feed(h, s.VisibilityHidden);
  Feed(h, s.Opacity);
  Feed(h, s.HasTransform);
  Feed(h, s.TransformTranslateX);
  Feed(h, s.TransformTranslateY);
  Feed(h, s.TransformScaleX);
  Feed(h, s.TransformScaleY);
  Feed(h, s.TransformRotationDeg);
  Feed(h, s.TransformOriginX);
  Feed(h, s.TransformOriginY);
  Feed(h, s.TransformOriginXIsPercent);
  Feed(h, s.TransformOriginYIsPercent);
  Feed(h, s.TransformSkewXDeg);
  Feed(h, s.TransformSkewYDeg);
  Feed(h, s.HasFilter);
  Feed(h, s.FilterBlurPx);
  Feed(h, s.FilterBrightness);
  Feed(h, s.FilterGrayscale);
  Feed(h, s.IsolationIsolate);
  Feed(h, s.HasClipPathInset);
  Feed(h, s.ClipPathInsetTop);
  Feed(h, s.ClipPathInsetRight);
  Feed(h, s.ClipPathInsetBottom);
  Feed(h, s.ClipPathInsetLeft);
  Feed(h, s.ClipPathInsetTopIsPercent);
  Feed(h, s.ClipPathInsetRightIsPercent);
  Feed(h, s.ClipPathInsetBottomIsPercent);
  Feed(h, s.ClipPathInsetLeftIsPercent);
  Feed(h, s.BackgroundSize);
  Feed(h, s.BackgroundRepeat);
  Feed(h, s.HasBackgroundWidthPercent);
  Feed(h, s.HasBackgroundHeightPercent);
  Feed(h, s.BackgroundWidthPercent);
  Feed(h, s.BackgroundHeightPercent);
  Feed(h, s.BackgroundWidthPx);
  Feed(h, s.BackgroundHeightPx);
  Feed(h, s.BackgroundPositionX);
  Feed(h, s.BackgroundPositionY);
  Feed(h, s.HasBackgroundPositionXPercent);
  Feed(h, s.HasBackgroundPositionYPercent);
  Feed(h, s.HasBackgroundPositionXPx);
  Feed(h, s.HasBackgroundPositionYPx);
  Feed(h, s.BackgroundPositionXPercent);
  Feed(h, s.BackgroundPositionYPercent);
  Feed(h, s.BackgroundPositionXPx);
  Feed(h, s.BackgroundPositionYPx);
  Feed(h, s.ObjectFit);
  Feed(h, s.ObjectPositionX);
  Feed(h, s.ObjectPositionY);
  Feed(h, s.HasObjectPositionXPercent);
  Feed(h, s.HasObjectPositionYPercent);
  Feed(h, s.HasObjectPositionXPx);
  Feed(h, s.HasObjectPositionYPx);
  Feed(h, s.ObjectPositionXPercent);
  Feed(h, s.ObjectPositionYPercent);
  Feed(h, s.ObjectPositionXPx);
  Feed(h, s.ObjectPositionYPx);
  Feed(h, s.FloatKind);
  Feed(h, s.ClearKind);
  Feed(h, s.PositionKind);
  Feed(h, s.PositionFixed);
  Feed(h, s.PositionLeftIsPercent);
  Feed(h, s.PositionRightIsPercent);
  Feed(h, s.PositionLeftPercent);
  Feed(h, s.PositionRightPercent);
  Feed(h, s.PositionTopIsPercent);
  Feed(h, s.PositionBottomIsPercent);
  Feed(h, s.PositionTopPercent);
  Feed(h, s.PositionBottomPercent);
  Feed(h, s.PositionLeftPx);
  Feed(h, s.PositionTopPx);
  Feed(h, s.PositionRightPx);
  Feed(h, s.PositionBottomPx);
  Feed(h, s.HasPositionLeft);
  Feed(h, s.HasPositionTop);
  Feed(h, s.HasPositionRight);
  Feed(h, s.HasPositionBottom);
  Feed(h, s.ZIndex);
  Feed(h, s.IsFlexContainer);
  Feed(h, s.FlexDirection);
  Feed(h, s.FlexWrap);
  Feed(h, s.FlexGap);
  Feed(h, s.FlexGapPercent);
  Feed(h, s.FlexJustify);
  Feed(h, s.FlexAlignItems);
  Feed(h, s.FlexGrow);
  Feed(h, s.FlexShrink);
  Feed(h, s.FlexBasisIntrinsicSize);
  Feed(h, s.FlexBasisPx);
  Feed(h, s.FlexBasisPercent);
  Feed(h, s.FlexOrder);
  Feed(h, s.HasFlexAlignSelf);
  Feed(h, s.FlexAlignSelf);
  Feed(h, s.IsGridContainer);
  Feed(h, s.GridAlignContent);
  Feed(h, s.GridJustifyItems);
  Feed(h, s.GridAutoFlow);
  Feed(h, s.GridAutoFlowDense);
  Feed(h, s.GridColumnGap);
  Feed(h, s.GridRowGap);
  Feed(h, s.GridColumnStart);
  Feed(h, s.GridColumnEnd);
  Feed(h, s.GridColumnEndIsSpan);
  Feed(h, s.GridColumnSpan);
  Feed(h, s.GridRowStart);
  Feed(h, s.GridRowEnd);
  Feed(h, s.GridRowEndIsSpan);
  Feed(h, s.GridRowSpan);
  Feed(h, s.HasGridJustifySelf);
  Feed(h, s.GridJustifySelf);
  Feed(h, s.TextAlign);
  Feed(h, s.TextAlignLegacy);
  Feed(h, s.TextDirection);
  Feed(h, s.UnicodeBidiKind);
  Feed(h, s.VerticalAlign);
  Feed(h, s.TextTransform);
  Feed(h, s.WordBreakKind);
  Feed(h, s.OverflowWrapKind);
  Feed(h, s.Hyphens);
  Feed(h, s.BorderCollapse);
  Feed(h, s.BorderSpacing);
  Feed(h, s.BorderSpacingVertical);
  Feed(h, s.TableLayoutFixed);
  Feed(h, s.CaptionSideBottom);
  Feed(h, s.IsTableHeader);
}

// What the element defaults read beyond the node's own attributes and the parent's record.
void FeedContentFacts(THasher& h, const THtmlNode* ANode) {
  if (IsTag(ANode, u"a")) Feed(h, HasBlockLevelContent(ANode));
  // A cell's defaults read its table's attributes: everything they read is in the key, or a like
  // cell of another table would get this one's padding, depending on which was resolved first.
  if (IsTag(ANode, u"td") || IsTag(ANode, u"th")) {
    h.Text(CellPaddingAttribute(ANode));
    Feed(h, IsAuthoredTableCell(ANode));
  }
  if (IsTag(ANode, u"select")) h.Text(SelectOptionTexts(ANode));
  if (ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, {u"ul", u"menu", u"dir"}))
    Feed(h, ListNestingBulletStyle(ANode));
  if (IsTag(ANode, u"li")) {
    const THtmlNode* list = ANode->Parent;
    Feed(h, list && list->Kind == hnElement && AsciiMatchText(list->TagName, {u"ul", u"menu", u"dir"}));
  }
}

const char16_t* BoolText(bool b) { return b ? u"True" : u"False"; }

u16string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return u16string(buf, buf + std::strlen(buf));
}

u16string Int(int64_t v) {
  const std::string t = std::to_string(v);
  return u16string(t.begin(), t.end());
}

u16string Cut(u16string_view s, size_t n) { return u16string(s.substr(0, n)); }

struct TTrace {
  bool On = false;
  u16string Tag, Class;
};

void TraceLine(const u16string& AText) { ComponentLog(u"MAILHTML", AText); }

void ApplyRules(THtmlResolvedStyle& AStyle, const THtmlCssStylesheet& ASheet, const std::vector<int32_t>& AMatched,
                THtmlCssDeclarationPass APass, float AWidth, float AHeight, const TTrace& ATrace,
                THtmlCascadeState& ACascade) {
  for (const int32_t index : AMatched) {
    const THtmlCssRule& rule = ASheet.FRules[static_cast<size_t>(index)];
    if (ATrace.On)
      TraceLine(u"css-trace match phase=" + u16string(APass == hcdpImportant ? u"important" : u"normal") +
                u" tag=" + ATrace.Tag + u" class=" + Cut(ATrace.Class, 120) + u" selector=" + Cut(rule.Selector, 160) +
                u" style=" + Cut(Lower(rule.StyleText), 180));
    ApplyCssDeclarations(AStyle, rule.StyleText, APass, AWidth, AHeight, &ACascade);
  }
}

// Whether a matched rule or the style attribute has a length in ems (or a word ending so).
bool UsesUnit(const THtmlCssStylesheet& ASheet, const std::vector<int32_t>& AMatched, u16string_view AStyleText,
              u16string_view AUnit) {
  const auto has = [AUnit](u16string_view t) {
    for (size_t at = t.find(AUnit); at != u16string_view::npos; at = t.find(AUnit, at + 2))
      if (at > 0 && ((t[at - 1] >= u'0' && t[at - 1] <= u'9') || t[at - 1] == u'.')) return true;
    return false;
  };
  if (has(AStyleText)) return true;
  for (const int32_t index : AMatched) {
    const u16string& text = ASheet.FRules[static_cast<size_t>(index)].StyleText;
    if (has(text) || has(Lower(text))) return true;
  }
  return false;
}

// Whether the style attribute or a matched rule asks for an underline of the element's own.
static bool DeclaresUnderline(const THtmlCssStylesheet& ASheet, const std::vector<int32_t>& AMatched,
                              u16string_view AStyleText) {
  const auto has = [](u16string_view t) {
    for (size_t at = t.find(u"underline"); at != u16string_view::npos; at = t.find(u"underline", at + 9))
      if (at == 0 || t[at - 1] != u'-') return true;  // not text-underline-offset and the like
    return false;
  };
  if (has(AStyleText)) return true;
  for (const int32_t index : AMatched)
    if (has(Lower(ASheet.FRules[static_cast<size_t>(index)].StyleText))) return true;
  return false;
}

// The parent's record as two words: every field a child's resolution may inherit or read.
THtmlStyleDigest DigestOfRecord(const THtmlResolvedStyle& AStyle) {
  THasher h;
  for (const u16string* text : {&AStyle.FontFamily, &AStyle.BackgroundImageUrl, &AStyle.GridTemplateColumnsText,
                                &AStyle.GridTemplateRowsText, &AStyle.GridTemplateAreasText,
                                &AStyle.GridAutoColumnsText, &AStyle.GridAutoRowsText, &AStyle.GridAreaName})
    h.Text(*text);
  h.U32(static_cast<uint32_t>(AStyle.CustomPropertyNames.size()));
  for (const u16string& n : AStyle.CustomPropertyNames) h.Text(n);
  h.U32(static_cast<uint32_t>(AStyle.CustomPropertyValues.size()));
  for (const u16string& v : AStyle.CustomPropertyValues) h.Text(v);
  FeedRecordFields(h, AStyle);
  return {h.A, h.B, true};
}

// Parent styles whose digest is kept while their children are resolved, innermost last.
struct TParentDigestEntry {
  const THtmlResolvedStyle* Style;
  THtmlStyleDigest* Digest;
};
thread_local std::vector<TParentDigestEntry> tParentDigests;

// A parent's record equal to the one hashed last on this thread has its digest: the siblings of
// a wide list are each resolved into a record of their own, all alike.
THtmlStyleDigest DigestOfParentRecord(const THtmlResolvedStyle& AParent) {
  thread_local std::optional<THtmlResolvedStyle> last;
  thread_local THtmlStyleDigest lastDigest;
  if (last && *last == AParent) return lastDigest;
  lastDigest = DigestOfRecord(AParent);
  last = AParent;
  return lastDigest;
}

THtmlStyleDigest ParentDigestOf(const THtmlResolvedStyle& AParent) {
  for (auto it = tParentDigests.rbegin(); it != tParentDigests.rend(); ++it) {
    if (it->Style != &AParent) continue;
    if (!it->Digest->Ready) *it->Digest = DigestOfParentRecord(AParent);
    return *it->Digest;
  }
  return DigestOfRecord(AParent);
}

}  // namespace

THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                                        const std::vector<int32_t>& AMatchedRules) {
  THasher h;
  if (ANode) {
    h.Text(Lower(ANode->TagName));
    h.U32(static_cast<uint32_t>(ANode->Attributes.Count()));
    for (const THtmlAttributes::TEntry& e : ANode->Attributes.Items()) {
      h.Text(Lower(e.Name));
      h.Text(e.Value);
    }
    FeedContentFacts(h, ANode);
  }
  h.U32(HtmlStylesQuirksMode() ? 1u : 0u);
  h.U32(static_cast<uint32_t>(AMatchedRules.size()));
  for (const int32_t index : AMatchedRules) h.U32(static_cast<uint32_t>(index));
  const THtmlStyleDigest parent = ParentDigestOf(AParent);
  h.Word(parent.A);
  h.Word(parent.B);
  return {h.A, h.B};
}

namespace {
THtmlResolvedStyle ResolveNodeStyleKeyed(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                         THtmlCssStylesheet* AStylesheet,
                                         std::optional<THtmlResolvedStyleCacheKey>* AKey,
                                         bool AOwnCompoundOnly = false, bool* AAncestorRules = nullptr);
}  // namespace

THtmlResolvedStyle ResolveHtmlNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                        THtmlCssStylesheet* AStylesheet) {
  return ResolveNodeStyleKeyed(ANode, AParent, AStylesheet, nullptr);
}

bool ResolveHtmlNodeStyleWithoutAncestors(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                          THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle) {
  if (!ANode || !AStylesheet || ANode->Kind != hnElement) return false;
  bool ancestorRules = false;
  AStyle = ResolveNodeStyleKeyed(ANode, AParent, AStylesheet, nullptr, true, &ancestorRules);
  return ancestorRules;
}

namespace {

// AKey, when given, receives the resolved-style cache key the record was found or stored under;
// it stays empty when the record came without one (from the active map or the defaults alone).
// AOwnCompoundOnly leaves out the matching rules whose selectors need ancestors or siblings;
// AAncestorRules, when given, tells whether any matched.
THtmlResolvedStyle ResolveNodeStyleKeyed(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                         THtmlCssStylesheet* AStylesheet,
                                         std::optional<THtmlResolvedStyleCacheKey>* AKey, bool AOwnCompoundOnly,
                                         bool* AAncestorRules) {
  if (tActiveMap && ANode && !AOwnCompoundOnly) {
    // A copy straight from the map: no empty record built and overwritten first.
    if (const THtmlResolvedStyle* stored = tActiveMap->Find(ANode)) return *stored;
  }
  THtmlResolvedStyle style;
  if (!AStylesheet || !ANode) return ResolveHtmlElementDefaults(ANode, AParent);

  const u16string styleAttr = ANode->Attr(u"style");
  const u16string styleText = Lower(styleAttr);
  // The trace only writes to the component log: without one the class is not even read for it.
  const bool logging = ComponentLogEnabled();
  const u16string classText = logging ? Lower(Trim(ANode->Attr(u"class"))) : u16string();
  TTrace trace;
  for (const char16_t* c : {u"list-one-two-module-title", u"list-one-two-price", u"bottomnavigation-v1-title",
                            u"item-title"})
    trace.On = trace.On || (logging && classText.find(c) != u16string::npos);

  // The rules that match decide the result as much as the attributes do, so they are part of
  // the key: matched before the lookup.
  const THtmlCssCandidateList candidates = AStylesheet->GetCandidateRuleIndexes(ANode);
  std::vector<int32_t> matched;
  // A table the engine wrote for inline-level boxes stands for their lines, which no rule of the
  // page reaches ("table{margin:0 auto}" would centre a line of columns); so does a box it wrote
  // for a cell, whose own style is all of it.
  const bool lineTable = (IsTag(ANode, u"table") && (!ANode->Attr(u"data-htmlviewer-inlineblock-fallback").empty() ||
                                                     !ANode->Attr(u"data-htmlviewer-engine-table").empty())) ||
                         !ANode->Attr(u"data-htmlviewer-engine-box").empty();
  static const std::vector<int32_t> kNoRules;
  for (const int32_t index : lineTable ? kNoRules : *candidates) {
    const THtmlCssRule& rule = AStylesheet->FRules[static_cast<size_t>(index)];
    if (AOwnCompoundOnly && rule.NeedsAncestors) {
      if (AAncestorRules && !*AAncestorRules && MatchesCssSelector(rule.Selector, ANode)) *AAncestorRules = true;
      continue;
    }
    if (MatchesCssSelector(rule.Selector, ANode)) matched.push_back(index);
  }
  // Nothing left out: the caller keeps the cascade's own record.
  if (AOwnCompoundOnly && AAncestorRules && !*AAncestorRules) return style;

  const THtmlResolvedStyleCacheKey key = ComputeResolvedStyleCacheKey(ANode, AParent, matched);
  if (AKey) *AKey = key;
  if (AStylesheet->TryGetResolvedStyle(key, style)) {
    style.LinkHref = IsTag(ANode, u"a") ? ANode->Attr(u"href") : AParent.LinkHref;
    return style;
  }

  style = ResolveHtmlElementDefaults(ANode, AParent);
  const float headingFont = style.FontSize, headingTop = style.MarginTop, headingBottom = style.MarginBottom;
  const float width = std::max(AParent.WidthPx, AParent.MaxWidthPx), height = AParent.HeightPx;
  if (trace.On) {
    trace.Tag = Lower(ANode->TagName);
    trace.Class = classText;
    bool hasModule = false, hasBottom = false;
    for (const THtmlCssRule& r : AStylesheet->FRules) {
      const u16string sel = Lower(Trim(r.Selector));
      hasModule = hasModule || sel.find(u".list-one-two-module-title") != u16string::npos;
      hasBottom = hasBottom || sel.find(u".bottomnavigation-v1-title") != u16string::npos;
      if (hasModule && hasBottom) break;
    }
    const u16string parentClass = ANode->Parent ? Lower(Trim(ANode->Parent->Attr(u"class"))) : u16string();
    TraceLine(u"css-trace start tag=" + trace.Tag + u" class=" + Cut(classText, 120) + u" parentClass=" +
              Cut(parentClass, 120) + u" inline=" + Cut(styleText, 180) + u" candidates=" +
              Int(static_cast<int64_t>(candidates->size())) +
              u" viewport=" + Num(AStylesheet->FViewportWidth) + u" parentWidth=" + Num(AParent.WidthPx) +
              u" parentMax=" + Num(AParent.MaxWidthPx) + u" rules=" +
              Int(static_cast<int64_t>(AStylesheet->FRules.size())) +
              u" hasModule=" + BoolText(hasModule) + u" hasBottom=" + BoolText(hasBottom));
  }
  const THtmlResolvedStyle defaults = style;
  THtmlCascadeState cascade;
  const auto applyAll = [&] {
    ApplyLegacyColorAndFontAttributes(ANode, style, styleText);
    cascade = THtmlCascadeState();
    cascade.ParentFontSize = AParent.FontSize;
    cascade.Parent = &AParent;
    ApplyRules(style, *AStylesheet, matched, hcdpNormal, width, height, trace, cascade);
    ApplyCssDeclarations(style, styleAttr, hcdpNormal, width, height, &cascade);
    ApplyRules(style, *AStylesheet, matched, hcdpImportant, width, height, trace, cascade);
    ApplyCssDeclarations(style, styleAttr, hcdpImportant, width, height, &cascade);
  };
  {
    const THtmlCssEmBaseScope ems(style.FontSize, style.FontFamily);
    applyAll();
  }
  // An em of a box side is the element's font size and an ex its face's x-height, which a later
  // declaration may still set: once they differ from the ones the sides were read with, the sides
  // are read again with them (the font itself does not depend on them).
  if ((std::fabs(style.FontSize - defaults.FontSize) > 0.001f && UsesUnit(*AStylesheet, matched, styleText, u"em")) ||
      (style.FontFamily != defaults.FontFamily && UsesUnit(*AStylesheet, matched, styleText, u"ex"))) {
    const float fontSize = style.FontSize;
    const u16string family = style.FontFamily;
    style = defaults;
    const THtmlCssEmBaseScope ems(fontSize, family);
    applyAll();
  }
  KeepDefaultMarginsInEm(ANode, style, defaults.FontSize, defaults.MarginTop, defaults.MarginBottom, cascade);
  ApplyMonospaceMediumSize(ANode, AParent, style);
  KeepHeadingMarginsInEm(style, headingFont, headingTop, headingBottom, cascade);
  SettleFontRelativeLineHeight(style, cascade);
  ApplyTableElementDisplay(ANode, style);
  ClearTableRowBoxProperties(ANode, style);
  ClearTableCellMixedWidths(ANode, style);
  if (IsTag(ANode, u"img") && style.Display != mdHidden) {
    style.ReplacedIsBlock = style.Display == mdBlock && !style.IsInlineBlock;
    style.Display = mdImage;
  }
  if (IsTag(ANode, u"table") && style.Display == mdBlock && style.IsInlineBlock) style.Display = mdTable;
  // An inline-level table stands in its parent's line and, outside quirks mode, its cells take
  // that line's text-align unless a declaration gave the table one. An align attribute's or
  // center's alignment places the table but is not inherited into it.
  if (IsTag(ANode, u"table") && style.IsInlineBlock && !HtmlStylesQuirksMode() && style.TextAlign == mtaAuto &&
      defaults.TextAlign == mtaAuto && !AParent.TextAlignLegacy)
    style.TextAlign = AParent.TextAlign;
  // A nested copy's wrapper passes on an align attribute's alignment in its own style.
  if (style.TextAlign != mtaAuto && ANode->Attr(u"data-htmlviewer-legacy-align") == u"1") style.TextAlignLegacy = true;
  // The auto side margins of a float count as 0.
  if (style.FloatKind != mfNone) style.MarginLeftAuto = style.MarginRightAuto = false;
  BlockifyAbsoluteInline(style);
  ApplyHtmlHidingRule(ANode, style, styleText);
  if (trace.On)
    TraceLine(u"css-trace final tag=" + trace.Tag + u" class=" + Cut(classText, 120) + u" font=" + Num(style.FontSize) +
              u" line=" + Num(style.LineHeight) + u" bold=" + BoolText(style.Bold) + u" display=" +
              Int(style.Display) + u" align=" +
              Int(style.TextAlign));
  if (style.MinWidthPx > 0 && style.MaxWidthPx > 0 && style.MinWidthPx > style.MaxWidthPx)
    style.MaxWidthPx = style.MinWidthPx;
  SettleBaselineRaise(style, AParent);
  // A decoration reaches no inline-block, inline-table, float or positioned box: such a box draws
  // only an underline of its own.
  if (style.Underline && AParent.Underline &&
      (style.IsInlineBlock || style.FloatKind != mfNone || style.PositionKind == mpAbsolute) &&
      !IsTag(ANode, u"u") && !(IsTag(ANode, u"a") && ANode->Attributes.IndexOfName(u"href") >= 0) &&
      !DeclaresUnderline(*AStylesheet, matched, styleText))
    style.Underline = false;
  AStylesheet->StoreResolvedStyle(key, style);
  return style;
}

}  // namespace

// A large tree's subtrees resolved beside each other, their records found by node through an
// open-addressing table at most half full. The tasks fill it at once: a slot is claimed by
// exchanging its empty key. Like elements under like parents resolve to one record (each level
// of a deep list or of nested tables the same), so a record is kept once and shared by every node
// that resolves to it: found again by its cache key (or its parent's record, for text), and
// compared whole before it is shared.
struct THtmlComputedStyleMap::TBlocks {
  explicit TBlocks(size_t ANodes) {
    size_t slots = 16;
    while (slots < 2 * ANodes) slots <<= 1;
    Mask = slots - 1;
    Keys.reset(new std::atomic<const THtmlNode*>[slots]());
    Values.reset(new const THtmlResolvedStyle*[slots]());
  }
  static size_t Hash(const THtmlNode* ANode) {
    uint64_t h = reinterpret_cast<uintptr_t>(ANode);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }
  void Insert(const THtmlNode* ANode, const THtmlResolvedStyle* AStyle) {
    for (size_t i = Hash(ANode) & Mask;; i = (i + 1) & Mask) {
      const THtmlNode* found = nullptr;
      if (Keys[i].compare_exchange_strong(found, ANode, std::memory_order_relaxed) || found == ANode) {
        Values[i] = AStyle;
        return;
      }
    }
  }
  const THtmlResolvedStyle* Find(const THtmlNode* ANode) const {
    for (size_t i = Hash(ANode) & Mask;; i = (i + 1) & Mask) {
      const THtmlNode* k = Keys[i].load(std::memory_order_relaxed);
      if (k == ANode) return Values[i];
      if (!k) return nullptr;
    }
  }
  size_t Slots() const { return Mask + 1; }

  // The record stored under AKey when it equals AStyle (AVerify) or whatever it holds (records
  // that follow from the key alone), else AStyle stored as a new record. Records never change once
  // stored, so they are compared outside the locks.
  const THtmlResolvedStyle* Intern(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle&& AStyle, bool AVerify);
  // The inherited record of a text node under AParent, built only the first time.
  const THtmlResolvedStyle* InternInherited(const THtmlNode* ANode, const THtmlResolvedStyle& AParent);
  size_t Records() const {
    size_t n = 0;
    for (const TShard& s : Shards) n += s.Records.size();
    return n;
  }

  // The distinct records, spread over locks by their key, each list freed on its own.
  struct TShard {
    std::mutex Lock;
    std::unordered_map<THtmlResolvedStyleCacheKey, const THtmlResolvedStyle*, THtmlResolvedStyleCacheKeyHash> ByKey;
    std::deque<THtmlResolvedStyle> Records;
  };
  static constexpr size_t kShards = 64;
  std::array<TShard, kShards> Shards;
  // Names this table in the threads' own copies of the records they shared last.
  const uint64_t Instance = NextInstance();
  static uint64_t NextInstance() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
  std::unique_ptr<std::atomic<const THtmlNode*>[]> Keys;
  std::unique_ptr<const THtmlResolvedStyle*[]> Values;
  size_t Mask = 0;
  std::atomic<size_t> Count{0};
};

namespace {

// Each thread's records shared last: threads that resolve like nodes beside each other find them
// without queueing for a shard's lock.
struct TInternSlot {
  uint64_t Table = 0;
  THtmlResolvedStyleCacheKey Key;
  const THtmlResolvedStyle* Style = nullptr;
};
constexpr size_t kInternSets = 32;
thread_local THtmlRecentMemo<TInternSlot, kInternSets> tInternSlots;

// The key of a text node's record: its parent's stored record, which the text's follows from.
// The second word marks it, so that it never meets a cache key's.
THtmlResolvedStyleCacheKey InheritedKey(const THtmlResolvedStyle& AParent) {
  return {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&AParent)), 0x7e47'1a6b'9d3c'05f1ull};
}

}  // namespace

const THtmlResolvedStyle* THtmlComputedStyleMap::TBlocks::Intern(const THtmlResolvedStyleCacheKey& AKey,
                                                                 THtmlResolvedStyle&& AStyle, bool AVerify) {
  const size_t hash = THtmlResolvedStyleCacheKeyHash{}(AKey);
  if (const TInternSlot* own = tInternSlots.Find(hash, [&](const TInternSlot& A) {
        return A.Table == Instance && A.Key == AKey && (!AVerify || *A.Style == AStyle);
      }))
    return own->Style;
  TShard& shard = Shards[(hash >> 6) % kShards];
  const THtmlResolvedStyle* found = nullptr;
  {
    std::lock_guard<std::mutex> guard(shard.Lock);
    const auto it = shard.ByKey.find(AKey);
    if (it != shard.ByKey.end()) found = it->second;
  }
  if (!found || (AVerify && !(*found == AStyle))) {
    // A record that differs from the one under its key stays unshared: the first one keeps the key.
    std::lock_guard<std::mutex> guard(shard.Lock);
    found = &shard.Records.emplace_back(std::move(AStyle));
    shard.ByKey.try_emplace(AKey, found);
  }
  tInternSlots.Fill(hash) = {Instance, AKey, found};
  return found;
}

const THtmlResolvedStyle* THtmlComputedStyleMap::TBlocks::InternInherited(const THtmlNode* ANode,
                                                                          const THtmlResolvedStyle& AParent) {
  const THtmlResolvedStyleCacheKey key = InheritedKey(AParent);
  if (const TInternSlot* own = tInternSlots.Find(THtmlResolvedStyleCacheKeyHash{}(key), [&](const TInternSlot& A) {
        return A.Table == Instance && A.Key == key;
      }))
    return own->Style;
  return Intern(key, ResolveHtmlElementDefaults(ANode, AParent), false);
}

namespace {

// Stores a record in a map; the entry keeps its address while the map grows.
struct TMapStore {
  std::unordered_map<const THtmlNode*, THtmlResolvedStyle>& Styles;
  const THtmlResolvedStyle& operator()(const THtmlNode* ANode, THtmlResolvedStyle&& AStyle,
                                       const std::optional<THtmlResolvedStyleCacheKey>&) {
    const auto [slot, added] = Styles.try_emplace(ANode, std::move(AStyle));
    if (!added) slot->second = std::move(AStyle);
    return slot->second;
  }
  const THtmlResolvedStyle& Inherited(const THtmlNode* ANode, const THtmlResolvedStyle& AParent) {
    return (*this)(ANode, ResolveHtmlElementDefaults(ANode, AParent), std::nullopt);
  }
  THtmlStyleDigest DigestOf(const THtmlResolvedStyle& AStored) { return DigestOfRecord(AStored); }
};

// Each thread's digests of the shared records it hashed last, by the record's address: the
// subtrees of one wide parent (thousands of like list items) share their records, and each task
// hashed its own copy of the same record again.
struct TDigestSlot {
  uint64_t Table = 0;
  const THtmlResolvedStyle* Style = nullptr;
  THtmlStyleDigest Digest;
};
constexpr size_t kDigestSets = 32;
thread_local THtmlRecentMemo<TDigestSlot, kDigestSets> tDigestSlots;

// Stores a node's record among the large tree's shared records and the node in the table.
struct TBlockStore {
  THtmlComputedStyleMap::TBlocks& Table;
  const THtmlResolvedStyle& operator()(const THtmlNode* ANode, THtmlResolvedStyle&& AStyle,
                                       const std::optional<THtmlResolvedStyleCacheKey>& AKey) {
    // Without a cache key the record's own digest finds its equals.
    THtmlResolvedStyleCacheKey key;
    if (AKey) {
      key = *AKey;
    } else {
      const THtmlStyleDigest digest = DigestOfRecord(AStyle);
      key = {digest.A, digest.B};
    }
    return Placed(ANode, Table.Intern(key, std::move(AStyle), true));
  }
  const THtmlResolvedStyle& Inherited(const THtmlNode* ANode, const THtmlResolvedStyle& AParent) {
    return Placed(ANode, Table.InternInherited(ANode, AParent));
  }
  const THtmlResolvedStyle& Placed(const THtmlNode* ANode, const THtmlResolvedStyle* AStored) {
    Table.Insert(ANode, AStored);
    ++Count;
    return *AStored;
  }
  // Added to the table's count once per group: every thread adding each node to the one counter
  // had them queue for its cache line.
  size_t Count = 0;
  // A stored record keeps its address and content while the table lives.
  THtmlStyleDigest DigestOf(const THtmlResolvedStyle& AStored) {
    const size_t hash = reinterpret_cast<uintptr_t>(&AStored) >> 4;
    if (const TDigestSlot* slot = tDigestSlots.Find(
            hash, [&](const TDigestSlot& A) { return A.Table == Table.Instance && A.Style == &AStored; }))
      return slot->Digest;
    TDigestSlot& slot = tDigestSlots.Fill(hash);
    slot = {Table.Instance, &AStored, DigestOfRecord(AStored)};
    return slot.Digest;
  }
};

// One node's record into AStore; ADigest is its parent's, shared with the siblings.
template <class TStore>
const THtmlResolvedStyle& ResolveOneInto(THtmlCssStylesheet* AStylesheet, TStore&& AStore, const THtmlNode* ANode,
                                         const THtmlResolvedStyle& AParent, THtmlStyleDigest& ADigest,
                                         std::optional<THtmlResolvedStyleCacheKey>* AKey = nullptr) {
  if (ANode->Kind != hnElement) return AStore.Inherited(ANode, AParent);
  std::optional<THtmlResolvedStyleCacheKey> ownKey;
  std::optional<THtmlResolvedStyleCacheKey>& key = AKey ? *AKey : ownKey;
  THtmlResolvedStyle style;
  {
    const THtmlParentStyleScope scope(AParent, ADigest);
    style = ResolveNodeStyleKeyed(ANode, AParent, AStylesheet, &key);
  }
  return AStore(ANode, std::move(style), key);
}

// The stacks of a subtree's walk, kept by a thread for the next subtree: a wide parent gives
// thousands of subtrees of a node or two, and each allocated its own.
struct TSubtreeWalk {
  struct TItem {
    const THtmlNode* Node;
    const THtmlResolvedStyle* Parent;
    THtmlStyleDigest* Digest;
  };
  // One digest per parent, shared by its children: stored styles do not change during the walk.
  // A deque, so that the children's pointers stay valid as it grows.
  std::deque<THtmlStyleDigest> Digests;
  // Stored records keep their address, so a child can point at its parent's.
  std::vector<TItem> Stack;
  // The records found under one cache key are copies of one record, so their digest is hashed
  // once per key: in a chain of like elements (nested tables, lists) most parents are found again,
  // and hashing every parent's whole record was a large part of the walk.
  std::unordered_map<THtmlResolvedStyleCacheKey, THtmlStyleDigest, THtmlResolvedStyleCacheKeyHash> ByKey;
};

// The node and its descendants into AStore, parents before children, with an explicit stack;
// AParent outlives the call.
template <class TStore>
void ResolveSubtreeInto(THtmlCssStylesheet* AStylesheet, TStore&& AStore, const THtmlNode* ANode,
                        const THtmlResolvedStyle& AParent, const THtmlStyleDigest& AParentDigest = {},
                        TSubtreeWalk* AWalk = nullptr) {
  TSubtreeWalk ownWalk;
  TSubtreeWalk& walk = AWalk ? *AWalk : ownWalk;
  std::deque<THtmlStyleDigest>& digests = walk.Digests;
  std::vector<TSubtreeWalk::TItem>& stack = walk.Stack;
  auto& byKey = walk.ByKey;
  digests.clear();
  stack.clear();
  if (!byKey.empty()) byKey.clear();
  digests.emplace_back(AParentDigest);
  stack.push_back({ANode, &AParent, &digests.back()});
  std::optional<THtmlResolvedStyleCacheKey> key;
  while (!stack.empty()) {
    const TSubtreeWalk::TItem item = stack.back();
    stack.pop_back();
    key.reset();
    const THtmlResolvedStyle& stored =
        ResolveOneInto(AStylesheet, AStore, item.Node, *item.Parent, *item.Digest, &key);
    if (item.Node->Children.empty()) continue;
    digests.emplace_back();
    THtmlStyleDigest* digest = &digests.back();
    // Only element children ask for their parent's digest.
    if (key && std::any_of(item.Node->Children.begin(), item.Node->Children.end(),
                           [](const auto& c) { return c->Kind == hnElement; })) {
      const auto [it, fresh] = byKey.try_emplace(*key);
      if (fresh) it->second = AStore.DigestOf(stored);
      *digest = it->second;
    }
    for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
      stack.push_back({it->get(), &stored, digest});
  }
}

// A subtree resolved beside the others: its root, the parent's stored record and its size.
struct TStyleTask {
  const THtmlNode* Node = nullptr;
  const THtmlResolvedStyle* Parent = nullptr;
  THtmlStyleDigest ParentDigest;  // hashed once for all the tasks of one parent
  uint32_t Nodes = 0;
};

// The tasks shared by the caller and helpers from the task pool, in groups of neighbouring small
// subtrees: one index per subtree of a node or two had the threads queue for the index counters
// more than they resolved. Each group walks inside a list-level memo of its own (a memo only: the
// levels follow from the tree).
void RunStyleTasks(THtmlCssStylesheet* AStylesheet, std::vector<TStyleTask>& ATasks,
                   THtmlComputedStyleMap::TBlocks& ATable, int32_t AHelpers) {
  std::vector<size_t> groups;  // the first task of each group
  for (size_t k = 0, nodes = kHtmlStyleTaskGroupNodes; k < ATasks.size(); nodes += ATasks[k++].Nodes)
    if (nodes >= kHtmlStyleTaskGroupNodes) {
      groups.push_back(k);
      nodes = 0;
    }
  groups.push_back(ATasks.size());
  const size_t count = groups.size() - 1;
  const bool quirks = HtmlStylesQuirksMode();
  RunIndexedTasks(count, std::min<int32_t>(AHelpers, static_cast<int32_t>(count) - 1), [&](size_t g) {
    const zef::html::detail::TListLevelScope listLevels;
    // A helper thread resolves in the caller's document mode.
    struct TMode {
      bool Own = HtmlStylesQuirksMode();
      explicit TMode(bool AQuirks) { HtmlStylesQuirksMode() = AQuirks; }
      ~TMode() { HtmlStylesQuirksMode() = Own; }
    } mode(quirks);
    TSubtreeWalk walk;
    TBlockStore store{ATable};
    for (size_t k = groups[g]; k < groups[g + 1]; ++k) {
      const TStyleTask& t = ATasks[k];
      ResolveSubtreeInto(AStylesheet, store, t.Node, *t.Parent, t.ParentDigest, &walk);
    }
    ATable.Count.fetch_add(store.Count, std::memory_order_relaxed);
  });
}

}  // namespace

void ResolveHtmlStyleTree(THtmlCssStylesheet* AStylesheet, THtmlComputedStyleMap& AMap, const THtmlNode* ANode,
                          const THtmlResolvedStyle& AParent) {
  if (!ANode) return;
  const zef::html::detail::TListLevelScope listLevels;
  const THtmlResolvedStyle base = AParent;
  // Children after their parent: the sizes below are summed back up this list.
  const std::vector<const THtmlNode*> order = HtmlNodesInPreOrder(ANode);
  const int32_t helpers = std::min<int32_t>(TThread::ProcessorCount() - 1, kHtmlStyleTreeMaxHelpers);
  // A map that holds a large tree's table already takes a further tree the plain way. A large
  // tree takes the table also without helpers: records in blocks cost less than the map's nodes.
  if (order.size() < kHtmlStyleTreeParallelMinNodes || AMap.FBlocks) {
    // Sized for the whole tree at once: no rehash of a hundred thousand entries on the way.
    AMap.FStyles.reserve(AMap.FStyles.size() + order.size());
    ResolveSubtreeInto(AStylesheet, TMapStore{AMap.FStyles}, ANode, base);
    return;
  }
  // A large tree: the nodes whose subtrees are large (the spine: html, body, wrappers) are
  // resolved here first; every smaller subtree hanging from them is a task for the helpers.
  // Each node's style depends on its parent's alone, so the result is the same.
  const std::vector<uint32_t> sizes = HtmlSubtreeSizes(order);
  const uint32_t large = static_cast<uint32_t>(order.size() / kHtmlStyleTreeSpineShare);
  std::vector<TStyleTask> tasks;
  struct TSpineItem {
    size_t Place;  // in order
    const THtmlResolvedStyle* Parent;
  };
  std::vector<TSpineItem> spine{{0, &base}};
  while (!spine.empty()) {
    const TSpineItem item = spine.back();
    spine.pop_back();
    const THtmlNode* node = order[item.Place];
    THtmlStyleDigest digest;
    const THtmlResolvedStyle* stored = &ResolveOneInto(AStylesheet, TMapStore{AMap.FStyles}, node, *item.Parent, digest);
    size_t child = item.Place + 1;
    THtmlStyleDigest own;
    for (size_t k = 0; k < node->Children.size(); ++k, child += sizes[child]) {
      if (sizes[child] > large) {
        spine.push_back({child, stored});
      } else {
        if (!own.Ready && order[child]->Kind == hnElement) own = DigestOfRecord(*stored);
        tasks.push_back({order[child], stored, own, sizes[child]});
      }
    }
  }
  // The subtrees' records are found through one table, which the tasks fill beside each other:
  // nothing is merged afterwards.
  AMap.FBlocks = std::make_unique<THtmlComputedStyleMap::TBlocks>(order.size());
  THtmlComputedStyleMap::TBlocks& table = *AMap.FBlocks;
  RunStyleTasks(AStylesheet, tasks, table, helpers);
  // The keys only served the sharing.
  for (THtmlComputedStyleMap::TBlocks::TShard& shard : table.Shards) decltype(shard.ByKey)().swap(shard.ByKey);
}

THtmlComputedStyleMap::THtmlComputedStyleMap() = default;
THtmlComputedStyleMap::~THtmlComputedStyleMap() = default;
THtmlComputedStyleMap::THtmlComputedStyleMap(THtmlComputedStyleMap&&) noexcept = default;
THtmlComputedStyleMap& THtmlComputedStyleMap::operator=(THtmlComputedStyleMap&&) noexcept = default;

void THtmlComputedStyleMap::Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle,
                                  THtmlCssStylesheet* AStylesheet) {
  FStyles.clear();
  FBlocks.reset();
  FBaseWidth = ABaseStyle.WidthPx;
  ResolveHtmlStyleTree(AStylesheet, *this, ARoot, ABaseStyle);
}

const THtmlResolvedStyle* THtmlComputedStyleMap::Find(const THtmlNode* ANode) const {
  if (!ANode) return nullptr;
  if (FBlocks)
    if (const THtmlResolvedStyle* s = FBlocks->Find(ANode)) return s;
  const auto it = FStyles.find(ANode);
  return it == FStyles.end() ? nullptr : &it->second;
}

const THtmlResolvedStyle& THtmlComputedStyleMap::At(const THtmlNode* ANode) const {
  if (const THtmlResolvedStyle* s = Find(ANode)) return *s;
  throw std::out_of_range("THtmlComputedStyleMap::At");
}

size_t THtmlComputedStyleMap::Count() const {
  return FStyles.size() + (FBlocks ? FBlocks->Count.load(std::memory_order_relaxed) : 0);
}

void THtmlComputedStyleMap::ForEach(
    const std::function<void(const THtmlNode*, const THtmlResolvedStyle&)>& AVisit) const {
  for (const auto& [node, style] : FStyles) AVisit(node, style);
  if (!FBlocks) return;
  for (size_t i = 0; i < FBlocks->Slots(); ++i)
    if (const THtmlNode* node = FBlocks->Keys[i].load(std::memory_order_relaxed)) AVisit(node, *FBlocks->Values[i]);
}

size_t THtmlComputedStyleMap::RecordCount() const { return FStyles.size() + (FBlocks ? FBlocks->Records() : 0); }

std::vector<std::deque<THtmlResolvedStyle>> THtmlComputedStyleMap::TakeBlocks() {
  std::vector<std::deque<THtmlResolvedStyle>> blocks;
  if (FBlocks)
    for (THtmlComputedStyleMap::TBlocks::TShard& shard : FBlocks->Shards)
      if (!shard.Records.empty()) blocks.push_back(std::move(shard.Records));
  FBlocks.reset();
  FStyles.clear();
  return blocks;
}

bool THtmlComputedStyleMap::TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                        THtmlResolvedStyle& AStyle) const {
  (void)AParent;
  const THtmlResolvedStyle* stored = Find(ANode);
  AStyle = stored ? *stored : THtmlResolvedStyle{};
  return stored != nullptr;
}

void SetActiveHtmlStyleMap(const THtmlComputedStyleMap* AMap) { tActiveMap = AMap; }
const THtmlComputedStyleMap* ActiveHtmlStyleMap() { return tActiveMap; }

THtmlParentStyleScope::THtmlParentStyleScope(const THtmlResolvedStyle& AStyle) : THtmlParentStyleScope(AStyle, FOwn) {}

THtmlParentStyleScope::THtmlParentStyleScope(const THtmlResolvedStyle& AStyle, THtmlStyleDigest& ADigest) {
  tParentDigests.push_back({&AStyle, &ADigest});
}

THtmlParentStyleScope::~THtmlParentStyleScope() { tParentDigests.pop_back(); }
