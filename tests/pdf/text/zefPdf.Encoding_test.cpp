/*
 * Checks how the codes of simple PDF fonts lead to glyph names, Unicode text and widths. An
 * encoding is filled from a base table or changed by a Differences array, and its names can then
 * be turned into text. Separate tables cover the standard fonts.
 */
#include "pdf/text/zefPdf.Encoding.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/text/zefPdf.Std14.h"

namespace {
// The cast is unchecked, so s must hold an array; the caller owns the result.
std::unique_ptr<TpdfArray> ParseArray(std::string_view s) {
  TpdfParser p(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
  TpdfObjectPtr o = p.ParseObject();
  return std::unique_ptr<TpdfArray>(static_cast<TpdfArray*>(o.release()));
}
}  // namespace

TEST(Encoding, BaseTablesAndDifferences) {
  TpdfSimpleEncoding e;
  e.Init(beWinAnsi);
  EXPECT_EQ(e.Names[178], "uni00B2");
  EXPECT_EQ(e.Names[128], "Euro");
  EXPECT_EQ(e.Names[129], "");
  // Code compares stored names exactly: 178 is stored as uni00B2, so twosuperior is not found.
  EXPECT_EQ(e.Code("twosuperior"), -1);
  EXPECT_EQ(e.Code("space"), 32);
  EXPECT_EQ(e.Code("hyphen"), 45);
  e.Init(beSymbol);
  // Init on a used object must clear the WinAnsi names, as Symbol supplies none here.
  for (const auto& n : e.Names) EXPECT_EQ(n, "");
  e.Init(beMacRoman);
  EXPECT_EQ(e.Names[202], "nbspace");
  EXPECT_EQ(e.Names[240], "apple");
  EXPECT_EQ(e.Names[1], "Eth");
  e.Init(beStandard);
  EXPECT_EQ(e.Names[39], "quoteright");
  EXPECT_EQ(e.Names[251], "germandbls");

  // A number sets the code, and each name takes it and moves on by one: space 32, a 33. b at 300
  // lies beyond the table and is dropped. The string (s) does not advance the code, so y gets 255
  // and z, at 256, is dropped.
  auto d = ParseArray("[32 /space /a 300 /b /c 254 /x (s) /y /z]");
  TpdfSimpleEncoding f;
  f.ApplyDifferences(d.get());
  EXPECT_EQ(f.Names[32], "space");
  EXPECT_EQ(f.Names[33], "a");
  EXPECT_EQ(f.Names[254], "x");
  EXPECT_EQ(f.Names[255], "y");
  EXPECT_EQ(f.Code("b"), -1);
  EXPECT_EQ(f.Code("z"), -1);

  TpdfBaseEncoding b = beNone;
  EXPECT_TRUE(PdfBaseEncodingByName("MacExpertEncoding", b));
  EXPECT_EQ(b, beStandard);
  // Names are case-sensitive, and a failed lookup leaves b as it was.
  EXPECT_FALSE(PdfBaseEncodingByName("winansiencoding", b));
  EXPECT_EQ(b, beStandard);
}

TEST(Encoding, GlyphNameToUnicode) {
  // Text from the first dot on is cut off, underscores separate parts, and uni takes groups of
  // four hex digits: uni00410042 gives AB, uniABC nothing. Surrogates and values above 10FFFF also
  // give nothing.
  struct {
    const char* Name;
    const char* Text;
  } cases[] = {
      {"A", "A"},         {"Euro", "\u20AC"},      {"uni00e9", "\u00E9"},   {"u1F600", "\U0001F600"},
      {"u110000", ""},    {"uniABC", ""},          {"g123", ""},            {".notdef", ""},
      {"space.alt", " "}, {"a.sc", "a"},           {"f_f_i", "ffi"},        {"uni0066_uni0069", "fi"},
      {"f__i", "fi"},     {"uni00410042", "AB"},   {"uniD800", ""},         {"a1", "\u2701"},
      {"dalethatafpatah", "\u05D3\u05B2"},         {"germandbls", "\u00DF"}, {"", ""},
      {"udieresis", "\u00FC"}, {"uD800", ""},     {"zcaron", "\u017E"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfGlyphNameToUnicode(c.Name), c.Text) << c.Name;
}

TEST(Std14, NamesAndTables) {
  EXPECT_EQ(PdfStripSubsetPrefix("ABCDEF+Helvetica"), "Helvetica");
  for (const char* same : {"AbCDEF+X", "ABCDE+Helvetica", "ABCDEF+"}) EXPECT_EQ(PdfStripSubsetPrefix(same), same);
  // Each text family has four indexes, where bold adds 1 and italic 2: Times starts at 4, so its
  // bold italic is 7.
  struct {
    const char* Name;
    int Index;
  } cases[] = {{"times-roman", 4}, {"TIMES-ROMAN", 4}, {"ABCDEF+Courier-Oblique", 10}, {"Arial", 0},
               {"Arial,Bold", 1}, {"Arial-BoldItalicMT", 3}, {"TimesNewRomanPS-ItalicMT", 6},
               {"TimesNewRoman,BoldItalic", 7}, {"CourierNewPSMT", 8}, {"Arial Black", 1},
               {"Helvetica-Narrow", 0}, {"symbol", 100}, {"ZapfDingbats", 101}, {"Symbol,Bold", -1},
               {"Verdana", -1}};
  for (const auto& c : cases) EXPECT_EQ(PdfStd14Index(c.Name), c.Index) << c.Name;
  for (int f = 0; f < 12; ++f) EXPECT_EQ(PdfStd14Width(f, 0x80), -1);
  EXPECT_EQ(PdfStd14Width(0, 0xA0), 278);
  EXPECT_EQ(PdfStd14Width(4, 0xA0), 250);
  EXPECT_EQ(PdfStd14Width(0, u'W'), 944);
  EXPECT_EQ(PdfStd14Width(0, 0x20AC), 556);
  EXPECT_EQ(PdfStd14Width(0, 0x0132), 735);
  EXPECT_EQ(PdfStd14Width(4, 0x2122), 980);
  EXPECT_EQ(PdfStd14Width(4, 0x0149), 604);
  EXPECT_EQ(PdfStd14Width(5, u'W'), 1000);
  EXPECT_EQ(PdfStd14Width(6, u'W'), 833);
  EXPECT_EQ(PdfStd14Width(9, 0x017F), 600);
  EXPECT_EQ(PdfStd14Width(0, 0x4E00), -1);
  EXPECT_EQ(PdfSymbolWidth(1, 0), 460);
  // Code 240 has no character, reported as 0, but still has a width.
  EXPECT_EQ(PdfSymbolUnicode(1, 240), 0);
  EXPECT_EQ(PdfSymbolWidth(1, 240), 460);
  EXPECT_EQ(PdfSymbolUnicode(1, 97), 0x03B1);
  EXPECT_EQ(PdfSymbolWidth(1, 97), 631);
  EXPECT_EQ(PdfSymbolUnicode(1, 68), 0x0394);
  EXPECT_EQ(PdfSymbolUnicode(1, 160), 0x20AC);
  EXPECT_EQ(PdfSymbolUnicode(1, 250), 0x23A5);
  EXPECT_EQ(PdfSymbolWidth(2, 127), 788);
  EXPECT_EQ(PdfSymbolUnicode(2, 33), 0x2701);
  EXPECT_EQ(PdfSymbolUnicode(2, 32), 0x20);
  EXPECT_EQ(PdfSymbolUnicode(2, 108), 0x25CF);
  EXPECT_EQ(PdfSymbolUnicode(2, 213), 0x2192);
  EXPECT_EQ(PdfSymbolWidth(2, 33), 974);
}
