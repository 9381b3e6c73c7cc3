/*
 * Turns CCITT fax bits into packed one-bit rows, most significant bit leftmost. Each row is first
 * decoded to a list of columns where the colour changes, then tidied, painted into bytes and kept
 * as the reference for the next row. A negative K reads every row two-dimensionally, zero reads
 * every row as plain runs, and a positive K lets a bit before each row choose. Decoding ends at
 * the requested row count, the pixel limit, the end of the data, an end-of-block or the first bad
 * code, so callers may get fewer rows than they asked for.
 */
#include "pdf/image/zefPdf.CCITT.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "pdf/core/zefPdf.Limits.h"

namespace {

// Longer runs than any row can hold stop growing; the position is clipped anyway.
constexpr int64_t kMaxRun = int64_t(1) << 40;
constexpr uint32_t kEol = 0x001;       // twelve bits 000000000001
constexpr uint32_t kEob = 0x001001;    // two end-of-line codes

// One code word: Bits spells it as '0' and '1' characters in stream order, Run is its pixel count.
// Runs below 64 end a run; larger ones are added to what follows.
struct TCode {
  int32_t Run;
  const char* Bits;
};

// ITU-T T.4 terminating and make-up codes.
constexpr TCode kWhiteCodes[] = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"},
    {6, "1110"}, {7, "1111"}, {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"},
    {12, "001000"}, {13, "000011"}, {14, "110100"}, {15, "110101"}, {16, "101010"},
    {17, "101011"}, {18, "0100111"}, {19, "0001100"}, {20, "0001000"}, {21, "0010111"},
    {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"}, {26, "0010011"},
    {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"},
    {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"},
    {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"},
    {47, "00001010"}, {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"},
    {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"}, {56, "01011001"},
    {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"},
    {62, "00110011"}, {63, "00110100"},
    {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"},
    {384, "00110111"}, {448, "01100100"}, {512, "01100101"}, {576, "01101000"},
    {640, "01100111"}, {704, "011001100"}, {768, "011001101"}, {832, "011010010"},
    {896, "011010011"}, {960, "011010100"}, {1024, "011010101"}, {1088, "011010110"},
    {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"}, {1728, "010011011"}};

// The longest codes here have 13 bits, which fixes the index width of the black table; the white
// table needs 12 because of the shared make-up codes.
constexpr TCode kBlackCodes[] = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"},
    {6, "0010"}, {7, "00011"}, {8, "000101"}, {9, "000100"}, {10, "0000100"},
    {11, "0000101"}, {12, "0000111"}, {13, "00000100"}, {14, "00000111"}, {15, "000011000"},
    {16, "0000010111"}, {17, "0000011000"}, {18, "0000001000"}, {19, "00001100111"},
    {20, "00001101000"}, {21, "00001101100"}, {22, "00000110111"}, {23, "00000101000"},
    {24, "00000010111"}, {25, "00000011000"}, {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"},
    {512, "0000001101100"}, {576, "0000001101101"}, {640, "0000001001010"},
    {704, "0000001001011"}, {768, "0000001001100"}, {832, "0000001001101"},
    {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"},
    {1280, "0000001010010"}, {1344, "0000001010011"}, {1408, "0000001010100"},
    {1472, "0000001010101"}, {1536, "0000001011010"}, {1600, "0000001011011"},
    {1664, "0000001100100"}, {1728, "0000001100101"}};

// Make-up codes that T.4 shares between the colours.
constexpr TCode kExtendedCodes[] = {
    {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"}};

// A run table indexed by the next MaxLen bits: length << 16 | run, 0 for no code. The codes
// are prefix-free, so one look-up finds what trying the lengths from 2 upwards would.
struct TRunTable {
  int MaxLen = 0;
  std::vector<uint32_t> Entries;

  // maxLen must be at least the longest code, or the shifts below go negative. A code fills every
  // index that begins with it: white run 2, "0111", with maxLen 12 has v = 7, so entries 1792 to
  // 2047 all hold length 4 and run 2.
  void Build(std::span<const TCode> codes, int maxLen) {
    MaxLen = maxLen;
    Entries.assign(size_t(1) << maxLen, 0);
    auto add = [&](const TCode& c) {
      const int len = int(std::strlen(c.Bits));
      uint32_t v = 0;
      for (int i = 0; i < len; ++i) v = v << 1 | uint32_t(c.Bits[i] == '1');
      const uint32_t first = v << (maxLen - len), count = 1u << (maxLen - len);
      // A zero run still has a non-zero length, so its entry can't be mistaken for "no code".
      for (uint32_t i = 0; i < count; ++i) Entries[first + i] = uint32_t(len) << 16 | uint32_t(c.Run);
    };
    for (const auto& c : codes) add(c);
    for (const auto& c : kExtendedCodes) add(c);
  }
};

struct TTables {
  TRunTable White, Black;
  TTables() {
    White.Build(kWhiteCodes, 12);
    Black.Build(kBlackCodes, 13);
  }
};

const TTables& Tables() {
  static const TTables tables;  // thread-safe one-time construction
  return tables;
}

struct TCcittBitReader {
  std::span<const uint8_t> Data;
  int64_t Pos = 0;  // bit position

  // True once the last bit is consumed; unread padding in the final byte still counts as data.
  bool Eof() const { return (Pos >> 3) >= int64_t(Data.size()); }
  // The next n (<= 24) bits; bits beyond the data read as 0.
  uint32_t Peek(int n) const {
    const int64_t byte = Pos >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      const int64_t b = byte + i;
      w = w << 8 | (b < int64_t(Data.size()) ? Data[size_t(b)] : 0u);
    }
    // Four bytes less a shift of up to 7 leave 25 usable bits, hence the limit of 24. n must be at
    // least 1, since a shift by 32 is undefined.
    return (w << (Pos & 7)) >> (32 - n);
  }
  void Skip(int n) { Pos += n; }
  uint32_t Bit() {
    const uint32_t b = Peek(1);
    ++Pos;
    return b;
  }
  // Rounds up to a byte boundary: position 9 becomes 16, while 16 stays.
  void AlignByte() { Pos = (Pos + 7) & ~int64_t(7); }
};

// BitPos is the number of bits consumed, including a Group 4 end-of-block; PdfMmrDecode derives
// its byte count from it.
struct TDecodeResult {
  TBytes Rows;
  int64_t BitPos = 0;
};

// Decodes one stream and is used once: Run moves the output away. It only views the input, which
// must outlive it.
class TCcittDecoder {
 public:
  TCcittDecoder(std::span<const uint8_t> data, int32_t k, int32_t columns, int32_t rows, bool blackIs1,
                bool byteAlign)
      : FK(k), FColumns(columns < 1 ? 1728 : columns), FRows(rows), FBlackIs1(blackIs1), FByteAlign(byteAlign) {
    FIn.Data = data;
  }

  TDecodeResult Run();

 private:
  bool ReadRun(const TRunTable& t, int64_t& run);
  // Clamping before the narrowing matters because run sums can reach far beyond 32 bits.
  void Record(int64_t pos) { FCur.push_back(int32_t(std::clamp<int64_t>(pos, INT32_MIN, FColumns))); }
  bool DecodeLine1D();
  bool DecodeLine2D();
  void CleanLine();
  void EmitLine();
  void SkipEols();
  bool AtEob() const { return FIn.Peek(24) == kEob; }

  TCcittBitReader FIn;
  const TTables& FTables = Tables();
  int32_t FK, FColumns, FRows;
  bool FBlackIs1, FByteAlign;
  // Columns where the colour changes, for the previous and the current row. Even indices start
  // black and odd ones start white, so a row that begins black has 0 as its first element. FRef
  // starts empty, which makes the first reference row all white.
  std::vector<int32_t> FRef, FCur;
  TBytes FOut, FRow;
  int64_t FRowCount = 0;
};

// Adds make-up codes until a terminating code below 64 arrives: 1792, 64 and 5 give 1861. Past the
// end of the data the bits read as 0, which matches no code, so the loop ends with false.
bool TCcittDecoder::ReadRun(const TRunTable& t, int64_t& run) {
  run = 0;
  for (;;) {
    const uint32_t e = t.Entries[FIn.Peek(t.MaxLen)];
    if (e == 0) return false;
    FIn.Skip(int(e >> 16));
    const int32_t r = int32_t(e & 0xFFFF);
    run = std::min(run + r, kMaxRun);
    if (r < 64) return true;
  }
}

// Fill bits (zeros) may stand before an end-of-line; no run code has eleven leading zeros.
void TCcittDecoder::SkipEols() {
  for (;;) {
    if (FIn.Peek(12) == kEol) {
      FIn.Skip(12);
      continue;
    }
    if (FIn.Peek(12) != 0) return;
    int64_t p = FIn.Pos + 12;
    const int64_t end = int64_t(FIn.Data.size()) * 8;
    while (p < end && ((FIn.Data[size_t(p >> 3)] >> (7 - (p & 7))) & 1) == 0) ++p;
    // Only zeros are left, so this is padding and not fill; the position stays put and the row
    // decoder then fails on it without producing a row.
    if (p >= end) return;
    // Steps past the 1 that closes the end-of-line. With 15 zeros before it, the position moves on
    // by 16.
    FIn.Pos = p + 1;
  }
}

bool TCcittDecoder::DecodeLine1D() {
  int64_t pos = 0;
  bool white = true;
  while (pos < FColumns) {
    int64_t run;
    if (!ReadRun(white ? FTables.White : FTables.Black, run)) return false;
    pos += run;
    // The change at the right edge is implied and isn't stored. Zero runs are stored, as they keep
    // the even and odd roles in step.
    if (pos < FColumns) FCur.push_back(int32_t(pos));
    white = !white;
  }
  return true;
}

bool TCcittDecoder::DecodeLine2D() {
  // Starting left of column 0 lets a reference change at column 0 count as b1.
  int64_t a0 = -1;
  bool white = true;
  size_t refIndex = 0;
  const size_t n = FRef.size();
  while (a0 < FColumns) {
    // b1: first reference element right of a0 that starts the opposite colour; even
    // elements start black, so a white a0 looks at even indices.
    size_t i = refIndex >= 2 ? refIndex - 2 : 0;
    // The search restarts two elements back because a left offset can expose an earlier change.
    // With reference {4, 9, 10} and b1 = 10, an offset of -3 puts a0 at 7, and the next b1 is 9,
    // at a lower index than 10.
    if ((i & 1) != (white ? 0u : 1u)) ++i;
    while (i < n && FRef[i] <= a0) i += 2;
    refIndex = i;
    const int64_t b1 = i < n ? FRef[i] : FColumns;
    const int64_t b2 = i + 1 < n ? FRef[i + 1] : FColumns;

    const uint32_t bits = FIn.Peek(7);
    if (bits & 0x40) {  // 1: V0
      FIn.Skip(1);
      a0 = b1;
    } else if ((bits >> 4) == 0b011 || (bits >> 4) == 0b010) {
      FIn.Skip(3);
      a0 = std::max<int64_t>(b1 + ((bits >> 4) == 0b011 ? 1 : -1), 0);
    } else if ((bits >> 4) == 0b001) {  // horizontal
      FIn.Skip(3);
      // The first run is counted from column 0, not from the imaginary start at -1.
      if (a0 < 0) a0 = 0;
      int64_t r1, r2;
      if (!ReadRun(white ? FTables.White : FTables.Black, r1)) return false;
      if (!ReadRun(white ? FTables.Black : FTables.White, r2)) return false;
      Record(a0 + r1);
      Record(a0 + r1 + r2);
      a0 = a0 + r1 + r2;
      continue;
    } else if ((bits >> 3) == 0b0001) {  // pass
      FIn.Skip(4);
      // Pass mode jumps below b2 without recording a change; the colour stays as it was.
      a0 = b2;
      continue;
    } else if ((bits >> 1) == 0b000011 || (bits >> 1) == 0b000010) {
      FIn.Skip(6);
      a0 = std::max<int64_t>(b1 + ((bits >> 1) == 0b000011 ? 2 : -2), 0);
    } else if (bits == 0b0000011 || bits == 0b0000010) {
      FIn.Skip(7);
      a0 = std::max<int64_t>(b1 + (bits == 0b0000011 ? 3 : -3), 0);
    } else {
      return false;
    }
    // For 8 columns and reference {3, 5}, the bits 111 record 3, 5 and 8; CleanLine then trims the
    // 8, leaving a copy of the reference.
    Record(a0);  // vertical modes: a1 is recorded and the colour flips
    white = !white;
  }
  return true;
}

// Leaves a non-decreasing list within 0 to FColumns - 1, which keeps SetBits inside the row and
// lets the b1 search move forward. Equal neighbours stay, since they stand for empty runs.
void TCcittDecoder::CleanLine() {
  size_t w = 0;
  for (size_t r = 0; r < FCur.size(); ++r) {
    const int32_t v = FCur[r];
    if (v < 0 || (w > 0 && v < FCur[w - 1])) continue;
    FCur[w++] = v;
  }
  while (w > 0 && FCur[w - 1] >= FColumns) --w;
  FCur.resize(w);
}

// Sets pixels [from, to) of the row to 1 (black, before the final inversion).
inline void SetBits(uint8_t* row, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t fb = from >> 3, lb = (to - 1) >> 3;
  // For from 3 and to 5 the masks are 0x1F and 0xF8, and their overlap 0x18 sets just pixels 3 and
  // 4.
  const uint8_t firstMask = uint8_t(0xFF >> (from & 7));
  const uint8_t lastMask = uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (fb == lb) {
    row[fb] |= firstMask & lastMask;
    return;
  }
  row[fb] |= firstMask;
  if (lb > fb + 1) std::memset(row + fb + 1, 0xFF, size_t(lb - fb - 1));
  row[lb] |= lastMask;
}

void TCcittDecoder::EmitLine() {
  std::fill(FRow.begin(), FRow.end(), uint8_t(0));
  // An odd number of changes means the last black run reaches the right edge.
  for (size_t i = 0; i < FCur.size(); i += 2)
    SetBits(FRow.data(), FCur[i], i + 1 < FCur.size() ? FCur[i + 1] : FColumns);
  // The inversion covers whole bytes, so unused bits at the end of a row become 1 as well.
  if (!FBlackIs1)
    for (auto& b : FRow) b = uint8_t(~b);
  FOut.insert(FOut.end(), FRow.begin(), FRow.end());
  ++FRowCount;
  // The finished row becomes the reference, also after a one-dimensional row; Run clears the
  // swapped-in list before decoding again.
  FRef.swap(FCur);
}

TDecodeResult TCcittDecoder::Run() {
  TDecodeResult result;
  if (FIn.Data.empty() || FColumns > kPdfMaxImagePixels) return result;  // the image decoder refuses more
  const size_t rowBytes = (size_t(FColumns) + 7) / 8;
  // Caps the output at the pixel limit whatever row count was given; the width check above
  // guarantees at least one row.
  const int64_t maxRows = kPdfMaxImagePixels / FColumns;
  FRow.resize(rowBytes);
  // Every row takes at least one bit, so a few bytes that claim a huge page reserve little.
  const int64_t dataRows = int64_t(FIn.Data.size()) * 8;
  const int64_t reserveRows = std::min({FRows < 1 ? int64_t(64) : int64_t(FRows), maxRows, int64_t(4096), dataRows});
  FOut.reserve(rowBytes * size_t(reserveRows));

  while (!FIn.Eof() && (FRows < 1 || FRowCount < FRows)) {
    if (FRowCount >= maxRows) break;
    if (FByteAlign && FK >= 0) FIn.AlignByte();
    // The end-of-block is two end-of-line codes: look for it before skipping those.
    if (FK < 0 && AtEob()) break;
    SkipEols();
    if (FK < 0 && AtEob()) break;
    if (FIn.Eof()) break;
    bool twoD = FK < 0;
    // With mixed coding a tag bit follows the end-of-line: 1 announces a one-dimensional row, 0 a
    // two-dimensional one.
    if (FK > 0) twoD = FIn.Bit() == 0;
    FCur.clear();
    const bool ok = twoD ? DecodeLine2D() : DecodeLine1D();
    CleanLine();
    if (!ok) {
      // A damaged row is kept if some changes were decoded, but nothing after it is tried. A good
      // row with no changes is simply white and is emitted below.
      if (!FCur.empty()) EmitLine();
      break;
    }
    EmitLine();
  }
  // Consumes the end-of-block also when the loop stopped on the row count, so that BitPos lies
  // behind it.
  if (FK < 0 && AtEob()) FIn.Skip(24);
  result.BitPos = FIn.Pos;
  result.Rows = std::move(FOut);
  return result;
}

}  // namespace

TBytes PdfCcittDecode(const TBytes& Data, int32_t K, int32_t Columns, int32_t Rows, bool BlackIs1,
                      bool EncodedByteAlign) {
  return TCcittDecoder(Data, K, Columns, Rows, BlackIs1, EncodedByteAlign).Run().Rows;
}

// Decodes Group 4 data from Offset with black as 1. Used counts bytes from Offset, not from the
// start of Data; a bad Offset gives no rows and Used 0.
TBytes PdfMmrDecode(const TBytes& Data, int32_t Offset, int32_t Width, int32_t Height, int32_t& Used) {
  Used = 0;
  if (Offset < 0 || size_t(Offset) >= Data.size()) return {};
  std::span<const uint8_t> rest(Data.data() + Offset, Data.size() - size_t(Offset));
  auto r = TCcittDecoder(rest, -1, Width, Height, true, false).Run();
  // A partly read byte counts as used, so 41 bits give 6. The cap is needed because skipping can
  // move the position past the end.
  Used = int32_t(std::min<int64_t>((r.BitPos + 7) / 8, int64_t(rest.size())));
  return std::move(r.Rows);
}
