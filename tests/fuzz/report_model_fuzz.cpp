// Outside texts of the report model: font files for the font probe, and the JSON lists
// of conditional formats and parameters. Any input gives a result or a report error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "report/core/zefReport.Core.FontInfo.h"
#include "report/core/zefReport.Core.Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TzrFontInfo info;
  if (ZrReadFontInfo(std::span<const uint8_t>(data, size), info)) {
    std::string message;
    ZrCheckFontEmbedding(info, message);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)ZrHighlightsToJson(ZrHighlightsFromJson(text));
  } catch (const EzrError&) {
  }
  try {
    for (const TzrReportParameter& p : ZrParametersFromJson(text)) (void)ZrNormalizeParameterValue(p, p.DefaultValue);
    (void)ZrParametersToJson(ZrParametersFromJson(text));
  } catch (const EzrError&) {
  }
  return 0;
}
