// CSS selectors of the viewer's small dialect, read from their text on every call: matching
// against a node (nearest ancestor or sibling, never backtracking), specificity, the key
// compound by which style sheets index their rules, and selector lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"

// Levels of "not(", "is(" and "where(" inside one another: a deeper selector never matches
// and its deeper part adds nothing to the specificity, so hostile nesting costs no recursion.
inline constexpr int32_t kCssSelectorNestingLimit = 32;

bool MatchesCssSelector(std::u16string_view ASelector, const THtmlNode* ANode);
bool MatchesCompoundSelector(std::u16string_view ACompound, const THtmlNode* ANode);
// a × 10000 + b × 100 + c, the counts not clamped against each other; the sum is held within
// the 32-bit range.
int32_t CssSelectorSpecificity(std::u16string_view ASelector);
// The rightmost compound, empty when there is none.
std::u16string ExtractCssKeyCompound(std::u16string_view ASelector);
// The items at the commas outside parentheses, trimmed, empty ones dropped.
std::vector<std::u16string> SplitCssSelectorList(std::u16string_view AText);
std::u16string NormalizeCssSelectorWhitespace(std::u16string_view AText);

namespace zef::html::detail {
// The selector work on this thread since the last reset: tests of hostile selectors bound it by
// the selector's length.
struct TSelectorWork {
  uint64_t Compounds = 0;     // compound texts read for matching
  uint64_t ReadUnits = 0;     // code units of those texts
  uint64_t ScannedUnits = 0;  // code units scanned for specificity
};
TSelectorWork& SelectorWork();
}  // namespace zef::html::detail
