// Value syntax of form controls: e-mail, URL, numbers, dates, weeks, times, colours, patterns,
// steps and sanitisation; dates and weeks against Python's datetime.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Uri.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerFormValues_test {

using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlFormValues, EmailAddresses) {
  // The part before the @ is lenient: dots may lead, trail or repeat. The domain is strict: a
  // label may not be empty, begin or end with a hyphen or contain an underscore, so a closing dot
  // fails too. Characters outside ASCII are refused on both sides.
  const std::pair<const char*, bool> cases[] = {
      {"a@b", true},          {".a..b.@example.com", true}, {"user+tag@x-y.example", true},
      {"@example.com", false}, {"a@", false},                {"a@b@c", false},
      {"a@-b.com", false},    {"a@b-.com", false},          {"a@b..com", false},
      {"a@b.com.", false},    {"\xc3\xa4@b.com", false},    {"a@b\xc3\xa4.com", false},
      {"a b@c", false},       {"a@b_c", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(IsValidEmailAddress(U(text)), want) << text;
  // A domain label may have 63 characters; the second address adds one more and fails on length
  // alone.
  const std::string label63(63, 'a');
  EXPECT_TRUE(IsValidEmailAddress(U("x@" + label63 + ".de")));
  EXPECT_FALSE(IsValidEmailAddress(U("x@" + label63 + "a.de")));
  // Multiple: every part stripped must be an address; an empty part or an empty value is not.
  EXPECT_TRUE(IsValidEmailValue(u"a@b, c@d", true));
  EXPECT_FALSE(IsValidEmailValue(u"a@b,,c@d", true));
  EXPECT_FALSE(IsValidEmailValue(u"", true));
  // The single form does not strip, so a leading space makes the address invalid unless the value
  // was sanitised first.
  EXPECT_FALSE(IsValidEmailValue(u" a@b", false));
  // Each part of a list is stripped, but the empty last part is kept, so the value still fails the
  // check for lists. Without multiple only the outer space goes and the comma is ordinary text.
  EXPECT_EQ(SanitizeEmailValue(u" a@b ,\tc@d ,", true), u"a@b,c@d,");
  EXPECT_EQ(SanitizeEmailValue(u" a@b , c@d ", false), u"a@b , c@d");
}

TEST(HtmlFormValues, AbsoluteUrls) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com", true},       {"HTTPS://Example.com/a?b#c", true}, {"ftp://u:p@h:21/x", true},
      {"wss://h/", true},                 {"mailto:a@b", false},               {"file:///etc/passwd", false},
      {"http:/path", false},              {"http://", false},                  {"http://a b", false},
      {"http://h/a\x7f", false},          {"1http://h", false},                {"h_t://h", false},
      {"http://h:99999/", false},         {"http://[::1]/", true},             {"example.com", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(IsValidAbsoluteUrl(U(text)), want) << text;
  // The targets of RFC 3986's examples (section 5.4.1) are absolute http URLs with a host.
  const std::pair<const char*, const char*> rfc[] = {
      {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},         {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},          {"//g", "http://g"},               {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},   {"#s", "http://a/b/c/d;p?q#s"},    {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},     {"", "http://a/b/c/d;p?q"},        {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},      {"../../g", "http://a/g"},         {"../../../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
  };
  for (const auto& [reference, target] : rfc) {
    std::string resolved;
    ASSERT_TRUE(UriTryResolve("http://a/b/c/d;p?q", reference, resolved)) << reference;
    EXPECT_EQ(resolved, target) << reference;
    EXPECT_TRUE(IsValidAbsoluteUrl(U(resolved))) << resolved;
  }
}

TEST(HtmlFormValues, FloatingPointNumbers) {
  struct TCase {
    const char* Text;
    bool Valid;
    double Value;
  };
  // A number may start or end with its dot, but not with a plus sign or a space. The limits are
  // treated differently: 1e-400 is too small for a double and is accepted as 0, while 1e309 is too
  // large and is refused with either sign.
  const TCase cases[] = {
      {"1.", true, 1},      {".5", true, 0.5},     {"-2e3", true, -2000}, {"1E+2", true, 100},
      {"0.1", true, 0.1},   {"1e-400", true, 0},   {"+1", false, 0},      {"1,5", false, 0},
      {" 1", false, 0},     {"", false, 0},        {"-", false, 0},       {".", false, 0},
      {"1e", false, 0},     {"1e309", false, 0},   {"-1e309", false, 0},  {"0x10", false, 0},
      {"1.5.2", false, 0},  {"Infinity", false, 0}, {"NaN", false, 0},
  };
  for (const TCase& c : cases) {
    // Starts at 42, which no row expects, so a parser that reports success without storing a
    // result is noticed.
    double v = 42;
    EXPECT_EQ(TryParseFloatingPointNumber(U(c.Text), v), c.Valid) << c.Text;
    if (c.Valid) { EXPECT_EQ(v, c.Value) << c.Text; }
  }
  // The limits hold without an exponent too: a 1 with 400 zeros is refused for its size, and the
  // fraction with 400 zeros before its 1 is accepted as 0.
  const std::string huge = "1" + std::string(400, '0');
  double v = 0;
  EXPECT_FALSE(TryParseFloatingPointNumber(U(huge), v));
  EXPECT_TRUE(TryParseFloatingPointNumber(U("0." + std::string(400, '0') + "1"), v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(FormatFormNumber(50), u"50");
  EXPECT_EQ(FormatFormNumber(12.5), u"12.5");
  // The sum is 0.30000000000000004 as a double, so the formatter must round to fewer digits than a
  // double can hold. Negative zero loses its sign.
  EXPECT_EQ(FormatFormNumber(0.1 + 0.2), u"0.3");
  EXPECT_EQ(FormatFormNumber(-0.0), u"0");
}

// Dates, months, weeks, times and local date-times with the numbers they give.
TEST(HtmlFormValues, DateAndTimeSyntax) {
  // The unit of Number depends on Type: milliseconds since the start of 1970 for dates, weeks and
  // local date-times, milliseconds since midnight for times, and whole months since January 1970
  // for months.
  struct TCase {
    const char* Type;
    const char* Text;
    bool Valid;
    double Number;
  };
  const double day = 8.64e7;
  // 2024-12 gives 54 * 12 + 11 = 659 months. A week counts from its Monday, so 1970-W01 starts
  // three days before the epoch, and W53 exists in 2020 but not in 2021. Years need at least four
  // digits and may not be 0000, a fraction of a second has one to three digits, and a date-time is
  // joined by a capital T or a space.
  const TCase cases[] = {
      {"date", "1970-01-01", true, 0},
      {"date", "1969-12-31", true, -day},
      {"date", "2024-02-29", true, 19782 * day},
      {"date", "2000-02-29", true, 11016 * day},
      {"date", "2023-02-29", false, 0},
      {"date", "1900-02-29", false, 0},
      {"date", "999-01-01", false, 0},
      {"date", "10000-01-01", true, 2932897 * day},
      {"date", "0000-01-01", false, 0},
      {"date", "2024-13-01", false, 0},
      {"date", "2024-1-01", false, 0},
      {"date", "2024-01-01T", false, 0},
      {"month", "1970-01", true, 0},
      {"month", "2024-12", true, 659},
      {"month", "2024-00", false, 0},
      {"week", "1970-W01", true, -3 * day},
      {"week", "2020-W53", true, 18624 * day},
      {"week", "2021-W53", false, 0},
      {"week", "2021-w01", false, 0},
      {"week", "2021-W00", false, 0},
      {"time", "23:59", true, 86340000},
      {"time", "23:59:59.5", true, 86399500},
      {"time", "00:00:00.012", true, 12},
      {"time", "24:00", false, 0},
      {"time", "12:60", false, 0},
      {"time", "12:00:", false, 0},
      {"time", "12:00:00.", false, 0},
      {"time", "12:00:00.1234", false, 0},
      {"time", "12:00:60", false, 0},
      {"datetime-local", "1970-01-02T00:00:01", true, day + 1000},
      {"datetime-local", "1970-01-02 00:01", true, day + 60000},
      {"datetime-local", "1970-01-02t00:01", false, 0},
      {"text", "1970-01-01", false, 0},
  };
  for (const TCase& c : cases) {
    double v = 0;
    EXPECT_EQ(TryParseControlValueNumber(U(c.Type), U(c.Text), v), c.Valid) << c.Type << " " << c.Text;
    if (c.Valid) { EXPECT_EQ(v, c.Number) << c.Type << " " << c.Text; }
  }
}

// Day numbers, leap years and ISO weeks of many years against Python's datetime.
TEST(HtmlFormValues, DatesAndWeeksAgreeWithPython) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  // December 28 always lies in the last ISO week of its year, so its week number tells whether
  // week 53 exists. A day or week that does not exist is printed with x, which turns it into a
  // case the parser must refuse.
  const char* script = R"PY(
import datetime
epoch = datetime.date(1970, 1, 1)
for y in list(range(1, 10000, 37)) + [4, 100, 400, 1600, 1900, 1969, 1970, 2000, 2020, 2021, 2024, 9999]:
    for m, d in ((1, 1), (1, 4), (2, 28), (2, 29), (3, 1), (12, 31)):
        try:
            n = (datetime.date(y, m, d) - epoch).days
            print("date %04d-%02d-%02d %d" % (y, m, d, n))
        except ValueError:
            print("date %04d-%02d-%02d x" % (y, m, d))
    weeks = datetime.date(y, 12, 28).isocalendar()[1]
    for w in (1, 2, 52, 53):
        if w <= weeks:
            n = (datetime.date.fromisocalendar(y, w, 1) - epoch).days
            print("week %04d-W%02d %d" % (y, w, n))
        else:
            print("week %04d-W%02d x" % (y, w))
)PY";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream lines(r.Output);
  std::string type, text, want;
  size_t compared = 0;
  // Each line has three words without inner spaces, so reading by white space stays in step; a
  // fourth word would shift all lines after it.
  while (lines >> type >> text >> want) {
    double v = 0;
    const bool ok = TryParseControlValueNumber(U(type), U(text), v);
    if (want == "x") {
      EXPECT_FALSE(ok) << text;
    } else {
      ASSERT_TRUE(ok) << text;
      // Exact comparison is fine here: both factors are whole numbers, and the largest product,
      // about 2.5e14, is far below the 2^53 up to which doubles hold integers exactly.
      EXPECT_EQ(v, std::stod(want) * 8.64e7) << text;
    }
    ++compared;
  }
  // Guards against passing on little or no output. The script handles 271 stepped and 12 listed
  // years with ten lines each, 2830 in all.
  EXPECT_GT(compared, 2000u);
}

TEST(HtmlFormValues, Sanitisation) {
  struct TCase {
    const char* Type;
    const char* Value;
    const char* Min;
    const char* Max;
    const char* Want;
  };
  // A range value that cannot be read becomes the middle of its limits, 50 for the defaults 0 and
  // 100 and 0.5 for 0 and 1; with a maximum below the minimum the minimum wins, hence 10. A range
  // is rewritten, 12.50 to 12.5, while a valid number keeps its text 1.50. Unreadable numbers and
  // dates become empty, unreadable colours #000000.
  const TCase cases[] = {
      {"range", "abc", "10", "5", "10"},
      {"range", "", "", "", "50"},
      {"range", "7", "0", "5", "5"},
      {"range", "12.50", "0", "100", "12.5"},
      {"range", "1e309", "0", "1", "0.5"},
      {"color", "#AABBCC", "", "", "#aabbcc"},
      {"color", "red", "", "", "#000000"},
      {"color", "", "", "", "#000000"},
      {"number", "1,5", "", "", ""},
      {"number", "1e309", "", "", ""},
      {"number", "1.50", "", "", "1.50"},
      {"date", "2024-02-30", "", "", ""},
      {"url", " \thttp://a/\r\n ", "", "", "http://a/"},
      {"text", "a\r\nb", "", "", "ab"},
      {"email", " a@b ", "", "", "a@b"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(U8(SanitizeControlValue(U(c.Type), U(c.Value), U(c.Min), U(c.Max), false)), c.Want)
        << c.Type << " " << c.Value;
}

TEST(HtmlFormValues, PatternsAndSteps) {
  EXPECT_TRUE(MatchesPatternAttribute(u"abc", u"[a-c]+"));
  EXPECT_FALSE(MatchesPatternAttribute(u"abcd", u"[a-c]+"));  // the whole value must match
  EXPECT_FALSE(MatchesPatternAttribute(u"ABC", u"[a-c]+"));
  EXPECT_TRUE(MatchesPatternAttribute(u"a\nb", u"a.b"));  // dot-all
  // A pattern that cannot be compiled sets no condition, so it accepts the value instead of
  // blocking the form.
  EXPECT_TRUE(MatchesPatternAttribute(u"x", u"(unclosed"));
  EXPECT_FALSE(MatchesPatternAttribute(u"ab", u"a|b"));  // the alternation stays inside the group
  // A lone surrogate in the value is no error: nothing matches it, so the value does not match.
  EXPECT_FALSE(MatchesPatternAttribute(std::u16string(u"a") + char16_t(0xD800), u"a."));

  // Number and Base use the scale of the type, as the date parser returns it, while Step is the
  // raw attribute text in the type's own unit, such as days for a date.
  struct TCase {
    const char* Type;
    const char* Step;
    double Number;
    double Base;
    bool Mismatch;
  };
  // 0.3 / 0.1 is 2.9999999999999996 in doubles, so the check needs some tolerance; 0.35 is 3.5
  // steps and must still fail. Steps count from the base: from 10 in steps of 5, 7 is not reached.
  // Zero, negative and unreadable steps use the default, which is 1 for numbers. For weeks the
  // base is the Monday of 1970-W01, so one day later is a mismatch and seven days later is not.
  const TCase cases[] = {
      {"number", "0.1", 0.3, 0, false},
      {"number", "0.1", 0.35, 0, true},
      {"number", "any", 0.123, 0, false},
      {"number", " ANY ", 0.123, 0, false},
      {"number", "", 1.5, 0, true},
      {"number", "5", 7, 10, true},
      {"number", "0", 1.5, 0, true},         // falls back to the default 1
      {"number", "1e-400", 1.5, 0, true},    // reads as 0: default
      {"number", "-2", 2, 0, false},
      {"number", "abc", 2, 0, false},
      {"time", "0", 60000, 0, false},        // the default of 60 s
      {"time", "0", 1000, 0, true},
      {"date", "2", 2 * 8.64e7, 0, false},
      {"date", "2", 8.64e7, 0, true},
      {"week", "", 8.64e7 - 2.592e8, -2.592e8, true},
      {"week", "", 6.048e8 - 2.592e8, -2.592e8, false},
      {"number", "1e-300", 1e300, 0, false},  // the quotient overflows: no mismatch rather than NaN
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsStepMismatch(U(c.Type), U(c.Step), c.Number, c.Base), c.Mismatch) << c.Type << " " << c.Step;
}

TEST(HtmlFormValuesHostile, CatastrophicPatternNeverRejects) {
  // Processor time is taken before the match so that the check at the end covers the whole search.
  const double start = zef::test::CpuSeconds();
  // The closing b rules out a match, yet the nested repetition can divide the 40 letters in
  // exponentially many ways, and a backtracking search would try them all.
  const std::u16string value = std::u16string(40, u'a') + u"b";
  // The search hits the engine's match limit; a limit counts like a broken pattern.
  EXPECT_TRUE(MatchesPatternAttribute(value, u"(a+)+$"));
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerFormValues_test
