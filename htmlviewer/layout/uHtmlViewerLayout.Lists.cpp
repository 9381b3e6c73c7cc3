// List item ordinals and marker texts.
#include "htmlviewer/layout/uHtmlViewerLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

using std::u16string;
using zef::html::layout::detail::TryReadAttributeInteger;

// Numbers the items of a list and turns the numbers into marker texts. BuildListMarkerText chooses
// the form by list style and asks for an ordinal only where the style shows one. The ordinal comes
// from THtmlListOrdinals, which walks a list once and remembers every item, or from
// ListItemOrdinal, which walks afresh on each call. Both go through WalkOrdinals, so they agree
// for the same tree.
bool IsListItem(const THtmlNode* ANode) { return ANode->Kind == hnElement && AsciiSameText(ANode->TagName, u"li"); }

// Saturates instead of wrapping: 2147483648 becomes 2147483647.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Hands every li child of the list its ordinal in order, until AVisit answers false. The sum
// is formed in 64 bits: start="2147483647" must not wrap round.
template <typename TVisit>
void WalkOrdinals(const THtmlNode* AList, TVisit&& AVisit, uint64_t* AVisited = nullptr) {
  uint64_t visited = 0;
  int64_t count = 0;
  for (const auto& c : AList->Children) {
    ++visited;
    // The items are counted before any is numbered because a reversed list without a start begins
    // at its item count: three items get 3, 2, 1.
    if (IsListItem(c.get())) ++count;
  }
  const bool reversed = AList->Attributes.IndexOfName(u"reversed") >= 0;
  int32_t start = 0;
  // A readable start wins even on a reversed list, so start="10" with reversed gives 10, 9, 8.
  int64_t current = TryReadAttributeInteger(AList->Attributes.Values(u"start"), start) ? start
                    : reversed                                                          ? Clamp32(count)
                                                                                        : 1;
  const int64_t step = reversed ? -1 : 1;
  for (const auto& c : AList->Children) {
    ++visited;
    if (!IsListItem(c.get())) continue;
    int32_t value = 0;
    // A value attribute resets the running number for later items too: with value="10" on the
    // second of three items the ordinals are 1, 10, 11.
    if (TryReadAttributeInteger(c->Attributes.Values(u"value"), value)) current = value;
    if (!AVisit(c.get(), static_cast<int32_t>(current))) break;
    // Clamping after each step keeps the cast above lossless. At the upper limit the items that
    // follow repeat 2147483647.
    current = Clamp32(current + step);
  }
  if (AVisited) *AVisited += visited;
}

u16string Decimal(int64_t v) {
  const std::string s = std::to_string(v);
  // Digits and the minus sign are ASCII, so each byte widens to one UTF-16 unit.
  return u16string(s.begin(), s.end());
}

}  // namespace

// Answers 1 for a null argument and for an item that is not an li child of the list. The walk
// stops at the item, so numbering a whole list this way takes quadratic time.
int32_t ListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem) {
  int32_t result = 1;
  if (!AList || !AItem) return result;
  WalkOrdinals(AList, [&](const THtmlNode* AChild, int32_t AOrdinal) {
    if (AChild != AItem) return true;
    result = AOrdinal;
    return false;
  });
  return result;
}

int32_t THtmlListOrdinals::Ordinal(const THtmlNode* AList, const THtmlNode* AItem) {
  if (!AList || !AItem || AItem->Parent != AList) return 1;
  // The insert succeeds only the first time a list is seen, and that call stores all its ordinals.
  // Entries are keyed by node address and a known list is not walked again, so later changes to
  // its items do not show.
  if (FLists.insert(AList).second) {
    WalkOrdinals(AList, [this](const THtmlNode* AChild, int32_t AOrdinal) {
      FOrdinals[AChild] = AOrdinal;
      return true;
    }, &FVisited);
  }
  const auto it = FOrdinals.find(AItem);
  return it == FOrdinals.end() ? 1 : it->second;
}

std::u16string FormatAlphaListOrdinal(int32_t AN, bool AUpper) {
  if (AN <= 0) return Decimal(AN);
  u16string out;
  const char16_t a = AUpper ? u'A' : u'a';
  for (int64_t n = AN; n > 0; n /= 26) {
    // Letters have no zero digit, so one is taken off before each division: 26 gives "z", 27 "aa"
    // and 28 "ab". Without it 26 would need a second letter.
    --n;
    out.insert(out.begin(), static_cast<char16_t>(a + n % 26));
  }
  return out;
}

std::u16string FormatRomanListOrdinal(int32_t AN, bool AUpper) {
  // Roman numerals have no zero or negatives, and 4000 would need more than three M in a row, so
  // these are written in decimal.
  if (AN <= 0 || AN >= 4000) return Decimal(AN);
  struct TPair {
    int32_t Value;
    const char16_t* Text;
  };
  static constexpr TPair kPairs[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"},
                                     {90, u"XC"},  {50, u"L"},   {40, u"XL"}, {10, u"X"},   {9, u"IX"},
                                     {5, u"V"},    {4, u"IV"},   {1, u"I"}};
  u16string out;
  int32_t n = AN;
  for (const TPair& p : kPairs)
    for (; n >= p.Value; n -= p.Value) out += p.Text;
  return AUpper ? out : AsciiLowerText(out);
}

std::u16string BuildListMarkerText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                   THtmlListOrdinals* AOrdinals) {
  if (!ANode || !ANode->Parent) return u16string();
  // Deferred, so that bullets and unmarked items never cause a walk of the list.
  const auto ordinal = [&] {
    return AOrdinals ? AOrdinals->Ordinal(ANode->Parent, ANode) : ListItemOrdinal(ANode->Parent, ANode);
  };
  switch (AStyle.ListStyleType) {
    case mlstDisc: return u"\u2022 ";
    case mlstCircle: return u"\u25E6 ";
    case mlstSquare: return u"\u25AA ";
    case mlstNone: return u16string();
    case mlstDecimal: return Decimal(ordinal()) + u". ";
    case mlstDecimalLeadingZero: {
      const int32_t n = ordinal();
      // The zero goes between sign and digit: 7 gives "07. ", -7 gives "-07. ", and 10 stays "10.
      // ".
      if (n >= 0 && n <= 9) return u"0" + Decimal(n) + u". ";
      if (n >= -9 && n <= -1) return u"-0" + Decimal(-n) + u". ";
      return Decimal(n) + u". ";
    }
    case mlstLowerAlpha: return FormatAlphaListOrdinal(ordinal(), false) + u". ";
    case mlstUpperAlpha: return FormatAlphaListOrdinal(ordinal(), true) + u". ";
    case mlstLowerRoman: return FormatRomanListOrdinal(ordinal(), false) + u". ";
    case mlstUpperRoman: return FormatRomanListOrdinal(ordinal(), true) + u". ";
  }
  return u16string();
}
