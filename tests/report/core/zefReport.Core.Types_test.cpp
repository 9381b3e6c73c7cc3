/*
 * Pins down the basic value conversions of the report core and the text dump of the rendered
 * display list. The first group covers lengths, enum keys, paper sizes, colours, image detection,
 * names and timestamps, largely at the edges where a value is rounded, refused or replaced by a
 * default. The second group builds a rendered report page by page, adds draw items and compares
 * the result with exact text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "report/core/zefReport.Core.Types.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"

namespace {

TEST(ReportTypes, LengthConversionsRoundHalfToEvenAndRefuseOverflow) {
  // One millimetre is 1000 length units, so 0.0025 mm is 2.5 units. A tie goes to the even
  // neighbour: 2.5 gives 2, 0.5 gives 0 and 1.5 gives 2.
  EXPECT_EQ(ZrMmToLength(0.0025), 2);
  EXPECT_EQ(ZrMmToLength(0.0005), 0);
  EXPECT_EQ(ZrMmToLength(0.0015), 2);
  EXPECT_EQ(ZrMmToLength(-210), -210000);
  // 72 points make one inch, which is 25.4 mm or 25400 units.
  EXPECT_EQ(ZrPtToLength(72), 25400);
  EXPECT_DOUBLE_EQ(ZrLengthToPt(25400), 72);
  // The way back to points is not rounded: 210000 units give about 595.28.
  EXPECT_DOUBLE_EQ(ZrLengthToPt(210000), 210000.0 * 72 / 25400);
  EXPECT_DOUBLE_EQ(ZrLengthToMm(1500), 1.5);
  // 1e20 mm would need 1e23 units, more than 64 bits can hold. Such values and NaN throw, so no
  // wrapped length is returned.
  EXPECT_THROW(ZrMmToLength(1e20), EInvalidOperation);
  EXPECT_THROW(ZrPtToLength(-1e300), EInvalidOperation);
  EXPECT_THROW(ZrMmToLength(std::nan("")), EInvalidOperation);
}

TEST(ReportTypes, EnumerationKeysCaptionsAndParseDefaults) {
  struct TCase {
    bool Ok;
    int Value;
    bool Expected;
    int ExpectedValue;
  };
  TzrBandKind bk;
  TzrVAlign va;
  TzrImageMode im;
  TzrLineStyle ls;
  TzrHAlign ha;
  TzrOrientation orr;
  // Each row parses first and reads the variable second. Braced initialisers are evaluated from
  // left to right, so one variable can serve several rows. A failed parse must still write the
  // default, such as vaCenter or imFit, over whatever the row before left there.
  const TCase cases[] = {
      {ZrTryParseBandKind("MASTERDATA", bk), bk, true, bkMasterData},
      {ZrTryParseBandKind("reportsummary", bk), bk, true, bkReportSummary},
      {ZrTryParseBandKind("Kopf", bk), bk, false, bkMasterData},
      {ZrTryParseVAlign("x", va), va, false, vaCenter},
      {ZrTryParseVAlign("Bottom", va), va, true, vaBottom},
      {ZrTryParseImageMode("", im), im, false, imFit},
      {ZrTryParseImageMode("CENTER", im), im, true, imCenter},
      {ZrTryParseLineStyle("dashdot", ls), ls, true, lsDashDot},
      {ZrTryParseLineStyle(" dash", ls), ls, false, lsSolid},
      {ZrTryParseHAlign("JUSTIFY", ha), ha, true, haJustify},
      {ZrTryParseHAlign("mitte", ha), ha, false, haLeft},
      {ZrTryParseOrientation("Landscape", orr), orr, true, orLandscape},
      // Only ASCII letters fold: a Turkish dotless or a German sharp s never matches.
      {ZrTryParseOrientation("portraıt", orr), orr, false, orPortrait},
  };
  // The index is printed on failure because a row does not carry its input text.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].Ok, cases[i].Expected) << i;
    EXPECT_EQ(cases[i].Value, cases[i].ExpectedValue) << i;
  }
  // Keys are the fixed camel-case identifiers, captions the German texts for display.
  EXPECT_EQ(ZrBandKindKey(bkDetailFooter), "detailFooter");
  EXPECT_EQ(ZrBandKindCaption(bkDetailFooter), "Detailfuß");
  EXPECT_EQ(ZrLineStyleKey(lsDashDot), "dashDot");
  EXPECT_EQ(ZrLineStyleCaption(lsDashDot), "Strich-Punkt");
  EXPECT_EQ(ZrImageModeCaption(imCenter), "Mittig, Originalgröße");
  EXPECT_EQ(ZrVAlignCaption(vaCenter), "Mitte");
  EXPECT_EQ(ZrHAlignCaption(haJustify), "Blocksatz");
  EXPECT_EQ(ZrOrientationCaption(orLandscape), "Querformat");
  EXPECT_EQ(ZrBorderSideCaption(bsBottom), "Unten");
}

TEST(ReportTypes, PaperTable) {
  // Fatal on failure, since the indices below assume 23 entries numbered 0 to 22.
  ASSERT_EQ(ZrPaperCount(), 23);
  EXPECT_EQ(ZrPaperByIndex(22).Key, "label62x100");
  EXPECT_EQ(ZrPaperByIndex(15).Caption, "Letter (8,5 × 11 in)");
  // 104775 units are 4.125 inches at 25400 units each.
  EXPECT_EQ(ZrPaperByIndex(20).Width, 104775);
  EXPECT_THROW(ZrPaperByIndex(23), EArgumentOutOfRangeException);
  EXPECT_THROW(ZrPaperByIndex(-1), EArgumentOutOfRangeException);
  bool landscape = false;
  // The sides may be swapped: 297000 x 210000 is found as A4 and the landscape flag reports the
  // turn.
  EXPECT_EQ(ZrPaperKeyForSize(297000, 210000, landscape), "a4");
  EXPECT_TRUE(landscape);
  // Each side may be off by up to 500 units. 210500 x 297500 still counts as A4, while 210501 is
  // one unit too wide.
  EXPECT_EQ(ZrPaperKeyForSize(210500, 297500, landscape), "a4");
  EXPECT_FALSE(landscape);
  EXPECT_EQ(ZrPaperKeyForSize(210501, 297000, landscape), "custom");
  EXPECT_EQ(ZrPaperKeyForSize(100000, 100000, landscape), "custom");
  EXPECT_FALSE(landscape);
  // Extreme sizes check that the tolerance comparison copes with values whose difference does not
  // fit in 64 bits.
  EXPECT_EQ(ZrPaperKeyForSize(INT64_MIN, INT64_MAX, landscape), "custom");
  EXPECT_EQ(ZrPaperCaption("A4"), "A4 (210 × 297 mm)");
  EXPECT_EQ(ZrPaperCaption("custom"), "Benutzerdefiniert");
  TzrPaperSize p;
  EXPECT_TRUE(ZrTryFindPaper("LeTTeR", p));
  EXPECT_EQ(p.Height, 279400);
  EXPECT_FALSE(ZrTryFindPaper("a10", p));
  // The record still held Letter from the successful search, so a failed search has to clear it.
  EXPECT_TRUE(p.Key.empty() && p.Caption.empty());
}

TEST(ReportTypes, ColourTexts) {
  uint32_t c = 0;
  EXPECT_TRUE(ZrTryTextToColor("#ff0080c0", c));
  EXPECT_EQ(c, 0xFF0080C0u);
  // Accepted is "#" plus exactly eight hex digits, without blanks. Any other text sets the result
  // to opaque black.
  for (const char* bad : {"#FF0080C", " #FF0080C0", "#FF0080CG", "#0080C0", "FF0080C0F", ""}) {
    // Reset to a value other than the default, so that each failing call is seen to write its
    // result.
    c = 1;
    EXPECT_FALSE(ZrTryTextToColor(bad, c)) << bad;
    EXPECT_EQ(c, 0xFF000000u) << bad;
  }
  EXPECT_EQ(ZrColorToText(0), "#00000000");
  EXPECT_EQ(ZrColorToText(0xFFFF0000u), "#FFFF0000");
  EXPECT_EQ(ZrColorToText(0x12ABCDEFu), "#12ABCDEF");
}

TEST(ReportTypes, ImageFormatsFromLeadingBytes) {
  // Takes a std::string because some samples contain zero bytes; those pass an explicit length, as
  // a plain literal would end at the first zero.
  auto bytes = [](std::string s) { return TBytes(s.begin(), s.end()); };
  struct TCase {
    TBytes Data;
    const char* Format;
  };
  const TCase cases[] = {
      {bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)), ""},
      {bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12)), "png"},
      {bytes("\xFF\xD8\xFF\xE0xxxxxxxxxx"), "jpeg"},
      {bytes("GIF89a......"), "gif"},
      {bytes("BM.........."), "bmp"},
      {bytes(std::string("RIFF\0\0\0\0WEBP", 12)), "webp"},
      {bytes("\xEF\xBB\xBF\n<?xml version=\"1.0\"?><SVG xmlns=\"x\"/>"), "svg"},
      {bytes("  <!-- c --> <svg/>  "), "svg"},
      {bytes("x <svg></svg>     "), ""},
      {bytes("<html><body></body></html>"), ""},
  };
  // The first two rows differ by one byte: 11 bytes are too few to be recognised, 12 are enough.
  // SVG is found by its text, past a byte order mark, an XML declaration or a comment, but not
  // when other text comes before the first "<".
  for (const auto& c : cases) EXPECT_EQ(ZrDetectImageFormat(c.Data), c.Format);
  // "<svg" must start within 4096 bytes of the first "<".
  std::string far = "<" + std::string(4100, ' ') + "<svg/>";
  // Here "<svg" starts 4101 bytes after the first "<" and is missed; in the next case the distance
  // is 4091 and it is found.
  EXPECT_FALSE(ZrIsSvgData(bytes(far)));
  EXPECT_TRUE(ZrIsSvgData(bytes("<" + std::string(4090, ' ') + "<svg/>")));
}

TEST(ReportTypes, NamesAndTimestamps) {
  EXPECT_TRUE(ZrIsValidName("a"));
  EXPECT_TRUE(ZrIsValidName("text_1"));
  EXPECT_TRUE(ZrIsValidName(std::string(64, 'x')));
  // A name starts with a lower-case ASCII letter and has at most 64 characters. Capitals, blanks,
  // umlauts and a leading digit or underscore are refused.
  for (const std::string& bad : std::vector<std::string>{"Text1", "1text", "_text", "", "text 1", "täxt", std::string(65, 'x')})
    EXPECT_FALSE(ZrIsValidName(bad)) << bad;
  EXPECT_TRUE(ZrIsUtcTimestamp("2025-01-31T10:00:00.000Z"));
  // The closing "Z" must be a capital, and a numeric offset is not accepted in its place.
  EXPECT_FALSE(ZrIsUtcTimestamp("2025-01-31T10:00:00.000z"));
  EXPECT_FALSE(ZrIsUtcTimestamp("2025-01-31T10:00:00.000+01:00"));
  const std::string now = ZrNowUtcText();
  // The length is checked first, and fatally, because single positions are indexed below.
  ASSERT_EQ(now.size(), 24u) << now;
  EXPECT_TRUE(ZrIsUtcTimestamp(now)) << now;
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now[19], '.');
}

TEST(ReportTypes, NowUtcTextIgnoresTheLocalZone) {
  // Under a zone far from UTC the text still names the UTC instant.
  const char* old = getenv("TZ");
  // Copied before setenv runs, since the pointer from getenv may become invalid once the
  // environment changes.
  std::string saved = old ? old : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  // Makes the C library pick up the changed TZ value.
  tzset();
  const std::string s = ZrNowUtcText();
  // The zone is restored before any expectation runs, so later tests see the old environment. An
  // unset variable is removed again, because an empty TZ is not the same as none.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  time_t t = time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char expect[16];
  // Gives 13 characters, such as "2025-01-31T10", plus the terminator, which fits the 16 bytes.
  strftime(expect, sizeof expect, "%Y-%m-%dT%H", &tm);
  // The hour agrees unless the clock turned over between the two reads.
  if (tm.tm_min != 0 || tm.tm_sec > 1) {
    EXPECT_EQ(s.substr(0, 13), expect);
  }
}

// ---- display list ----

TEST(DisplayList, PagesAreNumberedInOrderAndIndexed) {
  TzrRenderedReport r("Bericht");
  EXPECT_EQ(r.Count(), 0);
  EXPECT_EQ(r.Dump(), "");
  r.AddPage(1, 2);
  r.AddPage(3000, 4000);
  TzrRenderedPage* p3 = r.AddPage(5, 6);
  // Page numbers count from 1 while GetPage counts from 0, so with three pages index 3 is already
  // out of range.
  EXPECT_EQ(p3->Number(), 3);
  EXPECT_EQ(r.Pages(1)->Width(), 3000);
  EXPECT_THROW(r.GetPage(3), EArgumentOutOfRangeException);
  EXPECT_THROW(r.GetPage(-1), EArgumentOutOfRangeException);
  TzrDrawItem it;
  it.Text = "kopiert";
  p3->Add(it);
  // Add must take a copy: changing the item afterwards may not reach the page. The dump test below
  // depends on this when it reuses its items.
  it.Text = "geändert";
  EXPECT_EQ(p3->Items()[0].Text, "kopiert");
}

TEST(DisplayList, DumpIsByteExact) {
  TzrRenderedReport r("T");
  TzrRenderedPage* p = r.AddPage(210000, 297000);
  TzrDrawItem t;
  t.Kind = zdkText;
  t.Source = "T1";
  t.Left = 1000;
  t.Top = 2000;
  t.Width = 3000;
  t.Height = 4000;
  t.Text = "A";
  t.FontFamily = "Arial";
  t.FontSize = 7;
  t.Bold = true;
  t.Underline = true;
  p->Add(t);
  // The inner quotes appear unescaped in the dump, so the text is meant for comparing, not for
  // parsing back.
  t.Text = "Grüße \"x\"";
  // Font sizes are written with one decimal: 7 becomes 7.0 and 10.26 becomes 10.3.
  t.FontSize = 10.26;
  t.Bold = t.Underline = false;
  t.Italic = true;
  t.Align = haJustify;
  p->Add(t);
  TzrDrawItem poly;
  poly.Kind = zdkPolygon;
  poly.Source = "P";
  poly.Points = {{0, 0}, {10, 0}, {0, 10}};
  poly.Closed = true;
  p->Add(poly);
  poly.Closed = false;
  p->Add(poly);
  // Source is left empty, which leaves two blanks after "image" in the expected line. Of the image
  // data the dump shows just the byte count.
  TzrDrawItem img;
  img.Kind = zdkImage;
  img.Left = -5;
  img.ImageData = TBytes(42, 1);
  img.ImageMode = imFit;
  p->Add(img);
  TzrDrawItem rect;
  rect.Kind = zdkRect;
  rect.Source = "R";
  rect.LineStyle = lsDash;
  p->Add(rect);
  // The solid style is the unnamed default, so this second rectangle's line ends after its size.
  rect.LineStyle = lsSolid;
  p->Add(rect);
  TzrDrawItem line;
  line.Kind = zdkLine;
  line.Source = "L";
  // A negative height is kept as it is, so a line can run upwards.
  line.Height = -700;
  line.LineStyle = lsDashDot;
  p->Add(line);
  TzrDrawItem ell;
  ell.Kind = zdkEllipse;
  ell.Source = "E";
  ell.LineStyle = lsDot;
  p->Add(ell);
  r.AddPage(1, 1);
  EXPECT_EQ(r.Dump(),
            "page 1 210000 x 297000\n"
            "  text T1 1000,2000 3000x4000 \"A\" Arial 7.0 bold underline left\n"
            "  text T1 1000,2000 3000x4000 \"Grüße \"x\"\" Arial 10.3 italic justify\n"
            "  polygon P 0,0 0x0 3 points closed\n"
            "  polygon P 0,0 0x0 3 points\n"
            "  image  -5,0 0x0 42 bytes fit\n"
            "  rect R 0,0 0x0 dash\n"
            "  rect R 0,0 0x0\n"
            "  line L 0,0 0x-700 dashDot\n"
            "  ellipse E 0,0 0x0 dot\n"
            "page 2 1 x 1\n");
  // A page dumps itself with the same text that it contributes to the whole report.
  EXPECT_EQ(r.GetPage(1)->Dump(), "page 2 1 x 1\n");
}

}  // namespace
