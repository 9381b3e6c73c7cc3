// Dynamic XFA layout from an arbitrary template over a small data record: bound, flowed,
// paginated, drawn and turned into fields on a fresh document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/forms/zefPdf.XfaLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return 0;
  try {
    const auto tmpl = PdfParseXml(std::string_view(reinterpret_cast<const char*>(data), size), false);
    const auto record = PdfParseXml(
        "<form1><name>Anna</name><item><v>1</v></item><item><v>2</v></item><c>FR</c><pick>b</pick></form1>", false);
    auto doc = TpdfDocument::Create();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    zef::pdf::xfa::TXfaLayouter layouter(doc.get(), tmpl.get(), record.get());
    if (layouter.Run() > 0) (void)doc->SaveToBytes();
  } catch (const Exception&) {
  }
  return 0;
}
