// Lowering of map, filter and slice chains over a known array or rest object: an element table
// of value and condition texts, then the terminal (length, index, at, join, searches,
// predicates, reduce) written as one expression over it.

#include <limits>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.LoweringInternal.h"

using namespace html_script_common;
using namespace zef::html::detail_lowering;

namespace zef::html::detail_lowering_chains {

// The texts of a table never grow past this in total; every conditional terminal holds all of
// its conditions, so a larger table could only give a refused text.
constexpr size_t kChainMaxTableText = 4 * kLoweringMaxText;
constexpr size_t kChainMaxSteps = 4;
constexpr size_t kChainMaxTransforms = 2;
constexpr size_t kChainMaxSlices = 2;

struct TElementTable {
  std::vector<std::u16string> V;
  std::vector<std::u16string> C;
};

bool HasAnyCondition(const std::vector<std::u16string>& AConditions) {
  for (const std::u16string& c : AConditions)
    if (!c.empty()) return true;
  return false;
}

std::u16string ConditionCountText(const std::vector<std::u16string>& AConditions, size_t ACount) {
  std::u16string out = u"(0";
  for (size_t j = 0; j < ACount; ++j) out += u"+((" + AConditions[j] + u")?1:0)";
  return out + u")";
}

std::u16string AnyConditionText(const std::vector<std::u16string>& AConditions, size_t ACount) {
  std::u16string out = u"(false";
  for (size_t j = 0; j < ACount; ++j) out += u"||(" + AConditions[j] + u")";
  return out + u")";
}

void AndCondition(std::u16string& AAccumulated, const std::u16string& ACondition) {
  AAccumulated = AAccumulated.empty() ? u"(" + ACondition + u")" : u"(" + AAccumulated + u"&&(" + ACondition + u"))";
}

std::u16string JoinElementText(const std::u16string& X) {
  return u"(((" + X + u")===null||(" + X + u")===undefined)?\"\":(" + X + u"))";
}

std::u16string IndexTextOf(const std::vector<std::u16string>& AConditions, bool AHas, size_t AIndex) {
  return AHas ? ConditionCountText(AConditions, AIndex) : LoweringDecimal(static_cast<int64_t>(AIndex));
}

bool TableFits(const TElementTable& ATable) {
  size_t total = 0;
  for (const std::u16string& c : ATable.C) total += c.size();
  for (const std::u16string& v : ATable.V) total += v.size();
  return total <= kChainMaxTableText;
}

// Index, value and accumulator names in one pass (index and value in parentheses).
bool SubstituteStep(const std::u16string& ABody, const std::u16string& AValueName, const std::u16string& AValueText,
                    const std::u16string& AIndexName, const std::u16string& AIndexText, std::u16string& AOut,
                    const std::u16string& AAccumulatorName = {}, const std::u16string& AAccumulatorText = {}) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  if (!AIndexName.empty()) pairs.emplace_back(AIndexName, AIndexText);
  pairs.emplace_back(AValueName, u"(" + AValueText + u")");
  if (!AAccumulatorName.empty()) pairs.emplace_back(AAccumulatorName, u"(" + AAccumulatorText + u")");
  return ReplaceScriptIdentifiers(ABody, pairs, kLoweringMaxText, AOut);
}

bool ApplyMapOrFilterStep(TElementTable& ATable, const TStaticPipelineStep& AStep) {
  const std::vector<std::u16string> old = ATable.C;
  const bool has = HasAnyCondition(old);
  for (size_t i = 0; i < ATable.V.size(); ++i) {
    std::u16string x;
    if (!SubstituteStep(AStep.CallbackExpression, AStep.ValueName, ATable.V[i], AStep.IndexName,
                        u"(" + IndexTextOf(old, has, i) + u")", x))
      return false;
    if (AStep.TransformName == u"map") ATable.V[i] = std::move(x);
    else ATable.C[i] = has ? u"((" + old[i] + u")&&(" + x + u"))" : std::move(x);
  }
  return TableFits(ATable);
}

bool ApplySliceStep(TElementTable& ATable, const TStaticPipelineStep& AStep) {
  const std::vector<std::u16string> old = ATable.C;
  const bool has = HasAnyCondition(old);
  const int64_t n = static_cast<int64_t>(ATable.V.size());
  const std::u16string length = has ? ConditionCountText(old, old.size()) : LoweringDecimal(n);
  const int64_t s = AStep.SliceStart, e = AStep.SliceEnd;
  for (size_t i = 0; i < ATable.V.size(); ++i) {
    const std::u16string index = IndexTextOf(old, has, i);
    std::u16string r;
    if (s >= n) AndCondition(r, u"false");
    else if (s >= 1) AndCondition(r, u"(" + index + u")>=" + LoweringDecimal(s));
    else if (s < 0 && s > -n)  // all of a sequence no longer than |s|, else its last |s|
      AndCondition(r, u"((" + length + u")<=" + LoweringDecimal(-s) + u")||((" + index + u")+" + LoweringDecimal(-s) +
                          u">=(" + length + u"))");
    if (AStep.SliceHasEnd) {
      if (e == 0 || e <= -n) AndCondition(r, u"false");
      else if (e >= 1 && e < n) AndCondition(r, u"(" + index + u")<" + LoweringDecimal(e));
      else if (e < 0) AndCondition(r, u"((" + index + u")+" + LoweringDecimal(-e) + u"<(" + length + u"))");
    }
    if (!r.empty()) ATable.C[i] = has ? u"((" + old[i] + u")&&(" + r + u"))" : r;
  }
  return TableFits(ATable);
}

// The some, every, find and findIndex terminals over a table.
bool MappedPredicateText(const TElementTable& ATable, const TArrayAccessor& AAccessor, std::u16string& AOut) {
  const bool has = HasAnyCondition(ATable.C);
  const size_t n = ATable.V.size();
  std::u16string out;
  out += AAccessor.Kind == 8 ? u"(true" : AAccessor.Kind == 7 ? u"(false" : u"";
  for (size_t i = 0; i < n; ++i) {
    const std::u16string index = IndexTextOf(ATable.C, has, i);
    std::u16string x;
    if (!SubstituteStep(AAccessor.Argument, AAccessor.ValueName, ATable.V[i], AAccessor.IndexName,
                        u"(" + index + u")", x))
      return false;
    const std::u16string p = !has                 ? u"(" + x + u")"
                             : AAccessor.Kind == 8 ? u"((!(" + ATable.C[i] + u"))||(" + x + u"))"
                                                   : u"((" + ATable.C[i] + u")&&(" + x + u"))";
    switch (AAccessor.Kind) {
      case 7: out += u"||" + p; break;
      case 8: out += u"&&" + p; break;
      case 9: out += u"((" + p + u")?(" + ATable.V[i] + u"):"; break;
      default: out += u"((" + p + u")?" + index + u":"; break;
    }
    if (out.size() > kLoweringMaxText) return false;
  }
  if (AAccessor.Kind == 7 || AAccessor.Kind == 8) out += u")";
  else {
    out += AAccessor.Kind == 9 ? u"undefined" : u"-1";
    out.append(n, u')');
  }
  AOut = std::move(out);
  return AOut.size() <= kLoweringMaxText;
}

// Every other accessor over a table, with or without conditions.
bool AccessorText(const TElementTable& ATable, const TArrayAccessor& AAccessor, std::u16string& AOut) {
  if (AAccessor.Kind >= 7) return MappedPredicateText(ATable, AAccessor, AOut);
  const bool has = HasAnyCondition(ATable.C);
  const size_t n = ATable.V.size();
  const std::u16string& s = AAccessor.Argument;
  std::u16string out;
  const auto tooLong = [&]() { return out.size() > kLoweringMaxText; };
  switch (AAccessor.Kind) {
    case 0:
      out = has ? ConditionCountText(ATable.C, n) : LoweringDecimal(static_cast<int64_t>(n));
      break;
    case 1:
    case 2: {
      int64_t k = AAccessor.Index;
      if (!has) {
        if (AAccessor.Kind == 2 && k < 0) k += static_cast<int64_t>(n);
        out = k >= 0 && static_cast<uint64_t>(k) < n ? u"(" + ATable.V[k] + u")" : std::u16string(u"undefined");
        break;
      }
      const std::u16string t = AAccessor.Kind == 2 && k < 0
                                   ? u"(" + ConditionCountText(ATable.C, n) + u"+(" + LoweringDecimal(k) + u"))"
                                   : LoweringDecimal(k);
      for (size_t i = 0; i < n && !tooLong(); ++i)
        out += u"(((" + ATable.C[i] + u")&&(" + ConditionCountText(ATable.C, i) + u"===(" + t + u")))?" +
               ATable.V[i] + u":";
      out += u"undefined";
      out.append(n, u')');
      break;
    }
    case 3:
      out = u"(\"\"";
      for (size_t i = 0; i < n && !tooLong(); ++i) {
        if (!has) {
          if (i > 0) out += u"+(" + s + u")";
          out += u"+" + JoinElementText(ATable.V[i]);
        } else {
          out += u"+((" + ATable.C[i] + u")?(";
          if (i > 0) out += u"(" + AnyConditionText(ATable.C, i) + u"?" + s + u":\"\")+";
          out += JoinElementText(ATable.V[i]) + u"):\"\")";
        }
      }
      out += u")";
      break;
    case 4:
      out = u"(false";
      for (size_t i = 0; i < n && !tooLong(); ++i)
        out += has ? u"||((" + ATable.C[i] + u")&&((" + ATable.V[i] + u")===(" + s + u")))"
                   : u"||((" + ATable.V[i] + u")===(" + s + u"))";
      out += u")";
      break;
    default:
      for (size_t k = 0; k < n && !tooLong(); ++k) {
        const size_t i = AAccessor.Kind == 6 ? n - 1 - k : k;
        out += has ? u"(((" + ATable.C[i] + u")&&((" + ATable.V[i] + u")===(" + s + u")))?" +
                         ConditionCountText(ATable.C, i) + u":"
                   : u"(((" + ATable.V[i] + u")===(" + s + u"))?" + LoweringDecimal(static_cast<int64_t>(i)) + u":";
      }
      out += u"-1";
      out.append(n, u')');
      break;
  }
  if (tooLong()) return false;
  AOut = std::move(out);
  return true;
}

// "." and an identifier at APos; APos moves behind the name.
bool ReadMemberName(std::u16string_view AText, size_t& APos, std::u16string& AName) {
  size_t p = APos;
  SkipWhiteAt(AText, p);
  if (p >= AText.size() || AText[p] != u'.') return false;
  ++p;
  SkipWhiteAt(AText, p);
  if (p >= AText.size() || !IsScriptIdentStart(AText[p])) return false;
  const size_t start = p;
  while (p < AText.size() && IsScriptWordChar(AText[p])) ++p;
  AName = std::u16string(AText.substr(start, p - start));
  APos = p;
  return true;
}

bool ReadCallArguments(std::u16string_view AText, size_t APos, size_t& AClose, std::u16string& AArgs) {
  size_t p = APos;
  SkipWhiteAt(AText, p);
  size_t close1 = 0;
  if (p >= AText.size() || AText[p] != u'(' || !FindMatchingScriptBracket(AText, p + 1, u'(', u')', close1))
    return false;
  AClose = close1 - 1;
  AArgs = std::u16string(AText.substr(p + 1, AClose - p - 1));
  return true;
}

}  // namespace zef::html::detail_lowering_chains

using namespace zef::html::detail_lowering_chains;

bool TArrayLoweringContext::TryMatchArrayAccessor(size_t APos, size_t& AEnd, TArrayAccessor& AAccessor) const {
  AEnd = APos;
  AAccessor = TArrayAccessor();
  size_t p = APos;
  SkipWhiteAt(FSource, p);
  if (p < FSource.size() && FSource[p] == u'[') {
    ++p;
    SkipWhiteAt(FSource, p);
    const size_t start = p;
    while (p < FSource.size() && IsDigit(FSource[p])) ++p;
    int64_t index = 0;
    if (p == start || !IsLoweringIntegerText(std::u16string_view(FSource).substr(start, p - start), index)) return false;
    SkipWhiteAt(FSource, p);
    if (p >= FSource.size() || FSource[p] != u']') return false;
    AAccessor.Kind = 1;
    AAccessor.Index = index;
    AEnd = p + 1;
    return true;
  }
  std::u16string name;
  if (!ReadMemberName(FSource, p, name)) return false;
  static const std::u16string kNames[] = {u"length",   u"",        u"at",          u"join", u"includes", u"indexOf",
                                          u"lastIndexOf", u"some", u"every",       u"find", u"findIndex"};
  int32_t kind = -1;
  for (int32_t k = 0; k < 11; ++k)
    if (k != 1 && name == kNames[k]) kind = k;
  if (kind < 0) return false;
  if (kind == 0) {
    AEnd = p;
    return true;
  }
  size_t close = 0;
  std::u16string args;
  if (!ReadCallArguments(FSource, p, close, args)) return false;
  const std::u16string a(Trim(args));
  std::vector<std::u16string> items;
  if (kind == 2) {
    if (!IsLoweringIntegerText(a, AAccessor.Index)) return false;
  } else if (kind == 3) {
    if (!ReadJoinSeparator(a, AAccessor.Argument)) return false;
  } else if (kind <= 6) {
    if (!SplitTopLevelScriptList(a, items) || items.size() != 1 || items[0].empty() ||
        !IsSimpleScriptLiteral(items[0]))
      return false;
    AAccessor.Argument = items[0];
  } else {
    if (!SplitTopLevelScriptList(a, items) || items.size() != 1 ||
        !TryParseElementCallback(items[0], AAccessor.ValueName, AAccessor.IndexName, AAccessor.Argument))
      return false;
  }
  AAccessor.Kind = kind;
  AEnd = close + 1;
  return true;
}

bool TArrayLoweringContext::TryMatchMapOrFilterStep(size_t APos, size_t& AEnd, TStaticPipelineStep& AStep) const {
  AEnd = APos;
  size_t p = APos, close = 0;
  std::u16string name, args;
  std::vector<std::u16string> items;
  if (!ReadMemberName(FSource, p, name) || (name != u"map" && name != u"filter") ||
      !ReadCallArguments(FSource, p, close, args) || !SplitTopLevelScriptList(args, items) || items.size() != 1)
    return false;
  TStaticPipelineStep step;
  step.Kind = spsTransform;
  step.TransformName = name;
  if (!TryParseElementCallback(items[0], step.ValueName, step.IndexName, step.CallbackExpression)) return false;
  AStep = std::move(step);
  AEnd = close + 1;
  return true;
}

bool TArrayLoweringContext::TryMatchSliceStep(size_t APos, size_t& AEnd, TStaticPipelineStep& AStep) const {
  AEnd = APos;
  size_t p = APos, close = 0;
  std::u16string name, args;
  if (!ReadMemberName(FSource, p, name) || name != u"slice" || !ReadCallArguments(FSource, p, close, args))
    return false;
  TStaticPipelineStep step;
  step.Kind = spsSlice;
  const std::u16string a(Trim(args));
  if (!a.empty()) {
    std::vector<std::u16string> items;
    if (!SplitTopLevelScriptList(a, items) || items.empty() || items.size() > 2 ||
        !IsLoweringIntegerText(items[0], step.SliceStart))
      return false;
    if (items.size() == 2 && !(step.SliceHasEnd = IsLoweringIntegerText(items[1], step.SliceEnd))) return false;
  }
  AStep = std::move(step);
  AEnd = close + 1;
  return true;
}

bool TArrayLoweringContext::LowerArrayMethodChain(size_t APos, int32_t AKind, size_t& AEnd) {
  AEnd = APos;
  size_t p = 0;
  if (!TryMatchArrayReceiver(APos, AKind, p)) return false;
  std::vector<TStaticPipelineStep> steps;
  size_t transforms = 0, slices = 0;
  while (steps.size() < kChainMaxSteps) {
    TStaticPipelineStep step;
    size_t end = 0;
    if (TryMatchMapOrFilterStep(p, end, step)) {
      if (++transforms > kChainMaxTransforms) return false;
    } else if (TryMatchSliceStep(p, end, step)) {
      if (++slices > kChainMaxSlices) return false;
    } else {
      break;
    }
    steps.push_back(std::move(step));
    p = end;
  }
  if (transforms == 0) return false;
  // The terminal: reduce or reduceRight, or an accessor.
  size_t q = p, close = 0, end = 0;
  std::u16string method, args;
  std::vector<std::u16string> items;
  std::u16string accumulator, value, index, body;
  bool reduce = false;
  if (ReadMemberName(FSource, q, method) && (method == u"reduce" || method == u"reduceRight") &&
      ReadCallArguments(FSource, q, close, args) && SplitTopLevelScriptList(args, items) && items.size() == 2 &&
      TryParseReduceCallback(items[0], accumulator, value, index, body) && !items[1].empty()) {
    reduce = true;
    end = close + 1;
  }
  TArrayAccessor accessor;
  if (!reduce && !TryMatchArrayAccessor(p, end, accessor)) return false;
  TElementTable table;
  const size_t n = ReceiverElementCount(AKind);
  for (size_t i = 0; i < n; ++i) table.V.push_back(ReceiverElementText(AKind, i));
  table.C.assign(n, std::u16string());
  if (!TableFits(table)) return false;
  for (const TStaticPipelineStep& step : steps)
    if (!(step.Kind == spsSlice ? ApplySliceStep(table, step) : ApplyMapOrFilterStep(table, step))) return false;
  std::u16string text;
  if (reduce) {
    const bool has = HasAnyCondition(table.C);
    std::u16string acc = u"(" + items[1] + u")";
    for (size_t k = 0; k < n; ++k) {
      const size_t i = method == u"reduceRight" ? n - 1 - k : k;
      std::u16string r;
      if (!SubstituteStep(body, value, table.V[i], index, u"(" + IndexTextOf(table.C, has, i) + u")", r,
                          accumulator, acc))
        return false;
      acc = has ? u"(((" + table.C[i] + u")?(" + r + u"):(" + acc + u")))" : u"(" + r + u")";
      if (acc.size() > kLoweringMaxText) return false;
    }
    text = std::move(acc);
  } else if (!AccessorText(table, accessor, text)) {
    return false;
  }
  FOutput += text;
  AEnd = end;
  return true;
}

bool TArrayLoweringContext::LowerMappedArrayAccess(size_t APos, int32_t AKind, std::u16string_view ATransform,
                                                   size_t& AEnd) {
  AEnd = APos;
  size_t p = 0, end = 0;
  TStaticPipelineStep step;
  TArrayAccessor accessor;
  if (!TryMatchArrayReceiver(APos, AKind, p) || !TryMatchMapOrFilterStep(p, end, step) ||
      step.TransformName != ATransform || !TryMatchArrayAccessor(end, end, accessor))
    return false;
  TElementTable table;
  const size_t n = ReceiverElementCount(AKind);
  for (size_t i = 0; i < n; ++i) {
    const std::u16string element = ReceiverElementText(AKind, i);
    std::u16string y;
    // The index is the bare decimal here: the step sees the receiver's own positions.
    if (!SubstituteStep(step.CallbackExpression, step.ValueName, element, step.IndexName,
                        LoweringDecimal(static_cast<int64_t>(i)), y))
      return false;
    table.V.push_back(ATransform == u"map" ? y : element);
    table.C.push_back(ATransform == u"map" ? std::u16string() : y);
  }
  std::u16string text;
  if (!TableFits(table) || !AccessorText(table, accessor, text)) return false;
  FOutput += text;
  AEnd = end;
  return true;
}
