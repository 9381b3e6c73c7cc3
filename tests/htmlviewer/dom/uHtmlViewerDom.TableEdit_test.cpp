// Table insertion and the row, column, cell and width operations, each followed by the
// invariant checker: every table that had a grid still has one.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_TableEdit_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;
using zef::test::html::edit::TablesWithGrid;

// Spelled as ToHtml writes it, quotes included, because the cases compare whole documents as
// strings. The one character inside is a no-break space, which is why a caret in a placeholder is
// expected to have the text kNbsp.
const std::string kPh = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";
const std::string kNbsp = "\u00A0";
// The cells of a newly inserted table carry this style. Cells added to an existing table take
// after their neighbours instead, so the row and column cases expect a td without it.
const std::string kCell = "<td style=\"border:1px solid #b7b7b7;padding:4px\">" + kPh + "</td>";
// Left open on purpose: each case appends its rows and the closing tbody and table tags.
const std::string kTable = "<table style=\"border-collapse:collapse;width:100%\"><tbody>";

enum TOp { kTableIns, kRowBefore, kRowAfter, kRowDelete, kColBefore, kColAfter, kColDelete, kMerge, kSplit, kWidth };

// One operation on one freshly parsed document. The cases fill the fields by position, so a new
// field belongs at the end or every list below shifts.
struct TCase {
  const char* Name;
  std::string Html;
  TOp Op;
  std::string Text;  // the reference text node (the first with this text)
  int32_t A = 0;     // the offset (insertion), the width, or unused
  // Packed for kTableIns: 302 means 302 / 100 = 3 columns and 302 % 100 = 2 rows. The other
  // operations ignore it.
  int32_t B = 0;     // the rows of an insertion
  std::string EndText = "";  // the second corner of a merge
  bool Ok = true;
  // Not read when Ok is false, since a refusal is compared with Html itself.
  std::string Want = "";       // the document afterwards (unchanged when refused)
  std::string CaretText = "";  // the caret's text node afterwards
  // Set for widths out of range or equal to the present one: CanSetTableColumnWidthById takes only
  // the node id, so it answers true where the setter, which also gets the width, answers false.
  bool CanDiffers = false;     // the Can method does not see the argument that refuses
};

// Asks the question that belongs to the case's operation, with the same arguments the operation
// gets later, except the width. Only a merge uses the second id; for the others the caller passes
// the reference node's id again.
bool Can(THtmlDomDocument& doc, const TCase& c, uint64_t id, uint64_t end) {
  switch (c.Op) {
    case kTableIns: return doc.CanInsertTableById(id, c.A, c.B / 100, c.B % 100);
    case kRowBefore: return doc.CanInsertTableRowById(id, true);
    case kRowAfter: return doc.CanInsertTableRowById(id, false);
    case kRowDelete: return doc.CanDeleteTableRowById(id);
    case kColBefore: return doc.CanInsertTableColumnById(id, true);
    case kColAfter: return doc.CanInsertTableColumnById(id, false);
    case kColDelete: return doc.CanDeleteTableColumnById(id);
    case kMerge: return doc.CanMergeTableCellsById(id, end);
    case kSplit: return doc.CanSplitTableCellById(id);
    case kWidth: return doc.CanSetTableColumnWidthById(id);
  }
  // Each enumerator returns from the switch, so this line serves only a value outside TOp.
  return false;
}

// Runs each case in a fixed order: record the grids, ask the Can method, check that asking changed
// nothing, perform the operation, then compare result, markup, grids and caret. A failing ASSERT
// returns from this helper, which also skips the cases after it in the list.
void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    // Taken before the edit, so that the invariant check afterwards knows which tables had a grid
    // to keep.
    const auto grids = TablesWithGrid(*doc);
    THtmlNode* t = FindText(*doc, U(c.Text));
    ASSERT_NE(t, nullptr);
    THtmlNode* e = c.EndText.empty() ? t : FindText(*doc, U(c.EndText));
    ASSERT_NE(e, nullptr);
    // A non-null marker that is never dereferenced. A refused operation must set the caret to
    // null, and starting from null would hide one that leaves it alone; the offset starts at -1
    // for the same reason.
    THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
    int32_t offset = -1;
    // Asked before the operation on the same document, as the edit may remove or move the very
    // nodes the ids name.
    const bool can = Can(*doc, c, t->NodeId, e->NodeId);
    EXPECT_FALSE(doc->Modified()) << "a Can method changed the document";
    bool ok = false;
    switch (c.Op) {
      // B holds columns × 100 + rows.
      case kTableIns: ok = doc->InsertTableById(t->NodeId, c.A, c.B / 100, c.B % 100, caret, offset); break;
      case kRowBefore: ok = doc->InsertTableRowById(t->NodeId, true, caret, offset); break;
      case kRowAfter: ok = doc->InsertTableRowById(t->NodeId, false, caret, offset); break;
      case kRowDelete: ok = doc->DeleteTableRowById(t->NodeId, caret, offset); break;
      case kColBefore: ok = doc->InsertTableColumnById(t->NodeId, true, caret, offset); break;
      case kColAfter: ok = doc->InsertTableColumnById(t->NodeId, false, caret, offset); break;
      case kColDelete: ok = doc->DeleteTableColumnById(t->NodeId, caret, offset); break;
      case kMerge: ok = doc->MergeTableCellsById(t->NodeId, e->NodeId, caret, offset); break;
      case kSplit: ok = doc->SplitTableCellById(t->NodeId, caret, offset); break;
      case kWidth:
        // Setting a width reports no caret, so the marker is cleared here and the caret checks
        // below are skipped for this operation.
        caret = nullptr;
        offset = 0;
        ok = doc->SetTableColumnWidthById(t->NodeId, c.A);
        break;
    }
    EXPECT_EQ(ok, c.Ok);
    // The two flags combine as an exclusive or. Ok true expects true; Ok false expects false; Ok
    // false with CanDiffers expects true, as for the width 23.
    EXPECT_EQ(can, c.Ok != c.CanDiffers);
    // A refusal must give back the source exactly as written, even without the tbody that the
    // accepted cases show. In accepted cases the quotes matter too: an untouched tag keeps
    // rowspan=2 as typed, while a tag whose attributes changed comes out as rowspan="3".
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    EXPECT_EQ(CheckInvariants(*doc, grids), "");
    // Every table of the document has a grid afterwards, also one the operation made.
    EXPECT_EQ(TablesWithGrid(*doc).size(), grids.size() + (c.Op == kTableIns && ok ? 1 : 0));
    EXPECT_EQ(doc->Modified(), ok);
    if (c.Op == kWidth) continue;
    // Holds on both paths: a successful operation puts the caret at the start of a text, and a
    // refused one must reset the -1.
    EXPECT_EQ(offset, 0);
    if (!ok) {
      EXPECT_EQ(caret, nullptr);
      continue;
    }
    // An ASSERT, because the next line reads through the caret.
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.CaretText);
  }
}

// Two limits act together. A side may have 63 but not 64, and the cell count is bounded as well:
// 40 x 25 = 1000 passes, while 63 x 16 = 1008 is refused although both sides are allowed. The last
// case has a product that does not fit into 32 bits and must be refused all the same.
TEST(HtmlTableEdit, InsertionLimits) {
  const struct {
    int32_t Columns, Rows;
    bool Ok;
  } kCases[] = {{1, 1, true},   {63, 15, true},  {15, 63, true}, {63, 16, false}, {64, 1, false},
                {1, 64, false}, {0, 3, false},   {3, 0, false},  {-1, 3, false},  {40, 25, true},
                {63, 63, false}, {64, 64, false}, {2147483647, 2, false}};
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(u"<p>ab</p>");
    THtmlNode* t = FindText(*doc, u"ab");
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    EXPECT_EQ(doc->CanInsertTableById(t->NodeId, 1, c.Columns, c.Rows), c.Ok) << c.Columns << " x " << c.Rows;
    EXPECT_EQ(doc->InsertTableById(t->NodeId, 1, c.Columns, c.Rows, caret, offset), c.Ok) << c.Columns << " x " << c.Rows;
    EXPECT_EQ(doc->Modified(), c.Ok);
    if (!c.Ok) continue;
    THtmlNode* table = FindElement(*doc, u"table");
    // The counts are read from the logical grid rather than from the tags, which also proves that
    // the new table is regular enough to have one.
    TTableLogicalGrid g;
    ASSERT_TRUE(BuildTableLogicalGrid(table, g));
    EXPECT_EQ(g.ColumnCount, c.Columns);
    EXPECT_EQ(static_cast<int32_t>(g.Rows.size()), c.Rows);
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
  // Positions: beyond the text, an element, an id nobody has.
  auto doc = ParseHtmlDocument(u"<p>ab</p>");
  // The size 2 x 2 is allowed, so only the position can cause these refusals. The text has two
  // characters, which makes 2 the last valid offset and 3 the first bad one.
  THtmlNode* t = FindText(*doc, u"ab");
  EXPECT_FALSE(doc->CanInsertTableById(t->NodeId, 3, 2, 2));
  EXPECT_FALSE(doc->CanInsertTableById(t->NodeId, -1, 2, 2));
  EXPECT_FALSE(doc->CanInsertTableById(t->Parent->NodeId, 0, 2, 2));
  EXPECT_FALSE(doc->CanInsertTableById(999999, 0, 2, 2));
}

// A paragraph is split and the table goes between its halves; text directly in a cell or list item
// is split without making paragraphs. At the very end of a cell's text a placeholder paragraph
// follows the table, so there is still a place for the caret behind it, whereas a caret at the
// start leaves no empty half in front. Inline elements are split too: abc in bold at 1 gives a
// bold a, the table, then a bold bc.
TEST(HtmlTableEdit, InsertionPlaces) {
  // B holds columns × 100 + rows.
  RunCases({
      {"2 x 3 between the halves of a paragraph", "<p>ab</p>", kTableIns, "ab", 1, 302, "", true, "<p>a</p>" + kTable + "<tr>" + kCell + kCell + kCell + "</tr><tr>" + kCell + kCell + kCell + "</tr></tbody></table><p>b</p>", kNbsp},
      {"cell, caret inside the text", "<table><tr><td>ab</td></tr></table>", kTableIns, "ab", 1, 101, "", true, "<table><tbody><tr><td>a" + kTable + "<tr>" + kCell + "</tr></tbody></table>b</td></tr></tbody></table>", kNbsp},
      {"cell, caret at the end", "<table><tr><td>ab</td></tr></table>", kTableIns, "ab", 2, 101, "", true, "<table><tbody><tr><td>ab" + kTable + "<tr>" + kCell + "</tr></tbody></table><p>" + kPh + "</p></td></tr></tbody></table>", kNbsp},
      {"cell, caret at the start", "<table><tr><td>ab</td></tr></table>", kTableIns, "ab", 0, 101, "", true, "<table><tbody><tr><td>" + kTable + "<tr>" + kCell + "</tr></tbody></table>ab</td></tr></tbody></table>", kNbsp},
      {"list item, inside bold", "<ul><li><b>abc</b>d</li></ul>", kTableIns, "abc", 1, 101, "", true, "<ul><li><b>a</b>" + kTable + "<tr>" + kCell + "</tr></tbody></table><b>bc</b>d</li></ul>", kNbsp},
      {"paragraph in a body", "<body><p>a<i>b</i>c</p></body>", kTableIns, "b", 1, 101, "", true, "<body><p>a<i>b</i></p>" + kTable + "<tr>" + kCell + "</tr></tbody></table><p><i>" + kPh + "</i>c</p></body>", kNbsp},
      {"at the start of a paragraph", "<p>ab</p>", kTableIns, "ab", 0, 101, "", true, kTable + "<tr>" + kCell + "</tr></tbody></table><p>ab</p>", kNbsp},
      {"a paragraph inside a span may not hold one", "<span><p>ab</p></span>", kTableIns, "ab", 1, 101, "", false},
      {"outside any block", "<span>ab</span>", kTableIns, "ab", 1, 101, "", false},
  });
}

// A new row needs cells only for the columns that no span covers, and a spanning cell counts as
// one cell however many rows it reaches. Copied cells keep the class but drop the id and the
// rowspan, since an id may occur only once. After a deletion the caret goes to the same column of
// the row that follows, or of the row above when the last row went.
TEST(HtmlTableEdit, Rows) {
  // The cell z reaches down to the end of its own tbody, so a row appended there needs one cell,
  // not two, and the second tbody shows that the span stops at the group. A row put before the
  // first one lies outside the span and needs both cells.
  const std::string zero = "<table><tbody><tr><td rowspan=0>z</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></tbody>"
                           "<tbody><tr><td>x</td><td>y</td></tr></tbody></table>";
  // The cell a covers rows one and two. Deleting either leaves a span of one, so the rowspan
  // attribute disappears; when its own row goes, the cell moves to the next row and keeps its id,
  // being the same cell.
  const std::string two = "<table><tr><td rowspan=2 id=k class=c>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>";
  RunCases({
      {"after the last row of a group with a rowspan 0 cell", zero, kRowAfter, "c", 0, 0, "", true, "<table><tbody><tr><td rowspan=0>z</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr><tr><td>" + kPh + "</td></tr></tbody><tbody><tr><td>x</td><td>y</td></tr></tbody></table>", kNbsp},
      {"before the first row of a group with a rowspan 0 cell", zero, kRowBefore, "a", 0, 0, "", true, "<table><tbody><tr><td>" + kPh + "</td><td>" + kPh + "</td></tr><tr><td rowspan=0>z</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></tbody><tbody><tr><td>x</td><td>y</td></tr></tbody></table>", kNbsp},
      {"below a row covered from above copies the spanning cell", two, kRowAfter, "c", 0, 0, "", true, "<table><tbody><tr><td rowspan=2 id=k class=c>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td class=\"c\">" + kPh + "</td><td>" + kPh + "</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", kNbsp},
      {"below the first of the two rows grows the span", two, kRowAfter, "b", 0, 0, "", true, "<table><tbody><tr><td rowspan=\"3\" id=\"k\" class=\"c\">a</td><td>b</td></tr><tr><td>" + kPh + "</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", kNbsp},
      {"above the spanning cell", two, kRowBefore, "a", 0, 0, "", true, "<table><tbody><tr><td class=\"c\">" + kPh + "</td><td>" + kPh + "</td></tr><tr><td rowspan=2 id=k class=c>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", kNbsp},
      {"delete the first of two rows moves the spanning cell down", two, kRowDelete, "b", 0, 0, "", true, "<table><tbody><tr><td id=\"k\" class=\"c\">a</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", "c"},
      {"delete a row covered from above shrinks the span", two, kRowDelete, "c", 0, 0, "", true, "<table><tbody><tr><td id=\"k\" class=\"c\">a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", "e"},
      {"delete the last row", two, kRowDelete, "e", 0, 0, "", true, "<table><tbody><tr><td rowspan=2 id=k class=c>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "c"},
      {"delete the only row", "<table><tr><td>a</td></tr></table>", kRowDelete, "a", 0, 0, "", false},
      {"an irregular table is not edited", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       kRowAfter, "a", 0, 0, "", false},
      {"outside a cell", "<p>a</p><table><tr><td>b</td></tr></table>", kRowAfter, "a", 0, 0, "", false},
  });
}

// Deleting at a spanning cell takes its first column, while inserting after it starts from its
// right edge. With a over columns 1 and 2, deletion removes c and shrinks a; insertion after puts
// the new cells between columns 2 and 3. An insertion inside the span, left of d, only widens a to
// 3. The col elements must follow each change, and definitions that do not match the table cause a
// refusal.
TEST(HtmlTableEdit, Columns) {
  // Three logical columns: a covers the first two in row one, and c, d and e show in row two which
  // column was touched.
  const std::string wide = "<table><tr><td colspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>";
  RunCases({
      {"delete through a cell with colspan 2 shrinks it", wide, kColDelete, "a", 0, 0, "", true, "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>", "a"},
      {"delete the last column", wide, kColDelete, "e", 0, 0, "", true, "<table><tbody><tr><td colspan=2>a</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>", "d"},
      {"delete the only column", "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>", kColDelete, "a", 0, 0, "", false},
      {"insert right of a spanning cell", wide, kColAfter, "a", 0, 0, "", true, "<table><tbody><tr><td colspan=2>a</td><td>" + kPh + "</td><td>b</td></tr><tr><td>c</td><td>d</td><td>" + kPh + "</td><td>e</td></tr></tbody></table>", kNbsp},
      {"insert left of the middle column widens the straddling cell", wide, kColBefore, "d", 0, 0, "", true, "<table><tbody><tr><td colspan=\"3\">a</td><td>b</td></tr><tr><td>c</td><td>" + kPh + "</td><td>d</td><td>e</td></tr></tbody></table>", kNbsp},
      {"insert keeps a rowspan and grows a col",
       "<table><col style=\"width:9px\"><col><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       kColAfter, "a", 0, 0, "", true, "<table><colgroup><col style=\"width:9px\"><col style=\"width:9px\"><col></colgroup><tbody><tr><td rowspan=2>a</td><td rowspan=\"2\">" + kPh + "</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", kNbsp},
      {"delete a column in a colgroup with span",
       "<table><colgroup span=2></colgroup><tr><td>a</td><td>b</td></tr></table>", kColDelete, "a", 0, 0, "", true, "<table><colgroup></colgroup><tbody><tr><td>b</td></tr></tbody></table>", "b"},
      {"delete the last col of a colgroup drops the colgroup",
       "<table><colgroup><col></colgroup><col><tr><td>a</td><td>b</td></tr></table>", kColDelete, "a", 0, 0, "", true, "<table><colgroup><col></colgroup><tbody><tr><td>b</td></tr></tbody></table>", "b"},
      {"column definitions wider than the table", "<table><col span=3><tr><td>a</td><td>b</td></tr></table>", kColAfter,
       "a", 0, 0, "", false},
      {"a bad span", "<table><col span=x><tr><td>a</td><td>b</td></tr></table>", kColDelete, "a", 0, 0, "", false},
  });
}

// A merge gathers the contents in row order into the top left cell, with a br between them unless
// a paragraph already ends the line. Merging d to h covers rows two and three and leaves the third
// tr empty, because the rowspan of 2 still needs a row to reach into. Splitting keeps the content
// in the first cell and fills the other places with placeholders.
TEST(HtmlTableEdit, MergeAndSplit) {
  // The cell e reaches from row two into row three. The rectangle from b to f would cover only its
  // upper half, so that merge is refused, while d to h contains it whole.
  const std::string grid = "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td rowspan=2>e</td><td>f</td></tr>"
                           "<tr><td>g</td><td>h</td></tr></table>";
  RunCases({
      {"two cells of a row", grid, kMerge, "a", 0, 0, "b", true, "<table><tbody><tr><td colspan=\"2\">a<br>b</td><td>c</td></tr><tr><td>d</td><td rowspan=2>e</td><td>f</td></tr><tr><td>g</td><td>h</td></tr></tbody></table>", "a"},
      {"corners in either order", grid, kMerge, "b", 0, 0, "a", true, "<table><tbody><tr><td colspan=\"2\">a<br>b</td><td>c</td></tr><tr><td>d</td><td rowspan=2>e</td><td>f</td></tr><tr><td>g</td><td>h</td></tr></tbody></table>", "a"},
      {"a cell ending in a paragraph adds no line break", "<table><tr><td><p>a</p></td><td>b</td></tr></table>",
       kMerge, "a", 0, 0, "b", true, "<table><tbody><tr><td colspan=\"2\"><p>a</p>b</td></tr></tbody></table>", "a"},
      {"a block of cells", grid, kMerge, "d", 0, 0, "h", true, "<table><tbody><tr><td>a</td><td>b</td><td>c</td></tr><tr><td rowspan=\"2\" colspan=\"3\">d<br>e<br>f<br>g<br>h</td></tr><tr></tr></tbody></table>", "d"},
      {"a rectangle that cuts a spanning cell", grid, kMerge, "b", 0, 0, "f", false},
      {"one cell", grid, kMerge, "a", 0, 0, "a", false},
      {"cells of two tables", "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", kMerge, "a", 0, 0,
       "b", false},
      {"split a 2 x 2 cell", "<table><tr><td rowspan=2 colspan=2>a</td><td>b</td></tr><tr><td>c</td></tr>"
                             "<tr><td>d</td><td>e</td><td>f</td></tr></table>", kSplit, "a", 0, 0, "", true, "<table><tbody><tr><td>a</td><td>" + kPh + "</td><td>b</td></tr><tr><td>" + kPh + "</td><td>" + kPh + "</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></tbody></table>", "a"},
      {"split a cell that spans the row before another",
       "<table><tr><td>a</td><td colspan=2>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>", kSplit, "b", 0,
       0, "", true, "<table><tbody><tr><td>a</td><td>b</td><td>" + kPh + "</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></tbody></table>", "b"},
      {"split a single cell", grid, kSplit, "a", 0, 0, "", false},
  });
}

// A width is stored on a col element, so one must exist for exactly the chosen column. Missing
// cols are created, and a col with span 3 becomes three: setting b to 80 leaves its neighbours at
// 50. Asking for the width a column already has counts as a refusal, since the document stays
// unmodified.
TEST(HtmlTableEdit, ColumnWidths) {
  const std::string plain = "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>";
  RunCases({
      {"below the least width", plain, kWidth, "a", 23, 0, "", false, "", "", true},
      {"above the largest width", plain, kWidth, "a", 4097, 0, "", false, "", "", true},
      {"a table without cols gets a colgroup", plain, kWidth, "b", 120, 0, "", true, "<table><colgroup><col><col style=\"width:120px\"></colgroup><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
      {"a col with span 3 splits", "<table><col span=3 style=\"width:50px\"><tr><td>a</td><td>b</td><td>c</td></tr></table>",
       kWidth, "b", 80, 0, "", true, "<table><colgroup><col style=\"width:50px\"><col style=\"width:80px\"><col style=\"width:50px\"></colgroup><tbody><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>"},
      {"a colgroup without cols gets cols",
       "<table><colgroup span=2 class=g></colgroup><tr><td>a</td><td>b</td></tr></table>", kWidth, "b", 60, 0, "", true, "<table><colgroup class=\"g\"><col><col style=\"width:60px\"></colgroup><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
      {"the same width again", "<table><col style=\"width:120px\"><tr><td>a</td></tr></table>", kWidth, "a", 120, 0, "",
       false, "", "", true},
  });
}

// The largest merge a row allows, given from the last cell to the first. The second row's cell w
// spans all 1000 columns, which keeps the table's width fixed while the first row shrinks to one
// cell.
TEST(HtmlTableEdit, MergeToAColspanOfThousand) {
  std::string html = "<table><tr>";
  for (int c = 0; c < 1000; ++c) html += "<td>c" + std::to_string(c) + "</td>";
  html += "</tr><tr><td colspan=1000>w</td></tr></table>";
  auto doc = ParseHtmlDocument(U(html));
  const auto grids = TablesWithGrid(*doc);
  // If the table had no grid at the start, the invariant checks below would have nothing to hold
  // it to.
  ASSERT_EQ(grids.size(), 1u);
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  // Started after parsing and the first grid count, so the time covers the merge and the two text
  // lookups.
  const double start = zef::test::CpuSeconds();
  ASSERT_TRUE(doc->MergeTableCellsById(FindText(*doc, u"c999")->NodeId, FindText(*doc, u"c0")->NodeId, caret, offset));
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(CheckInvariants(*doc, grids), "");
  THtmlNode* merged = FindElement(*doc, u"td");
  EXPECT_EQ(U8(merged->Attr(u"colspan")), "1000");
  EXPECT_EQ(merged->Children.size(), 1999u);  // the texts with a line break between each two
  // The caret belongs to the top left cell, although c999 was the first id given.
  EXPECT_EQ(U8(caret->Text), "c0");
  // A thousand columns are the most: no column more, and the grid stays.
  EXPECT_FALSE(doc->CanInsertTableColumnById(FindText(*doc, u"w")->NodeId, false));
  EXPECT_TRUE(doc->CanDeleteTableRowById(FindText(*doc, u"w")->NodeId));
  // The id of the cell element itself is passed here, not that of a text inside it as in the cases
  // above.
  ASSERT_TRUE(doc->SplitTableCellById(merged->NodeId, caret, offset));
  EXPECT_EQ(CheckInvariants(*doc, grids), "");
  // The split undoes the whole colspan: the first row has its 1000 cells again.
  EXPECT_EQ(TableRowCells(FindElement(*doc, u"tr")).size(), 1000u);
}

TEST(HtmlTableEdit, RowspanZeroStopsBelowAThousandRows) {
  // A rowspan "0" cell counts its rows: one row more than 1000 would leave the table without grid.
  std::string html = "<table><tr><td rowspan=0>z</td><td>a</td></tr>";
  // Starting at 1 adds 999 rows to the one above, so the table has exactly 1000 and z covers them
  // all.
  for (int r = 1; r < 1000; ++r) html += "<tr><td>r</td></tr>";
  html += "</table>";
  auto doc = ParseHtmlDocument(U(html));
  const auto grids = TablesWithGrid(*doc);
  ASSERT_EQ(grids.size(), 1u);
  // Kept as a number because the deletion below removes this text with its row.
  const uint64_t a = FindText(*doc, u"a")->NodeId;
  EXPECT_FALSE(doc->CanInsertTableRowById(a, false));
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  // Not just the Can method but the operation itself must refuse, and leave the document
  // unmodified.
  EXPECT_FALSE(doc->InsertTableRowById(a, false, caret, offset));
  EXPECT_FALSE(doc->Modified());
  // Brings the table to 999 rows, which makes room for one more. The cell z starts in the deleted
  // row and has to move down to survive.
  ASSERT_TRUE(doc->DeleteTableRowById(a, caret, offset));
  // The reference is now z, since a is gone; finding it also shows that the spanning cell outlived
  // its row. This insertion fills the table to 1000 rows again, the same size at which the first
  // attempt was refused.
  EXPECT_TRUE(doc->InsertTableRowById(FindText(*doc, u"z")->NodeId, false, caret, offset));
  EXPECT_EQ(CheckInvariants(*doc, grids), "");
}

}  // namespace uHtmlViewerDom_TableEdit_test
