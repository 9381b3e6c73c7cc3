#include "htmlviewer/viewer/core/uHtmlViewerCellHeuristics.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_cellheuristics {
namespace {

// A line break of the cell outside its tables takes room that the tables alone lack.
bool HasBreakOutsideTables(const std::u16string& AHtml) {
  auto at = [&](size_t AFrom, std::u16string_view AWord) {
    if (AFrom + AWord.size() > AHtml.size()) return false;
    for (size_t k = 0; k < AWord.size(); ++k) {
      const char16_t c = AHtml[AFrom + k];
      if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c) != AWord[k]) return false;
    }
    const size_t end = AFrom + AWord.size();
    return end == AHtml.size() || !((AHtml[end] >= u'a' && AHtml[end] <= u'z') || (AHtml[end] >= u'A' && AHtml[end] <= u'Z'));
  };
  int64_t depth = 0;
  for (size_t i = AHtml.find(u'<'); i != std::u16string::npos; i = AHtml.find(u'<', i + 1)) {
    if (at(i + 1, u"table"))
      ++depth;
    else if (at(i + 1, u"/table"))
      depth = std::max<int64_t>(0, depth - 1);
    else if (depth == 0 && at(i + 1, u"br"))
      return true;
  }
  return false;
}

// A box outside the tables with a width or maximum width in pixels (a centred 600 px row of a
// full-width cell): the tables alone would fill the cell, their box's width and place lost. A box
// that is the cell's only element is not counted: the tables' own placing takes it from the cell.
bool HasSizedBoxOutsideTables(const std::u16string& AHtml) {
  const auto lower = [&](size_t i) {
    const char16_t c = AHtml[i];
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  };
  const auto letter = [](char16_t c) { return c >= u'a' && c <= u'z'; };
  const auto word = [&](size_t AFrom, std::u16string_view AWord) {
    if (AFrom + AWord.size() > AHtml.size()) return false;
    for (size_t k = 0; k < AWord.size(); ++k)
      if (lower(AFrom + k) != AWord[k]) return false;
    const size_t end = AFrom + AWord.size();
    return end == AHtml.size() || !(letter(lower(end)) || (lower(end) >= u'0' && lower(end) <= u'9'));
  };
  // A "width" or "max-width" declaration of a positive pixel length in [AFrom, AEnd).
  const auto sized = [&](size_t AFrom, size_t AEnd) {
    for (size_t at = AFrom; at + 5 <= AEnd; ++at) {
      if (lower(at) != u'w' || !word(at, u"width")) continue;
      const char16_t before = at > AFrom ? lower(at - 1) : u' ';
      if (letter(before)) continue;
      if (before == u'-' && !(at >= AFrom + 5 && lower(at - 4) == u'm' && lower(at - 3) == u'a' &&
                              lower(at - 2) == u'x' && !letter(lower(at - 5)) && lower(at - 5) != u'-'))
        continue;
      size_t i = at + 5;
      while (i < AEnd && AHtml[i] == u' ') ++i;
      if (i >= AEnd || AHtml[i] != u':') continue;
      ++i;
      while (i < AEnd && AHtml[i] == u' ') ++i;
      bool positive = false;
      while (i < AEnd && ((AHtml[i] >= u'0' && AHtml[i] <= u'9') || AHtml[i] == u'.')) positive |= AHtml[i++] > u'0';
      if (positive && i + 1 < AEnd && lower(i) == u'p' && lower(i + 1) == u'x') return true;
    }
    return false;
  };
  const auto isVoid = [&](size_t AName) {
    for (const std::u16string_view v : {u"br", u"img", u"hr", u"input", u"meta", u"link", u"wbr", u"col", u"source"})
      if (word(AName, v)) return true;
    return false;
  };
  int64_t tables = 0, level = 0, topElements = 0;
  bool sizedTop = false;
  for (size_t i = AHtml.find(u'<'); i != std::u16string::npos; i = AHtml.find(u'<', i + 1)) {
    if (word(i + 1, u"table")) {
      if (tables == 0 && level == 0) ++topElements;
      ++tables;
      continue;
    }
    if (word(i + 1, u"/table")) {
      tables = std::max<int64_t>(0, tables - 1);
      continue;
    }
    if (tables > 0 || i + 1 >= AHtml.size()) continue;
    const bool closing = AHtml[i + 1] == u'/';
    if (!closing && !letter(lower(i + 1))) continue;
    const size_t end = AHtml.find(u'>', i);
    if (end == std::u16string::npos) break;
    if (closing) {
      level = std::max<int64_t>(0, level - 1);
      continue;
    }
    const bool selfClosing = end > i && AHtml[end - 1] == u'/';
    if (level == 0) ++topElements;
    const size_t style = AHtml.find(u"style=", i);
    if (style != std::u16string::npos && style < end && sized(style, end)) {
      if (level > 0) return true;
      sizedTop = true;
    }
    if (!selfClosing && !isVoid(i + 1)) ++level;
  }
  return sizedTop && topElements > 1;
}

bool ContainsText(const std::u16string& AHaystack, const char16_t* ANeedle) {
  return AHaystack.find(ANeedle) != std::u16string::npos;
}

std::u16string LowerAsciiText(std::u16string S) {
  for (char16_t& c : S)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return S;
}

// A tag marker ("<td", "<p", ...) and how often it occurs in lowered HTML, counted no further than
// its limit.
struct TTagMarkerCount {
  std::u16string_view Marker;
  int32_t Max;
  int32_t Count = 0;
};

// Every marker in one pass over the text's '<' instead of one pass per marker: a marker holds no
// other '<', so its matches never overlap and each starts at one of them.
void CountTagMarkers(const std::u16string& ALower, std::span<TTagMarkerCount> AMarkers) {
  const std::u16string_view text(ALower);
  for (size_t i = text.find(u'<'); i != std::u16string_view::npos; i = text.find(u'<', i + 1)) {
    if (i + 1 >= text.size()) break;
    const std::u16string_view rest = text.substr(i);
    for (TTagMarkerCount& m : AMarkers)
      if (m.Marker[1] == rest[1] && m.Count < m.Max && rest.starts_with(m.Marker)) ++m.Count;
  }
}

// How many pixel heights above zero the HTML declares ("height:50px", not line-height or
// max-height), counted no further than AStop.
int32_t CountSetPixelHeights(const std::u16string& AHtml, int32_t AStop) {
  int32_t n = 0;
  for (size_t at = AHtml.find(u"height"); at != std::u16string::npos && n < AStop; at = AHtml.find(u"height", at + 6)) {
    const char16_t before = at > 0 ? AHtml[at - 1] : u' ';
    if (before == u'-' || (before >= u'a' && before <= u'z') || (before >= u'A' && before <= u'Z')) continue;
    size_t i = at + 6;
    while (i < AHtml.size() && AHtml[i] == u' ') ++i;
    if (i >= AHtml.size() || AHtml[i] != u':') continue;
    ++i;
    while (i < AHtml.size() && AHtml[i] == u' ') ++i;
    bool positive = false;
    while (i < AHtml.size() && ((AHtml[i] >= u'0' && AHtml[i] <= u'9') || AHtml[i] == u'.')) positive |= AHtml[i++] > u'0';
    if (positive && i + 1 < AHtml.size() && AHtml[i] == u'p' && AHtml[i + 1] == u'x') ++n;
  }
  return n;
}

void LogCellChoice(const std::string& ALine) {
  if (ComponentLogEnabled()) ComponentLog(u"MAILHTML", Utf8ToUtf16(ALine));
}

// The trimmed plain text of nested inline HTML as the nested intrinsic pass lays it out.
// Every measure and paint pass of a table asks again for the same cells; parsing the cell HTML
// with the page's style sheet each time was most of the solving of a large table. The text depends
// on the style sheet in force, so that is part of the key.
std::u16string PlainTextOfCellHtml(const std::u16string& AHtml) {
  constexpr size_t kMemoEntries = 512;
  thread_local std::unordered_map<std::u16string, std::u16string> memo;
  const size_t styles = std::hash<std::u16string>{}(NestedLayoutContext().EmbeddedStylesText);
  std::u16string key = Utf8ToUtf16(std::to_string(styles)) + u'|' + AHtml;
  if (const auto it = memo.find(key); it != memo.end()) return it->second;
  std::u16string text;
  float minWidth = 0, preferred = 0;
  ExtractIntrinsicInlineHtmlMetrics(AHtml, text, minWidth, preferred);
  text = TrimViewerText(text);
  if (memo.size() >= kMemoEntries) memo.clear();
  memo.emplace(std::move(key), text);
  return text;
}

}  // namespace
}  // namespace zef::html::detail_cellheuristics

using namespace zef::html::detail_cellheuristics;

int32_t CountHtmlMarkerAnyCase(const std::u16string& AHtml, const std::u16string& AMarker, int32_t AStopAfter) {
  return CountHtmlMarker(AHtml, LowerAsciiText(AMarker), AStopAfter);
}

namespace zef::html::detail_cellheuristics {
namespace {

// Whether a cell of both content and nested HTML (trimmed, neither empty) is laid out from its
// content rather than its nested tables.
bool PrefersCellContentHtml(const std::u16string& content, const std::u16string& nested) {
  const auto count = [](const std::u16string& S, const char16_t* AMarker, int32_t AStop) {
    return CountHtmlMarker(S, AMarker, AStop);
  };
  const int cl = static_cast<int>(content.size()), nl = static_cast<int>(nested.size());
  if (!content.empty() && !nested.empty()) {
    if (count(content, u"data-htmlviewer-inlineblock-fallback=", 1) >= 1) return true;

    const int32_t builderCols = count(content, u"mj-column-per-", 8);
    const int32_t groupFix = count(content, u"mj-outlook-group-fix", 8);
    const int32_t inlineBlocks =
        count(content, u"display:inline-block", 8) + count(content, u"display: inline-block", 8);
    if ((builderCols >= 2 || groupFix >= 2) && inlineBlocks >= 2) {
      LogCellChoice(Format("cell-structured prefer content builderCols=%d groupFix=%d inline=%d contentLen=%d nestedLen=%d",
                           {builderCols, groupFix, inlineBlocks, cl, nl}));
      return true;
    }

    const int32_t tables = count(content, u"<table", 12);
    const int32_t rows = count(content, u"<tr", 32);
    const int32_t blocks = count(content, u"<div", 24) + count(content, u"<section", 8) +
                           count(content, u"<article", 8) + count(content, u"<center", 8);
    const int32_t nestedTables = count(nested, u"<table", 12);
    const int32_t contentImages = CountHtmlImageMarkers(content);
    const int32_t nestedImages = CountHtmlImageMarkers(nested);
    if (nestedImages < contentImages) {
      LogCellChoice(Format("cell-structured prefer content media contentImages=%d nestedImages=%d contentLen=%d nestedLen=%d",
                           {contentImages, nestedImages, cl, nl}));
      return true;
    }

    if (nestedTables > 0) {
      const bool busy = (blocks > 1 && tables > 0) || rows >= 4 || content.size() >= 1024;
      // Past the heavy length the texts are not compared (step 6 decides).
      if (busy && content.size() < kCellStructuredHeavyLength) {
        const std::u16string contentText = PlainTextOfCellHtml(content);
        const std::u16string nestedText = PlainTextOfCellHtml(nested);
        if (contentText.size() >= 64 && contentText.size() >= nestedText.size() + 24) return true;
      }
      const bool heavy = tables > 2 || rows > 9 || (blocks >= 4 && tables > 0);
      const bool favoured = heavy || (content.size() >= 4096 && nested.size() < 4096) ||
                            content.size() >= kCellStructuredHeavyLength;
      if (favoured) {
        // A long cell is compared as well: its nested tables alone would drop its headings,
        // paragraphs and lists.
        if (content.size() > kCellStructuredContentMaxLength) return false;
        // Spacer blocks of a set height beside the tables take room the tables alone lose.
        if (!(HasMoreVisibleText(content, nested) || HasBreakOutsideTables(content) ||
              HasSizedBoxOutsideTables(content)) &&
            CountSetPixelHeights(content, 64) <= CountSetPixelHeights(nested, 64))
          return false;
        LogCellChoice(Format("cell-structured prefer content text contentLen=%d nestedLen=%d", {cl, nl}));
        return true;
      }
    }
  }
  return content.size() <= kCellStructuredContentMaxLength;
}

// The choice for a pair of texts, as two fast hashes and the length of each, under the style
// sheet in force (the plain texts compared depend on it).
struct TCellChoiceKey {
  TTextMemoKey Content, Nested;
  std::string Styles;
  bool operator==(const TCellChoiceKey&) const = default;
};
struct TCellChoiceKeyHash {
  size_t operator()(const TCellChoiceKey& K) const { return static_cast<size_t>(K.Content.A ^ (K.Nested.A * 31)); }
};

}  // namespace
}  // namespace zef::html::detail_cellheuristics

std::u16string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell) {
  using zef::html::detail::TrimmedView;
  const std::u16string_view content = TrimmedView(ACell.ContentHtml), nested = TrimmedView(ACell.NestedHtml);
  if (content.empty()) return std::u16string(nested);
  if (nested.empty()) return std::u16string(content.size() > kCellStructuredContentMaxLength ? nested : content);
  // Every measure and paint pass asks again for the same cells: the choice is remembered, except
  // while the log is on, which records each choice as it is made.
  if (ComponentLogEnabled())
    return std::u16string(PrefersCellContentHtml(std::u16string(content), std::u16string(nested)) ? content : nested);
  constexpr size_t kMemoEntries = 1024;
  thread_local std::unordered_map<TCellChoiceKey, bool, TCellChoiceKeyHash> memo;
  TCellChoiceKey key{TextMemoKey(content), TextMemoKey(nested), HashTextMd5Hex()};
  bool prefersContent = false;
  if (const auto it = memo.find(key); it != memo.end()) {
    prefersContent = it->second;
  } else {
    prefersContent = PrefersCellContentHtml(std::u16string(content), std::u16string(nested));
    if (memo.size() >= kMemoEntries) memo.clear();
    memo.emplace(std::move(key), prefersContent);
  }
  return std::u16string(prefersContent ? content : nested);
}

namespace zef::html::detail_cellheuristics {
namespace {

// What the test of drawing a cell from its markup alone counts in that markup; the stack of
// hidden pictures is read only when asked (-1 until then).
struct TCellMarkupFacts {
  int32_t Tables = 0, Rows = 0, Divs = 0, Cells = 0, Images = 0, Links = 0, Paras = 0, Breaks = 0, Headings = 0,
          Buttons = 0;
  int8_t HiddenStack = -1;
};

bool MarkupHidesStack(const std::u16string& ALower) {
  return (ContainsText(ALower, u"max-height:0") || ContainsText(ALower, u"height:0")) &&
         (ContainsText(ALower, u"position:relative") || ContainsText(ALower, u"overflow:hidden") ||
          ContainsText(ALower, u"display:inline-block"));
}

// Every measure and paint pass asks of the same markup again: its counts are remembered, found by
// two fast hashes of the markup and its length.
TCellMarkupFacts& CellMarkupFactsOf(const std::u16string& AHtml) {
  constexpr size_t kMemoEntries = 2048;
  thread_local std::unordered_map<TTextMemoKey, TCellMarkupFacts, TTextMemoKeyHash> memo;
  const TTextMemoKey key = TextMemoKey(AHtml);
  if (const auto it = memo.find(key); it != memo.end()) return it->second;
  const std::u16string lower = LowerAsciiText(AHtml);
  TTagMarkerCount markers[] = {{u"<table", 8}, {u"<tr", 20}, {u"<div", 20}, {u"<td", 24}, {u"<img", 16},
                               {u"<a", 24},    {u"<p", 24},  {u"<br", 40},  {u"<h1", 4},  {u"<h2", 4},
                               {u"<h3", 4},    {u"<h4", 4},  {u"<h5", 4},   {u"<h6", 4}};
  CountTagMarkers(lower, markers);
  TCellMarkupFacts f;
  f.Tables = markers[0].Count;
  f.Rows = markers[1].Count;
  f.Divs = markers[2].Count;
  f.Cells = markers[3].Count;
  f.Images = markers[4].Count;
  f.Links = markers[5].Count;
  f.Paras = markers[6].Count;
  f.Breaks = markers[7].Count;
  for (size_t k = 8; k < std::size(markers); ++k) f.Headings += markers[k].Count;
  f.Buttons = CountHtmlMarker(lower, u"buttonwrapper", 6) + CountHtmlMarker(lower, u"buttonclass", 6);
  if (memo.size() >= kMemoEntries) memo.clear();
  return memo.emplace(std::move(key), f).first->second;
}

bool CellMarkupHidesStack(TCellMarkupFacts& AFacts, const std::u16string& AHtml) {
  if (AFacts.HiddenStack < 0) AFacts.HiddenStack = MarkupHidesStack(LowerAsciiText(AHtml)) ? 1 : 0;
  return AFacts.HiddenStack == 1;
}

}  // namespace
}  // namespace zef::html::detail_cellheuristics

bool ShouldPreferStructuredCellHtmlOnly(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml) {
  using zef::html::detail::TrimmedView;
  const std::u16string& s = AStructuredHtml;
  if (TrimmedView(s).empty()) return false;
  const size_t len = s.size();
  // Lengths of the trimmed texts, without copies of them.
  const size_t contentLen = TrimmedView(ACell.ContentHtml).size();
  const size_t nestedLen = TrimmedView(ACell.NestedHtml).size();
  const size_t textLen = HasMeaningfulWhitespaceNormalizedText(ACell.Text) ? TrimmedView(ACell.Text).size() : 0;

  TCellMarkupFacts& facts = CellMarkupFactsOf(s);
  const int32_t tables = facts.Tables, rows = facts.Rows, divs = facts.Divs, cells = facts.Cells,
                images = facts.Images, links = facts.Links, paras = facts.Paras, breaks = facts.Breaks,
                headings = facts.Headings, buttons = facts.Buttons;

  const bool hasImageUrl = !TrimmedView(ACell.ImageUrl).empty();
  const bool hasSubstance = hasImageUrl || !ACell.Runs.empty() || textLen > 23;
  const bool presentation = ACell.TableIsPresentation;
  const bool gridLike =
      hasSubstance && contentLen > 0 && tables > 0 && ((cells > 1 && rows > 0) || images > 1 || len >= 768);
  const bool layoutTable =
      presentation && hasSubstance && (nestedLen > 0 || contentLen > 0) &&
      ((ACell.RowSpan > 1 && tables > 0) || (tables > 0 && cells > 2 && (images > 0 || textLen > 23)) ||
       (tables > 1 && rows > 2) || (len >= 640 && (cells > 3 || images > 0)));
  const bool linkedTable = presentation && hasSubstance && tables > 0 &&
                           (links > 0 || cells > 1 || rows > 1 || (images >= 1 && (cells > 0 || textLen > 23)));
  const bool hiddenStack = presentation && hasSubstance && images > 1 && CellMarkupHidesStack(facts, s);
  const bool richText =
      presentation && hasSubstance && (contentLen > 0 || nestedLen > 0) &&
      ((paras > 2 && (breaks > 3 || textLen > 95)) || (headings > 0 && (paras > 1 || divs > 2)) ||
       (buttons > 0 && (paras > 1 || headings > 0)) || (divs > 3 && (links > 0 || images > 0) && len > 511));
  const bool singleImageLink = cells < 3 && rows < 3 && tables < 3 && breaks < 2 && headings == 0 && paras == 0 &&
                               images == 1 && textLen < 25 && (hasImageUrl && ACell.Runs.empty()) &&
                               (links == 1 || links == 2);
  if (singleImageLink) return false;

  const bool nestedBacked = contentLen > 0 && nestedLen > 0;
  bool strong = (nestedBacked && hasSubstance) || len >= kCellStructuredHeavyLength || tables > 3 || rows > 13 ||
                (tables >= 3 && divs > 7) || layoutTable || linkedTable || hiddenStack || richText || gridLike;
  if (!strong) strong = !ACell.Runs.empty() && tables >= 2 && (textLen > 95 || len > 4095);
  if (strong) return true;
  if (!hasSubstance) return false;
  return (tables > 0 && cells >= 4 && (images > 0 || textLen > 47)) || (tables > 1 && rows > 3) ||
         (divs >= 6 && (images > 0 || textLen >= 64));
}
