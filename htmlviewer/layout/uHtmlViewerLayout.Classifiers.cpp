// The layout-table classifiers: markup tests, shapes, decorated and article tables, wrapper
// cells and cards. Walks are iterative; counts come from the bounded counters.
#include <algorithm>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

// The layout's text content, apart from the forms module's global one of the same name.
namespace zl = zef::html::layout;

using zef::html::detail::IsTag;

namespace {


// A null pointer or a text node gives false, so callers can pass any child pointer without testing
// it first.
bool IsCellTag(const THtmlNode* ANode) {
  return ANode && ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, {u"td", u"th"});
}

u16string LowerStyle(const THtmlNode* ANode) { return AsciiLowerText(ANode->Attr(u"style")); }

// This is a plain, case-sensitive substring search, so callers pass text already in lower case. A
// needle also matches inside longer words: "border" is found in "border-radius" and "width" in
// "max-width".
bool Has(u16string_view AText, std::initializer_list<u16string_view> ANeedles) {
  for (const u16string_view n : ANeedles)
    if (AText.find(n) != u16string_view::npos) return true;
  return false;
}

int32_t SpanOf(const THtmlNode* ANode, u16string_view AName) {
  int32_t v = 1;
  // A missing or unreadable span falls back to 1, whatever the failed read left in v, so such a
  // cell does not count as spanning.
  if (!zef::html::layout::detail::TryReadAttributeInteger(ANode->Attr(AName), v)) v = 1;
  return v;
}

int32_t BorderOf(const THtmlNode* ANode) {
  int32_t v = 0;
  if (!zef::html::layout::detail::TryReadAttributeInteger(ANode->Attr(u"border"), v)) v = 0;
  return v;
}

float WidthAttributePx(const THtmlNode* ANode) { return ParseCssPixelLength(ANode->Attr(u"width"), 0); }

int32_t DirectCells(const THtmlNode* ARow) {
  int32_t n = 0;
  for (const auto& c : ARow->Children)
    if (IsCellTag(c.get())) ++n;
  return n;
}

bool HasMedia(const THtmlNode* ANode) {
  return CountDescendantTags(ANode, u"img", 6) > 0 || CountDescendantTags(ANode, u"picture", 4) > 0;
}

int32_t HeadingsUpTo4(const THtmlNode* ANode) {
  int32_t n = 0;
  for (const u16string_view h : {u"h1", u"h2", u"h3", u"h4"}) n += CountDescendantTags(ANode, h, 2);
  return n;
}

// Length is measured after trimming, so whitespace around the content cannot lift a table over the
// text limits used below.
size_t TextLength(const THtmlNode* ANode) { return TrimmedView(zl::NodeTextContent(ANode)).size(); }

bool StyleCentred(const THtmlResolvedStyle& S) { return S.MarginLeftAuto || S.MarginRightAuto || S.TextAlign == mtaCenter; }

bool AlignCenter(const THtmlNode* ANode) { return AsciiLowerText(ANode->Attr(u"align")) == u"center"; }

bool TextAlignCenterIn(const THtmlNode* ANode) { return Has(LowerStyle(ANode), {u"text-align:center", u"text-align: center"}); }

// B may be null, but BS is read regardless, so a caller without a second node must still pass a
// neutral style, as IsScopedCompactTable does with the default one. A must not be null. One
// centred partner is enough.
bool PairCentred(const THtmlNode* A, const THtmlResolvedStyle& AS, const THtmlNode* B, const THtmlResolvedStyle& BS) {
  return AlignCenter(A) || (B && AlignCenter(B)) || StyleCentred(AS) || StyleCentred(BS) || TextAlignCenterIn(A) ||
         (B && TextAlignCenterIn(B));
}

// Padding on a single side is enough to count as decoration, even with no colour, border or
// shadow. A background colour of 0 is read as none.
bool StyleDecorated(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || !TrimmedView(S.BackgroundImageUrl).empty() || S.BorderWidth > 0 ||
         S.BorderRadius > 0 || S.HasShadow || S.PaddingLeft > 0 || S.PaddingRight > 0 || S.PaddingTop > 0 ||
         S.PaddingBottom > 0;
}

bool MarkupDecorated(const THtmlNode* ANode) {
  return !ANode->Attr(u"background").empty() || !ANode->Attr(u"bgcolor").empty() ||
         Has(LowerStyle(ANode), {u"background", u"border", u"padding"});
}

bool CardPrerequisites(const THtmlNode* ATable) {
  return IsTag(ATable, u"table") && IsPresentationTable(ATable) && IsSingleColumnTable(ATable) &&
         !IsCompactMultiColumnTable(ATable);
}

}  // namespace

// The height attribute wins; the inline style is consulted just when the attribute yields nothing
// above zero. On failure AHeight is 0, so a declared height of 0 is reported like a missing one.
bool TryGetDeclaredHeightPx(const THtmlNode* ANode, float& AHeight) {
  AHeight = 0;
  if (!ANode || ANode->Kind != hnElement) return false;
  float h = ParseCssPixelLength(ANode->Attr(u"height"), 0);
  if (h <= 0) {
    // The property must open the style or follow a semicolon, which keeps line-height and
    // max-height out. For "max-height:9px; height:4px" the captured value is "4px".
    const TMatch m = TCachedRegEx::Match(ANode->Attributes.Values(u"style"), u"(?i)(?:^|;)\\s*height\\s*:\\s*([^;]+)");
    h = m.Success && m.Groups.size() > 1 ? ParseCssPixelLength(TrimmedView(m.Groups[1].Value), 0) : 0;
  }
  if (h <= 0) return false;
  AHeight = h;
  return true;
}

// Judges the node's own attributes and inline style without resolving the stylesheet, which keeps
// it cheap enough to call on each row and cell of a walk. Centred text counts as box markup here,
// not just paint and spacing.
bool HasBoxMarkup(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (!ANode->Attr(u"background").empty() || !ANode->Attr(u"bgcolor").empty()) return true;
  return Has(LowerStyle(ANode), {u"background-color", u"background-image", u"background:", u"border", u"padding",
                                 u"text-align:center", u"text-align: center"});
}

bool IsThinRuleRow(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || !AsciiMatchText(ANode->TagName, {u"tr", u"td", u"th"})) return false;
  float h = 0;
  // Without a declared height the row is not thin, however little it holds. A 3px row with a
  // bgcolor passes both tests; the same row without colour or border is a mere spacer and fails
  // the next one.
  if (!TryGetDeclaredHeightPx(ANode, h) || h > 4.5f) return false;
  return !ANode->Attr(u"bgcolor").empty() ||
         Has(LowerStyle(ANode), {u"background-color", u"background:", u"border-top", u"border-bottom", u"border:"});
}

bool IsCenterAlignValue(u16string_view AText) {
  const u16string v = AsciiLowerText(TrimmedView(AText));
  return v == u"center" || v == u"middle";
}

bool HasLayoutTableMarkup(const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table")) return false;
  if (AsciiMatchText(ATable->Attr(u"role"), {u"presentation", u"none"})) return true;
  if (!ATable->Attr(u"cellpadding").empty() || !ATable->Attr(u"cellspacing").empty() || !ATable->Attr(u"align").empty())
    return true;
  // A width alone is weak evidence, so it counts just when the border is zero, missing or
  // unreadable, all of which BorderOf reports as 0.
  return !ATable->Attr(u"width").empty() && BorderOf(ATable) == 0;
}

bool IsPresentationTable(const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table")) return false;
  // The cheap attribute tests come first; the subtree walk of IsLegacyLayoutTable runs only when
  // neither of them has settled the answer.
  return AsciiMatchText(ATable->Attr(u"role"), {u"presentation", u"none"}) || HasBuilderTableClass(ATable) ||
         IsLegacyLayoutTable(ATable);
}

bool HasBuilderTableClass(const THtmlNode* ANode) {
  if (!IsTag(ANode, u"table")) return false;
  const u16string cls = AsciiLowerText(ANode->Attr(u"class"));
  // Class names are matched as fragments, so "email-wrapper" is accepted through "wrapper". An id
  // containing "section" is enough by itself.
  return Has(cls, {u"stylingblock-content-wrapper", u"camarker-inner", u"responsive-td", u"socialshare-wrapper",
                   u"socialshare-innertable", u"tableblock", u"container", u"wrapper", u"content_padding",
                   u"buttonblock"}) ||
         AsciiLowerText(ANode->Attr(u"id")).find(u"section") != u16string::npos;
}

namespace {

// Builders stack their columns in th cells that hold tables; such a cell is no data header.
bool HoldsTable(const THtmlNode* ACell) {
  // Only the existence of a table matters, so the children may be visited in any order and the
  // walk ends at the first hit.
  std::vector<const THtmlNode*> stack{ACell};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      if (AsciiSameText(c->TagName, u"table")) return true;
      stack.push_back(c.get());
    }
  }
  return false;
}

}  // namespace

// Works in two stages: one walk collects facts about the table's own rows and cells, then the
// checks after it weigh them. Signs of real data (header cells, text outside cells) reject
// outright; signs of layout raise the permitted number of columns and rows.
bool IsLegacyLayoutTable(const THtmlNode* ANode) {
  if (!IsTag(ANode, u"table")) return false;
  bool layoutAttributes = false;
  for (const u16string_view a : {u"align", u"width", u"cellpadding", u"cellspacing", u"bgcolor", u"border"})
    layoutAttributes = layoutAttributes || !ANode->Attr(a).empty();
  bool text = false, nested = false, styled = false, image = false, link = false, builderCell = false, blocks = false,
       header = false, span = false;
  int32_t rows = 0, widest = 0;
  auto styledTable = [](const THtmlNode* t) {
    return Has(AsciiLowerText(t->Attributes.Values(u"style")),
               {u"min-width", u"max-width", u"width:100%", u"border-collapse", u"background-color", u"background:"});
  };
  styled = styledTable(ANode);
  struct TFrame {
    const THtmlNode* Node;
    bool InCell;
  };
  std::vector<TFrame> stack;
  // The walk starts at the children, so a table element met later is certain to be a nested one.
  // Pushing in reverse makes the stack pop them in document order.
  for (auto it = ANode->Children.rbegin(); it != ANode->Children.rend(); ++it) stack.push_back({it->get(), false});
  while (!stack.empty()) {
    const TFrame f = stack.back();
    stack.pop_back();
    const THtmlNode* n = f.Node;
    if (n->Kind == hnText) {
      // Text outside a cell, such as a caption, marks the table as data, as does text placed
      // directly in a tr. Whitespace between tags is ignored, or ordinary source indentation would
      // reject the table.
      if (!TrimmedView(n->Text).empty() && (!f.InCell || IsTag(n->Parent, u"tr"))) text = true;
      continue;
    }
    if (n->Kind != hnElement) continue;
    const u16string_view tag = n->TagName;
    if (AsciiSameText(tag, u"table")) {
      // A nested table is noted, and its inline style may set the styled flag, but it is not
      // entered. Its rows, cells, text and headers therefore do not count towards the outer
      // table's shape.
      nested = true;
      styled = styled || styledTable(n);
      continue;
    }
    if (AsciiSameText(tag, u"img")) image = true;
    else if (AsciiSameText(tag, u"a")) link = true;
    else if (AsciiSameText(tag, u"th")) header = header || !HoldsTable(n);
    if (AsciiMatchText(tag, {u"div", u"p", u"ul", u"ol", u"li", u"button"})) blocks = true;
    if (AsciiMatchText(tag, {u"td", u"div"}) &&
        Has(AsciiLowerText(n->Attr(u"class")),
            {u"buttonblock", u"socialshare", u"stylingblock-content-wrapper", u"camarker-inner", u"responsive-td"}))
      builderCell = true;
    if (IsCellTag(n) && IsTag(n->Parent, u"tr") && (SpanOf(n, u"colspan") > 1 || SpanOf(n, u"rowspan") > 1)) span = true;
    if (AsciiSameText(tag, u"tr")) {
      const int32_t cells = DirectCells(n);
      // Rows without cells are left out, so an empty tr does not use up the row limit.
      if (cells > 0) {
        ++rows;
        widest = std::max(widest, cells);
      }
    }
    // Once inside a cell the flag stays set for everything below it, so text deep in a div or span
    // of that cell is still cell content.
    const bool inCell = f.InCell || IsCellTag(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), inCell});
  }
  if (header || text || rows == 0 || widest == 0) return false;
  // Merged cells also occur in data tables, so a span is accepted only alongside at least one
  // other sign of layout. Block elements in the cells do not suffice here.
  if (span && !(builderCell || styled || layoutAttributes || nested || image || link)) return false;
  const bool zeroFrame = ANode->Attr(u"border") == u"0" &&
                         (ANode->Attr(u"cellspacing") == u"0" || ANode->Attr(u"cellpadding") == u"0");
  // The whole chain of conditions picks between 8 and 4. Five columns with nothing but a width
  // attribute are too many; with border, cellspacing and cellpadding all "0" and at most two rows,
  // up to eight are allowed.
  const int32_t columnLimit = builderCell || styled || (zeroFrame && rows <= 2) ? 8 : 4;
  if (widest > columnLimit) return false;
  const bool rich = nested || image || link || layoutAttributes || builderCell || styled;
  // The row limit shrinks as the table widens. A styled table three cells wide may have 18 rows
  // and one seven wide 10; a table whose sole sign is a link gets 16, and one without any such
  // sign stays at 8.
  int32_t rowLimit = 8;
  if (rich && !(builderCell || styled)) rowLimit = 16;
  else if (rich) rowLimit = widest <= 2 ? 24 : widest <= 4 ? 18 : widest <= 6 ? 14 : 10;
  if (rows > rowLimit) return false;
  if (nested || image || link || builderCell || styled || layoutAttributes || blocks) return true;
  // Nothing speaks for layout at this point, so only very small tables pass. Six bare rows clear
  // the limit of 8 above but fail here, while a single p or div in them would already have
  // returned true.
  return rows <= 4;
}

// Adds to the caller's counters, which must start at zero. The walk enters nested tables too and
// stops as soon as a row is wider than one cell, so ARows is a full count only while AWidest is at
// most 1.
void ScanTableRowWidths(int32_t& AWidest, int32_t& ARows, const THtmlNode* ANode) {
  if (!ANode) return;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty() && AWidest <= 1) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (IsTag(n, u"tr")) {
      int32_t cells = 0;
      bool spans = false;
      for (const auto& c : n->Children)
        if (IsCellTag(c.get())) {
          ++cells;
          spans = spans || SpanOf(c.get(), u"colspan") > 1 || SpanOf(c.get(), u"rowspan") > 1;
        }
      // A spanning cell implies a grid wider or taller than its row shows, so the table is
      // reported as two wide, even when that cell stands alone in its row.
      if (spans) {
        AWidest = 2;
        return;
      }
      if (cells > 0) {
        ++ARows;
        AWidest = std::max(AWidest, cells);
      }
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// The counter must come in at zero and then ends at 0, 1 or 2, because the walk stops at the
// second hit. That is all its caller needs to test for fewer than two; do not use it as a total.
void CountDecoratedRowsOrCells(int32_t& ACounter, const THtmlNode* ANode) {
  if (!ANode) return;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty() && ACounter <= 1) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (AsciiMatchText(n->TagName, {u"tr", u"td", u"th"}) && HasBoxMarkup(n) && ++ACounter > 1) return;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

bool IsSingleColumnTable(const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table")) return false;
  int32_t widest = 0, rows = 0;
  ScanTableRowWidths(widest, rows, ATable);
  // Since the scan covers nested tables, a two-cell row anywhere inside makes the outer table fail
  // as well. A table with no cells at all fails through the row count.
  return rows >= 1 && widest == 1;
}

// The outputs are reset before the tag test, so they are defined even when the result is false.
// Rows and cells of nested tables are included in the counts.
bool MeasureTableShape(const THtmlNode* ATable, int32_t& ARows, int32_t& AMaxCells, bool& AHasImage,
                       bool& AHasNestedTable, bool& AHasLink, int32_t AMaxRows) {
  ARows = AMaxCells = 0;
  AHasImage = AHasNestedTable = AHasLink = false;
  if (!IsTag(ATable, u"table")) return false;
  std::vector<const THtmlNode*> stack{ATable};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (AsciiSameText(n->TagName, u"tr")) {
      const int32_t cells = DirectCells(n);
      if (cells > 0) {
        ++ARows;
        AMaxCells = std::max(AMaxCells, cells);
        // Past the limit the walk is cut short: ARows is then AMaxRows + 1, and the widest row and
        // the three flags cover just the part visited so far. Callers should check ARows before
        // relying on them.
        if (ARows > AMaxRows) break;
      }
    } else if (AsciiSameText(n->TagName, u"img")) {
      AHasImage = true;
    } else if (AsciiSameText(n->TagName, u"a")) {
      AHasLink = true;
    } else if (AsciiSameText(n->TagName, u"table") && n != ATable) {
      AHasNestedTable = true;
    }
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return ARows > 0 && AMaxCells > 0;
}

// ANode itself need not be a table: the answer is true if it or any table below it qualifies.
// Inner tables are finished first, so they are judged before the ones around them.
bool IsCompactMultiColumnTable(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  // What the shape of a table asks of its subtree, summed from the leaves up in one pass: a table
  // of a deep chain of nested tables is judged from its children's sums instead of walking the
  // chain below it again, so the test costs the size of the subtree, not that times its depth.
  constexpr int32_t kMaxRows = 8;
  struct TShape {
    int32_t Rows = 0, MaxCells = 0;  // rows counted no further than past the limit
    bool Image = false, Link = false, Table = false;
    void Add(const TShape& AOther) {
      // Capping at one past the limit loses nothing: 5 and 6 rows add up to 9 instead of 11, and
      // both are too many for the test.
      Rows = std::min(kMaxRows + 1, Rows + AOther.Rows);
      MaxCells = std::max(MaxCells, AOther.MaxCells);
      Image = Image || AOther.Image;
      Link = Link || AOther.Link;
      Table = Table || AOther.Table;
    }
  };
  // Below: the sums of the children already finished; nested tables are tables among them.
  auto qualifies = [](const THtmlNode* n, const TShape& AWhole, bool ANested) {
    if (AWhole.Rows == 0 || AWhole.MaxCells < 2 || AWhole.MaxCells > 4 || AWhole.Rows > kMaxRows) return false;
    const bool centred = IsCenterAlignValue(n->Attr(u"align")) ||
                         Has(LowerStyle(n), {u"text-align:center", u"text-align: center", u"margin-left:auto",
                                             u"margin-left: auto", u"margin-right:auto", u"margin-right: auto"});
    // With an image, a link, a nested table or centring settles it; without one, only centring or
    // nesting does. Otherwise the width attribute must lie between 120 and 650.
    if (AWhole.Image ? (AWhole.Link || ANested || centred) : (centred || ANested)) return true;
    const float w = WidthAttributePx(n);
    return w >= 120 && w <= 650;
  };
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    TShape Below;
  };
  std::vector<TFrame> stack{{ANode, 0, {}}};
  while (!stack.empty()) {
    // This reference points into the vector, so a push may leave it dangling. That is why the
    // child branch advances Next before pushing and continues at once without touching f again.
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      const THtmlNode* c = f.Node->Children[f.Next++].get();
      if (c->Kind == hnElement) stack.push_back({c, 0, {}});
      continue;
    }
    const THtmlNode* n = f.Node;
    TShape whole = f.Below;
    if (AsciiSameText(n->TagName, u"tr")) {
      const int32_t cells = DirectCells(n);
      if (cells > 0) {
        whole.Rows = std::min(kMaxRows + 1, whole.Rows + 1);
        whole.MaxCells = std::max(whole.MaxCells, cells);
      }
    } else if (AsciiSameText(n->TagName, u"img")) {
      whole.Image = true;
    } else if (AsciiSameText(n->TagName, u"a")) {
      whole.Link = true;
    } else if (IsTag(n, u"table")) {
      // The nested flag comes from the children's sums and is passed before this table marks
      // itself, otherwise every table would count as containing one.
      if (qualifies(n, whole, f.Below.Table)) return true;
      whole.Table = true;
    }
    // The pop ends the life of f, so the sum was copied to whole beforehand. After it the top of
    // the stack is the parent, which receives the finished sum.
    stack.pop_back();
    if (!stack.empty()) stack.back().Below.Add(whole);
  }
  return false;
}

bool IsDecoratedLayoutTable(const THtmlNode* ANode) {
  if (!ANode) return false;
  int32_t rows = 0, decoratedRows = 0, decoratedCells = 0, thinRules = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    const bool row = AsciiSameText(n->TagName, u"tr");
    if (row) {
      ++rows;
      // Rows and cells are tallied apart, so a coloured tr holding a coloured td adds one to each
      // counter.
      if (HasBoxMarkup(n)) ++decoratedRows;
    } else if (IsCellTag(n) && HasBoxMarkup(n)) {
      ++decoratedCells;
    }
    if ((row || IsCellTag(n)) && IsThinRuleRow(n)) ++thinRules;
    if (decoratedRows > 1 || decoratedCells > 2 || thinRules > 0) break;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return rows >= 3 && (decoratedRows > 1 || decoratedCells > 2 || thinRules >= 1);
}

bool IsCenteredArticleTable(const THtmlNode* ATable) {
  if (!IsSingleColumnTable(ATable)) return false;
  // Each counting limit lies above the number it is compared with, so a count that stops early
  // still decides the test correctly.
  if (CountDescendantTags(ATable, u"tr", 20) < 5 || CountDescendantTags(ATable, u"table", 4) > 2 ||
      CountDescendantTags(ATable, u"img", 8) > 4 || CountDescendantTags(ATable, u"p", 20) < 3)
    return false;
  if (TextLength(ATable) < 160) return false;
  int32_t decorated = 0;
  CountDecoratedRowsOrCells(decorated, ATable);
  if (decorated < 2) return false;
  if (ATable->Attr(u"background").empty() && ATable->Attr(u"bgcolor").empty() &&
      !Has(LowerStyle(ATable), {u"background-color", u"background:"}))
    return false;
  // Centring is read from the table's own markup only; a stylesheet rule is not seen here.
  const bool centred = AsciiLowerText(ATable->Attr(u"align")) == u"center" ||
                       Has(LowerStyle(ATable), {u"margin-left:auto", u"margin-left: auto", u"margin-right:auto",
                                                u"margin-right: auto"});
  const float w = WidthAttributePx(ATable);
  // From 320 to 720 the width alone is enough. A table 800 wide, one narrower than 320 or one
  // without a usable width must be centred.
  return w >= 320 ? centred || w <= 720 : centred;
}

const THtmlNode* FindEnclosingLayoutTable(const THtmlNode* ANode) {
  // The search begins with ANode itself, so a qualifying table is its own answer, and otherwise
  // the nearest ancestor wins. Each table on the way up has its subtree scanned, which makes this
  // costly in deep nesting.
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (IsTag(n, u"table") && IsSingleColumnTable(n) && (IsDecoratedLayoutTable(n) || IsCenteredArticleTable(n)))
      return n;
  return nullptr;
}

bool IsPlainWrapperCell(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet) {
  if (!IsCellTag(ACell)) return false;
  if (!ACell->Attr(u"background").empty() || !ACell->Attr(u"bgcolor").empty() || Has(LowerStyle(ACell), {u"background"}))
    return false;
  // The cell is resolved against the default style rather than its ancestors' styles. Padding is
  // deliberately absent from the checks that follow: a padded cell still passes as plain.
  const THtmlResolvedStyle s = ResolveHtmlNodeStyle(ACell, DefaultHtmlResolvedStyle(), AStylesheet);
  if (!TrimmedView(s.BackgroundImageUrl).empty() || s.BorderWidth > 0 || s.BorderRadius > 0 || s.HasShadow) return false;
  if (HasDirectText(ACell)) return false;
  const THtmlNode* only = nullptr;
  int32_t visible = 0;
  for (const auto& c : ACell->Children) {
    if (c->Kind != hnElement || AsciiMatchText(c->TagName, {u"style", u"script", u"meta", u"link"})) continue;
    // Hidden children do not count, so a hidden preheader beside the table leaves the cell a
    // wrapper. The child is resolved on top of the cell's style.
    if (ResolveHtmlNodeStyle(c.get(), s, AStylesheet).Display == mdHidden) continue;
    if (++visible > 1) return false;
    only = c.get();
  }
  return visible == 1 && IsTag(only, u"table");
}

bool IsCenteredCardTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet) {
  if (!CardPrerequisites(ATable)) return false;
  const THtmlNode* cell = nullptr;
  if (!TryGetSoleCell(ATable, cell) || IsCompactMultiColumnTable(cell)) return false;
  const THtmlResolvedStyle ts = ResolveHtmlNodeStyle(ATable, DefaultHtmlResolvedStyle(), AStylesheet);
  // The cell builds on the table's resolved style here, so what it inherits from the table takes
  // part in the hidden, decoration and centring tests.
  const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(cell, ts, AStylesheet);
  if (cs.Display == mdHidden) return false;
  if (!(StyleDecorated(ts) || StyleDecorated(cs) || MarkupDecorated(ATable) || MarkupDecorated(cell))) return false;
  if (!PairCentred(ATable, ts, cell, cs)) return false;
  // Short content needs a picture to count: 23 characters without media fail, 24 pass.
  if (TextLength(ATable) <= 23 && !HasMedia(ATable)) return false;
  const int32_t rows = CountDescendantTags(ATable, u"tr", 8);
  return rows >= 1 && rows <= 4;
}

bool IsScopedCompactTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet) {
  if (!CardPrerequisites(ATable)) return false;
  const THtmlNode* scope = FindInheritScope(ATable->Parent);
  // The table must have its scope to itself: a second visible child in the scope ends the test.
  if (!scope ||
      CountVisibleElementChildren(scope, ResolveHtmlNodeStyle(scope, DefaultHtmlResolvedStyle(), AStylesheet),
                                  AStylesheet) != 1)
    return false;
  const THtmlNode* cell = nullptr;
  const bool hasCell = TryGetSoleCell(ATable, cell);
  const THtmlResolvedStyle ts = ResolveHtmlNodeStyle(ATable, DefaultHtmlResolvedStyle(), AStylesheet);
  const THtmlResolvedStyle cs =
      hasCell ? ResolveHtmlNodeStyle(cell, DefaultHtmlResolvedStyle(), AStylesheet) : DefaultHtmlResolvedStyle();
  // Clearing the pointer lets the later tests skip the cell by a null check, whatever the failed
  // lookup left in it. The default style stands in for the cell's.
  if (!hasCell) cell = nullptr;
  // Either a pixel width of at least 240 or the mere mention of a width in the inline style is
  // enough; the value mentioned there is not examined.
  const bool sized = std::max({WidthAttributePx(ATable), cs.WidthPx, cs.MaxWidthPx}) >= 240 ||
                     Has(LowerStyle(ATable), {u"width", u"max-width"}) ||
                     (cell && Has(LowerStyle(cell), {u"width", u"max-width"}));
  if (!sized || !PairCentred(ATable, ts, cell, cs)) return false;
  const size_t text = TextLength(ATable);
  const bool media = HasMedia(ATable);
  const int32_t rows = CountDescendantTags(ATable, u"tr", 8);
  const int32_t links = CountDescendantTags(ATable, u"a", 8);
  const int32_t nested = CountDescendantTags(ATable, u"table", 4);
  const bool noText = HeadingsUpTo4(ATable) == 0 && CountDescendantTags(ATable, u"p", 6) == 0;
  // Two shapes are accepted, and media separates them: this one is a short row of one to four
  // links laid out with nested tables, the next a picture with little text and at most two links.
  const bool linkRow = noText && rows >= 1 && rows <= 4 && text <= 48 && !media && links >= 1 && links <= 4 &&
                       nested >= 1 && nested <= 2;
  const bool imageRow = nested < 2 && text <= 64 && noText && links < 3 && media && rows >= 1 && rows <= 4;
  return linkRow || imageRow;
}

bool IsCenteredTableInWrapperCell(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet) {
  // A scope around the table rules it out here, while IsScopedCompactTable demands one, so the two
  // tests do not accept the same table.
  if (!CardPrerequisites(ATable) || FindInheritScope(ATable->Parent)) return false;
  const THtmlNode* p = ATable->Parent;
  if (!IsPlainWrapperCell(p, AStylesheet)) return false;
  const THtmlResolvedStyle ps = ResolveHtmlNodeStyle(p, DefaultHtmlResolvedStyle(), AStylesheet);
  // The table is resolved on the wrapper cell's style, so alignment inherited from the cell can
  // centre it. The cell's widths also count towards the size test.
  const THtmlResolvedStyle ts = ResolveHtmlNodeStyle(ATable, ps, AStylesheet);
  const bool sized = std::max({WidthAttributePx(ATable), ts.WidthPx, ts.MaxWidthPx, ps.WidthPx, ps.MaxWidthPx}) >= 240 ||
                     Has(LowerStyle(ATable), {u"width", u"max-width"}) || Has(LowerStyle(p), {u"width", u"max-width"});
  if (!sized || !PairCentred(ATable, ts, p, ps)) return false;
  const int32_t rows = CountDescendantTags(ATable, u"tr", 8);
  if (rows < 2 || rows > 6 || CountDescendantTags(ATable, u"a", 8) > 6 || CountDescendantTags(ATable, u"table", 4) > 2)
    return false;
  // Some real content is required: 48 characters of text, or a heading, paragraph or picture when
  // the text is shorter.
  return TextLength(ATable) >= 48 || HeadingsUpTo4(ATable) > 0 || CountDescendantTags(ATable, u"p", 6) > 0 ||
         HasMedia(ATable);
}
