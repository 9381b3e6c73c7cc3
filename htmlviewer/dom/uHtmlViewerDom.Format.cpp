// Character formatting: formats are read from the tags and inline styles of the ancestors and
// written by wrapping each selected piece of text in a new span with an inline style. Existing
// elements are never rewritten, so switching bold off inside b wraps the text in a span that
// says font-weight:normal.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

namespace {

// Per-thread work counters. QueryInlineFormatById and ApplyCharacterStyleById zero them on entry.
// HasInlineFormat, BuildCharacterStyleCss and ApplyCharacterStyleToText add to them without a
// reset.
thread_local TFormatWork tFormatWork;

// The masks are eight bits wide, so an enumerator must be below 8 to keep its bit. The public
// entry points that take a format reject values above heifStrikeThrough before they get here.
constexpr uint8_t FormatBit(THtmlEditorInlineFormat f) { return static_cast<uint8_t>(1u << f); }

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = AsciiLowerChar(c);
  return r;
}

bool IsBoldWeight(std::u16string_view value) {
  const std::u16string v = LowerAscii(value);
  if (v == u"bold" || v == u"bolder") return true;
  int64_t weight = 0;
  // Anything but a whole decimal integer counts 0, so "650.5" is not bold.
  if (!TryStrToInt64(Utf16ToUtf8(v), weight)) weight = 0;
  // Words such as "normal" or "lighter" fail to parse and arrive here as 0. A weight of 600 is
  // bold, 599 is not.
  return weight >= 600;
}

// What one element says about the four formats: the bits it switches on and those it switches
// off. A style declaration overrides the element's own tag.
struct TOpinion {
  uint8_t On = 0;
  uint8_t Off = 0;
};

TOpinion OpinionOf(const THtmlNode* e) {
  TOpinion o;
  const std::u16string_view tag = e->TagName;
  if (AsciiMatchText(tag, {u"b", u"strong", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})) o.On |= FormatBit(heifBold);
  if (AsciiMatchText(tag, {u"i", u"em"})) o.On |= FormatBit(heifItalic);
  if (AsciiMatchText(tag, {u"u", u"a"})) o.On |= FormatBit(heifUnderline);
  if (AsciiMatchText(tag, {u"s", u"strike", u"del"})) o.On |= FormatBit(heifStrikeThrough);
  const int si = e->Attributes.IndexOfName(u"style");
  if (si < 0) return o;
  const std::u16string& style = e->Attributes.ValueFromIndex(static_cast<size_t>(si));
  // Sets one mask and clears the same bit in the other, so On and Off never share a bit. For b
  // with font-weight:normal the tag first puts bold in On; this call then takes it out and puts it
  // in Off.
  auto decide = [&](THtmlEditorInlineFormat f, bool on) {
    const uint8_t b = FormatBit(f);
    o.On = on ? (o.On | b) : (o.On & ~b);
    o.Off = on ? (o.Off & ~b) : (o.Off | b);
  };
  std::u16string v;
  if (GetInlineStyleValue(style, u"font-weight", v)) decide(heifBold, IsBoldWeight(v));
  if (GetInlineStyleValue(style, u"font-style", v)) {
    const std::u16string l = LowerAscii(v);
    decide(heifItalic, l == u"italic" || l == u"oblique");
  }
  // One decoration declaration decides both lines at once: "underline" switches strike-through off
  // as well as underline on. The search is for a substring, so a shorthand such as "underline
  // dotted red" still counts as underlined.
  if (GetTextDecorationValue(style, v)) {
    const std::u16string l = LowerAscii(v);
    decide(heifUnderline, l.find(u"underline") != std::u16string::npos);
    decide(heifStrikeThrough, l.find(u"line-through") != std::u16string::npos);
  }
  return o;
}

// The formats in force below each element, remembered per element: a selection over many text
// nodes reads each ancestor's style once, however deep the tree.
class TFormatReader {
 public:
  // Walks up from the node's parent until it meets an element already remembered, then works back
  // down from there. The node's own tag and style are not consulted, and a null node yields 0.
  uint8_t FormatsOf(const THtmlNode* node) {
    std::vector<const THtmlNode*> chain;
    uint8_t state = 0;
    for (const THtmlNode* p = node == nullptr ? nullptr : node->Parent; p != nullptr; p = p->Parent) {
      ++tFormatWork.AncestorSteps;
      const auto it = FStates.find(p);
      if (it != FStates.end()) {
        // The remembered state already includes p and everything above it, so the climb can end
        // here and just the elements in chain remain to be applied.
        state = it->second;
        break;
      }
      if (p->Kind == hnElement) chain.push_back(p);
    }
    // The chain was filled innermost first, so it is read backwards to let inner elements override
    // outer ones. For a text in a font-weight:normal span inside b, b sets the bold bit and the
    // span clears it again; the other order would report bold.
    for (size_t i = chain.size(); i-- > 0;) {
      const TOpinion o = OpinionOf(chain[i]);
      state = static_cast<uint8_t>((state & ~o.Off) | o.On);
      FStates.emplace(chain[i], state);
    }
    return state;
  }

 private:
  // Keyed by raw node pointers and never refreshed, so an entry goes stale once a tag, a style or
  // the tree above it changes. Use one reader for one operation and finish reading before changing
  // the tree.
  std::unordered_map<const THtmlNode*, uint8_t> FStates;
};

// Reading-side lookup: `names` are the property names accepted.
bool LookupStyleValue(std::u16string_view style, std::initializer_list<std::u16string_view> names,
                      std::u16string& value) {
  value.clear();
  bool found = false;
  size_t start = 0;
  // The bound is <= because a start equal to the length is still valid for substr and gives an
  // empty last piece. With "color:red;" the pieces are "color:red" and "", after which start is
  // 11, past the length of 10, and the loop ends.
  while (start <= style.size()) {
    size_t semi = style.find(u';', start);
    if (semi == std::u16string_view::npos) semi = style.size();
    const std::u16string_view piece = style.substr(start, semi - start);
    // Moved on before the checks below, since their continue statements would otherwise look at
    // the same piece forever.
    start = semi + 1;
    const size_t colon = piece.find(u':');
    if (colon == std::u16string_view::npos) continue;
    if (!AsciiMatchText(TrimmedView(piece.substr(0, colon)), names)) continue;
    std::u16string v(TrimmedView(piece.substr(colon + 1)));
    const size_t imp = AsciiPosText(u"!important", v);
    // 10 is the length of "!important". What is left may end in a blank, as in "bold !important",
    // hence the second trim below.
    if (imp != kHtmlNoPosition && imp < v.size()) v.erase(imp, 10);
    // No early exit: a later match overwrites an earlier one, so
    // "font-weight:bold;font-weight:normal" gives "normal". With several accepted names, the last
    // declaration wins whichever name it uses.
    value = TrimmedView(v);
    found = true;
  }
  return found;
}

std::u16string DecorationLine(bool underline, bool strike) {
  if (underline && strike) return u"underline line-through";
  if (underline) return u"underline";
  if (strike) return u"line-through";
  return u"none";
}

// Turns the defined parts of a style into declarations joined by ";". A format that is defined but
// not enabled is written out as "normal" or "none", because the new span has to contradict what
// its ancestors say. The result can be empty.
std::u16string BuildCss(const THtmlEditorCharacterStyle& s, const THtmlNode* text, TFormatReader& reader) {
  std::u16string css;
  auto add = [&](std::u16string_view name, std::u16string_view value) {
    // A blank value is dropped, so a font or color marked as defined but given no text adds no
    // declaration.
    if (TrimmedView(value).empty()) return;
    if (!css.empty()) css += u';';
    css.append(name);
    css += u':';
    css.append(value);
  };
  const auto defined = [&](THtmlEditorInlineFormat f) { return s.DefinedFormats.Contains(f); };
  const auto enabled = [&](THtmlEditorInlineFormat f) { return s.EnabledFormats.Contains(f); };
  if (defined(heifBold)) add(u"font-weight", enabled(heifBold) ? u"bold" : u"normal");
  if (defined(heifItalic)) add(u"font-style", enabled(heifItalic) ? u"italic" : u"normal");
  if (defined(heifUnderline) || defined(heifStrikeThrough)) {
    // Both lines share one property, so when just one is being changed the other must be read and
    // written again. Underlining text inside s gives "underline line-through"; with "underline"
    // alone, OpinionOf would report strike-through as off. If both are defined, nothing needs
    // reading.
    const uint8_t current =
        (defined(heifUnderline) && defined(heifStrikeThrough)) ? uint8_t{0} : reader.FormatsOf(text);
    const bool underline =
        defined(heifUnderline) ? enabled(heifUnderline) : (current & FormatBit(heifUnderline)) != 0;
    const bool strike =
        defined(heifStrikeThrough) ? enabled(heifStrikeThrough) : (current & FormatBit(heifStrikeThrough)) != 0;
    add(u"text-decoration-line", DecorationLine(underline, strike));
  }
  if (s.FontFamilyDefined) add(u"font-family", s.FontFamilyCss);
  if (s.FontSizeDefined) add(u"font-size", s.FontSizeCss);
  if (s.FontColorDefined) add(u"color", s.FontColorCss);
  if (s.BackgroundColorDefined) add(u"background-color", s.BackgroundColorCss);
  return css;
}

// Appends to `out` what takes the text node's place in `parent`: the text before the piece, a
// new span holding the node with the piece, the text after it.
void EmitWrapped(std::vector<std::unique_ptr<THtmlNode>>& out, THtmlNode* parent, std::unique_ptr<THtmlNode> t,
                 size_t from, size_t to, const std::u16string& css) {
  // Taken out first because t is reused for the middle piece. "Hello" with 1 and 3 becomes the
  // text "H", a span holding "el", and the text "lo"; an empty side gets no node.
  const std::u16string text = std::move(t->Text);
  if (from > 0) {
    out.push_back(NewText(std::u16string_view(text).substr(0, from)));
    out.back()->Parent = parent;
  }
  auto span = NewElement(u"span");
  if (!css.empty()) span->Attributes.Add(u"style", css);
  span->Parent = parent;
  // The original node object carries the selected piece, not one of the leftovers. Callers rely on
  // this: their pointers to the node lead to the formatted text afterwards.
  t->Text = text.substr(from, to - from);
  t->SourceText.clear();
  t->SyntaxModified = true;
  t->Parent = span.get();
  span->Children.push_back(std::move(t));
  out.push_back(std::move(span));
  if (to < text.size()) {
    out.push_back(NewText(std::u16string_view(text).substr(to)));
    out.back()->Parent = parent;
  }
  tFormatWork.ChildEntries += 3;
}

// Whether a text lies inside an element whose text the editor leaves alone: an excluded one
// (head, title, contenteditable=false, ...) or a textarea, whose content is text, not markup.
// Remembered per ancestor, like the formats.
class TLockReader {
 public:
  // The node must not be null, and it is not tested itself, just its ancestors. The climb ends at
  // the first ancestor that is locked or already remembered.
  bool Locked(const THtmlNode* node) {
    std::vector<const THtmlNode*> chain;
    bool locked = false;
    for (const THtmlNode* p = node->Parent; p != nullptr; p = p->Parent) {
      ++tFormatWork.AncestorSteps;
      const auto it = FLocked.find(p);
      if (it != FLocked.end()) {
        locked = it->second;
        break;
      }
      if (IsEditorExcludedElement(p) || (p->Kind == hnElement && AsciiSameText(p->TagName, u"textarea"))) {
        locked = true;
        FLocked.emplace(p, true);
        break;
      }
      chain.push_back(p);
    }
    // A lock covers everything beneath it, so the answer found at the stopping point holds for
    // each ancestor passed on the way. Later texts under the same parents then stop after one
    // step.
    for (const THtmlNode* p : chain) FLocked.emplace(p, locked);
    return locked;
  }

 private:
  std::unordered_map<const THtmlNode*, bool> FLocked;
};

// A half-open range [From, To) of UTF-16 units within one text node. The pieces built below are
// never empty, and Node is a borrowed pointer.
struct TPiece {
  THtmlNode* Node;
  int32_t From;
  int32_t To;
};

// The taking-part pieces of the text between the two positions, in document order, locked text
// left out; false when the positions are no text positions of the document or the range is
// collapsed.
bool ResolveFormatRange(THtmlDomDocument& doc, uint64_t startId, int32_t startOffset, uint64_t endId,
                        int32_t endOffset, std::vector<TPiece>& pieces) {
  pieces.clear();
  THtmlNode* s = doc.FindNodeById(startId);
  THtmlNode* e = doc.FindNodeById(endId);
  int32_t so = startOffset, eo = endOffset;
  if (!OrderTextRange(&doc, s, so, e, eo)) return false;
  if (s == e && so == eo) return false;
  TLockReader locks;
  // With both ends in one node the list of all texts is not needed. A locked node still returns
  // true with no pieces, which is why callers also test for an empty list.
  if (s == e) {
    if (!locks.Locked(s)) pieces.push_back({s, so, eo});
    return true;
  }
  std::vector<THtmlNode*> texts;
  CollectTextNodes(doc.Root(), texts);
  const auto si = std::find(texts.begin(), texts.end(), s);
  // Searched from the start node onward, so an end node that lies before it is not found and the
  // range fails instead of running the loop below backwards.
  const auto ei = std::find(si, texts.end(), e);
  if (si == texts.end() || ei == texts.end()) return false;
  for (auto it = si; it <= ei; ++it) {
    THtmlNode* n = *it;
    const int32_t from = it == si ? so : 0;
    const int32_t to = it == ei ? eo : static_cast<int32_t>(std::min<size_t>(n->Text.size(), INT32_MAX));
    // Inner nodes count in full, the outer two up to their offsets. From offset 1 in "abc" to
    // offset 2 in "ghi", with "def" between, the pieces are 1-3, 0-3 and 0-2. A start at offset 3
    // of "abc" would be an empty piece and is skipped.
    if (from < to && !locks.Locked(n)) pieces.push_back({n, from, to});
  }
  return true;
}

}  // namespace

namespace zef::html::detail {
// The reference is to the calling thread's own counters, so its contents change with that thread's
// next formatting call.
const TFormatWork& LastFormatWork() { return tFormatWork; }
}  // namespace zef::html::detail

bool IsCharacterStyleEmpty(const THtmlEditorCharacterStyle& AStyle) {
  return AStyle.DefinedFormats.Empty() && !AStyle.FontFamilyDefined && !AStyle.FontSizeDefined &&
         !AStyle.FontColorDefined && !AStyle.BackgroundColorDefined;
}

bool GetInlineStyleValue(std::u16string_view AStyle, std::u16string_view AName, std::u16string& AValue) {
  return LookupStyleValue(AStyle, {AName}, AValue);
}

bool GetTextDecorationValue(std::u16string_view AStyle, std::u16string& AValue) {
  return LookupStyleValue(AStyle, {u"text-decoration", u"text-decoration-line"}, AValue);
}

bool HasInlineFormat(const THtmlNode* ATextNode, THtmlEditorInlineFormat AFormat) {
  if (AFormat > heifStrikeThrough) return false;
  TFormatReader reader;
  return (reader.FormatsOf(ATextNode) & FormatBit(AFormat)) != 0;
}

std::u16string BuildCharacterStyleCss(const THtmlEditorCharacterStyle& AStyle, const THtmlNode* ATextNode) {
  TFormatReader reader;
  return BuildCss(AStyle, ATextNode, reader);
}

// Wraps part of a single node and returns that same node, now inside the new span and cut down to
// the piece. Null means the arguments did not fit and nothing changed. Unlike
// ApplyCharacterStyleById it does not look for locked ancestors, assign ids or mark the document
// modified.
THtmlNode* ApplyCharacterStyleToText(const THtmlEditorCharacterStyle& AStyle, THtmlNode* ATextNode, int32_t AFrom,
                                     int32_t ATo) {
  if (ATextNode == nullptr || ATextNode->Kind != hnText || AFrom < 0 || ATo <= AFrom ||
      static_cast<size_t>(ATo) > ATextNode->Text.size())
    return nullptr;
  THtmlNode* parent = ATextNode->Parent;
  const int32_t i = IndexOfChild(ATextNode);
  if (parent == nullptr || i < 0) return nullptr;
  // Built while the node is still attached, because the current formats are found through its
  // parents.
  const std::u16string css = BuildCharacterStyleCss(AStyle, ATextNode);
  std::vector<std::unique_ptr<THtmlNode>> replacement;
  EmitWrapped(replacement, parent, std::move(parent->Children[static_cast<size_t>(i)]), static_cast<size_t>(AFrom),
              static_cast<size_t>(ATo), css);
  auto& kids = parent->Children;
  // The move above left an empty pointer in slot i. It is removed before the one to three
  // replacement nodes go in at the same index, which keeps the siblings in order.
  kids.erase(kids.begin() + i);
  kids.insert(kids.begin() + i, std::make_move_iterator(replacement.begin()),
              std::make_move_iterator(replacement.end()));
  parent->SyntaxModified = true;
  return ATextNode;
}

// The return value says whether there was any text to judge, not whether it has the format. A bold
// piece followed by a plain one returns true with AAnyFormatted true and AAllFormatted false.
bool THtmlDomDocument::QueryInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                             int32_t AEndOffset, THtmlEditorInlineFormat AFormat,
                                             bool& AAnyFormatted, bool& AAllFormatted) {
  AAnyFormatted = false;
  AAllFormatted = false;
  tFormatWork = {};
  if (AFormat > heifStrikeThrough) return false;
  std::vector<TPiece> pieces;
  if (!ResolveFormatRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, pieces) || pieces.empty())
    return false;
  TFormatReader reader;
  // Starts true and is cleared by the first piece lacking the format. The empty list was ruled out
  // above; otherwise a range without text would count as fully formatted.
  AAllFormatted = true;
  for (const TPiece& p : pieces) {
    const bool f = (reader.FormatsOf(p.Node) & FormatBit(AFormat)) != 0;
    AAnyFormatted = AAnyFormatted || f;
    AAllFormatted = AAllFormatted && f;
  }
  return true;
}

bool THtmlDomDocument::ApplyInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                             int32_t AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled,
                                             THtmlNode*& AFormattedStartNode, int32_t& AFormattedStartOffset,
                                             THtmlNode*& AFormattedEndNode, int32_t& AFormattedEndOffset) {
  // The added false keeps the check that refuses a change with no effect.
  return ApplyInlineFormatById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, AEnabled, false,
                               AFormattedStartNode, AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

bool THtmlDomDocument::ApplyInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                             int32_t AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled,
                                             bool AForce, THtmlNode*& AFormattedStartNode,
                                             int32_t& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                                             int32_t& AFormattedEndOffset) {
  AFormattedStartNode = nullptr;
  AFormattedStartOffset = 0;
  AFormattedEndNode = nullptr;
  AFormattedEndOffset = 0;
  if (AFormat > heifStrikeThrough) return false;
  // Without AForce, a request that would change nothing returns false and leaves the tree alone,
  // avoiding needless spans. A mixed range passes the check, and then all its pieces are wrapped,
  // including those that already had the wanted state.
  if (!AForce) {
    bool any = false, all = false;
    if (!QueryInlineFormatById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, any, all)) return false;
    if ((AEnabled && all) || (!AEnabled && !any)) return false;
  }
  THtmlEditorCharacterStyle style;
  // Defined without enabled means "switch off"; a format that is not defined is left as it is.
  style.DefinedFormats = {AFormat};
  if (AEnabled) style.EnabledFormats = {AFormat};
  return ApplyCharacterStyleById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, style, AFormattedStartNode,
                                 AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

bool THtmlDomDocument::ApplyCharacterStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                               int32_t AEndOffset, const THtmlEditorCharacterStyle& AStyle,
                                               THtmlNode*& AFormattedStartNode, int32_t& AFormattedStartOffset,
                                               THtmlNode*& AFormattedEndNode, int32_t& AFormattedEndOffset) {
  AFormattedStartNode = nullptr;
  AFormattedStartOffset = 0;
  AFormattedEndNode = nullptr;
  AFormattedEndOffset = 0;
  tFormatWork = {};
  if (IsCharacterStyleEmpty(AStyle)) return false;
  std::vector<TPiece> pieces;
  if (!ResolveFormatRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, pieces) || pieces.empty())
    return false;
  // Check pass: every piece's node sits in its parent's child list. The parents are scanned
  // once each, so many siblings cost one pass, not one search apiece.
  std::unordered_map<const THtmlNode*, size_t> pieceOf;
  std::vector<THtmlNode*> parents;
  std::unordered_set<const THtmlNode*> seen;
  for (size_t k = 0; k < pieces.size(); ++k) {
    THtmlNode* parent = pieces[k].Node->Parent;
    if (parent == nullptr) return false;
    pieceOf.emplace(pieces[k].Node, k);
    // Several pieces can share a parent. Listing it once matters for the rebuild below, which
    // handles all pieces of a parent in a single pass.
    if (seen.insert(parent).second) parents.push_back(parent);
  }
  size_t held = 0;
  for (THtmlNode* parent : parents)
    for (const auto& c : parent->Children) {
      ++tFormatWork.ChildEntries;
      const auto it = pieceOf.find(c.get());
      if (it != pieceOf.end() && pieces[it->second].Node->Parent == parent) ++held;
    }
  // The last point of refusal. Nothing has been moved yet, so a false result leaves the tree as it
  // was; past this line the nodes start moving.
  if (held != pieces.size()) return false;
  // The styles are read while every node is still in place.
  std::vector<std::u16string> css(pieces.size());
  TFormatReader reader;
  for (size_t k = 0; k < pieces.size(); ++k) css[k] = BuildCss(AStyle, pieces[k].Node, reader);
  // Child lists are rebuilt rather than edited in place, so indexes never shift under the loop.
  // One listed parent may be a child of another: its owning pointer moves, but the node stays at
  // its address, so the pointers in parents and pieces remain valid.
  for (THtmlNode* parent : parents) {
    std::vector<std::unique_ptr<THtmlNode>> kids;
    // Wrapping one piece turns one entry into at most three, so the two spare places cover a
    // parent with a single piece. With more pieces the vector grows by itself.
    kids.reserve(parent->Children.size() + 2);
    for (auto& c : parent->Children) {
      const auto it = pieceOf.find(c.get());
      if (it == pieceOf.end()) {
        ++tFormatWork.ChildEntries;
        kids.push_back(std::move(c));
        continue;
      }
      const TPiece& p = pieces[it->second];
      EmitWrapped(kids, parent, std::move(c), static_cast<size_t>(p.From), static_cast<size_t>(p.To), css[it->second]);
    }
    parent->Children = std::move(kids);
    parent->SyntaxModified = true;
  }
  // The pieces still point to the original nodes, which now hold just the selected text. The range
  // therefore starts at offset 0 and ends at the last node's new length: "el" cut from "Hello"
  // gives 0 and 2, not 1 and 3.
  AFormattedStartNode = pieces.front().Node;
  AFormattedEndNode = pieces.back().Node;
  AFormattedEndOffset = static_cast<int32_t>(AFormattedEndNode->Text.size());
  // Runs after the rebuild so that the new spans and split-off texts are in the tree when ids are
  // handed out; the ById methods find their nodes through these ids.
  AssignNodeIds(Root());
  MarkModified();
  return true;
}
