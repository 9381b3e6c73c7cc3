// Composite texts taken apart (each element evaluated again) and written back, the same-value
// test of the collections, and the small value constructors.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace html_script_collections {

using namespace html_script_common;




// Bracket counts of the three pairs outside strings; Step returns false when one goes negative.
struct TBracketScan {
  int64_t Round = 0, Square = 0, Curly = 0;
  char16_t Quote = 0;
  bool Escaped = false;
  bool Step(char16_t c) {
    // Inside a string only the escape and the closing quote matter, so brackets there are not
    // counted. Escaped lasts for one character, which keeps \" from ending the string.
    if (Quote) {
      if (Escaped) Escaped = false;
      else if (c == u'\\') Escaped = true;
      else if (c == Quote) Quote = 0;
      return true;
    }
    switch (c) {
      case u'"': case u'\'': case u'`': Quote = c; break;
      case u'(': ++Round; break;
      case u')': --Round; break;
      case u'[': ++Square; break;
      case u']': --Square; break;
      case u'{': ++Curly; break;
      case u'}': --Curly; break;
      default: break;
    }
    // Tested after each character, because the totals at the end would let ")(" pass as balanced.
    return Round >= 0 && Square >= 0 && Curly >= 0;
  }
  // Covers the characters stepped so far, so callers ask it about a separator before passing that
  // character to Step.
  bool TopLevel() const { return !Quote && Round == 0 && Square == 0 && Curly == 0; }
};

// Accepts digits with an optional point, such as 1, 1., 1.5 and .5, and the whole text has to fit.
// A lone point, a sign or an exponent fails: 1e3 stops at the e.
bool IsDecimalKey(std::u16string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  const auto digit = [&](size_t k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
  if (digit(0)) {
    while (digit(i)) ++i;
    if (i < n && s[i] == u'.') {
      ++i;
      while (digit(i)) ++i;
    }
  } else if (n >= 2 && s[0] == u'.' && digit(1)) {
    i = 1;
    while (digit(i)) ++i;
  } else {
    return false;
  }
  return i == n;
}

// Accepts ASCII letters, digits, _ and $, with no digit in front. A key with other characters has
// to be quoted in the object text.
bool IsPlainKey(std::u16string_view s) {
  if (s.empty()) return false;
  const auto start = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$';
  };
  if (!start(s[0])) return false;
  for (char16_t c : s.substr(1))
    if (!start(c) && !(c >= u'0' && c <= u'9')) return false;
  return true;
}

// Builds a two-element array value with its own reference id. Key and value go in as source text,
// so evaluating the pair later yields them again.
TSimpleEventValue PairValue(const TSimpleEventValue& AKey, const TSimpleEventValue& AValue) {
  TSimpleEventValue pair;
  pair.Kind = sevArray;
  pair.ReferenceId = NextScriptReferenceId();
  pair.StringValue = u"[" + ScriptValueToSourceText(AKey) + u"," + ScriptValueToSourceText(AValue) + u"]";
  return pair;
}

}  // namespace html_script_collections

using namespace html_script_collections;
using namespace html_script_common;

// Splits at commas outside strings and brackets and trims the parts. "1,,2," gives "1", "" and
// "2": the empty part stands for a hole, and a comma at the very end adds nothing. Unbalanced text
// fails with an empty list.
bool SplitScriptTopLevelList(std::u16string_view AText, std::vector<std::u16string>& AItems) {
  AItems.clear();
  // Blank text is a list without items, not one empty item, so [] has no elements.
  if (Trim(AText).empty()) return true;
  TBracketScan scan;
  size_t start = 0;
  bool sawComma = false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u',' && scan.TopLevel()) {
      AItems.emplace_back(Trim(AText.substr(start, i - start)));
      start = i + 1;
      sawComma = true;
      continue;
    }
    if (!scan.Step(c)) {
      AItems.clear();
      return false;
    }
  }
  // Catches what the steps cannot: a bracket or string still open at the end.
  if (!scan.TopLevel()) {
    AItems.clear();
    return false;
  }
  if (!sawComma || start < AText.size()) AItems.emplace_back(Trim(AText.substr(start)));
  return true;
}

// Returns the position after the colon, so that 0 can mean none or unbalanced text: "a:1" gives 2.
// The first colon wins, which leaves those of a conditional expression in the value.
size_t FindScriptTopLevelColon(std::u16string_view AText) {
  TBracketScan scan;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u':' && scan.TopLevel()) return i + 1;
    if (!scan.Step(AText[i])) return 0;
  }
  return 0;
}

// Fills two lists of equal length, where APresent marks the holes. One element that fails to
// evaluate fails the array, and the lists may then hold the elements read before it, so callers
// test the result first.
bool EvaluateScriptArrayLiteral(const std::u16string& AText, const std::u16string& AEventName,
                                const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                std::vector<TSimpleEventValue>& AValues, std::vector<bool>& APresent) {
  AValues.clear();
  APresent.clear();
  // The size test goes first because front and back need a character, and the substr below takes
  // off both brackets. Blanks around the text are not trimmed.
  if (AText.size() < 2 || AText.front() != u'[' || AText.back() != u']') return false;
  std::vector<std::u16string> items;
  if (!SplitScriptTopLevelList(std::u16string_view(AText).substr(1, AText.size() - 2), items)) return false;
  AValues.reserve(items.size());
  APresent.reserve(items.size());
  for (const std::u16string& item : items) {
    if (item.empty()) {
      // An undefined placeholder keeps later elements at their index.
      AValues.emplace_back();
      APresent.push_back(false);
      continue;
    }
    // Spread elements are not expanded; one of them fails the whole literal.
    if (item.starts_with(u"...")) return false;
    TSimpleEventValue v;
    if (!EvaluateScriptExpression(item, AEventName, AEventResult, AVariables, v)) return false;
    AValues.push_back(std::move(v));
    APresent.push_back(true);
  }
  return true;
}

// Keys come out in order of first appearance, and a repeated key takes the later value:
// {a:1,b:2,a:3} gives a as 3, then b as 2. One bad property fails the object.
bool EvaluateScriptObjectLiteral(const std::u16string& AText, const std::u16string& AEventName,
                                 const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                 std::vector<std::u16string>& AKeys, std::vector<TSimpleEventValue>& AValues) {
  AKeys.clear();
  AValues.clear();
  if (AText.size() < 2 || AText.front() != u'{' || AText.back() != u'}') return false;
  std::vector<std::u16string> items;
  if (!SplitScriptTopLevelList(std::u16string_view(AText).substr(1, AText.size() - 2), items)) return false;
  std::unordered_map<std::u16string, size_t> index;
  for (const std::u16string& item : items) {
    if (item.empty() || item.starts_with(u"...")) return false;
    const size_t colon = FindScriptTopLevelColon(item);
    std::u16string keyText, valueText;
    if (colon > 0) {
      keyText = Trim(std::u16string_view(item).substr(0, colon - 1));
      valueText = Trim(std::u16string_view(item).substr(colon));
    } else {
      // Shorthand: {a} evaluates the variable a and stores it under the key a.
      keyText = valueText = item;
    }
    // A missing key or value and a computed key in square brackets are refused.
    if (keyText.empty() || valueText.empty() || keyText[0] == u'[') return false;
    std::u16string key;
    // A quoted key is evaluated like any string, so its escapes are resolved before keys are
    // compared.
    if (IsQuote(keyText[0])) {
      TSimpleEventValue k;
      if (!EvaluateScriptExpression(keyText, AEventName, AEventResult, AVariables, k) || k.Kind != sevString)
        return false;
      key = k.StringValue;
    } else if (IsDecimalKey(keyText)) {
      TSimpleEventValue k;
      if (!EvaluateScriptExpression(keyText, AEventName, AEventResult, AVariables, k) || k.Kind != sevNumber)
        return false;
      // A numeric key is stored as the string form of its number, not as it was spelled.
      key = ScriptValueToString(k);
    } else if (IsPlainKey(keyText)) {
      key = keyText;
    } else {
      return false;
    }
    TSimpleEventValue v;
    if (!EvaluateScriptExpression(valueText, AEventName, AEventResult, AVariables, v)) return false;
    if (auto it = index.find(key); it != index.end()) {
      AValues[it->second] = std::move(v);
    } else {
      // AKeys.size() is the position the key is about to take, so the entry is made before the
      // push. The key is copied here because the next line moves it away.
      index.emplace(key, AKeys.size());
      AKeys.push_back(std::move(key));
      AValues.push_back(std::move(v));
    }
  }
  return true;
}

// An empty APresent means that there are no holes. Otherwise a hole writes nothing between its
// commas: 1, hole, 2 gives [1,,2].
std::u16string FormatScriptArrayText(const std::vector<TSimpleEventValue>& AValues, const std::vector<bool>& APresent) {
  std::u16string out = u"[";
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i > 0) out += u',';
    if (APresent.empty() || (i < APresent.size() && APresent[i])) out += ScriptValueToSourceText(AValues[i]);
  }
  out += u']';
  return out;
}

// Turns a string, array, Set, Map or iterator into a list of items; other kinds fail. A string
// gives one item per UTF-16 unit, and a Map gives its key and value pairs as arrays.
bool ExpandScriptIterable(const TSimpleEventValue& AValue, const std::u16string& AEventName,
                          const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                          std::vector<TSimpleEventValue>& AValues, std::vector<bool>& APresent) {
  AValues.clear();
  APresent.clear();
  switch (AValue.Kind) {
    case sevString:
      if (AValue.StringValue.size() > kScriptMaxCollectionItems) return false;
      for (char16_t c : AValue.StringValue) {
        AppendScriptStringItem(AValues, std::u16string(1, c));
        APresent.push_back(true);
      }
      return true;
    case sevArray:
    case sevSet:
    case sevMap:
    case sevIterator: {
      if (AValue.StringValue.size() > kScriptMaxCollectionText) return false;
      if (!EvaluateScriptArrayLiteral(AValue.StringValue, AEventName, AEventResult, AVariables, AValues, APresent))
        return false;
      if (AValue.Kind == sevIterator) {
        double cursor = std::trunc(AValue.NumberValue);
        if (!(cursor > 0)) cursor = 0;
        // An iterator yields what is left: with five items and cursor 2, the last three stay. The
        // comparison is made in double, so a cursor past the end is never cast to size_t.
        const size_t drop = cursor >= static_cast<double>(AValues.size()) ? AValues.size() : static_cast<size_t>(cursor);
        AValues.erase(AValues.begin(), AValues.begin() + static_cast<std::ptrdiff_t>(drop));
        APresent.erase(APresent.begin(), APresent.begin() + static_cast<std::ptrdiff_t>(drop));
      }
      // Counted after the drop, so an iterator is measured by its remaining items.
      if (AValues.size() > kScriptMaxCollectionItems) {
        AValues.clear();
        APresent.clear();
        return false;
      }
      return true;
    }
    default: return false;
  }
}

// Reads the text that FormatScriptMapText writes, an array of pairs, into parallel lists. A
// missing pair, or one with fewer than two elements, fails the map; a hole inside a pair reads as
// undefined.
bool DecodeScriptMapEntries(const TSimpleEventValue& AMap, const std::u16string& AEventName,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            std::vector<TSimpleEventValue>& AKeys, std::vector<TSimpleEventValue>& AValues) {
  AKeys.clear();
  AValues.clear();
  if (AMap.Kind != sevMap || AMap.StringValue.size() > kScriptMaxCollectionText) return false;
  std::vector<TSimpleEventValue> entries;
  std::vector<bool> present;
  if (!EvaluateScriptArrayLiteral(AMap.StringValue, AEventName, AEventResult, AVariables, entries, present) ||
      entries.size() > kScriptMaxCollectionItems)
    return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!present[i] || entries[i].Kind != sevArray) return false;
    std::vector<TSimpleEventValue> pair;
    std::vector<bool> pairPresent;
    if (!EvaluateScriptArrayLiteral(entries[i].StringValue, AEventName, AEventResult, AVariables, pair, pairPresent) ||
        pair.size() < 2)
      return false;
    AKeys.push_back(pairPresent[0] ? pair[0] : TSimpleEventValue());
    AValues.push_back(pairPresent[1] ? pair[1] : TSimpleEventValue());
  }
  return true;
}

// Gives [[key,value],...], a form that ExpandScriptIterable can also read as an ordinary array, so
// iterating a Map yields its entries.
std::u16string FormatScriptMapText(const std::vector<TSimpleEventValue>& AKeys,
                                   const std::vector<TSimpleEventValue>& AValues) {
  std::vector<TSimpleEventValue> pairs;
  BuildScriptEntryPairs(AKeys, AValues, pairs);
  return FormatScriptArrayText(pairs, {});
}

// Stops at the end of the shorter list, so surplus keys or values are left out.
void BuildScriptEntryPairs(const std::vector<TSimpleEventValue>& AKeys, const std::vector<TSimpleEventValue>& AValues,
                           std::vector<TSimpleEventValue>& APairs) {
  APairs.clear();
  const size_t n = std::min(AKeys.size(), AValues.size());
  APairs.reserve(n);
  for (size_t i = 0; i < n; ++i) APairs.push_back(PairValue(AKeys[i], AValues[i]));
}

// Values of different kinds are never the same, so 1 and "1" are two separate Map keys. Arrays,
// objects and the other kinds under default compare by reference id, not content, and an id of 0
// matches nothing, not even itself.
bool ScriptValuesSame(const TSimpleEventValue& A, const TSimpleEventValue& B) {
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
    case sevUndefined:
    case sevNull: return true;
    case sevBoolean: return A.BooleanValue == B.BooleanValue;
    case sevNumber: return A.NumberValue == B.NumberValue;
    case sevString: return A.StringValue == B.StringValue;
    case sevBuiltin: return SameAscii(A.TypeName, B.TypeName);
    default: return A.ReferenceId != 0 && A.ReferenceId == B.ReferenceId;
  }
}

// The items are fixed as text when the iterator is made, so later changes to the collection do not
// reach it. NumberValue is the cursor, the index of the next item.
TSimpleEventValue MakeScriptIteratorValue(const std::vector<TSimpleEventValue>& AValues, const std::u16string& ATypeName) {
  TSimpleEventValue v;
  v.Kind = sevIterator;
  v.TypeName = ATypeName;
  v.ReferenceId = NextScriptReferenceId();
  v.NumberValue = 0;
  v.StringValue = FormatScriptArrayText(AValues, {});
  return v;
}

// The reset first clears text, type name and id left over from an earlier value.
void SetScriptBooleanValue(TSimpleEventValue& AValue, bool ABoolean) {
  AValue = TSimpleEventValue();
  AValue.Kind = sevBoolean;
  AValue.BooleanValue = ABoolean;
}

// Fills StringValue with the formatted number as well, so the two must be changed together.
void SetScriptNumberValue(TSimpleEventValue& AValue, double ANumber) {
  AValue = TSimpleEventValue();
  AValue.Kind = sevNumber;
  AValue.NumberValue = ANumber;
  AValue.StringValue = FormatScriptNumber(ANumber);
}

// No reference id is set, since ScriptValuesSame compares strings by their text.
void AppendScriptStringItem(std::vector<TSimpleEventValue>& AItems, const std::u16string& AText) {
  TSimpleEventValue v;
  v.Kind = sevString;
  v.StringValue = AText;
  AItems.push_back(std::move(v));
}
