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

std::string StringReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo) {
  if (AFrom.empty()) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  size_t pos = 0;
  for (size_t hit = AText.find(AFrom); hit != std::string_view::npos; hit = AText.find(AFrom, pos)) {
    out.append(AText.substr(pos, hit - pos));
    out.append(ATo);
    pos = hit + AFrom.size();
  }
  out.append(AText.substr(pos));
  return out;
}
