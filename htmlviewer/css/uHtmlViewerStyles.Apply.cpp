// Declaration blocks applied to a resolved style: the one place where property names meet the
// record's fields, with the "!important" passes, the reset keywords and the deferred line height.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

using namespace std::string_view_literals;

namespace {

using std::u16string;
using std::u16string_view;
using TStyle = THtmlResolvedStyle;

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;

using zef::html::css_text::Has;
using zef::html::css_text::IsCssSpace;
using zef::html::css_text::IsQuote;
// Ignores the case of ASCII letters, so values can be compared without a lower-cased copy.
bool Is(u16string_view AValue, u16string_view AKeyword) { return AsciiSameText(AValue, AKeyword); }

// A whole trimmed text of an optional sign and decimal digits that fits 32 bits.
bool TryParseInt32(u16string_view AText, int32_t& AValue) {
  const u16string_view t = Trim(AText);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  // Catches an empty text as well as a sign with nothing after it.
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    v = v * 10 + (t[i] - u'0');
    // Lets 2147483648 through, because with a minus sign it is the smallest 32-bit value; the
    // range check after the loop refuses it without one.
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  // Written only on success, so callers that pass a field of the style keep its earlier value when
  // the text is no integer.
  AValue = static_cast<int32_t>(v);
  return true;
}

// Filled once for each call of ApplyCssDeclarations and then passed to each applier. The two flags
// tell whether a percentage worked out from these bases is final.
struct TApplyContext {
  float Width = 0;   // percent base of widths and horizontal offsets
  float Height = 0;  // of heights and vertical offsets
  float ParentFontSize = 0;  // base of em and per cent font sizes; 0: the record's own
  bool WidthIsContaining = false;   // Width is the parent's, not the box's own
  bool HeightIsContaining = false;  // and Height
};

using TApplier = void (*)(TStyle&, const u16string& AValue, const u16string& ALower, const TApplyContext&);

// Serves "align-self" and the first half of "place-self". The value auto clears only the flag; the
// stored alignment stays and is the fallback for the next value.
void ApplyAlignSelf(TStyle& s, u16string_view v) {
  if (Is(Trim(v), u"auto")) {
    s.HasFlexAlignSelf = false;
    return;
  }
  s.HasFlexAlignSelf = true;
  s.FlexAlignSelf = ParseCssItemAlignment(v, s.FlexAlignSelf);
}

// The same rule for the inline axis, used by "justify-self" and the second half of "place-self".
void ApplyJustifySelf(TStyle& s, u16string_view v) {
  if (Is(Trim(v), u"auto")) {
    s.HasGridJustifySelf = false;
    return;
  }
  s.HasGridJustifySelf = true;
  s.GridJustifySelf = ParseCssItemAlignment(v, s.GridJustifySelf);
}

// "width", "min-width" and "max-width" share one rule on their own three fields.
// An em counts the element's own font size (16 while it has none).
void ApplyWidthLike(THtmlIntrinsicSizeSpec& ASpec, float& APercent, float& APx, THtmlPercentExtras& AExtras,
                    THtmlPercentExtraSlot ASlot, const u16string& v, const TApplyContext& c, bool ANoneClears,
                    float AFontSize) {
  // An intrinsic size, a percentage and a pixel width exclude each other. Each way out clears what
  // it does not set, so nothing of an earlier declaration is left beside the new one.
  const u16string_view t = Trim(v);
  // Emptied before anything else, so a plain width after a mixed calc() does not keep the pixels
  // of the calc().
  AExtras.Set(ASlot, THtmlPercentExtra());
  // The keyword none clears "min-width" and "max-width"; for "width" it is not taken as a keyword
  // here.
  if (Is(t, u"auto") || (ANoneClears && Is(t, u"none"))) {
    ClearIntrinsicSizeSpec(ASpec);
    APercent = 0;
    APx = 0;
    return;
  }
  if (TryParseCssIntrinsicSize(v, ASpec, c.Width)) {
    APercent = 0;
    APx = 0;
    return;
  }
  ClearIntrinsicSizeSpec(ASpec);
  // A percentage with pixels beside it is kept as declared for the containing block: the parent's
  // declared width taken below is not always that block's, and in a cell there is none.
  float percent = 0;
  // Receives the pixel part that stands beside the percentage; em parts of it count 16 pixels each
  // while the font size is not positive.
  THtmlPercentExtra extra;
  const bool mixed = TryParseCssPercentLength(v, percent, extra, AFontSize > 0 ? AFontSize : 16, true);
  // The mixed value is only recorded here. The code still goes on to fill the percentage or pixel
  // field, which then stands beside the extra.
  if (mixed && !extra.Empty()) {
    extra.Percent = percent;
    AExtras.Set(ASlot, extra);
  }
  // A calc() whose pixels come to nothing (calc(33.3333% + 0px)) is its percentage.
  if (mixed && extra.Empty() && percent > 0) {
    APercent = percent;
    APx = 0;
    return;
  }
  // The percentage is tried first, and the value is read as a length only when that gives 0. At
  // most one of the two fields is therefore set: "50%" leaves 50 and 0.
  APercent = ParseCssPercent(v);
  APx = APercent == 0 ? ParseCssLength(v, 0, c.Width, AFontSize > 0 ? AFontSize : 16) : 0;
}

// The order behind each side index in this code: 0 is top, 1 right, 2 bottom and 3 left, for
// styles, widths and colours alike.
constexpr THtmlBorderEdge kSides[4] = {hbeTop, hbeRight, hbeBottom, hbeLeft};

// A border-style keyword, or false for a word that is none.
bool TryParseBorderStyle(u16string_view ALower, THtmlBorderStyleKind& AKind) {
  static constexpr std::pair<u16string_view, THtmlBorderStyleKind> kWords[] = {
      {u"none", hbsNone},     {u"hidden", hbsHidden}, {u"solid", hbsSolid}, {u"dashed", hbsDashed},
      {u"dotted", hbsDotted}, {u"double", hbsDouble}, {u"groove", hbsGroove}, {u"ridge", hbsRidge},
      {u"inset", hbsInset},   {u"outset", hbsOutset}};
  // The words are compared exactly, so the caller has to pass lower-cased text.
  const u16string_view t = Trim(ALower);
  for (const auto& [word, kind] : kWords)
    if (t == word) {
      AKind = kind;
      return true;
    }
  return false;
}

// The style a border shorthand names (none when it names none: the shorthand resets it); false
// when a word of it is neither a style, a width nor a colour, which leaves the declaration out.
// A number with no unit other than zero: the width longhands read it as pixels in quirks mode, the
// border shorthands never do, and browsers drop the whole declaration.
bool IsUnitlessNonZeroNumber(u16string_view AToken) {
  // Steps over one sign. "2" and "+1.5" count as such numbers, "0" and "0.0" do not, and "2px"
  // fails at its first letter.
  size_t i = !AToken.empty() && (AToken[0] == u'+' || AToken[0] == u'-') ? 1 : 0;
  bool digits = false, nonZero = false, dot = false;
  for (; i < AToken.size(); ++i) {
    const char16_t ch = AToken[i];
    if (ch == u'.' && !dot) dot = true;
    else if (ch >= u'0' && ch <= u'9') {
      digits = true;
      nonZero = nonZero || ch != u'0';
    } else return false;
  }
  return digits && nonZero;
}

// Tells two results apart: the return value says whether the declaration counts at all, AKind
// which style it sets. A width and a colour without a style are valid and give hbsNone, which
// takes the border away.
bool TryParseBorderShorthandStyle(u16string_view ALower, THtmlBorderStyleKind& AKind) {
  AKind = hbsNone;
  bool styled = false, valid = true;
  const std::vector<u16string> tokens = SplitCssValueTokens(ALower, false);
  for (const u16string& token : tokens) {
    // Comes before the style test, so that even "solid 2" is dropped although it names a style.
    if (IsUnitlessNonZeroNumber(token)) return false;
    THtmlBorderStyleKind kind = hbsNone;
    if (TryParseBorderStyle(token, kind)) {
      // The first style named wins; later ones are passed over.
      if (!styled) AKind = kind;
      styled = true;
      continue;
    }
    THtmlBorderSideWidths widths{};
    TAlphaColor color = 0;
    // One word that is neither width nor colour is enough to spoil a shorthand with no style, so
    // the flag is never set back.
    if (!TryParseCssBorderSideWidths(token, widths) && !TryExtractCssBorderColor(token, 0, color)) valid = false;
  }
  // A style keeps the declaration whatever else it holds.
  return styled || (valid && !tokens.empty());
}

// A border style with no width given anywhere draws the initial width, medium.
constexpr float kMediumBorderWidth = 3;

// Hidden and none differ as keywords but are alike for the space a border takes.
bool DrawsBorder(THtmlBorderStyleKind AKind) { return AKind != hbsNone && AKind != hbsHidden; }

// The used border of the declared sides: a side whose style is none or hidden takes no width.
void DeriveBorder(const TStyle& s, float& AWidth, THtmlBorderEdges& AEdges, THtmlBorderSideWidths& ASides,
                  bool& ADashed) {
  // Starts from nothing and reads only the declared sides. That lets SettleBorder write the result
  // into the style and TakeBorderSides compare it with what the style holds.
  AWidth = 0;
  AEdges = {};
  ASides = {};
  ADashed = false;
  for (size_t k = 0; k < 4; ++k) {
    // The declared width is not touched here. A "border-width:5px" before "border-style:solid"
    // shows nothing at first and gives 5 pixels once the style is there.
    if (!DrawsBorder(s.BorderSideStyles[k])) continue;
    // A width counts only if it was given; the set of edges tells a declared 0 from no width at
    // all, which means medium.
    float w = s.BorderWidthSetEdges.Contains(kSides[k]) ? s.BorderDeclaredWidths[k] : kMediumBorderWidth;
    // Written this way round so that a value that is not a number is left out too.
    if (!(w > 0)) continue;
    // Browsers draw borders on whole pixels: a width is cut down to one, and a thinner one is one.
    w = w < 1 ? 1.0f : std::floor(w + 1e-4f);
    // The small amount added before cutting absorbs rounding errors: 2.99995 becomes 3, while 2.7
    // becomes 2 and 0.4 becomes 1.
    ASides[k] = w;
    AEdges.Include(kSides[k]);
    // The single width is that of the widest side, and one dashed or dotted side sets the flag for
    // the whole border.
    AWidth = std::max(AWidth, w);
    ADashed = ADashed || s.BorderSideStyles[k] == hbsDashed || s.BorderSideStyles[k] == hbsDotted;
  }
}

// Before a border declaration: the declared sides, taken again from the used border when
// something else set that (the defaults of an element, a border attribute).
void TakeBorderSides(TStyle& s) {
  // Works out what the declared sides would give and compares it with the used border. If both
  // agree, nothing else has written to the border and the declared sides can be trusted as they
  // are.
  float width = 0;
  THtmlBorderEdges edges;
  THtmlBorderSideWidths sides;
  bool dashed = false;
  DeriveBorder(s, width, edges, sides, dashed);
  if (width == s.BorderWidth && edges == s.BorderEdges && sides == s.BorderSideWidths && dashed == s.BorderDashed)
    return;
  // With no used width and no style declared there is nothing to take over, and returning here
  // keeps widths that were declared ahead of their style.
  if (!(s.BorderWidth > 0) && s.BorderSideStyles == THtmlBorderSideStyles{}) return;
  // When no side has a width of its own, the single width stands for each side that has a border.
  const bool sided = std::any_of(s.BorderSideWidths.begin(), s.BorderSideWidths.end(), [](float w) { return w > 0; });
  // The used border replaces the declared one completely, since a mixture of both would give sides
  // that neither of them had.
  s.BorderSideStyles = {};
  s.BorderDeclaredWidths = {};
  s.BorderWidthSetEdges = {};
  for (size_t k = 0; k < 4; ++k) {
    const float w = sided ? s.BorderSideWidths[k] : s.BorderWidth;
    // An empty set of edges with a width is a border all round.
    if (!(s.BorderWidth > 0) || !(w > 0) || !(s.BorderEdges.Empty() || s.BorderEdges.Contains(kSides[k]))) continue;
    // The used border has one flag for dashes and no style per side, so a side can only come back
    // as dashed or solid.
    s.BorderSideStyles[k] = s.BorderDashed ? hbsDashed : hbsSolid;
    s.BorderDeclaredWidths[k] = w;
    s.BorderWidthSetEdges.Include(kSides[k]);
  }
}

// After a border declaration: the used border from the declared sides.
void SettleBorder(TStyle& s) { DeriveBorder(s, s.BorderWidth, s.BorderEdges, s.BorderSideWidths, s.BorderDashed); }

// Marks the side as given along with the width, so that a declared width of 0 is not replaced by
// the medium one.
void SetBorderSideWidth(TStyle& s, size_t ASide, float AWidth) {
  s.BorderDeclaredWidths[ASide] = AWidth;
  s.BorderWidthSetEdges.Include(kSides[ASide]);
}

// A side's width as a declaration gives it: a length or thin, medium, thick; false when it is none.
bool TryParseBorderSideWidth(const u16string& v, float& AWidth) {
  THtmlBorderSideWidths sides{};
  // One word only: a list such as "1px 2px" belongs to the "border-width" shorthand and is not
  // split over the sides here.
  if (SplitCssValueTokens(v, false).size() == 1 && TryParseCssBorderSideWidths(v, sides)) {
    AWidth = sides[0];
    return true;
  }
  // The fallback of -1 marks a text that is no length; the test after it refuses that, negative
  // widths and values that are not numbers.
  const float w = ParseCssLength16(v, -1);
  if (!(w >= 0)) return false;
  AWidth = w;
  return true;
}

// "border-top" and the other sides' shorthands: style, width and colour of one side, each
// reset to its initial value when the value leaves it out.
void ApplyBorderSide(TStyle& s, const u16string& v, const u16string& lv, int ASide) {
  // The style is checked before anything changes, so an invalid shorthand leaves all sides as they
  // were.
  THtmlBorderStyleKind kind = hbsNone;
  if (!TryParseBorderShorthandStyle(lv, kind)) return;
  // Has to come before the first change. The other three sides may exist only in the used border,
  // from an element's defaults for example, and would be lost when SettleBorder derives it anew.
  TakeBorderSides(s);
  s.BorderSideStyles[ASide] = kind;
  // Without a readable width the side is taken out of the set, and DeriveBorder then gives it the
  // medium width of 3 whatever width was declared earlier.
  float w = kMediumBorderWidth;
  if (TryParseCssBorderWidth(v, w, kMediumBorderWidth)) SetBorderSideWidth(s, ASide, w);
  else s.BorderWidthSetEdges.Exclude(kSides[ASide]);
  // A side that is not drawn gives up its own colour; the shared border colour stays as it is.
  if (!DrawsBorder(kind)) s.BorderSideColors[ASide] = 0;
  else {
    // Starts with the text colour as it stands at this moment, which is kept when the shorthand
    // names no colour.
    TAlphaColor color = s.FontColor;
    TryExtractCssBorderColor(v, s.FontColor, color);
    // The single colour follows whichever side was declared last.
    s.BorderColor = color;
    s.BorderSideColors[ASide] = color;
    s.BorderColorSet = true;
  }
  SettleBorder(s);
}

// Changes the style alone: unlike the side's shorthand it keeps a width declared before, and it
// keeps the colours once one has been given.
void ApplyBorderSideStyle(TStyle& s, const u16string& lv, int ASide) {
  THtmlBorderStyleKind kind = hbsNone;
  if (!TryParseBorderStyle(lv, kind)) return;
  TakeBorderSides(s);
  s.BorderSideStyles[ASide] = kind;
  // A border whose colour was never given is drawn in the text's colour (currentColor).
  if (!s.BorderColorSet) {
    // The flag that a colour was given stays off, so the next style declaration takes the text
    // colour again as it is by then.
    s.BorderColor = s.FontColor;
    s.BorderSideColors[ASide] = s.FontColor;
  }
  SettleBorder(s);
}

// The width is stored even for a side that has no style yet; DeriveBorder lets it show as soon as
// one is declared.
void ApplyBorderSideWidth(TStyle& s, const u16string& v, int ASide) {
  float w = 0;
  if (!TryParseBorderSideWidth(v, w)) return;
  TakeBorderSides(s);
  SetBorderSideWidth(s, static_cast<size_t>(ASide), w);
  SettleBorder(s);
}

// Needs neither TakeBorderSides nor SettleBorder, because colours play no part in the derived
// border. The side's present colour is the fallback for the parser.
void ApplyBorderSideColor(TStyle& s, const u16string& v, int ASide) {
  const TAlphaColor color =
      Is(Trim(v), u"currentcolor") ? s.FontColor : ParseCssColor(v, s.BorderSideColors[ASide]);
  s.BorderSideColors[ASide] = color;
  s.BorderColor = color;
  s.BorderColorSet = true;
}

// The value auto means not placed and clears the pixels as well, so an offset that comes later
// does not start from an old fallback.
void ApplyOffset(bool& AHas, float& APx, const u16string& v, float ABase) {
  if (Is(Trim(v), u"auto")) {
    AHas = false;
    APx = 0;
    return;
  }
  AHas = true;
  APx = ParseCssLength16(v, APx, ABase);
}

// The pixels against the base known here; without one, the share of the containing block's width
// that layout takes.
void ApplyPercentOffset(bool& AHas, float& APx, bool& AIsPercent, float& APercent, const u16string& v, float ABase,
                        bool ABaseIsContaining) {
  // The pixels are always worked out first, so a result is there even when the percentage is kept
  // as well.
  ApplyOffset(AHas, APx, v, ABase);
  const u16string_view t = Trim(v);
  // The share is kept only when the base was not the containing block's. With one of 400 pixels
  // "left:25%" is settled as 100 pixels; without it, 25 is kept for layout.
  AIsPercent = AHas && !ABaseIsContaining && !t.empty() && t.back() == u'%';
  // Against a base of 100 the length of a percentage is the number itself: "25%" gives 25.
  const float percent = AIsPercent ? ParseCssLength16(t, 0, 100) : 0.0f;
  // The limits bound what layout later multiplies, and a value that is not finite is dropped
  // together with its flag.
  APercent = std::isfinite(percent) ? std::clamp(percent, -100000.0f, 100000.0f) : 0.0f;
  if (!std::isfinite(percent)) AIsPercent = false;
}

// The neutral transform: scales are factors and so go back to 1, while moves and angles go back to
// 0.
void ResetTransform(TStyle& s) {
  s.TransformTranslateX = s.TransformTranslateY = 0;
  s.TransformRotationDeg = s.TransformSkewXDeg = s.TransformSkewYDeg = 0;
  s.TransformScaleX = s.TransformScaleY = 1;
}

// One corner's radius: a length, or a share of the box of at least half, which rounds it fully.
float CssCornerRadius(u16string_view AValue, float ADefault) {
  const u16string_view k = Trim(AValue);
  if (!k.empty() && k.back() == u'%' && ParseCssPercent(u16string(k)) >= 50) return 10000;
  return ParseCssLength16(k, ADefault);
}

// Corners of one radius keep the single radius; others keep each corner's and the largest.
void SetCssCornerRadii(TStyle& s, const THtmlCornerRadii& ARadii) {
  THtmlCornerRadii r = ARadii;
  // Negative radii and values that are not finite become 0, so the comparison and the maximum
  // below work on plain numbers.
  for (float& v : r) v = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
  // Four times 4 is stored as the single radius 4 with empty corners; 4, 0, 0, 0 keeps the corners
  // and has 4 as the single radius too. Empty corners thus mean that the single radius holds for
  // all four.
  s.BorderRadius = *std::max_element(r.begin(), r.end());
  if (std::all_of(r.begin(), r.end(), [&](float v) { return v == r[0]; }))
    s.BorderCornerRadii = {};
  else
    s.BorderCornerRadii = r;
}

// A longhand corner radius; a second (vertical) radius is not kept.
void SetCssCornerRadius(TStyle& s, size_t ACorner, const u16string& ALower) {
  const u16string_view k = Trim(ALower);
  THtmlCornerRadii r = s.BorderCornerRadii;
  // Empty corners are filled from the single radius first. After "border-radius:6px" a
  // "border-top-left-radius:0" gives 0, 6, 6, 6 and does not make the other corners square.
  if (r == THtmlCornerRadii{}) r.fill(std::max(0.0f, s.BorderRadius));
  // Reads up to the first space; without one the whole text is the radius.
  r[ACorner] = CssCornerRadius(k.substr(0, std::min(k.size(), k.find(u' '))), 0);
  SetCssCornerRadii(s, r);
}

using TApplierTable = std::unordered_map<u16string, TApplier>;

// The parameter list shared by the appliers. The lambdas capture nothing, which is what lets them
// turn into the plain function pointers of the table; a "return" inside one leaves only that
// declaration.
#define ZEF_A [](TStyle & s, const u16string& v, const u16string& lv, const TApplyContext& c)

// Built on first use and only read afterwards; the language makes this first build happen once
// even with several threads. The keys are lower-case, as the names ApplyCssDeclarations looks up.
const TApplierTable& Appliers() {
  static const TApplierTable table = [] {
    TApplierTable t;
    auto add = [&t](std::initializer_list<const char16_t*> names, TApplier f) {
      // A name that is already in the table is not replaced, so of two entries for one property
      // the first one counts.
      for (const char16_t* n : names) t.emplace(n, f);
    };
    // The inline-block, inline-table and flow-root flags are set afresh for each value, so a later
    // "display:block" undoes an earlier "inline-block". A keyword not listed leaves Display itself
    // alone.
    add({u"display"}, ZEF_A {
      (void)v; (void)c;
      s.IsInlineBlock = false;
      const u16string_view k = Trim(lv);
      s.IsInlineTable = k == u"inline-table";
      s.IsFlowRoot = k == u"flow-root";
      if (k == u"none") s.Display = mdHidden;
      // A rule is a block already: display:block keeps it a rule (flow-root too, which holds floats
      // it has none of).
      else if (k == u"block" || k == u"flow-root") s.Display = s.Display == mdRule ? mdRule : mdBlock;
      else if (k == u"flex" || k == u"inline-flex") {
        s.Display = mdBlock;
        s.IsFlexContainer = true;
        s.IsGridContainer = false;
        s.FlexDirection = mfdRow;
      } else if (k == u"grid" || k == u"inline-grid") {
        // A box is a flex or a grid container, never both, so each of the two branches switches
        // the other flag off.
        s.Display = mdBlock;
        s.IsFlexContainer = false;
        s.IsGridContainer = true;
      } else if (k == u"inline") s.Display = mdInline;
      else if (k == u"inline-block" || k == u"inline-table") {
        // Inside it is laid out as a block, and the flag alone says that it stands in a line. For
        // "inline-table" IsInlineTable is set in addition.
        s.Display = mdBlock;
        s.IsInlineBlock = true;
      } else if (k == u"table") s.Display = mdTable;
      else if (k == u"table-row") s.Display = mdTableRow;
      else if (k == u"table-cell") s.Display = mdTableCell;
    });
    // Only the axis is kept: the reversed values count like their plain forms, and other words
    // give a row.
    add({u"flex-direction"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.FlexDirection = (k == u"column" || k == u"column-reverse") ? mfdColumn : mfdRow;
    });
    // Looks for "wrap" anywhere in the value, which takes in "wrap-reverse", and so has to exclude
    // "nowrap" by name.
    add({u"flex-wrap"}, ZEF_A {
      (void)v; (void)c;
      s.FlexWrap = Has(lv, u"wrap") && Trim(lv) != u"nowrap" ? mfwWrap : mfwNoWrap;
    });
    add({u"flex-flow"}, ZEF_A { (void)lv; (void)c; ApplyCssFlexFlow(v, s); });
    // For "10px 20px" the rows get 10 and the columns 20. The column part is handed on twice, once
    // to ApplyCssColumnGap and once to the grid's own field, and both have to follow each
    // declaration.
    add({u"gap"}, ZEF_A {
      (void)lv; (void)c;
      // The row gap first, then the column gap; one value sets both.
      u16string rowGap, columnGap;
      SplitCssPlaceShorthand(v, rowGap, columnGap);
      ApplyCssColumnGap(columnGap, s);
      s.GridColumnGap = ParseCssLength16(columnGap, s.GridColumnGap);
      s.GridRowGap = ParseCssLength16(rowGap, s.GridRowGap);
    });
    // Sets the same two places as the column part of "gap".
    add({u"column-gap"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssColumnGap(v, s);
      s.GridColumnGap = ParseCssLength16(v, s.GridColumnGap);
    });
    add({u"row-gap"}, ZEF_A { (void)lv; (void)c; s.GridRowGap = ParseCssLength16(v, s.GridRowGap); });
    add({u"justify-content"}, ZEF_A { (void)lv; (void)c; s.FlexJustify = ParseCssContentDistribution(v, s.FlexJustify); });
    add({u"align-content"}, ZEF_A {
      (void)lv; (void)c;
      s.GridAlignContent = ParseCssContentDistribution(v, s.GridAlignContent);
    });
    // The present value is the parser's fallback, a pattern that the alignment properties here
    // share.
    add({u"align-items"}, ZEF_A { (void)lv; (void)c; s.FlexAlignItems = ParseCssItemAlignment(v, s.FlexAlignItems); });
    add({u"justify-items"}, ZEF_A {
      (void)lv; (void)c;
      s.GridJustifyItems = ParseCssItemAlignment(v, s.GridJustifyItems);
    });
    add({u"grid-auto-flow"}, ZEF_A { (void)lv; (void)c; ApplyCssGridAutoFlow(v, s); });
    // Track lists are kept as trimmed text and are not interpreted here; the same goes for the
    // grid templates below.
    add({u"grid-auto-columns"}, ZEF_A { (void)lv; (void)c; s.GridAutoColumnsText = u16string(Trim(v)); });
    add({u"grid-auto-rows"}, ZEF_A { (void)lv; (void)c; s.GridAutoRowsText = u16string(Trim(v)); });
    add({u"align-self"}, ZEF_A { (void)lv; (void)c; ApplyAlignSelf(s, v); });
    add({u"justify-self"}, ZEF_A { (void)lv; (void)c; ApplyJustifySelf(s, v); });
    // The first part goes to the block axis and the second to the inline axis, into the same
    // fields as "align-content" and "justify-content". Whichever of shorthand and longhand comes
    // later therefore wins.
    add({u"place-content"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssPlaceShorthand(v, a, b);
      s.GridAlignContent = ParseCssContentDistribution(a, s.GridAlignContent);
      s.FlexJustify = ParseCssContentDistribution(b, s.FlexJustify);
    });
    add({u"place-items"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssPlaceShorthand(v, a, b);
      s.FlexAlignItems = ParseCssItemAlignment(a, s.FlexAlignItems);
      s.GridJustifyItems = ParseCssItemAlignment(b, s.GridJustifyItems);
    });
    // Goes through the same two helpers as the longhands, so auto works in either half on its own.
    add({u"place-self"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssPlaceShorthand(v, a, b);
      ApplyAlignSelf(s, a);
      ApplyJustifySelf(s, b);
    });
    // A negative factor is raised to 0, here and for "flex-shrink".
    add({u"flex-grow"}, ZEF_A { (void)lv; (void)c; s.FlexGrow = std::max(0.0f, ParseCssLengthPx(v, s.FlexGrow)); });
    add({u"flex-shrink"}, ZEF_A {
      (void)lv; (void)c;
      s.FlexShrink = std::max(0.0f, ParseCssLengthPx(v, s.FlexShrink));
    });
    add({u"flex-basis"}, ZEF_A { (void)lv; (void)c; ApplyCssFlexBasis(v, s); });
    // Takes whole numbers only: "1.5" does not parse and leaves the earlier order in place.
    add({u"order"}, ZEF_A { (void)lv; (void)c; TryParseInt32(v, s.FlexOrder); });
    add({u"flex"}, ZEF_A { (void)lv; (void)c; ApplyCssFlexShorthand(v, s); });
    add({u"grid-template-columns"}, ZEF_A { (void)lv; (void)c; s.GridTemplateColumnsText = u16string(Trim(v)); });
    add({u"grid-template-rows"}, ZEF_A { (void)lv; (void)c; s.GridTemplateRowsText = u16string(Trim(v)); });
    add({u"grid-template-areas"}, ZEF_A { (void)lv; (void)c; s.GridTemplateAreasText = u16string(Trim(v)); });
    add({u"grid-template"}, ZEF_A { (void)lv; (void)c; ApplyCssGridTemplate(v, s); });
    // Fills start, end and span in one go, whereas the properties for a single line further down
    // touch only their own end of the area.
    add({u"grid-column"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssGridLinePair(v, s.GridColumnStart, s.GridColumnEnd, s.GridColumnEndIsSpan, s.GridColumnSpan);
    });
    add({u"grid-row"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssGridLinePair(v, s.GridRowStart, s.GridRowEnd, s.GridRowEndIsSpan, s.GridRowSpan);
    });
    // The parser reports a span as well, but only the end line has a field for it, so it goes into
    // a local here.
    add({u"grid-column-start"}, ZEF_A {
      (void)lv; (void)c;
      bool span = false;
      ParseCssGridLine(v, s.GridColumnStart, span);
    });
    add({u"grid-row-start"}, ZEF_A {
      (void)lv; (void)c;
      bool span = false;
      ParseCssGridLine(v, s.GridRowStart, span);
    });
    add({u"grid-column-end"}, ZEF_A { (void)lv; (void)c; ParseCssGridLine(v, s.GridColumnEnd, s.GridColumnEndIsSpan); });
    add({u"grid-row-end"}, ZEF_A { (void)lv; (void)c; ParseCssGridLine(v, s.GridRowEnd, s.GridRowEndIsSpan); });
    add({u"grid-area"}, ZEF_A { (void)lv; (void)c; ApplyCssGridArea(v, s); });
    // Relative sizes count from the parent's font size and not from what an earlier rule gave this
    // element. With a parent of 20 and an earlier rule of 30, "1.5em" gives 30 and not 45. The
    // result is held between 1 and 144.
    add({u"font-size"}, ZEF_A {
      (void)lv;
      const float parent = c.ParentFontSize > 0 ? c.ParentFontSize : s.FontSize;
      s.FontSize = std::clamp(ParseCssFontSize(v, s.FontSize, parent), 1.0f, 144.0f);
      s.FontSizeFromLegacyFontTag = false;
      // The keyword medium is the default size again: the monospace face's smaller one applies below it.
      s.FontSizeDeclared = !AsciiSameText(Trim(v), u"medium");
    });
    add({u"font-family"}, ZEF_A { (void)lv; (void)c; s.FontFamily = NormalizeCssFontFamilyList(v); });
    // Two fields come from one value: "bold" sets Bold and leaves the number 0, while "700" sets
    // Bold and 700. A FontWeight of 0 thus means that no usable number was given.
    add({u"font-weight"}, ZEF_A {
      (void)v; (void)c;
      int32_t weight = 0;
      s.Bold = Trim(lv) == u"bold" || (TryParseInt32(lv, weight) && weight >= 600);
      s.FontWeight = static_cast<int16_t>(TryParseInt32(lv, weight) && weight >= 1 && weight <= 1000 ? weight : 0);
    });
    add({u"font-style"}, ZEF_A { (void)v; (void)c; s.Italic = Trim(lv) == u"italic"; });
    // A line height inside the shorthand needs more than this: ApplyCssDeclarations notes its text
    // after the applier has run.
    add({u"font"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssFontShorthand(v, s);
      s.FontSizeFromLegacyFontTag = false;
      s.FontSizeDeclared = true;
    });
    add({u"text-decoration", u"text-decoration-line"}, ZEF_A {
      (void)v; (void)c;
      if (Has(lv, u"none")) {
        // The word none clears both lines, whatever else the value holds.
        s.Underline = false;
        s.StrikeThrough = false;
      } else {
        // Both are set from the same value, so "underline line-through" gives two lines, and
        // "underline" alone takes an earlier strike-through away.
        s.Underline = Has(lv, u"underline");
        s.StrikeThrough = Has(lv, u"line-through");
      }
    });
    // Three independent flags describe the keyword: "pre" sets all of them, "pre-wrap" keeps
    // spaces and breaks, "pre-line" keeps only breaks, and "nowrap" only forbids wrapping. Other
    // words clear all three.
    add({u"white-space"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.PreserveWhitespace = k == u"pre" || k == u"pre-wrap";
      s.PreserveLineBreaks = k == u"pre" || k == u"pre-wrap" || k == u"pre-line";
      s.NoWrapText = k == u"nowrap" || k == u"pre";
    });
    add({u"text-transform"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.TextTransform = k == u"uppercase"    ? mttUppercase
                        : k == u"lowercase"  ? mttLowercase
                        : k == u"capitalize" ? mttCapitalize
                                             : mttNone;
    });
    add({u"letter-spacing"}, ZEF_A {
      (void)c;
      // An em is the element's own font size, as a browser resolves it.
      s.LetterSpacing = Trim(lv) == u"normal" ? 0 : ParseCssLength(v, s.LetterSpacing, 0, s.FontSize > 0 ? s.FontSize : 16);
    });
    add({u"word-spacing"}, ZEF_A {
      (void)c;
      s.WordSpacing = Trim(lv) == u"normal" ? 0 : ParseCssLength(v, s.WordSpacing, 0, s.FontSize > 0 ? s.FontSize : 16);
    });
    // The last character decides: "4" ends in a digit and counts spaces, "20px" does not and is a
    // length. An empty or unreadable value changes nothing.
    add({u"tab-size", u"-moz-tab-size"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k.empty()) return;
      if (k.back() >= u'0' && k.back() <= u'9') {
        // A plain number counts spaces; a negative one is invalid.
        const float n = ParseCssLength(k, -1, 0, 0);
        // The two fields exclude each other; the one not used is set to 0 so that an older
        // declaration does not show through.
        if (n >= 0 && std::isfinite(n)) {
          s.TabSize = n;
          s.TabSizePx = 0;
        }
      } else if (const float px = ParseCssLength(k, -1, 0, s.FontSize > 0 ? s.FontSize : 16); px >= 0 && std::isfinite(px)) {
        s.TabSizePx = px;
        s.TabSize = 0;
      }
    });
    add({u"word-break"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k == u"break-all") s.WordBreakKind = mwbBreakAll;
      else if (k == u"keep-all") s.WordBreakKind = mwbKeepAll;
      else {
        s.WordBreakKind = mwbNormal;
        // The legacy break-word is normal breaking with overflow-wrap:anywhere: a word may be cut
        // where no line holds it, and its pieces count for the min-content width.
        if (k == u"break-word") s.OverflowWrapKind = mowAnywhere;
      }
    });
    // A word that is neither of the two named ones goes back to normal, which also ends what a
    // legacy "word-break" may have set before.
    add({u"overflow-wrap", u"word-wrap"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.OverflowWrapKind = k == u"anywhere" ? mowAnywhere : k == u"break-word" ? mowBreakWord : mowNormal;
    });
    // Chromium leaves -webkit-hyphens alone: only the plain property counts.
    add({u"hyphens"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k == u"none") s.Hyphens = mhyNone;
      else if (k == u"manual") s.Hyphens = mhyManual;
      else if (k == u"auto") s.Hyphens = mhyAuto;
    });
    add({u"color"}, ZEF_A { (void)lv; (void)c; s.FontColor = ParseCssColor(v, s.FontColor); });
    // A shorthand starts over: image and gradient of earlier declarations go even when the new
    // value names only a colour, and a colour left out falls back to 0.
    add({u"background"}, ZEF_A {
      (void)c;
      s.BackgroundImageUrl.clear();
      std::vector<THtmlLinearGradientStop> stops;
      float angle = s.LinearGradientAngleDeg;
      s.HasLinearGradient = TryParseCssLinearGradient(v, angle, stops);
      if (s.HasLinearGradient) {
        s.LinearGradientAngleDeg = angle;
        s.LinearGradientStops = std::move(stops);
      } else {
        // 180 degrees is the direction CSS uses when a gradient names none, from top to bottom.
        s.LinearGradientAngleDeg = 180;
        s.LinearGradientStops.clear();
      }
      if (Has(lv, u"url(")) s.BackgroundImageUrl = ExtractCssUrl(v);
      s.BackgroundColor = ParseCssBackgroundColor(v, s.FontColor, 0);
      s.BackgroundRepeat = ParseCssBackgroundRepeat(v, s.BackgroundRepeat);
      const u16string size = ExtractBackgroundShorthandSize(v);
      if (!size.empty()) ApplyCssBackgroundSize(size, s);
      ApplyCssBackgroundPosition(v, s);
    });
    // Leaves an image or gradient in place, unlike the shorthand.
    add({u"background-color"}, ZEF_A {
      (void)c;
      s.BackgroundColor = Trim(lv) == u"currentcolor" ? s.FontColor : ParseCssColor(v, s.BackgroundColor);
    });
    add({u"background-image"}, ZEF_A {
      (void)lv; (void)c;
      std::vector<THtmlLinearGradientStop> stops;
      float angle = s.LinearGradientAngleDeg;
      s.HasLinearGradient = TryParseCssLinearGradient(v, angle, stops);
      if (s.HasLinearGradient) {
        // Gradient and image file take each other's place, so each branch clears the other one.
        // The background colour is not touched.
        s.LinearGradientAngleDeg = angle;
        s.LinearGradientStops = std::move(stops);
        s.BackgroundImageUrl.clear();
      } else {
        s.LinearGradientAngleDeg = 180;
        s.LinearGradientStops.clear();
        s.BackgroundImageUrl = ExtractCssUrl(v);
      }
    });
    add({u"background-size"}, ZEF_A { (void)lv; (void)c; ApplyCssBackgroundSize(v, s); });
    add({u"background-repeat"}, ZEF_A {
      (void)lv; (void)c;
      s.BackgroundRepeat = ParseCssBackgroundRepeat(v, s.BackgroundRepeat);
    });
    add({u"background-position"}, ZEF_A { (void)lv; (void)c; ApplyCssBackgroundPosition(v, s); });
    add({u"background-position-x"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssBackgroundPosition(v, s);
      s.BackgroundPositionY = mbpAuto;
      s.HasBackgroundPositionYPercent = s.HasBackgroundPositionYPx = false;
      s.BackgroundPositionYPercent = s.BackgroundPositionYPx = 0;
    });
    add({u"background-position-y"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssBackgroundPosition(v, s);
      s.BackgroundPositionX = mbpAuto;
      s.HasBackgroundPositionXPercent = s.HasBackgroundPositionXPx = false;
      s.BackgroundPositionXPercent = s.BackgroundPositionXPx = 0;
    });
    // The value fill is also the result for words not listed.
    add({u"object-fit"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.ObjectFit = k == u"contain"      ? mofContain
                    : k == u"cover"      ? mofCover
                    : k == u"none"       ? mofNone
                    : k == u"scale-down" ? mofScaleDown
                                         : mofFill;
    });
    add({u"object-position"}, ZEF_A { (void)lv; (void)c; ApplyCssObjectPosition(v, s); });
    add({u"object-position-x"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssObjectPosition(v, s);
      s.ObjectPositionY = mbpCenter;
      s.HasObjectPositionYPercent = true;
      s.HasObjectPositionYPx = false;
      s.ObjectPositionYPercent = 50;
      s.ObjectPositionYPx = 0;
    });
    add({u"object-position-y"}, ZEF_A {
      (void)lv; (void)c;
      ApplyCssObjectPosition(v, s);
      s.ObjectPositionX = mbpCenter;
      s.HasObjectPositionXPercent = true;
      s.HasObjectPositionXPx = false;
      s.ObjectPositionXPercent = 50;
      s.ObjectPositionXPx = 0;
    });
    // The logical names share the applier of a physical side: inline-start is left, inline-end is
    // right, and block-start and block-end are top and bottom.
    add({u"padding-left", u"padding-inline-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssPaddingSide(v, s.PaddingLeft, s.PaddingLeftPercent);
    });
    add({u"padding-top", u"padding-block-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssPaddingSide(v, s.PaddingTop, s.PaddingTopPercent);
    });
    add({u"padding-right", u"padding-inline-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssPaddingSide(v, s.PaddingRight, s.PaddingRightPercent);
    });
    add({u"padding-bottom", u"padding-block-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssPaddingSide(v, s.PaddingBottom, s.PaddingBottomPercent);
    });
    add({u"padding"}, ZEF_A { (void)lv; (void)c; ApplyCssPaddingShorthand(v, s); });
    // Start and end are split first and then take the same path as the single sides, so each keeps
    // its own percentage.
    add({u"padding-inline"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssPaddingSide(a, s.PaddingLeft, s.PaddingLeftPercent);
      ParseCssPaddingSide(b, s.PaddingRight, s.PaddingRightPercent);
    });
    add({u"padding-block"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssPaddingSide(a, s.PaddingTop, s.PaddingTopPercent);
      ParseCssPaddingSide(b, s.PaddingBottom, s.PaddingBottomPercent);
    });
    add({u"margin-top", u"margin-block-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssMarginLength(v, s.MarginTop, s.MarginTopPercent);
    });
    add({u"margin-bottom", u"margin-block-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssMarginLength(v, s.MarginBottom, s.MarginBottomPercent);
    });
    // The value auto only raises a flag and leaves the earlier length in its field. A length has
    // to lower that flag again, or the margin would still count as auto.
    add({u"margin-left"}, ZEF_A {
      (void)c;
      if (Trim(lv) == u"auto") s.MarginLeftAuto = true;
      else {
        s.MarginLeftAuto = false;
        ParseCssMarginLength(v, s.MarginLeft, s.MarginLeftPercent);
      }
    });
    add({u"margin-right"}, ZEF_A {
      (void)c;
      if (Trim(lv) == u"auto") s.MarginRightAuto = true;
      else {
        s.MarginRightAuto = false;
        ParseCssMarginLength(v, s.MarginRight, s.MarginRightPercent);
      }
    });
    add({u"margin"}, ZEF_A { (void)lv; (void)c; ApplyCssMarginShorthand(v, s); });
    // The inline sides accept auto through ParseCssMarginSide; "margin-block" reads lengths only,
    // as the style is given no auto flag for top and bottom there.
    add({u"margin-inline"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssMarginSide(a, s.MarginLeftAuto, s.MarginLeft, s.MarginLeftPercent);
      ParseCssMarginSide(b, s.MarginRightAuto, s.MarginRight, s.MarginRightPercent);
    });
    add({u"margin-block"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssMarginLength(a, s.MarginTop, s.MarginTopPercent);
      ParseCssMarginLength(b, s.MarginBottom, s.MarginBottomPercent);
    });
    add({u"margin-inline-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssMarginSide(v, s.MarginLeftAuto, s.MarginLeft, s.MarginLeftPercent);
    });
    add({u"margin-inline-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssMarginSide(v, s.MarginRightAuto, s.MarginRight, s.MarginRightPercent);
    });
    add({u"text-indent"}, ZEF_A { (void)lv; (void)c; s.TextIndent = ParseCssLength16(v, s.TextIndent); });
    // This shorthand speaks for both axes, so any value without "hidden" clears the flag.
    add({u"overflow"}, ZEF_A { (void)v; (void)c; s.OverflowHidden = Has(lv, u"hidden"); });
    // These two only ever raise the flag, because it stands for both axes: "overflow-x:visible"
    // must not undo an "overflow-y:hidden".
    add({u"overflow-x", u"overflow-y"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k == u"hidden" || k == u"clip") s.OverflowHidden = true;
    });
    add({u"mso-hide"}, ZEF_A { (void)s; (void)v; (void)lv; (void)c; });
    add({u"opacity"}, ZEF_A { (void)lv; (void)c; s.Opacity = std::clamp(ParseCssLengthPx(v, 1), 0.0f, 1.0f); });
    // When the value gives no transform, the fields go back to neutral, so that no numbers of an
    // earlier one are left behind a lowered flag.
    add({u"transform"}, ZEF_A {
      (void)lv; (void)c;
      s.HasTransform = TryParseCssTransform(v, s.TransformTranslateX, s.TransformTranslateY, s.TransformScaleX,
                                            s.TransformScaleY, s.TransformRotationDeg, s.TransformSkewXDeg,
                                            s.TransformSkewYDeg);
      if (!s.HasTransform) ResetTransform(s);
    });
    add({u"transform-origin"}, ZEF_A {
      (void)lv; (void)c;
      TryParseCssTransformOrigin(v, s.TransformOriginX, s.TransformOriginY, s.TransformOriginXIsPercent,
                                 s.TransformOriginYIsPercent);
    });
    add({u"filter"}, ZEF_A {
      (void)lv; (void)c;
      s.HasFilter = TryParseCssFilter(v, s.FilterBlurPx, s.FilterBrightness, s.FilterGrayscale);
      if (!s.HasFilter) {
        // Neutral values: no blur, full brightness and no grey. Brightness is a factor, so its
        // neutral value is 1.
        s.FilterBlurPx = 0;
        s.FilterBrightness = 1;
        s.FilterGrayscale = 0;
      }
    });
    add({u"isolation"}, ZEF_A { (void)v; (void)c; s.IsolationIsolate = Trim(lv) == u"isolate"; });
    add({u"clip-path"}, ZEF_A {
      (void)lv; (void)c;
      s.HasClipPathInset = TryParseCssClipPathInset(
          v, s.ClipPathInsetTop, s.ClipPathInsetRight, s.ClipPathInsetBottom, s.ClipPathInsetLeft,
          s.ClipPathInsetTopIsPercent, s.ClipPathInsetRightIsPercent, s.ClipPathInsetBottomIsPercent,
          s.ClipPathInsetLeftIsPercent);
      if (!s.HasClipPathInset) {
        // Lengths and their percent flags are cleared together, since a flag left over would
        // change the meaning of the next inset.
        s.ClipPathInsetTop = s.ClipPathInsetRight = s.ClipPathInsetBottom = s.ClipPathInsetLeft = 0;
        s.ClipPathInsetTopIsPercent = s.ClipPathInsetRightIsPercent = false;
        s.ClipPathInsetBottomIsPercent = s.ClipPathInsetLeftIsPercent = false;
      }
    });
    // Words other than these three keep the earlier state.
    add({u"visibility"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k == u"hidden" || k == u"collapse") s.VisibilityHidden = true;
      else if (k == u"visible") s.VisibilityHidden = false;
    });
    // "-webkit-center" is cut after its eight-character prefix and gives center with the legacy
    // flag. A word not known here returns before alignment and flag change, but by then the
    // alignment no longer counts as coming from an attribute.
    add({u"text-align"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.TextAlignFromAlignAttribute = false;
      // The -webkit- values are what align attributes compute to; tables tell them apart.
      const bool legacy = k.substr(0, 8) == u"-webkit-";
      const u16string_view name = legacy ? k.substr(8) : k;
      if (name == u"center") s.TextAlign = mtaCenter;
      else if (name == u"right") s.TextAlign = mtaRight;
      else if (name == u"justify" && !legacy) s.TextAlign = mtaJustify;
      else if (name == u"left") s.TextAlign = mtaLeft;
      else return;
      s.TextAlignLegacy = legacy;
    });
    add({u"direction"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.TextDirection = k == u"rtl" ? mtdRtl : k == u"ltr" ? mtdLtr : mtdAuto;
    });
    add({u"unicode-bidi"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.UnicodeBidiKind = k == u"embed"              ? mubEmbed
                          : k == u"bidi-override"    ? mubBidiOverride
                          : k == u"isolate"          ? mubIsolate
                          : k == u"isolate-override" ? mubIsolateOverride
                          : k == u"plaintext"        ? mubPlainText
                                                     : mubNormal;
    });
    // One value feeds three separate results: the alignment of a box, the shift of a baseline, and
    // the line edge to align with. Each is set anew, so "super" after "text-top" leaves no line
    // edge behind.
    add({u"vertical-align"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      const bool baselineMiddle = k == u"-webkit-baseline-middle";
      s.VerticalAlign = (k == u"middle" || k == u"center" || baselineMiddle) ? mvaMiddle
                        : k == u"bottom"                                     ? mvaBottom
                                                                             : mvaTop;
      s.BaselineShiftKind = k == u"super" ? mbsSuper : k == u"sub" ? mbsSub : baselineMiddle ? mbsBaselineMiddle : mbsNone;
      s.BaselineShiftSixteenths = 0;
      // A length lifts the box's baseline that far above its parent's (a negative one lowers it); a
      // percentage is of the element's own line height, known once its style is settled.
      if (!k.empty() && (k.front() == u'-' || k.front() == u'+' || k.front() == u'.' ||
                         (k.front() >= u'0' && k.front() <= u'9'))) {
        // A base of 100 turns the percentage into its own number, and a fallback that is not a
        // number tells an unreadable value from a real 0.
        const bool percent = k.back() == u'%';
        const float amount = percent ? ParseCssLength16(k, std::numeric_limits<float>::quiet_NaN(), 100.0f)
                                     : ParseCssLength16(k, std::numeric_limits<float>::quiet_NaN());
        if (std::isfinite(amount)) {
          // Overrides the keyword result only when the number could be read.
          s.BaselineShiftKind = percent ? mbsPercent : mbsLength;
          // Kept in sixteenths: 2.5 becomes 40. The limit of 1000 gives at most 16000, which fits
          // the 16-bit field.
          s.BaselineShiftSixteenths = static_cast<int16_t>(std::lround(std::clamp(amount, -1000.0f, 1000.0f) * 16));
        }
      }
      s.LineEdgeAlign = k == u"top"           ? mleTop
                        : k == u"bottom"      ? mleBottom
                        : k == u"text-top"    ? mleTextTop
                        : k == u"text-bottom" ? mleTextBottom
                                              : mleNone;
    });
    add({u"border-collapse"}, ZEF_A { (void)v; (void)c; s.BorderCollapse = Trim(lv) == u"collapse"; });
    // Of two lengths the first is between columns, the second between rows; one serves both. A
    // negative one makes the declaration invalid.
    add({u"border-spacing"}, ZEF_A {
      (void)lv; (void)c;
      const u16string_view t = Trim(v);
      const size_t gap = t.find_first_of(u" \t");
      const float px = ParseCssLengthPx(t.substr(0, gap), -1);
      const float py = gap == u16string_view::npos ? px : ParseCssLengthPx(Trim(t.substr(gap)), -1);
      if (px >= 0 && py >= 0) {
        // The two are written together or not at all, so one bad length does not leave half a
        // declaration: "4px 8px" sets 4 and 8.
        s.BorderSpacing = px;
        s.BorderSpacingVertical = py;
      }
    });
    add({u"table-layout"}, ZEF_A { (void)v; (void)c; s.TableLayoutFixed = Trim(lv) == u"fixed"; });
    add({u"caption-side"}, ZEF_A { (void)v; (void)c; s.CaptionSideBottom = Trim(lv) == u"bottom"; });
    // The three width properties share the record of extras but use a slot each, so a mixed calc()
    // for one does not disturb the others.
    add({u"width"}, ZEF_A {
      (void)lv;
      ApplyWidthLike(s.WidthIntrinsicSize, s.WidthPercent, s.WidthPx, s.WidthExtras, mpeWidth, v, c, false,
                     s.FontSize);
    });
    // Here none works like auto, which the flag passed as true allows.
    add({u"min-width"}, ZEF_A {
      (void)lv;
      ApplyWidthLike(s.MinWidthIntrinsicSize, s.MinWidthPercent, s.MinWidthPx, s.WidthExtras, mpeMinWidth, v, c,
                     true, s.FontSize);
    });
    add({u"max-width"}, ZEF_A {
      (void)lv;
      ApplyWidthLike(s.MaxWidthIntrinsicSize, s.MaxWidthPercent, s.MaxWidthPx, s.WidthExtras, mpeMaxWidth, v, c,
                     true, s.FontSize);
    });
    // As with widths, an intrinsic size and a pixel height exclude each other. A height is turned
    // into pixels at once against the context's height.
    add({u"height"}, ZEF_A {
      if (Trim(lv) == u"auto") {
        ClearIntrinsicSizeSpec(s.HeightIntrinsicSize);
        s.HeightPx = 0;
      } else if (TryParseCssIntrinsicSize(v, s.HeightIntrinsicSize, c.Height)) {
        s.HeightPx = 0;
      } else {
        ClearIntrinsicSizeSpec(s.HeightIntrinsicSize);
        s.HeightPx = ParseCssLength(v, s.HeightPx, c.Height, s.FontSize > 0 ? s.FontSize : 16);
      }
    });
    // Held at 0 or above, as a minimum below 0 has no meaning.
    add({u"min-height"}, ZEF_A {
      const u16string_view k = Trim(lv);
      if (k == u"auto" || k == u"none") {
        ClearIntrinsicSizeSpec(s.MinHeightIntrinsicSize);
        s.MinHeightPx = 0;
      } else if (TryParseCssIntrinsicSize(v, s.MinHeightIntrinsicSize, c.Height)) {
        s.MinHeightPx = 0;
      } else {
        ClearIntrinsicSizeSpec(s.MinHeightIntrinsicSize);
        s.MinHeightPx = std::max(0.0f, ParseCssLength(v, s.MinHeightPx, c.Height, s.FontSize > 0 ? s.FontSize : 16));
      }
    });
    // The value alone cannot tell "max-height:0" from no maximum, since both store 0.
    // HasMaxHeightPx makes the difference, so it is lowered for none and auto and raised on each
    // other path.
    add({u"max-height"}, ZEF_A {
      const u16string_view k = Trim(lv);
      if (k == u"none" || k == u"auto") {
        ClearIntrinsicSizeSpec(s.MaxHeightIntrinsicSize);
        s.MaxHeightPx = 0;
        s.HasMaxHeightPx = false;
        return;
      }
      if (TryParseCssIntrinsicSize(v, s.MaxHeightIntrinsicSize, c.Height)) {
        s.MaxHeightPx = 0;
      } else {
        ClearIntrinsicSizeSpec(s.MaxHeightIntrinsicSize);
        s.MaxHeightPx = std::max(0.0f, ParseCssLength(v, 0, c.Height, s.FontSize > 0 ? s.FontSize : 16));
      }
      s.HasMaxHeightPx = true;
    });
    add({u"aspect-ratio"}, ZEF_A {
      (void)lv; (void)c;
      s.HasAspectRatio = TryParseCssAspectRatio(v, s.AspectRatioWidth, s.AspectRatioHeight);
      s.AspectRatioAuto = false;
    });
    // Two values pair opposite corners and three leave the last corner to the second value: radii
    // 1, 2 become 1, 2, 1, 2, and radii 1, 2, 3 become 1, 2, 3, 2. Collecting stops at five parts,
    // which is enough to see that there are too many.
    add({u"border-radius"}, ZEF_A {
      (void)v; (void)c;
      // The horizontal radii before a slash; one to four of them, clockwise from the top left.
      const u16string_view all = Trim(lv);
      const u16string_view horizontal = Trim(all.substr(0, std::min(all.size(), all.find(u'/'))));
      std::vector<u16string_view> parts;
      for (size_t at = 0; at < horizontal.size() && parts.size() < 5;) {
        const size_t end = std::min(horizontal.size(), horizontal.find_first_of(u" \t", at));
        // Several blanks in a row give empty pieces, which are passed over.
        if (end > at) parts.push_back(horizontal.substr(at, end - at));
        at = end + 1;
      }
      if (parts.size() <= 1 || parts.size() > 4) {
        // The present radius is the fallback here, and the corner list is emptied so that the
        // single radius holds for all corners.
        s.BorderRadius = CssCornerRadius(all.substr(0, std::min(all.size(), all.find(u' '))), s.BorderRadius);
        s.BorderCornerRadii = {};
        return;
      }
      THtmlCornerRadii r{};
      for (size_t i = 0; i < parts.size(); ++i) r[i] = CssCornerRadius(parts[i], 0);
      if (parts.size() == 2) r[2] = r[0], r[3] = r[1];
      if (parts.size() == 3) r[3] = r[1];
      SetCssCornerRadii(s, r);
    });
    // The corners are numbered clockwise from the top left, in the order the shorthand lists them.
    add({u"border-top-left-radius"}, ZEF_A { (void)v; (void)c; SetCssCornerRadius(s, 0, lv); });
    add({u"border-top-right-radius"}, ZEF_A { (void)v; (void)c; SetCssCornerRadius(s, 1, lv); });
    add({u"border-bottom-right-radius"}, ZEF_A { (void)v; (void)c; SetCssCornerRadius(s, 2, lv); });
    add({u"border-bottom-left-radius"}, ZEF_A { (void)v; (void)c; SetCssCornerRadius(s, 3, lv); });
    // The second field tells a declared "content-box" from a box for which nothing was said.
    add({u"box-sizing"}, ZEF_A {
      (void)v; (void)c;
      s.BoxSizingKind = Trim(lv) == u"border-box" ? mbxBorderBox : mbxContentBox;
      s.BoxSizingDeclared = true;
    });
    add({u"box-shadow"}, ZEF_A { (void)lv; (void)c; s.HasShadow = HasVisibleCssBoxShadow(v); });
    add({u"float"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.FloatKind = k == u"left" ? mfLeft : k == u"right" ? mfRight : mfNone;
    });
    // The word "all" counts like "both".
    add({u"clear"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.ClearKind = k == u"left" ? mcLeft : k == u"right" ? mcRight : (k == u"both" || k == u"all") ? mcBoth : mcNone;
    });
    // A fixed box is stored as an absolute one with an extra flag, so code that only asks for
    // absolute covers both. Words not listed, "sticky" among them, give a static box.
    add({u"position"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      s.PositionKind = (k == u"absolute" || k == u"fixed") ? mpAbsolute : k == u"relative" ? mpRelative : mpStatic;
      s.PositionFixed = k == u"fixed";
    });
    add({u"inset"}, ZEF_A { (void)lv; (void)c; ApplyCssInsetShorthand(v, s); });
    // This path stores no percentage, so the flags are lowered: one left over from an earlier
    // "left:10%" would go with a share that no longer belongs to the offset.
    add({u"inset-inline"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssInsetSide(a, s.HasPositionLeft, s.PositionLeftPx);
      ParseCssInsetSide(b, s.HasPositionRight, s.PositionRightPx);
      s.PositionLeftIsPercent = s.PositionRightIsPercent = false;
    });
    add({u"inset-block"}, ZEF_A {
      (void)lv; (void)c;
      u16string a, b;
      SplitCssStartEndPair(v, a, b);
      ParseCssInsetSide(a, s.HasPositionTop, s.PositionTopPx);
      ParseCssInsetSide(b, s.HasPositionBottom, s.PositionBottomPx);
      s.PositionTopIsPercent = s.PositionBottomIsPercent = false;
    });
    add({u"inset-inline-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssInsetSide(v, s.HasPositionLeft, s.PositionLeftPx);
      s.PositionLeftIsPercent = false;
    });
    add({u"inset-inline-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssInsetSide(v, s.HasPositionRight, s.PositionRightPx);
      s.PositionRightIsPercent = false;
    });
    add({u"inset-block-start"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssInsetSide(v, s.HasPositionTop, s.PositionTopPx);
      s.PositionTopIsPercent = false;
    });
    add({u"inset-block-end"}, ZEF_A {
      (void)lv; (void)c;
      ParseCssInsetSide(v, s.HasPositionBottom, s.PositionBottomPx);
      s.PositionBottomIsPercent = false;
    });
    // The horizontal offsets take the context's width and its flag, the vertical ones the height
    // and its flag. The two of a pair have to come from the same axis.
    add({u"left"}, ZEF_A {
      (void)lv;
      ApplyPercentOffset(s.HasPositionLeft, s.PositionLeftPx, s.PositionLeftIsPercent, s.PositionLeftPercent, v, c.Width,
                         c.WidthIsContaining);
    });
    add({u"right"}, ZEF_A {
      (void)lv;
      ApplyPercentOffset(s.HasPositionRight, s.PositionRightPx, s.PositionRightIsPercent, s.PositionRightPercent, v,
                         c.Width, c.WidthIsContaining);
    });
    add({u"top"}, ZEF_A {
      (void)lv;
      ApplyPercentOffset(s.HasPositionTop, s.PositionTopPx, s.PositionTopIsPercent, s.PositionTopPercent, v, c.Height,
                         c.HeightIsContaining);
    });
    add({u"bottom"}, ZEF_A {
      (void)lv;
      ApplyPercentOffset(s.HasPositionBottom, s.PositionBottomPx, s.PositionBottomIsPercent, s.PositionBottomPercent, v,
                         c.Height, c.HeightIsContaining);
    });
    add({u"z-index"}, ZEF_A { (void)lv; (void)c; TryParseInt32(v, s.ZIndex); });
    // All four sides get the same style, and the set of given widths is emptied first. A shorthand
    // without a readable width therefore draws the medium one, even after an earlier
    // "border-width:8px".
    add({u"border"}, ZEF_A {
      (void)c;
      THtmlBorderStyleKind kind = hbsNone;
      if (!TryParseBorderShorthandStyle(lv, kind)) return;
      TakeBorderSides(s);
      s.BorderSideStyles.fill(kind);
      float w = kMediumBorderWidth;
      s.BorderWidthSetEdges = {};
      if (TryParseCssBorderWidth(v, w, kMediumBorderWidth))
        for (size_t k = 0; k < 4; ++k) SetBorderSideWidth(s, k, w);
      if (!DrawsBorder(kind)) s.BorderSideColors = {};
      else {
        // Text colour unless the shorthand names another. All sides and the single colour are set
        // alike.
        TAlphaColor color = s.FontColor;
        TryExtractCssBorderColor(v, s.FontColor, color);
        s.BorderColor = color;
        s.BorderSideColors.fill(color);
        s.BorderColorSet = true;
      }
      SettleBorder(s);
    });
    // Each side's number has to agree with the order in kSides.
    add({u"border-top"}, ZEF_A { (void)c; ApplyBorderSide(s, v, lv, 0); });
    add({u"border-right"}, ZEF_A { (void)c; ApplyBorderSide(s, v, lv, 1); });
    add({u"border-bottom"}, ZEF_A { (void)c; ApplyBorderSide(s, v, lv, 2); });
    add({u"border-left"}, ZEF_A { (void)c; ApplyBorderSide(s, v, lv, 3); });
    add({u"border-color"}, ZEF_A {
      (void)lv; (void)c;
      THtmlBorderSideColors sides{};
      if (TryParseCssBorderSideColors(v, s.FontColor, sides)) {
        // The single colour takes that of the top side. The widths are not derived again, as
        // colours do not affect them.
        s.BorderSideColors = sides;
        s.BorderColor = sides[0];
        s.BorderColorSet = true;
      }
    });
    // For "solid dashed" the second row of the spread table gives top and bottom the first word
    // and right and left the second. All words are read before any side changes, so one bad word
    // drops the whole declaration.
    add({u"border-style"}, ZEF_A {
      (void)v; (void)c;
      // One to four styles spread over the sides as margins are.
      const std::vector<u16string> tokens = SplitCssValueTokens(lv, false);
      if (tokens.empty() || tokens.size() > 4) return;
      THtmlBorderStyleKind kinds[4] = {};
      for (size_t k = 0; k < tokens.size(); ++k)
        if (!TryParseBorderStyle(tokens[k], kinds[k])) return;
      static constexpr size_t kFrom[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
      TakeBorderSides(s);
      for (size_t k = 0; k < 4; ++k) s.BorderSideStyles[k] = kinds[kFrom[tokens.size() - 1][k]];
      // A border whose colour was never given is drawn in the text's colour (currentColor).
      if (!s.BorderColorSet) {
        // Again without marking the colour as given, as in the longhand for one side.
        s.BorderColor = s.FontColor;
        s.BorderSideColors.fill(s.FontColor);
      }
      SettleBorder(s);
    });
    add({u"border-top-style"}, ZEF_A { (void)v; (void)c; ApplyBorderSideStyle(s, lv, 0); });
    add({u"border-right-style"}, ZEF_A { (void)v; (void)c; ApplyBorderSideStyle(s, lv, 1); });
    add({u"border-bottom-style"}, ZEF_A { (void)v; (void)c; ApplyBorderSideStyle(s, lv, 2); });
    add({u"border-left-style"}, ZEF_A { (void)v; (void)c; ApplyBorderSideStyle(s, lv, 3); });
    add({u"border-width"}, ZEF_A {
      (void)lv; (void)c;
      THtmlBorderSideWidths sides{};
      if (SplitCssValueTokens(v, false).size() > 1) {
        // Several widths go to the parser that spreads them over the sides, and a failure leaves
        // the border untouched.
        if (!TryParseCssBorderSideWidths(v, sides)) return;
      } else if (!TryParseBorderSideWidth(v, sides[0])) {
        return;
      } else {
        // A single width was read into the first side only and is copied to the others.
        sides.fill(sides[0]);
      }
      TakeBorderSides(s);
      for (size_t k = 0; k < 4; ++k) SetBorderSideWidth(s, k, sides[k]);
      SettleBorder(s);
    });
    add({u"border-top-width"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideWidth(s, v, 0); });
    add({u"border-right-width"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideWidth(s, v, 1); });
    add({u"border-bottom-width"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideWidth(s, v, 2); });
    add({u"border-left-width"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideWidth(s, v, 3); });
    add({u"border-top-color"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideColor(s, v, 0); });
    add({u"border-right-color"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideColor(s, v, 1); });
    add({u"border-bottom-color"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideColor(s, v, 2); });
    add({u"border-left-color"}, ZEF_A { (void)lv; (void)c; ApplyBorderSideColor(s, v, 3); });
    // Works on a copy, so a type that does not parse cannot change the style.
    add({u"list-style-type"}, ZEF_A {
      (void)lv; (void)c;
      THtmlListStyleType kind = s.ListStyleType;
      if (TryParseCssListStyleType(v, kind)) s.ListStyleType = kind;
    });
    add({u"list-style"}, ZEF_A {
      (void)c;
      THtmlListStyleType kind = s.ListStyleType;
      if (TryParseCssListStyleShorthand(v, kind)) s.ListStyleType = kind;
      for (const u16string& word : SplitCssValueTokens(lv, false)) {
        // The position is looked for apart from the type, and a value that names neither "inside"
        // nor "outside" keeps the earlier one.
        if (word == u"inside") s.ListMarkerInside = true;
        else if (word == u"outside") s.ListMarkerInside = false;
      }
    });
    add({u"list-style-position"}, ZEF_A {
      (void)v; (void)c;
      const u16string_view k = Trim(lv);
      if (k == u"inside") s.ListMarkerInside = true;
      else if (k == u"outside") s.ListMarkerInside = false;
    });
    return t;
  }();
  return table;
}

#undef ZEF_A

// A declaration whose value does not parse for its property is dropped whole, so the cascade keeps the earlier
// value (a browser reads "font-size:20pxl" as no declaration at all, not as 20 px). Checked for the properties
// that move geometry; functions (calc, min, max) and unitless numbers stay accepted as before.
enum TLengthRule : uint8_t { lrPercent = 1, lrNegative = 2, lrNumber = 4 };

// What one property accepts. Rules is a set of bits; with none set, percentages and negative
// values are both refused, as for border widths.
struct TLengthProperty {
  uint8_t Rules;
  int MaxParts;
  std::vector<u16string_view> Keywords;
};

// Gives null for a property that is not checked; IsInvalidCssLengthDeclaration then lets its value
// pass. The table is built once and only read, so the pointer stays good.
const TLengthProperty* LengthProperty(const u16string& AName) {
  static const std::unordered_map<u16string, TLengthProperty> kTable = [] {
    std::unordered_map<u16string, TLengthProperty> t;
    const std::vector<u16string_view> sizeWords = {u"auto", u"min-content", u"max-content", u"fit-content"};
    const std::vector<u16string_view> maxWords = {u"none", u"min-content", u"max-content", u"fit-content"};
    const std::vector<u16string_view> auto_ = {u"auto"};
    const std::vector<u16string_view> none = {};
    const std::vector<u16string_view> borderWords = {u"thin", u"medium", u"thick"};
    for (const char16_t* n : {u"width", u"height", u"min-width", u"min-height"}) t[n] = {lrPercent, 1, sizeWords};
    // For a maximum the word for no limit is none, where the sizes above have auto.
    for (const char16_t* n : {u"max-width", u"max-height"}) t[n] = {lrPercent, 1, maxWords};
    for (const char16_t* n : {u"margin-top", u"margin-right", u"margin-bottom", u"margin-left", u"top", u"right",
                              u"bottom", u"left"})
      t[n] = {lrPercent | lrNegative, 1, auto_};
    // The shorthands differ from their single sides only in allowing four parts.
    t[u"margin"] = {lrPercent | lrNegative, 4, auto_};
    for (const char16_t* n : {u"padding-top", u"padding-right", u"padding-bottom", u"padding-left"})
      t[n] = {lrPercent, 1, none};
    t[u"padding"] = {lrPercent, 4, none};
    t[u"text-indent"] = {lrPercent | lrNegative, 1, none};
    // Neither bit is set, so "10%" and "-1px" are both dropped as border widths.
    for (const char16_t* n : {u"border-top-width", u"border-right-width", u"border-bottom-width", u"border-left-width"})
      t[n] = {0, 1, borderWords};
    t[u"border-width"] = {0, 4, borderWords};
    t[u"line-height"] = {lrPercent | lrNumber, 1, {u"normal"}};
    // Negative sizes are refused here, before the applier's limits could turn them into the
    // smallest font.
    t[u"font-size"] = {lrPercent, 1,
                       {u"xx-small", u"x-small", u"small", u"medium", u"large", u"x-large", u"xx-large", u"xxx-large",
                        u"smaller", u"larger"}};
    return t;
  }();
  const auto it = kTable.find(AName);
  return it == kTable.end() ? nullptr : &it->second;
}

// Compares the whole rest of the text after the number, so "pxl" is no unit although it begins
// with one.
bool IsCssLengthUnit(u16string_view AUnit) {
  static constexpr u16string_view kUnits[] = {u"px", u"pt", u"pc", u"in",  u"cm",   u"mm",   u"q",  u"em",
                                              u"rem", u"ex", u"ch", u"vw", u"vh", u"vmin", u"vmax", u"lh"};
  for (const u16string_view u : kUnits)
    if (AsciiSameText(AUnit, u)) return true;
  return false;
}

// Reads an optional sign, digits with an optional fraction, an optional exponent and then a unit.
// A keyword of the property is accepted before any of that.
bool IsValidLengthPart(u16string_view APart, const TLengthProperty& AProperty) {
  for (const u16string_view k : AProperty.Keywords)
    if (Is(APart, k)) return true;
  size_t i = 0;
  const bool negative = i < APart.size() && APart[i] == u'-';
  if (i < APart.size() && (APart[i] == u'+' || APart[i] == u'-')) ++i;
  const size_t digitsFrom = i;
  while (i < APart.size() && APart[i] >= u'0' && APart[i] <= u'9') ++i;
  bool digits = i > digitsFrom;
  // The dot counts only with a digit after it: ".5px" is a number, while in "5.px" the dot stays
  // in the unit and the part is refused.
  if (i + 1 < APart.size() && APart[i] == u'.' && APart[i + 1] >= u'0' && APart[i + 1] <= u'9') {
    for (++i; i < APart.size() && APart[i] >= u'0' && APart[i] <= u'9';) ++i;
    digits = true;
  }
  if (!digits) return false;
  if (i + 1 < APart.size() && (APart[i] == u'e' || APart[i] == u'E')) {
    // An "e" begins an exponent only when digits follow, with or without a sign. In "1em" it stays
    // part of the unit; in "1e3px" it is read with the number.
    size_t e = i + 1;
    if (e < APart.size() && (APart[e] == u'+' || APart[e] == u'-')) ++e;
    if (e < APart.size() && APart[e] >= u'0' && APart[e] <= u'9') {
      for (i = e; i < APart.size() && APart[i] >= u'0' && APart[i] <= u'9';) ++i;
    }
  }
  // Looks at the digits before the exponent only, so "-0e5" is still zero.
  bool zero = true;
  for (size_t k = digitsFrom; k < i; ++k)
    if (APart[k] >= u'1' && APart[k] <= u'9') zero = false;
    else if (APart[k] == u'e' || APart[k] == u'E') break;
  // A negative zero is harmless and passes everywhere: "padding-top:-0px" is kept, "-2px" is not.
  if (negative && !zero && !(AProperty.Rules & lrNegative)) return false;
  const u16string_view unit = APart.substr(i);
  if (unit.empty()) return true;  // unitless numbers: 0, line-height, and the legacy mail habit read as px
  if (unit == u"%") return (AProperty.Rules & lrPercent) != 0;
  return IsCssLengthUnit(unit);
}

// Records which vertical margins a declaration has set. It is called after the checks, so dropped
// declarations and keywords such as "inherit" leave no mark.
void NoteCssMarginSides(THtmlCascadeState& ACascade, const u16string& AName) {
  if (AName == u"margin"sv || AName == u"margin-block"sv) ACascade.MarginTopSet = ACascade.MarginBottomSet = true;
  else if (AName == u"margin-top"sv || AName == u"margin-block-start"sv) ACascade.MarginTopSet = true;
  else if (AName == u"margin-bottom"sv || AName == u"margin-block-end"sv) ACascade.MarginBottomSet = true;
}

// True means drop the declaration. Only values of the listed properties without any parenthesis
// are looked at; the rest is left to the appliers.
bool IsInvalidCssLengthDeclaration(const u16string& AName, u16string_view AValue) {
  const TLengthProperty* property = LengthProperty(AName);
  if (!property) return false;
  if (AValue.find(u'(') != u16string_view::npos) return false;
  int parts = 0;
  for (size_t i = 0; i < AValue.size();) {
    while (i < AValue.size() && IsCssSpace(AValue[i])) ++i;
    if (i == AValue.size()) break;
    size_t end = i;
    while (end < AValue.size() && !IsCssSpace(AValue[end])) ++end;
    // A part too many is as bad as an unreadable one: a "margin" with five lengths is dropped as a
    // whole.
    if (++parts > property->MaxParts || !IsValidLengthPart(AValue.substr(i, end - i), *property)) return true;
    i = end;
  }
  // No part at all means an empty value, which is invalid too.
  return parts == 0;
}

void ApplyLineHeight(TStyle& s, const u16string& AValue) {
  // Normal is stored as 0 with all the other fields cleared, so neither an old multiplier nor the
  // mark of a zero height survives.
  if (Is(Trim(AValue), u"normal")) {
    s.LineHeight = 0;
    s.LineHeightIsUnitless = false;
    s.LineHeightMultiplier = 0;
    s.LineHeightZero = false;
    return;
  }
  // The fallback of -1 keeps an unreadable value from looking like a declared 0.
  s.LineHeightZero = ParseCssLineHeight(AValue, s.FontSize, -1) == 0;
  s.LineHeight = ParseCssLineHeight(AValue, s.FontSize, s.LineHeight);
  float multiplier = 0;
  // A plain number is kept as a factor beside the computed height, so the height can be worked out
  // again when the font size changes.
  s.LineHeightIsUnitless = IsUnitlessCssLineHeight(AValue, multiplier);
  s.LineHeightMultiplier = s.LineHeightIsUnitless ? multiplier : 0;
  // A line height of 0 is a set one, not the normal one that LineHeight 0 stands for: its lines
  // take no height, whatever the font size of the text that inherits it.
  if (s.LineHeightZero) {
    s.LineHeight = kHtmlZeroLineHeightPx;
    s.LineHeightIsUnitless = false;
    s.LineHeightMultiplier = 0;
  }
}

// "inherit" takes the parent's value back, also over an earlier rule of the element
// ("h1,a{color:#000} h3{color:inherit}" leaves an h3 in a link in the link's colour). The
// text properties; the others keep the record's value.
void InheritCssTextProperty(THtmlResolvedStyle& AStyle, const u16string& AName, const THtmlResolvedStyle& AParent) {
  // Only the names listed are copied. For any other the function does nothing, which lets the
  // caller try it and InheritCssBoxProperty one after the other.
  if (AName == u"color") AStyle.FontColor = AParent.FontColor;
  else if (AName == u"font-family") AStyle.FontFamily = AParent.FontFamily;
  else if (AName == u"font-size") {
    // The mark that a size was declared travels with the size.
    AStyle.FontSize = AParent.FontSize;
    AStyle.FontSizeDeclared = AParent.FontSizeDeclared;
  }
  else if (AName == u"font-weight") {
    // Bold and FontWeight describe one property and have to be copied together.
    AStyle.Bold = AParent.Bold;
    AStyle.FontWeight = AParent.FontWeight;
  }
  else if (AName == u"font-style") AStyle.Italic = AParent.Italic;
  else if (AName == u"text-transform") AStyle.TextTransform = AParent.TextTransform;
  else if (AName == u"letter-spacing") AStyle.LetterSpacing = AParent.LetterSpacing;
  else if (AName == u"word-spacing") AStyle.WordSpacing = AParent.WordSpacing;
  else if (AName == u"tab-size" || AName == u"-moz-tab-size") {
    AStyle.TabSize = AParent.TabSize;
    AStyle.TabSizePx = AParent.TabSizePx;
  }
  else if (AName == u"hyphens") AStyle.Hyphens = AParent.Hyphens;
  else if (AName == u"text-align") {
    AStyle.TextAlign = AParent.TextAlign;
    // The alignment now comes from a declaration, so it no longer counts as given by an attribute,
    // whatever holds for the parent.
    AStyle.TextAlignFromAlignAttribute = false;
    AStyle.TextAlignLegacy = AParent.TextAlignLegacy;
  }
}

}  // namespace

// Each declaration is filtered by pass, cleaned, has its variables put in, is tried as a keyword,
// checked as a length and only then handed to its applier. Line heights wait until the end of the
// block. ACascade may be null; inheritance from the parent and the notes for later rules then fall
// away.
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, std::u16string_view ADeclarations, THtmlCssDeclarationPass APass,
                          float AContainingWidth, float AContainingHeight, THtmlCascadeState* ACascade) {
  TApplyContext context;
  // With no containing width the larger of the record's own width and maximum width serves as the
  // base. The flag beside it tells ApplyPercentOffset that this is only a substitute.
  context.Width = AContainingWidth > 0 ? AContainingWidth : std::max(AStyle.WidthPx, AStyle.MaxWidthPx);
  context.WidthIsContaining = AContainingWidth > 0;
  context.HeightIsContaining = AContainingHeight > 0;
  context.Height = AContainingHeight > 0 ? AContainingHeight : AStyle.HeightPx;
  if (ACascade) context.ParentFontSize = ACascade->ParentFontSize;
  // Held back because a relative line height needs the final font size of the block:
  // "line-height:150%;font-size:20px" has to give 30, whichever of the two comes first.
  bool hasLineHeight = false, hasMsoLineHeight = false;
  u16string lineHeight, msoLineHeight;
  const TApplierTable& appliers = Appliers();

  for (const u16string& declaration : SplitCssDeclarations(ADeclarations)) {
    const size_t colon = declaration.find(u':');
    // Text without a colon is no declaration. Only the first colon separates, so one inside the
    // value, as in an address, stays part of it.
    if (colon == u16string::npos) continue;
    const u16string name = Lower(Trim(u16string_view(declaration).substr(0, colon)));
    const u16string_view raw = u16string_view(declaration).substr(colon + 1);
    // Looked for in the raw text, before the cleaning. The normal pass leaves these declarations
    // out and the important pass takes nothing else; any other pass takes both kinds.
    const bool important = AsciiContainsText(raw, u"!important");
    if ((APass == hcdpNormal && important) || (APass == hcdpImportant && !important)) continue;
    const u16string cleaned = CleanCssValue(raw);

    u16string value;
    if (!TryResolveCssVariables(cleaned, AStyle, value)) continue;  // past the var() bounds
    // The cleaning drops the quotes around a whole value; a lone quoted generic keyword names a
    // family and keeps them.
    if (name == u"font-family"sv && !Trim(raw).empty() && IsQuote(Trim(raw).front()) &&
        IsCssGenericFontKeyword(Trim(value)))
      value = u"\"" + value + u"\"";
    // Custom properties are stored before the keyword tests, so "inherit" is plain text for them.
    // They go into the style at once, and a declaration further on in the same block can already
    // use them.
    if (name.size() >= 2 && name[0] == u'-' && name[1] == u'-') {
      SetCssCustomProperty(AStyle, name, value);
      continue;
    }
    const u16string_view keyword = Trim(value);
    // A line height that a keyword or the font shorthand settles is no longer the declaration's.
    if (ACascade && (name == u"line-height"sv || name == u"font"sv) &&
        (Is(keyword, u"inherit") || Is(keyword, u"unset") || Is(keyword, u"initial") || Is(keyword, u"revert")))
      ACascade->LineHeightSet = false;
    if (Is(keyword, u"inherit")) {
      // Without a known parent the keyword has no effect and the record keeps its value.
      if (ACascade && ACascade->Parent) {
        InheritCssTextProperty(AStyle, name, *ACascade->Parent);
        InheritCssBoxProperty(AStyle, name, *ACascade->Parent);
      }
      continue;
    }
    if (Is(keyword, u"unset")) {
      // An inherited property keeps what the record holds; only the others go back to their
      // initial value.
      if (!IsInheritableCssProperty(name)) ResetCssPropertyToInitial(AStyle, name);
      continue;
    }
    // Here "revert" does the same as "initial".
    if (Is(keyword, u"initial") || Is(keyword, u"revert")) {
      ResetCssPropertyToInitial(AStyle, name);
      continue;
    }
    // Has to follow the keyword branches: "inherit" is in no length property's list and would be
    // dropped here as invalid.
    if (IsInvalidCssLengthDeclaration(name, keyword)) continue;
    if (ACascade) NoteCssMarginSides(*ACascade, name);
    if (name == u"line-height"sv) {
      // Only the last valid one of the block is kept, as each overwrites the one before.
      hasLineHeight = true;
      lineHeight = value;
      continue;
    }
    // Remembered apart, since it counts only when nothing better sets the line height.
    if (name == u"mso-line-height-alt"sv) {
      hasMsoLineHeight = true;
      msoLineHeight = value;
      continue;
    }
    const auto it = appliers.find(name);
    // Properties not in the table are passed over without a trace.
    if (it == appliers.end()) continue;
    // The shorthand also resets the line height, so an earlier one no longer counts; it is noted
    // again below if the shorthand brings its own.
    if (ACascade && name == u"font"sv) ACascade->LineHeightSet = false;
    // Gets the value in both forms: the lower-cased one for keywords, the one as written for font
    // names and addresses, where case matters.
    it->second(AStyle, value, Lower(value), context);
    // The shorthand's "size/line-height" part is a line height like the property's: a percentage or
    // em of it follows a font size that a later rule sets.
    if (ACascade && name == u"font"sv) {
      const size_t slash = value.find(u'/');
      // Family names begin at the latest before the first comma or quote. A slash after that
      // belongs to a name and not to a line height.
      const size_t family = std::min(value.find(u','), std::min(value.find(u'"'), value.find(u'\'')));
      if (slash != u16string::npos && slash < family) {
        // Blanks around the slash are allowed, as in "12px / 150%".
        size_t start = slash + 1;
        while (start < value.size() && IsCssSpace(value[start])) ++start;
        size_t end = start;
        while (end < value.size() && !IsCssSpace(value[end]) && value[end] != u',') ++end;
        // Noted only if the applier left a line height in the style.
        if (end > start && AStyle.LineHeight > 0) {
          // For "font:10px/150% Arial" this keeps "150%" together with the size 10, from which
          // SettleFontRelativeLineHeight can work again.
          ACascade->LineHeightText = value.substr(start, end - start);
          ACascade->LineHeightFontSize = AStyle.FontSize;
          ACascade->LineHeightSet = true;
        }
      }
    }
  }

  // The plain property wins over the alternative one regardless of their order, and the
  // alternative is used only while the style has no line height.
  const u16string* applied = nullptr;
  if (hasLineHeight) applied = &lineHeight;
  else if (hasMsoLineHeight && AStyle.LineHeight <= 0) applied = &msoLineHeight;
  if (applied) {
    // All font sizes of the block are applied by now.
    ApplyLineHeight(AStyle, *applied);
    if (ACascade) {
      // The text and the font size it was worked out with are what a later rule's change of size
      // is measured against.
      ACascade->LineHeightText = *applied;
      ACascade->LineHeightFontSize = AStyle.FontSize;
      ACascade->LineHeightSet = true;
    }
  } else if (AStyle.LineHeightIsUnitless) {
    // No line height in this block, but a factor from before: the font size may have changed, so
    // the height is taken anew, as 20 × 1.5 = 30.
    AStyle.LineHeight = AStyle.FontSize * AStyle.LineHeightMultiplier;
  }
}

// Belongs after the last block that can change the font size. A "line-height:150%" read at size 10
// gave 15; if a later rule makes the size 20, it becomes 30 here. Factors are left out, as
// ApplyCssDeclarations already follows them, and so is a height of zero.
void SettleFontRelativeLineHeight(THtmlResolvedStyle& AStyle, const THtmlCascadeState& ACascade) {
  if (!ACascade.LineHeightSet || AStyle.LineHeightIsUnitless || AStyle.LineHeightZero || AStyle.LineHeight <= 0 ||
      AStyle.FontSize <= 0 ||
      std::abs(AStyle.FontSize - ACascade.LineHeightFontSize) < 0.001f)
    return;
  const u16string v = Lower(CleanCssValue(ACascade.LineHeightText));
  // A "rem" also ends in "em" but counts from the root's font size, so it is excluded by name.
  const bool relative = v.find(u'%') != u16string::npos || (v.ends_with(u"em") && !v.ends_with(u"rem"));
  // Fixed lengths such as "18px" keep the height they have; for relative ones the present height
  // is the fallback.
  if (relative) AStyle.LineHeight = ParseCssLineHeight(v, AStyle.FontSize, AStyle.LineHeight);
}
