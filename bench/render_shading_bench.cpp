// Transparency and smooth shading pages: our renderer against mutool draw at 72 dpi on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Object numbers follow the order of Add calls: Offsets[k] holds the byte position of object k +
// 1, and callers rely on the first two calls taking numbers 1 and 2.
struct TWriter {
  std::string Out = "%PDF-1.7\n";
  std::vector<size_t> Offsets;
  // The offset is recorded before the text is appended, so it points at the object's header, and
  // the size after the push is the new object's number, starting at 1.
  int Add(const std::string& body) {
    Offsets.push_back(Out.size());
    Out += std::to_string(Offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    return static_cast<int>(Offsets.size());
  }
  // Length counts the data bytes alone, without the newline put before endstream. Data may hold
  // zero bytes, since its size comes from the string.
  int Stream(const std::string& dict, const std::string& data) {
    return Add("<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream");
  }
  std::string Finish() {
    size_t xref = Out.size();
    // The count is one more than the objects written because entry 0 heads the free list.
    Out += "xref\n0 " + std::to_string(Offsets.size() + 1) + "\n0000000000 65535 f \n";
    char buf[32];
    for (size_t o : Offsets) {
      // Each entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
      // letter, a space and the newline.
      std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
      Out += buf;
    }
    Out += "trailer\n<< /Size " + std::to_string(Offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return Out;
  }
};

// A page from its content and resources (objects 1 and 2 are the catalog and page tree).
void Page(TWriter& w, std::vector<int>& pages, const std::string& content, const std::string& res) {
  int c = w.Stream("", content);
  pages.push_back(w.Add("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(c) +
                        " 0 R /Resources " + res + ">>"));
}

const std::string kGs = "/ExtGState <</A <</ca 0.9 /BM /Multiply>>>>";

// Form number n of a chain of group forms, each drawing a square and the next; returns the first.
int GroupChain(TWriter& w, int count, double x, double y, double size) {
  int next = 0;
  // Built from the innermost form outwards, because a form has to name the number of the one it
  // draws. The innermost sees next as 0 and gets no XObject entry; the last one written, i = 0, is
  // the largest square.
  for (int i = count - 1; i >= 0; --i) {
    // Squares shrink linearly around a common centre: with size 95 and count 25, i = 0 gives 95
    // and i = 24 gives 3.8.
    const double s = size * (count - i) / count;
    char rect[96];
    std::snprintf(rect, sizeof rect, "%.3f %.3f %.3f %.3f re f", x + (size - s) / 2, y + (size - s) / 2, s, s);
    std::string content = "/A gs " + std::to_string((i % 7) / 7.0).substr(0, 5) + " 0.5 0.8 rg " + rect;
    std::string res = "<<" + kGs;
    if (next) {
      content += " /X Do";
      res += " /XObject <</X " + std::to_string(next) + " 0 R>>";
    }
    next = w.Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group <</S /Transparency>> /Resources " +
                        res + ">>",
                    content);
  }
  return next;
}

std::string MakeDocument() {
  TWriter w;
  w.Add("<</Type /Catalog /Pages 2 0 R>>");
  // Holds number 2 so that pages can name their parent before the list of kids is known.
  w.Add("");  // the page tree, written at the end
  std::vector<int> pages;
  // 1: one chain of 1,000 nested groups.
  int chain = GroupChain(w, 1000, 20, 150, 555);
  Page(w, pages, "/A gs /X Do", "<<" + kGs + " /XObject <</X " + std::to_string(chain) + " 0 R>>>>");
  // 2: 1,000 groups as 40 chains of 25.
  std::string content, xo;
  for (int k = 0; k < 40; ++k) {
    // Five columns by eight rows: k = 39 starts at 468, 720, and its largest square ends at 563,
    // 815, inside the page.
    int f = GroupChain(w, 25, 20 + (k % 5) * 112, 20 + (k / 5) * 100, 95);
    content += "/A gs /X" + std::to_string(k) + " Do\n";
    xo += "/X" + std::to_string(k) + " " + std::to_string(f) + " 0 R ";
  }
  Page(w, pages, content, "<<" + kGs + " /XObject <<" + xo + ">>>>");
  // 3: a Coons patch mesh of 100 × 100 patches over the page, 16-bit coordinates, 8-bit RGB.
  std::string mesh;
  auto put16 = [&](double v, double lo, double hi) {
    // Scales to 0..65535 with rounding, stored high byte first: 297.5 in 0..595 becomes 32768,
    // bytes 128 and 0. Nothing is clamped, so v must lie within lo..hi.
    const auto q = static_cast<unsigned>((v - lo) / (hi - lo) * 65535 + 0.5);
    mesh += static_cast<char>(q >> 8);
    mesh += static_cast<char>(q & 255);
  };
  const int n = 100;
  const double pw = 555.0 / n, ph = 800.0 / n;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x0 = 20 + i * pw, y0 = 20 + j * ph, x1 = x0 + pw, y1 = y0 + ph;
      const double bx = pw / 4, by = ph / 4;
      // Edge flag 0 starts an independent patch, which needs all twelve points and four colours: 1
      // + 48 + 12 = 61 bytes.
      mesh += '\0';
      // Boundary from (x0,y0) up the left side, along the top, down the right, back along the bottom.
      const double pts[12][2] = {{x0, y0}, {x0 + bx, y0 + ph / 3}, {x0 - bx, y0 + 2 * ph / 3}, {x0, y1},
                                 {x0 + pw / 3, y1 + by}, {x0 + 2 * pw / 3, y1 - by}, {x1, y1},
                                 {x1 + bx, y1 - ph / 3}, {x1 - bx, y0 + ph / 3}, {x1, y0},
                                 {x0 + 2 * pw / 3, y0 - by}, {x0 + pw / 3, y0 + by}};
      for (const auto& p : pts) {
        put16(p[0], 0, 595);
        put16(p[1], 0, 842);
      }
      for (int c = 0; c < 4; ++c) {
        // The mask wraps the sum into a byte: i = 99, c = 3 gives 252 + 120 = 372, stored as 116.
        mesh += static_cast<char>((i * 255 / n + c * 40) & 255);
        mesh += static_cast<char>((j * 255 / n) & 255);
        mesh += static_cast<char>(((i + j) * 2 + c * 60) & 255);
      }
    }
  // The first four Decode numbers must match the ranges passed to put16, or the mesh would be
  // scaled wrongly.
  int sh = w.Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8"
                    " /BitsPerFlag 8 /Decode [0 595 0 842 0 1 0 1 0 1]",
                    mesh);
  Page(w, pages, "/S sh", "<</Shading <</S " + std::to_string(sh) + " 0 R>>>>");
  std::string kids;
  for (int p : pages) kids += std::to_string(p) + " 0 R ";
  // Repoints object 2 from its placeholder to the text appended next, so this must run before the
  // append and before Finish writes the table.
  w.Offsets[1] = w.Out.size();
  w.Out += "2 0 obj\n<</Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "]>>\nendobj\n";
  return w.Finish();
}

const std::string& DocumentPath() {
  // The static initialiser runs once, so both benchmarks read the same file; the process id keeps
  // concurrent runs apart.
  static std::string path = [] {
    std::string p = "/tmp/zefpdf_render_shading_bench_" + std::to_string(getpid()) + ".pdf";
    std::string d = MakeDocument();
    WriteAllBytes(p, TBytes(d.begin(), d.end()));
    return p;
  }();
  return path;
}

void BM_ZefRender(benchmark::State& state) {
  // Loaded outside the loop, so parsing done here is not timed.
  auto doc = TpdfDocument::LoadFromFile(DocumentPath(), "");
  const auto page = static_cast<int32_t>(state.range(0));
  std::vector<std::string> warnings;
  for (auto _ : state) {
    // Cleared each time so the counter reports the last iteration's warnings, not a running sum.
    warnings.clear();
    ISkImage img = PdfRenderPageToImage(doc.get(), page, &warnings, 1);
    benchmark::DoNotOptimize(img.get());
  }
  state.counters["warnings"] = static_cast<double>(warnings.size());
}
BENCHMARK(BM_ZefRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// mutool renders without writing an image when no output is named; its process start is included.
void BM_MutoolDraw(benchmark::State& state) {
  // Page arguments count from 0 here and from 1 in mutool. Building the command first also keeps
  // writing the document out of the timing.
  const std::string cmd = "mutool draw -q -r 72 " + DocumentPath() + " " + std::to_string(state.range(0) + 1);
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("mutool draw failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
}
BENCHMARK(BM_MutoolDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
