// Paragraph formatting: alignment, line height, spacing and indents written into the inline
// style of the blocks that hold a selection, and the paragraph style as the blocks' tag. Mail
// HTML sets heights on cells, rows and inline elements, so the spacing also neutralises those.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

namespace {

// Counts the nodes visited by the last operation on this thread. CollectParagraphFormatBlocks
// resets it, the helpers below add to it and LastParagraphWork reads it.
thread_local TParagraphWork tParagraphWork;

constexpr double kMaxSpacingPx = 32767;
// Right limit for the stepwise indent. It is far below the spacing limit, which applies to values
// that are set directly.
constexpr double kMaxSteppedIndentPx = 1920;

// Adds cells and definition list items to the paragraph blocks, so that text lying directly in a
// td, without a paragraph around it, can be formatted too.
bool IsFormatBlock(const THtmlNode* n) {
  return IsParagraphBlock(n) || (n != nullptr && n->Kind == hnElement &&
                                 AsciiMatchText(n->TagName, {u"td", u"th", u"dd", u"dt"}));
}

bool IsCell(const THtmlNode* n) { return n->Kind == hnElement && AsciiMatchText(n->TagName, {u"td", u"th"}); }

std::u16string Num(std::string_view picture, double v) { return Utf8ToUtf16(FormatFloat(picture, v)); }

std::u16string CurrentStyle(const THtmlNode* n) { return n->Attributes.Values(u"style"); }

// The nearest ancestor-or-self of every node asked for that passes the test, remembered per
// node climbed: many blocks or texts in deep nesting climb each ancestor chain once.
class TNearestFinder {
 public:
  explicit TNearestFinder(bool (*test)(const THtmlNode*)) : FTest(test) {}
  // Climbs until it meets a match, a remembered node or the root, then stores the answer for the
  // nodes it passed. The answers hold only while the tree keeps its shape, so a finder must not
  // outlive a change of structure.
  THtmlNode* Find(THtmlNode* node) {
    std::vector<THtmlNode*> chain;
    THtmlNode* found = nullptr;
    for (THtmlNode* n = node; n != nullptr; n = n->Parent) {
      ++tParagraphWork.Visits;
      const auto it = FFound.find(n);
      if (it != FFound.end()) {
        // The remembered answer may be null, which means that no match exists above. It ends the
        // climb just like a found node.
        found = it->second;
        break;
      }
      if (FTest(n)) {
        found = n;
        break;
      }
      chain.push_back(n);
    }
    for (THtmlNode* n : chain) FFound.emplace(n, found);
    return found;
  }

 private:
  bool (*FTest)(const THtmlNode*);
  std::unordered_map<const THtmlNode*, THtmlNode*> FFound;
};

bool IsRow(const THtmlNode* n) { return n->Kind == hnElement && AsciiSameText(n->TagName, u"tr"); }

// New style texts by node, in the order the nodes were first met.
class TStyleEdits {
 public:
  // The first call for a node copies its current style; later calls return the pending text. The
  // reference is valid until a call adds another node, since the vector may then move its
  // contents.
  std::u16string& Of(THtmlNode* n) {
    const auto it = FIndex.find(n);
    if (it != FIndex.end()) return FEdits[it->second].second;
    FIndex.emplace(n, FEdits.size());
    FEdits.emplace_back(n, CurrentStyle(n));
    return FEdits.back().second;
  }
  // Works on the pending text, so several properties set on one node build on each other and the
  // element itself stays untouched until Write.
  void Set(THtmlNode* n, std::u16string_view name, std::u16string_view value) {
    std::u16string& s = Of(n);
    s = SetInlineStyleProperty(s, name, value);
  }
  // Compares with the attributes as they are now, so it must be asked before Write. Properties set
  // to the values they already had can leave the text equal and count as no change.
  bool Changes() const {
    for (const auto& [n, s] : FEdits)
      if (s != CurrentStyle(n)) return true;
    return false;
  }
  // Writes the styles that differ (an empty one removes the attribute).
  void Write() {
    for (auto& [n, s] : FEdits) {
      // Skips equal texts, so untouched elements do not get the syntax mark.
      if (s == CurrentStyle(n)) continue;
      n->Attributes.SetValues(u"style", s);
      n->SyntaxModified = true;
    }
  }

 private:
  std::vector<std::pair<THtmlNode*, std::u16string>> FEdits;
  std::unordered_map<const THtmlNode*, size_t> FIndex;
};

bool IsLineHeightInline(const THtmlNode* n) {
  if (n->Kind != hnElement) return false;
  if (AsciiMatchText(n->TagName, {u"span", u"font", u"a", u"strong", u"b", u"em", u"i", u"u", u"s", u"small", u"big"}))
    return true;
  // Any other element qualifies when its style mentions a line height. This is a plain text
  // search, so "mso-line-height-rule" matches as well.
  return AsciiContainsText(n->Attributes.Values(u"style"), u"line-height");
}

// The inline elements below each block whose line height is set with the block's, each once,
// in pre-order. A subtree met before (below an earlier block, or an earlier block itself) is
// not walked again, so nested blocks cost one walk of the tree.
class TInlineCollector {
 public:
  std::vector<THtmlNode*> List;

  void Collect(THtmlNode* block) {
    // Marks the block before its children are walked. When an enclosing block is collected later,
    // the walk stops at this one and does not repeat its subtree.
    FWalked.insert(block);
    std::vector<THtmlNode*> stack;
    // Pushed from last to first, so that the stack hands the children out in document order.
    for (size_t i = block->Children.size(); i-- > 0;) stack.push_back(block->Children[i].get());
    while (!stack.empty()) {
      THtmlNode* n = stack.back();
      stack.pop_back();
      ++tParagraphWork.Visits;
      if (n->Kind != hnElement) continue;
      if (!FMet.insert(n).second) continue;  // its subtree was walked with it
      // Must come before the next test: an earlier block met below a later one may still belong in
      // the list, although its subtree is not entered again.
      if (IsLineHeightInline(n)) List.push_back(n);
      if (!FWalked.insert(n).second) continue;  // an earlier block: its subtree is done
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    }
  }

 private:
  std::unordered_set<const THtmlNode*> FMet;     // met below some block
  std::unordered_set<const THtmlNode*> FWalked;  // subtree walked
};

bool IsFiniteWithin(float v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Block tags that a retagged element must not hold as direct children.
bool IsBlockLevelTag(std::u16string_view t) {
  return AsciiMatchText(t, {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"dialog", u"div",
                            u"dl", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3",
                            u"h4", u"h5", u"h6", u"header", u"hr", u"main", u"nav", u"ol", u"p", u"pre",
                            u"section", u"table", u"ul"});
}

// Decides for the whole selection: one unsuitable block refuses it all. Each block needs a tag
// with a paragraph style, which rules out cells, and no block may lie inside another.
bool CanRetagParagraphBlocks(const std::vector<THtmlNode*>& blocks, std::u16string_view tag) {
  if (blocks.empty() || tag.empty()) return false;
  THtmlEditorParagraphStyle style;
  for (const THtmlNode* b : blocks) {
    if (!ParagraphStyleOfBlock(b, style)) return false;
    // Block children matter only when the tag really changes. A blockquote that holds p elements
    // may stay a blockquote, but it cannot become an h1.
    if (!AsciiSameText(b->TagName, tag) && HasBlockLevelChild(b)) return false;
  }
  return !AnyNodeInsideAnother(blocks, tParagraphWork.Visits);
}

}  // namespace

namespace zef::html::detail {
const TParagraphWork& LastParagraphWork() { return tParagraphWork; }

bool AnyNodeInsideAnother(const std::vector<THtmlNode*>& ANodes, uint64_t& AVisits) {
  // Each ancestor chain is climbed until a node known to lie outside every listed one, so the
  // check stays linear in deep nesting.
  const std::unordered_set<const THtmlNode*> listed(ANodes.begin(), ANodes.end());
  // Nodes whose ancestor chains are known to contain no listed node, themselves included. A later
  // climb can stop as soon as it reaches one.
  std::unordered_set<const THtmlNode*> clear;
  for (const THtmlNode* b : ANodes) {
    std::vector<const THtmlNode*> climbed;
    // Begins at the parent, so a node is not taken to lie inside itself, even when it is listed
    // twice. With a div and a p in it both listed, the climb from the p meets the div and returns
    // true.
    for (const THtmlNode* p = b->Parent; p != nullptr && clear.count(p) == 0; p = p->Parent) {
      ++AVisits;
      if (listed.count(p) != 0) return true;
      climbed.push_back(p);
    }
    clear.insert(climbed.begin(), climbed.end());
  }
  return false;
}
}  // namespace zef::html::detail

// Includes the node itself and does not remember its climb. It suits single lookups; for many
// texts the collector uses TNearestFinder.
THtmlNode* FindParagraphFormatBlock(THtmlNode* ANode) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (IsFormatBlock(n)) return n;
  return nullptr;
}

std::u16string FormatSpacingPx(double AValue) {
  // Zero is written as "0" and not as an empty text, because an empty value would drop the
  // property and let a style sheet's margin show through again.
  if (std::fabs(AValue) <= 0.001) return u"0";
  return Num("0.###", AValue) + u"px";
}

// Converts a length to CSS pixels at 96 per inch: "12pt" gives 16 and "1in" gives 96. A number
// without a unit counts as pixels and negative values are accepted. On failure the result is 0.
bool ParseEditorLengthPx(std::u16string_view AText, double& APixels) {
  APixels = 0;
  std::u16string s(TrimmedView(AText));
  for (char16_t& c : s) c = AsciiLowerChar(c);
  static constexpr struct {
    std::u16string_view Unit;
    double Factor;
  } kUnits[] = {{u"px", 1},  {u"pt", 1.3333333333333333}, {u"pc", 16}, {u"in", 96}, {u"cm", 37.79527559055118},
                {u"mm", 3.7795275590551185}};
  std::u16string_view number = s;
  double factor = 1;
  // Relies on every unit in the table having two characters. An unlisted unit such as "em" stays
  // in the text, so the number fails to parse and the length is refused.
  for (const auto& u : kUnits)
    if (s.size() >= 2 && std::u16string_view(s).substr(s.size() - 2) == u.Unit) {
      number = TrimmedView(std::u16string_view(s).substr(0, s.size() - 2));
      factor = u.Factor;
      break;
    }
  double v = 0;
  if (!TryStrToFloat(Utf16ToUtf8(number), v)) return false;
  // "nan", "inf" and overflowing values read as numbers, but they are no lengths.
  if (!std::isfinite(v) || !std::isfinite(v * factor)) return false;
  APixels = v * factor;
  return true;
}

bool ParagraphStyleOfBlock(const THtmlNode* ABlock, THtmlEditorParagraphStyle& AStyle) {
  AStyle = hepsNormal;
  if (ABlock == nullptr || ABlock->Kind != hnElement) return false;
  const int i = AsciiIndexText(ABlock->TagName, {u"p", u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                                                 u"blockquote", u"pre"});
  // Runs parallel to the tag list above, so both must be changed together. Index 0 and 1, p and
  // div, are both normal; index 8 is blockquote and 9 is pre.
  static constexpr THtmlEditorParagraphStyle kStyles[] = {hepsNormal,   hepsNormal,   hepsHeading1, hepsHeading2,
                                                          hepsHeading3, hepsHeading4, hepsHeading5, hepsHeading6,
                                                          hepsQuote,    hepsPreformatted};
  if (i < 0) return false;
  AStyle = kStyles[i];
  return true;
}

std::u16string_view ParagraphStyleTag(THtmlEditorParagraphStyle AStyle) {
  // Indexed by the numeric value of the style. Values past the end, such as one without a tag of
  // its own, give an empty view, which callers must treat as a refusal.
  static constexpr std::u16string_view kTags[] = {u"p",  u"h1", u"h2", u"h3",         u"h4",
                                                  u"h5", u"h6", u"blockquote", u"pre"};
  return AStyle < std::size(kTags) ? kTags[AStyle] : std::u16string_view();
}

// Looks at direct children only, so a table inside a span is not noticed. A null element has no
// such child.
bool HasBlockLevelChild(const THtmlNode* AElement) {
  if (AElement == nullptr) return false;
  for (const auto& c : AElement->Children)
    if (c->Kind == hnElement && IsBlockLevelTag(c->TagName)) return true;
  return false;
}

// Finds the blocks that the paragraph commands work on, each listed once. Both ends of the range
// must be text positions, except for a single selected atom such as an image. An empty result
// returns false.
bool THtmlDomDocument::CollectParagraphFormatBlocks(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                    int32_t AEndOffset, std::vector<THtmlNode*>& ABlocks) {
  ABlocks.clear();
  tParagraphWork = {};
  THtmlNode *s = nullptr, *e = nullptr;
  int32_t so = 0, eo = 0;
  if (!ResolveNormalizedRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, s, so, e, eo)) return false;
  // An atom has no text, so its selection is the range from 0 to 1 on the node itself, in either
  // direction. Its enclosing block is then the only one.
  if (s == e && IsEditorAtomNode(s) && std::min(so, eo) == 0 && std::max(so, eo) == 1) {
    if (THtmlNode* b = FindParagraphFormatBlock(s)) ABlocks.push_back(b);
    return !ABlocks.empty();
  }
  auto isTextPosition = [](const THtmlNode* n, int32_t off) {
    return n->Kind == hnText && off >= 0 && static_cast<size_t>(off) <= n->Text.size();
  };
  // Runs after the atom case. A range that merely starts or ends on an atom is refused here.
  if (!isTextPosition(s, so) || !isTextPosition(e, eo)) return false;
  std::vector<THtmlNode*> texts;
  if (!TextNodesBetween(*this, s, e, texts)) return false;
  TNearestFinder finder(IsFormatBlock);
  std::unordered_set<const THtmlNode*> listed;
  // Several texts in one paragraph lead to the same block, and the set keeps it from being listed
  // again. Texts without a format block are passed over.
  for (THtmlNode* t : texts) {
    THtmlNode* b = finder.Find(t);
    if (b != nullptr && listed.insert(b).second) ABlocks.push_back(b);
  }
  return !ABlocks.empty();
}

bool THtmlDomDocument::ApplyBlockStyleProperty(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                               int32_t AEndOffset, std::u16string_view AProperty,
                                               std::u16string_view AValue) {
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  TStyleEdits edits;
  for (THtmlNode* b : blocks) edits.Set(b, AProperty, AValue);
  // A property that already has the value everywhere returns false and leaves the document
  // unmarked, the same answer as for an invalid range.
  if (!edits.Changes()) return false;
  edits.Write();
  MarkModified();
  return true;
}

bool THtmlDomDocument::ApplyParagraphAlignmentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                   int32_t AEndOffset, THtmlEditorParagraphAlignment AAlignment) {
  static constexpr std::u16string_view kKeywords[] = {u"left", u"center", u"right", u"justify"};
  // The alignment is used as an index into the keywords, so a value beyond them must be stopped
  // here.
  if (AAlignment >= std::size(kKeywords)) return false;
  return ApplyBlockStyleProperty(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, u"text-align",
                                 kKeywords[AAlignment]);
}

bool THtmlDomDocument::ApplyParagraphLineHeightById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                    int32_t AEndOffset, float ALineHeight) {
  // Setting the line height also sets the space before and after the blocks to 0.
  return ApplyParagraphSpacingById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight, 0, 0);
}

// Gathers all style changes first and writes them at the end, so an unchanged selection is
// recognised before anything is touched. Besides the blocks it treats their nearest cells and rows
// and the inline elements below them.
bool THtmlDomDocument::ApplyParagraphSpacingById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                 int32_t AEndOffset, float ALineHeight, float ASpaceBeforePx,
                                                 float ASpaceAfterPx) {
  // The line height is a factor from 0.5 to 4, not a length, and the spaces are pixels. NaN and
  // infinities fail as well.
  if (!IsFiniteWithin(ALineHeight, 0.5, 4) || !IsFiniteWithin(ASpaceBeforePx, 0, kMaxSpacingPx) ||
      !IsFiniteWithin(ASpaceAfterPx, 0, kMaxSpacingPx))
    return false;
  const std::u16string lh = Num("0.###", ALineHeight);
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  const std::u16string before = FormatSpacingPx(ASpaceBeforePx), after = FormatSpacingPx(ASpaceAfterPx);
  TStyleEdits edits;
  std::vector<THtmlNode*> cells, rows;
  std::unordered_set<const THtmlNode*> listedCells, listedRows;
  TInlineCollector inlines;
  TNearestFinder cellOf(IsCell), rowOf(IsRow);
  for (THtmlNode* b : blocks) {
    edits.Set(b, u"line-height", lh);
    edits.Set(b, u"mso-line-height-rule", u"auto");
    // A fixed height from mail HTML would hold the block at its old size whatever the line height,
    // so both height limits are released.
    edits.Set(b, u"height", u"auto");
    edits.Set(b, u"min-height", u"0");
    // Margins have no effect on table cells, so a cell gets its space before and after as padding.
    const bool cell = IsCell(b);
    edits.Set(b, cell ? u"padding-top" : u"margin-top", before);
    edits.Set(b, cell ? u"padding-bottom" : u"margin-bottom", after);
    // The search includes the block itself, so a cell that is a block is found as its own cell.
    // With nested tables the innermost cell is taken, and the set keeps a cell shared by several
    // blocks from being listed twice.
    if (THtmlNode* c = cellOf.Find(b); c != nullptr && listedCells.insert(c).second) cells.push_back(c);
    if (THtmlNode* r = rowOf.Find(b->Parent); r != nullptr && listedRows.insert(r).second) rows.push_back(r);
    inlines.Collect(b);
  }
  for (THtmlNode* n : cells) {
    edits.Set(n, u"height", u"auto");
    edits.Set(n, u"min-height", u"0");
  }
  for (THtmlNode* n : rows) {
    edits.Set(n, u"height", u"auto");
    edits.Set(n, u"min-height", u"0");
  }
  // An inline element with a line height of its own would not follow the one inherited from the
  // block, so it gets the same value.
  for (THtmlNode* n : inlines.List) {
    edits.Set(n, u"line-height", lh);
    edits.Set(n, u"mso-line-height-rule", u"auto");
  }
  // The pending edits cover the style alone. A height attribute on a cell is a change of its own
  // and must count even when the styles already fit.
  const bool cellHeights = std::any_of(cells.begin(), cells.end(), [](const THtmlNode* c) {
    return !c->Attributes.Values(u"height").empty();
  });
  if (!cellHeights && !edits.Changes()) return false;
  edits.Write();
  // Has to follow the test above, which reads these attributes to decide whether there is work.
  for (THtmlNode* c : cells) {
    const int i = c->Attributes.IndexOfName(u"height");
    if (i < 0) continue;
    c->Attributes.Delete(static_cast<size_t>(i));
    c->SyntaxModified = true;
  }
  MarkModified();
  return true;
}

bool THtmlDomDocument::ApplyParagraphLayoutById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                int32_t AEndOffset, float ALineHeight, float ASpaceBeforePx,
                                                float ASpaceAfterPx, float ALeftIndentPx, float ARightIndentPx,
                                                float AFirstLineIndentPx) {
  // The indents are checked before the spacing is applied, so a bad indent cannot leave half of
  // the layout done. Negative values are allowed, for instance for a hanging first line.
  if (!IsFiniteWithin(ALeftIndentPx, -kMaxSpacingPx, kMaxSpacingPx) ||
      !IsFiniteWithin(ARightIndentPx, -kMaxSpacingPx, kMaxSpacingPx) ||
      !IsFiniteWithin(AFirstLineIndentPx, -kMaxSpacingPx, kMaxSpacingPx))
    return false;
  bool changed = ApplyParagraphSpacingById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight,
                                           ASpaceBeforePx, ASpaceAfterPx);
  const struct {
    std::u16string_view Property;
    float Value;
  } kIndents[] = {
      {u"margin-left", ALeftIndentPx}, {u"margin-right", ARightIndentPx}, {u"text-indent", AFirstLineIndentPx}};
  // The call stands to the left of "||" so that it runs for each indent. The other way round, a
  // first change would skip the remaining ones.
  for (const auto& i : kIndents)
    changed = ApplyBlockStyleProperty(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, i.Property,
                                      FormatSpacingPx(i.Value)) ||
              changed;
  return changed;
}

// Steps the line height of each block from its own current value, so blocks with different heights
// keep their difference until a limit or the rounding evens it out. The margins above and below
// become 0.
bool THtmlDomDocument::AdjustParagraphLineHeightById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                     int32_t AEndOffset, float ADelta) {
  if (!std::isfinite(ADelta) || std::fabs(ADelta) <= 0.001f) return false;
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  TStyleEdits edits;
  for (THtmlNode* b : blocks) {
    std::u16string value;
    double current = 1;
    // A missing value and one that is no plain number, such as "normal" or "18px", both start from
    // 1.
    if (!TryGetInlineStyleProperty(CurrentStyle(b), u"line-height", value) ||
        !TryStrToFloat(Utf16ToUtf8(value), current) || !std::isfinite(current))
      current = 1;
    const double stepped = std::clamp(current + ADelta, 1.0, 3.0);
    // Rounds to one decimal with halves to the even side: 1 stepped by 0.25 is 1.25, scaled 12.5,
    // which gives 12 and the text "1.2".
    const double rounded = static_cast<double>(RoundHalfEven(stepped * 10)) / 10;
    edits.Set(b, u"line-height", Num("0.0", rounded));
    edits.Set(b, u"margin-top", u"0");
    edits.Set(b, u"margin-bottom", u"0");
  }
  if (!edits.Changes()) return false;
  edits.Write();
  MarkModified();
  return true;
}

// Moves the left margin of each block by the delta, within 0 to 1920 pixels. Margins in other
// absolute units are converted: "12pt" moved by 24 becomes "40px".
bool THtmlDomDocument::AdjustParagraphIndentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                 int32_t AEndOffset, int32_t ADeltaPx) {
  if (ADeltaPx == 0) return false;
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  TStyleEdits edits;
  for (THtmlNode* b : blocks) {
    std::u16string value;
    double current = 0;
    // A margin that cannot be converted, such as "auto" or "2em", ends the call for all blocks.
    // Nothing has been written yet, since the edits are still pending.
    if (TryGetInlineStyleProperty(CurrentStyle(b), u"margin-left", value) && !ParseEditorLengthPx(value, current))
      return false;
    const double stepped = std::clamp(current + ADeltaPx, 0.0, kMaxSteppedIndentPx);
    // A block already at its limit gets no edit, so its margin keeps the text and unit it had.
    if (std::fabs(stepped - current) <= 0.001) continue;
    edits.Set(b, u"margin-left", Num("0.###", stepped) + u"px");
  }
  if (!edits.Changes()) return false;
  edits.Write();
  MarkModified();
  return true;
}

// Reports the common style of the blocks or hepsMixed. p and div both count as normal, so a
// selection of the two is not mixed. A first block without a paragraph style, such as a cell,
// makes the query fail.
bool THtmlDomDocument::QueryParagraphStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                               int32_t AEndOffset, THtmlEditorParagraphStyle& AStyle) {
  AStyle = hepsNormal;
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  THtmlEditorParagraphStyle first;
  if (!ParagraphStyleOfBlock(blocks.front(), first)) return false;
  AStyle = first;
  for (size_t i = 1; i < blocks.size(); ++i) {
    THtmlEditorParagraphStyle s;
    if (!ParagraphStyleOfBlock(blocks[i], s)) return false;
    if (s != AStyle) {
      // One difference settles the answer, so the remaining blocks are not examined.
      AStyle = hepsMixed;
      break;
    }
  }
  return true;
}

bool THtmlDomDocument::ApplyParagraphStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                               int32_t AEndOffset, THtmlEditorParagraphStyle AStyle) {
  // Mixed is an answer of the query and names no tag that could be applied.
  if (AStyle == hepsMixed) return false;
  const std::u16string_view tag = ParagraphStyleTag(AStyle);
  if (tag.empty()) return false;
  std::vector<THtmlNode*> blocks;
  if (!CollectParagraphFormatBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  // Must pass for the whole selection before the first tag is changed, so that a refusal leaves
  // the document as it was.
  if (!CanRetagParagraphBlocks(blocks, tag)) return false;
  bool changed = false;
  for (THtmlNode* b : blocks) {
    // Blocks that already have the tag are skipped. A div counts as normal in the query, but
    // applying the normal style still turns it into a p.
    if (AsciiSameText(b->TagName, tag)) continue;
    // Changes the name in place: the node keeps its attributes, inline style and children.
    b->TagName = tag;
    b->SyntaxModified = true;
    changed = true;
  }
  if (changed) MarkModified();
  return changed;
}
