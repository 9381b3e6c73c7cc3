#include "platform/rtl/zefRtl.StrUtils.h"

std::string AdjustLineBreaks(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\r') {
      out += '\n';
      if (i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    } else {
      out += AText[i];
    }
  }
  return out;
}
