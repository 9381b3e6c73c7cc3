/*
 * Checks conversions between calendar fields, TDateTime values, Unix seconds, civil day counts and
 * ISO 8601 text, then month steps and local time. A TDateTime counts days from 1899-12-30, and
 * below zero its fraction still runs forward through the day, so several cases sit on that border.
 * Most checks walk tables of known dates. The last test switches the time zone of the whole
 * process and must put it back.
 */
#include "platform/rtl/zefRtl.DateUtils.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RtlDateUtils, EncodeDecodeAroundDayZero) {
  TDateTime v = 0;
  ASSERT_TRUE(TryEncodeDateTime(1899, 12, 30, 0, 0, 0, 0, v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0, v));
  EXPECT_DOUBLE_EQ(v, -1.25);  // the day below zero, the time as a positive fraction
  ASSERT_TRUE(TryEncodeDateTime(2024, 2, 29, 12, 0, 0, 0, v));
  EXPECT_DOUBLE_EQ(v, 45351.5);
  EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 0, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeDateTime(2024, 1, 1, 24, 0, 0, 0, v));

  // Arithmetic across day zero keeps the negative encoding straight.
  ASSERT_TRUE(TryEncodeDateTime(1899, 12, 30, 0, 30, 0, 0, v));
  // 00:30 less an hour is 23:30 the day before, stored as about -1.979. Plain subtraction would
  // give about -0.021, which reads as 00:30 on day zero.
  TDateTime back = IncMinute(v, -60);
  int32_t y, mo, d, h, n, s, ms;
  DecodeDateTime(back, y, mo, d, h, n, s, ms);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 18991229);
  EXPECT_EQ(h * 100 + n, 2330);
  // Milliseconds are linear across day zero, unlike the stored value: half an hour before it is
  // -1800000.
  EXPECT_EQ(DateTimeToMilliseconds(back), -30 * 60000);

  // 1700000000 seconds are no whole number of days, so the value passes through an inexact
  // fraction and must still return to the same second.
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
  const double now = NowUTC();
  EXPECT_GT(now, 45000.0);  // after 2023
  EXPECT_TRUE(std::isfinite(now));
}

TEST(RtlDateUtils, CivilDaysBothWays) {
  // Years are astronomical, with a year 0 that is a leap year: from -1-12-31 to 0-03-01 are 1 + 31
  // + 29 = 61 days. 1900 is none, so 1900-03-01 is 2 + 31 + 28 = 61 days after 1899-12-30.
  struct {
    int64_t Year;
    int32_t Month, Day;
    int64_t Days;
  } cases[] = {
      {1970, 1, 1, 0},        {1969, 12, 31, -1},      {2000, 2, 29, 11016},     {2000, 3, 1, 11017},
      {1899, 12, 30, -25569}, {1900, 3, 1, -25508},    {0, 3, 1, -719468},       {-1, 12, 31, -719529},
      {9999, 12, 31, 2932896}, {275760, 9, 13, 100000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.Year, c.Month, c.Day), c.Days) << c.Year << "-" << c.Month << "-" << c.Day;
    int64_t y = 0;
    int32_t m = 0, d = 0;
    CivilFromDays(c.Days, y, m, d);
    EXPECT_EQ(y, c.Year) << c.Days;
    EXPECT_EQ(m, c.Month) << c.Days;
    EXPECT_EQ(d, c.Day) << c.Days;
  }
  // A day past the month's end runs on.
  EXPECT_EQ(DaysFromCivil(2023, 2, 29), DaysFromCivil(2023, 3, 1));
}

TEST(RtlDateUtils, Iso8601Forms) {
  TDateTime ref = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 1, 31, 0, 0, 0, 0, ref));
  struct {
    const char* text;
    // A zone offset is taken off to reach UTC: 23:59:59-05 becomes 28:59:59 after the reference
    // midnight, which is on the next day.
    double minutesAfterRef;  // NAN: refused
  } cases[] = {
      {"2024-01-31", 0},
      {"20240131", 0},
      {"2024-031", 0},
      {"2024031", 0},
      {"2024-W05-3", 0},  // 31 January 2024 was the Wednesday of week 5
      {"2024W053", 0},
      {"2024-01-31T23:59", 23 * 60 + 59},
      {"2024-01-31T2359", 23 * 60 + 59},
      {"2024-01-31T23:59:59+01:00", 22 * 60 + 59 + 59 / 60.0},
      {"2024-01-31T23:59:59+0100", 22 * 60 + 59 + 59 / 60.0},
      {"2024-01-31T23:59:59-05", 28 * 60 + 59 + 59 / 60.0},
      {"2024-01-31T12:00:00.5Z", 12 * 60 + 0.5 / 60},
      {"2024-01-31T12:00:00,0004Z", 12 * 60},
      {"2024", NAN},
      {"2024-01", NAN},
      {"202401", NAN},
      {"2024-02-30", NAN},
      {"2024-01-31T24:00", NAN},
      {"2024-01-31T12", NAN},
      {"2024-01-31T12:00Zx", NAN},
      {"2024-W54-1", NAN},
      {"kein Datum", NAN},
      {"", NAN},
  };
  for (const auto& c : cases) {
    // A marker no case yields: a refused text must leave the caller's value untouched.
    TDateTime v = -7;
    const bool ok = TryISO8601ToDate(c.text, v);
    if (std::isnan(c.minutesAfterRef)) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(v, -7) << c.text;
    } else {
      ASSERT_TRUE(ok) << c.text;
      // Compared in whole milliseconds, as fractions of a day are inexact; the case with .0004 s
      // rounds to 0 ms.
      EXPECT_EQ(DateTimeToMilliseconds(v) - DateTimeToMilliseconds(ref), std::llround(c.minutesAfterRef * 60000))
          << c.text;
    }
  }
}

}  // namespace

namespace {

// The time of 10:30 shows that a month step keeps the time of day, also for 1850, where the value
// is negative.
TDateTime Date(int32_t y, int32_t m, int32_t d) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, m, d, 10, 30, 0, 0, v));
  return v;
}

TEST(RtlDateUtils, IncMonthClampsTheDay) {
  const struct {
    TDateTime From;
    int64_t Months;
    TDateTime To;
  } cases[] = {
      {Date(2024, 1, 31), 1, Date(2024, 2, 29)}, {Date(2023, 1, 31), 1, Date(2023, 2, 28)},
      {Date(2024, 3, 31), -1, Date(2024, 2, 29)}, {Date(2024, 12, 15), 1, Date(2025, 1, 15)},
      {Date(2024, 1, 15), -13, Date(2022, 12, 15)}, {Date(1850, 5, 31), 1, Date(1850, 6, 30)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(IncMonth(c.From, c.Months), c.To) << c.Months;
  // Stepping out of the years 1 to 9999 raises instead of wrapping.
  EXPECT_THROW(IncMonth(Date(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(Date(1, 1, 1), -1), EConvertError);
}

TEST(RtlDateUtils, LocalTimeInBerlin) {
  ZEF_REQUIRE_FILES("/usr/share/zoneinfo/Europe/Berlin");
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
  // only tells whether TZ was set.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2024-03-31 02:30 local is skipped; 2024-10-27 02:30 comes twice and reads as standard time.
  const int64_t gap = 1711852200, twice = 1729996200;  // those wall-clock times as seconds
  EXPECT_THROW(LocalToUnix(gap), ELocalTimeInvalid);
  // Standard time is one hour ahead of UTC, summer time two; hence 3600 comes off here and at
  // 01:30 before the gap, but 7200 at 03:30 after it.
  EXPECT_EQ(LocalToUnix(twice), twice - 3600);
  EXPECT_EQ(LocalToUnix(gap - 3600), gap - 3600 - 3600);
  EXPECT_EQ(LocalToUnix(gap + 3600), gap + 3600 - 7200);
  // Here the argument is a real instant: 00:30 and 01:30 UTC both show 02:30 on the Berlin clock,
  // either side of the change.
  EXPECT_EQ(LocalOffsetAt(twice - 7200), 7200);
  EXPECT_EQ(LocalOffsetAt(twice - 3600), 3600);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // The C library must read TZ again, or later tests would stay on Berlin time.
  tzset();
}

}  // namespace
