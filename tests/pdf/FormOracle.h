// Independent readers of forms for the form tests: qpdf, poppler, mupdf and pypdf.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test {

// A binary PPM (P6) page image.
struct TPpm {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  bool Ok() const { return Width > 0 && Height > 0 && Rgb.size() == size_t(Width) * size_t(Height) * 3; }
};

inline TPpm ReadPpm(const std::string& APath) {
  TPpm img;
  std::ifstream in(APath, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.Width >> img.Height >> maxval;
  if (magic != "P6" || maxval != 255) return {};
  in.get();
  img.Rgb.resize(size_t(img.Width) * size_t(img.Height) * 3);
  in.read(reinterpret_cast<char*>(img.Rgb.data()), static_cast<std::streamsize>(img.Rgb.size()));
  if (!in) return {};
  return img;
}

// Page APage (zero-based) rendered by pdftoppm at ADpi; extra options such as
// "-hide-annotations" come first.
inline TPpm RenderPpm(const std::string& APdf, int APage, int ADpi, const std::string& AOut,
                      const std::vector<std::string>& AExtra = {}) {
  std::vector<std::string> argv{"pdftoppm"};
  argv.insert(argv.end(), AExtra.begin(), AExtra.end());
  const std::string p = std::to_string(APage + 1);
  for (const std::string& a : {std::string("-f"), p, std::string("-l"), p, std::string("-r"), std::to_string(ADpi),
                                std::string("-singlefile"), APdf, AOut})
    argv.push_back(a);
  if (RunProgram(argv).ExitCode != 0) return {};
  return ReadPpm(AOut + ".ppm");
}

// Bounding box (in pixels, y down) of the pixels that differ by more than AThreshold.
struct TDiffBox {
  int Count = 0;
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};

inline TDiffBox DiffBox(const TPpm& A, const TPpm& B, int AThreshold = 40) {
  TDiffBox box;
  if (A.Width != B.Width || A.Height != B.Height) return box;
  for (int y = 0; y < A.Height; ++y)
    for (int x = 0; x < A.Width; ++x) {
      const size_t i = (size_t(y) * size_t(A.Width) + size_t(x)) * 3;
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs |= std::abs(int(A.Rgb[i + c]) - int(B.Rgb[i + c])) > AThreshold;
      if (!differs) continue;
      ++box.Count;
      box.Left = std::min(box.Left, x);
      box.Right = std::max(box.Right, x);
      box.Top = std::min(box.Top, y);
      box.Bottom = std::max(box.Bottom, y);
    }
  return box;
}

// Share of pixels that differ by more than AThreshold; 1 for different sizes.
inline double DiffFraction(const TPpm& A, const TPpm& B, int AThreshold = 64) {
  if (!A.Ok() || A.Width != B.Width || A.Height != B.Height) return 1;
  return double(DiffBox(A, B, AThreshold).Count) / (double(A.Width) * A.Height);
}

// qpdf --check: exit code 0 and no warning.
inline void ExpectQpdfClean(const std::string& APdf) {
  TRunResult r = RunProgram({"qpdf", "--check", APdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output.find("WARNING"), std::string::npos) << r.Output;
}

// Runs Python code with the PDF path as sys.argv[1].
inline TRunResult Python(const std::string& ACode, const std::string& APdf) {
  return RunProgram({"/usr/bin/python3", "-c", ACode, APdf});
}

}  // namespace zef::test
