// A page of 300 shapes, each drawn through a luminosity soft mask of its own (a radial
// gradient in a group whose box holds the shape), rendered at 150 dpi by "--render" and by
// `mutool draw -r 150`, each as a whole process: CPU time, and the counter "peak_mib" for the
// largest resident size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTools.h"

namespace {

// Builds a one-page PDF in memory, writes it to a temporary path that carries the process id, and
// gives that path to both benchmarks, so the two programs read the same bytes. The static
// initializer does this once, on the first call; later calls only return the path. Measure then
// runs one command line per iteration and takes the time from the usage figures of that process,
// not from the wall clock of the loop.
const std::string& MaskPage() {
  static const std::string path = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(20, 560), uy(20, 740), ur(10, 40), uc(0, 1);
    // Slots 0 to 2 are held for the catalog, the page tree and the page, which are filled last
    // because the page needs the number of the content stream and the finished list of graphics
    // states. An object's number is its index plus one, so the size that add returns is the number
    // of the new object; the first shading becomes object 4.
    std::vector<std::string> objs(3);
    auto add = [&](const std::string& o) {
      objs.push_back(o);
      return objs.size();
    };
    std::string content = "1 1 1 rg 0 0 612 792 re f\n", states;
    char buf[512];
    for (int i = 0; i < 300; ++i) {
      const double x = ux(rng), y = uy(rng), r = ur(rng);
      // The gradient runs from 1 (white) at the centre to 0 (black) at radius r, and without
      // extension nothing is painted beyond the circle. As luminosity, that makes the shape opaque
      // in its middle and fades it out towards the edge.
      std::snprintf(buf, sizeof buf,
                    "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [%.2f %.2f 0 %.2f %.2f %.2f] /Function "
                    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> /Extend [false false] >>",
                    x, y, x, y, r);
      const size_t sh = add(buf);
      const std::string gc = "/Sh sh";
      // The group's box is the square around the circle, the same square the shape fills below.
      // The stream length is taken from gc itself, so the two stay in step if the operator string
      // changes.
      std::snprintf(buf, sizeof buf,
                    "<< /Type /XObject /Subtype /Form /BBox [%.2f %.2f %.2f %.2f] /Group << /S /Transparency /CS "
                    "/DeviceGray >> /Resources << /Shading << /Sh %zu 0 R >> >> /Length %zu >>\nstream\n%s\nendstream",
                    x - r, y - r, x + r, y + r, sh, gc.size(), gc.c_str());
      const size_t g = add(buf);
      std::snprintf(buf, sizeof buf, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %zu 0 R >> >>", g);
      const size_t gs = add(buf);
      states += "/GS" + std::to_string(i) + " " + std::to_string(gs) + " 0 R ";
      // The q and Q pair confines the mask and the fill colour to this one shape.
      std::snprintf(buf, sizeof buf, "q /GS%d gs %.2f %.2f %.2f rg %.2f %.2f %.2f %.2f re f Q\n", i, uc(rng), uc(rng),
                    uc(rng), x - r, y - r, 2 * r, 2 * r);
      content += buf;
    }
    const size_t cont = add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objs[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(cont) +
              " 0 R /Resources << /ExtGState << " + states + ">> >> >>";
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
      // The offset is noted before the object is appended, since the cross-reference table needs
      // the byte where "N 0 obj" starts.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 is the head of the free list, hence one entry more than there are objects: 3 + 300 *
    // 3 + 1 = 904 objects give "0 905".
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
      // Each entry must be exactly 20 bytes, counting the space before the line feed, because
      // readers find entries by multiplication.
      std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
      out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    const std::string p = "/tmp/zefpdf-bench-softmasks-" + std::to_string(::getpid()) + ".pdf";
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void Measure(benchmark::State& state, const std::vector<std::string>& AArgs) {
  double peak = 0;
  for (auto _ : state) {
    const TToolUsage u = ToolUsage(AArgs);
    // A negative CPU time marks a run that failed; the loop has to be left after SkipWithError.
    if (u.Cpu < 0) {
      state.SkipWithError("program not found");
      break;
    }
    // This value counts only because the benchmarks are registered with UseManualTime.
    state.SetIterationTime(u.Cpu);
    peak = std::max(peak, u.PeakMib);
  }
  state.counters["peak_mib"] = peak;
}

void BM_RenderSoftMasks(benchmark::State& state) {
  Measure(state, {ZEF_PROGRAM, "--render", MaskPage(), "1", "/tmp/zefpdf-bench-softmasks-zef.png", "150"});
}
BENCHMARK(BM_RenderSoftMasks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MutoolSoftMasks(benchmark::State& state) {
  Measure(state, {"mutool", "draw", "-r", "150", "-o", "/tmp/zefpdf-bench-softmasks-mu.png", MaskPage()});
}
BENCHMARK(BM_MutoolSoftMasks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
