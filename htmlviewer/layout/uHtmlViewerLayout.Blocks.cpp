// The pending block of the builder and the blocks it emits: reset, flush, atomic and form-control
// blocks, block identity (source, paths, formatting context), and the opening of a block with the
// style of its element or of its first inline content.
#include <algorithm>
#include <charconv>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"

using std::u16string;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_Blocks {

#define ZEF_COPY(F) ABlock.F = AStyle.F
// A field of a group few blocks hold: written only where it differs, so a block whose style
// leaves the group at its defaults does not get one.
#define ZEF_COPY_COLD(G, F) \
  if (!(AStyle.F == ABlock.G->F)) ABlock.G.Mut().F = AStyle.F
// The box and text fields both an atomic block and a begun block take from the style.
void CopyBoxStyle(THtmlLayoutBlock& ABlock, const THtmlResolvedStyle& AStyle) {
  ZEF_COPY(BackgroundColor);
  ZEF_COPY(BackgroundImageUrl);
  ZEF_COPY_COLD(Rare, HasLinearGradient);
  ZEF_COPY(LinearGradientAngleDeg);
  if (!(AStyle.LinearGradientStops.Items() == ABlock.Rare->LinearGradientStops))
    ABlock.Rare.Mut().LinearGradientStops = AStyle.LinearGradientStops.Items();
  ZEF_COPY(FontSize);
  ZEF_COPY(FontFamily);
  ZEF_COPY(FontColor);
  ZEF_COPY(Bold);
  ABlock.WeightClass = HtmlFontWeightClass(AStyle);
  ZEF_COPY(Italic);
  ZEF_COPY(Underline);
  ZEF_COPY(StrikeThrough);
  ZEF_COPY(TextAlign);
  ZEF_COPY(TextDirection);
  ZEF_COPY(UnicodeBidiKind);
  ZEF_COPY(BorderColor);
  ZEF_COPY(BorderWidth);
  ZEF_COPY(BorderDashed);
  ZEF_COPY(BorderEdges);
  ZEF_COPY_COLD(Rare, BorderSideWidths);
  ZEF_COPY_COLD(Rare, BorderSideColors);
  ZEF_COPY_COLD(Rare, BorderSideStyles);
  ZEF_COPY(PaddingLeft);
  ZEF_COPY(PaddingTop);
  ZEF_COPY(PaddingRight);
  ZEF_COPY(PaddingBottom);
  ZEF_COPY_COLD(Rare, PaddingLeftPercent);
  ZEF_COPY_COLD(Rare, PaddingTopPercent);
  ZEF_COPY_COLD(Rare, PaddingRightPercent);
  ZEF_COPY_COLD(Rare, PaddingBottomPercent);
  ZEF_COPY_COLD(Rare, MarginLeftPercent);
  ZEF_COPY_COLD(Rare, MarginRightPercent);
  ZEF_COPY_COLD(Rare, MarginTopPercent);
  ZEF_COPY_COLD(Rare, MarginBottomPercent);
  ZEF_COPY(MarginTop);
  ZEF_COPY(MarginBottom);
  ZEF_COPY(MarginLeft);
  ZEF_COPY(MarginRight);
  ZEF_COPY(MarginLeftAuto);
  ZEF_COPY(MarginRightAuto);
  ZEF_COPY(LineHeight);
  ZEF_COPY_COLD(Rare, LetterSpacing);
  ZEF_COPY_COLD(Rare, WordSpacing);
  ZEF_COPY(PreserveWhitespace);
  ZEF_COPY(PreserveLineBreaks);
  ZEF_COPY(NoWrapText);
  ZEF_COPY(WordBreakKind);
  ZEF_COPY(OverflowWrapKind);
  ZEF_COPY(HasShadow);
  ZEF_COPY_COLD(Rare, BorderRadius);
  ZEF_COPY_COLD(Rare, BorderCornerRadii);
  ZEF_COPY(BoxSizingKind);
  ZEF_COPY_COLD(Rare, WidthIntrinsicSize);
  ZEF_COPY_COLD(Rare, MinWidthIntrinsicSize);
  ZEF_COPY_COLD(Rare, MaxWidthIntrinsicSize);
  ZEF_COPY_COLD(Rare, MinWidthPx);
  ZEF_COPY_COLD(Rare, MinWidthPercent);
  ZEF_COPY(WidthPx);
  ZEF_COPY(WidthPercent);
  ZEF_COPY(MaxWidthPx);
  ZEF_COPY_COLD(Rare, MaxWidthPercent);
  ZEF_COPY_COLD(Rare, HeightIntrinsicSize);
  ZEF_COPY_COLD(Rare, MinHeightIntrinsicSize);
  ZEF_COPY_COLD(Rare, MaxHeightIntrinsicSize);
  ZEF_COPY(HeightPx);
  ZEF_COPY_COLD(Rare, MinHeightPx);
  ZEF_COPY_COLD(Rare, MaxHeightPx);
  ZEF_COPY(HasMaxHeightPx);
  ZEF_COPY_COLD(Rare, HasAspectRatio);
  ZEF_COPY_COLD(Rare, AspectRatioAuto);
  ZEF_COPY_COLD(Rare, AspectRatioWidth);
  ZEF_COPY_COLD(Rare, AspectRatioHeight);
  ZEF_COPY_COLD(Rare, TextIndent);
  ABlock.Effects.Set(AStyle);
  ZEF_COPY_COLD(Rare, BackgroundSize);
  ZEF_COPY_COLD(Rare, BackgroundRepeat);
  ZEF_COPY_COLD(Rare, HasBackgroundWidthPercent);
  ZEF_COPY_COLD(Rare, HasBackgroundHeightPercent);
  ZEF_COPY_COLD(Rare, BackgroundWidthPercent);
  ZEF_COPY_COLD(Rare, BackgroundHeightPercent);
  ZEF_COPY_COLD(Rare, BackgroundWidthPx);
  ZEF_COPY_COLD(Rare, BackgroundHeightPx);
  ZEF_COPY_COLD(Rare, BackgroundPositionX);
  ZEF_COPY_COLD(Rare, BackgroundPositionY);
  ZEF_COPY_COLD(Rare, HasBackgroundPositionXPercent);
  ZEF_COPY_COLD(Rare, HasBackgroundPositionYPercent);
  ZEF_COPY_COLD(Rare, HasBackgroundPositionXPx);
  ZEF_COPY_COLD(Rare, HasBackgroundPositionYPx);
  ZEF_COPY_COLD(Rare, BackgroundPositionXPercent);
  ZEF_COPY_COLD(Rare, BackgroundPositionYPercent);
  ZEF_COPY_COLD(Rare, BackgroundPositionXPx);
  ZEF_COPY_COLD(Rare, BackgroundPositionYPx);
  ZEF_COPY_COLD(Rare, ObjectFit);
  ZEF_COPY_COLD(Rare, ObjectPositionX);
  ZEF_COPY_COLD(Rare, ObjectPositionY);
  ZEF_COPY_COLD(Rare, HasObjectPositionXPercent);
  ZEF_COPY_COLD(Rare, HasObjectPositionYPercent);
  ZEF_COPY_COLD(Rare, HasObjectPositionXPx);
  ZEF_COPY_COLD(Rare, HasObjectPositionYPx);
  ZEF_COPY_COLD(Rare, ObjectPositionXPercent);
  ZEF_COPY_COLD(Rare, ObjectPositionYPercent);
  ZEF_COPY_COLD(Rare, ObjectPositionXPx);
  ZEF_COPY_COLD(Rare, ObjectPositionYPx);
  ZEF_COPY(FloatKind);
  ZEF_COPY(ClearKind);
  ZEF_COPY(PositionKind);
  ZEF_COPY_COLD(Position, PositionLeftPx);
  ZEF_COPY_COLD(Position, PositionTopPx);
  ZEF_COPY_COLD(Position, PositionRightPx);
  ZEF_COPY_COLD(Position, PositionBottomPx);
  ZEF_COPY_COLD(Position, HasPositionLeft);
  ZEF_COPY_COLD(Position, HasPositionTop);
  ZEF_COPY_COLD(Position, HasPositionRight);
  ZEF_COPY_COLD(Position, HasPositionBottom);
  ZEF_COPY_COLD(Position, PositionLeftIsPercent);
  ZEF_COPY_COLD(Position, PositionRightIsPercent);
  ZEF_COPY_COLD(Position, PositionLeftPercent);
  ZEF_COPY_COLD(Position, PositionRightPercent);
  ZEF_COPY_COLD(Position, PositionTopIsPercent);
  ZEF_COPY_COLD(Position, PositionBottomIsPercent);
  ZEF_COPY_COLD(Position, PositionTopPercent);
  ZEF_COPY_COLD(Position, PositionBottomPercent);
  ZEF_COPY_COLD(Position, ZIndex);
  float minWidth = ABlock.Rare->MinWidthPx;
  AddBoxEdgesToWidths(minWidth, ABlock.WidthPx, ABlock.MaxWidthPx, ABlock.BoxSizingKind, ABlock.PaddingLeft,
                      ABlock.PaddingRight,
                      HorizontalBorderWidth(ABlock.BorderWidth, ABlock.BorderEdges, ABlock.Rare->BorderSideWidths));
  if (!(minWidth == ABlock.Rare->MinWidthPx)) ABlock.Rare.Mut().MinWidthPx = minWidth;
}

void CopyFlexAndGrid(THtmlLayoutBlock& ABlock, const THtmlResolvedStyle& AStyle) {
  ZEF_COPY_COLD(FlexGrid, IsFlexContainer);
  ZEF_COPY_COLD(FlexGrid, FlexDirection);
  ZEF_COPY_COLD(FlexGrid, FlexWrap);
  ZEF_COPY_COLD(FlexGrid, FlexGap);
  ZEF_COPY_COLD(FlexGrid, FlexGapPercent);
  ZEF_COPY_COLD(FlexGrid, FlexJustify);
  ZEF_COPY_COLD(FlexGrid, FlexAlignItems);
  ZEF_COPY_COLD(FlexGrid, FlexGrow);
  ZEF_COPY(FlexShrink);
  ZEF_COPY_COLD(FlexGrid, FlexBasisIntrinsicSize);
  ZEF_COPY_COLD(FlexGrid, FlexBasisPx);
  ZEF_COPY_COLD(FlexGrid, FlexBasisPercent);
  ZEF_COPY_COLD(FlexGrid, FlexOrder);
  ZEF_COPY_COLD(FlexGrid, HasFlexAlignSelf);
  ZEF_COPY_COLD(FlexGrid, FlexAlignSelf);
  ZEF_COPY_COLD(FlexGrid, IsGridContainer);
  ZEF_COPY_COLD(FlexGrid, GridAlignContent);
  ZEF_COPY_COLD(FlexGrid, GridJustifyItems);
  ZEF_COPY_COLD(FlexGrid, GridAutoFlow);
  ZEF_COPY_COLD(FlexGrid, GridAutoFlowDense);
  ZEF_COPY_COLD(FlexGrid, GridColumnGap);
  ZEF_COPY_COLD(FlexGrid, GridRowGap);
  ZEF_COPY_COLD(FlexGrid, GridTemplateColumnsText);
  ZEF_COPY_COLD(FlexGrid, GridTemplateRowsText);
  ZEF_COPY_COLD(FlexGrid, GridTemplateAreasText);
  ZEF_COPY_COLD(FlexGrid, GridAutoColumnsText);
  ZEF_COPY_COLD(FlexGrid, GridAutoRowsText);
  ZEF_COPY_COLD(FlexGrid, GridAreaName);
  ZEF_COPY_COLD(FlexGrid, GridColumnStart);
  ZEF_COPY_COLD(FlexGrid, GridColumnEnd);
  ZEF_COPY_COLD(FlexGrid, GridColumnEndIsSpan);
  ZEF_COPY(GridColumnSpan);
  ZEF_COPY_COLD(FlexGrid, GridRowStart);
  ZEF_COPY_COLD(FlexGrid, GridRowEnd);
  ZEF_COPY_COLD(FlexGrid, GridRowEndIsSpan);
  ZEF_COPY(GridRowSpan);
  ZEF_COPY_COLD(FlexGrid, HasGridJustifySelf);
  ZEF_COPY_COLD(FlexGrid, GridJustifySelf);
}

// The text fields a block opened by inline content takes.
void CopyTextStyle(THtmlLayoutBlock& ABlock, const THtmlResolvedStyle& AStyle) {
  ZEF_COPY(FontSize);
  ZEF_COPY(FontFamily);
  ZEF_COPY(FontColor);
  ZEF_COPY(Bold);
  ABlock.WeightClass = HtmlFontWeightClass(AStyle);
  ZEF_COPY(Italic);
  ZEF_COPY(Underline);
  ZEF_COPY(StrikeThrough);
  ZEF_COPY(TextAlign);
  ZEF_COPY(TextDirection);
  ZEF_COPY(UnicodeBidiKind);
  ZEF_COPY(LineHeight);
  ZEF_COPY_COLD(Rare, LetterSpacing);
  ZEF_COPY_COLD(Rare, WordSpacing);
  ZEF_COPY(PreserveWhitespace);
  ZEF_COPY(PreserveLineBreaks);
  ZEF_COPY(NoWrapText);
  ZEF_COPY(WordBreakKind);
  ZEF_COPY(OverflowWrapKind);
  ZEF_COPY(TextTransform);
  ZEF_COPY_COLD(Rare, TextIndent);
}
#undef ZEF_COPY
#undef ZEF_COPY_COLD

bool BlockHasNoWidth(const THtmlLayoutBlock& B) {
  return B.WidthPx <= 0 && B.WidthPercent <= 0 && B.Rare->WidthIntrinsicSize.Kind == misNone;
}

// Office mail marks its paragraphs; their margins never collapse with a neighbour's.
bool IsOfficeMarked(const THtmlNode* ANode) {
  const u16string marks = AsciiLowerText(u16string(TrimmedView(ANode->Attributes.Values(u"class"))) + u" " +
                                         u16string(TrimmedView(ANode->Attributes.Values(u"style"))));
  return marks.find(u"msonormal") != u16string::npos || marks.find(u"mso-") != u16string::npos;
}

}  // namespace uHtmlViewerLayout_Blocks

using namespace uHtmlViewerLayout_Blocks;

void ResetPendingBlock(THtmlLayoutBuilderState& AState) {
  AState.BlockStyled = false;
  AState.PendingKeepEmpty = false;
  AState.PendingClearCut = false;
  AState.PendingStrutSize = 0;
  AState.PendingStrutLineHeight = 0;
  AState.PendingKind = mlbParagraph;
  AState.PendingLevel = 0;
  AState.PendingBlock = THtmlLayoutBlock{};
}

namespace {
// The box an anonymous block of text stands in: the nearest element above that is no plain
// inline element (the span or link the text sits in has no block of its own).
[[gnu::noinline]] const THtmlNode* BoxAroundText(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode) {
  const THtmlNode* parent = ANode->Parent;
  while (parent && parent->Kind != hnElement) parent = parent->Parent;
  for (int depth = 0; parent && parent->Parent && depth < 64; ++depth) {
    if (LayoutSourceNodeId(parent) == AState.ListScopeOwner) break;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(parent, AState.Stylesheet, scratch);
    if (s.Display != mdInline || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind == mpAbsolute) break;
    const THtmlNode* up = parent->Parent;
    while (up && up->Kind != hnElement) up = up->Parent;
    if (!up) break;
    parent = up;
  }
  return parent;
}
}  // namespace

float ListIndentTakenOff(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, uint64_t ASourceId) {
  if (!ANode || ANode->Kind == hnElement)
    return ASourceId != 0 && ASourceId == AState.ListScopeOwner ? AState.ListScopeOuterAbsorbed
                                                                : AState.ListIndentAbsorbed;
  const THtmlNode* parent = AState.ListScopeOwnerPlaced ? BoxAroundText(AState, ANode) : nullptr;
  return parent && AState.ListScopeOwnerPlaced && LayoutSourceNodeId(parent) == AState.ListScopeOwner
             ? AState.ListScopeAbsorbed
             : 0.0f;
}

void FlushPendingBlock(THtmlLayoutBuilderState& AState) {
  THtmlLayoutBlock& b = AState.PendingBlock;
  // The part after a clearing break that no line follows still clears before what comes next.
  const bool clears = AState.PendingClearCut && b.ClearKind != mcNone;
  if (!AState.PendingRuns.empty() || !b.Cells.empty() || !b.CellItems.empty() || AState.PendingKeepEmpty || clears) {
    b.Kind = AState.PendingKind;
    b.Level = AState.PendingLevel;
    // Every line of a paragraph, heading or quote holds its element's strut, whatever the size of
    // the text in it; a block of font size 0 has none (-1 marks the runs as reached).
    if ((b.Kind == mlbParagraph || b.Kind == mlbHeading || b.Kind == mlbQuote) && AState.PendingStrutSize != 0)
      for (THtmlLayoutRun& r : AState.PendingRuns) {
        GiveBlockStrut(r, AState.PendingStrutSize, AState.PendingStrutLineHeight);
        // A line of pictures alone holds the strut too.
        if (r.Kind == mlrImage && !r.Replaced->ImageIsBlock && AState.PendingStrutSize > 0 && r.BlockFontSize == 0) {
          r.BlockFontSize = AState.PendingStrutSize;
          r.BlockLineHeight = AState.PendingStrutLineHeight;
        }
      }
    b.Runs = std::move(AState.PendingRuns);
    // The element whose children come next now has a block: they stand in its box.
    if (b.SourceNodeId != 0 && b.SourceNodeId == AState.ListScopeOwner) {
      AState.ListIndentAbsorbed = AState.ListScopeAbsorbed;
      AState.ListScopeOwnerPlaced = true;
    }
    AState.Blocks.push_back(std::move(b));
    AState.PendingRuns.clear();
  }
  ResetPendingBlock(AState);
}

void AppendAtomicBlock(THtmlLayoutBuilderState& AState, THtmlLayoutBlockKind AKind, std::u16string_view AMetaText,
                       std::u16string_view AMetaUrl, const THtmlResolvedStyle& AStyle,
                       THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode, float AMetaWidth,
                       float AMetaHeight) {
  FlushPendingBlock(AState);
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.IsInlineBlock = AStyle.IsInlineBlock;
  b.ReplacedIsBlock = AStyle.ReplacedIsBlock;
  b.Level = AState.PendingLevel;
  b.Rare.Mut().MetaText = u16string(TrimmedView(AMetaText));
  b.Rare.Mut().MetaUrl = u16string(TrimmedView(AMetaUrl));
  b.Rare.Mut().MetaWidth = AMetaWidth;
  b.Rare.Mut().MetaHeight = AMetaHeight;
  b.SectionKind = ASectionKind;
  CopyBoxStyle(b, AStyle);
  b.VerticalAlign = AStyle.VerticalAlign;
  if (AStyle.VerticalAlign == mvaMiddle && AStyle.BaselineShiftKind == mbsBaselineMiddle) b.Rare.Mut().BaselineMiddle = true;
  b.TextTransform = AStyle.TextTransform;
  if (BlockHasNoWidth(b) && AMetaWidth > 0) b.WidthPx = AMetaWidth;
  if (AKind != mlbImage && b.MaxWidthPx <= 0 && b.Rare->MaxWidthIntrinsicSize.Kind == misNone && AMetaWidth > 0)
    b.MaxWidthPx = AMetaWidth;
  DetectAbsoluteCentring(b, ANode);
  ApplyBlockIdentity(AState, b, ANode, AStyle);
  // A link shown inline-block stands on a line of its own: its margins lie inside that line and
  // never collapse, while those a dropped box around it hands on do (KeepDroppedBlockMargins).
  if (AKind == mlbButton && b.IsInlineBlock && IsTag(ANode, u"a") && b.FloatKind == mfNone &&
      b.PositionKind == mpStatic) {
    b.AllowAdjacentParagraphMarginCollapse = true;
    const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    if (px(b.MarginTop) > 0) b.Rare.Mut().MarginTopInset = px(b.MarginTop);
    if (px(b.MarginBottom) > 0) b.Rare.Mut().MarginBottomInset = px(b.MarginBottom);
  }
  // An inline picture's own vertical margins lie inside its line box and collapse with nothing.
  if (AKind == mlbImage && !b.ReplacedIsBlock && b.FloatKind == mfNone) {
    const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    if (px(b.MarginTop) > 0) b.Rare.Mut().MarginTopInset = px(b.MarginTop);
    if (px(b.MarginBottom) > 0) b.Rare.Mut().MarginBottomInset = px(b.MarginBottom);
    if (px(b.MarginLeft) > 0) b.Rare.Mut().InlineMarginLeft = px(b.MarginLeft);
    if (px(b.MarginRight) > 0) b.Rare.Mut().InlineMarginRight = px(b.MarginRight);
  }
  const float listInset = AState.ListIndent - ListIndentTakenOff(AState, ANode, b.SourceNodeId);
  b.MarginLeft += listInset;
  // The list's inset is the containing block's edge, no margin of a float's own: beside an earlier
  // float it stands at that float's edge.
  if (b.FloatKind != mfNone && listInset > 0) b.Rare.Mut().BodyInsetLeft = b.Rare->BodyInsetLeft + listInset;
  AState.Blocks.push_back(std::move(b));
}

void AppendFormControlBlock(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  const THtmlViewerFormControlKind kind = FormControlKindOfNode(ANode);
  if (kind == hfckNone || kind == hfckHidden) return;
  const u16string text = kind == hfckSelect && IsListBoxSelectElement(ANode) ? SelectOptionTexts(ANode)
                                                                            : FormControlDisplayTextOfNode(ANode);
  AppendAtomicBlock(AState, mlbButton, text, u"", AStyle, mlsNone, ANode, 0, 0);
  THtmlLayoutBlock& b = AState.Blocks.back();
  b.FormControlKind = kind;
  if (b.BoxSizingKind != mbxBorderBox) return;
  // The block carries content heights: a border-box height loses its vertical frame.
  const float frame = std::max(0.0f, b.PaddingTop) + std::max(0.0f, b.PaddingBottom) + 2 * std::max(0.0f, b.BorderWidth);
  const auto shrink = [frame](float& AValue) { AValue = std::max(0.0f, AValue - frame); };
  if (b.HeightPx > 0) shrink(b.HeightPx);
  if (b.Rare->MinHeightPx > 0) shrink(b.Rare.Mut().MinHeightPx);
  if (b.HasMaxHeightPx && b.Rare->MaxHeightPx > 0) shrink(b.Rare.Mut().MaxHeightPx);
}

std::u16string ParentElementNodePath(const THtmlNode* ANode) {
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n; n = n->Parent)
    if (n->Kind == hnElement) return HtmlNodePath(n);
  return {};
}

bool NodeEstablishesFormattingContext(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode || ANode->Kind != hnElement) return false;
  const THtmlResolvedStyle& s = AStyle;
  if (s.Display == mdBlock || s.Display == mdListItem || s.Display == mdTable || s.Display == mdTableRow ||
      s.IsFlexContainer || s.IsGridContainer || s.FloatKind != mfNone || s.PositionKind == mpAbsolute ||
      s.OverflowHidden || s.IsolationIsolate || s.HasTransform || s.HasFilter)
    return true;
  return AsciiMatchText(ANode->TagName, {u"html", u"body", u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"});
}

namespace uHtmlViewerLayout_Blocks {

// The path of AElement, shared with the blocks given it before. The walk gives an element, its
// children and its siblings their blocks one after another, and at the nesting limit each path
// runs to thousands of code units: the path extends that of the nearest ancestor on the chain by
// the steps below it, so each element's step is stored once however many blocks name it.
THtmlSharedPath ChainedElementPath(THtmlLayoutBuilderState& AState, const THtmlNode* AElement) {
  auto& chain = AState.PathChain;
  std::vector<const THtmlNode*> below;
  size_t keep = 0;
  for (const THtmlNode* n = AElement; n && n->Parent; n = n->Parent) {
    if (const auto it = chain.Index.find(n); it != chain.Index.end()) {
      keep = it->second + 1;
      break;
    }
    below.push_back(n);
  }
  while (chain.Items.size() > keep) {
    chain.Index.erase(chain.Items.back().first);
    chain.Items.pop_back();
  }
  THtmlSharedPath path = chain.Items.empty() ? THtmlSharedPath() : chain.Items.back().second;
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    const std::u16string step = HtmlNodePathStep(*it);
    path = path.empty() ? THtmlSharedPath(step) : path + (u"/" + step);
    chain.Index.emplace(*it, chain.Items.size());
    chain.Items.emplace_back(*it, path);
  }
  return path;
}

// Pixel numbers apart by spaces, with a full stop whatever the locale; any but the first three
// may be -1. Four at least: the two heights and the flags after them may be missing (left at -1).
bool ParsePaddingBoxText(std::u16string_view AText, float (&AValues)[7]) {
  const std::string text = Utf16ToUtf8(std::u16string(AText));
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  int k = 0;
  for (float& v : AValues) {
    v = -1;
    while (at < end && *at == ' ') ++at;
    if (at == end && k >= 4) continue;
    ++k;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || !std::isfinite(v) || v < -1 || v > 1e5f) return false;
    at = next;
  }
  return true;
}

// Four pixel numbers apart by spaces, any sign; the last may be "-" (not known).
bool ParseOuterBoxText(std::u16string_view AText, float (&AValues)[4], bool& ABottomKnown) {
  const std::string text = Utf16ToUtf8(std::u16string(AText));
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  ABottomKnown = true;
  for (int k = 0; k < 4; ++k) {
    while (at < end && *at == ' ') ++at;
    if (k == 3 && at < end && *at == '-' && (at + 1 == end || at[1] == ' ')) {
      ABottomKnown = false;
      AValues[k] = 0;
      break;
    }
    const auto [next, error] = std::from_chars(at, end, AValues[k]);
    if (error != std::errc() || !std::isfinite(AValues[k]) || std::fabs(AValues[k]) > 1e6f) return false;
    at = next;
  }
  return AValues[2] >= AValues[0];
}

// The id of the first text with more than white space below ANode, 0 for none.
uint64_t FirstTextIdOf(const THtmlNode* ANode) {
  constexpr size_t kMaxVisited = 256;
  size_t visited = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty() && ++visited <= kMaxVisited) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      if (!TrimmedView(n->Text).empty()) return LayoutSourceNodeId(n);
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return 0;
}

// The last text with more than white space below ANode, 0 for none.
uint64_t LastTextIdOf(const THtmlNode* ANode, size_t& AVisited) {
  constexpr size_t kMaxVisited = 256;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty() && ++AVisited <= kMaxVisited) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      if (!TrimmedView(n->Text).empty()) return LayoutSourceNodeId(n);
      continue;
    }
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return 0;
}

// The last text before an absolute box in the inline content it stands amid: in the siblings
// before it and before its inline ancestors, up to the first block-level box; boxes out of the
// flow hold none of the line's text. 0 for none, or when a block stands between; AAtStart tells
// that nothing of the line came before it.
uint64_t PrecedingInlineTextIdOf(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, bool& AAtStart) {
  constexpr size_t kMaxVisited = 256;
  constexpr int kMaxAncestors = 16;
  size_t visited = 0;
  // 0 in the flow's line, 1 out of it, 2 a block-level box.
  const auto kind = [&AState](const THtmlNode* n) {
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, scratch);
    if (s.Display == mdHidden || s.PositionKind == mpAbsolute || s.FloatKind != mfNone) return 1;
    return s.Display == mdInline || s.Display == mdImage || s.IsInlineBlock ? 0 : 2;
  };
  int depth = 0;
  bool content = false;
  AAtStart = false;
  for (const THtmlNode* n = ANode; n->Parent && depth < kMaxAncestors; n = n->Parent, ++depth) {
    const int32_t at = zef::html::detail::IndexOfChild(n);
    if (at < 0) return 0;
    const auto& siblings = n->Parent->Children;
    for (int32_t i = at - 1; i >= 0; --i) {
      const THtmlNode* c = siblings[static_cast<size_t>(i)].get();
      if (++visited > kMaxVisited) return 0;
      if (c->Kind == hnText) {
        if (!TrimmedView(c->Text).empty()) return LayoutSourceNodeId(c);
        continue;
      }
      if (c->Kind != hnElement) continue;
      const int k = kind(c);
      if (k == 2) return 0;
      if (k == 1) continue;
      if (const uint64_t id = LastTextIdOf(c, visited)) return id;
      content = true;
    }
    if (n->Parent->Kind != hnElement) return 0;
    if (const int k = kind(n->Parent); k != 0) {
      AAtStart = k == 2 && !content;
      return 0;
    }
  }
  return 0;
}

// A fixed box, and an absolute one of no positioned ancestor, stand in the viewport (the first
// screen); a positioned body or root holds its absolute boxes as it did before.
void RecordAbsoluteContainingBox(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* AParent,
                                 bool AFixed) {
  constexpr int kMaxAncestors = 64;
  int depth = 0;
  if (AFixed) {
    ABlock.Position.Mut().ContainingIsViewport = true;
    return;
  }
  for (const THtmlNode* a = AParent; a && a->Kind == hnElement && depth < kMaxAncestors; a = a->Parent, ++depth) {
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(a, AState.Stylesheet, scratch);
    if (IsTag(a, u"body") || IsTag(a, u"html")) {
      if (s.PositionKind != mpStatic) return;
      if (IsTag(a, u"html")) ABlock.Position.Mut().ContainingIsViewport = true;
      continue;
    }
    if (s.PositionKind == mpStatic) continue;
    const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
    const auto border = [&](THtmlBorderEdge AEdge) {
      const float side = s.BorderSideWidths[static_cast<size_t>(AEdge)];
      if (side > 0) return nn(side);
      return s.BorderWidth > 0 && (s.BorderEdges.Empty() || s.BorderEdges.Contains(AEdge)) ? nn(s.BorderWidth) : 0.0f;
    };
    THtmlLayoutPositionFields& p = ABlock.Position.Mut();
    p.ContainingNodePath = ChainedElementPath(AState, a);
    p.ContainingInsetLeft = nn(s.PaddingLeft) + border(hbeLeft);
    p.ContainingInsetTop = nn(s.PaddingTop) + border(hbeTop);
    p.ContainingInsetRight = nn(s.PaddingRight) + border(hbeRight);
    p.ContainingInsetBottom = nn(s.PaddingBottom) + border(hbeBottom);
    p.ContainingBorderLeft = border(hbeLeft);
    p.ContainingBorderTop = border(hbeTop);
    p.ContainingBorderRight = border(hbeRight);
    p.ContainingBorderBottom = border(hbeBottom);
    if (s.Display == mdInline && !s.IsInlineBlock) p.ContainingInlineTextId = FirstTextIdOf(a);
    if (const std::u16string box = a->Attr(kNestedOuterBoxAttribute); !box.empty()) {
      float v[4] = {0, 0, 0, 0};
      bool bottomKnown = false;
      if (ParseOuterBoxText(box, v, bottomKnown)) {
        p.ContainingIsOuterBox = true;
        p.OuterBoxLeft = v[0];
        p.OuterBoxTop = v[1];
        p.OuterBoxRight = v[2];
        p.OuterBoxBottom = v[3];
        p.OuterBoxBottomKnown = bottomKnown;
        return;
      }
    }
    if (const std::u16string box = a->Attr(kNestedPaddingBoxAttribute); !box.empty()) {
      float v[7] = {0, 0, 0, 0, -1, -1, -1};
      if (ParsePaddingBoxText(box, v) && v[0] >= 0 && v[1] >= 0 && v[2] >= 0) {
        p.ContainingIsHostBox = true;
        p.HostPaddingLeft = v[0];
        p.HostPaddingTop = v[1];
        p.HostPaddingRight = v[2];
        p.HostPaddingBottom = v[3];
        p.HostContentHeight = v[4];
        p.HostMinContentHeight = v[5];
        const int passes = v[6] >= 0 && v[6] <= 3 ? static_cast<int>(v[6]) : 0;
        p.HostPassesLeadingMargin = (passes & 1) != 0;
        p.HostPassesTrailingMargin = (passes & 2) != 0;
      }
    }
    return;
  }
}

// An absolute box below ANode, with no positioned box between: its containing block lies outside.
bool HasEscapingAbsolute(const THtmlNode* ANode, THtmlCssStylesheet* ASheet) {
  constexpr size_t kMaxVisited = 4096;
  size_t visited = 0;
  std::vector<std::pair<const THtmlNode*, size_t>> stack;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement) stack.emplace_back(c.get(), 1);
  while (!stack.empty() && ++visited <= kMaxVisited) {
    const auto [n, depth] = stack.back();
    stack.pop_back();
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, ASheet, scratch);
    if (s.PositionKind == mpAbsolute && !s.PositionFixed) return true;
    if (s.PositionKind != mpStatic || depth >= kHtmlMaxNesting) continue;
    for (const auto& c : n->Children)
      if (c->Kind == hnElement) stack.emplace_back(c.get(), depth + 1);
  }
  return false;
}

}  // namespace uHtmlViewerLayout_Blocks

void RecordEscapingAbsoluteContainingBox(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock,
                                         const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                         std::u16string_view AHtml) {
  if (!ANode || ANode->Kind != hnElement || AStyle.PositionKind != mpStatic || AStyle.FloatKind != mfNone ||
      !AsciiContainsText(AHtml, u"absolute") || !HasEscapingAbsolute(ANode, AState.Stylesheet))
    return;
  const THtmlNode* parent = ANode->Parent;
  while (parent && parent->Kind != hnElement) parent = parent->Parent;
  RecordAbsoluteContainingBox(AState, ABlock, parent, false);
  ABlock.Position.Mut().HoldsEscapingAbsolute = true;
}

void ApplyBlockIdentity(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* ANode,
                        const THtmlResolvedStyle& AStyle) {
  const THtmlNode* source = ANode && ANode->Parent && IsEditorAtomNode(ANode->Parent) ? ANode->Parent : ANode;
  ABlock.SourceNodeId = source ? LayoutSourceNodeId(source) : 0;
  ABlock.LinkHref = u16string(TrimmedView(AStyle.LinkHref));
  const bool element = ANode && ANode->Kind == hnElement;
  const THtmlNode* parent = ANode ? ANode->Parent : nullptr;
  while (parent && parent->Kind != hnElement) parent = parent->Parent;
  ABlock.ParentNodePath = parent ? ChainedElementPath(AState, parent) : THtmlSharedPath();
  ABlock.SourceNodePath = element ? ChainedElementPath(AState, ANode) : THtmlSharedPath();
  if (ABlock.PositionKind == mpAbsolute) RecordAbsoluteContainingBox(AState, ABlock, parent, AStyle.PositionFixed);
  if (ABlock.PositionKind == mpAbsolute && element) {
    THtmlLayoutPositionFields& p = ABlock.Position.Mut();
    p.StaticAfterTextId = PrecedingInlineTextIdOf(AState, ANode, p.StaticAtLineStart);
    p.StaticInlineLevel = AStyle.BlockifiedAbsolute || (AStyle.Display == mdImage && !AStyle.ReplacedIsBlock);
  }
  ABlock.AllowAdjacentParagraphMarginCollapse =
      element &&
      (IsTag(ANode, u"p") || (IsTag(ANode, u"a") && (AStyle.Display == mdBlock || AStyle.Display == mdButton))) &&
      !IsOfficeMarked(ANode);
  ABlock.EstablishesFormattingContext = NodeEstablishesFormattingContext(ANode, AStyle);
  ABlock.OuterFloatShadow = element && AStyle.FloatKind != mfNone && ANode->Attr(kOuterFloatAttribute) == u"1";
  ABlock.FormattingContextPath = ABlock.EstablishesFormattingContext ? ABlock.SourceNodePath : ABlock.ParentNodePath;
  CopyFlexAndGrid(ABlock, AStyle);
}

void DetectAbsoluteCentring(THtmlLayoutBlock& ABlock, const THtmlNode* ANode) {
  if (ABlock.PositionKind != mpAbsolute || !ANode) return;
  const u16string s = AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style")));
  if (s.empty()) return;
  const auto has = [&s](const char16_t* APattern) { return TCachedRegEx::IsMatch(s, APattern, roNone); };
  THtmlLayoutPositionFields& p = ABlock.Position.Mut();
  p.PositionCenterX = has(uR"((?:^|;)\s*left\s*:\s*50(?:\.0+)?%)") &&
                      (has(uR"(transform\s*:[^;]*translate(?:3d)?\s*\(\s*-50(?:\.0+)?%)") ||
                       has(uR"(transform\s*:[^;]*translatex\s*\(\s*-50(?:\.0+)?%)"));
  p.PositionCenterY = has(uR"((?:^|;)\s*top\s*:\s*50(?:\.0+)?%)") &&
                      (has(uR"(transform\s*:[^;]*translate(?:3d)?\s*\([^,]+,\s*-50(?:\.0+)?%)") ||
                       has(uR"(transform\s*:[^;]*translatey\s*\(\s*-50(?:\.0+)?%)"));
}

namespace {

constexpr int kFlowLookUp = 64;

bool SetsOwnDirection(const THtmlNode* ANode) {
  return !TrimmedView(ANode->Attr(u"dir")).empty() || AsciiContainsText(ANode->Attr(u"style"), u"direction");
}

// A width of pixels in the element's markup (attribute or style): the box that sets its
// content's width, which a flattened wrapper hands on to its blocks.
// Calls AValue with the text after the colon of each width or max-width declaration of a
// lower-cased style attribute (not min-width or other "-width" names), until it returns true.
template <typename TValue>
bool AnyStyleWidthValue(const u16string& AStyle, TValue AValue) {
  for (size_t at = AStyle.find(u"width"); at != u16string::npos; at = AStyle.find(u"width", at + 5)) {
    const bool own = at == 0 || AStyle[at - 1] != u'-' || (at >= 4 && AStyle.compare(at - 4, 4, u"max-") == 0);
    size_t k = at + 5;
    while (k < AStyle.size() && AStyle[k] == u' ') ++k;
    if (!own || k >= AStyle.size() || AStyle[k] != u':') continue;
    if (AValue(u16string_view(AStyle).substr(k + 1))) return true;
  }
  return false;
}

bool HasFixedWidthMarkup(const THtmlNode* ANode) {
  const std::u16string_view attr = TrimmedView(ANode->Attr(u"width"));
  if (!attr.empty() && attr.find(u'%') == std::u16string_view::npos && attr[0] >= u'0' && attr[0] <= u'9')
    return true;
  return AnyStyleWidthValue(AsciiLowerText(ANode->Attr(u"style")), [](std::u16string_view AValue) {
    size_t k = 0;
    while (k < AValue.size() && AValue[k] == u' ') ++k;
    size_t e = k;
    while (e < AValue.size() && ((AValue[e] >= u'0' && AValue[e] <= u'9') || AValue[e] == u'.')) ++e;
    return e > k && (e == AValue.size() || AValue[e] != u'%');
  });
}

// The direction the markup gives the element: its own or the nearest ancestor's dir attribute or
// direction declaration.
bool MarkupRunsRightToLeft(const THtmlNode* ANode) {
  int depth = 0;
  for (const THtmlNode* n = ANode; n && depth < 4 * kFlowLookUp; n = n->Parent, ++depth) {
    if (n->Kind != hnElement) continue;
    const std::u16string_view dir = TrimmedView(n->Attr(u"dir"));
    if (AsciiSameText(dir, u"rtl")) return true;
    if (AsciiSameText(dir, u"ltr")) return false;
    const u16string style = AsciiLowerText(n->Attr(u"style"));
    const size_t at = style.rfind(u"direction");
    if (at == u16string::npos) continue;
    const u16string_view value = TrimmedView(u16string_view(style).substr(at + 9));
    if (value.starts_with(u":")) return TrimmedView(value.substr(1)).starts_with(u"rtl");
  }
  return false;
}

// The least width in pixels the element's markup sets (width attribute, width or max-width in
// its style); 0 for none or for other units.
float FixedWidthPxOfMarkup(const THtmlNode* ANode) {
  float least = 0;
  const auto take = [&least](std::u16string_view AValue) {
    AValue = TrimmedView(AValue);
    size_t e = 0;
    while (e < AValue.size() && ((AValue[e] >= u'0' && AValue[e] <= u'9') || AValue[e] == u'.')) ++e;
    if (e == 0) return;
    const std::u16string_view unit = TrimmedView(AValue.substr(e));
    if (!unit.empty() && !unit.starts_with(u"px") && !unit.starts_with(u";") && !unit.starts_with(u"!")) return;
    const float v = ParseCssPixelLength(AValue.substr(0, e), 0);
    if (v > 0 && (least <= 0 || v < least)) least = v;
  };
  take(ANode->Attr(u"width"));
  AnyStyleWidthValue(AsciiLowerText(ANode->Attr(u"style")), [&take](std::u16string_view AValue) {
    take(AValue);
    return false;
  });
  return least;
}

bool NodeSetsRightToLeft(const THtmlNode* ANode) {
  return AsciiSameText(TrimmedView(ANode->Attr(u"dir")), u"rtl") || AsciiContainsText(ANode->Attr(u"style"), u"rtl");
}

// Whether any element of the tree sets a right-to-left direction in its markup: without one no box
// of it stands by a right-to-left flow, whatever its wrappers.
bool TreeHasRightToLeftMarkup(const THtmlNode* ARoot) {
  std::vector<const THtmlNode*> todo{ARoot};
  while (!todo.empty()) {
    const THtmlNode* n = todo.back();
    todo.pop_back();
    if (n->Kind != hnElement && n->Children.empty()) continue;
    if (n->Kind == hnElement && NodeSetsRightToLeft(n)) return true;
    for (const auto& c : n->Children) todo.push_back(c.get());
  }
  return false;
}

}  // namespace

namespace {

// Whether the element has no side padding or border and no negative or auto side margin, and
// stays in the flow: its px margins are all that lies between its box and its content's.
bool HasOnlySideMargins(const THtmlResolvedStyle& s) {
  return !(s.MarginLeft < 0 || s.MarginRight < 0 || s.MarginLeftAuto || s.MarginRightAuto || s.PaddingLeft > 0 ||
           s.PaddingRight > 0 || s.PaddingLeftPercent > 0 || s.PaddingRightPercent > 0 || s.BorderWidth > 0 ||
           s.FloatKind != mfNone || s.PositionKind == mpAbsolute);
}

// A table in a wrapper of a set px width that left no block (a center or div without padding or
// border, at the left of its flow) is centred or pushed right in that wrapper's box, not in the
// area around it. The side margins on the way are the table block's own: the box is the
// wrapper's margin box.
bool JudgeLeftWrapperBoxOfTable(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* ABlockNode,
                                const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table") || ABlock.FlowRightToLeft) return false;
  const THtmlNode* wrapper = nullptr;
  const THtmlNode* n = ATable;
  for (int depth = 0; n->Parent && n->Parent->Kind == hnElement && depth < kFlowLookUp; ++depth) {
    n = n->Parent;
    if (IsTag(n, u"body") || IsTag(n, u"html") || IsTag(n, u"table") || zef::html::detail::IsCellTag(n) ||
        !AsciiMatchText(n->TagName, {u"div", u"center", u"section", u"article", u"main"}))
      return false;
    if (HasFixedWidthMarkup(n)) {
      wrapper = n;
      break;
    }
    std::optional<THtmlResolvedStyle> scratch;
    if (!HasOnlySideMargins(ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, scratch))) return false;
  }
  if (!wrapper || !wrapper->Parent || !TrimmedView(wrapper->Attr(u"align")).empty()) return false;
  // A wrapper in a right-to-left flow or centred itself stands elsewhere than at the left.
  if (MarkupRunsRightToLeft(wrapper) || MarkupRunsRightToLeft(wrapper->Parent)) return false;
  for (const THtmlNode* p = wrapper->Parent; p && p->Kind == hnElement && !IsTag(p, u"body") && !IsTag(p, u"table");
       p = p->Parent)
    if (IsTag(p, u"center") || AsciiSameText(TrimmedView(p->Attr(u"align")), u"center")) return false;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& ws = ResolveOwnHtmlNodeStyleRef(wrapper, AState.Stylesheet, scratch);
  if (!HasOnlySideMargins(ws)) return false;
  const float width = FixedWidthPxOfMarkup(wrapper);
  if (!(width > 0)) return false;
  int32_t levels = 0;
  for (const THtmlNode* m = ABlockNode; m && m != wrapper; m = m->Parent) ++levels;
  THtmlLayoutRareFields& rare = ABlock.Rare.Mut();
  rare.FlowBoxWidthPx = width + ws.MarginLeft + ws.MarginRight;
  rare.FlowBoxLevels = levels;
  rare.FlowBoxAtRight = false;
  return true;
}

}  // namespace

[[gnu::noinline]] void JudgeFlowBox(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* ABlockNode,
                  const THtmlNode* ABoxNode, THtmlTextDirectionKind AOwn) {
  if (!ABoxNode || !ABlockNode || ABoxNode->Kind != hnElement) return;
  if (JudgeLeftWrapperBoxOfTable(AState, ABlock, ABlockNode, ABoxNode)) return;
  // Looked at once per walk, in the tree of the first block: the trees written later for it come
  // from its markup.
  if (AState.RightToLeftMarkup < 0) {
    const THtmlNode* root = ABoxNode;
    while (root->Parent) root = root->Parent;
    AState.RightToLeftMarkup = TreeHasRightToLeftMarkup(root) ? 1 : 0;
  }
  if (AState.RightToLeftMarkup != 1) return;
  // The nearest wrapper of a set width above the box, in the same flow (no cell or table between).
  const THtmlNode* wrapper = nullptr;
  const THtmlNode* n = ABoxNode;
  // Without a direction set on the way, the wrapper stands by the same direction as the box.
  bool ownSource = SetsOwnDirection(ABoxNode);
  for (int depth = 0; n->Parent && n->Parent->Kind == hnElement && depth < kFlowLookUp; ++depth) {
    n = n->Parent;
    if (IsTag(n, u"body") || IsTag(n, u"html") || IsTag(n, u"table") || zef::html::detail::IsCellTag(n)) return;
    ownSource = ownSource || SetsOwnDirection(n);
    if (HasFixedWidthMarkup(n)) {
      wrapper = n;
      break;
    }
  }
  if (!wrapper || !wrapper->Parent || !ownSource) return;
  const float width = FixedWidthPxOfMarkup(wrapper);
  if (!(width > 0)) return;
  // A centred or floated wrapper stands elsewhere than at a side of the flow.
  if (IsTag(wrapper->Parent, u"center") || AsciiSameText(TrimmedView(wrapper->Parent->Attr(u"align")), u"center") ||
      !TrimmedView(wrapper->Attr(u"align")).empty())
    return;
  const bool wrapperRight = MarkupRunsRightToLeft(wrapper->Parent);
  // The box stands by its containing block's direction: its parent's, which it inherits unless it
  // sets its own.
  const bool boxRight = SetsOwnDirection(ABoxNode) ? MarkupRunsRightToLeft(ABoxNode->Parent) : AOwn == mtdRtl;
  if (wrapperRight == boxRight) return;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& ws = ResolveOwnHtmlNodeStyleRef(wrapper, AState.Stylesheet, scratch);
  if (ws.MarginLeftAuto || ws.MarginRightAuto || ws.FloatKind != mfNone || ws.PositionKind == mpAbsolute)
    return;
  int32_t levels = 0;
  for (const THtmlNode* m = ABlockNode; m && m != wrapper; m = m->Parent) ++levels;
  THtmlLayoutRareFields& rare = ABlock.Rare.Mut();
  rare.FlowBoxWidthPx = width;
  rare.FlowBoxLevels = levels;
  rare.FlowBoxAtRight = wrapperRight;
  ABlock.FlowRightToLeft = boxRight;
}

// The box that sets the block's width (its own, or the nearest wrapper's of a pixel width, whose
// blocks it becomes) stands by the direction of that box's parent: the block's own inherited
// direction, unless a box on the way sets one of its own, when the markup above tells.
bool FlowsRightToLeft(const THtmlNode* ANode, THtmlTextDirectionKind AOwn, bool AOwnFixedWidth) {
  // Most pages run left to right throughout: nothing to look up.
  if (!ANode || (AOwn != mtdRtl && !SetsOwnDirection(ANode))) return false;
  const THtmlNode* sizer = AOwnFixedWidth || HasFixedWidthMarkup(ANode) ? ANode : nullptr;
  bool ownSource = SetsOwnDirection(ANode);
  const THtmlNode* n = ANode;
  for (int depth = 0; !sizer && n->Parent && n->Parent->Kind == hnElement && depth < kFlowLookUp; ++depth) {
    n = n->Parent;
    ownSource = ownSource || SetsOwnDirection(n);
    if (HasFixedWidthMarkup(n)) sizer = n;
  }
  if (!sizer) {
    sizer = ANode;
    ownSource = SetsOwnDirection(ANode);
  }
  if (!ownSource) return AOwn == mtdRtl;
  return MarkupRunsRightToLeft(sizer->Parent);
}

void BeginLayoutBlock(THtmlLayoutBuilderState& AState, THtmlLayoutBlockKind AKind, int32_t ALevel,
                      const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode) {
  FlushPendingBlock(AState);
  AState.PendingKind = AKind;
  AState.PendingLevel = ALevel;
  AState.PendingBlock = THtmlLayoutBlock{};
  AState.BlockStyled = true;
  // Quirks and limited-quirks documents give their lines no strut.
  const bool strut = AStyle.FontSize > 0 && std::isfinite(AStyle.FontSize) && !HtmlStylesLineHeightQuirk();
  AState.PendingStrutSize = strut ? AStyle.FontSize : -1;
  AState.PendingStrutLineHeight =
      strut && AStyle.LineHeight > 0 && std::isfinite(AStyle.LineHeight) ? AStyle.LineHeight : 0;
  THtmlLayoutBlock& b = AState.PendingBlock;
  b.Kind = AKind;
  b.IsInlineBlock = AStyle.IsInlineBlock;
  b.Level = ALevel;
  CopyBoxStyle(b, AStyle);
  b.SectionKind = ASectionKind;
  DetectAbsoluteCentring(b, ANode);
  ApplyBlockIdentity(AState, b, ANode, AStyle);
  b.FlowRightToLeft = FlowsRightToLeft(ANode, AStyle.TextDirection, AStyle.WidthPx > 0 || AStyle.MaxWidthPx > 0);
  JudgeFlowBox(AState, b, ANode, ANode, AStyle.TextDirection);
  AState.PendingListAbsorbed = ListIndentTakenOff(AState, ANode, b.SourceNodeId);
  b.MarginLeft += AState.ListIndent - AState.PendingListAbsorbed;
}

void OpenTextBlock(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, const THtmlNode* ANode) {
  if (AState.BlockStyled) return;
  AState.BlockStyled = true;
  // Text after a nested block: an anonymous block of the box it stands in, with that box's strut
  // (none in a quirks or limited-quirks document).
  if (HtmlStylesLineHeightQuirk()) {
    AState.PendingStrutSize = -1;
  } else if (AState.ContainerStrutSize != 0) {
    AState.PendingStrutSize = AState.ContainerStrutSize;
    AState.PendingStrutLineHeight = AState.ContainerStrutLineHeight;
  }
  CopyTextStyle(AState.PendingBlock, AStyle);
  ApplyBlockIdentity(AState, AState.PendingBlock, ANode, AStyle);
  AState.PendingListAbsorbed = ListIndentTakenOff(AState, ANode, AState.PendingBlock.SourceNodeId);
  AState.PendingBlock.MarginLeft = AState.ListIndent - AState.PendingListAbsorbed;
}
