/*
 * Matching splits a selector into compounds and combinator signs, then takes them from right to
 * left, moving from the tested node to parents or earlier siblings. Each compound becomes a set of
 * tests that must all hold, and pseudo-classes with a selector argument call the compound matcher
 * again one level deeper. Specificity uses the same split but scans the compounds on its own, so a
 * change of syntax has to be made in both paths. Both add to work counters kept per thread.
 */
#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"

#include <algorithm>
#include <limits>

#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

// One set of counters per thread, so counting needs no lock.
thread_local zef::html::detail::TSelectorWork tSelectorWork;

using std::u16string;
using std::u16string_view;

using zef::html::css_text::Trim;

using zef::html::css_text::Lower;

bool IsStop(char16_t c) { return c == u'#' || c == u'.' || c == u':' || c == u'['; }

// The end of the name that starts at AFrom: the next stop character or the end.
size_t NameEnd(u16string_view s, size_t AFrom) {
  while (AFrom < s.size() && !IsStop(s[AFrom])) ++AFrom;
  return AFrom;
}

// A space, ">", "+" or a "~" that is not part of "~=".
bool HasCombinator(u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u' ' || c == u'>' || c == u'+') return true;
    // "a~b" has a combinator here, "[x~=y]" has none.
    if (c == u'~' && !(i + 1 < s.size() && s[i + 1] == u'=')) return true;
  }
  return false;
}

bool IsCombinatorPart(u16string_view s) { return s == u">" || s == u"+" || s == u"~"; }

// Signs become parts of their own, while a descendant step shows only as two compounds side by
// side: "ul>li a" gives "ul", ">", "li", "a".
std::vector<u16string> SplitAtCombinators(u16string_view ASelector) {
  u16string spaced;
  spaced.reserve(ASelector.size() + 8);
  for (size_t i = 0; i < ASelector.size(); ++i) {
    const char16_t c = ASelector[i];
    if (c == u'>' || c == u'+' || (c == u'~' && !(i + 1 < ASelector.size() && ASelector[i + 1] == u'='))) {
      spaced += u' ';
      spaced += c;
      spaced += u' ';
    } else {
      spaced += c;
    }
  }
  const u16string norm = NormalizeCssSelectorWhitespace(spaced);
  std::vector<u16string> parts;
  size_t from = 0;
  while (from < norm.size()) {
    size_t sp = norm.find(u' ', from);
    if (sp == u16string::npos) sp = norm.size();
    if (sp > from) parts.emplace_back(norm.substr(from, sp - from));
    from = sp + 1;
  }
  return parts;
}

// Set once a functional pseudo-class lies deeper than the limit; the whole match then fails.
struct TMatchState {
  // A plain false is not enough: a "not(" further out would turn it into true. The flag survives
  // that reversal and makes the whole match fail.
  bool TooDeep = false;
};

// Declared ahead because PseudoHolds and MatchCompound call each other.
bool MatchCompound(u16string_view ACompound, const THtmlNode* ANode, int32_t ADepth, TMatchState& AState);

u16string Unquote(u16string_view s) {
  s = Trim(s);
  // Quotes go only as a pair of the same kind; a lone quote character stays.
  if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return u16string(Trim(s));
}

// The decimal integer of the text, 0 for anything else.
int64_t ReadInteger(u16string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (i >= s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return 0;
    v = v * 10 + (s[i] - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the digits run.
    if (v > std::numeric_limits<int32_t>::max()) return 0;
  }
  return neg ? -v : v;
}

// Knows "odd", "even" and a plain number. A formula such as "2n+1" reads as 0 and holds for no
// position; a position p of 0 means the node has none.
bool NthHolds(u16string_view AArg, int64_t p) {
  const u16string_view x = Trim(AArg);
  if (x.empty() || p < 1) return false;
  if (AsciiSameText(x, u"odd")) return p % 2 == 1;
  if (AsciiSameText(x, u"even")) return p % 2 == 0;
  const int64_t n = ReadInteger(x);
  return n >= 1 && n == p;
}

// Positions count from 1, and 0 means not placed.
struct TSiblingPlace {
  int64_t Index = 0, Count = 0, TypeIndex = 0, TypeCount = 0;
};

// The pass goes on after the node is found, since the totals need all siblings. For the last of p,
// span, p it gives Index 3 of 3 and TypeIndex 2 of 2.
TSiblingPlace PlaceOf(const THtmlNode* ANode) {
  TSiblingPlace r;
  if (!ANode->Parent) return r;
  for (const auto& child : ANode->Parent->Children) {
    if (child->Kind != hnElement) continue;
    ++r.Count;
    const bool sameType = AsciiSameText(child->TagName, ANode->TagName);
    if (sameType) ++r.TypeCount;
    if (child.get() == ANode) {
      r.Index = r.Count;
      r.TypeIndex = r.TypeCount;
    }
  }
  return r;
}

// The argument of a functional pseudo-class AName (lower-cased, with its prefix), or false when
// the name does not end with ")".
bool FunctionArg(const u16string& AName, size_t APrefix, u16string_view& AArg) {
  if (AName.size() <= APrefix || AName.back() != u')') return false;
  // "nth-child(2)" with prefix 10 leaves "2".
  AArg = Trim(u16string_view(AName).substr(APrefix, AName.size() - APrefix - 1));
  return true;
}

bool PseudoHolds(const u16string& AName, const THtmlNode* ANode, int32_t ADepth, TMatchState& AState) {
  u16string_view arg;
  const auto nested = [&](size_t APrefix, bool ANot) {
    if (!FunctionArg(AName, APrefix, arg) || arg.empty()) return false;
    // Level 32 is still read; level 33 sets the flag instead of recursing.
    if (ADepth + 1 > kCssSelectorNestingLimit) {
      AState.TooDeep = true;
      return false;
    }
    // "not(" takes a single compound. With a combinator in its argument it fails instead of
    // holding for every node.
    if (ANot) return !HasCombinator(arg) && !MatchCompound(arg, ANode, ADepth + 1, AState);
    for (const u16string& item : SplitCssSelectorList(arg))
      if (MatchCompound(item, ANode, ADepth + 1, AState)) return true;
    return false;
  };
  if (AName.starts_with(u"not(")) return nested(4, true);
  if (AName.starts_with(u"is(")) return nested(3, false);
  if (AName.starts_with(u"where(")) return nested(6, false);
  if (AName == u"root") return ANode->Kind == hnElement && (!ANode->Parent || ANode->Parent->Kind != hnElement);
  if (AName == u"link" || AName == u"any-link") return ANode->Kind == hnElement && !ANode->Attr(u"href").empty();
  // Blank text and nodes that are neither element nor text do not count as content.
  if (AName == u"empty") {
    for (const auto& child : ANode->Children) {
      if (child->Kind == hnElement) return false;
      if (child->Kind == hnText && !Trim(child->Text).empty()) return false;
    }
    return true;
  }
  // Counted only from here on, so the tests above need no walk over the siblings.
  const TSiblingPlace p = PlaceOf(ANode);
  if (AName == u"first-child") return ANode->Parent && p.Index == 1;
  if (AName == u"last-child") return ANode->Parent && p.Index >= 1 && p.Index == p.Count;
  if (AName == u"only-child") return ANode->Parent && p.Count == 1;
  if (AName == u"first-of-type") return p.TypeIndex == 1;
  if (AName == u"last-of-type") return p.TypeIndex >= 1 && p.TypeIndex == p.TypeCount;
  if (AName == u"only-of-type") return p.TypeCount == 1;
  if (AName.starts_with(u"nth-child(")) return FunctionArg(AName, 10, arg) && NthHolds(arg, p.Index);
  if (AName.starts_with(u"nth-last-child("))
    return FunctionArg(AName, 15, arg) && NthHolds(arg, p.Index ? p.Count - p.Index + 1 : 0);
  if (AName.starts_with(u"nth-of-type(")) return FunctionArg(AName, 12, arg) && NthHolds(arg, p.TypeIndex);
  if (AName.starts_with(u"nth-last-of-type("))
    return FunctionArg(AName, 17, arg) && NthHolds(arg, p.TypeIndex ? p.TypeCount - p.TypeIndex + 1 : 0);
  return false;
}

// Must name the same pseudo-classes as PseudoHolds: one missing here makes MatchCompound reject
// the compound before it is tested.
bool KnownPseudo(const u16string& AName) {
  static constexpr u16string_view kPlain[] = {u"first-child", u"last-child",  u"only-child", u"first-of-type",
                                              u"last-of-type", u"only-of-type", u"empty",      u"root",
                                              u"link",         u"any-link"};
  static constexpr u16string_view kFunctions[] = {u"nth-child(", u"nth-last-child(", u"nth-of-type(",
                                                  u"nth-last-of-type(", u"is(", u"where(", u"not("};
  for (u16string_view n : kPlain)
    if (AName == n) return true;
  for (u16string_view f : kFunctions)
    if (AName.starts_with(f)) return true;
  return false;
}

bool ClassHolds(const THtmlNode* ANode, u16string_view AClass) {
  const u16string attr = Lower(Trim(ANode->Attr(u"class")));
  const u16string_view cls = Trim(AClass);
  if (attr.empty() || cls.empty()) return false;
  size_t from = 0;
  while (from < attr.size()) {
    size_t sp = attr.find(u' ', from);
    if (sp == u16string::npos) sp = attr.size();
    if (sp > from && AsciiSameText(Trim(u16string_view(attr).substr(from, sp - from)), cls)) return true;
    from = sp + 1;
  }
  return false;
}

// An empty Op asks only for the attribute itself.
struct TAttrTest {
  u16string Name, Op, Value;
};

bool AttrHolds(const THtmlNode* ANode, const TAttrTest& t) {
  const u16string actualText = ANode->Attr(t.Name);
  const u16string_view actual = Trim(actualText);
  if (t.Op.empty()) return !actual.empty();
  if (t.Op == u"=") return AsciiSameText(actual, t.Value);
  if (t.Op == u"^=") return AsciiStartsText(t.Value, actual);
  if (t.Op == u"$=") return AsciiEndsText(t.Value, actual);
  // Without the check an empty value would be found in every text.
  if (t.Op == u"*=") return !t.Value.empty() && Lower(actual).find(Lower(t.Value)) != u16string::npos;
  if (t.Op == u"~=") {
    size_t from = 0;
    while (from < actual.size()) {
      size_t sp = actual.find(u' ', from);
      if (sp == u16string_view::npos) sp = actual.size();
      if (sp > from && AsciiSameText(actual.substr(from, sp - from), t.Value)) return true;
      from = sp + 1;
    }
    return false;
  }
  // "|="
  if (AsciiSameText(actual, t.Value)) return true;
  // "en" accepts "en-US" but not "english": the character after the value must be a hyphen, and
  // the size test keeps that index inside the text.
  return actual.size() > t.Value.size() && actual[t.Value.size()] == u'-' &&
         AsciiSameText(actual.substr(0, t.Value.size()), t.Value);
}

// Reads the whole compound before testing anything, so a malformed part anywhere rejects it
// whatever the earlier parts say. The tests then run in a fixed order, with the pseudo-classes
// last.
bool MatchCompound(u16string_view ACompound, const THtmlNode* ANode, int32_t ADepth, TMatchState& AState) {
  if (!ANode) return false;
  ++tSelectorWork.Compounds;
  tSelectorWork.ReadUnits += ACompound.size();
  const u16string t = NormalizeCssSelectorWhitespace(ACompound);
  // Arguments of "is(" arrive here unsplit, so an item like "a b" holds for no node.
  if (t.empty() || HasCombinator(t)) return false;
  if (t == u"*") return true;
  u16string type, id;
  std::vector<u16string> classes, pseudos;
  std::vector<TAttrTest> attrs;
  size_t i = 0;
  while (i < t.size()) {
    const char16_t c = t[i];
    if (c == u'#' || c == u'.') {
      // For "#main.x" the name ends at the dot and gives "main".
      const size_t e = NameEnd(t, i + 1);
      u16string name = Lower(u16string_view(t).substr(i + 1, e - i - 1));
      if (name.empty()) return false;
      if (c == u'#')
        id = std::move(name);
      else
        classes.push_back(std::move(name));
      i = e;
    } else if (c == u'[') {
      const size_t close = t.find(u']', i);
      if (close == u16string::npos) return false;
      const u16string_view test = Trim(u16string_view(t).substr(i + 1, close - i - 1));
      if (test.empty()) return false;
      TAttrTest a;
      size_t at = u16string_view::npos;
      // The two-character operators come before "=", which is part of each of them; otherwise
      // "[lang|=en]" would ask for an attribute "lang|".
      for (u16string_view op : {u"~=", u"|=", u"^=", u"$=", u"*=", u"="}) {
        at = test.find(op);
        if (at != u16string_view::npos) {
          a.Op = op;
          break;
        }
      }
      if (at == u16string_view::npos) {
        a.Name = Lower(test);
      } else {
        a.Name = Lower(Trim(test.substr(0, at)));
        a.Value = Unquote(test.substr(at + a.Op.size()));
      }
      if (a.Name.empty()) return false;
      attrs.push_back(std::move(a));
      i = close + 1;
    } else if (c == u':') {
      size_t e = i + 1;
      // Stop characters inside parentheses belong to the argument: ":not(.a):first-child" is cut
      // before the second colon, not before the dot.
      int64_t depth = 0;
      for (; e < t.size(); ++e) {
        if (t[e] == u'(') ++depth;
        else if (t[e] == u')') --depth;
        else if (depth == 0 && IsStop(t[e])) break;
      }
      u16string name = Lower(u16string_view(t).substr(i + 1, e - i - 1));
      // A pseudo-class not known here makes the compound fail, so its rule does not apply.
      if (!KnownPseudo(name)) return false;
      pseudos.push_back(std::move(name));
      i = e;
    } else {
      // The current character is no stop character, so the position moves on by at least one.
      const size_t e = NameEnd(t, i);
      type = Lower(u16string_view(t).substr(i, e - i));
      i = e;
    }
  }
  if (!type.empty() && type != u"*" && !AsciiSameText(type, ANode->TagName)) return false;
  if (!id.empty() && !AsciiSameText(id, Lower(ANode->Attr(u"id")))) return false;
  for (const u16string& cls : classes)
    if (!ClassHolds(ANode, cls)) return false;
  for (const TAttrTest& a : attrs)
    if (!AttrHolds(ANode, a)) return false;
  // The flag is looked at after each one, as a "not(" may hold only because its inside was cut
  // off.
  for (const u16string& p : pseudos)
    if (!PseudoHolds(p, ANode, ADepth, AState) || AState.TooDeep) return false;
  return true;
}

// Remembers the last element seen until the node itself comes up; for the first element child that
// is still null.
const THtmlNode* PreviousElementSibling(const THtmlNode* ANode) {
  if (!ANode || !ANode->Parent) return nullptr;
  const THtmlNode* prev = nullptr;
  for (const auto& child : ANode->Parent->Children) {
    if (child.get() == ANode) return prev;
    if (child->Kind == hnElement) prev = child.get();
  }
  return nullptr;
}

// The position after the ")" that closes the parenthesis opened just before AFrom (the end
// when it is never closed); AClose receives the position of that ")".
size_t MatchingParen(u16string_view s, size_t AFrom, size_t& AClose) {
  // Starts at one for the parenthesis already passed.
  int64_t depth = 1;
  for (size_t i = AFrom; i < s.size(); ++i) {
    if (s[i] == u'(') ++depth;
    else if (s[i] == u')' && --depth == 0) {
      AClose = i;
      return i + 1;
    }
  }
  AClose = s.size();
  return s.size();
}

// Declared ahead for "is(", whose items are whole selectors to this count.
int64_t SelectorSpecificity(u16string_view ASelector, int32_t ADepth);

// Adds ids to a, classes, attributes and pseudo-classes to b, and type names to c.
void ScanSpecificity(u16string_view s, int32_t ADepth, int64_t& a, int64_t& b, int64_t& c) {
  tSelectorWork.ScannedUnits += s.size();
  size_t i = 0;
  while (i < s.size()) {
    const char16_t ch = s[i];
    if (ch == u'#' || ch == u'.') {
      ++(ch == u'#' ? a : b);
      i = NameEnd(s, i + 1);
    } else if (ch == u'[') {
      ++b;
      const size_t close = s.find(u']', i);
      // An unclosed bracket takes the rest of the text, so the scan still ends.
      i = close == u16string_view::npos ? s.size() : close + 1;
    } else if (ch == u'*') {
      ++i;
    } else if (ch == u':') {
      const u16string_view rest = s.substr(i + 1);
      size_t close = 0;
      if (AsciiStartsText(u"not(", rest)) {
        // Skips the colon and "not(", five characters. The pseudo-class counts nothing itself,
        // only what its argument holds.
        const size_t start = i + 5;
        i = MatchingParen(s, start, close);
        const u16string_view arg = Trim(s.substr(start, close - start));
        if (!arg.empty() && ADepth + 1 <= kCssSelectorNestingLimit) ScanSpecificity(arg, ADepth + 1, a, b, c);
      } else if (AsciiStartsText(u"is(", rest)) {
        const size_t start = i + 4;
        i = MatchingParen(s, start, close);
        if (ADepth + 1 <= kCssSelectorNestingLimit) {
          // Only the most specific item of the list counts.
          int64_t best = 0;
          for (const u16string& item : SplitCssSelectorList(s.substr(start, close - start)))
            best = std::max(best, SelectorSpecificity(item, ADepth + 1));
          // Takes the sum apart again: 10203 adds 1, 2 and 3.
          a += best / 10000;
          b += best % 10000 / 100;
          c += best % 100;
        }
      } else if (AsciiStartsText(u"where(", rest)) {
        // Passed over whole, since "where(" adds no specificity.
        i = MatchingParen(s, i + 7, close);
      } else {
        ++b;
        i = NameEnd(s, i + 1);
      }
    } else {
      ++c;
      i = NameEnd(s, i);
    }
  }
}

// "ul#nav li.on" has one id, one class and two types, which gives 10102.
int64_t SelectorSpecificity(u16string_view ASelector, int32_t ADepth) {
  int64_t a = 0, b = 0, c = 0;
  for (const u16string& part : SplitAtCombinators(ASelector))
    if (!IsCombinatorPart(part)) ScanSpecificity(part, ADepth, a, b, c);
  const int64_t sum = a * 10000 + b * 100 + c;
  return std::min<int64_t>(sum, std::numeric_limits<int32_t>::max());
}

}  // namespace

zef::html::detail::TSelectorWork& zef::html::detail::SelectorWork() { return tSelectorWork; }

u16string NormalizeCssSelectorWhitespace(u16string_view AText) {
  u16string s(AText);
  for (char16_t& ch : s)
    if (ch == u'\t' || ch == u'\r') ch = u' ';
  // Tabs and carriage returns are spaces by now, so they go at the ends too.
  const u16string_view trimmed = Trim(s);
  u16string out;
  out.reserve(trimmed.size());
  // Pairs of spaces replaced until none is left: every run becomes one space.
  for (char16_t ch : trimmed) {
    if (ch == u'\n') ch = u' ';
    if (ch == u' ' && !out.empty() && out.back() == u' ') continue;
    out += ch;
  }
  return out;
}

// The comma in "is(b, c)" does not split: "a, is(b, c), d" gives three items.
std::vector<u16string> SplitCssSelectorList(u16string_view AText) {
  std::vector<u16string> items;
  int64_t depth = 0;
  size_t from = 0;
  const auto add = [&](size_t AEnd) {
    const u16string_view item = Trim(AText.substr(from, AEnd - from));
    if (!item.empty()) items.emplace_back(item);
  };
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t ch = AText[i];
    if (ch == u'(') {
      ++depth;
    } else if (ch == u')') {
      // A stray ")" is ignored; a negative depth would keep later commas from splitting.
      if (depth > 0) --depth;
    } else if (ch == u',' && depth == 0) {
      add(i);
      from = i + 1;
    }
  }
  add(AText.size());
  return items;
}

bool MatchesCompoundSelector(u16string_view ACompound, const THtmlNode* ANode) {
  TMatchState state;
  return MatchCompound(ACompound, ANode, 0, state) && !state.TooDeep;
}

// For "ul > li a" the node must be an "a", the walk then climbs to the nearest "li", and that
// one's parent must be a "ul". Each step starts from the node the last one found.
bool MatchesCssSelector(u16string_view ASelector, const THtmlNode* ANode) {
  if (!ANode) return false;
  const std::vector<u16string> parts = SplitAtCombinators(ASelector);
  if (parts.empty()) return false;
  TMatchState state;
  const auto matches = [&](u16string_view APart, const THtmlNode* ANodeToTest) {
    return MatchCompound(APart, ANodeToTest, 0, state) && !state.TooDeep;
  };
  const THtmlNode* cur = ANode;
  // A selector that ends in a combinator fails here, because the sign itself matches no node.
  if (!matches(parts.back(), cur)) return false;
  bool child = false;
  for (size_t k = parts.size() - 1; k-- > 0;) {
    const u16string& part = parts[k];
    if (part == u">") {
      child = true;
    } else if (part == u"+") {
      // May be null for a first child; the match below then fails before the node is used.
      cur = PreviousElementSibling(cur);
      if (k == 0) return false;
      --k;
      if (!matches(parts[k], cur)) return false;
      child = false;
    } else if (part == u"~") {
      if (k == 0) return false;
      --k;
      // One pass backwards from the current node, so many siblings cost no more than once each.
      const THtmlNode* found = nullptr;
      if (cur->Parent) {
        const auto& kids = cur->Parent->Children;
        size_t at = 0;
        while (at < kids.size() && kids[at].get() != cur) ++at;
        while (at-- > 0 && !found)
          if (kids[at]->Kind == hnElement && matches(parts[k], kids[at].get())) found = kids[at].get();
      }
      if (!found) return false;
      cur = found;
      child = false;
    } else if (child) {
      // At the top of the tree this is null, which fails the match as well.
      cur = cur->Parent;
      if (!matches(part, cur)) return false;
      child = false;
    } else {
      const THtmlNode* walk = cur->Parent;
      while (walk && !matches(part, walk)) walk = walk->Parent;
      if (!walk) return false;
      cur = walk;
    }
  }
  return true;
}

int32_t CssSelectorSpecificity(u16string_view ASelector) {
  return static_cast<int32_t>(SelectorSpecificity(ASelector, 0));
}

// Signs at the end are passed over: "ul > li.on" gives "li.on", and "a >" gives "a".
u16string ExtractCssKeyCompound(u16string_view ASelector) {
  const std::vector<u16string> parts = SplitAtCombinators(ASelector);
  for (size_t k = parts.size(); k-- > 0;)
    if (!IsCombinatorPart(parts[k])) return parts[k];
  return u16string();
}
