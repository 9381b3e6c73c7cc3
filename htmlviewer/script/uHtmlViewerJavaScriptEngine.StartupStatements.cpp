// The startup statement interpreter over variables: a script text cut at unquoted semicolons,
// each statement matched against the declaration and mutation forms in turn, the first match
// deciding. Control flow is not parsed: every recognised statement applies once, in text order.
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace zef::html::detail_startup_statements {

using html_script_common::ReadToggleForce;
using html_script_common::SameAscii;
using html_script_common::Trim;

constexpr TRegExOptions kFormOptions = roIgnoreCase | roSingleLine;

#define ZEF_ID uR"~(([A-Za-z_$][A-Za-z0-9_$]*))~"
#define ZEF_DECL uR"~(^\s*(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*)~"
#define ZEF_USE uR"~(^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*)~"

// The forms in the order they are tried; the index is the form number less one.
const std::u16string kForms[] = {
    ZEF_DECL uR"~(document\.querySelector\(\s*(['"])(.*?)\2\s*\)\s*;$)~",
    ZEF_DECL uR"~(document\.getElementById\(\s*(['"])(.*?)\2\s*\)\s*;$)~",
    ZEF_DECL uR"~(document\.(body|head|documentElement)\s*;$)~",
    ZEF_DECL ZEF_ID uR"~(\s*\.\s*(parentNode|parentElement|firstChild|lastChild|firstElementChild|lastElementChild|previousSibling|nextSibling|previousElementSibling|nextElementSibling)\s*;$)~",
    ZEF_DECL ZEF_ID uR"~(\s*\.\s*(children|childNodes)\s*(?:\[\s*([0-9]{1,3})\s*\]|\.\s*item\(\s*([0-9]{1,3})\s*\))\s*;$)~",
    ZEF_DECL ZEF_ID uR"~(\s*\.\s*(closest|querySelector)\(\s*(['"])(.*?)\4\s*\)\s*;$)~",
    ZEF_DECL uR"~(document\.createElement\(\s*(['"])(.*?)\2\s*\)\s*;$)~",
    ZEF_DECL uR"~(document\.createTextNode\(\s*(.*?)\s*\)\s*;$)~",
    ZEF_DECL uR"~(document\.createDocumentFragment\(\s*\)\s*;$)~",
    ZEF_DECL ZEF_ID uR"~(\.cloneNode\(\s*(true|false)?\s*\)\s*;$)~",
    ZEF_USE uR"~(style\s*\.\s*cssText\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~(style\s*\.\s*setProperty\s*\(\s*(['"])([^'"]+)\2\s*,\s*((?:'[^']*'|"[^"]*"|[A-Za-z_$][A-Za-z0-9_$]*))\s*(?:,\s*['"][^'"]*['"]\s*)?\)\s*;$)~",
    ZEF_USE uR"~(style\s*\.\s*removeProperty\s*\(\s*(['"])([^'"]+)\2\s*\)\s*;$)~",
    ZEF_USE uR"~(style\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~(dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~(dataset\s*\[\s*(['"])([^'"]+)\2\s*\]\s*=\s*(.*?)\s*;$)~",
    uR"~(^\s*delete\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;$)~",
    uR"~(^\s*delete\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*dataset\s*\[\s*(['"])([^'"]+)\2\s*\]\s*;$)~",
    ZEF_USE uR"~((title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|accept|action|method|enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|rowSpan|contentEditable|inputMode|spellcheck|draggable)\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~((hidden|disabled|checked|selected|multiple|required|readOnly|autofocus|open|controls|loop|muted|autoplay)\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~((className|id|textContent|innerText|data|nodeValue)\s*=\s*(.*?)\s*;$)~",
    ZEF_USE uR"~(setAttribute\(\s*(['"])([^'"]+)\2\s*,\s*(.*?)\s*\)\s*;$)~",
    ZEF_USE uR"~(removeAttribute\(\s*(['"])([^'"]+)\2\s*\)\s*;$)~",
    ZEF_USE uR"~(toggleAttribute\(\s*(['"])([^'"]+)\2\s*(?:,\s*(true|false)\s*)?\)\s*;$)~",
    ZEF_USE uR"~(classList\s*\.\s*(add|remove|toggle)\(\s*(['"])([^'"\s]+)\3\s*(?:,\s*(true|false)\s*)?\)\s*;$)~",
    ZEF_USE uR"~(classList\s*\.\s*replace\(\s*(['"])([^'"\s]+)\2\s*,\s*(['"])([^'"\s]+)\4\s*\)\s*;$)~",
    ZEF_USE uR"~(insertBefore\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*|null)\s*\)\s*;$)~",
    ZEF_USE uR"~((appendChild|removeChild|append|prepend|before|after|replaceWith|replaceChildren)\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\)\s*;$)~",
    ZEF_USE uR"~((replaceChildren|append|prepend)\(\s*(.*?)\s*\)\s*;$)~",
    ZEF_USE uR"~(remove\(\s*\)\s*;$)~",
};
constexpr size_t kFormCount = sizeof(kForms) / sizeof(kForms[0]);

#undef ZEF_ID
#undef ZEF_DECL
#undef ZEF_USE

class TStatementRun {
 public:
  TStatementRun(TSimpleDomStartupState& AState, int32_t& ACount) : S(AState), Count(ACount) {}

  void Apply(const std::u16string& AText, int32_t P, int32_t E) {
    for (size_t form = 0; form < kFormCount; ++form) {
      const TMatch m = TCachedRegEx::Match(AText, kForms[form], kFormOptions);
      if (!m.Success) continue;
      // Form 28 hands a statement with an unbound variable on to form 29.
      if (form == 27 && !(m.Groups.size() > 3 && Bound(m.Groups[1].Value, P) && Bound(m.Groups[3].Value, P))) continue;
      Run(form + 1, m, AText, P, E);
      return;
    }
  }

 private:
  TSimpleDomStartupState& S;
  int32_t& Count;

  bool Bound(const std::u16string& AName, int32_t P) const {
    THtmlNode* node = nullptr;
    return TryGetNodeVariable(S, AName, P, node);
  }
  THtmlNode* Var(const std::u16string& AName, int32_t P) const {
    THtmlNode* node = nullptr;
    TryGetNodeVariable(S, AName, P, node);
    return node;
  }
  void Bind(const TMatch& m, THtmlNode* ANode, int32_t E) { RegisterNodeVariable(S, m.Groups[1].Value, nullptr, ANode, E); }
  void BindCreated(const TMatch& m, std::unique_ptr<THtmlNode> ANode, int32_t E) {
    RegisterNodeVariable(S, m.Groups[1].Value, std::move(ANode), nullptr, E);
  }
  void CountIfConnected(bool AChanged, const THtmlNode* ANode) {
    if (AChanged && IsConnectedToDocument(S, ANode)) ++Count;
  }
  std::unique_ptr<THtmlNode> NewNode(THtmlNodeKind AKind) {
    ++S.CreatedCount;
    auto node = std::make_unique<THtmlNode>(AKind);
    node->SyntaxModified = true;
    return node;
  }

  void Run(size_t AForm, const TMatch& m, const std::u16string& AText, int32_t P, int32_t E) {
    // Trailing groups that took no part may be missing from the match.
    static const std::u16string kNoGroup;
    const auto g = [&](size_t i) -> const std::u16string& { return i < m.Groups.size() ? m.Groups[i].Value : kNoGroup; };
    std::u16string value;
    const auto eval = [&](size_t i) { return TryEvaluateStringBefore(S, g(i), P, value); };
    if (AForm <= 10) {
      THtmlNode* found = nullptr;
      switch (AForm) {
        case 1: {
          const std::vector<THtmlNode*> nodes = SelectHtmlNodes(S.Root, g(3));
          if (!nodes.empty()) found = nodes.front();
          break;
        }
        case 2: found = FindHtmlElementById(S.Root, g(3)); break;
        case 3: {
          const std::vector<THtmlNode*> nodes =
              SelectHtmlNodes(S.Root, SameAscii(g(2), u"documentElement") ? std::u16string(u"html") : g(2));
          if (!nodes.empty()) found = nodes.front();
          break;
        }
        case 4:
          if (THtmlNode* from = Var(g(2), P)) TryGetDomNavigationProperty(from, g(3), found);
          break;
        case 5: {
          const std::u16string& digits = g(4).empty() ? g(5) : g(4);
          const int32_t index = digits.empty() ? 256 : std::stoi(std::string(digits.begin(), digits.end()));
          if (THtmlNode* from = Var(g(2), P); from && index <= 255) TryGetDomChildAt(from, g(3), index, found);
          break;
        }
        case 6:
          if (THtmlNode* from = Var(g(2), P)) {
            found = SameAscii(g(3), u"closest") ? ClosestHtmlElement(from, g(5)) : SelectFirstHtmlNode(from, g(5));
          }
          break;
        case 7: {
          const std::u16string tag(Trim(g(3)));
          if (S.CreatedCount > kStartupMaxCreatedNodes - 1 || !IsCreatableElementTag(S, tag)) return;
          auto node = NewNode(hnElement);
          node->TagName = AsciiLowerText(tag);
          BindCreated(m, std::move(node), E);
          return;
        }
        case 8: {
          if (S.CreatedCount > kStartupMaxCreatedNodes - 1 || !eval(2)) return;
          auto node = NewNode(hnText);
          node->Text = value;
          BindCreated(m, std::move(node), E);
          return;
        }
        case 9:
          if (S.CreatedCount > kStartupMaxCreatedNodes - 1) return;
          BindCreated(m, NewNode(hnDocument), E);
          return;
        case 10:
          if (THtmlNode* from = Var(g(2), P)) {
            const bool deep = TCachedRegEx::IsMatch(AText, u"\\.cloneNode\\(\\s*true\\s*\\)", roNone);
            if (auto copy = CloneStartupNode(S, from, deep)) BindCreated(m, std::move(copy), E);
          }
          return;
      }
      if (found) Bind(m, found, E);
      return;
    }
    THtmlNode* node = Var(g(1), P);
    if (!node) return;
    bool hasForce = false;
    bool force = false;
    ReadToggleForce(AText, hasForce, force);
    std::u16string attribute;
    switch (AForm) {
      case 11: if (eval(2)) CountIfConnected(SetStyleCssText(node, value), node); break;
      case 12:
        if (eval(4)) CountIfConnected(SetStyleProperty(node, g(3), value, ExtractSetPropertyPriority(AText)), node);
        break;
      case 13: CountIfConnected(RemoveStyleProperty(node, g(3)), node); break;
      case 14: if (eval(3)) CountIfConnected(SetStyleProperty(node, g(2), value, u""), node); break;
      case 15: if (eval(3)) CountIfConnected(SetDatasetValue(node, g(2), value), node); break;
      case 16: if (eval(4)) CountIfConnected(SetDatasetValue(node, g(3), value), node); break;
      case 17: CountIfConnected(DeleteDatasetValue(node, g(2)), node); break;
      case 18: CountIfConnected(DeleteDatasetValue(node, g(3)), node); break;
      case 19:
        if (TryGetReflectedAttributeName(g(2), attribute) && eval(3)) {
          CountIfConnected(SetDomAttribute(node, attribute, value), node);
        }
        break;
      case 20: {
        bool flag = false;
        if (TryGetBooleanAttributeName(g(2), attribute) && TryEvaluateConditionBefore(S, g(3), P, flag)) {
          CountIfConnected(ToggleDomAttribute(node, attribute, true, flag), node);
        }
        break;
      }
      case 21:
        if (!eval(3)) break;
        if (SameAscii(g(2), u"className")) {
          CountIfConnected(SetDomAttribute(node, u"class", value), node);
        } else if (SameAscii(g(2), u"id")) {
          CountIfConnected(SetDomAttribute(node, u"id", value), node);
        } else {
          CountIfConnected(SetStartupTextContent(S, node, value) != 0, node);
        }
        break;
      case 22: if (eval(4)) CountIfConnected(SetDomAttribute(node, g(3), value), node); break;
      case 23: CountIfConnected(RemoveDomAttribute(node, g(3)), node); break;
      case 24: CountIfConnected(ToggleDomAttribute(node, g(3), hasForce, force), node); break;
      case 25:
        CountIfConnected(ApplyClassListOperation(node, AsciiLowerText(g(2)), g(4), u"", hasForce, force), node);
        break;
      case 26: CountIfConnected(ApplyClassListOperation(node, u"replace", g(3), g(5), false, false), node); break;
      case 27: {
        THtmlNode* added = Var(g(2), P);
        THtmlNode* reference = nullptr;
        if (!SameAscii(g(3), u"null") && !(reference = Var(g(3), P))) break;
        if (added) Count += InsertNodeBefore(S, node, added, reference);
        break;
      }
      case 28: {
        THtmlNode* argument = Var(g(3), P);
        const std::u16string method = AsciiLowerText(g(2));
        if (method == u"appendchild" || method == u"append") Count += AppendOrPrependChild(S, node, argument, false);
        else if (method == u"prepend") Count += AppendOrPrependChild(S, node, argument, true);
        else if (method == u"removechild") Count += RemoveChildNode(S, node, argument);
        else if (method == u"before") Count += InsertSiblingNode(S, node, argument, false);
        else if (method == u"after") Count += InsertSiblingNode(S, node, argument, true);
        else if (method == u"replacewith") Count += ReplaceNodeWith(S, node, argument);
        else if (method == u"replacechildren") Count += ReplaceChildrenWithNode(S, node, argument);
        break;
      }
      case 29: {
        const std::u16string method = AsciiLowerText(g(2));
        if (Trim(g(3)).empty()) {
          if (method == u"replacechildren") Count += ClearChildren(S, node);
          break;
        }
        if (!eval(3)) break;
        const int32_t changed = method == u"replacechildren" ? SetStartupTextContent(S, node, value)
                                                             : InsertStartupTextNode(S, node, value, method == u"prepend");
        CountIfConnected(changed != 0, node);
        break;
      }
      case 30: Count += RemoveStartupNode(S, node); break;
      default: break;
    }
  }
};

}  // namespace zef::html::detail_startup_statements

using namespace zef::html::detail_startup_statements;

void ApplyStartupDomStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                               float AViewportWidth) {
  if (!ARoot || Trim(AScriptText).empty() || AScriptText.size() > kStartupMaxScriptText) return;
  TSimpleDomStartupState state;
  state.Root = ARoot;
  state.SourceText = AScriptText;
  state.ViewportWidth = AViewportWidth;
  const std::u16string masked = MaskQuotedSemicolons(AScriptText);
  const TMatchCollection statements = TCachedRegEx::Matches(
      masked,
      uR"~((?:\b(?:const|let|var)\s+[A-Za-z_$][A-Za-z0-9_$]*\s*=\s*[^;]+;|\b[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*[^;]+;|\bdelete\s+[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*[^;]+;))~",
      kFormOptions);
  if (statements.size() > kStartupMaxStatements) return;
  TStatementRun run(state, AMutationCount);
  for (const TMatch& m : statements) {
    std::u16string text = m.Value;
    for (char16_t& c : text) {
      if (c == u'\x01') c = u';';
    }
    const int32_t p = static_cast<int32_t>(m.Index) + 1;
    run.Apply(text, p, p + static_cast<int32_t>(m.Length));
  }
}
