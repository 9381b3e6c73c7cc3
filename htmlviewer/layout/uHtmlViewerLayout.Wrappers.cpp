// One-cell wrapper tables of mail templates that dissolve into their cell, and the style merge
// that keeps what the table painted: backgrounds, borders, paddings and widths the cell lacks,
// margins, transforms and filters accumulated.
#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zl = zef::html::layout;

namespace uHtmlViewerLayout_Wrappers {

u16string LowerClass(const THtmlNode* ANode) { return AsciiLowerText(ANode->Attr(u"class")); }

bool Has(u16string_view AText, u16string_view ANeedle) { return AText.find(ANeedle) != u16string_view::npos; }

bool IsNonContentTag(const THtmlNode* ANode) {
  return AsciiMatchText(ANode->TagName, {u"script", u"style", u"meta", u"link"});
}

// No border, radius, shadow, padding or background image.
// APaddingUpTo: the padding a box may have and still count as plain (a cell's default of 1 px).
bool IsPlainBox(const THtmlResolvedStyle& S, float APaddingUpTo = 0) {
  return S.BorderWidth <= 0 && S.BorderRadius <= 0 && !S.HasShadow && S.PaddingLeft <= APaddingUpTo &&
         S.PaddingTop <= APaddingUpTo && S.PaddingRight <= APaddingUpTo && S.PaddingBottom <= APaddingUpTo &&
         TrimmedView(S.BackgroundImageUrl).empty();
}

bool IsFullHeightOrWidth(u16string_view AValue) { return TrimmedView(AValue) == u"100%"; }

// Whether a picture below ANode (its style AStyle) takes a share of the width of the box it
// stands in; a bounded look.
bool HoldsPictureOfShare(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                         int& ABudget) {
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement || --ABudget < 0) continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(c.get(), AStyle, ASheet);
    if (IsTag(c.get(), u"img") ? s.WidthPercent > 0 || s.MaxWidthPercent > 0
                               : HoldsPictureOfShare(c.get(), s, ASheet, ABudget))
      return true;
  }
  return false;
}

// The wrapper's effects laid over the child's: flags join, opacities, scales and brightness
// multiply, offsets, angles and blur add; the origin and a set clip inset are the wrapper's.
THtmlBoxEffectFields ComposedEffects(const THtmlBoxEffectFields& C, const THtmlBoxEffectFields& AChild) {
  THtmlBoxEffectFields r = AChild;
  r.OverflowHidden = r.OverflowHidden || C.OverflowHidden;
  r.VisibilityHidden = r.VisibilityHidden || C.VisibilityHidden;
  r.HasTransform = r.HasTransform || C.HasTransform;
  r.HasFilter = r.HasFilter || C.HasFilter;
  r.IsolationIsolate = r.IsolationIsolate || C.IsolationIsolate;
  r.HasClipPathInset = r.HasClipPathInset || C.HasClipPathInset;
  r.Opacity = AChild.Opacity * C.Opacity;
  r.TransformTranslateX = AChild.TransformTranslateX + C.TransformTranslateX;
  r.TransformTranslateY = AChild.TransformTranslateY + C.TransformTranslateY;
  r.TransformRotationDeg = AChild.TransformRotationDeg + C.TransformRotationDeg;
  r.TransformSkewXDeg = AChild.TransformSkewXDeg + C.TransformSkewXDeg;
  r.TransformSkewYDeg = AChild.TransformSkewYDeg + C.TransformSkewYDeg;
  r.TransformScaleX = AChild.TransformScaleX * C.TransformScaleX;
  r.TransformScaleY = AChild.TransformScaleY * C.TransformScaleY;
  static_cast<THtmlTransformOriginFields&>(r) = C;
  r.FilterBlurPx = AChild.FilterBlurPx + C.FilterBlurPx;
  r.FilterBrightness = AChild.FilterBrightness * C.FilterBrightness;
  r.FilterGrayscale = std::clamp(AChild.FilterGrayscale + C.FilterGrayscale, 0.0f, 1.0f);
  if (C.HasClipPathInset) static_cast<THtmlClipPathInsetFields&>(r) = C;
  return r;
}

// The table's border joined to its sole cell's, side by side. Separated, both take room (the
// side painted as the cell's where it has one); collapsed, the wider one is the edge's.
void JoinTableBorder(THtmlResolvedStyle& ACell, const THtmlResolvedStyle& ATable) {
  THtmlBorderSideWidths widths{};
  THtmlBorderSideColors colors{};
  THtmlBorderSideStyles styles{};
  THtmlBorderEdges edges;
  float widest = 0;
  for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    const float own = StyleBorderSideWidth(ACell, e), outer = StyleBorderSideWidth(ATable, e);
    const bool cellDraws = own > 0 && (!ATable.BorderCollapse || own >= outer);
    const THtmlResolvedStyle& from = cellDraws ? ACell : ATable;
    widths[e] = ATable.BorderCollapse ? std::max(own, outer) : own + outer;
    colors[e] = (from.BorderSideColors[e] >> 24) != 0 ? from.BorderSideColors[e] : from.BorderColor;
    styles[e] = from.BorderSideStyles[e];
    if (widths[e] > 0) edges.Include(e);
    widest = std::max(widest, widths[e]);
  }
  ACell.BorderWidth = widest;
  ACell.BorderEdges = edges;
  ACell.BorderSideWidths = widths;
  ACell.BorderSideColors = colors;
  ACell.BorderSideStyles = styles;
}

}  // namespace uHtmlViewerLayout_Wrappers

using namespace uHtmlViewerLayout_Wrappers;

float StyleBorderSideWidth(const THtmlResolvedStyle& S, THtmlBorderEdge AEdge) {
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  if (!(S.BorderWidth > 0) || !(S.BorderEdges.Empty() || S.BorderEdges.Contains(AEdge))) return 0;
  const bool sided = std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
  return sided ? nn(S.BorderSideWidths[AEdge]) : nn(S.BorderWidth);
}

THtmlResolvedStyle MergeContainerStyle(const THtmlResolvedStyle& C, const THtmlResolvedStyle& AChild) {
  THtmlResolvedStyle r = AChild;
  if (r.FloatKind == mfNone) r.FloatKind = C.FloatKind;
  if (r.ClearKind == mcNone) r.ClearKind = C.ClearKind;
  if (r.PositionKind == mpStatic && C.PositionKind != mpStatic) {
    r.PositionKind = C.PositionKind;
    r.PositionLeftPx = C.PositionLeftPx;
    r.PositionTopPx = C.PositionTopPx;
    r.PositionRightPx = C.PositionRightPx;
    r.PositionBottomPx = C.PositionBottomPx;
    r.HasPositionLeft = C.HasPositionLeft;
    r.HasPositionTop = C.HasPositionTop;
    r.HasPositionRight = C.HasPositionRight;
    r.HasPositionBottom = C.HasPositionBottom;
    r.PositionLeftIsPercent = C.PositionLeftIsPercent;
    r.PositionRightIsPercent = C.PositionRightIsPercent;
    r.PositionLeftPercent = C.PositionLeftPercent;
    r.PositionRightPercent = C.PositionRightPercent;
    r.PositionTopIsPercent = C.PositionTopIsPercent;
    r.PositionBottomIsPercent = C.PositionBottomIsPercent;
    r.PositionTopPercent = C.PositionTopPercent;
    r.PositionBottomPercent = C.PositionBottomPercent;
    r.ZIndex = C.ZIndex;
  }
  if (r.BackgroundColor == 0) r.BackgroundColor = C.BackgroundColor;
  if (!r.HasLinearGradient && C.HasLinearGradient) {
    r.HasLinearGradient = true;
    r.LinearGradientAngleDeg = C.LinearGradientAngleDeg;
    r.LinearGradientStops = C.LinearGradientStops;
  }
  if (r.BackgroundImageUrl.empty() && !C.BackgroundImageUrl.empty()) {
    r.BackgroundImageUrl = C.BackgroundImageUrl;
    r.BackgroundSize = C.BackgroundSize;
    r.BackgroundRepeat = C.BackgroundRepeat;
    r.HasBackgroundWidthPercent = C.HasBackgroundWidthPercent;
    r.HasBackgroundHeightPercent = C.HasBackgroundHeightPercent;
    r.BackgroundWidthPercent = C.BackgroundWidthPercent;
    r.BackgroundHeightPercent = C.BackgroundHeightPercent;
    r.BackgroundWidthPx = C.BackgroundWidthPx;
    r.BackgroundHeightPx = C.BackgroundHeightPx;
    r.BackgroundPositionX = C.BackgroundPositionX;
    r.BackgroundPositionY = C.BackgroundPositionY;
    r.HasBackgroundPositionXPercent = C.HasBackgroundPositionXPercent;
    r.HasBackgroundPositionYPercent = C.HasBackgroundPositionYPercent;
    r.HasBackgroundPositionXPx = C.HasBackgroundPositionXPx;
    r.HasBackgroundPositionYPx = C.HasBackgroundPositionYPx;
    r.BackgroundPositionXPercent = C.BackgroundPositionXPercent;
    r.BackgroundPositionYPercent = C.BackgroundPositionYPercent;
    r.BackgroundPositionXPx = C.BackgroundPositionXPx;
    r.BackgroundPositionYPx = C.BackgroundPositionYPx;
  }
  if (r.BorderWidth <= 0 && C.BorderWidth > 0) {
    r.BorderWidth = C.BorderWidth;
    r.BorderColor = C.BorderColor;
    r.BorderDashed = C.BorderDashed;
    r.BorderEdges = C.BorderEdges;
    r.BorderSideWidths = C.BorderSideWidths;
    r.BorderSideColors = C.BorderSideColors;
    r.BorderSideStyles = C.BorderSideStyles;
  } else if (AChild.Display == mdTableCell && C.BorderWidth > 0) {
    JoinTableBorder(r, C);
  }
  if (C.BorderRadius > r.BorderRadius || (C.BorderRadius == r.BorderRadius && r.BorderCornerRadii == THtmlCornerRadii{}))
    r.BorderCornerRadii = C.BorderCornerRadii;
  r.BorderRadius = std::max(r.BorderRadius, C.BorderRadius);
  r.HasShadow = r.HasShadow || C.HasShadow;
  // Margins do not apply to a table cell: a cell's own margin (auto or a length) moves nothing.
  const bool cell = AChild.Display == mdTableCell;
  // The box's height is that of the cell's content, its paddings and border around it: a
  // border-box height of the cell holds them, and so does any cell's height in quirks mode.
  if (cell && (AChild.BoxSizingKind == mbxBorderBox || HtmlStylesQuirksMode())) {
    const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    const auto side = [&AChild, &px](THtmlBorderEdge AEdge) {
      const float own = px(AChild.BorderSideWidths[AEdge]);
      if (own > 0) return own;
      return AChild.BorderEdges.Empty() || AChild.BorderEdges.Contains(AEdge) ? px(AChild.BorderWidth) : 0.0f;
    };
    const float frame = px(AChild.PaddingTop) + px(AChild.PaddingBottom) + side(hbeTop) + side(hbeBottom);
    if (r.HeightPx > 0) r.HeightPx = std::max(0.0f, r.HeightPx - frame);
    if (r.MinHeightPx > 0) r.MinHeightPx = std::max(0.0f, r.MinHeightPx - frame);
  }
  // A table declaring content-box has its paddings and frame outside its widths.
  const float tableChrome = cell && C.BoxSizingDeclared && C.BoxSizingKind == mbxContentBox && !C.BorderCollapse
                                ? std::max(0.0f, C.PaddingLeft) + std::max(0.0f, C.PaddingRight) +
                                      2 * std::max(0.0f, C.BorderWidth)
                                : 0.0f;
  // The one cell of a table of a set width fills it: the cell's max-width only caps what it asks of
  // a table of automatic width.
  if (cell && (C.WidthPx > 0 || C.WidthPercent > 0)) r.MaxWidthPx = r.MaxWidthPercent = 0;
  r.MarginLeftAuto = (!cell && r.MarginLeftAuto) || C.MarginLeftAuto;
  r.MarginRightAuto = (!cell && r.MarginRightAuto) || C.MarginRightAuto;
  static_cast<THtmlBoxEffectFields&>(r) = ComposedEffects(C, AChild);
  if (r.TextAlign == mtaAuto) r.TextAlign = C.TextAlign;
  if (TrimmedView(r.FontFamily).empty()) r.FontFamily = C.FontFamily;
  if (r.FontSize <= 0) r.FontSize = C.FontSize;
  r.MarginTop = (cell ? 0 : AChild.MarginTop) + C.MarginTop;
  r.MarginBottom = (cell ? 0 : AChild.MarginBottom) + C.MarginBottom;
  r.MarginLeft = (cell ? 0 : AChild.MarginLeft) + C.MarginLeft;
  r.MarginRight = (cell ? 0 : AChild.MarginRight) + C.MarginRight;
  for (auto [field, from] :
       {std::pair{&r.MinWidthPx, C.MinWidthPx}, std::pair{&r.MinWidthPercent, C.MinWidthPercent},
        std::pair{&r.MaxWidthPx, C.MaxWidthPx}, std::pair{&r.MaxWidthPercent, C.MaxWidthPercent},
        std::pair{&r.PaddingLeft, C.PaddingLeft}, std::pair{&r.PaddingTop, C.PaddingTop},
        std::pair{&r.PaddingRight, C.PaddingRight}, std::pair{&r.PaddingBottom, C.PaddingBottom}}) {
    const bool padding = field == &r.PaddingLeft || field == &r.PaddingTop || field == &r.PaddingRight ||
                         field == &r.PaddingBottom;
    // A table of collapsed borders has no padding: its cell's alone stand.
    if (cell && padding && C.BorderCollapse) continue;
    if (*field <= 0) {
      *field = from;
      if (field == &r.MaxWidthPx && from > 0) r.MaxWidthPx += tableChrome;
    }
    // A table's own padding (separated borders only) lies around its cell's: the box has both.
    else if (cell && from > 0 && padding)
      *field += from;
  }
  // The one cell of a table of a set width fills that table: its own narrower width does not
  // make the box narrower (a wider px width still widens it).
  if (cell && C.WidthPercent > 0) {
    r.WidthPx = 0;
    // Its own percentage is of the table it fills: the box is the table's, paddings inside, so
    // that the table's least width (a min-width of 100 %) holds them too.
    if (r.WidthPercent > 0) {
      r.WidthPercent = C.WidthPercent;
      r.BoxSizingKind = mbxBorderBox;
    }
  } else if (cell && C.WidthPx > 0 && r.WidthPx > 0) {
    const float own = r.BoxSizingKind == mbxContentBox
                          ? r.WidthPx + std::max(0.0f, r.PaddingLeft) + std::max(0.0f, r.PaddingRight) +
                                2 * std::max(0.0f, r.BorderWidth)
                          : r.WidthPx;
    if (own < C.WidthPx) r.WidthPx = 0;
  }
  // A width taken from the container is the container's outer width.
  if (r.WidthPx <= 0) {
    r.WidthPx = C.WidthPx;
    if (r.WidthPx > 0) {
      r.BoxSizingKind = mbxBorderBox;
      r.WidthPx += tableChrome;
    }
  }
  if (r.WidthPercent <= 0) {
    r.WidthPercent = C.WidthPercent;
    if (r.WidthPercent > 0) r.BoxSizingKind = mbxBorderBox;
  }
  return r;
}

THtmlResolvedStyle WithTableAttributeFrame(const THtmlNode* ATable, const THtmlNode* ACell,
                                           const THtmlResolvedStyle& ACellStyle) {
  THtmlResolvedStyle s = ACellStyle;
  int32_t border = 0;
  if (!ATable || !ACell || s.BorderWidth > 0 || Has(AsciiLowerText(ACell->Attr(u"style")), u"border") ||
      !zef::html::layout::detail::TryReadAttributeInteger(ATable->Attr(u"border"), border) || border <= 0)
    return s;
  // A browser's cells of such a table: 1 px inset in the text's colour.
  s.BorderWidth = 1;
  s.BorderEdges = THtmlBorderEdges{hbeTop, hbeRight, hbeBottom, hbeLeft};
  s.BorderColor = (s.FontColor >> 24) != 0 ? s.FontColor : 0xFF000000;
  s.BorderSideWidths.fill(1);
  s.BorderSideColors.fill(s.BorderColor);
  s.BorderSideStyles.fill(hbsInset);
  return s;
}

bool IsSingleCellWrapperTable(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                              THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell,
                              THtmlResolvedStyle& ACellStyle) {
  ACell = nullptr;
  ACellStyle = DefaultHtmlResolvedStyle();
  const THtmlNode* cell = nullptr;
  if (!ANode || ATableStyle.Display != mdTable || !TryGetSoleCell(ANode, cell)) return false;
  ACell = cell;
  if (IsCompactMultiColumnTable(ANode) || IsCompactMultiColumnTable(cell)) return false;
  const u16string tableClass = LowerClass(ANode);
  if (Has(tableClass, u"button")) return false;
  ACellStyle = ResolveHtmlNodeStyle(cell, ATableStyle, AStylesheet);
  if (ACellStyle.Display == mdHidden) return false;
  if (ContainsTable(cell) || Has(tableClass, u"stylingblock-content-wrapper")) return true;
  const u16string cellClass = LowerClass(cell);
  if (Has(cellClass, u"stylingblock-content-wrapper") || Has(cellClass, u"responsive-td") ||
      Has(cellClass, u"camarker-inner"))
    return true;
  for (const u16string_view n : {u"mj-column-per-", u"mj-outlook-group-fix"})
    if (Has(tableClass, n) || Has(cellClass, n)) return true;
  if (Has(tableClass, u"socialshare-wrapper")) return true;
  return IsPresentationTable(ANode);
}

bool TryPromoteFullWidthCell(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                             THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell,
                             THtmlResolvedStyle& AMergedStyle) {
  ACell = nullptr;
  AMergedStyle = DefaultHtmlResolvedStyle();
  const THtmlNode* cell = nullptr;
  if (!IsTag(ANode, u"table") || !TryGetSoleCell(ANode, cell) || !IsPresentationTable(ANode)) return false;
  const bool topLevel = IsTopLevelTableChain(ANode);
  const bool compact = IsCompactMultiColumnTable(ANode) || IsCompactMultiColumnTable(cell);
  const bool builder = HasBuilderColumnClass(ANode) || HasBuilderColumnClass(cell);
  if (!topLevel && compact && !builder) return false;
  if (Has(LowerClass(ANode), u"button")) return false;
  const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(cell, ATableStyle, AStylesheet);
  if (cs.Display == mdHidden) return false;

  const int32_t tables = CountDescendantTags(cell, u"table", 8);
  const int32_t elements = CountDescendantElements(cell, 260);
  const size_t text = TrimmedView(zl::NodeTextContent(cell)).size();
  const int32_t media = CountDescendantTags(cell, u"img", 4) + CountDescendantTags(cell, u"picture", 2);
  const int32_t links = CountDescendantTags(cell, u"a", 6);
  const bool imageCard = tables == 0 && media > 0 && links < 5 && text <= 64;
  const bool linkCard = media == 0 && links >= 1 && links <= 4 && tables >= 1 && tables <= 2 && text <= 80;
  const bool card = imageCard || linkCard;
  const bool singleTable = topLevel && SoleVisibleChildIsTable(cell, cs, AStylesheet);
  if (!(tables > 0 || imageCard) || !(singleTable || card || (elements > 23 && text >= 120))) return false;

  const u16string tableStyleText = AsciiLowerText(ANode->Attr(u"style"));
  const bool fullWidth = ATableStyle.WidthPercent >= 95 || IsFullHeightOrWidth(ANode->Attr(u"width")) ||
                         IsFullHeightOrWidth(ANode->Attr(u"height")) ||
                         ContainsAnyLowerText(tableStyleText,
                                              {u"width:100%", u"width: 100%", u"height:100%", u"height: 100%"});
  const bool sized = ATableStyle.WidthPx > 0 || ATableStyle.MaxWidthPx > 0 || cs.WidthPx > 0 || cs.MaxWidthPx > 0;
  const u16string align = ANode->Attr(u"align").empty() ? cell->Attr(u"align") : ANode->Attr(u"align");
  const bool centred = AsciiSameText(align, u"center") || ATableStyle.MarginLeftAuto || ATableStyle.MarginRightAuto ||
                       cs.MarginLeftAuto || cs.MarginRightAuto ||
                       ContainsAnyLowerText(AsciiLowerText(cell->Attr(u"style")),
                                            {u"text-align:center", u"text-align: center"});
  if (!((fullWidth && centred) || (card && sized && centred))) return false;
  // A picture that takes a share of a cell of a set width is that share of the cell: dissolved,
  // the cell leaves it the share of the page.
  int budget = 24;
  if (!fullWidth && cs.WidthPx > 0 && HoldsPictureOfShare(cell, cs, AStylesheet, budget)) return false;

  // A coloured page stays a box; only white on white dissolves.
  constexpr TAlphaColor kOpaqueWhite = 0xFFFFFFFF;
  if (topLevel && fullWidth && ATableStyle.BackgroundColor != 0) {
    const TAlphaColor behind = AncestorLayoutBackground(ANode, AStylesheet);
    if (ATableStyle.BackgroundColor != kOpaqueWhite || (behind != 0 && behind != kOpaqueWhite)) return false;
  }
  if (!IsPlainBox(ATableStyle) || !IsPlainBox(cs, 1) || (!topLevel && cs.BackgroundColor != 0)) return false;
  // A declared cell spacing lies between the table's edges and its cell on every side: dissolved
  // into its cell, the table would lose it.
  if (!ATableStyle.BorderCollapse && (ATableStyle.BorderSpacing >= 0 || !TrimmedView(ANode->Attr(u"cellspacing")).empty()) &&
      (ResolveTableCellSpacing(ANode, ATableStyle) > 0 || ResolveTableRowSpacing(ANode, ATableStyle) > 0))
    return false;
  ACell = cell;
  AMergedStyle = MergeContainerStyle(ATableStyle, cs);
  if (topLevel && !imageCard) AMergedStyle.TextAlign = mtaAuto;
  return true;
}

bool IsTopLevelTableChain(const THtmlNode* ANode) {
  if (!IsTag(ANode, u"table")) return false;
  int32_t wrappers = 0;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (IsTag(n, u"body") || IsTag(n, u"html")) return true;
    if (++wrappers >= 5) return false;
    if (IsTag(n, u"center")) continue;
    if (!AsciiMatchText(n->TagName, {u"div", u"section", u"article", u"font"}) || CountMeaningfulChildren(n) != 1)
      return false;
  }
  return false;
}

int32_t CountMeaningfulChildren(const THtmlNode* ANode) {
  if (!ANode) return 0;
  int32_t n = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) ++n;
    else if (c->Kind == hnElement && !IsNonContentTag(c.get())) ++n;
    if (n >= 2) return n;
  }
  return n;
}

bool HasBuilderColumnClass(const THtmlNode* ANode) {
  if (!ANode) return false;
  const auto named = [](const THtmlNode* n) {
    const u16string key = AsciiLowerText(n->Attr(u"class")) + u" " + AsciiLowerText(n->Attr(u"id"));
    return ContainsAnyLowerText(key, {u"mj-column-per-", u"mj-outlook-group-fix", u"u-row-container", u"u-row ",
                                      u" u-col"});
  };
  if (ANode->Kind == hnElement && named(ANode)) return true;
  bool found = false;
  zl::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    found = named(n);
    return !found;
  });
  return found;
}

bool SoleVisibleChildIsTable(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return false;
  const THtmlNode* sole = nullptr;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return false;
    if (c->Kind != hnElement || IsNonContentTag(c.get())) continue;
    if (ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet).Display == mdHidden) continue;
    if (sole) return false;
    sole = c.get();
  }
  return IsTag(sole, u"table");
}
