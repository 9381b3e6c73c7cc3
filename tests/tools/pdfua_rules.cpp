// Prints one line per given file: the path, a tab and the rule ids our validator files for it
// (PDF/UA-2 for a file below a folder named "PDF_UA-2" or, outside one named for a part, for a
// file that claims part 2; else PDF/UA-1), comma-separated ("-" for none), or "Fehler: " and
// the error. Exit code 1 when a file could not be checked, 2 without arguments.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zefpdf_pdfua_rules FILE...\n");
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    std::string line;
    try {
      auto doc = TpdfDocument::LoadFromFile(argv[i]);
      int32_t part = 0;
      bool ua2 = PdfClaimedUA(doc.get(), part) && part == 2;
      // A folder named for a part (as "PDF_UA-1" in a test suite) decides over the claim.
      for (std::filesystem::path dir = std::filesystem::path(argv[i]).parent_path(); dir.has_filename(); dir = dir.parent_path())
        if (dir.filename() == "PDF_UA-1" || dir.filename() == "PDF_UA-2") {
          ua2 = dir.filename() == "PDF_UA-2";
          break;
        }
      for (const TpdfAIssue& issue : ua2 ? PdfValidateUA2(doc.get()) : PdfValidateUA1(doc.get()))
        line += (line.empty() ? "" : ",") + issue.Rule();
      if (line.empty()) line = "-";
    } catch (const std::exception& e) {
      line = std::string("Fehler: ") + e.what();
      std::replace(line.begin(), line.end(), '\n', ' ');
      rc = 1;
    }
    std::printf("%s\t%s\n", argv[i], line.c_str());
  }
  return rc;
}
