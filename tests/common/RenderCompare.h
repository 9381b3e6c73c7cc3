// Compares our page images with a reference renderer's PNG output.
#pragma once

#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

struct TImageDiff {
  bool SameSize = false;
  int Width = 0, Height = 0;
  double DifferentFraction = 1;  // pixels differing by more than the threshold in any channel
  std::string Message;
};

// Our RGBA pixels (width × height × 4) against a PNG file; alpha is composited over white.
// ABlur softens both images first (about a 1.5-pixel Gaussian), so that anti-aliasing, sub-pixel
// placement and small differences of glyph shapes do not count.
TImageDiff CompareWithPng(const TBytes& ARgba, int AWidth, int AHeight, const std::string& APngFile,
                          int AThreshold = 32, bool ABlur = false);

// Of the content both peers draw alike (pixels off the white paper in poppler's or MuPDF's PNG
// where the two agree within ALevel, all three images blurred), the share that ours draws
// otherwise: no pixel of ours within one pixel matches poppler's. 0 without such content, -1 when
// an image is unreadable or of another size. A missing card on a light page is a small share of
// the page but much of its content.
double PeerContentShare(const TBytes& ARgba, int AWidth, int AHeight, const std::string& APopplerPng,
                        const std::string& AMutoolPng, int ALevel = 48);

// Renders page APage (zero-based) of the PDF with pdftoppm at ADpi into a PNG; empty on failure.
std::string RenderWithPdftoppm(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix);

// The same with MuPDF's mutool draw; empty on failure.
std::string RenderWithMutool(const std::string& APdf, int APage, int ADpi, const std::string& AOutPrefix);

}  // namespace zef::test
