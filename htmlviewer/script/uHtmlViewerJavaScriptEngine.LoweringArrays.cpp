// Lowering of references to a known local array or object-rest local: element access, length,
// join, at, searches, predicates and reduce become plain expressions over the element texts.

#include <limits>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.LoweringInternal.h"

using namespace html_script_common;
using namespace zef::html::detail_lowering;

namespace zef::html::detail_lowering_arrays {

const std::u16string kIdentPattern = u"[A-Za-z_$][A-Za-z0-9_$]*";
const std::u16string kQuoteChars = u"\"'";

// AWord at APos, not followed by a word character.
bool LoweringWordAt(std::u16string_view AText, size_t APos, std::u16string_view AWord) {
  return AText.substr(APos, AWord.size()) == AWord &&
         (APos + AWord.size() >= AText.size() || !IsScriptWordChar(AText[APos + AWord.size()]));
}

// The index, value and accumulator names replaced in one pass, so an inserted element text
// that holds one of the names is left as it is.
bool SubstituteNames(const std::u16string& ABody, const std::u16string& AIndexName, const std::u16string& AIndexText,
                     const std::u16string& AValueName, const std::u16string& AValueText,
                     const std::u16string& AAccumulatorName, const std::u16string& AAccumulatorText,
                     std::u16string& AOut) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  if (!AIndexName.empty()) pairs.emplace_back(AIndexName, AIndexText);
  pairs.emplace_back(AValueName, AValueText);
  if (!AAccumulatorName.empty()) pairs.emplace_back(AAccumulatorName, AAccumulatorText);
  return ReplaceScriptIdentifiers(ABody, pairs, kLoweringMaxText, AOut);
}

bool ParseFunctionCallback(const std::u16string& AText, size_t AMinParams, size_t AMaxParams,
                           std::vector<std::u16string>& AParams, std::u16string& ABody) {
  size_t p = 0;
  SkipWhiteAt(AText, p);
  if (!LoweringWordAt(AText, p, u"function")) return false;
  p += 8;
  SkipWhiteAt(AText, p);
  size_t close = 0;
  if (p >= AText.size() || AText[p] != u'(' || !MatchBracketAt(AText, p, u'(', u')', close)) return false;
  if (!SplitTopLevelScriptList(std::u16string_view(AText).substr(p + 1, close - p - 1), AParams) ||
      AParams.size() < AMinParams || AParams.size() > AMaxParams)
    return false;
  for (const std::u16string& param : AParams)
    if (!IsLoweringIdentifier(param)) return false;
  p = close + 1;
  SkipWhiteAt(AText, p);
  size_t braceClose = 0;
  if (p >= AText.size() || AText[p] != u'{' || !MatchBracketAt(AText, p, u'{', u'}', braceClose)) return false;
  size_t after = braceClose + 1;
  SkipWhiteAt(AText, after);
  if (after < AText.size()) return false;
  return TryExtractReturnExpression(AText.substr(p + 1, braceClose - p - 1), ABody);
}

}  // namespace zef::html::detail_lowering_arrays

using namespace zef::html::detail_lowering_arrays;

// ---- Callbacks and literals ----

bool IsSimpleScriptLiteral(const std::u16string& AText) {
  const std::u16string t(Trim(AText));
  return MatchLowering(t, u"^(?:'(?:\\\\.|[^'\\\\])*'|\"(?:\\\\.|[^\"\\\\])*\"|"
                        u"[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|true|false|null|undefined)$")
      .Success;
}

bool TryParseElementCallback(const std::u16string& AText, std::u16string& AValueName, std::u16string& AIndexName,
                             std::u16string& ABody) {
  AValueName.clear();
  AIndexName.clear();
  ABody.clear();
  const TMatch m = MatchLowering(AText, u"(?s)^\\s*(?:\\(\\s*(" + kIdentPattern + u")(?:\\s*,\\s*(" + kIdentPattern +
                                          u"))?\\s*\\)|(" + kIdentPattern + u"))\\s*=>\\s*(.+?)\\s*$");
  if (m.Success) {
    if (!LoweringGroup(m, 3).empty()) {
      AValueName = LoweringGroup(m, 3);
    } else {
      AValueName = LoweringGroup(m, 1);
      AIndexName = LoweringGroup(m, 2);
    }
    ABody = std::u16string(Trim(LoweringGroup(m, 4)));
    return !ABody.empty() && ABody[0] != u'{' && (AIndexName.empty() || AIndexName != AValueName);
  }
  std::vector<std::u16string> params;
  if (!ParseFunctionCallback(AText, 1, 2, params, ABody)) return false;
  AValueName = params[0];
  if (params.size() == 2) AIndexName = params[1];
  return AIndexName != AValueName;
}

bool TryParseReduceCallback(const std::u16string& AText, std::u16string& AAccumulatorName,
                            std::u16string& AValueName, std::u16string& AIndexName, std::u16string& ABody) {
  AAccumulatorName.clear();
  AValueName.clear();
  AIndexName.clear();
  ABody.clear();
  const TMatch m = MatchLowering(AText, u"(?s)^\\s*\\(\\s*(" + kIdentPattern + u")\\s*,\\s*(" + kIdentPattern +
                                          u")(?:\\s*,\\s*(" + kIdentPattern + u"))?\\s*\\)\\s*=>\\s*(.+?)\\s*$");
  if (m.Success) {
    AAccumulatorName = LoweringGroup(m, 1);
    AValueName = LoweringGroup(m, 2);
    AIndexName = LoweringGroup(m, 3);
    ABody = std::u16string(Trim(LoweringGroup(m, 4)));
    if (ABody.empty() || ABody[0] == u'{') return false;
  } else {
    std::vector<std::u16string> params;
    if (!ParseFunctionCallback(AText, 2, 3, params, ABody)) return false;
    AAccumulatorName = params[0];
    AValueName = params[1];
    if (params.size() == 3) AIndexName = params[2];
  }
  return AAccumulatorName != AValueName &&
         (AIndexName.empty() || (AIndexName != AAccumulatorName && AIndexName != AValueName));
}

bool ParseScriptParameterList(const std::u16string& AParameterText, std::vector<std::u16string>& ANames,
                              std::vector<std::u16string>& ADefaults, int32_t& ARestIndex) {
  ANames.clear();
  ADefaults.clear();
  ARestIndex = -1;
  if (Trim(AParameterText).empty()) return true;
  std::vector<std::u16string> items;
  if (!SplitTopLevelScriptList(AParameterText, items)) return false;
  ANames.resize(items.size());
  ADefaults.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const TMatch m = MatchLowering(items[i], u"^\\s*(\\.\\.\\.)?\\s*(" + kIdentPattern + u")(?:\\s*=\\s*(.+))?\\s*$");
    if (!m.Success) return false;
    const std::u16string name = LoweringGroup(m, 2);
    const std::u16string fallback(Trim(LoweringGroup(m, 3)));
    const bool hasEquals = items[i].find(u'=') != std::u16string::npos;
    for (size_t k = 0; k < i; ++k)
      if (ANames[k] == name) return false;
    if (hasEquals && fallback.empty()) return false;
    if (LoweringGroup(m, 1) == u"...") {
      if (hasEquals || i == 0 || i + 1 != items.size()) return false;
      ARestIndex = static_cast<int32_t>(i);
    }
    ANames[i] = name;
    ADefaults[i] = fallback;
  }
  return true;
}

// ---- The context ----

TArrayLoweringContext::TArrayLoweringContext(const std::u16string& ASource, const std::u16string& AArrayName,
                                             const std::vector<std::u16string>& AElements, bool AObjectUnshadowed)
    : FSource(ASource), FElements(AElements), FArrayName(AArrayName), FObjectUnshadowed(AObjectUnshadowed) {
  FIsObjectRest = !FElements.empty() && FElements[0] == kLoweringObjectRest;
}

size_t TArrayLoweringContext::EntryCount() const { return FIsObjectRest ? (FElements.size() - 1) / 2 : 0; }

int64_t TArrayLoweringContext::FindEntry(std::u16string_view AKey) const {
  for (size_t i = 0; i < EntryCount(); ++i)
    if (FElements[2 * i + 1] == AKey) return static_cast<int64_t>(i);
  return -1;
}

bool TArrayLoweringContext::TryMatchArrayName(size_t APos, size_t& AEnd) const {
  AEnd = APos;
  if (FIsObjectRest || FArrayName.empty()) return false;
  if (APos > 0 && IsScriptWordChar(FSource[APos - 1])) return false;
  if (!LoweringWordAt(FSource, APos, FArrayName)) return false;
  AEnd = APos + FArrayName.size();
  return true;
}

namespace zef::html::detail_lowering_arrays {

bool MatchObjectCallOfRest(const std::u16string& ASource, size_t APos, std::u16string_view AMember,
                           const std::u16string& AName, size_t& AEnd) {
  size_t p = APos;
  if ((p > 0 && IsScriptWordChar(ASource[p - 1])) || !LoweringWordAt(ASource, p, u"Object")) return false;
  p += 6;
  SkipWhiteAt(ASource, p);
  if (p >= ASource.size() || ASource[p] != u'.') return false;
  ++p;
  SkipWhiteAt(ASource, p);
  if (!LoweringWordAt(ASource, p, AMember)) return false;
  p += AMember.size();
  SkipWhiteAt(ASource, p);
  if (p >= ASource.size() || ASource[p] != u'(') return false;
  ++p;
  SkipWhiteAt(ASource, p);
  if (!LoweringWordAt(ASource, p, AName)) return false;
  p += AName.size();
  SkipWhiteAt(ASource, p);
  if (p >= ASource.size() || ASource[p] != u')') return false;
  AEnd = p + 1;
  return true;
}

}  // namespace zef::html::detail_lowering_arrays

bool TArrayLoweringContext::TryMatchObjectKeysOfRest(size_t APos, size_t& AEnd) const {
  AEnd = APos;
  return FIsObjectRest && FObjectUnshadowed && MatchObjectCallOfRest(FSource, APos, u"keys", FArrayName, AEnd);
}

bool TArrayLoweringContext::TryMatchObjectValuesOfRest(size_t APos, size_t& AEnd) const {
  AEnd = APos;
  return FIsObjectRest && FObjectUnshadowed && MatchObjectCallOfRest(FSource, APos, u"values", FArrayName, AEnd);
}

bool TArrayLoweringContext::TryMatchArrayReceiver(size_t APos, int32_t AKind, size_t& AEnd) const {
  AEnd = APos;
  switch (AKind) {
    case arkArray: return TryMatchArrayName(APos, AEnd);
    case arkRestKeys: return TryMatchObjectKeysOfRest(APos, AEnd);
    case arkRestValues: return TryMatchObjectValuesOfRest(APos, AEnd);
    default: return false;
  }
}

size_t TArrayLoweringContext::ReceiverElementCount(int32_t AKind) const {
  return AKind == arkArray ? FElements.size() : EntryCount();
}

std::u16string TArrayLoweringContext::ReceiverElementText(int32_t AKind, size_t AIndex) const {
  switch (AKind) {
    case arkArray: return u"(" + FElements[AIndex] + u")";
    case arkRestKeys: return RestEntryText(false, AIndex);
    case arkRestValues: return RestEntryText(true, AIndex);
    default: return u"undefined";
  }
}

std::u16string TArrayLoweringContext::RestEntryText(bool AUseValues, size_t AIndex) const {
  if (AUseValues) return u"(" + FElements[2 * AIndex + 2] + u")";
  return u"\"" + FElements[2 * AIndex + 1] + u"\"";
}

bool TArrayLoweringContext::ReadCall(size_t APos, std::u16string_view AMethod, size_t& AClose,
                                     std::u16string& AArgs) const {
  size_t p = APos;
  SkipWhiteAt(FSource, p);
  if (p >= FSource.size() || FSource[p] != u'.') return false;
  ++p;
  SkipWhiteAt(FSource, p);
  if (!LoweringWordAt(FSource, p, AMethod)) return false;
  p += AMethod.size();
  SkipWhiteAt(FSource, p);
  if (p >= FSource.size() || FSource[p] != u'(' || !MatchBracketAt(FSource, p, u'(', u')', AClose)) return false;
  AArgs = FSource.substr(p + 1, AClose - p - 1);
  return true;
}

bool TArrayLoweringContext::MatchCallbackCallAfter(size_t APos, std::u16string_view AMethod, size_t& AEnd) {
  size_t close = 0;
  std::u16string args;
  std::vector<std::u16string> items;
  if (!ReadCall(APos, AMethod, close, args) || !SplitTopLevelScriptList(args, items) || items.size() != 1 ||
      !TryParseElementCallback(items[0], FCallbackValueName, FCallbackIndexName, FCallbackBody))
    return false;
  AEnd = close + 1;
  return true;
}

bool TArrayLoweringContext::TryMatchArrayCallbackCall(size_t APos, std::u16string_view AMethod, size_t& AEnd) {
  AEnd = APos;
  FCallbackValueName.clear();
  FCallbackIndexName.clear();
  FCallbackBody.clear();
  size_t p = 0;
  return TryMatchArrayName(APos, p) && MatchCallbackCallAfter(p, AMethod, AEnd);
}

bool TArrayLoweringContext::TryMatchRestCallbackCall(size_t APos, bool AUseValues, std::u16string_view AMethod,
                                                     size_t& AEnd) {
  AEnd = APos;
  FCallbackValueName.clear();
  FCallbackIndexName.clear();
  FCallbackBody.clear();
  size_t p = 0;
  const bool receiver = AUseValues ? TryMatchObjectValuesOfRest(APos, p) : TryMatchObjectKeysOfRest(APos, p);
  return receiver && MatchCallbackCallAfter(p, AMethod, AEnd);
}

bool TArrayLoweringContext::TryMatchReduceCall(size_t APos, int32_t AKind, std::u16string_view AMethod,
                                               size_t& AEnd, std::u16string& AAccumulator, std::u16string& AValue,
                                               std::u16string& AIndex, std::u16string& ABody,
                                               std::u16string& AInitial) {
  AEnd = APos;
  size_t p = 0, close = 0;
  std::u16string args;
  std::vector<std::u16string> items;
  if (!TryMatchArrayReceiver(APos, AKind, p) || !ReadCall(p, AMethod, close, args) ||
      !SplitTopLevelScriptList(args, items) || items.size() != 2 ||
      !TryParseReduceCallback(items[0], AAccumulator, AValue, AIndex, ABody) || items[1].empty())
    return false;
  AInitial = items[1];
  AEnd = close + 1;
  return true;
}

// ---- Predicates and reduce ----

namespace zef::html::detail_lowering_arrays {

// some, every, findIndex or find over N terms; AResult(i) is what find yields for element i.
template <typename TTerm, typename TResult>
bool BuildPredicateText(std::u16string_view AMethod, size_t ACount, TTerm ATerm, TResult AResult,
                        std::u16string& AOut) {
  std::u16string term;
  if (AMethod == u"some" || AMethod == u"every") {
    AOut += u"(";
    for (size_t i = 0; i < ACount; ++i) {
      if (!ATerm(i, term)) return false;
      if (i > 0) AOut += AMethod == u"every" ? u"&&" : u"||";
      AOut += u"(" + term + u")";
    }
    if (ACount == 0) AOut += AMethod == u"every" ? u"true" : u"false";
    AOut += u")";
    return true;
  }
  for (size_t i = 0; i < ACount; ++i) {
    if (!ATerm(i, term)) return false;
    AOut += u"((" + term + u")?" + (AMethod == u"findIndex" ? LoweringDecimal(static_cast<int64_t>(i)) : AResult(i)) + u":";
  }
  AOut += AMethod == u"findIndex" ? u"-1" : u"undefined";
  AOut.append(ACount, u')');
  return true;
}

}  // namespace zef::html::detail_lowering_arrays

bool TArrayLoweringContext::LowerArrayPredicateCall(size_t APos, std::u16string_view AMethod, size_t& AEnd) {
  size_t end = 0;
  if (!TryMatchArrayCallbackCall(APos, AMethod, end)) return false;
  std::u16string text;
  const auto term = [&](size_t i, std::u16string& AOut) {
    return SubstituteNames(FCallbackBody, FCallbackIndexName, LoweringDecimal(static_cast<int64_t>(i)), FCallbackValueName,
                           u"(" + FElements[i] + u")", {}, {}, AOut);
  };
  if (!BuildPredicateText(AMethod, FElements.size(), term,
                          [&](size_t i) { return ReceiverElementText(arkArray, i); }, text))
    return false;
  FOutput += text;
  AEnd = end;
  return true;
}

bool TArrayLoweringContext::LowerRestPredicateCall(size_t APos, bool AUseValues, std::u16string_view AMethod,
                                                   size_t& AEnd) {
  size_t end = 0;
  if (!TryMatchRestCallbackCall(APos, AUseValues, AMethod, end)) return false;
  std::u16string text;
  const auto term = [&](size_t i, std::u16string& AOut) {
    return SubstituteNames(FCallbackBody, FCallbackIndexName, LoweringDecimal(static_cast<int64_t>(i)), FCallbackValueName,
                           u"(" + RestEntryText(AUseValues, i) + u")", {}, {}, AOut);
  };
  if (!BuildPredicateText(AMethod, EntryCount(), term, [&](size_t i) { return RestEntryText(AUseValues, i); }, text))
    return false;
  FOutput += text;
  AEnd = end;
  return true;
}

bool TArrayLoweringContext::LowerReduceCall(size_t APos, int32_t AKind, std::u16string_view AMethod, size_t& AEnd) {
  size_t end = 0;
  std::u16string accumulator, value, index, body, initial;
  if (!TryMatchReduceCall(APos, AKind, AMethod, end, accumulator, value, index, body, initial)) return false;
  std::u16string acc = u"(" + initial + u")";
  const size_t n = ReceiverElementCount(AKind);
  const bool right = AMethod == u"reduceRight";
  for (size_t k = 0; k < n; ++k) {
    const size_t i = right ? n - 1 - k : k;
    std::u16string step;
    if (!SubstituteNames(body, index, LoweringDecimal(static_cast<int64_t>(i)), value,
                         u"(" + ReceiverElementText(AKind, i) + u")", accumulator, u"(" + acc + u")", step))
      return false;
    acc = u"(" + step + u")";
    if (acc.size() > kLoweringMaxText) return false;
  }
  FOutput += acc;
  AEnd = end;
  return true;
}

// ---- Searches, joins and the Object.keys and Object.values forms ----

bool TArrayLoweringContext::LowerArraySearchCall(size_t APos, int32_t AKind, std::u16string_view AMethod,
                                                 size_t& AEnd) {
  AEnd = APos;
  size_t p = 0, close = 0;
  std::u16string args;
  std::vector<std::u16string> items;
  if (!TryMatchArrayReceiver(APos, AKind, p) || !ReadCall(p, AMethod, close, args) ||
      !SplitTopLevelScriptList(args, items) || items.size() != 1 || items[0].empty() ||
      !IsSimpleScriptLiteral(items[0]))
    return false;
  const std::u16string& s = items[0];
  const size_t n = ReceiverElementCount(AKind);
  if (n > kLoweringMaxText) return false;
  if (AMethod == u"includes") {
    FOutput += u"(false";
    for (size_t i = 0; i < n; ++i) FOutput += u"||((" + ReceiverElementText(AKind, i) + u")===(" + s + u"))";
    FOutput += u")";
  } else {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = AMethod == u"lastIndexOf" ? n - 1 - k : k;
      FOutput += u"(((" + ReceiverElementText(AKind, i) + u")===(" + s + u"))?" + LoweringDecimal(static_cast<int64_t>(i)) +
                 u":";
    }
    FOutput += u"-1";
    FOutput.append(n, u')');
  }
  AEnd = close + 1;
  return true;
}

bool TArrayLoweringContext::ReadJoinSeparator(const std::u16string& AArgs, std::u16string& ASeparator) const {
  const std::u16string args(Trim(AArgs));
  if (args.empty()) {
    ASeparator = u"\",\"";
    return true;
  }
  std::vector<std::u16string> items;
  if (!SplitTopLevelScriptList(args, items) || items.size() != 1) return false;
  const std::u16string& s = items[0];
  if (s.size() < 2 || kQuoteChars.find(s[0]) == std::u16string::npos || s.back() != s[0]) return false;
  ASeparator = s;
  return true;
}

std::u16string TArrayLoweringContext::JoinText(const std::vector<std::u16string>& AValues,
                                               const std::u16string& ASeparator, bool ANullAsEmpty) const {
  std::u16string out = u"(\"\"";
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i > 0) out += u"+(" + ASeparator + u")";
    const std::u16string& e = AValues[i];
    if (ANullAsEmpty) out += u"+(((" + e + u")===null||(" + e + u")===undefined)?\"\":(" + e + u"))";
    else out += u"+" + e;
  }
  return out + u")";
}

bool TArrayLoweringContext::ReadQuotedKey(size_t& APos, std::u16string& AKey) const {
  size_t p = APos;
  if (p >= FSource.size() || kQuoteChars.find(FSource[p]) == std::u16string::npos) return false;
  const char16_t quote = FSource[p++];
  const size_t start = p;
  if (p >= FSource.size() || !IsScriptIdentStart(FSource[p])) return false;
  while (p < FSource.size() && IsScriptWordChar(FSource[p])) ++p;
  if (p >= FSource.size() || FSource[p] != quote) return false;
  AKey = FSource.substr(start, p - start);
  APos = p + 1;
  return true;
}

bool TArrayLoweringContext::LowerRestKeysOrValuesForm(size_t APos, bool AUseValues, size_t& AEnd) {
  AEnd = APos;
  size_t p = 0;
  if (!(AUseValues ? TryMatchObjectValuesOfRest(APos, p) : TryMatchObjectKeysOfRest(APos, p))) return false;
  const size_t n = EntryCount();
  const auto entry = [&](int64_t i) {
    return i >= 0 && static_cast<size_t>(i) < n ? RestEntryText(AUseValues, static_cast<size_t>(i))
                                                : std::u16string(u"undefined");
  };
  size_t q = p;
  SkipWhiteAt(FSource, q);
  if (q < FSource.size() && FSource[q] == u'[') {
    ++q;
    SkipWhiteAt(FSource, q);
    int64_t index = 0;
    if (!ReadLoweringInteger(FSource, q, false, index) || index > std::numeric_limits<int32_t>::max()) return false;
    SkipWhiteAt(FSource, q);
    if (q >= FSource.size() || FSource[q] != u']') return false;
    FOutput += entry(index);
    AEnd = q + 1;
    return true;
  }
  if (q >= FSource.size() || FSource[q] != u'.') return false;
  ++q;
  SkipWhiteAt(FSource, q);
  if (LoweringWordAt(FSource, q, u"length")) {
    FOutput += LoweringDecimal(static_cast<int64_t>(n));
    AEnd = q + 6;
    return true;
  }
  size_t close = 0;
  std::u16string args;
  if (ReadCall(p, u"at", close, args)) {
    size_t a = 0;
    const std::u16string t(Trim(args));
    int64_t index = 0;
    if (!ReadLoweringInteger(t, a, true, index) || a != t.size()) return false;
    if (index < 0) index += static_cast<int64_t>(n);
    FOutput += entry(index);
  } else if (ReadCall(p, u"join", close, args)) {
    std::u16string separator;
    if (!ReadJoinSeparator(args, separator)) return false;
    std::vector<std::u16string> values;
    for (size_t i = 0; i < n; ++i) values.push_back(AUseValues ? FElements[2 * i + 2] : RestEntryText(false, i));
    FOutput += JoinText(values, separator, AUseValues);
  } else if (!AUseValues) {
    std::u16string_view method = ReadCall(p, u"includes", close, args)  ? u"includes"
                                 : ReadCall(p, u"indexOf", close, args) ? u"indexOf"
                                 : ReadCall(p, u"lastIndexOf", close, args) ? u"lastIndexOf"
                                                                            : u"";
    if (method.empty()) return false;
    std::u16string key;
    size_t k = close - args.size();
    SkipWhiteAt(FSource, k);
    if (!ReadQuotedKey(k, key)) return false;
    SkipWhiteAt(FSource, k);
    if (k != close) return false;
    const int64_t found = FindEntry(key);
    if (method == u"includes") FOutput += found >= 0 ? u"true" : u"false";
    else FOutput += LoweringDecimal(found);
  } else {
    std::u16string_view method = ReadCall(p, u"includes", close, args)  ? u"includes"
                                 : ReadCall(p, u"indexOf", close, args) ? u"indexOf"
                                 : ReadCall(p, u"lastIndexOf", close, args) ? u"lastIndexOf"
                                                                            : u"";
    if (method.empty()) return false;
    size_t end = 0;
    return LowerArraySearchCall(APos, arkRestValues, method, end) && ((AEnd = end), true);
  }
  AEnd = close + 1;
  return true;
}

// ---- Direct references ----

int32_t TArrayLoweringContext::LowerDirectReference(size_t APos, size_t& AEnd) {
  AEnd = APos;
  if (!LoweringWordAt(FSource, APos, FArrayName) || (APos > 0 && IsScriptWordChar(FSource[APos - 1]))) return 0;
  size_t p = APos + FArrayName.size();
  SkipWhiteAt(FSource, p);
  if (p >= FSource.size()) return -1;
  if (FSource[p] == u'[') {
    ++p;
    SkipWhiteAt(FSource, p);
    std::u16string text = u"undefined";
    if (FIsObjectRest) {
      std::u16string key;
      if (!ReadQuotedKey(p, key)) return -1;
      if (const int64_t i = FindEntry(key); i >= 0) text = RestEntryText(true, static_cast<size_t>(i));
    } else {
      int64_t index = 0;
      if (p >= FSource.size() || !IsDigit(FSource[p])) return -1;
      if (!ReadLoweringInteger(FSource, p, false, index) || index > std::numeric_limits<int32_t>::max()) {
        index = -1;
        while (p < FSource.size() && IsDigit(FSource[p])) ++p;
      }
      if (index >= 0 && static_cast<size_t>(index) < FElements.size()) text = ReceiverElementText(arkArray, index);
    }
    SkipWhiteAt(FSource, p);
    if (p >= FSource.size() || FSource[p] != u']') return -1;
    FOutput += text;
    AEnd = p + 1;
    return 1;
  }
  if (FSource[p] != u'.') return -1;
  const size_t dot = p;
  ++p;
  SkipWhiteAt(FSource, p);
  if (FIsObjectRest) {
    if (p >= FSource.size() || !IsScriptIdentStart(FSource[p])) return -1;
    size_t e = p;
    while (e < FSource.size() && IsScriptWordChar(FSource[e])) ++e;
    const std::u16string member = FSource.substr(p, e - p);
    if (member == u"hasOwnProperty") {
      if (FindEntry(member) >= 0) return -1;
      size_t q = e;
      SkipWhiteAt(FSource, q);
      if (q >= FSource.size() || FSource[q] != u'(') return -1;
      ++q;
      SkipWhiteAt(FSource, q);
      std::u16string key;
      if (!ReadQuotedKey(q, key)) return -1;
      SkipWhiteAt(FSource, q);
      if (q >= FSource.size() || FSource[q] != u')') return -1;
      FOutput += FindEntry(key) >= 0 ? u"true" : u"false";
      AEnd = q + 1;
      return 1;
    }
    const int64_t i = FindEntry(member);
    FOutput += i >= 0 ? RestEntryText(true, static_cast<size_t>(i)) : std::u16string(u"undefined");
    AEnd = e;
    return 1;
  }
  if (LoweringWordAt(FSource, p, u"length")) {
    FOutput += LoweringDecimal(static_cast<int64_t>(FElements.size()));
    AEnd = p + 6;
    return 1;
  }
  size_t close = 0;
  std::u16string args;
  if (LoweringWordAt(FSource, p, u"join")) {
    std::u16string separator;
    if (!ReadCall(dot, u"join", close, args) || !ReadJoinSeparator(args, separator)) return -1;
    FOutput += JoinText(FElements, separator, true);
    AEnd = close + 1;
    return 1;
  }
  if (LoweringWordAt(FSource, p, u"at")) {
    if (!ReadCall(dot, u"at", close, args)) return -1;
    const std::u16string t(Trim(args));
    size_t a = 0;
    int64_t index = 0;
    if (!ReadLoweringInteger(t, a, true, index) || a != t.size()) return -1;
    if (index < 0) index += static_cast<int64_t>(FElements.size());
    FOutput += index >= 0 && static_cast<size_t>(index) < FElements.size() ? ReceiverElementText(arkArray, index)
                                                                           : std::u16string(u"undefined");
    AEnd = close + 1;
    return 1;
  }
  return -1;
}

// ---- The scan ----

bool TArrayLoweringContext::Run(std::u16string& AText) {
  AText.clear();
  if (FArrayName.empty()) return false;
  FOutput.clear();
  FOutput.reserve(FSource.size());
  // Growth is bounded: a lowering never adds more than this to its source.
  const size_t limit = FSource.size() + kLoweringMaxText;
  bool lineComment = false, blockComment = false, escaped = false;
  char16_t quote = 0;
  const size_t n = FSource.size();
  size_t pos = 0;
  static constexpr std::u16string_view kPredicates[] = {u"some", u"every", u"findIndex", u"find"};
  static constexpr std::u16string_view kReduces[] = {u"reduce", u"reduceRight"};
  static constexpr std::u16string_view kSearches[] = {u"includes", u"indexOf", u"lastIndexOf"};
  while (pos < n) {
    const char16_t c = FSource[pos];
    if (FOutput.size() > limit) return false;
    if (lineComment) {
      FOutput.push_back(c);
      if (c == u'\n' || c == u'\r') lineComment = false;
      ++pos;
      continue;
    }
    if (blockComment) {
      FOutput.push_back(c);
      if (c == u'*' && pos + 1 < n && FSource[pos + 1] == u'/') {
        FOutput.push_back(u'/');
        blockComment = false;
        pos += 2;
      } else {
        ++pos;
      }
      continue;
    }
    if (quote != 0) {
      FOutput.push_back(c);
      if (escaped) escaped = false;
      else if (c == u'\\') escaped = true;
      else if (c == quote) quote = 0;
      ++pos;
      continue;
    }
    if (c == u'/' && pos + 1 < n && (FSource[pos + 1] == u'/' || FSource[pos + 1] == u'*')) {
      (FSource[pos + 1] == u'/' ? lineComment : blockComment) = true;
      FOutput.push_back(c);
      FOutput.push_back(FSource[pos + 1]);
      pos += 2;
      continue;
    }
    if (IsQuote(c)) {
      FOutput.push_back(c);
      quote = c;
      ++pos;
      continue;
    }
    // Only the variable's name or "Object" can start a reference.
    if ((pos > 0 && IsScriptWordChar(FSource[pos - 1])) ||
        (!LoweringWordAt(FSource, pos, FArrayName) && !LoweringWordAt(FSource, pos, u"Object"))) {
      FOutput.push_back(c);
      ++pos;
      continue;
    }
    // A member name behind one "." (e.target with a local named target) is no reference.
    size_t before = pos;
    while (before > 0 && IsWhite(FSource[before - 1])) --before;
    if (before > 0 && FSource[before - 1] == u'.' && (before < 2 || FSource[before - 2] != u'.')) {
      const size_t start = pos;
      while (pos < n && IsScriptWordChar(FSource[pos])) ++pos;
      FOutput.append(FSource, start, pos - start);
      continue;
    }
    size_t end = pos;
    bool matched = false;
    for (int32_t kind = arkArray; kind <= arkRestValues && !matched; ++kind)
      matched = LowerArrayMethodChain(pos, kind, end);
    for (int32_t kind = arkArray; kind <= arkRestValues && !matched; ++kind)
      for (std::u16string_view transform : {u"map", u"filter"})
        if (!matched) matched = LowerMappedArrayAccess(pos, kind, transform, end);
    for (std::u16string_view method : kSearches)
      if (!matched) matched = LowerArraySearchCall(pos, arkArray, method, end);
    for (std::u16string_view method : kPredicates)
      if (!matched) matched = LowerArrayPredicateCall(pos, method, end);
    for (int32_t kind = arkArray; kind <= arkRestValues && !matched; ++kind)
      for (std::u16string_view method : kReduces)
        if (!matched) matched = LowerReduceCall(pos, kind, method, end);
    for (bool values : {false, true})
      for (std::u16string_view method : kPredicates)
        if (!matched) matched = LowerRestPredicateCall(pos, values, method, end);
    if (!matched) matched = LowerRestKeysOrValuesForm(pos, false, end);
    if (!matched) matched = LowerRestKeysOrValuesForm(pos, true, end);
    if (!matched) {
      const int32_t direct = LowerDirectReference(pos, end);
      if (direct < 0) {
        FOutput.clear();
        return false;
      }
      matched = direct > 0;
    }
    if (matched) {
      pos = end;
    } else {
      FOutput.push_back(c);
      ++pos;
    }
  }
  if (FOutput.size() > limit) return false;
  AText = std::move(FOutput);
  return true;
}

bool LowerLocalArrayReferences(const std::u16string& ASource, const std::u16string& AArrayName,
                               const std::vector<std::u16string>& AElements, bool AObjectUnshadowed,
                               std::u16string& AText) {
  AText.clear();
  if (AArrayName.empty()) return false;
  TArrayLoweringContext context(ASource, AArrayName, AElements, AObjectUnshadowed);
  return context.Run(AText);
}
