#include "platform/rtl/zefRtl.DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <algorithm>
#include <string>

namespace {

// Days between 1899-12-30 (day 0 of the run-time library) and 1970-01-01.
constexpr int64_t kUnixDateDelta = 25569;
// Beyond these values (about ±29 million years) a double no longer holds milliseconds.
constexpr double kMaxDays = 1.0e10;

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int32_t y, int32_t m) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// ISO weekday of a day count since 1970-01-01: Monday 1 .. Sunday 7.
int32_t IsoWeekday(int64_t unixDays) {
  int64_t w = (unixDays + 3) % 7;  // 1970-01-01 was a Thursday
  if (w < 0) w += 7;
  return static_cast<int32_t>(w + 1);
}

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
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  days = DaysFromCivil(y, m, d);
  return true;
}

bool OrdinalDays(int32_t y, int32_t doy, int64_t& days) {
  if (y < 1 || y > 9999 || doy < 1 || doy > (IsLeapYear(y) ? 366 : 365)) return false;
  days = DaysFromCivil(y, 1, 1) + doy - 1;
  return true;
}

bool WeekDays(int32_t y, int32_t w, int32_t wd, int64_t& days) {
  if (y < 1 || y > 9999 || wd < 1 || wd > 7 || w < 1) return false;
  const int64_t jan1 = DaysFromCivil(y, 1, 1);
  const int32_t jan1Wd = IsoWeekday(jan1);
  const int32_t weeks = (jan1Wd == 4 || (jan1Wd == 3 && IsLeapYear(y))) ? 53 : 52;
  if (w > weeks) return false;
  const int64_t jan4 = jan1 + 3;
  const int64_t week1Monday = jan4 - (IsoWeekday(jan4) - 1);
  days = week1Monday + (w - 1) * 7 + (wd - 1);
  return true;
}

bool ReadIsoDate(TIsoReader& r, int64_t& days) {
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
    if (run == 6) r.Digits(2, s), seconds = true;
  } else {
    return false;
  }
  if (h > 23 || n > 59 || s > 59) return false;
  ms = ((h * 60LL + n) * 60 + s) * 1000;
  if (seconds && (r.Peek() == '.' || r.Peek() == ',')) {
    ++r.P;
    const size_t digits = r.DigitRun();
    if (digits == 0) return false;
    // Rounded to milliseconds from the first four digits; the others cannot change that.
    int64_t frac = 0;
    for (size_t i = 0; i < 4; ++i) frac = frac * 10 + (i < digits ? r.S[r.P + i] - '0' : 0);
    r.P += digits;
    ms += (frac + 5) / 10;
  }
  return true;
}

// Offset east of UTC in minutes.
bool ReadIsoZone(TIsoReader& r, int64_t& minutes) {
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
  AValue = MillisecondsToDateTime((days + kUnixDateDelta) * kMSecsPerDay + ms);
  return true;
}

void DecodeDateTime(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay, int32_t& AHour,
                    int32_t& AMinute, int32_t& ASecond, int32_t& AMilliSecond) {
  const int64_t ms = DateTimeToMilliseconds(AValue);
  const int64_t days = FloorDiv(ms, kMSecsPerDay);
  int64_t t = ms - days * kMSecsPerDay;
  CivilFromDays(days - kUnixDateDelta, AYear, AMonth, ADay);
  AMilliSecond = static_cast<int32_t>(t % 1000);
  t /= 1000;
  ASecond = static_cast<int32_t>(t % 60);
  t /= 60;
  AMinute = static_cast<int32_t>(t % 60);
  AHour = static_cast<int32_t>(t / 60);
}

int64_t DateTimeToMilliseconds(TDateTime AValue) {
  if (!std::isfinite(AValue)) return 0;
  if (AValue > kMaxDays) AValue = kMaxDays;
  if (AValue < -kMaxDays) AValue = -kMaxDays;
  // Negative values hold the day below zero and the time of day as a positive fraction.
  const double dayPart = AValue >= 0 ? std::floor(AValue) : std::ceil(AValue);
  const double frac = std::fabs(AValue - dayPart);
  const int64_t timeMs = std::llround(frac * static_cast<double>(kMSecsPerDay));
  return static_cast<int64_t>(dayPart) * kMSecsPerDay + timeMs;
}

TDateTime MillisecondsToDateTime(int64_t AMilliseconds) {
  const int64_t days = FloorDiv(AMilliseconds, kMSecsPerDay);
  const double frac = static_cast<double>(AMilliseconds - days * kMSecsPerDay) / kMSecsPerDay;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

TDateTime IncMinute(TDateTime AValue, int64_t AMinutes) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(AValue) + AMinutes * 60000);
}

TDateTime UnixToDateTime(int64_t AUnixSeconds) {
  return MillisecondsToDateTime((AUnixSeconds + kUnixDateDelta * 86400) * 1000);
}

int64_t DateTimeToUnix(TDateTime AValue) {
  return FloorDiv(DateTimeToMilliseconds(AValue), 1000) - kUnixDateDelta * 86400;
}

TDateTime NowUTC() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return MillisecondsToDateTime(ms + kUnixDateDelta * kMSecsPerDay);
}

bool TryISO8601ToDate(std::string_view AText, TDateTime& AValue) {
  TIsoReader r{AText};
  int64_t days = 0, timeMs = 0, zoneMinutes = 0;
  if (!ReadIsoDate(r, days)) return false;
  if (r.Take('T')) {
    if (!ReadIsoTime(r, timeMs) || !ReadIsoZone(r, zoneMinutes)) return false;
  }
  if (!r.AtEnd()) return false;
  AValue = MillisecondsToDateTime((days + kUnixDateDelta) * kMSecsPerDay + timeMs - zoneMinutes * 60000);
  return true;
}

TDateTime IncMonth(TDateTime AValue, int64_t AMonths) {
  int32_t y, m, d, h, n, sec, ms;
  DecodeDateTime(AValue, y, m, d, h, n, sec, ms);
  int64_t total = int64_t(y) * 12 + (m - 1) + AMonths;
  int64_t ny = FloorDiv(total, 12);
  int32_t nm = static_cast<int32_t>(total - ny * 12) + 1;
  if (ny < 1 || ny > 9999) RaiseDateEncodeError();
  int32_t dim = DaysInMonth(static_cast<int32_t>(ny), nm);
  TDateTime r;
  if (!TryEncodeDateTime(static_cast<int32_t>(ny), nm, d > dim ? dim : d, h, n, sec, ms, r)) RaiseDateEncodeError();
  return r;
}

int64_t LocalOffsetAt(int64_t AUnixSeconds) {
  time_t t = static_cast<time_t>(AUnixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) RaiseDateEncodeError();
  return tm.tm_gmtoff;
}

int64_t LocalToUnix(int64_t ALocalSeconds) {
  // The offsets half a day before and after cover any single change of the zone.
  const int64_t before = LocalOffsetAt(ALocalSeconds - 43200), after = LocalOffsetAt(ALocalSeconds + 43200);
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
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  throw ELocalTimeInvalid(std::string("Die angegebene Ortszeit \"") + buf +
                          "\" ist ungültig (sie liegt in der Lücke der Sommerzeitumstellung)");
}

namespace {

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view s, size_t i, std::string_view w) {
  if (s.size() - i < w.size()) return false;
  for (size_t k = 0; k < w.size(); ++k)
    if (Lower(s[i + k]) != w[k]) return false;
  return true;
}

// Date patterns with the report's conventions; nested "ddddd"/"t"/"c" patterns expand
// once (they hold no further nesting letters).
void FormatDate(std::string& out, std::string_view p, double v, int nest, const TFormatSettings& fs) {
  // Outside the years 1 to 9999 there is no calendar date to show.
  if (!(v > -693594 && v < 2958466)) {
    out += FloatToStr(v, fs);
    return;
  }
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(v, y, mo, d, h, mi, s, ms);
  int64_t day = static_cast<int64_t>(std::floor(v));
  int dow = static_cast<int>(((day % 7) + 6 + 7) % 7);
  bool twelve = false;
  for (size_t i = 0; i < p.size(); ++i)
    if (StartsNoCase(p, i, "am/pm") || StartsNoCase(p, i, "a/p") || StartsNoCase(p, i, "ampm")) twelve = true;
  bool lastWasHour = false;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    char lc = Lower(c);
    size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == lc) ++run;
    if (c == '\'' || c == '"') {
      size_t e = p.find(c, i + 1);
      if (e == std::string_view::npos) e = p.size();
      out.append(p.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    bool hourNow = false;
    switch (lc) {
      case 'd':
        if (run == 1) out += std::to_string(d);
        else if (run == 2) out += Pad(d, 2);
        else if (run == 3) out += kShortDays[dow];
        else if (run == 4) out += kLongDays[dow];
        else if (nest == 0) FormatDate(out, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, v, 1, fs);
        break;
      case 'm':
        if (lastWasHour && run <= 2) out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
        else if (run == 1) out += std::to_string(mo);
        else if (run == 2) out += Pad(mo, 2);
        else if (run == 3) out += kShortMonths[mo - 1];
        else out += kLongMonths[mo - 1];
        break;
      case 'y':
        out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
        break;
      case 'h': {
        int hh = h;
        if (twelve) hh = h % 12 == 0 ? 12 : h % 12;
        out += run == 1 ? std::to_string(hh) : Pad(hh, 2);
        hourNow = true;
        break;
      }
      case 'n': out += run == 1 ? std::to_string(mi) : Pad(mi, 2); break;
      case 's': out += run == 1 ? std::to_string(s) : Pad(s, 2); break;
      case 'z': out += run < 3 ? std::to_string(ms) : Pad(ms, 3); break;
      case 't':
        if (nest == 0) FormatDate(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, v, 1, fs);
        break;
      case 'c':
        if (nest == 0) {
          FormatDate(out, fs.ShortDateFormat, v, 1, fs);
          if (h || mi || s || ms) { out += ' '; FormatDate(out, fs.LongTimeFormat, v, 1, fs); }
        }
        break;
      case 'a':
        if (StartsNoCase(p, i, "am/pm")) {
          out.append(p.substr(i + (h < 12 ? 0 : 3), 2));
          run = 5;
        } else if (StartsNoCase(p, i, "a/p")) {
          out += p[i + (h < 12 ? 0 : 2)];
          run = 3;
        } else if (StartsNoCase(p, i, "ampm")) {
          out += h < 12 ? "AM" : "PM";
          run = 4;
        } else {
          out.append(p.substr(i, run));
        }
        break;
      case '/': out.append(run, fs.DateSeparator); break;
      case ':': out.append(run, fs.TimeSeparator); break;
      default: out.append(p.substr(i, run)); break;
    }
    if (lc >= 'a' && lc <= 'z') lastWasHour = hourNow;
    i += run;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view APattern, TDateTime AValue, const TFormatSettings& AFormat) {
  std::string out;
  FormatDate(out, APattern, AValue, 0, AFormat);
  return out;
}
