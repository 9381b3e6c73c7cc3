// Candidate lists are read in one pass over the text: a list of n entries costs O(n).
#include "htmlviewer/layout/uHtmlViewerImageCandidates.h"

#include <cmath>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "platform/rtl/zefRtl.SysUtils.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace {

// A number of digits and full stops; false for "", "." or "1.2.3".
bool ReadNumber(u16string_view AText, double& AValue) {
  // Both callers pass LeadingNumberText output, so the narrowing copy below meets only ASCII
  // digits and full stops.
  if (AText.empty() || AText.size() > 64) return false;
  std::string s(AText.begin(), AText.end());
  double v = 0;
  // AValue is written on success alone; "1.2.3" fails here and leaves the caller's value as it
  // was.
  if (!TryStrToFloat(s, v, TFormatSettings::Invariant()) || !std::isfinite(v)) return false;
  AValue = v;
  return true;
}

// The first and second non-empty space-separated tokens of an entry.
void SplitEntry(u16string_view AEntry, u16string_view& AFirst, u16string_view& ASecond) {
  // Both views point into the caller's text, which must outlive them. A missing token stays empty,
  // and anything after the second is ignored.
  AFirst = ASecond = {};
  size_t i = 0;
  for (int k = 0; k < 2; ++k) {
    while (i < AEntry.size() && AEntry[i] == u' ') ++i;
    const size_t start = i;
    while (i < AEntry.size() && AEntry[i] != u' ') ++i;
    (k == 0 ? AFirst : ASecond) = AEntry.substr(start, i - start);
  }
}

}  // namespace

u16string LeadingNumberText(u16string_view AText) {
  size_t n = 0;
  while (n < AText.size() && ((AText[n] >= u'0' && AText[n] <= u'9') || AText[n] == u'.')) ++n;
  return u16string(AText.substr(0, n));
}

u16string CleanSrcsetToken(u16string_view AText) {
  u16string s;
  for (const char16_t c : TrimmedView(AText))
    if (c != u'\r' && c != u'\n' && c != u'\t') s += c;
  // The size check keeps a lone quote from counting as its own partner. White space inside the
  // quotes goes in the second trim.
  if (s.size() >= 2 && ((s.front() == u'"' && s.back() == u'"') || (s.front() == u'\'' && s.back() == u'\'')))
    s = s.substr(1, s.size() - 2);
  return u16string(TrimmedView(s));
}

float ParseSizesWidth(u16string_view ASizes, float AViewport) {
  if (TrimmedView(ASizes).empty()) return 0;
  const double v = std::max(320.0f, AViewport);
  const size_t comma = ASizes.rfind(u',');
  // Media conditions are dropped, not evaluated: "(max-width: 600px) 100vw, 50vw" at a viewport of
  // 800 leaves "50vw", giving 400. A trailing comma leaves an empty entry and so 0.
  u16string_view entry = TrimmedView(comma == u16string_view::npos ? ASizes : ASizes.substr(comma + 1));
  if (entry.empty()) return 0;
  const size_t paren = entry.find(u')');
  if (paren != u16string_view::npos) entry = TrimmedView(entry.substr(paren + 1));
  const u16string n = LeadingNumberText(entry);
  if (n.empty()) return 0;
  double value = 0;
  if (AsciiEndsText(u"vw", entry) || AsciiEndsText(u"%", entry)) {
    // An unreadable number such as "1.2.3vw" counts as the full viewport width.
    if (!ReadNumber(n, value)) value = 100;
    return static_cast<float>(std::max(1.0, v * value / 100));
  }
  if (AsciiEndsText(u"px", entry) || entry.find(u' ') == u16string_view::npos) {
    if (!ReadNumber(n, value)) value = 0;
    // At least 1, because 0 tells the caller that no width was found.
    return static_cast<float>(std::max(1.0, value));
  }
  return 0;
}

u16string SelectSrcsetCandidate(u16string_view ASrcset, float ATargetWidth) {
  float best = 1e30f;
  u16string result;
  size_t pos = 0;
  while (pos <= ASrcset.size()) {
    size_t comma = ASrcset.find(u',', pos);
    if (comma == u16string_view::npos) comma = ASrcset.size();
    const u16string entry = CleanSrcsetToken(ASrcset.substr(pos, comma - pos));
    // Advancing before the empty-entry skip guarantees progress; past the last entry, pos exceeds
    // the size and ends the loop.
    pos = comma + 1;
    u16string_view first, second;
    SplitEntry(entry, first, second);
    const u16string url = CleanSrcsetToken(first);
    if (url.empty()) continue;
    double width = 0, density = 1;
    const u16string number = LeadingNumberText(second);
    double n = 0;
    if (!number.empty() && !second.empty()) {
      const char16_t last = second.back();
      if (last == u'x') {
        if (ReadNumber(number, n)) density = std::max(0.1, n);
      } else if (last == u'w') {
        if (ReadNumber(number, n)) width = std::max(1.0, n);
      }
    }
    // Lowest score wins. For target 600, 800w scores 200, 1200w 600 and 400w 100200, so a narrower
    // candidate wins only without a wider one. Without a target, the added 10000 ranks 400w
    // (10400) behind a 2x entry (1).
    double score;
    if (width > 0 && ATargetWidth <= 0) score = width + 10000;
    else if (width > 0 && width >= ATargetWidth) score = width - ATargetWidth;
    else if (width > 0) score = ATargetWidth - width + 100000;
    else score = std::fabs(density - 1);
    // Scores are compared after rounding to float; the strict comparison keeps the earlier entry
    // on a tie.
    const float stored = static_cast<float>(score);
    if (stored < best) {
      best = stored;
      result = url;
    }
  }
  return result;
}
