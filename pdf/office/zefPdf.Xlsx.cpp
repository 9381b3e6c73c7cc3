/*
 * Turns the bytes of a zipped workbook into a flow document: a table block for a shown sheet that
 * has content, with page breaks between the tables. The reader loads shared strings and styles
 * first, because a cell becomes finished display text as soon as it is met and refers to both by
 * index. The workbook part and its relationships then lead to the sheet parts. A sheet is first
 * gathered into a sparse map of cells, then laid out row by row with its hidden columns, hidden
 * rows and merged areas applied. Number formats are handled by free functions that pick a section
 * of the format code, translate it into a picture for FormatFloat or FormatDateTime, and fall back
 * to a general form.
 */
#include "pdf/office/zefPdf.Xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

// The format's own maxima: references beyond them are ignored.
constexpr int64_t kMaxRows = 1048576;
constexpr int64_t kMaxColumns = 16384;
// A table of more cells than this would take minutes and gigabytes to typeset.
constexpr int64_t kMaxTableCells = 4000000;

// NaN and infinity count as unreadable, since neither can be clamped or laid out sensibly. On
// false, v may already be overwritten, so a caller that needs its default must set it again.
bool ReadDouble(std::string_view s, double& v) { return TryStrToFloat(s, v) && std::isfinite(v); }

int32_t XlsxIntOr(std::string_view s, int32_t ADefault) {
  int32_t v = 0;
  return TryStrToInt(s, v) ? v : ADefault;
}

bool IsOnValue(const std::string& v) { return v == "1" || v == "true"; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string WithoutQuotes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return s;
}

// Digit places inside quotes are literals and do not count, so a picture of just "0" in quotes
// returns false. FormatCellValue uses this to tell number pictures from plain text.
bool HasDigitPlace(const std::string& APicture) {
  bool quoted = false;
  for (char c : APicture) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '0' || c == '#')) return true;
  }
  return false;
}

// The initial values stand wherever a font entry lacks a usable name or size. An empty Color means
// that no colour was resolved.
struct TXFont {
  std::string Name = "Calibri";
  double Size = 11;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  std::vector<double> Color;
};

// Fill and Borders are resolved values copied in by ReadStyles, while Font stays an index that
// must be range-checked where it is used. Borders is a bit set: left 1, right 2, top 4, bottom 8.
struct TXStyle {
  int32_t NumFmtId = 0;
  int32_t Font = 0;
  std::vector<double> Fill;
  int32_t Borders = 0;
  std::string HAlign;
  bool Wrap = false;
};

// Text is already formatted for display. The two flags survive just to choose the alignment of
// cells whose style names none.
struct TXCell {
  std::string Text;
  int32_t Style = 0;
  bool IsNumber = false;
  bool IsBool = false;
};

// A merged area, zero-based and inclusive.
struct TMerge {
  int64_t Top, Left, Bottom, Right;
};

// The column takes the low 20 bits and the row the bits above. Columns stay below 16384, so keys
// cannot collide: row 2, column 3 gives 2 * 1048576 + 3 = 2097155.
uint64_t CellKey(int64_t ARow, int64_t ACol) { return static_cast<uint64_t>(ACol) + (static_cast<uint64_t>(ARow) << 20); }

// Column and row of a reference such as "B3" (1, 2); false when either lies beyond the
// format's maxima, so that a reference like "A9999999999" cannot size a table.
bool CellRef(std::string_view ARef, int64_t& ACol, int64_t& ARow) {
  size_t i = 0;
  int64_t col = 0;
  while (i < ARef.size() && IsLetter(ARef[i])) {
    // Letters are base-26 digits running from 1 to 26, so "AB" is 1 * 26 + 2 = 28 and leaves as
    // the zero-based column 27.
    col = col * 26 + (Lower(ARef[i]) - 'a' + 1);
    // Tested inside the loop so that a long run of letters stops early instead of overflowing col.
    if (col > kMaxColumns) return false;
    ++i;
  }
  int64_t row = 0;
  // No digits is row 1 (as written by some tools); digits past 64 bits are no row at all.
  if (!TryStrToInt64(ARef.substr(i), row)) {
    if (i < ARef.size()) return false;
    row = 1;
  }
  // The col test catches references without letters, such as "12". The outputs are written only
  // after this line, so a failed call leaves them as they were.
  if (row > kMaxRows || row < 1 || col < 1) return false;
  ACol = col - 1;
  ARow = row - 1;
  return true;
}

std::vector<double> RgbOf(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// Tries an explicit rgb value, then a palette index, then the theme. An empty vector means no
// colour, and callers rely on that to leave a cell unfilled.
std::vector<double> ReadColor(const TpdfXmlNode* e) {
  if (!e) return {};
  std::string rgb = e->Attr("rgb");
  // Eight digits are alpha followed by RGB; the alpha pair is dropped.
  if (rgb.size() == 8) rgb = rgb.substr(2);
  if (rgb.size() == 6) {
    uint32_t v = 0;
    const auto r = std::from_chars(rgb.data(), rgb.data() + 6, v, 16);
    // The end pointer must be reached as well, because from_chars stops quietly at the first bad
    // character: "12G456" would otherwise pass as 0x12.
    if (r.ec == std::errc() && r.ptr == rgb.data() + 6) return RgbOf(v);
  }
  static const uint32_t kPalette[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
  const int32_t indexed = XlsxIntOr(e->Attr("indexed"), -1);
  // Indexes 8 to 15 repeat the first eight colours, so 10 gives entry 2, red.
  if (indexed >= 0 && indexed <= 15) return RgbOf(kPalette[indexed % 8]);
  if (e->Attr("theme") == "1") return RgbOf(0);
  return {};
}

class TXlsxReader {
 public:
  TXlsxReader(const TBytes& AData, const TFormatSettings& ASettings)
      : FStream(AData), FZip(FStream), FFormat(ASettings) {}

  std::unique_ptr<TpdfFlowDocument> Read();

 private:
  std::map<std::string, std::string> ReadRels(const std::string& APart) const;
  void ReadSharedStrings();
  void ReadStyles();
  const TXStyle& StyleAt(int32_t AIndex) const;
  bool ReadSheet(const std::string& APath, TpdfFlowDocument& AFlow, bool AFirst);

  // Must stay declared before FZip: members are initialised in declaration order, and the archive
  // is opened on this member.
  TBytes FStream;
  TZipFile FZip;
  std::vector<std::string> FStrings;
  std::vector<TXFont> FFonts;
  // Position matters here and in the neighbouring vectors: the styles part refers to entries by
  // their index, so an entry that cannot be used is still stored as an empty one.
  std::vector<std::vector<double>> FFills;
  std::vector<int32_t> FBorders;
  std::vector<TXStyle> FStyles;
  // Custom format codes by id. A code found here takes precedence over the built-in one with the
  // same id.
  std::map<int32_t, std::string> FNumFmts;
  bool FDate1904 = false;
  TFormatSettings FFormat;
};

// Shared strings and inline strings: the t children, then those of the rich-text runs.
std::string StringItemText(const TpdfXmlNode* si) {
  // Just the t and r children are followed, which keeps phonetic guide text (rPh) out of the
  // result.
  std::string s;
  for (const TpdfXmlNode* t : si->ChildrenOf("t")) s += t->InnerText();
  for (const TpdfXmlNode* r : si->ChildrenOf("r"))
    for (const TpdfXmlNode* t : r->ChildrenOf("t")) s += t->InnerText();
  return s;
}

// Maps relationship ids to part names inside the archive. For "xl/workbook.xml" it reads
// "xl/_rels/workbook.xml.rels", and a target "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml". A leading slash marks a target counted from the archive root. A
// missing part gives an empty map.
std::map<std::string, std::string> TXlsxReader::ReadRels(const std::string& APart) const {
  std::map<std::string, std::string> rels;
  const size_t slash = APart.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : APart.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? APart : APart.substr(slash + 1);
  const auto root = PdfLoadXmlPart(FZip, folder + "_rels/" + file + ".rels");
  if (!root) return rels;
  for (const TpdfXmlNode* r : root->ChildrenOf("Relationship")) {
    const std::string target = r->Attr("Target");
    rels[r->Attr("Id")] = target.starts_with("/") ? target.substr(1) : folder + target;
  }
  return rels;
}

void TXlsxReader::ReadSharedStrings() {
  const auto root = PdfLoadXmlPart(FZip, "xl/sharedStrings.xml");
  if (!root) return;
  // An item without text still adds an empty string, because cells address this list by position.
  for (const TpdfXmlNode* si : root->ChildrenOf("si")) FStrings.push_back(StringItemText(si));
}

// Fills and borders have to be read before cellXfs, since the xf entries look them up by index
// while they are being read. A workbook without a styles part leaves the lists empty, and StyleAt
// then supplies defaults.
void TXlsxReader::ReadStyles() {
  const auto root = PdfLoadXmlPart(FZip, "xl/styles.xml");
  if (!root) return;
  if (const TpdfXmlNode* n = root->Child("numFmts"))
    for (const TpdfXmlNode* f : n->ChildrenOf("numFmt")) FNumFmts[XlsxIntOr(f->Attr("numFmtId"), 0)] = f->Attr("formatCode");
  if (const TpdfXmlNode* n = root->Child("fonts"))
    for (const TpdfXmlNode* f : n->ChildrenOf("font")) {
      TXFont font;
      if (const TpdfXmlNode* e = f->Child("name")) font.Name = e->Attr("val", font.Name);
      double size = 0;
      if (const TpdfXmlNode* e = f->Child("sz"); e && ReadDouble(e->Attr("val"), size) && size > 0) font.Size = size;
      // The bare presence of the element switches the property on, hence the default "1"; an
      // explicit val of "0" switches it off again.
      auto flag = [&](const char* AName) {
        const TpdfXmlNode* e = f->Child(AName);
        return e && IsOnValue(e->Attr("val", "1"));
      };
      font.Bold = flag("b");
      font.Italic = flag("i");
      font.Strike = flag("strike");
      // An underline element without val means single. Other kinds, such as double, also end up as
      // a plain underline.
      if (const TpdfXmlNode* u = f->Child("u")) font.Underline = u->Attr("val", "single") != "none";
      font.Color = ReadColor(f->Child("color"));
      FFonts.push_back(std::move(font));
    }
  if (const TpdfXmlNode* n = root->Child("fills"))
    for (const TpdfXmlNode* f : n->ChildrenOf("fill")) {
      const TpdfXmlNode* p = f->Child("patternFill");
      // A solid pattern shows its foreground colour. Other patterns store an empty entry, which
      // keeps the later indexes right.
      FFills.push_back(p && p->Attr("patternType") == "solid" ? ReadColor(p->Child("fgColor")) : std::vector<double>());
    }
  if (const TpdfXmlNode* n = root->Child("borders"))
    for (const TpdfXmlNode* b : n->ChildrenOf("border")) {
      // One bit per edge that has a line style: left and bottom give 1 + 8 = 9. The kind of line
      // is not kept.
      int32_t set = 0;
      const char* edges[4] = {"left", "right", "top", "bottom"};
      for (int i = 0; i < 4; ++i)
        if (const TpdfXmlNode* e = b->Child(edges[i]); e && !e->Attr("style").empty()) set |= 1 << i;
      FBorders.push_back(set);
    }
  if (const TpdfXmlNode* n = root->Child("cellXfs"))
    for (const TpdfXmlNode* x : n->ChildrenOf("xf")) {
      TXStyle s;
      s.NumFmtId = XlsxIntOr(x->Attr("numFmtId"), 0);
      s.Font = XlsxIntOr(x->Attr("fontId"), 0);
      const int32_t fill = XlsxIntOr(x->Attr("fillId"), -1);
      // An index outside the list leaves the style without fill; borders are treated the same way
      // below.
      if (fill >= 0 && fill < static_cast<int32_t>(FFills.size())) s.Fill = FFills[fill];
      const int32_t border = XlsxIntOr(x->Attr("borderId"), -1);
      if (border >= 0 && border < static_cast<int32_t>(FBorders.size())) s.Borders = FBorders[border];
      if (const TpdfXmlNode* a = x->Child("alignment")) {
        s.HAlign = a->Attr("horizontal");
        s.Wrap = IsOnValue(a->Attr("wrapText"));
      }
      FStyles.push_back(std::move(s));
    }
}

// The fallback is static so that the returned reference outlives the call. References into FStyles
// hold because the vector no longer grows once ReadStyles is done.
const TXStyle& TXlsxReader::StyleAt(int32_t AIndex) const {
  static const TXStyle kEmpty;
  return AIndex >= 0 && AIndex < static_cast<int32_t>(FStyles.size()) ? FStyles[AIndex] : kEmpty;
}

// Throws when the workbook part is missing. A sheet whose relationship is unknown, or that has
// nothing to show, is skipped without an error.
std::unique_ptr<TpdfFlowDocument> TXlsxReader::Read() {
  auto flow = std::make_unique<TpdfFlowDocument>();
  ReadSharedStrings();
  ReadStyles();
  const auto book = PdfLoadXmlPart(FZip, "xl/workbook.xml");
  if (!book) throw Exception("Keine Excel-Arbeitsmappe (xl/workbook.xml fehlt).");
  const auto rels = ReadRels("xl/workbook.xml");
  // Must be known before the first sheet is read, as date cells are turned into text there.
  if (const TpdfXmlNode* pr = book->Child("workbookPr")) FDate1904 = IsOnValue(pr->Attr("date1904"));
  bool first = true;
  if (const TpdfXmlNode* sheets = book->Child("sheets"))
    for (const TpdfXmlNode* sheet : sheets->ChildrenOf("sheet")) {
      const std::string state = sheet->Attr("state");
      if (state == "hidden" || state == "veryHidden") continue;
      // The sheet's id attribute is namespaced and its prefix is up to the writer, so it is looked
      // up by local name.
      const auto it = rels.find(sheet->AttrLocal("id"));
      // The flag falls only once a sheet has really produced a table. Leading empty sheets
      // therefore cause no page break.
      if (it != rels.end() && ReadSheet(it->second, *flow, first)) first = false;
    }
  // With no table at all, a single paragraph keeps the flow from being empty.
  if (first) flow->AddParagraph();
  return flow;
}

// Returns false, with no block added, if the part is missing or no cell is worth showing. Paper
// size and margins are taken while AFirst is set; later sheets share those margins and choose just
// their orientation.
bool TXlsxReader::ReadSheet(const std::string& APath, TpdfFlowDocument& AFlow, bool AFirst) {
  const auto root = PdfLoadXmlPart(FZip, APath);
  if (!root) return false;

  const TpdfXmlNode* setup = root->Child("pageSetup");
  const bool askLandscape = setup && setup->Attr("orientation") == "landscape";
  if (AFirst) {
    // Paper size 1 is US Letter, 612 x 792 points or 8.5 x 11 inches. Other codes leave the flow's
    // own page size in place.
    if (setup && XlsxIntOr(setup->Attr("paperSize"), 9) == 1) {
      AFlow.PageWidth = 612;
      AFlow.PageHeight = 792;
    }
    if (const TpdfXmlNode* m = root->Child("pageMargins")) {
      auto inches = [&](const char* AName, double ADefault) {
        double v = 0;
        // Inches become points: 0.7 gives 50.4. The clamp keeps absurd margins from reaching the
        // layout.
        return (ReadDouble(m->Attr(AName), v) ? std::clamp(v, 0.0, 20.0) : ADefault) * 72;
      };
      AFlow.MarginLeft = inches("left", 0.7);
      AFlow.MarginRight = inches("right", 0.7);
      AFlow.MarginTop = inches("top", 0.75);
      AFlow.MarginBottom = inches("bottom", 0.75);
    } else {
      AFlow.MarginLeft = AFlow.MarginRight = 50;
      AFlow.MarginTop = AFlow.MarginBottom = 54;
    }
  }

  // Widths are counted in characters. Without an explicit default width the base width plus 0.43
  // is used, so a base of 8 gives the same 8.43.
  double defaultWidth = 8.43;
  if (const TpdfXmlNode* f = root->Child("sheetFormatPr")) {
    double v = 0;
    if (ReadDouble(f->Attr("defaultColWidth"), v))
      defaultWidth = v;
    else if (ReadDouble(f->Attr("baseColWidth", "8"), v))
      defaultWidth = v + 0.43;
  }
  defaultWidth = std::clamp(defaultWidth, 0.0, 255.0);

  std::unordered_map<int64_t, double> widths;
  std::unordered_set<int64_t> hiddenCols;
  if (const TpdfXmlNode* cols = root->Child("cols"))
    for (const TpdfXmlNode* c : cols->ChildrenOf("col")) {
      const int64_t lo = std::max(1, XlsxIntOr(c->Attr("min"), 1));
      const int64_t hi = std::min<int64_t>(XlsxIntOr(c->Attr("max"), 1), kMaxColumns);
      const bool hidden = IsOnValue(c->Attr("hidden"));
      double w = defaultWidth;
      const bool hasWidth = c->HasAttr("width");
      // The failed read may have changed w, so the default is put back.
      if (hasWidth && !ReadDouble(c->Attr("width"), w)) w = defaultWidth;
      w = std::clamp(w, 0.0, 255.0);
      // Column ranges up to the sheet's last column are common; a thousand columns is plenty.
      for (int64_t col = lo; col <= hi; ++col) {
        if (hidden) hiddenCols.insert(col - 1);
        if (hasWidth) widths[col - 1] = w;
        if (col - 1 >= 1001) break;
      }
    }

  std::unordered_map<uint64_t, TXCell> cells;
  std::unordered_set<int64_t> hiddenRows;
  int64_t maxRow = -1, maxCol = -1;
  if (const TpdfXmlNode* data = root->Child("sheetData"))
    for (const TpdfXmlNode* row : data->ChildrenOf("row")) {
      // Stays -1 if the row carries no usable number; a cell with its own reference can still
      // supply the row.
      int64_t r = -1;
      if (row->HasAttr("r")) {
        int64_t v = 0;
        r = TryStrToInt64(row->Attr("r"), v) && v >= 1 ? v - 1 : -1;
      }
      if (r >= kMaxRows) continue;
      if (IsOnValue(row->Attr("hidden")) && r >= 0) hiddenRows.insert(r);
      // Carries over between cells, because a cell without a reference stands right after the
      // previous one: after "C5" (column 2) comes column 3.
      int64_t col = -1;
      for (const TpdfXmlNode* c : row->ChildrenOf("c")) {
        if (c->HasAttr("r")) {
          int64_t cc = 0, rr = 0;
          if (!CellRef(c->Attr("r"), cc, rr)) continue;
          col = cc;
          r = rr;
        } else {
          ++col;
        }
        if (r < 0 || col < 0 || col >= kMaxColumns) continue;
        TXCell cell;
        cell.Style = XlsxIntOr(c->Attr("s"), 0);
        const std::string type = c->Attr("t", "n");
        const TpdfXmlNode* v = c->Child("v");
        const std::string value = v ? v->InnerText() : std::string();
        if (type == "s") {
          const int32_t i = XlsxIntOr(value, -1);
          // An index out of range leaves the text empty; the cell may still be kept for its fill
          // or borders.
          if (i >= 0 && i < static_cast<int32_t>(FStrings.size())) cell.Text = FStrings[i];
        } else if (type == "inlineStr") {
          if (const TpdfXmlNode* is = c->Child("is")) cell.Text = StringItemText(is);
        } else if (type == "b") {
          cell.IsBool = true;
          cell.Text = value == "1" ? "WAHR" : "FALSCH";
        } else if (type == "str" || type == "e") {
          cell.Text = value;
        } else {
          double x = 0;
          // A value that cannot be read as a number is shown as it stands and, with IsNumber
          // unset, is aligned like text.
          if (ReadDouble(value, x)) {
            const TXStyle& st = StyleAt(cell.Style);
            const auto code = FNumFmts.find(st.NumFmtId);
            cell.Text = FormatCellValue(st.NumFmtId, code == FNumFmts.end() ? std::string() : code->second, FDate1904,
                                        FFormat, x);
            cell.IsNumber = true;
          } else {
            cell.Text = value;
          }
        }
        const TXStyle& st = StyleAt(cell.Style);
        // Cells with nothing to draw are dropped before they can raise maxRow and maxCol, so long
        // stretches of formatted but blank cells do not enlarge the table.
        if (cell.Text.empty() && st.Fill.empty() && st.Borders == 0) continue;
        maxRow = std::max(maxRow, r);
        maxCol = std::max(maxCol, col);
        cells[CellKey(r, col)] = std::move(cell);
      }
    }
  if (cells.empty()) return false;

  // Merges stay areas: a merge of the whole sheet must not mark billions of cells.
  std::vector<TMerge> merges;
  if (const TpdfXmlNode* mc = root->Child("mergeCells"))
    for (const TpdfXmlNode* m : mc->ChildrenOf("mergeCell")) {
      const std::string ref = m->Attr("ref");
      const size_t colon = ref.find(':');
      // Requires exactly one colon, that is, two corners.
      if (colon == std::string::npos || ref.find(':', colon + 1) != std::string::npos) continue;
      TMerge a{};
      if (!CellRef(std::string_view(ref).substr(0, colon), a.Left, a.Top) ||
          !CellRef(std::string_view(ref).substr(colon + 1), a.Right, a.Bottom))
        continue;
      // Reversed areas and areas of a single cell have no effect and are left out.
      if (a.Right < a.Left || a.Bottom < a.Top || (a.Right == a.Left && a.Bottom == a.Top)) continue;
      merges.push_back(a);
    }
  // The row loop below takes merges in one forward pass, which needs them ordered by their top
  // row.
  std::sort(merges.begin(), merges.end(), [](const TMerge& x, const TMerge& y) { return x.Top < y.Top; });

  std::vector<int64_t> visible;
  for (int64_t c = 0; c <= maxCol; ++c)
    if (!hiddenCols.count(c)) visible.push_back(c);
  // Hidden rows below the last used row are not part of the table and must not be subtracted.
  const int64_t shownRows = maxRow + 1 - static_cast<int64_t>(std::count_if(
                                             hiddenRows.begin(), hiddenRows.end(), [&](int64_t r) { return r <= maxRow; }));
  // Checked before the table is built: one used cell in the last row and column would otherwise
  // ask for 1048576 * 16384, about 17 billion, cells.
  if (!CheckedProduct({shownRows, static_cast<int64_t>(visible.size())}, kMaxTableCells))
    throw Exception(Format("Tabellenblatt zu groß: mehr als %d Zellen.", {kMaxTableCells}));

  std::vector<double> colWidths;
  double total = 0;
  for (int64_t c : visible) {
    const auto it = widths.find(c);
    const double w = it == widths.end() ? defaultWidth : it->second;
    // Characters to pixels at 7 per character plus 5 of padding, then to points at 0.75 per pixel:
    // 8.43 gives 64 pixels and 48 points. Very narrow columns are held at 4 points.
    colWidths.push_back(std::max(4.0, std::trunc(w * 7 + 5) * 0.75));
    total += colWidths.back();
  }

  // The page may already have been turned by an earlier sheet, so the sides are sorted by length
  // rather than taken as width and height.
  const double shortSide = std::min(AFlow.PageWidth, AFlow.PageHeight);
  const double longSide = std::max(AFlow.PageWidth, AFlow.PageHeight);
  // A sheet up to 15 percent too wide stays upright and is shrunk. With 511.2 points of room the
  // limit is 587.88: twelve default columns (576) stay portrait, thirteen (624) turn the page.
  const bool landscape = askLandscape || total > (shortSide - AFlow.MarginLeft - AFlow.MarginRight) * 1.15;
  const double pageW = landscape ? longSide : shortSide;
  const double pageH = landscape ? shortSide : longSide;
  if (AFirst) {
    AFlow.PageWidth = pageW;
    AFlow.PageHeight = pageH;
  } else {
    // The break carries the page size for the sheet that follows, so orientation can change from
    // sheet to sheet.
    auto brk = std::make_unique<TpdfFlowBlock>(fbPageBreak);
    brk->PageWidth = pageW;
    brk->PageHeight = pageH;
    AFlow.Blocks.push_back(std::move(brk));
  }
  const double room = pageW - AFlow.MarginLeft - AFlow.MarginRight;
  double scale = 1;
  if (total > room && total > 0) {
    // Shrinks no further than 0.35. With 500 points of room, a total of 1000 gives 0.5, while 2000
    // would need 0.25 and gets 0.35.
    scale = std::max(0.35, room / total);
    for (double& w : colWidths) w *= scale;
  }

  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  table->Borders = false;
  table->ColumnWidths = colWidths;
  // Merges enter the active list when their top row arrives and leave it after their bottom row,
  // so a cell is compared just with the merges that cross its row.
  size_t nextMerge = 0;
  std::vector<TMerge> active;
  for (int64_t r = 0; r <= maxRow; ++r) {
    while (nextMerge < merges.size() && merges[nextMerge].Top <= r) active.push_back(merges[nextMerge++]);
    std::erase_if(active, [&](const TMerge& m) { return m.Bottom < r; });
    if (hiddenRows.count(r)) continue;
    table->Rows->emplace_back();
    auto& row = table->Rows->back();
    row.reserve(visible.size());
    for (size_t k = 0; k < visible.size();) {
      const int64_t c = visible[k];
      row.push_back(std::make_unique<TpdfFlowCell>());
      TpdfFlowCell& cell = *row.back();
      cell.Borders = 0;
      const TMerge* start = nullptr;
      bool covered = false;
      for (const TMerge& m : active) {
        if (c < m.Left || c > m.Right) continue;
        if (m.Top == r && m.Left == c)
          start = &m;
        else
          covered = true;
      }
      // A covered cell stays in the row as an empty one without borders, which keeps the cells
      // after it in their columns. Where areas overlap, a cell that starts one is still drawn.
      if (covered && !start) {
        ++k;
        continue;
      }
      if (start) {
        // Counts shown columns only: a merge over B to E with D hidden spans 3.
        int32_t span = 0;
        while (k + span < visible.size() && visible[k + span] <= start->Right) ++span;
        cell.ColSpan = std::max(1, span);
      }
      cell.Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
      TpdfFlowBlock& para = *cell.Blocks.back();
      para.LineSpacing = 1;
      const auto it = cells.find(CellKey(r, c));
      if (it != cells.end()) {
        const TXCell& x = it->second;
        const TXStyle& st = StyleAt(x.Style);
        cell.Shading = st.Fill;
        cell.Borders = st.Borders;
        para.NoWrap = !st.Wrap;
        TpdfFlowStyle rs = TpdfFlowStyle::Default();
        // With an index outside the font list the default flow style is used.
        if (st.Font >= 0 && st.Font < static_cast<int32_t>(FFonts.size())) {
          const TXFont& f = FFonts[st.Font];
          rs.Font = f.Name;
          rs.Size = f.Size;
          rs.Bold = f.Bold;
          rs.Italic = f.Italic;
          rs.Underline = f.Underline;
          rs.Strike = f.Strike;
          rs.Color = f.Color;
        }
        // Text shrinks along with the columns but not below 5 points: 11 at scale 0.35 would be
        // 3.85 and becomes 5.
        rs.Size = std::max(5.0, rs.Size * scale);
        // Without a horizontal setting, numbers go right, booleans to the centre and text to the
        // left. A value matched by no branch, such as "left", keeps the paragraph's own alignment.
        if (st.HAlign == "center")
          para.Align = faCenter;
        else if (st.HAlign == "right")
          para.Align = faRight;
        else if (st.HAlign == "justify")
          para.Align = faJustify;
        else if (st.HAlign.empty() || st.HAlign == "general")
          para.Align = x.IsNumber ? faRight : x.IsBool ? faCenter : faLeft;
        const std::string text = StringReplaceAll(x.Text, "\r\n", "\n");
        size_t from = 0;
        // Splits the text at line feeds, putting a break run between the pieces: "a", line feed,
        // "b" gives text, break, text. A trailing line feed ends with an empty piece, as from may
        // equal the length but not exceed it.
        for (;;) {
          const size_t lf = text.find('\n', from);
          para.AddText(text.substr(from, lf == std::string::npos ? std::string::npos : lf - from), rs);
          if (lf == std::string::npos) break;
          TpdfFlowRun br;
          br.Kind = frBreak;
          br.Style = rs;
          para.Runs.push_back(std::move(br));
          from = lf + 1;
        }
      }
      // Skips the columns that a spanning cell has taken; the lower bound of 1 guarantees that the
      // loop advances.
      k += static_cast<size_t>(std::max(1, cell.ColSpan));
    }
  }
  AFlow.Blocks.push_back(std::move(table));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Number formats

std::string BuiltinNumFormat(int32_t AId, const TFormatSettings& ASettings) {
  // The currency is quoted so that its letters stay literals. Unquoted, the S and D of "USD" would
  // make TranslateNumFormat take the format for a date.
  const std::string cur = "\" " + ASettings.CurrencyString + "\"";
  switch (AId) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "#,##0" + cur + ";-#,##0" + cur;
    case 6: case 7: case 8: return "#,##0.00" + cur + ";-#,##0.00" + cur;
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    // An internal marker for the short date, which TranslateNumFormat turns into ddddd.
    case 14: return "[$-short]";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "[$-short] h:mm";
    case 37: case 38: return "#,##0 ;(#,##0)";
    case 39: case 40: return "#,##0.00;(#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    // Ids without an entry, 0 among them, give an empty code, which FormatCellValue shows in the
    // general form.
    default: return {};
  }
}

// Splits at semicolons that are not quoted, bracketed or escaped, and keeps quotes and backslashes
// for TranslateNumFormat. The result has at least one section, even for an empty code, so callers
// may use the first one unchecked.
std::vector<std::string> SplitFormatSections(std::string_view ACode) {
  std::vector<std::string> out(1);
  bool quoted = false;
  int32_t bracket = 0;
  for (size_t i = 0; i < ACode.size(); ++i) {
    const char c = ACode[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '\\' && i + 1 < ACode.size()) {
      out.back() += c;
      out.back() += ACode[++i];
      continue;
    } else if (!quoted && c == '[') ++bracket;
    else if (!quoted && c == ']' && bracket > 0) --bracket;
    else if (!quoted && bracket == 0 && c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Rewrites one section as a picture for the RTL formatters. Two passes are needed because the
// meaning of "m" and "0" depends on whether the section is a date, which may become clear only at
// its end.
std::string TranslateNumFormat(std::string_view S, bool& AIsDate, bool& AIsPercent, bool& AIsText, bool& AIsElapsed) {
  AIsDate = AIsPercent = AIsText = AIsElapsed = false;
  const size_t n = S.size();
  // Pass 1: is it a date or time?
  for (size_t i = 0; i < n; ++i) {
    const char c = S[i];
    if (c == '"') {
      const size_t e = S.find('"', i + 1);
      i = e == std::string_view::npos ? n : e;
    } else if (c == '\\') {
      ++i;
    } else if (c == '[') {
      const size_t e = S.find(']', i + 1);
      const std::string in = LowerCase(S.substr(i + 1, e == std::string_view::npos ? std::string_view::npos : e - i - 1));
      // Elapsed-time brackets and the short-date marker make a date. Other bracket contents are
      // skipped, or the "d" in [Red] would count as a day.
      if (in == "h" || in == "hh" || in == "m" || in == "mm" || in == "s" || in == "ss" || in == "$-short") AIsDate = true;
      i = e == std::string_view::npos ? n : e;
    } else if (std::string_view("DHMSYdhmsy").find(c) != std::string_view::npos) {
      AIsDate = true;
    }
  }
  const std::string lower = LowerCase(S);
  if ((lower.find("e+") != std::string::npos || lower.find("e-") != std::string::npos) &&
      lower.find('y') == std::string::npos && lower.find('d') == std::string::npos)
    AIsDate = false;

  // Pass 2: the picture.
  std::string out;
  // The last time part written, by which a following "m" is recognised as minutes.
  char lastTime = 0;
  for (size_t i = 0; i < n;) {
    const char c = S[i];
    if (c == '"') {
      const size_t e = S.find('"', i + 1);
      const size_t end = e == std::string_view::npos ? n : e;
      out += Quoted(S.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '%') {
      // The sign is written as a literal; multiplying by 100 is left to FormatCellValue, which
      // goes by the flag.
      AIsPercent = true;
      out += Quoted("%");
      ++i;
    } else if (c == '*') {
      // An asterisk and the fill character after it are dropped, since the text is not stretched
      // to the cell's width.
      i += 2;
    } else if (c == '?') {
      out += '#';
      ++i;
    } else if (c == '@') {
      AIsText = true;
      out += '@';
      ++i;
    } else if (c == '[') {
      const size_t e = S.find(']', i + 1);
      const size_t end = e == std::string_view::npos ? n : e;
      std::string in(S.substr(i + 1, end - i - 1));
      i = end + 1;
      if (in.starts_with("$")) {
        in.erase(0, 1);
        // For a currency bracket the part before the hyphen is kept as a literal: [$€-407] gives a
        // quoted €.
        if (in == "-short") out += "ddddd";
        else out += Quoted(in.substr(0, in.find('-')));
      } else if (LowerCase(in) == "h" || LowerCase(in) == "hh") {
        AIsElapsed = true;
        // Left as a placeholder that FormatCellValue replaces with the hour count. Recording 'h'
        // makes the mm in "[h]:mm:ss" minutes.
        out += "[h]";
        lastTime = 'h';
      }
    } else if (c == '\\') {
      if (i + 1 < n) out += Quoted(S.substr(i + 1, 1));
      i += 2;
    } else if (c == '_') {
      out += Quoted(" ");
      i += 2;
    } else if (AIsDate) {
      // Must come before the run logic, which would otherwise read the letters one by one and take
      // the "m" for a month.
      if (LowerCase(S.substr(i, 5)) == "am/pm") {
        out += "ampm";
        i += 5;
        continue;
      }
      if (LowerCase(S.substr(i, 3)) == "a/p") {
        out += "a/p";
        i += 3;
        continue;
      }
      size_t run = 1;
      while (i + run < n && Lower(S[i + run]) == Lower(c)) ++run;
      const char l = Lower(c);
      // Zeros in a date picture are fractions of a second: "mm:ss.0" becomes "nn:ss.z".
      if (l == '0') {
        out += std::string(run, 'z');
      } else if (l == 'd') {
        out += std::string(run, 'd');
      } else if (l == 'h' || l == 's') {
        out += std::string(run, l);
        lastTime = l;
      } else if (l == 'y') {
        out += run > 2 ? "yyyy" : "yy";
      } else if (l == 'm') {
        // Three or more are a month name. Shorter runs are minutes, written "n", if an hour came
        // before or seconds come next: "h:mm" gives "h:nn" and "mm:ss" gives "nn:ss", while the
        // first mm in "yyyy-mm-dd hh:mm" stays a month.
        if (run >= 3) {
          out += std::string(run, 'm');
        } else {
          char next = 0;
          for (size_t j = i + run; j < n && !next; ++j)
            if (std::string_view("DHSYdhsy").find(S[j]) != std::string_view::npos) next = Lower(S[j]);
          out += lastTime == 'h' || next == 's' ? std::string(run, 'n') : std::string(run, 'm');
        }
        lastTime = 'm';
      } else if (std::string_view(" ,-./:").find(c) != std::string_view::npos) {
        out += c;
      } else {
        out += Quoted(S.substr(i, 1));
      }
      i += run;
    } else {
      // Characters that FormatFloat interprets pass through; everything else is quoted so that it
      // appears unchanged.
      if (std::string_view("#+,-.0Ee").find(c) != std::string_view::npos) out += c;
      else if (c == ' ') out += Quoted(" ");
      else out += Quoted(S.substr(i, 1));
      ++i;
    }
  }
  return out;
}

std::string FormatGeneral(const TFormatSettings& ASettings, double X) {
  const double a = std::fabs(X);
  // Whole numbers below 1e11 are written in full, without exponent or grouping.
  if (X == std::trunc(X) && a < 1e11) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  if (a >= 1e11 || (X != 0 && a < 1e-9)) {
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::scientific, 5);
    std::string s(buf, r.ptr);
    for (char& ch : s) {
      // std::to_chars writes a point whatever the locale, so the separator is swapped in
      // afterwards: with a comma, 123456789012 gives "1,23457E+11".
      if (ch == '.') ch = ASettings.DecimalSeparator;
      else if (ch == 'e') ch = 'E';
    }
    return s;
  }
  return FloatToStrGeneral(X, 10, -5, false, ASettings);
}

// A custom code wins over the built-in one for the id. With two or more sections, negative values
// use the second; with three or more, zero uses the third; everything else uses the first.
std::string FormatCellValue(int32_t ANumFmtId, const std::string& ACode, bool ADate1904, const TFormatSettings& ASettings,
                            double X) {
  std::string code = ACode.empty() ? BuiltinNumFormat(ANumFmtId, ASettings) : ACode;
  const std::string lower = LowerCase(code);
  if (code.empty() || lower == "general" || lower == "standard") return FormatGeneral(ASettings, X);
  const std::vector<std::string> sections = SplitFormatSections(code);
  std::string section = sections[0];
  bool negative = false;
  if (X < 0 && sections.size() >= 2) {
    section = sections[1];
    negative = true;
  } else if (X == 0 && sections.size() >= 3) {
    section = sections[2];
  }
  bool isDate = false, isPercent = false, isText = false, isElapsed = false;
  std::string picture = TranslateNumFormat(section, isDate, isPercent, isText, isElapsed);
  if (isDate) {
    // Shifts the serial to the RTL's day count, where day 0 is 30 December 1899. The 1900 system
    // contains a 29 February 1900 that never existed, so serials below 61 are one day off: 1
    // becomes 2, 1 January 1900. In the 1904 system, serial 0 becomes 1462, 1 January 1904.
    const double d = ADate1904 ? X + 1462 : X < 61 ? X + 1 : X;
    // Dates beyond the calendar's years 1..9999 have no text.
    if (!(d > -693593 && d < 2958466)) return FormatGeneral(ASettings, X);
    // Uses X, not the shifted d, since elapsed hours count from zero: 1.5 gives 36. The digits are
    // quoted to reach the output as literals.
    if (isElapsed) picture = StringReplaceAll(picture, "[h]", Quoted(std::to_string(static_cast<int64_t>(std::trunc(X * 24)))));
    picture = StringReplaceAll(picture, "ampm", "am/pm");
    return FormatDateTime(picture, d, ASettings);
  }
  if (isText && !HasDigitPlace(picture)) return WithoutQuotes(StringReplaceAll(picture, "@", FormatGeneral(ASettings, X)));
  // A section meant for negative values brings its own sign or brackets, so it gets the absolute
  // value: -5 in "0;(0)" gives "(5)".
  double value = negative ? std::fabs(X) : X;
  if (isPercent) value *= 100;
  // A section without digit places prints its literals alone. In this way ";;;" hides a number and
  // a quoted word in the third section replaces zero.
  if (!HasDigitPlace(picture)) return WithoutQuotes(picture);
  std::string text = FormatFloat(picture, value, ASettings);
  // A code with a single section has no sign of its own, so a missing minus is added. The digit
  // test leaves out values rounded to zero, such as -0.001 in "0.00".
  if (X < 0 && sections.size() == 1 && !text.starts_with("-") &&
      text.find_first_of("123456789") != std::string::npos)
    text = "-" + text;
  return text;
}

// ---------------------------------------------------------------------------------------
// Entry points

bool PdfIsXlsx(const TBytes& AData) {
  // The two signature letters rule out most other data before the archive is opened.
  if (AData.size() < 4 || AData[0] != 'P' || AData[1] != 'K') return false;
  try {
    const TZipFile zip(AData);
    // Other zip-based documents lack this part and are turned down here. An exception while
    // opening the archive also counts as "no".
    return zip.IndexOf("xl/workbook.xml") >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TpdfFlowDocument> PdfReadXlsx(const TBytes& AData, const TFormatSettings& ASettings) {
  TXlsxReader reader(AData, ASettings);
  return reader.Read();
}

// Takes separators and currency from the operating system, so the same workbook can give different
// text on differently configured machines.
std::unique_ptr<TpdfFlowDocument> PdfReadXlsx(const TBytes& AData) { return PdfReadXlsx(AData, OsFormatSettings()); }

void PdfImportXlsx(TpdfDocument& ADoc, const TBytes& AData) {
  // The workbook is read completely before ADoc is touched, so an exception from reading leaves
  // the document unchanged.
  const std::unique_ptr<TpdfFlowDocument> flow = PdfReadXlsx(AData);
  PdfTypesetFlow(*flow, ADoc);
}
