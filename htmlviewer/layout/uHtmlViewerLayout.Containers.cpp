// Container blocks: the gates that keep a styled box whole as one nested document (or turn it
// away: empty, broken, oversized, table-, media- and class-heavy trees, flowing text), the block
// they build, and the HTML that stands for a promoted element.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zef::html::layout::detail_containers {

bool Has(u16string_view AText, u16string_view ANeedle) { return AText.find(ANeedle) != u16string_view::npos; }

u16string LowerStyleAttr(const THtmlNode* ANode) {
  return ANode ? AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style"))) : u16string();
}

// "tag class=first 80 characters of the class", lower-cased; empty without a node.
u16string NodeLabel(const THtmlNode* ANode) {
  if (!ANode) return u16string();
  const u16string cls = ANode->Attr(u"class");
  return AsciiLowerText(TrimmedView(ANode->TagName)) + u" class=" +
         AsciiLowerText(TrimmedView(u16string_view(cls).substr(0, 80)));
}

bool ShouldLog(const THtmlNode* ANode) { return ANode && ComponentLogEnabled() && IsHeroOrBackgroundNode(ANode); }

void LogLine(const THtmlNode* ANode, const u16string& AMessage) {
  if (ShouldLog(ANode)) ComponentLog(u"MAILHTML", AMessage);
}

std::string LabelUtf8(const THtmlNode* ANode) { return Utf16ToUtf8(NodeLabel(ANode)); }

const char* BoolText(bool AValue) { return AValue ? "True" : "False"; }

// The block's share of the style (a container takes its whole box, flex and grid included),
// then its widths made border-box (a table's width holds its paddings and frame already, unless
// it declares content-box).
void ContainerTakeStyle(THtmlLayoutBlock& B, const THtmlResolvedStyle& S, bool ATableBox) {
#define F(N) B.N = S.N;
// The flex and grid group is held only by a block whose style sets part of it.
#define R(N) \
  if (!(S.N == B.Rare->N)) B.Rare.Mut().N = S.N;
#define G(N) \
  if (!(S.N == B.FlexGrid->N)) B.FlexGrid.Mut().N = S.N;
#define P(N) \
  if (!(S.N == B.Position->N)) B.Position.Mut().N = S.N;
  F(BackgroundColor) F(BackgroundImageUrl) R(HasLinearGradient) F(LinearGradientAngleDeg) F(FontColor) F(TextAlign) \
  F(VerticalAlign) F(TextDirection) F(UnicodeBidiKind) F(BorderColor) F(BorderWidth) F(BorderDashed) F(BorderEdges) \
  R(BorderSideWidths) R(BorderSideColors) R(BorderSideStyles) F(PaddingLeft) F(PaddingTop) F(PaddingRight) F(PaddingBottom) \
  R(PaddingLeftPercent) R(PaddingTopPercent) R(PaddingRightPercent) R(PaddingBottomPercent) F(MarginTop) \
  R(MarginLeftPercent) R(MarginTopPercent) R(MarginRightPercent) R(MarginBottomPercent) \
  F(MarginBottom) F(MarginLeft) F(MarginRight) F(MarginLeftAuto) F(MarginRightAuto) F(LineHeight) R(LetterSpacing) R(WordSpacing) \
  F(PreserveWhitespace) F(PreserveLineBreaks) F(NoWrapText) F(WordBreakKind) F(OverflowWrapKind) F(FontSize) R(FontSizeDeclared) \
  F(FontFamily) F(Bold) F(Italic) F(Underline) F(StrikeThrough) F(TextTransform) R(BorderRadius) R(BorderCornerRadii) F(HasShadow) \
  F(BoxSizingKind) R(WidthIntrinsicSize) R(MinWidthIntrinsicSize) R(MaxWidthIntrinsicSize) R(MinWidthPx) \
  R(MinWidthPercent) F(WidthPx) F(WidthPercent) F(MaxWidthPx) R(MaxWidthPercent) R(HeightIntrinsicSize) \
  R(MinHeightIntrinsicSize) R(MaxHeightIntrinsicSize) F(HeightPx) R(MinHeightPx) R(MaxHeightPx) F(HasMaxHeightPx) \
  R(HasAspectRatio) R(AspectRatioAuto) R(AspectRatioWidth) R(AspectRatioHeight) R(TextIndent) R(BackgroundSize) R(BackgroundRepeat) \
  R(HasBackgroundWidthPercent) R(HasBackgroundHeightPercent) R(BackgroundWidthPercent) R(BackgroundHeightPercent) \
  R(BackgroundWidthPx) R(BackgroundHeightPx) R(BackgroundPositionX) R(BackgroundPositionY) \
  R(HasBackgroundPositionXPercent) R(HasBackgroundPositionYPercent) R(HasBackgroundPositionXPx) \
  R(HasBackgroundPositionYPx) R(BackgroundPositionXPercent) R(BackgroundPositionYPercent) R(BackgroundPositionXPx) \
  R(BackgroundPositionYPx) R(ObjectFit) R(ObjectPositionX) R(ObjectPositionY) R(HasObjectPositionXPercent) \
  R(HasObjectPositionYPercent) R(HasObjectPositionXPx) R(HasObjectPositionYPx) R(ObjectPositionXPercent) \
  R(ObjectPositionYPercent) R(ObjectPositionXPx) R(ObjectPositionYPx) F(FloatKind) F(ClearKind) F(PositionKind) \
  P(PositionLeftPx) P(PositionTopPx) P(PositionRightPx) P(PositionBottomPx) P(HasPositionLeft) P(HasPositionTop) \
  P(HasPositionRight) P(HasPositionBottom) P(PositionLeftIsPercent) P(PositionRightIsPercent) P(PositionLeftPercent) \
  P(PositionRightPercent) P(PositionTopIsPercent) P(PositionBottomIsPercent) P(PositionTopPercent) \
  P(PositionBottomPercent) P(ZIndex) G(IsFlexContainer) G(FlexDirection) G(FlexWrap) G(FlexGap) G(FlexGapPercent) \
  G(FlexJustify) G(FlexAlignItems) G(FlexGrow) F(FlexShrink) G(FlexBasisIntrinsicSize) G(FlexBasisPx) \
  G(FlexBasisPercent) G(FlexOrder) G(HasFlexAlignSelf) G(FlexAlignSelf) G(IsGridContainer) G(GridAlignContent) \
  G(GridJustifyItems) G(GridAutoFlow) G(GridAutoFlowDense) G(GridColumnGap) G(GridRowGap) \
  G(GridTemplateColumnsText) G(GridTemplateRowsText) G(GridTemplateAreasText) G(GridAutoColumnsText) \
  G(GridAutoRowsText) G(GridAreaName) G(GridColumnStart) G(GridColumnEnd) G(GridColumnEndIsSpan) F(GridColumnSpan) \
  G(GridRowStart) G(GridRowEnd) G(GridRowEndIsSpan) F(GridRowSpan) G(HasGridJustifySelf) G(GridJustifySelf)
#undef P
#undef G
#undef R
#undef F
  B.LineHeightFactor = S.LineHeightIsUnitless ? S.LineHeightMultiplier : 0;
  B.WeightClass = HtmlFontWeightClass(S);
  B.Effects.Set(S);
  if (!(S.LinearGradientStops.Items() == B.Rare->LinearGradientStops))
    B.Rare.Mut().LinearGradientStops = S.LinearGradientStops.Items();
  float minWidth = B.Rare->MinWidthPx;
  AddBoxEdgesToWidths(minWidth, B.WidthPx, B.MaxWidthPx, ATableBox && !S.BoxSizingDeclared ? mbxBorderBox : B.BoxSizingKind, B.PaddingLeft,
                      B.PaddingRight, HorizontalBorderWidth(B.BorderWidth, B.BorderEdges, B.Rare->BorderSideWidths));
  if (!(minWidth == B.Rare->MinWidthPx)) B.Rare.Mut().MinWidthPx = minWidth;
}

// The capped counts and the shape measures of one candidate.
struct TContainerMeasures {
  bool HasBackgroundMarkup = false, CentredBox = false, MarginTable = false, Decorated = false, Boxed = false,
       Padded = false, BackgroundWithContent = false, Sized = false, CentredColumn = false, PaddedColumn = false,
       ClassHeavy = false, VeryClassHeavy = false;
  int32_t Tables = 0, Rows = 0, Divs = 0, Images = 0, Elements = 0, Classed = 0, Styled = 0, Markers = 0,
          ElementBudget = 0;
};

TContainerMeasures MeasureContainer(const THtmlNode* N, const THtmlResolvedStyle& S, u16string_view AHtml) {
  TContainerMeasures m;
  const u16string style = LowerStyleAttr(N);
  const bool anyPadding = S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
  m.HasBackgroundMarkup = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 ||
                          ContainsAnyLowerText(style, {u"background-image", u"background-color", u"background:"}) ||
                          !N->Attr(u"background").empty() || !N->Attr(u"bgcolor").empty();
  m.CentredBox = S.MaxWidthPx >= 120 && S.MaxWidthPx <= 1200 && S.MarginLeftAuto && S.MarginRightAuto;
  m.MarginTable = (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 && S.MarginLeft <= 160 &&
                  S.MarginRight >= 0 && S.MarginRight <= 160 && AsciiContainsText(AHtml, u"<table");
  m.Tables = CountDescendantTags(N, u"table", 10);
  m.Rows = CountDescendantTags(N, u"tr", 40);
  m.Divs = CountDescendantTags(N, u"div", 40);
  m.Images = CountDescendantTags(N, u"img", 24);
  m.Elements = CountDescendantElements(N, 260);
  m.Classed = CountElementsWithClassOrId(N, 96);
  m.Styled = CountElementsWithStyle(N, 96);
  m.Markers = CountClassOrIdContaining(N, u"u-row-container", 8) + CountClassOrIdContaining(N, u"u-row ", 12) +
              CountClassOrIdContaining(N, u" u-col", 16) + CountClassOrIdContaining(N, u"mj-column-per-", 24) +
              CountClassOrIdContaining(N, u"mj-outlook-group-fix", 24) + CountClassOrIdContaining(N, u"v-button", 8);
  m.Decorated = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || m.Markers > 0;
  m.Boxed = m.Decorated || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow;
  m.Padded = m.Boxed || anyPadding;
  m.ElementBudget = m.Boxed && S.BackgroundColor != 0 ? 420 : 220;
  m.BackgroundWithContent = m.HasBackgroundMarkup && (m.Markers > 0 || m.Tables > 0 || m.Images > 0);
  m.Sized = S.MinWidthPx > 0 || S.MinWidthPercent > 0 || S.WidthPx > 0 || S.WidthPercent > 0 || S.MaxWidthPx > 0 ||
            S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto ||
            ContainsAnyLowerText(style, {u"width", u"max-width", u"min-width", u"margin-left:auto",
                                         u"margin-right:auto"});
  const bool smallTree = m.Images < 9 && m.Divs < 49 && m.Elements < 121;
  m.CentredColumn = m.Tables == 0 && S.MaxWidthPx >= 240 && S.MaxWidthPx <= 960 && S.MarginLeftAuto &&
                    S.MarginRightAuto && smallTree;
  m.PaddedColumn = m.Tables == 0 && anyPadding && S.PaddingLeft <= 160 && S.PaddingTop <= 160 &&
                   S.PaddingRight <= 160 && S.PaddingBottom <= 160 && smallTree;
  m.ClassHeavy = m.Classed >= 6 && std::max(2, m.Classed / 3) >= m.Styled;
  m.VeryClassHeavy = m.Markers == 0 && m.Classed >= 10 && std::max(3, m.Classed / 4) >= m.Styled;
  return m;
}

bool IsBlockWrapperTag(const THtmlNode* N) { return AsciiMatchText(N->TagName, {u"div", u"center", u"section", u"article"}); }

// The rejection that steps 5 to 10 give, or nothing; ALine the message to write.
bool ShapeRejected(const THtmlNode* N, const THtmlResolvedStyle& S, const TContainerMeasures& m, bool AForce,
                   u16string& ALine, bool& ASilent) {
  ASilent = false;
  const u16string label = NodeLabel(N);
  const auto reject = [&](const char16_t* AWhat) {
    ALine = u16string(u"container reject ") + AWhat + u" " + label;
    return true;
  };
  const bool framed = m.HasBackgroundMarkup || m.CentredBox || m.MarginTable;
  if (!AForce) {
    if (IsDecoratedLayoutTable(N) && !framed && !(IsTag(N, u"table") && IsSingleColumnTable(N)))
      return reject(u"styled-rows");
    if (IsCompactMultiColumnTable(N) && !framed) return reject(u"compact-multicol");
    if ((IsTag(N, u"td") || IsTag(N, u"th")) && FindEnclosingLayoutTable(N) && !m.HasBackgroundMarkup)
      return reject(u"styled-wrapper-cell");
    if (IsBlockWrapperTag(N) && S.BackgroundImageUrl.empty() && S.BackgroundColor == 0 && S.BorderWidth <= 0 &&
        !S.HasShadow && m.Tables == 0 && m.Rows == 0 && !m.HasBackgroundMarkup) {
      const THtmlNode* cell = NearestTableCell(N->Parent);
      if (cell && FindEnclosingLayoutTable(cell)) return reject(u"neutral-wrapper-in-cell");
    }
  }
  if (AForce) return false;
  const bool column = m.CentredColumn || m.PaddedColumn;
  // Media gate.
  if (!(m.Markers > 0 || m.Tables > 0 || m.Images == 0 || m.Divs < 4 || m.Elements < 12 || column ||
        (m.Boxed && m.Sized && m.Elements <= 64 && m.Divs <= 16 && m.Images < 5))) {
    ALine = Utf8ToUtf16(Format("container reject div-media elems=%d divs=%d images=%d %s",
                               {m.Elements, m.Divs, m.Images, LabelUtf8(N)}));
    return true;
  }
  // Size gate.
  const bool sizeOk = (m.Tables <= 5 && m.Rows <= 23 && m.Elements <= 179 && (m.Tables < 4 || m.Rows <= 15) &&
                       (m.Tables < 3 || m.Divs <= 11) && (m.Tables > 0 || (m.Elements <= 31 && m.Divs < 10))) ||
                      m.BackgroundWithContent || column ||
                      (m.Decorated && m.Tables <= 8 && m.Rows <= 32 && m.Elements <= m.ElementBudget &&
                       (m.Tables <= 6 || m.Markers >= 1));
  if (!sizeOk) {
    ALine = Utf8ToUtf16(Format("container reject marketing-tree tables=%d rows=%d elems=%d markers=%d hero=%s %s",
                               {m.Tables, m.Rows, m.Elements, m.Markers, BoolText(m.BackgroundWithContent),
                                LabelUtf8(N)}));
    return true;
  }
  const bool kept = column || m.Boxed;
  if (!(m.Markers > 0 || m.Tables > 0 || m.Styled > 1 || m.Classed < 4 || m.Elements < 6 || kept)) {
    ASilent = true;
    return true;
  }
  if (!(m.Markers > 0 || m.Tables > 2 || !m.ClassHeavy || kept)) {
    ASilent = true;
    return true;
  }
  if (AsciiMatchText(N->TagName, {u"table", u"td", u"th"}) && !m.BackgroundWithContent &&
      ((m.Rows >= 8 && m.Tables > 1) || (m.Rows >= 10 && m.Images > 1) || (m.Tables >= 3 && m.Images >= 1) ||
       (m.Rows >= 6 && m.Images > 3) || (m.Rows >= 12 && m.Elements >= 80)))
    return reject(u"table-heavy");
  if (m.Markers <= 1 && IsBlockWrapperTag(N) && m.Tables >= 2 && (m.Rows > 7 || m.Images >= 4) &&
      !m.BackgroundWithContent) {
    ALine = Utf8ToUtf16(Format("container reject div-table-heavy markers=%d rows=%d images=%d %s",
                               {m.Markers, m.Rows, m.Images, LabelUtf8(N)}));
    return true;
  }
  if (!(!m.VeryClassHeavy || (m.Tables <= 2 && m.Rows <= 11 && m.Images < 4) || kept)) {
    ASilent = true;
    return true;
  }
  if (IsCompactTextContainer(N) && !m.BackgroundWithContent &&
      !(m.Padded && m.Elements <= 48 && m.Divs <= 12 && m.Tables < 3))
    return reject(u"flow-text");
  return false;
}

// Whether a legacy centring (a center element or an align attribute of "center") up to the
// nearest table centres the element's block itself.
bool CentredFromAbove(const THtmlNode* ANode) {
  size_t steps = 0;
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n && n->Kind == hnElement && steps < kHtmlMaxNesting;
       n = n->Parent, ++steps) {
    if (IsTag(n, u"table") || IsTag(n, u"body") || IsTag(n, u"html")) return false;
    if (IsTag(n, u"center") || AsciiSameText(TrimmedView(n->Attr(u"align")), u"center")) return true;
  }
  return false;
}

// The narrowest maximum width, in px and in per cent, of the tables at and around a cell: the cap
// its box has from outside, not from what it holds.
void EnclosingTablesCap(const THtmlNode* ACell, THtmlCssStylesheet* ASheet, float& APx, float& APercent) {
  APx = APercent = 0;
  size_t steps = 0;
  for (const THtmlNode* n = ACell; n && steps < kHtmlMaxNesting; n = n->Parent, ++steps) {
    if (!IsTag(n, u"table")) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& t = ResolveOwnHtmlNodeStyleRef(n, ASheet, scratch);
    if (t.MaxWidthPx > 0) APx = APx > 0 ? std::min(APx, t.MaxWidthPx) : t.MaxWidthPx;
    if (t.MaxWidthPercent > 0) APercent = APercent > 0 ? std::min(APercent, t.MaxWidthPercent) : t.MaxWidthPercent;
  }
}

// A capped wrapper with side padding or border, or with an auto side margin, between a cell (or a
// block) and a table inside it: the table lies in that wrapper's content box, which the nested
// layout places (by those margins), not in the cell's box.
bool PlacedWrapperBetween(const THtmlNode* ACell, const THtmlNode* AInner, THtmlCssStylesheet* ASheet) {
  size_t steps = 0;
  for (const THtmlNode* n = AInner ? AInner->Parent : nullptr; n && n != ACell && steps < kHtmlMaxNesting;
       n = n->Parent, ++steps) {
    if (n->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& w = ResolveOwnHtmlNodeStyleRef(n, ASheet, scratch);
    if (!(w.MaxWidthPx > 0 || w.WidthPx > 0 || w.MaxWidthPercent > 0 || w.WidthPercent > 0)) continue;
    if (SumBoxEdges(w.PaddingLeft, w.PaddingRight, w.BorderWidth) > 0) return true;
    if ((w.MarginLeftAuto || w.MarginRightAuto) && (w.MaxWidthPx > 0 || w.WidthPx > 0)) return true;
  }
  return false;
}

// The inner table's box onto the container block (step 11.6); false when that table rejects it.
bool AdoptInnerTableBox(THtmlLayoutBlock& B, const THtmlNode* AInner, const THtmlResolvedStyle& S,
                        THtmlCssStylesheet* ASheet, bool AForce, bool ABackgroundWithContent, bool AOwnBox,
                        const THtmlNode* ACell, bool AOwnCentring, const THtmlNode* ABox) {
  if (!AForce && IsDecoratedLayoutTable(AInner) && !ABackgroundWithContent) return false;
  // A floated table is not the box's content box: it floats inside the box (mail columns of
  // align="left" tables side by side), so its width and alignment stay its own.
  if (ResolveHtmlNodeStyle(AInner, S, ASheet).FloatKind != mfNone) {
    // The box is still its cell's, or its table's: the tables around them cap and place it.
    const THtmlNode* table = ACell ? NearestTable(ACell) : nullptr;
    const THtmlNode* sole = nullptr;
    THtmlTableBoxAlignment own;
    if (table && (table == ACell || (TryGetSoleCell(table, sole) && sole == ACell)) && !(B.WidthPx > 0) &&
        B.MaxWidthPx <= 0 && B.Rare->MaxWidthPercent <= 0 && ResolveTableBoxAlignment(ACell, S, ASheet, own)) {
      float px = 0, percent = 0;
      EnclosingTablesCap(ACell, ASheet, px, percent);
      if (px > 0) B.MaxWidthPx = px;
      else if (percent > 0) B.Rare.Mut().MaxWidthPercent = percent;
      if (px > 0 || percent > 0) {
        B.MarginLeftAuto = B.MarginLeftAuto || own.AutoLeft;
        B.MarginRightAuto = B.MarginRightAuto || own.AutoRight;
      }
    }
    return true;
  }
  THtmlTableBoxAlignment a;
  if (!ResolveTableBoxAlignment(AInner, S, ASheet, a)) {
    const THtmlResolvedStyle t = ResolveHtmlNodeStyle(AInner, S, ASheet);
    a = THtmlTableBoxAlignment();
    a.Width = t.WidthPx;
    a.WidthPercent = t.WidthPercent;
    a.MaxWidth = t.MaxWidthPx;
    a.MaxWidthPercent = t.MaxWidthPercent;
    if (t.BoxSizingKind == mbxContentBox) {
      const float edges = SumBoxEdges(t.PaddingLeft, t.PaddingRight, t.BorderWidth);
      if (a.Width > 0) a.Width += edges;
      if (a.MaxWidth > 0) a.MaxWidth += edges;
    }
    a.Align = t.TextAlign;
    a.AutoLeft = t.MarginLeftAuto;
    a.AutoRight = t.MarginRightAuto;
  }
  // A block wrapper (AOwnBox) of a px width of its own stays where its own margins put it, and one
  // of a set width keeps that width (the wrappers above do not narrow it): the table is placed
  // inside it, in the nested layout. One of a percentage width stands for the table's box, and a
  // table or cell is placed by its table chain.
  if (AOwnBox && (B.WidthPx > 0 || B.MaxWidthPx > 0)) {
    a.Align = mtaAuto;
    a.AutoLeft = a.AutoRight = false;
  }
  // A cell, or a table of its own, lies where its own table chain puts it, not where a table
  // inside it is aligned: that one is placed within its content box, in the nested layout.
  THtmlTableBoxAlignment own;
  if (ACell) {
    const bool placed = ResolveTableBoxAlignment(ACell, S, ASheet, own);
    a.Align = placed ? own.Align : mtaAuto;
    a.AutoLeft = placed && own.AutoLeft;
    a.AutoRight = placed && own.AutoRight;
  }
  if (AOwnBox && B.WidthPx > 0) a.Width = a.WidthPercent = a.MaxWidth = a.MaxWidthPercent = 0;
  // A block of auto width fills its area up to its own max-width, whatever the table inside asks.
  if (AOwnBox && B.WidthPx <= 0 && B.WidthPercent <= 0 && (B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0))
    a.Width = a.WidthPercent = 0;
  // The cell's or block's box is then not the table's: the wrapper's auto margins centre its
  // border box in it, and its padding lies inside that box.
  if (const THtmlNode* box = ACell ? ACell : ABox; box && PlacedWrapperBetween(box, AInner, ASheet))
    a.Width = a.WidthPercent = a.MaxWidth = a.MaxWidthPercent = 0;
  // A box of a px width of its own keeps it: a maximum of the table inside applies to that
  // table within the box's content box, in the nested layout.
  const bool ownWidth = B.WidthPx > 0;
  // The table lies in the box's content box: the box is its padding and border wider.
  const float edges = SumBoxEdges(B.PaddingLeft, B.PaddingRight, B.BorderWidth);
  if (edges > 0) {
    if (a.Width > 0) a.Width += edges;
    if (a.MaxWidth > 0) a.MaxWidth += edges;
  }
  if (B.WidthPx <= 0 && B.WidthPercent <= 0 && a.Width > 0) B.WidthPx = a.Width;
  if (B.WidthPercent <= 0 && B.WidthPx <= 0 && a.WidthPercent > 0) B.WidthPercent = a.WidthPercent;
  // A block of a percentage width of its own (the full-width table around a centring cell) keeps
  // it: capped by the inner table's maximum it would lose the room the cell centres that table in.
  if ((B.WidthPercent <= 0 || a.WidthPercent > 0) && !ownWidth) {
    const bool capped = B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
    if (B.MaxWidthPx <= 0 && B.Rare->MaxWidthPercent <= 0 && a.MaxWidth > 0) B.MaxWidthPx = a.MaxWidth;
    if (B.Rare->MaxWidthPercent <= 0 && B.MaxWidthPx <= 0 && a.MaxWidthPercent > 0)
      B.Rare.Mut().MaxWidthPercent = a.MaxWidthPercent;
    // A full-width cell capped to the table it holds stands where its align attribute puts that
    // table; a centring around the full-width table itself moves nothing. A full-width block keeps
    // the centring its wrappers give the table (a capped div with auto margins inside it).
    // A cap the cell's own tables set is the cell's box: it stays where they place it.
    float outerPx = 0, outerPercent = 0;
    if (ACell) EnclosingTablesCap(ACell, ASheet, outerPx, outerPercent);
    const bool cellCapped = (outerPx > 0 && outerPx <= B.MaxWidthPx + 0.5f) ||
                            (outerPercent > 0 && outerPercent <= B.Rare->MaxWidthPercent + 0.01f);
    if (ACell && !capped && !cellCapped && B.WidthPercent >= 100 &&
        (B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0)) {
      a.AutoLeft = a.AutoRight = false;
      // Nor does the legacy centring of that table: only the cell's own align places the box.
      if (B.HasBoxTextAlign) B.BoxTextAlign = mtaAuto;
      if (B.ChildBlocksAligned) {
        B.MarginLeftAuto = true;
        B.MarginRightAuto = B.MarginRightAuto || B.TextAlign == mtaCenter;
      }
    }
  }
  if (B.TextAlign == mtaAuto && a.Align != mtaAuto && !a.AutoLeft && !a.AutoRight) B.TextAlign = a.Align;
  B.MarginLeftAuto = B.MarginLeftAuto || a.AutoLeft;
  B.MarginRightAuto = B.MarginRightAuto || a.AutoRight;
  // A center element's own centring places its content, not its box.
  if (AForce && B.TextAlign == mtaCenter && B.WidthPx > 0 && !AOwnCentring)
    B.MarginLeftAuto = B.MarginRightAuto = true;
  // A least width beats a maximum (a table widened to its content's least width).
  if (B.Rare->MinWidthPx > 0 && B.MaxWidthPx > 0 && B.MaxWidthPx < B.Rare->MinWidthPx)
    B.MaxWidthPx = B.Rare->MinWidthPx;
  if (B.WidthPx > 0 && B.MaxWidthPx > 0) B.WidthPx = std::min(B.WidthPx, B.MaxWidthPx);
  return true;
}

}  // namespace zef::html::layout::detail_containers

namespace zc = zef::html::layout::detail_containers;

bool IsHeroOrBackgroundNode(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  const u16string key = AsciiLowerText(ANode->Attr(u"class")) + u" " + AsciiLowerText(ANode->Attr(u"id"));
  if (ContainsAnyLowerText(key, {u"u-row-container", u"hero", u"banner", u"mj-column-per-", u"mj-outlook-group-fix"}))
    return true;
  if (!ANode->Attr(u"background").empty() || !ANode->Attr(u"bgcolor").empty()) return true;
  return ContainsAnyLowerText(zc::LowerStyleAttr(ANode), {u"background:", u"background-color:", u"background-image:"});
}

bool HasBalancedAnchors(u16string_view AHtml) {
  if (!AsciiContainsText(AHtml, u"<a")) return true;
  const u16string html(AHtml);
  return TCachedRegEx::Matches(html, u"(?is)<a\\b").size() == TCachedRegEx::Matches(html, u"(?is)</a\\s*>").size();
}

bool CreatesStackingContext(const THtmlResolvedStyle& S) {
  return (S.PositionKind != mpStatic && S.ZIndex != 0) || S.Opacity < 0.999f || S.HasTransform || S.HasFilter ||
         S.IsolationIsolate;
}

int32_t MaxEscapingZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || CreatesStackingContext(AStyle)) return 0;
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle ParentStyle;
    size_t Depth;
  };
  int32_t best = 0;
  std::vector<TItem> stack;
  const auto pushChildren = [&](const THtmlNode* N, const THtmlResolvedStyle& S, size_t ADepth) {
    if (ADepth >= kHtmlMaxNesting) return;
    for (auto it = N->Children.rbegin(); it != N->Children.rend(); ++it)
      if ((*it)->Kind == hnElement) stack.push_back({it->get(), S, ADepth + 1});
  };
  pushChildren(ANode, AStyle, 0);
  while (!stack.empty()) {
    TItem item = std::move(stack.back());
    stack.pop_back();
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(item.Node, item.ParentStyle, AStylesheet);
    if (s.Display == mdHidden) continue;
    if (s.PositionKind != mpStatic && s.ZIndex > best) best = s.ZIndex;
    if (!CreatesStackingContext(s)) pushChildren(item.Node, s, item.Depth);
  }
  return best;
}

u16string ForceTableTagFullWidth(u16string_view AHtml) {
  const size_t close = AHtml.find(u'>');
  if (!AsciiStartsText(u"<table", AHtml) || close == u16string_view::npos) return u16string(AHtml);
  u16string tag(AHtml.substr(0, close + 1));
  tag = TCachedRegEx::Replace(tag, u"(?i)\\swidth\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)", u" width=\"100%\"");
  tag = TCachedRegEx::Replace(tag, u"(?i)(?<=[;\"'\\s])width\\s*:\\s*[^;\"']+;?", u"");
  if (!TCachedRegEx::IsMatch(tag, u"(?i)\\swidth=")) tag.insert(6, u" width=\"100%\"");
  // As a declaration too: a width from a class rule would beat the attribute.
  if (TCachedRegEx::IsMatch(tag, u"(?i)\\sstyle\\s*=\\s*[\"']"))
    tag = TCachedRegEx::Replace(tag, u"(?i)(\\sstyle\\s*=\\s*[\"'])", u"$1width:100%;");
  else
    tag.insert(6, u" style=\"width:100%\"");
  return tag + u16string(AHtml.substr(close + 1));
}

u16string PromotedContainerSourceHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                      const THtmlResolvedStyle& AStyle) {
  if (!ANode) return u16string();
  if (ANode->Kind != hnElement || (!IsTag(ANode, u"table") && !HasTableStructureChild(ANode)))
    return SerializeStyledChildrenHtml(ANode, AStyle, AState.Stylesheet);
  u16string html(
      TrimmedView(SerializeStyledNodeHtml(ANode, AStyle, AState.Stylesheet, AState.ViewportWidth)));
  if (!AsciiStartsText(u"<table", html)) return html;
  html.insert(6, u" " + u16string(kPromotedContainerSourceAttribute) + u"=\"1\"");
  if (AStyle.WidthPx > 0 || AStyle.WidthPercent > 0) html = ForceTableTagFullWidth(html);
  return html;
}

// A table of automatic width is as wide as its content, as an inline block is: the box made of it
// (or of its sole cell) shrinks to its content. Any width, minimum or maximum keeps the band's.
bool ContainerShrinksToContent(const THtmlNode* ANode, const THtmlNode* ATable, const THtmlResolvedStyle& AStyle,
                               THtmlCssStylesheet* ASheet) {
  if (!ANode || ANode->Kind != hnElement) return false;
  // A float without a width shrinks to its content as well (align="left" or "right" of a table, a
  // floated box).
  const auto unsized = [](const THtmlResolvedStyle& S) {
    return !(S.WidthPx > 0) && !(S.WidthPercent > 0) && !(S.MinWidthPx > 0) && !(S.MinWidthPercent > 0) &&
           !(S.MaxWidthPx > 0) && !(S.MaxWidthPercent > 0) && S.WidthIntrinsicSize.Kind == misNone &&
           S.PositionKind == mpStatic && !S.IsFlexContainer && !S.IsGridContainer;
  };
  if (!unsized(AStyle)) return false;
  if (AStyle.IsInlineBlock || AStyle.FloatKind != mfNone) return true;
  const THtmlNode* table = nullptr;
  const THtmlNode* cell = nullptr;
  if (IsTag(ANode, u"table")) table = ANode;
  else if ((IsTag(ANode, u"td") || IsTag(ANode, u"th")) && ATable && TryGetSoleCell(ATable, cell) && cell == ANode)
    table = ATable;
  if (!table) return false;
  const std::u16string width(TrimmedView(table->Attr(u"width")));
  if (!width.empty() && !AsciiSameText(width, u"auto")) return false;
  if (cell && !TrimmedView(cell->Attr(u"width")).empty()) return false;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& T =
      table == ANode ? AStyle : ResolveHtmlNodeStyleRef(table, DefaultHtmlResolvedStyle(), ASheet, scratch);
  return unsized(T);
}

// An align attribute's centring is inherited as such until an element declares a text-align of its
// own: the box then places its narrow children as the attribute's owner would.
static bool InheritsLegacyAlign(const THtmlNode* ANode, THtmlCssStylesheet* ASheet) {
  size_t steps = 0;
  for (const THtmlNode* n = ANode; n && n->Kind == hnElement && steps < kHtmlMaxNesting; n = n->Parent, ++steps) {
    if (IsTag(n, u"table") || zef::html::detail::IsCellTag(n)) return false;
    // A nested page names the placing its box handed down.
    const u16string box = AsciiLowerText(TrimmedView(n->Attr(u"data-htmlviewer-box-align")));
    if (!box.empty()) return box == u"center" || box == u"right";
    if (AsciiLowerText(n->Attr(u"style")).find(u"text-align") != u16string::npos) return false;
    if (!TrimmedView(n->Attr(u"align")).empty() || IsTag(n, u"center")) {
      std::optional<THtmlResolvedStyle> scratch;
      const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(n, ASheet, scratch);
      return own.TextAlignFromAlignAttribute && (own.TextAlign == mtaCenter || own.TextAlign == mtaRight);
    }
  }
  return false;
}

// The line-reach attribute off the opening tag of the HTML.
static void DropLineReach(u16string& AHtml) {
  const size_t close = AHtml.find(u'>');
  const u16string name = u" " + u16string(kLineReachAttribute) + u"=\"";
  const size_t at = AHtml.find(name);
  if (at == u16string::npos || at > close) return;
  const size_t end = AHtml.find(u'"', at + name.size());
  if (end != u16string::npos && end < close) AHtml.erase(at, end + 1 - at);
}

bool TryAppendContainerBlock(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle,
                             THtmlLayoutSectionKind ASectionKind, u16string_view AHtml, const THtmlNode* ANode,
                             bool AForce) {
  const u16string_view trimmed = TrimmedView(AHtml);
  if (trimmed.empty()) {
    zc::LogLine(ANode, u"container reject empty " + zc::NodeLabel(ANode));
    return false;
  }
  if (!HasBalancedAnchors(AHtml)) {
    zc::LogLine(ANode, u"container reject unbalanced-anchor-fragment " + zc::NodeLabel(ANode));
    return false;
  }
  const int32_t effective = CommentFreeHtmlLength(AHtml);
  if (effective > kContainerMaxHtmlLength) {
    if (zc::ShouldLog(ANode))
      ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("container reject oversized len=%d effective=%d %s",
                                                   {static_cast<int64_t>(AHtml.size()), effective,
                                                    zc::LabelUtf8(ANode)})));
    return false;
  }
  zc::TContainerMeasures m;
  if (ANode) {
    m = zc::MeasureContainer(ANode, AStyle, AHtml);
    u16string line;
    bool silent = false;
    if (zc::ShapeRejected(ANode, AStyle, m, AForce, line, silent)) {
      if (!silent) zc::LogLine(ANode, line);
      return false;
    }
  }
  FlushPendingBlock(AState);
  THtmlLayoutBlock b;
  b.Kind = mlbContainer;
  const THtmlNode* table = ANode ? NearestTable(ANode) : nullptr;
  if (table && HasLayoutTableMarkup(table)) b.Table.Mut().TableIsPresentation = true;
  b.PreserveNestedTableMinContent =
      table || ((AStyle.WidthPx > 0 || AStyle.WidthPercent > 0 || AStyle.MaxWidthPx > 0 || AStyle.MaxWidthPercent > 0) &&
                AsciiContainsText(AHtml, u"<table"));
  b.IsInlineBlock = AStyle.IsInlineBlock;
  // A flow root or a box of display:table is a formatting context: it holds its floats and its
  // content's margins.
  if (ANode && (AStyle.IsFlowRoot || (AStyle.Display == mdTable && !IsTag(ANode, u"table")))) b.HoldsItsFloats = true;
  b.ShrinkToFit = ContainerShrinksToContent(ANode, table, AStyle, AState.Stylesheet);
  if (table) {
    const THtmlNode* cell = nullptr;
    b.BoxIsTable = table == ANode || ((IsTag(ANode, u"td") || IsTag(ANode, u"th")) && TryGetSoleCell(table, cell) &&
                                      cell == ANode);
  }
  b.Level = AState.PendingLevel;
  u16string nested(trimmed);
  // A rewritten inline-level table on a page of its own keeps no line there: the line it stands
  // on is this page's, which keeps the strut under the block.
  if (ANode && IsTag(ANode, u"table") && !ANode->Attr(kLineReachAttribute).empty()) DropLineReach(nested);
  b.NestedHtml = std::move(nested);
  b.SectionKind = ASectionKind;
  zc::ContainerTakeStyle(b, AStyle, IsTag(ANode, u"table"));
  b.ChildBlocksAligned =
      (AStyle.TextAlign == mtaCenter || AStyle.TextAlign == mtaRight) &&
      (AStyle.TextAlignFromAlignAttribute || (ANode && InheritsLegacyAlign(ANode, AState.Stylesheet)) ||
       (AStyle.TextAlignLegacy && ANode && zef::html::detail::IsCellTag(ANode)));
  b.TextAlignLegacy = AStyle.TextAlign == mtaAuto || AStyle.TextAlignLegacy;
  if (table && IsSoleCellOfRow(ANode) &&
      (b.Rare->PaddingLeftPercent > 0 || b.Rare->PaddingTopPercent > 0 || b.Rare->PaddingRightPercent > 0 ||
       b.Rare->PaddingBottomPercent > 0)) {
    THtmlTableBoxAlignment a;
    if (ResolveTableBoxAlignment(table, AStyle, AState.Stylesheet, a) && a.Width > 0)
      ResolveBlockPercentPaddings(b, a.Width);
  }
  // The style of a sole cell, alone or merged into its table's, aligns the cell's content; the
  // table's box follows the table's own alignment.
  const THtmlNode* soleCell = nullptr;
  if (table && (ANode == table ? TryGetSoleCell(table, soleCell) : zef::html::detail::IsCellTag(ANode))) {
    THtmlTableBoxAlignment a;
    b.HasBoxTextAlign = true;
    b.BoxTextAlign = ResolveTableBoxAlignment(table, AStyle, AState.Stylesheet, a) ? a.Align : mtaAuto;
    // The box is the cell's: content shorter than a cell of a set height sits where the cell puts it.
    if (b.VerticalAlign == mvaUnset)
      b.VerticalAlign = ResolveCellVerticalAlign(ANode == table ? soleCell : ANode, AState.Stylesheet);
  }
  if (const THtmlNode* cell = ANode == table ? soleCell : ANode; b.BoxIsTable && cell && cell != table) {
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& c = ResolveOwnHtmlNodeStyleRef(cell, AState.Stylesheet, own);
    if (c.WidthPx > 0 && std::isfinite(c.WidthPx) && !(c.WidthPercent > 0)) {
      const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
      const float chrome = c.BoxSizingKind == mbxBorderBox
                               ? 0
                               : nn(c.PaddingLeft) + nn(c.PaddingRight) + 2 * nn(c.BorderWidth);
      b.Rare.Mut().SoleCellBoxWidthPx = c.WidthPx + chrome;
    }
  }
  DetectAbsoluteCentring(b, ANode);
  // Most containers have none: they keep no position group for it.
  const int32_t escaping = MaxEscapingZIndex(ANode, AStyle, AState.Stylesheet);
  if (escaping != b.Position->EscapingPositiveZIndex) b.Position.Mut().EscapingPositiveZIndex = escaping;
  if ((escaping > 0) != b.Position->HasEscapingPositiveZIndex)
    b.Position.Mut().HasEscapingPositiveZIndex = escaping > 0;
  if (ANode && m.Sized) {
    if (const THtmlNode* inner = FindFirstDescendantTable(ANode)) {
      if (!zc::AdoptInnerTableBox(b, inner, AStyle, AState.Stylesheet, AForce, m.BackgroundWithContent,
                                  AsciiMatchText(ANode->TagName, {u"div", u"center", u"section", u"article"}) &&
                                      !zc::CentredFromAbove(ANode),
                                  zef::html::detail::IsCellTag(ANode) || IsTag(ANode, u"table") ? ANode : nullptr,
                                  IsTag(ANode, u"center") && !zc::CentredFromAbove(ANode), ANode)) {
        zc::LogLine(ANode, u"container reject desc-styled-rows " + zc::NodeLabel(ANode));
        return false;
      }
    }
  }
  ApplyBlockIdentity(AState, b, ANode, AStyle);
  RecordEscapingAbsoluteContainingBox(AState, b, ANode, AStyle, trimmed);
  // A table's sole cell carries the table's style: the table is the box that stands in the flow.
  if (b.BoxIsTable && table) b.FlowRightToLeft = FlowsRightToLeft(table, AStyle.TextDirection, false);
  else b.FlowRightToLeft = FlowsRightToLeft(ANode, AStyle.TextDirection, AStyle.WidthPx > 0 || AStyle.MaxWidthPx > 0);
  JudgeFlowBox(AState, b, ANode, b.BoxIsTable && table ? table : ANode, AStyle.TextDirection);
  b.MarginLeft += AState.ListIndent - ListIndentTakenOff(AState, ANode, b.SourceNodeId);
  const int64_t nestedLength = static_cast<int64_t>(b.NestedHtml.size());
  const bool hasImage = !TrimmedView(b.BackgroundImageUrl).empty();
  const uint32_t color = b.BackgroundColor;
  AState.Blocks.push_back(std::move(b));
  if (zc::ShouldLog(ANode))
    ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("container add nestedLen=%d bg=%s bgColor=%.8x tables=%d rows=%d %s",
                                                 {nestedLength, zc::BoolText(hasImage), color, m.Tables, m.Rows,
                                                  zc::LabelUtf8(ANode)})));
  return true;
}
