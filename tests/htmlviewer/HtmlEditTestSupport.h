// Helpers of the editing tests and the edit fuzz target: the invariant checker that runs after
// every operation, node lookups in small fixtures, and a replayable random generator.
// No GoogleTest here: the fuzz target includes it too.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::test::html::edit {

// The placeholder span as the serializer writes it, and its no-break space, in UTF-8.
inline const std::string kPlaceholderHtml =
    "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";
inline const std::string kNoBreakSpaceUtf8 = "\u00A0";

inline bool IsEditorOnly(const THtmlNode& n) {
  return n.Kind == hnElement && (AsciiSameText(n.Attr(u"data-zef-editor-placeholder"), u"1") ||
                                 AsciiSameText(n.Attr(u"data-zef-editor-scaffold"), u"1"));
}

inline bool IsVoidElement(const THtmlNode& n) {
  return n.Kind == hnElement &&
         AsciiMatchText(n.TagName, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link",
                                    u"meta", u"param", u"source", u"track", u"wbr"});
}

// The tree as its export form shows it: editor-only elements, empty text and children of void
// elements left out, neighbouring text merged, editor attributes ignored. One line per node.
inline std::string ExportShape(const THtmlNode& root) {
  std::string out;
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    size_t Depth;
  };
  std::vector<TFrame> stack{{&root, 0, 0}};
  // Neighbouring text merges as UTF-16, before it becomes UTF-8: two halves of a surrogate pair
  // in neighbouring nodes are one character in the export.
  std::u16string text;
  size_t textDepth = 0;
  auto flush = [&] {
    if (text.empty()) return;
    out += std::string(textDepth, ' ') + "\"" + Utf16ToUtf8(text) + "\"\n";
    text.clear();
  };
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next >= f.Node->Children.size() || IsVoidElement(*f.Node)) {
      stack.pop_back();
      flush();
      continue;
    }
    const THtmlNode& c = *f.Node->Children[f.Next++];
    const size_t depth = f.Depth;
    if (IsEditorOnly(c)) continue;
    if (c.Kind == hnText || c.Kind == hnRawText) {
      if (c.Text.empty()) continue;
      if (text.empty()) textDepth = depth;
      text += c.Text;
      continue;
    }
    flush();
    switch (c.Kind) {
      case hnElement: {
        out += std::string(depth, ' ') + "<" + Utf16ToUtf8(c.TagName);
        for (const auto& a : c.Attributes.Items())
          if (!AsciiStartsText(u"data-zef-", a.Name)) out += " " + Utf16ToUtf8(a.Name) + "=" + Utf16ToUtf8(a.Value);
        out += ">\n";
        stack.push_back({&c, 0, depth + 1});
        break;
      }
      case hnComment:
        out += std::string(depth, ' ') + "<!--" + Utf16ToUtf8(c.Text) + "-->\n";
        break;
      case hnDoctype:
        out += std::string(depth, ' ') + "<" + Utf16ToUtf8(c.Text) + ">\n";
        break;
      default:
        break;
    }
  }
  flush();
  return out;
}

// Whether the tree holds what HTML can carry, so that its export must parse to the same shape:
// no block inside a paragraph (a merge can move one there; the parser would close the p).
inline bool ExportRepresentable(const THtmlNode& root) {
  std::vector<std::pair<const THtmlNode*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    auto [n, inP] = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && inP &&
        AsciiMatchText(n->TagName, {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"div",
                                    u"dl", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2",
                                    u"h3", u"h4", u"h5", u"h6", u"header", u"hr", u"main", u"menu", u"nav", u"ol",
                                    u"p", u"pre", u"section", u"table", u"ul", u"li", u"dd", u"dt", u"td", u"th",
                                    u"tr", u"tbody", u"thead", u"tfoot", u"caption", u"col", u"colgroup"}))
      return false;
    const bool childInP = inP || (n->Kind == hnElement && AsciiSameText(n->TagName, u"p"));
    for (const auto& c : n->Children) stack.push_back({c.get(), childInP});
  }
  return true;
}

// The ids of the tables that have a grid now.
inline std::vector<uint64_t> TablesWithGrid(const THtmlDomDocument& doc) {
  std::vector<uint64_t> ids;
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc.Root(), all);
  for (THtmlNode* n : all) {
    if (n->Kind != hnElement || !AsciiSameText(n->TagName, u"table")) continue;
    TTableLogicalGrid g;
    if (BuildTableLogicalGrid(n, g)) ids.push_back(n->NodeId);
  }
  return ids;
}

struct TCheckOptions {
  // Compare the export's parse with the tree (when the tree is representable).
  bool ExportShape = true;
};

// Empty when the document holds: parent links agree with child lists, every node has an id that
// FindNodeById finds, every table that had a grid (and is still there) has one, and the export
// form parses again to the same shape. Walking the tree also touches every reachable node, which
// the sanitizer build checks for freed ones.
inline std::string CheckInvariants(THtmlDomDocument& doc, const std::vector<uint64_t>& gridTables = {},
                                   TCheckOptions o = {}) {
  std::string faults;
  THtmlNode* root = doc.Root();
  if (root == nullptr) return "no root";
  if (root->Parent != nullptr) faults += "root has a parent\n";
  std::vector<THtmlNode*> all;
  CollectAllNodes(root, all);
  for (THtmlNode* n : all) {
    for (const auto& c : n->Children)
      if (c == nullptr || c->Parent != n) {
        faults += "parent link broken below <" + Utf16ToUtf8(n->TagName) + ">\n";
        break;
      }
    if (n->NodeId == 0) {
      faults += "node without id: <" + Utf16ToUtf8(n->TagName) + "> \"" + Utf16ToUtf8(n->Text) + "\"\n";
      continue;
    }
    const THtmlNode* f = doc.FindNodeById(n->NodeId);
    if (f == nullptr || f->NodeId != n->NodeId) faults += "id " + std::to_string(n->NodeId) + " not found\n";
  }
  for (uint64_t id : gridTables) {
    THtmlNode* t = doc.FindNodeById(id);
    if (t == nullptr || !AsciiSameText(t->TagName, u"table")) continue;
    TTableLogicalGrid g;
    if (!BuildTableLogicalGrid(t, g)) faults += "table " + std::to_string(id) + " lost its grid\n";
  }
  if (o.ExportShape && ExportRepresentable(*root)) {
    const std::u16string exported = doc.ToHtmlForExport();
    auto again = ParseHtmlDocument(exported);
    const std::string want = ExportShape(*root), got = ExportShape(*again->Root());
    if (want != got) faults += "export parses to another shape:\n" + want + "-- became --\n" + got;
  }
  return faults;
}

// Empty when the caret names a text or atom position of the document that has an id.
inline std::string CheckCaret(const THtmlDomDocument& doc, const THtmlNode* caret, int32_t offset) {
  if (caret == nullptr) return "no caret";
  if (!IsNodeInDocument(&doc, caret)) return "caret outside the document";
  if (caret->NodeId == 0) return "caret without id";
  if (caret->Kind == hnText) return offset >= 0 && static_cast<size_t>(offset) <= caret->Text.size() ? "" : "caret offset out of range";
  if (IsEditorAtomNode(caret)) return offset == 0 || offset == 1 ? "" : "caret offset out of range";
  return "caret neither text nor object";
}

// The first text node of the document whose text is exactly `text`; the first element of the
// tag (the n-th when n is given).
inline THtmlNode* FindText(const THtmlDomDocument& doc, std::u16string_view text) {
  std::vector<THtmlNode*> texts;
  CollectTextNodes(doc.Root(), texts);
  for (THtmlNode* t : texts)
    if (t->Text == text) return t;
  return nullptr;
}

inline THtmlNode* FindElement(const THtmlDomDocument& doc, std::u16string_view tag, size_t n = 0) {
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc.Root(), all);
  for (THtmlNode* e : all)
    if (e->Kind == hnElement && AsciiSameText(e->TagName, tag) && n-- == 0) return e;
  return nullptr;
}

// A small replayable generator (the fuzz target drives the same edits from its bytes).
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : FState(seed * 2862933555777941757ULL + 3037000493ULL) {}
  uint32_t Next() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(FState >> 33);
  }
  size_t Pick(size_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint64_t FState;
};

// Two random positions, mostly in text (which formatting and lists need), now and then at any
// node, offsets now and then beyond the end; one range in four collapsed.
inline void RandomTextRange(THtmlDomDocument& doc, TRandom& rnd, uint64_t& a, int32_t& ao, uint64_t& b, int32_t& bo) {
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc.Root(), all);
  std::vector<THtmlNode*> texts;
  CollectTextNodes(doc.Root(), texts);
  auto position = [&](uint64_t& id, int32_t& off) {
    THtmlNode* n = !texts.empty() && rnd.Pick(4) != 0 ? texts[rnd.Pick(texts.size())] : all[rnd.Pick(all.size())];
    id = n->NodeId;
    const size_t len = n->Kind == hnText ? n->Text.size() : IsEditorAtomNode(n) ? 1 : n->Children.size();
    off = static_cast<int32_t>(rnd.Pick(len + 2));
  };
  position(a, ao);
  if (rnd.Pick(4) == 0) {
    b = a;
    bo = ao;
  } else {
    position(b, bo);
  }
}

// One random formatting step between two random positions: a character format or style, or a
// paragraph operation, with numbers now and then out of range or not finite. A query or a
// refusal must leave the document as it was, and an answer True must have changed it.
inline std::string RandomFormatEdit(THtmlDomDocument& doc, TRandom& rnd) {
  static const float kNumbers[] = {1.5f, 0, 6, 0.49f, 4, -20, 32768, 1e30f, NAN, INFINITY, 0.0004f, -0.5f};
  auto number = [&] { return kNumbers[rnd.Pick(std::size(kNumbers))]; };
  uint64_t a = 0, b = 0;
  int32_t ao = 0, bo = 0;
  RandomTextRange(doc, rnd, a, ao, b, bo);
  const uint64_t revision = doc.Revision();
  THtmlNode *fs = nullptr, *fe = nullptr;
  int32_t fso = 0, feo = 0;
  bool ok = false, query = false, outs = false;
  std::string what;
  switch (rnd.Pick(11)) {
    case 0: {
      bool any = false, all = false;
      ok = doc.QueryInlineFormatById(a, ao, b, bo, THtmlEditorInlineFormat(rnd.Pick(4)), any, all);
      query = true;
      what = "query format";
      break;
    }
    case 1:
    case 2:
      ok = doc.ApplyInlineFormatById(a, ao, b, bo, THtmlEditorInlineFormat(rnd.Pick(4)), rnd.Pick(2) == 0,
                                     rnd.Pick(3) == 0, fs, fso, fe, feo);
      outs = true;
      what = "format";
      break;
    case 3: {
      THtmlEditorCharacterStyle style;
      style.DefinedFormats = THtmlEditorInlineFormats::FromBits(rnd.Pick(16));
      style.EnabledFormats = THtmlEditorInlineFormats::FromBits(rnd.Pick(16));
      style.FontFamilyDefined = rnd.Pick(2) == 0;
      style.FontFamilyCss = u"\"A & B\", serif";
      style.FontColorDefined = rnd.Pick(3) == 0;
      style.FontColorCss = u"#123";
      ok = doc.ApplyCharacterStyleById(a, ao, b, bo, style, fs, fso, fe, feo);
      outs = true;
      what = "character style";
      break;
    }
    case 4:
      ok = doc.ApplyParagraphAlignmentById(a, ao, b, bo, THtmlEditorParagraphAlignment(rnd.Pick(5)));
      what = "alignment";
      break;
    case 5:
      ok = doc.ApplyParagraphSpacingById(a, ao, b, bo, number(), number(), number());
      what = "spacing";
      break;
    case 6:
      ok = doc.ApplyParagraphLayoutById(a, ao, b, bo, number(), number(), number(), number(), number(), number());
      what = "layout";
      break;
    case 7:
      ok = doc.AdjustParagraphLineHeightById(a, ao, b, bo, number());
      what = "line height step";
      break;
    case 8:
      ok = doc.AdjustParagraphIndentById(a, ao, b, bo, static_cast<int32_t>(rnd.Pick(5)) * 20 - 40);
      what = "indent step";
      break;
    case 9: {
      THtmlEditorParagraphStyle style = hepsMixed;
      ok = doc.QueryParagraphStyleById(a, ao, b, bo, style);
      query = true;
      what = "query paragraph style";
      break;
    }
    default:
      ok = doc.ApplyParagraphStyleById(a, ao, b, bo, THtmlEditorParagraphStyle(rnd.Pick(11)));
      what = "paragraph style";
      break;
  }
  what += " " + std::to_string(a) + ":" + std::to_string(ao) + "-" + std::to_string(b) + ":" + std::to_string(bo) +
          (ok ? " ok" : " refused");
  const bool changed = doc.Revision() != revision;
  if ((query || !ok) && changed) what += " FAULT: changed the document";
  if (!query && ok && !changed) what += " FAULT: answered True without a change";
  if (outs && ok) {
    const std::string c = CheckCaret(doc, fs, fso) + CheckCaret(doc, fe, feo);
    if (!c.empty() || fso != 0 || static_cast<size_t>(feo) != fe->Text.size()) what += " FAULT: formatted range " + c;
  }
  if (outs && !ok && (fs != nullptr || fe != nullptr)) what += " FAULT: outs not cleared";
  return what;
}

// One random plain-text paste or list command between two random positions, with line ends of
// every kind, styles and start numbers now and then out of range. Queries and refused list
// commands leave the document as it was; a paste may keep the lines it typed before failing.
inline std::string RandomListEdit(THtmlDomDocument& doc, TRandom& rnd) {
  uint64_t a = 0, b = 0;
  int32_t ao = 0, bo = 0;
  RandomTextRange(doc, rnd, a, ao, b, bo);
  static const char16_t* const kTexts[] = {u"",         u"x",      u"a\nb",     u"\r\n",       u"one\r\ntwo\rthree",
                                           u"\n\n",     u" x\n y", u"\u2028\u2029", u"\U0001F600\nz", u"<&>\n"};
  static const int32_t kStarts[] = {0, 1, 7, -1000000, 1000000, 1000001, -1000001, INT32_MIN, INT32_MAX};
  const uint64_t revision = doc.Revision();
  bool ok = false, query = false, mayChangeOnRefusal = false, mayKeep = false;
  std::string what;
  switch (rnd.Pick(8)) {
    case 0:
    case 1: {
      THtmlEditorCharacterStyle style;
      if (rnd.Pick(2) == 0) {
        style.DefinedFormats = THtmlEditorInlineFormats::FromBits(rnd.Pick(16));
        style.EnabledFormats = THtmlEditorInlineFormats::FromBits(rnd.Pick(16));
        style.FontSizeDefined = rnd.Pick(3) == 0;
        style.FontSizeCss = u"12px";
      }
      const char16_t* text = kTexts[rnd.Pick(std::size(kTexts))];
      THtmlNode* caret = nullptr;
      int32_t co = -1;
      ok = doc.ReplaceEditorRangeWithPlainTextById(a, ao, b, bo, text, style, caret, co);
      what = "paste \"" + Utf16ToUtf8(text) + "\"";
      if (ok) {
        const std::string c = CheckCaret(doc, caret, co);
        if (!c.empty()) what += " CARET: " + c;
      } else if (caret != nullptr || co != 0) {
        what += " FAULT: caret not cleared";
      }
      mayChangeOnRefusal = true;
      mayKeep = true;
      break;
    }
    case 2: {
      THtmlEditorListKind kind = helkMixed;
      THtmlEditorListStyle style = helsMixed;
      ok = doc.QueryListKindById(a, ao, b, bo, kind);
      const bool styled = doc.QueryListStyleById(a, ao, b, bo, style);
      what = "query list kind and style";
      if (!ok && kind != helkNone) what += " FAULT: kind not cleared";
      if (!styled && style != helsAutomatic) what += " FAULT: style not cleared";
      if (styled && !ok) what += " FAULT: a style without list blocks";
      query = true;
      break;
    }
    case 3:
    case 4:
    case 5:
      ok = doc.ToggleListById(a, ao, b, bo, THtmlEditorListKind(rnd.Pick(5)));
      what = "toggle list";
      break;
    case 6:
      ok = doc.SetListStyleById(a, ao, b, bo, THtmlEditorListStyle(rnd.Pick(14)));
      mayChangeOnRefusal = true;  // its toggle stays when the items are still no list items
      what = "list style";
      break;
    default:
      if (rnd.Pick(2) == 0) {
        int32_t start = 0;
        bool explicitStart = false, reversed = false;
        ok = doc.QueryOrderedListStartById(a, ao, b, bo, start, explicitStart, reversed);
        query = true;
        what = "query start";
      } else {
        ok = doc.SetOrderedListStartById(a, ao, b, bo, kStarts[rnd.Pick(std::size(kStarts))]);
        what = "set start";
      }
      break;
  }
  what += " " + std::to_string(a) + ":" + std::to_string(ao) + "-" + std::to_string(b) + ":" + std::to_string(bo) +
          (ok ? " ok" : " refused");
  const bool changed = doc.Revision() != revision;
  if ((query || (!ok && !mayChangeOnRefusal)) && changed) what += " FAULT: changed the document";
  if (!query && !mayKeep && ok && !changed) what += " FAULT: answered True without a change";
  return what;
}

// One random editing step over the document: a range replacement between two random editor
// positions (text, object or container), anchors, a tab, a formatting step, a paragraph or line
// break, a deletion step or a structural tab. Returns what it did, for replay; a fault it saw
// itself is marked "CARET:" or "FAULT:".
inline std::string RandomEdit(THtmlDomDocument& doc, TRandom& rnd) {
  if (rnd.Pick(3) == 0) return RandomFormatEdit(doc, rnd);
  if (rnd.Pick(5) == 0) return RandomListEdit(doc, rnd);
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc.Root(), all);
  auto position = [&](uint64_t& id, int32_t& off) {
    THtmlNode* n = all[rnd.Pick(all.size())];
    id = n->NodeId;
    const size_t len = n->Kind == hnText ? n->Text.size() : IsEditorAtomNode(n) ? 1 : n->Children.size();
    off = static_cast<int32_t>(rnd.Pick(len + 2));  // now and then one beyond the end
  };
  static const char16_t* const kTexts[] = {u"", u"x", u"  ", u"ab cd", u"\u00A0", u"<&>", u"\U0001F600"};
  // A text position, where deletion and the structural tab take their caret.
  auto textPosition = [&](uint64_t& id, int32_t& off) {
    std::vector<THtmlNode*> texts;
    CollectTextNodes(doc.Root(), texts);
    if (texts.empty()) return position(id, off);
    THtmlNode* n = texts[rnd.Pick(texts.size())];
    id = n->NodeId;
    off = static_cast<int32_t>(rnd.Pick(n->Text.size() + 2));
  };
  const size_t op = rnd.Pick(15);
  uint64_t a = 0, b = 0;
  int32_t ao = 0, bo = 0;
  THtmlNode* caret = nullptr;
  int32_t co = 0;
  std::string what;
  auto withCaret = [&](std::string what, bool ok) {
    what += ok ? " ok" : " refused";
    if (ok) {
      const std::string c = CheckCaret(doc, caret, co);
      if (!c.empty()) what += " CARET: " + c;
    }
    return what;
  };
  if (op < 6) {
    position(a, ao);
    if (rnd.Pick(3) == 0) {
      b = a;
      bo = ao;
    } else {
      position(b, bo);
    }
    const char16_t* text = kTexts[rnd.Pick(std::size(kTexts))];
    const bool ok = doc.ReplaceEditorRangeById(a, ao, b, bo, text, caret, co);
    what = "range " + std::to_string(a) + ":" + std::to_string(ao) + "-" + std::to_string(b) + ":" +
           std::to_string(bo) + " \"" + Utf16ToUtf8(text) + "\" " + (ok ? "ok" : "refused");
    if (ok) {
      const std::string c = CheckCaret(doc, caret, co);
      if (!c.empty()) what += " CARET: " + c;
    }
  } else if (op < 7) {
    position(a, ao);
    position(b, bo);
    THtmlNode* s = doc.FindNodeById(a);
    THtmlNode* e = doc.FindNodeById(b);
    const bool ok = doc.ReplaceTextRange(s, ao, e, bo, u"t");
    what = "text " + std::to_string(a) + ":" + std::to_string(ao) + "-" + std::to_string(b) + ":" + std::to_string(bo) +
           (ok ? " ok" : " refused");
  } else if (op < 8) {
    what = "anchors " + std::to_string(doc.EnsureEditorCaretAnchors());
  } else if (op >= 10 && op < 12) {
    textPosition(a, ao);
    if (rnd.Pick(2) == 0) {
      b = a;
      bo = ao;
    } else {
      textPosition(b, bo);
    }
    const bool paragraph = op == 10;
    const bool ok = paragraph ? doc.InsertParagraphBreakById(a, ao, b, bo, caret, co)
                              : doc.InsertLineBreakById(a, ao, b, bo, caret, co);
    what = withCaret(std::string(paragraph ? "paragraph " : "line ") + std::to_string(a) + ":" + std::to_string(ao) +
                         "-" + std::to_string(b) + ":" + std::to_string(bo),
                     ok);
  } else if (op >= 12 && op < 14) {
    textPosition(a, ao);
    const bool backwards = rnd.Pick(2) == 0;
    const bool ok = doc.DeleteAtById(a, ao, backwards, caret, co);
    what = withCaret(std::string(backwards ? "backspace " : "delete ") + std::to_string(a) + ":" + std::to_string(ao), ok);
  } else if (op == 14) {
    textPosition(a, ao);
    const bool backwards = rnd.Pick(2) == 0;
    bool changed = false;
    const bool ok = doc.HandleStructuralTabById(a, ao, backwards, caret, co, changed);
    what = withCaret(std::string(backwards ? "backtab " : "structural tab ") + std::to_string(a) + ":" +
                         std::to_string(ao) + (changed ? " changed" : ""),
                     ok);
  } else {
    position(a, ao);
    const bool ok = doc.InsertTabById(a, ao, static_cast<float>(rnd.Pick(200)), THtmlEditorTabAlignment(rnd.Pick(4)),
                                      THtmlEditorTabLeader(rnd.Pick(5)), caret, co);
    what = "tab " + std::to_string(a) + ":" + std::to_string(ao) + (ok ? " ok" : " refused");
    if (ok) {
      const std::string c = CheckCaret(doc, caret, co);
      if (!c.empty()) what += " CARET: " + c;
    }
  }
  return what;
}

}  // namespace zef::test::html::edit
