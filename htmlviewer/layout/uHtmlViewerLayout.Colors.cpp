// Colour hints from bgcolor attributes and inline background declarations: hex, rgb() and the
// first colour of an opaque linear gradient, nothing else.
#include "htmlviewer/layout/uHtmlViewerLayout.h"

#include <algorithm>
#include <string>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

namespace {

using std::u16string;
using std::u16string_view;

// The hex digits as one number; a text with anything else reads as 0 (opaque black).
uint32_t HexValue(u16string_view h) {
  uint32_t v = 0;
  for (const char16_t c : h) {
    if (c >= u'0' && c <= u'9') v = v * 16 + (c - u'0');
    else if (c >= u'a' && c <= u'f') v = v * 16 + (c - u'a' + 10);
    else return 0;
  }
  return v;
}

// Takes up to three digits from ParseHtmlColor, so the sum cannot overflow; 300 is capped to 255.
uint32_t Channel(const u16string& ADigits) {
  uint32_t v = 0;
  for (const char16_t c : ADigits) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
  }
  return std::min<uint32_t>(v, 255);
}

}  // namespace

std::u16string GradientFirstColorText(std::u16string_view AText) {
  const u16string t = AsciiLowerText(zef::html::detail::TrimmedView(AText));
  // One see-through stop anywhere rejects the whole gradient: an alpha of 0 or 0.0 matches, 0.5
  // does not.
  if (!t.starts_with(u"linear-gradient") || t.find(u"transparent") != u16string::npos ||
      TCachedRegEx::IsMatch(t, uR"(rgba\s*\([^)]*,\s*0(?:\.0+)?\s*\))"))
    return u16string();
  if (const TMatch m = TCachedRegEx::Match(t, u"#[0-9a-f]{3,8}"); m.Success) return m.Value;
  if (const TMatch m = TCachedRegEx::Match(t, uR"(rgba?\s*\([^\)]+\))"); m.Success) return m.Value;
  return u16string();
}

// AColor is cleared first, so it is 0 whenever the result is false; a parsed colour has alpha FF.
bool ParseHtmlColor(std::u16string_view AText, TAlphaColor& AColor) {
  AColor = 0;
  u16string s = AsciiLowerText(zef::html::detail::TrimmedView(AText));
  if (s.empty()) return false;
  if (s.starts_with(u"linear-gradient")) {
    // The extracted colour replaces s and goes through the same hex and rgb() branches below.
    s = GradientFirstColorText(s);
    if (s.empty()) return false;
  }
  if (s.starts_with(u"#")) {
    const u16string_view h = u16string_view(s).substr(1);
    if (h.size() == 6) {
      AColor = 0xFF000000u | HexValue(h);
      return true;
    }
    if (h.size() == 3) {
      // Each digit is doubled: #f80 reads as ff8800.
      const char16_t doubled[] = {h[0], h[0], h[1], h[1], h[2], h[2]};
      AColor = 0xFF000000u | HexValue(u16string_view(doubled, 6));
      return true;
    }
    // Other lengths fail, including the 4, 5, 7 or 8 digits the gradient search can return.
    return false;
  }
  // The bracket must follow "rgb", so an rgba() colour taken from a gradient fails here.
  const TMatch m = TCachedRegEx::Match(s, uR"(rgb\s*\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\))");
  if (!m.Success || m.Groups.size() < 4) return false;
  // Shifts bind tighter than the ORs: rgb(255, 128, 0) gives 0xFFFF8000.
  AColor = 0xFF000000u | Channel(m.Groups[1].Value) << 16 | Channel(m.Groups[2].Value) << 8 | Channel(m.Groups[3].Value);
  return true;
}
