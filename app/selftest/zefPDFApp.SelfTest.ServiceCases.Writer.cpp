// The 400-page file of the busy-dialog case, written apart from the window toolkit's headers.
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::selftest::detail_service_cases {

void WriteLargePdf(const std::string& AFileName) {
  constexpr int32_t kLargePages = 400;
  TpdfDocument doc;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System("Helvetica", false, false);
  for (int32_t p = 1; p <= kLargePages; ++p) {
    TpdfPage* page = doc.InsertPage(doc.PageCount(), TpdfRect{0, 0, 595.28, 841.89});
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(font, 14);
    canvas.Text(72, 770, Format("Große Datei – Seite %d von 400", {p}));
    canvas.Finish();
  }
  fonts.Finish();
  doc.SaveToFile(AFileName);
}

}  // namespace zef::selftest::detail_service_cases
