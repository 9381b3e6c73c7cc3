/*
 * Builds new strings from text views, while SplitAt returns views that stay valid as long as the
 * caller's text does.
 */
#include "platform/rtl/zefRtl.StrUtils.h"

std::string AdjustLineBreaks(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\r') {
      out += '\n';
      // Skips the LF of a pair, so "a\r\nb\rc" gives "a\nb\nc".
      if (i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    } else {
      out += AText[i];
    }
  }
  return out;
}

std::string ConcatText(std::initializer_list<std::string_view> AParts) {
  size_t n = 0;
  for (std::string_view p : AParts) n += p.size();
  std::string r;
  r.reserve(n);
  for (std::string_view p : AParts) r.append(p);
  return r;
}

std::string StringReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo) {
  // An empty search text would be found at every position without moving on, so the text is
  // returned unchanged.
  if (AFrom.empty()) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  size_t pos = 0;
  for (size_t hit = AText.find(AFrom); hit != std::string_view::npos; hit = AText.find(AFrom, pos)) {
    out.append(AText.substr(pos, hit - pos));
    out.append(ATo);
    // The search resumes behind the hit, so inserted text is not searched again: "aaa" with "aa"
    // to "a" gives "aa".
    pos = hit + AFrom.size();
  }
  out.append(AText.substr(pos));
  return out;
}

std::vector<std::string_view> SplitAt(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = AText.find(ASeparator, start);
    parts.push_back(AText.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}
