// The runs of a table cell carried as inline text: the cell's structure folded into the text as
// LF (a plain block boundary), LINE SEPARATOR (a br, the edges of paragraphs and buttons) and
// PARAGRAPH SEPARATOR (after a paragraph with a visible bottom space), with the edge trimming,
// the content tests and the uniform font of a cell. The collection recurses at most
// kHtmlMaxNesting levels; deeper content is kept as its text.
#include <algorithm>
#include <cmath>
#include <memory>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_CellRuns {

namespace zld = zef::html::layout::detail;

constexpr size_t kUnknownIndex = static_cast<size_t>(-1);

bool IsCellBlank(u16string_view s) { return TrimmedView(s).empty(); }

bool IsLastText(const std::vector<THtmlLayoutRun>& ARuns) { return !ARuns.empty() && ARuns.back().Kind == mlrText; }

bool IsBreakChar(char16_t c) { return c == u'\n' || c == kCellLineSeparator || c == kCellParagraphSeparator; }

bool IsTrimChar(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

bool StopsTrim(const THtmlLayoutRun& R) {
  return R.Kind != mlrText || R.PreserveWhitespace || R.PreserveLineBreaks || R.IsTabStop || R.IsStructuralBreak;
}

// An inline block holds lines of its own: the collapsible spaces that start or end its text go,
// as at the ends of any line.
void TrimInlineBlockEdgeSpaces(std::vector<THtmlLayoutRun>& ARuns, size_t AFrom) {
  for (size_t i = AFrom; i < ARuns.size() && !StopsTrim(ARuns[i]); ++i) {
    u16string& t = ARuns[i].Text;
    size_t n = 0;
    while (n < t.size() && IsTrimChar(t[n])) ++n;
    t.erase(0, n);
    if (ARuns[i].SourceTextLength >= static_cast<int32_t>(n)) {
      ARuns[i].SourceTextOffset += static_cast<int32_t>(n);
      ARuns[i].SourceTextLength -= static_cast<int32_t>(n);
    }
    if (!t.empty()) break;
  }
  for (size_t i = ARuns.size(); i > AFrom && !StopsTrim(ARuns[i - 1]); --i) {
    u16string& t = ARuns[i - 1].Text;
    size_t n = t.size();
    while (n > 0 && IsTrimChar(t[n - 1])) --n;
    if (ARuns[i - 1].SourceTextLength >= static_cast<int32_t>(t.size() - n))
      ARuns[i - 1].SourceTextLength -= static_cast<int32_t>(t.size() - n);
    t.resize(n);
    if (!t.empty()) break;
  }
  ARuns.erase(std::remove_if(ARuns.begin() + static_cast<std::ptrdiff_t>(AFrom), ARuns.end(),
                             [](const THtmlLayoutRun& R) { return R.Kind == mlrText && R.Text.empty(); }),
              ARuns.end());
}

// A p that holds only white space and source-id comments, as the plain serializer writes it.
bool IsEmptyParagraphHtml(const THtmlNode* AParagraph) {
  static const u16string kPattern = u"^<p\\b[^>]*>(?:\\s|<!--" + u16string(kLayoutTextSourceIdPrefix) + u"\\d+-->)*</p>$";
  return TCachedRegEx::IsMatch(SerializeNodeHtml(AParagraph), kPattern, roIgnoreCase | roSingleLine);
}

void CollectCellNode(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
             std::vector<THtmlLayoutRun>& ARuns, bool AImageGroupRow, size_t ADepth, size_t AIndex,
             zld::THtmlSiblingContentMemo& AMemo);

void CollectCellChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                     std::vector<THtmlLayoutRun>& ARuns, bool AImageGroupRow, size_t ADepth,
                     zld::THtmlSiblingContentMemo& AMemo) {
  for (size_t i = 0; i < ANode->Children.size(); ++i)
    CollectCellNode(ANode->Children[i].get(), AStyle, ASheet, ARuns, AImageGroupRow, ADepth + 1, i, AMemo);
}

// AIndex: the node's index among its parent's children, when known (else npos): the source id
// of a text and the content after a br then cost no search of the siblings.
void CollectCellNode(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
             std::vector<THtmlLayoutRun>& ARuns, bool AImageGroupRow, size_t ADepth,
             size_t AIndex, zld::THtmlSiblingContentMemo& AMemo) {
  if (!ANode) return;
  if (ADepth > kHtmlMaxNesting) {
    const u16string text = HtmlTextContent(ANode);
    if (!IsCellBlank(text)) AppendTextRuns(ARuns, text, AStyle, nullptr);
    return;
  }
  if (ANode->Kind == hnText) {
    if (!IsCellBlank(ANode->Text) || !RunsEndWithBreak(ARuns))
    {
      const THtmlNode* previous = AIndex != kUnknownIndex && AIndex > 0 ? ANode->Parent->Children[AIndex - 1].get()
                                                                        : nullptr;
      zld::AppendTextRunsAfter(ARuns, ANode->Text, AStyle, ANode, AIndex != kUnknownIndex ? &previous : nullptr);
    }
    return;
  }
  if (ANode->Kind != hnElement) {
    CollectCellChildren(ANode, AStyle, ASheet, ARuns, AImageGroupRow, ADepth, AMemo);
    return;
  }
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
  if (s.Display == mdHidden) return;
  if (IsTag(ANode, u"p") &&
      (IsEmptyParagraphHtml(ANode) || (IsVisuallyEmpty(ANode, ASheet) && !ContainsMediaElement(ANode)))) {
    const bool content = zld::RunsHaveContentMemo(ARuns, AMemo.Runs);
    // A paragraph of a no-break space after text is a line of that space's font, as a div's
    // would be (Word's spacer paragraphs put it in a smaller span).
    if (!content || zld::DecodeHtmlTextTwice(HtmlTextContent(ANode)).find(u'\u00A0') == u16string::npos) {
      if (content) AppendCellLineBreak(ARuns, s, false, nullptr);
      return;
    }
  }
  // Other tables reach the cell as nested HTML.
  if (IsTag(ANode, u"table") && !IsSimpleLayoutTable(ANode) && !IsSimpleStackTable(ANode) && !AImageGroupRow) return;
  if (IsTag(ANode, u"br")) {
    const auto following = [&] {
      return AIndex != kUnknownIndex ? zld::HasFollowingContentInBlockAt(ANode, AIndex, AStyle, ASheet)
                                     : HasFollowingContentInBlock(ANode, AStyle, ASheet);
    };
    // A trailing break ends its line and adds none, but one on a line that an earlier break (or
    // a block) began makes that line, empty: "text<br><br>" is two lines.
    const bool afterBlock = !ARuns.empty() && ARuns.back().Kind == mlrImage && ARuns.back().Replaced->ImageIsBlock;
    if (!zld::RunsHaveContentMemo(ARuns, AMemo.Runs) || RunsEndWithBreak(ARuns) || afterBlock || following())
      AppendCellLineBreak(ARuns, s, true, ANode);
    return;
  }
  if (FormControlKindOfNode(ANode) != hfckNone) {
    AppendCellFormControlRun(ARuns, ANode, s);
    return;
  }
  if (s.Display == mdRule) {
    EnsureCellLineBreak(ARuns, s, true);
    return;
  }
  if (s.Display == mdImage || IsTag(ANode, u"img")) {
    const float width = ParseCssPixelLength(ANode->Attributes.Values(u"width"), s.WidthPx);
    const float height = ResolveRunImageHeightPx(ANode, s, width);
    const u16string url = ResolveImageSourceUrl(ANode, s, std::max(width, s.WidthPx));
    const u16string alt = ANode->Attr(u"alt");
    if (IsCellBlank(url)) {
      AppendTextRuns(ARuns, alt.empty() ? u16string(u"[Bild]") : u"[" + alt + u"]", s, nullptr);
      return;
    }
    // A lone image is the cell's picture (ExtractCellImage), not a run.
    const bool inline_ = zld::ImageSharesLineMemo(ANode, AStyle, ASheet, &AMemo) || AImageGroupRow ||
                         zld::HasContentBesideInCellMemo(ANode, AStyle, ASheet, &AMemo);
    if (inline_ && !IsTrackingPixelImage(url, alt, width, height))
      AppendCellImageRun(ARuns, ANode, url, alt, s, width, height);
    return;
  }
  const THtmlDisplayKind d = s.Display;
  // An empty box of a width beside the cell's text (an indent) is room on that line.
  const auto besideText = [&] {
    for (const auto& c : ANode->Parent->Children)
      if (c->Kind == hnText && !zef::html::detail::TrimmedView(c->Text).empty()) return true;
    return false;
  };
  const bool lineText = s.IsInlineBlock && (IsInlineBlockOfLineText(ANode, AIndex, s, AStyle, ASheet) ||
                                            (ANode->Parent && EmptyInlineBlockWidth(ANode, s) > 0 && besideText()) ||
                                            (AMemo.InlineWordsDepth > 0 && IsPlainInlineWordsBoxOfText(ANode, s, ASheet)) ||
                                            IsInlineBlockOfNestedWords(ANode, s, ASheet));
  // An empty one of a height or a paint beside the text is an atomic box on its line; one of an
  // automatic width and paddings is, alone on its line too.
  if (s.IsInlineBlock && ANode->Parent && EmptyInlineBlockWidth(ANode, s) <= 0 && (!(s.WidthPx > 0) || besideText()))
    if (const auto gaps = EmptyInlineBlockBoxGaps(ANode, s); !gaps.empty()) {
      for (const auto& [gap, style] : gaps) AppendTextRuns(ARuns, gap, style, nullptr);
      return;
    }
  // A div of display inline-block among words is one of them too.
  const bool block =
      !lineText && (AsciiMatchText(ANode->TagName, {u"div", u"p", u"table", u"tr", u"ul", u"ol", u"li"}) ||
                    d == mdBlock || d == mdListItem || d == mdTable || d == mdTableRow || d == mdButton);
  // Every block boundary breaks the line, as in a browser: a heading or a div in a cell never
  // shares a line with the text beside it.
  const bool hard = block;
  if (block && zld::RunsHaveContentMemo(ARuns, AMemo.Runs)) EnsureCellLineBreak(ARuns, s, hard);
  if (d == mdButton) {
    AppendTextRuns(ARuns, zef::html::layout::NodeTextContent(ANode), s, nullptr);
    EnsureCellLineBreak(ARuns, s, true);
    return;
  }
  // The runs of a cell have no boxes: an inline box's or inline block's side margins, borders
  // and paddings become room before and after its text.
  const bool sides = (s.IsInlineBlock && d == mdBlock) || (d == mdInline && !block);
  const size_t first = ARuns.size();
  // A button of a set width is that wide, its label placed in it by its text-align.
  float roomStart = 0, roomEnd = 0;
  if (sides && s.IsInlineBlock) FixedInlineBlockRoom(ANode, s, roomStart, roomEnd);
  if (sides && lineText && roomStart == 0 && roomEnd == 0) roomEnd = EmptyInlineBlockWidth(ANode, s);
  if (sides)
    for (const auto& [side, sideStyle] : InlineBoxSideGaps(s, false, roomStart))
      AppendTextRuns(ARuns, side, sideStyle, nullptr);
  const size_t content = ARuns.size();
  // An inline-block whose text fits its set width is one unbreakable box, as wide as that width.
  const float keep = lineText || roomStart + roomEnd > 0 ? InlineBlockKeepWidth(ANode, s, 0) : 0;
  struct TWordsDepth {
    int32_t& Depth;
    bool On;
    ~TWordsDepth() { Depth -= On ? 1 : 0; }
  } depth{AMemo.InlineWordsDepth, lineText};
  if (lineText) ++AMemo.InlineWordsDepth;
  if (keep > 0) {
    auto kept = std::make_unique<THtmlResolvedStyle>(s);
    kept->NoWrapText = true;
    CollectCellChildren(ANode, *kept, ASheet, ARuns, AImageGroupRow, ADepth, AMemo);
  } else {
    CollectCellChildren(ANode, s, ASheet, ARuns, AImageGroupRow, ADepth, AMemo);
  }
  if (sides && s.IsInlineBlock) TrimInlineBlockEdgeSpaces(ARuns, content);
  if (sides)
    for (const auto& [side, sideStyle] : InlineBoxSideGaps(s, true, roomEnd))
      AppendTextRuns(ARuns, side, sideStyle, nullptr);
  if (keep > 0 && first < ARuns.size()) ARuns[first].Rare.Mut().KeepTogetherWidth = keep;
  if (lineText) RaiseMiddleInlineBlockRuns(ARuns, first, s, AStyle);
  // Every line of a block holds the block's strut, whatever the size of the text in it; nested
  // blocks have set theirs already.
  // A block of font size 0 has none, nor has one of a quirks or limited-quirks document (-1 marks
  // the runs as reached).
  if (block) {
    const bool strut = s.FontSize > 0 && std::isfinite(s.FontSize) && !HtmlStylesLineHeightQuirk();
    const float lineHeight = strut && s.LineHeight > 0 && std::isfinite(s.LineHeight) ? s.LineHeight : 0;
    for (size_t i = first; i < ARuns.size(); ++i) {
      GiveBlockStrut(ARuns[i], strut ? s.FontSize : -1, lineHeight);
      // An inline block's line stands in its box's: a taller strut there holds it too.
      if (s.IsInlineBlock && strut && ARuns[i].BlockFontSize == s.FontSize) ARuns[i].StrutOfInlineBox = true;
    }
  } else if (d == mdInline && InlineBoxRaisesStrut(s, AStyle, 0, 0)) {
    // A taller inline box holds its strut on the lines of its text (those of a taller box inside
    // it keep theirs).
    const float lineHeight = s.LineHeight > 0 ? s.LineHeight : 0;
    for (size_t i = first; i < ARuns.size(); ++i) {
      THtmlLayoutRun& r = ARuns[i];
      if (r.Kind != mlrText || (r.BlockFontSize != 0 && !r.StrutOfInlineBox) ||
          (r.BlockFontSize != 0 && StrutLineOf(s.FontSize, lineHeight) <= StrutLineOf(r.BlockFontSize, r.BlockLineHeight)))
        continue;
      r.BlockFontSize = s.FontSize;
      r.BlockLineHeight = lineHeight;
      r.StrutOfInlineBox = true;
    }
  }
  // An inline block's top and bottom sides lie above and below its lines.
  if (s.IsInlineBlock && d == mdBlock) {
    const float above = InlineBoxVerticalSpace(s, false), below = InlineBoxVerticalSpace(s, true);
    // Sides of no height leave a run without its group.
    for (size_t i = first; i < ARuns.size() && !(above == 0 && below == 0); ++i) {
      ARuns[i].Rare.Mut().InlineBoxAbove += above;
      ARuns[i].Rare.Mut().InlineBoxBelow += below;
    }
    // One that clips its overflow stands on its bottom margin edge.
    if (s.OverflowHidden && s.VerticalAlign == mvaUnset)
      for (size_t i = first; i < ARuns.size(); ++i) ARuns[i].Rare.Mut().InlineBoxBottomOnBaseline = true;
    MarkPictureAloneOnInlineBlockLine(ARuns, first);
  }
  if (!block) return;
  const bool close = zld::RunsHaveContentMemo(ARuns, AMemo.Runs) ||
                     (hard && !ARuns.empty() && !zld::RunsAreBlankMemo(ARuns, AMemo.Runs));
  if (!close) return;
  if (IsTag(ANode, u"p") && std::max(s.MarginBottom, s.PaddingBottom) >= std::max(1.0f, s.FontSize * 0.5f))
    AppendCellParagraphBreak(ARuns, s);
  else
    EnsureCellLineBreak(ARuns, s, hard);
}

}  // namespace uHtmlViewerLayout_CellRuns

using namespace uHtmlViewerLayout_CellRuns;

void CollectCellRuns(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                     std::vector<THtmlLayoutRun>& ARuns, bool AImageGroupRow) {
  zld::THtmlSiblingContentMemo memo;
  const size_t first = ARuns.size();
  CollectCellNode(ANode, AStyle, AStylesheet, ARuns, AImageGroupRow, 0, kUnknownIndex, memo);
  // The cell is the block of the text outside its nested blocks: its lines hold its strut, but
  // for a cell of font size 0 and in a quirks or limited-quirks document.
  const bool strut = AStyle.FontSize > 0 && std::isfinite(AStyle.FontSize) && !HtmlStylesLineHeightQuirk();
  const float lineHeight = strut && AStyle.LineHeight > 0 && std::isfinite(AStyle.LineHeight) ? AStyle.LineHeight : 0;
  for (size_t i = first; i < ARuns.size(); ++i) GiveBlockStrut(ARuns[i], strut ? AStyle.FontSize : -1, lineHeight);
}

void AppendTextRuns(std::vector<THtmlLayoutRun>& ARuns, std::u16string_view AText, const THtmlResolvedStyle& AStyle,
                    const THtmlNode* ANode) {
  zld::AppendTextRunsAfter(ARuns, AText, AStyle, ANode, nullptr);
}

void zef::html::layout::detail::AppendTextRunsAfter(std::vector<THtmlLayoutRun>& ARuns, std::u16string_view AText,
                                                    const THtmlResolvedStyle& AStyle, const THtmlNode* ANode,
                                                    const THtmlNode* const* APrevious) {
  THtmlLayoutRun run;
  u16string t = zld::PrepareTextRun(run, AText, AStyle, ANode);
  if (run.IsEditorPlaceholder) t = u"\u00A0";
  if (t.empty()) return;
  zld::CompleteTextRun(run, std::move(t), AStyle, false, ANode, APrevious);
  AppendMergedTextRun(ARuns, std::move(run));
}

void AppendCellImageRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlNode* ANode, std::u16string_view AUrl,
                        std::u16string_view AAlt, const THtmlResolvedStyle& AStyle, float AWidth, float AHeight) {
  if (!ANode || IsCellBlank(AUrl)) return;
  THtmlLayoutRun run;
  zld::FillImageRun(run, ANode, AStyle);
  run.Replaced.Mut().ImageUrl = u16string(AUrl);
  run.Replaced.Mut().ImageAlt = u16string(AAlt);
  run.Replaced.Mut().ImageWidth = AWidth;
  run.Replaced.Mut().ImageHeight = AHeight;
  run.Replaced.Mut().ImageHeightFromRatio = RunImageHeightIsRatioStandIn(ANode, AStyle, AWidth);
  // As in a paragraph: an inline-block or a float of both sizes keeps that box whether it loads or not.
  run.Replaced.Mut().ImageKeepsSetBox =
      (AStyle.IsInlineBlock || AStyle.FloatKind != mfNone) && AWidth > 0 && AHeight > 0;
  zld::KeepAttributeRatioBox(run, ANode, AStyle);
  ARuns.push_back(std::move(run));
}

void AppendCellFormControlRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlNode* ANode,
                              const THtmlResolvedStyle& AStyle) {
  THtmlLayoutRun run;
  if (BuildFormControlRun(ANode, AStyle, run)) ARuns.push_back(std::move(run));
}

void AppendCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, bool AFromBreakElement,
                         const THtmlNode* ANode) {
  if (AFromBreakElement && ANode) {
    AppendTextRuns(ARuns, u16string(1, kCellLineSeparator), AStyle, ANode);
    return;
  }
  const char16_t c = AFromBreakElement ? kCellLineSeparator : u'\n';
  if (IsLastText(ARuns)) ARuns.back().Text.push_back(c);
  else AppendTextRuns(ARuns, u16string(1, c), AStyle, nullptr);
}

void AppendCellParagraphBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle) {
  if (IsLastText(ARuns)) {
    THtmlLayoutRun& last = ARuns.back();
    if (last.Text.empty() || last.Text.back() != kCellParagraphSeparator) last.Text.push_back(kCellParagraphSeparator);
    last.PreserveLineBreaks = true;
    return;
  }
  THtmlResolvedStyle s = AStyle;
  s.PreserveLineBreaks = true;
  AppendTextRuns(ARuns, u16string(1, kCellParagraphSeparator), s, nullptr);
}

bool RunsEndWithBreak(const std::vector<THtmlLayoutRun>& ARuns) {
  return IsLastText(ARuns) && !ARuns.back().Text.empty() && IsBreakChar(ARuns.back().Text.back());
}

void EnsureCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, bool AFromBreakElement) {
  if (ARuns.empty()) return;
  if (!RunsEndWithBreak(ARuns)) {
    AppendCellLineBreak(ARuns, AStyle, AFromBreakElement, nullptr);
    return;
  }
  // A plain boundary becomes a hard break, never a second one.
  if (AFromBreakElement && ARuns.back().Text.back() == u'\n') ARuns.back().Text.back() = kCellLineSeparator;
}

bool RunsHaveContent(const std::vector<THtmlLayoutRun>& ARuns) {
  for (const THtmlLayoutRun& r : ARuns)
    if (r.IsEditorPlaceholder || r.Kind == mlrFormControl || (r.Kind == mlrImage && !IsCellBlank(r.Replaced->ImageUrl)) ||
        !IsCellBlank(r.Text))
      return true;
  return false;
}

uint64_t& zef::html::layout::detail::CellRunScanCount() {
  static uint64_t count = 0;
  return count;
}

namespace {
// Reads the runs and characters added since the last scan; the last character read is read again,
// as a plain boundary at the end may since have become a hard break.
void ScanCellRuns(const std::vector<THtmlLayoutRun>& ARuns, zld::THtmlCellRunScan& S) {
  if (S.Runs > ARuns.size() || (S.Runs < ARuns.size() && ARuns[S.Runs].Text.size() < S.Chars)) S = {};
  if (S.Content) return;
  if (S.Chars > 0) --S.Chars;
  for (; S.Runs < ARuns.size(); ++S.Runs, S.Chars = 0) {
    const THtmlLayoutRun& r = ARuns[S.Runs];
    ++zld::CellRunScanCount();
    if (r.IsEditorPlaceholder || r.Kind == mlrFormControl || (r.Kind == mlrImage && !IsCellBlank(r.Replaced->ImageUrl))) {
      S.Content = true;
      return;
    }
    if (r.Kind != mlrText) S.NonText = true;
    for (; S.Chars < r.Text.size(); ++S.Chars) {
      ++zld::CellRunScanCount();
      if (r.Text[S.Chars] > u' ') {
        S.Content = true;
        return;
      }
    }
    if (S.Runs + 1 == ARuns.size()) return;  // the last run may still grow
  }
}
}  // namespace

bool zef::html::layout::detail::RunsHaveContentMemo(const std::vector<THtmlLayoutRun>& ARuns, THtmlCellRunScan& AScan) {
  ScanCellRuns(ARuns, AScan);
  return AScan.Content;
}

bool zef::html::layout::detail::RunsAreBlankMemo(const std::vector<THtmlLayoutRun>& ARuns, THtmlCellRunScan& AScan) {
  ScanCellRuns(ARuns, AScan);
  return !ARuns.empty() && !AScan.Content && !AScan.NonText;
}

bool RunsHaveImage(const std::vector<THtmlLayoutRun>& ARuns) {
  return std::any_of(ARuns.begin(), ARuns.end(),
                     [](const THtmlLayoutRun& r) { return r.Kind == mlrImage && !IsCellBlank(r.Replaced->ImageUrl); });
}

bool RunsAreBlank(const std::vector<THtmlLayoutRun>& ARuns) {
  return !ARuns.empty() && std::all_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& r) {
    return r.Kind == mlrText && IsCellBlank(r.Text);
  });
}

void TrimCellRuns(std::vector<THtmlLayoutRun>& ARuns) {
  for (THtmlLayoutRun& r : ARuns) {
    if (StopsTrim(r)) break;
    size_t n = 0;
    while (n < r.Text.size() && IsTrimChar(r.Text[n])) ++n;
    if (n > 0) {
      r.Text.erase(0, n);
      if (r.SourceNodeId != 0) {
        r.SourceTextOffset = static_cast<int32_t>(std::min<int64_t>(int64_t{r.SourceTextOffset} + int64_t(n), INT32_MAX));
        r.SourceTextLength = static_cast<int32_t>(std::max<int64_t>(0, int64_t{r.SourceTextLength} - int64_t(n)));
      }
    }
    if (!r.Text.empty()) break;
  }
  for (auto it = ARuns.rbegin(); it != ARuns.rend(); ++it) {
    THtmlLayoutRun& r = *it;
    if (StopsTrim(r)) break;
    size_t n = 0;
    while (n < r.Text.size() && IsTrimChar(r.Text[r.Text.size() - 1 - n])) ++n;
    if (n > 0) {
      r.Text.resize(r.Text.size() - n);
      if (r.SourceNodeId != 0)
        r.SourceTextLength = static_cast<int32_t>(std::max<int64_t>(0, int64_t{r.SourceTextLength} - int64_t(n)));
    }
    if (!r.Text.empty()) break;
  }
}

std::u16string RunsText(const std::vector<THtmlLayoutRun>& ARuns) {
  u16string out;
  for (const THtmlLayoutRun& r : ARuns) out += r.Text;
  return u16string(TrimmedView(out));
}

void AdoptUniformRunFont(THtmlLayoutCell& ACell) {
  if (ACell.FontSize > 1) return;
  // A cell shown from its children's html passes its own style down to them: runs that hold only
  // part of its text (a heading beside tables) would make the tables' text bold.
  if (!IsCellBlank(ACell.ContentHtml) || !IsCellBlank(ACell.NestedHtml)) return;
  const THtmlLayoutRun* first = nullptr;
  // What the runs do not share stays the cell's: bold words first in the cell made all its
  // nested text bold.
  bool family = true, color = true, bold = true, italic = true, line = true;
  for (const THtmlLayoutRun& r : ACell.Runs) {
    if (r.Kind != mlrText || IsCellBlank(r.Text)) continue;
    if (r.FontSize <= 1) return;
    if (!first) {
      first = &r;
      continue;
    }
    if (std::fabs(r.FontSize - first->FontSize) > 0.01f) return;
    family = family && r.FontFamily == first->FontFamily;
    color = color && r.FontColor == first->FontColor;
    bold = bold && r.Bold == first->Bold && r.WeightClass == first->WeightClass;
    italic = italic && r.Italic == first->Italic;
    line = line && std::fabs(r.LineHeight - first->LineHeight) <= 0.01f;
  }
  if (!first) return;
  ACell.FontSize = first->FontSize;
  if (family && !IsCellBlank(first->FontFamily)) ACell.FontFamily = first->FontFamily;
  if (color && first->FontColor != 0) ACell.FontColor = first->FontColor;
  if (bold && (first->Bold || first->WeightClass)) {
    ACell.Bold = ACell.Bold || first->Bold;
    ACell.WeightClass = first->WeightClass;
  }
  if (italic) ACell.Italic = ACell.Italic || first->Italic;
  if (line && first->LineHeight > 0) ACell.LineHeight = first->LineHeight;
}
