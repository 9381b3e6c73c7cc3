// Random structural edits for the editing tests and the edit fuzz target: table insertion and
// the row, column, cell and width operations, images and their layout, links, and copy and
// paste of fragments. No GoogleTest here: the fuzz target includes it too.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"

namespace zef::test::html::edit {

// One random step. A Can method, a query or a refusal must leave the document as it was, an
// operation whose Can method answered True must succeed, and an answer True must have changed
// the document and give a caret of the document. A fault the step saw is marked "FAULT:".
inline std::string RandomStructureEdit(THtmlDomDocument& doc, TRandom& rnd) {
  std::vector<THtmlNode*> all, texts, images;
  CollectAllNodes(doc.Root(), all);
  CollectTextNodes(doc.Root(), texts);
  for (THtmlNode* n : all)
    if (IsEditorAtomNode(n) && FindImageElement(n) != nullptr) images.push_back(n);
  auto node = [&]() -> THtmlNode* {
    return !texts.empty() && rnd.Pick(5) != 0 ? texts[rnd.Pick(texts.size())] : all[rnd.Pick(all.size())];
  };
  auto offsetIn = [&](const THtmlNode* n) {
    const size_t len = n->Kind == hnText ? n->Text.size() : IsEditorAtomNode(n) ? 1 : n->Children.size();
    return static_cast<int32_t>(rnd.Pick(len + 2));
  };
  static const char16_t* const kFragments[] = {
      u"<b>x</b>",
      u"<p>one</p><p>two</p>",
      u"a<i onclick=x>b</i>c",
      u"<table><tr><td>t</td></tr></table>",
      u"<ul><li>l</li></ul>",
      u"<img src=x.png onerror=y><br>",
      u"<script>s</script>",
      u"  ",
      u"<div><h2>h</h2>t<a href='javascript:x'>j</a></div>",
      u"<o:p>w</o:p><svg><animate/></svg>",
  };
  static const char16_t* const kUrls[] = {u"a.html", u"https://x.org/", u"javascript:x", u"", u"mailto:a@b"};
  static const float kNumbers[] = {0, 3, -7.5f, 40000, NAN, INFINITY, 0.0004f};
  auto number = [&] { return kNumbers[rnd.Pick(std::size(kNumbers))]; };
  const size_t op = rnd.Pick(16);
  // The object steps mostly on an object.
  THtmlNode* a = (op == 9 || op == 10) && !images.empty() && rnd.Pick(4) != 0 ? images[rnd.Pick(images.size())] : node();
  THtmlNode* b = rnd.Pick(3) == 0 ? a : node();
  const uint64_t ia = a->NodeId, ib = b->NodeId;
  const int32_t oa = offsetIn(a), ob = rnd.Pick(3) == 0 ? oa : offsetIn(b);
  const uint64_t revision = doc.Revision();
  THtmlNode* caret = nullptr;
  int32_t co = 0;
  bool ok = false, can = true, withCaret = false, query = false;
  std::string what;
  const bool before = rnd.Pick(2) == 0;
  switch (op) {
    case 0: {
      const int32_t cols = static_cast<int32_t>(rnd.Pick(5)), rows = static_cast<int32_t>(rnd.Pick(4));
      can = doc.CanInsertTableById(ia, oa, cols, rows);
      ok = doc.InsertTableById(ia, oa, cols, rows, caret, co);
      withCaret = true;
      what = "table " + std::to_string(cols) + "x" + std::to_string(rows);
      // The one partial outcome: the paragraph break stays when the second half went elsewhere.
      if (can && !ok) can = false;
      break;
    }
    case 1:
      can = doc.CanInsertTableRowById(ia, before);
      ok = doc.InsertTableRowById(ia, before, caret, co);
      withCaret = true;
      what = before ? "row before" : "row after";
      break;
    case 2:
      can = doc.CanDeleteTableRowById(ia);
      ok = doc.DeleteTableRowById(ia, caret, co);
      withCaret = true;
      what = "delete row";
      break;
    case 3:
      can = doc.CanInsertTableColumnById(ia, before);
      ok = doc.InsertTableColumnById(ia, before, caret, co);
      withCaret = true;
      what = before ? "column before" : "column after";
      break;
    case 4:
      can = doc.CanDeleteTableColumnById(ia);
      ok = doc.DeleteTableColumnById(ia, caret, co);
      withCaret = true;
      what = "delete column";
      break;
    case 5:
      can = doc.CanMergeTableCellsById(ia, ib);
      ok = doc.MergeTableCellsById(ia, ib, caret, co);
      withCaret = true;
      what = "merge";
      break;
    case 6:
      can = doc.CanSplitTableCellById(ia);
      ok = doc.SplitTableCellById(ia, caret, co);
      withCaret = true;
      what = "split";
      break;
    case 7: {
      const int32_t w = static_cast<int32_t>(rnd.Pick(3)) * 50;
      can = doc.CanSetTableColumnWidthById(ia) && w >= 24;
      ok = doc.SetTableColumnWidthById(ia, w);
      what = "width " + std::to_string(w);
      if (can && !ok) can = false;  // the same width again
      break;
    }
    case 8: {
      can = doc.CanInsertImageById(ia, oa);
      ok = doc.InsertImageById(ia, oa, rnd.Pick(4) ? u"p.png" : u"javascript:x", u"Bild",
                               static_cast<int32_t>(rnd.Pick(3)) * 20, 0, caret, co);
      withCaret = true;
      what = "image";
      if (can && !ok) can = false;  // a refused source
      break;
    }
    case 9: {
      THtmlEditorObjectLayout l;
      if (rnd.Pick(2) == 0) {
        query = !doc.QueryImageObjectLayoutById(ia, l);
        what = "layout query";
        if (!query) {
          l.Wrap = THtmlEditorTextWrap(rnd.Pick(5));
          l.OffsetX = number();
          l.DistanceLeft = number();
          l.ZOrder = static_cast<int32_t>(rnd.Pick(3)) - 1;
          query = false;
          ok = doc.SetImageObjectLayoutById(ia, l);
          what = "layout";
        }
      } else {
        ok = doc.OffsetImageById(ia, number(), number());
        what = "offset image";
      }
      can = ok;
      break;
    }
    case 10: {
      std::u16string src, alt;
      int32_t w = 0, h = 0;
      bool we = false, he = false;
      if (doc.QueryImageById(ia, src, alt, w, h, we, he)) {
        const bool expl = rnd.Pick(2) == 0;
        ok = doc.SetImagePropertiesById(ia, u"Neu", expl ? 10 : 0, expl ? 20 : 0, expl);
        what = "image properties";
      } else {
        query = true;
        what = "image query";
      }
      can = ok;
      break;
    }
    case 11:
      ok = doc.SetEditableObjectGeometryById(ia, 30, 40, number(), number(), rnd.Pick(2) == 0);
      can = ok;
      what = "text box";
      break;
    case 12: {
      THtmlNode *s = nullptr, *e = nullptr;
      int32_t so = 0, eo = 0;
      can = doc.CanSetLinkById(ia, oa, ib, ob);
      const char16_t* url = kUrls[rnd.Pick(std::size(kUrls))];
      ok = doc.SetLinkById(ia, oa, ib, ob, url, u"T", rnd.Pick(2) == 0, s, so, e, eo);
      what = "link " + Utf16ToUtf8(url);
      if (ok) {
        const std::string c = CheckCaret(doc, s, so) + CheckCaret(doc, e, eo);
        if (!c.empty()) what += " FAULT: linked range " + c;
      }
      can = ok;
      break;
    }
    case 13: {
      THtmlNode *s = nullptr, *e = nullptr;
      int32_t so = 0, eo = 0;
      std::u16string href, title;
      bool te = false;
      const bool linked = doc.QueryLinkById(ia, oa, ib, ob, href, title, te);
      ok = doc.RemoveLinkById(ia, oa, ib, ob, s, so, e, eo);
      if (ok != linked) what = " FAULT: removal disagrees with the query";
      what = "unlink" + what;
      can = ok;
      break;
    }
    case 14: {
      std::u16string fragment;
      ok = doc.SerializeEditorRangeFragmentById(ia, oa, ib, ob, fragment, rnd.Pick(2) == 0);
      query = true;
      what = "copy";
      if (ok && !fragment.empty()) {
        // What was copied pastes back somewhere.
        THtmlNode* c = node();
        query = false;
        ok = doc.ReplaceEditorRangeWithHtmlFragmentById(c->NodeId, offsetIn(c), c->NodeId, offsetIn(c), fragment,
                                                        caret, co);
        withCaret = true;
        what = "copy and paste";
      }
      can = ok;
      break;
    }
    default: {
      const char16_t* f = kFragments[rnd.Pick(std::size(kFragments))];
      ok = doc.ReplaceEditorRangeWithHtmlFragmentById(ia, oa, ib, ob, f, caret, co);
      withCaret = true;
      what = "paste " + Utf16ToUtf8(f);
      can = ok;
      break;
    }
  }
  what += " " + std::to_string(ia) + ":" + std::to_string(oa) + "-" + std::to_string(ib) + ":" + std::to_string(ob) +
          (ok ? " ok" : " refused");
  const bool changed = doc.Revision() != revision;
  const bool pasting = what.starts_with("paste") || what.starts_with("copy and paste");
  // A paste may leave its range deletion or split behind when it fails later.
  if ((query || !ok) && changed && !pasting && !what.starts_with("table")) what += " FAULT: changed the document";
  if (ok && !query && !changed) what += " FAULT: answered True without a change";
  if (can != ok) what += " FAULT: the Can method disagrees";
  if (withCaret && ok) {
    const std::string c = CheckCaret(doc, caret, co);
    if (!c.empty()) what += " FAULT: caret " + c;
  }
  if (withCaret && !ok && caret != nullptr) what += " FAULT: caret not cleared";
  return what;
}

// Runs the steps over the document, the invariant checker after each; on the first fault, what
// to replay: the seed, the input and every step so far. Empty when all held.
inline std::string RunEditSequence(const std::string& html, uint64_t seed, int steps,
                                   const std::function<std::string(THtmlDomDocument&, TRandom&)>& step) {
  auto doc = ParseHtmlDocument(Utf8ToUtf16(html));
  TRandom rnd(seed);
  std::string log;
  for (int i = 0; i < steps; ++i) {
    const auto grids = TablesWithGrid(*doc);
    const std::string what = step(*doc, rnd);
    log += "  " + what + "\n";
    std::string faults = CheckInvariants(*doc, grids);
    if (what.find("CARET:") != std::string::npos || what.find("FAULT:") != std::string::npos)
      faults += "fault seen by the step\n";
    if (!faults.empty()) return "seed " + std::to_string(seed) + " on " + html + "\n" + log + faults;
  }
  return "";
}

}  // namespace zef::test::html::edit
