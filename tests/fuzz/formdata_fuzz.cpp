// Form data (FDF or XFDF) from arbitrary bytes imported into a small form, which must
// still export and save.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/forms/zefPdf.FormDesign.h"

namespace {

// Builds a new form for each input, so nothing imported earlier carries over. The page comes first
// because the fields are placed on page 0.
std::unique_ptr<TpdfDocument> Form() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  TpdfNewField text = TpdfNewField::Create(ftText, "Name", 0, TpdfRect::Create(10, 250, 200, 270));
  PdfAddField(doc.get(), text);
  TpdfNewField sum = TpdfNewField::Create(ftText, "Summe", 0, TpdfRect::Create(10, 220, 200, 240));
  sum.Calc = fcSum;
  // No field called Betrag is added here, so the calculation lists one name that exists and one
  // that does not.
  sum.CalcFields = {"Name", "Betrag"};
  sum.Decimals = 2;
  sum.Currency = "EUR";
  PdfAddField(doc.get(), sum);
  PdfAddField(doc.get(), TpdfNewField::Create(ftCheckBox, "Ja", 0, TpdfRect::Create(10, 190, 26, 206)));
  // Both buttons share the name Wahl and differ in their export value.
  for (const char* option : {"A", "B"}) {
    TpdfNewField radio = TpdfNewField::Create(ftRadio, "Wahl", 0, TpdfRect::Create(option[0] == 'A' ? 10 : 40, 160, 26, 176));
    radio.ExportValue = option;
    PdfAddField(doc.get(), radio);
  }
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  auto doc = Form();
  // Only the import may raise. Exports and saving stand outside the try and also run after an
  // import that stopped halfway, so an error from them ends the run as a failure.
  try {
    (void)PdfImportFormData(doc.get(), TBytes(data, data + size));
  } catch (const EpdfError&) {
  }
  (void)PdfExportFormData(doc.get(), fdXfdf, "f.pdf");
  (void)PdfExportFormData(doc.get(), fdFdf, "");
  (void)doc->SaveToBytes();
  return 0;
}
