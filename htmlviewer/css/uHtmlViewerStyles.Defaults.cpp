// What an element implies on its own, before any style sheet rule: the inherited record, the
// defaults of its tag (form controls included), its style attribute and the presentational
// attributes of older HTML.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace {

using std::u16string;
using std::u16string_view;
using TStyle = THtmlResolvedStyle;

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;

using zef::html::css_text::Has;
using zef::html::detail::IsTag;
bool IsTagOf(const THtmlNode* ANode, std::initializer_list<u16string_view> ATags) {
  return ANode && ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, ATags);
}
// Present means a non-empty trimmed value; Attr trims already.
bool Present(const u16string& AValue) { return !AValue.empty(); }

// Visible text right before or after the node among its siblings (blank text and comments
// skipped, an element ends the look): the node stands on a line of that text.
bool BesideLineText(const THtmlNode* ANode) {
  const int32_t at = zef::html::detail::IndexOfChild(ANode);
  if (at < 0) return false;
  const auto& kids = ANode->Parent->Children;
  constexpr int32_t kNear = 8;
  for (const int32_t step : {-1, 1}) {
    for (int32_t i = at + step, n = 0; i >= 0 && i < static_cast<int32_t>(kids.size()) && n < kNear; i += step, ++n) {
      const THtmlNode* k = kids[static_cast<size_t>(i)].get();
      if (k->Kind == hnComment) continue;
      if (k->Kind != hnText) break;
      if (std::any_of(k->Text.begin(), k->Text.end(),
                      [](char16_t c) { return c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f'; }))
        return true;
    }
  }
  return false;
}

// Phrasing elements that paint nothing of their own unless styled to.
constexpr std::initializer_list<u16string_view> kPlainPhrasingTags = {u"span", u"font", u"b", u"strong", u"i",
                                                                       u"em", u"u", u"small", u"big"};

// A table cell or table that paints nothing of its own by its attributes or style attribute.
bool PaintsNoBoxByAttributes(const THtmlNode* ANode) {
  if (!ANode->Attr(u"bgcolor").empty() || !ANode->Attr(u"background").empty()) return false;
  const u16string style = Lower(ANode->Attr(u"style"));
  return !Has(style, u"background") && !Has(style, u"border") && !Has(style, u"box-shadow");
}

// The node lies in a table cell with at most plain phrasing elements between: the fill, frame or
// shadow of the cell or table is their own box, one line high round the link's line.
bool StandsInPlainCell(const THtmlNode* ANode, const TStyle& AParent) {
  (void)AParent;
  const THtmlNode* cell = ANode->Parent;
  for (int32_t up = 0; cell && up < 4 && IsTagOf(cell, kPlainPhrasingTags) && PaintsNoBoxByAttributes(cell); ++up)
    cell = cell->Parent;
  return zef::html::detail::IsCellTag(cell);
}

// The node is alone in a paragraph or a plain block of the flow (not a cell), with at most plain
// phrasing elements between: its line is that block's line, and an inline box stays on it.
bool StandsInPlainBlock(const THtmlNode* ANode, const TStyle& AParent) {
  (void)AParent;
  const THtmlNode* block = ANode->Parent;
  for (int32_t up = 0; block && up < 4 && IsTagOf(block, kPlainPhrasingTags) && PaintsNoBoxByAttributes(block); ++up)
    block = block->Parent;
  return block && block->Kind == hnElement && IsTagOf(block, {u"p", u"div"});
}

// A trimmed whole integer within 1 to 1000, else ADefault.
int32_t AttributeCount(const THtmlNode* ANode, u16string_view AName, int32_t ADefault) {
  const u16string t = ANode->Attr(AName);
  if (t.empty()) return ADefault;
  size_t i = 0;
  bool negative = false;
  if (t[i] == u'+' || t[i] == u'-') negative = t[i++] == u'-';
  if (i == t.size()) return ADefault;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return ADefault;
    v = std::min<int64_t>(v * 10 + (t[i] - u'0'), int64_t{1} << 40);
  }
  if (negative || v <= 0) return ADefault;
  return static_cast<int32_t>(std::min<int64_t>(v, 1000));
}

float NearestEven(double v) { return static_cast<float>(std::nearbyint(v)); }

void SetPaddings(TStyle& s, float AHorizontal, float AVertical) {
  s.PaddingLeft = s.PaddingRight = AHorizontal;
  s.PaddingTop = s.PaddingBottom = AVertical;
}

// The default rule's inset border, gray as in browsers' default sheet.
constexpr TAlphaColor kDefaultRuleBorderColor = 0xFF808080;

void AllEdges(TStyle& s) { s.BorderEdges = THtmlBorderEdges{}.Include(hbeTop).Include(hbeRight).Include(hbeBottom).Include(hbeLeft); }

void ApplyLegacyFontSize(const THtmlNode* ANode, TStyle& s) {
  s.FontSize = std::clamp(LegacyFontSizeToPx(ANode->Attr(u"size"), s.FontSize), 1.0f, 144.0f);
  s.FontSizeFromLegacyFontTag = true;
  s.FontSizeDeclared = true;
}

void ApplyFontElement(const THtmlNode* ANode, TStyle& s) {
  const u16string color = ANode->Attr(u"color"), face = ANode->Attr(u"face"), size = ANode->Attr(u"size");
  if (Present(color)) s.FontColor = ParseCssColor(color, s.FontColor);
  if (Present(face)) s.FontFamily = NormalizeCssFontFamilyList(face);
  if (Present(size)) ApplyLegacyFontSize(ANode, s);
}

// Presentational colour, background and face (steps 1 to 4 of the attributes).
void ApplyColorAttributes(const THtmlNode* ANode, TStyle& s) {
  const u16string bg = ANode->Attr(u"bgcolor");
  if (Present(bg)) s.BackgroundColor = ParseCssColor(bg, s.BackgroundColor);
  if (s.BackgroundImageUrl.empty()) s.BackgroundImageUrl = BackgroundImageFromAttributes(ANode);
  const u16string color = ANode->Attr(u"color");
  if (Present(color)) s.FontColor = ParseCssColor(color, s.FontColor);
  const u16string face = ANode->Attr(u"face");
  if (Present(face)) s.FontFamily = NormalizeCssFontFamilyList(face);
}

// A rule's legacy attributes as browsers map them: a size above one is the box's height inside
// its borders and a size of one drops the bottom border, with or without noshade or a colour; a
// colour or noshade (gray) paints the borders and the box solid, so a sheet's own border leaves
// the height standing.
void ApplyRuleAttributes(const THtmlNode* ANode, TStyle& s) {
  const u16string color = ANode->Attr(u"color");
  const bool colored = Present(color);
  if (colored || ANode->Attributes.IndexOfName(u"noshade") >= 0) {
    const TAlphaColor fill = colored ? ParseCssColor(color, s.BorderColor) : kDefaultRuleBorderColor;
    s.BorderColor = fill;
    s.BorderSideColors.fill(fill);
    s.BackgroundColor = fill;
  }
  const int32_t n = AttributeCount(ANode, u"size", 0);
  if (n <= 0) return;
  if (n == 1) s.BorderSideWidths[static_cast<size_t>(hbeBottom)] = 0;
  else s.HeightPx = static_cast<float>(n - 2);
}

bool WidthGroupEmpty(float APx, float APercent, const THtmlIntrinsicSizeSpec& ASpec) {
  return APx <= 0 && APercent <= 0 && ASpec.Kind == misNone;
}

void ApplyWidthAttribute(const u16string& AValue, float& APx, float& APercent, const THtmlIntrinsicSizeSpec& ASpec,
                         float AParentWidth) {
  if (!Present(AValue) || !WidthGroupEmpty(APx, APercent, ASpec)) return;
  APercent = ParseCssPercent(AValue);
  APx = APercent > 0 ? 0 : ParseCssLength(AValue, 0, AParentWidth, 0);
}

}  // namespace

THtmlResolvedStyle InheritResolvedStyle(const THtmlResolvedStyle& AParent) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.FontSize = AParent.FontSize;
  s.FontSizeFromLegacyFontTag = AParent.FontSizeFromLegacyFontTag;
  s.FontSizeDeclared = AParent.FontSizeDeclared;
  s.FontFamily = AParent.FontFamily;
  s.FontColor = AParent.FontColor;
  s.Bold = AParent.Bold;
  s.FontWeight = AParent.FontWeight;
  s.Italic = AParent.Italic;
  s.Underline = AParent.Underline;
  s.StrikeThrough = AParent.StrikeThrough;
  s.Monospace = AParent.Monospace;
  s.PreserveWhitespace = AParent.PreserveWhitespace;
  s.PreserveLineBreaks = AParent.PreserveLineBreaks;
  s.NoWrapText = AParent.NoWrapText;
  s.LetterSpacing = AParent.LetterSpacing;
  s.WordSpacing = AParent.WordSpacing;
  s.TabSize = AParent.TabSize;
  s.TabSizePx = AParent.TabSizePx;
  s.LineHeight = AParent.LineHeight;
  s.LineHeightIsUnitless = AParent.LineHeightIsUnitless;
  s.LineHeightMultiplier = AParent.LineHeightMultiplier;
  s.LineHeightZero = AParent.LineHeightZero;
  s.ListStyleType = AParent.ListStyleType;
  s.ListMarkerInside = AParent.ListMarkerInside;
  s.VisibilityHidden = AParent.VisibilityHidden;
  s.TextAlign = AParent.TextAlign;
  s.TextAlignLegacy = AParent.TextAlignLegacy;
  s.TextDirection = AParent.TextDirection;
  s.CaptionSideBottom = AParent.CaptionSideBottom;
  s.TextTransform = AParent.TextTransform;
  s.WordBreakKind = AParent.WordBreakKind;
  s.OverflowWrapKind = AParent.OverflowWrapKind;
  s.Hyphens = AParent.Hyphens;
  s.LinkHref = AParent.LinkHref;
  s.BaselineRaise = AParent.BaselineRaise;
  s.PaintLift = AParent.PaintLift;
  s.PaintShift = AParent.PaintShift;
  s.CustomPropertyNames = AParent.CustomPropertyNames;
  s.CustomPropertyValues = AParent.CustomPropertyValues;
  return s;
}

bool& HtmlStylesQuirksMode() {
  thread_local bool quirks = false;
  return quirks;
}

bool& HtmlStylesLimitedQuirksMode() {
  thread_local bool limited = false;
  return limited;
}

bool IsBlockLevelTagName(std::u16string_view ATag) {
  return AsciiMatchText(ATag, {u"address", u"article", u"aside", u"blockquote", u"body", u"br", u"caption",
                               u"center", u"col", u"colgroup", u"dd", u"details", u"div", u"dl", u"dt",
                               u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3",
                               u"h4", u"h5", u"h6", u"header", u"hr", u"html", u"li", u"main", u"nav", u"ol",
                               u"p", u"pre", u"section", u"table", u"tbody", u"td", u"tfoot", u"th", u"thead",
                               u"tr", u"ul"});
}

// The direction the element's own dir attribute or its parent's gives, before the cascade.
static bool StartsRightToLeft(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  const u16string dir = Lower(Trim(ANode->Attr(u"dir")));
  return dir == u"rtl" || (dir != u"ltr" && AStyle.TextDirection == mtdRtl);
}

static const THtmlNode* CellOwnerTable(const THtmlNode* ACell) {
  const THtmlNode* row = ACell ? ACell->Parent : nullptr;
  if (!IsTagOf(row, {u"tr"})) return nullptr;
  const THtmlNode* up = row->Parent;
  if (IsTagOf(up, {u"tbody", u"thead", u"tfoot"})) up = up->Parent;
  return IsTagOf(up, {u"table"}) ? up : nullptr;
}

// A cell of a table of the page, not of one the engine writes to lay out flex rows, grids or
// inline-blocks (those tables carry a marker of the engine). A page's own presentation table
// with no spacing still pads its cells, as browsers do.
bool IsAuthoredTableCell(const THtmlNode* ACell) {
  const THtmlNode* table = CellOwnerTable(ACell);
  if (!table) return false;
  // A page's table laid out again as a box of its own is still the page's.
  for (const THtmlAttributes::TEntry& a : table->Attributes.Items())
    if (a.Name.rfind(u"data-htmlviewer-", 0) == 0 && a.Name != u"data-htmlviewer-promoted-container-source") return false;
  return true;
}

u16string CellPaddingAttribute(const THtmlNode* ACell) {
  const THtmlNode* table = CellOwnerTable(ACell);
  return table ? table->Attr(u"cellpadding") : u16string();
}

bool HasBlockLevelContent(const THtmlNode* ANode) {
  if (!ANode) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) {
      const THtmlNode* c = it->get();
      if (c->Kind != hnElement) continue;
      if (IsBlockLevelTagName(Trim(c->TagName))) return true;
      stack.push_back(c);
    }
  }
  return false;
}

namespace {
// While a tree is walked, the number of list ancestors (capped at 3) of every node seen, so that
// the walks up from many lists below one long chain share their work.
thread_local std::unordered_map<const THtmlNode*, int>* tListLevels = nullptr;

bool IsBulletList(const THtmlNode* ANode) { return IsTagOf(ANode, {u"ul", u"menu", u"dir"}); }

// How far up a list looks for a list around it: nested lists stand a few levels apart, and the
// walk must stay short under a long chain of other elements.
constexpr int kListAncestorReach = 32;

bool HasListAncestor(const THtmlNode* ANode) {
  int steps = 0;
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n && steps < kListAncestorReach; n = n->Parent, ++steps)
    if (IsTagOf(n, {u"ul", u"ol", u"menu", u"dir", u"dl"})) return true;
  return false;
}
}  // namespace

zef::html::detail::TListLevelScope::TListLevelScope() : FOuter(tListLevels) {
  if (!FOuter) tListLevels = &FLevels;
}
zef::html::detail::TListLevelScope::~TListLevelScope() {
  if (tListLevels == &FLevels) tListLevels = FOuter;
}

uint64_t& zef::html::detail::ListLevelSteps() {
  thread_local uint64_t steps = 0;
  return steps;
}

THtmlListStyleType ListNestingBulletStyle(const THtmlNode* AList) {
  int levels = 0;
  uint64_t& steps = zef::html::detail::ListLevelSteps();
  if (!tListLevels) {
    for (const THtmlNode* n = AList; n && levels < 3; n = n->Parent, ++steps)
      if (IsBulletList(n)) ++levels;
  } else {
    std::vector<const THtmlNode*> chain;
    const THtmlNode* n = AList;
    int above = 0, lists = 0;
    size_t lowestList = 0;
    for (; n; n = n->Parent, ++steps) {
      const auto it = tListLevels->find(n);
      if (it != tListLevels->end()) {
        above = it->second;
        break;
      }
      chain.push_back(n);
      if (IsBulletList(n) && ++lists == 1) lowestList = chain.size() - 1;
      // Three lists close the count whatever stands above them (nested lists past the parser's
      // limit stand as siblings, thousands of them, each walked from a memo of its own task).
      if (lists == 3) break;
    }
    if (lists == 3) {
      // Known only for the nodes at or below the lowest of the three.
      for (size_t k = 0; k <= lowestList; ++k) tListLevels->emplace(chain[k], 3);
      above = 3;
    } else {
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        above = std::min(3, above + (IsBulletList(*it) ? 1 : 0));
        tListLevels->emplace(*it, above);
      }
    }
    levels = above;
  }
  return levels <= 1 ? mlstDisc : levels == 2 ? mlstCircle : mlstSquare;
}

void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& AStyle) {
  if (!ANode) return;
  const u16string type = ANode->Attr(u"type");
  if (type.empty()) return;
  if (IsTagOf(AList, {u"ul", u"menu", u"dir"})) {
    const u16string t = Lower(type);
    if (t == u"disc") AStyle.ListStyleType = mlstDisc;
    else if (t == u"circle") AStyle.ListStyleType = mlstCircle;
    else if (t == u"square") AStyle.ListStyleType = mlstSquare;
    return;
  }
  switch (type[0]) {
    case u'1': AStyle.ListStyleType = mlstDecimal; break;
    case u'A': AStyle.ListStyleType = mlstUpperAlpha; break;
    case u'I': AStyle.ListStyleType = mlstUpperRoman; break;
    case u'a': AStyle.ListStyleType = mlstLowerAlpha; break;
    case u'i': AStyle.ListStyleType = mlstLowerRoman; break;
    default: break;
  }
}

void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& s) {
  if (!ANode) return;
  s.Display = mdButton;
  s.FontFamily = u"Arial";
  s.FontSize = 40.0f / 3.0f;
  s.FontColor = 0xFF000000;
  s.LineHeight = 15;
  s.LineHeightIsUnitless = false;
  s.LineHeightMultiplier = 0;
  s.TextAlign = mtaLeft;
  s.BackgroundColor = 0xFFFFFFFF;
  s.BorderColor = 0xFF767676;
  s.BorderRadius = 2;
  s.BorderWidth = 2;
  AllEdges(s);
  SetPaddings(s, 2, 1);
  s.BoxSizingKind = mbxContentBox;

  const u16string type = FormControlInputTypeOfNode(ANode);
  const bool isInput = IsTag(ANode, u"input");
  if (IsTag(ANode, u"button") ||
      (isInput && (type == u"submit" || type == u"reset" || type == u"button" || type == u"image"))) {
    s.BackgroundColor = 0xFFE9E9ED;
    s.BoxSizingKind = mbxBorderBox;
    s.WidthPx = 0;
    s.HeightPx = 0;
    s.PaddingLeft = s.PaddingRight = 6;
    s.TextAlign = mtaCenter;
  } else if (IsTag(ANode, u"textarea")) {
    const int32_t cols = AttributeCount(ANode, u"cols", 20), rows = AttributeCount(ANode, u"rows", 2);
    s.FontFamily = u"monospace";
    s.Monospace = true;
    s.BorderWidth = 1;
    SetPaddings(s, 2, 2);
    s.WidthPx = NearestEven(cols * 7.3 + 16);
    s.HeightPx = static_cast<float>(rows * 15);
  } else if (IsTag(ANode, u"select")) {
    s.BoxSizingKind = mbxBorderBox;
    s.BorderWidth = 1;
    SetPaddings(s, 0, 0);
    const int32_t n = SelectVisibleOptionCountOfNode(ANode);
    s.WidthPx = std::max(30.0f, NearestEven(6.4 * static_cast<double>(SelectOptionTexts(ANode).size()) + 20));
    s.HeightPx = IsListBoxSelectElement(ANode) ? static_cast<float>(n * 17 + 2) : 19;
  } else if (!isInput) {
    // Only buttons, text areas, selects and inputs get here.
  } else if (type == u"checkbox" || type == u"radio") {
    s.BoxSizingKind = mbxBorderBox;
    s.BackgroundColor = 0xFFFFFFFF;
    s.BorderWidth = 0;
    SetPaddings(s, 0, 0);
    s.WidthPx = s.HeightPx = 13;
    // The browsers' margins round a check box and a radio button.
    s.MarginTop = s.MarginRight = 3;
    s.MarginBottom = type == u"radio" ? 0 : 3;
    s.MarginLeft = type == u"radio" ? 5 : 4;
  } else if (type == u"range") {
    s.BorderWidth = 0;
    SetPaddings(s, 0, 0);
    s.WidthPx = 129;
    s.HeightPx = 16;
  } else if (type == u"color") {
    s.BoxSizingKind = mbxBorderBox;
    s.BorderWidth = 1;
    s.WidthPx = 50;
    s.HeightPx = 27;
  } else if (type == u"file") {
    s.BackgroundColor = 0;
    s.BorderWidth = 0;
    SetPaddings(s, 0, 0);
    s.WidthPx = 259;
    s.HeightPx = 21;
  } else if (type == u"date" || type == u"month" || type == u"week" || type == u"time" || type == u"datetime-local") {
    s.FontFamily = u"monospace";
    s.Monospace = true;
    SetPaddings(s, 0, 0);
    s.PaddingLeft = 1;
    s.WidthPx = type == u"date" ? 111.328125f : type == u"time" ? 69 : type == u"datetime-local" ? 159.328125f : 139.328125f;
    s.HeightPx = type == u"time" ? 20 : 17.328125f;
  } else {
    const int32_t size = AttributeCount(ANode, u"size", 20);
    s.WidthPx = static_cast<float>(size * 7 + 29);
    s.HeightPx = 15;
    if (type == u"search") {
      s.BoxSizingKind = mbxBorderBox;
      s.WidthPx += 8;
      s.HeightPx = 21;
    }
  }
}

namespace {
constexpr float kHeadingMarginEm[6] = {0.67f, 0.83f, 1.0f, 1.33f, 1.67f, 2.33f};
}  // namespace

void KeepHeadingMarginsInEm(THtmlResolvedStyle& AStyle, float AFontSize, float ATop, float ABottom,
                            const THtmlCascadeState& ACascade) {
  if (AStyle.HeadingLevel < 1 || AStyle.HeadingLevel > 6 || AStyle.FontSize == AFontSize) return;
  const float em = kHeadingMarginEm[AStyle.HeadingLevel - 1];
  const float was = em * AFontSize;
  if (!ACascade.MarginTopSet && ATop == was && AStyle.MarginTop == ATop) AStyle.MarginTop = em * AStyle.FontSize;
  if (!ACascade.MarginBottomSet && ABottom == was && AStyle.MarginBottom == ABottom)
    AStyle.MarginBottom = em * AStyle.FontSize;
}

void KeepDefaultMarginsInEm(const THtmlNode* ANode, THtmlResolvedStyle& AStyle, float AFontSize, float ATop,
                            float ABottom, const THtmlCascadeState& ACascade) {
  if (!ANode || AStyle.HeadingLevel > 0 || !(AStyle.FontSize > 0) || AStyle.FontSize == AFontSize || !(AFontSize > 0))
    return;
  if (!AsciiMatchText(ANode->TagName, {u"p", u"ul", u"ol", u"menu", u"dir", u"blockquote", u"dl", u"pre"})) return;
  if (!ACascade.MarginTopSet && ATop == AFontSize && AStyle.MarginTop == ATop) AStyle.MarginTop = AStyle.FontSize;
  if (!ACascade.MarginBottomSet && ABottom == AFontSize && AStyle.MarginBottom == ABottom)
    AStyle.MarginBottom = AStyle.FontSize;
}

void ApplyMonospaceMediumSize(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle) {
  // The viewer's wrapper of nested content restates the inherited size: a medium one sets nothing new.
  if (ANode && AStyle.FontSize == 16 && ANode->Attr(u"data-htmlviewer-inherit") == u"1" &&
      ANode->Attr(u"data-htmlviewer-size-set") != u"1")
    AStyle.FontSizeDeclared = AParent.FontSizeDeclared;
  // The medium size follows the face as in browsers: 13 px for the monospace face, 16 px for the others.
  // A size someone set, a legacy size and a heading's size stay.
  if (AStyle.FontSizeDeclared || AStyle.FontSizeFromLegacyFontTag || AStyle.HeadingLevel > 0) return;
  const bool mono = AsciiSameText(Trim(AStyle.FontFamily), u"monospace");
  const float from = mono ? 16 : 13, to = mono ? 13 : 16;
  if (AStyle.FontSize != from) return;
  AStyle.FontSize = to;
  // Preformatted text's own line above and below is one of that size.
  if (IsTag(ANode, u"pre")) {
    if (AStyle.MarginTop == from) AStyle.MarginTop = to;
    if (AStyle.MarginBottom == from) AStyle.MarginBottom = to;
  }
}

void BlockifyAbsoluteInline(THtmlResolvedStyle& AStyle) {
  if (AStyle.PositionKind != mpAbsolute || AStyle.IsInlineTable) return;
  if (AStyle.Display != mdInline && !(AStyle.Display == mdBlock && AStyle.IsInlineBlock)) return;
  AStyle.Display = mdBlock;
  AStyle.IsInlineBlock = false;
  AStyle.BlockifiedAbsolute = true;
}

void ApplyHtmlHidingRule(const THtmlNode* ANode, THtmlResolvedStyle& AStyle, std::u16string_view AStyleText) {
  if (!ANode || AStyle.Display == mdHidden) return;
  // A box clipped to a zero maximum height with no frame or margin around it shows nothing and takes no room
  // (the hidden preheader of mail).
  if (AStyle.OverflowHidden && AStyle.HasMaxHeightPx && AStyle.MaxHeightPx <= 0 && AStyle.PaddingTop <= 0 &&
      AStyle.PaddingBottom <= 0 && AStyle.BorderWidth <= 0 && AStyle.MarginTop <= 0 && AStyle.MarginBottom <= 0 &&
      AStyle.PositionKind != mpAbsolute && (AStyle.Display == mdBlock || AStyle.Display == mdTable)) {
    AStyle.Display = mdHidden;
    AStyle.ClippedToNothing = AStyle.Display == mdHidden && AStyle.FloatKind == mfNone;
    return;
  }
  if (!AStyle.VisibilityHidden) return;
  if (IsTag(ANode, u"picture") || (IsTag(ANode, u"img") && AStyle.Display == mdImage)) {
    AStyle.Display = mdHidden;
    return;
  }
  bool collapses = AStyle.HasMaxHeightPx && AStyle.MaxHeightPx <= 0;
  for (const u16string_view t : {u"width:0", u"height:0", u"max-height:0", u"font-size:0", u"opacity:0", u"display:none"})
    collapses = collapses || Has(AStyleText, t);
  if (collapses && AStyle.BackgroundImageUrl.empty() && AStyle.BackgroundColor == 0 && AStyle.BorderWidth <= 0)
    AStyle.Display = mdHidden;
}

void ApplyLegacyColorAndFontAttributes(const THtmlNode* ANode, THtmlResolvedStyle& AStyle,
                                       std::u16string_view AStyleText) {
  if (!ANode || ANode->Kind != hnElement) return;
  if (IsTag(ANode, u"img") && AStyle.Display != mdHidden) AStyle.Display = mdImage;
  if (IsTag(ANode, u"table") && AStyle.Display == mdBlock && Has(AStyleText, u"inline-block")) AStyle.Display = mdTable;
  ApplyColorAttributes(ANode, AStyle);
  if (IsTag(ANode, u"font") && Present(ANode->Attr(u"size"))) ApplyLegacyFontSize(ANode, AStyle);
}

THtmlResolvedStyle ResolveHtmlElementDefaults(const THtmlNode* ANode, const THtmlResolvedStyle& AParent) {
  THtmlResolvedStyle s = InheritResolvedStyle(AParent);
  if (!ANode || ANode->Kind != hnElement) return s;
  const u16string tag = Lower(Trim(ANode->TagName));
  auto is = [&tag](std::initializer_list<u16string_view> names) {
    for (const u16string_view n : names)
      if (tag == n) return true;
    return false;
  };

  if (is({u"html", u"body", u"main", u"article", u"section", u"center"})) {
    s.Display = mdBlock;
    if (tag == u"body") {
      s.MarginLeft = s.MarginRight = s.MarginTop = s.MarginBottom = 8;
      auto margin = [&](const char16_t* AName, std::initializer_list<float*> AFields) {
        const u16string v = ANode->Attr(AName);
        if (!Present(v)) return;
        for (float* f : AFields) *f = ParseCssLength16(v, *f);
      };
      margin(u"marginwidth", {&s.MarginLeft, &s.MarginRight});
      margin(u"marginheight", {&s.MarginTop, &s.MarginBottom});
      margin(u"leftmargin", {&s.MarginLeft});
      margin(u"rightmargin", {&s.MarginRight});
      margin(u"topmargin", {&s.MarginTop});
      margin(u"bottommargin", {&s.MarginBottom});
    }
    if (tag == u"center") s.TextAlign = mtaCenter;
  } else if (is({u"head", u"style", u"script", u"meta", u"link", u"title"})) {
    s.Display = mdHidden;
  } else if (is({u"div", u"header", u"footer", u"aside", u"figcaption", u"nav", u"hgroup", u"address"})) {
    // The flow boxes of browsers' default sheet; an address is set in italics there.
    s.Display = mdBlock;
    if (tag == u"address") s.Italic = true;
  } else if (tag == u"p") {
    s.Display = mdBlock;
    s.MarginTop = s.MarginBottom = s.FontSize;
  } else if (is({u"ul", u"ol", u"menu", u"dir"})) {
    s.Display = mdBlock;
    s.ListStyleType = tag == u"ol" ? mlstDecimal : ListNestingBulletStyle(ANode);
    ApplyListTypeAttribute(ANode, ANode, s);
    // A list inside another list has no margin above or below, as in the browsers' default sheet.
    if (!HasListAncestor(ANode)) {
      if (s.MarginTop <= 0) s.MarginTop = s.FontSize;
      if (s.MarginBottom <= 0) s.MarginBottom = s.FontSize;
    }
    // The indent is at the start of the line, on the right in right-to-left text.
    float& start = StartsRightToLeft(ANode, s) ? s.PaddingRight : s.PaddingLeft;
    if (start <= 0) start = 40;
  } else if (is({u"blockquote", u"figure"})) {
    s.Display = mdBlock;
    // A quotation or figure is set off like a paragraph above and below and indented on both sides,
    // as browsers' default sheet does.
    s.MarginLeft = s.MarginRight = 40;
    s.MarginTop = s.MarginBottom = s.FontSize;
  } else if (is({u"dl", u"dt", u"dd"})) {
    // Definition lists are blocks as browsers show them: a term and its definition each on lines
    // of their own, the definition indented, the list set off like a paragraph.
    s.Display = mdBlock;
    if (tag == u"dl" && !HasListAncestor(ANode)) s.MarginTop = s.MarginBottom = s.FontSize;
    if (tag == u"dd") (StartsRightToLeft(ANode, s) ? s.MarginRight : s.MarginLeft) = 40;
  } else if (tag == u"pre") {
    s.Display = mdBlock;
    s.Monospace = s.PreserveWhitespace = s.PreserveLineBreaks = s.NoWrapText = true;
    // Browsers set preformatted text in the monospace face and keep a line of its size above and below it.
    s.FontFamily = u"monospace";
    s.MarginTop = s.MarginBottom = s.FontSize;
  } else if (tag == u"table") {
    s.Display = mdTable;
    if (HtmlStylesQuirksMode()) {
      // Quirks mode: tables do not inherit the text's size, weight, style, line height or
      // white-space handling from the body.
      s.FontSize = 16;
      s.FontSizeFromLegacyFontTag = s.FontSizeDeclared = false;
      s.Bold = s.Italic = false;
      s.FontWeight = 0;
      s.LineHeight = 0;
      s.LineHeightIsUnitless = false;
      s.LineHeightMultiplier = 0;
      s.PreserveWhitespace = s.PreserveLineBreaks = s.NoWrapText = false;
    }
    if (AParent.FontSizeFromLegacyFontTag) {
      s.FontSize = 16;
      s.FontSizeFromLegacyFontTag = s.FontSizeDeclared = false;
    }
    // Quirks mode resets the alignment at a table; otherwise only an align attribute's or center's
    // alignment is dropped, a declared one (or a header cell's centring) is inherited. An inline
    // table rewritten by preparation takes the alignment of its line.
    if (HtmlStylesQuirksMode() || AParent.TextAlignLegacy) s.TextAlign = mtaAuto;
    s.TextAlignLegacy = false;
    if (!HtmlStylesQuirksMode()) {
      const u16string line = Lower(ANode->Attr(kLineAlignAttribute));
      if (line == u"center") s.TextAlign = mtaCenter;
      else if (line == u"right") s.TextAlign = mtaRight;
      else if (line == u"left") s.TextAlign = mtaLeft;
      else if (line == u"justify") s.TextAlign = mtaJustify;
    }
    // "cellpadding" pads every cell of the table (below), not the table's own box. "cellspacing"
    // is read where the spacing is resolved: a hint below every declaration, also one of 0. It
    // lies inside the table's box, so it is no margin.
  } else if (tag == u"caption") {
    s.Display = mdBlock;
    // A caption is as wide as its table and centres its text over it. A table of automatic width
    // is only as wide as its columns once they are solved, so its caption keeps the line's start.
    if (IsTagOf(ANode->Parent, {u"table"}) && AParent.FloatKind == mfNone &&
        (AParent.WidthPx > 0 || AParent.WidthPercent > 0)) {
      s.WidthPx = AParent.WidthPx;
      s.WidthPercent = AParent.WidthPercent;
      s.WidthExtras.Set(mpeWidth, AParent.WidthExtras[mpeWidth]);
      s.MarginLeft = AParent.MarginLeft;
      s.MarginRight = AParent.MarginRight;
      s.MarginLeftPercent = AParent.MarginLeftPercent;
      s.MarginRightPercent = AParent.MarginRightPercent;
      s.MarginLeftAuto = AParent.MarginLeftAuto;
      s.MarginRightAuto = AParent.MarginRightAuto;
      s.TextAlign = mtaCenter;
    }
  } else if (tag == u"tr") {
    s.Display = mdTableRow;
  } else if (tag == u"td" || tag == u"th") {
    s.Display = mdTableCell;
    s.IsTableHeader = tag == u"th";
    // A header cell's text is bold (rules may set its weight back), in every path its runs take.
    if (s.IsTableHeader) {
      s.Bold = true;
      s.FontWeight = 0;
    }
    // A header cell centres its lines, and its blocks' lines, unless its row brings an alignment of
    // its own; unlike center's, this alignment leaves narrow blocks where they stand.
    if (s.IsTableHeader && AParent.TextAlign == mtaAuto) s.TextAlign = mtaCenter;
    // The table's "cellpadding" is a presentational hint for each cell: rules and the cell's
    // style attribute still override it.
    if (const u16string attr = CellPaddingAttribute(ANode); Present(attr)) {
      const float v = ParseCssLength16(attr, -1);
      if (v >= 0 && std::isfinite(v)) s.PaddingLeft = s.PaddingTop = s.PaddingRight = s.PaddingBottom = v;
    } else if (IsAuthoredTableCell(ANode)) {
      // Without the attribute a cell has the user agent's padding of 1 px on every side.
      s.PaddingLeft = s.PaddingTop = s.PaddingRight = s.PaddingBottom = 1;
    }
  } else if (tag == u"li") {
    s.Display = mdListItem;
    ApplyListTypeAttribute(ANode->Parent, ANode, s);
  } else if (is({u"button", u"textarea", u"select"})) {
    ApplyFormControlDefaults(ANode, s);
  } else if (tag == u"input") {
    if (AsciiSameText(ANode->Attr(u"type"), u"hidden")) s.Display = mdHidden;
    else ApplyFormControlDefaults(ANode, s);
  } else if (tag == u"img") {
    s.Display = mdImage;
  } else if (tag == u"hr") {
    s.Display = mdRule;
    // A browser's rule: an empty box in a 1 px border, half an em above and below it.
    s.MarginTop = s.MarginBottom = 0.5f * (std::isfinite(s.FontSize) && s.FontSize > 0 ? s.FontSize : 16);
    s.BorderWidth = 1;
    s.BorderColor = kDefaultRuleBorderColor;
    // Each side is its own 1 px: a sheet's "border-top" replaces the top one and leaves the bottom.
    s.BorderSideWidths.fill(1);
    s.BorderSideColors.fill(kDefaultRuleBorderColor);
    for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) s.BorderEdges.Include(e);
    ApplyRuleAttributes(ANode, s);
  } else if (tag == u"small") {
    // One step smaller than the text around it, as browsers' default sheet sets it.
    if (std::isfinite(AParent.FontSize) && AParent.FontSize > 0) s.FontSize = std::max(1.0f, AParent.FontSize / 1.2f);
    s.FontSizeDeclared = true;
  } else if (tag == u"big") {
    // One step larger (font-size: larger), kept within the sizes a declaration may set.
    if (std::isfinite(AParent.FontSize) && AParent.FontSize > 0) s.FontSize = std::min(144.0f, AParent.FontSize * 1.2f);
    s.FontSizeDeclared = true;
  } else if (tag == u"sup" || tag == u"sub") {
    // Smaller, and raised or lowered off the parent's baseline, as browsers' default sheet sets them.
    if (std::isfinite(AParent.FontSize) && AParent.FontSize > 0) s.FontSize = std::max(1.0f, AParent.FontSize / 1.2f);
    s.FontSizeDeclared = true;
    s.BaselineShiftKind = tag == u"sup" ? mbsSuper : mbsSub;
  } else if (tag == u"strong" || tag == u"b") {
    // One step bolder than the text around it, as browsers' default sheet has it: light text
    // steps to regular, semibold and heavier to black.
    const uint8_t around = HtmlFontWeightClass(AParent);
    const int32_t w = around ? around * 100 : AParent.Bold ? 700 : 400;
    s.FontWeight = static_cast<int16_t>(w < 350 ? 400 : w < 550 ? 700 : w < 900 ? 900 : w);
    s.Bold = s.FontWeight >= 600;
  } else if (is({u"code", u"kbd", u"samp", u"tt"})) {
    // Computer text is in the monospace face, as in browsers' default sheet.
    s.FontFamily = u"monospace";
    s.Monospace = true;
  } else if (tag == u"em" || tag == u"i") {
    s.Italic = true;
  } else if (tag == u"u") {
    s.Underline = true;
  } else if (is({u"s", u"strike", u"del"})) {
    s.StrikeThrough = true;
  } else if (tag == u"a") {
    s.LinkHref = ANode->Attr(u"href");
    if (HasBlockLevelContent(ANode)) {
      s.Display = mdBlock;
    } else if (ANode->Attributes.IndexOfName(u"href") >= 0) {
      // Only a link is drawn as one: an anchor without href keeps the text's look.
      s.Underline = true;
      s.FontColor = 0xFF4169E1;
    }
  } else if (tag == u"font") {
    ApplyFontElement(ANode, s);
  } else if (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6') {
    // In ems of the inherited size, as browsers set them.
    static constexpr float kSizeEm[6] = {2, 1.5f, 1.17f, 1, 0.83f, 0.67f};
    s.Display = mdBlock;
    s.Bold = true;
    s.FontWeight = 0;
    s.HeadingLevel = tag[1] - u'0';
    s.FontSize = kSizeEm[tag[1] - u'1'] * (s.FontSize > 0 && std::isfinite(s.FontSize) ? s.FontSize : 16);
    s.MarginTop = s.MarginBottom = kHeadingMarginEm[tag[1] - u'1'] * s.FontSize;
  }
  const float headingFont = s.FontSize, headingTop = s.MarginTop, headingBottom = s.MarginBottom;

  // The style attribute as written, then the attributes of older HTML.
  const u16string styleAttr = ANode->Attr(u"style");
  const u16string styleText = Lower(styleAttr);
  const u16string classText = Lower(ANode->Attr(u"class"));
  THtmlCascadeState cascade;
  cascade.ParentFontSize = AParent.FontSize;
  {
    // Ems of the box sides count the element's font size: read again with the one declared.
    const THtmlResolvedStyle before = s;
    const THtmlCssEmBaseScope ems(s.FontSize, s.FontFamily);
    ApplyCssDeclarations(s, styleAttr, hcdpAll, std::max(AParent.WidthPx, AParent.MaxWidthPx), AParent.HeightPx,
                         &cascade);
    if ((std::fabs(s.FontSize - before.FontSize) > 0.001f && styleText.find(u"em") != u16string::npos) ||
        (s.FontFamily != before.FontFamily && styleText.find(u"ex") != u16string::npos)) {
      const float fontSize = s.FontSize;
      const u16string family = s.FontFamily;
      s = before;
      cascade = THtmlCascadeState();
      cascade.ParentFontSize = AParent.FontSize;
      const THtmlCssEmBaseScope own(fontSize, family);
      ApplyCssDeclarations(s, styleAttr, hcdpAll, std::max(AParent.WidthPx, AParent.MaxWidthPx), AParent.HeightPx,
                           &cascade);
    }
  }
  KeepDefaultMarginsInEm(ANode, s, headingFont, headingTop, headingBottom, cascade);
  ApplyMonospaceMediumSize(ANode, AParent, s);
  KeepHeadingMarginsInEm(s, headingFont, headingTop, headingBottom, cascade);

  if (tag == u"img" && s.Display != mdHidden) {
    s.ReplacedIsBlock = s.Display == mdBlock && !s.IsInlineBlock;
    s.Display = mdImage;
  }

  ApplyColorAttributes(ANode, s);
  if (tag == u"font" && Present(ANode->Attr(u"size")) && !HasCssDeclaration(styleAttr, u"font-size"))
    ApplyLegacyFontSize(ANode, s);
  if (tag != u"table" && !HasCssDeclaration(styleAttr, u"text-align")) {
    const u16string align = Lower(ANode->Attr(u"align"));
    if (align == u"center") s.TextAlign = mtaCenter;
    else if (align == u"right") s.TextAlign = mtaRight;
    else if (align == u"justify") s.TextAlign = mtaJustify;
    else if (align == u"left") s.TextAlign = mtaLeft;
    // center's own alignment (-webkit-center) places its blocks like an align attribute does.
    s.TextAlignFromAlignAttribute =
        align == u"center" || align == u"right" || align == u"justify" || align == u"left" || tag == u"center";
    if (s.TextAlignFromAlignAttribute) s.TextAlignLegacy = align != u"justify";
  }
  if (!HasCssDeclaration(styleAttr, u"direction")) {
    const u16string dir = Lower(ANode->Attr(u"dir"));
    if (dir == u"rtl") s.TextDirection = mtdRtl;
    else if (dir == u"ltr") s.TextDirection = mtdLtr;
    else if (dir == u"auto" || tag == u"bdi") s.TextDirection = mtdAuto;
  }
  if (!HasCssDeclaration(styleAttr, u"unicode-bidi")) {
    if (tag == u"bdo") s.UnicodeBidiKind = mubBidiOverride;
    else if (tag == u"bdi") s.UnicodeBidiKind = mubIsolate;
  }
  // A picture's align attribute of left or right floats it, as a table's does; top, texttop and
  // absbottom align it to an edge of its line or text.
  if (tag == u"img" && s.FloatKind == mfNone) {
    const u16string align = Lower(ANode->Attr(u"align"));
    if (align == u"left") s.FloatKind = mfLeft;
    else if (align == u"right") s.FloatKind = mfRight;
    if (!HasCssDeclaration(styleAttr, u"vertical-align")) {
      if (align == u"top") s.LineEdgeAlign = mleTop;
      else if (align == u"texttop") s.LineEdgeAlign = mleTextTop;
      else if (align == u"absbottom") s.LineEdgeAlign = mleBottom;
      // absmiddle is CSS middle; middle and center put the picture's middle on the baseline.
      else if (align == u"absmiddle" || align == u"abscenter") s.VerticalAlign = mvaMiddle;
      else if (align == u"middle" || align == u"center") {
        s.VerticalAlign = mvaMiddle;
        s.BaselineShiftKind = mbsBaselineMiddle;
      }
    }
    // Quirks mode keeps text 3 px off a picture aligned to a side; hspace and vspace set the
    // side margins of any picture, and a sheet's margin overrides both.
    // The style attribute was applied above: what it sets stays.
    const auto margin = [&](float& AField, u16string_view ASide, float AValue) {
      if (!HasCssDeclaration(styleAttr, u"margin") && !HasCssDeclaration(styleAttr, ASide)) AField = AValue;
    };
    if (HtmlStylesQuirksMode()) {
      if (align == u"left") margin(s.MarginRight, u"margin-right", 3);
      else if (align == u"right") margin(s.MarginLeft, u"margin-left", 3);
    }
    if (const u16string h = ANode->Attr(u"hspace"); Present(h)) {
      const float px = std::max(0.0f, ParseCssLength16(h, 0));
      margin(s.MarginLeft, u"margin-left", px);
      margin(s.MarginRight, u"margin-right", px);
    }
    if (const u16string v = ANode->Attr(u"vspace"); Present(v)) {
      const float px = std::max(0.0f, ParseCssLength16(v, 0));
      margin(s.MarginTop, u"margin-top", px);
      margin(s.MarginBottom, u"margin-bottom", px);
    }
  }
  if (tag == u"table" && s.FloatKind == mfNone) {
    const u16string align = Lower(ANode->Attr(u"align"));
    if (align == u"left") s.FloatKind = mfLeft;
    else if (align == u"right") s.FloatKind = mfRight;
    else if (align == u"center") s.MarginLeftAuto = s.MarginRightAuto = true;
  }
  // A cell's nowrap attribute stands for white-space: nowrap; a declaration replaces it.
  if ((tag == u"td" || tag == u"th") && ANode->Attributes.IndexOfName(u"nowrap") >= 0 &&
      !HasCssDeclaration(styleAttr, u"white-space"))
    s.NoWrapText = true;
  {
    const u16string valign = Lower(ANode->Attr(u"valign"));
    if (valign == u"middle" || valign == u"center") s.VerticalAlign = mvaMiddle;
    else if (valign == u"bottom") s.VerticalAlign = mvaBottom;
    else if (valign == u"top" || valign == u"baseline") s.VerticalAlign = mvaTop;
  }
  if (is({u"canvas", u"col", u"colgroup", u"embed", u"iframe", u"img", u"input", u"object", u"table", u"td", u"th",
          u"video"})) {
    ApplyWidthAttribute(ANode->Attr(u"width"), s.WidthPx, s.WidthPercent, s.WidthIntrinsicSize, AParent.WidthPx);
    ApplyWidthAttribute(ANode->Attr(u"max-width"), s.MaxWidthPx, s.MaxWidthPercent, s.MaxWidthIntrinsicSize,
                        AParent.WidthPx);
    ApplyWidthAttribute(ANode->Attr(u"min-width"), s.MinWidthPx, s.MinWidthPercent, s.MinWidthIntrinsicSize,
                        AParent.WidthPx);
  }
  if (s.MinWidthPx > 0 && s.MaxWidthPx > 0) s.MinWidthPx = std::min(s.MinWidthPx, s.MaxWidthPx);
  if (s.WidthPx > 0 && s.MaxWidthPx > 0) s.WidthPx = std::min(s.WidthPx, s.MaxWidthPx);
  if (s.WidthPx > 0 && s.MinWidthPx > 0) s.WidthPx = std::max(s.WidthPx, s.MinWidthPx);
  if (is({u"canvas", u"embed", u"iframe", u"img", u"input", u"object", u"table", u"td", u"th", u"tr", u"video"})) {
    const u16string height = ANode->Attr(u"height"), minHeight = ANode->Attr(u"min-height");
    // A table's percentage is of its parent's set height, as the declaration's is; of none it is auto.
    if (Present(height) && s.HeightPx <= 0 && s.HeightIntrinsicSize.Kind == misNone)
      s.HeightPx = tag == u"table" ? ParseCssLength16(height, 0, std::max(0.0f, AParent.HeightPx))
                                   : ParseCssLength16(height, 0);
    if (Present(minHeight) && s.MinHeightPx <= 0 && s.MinHeightIntrinsicSize.Kind == misNone)
      s.MinHeightPx = ParseCssLength16(minHeight, 0);
  }
  // A picture's width and height attributes give its shape: a height left automatic follows the width.
  if (tag == u"img" && !s.HasAspectRatio) {
    const u16string w(Trim(ANode->Attr(u"width"))), h(Trim(ANode->Attr(u"height")));
    if (!w.empty() && !h.empty() && w.find(u'%') == u16string::npos && h.find(u'%') == u16string::npos) {
      const float pw = ParseCssLength16(w, 0), ph = ParseCssLength16(h, 0);
      if (pw > 0 && ph > 0) {
        s.HasAspectRatio = true;
        s.AspectRatioAuto = true;
        s.AspectRatioWidth = pw;
        s.AspectRatioHeight = ph;
      }
    }
  }
  {
    const u16string border = ANode->Attr(u"border");
    if (s.BorderWidth <= 0 && Present(border)) {
      s.BorderWidth = ParseCssLength16(border, 0);
      if (s.BorderWidth > 0) {
        AllEdges(s);
        // The attribute's border is outset in the text's colour; one of a given colour is solid.
        const bool colored = (s.BorderColor >> 24) != 0;
        if (!colored) s.BorderColor = s.FontColor;
        s.BorderSideWidths.fill(s.BorderWidth);
        s.BorderSideColors.fill(s.BorderColor);
        s.BorderDeclaredWidths.fill(s.BorderWidth);
        s.BorderWidthSetEdges = s.BorderEdges;
        s.BorderSideStyles.fill(colored ? hbsSolid : hbsOutset);
      }
    }
  }

  // A link of a fill or side paddings of its own is a button where it stands alone; beside text
  // on its line it is an inline box of that line (a mention), as any other inline element. So is
  // a plain inline link in a cell, paragraph or div: its paddings paint round its text and leave
  // that block's line as it is, whatever the cell or block paints.
  const bool plainInline = s.Display == mdInline && !s.IsInlineBlock && !Has(styleText, u"inline-block") &&
                           !Has(classText, u"button");
  if (tag == u"a" && (s.BackgroundColor != 0 || s.PaddingLeft > 0 || s.PaddingRight > 0 || Has(classText, u"button")) &&
      !(s.Display == mdInline && BesideLineText(ANode)) &&
      !(plainInline && (StandsInPlainCell(ANode, AParent) || StandsInPlainBlock(ANode, AParent))))
    s.Display = mdButton;
  if (Has(classText, u"expander") || Has(classText, u"hidden_module") || Has(classText, u"hiddenimg"))
    s.Display = mdHidden;
  // The auto side margins of a float count as 0.
  if (s.FloatKind != mfNone) s.MarginLeftAuto = s.MarginRightAuto = false;
  ApplyHtmlHidingRule(ANode, s, styleText);
  if (s.Display == mdInline && Has(styleText, u"inline-block")) {
    s.Display = mdBlock;
    s.IsInlineBlock = true;
  } else if (tag == u"table" && s.Display == mdBlock && Has(styleText, u"inline-block")) {
    s.Display = mdTable;
  }
  BlockifyAbsoluteInline(s);
  ClearTableRowBoxProperties(ANode, s);
  ClearTableCellMixedWidths(ANode, s);
  SettleBaselineRaise(s, AParent);
  return s;
}

void SettleBaselineRaise(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent) {
  if (AStyle.BaselineShiftKind == mbsPercent) {
    const float line = AStyle.LineHeightZero  ? 0.0f
                       : AStyle.LineHeight > 0 ? AStyle.LineHeight
                                               : NormalFaceLine(AStyle.FontFamily, AStyle.FontSize).Height();
    const float px = std::isfinite(line) ? AStyle.BaselineShiftSixteenths / 16.0f / 100.0f * line : 0.0f;
    AStyle.BaselineShiftKind = mbsLength;
    AStyle.BaselineShiftSixteenths = static_cast<int16_t>(std::lround(std::clamp(px, -1000.0f, 1000.0f) * 16));
  }
  // A block starts a line of its own; an inline block or picture is raised as a box, not as text,
  // but its relative offset moves it with its text as an inline box's does.
  const bool inlinePicture = AStyle.Display == mdImage && !AStyle.ReplacedIsBlock;
  if (AStyle.Display != mdInline && !AStyle.IsInlineBlock && !inlinePicture) {
    AStyle.BaselineRaise = AStyle.PaintLift = AStyle.PaintShift = 0;
    return;
  }
  // A relative offset moves the box and its text, not the line: top wins over bottom.
  const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  const float lift = AStyle.PositionKind != mpRelative ? 0.0f
                     : AStyle.HasPositionTop          ? -finite(AStyle.PositionTopPx)
                     : AStyle.HasPositionBottom       ? finite(AStyle.PositionBottomPx)
                                                      : 0.0f;
  AStyle.PaintLift = std::clamp(finite(AParent.PaintLift) + lift, -10000.0f, 10000.0f);
  // Left wins over right, unless the text runs right to left.
  const bool rightWins = AStyle.HasPositionRight && (!AStyle.HasPositionLeft || AStyle.TextDirection == mtdRtl);
  const float shift = AStyle.PositionKind != mpRelative ? 0.0f
                      : rightWins                       ? -finite(AStyle.PositionRightPx)
                      : AStyle.HasPositionLeft          ? finite(AStyle.PositionLeftPx)
                                                        : 0.0f;
  AStyle.PaintShift = std::clamp(finite(AParent.PaintShift) + shift, -10000.0f, 10000.0f);
  const float length = AStyle.BaselineShiftKind == mbsLength ? AStyle.BaselineShiftSixteenths / 16.0f : 0.0f;
  // A picture moves by a length of its own, as a box: its bottom edge stands that far off the
  // baseline of its parent, which super or sub text around it has moved.
  const float parentRaise = std::isfinite(AParent.BaselineRaise) ? AParent.BaselineRaise : 0.0f;
  if (inlinePicture) {
    AStyle.BaselineRaise = std::clamp(parentRaise + length, -1000.0f, 1000.0f);
    return;
  }
  if (AStyle.IsInlineBlock) {
    AStyle.BaselineRaise = 0;
    return;
  }
  // Browsers lift super by a third of the parent's font size and lower sub by a fifth, each plus a pixel.
  const float size = std::isfinite(AParent.FontSize) && AParent.FontSize > 0 ? AParent.FontSize : 16.0f;
  const float own = AStyle.BaselineShiftKind == mbsSuper ? size / 3 + 1
                    : AStyle.BaselineShiftKind == mbsSub ? -(size / 5 + 1)
                                                         : length;
  AStyle.BaselineRaise = std::clamp(parentRaise + own, -1000.0f, 1000.0f);
}
