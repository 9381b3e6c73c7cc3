// Copy of an editor range as an HTML fragment, and the paste of outside HTML: parsed inside a
// marked wrapper, cleaned of everything that could run script, load active content or break
// out of the editor, and inserted inline or as blocks. All walks use explicit stacks: a copy
// may run over trees deeper than any parse, and a pasted fragment is outside input.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"

using namespace zef::html::detail;

using zef::html::detail::IsTag;

namespace {


// Copying numbers the document's nodes in document order, finds the range's first and last leaf,
// clones their lowest common ancestor pruned to the range and serialises the clone. Pasting takes
// the cleaned nodes out of a temporary parse, reduces the target range to a caret and passes both
// on in one paste state. One of two insert routines then moves the nodes into the document and
// leaves the new caret in that state. Node ids are zeroed before insertion and assigned after it,
// and cleaning comes before the choice between the routines, since removed nodes must not
// influence it.
bool IsLeaf(const THtmlNode* n) { return n->Kind == hnText || IsEditorAtomNode(n); }

// Offsets in a leaf run from 0 to this length: UTF-16 units for text, and 0 (before) or 1 (after)
// for an atom. A container has no length and gives -1.
int32_t LeafLength(const THtmlNode* n) {
  if (n->Kind == hnText) return static_cast<int32_t>(n->Text.size());
  return IsEditorAtomNode(n) ? 1 : -1;
}

// Such nodes are dropped on copy and on paste alike. They are not leaves, so a range cannot begin
// or end in one.
bool IsPassive(const THtmlNode* n) { return n->Kind == hnComment || n->Kind == hnDoctype || n->Kind == hnRawText; }

// The copy's working state.
struct TCopyState {
  std::vector<THtmlNode*> AllNodes;
  std::vector<THtmlNode*> Leaves;
  // Position of a node in document order, containers included but not the inside of atoms;
  // LeafIndex counts the leaves alone.
  std::unordered_map<const THtmlNode*, int32_t> AllIndex;
  std::unordered_map<const THtmlNode*, int32_t> LeafIndex;
  int32_t StartLeaf = -1;
  int32_t EndLeaf = -1;
  int32_t EndOffset = 0;
  int32_t StartOffset = 0;
  // Places of the two boundary leaves in AllNodes, against which containers that end up empty are
  // measured.
  int32_t StartIndex = -1;
  int32_t EndIndex = -1;

  // A boundary leaf that the range merely touches does not count: with the start at offset 3 of
  // "abc" and the end in a later leaf, 3 < 3 fails and the text is skipped.
  bool Selected(int32_t i) const {
    if (i < StartLeaf || i > EndLeaf) return false;
    if (StartLeaf == EndLeaf) return StartOffset < EndOffset;
    if (i == StartLeaf) return StartOffset < LeafLength(Leaves[static_cast<size_t>(i)]);
    if (i == EndLeaf) return EndOffset > 0;
    return true;
  }
};

// A full copy of the subtree without ids; comments, doctypes and raw text left out.
std::unique_ptr<THtmlNode> CloneEditorSubtree(const THtmlNode* node) {
  if (node == nullptr || IsPassive(node)) return nullptr;
  auto copyOf = [](const THtmlNode* n) {
    std::unique_ptr<THtmlNode> c;
    if (n->Kind == hnElement) {
      c = CloneElementShallow(n);
    } else {
      c = std::make_unique<THtmlNode>(n->Kind);
      c->Text = n->Text;
      c->SourceText = n->SourceText;
    }
    c->SyntaxModified = true;
    return c;
  };
  auto root = copyOf(node);
  // Pairs each source node with its copy. Children are appended in source order when their parent
  // is popped, so the order of the stack does not affect the order of siblings.
  std::vector<std::pair<const THtmlNode*, THtmlNode*>> stack{{node, root.get()}};
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    for (const auto& k : src->Children) {
      if (IsPassive(k.get())) continue;
      THtmlNode* c = dst->AppendChild(copyOf(k.get()));
      stack.push_back({k.get(), c});
    }
  }
  return root;
}

// The part of the subtree that lies in the range; nullptr when nothing of it does.
std::unique_ptr<THtmlNode> CloneEditorRange(const TCopyState& st, const THtmlNode* node) {
  // One leaf or passive node answers at once; containers are built after their children.
  auto cloneLeaf = [&](const THtmlNode* n) -> std::unique_ptr<THtmlNode> {
    if (IsPassive(n)) return nullptr;
    const auto it = st.LeafIndex.find(n);
    if (it == st.LeafIndex.end() || !st.Selected(it->second)) return nullptr;
    // An atom is one position for the editor, so it is copied whole, with inner nodes that have no
    // index of their own.
    if (n->Kind != hnText) return CloneEditorSubtree(n);
    std::u16string_view t = n->Text;
    const bool isStart = it->second == st.StartLeaf, isEnd = it->second == st.EndLeaf;
    // Only the boundary leaves are cut. With "Hello world" as the sole leaf and offsets 6 and 11
    // the copy is "world"; a leaf between the boundaries runs from 0 to its full size.
    const size_t from = isStart ? std::min(static_cast<size_t>(st.StartOffset), t.size()) : 0;
    const size_t to = isEnd ? std::min(static_cast<size_t>(st.EndOffset), t.size()) : t.size();
    if (from >= to) return nullptr;
    return NewText(t.substr(from, to - from));
  };
  auto isContainer = [](const THtmlNode* n) {
    return (n->Kind == hnElement || n->Kind == hnDocument) && !IsEditorAtomNode(n);
  };
  if (node == nullptr) return nullptr;
  if (!isContainer(node)) return cloneLeaf(node);
  struct TFrame {
    const THtmlNode* Node;
    std::unique_ptr<THtmlNode> Clone;
    // Index of the next child to visit, so a frame resumes where it stopped once a nested
    // container is finished.
    size_t Next;
  };
  auto open = [](const THtmlNode* n) {
    std::unique_ptr<THtmlNode> c = n->Kind == hnElement ? CloneElementShallow(n) : std::make_unique<THtmlNode>(n->Kind);
    c->SyntaxModified = true;
    return c;
  };
  // Whether an empty clone survives: an element wholly inside the range.
  auto keepEmpty = [&](const THtmlNode* n) {
    // Boundaries are excluded, but a container that holds the end leaf is numbered before that
    // leaf and so passes. A range ending at offset 0 of the next paragraph therefore yields an
    // empty paragraph at its end, while an emptied ancestor of the start leaf is dropped.
    if (n->Kind != hnElement) return false;
    const auto it = st.AllIndex.find(n);
    return it != st.AllIndex.end() && it->second > st.StartIndex && it->second < st.EndIndex;
  };
  std::vector<TFrame> stack;
  stack.push_back({node, open(node), 0});
  std::unique_ptr<THtmlNode> result;
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      // Next is advanced here because the push below may reallocate the stack and leave f
      // dangling; after it the loop continues without touching f.
      const THtmlNode* c = f.Node->Children[f.Next++].get();
      if (isContainer(c)) {
        stack.push_back({c, open(c), 0});
      } else if (auto leaf = cloneLeaf(c)) {
        f.Clone->AppendChild(std::move(leaf));
      }
      continue;
    }
    // The clone and the source pointer are taken out of the frame first, since pop_back destroys
    // what f refers to.
    std::unique_ptr<THtmlNode> done = std::move(f.Clone);
    const THtmlNode* src = f.Node;
    stack.pop_back();
    // Pruning works from the bottom up: a dropped child may leave its parent empty, which is then
    // judged the same way when its own frame closes.
    if (done->Children.empty() && !keepEmpty(src)) done.reset();
    if (stack.empty())
      result = std::move(done);
    else if (done != nullptr)
      stack.back().Clone->AppendChild(std::move(done));
  }
  return result;
}

// Compared with trimmed, lower-cased names, so entries must be in lower case.
constexpr std::u16string_view kRemovedAttributes[] = {
    u"action",  u"background", u"contenteditable", u"formaction", u"formmethod", u"poster", u"srcdoc", u"srcset",
    u"data-zef-editor-placeholder", u"data-zef-editor-scaffold", u"data-zef-editor-list-source-tag"};

// Removed with their content. The SVG animation elements can set an attribute such as a link
// target after the sanitiser has looked at it.
constexpr std::u16string_view kRemovedElements[] = {
    u"applet", u"base",  u"button",  u"embed",    u"frame",  u"frameset", u"head",   u"iframe",
    u"input",  u"link",  u"meta",    u"noscript", u"object", u"script",   u"select", u"style",
    u"template", u"textarea", u"title", u"animate", u"set", u"animatemotion", u"animatetransform"};

// Searched for in the output of NormalizeStyleForCheck, so entries must be lower case and without
// blanks. One hit costs the element its whole style, not just the declaration concerned.
constexpr std::u16string_view kStyleWords[] = {u"expression", u"javascript:", u"vbscript:", u"behavior:",
                                               u"-moz-binding", u"url(", u"image-set("};

bool IsRemovedElement(const THtmlNode* n) {
  if (n->Kind != hnElement) return false;
  const std::u16string tag = AsciiLowerText(n->TagName);
  return std::find(std::begin(kRemovedElements), std::end(kRemovedElements), tag) != std::end(kRemovedElements);
}

// Names are written out as they are: one with a character that a browser reads as the end of the
// name or of the tag ("<<script>", "/onclick") would be read as another element or attribute.
bool IsPlainName(std::u16string_view name, bool colon) {
  // The colon is let through for attributes, where names such as xml:lang are ordinary, and
  // refused for tags. Characters outside ASCII fail in both.
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
          c == u'_' || c == u'.' || (colon && c == u':')))
      return false;
  return true;
}

void SanitizeElement(THtmlNode* e) {
  // The element is renamed rather than removed, so its text and children stay in the paste.
  if (e->TagName.find(u':') != std::u16string::npos || !IsPlainName(e->TagName, false)) e->TagName = u"span";
  // Counting down keeps the indexes still to be visited valid after a Delete. With size_t, the
  // test i-- > 0 also ends the loop correctly on an empty list.
  for (size_t i = e->Attributes.Count(); i-- > 0;) {
    const std::u16string name = AsciiLowerText(TrimmedView(e->Attributes.Names(i)));
    const std::u16string& value = e->Attributes.ValueFromIndex(i);
    // The lists are matched on the trimmed name but plainness is tested on the raw one, because
    // the raw name is what gets written out: a blank within or around it removes the attribute.
    bool remove = name.empty() || !IsPlainName(e->Attributes.Names(i), true) || name.starts_with(u"on") ||
                  name == u"xlink:href" ||
                  std::find(std::begin(kRemovedAttributes), std::end(kRemovedAttributes), name) !=
                      std::end(kRemovedAttributes);
    if (!remove && name == u"href") remove = !IsAllowedLinkUrl(value);
    if (!remove && name == u"src") {
      // A pasted page may not reach into the user's files; inserting an image may.
      std::u16string scheme;
      remove = !IsAllowedImageSource(value) || (TryGetUrlScheme(TrimmedView(value), scheme) && scheme == u"file");
    }
    if (remove) e->Attributes.Delete(i);
  }
  const std::u16string style = NormalizeStyleForCheck(e->Attr(u"style"));
  for (std::u16string_view w : kStyleWords)
    if (style.find(w) != std::u16string::npos) {
      // The lookup is repeated after each Delete because an element may carry the attribute more
      // than once.
      for (int i = e->Attributes.IndexOfName(u"style"); i >= 0; i = e->Attributes.IndexOfName(u"style"))
        e->Attributes.Delete(static_cast<size_t>(i));
      break;
    }
}

// The nodes of the subtrees lose their ids, so that AssignNodeIds gives fresh ones above every
// id of the document: the ids of the fragment's own parse could equal ids already in use.
void ClearNodeIds(THtmlNode* node) {
  std::vector<THtmlNode*> stack{node};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // Zero means that no id has been assigned.
    n->NodeId = 0;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
}

// Empty text counts as blank too.
bool IsBlankTextNode(const THtmlNode* n) { return n->Kind == hnText && TrimmedView(n->Text).empty(); }

// Shared by the two insert routines. On entry Caret and CaretOffset tell where to insert; after a
// success they hold the position for the user's cursor, and Nodes has been emptied into the
// document.
struct TPasteState {
  THtmlDomDocument* Document = nullptr;
  // Owned here until inserted, with Parent null, since the parse tree they came from does not
  // outlive the paste.
  std::vector<std::unique_ptr<THtmlNode>> Nodes;
  THtmlNode* Caret = nullptr;
  int32_t CaretOffset = 0;
};

// The pasted nodes without their links, which take their place with their children: HTML has
// no link inside a link, and a browser would end the outer one at the inner one.
void DissolvePastedLinks(std::vector<std::unique_ptr<THtmlNode>>& nodes) {
  // Rebuilds one list of siblings, with the links' children in the links' place. For x, a(b,
  // a(c)), d the result is x, b, c, d.
  auto flatten = [](std::vector<std::unique_ptr<THtmlNode>>& list, THtmlNode* parent) {
    std::vector<std::unique_ptr<THtmlNode>> out;
    // A link's children are looked at again: a link may hold another.
    std::vector<std::unique_ptr<THtmlNode>> todo;
    // Pushed in reverse so that the first node is on top; the children of a link are pushed
    // likewise and come out before the link's next sibling.
    for (size_t i = list.size(); i-- > 0;) todo.push_back(std::move(list[i]));
    while (!todo.empty()) {
      std::unique_ptr<THtmlNode> n = std::move(todo.back());
      todo.pop_back();
      if (IsTag(n.get(), u"a")) {
        for (size_t i = n->Children.size(); i-- > 0;) todo.push_back(std::move(n->Children[i]));
        n->Children.clear();
        continue;
      }
      // A node lifted out of a link still names that link as its parent, and the link is destroyed
      // at the end of its turn.
      n->Parent = parent;
      out.push_back(std::move(n));
    }
    list = std::move(out);
  };
  flatten(nodes, nullptr);
  std::vector<THtmlNode*> stack;
  for (auto& n : nodes) stack.push_back(n.get());
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // Links are dissolved before the children are pushed, so the walk never holds a pointer to a
    // link that is about to be destroyed.
    if (std::any_of(n->Children.begin(), n->Children.end(),
                    [](const std::unique_ptr<THtmlNode>& c) { return IsTag(c.get(), u"a"); }))
      flatten(n->Children, n);
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
}

// Splits the caret's text node and puts the pasted nodes between the halves. For "HelloWorld" at
// offset 5, "Hello" stays in the old node and "World" goes into a new one behind the paste.
bool InsertInline(TPasteState& p) {
  THtmlDomDocument& doc = *p.Document;
  THtmlNode* parent = nullptr;
  int32_t index = 0;
  std::u16string tail;
  if (THtmlNode* placeholder = FindPlaceholderAncestor(p.Caret)) {
    parent = placeholder->Parent;
    // Parent and index are read before the placeholder is deleted, because the paste takes exactly
    // its place.
    index = IndexOfChild(placeholder);
    if (parent == nullptr || index < 0) return false;
    DeleteFromParent(placeholder);
  } else {
    THtmlNode* t = p.Caret;
    if (t->Kind != hnText || t->Parent == nullptr) return false;
    parent = t->Parent;
    index = IndexOfChild(t);
    if (index < 0) return false;
    const size_t at = std::min(static_cast<size_t>(std::max(p.CaretOffset, 0)), t->Text.size());
    tail = t->Text.substr(at);
    doc.SetNodeText(t, std::u16string_view(t->Text).substr(0, at));
    // Text left of the caret stays, so the paste goes behind it. At offset 0 nothing is left: the
    // node is removed and its index goes to the first pasted node.
    if (!t->Text.empty())
      ++index;
    else
      DeleteFromParent(t);
  }
  // Needed only when the target itself lies in a link; elsewhere pasted links are kept.
  if (FindAncestorByTags(parent, {u"a"}) != nullptr) DissolvePastedLinks(p.Nodes);
  if (p.Nodes.empty()) p.Nodes.push_back(NewText(u""));  // a link that held nothing
  THtmlNode* last = nullptr;
  for (auto& n : p.Nodes) last = InsertChildAt(parent, index++, std::move(n));
  p.Nodes.clear();
  // The old caret may have been deleted with its text node or placeholder, so it is cleared before
  // a new one is chosen.
  p.Caret = nullptr;
  p.CaretOffset = 0;
  if (!tail.empty()) {
    // Offset 0 of the tail is the position right behind the paste. Without a tail the caret goes
    // to the end of the last pasted text, and after a paste without text, such as an image, into a
    // placeholder.
    p.Caret = InsertChildAt(parent, index, NewText(tail));
  } else if (THtmlNode* t = FindLastContentTextNode(last)) {
    p.Caret = t;
    p.CaretOffset = static_cast<int32_t>(t->Text.size());
  } else {
    p.Caret = InsertPlaceholder(parent, index);
  }
  parent->SyntaxModified = true;
  ClearScaffoldMarksUpward(parent);
  doc.AssignNodeIds(parent);
  doc.MarkModified();
  return p.Caret != nullptr;
}

// Breaks the caret's paragraph in two and inserts the blocks between the halves, then removes a
// half that has no meaningful content. A paste at the very start of a paragraph thus leaves no
// empty paragraph above it.
bool InsertBlocks(TPasteState& p) {
  THtmlDomDocument& doc = *p.Document;
  THtmlNode* first = FindParagraphBlock(p.Caret);
  if (first == nullptr) return false;
  // The first half is looked up again by this id after the break, so nothing relies on the old
  // pointer.
  const uint64_t firstId = first->NodeId;
  THtmlNode* caret = nullptr;
  int32_t caretOffset = 0;
  if (!doc.InsertParagraphBreakById(p.Caret->NodeId, p.CaretOffset, p.Caret->NodeId, p.CaretOffset, caret,
                                    caretOffset))
    return false;
  first = doc.FindNodeById(firstId);
  THtmlNode* second = FindParagraphBlock(caret);
  // The blocks go in front of the second half, in its parent. That puts them between the halves
  // only if both are distinct children of the same parent.
  if (first == nullptr || second == nullptr || second == first || second->Parent != first->Parent) return false;
  THtmlNode* parent = second->Parent;
  // Inline runs gather into paragraphs; blocks stand alone.
  std::vector<std::unique_ptr<THtmlNode>> blocks;
  THtmlNode* open = nullptr;
  for (auto& n : p.Nodes) {
    // Blanks between blocks would otherwise become empty paragraphs; inside an open paragraph they
    // separate words and are kept.
    if (IsBlankTextNode(n.get()) && open == nullptr) continue;
    if (IsFragmentBlockElement(n.get())) {
      // A block ends the current run, so text, b, div, text becomes p(text, b), div, p(text).
      open = nullptr;
      blocks.push_back(std::move(n));
      continue;
    }
    if (open == nullptr) {
      blocks.push_back(NewElement(u"p"));
      // The pointer stays valid while blocks grows: the vector moves the owning pointers, not the
      // nodes.
      open = blocks.back().get();
    }
    open->AppendChild(std::move(n));
  }
  p.Nodes.clear();
  if (blocks.empty()) return false;
  // A break inside a list item gives two items, so whatever goes between them must be an item as
  // well. A paragraph is renamed, an existing item stays, and another block, say a table, is
  // wrapped in a new item.
  if ((IsTag(parent, u"ul") || IsTag(parent, u"ol")) && IsTag(second, u"li")) {
    for (auto& b : blocks) {
      if (IsTag(b.get(), u"p")) {
        b->TagName = u"li";
      } else if (!IsTag(b.get(), u"li")) {
        auto li = NewElement(u"li");
        li->AppendChild(std::move(b));
        b = std::move(li);
      }
    }
  }
  int32_t at = IndexOfChild(second);
  THtmlNode* last = nullptr;
  for (auto& b : blocks) last = InsertChildAt(parent, at++, std::move(b));
  if (!HasMeaningfulContent(first)) DeleteFromParent(first);
  p.Caret = nullptr;
  p.CaretOffset = 0;
  if (HasMeaningfulContent(second)) {
    p.Caret = FindFirstNonEmptyTextNode(second);
    // Second half without text (an image, say): its first position instead of no caret.
    if (p.Caret == nullptr) p.Caret = FirstEditorPositionNode(second);
  } else {
    // Read again because removing the first half may have shifted it. Once the second half is
    // gone, this is the index just behind the last pasted block.
    const int32_t where = IndexOfChild(second);
    DeleteFromParent(second);
    if (THtmlNode* t = FindLastContentTextNode(last)) {
      p.Caret = t;
      p.CaretOffset = static_cast<int32_t>(t->Text.size());
    } else {
      // A paste that ends without text, such as a lone hr, has no place for the caret, so an empty
      // paragraph is added behind it.
      THtmlNode* para = InsertChildAt(parent, where, NewElement(u"p"));
      p.Caret = AppendPlaceholder(para);
    }
  }
  parent->SyntaxModified = true;
  ClearScaffoldMarksUpward(parent);
  doc.AssignNodeIds(parent);
  doc.MarkModified();
  return p.Caret != nullptr;
}

}  // namespace

// Decides three things: whether a paste goes in as blocks, which pasted nodes stand outside a
// gathered paragraph, and where a copy stops climbing through inline parents. A change to the list
// affects all three.
bool IsFragmentBlockElement(const THtmlNode* ANode) {
  return ANode != nullptr && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName,
                        {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"div", u"dl", u"dt",
                         u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4",
                         u"h5", u"h6", u"header", u"hr", u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section",
                         u"table", u"ul"});
}

// Cleans the given node and everything below it. The node itself is never removed, only its
// children are tested for that, so the caller passes the wrapper and not a pasted node.
void SanitizeClipboardNode(THtmlNode* ANode) {
  if (ANode == nullptr) return;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    n->SyntaxModified = true;
    if (n->Kind == hnElement) SanitizeElement(n);
    // Unwanted children go before the rest are pushed, so no pointer to a destroyed node reaches
    // the stack.
    std::erase_if(n->Children,
                  [](const std::unique_ptr<THtmlNode>& c) { return IsPassive(c.get()) || IsRemovedElement(c.get()); });
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

// Reduces a style to a form in which the forbidden words can be found by plain search: comments,
// escapes, blanks and case are resolved. The result serves the check alone and is not written back
// to the element.
std::u16string NormalizeStyleForCheck(std::u16string_view AStyle) {
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  const std::u16string_view s = AStyle;
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
      const size_t close = s.find(u"*/", i + 2);
      if (close != std::u16string_view::npos) {
        i = close + 2;
      } else if (i + 2 < s.size()) {
        i = s.size() - 1;  // the last character is read as ordinary text
        if (s[i] > 0x20) out += s[i];
        ++i;
      } else {
        i = s.size();
      }
      continue;
    }
    if (c == u'\\') {
      size_t j = i + 1;
      uint32_t cp = 0;
      int digits = 0;
      // A CSS escape has at most six hex digits, so cp stays within 24 bits and cannot overflow.
      while (j < s.size() && digits < 6 && hex(s[j]) >= 0) {
        cp = cp * 16 + static_cast<uint32_t>(hex(s[j]));
        ++j;
        ++digits;
      }
      if (digits > 0) {
        // One blank after the digits belongs to the escape: "ex\70 ression" gives 0x70, the letter
        // p, and reads as "expression".
        if (j < s.size() && s[j] <= 0x20) ++j;
        if (cp >= 1 && cp <= 0xFFFF) out += static_cast<char16_t>(cp);
        i = j;
      } else if (i + 1 >= s.size()) {
        i = s.size();
      } else if (s[i + 1] == u'\n' || s[i + 1] == u'\f' || s[i + 1] == u'\r') {
        i += 2;
      } else {
        out += s[i + 1];
        i += 2;
      }
      continue;
    }
    if (c > 0x20) out += c;
    ++i;
  }
  // Done last so that capitals produced by escapes are lowered too: "\55" gives U and then u.
  for (char16_t& ch : out) ch = AsciiLowerChar(ch);
  return out;
}

// Walks in document order, so the wrapper is met before an element inside it that carries the same
// attribute.
THtmlNode* FindClipboardFragmentRoot(THtmlNode* ANode) {
  if (ANode == nullptr) return nullptr;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-editor-clipboard-fragment-root"), u"1")) return n;
    // Pushed from last to first, so that the first child is popped next.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return nullptr;
}

// Searches in document order. Text made of blanks alone counts as non-empty here, unlike in
// IsBlankTextNode.
THtmlNode* FindFirstNonEmptyTextNode(THtmlNode* ANode) {
  if (ANode == nullptr) return nullptr;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText && !n->Text.empty()) return n;
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return nullptr;
}

// Writes the range as HTML, with the two partly covered leaves cut at their offsets. Returns false
// with an empty result if the range is empty or does not resolve to leaves of this document.
// APreserveContainer keeps the enclosing block's own tag when the range lies within one block.
bool THtmlDomDocument::SerializeEditorRangeFragmentById(uint64_t AStartNodeId, int32_t AStartOffset,
                                                        uint64_t AEndNodeId, int32_t AEndOffset,
                                                        std::u16string& AHtmlFragment, bool APreserveContainer) {
  AHtmlFragment.clear();
  uint64_t sid = 0, eid = 0;
  TCopyState st;
  if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sid, st.StartOffset, eid,
                                st.EndOffset))
    return false;
  THtmlNode* start = FindNodeById(sid);
  THtmlNode* end = FindNodeById(eid);
  if (start == nullptr || end == nullptr || !IsLeaf(start) || !IsLeaf(end)) return false;
  std::vector<THtmlNode*> stack{Root()};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // The whole document is numbered in one walk, which lets range membership be decided by
    // comparing integers.
    st.AllIndex.emplace(n, static_cast<int32_t>(st.AllNodes.size()));
    st.AllNodes.push_back(n);
    if (IsLeaf(n)) {
      st.LeafIndex.emplace(n, static_cast<int32_t>(st.Leaves.size()));
      st.Leaves.push_back(n);
      if (n->Kind != hnText) continue;  // not into an atom
    }
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  const auto leafOf = [&](const THtmlNode* n) {
    const auto it = st.LeafIndex.find(n);
    return it == st.LeafIndex.end() ? -1 : it->second;
  };
  st.StartLeaf = leafOf(start);
  st.EndLeaf = leafOf(end);
  if (st.StartLeaf < 0 || st.EndLeaf < st.StartLeaf) return false;
  if (st.StartLeaf == st.EndLeaf && st.StartOffset >= st.EndOffset) return false;
  if (st.StartOffset < 0 || st.StartOffset > LeafLength(start) || st.EndOffset < 0 || st.EndOffset > LeafLength(end))
    return false;
  // Both keys exist, because a leaf found in LeafIndex was entered in AllIndex in the same step.
  st.StartIndex = st.AllIndex[start];
  st.EndIndex = st.AllIndex[end];
  if (st.EndIndex < st.StartIndex) return false;
  // The end's ancestors, itself included, go into a set; the first node of the start's own line
  // found there is the lowest common ancestor.
  std::unordered_set<const THtmlNode*> endLine;
  for (const THtmlNode* n = end; n != nullptr; n = n->Parent) endLine.insert(n);
  THtmlNode* common = start;
  while (common != nullptr && endLine.count(common) == 0) common = common->Parent;
  if (common == nullptr) return false;
  // Common is text only when both ends lie in the same text node. Climbing to just below the block
  // keeps the inline formatting: "wor" copied out of a bold word comes with its b element.
  if (common->Kind == hnText)
    while (common->Parent != nullptr && common->Parent->Kind == hnElement && !IsFragmentBlockElement(common->Parent))
      common = common->Parent;
  THtmlNode container(hnDocument);
  std::unique_ptr<THtmlNode> clone = CloneEditorRange(st, common);
  if (clone == nullptr) return false;
  THtmlNode* c = container.AppendChild(std::move(clone));
  // Without its block, a piece of a paragraph is copied as inline content, which a later paste
  // puts into the running text instead of starting a paragraph.
  if (!APreserveContainer && IsFragmentBlockElement(c)) {
    // Owned keeps the detached block alive while its children move up into the container.
    auto owned = container.DetachChild(c);
    MoveAllChildren(owned.get(), &container);
  }
  AHtmlFragment = SerializeHtmlNode(&container, false, false);
  return !AHtmlFragment.empty();
}

// Replaces the range with cleaned HTML and reports the new caret. The fragment is parsed, cleaned
// and found to hold something before the range is deleted, so a paste of nothing but a script
// element returns false with the selection still there. On failure the caret stays null with
// offset 0.
bool THtmlDomDocument::ReplaceEditorRangeWithHtmlFragmentById(uint64_t AStartNodeId, int32_t AStartOffset,
                                                              uint64_t AEndNodeId, int32_t AEndOffset,
                                                              std::u16string_view AHtmlFragment,
                                                              THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  if (TrimmedView(AHtmlFragment).empty()) return false;
  std::u16string wrapped = u"<html><body><div data-zef-editor-clipboard-fragment-root=\"1\">";
  wrapped += AHtmlFragment;
  wrapped += u"</div></body></html>";
  auto temp = ParseHtmlDocument(wrapped);
  THtmlNode* root = FindClipboardFragmentRoot(temp->Root());
  if (root == nullptr) return false;
  SanitizeClipboardNode(root);
  for (int i = root->Attributes.IndexOfName(u"data-zef-editor-clipboard-fragment-root"); i >= 0;
       i = root->Attributes.IndexOfName(u"data-zef-editor-clipboard-fragment-root"))
    root->Attributes.Delete(static_cast<size_t>(i));
  TPasteState p;
  p.Document = this;
  // From here the nodes belong to the paste state, not to the temporary document, which is
  // destroyed on return.
  p.Nodes = std::move(root->Children);
  root->Children.clear();
  while (!p.Nodes.empty() && IsBlankTextNode(p.Nodes.front().get())) p.Nodes.erase(p.Nodes.begin());
  while (!p.Nodes.empty() && IsBlankTextNode(p.Nodes.back().get())) p.Nodes.pop_back();
  if (p.Nodes.empty()) return false;
  for (auto& n : p.Nodes) {
    // The old parent is the wrapper, which goes away with the temporary document.
    n->Parent = nullptr;
    ClearNodeIds(n.get());
  }
  // One block at the top level is enough: "text" followed by a p goes in as blocks. A block nested
  // in an inline element does not count.
  const bool asBlocks = std::any_of(p.Nodes.begin(), p.Nodes.end(),
                                    [](const std::unique_ptr<THtmlNode>& n) { return IsFragmentBlockElement(n.get()); });
  uint64_t sid = 0, eid = 0;
  int32_t so = 0, eo = 0;
  if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sid, so, eid, eo)) return false;
  // An empty range is already a caret. Otherwise, replacing the range with empty text deletes it
  // and returns the caret left behind.
  if (sid == eid && so == eo) {
    p.Caret = FindNodeById(sid);
    p.CaretOffset = so;
  } else if (!ReplaceEditorRangeById(sid, so, eid, eo, u"", p.Caret, p.CaretOffset)) {
    return false;
  }
  if (p.Caret == nullptr) return false;
  // An atom has no text to split, so a placeholder is set beside it, behind it for offset 1 and
  // before it for offset 0. InsertInline then puts the paste in the placeholder's stead.
  if (IsEditorAtomNode(p.Caret)) {
    THtmlNode* atom = p.Caret;
    THtmlNode* parent = atom->Parent;
    const int32_t i = IndexOfChild(atom);
    if (parent == nullptr || i < 0) return false;
    p.Caret = InsertPlaceholder(parent, p.CaretOffset > 0 ? i + 1 : i);
    p.CaretOffset = 0;
    // The id is needed right away, since InsertBlocks passes the caret to the paragraph break by
    // NodeId.
    AssignNodeIds(parent);
    MarkModified();
    if (p.Caret == nullptr || p.Caret->NodeId == 0) return false;
  }
  const bool ok = asBlocks ? InsertBlocks(p) : InsertInline(p);
  if (!ok) return false;
  ACaretNode = p.Caret;
  ACaretOffset = p.CaretOffset;
  return true;
}
