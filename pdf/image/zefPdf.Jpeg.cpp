/*
 * Decodes baseline and progressive JPEG data into interleaved 8-bit samples, and encodes grey or
 * colour rows as baseline JPEG. On decoding, a marker loop fills the quantisation and Huffman
 * tables and the frame layout, each scan adds to the coefficient arrays of the components, and
 * only after the last scan are these turned into samples, one MCU row at a time. The bit buffer,
 * DC predictors and end-of-band run are shared by the block decoders and must be reset at each
 * scan start and restart. The encoder collects rows into strips of 8 or 16, transforms and codes
 * each full strip at once, and writes the headers around the finished bit stream at the end.
 */
#include "pdf/image/zefPdf.Jpeg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "pdf/core/zefPdf.Limits.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// The image decoder refuses larger images; a frame header beyond it is refused before
// anything is allocated.
constexpr int64_t kMaxPixels = kPdfMaxImagePixels;
// Coefficients of all components up to whole MCUs (16 bits each): four full components
// plus padding; thin frames with large sampling factors pad more and are refused.
constexpr int64_t kMaxCoefficients = 5 * kMaxPixels;
// Block visits over all scans, as a multiple of the frame's blocks. Real progressive files
// visit every block about ten times; endless scans of end-of-band runs would not stop.
constexpr int64_t kScanWorkFactor = 64;
// Floor for the work budget, so that small images may still have many scans: a frame of 6 blocks
// would get 6 * 64 = 384 visits, and gets 65536 instead.
constexpr int64_t kMinScanWork = int64_t(1) << 16;

// Zig-zag position to natural (row-major) position.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// C[x][u] = c(u)/2 cos((2x + 1)u pi/16), c(0) = 1/sqrt(2), c(u) = 1 otherwise.
struct TIdctTable {
  double C[8][8];
  // The transposed copy lets the row pass of InverseBlock walk eight adjacent doubles for one u,
  // instead of striding through C.
  double T[8][8];  // the same values transposed: T[u][x] = C[x][u]
  TIdctTable() {
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u) {
        C[x][u] = (u == 0 ? 1.0 / std::sqrt(2.0) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * M_PI / 16.0);
        T[u][x] = C[x][u];
      }
  }
};
// A function-local static is built on first use, and C++ makes that initialisation thread-safe;
// afterwards the table is only read.
const TIdctTable& IdctTable() {
  static const TIdctTable table;
  return table;
}

// A decoding table in canonical form. Codes of up to 9 bits are resolved by one access to Look;
// longer ones compare against MaxCode length by length and then index Values through ValPtr and
// MinCode.
struct THuffTable {
  bool Defined = false;
  int32_t MaxCode[18];  // per code length 1..16; -1 without codes; [17] is a sentinel
  int32_t ValPtr[17];
  int32_t MinCode[17];
  std::vector<uint8_t> Values;
  // A 2-bit code for symbol 5 is stored as 2 * 256 + 5 = 517. Since a length is at least 1, even
  // symbol 0 gives a non-zero entry, which leaves 0 free to mean "longer code".
  uint16_t Look[512];  // 9-bit prefix: length * 256 + symbol, 0 for longer codes
};

// One colour component: its sampling factors, its coefficients for the whole image, and the state
// that belongs to the scan being decoded (Pred and the two table pointers).
struct TComponent {
  int32_t Id = 0;
  int32_t H = 1, V = 1;
  int32_t Tq = 0;
  // Blocks that really cover the image; a scan with a single component visits just these.
  int32_t BlocksPerLine = 0, BlocksPerColumn = 0;
  // Block counts rounded up to whole MCUs. Coefs is laid out with BlocksPerLineMcu as its row
  // length, so every block address has to use this one and not BlocksPerLine.
  int32_t BlocksPerLineMcu = 0, BlocksPerColumnMcu = 0;
  std::vector<int16_t> Coefs;
  // DC value of the component's previous block, before any shift by FAl; it is wrapped to 16 bits
  // after each addition, so damaged data cannot make it grow.
  int32_t Pred = 0;
  // Point into FDc and FAc of the decoder and are set anew by each scan, since a later segment may
  // redefine the tables in between.
  const THuffTable* DcTable = nullptr;
  const THuffTable* AcTable = nullptr;
  TBytes Pixels;
};

// Reads the contents of one marker segment, never beyond its end.
struct TSegment {
  const uint8_t* P;
  size_t Len;
  size_t Pos = 0;
  size_t Left() const { return Len - Pos; }
  // Throws at the end of the segment, so the table and header readers need no length checks of
  // their own.
  uint8_t Byte() {
    if (Pos >= Len) throw EJpeg("JPEG: Daten zu kurz");
    return P[Pos++];
  }
  int32_t Word() {
    // The high byte is read in a statement of its own because the order of two calls within one
    // expression would not be fixed.
    const int32_t hi = Byte();
    return hi << 8 | Byte();
  }
};

// Turns the s raw bits of a JPEG difference into a signed value: those with a leading 0 bit are
// negative. With s = 3, v = 5 stays 5, while v = 2 becomes 2 - 8 + 1 = -5. For s = 0 the value
// passes unchanged.
inline int32_t Extend(int32_t v, int32_t s) { return (s > 0 && v < (1 << (s - 1))) ? v - (1 << s) + 1 : v; }
// Keeps the low 16 bits and so wraps instead of saturating; going through unsigned types keeps
// oversized values from damaged data well defined.
inline int16_t ToCoef(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Holds the state of one decoding. Run has to come first, as it reads the markers and scans;
// Output then builds the samples and releases the coefficients, so it serves for one call.
class TDecoder {
 public:
  explicit TDecoder(const TBytes& AData) : FData(AData) {}
  void Run(bool AHeaderOnly);
  TpdfJpegImage Output(int32_t AColorTransform);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t ComponentCount() const { return int32_t(FComps.size()); }

 private:
  void ReadFrame(TSegment& s);
  void SetupFrame();
  void ReadHuffman(TSegment& s);
  void ReadQuant(TSegment& s);
  void DecodeScan(TSegment& s);
  void SkipToMarkerAfterScan();
  void Restart();

  void ResetBits() {
    // Zero bits the blocks used beyond the scan's data: the scan was cut short.
    if (FPadBits - FBitCount > kPadSlackBits) FShort = true;
    FBitBuf = 0;
    FBitCount = 0;
    FPadBits = 0;
    FMarkerHit = false;
  }
  void Fill();
  int32_t DecodeHuff(const THuffTable& t);
  // Takes the next s bits, most significant first; callers pass at most 16, and Fill leaves at
  // least 57. The mask is needed because bits already consumed stay above FBitCount in the buffer.
  int32_t Receive(int32_t s) {
    if (s == 0) return 0;
    if (FBitCount < s) Fill();
    FBitCount -= s;
    return int32_t((FBitBuf >> FBitCount) & ((uint64_t(1) << s) - 1));
  }

  void DecodeBaseline(TComponent& c, int16_t* blk);
  void DecodeDcFirst(TComponent& c, int16_t* blk);
  void DecodeDcRefine(int16_t* blk);
  void DecodeAcFirst(TComponent& c, int16_t* blk);
  void DecodeAcRefine(TComponent& c, int16_t* blk);
  void DecodeBlock(TComponent& c, int32_t row, int32_t col);

  const TBytes& FData;  // the caller's bytes, alive for the decoder's lifetime
  size_t FPos = 0;
  // Indexed by a component's Tq, in natural order like the coefficients. A table the data does not
  // define stays zero, which turns its component into a flat 128.
  std::array<std::array<int32_t, 64>, 4> FQuant{};
  THuffTable FDc[4], FAc[4];
  std::vector<TComponent> FComps;
  int32_t FWidth = 0, FHeight = 0;
  bool FProgressive = false;
  int32_t FHMax = 1, FVMax = 1;
  int32_t FMcusX = 0, FMcusY = 0;
  // Number of MCUs (or blocks, in a scan with one component) between restart markers; 0 means
  // there are none.
  int32_t FRestart = 0;
  bool FAdobe = false;
  int32_t FAdobeTransform = -1;
  bool FFrameRead = false;
  uint64_t FBitBuf = 0;  // wider than needed: fewer refills, same bits
  int32_t FBitCount = 0;
  bool FMarkerHit = false;
  // Zero bits filled in after the scan's data ended; a whole scan uses at most its last
  // byte's padding of them.
  static constexpr int64_t kPadSlackBits = 16;
  int64_t FPadBits = 0;
  // Set once any scan or restart interval used more padding than the slack allows; Output reports
  // it as Complete = false.
  bool FShort = false;
  // Blocks still covered by an end-of-band run of a progressive AC scan.
  int32_t FEobRun = 0;
  // Current scan.
  int32_t FSs = 0, FSe = 63, FAh = 0, FAl = 0;
  int64_t FWorkLeft = 0;
};

// Tops the buffer up to at least 57 bits. It turns a stuffed FF 00 into one FF byte and stops in
// front of any marker without stepping over it. FPos therefore cannot pass a marker, however far
// the buffer reads ahead, and Restart can discard the buffered bits and search on from FPos.
void TDecoder::Fill() {
  const size_t n = FData.size();
  const uint8_t* d = FData.data();
  while (FBitCount <= 56) {
    uint32_t b = 0;
    if (!FMarkerHit) {
      if (FPos < n && d[FPos] != 0xFF) {
        b = d[FPos++];
      } else if (FPos + 1 < n && d[FPos + 1] == 0) {
        b = 0xFF;
        FPos += 2;
      } else {
        FMarkerHit = true;  // a marker or the end: the rest of the scan reads as zeros
      }
    }
    // Zero bytes always lie behind the real ones, so FPadBits - FBitCount, when positive, is the
    // number of padding bits already consumed. With 40 padded and 30 left, 10 were used, which is
    // within the slack; with 20 left it is 20, and the scan counts as short.
    if (FMarkerHit) FPadBits += 8;
    FBitBuf = FBitBuf << 8 | b;
    FBitCount += 8;
  }
}

// Decodes one symbol. At least 16 bits are made available first, so both the 9-bit lookup and the
// longest code can be read without a further refill.
int32_t TDecoder::DecodeHuff(const THuffTable& t) {
  if (FBitCount < 16) Fill();
  const uint32_t look = t.Look[(FBitBuf >> (FBitCount - 9)) & 0x1FF];
  if (look != 0) {
    FBitCount -= int32_t(look >> 8);
    return int32_t(look & 0xFF);
  }
  int32_t code = int32_t((FBitBuf >> (FBitCount - 9)) & 0x1FF);
  // Look has no entry, so the code has more than 9 bits. One bit is added per round until the
  // value is no larger than the last code of that length; a length without codes has -1 and cannot
  // match.
  for (int32_t len = 10; len <= 16; ++len) {
    code = code << 1 | int32_t((FBitBuf >> (FBitCount - len)) & 1);
    if (code <= t.MaxCode[len]) {
      FBitCount -= len;
      // The distance from the first code of this length is also the distance from that length's
      // first symbol in Values. The range test answers with symbol 0 should the index fall outside
      // the table.
      const int64_t idx = int64_t(t.ValPtr[len]) + code - t.MinCode[len];
      return (idx >= 0 && idx < int64_t(t.Values.size())) ? t.Values[size_t(idx)] : 0;
    }
  }
  FBitCount -= 16;  // no code matches: damaged data decodes as symbol 0
  return 0;
}

// Takes over size and sampling without allocating anything, so a header-only run can stop right
// after it. A width of 0 is refused but a height of 0 is accepted, and sampling factors of 0 are
// raised to 1 because they serve as divisors and block counts later.
void TDecoder::ReadFrame(TSegment& s) {
  if (s.Byte() != 8) throw EJpeg("JPEG: nur 8 Bit Genauigkeit");
  const int32_t h = s.Word();
  const int32_t w = s.Word();
  const int32_t nc = s.Byte();
  if (nc == 0 || nc > 4 || w == 0) throw EJpeg("JPEG: ungültiger Bildkopf");
  FHeight = h;
  FWidth = w;
  FComps.assign(size_t(nc), TComponent{});
  FHMax = FVMax = 1;
  for (auto& c : FComps) {
    c.Id = s.Byte();
    const int32_t hv = s.Byte();
    c.H = std::max(hv >> 4, 1);
    c.V = std::max(hv & 15, 1);
    c.Tq = s.Byte() & 3;
    FHMax = std::max(FHMax, c.H);
    FVMax = std::max(FVMax, c.V);
  }
  FFrameRead = true;
}

// Derives the block layout and allocates the coefficients. For a width of 100 with luma H = 2 and
// chroma H = 1 there are ceil(100 / 16) = 7 MCUs; luma has 13 real and 14 padded blocks per line,
// chroma 7 of both.
void TDecoder::SetupFrame() {
  if (!CheckedProduct({FWidth, FHeight}, kMaxPixels)) throw EJpeg("JPEG: Bild zu groß");
  auto ceilDiv = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
  FMcusX = int32_t(ceilDiv(FWidth, 8 * FHMax));
  FMcusY = int32_t(ceilDiv(FHeight, 8 * FVMax));
  int64_t total = 0;
  for (auto& c : FComps) {
    c.BlocksPerLine = int32_t(ceilDiv(ceilDiv(int64_t(FWidth) * c.H, FHMax), 8));
    c.BlocksPerColumn = int32_t(ceilDiv(ceilDiv(int64_t(FHeight) * c.V, FVMax), 8));
    c.BlocksPerLineMcu = FMcusX * c.H;
    c.BlocksPerColumnMcu = FMcusY * c.V;
    const std::optional<int64_t> n = CheckedProduct({c.BlocksPerLineMcu, c.BlocksPerColumnMcu, 64}, kMaxCoefficients);
    // The components are summed and compared with the limit before the first assign below, so an
    // oversized frame fails before it costs memory.
    if (!n || !CheckedAdd(total, *n, total)) throw EJpeg("JPEG: Bild zu groß");
  }
  if (total > kMaxCoefficients) throw EJpeg("JPEG: Bild zu groß");
  for (auto& c : FComps) c.Coefs.assign(size_t(c.BlocksPerLineMcu) * size_t(c.BlocksPerColumnMcu) * 64, 0);
  FWorkLeft = std::max(kMinScanWork, total / 64 * kScanWorkFactor);
}

// A single segment may carry several tables, one after the other. The upper half of the first byte
// selects DC (0) or AC (anything else), the lower two bits the slot; an earlier table in that slot
// is replaced.
void TDecoder::ReadHuffman(TSegment& s) {
  while (s.Left() > 0) {
    const int32_t b = s.Byte();
    THuffTable& t = (b >> 4) == 0 ? FDc[b & 3] : FAc[b & 3];
    int32_t counts[17] = {0};
    int32_t total = 0;
    for (int32_t l = 1; l <= 16; ++l) total += counts[l] = s.Byte();
    if (total > 256) throw EJpeg("JPEG: ungültige Huffman-Tabelle");
    t.Values.resize(size_t(total));
    for (auto& v : t.Values) v = s.Byte();
    // Canonical code assignment (T.81 Annex C); codes that no longer fit their length
    // would make the table ambiguous.
    std::memset(t.Look, 0, sizeof t.Look);
    int32_t code = 0, k = 0;
    for (int32_t l = 1; l <= 16; ++l) {
      t.ValPtr[l] = k;
      t.MinCode[l] = code;
      if (counts[l] == 0) {
        t.MaxCode[l] = -1;
      } else {
        // At most 2^l codes of length l exist: three codes of length 1 would give 0 + 3 > 2 and
        // are refused. The same check keeps the writes to Look below inside its 512 entries.
        if (code + counts[l] > (1 << l)) throw EJpeg("JPEG: ungültige Huffman-Tabelle");
        for (int32_t i = 0; i < counts[l]; ++i, ++code, ++k) {
          if (l <= 9) {
            // A short code fills each 9-bit index that begins with it. Code 10 of length 2 gives
            // first = 2 << 7 = 256 and n = 128, so entries 256 to 383 name its symbol.
            const int32_t first = code << (9 - l), n = 1 << (9 - l);
            for (int32_t j = 0; j < n; ++j) t.Look[first + j] = uint16_t(l * 256 + t.Values[size_t(k)]);
          }
        }
        t.MaxCode[l] = code - 1;
      }
      code <<= 1;
    }
    t.MaxCode[17] = INT32_MAX;
    t.Defined = true;
  }
}

// Values arrive in zig-zag order and are stored in natural order, so InverseBlock can multiply
// them position by position. A non-zero upper half of the first byte means 16-bit entries.
void TDecoder::ReadQuant(TSegment& s) {
  while (s.Left() > 0) {
    const int32_t b = s.Byte();
    auto& q = FQuant[size_t(b & 3)];
    for (int32_t i = 0; i < 64; ++i) q[kZigZag[i]] = (b >> 4) == 0 ? s.Byte() : s.Word();
  }
}

// Starts a new restart interval: drops the remaining bits, moves FPos behind the next restart
// marker, and clears the predictors and the end-of-band run. The coefficients decoded so far stay.
void TDecoder::Restart() {
  ResetBits();
  const size_t n = FData.size();
  const uint8_t* d = FData.data();
  // Only the next marker matters, whatever its number: damaged restart markers still work.
  while (FPos + 1 < n) {
    if (d[FPos] == 0xFF) {
      const uint8_t m = d[FPos + 1];
      if (m >= 0xD0 && m <= 0xD7) {
        FPos += 2;
        break;
      }
      // Any other marker ends the search without being consumed. Fill then stops at it at once, so
      // the rest of the scan reads as zeros and the marker loop still finds it.
      if (m != 0 && m != 0xFF) break;
    }
    ++FPos;
  }
  for (auto& c : FComps) c.Pred = 0;
  FEobRun = 0;
}

// Leaves FPos on the next marker that is neither a restart marker nor stuffing, or at the end of
// the data. It also serves scans that are not decoded, whose entropy-coded bytes are passed over
// the same way.
void TDecoder::SkipToMarkerAfterScan() {
  if (FPadBits - FBitCount > kPadSlackBits) FShort = true;
  const size_t n = FData.size();
  const uint8_t* d = FData.data();
  while (FPos + 1 < n) {
    if (d[FPos] == 0xFF) {
      const uint8_t m = d[FPos + 1];
      // FF may be repeated as fill before a marker; advancing by one lets the last FF pair up with
      // the marker code.
      if (m == 0xFF) {
        ++FPos;
        continue;
      }
      if (m != 0 && !(m >= 0xD0 && m <= 0xD7)) return;
      FPos += 2;
      continue;
    }
    ++FPos;
  }
  FPos = n;
}

// Decodes a whole block of a sequential scan: the DC difference against Pred, then the AC
// coefficients as pairs of zero run and size. Only non-zero values are written, as Coefs starts
// out zeroed.
void TDecoder::DecodeBaseline(TComponent& c, int16_t* blk) {
  // A damaged table may hold any symbol up to 255; more than 16 bits must not be asked of Receive.
  const int32_t t = std::min(DecodeHuff(*c.DcTable), 16);
  c.Pred = ToCoef(c.Pred + Extend(Receive(t), t));
  blk[0] = int16_t(c.Pred);
  const THuffTable& ac = *c.AcTable;
  for (int32_t k = 1; k < 64;) {
    const int32_t rs = DecodeHuff(ac);
    const int32_t r = rs >> 4, s = rs & 15;
    if (s != 0) {
      k += r;
      // A run may point behind the last coefficient in damaged data; the block ends there before
      // kZigZag is read out of range.
      if (k > 63) break;
      blk[kZigZag[k]] = ToCoef(Extend(Receive(s), s));
      ++k;
    } else {
      // Size 0 means end of block, except with run 15, which stands for sixteen zeros and goes on.
      if (r != 15) break;
      k += 16;
    }
  }
}

// First pass over a DC value in a progressive file. Pred carries the unshifted value and only the
// stored coefficient is scaled: Pred = -3 with FAl = 1 stores -6.
void TDecoder::DecodeDcFirst(TComponent& c, int16_t* blk) {
  const int32_t t = std::min(DecodeHuff(*c.DcTable), 16);
  c.Pred = ToCoef(c.Pred + Extend(Receive(t), t));
  blk[0] = ToCoef(int32_t(uint32_t(c.Pred) << FAl));
}

// Adds one more bit of precision. Setting the bit in the two's complement pattern works for
// negative values too: -6 with FAl = 0 becomes -5.
void TDecoder::DecodeDcRefine(int16_t* blk) {
  if (Receive(1)) blk[0] = ToCoef(int32_t(uint16_t(blk[0]) | (1u << FAl)));
}

// First pass over the band FSs to FSe. While an end-of-band run is active, the block takes no bits
// at all and stays zero in this band.
void TDecoder::DecodeAcFirst(TComponent& c, int16_t* blk) {
  if (FEobRun > 0) {
    --FEobRun;
    return;
  }
  const THuffTable& ac = *c.AcTable;
  for (int32_t k = FSs; k <= FSe;) {
    const int32_t rs = DecodeHuff(ac);
    const int32_t r = rs >> 4, s = rs & 15;
    if (s != 0) {
      k += r;
      if (k > 63) break;
      blk[kZigZag[k]] = ToCoef(int32_t(uint32_t(Extend(Receive(s), s)) << FAl));
      ++k;
    } else {
      if (r < 15) {
        // The run counts blocks including this one, and what is stored is the number that follow.
        // With r = 2 and extra bits 01 the run covers 4 + 1 = 5 blocks, so FEobRun becomes 4.
        FEobRun = (1 << r) - 1 + Receive(r);
        break;
      }
      k += 16;
    }
  }
}

// Adds one bit of precision to a band. New coefficients are placed by zero runs, while those
// already non-zero take one correction bit each as they are passed. The bits are interleaved in
// this very order, so moving any Receive call would put the rest of the scan out of step.
void TDecoder::DecodeAcRefine(TComponent& c, int16_t* blk) {
  const int32_t p1 = 1 << FAl, m1 = -p1;
  auto refine = [&](int16_t& coef) {
    // The correction moves the value away from zero, by p1 or m1 according to its sign. The test
    // of the bit keeps a coefficient from being corrected twice at the same position.
    if (Receive(1) && (coef & p1) == 0) coef = ToCoef(coef + (coef >= 0 ? p1 : m1));
  };
  int32_t k = FSs;
  if (FEobRun == 0) {
    const THuffTable& ac = *c.AcTable;
    for (; k <= FSe; ++k) {
      const int32_t rs = DecodeHuff(ac);
      int32_t r = rs >> 4, s = rs & 15;
      if (s != 0) {
        // The sign bit comes before the correction bits of the coefficients stepped over, so it
        // must be read here, ahead of the inner loop.
        s = Receive(1) ? p1 : m1;  // a newly non-zero coefficient has magnitude 1
      } else if (r != 15) {
        // Unlike in DecodeAcFirst, this block is still counted, because its remaining coefficients
        // need their correction bits below; the decrement follows there.
        FEobRun = (1 << r) + Receive(r);
        break;
      }
      // Step over r zero coefficients, refining the non-zero ones on the way.
      while (k <= FSe) {
        int16_t& coef = blk[kZigZag[k]];
        if (coef != 0) {
          // Non-zero coefficients do not count towards the run. With r = 2 the loop passes two
          // zeros and stops on the third, which is where the new value goes.
          refine(coef);
        } else if (--r < 0) {
          break;
        }
        ++k;
      }
      if (s != 0 && k <= FSe) blk[kZigZag[k]] = ToCoef(s);
    }
  }
  if (FEobRun > 0) {
    for (; k <= FSe; ++k) {
      int16_t& coef = blk[kZigZag[k]];
      if (coef != 0) refine(coef);
    }
    --FEobRun;
  }
}

// Picks the block's 64 coefficients and the pass that fits the scan: in a progressive file FSs
// tells DC from AC, and FAh tells a first pass from a refinement.
void TDecoder::DecodeBlock(TComponent& c, int32_t row, int32_t col) {
  int16_t* blk = c.Coefs.data() + (size_t(row) * size_t(c.BlocksPerLineMcu) + size_t(col)) * 64;
  if (!FProgressive) {
    DecodeBaseline(c, blk);
  } else if (FSs == 0) {
    if (FAh == 0)
      DecodeDcFirst(c, blk);
    else
      DecodeDcRefine(blk);
  } else if (FAh == 0) {
    DecodeAcFirst(c, blk);
  } else {
    DecodeAcRefine(c, blk);
  }
}

// Reads the scan header, whose segment ends before the entropy-coded bytes, then decodes all
// blocks of the scan from FPos onwards into Coefs. On return FPos stands on the next marker for
// Run.
void TDecoder::DecodeScan(TSegment& s) {
  const int32_t ns = s.Byte();
  std::vector<TComponent*> comps;
  std::vector<int32_t> dcs, acs;
  for (int32_t i = 0; i < ns; ++i) {
    const int32_t id = s.Byte();
    const int32_t tb = s.Byte();
    TComponent* found = nullptr;
    for (auto& c : FComps)
      if (c.Id == id) found = &c;  // the last match wins
    if (!found) throw EJpeg("JPEG: unbekannte Komponente im Scan");
    comps.push_back(found);
    dcs.push_back((tb >> 4) & 3);
    acs.push_back(tb & 3);
  }
  FSs = s.Byte();
  // The upper limit keeps the index into kZigZag in range for the loops that run up to FSe.
  FSe = std::min<int32_t>(s.Byte(), 63);
  const int32_t a = s.Byte();
  FAh = a >> 4;
  FAl = a & 15;
  // The entropy-coded data follows the segment.
  ResetBits();
  FEobRun = 0;
  for (auto* c : comps) c->Pred = 0;

  int64_t units, blocksPerUnit = 0;
  // A scan with one component is not interleaved: its unit is a single block, and the padding
  // blocks at the right and bottom are left out. With several components the unit is an MCU
  // holding H * V blocks of each.
  if (comps.size() == 1) {
    units = int64_t(comps[0]->BlocksPerLine) * comps[0]->BlocksPerColumn;
    blocksPerUnit = 1;
  } else {
    units = int64_t(FMcusX) * FMcusY;
    for (auto* c : comps) blocksPerUnit += int64_t(c->H) * c->V;
  }
  if (units * blocksPerUnit == 0) return SkipToMarkerAfterScan();
  if (units * blocksPerUnit > FWorkLeft) {
    FWorkLeft = 0;  // enough scans: the rest of the file is not decoded
    return SkipToMarkerAfterScan();
  }
  FWorkLeft -= units * blocksPerUnit;

  // A DC refinement reads plain bits and needs no Huffman table, so a missing one is an error only
  // for the passes that use it.
  const bool needDc = !FProgressive || (FSs == 0 && FAh == 0);
  const bool needAc = !FProgressive || FSs > 0;
  for (size_t i = 0; i < comps.size(); ++i) {
    comps[i]->DcTable = &FDc[dcs[i]];
    comps[i]->AcTable = &FAc[acs[i]];
    if ((needDc && !FDc[dcs[i]].Defined) || (needAc && !FAc[acs[i]].Defined))
      throw EJpeg("JPEG: Huffman-Tabelle fehlt");
  }

  if (comps.size() == 1) {
    TComponent& c = *comps[0];
    for (int64_t u = 0; u < units; ++u) {
      if (FRestart > 0 && u > 0 && u % FRestart == 0) Restart();
      DecodeBlock(c, int32_t(u / c.BlocksPerLine), int32_t(u % c.BlocksPerLine));
    }
  } else {
    for (int64_t u = 0; u < units; ++u) {
      if (FRestart > 0 && u > 0 && u % FRestart == 0) Restart();
      // Maps MCU and position within it to the block grid: in MCU row 1 with V = 2, the block v =
      // 1 lies in block row 3.
      const int32_t my = int32_t(u / FMcusX), mx = int32_t(u % FMcusX);
      for (auto* c : comps)
        for (int32_t v = 0; v < c->V; ++v)
          for (int32_t h = 0; h < c->H; ++h) DecodeBlock(*c, my * c->V + v, mx * c->H + h);
    }
  }
  SkipToMarkerAfterScan();
}

// Walks the markers and hands each segment to its reader. Bytes before the start marker and stray
// bytes between segments are skipped. With AHeaderOnly it returns at the first frame header,
// before the size limit is checked or coefficients are allocated.
void TDecoder::Run(bool AHeaderOnly) {
  const size_t n = FData.size();
  const uint8_t* d = FData.data();
  FPos = 0;
  if (!(n >= 2 && d[0] == 0xFF && d[1] == 0xD8)) {
    size_t i = 0;
    while (i + 1 < n && !(d[i] == 0xFF && d[i + 1] == 0xD8)) ++i;
    if (i + 1 >= n) throw EJpeg("JPEG: kein Bildanfang");
    FPos = i;
  }
  FPos += 2;
  while (FPos < n) {
    if (d[FPos] != 0xFF) {
      ++FPos;
      continue;
    }
    if (FPos + 1 >= n) break;
    const uint8_t m = d[FPos + 1];
    if (m == 0xFF) {
      ++FPos;
      continue;
    }
    if (m == 0xD9) break;
    FPos += 2;
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (FPos + 2 > n) throw EJpeg("JPEG: Daten zu kurz");
    // The stored length includes its own two bytes. A value below 2 makes len negative, and the
    // next lines then take all remaining data as the segment, as they do for a length beyond the
    // end.
    const int32_t len = (int32_t(d[FPos]) << 8 | d[FPos + 1]) - 2;
    const size_t start = FPos + 2, avail = n - start;
    const size_t segLen = (len < 0 || size_t(len) > avail) ? avail : size_t(len);
    TSegment seg{d + start, segLen};
    // Has to be set before the switch, because DecodeScan starts reading at FPos and moves it
    // further.
    FPos = start + segLen;
    switch (m) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        // One frame per file: a second frame header would reallocate everything again.
        if (FFrameRead) break;
        ReadFrame(seg);
        FProgressive = m == 0xC2;
        if (AHeaderOnly) return;
        SetupFrame();
        break;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA:
      case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        throw EJpeg("JPEG: Kodierung nicht unterstützt (verlustfrei/arithmetisch)");
      case 0xC4:
        ReadHuffman(seg);
        break;
      case 0xDB:
        ReadQuant(seg);
        break;
      case 0xDA:
        if (!FFrameRead) throw EJpeg("JPEG: Scan vor Bildkopf");
        DecodeScan(seg);
        break;
      case 0xDD:
        FRestart = seg.Word();
        break;
      case 0xEE:
        if (segLen >= 12 && std::memcmp(seg.P, "Adobe", 5) == 0) {
          FAdobe = true;
          FAdobeTransform = seg.P[11];
        }
        break;
      default:
        break;
    }
  }
  if (!FFrameRead) throw EJpeg("JPEG: kein Bildkopf");
}

// 0 at or below 0, 255 at or above 255, otherwise the nearest integer with ties to even:
// adding and subtracting 1.5 * 2^52 rounds in the default rounding mode without a library
// call (the build never uses -ffast-math, which could fold the two away).
inline uint8_t ClampRound(double v) {
  v = v > 0.0 ? v : 0.0;  // written so that the compiler can use minsd/maxsd
  v = v < 255.0 ? v : 255.0;
  return uint8_t(int32_t((v + 6755399441055744.0) - 6755399441055744.0));
}

// Dequantises, inverse-transforms and stores one block; zero rows and trailing zero
// coefficients are skipped, which leaves the double sums unchanged.
void InverseBlock(const int16_t* coef, const int32_t* quant, uint8_t* out, size_t stride) {
  // Coefficients and quantisers are both in natural order, and out receives 8 x 8 samples with
  // stride bytes from row to row.
  const auto& C = IdctTable().C;
  bool dcOnly = true;
  for (int32_t i = 1; i < 64 && dcOnly; ++i) dcOnly = coef[i] == 0;
  if (dcOnly) {
    // The general sums reduce to one product per sample, equal for all 64 (C[x][0] is one value).
    const double p = C[0][0] * (C[0][0] * (double(coef[0]) * quant[0])) + 128.0;
    const uint8_t v = ClampRound(p);
    for (int32_t y = 0; y < 8; ++y) std::memset(out + size_t(y) * stride, v, 8);
    return;
  }
  double f[64];
  // Index of the last non-zero coefficient per row, -1 for an empty row. The entries of f behind
  // it are left unset, so the loops below must not go past it.
  int32_t rowLast[8];
  for (int32_t v = 0; v < 8; ++v) {
    int32_t last = -1;
    for (int32_t u = 0; u < 8; ++u)
      if (coef[v * 8 + u] != 0) last = u;
    rowLast[v] = last;
    for (int32_t u = 0; u <= last; ++u) f[v * 8 + u] = double(coef[v * 8 + u]) * quant[v * 8 + u];
  }
  // Rows, then columns; each sum runs in the same order as the plain formula, only the
  // loops are arranged so that the eight outputs of a row are computed side by side.
  const auto& T = IdctTable().T;
  double t[8][8];
  int32_t rows[8], nRows = 0;
  for (int32_t v = 0; v < 8; ++v) {
    if (rowLast[v] < 0) continue;
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t u = 0; u <= rowLast[v]; ++u) {
      const double fu = f[v * 8 + u];
      for (int32_t x = 0; x < 8; ++x) acc[x] += T[u][x] * fu;
    }
    std::memcpy(t[nRows], acc, sizeof acc);
    rows[nRows++] = v;
  }
  for (int32_t y = 0; y < 8; ++y) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < nRows; ++i) {
      const double c = C[y][rows[i]];
      for (int32_t x = 0; x < 8; ++x) acc[x] += c * t[i][x];
    }
    uint8_t* o = out + size_t(y) * stride;
    for (int32_t x = 0; x < 8; ++x) o[x] = ClampRound(acc[x] + 128.0);
  }
}

// Products for the conversion to RGB, indexed by the raw chroma byte; the offset of 128 is already
// taken off, so entry 128 is 0.
struct TColorTables {
  double CrR[256], CbG[256], CrG[256], CbB[256];
  TColorTables() {
    for (int32_t i = 0; i < 256; ++i) {
      CrR[i] = 1.402 * (i - 128);
      CbG[i] = 0.344136 * (i - 128);
      CrG[i] = 0.714136 * (i - 128);
      CbB[i] = 1.772 * (i - 128);
    }
  }
};
const TColorTables& ColorTables() {
  static const TColorTables tables;
  return tables;
}


// Turns the coefficients into interleaved samples with nc bytes per pixel. A non-negative
// AColorTransform decides on the colour conversion; otherwise the Adobe marker does, and without
// one only three-component images are converted, unless their ids spell RGB.
TpdfJpegImage TDecoder::Output(int32_t AColorTransform) {
  const int32_t nc = int32_t(FComps.size());
  bool transform;
  if (AColorTransform >= 0)
    transform = AColorTransform != 0;
  else if (FAdobe)
    transform = FAdobeTransform != 0;
  else
    transform = nc == 3 && !(FComps[0].Id == 'R' && FComps[1].Id == 'G' && FComps[2].Id == 'B');
  transform = transform && nc >= 3;

  TpdfJpegImage img;
  // A scan that ran out of data does not fail the decoding; the caller learns of it only through
  // this flag.
  img.Complete = !FShort;
  img.Width = FWidth;
  img.Height = FHeight;
  img.Components = nc;
  img.Samples.resize(size_t(FWidth) * size_t(FHeight) * size_t(nc));
  // Upsampling by replication: column x of component k is x * H_k div HMax.
  std::vector<std::vector<int32_t>> xs;
  xs.resize(size_t(nc));
  for (int32_t k = 0; k < nc; ++k) {
    xs[size_t(k)].resize(size_t(FWidth));
    for (int32_t x = 0; x < FWidth; ++x) xs[size_t(k)][size_t(x)] = int32_t(int64_t(x) * FComps[size_t(k)].H / FHMax);
  }
  std::vector<TBytes> wide(static_cast<size_t>(nc));
  for (int32_t k = 0; k < nc; ++k)
    if (FComps[size_t(k)].H != FHMax) wide[size_t(k)].resize(size_t(FWidth));
  // Each component's plane is built one MCU row at a time: the same samples as a whole
  // plane, without holding it.
  for (auto& c : FComps) c.Pixels.assign(size_t(c.BlocksPerLineMcu) * 8 * size_t(c.V) * 8, 0);
  const TColorTables& ct = ColorTables();
  const uint8_t* src[4] = {};
  for (int32_t my = 0; my < FMcusY; ++my) {
    for (auto& c : FComps) {
      const size_t stride = size_t(c.BlocksPerLineMcu) * 8;
      const int32_t* q = FQuant[size_t(c.Tq)].data();
      for (int32_t v = 0; v < c.V; ++v) {
        // Block row in the whole image, used to address Coefs, while the target in Pixels depends
        // on v alone because that buffer holds a single MCU row.
        const size_t by = size_t(my) * size_t(c.V) + size_t(v);
        for (int32_t bx = 0; bx < c.BlocksPerLineMcu; ++bx)
          InverseBlock(c.Coefs.data() + (by * size_t(c.BlocksPerLineMcu) + size_t(bx)) * 64, q,
                       c.Pixels.data() + size_t(v) * 8 * stride + size_t(bx) * 8, stride);
      }
    }
    // The last MCU row may reach below the image; cutting y1 at FHeight keeps the padding rows out
    // of Samples.
    const int32_t y0 = my * 8 * FVMax, y1 = std::min(FHeight, y0 + 8 * FVMax);
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t k = 0; k < nc; ++k) {
        const TComponent& c = FComps[size_t(k)];
        // Row within the buffered MCU row. With FVMax = 2 and V = 1, image row 21 lies in MCU row
        // 1 and gives 21 / 2 - 8 = 2.
        const size_t sy = size_t(int64_t(y) * c.V / FVMax - int64_t(my) * 8 * c.V);
        src[k] = c.Pixels.data() + sy * size_t(c.BlocksPerLineMcu) * 8;
        if (c.H != FHMax) {  // replicate into a full row once, not per pixel
          uint8_t* r = wide[size_t(k)].data();
          const int32_t* xk = xs[size_t(k)].data();
          for (int32_t x = 0; x < FWidth; ++x) r[x] = src[k][xk[x]];
          src[k] = r;
        }
      }
      uint8_t* o = img.Samples.data() + size_t(y) * size_t(FWidth) * size_t(nc);
      if (nc == 1) {
        std::memcpy(o, src[0], size_t(FWidth));
        continue;
      }
      if (!transform) {
        for (int32_t x = 0; x < FWidth; ++x, o += nc)
          for (int32_t k = 0; k < nc; ++k) o[k] = src[k][x];
        continue;
      }
      // YCbCr to RGB; with four components YCCK to CMYK, K unchanged.
      const bool ycck = nc == 4;
      for (int32_t x = 0; x < FWidth; ++x, o += nc) {
        const double Y = src[0][x];
        const int32_t cb = src[1][x], cr = src[2][x];
        const uint8_t r = ClampRound(Y + ct.CrR[cr]);
        const uint8_t g = ClampRound(Y - ct.CbG[cb] - ct.CrG[cr]);
        const uint8_t b = ClampRound(Y + ct.CbB[cb]);
        // The converted values are inverted to obtain C, M and Y.
        if (ycck) {
          o[0] = uint8_t(255 - r);
          o[1] = uint8_t(255 - g);
          o[2] = uint8_t(255 - b);
          o[3] = src[3][x];
        } else {
          o[0] = r;
          o[1] = g;
          o[2] = b;
        }
      }
    }
  }
  for (auto& c : FComps) {
    std::vector<int16_t>().swap(c.Coefs);
    TBytes().swap(c.Pixels);
  }
  return img;
}

}  // namespace

// Reports standard range and overflow errors as EJpeg, so callers have one type to catch for
// damaged data. Other exceptions, such as running out of memory, pass through.
TpdfJpegImage PdfJpegDecodeImage(const TBytes& Data, int32_t AColorTransform) {
  try {
    TDecoder d(Data);
    d.Run(false);
    return d.Output(AColorTransform);
  } catch (const std::out_of_range&) {
    // A range check of the standard library caught a damaged field.
    throw EJpeg("JPEG: Daten beschädigt");
  } catch (const std::overflow_error&) {
    throw EJpeg("JPEG: Daten beschädigt");
  }
}

// Same decoding with a bool result. Image is cleared first and assigned only on success, so after
// false it is empty.
bool PdfJpegDecode(const TBytes& Data, TpdfJpegImage& Image, int32_t AColorTransform) {
  Image = TpdfJpegImage{};
  try {
    Image = PdfJpegDecodeImage(Data, AColorTransform);
    return true;
  } catch (const EJpeg&) {
    return false;
  }
}

// Reads no further than the first frame header. The size limit is not applied here, so true does
// not promise that a full decoding will accept the image. On false all three results are 0.
bool PdfJpegInfo(const TBytes& Data, int32_t& Components, int32_t& Width, int32_t& Height) {
  Components = Width = Height = 0;
  try {
    TDecoder d(Data);
    d.Run(true);
    if (d.Width() <= 0) return false;
    Components = d.ComponentCount();
    Width = d.Width();
    Height = d.Height();
    return true;
  } catch (const EJpeg&) {
  } catch (const std::out_of_range&) {
  }
  Components = Width = Height = 0;
  return false;
}

// ---- Encoder -------------------------------------------------------------------------

namespace {

// T.81 Annex K.1 and K.2, natural order.
constexpr uint8_t kLumQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChromQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// T.81 Annex K.3 to K.6: code counts per length 1..16, then the symbols.
constexpr uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Collects codes most significant bit first and writes whole bytes to Buf. Pos is the number of
// valid bytes, as Buf itself is larger; Init must run first, since PutByte grows the buffer by
// doubling and an empty one would stay empty.
struct TBitWriter {
  TBytes Buf;
  size_t Pos = 0;
  uint32_t Acc = 0;
  int32_t Bits = 0;

  void Init() {
    Buf.assign(65536, 0);
    Pos = 0;
    Acc = 0;
    Bits = 0;
  }
  void PutByte(uint8_t b) {
    if (Pos == Buf.size()) Buf.resize(Buf.size() * 2);
    Buf[Pos++] = b;
  }
  // Appends the low n (<= 16) bits of value; a completed FF byte gets a stuffed 00.
  void Write(uint32_t value, int32_t n) {
    // At most 7 bits are left over from the previous call, so with 16 new ones Acc holds no more
    // than 23 and cannot overflow.
    Acc = (Acc << n) | (value & ((1u << n) - 1));
    Bits += n;
    while (Bits >= 8) {
      const uint8_t b = uint8_t(Acc >> (Bits - 8));
      PutByte(b);
      if (b == 0xFF) PutByte(0);
      Bits -= 8;
    }
    Acc &= (1u << Bits) - 1;
  }
  void Flush() {
    // Fills the last byte with 1 bits: with 3 bits pending, five ones follow. Going through Write
    // adds the stuffed 00 should the byte become FF.
    if (Bits > 0) Write((1u << (8 - Bits)) - 1, 8 - Bits);
  }
};

// Code and length per symbol, assigned in canonical order as the decoder's ReadHuffman does. For
// the luma DC table, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110.
// Symbols not in the table keep size 0.
struct THuffCodes {
  uint16_t Code[256] = {};
  uint8_t Size[256] = {};
  THuffCodes(const uint8_t* bits, const uint8_t* values) {
    uint32_t code = 0;
    size_t k = 0;
    for (int32_t l = 1; l <= 16; ++l) {
      for (int32_t i = 0; i < bits[l - 1]; ++i, ++k, ++code) {
        Code[values[k]] = uint16_t(code);
        Size[values[k]] = uint8_t(l);
      }
      code <<= 1;
    }
  }
};

// cos((2x + 1)u pi/16), built once (thread-safe) and read-only afterwards.
struct TCosTable {
  double C[8][8];  // [x][u]
  TCosTable() {
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u) C[x][u] = std::cos((2 * x + 1) * u * M_PI / 16.0);
  }
};
const TCosTable& CosTable() {
  static const TCosTable table;
  return table;
}

// Number of bits of the magnitude, which is the JPEG size category: 0 gives 0, -1 gives 1, 5 gives
// 3.
inline int32_t BitLength(int32_t v) {
  int32_t a = v < 0 ? -v : v, n = 0;
  while (a) {
    ++n;
    a >>= 1;
  }
  return n;
}

class TEncoder {
 public:
  TEncoder(int32_t quality) : FDcLum(kDcLumBits, kDcValues), FAcLum(kAcLumBits, kAcLumValues),
                              FDcChrom(kDcChromBits, kDcValues), FAcChrom(kAcChromBits, kAcChromValues) {
    const int32_t q = std::clamp(quality, 1, 100);
    // Scale in percent: quality 50 gives 100 and leaves the tables as they are, 75 gives 50 and
    // turns 16 into 8, 10 gives 500 and turns 16 into 80. The clamp below avoids division by 0 at
    // quality 100 and keeps entries within the one byte that Finish writes.
    const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int32_t i = 0; i < 64; ++i) {
      FQuant[0][i] = std::clamp((kLumQuant[i] * scale + 50) / 100, 1, 255);
      FQuant[1][i] = std::clamp((kChromQuant[i] * scale + 50) / 100, 1, 255);
    }
    FOut.Init();
  }

  // f: 64 level-shifted samples, row-major. Aligned alike in every build: its loops ran a tenth
  // slower in builds that placed them differently.
  __attribute__((aligned(64))) void EncodeBlock(const double* f, int32_t table, int32_t& pred) {
    const auto& C = CosTable().C;
    double g[64];  // g[y][u]: transform of the rows
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t u = 0; u < 8; ++u) {
        double s = 0;
        for (int32_t x = 0; x < 8; ++x) s += f[y * 8 + x] * C[x][u];
        g[y * 8 + u] = s;
      }
    int32_t coef[64];
    const double r = std::sqrt(0.5);
    for (int32_t v = 0; v < 8; ++v)
      for (int32_t u = 0; u < 8; ++u) {
        double s = 0;
        for (int32_t y = 0; y < 8; ++y) s += g[y * 8 + u] * C[y][v];
        const double F = 0.25 * (u == 0 ? r : 1.0) * (v == 0 ? r : 1.0) * s;
        const int32_t i = v * 8 + u;
        coef[i] = int32_t(std::nearbyint(F / FQuant[table][i]));  // ties to even
      }
    const THuffCodes& dc = table == 0 ? FDcLum : FDcChrom;
    const THuffCodes& ac = table == 0 ? FAcLum : FAcChrom;
    // Only the difference to the previous block of the same component is coded, so pred must be
    // passed on from block to block in exactly the order they are written.
    const int32_t diff = coef[0] - pred;
    pred = coef[0];
    const int32_t dcSize = BitLength(diff);
    FOut.Write(dc.Code[dcSize], dc.Size[dcSize]);
    // A negative value is sent as the low bits of value - 1, the inverse of Extend: -5 gives -6,
    // whose low three bits are 010.
    if (dcSize) FOut.Write(uint32_t(diff < 0 ? diff - 1 : diff), dcSize);
    int32_t run = 0;
    for (int32_t k = 1; k < 64; ++k) {
      // 8-bit samples keep AC values within 10 bits; clamp against rounding at the edge.
      const int32_t v = std::clamp(coef[kZigZag[k]], -1023, 1023);
      if (v == 0) {
        ++run;
        continue;
      }
      // Long runs are written only once a non-zero value follows, because trailing zeros are
      // covered by the end-of-block code. After 18 zeros, a 3 is sent as one F0 for sixteen of
      // them, then symbol 0x22 and the bits 11.
      for (; run > 15; run -= 16) FOut.Write(ac.Code[0xF0], ac.Size[0xF0]);
      const int32_t size = BitLength(v);
      const int32_t sym = run << 4 | size;
      FOut.Write(ac.Code[sym], ac.Size[sym]);
      FOut.Write(uint32_t(v < 0 ? v - 1 : v), size);
      run = 0;
    }
    // With no zeros pending the last coefficient was coded, and the block ends without an
    // end-of-block code.
    if (run > 0) FOut.Write(ac.Code[0], ac.Size[0]);
  }

  // Builds the complete file: headers, tables, the entropy-coded bytes and the end marker. It
  // comes last because the blocks are coded into FOut beforehand; the tables written must be the
  // ones the constructor and EncodeBlock used.
  TBytes Finish(int32_t width, int32_t height, bool color) {
    FOut.Flush();
    TBytes f;
    // The colour headers and the end marker come to 621 bytes, so 700 spares a reallocation.
    f.reserve(FOut.Pos + 700);
    auto put = [&](std::initializer_list<int32_t> bytes) {
      for (int32_t b : bytes) f.push_back(uint8_t(b));
    };
    auto putWord = [&](int32_t w) { put({w >> 8, w & 0xFF}); };
    put({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    put({0xFF, 0xDB});
    putWord(color ? 132 : 67);
    for (int32_t t = 0; t < (color ? 2 : 1); ++t) {
      f.push_back(uint8_t(t));
      // FQuant is in natural order, while the file wants zig-zag order.
      for (int32_t k = 0; k < 64; ++k) f.push_back(uint8_t(FQuant[t][kZigZag[k]]));
    }
    put({0xFF, 0xC0});
    putWord(color ? 17 : 11);
    put({8});
    putWord(height);
    putWord(width);
    // Colour images store luma with 2 x 2 sampling and chroma with 1 x 1, matching the block order
    // of EncodeStrip; grey images have one component.
    if (color)
      put({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    else
      put({1, 1, 0x11, 0});
    auto dht = [&](int32_t cls, const uint8_t* bits, const uint8_t* values) {
      int32_t n = 0;
      for (int32_t i = 0; i < 16; ++i) n += bits[i];
      put({0xFF, 0xC4});
      putWord(2 + 1 + 16 + n);
      f.push_back(uint8_t(cls));
      f.insert(f.end(), bits, bits + 16);
      f.insert(f.end(), values, values + n);
    };
    dht(0x00, kDcLumBits, kDcValues);
    dht(0x10, kAcLumBits, kAcLumValues);
    if (color) {
      dht(0x01, kDcChromBits, kDcValues);
      dht(0x11, kAcChromBits, kAcChromValues);
    }
    put({0xFF, 0xDA});
    putWord(color ? 12 : 8);
    if (color)
      put({3, 1, 0x00, 2, 0x11, 3, 0x11});
    else
      put({1, 1, 0x00});
    put({0, 63, 0});
    f.insert(f.end(), FOut.Buf.begin(), FOut.Buf.begin() + std::ptrdiff_t(FOut.Pos));
    put({0xFF, 0xD9});
    return f;
  }

 private:
  int32_t FQuant[2][64];
  THuffCodes FDcLum, FAcLum, FDcChrom, FAcChrom;
  TBitWriter FOut;
};

// Accepts an image row by row while holding only one strip of it. With unusable dimensions it
// stays inert: AddRow ignores its input and Finish returns an empty result. With two components
// only the first is coded, and from a fourth on they are ignored.
class TRowEncoder final : public TpdfJpegRowEncoder {
 public:
  TRowEncoder(int32_t w, int32_t h, int32_t comps, int32_t q)
      : Width(w), Height(h), Components(comps), Color(comps >= 3),
        Valid(w >= 1 && h >= 1 && w <= 65535 && h <= 65535 && comps >= 1), Enc(q), Strip(Color ? 16 : 8) {
    if (Valid) Rows.resize(size_t(w) * size_t(comps) * size_t(Strip));
  }
  void AddRow(const uint8_t* ARow) override;
  TBytes Finish() override;
  int32_t RowsAdded() const override { return FRows; }

 private:
  int32_t Width, Height, Components;
  bool Color, Valid;
  TEncoder Enc;
  int32_t Strip;  // rows of a strip: 16 colour, 8 grey
  TBytes Rows;  // the strip under way
  int32_t InStrip = 0;
  // DC predictors per component. They carry over from strip to strip, as the file is one scan
  // without restart markers.
  int32_t PredY = 0, PredCb = 0, PredCr = 0;
  int32_t FRows = 0;

  // Encodes the strip's InStrip rows; below them (the image's last rows) the last one repeats,
  // right of the image the last column.
  void EncodeStrip() {
    const size_t stride = size_t(Width) * size_t(Components);
    const size_t comps = size_t(Components);
    const uint8_t* row[16];
    // Needs InStrip to be at least 1. If the last strip has 5 rows, entries 5 to 15 all point to
    // row 4.
    for (int32_t y = 0; y < Strip; ++y) row[y] = Rows.data() + size_t(std::min(y, InStrip - 1)) * stride;
    size_t col[16];  // byte offsets of the columns of the block or macroblock under way
    int32_t predY = PredY, predCb = PredCb, predCr = PredCr;
    if (!Color) {
      alignas(64) double f[64];
      for (int32_t bx = 0; bx < Width; bx += 8) {
        for (int32_t x = 0; x < 8; ++x) col[x] = size_t(std::min(bx + x, Width - 1)) * comps;
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 8; ++x) f[y * 8 + x] = double(row[y][col[x]]) - 128.0;
        Enc.EncodeBlock(f, 0, predY);
      }
    } else {
      // Luma straight into its four blocks; chroma as a plane of the macroblock, averaged below.
      alignas(64) double Yb[4][64], Cb[256], Cr[256], f[64];
      for (int32_t mx = 0; mx < Width; mx += 16) {
        for (int32_t x = 0; x < 16; ++x) col[x] = size_t(std::min(mx + x, Width - 1)) * comps;
        for (int32_t y = 0; y < 16; ++y) {
          const uint8_t* r = row[y];
          // Blocks are numbered left to right, then down. For y = 9 this is row 1 of block 2, and
          // x = 10 below adds 64 + 2, which leads to column 2 of block 3.
          double* yRow = Yb[(y >> 3) * 2] + (y & 7) * 8;
          for (int32_t x = 0; x < 16; ++x) {
            const uint8_t* p = r + col[x];
            const double R = p[0], G = p[1], B = p[2];
            yRow[(x >> 3) * 64 + (x & 7)] = 0.299 * R + 0.587 * G + 0.114 * B - 128.0;
            // Chroma is left without the usual offset of 128, as the level shift before the
            // transform would take it off again.
            Cb[y * 16 + x] = -0.168736 * R - 0.331264 * G + 0.5 * B;
            Cr[y * 16 + x] = 0.5 * R - 0.418688 * G - 0.081312 * B;
          }
        }
        for (int32_t b = 0; b < 4; ++b) Enc.EncodeBlock(Yb[b], 0, predY);
        for (int32_t c = 0; c < 2; ++c) {
          const double* plane = c == 0 ? Cb : Cr;
          for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
              // Top left of a 2 x 2 group in the 16-wide plane: x = 3, y = 1 gives 38, and 38, 39,
              // 54 and 55 are averaged.
              const int32_t i = (2 * y) * 16 + 2 * x;
              f[y * 8 + x] = (plane[i] + plane[i + 1] + plane[i + 16] + plane[i + 17]) * 0.25;
            }
          Enc.EncodeBlock(f, 1, c == 0 ? predCb : predCr);
        }
      }
    }
    PredY = predY;
    PredCb = predCb;
    PredCr = predCr;
    InStrip = 0;
  }
};

// Copies one row of Width * Components bytes and encodes as soon as the strip is full or the image
// complete. Rows beyond Height are ignored.
void TRowEncoder::AddRow(const uint8_t* ARow) {
  if (!Valid || FRows >= Height) return;
  const size_t stride = size_t(Width) * size_t(Components);
  std::memcpy(Rows.data() + size_t(InStrip) * stride, ARow, stride);
  ++FRows;
  if (++InStrip == Strip || FRows == Height) EncodeStrip();
}

TBytes TRowEncoder::Finish() {
  if (!Valid || FRows == 0) return {};
  // Rows never given: the last one repeats, as beyond the image's bottom edge.
  if (FRows < Height) {
    const size_t stride = size_t(Width) * size_t(Components);
    // InStrip = 0 means the strip has just been encoded; its rows are still in the buffer, so the
    // last one given is in the final slot.
    const size_t last = size_t(InStrip == 0 ? Strip - 1 : InStrip - 1);
    // A copy is needed because AddRow writes into Rows and would come to overwrite the row it is
    // reading from.
    const TBytes row(Rows.begin() + std::ptrdiff_t(last * stride), Rows.begin() + std::ptrdiff_t((last + 1) * stride));
    while (FRows < Height) AddRow(row.data());
  }
  Rows = TBytes();
  return Enc.Finish(Width, Height, Color);
}

}  // namespace

// Does not fail on unusable dimensions; the encoder returned then yields an empty result from
// Finish.
std::unique_ptr<TpdfJpegRowEncoder> PdfJpegRowEncoder(int32_t Width, int32_t Height, int32_t Components,
                                                      int32_t Quality) {
  return std::make_unique<TRowEncoder>(Width, Height, Components, Quality);
}

TBytes PdfJpegEncode(const TBytes& Pixels, int32_t Width, int32_t Height, int32_t Components, int32_t Quality) {
  if (Width < 1 || Height < 1 || Width > 65535 || Height > 65535 || Components < 1) return {};
  // Pixels must hold at least the whole image; surplus bytes are ignored. With both sides limited
  // to 65535 the product fits into 64 bits.
  if (uint64_t(Width) * uint64_t(Height) * uint64_t(Components) > Pixels.size()) return {};
  TRowEncoder enc(Width, Height, Components, Quality);
  const size_t stride = size_t(Width) * size_t(Components);
  for (int32_t y = 0; y < Height; ++y) enc.AddRow(Pixels.data() + size_t(y) * stride);
  return enc.Finish();
}
