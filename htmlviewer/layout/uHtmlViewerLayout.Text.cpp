// Text normalisation, editor tab and placeholder attributes, attribute lengths and the
// tracking-pixel test. Every pass is linear in the text.
#include "htmlviewer/layout/uHtmlViewerLayout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace {

using std::u16string;
using std::u16string_view;
using zef::html::layout::detail::TryReadAttributeNumber;

u16string_view Trim(u16string_view s) { return zef::html::detail::TrimmedView(s); }

// Every non-overlapping occurrence of the pair, left to right, replaced by one unit.
void ReplacePair(u16string& s, char16_t a, char16_t b, char16_t to) {
  size_t w = 0;
  for (size_t r = 0; r < s.size(); ++w) {
    if (s[r] == a && r + 1 < s.size() && s[r + 1] == b) {
      s[w] = to;
      r += 2;
    } else {
      s[w] = s[r++];
    }
  }
  s.resize(w);
}

void ReplaceUnit(u16string& s, char16_t from, char16_t to) { std::replace(s.begin(), s.end(), from, to); }

void AppendCollapsed(u16string& out, u16string_view s) {
  // The stretches between doubled spaces go out whole.
  size_t start = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] == u' ' && s[i - 1] == u' ') {
      out.append(s.substr(start, i - start));
      start = i + 1;
    }
  if (start < s.size()) out.append(s.substr(start));
}

u16string_view TrimSpaces(u16string_view s) {
  const size_t b = s.find_first_not_of(u' ');
  if (b == u16string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(u' ') - b + 1);
}

const std::u16string_view kLengthKeywords[] = {u"auto", u"none", u"inherit", u"initial", u"unset", u"revert"};

bool IsLengthKeyword(u16string_view s, bool AWithRevertLayer) {
  for (const u16string_view k : kLengthKeywords)
    if (AsciiSameText(s, k)) return true;
  return AWithRevertLayer && AsciiSameText(s, u"revert-layer");
}

template <typename TNeedles>
bool ContainsAny(u16string_view AText, const TNeedles& ANeedles) {
  for (const auto& n : ANeedles)
    if (AsciiPosText(n, AText) != kHtmlNoPosition) return true;
  return false;
}

}  // namespace

std::u16string CollapseSpaceRuns(std::u16string_view AText) {
  u16string out;
  out.reserve(AText.size());
  AppendCollapsed(out, AText);
  return out;
}

std::u16string TrimSpaceChars(std::u16string_view AText) { return u16string(TrimSpaces(AText)); }

std::u16string NormalizeHtmlText(std::u16string_view AText, bool APreserveWhitespace, bool APreserveLineBreaks) {
  // Twice, so that mail text escaped twice over ("&amp;lt;") shows its character.
  return NormalizeDecodedHtmlText(zef::html::layout::detail::DecodeHtmlTextTwice(AText), APreserveWhitespace,
                                  APreserveLineBreaks);
}

std::u16string NormalizeDecodedHtmlText(std::u16string t, bool APreserveWhitespace, bool APreserveLineBreaks) {
  // Every rewrite of the line ends needs a carriage return; most texts hold none.
  if (t.find(u'\r') != u16string::npos) {
    ReplacePair(t, u'\r', u'\n', u'\n');
    ReplacePair(t, u'\n', u'\r', u'\n');
    ReplaceUnit(t, u'\r', u'\n');
  }
  if (APreserveWhitespace) return t;
  ReplaceUnit(t, u'\t', u' ');
  u16string out;
  out.reserve(t.size());
  if (APreserveLineBreaks) {
    const u16string_view all(t);
    for (size_t start = 0;;) {
      const size_t lf = all.find(u'\n', start);
      const u16string_view line = all.substr(start, lf == u16string_view::npos ? u16string_view::npos : lf - start);
      AppendCollapsed(out, TrimSpaces(line));
      if (lf == u16string_view::npos) break;
      out.push_back(u'\n');
      start = lf + 1;
    }
    return out;
  }
  ReplaceUnit(t, u'\n', u' ');
  AppendCollapsed(out, t);
  return out;
}

namespace {

// Whether the attribute is "1", read in place: every text run asks this of all its ancestors.
bool HasAttributeOne(const THtmlNode* ANode, std::u16string_view AName) {
  const int i = ANode->Attributes.IndexOfName(AName);
  return i >= 0 && ANode->Attributes.ValueFromIndex(static_cast<size_t>(i)) == u"1";
}

}  // namespace

bool ReadEditorTabAttributes(const THtmlNode* ANode, float& AIntervalPx, float& APositionPx,
                             THtmlEditorTabAlignment& AAlignment, THtmlEditorTabLeader& ALeader) {
  AIntervalPx = 48;
  APositionPx = 0;
  AAlignment = hetaLeft;
  ALeader = hetlNone;
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement || !HasAttributeOne(n, u"data-zef-editor-tab")) continue;
    double v = 0;
    if (TryReadAttributeNumber(n->Attributes.Values(u"data-zef-tab-interval-px"), v) && v >= 8)
      AIntervalPx = static_cast<float>(std::min(v, 1e30));
    if (TryReadAttributeNumber(n->Attributes.Values(u"data-zef-tab-position-px"), v) && v >= 8)
      APositionPx = static_cast<float>(std::min(v, 100000.0));
    const u16string alignment = AsciiLowerText(Trim(n->Attributes.Values(u"data-zef-tab-alignment")));
    if (alignment == u"center") AAlignment = hetaCenter;
    else if (alignment == u"right") AAlignment = hetaRight;
    else if (alignment == u"decimal") AAlignment = hetaDecimal;
    const u16string leader = AsciiLowerText(Trim(n->Attributes.Values(u"data-zef-tab-leader")));
    if (leader == u"dots") ALeader = hetlDots;
    else if (leader == u"dashes") ALeader = hetlDashes;
    else if (leader == u"underline") ALeader = hetlUnderline;
    else if (leader == u"middle-dot") ALeader = hetlMiddleDot;
    return true;
  }
  return false;
}

bool IsInEditorPlaceholder(const THtmlNode* ANode) {
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n->Kind == hnElement && HasAttributeOne(n, u"data-zef-editor-placeholder")) return true;
  return false;
}

float ParseCssPixelLength(std::u16string_view AText, float AFallback) {
  u16string t(Trim(AText));
  if (t.empty()) return AFallback;
  if (IsLengthKeyword(t, false)) return 0;
  if (const size_t px = AsciiPosText(u"px", t); px != kHtmlNoPosition) t.erase(px, 2);
  if (t.find(u'%') != u16string::npos) return AFallback;
  double v = 0;
  if (!TryReadAttributeNumber(t, v)) return 0;
  return static_cast<float>(std::clamp(v, 1.0, 32768.0));
}

bool ImageKeepsDeclaredBoxWhenBroken(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth,
                                     float AHeight) {
  if (!(AWidth > 0 && AHeight > 0)) return false;
  if (AStyle.IsInlineBlock || AStyle.FloatKind != mfNone) return true;
  return ANode && AsciiMatchText(AsciiLowerText(Trim(ANode->Attr(u"align"))), {u"left", u"right"});
}

float ResolveDeclaredHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode) return 0;
  const u16string style = ANode->Attributes.Values(u"style");
  bool declared = false;
  u16string value;
  if (!Trim(style).empty()) {
    const u16string_view all(style);
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(u';', start);
      if (end == u16string_view::npos) end = all.size();
      const u16string_view piece = all.substr(start, end - start);
      if (const size_t colon = piece.find(u':'); colon != u16string_view::npos &&
                                                 AsciiSameText(Trim(piece.substr(0, colon)), u"height")) {
        declared = true;
        value = AsciiLowerText(Trim(piece.substr(colon + 1)));
        if (const size_t imp = value.find(u"!important"); imp != u16string::npos) value.erase(imp, 10);
        value = u16string(Trim(value));
      }
      start = end + 1;
    }
  }
  if (declared) return IsLengthKeyword(value, true) ? 0 : std::max(0.0f, AStyle.HeightPx);
  const u16string height = ANode->Attributes.Values(u"height");
  return Trim(height).empty() ? 0 : ParseCssPixelLength(height, 0);
}

float ResolveRunImageHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth) {
  const float declared = ResolveDeclaredHeightPx(ANode, AStyle);
  if (declared > 0 || AStyle.HeightPx > 0 || !AStyle.HasAspectRatio || !(AWidth > 0) || !std::isfinite(AWidth))
    return declared;
  const float w = AStyle.AspectRatioWidth, h = AStyle.AspectRatioHeight;
  return w > 0.001f && h > 0.001f && std::isfinite(w) && std::isfinite(h) ? AWidth * h / w : declared;
}

bool RunImageHeightIsRatioStandIn(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth) {
  return AStyle.AspectRatioAuto && ResolveRunImageHeightPx(ANode, AStyle, AWidth) > 0 &&
         !(ResolveDeclaredHeightPx(ANode, AStyle) > 0) && !(AStyle.HeightPx > 0);
}

bool IsTrackingPixelImage(std::u16string_view AUrl, std::u16string_view AAlt, float AWidth, float AHeight) {
  const u16string url = AsciiLowerText(Trim(AUrl));
  if (url.empty() || !(AWidth <= 1 || AHeight <= 1) || !Trim(AAlt).empty()) return false;
  return url.find(u"track") != u16string::npos || url.find(u"/q/") != u16string::npos ||
         url.find(u"open") != u16string::npos;
}

bool ContainsAnyLowerText(std::u16string_view AText, std::initializer_list<std::u16string_view> ANeedles) {
  return ContainsAny(AText, ANeedles);
}

bool ContainsAnyLowerText(std::u16string_view AText, const std::vector<std::u16string>& ANeedles) {
  return ContainsAny(AText, ANeedles);
}
