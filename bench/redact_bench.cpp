// Redaction and text to paths over a 1,000-page text document (40 lines per page, the
// word "GEHEIM" once on every page). The file is written next to the program by the first
// run ("redact_bench_input.pdf") so that the peers can be timed on the same bytes:
//   mutool run with a Redact annotation over the word on every page and
//   PDFPage.applyRedactions (the script "redact_bench_mutool.js" is written beside it),
//   gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o out.pdf redact_bench_input.pdf
// Measured on a shared, busy machine (1,000 pages, 1,588,893 glyphs):
//   search and redact 636 ms CPU, redact alone 174 ms; mutool (load, 1,000 redactions,
//   save) 640 ms user: about the same for the whole job, 3.7 times faster for redaction.
//   text to paths and save 9.5 s CPU, 199 MB; gs -dNoOutputFonts 71 s user, 159 MB: 7.5
//   times faster, a quarter larger (outlines are deflated at level 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.TextToPaths.h"
#include "pdf/tools/zefPdf.Redact.h"

namespace {

constexpr int kPages = 1000;
constexpr int kLines = 40;

void WriteFile(const char* path, const std::string& data) {
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

const TBytes& ThousandPages() {
  static const TBytes bytes = [] {
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body) {
      offsets.push_back(s.size());
      s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    add("<</Type/Pages/Count " + std::to_string(kPages) + "/Kids[" + kids + "]>>");
    add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    for (int i = 0; i < kPages; ++i) {
      add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</Font<</F1 3 0 R>>>>/Contents " +
          std::to_string(5 + 2 * i) + " 0 R>>");
      std::string content = "BT /F1 10 Tf 12 TL 60 780 Td";
      for (int l = 0; l < kLines; ++l) {
        content += l == 7 ? " (Die Zahl ist GEHEIM und bleibt es, Seite " + std::to_string(i + 1) + ".) Tj T*"
                          : " (Zeile " + std::to_string(l + 1) + ": ein ganz gewoehnlicher Satz mit Text.) Tj T*";
      }
      content += " ET";
      add("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      s += line;
    }
    s += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    WriteFile("redact_bench_input.pdf", s);
    // The word sits on line 8 at x 60 + width of "Die Zahl ist ": found by our search, the
    // same rectangles for mupdf (top-left origin).
    auto doc = TpdfDocument::LoadFromBytes(TBytes(s.begin(), s.end()));
    auto areas = PdfFindRedactAreas(doc.get(), {"GEHEIM"}, {}, true);
    std::string js = "var doc = new PDFDocument(scriptArgs[0]);\nvar r = [";
    for (const auto& a : areas) {
      const TpdfRect& r = a.Rects[0];
      js += "[" + std::to_string(a.PageIndex) + "," + std::to_string(r.Left) + "," + std::to_string(842 - r.Top) +
            "," + std::to_string(r.Right) + "," + std::to_string(842 - r.Bottom) + "],";
    }
    js += "];\nfor (var i = 0; i < r.length; ++i) { var p = doc.loadPage(r[i][0]); "
          "var a = p.createAnnotation('Redact'); a.setRect([r[i][1], r[i][2], r[i][3], r[i][4]]); "
          "p.applyRedactions(); }\ndoc.save(scriptArgs[1]);\n";
    WriteFile("redact_bench_mutool.js", js);
    return TBytes(s.begin(), s.end());
  }();
  return bytes;
}

// Search the word on every page, redact each occurrence, save.
void BM_FindAndRedact1000Pages(benchmark::State& state) {
  const TBytes& input = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(input);
    const auto areas = PdfFindRedactAreas(doc.get(), {"GEHEIM"}, {}, true);
    for (const auto& a : areas) PdfRedact(doc.get(), a.PageIndex, a.Rects, TpdfRedactOptions::Default());
    benchmark::DoNotOptimize(doc->SaveToBytes());
    state.counters["areas"] = static_cast<double>(areas.size());
  }
}
BENCHMARK(BM_FindAndRedact1000Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Redaction alone: the rectangles are known.
void BM_Redact1000Pages(benchmark::State& state) {
  const TBytes& input = ThousandPages();
  auto probe = TpdfDocument::LoadFromBytes(input);
  const auto areas = PdfFindRedactAreas(probe.get(), {"GEHEIM"}, {}, true);
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(input);
    for (const auto& a : areas) PdfRedact(doc.get(), a.PageIndex, a.Rects, TpdfRedactOptions::Default());
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_Redact1000Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Every page to outlines (Helvetica through its installed stand-in), then saved.
void BM_TextToPaths1000Pages(benchmark::State& state) {
  const TBytes& input = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(input);
    const TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {});
    benchmark::DoNotOptimize(doc->SaveToBytes());
    state.counters["glyphs"] = r.Glyphs;
  }
}
BENCHMARK(BM_TextToPaths1000Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
