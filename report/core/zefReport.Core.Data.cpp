/*
 * Brings host values and CSV text into typed rows and hands them out through a cursor or as an
 * indexed table. Host rows are coerced value by value to declared field types, whereas CSV text is
 * split into records and fields and gets its types from whole columns; both paths fill the same
 * field and row lists. Fields come before rows, because row width is checked against them. A table
 * drains a source once, and its views hold the same row objects. The SQL parameter scan shares no
 * state with the rest.
 */
#include "report/core/zefReport.Core.Data.h"

#include <unicode/uchar.h>

#include <filesystem>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Being noreturn, it can end a switch case or a check without a break or return after it.
[[noreturn]] void DataFail(const std::string& AMessage) { throw EzrDataError(AMessage); }

// Cuts code units up to 32, so tabs and line breaks go as well as spaces. The result points into
// the caller's text, and blank input gives an empty view.
std::u16string_view TrimView(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return s.substr(b, e - b);
}

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional sign, then decimal digits or hexadecimal digits after "$", "x" or "0x".
bool TryCsvInt(std::u16string_view t, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  uint64_t v = 0;
  size_t start;
  // A "0" counts as a prefix only with an x behind it, so plain "0" and "007" go on to the decimal
  // branch.
  if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X' ||
                       (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')))) {
    i += t[i] == '0' ? 2 : 1;
    start = i;
    for (; i < t.size(); ++i) {
      int d = HexDigit(t[i]);
      // Sixteen digits fill 64 bits; one more would shift the top digit out unnoticed.
      if (d < 0 || i - start >= 16) return false;
      v = v << 4 | static_cast<unsigned>(d);
    }
    if (i == start) return false;
    out = static_cast<int64_t>(neg ? 0 - v : v);  // two's complement, as hexadecimal integers read
    return true;
  }
  start = i;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    unsigned d = static_cast<unsigned>(t[i] - '0');
    // Tests before multiplying, so v never passes the limit. For a last digit 8 after
    // 922337203685477580, the bound is ...579 when positive, which rejects it, and ...580 when
    // negative, which accepts the lowest int64.
    if (v > (static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0) - d) / 10) return false;
    v = v * 10 + d;
  }
  if (i == start) return false;
  // Negating while still unsigned covers the lowest int64, whose magnitude has no positive signed
  // form.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool IsAscii(std::u16string_view t) {
  for (char16_t c : t)
    if (c > 127) return false;
  return true;
}

// Narrows each unit to one char, so callers test IsAscii first.
std::string Ascii(std::u16string_view t) { return std::string(t.begin(), t.end()); }

// Drops all points as thousands marks and turns the first comma into the decimal point: "1.234,56"
// is parsed as "1234.56".
bool TryGermanDecimal(std::u16string_view t, int64_t& raw) {
  if (!IsAscii(t)) return false;
  std::string s;
  for (char16_t c : t)
    if (c != '.') s += static_cast<char>(c);
  auto p = s.find(',');
  if (p != std::string::npos) s[p] = '.';
  return ZrTryParseDecimal(s, raw);
}

bool TryPointDecimal(std::u16string_view t, int64_t& raw) { return IsAscii(t) && ZrTryParseDecimal(Ascii(t), raw); }

TzrValue AsStringValue(std::u16string_view s) { return TzrValue::FromString(std::u16string(s)); }

}  // namespace

TzrHostValue::TzrHostValue(std::string_view v) : FKind(hkString), FStr(Utf8ToUtf16(v)) {}

// Works in two steps: the host kind picks a natural report value, then the field type converts it
// if the kind differs. A null pointer leaves before the second step and so stays Null for every
// field type.
TzrValue ZrValueFromHost(const TzrHostValue& AValue, TzrFieldType AType) {
  TzrValue v;
  switch (AValue.Kind()) {
    case TzrHostValue::hkInt: v = TzrValue::FromInt(AValue.Int()); break;
    case TzrHostValue::hkBool: v = TzrValue::FromBool(AValue.Int() != 0); break;
    case TzrHostValue::hkChar: v = TzrValue::FromString(std::u16string(1, static_cast<char16_t>(AValue.Int()))); break;
    case TzrHostValue::hkFloat: v = TzrValue::FromFloat(AValue.Float()); break;
    case TzrHostValue::hkString: v = TzrValue::FromString(AValue.Str()); break;
    case TzrHostValue::hkCurrency: v = TzrValue::FromDecimal(AValue.Int()); break;
    case TzrHostValue::hkNullPointer: return TzrValue::Null();
    case TzrHostValue::hkPointer: DataFail("Zeiger als Wert nicht möglich.");
    default: DataFail("Nicht unterstützter Werttyp.");
  }
  switch (AType) {
    case zftText: return v.Kind == vkString ? v : TzrValue::FromString(v.AsText());
    case zftInteger: return v.Kind == vkInt ? v : TzrValue::FromInt(v.AsInt());
    case zftDecimal:
      // Booleans and dates keep their kind in a decimal field instead of becoming numbers.
      if (v.Kind == vkBool || v.Kind == vkDate || v.Kind == vkDecimal) return v;
      return TzrValue::FromDecimal(v.AsDecimal());
    case zftFloat: return v.Kind == vkFloat ? v : TzrValue::FromFloat(v.AsFloat());
    case zftBoolean: return v.Kind == vkBool ? v : TzrValue::FromBool(v.AsBool());
    case zftDate:
      // A float is taken directly as the date number and a string is parsed; other kinds pass
      // through unchanged.
      if (v.Kind == vkFloat) return TzrValue::FromDate(v.F);
      if (v.Kind == vkString) return TzrValue::FromDate(v.AsDate());
      return v;
  }
  return v;
}

TzrMemoryDataSource& TzrMemoryDataSource::AddField(std::u16string AName, TzrFieldType AType) {
  FFields.push_back({std::move(AName), AType});
  return *this;
}

// Compares with the fields declared so far, so all AddField calls belong before the first row.
void TzrMemoryDataSource::CheckCount(size_t AGiven) const {
  if (AGiven != FFields.size())
    DataFail(Utf16ToUtf8(FName) + ": " + std::to_string(AGiven) + " Werte für " + std::to_string(FFields.size()) + " Felder.");
}

void TzrMemoryDataSource::AddRow(const std::vector<TzrHostValue>& AValues) {
  CheckCount(AValues.size());
  TzrRow row;
  row.reserve(AValues.size());
  // The count check above keeps FFields[i] in range. The row is built aside, so a value that
  // throws leaves FRows as it was.
  for (size_t i = 0; i < AValues.size(); ++i) row.push_back(ZrValueFromHost(AValues[i], FFields[i].FieldType));
  FRows.push_back(std::move(row));
}

// Takes finished values as they are; only the count is checked, not their kinds against the field
// types.
void TzrMemoryDataSource::AddValues(TzrRow AValues) {
  CheckCount(AValues.size());
  FRows.push_back(std::move(AValues));
}

TzrField TzrMemoryDataSource::GetField(int AIndex) const {
  if (AIndex < 0 || AIndex >= FieldCount()) RaiseListIndexError(AIndex);
  return FFields[static_cast<size_t>(AIndex)];
}

TzrValue TzrMemoryDataSource::GetValue(int AFieldIndex) const {
  // An empty source is at Eof from the start, so this also covers reading before any row exists.
  if (Eof()) RaiseListIndexError(static_cast<int64_t>(FIndex));
  if (AFieldIndex < 0 || AFieldIndex >= FieldCount()) RaiseListIndexError(AFieldIndex);
  return FRows[FIndex][static_cast<size_t>(AFieldIndex)];
}

// Quotes switch separator handling off and are not copied. With ";" as separator, "a;""b""" in
// outer quotes gives the single field a;"b". An empty line yields one empty field.
std::vector<std::u16string> ZrSplitCsvLine(std::u16string_view ALine, char16_t ASeparator) {
  std::vector<std::u16string> fields(1);
  bool inQuotes = false;
  for (size_t i = 0; i < ALine.size(); ++i) {
    char16_t c = ALine[i];
    if (!inQuotes) {
      if (c == '"') inQuotes = true;
      else if (c == ASeparator) fields.emplace_back();
      else fields.back() += c;
    } else if (c == '"') {
      // A doubled quote inside quotes stands for one quote character; skipping the second keeps it
      // from closing the field.
      if (i + 1 < ALine.size() && ALine[i + 1] == '"') { fields.back() += u'"'; ++i; }
      else inQuotes = false;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool ZrTryCsvDate(std::u16string_view AText, double& ADate) {
  // The length limit keeps short numbers such as "1.5" from being tried as dates.
  if (AText.size() < 8 || !IsAscii(AText)) return false;
  std::string s = Ascii(AText);
  return ZrTryReportDate(s, ADate) || TryISO8601ToDate(s, ADate);
}

// Picks the narrowest type that fits all non-blank cells, in the order integer, date, decimal,
// text. Since integers win, a column of "20240101" is not read as dates. A column without content
// becomes text.
TzrFieldType ZrDetectCsvFieldType(const std::vector<std::u16string_view>& ACells) {
  bool any = false, isInt = true, isDate = true, isDec = true;
  for (auto cell : ACells) {
    auto t = TrimView(cell);
    if (t.empty()) continue;
    any = true;
    int64_t i;
    double d;
    // Each test starts only once the earlier types are ruled out, so a later flag may still be
    // true without having seen the first cells. For "5", "2024-01-01" the date flag survives this
    // loop, and the recheck then fails it on "5".
    if (isInt && !TryCsvInt(t, i)) isInt = false;
    if (!isInt && isDate && !ZrTryCsvDate(t, d)) isDate = false;
    if (!isInt && !isDate && isDec && !TryGermanDecimal(t, i) && !TryPointDecimal(t, i)) isDec = false;
    if (!isInt && !isDate && !isDec) break;
  }
  if (!any) return zftText;
  if (isInt) return zftInteger;
  // The date test ran only over the cells after the last integer; recheck when needed.
  if (isDate) {
    double d;
    for (auto cell : ACells) {
      auto t = TrimView(cell);
      if (!t.empty() && !ZrTryCsvDate(t, d)) { isDate = false; break; }
    }
    if (isDate) return zftDate;
  }
  if (isDec) {
    int64_t i;
    for (auto cell : ACells) {
      auto t = TrimView(cell);
      // Cells accepted earlier as integers or dates were not tested as decimals; one that fails
      // here, such as "$FF", makes the column text.
      if (!t.empty() && !TryGermanDecimal(t, i) && !TryPointDecimal(t, i)) return zftText;
    }
    return zftDecimal;
  }
  return zftText;
}

// Blank cells become Null for every type. A cell that does not parse is kept as its untrimmed
// text, so no input is lost.
TzrValue ZrCsvTextToValue(std::u16string_view ACell, TzrFieldType AType) {
  auto t = TrimView(ACell);
  if (t.empty()) return TzrValue::Null();
  switch (AType) {
    case zftInteger: {
      int64_t i;
      return TryCsvInt(t, i) ? TzrValue::FromInt(i) : AsStringValue(ACell);
    }
    case zftDecimal: {
      int64_t raw;
      // Only a comma selects the German reading first: "1.234,5" is 1234.5, while "1.234" is read
      // with a decimal point as 1.234.
      if (t.find(u',') != std::u16string_view::npos && TryGermanDecimal(t, raw)) return TzrValue::FromDecimal(raw);
      if (TryPointDecimal(t, raw)) return TzrValue::FromDecimal(raw);
      return AsStringValue(ACell);
    }
    case zftDate: {
      double d;
      return ZrTryCsvDate(t, d) ? TzrValue::FromDate(d) : AsStringValue(ACell);
    }
    default: return AsStringValue(ACell);
  }
}

// Works in stages: records, header, cells, column types, then values. Fields and rows are added
// only after every record has passed the width check, so an uneven line leaves the source
// untouched.
void TzrCsvDataSource::LoadText(std::u16string_view AText) {
  // Records: a line break inside quotes belongs to the field; each record remembers the
  // physical line it starts on.
  struct TRecord { std::u16string_view Text; size_t Line; };
  std::vector<TRecord> records;
  {
    size_t start = 0, line = 1, startLine = 1;
    bool inQuotes = false;
    size_t i = 0;
    while (i < AText.size()) {
      char16_t c = AText[i];
      // A doubled quote flips the state twice, which leaves it right for the next line break.
      if (c == '"') { inQuotes = !inQuotes; ++i; continue; }
      if (c != '\r' && c != '\n') { ++i; continue; }
      // CR LF counts as one break; otherwise each pair would produce an extra empty record and a
      // wrong line number.
      size_t brk = (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ? 2 : 1;
      if (!inQuotes) {
        records.push_back({AText.substr(start, i - start), startLine});
        start = i + brk;
        startLine = line + 1;
      }
      // Counts breaks inside quotes too, so the line number in an error matches the physical text.
      ++line;
      i += brk;
    }
    // Picks up a last record that has no line break after it.
    if (start < AText.size()) records.push_back({AText.substr(start), startLine});
  }
  while (!records.empty() && TrimView(records.back().Text).empty()) records.pop_back();
  if (records.empty()) DataFail("CSV ohne Kopfzeile.");
  std::u16string_view header = records[0].Text;
  // The header alone decides the separator: semicolon before tab before comma. A one-column header
  // falls through to comma.
  char16_t sep = header.find(u';') != std::u16string_view::npos ? u';'
                 : header.find(u'\t') != std::u16string_view::npos ? u'\t' : u',';
  std::vector<std::u16string> names = ZrSplitCsvLine(header, sep);
  for (size_t k = 0; k < names.size(); ++k) {
    names[k] = std::u16string(TrimView(names[k]));
    // Numbered by position from 1, so a blank second heading becomes "Feld2".
    if (names[k].empty()) names[k] = Utf8ToUtf16("Feld" + std::to_string(k + 1));
  }
  std::vector<std::vector<std::u16string>> cells;
  cells.reserve(records.size() - 1);
  for (size_t r = 1; r < records.size(); ++r) {
    cells.push_back(ZrSplitCsvLine(records[r].Text, sep));
    if (cells.back().size() != names.size())
      DataFail("CSV Zeile " + std::to_string(records[r].Line) + ": " + std::to_string(cells.back().size()) +
           " Werte, erwartet " + std::to_string(names.size()) + ".");
  }
  std::vector<TzrFieldType> types(names.size());
  // Holds views into cells, so cells must stay unchanged while the types are determined. The
  // buffer is overwritten for each column.
  std::vector<std::u16string_view> column(cells.size());
  for (size_t k = 0; k < names.size(); ++k) {
    for (size_t r = 0; r < cells.size(); ++r) column[r] = cells[r][k];
    types[k] = ZrDetectCsvFieldType(column);
  }
  for (size_t k = 0; k < names.size(); ++k) AddField(std::move(names[k]), types[k]);
  FRows.reserve(FRows.size() + cells.size());
  for (auto& rowCells : cells) {
    TzrRow row;
    row.reserve(rowCells.size());
    for (size_t k = 0; k < rowCells.size(); ++k) row.push_back(ZrCsvTextToValue(rowCells[k], types[k]));
    FRows.push_back(std::move(row));
  }
}

std::shared_ptr<TzrCsvDataSource> TzrCsvDataSource::FromText(std::u16string AName, std::u16string_view AText) {
  auto src = std::make_shared<TzrCsvDataSource>(std::move(AName));
  src->LoadText(AText);
  return src;
}

std::shared_ptr<TzrCsvDataSource> TzrCsvDataSource::CreateFromFile(std::u16string AName, const std::string& AFileName) {
  auto src = std::make_shared<TzrCsvDataSource>(std::move(AName));
  src->FFileName = AFileName;
  // The error_code overload keeps the status check from throwing a filesystem exception, so a
  // failure surfaces as EzrDataError.
  std::error_code ec;
  auto st = std::filesystem::status(AFileName, ec);
  if (ec || !std::filesystem::exists(st)) DataFail("CSV-Datei nicht gefunden: " + AFileName);
  // A FIFO or device would block or never end.
  if (!std::filesystem::is_regular_file(st)) DataFail("CSV-Datei ist keine reguläre Datei: " + AFileName);
  TBytes bytes = ReadAllBytes(AFileName);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Left in place, the signature would become part of the first field name, since trimming does
  // not remove it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  src->LoadText(Utf8ToUtf16(text));
  return src;
}

// Rewinds the source and leaves its cursor at the end. The table keeps its own rows and no
// reference to the source.
TzrDataTable::TzrDataTable(IzrDataSource& ASource) : FName(ASource.GetName()) {
  auto fields = std::make_shared<std::vector<TzrField>>();
  const int n = ASource.FieldCount();
  for (int k = 0; k < n; ++k) fields->push_back(ASource.GetField(k));
  FFields = std::move(fields);
  for (ASource.First(); !ASource.Eof(); ASource.Next()) {
    auto row = std::make_shared<TzrRow>();
    row->reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) row->push_back(ASource.GetValue(k));
    FRows.push_back(std::move(row));
  }
}

// Copies shared pointers, not values, so a view stays valid after its source table is gone. Order
// and repeats are kept: {2, 0, 2} gives three rows, the first and last being the same object.
TzrDataTable TzrDataTable::CreateView(const TzrDataTable& ASource, const std::vector<int>& ARows) {
  TzrDataTable view;
  view.FName = ASource.FName;
  view.FFields = ASource.FFields;
  view.FRows.reserve(ARows.size());
  for (int r : ARows) {
    if (r < 0 || r >= ASource.RowCount()) RaiseListIndexError(r);
    view.FRows.push_back(ASource.FRows[static_cast<size_t>(r)]);
  }
  return view;
}

int TzrDataTable::FieldIndex(std::u16string_view AName) const {
  // Folds only A to Z; other letters, umlauts included, must match exactly. With duplicate names
  // the first field wins, and -1 means no match.
  auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t k = 0; k < FFields->size(); ++k) {
    const auto& n = (*FFields)[k].Name;
    if (n.size() != AName.size()) continue;
    size_t i = 0;
    while (i < n.size() && lower(n[i]) == lower(AName[i])) ++i;
    if (i == n.size()) return static_cast<int>(k);
  }
  return -1;
}

// Returns each name once, without the colon, in order of first appearance: "a = :von AND b < :bis
// OR c = :von" gives von, bis. Names differing only in case count as different.
std::vector<std::u16string> ZrSqlParamNames(std::u16string_view ASql) {
  std::vector<std::u16string> names;
  auto isLetter = [](char16_t c) { return u_isalpha(c) != 0; };
  bool inString = false;
  size_t i = 0;
  while (i < ASql.size()) {
    char16_t c = ASql[i];
    // A doubled apostrophe inside a literal flips the state twice, so the scan is still inside the
    // string afterwards.
    if (c == '\'') { inString = !inString; ++i; continue; }
    // A digit cannot start a name, and a colon after another colon is skipped, so "x::date" yields
    // nothing. The i == 0 test guards the look back at the first character.
    if (!inString && c == ':' && i + 1 < ASql.size() && (isLetter(ASql[i + 1]) || ASql[i + 1] == '_') &&
        (i == 0 || ASql[i - 1] != ':')) {
      size_t e = i + 1;
      while (e < ASql.size() && (isLetter(ASql[e]) || u_isdigit(ASql[e]) || ASql[e] == '_')) ++e;
      std::u16string name(ASql.substr(i + 1, e - i - 1));
      bool seen = false;
      for (const auto& n : names) seen = seen || n == name;
      if (!seen) names.push_back(std::move(name));
      i = e;
      continue;
    }
    ++i;
  }
  return names;
}
