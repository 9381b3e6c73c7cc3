// Run-time library layer: date-time values as the run-time library keeps them (days since
// 30 December 1899, the fraction being the time of day) and their conversions.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

using TDateTime = double;
// A date without time of day; 0 (1899-12-30) often stands for "no date".
using TDate = TDateTime;

// Milliseconds in one day.
inline constexpr int64_t kMSecsPerDay = 86400000;

// Composes a value from its parts; false when they form no valid date and time
// (year 1..9999, month 1..12, day within the month, hour < 24, minute, second < 60,
// millisecond < 1000). Before 1899-12-30 the time of day is subtracted, as the
// run-time library stores such values.
bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute,
                       int32_t ASecond, int32_t AMilliSecond, TDateTime& AValue);
// The parts of a value, rounded to the millisecond.
void DecodeDateTime(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay, int32_t& AHour,
                    int32_t& AMinute, int32_t& ASecond, int32_t& AMilliSecond);

// Milliseconds since 1899-12-30 00:00 on one straight line (negative before), and back.
// Arithmetic on dates goes through these so that values before 1899 stay right.
int64_t DateTimeToMilliseconds(TDateTime AValue);
TDateTime MillisecondsToDateTime(int64_t AMilliseconds);
TDateTime IncMinute(TDateTime AValue, int64_t AMinutes);

// Days since 1970-01-01 of a date on the proleptic Gregorian calendar, and back; any year,
// month 1..12 and day 1..31 (a day past the month's end runs into the next month).
int64_t DaysFromCivil(int64_t AYear, int32_t AMonth, int32_t ADay);
void CivilFromDays(int64_t ADays, int64_t& AYear, int32_t& AMonth, int32_t& ADay);

// Seconds since 1970-01-01 00:00 UTC to a value, and back (truncated to whole seconds).
TDateTime UnixToDateTime(int64_t AUnixSeconds);
int64_t DateTimeToUnix(TDateTime AValue);

// The current time in UTC; a fixed instant while one is set (tests), else the system clock.
TDateTime NowUTC();
// Fixes the clock that NowUTC and NowLocal read at AUtc; ClearClock returns to the system clock.
void SetClock(TDateTime AUtc);
void ClearClock();

// Reads an ISO 8601 date or date and time (the whole text, no surrounding blanks):
// calendar (YYYY-MM-DD, YYYYMMDD), week (YYYY-Www-D, YYYYWwwD) and ordinal (YYYY-DDD,
// YYYYDDD) dates; optionally "T" and hh:mm[:ss[.fff]] or hhmm[ss[.fff]] ("," also
// separates the fraction, rounded to milliseconds); optionally "Z", ±hh, ±hh:mm or
// ±hhmm. A zone offset is converted to UTC; a time without zone is taken as UTC.
// A year alone or a year and month alone are refused.
bool TryISO8601ToDate(std::string_view AText, TDateTime& AValue);

// Adds months as the run-time library's IncMonth: a day past the target month's end
// becomes its last day; the time of day stays. Outside years 1..9999 raises the
// date-encoding error.
TDateTime IncMonth(TDateTime AValue, int64_t AMonths);

// The local zone of the operating system (TZ, tzdata): the offset of local time from UTC
// in seconds at an instant given in Unix seconds.
int64_t LocalOffsetAt(int64_t AUnixSeconds);
// Unix seconds of a local wall-clock time given as seconds since 1970-01-01 00:00 local.
// The hour repeated at the end of daylight saving time is read as standard time; a time
// in the hour skipped at its start raises ELocalTimeInvalid.
int64_t LocalToUnix(int64_t ALocalSeconds);

// 1 for Sunday up to 7 for Saturday.
int32_t DayOfWeek(TDateTime AValue);
// Date picture: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm a/p
// "/" ":" c t tt ddddd (short date) dddddd (long date), quoted literals. Letters in
// any case; "m" right after an hour means minutes. A picture over 1,000,000
// characters raises EConvertError "Formatstring zu lang".
std::string FormatDateTime(std::string_view APicture, TDateTime AValue,
                           const TFormatSettings& fs = TFormatSettings::Invariant());
// Reads day, month and year in the order of the short date format, separated by the
// date separator, optionally followed by a blank and h:n[:s]; a two-digit year lands
// in 1950..2049. The whole text (trimmed) must be used.
bool TryStrToDateTime(std::string_view AText, TDateTime& AValue, const TFormatSettings& fs, bool ADateOnly);
// The current local date and time (the zone of the operating system).
TDateTime NowLocal();
