// Typing and pasting plain text: the first line replaces the range, every further line goes
// into a new paragraph made by a paragraph break at the caret, a placeholder that receives
// text dissolves into plain content, and a character style formats the first non-empty line.
// Lines after the first are typed at node pointers, not ids: an id lookup after a change walks
// the whole tree, which would make a long paste quadratic.
#include <algorithm>
#include <limits>

#include "htmlviewer/dom/uHtmlViewerDom.h"

using namespace zef::html::detail;

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;

bool IsPlaceholder(const THtmlNode* n) {
  return n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-editor-placeholder"), u"1");
}

// CR LF, then a lone CR, U+2028 and U+2029 become LF.
std::u16string UnifyLineEnds(std::u16string_view s) {
  std::u16string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\r') {
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      r += u'\n';
    } else if (c == 0x2028 || c == 0x2029) {
      r += u'\n';
    } else {
      r += c;
    }
  }
  return r;
}

// The placeholder around the text node gives way to the text: the node takes the
// placeholder's place, or the placeholder keeps its other content and loses its marks.
void DissolvePlaceholder(THtmlDomDocument& doc, THtmlNode* text) {
  THtmlNode* s = FindPlaceholderAncestor(text);
  if (s == nullptr) return;
  THtmlNode* parent = s->Parent;
  const int32_t i = IndexOfChild(s);
  if (parent != nullptr && i >= 0 && s->Children.size() == 1 && s->Children[0].get() == text) {
    std::unique_ptr<THtmlNode> t = s->DetachChild(text);
    std::unique_ptr<THtmlNode> gone = parent->DetachChild(s);
    InsertChildAt(parent, i, std::move(t));
    parent->SyntaxModified = true;
    gone.reset();
    doc.MarkModified();
  } else {
    doc.RemoveAttribute(s, u"data-zef-editor-placeholder");
    doc.RemoveAttribute(s, u"style");
  }
  ClearScaffoldMarksUpward(parent);
}

bool Holds(const THtmlNode* top, const THtmlNode* n) {
  for (const THtmlNode* p = n; p != nullptr; p = p->Parent)
    if (p == top) return true;
  return false;
}

// Deletes every placeholder below the block; the one that holds the caret stays, or the caret
// would point into freed nodes (an empty list item's break leaves the caret where it was).
void RemoveAllPlaceholders(THtmlNode* block, const THtmlNode* caret) {
  std::vector<THtmlNode*> stack;
  for (size_t i = block->Children.size(); i-- > 0;) stack.push_back(block->Children[i].get());
  std::vector<THtmlNode*> doomed;
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsPlaceholder(n) && !Holds(n, caret)) {
      doomed.push_back(n);
      continue;  // what lies inside goes with it
    }
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  for (THtmlNode* n : doomed) {
    THtmlNode* parent = n->Parent;
    if (DeleteFromParent(n)) parent->SyntaxModified = true;
  }
}

class TPlainPaste {
 public:
  TPlainPaste(THtmlDomDocument& doc, const THtmlEditorCharacterStyle& style) : FDoc(doc), FStyle(style) {}

  THtmlNode* Caret = nullptr;
  int32_t CaretOffset = 0;

  bool Run(uint64_t sid, int32_t so, uint64_t eid, int32_t eo, std::u16string_view replacement) {
    if (!FDoc.NormalizeEditorRangeById(sid, so, eid, eo, FStartId, FStartOffset, FEndId, FEndOffset)) return false;
    const std::u16string text = UnifyLineEnds(replacement);
    size_t lf = text.find(u'\n');
    if (lf == std::u16string::npos) return Segment(text, true);
    if (!Segment(std::u16string_view(text).substr(0, lf), true)) return false;
    while (lf != std::u16string::npos) {
      const size_t from = lf + 1;
      lf = text.find(u'\n', from);
      const std::u16string_view line =
          std::u16string_view(text).substr(from, lf == std::u16string::npos ? std::u16string::npos : lf - from);
      THtmlNode* remembered =
          Caret != nullptr && FindPlaceholderAncestor(Caret) != nullptr ? FindParagraphBlock(Caret) : nullptr;
      if (Caret == nullptr) return false;
      THtmlNode* c = nullptr;
      int32_t co = 0;
      if (!Break(c, co)) return false;
      Caret = c;
      CaretOffset = co;
      if (remembered != nullptr) RemoveAllPlaceholders(remembered, Caret);
      if (!line.empty() && !Segment(line, false)) return false;
    }
    return Caret != nullptr;
  }

 private:
  THtmlDomDocument& FDoc;
  const THtmlEditorCharacterStyle& FStyle;
  uint64_t FStartId = 0, FEndId = 0;
  int32_t FStartOffset = 0, FEndOffset = 0;
  bool FStyled = false;

  bool Break(THtmlNode*& c, int32_t& co) {
    if (Caret->Kind == hnText) return InsertParagraphBreakAtText(FDoc, Caret, CaretOffset, c, co);
    return FDoc.InsertParagraphBreakById(Caret->NodeId, CaretOffset, Caret->NodeId, CaretOffset, c, co);
  }

  bool Segment(std::u16string_view line, bool first) {
    THtmlNode* start = nullptr;
    int32_t so = 0;
    bool collapsed = true;
    if (first) {
      start = FDoc.FindNodeById(FStartId);
      so = FStartOffset;
      collapsed = FStartId == FEndId && FStartOffset == FEndOffset;
    } else {
      start = Caret;
      so = CaretOffset;
    }
    bool ok = false;
    if (collapsed && !line.empty() && start != nullptr && start->Kind == hnText &&
        FindPlaceholderAncestor(start) != nullptr) {
      FDoc.SetNodeText(start, line);
      DissolvePlaceholder(FDoc, start);
      Caret = start;
      CaretOffset = static_cast<int32_t>(line.size());
      ok = true;
    } else if (!collapsed || !line.empty()) {
      ok = Replace(start, so, line, first);
    } else {
      Caret = start;
      CaretOffset = so;
      ok = start != nullptr;
    }
    if (!ok || line.empty()) return ok;
    if (Caret != nullptr && Caret->EditorLeadingSpace && Caret->Kind == hnText && CaretOffset >= 0 &&
        static_cast<size_t>(CaretOffset) < Caret->Text.size() && Caret->Text[static_cast<size_t>(CaretOffset)] == kNoBreakSpace) {
      std::u16string t = Caret->Text;
      t[static_cast<size_t>(CaretOffset)] = u' ';
      FDoc.SetNodeText(Caret, t);
      Caret->EditorLeadingSpace = false;
    }
    return ApplyStyle(line);
  }

  // The range replacement; typing into a text node at the caret is that replacement's own
  // first case, done here without looking the caret up by id.
  bool Replace(THtmlNode* start, int32_t so, std::u16string_view line, bool first) {
    if (!first && start != nullptr && start->Kind == hnText) {
      if (line.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2) ||
          !FDoc.ReplaceTextRange(start, so, start, so, line))
        return false;
      Caret = start;
      CaretOffset = so + static_cast<int32_t>(line.size());
      return true;
    }
    const uint64_t sid = first ? FStartId : (start != nullptr ? start->NodeId : 0);
    const uint64_t eid = first ? FEndId : sid;
    const int32_t eo = first ? FEndOffset : so;
    return FDoc.ReplaceEditorRangeById(sid, so, eid, eo, line, Caret, CaretOffset);
  }

  bool ApplyStyle(std::u16string_view line) {
    if ((Caret != nullptr && line.empty()) || IsCharacterStyleEmpty(FStyle) || FStyled) return true;
    if (Caret == nullptr) return false;
    const int64_t from = static_cast<int64_t>(CaretOffset) - static_cast<int64_t>(line.size());
    if (from < 0) return false;
    THtmlNode *fs = nullptr, *fe = nullptr;
    int32_t fso = 0, feo = 0;
    if (!FDoc.ApplyCharacterStyleById(Caret->NodeId, static_cast<int32_t>(from), Caret->NodeId, CaretOffset, FStyle,
                                      fs, fso, fe, feo))
      return false;
    Caret = fe;
    CaretOffset = feo;
    FStyled = true;
    return true;
  }
};

}  // namespace

bool THtmlDomDocument::ReplaceEditorRangeWithPlainTextById(uint64_t AStartNodeId, int32_t AStartOffset,
                                                           uint64_t AEndNodeId, int32_t AEndOffset,
                                                           std::u16string_view AReplacement,
                                                           const THtmlEditorCharacterStyle& AStyle,
                                                           THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TPlainPaste paste(*this, AStyle);
  if (!paste.Run(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AReplacement)) return false;
  ACaretNode = paste.Caret;
  ACaretOffset = paste.CaretOffset;
  return true;
}
