// Editor positions: atoms, excluded elements, resolving positions, caret anchors, editable text
// and the shared content tests.
#include <gtest/gtest.h>

#include <climits>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Editor_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

// The first element or text child of the root.
THtmlNode* First(const THtmlDomDocument& doc) {
  // Nodes of other kinds at the top level, such as comments, are passed over. The result is a
  // borrowed pointer that lives as long as the document does.
  for (const auto& c : doc.Root()->Children)
    if (c->Kind == hnElement || c->Kind == hnText) return c.get();
  return nullptr;
}

TEST(HtmlEditorPositions, AtomsAndExcludedElements) {
  auto doc = ParseHtmlDocument(
      U("<p>t<br><hr><img id=a><picture><source><img id=b></picture><span><img id=c></span></p>"
        "<head></head><template></template><div contenteditable=' FALSE '></div><div contenteditable=true></div>"));
  // Repeated tags are picked by a zero-based index in document order: img 0 is the one with id a,
  // img 1 sits in the picture and img 2 in the span. Inside a picture the picture is the atom and
  // its img is not, so the caret has one object to stop at rather than two. The editable flag is
  // read without regard to case or outer spaces, so " FALSE " still excludes its div, and a null
  // node answers false to both questions.
  const struct {
    THtmlNode* Node;
    bool Atom;
    bool Excluded;
  } kCases[] = {
      {FindElement(*doc, u"br"), true, false},          {FindElement(*doc, u"hr"), true, false},
      {FindElement(*doc, u"img", 0), true, false},      {FindElement(*doc, u"picture"), true, false},
      {FindElement(*doc, u"img", 1), false, false},     {FindElement(*doc, u"img", 2), true, false},
      {FindElement(*doc, u"p"), false, false},          {FindText(*doc, u"t"), false, false},
      {FindElement(*doc, u"head"), false, true},        {FindElement(*doc, u"template"), false, true},
      {FindElement(*doc, u"div", 0), false, true},      {FindElement(*doc, u"div", 1), false, false},
      {nullptr, false, false},
  };
  // The rows carry no label, so a failure prints the row index.
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(IsEditorAtomNode(kCases[i].Node), kCases[i].Atom) << i;
    EXPECT_EQ(IsEditorExcludedElement(kCases[i].Node), kCases[i].Excluded) << i;
  }
  // A detached img is an atom of its own.
  THtmlNode img(hnElement);
  // With no parent set, the check for an enclosing picture has to cope with a missing parent.
  img.TagName = u"img";
  EXPECT_TRUE(IsEditorAtomNode(&img));
}

// "text@offset" or "<tag>@offset" of the resolved position, "fail" when it does not resolve.
std::string Resolve(THtmlDomDocument& doc, THtmlNode* node, int32_t offset, uint64_t id = 0) {
  // The four outputs start at 1, not 0, so that the zero sum expected after a failure proves the
  // call cleared them and did not just leave them alone.
  uint64_t sid = 1, eid = 1;
  int32_t so = 1, eo = 1;
  // A node takes precedence over the id. The bare id exists for asking about ids that belong to no
  // node.
  const uint64_t want = node != nullptr ? node->NodeId : id;
  // The same position goes in as start and as end, so both ends must come out identical, which is
  // checked further down.
  if (!doc.NormalizeEditorRangeById(want, offset, want, offset, sid, so, eid, eo)) {
    EXPECT_EQ(sid + eid + uint64_t(so) + uint64_t(eo), 0u) << "outs cleared on failure";
    return "fail";
  }
  EXPECT_EQ(sid, eid);
  EXPECT_EQ(so, eo);
  THtmlNode* n = doc.FindNodeById(sid);
  // An emptied text node has nothing to print before the "@", so its first position reads "@0".
  return (n->Kind == hnText ? U8(n->Text) : "<" + U8(n->TagName) + ">") + "@" + std::to_string(so);
}

TEST(HtmlEditorPositions, ResolvingPositions) {
  auto doc = ParseHtmlDocument(U("<body><p>ab</p><p>cd<br></p>\n<p>ef</p><div><script>s</script></div><p>gh</p>"
                                 "<div contenteditable=false>hid</div></body>"));
  THtmlNode* body = FindElement(*doc, u"body");
  THtmlNode* br = FindElement(*doc, u"br");
  // The body has seven children: paragraphs at 0, 1, 3 and 5, the newline text at 2, the script
  // div at 4 and the locked div at 6. Offset 7 is therefore the end of the body and still
  // resolves, while 8 lies outside it. In a text node the offset counts characters up to and
  // including the length, so "ab" accepts 2 and refuses 3; a br has just the sides 0 and 1.
  const struct {
    THtmlNode* Node;
    int32_t Offset;
    const char* Want;
  } kCases[] = {
      {FindText(*doc, u"ab"), 1, "ab@1"},
      {FindText(*doc, u"ab"), 2, "ab@2"},
      {FindText(*doc, u"ab"), 3, "fail"},
      {FindText(*doc, u"ab"), -1, "fail"},
      {FindText(*doc, u"ab"), INT32_MAX, "fail"},
      {FindText(*doc, u"ab"), INT32_MIN, "fail"},
      {br, 1, "<br>@1"},
      {br, 2, "fail"},
      {body, 0, "ab@0"},
      {body, 1, "cd@0"},              // forward into the second paragraph
      {body, 2, "\n@0"},              // the white space between paragraphs is a text node
      {FindElement(*doc, u"p", 1), 2, "<br>@1"},  // backward: the paragraph ends with an object
      {FindElement(*doc, u"div", 0), 0, "gh@0"},  // only a script inside: climbs out
      {body, 7, "gh@2"},              // backward over the excluded div
      {body, 8, "fail"},
      {FindText(*doc, u"hid"), 2, "hid@2"},       // addressed directly it is accepted
      {FindElement(*doc, u"script"), 0, "gh@0"},   // a script element as container climbs out
      {FindElement(*doc, u"script")->Children[0].get(), 0, "fail"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Resolve(*doc, c.Node, c.Offset), c.Want) << c.Want;
  // Id 0 is what a node has before it is given one, so it must not match anything. The next check
  // uses an id well above those handed out so far.
  EXPECT_EQ(Resolve(*doc, nullptr, 0, 0), "fail");
  EXPECT_EQ(Resolve(*doc, nullptr, 0, doc->NextNodeId() + 100), "fail");

  // The two ends are resolved each for itself and not reordered.
  uint64_t sid, eid;
  int32_t so, eo;
  // The start lies in "gh", and body offset 0 resolves to "ab", which comes earlier in the
  // document. A caller that needs document order has to sort the ends itself, as OrderTextRange
  // does.
  ASSERT_TRUE(doc->NormalizeEditorRangeById(FindText(*doc, u"gh")->NodeId, 1, body->NodeId, 0, sid, so, eid, eo));
  EXPECT_EQ(sid, FindText(*doc, u"gh")->NodeId);
  EXPECT_EQ(eid, FindText(*doc, u"ab")->NodeId);
}

TEST(HtmlEditorPositions, PictureImagesAndEmptyText) {
  auto doc = ParseHtmlDocument(U("<p>x<picture><source><img></picture><picture><img><source></picture></p>"));
  // A position on an img inside a picture is moved to the picture, since the img is no atom there.
  // The offset matches the place of the img among the children: 1 behind the source, 0 in front of
  // it.
  EXPECT_EQ(Resolve(*doc, FindElement(*doc, u"img", 0), 0), "<picture>@1");
  EXPECT_EQ(Resolve(*doc, FindElement(*doc, u"img", 1), 0), "<picture>@0");
  THtmlNode* x = FindText(*doc, u"x");
  // Emptying the text keeps the node and its id, so offset 0 remains a valid position, and 1 is
  // now past the end.
  doc->SetNodeText(x, u"");
  EXPECT_EQ(Resolve(*doc, x, 0), "@0");
  EXPECT_EQ(Resolve(*doc, x, 1), "fail");
  // A document whose only content is excluded has no position.
  auto head = ParseHtmlDocument(U("<head><title>t</title></head>"));
  EXPECT_EQ(Resolve(*head, head->Root(), 0), "fail");
}

TEST(HtmlEditorAnchors, EmptyStructuresGetAnchors) {
  // The placeholder holds a no-break space, which counts as caret content where an ordinary space
  // does not. That is why a second pass over the same document finds nothing left to fill.
  const std::string ph = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";
  // Count goes by structures filled, not by placeholders: the empty thead gets two cells with two
  // placeholders and still counts 1. The scaffold attribute sits on the outermost element that was
  // added, so in "<html></html>" the new body has it and the paragraph inside does not, while an
  // existing empty paragraph gets just the placeholder. Rows with count 0 expect the source back
  // as written, without the tbody that changed tables show.
  const struct {
    const char* Html;
    int32_t Count;
    std::string Want;  // ToHtml afterwards
  } kCases[] = {
      {"", 1, "<p data-zef-editor-scaffold=\"1\">" + ph + "</p>"},
      {"<ul></ul>", 1, "<ul><li data-zef-editor-scaffold=\"1\">" + ph + "</li></ul>"},
      {"<dl></dl>", 1, "<dl><dd data-zef-editor-scaffold=\"1\">" + ph + "</dd></dl>"},
      {"<table></table>", 1, "<table><tbody data-zef-editor-scaffold=\"1\"><tr><td>" + ph + "</td></tr></tbody></table>"},
      {"<p></p>", 1, "<p>" + ph + "</p>"},
      {"<table><tr><td>  </td></tr></table>", 1, "<table><tbody><tr><td>  " + ph + "</td></tr></tbody></table>"},
      {"<html><body></body></html>", 1, "<html><body><p data-zef-editor-scaffold=\"1\">" + ph + "</p></body></html>"},
      {"<html></html>", 1,
       "<html><body data-zef-editor-scaffold=\"1\"><p>" + ph + "</p></body></html>"},
      // The root gets a paragraph when all it holds is excluded.
      {"<div contenteditable=false></div>",
       1, "<div contenteditable=false></div><p data-zef-editor-scaffold=\"1\">" + ph + "</p>"},
      // A row covered by a span needs nothing; an uncovered empty row gets a cell.
      {"<table><tr><td rowspan=2>a</td></tr><tr></tr></table>", 0,
       "<table><tr><td rowspan=2>a</td></tr><tr></tr></table>"},
      {"<table><tr><td>a</td></tr><tr></tr></table>", 1,
       "<table><tbody><tr><td>a</td></tr><tr><td data-zef-editor-scaffold=\"1\">" + ph + "</td></tr></tbody></table>"},
      // An empty section of a table with a grid gets a row as wide as the grid.
      {"<table><thead></thead><tbody><tr><td>a</td><td>b</td></tr></tbody></table>", 1,
       "<table><thead><tr data-zef-editor-scaffold=\"1\"><th>" + ph + "</th><th>" + ph +
           "</th></tr></thead><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
      {"<p>a<br></p><ul><li>b</li></ul>", 0, "<p>a<br></p><ul><li>b</li></ul>"},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    // Taken before the call, because the call itself adds rows and cells and can give a grid to a
    // table that had none.
    const auto grids = zef::test::html::edit::TablesWithGrid(*doc);
    const uint64_t revision = doc->Revision();
    EXPECT_EQ(doc->EnsureEditorCaretAnchors(), c.Count) << c.Html;
    // A call that adds something moves the revision by one step; a call that finds nothing to do
    // must leave it alone.
    EXPECT_EQ(doc->Revision(), revision + (c.Count > 0 ? 1 : 0)) << c.Html;
    EXPECT_EQ(U8(doc->ToHtml()), c.Want) << c.Html;
    EXPECT_EQ(CheckInvariants(*doc, grids), "") << c.Html;
    // Idempotent; and the export leaves every anchor out.
    EXPECT_EQ(doc->EnsureEditorCaretAnchors(), 0) << c.Html;
    // The searched text is the common beginning of the placeholder and scaffold attribute names,
    // so one search covers both.
    EXPECT_EQ(U8(doc->ToHtmlForExport()).find("data-zef-editor"), std::string::npos) << c.Html;
  }
}

TEST(HtmlEditorAnchors, OneGridPerTableAndLinearWork) {
  // A thousand empty rows under one span: the grid is built once, not once per row.
  std::u16string html = u"<table><tr><td rowspan=1000>a</td></tr>";
  // The row with the cell plus these 999 make 1000, exactly what the rowspan reaches. All the
  // empty rows are covered, hence the count of 0.
  for (int i = 0; i < 999; ++i) html += u"<tr></tr>";
  auto doc = ParseHtmlDocument(html + u"</table>");
  EXPECT_EQ(doc->EnsureEditorCaretAnchors(), 0);
  // The work record describes the latest call, so it has to be read before another call replaces
  // it.
  EXPECT_EQ(zef::html::detail::LastAnchorWork().Grids, 1u);
}

TEST(HtmlEditorAnchors, HostileHundredThousandNestedEmptyLists) {
  const double start = zef::test::CpuSeconds();
  // Deeper than any parse: built directly.
  auto root = std::make_unique<THtmlNode>(hnDocument);
  // Ownership of a new list passes to its parent, and AppendChild hands back a plain pointer to
  // it. After the loop this points at the innermost list, which the check on the parent of the li
  // relies on.
  THtmlNode* at = root.get();
  for (int i = 0; i < 100000; ++i) {
    auto ul = std::make_unique<THtmlNode>(hnElement);
    ul->TagName = i % 2 ? u"ul" : u"ol";
    at = at->AppendChild(std::move(ul));
  }
  THtmlDomDocument doc(u"", std::move(root));
  EXPECT_EQ(doc.EnsureEditorCaretAnchors(), 1);  // the innermost list gets an item; the rest hold it
  // One visit per list and one for the document node make 100,001, and the limit leaves a few to
  // spare. Looking through the subtree again at each level would go far beyond it. The figure must
  // be read before the second call below.
  EXPECT_LE(zef::html::detail::LastAnchorWork().Visits, 100010u);
  EXPECT_EQ(FindElement(doc, u"li")->Parent, at);
  EXPECT_EQ(doc.EnsureEditorCaretAnchors(), 0);
  EXPECT_EQ(CheckInvariants(doc, {}, {.ExportShape = false}), "");
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlEditorText, LogicalIndexAndEditableTextNodes) {
  auto doc = ParseHtmlDocument(U("<p>a</p><p>x</p><p>b</p>"));
  THtmlNode* x = FindText(*doc, u"x");
  doc->SetNodeText(x, u"");
  // The list and the logical index count differently: "b" is at place 2 in the list but has
  // logical index 1, because the emptied "x" is skipped. One must not be used to look up the
  // other.
  EXPECT_EQ(doc->EditableTextNodes().size(), 3u);  // empty ones included
  EXPECT_EQ(doc->EditableTextNodeLogicalIndex(FindText(*doc, u"a")->NodeId), 0);
  EXPECT_EQ(doc->EditableTextNodeLogicalIndex(FindText(*doc, u"b")->NodeId), 1);
  // An empty text node, an element and id 0 all give -1, so callers have to test for it before
  // using the result as an index.
  EXPECT_EQ(doc->EditableTextNodeLogicalIndex(x->NodeId), -1);
  EXPECT_EQ(doc->EditableTextNodeLogicalIndex(FindElement(*doc, u"p")->NodeId), -1);
  EXPECT_EQ(doc->EditableTextNodeLogicalIndex(0), -1);
}

TEST(HtmlEditorText, EnsureEditableTextNode) {
  auto doc = ParseHtmlDocument(U("<p>  <b></b></p><span></span>x"));
  THtmlNode* b = FindElement(*doc, u"b");
  // The paragraph holds nothing but blanks, so a placeholder is made for it.
  THtmlNode* t = doc->EnsureEditableTextNode(b);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Text, u"\u00A0");
  EXPECT_NE(FindPlaceholderAncestor(t), nullptr);
  // The new text node already has its id when the call returns, so the caller can address it by id
  // straight away.
  EXPECT_NE(t->NodeId, 0u);
  // The chain is text, placeholder span, paragraph: the placeholder goes into the paragraph, not
  // into the empty b that was asked about.
  EXPECT_EQ(t->Parent->Parent, FindElement(*doc, u"p"));
  // The placeholder is found again instead of adding a second one.
  EXPECT_EQ(doc->EnsureEditableTextNode(b), t);
  EXPECT_EQ(CheckInvariants(*doc), "");
  THtmlNode* x = FindText(*doc, u"x");
  // Text that holds characters is returned as it is, even without a paragraph around it.
  EXPECT_EQ(doc->EnsureEditableTextNode(x), x);
  doc->SetNodeText(x, u"");
  EXPECT_EQ(doc->EnsureEditableTextNode(x), nullptr);  // no paragraph block around it
  // Index 1, since the placeholder span added to the paragraph now comes first in document order.
  EXPECT_EQ(doc->EnsureEditableTextNode(FindElement(*doc, u"span", 1)), nullptr);
  THtmlNode detached(hnText);
  detached.Text = u"d";
  // Having characters is not enough: a node outside the document is refused.
  EXPECT_EQ(doc->EnsureEditableTextNode(&detached), nullptr);
}

TEST(HtmlEditorText, ContentTests) {
  // The three questions are independent. A lone no-break space is non-blank and can hold the caret
  // but is not meaningful; a br is the reverse for text, with caret and meaning but no characters;
  // locked text has characters and meaning but offers no caret place; an empty list or a script is
  // meaningful and nothing else.
  const struct {
    const char* Html;
    bool NonBlank, Caret, Meaningful;
  } kCases[] = {
      {"<p> \t</p>", false, false, false},
      {"<p>\u00A0</p>", true, true, false},
      {"<p><br></p>", false, true, true},
      {"<div><ul></ul></div>", false, false, true},
      {"<div contenteditable=false>x</div>", true, false, true},
      {"<p><span data-zef-editor-placeholder=1>\u00A0</span></p>", true, true, false},
      {"<p><!-- c --></p>", false, false, false},
      {"<div><script>x</script></div>", false, false, true},
      {"<div><b><i>deep</i></b></div>", true, true, true},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    const THtmlNode* n = First(*doc);
    EXPECT_EQ(HasNonBlankText(n), c.NonBlank) << c.Html;
    EXPECT_EQ(HasCaretContent(n), c.Caret) << c.Html;
    EXPECT_EQ(HasMeaningfulContent(n), c.Meaningful) << c.Html;
  }
  // The document node is not judged by its children, so the question has to be put to an element
  // below it. The parsed document is a temporary that owns this root, and the pointer is good
  // within this expression alone.
  EXPECT_FALSE(HasMeaningfulContent(ParseHtmlDocument(U("<p>x</p>"))->Root()));
}

TEST(HtmlEditorText, RemoveBlankPlaceholders) {
  auto doc = ParseHtmlDocument(U("<p><span data-zef-editor-placeholder=1>\u00A0</span><span data-zef-editor-placeholder=1> "
                                 "</span><span data-zef-editor-placeholder=1></span>x<b><span "
                                 "data-zef-editor-placeholder=1><i></i></span></b></p>"));
  // A no-break space does not count as blank, so the first span stays. The ones holding a space,
  // nothing, or just an empty i are removed together with their contents, while the b around the
  // last one stays, now empty.
  RemoveBlankPlaceholders(doc->Root());
  // The routine is handed a node and not the document, so the change is reported to the document
  // before it is written out.
  doc->MarkModified();
  EXPECT_EQ(U8(doc->ToHtml()), "<p><span data-zef-editor-placeholder=1>\u00A0</span>x<b></b></p>");
}

TEST(HtmlEditorText, SharedTreeRoutines) {
  auto doc = ParseHtmlDocument(U("<div><p class=c>ab<b>cd</b></p><template>t</template><p>ef</p></div>"));
  THtmlNode* ab = FindText(*doc, u"ab");
  THtmlNode* ef = FindText(*doc, u"ef");
  // Ordering: reversed nodes swap, one node swaps its offsets, a bad offset fails.
  THtmlNode *s = ef, *e = ab;
  // Each offset belongs to its node: 1 goes with "ef" and 2 with "ab". After the swap the start
  // must be "ab" at 2, which shows that the offsets travel with their nodes.
  int32_t so = 1, eo = 2;
  ASSERT_TRUE(OrderTextRange(doc.get(), s, so, e, eo));
  EXPECT_EQ(s, ab);
  EXPECT_EQ(so, 2);
  EXPECT_EQ(e, ef);
  s = e = ab;
  so = 2;
  eo = 0;
  ASSERT_TRUE(OrderTextRange(doc.get(), s, so, e, eo));
  EXPECT_EQ(so, 0);
  EXPECT_EQ(eo, 2);
  eo = 3;
  EXPECT_FALSE(OrderTextRange(doc.get(), s, so, e, eo));

  THtmlNode* div = FindElement(*doc, u"div");
  EXPECT_EQ(FirstEditorPositionNode(div), ab);
  EXPECT_EQ(LastEditorPositionNode(div), ef);  // the template's text is skipped
  // The result is the direct child of the first argument through which the path to the second
  // runs: "cd" sits in a b, but the child of the div on that path is the paragraph. If the second
  // node is not below the first, the answer is null.
  EXPECT_EQ(FindChildOnPath(div, FindText(*doc, u"cd")), FindElement(*doc, u"p", 0));
  EXPECT_EQ(FindChildOnPath(FindElement(*doc, u"b"), ab), nullptr);
  EXPECT_EQ(FindParagraphBlock(FindText(*doc, u"cd")), FindElement(*doc, u"p", 0));

  // A shallow clone copies the tag and the attributes but neither the children nor the id. Id 0
  // means it has to be given one once it is part of a document.
  auto clone = CloneElementShallow(FindElement(*doc, u"p", 0));
  EXPECT_EQ(clone->TagName, u"p");
  EXPECT_EQ(clone->Attr(u"class"), u"c");
  EXPECT_TRUE(clone->Children.empty());
  EXPECT_TRUE(clone->SyntaxModified);
  EXPECT_EQ(clone->NodeId, 0u);

  THtmlNode* p2 = FindElement(*doc, u"p", 1);
  // The moved children go behind those already there: "ef" stays at 0, "ab" follows at 1 and the b
  // at 2.
  MoveAllChildren(FindElement(*doc, u"p", 0), p2);
  ASSERT_EQ(p2->Children.size(), 3u);
  EXPECT_EQ(p2->Children[1]->Text, u"ab");
  EXPECT_EQ(p2->Children[1]->Parent, p2);
  // Indexes out of range are clamped, -5 to the front and 99 to the end. What comes back is the
  // text node inside the placeholder span, so its parent is the child that was inserted.
  THtmlNode* ph = InsertPlaceholder(p2, -5);
  EXPECT_EQ(p2->Children[0].get(), ph->Parent);
  THtmlNode* last = InsertPlaceholder(p2, 99);
  EXPECT_EQ(last->Parent, p2->Children.back().get());
  // These helpers work on bare nodes, so ids are assigned and the change is reported by hand
  // before the checker looks at the document.
  doc->AssignNodeIds(p2);
  doc->MarkModified();
  EXPECT_EQ(CheckInvariants(*doc), "");
}

}  // namespace uHtmlViewerDom_Editor_test
