// The box a browser gives the alternative text of a picture that cannot load: the broken-image
// icon floated at its start, the words beside it while a line overlaps it, below it after.
#pragma once

#include <algorithm>
#include <string_view>

struct THtmlAltTextFlow {
  float Height = 0;       // at least the icon's side
  float LastLineTop = 0;  // top of the last line of words
  float MinWidth = 0;     // the icon or the widest word
  float MaxWidth = 0;     // the icon and all the text on one line
};

// AMeasure(text) is the width of a text in the picture's font; lines are ALineHeight high. The
// work is linear in the text: a word is measured at most twice (again on the line it moves to).
template <typename TMeasure>
THtmlAltTextFlow FlowHtmlAltText(std::u16string_view AAlt, float AWidth, float ALineHeight, float AIconSide,
                                 TMeasure&& AMeasure) {
  THtmlAltTextFlow r;
  const float line = ALineHeight > 0 ? ALineHeight : 0;
  r.Height = std::max(AIconSide, line);
  r.MinWidth = r.MaxWidth = AIconSide;
  while (!AAlt.empty() && AAlt.front() <= u' ') AAlt.remove_prefix(1);
  while (!AAlt.empty() && AAlt.back() <= u' ') AAlt.remove_suffix(1);
  if (AAlt.empty()) return r;
  r.MaxWidth = AIconSide + std::max(0.0f, AMeasure(AAlt));
  float widest = 0;
  for (size_t at = 0; at < AAlt.size();) {
    size_t end = at;
    while (end < AAlt.size() && AAlt[end] > u' ') ++end;
    if (end > at) widest = std::max(widest, AMeasure(AAlt.substr(at, end - at)));
    at = end + 1;
  }
  r.MinWidth = std::max(AIconSide, widest);
  if (r.MaxWidth <= AWidth + 0.01f) return r;
  // Too wide for one line: the words wrap, first beside the icon, then below it.
  const float space = std::max(0.0f, AMeasure(u" "));
  float y = 0;
  size_t at = 0;
  while (at < AAlt.size()) {
    const float left = y < AIconSide ? AIconSide : 0, room = AWidth - left;
    float x = -1;
    size_t next = at;
    while (next < AAlt.size()) {
      size_t end = next;
      while (end < AAlt.size() && AAlt[end] > u' ') ++end;
      const float w = end > next ? AMeasure(AAlt.substr(next, end - next)) : 0;
      const float placed = x < 0 ? w : x + space + w;
      if (placed > room + 0.01f && (x >= 0 || left > 0)) break;
      x = placed;
      next = end;
      while (next < AAlt.size() && AAlt[next] <= u' ') ++next;
    }
    if (x < 0) {  // not even one word beside the icon: the line moves below it
      y = AIconSide;
      continue;
    }
    r.LastLineTop = y;
    y += line;
    at = next;
    if (line <= 0 && y < AIconSide) y = AIconSide;  // lines of no height still move on
  }
  r.Height = std::max(AIconSide, y);
  return r;
}
