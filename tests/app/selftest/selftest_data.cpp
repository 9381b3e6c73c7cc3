// Writes the external test data of the self-test's end-to-end run into a folder: "form.pdf",
// one A4 page with a text field and a check box made by our form writer.
#include <cstdio>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"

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
    doc->SaveToFile(std::string(argv[1]) + "/form.pdf");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
