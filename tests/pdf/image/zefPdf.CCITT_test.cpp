#include "pdf/image/zefPdf.CCITT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// "0"/"1" characters to bytes, most significant bit first, the last byte padded with 0.
TBytes Bits(const std::string& s) {
  TBytes r((s.size() + 7) / 8, 0);
  size_t i = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (c == '1') r[i / 8] |= uint8_t(0x80 >> (i % 8));
    ++i;
  }
  r.resize((i + 7) / 8);
  return r;
}

const std::string kEol = "000000000001";

// Bilevel rows, 1 = black, (w + 7) / 8 bytes each, padding 0.
TBytes MakeFaxImage(int w, int h) {
  const size_t rb = (size_t(w) + 7) / 8;
  TBytes img(rb * size_t(h), 0);
  uint32_t seed = 777;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &img[size_t(y) * rb];
    const int kind = y % 6;
    if (kind == 1 && y > 0) {  // the row above shifted a little: vertical modes
      const uint8_t* prev = row - rb;
      const int shift = int(rnd(7)) - 3;
      for (int x = 0; x < w; ++x) {
        const int sx = std::clamp(x + shift, 0, w - 1);
        if (prev[sx / 8] & (0x80 >> (sx % 8))) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
      continue;
    }
    if (kind == 4) continue;  // all white
    int x = 0;
    bool black = kind == 5;
    while (x < w) {
      // Short runs, runs around the make-up boundaries and very long runs.
      const uint32_t pick = rnd(10);
      int run = pick < 6 ? int(rnd(70)) : pick < 9 ? int(rnd(700)) : int(rnd(2700));
      run = std::min(run, w - x);
      if (black)
        for (int i = x; i < x + run; ++i) row[i / 8] |= uint8_t(0x80 >> (i % 8));
      x += run;
      black = !black;
    }
  }
  return img;
}

void Put16(TBytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}

// An uncompressed little-endian bilevel TIFF (WhiteIsZero) with one strip.
TBytes MakeTiff(int w, int h, const TBytes& rows) {
  TBytes t = {'I', 'I', 42, 0};
  Put32(t, 8);
  const uint16_t n = 9;
  Put16(t, n);
  const uint32_t dataOff = 8 + 2 + n * 12 + 4;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    Put16(t, tag);
    Put16(t, type);
    Put32(t, 1);
    if (type == 3) {
      Put16(t, uint16_t(value));
      Put16(t, 0);
    } else {
      Put32(t, value);
    }
  };
  entry(256, 4, uint32_t(w));
  entry(257, 4, uint32_t(h));
  entry(258, 3, 1);
  entry(259, 3, 1);
  entry(262, 3, 0);
  entry(273, 4, dataOff);
  entry(277, 3, 1);
  entry(278, 4, uint32_t(h));
  entry(279, 4, uint32_t(rows.size()));
  Put32(t, 0);
  t.insert(t.end(), rows.begin(), rows.end());
  return t;
}

// The single strip of a TIFF file (either byte order).
TBytes ExtractStrip(const TBytes& t) {
  if (t.size() < 8) return {};
  const bool le = t[0] == 'I';
  auto u16 = [&](size_t p) { return le ? uint32_t(t[p] | t[p + 1] << 8) : uint32_t(t[p] << 8 | t[p + 1]); };
  auto u32 = [&](size_t p) { return le ? (u16(p) | u16(p + 2) << 16) : (u16(p) << 16 | u16(p + 2)); };
  const size_t ifd = u32(4);
  const uint32_t n = u16(ifd);
  uint32_t off = 0, len = 0, strips = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 273) {
      off = value;
      strips = count;
    }
    if (tag == 279) len = value;
  }
  EXPECT_EQ(strips, 1u);
  if (size_t(off) + len > t.size()) return {};
  return TBytes(t.begin() + off, t.begin() + off + len);
}

}  // namespace

TEST(PdfCcittDecode, TiffcpFaxDataDecodesToTheSameBits) {
  ZEF_REQUIRE_TOOLS("tiffcp");
  TTempDir dir;
  const struct {
    const char* Codec;
    int32_t K;
  } codecs[] = {{"g3:1d", 0}, {"g3:2d", 1}, {"g4", -1}};
  for (int w : {77, 1728, 2600}) {
    const int h = 36;
    const TBytes img = MakeFaxImage(w, h);
    WriteAllBytes(dir.File("in.tif"), MakeTiff(w, h, img));
    for (const auto& c : codecs) {
      SCOPED_TRACE(std::string(c.Codec) + " width " + std::to_string(w));
      auto r = RunProgram({"tiffcp", "-c", c.Codec, "-r", std::to_string(h), dir.File("in.tif"), dir.File("out.tif")});
      ASSERT_EQ(r.ExitCode, 0) << r.Output;
      const TBytes strip = ExtractStrip(ReadAllBytes(dir.File("out.tif")));
      ASSERT_FALSE(strip.empty());
      EXPECT_EQ(PdfCcittDecode(strip, c.K, w, h, true, false), img);
      // Rows < 1: until the data ends, which gives the same rows.
      EXPECT_EQ(PdfCcittDecode(strip, c.K, w, 0, true, false), img);
      // Without BlackIs1 black is 0 and the padding stays white (1).
      TBytes inverted = img;
      for (auto& b : inverted) b = uint8_t(~b);
      const size_t rb = (size_t(w) + 7) / 8;
      if (w % 8)
        for (int y = 0; y < h; ++y) inverted[size_t(y) * rb + rb - 1] |= uint8_t(0xFF >> (w % 8));
      EXPECT_EQ(PdfCcittDecode(strip, c.K, w, h, false, false), inverted);
      if (c.K < 0) {
        int32_t used = -1;
        TBytes prefixed = {0xAA, 0xBB};
        prefixed.insert(prefixed.end(), strip.begin(), strip.end());
        EXPECT_EQ(PdfMmrDecode(prefixed, 2, w, h, used), img);
        EXPECT_GT(used, 0);
        EXPECT_LE(size_t(used), strip.size());
      }
    }
  }
}

TEST(PdfCcittDecode, HandMadeCodes) {
  const struct {
    const char* Name;
    std::string Bits;
    int32_t K, Columns, Rows;
    bool BlackIs1, Align;
    TBytes Expected;
  } cases[] = {
      {"white run of 8", "10011", 0, 8, 1, false, false, {0xFF}},
      {"white run of 8, BlackIs1", "10011", 0, 8, 1, true, false, {0x00}},
      {"Columns 10: WWWBBWWWWW, padding white", "1000" "11" "1100", 0, 10, 1, false, false, {0xE7, 0xFF}},
      {"leading end-of-line codes", kEol + kEol + "10011", 0, 8, 0, false, false, {0xFF}},
      {"fill bits before end-of-line", "0000" + kEol + "10011", 0, 8, 0, false, false, {0xFF}},
      {"return to control after the row", "10011" + kEol + kEol + kEol + kEol + kEol + kEol, 0, 8, 0, false, false,
       {0xFF}},
      {"Rows 2 of five rows", "10011" "10011" "10011" "10011" "10011", 0, 8, 2, false, false, {0xFF, 0xFF}},
      // Tag 1 + white 8, pad; tag 0 + V0.
      {"K > 0 aligns every row", "110011" "00" "01", 1, 8, 0, false, true, {0xFF, 0xFF}},
      {"K < 0 ignores the alignment flag", "111", -1, 8, 3, false, true, {0xFF, 0xFF, 0xFF}},
      {"Group 4 stops at end-of-block", "111" + kEol + kEol + "1111", -1, 8, 10, false, false, {0xFF, 0xFF, 0xFF}},
      // Row 3: W4 B3 W2, then a black run that matches no code: the open black run fills the row.
      {"corrupt code in row 3", "101010" "101010" "1011" "10" "0111" "0000000000000000", 0, 16, 0, false, false,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0x80}},
      {"corrupt code at the start of row 3", "101010" "101010" "0000000011111111", 0, 16, 0, false, false,
       {0xFF, 0xFF, 0xFF, 0xFF}},
      // Runs longer than the row: the row ends at Columns and decoding goes on.
      {"1-D run past Columns", "11011" "00110101" "1000" "011" "1", 0, 8, 0, false, false, {0xFF, 0xE1}},
      {"2-D horizontal past Columns", "001" "0001000" "000001101000" "1", -1, 8, 0, false, false, {0xFF, 0xFF}},
      // Row 1: horizontal W1 B1, then V0 to the end; row 2: VR1 under the first change, V0.
      {"2-D modes", "001" "000111" "010" "1" "011" "1", -1, 8, 0, false, false, {0xBF, 0xC0}},
      {"2-D vertical right beyond the row", "011" "1" "1", -1, 8, 0, false, false, {0xFF, 0xFF, 0xFF}},
      {"empty", "", 0, 8, 0, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PdfCcittDecode(Bits(c.Bits), c.K, c.Columns, c.Rows, c.BlackIs1, c.Align), c.Expected);
  }
}

TEST(PdfCcittDecode, ColumnsBelowOneMean1728) {
  // White 1728 = make-up 1728 + terminating 0.
  const TBytes r = PdfCcittDecode(Bits("010011011" "00110101"), 0, 0, 1, false, false);
  EXPECT_EQ(r, TBytes(216, 0xFF));
}

TEST(PdfMmrDecode, UsedCountsTheEndOfBlock) {
  // Three all-white rows, end-of-block, zero padding to 32 bits, then bytes that are not ours.
  TBytes data = Bits("111" + kEol + kEol + "00000");
  ASSERT_EQ(data.size(), 4u);
  data.insert(data.begin(), 0x55);
  data.push_back(0xFF);
  int32_t used = 0;
  const TBytes r = PdfMmrDecode(data, 1, 8, 10, used);
  EXPECT_EQ(r, TBytes(3, 0x00));  // BlackIs1: white is 0
  EXPECT_EQ(used, 4);
  EXPECT_TRUE(PdfMmrDecode(data, 9, 8, 1, used).empty());
  EXPECT_EQ(used, 0);
}

TEST(PdfCcittDecode, HostileSizesAreBounded) {
  // Absurd Columns: nothing is allocated for the row.
  EXPECT_TRUE(PdfCcittDecode(TBytes(16, 0xFF), -1, INT32_MAX, 0, false, false).empty());
  // Every 1 bit is an all-white Group 4 row: the output stops at the image size limit.
  const TBytes rows = PdfCcittDecode(TBytes(20000, 0xFF), -1, 1728, 0, false, false);
  EXPECT_EQ(rows.size(), size_t(120000000 / 1728) * 216);
  // Many make-up codes in one run stay a finite run.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "000000011111";  // 2560 each
  many += "00110101";
  EXPECT_EQ(PdfCcittDecode(Bits(many), 0, 8, 1, false, false), TBytes{0xFF});
}

TEST(PdfCcittDecode, SizesAtTheWrapPointsAreBoundedByTheData) {
  // Sixteen bytes of 1 bits: in Group 4 each bit is an all-white row, so at most 128 rows
  // come out whatever Columns and Rows claim, and nothing is reserved for the rest.
  const TBytes data(16, 0xFF);
  struct TCase {
    const char* Name;
    int32_t Columns, Rows;
    size_t RowsOut;
  };
  const TCase cases[] = {
      {"Columns 2^31 - 1", INT32_MAX, 2, 0},
      {"Columns 2^32 - 1 as -1 means 1728", -1, 0, 128},
      {"Columns past the pixel limit", 120000001, 1, 0},
      {"one row at the pixel limit", 120000000, 0, 1},
      {"2^16 x 2^16", 65536, 65536, 128},
      {"(2^16 + 1)^2 past 2^32", 65537, 65537, 128},
      {"Columns 2 x Rows 2^31 - 1", 2, INT32_MAX, 128},
      {"Rows 2^31 - 1 of one column", 1, INT32_MAX, 128},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t rowBytes = (size_t(c.Columns < 1 ? 1728 : c.Columns) + 7) / 8;
    const TBytes r = PdfCcittDecode(data, -1, c.Columns, c.Rows, false, false);
    EXPECT_EQ(r.size(), c.RowsOut * rowBytes);
    EXPECT_LE(r.capacity(), std::max<size_t>(1, c.RowsOut) * rowBytes);
    int32_t used = 0;
    EXPECT_EQ(PdfMmrDecode(data, 0, c.Columns, c.Rows, used).size(), c.RowsOut * rowBytes);
  }
}

TEST(PdfCcittDecode, GarbageNeverCrashes) {
  uint32_t seed = 4242;
  for (int round = 0; round < 300; ++round) {
    TBytes data(size_t(round % 97 + 1));
    for (auto& b : data) {
      seed = seed * 1664525u + 1013904223u;
      b = uint8_t(seed >> 24);
    }
    const int32_t k = int32_t(round % 3) - 1, cols = int32_t(round * 37 % 3000);
    const TBytes r = PdfCcittDecode(data, k, cols, round % 5, round & 1, round & 2);
    const size_t rb = (size_t(cols < 1 ? 1728 : cols) + 7) / 8;
    EXPECT_EQ(r.size() % rb, 0u);
  }
}
