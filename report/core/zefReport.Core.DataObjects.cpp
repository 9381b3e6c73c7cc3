/*
 * Publishes the settings of the table, cross table, chart and subreport objects as property lists
 * and takes changes back as key and text pairs. GetProperties adds the object's entries to those
 * of TzrObject; SetProperty compares the same keys, parses the text, stores the result and then
 * calls Changed(). A key that the object does not handle goes on to TzrObject::SetProperty. Bad
 * input leaves by exception before the field is assigned, so the old value stays. The table also
 * carries its whole grid as one JSON text, and its widths, heights and cells must keep matching
 * sizes.
 */
#include "report/core/zefReport.Core.DataObjects.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/rtl/zefRtl.Json.h"
#include "report/core/zefReport.Core.Objects.h"

namespace {

// Being noreturn, it lets ParseChartType and ParseAggregate end with a call to it instead of a
// dummy return value.
[[noreturn]] void DataObjectFail(std::string AMessage) { throw EzrError(std::move(AMessage)); }

// Lengths are integers in thousandths of a millimetre, so 30 * kMm is 30000.
constexpr int64_t kMm = 1000;
constexpr int64_t kDefaultColWidth = 30 * kMm;
constexpr int64_t kDefaultRowHeight = 6 * kMm;
// The top byte is the alpha value. It has to be non-zero here, because CellsToText treats alpha 0
// as no background.
constexpr uint32_t kHeaderFill = 0xFFE8ECF1u;

// Both bounds are inclusive and fractions are refused rather than rounded: 2.5 differs from its
// floor 2 and fails. NaN fails the same comparison and infinity fails the bounds, so the cast at
// the end only sees values that fit.
int32_t ParseIntInRange(std::string_view AText, std::string_view ACaption, int32_t AMin, int32_t AMax) {
  const double v = ZrParseNumber(AText, ACaption);
  if (v != std::floor(v) || v < AMin || v > AMax) DataObjectFail(Format("%s: erlaubt sind %d bis %d.", {ACaption, AMin, AMax}));
  return static_cast<int32_t>(v);
}

double ParseFontSize(std::string_view AText) {
  const double v = ZrParseNumber(AText, "Schriftgröße");
  // The condition is written as a negated range so that NaN, for which both comparisons are false,
  // is rejected too.
  if (!(v >= 1 && v <= 400)) DataObjectFail(Format("Schriftgröße: erlaubt sind %d bis %d pt.", {1, 400}));
  return v;
}

// Only blank input is refused; whether such a font exists is not checked here.
std::string ParseFontFamily(std::string_view AText) {
  std::string t = Trim(AText);
  if (t.empty()) DataObjectFail("Schriftart: bitte eine Schrift angeben.");
  return t;
}

// A size from the cells JSON: the default when it is no integer, at least 1 mm.
int64_t JsonSize(const TJsonValue& AValue, int64_t ADefault) {
  int64_t v = 0;
  // TryGetInt64 alone does not decide: a JSON number that is not an integer takes the default even
  // if the call delivered a value. The second test looks at numbers only, so another kind of value
  // that TryGetInt64 converts is kept.
  if (!AValue.TryGetInt64(v) || (AValue.IsNumber() && !AValue.IsInteger())) v = ADefault;
  // A small, zero or negative size is raised instead of refused: 500 becomes 1000.
  return std::max(kMm, v);
}

// Key is the text that is stored and parsed, Caption the one shown to the user. Changing a Key
// makes text written with the old one unreadable.
struct TDataEnumText {
  const char* Key;
  const char* Caption;
};

// The position in this table is the enum value, so the order must follow TzrAggregateKind: "avg"
// stands at index 2, which is akAvg. A new kind needs an entry at the same position.
constexpr TDataEnumText kAggregates[] = {
    {"sum", "Summe"}, {"count", "Anzahl"}, {"avg", "Durchschnitt"}, {"min", "Minimum"}, {"max", "Maximum"}};

// Indexed by TzrChartType in the same way, so entries must stay in enum order: "line" at index 2
// is ctLine.
constexpr TDataEnumText kChartTypes[] = {{"column", "Säulen"}, {"bar", "Balken"}, {"line", "Linie"},
                                     {"area", "Fläche"},   {"pie", "Torte"},    {"doughnut", "Ring"}};

// Searches the trimmed text among the keys, not the captions, and casts the index of the hit to
// the enum. The error message quotes the text as it was passed, untrimmed.
TzrChartType ParseChartType(std::string_view AValue) {
  const std::string t = Trim(AValue);
  for (size_t i = 0; i < std::size(kChartTypes); ++i)
    if (SameText(t, kChartTypes[i].Key)) return static_cast<TzrChartType>(i);
  DataObjectFail(Format("%s: unbekannter Wert \"%s\".", {"Diagrammart", AValue}));
}

TzrAggregateKind ParseAggregate(std::string_view AValue) {
  const std::string t = Trim(AValue);
  for (size_t i = 0; i < std::size(kAggregates); ++i)
    if (SameText(t, kAggregates[i].Key)) return static_cast<TzrAggregateKind>(i);
  DataObjectFail(Format("%s: unbekannter Wert \"%s\".", {"Zusammenfassen", AValue}));
}

// Shared by the cross table and the chart, which both accept the key "aggregate" and read it back
// through ParseAggregate. The choices come from kAggregates, so a new entry there appears in both
// objects.
TzrProperty AggregateProperty(std::string ACategory, TzrAggregateKind ACurrent) {
  std::vector<std::string> keys, captions;
  for (const TDataEnumText& e : kAggregates) {
    keys.emplace_back(e.Key);
    captions.emplace_back(e.Caption);
  }
  return TzrProperty::Enum(std::move(ACategory), "aggregate", "Zusammenfassen", ZrAggregateKindKey(ACurrent),
                           std::move(keys), std::move(captions));
}

}  // namespace

// One upper bound check is enough because the enum is based on uint8_t and cannot be negative. A
// value beyond the table is answered without indexing it.
std::string ZrAggregateKindKey(TzrAggregateKind AValue) {
  return AValue < std::size(kAggregates) ? kAggregates[AValue].Key : "";
}
std::string ZrAggregateKindCaption(TzrAggregateKind AValue) {
  return AValue < std::size(kAggregates) ? kAggregates[AValue].Caption : "";
}

// Guarded like the aggregate lookups; the result is the text that ParseChartType accepts.
std::string ZrChartTypeKey(TzrChartType AValue) {
  return AValue < std::size(kChartTypes) ? kChartTypes[AValue].Key : "";
}
std::string ZrChartTypeCaption(TzrChartType AValue) {
  return AValue < std::size(kChartTypes) ? kChartTypes[AValue].Caption : "";
}

// The other fields keep their defaults: left aligned, not bold, no background and a span of one
// column.
TzrTableCell TzrTableCell::Create(std::string AText) {
  TzrTableCell c;
  c.Text = std::move(AText);
  return c;
}

// ---- Data-source entry ------------------------------------------------------------------

TzrProperty ZrDataSourceProperty(const TzrObject& AObject, std::string ACategory, const std::string& ACurrent) {
  // Both lists run in parallel: the entry at an index in one belongs to the same index in the
  // other. They therefore have to grow together, starting with the choice for no source.
  std::vector<std::string> keys{""}, captions{"(keine)"};
  const TzrReport* report = AObject.Report();
  if (report != nullptr)
    for (std::string& name : report->DataSourceNames()) {
      // The caption is copied before the name is moved into keys; in the other order the caption
      // would be taken from a moved-from string.
      captions.push_back(name);
      keys.push_back(std::move(name));
    }
  // Keeps a name the report does not know as a choice, so that the current value is still in the
  // list. An object without a report marks a non-empty name this way too, as there is nothing to
  // look it up in.
  if (!ACurrent.empty() && (report == nullptr || !report->HasDataSource(ACurrent))) {
    keys.push_back(ACurrent);
    captions.push_back(ACurrent + " (nicht verfügbar)");
  }
  return TzrProperty::Enum(std::move(ACategory), "dataSource", "Datenquelle", ACurrent, std::move(keys),
                           std::move(captions));
}

// ---- Table ------------------------------------------------------------------------------

TzrTableObject::TzrTableObject() {
  // A new table is 3 by 3 with equal columns and rows, which makes 90 mm by 18 mm. The three
  // vectors are set up together because ColCount and RowCount read only the widths and heights.
  FColWidths.assign(3, kDefaultColWidth);
  FRowHeights.assign(3, kDefaultRowHeight);
  FCells.assign(3, std::vector<TzrTableCell>(3));
  // The first row becomes a heading with the texts "Spalte 1" to "Spalte 3"; the other two rows
  // stay blank.
  for (int c = 0; c < 3; ++c) {
    TzrTableCell& cell = FCells[0][static_cast<size_t>(c)];
    cell.Text = "Spalte " + std::to_string(c + 1);
    cell.Bold = true;
    cell.FillColor = kHeaderFill;
  }
}

// Cells to the right of the new count are discarded, and growing again brings blank cells, not the
// old ones. Changed() is left to the caller, as SetProperty does it.
void TzrTableObject::SetColCount(int32_t AValue) {
  const size_t n = static_cast<size_t>(std::clamp(AValue, 1, kMaxCols));
  // Has to be read before the resize, while back() is still the old last column. With widths of 30
  // and 50 mm, growing to four columns gives 30, 50, 50 and 50 mm.
  const int64_t width = FColWidths.empty() ? kDefaultColWidth : FColWidths.back();
  FColWidths.resize(n, width);
  // Every row must follow the column count, because GetCell and SetCell index the rows without
  // checking.
  for (auto& row : FCells) row.resize(n);
}

// Works like SetColCount for whole rows: rows below the new count are lost with their content.
void TzrTableObject::SetRowCount(int32_t AValue) {
  const size_t n = static_cast<size_t>(std::clamp(AValue, 1, kMaxRows));
  const int64_t height = FRowHeights.empty() ? kDefaultRowHeight : FRowHeights.back();
  FRowHeights.resize(n, height);
  // New rows take their length from FColWidths, so they have as many cells as the table has
  // columns.
  FCells.resize(n, std::vector<TzrTableCell>(FColWidths.size()));
  // FDataRow counts from 1, so a value equal to RowCount() is still the last row. With data row 5
  // and only 3 rows left it falls back to 0, which means none.
  if (FDataRow > RowCount()) FDataRow = 0;
}

// Writes an object with the arrays "cols", "rows" and "cells". Cell attributes are written only
// where they differ from the default; CellsFromText starts from default cells, so an omitted
// attribute comes back unchanged.
std::string TzrTableObject::CellsToText() const {
  TJsonWriteOptions options;
  options.EscapeNonAscii = true;
  TJsonWriter w(options);
  w.BeginObject();
  w.Key("cols");
  w.BeginArray();
  for (int64_t v : FColWidths) w.Integer(v);
  w.EndArray();
  w.Key("rows");
  w.BeginArray();
  for (int64_t v : FRowHeights) w.Integer(v);
  w.EndArray();
  w.Key("cells");
  w.BeginArray();
  for (const auto& row : FCells) {
    w.BeginArray();
    for (const TzrTableCell& cell : row) {
      w.BeginObject();
      w.Key("text");
      w.String(cell.Text);
      if (cell.Align != haLeft) {
        w.Key("align");
        w.String(ZrHAlignKey(cell.Align));
      }
      if (cell.Bold) {
        w.Key("bold");
        w.Bool(true);
      }
      // A colour with alpha 0 is not written, whatever its other bytes are. After a round trip
      // 0x00112233 has become the default 0x00FFFFFF, which is just as transparent.
      if ((cell.FillColor >> 24) != 0) {
        w.Key("fill");
        w.String(ZrColorToText(cell.FillColor));
      }
      // A span of 1 is the default and is left out like the other defaults.
      if (cell.ColSpan >= 2) {
        w.Key("span");
        w.Integer(cell.ColSpan);
      }
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndArray();
  w.EndObject();
  return w.TakeText();
}

// Everything is read into local vectors and moved into the fields only at the end. Any new check
// that can fail therefore belongs before those moves.
void TzrTableObject::CellsFromText(std::string_view AText) {
  TJsonValue root;
  if (!JsonTryParse(AText, root) || !root.IsObject()) DataObjectFail("Tabelle: ungültige Zellen (JSON-Objekt erwartet).");
  const TJsonValue* cols = root.Find("cols");
  const TJsonValue* rows = root.Find("rows");
  if (cols == nullptr || rows == nullptr || !cols->IsArray() || !rows->IsArray())
    DataObjectFail("Tabelle: \"cols\" und \"rows\" fehlen.");
  // Checked before anything is sized from the input. The numbers in the message repeat kMaxCols
  // and kMaxRows and have to be changed along with them.
  if (cols->Count() < 1 || cols->Count() > kMaxCols || rows->Count() < 1 || rows->Count() > kMaxRows)
    DataObjectFail("Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen.");
  std::vector<int64_t> widths, heights;
  for (size_t i = 0; i < cols->Count(); ++i) widths.push_back(JsonSize(cols->Item(i), kDefaultColWidth));
  for (size_t i = 0; i < rows->Count(); ++i) heights.push_back(JsonSize(rows->Item(i), kDefaultRowHeight));
  const TJsonValue* cells = root.Find("cells");
  const int32_t colCount = static_cast<int32_t>(widths.size());
  // The grid gets its size from "cols" and "rows" alone. Cells that "cells" does not supply stay
  // at their defaults.
  std::vector<std::vector<TzrTableCell>> result(heights.size(), std::vector<TzrTableCell>(widths.size()));
  for (size_t r = 0; r < heights.size(); ++r) {
    // A missing row, or one that is not an array, is skipped and stays blank. Surplus rows are
    // ignored because the loop runs over the heights.
    if (cells == nullptr || !cells->IsArray() || r >= cells->Count() || !cells->Item(r).IsArray()) continue;
    const TJsonValue& row = cells->Item(r);
    // A short row leaves its remaining cells blank, and entries beyond the column count are
    // ignored.
    for (size_t c = 0; c < widths.size() && c < row.Count(); ++c) {
      const TJsonValue& o = row.Item(c);
      // Keeps the column position: an entry that is not an object leaves its own cell blank and
      // does not shift those after it.
      if (!o.IsObject()) continue;
      TzrTableCell& cell = result[r][c];
      // A text of another JSON type is ignored and the cell stays empty, whereas an unknown
      // alignment below rejects the whole input.
      if (const TJsonValue* v = o.Find("text"); v != nullptr && v->IsString()) cell.Text = v->AsString();
      if (const TJsonValue* v = o.Find("align")) {
        const std::string key = v->Text();
        if (!ZrTryParseHAlign(key, cell.Align)) DataObjectFail(Format("Tabelle: unbekannte Ausrichtung \"%s\".", {key}));
      }
      // Only a JSON true makes the cell bold; a number 1 or the string "true" gives false.
      if (const TJsonValue* v = o.Find("bold")) cell.Bold = v->IsBool() && v->AsBool();
      if (const TJsonValue* v = o.Find("fill")) cell.FillColor = ZrParseColor(v->Text(), "Tabelle, Hintergrund");
      // The span is limited to the columns that remain from this cell on. With 4 columns and c = 2
      // the limit is 4 - 2 = 2, so a span of 5 becomes 2, while 0 or a negative value becomes 1.
      int64_t span = 0;
      if (const TJsonValue* v = o.Find("span"); v != nullptr && v->IsInteger() && v->TryGetInt64(span))
        cell.ColSpan = static_cast<int32_t>(std::clamp<int64_t>(span, 1, colCount - static_cast<int64_t>(c)));
    }
  }
  // From here on nothing is parsed any more, so the three vectors are replaced together and their
  // sizes agree.
  FColWidths = std::move(widths);
  FRowHeights = std::move(heights);
  FCells = std::move(result);
  // The new grid may have fewer rows than the old one, so the data row gets the same check as in
  // SetRowCount.
  if (FDataRow > RowCount()) FDataRow = 0;
}

// The keys and limits given here are repeated in SetProperty; both places have to be changed
// together.
void TzrTableObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  AList.push_back(TzrProperty::Number("Tabelle", "columnCount", "Spalten", ColCount(), 1, kMaxCols, ""));
  AList.push_back(TzrProperty::Number("Tabelle", "rowCount", "Zeilen", RowCount(), 1, kMaxRows, ""));
  // The value is the full JSON of the grid, while the last argument is a short summary with rows
  // before columns, such as "3 × 4 Zellen".
  AList.push_back(TzrProperty::Dialog("Tabelle", "cells", "Zellen", CellsToText(),
                                      Format("%d × %d Zellen", {RowCount(), ColCount()})));
  AList.push_back(TzrProperty::Bool("Tabelle", "canGrow", "Zeilen wachsen mit", FCanGrow));
  AList.push_back(ZrDataSourceProperty(*this, "Daten", FDataSource));
  // The upper limit is the current row count, so it moves when rows are added or removed.
  AList.push_back(TzrProperty::Number("Daten", "dataRow", "Zeile je Datensatz (0 = keine)", FDataRow, 0, RowCount(), ""));
  AList.push_back(TzrProperty::Expression("Daten", "filter", "Filter", FFilter));
  AList.push_back(TzrProperty::Expression("Daten", "sort", "Sortierung", FSort));
  AList.push_back(TzrProperty::Font("Schrift", "fontFamily", "Schriftart", FFontFamily));
  AList.push_back(TzrProperty::Number("Schrift", "fontSize", "Größe", FFontSize, 1, 400, "pt"));
  AList.push_back(TzrProperty::Color("Schrift", "textColor", "Farbe", FTextColor));
  AList.push_back(TzrProperty::Color("Rahmen", "borderColor", "Farbe", FBorderColor));
  AList.push_back(TzrProperty::Length("Rahmen", "borderWidth", "Stärke", FBorderWidth, 0, 5 * kMm));
  AList.push_back(TzrProperty::Length("Innenabstand", "padding", "Innenabstand", FPadding, 0, 20 * kMm));
  ZrAddBeforePrintProperty(*this, AList);
}

// Out of range counts are refused with a message, but border width and padding are clamped
// silently: a border of 8 mm is stored as 5000.
bool TzrTableObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  // Order matters when several properties are set: "dataRow" is checked against the current row
  // count. On a new table with 3 rows a data row of 5 is refused unless "rowCount" or "cells" has
  // enlarged the table first.
  if (AKey == "columnCount") SetColCount(ParseIntInRange(AValue, "Spalten", 1, kMaxCols));
  else if (AKey == "rowCount") SetRowCount(ParseIntInRange(AValue, "Zeilen", 1, kMaxRows));
  else if (AKey == "cells") CellsFromText(AValue);
  else if (AKey == "canGrow") FCanGrow = ZrParseBool(AValue, "Zeilen wachsen mit");
  else if (AKey == "dataSource") FDataSource = Trim(AValue);
  else if (AKey == "dataRow") FDataRow = ParseIntInRange(AValue, "Zeile je Datensatz", 0, RowCount());
  else if (AKey == "filter") FFilter = Trim(AValue);
  else if (AKey == "sort") FSort = Trim(AValue);
  else if (AKey == "fontFamily") FFontFamily = ParseFontFamily(AValue);
  else if (AKey == "fontSize") FFontSize = ParseFontSize(AValue);
  else if (AKey == "textColor") FTextColor = ZrParseColor(AValue, "Schriftfarbe");
  else if (AKey == "borderColor") FBorderColor = ZrParseColor(AValue, "Rahmenfarbe");
  else if (AKey == "borderWidth") FBorderWidth = std::clamp<int64_t>(ZrParseLength(AValue, "Rahmenstärke"), 0, 5 * kMm);
  else if (AKey == "padding") FPadding = std::clamp<int64_t>(ZrParseLength(AValue, "Innenabstand"), 0, 20 * kMm);
  else return TzrObject::SetProperty(AKey, AValue);
  // Reached only by keys handled above, after their value was stored. The branch for the base
  // class returns before this point.
  Changed();
  return true;
}

// Puts rows before columns and adds the source only if one is set, for example "T1: 3 × 5 ·
// Kunden".
std::string TzrTableObject::DisplayText() const {
  std::string s = Name() + ": " + std::to_string(RowCount()) + " × " + std::to_string(ColCount());
  if (!FDataSource.empty()) s += " · " + FDataSource;
  return s;
}

// ---- Cross table ------------------------------------------------------------------------

void TzrCrossTabObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  // Used as the category of all entries that are not about font, fill or border, so that they form
  // one group.
  const std::string cat = "Kreuztabelle";
  AList.push_back(ZrDataSourceProperty(*this, cat, FDataSource));
  AList.push_back(TzrProperty::Expression(cat, "rowExpr", "Zeilen nach", FRowExpr));
  AList.push_back(TzrProperty::Expression(cat, "columnExpr", "Spalten nach", FColumnExpr));
  AList.push_back(TzrProperty::Expression(cat, "valueExpr", "Wert", FValueExpr));
  AList.push_back(AggregateProperty(cat, FAggregate));
  AList.push_back(TzrProperty::Bool(cat, "rowTotals", "Zeilensummen", FRowTotals));
  AList.push_back(TzrProperty::Bool(cat, "columnTotals", "Spaltensummen", FColumnTotals));
  AList.push_back(TzrProperty::Text(cat, "displayFormat", "Anzeigeformat", FDisplayFormat));
  AList.push_back(TzrProperty::Text(cat, "corner", "Text oben links", FCorner));
  // The limits of this and the next two lengths stand again in SetProperty, which enforces them by
  // clamping.
  AList.push_back(TzrProperty::Length(cat, "headerWidth", "Breite Zeilenkopf", FHeaderWidth, 5 * kMm, 200 * kMm));
  AList.push_back(TzrProperty::Length(cat, "cellWidth", "Breite Wertspalte", FCellWidth, 5 * kMm, 200 * kMm));
  AList.push_back(TzrProperty::Length(cat, "rowHeight", "Zeilenhöhe", FRowHeight, 2 * kMm, 50 * kMm));
  AList.push_back(TzrProperty::Font("Schrift", "fontFamily", "Schriftart", FFontFamily));
  AList.push_back(TzrProperty::Number("Schrift", "fontSize", "Größe", FFontSize, 1, 400, "pt"));
  AList.push_back(TzrProperty::Color("Füllung", "headerFill", "Kopfzeilen", FHeaderFill));
  AList.push_back(TzrProperty::Color("Rahmen", "borderColor", "Farbe", FBorderColor));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrCrossTabObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  // Parses the current AValue and clamps it, so a row header width of 300 mm is stored as 200 mm
  // instead of being refused.
  auto length = [&](std::string_view ACaption, int64_t AMin, int64_t AMax) {
    return std::clamp<int64_t>(ZrParseLength(AValue, ACaption), AMin, AMax);
  };
  // Source name and expressions are trimmed, while "displayFormat" and "corner" keep their
  // surrounding blanks because these belong to the text.
  if (AKey == "dataSource") FDataSource = Trim(AValue);
  else if (AKey == "rowExpr") FRowExpr = Trim(AValue);
  else if (AKey == "columnExpr") FColumnExpr = Trim(AValue);
  else if (AKey == "valueExpr") FValueExpr = Trim(AValue);
  else if (AKey == "aggregate") FAggregate = ParseAggregate(AValue);
  else if (AKey == "rowTotals") FRowTotals = ZrParseBool(AValue, "Zeilensummen");
  else if (AKey == "columnTotals") FColumnTotals = ZrParseBool(AValue, "Spaltensummen");
  else if (AKey == "displayFormat") FDisplayFormat = std::string(AValue);
  else if (AKey == "corner") FCorner = std::string(AValue);
  else if (AKey == "headerWidth") FHeaderWidth = length("Breite Zeilenkopf", 5 * kMm, 200 * kMm);
  else if (AKey == "cellWidth") FCellWidth = length("Breite Wertspalte", 5 * kMm, 200 * kMm);
  else if (AKey == "rowHeight") FRowHeight = length("Zeilenhöhe", 2 * kMm, 50 * kMm);
  else if (AKey == "fontFamily") FFontFamily = ParseFontFamily(AValue);
  else if (AKey == "fontSize") FFontSize = ParseFontSize(AValue);
  else if (AKey == "headerFill") FHeaderFill = ZrParseColor(AValue, "Kopfzeilen");
  else if (AKey == "borderColor") FBorderColor = ZrParseColor(AValue, "Rahmenfarbe");
  else return TzrObject::SetProperty(AKey, AValue);
  Changed();
  return true;
}

std::string TzrCrossTabObject::DisplayText() const {
  return FDataSource.empty() ? Name() : Name() + ": " + FDataSource;
}

// ---- Chart ------------------------------------------------------------------------------

int32_t TzrChartObject::SeriesCount() const {
  // Counts filled slots wherever they are: with slots 1 and 3 filled the result is 2. It is
  // therefore no limit for a loop over the slots; such a loop has to run to kSeriesSlots and skip
  // blanks.
  int32_t n = 0;
  for (const std::string& e : FSeriesExpr)
    if (!Trim(e).empty()) ++n;
  return n;
}

void TzrChartObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  // Filled from kChartTypes, so the choices offered are the keys that ParseChartType accepts.
  std::vector<std::string> keys, captions;
  for (const TDataEnumText& e : kChartTypes) {
    keys.emplace_back(e.Key);
    captions.emplace_back(e.Caption);
  }
  AList.push_back(TzrProperty::Enum("Diagramm", "chartType", "Art", ZrChartTypeKey(FChartType), std::move(keys),
                                    std::move(captions)));
  AList.push_back(TzrProperty::Text("Diagramm", "title", "Titel", FTitle));
  AList.push_back(TzrProperty::Bool("Diagramm", "showLegend", "Legende", FShowLegend));
  AList.push_back(TzrProperty::Bool("Diagramm", "showValues", "Werte anzeigen", FShowValues));
  AList.push_back(TzrProperty::Bool("Diagramm", "showGrid", "Gitterlinien", FShowGrid));
  AList.push_back(ZrDataSourceProperty(*this, "Daten", FDataSource));
  AList.push_back(TzrProperty::Expression("Daten", "filter", "Filter", FFilter));
  AList.push_back(TzrProperty::Expression("Daten", "categoryExpr", "Kategorie", FCategoryExpr));
  AList.push_back(AggregateProperty("Daten", FAggregate));
  // Keys and captions count from 1, the arrays from 0: i = 0 gives "series1", "seriesName1" and
  // "seriesColor1". Raising kSeriesSlots adds entries here and in SetProperty without further
  // changes.
  for (int32_t i = 0; i < kSeriesSlots; ++i) {
    const std::string n = std::to_string(i + 1);
    const size_t k = static_cast<size_t>(i);
    AList.push_back(TzrProperty::Expression("Daten", "series" + n, Format("Reihe %d: Wert", {i + 1}), FSeriesExpr[k]));
    AList.push_back(TzrProperty::Text("Daten", "seriesName" + n, Format("Reihe %d: Name", {i + 1}), FSeriesName[k]));
    AList.push_back(TzrProperty::Color("Daten", "seriesColor" + n, Format("Reihe %d: Farbe", {i + 1}), FSeriesColor[k]));
  }
  AList.push_back(TzrProperty::Font("Schrift", "fontFamily", "Schriftart", FFontFamily));
  AList.push_back(TzrProperty::Number("Schrift", "fontSize", "Größe", FFontSize, 1, 400, "pt"));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrChartObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey == "chartType") FChartType = ParseChartType(AValue);
  else if (AKey == "title") FTitle = std::string(AValue);
  else if (AKey == "showLegend") FShowLegend = ZrParseBool(AValue, "Legende");
  else if (AKey == "showValues") FShowValues = ZrParseBool(AValue, "Werte anzeigen");
  else if (AKey == "showGrid") FShowGrid = ZrParseBool(AValue, "Gitterlinien");
  else if (AKey == "dataSource") FDataSource = Trim(AValue);
  else if (AKey == "filter") FFilter = Trim(AValue);
  else if (AKey == "categoryExpr") FCategoryExpr = Trim(AValue);
  else if (AKey == "aggregate") FAggregate = ParseAggregate(AValue);
  else if (AKey == "fontFamily") FFontFamily = ParseFontFamily(AValue);
  else if (AKey == "fontSize") FFontSize = ParseFontSize(AValue);
  else {
    // The remaining keys carry a slot number, so each slot's three keys are built and compared in
    // turn.
    bool found = false;
    for (int32_t i = 0; i < kSeriesSlots && !found; ++i) {
      const std::string n = std::to_string(i + 1);
      const size_t k = static_cast<size_t>(i);
      // Assumes a hit, and the last else takes it back. For "seriesName2" the first pass ends with
      // false and the second keeps true, which stops the loop.
      found = true;
      if (AKey == "series" + n) FSeriesExpr[k] = Trim(AValue);
      else if (AKey == "seriesName" + n) FSeriesName[k] = std::string(AValue);
      else if (AKey == "seriesColor" + n) FSeriesColor[k] = ZrParseColor(AValue, Format("Reihe %d: Farbe", {i + 1}));
      else found = false;
    }
    // A number outside the slots, such as "series4", matches nothing and is passed on like any
    // other foreign key.
    if (!found) return TzrObject::SetProperty(AKey, AValue);
  }
  Changed();
  return true;
}

std::string TzrChartObject::DisplayText() const { return Name() + ": " + ZrChartTypeCaption(FChartType); }

// ---- Subreport --------------------------------------------------------------------------

void TzrSubreportObject::GetProperties(TzrPropertyList& AList) const {
  TzrObject::GetProperties(AList);
  // Parallel lists as in ZrDataSourceProperty; the first entry stands for no page.
  std::vector<std::string> keys{""}, captions{"(keine)"};
  if (const TzrReport* report = Report())
    for (int32_t i = 0; i < report->PageCount(); ++i) {
      const TzrPage* page = report->GetPage(i);
      // Only pages marked as subreport are offered as a target.
      if (!page->FSubreport) continue;
      keys.push_back(page->Name());
      captions.push_back(page->DisplayText());
    }
  // The search starts after the first entry, which is the choice for no page. A page that exists
  // but is not marked as subreport is not in the list either, so it is shown as missing as well.
  if (!FPageName.empty() && std::find(keys.begin() + 1, keys.end(), FPageName) == keys.end()) {
    keys.push_back(FPageName);
    captions.push_back(FPageName + " (fehlt)");
  }
  AList.push_back(TzrProperty::Enum("Daten", "page", "Seite", FPageName, std::move(keys), std::move(captions)));
  ZrAddBeforePrintProperty(*this, AList);
}

bool TzrSubreportObject::SetProperty(std::string_view AKey, std::string_view AValue) {
  if (AKey != "page") return TzrObject::SetProperty(AKey, AValue);
  // The name is stored without looking for the page, so an object can name a page that is added
  // later. GetProperties marks a name it cannot find.
  FPageName = Trim(AValue);
  Changed();
  return true;
}

std::string TzrSubreportObject::DisplayText() const { return FPageName.empty() ? Name() : Name() + ": " + FPageName; }
