// Table cells: the choice between runs, content HTML, nested HTML and a cell image; then the
// record from the cell's style and the presentational attributes of cell, row and table, and
// the row spans carried into later rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace zef::html::detail_cells {
namespace {

constexpr int32_t kCellContentHtmlLimit = 12288;
constexpr int32_t kCellMaxColumnIndex = kHtmlLayoutMaxColumns - 1;

bool IsBlankText(std::u16string_view AText) { return zef::html::detail::TrimmedView(AText).empty(); }
std::u16string TrimText(std::u16string_view AText) { return std::u16string(zef::html::detail::TrimmedView(AText)); }
std::u16string LowerText(std::u16string_view AText) { return AsciiLowerText(AText); }

bool CellTagIs(const THtmlNode* ANode, std::u16string_view ATag) {
  if (!ANode || ANode->Kind != hnElement || ANode->TagName.size() != ATag.size()) return false;
  for (size_t i = 0; i < ATag.size(); ++i) {
    char16_t c = ANode->TagName[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != ATag[i]) return false;
  }
  return true;
}

// White space (and no-break spaces) collapsed to single blanks, trimmed; no line breaks kept.
std::u16string CollapsedText(std::u16string_view AText) {
  std::u16string r;
  r.reserve(AText.size());
  bool space = false;
  for (char16_t c : AText) {
    bool ws = c <= u' ' || c == u'\u00A0' || c == kCellLineSeparator || c == kCellParagraphSeparator;
    if (ws) {
      space = !r.empty();
      continue;
    }
    if (space) r.push_back(u' ');
    space = false;
    r.push_back(c);
  }
  return r;
}

std::u16string Utf16(const std::string& AText) { return std::u16string(AText.begin(), AText.end()); }

const char* BoolText(bool AValue) { return AValue ? "True" : "False"; }

std::u16string ClassFor(const THtmlNode* ANode, size_t ALength) {
  return LowerText(TrimText(ANode->Attr(u"class"))).substr(0, ALength);
}

bool HasMailColumnClassesAt(const THtmlNode* ANode, size_t ADepth) {
  if (!ANode || ADepth > kHtmlMaxNesting) return false;
  // Without a class or an id there is nothing to look at: the names are not put together.
  if (ANode->Kind == hnElement &&
      (ANode->Attributes.IndexOfName(u"class") >= 0 || ANode->Attributes.IndexOfName(u"id") >= 0)) {
    std::u16string text = LowerText(TrimText(ANode->Attr(u"class"))) + u" " + LowerText(TrimText(ANode->Attr(u"id")));
    if (ContainsAnyLowerText(text, {u"mj-column-per-", u"mj-outlook-group-fix", u"u-row-container", u"u-row ", u" u-col"}))
      return true;
  }
  for (const auto& child : ANode->Children)
    if (child->Kind == hnElement && HasMailColumnClassesAt(child.get(), ADepth + 1)) return true;
  return false;
}

// The tallest positive height among the visible descendants (hidden subtrees skipped).
float TallestVisibleHeight(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                           size_t ADepth) {
  float best = 0;
  if (ADepth > kHtmlMaxNesting) return best;
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(child.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    best = std::max(best, s.HeightPx);
    best = std::max(best, TallestVisibleHeight(child.get(), s, ASheet, ADepth + 1));
  }
  return best;
}

// The largest least width in pixels of the visible blocks below ANode, tables and inline blocks
// not looked into; the walk looks at a bounded number of elements (ABudget).
float LeastBlockWidthBelow(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                           int& ABudget, size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return 0;
  float best = 0;
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement || ABudget <= 0) continue;
    --ABudget;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, sScratch);
    if (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone || IsTag(child.get(), u"table")) continue;
    if (std::isfinite(s.MinWidthPx) && s.MinWidthPx > best) best = s.MinWidthPx;
    best = std::max(best, LeastBlockWidthBelow(child.get(), s, ASheet, ABudget, ADepth + 1));
  }
  return best;
}

// Whether a visible element below ANode satisfies AMatch(node, style); the walk looks at a bounded
// number of elements (ABudget) and stops at the nesting limit.
template <typename F>
bool AnyVisibleElementBelow(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                            int& ABudget, size_t ADepth, const F& AMatch) {
  if (ADepth > kHtmlMaxNesting) return false;
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement || ABudget <= 0) continue;
    --ABudget;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, sScratch);
    if (s.Display == mdHidden) continue;
    if (AMatch(child.get(), s)) return true;
    if (AnyVisibleElementBelow(child.get(), s, ASheet, ABudget, ADepth + 1, AMatch)) return true;
  }
  return false;
}

// A visible empty block that paints a box (a progress bar's track and fill, a coloured spacer
// bar, a divider drawn by an empty paragraph's border): the cell's text runs could not paint it.
bool HoldsPaintedEmptyBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                            int& ABudget) {
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  if (S.Display != mdBlock || !IsBlankText(zef::html::layout::NodeTextContent(AChild)))
                                    return false;
                                  const bool filled = (S.BackgroundColor >> 24) != 0;
                                  const bool framed = S.BorderWidth > 0 && (S.BorderColor >> 24) != 0;
                                  // An empty inline block stands on its line as a box of its height and
                                  // vertical paddings and borders: the runs would keep no line for it.
                                  if (S.IsInlineBlock)
                                    return (filled || framed) && CountDescendantTags(AChild, u"img", 1) == 0 &&
                                           (S.HeightPx > 0 || S.PaddingTop > 0 || S.PaddingBottom > 0 || framed);
                                  return (S.HeightPx > 0 && filled) || framed;
                                });
}

// A visible block with a padding, a side margin or a border: the cell's text runs would start at
// the cell's edge and drop that inset and box, so the cell keeps its blocks.
bool HoldsInsetBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                     int& ABudget) {
  const auto positive = [](float AValue) { return std::isfinite(AValue) && AValue > 0.5f; };
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [&](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  const bool blockTag =
                                      AsciiMatchText(AChild->TagName, {u"div", u"p", u"section", u"article", u"pre",
                                                                       u"blockquote", u"h1", u"h2", u"h3", u"h4",
                                                                       u"h5", u"h6", u"center", u"figure",
                                                                       u"figcaption", u"header", u"footer", u"aside",
                                                                       u"nav", u"main", u"address", u"hgroup",
                                                                       u"dl", u"dd"});
                                  // A span or link made a block by its style is as much a box.
                                  const bool styledBlock = AsciiMatchText(AChild->TagName, {u"span", u"a"});
                                  return (blockTag || styledBlock) && S.Display == mdBlock && !S.IsInlineBlock &&
                                         (positive(S.PaddingLeft) || positive(S.PaddingRight) ||
                                          positive(S.MarginLeft) || positive(S.MarginRight) ||
                                          positive(S.PaddingTop) || positive(S.PaddingBottom) ||
                                          positive(S.BorderWidth) || S.MarginLeftPercent > 0 ||
                                          S.MarginRightPercent > 0 || S.PaddingLeftPercent > 0 ||
                                          S.PaddingRightPercent > 0 || S.PaddingTopPercent > 0 ||
                                          S.PaddingBottomPercent > 0) &&
                                         !IsBlankText(zef::html::layout::NodeTextContent(AChild));
                                });
}

// Nothing but white space, the wide and thin spaces of spacer divs included.
bool IsSpaceOnlyText(std::u16string_view AText) {
  for (const char16_t c : AText)
    if (!(c <= u' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000 ||
          c == 0xFEFF))
      return false;
  return true;
}

// A float inside a block of the cell with content after that block: the float reaches down beside
// the later blocks, which the cell's text runs cannot show (they would start below it).
bool HoldsFloatBesideLaterBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                                int& ABudget) {
  const auto& kids = ANode->Children;
  for (size_t k = 0; k < kids.size() && ABudget > 0; ++k) {
    const THtmlNode* c = kids[k].get();
    if (c->Kind != hnElement) continue;
    --ABudget;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c, AStyle, ASheet, scratch);
    if (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind != mpStatic ||
        s.OverflowHidden || IsTag(c, u"table"))
      continue;
    const bool floats = AnyVisibleElementBelow(c, s, ASheet, ABudget, 0, [](const THtmlNode*, const THtmlResolvedStyle& S) {
      return S.FloatKind != mfNone && S.PositionKind == mpStatic;
    });
    if (!floats) continue;
    for (size_t j = k + 1; j < kids.size(); ++j) {
      const THtmlNode* n = kids[j].get();
      if ((n->Kind == hnText && !IsSpaceOnlyText(n->Text)) ||
          (n->Kind == hnElement && !IsSpaceOnlyText(zef::html::layout::NodeTextContent(n))))
        return true;
    }
  }
  return false;
}

// A visible block of a set height (or minimum height) or of vertical paddings that holds no text
// (a spacer div, perhaps with a hair space, or a box round a picture): the cell's text runs would
// not keep its height.
bool HoldsSizedEmptyBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                          int& ABudget) {
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  const bool tall = S.HeightPx > 0.5f || S.MinHeightPx > 0.5f ||
                                                    S.PaddingTop > 0.5f || S.PaddingBottom > 0.5f ||
                                                    S.PaddingTopPercent > 0 || S.PaddingBottomPercent > 0;
                                  return (IsTag(AChild, u"div") || IsTag(AChild, u"p")) && S.Display == mdBlock &&
                                         !S.IsInlineBlock && tall &&
                                         !ContainsTable(AChild) &&
                                         IsSpaceOnlyText(zef::html::layout::NodeTextContent(AChild));
                                });
}

// An absolutely positioned box: the cell's text runs would set it in their lines instead of
// taking it out of the flow.
bool HoldsAbsoluteBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                      int& ABudget) {
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [](const THtmlNode*, const THtmlResolvedStyle& S) {
                                  return S.PositionKind == mpAbsolute;
                                });
}

// A visible block or inline block of text with a set height or minimum height: the cell's text
// runs would shrink it to its lines, so the cell keeps its blocks.
bool HoldsSizedTextBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                         int& ABudget) {
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  return (IsTag(AChild, u"div") || IsTag(AChild, u"p")) && S.Display == mdBlock &&
                                         ((S.HeightPx > 0.5f && std::isfinite(S.HeightPx)) ||
                                          (S.MinHeightPx > 0.5f && std::isfinite(S.MinHeightPx))) &&
                                         !ContainsTable(AChild) &&
                                         CountDescendantTags(AChild, u"img", 1) == 0 &&
                                         !IsSpaceOnlyText(zef::html::layout::NodeTextContent(AChild));
                                });
}

// A visible block of text narrower than the cell by a set width or maximum width: the cell's text
// runs would lay its lines out, and align them, across the whole cell (and drop the auto margins
// that centre it). Where the cell's align attribute places such a block as the runs place its
// lines, only one whose lines take another alignment (AOtherThan) counts.
bool HoldsNarrowTextBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                          int& ABudget, THtmlTextAlign AOtherThan = mtaAuto) {
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [AOtherThan](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  return (AOtherThan == mtaAuto || S.TextAlign != AOtherThan) &&
                                         (IsTag(AChild, u"div") || IsTag(AChild, u"p")) && S.Display == mdBlock &&
                                         !S.IsInlineBlock && S.FloatKind == mfNone &&
                                         ((S.WidthPx > 0.5f && S.WidthPercent <= 0) ||
                                          (S.WidthPercent > 0 && S.WidthPercent < 100) ||
                                          (S.MaxWidthPx > 0.5f && std::isfinite(S.MaxWidthPx)) ||
                                          (S.MaxWidthPercent > 0 && S.MaxWidthPercent < 100) ||
                                          S.WidthExtras[mpeWidth].Mixed()) &&
                                         !IsBlankText(zef::html::layout::NodeTextContent(AChild));
                                });
}

// A visible block of text with a top or bottom margin, or an empty spacer block with one: the
// cell's text runs would drop it (the cell grows by its first and last blocks' margins, and its
// blocks stand apart by theirs), so the cell keeps its blocks.
bool HoldsVerticalMarginBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                              int& ABudget) {
  const auto set = [](float AValue) { return std::isfinite(AValue) && std::fabs(AValue) > 0.5f; };
  const auto spacer = [](const THtmlNode* AChild) {
    if (!IsTag(AChild, u"p") && !IsTag(AChild, u"div")) return false;
    for (const auto& c : AChild->Children)
      if (c->Kind == hnElement) return false;
    return true;
  };
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [&](const THtmlNode* AChild, const THtmlResolvedStyle& S) {
                                  return S.Display == mdBlock && !S.IsInlineBlock &&
                                         (set(S.MarginTop) || set(S.MarginBottom)) &&
                                         (!IsBlankText(zef::html::layout::NodeTextContent(AChild)) ||
                                          spacer(AChild));
                                });
}

// A visible float with text beside it: the cell's text runs would set it on their line, where
// the text flows beside it and below it.
bool HoldsFloatBesideText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                          int& ABudget) {
  if (IsBlankText(zef::html::layout::NodeTextContent(ANode))) return false;
  return AnyVisibleElementBelow(ANode, AStyle, ASheet, ABudget, 0,
                                [](const THtmlNode*, const THtmlResolvedStyle& S) { return S.FloatKind != mfNone; });
}

// A visible block between the cell and its tables that pads or frames them: the tables alone
// would be laid out without its insets, so the cell keeps its children. Tables end the walk.
bool WrapsTablesInBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                      int& ABudget, size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return false;
  const auto positive = [](float AValue) { return std::isfinite(AValue) && AValue > 0.5f; };
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement || ABudget <= 0 || CellTagIs(child.get(), u"table")) continue;
    --ABudget;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, sScratch);
    if (s.Display == mdHidden) continue;
    if (s.Display == mdBlock && !s.IsInlineBlock && ContainsTable(child.get()) &&
        (positive(s.PaddingLeft) || positive(s.PaddingTop) || positive(s.PaddingRight) ||
         positive(s.PaddingBottom) || positive(s.BorderWidth)))
      return true;
    if (WrapsTablesInBox(child.get(), s, ASheet, ABudget, ADepth + 1)) return true;
  }
  return false;
}

bool SoleVisibleChildHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                          const THtmlResolvedStyle& AStyle, std::u16string& AHtml) {
  const THtmlNode* only = nullptr;
  THtmlResolvedStyle onlyStyle;
  for (const auto& child : ANode->Children) {
    if (child->Kind == hnText) {
      if (!IsBlankText(child->Text)) return false;
      continue;
    }
    if (child->Kind != hnElement || CellTagIs(child.get(), u"style") || CellTagIs(child.get(), u"script")) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(child.get(), AStyle, AState.Stylesheet);
    if (s.Display == mdHidden) continue;
    if (only) return false;
    only = child.get();
    onlyStyle = s;
  }
  if (!only) return false;
  AHtml = BuilderInlineBlockFallbackHtml(AState, only, onlyStyle);
  return !IsBlankText(AHtml);
}

// The keywords compared trimmed and folded in place: no copies of the value.
bool MapAlignAttribute(std::u16string_view AValue, THtmlTextAlign& AAlign) {
  const std::u16string_view v = zef::html::detail::TrimmedView(AValue);
  if (AsciiSameText(v, u"center")) AAlign = mtaCenter;
  else if (AsciiSameText(v, u"right")) AAlign = mtaRight;
  else if (AsciiSameText(v, u"justify")) AAlign = mtaJustify;
  else if (AsciiSameText(v, u"left")) AAlign = mtaLeft;
  else return false;
  return true;
}

bool MapValignAttribute(std::u16string_view AValue, THtmlVerticalAlign& AAlign) {
  const std::u16string_view v = zef::html::detail::TrimmedView(AValue);
  if (AsciiSameText(v, u"middle") || AsciiSameText(v, u"center")) AAlign = mvaMiddle;
  else if (AsciiSameText(v, u"bottom")) AAlign = mvaBottom;
  else if (AsciiSameText(v, u"top") || AsciiSameText(v, u"baseline")) AAlign = mvaTop;
  else return false;
  return true;
}

bool HasVisibleInlineContentAt(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                               size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return false;
  for (const auto& child : ANode->Children) {
    if (child->Kind == hnText) {
      if (!IsBlankText(child->Text)) return true;
      continue;
    }
    if (child->Kind != hnElement) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(child.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    if (CellTagIs(child.get(), u"br") || CellTagIs(child.get(), u"img") || CellTagIs(child.get(), u"button") ||
        CellTagIs(child.get(), u"input"))
      return true;
    if (s.Display == mdInline && HasVisibleInlineContentAt(child.get(), s, ASheet, ADepth + 1)) return true;
  }
  return false;
}

bool HasVisibleTextAt(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                      size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return false;
  for (const auto& child : ANode->Children) {
    if (child->Kind == hnText) {
      if (!IsBlankText(child->Text)) return true;
      continue;
    }
    if (child->Kind != hnElement || CellTagIs(child.get(), u"table")) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(child.get(), AStyle, ASheet);
    if (s.Display != mdHidden && HasVisibleTextAt(child.get(), s, ASheet, ADepth + 1)) return true;
  }
  return false;
}

bool IsContentBlockTag(const THtmlNode* ANode) {
  static constexpr std::u16string_view kTags[] = {u"p", u"div", u"center", u"li", u"blockquote", u"h1",
                                                  u"h2", u"h3", u"h4", u"h5", u"h6"};
  for (auto t : kTags)
    if (CellTagIs(ANode, t)) return true;
  return false;
}

// 0: no content block yet, 1: one alignment recorded, -1: a conflict.
void UniformAlignWalk(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                      size_t ADepth, int& AState, THtmlTextAlign& AAlign, bool& ALegacy) {
  if (ADepth > kHtmlMaxNesting || AState < 0) return;
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement || CellTagIs(child.get(), u"table")) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(child.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    // A block without an alignment of its own follows the cell: it is recorded as auto, so that one
    // right-aligned closing line does not pull the cell's other paragraphs to the right.
    // Any element laid out as a block (a link or span of display:block too) aligns its own lines.
    if ((IsContentBlockTag(child.get()) || (s.Display == mdBlock && !s.IsInlineBlock)) &&
        (HasVisibleInlineContentAt(child.get(), s, ASheet, ADepth + 1) ||
         (CellTagIs(child.get(), u"center") && HasVisibleTextAt(child.get(), s, ASheet, ADepth + 1)))) {
      if (AState == 0) {
        AState = 1;
        AAlign = s.TextAlign;
      } else if (s.TextAlign != AAlign) {
        AState = -1;
        return;
      }
      if (s.TextAlign != mtaAuto && !s.TextAlignLegacy) ALegacy = false;
    }
    UniformAlignWalk(child.get(), s, ASheet, ADepth + 1, AState, AAlign, ALegacy);
    if (AState < 0) return;
  }
}

int ContentAlignState(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet,
                      THtmlTextAlign& AAlign, bool* ALegacy = nullptr) {
  int state = 0;
  AAlign = mtaAuto;
  bool legacy = true;
  // Text straight in the cell follows the cell as well.
  if (HasVisibleInlineContentAt(ACell, ACellStyle, ASheet, 0)) {
    state = 1;
    AAlign = ACellStyle.TextAlign;
    if (AAlign != mtaAuto && !ACellStyle.TextAlignLegacy) legacy = false;
  }
  UniformAlignWalk(ACell, ACellStyle, ASheet, 0, state, AAlign, legacy);
  if (ALegacy) *ALegacy = legacy;
  return state;
}

// Every run with visible text carries the first run's link: text beside the link (a separator
// between two links) leaves the cell a line of text and links, not one link.
bool RunsShareFirstLink(const std::vector<THtmlLayoutRun>& ARuns) {
  const std::u16string_view first = zef::html::detail::TrimmedView(ARuns.front().LinkHref);
  for (const THtmlLayoutRun& run : ARuns) {
    if (run.Kind != mlrText || zef::html::detail::TrimmedView(run.Text).empty()) continue;
    if (zef::html::detail::TrimmedView(run.LinkHref) != first) return false;
  }
  return true;
}

void ClearRuns(std::vector<THtmlLayoutRun>& ARuns, THtmlLayoutCell& ACell) {
  ARuns.clear();
  ACell.Text.clear();
}

// Runs of nothing but the no-break spaces that stand for inline boxes' sides and the breaks
// around blocks: no text and no box of a height.
bool RunsAreBoxGapsOnly(const std::vector<THtmlLayoutRun>& ARuns) {
  return !ARuns.empty() && std::all_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& R) {
    return R.Kind == mlrText && !R.IsEditorPlaceholder && !(R.BoxPaint->BoxHeight > 0) &&
           std::all_of(R.Text.begin(), R.Text.end(), [](char16_t c) {
             return c == u'\u00A0' || c == kCellLineSeparator || c == kCellParagraphSeparator || c == u'\n' ||
                    c == u' ';
           });
  });
}

// Headings, paragraphs, lists or divisions below the cell (each tag looked for once).
bool HeaderCellHoldsBlocks(const THtmlNode* ACell) {
  for (const char16_t* tag : {u"p", u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"hr"})
    if (CountDescendantTags(ACell, tag, 1) > 0) return true;
  return false;
}

void ClearCellImage(THtmlLayoutCell& ACell) {
  ACell.ImageUrl.clear();
  ACell.ImageAlt.clear();
  ACell.ImageSourceNodeId = 0;
  ACell.ImageWidth = ACell.ImageHeight = ACell.ImageWidthPercent = ACell.ImageMaxWidthPercent = 0;
  ACell.ImageMaxWidthPx = ACell.ImageMaxHeightPx = 0;
  ACell.ImageIsBlock = ACell.ImageHeightAuto = false;
  ACell.ImageAltEmpty = ACell.ImageKeepsSetBox = ACell.ImageOnBaseline = false;
  ACell.ImageFontSize = 0;
  ACell.ImageLineHeight = 0;
  ACell.ImageFontColor = 0;
  ACell.ImageFontFamily.clear();
  ACell.ImageLetterSpacing = 0;
  ACell.ImageLinkBoxWidth = ACell.ImageRatioWidth = 0;
  ACell.ImageAltBreaksAnywhere = false;
  ACell.ImageHeldBoxHeight = ACell.ImageHeldBoxInsets = 0;
}

// The cells of a table with a border attribute get a one-pixel grey frame of their own, as in a
// browser, unless the cell styles its border itself.
void ApplyTableBorderAttributeToCell(const THtmlNode* ACell, THtmlLayoutCell& ACellOut) {
  if (ACellOut.BorderWidth > 0 || !ACell) return;
  if (AsciiLowerText(ACell->Attr(u"style")).find(u"border") != std::u16string::npos) return;
  const THtmlNode* table = ACell->Parent;
  for (int depth = 0; table && depth < 4 && !CellTagIs(table, u"table"); ++depth) table = table->Parent;
  int32_t border = 0;
  if (!table || !CellTagIs(table, u"table") ||
      !zef::html::layout::detail::TryReadAttributeInteger(table->Attr(u"border"), border) || border <= 0)
    return;
  // A browser's cells of such a table: 1 px inset in the text's colour.
  ACellOut.BorderWidth = 1;
  ACellOut.BorderEdges = THtmlBorderEdges{}.Include(hbeTop).Include(hbeRight).Include(hbeBottom).Include(hbeLeft);
  ACellOut.BorderColor = (ACellOut.FontColor >> 24) != 0 ? ACellOut.FontColor : 0xFF000000;
  ACellOut.BorderSideWidths.fill(1);
  ACellOut.BorderSideColors.fill(ACellOut.BorderColor);
  ACellOut.BorderSideStyles.fill(hbsInset);
}

bool HasAnyBackground(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || S.HasLinearGradient || !IsBlankText(S.BackgroundImageUrl);
}

// Start tags img and picture (any case) in an HTML text.
int32_t CountImageTags(std::u16string_view AHtml) {
  int32_t count = 0;
  for (size_t i = 0; i < AHtml.size(); ++i) {
    if (AHtml[i] != u'<') continue;
    for (std::u16string_view tag : {std::u16string_view(u"img"), std::u16string_view(u"picture")}) {
      if (i + 1 + tag.size() > AHtml.size()) continue;
      bool same = true;
      for (size_t k = 0; k < tag.size() && same; ++k) {
        char16_t c = AHtml[i + 1 + k];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        same = c == tag[k];
      }
      if (!same) continue;
      size_t after = i + 1 + tag.size();
      char16_t n = after < AHtml.size() ? AHtml[after] : u' ';
      bool word = (n >= u'a' && n <= u'z') || (n >= u'A' && n <= u'Z') || (n >= u'0' && n <= u'9') || n == u'_';
      if (!word) ++count;
    }
  }
  return count;
}

}  // namespace

std::u16string CellPlainText(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  std::u16string plain = TrimText(NodePlainText(ACell, AStyle, ASheet));
  if (plain.empty()) plain = TrimText(zef::html::layout::NodeTextContent(ACell));
  return plain;
}

}  // namespace zef::html::detail_cells

using namespace zef::html::detail_cells;

THtmlVerticalAlign ResolveCellVerticalAlign(const THtmlNode* ACell, THtmlCssStylesheet* ASheet) {
  THtmlVerticalAlign align = mvaUnset;
  // The own style carries the valign attribute too.
  const auto own = [&](const THtmlNode* ANode) {
    if (align != mvaUnset || !ANode) return;
    std::optional<THtmlResolvedStyle> scratch;
    align = ResolveOwnHtmlNodeStyleRef(ANode, ASheet, scratch).VerticalAlign;
    if (align == mvaUnset) MapValignAttribute(ANode->Attr(u"valign"), align);
  };
  own(ACell);
  const THtmlNode* row = ACell ? ACell->Parent : nullptr;
  if (row && CellTagIs(row, u"tr")) {
    own(row);
    const THtmlNode* group = row->Parent;
    if (group && (CellTagIs(group, u"tbody") || CellTagIs(group, u"thead") || CellTagIs(group, u"tfoot"))) own(group);
  }
  return align == mvaUnset ? mvaMiddle : align;
}

bool HasMailColumnClasses(const THtmlNode* ANode) { return HasMailColumnClassesAt(ANode, 0); }

// A rule between a cell's tables is painted: the tables alone would drop it.
static bool HasRuleBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement || !AsciiSameText(child->TagName, u"hr")) continue;
    std::optional<THtmlResolvedStyle> scratch;
    if (ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, scratch).Display != mdHidden) return true;
  }
  return false;
}

// The block round a cell's leading picture has vertical margins, paddings or borders: taken
// out as the cell's picture, it would lose them.
static bool LeadBlockHasVerticalBox(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  for (const auto& child : ACell->Children) {
    if (child->Kind != hnElement) continue;
    if (!AsciiMatchText(child->TagName, {u"div", u"center"})) return false;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, scratch);
    const auto& border = s.BorderSideWidths;
    return s.MarginTop > 0 || s.MarginBottom > 0 || s.PaddingTop > 0 || s.PaddingBottom > 0 ||
           border[hbeTop] > 0 || border[hbeBottom] > 0;
  }
  return false;
}

// The room a cell of a table's lone row has where every other cell of it keeps the width it
// prefers: a set width, or its one line of plain text. An automatic table gives each cell at least
// that much when all of them fit. 0 when another cell's content is more than plain text.
static float RoomBesideOtherCells(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  using zef::html::detail::IsCellTag;
  const THtmlNode* row = ACell->Parent;
  const THtmlNode* group = row ? row->Parent : nullptr;
  if (!row || !group || !IsTag(row, u"tr")) return 0;
  const THtmlNode* table = IsTag(group, u"table") ? group : group->Parent;
  if (!table || !IsTag(table, u"table")) return 0;
  const auto elements = [](const THtmlNode* n) {
    return std::count_if(n->Children.begin(), n->Children.end(), [](const auto& c) { return c->Kind == hnElement; });
  };
  if (elements(group) != 1 || (group != table && elements(table) != 1)) return 0;
  const float room = AncestorContentWidth(ACell, AStyle, ASheet);
  if (!(room > 0)) return 0;
  std::optional<THtmlResolvedStyle> tableScratch;
  const THtmlResolvedStyle& ts = ResolveHtmlNodeStyleRef(table, DefaultHtmlResolvedStyle(), ASheet, tableScratch);
  const float spacing = std::max(0.0f, ResolveTableCellSpacing(table, ts));
  float used = spacing;
  for (const auto& c : row->Children) {
    if (c->Kind != hnElement) continue;
    if (!IsCellTag(c.get()) || EffectiveColumnSpan(c.get()) != 1) return 0;
    used += spacing;
    if (c.get() == ACell) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), ts, ASheet, scratch);
    if (cs.WidthPercent > 0 || cs.Display == mdHidden) return 0;
    const float sides = std::max(0.0f, cs.PaddingLeft) + std::max(0.0f, cs.PaddingRight) + 2 * std::max(0.0f, cs.BorderWidth);
    if (cs.WidthPx > 0) {
      used += cs.BoxSizingKind == mbxBorderBox ? std::max(cs.WidthPx, sides) : cs.WidthPx + sides;
      continue;
    }
    if (std::any_of(c->Children.begin(), c->Children.end(), [](const auto& k) { return k->Kind == hnElement; }) ||
        cs.PreserveWhitespace)
      return 0;
    const std::u16string text(zef::html::detail::TrimmedView(zef::html::layout::NodeTextContent(c.get())));
    const uint8_t styles = static_cast<uint8_t>((cs.Bold ? 1 : 0) | HtmlFontWeightStyleBits(cs) | (cs.Italic ? 2 : 0));
    const float w = text.empty() ? 0 : MeasureHtmlTextWidth(nullptr, text, styles, cs.FontFamily, cs.FontSize, cs.LetterSpacing);
    if (!std::isfinite(w)) return 0;
    used += w + sides;
  }
  return std::max(0.0f, room - used);
}

float SpacerCellHeight(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Kind != hnElement) return 0;
  std::u16string cls = u" " + LowerText(TrimText(ANode->Attr(u"class"))) + u" ";
  if (cls.find(u" rio-spacer ") == std::u16string::npos) return 0;
  if (CountDescendantTags(ANode, u"img", 1) > 0 || CountDescendantTags(ANode, u"picture", 1) > 0 ||
      CountDescendantTags(ANode, u"table", 1) > 0)
    return 0;
  if (!CollapsedText(zef::html::layout::NodeTextContent(ANode)).empty()) return 0;
  return TallestVisibleHeight(ANode, AStyle, AStylesheet, 0);
}

bool IsSoleCellOfTable(const THtmlNode* ATable, const THtmlNode* ACell) {
  const THtmlNode* cell = nullptr;
  return TryGetSoleCell(ATable, cell) && cell == ACell;
}

bool UniformContentAlign(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                         THtmlCssStylesheet* AStylesheet, THtmlTextAlign& AAlign, bool& ALegacy) {
  THtmlTextAlign align = mtaAuto;
  if (ContentAlignState(ACell, ACellStyle, AStylesheet, align, &ALegacy) != 1 || align == mtaAuto) return false;
  AAlign = align;
  return true;
}

void AppendRowCell(THtmlLayoutBuilderState& AState, const THtmlLayoutCell& ACell) {
  AState.PendingBlock.Cells.push_back(ACell.Text);
  AState.PendingBlock.CellItems.push_back(ACell);
}

void EmitPendingRowSpans(THtmlLayoutBuilderState& AState, std::vector<TPendingRowSpan>& APendingRowSpans,
                         int32_t& AColumnIndex, int32_t ALimit, bool AFinal) {
  // Every placing pass advances the column, so at most 96 passes place something.
  for (int32_t pass = 0; pass <= kHtmlLayoutMaxColumns; ++pass) {
    bool placed = false;
    std::vector<TPendingRowSpan> survivors;
    survivors.reserve(APendingRowSpans.size());
    for (size_t i = 0; i < APendingRowSpans.size(); ++i) {
      TPendingRowSpan& entry = APendingRowSpans[i];
      if (AColumnIndex >= kHtmlLayoutMaxColumns) break;
      if (entry.ColumnIndex == AColumnIndex && (AFinal || entry.ColumnIndex < ALimit)) {
        AppendRowCell(AState, entry.Cell);
        AColumnIndex += ClampColumnSpan(entry.Cell.ColSpan);
        --entry.RemainingRows;
        placed = true;
      }
      if (entry.RemainingRows > 0) survivors.push_back(std::move(entry));
    }
    APendingRowSpans = std::move(survivors);
    if (!placed) break;
  }
}

void BuildLayoutCell(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& ACellStyle,
                     int32_t AColumnIndex, std::vector<TPendingRowSpan>& APendingRowSpans) {
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  const THtmlResolvedStyle& S = ACellStyle;
  THtmlLayoutCell cell;
  // 1. Facts.
  const bool imageGroupRow = IsImageGroupRow(ANode);
  const float spacerHeight = SpacerCellHeight(ANode, S, sheet);
  const bool plainProse = IsCompactTextContainer(ANode);
  float buttonBefore = 0, buttonAfter = 0;
  const bool buttonCell = IsButtonCell(ANode, S, sheet, buttonBefore, buttonAfter) && !IsPlainCellLink(ANode, S, sheet);
  const bool mailColumns = HasMailColumnClasses(ANode);
  const std::u16string textContent = TrimText(zef::html::layout::NodeTextContent(ANode));
  const int32_t textLength = static_cast<int32_t>(textContent.size());
  const int32_t sourceImages = CountDescendantTags(ANode, u"img", 8) + CountDescendantTags(ANode, u"picture", 4);
  const int32_t tables = CountDescendantTags(ANode, u"table", 8);
  const bool hasTable = ContainsTable(ANode);

  // 2-3. Runs.
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(ANode, S, sheet, runs, imageGroupRow);
  TrimCellRuns(runs);
  bool placeholder = false;
  std::vector<THtmlLayoutRun> savedRuns;
  for (const THtmlLayoutRun& r : runs)
    if (r.IsEditorPlaceholder) placeholder = true;
  if (placeholder) savedRuns = runs;
  if (!RunsHaveContent(runs)) runs.clear();
  cell.Text = RunsText(runs);

  std::u16string plainCache;
  bool plainDone = false;
  auto plain = [&]() -> const std::u16string& {
    if (!plainDone) plainCache = CellPlainText(ANode, S, sheet);
    plainDone = true;
    return plainCache;
  };

  // 4. Empty cell recovery.
  if (IsBlankText(cell.Text) && runs.empty() && !hasTable && !plain().empty()) {
    AppendTextRuns(runs, plain(), S, nullptr);
    cell.Text = RunsText(runs);
  }
  // 5. Lost text recovery.
  if (!runs.empty()) {
    std::u16string text = TrimText(cell.Text);
    // Collapsing never lengthens a text: a plain text of 12 units or fewer recovers nothing.
    if (plain().size() > 12 && !text.empty()) {
      std::u16string a = CollapsedText(plain()), b = a.size() > 12 ? CollapsedText(text) : std::u16string();
      if (a.size() > 12 && b.size() + 12 < a.size() && a.compare(0, b.size(), b) == 0) {
        std::u16string tail = TrimText(std::u16string_view(a).substr(b.size()));
        if (!tail.empty()) {
          AppendTextRuns(runs, tail, S, nullptr);
          cell.Text = RunsText(runs);
        }
      } else if (b.size() + 24 < a.size() && a.find(b) == std::u16string::npos) {
        runs.clear();
        AppendTextRuns(runs, plain(), S, nullptr);
        cell.Text = RunsText(runs);
      }
    }
  }

  // 6. Nested tables.
  cell.NestedHtml = ExtractComplexTablesHtml(ANode, S, sheet);
  int32_t nestedImages = 0;
  nestedImages = CountImageTags(cell.NestedHtml);
  const bool leadAndTable = IsLeadElementAndTableCell(ANode) && !LeadBlockHasVerticalBox(ANode, S, sheet);
  // The text and blocks after the tables stay, not only the tables.
  if (leadAndTable) {
    cell.NestedHtml = HtmlAfterLeadElement(ANode);
    if (cell.NestedHtml.empty()) cell.NestedHtml = TopLevelTablesHtml(ANode);
  }

  // 7. Rewritten forms.
  std::u16string fullHtml = ChildrenHtmlWithFlexTables(AState, ANode, S);
  if (fullHtml.empty()) fullHtml = BuilderInlineBlockFallbackHtml(AState, ANode, S);
  // A line of text around an inline table of rows, in a cell whose width is known: its own, or
  // its table's where it is the row's only cell.
  if (fullHtml.empty() && (std::any_of(ANode->Children.begin(), ANode->Children.end(), [](const auto& c) {
                              return c->Kind == hnElement && IsTag(c.get(), u"table");
                            }) ||
                            HoldsInlineBlockOfBlocks(ANode, S, sheet))) {
    const bool sole = ANode->Parent && std::count_if(ANode->Parent->Children.begin(), ANode->Parent->Children.end(),
                                                     [](const auto& c) {
                                                       return c->Kind == hnElement && zef::html::detail::IsCellTag(c.get());
                                                     }) == 1;
    const float width = S.WidthPx > 0 ? S.WidthPx
                        : sole    ? AncestorContentWidth(ANode, S, sheet)
                                  : RoomBesideOtherCells(ANode, S, sheet);
    if (width > 0) fullHtml = InlineTableLineHtml(ANode, S, sheet, width);
  }
  std::u16string alignedHtml = SynthesizeAlignedTablesRow(const_cast<THtmlNode*>(ANode), S, sheet);
  bool synthetic = false, topLevel = false, topLevelExcept = false, nestedOnly = false;
  auto serializeChildren = [&]() {
    if (fullHtml.empty()) fullHtml = SerializeStyledChildrenHtml(ANode, S, sheet);
  };

  // 8. Choose the form.
  // Text runs cannot paint a rule or an empty painted block, nor align their paragraphs apart
  // (they share the cell's alignment): a cell with one keeps its blocks. Asked only where runs
  // would be kept, once.
  int holdsRuleState = -1;
  const auto holdsRule = [&]() {
    if (holdsRuleState < 0) {
      int budget = 48;
      // Nor a list's markers and indent.
      holdsRuleState = CountDescendantTags(ANode, u"hr", 1) > 0 || CountDescendantTags(ANode, u"li", 1) > 0 ||
                       ((CountDescendantTags(ANode, u"div", 1) > 0 || CountDescendantTags(ANode, u"p", 1) > 0 ||
                         CountDescendantTags(ANode, u"span", 1) > 0) &&
                        HoldsPaintedEmptyBlock(ANode, S, sheet, budget));
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsInsetBlock(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsVerticalMarginBlock(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsSizedEmptyBlock(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsFloatBesideLaterBlock(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsAbsoluteBox(ANode, S, sheet, budget);
      }
      // An align attribute of the cell or its row places such a block as the runs place its lines.
      const auto alignAttribute = [](const THtmlNode* ANodeOrNull) {
        return ANodeOrNull && !IsBlankText(ANodeOrNull->Attr(u"align"));
      };
      if (!holdsRuleState) {
        const bool placed = alignAttribute(ANode) || (CellTagIs(ANode->Parent, u"tr") && alignAttribute(ANode->Parent));
        budget = 48;
        const THtmlTextAlign runsAlign = S.TextAlign == mtaAuto ? mtaLeft : S.TextAlign;
        holdsRuleState = HoldsNarrowTextBlock(ANode, S, sheet, budget, placed ? runsAlign : mtaAuto);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsSizedTextBlock(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        budget = 48;
        holdsRuleState = HoldsFloatBesideText(ANode, S, sheet, budget);
      }
      if (!holdsRuleState) {
        THtmlTextAlign align = mtaAuto;
        holdsRuleState = ContentAlignState(ANode, S, sheet, align) < 0;
      }
    }
    return holdsRuleState == 1;
  };
  if (!IsBlankText(fullHtml)) {
    cell.ContentHtml = fullHtml;
    ClearRuns(runs, cell);
    cell.NestedHtml.clear();
    alignedHtml.clear();
  } else if (imageGroupRow && RunsHaveContent(runs)) {
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
    alignedHtml.clear();
  } else if (mailColumns) {
    topLevel = HasContentBesideTables(ANode, S, sheet);
    topLevelExcept = HasVisibleContentBesideTables(ANode, S, sheet);
    if (fullHtml.empty()) {
      synthetic = SoleVisibleChildHtml(AState, ANode, S, fullHtml);
      if (!synthetic) fullHtml = SerializeStyledChildrenHtml(ANode, S, sheet);
    }
    cell.ContentHtml = fullHtml;
    if (!IsBlankText(cell.ContentHtml)) ClearRuns(runs, cell);
    if (ComponentLogEnabled()) {
      char line[512];
      std::snprintf(line, sizeof line,
                    "builder-cell tables=%d text=%d nestedLen=%d fullLen=%d alignedLen=%d contentLen=%d synthetic=%s "
                    "topLevel=%s topLevelExcept=%s class=",
                    tables, textLength, static_cast<int>(cell.NestedHtml.size()), static_cast<int>(fullHtml.size()),
                    static_cast<int>(alignedHtml.size()), static_cast<int>(cell.ContentHtml.size()),
                    BoolText(synthetic), BoolText(topLevel), BoolText(topLevelExcept));
      ComponentLog(u"MAILHTML", Utf16(line) + ClassFor(ANode, 120));
    }
  } else if (!IsBlankText(alignedHtml)) {
    cell.ContentHtml = alignedHtml;
    ClearRuns(runs, cell);
    if (LowerText(alignedHtml).find(std::u16string(kAlignedSizedRowAttribute) + u"=\"1\"") != std::u16string::npos)
      cell.NestedHtml.clear();
  } else if (hasTable) {
    topLevel = HasContentBesideTables(ANode, S, sheet);
    topLevelExcept = HasVisibleContentBesideTables(ANode, S, sheet);
    if (ComponentLogEnabled()) {
      char line[256];
      std::snprintf(line, sizeof line, "mixed-table-content sourceImages=%d nestedImages=%d top=%s topExcept=%s nestedLen=%d class=",
                    sourceImages, nestedImages, BoolText(topLevel), BoolText(topLevelExcept),
                    static_cast<int>(cell.NestedHtml.size()));
      ComponentLog(u"MAILHTML", Utf16(line) + ClassFor(ANode, 100));
    }
    int wrapBudget = 48;
    if (WrapsTablesInBox(ANode, S, sheet, wrapBudget, 0)) {
      // The children carry the tables inside the box; the tables alone would lose its insets.
      serializeChildren();
      cell.ContentHtml = fullHtml;
      cell.NestedHtml.clear();
      ClearRuns(runs, cell);
    } else if (topLevel && nestedImages < CountDescendantTags(ANode, u"img", nestedImages + 1) +
                                              CountDescendantTags(ANode, u"picture", nestedImages + 1)) {
      // Pictures of the cell's own beside its tables keep its lines: counted to one past the
      // tables' own, as a count that stops at eight takes a cell of more for its tables alone.
      serializeChildren();
      cell.ContentHtml = fullHtml;
      ClearRuns(runs, cell);
    } else if (IsBlankText(cell.NestedHtml) || topLevelExcept) {
      const bool rule = HasRuleBesideTables(ANode, S, sheet);
      // A spacer block of a set height beside the tables takes room the tables alone lose.
      const bool spacer = std::any_of(ANode->Children.begin(), ANode->Children.end(), [&](const auto& c) {
        return c->Kind == hnElement && AsciiMatchText(c->TagName, {u"div", u"p"}) &&
               ResolveHtmlNodeStyle(c.get(), S, sheet).HeightPx > 0;
      });
      if (!IsBlankText(cell.Text) && !IsBlankText(cell.NestedHtml) && !topLevel && !rule && !spacer) {
        cell.ContentHtml = cell.NestedHtml;
        ClearRuns(runs, cell);
        nestedOnly = true;
      } else {
        serializeChildren();
        cell.ContentHtml = fullHtml;
        if (rule) cell.NestedHtml.clear();
      }
    } else if (!topLevel && !IsBlankText(cell.Text)) {
      // The text came from simple tables beside the complex ones, which the nested tables do not carry:
      // showing those alone would drop it.
      serializeChildren();
      cell.ContentHtml = fullHtml;
      ClearRuns(runs, cell);
    } else {
      cell.ContentHtml.clear();
      ClearRuns(runs, cell);
      nestedOnly = !topLevel;
    }
  } else if ((HasTextBlockContent(ANode) && !IsSimpleParagraphCell(ANode)) ||
             (HasImageBlockContent(ANode) && !IsSingleImageTextCell(ANode)) || IsMailBuilderWrapper(ANode) ||
             holdsRule()) {
    serializeChildren();
    cell.ContentHtml = fullHtml;
    const bool plainBlocks = HtmlHasPlainBlocks(cell.ContentHtml);
    const bool formatting = HtmlHasTextFormatting(cell.ContentHtml);
    if (!IsBlankText(cell.ContentHtml) && IsBlankText(cell.NestedHtml) && (plainBlocks || plainProse || formatting) &&
        RunsHaveContent(runs)) {
      bool keepRuns = (plainProse || plainBlocks) && !holdsRule();
      if (formatting && !plainProse) keepRuns = false;
      std::u16string text = TrimText(cell.Text);
      if (!plain().empty() && !text.empty() && CollapsedText(text).size() + 12 < CollapsedText(plain()).size())
        keepRuns = false;
      if (keepRuns) cell.ContentHtml.clear();
      else ClearRuns(runs, cell);
    } else {
      ClearRuns(runs, cell);
    }
  } else {
    cell.ContentHtml.clear();
  }

  // 9. Complexity limit.
  if (!IsBlankText(cell.ContentHtml)) {
    const int32_t tableCount = CountDescendantTags(ANode, u"table", 8);
    if (static_cast<int64_t>(cell.ContentHtml.size()) >= kCellContentHtmlLimit || tableCount > 3 ||
        CountDescendantTags(ANode, u"tr", 20) > 13 || (tableCount >= 3 && CountDescendantElements(ANode, 200) >= 80))
      ClearRuns(runs, cell);
  }
  // 10. Short header cells stay text.
  // A header cell of headings and paragraphs keeps them apart, as its blocks do in a browser.
  if (CellTagIs(ANode, u"th") && tables == 0 && sourceImages == 0 && textLength >= 1 && textLength <= 256 &&
      !IsBlankText(cell.ContentHtml) && !HeaderCellHoldsBlocks(ANode) && !plain().empty()) {
    runs.clear();
    AppendTextRuns(runs, plain(), S, nullptr);
    cell.Text = RunsText(runs);
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
  }
  // 11. Editor placeholders win.
  if (placeholder) {
    runs = savedRuns;
    cell.Text = RunsText(runs);
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
  }

  // 12. Image.
  cell.BackgroundImageUrl = S.BackgroundImageUrl;
  cell.SectionKind = ClassifyLayoutSection(ANode, S);
  cell.BoxSizingKind = S.BoxSizingKind;
  THtmlCellImage image;
  ExtractCellImage(ANode, S, sheet, CellImageTakenTest(sheet), image);
  cell.ImageUrl = image.Url;
  cell.ImageAlt = image.Alt;
  cell.ImageSourceNodeId = image.SourceNodeId;
  cell.ImageWidth = image.Width;
  cell.ImageHeight = image.Height;
  cell.ImageWidthPercent = image.WidthPercent;
  cell.ImageMaxWidthPercent = image.MaxWidthPercent;
  cell.ImageMaxWidthPx = image.MaxWidthPx;
  cell.ImageMaxHeightPx = image.MaxHeightPx;
  cell.ImageBorderRadius = image.BorderRadius;
  cell.ImageIsBlock = image.Block;
  cell.ImageHeightAuto = image.HeightAuto;
  cell.ImageAltEmpty = image.AltEmpty;
  cell.ImageKeepsSetBox = image.KeepsSetBox;
  cell.ImageOnBaseline = image.OnBaseline;
  cell.ImageFontSize = image.FontSize;
  cell.ImageLineHeight = image.LineHeight;
  cell.ImageFontColor = image.FontColor;
  cell.ImageFontFamily = image.FontFamily;
  cell.ImageLetterSpacing = image.LetterSpacing;
  cell.ImageLinkBoxWidth = image.LinkBoxWidth;
  cell.ImageRatioWidth = image.RatioWidth;
  cell.ImageAltBreaksAnywhere = image.AltBreaksAnywhere;
  std::u16string imageLink = image.LinkHref;
  THtmlTextAlign imageAlign = image.Align;
  float extraLeft = 0, extraTop = 0, extraRight = 0, extraBottom = 0;
  if (RunsHaveImage(runs)) ClearCellImage(cell);
  const bool singleImageCell = IsSingleImageCell(ANode);
  if (sourceImages == 1 && CollapsedText(textContent).empty() && (tables == 0 || singleImageCell)) {
    THtmlTextAlign insetAlign = mtaAuto;
    if (SingleImageCellInsets(ANode, S, sheet, insetAlign, extraLeft, extraTop, extraRight, extraBottom,
                              &cell.ImageHeldBoxHeight, &cell.ImageHeldBoxInsets)) {
      imageAlign = insetAlign;
      // The inline blocks round the picture reached the runs as the gaps of their sides, which
      // the insets hold now: beside the picture they were a second line of the cell.
      if (!IsBlankText(cell.ImageUrl) && RunsAreBoxGapsOnly(runs)) ClearRuns(runs, cell);
    }
    extraTop = std::max(extraTop, -std::max(0.0f, S.PaddingTop));
    extraBottom = std::max(extraBottom, -std::max(0.0f, S.PaddingBottom));
  }
  if (imageGroupRow) ClearCellImage(cell);
  const bool hasImage = !IsBlankText(cell.ImageUrl) && (singleImageCell || leadAndTable);
  if (nestedOnly && !hasImage) ClearCellImage(cell);
  // A fill is paint: it must not decide whether the picture leaves the cell's blocks (laid out on
  // its own, a block picture took an inline picture's gap below it).
  if (!IsBlankText(cell.ContentHtml) && !IsBlankText(cell.ImageUrl) && hasImage &&
      !HtmlHasPlainBlocks(cell.ContentHtml, false))
    cell.ContentHtml.clear();
  // Nested tables that hold the picture inside wrappers of sides show it with those sides, as
  // that HTML does.
  const bool insets = extraLeft != 0 || extraTop != 0 || extraRight != 0 || extraBottom != 0;
  if (!IsBlankText(cell.ContentHtml) ||
      (insets && !IsBlankText(cell.NestedHtml) && CountImageTags(cell.NestedHtml) > 0)) {
    cell.ImageUrl.clear();
    cell.ImageAlt.clear();
    cell.ImageSourceNodeId = 0;
    cell.ImageWidth = cell.ImageHeight = cell.ImageMaxWidthPx = cell.ImageMaxHeightPx = 0;
    // The picture's wrappers stay in that HTML with their margins and paddings: as insets of the
    // cell too they counted twice.
    extraLeft = extraTop = extraRight = extraBottom = 0;
    cell.ImageHeldBoxHeight = cell.ImageHeldBoxInsets = 0;
  }
  // 13. Last resort.
  if (IsBlankText(cell.Text) && runs.empty() && IsBlankText(cell.ContentHtml) && IsBlankText(cell.NestedHtml) &&
      IsBlankText(cell.ImageUrl) && !CollapsedText(plain()).empty()) {
    AppendTextRuns(runs, plain(), S, nullptr);
    cell.Text = RunsText(runs);
  }
  // 14. Spacer.
  if (spacerHeight > 0) {
    ClearRuns(runs, cell);
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
    cell.ImageUrl.clear();
    cell.ImageAlt.clear();
    cell.BackgroundImageUrl.clear();
    cell.ImageSourceNodeId = 0;
    cell.ImageWidth = cell.ImageHeight = 0;
  }
  // A line of no-break spaces at a line height of 0 (a builder's empty line) has no height.
  if (S.LineHeightZero && !runs.empty() && IsBlankText(cell.ContentHtml) && IsBlankText(cell.NestedHtml) &&
      IsBlankText(cell.ImageUrl) &&
      std::all_of(runs.begin(), runs.end(), [](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrText && std::all_of(ARun.Text.begin(), ARun.Text.end(), [](char16_t c) {
                 return c == u' ' || c == u'\u00A0' || c == u'\t' || c == u'\n' || c == u'\r';
               });
      }))
    ClearRuns(runs, cell);
  cell.Runs = std::move(runs);

  // 15. Box.
  cell.MinWidthPx = S.MinWidthPx;
  cell.MinWidthPercent = S.MinWidthPercent;
  cell.WidthPx = S.WidthPx;
  cell.WidthPercent = S.WidthPercent;
  cell.MaxWidthPx = S.MaxWidthPx;
  cell.MaxWidthPercent = S.MaxWidthPercent;
  cell.TextIndent = S.TextIndent;
  cell.MarginLeftAuto = S.MarginLeftAuto;
  cell.MarginRightAuto = S.MarginRightAuto;
  cell.IsBlockBox = S.CellDisplayedAsBlock;
  static_cast<THtmlBoxEffectFields&>(cell) = S;
  CopyBackgroundLayoutFields(cell, S);
  cell.FloatKind = S.FloatKind;
  cell.ClearKind = S.ClearKind;
  cell.PositionKind = S.PositionKind;
  cell.PositionLeftPx = S.PositionLeftPx;
  cell.PositionTopPx = S.PositionTopPx;
  cell.PositionRightPx = S.PositionRightPx;
  cell.PositionBottomPx = S.PositionBottomPx;
  cell.HasPositionLeft = S.HasPositionLeft;
  cell.HasPositionTop = S.HasPositionTop;
  cell.HasPositionRight = S.HasPositionRight;
  cell.HasPositionBottom = S.HasPositionBottom;
  cell.ZIndex = S.ZIndex;
  cell.PaddingLeft = S.PaddingLeft + extraLeft;
  cell.PaddingTop = S.PaddingTop + extraTop;
  cell.PaddingRight = S.PaddingRight + extraRight;
  cell.PaddingBottom = S.PaddingBottom + extraBottom;
  cell.WrapperInsetLeft = extraLeft;
  cell.WrapperInsetRight = extraRight;
  cell.PaddingLeftPercent = S.PaddingLeftPercent;
  cell.PaddingTopPercent = S.PaddingTopPercent;
  cell.PaddingRightPercent = S.PaddingRightPercent;
  cell.PaddingBottomPercent = S.PaddingBottomPercent;
  // 16. Grid position.
  cell.ColumnIndex = AColumnIndex;
  cell.ColSpan = EffectiveColumnSpan(ANode);
  cell.RowSpan = EffectiveRowSpan(ANode);
  // 17. Alignment from the cell.
  std::optional<THtmlResolvedStyle> ownScratch;
  const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(ANode, sheet, ownScratch);
  cell.Align = S.TextAlign;
  bool cellExplicit = false;
  // Only an align attribute of the cell or its row also places the tables inside the cell.
  bool alignFromAttribute = false, rowLegacy = false;
  if (own.TextAlign != mtaAuto) {
    cell.Align = own.TextAlign;
    cellExplicit = true;
    alignFromAttribute = own.TextAlignFromAlignAttribute;
    // A row's align attribute is inherited as one (the table dropped any from outside it).
    rowLegacy = !alignFromAttribute && own.TextAlignLegacy && (own.TextAlign == mtaCenter || own.TextAlign == mtaRight);
  } else if (MapAlignAttribute(ANode->Attr(u"align"), cell.Align)) {
    cellExplicit = true;
    alignFromAttribute = true;
  }
  if (cell.Align == mtaAuto && imageAlign != mtaAuto) cell.Align = imageAlign;
  if (imageGroupRow) cell.Align = mtaCenter;
  // 18. Text style.
  cell.TextDirection = S.TextDirection;
  cell.UnicodeBidiKind = S.UnicodeBidiKind;
  cell.BackgroundColor = S.BackgroundColor;
  cell.HasLinearGradient = S.HasLinearGradient;
  cell.LinearGradientAngleDeg = S.LinearGradientAngleDeg;
  cell.LinearGradientStops = S.LinearGradientStops.Items();
  cell.FontColor = S.FontColor;
  cell.FontFamily = S.FontFamily;
  cell.FontSize = S.FontSize;
  cell.FontSizeDeclared = S.FontSizeDeclared;
  cell.LineHeight = S.LineHeight;
  cell.LineHeightFactor = S.LineHeightIsUnitless ? S.LineHeightMultiplier : 0;
  cell.LetterSpacing = S.LetterSpacing;
  cell.WordSpacing = S.WordSpacing;
  cell.PreserveWhitespace = S.PreserveWhitespace;
  cell.PreserveLineBreaks = S.PreserveLineBreaks;
  cell.NoWrapText = S.NoWrapText;
  cell.NoWrapWidthIsLeast = HtmlStylesQuirksMode() && ANode->Attributes.IndexOfName(u"nowrap") >= 0;
  cell.WordBreakKind = S.WordBreakKind;
  cell.OverflowWrapKind = S.OverflowWrapKind;
  // 19. Height.
  cell.HeightPx = S.HeightPx;
  if (cell.HeightPx <= 0 && !IsBlankText(ANode->Attr(u"height")))
    cell.HeightPx = ParseCssPixelLength(ANode->Attr(u"height"), 0);
  if (spacerHeight > 0) cell.HeightPx = std::max(cell.HeightPx, spacerHeight);
  // 20.
  cell.MinHeightPx = S.MinHeightPx;
  cell.Bold = S.Bold;  // a header cell's style is bold unless a rule set its weight back
  cell.WeightClass = HtmlFontWeightClass(S);
  cell.Italic = S.Italic;
  cell.Underline = S.Underline;
  cell.StrikeThrough = S.StrikeThrough;
  cell.TextTransform = S.TextTransform;
  cell.LinkHref = S.LinkHref;
  // 21.
  AdoptUniformRunFont(cell);
  // 22. Borders.
  cell.BorderColor = S.BorderColor;
  cell.BorderWidth = S.BorderWidth;
  cell.BorderDashed = S.BorderDashed;
  cell.BorderEdges = S.BorderEdges;
  cell.BorderSideWidths = S.BorderSideWidths;
  cell.BorderSideColors = S.BorderSideColors;
  cell.BorderSideStyles = S.BorderSideStyles;
  ApplyTableBorderAttributeToCell(ANode, cell);
  cell.BorderRadius = S.BorderRadius;
  cell.BorderCornerRadii = S.BorderCornerRadii;
  cell.HasShadow = S.HasShadow;
  cell.VerticalAlign = S.VerticalAlign;
  const THtmlLayoutBlock& row = AState.PendingBlock;
  cell.TableIsPresentation = row.Table->TableIsPresentation;
  cell.IsSpanContinuation = false;
  // 23. Divider.
  const std::u16string styleAttr = LowerText(ANode->Attr(u"style"));
  cell.IsDivider = IsBlankText(cell.Text) && IsBlankText(cell.ImageUrl) && cell.BorderWidth > 0 &&
                   styleAttr.find(u"border-top") != std::u16string::npos;
  // 24. Header cells. A header cell's width is a wish as a data cell's is, not a least width:
  // columns declared wider than their table share its width instead of pushing it out.
  if (S.IsTableHeader && cell.Align == mtaAuto) cell.Align = mtaLeft;
  // 25. Background colour from attributes.
  if (cell.BackgroundColor == 0) {
    TAlphaColor color = 0;
    std::u16string value;
    if (ParseHtmlColor(ANode->Attr(u"bgcolor"), color)) cell.BackgroundColor = color;
    else if (TryGetInlineStyleValue(ANode->Attr(u"style"), u"background-color", value) && ParseHtmlColor(value, color))
      cell.BackgroundColor = color;
    else if (TryGetInlineStyleValue(ANode->Attr(u"style"), u"background", value) && ParseHtmlColor(value, color))
      cell.BackgroundColor = color;
  }
  // 26. Radius from the style attribute.
  {
    std::u16string value;
    if (cell.BorderRadius <= 0 && TryGetInlineStyleValue(ANode->Attr(u"style"), u"border-radius", value)) {
      std::u16string digits;
      std::u16string lower = LowerText(value);
      for (size_t i = 0; i < lower.size(); ++i) {
        if (lower.compare(i, 2, u"px") == 0) {
          ++i;
          continue;
        }
        digits.push_back(lower[i]);
      }
      double number = 0;
      if (zef::html::layout::detail::TryReadAttributeNumber(digits, number))
        cell.BorderRadius = static_cast<float>(std::clamp(number, 0.0, 256.0));
      else
        cell.BorderRadius = std::clamp(cell.BorderRadius, 0.0f, 256.0f);
    }
  }
  // 27. Row.
  const THtmlNode* rowNode = CellTagIs(ANode->Parent, u"tr") ? ANode->Parent : nullptr;
  bool rowExplicit = false;
  std::optional<THtmlResolvedStyle> rowStyleScratch;
  const THtmlResolvedStyle& rowStyle =
      rowNode ? ResolveHtmlNodeStyleRef(rowNode, S, sheet, rowStyleScratch) : rowStyleScratch.emplace();
  if (rowNode) {
    std::optional<THtmlResolvedStyle> rowOwnScratch;
    const THtmlResolvedStyle& rowOwn = ResolveOwnHtmlNodeStyleRef(rowNode, sheet, rowOwnScratch);
    rowExplicit = rowOwn.TextAlign != mtaAuto;
    if (!cellExplicit) {
      if (rowOwn.TextAlign != mtaAuto) {
        cell.Align = rowOwn.TextAlign;
        alignFromAttribute = rowOwn.TextAlignFromAlignAttribute;
      } else if (MapAlignAttribute(rowNode->Attr(u"align"), cell.Align)) {
        rowExplicit = true;
        alignFromAttribute = true;
      }
    }
    if (cell.BackgroundColor == 0 && rowStyle.BackgroundColor != 0 && !rowStyle.HasLinearGradient &&
        IsBlankText(rowStyle.BackgroundImageUrl)) {
      cell.BackgroundColor = rowStyle.BackgroundColor;
      if (cell.BorderRadius <= 0 && rowStyle.BorderRadius > 0) cell.BorderRadius = rowStyle.BorderRadius;
    }
    if (cell.Align == mtaAuto && rowStyle.TextAlign != mtaAuto) cell.Align = rowStyle.TextAlign;
    if (cell.VerticalAlign == mvaUnset) cell.VerticalAlign = rowStyle.VerticalAlign;
    if (cell.ZIndex == 0) cell.ZIndex = rowStyle.ZIndex;
    if (cell.Align == mtaAuto) MapAlignAttribute(rowNode->Attr(u"align"), cell.Align);
    if (cell.VerticalAlign == mvaUnset) MapValignAttribute(rowNode->Attr(u"valign"), cell.VerticalAlign);
    // A row's height is its cells' outer height: the cell's own borders lie inside it, and so do
    // its paddings where a cell's height counts its content alone.
    if (cell.HeightPx <= 0 && rowStyle.HeightPx > 0) {
      float borders = 0;
      if (cell.BoxSizingKind != mbxBorderBox)
        for (const THtmlBorderEdge edge : {hbeTop, hbeBottom})
          if (cell.BorderEdges.Contains(edge))
            borders += std::max(0.0f, cell.BorderSideWidths[static_cast<size_t>(edge)] > 0
                                          ? cell.BorderSideWidths[static_cast<size_t>(edge)]
                                          : cell.BorderWidth);
      const float paddings = cell.BoxSizingKind != mbxBorderBox && !HtmlStylesQuirksMode()
                                 ? std::max(0.0f, cell.PaddingTop) + std::max(0.0f, cell.PaddingBottom)
                                 : 0.0f;
      cell.RowHeightPx = rowStyle.HeightPx;
      if (rowStyle.HeightPx - borders - paddings > 0)
        cell.HeightPx = rowStyle.HeightPx - borders - paddings;
      else if (paddings <= 0)
        cell.HeightPx = rowStyle.HeightPx;
    }
    if (cell.MinHeightPx <= 0 && rowStyle.MinHeightPx > 0) cell.MinHeightPx = rowStyle.MinHeightPx;
  }
  // 28. Table.
  const THtmlNode* tableNode = NearestTable(ANode);
  if (tableNode) {
    std::optional<THtmlResolvedStyle> tableStyleScratch;
    const THtmlResolvedStyle& tableStyle = ResolveHtmlNodeStyleRef(tableNode, S, sheet, tableStyleScratch);
    std::optional<THtmlResolvedStyle> tableOwnScratch;
    const THtmlResolvedStyle& tableOwn = ResolveOwnHtmlNodeStyleRef(tableNode, sheet, tableOwnScratch);
    if (!cellExplicit && !rowExplicit && tableOwn.TextAlign != mtaAuto) cell.Align = tableOwn.TextAlign;
    const bool rowHasBackground = rowNode && HasAnyBackground(rowStyle);
    const bool cellHasBackground =
        cell.BackgroundColor != 0 || cell.HasLinearGradient || !IsBlankText(cell.BackgroundImageUrl);
    if (!cellHasBackground && (tableStyle.HasLinearGradient || !IsBlankText(tableStyle.BackgroundImageUrl)) &&
        !rowHasBackground && IsSoleCellOfTable(tableNode, ANode)) {
      cell.BackgroundColor = tableStyle.BackgroundColor;
      cell.BackgroundImageUrl = tableStyle.BackgroundImageUrl;
      cell.HasLinearGradient = tableStyle.HasLinearGradient;
      cell.LinearGradientAngleDeg = tableStyle.LinearGradientAngleDeg;
      cell.LinearGradientStops = tableStyle.LinearGradientStops.Items();
      CopyBackgroundLayoutFields(cell, tableStyle);
      if (cell.BorderRadius <= 0 && tableStyle.BorderRadius > 0) cell.BorderRadius = tableStyle.BorderRadius;
    }
    if (cell.BackgroundColor == 0 && tableStyle.BackgroundColor != 0 && !tableStyle.HasLinearGradient &&
        IsBlankText(tableStyle.BackgroundImageUrl)) {
      cell.BackgroundColor = tableStyle.BackgroundColor;
      if (cell.BorderRadius <= 0 && tableStyle.BorderRadius > 0) cell.BorderRadius = tableStyle.BorderRadius;
    }
    if (cell.Align == mtaAuto) cell.Align = tableStyle.TextAlign;
    if (cell.ZIndex == 0) cell.ZIndex = tableStyle.ZIndex;
  }
  // A cell's vertical-align is its row's, the row's its group's, and a group's is middle; a
  // table's own does not reach its cells.
  if (cell.VerticalAlign == mvaUnset && rowNode) {
    const THtmlNode* group = rowNode->Parent;
    if (group && (CellTagIs(group, u"tbody") || CellTagIs(group, u"thead") || CellTagIs(group, u"tfoot"))) {
      std::optional<THtmlResolvedStyle> groupScratch;
      cell.VerticalAlign = ResolveOwnHtmlNodeStyleRef(group, sheet, groupScratch).VerticalAlign;
      if (cell.VerticalAlign == mvaUnset) MapValignAttribute(group->Attr(u"valign"), cell.VerticalAlign);
    }
  }
  if (cell.VerticalAlign == mvaUnset) cell.VerticalAlign = mvaMiddle;
  // 29. Link.
  if (cell.LinkHref.empty()) {
    if (!IsBlankText(cell.ImageUrl) && !IsBlankText(imageLink)) cell.LinkHref = imageLink;
    else if (sourceImages == 0 && !cell.Runs.empty() && RunsShareFirstLink(cell.Runs))
      cell.LinkHref = cell.Runs.front().LinkHref;
  }
  // 30. Uniform content alignment overrides every earlier rule.
  {
    THtmlTextAlign uniform = mtaAuto;
    bool legacy = true;
    // Blocks that merely follow the cell's own CSS alignment leave its tables at the start, and so
    // do blocks of a CSS alignment of their own: only an align attribute's or center's places tables.
    // A cell laid out from its blocks' html, aligned by its align attribute, keeps that alignment
    // for the blocks narrower than it: their own text-align places only their lines.
    const bool ownBlocks = alignFromAttribute && !IsBlankText(cell.ContentHtml) && cell.Runs.empty() &&
                           (cell.Align == mtaCenter || cell.Align == mtaRight);
    if (!ownBlocks && UniformContentAlign(ANode, S, sheet, uniform, legacy)) {
      if (uniform != cell.Align && legacy) alignFromAttribute = true;
      if (uniform != cell.Align) rowLegacy = false;
      cell.Align = uniform;
    }
  }
  cell.AlignIsTextOnly = !alignFromAttribute && !rowLegacy && !imageGroupRow;
  cell.AlignIsLegacy = alignFromAttribute || imageGroupRow || cell.Align != S.TextAlign || S.TextAlignLegacy;
  // 31. Button cell.
  if (buttonCell) FillButtonCellChrome(cell, ANode, S, sheet, buttonBefore, buttonAfter);
  // 32. Heights and border-box widths.
  if (cell.MinHeightPx > 0 && cell.MinHeightPx > cell.HeightPx) {
    cell.HeightPx = cell.MinHeightPx;
    cell.RowHeightPx = 0;  // the cell's own least height decides, not the row's
  }
  // Blocks flattened into the cell's runs leave their least width to the cell: the column is at
  // least as wide as the widest of them, as their box would make it.
  if (IsBlankText(cell.ContentHtml) && IsBlankText(cell.NestedHtml)) {
    int budget = 48;
    const float least = LeastBlockWidthBelow(ANode, S, sheet, budget, 0);
    if (least > 0) cell.MinWidthPx = std::max(cell.MinWidthPx, least);
  }
  if (cell.BoxSizingKind == mbxContentBox) {
    // The insets of a wrapper taken into the cell lie inside its content width, not around it.
    const float edges = std::max(0.0f, cell.PaddingLeft - std::max(0.0f, cell.WrapperInsetLeft)) +
                        std::max(0.0f, cell.PaddingRight - std::max(0.0f, cell.WrapperInsetRight)) +
                        CellHorizontalBorderWidth(cell);
    if (cell.MinWidthPx > 0) cell.MinWidthPx += edges;
    if (cell.WidthPx > 0) cell.WidthPx += edges;
    if (cell.MaxWidthPx > 0) cell.MaxWidthPx += edges;
  }
  if (cell.WidthPx > 0 && cell.MaxWidthPx > 0) cell.WidthPx = std::min(cell.WidthPx, cell.MaxWidthPx);
  // 33. Append and carry the row span.
  if (cell.ColumnIndex <= kCellMaxColumnIndex) AppendRowCell(AState, cell);
  if (cell.RowSpan > 1) {
    TPendingRowSpan span;
    span.ColumnIndex = std::clamp(AColumnIndex, 0, kCellMaxColumnIndex);
    span.RemainingRows = cell.RowSpan - 1;
    span.Cell = std::move(cell);
    THtmlLayoutCell& c = span.Cell;
    c.Text.clear();
    c.Runs.clear();
    c.ContentHtml.clear();
    c.NestedHtml.clear();
    c.ImageUrl.clear();
    c.ImageAlt.clear();
    c.ImageWidth = c.ImageHeight = c.ImageWidthPercent = c.ImageMaxWidthPercent = c.ImageMaxWidthPx = 0;
    c.ImageMaxHeightPx = 0;
    c.ImageHeightAuto = false;
    c.ImageRatioWidth = 0;
    c.HeightPx = 0;
    c.RowSpan = 1;
    c.IsSpanContinuation = true;
    APendingRowSpans.push_back(std::move(span));
  }
}
