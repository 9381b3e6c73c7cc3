/*
 * Converts report values between numbers, stored keys, captions and units of length, and
 * recognises image data, element names and UTC stamps. The enumerations share one scheme: a table
 * indexed by the enum value serves key, caption and parser alike, and a failed parse still sets a
 * default. Paper sizes come from a single table searched by index, key or measurements.
 * Conversions to whole micrometres go through RoundToLength, which holds the range check. The
 * tables are constant, so no function here needs another to have run first.
 */
#include "report/core/zefReport.Core.Types.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

struct TKeyCaption {
  const char* Key;
  const char* Caption;
};

// Rows follow the order of TzrBandKind, because TryParse casts the row number to the enum and
// KeyOf indexes with it: bkMasterData is 3, and row 3 is "masterData". The tables below depend on
// their enums in the same way.
constexpr TKeyCaption kBandKinds[] = {
    {"reportTitle", "Reportkopf"},   {"pageHeader", "Seitenkopf"},     {"groupHeader", "Gruppenkopf"},
    {"masterData", "Daten"},         {"detailHeader", "Detailkopf"},   {"detailData", "Detaildaten"},
    {"detailFooter", "Detailfuß"},   {"groupFooter", "Gruppenfuß"},    {"pageFooter", "Seitenfuß"},
    {"reportSummary", "Reportfuß"}};
constexpr TKeyCaption kHAligns[] = {{"left", "Links"}, {"center", "Zentriert"}, {"right", "Rechts"},
                                    {"justify", "Blocksatz"}};
constexpr TKeyCaption kVAligns[] = {{"top", "Oben"}, {"center", "Mitte"}, {"bottom", "Unten"}};
constexpr TKeyCaption kOrientations[] = {{"portrait", "Hochformat"}, {"landscape", "Querformat"}};
constexpr TKeyCaption kLineStyles[] = {{"solid", "Durchgezogen"}, {"dash", "Gestrichelt"}, {"dot", "Gepunktet"},
                                       {"dashDot", "Strich-Punkt"}};
constexpr TKeyCaption kImageModes[] = {{"stretch", "Strecken"}, {"fit", "Einpassen (Seitenverhältnis)"},
                                       {"center", "Mittig, Originalgröße"}};
constexpr const char* kBorderSides[] = {"Links", "Oben", "Rechts", "Unten"};

// Width and Height are micrometres in portrait position, so Width is the shorter side in the rows
// below.
struct TPaperRow {
  const char* Key;
  const char* Caption;
  int64_t Width, Height;
};

// The row number is what ZrPaperByIndex takes, so inserting a row renumbers those after it. Inch
// sizes are converted at 25400 per inch: 8.5 in gives 215900.
constexpr TPaperRow kPapers[] = {
    {"a4", "A4 (210 × 297 mm)", 210000, 297000},
    {"a3", "A3 (297 × 420 mm)", 297000, 420000},
    {"a5", "A5 (148 × 210 mm)", 148000, 210000},
    {"a6", "A6 (105 × 148 mm)", 105000, 148000},
    {"a2", "A2 (420 × 594 mm)", 420000, 594000},
    {"a1", "A1 (594 × 841 mm)", 594000, 841000},
    {"a0", "A0 (841 × 1189 mm)", 841000, 1189000},
    {"a7", "A7 (74 × 105 mm)", 74000, 105000},
    {"b4", "B4 (250 × 353 mm)", 250000, 353000},
    {"b5", "B5 (176 × 250 mm)", 176000, 250000},
    {"b6", "B6 (125 × 176 mm)", 125000, 176000},
    {"c4", "Umschlag C4 (229 × 324 mm)", 229000, 324000},
    {"c5", "Umschlag C5 (162 × 229 mm)", 162000, 229000},
    {"c6", "Umschlag C6 (114 × 162 mm)", 114000, 162000},
    {"dl", "Umschlag DL (110 × 220 mm)", 110000, 220000},
    {"letter", "Letter (8,5 × 11 in)", 215900, 279400},
    {"legal", "Legal (8,5 × 14 in)", 215900, 355600},
    {"tabloid", "Tabloid (11 × 17 in)", 279400, 431800},
    {"executive", "Executive (7,25 × 10,5 in)", 184150, 266700},
    {"statement", "Statement (5,5 × 8,5 in)", 139700, 215900},
    {"env10", "Umschlag #10 (4,125 × 9,5 in)", 104775, 241300},
    {"label100x150", "Etikett 100 × 150 mm", 100000, 150000},
    {"label62x100", "Etikett 62 × 100 mm", 62000, 100000},
};

// Changes A to Z only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Ignores ASCII letter case but does not trim, so " left" fails. Value is written on both paths:
// an unknown band kind returns false and still leaves bkMasterData, so a caller content with the
// default may ignore the result.
template <typename E, size_t N>
bool TryParse(const TKeyCaption (&table)[N], std::string_view text, E fallback, E& value) {
  for (size_t i = 0; i < N; ++i)
    if (SameTextAscii(text, table[i].Key)) {
      value = static_cast<E>(i);
      return true;
    }
  value = fallback;
  return false;
}

template <size_t N>
std::string KeyOf(const TKeyCaption (&table)[N], size_t i) {
  return i < N ? table[i].Key : "";
}
template <size_t N>
std::string CaptionOf(const TKeyCaption (&table)[N], size_t i) {
  return i < N ? table[i].Caption : "";
}

// Rounds to a whole micrometre, 2.5 to 2 and 3.5 to 4. The range test must come before the cast,
// since casting a NaN, an infinity or a double outside Int64 is undefined behaviour.
int64_t RoundToLength(double v) {
  const double r = std::nearbyint(v);  // ties to even in the default rounding mode
  // 2^63 is the first double outside Int64.
  if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(r);
}

// Returns 0 to 15, or -1 for a character that is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int64_t ZrMmToLength(double AMm) { return RoundToLength(AMm * 1000.0); }
double ZrLengthToMm(int64_t ALength) { return static_cast<double>(ALength) / 1000.0; }
// A micrometre is 72 / 25400 of a point: 25400 becomes 1828800 and then 72.0. The product is
// formed unsigned because signed overflow is undefined; negative lengths still come out right,
// -25400 giving -72.0.
double ZrLengthToPt(int64_t ALength) {
  // Multiplied in 64-bit integers first; wraps like the original for lengths beyond 2^63 / 72.
  const int64_t scaled = static_cast<int64_t>(static_cast<uint64_t>(ALength) * 72u);
  return static_cast<double>(scaled) / 25400.0;
}
// Multiplies before dividing: 72 pt gives 1828800 / 72 = 25400, one inch.
int64_t ZrPtToLength(double APt) { return RoundToLength(APt * 25400.0 / 72.0); }

std::string ZrBandKindKey(TzrBandKind v) { return KeyOf(kBandKinds, v); }
std::string ZrBandKindCaption(TzrBandKind v) { return CaptionOf(kBandKinds, v); }
bool ZrTryParseBandKind(std::string_view t, TzrBandKind& v) { return TryParse(kBandKinds, t, bkMasterData, v); }
std::string ZrHAlignKey(TzrHAlign v) { return KeyOf(kHAligns, v); }
std::string ZrHAlignCaption(TzrHAlign v) { return CaptionOf(kHAligns, v); }
bool ZrTryParseHAlign(std::string_view t, TzrHAlign& v) { return TryParse(kHAligns, t, haLeft, v); }
std::string ZrVAlignKey(TzrVAlign v) { return KeyOf(kVAligns, v); }
std::string ZrVAlignCaption(TzrVAlign v) { return CaptionOf(kVAligns, v); }
bool ZrTryParseVAlign(std::string_view t, TzrVAlign& v) { return TryParse(kVAligns, t, vaCenter, v); }
std::string ZrOrientationKey(TzrOrientation v) { return KeyOf(kOrientations, v); }
std::string ZrOrientationCaption(TzrOrientation v) { return CaptionOf(kOrientations, v); }
bool ZrTryParseOrientation(std::string_view t, TzrOrientation& v) {
  return TryParse(kOrientations, t, orPortrait, v);
}
std::string ZrLineStyleKey(TzrLineStyle v) { return KeyOf(kLineStyles, v); }
std::string ZrLineStyleCaption(TzrLineStyle v) { return CaptionOf(kLineStyles, v); }
bool ZrTryParseLineStyle(std::string_view t, TzrLineStyle& v) { return TryParse(kLineStyles, t, lsSolid, v); }
std::string ZrImageModeKey(TzrImageMode v) { return KeyOf(kImageModes, v); }
std::string ZrImageModeCaption(TzrImageMode v) { return CaptionOf(kImageModes, v); }
// The default is imFit, the second row, not the first, so an unknown mode keeps the image's
// proportions.
bool ZrTryParseImageMode(std::string_view t, TzrImageMode& v) { return TryParse(kImageModes, t, imFit, v); }
// The comparison keeps a value beyond the four sides from indexing past the array.
std::string ZrBorderSideCaption(TzrBorderSide v) { return v <= bsBottom ? kBorderSides[v] : ""; }

int32_t ZrPaperCount() { return static_cast<int32_t>(std::size(kPapers)); }

TzrPaperSize ZrPaperByIndex(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= ZrPaperCount()) RaiseArgumentOutOfRange();
  const TPaperRow& r = kPapers[AIndex];
  return {r.Key, r.Caption, r.Width, r.Height};
}

// On a miss only Key and Caption are cleared; Width and Height keep what the caller had in them,
// so test the result before using the dimensions.
bool ZrTryFindPaper(std::string_view AKey, TzrPaperSize& APaper) {
  for (const TPaperRow& r : kPapers)
    if (SameTextAscii(AKey, r.Key)) {
      APaper = {r.Key, r.Caption, r.Width, r.Height};
      return true;
    }
  APaper.Key.clear();
  APaper.Caption.clear();
  return false;
}

// Finds the first paper whose sides both lie within 500 micrometres (0.5 mm) of the given ones, in
// either orientation. 297000 × 210000 sets ALandscape and matches "a4" with the sides swapped;
// 210400 × 297000 is still "a4", while 211000 × 297000 is "custom". ALandscape is set even without
// a match, and a square counts as portrait.
std::string ZrPaperKeyForSize(int64_t AWidth, int64_t AHeight, bool& ALandscape) {
  ALandscape = AWidth > AHeight;
  // Differences in double: hostile sizes near the Int64 limits must not overflow.
  auto near = [](int64_t a, int64_t b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= 500; };
  for (const TPaperRow& r : kPapers)
    if ((near(r.Width, AWidth) && near(r.Height, AHeight)) || (near(r.Width, AHeight) && near(r.Height, AWidth)))
      return r.Key;
  return "custom";
}

// A key not in the table, "custom" included, gets the caption for a user-defined size.
std::string ZrPaperCaption(std::string_view AKey) {
  TzrPaperSize p;
  return ZrTryFindPaper(AKey, p) ? p.Caption : "Benutzerdefiniert";
}

// Writes eight digits, highest four bits first, and keeps leading zeros: 0x00FFFFFF becomes
// "#00FFFFFF". ZrTryTextToColor needs that fixed length of nine to read the text back.
std::string ZrColorToText(uint32_t AColor) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "#";
  for (int shift = 28; shift >= 0; shift -= 4) s += kHex[(AColor >> shift) & 0xF];
  return s;
}

// Accepts "#" and exactly eight hex digits in either case; "#FFFFFF" is too short and fails. The
// digits collect in a local variable, so a bad one leaves the default 0xFF000000 and never a
// half-read colour.
bool ZrTryTextToColor(std::string_view AText, uint32_t& AColor) {
  AColor = 0xFF000000u;
  if (AText.size() != 9 || AText[0] != '#') return false;
  uint32_t v = 0;
  for (size_t i = 1; i < 9; ++i) {
    const int d = HexDigit(AText[i]);
    if (d < 0) return false;
    // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  AColor = v;
  return true;
}

// Looks at leading bytes only and does not decode the image. Fewer than 12 bytes give an empty
// result, which keeps the indexes up to 9 below in range.
std::string ZrDetectImageFormat(std::span<const uint8_t> d) {
  if (d.size() < 12) return "";
  if (d[0] == 137 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return "png";
  if (d[0] == 255 && d[1] == 216) return "jpeg";
  if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return "gif";
  if (d[0] == 'B' && d[1] == 'M') return "bmp";
  // RIFF is a container for other formats too, so the form type at offset 8 is needed as well:
  // "WE" fits WEBP, whereas a WAVE file has "WA".
  if (d[0] == 'R' && d[1] == 'I' && d[8] == 'W' && d[9] == 'E') return "webp";
  if (ZrIsSvgData(d)) return "svg";
  return "";
}

// Skips a UTF-8 byte order mark and white space, then requires "<" and searches up to 4096 bytes
// from there. An XML declaration or comment may therefore precede the tag, provided "<svg" still
// falls inside that window.
bool ZrIsSvgData(std::span<const uint8_t> d) {
  size_t i = 0;
  if (d.size() > 2 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) i = 3;
  while (i < d.size() && (d[i] == 9 || d[i] == 10 || d[i] == 13 || d[i] == 32)) ++i;
  if (i >= d.size() || d[i] != '<') return false;
  const size_t n = std::min<size_t>(4096, d.size() - i);
  // Lower-casing ASCII only; a cut multi-byte sequence at the end cannot form "<svg".
  std::string s(reinterpret_cast<const char*>(d.data() + i), n);
  for (char& c : s) c = LowerAscii(c);
  return s.find("<svg") != std::string::npos;
}

// Allows 1 to 64 characters: a lower-case ASCII letter first, then such letters, digits or
// underscores. "kopf_1" passes; "1kopf" and "Kopf" do not.
bool ZrIsValidName(std::string_view t) {
  if (t.empty() || t.size() > 64) return false;
  if (t[0] < 'a' || t[0] > 'z') return false;
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string ZrNowUtcText() {
  // UTC straight from the clock: subtracting today's offset from local time is an hour off
  // across a change of summer time.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // Seconds and milliseconds are split from one clock reading, so they cannot disagree when a
  // second rolls over between two calls.
  const time_t secs = static_cast<time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The precisions pad with
  // zeros, so 42 ms is written as ".042" and the text has a fixed width.
  return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ",
                {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                 static_cast<int>(ms % 1000)});
}

// Requires a capital Z at the end, so a stamp with a numeric offset such as +00:00 is refused even
// though it may mean UTC. The empty test comes first because back() on an empty view is undefined.
// The parsed date is discarded; only its validity counts.
bool ZrIsUtcTimestamp(std::string_view AText) {
  if (AText.empty() || AText.back() != 'Z') return false;
  TDateTime v;
  return TryISO8601ToDate(AText, v);
}
