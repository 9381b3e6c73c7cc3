// The editor's tab element: a marked span holding one tab character, with its stop settings.
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

namespace {

constexpr float kMaxTabPositionPx = 100000;
constexpr float kMinTabPositionPx = 8;

std::unique_ptr<THtmlNode> NewTabElement(float positionPx, THtmlEditorTabAlignment alignment,
                                         THtmlEditorTabLeader leader) {
  auto span = NewElement(u"span");
  span->Attributes.Add(u"data-zef-editor-tab", u"1");
  span->Attributes.Add(u"data-zef-tab-interval-px", u"48");
  const float position = positionPx > kMaxTabPositionPx ? kMaxTabPositionPx : positionPx;
  if (position >= kMinTabPositionPx)
    span->Attributes.Add(u"data-zef-tab-position-px", Utf8ToUtf16(FormatFloat("0.###", position)));
  static constexpr std::u16string_view kAlignments[] = {u"", u"center", u"right", u"decimal"};
  static constexpr std::u16string_view kLeaders[] = {u"", u"dots", u"dashes", u"underline", u"middle-dot"};
  if (alignment != hetaLeft && alignment <= hetaDecimal)
    span->Attributes.Add(u"data-zef-tab-alignment", kAlignments[alignment]);
  if (leader != hetlNone && leader <= hetlMiddleDot) span->Attributes.Add(u"data-zef-tab-leader", kLeaders[leader]);
  span->Attributes.Add(u"style", u"white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1");
  span->AppendChild(NewText(u"\t"));
  return span;
}

}  // namespace

THtmlNode* FindEditorTabElement(THtmlNode* ANode) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-editor-tab"), u"1")) return n;
  return nullptr;
}

bool THtmlDomDocument::InsertDefaultTabById(uint64_t ANodeId, int32_t ATextOffset, THtmlNode*& ACaretNode,
                                            int32_t& ACaretOffset) {
  return InsertTabById(ANodeId, ATextOffset, 0, hetaLeft, hetlNone, ACaretNode, ACaretOffset);
}

bool THtmlDomDocument::InsertTabById(uint64_t ANodeId, int32_t ATextOffset, float APositionPx,
                                     THtmlEditorTabAlignment AAlignment, THtmlNode*& ACaretNode,
                                     int32_t& ACaretOffset) {
  return InsertTabById(ANodeId, ATextOffset, APositionPx, AAlignment, hetlNone, ACaretNode, ACaretOffset);
}

bool THtmlDomDocument::InsertTabById(uint64_t ANodeId, int32_t ATextOffset, float APositionPx,
                                     THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader,
                                     THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* node = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, node) || node->Kind != hnText || ATextOffset < 0 ||
      static_cast<size_t>(ATextOffset) > node->Text.size())
    return false;
  // There the Tab key moves between items and cells.
  if (FindAncestorByTags(node, {u"li", u"td", u"th"}) != nullptr) return false;
  THtmlNode* parent = nullptr;
  int32_t at = 0;
  std::u16string rest;
  THtmlNode* placeholder = FindPlaceholderAncestor(node);
  if (placeholder != nullptr) {
    if (!TakePlaceholderPlace(placeholder, parent, at)) return false;
  } else {
    parent = node->Parent;
    const int32_t i = IndexOfChild(node);
    if (parent == nullptr || i < 0) return false;
    rest = node->Text.substr(static_cast<size_t>(ATextOffset));
    node->Text.resize(static_cast<size_t>(ATextOffset));
    node->SyntaxModified = true;
    at = i + 1;
  }
  InsertChildAt(parent, at, NewTabElement(APositionPx, AAlignment, ALeader));
  if (placeholder != nullptr) {
    ACaretNode = InsertPlaceholder(parent, at + 1);
  } else {
    THtmlNode* after = InsertChildAt(parent, at + 1, NewText(rest));
    ACaretNode = rest.empty() ? InsertPlaceholder(parent, at + 2) : after;
  }
  parent->SyntaxModified = true;
  AssignNodeIds(parent);
  MarkModified();
  ACaretOffset = 0;
  return true;
}
