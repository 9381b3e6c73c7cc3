// Writes the external test data of the self-test's end-to-end run into a folder: "form.pdf",
// one A4 page with text fields and check boxes made by our form writer; "kunde.name" is a
// field "name" below a parent field "kunde", as forms with grouped fields have them.
#include <cstdio>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"

namespace {

// Moves the terminal field of the widget below a new parent field of the name, in the form's
// field list in its place.
void NestField(TpdfDocument* ADoc, int32_t AWidgetNum, const std::string& AParentName) {
  auto* widget = PdfCast<TpdfDict>(ADoc->Resolve(ADoc->GetObject(AWidgetNum)));
  int32_t fieldNum = AWidgetNum;
  if (auto* up = PdfCast<TpdfRef>(widget->Get("Parent"))) fieldNum = up->Num();
  auto* field = PdfCast<TpdfDict>(ADoc->Resolve(ADoc->GetObject(fieldNum)));
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText("T", AParentName);
  parent->Put("Kids", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(fieldNum, 0));
  const int32_t parentNum = ADoc->AddObject(std::move(parent));
  field->PutRef("Parent", parentNum, 0);
  auto* form = PdfCast<TpdfDict>(ADoc->Resolve(ADoc->Catalog()->Get("AcroForm")));
  auto* fields = PdfCast<TpdfArray>(ADoc->Resolve(form->Get("Fields")));
  for (int32_t i = 0; i < fields->Count(); ++i)
    if (auto* r = PdfCast<TpdfRef>(fields->Items(i)); r && r->Num() == fieldNum)
      fields->Put(i, std::make_unique<TpdfRef>(parentNum, 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zefpdf_selftest_data FOLDER\n");
    return 2;
  }
  try {
    std::unique_ptr<TpdfDocument> doc = TpdfDocument::Create();
    doc->InsertPage(0, TpdfRect{0, 0, 595.28, 841.89});
    TpdfNewField name = TpdfNewField::Create(ftText, "Name", 0, TpdfRect{72, 700, 372, 724});
    name.Tooltip = "Name";
    PdfAddField(doc.get(), name);
    PdfAddField(doc.get(), TpdfNewField::Create(ftCheckBox, "Zustimmung", 0, TpdfRect{72, 660, 90, 678}));
    NestField(doc.get(), PdfAddField(doc.get(), TpdfNewField::Create(ftText, "name", 0, TpdfRect{72, 600, 372, 624})),
              "kunde");
    PdfAddField(doc.get(), TpdfNewField::Create(ftCheckBox, "agb", 0, TpdfRect{72, 560, 90, 578}));
    PdfAddField(doc.get(), TpdfNewField::Create(ftText, "land", 0, TpdfRect{72, 520, 172, 544}));
    doc->SaveToFile(std::string(argv[1]) + "/form.pdf");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
