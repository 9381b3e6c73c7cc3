/*
 * Measures how far a rendered page departs from PNG files made by other renderers. Two functions
 * run pdftoppm or mutool and return the PNG's path; the two comparisons take such paths together
 * with raw RGBA pixels of the same width and height. Pixels are reduced to three integers each,
 * optionally or always blurred, and then compared channel by channel. One comparison judges every
 * pixel against a single reference, the other only those where two references agree.
 */
#include "tests/common/RenderCompare.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/skia/zefSkia.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

namespace {

// Three passes of a 3 × 3 box over the RGB channels of RGBA pixels: close to a Gaussian of 1.4 pixels.
void Blur(std::vector<int>& APixels, int AWidth, int AHeight) {
  // Each direction reads one buffer and writes the other, so a sum never mixes in values already
  // blurred in the same step.
  std::vector<int> tmp(APixels.size());
  for (int pass = 0; pass < 3; ++pass)
    for (int dir = 0; dir < 2; ++dir) {
      // A lone 255 among zeros becomes 85 in three neighbours after the horizontal step and 28 in
      // a 3 × 3 block after the vertical one. Division rounds down, but a uniform area keeps its
      // value: 3 × 255 / 3 is 255, so blank paper stays exactly white.
      for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
          for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int k = -1; k <= 1; ++k) {
              // Clamping repeats the border pixel, so the page edge does not darken as it would
              // with zeros outside.
              const int xx = dir == 0 ? std::clamp(x + k, 0, AWidth - 1) : x;
              const int yy = dir == 1 ? std::clamp(y + k, 0, AHeight - 1) : y;
              sum += APixels[(static_cast<size_t>(yy) * AWidth + xx) * 3 + c];
            }
            tmp[(static_cast<size_t>(y) * AWidth + x) * 3 + c] = sum / 3;
          }
      APixels.swap(tmp);
    }
}

// RGB of a PNG file, false when unreadable or of another size.
bool ReadPngRgb(const std::string& APngFile, int AWidth, int AHeight, std::vector<int>& ARgb) {
  std::string png = ReadText(APngFile);
  ISkImage ref = TSkImage::MakeFromEncoded(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  // The size must match exactly, as the callers use one pixel index for all images.
  if (!ref || ref->Width() != AWidth || ref->Height() != AHeight) return false;
  TBytes rp(static_cast<size_t>(AWidth) * AHeight * 4);
  ref->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rp.data(), static_cast<size_t>(AWidth) * 4, 0, 0,
                  AWidth, AHeight);
  const size_t n = static_cast<size_t>(AWidth) * AHeight;
  ARgb.assign(n * 3, 0);
  // Unpremultiplied colour is laid over white: black at alpha 128 gives (0 × 128 + 255 × 127) /
  // 255 = 127, and a fully transparent pixel gives 255 whatever its colour.
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) ARgb[i * 3 + c] = (rp[i * 4 + c] * rp[i * 4 + 3] + 255 * (255 - rp[i * 4 + 3])) / 255;
  return true;
}

// AI and BI count pixels, not array elements, and may differ, which lets a pixel be compared with
// a neighbour or with a single fixed colour.
int MaxChannelDiff(const std::vector<int>& A, size_t AI, const std::vector<int>& B, size_t BI) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(A[AI * 3 + c] - B[BI * 3 + c]));
  return d;
}

}  // namespace

double PeerContentShare(const TBytes& ARgba, int AWidth, int AHeight, const std::string& APopplerPng,
                        const std::string& AMutoolPng, int ALevel) {
  std::vector<int> pop, mu;
  if (!ReadPngRgb(APopplerPng, AWidth, AHeight, pop) || !ReadPngRgb(AMutoolPng, AWidth, AHeight, mu)) return -1;
  const size_t n = static_cast<size_t>(AWidth) * AHeight;
  // A buffer that is too short is reported like an unreadable image, before any pixel is read from
  // it.
  if (ARgba.size() < n * 4) return -1;
  std::vector<int> ours(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const int a = ARgba[i * 4 + 3];
      ours[i * 3 + c] = (ARgba[i * 4 + c] * a + 255 * (255 - a)) / 255;
    }
  // One white pixel, compared at index 0 with each peer pixel to tell content from paper.
  const std::vector<int> white(3, 255);
  Blur(ours, AWidth, AHeight);
  Blur(pop, AWidth, AHeight);
  Blur(mu, AWidth, AHeight);
  size_t content = 0, differ = 0;
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * AWidth + x;
      // One peer drawing something is enough here. At level 48 a grey of 200 counts as drawn (255
      // - 200 = 55), while 210 does not (45).
      const bool drawn = MaxChannelDiff(pop, i, white, 0) > ALevel || MaxChannelDiff(mu, i, white, 0) > ALevel;
      // Where the peers disagree there is no reliable reference, so the pixel enters neither
      // count.
      if (!drawn || MaxChannelDiff(pop, i, mu, i) > ALevel) continue;
      ++content;
      bool alike = false;
      // Searching the 3 × 3 neighbourhood forgives a shift of one pixel in any direction. The
      // search stops at the first match; at the border, clamping only tests some pixels twice.
      for (int dy = -1; dy <= 1 && !alike; ++dy)
        for (int dx = -1; dx <= 1 && !alike; ++dx) {
          const int xx = std::clamp(x + dx, 0, AWidth - 1), yy = std::clamp(y + dy, 0, AHeight - 1);
          alike = MaxChannelDiff(ours, static_cast<size_t>(yy) * AWidth + xx, pop, i) <= ALevel;
        }
      differ += alike ? 0 : 1;
    }
  // With 200 content pixels of which 5 have no match, the result is 0.025. The check avoids 0 / 0
  // on a page without shared content.
  return content ? static_cast<double>(differ) / static_cast<double>(content) : 0;
}

TImageDiff CompareWithPng(const TBytes& ARgba, int AWidth, int AHeight, const std::string& APngFile, int AThreshold,
                          bool ABlur) {
  // On both early returns SameSize stays false and DifferentFraction keeps its initial 1, so a
  // failed comparison reads as a complete difference, with the reason in Message.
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
  const size_t n = static_cast<size_t>(AWidth) * AHeight;
  std::vector<int> ours(n * 3), theirs(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const int a = ARgba[i * 4 + 3];
      ours[i * 3 + c] = (ARgba[i * 4 + c] * a + 255 * (255 - a)) / 255;  // over white
      theirs[i * 3 + c] = rp[i * 4 + c];
    }
  if (ABlur) {
    Blur(ours, AWidth, AHeight);
    Blur(theirs, AWidth, AHeight);
  }
  size_t differ = 0;
  // The break counts a pixel once however many channels are off, so the fraction is one of pixels
  // and cannot exceed 1. A difference equal to AThreshold still passes.
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(ours[i * 3 + c] - theirs[i * 3 + c]) > AThreshold) {
        ++differ;
        break;
      }
  d.DifferentFraction = n ? static_cast<double>(differ) / static_cast<double>(n) : 0;
  return d;
}

std::string RenderWithPdftoppm(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix) {
  // pdftoppm numbers pages from 1, so APage 0 becomes "1"; giving it as both first and last page
  // renders just that one.
  std::string page = std::to_string(APage + 1);
  auto r = RunProgram({"pdftoppm", "-r", std::to_string(ADpi), "-png", "-singlefile", "-f", page, "-l", page, APdf,
                       AOutPrefix});
  if (r.ExitCode != 0) return {};
  // With -singlefile pdftoppm adds only the extension to the prefix and no page number, which
  // makes the name predictable.
  return AOutPrefix + ".png";
}

std::string RenderWithMutool(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix) {
  // mutool takes the full output name, so the extension is added beforehand; it also selects the
  // PNG format.
  const std::string out = AOutPrefix + ".png";
  auto r = RunProgram({"mutool", "draw", "-q", "-r", std::to_string(ADpi), "-o", out, APdf, std::to_string(APage + 1)});
  if (r.ExitCode != 0) return {};
  return out;
}

}  // namespace zef::test
