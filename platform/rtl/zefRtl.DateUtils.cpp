/*
 * Converts dates between the library's day count, calendar fields, text, Unix seconds and local
 * time. Most paths meet in a whole number of milliseconds since 1899-12-30: a value is turned into
 * it, changed as an integer and turned back, so rounding errors do not add up. The parsers check
 * every field and write their result only on success. Local time takes its offsets from the C
 * library and so follows the time zone of the process. The one shared state is an atomic fixed
 * clock, which NowUTC reads and NowLocal follows.
 */
#include "platform/rtl/zefRtl.DateUtils.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <cmath>
#include <ctime>
#include <algorithm>

namespace {

// Days between 1899-12-30 (day 0 of the run-time library) and 1970-01-01.
constexpr int64_t kUnixDateDelta = 25569;
// Beyond these values (about ±29 million years) a double no longer holds milliseconds.
constexpr double kMaxDays = 1.0e10;

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; CalendarDays tests it before calling.
int32_t DaysInMonth(int32_t y, int32_t m) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 by 1000 gives -1,
// not 0. Without it, moments before day zero would land on the following day or second.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// ISO weekday of a day count since 1970-01-01: Monday 1 .. Sunday 7.
int32_t IsoWeekday(int64_t unixDays) {
  int64_t w = (unixDays + 3) % 7;  // 1970-01-01 was a Thursday
  // The remainder is negative for days far enough before 1970: day -4 gives -1, then 6, so 7, a
  // Sunday.
  if (w < 0) w += 7;
  return static_cast<int32_t>(w + 1);
}

// A cursor over borrowed text. Past the end Peek gives NUL, so Take fails there for any ordinary
// character. A failed Take or Digits leaves the cursor where it was, which lets the callers try
// one form after another.
struct TIsoReader {
  std::string_view S;
  size_t P = 0;
  bool AtEnd() const { return P >= S.size(); }
  char Peek() const { return AtEnd() ? '\0' : S[P]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++P;
    return true;
  }
  size_t DigitRun() const {
    size_t n = 0;
    while (P + n < S.size() && S[P + n] >= '0' && S[P + n] <= '9') ++n;
    return n;
  }
  // Reads exactly n digits.
  bool Digits(size_t n, int32_t& v) {
    if (DigitRun() < n) return false;
    v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (S[P++] - '0');
    return true;
  }
};

bool CalendarDays(int32_t y, int32_t m, int32_t d, int64_t& days) {
  // The order of the tests matters: DaysInMonth is reached only with a valid month.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  days = DaysFromCivil(y, m, d);
  return true;
}

bool OrdinalDays(int32_t y, int32_t doy, int64_t& days) {
  if (y < 1 || y > 9999 || doy < 1 || doy > (IsLeapYear(y) ? 366 : 365)) return false;
  // Day 60 is 29 February in 2024 and 1 March in 2023.
  days = DaysFromCivil(y, 1, 1) + doy - 1;
  return true;
}

bool WeekDays(int32_t y, int32_t w, int32_t wd, int64_t& days) {
  if (y < 1 || y > 9999 || wd < 1 || wd > 7 || w < 1) return false;
  const int64_t jan1 = DaysFromCivil(y, 1, 1);
  const int32_t jan1Wd = IsoWeekday(jan1);
  // A year has 53 ISO weeks when it starts on a Thursday, or on a Wednesday in a leap year, as
  // 2020 did.
  const int32_t weeks = (jan1Wd == 4 || (jan1Wd == 3 && IsLeapYear(y))) ? 53 : 52;
  if (w > weeks) return false;
  const int64_t jan4 = jan1 + 3;
  // 4 January always lies in week 1. In 2020 it was a Saturday (6), so week 1 began five days
  // earlier, on 30 December 2019: a week date may fall in a neighbouring calendar year.
  const int64_t week1Monday = jan4 - (IsoWeekday(jan4) - 1);
  days = week1Monday + (w - 1) * 7 + (wd - 1);
  return true;
}

bool ReadIsoDate(TIsoReader& r, int64_t& days) {
  // The length of the first digit run picks the form: 20240229 has 8 digits, 2024060 (year and day
  // of year) has 7, and all others start with 4. As the run is measured first, the results of
  // Digits need no test.
  const size_t run = r.DigitRun();
  int32_t y = 0, a = 0, b = 0;
  if (run == 8) {
    r.Digits(4, y), r.Digits(2, a), r.Digits(2, b);
    return CalendarDays(y, a, b, days);
  }
  if (run == 7) {
    r.Digits(4, y), r.Digits(3, a);
    return OrdinalDays(y, a, days);
  }
  if (run != 4) return false;
  r.Digits(4, y);
  if (r.Take('W')) {  // basic week date YYYYWwwD
    if (r.DigitRun() != 3) return false;
    r.Digits(2, a), r.Digits(1, b);
    return WeekDays(y, a, b, days);
  }
  if (!r.Take('-')) return false;  // a year alone
  if (r.Take('W')) {
    if (r.DigitRun() != 2) return false;
    r.Digits(2, a);
    if (!r.Take('-') || r.DigitRun() != 1) return false;
    r.Digits(1, b);
    return WeekDays(y, a, b, days);
  }
  // Three digits after the hyphen are a day of the year (2024-060), two are a month (2024-02-29).
  const size_t run2 = r.DigitRun();
  if (run2 == 3) {
    r.Digits(3, a);
    return OrdinalDays(y, a, days);
  }
  if (run2 != 2) return false;
  r.Digits(2, a);
  if (!r.Take('-') || r.DigitRun() != 2) return false;  // a year and month alone
  r.Digits(2, b);
  return CalendarDays(y, a, b, days);
}

// hh:mm[:ss[.f]] or hhmm[ss[.f]]; milliseconds of the day.
bool ReadIsoTime(TIsoReader& r, int64_t& ms) {
  int32_t h = 0, n = 0, s = 0;
  bool seconds = false;
  const size_t run = r.DigitRun();
  if (run == 2) {
    r.Digits(2, h);
    if (!r.Take(':') || r.DigitRun() != 2) return false;
    r.Digits(2, n);
    if (r.Take(':')) {
      if (r.DigitRun() != 2) return false;
      r.Digits(2, s);
      seconds = true;
    }
  } else if (run == 4 || run == 6) {
    r.Digits(2, h), r.Digits(2, n);
    // The comma joins both actions under the if, so hhmm leaves seconds false and may not carry a
    // fraction.
    if (run == 6) r.Digits(2, s), seconds = true;
  } else {
    return false;
  }
  // Hour 24 and a leap second written as 60 are refused.
  if (h > 23 || n > 59 || s > 59) return false;
  ms = ((h * 60LL + n) * 60 + s) * 1000;
  if (seconds && (r.Peek() == '.' || r.Peek() == ',')) {
    ++r.P;
    const size_t digits = r.DigitRun();
    if (digits == 0) return false;
    // Rounded to milliseconds from the first four digits; the others cannot change that.
    int64_t frac = 0;
    // Missing digits count as 0: ".5" gives 5000 and so 500 ms. ".9996" gives 9996, which rounds
    // to 1000 ms; being added to the total, it carries into the next second, or even the next day.
    for (size_t i = 0; i < 4; ++i) frac = frac * 10 + (i < digits ? r.S[r.P + i] - '0' : 0);
    r.P += digits;
    ms += (frac + 5) / 10;
  }
  return true;
}

// Offset east of UTC in minutes.
bool ReadIsoZone(TIsoReader& r, int64_t& minutes) {
  // A time without a zone counts as UTC, the same as "Z".
  minutes = 0;
  if (r.AtEnd()) return true;
  if (r.Take('Z')) return true;
  const char sign = r.Peek();
  if (sign != '+' && sign != '-') return false;
  ++r.P;
  int32_t h = 0, n = 0;
  if (r.DigitRun() == 4) {
    r.Digits(2, h), r.Digits(2, n);
  } else if (r.DigitRun() == 2) {
    r.Digits(2, h);
    if (r.Take(':')) {
      if (r.DigitRun() != 2) return false;
      r.Digits(2, n);
    }
  } else {
    return false;
  }
  if (h > 23 || n > 59) return false;
  // East is positive: "+0530" gives 330 and "-08:00" gives -480. The caller subtracts this to
  // reach UTC.
  minutes = (h * 60LL + n) * (sign == '-' ? -1 : 1);
  return true;
}

}  // namespace

bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute,
                       int32_t ASecond, int32_t AMilliSecond, TDateTime& AValue) {
  int64_t days;
  if (!CalendarDays(AYear, AMonth, ADay, days)) return false;
  if (AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59 ||
      AMilliSecond < 0 || AMilliSecond > 999)
    return false;
  const int64_t ms = ((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
  // CalendarDays counts from 1970, hence the shift to the library's day zero.
  AValue = MillisecondsToDateTime((days + kUnixDateDelta) * kMSecsPerDay + ms);
  return true;
}

// H. Hinnant's civil calendar algorithms.
int64_t DaysFromCivil(int64_t AYear, int32_t AMonth, int32_t ADay) {
  const int64_t m = AMonth, d = ADay;
  // Years are counted from March, so the leap day comes last and does not shift the months before
  // it; January and February belong to the year before.
  const int64_t y = AYear - (m <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // For 1970-01-01 the shifted year is 1969: era 4, yoe 369, doy 306 and doe 135080. 4 × 146097 +
  // 135080 is 719468, so the result is day 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t ADays, int64_t& AYear, int32_t& AMonth, int32_t& ADay) {
  const int64_t z = ADays + 719468;
  // The subtraction makes the truncating division round down for days before the first era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Day 0 has doe 135080: 135080 - 92 + 3 - 0 is
  // 134991, which gives yoe 369, the inverse of the steps in DaysFromCivil.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  ADay = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  AMonth = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  AYear = yoe + era * 400 + (AMonth <= 2);
}

void DecodeDateTime(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay, int32_t& AHour,
                    int32_t& AMinute, int32_t& ASecond, int32_t& AMilliSecond) {
  const int64_t ms = DateTimeToMilliseconds(AValue);
  // Rounding down keeps the time of day at 0 or more for dates before day zero as well.
  const int64_t days = FloorDiv(ms, kMSecsPerDay);
  int64_t t = ms - days * kMSecsPerDay;
  int64_t year = 0;
  CivilFromDays(days - kUnixDateDelta, year, AMonth, ADay);
  AYear = static_cast<int32_t>(year);
  AMilliSecond = static_cast<int32_t>(t % 1000);
  t /= 1000;
  ASecond = static_cast<int32_t>(t % 60);
  t /= 60;
  AMinute = static_cast<int32_t>(t % 60);
  AHour = static_cast<int32_t>(t / 60);
}

int64_t DateTimeToMilliseconds(TDateTime AValue) {
  // NaN and the infinities become day zero; other values are clamped below, so the products stay
  // far inside int64_t.
  if (!std::isfinite(AValue)) return 0;
  if (AValue > kMaxDays) AValue = kMaxDays;
  if (AValue < -kMaxDays) AValue = -kMaxDays;
  // Negative values hold the day below zero and the time of day as a positive fraction.
  const double dayPart = AValue >= 0 ? std::floor(AValue) : std::ceil(AValue);
  const double frac = std::fabs(AValue - dayPart);
  // The rounding may yield a full day; added to the day part, it becomes midnight of the next day
  // rather than an hour 24.
  const int64_t timeMs = std::llround(frac * static_cast<double>(kMSecsPerDay));
  return static_cast<int64_t>(dayPart) * kMSecsPerDay + timeMs;
}

TDateTime MillisecondsToDateTime(int64_t AMilliseconds) {
  const int64_t days = FloorDiv(AMilliseconds, kMSecsPerDay);
  const double frac = static_cast<double>(AMilliseconds - days * kMSecsPerDay) / kMSecsPerDay;
  // Restores the sign rule of DateTimeToMilliseconds: -64800000 is day -1 with 0.25 left over, so
  // the fraction is subtracted and gives -1.25.
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

TDateTime IncMinute(TDateTime AValue, int64_t AMinutes) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(AValue) + AMinutes * 60000);
}

TDateTime UnixToDateTime(int64_t AUnixSeconds) {
  return MillisecondsToDateTime((AUnixSeconds + kUnixDateDelta * 86400) * 1000);
}

int64_t DateTimeToUnix(TDateTime AValue) {
  // Rounds down, so half a second before 1970 is second -1 and not 0.
  return FloorDiv(DateTimeToMilliseconds(AValue), 1000) - kUnixDateDelta * 86400;
}

namespace {
// Milliseconds since 1899-12-30 of the fixed clock; INT64_MIN when the system clock runs.
std::atomic<int64_t> GFixedClock{std::numeric_limits<int64_t>::min()};
}  // namespace

// The clamp in DateTimeToMilliseconds keeps the value far from INT64_MIN, so a fixed time cannot
// be mistaken for the running clock.
void SetClock(TDateTime AUtc) { GFixedClock = DateTimeToMilliseconds(AUtc); }
void ClearClock() { GFixedClock = std::numeric_limits<int64_t>::min(); }

TDateTime NowUTC() {
  // Loaded once, so a ClearClock from another thread cannot come between the test and the use.
  const int64_t fixed = GFixedClock;
  if (fixed != std::numeric_limits<int64_t>::min()) return MillisecondsToDateTime(fixed);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return MillisecondsToDateTime(ms + kUnixDateDelta * kMSecsPerDay);
}

bool TryISO8601ToDate(std::string_view AText, TDateTime& AValue) {
  TIsoReader r{AText};
  int64_t days = 0, timeMs = 0, zoneMinutes = 0;
  if (!ReadIsoDate(r, days)) return false;
  // A date alone means midnight UTC, but after a "T" a time must follow.
  if (r.Take('T')) {
    if (!ReadIsoTime(r, timeMs) || !ReadIsoZone(r, zoneMinutes)) return false;
  }
  if (!r.AtEnd()) return false;
  // 2024-01-01T00:30+01:00 loses 60 minutes and becomes 2023-12-31 23:30 UTC.
  AValue = MillisecondsToDateTime((days + kUnixDateDelta) * kMSecsPerDay + timeMs - zoneMinutes * 60000);
  return true;
}

TDateTime IncMonth(TDateTime AValue, int64_t AMonths) {
  int32_t y, m, d, h, n, sec, ms;
  DecodeDateTime(AValue, y, m, d, h, n, sec, ms);
  // Months are counted from 0 across years, so carries and negative steps need no special case:
  // January 2024 plus 1 is 24289, which splits into year 2024 and remainder 1, February.
  int64_t total = int64_t(y) * 12 + (m - 1) + AMonths;
  int64_t ny = FloorDiv(total, 12);
  int32_t nm = static_cast<int32_t>(total - ny * 12) + 1;
  if (ny < 1 || ny > 9999) RaiseDateEncodeError();
  int32_t dim = DaysInMonth(static_cast<int32_t>(ny), nm);
  TDateTime r;
  // A day the new month lacks becomes its last day: 31 January 2024 plus one month is 29 February.
  if (!TryEncodeDateTime(static_cast<int32_t>(ny), nm, d > dim ? dim : d, h, n, sec, ms, r)) RaiseDateEncodeError();
  return r;
}

int64_t LocalOffsetAt(int64_t AUnixSeconds) {
  time_t t = static_cast<time_t>(AUnixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) RaiseDateEncodeError();
  // Seconds east of UTC at that instant, daylight saving included.
  return tm.tm_gmtoff;
}

int64_t LocalToUnix(int64_t ALocalSeconds) {
  // The offsets half a day before and after cover any single change of the zone.
  const int64_t before = LocalOffsetAt(ALocalSeconds - 43200), after = LocalOffsetAt(ALocalSeconds + 43200);
  // An offset is right only if it is in force at the instant it leads to. With a change from +1 h
  // to +2 h at 01:00 UTC, local 02:30 fails both tests: minus 1 h gives 01:30 UTC, where +2 h
  // holds, and minus 2 h gives 00:30 UTC, where +1 h holds.
  const bool okBefore = LocalOffsetAt(ALocalSeconds - before) == before;
  const bool okAfter = LocalOffsetAt(ALocalSeconds - after) == after;
  if (okBefore && okAfter && before != after) {
    // Twice on the clock: standard time is the smaller offset.
    return ALocalSeconds - std::min(before, after);
  }
  if (okBefore) return ALocalSeconds - before;
  if (okAfter) return ALocalSeconds - after;
  const time_t t = static_cast<time_t>(ALocalSeconds);
  std::tm tm{};
  // The seconds are local already, so splitting them as UTC shows the clock time unshifted in the
  // message.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  throw ELocalTimeInvalid(std::string("Die angegebene Ortszeit \"") + buf +
                          "\" ist ungültig (sie liegt in der Lücke der Sommerzeitumstellung)");
}

int32_t DayOfWeek(TDateTime AValue) {
  int64_t days = DateTimeToMilliseconds(AValue);
  // Rounds negative values down to the day, as FloorDiv does. The result runs from Sunday 1 to
  // Saturday 7: day 0 gives remainder 6 and so 7.
  days = days >= 0 ? days / kMSecsPerDay : -((-days + kMSecsPerDay - 1) / kMSecsPerDay);
  // 1899-12-30 was a Saturday.
  int64_t r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int32_t>(r) + 1;
}

TDateTime NowLocal() {
  const TDateTime utc = NowUTC();
  int64_t unix = DateTimeToUnix(utc);
  // The zone offset is applied to whole seconds, so the milliseconds are set aside here and added
  // back. The correction below matches the rounding down in DateTimeToUnix.
  int64_t ms = DateTimeToMilliseconds(utc) % 1000;
  if (ms < 0) ms += 1000;
  return MillisecondsToDateTime(DateTimeToMilliseconds(UnixToDateTime(unix + LocalOffsetAt(unix))) + ms);
}

namespace {

// Only the text is lowered, so w must be given in lower case; i must not exceed the text's size,
// as the subtraction is unsigned.
bool StartsNoCase(std::string_view s, size_t i, std::string_view w) {
  if (s.size() - i < w.size()) return false;
  for (size_t k = 0; k < w.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
  return true;
}

std::string Pad(int64_t v, size_t width) {
  std::string t = std::to_string(v);
  if (t.size() < width) t.insert(0, width - t.size(), '0');
  return t;
}

// Appends to out, so it can call itself for pictures that stand for a whole format of the
// settings. That happens at depth 0 only: a settings format that names itself, such as a "c"
// within the short date format, cannot recurse without end.
void FormatDateInto(std::string& out, std::string_view p, TDateTime v, const TFormatSettings& fs, int depth) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(v, y, mo, d, h, mi, s, ms);
  bool twelve = false;
  // The hour usually comes before its marker, so the whole picture is searched before anything is
  // written.
  for (size_t i = 0; i < p.size(); ++i)
    if (StartsNoCase(p, i, "am/pm") || StartsNoCase(p, i, "a/p") || StartsNoCase(p, i, "ampm")) twelve = true;
  int32_t hh = h;
  if (twelve) {
    // Hours 0 and 12 both show as 12, and 13 as 1.
    hh = h % 12;
    if (hh == 0) hh = 12;
  }
  bool afterHour = false;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t run = 1;
    // Only picture letters run; every other character stands alone (no quadratic scan).
    if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'z' || l == 't')
      while (run < 6 && i + run < p.size() && std::tolower(static_cast<unsigned char>(p[i + run])) == l) ++run;
    if (c == '"' || c == '\'') {
      size_t e = p.find(c, i + 1);
      // A quote without a partner takes the rest of the picture as literal text.
      if (e == std::string_view::npos) e = p.size();
      out.append(p.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    // "am/pm" keeps the letters' case as written; "ampm" takes the settings' texts.
    if (StartsNoCase(p, i, "am/pm")) {
      out += h < 12 ? p.substr(i, 2) : p.substr(i + 3, 2);
      i += 5;
      continue;
    }
    if (StartsNoCase(p, i, "ampm")) {
      out += h < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    if (StartsNoCase(p, i, "a/p")) {
      out += h < 12 ? (c == 'A' ? "A" : "a") : (c == 'A' ? "P" : "p");
      i += 3;
      continue;
    }
    bool hour = false;
    switch (l) {
      case 'd':
        // The branches that lower run also decide how far the picture advances: letters beyond the
        // longest form are left for the next round and start a field of their own.
        if (run >= 6 && depth == 0) FormatDateInto(out, fs.LongDateFormat, v, fs, depth + 1), run = 6;
        else if (run == 5 && depth == 0) FormatDateInto(out, fs.ShortDateFormat, v, fs, depth + 1);
        else if (run >= 4) out += fs.LongDayNames[DayOfWeek(v) - 1], run = std::min<size_t>(run, 4);
        else if (run == 3) out += fs.ShortDayNames[DayOfWeek(v) - 1];
        else out += Pad(d, run);
        break;
      case 'm':
        // "m" means minutes right after an hour field and the month elsewhere; three letters or
        // more are always a month name.
        if (afterHour && run <= 2) out += Pad(mi, run);
        else if (run >= 4) out += fs.LongMonthNames[mo - 1], run = std::min<size_t>(run, 4);
        else if (run == 3) out += fs.ShortMonthNames[mo - 1];
        else out += Pad(mo, run);
        break;
      case 'y':
        out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
        break;
      case 'h':
        run = std::min<size_t>(run, 2);
        out += Pad(hh, run);
        hour = true;
        break;
      case 'n':
        run = std::min<size_t>(run, 2);
        out += Pad(mi, run);
        break;
      case 's':
        run = std::min<size_t>(run, 2);
        out += Pad(s, run);
        break;
      case 'z':
        out += run >= 3 ? Pad(ms, 3) : std::to_string(ms);
        run = run >= 3 ? 3 : 1;
        break;
      case 't':
        if (depth == 0) FormatDateInto(out, run >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, v, fs, depth + 1);
        run = std::min<size_t>(run, 2);
        break;
      case 'c':
        if (depth == 0) {
          FormatDateInto(out, fs.ShortDateFormat, v, fs, depth + 1);
          // At exact midnight the time is left out.
          if (h || mi || s || ms) {
            out += ' ';
            FormatDateInto(out, fs.LongTimeFormat, v, fs, depth + 1);
          }
        }
        run = 1;
        break;
      case '/':
        out += fs.DateSeparator;
        run = 1;
        break;
      case ':':
        out += fs.TimeSeparator;
        run = 1;
        break;
      default:
        out += c;
        run = 1;
        break;
    }
    // Blanks, colons and dots do not end the link to the hour, so "hh:mm" prints minutes while
    // "dd.mm" prints the month. Any other field or character ends it.
    if (l != ' ' && l != ':' && l != '.') afterHour = hour;
    i += run;
  }
}

// Stops after maxDigits and leaves further digits unread; the callers then fail on them because
// they expect a separator or the end. The small limits also keep v from overflowing.
bool ReadNumber(std::string_view s, size_t& i, int32_t& v, int maxDigits) {
  size_t start = i;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits) v = v * 10 + (s[i++] - '0');
  return i > start;
}

}  // namespace

std::string FormatDateTime(std::string_view APicture, TDateTime AValue, const TFormatSettings& fs) {
  if (APicture.size() > 1000000) RaiseFormatTooLong();
  std::string out;
  FormatDateInto(out, APicture.empty() ? std::string_view("c") : APicture, AValue, fs, 0);
  return out;
}

bool TryStrToDateTime(std::string_view AText, TDateTime& AValue, const TFormatSettings& fs, bool ADateOnly) {
  std::string t = Trim(AText);
  std::string_view s = t;
  // The order of day, month and year as the short date format names them.
  std::string order;
  for (char c : fs.ShortDateFormat) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  // A format that does not name all three parts falls back to day, month, year.
  if (order.size() != 3) order = "dmy";
  int32_t parts[3] = {0, 0, 0};
  size_t i = 0;
  int yearDigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= s.size() || s[i] != fs.DateSeparator) return false;
      ++i;
    }
    size_t before = i;
    if (!ReadNumber(s, i, parts[k], order[k] == 'y' ? 4 : 2)) return false;
    if (order[k] == 'y') yearDigits = static_cast<int>(i - before);
  }
  // order holds each of d, m and y once, so every look-up finds its letter.
  auto part = [&](char l) { return parts[std::min<size_t>(order.find(l), 2)]; };
  int32_t d = part('d'), m = part('m'), y = part('y');
  // Goes by the digits typed, not the value: "49" becomes 2049 and "50" becomes 1950, but "0049"
  // stays year 49.
  if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
  int32_t h = 0, mi = 0, sec = 0;
  if (i < s.size()) {
    if (ADateOnly || s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
    // Once a time begins, hours and minutes are required; seconds are optional.
    if (!ReadNumber(s, i, h, 2) || i >= s.size() || s[i] != fs.TimeSeparator) return false;
    ++i;
    if (!ReadNumber(s, i, mi, 2)) return false;
    if (i < s.size() && s[i] == fs.TimeSeparator) {
      ++i;
      if (!ReadNumber(s, i, sec, 2)) return false;
    }
    if (i != s.size()) return false;
  }
  // The ranges are checked only here, so 31 February or hour 25 is refused although its digits
  // were read.
  return TryEncodeDateTime(y, m, d, h, mi, sec, 0, AValue);
}
