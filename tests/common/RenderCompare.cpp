#include "tests/common/RenderCompare.h"

#include <cstdlib>

#include "platform/skia/zefSkia.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

TImageDiff CompareWithPng(const TBytes& ARgba, int AWidth, int AHeight, const std::string& APngFile, int AThreshold) {
  TImageDiff d;
  d.Width = AWidth;
  d.Height = AHeight;
  std::string png = ReadText(APngFile);
  ISkImage ref = TSkImage::MakeFromEncoded(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  if (!ref) {
    d.Message = "reference PNG unreadable: " + APngFile;
    return d;
  }
  if (ref->Width() != AWidth || ref->Height() != AHeight) {
    d.Message = "size " + std::to_string(AWidth) + "x" + std::to_string(AHeight) + " vs reference " +
                std::to_string(ref->Width()) + "x" + std::to_string(ref->Height());
    return d;
  }
  d.SameSize = true;
  TBytes rp(static_cast<size_t>(AWidth) * AHeight * 4);
  ref->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rp.data(), static_cast<size_t>(AWidth) * 4, 0, 0,
                  AWidth, AHeight);
  size_t differ = 0;
  const size_t n = static_cast<size_t>(AWidth) * AHeight;
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      int a = ARgba[i * 4 + 3];
      int ours = (ARgba[i * 4 + c] * a + 255 * (255 - a)) / 255;  // over white
      if (std::abs(ours - static_cast<int>(rp[i * 4 + c])) > AThreshold) {
        ++differ;
        break;
      }
    }
  }
  d.DifferentFraction = n ? static_cast<double>(differ) / static_cast<double>(n) : 0;
  return d;
}

std::string RenderWithPdftoppm(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix) {
  std::string page = std::to_string(APage + 1);
  auto r = RunProgram({"pdftoppm", "-r", std::to_string(ADpi), "-png", "-singlefile", "-f", page, "-l", page, APdf,
                       AOutPrefix});
  if (r.ExitCode != 0) return {};
  return AOutPrefix + ".png";
}

std::string RenderWithMutool(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix) {
  const std::string out = AOutPrefix + ".png";
  auto r = RunProgram({"mutool", "draw", "-q", "-r", std::to_string(ADpi), "-o", out, APdf, std::to_string(APage + 1)});
  if (r.ExitCode != 0) return {};
  return out;
}

}  // namespace zef::test
