// The comparison of a hybrid invoice's XML values with its visible pages: EiPdfConsistency of a
// 50-page invoice with 40 lines per page (layout extraction and the search of 2,000 line
// amounts and the header values), and EiCheckConsistency alone on the extracted layout.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchPdf.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "pdf/core/zefPdf.Document.h"

namespace {

// Generates a PDF and an invoice model that agree with each other, then times the comparison
// between them. Amount is the link: both builders call it with the same running index, so each
// line amount of the model is printed on some page. The first benchmark extracts the layout in
// each pass, the second extracts it once beforehand.
constexpr int kPages = 50;
constexpr int kRows = 40;

// Steps of 7 keep the amounts distinct: 0 gives "100,25", 1 gives "107,50" and the last index,
// 1999, gives "14093,50".
std::string Amount(int i) { return std::to_string(100 + i * 7) + "," + (i % 2 ? "50" : "25"); }

std::string MakeDocument() {
  TBenchPdf pdf;
  pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // The references rely on objects being numbered from 1 in the order they are added. Catalog,
  // page tree and font take 1 to 3, so page p is object 4 + 2p and its content 5 + 2p. Another
  // object added before the pages would shift them all.
  for (int p = 0; p < kPages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  pdf.Add("<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids +
          "] /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
  pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int p = 0; p < kPages; ++p) {
    // With a leading of 14 from y = 800, the 40 rows end at 240 and the total line sits at 226,
    // still on the page.
    std::string c = "BT /F1 9 Tf 14 TL 50 800 Td (Rechnung RE-2024-0815 vom 05.03.2024 Muster GmbH) Tj T*\n";
    for (int r = 0; r < kRows; ++r) {
      // Row 0 of page 1 gets index 40, the same index that MakeInvoice uses for that line.
      const int i = p * kRows + r;
      c += "(" + std::to_string(i + 1) + " Artikel Nr. " + std::to_string(4711 + i) + " 1 Stk " + Amount(i) + ") Tj T*\n";
    }
    c += "(Summe netto 1.234,50 EUR) Tj T*\nET";
    pdf.Add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
    pdf.Add("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  return pdf.Finish();
}

std::unique_ptr<TeiInvoice> MakeInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = "RE-2024-0815";
  inv->IssueDate = EiParseDate("2024-03-05");
  inv->Seller->Name = "Muster GmbH";
  inv->TaxExclusiveAmount = TeiDecimal::Parse("1234.50");
  for (int i = 0; i < kPages * kRows; ++i) {
    std::string a = Amount(i);
    // The page shows a decimal comma, while the parser gets "100.25". The index is valid because
    // Amount puts a comma in every value.
    a[a.find(',')] = '.';
    inv->AddLine()->NetAmount = TeiDecimal::Parse(a);
  }
  return inv;
}

void BM_PdfConsistency50Pages(benchmark::State& state) {
  const std::string bytes = MakeDocument();
  auto doc = TpdfDocument::LoadFromBytes(TBytes(bytes.begin(), bytes.end()), "");
  const auto inv = MakeInvoice();
  for (auto _ : state) {
    const TeiConsistencyReport r = EiPdfConsistency(doc.get(), *inv);
    // Any item that is not csSame marks the run as failed, so a time is not reported for a
    // comparison that missed values.
    if (r.Count(csSame) != static_cast<int32_t>(r.Items.size())) state.SkipWithError("values not found");
    benchmark::DoNotOptimize(r.Items.data());
  }
}
BENCHMARK(BM_PdfConsistency50Pages)->Unit(benchmark::kMillisecond);

void BM_CheckConsistency50Pages(benchmark::State& state) {
  const std::string bytes = MakeDocument();
  auto doc = TpdfDocument::LoadFromBytes(TBytes(bytes.begin(), bytes.end()), "");
  const auto layout = EiPdfLayout(doc.get());
  const auto inv = MakeInvoice();
  TeiExtractedInvoice draft;
  for (auto _ : state) benchmark::DoNotOptimize(EiCheckConsistency(inv.get(), layout.get(), &draft).Items.size());
}
BENCHMARK(BM_CheckConsistency50Pages)->Unit(benchmark::kMillisecond);

}  // namespace
