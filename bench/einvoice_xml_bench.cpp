// Invoice XML: parsing and writing a generated 20 MB CII-shaped file, beside xmllint
// reading (--noout) and re-indenting (--format) the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

// Measures parsing and serialising of a large generated CII invoice and runs xmllint on the same
// text for comparison. MakeCii builds the text, Cii keeps it in memory for the in-process
// benchmarks, and CiiFile puts it on disk for the external tool. RunTool holds the timing loop
// that both xmllint benchmarks share. The namespace constants serve the generated text and the
// serialiser's prefixes alike, so the two must stay in step.
const char* kRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char* kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
const char* kUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";

// Grows the text line item by line item until it reaches the target, then closes the open
// elements, so the result ends slightly above targetBytes. The running number goes into the line
// id, the note and the article number, which makes those texts differ between items, and the
// escaped ampersand gives the parser an entity to resolve in each one.
std::string MakeCii(size_t targetBytes) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice xmlns:rsm=\"" +
                  std::string(kRsm) + "\" xmlns:ram=\"" + kRam + "\" xmlns:udt=\"" + kUdt + "\">\n";
  x += "  <rsm:ExchangedDocument>\n    <ram:ID>RE-2024-0001</ram:ID>\n    <ram:TypeCode>380</ram:TypeCode>\n"
       "    <ram:IssueDateTime><udt:DateTimeString format=\"102\">20240115</udt:DateTimeString></ram:IssueDateTime>\n"
       "  </rsm:ExchangedDocument>\n  <rsm:SupplyChainTradeTransaction>\n";
  for (int i = 1; x.size() < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    x += "    <ram:IncludedSupplyChainTradeLineItem>\n"
         "      <ram:AssociatedDocumentLineDocument><ram:LineID>" + n + "</ram:LineID>"
         "<ram:IncludedNote><ram:Content>Lieferung &amp; Montage, Pos. " + n + "</ram:Content></ram:IncludedNote>"
         "</ram:AssociatedDocumentLineDocument>\n"
         "      <ram:SpecifiedTradeProduct><ram:SellerAssignedID>ART-" + n + "</ram:SellerAssignedID>"
         "<ram:Name>Schraube M8 × 40, verzinkt</ram:Name></ram:SpecifiedTradeProduct>\n"
         "      <ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>9.99</ram:ChargeAmount>"
         "</ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>\n"
         "      <ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"H87\">3</ram:BilledQuantity>"
         "</ram:SpecifiedLineTradeDelivery>\n"
         "      <ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode>"
         "<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent>"
         "</ram:ApplicableTradeTax><ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>29.97"
         "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>\n"
         "    </ram:IncludedSupplyChainTradeLineItem>\n";
  }
  x += "  </rsm:SupplyChainTradeTransaction>\n</rsm:CrossIndustryInvoice>\n";
  return x;
}

// Generated on the first call and kept until the program ends, so references and views into it
// stay valid across benchmarks.
const std::string& Cii() {
  static const std::string x = MakeCii(20u << 20);
  return x;
}

// The file that xmllint reads, written once per run.
const std::string& CiiFile() {
  // The initialiser runs on the first call only, so both xmllint benchmarks read one file.
  static const std::string path = [] {
    char tmpl[] = "/tmp/zef-einvoice-bench-XXXXXX";
    // mkstemp creates the file and writes its real name over the X characters in tmpl; that name
    // is what the lambda returns.
    const int fd = mkstemp(tmpl);
    const std::string& x = Cii();
    if (fd >= 0) {
      (void)!write(fd, x.data(), x.size());
      close(fd);
    }
    std::atexit([] { unlink(CiiFile().c_str()); });
    return std::string(tmpl);
  }();
  return path;
}

void BM_ParseCii20MB(benchmark::State& state) {
  const std::string& x = Cii();
  // A view of the shared text, not a copy, so the loop times the parser without a 20 MB copy of
  // the input made here.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(x.data()), x.size());
  for (auto _ : state) benchmark::DoNotOptimize(TeiXmlDocument::Parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_ParseCii20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SerialiseCii20MB(benchmark::State& state) {
  // Parsed once ahead of the loop; the rounds time only the writing of the finished tree.
  auto doc = TeiXmlDocument::ParseString(Cii());
  // Binds the same three prefixes as the generated text, before the first save, so every round
  // serialises under the same declarations.
  doc->DeclarePrefix("rsm", kRsm);
  doc->DeclarePrefix("ram", kRam);
  doc->DeclarePrefix("udt", kUdt);
  for (auto _ : state) benchmark::DoNotOptimize(doc->SaveToString(true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Cii().size()));
}
BENCHMARK(BM_SerialiseCii20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void RunTool(benchmark::State& state, const std::string& command) {
  // Fetched before the loop, because the first call generates and writes the file, which must not
  // fall into a timed round.
  const std::string& file = CiiFile();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The shell joins the command, the quoted path and the redirection; dropping the output keeps
    // terminal or disk writing out of the comparison.
    const int rc = std::system((command + " '" + file + "' > /dev/null").c_str());
    // Wall time around the child process, shell start included. Both registrations need
    // UseManualTime for this value to be used; the CPU time of this process would miss the tool's
    // work.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) state.SkipWithError("xmllint failed or is missing");
  }
}

// Reads and checks the file without printing it, the counterpart to BM_ParseCii20MB.
void BM_XmllintNoout20MB(benchmark::State& state) { RunTool(state, "xmllint --noout"); }
BENCHMARK(BM_XmllintNoout20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Parses and writes the text out again, so it compares with parsing and serialising together, not
// with BM_SerialiseCii20MB alone.
void BM_XmllintFormat20MB(benchmark::State& state) { RunTool(state, "xmllint --format"); }
BENCHMARK(BM_XmllintFormat20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
