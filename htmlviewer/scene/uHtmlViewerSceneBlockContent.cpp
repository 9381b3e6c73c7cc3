/*
 * Decides whether a piece of HTML shows anything or claims height, estimates or measures that
 * height, and turns a layout block's runs into paragraphs for the text layout. The HTML tests
 * first try cheap text checks where they have them, then parse and walk the tree or run a pattern,
 * and keep the yes/no in the viewer measure cache under a digest of the HTML. Nested heights go
 * through one process-wide function pointer, with a count-based estimate while it is null. For
 * blocks, BuildBlockParagraphs makes the fragments, and both the token layout and the height
 * measure pass such paragraphs to LayoutHtmlParagraphs with the same text metrics, so the two can
 * agree.
 */
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_blockcontent {
namespace {

constexpr float kEstimateMinHeight = 48;
// Reached at 20 counted elements: 19 x 22 = 418 still fits, 20 x 22 = 440 is cut to 420. Rows,
// images and an explicit height are applied later and can lift the estimate above this.
constexpr float kEstimateMaxFromCount = 420;
constexpr float kEstimatePerElement = 22;
constexpr float kEstimatePerRow = 26;
constexpr float kEstimatePerImage = 54;
constexpr int32_t kEstimateMaxCountedImages = 3;
// A floor used when a height is asked for; the height itself is not read out of the HTML.
constexpr float kEstimateExplicitHeight = 120;
constexpr float kEstimateWidthFactor = 4;
// Keeps narrow boxes from being estimated too flat: at width 20 the factor gives 80, so 96 is the
// cap instead.
constexpr float kEstimateMinCap = 96;

// Shared by text runs and form controls, so both map a run's weight, slant and underline to the
// same style bits.
THtmlFontStyles BlockRunFontStyles(const THtmlLayoutRun& ARun) {
  return static_cast<THtmlFontStyles>((ARun.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(ARun) |
                                      (ARun.Italic ? kHtmlFontItalic : 0) |
                                      (ARun.Underline ? kHtmlFontUnderline : 0));
}

// True for empty text too. Control characters count as blank, but a no-break space (0xA0) does
// not, so callers that want it blank must replace it first.
bool IsBlankText(const std::u16string& AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c <= u' '; });
}

// Folds A-Z only and leaves other letters alone, which is enough to compare against the lower-case
// tag names used here.
std::u16string LowerAsciiTag(const std::u16string& ATag) {
  std::u16string s = ATag;
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// A cached yes/no under the key prefix plus the HTML's digest.
template <class TTest>
bool CachedHtmlTest(const char16_t* APrefix, const std::u16string& AHtml, TTest ATest) {
  // The prefix keeps the answers of different tests on the same HTML apart, so each test needs a
  // prefix of its own.
  const std::u16string key = APrefix + Utf8ToUtf16(HtmlTextDigest(AHtml));
  float cached = 0;
  if (TryGetViewerMeasureCacheValue(key, cached)) return cached > 0;
  // If the test throws, nothing is stored and the next call runs it again.
  const bool result = ATest();
  StoreViewerMeasureCacheValue(key, result ? 1.0f : 0.0f);
  return result;
}

bool TextIsMeaningful(const std::u16string& AText) {
  // Decoded twice so that doubly escaped blanks are seen through: "&amp;nbsp;" becomes "&nbsp;"
  // and then a no-break space, which counts as blank below.
  std::u16string s = HtmlDecodeText(HtmlDecodeText(AText));
  for (char16_t& c : s)
    if (c == 0x00A0) c = u' ';
  return !IsBlankText(s);
}

// A colour with zero alpha counts as not set: 0x00FF0000 on the run falls through to the block's
// colour, and from there to opaque black.
TAlphaColor FragmentColor(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun) {
  if ((ARun.FontColor >> 24) != 0) return ARun.FontColor;
  if ((ABlock.FontColor >> 24) != 0) return ABlock.FontColor;
  return 0xFF000000;
}

// AText is one piece of the run's text and ABaseOffset is where that piece starts within the run.
THtmlParagraphFragment NewTextFragment(const std::u16string& AText, const THtmlLayoutBlock& ABlock,
                                       const THtmlLayoutRun& ARun, int32_t ABaseOffset) {
  THtmlParagraphFragment f;
  f.Kind = mlrText;
  f.Text = AText;
  f.SourceNodeId = ARun.SourceNodeId;
  // Keeps the fragment tied to its place in the source node: a run at offset 10 whose piece starts
  // at 4 gives 14.
  f.SourceTextOffset = ABaseOffset + ARun.SourceTextOffset;
  // Node id 0 means the text has no source node, so it covers no source characters.
  f.SourceTextLength = ARun.SourceNodeId != 0 ? static_cast<int32_t>(AText.size()) : 0;
  f.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
  f.IsTabStop = ARun.IsTabStop;
  f.TabIntervalPx = ARun.TabIntervalPx;
  f.TabPositionPx = ARun.Rare->TabPositionPx;
  f.TabAlignment = ARun.TabAlignment;
  f.TabLeader = ARun.TabLeader;
  // Goes through the shared resolver, so the heading and preformatted fallbacks apply to the text
  // just as they do to a structural break's style.
  ResolveRunTextStyle(ABlock, ARun, f.FontFamily, f.FontSize, f.FontStyles);
  // A direction the page set is the paragraph's base direction, whatever letters come first.
  f.TextDirection = ARun.TextDirection;
  f.UnicodeBidiKind = ARun.UnicodeBidiKind;
  f.FontColor = FragmentColor(ABlock, ARun);
  f.BackgroundColor = ARun.BackgroundColor;
  f.BoxPaint = ARun.BoxPaint;
  f.StrikeThrough = ARun.StrikeThrough;
  f.LineHeight = ARun.LineHeight;
  f.LetterSpacing = ARun.LetterSpacing;
  f.WordSpacing = ARun.Rare->WordSpacing;
  f.TabSize = ARun.Rare->TabSize;
  f.TabSizePx = ARun.Rare->TabSizePx;
  f.InlineBoxAbove = ARun.Rare->InlineBoxAbove;
  f.InlineBoxBelow = ARun.Rare->InlineBoxBelow;
  f.InlineBoxBottomOnBaseline = ARun.Rare->InlineBoxBottomOnBaseline;
  f.BaselineRaise = ARun.Rare->BaselineRaise;
  f.TextRaise = ARun.Rare->TextRaise;
  f.RaisedWithoutLineHeight = ARun.Rare->RaisedWithoutLineHeight;
  f.PaintLift = ARun.Rare->PaintLift;
  f.PaintShift = ARun.Rare->PaintShift;
  f.KeepTogetherWidth = ARun.Rare->KeepTogetherWidth;
  f.StartsInlineBlock = ARun.StartsInlineBlock;
  f.EndsInlineBlock = ARun.EndsInlineBlock;
  f.BlockFontSize = ARun.BlockFontSize;
  f.BlockLineHeight = ARun.BlockLineHeight;
  f.NoWrapText = ARun.NoWrapText;
  // The spaces of white-space pre and pre-wrap (the values that keep line breaks too) reach the
  // line breaker, which would collapse them otherwise; the builder's own space runs stay
  // collapsible.
  f.PreserveWhitespace = ARun.PreserveWhitespace && ARun.PreserveLineBreaks && !ARun.IsTabStop;
  f.WordBreakKind = ARun.WordBreakKind;
  f.OverflowWrapKind = ARun.OverflowWrapKind;
  f.LinkHref = ARun.LinkHref;
  return f;
}

// Tells whether the new text can be added to the last pending fragment without changing its look
// or its mapping to the source.
bool CanJoinTextFragment(const THtmlParagraphFragment& ALast, const THtmlParagraphFragment& ANew,
                         const THtmlLayoutRun& ARun, int32_t ABaseOffset) {
  if (ALast.Kind != mlrText || ALast.IsTabStop || ALast.Text.empty() || ARun.IsTabStop) return false;
  // A joined fragment keeps the first one's fields, so a difference in one of these would be lost.
  // Sizes and spacings that go through fabs may differ by up to 0.01. A new keep-together width
  // and the edges of an inline block also force a separate fragment, since they mark where
  // something starts or ends.
  if (ALast.IsEditorPlaceholder != ANew.IsEditorPlaceholder || ALast.TextDirection != ANew.TextDirection ||
      ALast.UnicodeBidiKind != ANew.UnicodeBidiKind || std::fabs(ALast.FontSize - ANew.FontSize) > 0.01f ||
      ALast.FontStyles != ANew.FontStyles || ALast.FontFamily != ANew.FontFamily || ALast.FontColor != ANew.FontColor ||
      ALast.BackgroundColor != ANew.BackgroundColor || ALast.BoxPaint != ANew.BoxPaint ||
      ALast.StrikeThrough != ANew.StrikeThrough ||
      std::fabs(ALast.LineHeight - ANew.LineHeight) > 0.01f ||
      std::fabs(ALast.LetterSpacing - ANew.LetterSpacing) > 0.01f || ALast.NoWrapText != ANew.NoWrapText ||
      ALast.WordSpacing != ANew.WordSpacing || ALast.TabSize != ANew.TabSize || ALast.TabSizePx != ANew.TabSizePx ||
      ALast.PreserveWhitespace != ANew.PreserveWhitespace ||
      ALast.InlineBoxAbove != ANew.InlineBoxAbove || ALast.InlineBoxBelow != ANew.InlineBoxBelow ||
      ALast.InlineBoxBottomOnBaseline != ANew.InlineBoxBottomOnBaseline || ALast.BaselineRaise != ANew.BaselineRaise ||
      ALast.RaisedWithoutLineHeight != ANew.RaisedWithoutLineHeight || ALast.PaintLift != ANew.PaintLift ||
      ALast.PaintShift != ANew.PaintShift ||
      ALast.BlockFontSize != ANew.BlockFontSize || ALast.BlockLineHeight != ANew.BlockLineHeight ||
      ALast.WordBreakKind != ANew.WordBreakKind || ALast.OverflowWrapKind != ANew.OverflowWrapKind ||
      ALast.LinkHref != ANew.LinkHref || ANew.KeepTogetherWidth > 0 || ALast.EndsInlineBlock ||
      ANew.StartsInlineBlock)
    return false;
  // Text without a source node has no offsets to keep in step, so equal style is enough.
  if (ALast.SourceNodeId == 0 && ARun.SourceNodeId == 0) return true;
  // With a source, the new text must follow directly: a last fragment at offset 10 with length 5
  // joins only text that starts at 15. A gap would make the single offset and length wrong for the
  // second part.
  return ALast.SourceNodeId == ARun.SourceNodeId &&
         ALast.SourceTextOffset + ALast.SourceTextLength == ARun.SourceTextOffset + ABaseOffset;
}

// Adds a piece to the pending line, merging it into the last fragment where possible so that the
// layout gets fewer, longer fragments.
void AppendTextFragment(std::vector<THtmlParagraphFragment>& APending, const std::u16string& AText,
                        const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, int32_t ABaseOffset) {
  // An empty piece adds no fragment, so two line feeds in a row leave the pending list empty
  // between them.
  if (ARun.Kind != mlrText || AText.empty()) return;
  THtmlParagraphFragment f = NewTextFragment(AText, ABlock, ARun, ABaseOffset);
  if (!APending.empty() && CanJoinTextFragment(APending.back(), f, ARun, ABaseOffset)) {
    APending.back().Text += AText;
    APending.back().SourceTextLength += static_cast<int32_t>(AText.size());
    // The last fragment did not end an inline block, or the join would have been refused; the
    // joined one ends it if the new piece does. The start flag stays that of the first piece.
    APending.back().EndsInlineBlock = f.EndsInlineBlock;
    return;
  }
  APending.push_back(std::move(f));
}

// Reads R.Replaced and R.Rare without a check, so an image run must carry its replaced data. Font
// and colour come straight from the run, without the heading fallback or the block's colour that
// text gets.
THtmlParagraphFragment ImageFragment(const THtmlLayoutRun& R) {
  THtmlParagraphFragment f;
  f.Kind = mlrImage;
  f.SourceNodeId = R.SourceNodeId;
  // An image stands for one source position, so offsets can step over it like a single character.
  f.SourceTextLength = R.SourceNodeId != 0 ? 1 : 0;
  f.FontFamily = R.FontFamily;
  f.FontSize = R.FontSize;
  f.FontColor = R.FontColor;
  f.BackgroundColor = R.BackgroundColor;
  f.LineHeight = R.LineHeight;
  f.WordBreakKind = R.WordBreakKind;
  f.OverflowWrapKind = R.OverflowWrapKind;
  f.LinkHref = R.LinkHref;
  f.NoWrapText = true;
  f.ImageKey = R.Replaced->ImageUrl;
  f.ImageAlt = R.Replaced->ImageAlt;
  f.ImageWidth = R.Replaced->ImageWidth;
  f.ImageHeight = R.Replaced->ImageHeight;
  f.ImageWidthPercent = R.Replaced->ImageWidthPercent;
  f.ImageMaxWidthPercent = R.Replaced->ImageMaxWidthPercent;
  f.ImageMaxWidthPx = R.Replaced->ImageMaxWidthPx;
  f.ImageMaxHeightPx = R.Replaced->ImageMaxHeightPx;
  f.ImageBorderRadius = R.Replaced->ImageBorderRadius;
  f.ImageIsBlock = R.Replaced->ImageIsBlock;
  f.ImageAltEmpty = R.Replaced->ImageAltEmpty;
  f.ImageKeepsSetBox = R.Replaced->ImageKeepsSetBox;
  f.ImageInlineBlock = R.Replaced->ImageInlineBlock;
  f.ImageMiddle = R.Replaced->ImageMiddle;
  f.ImageBaselineMiddle = R.Replaced->ImageBaselineMiddle;
  f.ImageLineEdge = R.Replaced->ImageLineEdge;
  f.ImageOffsetX = R.Replaced->ImageOffsetX;
  f.ImageOffsetY = R.Replaced->ImageOffsetY;
  f.ImageMarginRight = R.Replaced->ImageMarginRight;
  f.ImageMarginBottom = R.Replaced->ImageMarginBottom;
  f.ImageRatioHeight = R.Replaced->ImageRatioHeight;
  f.ImageHeightFromRatio = R.Replaced->ImageHeightFromRatio;
  f.ImageBrokenReplaced = R.Replaced->ImageBrokenReplaced;
  f.ImageEdgeOfOwnLine = R.Replaced->ImageEdgeOfOwnLine;
  f.BlockFontSize = R.BlockFontSize;
  f.BlockLineHeight = R.BlockLineHeight;
  f.BaselineRaise = R.Rare->BaselineRaise;
  f.TextRaise = R.Rare->TextRaise;
  f.PaintLift = R.Rare->PaintLift;
  f.PaintShift = R.Rare->PaintShift;
  f.InlineBoxAbove = R.Rare->InlineBoxAbove;
  f.InlineBoxBelow = R.Rare->InlineBoxBelow;
  f.InlineBoxBottomOnBaseline = R.Rare->InlineBoxBottomOnBaseline;
  return f;
}

// Like the image fragment it takes one source position and needs the run's replaced data, but it
// also carries the font styles and text direction.
THtmlParagraphFragment FormControlFragment(const THtmlLayoutRun& R) {
  THtmlParagraphFragment f;
  f.Kind = mlrFormControl;
  f.SourceNodeId = R.SourceNodeId;
  f.SourceTextLength = R.SourceNodeId != 0 ? 1 : 0;
  f.TextDirection = R.TextDirection;
  f.UnicodeBidiKind = R.UnicodeBidiKind;
  f.PreserveWhitespace = true;
  f.FontSize = R.FontSize;
  f.FontStyles = BlockRunFontStyles(R);
  f.FontFamily = R.FontFamily;
  f.FontColor = R.FontColor;
  f.BackgroundColor = R.BackgroundColor;
  f.StrikeThrough = R.StrikeThrough;
  f.LineHeight = R.LineHeight;
  f.NoWrapText = true;
  f.WordBreakKind = R.WordBreakKind;
  f.OverflowWrapKind = R.OverflowWrapKind;
  CopyHtmlFormControlBox(f, R);
  // Set after the box copy, so the run's own width and height are the ones that stay.
  f.FormControlWidth = R.Replaced->FormControlWidth;
  f.FormControlHeight = R.Replaced->FormControlHeight;
  return f;
}

}  // namespace
}  // namespace zef::html::detail_blockcontent

using namespace zef::html::detail_blockcontent;

namespace {
// The declarations of a style attribute, each as its trimmed name and value with A-Z folded;
// AVisit returns true to stop.
template <class TVisit>
bool AnyStyleDeclaration(const std::u16string& AStyle, TVisit AVisit) {
  // The visitors in this file return false throughout, so they see all declarations in order and a
  // later one can override an earlier one.
  for (const std::u16string& declaration : SplitCssDeclarations(AStyle)) {
    // Splits at the first colon only, so a value with a colon of its own, as in a url(), stays
    // whole.
    const size_t colon = declaration.find(u':');
    if (colon == std::u16string::npos) continue;
    std::u16string name = declaration.substr(0, colon), value = declaration.substr(colon + 1);
    for (char16_t& c : name) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    for (char16_t& c : value) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    // Just the name is trimmed at this point; the visitors cut the value into tokens themselves.
    if (AVisit(std::u16string(zef::html::detail::TrimmedView(name)), value)) return true;
  }
  return false;
}

// An element whose own style draws a border side: a divider of no text still paints its rule.
// Shorthands and longhands apply in their order; a side draws with a style and a width that is
// not zero (a missing width is medium).
bool DrawsBorder(const THtmlNode* AElement) {
  const std::u16string style = AElement->Attr(u"style");
  // Most styles have no border, and this spares them the splitting below.
  if (style.find(u"border") == std::u16string::npos && style.find(u"BORDER") == std::u16string::npos) return false;
  // Both arrays are indexed top, right, bottom, left. The start values are the CSS defaults: no
  // style, so nothing draws, and a width that is not zero.
  std::array<bool, 4> styled{};
  std::array<bool, 4> zero{};
  const auto isStyle = [](const std::u16string& t) {
    for (const char16_t* kind : {u"solid", u"dashed", u"dotted", u"double", u"groove", u"ridge", u"inset", u"outset",
                                 u"none", u"hidden"})
      if (t == kind) return true;
    return false;
  };
  const auto drawn = [](const std::u16string& t) { return t != u"none" && t != u"hidden"; };
  // Judges by the first character, so a colour such as "#ccc" or "red" is neither a style nor a
  // width and gets skipped.
  const auto isWidth = [](const std::u16string& t) {
    return !t.empty() && ((t[0] >= u'0' && t[0] <= u'9') || t[0] == u'.' || t == u"thin" || t == u"medium" ||
                          t == u"thick");
  };
  // The first character rules out "10px" at once. "0.5px" passes that check and needs the parse to
  // show that it is not zero.
  const auto isZero = [](const std::u16string& t) {
    return (t[0] == u'0' || t[0] == u'.') && ParseCssLength(t, -1, 0, 16) == 0;
  };
  // The sides of one to four values: top, right, bottom, left.
  const auto perSide = [](const std::vector<std::u16string>& v, int side) -> const std::u16string& {
    // The row is chosen by the number of values and the column by the side: "1px 0" uses row {0,
    // 1, 0, 1}, so top and bottom get 1px, right and left get 0. The list must not be empty,
    // because the row index is its size less one. The result refers into the list and lives no
    // longer than it.
    static const std::array<std::array<int, 4>, 4> pick{{{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
    return v[static_cast<size_t>(pick[std::min<size_t>(v.size(), 4) - 1][static_cast<size_t>(side)])];
  };
  static const char16_t* const kSides[4] = {u"top", u"right", u"bottom", u"left"};
  AnyStyleDeclaration(style, [&](const std::u16string& name, const std::u16string& value) {
    // A prefix test: names such as border-color or border-radius pass it too, but match no branch
    // below and change nothing.
    if (name.rfind(u"border", 0) != 0) return false;
    std::vector<std::u16string> tokens;
    // "!important" is dropped so that it neither counts as a value nor shifts the sides in
    // perSide.
    for (std::u16string& t : SplitCssValueTokens(value, false))
      if (!t.empty() && t[0] != u'!') tokens.push_back(std::move(t));
    const auto shorthand = [&](int side) {
      // A shorthand resets the parts it leaves out. After "border-width:0; border:solid" the zero
      // flag is false again and the sides draw with the default width.
      styled[side] = false;
      zero[side] = false;
      for (const std::u16string& t : tokens) {
        if (isStyle(t)) styled[side] = drawn(t);
        else if (isWidth(t)) zero[side] = isZero(t);
      }
    };
    if (name == u"border") {
      for (int k = 0; k < 4; ++k) shorthand(k);
      return false;
    }
    if (name == u"border-style" || name == u"border-width") {
      // Guards perSide against an empty list, and ignores a declaration with too many values, as
      // CSS does.
      if (tokens.empty() || tokens.size() > 4) return false;
      for (int k = 0; k < 4; ++k) {
        const std::u16string& t = perSide(tokens, k);
        if (name == u"border-style" && isStyle(t)) styled[k] = drawn(t);
        if (name == u"border-width" && isWidth(t)) zero[k] = isZero(t);
      }
      return false;
    }
    // Longhands of one side change just their own flag, so "border:1px solid;
    // border-top-style:none" still draws three sides.
    for (int k = 0; k < 4; ++k) {
      const std::u16string side = std::u16string(u"border-") + kSides[k];
      if (name == side) shorthand(k);
      else if (name == side + u"-style" && tokens.size() == 1 && isStyle(tokens[0])) styled[k] = drawn(tokens[0]);
      else if (name == side + u"-width" && tokens.size() == 1 && isWidth(tokens[0])) zero[k] = isZero(tokens[0]);
    }
    return false;
  });
  // "border-top:1px solid #ccc" leaves the top styled and not zero, so the answer is yes.
  // "border:0 solid" styles all four sides but marks them zero, so the answer is no.
  for (int k = 0; k < 4; ++k)
    if (styled[k] && !zero[k]) return true;
  return false;
}

// An inline-block whose own style gives it room above and below (paddings, a height): empty, it
// still stands on a line as a box of that height.
bool InlineBlockTakesRoom(const THtmlNode* AElement) {
  const std::u16string style = AElement->Attr(u"style");
  if (style.find(u"inline-block") == std::u16string::npos && style.find(u"INLINE-BLOCK") == std::u16string::npos)
    return false;
  bool inlineBlock = false, room = false;
  const auto positive = [](const std::u16string& AToken) { return ParseCssLength(AToken, -1, 0, 16) > 0; };
  AnyStyleDeclaration(style, [&](const std::u16string& name, const std::u16string& value) {
    const std::vector<std::u16string> tokens = SplitCssValueTokens(value, false);
    if (name == u"display") {
      // Assigned rather than or-ed, so the last display declaration decides.
      inlineBlock = !tokens.empty() && tokens[0] == u"inline-block";
    } else if (name == u"padding-top" || name == u"padding-bottom" || name == u"height" || name == u"min-height") {
      room = room || (!tokens.empty() && positive(tokens[0]));
    } else if (name == u"padding" && !tokens.empty()) {
      // The first value is the top padding, and the bottom one too when there are just one or two
      // values; with three or four the third is the bottom. "0 10px" therefore gives no room.
      room = room || positive(tokens[0]) || (tokens.size() >= 3 && positive(tokens[2]));
    }
    return false;
  });
  return inlineBlock && room;
}

// A cell or block box whose own style pads it above or below is as tall as that padding when
// empty; an empty inline box with a margin or padding of any side still makes a line.
bool EmptyBoxTakesRoom(const THtmlNode* AElement, const std::u16string& ATag) {
  const bool block =
      ATag == u"td" || ATag == u"th" || ATag == u"div" || ATag == u"p" || ATag == u"center" || ATag == u"section";
  bool inlineTag = false;
  for (const char16_t* t : {u"span", u"a", u"font", u"b", u"strong", u"em", u"i", u"u", u"small", u"big", u"label"})
    inlineTag = inlineTag || ATag == t;
  if (!block && !inlineTag) return false;
  const std::u16string style = AElement->Attr(u"style");
  if (!AsciiContainsText(style, u"padding") && !AsciiContainsText(style, u"margin")) return false;
  bool vertical = false, any = false, hidden = false, display = false;
  // Keywords (auto, inherit) are no length.
  const auto length = [](const std::u16string& AToken) {
    const char16_t c = AToken[0];
    // A sign is let through so that negative margins reach the parser.
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' ? ParseCssLength(AToken, 0, 0, 16) : 0.0f;
  };
  AnyStyleDeclaration(style, [&](const std::u16string& name, const std::u16string& value) {
    const std::vector<std::u16string> tokens = SplitCssValueTokens(value, false);
    // Makes it valid for length to look at the first character of the first token; the loops over
    // further tokens check for empty ones themselves.
    if (tokens.empty() || tokens[0].empty()) return false;
    if (name == u"display") {
      hidden = tokens[0] == u"none";
      // Any display other than inline makes an inline tag follow the block rule at the end.
      display = tokens[0] != u"inline";
    } else if (name == u"padding-top" || name == u"padding-bottom") {
      vertical = vertical || length(tokens[0]) > 0;
      any = any || length(tokens[0]) > 0;
    } else if (name == u"padding") {
      vertical = vertical || length(tokens[0]) > 0 || (tokens.size() >= 3 && length(tokens[2]) > 0);
      for (const std::u16string& t : tokens) any = any || (!t.empty() && length(t) > 0);
    } else if (name == u"padding-left" || name == u"padding-right") {
      any = any || length(tokens[0]) > 0;
    } else if (name.rfind(u"margin", 0) == 0) {
      // Tests for not zero instead of positive, so a negative margin counts as well. Margins never
      // set vertical, so they matter only to boxes that stay inline.
      for (const std::u16string& t : tokens) any = any || (!t.empty() && length(t) != 0);
    }
    return false;
  });
  // Checked after the whole style is read, because a later display can replace an earlier none.
  if (hidden) return false;
  // A span with "padding:0 5px" sets any but not vertical, so it makes a line. Add "display:block"
  // and vertical is asked instead, which is false.
  return block || display ? vertical : any;
}
}  // namespace

bool NodeHasMeaningfulContent(const THtmlNode* ANode) {
  // Depth first with an explicit stack: edited trees may be deeper than any parse.
  std::vector<const THtmlNode*> stack;
  // A null node gives an empty stack and so the answer no. The stack only borrows pointers; the
  // caller's tree must stay alive and unchanged during the walk.
  if (ANode) stack.push_back(ANode);
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == hnText) {
      if (TextIsMeaningful(node->Text)) return true;
      continue;
    }
    if (node->Kind == hnElement) {
      const std::u16string tag = LowerAsciiTag(node->TagName);
      // Skipped with their whole subtree, so script or style source is not taken for visible text.
      if (tag == u"style" || tag == u"script" || tag == u"meta" || tag == u"link" || tag == u"head") continue;
      // These count by their tag alone; a missing source or a zero size is not looked at.
      if (tag == u"img" || tag == u"picture" || tag == u"svg" || tag == u"canvas" || tag == u"video" || tag == u"hr")
        return true;
      // An element without text can still paint a border or take up height. Other elements fall
      // through to their children.
      if (DrawsBorder(node) || InlineBlockTakesRoom(node) || EmptyBoxTakesRoom(node, tag)) return true;
    }
    // Pushed in reverse so that the first child is popped first. The answer does not depend on it,
    // but the walk follows document order and stops at the first content.
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

bool HasMeaningfulHtml(const std::u16string& AHtml) {
  // Settles blank input without a digest, a cache lookup or a parse.
  if (IsBlankText(AHtml)) return false;
  return CachedHtmlTest(u"meaningful-html|", AHtml, [&] {
    const std::unique_ptr<THtmlNode> root = ParseHtmlTree(AHtml);
    return NodeHasMeaningfulContent(root.get());
  });
}

bool HasNoBreakSpaceText(const std::u16string& AHtml) {
  // Looks for the character itself and for the ways it is commonly written. A hit proves little,
  // as it may stand in an attribute or a script, so the parsed text decides below.
  if (AHtml.find(u'\u00A0') == std::u16string::npos && !AsciiContainsText(AHtml, u"&nbsp") &&
      !AsciiContainsText(AHtml, u"&#160") && !AsciiContainsText(AHtml, u"&#xa0"))
    return false;
  return CachedHtmlTest(u"nbsp-html|", AHtml, [&] {
    const std::unique_ptr<THtmlNode> root = ParseHtmlTree(AHtml);
    std::vector<const THtmlNode*> stack{root.get()};
    while (!stack.empty()) {
      const THtmlNode* node = stack.back();
      stack.pop_back();
      if (!node) continue;
      if (node->Kind == hnText) {
        // Decoded once here, whereas the meaningful-text test decodes twice.
        if (HtmlDecodeText(node->Text).find(u'\u00A0') != std::u16string::npos) return true;
        continue;
      }
      if (node->Kind == hnElement) {
        const std::u16string tag = LowerAsciiTag(node->TagName);
        // Text in these elements makes no line on the page, so a no-break space there does not
        // count.
        if (tag == u"style" || tag == u"script" || tag == u"head" || tag == u"title") continue;
      }
      for (const auto& child : node->Children) stack.push_back(child.get());
    }
    return false;
  });
}

bool HasTableCellHtml(const std::u16string& AHtml) {
  // Only a filter: "<th" also begins "<thead", so the tree walk gives the real answer.
  if (!AsciiContainsText(AHtml, u"<td") && !AsciiContainsText(AHtml, u"<th")) return false;
  return CachedHtmlTest(u"table-cell-html|", AHtml, [&] {
    const std::unique_ptr<THtmlNode> root = ParseHtmlTree(AHtml);
    // A promoted table leaves its cell's content alone: its frame is the box's own.
    std::vector<std::pair<const THtmlNode*, bool>> stack{{root.get(), false}};
    while (!stack.empty()) {
      // The flag tells whether the node lies within a table that was not promoted. A cell outside
      // such a table does not count.
      const auto [node, inTable] = stack.back();
      stack.pop_back();
      if (!node || node->Kind == hnText) continue;
      const std::u16string tag = node->Kind == hnElement ? LowerAsciiTag(node->TagName) : std::u16string();
      if (tag == u"style" || tag == u"script" || tag == u"head" || tag == u"title") continue;
      if (inTable && (tag == u"td" || tag == u"th")) return true;
      // In table > tr > td the table turns the flag on, the row passes it down and the cell
      // answers yes. A table marked as promoted does not turn it on, but an ordinary table inside
      // one of its cells does.
      const bool table =
          inTable || (tag == u"table" && node->Attr(kPromotedContainerSourceAttribute) != u"1");
      for (const auto& child : node->Children) stack.push_back({child.get(), table && tag != u"td" && tag != u"th"});
    }
    return false;
  });
}

bool HasExplicitHeightHtml(const std::u16string& AHtml) {
  return CachedHtmlTest(u"explicit-height-html|", AHtml, [&] {
    // The limit error is caught inside the test, so its "no" is cached and the costly search is
    // not repeated for the same HTML.
    try {
      // Searches the raw text without a parse, first for the attribute form and then for the
      // declaration form. height="40", height:0.5em and min-height:10px match; height:0,
      // height:auto and line-height:20px do not, as a digit other than zero is needed and "line-"
      // is ruled out.
      return TCachedRegEx::IsMatch(AHtml, u"(?is)(?<!line-)height\\s*=\\s*[\"']?\\s*(?:[1-9]\\d*|0?\\.\\d*[1-9])",
                                   roNone) ||
             TCachedRegEx::IsMatch(AHtml, u"(?is)(?<!line-)height\\s*:\\s*(?:[1-9]\\d*|0?\\.\\d*[1-9])", roNone);
    } catch (const ERegExLimitError&) {
      return false;  // too costly to tell: no explicit height
    }
  });
}

// Works on marker counts alone, without layout. With one table, three rows and one image, n is 2
// and 44 is raised to 48; the rows lift it to 78 and the image adds 54, giving 132. At width 600
// the cap is 2400 and 132 stands; at width 20 the cap cuts it to 96.
float EstimateNestedHtmlHeight(const std::u16string& AHtml, float AWidth) {
  if (IsBlankText(AHtml)) return 0;
  const int32_t tables = CountHtmlMarker(AHtml, u"<table", 12);
  const int32_t rows = CountHtmlMarker(AHtml, u"<tr", 24);
  const int32_t images = CountHtmlMarker(AHtml, u"<img", 12) + CountHtmlMarker(AHtml, u"<picture", 6);
  const int32_t blocks =
      CountHtmlMarker(AHtml, u"<p", 24) + CountHtmlMarker(AHtml, u"<div", 24) + CountHtmlMarker(AHtml, u"<h", 12);
  const int32_t items = CountHtmlMarker(AHtml, u"<li", 24);
  // Rows are left out of the count because they get their own, larger share below.
  const int32_t n = std::max(2, tables + images + blocks + items);
  float estimate = std::max(kEstimateMinHeight, std::min(kEstimateMaxFromCount, kEstimatePerElement * n));
  if (tables > 0) estimate = std::max(estimate, kEstimatePerRow * rows);
  // Added on top rather than taken as a maximum, for at most three images, so by 162 at most.
  if (images > 0) estimate += kEstimatePerImage * std::min(images, kEstimateMaxCountedImages);
  if (HasExplicitHeightHtml(AHtml)) estimate = std::max(estimate, kEstimateExplicitHeight);
  // A width that is not a number is treated as 0, which leaves the smallest cap of 96.
  const float width = std::isnan(AWidth) ? 0 : AWidth;
  // The cap comes last, so it also cuts the floor for an explicit height: at width 20 the 120
  // becomes 96.
  return std::min(estimate, std::max(kEstimateMinCap, kEstimateWidthFactor * width));
}

namespace zef::html::detail_blockcontent {
// Null until a measure is installed. Atomic, so it can be installed while other threads measure.
std::atomic<THtmlNestedHtmlHeightMeasure> GNestedHtmlHeightMeasure{nullptr};
}  // namespace zef::html::detail_blockcontent

void SetNestedHtmlHeightMeasure(THtmlNestedHtmlHeightMeasure AMeasure) {
  // Pairs with the acquire load in MeasureNestedHtmlHeight: a thread that sees the pointer also
  // sees what was written before it was installed. Null switches back to the estimate.
  zef::html::detail_blockcontent::GNestedHtmlHeightMeasure.store(AMeasure, std::memory_order_release);
}

float MeasureNestedHtmlHeight(const std::u16string& AHtml, THtmlViewerViewport* AViewport, float AWidth) {
  if (IsBlankText(AHtml)) return 0;
  // Loaded once into a local, so the null test and the call use the same pointer even if it is
  // replaced in between.
  const THtmlNestedHtmlHeightMeasure measure =
      zef::html::detail_blockcontent::GNestedHtmlHeightMeasure.load(std::memory_order_acquire);
  return measure ? measure(AHtml, AViewport, AWidth) : EstimateNestedHtmlHeight(AHtml, AWidth);
}

// Zero, negative and not-a-number sizes all fail the comparison and give the default of 13.
float BlockFontSizeOrDefault(const THtmlLayoutBlock& ABlock) {
  return ABlock.FontSize > 0 ? ABlock.FontSize : kBlockDefaultFontSize;
}

void ResolveRunTextStyle(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, std::u16string& AFamily,
                         float& ASize, THtmlFontStyles& AStyles) {
  AFamily = ARun.FontFamily;
  // A heading keeps the size its style gives, also one below the medium size; only a run without
  // one takes the medium size.
  ASize = ABlock.Kind == mlbHeading && !(ARun.FontSize > 0) ? kHeadingFallbackFontSize : ARun.FontSize;
  // Replaces the family only when the run names none, so a font set on preformatted text stays.
  if (ABlock.Kind == mlbPreformatted && IsBlankText(AFamily)) AFamily = u"Courier New";
  AStyles = BlockRunFontStyles(ARun);
}

// Collects fragments in pending until a line feed or the end of the block closes the paragraph.
// Runs without a line feed between them therefore share one, images and controls included.
std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock) {
  std::vector<THtmlParagraph> paragraphs;
  std::vector<THtmlParagraphFragment> pending;
  bool contentSeen = false;
  for (const THtmlLayoutRun& run : ABlock.Runs) {
    contentSeen = true;  // an empty text run still stands for a line
    if (run.Kind == mlrImage) {
      // An image without an address adds no fragment, but it has already set contentSeen, so a
      // block holding nothing else still gets one empty paragraph.
      if (!IsBlankText(run.Replaced->ImageUrl)) pending.push_back(ImageFragment(run));
      continue;
    }
    if (run.Kind == mlrFormControl) {
      if (run.FormControlKind != hfckNone && run.FormControlKind != hfckHidden)
        pending.push_back(FormControlFragment(run));
      continue;
    }
    int32_t offset = 0;
    size_t start = 0;
    // For "a\n\nb" the pieces are "a" at offset 0, an empty one at 2 and "b" at 3. The first two
    // are closed by their line feeds, the second as an empty line, and "b" stays pending.
    while (true) {
      const size_t lf = run.Text.find(u'\n', start);
      const std::u16string piece = run.Text.substr(start, lf == std::u16string::npos ? std::u16string::npos : lf - start);
      AppendTextFragment(pending, piece, ABlock, run, offset);
      offset += static_cast<int32_t>(piece.size());
      // The text after the last line feed is left pending, so the next run can continue the same
      // paragraph.
      if (lf == std::u16string::npos) break;
      // Counts the line feed itself, which belongs to no fragment; without it the source offsets
      // of later pieces would be one short for each break.
      offset += 1;
      if (run.IsStructuralBreak) {
        // A structural break comes from an element of its own, so its node id and length go along
        // to keep the break traceable to the source. A line feed within ordinary text passes zeros
        // instead.
        AppendHtmlParagraph(paragraphs, pending, mpbLineBreak, run.SourceNodeId, run.SourceTextLength);
        // Refers into the paragraph just appended, so nothing may be added to the list while it is
        // in use.
        THtmlParagraphFragment& style = paragraphs.back().BreakStyle;
        SetParagraphBreakStyle(paragraphs.back(), run);
        // Comes after SetParagraphBreakStyle, so the resolved font and colour have the last word
        // and an empty line gets the same fallbacks as text.
        ResolveRunTextStyle(ABlock, run, style.FontFamily, style.FontSize, style.FontStyles);
        style.FontColor = FragmentColor(ABlock, run);
      } else {
        AppendHtmlParagraph(paragraphs, pending, mpbLineBreak, 0, 0);
      }
      pending.clear();
      start = lf + 1;
    }
  }
  // Closes what follows the last line feed. Text ending in a line feed leaves nothing pending and
  // gets no extra empty paragraph: "a\n" ends with the one its line feed closed. A block without
  // runs gives an empty list.
  if (!pending.empty())
    AppendHtmlParagraph(paragraphs, pending, mpbParagraph, 0, 0);
  else if (paragraphs.empty() && contentSeen)
    AppendHtmlParagraph(paragraphs, {}, mpbParagraph, 0, 0);
  return paragraphs;
}

// Adds only the shared metrics and passes the rest through. The height, the break flag and the
// break token come back through the reference parameters.
std::vector<THtmlTextLayoutToken> LayoutViewerParagraphTokens(
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect, std::u16string_view AFallbackFontFamily,
    TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign, const THtmlTextFlowExclusions& AExclusions, float& AHeight,
    float ADefaultFontSize, float ATextIndent, float ALineHeight, float AMaxHeight, bool& AHasBreak,
    THtmlTextLayoutBreakToken& ABreakToken, bool AResume, const THtmlTextLayoutBreakToken& AResumeAt,
    THtmlTextVerticalTrace* ATrace) {
  return LayoutHtmlParagraphs(ViewerTextLayoutMetrics(), AParagraphs, AContentRect, AFallbackFontFamily, ADefaultColor,
                              ATextAlign, AExclusions, AHeight, ADefaultFontSize, ATextIndent, ALineHeight, AMaxHeight,
                              AHasBreak, ABreakToken, AResume, AResumeAt, ATrace);
}

float MeasureViewerParagraphHeight(const std::vector<THtmlParagraph>& AParagraphs, float AWidth,
                                   std::u16string_view AFallbackFontFamily, float ADefaultFontSize, float ATextIndent,
                                   float ALineHeight) {
  float height = 0;
  // Only the height is kept, so the colour and alignment are mere placeholders. The width is
  // raised to at least 1 so that a zero or negative one still gives a usable rectangle. No
  // exclusions are passed, so the height can differ from a layout that flows around some.
  LayoutHtmlParagraphs(ViewerTextLayoutMetrics(), AParagraphs, TRectF{0, 0, std::max(1.0f, AWidth), 0},
                       AFallbackFontFamily, 0xFF000000, mtaAuto, THtmlTextFlowExclusions{}, height, ADefaultFontSize,
                       ATextIndent, ALineHeight);
  return height;
}
