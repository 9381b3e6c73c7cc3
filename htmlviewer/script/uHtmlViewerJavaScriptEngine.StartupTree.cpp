// The tree layer under the startup statement interpreter: variables by source position, the
// guards for created and cloned elements, and insertions, moves and removals that keep every
// node owned (by its parent or by the run's detached list) and count only document changes.
#include <algorithm>
#include <array>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace zef::html::detail_startup_tree {

using html_script_common::SameAscii;

constexpr std::array<std::u16string_view, 8> kRefusedTags = {u"base",   u"embed",  u"iframe", u"link",
                                                              u"meta",   u"object", u"script", u"style"};

bool IsContainer(const THtmlNode* ANode) {
  return ANode && (ANode->Kind == hnDocument || ANode->Kind == hnElement);
}
bool IsFragment(const THtmlNode* ANode) { return ANode && ANode->Kind == hnDocument; }

int32_t ChildIndex(const THtmlNode* AParent, const THtmlNode* AChild) {
  for (size_t i = 0; i < AParent->Children.size(); ++i) {
    if (AParent->Children[i].get() == AChild) return static_cast<int32_t>(i);
  }
  return -1;
}

// Inserts an owned, parentless node; the caller has made sure it cannot form a cycle.
void PlaceChild(THtmlNode* AParent, std::unique_ptr<THtmlNode> AChild, int32_t AIndex) {
  AChild->Parent = AParent;
  const auto at = AParent->Children.begin() + std::clamp<int32_t>(AIndex, 0, static_cast<int32_t>(AParent->Children.size()));
  AParent->Children.insert(at, std::move(AChild));
  AParent->SyntaxModified = true;
}

}  // namespace zef::html::detail_startup_tree

using namespace zef::html::detail_startup_tree;

std::u16string MaskQuotedSemicolons(const std::u16string& AText) {
  std::u16string out = AText;
  bool escape = false;
  char16_t quote = 0;
  for (char16_t& c : out) {
    if (escape) {
      escape = false;
    } else if (c == u'\\') {
      escape = true;
    } else if (quote) {
      if (c == quote) quote = 0;
      else if (c == u';') c = u'\x01';
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    }
  }
  return out;
}

bool IsConnectedToDocument(const TSimpleDomStartupState& AState, const THtmlNode* ANode) {
  const THtmlNode* n = ANode;
  for (int32_t i = 0; n && i < kStartupMaxAncestorWalk; ++i, n = n->Parent) {
    if (n == AState.Root) return true;
  }
  return false;
}

bool IsSelfOrAncestor(const TSimpleDomStartupState&, const THtmlNode* AAncestor, const THtmlNode* ANode) {
  const THtmlNode* n = ANode;
  for (int32_t i = 0; n; ++i, n = n->Parent) {
    if (n == AAncestor) return true;
    // A cut-off walk proves nothing; inserting there could close a cycle, so it is refused.
    if (i + 1 >= kStartupMaxAncestorWalk) return true;
  }
  return false;
}

bool IsCreatableElementTag(const TSimpleDomStartupState&, const std::u16string& ATagName) {
  if (!TCachedRegEx::IsMatch(ATagName, u"^[A-Za-z][A-Za-z0-9:_-]{0,63}$", roNone)) return false;
  return std::none_of(kRefusedTags.begin(), kRefusedTags.end(),
                      [&](std::u16string_view t) { return SameAscii(t, ATagName); });
}

std::unique_ptr<THtmlNode> CloneStartupNode(TSimpleDomStartupState& AState, const THtmlNode* ANode, bool ADeep) {
  if (!ANode || (ANode->Kind == hnElement && !IsCreatableElementTag(AState, ANode->TagName))) return nullptr;
  if (AState.CreatedCount >= kStartupMaxCreatedNodes) return nullptr;
  // Depth-first with an explicit stack: the copied tree may be deeper than any recursion allows.
  struct TPending {
    const THtmlNode* Source;
    THtmlNode* CopyParent;
  };
  std::unique_ptr<THtmlNode> root;
  std::vector<TPending> stack{{ANode, nullptr}};
  while (!stack.empty()) {
    const TPending p = stack.back();
    stack.pop_back();
    if ((p.Source->Kind == hnElement && !IsCreatableElementTag(AState, p.Source->TagName)) ||
        AState.CreatedCount >= kStartupMaxCreatedNodes) {
      return nullptr;  // frees the copy made so far
    }
    ++AState.CreatedCount;
    auto copy = std::make_unique<THtmlNode>(p.Source->Kind);
    copy->TagName = p.Source->TagName;
    copy->Text = p.Source->Text;
    copy->Attributes = p.Source->Attributes;
    copy->SyntaxModified = true;
    THtmlNode* made = copy.get();
    if (p.CopyParent) {
      p.CopyParent->AppendChild(std::move(copy));
    } else {
      root = std::move(copy);
    }
    if (!ADeep) break;
    for (auto it = p.Source->Children.rbegin(); it != p.Source->Children.rend(); ++it) {
      stack.push_back({it->get(), made});
    }
  }
  return root;
}

void RegisterNodeVariable(TSimpleDomStartupState& AState, const std::u16string& AName,
                          std::unique_ptr<THtmlNode> AOwnedNode, THtmlNode* ANode, int32_t AEndPosition) {
  THtmlNode* node = AOwnedNode ? AOwnedNode.get() : ANode;
  if (AName.empty() || !node || AState.Variables.count(AName) || AState.Variables.size() >= kStartupMaxVariables) {
    return;  // an owned node made for this declaration alone is freed here
  }
  AState.Variables[AName] = node;
  AState.DeclarationEnds[AName] = AEndPosition;
  if (AOwnedNode) AState.DetachedNodes.push_back(std::move(AOwnedNode));
}

bool IsVariableDeclaredBefore(const TSimpleDomStartupState& AState, const std::u16string& AName, int32_t APosition) {
  const auto it = AState.DeclarationEnds.find(AName);
  return it != AState.DeclarationEnds.end() && APosition >= it->second;
}

bool TryGetNodeVariable(const TSimpleDomStartupState& AState, const std::u16string& AName, int32_t APosition,
                        THtmlNode*& ANode) {
  ANode = nullptr;
  if (!IsVariableDeclaredBefore(AState, AName, APosition)) return false;
  const auto it = AState.Variables.find(AName);
  if (it == AState.Variables.end()) return false;
  ANode = it->second;
  return true;
}

bool TryEvaluateStringBefore(const TSimpleDomStartupState& AState, std::u16string_view AExpression, int32_t APosition,
                             std::u16string& AValue) {
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(APosition, 0)), AState.SourceText.size());
  return ResolveStaticStringExpression(AState.SourceText.substr(0, n), AExpression, AValue);
}

bool TryEvaluateConditionBefore(const TSimpleDomStartupState& AState, std::u16string_view AExpression,
                                int32_t APosition, bool& AValue) {
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(APosition, 0)), AState.SourceText.size());
  return EvaluateStaticBooleanCondition(AState.SourceText.substr(0, n), AExpression, AValue, AState.ViewportWidth);
}

std::unique_ptr<THtmlNode> DetachStartupNode(TSimpleDomStartupState& AState, THtmlNode* ANode) {
  if (!ANode) return nullptr;
  if (THtmlNode* parent = ANode->Parent) {
    std::unique_ptr<THtmlNode> taken = parent->DetachChild(ANode);
    parent->SyntaxModified = true;
    ANode->Parent = nullptr;
    return taken;
  }
  auto& list = AState.DetachedNodes;
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == ANode; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<THtmlNode> taken = std::move(*it);
  list.erase(it);
  return taken;
}

void RetainDetachedNode(TSimpleDomStartupState& AState, std::unique_ptr<THtmlNode> ANode) {
  if (!ANode) return;
  ANode->Parent = nullptr;
  AState.DetachedNodes.push_back(std::move(ANode));
}

int32_t InsertChildAt(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild, int32_t AIndex) {
  if (!IsContainer(AParent) || !AChild || AChild == AParent || IsSelfOrAncestor(AState, AChild, AParent)) return 0;
  const int32_t size = static_cast<int32_t>(AParent->Children.size());
  int32_t index = std::clamp(AIndex, 0, size);
  if (!IsFragment(AChild)) {
    const bool connected = IsConnectedToDocument(AState, AParent) || IsConnectedToDocument(AState, AChild);
    std::unique_ptr<THtmlNode> owned = DetachStartupNode(AState, AChild);
    if (!owned) return 0;  // nobody owns it: never take a node we cannot free
    PlaceChild(AParent, std::move(owned), std::min(index, static_cast<int32_t>(AParent->Children.size())));
    return connected ? 1 : 0;
  }
  int32_t changes = 0;
  while (!AChild->Children.empty()) {
    THtmlNode* first = AChild->Children.front().get();
    changes += InsertChildAt(AState, AParent, first, index);
    if (!first->Parent || first->Parent == AChild) break;  // refused: stop rather than loop
    ++index;
  }
  return changes;
}

int32_t AppendOrPrependChild(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild, bool APrepend) {
  if (!AParent) return 0;
  return InsertChildAt(AState, AParent, AChild, APrepend ? 0 : static_cast<int32_t>(AParent->Children.size()));
}

int32_t InsertNodeBefore(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference) {
  if (!AParent || !ANode) return 0;
  if (!AReference) return AppendOrPrependChild(AState, AParent, ANode, false);
  if (AReference->Parent != AParent || AReference == ANode) return 0;
  if (IsSelfOrAncestor(AState, ANode, AParent)) return 0;
  // The index is taken once the node has left its old place.
  const bool connected = IsConnectedToDocument(AState, AParent) || IsConnectedToDocument(AState, ANode);
  if (!IsFragment(ANode)) {
    std::unique_ptr<THtmlNode> owned = DetachStartupNode(AState, ANode);
    if (!owned) return 0;
    PlaceChild(AParent, std::move(owned), ChildIndex(AParent, AReference));
    return connected ? 1 : 0;
  }
  return InsertChildAt(AState, AParent, ANode, ChildIndex(AParent, AReference));
}

int32_t InsertSiblingNode(TSimpleDomStartupState& AState, THtmlNode* AReference, THtmlNode* ANode, bool AAfter) {
  if (!AReference || !ANode || !AReference->Parent || ANode == AReference) return 0;
  THtmlNode* parent = AReference->Parent;
  if (IsSelfOrAncestor(AState, ANode, parent)) return 0;
  const bool connected = IsConnectedToDocument(AState, parent) || IsConnectedToDocument(AState, ANode);
  if (!IsFragment(ANode)) {
    std::unique_ptr<THtmlNode> owned = DetachStartupNode(AState, ANode);
    if (!owned) return 0;
    PlaceChild(parent, std::move(owned), ChildIndex(parent, AReference) + (AAfter ? 1 : 0));
    return connected ? 1 : 0;
  }
  return InsertChildAt(AState, parent, ANode, ChildIndex(parent, AReference) + (AAfter ? 1 : 0));
}

int32_t ReplaceNodeWith(TSimpleDomStartupState& AState, THtmlNode* ANode, THtmlNode* AReplacement) {
  if (!ANode || !AReplacement || !ANode->Parent || AReplacement == ANode) return 0;
  THtmlNode* parent = ANode->Parent;
  if (IsSelfOrAncestor(AState, AReplacement, parent)) return 0;
  const bool connected = IsConnectedToDocument(AState, ANode) || IsConnectedToDocument(AState, AReplacement);
  std::unique_ptr<THtmlNode> replacement;
  if (!IsFragment(AReplacement)) {
    replacement = DetachStartupNode(AState, AReplacement);
    if (!replacement) return 0;
  }
  const int32_t index = ChildIndex(parent, ANode);
  RetainDetachedNode(AState, DetachStartupNode(AState, ANode));
  int32_t changes = 0;
  if (replacement) {
    PlaceChild(parent, std::move(replacement), index);
    changes = connected ? 1 : 0;
  } else {
    changes = InsertChildAt(AState, parent, AReplacement, index);
  }
  return changes != 0 || !connected ? changes : 1;
}

int32_t ReplaceChildrenWithNode(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild) {
  if (!IsContainer(AParent) || !AChild || AChild == AParent || IsSelfOrAncestor(AState, AChild, AParent)) return 0;
  const bool connected = IsConnectedToDocument(AState, AParent);
  std::unique_ptr<THtmlNode> owned;
  if (!IsFragment(AChild)) {
    owned = DetachStartupNode(AState, AChild);
    if (!owned) return 0;
  }
  RemoveAllChildren(AState, AParent);
  int32_t changes = 0;
  if (owned) {
    const bool childConnected = connected;
    PlaceChild(AParent, std::move(owned), static_cast<int32_t>(AParent->Children.size()));
    changes = childConnected ? 1 : 0;
  } else {
    changes = AppendOrPrependChild(AState, AParent, AChild, false);
  }
  return connected && changes == 0 ? 1 : changes;
}

int32_t ClearChildren(TSimpleDomStartupState& AState, THtmlNode* AParent) {
  if (!IsContainer(AParent) || AParent->Children.empty()) return 0;
  const bool connected = IsConnectedToDocument(AState, AParent);
  RemoveAllChildren(AState, AParent);
  return connected ? 1 : 0;
}

void RemoveAllChildren(TSimpleDomStartupState& AState, THtmlNode* AParent) {
  if (!AParent) return;
  std::vector<std::unique_ptr<THtmlNode>> children = std::move(AParent->Children);
  AParent->Children.clear();
  for (auto& child : children) RetainDetachedNode(AState, std::move(child));
  AParent->SyntaxModified = true;
}

int32_t RemoveStartupNode(TSimpleDomStartupState& AState, THtmlNode* ANode) {
  if (!ANode || !ANode->Parent) return 0;
  const bool connected = IsConnectedToDocument(AState, ANode);
  RetainDetachedNode(AState, DetachStartupNode(AState, ANode));
  return connected ? 1 : 0;
}

int32_t RemoveChildNode(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild) {
  return AChild && AParent && AChild->Parent == AParent ? RemoveStartupNode(AState, AChild) : 0;
}

int32_t SetStartupTextContent(TSimpleDomStartupState& AState, THtmlNode* ANode, const std::u16string& AText) {
  if (!ANode) return 0;
  if (ANode->Kind == hnText) {
    if (ANode->Text == AText) return 0;
    ANode->Text = AText;
    ANode->SyntaxModified = true;
    return 1;
  }
  if (!IsContainer(ANode)) return 0;
  if (ANode->Children.size() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText) return 0;
  if (!AText.empty() && AState.CreatedCount >= kStartupMaxCreatedNodes) return 0;
  RemoveAllChildren(AState, ANode);
  if (!AText.empty()) {
    ++AState.CreatedCount;
    ANode->Children.push_back(html_script_common::MakeStartupTextNode(ANode, AText));
  }
  ANode->SyntaxModified = true;
  return 1;
}

int32_t InsertStartupTextNode(TSimpleDomStartupState& AState, THtmlNode* ANode, const std::u16string& AText,
                              bool APrepend) {
  if (!IsContainer(ANode) || AState.CreatedCount >= kStartupMaxCreatedNodes) return 0;
  ++AState.CreatedCount;
  PlaceChild(ANode, html_script_common::MakeStartupTextNode(ANode, AText), APrepend ? 0 : static_cast<int32_t>(ANode->Children.size()));
  return 1;
}
