// One grid track list through the kernel's track code: tokens, repeat() expansion and sizing
// of both axes with content contributions. The first byte picks the available size and gap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 14)) return 0;
  const float available = static_cast<float>(data[0] % 16) * 100;
  const float gap = static_cast<float>(data[0] / 16);
  const std::u16string text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::vector<std::u16string> tokens = ExpandGridTrackList(text, 7, available, gap);
  Check(static_cast<int32_t>(tokens.size()) <= kKernelMaxGridTracks);
  const std::vector<float> mins{10, 0, 300}, maxs{50, 0, 900};
  for (const int32_t count : {0, 3, 40}) {
    const std::vector<float> sizes = SizeGridTracks(text, count, text, mins, maxs, available, gap);
    Check(!sizes.empty() && static_cast<int32_t>(sizes.size()) <= kKernelMaxGridTracks);
    for (const float s : sizes) Check(std::isfinite(s) && s > 0);
  }
  for (const std::u16string& t : tokens) {
    Check(std::isfinite(ResolveGridLength(t, available, 1)));
    Check(std::isfinite(GridTrackMinSize(t, available)));
  }
  return 0;
}
