// Parsing and re-serialising a large synthetic body of PDF objects.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Parser.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

// About 50 MB of typical objects: page dictionaries, arrays of numbers, strings, small streams.
const TBytes& Body() {
  static const TBytes body = [] {
    std::string s;
    // The 2 MiB above the loop's limit leave room for the last object, which may run past it, so
    // the string never has to be reallocated.
    s.reserve(52 << 20);
    for (int i = 1; s.size() < (50u << 20); ++i) {
      s += std::to_string(i) + " 0 obj\n";
      // Object 1 is an array, 2 an information dictionary, 3 a stream and 4 a page, and then the
      // cycle repeats.
      switch (i % 4) {
        case 0:
          s += "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
               "/ProcSet [/PDF /Text] >> /Contents " + std::to_string(i + 1) + " 0 R /Rotate 0 >>";
          break;
        case 1:
          s += "[0.5 1.25 -3 4 5 6 7 8 9 10 11.75 12 (Hello World) <48656C6C6F> /Name#20X true null]";
          break;
        case 2:
          s += "<< /Title (Grüße aus Köln \\(Test\\)) /Author (zefPDF) /CreationDate (D:20260101120000Z) "
               "/Kids [1 0 R 2 0 R 3 0 R 4 0 R] /Count 4 >>";
          break;
        default:
          // The 44 bytes include the first newline after ET; the second one is the line end before
          // endstream.
          s += "<< /Length 44 >>\nstream\nBT /F1 12 Tf 72 712 Td (Hello, world) Tj ET\n\nendstream";
      }
      s += "\nendobj\n";
    }
    return TBytes(s.begin(), s.end());
  }();
  return body;
}

void BM_ParseAndWrite(benchmark::State& state) {
  const TBytes& body = Body();
  for (auto _ : state) {
    TpdfParser p(body, 0);
    TMemoryStream ms;
    // Reserving the input's size up front keeps most buffer growth out of the timing.
    ms.Bytes().reserve(body.size());
    TpdfOutput out(ms);
    int32_t num, gen;
    // Objects are parsed, written and freed one at a time, so the whole body is never held as a
    // tree.
    while (!p.Lexer().AtEnd()) {
      TpdfObjectPtr o = p.ParseIndirect(num, gen);
      o->WriteTo(out);
    }
    benchmark::DoNotOptimize(ms.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseAndWrite)->Unit(benchmark::kMillisecond);

void BM_DictLookup(benchmark::State& state) {
  TpdfDict d;
  const char* keys[] = {"Type", "Parent", "MediaBox", "CropBox", "Resources", "Contents", "Rotate", "Annots",
                        "Group", "Tabs", "StructParents", "UserUnit", "Thumb", "B", "Dur", "Trans", "AA",
                        "Metadata", "PieceInfo", "LastModified"};
  for (const char* k : keys) d.PutInt(k, 1);
  for (auto _ : state) {
    for (const char* k : keys) benchmark::DoNotOptimize(d.Get(k));
    benchmark::DoNotOptimize(d.Get("Missing"));
  }
  // Each pass makes 20 lookups that hit and one that misses. Change the 21 together with the key
  // list.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 21);
}
BENCHMARK(BM_DictLookup);

}  // namespace
