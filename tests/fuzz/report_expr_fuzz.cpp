// Report expressions, field texts and display patterns from outside text: any input ends in a
// value or an error, never in a crash or a runaway recursion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string text = Utf8ToUtf16(Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(data), size)));
  try {
    TzrExpression e(text);
    TzrNameList names;
    e.CollectNames(names);
    (void)e.HasAggregate();
    (void)e.Evaluate(nullptr);
  } catch (const Exception&) {
  }
  (void)ZrExpandText(text, nullptr, u"#,##0.00", nullptr);
  const std::string pattern = Utf16ToUtf8(text);
  for (double v : {0.0, -1234.5678, 1e300, 5e-324, 0.5}) {
    try {
      (void)ZrFormatFloat(pattern, v);
    } catch (const Exception&) {
    }
  }
  (void)ZrFormatDateTime(pattern, 45721.604);
  (void)ZrFormatDateTime(pattern, -693593.5);
  return 0;
}
