// Startup statements that look an element up and change it in the same statement.
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace zef::html::detail_startup_selectors {

using html_script_common::SameAscii;
using html_script_common::ReadToggleForce;
using html_script_common::Trim;

constexpr TRegExOptions kSelectorOptions = roIgnoreCase | roSingleLine;

const std::u16string kAssignmentOperation =
    uR"~(((?:style\s*\.\s*(?:cssText\s*=\s*[^;]+|setProperty\s*\([^;]*\)|removeProperty\s*\([^;]*\)|[A-Za-z_$][A-Za-z0-9_$]*\s*=\s*[^;]+)|dataset\s*(?:\.\s*[A-Za-z_$][A-Za-z0-9_$]*|\[\s*['"][^'"]+['"]\s*\])\s*=\s*[^;]+|(?:title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|accept|action|method|enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|rowSpan|contentEditable|inputMode|spellcheck|draggable|hidden|disabled|checked|selected|multiple|required|readOnly|autofocus|open|controls|loop|muted|autoplay)\s*=\s*[^;]+)\s*;))~";

// The first element a selector finds gets the operation as a statement on "node".
void ApplyToFirstSelected(THtmlNode* ARoot, const std::u16string& AScriptText, const std::u16string& APattern,
                          int32_t& AMutationCount, float AViewportWidth) {
  for (const TMatch& m : TCachedRegEx::Matches(AScriptText, APattern, kSelectorOptions)) {
    const std::u16string selector(Trim(m.Groups[2].Value));
    if (selector.empty()) continue;
    const std::vector<THtmlNode*> found = SelectHtmlNodes(ARoot, selector);
    if (found.empty()) continue;
    ApplyAttributeMutations(AScriptText, u"node", u"node." + m.Groups[3].Value, {found.front()}, AMutationCount,
                            AViewportWidth);
  }
}

}  // namespace zef::html::detail_startup_selectors

using namespace zef::html::detail_startup_selectors;

void ApplyStartupSelectorStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                                    float AViewportWidth) {
  // The same cap as the statement interpreter: a longer text is not interpreted at all.
  if (!ARoot || AScriptText.size() > kStartupMaxScriptText) return;
  for (const TMatch& m : TCachedRegEx::Matches(
           AScriptText,
           uR"~(document\.querySelectorAll\(\s*(['"])(.*?)\1\s*\)\s*\.forEach\s*\(\s*function\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*\{([\s\S]*?)\}\s*\)\s*;?)~",
           kSelectorOptions)) {
    const std::u16string selector(Trim(m.Groups[2].Value));
    const std::u16string body = SelectIfStatementBranch(AScriptText, m.Groups[4].Value, AViewportWidth);
    if (selector.empty() || Trim(body).empty()) continue;
    const std::vector<THtmlNode*> found = SelectHtmlNodes(ARoot, selector);
    if (!found.empty()) {
      ApplyAttributeMutations(AScriptText, m.Groups[3].Value, body, found, AMutationCount, AViewportWidth);
    }
  }
  ApplyToFirstSelected(
      ARoot, AScriptText,
      uR"~(document\.querySelector\(\s*(['"])(.*?)\1\s*\)\s*\.\s*((?:(?:removeAttribute|setAttribute|toggleAttribute|replaceChildren|append|prepend)\s*\([^;]*\)|classList\s*\.\s*(?:add|remove|toggle|replace)\s*\([^;]*\)|(?:textContent|innerText)\s*=\s*[^;]+)\s*;))~",
      AMutationCount, AViewportWidth);
  ApplyToFirstSelected(ARoot, AScriptText,
                       uR"~(document\.querySelector\(\s*(['"])(.*?)\1\s*\)\s*\.\s*)~" + kAssignmentOperation,
                       AMutationCount, AViewportWidth);
}

void ApplyStartupElementByIdStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                                       float AViewportWidth) {
  if (!ARoot || AScriptText.size() > kStartupMaxScriptText) return;
  const std::u16string byId = uR"~(document\.getElementById\(\s*)~";
  auto each = [&](const std::u16string& APattern, size_t AIdGroup, const auto& AApply) {
    for (const TMatch& m : TCachedRegEx::Matches(AScriptText, byId + APattern, kSelectorOptions)) {
      THtmlNode* element = FindHtmlElementById(ARoot, m.Groups[AIdGroup].Value);
      if (element && AApply(m, element)) ++AMutationCount;
    }
  };
  each(uR"~(['"]([^'"]+)['"]\s*\)\s*\.\s*(?:textContent|innerText)\s*=\s*([^;]+?)\s*;)~", 1,
       [&](const TMatch& m, THtmlNode* e) {
         std::u16string value;
         return ResolveStaticStringExpression(AScriptText, m.Groups[2].Value, value) && SetDomTextContent(e, value);
       });
  each(uR"~(['"]([^'"]+)['"]\s*\)\s*\.\s*setAttribute\(\s*(['"])([^'"]+)\2\s*,\s*(['"])(.*?)\4\s*\)\s*;)~", 1,
       [](const TMatch& m, THtmlNode* e) { return SetDomAttribute(e, m.Groups[3].Value, m.Groups[5].Value); });
  each(uR"~(['"]([^'"]+)['"]\s*\)\s*\.\s*removeAttribute\(\s*(['"])([^'"]+)\2\s*\)\s*;)~", 1,
       [](const TMatch& m, THtmlNode* e) { return RemoveDomAttribute(e, m.Groups[3].Value); });
  each(uR"~(['"]([^'"]+)['"]\s*\)\s*\.\s*toggleAttribute\(\s*(['"])([^'"]+)\2\s*(?:,\s*(true|false)\s*)?\)\s*;)~", 1,
       [](const TMatch& m, THtmlNode* e) {
         bool hasForce = false;
         bool force = false;
         ReadToggleForce(m.Value, hasForce, force);
         return ToggleDomAttribute(e, m.Groups[3].Value, hasForce, force);
       });
  each(uR"~(['"]([^'"]+)['"]\s*\)\s*\.\s*(replaceChildren|append|prepend)\s*\(\s*([^;]*?)\s*\)\s*;)~", 1,
       [&](const TMatch& m, THtmlNode* e) {
         std::u16string value;
         if (m.Groups[3].Value.empty() || !ResolveStaticStringExpression(AScriptText, m.Groups[3].Value, value)) {
           return false;
         }
         if (SameAscii(m.Groups[2].Value, u"replaceChildren")) return SetDomTextContent(e, value);
         return InsertDomTextChild(e, value, SameAscii(m.Groups[2].Value, u"prepend"));
       });
  each(uR"~((['"])([^'"]+)\1\s*\)\s*\.\s*classList\s*\.\s*(add|remove|toggle)\s*\(\s*(['"])([^'"\s]+)\4\s*(?:,\s*(true|false)\s*)?\)\s*;)~",
       2, [](const TMatch& m, THtmlNode* e) {
         bool hasForce = false;
         bool force = false;
         ReadToggleForce(m.Value, hasForce, force);
         return ApplyClassListOperation(e, AsciiLowerText(m.Groups[3].Value), m.Groups[5].Value, u"", hasForce,
                                        force);
       });
  each(uR"~((['"])([^'"]+)\1\s*\)\s*\.\s*classList\s*\.\s*replace\s*\(\s*(['"])([^'"\s]+)\3\s*,\s*(['"])([^'"\s]+)\5\s*\)\s*;)~",
       2, [](const TMatch& m, THtmlNode* e) {
         return ApplyClassListOperation(e, u"replace", m.Groups[4].Value, m.Groups[6].Value, false, false);
       });
  for (const TMatch& m : TCachedRegEx::Matches(AScriptText, byId + uR"~((['"])([^'"]+)\1\s*\)\s*\.\s*)~" + kAssignmentOperation,
                                               kSelectorOptions)) {
    if (THtmlNode* element = FindHtmlElementById(ARoot, m.Groups[2].Value)) {
      ApplyAttributeMutations(AScriptText, u"node", u"node." + m.Groups[3].Value, {element}, AMutationCount,
                              AViewportWidth);
    }
  }
}
