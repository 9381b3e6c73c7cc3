// Editor positions: atoms, excluded elements, placeholders and scaffold chains, the shared
// tree routines of the editing operations, and the resolving of positions.
#include <algorithm>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"

using namespace zef::html::detail;

namespace {

// This character lies above 0x20, so TrimmedView does not strip it: a text made of it alone is not
// blank to IsBlankText, and HasMeaningfulContent has to turn it into a space first.
constexpr char16_t kNbsp = 0x00A0;

// Work counters of the anchoring pass, one set per thread; EnsureEditorCaretAnchors resets them
// before it runs.
thread_local TAnchorWork tAnchorWork;

using zef::html::detail::IsTag;

// Any value but "1" leaves the element unmarked, so an empty attribute or "true" does not count.
bool IsMarked(const THtmlNode* n, std::u16string_view attr) {
  return n != nullptr && n->Kind == hnElement && AsciiSameText(n->Attr(attr), u"1");
}

bool IsEditorPlaceholder(const THtmlNode* n) { return IsMarked(n, u"data-zef-editor-placeholder"); }

bool IsBlankText(std::u16string_view s) { return TrimmedView(s).empty(); }

bool HasElementChild(const THtmlNode* n, std::u16string_view tag) {
  for (const auto& c : n->Children)
    if (IsTag(c.get(), tag)) return true;
  return false;
}

// First (forward) or last position node of the subtree, skipping excluded elements.
THtmlNode* EdgePositionNode(THtmlNode* top, bool forward) {
  if (top == nullptr) return nullptr;
  // The explicit stack keeps deeply nested markup from using up the call stack.
  std::vector<THtmlNode*> stack{top};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // This test comes before the atom test, so an img with contenteditable="false" is no position.
    // Empty and blank texts, on the other hand, do count as positions.
    if (IsEditorExcludedElement(n)) continue;
    if (n->Kind == hnText || IsEditorAtomNode(n)) return n;
    if (n->Kind != hnElement && n->Kind != hnDocument) continue;
    // The last child pushed is the first popped. Going forward the children are pushed in reverse
    // so that the first one is searched first; going backward they are pushed in order so that the
    // last one is.
    if (forward)
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    else
      for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return nullptr;
}

// The highest offset a position node accepts. An atom has two places: 0 is before it and 1 is
// after it.
int32_t PositionEnd(const THtmlNode* n) { return n->Kind == hnText ? static_cast<int32_t>(n->Text.size()) : 1; }

// One position to a text or atom position; false when it does not resolve.
bool ResolveEditorPosition(THtmlDomDocument& doc, uint64_t id, int32_t offset, THtmlNode*& outNode, int32_t& outOffset) {
  outNode = nullptr;
  outOffset = 0;
  THtmlNode* n = doc.FindNodeById(id);
  if (n == nullptr || !IsNodeInDocument(&doc, n) || offset < 0) return false;
  if (n->Kind == hnText) {
    // The offset may equal the length, which is the caret after the last character: "abc" takes 0
    // to 3.
    if (static_cast<size_t>(offset) > n->Text.size()) return false;
    outNode = n;
    outOffset = offset;
    return true;
  }
  // Atoms are handled before containers because a picture can have children, yet its offset still
  // means before or after it and not a gap between them.
  if (IsEditorAtomNode(n)) {
    if (offset > 1) return false;
    outNode = n;
    outOffset = offset;
    return true;
  }
  if (n->Kind != hnElement && n->Kind != hnDocument) return false;
  if (static_cast<size_t>(offset) > n->Children.size()) return false;
  THtmlNode* container = n;
  // For a container the offset names a gap between children: 0 is before the first, and 2 of 3
  // lies between the second and the third.
  size_t gap = static_cast<size_t>(offset);
  // The child already searched while climbing: it holds no position, so it is not searched again.
  const THtmlNode* searched = nullptr;
  for (;;) {
    // Content after the gap wins, at its start. In a p holding "ab" and a br, offset 1 gives the
    // br at 0.
    for (size_t i = gap; i < container->Children.size(); ++i) {
      if (container->Children[i].get() == searched) continue;
      if (THtmlNode* r = EdgePositionNode(container->Children[i].get(), true)) {
        outNode = r;
        outOffset = 0;
        return true;
      }
    }
    // With nothing after the gap, the nearest content before it is taken at its end. In a p
    // holding "ab" and a br, offset 2 gives the br at 1.
    for (size_t i = gap; i-- > 0;) {
      if (container->Children[i].get() == searched) continue;
      if (THtmlNode* r = EdgePositionNode(container->Children[i].get(), false)) {
        outNode = r;
        outOffset = PositionEnd(r);
        return true;
      }
    }
    THtmlNode* parent = container->Parent;
    const int32_t index = IndexOfChild(container);
    if (parent == nullptr || index < 0) return false;
    const size_t count = container->Children.size();
    // The gap is carried to the parent on the side where it stood. For a container at index 2 with
    // 3 children, gap 3 becomes 3 (after it) and any lower gap becomes 2 (before it). An empty
    // container counts as before.
    const size_t newGap = static_cast<size_t>(index) + ((gap == count && count >= 1) ? 1 : 0);
    searched = container;
    container = parent;
    gap = newGap;
    // The climb can reach an atom when it began inside one, as with the img of a picture. An
    // atom's inside holds no positions, so the search ends at its near or far side.
    if (IsEditorAtomNode(container)) {
      outNode = container;
      outOffset = gap >= 1 ? 1 : 0;
      return true;
    }
  }
}

// Appends the scaffold chain (outermost first) to the node; the cells of its row are `cells`
// copies of the last tag. The outermost element carries the scaffold marker, every innermost
// element a placeholder.
void AppendScaffold(THtmlNode* node, std::initializer_list<std::u16string_view> chain, int32_t cells = 1) {
  THtmlNode* parent = node;
  size_t k = 0;
  for (std::u16string_view tag : chain) {
    const bool last = ++k == chain.size();
    // Repetition applies to the last tag alone: the chain tr, th with 3 cells gives one tr holding
    // three th, each with its own placeholder.
    for (int32_t copy = 0; copy < (last ? cells : 1); ++copy) {
      THtmlNode* e = parent->AppendChild(NewElement(tag));
      // The parent still equals the node just on the outermost level, since it moves down after
      // each element that is not the last of the chain.
      if (parent == node) e->Attributes.Add(u"data-zef-editor-scaffold", u"1");
      if (last) AppendPlaceholder(e);
      else parent = e;
    }
  }
}

// Grids of the tables met during one anchoring pass, each built once.
struct TTableCoverage {
  // Stays false when no grid could be built. Rows then count as not covered and new rows get a
  // single cell.
  bool Valid = false;
  int32_t ColumnCount = 0;
  std::vector<THtmlNode*> Rows;  // sorted, for lookup
};

class TAnchorPass {
 public:
  // Counts the nodes that received an anchor, not the elements added: a whole tbody, tr, td chain
  // adds one.
  int32_t Count = 0;

  void Run(THtmlNode* root) {
    // Post-order without recursion; each frame keeps a copy of the children it had on entry,
    // so nodes added below are not visited again, and whether any of them has caret content.
    struct TFrame {
      THtmlNode* Node;
      std::vector<THtmlNode*> Kids;
      size_t Next = 0;
      bool ChildContent = false;
    };
    if (root == nullptr || IsEditorExcludedElement(root)) return;
    std::vector<TFrame> stack;
    auto push = [&](THtmlNode* n) {
      TFrame f{n, {}, 0, false};
      f.Kids.reserve(n->Children.size());
      for (const auto& c : n->Children) f.Kids.push_back(c.get());
      stack.push_back(std::move(f));
    };
    push(root);
    bool lastContent = false;
    while (!stack.empty()) {
      TFrame& f = stack.back();
      if (f.Next < f.Kids.size()) {
        THtmlNode* c = f.Kids[f.Next++];
        ++tAnchorWork.Visits;
        // Because an excluded child reports no content, a paragraph holding nothing else still
        // receives a placeholder.
        if (IsEditorExcludedElement(c)) continue;  // no content, left alone
        if (c->Kind == hnText) {
          f.ChildContent = f.ChildContent || !IsBlankText(c->Text);
          continue;
        }
        if (c->Kind != hnElement) continue;
        // Pushing may reallocate the stack and leave f dangling, so nothing may use f between this
        // call and the next turn of the loop.
        push(c);
        continue;
      }
      // All children are finished by now, so an anchor placed deeper already counts as content
      // here and the ancestors do not get a second one.
      lastContent = Finish(f.Node, f.ChildContent);
      stack.pop_back();
      if (!stack.empty()) stack.back().ChildContent = stack.back().ChildContent || lastContent;
    }
  }

 private:
  std::unordered_map<const THtmlNode*, TTableCoverage> FTables;

  const TTableCoverage& Coverage(THtmlNode* table) {
    auto it = FTables.find(table);
    if (it != FTables.end()) return it->second;
    TTableCoverage c;
    TTableLogicalGrid grid;
    ++tAnchorWork.Grids;
    c.Valid = BuildTableLogicalGrid(table, grid);
    c.ColumnCount = grid.ColumnCount;
    // A table without a valid grid is cached as well, so its other rows and sections do not
    // trigger another attempt.
    if (c.Valid) {
      c.Rows = std::move(grid.Rows);
      std::sort(c.Rows.begin(), c.Rows.end());
    }
    // References into an unordered_map survive later insertions, so the result stays usable while
    // further tables are added.
    return FTables.emplace(table, std::move(c)).first->second;
  }

  // A row without cells of a table with a grid: every slot of a valid grid is covered.
  bool IsRowCoveredBySpans(THtmlNode* row) {
    // Such a row is legitimate when cells above span into it. If the first row's cells all have
    // rowspan 2, the second row has no free slot, and a new td would stick out of the grid.
    if (!TableRowCells(row).empty()) return false;
    THtmlNode* table = FindAncestorByTags(row->Parent, {u"table"});
    if (table == nullptr) return false;
    const TTableCoverage& c = Coverage(table);
    return c.Valid && c.ColumnCount >= 1 && std::binary_search(c.Rows.begin(), c.Rows.end(), row);
  }

  // A row added to an empty section of a table with a grid gets as many cells as the grid has
  // columns, so that the table keeps its grid.
  int32_t SectionCells(THtmlNode* section) {
    THtmlNode* table = FindAncestorByTags(section->Parent, {u"table"});
    if (table == nullptr) return 1;
    const TTableCoverage& c = Coverage(table);
    // In a table with 3 columns an empty tbody gets a row of 3 cells. Without a table or a valid
    // grid, one cell is enough.
    return c.Valid ? std::max(c.ColumnCount, 1) : 1;
  }

  // The anchors of one node once its children are done; answers whether it has caret content.
  bool Finish(THtmlNode* n, bool childContent) {
    if (IsEditorAtomNode(n) || IsEditorPlaceholder(n)) return true;
    if (childContent) return true;
    // Blocks that take text directly, td and li among them, need just a placeholder. It goes after
    // existing children such as blank text or empty inline elements.
    if (n->Kind == hnElement && IsCaretBlockElement(n)) {
      AppendPlaceholder(n);
      ++Count;
      return true;
    }
    const std::u16string_view t = n->TagName;
    if (n->Kind == hnDocument) {
      // The html element was finished before the document, so no p is added beside it. The body
      // test under html works the same way.
      if (HasElementChild(n, u"html")) return false;
      AppendScaffold(n, {u"p"});
    } else if (AsciiMatchText(t, {u"ul", u"ol"})) {
      AppendScaffold(n, {u"li"});
    } else if (AsciiSameText(t, u"dl")) {
      AppendScaffold(n, {u"dd"});
    } else if (AsciiSameText(t, u"table")) {
      AppendScaffold(n, {u"tbody", u"tr", u"td"});
    } else if (AsciiSameText(t, u"thead")) {
      AppendScaffold(n, {u"tr", u"th"}, SectionCells(n));
    } else if (AsciiMatchText(t, {u"tbody", u"tfoot"})) {
      AppendScaffold(n, {u"tr", u"td"}, SectionCells(n));
    } else if (AsciiSameText(t, u"tr")) {
      // A row filled by spans stays empty and reports no content of its own.
      if (IsRowCoveredBySpans(n)) return false;
      AppendScaffold(n, {u"td"});
    } else if (AsciiSameText(t, u"body")) {
      AppendScaffold(n, {u"p"});
    } else if (AsciiSameText(t, u"html")) {
      if (HasElementChild(n, u"body")) return false;
      AppendScaffold(n, {u"body", u"p"});
    } else {
      // Inline and unknown elements get no anchor but report none either, so the next enclosing
      // block supplies it: in a p holding an empty b, the placeholder goes into the p after the b.
      return false;
    }
    ++Count;
    return true;
  }
};

}  // namespace

namespace zef::html::detail {

const TAnchorWork& LastAnchorWork() { return tAnchorWork; }

bool IsTag(const THtmlNode* ANode, std::u16string_view ATag) {
  return ANode != nullptr && ANode->Kind == hnElement && AsciiSameText(ANode->TagName, ATag);
}

bool IsCellTag(const THtmlNode* ANode) {
  return ANode != nullptr && ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, {u"td", u"th"});
}

// Strips everything up to 0x20, control characters included, from both ends. The result is a view
// into the argument's characters and must not outlive them; blank input gives an empty view.
std::u16string_view TrimmedView(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 0x20) ++b;
  while (e > b && s[e - 1] <= 0x20) --e;
  return s.substr(b, e - b);
}

int32_t IndexOfChild(const THtmlNode* AChild) {
  if (AChild == nullptr || AChild->Parent == nullptr) return -1;
  const auto& kids = AChild->Parent->Children;
  const size_t count = kids.size();
  const auto remember = [AChild](size_t AIndex) {
    // Relaxed order is enough because a hint is checked against the child list before it is used.
    AChild->IndexHint.store(static_cast<uint32_t>(AIndex), std::memory_order_relaxed);
    return static_cast<int32_t>(AIndex);
  };
  ++TreeWork().ChildSteps;
  const uint32_t hint = AChild->IndexHint.load(std::memory_order_relaxed);
  // Insertions and removals do not update the hints of the siblings. A stale hint fails this
  // comparison and the search below corrects it.
  if (hint < count && kids[hint].get() == AChild) return static_cast<int32_t>(hint);
  // Edits work near the caret: a few steps from both ends find a child close to either end (the
  // paragraph typed last). Past those, one pass teaches every sibling its place, so asking for
  // each child of a wide list in turn costs a single scan.
  constexpr size_t kNearEndSteps = 32;
  // With 100 children this looks at indexes 0 to 31 and 99 to 68. In a list of up to 64 it reaches
  // every child, so the full pass then runs just for a child its parent does not hold.
  for (size_t lo = 0, hi = count; lo < hi && lo < kNearEndSteps; ++lo) {
    ++TreeWork().ChildSteps;
    if (kids[lo].get() == AChild) return remember(lo);
    if (kids[--hi].get() == AChild) return remember(hi);
  }
  int32_t found = -1;
  // The loop goes on after the match on purpose, so that the siblings behind it get their hints
  // too.
  for (size_t i = 0; i < count; ++i) {
    ++TreeWork().ChildSteps;
    kids[i]->IndexHint.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
    if (kids[i].get() == AChild) found = static_cast<int32_t>(i);
  }
  return found;
}

bool DeleteFromParent(THtmlNode* AChild) {
  const int32_t i = IndexOfChild(AChild);
  if (i < 0) return false;
  auto& kids = AChild->Parent->Children;
  // The parent owns its children, so this destroys the child with its whole subtree. Callers must
  // not use AChild or its descendants once true is returned.
  kids.erase(kids.begin() + i);
  return true;
}

std::unique_ptr<THtmlNode> NewElement(std::u16string_view ATag) {
  auto e = std::make_unique<THtmlNode>(hnElement);
  e->TagName = ATag;
  e->SyntaxModified = true;
  return e;
}

std::unique_ptr<THtmlNode> NewText(std::u16string_view AText) {
  auto t = std::make_unique<THtmlNode>(hnText);
  t->Text = AText;
  t->SyntaxModified = true;
  return t;
}

THtmlNode* InsertChildAt(THtmlNode* AParent, int32_t AIndex, std::unique_ptr<THtmlNode> AChild) {
  const int32_t count = static_cast<int32_t>(AParent->Children.size());
  // Out-of-range indexes are clamped: -1 inserts at the front, and anything past the end appends.
  const int32_t i = std::clamp(AIndex, 0, count);
  AChild->Parent = AParent;
  // The pointer is taken before the move, which leaves AChild empty.
  THtmlNode* raw = AChild.get();
  AParent->Children.insert(AParent->Children.begin() + i, std::move(AChild));
  return raw;
}

}  // namespace zef::html::detail

bool IsEditorAtomNode(const THtmlNode* ANode) {
  if (ANode == nullptr || ANode->Kind != hnElement) return false;
  if (AsciiMatchText(ANode->TagName, {u"br", u"hr", u"picture"})) return true;
  if (!AsciiSameText(ANode->TagName, u"img")) return false;
  const THtmlNode* p = ANode->Parent;
  // An img inside a picture is not an atom of its own: the picture already is one, and counting
  // both would give one image two sets of positions.
  return p == nullptr || p->Kind != hnElement || !AsciiSameText(p->TagName, u"picture");
}

bool IsEditorExcludedElement(const THtmlNode* ANode) {
  if (ANode == nullptr || ANode->Kind != hnElement) return false;
  if (AsciiMatchText(ANode->TagName, {u"head", u"style", u"script", u"title", u"meta", u"link", u"base", u"template"}))
    return true;
  // Judges this element alone. Content below it is left out because the position walks do not
  // descend into an excluded element.
  return AsciiSameText(ANode->Attr(u"contenteditable"), u"false");
}

bool IsNodeInDocument(const THtmlDomDocument* ADocument, const THtmlNode* ANode) {
  if (ADocument == nullptr || ANode == nullptr) return false;
  const THtmlNode* n = ANode;
  while (n->Parent != nullptr) n = n->Parent;
  return n == ADocument->Root();
}

// Appends in document order to whatever the list already holds. Excluded elements and empty texts
// are not filtered out, so this set is wider than that of the position walks.
void CollectTextNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList) {
  if (ANode == nullptr) return;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) AList.push_back(n);
    if (n->Kind != hnElement && n->Kind != hnDocument) continue;
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

void CollectAllNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList) {
  if (ANode == nullptr) return;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    AList.push_back(n);
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

THtmlNode* FirstEditorPositionNode(THtmlNode* ANode) { return EdgePositionNode(ANode, true); }
THtmlNode* LastEditorPositionNode(THtmlNode* ANode) { return EdgePositionNode(ANode, false); }

// Narrower than IsCaretBlockElement: td, dd or section can hold the caret but are not paragraphs
// here.
bool IsParagraphBlock(const THtmlNode* ANode) {
  return ANode != nullptr && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName,
                        {u"p", u"div", u"li", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
}

THtmlNode* FindParagraphBlock(THtmlNode* ANode) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (IsParagraphBlock(n)) return n;
  return nullptr;
}

// Lists, table sections, rows, body and html are absent because a placeholder directly inside them
// would be misplaced; the anchoring pass gives them a scaffold instead.
bool IsCaretBlockElement(const THtmlNode* ANode) {
  return ANode != nullptr && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName,
                        {u"address", u"article", u"aside", u"blockquote", u"caption", u"center", u"dd", u"details",
                         u"dialog", u"div", u"dt", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1",
                         u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"li", u"main", u"nav", u"p", u"pre",
                         u"section", u"summary", u"td", u"th"});
}

// Returns the text inside the new span, not the span, so that the caret can be put there. No node
// ids are assigned here; EnsureEditorCaretAnchors and EnsureEditableTextNode do that after
// inserting.
THtmlNode* InsertPlaceholder(THtmlNode* AParent, int32_t AIndex) {
  if (AParent == nullptr) return nullptr;
  auto span = NewElement(u"span");
  span->Attributes.Add(u"data-zef-editor-placeholder", u"1");
  span->Attributes.Add(u"style", u"color:transparent");
  THtmlNode* text = span->AppendChild(NewText(std::u16string(1, kNbsp)));
  InsertChildAt(AParent, AIndex, std::move(span));
  return text;
}

THtmlNode* AppendPlaceholder(THtmlNode* AParent) {
  if (AParent == nullptr) return nullptr;
  return InsertPlaceholder(AParent, static_cast<int32_t>(AParent->Children.size()));
}

THtmlNode* FindPlaceholderAncestor(THtmlNode* ANode) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (IsEditorPlaceholder(n)) return n;
  return nullptr;
}

// The no-break space counts as non-blank, so a placeholder still holding it stays; one whose text
// was emptied or is plain whitespace goes. ANode itself is not removed even if it is a
// placeholder.
void RemoveBlankPlaceholders(THtmlNode* ANode) {
  if (ANode == nullptr) return;
  // Post-order: every node learns from its children whether its subtree has non-blank text,
  // then drops its blank placeholder children. A drop never changes an ancestor's answer.
  struct TFrame {
    THtmlNode* Node;
    size_t Next = 0;
    bool NonBlank = false;
    std::vector<uint8_t> KidNonBlank;
  };
  std::vector<TFrame> stack;
  stack.push_back({ANode, 0, false, {}});
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      THtmlNode* c = f.Node->Children[f.Next++].get();
      // A child without children is judged on the spot and needs no frame. An empty placeholder
      // span is recorded as blank here and dropped with its siblings' check.
      if (c->Children.empty()) {
        const bool nb = c->Kind == hnText && !IsBlankText(c->Text);
        f.KidNonBlank.push_back(nb);
        f.NonBlank = f.NonBlank || nb;
        continue;
      }
      stack.push_back({c, 0, false, {}});
      continue;
    }
    THtmlNode* n = f.Node;
    const bool nonBlank = f.NonBlank;
    // The flags are moved out before the pop destroys the frame that owns them.
    std::vector<uint8_t> kids = std::move(f.KidNonBlank);
    stack.pop_back();
    size_t k = 0;
    std::erase_if(n->Children, [&](const std::unique_ptr<THtmlNode>& c) {
      // The flags were recorded in child order, one per child, so k must advance for kept and
      // dropped children alike.
      const bool nonBlankKid = kids[k++] != 0;
      return !nonBlankKid && IsEditorPlaceholder(c.get());
    });
    if (!stack.empty()) {
      stack.back().KidNonBlank.push_back(nonBlank);
      stack.back().NonBlank = stack.back().NonBlank || nonBlank;
    }
  }
}

// True for a placeholder with its no-break space, unlike HasMeaningfulContent, which skips
// placeholders.
bool HasNonBlankText(const THtmlNode* ANode) {
  if (ANode == nullptr) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText && !IsBlankText(n->Text)) return true;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

// Applies the content rules of the anchoring pass without changing the tree: non-blank text, atoms
// and placeholders count, while excluded elements do not.
bool HasCaretContent(const THtmlNode* ANode) {
  if (ANode == nullptr) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (IsEditorExcludedElement(n)) continue;
    if (n->Kind == hnText) {
      if (!IsBlankText(n->Text)) return true;
      continue;
    }
    if (IsEditorAtomNode(n) || IsEditorPlaceholder(n)) return true;
    if (n->Kind != hnElement && n->Kind != hnDocument) continue;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

bool HasMeaningfulContent(const THtmlNode* ANode) {
  if (ANode == nullptr || ANode->Kind == hnDocument) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    switch (n->Kind) {
      case hnElement:
        if (IsEditorPlaceholder(n)) break;
        // Lists and tables count even when empty, since their structure is content in itself.
        if (IsEditorAtomNode(n) || AsciiMatchText(n->TagName, {u"ul", u"ol", u"dl", u"table"})) return true;
        for (const auto& c : n->Children) stack.push_back(c.get());
        break;
      case hnText: {
        std::u16string t = n->Text;
        // Works on a copy so that no-break spaces can count as blank here without touching the
        // document.
        std::replace(t.begin(), t.end(), kNbsp, u' ');
        if (!IsBlankText(t)) return true;
        break;
      }
      case hnRawText:
        if (!n->Text.empty()) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

bool OrderTextRange(const THtmlDomDocument* ADocument, THtmlNode*& AStartNode, int32_t& AStartOffset,
                    THtmlNode*& AEndNode, int32_t& AEndOffset) {
  auto valid = [&](const THtmlNode* n, int32_t off) {
    return IsNodeInDocument(ADocument, n) && n->Kind == hnText && off >= 0 && static_cast<size_t>(off) <= n->Text.size();
  };
  if (!valid(AStartNode, AStartOffset) || !valid(AEndNode, AEndOffset)) return false;
  // Within one text just the offsets can be reversed: 5 and 2 become 2 and 5.
  if (AStartNode == AEndNode) {
    if (AEndOffset < AStartOffset) std::swap(AStartOffset, AEndOffset);
    return true;
  }
  std::vector<THtmlNode*> texts;
  CollectTextNodes(ADocument->Root(), texts);
  const auto s = std::find(texts.begin(), texts.end(), AStartNode);
  const auto e = std::find(texts.begin(), texts.end(), AEndNode);
  if (s == texts.end() || e == texts.end()) return false;
  // List positions stand for document order. Each offset is swapped along with its node, since it
  // has meaning in that text alone.
  if (e < s) {
    std::swap(AStartNode, AEndNode);
    std::swap(AStartOffset, AEndOffset);
  }
  return true;
}

std::unique_ptr<THtmlNode> CloneElementShallow(const THtmlNode* AElement) {
  if (AElement == nullptr) return nullptr;
  auto e = NewElement(AElement->TagName);
  for (const auto& a : AElement->Attributes.Items()) e->Attributes.Add(a.Name, a.Value);
  return e;
}

// Gives the child of AAncestor that contains ANode or is ANode. The result is null when ANode lies
// elsewhere or is AAncestor itself.
THtmlNode* FindChildOnPath(THtmlNode* AAncestor, THtmlNode* ANode) {
  if (AAncestor == nullptr) return nullptr;
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (n->Parent == AAncestor) return n;
  return nullptr;
}

// The target must not lie inside the source, or it would end up below itself. Moved children go
// after those the target already has.
void MoveAllChildren(THtmlNode* ASource, THtmlNode* ATarget) {
  if (ASource == nullptr || ATarget == nullptr || ASource == ATarget) return;
  std::vector<std::unique_ptr<THtmlNode>> kids = std::move(ASource->Children);
  ASource->Children.clear();
  for (auto& c : kids) ATarget->AppendChild(std::move(c));
}

std::vector<THtmlNode*> THtmlDomDocument::EditableTextNodes() {
  std::vector<THtmlNode*> list;
  CollectTextNodes(FRoot.get(), list);
  return list;
}

int32_t THtmlDomDocument::EditableTextNodeLogicalIndex(uint64_t ANodeId) {
  if (ANodeId == 0) return -1;
  int32_t counter = -1;
  std::vector<THtmlNode*> texts;
  CollectTextNodes(FRoot.get(), texts);
  for (const THtmlNode* t : texts) {
    // Empty texts take no number, so for "a", "" and "b" the indexes are 0, none and 1. Asking for
    // an empty text's id gives -1.
    if (t->Text.empty()) continue;
    ++counter;
    if (t->NodeId == ANodeId) return counter;
  }
  return -1;
}

int32_t THtmlDomDocument::EnsureEditorCaretAnchors() {
  tAnchorWork = {};
  TAnchorPass pass;
  pass.Run(FRoot.get());
  // Ids are assigned and the document marked modified just when something was added. Placeholders
  // count as content, so a second run on an unchanged tree adds nothing and leaves it unmodified.
  if (pass.Count > 0) {
    AssignNodeIds(FRoot.get());
    MarkModified();
  }
  return pass.Count;
}

bool THtmlDomDocument::NormalizeEditorRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                int32_t AEndOffset, uint64_t& ANormalizedStartNodeId,
                                                int32_t& ANormalizedStartOffset, uint64_t& ANormalizedEndNodeId,
                                                int32_t& ANormalizedEndOffset) {
  // Cleared first, so a failure at either end leaves zeros and not half a range.
  ANormalizedStartNodeId = 0;
  ANormalizedStartOffset = 0;
  ANormalizedEndNodeId = 0;
  ANormalizedEndOffset = 0;
  THtmlNode *s = nullptr, *e = nullptr;
  int32_t so = 0, eo = 0;
  if (!ResolveEditorPosition(*this, AStartNodeId, AStartOffset, s, so)) return false;
  // A collapsed range is resolved once, which keeps both ends identical. Start and end are not put
  // in document order here.
  if (AEndNodeId == AStartNodeId && AEndOffset == AStartOffset) {
    e = s;
    eo = so;
  } else if (!ResolveEditorPosition(*this, AEndNodeId, AEndOffset, e, eo)) {
    return false;
  }
  ANormalizedStartNodeId = s->NodeId;
  ANormalizedStartOffset = so;
  ANormalizedEndNodeId = e->NodeId;
  ANormalizedEndOffset = eo;
  return true;
}

namespace zef::html::detail {

bool ResolveNormalizedRange(THtmlDomDocument& ADocument, uint64_t AStartNodeId, int32_t AStartOffset,
                            uint64_t AEndNodeId, int32_t AEndOffset, THtmlNode*& AStart, int32_t& AStartOut,
                            THtmlNode*& AEnd, int32_t& AEndOut) {
  AStart = AEnd = nullptr;
  uint64_t sid = 0, eid = 0;
  if (!ADocument.NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sid, AStartOut, eid,
                                          AEndOut))
    return false;
  AStart = ADocument.FindNodeById(sid);
  AEnd = ADocument.FindNodeById(eid);
  return AStart != nullptr && AEnd != nullptr;
}

// Both end texts are included and may come in either order. If one is not among the document's
// texts, the list comes back empty.
bool TextNodesBetween(THtmlDomDocument& ADocument, const THtmlNode* AFirst, const THtmlNode* ASecond,
                      std::vector<THtmlNode*>& ATexts) {
  ATexts = ADocument.EditableTextNodes();
  const auto a = std::find(ATexts.begin(), ATexts.end(), AFirst);
  const auto b = std::find(ATexts.begin(), ATexts.end(), ASecond);
  if (a == ATexts.end() || b == ATexts.end()) {
    ATexts.clear();
    return false;
  }
  const auto first = std::min(a, b), last = std::max(a, b);
  // The tail goes first: erasing at the front would invalidate the iterator to the last text.
  ATexts.erase(last + 1, ATexts.end());
  ATexts.erase(ATexts.begin(), first);
  return true;
}

}  // namespace zef::html::detail

THtmlNode* THtmlDomDocument::EnsureEditableTextNode(THtmlNode* AReferenceNode) {
  if (!IsNodeInDocument(this, AReferenceNode)) return nullptr;
  // A non-empty text is returned as it is, even if it holds nothing but whitespace. An empty one
  // leads to a search of its paragraph.
  if (AReferenceNode->Kind == hnText && !AReferenceNode->Text.empty()) return AReferenceNode;
  THtmlNode* block = FindParagraphBlock(AReferenceNode);
  if (block == nullptr) return nullptr;
  // Document order, knowing whether a placeholder lies on the way down.
  std::vector<std::pair<THtmlNode*, bool>> stack{{block, FindPlaceholderAncestor(block) != nullptr}};
  while (!stack.empty()) {
    auto [n, inPlaceholder] = stack.back();
    stack.pop_back();
    // Text inside a placeholder is accepted even when blank, because it is there to hold the
    // caret; elsewhere blank text, such as indentation between tags, is passed over.
    if (n->Kind == hnText && (inPlaceholder || !IsBlankText(n->Text))) return n;
    const bool inside = inPlaceholder || IsEditorPlaceholder(n);
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back({n->Children[i].get(), inside});
  }
  THtmlNode* text = AppendPlaceholder(block);
  // The new span and text need ids before the caller can address them by id.
  AssignNodeIds(block);
  MarkModified();
  return text;
}
