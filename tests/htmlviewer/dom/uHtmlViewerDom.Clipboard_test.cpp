// Copy of editor ranges as HTML fragments and the sanitised paste, each paste followed by the
// invariant checker; html5lib reads what a paste leaves, as a browser would.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Clipboard_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

// Serves as input: the paste cases start from a paragraph that holds nothing else and find its
// text node by the same no-break space.
const std::string kPh = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";

// The fragment of a range between two text nodes (the first with each text); "-" when refused.
std::string Copy(const std::string& html, const std::string& from, int32_t fromOffset, const std::string& to,
                 int32_t toOffset, bool preserve) {
  // Copy answers with a plain sentence when something is wrong, because a function that returns a
  // string cannot use the ASSERT macros. The sentence then appears in the caller's comparison as
  // the actual value.
  auto doc = ParseHtmlDocument(U(html));
  THtmlNode* s = FindText(*doc, U(from));
  THtmlNode* e = FindText(*doc, U(to));
  if (s == nullptr || e == nullptr) return "no such text";
  // Starts filled, so a refused call that leaves the old text standing is noticed below.
  std::u16string out = u"stale";
  const uint64_t revision = doc->Revision();
  const bool ok = doc->SerializeEditorRangeFragmentById(s->NodeId, fromOffset, e->NodeId, toOffset, out, preserve);
  // Copying must only read: neither the revision nor the modified flag may move.
  if (doc->Revision() != revision || doc->Modified()) return "changed the document";
  // Both sides are true or both false exactly when the contract is broken: accepted with an empty
  // fragment, or refused with text left in it.
  if (ok == out.empty()) return "answer and fragment disagree";
  return ok ? U8(out) : "-";
}

TEST(HtmlClipboardCopy, Fragments) {
  // Each row is copied twice, with and without the container that both ends have in common. For
  // the range from "bc" 1 to "d" 1 the container is the paragraph, so the first form is the p
  // around "c" and "d" and the second its content alone. Inline formatting around a single text is
  // no such container: "ell" keeps its b in both forms. A collapsed range and an offset past the
  // text are refused.
  const struct {
    const char* Name;
    const char* Html;
    const char* From;
    int32_t FromOffset;
    const char* To;
    int32_t ToOffset;
    const char* Kept;      // APreserveContainer True
    const char* Unwrapped;  // False
  } kCases[] = {
      {"inside bold", "<p><b>hello</b></p>", "hello", 1, "hello", 4, "<b>ell</b>", "<b>ell</b>"},
      {"two paragraphs of a div", "<div><p>p1</p><p>p2</p></div>", "p1", 0, "p2", 2, "<div><p>p1</p><p>p2</p></div>",
       "<p>p1</p><p>p2</p>"},
      // The text's block is not the common node: only the text.
      {"the text of a list item", "<ul><li>one</li><li>two</li></ul>", "one", 1, "one", 3, "ne", "ne"},
      {"across items", "<ul><li>one</li><li>two</li></ul>", "one", 2, "two", 1, "<ul><li>e</li><li>t</li></ul>",
       "<li>e</li><li>t</li>"},
      // No character, but the elements wholly inside the range come along empty.
      {"from the end of p1 to the start of p2", "<p>p1</p><div></div><p>p2</p>", "p1", 2, "p2", 0, "<div></div><p></p>",
       "<div></div><p></p>"},
      {"across formatting", "<p>a<i>bc</i>d</p>", "bc", 1, "d", 1, "<p><i>c</i>d</p>", "<i>c</i>d"},
      {"a comment in between stays out", "<p>ab<!--x-->cd</p>", "ab", 1, "cd", 1, "<p>bc</p>", "bc"},
      {"text that needs escapes", "<p>a&lt;b&amp;c&quot;d</p>", "a<b&c\"d", 0, "a<b&c\"d", 7, "a&lt;b&amp;c\"d",
       "a&lt;b&amp;c\"d"},
      {"collapsed", "<p>abc</p>", "abc", 1, "abc", 1, "-", "-"},
      {"an offset beyond the text", "<p>abc</p>", "abc", 0, "abc", 4, "-", "-"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Copy(c.Html, c.From, c.FromOffset, c.To, c.ToOffset, true), c.Kept) << c.Name;
    EXPECT_EQ(Copy(c.Html, c.From, c.FromOffset, c.To, c.ToOffset, false), c.Unwrapped) << c.Name;
  }
}

// An image has no characters, so its offsets are 0 for before it and 1 for behind it.
TEST(HtmlClipboardCopy, AnImageAtTheEndCountsFromOffsetOne) {
  auto doc = ParseHtmlDocument(u"<p>ab<img src=\"x.png\" alt=\"Bild\"></p>");
  THtmlNode* t = FindText(*doc, u"ab");
  THtmlNode* img = FindElement(*doc, u"img");
  std::u16string out;
  ASSERT_TRUE(doc->SerializeEditorRangeFragmentById(t->NodeId, 1, img->NodeId, 1, out, false));
  EXPECT_EQ(U8(out), "b<img src=\"x.png\" alt=\"Bild\">");
  // Uses the same string again, so the call has to replace the first fragment and not add to it.
  // With the end at 0 the image is outside the range.
  ASSERT_TRUE(doc->SerializeEditorRangeFragmentById(t->NodeId, 1, img->NodeId, 0, out, false));
  EXPECT_EQ(U8(out), "b");
}

// The copy path of the viewer as a property: over random ranges of many pages, the fragment
// with its container parses again, and its text is the text of the selected leaves.
TEST(HtmlClipboardCopy, FragmentsParseAgainToTheSelectedText) {
  ZEF_REQUIRE_FILES({"/work/shared/data/html5lib-tests/tree-construction"});
  std::vector<std::string> pages = zef::test::html::Html5libTestInputs();
  // The help pages of the source tree join the html5lib inputs, which are often broken on purpose.
  const std::filesystem::path help = std::string(ZEF_SOURCE_DIR) + "/libs/resources/help";
  for (const auto& e : std::filesystem::recursive_directory_iterator(help))
    if (e.path().extension() == ".html") pages.push_back(zef::test::ReadText(e.path().string()));
  // The seed is fixed, but the order in which a directory is listed is not, so a page's number can
  // differ between machines. The failure message therefore prints the page itself.
  zef::test::html::edit::TRandom rnd(147);
  size_t copies = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    auto doc = ParseHtmlDocument(U(pages[p]));
    // Leaves are the nodes that can hold a range end: texts and atoms. Texts inside an atom are
    // among them too, since the list covers the whole tree.
    std::vector<THtmlNode*> all, leaves;
    CollectAllNodes(doc->Root(), all);
    for (THtmlNode* n : all)
      if (n->Kind == hnText || IsEditorAtomNode(n)) leaves.push_back(n);
    if (leaves.empty()) continue;
    for (int k = 0; k < 3; ++k) {
      THtmlNode* a = leaves[rnd.Pick(leaves.size())];
      THtmlNode* b = leaves[rnd.Pick(leaves.size())];
      // An atom counts as one unit, which gives it the offsets 0 and 1; adding one to the length
      // below lets the pick include the end.
      auto len = [](const THtmlNode* n) { return n->Kind == hnText ? n->Text.size() : 1; };
      uint64_t sid = 0, eid = 0;
      int32_t so = 0, eo = 0;
      // The two picks may come in either order. The walk below relies on the normalised start
      // coming first in the document.
      if (!doc->NormalizeEditorRangeById(a->NodeId, static_cast<int32_t>(rnd.Pick(len(a) + 1)), b->NodeId,
                                         static_cast<int32_t>(rnd.Pick(len(b) + 1)), sid, so, eid, eo))
        continue;
      std::u16string fragment;
      if (!doc->SerializeEditorRangeFragmentById(sid, so, eid, eo, fragment, true)) continue;
      // The selected text: the selected parts of the text leaves from the start to the end in
      // document order, and all text inside a selected atom.
      std::u16string want;
      // From here the expected text is worked out by a single walk over all nodes, without the
      // serialiser, so that the two can disagree.
      THtmlNode* s = doc->FindNodeById(sid);
      THtmlNode* e = doc->FindNodeById(eid);
      const THtmlNode* atom = nullptr;  // the selected atom whose subtree is being passed
      bool in = false;
      for (THtmlNode* n : all) {
        // Tested before anything else is done with the node: the first node outside the atom ends
        // its subtree. If the range had already ended at that atom, the walk is over.
        if (atom != nullptr && FindChildOnPath(const_cast<THtmlNode*>(atom), n) == nullptr) {
          atom = nullptr;
          if (!in) break;
        }
        if (n == s) in = true;
        if (!in && atom == nullptr) continue;
        if (atom != nullptr) {
          // Inside a selected atom the whole text counts, whatever the offsets are.
          if (n->Kind == hnText) want += n->Text;
        } else if (IsEditorAtomNode(n)) {
          // An atom at the start is selected only from offset 0, and one at the end only with
          // offset 1. An atom between the two ends is always taken.
          const bool picked = (n != s || so < 1) && (n != e || eo > 0);
          if (picked) atom = n;
        } else if (n->Kind == hnText) {
          // If the range lies in one text, both offsets apply to it: 1 to 3 of "abcd" gives "bc".
          const size_t from = n == s ? static_cast<size_t>(so) : 0;
          const size_t to = n == e ? static_cast<size_t>(eo) : n->Text.size();
          if (from < to) want += n->Text.substr(from, to - from);
        }
        // Comes after the node's own text was added, so the end node still counts. When the end is
        // a selected atom, the walk goes on until its subtree is done.
        if (n == e) in = false;
        if (!in && atom == nullptr) break;
      }
      auto again = ParseHtmlDocument(fragment);
      std::vector<THtmlNode*> texts;
      CollectTextNodes(again->Root(), texts);
      std::u16string got;
      // Only the joined text is compared, because parsing the fragment again may divide it into
      // other nodes.
      for (THtmlNode* t : texts) got += t->Text;
      ++copies;
      ASSERT_EQ(U8(got), U8(want)) << "page " << p << "\n" << pages[p] << "\nfragment: " << U8(fragment);
    }
  }
  // Collapsed and refused ranges are skipped above; without this count the test could pass having
  // compared nothing.
  EXPECT_GT(copies, 500u);
}

// ---- Paste ----

struct TPasteCase {
  const char* Name;
  std::string Html;
  std::string Text;  // the caret's text node, a collapsed range
  int32_t Offset;
  std::string Fragment;
  bool Ok;
  // Rows for a refused paste stop at Ok and use these defaults, which are then not compared.
  std::string Want = "";
  std::string CaretText = "";
  int32_t CaretOffset = 0;
};

// Pastes at a collapsed caret into a fresh document for each row. A refused paste must leave the
// source text, the modified flag and the document's invariants as they were.
void RunPaste(const std::vector<TPasteCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* t = FindText(*doc, U(c.Text));
    ASSERT_NE(t, nullptr);
    // A pointer that is neither null nor a node, and it is never followed. With the offset of -1
    // it shows whether a refusal really resets both, to null and 0.
    THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
    int32_t offset = -1;
    const bool ok =
        doc->ReplaceEditorRangeWithHtmlFragmentById(t->NodeId, c.Offset, t->NodeId, c.Offset, U(c.Fragment), caret, offset);
    EXPECT_EQ(ok, c.Ok);
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    EXPECT_EQ(CheckInvariants(*doc), "");
    // Goes by the call's answer and not by the row, so the caret is used only if the paste reports
    // success.
    if (!ok) {
      EXPECT_EQ(caret, nullptr);
      EXPECT_EQ(offset, 0);
      EXPECT_FALSE(doc->Modified());
      continue;
    }
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.CaretText);
    EXPECT_EQ(offset, c.CaretOffset);
  }
}

TEST(HtmlClipboardPaste, InlineAndBlocks) {
  // When text follows the pasted content, the caret stands at offset 0 of that text; otherwise it
  // stands at the end of the last pasted text. Blocks split the paragraph, and loose inline
  // content between them is gathered into paragraphs of its own: "x", the b, the div and "w"
  // become a p, the div and another p. In a list the pasted paragraphs turn into items. A
  // placeholder gives way to what is pasted. Fragments with nothing left to insert are refused,
  // which includes a lone script.
  RunPaste({
      {"a bold letter inside text", "<p>abcd</p>", "abcd", 2, "<b>x</b>", true, "<p>ab<b>x</b>cd</p>", "cd", 0},
      {"a bold letter at the start", "<p>abcd</p>", "abcd", 0, "<b>x</b>", true, "<p><b>x</b>abcd</p>", "abcd", 0},
      {"text at the end", "<p>abcd</p>", "abcd", 4, " <i>x</i>y ", true, "<p>abcd<i>x</i>y </p>", "y ", 2},
      {"into a placeholder", "<p>" + kPh + "</p>", "\u00A0", 0, "<u>x</u>", true, "<p><u>x</u></p>", "x", 1},
      {"two paragraphs at the end of a list item", "<ul><li>ab</li></ul>", "ab", 2, "<p>one</p><p>two</p>", true, "<ul><li>ab</li><li>one</li><li>two</li></ul>",
       "two", 3},
      {"two paragraphs inside a list item", "<ul><li>ab</li></ul>", "ab", 1, "<p>one</p><p>two</p>", true, "<ul><li>a</li><li>one</li><li>two</li><li>b</li></ul>", "b", 0},
      {"inline runs gather into paragraphs", "<p>ab</p>", "ab", 1, "x<b>y</b><div>z</div>w", true, "<p>a</p><p>x<b>y</b></p><div>z</div><p>w</p><p>b</p>", "b", 0},
      {"blocks into an empty paragraph", "<p>" + kPh + "</p>", "\u00A0", 0, "<h1>T</h1>", true, "<h1>T</h1>", "T", 1},
      {"a word processor's marker becomes a span", "<p>ab</p>", "ab", 1, "<o:p>x</o:p>", true, "<p>a<span>x</span>b</p>", "b", 0},
      // No link inside a link: the pasted ones give way to their content.
      {"links into a link", "<p><a href=a.html>link</a></p>", "link", 2,
       "<a href=b.html>x<b><a href=c.html>y</a></b></a>z", true,
       "<p><a href=\"a.html\">lix<b>y</b>znk</a></p>", "nk", 0},
      {"only white space", "<p>ab</p>", "ab", 1, " \n\t ", false},
      {"only a script", "<p>ab</p>", "ab", 1, "<script>alert(1)</script>", false},
      {"only a comment and white space", "<p>ab</p>", "ab", 1, " <!-- x --> ", false},
  });
}

TEST(HtmlClipboardPaste, SanitisedFragments) {
  // What goes is as small as the case allows. A refused link target or image source costs the
  // attribute and leaves the element, while a button, script, style or iframe goes with its
  // content. A style is judged as a whole: the url in the background takes the harmless color with
  // it. In the last row a slash separates attribute names, as it does in a browser, so "x/y=z"
  // becomes x and y.
  RunPaste({
      {"event attributes in any case", "<p>ab</p>", "ab", 1,
       "<span onclick=x() ONMOUSEOVER=y OnFocus=z title=t>s</span><button formaction=u>b</button>", true, "<p>a<span title=\"t\">s</span>b</p>", "b", 0},
      {"link targets", "<p>ab</p>", "ab", 1, "<a href='javascript:alert(1)'>j</a><a href='https://x.org/'>h</a>", true,
       "<p>a<a>j</a><a href=\"https://x.org/\">h</a>b</p>", "b", 0},
      {"image sources", "<p>ab</p>", "ab", 1,
       "<img src='data:image/png;base64,AAAA'><img src='data:text/html;base64,AAAA'><img src='file:///etc/x.png'>",
       true, "<p>a<img src=\"data:image/png;base64,AAAA\"><img><img>b</p>", "b", 0},
      {"a hex escape spells url", "<p>ab</p>", "ab", 1, "<span style='background:\\75rl(x.png);color:red'>s</span>",
       true, "<p>a<span>s</span>b</p>", "b", 0},
      {"a comment before the parenthesis", "<p>ab</p>", "ab", 1, "<span style='background:url/**/(x.png)'>s</span>",
       true, "<p>a<span>s</span>b</p>", "b", 0},
      {"a harmless style stays", "<p>ab</p>", "ab", 1, "<span style='color: red'>s</span>", true, "<p>a<span style=\"color: red\">s</span>b</p>", "b", 0},
      {"script, style and iframe go with their content", "<p>ab</p>", "ab", 1,
       "x<script>a()</script><style>p{}</style><iframe srcdoc='<b>'>f</iframe><!--c-->y", true, "<p>axyb</p>", "b", 0},
      {"svg animation that would set a link target", "<p>ab</p>", "ab", 1,
       "<svg><a href='#x'><animate attributeName=href to='javascript:alert(1)'/><set attributeName=href "
       "to=javascript:x /><text>t</text></a></svg>",
       true, "<p>a<svg><a href=\"#x\"><text>t</text></a></svg>b</p>", "b", 0},
      {"editor marks are not pasted", "<p>ab</p>", "ab", 1,
       "<span data-zef-editor-placeholder=1 data-zef-editor-scaffold=1 contenteditable=false>s</span>", true, "<p>a<span>s</span>b</p>", "b", 0},
      {"names a browser would read as other tags or attributes", "<p>ab</p>", "ab", 1,
       "<span /onclick=y>s</span><i x/y=z>t</i>", true, "<p>a<span>s</span><i x y=\"z\">t</i>b</p>", "b", 0},
  });
}

TEST(HtmlClipboardPaste, StyleCheckText) {
  // The reduced form is lower case and has no white space, no comment marks and no escapes, so a
  // plain search for words such as "url(" finds them however they were spelled. A hex escape also
  // swallows the one space that ends it: "\75 rl(" becomes "url(". A comment that is never closed
  // loses its opening mark alone, and the text behind it stays visible to the search. The form is
  // for checking; a style that passes is pasted in its own spelling, as "color: red" shows above.
  const struct {
    const char* Style;
    const char* Reduced;
  } kCases[] = {
      {"Color: Red", "color:red"},
      {"background:\\75 rl(x)", "background:url(x)"},
      {"background:\\000075rl(x)", "background:url(x)"},
      {"a:\\1F600 b", "a:b"},  // beyond U+FFFF: dropped
      {"a:\\0 b", "a:b"},
      {"u/* c */rl(", "url("},
      {"url/*(", "url("},
      {"x/*", "x"},
      {"x/*y", "xy"},
      {"a\\\nb", "ab"},
      {"a\\(b", "a(b"},
      {"a\\", "a"},
      {"e x p r e s s i o n", "expression"},
  };
  for (const auto& c : kCases) EXPECT_EQ(U8(NormalizeStyleForCheck(U(c.Style))), c.Reduced) << c.Style;
}

// Every node is found by its own id, and no two share one.
std::string IdFaults(THtmlDomDocument& doc) {
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc.Root(), all);
  std::unordered_map<uint64_t, THtmlNode*> seen;
  // All faults are collected, so a failure lists every node concerned at once.
  std::string faults;
  for (THtmlNode* n : all) {
    // The insert fails if an earlier node already has this id.
    if (!seen.emplace(n->NodeId, n).second) faults += "id " + std::to_string(n->NodeId) + " twice\n";
    // Asks the document's own lookup, which also catches a pasted node that has an id but was
    // never entered there.
    if (doc.FindNodeById(n->NodeId) != n) faults += "id " + std::to_string(n->NodeId) + " finds another node\n";
  }
  return faults;
}

TEST(HtmlClipboardPaste, PastedNodesGetFreshIds) {
  auto doc = ParseHtmlDocument(u"<p>ab</p><p>cd</p><div><p>ef</p></div>");
  const uint64_t before = doc->NextNodeId();
  // The same fragment goes in twice, so ids carried over from its own parse would collide at the
  // second paste. The two targets differ in their parent: one paragraph is at the top level, the
  // other is inside a div.
  for (const char16_t* at : {u"cd", u"ef"}) {
    THtmlNode* t = FindText(*doc, at);
    ASSERT_NE(t, nullptr);
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    ASSERT_TRUE(doc->ReplaceEditorRangeWithHtmlFragmentById(t->NodeId, 1, t->NodeId, 1,
                                                            u"<b>x<i>y</i></b><p>z</p><div><span>w</span></div>", caret,
                                                            offset));
    EXPECT_EQ(IdFaults(*doc), "");
    EXPECT_EQ(CheckInvariants(*doc), "");
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
  }
  std::vector<THtmlNode*> all;
  CollectAllNodes(doc->Root(), all);
  size_t fresh = 0;
  for (THtmlNode* n : all) fresh += n->NodeId > before;
  // The fragment has nine nodes counting elements and texts, so two pastes bring eighteen. Twelve
  // is a loose lower bound that a single paste's nine pasted nodes would not reach.
  EXPECT_GE(fresh, 12u);
}

// Hostile fragments pasted into a small page; html5lib, as a browser, must find nothing that
// runs, loads or leaves the accepted schemes in the whole document afterwards.
TEST(HtmlClipboardPaste, HostileFragmentsAgainstAnIndependentParser) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  // Each string collects variants of one theme: handlers in mixed case, schemes broken up by tabs
  // or character references, escaped styles, SVG animation, elements whose content is read as
  // plain text, and odd slashes and quotes in tags.
  const char* const kFragments[] = {
      "<img src=x OnError=alert(1)><div oNcLiCk=x>d</div><svg onload=x><circle/></svg>",
      "<a href='jav&#x09;ascript:alert(1)'>a</a><a href='java&#10;script:x'>b</a><a href=' javascript:x'>c</a>",
      "<a href='&#106;avascript:x'>d</a><a href='JaVaScRiPt:x'>e</a><a href='java\tscript:x'>f</a>",
      "<a href='vbscript:x'>g</a><a href='data:text/html,<script>x</script>'>h</a><a href=' https://ok/ '>i</a>",
      "<span style='background:u\\72l(x)'>s</span><span style='background:url/**/(x)'>t</span>",
      "<span style='width:expression(alert(1))'>u</span><span style='x:\\65 xpression(1)'>v</span>",
      "<span style='behavior:url(x.htc)'>w</span><span style='-moz-binding:url(x)'>x</span>",
      "<span style='background-image:image-set(\"x.png\" 1x)'>y</span><span style='a:b/*c'>z</span>",
      "<svg><use href='data:image/svg+xml,<svg onload=x>'/><use xlink:href='#x'/></svg>",
      "<svg><a><animate attributeName=href values='javascript:alert(1)'/><text>t</text></a></svg>",
      "<svg><animateMotion/><animateTransform/><set attributeName=onmouseover to=x /></svg>",
      "<img src='file:///etc/passwd'><img src='FILE:/c:/x.png'><img src=' data:image/svg+xml;base64,AA'>",
      "<img src='data:image/png;base64,AAAA' srcset='x.png 2x'><video poster=x.png></video>",
      "<iframe srcdoc='<script>x</script>'></iframe><iframe src=javascript:x></iframe>",
      "<meta http-equiv=refresh content='0;url=javascript:x'><base href=javascript:x/>",
      "<form action=javascript:x><input formaction=x><button formaction=y>b</button></form>",
      "<o:p>w</o:p><w:sdt onclick=x>v</w:sdt><x:y href=javascript:z>u</x:y>",
      "<object data=x.swf></object><embed src=x.swf><applet code=x></applet>",
      "<noscript><img src=x onerror=y></noscript><template><img src=x onerror=y></template>",
      "<textarea></textarea><img src=x onerror=y></textarea><title><img onerror=x></title>",
      "<style></style><img src=x onerror=y><xmp><img src=x onerror=y></xmp>",
      "<math><mi xlink:href=javascript:x>m</mi></math><table background=javascript:x><tr><td>c</td></tr></table>",
      "<div contenteditable=true>e</div><p data-zef-editor-scaffold=1>s</p><a href=# ping=x>p</a>",
      "<a href=\"https://x/\" title='\" onclick=\"x'>q</a><img alt='\"><script>x</script>' src=y.png>",
      "<p>a</p><<script>script>x</script><scr<script>ipt>y</script>",
      "<span /onclick=x a/onmouseover=y \"onfocus=z>s</span><a/href=javascript:x>t</a><img/src=x/onerror=y>",
  };
  std::vector<std::string> docs;
  for (const char* f : kFragments) {
    auto doc = ParseHtmlDocument(u"<html><body><p>Anfang ab Ende</p><ul><li>eins</li></ul></body></html>");
    // Both places are in one document, so the second paste works on a tree that already holds the
    // result of the first.
    for (const char* at : {"Anfang ab Ende", "eins"}) {
      THtmlNode* t = FindText(*doc, U(at));
      if (t == nullptr) continue;
      THtmlNode* caret = nullptr;
      int32_t offset = 0;
      // The answer is ignored on purpose: some fragments have nothing left to insert and are
      // refused. The page is judged either way.
      doc->ReplaceEditorRangeWithHtmlFragmentById(t->NodeId, 3, t->NodeId, 3, U(f), caret, offset);
      EXPECT_EQ(CheckInvariants(*doc), "") << f;
    }
    docs.push_back(U8(doc->ToHtml()));
  }
  zef::test::TTempDir dir;
  std::string joined;
  // The separator goes between documents and not after the last one, so the number of pieces
  // equals the number of documents.
  for (size_t i = 0; i < docs.size(); ++i) joined += (i ? "\x01" : "") + docs[i];
  zef::test::WriteText(dir.File("in.txt"), joined);
  const auto r = zef::test::RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/paste_check.py",
                                        dir.File("in.txt"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::stringstream verdicts(zef::test::ReadText(dir.File("out.txt")));
  size_t i = 0;
  // The checker writes one line for each document in the same order, so the line's index leads
  // back to the fragment.
  for (std::string line; std::getline(verdicts, line); ++i) {
    // Guards the two index accesses below if there are more lines than documents.
    ASSERT_LT(i, docs.size());
    EXPECT_EQ(line, "ok") << kFragments[i] << "\nbecame\n" << docs[i];
  }
  // Catches the opposite case, in which the checker wrote too few lines.
  EXPECT_EQ(i, docs.size());
}

// ---- Hostile input ----

// Pastes into the middle of "ab": the work of the fragment's parse is bounded by its length.
void PasteHostile(THtmlDomDocument& doc, const std::string& fragment, THtmlNode*& caret, int32_t& offset) {
  // The ASSERTs here end this helper but not its caller, which is why the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  THtmlNode* t = FindText(doc, u"ab");
  const double start = zef::test::CpuSeconds();
  ASSERT_TRUE(doc.ReplaceEditorRangeWithHtmlFragmentById(t->NodeId, 1, t->NodeId, 1, U(fragment), caret, offset));
  EXPECT_TRUE(zef::test::NoHang(start));
  // Read right after the paste, so that the counters belong to the fragment and not to the small
  // page parsed before.
  const auto& work = zef::html::detail::LastParseWork();
  // At most four units of work for each character. Both fragments are plain ASCII, so their bytes
  // equal the UTF-16 units the parser sees. Quadratic scanning would exceed this long before the
  // time check notices it.
  EXPECT_LE(work.SearchedUnits + work.TagEndUnits + work.LoweredUnits, 4 * fragment.size());
}

TEST(HtmlClipboardHostile, TenMegabyteFragment) {
  // 10,240 spans of 1,000 letters, each with an event attribute.
  std::string chunk = "<span onclick=x>" + std::string(1000, 'a') + "</span>";
  std::string fragment;
  while (fragment.size() < (size_t{10} << 20)) fragment += chunk;
  // The fragment consists of whole chunks, so the division is exact. A chunk has 16 + 1,000 + 7 =
  // 1,023 bytes, and the loop stops at the first length of 10 MiB or more.
  const size_t spans = fragment.size() / chunk.size();
  auto doc = ParseHtmlDocument(u"<p>ab</p>");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  ASSERT_NO_FATAL_FAILURE(PasteHostile(*doc, fragment, caret, offset));
  THtmlNode* p = FindElement(*doc, u"p");
  // The two extra children are the halves "a" and "b" of the split text.
  ASSERT_EQ(p->Children.size(), spans + 2);
  for (const auto& c : p->Children)
    if (c->Kind == hnElement) { ASSERT_EQ(c->Attributes.Count(), 0u); }
  ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
  EXPECT_EQ(U8(caret->Text), "b");
}

TEST(HtmlClipboardHostile, HundredThousandNestedElementsInAFragment) {
  std::string fragment;
  // No tag is closed, so each element lies inside the one before it, and every second one brings a
  // handler that must not survive.
  for (int i = 0; i < 100000; ++i) fragment += i % 2 ? "<b onmouseover=x>" : "<span>";
  fragment += "deep";
  auto doc = ParseHtmlDocument(u"<p>ab</p>");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  ASSERT_NO_FATAL_FAILURE(PasteHostile(*doc, fragment, caret, offset));
  EXPECT_EQ(CheckInvariants(*doc), "");
  EXPECT_EQ(U8(doc->ToHtml()).find("onmouseover"), std::string::npos);
  ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
}

TEST(HtmlClipboardHostile, CopyOverAHundredThousandDeepDocument) {
  auto doc = ParseHtmlDocument(u"<div>top</div>");
  THtmlNode* n = FindElement(*doc, u"div");
  constexpr int kDepth = 100000;
  // The chain starts with a span and ends with an i, which is why the innermost pair below reads
  // span, then i.
  for (int i = 0; i < kDepth; ++i) n = n->AppendChild(zef::html::detail::NewElement(i % 2 ? u"i" : u"span"));
  THtmlNode* deep = n->AppendChild(zef::html::detail::NewText(u"bottom"));
  // The chain was appended by hand, and the ranges below are given by node id.
  doc->AssignNodeIds(doc->Root());
  THtmlNode* top = FindText(*doc, u"top");
  std::u16string fragment;
  const double start = zef::test::CpuSeconds();
  // Inside the deepest text: the inline chain around it comes along, up to the div.
  ASSERT_TRUE(doc->SerializeEditorRangeFragmentById(deep->NodeId, 1, deep->NodeId, 4, fragment, false));
  // There are 50,000 pairs of span and i. The tags of a pair take 6 + 7 + 3 + 4 = 20 characters,
  // which makes 1,000,000, and "ott" adds 3. The div is a block and stays out.
  EXPECT_EQ(fragment.size(), static_cast<size_t>(kDepth / 2) * (6 + 7 + 3 + 4) + 3);
  EXPECT_NE(fragment.find(u"<span><i>ott</i></span>"), std::u16string::npos);
  // From the top text to the bottom: the div with the whole chain.
  ASSERT_TRUE(doc->SerializeEditorRangeFragmentById(top->NodeId, 0, deep->NodeId, 6, fragment, true));
  EXPECT_EQ(U8(fragment.substr(0, 14)), "<div>top<span>");
  EXPECT_NE(fragment.find(u"<span><i>bottom</i></span>"), std::u16string::npos);
  // The last 17 characters are the end tags of the outermost i, the outermost span and the div, so
  // the chain is closed completely and in the right order.
  EXPECT_EQ(U8(fragment.substr(fragment.size() - 17)), "</i></span></div>");
  EXPECT_TRUE(zef::test::NoHang(start));
  // The ids were assigned by hand and two fragments were copied; neither counts as an edit.
  EXPECT_FALSE(doc->Modified());
}

}  // namespace uHtmlViewerDom_Clipboard_test
