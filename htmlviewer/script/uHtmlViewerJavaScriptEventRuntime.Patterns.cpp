// Destructuring parameters of a page function flattened against the literal arguments of one
// call, so that the positional binding of an inlined call can take over. Only text is moved;
// any shape that cannot be tied name by name to an argument text is refused.
#include <map>
#include <set>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.LoweringInternal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"

namespace zef::html::detail_events {

namespace {

using html_script_common::Trim;
using zef::html::detail_lowering::LoweringGroup;
using zef::html::detail_lowering::MatchBracketAt;
using zef::html::detail_lowering::MatchLowering;

const std::u16string kPlainElementPattern = u"(?s)^[A-Za-z_$][A-Za-z0-9_$]*(?:\\s*=\\s*.+)?$";
const std::u16string kRestElementPattern = u"^\\.\\.\\.[A-Za-z_$][A-Za-z0-9_$]*$";
const std::u16string kEntryKeyValuePattern = u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(.+?)\\s*$";
const std::u16string kEntryShorthandPattern = u"^[A-Za-z_$][A-Za-z0-9_$]*$";
const std::u16string kArrayPropertyPattern = u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(\\[.*\\])\\s*$";
const std::u16string kObjectPropertyPattern = u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(\\{.*\\})\\s*$";
const std::u16string kLocalPropertyPattern =
    u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$";
const std::u16string kShorthandPropertyPattern = u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$";

struct TFlatBinding {
  std::vector<std::u16string> Parameters;
  std::vector<std::u16string> Arguments;
};

// What an object pattern may hold besides plain properties.
// opkArraysAndObjects: the top of an object parameter, whose array properties may hold objects.
enum TObjectPatternKind : uint8_t { opkPlainOnly = 0, opkArrays, opkArraysAndObjects };

bool IsWholeBracket(std::u16string_view AText, char16_t AOpen, char16_t AClose) {
  size_t close = 0;
  return !AText.empty() && AText[0] == AOpen && MatchBracketAt(AText, 0, AOpen, AClose, close) &&
         close + 1 == AText.size();
}

// The trimmed items of a list; an empty text has none.
bool SplitPatternList(std::u16string_view AText, std::vector<std::u16string>& AItems) {
  AItems.clear();
  if (Trim(AText).empty()) return true;
  if (!SplitTopLevelScriptList(AText, AItems)) return false;
  for (std::u16string& item : AItems) item = std::u16string(Trim(item));
  return true;
}

bool SplitBracketInner(std::u16string_view AWhole, std::vector<std::u16string>& AItems) {
  return SplitPatternList(AWhole.substr(1, AWhole.size() - 2), AItems);
}

std::u16string HoleName(const char16_t* APrefix, const std::vector<int32_t>& ANumbers) {
  std::u16string name = APrefix;
  for (const int32_t n : ANumbers) {
    name += u'_';
    for (const char c : std::to_string(n)) name += static_cast<char16_t>(c);
  }
  return name;
}

std::u16string ValueOrUndefined(const std::u16string& AValue) { return AValue.empty() ? u"undefined" : AValue; }

bool BindPatternElement(TFlatBinding& AOut, const std::u16string& AElement, const std::u16string& AValue,
                        const std::u16string& AHole) {
  if (AElement.empty()) {
    AOut.Parameters.push_back(AHole);
  } else {
    if (!MatchLowering(AElement, kPlainElementPattern).Success) return false;
    AOut.Parameters.push_back(AElement);
  }
  AOut.Arguments.push_back(ValueOrUndefined(AValue));
  return true;
}

using TLiteralEntries = std::map<std::u16string, std::u16string>;

bool ReadObjectLiteral(const std::u16string& ALiteral, TLiteralEntries& AEntries) {
  AEntries.clear();
  std::vector<std::u16string> items;
  if (!IsWholeBracket(ALiteral, u'{', u'}') || !SplitBracketInner(ALiteral, items)) return false;
  for (const std::u16string& item : items) {
    std::u16string key, value;
    const TMatch m = MatchLowering(item, kEntryKeyValuePattern);
    if (m.Success) {
      key = LoweringGroup(m, 1);
      value = std::u16string(Trim(LoweringGroup(m, 2)));
    } else if (MatchLowering(item, kEntryShorthandPattern).Success) {
      key = value = item;
    } else {
      return false;
    }
    if (value.empty() || !AEntries.emplace(key, value).second) return false;
  }
  return true;
}

// Takes the literal's entry for a pattern key that has not been seen before.
bool TakeLiteralEntry(TLiteralEntries& AEntries, std::set<std::u16string>& ASeen, const std::u16string& AKey,
                      std::u16string& AValue) {
  if (!ASeen.insert(AKey).second) return false;
  const auto found = AEntries.find(AKey);
  if (found == AEntries.end()) return false;
  AValue = std::u16string(Trim(found->second));
  AEntries.erase(found);
  return true;
}

bool BindObjectPattern(TFlatBinding& AOut, const std::u16string& APattern, const std::u16string& ALiteral,
                       TObjectPatternKind AKind, const char16_t* AHolePrefix, const std::vector<int32_t>& AHoleBase,
                       const char16_t* ANestedHolePrefix);

bool BindArrayProperty(TFlatBinding& AOut, const TMatch& AMatch, TLiteralEntries& AEntries,
                       std::set<std::u16string>& ASeen, bool AObjectItems, const char16_t* AHolePrefix,
                       std::vector<int32_t> AHoleNumbers) {
  std::u16string value;
  const std::u16string pattern(Trim(LoweringGroup(AMatch, 2)));
  if (!TakeLiteralEntry(AEntries, ASeen, LoweringGroup(AMatch, 1), value)) return false;
  std::vector<std::u16string> elements, values;
  if (!IsWholeBracket(pattern, u'[', u']') || !IsWholeBracket(value, u'[', u']') ||
      !SplitBracketInner(pattern, elements) || !SplitBracketInner(value, values) || elements.size() != values.size())
    return false;
  AHoleNumbers.push_back(0);
  for (size_t m = 0; m < elements.size(); ++m) {
    const std::u16string& e = elements[m];
    if (!e.empty() && e[0] == u'{') {
      if (!AObjectItems || !BindObjectPattern(AOut, e, values[m], opkPlainOnly, nullptr, {}, nullptr)) return false;
      continue;
    }
    if (!e.empty() && e[0] == u'[') return false;
    AHoleNumbers.back() = static_cast<int32_t>(m);
    if (!BindPatternElement(AOut, e, values[m], HoleName(AHolePrefix, AHoleNumbers))) return false;
  }
  return true;
}

bool BindPlainProperty(TFlatBinding& AOut, const std::u16string& AProperty, TLiteralEntries& AEntries,
                       std::set<std::u16string>& ASeen) {
  std::u16string key, local, fallback;
  TMatch m = MatchLowering(AProperty, kLocalPropertyPattern);
  if (m.Success) {
    key = LoweringGroup(m, 1);
    local = LoweringGroup(m, 2);
    fallback = std::u16string(Trim(LoweringGroup(m, 3)));
  } else {
    m = MatchLowering(AProperty, kShorthandPropertyPattern);
    if (!m.Success) return false;
    key = local = LoweringGroup(m, 1);
    fallback = std::u16string(Trim(LoweringGroup(m, 2)));
  }
  if (!ASeen.insert(key).second) return false;
  std::u16string value = u"undefined";
  const auto found = AEntries.find(key);
  if (found != AEntries.end()) {
    value = found->second;
    AEntries.erase(found);
  } else if (fallback.empty()) {
    return false;  // the default applies when the call is bound
  }
  AOut.Parameters.push_back(fallback.empty() ? local : local + u"=" + fallback);
  AOut.Arguments.push_back(value);
  return true;
}

// AHolePrefix/AHoleBase name holes of arrays under this pattern's properties (the property's
// index and the element's index are appended); ANestedHolePrefix those under a nested object.
bool BindObjectPattern(TFlatBinding& AOut, const std::u16string& APattern, const std::u16string& ALiteral,
                       TObjectPatternKind AKind, const char16_t* AHolePrefix, const std::vector<int32_t>& AHoleBase,
                       const char16_t* ANestedHolePrefix) {
  TLiteralEntries entries;
  std::set<std::u16string> seen;
  std::vector<std::u16string> properties;
  if (!IsWholeBracket(APattern, u'{', u'}') || !ReadObjectLiteral(ALiteral, entries) ||
      !SplitBracketInner(APattern, properties))
    return false;
  for (size_t k = 0; k < properties.size(); ++k) {
    const std::u16string& q = properties[k];
    std::vector<int32_t> numbers = AHoleBase;
    numbers.push_back(static_cast<int32_t>(k));
    if (AKind != opkPlainOnly) {
      const TMatch arrayMatch = MatchLowering(q, kArrayPropertyPattern);
      if (arrayMatch.Success) {
        if (!BindArrayProperty(AOut, arrayMatch, entries, seen, AKind != opkArrays, AHolePrefix, numbers))
          return false;
        continue;
      }
    }
    if (AKind == opkArraysAndObjects) {
      const TMatch objectMatch = MatchLowering(q, kObjectPropertyPattern);
      if (objectMatch.Success) {
        std::u16string nested;
        if (!TakeLiteralEntry(entries, seen, LoweringGroup(objectMatch, 1), nested) ||
            !BindObjectPattern(AOut, std::u16string(Trim(LoweringGroup(objectMatch, 2))), nested, opkArrays,
                               ANestedHolePrefix, numbers, nullptr))
          return false;
        continue;
      }
    }
    if (!BindPlainProperty(AOut, q, entries, seen)) return false;
  }
  return entries.empty();  // every entry of the literal was taken
}

// Steps shared by both binders: split, decide whether there is a pattern of the kind, split the
// arguments. AHasPattern false: outputs equal inputs.
bool StartPatternBinding(const std::u16string& AParameterText, const std::u16string& AArgumentTail, char16_t AOpen,
                         std::vector<std::u16string>& AParameters, std::vector<std::u16string>& AArguments,
                         bool& AHasPattern) {
  AHasPattern = false;
  if (!SplitPatternList(AParameterText, AParameters)) return false;
  for (const std::u16string& p : AParameters) AHasPattern |= !p.empty() && p[0] == AOpen;
  if (!AHasPattern) return true;
  if (!AParameters[0].empty() && AParameters[0][0] == AOpen) return false;
  return SplitArgumentTail(AArgumentTail, AArguments);
}

// The event parameter and parameters without a pattern of the kind keep their argument.
bool PassUnpatternedParameter(TFlatBinding& AOut, const std::vector<std::u16string>& AParameters,
                              const std::vector<std::u16string>& AArguments, size_t AIndex, char16_t AOpen) {
  const std::u16string& p = AParameters[AIndex];
  if (AIndex != 0 && !p.empty() && p[0] == AOpen) return false;
  AOut.Parameters.push_back(p);
  if (AIndex >= 1 && AIndex - 1 < AArguments.size()) AOut.Arguments.push_back(AArguments[AIndex - 1]);
  return true;
}

bool FinishPatternBinding(TFlatBinding& AOut, const std::vector<std::u16string>& AParameters,
                          const std::vector<std::u16string>& AArguments, bool AUsedRest,
                          const std::u16string& AArgumentTail, std::u16string& ANewParameterText,
                          std::u16string& ANewArgumentTail) {
  const size_t positional = AParameters.size() - 1;
  if (AUsedRest) {
    if (AArguments.size() != positional) return false;
  } else {
    for (size_t a = positional; a < AArguments.size(); ++a) AOut.Arguments.push_back(AArguments[a]);
  }
  ANewParameterText.clear();
  for (size_t p = 0; p < AOut.Parameters.size(); ++p) ANewParameterText += (p ? u"," : u"") + AOut.Parameters[p];
  ANewArgumentTail = AArgumentTail;
  if (!AOut.Arguments.empty()) {
    ANewArgumentTail.clear();
    for (const std::u16string& a : AOut.Arguments) ANewArgumentTail += u"," + a;
  }
  return true;
}

}  // namespace

bool SplitArgumentTail(const std::u16string& AArgumentTail, std::vector<std::u16string>& AArguments) {
  AArguments.clear();
  const std::u16string_view tail = Trim(AArgumentTail);
  if (tail.empty()) return true;
  if (tail[0] != u',' || Trim(tail.substr(1)).empty() || !SplitScriptTopLevelList(tail.substr(1), AArguments))
    return false;
  for (std::u16string& a : AArguments) a = std::u16string(Trim(a));
  return true;
}

bool BindArrayPatternParameters(const std::u16string& AParameterText, const std::u16string& AArgumentTail,
                                std::u16string& ANewParameterText, std::u16string& ANewArgumentTail) {
  ANewParameterText = AParameterText;
  ANewArgumentTail = AArgumentTail;
  std::vector<std::u16string> parameters, arguments;
  bool hasPattern = false;
  if (!StartPatternBinding(AParameterText, AArgumentTail, u'[', parameters, arguments, hasPattern)) return false;
  if (!hasPattern) return true;
  TFlatBinding out;
  bool usedRest = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::u16string& p = parameters[i];
    if (PassUnpatternedParameter(out, parameters, arguments, i, u'[')) continue;
    std::vector<std::u16string> elements, values;
    if (!IsWholeBracket(p, u'[', u']') || i - 1 >= arguments.size() || !SplitBracketInner(p, elements)) return false;
    const bool hasRest = !elements.empty() && elements.back().starts_with(u"...");
    if (hasRest && (elements.size() < 2 || !MatchLowering(elements.back(), kRestElementPattern).Success)) return false;
    const std::u16string& argument = arguments[i - 1];
    if (!IsWholeBracket(argument, u'[', u']') || !SplitBracketInner(argument, values)) return false;
    if (hasRest ? values.size() + 1 < elements.size() : values.size() != elements.size()) return false;
    const int32_t pi = static_cast<int32_t>(i);
    for (size_t j = 0; j < elements.size(); ++j) {
      const std::u16string& e = elements[j];
      const int32_t pj = static_cast<int32_t>(j);
      if (hasRest && j + 1 == elements.size()) {
        if (i + 1 != parameters.size()) return false;
        out.Parameters.push_back(e);
        for (size_t v = j; v < values.size(); ++v) out.Arguments.push_back(values[v]);
        usedRest = true;
        continue;
      }
      const std::u16string& v = values[j];
      if (!e.empty() && e[0] == u'[') {
        std::vector<std::u16string> inner, innerValues;
        if (!IsWholeBracket(e, u'[', u']') || !IsWholeBracket(v, u'[', u']') || !SplitBracketInner(e, inner) ||
            !SplitBracketInner(v, innerValues) || inner.size() != innerValues.size())
          return false;
        for (size_t m = 0; m < inner.size(); ++m) {
          const bool bound =
              !inner[m].empty() && inner[m][0] == u'{'
                  ? BindObjectPattern(out, inner[m], innerValues[m], opkPlainOnly, nullptr, {}, nullptr)
                  : BindPatternElement(out, inner[m], innerValues[m],
                                       HoleName(u"__zbs_nested_array_hole", {pi, pj, static_cast<int32_t>(m)}));
          if (!bound) return false;
        }
      } else if (!e.empty() && e[0] == u'{') {
        if (!BindObjectPattern(out, e, v, opkArrays, u"__zbs_array_object_array_hole", {pi, pj}, nullptr))
          return false;
      } else if (!BindPatternElement(out, e, v, HoleName(u"__zbs_array_hole", {pi, pj}))) {
        return false;
      }
    }
  }
  return FinishPatternBinding(out, parameters, arguments, usedRest, AArgumentTail, ANewParameterText,
                              ANewArgumentTail);
}

bool BindObjectPatternParameters(const std::u16string& AParameterText, const std::u16string& AArgumentTail,
                                 std::u16string& ANewParameterText, std::u16string& ANewArgumentTail) {
  ANewParameterText = AParameterText;
  ANewArgumentTail = AArgumentTail;
  std::vector<std::u16string> parameters, arguments;
  bool hasPattern = false;
  if (!StartPatternBinding(AParameterText, AArgumentTail, u'{', parameters, arguments, hasPattern)) return false;
  if (!hasPattern) return true;
  TFlatBinding out;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::u16string& p = parameters[i];
    if (PassUnpatternedParameter(out, parameters, arguments, i, u'{')) continue;
    std::vector<std::u16string> properties, entries;
    if (!IsWholeBracket(p, u'{', u'}') || i - 1 >= arguments.size() ||
        !IsWholeBracket(arguments[i - 1], u'{', u'}') || !SplitBracketInner(p, properties) ||
        !SplitBracketInner(arguments[i - 1], entries) || properties.size() < entries.size())
      return false;
    if (!BindObjectPattern(out, p, arguments[i - 1], opkArraysAndObjects, u"__zbs_object_array_hole",
                           {static_cast<int32_t>(i)}, u"__zbs_object_object_array_hole"))
      return false;
  }
  return FinishPatternBinding(out, parameters, arguments, false, AArgumentTail, ANewParameterText,
                              ANewArgumentTail);
}

}  // namespace zef::html::detail_events
