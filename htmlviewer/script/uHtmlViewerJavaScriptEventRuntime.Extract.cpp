// The source analysis of one script element: which variables name which elements, which
// functions and objects can be callbacks, which AbortControllers exist, and which listener and
// dispatch calls the top level makes. Nothing is evaluated; what the patterns miss is ignored.
#include <charconv>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"

namespace zef::html::detail_events {

namespace {

using html_script_common::SameAscii;
using html_script_common::Trim;

// Receiver names followed through at most this many aliases.
constexpr int32_t kReceiverResolutionSteps = 9;
// Sweeps of the derived bindings.
constexpr int32_t kDerivedBindingSweeps = 8;
// The child patterns accept up to three digits, so 999 can be read; an index above this limit
// leaves the variable unbound.
constexpr int32_t kMaxChildIndex = 255;

// Holds no capturing group, so the first group of a pattern appended to it is still \1.
constexpr std::u16string_view kDeclare = u"(?is)\\b(?:const|let|var)\\s+";

// Group 1 is the quote and group 2 the id. The call patterns continue the numbering after these,
// so adding a group here shifts every later index and backreference.
const std::u16string kReceiverById = uR"~((?is)document\s*\.\s*getElementById\s*\(\s*(['"])([^'"]+)\1\s*\))~";
// The empty second group matches nothing. It gives this receiver the same two groups as the id
// form, so both share the same numbering. The lookahead leaves window and document to the global
// receiver.
const std::u16string kReceiverVariable = uR"~((?is)\b((?!(?:window|document)\b)[A-Za-z_$][A-Za-z0-9_$]*)())~";
// Has one group only, which is why callers pass ATwoGroups as false with it.
const std::u16string kReceiverGlobal = uR"~((?is)\b(window|document))~";

// The load's script text is well-formed already.
TMatchCollection ScriptTextMatches(const std::u16string& AText, const std::u16string& APattern) {
  return ScriptMatches(AText, APattern, true);
}

// Ids are compared without regard to ASCII case, through a lowercased key. An empty id gives null,
// so a pattern that captured nothing can be passed straight in.
THtmlNode* ElementWithId(const TScriptLoadContext& AContext, const std::u16string& AId) {
  if (AId.empty()) return nullptr;
  const auto found = AContext.ElementsByIdAttribute.find(AsciiLowerText(AId));
  return found == AContext.ElementsByIdAttribute.end() ? nullptr : found->second;
}

THtmlNode* NodeWithId(const TScriptLoadContext& AContext, uint64_t ANodeId) {
  const auto found = AContext.NodesById.find(ANodeId);
  return found == AContext.NodesById.end() ? nullptr : found->second;
}

// A null node leaves an existing binding as it was; otherwise the latest call wins. Names are
// lowercased, so `Box` and `box` share one entry.
void BindElement(TScriptLoadContext& AContext, const std::u16string& AName, const THtmlNode* ANode) {
  if (ANode) AContext.ElementBindings[AsciiLowerText(AName)] = ANode->NodeId;
}

// ANodeId is written only on success.
bool TryBinding(const TScriptLoadContext& AContext, const std::u16string& AName, uint64_t& ANodeId) {
  const auto found = AContext.ElementBindings.find(AsciiLowerText(AName));
  if (found == AContext.ElementBindings.end()) return false;
  ANodeId = found->second;
  return true;
}

// Used on groups from alternative branches of one pattern, where at most one branch took part in
// the match and the others are empty.
std::u16string FirstNonEmptyText(const std::u16string& A, const std::u16string& B, const std::u16string& C) {
  return !A.empty() ? A : (!B.empty() ? B : C);
}

// For `e, extra` this gives `e`. A list that starts with anything but an identifier, such as `{
// type }`, gives an empty name.
std::u16string FirstParameterName(const std::u16string& AParameters) {
  TMatch m;
  if (!ScriptMatchFrom(AParameters, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)", 0, m, true)) return {};
  return MatchGroupValue(m, 1);
}

// The match must end on the opening brace. For `function f(){a}` at the start of the text, last is
// 13 and close is 15, so the body is the one character `a` and AEnd is 16, the 1-based position
// just after the closing brace.
bool ReadMatchedBlockBody(TScriptLoadContext& AContext, const TMatch& AMatch, std::u16string& ABody, int32_t& AEnd) {
  const size_t last = static_cast<size_t>(AMatch.Index + AMatch.Length);  // 1-based last character
  const std::u16string& text = AContext.ScriptText;
  size_t close = 0;
  if (last < 1 || last > text.size() || text[last - 1] != u'{' || AContext.BracketScanBudget <= 0) return false;
  const bool found = FindMatchingScriptBracket(text, last, u'{', u'}', close);
  // An unclosed block is charged up to the end of the text, so repeated failures use up the budget
  // too. The budget is tested only before the scan, so one scan may take it below zero.
  AContext.BracketScanBudget -= static_cast<int64_t>((found ? close : text.size()) - last + 1);
  if (!found) return false;
  ABody = text.substr(last, close - last - 1);
  AEnd = static_cast<int32_t>(close) + 1;
  return true;
}

// For the id form group 1 is just the quote character, which is neither window nor document, so
// the id in group 2 decides. For a variable group 2 is empty and the name decides.
uint64_t ReceiverNode(TScriptLoadContext& AContext, const TMatch& AMatch, bool ATwoGroups) {
  return ResolveScriptTargetNodeId(AContext, MatchGroupValue(AMatch, 1),
                                   ATwoGroups ? MatchGroupValue(AMatch, 2) : std::u16string());
}

// A search of the script from AStart paid from the load's lookup budget: each reads the script up
// to its match, or to its end.
bool BudgetedScriptSearch(TScriptLoadContext& AContext, const std::u16string& APattern, size_t AStart, TMatch& AMatch) {
  // A spent budget looks the same to callers as a pattern that was not found.
  if (AContext.ReceiverScanBudget <= 0) return false;
  const bool found = ScriptMatchFrom(AContext.ScriptText, APattern, AStart, AMatch, true);
  // In a text of 1000 characters searched from 200, a match at 300 of length 40 costs 140 and a
  // miss costs 801. The added one makes even a search at the very end cost something.
  AContext.ReceiverScanBudget -=
      found ? AMatch.Index + AMatch.Length - static_cast<int64_t>(AStart)
            : static_cast<int64_t>(AContext.ScriptText.size() - AStart) + 1;
  return found;
}

// ---- Element bindings ----

void ExtractScriptElementBindings(TScriptLoadContext& AContext) {
  // Names bound by an earlier script element do not carry over.
  AContext.ElementBindings.clear();
  const std::u16string& text = AContext.ScriptText;
  // The passes run by kind, not in source order. A later pass overwrites an earlier one, so an id
  // assignment wins over a declared lookup wherever it stands in the script.
  for (const TMatch& m :
       ScriptTextMatches(text, uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.getElementById\(\s*(['"])(.*?)\2\s*\)\s*;?)~"))
    BindElement(AContext, MatchGroupValue(m, 1), ElementWithId(AContext, MatchGroupValue(m, 3)));
  for (const TMatch& m :
       ScriptTextMatches(text, uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.querySelector\(\s*(['"])(.*?)\2\s*\)\s*;?)~")) {
    const std::u16string selector = MatchGroupValue(m, 3);
    if (selector.empty()) continue;
    const std::vector<THtmlNode*> nodes = SelectHtmlNodes(AContext.DocumentRoot, selector);
    // querySelector yields the first match, hence only the front node is bound. With no match the
    // name keeps what it had.
    if (!nodes.empty()) BindElement(AContext, MatchGroupValue(m, 1), nodes.front());
  }
  // Setting an id ties the variable to the element known under that id: after `box.id = 'menu'`,
  // box stands for the element indexed as menu.
  for (const TMatch& m : ScriptTextMatches(text, uR"~((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*id\s*=\s*(['"])(.*?)\2\s*;)~"))
    BindElement(AContext, MatchGroupValue(m, 1), ElementWithId(AContext, MatchGroupValue(m, 3)));
  for (const TMatch& m : ScriptTextMatches(
           text, uR"~((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*setAttribute\s*\(\s*(['"])id\2\s*,\s*(['"])(.*?)\3\s*\)\s*;)~"))
    BindElement(AContext, MatchGroupValue(m, 1), ElementWithId(AContext, MatchGroupValue(m, 4)));
  // A created element has no lookup of its own, so its id is searched for after the declaration.
  // The first `id =` found there is taken, and setAttribute is tried only when there is none. This
  // replaces the binding the two passes above may have made from a later assignment.
  for (const TMatch& m : ScriptTextMatches(
           text, uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.createElement\(\s*(['"])[A-Za-z][A-Za-z0-9:_-]*\2\s*\)\s*;?)~")) {
    // `$` is legal in a script name but special in a pattern, so the name is escaped before it is
    // built in.
    const std::u16string name = MatchGroupValue(m, 1), escaped = EscapeScriptPattern(name);
    const size_t after = static_cast<size_t>(m.Index + m.Length);
    TMatch idMatch;
    std::u16string id;
    if (BudgetedScriptSearch(AContext, u"(?is)\\b" + escaped + uR"~(\s*\.\s*id\s*=\s*(['"])(.*?)\1\s*;)~", after, idMatch))
      id = MatchGroupValue(idMatch, 2);
    else if (BudgetedScriptSearch(AContext,
                                  u"(?is)\\b" + escaped + uR"~(\s*\.\s*setAttribute\(\s*(['"])id\1\s*,\s*(['"])(.*?)\2\s*\)\s*;)~",
                                  after, idMatch))
      id = MatchGroupValue(idMatch, 3);
    BindElement(AContext, name, ElementWithId(AContext, id));
  }

  // These four lists are gathered once, because the text does not change between sweeps; only the
  // bindings do.
  const TMatchCollection aliases =
      ScriptTextMatches(text, uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)~");
  const TMatchCollection navigations = ScriptTextMatches(
      text,
      uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(parentNode|parentElement|firstChild|lastChild|firstElementChild|lastElementChild|previousSibling|nextSibling|previousElementSibling|nextElementSibling)\s*;)~");
  const TMatchCollection children = ScriptTextMatches(
      text,
      uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(children|childNodes)\s*(?:\[\s*([0-9]{1,3})\s*\]|\.\s*item\(\s*([0-9]{1,3})\s*\))\s*;)~");
  const TMatchCollection queries = ScriptTextMatches(
      text,
      uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(closest|querySelector)\(\s*(['"])(.*?)\4\s*\)\s*;)~");
  if (aliases.empty() && navigations.empty() && children.empty() && queries.empty()) return;
  // Sweeps let one kind of derivation feed another. With a bound, `const b = a.firstElementChild;
  // const c = b;` fails on c in the first sweep, since aliases run before navigations, but binds
  // b. The second sweep binds c, and the third adds nothing and ends the loop.
  for (int32_t sweep = 0; sweep < kDerivedBindingSweeps; ++sweep) {
    bool added = false;
    // The source node of a derived binding, or null when the name is bound already or its source
    // is not.
    auto source = [&](const TMatch& m, uint64_t& id) -> bool {
      uint64_t ignored = 0;
      // A bound name is never derived again, so direct lookups keep priority and every addition is
      // a new name. Without this, `added` would stay true until the sweep limit.
      if (TryBinding(AContext, MatchGroupValue(m, 1), ignored)) return false;
      return TryBinding(AContext, MatchGroupValue(m, 2), id);
    };
    auto bind = [&](const TMatch& m, const THtmlNode* node) {
      // A navigation or query that leads nowhere leaves the name unbound, and it is tried again if
      // another sweep follows.
      if (!node) return;
      BindElement(AContext, MatchGroupValue(m, 1), node);
      added = true;
    };
    for (const TMatch& m : aliases) {
      uint64_t id = 0;
      if (!source(m, id)) continue;
      AContext.ElementBindings[AsciiLowerText(MatchGroupValue(m, 1))] = id;
      added = true;
    }
    for (const TMatch& m : navigations) {
      uint64_t id = 0;
      THtmlNode* target = nullptr;
      if (source(m, id) && TryGetDomNavigationProperty(NodeWithId(AContext, id), MatchGroupValue(m, 3), target))
        bind(m, target);
    }
    for (const TMatch& m : children) {
      uint64_t id = 0;
      if (!source(m, id)) continue;
      // `children[2]` fills group 4 and `children.item(2)` fills group 5.
      std::u16string digits = MatchGroupValue(m, 4);
      if (digits.empty()) digits = MatchGroupValue(m, 5);
      int32_t index = 0;
      // "12" goes through 1 to 12. Three digits at most means the sum cannot overflow.
      for (const char16_t c : digits) index = index * 10 + (c - u'0');
      THtmlNode* child = nullptr;
      if (index <= kMaxChildIndex && TryGetDomChildAt(NodeWithId(AContext, id), MatchGroupValue(m, 3), index, child))
        bind(m, child);
    }
    for (const TMatch& m : queries) {
      uint64_t id = 0;
      if (!source(m, id)) continue;
      THtmlNode* node = NodeWithId(AContext, id);
      const std::u16string selector = MatchGroupValue(m, 5);
      if (selector.empty()) continue;
      // The patterns ignore case, so the captured method name has to be compared the same way.
      bind(m, SameAscii(MatchGroupValue(m, 3), u"closest") ? ClosestHtmlElement(node, selector)
                                                           : SelectFirstHtmlNode(node, selector));
    }
    if (!added) break;
  }
}

// ---- Callback definitions ----

struct TCallbackPass {
  // Group 1 is the variable name. A pattern with a block body must end on its `{`, because
  // ReadMatchedBlockBody starts from the last matched character.
  const char16_t* Pattern;
  bool Block;           // a block body after the match; else group 4 is an expression body
  bool Object;          // a handleEvent object
  bool ParameterGroups; // arrow parameters in group 2 or group 3
};

// Function declarations go straight into the definition map, in line with JavaScript's hoisting: a
// call placed above the function can already name it. Callbacks held in variables become
// operations with a source index instead, as they exist only once their declaration has run.
void ExtractScriptCallbackDefinitions(TScriptLoadContext& AContext) {
  const std::u16string& text = AContext.ScriptText;
  // The parameter list may hold one level of nested parentheses, as in `(a = f(1))`; deeper
  // nesting does not match.
  for (const TMatch& m :
       ScriptTextMatches(text, uR"~((?is)\bfunction\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\(((?:[^()]|\([^()]*\))*)\)\s*\{)~")) {
    std::u16string body;
    int32_t end = 0;
    if (!ReadMatchedBlockBody(AContext, m, body, end)) continue;
    TSimpleEventCallbackDefinition d;
    d.BodyText = std::move(body);
    d.DirectlyCallable = true;
    d.ParameterText = MatchGroupValue(m, 2);
    d.EventObjectName = FirstParameterName(d.ParameterText);
    d.Identity = FormatIdentity(u"function", AContext.ScriptBase, MatchPosition(m));
    // When two functions share a name, the later one in the text replaces the earlier, as in a
    // script.
    AContext.CallbackDefinitions[AsciiLowerText(MatchGroupValue(m, 1))] = std::move(d);
    // The range runs from the keyword to just past the closing brace. Later passes use it to skip
    // calls inside the body, which happen only when the function is called.
    AddSourceRange(AContext, MatchPosition(m), end);
  }
  // The `(?!\s*\{)` in the two expression rows keeps block-bodied arrows out of them. For `const f
  // = e => e.preventDefault();` the third row gives f in group 1, e in group 3 and
  // `e.preventDefault()` in group 4.
  static const TCallbackPass kPasses[] = {
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*((?:[^()]|\([^()]*\))*)\)\s*\{)~",
       true, false, false},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(?:\(\s*((?:[^()]|\([^()]*\))*)\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>\s*\{)~",
       true, false, true},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(?:\(\s*((?:[^()]|\([^()]*\))*)\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>(?!\s*\{)\s*([^;]+)\s*;)~",
       false, false, true},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)\s*\{)~",
       true, true, false},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)\s*\{)~",
       true, true, false},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>\s*\{)~",
       true, true, true},
      {uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>(?!\s*\{)\s*([^,}]+)\s*,?\s*\}\s*;?)~",
       false, true, true},
  };
  for (const TCallbackPass& pass : kPasses) {
    for (const TMatch& m : ScriptTextMatches(text, pass.Pattern)) {
      TSimpleEventOperation op;
      int32_t end = 0;
      if (pass.Block) {
        if (!ReadMatchedBlockBody(AContext, m, op.BodyText, end)) continue;
      } else {
        const std::u16string expression = MatchGroupValue(m, 4);
        if (expression.empty()) continue;
        // The semicolon turns the bare expression into a statement, the same form as text taken
        // from a block.
        op.BodyText = expression + u";";
      }
      op.Kind = seoDefineCallback;
      op.CallbackName = MatchGroupValue(m, 1);
      // `(a, b) =>` fills group 2 with the whole list, while `a =>` fills group 3. The handleEvent
      // patterns capture the first parameter name only.
      const std::u16string first = pass.ParameterGroups
                                       ? FirstNonEmptyText(MatchGroupValue(m, 2), MatchGroupValue(m, 3), u"")
                                       : MatchGroupValue(m, 2);
      if (pass.Object) {
        op.EventObjectName = first;
        op.CallbackIdentity = FormatIdentity(u"object", AContext.ScriptBase, MatchPosition(m));
      } else {
        op.CallbackParameterText = first;
        op.EventObjectName = FirstParameterName(first);
        // Set for functions only: an object with handleEvent can serve as a listener but cannot be
        // called by its name.
        op.CallbackDirectlyCallable = true;
        // An arrow with an expression body returns the value of that expression; a block needs its
        // own return.
        op.CallbackImplicitReturn = !pass.Block;
        op.CallbackIdentity = FormatIdentity(u"variable", AContext.ScriptBase, MatchPosition(m));
      }
      op.SourceIndex = MatchPosition(m);
      AppendEventOperation(AContext, op);
      // A block pattern stops at the opening brace, so its range needs the end found by the
      // bracket scan. An expression match already covers the whole definition.
      if (pass.Block)
        AddSourceRange(AContext, MatchPosition(m), end);
      else
        AddMatchSourceRange(AContext, m);
    }
  }
}

// ---- Abort controllers ----

void ExtractScriptAbortControllers(TScriptLoadContext& AContext) {
  const std::u16string& text = AContext.ScriptText;
  for (const TMatch& m : ScriptTextMatches(
           text, uR"~((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*new\s+AbortController\s*\(\s*\)\s*;?)~")) {
    TSimpleEventOperation op;
    op.Kind = seoDefineAbortController;
    op.SignalName = MatchGroupValue(m, 1);
    // The identity is built from the script base and position as well as the kind, so it does not
    // depend on the variable name.
    op.SignalIdentity = FormatIdentity(u"signal", AContext.ScriptBase, MatchPosition(m));
    op.SourceIndex = MatchPosition(m);
    AppendEventOperation(AContext, op);
    AddMatchSourceRange(AContext, m);
  }
  for (const TMatch& m :
       ScriptTextMatches(text, uR"~((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*abort\s*\(\s*[^)]*\)\s*;?)~")) {
    // An abort call inside a callback definition gathered earlier belongs to the run of that
    // callback, not to the top level.
    if (IsInsideSourceRange(AContext, MatchPosition(m))) continue;
    TSimpleEventOperation op;
    op.Kind = seoAbortController;
    // The name is recorded as written, without checking here that it names a controller.
    op.SignalName = MatchGroupValue(m, 1);
    op.SourceIndex = MatchPosition(m);
    AppendEventOperation(AContext, op);
  }
}

// ---- Listener and dispatch calls ----

void ExtractScriptInlineListeners(TScriptLoadContext& AContext, const std::u16string& AReceiver, bool ATwoGroups) {
  // The closing quote must equal the opening one, and its group number depends on how many groups
  // the receiver brings: \3 after two, \2 after one. The three parameter groups stand for
  // `function (e)`, `(e) =>` and `e =>`.
  const std::u16string pattern = AReceiver + uR"~(\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*))~" +
                                 (ATwoGroups ? u"\\3" : u"\\2") +
                                 uR"~(\s*,\s*(?:function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>)\s*\{)~";
  // After a two-group receiver the quote is 3, the type 4 and the parameters 5 to 7; after one
  // group they are 2, 3 and 4 to 6.
  const int32_t typeGroup = ATwoGroups ? 4 : 3, firstParameter = typeGroup + 1;
  for (const TMatch& m : ScriptTextMatches(AContext.ScriptText, pattern)) {
    TSimpleEventOperation op;
    int32_t end = 0;
    // The range test comes first, so a skipped call costs nothing from the bracket budget.
    if (IsInsideSourceRange(AContext, MatchPosition(m)) || !ReadMatchedBlockBody(AContext, m, op.BodyText, end))
      continue;
    TMatch tail;
    // \G ties the search to the character right after the body; end is 1-based, hence the minus
    // one. `}, { once: true });` gives the options `{ once: true }`. A body followed by something
    // else, such as `}.bind(this))`, is ignored.
    if (!ScriptMatchFrom(AContext.ScriptText, u"(?is)\\G\\s*(?:,\\s*([^)]*?))?\\s*\\)\\s*;?",
                         static_cast<size_t>(end - 1), tail, true))
      continue;
    op.Kind = seoAddListener;
    // An unresolved receiver gives 0, and the operation is still appended with it.
    op.TargetNodeId = ReceiverNode(AContext, m, ATwoGroups);
    op.EventType = MatchGroupValue(m, typeGroup);
    op.EventObjectName = FirstNonEmptyText(MatchGroupValue(m, firstParameter), MatchGroupValue(m, firstParameter + 1),
                                           MatchGroupValue(m, firstParameter + 2));
    op.OptionsText = MatchGroupValue(tail, 1);
    op.CallbackIdentity = FormatIdentity(u"inline", AContext.ScriptBase, MatchPosition(m));
    op.SourceIndex = MatchPosition(m);
    AppendEventOperation(AContext, op);
    // Covers the body and the rest of the call, so the named listener and dispatch passes that
    // follow do not take calls inside this listener for top-level ones.
    AddSourceRange(AContext, MatchPosition(m), end + static_cast<int32_t>(tail.Length));
  }
}

// Serves both adding and removing. The callback must be a bare identifier followed by a comma or
// the closing parenthesis, which keeps inline functions out. `btn.addEventListener('click', save,
// true)` gives type click, callback save and options `true`.
void ExtractScriptNamedListenerCalls(TScriptLoadContext& AContext, const std::u16string& AMethod,
                                     TSimpleEventOperationKind AKind, const std::u16string& AReceiver,
                                     bool ATwoGroups) {
  // The receiver comes first in the pattern so that its groups keep the numbers 1 and 2 that
  // ReceiverNode reads.
  const std::u16string pattern = AReceiver + u"\\s*\\.\\s*" + AMethod +
                                 uR"~(\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*))~" + (ATwoGroups ? u"\\3" : u"\\2") +
                                 uR"~(\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:,\s*([^)]*?))?\s*\)\s*;?)~";
  const int32_t typeGroup = ATwoGroups ? 4 : 3;
  for (const TMatch& m : ScriptTextMatches(AContext.ScriptText, pattern)) {
    if (IsInsideSourceRange(AContext, MatchPosition(m))) continue;
    TSimpleEventOperation op;
    op.Kind = AKind;
    op.TargetNodeId = ReceiverNode(AContext, m, ATwoGroups);
    op.EventType = MatchGroupValue(m, typeGroup);
    op.CallbackName = MatchGroupValue(m, typeGroup + 1);
    op.OptionsText = MatchGroupValue(m, typeGroup + 2);
    op.SourceIndex = MatchPosition(m);
    AppendEventOperation(AContext, op);
  }
}

// Matches only events constructed inside the call itself; `dispatchEvent(ev)` with a variable is
// passed over.
void ExtractScriptDispatchCalls(TScriptLoadContext& AContext, const std::u16string& AReceiver, bool ATwoGroups) {
  const std::u16string pattern =
      AReceiver + uR"~(\s*\.\s*dispatchEvent\s*\(\s*new\s+(Event|CustomEvent)\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*))~" +
      (ATwoGroups ? u"\\4" : u"\\3") + uR"~(\s*(?:,\s*([^)]*?))?\)\s*\)\s*;?)~";
  // Counting from the constructor name, the quote is one further, the type two and the options
  // three: 3, 4, 5, 6 after a two-group receiver.
  const int32_t constructorGroup = ATwoGroups ? 3 : 2;
  for (const TMatch& m : ScriptTextMatches(AContext.ScriptText, pattern)) {
    if (IsInsideSourceRange(AContext, MatchPosition(m))) continue;
    TSimpleEventOperation op;
    op.Kind = seoDispatchEvent;
    op.TargetNodeId = ReceiverNode(AContext, m, ATwoGroups);
    op.EventType = MatchGroupValue(m, constructorGroup + 2);
    op.OptionsText = MatchGroupValue(m, constructorGroup + 3);
    // The three flags are read from the option text and are false when not written as `true`,
    // which matches the DOM defaults.
    op.Bubbles = ScriptIsMatch(op.OptionsText, u"(?is)\\bbubbles\\s*:\\s*true\\b");
    op.Cancelable = ScriptIsMatch(op.OptionsText, u"(?is)\\bcancelable\\s*:\\s*true\\b");
    op.Composed = ScriptIsMatch(op.OptionsText, u"(?is)\\bcomposed\\s*:\\s*true\\b");
    TMatch detail;
    // Only CustomEvent carries a detail. Only literals are recognised; an object or a variable
    // leaves the detail fields as they were constructed.
    if (SameAscii(MatchGroupValue(m, constructorGroup), u"CustomEvent") &&
        ScriptMatchFrom(op.OptionsText,
                        uR"~((?is)\bdetail\s*:\s*(?:(['"])(.*?)\1|([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\b|(true|false)\b|(null)\b))~",
                        0, detail)) {
      // Tests the quote and not the text, so that `detail: ''` still counts as a string.
      if (!MatchGroupValue(detail, 1).empty()) {
        op.DetailKind = hdedString;
        op.DetailText = MatchGroupValue(detail, 2);
      } else if (!MatchGroupValue(detail, 3).empty()) {
        op.DetailKind = hdedNumber;
        op.DetailText = MatchGroupValue(detail, 3);
      } else if (!MatchGroupValue(detail, 4).empty()) {
        op.DetailKind = hdedBoolean;
        op.DetailText = MatchGroupValue(detail, 4);
      } else {
        op.DetailKind = hdedNull;
        op.DetailText = u"null";
      }
    }
    op.SourceIndex = MatchPosition(m);
    AppendEventOperation(AContext, op);
  }
}

}  // namespace

// Returns 0 when nothing is found. A name is looked up in the bindings first, then through its
// declaration and id assignments in the text, then through the name it is an alias of.
uint64_t ResolveScriptTargetNodeId(TScriptLoadContext& AContext, const std::u16string& AName,
                                   const std::u16string& AElementId) {
  if (SameAscii(AName, u"window")) return THtmlViewerJavaScriptEventRuntime::kWindowNodeId;
  if (SameAscii(AName, u"document")) return AContext.Runtime->DocumentNodeId();
  // A literal id is final: when no element has it, there is no second attempt by name.
  if (!AElementId.empty()) {
    const THtmlNode* node = ElementWithId(AContext, AElementId);
    return node ? node->NodeId : 0;
  }
  std::u16string current(Trim(AName));
  // A name that found nothing finds nothing again until the bindings grow.
  const std::u16string key = AsciiLowerText(current);
  const auto unresolved = AContext.UnresolvedReceivers.find(key);
  // The stored value is the number of bindings at the time of the failure. An equal number means
  // no name was added since, so the costly searches are skipped.
  if (unresolved != AContext.UnresolvedReceivers.end() && unresolved->second == AContext.ElementBindings.size())
    return 0;
  auto search = [&](const std::u16string& pattern, TMatch& match) {
    return BudgetedScriptSearch(AContext, pattern, 0, match);
  };
  // The step limit also ends circular aliases: `var a = b; var b = a;` goes back and forth until
  // the steps run out and then gives 0.
  for (int32_t step = 0; step < kReceiverResolutionSteps; ++step) {
    uint64_t bound = 0;
    if (TryBinding(AContext, current, bound)) return bound;
    const std::u16string name = EscapeScriptPattern(current);
    TMatch m;
    std::u16string id;
    // The first of these three patterns to match decides the id. If no element has that id, the
    // other two are not tried, and the search moves on to querySelector and aliases.
    if (search(std::u16string(kDeclare) + name + uR"~(\s*=\s*document\.getElementById\(\s*(['"])(.*?)\1\s*\))~", m))
      id = MatchGroupValue(m, 2);
    else if (search(u"(?is)\\b" + name + uR"~(\s*\.\s*id\s*=\s*(['"])(.*?)\1\s*;)~", m))
      id = MatchGroupValue(m, 2);
    else if (search(u"(?is)\\b" + name + uR"~(\s*\.\s*setAttribute\s*\(\s*(['"])id\1\s*,\s*(['"])(.*?)\2\s*\))~", m))
      id = MatchGroupValue(m, 3);
    if (const THtmlNode* node = ElementWithId(AContext, id)) {
      // Storing the result lets the next call on the same variable return at once without spending
      // search budget.
      AContext.ElementBindings[AsciiLowerText(current)] = node->NodeId;
      return node->NodeId;
    }
    if (search(std::u16string(kDeclare) + name + uR"~(\s*=\s*document\.querySelector\(\s*(['"])(.*?)\1\s*\))~", m)) {
      const std::vector<THtmlNode*> nodes = SelectHtmlNodes(AContext.DocumentRoot, MatchGroupValue(m, 2));
      if (!nodes.empty()) {
        AContext.ElementBindings[AsciiLowerText(current)] = nodes.front()->NodeId;
        return nodes.front()->NodeId;
      }
    }
    if (!search(std::u16string(kDeclare) + name + uR"~(\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)~", m))
      break;
    // The next step repeats the whole lookup for the name on the right-hand side of the
    // declaration.
    current = MatchGroupValue(m, 1);
  }
  // Stored under the name first asked for, not the last alias reached. A search cut short by the
  // budget or the step limit is remembered in the same way.
  AContext.UnresolvedReceivers[key] = AContext.ElementBindings.size();
  return 0;
}

// False means only that the options name a controller that is not known. Options without a
// `signal: name.signal` entry give true with an empty identity, so callers must look at both
// results.
bool TryResolveListenerSignal(const TScriptLoadContext& AContext, const std::u16string& AOptions,
                              std::u16string& ASignalIdentity) {
  ASignalIdentity.clear();
  TMatch m;
  if (!ScriptMatchFrom(AOptions, uR"~((?is)\bsignal\s*:\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*signal\b)~", 0, m, true))
    return true;
  const auto found = AContext.AbortControllers.find(AsciiLowerText(MatchGroupValue(m, 1)));
  if (found == AContext.AbortControllers.end()) return false;
  ASignalIdentity = found->second;
  return true;
}

// The order matters: receivers are resolved through the bindings, and the listener and dispatch
// passes skip ranges recorded by the definitions. Inline listeners run before named calls and
// dispatches so that their bodies are already covered. Operations are appended pass by pass, not
// in script order, which is why each carries its SourceIndex.
void AnalyseScriptElement(TScriptLoadContext& AContext) {
  ExtractScriptElementBindings(AContext);
  ExtractScriptCallbackDefinitions(AContext);
  ExtractScriptAbortControllers(AContext);
  const std::u16string* receivers[] = {&kReceiverById, &kReceiverVariable, &kReceiverGlobal};
  // Runs parallel to receivers; a wrong entry would make the backreferences and group numbers
  // point at the wrong groups.
  const bool twoGroups[] = {true, true, false};
  for (int i = 0; i < 3; ++i) ExtractScriptInlineListeners(AContext, *receivers[i], twoGroups[i]);
  for (int i = 0; i < 3; ++i)
    ExtractScriptNamedListenerCalls(AContext, u"addEventListener", seoAddListener, *receivers[i], twoGroups[i]);
  for (int i = 0; i < 3; ++i)
    ExtractScriptNamedListenerCalls(AContext, u"removeEventListener", seoRemoveListener, *receivers[i], twoGroups[i]);
  for (int i = 0; i < 3; ++i) ExtractScriptDispatchCalls(AContext, *receivers[i], twoGroups[i]);
}

}  // namespace zef::html::detail_events
