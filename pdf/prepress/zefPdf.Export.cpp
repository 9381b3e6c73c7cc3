/*
 * Turns page layout blocks into one flat list of items and writes that list as plain text or HTML.
 * DocumentItems walks the chosen pages, PageItems analyses one page and BlockItems maps its blocks
 * to items; the two writers then make a single pass over the list and need nothing more from the
 * document. A table travels as one item with loose cells, and CellGrid rebuilds its raster when a
 * writer needs it. The functions share no state between calls; what they need comes in through the
 * options and the item list.
 */
#include "pdf/prepress/zefPdf.Export.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/prepress/zefPdf.Export.Detail.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::pdf::exporter {

namespace {

// Figures smaller than this on either side are specks (bullets, rules), not pictures.
constexpr double kMinPictureSide = 8;
// Tops closer than this count as level when pictures join the flow.
constexpr double kLevelTolerance = 1;

std::string BlockText(const TpdfLayoutBlock& B) { return Trim(Utf16ToUtf8(B.Text)); }

void Replace(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

}  // namespace

std::vector<int32_t> ExportPages(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  // The caller's list is taken as it stands, order and duplicates included, so a page listed twice
  // is exported twice.
  if (!AOptions.Pages.empty()) return AOptions.Pages;
  std::vector<int32_t> pages(static_cast<size_t>(std::max(0, ADoc->PageCount())));
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<int32_t>(i);
  return pages;
}

// Text and tables enter the flow in block order, while pictures wait in a list of their own and
// are placed by height after the loop. Inserting them during the loop would shift the positions
// that the table map remembers.
std::vector<TExItem> BlockItems(std::span<const TpdfLayoutBlock> ABlocks, int32_t APageIndex,
                                const TpdfExportOptions& AOptions) {
  std::vector<TExItem> flow;
  std::vector<TExItem> pictures;
  std::unordered_map<int32_t, size_t> tables;  // table number -> position in flow
  for (const TpdfLayoutBlock& b : ABlocks) {
    TExItem item;
    item.Top = b.Box.Top;
    // The item is moved into the flow only if text is left after trimming, so a block of mere
    // white space leaves no empty paragraph behind.
    auto addText = [&](TExKind kind) {
      item.Kind = kind;
      item.Text = BlockText(b);
      item.Bold = b.Bold;
      item.FontSize = b.FontSize;
      if (!item.Text.empty()) flow.push_back(std::move(item));
    };
    switch (b.Kind) {
      case lkParagraph:
        addText(xkPara);
        break;
      case lkHeading:
        // HtmlFromItems puts the level straight into the tag name, so it must stay within h1 to
        // h6: level 0 becomes 1, level 9 becomes 6.
        item.Level = std::clamp(b.Level, 1, 6);
        addText(xkHeading);
        break;
      case lkListItem:
        addText(xkListItem);
        break;
      case lkArtifact:
        if (AOptions.Artifacts) addText(xkPara);
        break;
      case lkFigure:
      case lkImage:
      case lkForm: {
        // The y axis points upwards here, hence the height is top minus bottom.
        const double w = b.Box.Right - b.Box.Left, h = b.Box.Top - b.Box.Bottom;
        if (!AOptions.Images || !AOptions.Render || w < kMinPictureSide || h < kMinPictureSide) break;
        try {
          item.Png = AOptions.Render(APageIndex, b.Box, AOptions.ImageDpi);
        } catch (const std::bad_alloc&) {
          // bad_alloc is itself a std::exception, so this handler has to come first; otherwise
          // running out of memory would pass for a lost picture.
          throw;
        } catch (const std::exception&) {
          break;  // this picture is lost, the export goes on
        }
        if (item.Png.empty()) break;
        item.Kind = xkImage;
        item.WidthPt = w;
        item.HeightPt = h;
        pictures.push_back(std::move(item));
        break;
      }
      case lkCell: {
        TExCell cell;
        cell.Text = BlockText(b);
        // Negative positions go to 0 and spans are at least 1, so a cell covers at least one grid
        // position.
        cell.Row = std::max(0, b.Row);
        cell.Col = std::max(0, b.Col);
        cell.RowSpan = std::max(1, b.RowSpan);
        cell.ColSpan = std::max(1, b.ColSpan);
        cell.Header = b.IsHeader;
        // The first cell of a table fixes the table's place in the flow; later cells find it by
        // number, even with other blocks in between. The map holds an index and not a pointer
        // because push_back may move the items.
        auto [it, fresh] = tables.try_emplace(b.Table, flow.size());
        if (fresh) {
          TExItem table;
          table.Kind = xkTable;
          table.Top = b.Box.Top;
          flow.push_back(std::move(table));
        }
        TExItem& t = flow[it->second];
        // Spans near the int32 range must not overflow the grid size.
        const int64_t rowEnd = int64_t{cell.Row} + cell.RowSpan, colEnd = int64_t{cell.Col} + cell.ColSpan;
        // The grid grows to the furthest cell end: a cell in row 2 with a row span of 3 ends at 5,
        // so the table has at least 5 rows.
        t.Rows = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(t.Rows, rowEnd), INT32_MAX));
        t.Cols = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(t.Cols, colEnd), INT32_MAX));
        // The highest cell top stands for the whole table when pictures are placed against it.
        t.Top = std::max(t.Top, b.Box.Top);
        t.Cells.push_back(std::move(cell));
        break;
      }
      case lkTable:
      case lkPath:
        break;
    }
  }
  for (TExItem& pic : pictures) {
    // A picture goes before the first item that is clearly lower. With a top of 500 the limit is
    // 499: an item at 499.5 stays ahead of the picture, one at 498 comes after it. If nothing is
    // lower, the picture goes to the end, and level pictures keep their order.
    const double limit = pic.Top - kLevelTolerance;
    auto at = std::find_if(flow.begin(), flow.end(), [&](const TExItem& f) { return f.Top < limit; });
    flow.insert(at, std::move(pic));
  }
  return flow;
}

std::vector<TExItem> PageItems(TpdfDocument* ADoc, int32_t APageIndex, const TpdfExportOptions& AOptions) {
  const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePage(ADoc, APageIndex);
  return BlockItems(layout->Blocks, APageIndex, AOptions);
}

std::vector<TExItem> DocumentItems(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  std::vector<TExItem> items;
  bool first = true;
  for (int32_t page : ExportPages(ADoc, AOptions)) {
    // The break goes between pages and does not depend on their content, so three pages give two
    // breaks even if one of them is empty.
    if (!first) items.push_back(TExItem{.Kind = xkPageBreak});
    first = false;
    std::vector<TExItem> pageItems = PageItems(ADoc, page, AOptions);
    items.insert(items.end(), std::make_move_iterator(pageItems.begin()), std::make_move_iterator(pageItems.end()));
  }
  return items;
}

// Returns, row by row, the index of the cell covering each position, or -1 where no cell lies.
// Where cells overlap, the later one wins.
std::vector<int32_t> CellGrid(const TExItem& ATable) {
  const size_t rows = static_cast<size_t>(std::max(0, ATable.Rows));
  const size_t cols = static_cast<size_t>(std::max(0, ATable.Cols));
  std::vector<int32_t> grid(rows * cols, -1);
  for (size_t i = 0; i < ATable.Cells.size(); ++i) {
    const TExCell& c = ATable.Cells[i];
    if (c.Row < 0 || c.Col < 0) continue;
    // Span ends are clipped to the grid. With 3 columns, a cell at row 1, column 1 with a column
    // span of 2 fills the indices 4 and 5.
    const size_t r1 = std::min<size_t>(size_t(c.Row) + size_t(std::max(1, c.RowSpan)), rows);
    const size_t c1 = std::min<size_t>(size_t(c.Col) + size_t(std::max(1, c.ColSpan)), cols);
    for (size_t r = size_t(c.Row); r < r1; ++r)
      std::fill(grid.begin() + std::ptrdiff_t(r * cols + size_t(c.Col)), grid.begin() + std::ptrdiff_t(r * cols + c1),
                static_cast<int32_t>(i));
  }
  return grid;
}

// Works byte by byte: the bytes of multi-byte UTF-8 characters are all 0x80 or above and pass
// through. Control characters below 0x20 other than tab, line feed and carriage return are
// dropped, as XML 1.0 does not allow them.
void XmlEscapeTo(std::string& AOut, std::string_view AText) {
  for (size_t i = 0; i < AText.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(AText[i]);
    switch (ch) {
      case '"': AOut += "&quot;"; break;
      case '&': AOut += "&amp;"; break;
      case '<': AOut += "&lt;"; break;
      case '>': AOut += "&gt;"; break;
      case '\t': case '\n': case '\r': AOut += char(ch); break;
      case 0xEF:
        // U+FFFE and U+FFFF are no XML characters either: keeping them would make the part
        // unreadable for every XML parser.
        if (i + 2 < AText.size() && uint8_t(AText[i + 1]) == 0xBF && (uint8_t(AText[i + 2]) & 0xFE) == 0xBE) {
          // The two characters are EF BF BE and EF BF BF in UTF-8, which the 0xFE mask treats
          // alike. Skipping two bytes here plus the loop's own step passes over all three.
          i += 2;
          break;
        }
        AOut += char(ch);
        break;
      default:
        if (ch >= 0x20) AOut += char(ch);
        break;
    }
  }
}

std::string XmlEscape(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  XmlEscapeTo(out, AText);
  return out;
}

// Each line is escaped on its own, so the inserted break tags are not escaped themselves: "a",
// line feed, "b<c" becomes "a<br>b&lt;c".
std::string HtmlText(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  size_t start = 0;
  for (;;) {
    const size_t lf = AText.find('\n', start);
    XmlEscapeTo(out, AText.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    out += "<br>";
    start = lf + 1;
  }
  return out;
}

std::string ExportTitle(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  // A title in the options wins over the document's own; without an information dictionary the
  // title is empty.
  if (!AOptions.Title.empty()) return AOptions.Title;
  const TpdfDict* info = ADoc->InfoDict(false);
  return info ? info->TextValue("Title", "") : std::string();
}

// ---- plain text -----------------------------------------------------------------------------

std::string TextFromItems(const std::vector<TExItem>& AItems) {
  std::string out;
  for (const TExItem& it : AItems) {
    switch (it.Kind) {
      case xkHeading:
      case xkPara:
        out += it.Text;
        out += "\n\n";
        break;
      case xkListItem:
        out += "\u2022 ";
        out += it.Text;
        out += '\n';
        break;
      case xkTable: {
        const std::vector<int32_t> grid = CellGrid(it);
        const size_t cols = static_cast<size_t>(std::max(0, it.Cols));
        for (int32_t r = 0; r < it.Rows; ++r) {
          for (size_t c = 0; c < cols; ++c) {
            if (c > 0) out += '\t';
            const int32_t ci = grid[size_t(r) * cols + c];
            if (ci < 0) continue;
            const TExCell& cell = it.Cells[size_t(ci)];
            // Text is written only at a cell's top left position, while the tab is written for
            // every column. A cell "A" spanning two columns before "B" gives "A", two tabs, "B",
            // so the columns stay aligned.
            if (cell.Row != r || size_t(cell.Col) != c) continue;
            std::string text = cell.Text;
            // A line feed inside a cell would split the table row.
            Replace(text, '\n', ' ');
            out += text;
          }
          out += '\n';
        }
        out += '\n';
        break;
      }
      case xkImage:
        break;
      case xkPageBreak:
        out += "\f\n";
        break;
    }
  }
  // The trim also takes form feeds left by empty last pages. The unsigned cast matters: where char
  // is signed, UTF-8 bytes of 0x80 and above would compare as negative and be cut off. An export
  // without text ends up as a single line feed.
  size_t end = out.size();
  while (end > 0 && static_cast<unsigned char>(out[end - 1]) <= 0x20) --end;
  out.resize(end);
  out += '\n';
  return out;
}

std::string HtmlFromItems(const std::vector<TExItem>& AItems, std::string_view ATitle) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html><head><meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"zefPDF\">\n"
      "<title>";
  XmlEscapeTo(out, ATitle);
  out +=
      "</title>\n"
      "<style>body{font-family:Segoe UI,Arial,sans-serif;max-width:52em;margin:2em auto;padding:0 1em;"
      "line-height:1.45}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #999;padding:.3em .5em;"
      "vertical-align:top}th{background:#eee}img{max-width:100%;height:auto}hr.page{border:0;border-top:1px dashed "
      "#bbb;margin:2em 0}</style>\n"
      "</head><body>\n";
  bool listOpen = false;
  for (const TExItem& it : AItems) {
    // Any other item closes the list, page breaks included, so a list running over two pages
    // becomes two lists.
    if (it.Kind != xkListItem && listOpen) {
      out += "</ul>\n";
      listOpen = false;
    }
    switch (it.Kind) {
      case xkHeading: {
        const std::string level = std::to_string(it.Level);
        out += "<h" + level + ">" + HtmlText(it.Text) + "</h" + level + ">\n";
        break;
      }
      case xkPara:
        out += it.Bold ? "<p><strong>" + HtmlText(it.Text) + "</strong></p>\n" : "<p>" + HtmlText(it.Text) + "</p>\n";
        break;
      case xkListItem:
        if (!listOpen) {
          out += "<ul>\n";
          listOpen = true;
        }
        out += "<li>" + HtmlText(it.Text) + "</li>\n";
        break;
      case xkTable: {
        out += "<table>\n";
        const std::vector<int32_t> grid = CellGrid(it);
        const size_t cols = static_cast<size_t>(std::max(0, it.Cols));
        for (int32_t r = 0; r < it.Rows; ++r) {
          out += "<tr>";
          for (size_t c = 0; c < cols; ++c) {
            const int32_t ci = grid[size_t(r) * cols + c];
            // An uncovered position still needs an empty cell, or the cells after it would slide
            // to the left.
            if (ci < 0) {
              out += "<td></td>";
              continue;
            }
            const TExCell& cell = it.Cells[size_t(ci)];
            // Positions covered by a span get no tag at all, because the browser fills them from
            // the rowspan and colspan of the first cell.
            if (cell.Row != r || size_t(cell.Col) != c) continue;
            const char* tag = cell.Header ? "th" : "td";
            out += '<';
            out += tag;
            if (cell.RowSpan > 1) out += " rowspan=\"" + std::to_string(cell.RowSpan) + "\"";
            if (cell.ColSpan > 1) out += " colspan=\"" + std::to_string(cell.ColSpan) + "\"";
            out += '>';
            out += HtmlText(cell.Text);
            out += "</";
            out += tag;
            out += '>';
          }
          out += "</tr>\n";
        }
        out += "</table>\n";
        break;
      }
      case xkImage:
        out += "<p><img src=\"data:image/png;base64,";
        out += Base64Encode(it.Png);
        // Points become CSS pixels at 96 per inch: 144 points give 192. Only the width is set, so
        // the browser keeps the proportions.
        out += "\" width=\"" + std::to_string(RoundHalfEven(it.WidthPt * 96 / 72)) + "\" alt=\"\"></p>\n";
        break;
      case xkPageBreak:
        out += "<hr class=\"page\">\n";
        break;
    }
  }
  if (listOpen) out += "</ul>\n";
  out += "</body></html>\n";
  return out;
}

}  // namespace zef::pdf::exporter

using namespace zef::pdf::exporter;

std::string PdfExportText(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  TpdfExportOptions options = AOptions;
  // Switched off in a copy, as the caller's options are const. The text writer drops pictures
  // anyway, so this saves rendering them.
  options.Images = false;
  return TextFromItems(DocumentItems(ADoc, options));
}

std::string PdfExportHtml(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  const std::string title = ExportTitle(ADoc, AOptions);
  return HtmlFromItems(DocumentItems(ADoc, AOptions), title);
}
