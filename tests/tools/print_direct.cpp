// Prints a PDF file on the default CUPS printer the way the print command of the main window
// does (a page per sheet of its size, 200 dpi), to try printing by hand:
//   build/tests/zefpdf_print_direct file.pdf [nup|booklet|poster]
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/document/zefPDFApp.Document.h"
#include "app/print/zefPDFApp.Print.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/printing/zefReport.Printing.Cups.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file.pdf [nup|booklet|poster]\n", argv[0]);
    return 2;
  }
  try {
    ZrRegisterCupsPrintBackend();
    TzpDocument doc;
    doc.LoadPdf(argv[1], ReadAllBytes(argv[1]), "");
    TzpPrintLayout layout = TzpPrintLayout::Default();
    if (argc > 2 && std::strcmp(argv[2], "nup") == 0) {
      layout.Arrange = paMultiple;
      layout.PerSheet = 4;
      layout.Frames = true;
    } else if (argc > 2 && std::strcmp(argv[2], "booklet") == 0) {
      layout.Arrange = paBooklet;
    } else if (argc > 2 && std::strcmp(argv[2], "poster") == 0) {
      layout.Arrange = paPoster;
    }
    ZpPrintDirect(&doc, layout, [&](const std::string&) { std::printf("%s: gedruckt\n", argv[1]); });
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
