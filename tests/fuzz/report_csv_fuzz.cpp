// CSV text of a report data source: any text gives a source or a data error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::u16string text = Utf8ToUtf16(Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(data), size)));
  try {
    auto src = TzrCsvDataSource::FromText(u"f", text);
    TzrDataTable table(*src);
    for (int r = 0; r < table.RowCount(); ++r)
      for (int k = 0; k < static_cast<int>(table.Fields().size()); ++k) (void)table.Value(r, k).AsText();
  } catch (const Exception&) {
  }
  return 0;
}
