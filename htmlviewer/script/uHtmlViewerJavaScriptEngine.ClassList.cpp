// The startup pass's class list, text and child-text appliers, and the attribute statements of
// a variable that a selector result stands for.
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace zef::html::detail_classlist {

using html_script_common::SameAscii;
using html_script_common::MakeStartupTextNode;
using html_script_common::ReadToggleForce;
using html_script_common::Trim;

// Applies statements found in script text to DOM nodes by pattern matching, without running the
// script. ApplyAttributeMutations searches the text with one pattern per statement form and
// applies a match to the nodes that the variable stands for. Class changes pass through
// ApplyClassListMutations to ApplyClassListOperation, which edits a token list, and on to
// WriteClassList, which stores it. The appliers return whether they changed the node, and
// AMutationCount rises on that answer. SelectIfStatementBranch stands apart and picks the text of
// one branch of an if statement.
constexpr TRegExOptions kClassStatementOptions = roIgnoreCase | roSingleLine;

bool IsClassBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Keeps an empty token, or one with a blank inside, out of the attribute, where it would be read
// back as none or as several.
bool IsValidClassToken(const std::u16string& AToken) {
  return !AToken.empty() && std::none_of(AToken.begin(), AToken.end(), IsClassBlank);
}

// Repeated tokens are dropped and the first keeps its place, so "a b a" gives a, b. The comparison
// is exact, including case.
std::vector<std::u16string> ClassTokens(const std::u16string& AValue) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < AValue.size()) {
    // U+000C stays inside a token here: the attribute is split at the four blanks only.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (i < AValue.size() && blank(AValue[i])) ++i;
    const size_t start = i;
    while (i < AValue.size() && !blank(AValue[i])) ++i;
    if (i > start) {
      std::u16string token = AValue.substr(start, i - start);
      if (std::find(out.begin(), out.end(), token) == out.end()) out.push_back(std::move(token));
    }
  }
  return out;
}

}  // namespace zef::html::detail_classlist

using namespace zef::html::detail_classlist;

// False means nothing changed: either the node is no element, or its one child is already this
// text, which keeps a repeated assignment from counting as a mutation. Otherwise the old children
// are destroyed, so pointers to them must not be kept.
bool SetDomTextContent(THtmlNode* ANode, const std::u16string& AText) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (ANode->Children.size() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText) {
    return false;
  }
  ANode->Children.clear();
  ANode->AppendChild(MakeStartupTextNode(ANode, AText));
  return true;
}

bool InsertDomTextChild(THtmlNode* ANode, const std::u16string& AText, bool APrepend) {
  if (!ANode || ANode->Kind != hnElement) return false;
  // Prepending to an element without children has nothing to stand before, so it uses the same
  // null as appending.
  const THtmlNode* before = APrepend && !ANode->Children.empty() ? ANode->Children.front().get() : nullptr;
  ANode->AppendChild(MakeStartupTextNode(ANode, AText), before);
  ANode->SyntaxModified = true;
  return true;
}

// Joins the tokens with single spaces and reports whether the attribute changed. The comparison is
// with the joined text, so turning "a  b" into "a b" counts as a change even when the token list
// stayed the same.
bool WriteClassList(THtmlNode* ANode, const std::vector<std::u16string>* AClasses) {
  if (!ANode || ANode->Kind != hnElement || !AClasses) return false;
  std::u16string text;
  for (const std::u16string& token : *AClasses) {
    if (!text.empty()) text += u' ';
    text += token;
  }
  if (Trim(ANode->Attributes.Values(u"class")) == std::u16string_view(text)) return false;
  const int index = ANode->Attributes.IndexOfName(u"class");
  if (!text.empty() || index < 0) {
    ANode->Attributes.SetValues(u"class", text);
  } else {
    // The list's assignment would delete the line; an emptied list keeps it, in its place.
    std::vector<THtmlAttributes::TEntry> items = ANode->Attributes.Items();
    items[static_cast<size_t>(index)].Value.clear();
    // The entries were copied above because Clear empties the list. Adding them again in the same
    // order keeps the place of each attribute.
    ANode->Attributes.Clear();
    for (const auto& e : items) ANode->Attributes.Add(e.Name, e.Value);
  }
  ANode->SyntaxModified = true;
  return true;
}

// AOperation is compared exactly, so callers pass it in lower case; an unknown one changes
// nothing. Works on a copy of the tokens, and the node is touched in WriteClassList alone.
bool ApplyClassListOperation(THtmlNode* ANode, const std::u16string& AOperation, const std::u16string& AToken,
                             const std::u16string& ANewToken, bool AHasForce, bool AForce) {
  if (!ANode || ANode->Kind != hnElement || !IsValidClassToken(AToken)) return false;
  const bool replace = AOperation == u"replace";
  if (replace && !IsValidClassToken(ANewToken)) return false;
  std::vector<std::u16string> list = ClassTokens(ANode->Attributes.Values(u"class"));
  const auto at = std::find(list.begin(), list.end(), AToken);
  const bool found = at != list.end();
  if (AOperation == u"add") {
    if (!found) list.push_back(AToken);
  } else if (AOperation == u"remove") {
    if (found) list.erase(at);
  } else if (AOperation == u"toggle") {
    // A force value decides the outcome by itself; without one the token's presence is flipped.
    // Toggling a present token with force true therefore keeps it.
    const bool wanted = AHasForce ? AForce : !found;
    if (wanted && !found) list.push_back(AToken);
    // The iterator is still valid here: the push_back above needs wanted to be true and this erase
    // needs it false, so the two cannot both run.
    if (!wanted && found) list.erase(at);
  } else if (replace) {
    if (!found) return false;
    const auto other = std::find(list.begin(), list.end(), ANewToken);
    // Replacing a token with itself is no change.
    if (other == at) return false;
    if (other == list.end()) {
      *at = ANewToken;
    } else {
      list.erase(at);
    }
  } else {
    return false;
  }
  return WriteClassList(ANode, &list);
}

void ApplyClassListMutations(const std::u16string& AVariableName, const std::u16string& AStatementText,
                             const std::vector<THtmlNode*>& ANodes, int32_t& AMutationCount) {
  // An empty name would leave a pattern starting with a bare word boundary, which would match the
  // statements of other variables too.
  if (AVariableName.empty() || ANodes.empty()) return;
  // The word boundary keeps a variable el from matching inside panel.classList, and escaping makes
  // a $ in the name literal.
  const std::u16string pre = u"\\b" + TCachedRegEx::Escape(AVariableName);
  for (const TMatch& m : TCachedRegEx::Matches(
           AStatementText,
           pre + uR"~(\s*\.\s*classList\s*\.\s*(add|remove|toggle)\s*\(\s*(['"])([^'"\s]+)\2\s*(?:,\s*(true|false)\s*)?\)\s*;)~",
           kClassStatementOptions)) {
    bool hasForce = false;
    bool force = false;
    ReadToggleForce(m.Value, hasForce, force);
    // The pattern ignores case, but ApplyClassListOperation compares the operation exactly. Group
    // 2 is the quote that the closing one must repeat, and group 3 the token.
    const std::u16string operation = AsciiLowerText(m.Groups[1].Value);
    for (THtmlNode* node : ANodes) {
      if (ApplyClassListOperation(node, operation, m.Groups[3].Value, u"", hasForce, force)) ++AMutationCount;
    }
  }
  for (const TMatch& m : TCachedRegEx::Matches(
           AStatementText,
           pre + uR"~(\s*\.\s*classList\s*\.\s*replace\s*\(\s*(['"])([^'"\s]+)\1\s*,\s*(['"])([^'"\s]+)\3\s*\)\s*;)~",
           kClassStatementOptions)) {
    for (THtmlNode* node : ANodes) {
      if (ApplyClassListOperation(node, u"replace", m.Groups[2].Value, m.Groups[4].Value, false, false)) {
        ++AMutationCount;
      }
    }
  }
}

std::u16string SelectIfStatementBranch(const std::u16string& AScriptText, const std::u16string& ABodyText,
                                       float AViewportWidth) {
  bool flag = false;
  // The form with else is tried first, because the shorter pattern below matches it too and would
  // lose the else branch. flag counts only when the evaluation returns true.
  const TMatch both = TCachedRegEx::Match(
      ABodyText, uR"~(if\s*\(\s*([^)]+?)\s*\)\s*\{([\s\S]*?)\}\s*else\s*\{([\s\S]*?)\})~", kClassStatementOptions);
  if (both.Success && EvaluateStaticBooleanCondition(AScriptText, both.Groups[1].Value, flag, AViewportWidth)) {
    return flag ? both.Groups[2].Value : both.Groups[3].Value;
  }
  const TMatch one =
      TCachedRegEx::Match(ABodyText, uR"~(if\s*\(\s*([^)]+?)\s*\)\s*\{([\s\S]*?)\})~", kClassStatementOptions);
  if (one.Success && EvaluateStaticBooleanCondition(AScriptText, one.Groups[1].Value, flag, AViewportWidth)) {
    // A false condition without an else gives an empty text, so none of the statements apply. If
    // the condition cannot be worked out, the whole body is returned instead.
    return flag ? one.Groups[2].Value : std::u16string();
  }
  return ABodyText;
}

void ApplyAttributeMutations(const std::u16string& AScriptText, const std::u16string& AVariableName,
                             const std::u16string& AStatementText, const std::vector<THtmlNode*>& ANodes,
                             int32_t& AMutationCount, float AViewportWidth) {
  if (AVariableName.empty() || ANodes.empty()) return;
  const std::u16string pre = u"\\b" + TCachedRegEx::Escape(AVariableName);
  // Runs one pattern over the statement text and hands each match to the applier once per node,
  // counting the calls that return true: two matches on three nodes can add up to six.
  auto each = [&](const std::u16string& APattern, const auto& AApply) {
    for (const TMatch& m : TCachedRegEx::Matches(AStatementText, APattern, kClassStatementOptions)) {
      for (THtmlNode* node : ANodes) {
        if (AApply(m, node)) ++AMutationCount;
      }
    }
  };
  each(pre + uR"~(\s*\.\s*removeAttribute\(\s*(['"])([^'"]+)\1\s*\)\s*;)~",
       [](const TMatch& m, THtmlNode* n) { return RemoveDomAttribute(n, m.Groups[2].Value); });
  // Group 4 is the value. It ends at the first quote like its opening one that is followed by the
  // closing bracket and semicolon, so it may contain the other kind of quote.
  each(pre + uR"~(\s*\.\s*setAttribute\(\s*(['"])([^'"]+)\1\s*,\s*(['"])(.*?)\3\s*\)\s*;)~",
       [](const TMatch& m, THtmlNode* n) { return SetDomAttribute(n, m.Groups[2].Value, m.Groups[4].Value); });
  each(pre + uR"~(\s*\.\s*toggleAttribute\(\s*(['"])([^'"]+)\1\s*(?:,\s*(true|false)\s*)?\)\s*;)~",
       [](const TMatch& m, THtmlNode* n) {
         bool hasForce = false;
         bool force = false;
         ReadToggleForce(m.Value, hasForce, force);
         return ToggleDomAttribute(n, m.Groups[2].Value, hasForce, force);
       });
  for (const TMatch& m : TCachedRegEx::Matches(
           AStatementText, pre + uR"~(\s*\.\s*(?:textContent|innerText)\s*=\s*([^;]+?)\s*;)~", kClassStatementOptions)) {
    std::u16string value;
    // A text that cannot be worked out from the script skips the statement, leaving the nodes as
    // they are.
    if (!ResolveStaticStringExpression(AScriptText, m.Groups[1].Value, value)) continue;
    for (THtmlNode* node : ANodes) {
      if (SetDomTextContent(node, value)) ++AMutationCount;
    }
  }
  for (const TMatch& m : TCachedRegEx::Matches(
           AStatementText, pre + uR"~(\s*\.\s*(replaceChildren|append|prepend)\s*\(\s*([^;]*?)\s*\)\s*;)~",
           kClassStatementOptions)) {
    std::u16string value;
    if (m.Groups[2].Value.empty() || !ResolveStaticStringExpression(AScriptText, m.Groups[2].Value, value)) continue;
    const std::u16string& method = m.Groups[1].Value;
    for (THtmlNode* node : ANodes) {
      // replaceChildren with a text has the same effect as assigning textContent, so both share
      // SetDomTextContent; append and prepend keep the present children.
      const bool changed = SameAscii(method, u"replaceChildren") ? SetDomTextContent(node, value)
                                                                 : InsertDomTextChild(node, value, SameAscii(method, u"prepend"));
      if (changed) ++AMutationCount;
    }
  }
  ApplyClassListMutations(AVariableName, AStatementText, ANodes, AMutationCount);
  ApplyStyleMutations(AScriptText, AVariableName, AStatementText, ANodes, AMutationCount, AViewportWidth);
}
