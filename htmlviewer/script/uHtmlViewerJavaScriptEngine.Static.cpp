// Answers about script text and the document without running the script: media queries, static
// constants and conditions, simple selectors, DOM queries and navigation, identifier classes.
#include <atomic>
#include <charconv>
#include <ctime>
#include <string>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace html_script_static {

using namespace html_script_common;

// Answers questions about script source and a document tree without executing statements.
// Constants and conditions are found by matching regular expressions against the source text, and
// media queries are worked out for a given viewport width. Searches below a node share one walk in
// document order, and selector searches test each element with a parsed simple selector or, if the
// text is not that simple, with the CSS matcher. EvaluateStaticBooleanCondition and the navigation
// functions return whether the question could be answered and put the answer, which may be false
// or null, in an out parameter. The clock here is shared state, and zero in it means the system
// time.
std::atomic<std::time_t> GClock{0};


std::u16string TrimmedLower(std::u16string_view s) { return AsciiLowerText(Trim(s)); }

bool RemovePrefix(std::u16string& s, std::u16string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  // The view points into s itself, so the rest is copied into a new string before s is
  // overwritten.
  s = std::u16string(Trim(std::u16string_view(s).substr(prefix.size())));
  return true;
}

// Has no capturing group, so the groups of the patterns appended to it are numbered from 1.
// Callers escape the name they append, as a dollar sign in it would otherwise act as an anchor.
constexpr std::u16string_view kDeclarationStart = u"(?is)\\b(?:const|let|var)\\s+";

// "mmmm d, yyyy" in the month names of en-US, whatever the machine's locale.
std::u16string TodayText() {
  static constexpr const char16_t* kMonths[] = {u"January", u"February", u"March",     u"April",
                                                u"May",     u"June",     u"July",      u"August",
                                                u"September", u"October", u"November", u"December"};
  std::time_t now = GClock.load();
  if (now == 0) now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 100 gives "2000", and the day has no leading zero.
  const std::string day = std::to_string(local.tm_mday), year = std::to_string(local.tm_year + 1900);
  return std::u16string(kMonths[local.tm_mon % 12]) + u" " + std::u16string(day.begin(), day.end()) + u", " +
         std::u16string(year.begin(), year.end());
}

// Takes null, so callers can pass the parent of a root without testing it.
bool NodeIsElement(const THtmlNode* n) { return n && n->Kind == hnElement; }

// Depth-first in document order without recursion; the visitor returns true to stop.
template <typename F>
void WalkDocumentOrder(THtmlNode* ARoot, bool AIncludeRoot, F&& AVisit) {
  if (!ARoot) return;
  std::vector<THtmlNode*> stack;
  if (AIncludeRoot) {
    stack.push_back(ARoot);
  } else {
    for (size_t i = ARoot->Children.size(); i-- > 0;) stack.push_back(ARoot->Children[i].get());
  }
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (AVisit(n)) return;
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

}  // namespace html_script_static

using namespace html_script_static;
using namespace html_script_common;

// Setting zero brings TodayText back to the system time.
void SetStaticScriptClock(std::time_t ANow) { GClock.store(ANow); }

bool IsScriptIdentStart(char16_t C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_' || C == u'$';
}

bool IsScriptIdentChar(char16_t C) { return IsScriptIdentStart(C) || (C >= u'0' && C <= u'9'); }

THtmlViewerPrepareOptions DefaultPipelineOptions(float AViewportWidth) {
  THtmlViewerPrepareOptions o;
  o.ViewportWidth = AViewportWidth;
  return o;
}

// Takes a plain number or one in px, such as "600px" or "37.5"; other units like "40em" fail, and
// so does zero. The last test also turns down a value so small that it becomes zero as a float.
bool ParseMediaQueryLength(std::u16string_view AText, float& AValue) {
  AValue = 0;
  const std::u16string t = TrimmedLower(AText);
  const TMatch m = TCachedRegEx::Match(t, u"^([0-9]+(?:\\.[0-9]+)?)\\s*(px)?$");
  if (!m.Success) return false;
  const std::string digits(m.Groups[1].Value.begin(), m.Groups[1].Value.end());
  double v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc() || !(v > 0)) return false;
  AValue = static_cast<float>(v);
  return AValue > 0;
}

bool EvaluateMediaQuery(std::u16string_view AQuery, float AViewportWidth) {
  // A width of zero or less counts as unknown and becomes 1024. The height is fixed, so height
  // tests do not depend on the caller.
  const double width = AViewportWidth > 0 ? AViewportWidth : 1024.0;
  const double height = 768.0;
  size_t start = 0;
  // Commas separate alternatives, and the first one that holds decides. Empty ones are skipped, so
  // an empty query gives false.
  while (start <= AQuery.size()) {
    size_t comma = AQuery.find(u',', start);
    if (comma == std::u16string_view::npos) comma = AQuery.size();
    std::u16string alt = TrimmedLower(AQuery.substr(start, comma - start));
    start = comma + 1;
    if (alt.empty()) continue;
    const bool negated = RemovePrefix(alt, u"not ");
    RemovePrefix(alt, u"only ");
    RemovePrefix(alt, u"screen");
    RemovePrefix(alt, u"and");
    bool holds = true;
    // The parts in parentheses must all hold, and an unknown name or unreadable value does not.
    // "not" flips the result for the whole alternative, not for a single part.
    for (const TMatch& m : TCachedRegEx::Matches(alt, u"\\(([^)]+)\\)")) {
      const std::u16string& test = m.Groups[1].Value;
      const size_t colon = test.find(u':');
      const std::u16string name = TrimmedLower(std::u16string_view(test).substr(0, colon));
      const std::u16string value =
          colon == std::u16string::npos ? std::u16string() : TrimmedLower(std::u16string_view(test).substr(colon + 1));
      bool ok = false;
      float length = 0;
      if (name == u"min-width" || name == u"max-width" || name == u"width" || name == u"min-height" ||
          name == u"max-height" || name == u"height") {
        if (ParseMediaQueryLength(value, length)) {
          const double actual = name.ends_with(u"width") ? width : height;
          // The tolerance absorbs rounding in the float width: "min-width: 1024px" still holds at
          // 1023.995, which is above 1023.99.
          if (name.starts_with(u"min-")) ok = actual >= length - 0.01;
          else if (name.starts_with(u"max-")) ok = actual <= length + 0.01;
          else ok = std::abs(actual - length) <= 0.5;
        }
      } else if (name == u"orientation") {
        if (value == u"landscape") ok = width >= height - 0.01;
        else if (value == u"portrait") ok = height > width + 0.01;
      }
      if (!ok) {
        holds = false;
        break;
      }
    }
    if (negated ? !holds : holds) return true;
  }
  return false;
}

// Searches the source for a declaration of the name in a few fixed shapes and returns its text; an
// empty result means none was found. In the quoted shapes group 1 is the quote and group 2 the
// text, so "const a = 'x';" gives "x".
std::u16string ResolveStaticScriptConstant(const std::u16string& ASource, const std::u16string& AName) {
  if (AName.empty()) return {};
  const std::u16string start = std::u16string(kDeclarationStart) + TCachedRegEx::Escape(AName);
  const std::u16string quoted = u"\\s*=\\s*(['\"])(.*?)\\1";
  TMatch m = TCachedRegEx::Match(ASource, start + quoted + u"\\s*;");
  if (m.Success) return m.Groups[2].Value;
  m = TCachedRegEx::Match(ASource, start + quoted +
                                       u"\\s*\\+\\s*Math\\.floor\\s*\\(\\s*100000000\\s*\\+\\s*Math\\.random\\(\\)"
                                       u"\\s*\\*\\s*900000000\\s*\\)\\s*;");
  // The matched expression yields a random number from 100000000 to 999999999. Fixed digits of the
  // same length stand in for it, so repeated calls agree.
  if (m.Success) return m.Groups[2].Value + u"123456789";
  // Both declarations must be there: the name formatted from today, and today itself created by
  // new Date().
  if (TCachedRegEx::IsMatch(ASource,
                            start + u"\\s*=\\s*today\\.toLocaleDateString\\s*\\(\\s*['\"]en-US['\"]\\s*,\\s*options"
                                    u"\\s*\\)\\s*;") &&
      TCachedRegEx::IsMatch(ASource, std::u16string(kDeclarationStart) + u"today\\s*=\\s*new\\s+Date\\s*\\(\\s*\\)\\s*;"))
    return TodayText();
  return {};
}

// Returns false if the condition cannot be decided from the text. For "!wide" with "const wide =
// window.matchMedia('(min-width: 600px)').matches;" and a width of 500, the query is false and the
// negation makes AValue true.
bool EvaluateStaticBooleanCondition(const std::u16string& ASource, std::u16string_view AExpression, bool& AValue,
                                    float AViewportWidth) {
  AValue = false;
  // Leading negations peeled without recursion: a long run of "!" costs one pass.
  std::u16string_view e = Trim(AExpression);
  bool negate = false;
  while (!e.empty() && e.front() == u'!') {
    e = Trim(e.substr(1));
    negate = !negate;
  }
  if (e.empty()) return false;
  const std::u16string expr(e);
  bool value = false;
  if (AsciiSameText(expr, u"true")) {
    value = true;
  } else if (AsciiSameText(expr, u"false")) {
    value = false;
  } else if (const TMatch m =
                 TCachedRegEx::Match(expr, u"(?is)^window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches$");
             m.Success) {
    value = EvaluateMediaQuery(m.Groups[2].Value, AViewportWidth);
  } else {
    const std::u16string start = std::u16string(kDeclarationStart) + TCachedRegEx::Escape(expr);
    if (const TMatch d = TCachedRegEx::Match(
            ASource, start + u"\\s*=\\s*window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches\\s*;");
        d.Success) {
      value = EvaluateMediaQuery(d.Groups[2].Value, AViewportWidth);
    } else if (const TMatch b = TCachedRegEx::Match(ASource, start + u"\\s*=\\s*(true|false)\\s*;"); b.Success) {
      value = AsciiSameText(b.Groups[1].Value, u"true");
    } else {
      return false;
    }
  }
  AValue = negate ? !value : value;
  return true;
}

bool ResolveStaticStringExpression(const std::u16string& ASource, std::u16string_view AExpression,
                                   std::u16string& AValue) {
  AValue.clear();
  const std::u16string expr(Trim(AExpression));
  if (expr.empty()) return false;
  if (TCachedRegEx::IsMatch(expr, u"^(['\"])(.*?)\\1$") && expr.find_first_of(u"\r\n") == std::u16string::npos) {
    // The pattern needs an opening and a closing quote, so there are at least two characters to
    // take off.
    AValue = expr.substr(1, expr.size() - 2);
    return true;
  }
  AValue = ResolveStaticScriptConstant(ASource, expr);
  // A name that resolves to empty text counts as unresolved, while the literal '' above returns
  // true with an empty AValue.
  return !AValue.empty();
}

// Takes an optional tag followed by at most one attribute filter: "input[name='q']" gives the tag
// "input", the attribute "name" and the value "q". Classes, ids and combinators return false,
// which sends Select to the CSS matcher.
bool ParseSimpleScriptSelector(std::u16string_view ASelector, TSimpleScriptSelector& AParsed) {
  AParsed = TSimpleScriptSelector();
  const std::u16string sel(Trim(ASelector));
  if (sel.empty()) return false;
  const TMatch m = TCachedRegEx::Match(
      sel, u"^(?:([a-z][a-z0-9:-]*)\\s*)?(?:\\[\\s*([a-z0-9:_-]+)(?:\\s*=\\s*['\"]?([^'\"\\]]+)['\"]?)?\\s*\\])?$",
      roIgnoreCase);
  if (!m.Success) return false;
  const auto group = [&](size_t i) {
    return i < m.Groups.size() && m.Groups[i].Success ? m.Groups[i].Value : std::u16string();
  };
  AParsed.TagName = TrimmedLower(group(1));
  AParsed.AttrName = TrimmedLower(group(2));
  AParsed.AttrValue = group(3);
  AParsed.HasAttributeFilter = !AParsed.AttrName.empty();
  AParsed.HasExplicitValue = !AParsed.AttrValue.empty();
  return !AParsed.TagName.empty() || AParsed.HasAttributeFilter;
}

bool MatchesSimpleScriptSelector(const THtmlNode* ANode, const TSimpleScriptSelector& AParsed) {
  if (!NodeIsElement(ANode)) return false;
  if (!AParsed.TagName.empty() && !AsciiSameText(ANode->TagName, AParsed.TagName)) return false;
  if (!AParsed.HasAttributeFilter) return true;
  const std::u16string value(Trim(ANode->Attributes.Values(AParsed.AttrName)));
  if (value.empty()) return false;
  return !AParsed.HasExplicitValue || AsciiSameText(value, AParsed.AttrValue);
}

namespace html_script_static {

// The first or every element below (and with AIncludeRoot at) the root that the selector takes.
std::vector<THtmlNode*> Select(THtmlNode* ARoot, std::u16string_view ASelector, bool AIncludeRoot, bool AFirstOnly) {
  std::vector<THtmlNode*> out;
  TSimpleScriptSelector simple;
  // The selector is parsed once, before the walk, and the outcome picks the matcher for the nodes.
  const bool isSimple = ParseSimpleScriptSelector(ASelector, simple);
  WalkDocumentOrder(ARoot, AIncludeRoot, [&](THtmlNode* n) {
    if (!NodeIsElement(n)) return false;
    if (isSimple ? MatchesSimpleScriptSelector(n, simple) : MatchesCssSelector(ASelector, n)) {
      out.push_back(n);
      // Stops the walk at the first hit if one is enough; otherwise it goes on below the matching
      // node too.
      return AFirstOnly;
    }
    return false;
  });
  return out;
}

}  // namespace html_script_static

std::vector<THtmlNode*> SelectHtmlNodes(THtmlNode* ARoot, std::u16string_view ASelector) {
  return Select(ARoot, ASelector, true, false);
}

THtmlNode* SelectFirstHtmlNode(THtmlNode* ANode, std::u16string_view ASelector) {
  if (!ANode || Trim(ASelector).empty()) return nullptr;
  // The node itself is left out here, while SelectHtmlNodes includes its root.
  const std::vector<THtmlNode*> found = Select(ANode, ASelector, false, true);
  return found.empty() ? nullptr : found.front();
}

THtmlNode* ClosestHtmlElement(THtmlNode* ANode, std::u16string_view ASelector) {
  THtmlNode* n = ANode;
  // Starts at the node itself and climbs through its parents. Nodes that are not elements count
  // towards the limit too, and a match beyond it is not found.
  for (int32_t examined = 0; n && examined < kClosestHtmlElementLimit; ++examined, n = n->Parent)
    if (NodeIsElement(n) && MatchesCssSelector(ASelector, n)) return n;
  return nullptr;
}

THtmlNode* FindHtmlElementById(THtmlNode* ARoot, std::u16string_view AId) {
  if (AId.empty()) return nullptr;
  THtmlNode* found = nullptr;
  WalkDocumentOrder(ARoot, true, [&](THtmlNode* n) {
    if (NodeIsElement(n) && n->Attributes.IndexOfName(u"id") >= 0 && AsciiSameText(n->Attributes.Values(u"id"), AId))
      found = n;
    return found != nullptr;
  });
  return found;
}

THtmlNode* FindHtmlNodeByNodeId(THtmlNode* ARoot, uint64_t ANodeId) {
  THtmlNode* found = nullptr;
  WalkDocumentOrder(ARoot, true, [&](THtmlNode* n) {
    if (n->NodeId == ANodeId) found = n;
    return found != nullptr;
  });
  return found;
}

// True means the name is known and ANode is not null; ATarget can still be null, as for the next
// sibling of a last child. The tests below rely on the order of the names: 0 and 1 are parents, 2
// to 5 children, 6 to 9 siblings.
bool TryGetDomNavigationProperty(THtmlNode* ANode, std::u16string_view AName, THtmlNode*& ATarget) {
  ATarget = nullptr;
  if (!ANode) return false;
  const int kind = AsciiIndexText(AName, {u"parentNode", u"parentElement", u"firstChild", u"lastChild",
                                          u"firstElementChild", u"lastElementChild", u"previousSibling",
                                          u"nextSibling", u"previousElementSibling", u"nextElementSibling"});
  if (kind < 0) return false;
  const bool elementsOnly = AsciiContainsText(AName, u"Element");
  if (kind <= 1) {
    ATarget = ANode->Parent;
    if (kind == 1 && !NodeIsElement(ATarget)) ATarget = nullptr;
    return true;
  }
  // Steps from a start index until a node fits or the list ends. The index is signed, so -1, from
  // an empty list or the sibling before the first child, gives null. With an element, an element
  // and a text node, lastElementChild starts at 2, skips the text and takes 1.
  const auto pick = [&](const std::vector<std::unique_ptr<THtmlNode>>& list, ptrdiff_t from, ptrdiff_t step) {
    for (ptrdiff_t i = from; i >= 0 && i < static_cast<ptrdiff_t>(list.size()); i += step) {
      THtmlNode* c = list[static_cast<size_t>(i)].get();
      if (!elementsOnly || NodeIsElement(c)) return c;
    }
    return static_cast<THtmlNode*>(nullptr);
  };
  if (kind <= 5) {
    const bool first = kind == 2 || kind == 4;
    const ptrdiff_t n = static_cast<ptrdiff_t>(ANode->Children.size());
    ATarget = pick(ANode->Children, first ? 0 : n - 1, first ? 1 : -1);
    return true;
  }
  THtmlNode* parent = ANode->Parent;
  if (!parent) return true;
  const int32_t at = zef::html::detail::IndexOfChild(ANode);
  if (at < 0) return true;
  const bool previous = kind == 6 || kind == 8;
  ATarget = pick(parent->Children, previous ? at - 1 : at + 1, previous ? -1 : 1);
  return true;
}

// False means a null node, a negative index or another name; an index past the end returns true
// with a null AChild.
bool TryGetDomChildAt(THtmlNode* ANode, std::u16string_view AName, int32_t AIndex, THtmlNode*& AChild) {
  AChild = nullptr;
  if (!ANode || AIndex < 0) return false;
  const bool all = AsciiSameText(AName, u"childNodes");
  if (!all && !AsciiSameText(AName, u"children")) return false;
  int32_t seen = 0;
  for (const auto& c : ANode->Children) {
    if (!all && !NodeIsElement(c.get())) continue;
    // Counts just the nodes that qualify: with text, div, text and p below the node, children at 1
    // is the p, while childNodes at 1 is the div.
    if (seen++ == AIndex) {
      AChild = c.get();
      break;
    }
  }
  return true;
}
