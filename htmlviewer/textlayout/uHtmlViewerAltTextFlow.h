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
// The longest start of AWord, at least one character and never half a surrogate pair, that fits
// ARoom: how a word too long for any line is broken where breaking anywhere is allowed. A line
// takes few characters, each start measured once.
template <typename TMeasure>
size_t FittingAltWordStart(std::u16string_view AWord, float ARoom, TMeasure&& AMeasure) {
  const auto step = [&](size_t AAt) {
    const bool pair = AAt + 1 < AWord.size() && AWord[AAt] >= 0xD800 && AWord[AAt] <= 0xDBFF &&
                      AWord[AAt + 1] >= 0xDC00 && AWord[AAt + 1] <= 0xDFFF;
    return AAt + (pair ? 2 : 1);
  };
  size_t fit = step(0);
  // Characters of no width would let a line grow without end: a line takes 512 at most.
  constexpr size_t kMostPerLine = 512;
  while (fit < AWord.size() && fit < kMostPerLine) {
    const size_t next = step(fit);
    if (AMeasure(AWord.substr(0, next)) > ARoom + 0.01f) break;
    fit = next;
  }
  return std::min(fit, AWord.size());
}

// ABreakWords: a word wider than its line breaks between characters (overflow-wrap anywhere or
// break-word, word-break break-all), as a browser breaks the alternative text's words.
// ALine(text, x, y) receives each line laid out, in order: the words of a line as one piece of the
// text with its spaces, where it starts from the box's left and top.
template <typename TMeasure, typename TLine>
THtmlAltTextFlow FlowHtmlAltTextLines(std::u16string_view AAlt, float AWidth, float ALineHeight, float AIconSide,
                                      TMeasure&& AMeasure, bool ABreakWords, TLine&& ALine) {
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
  // Words that break anywhere make the icon the widest thing the box must hold.
  r.MinWidth = ABreakWords ? AIconSide : std::max(AIconSide, widest);
  if (r.MaxWidth <= AWidth + 0.01f) {
    ALine(AAlt, AIconSide, 0.0f);
    return r;
  }
  // Too wide for one line: the words wrap, first beside the icon, then below it.
  const float space = std::max(0.0f, AMeasure(u" "));
  float y = 0;
  size_t at = 0;
  size_t wordEnd = 0;  // the end of the word last scanned: a broken word's rest is not scanned again
  while (at < AAlt.size()) {
    const float left = y < AIconSide ? AIconSide : 0, room = AWidth - left;
    float x = -1;
    size_t next = at;
    while (next < AAlt.size()) {
      size_t end = next < wordEnd ? wordEnd : next;
      while (end < AAlt.size() && AAlt[end] > u' ') ++end;
      wordEnd = end;
      // Where words break, a long one is measured by growing starts until one overflows: the rest
      // of a huge word is not measured again on every line it fills.
      const float before = x < 0 ? 0 : x + space;
      size_t probe = end - next;
      if (ABreakWords && probe > 64) {
        probe = 64;
        while (probe < end - next && before + AMeasure(AAlt.substr(next, probe)) <= room + 0.01f)
          probe = std::min(end - next, probe * 2);
      }
      const float w = end > next ? AMeasure(AAlt.substr(next, probe)) : 0;
      const float placed = before + w;
      if ((placed > room + 0.01f || probe < end - next) && (x >= 0 || left > 0 || ABreakWords)) {
        // A word wider than the room it would lead: as much of it as fits, the rest leads the
        // next line; beside the icon, where not one character fits, the line moves below it.
        if (x < 0 && ABreakWords) {
          const std::u16string_view word = AAlt.substr(next, end - next);
          const size_t fit = FittingAltWordStart(word, room, AMeasure);
          if (left <= 0 || AMeasure(word.substr(0, fit)) <= room + 0.01f) {
            x = 0;
            next += fit;
          }
        }
        break;
      }
      x = placed;
      next = end;
      while (next < AAlt.size() && AAlt[next] <= u' ') ++next;
    }
    if (x < 0) {  // not even one word beside the icon: the line moves below it
      y = AIconSide;
      continue;
    }
    size_t stop = next;
    while (stop > at && AAlt[stop - 1] <= u' ') --stop;
    ALine(AAlt.substr(at, stop - at), left, y);
    r.LastLineTop = y;
    y += line;
    at = next;
    while (at < AAlt.size() && AAlt[at] <= u' ') ++at;
    if (line <= 0 && y < AIconSide) y = AIconSide;  // lines of no height still move on
  }
  r.Height = std::max(AIconSide, y);
  return r;
}

template <typename TMeasure>
THtmlAltTextFlow FlowHtmlAltText(std::u16string_view AAlt, float AWidth, float ALineHeight, float AIconSide,
                                 TMeasure&& AMeasure, bool ABreakWords = false) {
  return FlowHtmlAltTextLines(AAlt, AWidth, ALineHeight, AIconSide, AMeasure, ABreakWords,
                              [](std::u16string_view, float, float) {});
}
