/*
 * Checks the conversions that PDF metadata needs: dates in PDF and ISO notation, and escaping of
 * XML text. Expected dates are built with Dt in UTC, and parsed text is compared after its zone
 * has been taken into account. Refused input is tested along with valid input, including what
 * happens to the output variable.
 */
#include "pdf/zefPdf.Metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::HaveProgram;
using zef::test::RunProgram;
using zef::test::TTempDir;

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
TDateTime Dt(int y, int mo, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, n, s, 0, v));
  return v;
}

// An oracle tool that is missing skips the test locally and fails it in CI.
#define REQUIRE_TOOL(name)                                                        \
  do {                                                                            \
    if (!HaveProgram(name)) {                                                     \
      if (std::getenv("CI")) FAIL() << name << " fehlt (scripts/install-deps)";  \
      GTEST_SKIP() << name << " missing";                                        \
    }                                                                             \
  } while (0)

// ---------------------------------------------------------------------------------------
// Dates

TEST(PdfDates, ParsePdfDates) {
  const TDateTime unset = -1;
  // The zone offset is subtracted to reach UTC: 23:59:59 at +01'00' is 22:59:59, and at -05'30' it
  // is 05:29:59 on the next day. Text without a zone counts as UTC. Left-out fields take their
  // lowest value, so D:2024 is midnight on 1 January.
  struct {
    const char* text;
    TDateTime want;  // `unset`: refused
  } cases[] = {
      {"D:20240131235959+01'00'", Dt(2024, 1, 31, 22, 59, 59)},
      {"D:20240131235959-05'30'", Dt(2024, 2, 1, 5, 29, 59)},
      {"D:20240131235959Z", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959Z00'00'", Dt(2024, 1, 31, 23, 59, 59)},
      {"D:20240131235959+0530", Dt(2024, 1, 31, 18, 29, 59)},
      {"20240131", Dt(2024, 1, 31)},
      {"D:2024", Dt(2024, 1, 1)},
      {"  D:20240131235959Z \n", Dt(2024, 1, 31, 23, 59, 59)},
      // Minutes without seconds, then the zone: the zone still counts.
      {"D:202401312359+01'00'", Dt(2024, 1, 31, 22, 59)},
      {"D:2024013123-02'00'", Dt(2024, 2, 1, 1, 0)},
      {"D:20240131+01'00'", Dt(2024, 1, 30, 23, 0)},
      {"D:202", unset},
      {"D:20241331", unset},
      {"d:20240131", unset},
      {"D:20240230", unset},
      {"D:2024-01-31", unset},
      {"", unset},
  };
  for (const auto& c : cases) {
    // Starting from the marker also checks that a refused text leaves v as it was.
    TDateTime v = unset;
    const bool ok = PdfParseDate(c.text, v);
    EXPECT_EQ(ok, c.want != unset) << c.text;
    // TDateTime counts days with a fraction, so equal moments reached by different sums may differ
    // in the last bits. Whole milliseconds compare reliably.
    EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(c.want)) << c.text;
  }
}

TEST(PdfDates, WriteAndReadBack) {
  const TDateTime t = Dt(2024, 1, 31, 22, 59, 59);
  EXPECT_EQ(PdfDateString(t), "D:20240131225959Z");
  EXPECT_EQ(PdfIsoDateString(t), "2024-01-31T22:59:59Z");
  TDateTime a = 0, b = 0;
  ASSERT_TRUE(PdfParseDate(PdfDateString(t), a));
  ASSERT_TRUE(PdfParseIsoDate(PdfIsoDateString(t), b));
  EXPECT_EQ(DateTimeToMilliseconds(a), DateTimeToMilliseconds(t));
  EXPECT_EQ(DateTimeToMilliseconds(b), DateTimeToMilliseconds(t));
  // Milliseconds never round a second up in the written text.
  EXPECT_EQ(PdfDateString(t + 0.999 / 86400), "D:20240131225959Z");
}

TEST(PdfDates, ParseIsoDates) {
  TDateTime v = 0;
  ASSERT_TRUE(PdfParseIsoDate("2024-01-31T23:59:59+01:00", v));
  EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(Dt(2024, 1, 31, 22, 59, 59)));
  // Blanks around the text are ignored, and a missing zone means UTC here too.
  ASSERT_TRUE(PdfParseIsoDate(" 2024-01-31T23:59:59 ", v));
  EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(Dt(2024, 1, 31, 23, 59, 59)));
  // The marker 5 must survive both refusals. Unlike the PDF form, year and month alone are not
  // accepted.
  v = 5;
  EXPECT_FALSE(PdfParseIsoDate("2024-01", v));
  EXPECT_FALSE(PdfParseIsoDate("gestern", v));
  EXPECT_EQ(v, 5);
}

// ---------------------------------------------------------------------------------------
// XML escaping

TEST(PdfXml, Escape) {
  EXPECT_EQ(PdfXmlEscape("A & B <c> \"d\" 'e'\n"), "A &amp; B &lt;c&gt; &quot;d&quot; 'e'\n");
  // An ampersand is escaped even where it already begins an entity, so text must be escaped just
  // once.
  EXPECT_EQ(PdfXmlEscape("&amp;"), "&amp;amp;");
}

TEST(PdfXml, Unescape) {
  // Numeric references are replaced before named ones, so the & from &#38; still joins with lt; to
  // give <. The & from &amp; is not read again, so &amp;lt; stops at &lt;. What cannot be read
  // stays as written, including a number too large for 32 bits.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&#38;lt;", "<"},
      {"&#x41;&#66;", "AB"},
      {"&#;", "&#;"},
      {"&#xZZ;", "&#xZZ;"},
      {"&#-5;", "&#-5;"},
      {"&#&#65;", "&#&#65;"},  // the search resumes behind an unreadable reference
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&lt;&gt;&quot;&apos;&nbsp;", "<>\"'&nbsp;"},
      {"&#65", "&#65"},
      {"&#x100000000;", "&#x100000000;"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfXmlUnescape(c.in), c.out) << c.in;
  // These two can be read as numbers but are no characters: a lone surrogate, and 1114112, which
  // is one past 0x10FFFF. They throw instead of staying in the text.
  EXPECT_THROW(PdfXmlUnescape("&#xD800;"), EArgumentOutOfRangeException);
  EXPECT_THROW(PdfXmlUnescape("&#1114112;"), EArgumentOutOfRangeException);
}

}  // namespace
