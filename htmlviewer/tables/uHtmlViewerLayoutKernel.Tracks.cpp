// Grid track lists: tokens, repeat() groups (counts, auto-fill, auto-fit, nesting), lengths and
// the sizing of one axis from the tokens and the items' content contributions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::detail_kernel_tracks {

bool IsTrackSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// The name includes its opening bracket. As t must be longer than the name and end in a bracket,
// callers can cut both off without the length going below zero: "repeat()" gives an empty inside.
bool IsFunction(u16string_view t, u16string_view name) {
  return t.size() > name.size() && AsciiStartsText(name, t) && t.back() == u')';
}

// The first occurrence of the unit removed, ASCII case-insensitive.
u16string RemoveFirst(u16string_view t, u16string_view unit) {
  const size_t at = AsciiPosText(unit, t);
  if (at == kHtmlNoPosition) return u16string(t);
  u16string out(t.substr(0, at));
  out += t.substr(at + unit.size());
  return out;
}

// The length test also covers FrFactor, which cuts two characters off the end.
bool EndsFr(u16string_view t) { return t.size() >= 2 && AsciiEndsText(u"fr", t); }

// The factor of an fr token, at least 1.
double FrFactor(u16string_view t) { return std::max(1.0f, ParseGridFloat(t.substr(0, t.size() - 2), 1)); }

void AppendLimited(std::vector<u16string>& AOut, const std::vector<u16string>& AGroup, int64_t ATimes) {
  for (int64_t k = 0; k < ATimes; ++k)
    for (const u16string& g : AGroup) {
      // Tested before each token, so a repeat can be cut in the middle of its group and the list
      // ends exactly at the cap.
      if (static_cast<int32_t>(AOut.size()) >= kKernelMaxGridTracks) return;
      AOut.push_back(g);
    }
}

// Flattens nested repeat() groups by calling itself on the list part with a greater depth. The
// item count, available size and gap matter only to auto-fill and auto-fit.
std::vector<u16string> Expand(u16string_view AText, int32_t AItemCount, float AAvailable, float AGap, int32_t ADepth) {
  const std::vector<u16string> tokens = SplitGridTrackTokens(TrimmedView(AText));
  std::vector<u16string> parts;
  for (const u16string& token : tokens) {
    if (static_cast<int32_t>(parts.size()) >= kKernelMaxGridTracks) break;
    const int32_t comma = IsFunction(token, u"repeat(") ? FindGridTopLevelComma(u16string_view(token).substr(7, token.size() - 8))
                                                        : 0;
    // A token that is no repeat(), has no comma or is nested too deeply stays whole, as a single
    // track.
    if (comma <= 0 || ADepth >= kKernelMaxRepeatNesting) {
      parts.push_back(token);
      continue;
    }
    const u16string_view inside = TrimmedView(u16string_view(token).substr(7, token.size() - 8));
    // Searched again because trimming may have shifted the comma. The position counts from 1: for
    // "3, 1fr" it is 2, so the count is the first character and the list starts at index 2.
    const int32_t at = FindGridTopLevelComma(inside);
    const u16string_view countPart = TrimmedView(inside.substr(0, at - 1));
    const u16string_view listPart = TrimmedView(inside.substr(at));
    std::vector<u16string> group = Expand(listPart, AItemCount, AAvailable, AGap, ADepth + 1);
    if (group.empty()) group = SplitGridTrackTokens(listPart);
    int64_t count = 1;
    if (AsciiSameText(countPart, u"auto-fit") || AsciiSameText(countPart, u"auto-fill")) {
      count = GridAutoRepeatCount(countPart, group, std::max(AItemCount, 1), AAvailable, AGap);
    } else {
      std::string narrow;
      // A character outside ASCII becomes a question mark, which makes the number test below fail,
      // and the count stays 1.
      for (const char16_t c : countPart) narrow += c < 0x80 ? static_cast<char>(c) : '?';
      int64_t v = 0;
      const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
      if (ec == std::errc() && end == narrow.data() + narrow.size()) count = v;
      else if (ec == std::errc::result_out_of_range && !narrow.empty() && narrow[0] != '-') count = INT64_MAX;
    }
    AppendLimited(parts, group, std::max<int64_t>(1, count));
  }
  u16string joined;
  for (const u16string& p : parts) {
    const u16string_view t = TrimmedView(p);
    if (t.empty()) continue;
    if (!joined.empty()) joined += u' ';
    joined += t;
  }
  std::vector<u16string> out = SplitGridTrackTokens(joined);
  if (static_cast<int32_t>(out.size()) > kKernelMaxGridTracks) out.resize(kKernelMaxGridTracks);
  return out;
}

}  // namespace zef::html::detail_kernel_tracks

namespace kt = zef::html::detail_kernel_tracks;

// White space splits only outside brackets: "1fr minmax(10px, 2fr) auto" gives three tokens. A
// stray closing bracket does not push the depth below 0, and an unclosed opening one draws the
// rest of the text into its token.
std::vector<u16string> SplitGridTrackTokens(u16string_view AText) {
  std::vector<u16string> out;
  int32_t depth = 0;
  u16string current;
  auto flush = [&] {
    const u16string_view t = TrimmedView(current);
    // Copied out before the clear, since t is a view into current.
    if (!t.empty()) out.emplace_back(t);
    current.clear();
  };
  for (const char16_t c : AText) {
    if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    if (depth == 0 && kt::IsTrackSpace(c)) flush();
    else current += c;
  }
  flush();
  return out;
}

// The position counts from 1 so that 0 can mean none. Commas inside brackets are passed over.
int32_t FindGridTopLevelComma(u16string_view AText) {
  int32_t depth = 0;
  // The limit keeps i + 1 within the range of the result.
  for (size_t i = 0; i < AText.size() && i < static_cast<size_t>(INT32_MAX); ++i) {
    if (AText[i] == u'(') ++depth;
    else if (AText[i] == u')' && depth > 0) --depth;
    else if (AText[i] == u',' && depth == 0) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

float ParseGridFloat(u16string_view AText, float ADefault) {
  const u16string_view t = TrimmedView(AText);
  if (t.empty() || t.size() > 64) return ADefault;
  std::string narrow;
  for (const char16_t c : t) {
    if (c >= 0x80) return ADefault;
    narrow += static_cast<char>(c);
  }
  const char* first = narrow.data();
  // from_chars does not accept a leading plus sign.
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, narrow.data() + narrow.size(), v);
  if (ec != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(v)) return ADefault;
  return static_cast<float>(std::clamp<double>(v, -kKernelMaxInputLength, kKernelMaxInputLength));
}

// Gives a length of 0 or more, or AFallback where the token names none that can be read. An
// unreadable percentage counts as 0 instead.
float ResolveGridLength(u16string_view AToken, float ABasis, float AFallback) {
  ABasis = std::isfinite(ABasis) ? std::clamp<float>(ABasis, 0, kKernelMaxTrackBasis) : 0.0f;
  const u16string t = AsciiLowerText(TrimmedView(AToken));
  if (t.empty()) return AFallback;
  // The inside is resolved by the same rules: "fit-content(50%)" on a basis of 400 gives 200.
  if (kt::IsFunction(t, u"fit-content("))
    return std::max(0.0f, ResolveGridLength(TrimmedView(u16string_view(t).substr(12, t.size() - 13)), ABasis, AFallback));
  if (t.find(u'%') != u16string::npos) {
    const double v = static_cast<double>(ABasis) * ParseGridFloat(kt::RemoveFirst(t, u"%"), 0) * 0.01;
    return static_cast<float>(std::isfinite(v) ? std::max(0.0, v) : 0.0);
  }
  if (kt::EndsFr(t)) return AFallback;
  // Both units are dropped with the number unchanged, so "12pt" gives 12. Another unit, as in
  // "2em", leaves text that does not parse, and the fallback applies.
  return std::max(0.0f, ParseGridFloat(kt::RemoveFirst(kt::RemoveFirst(t, u"px"), u"pt"), AFallback));
}

// Judges a track from its token alone, without the items' content; 24 stands in wherever the
// content would decide.
float GridTrackMinSize(u16string_view AToken, float ABasis) {
  const u16string t = AsciiLowerText(TrimmedView(AToken));
  if (t.empty()) return 24;
  if (kt::IsFunction(t, u"minmax(")) {
    const u16string_view inside = u16string_view(t).substr(7, t.size() - 8);
    const int32_t at = FindGridTopLevelComma(inside);
    if (at > 0) {
      const u16string_view mn = TrimmedView(inside.substr(0, at - 1));
      const u16string_view mx = TrimmedView(inside.substr(at));
      // A minimum set by content takes the other side as its size: "minmax(auto, 200px)" gives
      // 200, and "minmax(auto, 1fr)" gives 24.
      if (mn == u"auto" || mn == u"min-content" || mn == u"max-content")
        return std::max(24.0f, ResolveGridLength(mx, ABasis, 24));
      return std::max(0.0f, ResolveGridLength(mn, ABasis, 24));
    }
  }
  if (kt::IsFunction(t, u"fit-content(")) return 24;
  if (t == u"auto" || t == u"min-content" || t == u"max-content") return 24;
  if (t.find(u'%') != u16string::npos) return std::max(1.0f, ResolveGridLength(t, ABasis, 24));
  // An fr track asks for nothing by itself. If a whole group sums to 0, GridAutoRepeatCount falls
  // back to a share per item.
  if (kt::EndsFr(t)) return 0;
  return std::max(1.0f, ResolveGridLength(t, ABasis, 24));
}

// Counts how often the whole group fits, not how many tracks. The unnamed first parameter is not
// used, so auto-fill and auto-fit get the same count.
int32_t GridAutoRepeatCount(u16string_view, const std::vector<u16string>& ATracks, int32_t AItemCount,
                            float AAvailable, float AGap) {
  const double A = std::isfinite(AAvailable) ? AAvailable : 1.0;
  const double G = std::isfinite(AGap) ? AGap : 0.0;
  double s = 0;
  for (size_t i = 0; i < ATracks.size(); ++i) {
    if (i > 0) s += G;
    s += GridTrackMinSize(ATracks[i], static_cast<float>(A));
  }
  if (s <= 0) s = std::max(24.0, A / std::max(AItemCount, 1));
  // One gap is added to the available size because the last group has none after it: 600 with a
  // gap of 10 and a group of 140 gives 610 / 150, so 4.
  const double count = std::floor((A + G) / std::max(1.0, s + G));
  if (!(count >= 1)) return 1;
  return static_cast<int32_t>(std::min<double>(count, kKernelMaxGridTracks));
}

std::vector<u16string> ExpandGridTrackList(u16string_view AText, int32_t AItemCount, float AAvailable, float AGap) {
  return kt::Expand(AText, AItemCount, AAvailable, AGap, 0);
}

float GridTrackContentMin(const std::vector<float>& AMinimums, int32_t ATrack) {
  if (ATrack >= 0 && ATrack < static_cast<int32_t>(AMinimums.size()) && AMinimums[ATrack] > 0)
    return std::max(1.0f, AMinimums[ATrack]);
  return 24;
}

// Never below the track's content minimum, even when the given maximum is smaller.
float GridTrackContentMax(const std::vector<float>& AMinimums, const std::vector<float>& AMaximums, int32_t ATrack) {
  const float mn = GridTrackContentMin(AMinimums, ATrack);
  if (ATrack >= 0 && ATrack < static_cast<int32_t>(AMaximums.size()) && AMaximums[ATrack] > 0)
    return std::max(mn, AMaximums[ATrack]);
  return mn;
}

// The first pass gives each track its fixed size and adds up fixedSum and the fr factors; the
// second hands the free space to the fr tracks, or to the auto tracks when there are no fr tracks.
std::vector<float> SizeGridTracks(u16string_view ATemplate, int32_t ACount, u16string_view AAutoText,
                                  const std::vector<float>& AMinimums, const std::vector<float>& AMaximums,
                                  float AAvailable, float AGap) {
  const double A = std::isfinite(AAvailable) ? std::clamp<double>(AAvailable, 1, kKernelMaxTrackBasis) : 1.0;
  const double G = std::isfinite(AGap) ? std::clamp<double>(AGap, 0, kKernelMaxTrackBasis) : 0.0;
  const float fa = static_cast<float>(A);
  const std::vector<u16string> tokens = ExpandGridTrackList(ATemplate, ACount, fa, static_cast<float>(G));
  const std::vector<u16string> autos = ExpandGridTrackList(AAutoText, 1, fa, static_cast<float>(G));
  const int32_t n = std::clamp(std::max(static_cast<int32_t>(tokens.size()), ACount), 1, kKernelMaxGridTracks);
  std::vector<double> size(n, 0), fr(n, 0);
  std::vector<bool> isAuto(n, false);
  double fixedSum = 0, frSum = 0;
  int32_t autoCount = 0;
  auto cmin = [&](int32_t i) { return static_cast<double>(GridTrackContentMin(AMinimums, i)); };
  auto cmax = [&](int32_t i) { return static_cast<double>(GridTrackContentMax(AMinimums, AMaximums, i)); };
  for (int32_t i = 0; i < n; ++i) {
    u16string token;
    if (i < static_cast<int32_t>(tokens.size())) token = tokens[i];
    else if (!autos.empty()) token = autos[(i - tokens.size()) % autos.size()];
    else token = u"auto";
    const u16string t = AsciiLowerText(TrimmedView(token));
    int32_t at = 0;
    u16string_view inside;
    if (kt::IsFunction(t, u"minmax(")) {
      inside = u16string_view(t).substr(7, t.size() - 8);
      at = FindGridTopLevelComma(inside);
    }
    if (at > 0) {
      const u16string_view mnPart = TrimmedView(inside.substr(0, at - 1));
      const u16string_view mxPart = TrimmedView(inside.substr(at));
      double minimum;
      if (mnPart == u"auto" || mnPart == u"min-content") minimum = cmin(i);
      else if (mnPart == u"max-content") minimum = cmax(i);
      else minimum = GridTrackMinSize(mnPart, fa);
      size[i] = std::max(size[i], minimum);
      fixedSum += minimum;
      if (kt::EndsFr(mxPart)) {
        // The minimum stays in size, and the share of free space comes on top of it.
        fr[i] = kt::FrFactor(mxPart);
        frSum += fr[i];
      } else {
        double maximum;
        if (mxPart == u"auto" || mxPart == u"max-content") maximum = cmax(i);
        else if (mxPart == u"min-content") maximum = cmin(i);
        else if (kt::IsFunction(mxPart, u"fit-content("))
          maximum = std::clamp<double>(ResolveGridLength(mxPart, fa, static_cast<float>(minimum)), minimum,
                                       std::max(minimum, cmax(i)));
        else maximum = ResolveGridLength(mxPart, fa, static_cast<float>(minimum));
        // The maximum is taken in full whether or not it fits: "minmax(100px, 200px)" gives 200.
        // One below the minimum is ignored.
        if (maximum > minimum) {
          size[i] = maximum;
          fixedSum += maximum - minimum;
        }
      }
      continue;
    }
    if (kt::EndsFr(t)) {
      fr[i] = kt::FrFactor(t);
      frSum += fr[i];
      // Skips the addition below, as a plain fr track has no fixed size yet.
      continue;
    }
    if (kt::IsFunction(t, u"fit-content(")) {
      size[i] = std::clamp<double>(ResolveGridLength(t, fa, static_cast<float>(cmin(i))), cmin(i),
                                   std::max(cmin(i), cmax(i)));
    } else if (t.find(u'%') != u16string::npos) {
      size[i] = std::max(1.0, A * ParseGridFloat(kt::RemoveFirst(t, u"%"), 0) * 0.01);
    } else if (t == u"min-content") {
      size[i] = cmin(i);
    } else if (t == u"max-content") {
      size[i] = cmax(i);
    } else if (t == u"auto") {
      isAuto[i] = true;
      size[i] = cmin(i);
      ++autoCount;
    } else {
      size[i] = std::max(1.0f, ParseGridFloat(kt::RemoveFirst(kt::RemoveFirst(t, u"px"), u"pt"), 0));
    }
    fixedSum += size[i];
  }
  // With 600 available, a gap of 10, 3 tracks and 100 fixed, 480 is free; fr factors of 1 and 2
  // then get 160 and 320. When the fixed sizes overflow, nothing is free and nothing is shrunk.
  const double free = std::max(0.0, A - fixedSum - G * std::max(n - 1, 0));
  for (int32_t i = 0; i < n; ++i) {
    if (frSum > 0) {
      if (fr[i] > 0) size[i] = std::max(1.0, size[i] + free * fr[i] / frSum);
    } else if (autoCount > 0 && isAuto[i]) {
      size[i] = std::max(cmin(i), size[i] + free / autoCount);
    }
  }
  std::vector<float> out(n);
  for (int32_t i = 0; i < n; ++i) {
    // A track still at zero gets an even share of the available size, so every track returned has
    // a positive size.
    if (!(size[i] > 0)) size[i] = std::max(1.0, A / n);
    out[i] = static_cast<float>(size[i]);
  }
  return out;
}
