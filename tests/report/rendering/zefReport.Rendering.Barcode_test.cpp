/*
 * Tests the barcode encoders in three ways: against fixed values and messages, module by module
 * against zint and python3-qrcode, and by reading drawn images back with zbarimg and ZXingReader.
 * Linear codes come as a string of '0' and '1', QR codes as a matrix that MatrixRows turns into
 * such strings, so WritePng can draw both. Expected failures pass through BarcodeErrorOf, which
 * makes the exception's message comparable. For the module comparison of QR codes, version and
 * mask are read back from the finished matrix, and the reference is told to use the same mask.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Json.h"
#include "platform/skia/zefSkia.h"
#include "report/rendering/zefReport.Rendering.Barcode.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

// Returns the message of the exception, or a fixed text if none came, so a missing error shows up
// as a plain text difference. Exceptions of other types pass through and fail the test.
std::string BarcodeErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EzrBarcodeError& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

// The modules for a single value also contain a check symbol and the stop pattern; the first 11
// characters are the symbol of the value itself.
std::string Pattern128(int32_t AValue) {
  const std::vector<int32_t> one{AValue};
  return ZrCode128Modules(one).substr(0, 11);
}

std::vector<std::string> MatrixRows(const TzrQrMatrix& AMatrix) {
  std::vector<std::string> rows;
  for (const auto& row : AMatrix) {
    std::string s;
    for (uint8_t v : row) s.push_back(v ? '1' : '0');
    rows.push_back(s);
  }
  return rows;
}

// Dark modules black on white, APixels pixels per module and AQuiet light modules around.
void WritePng(const std::vector<std::string>& ARows, int AHeightRepeat, int APixels, int AQuiet,
              const std::string& APath) {
  // The quiet zone counts on both sides, hence twice AQuiet. AHeightRepeat stretches each row
  // downwards: a linear code has a single row and gets its bar height this way, a QR matrix uses
  // 1.
  const int w = (static_cast<int>(ARows[0].size()) + 2 * AQuiet) * APixels;
  const int rows = static_cast<int>(ARows.size()) * AHeightRepeat;
  const int h = (rows + 2 * AQuiet) * APixels;
  // All bytes start at 255, which is opaque white. Dark modules later clear only the three colour
  // bytes, so alpha stays opaque.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
  for (int r = 0; r < rows; ++r)
    for (size_t c = 0; c < ARows[r / AHeightRepeat].size(); ++c)
      if (ARows[r / AHeightRepeat][c] == '1')
        for (int y = 0; y < APixels; ++y)
          for (int x = 0; x < APixels; ++x) {
            // The row offset has to be multiplied by the image width before the column is added,
            // and the 4 bytes of a pixel come last. The cast keeps the product in size_t.
            const size_t o = ((static_cast<size_t>(r + AQuiet) * APixels + y) * w +
                              (c + AQuiet) * APixels + x) * 4;
            px[o] = px[o + 1] = px[o + 2] = 0;
          }
  auto image = TSkImage::MakeRasterCopy(w, h, TSkColorType::BGRA8888, TSkAlphaType::Premul, px.data(),
                                        static_cast<size_t>(w) * 4);
  // ASSERT_TRUE leaves only this helper, not the calling test, and it requires the helper to
  // return void.
  ASSERT_TRUE(image);
  const std::vector<uint8_t> png = image->Encode(TSkEncodedImageFormat::PNG, 100);
  zef::test::WriteText(APath, std::string(png.begin(), png.end()));
}

// The line of a reader's output that starts with APrefix, without it.
std::string LineAfter(const std::string& AOutput, const std::string& APrefix) {
  std::istringstream in(AOutput);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(APrefix, 0) == 0) return line.substr(APrefix.size());
  return "(keine Zeile " + APrefix + ")";
}

// The mask a matrix carries in its first copy of the format information.
int32_t MaskOf(const TzrQrMatrix& AMatrix) {
  // Collects the 15 format bits beside the top left finder, lowest bit first, as row and column
  // pairs: down column 8, then leftwards along row 8. Row 6 and column 6 are left out because the
  // timing patterns run there.
  uint32_t bits = 0;
  const std::pair<int, int> pos[15] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                       {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
  for (int i = 0; i < 15; ++i) bits |= static_cast<uint32_t>(AMatrix[pos[i].first][pos[i].second]) << i;
  // The XOR takes off the fixed pattern that QR codes lay over the format information. Of the 15
  // bits the lower ten are error correction, the next three are the mask and the top two the
  // level, so shifting by 10 leaves the mask at the bottom.
  return static_cast<int32_t>(((bits ^ 0x5412u) >> 10) & 7u);
}

// A side has 17 + 4 * version modules: 21 gives version 1 and 177 gives version 40.
int32_t VersionOf(const TzrQrMatrix& AMatrix) { return (static_cast<int32_t>(AMatrix.size()) - 17) / 4; }

// ---- Code 128 and GS1-128 -----------------------------------------------------------------

TEST(ReportBarcode, Code128ValuesSetSwitchesAndCheckValues) {
  struct TCase {
    std::string Text;
    bool Gs1;
    std::vector<int32_t> Values;
    int32_t Check;  // -1: not stated
  };
  // The values begin with the start code (103 set A, 104 set B, 105 set C) and leave out the check
  // value; 99, 100 and 101 switch to C, B and A, and 102 is FNC1. Digits are packed in pairs where
  // that is shorter: the four digits within "AB1234CD" stay in set B, the six at the end of
  // "AB123456" move to C, and of five the first stays in B. \x01 in the text stands for FNC1.
  const TCase cases[] = {
      {"Code 128", false, {104, 35, 79, 68, 69, 0, 17, 18, 24}, 64},
      {"010950110153000310ABC", true, {105, 102, 1, 9, 50, 11, 1, 53, 0, 3, 10, 100, 33, 34, 35}, 24},
      {"12345", false, {105, 12, 34, 100, 21}, -1},
      {"AB123456", false, {104, 33, 34, 99, 12, 34, 56}, -1},
      {"AB12345", false, {104, 33, 34, 17, 99, 23, 45}, -1},
      {"AB1234CD", false, {104, 33, 34, 17, 18, 19, 20, 35, 36}, -1},
      {"12", false, {105, 12}, -1},
      {"123", false, {105, 12, 100, 19}, -1},
      {"123A", false, {104, 17, 18, 19, 33}, -1},
      {"\tA", false, {103, 73, 33}, -1},
      {"a\tb", false, {104, 65, 101, 73, 100, 66}, -1},
      {"1234\t", false, {105, 12, 34, 101, 73}, -1},
      {"10ABC\x01" "17251231", true, {105, 102, 10, 100, 33, 34, 35, 102, 99, 17, 25, 12, 31}, -1},
      {"x\x01y", false, {104, 88, 102, 89}, -1},
  };
  // The check value is the start code plus each further value times its position, modulo 103. For
  // "Code 128": 104 + 35 + 2*79 + 3*68 + 4*69 + 5*0 + 6*17 + 7*18 + 8*24 = 1197, and 1197 mod 103
  // is 64.
  for (const TCase& c : cases) {
    const std::vector<int32_t> values = ZrEncodeCode128(c.Text, c.Gs1);
    EXPECT_EQ(values, c.Values) << c.Text;
    const std::string modules = ZrCode128Modules(values);
    // 11 modules for each value, 11 for the check symbol and 13 for the stop pattern, which is
    // longer than the others.
    ASSERT_EQ(modules.size(), values.size() * 11 + 11 + 13) << c.Text;
    EXPECT_EQ(modules.substr(modules.size() - 13), "1100011101011");
    if (c.Check >= 0) {
      EXPECT_EQ(modules.substr(values.size() * 11, 11), Pattern128(c.Check)) << c.Text;
    }
  }
  // Every symbol pattern: 11 modules, three bars, starting dark and ending light.
  for (int32_t v = 0; v <= 105; ++v) {
    const std::string p = Pattern128(v);
    EXPECT_EQ(p.front(), '1') << v;
    EXPECT_EQ(p.back(), '0') << v;
    int bars = 0;
    // A bar is counted where a dark module starts the pattern or follows a light one. The stop
    // pattern is outside this loop because it has another length and one more bar.
    for (size_t i = 0; i < p.size(); ++i) bars += p[i] == '1' && (i == 0 || p[i - 1] == '0');
    EXPECT_EQ(bars, 3) << v;
  }
}

TEST(ReportBarcode, Gs1FieldsFnc1AndMessages) {
  std::string human;
  // (01) has a fixed length, so the next field follows directly. The second argument receives the
  // readable form with its parentheses.
  EXPECT_EQ(ZrParseGs1("(01)09501101530003(10)ABC", human), "010950110153000310ABC");
  EXPECT_EQ(human, "(01)09501101530003(10)ABC");
  // (10) has a variable length, so \x01 must mark its end before another field. The last field
  // needs no such mark, and neither does a field of fixed length.
  EXPECT_EQ(ZrParseGs1("(10)ABC(17)251231", human), "10ABC\x01" "17251231");
  EXPECT_EQ(ZrParseGs1("(10)A(21)B(3103)000123", human), "10A\x01" "21B\x01" "3103000123");
  // A field of variable length may be empty.
  EXPECT_EQ(ZrParseGs1("(10)", human), "10");

  // Blanks in the input are dropped from both the data and the readable text.
  const TzrBarcode1D spaced = ZrBarcode1D(btGs1_128, "(01) 0950 1101 5300 03");
  EXPECT_EQ(spaced.Human, "(01)09501101530003");
  EXPECT_EQ(spaced.Modules, ZrCode128Modules(ZrEncodeCode128("0109501101530003", true)));

  // Whole messages are compared, as they name the faulty part. The last entry passes the GS1
  // parser and fails only in the Code 128 encoder, hence the other prefix.
  const std::pair<std::string, std::string> errors[] = {
      {"(17)2512", "GS1-128: (17) erwartet 6 Zeichen."},
      {"01)x", "GS1-128: Anwendungsbezeichner in Klammern erwartet, z. B. \"(01)…\"."},
      {"(", "GS1-128: \")\" fehlt."},
      {"(1)x", "GS1-128: ungültiger Anwendungsbezeichner \"1\"."},
      {"(12345)x", "GS1-128: ungültiger Anwendungsbezeichner \"12345\"."},
      {"(0A)x", "GS1-128: ungültiger Anwendungsbezeichner \"0A\"."},
      {"   ", "GS1-128: keine Daten."},
      {"(10)Grüße", "Code 128: Zeichen \"ü\" ist nicht darstellbar (nur ASCII)."},
  };
  // C++17 does not let a lambda capture a structured binding directly, so text gets a capture with
  // an initialiser.
  for (const auto& [text, message] : errors)
    EXPECT_EQ(BarcodeErrorOf([&, &text = text] { ZrBarcode1D(btGs1_128, text); }), message) << text;

  // -1 means that no fixed length is known, so the field needs a separator. The whole identifier
  // has to fit: "410" has 13 digits, but "4100" and the incomplete "31" give -1.
  const std::pair<std::string, int32_t> lengths[] = {
      {"00", 18}, {"01", 14}, {"02", 14}, {"11", 6},    {"17", 6},    {"20", 2},  {"3103", 6},
      {"3699", 6}, {"3703", -1}, {"3003", -1}, {"410", 13}, {"4100", -1}, {"10", -1}, {"31", -1}};
  for (const auto& [ai, length] : lengths) EXPECT_EQ(ZrGs1FieldLength(ai), length) << ai;
}

// ---- EAN, UPC, ITF and Code 39 ------------------------------------------------------------

TEST(ReportBarcode, CheckDigitsAndDigitMessages) {
  EXPECT_EQ(ZrMod10CheckDigit("400638133393"), 1);
  // The weights 3 and 1 alternate from the right, so the last digit counts three times whatever
  // the length. For 9638507: 7*3 + 0 + 5*3 + 8 + 3*3 + 6 + 9*3 = 86, and 4 is missing to 90.
  EXPECT_EQ(ZrMod10CheckDigit("9638507"), 4);
  EXPECT_EQ(ZrMod10CheckDigit("03600029145"), 2);
  EXPECT_EQ(ZrMod10CheckDigit("1234567890123"), 1);

  // With one digit fewer than the full length the check digit is appended; at full length the
  // given one is verified and the text stays the same. Blanks and tabs around the digits are
  // ignored.
  EXPECT_EQ(ZrCheckEanDigits("400638133393", 13, "EAN-13"), "4006381333931");
  EXPECT_EQ(ZrCheckEanDigits(" 4006381333931\t", 13, "EAN-13"), "4006381333931");
  EXPECT_EQ(ZrCheckEanDigits("9638507", 8, "EAN-8"), "96385074");
  EXPECT_EQ(ZrCheckEanDigits("03600029145", 12, "UPC-A"), "036000291452");

  // The characters are checked before the length, so an empty text is reported as "only digits"
  // and not as a wrong count. The last two entries are types that are not linear codes, one of
  // them a value outside the enumeration; both have to end in the same message and not in
  // undefined behaviour.
  const std::tuple<TzrBarcodeType, std::string, std::string> errors[] = {
      {btEan13, "4006381333932", "EAN-13: Prüfziffer falsch (richtig wäre 1)."},
      {btEan13, "40063813339", "EAN-13: 12 oder 13 Ziffern erwartet."},
      {btEan13, "40063813339a", "EAN-13: nur Ziffern erlaubt."},
      {btEan13, "", "EAN-13: nur Ziffern erlaubt."},
      {btEan8, "123456789", "EAN-8: 7 oder 8 Ziffern erwartet."},
      {btUpcA, "036000291453", "UPC-A: Prüfziffer falsch (richtig wäre 2)."},
      {btItf14, "12345678901234", "ITF-14: Prüfziffer falsch (richtig wäre 1)."},
      {btItf14, "-1234567890123", "ITF-14: nur Ziffern erlaubt."},
      {btItf, "12a4", "Interleaved 2 of 5: nur Ziffern erlaubt."},
      {btItf, "  ", "Interleaved 2 of 5: nur Ziffern erlaubt."},
      {btCode128, "", "Code 128: keine Daten."},
      {btCode128, "Preis 5 €", "Code 128: Zeichen \"€\" ist nicht darstellbar (nur ASCII)."},
      {btCode39, "", "Code 39: keine Daten."},
      {btCode39, "a_b", "Code 39: Zeichen \"_\" ist nicht darstellbar."},
      {btCode39, "Köln", "Code 39: Zeichen \"ö\" ist nicht darstellbar."},
      {btQr, "x", "Kein eindimensionaler Code."},
      {static_cast<TzrBarcodeType>(200), "x", "Kein eindimensionaler Code."},
  };
  for (const auto& [type, text, message] : errors)
    EXPECT_EQ(BarcodeErrorOf([&, &type = type, &text = text] { ZrBarcode1D(type, text); }), message) << text;
}

TEST(ReportBarcode, HumanTextsGuardsAndUpcAsEan13) {
  const TzrBarcode1D ean = ZrBarcode1D(btEan13, "400638133393");
  // EAN-13 draws only twelve digits as symbols. The first one is expressed by the choice of
  // patterns in the left half and is printed to the left of the bars, so the readable text is
  // split in two.
  EXPECT_EQ(ean.HumanLeft, "4");
  EXPECT_EQ(ean.Human, "006381333931");
  // 3 + 6*7 + 5 + 6*7 + 3 = 95 modules. Guards has the same length and marks the modules of the
  // start, middle and end guards, here at 3, 5 and 3 places.
  ASSERT_EQ(ean.Modules.size(), 95u);
  ASSERT_EQ(ean.Guards.size(), 95u);
  EXPECT_EQ(ean.Guards, std::string(3, '1') + std::string(42, '0') + std::string(5, '1') + std::string(42, '0') +
                            std::string(3, '1'));

  const TzrBarcode1D ean8 = ZrBarcode1D(btEan8, "96385074");
  EXPECT_EQ(ean8.Human, "96385074");
  EXPECT_EQ(ean8.HumanLeft, "");
  // Four digits of 7 modules on either side of the middle guard give 28 each, 67 modules in total.
  EXPECT_EQ(ean8.Guards, std::string(3, '1') + std::string(28, '0') + std::string(5, '1') + std::string(28, '0') +
                             std::string(3, '1'));

  const TzrBarcode1D upc = ZrBarcode1D(btUpcA, "036000291452");
  // The bars of UPC-A are those of EAN-13 with a leading 0. Only the readable text differs: the
  // first and the last digit stand outside the bars.
  EXPECT_EQ(upc.Modules, ZrBarcode1D(btEan13, "0036000291452").Modules);
  EXPECT_EQ(upc.Guards, ZrBarcode1D(btEan13, "0036000291452").Guards);
  EXPECT_EQ(upc.HumanLeft, "0");
  EXPECT_EQ(upc.Human, "3600029145");
  EXPECT_EQ(upc.HumanRight, "2");

  const TzrBarcode1D itf = ZrBarcode1D(btItf, " 123 ");
  // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero; the blanks
  // around the input are dropped first.
  EXPECT_EQ(itf.Human, "0123");
  EXPECT_EQ(itf.Modules, ZrItfModules("0123"));
  EXPECT_TRUE(itf.Guards.empty());
  // Thirteen digits get their check digit appended, which here is 1.
  EXPECT_EQ(ZrBarcode1D(btItf14, "1234567890123").Human, "12345678901231");

  const TzrBarcode1D c39 = ZrBarcode1D(btCode39, "abc");
  // Letters are raised to upper case, and the stars are the start and stop characters, added by
  // the encoder.
  EXPECT_EQ(c39.Human, "*ABC*");
  EXPECT_EQ(c39.Modules, ZrBarcode1D(btCode39, "ABC").Modules);
  // Five characters of 15 modules, each but the last followed by a light gap of one module: 16 for
  // the start, 3 * 16 for the letters and 15 for the stop, 79 in all.
  EXPECT_EQ(c39.Modules.size(), 16u + 3 * 16 + 15);
  EXPECT_EQ(c39.Modules.substr(0, 16), "1000101110111010");

  // Code 128 texts are not trimmed.
  EXPECT_EQ(ZrBarcode1D(btCode128, " a ").Human, " a ");
}

// Exact modules against zint's dump (hexadecimal rows, padded to whole digits with light modules).
TEST(ReportBarcode, ModulesEqualZintForEanUpcAndItf) {
  ZEF_REQUIRE_TOOLS("zint");
  struct TCase {
    TzrBarcodeType Type;
    std::string Text;
    std::string ZintType;
    // For EAN, UPC and ITF-14 this is the text without its check digit, which zint adds itself.
    std::string ZintData;
  };
  const TCase cases[] = {
      {btEan13, "4006381333931", "EANX", "400638133393"},
      {btEan13, "9780201379624", "EANX", "978020137962"},
      {btEan8, "96385074", "EANX", "9638507"},
      {btUpcA, "036000291452", "UPCA", "03600029145"},
      {btItf, "0123", "3", "0123"},
      {btItf, "12345678901234567890", "3", "12345678901234567890"},
      {btItf14, "1234567890123", "ITF14", "1234567890123"},
      {btItf14, "05012345678900", "ITF14", "0501234567890"},
  };
  for (const TCase& c : cases) {
    const std::string ours = ZrBarcode1D(c.Type, c.Text).Modules;
    const auto run = RunProgram({"zint", "-b", c.ZintType, "-d", c.ZintData, "--dump"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string bits;
    for (char ch : run.Output.substr(0, run.Output.find('\n'))) {
      if (ch == ' ') continue;
      // Each hexadecimal digit stands for four modules, highest bit first: "A" is 10 and becomes
      // 1010. Blanks between the digits are skipped.
      const int v = ch <= '9' ? ch - '0' : ch - 'A' + 10;
      for (int b = 3; b >= 0; --b) bits.push_back((v >> b) & 1 ? '1' : '0');
    }
    ASSERT_GE(bits.size(), ours.size()) << c.Text;
    EXPECT_EQ(bits.substr(0, ours.size()), ours) << c.Text;
    // What zint adds to complete the last digit must be light. 95 modules need 24 digits, so one
    // padding bit remains.
    EXPECT_EQ(bits.find('1', ours.size()), std::string::npos) << c.Text;
  }
}

// ---- Readers ----------------------------------------------------------------------------

struct TReadCase {
  TzrBarcodeType Type;
  std::string Text;
  std::string Decoded;  // the content a scanner reports
  std::string ZbarType;
  std::string ZxingFormat;
};

// Decoded differs from Text where the encoder adds something: a check digit, or a leading zero for
// an odd ITF count. An FNC1 between two fields is reported as the character 0x1D, while the one
// after the start code does not appear in the text.
const TReadCase kReadCases[] = {
    {btCode128, "Code 128", "Code 128", "CODE-128", "Code128"},
    {btCode128, "AB12345 x\ty", "AB12345 x\ty", "CODE-128", "Code128"},
    {btCode128, "0012345678", "0012345678", "CODE-128", "Code128"},
    {btGs1_128, "(01)09501101530003(10)ABC", "010950110153000310ABC", "CODE-128", "Code128"},
    {btGs1_128, "(10)ABC(17)251231", "10ABC\x1d" "17251231", "CODE-128", "Code128"},
    {btCode39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%",
     "CODE-39", "Code39"},
    {btEan13, "4006381333931", "4006381333931", "EAN-13", "EAN-13"},
    {btEan8, "9638507", "96385074", "EAN-8", "EAN-8"},
    {btUpcA, "036000291452", "036000291452", "UPC-A", "UPC-A"},
    {btItf, "1234567", "01234567", "I2/5", "ITF"},
    {btItf14, "1234567890123", "12345678901231", "I2/5", "ITF"},
};

// A linear code is one row; its height comes from AHeightRepeat in WritePng.
std::vector<std::string> LinearRows(const TzrBarcode1D& ABarcode) { return {ABarcode.Modules}; }

TEST(ReportBarcode, LinearCodesDecodeWithZbar) {
  ZEF_REQUIRE_TOOLS("zbarimg");
  TTempDir dir;
  for (const TReadCase& c : kReadCases) {
    const std::string png = dir.File("code.png");
    // 40 repetitions for the height, 2 pixels per module and a quiet zone of 10 modules on each
    // side.
    WritePng(LinearRows(ZrBarcode1D(c.Type, c.Text)), 40, 2, 10, png);
    // With --raw only the content is printed, and -Sbinary keeps its bytes unconverted. UPC-A is
    // switched on so that it is reported under its own name and not as an EAN-13 with a leading 0,
    // and the lower minimum length admits short Interleaved 2 of 5 codes.
    const auto run = RunProgram({"zbarimg", "--nodbus", "-q", "--raw", "-Sbinary", "-Supca.enable", "-Si25.min-length=4", png});
    EXPECT_EQ(run.ExitCode, 0) << c.Text << run.Output;
    // Only the beginning is compared, because zbarimg adds a line end.
    EXPECT_EQ(run.Output.substr(0, c.Decoded.size()), c.Decoded) << c.Text << "\n" << run.Output;
    // The second run leaves out --raw, so the output carries the type in front of the content.
    const auto typed = RunProgram({"zbarimg", "--nodbus", "-q", "-Supca.enable", "-Si25.min-length=4", png});
    EXPECT_NE(typed.Output.find(c.ZbarType + ":"), std::string::npos) << c.Text << typed.Output;
  }
  // The GS1 modifier: FNC1 right after the start code.
  const std::string png = dir.File("gs1.png");
  WritePng(LinearRows(ZrBarcode1D(btGs1_128, "(01)09501101530003(10)ABC")), 40, 3, 10, png);
  const auto xml = RunProgram({"zbarimg", "--nodbus", "-q", "--xml", png});
  EXPECT_NE(xml.Output.find("modifiers='GS1'"), std::string::npos) << xml.Output;
  // The cross-check: the same digits as plain Code 128 have no FNC1 and must not be reported as
  // GS1.
  WritePng(LinearRows(ZrBarcode1D(btCode128, "0109501101530003")), 40, 3, 10, png);
  EXPECT_EQ(RunProgram({"zbarimg", "--nodbus", "-q", "--xml", png}).Output.find("GS1"), std::string::npos);
}

TEST(ReportBarcode, LinearCodesDecodeWithZxing) {
  ZEF_REQUIRE_TOOLS("ZXingReader");
  TTempDir dir;
  for (const TReadCase& c : kReadCases) {
    const std::string png = dir.File("code.png");
    WritePng(LinearRows(ZrBarcode1D(c.Type, c.Text)), 40, 3, 10, png);
    const auto run = RunProgram({"ZXingReader", png});
    std::string expected = c.Decoded;
    // ZXingReader puts the text in quotes, so they belong to the expected string.
    EXPECT_EQ(LineAfter(run.Output, "Text:       "), "\"" + expected + "\"") << c.Text << "\n" << run.Output;
    EXPECT_EQ(LineAfter(run.Output, "Format:     "), c.ZxingFormat) << c.Text;
    // "]C1" identifies a Code 128 with FNC1 in first position. Comparing two truth values checks
    // both directions: GS1-128 has to show it and the other types must not.
    EXPECT_EQ(LineAfter(run.Output, "Identifier: ") == "]C1", c.Type == btGs1_128) << c.Text;
  }
}

// ---- QR code ----------------------------------------------------------------------------

TEST(ReportBarcode, QrVersionChoiceAndCapacity) {
  struct TCase {
    std::string Text;
    TzrQrLevel Level;
    int32_t Version;  // 0: too long
  };
  // Most cases are pairs on either side of a capacity limit. Version 1 at level M holds 16
  // codewords, 128 bits. 34 digits need 4 mode bits, 10 count bits and 114 data bits, exactly 128;
  // 35 digits need 131 and move to version 2.
  const TCase cases[] = {
      {std::string(34, '7'), qlM, 1},    {std::string(35, '7'), qlM, 2},
      {std::string(41, '1'), qlL, 1},    {std::string(42, '1'), qlL, 2},
      {std::string(25, 'A'), qlL, 1},    {std::string(26, 'A'), qlL, 2},
      {std::string(17, 'a'), qlL, 1},    {std::string(18, 'a'), qlL, 2},
      {std::string(7089, '5'), qlL, 40}, {std::string(7090, '5'), qlL, 0},
      {std::string(2953, 'z'), qlL, 40}, {std::string(2954, 'z'), qlL, 0},
      {std::string(1273, 'z'), qlH, 40}, {std::string(1274, 'z'), qlH, 0},
      // Lower case forces byte mode; the same address in upper case fits alphanumeric mode.
      {"https://www.zef-werk.de/hilfe/berichte", qlM, 3}, {"HTTPS://WWW.ZEF-WERK.DE/HILFE/BERICHTE", qlM, 2},
      // Two and three bytes per umlaut and euro sign in the count: 8 + 8 + 3 bytes.
      {"ÄÖÜäöüßé€", qlL, 2},
  };
  for (const TCase& c : cases) {
    // Version 0 marks a text that fits no version at that level; it has no matrix to measure, so
    // the loop goes on after the message.
    if (c.Version == 0) {
      EXPECT_EQ(BarcodeErrorOf([&] { ZrEncodeQr(c.Text, c.Level); }),
                "QR-Code: Text zu lang für die gewählte Fehlerkorrektur.")
          << c.Text.size();
      continue;
    }
    const TzrQrMatrix m = ZrEncodeQr(c.Text, c.Level);
    ASSERT_EQ(m.size(), static_cast<size_t>(4 * c.Version + 17)) << c.Text;
    for (const auto& row : m) ASSERT_EQ(row.size(), m.size());
  }
  EXPECT_EQ(BarcodeErrorOf([] { ZrEncodeQr("", qlM); }), "QR-Code: keine Daten.");
  EXPECT_EQ(ZrQrDataCodewords(1, qlL), 19);
  EXPECT_EQ(ZrQrDataCodewords(1, qlH), 9);
  EXPECT_EQ(ZrQrDataCodewords(40, qlL), 2956);
  // Versions outside 1 to 40 give 0, not an access beyond the table.
  EXPECT_EQ(ZrQrDataCodewords(0, qlL), 0);
  EXPECT_EQ(ZrQrDataCodewords(41, qlL), 0);
}

TEST(ReportBarcode, QrHostileInput) {
  // A megabyte is rejected from its length alone, before any matrix is built.
  const double before = zef::test::CpuSeconds();
  EXPECT_EQ(BarcodeErrorOf([] { ZrEncodeQr(std::string(1 << 20, 'x'), qlL); }),
            "QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");
  EXPECT_TRUE(zef::test::NoHang(before));
  // A lone surrogate (as carried in WTF-8 text) and a stray byte become U+FFFD; a surrogate pair
  // becomes its character.
  EXPECT_EQ(ZrEncodeQr("a\xED\xA0\x80z", qlM), ZrEncodeQr("a\xEF\xBF\xBDz", qlM));
  EXPECT_EQ(ZrEncodeQr("a\xED\xB0\x80z", qlM), ZrEncodeQr("a\xEF\xBF\xBDz", qlM));
  EXPECT_EQ(ZrEncodeQr("a\xFFz", qlM), ZrEncodeQr("a\xEF\xBF\xBDz", qlM));
  EXPECT_EQ(ZrEncodeQr("\xED\xA0\xBD\xED\xB8\x80", qlM), ZrEncodeQr("\xF0\x9F\x98\x80", qlM));
  // The same replacement takes place for Code 128, so the message shows U+FFFD and stays valid
  // UTF-8.
  EXPECT_EQ(BarcodeErrorOf([] { ZrBarcode1D(btCode128, "a\xED\xA0\x80"); }),
            "Code 128: Zeichen \"\xEF\xBF\xBD\" ist nicht darstellbar (nur ASCII).");
}

TEST(ReportBarcode, ReedSolomonAndPenaltyOnSmallCases) {
  // The data codewords of "01234567" at 1-M, with the ten check codewords of the standard's example.
  const TBytes data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
  EXPECT_EQ(ZrReedSolomon(data, 10), (TBytes{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
  // No check codewords wanted gives an empty result.
  EXPECT_TRUE(ZrReedSolomon(data, 0).empty());

  // Builds a matrix from rows of '0' and '1', the reverse of MatrixRows. The sizes used here are
  // not real QR sizes, which keeps the penalties small enough to add up by hand.
  auto matrix = [](std::vector<std::string> ARows) {
    TzrQrMatrix m;
    for (const std::string& r : ARows) {
      std::vector<uint8_t> row;
      for (char c : r) row.push_back(c == '1');
      m.push_back(row);
    }
    return m;
  };
  // No run, no block of one colour, and 2 of 4 modules dark is an exact balance, so no rule
  // applies.
  EXPECT_EQ(ZrQrPenalty(matrix({"10", "01"})), 0);
  // One 2 x 2 block (3); all dark is 50 % off balance: 10 * (|80 - 40| div 4).
  EXPECT_EQ(ZrQrPenalty(matrix({"11", "11"})), 3 + 100);
  // Five runs of five in rows and in columns (3 each), 16 blocks, all light (10 * 10).
  EXPECT_EQ(ZrQrPenalty(matrix({"00000", "00000", "00000", "00000", "00000"})), 30 + 48 + 100);
  // A checkerboard scores nothing; a dark first row is a run of 6 (3 + 1) and 21 of 36 dark
  // (10 * (|420 - 360| div 36)).
  std::vector<std::string> board;
  for (int i = 0; i < 6; ++i) board.push_back(i % 2 ? "010101" : "101010");
  EXPECT_EQ(ZrQrPenalty(matrix(board)), 0);
  board[0] = "111111";
  EXPECT_EQ(ZrQrPenalty(matrix(board)), 4 + 10);
  // A finder-like row in a checkerboard, forwards and backwards: 40 each, nothing else
  // (60 of 121 dark).
  std::vector<std::string> board11;
  for (int i = 0; i < 11; ++i) board11.push_back(i % 2 ? "01010101010" : "10101010101");
  // The pattern is dark 1, light 1, dark 3, light 1, dark 1 with four light modules next to it;
  // the second string has those four in front.
  board11[0] = "10111010000";
  EXPECT_EQ(ZrQrPenalty(matrix(board11)), 40);
  board11[0] = "00001011101";
  EXPECT_EQ(ZrQrPenalty(matrix(board11)), 40);
}

// Texts of a mode that fill a version at a level to the last character, so that each needs
// exactly that version.
std::string FillingText(char AMode, int32_t AVersion, TzrQrLevel ALevel) {
  // The width of the character count depends on the mode ('n' digits, 'a' alphanumeric, otherwise
  // bytes) and grows with the version, after 9 and after 26; for bytes only after 9.
  const int32_t width = AMode == 'n'   ? (AVersion <= 9 ? 10 : AVersion <= 26 ? 12 : 14)
                        : AMode == 'a' ? (AVersion <= 9 ? 9 : AVersion <= 26 ? 11 : 13)
                                       : (AVersion <= 9 ? 8 : 16);
  // What remains for the characters after the 4 mode bits and the count.
  const int32_t bits = 8 * ZrQrDataCodewords(AVersion, ALevel) - 4 - width;
  std::string text;
  if (AMode == 'n') {
    // Three digits take 10 bits, two left over take 7 and a single one takes 4. At version 1,
    // level M, 114 bits remain: 11 groups give 33 digits and the last 4 bits hold one more, 34 in
    // all.
    const int32_t n = bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + (i * 7 + i / 10) % 10));
  } else if (AMode == 'a') {
    // Two characters take 11 bits, a single one 6. At version 1, level L, 152 - 4 - 9 = 139 bits
    // remain: 12 pairs and one more character make 25.
    const int32_t n = bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
    // 11 and 45 have no common factor, so a long text runs through all 45 characters. Letters
    // appear from the second character on, which keeps the encoder out of numeric mode.
    for (int32_t i = 0; i < n; ++i) text.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"[(i * 11 + 3) % 45]);
  } else {
    const auto n = static_cast<size_t>(bits / 8);
    // n counts bytes and "ü" has two, so it is added only while two bytes are left; otherwise the
    // text would exceed the version. Lower case letters force byte mode.
    for (size_t i = 0; text.size() < n; ++i)
      text += (i % 13 == 0 && text.size() + 2 <= n) ? std::string("ü") : std::string(1, static_cast<char>('a' + i % 26));
  }
  return text;
}

struct TQrCase {
  std::string Text;
  TzrQrLevel Level;
  int32_t Version;
};

// Our matrices against python3-qrcode's made with the same version, level and mask.
void ExpectSameAsPythonQrcode(const std::vector<TQrCase>& cases) {
  TTempDir dir;
  // The reference gets version, level and mask prescribed. optimize=0 keeps the text in one
  // segment, fit=False forbids another version and border=0 leaves out the quiet zone. Each matrix
  // is printed as a single line, row after row.
  const std::string script =
      "import json, sys, qrcode\n"
      "levels = {'L': qrcode.constants.ERROR_CORRECT_L, 'M': qrcode.constants.ERROR_CORRECT_M,\n"
      "          'Q': qrcode.constants.ERROR_CORRECT_Q, 'H': qrcode.constants.ERROR_CORRECT_H}\n"
      "for case in json.load(open(sys.argv[1], encoding='utf-8')):\n"
      "    q = qrcode.QRCode(version=case['v'], error_correction=levels[case['l']], mask_pattern=case['m'], border=0)\n"
      "    q.add_data(case['t'], optimize=0)\n"
      "    q.make(fit=False)\n"
      "    print(''.join(''.join('1' if x else '0' for x in row) for row in q.get_matrix()))\n";
  zef::test::WriteText(dir.File("qr.py"), script);
  TJsonWriter json;
  json.BeginArray();
  std::vector<std::string> ours;
  for (const TQrCase& c : cases) {
    const TzrQrMatrix m = ZrEncodeQr(c.Text, c.Level);
    // If the encoder chose another version, the comparison below would be pointless, so the helper
    // stops here.
    ASSERT_EQ(VersionOf(m), c.Version) << c.Text.size();
    std::string flat;
    for (const std::string& r : MatrixRows(m)) flat += r;
    ours.push_back(flat);
    json.BeginObject();
    json.Key("t");
    json.String(c.Text);
    json.Key("l");
    // The keys have to be the letters L, M, Q and H, under which the script looks up its levels.
    json.String(ZrQrLevelKey(c.Level));
    json.Key("v");
    json.Integer(c.Version);
    json.Key("m");
    // The mask comes from our finished matrix. The comparison therefore proves the placement of
    // data and patterns under this mask, not that the choice of the mask agrees.
    json.Integer(MaskOf(m));
    json.EndObject();
  }
  json.EndArray();
  zef::test::WriteText(dir.File("cases.json"), json.Text());
  const auto run = RunProgram({"/usr/bin/python3", dir.File("qr.py"), dir.File("cases.json")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output.substr(0, 2000);
  std::istringstream in(run.Output);
  std::string line;
  // The script prints one line for each case in the order of the JSON array, so line i belongs to
  // ours[i].
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_TRUE(std::getline(in, line)) << i;
    EXPECT_EQ(line, ours[i]) << "case " << i << " version " << cases[i].Version;
  }
}

TEST(ReportBarcode, QrMatricesEqualPythonQrcode) {
  ZEF_REQUIRE_PYTHON_MODULE("qrcode");
  std::vector<TQrCase> cases = {{"01234567", qlM, 1}, {"HELLO WORLD", qlQ, 1}, {"Grüße aus Köln", qlL, 1}};
  // The versions are spread over the ranges of the character count: digits are tried with all
  // three widths, bytes with both.
  const std::tuple<char, int32_t, TzrQrLevel> filled[] = {
      {'n', 2, qlM},  {'a', 2, qlH},  {'b', 2, qlL},  {'a', 7, qlH},  {'b', 7, qlM},  {'n', 10, qlQ},
      {'b', 10, qlQ}, {'a', 27, qlL}, {'b', 27, qlM}, {'n', 40, qlL}, {'a', 40, qlQ}, {'b', 40, qlH}};
  for (const auto& [mode, version, level] : filled) cases.push_back({FillingText(mode, version, level), level, version});
  ExpectSameAsPythonQrcode(cases);
}

// Every version once, for its alignment centres and the block structure of one level.
TEST(ReportBarcode, QrEveryVersionEqualsPythonQrcode) {
  ZEF_REQUIRE_PYTHON_MODULE("qrcode");
  std::vector<TQrCase> cases;
  for (int32_t v = 1; v <= 40; ++v) {
    // The cast relies on the four levels having the values 0 to 3. Taking the version modulo 4 for
    // the level and modulo 3 for the mode pairs each level with each mode within twelve versions.
    const auto level = static_cast<TzrQrLevel>(v % 4);
    cases.push_back({FillingText("nab"[v % 3], v, level), level, v});
  }
  ExpectSameAsPythonQrcode(cases);
}

// The data capacity of all 160 versions and levels against python3-qrcode's block table.
TEST(ReportBarcode, QrTablesAgreeWithPythonQrcode) {
  ZEF_REQUIRE_PYTHON_MODULE("qrcode");
  const auto run = RunProgram(
      {"/usr/bin/python3", "-c",
       "import qrcode.base as b, qrcode.constants as c\n"
       "for v in range(1, 41):\n"
       "    print(' '.join(str(sum(x.data_count for x in b.rs_blocks(v, l))) for l in "
       "(c.ERROR_CORRECT_L, c.ERROR_CORRECT_M, c.ERROR_CORRECT_Q, c.ERROR_CORRECT_H)))\n"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream in(run.Output);
  std::string line;
  for (int32_t v = 1; v <= 40; ++v) {
    ASSERT_TRUE(std::getline(in, line)) << v;
    std::string ours;
    for (TzrQrLevel l : {qlL, qlM, qlQ, qlH}) ours += (ours.empty() ? "" : " ") + std::to_string(ZrQrDataCodewords(v, l));
    EXPECT_EQ(line, ours) << "version " << v;
  }
}

TEST(ReportBarcode, QrCodesDecodeWithZbarAndZxing) {
  ZEF_REQUIRE_TOOLS("zbarimg", "ZXingReader");
  TTempDir dir;
  const std::pair<std::string, TzrQrLevel> cases[] = {
      {"4006381333931", qlM},
      {"HTTPS://WWW.ZEF-WERK.DE/BERICHTE", qlQ},
      {"Grüße aus Köln – Maß 5 € für Äpfel, Öl und Übermorgen", qlH},
      {std::string(300, 'x') + "ÄÖÜ", qlL},
  };
  for (const auto& [text, level] : cases) {
    const std::string png = dir.File("qr.png");
    // Each row is drawn once, with 3 pixels per module and a quiet zone of 4 modules.
    WritePng(MatrixRows(ZrEncodeQr(text, level)), 1, 3, 4, png);
    const auto zbar = RunProgram({"zbarimg", "--nodbus", "-q", "--raw", "-Sbinary", png});
    // size() counts bytes, so umlauts and the euro sign are compared in full; the line end added
    // by the reader is cut off.
    EXPECT_EQ(zbar.Output.substr(0, text.size()), text) << zbar.Output;
    const auto zxing = RunProgram({"ZXingReader", "-bytes", png});
    EXPECT_EQ(zxing.Output.substr(0, text.size()), text) << zxing.Output;
  }
  // Version information blocks: version 7 and up carry them.
  for (const auto& [length, version] : {std::pair{120, 6}, std::pair{140, 7}}) {
    const TzrQrMatrix m = ZrEncodeQr(std::string(static_cast<size_t>(length), 'q'), qlL);
    EXPECT_EQ(VersionOf(m), version);
    const std::string png = dir.File("v.png");
    WritePng(MatrixRows(m), 1, 2, 4, png);
    const auto zbar = RunProgram({"zbarimg", "--nodbus", "-q", "--raw", png});
    EXPECT_EQ(zbar.Output.substr(0, static_cast<size_t>(length)), std::string(static_cast<size_t>(length), 'q'));
  }
}

}  // namespace
