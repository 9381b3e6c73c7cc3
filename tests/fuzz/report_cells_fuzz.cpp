// The cells text of a table object, as a report file or an editor hands it over. Every input
// gives a table of 1 to 50 columns and 1 to 200 rows, or an error that leaves the table as it
// was; what was read writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/core/zefReport.Core.DataObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TzrTableObject table;
  const std::string before = table.CellsToText();
  try {
    table.CellsFromText(text);
  } catch (const EzrError&) {
    if (table.CellsToText() != before) __builtin_trap();
    return 0;
  }
  if (table.ColCount() < 1 || table.ColCount() > 50 || table.RowCount() < 1 || table.RowCount() > 200) __builtin_trap();
  if (table.FCells.size() != static_cast<size_t>(table.RowCount())) __builtin_trap();
  for (const auto& row : table.FCells) {
    if (row.size() != static_cast<size_t>(table.ColCount())) __builtin_trap();
    for (size_t c = 0; c < row.size(); ++c)
      if (row[c].ColSpan < 1 || static_cast<size_t>(row[c].ColSpan) > row.size() - c) __builtin_trap();
  }
  for (int64_t w : table.FColWidths)
    if (w < 1000) __builtin_trap();
  const std::string written = table.CellsToText();
  TzrTableObject again;
  again.CellsFromText(written);
  if (again.CellsToText() != written) __builtin_trap();
  return 0;
}
