#include "app/zefPDFApp.PdfA.h"

#include "pdf/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.SysUtils.h"

bool ZpPdfAFlavourOf(std::string_view AText, TpdfAFlavour& AFlavour) {
  std::string text = Trim(AText);
  if (const size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
  return TpdfAFlavour::TryParse(text, AFlavour) && AFlavour.IsValid();
}
