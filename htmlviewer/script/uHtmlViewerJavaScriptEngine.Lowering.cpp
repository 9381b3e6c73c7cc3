// Lowering of helper bodies: the shared text routines, the static pipeline, declarators and
// statements. Everything works on source text; a construct that cannot be resolved is refused.

#include <limits>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.LoweringInternal.h"

using namespace html_script_common;

namespace zef::html::detail_lowering {

// The engine never matches a lone surrogate, not even with ".", so patterns run over a copy with
// U+FFFD in its place (same length) and the groups are read back from the text itself.
TMatch MatchLowering(const std::u16string& AText, const std::u16string& APattern) {
  // Stays empty as long as no lone surrogate is found, and then the text itself is matched without
  // a copy.
  std::u16string safe;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A high surrogate with its low one behind it is a valid pair, and both units are stepped over
    // unchanged.
    if (high && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      // The copy is made at the first lone surrogate. One unit replaces one unit, so each index in
      // the copy is also valid in AText.
      if (safe.empty()) safe = AText;
      safe[i] = 0xFFFD;
    }
  }
  if (safe.empty()) return TCachedRegEx::Match(AText, APattern, roNone);
  TMatch match = TCachedRegEx::Match(safe, APattern, roNone);
  for (TGroup& group : match.Groups)
    if (group.Success) group.Value = AText.substr(static_cast<size_t>(group.Index), static_cast<size_t>(group.Length));
  if (match.Success) match.Value = AText.substr(static_cast<size_t>(match.Index), static_cast<size_t>(match.Length));
  return match;
}

// An unsuccessful match, a group number out of range and a group that took no part all give an
// empty text. Callers that must tell "no initializer" from "empty initializer" therefore look for
// "=" in the source as well.
std::u16string LoweringGroup(const TMatch& AMatch, size_t AGroup) {
  if (!AMatch.Success || AGroup >= AMatch.Groups.size() || !AMatch.Groups[AGroup].Success) return {};
  return AMatch.Groups[AGroup].Value;
}

std::u16string TrimmedText(std::u16string_view AText) { return std::u16string(Trim(AText)); }

bool IsLoweringIdentifier(std::u16string_view AText) {
  if (AText.empty() || !IsScriptIdentStart(AText[0])) return false;
  for (char16_t c : AText)
    if (!IsScriptWordChar(c)) return false;
  return true;
}

// The scanners of the interpreter count from 1; these wrappers count from 0.
bool MatchBracketAt(std::u16string_view AText, size_t APos, char16_t AOpen, char16_t AClose, size_t& AClosePos) {
  // One is added on the way in and taken off on the way out. For "(a)" at index 0 the scanner is
  // asked about position 1, answers 3, and the caller gets 2.
  size_t close1 = 0;
  if (!FindMatchingScriptBracket(AText, APos + 1, AOpen, AClose, close1)) return false;
  AClosePos = close1 - 1;
  return true;
}

void SkipWhiteAt(std::u16string_view AText, size_t& APos) {
  while (APos < AText.size() && IsWhite(AText[APos])) ++APos;
}

// Reads digits from APos with an optional sign. APos and AValue change only on success, so a
// caller can try another form from the same place. A sign without digits is refused.
bool ReadLoweringInteger(std::u16string_view AText, size_t& APos, bool AAllowSign, int64_t& AValue) {
  size_t p = APos;
  bool negative = false;
  if (AAllowSign && p < AText.size() && (AText[p] == u'+' || AText[p] == u'-')) negative = AText[p++] == u'-';
  const size_t digits = p;
  uint64_t v = 0;
  while (p < AText.size() && IsDigit(AText[p])) {
    const uint64_t d = AText[p] - u'0';
    // Tested before multiplying, so v cannot overflow. The limit is 9223372036854775807: after
    // 922337203685477580 a final 7 still passes, while a final 8 is refused. The same limit
    // applies to the digits behind a minus sign.
    if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - d) / 10) return false;
    v = v * 10 + d;
    ++p;
  }
  if (p == digits) return false;
  AValue = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  APos = p;
  return true;
}

// The number must fill the whole text, so "-2" passes while "2 " and "2+1" do not. Callers trim
// beforehand.
bool IsLoweringIntegerText(std::u16string_view AText, int64_t& AValue) {
  size_t p = 0;
  return ReadLoweringInteger(AText, p, true, AValue) && p == AText.size();
}

std::u16string LoweringDecimal(int64_t AValue) { return FormatScriptNumber(static_cast<double>(AValue)); }

bool ReadStatementAt(std::u16string_view AText, size_t APos, std::u16string& ABody, size_t& ANext) {
  size_t next1 = 0;
  if (!ReadScriptBlockOrStatement(AText, APos + 1, ABody, next1)) return false;
  ANext = next1 - 1;
  return true;
}

// The lists in TLoweringArrays come in three shapes: plain element texts, this marker followed by
// one expression text, and the object marker followed by keys and values in turn. Code that walks
// a list must rule out the other two shapes first.
bool IsPipelineAlias(const std::vector<std::u16string>& AList) {
  return AList.size() == 2 && AList[0] == kLoweringPipelineAlias;
}

// The marker is followed by pairs, so such a list has an odd size: {a: 1, b: 2} is stored as the
// marker, a, 1, b, 2, and an empty object as the marker alone.
bool IsObjectRestList(const std::vector<std::u16string>& AList) {
  return !AList.empty() && AList[0] == kLoweringObjectRest;
}

// The initializer is optional here and required in the next pattern. The lazy group leaves
// trailing white space to the end of the pattern, and the s flag lets an initializer run over
// several lines.
const std::u16string kDeclaratorPattern = u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$";
const std::u16string kConstInitPattern = u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*(.+?)\\s*$";
const std::u16string kChainStepPattern = u"(?s)\\.\\s*(?:map|filter)\\s*\\(";

}  // namespace zef::html::detail_lowering

using namespace zef::html::detail_lowering;

// ---- Text routines ----

bool IsScriptWordChar(char16_t C) {
  // ASCII only, and digits count, so it tells where a word goes on; whether a word may start an
  // identifier is decided by IsScriptIdentStart.
  return C == u'$' || C == u'_' || (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
}

// Replaces whole words in one pass and does not scan the inserted text again. With a to (b) and b
// to (1), "a+b" becomes "(b)+(1)". Comparison is case-sensitive, the first matching pair wins, and
// quoted text is copied untouched.
bool ReplaceScriptIdentifiers(const std::u16string& ASource,
                              const std::vector<std::pair<std::u16string, std::u16string>>& APairs, size_t ALimit,
                              std::u16string& AOut) {
  AOut.clear();
  AOut.reserve(std::min(ASource.size(), ALimit));
  char16_t quote = 0;
  bool escaped = false;
  size_t i = 0;
  const size_t n = ASource.size();
  while (i < n) {
    const char16_t c = ASource[i];
    if (quote != 0) {
      AOut.push_back(c);
      // The escape flag keeps a quote behind a backslash from ending the string, and a backslash
      // behind a backslash from escaping what follows.
      if (escaped) escaped = false;
      else if (c == u'\\') escaped = true;
      else if (c == quote) quote = 0;
      ++i;
    } else if (IsQuote(c)) {
      AOut.push_back(c);
      quote = c;
      ++i;
    } else if (IsScriptWordChar(c) && (i == 0 || !IsScriptWordChar(ASource[i - 1]))) {
      // A word that starts with a digit is taken whole as well, so the e5 inside 1e5 is not seen
      // as a name of its own.
      size_t j = i;
      while (j < n && IsScriptWordChar(ASource[j])) ++j;
      const std::u16string_view word(ASource.data() + i, j - i);
      // A member name behind one "." is no reference; behind "..." (spread, rest) it is.
      size_t b = i;
      while (b > 0 && IsWhite(ASource[b - 1])) --b;
      const bool member = b > 0 && ASource[b - 1] == u'.' && (b < 2 || ASource[b - 2] != u'.');
      const std::u16string* replacement = nullptr;
      if (!member)
        for (const auto& pair : APairs)
          if (!pair.first.empty() && word == pair.first) {
            replacement = &pair.second;
            break;
          }
      if (replacement) AOut += *replacement;
      else AOut.append(word);
      i = j;
    } else {
      AOut.push_back(c);
      ++i;
    }
    // Checked after each copied character or word, so a replacement that multiplies the text stops
    // early instead of growing to the end. Exactly ALimit characters are still accepted.
    if (AOut.size() > ALimit) {
      AOut.clear();
      return false;
    }
  }
  return true;
}

std::u16string ReplaceScriptIdentifier(const std::u16string& ASource, const std::u16string& AName,
                                       const std::u16string& AReplacement) {
  // In these cases the result would equal the source, so the scan is skipped. The call below has
  // no effective limit, which is why its result is not looked at.
  if (ASource.empty() || AName.empty() || AName == AReplacement) return ASource;
  std::u16string out;
  ReplaceScriptIdentifiers(ASource, {{AName, AReplacement}}, std::numeric_limits<size_t>::max(), out);
  return out;
}

bool TryExtractReturnExpression(const std::u16string& AText, std::u16string& AExpression) {
  AExpression.clear();
  // The form with a semicolon is tried first, because the second pattern would keep the semicolon
  // as part of the expression. "return a + 1;" gives "a + 1" either way it is spaced.
  TMatch m = MatchLowering(AText, u"(?is)^\\s*return\\s+(.+?)\\s*;\\s*$");
  if (!m.Success) m = MatchLowering(AText, u"(?is)^\\s*return\\s+(.+?)\\s*$");
  if (!m.Success) return false;
  AExpression = TrimmedText(LoweringGroup(m, 1));
  return !AExpression.empty();
}

// Splits at commas that lie outside brackets and strings: "f(a, b), c" gives "f(a, b)" and "c".
// Empty pieces are kept, so an empty text gives one empty item and "a," gives two, and callers
// decide whether that is a hole, a trailing comma or an empty list.
bool SplitTopLevelScriptList(std::u16string_view AText, std::vector<std::u16string>& AItems) {
  AItems.clear();
  int64_t parens = 0, squares = 0, braces = 0;
  char16_t quote = 0;
  bool escaped = false;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (quote != 0) {
      if (escaped) escaped = false;
      else if (c == u'\\') escaped = true;
      else if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case u'"': case u'\'': case u'`': quote = c; break;
      case u'(': ++parens; break;
      case u')': if (--parens < 0) return false; break;
      case u'[': ++squares; break;
      case u']': if (--squares < 0) return false; break;
      case u'{': ++braces; break;
      case u'}': if (--braces < 0) return false; break;
      case u',':
        if (parens == 0 && squares == 0 && braces == 0) {
          AItems.push_back(TrimmedText(AText.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default: break;
    }
  }
  // An unfinished string or bracket means that the commas found so far cannot be relied on, so no
  // items are returned.
  if (quote != 0 || parens != 0 || squares != 0 || braces != 0) {
    AItems.clear();
    return false;
  }
  AItems.push_back(TrimmedText(AText.substr(start)));
  return true;
}

// ---- The static pipeline ----

std::u16string ApplyStaticPipeline(const std::u16string& AExpression, const TLoweringValues* ALocalValues,
                                   const TLoweringArrays* ALocalArrays) {
  // Rewrites an expression so that it no longer needs the local names: first the arrays, repeated
  // until nothing changes, then the scalars. Either the whole text is lowered or the result is
  // kLoweringUnsupported, which callers must test before using it.
  std::u16string result = AExpression;
  if (ALocalArrays) {
    // A local called Object hides the built-in one. The flag built from this keeps Object.keys and
    // Object.values of a local array from being resolved as the built-in calls.
    const bool objectBound = (ALocalValues && ALocalValues->count(u"Object")) || ALocalArrays->count(u"Object");
    // Further passes are needed because expanding an alias can bring in the name of another array.
    // With b standing for a.map(f), "b.length" first becomes "a.map(f).length", and only then can
    // the references to a be lowered.
    for (size_t pass = 1;; ++pass) {
      bool changed = false;
      for (const auto& [name, list] : *ALocalArrays) {
        std::u16string next;
        if (IsPipelineAlias(list)) {
          // The alias text goes in without parentheses, so that a member or call behind the name
          // joins the chain directly.
          if (!ReplaceScriptIdentifiers(result, {{name, list[1]}}, kLoweringMaxText, next)) return kLoweringUnsupported;
        } else if (!LowerLocalArrayReferences(result, name, list, name != u"Object" && !objectBound, next) ||
                   next.size() > kLoweringMaxText) {
          return kLoweringUnsupported;
        }
        if (next != result) {
          result = std::move(next);
          changed = true;
        }
      }
      if (!changed) break;
      // Bounds the repetition when texts keep changing. With two arrays, three changing passes are
      // allowed and a fourth one refuses the expression.
      if (pass > ALocalArrays->size() + 1) return kLoweringUnsupported;
    }
  }
  if (ALocalValues && !ALocalValues->empty()) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    pairs.reserve(ALocalValues->size());
    // The parentheses keep the value together in its new place: with x as "a+1", "x*2" becomes
    // "(a+1)*2".
    for (const auto& [name, value] : *ALocalValues) pairs.emplace_back(name, u"(" + value + u")");
    std::u16string next;
    // All scalars go in during a single pass. Their texts were lowered when they were bound or
    // assigned, so the inserted parts need no second look.
    if (!ReplaceScriptIdentifiers(result, pairs, kLoweringMaxText, next)) return kLoweringUnsupported;
    result = std::move(next);
  }
  return result;
}

// ---- Declarators ----

namespace zef::html::detail_lowering {

bool IsUnsupportedText(const std::u16string& AText) { return AText == kLoweringUnsupported; }

// Step 1 of every binding: the event argument and names already declared are refused.
bool MayBindName(const TDeclarationLoweringContext& AContext, const std::u16string& AName) {
  // The event argument is compared without regard to ASCII case, the declared names exactly.
  // Because a declared name is refused, a new binding never overwrites an older one, and the
  // rollback of a declaration relies on that.
  return !SameAscii(AName, AContext.EventArgument) && !AContext.DeclaredNames->count(AName);
}

// A name read in its own initializer is read before it exists; the helper would throw.
bool MentionsName(const std::u16string& AText, const std::u16string& AName) {
  std::u16string out;
  // Replaces the name by a single control character and compares. Any difference means a real
  // reference, since strings and member names are left alone by the replacement. The result cannot
  // be longer than the text, so the limit is never what decides.
  return !ReplaceScriptIdentifiers(AText, {{AName, u"\x01"}}, AText.size() + 1, out) || out != AText;
}

bool ListMentionsName(const std::vector<std::u16string>& AList, const std::u16string& AName) {
  const bool rest = IsObjectRestList(AList);
  // In an object list only the values at 2, 4 and so on are expressions; the keys between them may
  // equal the name without referring to it. Other lists are checked from the start, one entry at a
  // time.
  for (size_t i = rest ? 2 : 0; i < AList.size(); i += rest ? 2 : 1)
    if (MentionsName(AList[i], AName)) return true;
  return false;
}

void FinishBinding(TDeclarationLoweringContext& AContext, const std::u16string& AName) {
  (*AContext.DeclaredNames)[AName] = !SameAscii(AContext.Keyword, u"const");
  // Remembered so that a later failure in the same statement can take this name out of all tables
  // again. The flag stored above is true for let and var and false for const, and assignments and
  // array sources are decided by it.
  AContext.BoundNames.push_back(AName);
  ++*AContext.BoundCount;
}

bool BindScalar(TDeclarationLoweringContext& AContext, const std::u16string& AName, const std::u16string& AValue,
                size_t ALimit = std::numeric_limits<size_t>::max()) {
  if (!MayBindName(AContext, AName)) return false;
  // The value is lowered before the name enters the tables, so it sees earlier declarations only.
  // "let a = a + 1" keeps its a and is refused by the check that follows.
  std::u16string lowered = ApplyStaticPipeline(AValue, AContext.LocalValues, AContext.LocalArrays);
  if (IsUnsupportedText(lowered) || lowered.size() > ALimit || MentionsName(lowered, AName)) return false;
  (*AContext.LocalValues)[AName] = std::move(lowered);
  FinishBinding(AContext, AName);
  return true;
}

// The list has to be ready for storage: lowered element texts, or one of the two marked shapes.
// Nothing is lowered here, and a refusal leaves the tables unchanged.
bool BindArray(TDeclarationLoweringContext& AContext, const std::u16string& AName, std::vector<std::u16string> AList) {
  if (!MayBindName(AContext, AName) || ListMentionsName(AList, AName)) return false;
  (*AContext.LocalArrays)[AName] = std::move(AList);
  FinishBinding(AContext, AName);
  return true;
}

// "[...]" or "{...}" followed by "=" and an initializer.
bool SplitPatternDeclarator(const std::u16string& ADeclarator, char16_t AOpen, char16_t AClose,
                            std::u16string& AInner, std::u16string& AInit) {
  const std::u16string d = TrimmedText(ADeclarator);
  size_t close = 0;
  // For "[a, b] = list" the bracket closes at index 5, which gives the inner text "a, b" and the
  // initializer "list". An initializer that is empty gets through here and is refused by the
  // callers, because it is neither a literal nor a name.
  if (d.empty() || d[0] != AOpen || !MatchBracketAt(d, 0, AOpen, AClose, close)) return false;
  AInner = d.substr(1, close - 1);
  const std::u16string rest = TrimmedText(std::u16string_view(d).substr(close + 1));
  if (rest.empty() || rest[0] != u'=') return false;
  AInit = TrimmedText(std::u16string_view(rest).substr(1));
  return true;
}

// A literal whose matching bracket is its last character; AInner is the text between.
bool EnclosedLiteral(const std::u16string& AText, char16_t AOpen, char16_t AClose, std::u16string& AInner) {
  size_t close = 0;
  // The last condition refuses text that merely starts with a literal: in "[1].concat([2])" the
  // first bracket closes at index 2, long before the end.
  if (AText.empty() || AText[0] != AOpen || !MatchBracketAt(AText, 0, AOpen, AClose, close) ||
      close + 1 != AText.size())
    return false;
  AInner = AText.substr(1, AText.size() - 2);
  return true;
}

bool RestItemName(const std::u16string& AItem, std::u16string& AName) {
  if (AItem.rfind(u"...", 0) != 0) return false;
  AName = AItem.substr(3);
  // No white space is allowed between the dots and the name, and a nested pattern behind the dots
  // is not a name, so both are refused.
  return IsLoweringIdentifier(AName);
}

// Key and value pieces of an object literal; False for an empty piece or another form.
bool ReadObjectPieces(const std::u16string& AInner, std::vector<std::u16string>& AOrder,
                      std::map<std::u16string, std::u16string>& AProps) {
  // Accepts "key: value" with a plain name as key, and the short form "x", which stands for "x:
  // x". Quoted or numeric keys, methods and spreads are refused. So is an empty literal, which
  // splits into one empty piece; callers that allow "{}" check for it beforehand.
  std::vector<std::u16string> pieces;
  if (!SplitTopLevelScriptList(AInner, pieces)) return false;
  for (const std::u16string& piece : pieces) {
    std::u16string key, value;
    const TMatch m = MatchLowering(piece, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(.+?)\\s*$");
    if (m.Success) {
      key = LoweringGroup(m, 1);
      value = TrimmedText(LoweringGroup(m, 2));
    } else if (IsLoweringIdentifier(piece)) {
      key = value = piece;
    } else {
      return false;
    }
    if (value.empty()) return false;
    // A repeated key keeps its first place and takes its last value, as in script: {a: 1, b: 2, a:
    // 3} gives the order a, b with a as 3. AProps sorts by name, so the source order has to be
    // kept separately.
    if (!AProps.count(key)) AOrder.push_back(key);
    AProps[key] = value;
  }
  return true;
}

bool ConstInitializer(const TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator,
                      std::u16string& AName, std::u16string& AInit) {
  if (!SameAscii(AContext.Keyword, u"const")) return false;
  const TMatch m = MatchLowering(ADeclarator, kConstInitPattern);
  if (!m.Success) return false;
  AName = LoweringGroup(m, 1);
  AInit = TrimmedText(LoweringGroup(m, 2));
  // Success guarantees an initializer that is not empty, and the callers read init[0] on the
  // strength of that.
  return !AInit.empty() && MayBindName(AContext, AName);
}

bool IsConstElementList(const TDeclarationLoweringContext& AContext, const std::u16string& AName,
                        bool AAllowAlias) {
  const auto a = AContext.LocalArrays->find(AName);
  const auto d = AContext.DeclaredNames->find(AName);
  // Only a const is accepted as a source, because its stored elements stay valid for the rest of
  // the body. An object list never qualifies, and an alias does only when the caller can work with
  // text instead of elements.
  if (a == AContext.LocalArrays->end() || d == AContext.DeclaredNames->end() || d->second) return false;
  return !IsObjectRestList(a->second) && (AAllowAlias || !IsPipelineAlias(a->second));
}

// Reads up to two calls of AMethod from APos; each call's trimmed argument text is appended.
bool ReadChainCalls(const std::u16string& AText, size_t APos, std::u16string_view AMethod,
                    std::vector<std::u16string>& AArguments) {
  // For ".concat(b).concat([1])" this yields "b" and "[1]". White space is allowed around the dots
  // and names; any other member, a third call or text behind the last call refuses the whole
  // chain, and so does a chain without calls.
  AArguments.clear();
  size_t p = APos;
  for (;;) {
    SkipWhiteAt(AText, p);
    if (p >= AText.size()) break;
    if (AText[p] != u'.' || AArguments.size() == 2) return false;
    ++p;
    SkipWhiteAt(AText, p);
    size_t e = p;
    while (e < AText.size() && IsScriptWordChar(AText[e])) ++e;
    if (std::u16string_view(AText).substr(p, e - p) != AMethod) return false;
    p = e;
    SkipWhiteAt(AText, p);
    size_t close = 0;
    if (p >= AText.size() || AText[p] != u'(' || !MatchBracketAt(AText, p, u'(', u')', close)) return false;
    AArguments.push_back(TrimmedText(std::u16string_view(AText).substr(p + 1, close - p - 1)));
    p = close + 1;
  }
  return !AArguments.empty();
}

// A map or filter chain must lower completely over the known array.
bool ChainProbeLowers(const TDeclarationLoweringContext& AContext, const std::u16string& AInit) {
  // Adding ".length" gives the pipeline a complete use of the chain to resolve. The probe text is
  // thrown away: what counts is that it was not refused and that no map, filter or slice call is
  // left in it.
  const std::u16string probe = ApplyStaticPipeline(AInit + u".length", AContext.LocalValues, AContext.LocalArrays);
  return !IsUnsupportedText(probe) && !MatchLowering(probe, u"(?s)\\.\\s*(?:map|filter|slice)\\s*\\(").Success;
}

}  // namespace zef::html::detail_lowering

int64_t ClampRelativeIndex(int64_t AIndex, int64_t ALength) {
  // Follows the index rules of slice. For a length of 5, 7 becomes 5, -2 becomes 3, and both -5
  // and -9 become 0, so the result is always a valid offset from 0 to the length.
  if (AIndex >= 0) return std::min(AIndex, ALength);
  return AIndex > -ALength ? ALength + AIndex : 0;
}

void ApplyStaticSlice(std::vector<std::u16string>& AElements, int64_t AStart, bool AHasEnd, int64_t AEnd) {
  const int64_t length = static_cast<int64_t>(AElements.size());
  const int64_t start = ClampRelativeIndex(AStart, length);
  int64_t end = AHasEnd ? ClampRelativeIndex(AEnd, length) : length;
  // An end before the start gives an empty list and keeps the iterator range below valid. With
  // five elements, (1, -1) keeps the three from index 1 to 3, while (3, 1) keeps none.
  if (end < start) end = start;
  AElements = std::vector<std::u16string>(AElements.begin() + start, AElements.begin() + end);
}

bool AppendConstArraySpread(TDeclarationLoweringContext& AContext, const std::u16string& AName,
                            std::vector<std::u16string>& AList) {
  // An alias holds one expression text and no elements to copy, so it cannot be spread.
  if (!IsLoweringIdentifier(AName) || !IsConstElementList(AContext, AName, false)) return false;
  const std::vector<std::u16string>& source = AContext.LocalArrays->at(AName);
  // Checked before inserting, so a refused spread leaves AList as it was.
  if (AList.size() + source.size() > kLoweringMaxElements) return false;
  AList.insert(AList.end(), source.begin(), source.end());
  return true;
}

// Appends to AList without clearing it, which lets the concat form gather several literals into
// one list. When it fails, elements added so far stay in AList, so callers drop the list.
bool CollectArrayLiteralElements(TDeclarationLoweringContext& AContext, const std::u16string& ALiteral,
                                 std::vector<std::u16string>& AList) {
  std::u16string inner;
  if (!EnclosedLiteral(TrimmedText(ALiteral), u'[', u']', inner)) return false;
  if (Trim(inner).empty()) return true;
  std::vector<std::u16string> items;
  if (!SplitTopLevelScriptList(inner, items)) return false;
  for (const std::u16string& item : items) {
    // A hole or a trailing comma, as in "[1,,2]" or "[1,]", is refused. The empty literal "[]" was
    // accepted above and adds nothing.
    if (item.empty()) return false;
    if (item.rfind(u"...", 0) == 0) {
      if (!AppendConstArraySpread(AContext, TrimmedText(std::u16string_view(item).substr(3)), AList)) return false;
      continue;
    }
    // Each element is lowered at this point, so the stored list no longer depends on the local
    // names it was written with.
    std::u16string lowered = ApplyStaticPipeline(item, AContext.LocalValues, AContext.LocalArrays);
    if (IsUnsupportedText(lowered) || AList.size() >= kLoweringMaxElements) return false;
    AList.push_back(std::move(lowered));
  }
  return true;
}

bool BindArrayPatternDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string pattern, init;
  if (!SplitPatternDeclarator(ADeclarator, u'[', u']', pattern, init)) return false;
  std::vector<std::u16string> sourceItems;
  std::u16string sourceName;
  std::u16string literalInner;
  // The source is either a literal, whose pieces are bound directly, or the name of a const array,
  // whose elements are reached through index expressions.
  const bool literal = EnclosedLiteral(init, u'[', u']', literalInner);
  if (literal) {
    if (!SplitTopLevelScriptList(literalInner, sourceItems)) return false;
    // "[]" holds no element, not one empty one.
    if (sourceItems.size() == 1 && sourceItems[0].empty()) sourceItems.clear();
  } else if (IsLoweringIdentifier(init) && IsConstElementList(AContext, init, true)) {
    sourceName = init;
  } else {
    return false;
  }
  std::vector<std::u16string> items;
  if (!SplitTopLevelScriptList(pattern, items)) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i];
    // An empty position skips one element of the source: "[, b]" binds b to index 1.
    if (item.empty()) continue;
    if (item.rfind(u"...", 0) == 0) {
      std::u16string restName;
      // A rest item has to be the last one and takes what remains from its position.
      if (i + 1 != items.size() || !RestItemName(item, restName)) return false;
      if (!literal && IsPipelineAlias(AContext.LocalArrays->at(sourceName))) {
        // The elements of an alias are not known one by one, so the rest becomes an alias too.
        // "[a, , ...r] = src" makes r stand for "src.slice(2)".
        const std::u16string alias = sourceName + u".slice(" + LoweringDecimal(static_cast<int64_t>(i)) + u")";
        if (!BindArray(AContext, restName, {kLoweringPipelineAlias, alias})) return false;
        continue;
      }
      const std::vector<std::u16string>& from = literal ? sourceItems : AContext.LocalArrays->at(sourceName);
      std::vector<std::u16string> rest;
      // A rest that starts beyond the end of the source leaves this loop unused and binds an empty
      // list.
      for (size_t k = i; k < from.size(); ++k) {
        std::u16string text = TrimmedText(from[k]);
        if (text.empty()) text = u"undefined";
        std::u16string lowered = ApplyStaticPipeline(text, AContext.LocalValues, AContext.LocalArrays);
        if (IsUnsupportedText(lowered)) return false;
        rest.push_back(std::move(lowered));
      }
      if (!BindArray(AContext, restName, std::move(rest))) return false;
      continue;
    }
    const TMatch m = MatchLowering(item, kDeclaratorPattern);
    if (!m.Success) return false;
    const std::u16string name = LoweringGroup(m, 1);
    const bool hasDefault = item.find(u'=') != std::u16string::npos;
    const std::u16string fallback = TrimmedText(LoweringGroup(m, 2));
    if (hasDefault && fallback.empty()) return false;
    const std::u16string index = LoweringDecimal(static_cast<int64_t>(i));
    std::u16string v;
    // Only the text "src[0]" is formed here. BindScalar passes it through the pipeline, which
    // resolves it against the stored array.
    if (!literal) v = sourceName + u"[" + index + u"]";
    else v = i < sourceItems.size() ? TrimmedText(sourceItems[i]) : std::u16string(u"undefined");
    if (v.empty()) v = u"undefined";
    if (hasDefault) {
      // For a named source the default is chosen when the expression is evaluated, so both
      // outcomes are written into a conditional. With src[0] and the default 5 this gives
      // "(((src[0])===undefined)?(5):(src[0]))".
      if (!literal) v = u"(((" + v + u")===undefined)?(" + fallback + u"):(" + v + u"))";
      else if (SameAscii(v, u"undefined")) v = fallback;
    }
    // The conditional for a default contains the element twice, so the lowered text is held to
    // kLoweringMaxText.
    if (!BindScalar(AContext, name, v, kLoweringMaxText)) return false;
  }
  return true;
}

bool BindObjectPatternDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string pattern, init;
  if (!SplitPatternDeclarator(ADeclarator, u'{', u'}', pattern, init)) return false;
  std::vector<std::u16string> items;
  if (!SplitTopLevelScriptList(pattern, items)) return false;
  std::vector<std::u16string> order;
  std::map<std::u16string, std::u16string> props;
  std::u16string inner;
  if (EnclosedLiteral(init, u'{', u'}', inner)) {
    if (!ReadObjectPieces(inner, order, props)) return false;
  } else if (IsLoweringIdentifier(init) && AContext.LocalArrays->count(init) &&
             IsObjectRestList(AContext.LocalArrays->at(init)) && AContext.DeclaredNames->count(init) &&
             !AContext.DeclaredNames->at(init)) {
    const std::vector<std::u16string>& list = AContext.LocalArrays->at(init);
    // A marker followed by complete pairs has an odd size. This check comes before the loop that
    // reads each key together with its value.
    if (list.size() % 2 == 0) return false;
    for (size_t k = 1; k + 1 < list.size(); k += 2) {
      if (!props.count(list[k])) order.push_back(list[k]);
      props[list[k]] = list[k + 1];
    }
  } else {
    return false;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i];
    if (item.rfind(u"...", 0) == 0) {
      std::u16string restName;
      if (i + 1 != items.size() || !RestItemName(item, restName) || !MayBindName(AContext, restName)) return false;
      std::vector<std::u16string> rest{kLoweringObjectRest};
      // Walks the keys in source order and takes those still in props. For "{a, ...r}" over {a: 1,
      // b: 2} the key a has been removed by then, so r is stored as the marker, b, 2.
      for (const std::u16string& key : order) {
        const auto it = props.find(key);
        if (it == props.end()) continue;
        std::u16string lowered = ApplyStaticPipeline(it->second, AContext.LocalValues, AContext.LocalArrays);
        if (IsUnsupportedText(lowered)) return false;
        rest.push_back(key);
        rest.push_back(std::move(lowered));
      }
      if (!BindArray(AContext, restName, std::move(rest))) return false;
      continue;
    }
    std::u16string key, target, fallback;
    // The form with a new name, "key: target = default", is tried first. Otherwise the item is
    // "name = default", where the name is both key and target. Nested patterns match neither form
    // and are refused.
    TMatch m = MatchLowering(
        item, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$");
    if (m.Success) {
      key = LoweringGroup(m, 1);
      target = LoweringGroup(m, 2);
      fallback = TrimmedText(LoweringGroup(m, 3));
    } else {
      m = MatchLowering(item, kDeclaratorPattern);
      if (!m.Success) return false;
      key = target = LoweringGroup(m, 1);
      fallback = TrimmedText(LoweringGroup(m, 2));
    }
    const bool hasDefault = item.find(u'=') != std::u16string::npos;
    if (hasDefault && fallback.empty()) return false;
    // A key the source does not have is bound to undefined, or to its default.
    std::u16string v = u"undefined";
    if (const auto it = props.find(key); it != props.end()) {
      v = it->second;
      // Removed once it has been read, because a rest item later in the pattern must not contain
      // it.
      props.erase(it);
    }
    if (hasDefault && SameAscii(v, u"undefined")) v = fallback;
    if (!BindScalar(AContext, target, v)) return false;
  }
  return true;
}

bool BindConstLiteralDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string name, init, inner;
  if (!ConstInitializer(AContext, ADeclarator, name, init)) return false;
  std::vector<std::u16string> list;
  if (init[0] == u'[') {
    if (!EnclosedLiteral(init, u'[', u']', inner) || !CollectArrayLiteralElements(AContext, init, list)) return false;
  } else if (init[0] == u'{') {
    if (!EnclosedLiteral(init, u'{', u'}', inner)) return false;
    // The marker goes in even for "{}", so an empty object stays distinct from an empty array.
    list.push_back(kLoweringObjectRest);
    if (!Trim(inner).empty()) {
      std::vector<std::u16string> order;
      std::map<std::u16string, std::u16string> props;
      // In an object literal "__proto__: v" sets the prototype and does not create a property, and
      // a list of keys and values cannot express that.
      if (!ReadObjectPieces(inner, order, props) || props.count(u"__proto__")) return false;
      // Lowered in the order of the source, which is also the order in which a later rest pattern
      // sees the keys.
      for (const std::u16string& key : order) {
        std::u16string lowered = ApplyStaticPipeline(props[key], AContext.LocalValues, AContext.LocalArrays);
        if (IsUnsupportedText(lowered)) return false;
        list.push_back(key);
        list.push_back(std::move(lowered));
      }
    }
  } else {
    return false;
  }
  return BindArray(AContext, name, std::move(list));
}

bool BindConstConcatDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string name, init;
  if (!ConstInitializer(AContext, ADeclarator, name, init) || !IsScriptIdentStart(init[0])) return false;
  size_t p = 0;
  while (p < init.size() && IsScriptWordChar(init[p])) ++p;
  std::vector<std::u16string> list;
  std::vector<std::u16string> calls;
  // The list starts with a copy of the const array at the head of the chain, and the arguments are
  // added behind it. The source array itself stays unchanged.
  if (!AppendConstArraySpread(AContext, init.substr(0, p), list) || !ReadChainCalls(init, p, u"concat", calls))
    return false;
  for (const std::u16string& args : calls) {
    // A call without arguments adds nothing, so "a.concat()" is a plain copy.
    if (args.empty()) continue;
    std::vector<std::u16string> items;
    if (!SplitTopLevelScriptList(args, items)) return false;
    for (const std::u16string& item : items) {
      if (item.empty()) return false;
      // Array literals and local arrays are added element by element, any other argument as a
      // single element. With a as [1, 2], "a.concat([3], 4)" gives 1, 2, 3, 4. A local alias or
      // object list is refused by the spread.
      if (item[0] == u'[') {
        if (!CollectArrayLiteralElements(AContext, item, list)) return false;
      } else if (IsLoweringIdentifier(item) && AContext.LocalArrays->count(item)) {
        if (!AppendConstArraySpread(AContext, item, list)) return false;
      } else {
        std::u16string lowered = ApplyStaticPipeline(item, AContext.LocalValues, AContext.LocalArrays);
        if (IsUnsupportedText(lowered) || list.size() >= kLoweringMaxElements) return false;
        list.push_back(std::move(lowered));
      }
    }
  }
  return BindArray(AContext, name, std::move(list));
}

bool BindConstMapFilterDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string name, init;
  if (!ConstInitializer(AContext, ADeclarator, name, init) || !MatchLowering(init, kChainStepPattern).Success)
    return false;
  std::u16string source;
  const TMatch objectForm =
      MatchLowering(init, u"(?is)^\\s*Object\\s*\\.\\s*(?:keys|values)\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\)\\s*\\.");
  if (objectForm.Success) {
    // With a local named Object the call would not be the built-in one.
    if (AContext.LocalValues->count(u"Object") || AContext.LocalArrays->count(u"Object")) return false;
    source = LoweringGroup(objectForm, 1);
  } else {
    const TMatch plain = MatchLowering(init, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.");
    if (!plain.Success) return false;
    source = LoweringGroup(plain, 1);
  }
  // The chain must start at a known local array and must be resolvable as a whole. Checking that
  // here refuses the body at the declaration, not at some later use of the name.
  if (!AContext.LocalArrays->count(source) || !ChainProbeLowers(AContext, init)) return false;
  // The chain is stored as text, and ApplyStaticPipeline puts it in wherever the name is used.
  return BindArray(AContext, name, {kLoweringPipelineAlias, init});
}

bool BindConstSliceDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  std::u16string name, init;
  if (!ConstInitializer(AContext, ADeclarator, name, init) || !IsScriptIdentStart(init[0])) return false;
  size_t p = 0;
  while (p < init.size() && IsScriptWordChar(init[p])) ++p;
  const std::u16string base = init.substr(0, p);
  // Aliases are allowed as well, since a slice can be added to their text; the two cases part
  // further down.
  if (!IsConstElementList(AContext, base, true)) return false;
  std::vector<std::u16string> calls;
  if (!ReadChainCalls(init, p, u"slice", calls)) return false;
  struct TSliceCall {
    int64_t Start = 0;
    bool HasEnd = false;
    int64_t End = 0;
  };
  std::vector<TSliceCall> slices;
  for (const std::u16string& args : calls) {
    TSliceCall call;
    // A call without arguments keeps the defaults, start 0 and no end, and copies the whole array.
    if (!args.empty()) {
      std::vector<std::u16string> items;
      if (!SplitTopLevelScriptList(args, items) || items.size() > 2 || !IsLoweringIntegerText(items[0], call.Start))
        return false;
      // The assignment inside the condition is intended: HasEnd becomes true exactly when the
      // second argument is an integer text, and anything else refuses the declaration.
      if (items.size() == 2 && !(call.HasEnd = IsLoweringIntegerText(items[1], call.End))) return false;
    }
    slices.push_back(call);
  }
  const std::vector<std::u16string>& baseList = AContext.LocalArrays->at(base);
  if (IsPipelineAlias(baseList)) {
    if (!ChainProbeLowers(AContext, init)) return false;
    return BindArray(AContext, name, {kLoweringPipelineAlias, init});
  }
  std::vector<std::u16string> list = baseList;
  // The calls apply one after the other, each to the result of the one before. On a, b, c, d the
  // chain "slice(1).slice(0, 2)" gives b, c, d and then b, c.
  for (const TSliceCall& call : slices) ApplyStaticSlice(list, call.Start, call.HasEnd, call.End);
  return BindArray(AContext, name, std::move(list));
}

bool BindConstArrayCopyDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator) {
  if (!SameAscii(AContext.Keyword, u"const")) return false;
  const TMatch m = MatchLowering(
      ADeclarator, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*$");
  if (!m.Success) return false;
  const std::u16string name = LoweringGroup(m, 1), source = LoweringGroup(m, 2);
  const auto d = AContext.DeclaredNames->find(source);
  // Both names keep the same contents only because neither can be reassigned, so the source has to
  // be a const.
  if (!MayBindName(AContext, name) || !AContext.LocalArrays->count(source) || d == AContext.DeclaredNames->end() ||
      d->second)
    return false;
  // Copies the list in whatever shape it has, markers included, so an alias or an object stays one
  // under the new name.
  return BindArray(AContext, name, AContext.LocalArrays->at(source));
}

// ---- Statements ----

bool LowerDeclarationStatement(const std::u16string& AStatement, const std::u16string& AEventArgument, bool AAllowVar,
                               TLoweringValues& ALocalValues, TLoweringArrays& ALocalArrays,
                               TLoweringDeclared& ADeclaredNames, int32_t& ABoundCount) {
  ABoundCount = 0;
  TDeclarationLoweringContext context;
  context.LocalArrays = &ALocalArrays;
  context.DeclaredNames = &ADeclaredNames;
  context.EventArgument = AEventArgument;
  context.LocalValues = &ALocalValues;
  context.BoundCount = &ABoundCount;
  // A statement binds all of its names or none. Erasing by name is enough, because no binding
  // could replace a name that was already declared. The caller can then try to read the statement
  // as something else, with its tables as before.
  const auto rollback = [&]() {
    for (const std::u16string& name : context.BoundNames) {
      ALocalValues.erase(name);
      ALocalArrays.erase(name);
      ADeclaredNames.erase(name);
    }
    ABoundCount = 0;
    return false;
  };
  // The closing semicolon is required, and a comma list behind the keyword is taken as one text
  // and split afterwards.
  const TMatch m = MatchLowering(AStatement, u"(?is)^\\s*(const|let|var)\\s+(.+?)\\s*;\\s*$");
  if (!m.Success) return false;
  context.Keyword = LoweringGroup(m, 1);
  const bool isConst = SameAscii(context.Keyword, u"const");
  // Branches do not allow var, because such a name would live on outside the branch, whose tables
  // are dropped at its end.
  if (SameAscii(context.Keyword, u"var") && !AAllowVar) return false;
  std::vector<std::u16string> declarators;
  if (!SplitTopLevelScriptList(LoweringGroup(m, 2), declarators)) return false;
  // Handled from left to right, each seeing the ones before it, so "const a = 1, b = a + 1;"
  // works.
  for (const std::u16string& declarator : declarators) {
    bool bound = false;
    if (!declarator.empty() && declarator[0] == u'[') {
      bound = BindArrayPatternDeclarator(context, declarator);
    } else if (!declarator.empty() && declarator[0] == u'{') {
      bound = BindObjectPatternDeclarator(context, declarator);
    } else {
      const TMatch d = MatchLowering(declarator, kDeclaratorPattern);
      const bool hasEquals = declarator.find(u'=') != std::u16string::npos;
      const std::u16string init = TrimmedText(LoweringGroup(d, 2));
      bool plain = true;
      if (isConst && d.Success && hasEquals && !init.empty()) {
        // From here the initializer's form picks one binder, and its refusal is final: a concat
        // chain that cannot be resolved is not stored as a scalar instead. Only an initializer
        // that fits none of the forms sets plain again.
        plain = false;
        if (init[0] == u'[' || init[0] == u'{')
          bound = BindConstLiteralDeclarator(context, declarator);
        else if (MatchLowering(init, u"(?is)^\\s*[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*concat\\s*\\(").Success)
          bound = BindConstConcatDeclarator(context, declarator);
        else if (MatchLowering(init, kChainStepPattern).Success)
          bound = BindConstMapFilterDeclarator(context, declarator);
        else if (MatchLowering(init, u"(?is)^\\s*[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*slice\\s*\\(").Success)
          bound = BindConstSliceDeclarator(context, declarator);
        else if (IsLoweringIdentifier(init) && ALocalArrays.count(init))
          bound = BindConstArrayCopyDeclarator(context, declarator);
        else if (MatchLowering(init, u"(?s)(?:\\?|:)\\s*[\\[\\{]").Success)
          bound = false;
        else
          plain = true;
      }
      if (plain) {
        if (!d.Success) return rollback();
        const std::u16string name = LoweringGroup(d, 1);
        // "let x;" is bound to the text undefined. A const without an initializer is refused, and
        // so is one with nothing behind its "=".
        const std::u16string value = hasEquals ? init : std::u16string(u"undefined");
        if ((!hasEquals && isConst) || value.empty() || SameAscii(name, AEventArgument) ||
            ADeclaredNames.count(name))
          return rollback();
        std::u16string lowered = ApplyStaticPipeline(value, &ALocalValues, &ALocalArrays);
        if (IsUnsupportedText(lowered) || MentionsName(lowered, name)) return rollback();
        ALocalValues[name] = std::move(lowered);
        ADeclaredNames[name] = !isConst;
        context.BoundNames.push_back(name);
        ++ABoundCount;
        bound = true;
      }
    }
    if (!bound) return rollback();
  }
  // A pattern that binds no name, such as "const [] = [1];", goes through the loop without an
  // error and is refused here.
  return ABoundCount > 0 ? true : rollback();
}

bool LowerAssignmentStatement(const std::u16string& AStatement, const TLoweringValues& ALocalValues,
                              const TLoweringArrays& ALocalArrays, const TLoweringDeclared& ADeclaredNames,
                              std::u16string& AName, std::u16string& AValue) {
  AName.clear();
  AValue.clear();
  // Only scalars declared with let or var can be assigned to; arrays, const names and names from
  // outside the body cannot.
  const auto assignable = [&](const std::u16string& AName) {
    const auto d = ADeclaredNames.find(AName);
    return ALocalValues.count(AName) && d != ADeclaredNames.end() && d->second;
  };
  const TMatch m = MatchLowering(
      AStatement, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\+=|-=|\\*=|/=|%=|=)\\s*(.*?)\\s*;\\s*$");
  if (m.Success) {
    const std::u16string name = LoweringGroup(m, 1), op = LoweringGroup(m, 2);
    const std::u16string text = TrimmedText(LoweringGroup(m, 3));
    // "a == b;" is a comparison, not an assignment of "= b".
    if (text.empty() || text[0] == u'=' || !assignable(name)) return false;
    const std::u16string lowered = ApplyStaticPipeline(text, &ALocalValues, &ALocalArrays);
    if (IsUnsupportedText(lowered)) return false;
    AName = name;
    // A compound operator is written out with the current value, and op[0] is its sign without the
    // "=". With n as 1, "n += 2;" gives "(1)+(2)". The tables are not changed here; the caller
    // stores the new value.
    AValue = op == u"=" ? lowered : u"(" + ALocalValues.at(name) + u")" + op[0] + u"(" + lowered + u")";
    return true;
  }
  const TMatch inc = MatchLowering(
      AStatement,
      u"(?is)^\\s*(?:(\\+\\+|--)\\s*([A-Za-z_$][A-Za-z0-9_$]*)|([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\+\\+|--))\\s*;\\s*$");
  if (!inc.Success) return false;
  // The pattern uses groups 1 and 2 for "++n" and groups 3 and 4 for "n++". As a statement both
  // have the same effect, so they share one result.
  const bool prefix = !LoweringGroup(inc, 1).empty();
  const std::u16string op = LoweringGroup(inc, prefix ? 1 : 4);
  const std::u16string name = LoweringGroup(inc, prefix ? 2 : 3);
  if (!assignable(name)) return false;
  AName = name;
  // The unary plus makes a number of the old value first. With n as '5' the result is 6, where a
  // bare "+1" would append to the string.
  AValue = u"(+(" + ALocalValues.at(name) + u"))" + (op == u"++" ? u"+1" : u"-1");
  return true;
}

bool LowerBranchStatements(const std::u16string& ABody, const std::u16string& AEventArgument,
                           const TLoweringValues& AOuterValues, TLoweringValues& ALocalValues,
                           TLoweringArrays& ALocalArrays, TLoweringDeclared& ADeclaredNames,
                           std::map<std::u16string, bool>& AAssigned) {
  AAssigned.clear();
  int32_t count = 0;
  size_t p = 0;
  for (size_t statements = 0;; ++statements) {
    SkipWhiteAt(ABody, p);
    // The end of the body is reached. A branch in which nothing was declared or assigned is
    // refused.
    if (p >= ABody.size()) return count > 0;
    if (statements >= kLoweringMaxStatements) return false;
    std::u16string statement;
    size_t next = 0;
    if (!ReadStatementAt(ABody, p, statement, next)) return false;
    int32_t bound = 0;
    std::u16string name, value;
    // Trying a declaration first is harmless, since a refused one leaves the tables as they were
    // and the statement can then be read as an assignment.
    if (LowerDeclarationStatement(statement, AEventArgument, false, ALocalValues, ALocalArrays, ADeclaredNames,
                                  bound)) {
      count += bound;
    } else if (LowerAssignmentStatement(statement, ALocalValues, ALocalArrays, ADeclaredNames, name, value)) {
      ALocalValues[name] = value;
      // Only names that existed before the branch are reported. Names declared inside it disappear
      // with the branch's own tables.
      if (AOuterValues.count(name)) AAssigned[name] = true;
      ++count;
    } else {
      return false;
    }
    p = next;
  }
}

namespace zef::html::detail_lowering {

// APos must not lie beyond the end of the text. The character behind the word is checked, so
// "iffy" is not an if; the one before it is not, so callers ask at the start of a statement.
bool IsKeywordAtLowering(const std::u16string& AText, size_t APos, std::u16string_view AWord) {
  return std::u16string_view(AText).substr(APos, AWord.size()) == AWord &&
         (APos + AWord.size() >= AText.size() || !IsScriptIdentChar(AText[APos + AWord.size()]));
}

std::u16string ConditionalText(const std::u16string& ACondition, const std::u16string& AThen,
                               const std::u16string& AElse) {
  // Each part and the whole get their own parentheses, so the text can be placed into any
  // expression without regrouping.
  return u"((" + ACondition + u")?(" + AThen + u"):(" + AElse + u"))";
}

// The three tables that describe the locals at one point of the body. They are copied together for
// each branch, so that neither branch sees what the other one did.
struct TLoweringTables {
  TLoweringValues Values;
  TLoweringArrays Arrays;
  TLoweringDeclared Declared;
};

bool ContainsUnsupported(const std::u16string& AText) {
  // Looks for the marker anywhere in the text, unlike IsUnsupportedText, which asks whether the
  // whole text is the marker.
  return AText.find(kLoweringUnsupported) != std::u16string::npos;
}

// An if statement at APos (on "if"); AEnded is set when it was the returning form, which ends
// the body.
bool LowerIfStatement(const std::u16string& ABody, size_t APos, const std::u16string& AEventArgument,
                      TLoweringTables& AOuter, size_t& ANext, bool& AEnded, std::u16string& AExpression) {
  AEnded = false;
  size_t p = APos + 2;
  SkipWhiteAt(ABody, p);
  size_t close = 0;
  if (p >= ABody.size() || ABody[p] != u'(' || !MatchBracketAt(ABody, p, u'(', u')', close)) return false;
  const std::u16string condition = TrimmedText(std::u16string_view(ABody).substr(p + 1, close - p - 1));
  if (condition.empty()) return false;
  std::u16string thenBranch, elseBranch;
  size_t next = 0;
  if (!ReadStatementAt(ABody, close + 1, thenBranch, next)) return false;
  // A separate position looks for "else". When there is none, next stays directly behind the then
  // branch, and the statement ends there.
  size_t q = next;
  SkipWhiteAt(ABody, q);
  bool hasElse = false;
  if (q < ABody.size() && IsKeywordAtLowering(ABody, q, u"else")) {
    if (!ReadStatementAt(ABody, q + 4, elseBranch, next)) return false;
    hasElse = true;
  }
  std::u16string thenText, elseText;
  if (TryExtractReturnExpression(thenBranch, thenText)) {
    // Without an else, the statement behind the if takes its place: "if (c) return a; return b;"
    // becomes "((c)?(a):(b))".
    if (!hasElse) {
      size_t r = next;
      SkipWhiteAt(ABody, r);
      if (r >= ABody.size() || !ReadStatementAt(ABody, r, elseBranch, next)) return false;
    }
    if (!TryExtractReturnExpression(elseBranch, elseText)) return false;
    SkipWhiteAt(ABody, next);
    // Both ways return, so this must be the end of the body; any text left over refuses it.
    if (next < ABody.size()) return false;
    const std::u16string c = ApplyStaticPipeline(condition, &AOuter.Values, &AOuter.Arrays);
    const std::u16string t = ApplyStaticPipeline(thenText, &AOuter.Values, &AOuter.Arrays);
    const std::u16string e = ApplyStaticPipeline(elseText, &AOuter.Values, &AOuter.Arrays);
    if (ContainsUnsupported(c) || ContainsUnsupported(t) || ContainsUnsupported(e)) return false;
    AExpression = ConditionalText(c, t, e);
    AEnded = true;
    return true;
  }
  // Both branches start from the state before the if and work on copies. The outer tables change
  // only after both have been lowered.
  TLoweringTables thenTables = AOuter, elseTables = AOuter;
  std::map<std::u16string, bool> thenAssigned, elseAssigned;
  if (!LowerBranchStatements(thenBranch, AEventArgument, AOuter.Values, thenTables.Values, thenTables.Arrays,
                             thenTables.Declared, thenAssigned))
    return false;
  if (hasElse && !LowerBranchStatements(elseBranch, AEventArgument, AOuter.Values, elseTables.Values,
                                        elseTables.Arrays, elseTables.Declared, elseAssigned))
    return false;
  // Lowered with the outer tables as they were before the if, because the condition is evaluated
  // before either branch runs.
  const std::u16string c = ApplyStaticPipeline(condition, &AOuter.Values, &AOuter.Arrays);
  if (ContainsUnsupported(c)) return false;
  std::map<std::u16string, bool> assigned = thenAssigned;
  assigned.insert(elseAssigned.begin(), elseAssigned.end());
  for (const auto& entry : assigned) {
    const auto t = thenTables.Values.find(entry.first), e = elseTables.Values.find(entry.first);
    if (t == thenTables.Values.end() || e == elseTables.Values.end()) return false;
    // A name assigned in one branch still has its old value in the other copy, and that becomes
    // the other outcome. With n as 1, "if (c) n = 2;" turns n into "((c)?(2):(1))".
    AOuter.Values[entry.first] = ConditionalText(c, t->second, e->second);
  }
  ANext = next;
  return true;
}

}  // namespace zef::html::detail_lowering

bool TryLowerBodyToExpression(const std::u16string& ABody, const std::u16string& AEventArgument,
                              std::u16string& AExpression) {
  AExpression.clear();
  // A body that is a single return has no locals to resolve, so its expression is passed on as
  // written.
  if (TryExtractReturnExpression(ABody, AExpression)) return true;
  // Holds the locals while the statements are worked through in order. For "let n = 1; if (c) n +=
  // 2; return n * 3;" n goes from "1" to "((c)?((1)+(2)):(1))", and the return yields
  // "(((c)?((1)+(2)):(1))) * 3".
  TLoweringTables outer;
  size_t p = 0;
  for (size_t statements = 0;; ++statements) {
    SkipWhiteAt(ABody, p);
    // Reaching the end without a return fails, since there is no expression to deliver.
    if (p >= ABody.size() || statements >= kLoweringMaxStatements) return false;
    if (IsKeywordAtLowering(ABody, p, u"if")) {
      bool ended = false;
      size_t next = 0;
      if (!LowerIfStatement(ABody, p, AEventArgument, outer, next, ended, AExpression)) return false;
      // An if whose two ways return completes the body, and its expression is already lowered.
      // Otherwise the if only changed locals, and reading goes on behind it.
      if (ended) return AExpression.size() <= kLoweringMaxText;
      p = next;
      continue;
    }
    std::u16string statement;
    size_t next = 0;
    if (!ReadStatementAt(ABody, p, statement, next)) return false;
    std::u16string expression;
    if (TryExtractReturnExpression(statement, expression)) {
      AExpression = ApplyStaticPipeline(expression, &outer.Values, &outer.Arrays);
      SkipWhiteAt(ABody, next);
      // The return has to be the last statement, and its text must be fully lowered and within the
      // limit. AExpression is already filled at this point, so callers go by the result.
      return !AExpression.empty() && !ContainsUnsupported(AExpression) && next >= ABody.size() &&
             AExpression.size() <= kLoweringMaxText;
    }
    int32_t bound = 0;
    std::u16string name, value;
    if (LowerDeclarationStatement(statement, AEventArgument, true, outer.Values, outer.Arrays, outer.Declared,
                                  bound)) {
    } else if (LowerAssignmentStatement(statement, outer.Values, outer.Arrays, outer.Declared, name, value)) {
      // An assignment carries the old value inside the new one, so a run of "n = n + n;" doubles
      // the text each time. The limit stops that before the value is stored.
      if (value.size() > kLoweringMaxText) return false;
      outer.Values[name] = value;
    } else {
      return false;
    }
    p = next;
  }
}
