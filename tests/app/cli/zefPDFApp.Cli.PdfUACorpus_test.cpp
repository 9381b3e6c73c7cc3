// "--pdfua" says what the validators say: over the veraPDF corpus's PDF/UA folders (read in
// place), the command's verdict and the clauses it names equal the engine's on the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_PdfUACorpus_test {

namespace fs = std::filesystem;

const std::string kCorpus = "/work/shared/data/verapdf-dev";

TEST(CliPdfUACorpus, VerdictsAndClausesAreTheEngines) {
  ZEF_REQUIRE(fs::is_directory(kCorpus), kCorpus);
  int compared = 0, withFindings = 0;
  for (const char* variant : {"PDF_UA-1", "PDF_UA-2"}) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(kCorpus) / variant))
      if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // Every third file keeps the run short; pass and fail files alternate in the sorted list.
    for (size_t i = 0; i < files.size(); i += 3) {
      const fs::path& f = files[i];
      std::vector<TpdfAIssue> issues;
      bool loaded = true;
      try {
        auto doc = TpdfDocument::LoadFromFile(f.string());
        auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
        int32_t part = 0;
        if (!PdfClaimedUA(saved.get(), part) || part != 2) part = 1;
        issues = part == 2 ? PdfValidateUA2(saved.get()) : PdfValidateUA1(saved.get());
      } catch (const std::exception&) {
        loaded = false;
      }
      const zef::test::TRunResult r = zef::test::RunProgram({zef::test::ProgramPath(), "--pdfua", f.string()});
      ++compared;
      if (!loaded) {
        EXPECT_EQ(r.ExitCode, 1) << f;
        EXPECT_NE(r.Output.find("Fehler: "), std::string::npos) << f << "\n" << r.Output;
        continue;
      }
      EXPECT_EQ(r.ExitCode, issues.empty() ? 0 : 1) << f << "\n" << r.Output;
      if (!issues.empty()) ++withFindings;
      for (const TpdfAIssue& issue : issues) {
        const std::string rule = issue.Rule();
        const std::string clause = rule.substr(0, rule.find('-'));
        EXPECT_NE(r.Output.find("\n" + clause + ":"), std::string::npos) << f << ": " << rule << "\n" << r.Output;
      }
    }
  }
  EXPECT_GT(compared, 60);
  EXPECT_GT(withFindings, 20);
}

}  // namespace zefPDFApp_Cli_PdfUACorpus_test
