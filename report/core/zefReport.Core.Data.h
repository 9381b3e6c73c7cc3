// Report engine: data sources (host memory, CSV), data tables with views that share rows,
// and the named parameters of SQL texts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/core/zefReport.Core.Values.h"

ZEF_DECLARE_EXCEPTION(EzrDataError, Exception)

enum TzrFieldType : uint8_t { zftText, zftInteger, zftDecimal, zftFloat, zftBoolean, zftDate };

struct TzrField {
  std::u16string Name;
  TzrFieldType FieldType = zftText;
};

using TzrRow = std::vector<TzrValue>;

// A source with one cursor; shared through std::shared_ptr (the last holder frees it).
class IzrDataSource {
 public:
  virtual ~IzrDataSource() = default;
  virtual std::u16string GetName() const = 0;
  virtual int FieldCount() const = 0;
  virtual TzrField GetField(int AIndex) const = 0;
  virtual void First() = 0;
  virtual bool Eof() const = 0;
  virtual void Next() = 0;
  virtual TzrValue GetValue(int AFieldIndex) const = 0;
};
using IzrDataSourcePtr = std::shared_ptr<IzrDataSource>;

// A loosely typed value of the host program, as rows are handed in.
class TzrHostValue {
 public:
  enum TKind : uint8_t { hkInt, hkBool, hkChar, hkFloat, hkString, hkCurrency, hkNullPointer, hkPointer, hkOther };
  TzrHostValue(int v) : FKind(hkInt), FInt(v) {}
  TzrHostValue(long v) : FKind(hkInt), FInt(v) {}
  TzrHostValue(long long v) : FKind(hkInt), FInt(v) {}
  TzrHostValue(bool v) : FKind(hkBool), FInt(v) {}
  TzrHostValue(char v) : FKind(hkChar), FInt(static_cast<unsigned char>(v)) {}
  TzrHostValue(char16_t v) : FKind(hkChar), FInt(v) {}
  TzrHostValue(double v) : FKind(hkFloat), FFloat(v) {}
  TzrHostValue(float v) : FKind(hkFloat), FFloat(v) {}
  TzrHostValue(std::u16string v) : FKind(hkString), FStr(std::move(v)) {}
  TzrHostValue(const char16_t* v) : FKind(hkString), FStr(v) {}
  // UTF-8 text.
  TzrHostValue(std::string_view v);
  TzrHostValue(const char* v) : TzrHostValue(std::string_view(v)) {}
  TzrHostValue(std::nullptr_t) : FKind(hkNullPointer) {}
  TzrHostValue(const void* p) : FKind(p ? hkPointer : hkNullPointer) {}
  // Fixed point with four fraction digits (raw value × 10,000).
  static TzrHostValue Currency(int64_t ARaw) { TzrHostValue v(0); v.FKind = hkCurrency; v.FInt = ARaw; return v; }
  // Any other kind of host value (objects, interfaces, variants).
  static TzrHostValue Other() { TzrHostValue v(0); v.FKind = hkOther; return v; }
  TKind Kind() const { return FKind; }
  int64_t Int() const { return FInt; }
  double Float() const { return FFloat; }
  const std::u16string& Str() const { return FStr; }

 private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::u16string FStr;
};

// A host value as a report value coerced to a field type.
TzrValue ZrValueFromHost(const TzrHostValue& AValue, TzrFieldType AType);

class TzrMemoryDataSource : public IzrDataSource {
 public:
  explicit TzrMemoryDataSource(std::u16string AName) : FName(std::move(AName)) {}
  TzrMemoryDataSource& AddField(std::u16string AName, TzrFieldType AType);
  void AddRow(const std::vector<TzrHostValue>& AValues);
  void AddValues(TzrRow AValues);
  int RowCount() const { return static_cast<int>(FRows.size()); }

  std::u16string GetName() const override { return FName; }
  int FieldCount() const override { return static_cast<int>(FFields.size()); }
  TzrField GetField(int AIndex) const override;
  void First() override { FIndex = 0; }
  bool Eof() const override { return FIndex >= FRows.size(); }
  void Next() override { ++FIndex; }
  TzrValue GetValue(int AFieldIndex) const override;

 protected:
  void CheckCount(size_t AGiven) const;
  std::u16string FName;
  std::vector<TzrField> FFields;
  std::vector<TzrRow> FRows;
  size_t FIndex = 0;
};

class TzrCsvDataSource : public TzrMemoryDataSource {
 public:
  explicit TzrCsvDataSource(std::u16string AName) : TzrMemoryDataSource(std::move(AName)) {}
  // Reads a regular UTF-8 file (a leading signature is skipped).
  static std::shared_ptr<TzrCsvDataSource> CreateFromFile(std::u16string AName, const std::string& AFileName);
  static std::shared_ptr<TzrCsvDataSource> FromText(std::u16string AName, std::u16string_view AText);
  void LoadText(std::u16string_view AText);
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

// The fields of one CSV line; quotes as described for CSV reading.
std::vector<std::u16string> ZrSplitCsvLine(std::u16string_view ALine, char16_t ASeparator);
TzrFieldType ZrDetectCsvFieldType(const std::vector<std::u16string_view>& ACells);
bool ZrTryCsvDate(std::u16string_view AText, double& ADate);
TzrValue ZrCsvTextToValue(std::u16string_view ACell, TzrFieldType AType);

// Rows read from a source; views share the field array and the rows of their source.
class TzrDataTable {
 public:
  explicit TzrDataTable(IzrDataSource& ASource);
  static TzrDataTable CreateView(const TzrDataTable& ASource, const std::vector<int>& ARows);
  int FieldIndex(std::u16string_view AName) const;
  int RowCount() const { return static_cast<int>(FRows.size()); }
  TzrValue Value(int ARow, int AField) const { return (*FRows[static_cast<size_t>(ARow)])[static_cast<size_t>(AField)]; }
  const std::u16string& Name() const { return FName; }
  const std::vector<TzrField>& Fields() const { return *FFields; }

 private:
  TzrDataTable() = default;
  std::u16string FName;
  std::shared_ptr<const std::vector<TzrField>> FFields;
  std::vector<std::shared_ptr<const TzrRow>> FRows;
};

struct TzrSqlParam {
  std::u16string Name;
  TzrValue Value;
};

// A named SQL connection that the host supplies.
class IzrSqlConnection {
 public:
  virtual ~IzrSqlConnection() = default;
  virtual std::u16string GetName() const = 0;
  virtual IzrDataSourcePtr OpenQuery(const std::u16string& ASourceName, const std::u16string& ASql,
                                     const std::vector<TzrSqlParam>& AParams) = 0;
};

std::vector<std::u16string> ZrSqlParamNames(std::u16string_view ASql);
