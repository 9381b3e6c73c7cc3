// Decoding a 4,000 × 3,000 DCT image and a 4,000 × 3,000 Flate RGB image with PNG predictors,
// against poppler's pdfimages on the same files. All times are CPU times (the machine is shared).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "platform/skia/zefSkia.h"

namespace {

// One synthetic picture is encoded twice, as JPEG and as predicted Flate data, and each result is
// wrapped in a small PDF in the temporary folder. The picture and both paths are kept in function
// statics, so they are made on first use, before a timed loop begins. Our decoder then runs in
// this process and pdfimages as a child process on the same file. Both sides hand their own CPU
// seconds to the benchmark, which is why all four are registered with manual time.
constexpr int kW = 4000, kH = 3000;

// A photo-like RGB picture: gradients with texture.
const std::vector<uint8_t>& Picture() {
  static std::vector<uint8_t> px;
  if (!px.empty()) return px;
  px.resize(static_cast<size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / kW);
      p[1] = static_cast<uint8_t>(y * 255 / kH);
      // The largest value is 31 * 4 + 12 = 136, so the byte can't overflow. At x 5, y 3 it is 6 *
      // 4 + 44 % 13 = 29.
      p[2] = static_cast<uint8_t>(((x ^ y) & 31) * 4 + ((x * 7 + y * 3) % 13));
    }
  return px;
}

// A one-page PDF holding the image stream (dictionary entries and data as given).
std::string WritePdf(const std::string& name, const std::string& dict, const std::string& data) {
  const std::string content = "q 400 0 0 300 0 0 cm /Im Do Q";
  // An object's number is its index plus one, and the references between the objects rely on this
  // order. The width and height written here must match kW and kH.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + dict +
          " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    // The offset is taken before the object is appended, so it is the byte position of its "N 0
    // obj" line, as the cross-reference table requires.
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = text.size();
  text += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // A cross-reference entry must be exactly 20 bytes long, including the space before the line
    // feed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    text += line;
  }
  text += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zef-image-bench-" + std::to_string(getpid()) + "-" + name + ".pdf")).string();
  // The temporary stream is closed at the end of this statement, so the file is complete when its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const std::string& DctFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
  const auto& px = Picture();
  for (size_t i = 0, n = static_cast<size_t>(kW) * kH; i < n; ++i) {
    rgba[i * 4] = px[i * 3];
    rgba[i * 4 + 1] = px[i * 3 + 1];
    rgba[i * 4 + 2] = px[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  ISkImage img = TSkImage::MakeRasterCopy(kW, kH, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                          static_cast<size_t>(kW) * 4);
  std::vector<uint8_t> jpeg = img->Encode(TSkEncodedImageFormat::JPEG, 85);
  path = WritePdf("dct", "/Filter /DCTDecode", std::string(jpeg.begin(), jpeg.end()));
  return path;
}

// PNG Paeth predictor on every row, then zlib.
const std::string& FlateFile() {
  static std::string path;
  if (!path.empty()) return path;
  const auto& px = Picture();
  const size_t row = static_cast<size_t>(kW) * 3;
  std::vector<uint8_t> filtered;
  filtered.reserve((row + 1) * kH);
  for (int y = 0; y < kH; ++y) {
    // Each row starts with its filter type, 4 for Paeth, which makes it 12,001 bytes long.
    filtered.push_back(4);
    const uint8_t* cur = &px[y * row];
    const uint8_t* up = y ? &px[(y - 1) * row] : nullptr;
    for (size_t i = 0; i < row; ++i) {
      // Left, upper and upper-left neighbours of the same colour channel, hence three bytes back.
      // Those outside the picture count as 0.
      const int a = i >= 3 ? cur[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // The neighbour closest to a + b - c wins, ties going to a, then b. With a 100, b 110 and c
      // 105 the estimate is 105, so c is chosen and a sample of 108 is stored as 3.
      const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      filtered.push_back(static_cast<uint8_t>(cur[i] - pred));
    }
  }
  uLongf len = compressBound(filtered.size());
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, filtered.data(), filtered.size(), 6);
  // compress2 has set len to the real size. Without the cut, the padding up to the bound would end
  // up in the stream and its length.
  z.resize(len);
  path = WritePdf("flate", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 4000 >>", z);
  return path;
}

double CpuSeconds() {
  // This clock counts all threads of this process but no child processes, so pdfimages is measured
  // in another way.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Decode(benchmark::State& state, const std::string& file) {
  auto doc = TpdfDocument::LoadFromFile(file, "");
  TpdfDict* res = doc->GetPage(0)->Resources();
  TpdfStream* img = doc->ResolveStream(doc->DictDict(res, "XObject")->Values(0));
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    TpdfBitmap b = PdfDecodeImage(doc.get(), img, res);
    // A placeholder counts as failure, so a decode that gave up early isn't reported as a fast
    // one.
    if (b.Placeholder || b.Width != kW) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(b);
    state.SetIterationTime(CpuSeconds() - t0);
  }
}

// pdfimages decoding to PPM in memory-backed /dev/shm, its cheapest output.
void Pdfimages(benchmark::State& state, const std::string& file) {
  const std::string prefix = "/dev/shm/zef-image-bench-" + std::to_string(getpid());
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds({"pdfimages", file, prefix});
    if (cpu < 0) {
      state.SkipWithError("pdfimages not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  // Each pass writes the same numbered file, so one removal at the end is enough.
  std::remove((prefix + "-000.ppm").c_str());
}

void BM_ZefDecodeDct4000x3000(benchmark::State& state) { Decode(state, DctFile()); }
void BM_PdfimagesDct4000x3000(benchmark::State& state) { Pdfimages(state, DctFile()); }
void BM_ZefDecodeFlatePaeth4000x3000(benchmark::State& state) { Decode(state, FlateFile()); }
void BM_PdfimagesFlatePaeth4000x3000(benchmark::State& state) { Pdfimages(state, FlateFile()); }
BENCHMARK(BM_ZefDecodeDct4000x3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PdfimagesDct4000x3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ZefDecodeFlatePaeth4000x3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PdfimagesFlatePaeth4000x3000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
