// Validating 100 invoices: "--validate" once per file and the same check in one process,
// beside xmllint --schema on the same files (schema part only, also per file and in one run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.Document.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

namespace fs = std::filesystem;

// Measures validation of the same 100 generated invoices in four ways: the program and xmllint
// started once per file, xmllint started once for all files, and the report function called in
// this process. The three variants that start processes share RunCommands, which takes the wall
// time itself and hands it to the benchmark library. The in-process variant uses the library's own
// timing. Files supplies the invoices and writes them on its first call.
const std::string kSchema =
    ZEF_SOURCE_DIR "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd";

// 100 EN 16931 invoices of ten lines each, written once per run.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    const fs::path dir = fs::temp_directory_path() / ("zef-validate-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> out;
    for (int n = 1; n <= 100; ++n) {
      // A new invoice per file; the hundred differ only in Id, so the work per file is nearly the
      // same.
      TeiInvoice I;
      I.GuidelineId = "urn:cen.eu:en16931:2017";
      I.Id = "RE-" + std::to_string(n);
      I.IssueDate = EiParseDate("2024-03-01");
      I.DueDate = EiParseDate("2024-03-31");
      I.Seller->Name = "Verkäufer GmbH";
      I.Seller->VatId = "DE123456789";
      I.Seller->Address->City = "Berlin";
      I.Seller->Address->CountryCode = "DE";
      I.Buyer->Name = "Käufer AG";
      I.Buyer->Address->City = "Wien";
      I.Buyer->Address->CountryCode = "AT";
      for (int l = 1; l <= 10; ++l) {
        TeiInvoiceLine* L = I.AddLine();
        L->Id = std::to_string(l);
        // Quantities 1 to 10 at 12.50 add up to 55 * 12.50 = 687.50 before tax.
        L->Quantity = TeiDecimal::Parse(std::to_string(l));
        L->UnitCode = "C62";
        L->NetPrice = TeiDecimal::Parse("12.50");
        L->ItemName = "Artikel " + std::to_string(l);
        L->VatCategory = "S";
        L->VatRate = TeiDecimal::Parse("19");
      }
      // Called after the last line is added and before writing, so that it works on the complete
      // invoice.
      I.Calculate();
      out.push_back((dir / ("r" + std::to_string(n) + ".xml")).string());
      // Saves to the path just pushed, so the push has to come first.
      EiWriteCii(I, csFull, nullptr)->SaveToFile(out.back());
    }
    return out;
  }();
  return files;
}

// Wall time of shell commands, one per file or one for all.
void RunCommands(benchmark::State& state, const std::function<std::vector<std::string>()>& ACommands) {
  // Building the commands here, ahead of the loop, also keeps the first-time writing of the
  // invoices out of the measurement.
  const std::vector<std::string> commands = ACommands();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Only a result of -1, when no child process could be started, stops the run; a nonzero exit
    // status from the command itself does not.
    for (const std::string& c : commands)
      if (std::system((c + " > /dev/null 2>&1").c_str()) == -1) return state.SkipWithError("no shell");
    // Takes effect only for benchmarks registered with UseManualTime, as the callers of this
    // function are.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_CliValidate100(benchmark::State& state) {
  RunCommands(state, [] {
    std::vector<std::string> c;
    for (const std::string& f : Files()) c.push_back(std::string(ZEF_PROGRAM) + " --validate '" + f + "'");
    return c;
  });
}
BENCHMARK(BM_CliValidate100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_XmllintSchema100Processes(benchmark::State& state) {
  RunCommands(state, [] {
    std::vector<std::string> c;
    for (const std::string& f : Files()) c.push_back("xmllint --noout --schema '" + kSchema + "' '" + f + "'");
    return c;
  });
}
BENCHMARK(BM_XmllintSchema100Processes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ValidationReport100InProcess(benchmark::State& state) {
  std::vector<TBytes> data;
  // The files are read before the loop, so this variant times parsing and checking from memory,
  // without disk access.
  for (const std::string& f : Files()) data.push_back(ReadAllBytes(f));
  for (auto _ : state)
    for (const TBytes& d : data) {
      // A new document per file, so nothing is left over from the previous invoice.
      TzpDocument doc;
      doc.LoadInvoiceXml("r.xml", d);
      benchmark::DoNotOptimize(ZpValidationReport(doc));
    }
}
BENCHMARK(BM_ValidationReport100InProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XmllintSchema100OneProcess(benchmark::State& state) {
  RunCommands(state, [] {
    std::string all = "xmllint --noout --schema '" + kSchema + "'";
    for (const std::string& f : Files()) all += " '" + f + "'";
    // A list with a single command makes RunCommands start one process, which loads the schema
    // once for all 100 files.
    return std::vector<std::string>{all};
  });
}
BENCHMARK(BM_XmllintSchema100OneProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
