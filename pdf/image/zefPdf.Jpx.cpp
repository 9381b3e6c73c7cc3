/*
 * Decodes a JPEG 2000 code-stream, bare or wrapped in a JP2 container, into interleaved 8-bit
 * colour samples with an optional separate alpha plane. PdfJpxDecode calls DecodeJpxImage, which
 * reads the container boxes, runs TJpxDecoder and then applies palette, sYCC conversion and
 * scaling. The decoder first parses the headers, collecting the bytes of each tile over its
 * tile-parts, and then takes the tiles one at a time. For a tile it builds the geometry,
 * distributes packet bytes to the code-blocks, decodes their bit-planes, runs the inverse wavelet
 * transform and stores the result in FOut. These steps depend on that order, because each works on
 * structures the previous one filled. Damaged data is reported through Fail, whose exception
 * PdfJpxDecode turns into false.
 */
#include "pdf/image/zefPdf.Jpx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"

namespace zef::pdf::detail {
// Probability states of the arithmetic decoder: Qe, the next state after a more probable symbol,
// the next after a less probable one, and the flag that swaps the symbols' roles. State 46 leads
// only to itself, which keeps the uniform context at fixed odds. A context byte keeps the state in
// seven bits, so indices must stay below 128.
const TMqState kMqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};
}  // namespace zef::pdf::detail

// ---------------------------------------------------------------------------------------
// MQ decoder

void TpdfMqDecoder::Init(std::span<const uint8_t> AData, int64_t AStart, int64_t ALength) {
  int64_t size = static_cast<int64_t>(AData.size());
  // The start is clamped first because the length limit depends on it. With 100 bytes, start 90
  // and length 50, the segment is the last 10 bytes; a start of 200 gives an empty one.
  int64_t start = std::clamp<int64_t>(AStart, 0, size);
  int64_t len = std::clamp<int64_t>(ALength, 0, size - start);
  // Positions are relative to the segment so that they fit 32 bits whatever the data size.
  FData = AData.data() + start;
  FPos = 0;
  // The margin of 2 lets ByteIn look at FPos + 1 without overflowing the 32-bit position.
  FEnd = static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX - 2));
  // The first byte goes in at bit 16 before ByteIn runs, since ByteIn looks at the byte under FPos
  // to find out whether the following one carries a stuffed bit. The shift by 7 then lines the
  // register up with the interval, and FCT drops by the same 7 bits.
  FC = ByteAt(0) << 16;
  ByteIn();
  FC <<= 7;
  FCT -= 7;
  FA = 0x8000;
}

// Adds the next byte below the bits still held in FC and sets FCT to the number of shifts until
// another is due. The byte under FPos is the one consumed last, so the 0xFF test concerns the
// previous byte.
void TpdfMqDecoder::ByteIn() {
  if (ByteAt(FPos) == 0xFF) {
    uint32_t b1 = ByteAt(FPos + 1);
    if (b1 > 0x8F) {
      // A marker (or the end of the data): feed 1 bits without moving on.
      FC += 0xFF00;
      FCT = 8;
    } else {
      // After 0xFF the encoder leaves a spare top bit for the carry, so this byte brings 7 new
      // bits. It is added one place higher than a normal byte to make up for the shift that is
      // missing.
      ++FPos;
      FC += b1 << 9;
      FCT = 7;
    }
  } else {
    ++FPos;
    FC += ByteAt(FPos) << 8;
    FCT = 8;
  }
}

// Finishes a decision that needs a state change and renormalisation, and returns the decoded bit.
// ACx holds the state in its low seven bits and the more probable symbol in bit 7. FA must already
// be reduced by Qe, as both comparisons below work on what is left of the interval.
int32_t TpdfMqDecoder::DecodeSlow(uint8_t& ACx, bool ALps) {
  const zef::pdf::detail::TMqState& s = zef::pdf::detail::kMqStates[ACx & 0x7F];
  const uint32_t mps = ACx >> 7;
  uint32_t d;
  if (ALps) {
    // LPS exchange: the lower sub-interval belongs to the less probable symbol.
    if (FA < s.Qe) {
      // If what remains of the interval is smaller than Qe, the two parts have swapped roles and
      // this path yields the more probable symbol after all.
      d = mps;
      ACx = static_cast<uint8_t>((mps << 7) | s.Nmps);
    } else {
      d = 1 - mps;
      // Where Switch is set, the symbol just seen becomes the more probable one. From state 0 with
      // symbol 0, ACx goes from 0x00 to 0x81: state 1, symbol 1.
      ACx = static_cast<uint8_t>(((s.Switch ? d : mps) << 7) | s.Nlps);
    }
    // Must follow the comparison with Qe, which needs the old interval.
    FA = s.Qe;
  } else {
    // MPS exchange (C already reduced by Qe)
    if (FA < s.Qe) {
      d = 1 - mps;
      ACx = static_cast<uint8_t>(((s.Switch ? d : mps) << 7) | s.Nlps);
    } else {
      d = mps;
      ACx = static_cast<uint8_t>((mps << 7) | s.Nmps);
    }
  }
  // Doubles the interval until bit 15 is set again, fetching a byte whenever the shift count is
  // used up. An interval of 0x0001 takes 15 rounds. The refill comes before the shift, so the new
  // bits are in place when they move up.
  do {
    if (FCT == 0) ByteIn();
    FA <<= 1;
    FC <<= 1;
    --FCT;
  } while ((FA & 0x8000) == 0);
  return static_cast<int32_t>(d);
}

// ---------------------------------------------------------------------------------------
// Code-stream structures

namespace zef::pdf::jpx {

namespace {

// Samples of the reference-grid image (Xsiz - XOsiz) x (Ysiz - YOsiz): the image decoder's
// limit of pixels per image. Fuzzing runs keep to small images to stay fast.
#ifdef ZEF_FUZZING
constexpr int64_t kMaxImagePixels = 1'000'000;
#else
constexpr int64_t kMaxImagePixels = 120'000'000;
#endif
// All component planes together: five full planes (colour, black and alpha) at most.
constexpr int64_t kMaxTotalSamples = 5 * kMaxImagePixels;
// Tiles times components: every tile-component costs a structure even when it is empty.
constexpr int64_t kMaxTileComponents = int64_t{1} << 22;
// Precinct bands and code-blocks of one tile: tiny precincts or code-blocks on a large
// tile would otherwise allocate far more structure than samples.
constexpr int64_t kMaxTileStructures = int64_t{1} << 21;
// Packet steps of one tile, skipped ones included (overlapping progression changes).
constexpr int64_t kMaxPacketSteps = int64_t{1} << 26;
// A zero bit-plane count beyond this is damaged data (samples hold at most 38 + guard bits).
constexpr int32_t kMaxZeroBitPlanes = 74;
// Caps the base length of the segment size field. A segment takes at most 109 passes, which adds 6
// bits, so a size field has no more than 38 bits and fits the 64-bit result of Bits.
constexpr int32_t kMaxLblock = 32;

// Common exit for damaged or oversized input. Being noreturn, it lets the checks stand in front of
// code that relies on them.
[[noreturn]] void Fail(const char* AMessage) { throw EpdfJpxError(AMessage); }

// C++ division cuts toward zero, which already rounds negative values up, so only positive ones
// need the correction: 7 / 2 gives 4 and -7 / 2 gives -3. Negative values do occur, when a band's
// half-step offset is taken from a coordinate near 0.
inline int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a > 0) ++q;
  return q;
}
// The counterpart of CeilDiv, correcting negative values only: -7 / 2 gives -4.
inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}
// n is a decomposition level, a precinct exponent or a code-block exponent here, 32 at most, so
// the shift stays well inside 64 bits.
inline int64_t CeilPow2(int64_t a, int32_t n) { return CeilDiv(a, int64_t{1} << n); }
inline int64_t FloorPow2(int64_t a, int32_t n) { return FloorDiv(a, int64_t{1} << n); }

}  // namespace

// Number of times n can be halved before reaching 1: 10 gives 3, and values up to 1 give 0.
// DecodePacket uses it to widen the length field with the number of passes in a segment.
int32_t FloorLog2(int32_t n) {
  int32_t r = 0;
  while (n > 1) {
    n >>= 1;
    ++r;
  }
  return r;
}

// Bit reader of packet headers with bit stuffing after 0xFF.
class TBitReader {
 public:
  // Borrowed from the vector given to Reset, which must neither be resized nor go away while the
  // reader is in use.
  const uint8_t* Data = nullptr;
  int64_t Pos = 0;
  int64_t Stop = 0;
  uint32_t Buf = 0;
  // Unread bits left in Buf; 0 makes the next Bit call fetch a byte.
  int32_t Ct = 0;

  void Reset(const TBytes& AData, int64_t APos) {
    Data = AData.data();
    Stop = static_cast<int64_t>(AData.size());
    Pos = std::min(APos, Stop);
    // Clearing Buf also forgets a previous 0xFF, which would otherwise cost the first byte its top
    // bit.
    Buf = 0;
    Ct = 0;
  }
  // Returns the next bit, highest first. The byte after 0xFF gives only its lower 7 bits: FF 7F
  // yields 15 ones.
  int32_t Bit() {
    if (Ct == 0) {
      bool stuffed = Buf == 0xFF;
      if (Pos < Stop) {
        Buf = Data[Pos++];
      } else {
        // Past the end the reader supplies zeros. This ends the loops that count one bits and
        // makes further packets look empty, so truncated headers cannot keep a loop running.
        Buf = 0;
      }
      Ct = stuffed ? 7 : 8;
    }
    --Ct;
    return static_cast<int32_t>((Buf >> Ct) & 1);
  }
  // Collects N bits with the first one highest; N of 0 or less reads nothing and gives 0.
  uint64_t Bits(int32_t N) {
    uint64_t v = 0;
    for (int32_t i = 0; i < N; ++i) v = (v << 1) | static_cast<uint64_t>(Bit());
    return v;
  }
  // Ends a packet header on a byte boundary, dropping the unread bits of the current byte. If that
  // byte was 0xFF, a stuffed byte follows and belongs to the header, so it is skipped as well.
  void Align() {
    if (Buf == 0xFF && Pos < Stop) ++Pos;
    Buf = 0;
    Ct = 0;
  }
  bool Exhausted() const { return Pos >= Stop && Ct == 0; }
};

// Value stays at INT32_MAX until the bit-stream fixes it; Low is the bound reached so far, with
// everything below it ruled out. Keeping both between calls means that no bit is asked for twice.
struct TTagNode {
  int32_t Parent = -1;
  int32_t Value = INT32_MAX;
  int32_t Low = 0;
};

// Quad tree over a grid of code-blocks, in which a parent stands for up to 2 x 2 children. Nodes
// are stored level by level starting with the leaves, so a leaf's index equals its block's index
// in the precinct band. A 3 x 2 grid has levels of 6, 2 and 1 nodes, 9 in total; leaf 5 has parent
// 7, whose parent is the root 8.
class TTagTree {
 public:
  std::vector<TTagNode> Nodes;
  int32_t W = 1;
  int32_t H = 1;

  // A tree built this way has no nodes and must not be decoded. It belongs to precinct bands
  // without code-blocks, whose packet loops run zero times.
  TTagTree() = default;
  TTagTree(int32_t AW, int32_t AH) : W(std::max(AW, 1)), H(std::max(AH, 1)) {
    std::vector<std::pair<int32_t, int32_t>> levels;
    int32_t w = W, h = H;
    size_t total = 0;
    for (;;) {
      levels.emplace_back(w, h);
      total += static_cast<size_t>(w) * static_cast<size_t>(h);
      if (w == 1 && h == 1) break;
      // Rounding up gives the odd last column or row a parent of its own.
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    Nodes.resize(total);
    int32_t offset = 0;
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
      auto [lw, lh] = levels[k];
      int32_t next = offset + lw * lh;
      int32_t nw = levels[k + 1].first;
      for (int32_t y = 0; y < lh; ++y)
        for (int32_t x = 0; x < lw; ++x) Nodes[offset + y * lw + x].Parent = next + (y / 2) * nw + x / 2;
      offset = next;
    }
  }

  // Tells whether the leaf's value lies below AThreshold, reading only the bits this question
  // still needs. Take a tree of one node: with threshold 1 a 0 bit raises the bound to 1 and gives
  // false; with threshold 2 a 1 bit then fixes the value at 1 and gives true. Callers raise the
  // threshold step by step to find the value itself.
  bool Decode(TBitReader& ABits, int32_t ALeaf, int32_t AThreshold) {
    int32_t path[64];
    int32_t n = 0;
    // The path is gathered from the leaf upwards and then walked from the root down, because a
    // child's value is never less than its parent's and starts from that bound.
    for (int32_t i = ALeaf; i >= 0 && n < 64; i = Nodes[i].Parent) path[n++] = i;
    int32_t low = 0;
    for (int32_t k = n - 1; k >= 0; --k) {
      TTagNode& node = Nodes[path[k]];
      if (low > node.Low) node.Low = low; else low = node.Low;
      while (low < AThreshold && low < node.Value) {
        if (ABits.Bit()) node.Value = low; else ++low;
      }
      node.Low = low;
    }
    return Nodes[ALeaf].Value < AThreshold;
  }
};

// State of one code-block that survives from packet to packet. Every quality layer may add passes
// and bytes to it, and DecodeCodeBlock uses the result once the tile's packets have been read.
class TCodeBlock {
 public:
  // Bounds relative to the band's origin (the band's width and height fit 32 bits).
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  // Set at the block's first contribution. From then on a single bit replaces the inclusion tag
  // tree, and the zero bit-plane count is not sent again.
  bool Included = false;
  // Base width of the length fields. It only grows, and its value carries over to the block's
  // later packets.
  int32_t Lblock = 3;
  int32_t ZeroBp = 0;
  int32_t TotalPasses = 0;
  // The next three vectors run in parallel: the bytes of a codeword segment, the passes received
  // for it, and the number it may hold. One segment can be filled by several packets.
  std::vector<TBytes> SegData;
  std::vector<int32_t> SegPasses;
  std::vector<int32_t> SegMax;
};

// One sub-band of a resolution. X0 to Y1 are coordinates in the band's own sample grid, while
// code-blocks store positions relative to X0 and Y0.
class TBand {
 public:
  int32_t Kind = 0;  // 0 LL, 1 HL, 2 LH, 3 HH
  int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int32_t Level = 0;
  double StepSize = 1;
  // Number of magnitude bit-planes, guard bits and region-of-interest shift included. Decoding of
  // a block starts at plane Mb - 1 - ZeroBp.
  int32_t Mb = 0;
  // Where the band's coefficients lie in the tile-component's array: resolution r's region
  // holds the image of resolution r - 1 at its top left and HL, LH and HH beside and below
  // it, so that the inverse transform works in place.
  int32_t OffX = 0, OffY = 0;
  int32_t Width() const { return static_cast<int32_t>(X1 - X0); }
  int32_t Height() const { return static_cast<int32_t>(Y1 - Y0); }
};

// The part of one band that lies in one precinct. It keeps zero blocks if the precinct does not
// touch the band.
class TPrecBand {
 public:
  // Position and size counted in code-blocks, on a grid anchored at coordinate 0 of the band
  // domain.
  int32_t CbX0 = 0, CbY0 = 0, CbW = 0, CbH = 0;
  std::vector<TCodeBlock> Blocks;
  // Incl holds the layer in which each block first appears, Imsb its number of missing top
  // bit-planes.
  TTagTree Incl;
  TTagTree Imsb;
};

class TPrecinct {
 public:
  std::vector<TPrecBand> Bands;
  // Number of layers read, and thus the only layer accepted next. It keeps overlapping
  // progressions from reading a packet twice.
  int32_t LayersDone = 0;
  // Precinct corner on the reference grid, on which precincts of different components and
  // resolutions can be compared in the position-based progressions.
  int64_t RefX = 0;
  int64_t RefY = 0;
};

class TResolution {
 public:
  int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  // Precinct size as powers of two; 15 means 32768 samples and is the default.
  int32_t PPx = 15, PPy = 15;
  int32_t PrecW = 0, PrecH = 0;
  std::vector<TBand> Bands;
  std::vector<TPrecinct> Precincts;
};

class TTileComp {
 public:
  int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  TCompParams Params;
  std::vector<TResolution> Res;
  // Coefficients, later samples, of the whole tile-component. Data serves the reversible path and
  // DataF the irreversible one; DecodeBlocks fills one of them.
  std::vector<int32_t> Data;
  std::vector<float> DataF;
  int32_t Width() const { return static_cast<int32_t>(X1 - X0); }
  int32_t Height() const { return static_cast<int32_t>(Y1 - Y0); }
};

// Passes the next codeword segment may hold, with n passes received before it.
int32_t SegmentPasses(int32_t AStyle, int32_t n) {
  // Style bit 4 ends the codeword after each pass. Without it and without bypass (bit 1), one
  // segment takes up to 109 passes, which is one cleanup pass plus three for each of 36 further
  // planes.
  if (AStyle & 4) return 1;
  if ((AStyle & 1) == 0) return 109;
  // With bypass the first 10 passes share an arithmetic segment. After that two raw passes
  // alternate with one cleanup pass: n = 10 gives 2, n = 12 gives 1 and n = 13 gives 2 again.
  if (n < 10) return 10 - n;
  return ((n - 10) % 3 == 0) ? 2 : 1;
}

}  // namespace zef::pdf::jpx

using namespace zef::pdf::jpx;

// ---------------------------------------------------------------------------------------
// Header parsing

namespace {

// Reads big-endian numbers from the code-stream; past its end: "Codestream zu kurz".
struct TCsReader {
  std::span<const uint8_t> D;
  // A reference to the decoder's own position, so that reading here moves the parser on and
  // setting FPos redirects the reader.
  int64_t& Pos;
  uint32_t U8() {
    if (Pos >= static_cast<int64_t>(D.size())) Fail("JPEG 2000: Codestream zu kurz");
    return D[Pos++];
  }
  uint32_t U16() {
    // The high part is read in a statement of its own, because C++ does not fix the order in which
    // the operands of | are evaluated.
    uint32_t a = U8();
    return (a << 8) | U8();
  }
  uint32_t U32() {
    uint32_t a = U16();
    return (a << 16) | U16();
  }
};

// Reads SPcod/SPcoc into P; APrecincts: the segment's flag for user-defined precincts.
void ReadCodingParams(TCsReader& r, int64_t AEnd, bool APrecincts, TCompParams& P) {
  // More than 32 levels are refused before anything is stored, which keeps the precinct index
  // below within 0..32.
  uint32_t levels = r.U8();
  if (levels > 32) Fail("JPEG 2000: zu viele Zerlegungsstufen");
  // The stream stores the exponents less 2. Each may reach 10 and their sum 12, so a block has at
  // most 4096 samples, such as 64 x 64 or 1024 x 4.
  uint32_t cbw = r.U8() + 2;
  uint32_t cbh = r.U8() + 2;
  if (cbw > 10 || cbh > 10 || cbw + cbh > 12) Fail("JPEG 2000: ungültige Code-Block-Größe");
  P.Levels = static_cast<int32_t>(levels);
  P.CbW = static_cast<int32_t>(cbw);
  P.CbH = static_cast<int32_t>(cbh);
  P.CbStyle = static_cast<int32_t>(r.U8());
  // Value 1 selects the reversible 5-3 filter; any other value leads to the 9-7 path.
  P.Reversible = r.U8() == 1;
  for (int32_t i = 0; i <= P.Levels; ++i) {
    // Precinct bytes missing from a short segment fall back to the default of 15. The low half of
    // a byte is the width exponent and the high half the height: 0x87 means 128 wide and 256 high.
    if (APrecincts && r.Pos < AEnd) {
      uint32_t b = r.U8();
      P.PPx[i] = static_cast<uint8_t>(b & 15);
      P.PPy[i] = static_cast<uint8_t>(b >> 4);
    } else {
      P.PPx[i] = 15;
      P.PPy[i] = 15;
    }
  }
}

// Copies just the fields set by COD and COC. Quantisation and region shift come from other
// segments and must survive, whichever order the segments arrive in.
void CopyCoding(const TCompParams& from, TCompParams& to) {
  to.Levels = from.Levels;
  to.CbW = from.CbW;
  to.CbH = from.CbH;
  to.CbStyle = from.CbStyle;
  to.Reversible = from.Reversible;
  std::copy(std::begin(from.PPx), std::end(from.PPx), std::begin(to.PPx));
  std::copy(std::begin(from.PPy), std::end(from.PPy), std::begin(to.PPy));
}

// Counterpart of CopyCoding for the fields set by QCD and QCC.
void CopyQuant(const TCompParams& from, TCompParams& to) {
  to.QStyle = from.QStyle;
  to.Guard = from.Guard;
  to.Steps = from.Steps;
}

// Reads the quantisation style, the guard bits and one step entry per band as far as the segment
// reaches. BuildTileComp checks later whether there are enough entries, since the level count may
// come in a later segment.
void ReadQuant(TCsReader& r, int64_t AEnd, TCompParams& P) {
  uint32_t s = r.U8();
  int32_t style = static_cast<int32_t>(s & 31);
  if (style > 2) Fail("JPEG 2000: unbekannte Quantisierung");
  P.QStyle = style;
  P.Guard = static_cast<int32_t>(s >> 5);
  P.Steps.clear();
  if (style == 0) {
    while (r.Pos < AEnd) P.Steps.push_back({static_cast<int32_t>(r.U8() >> 3), 0});
  } else {
    // Exponent in the upper 5 bits and mantissa in the lower 11: 0x4800 gives exponent 9 and
    // mantissa 0. A single byte left at the end is ignored.
    while (r.Pos + 1 < AEnd) {
      uint32_t v = r.U16();
      P.Steps.push_back({static_cast<int32_t>(v >> 11), static_cast<int32_t>(v & 0x7FF)});
    }
  }
}

}  // namespace

TJpxDecoder::TJpxDecoder(std::span<const uint8_t> ACodestream) : FCs(ACodestream) {}

TJpxDecoder::~TJpxDecoder() = default;

// Reads the marker segments of the main header (ATile null) or of a tile-part header up to
// SOT/EOC (main) or SOD (tile-part). In one header a COC (QCC) wins over the COD (QCD)
// whatever their order, as the precedence rules of the code-stream syntax require.
void TJpxDecoder::ReadMarkerSegments(int64_t AEnd, TTileInfo* ATile, bool AMain) {
  TCsReader r{FCs, FPos};
  const int64_t size = static_cast<int64_t>(FCs.size());
  auto NC = [&]() { return FComps.size(); };
  // These flags last for one header. In the main header they are empty at first and get their size
  // when SIZ is read.
  std::vector<uint8_t> cocSeen(NC(), 0), qccSeen(NC(), 0);
  auto params = [&]() -> std::vector<TCompParams>& {
    if (!ATile) return FParams;
    // The tile receives its own copy of the main header's parameters at its first change, so that
    // the change stays within the tile.
    if (ATile->Params.empty()) ATile->Params = FParams;
    return ATile->Params;
  };
  for (;;) {
    if (!AMain && FPos + 2 > AEnd) return;
    int64_t markerPos = FPos;
    uint32_t m = r.U16();
    if (AMain && (m == 0xFF90 || m == 0xFFD9)) {
      // The marker is put back, because ParseHeaders looks for SOT itself.
      FPos = markerPos;
      return;
    }
    if (!AMain && m == 0xFF93) return;  // SOD
    int64_t lenPos = FPos;
    int64_t len = r.U16();
    // The length includes its own two bytes. Raising it to 2 makes sure that the position advances
    // even on damaged input.
    if (len < 2) len = 2;
    int64_t end = lenPos + len;
    if (AMain && end > size) Fail("JPEG 2000: Abschnitt zu lang");
    // Component numbers take one byte in images of up to 256 components and two bytes beyond that.
    auto compIndex = [&]() { return NC() > 256 ? r.U16() : r.U8(); };
    switch (m) {
      case 0xFF51: {  // SIZ
        if (!AMain) break;
        r.U16();
        FXsiz = r.U32();
        FYsiz = r.U32();
        FXO = r.U32();
        FYO = r.U32();
        FXT = r.U32();
        FYT = r.U32();
        FXTO = r.U32();
        FYTO = r.U32();
        uint32_t csiz = r.U16();
        // The divisions below rely on positive tile sizes, and the later size calculations on a
        // grid that is not empty.
        if (csiz == 0 || csiz > 16384 || FXT <= 0 || FYT <= 0 || FXO >= FXsiz || FYO >= FYsiz)
          Fail("JPEG 2000: ungültiger SIZ-Abschnitt");
        FComps.assign(csiz, TComp{});
        for (auto& c : FComps) {
          uint32_t s = r.U8();
          c.Signed = (s & 0x80) != 0;
          // The depth is stored less one: 0x07 means 8 unsigned bits and 0x87 means 8 signed bits.
          c.Depth = static_cast<int32_t>(s & 0x7F) + 1;
          c.Dx = static_cast<int32_t>(r.U8());
          c.Dy = static_cast<int32_t>(r.U8());
          if (c.Dx == 0 || c.Dy == 0 || c.Depth > 38) Fail("JPEG 2000: ungültige Komponente");
        }
        // Counts partly covered tiles too: a width of 1000 with tiles of 256 gives 4 columns.
        int64_t tx = CeilDiv(FXsiz - FXTO, FXT);
        int64_t ty = CeilDiv(FYsiz - FYTO, FYT);
        // SOT names its tile with 16 bits, hence this limit.
        if (tx <= 0 || ty <= 0 || !CheckedProduct({tx, ty}, 65535)) Fail("JPEG 2000: ungültige Kachelung");
        if (!CheckedProduct({tx, ty, static_cast<int64_t>(csiz)}, kMaxTileComponents)) Fail("JPEG 2000: Bild zu groß");
        FTilesX = static_cast<int32_t>(tx);
        FTilesY = static_cast<int32_t>(ty);
        // Gives each component a parameter set that later segments fill in. COD, QCD and the other
        // component-related segments fail without this step, so SIZ has to come first.
        FParams.assign(csiz, TCompParams{});
        cocSeen.assign(csiz, 0);
        qccSeen.assign(csiz, 0);
        break;
      }
      case 0xFF52: {  // COD
        if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
        uint32_t scod = r.U8();
        int32_t order = static_cast<int32_t>(r.U8());
        int32_t layers = static_cast<int32_t>(r.U16());
        int32_t mct = static_cast<int32_t>(r.U8());
        TCompParams cp;
        ReadCodingParams(r, end, (scod & 1) != 0, cp);
        auto& ps = params();
        // Components that had a COC in this header keep their values, even if COD comes after it.
        for (size_t i = 0; i < ps.size(); ++i)
          if (!cocSeen[i]) CopyCoding(cp, ps[i]);
        // Progression, layers, transform and marker flags apply to the whole tile or image, so
        // they are stored apart from the component parameters.
        if (ATile) {
          ATile->ProgOrder = order;
          ATile->Layers = layers;
          ATile->Mct = mct;
          ATile->Sop = (scod & 2) != 0;
          ATile->Eph = (scod & 4) != 0;
        } else {
          FProgOrder = order;
          FLayers = layers;
          FMct = mct;
          FSop = (scod & 2) != 0;
          FEph = (scod & 4) != 0;
        }
        break;
      }
      case 0xFF53: {  // COC
        if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
        uint32_t c = compIndex();
        uint32_t scoc = r.U8();
        if (c >= NC()) Fail("JPEG 2000: COC für unbekannte Komponente");
        TCompParams cp;
        ReadCodingParams(r, end, (scoc & 1) != 0, cp);
        CopyCoding(cp, params()[c]);
        cocSeen[c] = 1;
        break;
      }
      case 0xFF5C: {  // QCD
        if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
        TCompParams q;
        ReadQuant(r, end, q);
        auto& ps = params();
        for (size_t i = 0; i < ps.size(); ++i)
          if (!qccSeen[i]) CopyQuant(q, ps[i]);
        break;
      }
      case 0xFF5D: {  // QCC
        if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
        uint32_t c = compIndex();
        TCompParams q;
        ReadQuant(r, end, q);
        if (c < NC()) {
          CopyQuant(q, params()[c]);
          qccSeen[c] = 1;
        }
        break;
      }
      case 0xFF5E: {  // RGN
        if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
        uint32_t c = compIndex();
        r.U8();
        uint32_t shift = r.U8();
        if (c < NC()) params()[c].RoiShift = static_cast<int32_t>(shift);
        break;
      }
      case 0xFF5F: {  // POC
        std::vector<TPoc> list;
        // An entry has 7 bytes with one-byte component numbers and 9 with two-byte ones.
        // Incomplete entries at the end are left out.
        int64_t entry = NC() > 256 ? 9 : 7;
        while (r.Pos + entry <= end) {
          TPoc p;
          p.RS = static_cast<int32_t>(r.U8());
          p.CS = static_cast<int32_t>(compIndex());
          p.LYE = static_cast<int32_t>(r.U16());
          p.RE = static_cast<int32_t>(r.U8());
          p.CE = static_cast<int32_t>(compIndex());
          // An end of 0 stands for 256, which a single byte cannot express. DecodePackets later
          // limits the end to the components that exist.
          if (p.CE == 0) p.CE = 256;
          p.Order = static_cast<int32_t>(r.U8());
          list.push_back(p);
        }
        if (ATile) {
          ATile->Pocs.insert(ATile->Pocs.end(), list.begin(), list.end());
        } else {
          FPocs = std::move(list);
        }
        break;
      }
      case 0xFF60: {  // PPM
        if (!AMain) break;
        // The offset of 3 passes over the two length bytes and the index byte. The contents can be
        // split only after all tile-parts are known, so they are just collected here.
        if (end > lenPos + 3) FPpm.emplace_back(FCs.begin() + lenPos + 3, FCs.begin() + end);
        break;
      }
      case 0xFF61: {  // PPT
        if (!ATile) break;
        // A tile-part segment may claim more than the code-stream holds, as only main header
        // lengths are checked above.
        int64_t e = std::min(end, size);
        if (e > lenPos + 3) ATile->Headers.insert(ATile->Headers.end(), FCs.begin() + lenPos + 3, FCs.begin() + e);
        break;
      }
      default:
        break;
    }
    // Continues at the declared end whatever the case above has read, which also steps over
    // unknown segments.
    FPos = end;
    if (!AMain && FPos >= size) return;
  }
}

// Reads the main header and then gathers the data of the tile-parts by tile. No sample memory is
// needed yet; Decode checks the image size afterwards.
void TJpxDecoder::ParseHeaders() {
  if (FCs.size() < 4 || FCs[0] != 0xFF || FCs[1] != 0x4F) Fail("JPEG 2000: kein SOC");
  FPos = 2;
  ReadMarkerSegments(static_cast<int64_t>(FCs.size()), nullptr, true);
  if (FComps.empty()) Fail("JPEG 2000: SIZ fehlt");
  // Template with the main header's values, copied to every tile before a tile-part header can
  // override them.
  TTileInfo proto;
  proto.ProgOrder = FProgOrder;
  proto.Layers = FLayers;
  proto.Mct = FMct;
  proto.Sop = FSop;
  proto.Eph = FEph;
  proto.Pocs = FPocs;
  // Params stay empty until a tile-part header changes them: the main header's then apply.
  FTiles.assign(static_cast<size_t>(FTilesX) * static_cast<size_t>(FTilesY), proto);
  const int64_t size = static_cast<int64_t>(FCs.size());
  TCsReader r{FCs, FPos};
  // Stops at the first position without an SOT marker, be it EOC or damaged data. The tiles
  // gathered up to there are still decoded.
  while (FPos + 2 <= size && FCs[FPos] == 0xFF && FCs[FPos + 1] == 0x90) {
    int64_t start = FPos;
    FPos += 2;
    r.U16();  // Lsot
    uint32_t isot = r.U16();
    int64_t psot = r.U32();
    r.U8();
    r.U8();
    if (isot >= FTiles.size()) Fail("JPEG 2000: Kachelnummer zu groß");
    // The tile-part length counts from the SOT marker itself: start 100 and length 50 end at 150.
    // Length 0 means that the tile-part reaches to the end of the code-stream.
    int64_t end = psot == 0 ? size : std::min(start + psot, size);
    TTileInfo& tile = FTiles[isot];
    ReadMarkerSegments(end, &tile, false);
    // Tile-parts of the same tile are joined, so the packet decoder sees one continuous run of
    // bytes.
    if (FPos < end) tile.Data.insert(tile.Data.end(), FCs.begin() + FPos, FCs.begin() + end);
    ++tile.Parts;
    // The packed headers of the main header are assigned in this order, which can differ from the
    // tile order.
    FTilePartOrder.push_back(static_cast<int32_t>(isot));
    // The marker reader may have gone past the tile-part's declared end. Taking the larger
    // position keeps the parser from moving backwards.
    FPos = std::max(end, FPos);
  }
  // Packed headers of the main header: one Nppm-prefixed chunk per tile-part, in
  // code-stream order, possibly running across PPM segments.
  if (!FPpm.empty()) {
    // Joined into one buffer first, since a chunk or even its length field may be split between
    // two segments.
    TBytes all;
    for (const auto& p : FPpm) all.insert(all.end(), p.begin(), p.end());
    size_t pos = 0;
    for (int32_t t : FTilePartOrder) {
      if (pos + 4 > all.size()) break;
      uint64_t n = (uint64_t{all[pos]} << 24) | (uint64_t{all[pos + 1]} << 16) |
                   (uint64_t{all[pos + 2]} << 8) | all[pos + 3];
      pos += 4;
      // A chunk longer than the remaining bytes is cut to what is there.
      size_t take = static_cast<size_t>(std::min<uint64_t>(n, all.size() - pos));
      TBytes& h = FTiles[t].Headers;
      h.insert(h.end(), all.begin() + static_cast<ptrdiff_t>(pos), all.begin() + static_cast<ptrdiff_t>(pos + take));
      pos += take;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Tile structure and packets

void TJpxDecoder::BuildTileComp(TTileComp& ATc, int32_t AComp, int64_t tx0, int64_t ty0,
                                int64_t tx1, int64_t ty1, int64_t& ABudget) {
  // Derives the geometry of resolutions, bands, precincts and code-blocks from the tile's
  // rectangle on the reference grid. ABudget is shared by the components of a tile and shrinks
  // with every structure created, so many small structures fail before they exhaust memory.
  const TComp& comp = FComps[AComp];
  const TCompParams& P = ATc.Params;
  const int32_t L = P.Levels;
  // Both edges are rounded up, so neighbouring tiles meet without gap or overlap: a tile from 0 to
  // 5 with subsampling 2 covers samples 0 to 3.
  ATc.X0 = CeilDiv(tx0, comp.Dx);
  ATc.Y0 = CeilDiv(ty0, comp.Dy);
  ATc.X1 = std::max(CeilDiv(tx1, comp.Dx), ATc.X0);
  ATc.Y1 = std::max(CeilDiv(ty1, comp.Dy), ATc.Y0);
  ATc.Res.resize(static_cast<size_t>(L) + 1);
  for (int32_t r = 0; r <= L; ++r) {
    TResolution& res = ATc.Res[r];
    // Number of halvings between this resolution and full size; the highest resolution has 0.
    const int32_t nd = L - r;
    res.X0 = CeilPow2(ATc.X0, nd);
    res.Y0 = CeilPow2(ATc.Y0, nd);
    res.X1 = CeilPow2(ATc.X1, nd);
    res.Y1 = CeilPow2(ATc.Y1, nd);
    res.PPx = P.PPx[r];
    res.PPy = P.PPy[r];
    const bool empty = res.X1 <= res.X0 || res.Y1 <= res.Y0;
    // Counts the precincts touched, on a grid anchored at 0: samples 0 to 300 with exponent 7
    // touch 3. An empty resolution has none and therefore no packets.
    int64_t pw = empty ? 0 : CeilPow2(res.X1, res.PPx) - FloorPow2(res.X0, res.PPx);
    int64_t ph = empty ? 0 : CeilPow2(res.Y1, res.PPy) - FloorPow2(res.Y0, res.PPy);

    // Bands with their quantisation.
    const int32_t nbands = r == 0 ? 1 : 3;
    res.Bands.resize(nbands);
    for (int32_t b = 0; b < nbands; ++b) {
      TBand& band = res.Bands[b];
      // Bit 0 of the kind means high-pass horizontally and bit 1 high-pass vertically; the offsets
      // below test these bits.
      band.Kind = r == 0 ? 0 : b + 1;
      // Resolutions 0 and 1 both come from the deepest decomposition, level L, and the highest
      // resolution from level 1.
      band.Level = r == 0 ? L : L - r + 1;
      if (band.Level == 0) {
        band.X0 = ATc.X0;
        band.Y0 = ATc.Y0;
        band.X1 = ATc.X1;
        band.Y1 = ATc.Y1;
      } else {
        // High-pass samples sit half a step further on. For samples 0 to 5 at level 1 the low band
        // has ceil(5 / 2) = 3 columns and the high band ceil(4 / 2) = 2, together 5 again.
        const int64_t half = int64_t{1} << (band.Level - 1);
        const int64_t xo = (band.Kind & 1) ? half : 0;
        const int64_t yo = (band.Kind & 2) ? half : 0;
        band.X0 = CeilPow2(ATc.X0 - xo, band.Level);
        band.Y0 = CeilPow2(ATc.Y0 - yo, band.Level);
        band.X1 = std::max(CeilPow2(ATc.X1 - xo, band.Level), band.X0);
        band.Y1 = std::max(CeilPow2(ATc.Y1 - yo, band.Level), band.Y0);
      }
      // Extra bits of range a band gains from the transform: none for LL, one for HL and LH, two
      // for HH.
      const int32_t gain = band.Kind == 0 ? 0 : (band.Kind == 3 ? 2 : 1);
      int32_t expn, mant;
      if (P.QStyle == 1) {
        if (P.Steps.empty()) Fail("JPEG 2000: Quantisierung fehlt");
        // One step is given for LL and the others follow from it. With L = 5 and exponent 10,
        // level 5 uses 10 and level 1 uses 6.
        expn = P.Steps[0].Expn - L + band.Level;
        mant = P.Steps[0].Mant;
      } else {
        // Entries are ordered LL, then HL, LH and HH of each resolution: HL of resolution 1 has
        // index 1 and HH of resolution 2 has index 6.
        size_t idx = r == 0 ? 0 : static_cast<size_t>(3 * (r - 1) + band.Kind);
        if (idx >= P.Steps.size()) Fail("JPEG 2000: zu wenige Quantisierungswerte");
        expn = P.Steps[idx].Expn;
        mant = P.Steps[idx].Mant;
      }
      // Example with depth 8, gain 1, exponent 9 and mantissa 1024: 1.5 times 2 to the power 0, a
      // step of 1.5. Without quantisation the step is 1.
      band.StepSize = P.QStyle == 0 ? 1.0 : std::ldexp(1.0 + mant / 2048.0, comp.Depth + gain - expn);
      // With exponent 8, 2 guard bits and no region shift this gives 9 planes, numbered 8 down to
      // 0.
      band.Mb = expn + P.Guard + P.RoiShift - 1;
      if (r > 0) {
        // The lower resolution fills the top left corner, so the high bands start where it ends.
        // This needs the resolutions to be built in ascending order.
        const TResolution& lower = ATc.Res[r - 1];
        band.OffX = (band.Kind & 1) ? static_cast<int32_t>(lower.X1 - lower.X0) : 0;
        band.OffY = (band.Kind & 2) ? static_cast<int32_t>(lower.Y1 - lower.Y0) : 0;
      }
    }

    // Precincts with their code-blocks.
    if (pw * ph * (nbands + 1) > ABudget) Fail("JPEG 2000: Bild zu groß");
    // The budget is tested and charged before the resize below, so an excessive grid fails before
    // its memory is requested.
    ABudget -= pw * ph * (nbands + 1);
    res.PrecW = static_cast<int32_t>(pw);
    res.PrecH = static_cast<int32_t>(ph);
    res.Precincts.resize(static_cast<size_t>(pw * ph));
    // Above resolution 0 a band has half the resolution's sampling, so a precinct covers half as
    // many samples of it in each direction.
    const int32_t bppx = r == 0 ? res.PPx : std::max(res.PPx - 1, 0);
    const int32_t bppy = r == 0 ? res.PPy : std::max(res.PPy - 1, 0);
    // Code-blocks are cut down to the precinct size, so that a block always belongs to exactly one
    // precinct.
    const int32_t xcb = std::min(P.CbW, bppx);
    const int32_t ycb = std::min(P.CbH, bppy);
    const int64_t px0 = FloorPow2(res.X0, res.PPx);
    const int64_t py0 = FloorPow2(res.Y0, res.PPy);
    for (int64_t py = 0; py < ph; ++py) {
      for (int64_t px = 0; px < pw; ++px) {
        TPrecinct& prec = res.Precincts[static_cast<size_t>(py * pw + px)];
        const int64_t cx = (px0 + px) << res.PPx;
        const int64_t cy = (py0 + py) << res.PPy;
        // Clipped to the resolution's start, so the first precinct counts from the tile's edge.
        // Corner 256 with subsampling 2 and one halving lies at 1024 on the reference grid.
        prec.RefX = (std::max(cx, res.X0) * comp.Dx) << nd;
        prec.RefY = (std::max(cy, res.Y0) * comp.Dy) << nd;
        prec.Bands.resize(nbands);
        for (int32_t b = 0; b < nbands; ++b) {
          const TBand& band = res.Bands[b];
          TPrecBand& pb = prec.Bands[b];
          const int64_t ax = r == 0 ? cx : (cx >> 1);
          const int64_t ay = r == 0 ? cy : (cy >> 1);
          const int64_t bx0 = std::max(ax, band.X0);
          const int64_t by0 = std::max(ay, band.Y0);
          const int64_t bx1 = std::min(ax + (int64_t{1} << bppx), band.X1);
          const int64_t by1 = std::min(ay + (int64_t{1} << bppy), band.Y1);
          // The precinct stays in place without blocks for this band, as its packets are still
          // part of the stream.
          if (bx0 >= bx1 || by0 >= by1) continue;
          // The block grid starts at coordinate 0, not at the band's edge. A band part from 10 to
          // 130 with 64-sample blocks touches 3 of them, the first covering only 10 to 64.
          const int64_t fx = FloorPow2(bx0, xcb), fy = FloorPow2(by0, ycb);
          const int64_t nw = CeilPow2(bx1, xcb) - fx, nh = CeilPow2(by1, ycb) - fy;
          if (nw * nh > ABudget) Fail("JPEG 2000: Bild zu groß");
          ABudget -= nw * nh;
          pb.CbX0 = static_cast<int32_t>(fx);
          pb.CbY0 = static_cast<int32_t>(fy);
          pb.CbW = static_cast<int32_t>(nw);
          pb.CbH = static_cast<int32_t>(nh);
          pb.Incl = TTagTree(pb.CbW, pb.CbH);
          pb.Imsb = TTagTree(pb.CbW, pb.CbH);
          pb.Blocks.resize(static_cast<size_t>(nw * nh));
          for (int64_t j = 0; j < nh; ++j) {
            for (int64_t i = 0; i < nw; ++i) {
              TCodeBlock& cb = pb.Blocks[static_cast<size_t>(j * nw + i)];
              // Edge blocks are clipped to the precinct and the band. Subtracting the band's
              // origin below then gives positions that can be added to OffX and OffY.
              const int64_t x0 = std::max((fx + i) << xcb, bx0), x1 = std::min((fx + i + 1) << xcb, bx1);
              const int64_t y0 = std::max((fy + j) << ycb, by0), y1 = std::min((fy + j + 1) << ycb, by1);
              cb.X0 = static_cast<int32_t>(x0 - band.X0);
              cb.Y0 = static_cast<int32_t>(y0 - band.Y0);
              cb.X1 = static_cast<int32_t>(x1 - band.X0);
              cb.Y1 = static_cast<int32_t>(y1 - band.Y0);
            }
          }
        }
      }
    }
  }
}

void TJpxDecoder::DecodePacket(TTileComp& ATc, TResolution& ARes, TPrecinct& APrec, int32_t ALayer,
                               TBitReader& ABits, int64_t& APos, const TBytes& ABody, bool APacked,
                               bool ASop, bool AEph) {
  (void)ARes;
  // Reads one packet: the header through ABits, then the block bytes from ABody at APos. With
  // packed headers these are two separate streams; otherwise both come from ABody and APos passes
  // from one to the other.
  const int64_t size = static_cast<int64_t>(ABody.size());
  // The optional SOP segment is 6 bytes long and is skipped only if its marker is really there.
  if (ASop && APos + 1 < size && ABody[APos] == 0xFF && ABody[APos + 1] == 0x91) APos += 6;
  // Packed headers follow one another in their own buffer, so their reader must keep its position
  // between packets.
  if (!APacked) ABits.Reset(ABody, APos);
  struct TPiece {
    TCodeBlock* Block;
    size_t Seg;
    int64_t Len;
  };
  // The bytes begin after the whole header, so the lengths are noted first and the data is fetched
  // in the same order at the end.
  std::vector<TPiece> pieces;
  const int32_t style = ATc.Params.CbStyle;
  // A first bit of 0 marks an empty packet, which still goes through the alignment and end marker
  // below.
  if (ABits.Bit()) {
    for (TPrecBand& pb : APrec.Bands) {
      const int32_t n = pb.CbW * pb.CbH;
      for (int32_t i = 0; i < n; ++i) {
        TCodeBlock& cb = pb.Blocks[i];
        bool included;
        if (cb.Included) {
          included = ABits.Bit() != 0;
        } else {
          // The tree stores the first layer with data for the block; being less than ALayer + 1
          // means that the block has begun by this layer.
          included = pb.Incl.Decode(ABits, i, ALayer + 1);
        }
        if (!included) continue;
        if (!cb.Included) {
          // Raises the threshold until the tree confirms the value. For 3 missing planes t = 1, 2
          // and 3 fail and t = 4 succeeds, so ZeroBp becomes 3.
          int32_t t = 1;
          while (t < kMaxZeroBitPlanes && !pb.Imsb.Decode(ABits, i, t)) ++t;
          cb.ZeroBp = t - 1;
          cb.Included = true;
        }
        int32_t passes;
        // Variable-length pass count: 0 means 1, 10 means 2, 11 with two bits means 3 to 5, five
        // more bits reach 36 and seven more reach 164.
        if (!ABits.Bit()) {
          passes = 1;
        } else if (!ABits.Bit()) {
          passes = 2;
        } else {
          int32_t v = static_cast<int32_t>(ABits.Bits(2));
          if (v <= 2) {
            passes = 3 + v;
          } else {
            int32_t w = static_cast<int32_t>(ABits.Bits(5));
            passes = w <= 30 ? 6 + w : 37 + static_cast<int32_t>(ABits.Bits(7));
          }
        }
        // Each 1 bit widens the length fields of this block for good. Bits past the cap are still
        // consumed to keep the reader in step.
        while (ABits.Bit()) {
          if (cb.Lblock < kMaxLblock) ++cb.Lblock;
        }
        while (passes > 0) {
          int32_t take;
          // Begins a new segment once the last one is full. With bypass and a fresh block, 12 new
          // passes are split into 10 and 2, each part with its own length field.
          if (cb.SegPasses.empty() || cb.SegPasses.back() >= cb.SegMax.back()) {
            const int32_t max = SegmentPasses(style, cb.TotalPasses);
            take = std::min(passes, max);
            cb.SegData.emplace_back();
            cb.SegPasses.push_back(take);
            cb.SegMax.push_back(max);
          } else {
            take = std::min(passes, cb.SegMax.back() - cb.SegPasses.back());
            cb.SegPasses.back() += take;
          }
          // More passes get a wider field: Lblock 3 with 10 passes reads 3 + 3 = 6 bits.
          const int64_t len = static_cast<int64_t>(ABits.Bits(cb.Lblock + FloorLog2(take)));
          pieces.push_back({&cb, cb.SegData.size() - 1, len});
          cb.TotalPasses += take;
          passes -= take;
        }
      }
    }
  }
  // Needed after empty packets too, since the body or the next header starts at a whole byte.
  ABits.Align();
  if (AEph && ABits.Pos + 1 < ABits.Stop && ABits.Data[ABits.Pos] == 0xFF && ABits.Data[ABits.Pos + 1] == 0x92)
    ABits.Pos += 2;
  // Without packed headers the body begins directly after the header and its optional EPH marker.
  if (!APacked) APos = ABits.Pos;
  for (const TPiece& p : pieces) {
    if (APos < size) {
      // In truncated data a block keeps the bytes that are present.
      const int64_t take = std::min(p.Len, size - APos);
      TBytes& seg = p.Block->SegData[p.Seg];
      seg.insert(seg.end(), ABody.begin() + APos, ABody.begin() + APos + take);
    }
    // Moves by the declared length even when bytes are missing. The position then reaches the end
    // of the data, which DecodePackets takes as its sign to stop. The upper limit prevents
    // overflow over many packets.
    APos = std::min<int64_t>(APos + p.Len, INT64_MAX / 4);
  }
}

// Visits the tile's packets in the order of its progressions and hands each to DecodePacket.
// Packets carry no identification, so a wrong order would assign the data to the wrong blocks.
void TJpxDecoder::DecodePackets(int32_t ATile, std::vector<TTileComp>& ATileComps) {
  TTileInfo& tile = FTiles[ATile];
  const bool packed = !tile.Headers.empty();
  TBitReader bits;
  if (packed) bits.Reset(tile.Headers, 0);
  int64_t pos = 0;
  const int64_t size = static_cast<int64_t>(tile.Data.size());
  const int32_t nc = static_cast<int32_t>(ATileComps.size());
  int64_t steps = 0;
  bool stop = false;

  // Common gate for the progression loops: it checks the limits, skips combinations that do not
  // exist and rejects layers out of turn.
  auto step = [&](int32_t c, int32_t r, int32_t k, int32_t l) {
    if (++steps > kMaxPacketSteps || pos >= size) {
      stop = true;  // nothing more can arrive: the bodies are used up
      return;
    }
    TTileComp& tc = ATileComps[c];
    if (r < 0 || r >= static_cast<int32_t>(tc.Res.size())) return;
    TResolution& res = tc.Res[r];
    if (k < 0 || k >= static_cast<int32_t>(res.Precincts.size())) return;
    TPrecinct& prec = res.Precincts[k];
    // A layer already read belongs to an earlier progression and takes no bytes now; a later layer
    // has to wait until the ones before it are read.
    if (prec.LayersDone != l) return;
    DecodePacket(tc, res, prec, l, bits, pos, tile.Data, packed, tile.Sop, tile.Eph);
    prec.LayersDone = l + 1;
  };

  std::vector<TPoc> pocs = tile.Pocs;
  // Without progression changes a single entry covers all layers, resolutions and components of
  // the tile.
  if (pocs.empty()) {
    TPoc p;
    p.LYE = std::max(1, tile.Layers);
    for (const TTileComp& tc : ATileComps) p.RE = std::max(p.RE, static_cast<int32_t>(tc.Res.size()));
    p.CE = nc;
    p.Order = tile.ProgOrder;
    pocs.push_back(p);
  }
  struct TPk {
    int32_t C, R, P;
    int64_t Key1, Key2, Key3, Key4;
  };
  std::vector<TPk> list;
  for (const TPoc& poc : pocs) {
    if (stop) break;
    const int32_t ce = std::min(poc.CE, nc);
    const int32_t lye = poc.LYE;
    int32_t re = poc.RE;
    int32_t maxRes = 0;
    // Limits the resolution range to what the selected components have, so an excessive end value
    // costs no empty rounds.
    for (int32_t c = poc.CS; c < ce; ++c) maxRes = std::max(maxRes, static_cast<int32_t>(ATileComps[c].Res.size()));
    re = std::min(re, maxRes);
    if (poc.Order == 1) {  // RLCP
      for (int32_t r = poc.RS; r < re && !stop; ++r)
        for (int32_t l = 0; l < lye && !stop; ++l)
          for (int32_t c = poc.CS; c < ce && !stop; ++c) {
            // Counted even when there is no precinct to visit, because many layers and components
            // could otherwise loop without reaching the limit in step.
            if (++steps > kMaxPacketSteps) stop = true;
            if (r >= static_cast<int32_t>(ATileComps[c].Res.size())) continue;
            const int32_t np = static_cast<int32_t>(ATileComps[c].Res[r].Precincts.size());
            for (int32_t k = 0; k < np && !stop; ++k) step(c, r, k, l);
          }
    } else if (poc.Order >= 2 && poc.Order <= 4) {
      // Position-based orders are obtained by sorting the precincts by their corners instead of
      // walking over the reference grid point by point. The work thus depends on the number of
      // precincts, not on the image size.
      list.clear();
      for (int32_t c = poc.CS; c < ce; ++c) {
        const int32_t nr = std::min(re, static_cast<int32_t>(ATileComps[c].Res.size()));
        for (int32_t r = poc.RS; r < nr; ++r) {
          const auto& precs = ATileComps[c].Res[r].Precincts;
          for (int32_t k = 0; k < static_cast<int32_t>(precs.size()); ++k) {
            const TPrecinct& pr = precs[k];
            TPk e{c, r, k, 0, 0, 0, 0};
            // The keys spell out the nesting from the outermost loop inwards: resolution, y, x,
            // component for order 2; y, x, component, resolution for 3; component, y, x,
            // resolution for 4.
            if (poc.Order == 2) e = {c, r, k, r, pr.RefY, pr.RefX, c};
            else if (poc.Order == 3) e = {c, r, k, pr.RefY, pr.RefX, c, r};
            else e = {c, r, k, c, pr.RefY, pr.RefX, r};
            list.push_back(e);
          }
        }
      }
      steps += static_cast<int64_t>(list.size());
      // Equal keys keep the order in which they were listed, which is the ascending precinct
      // index.
      std::stable_sort(list.begin(), list.end(), [](const TPk& a, const TPk& b) {
        if (a.Key1 != b.Key1) return a.Key1 < b.Key1;
        if (a.Key2 != b.Key2) return a.Key2 < b.Key2;
        if (a.Key3 != b.Key3) return a.Key3 < b.Key3;
        return a.Key4 < b.Key4;
      });
      for (const TPk& e : list) {
        // In these three orders the layers form the innermost loop, so one precinct's packets
        // follow one another.
        for (int32_t l = 0; l < lye && !stop; ++l) step(e.C, e.R, e.P, l);
        if (stop) break;
      }
    } else {  // LRCP, also for unknown orders
      // With layers outermost, a truncated stream gives the whole picture at reduced quality.
      for (int32_t l = 0; l < lye && !stop; ++l)
        for (int32_t r = poc.RS; r < re && !stop; ++r)
          for (int32_t c = poc.CS; c < ce && !stop; ++c) {
            if (++steps > kMaxPacketSteps) stop = true;
            if (r >= static_cast<int32_t>(ATileComps[c].Res.size())) continue;
            const int32_t np = static_cast<int32_t>(ATileComps[c].Res[r].Precincts.size());
            for (int32_t k = 0; k < np && !stop; ++k) step(c, r, k, l);
          }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Tier-1: code-block decoding

namespace zef::pdf::jpx {

int32_t ZeroContext(int32_t Kind, int32_t H, int32_t V, int32_t D);

namespace {

// Flag bits of a sample: already significant, and negative.
constexpr uint8_t kSig = 1;
constexpr uint8_t kNeg = 2;
// Coded in the significance pass of the current plane, so the other two passes leave it alone. Cp
// clears it for the next plane.
constexpr uint8_t kVisit = 4;
// Refined at least once, which selects another context for further refinement bits.
constexpr uint8_t kRefined = 8;

// Neighbourhood word of a sample, kept up to date as samples become significant:
// significance of the W, E, N, S, NW, NE, SW, SE neighbours in bits 0..7 and the signs
// of the W, E, N, S neighbours in bits 8..11.
constexpr uint16_t kNbW = 1, kNbE = 2, kNbN = 4, kNbS = 8, kNbNW = 16, kNbNE = 32, kNbSW = 64, kNbSE = 128;

// Zero-coding context by band kind and neighbour significance; sign context and XOR bit
// by the signed significance of the four direct neighbours.
struct TCtxTables {
  // Indexed by the low byte of a neighbourhood word. Sign takes the four direct neighbours'
  // significance in bits 0..3 and their signs in bits 4..7.
  uint8_t Zero[4][256];
  uint8_t Sign[256];  // context in bits 0..6, XOR bit in bit 7
  TCtxTables();
};

}  // namespace

int32_t ZeroContext(int32_t Kind, int32_t H, int32_t V, int32_t D) {
  // Maps the counts of significant neighbours, up to 2 horizontal, 2 vertical and 4 diagonal, to a
  // context from 0 to 8. In the HH band the diagonal ones decide; in the others the direct ones
  // come first.
  if (Kind == 3) {
    const int32_t hv = H + V;
    if (D >= 3) return 8;
    if (D == 2) return hv >= 1 ? 7 : 6;
    if (D == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : (hv == 1 ? 1 : 0);
  }
  // HL has its high-pass direction turned against LL and LH, so exchanging the two counts lets it
  // share their rules.
  if (Kind == 1) std::swap(H, V);
  if (H == 2) return 8;
  if (H == 1) return V >= 1 ? 7 : (D >= 1 ? 6 : 5);
  if (V == 2) return 4;
  if (V == 1) return 3;
  return D >= 2 ? 2 : (D == 1 ? 1 : 0);
}

namespace {

TCtxTables::TCtxTables() {
  // Works out every neighbour combination in advance, so the passes need one table access per
  // sample.
  for (int n = 0; n < 256; ++n) {
    const int h = (n & kNbW ? 1 : 0) + (n & kNbE ? 1 : 0);
    const int v = (n & kNbN ? 1 : 0) + (n & kNbS ? 1 : 0);
    const int d = __builtin_popcount(static_cast<unsigned>(n) & 0xF0u);
    for (int k = 0; k < 4; ++k) Zero[k][n] = static_cast<uint8_t>(ZeroContext(k, h, v, d));
    // n: bits 0..3 significance of W, E, N, S; bits 4..7 their signs
    auto c = [&](int sigBit, int negBit) { return (n & sigBit) ? ((n & negBit) ? -1 : 1) : 0; };
    // Two neighbours of opposite sign cancel out and two of equal sign count once. With only W
    // significant the entry is context 12: 0x0C if W is positive, 0x8C with the XOR bit if it is
    // negative.
    const int hc = std::clamp(c(1, 16) + c(2, 32), -1, 1);
    const int vc = std::clamp(c(4, 64) + c(8, 128), -1, 1);
    static const uint8_t kCtx[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
    static const uint8_t kXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};
    // rows: hc = -1, 0, 1; columns: vc = -1, 0, 1 (15444-1 Table D.3)
    Sign[n] = static_cast<uint8_t>(kCtx[hc + 1][vc + 1] | (kXor[hc + 1][vc + 1] << 7));
  }
}

// Built during static initialisation and only read afterwards, so decoding must not start before
// that.
const TCtxTables kCtxTables;

}  // namespace

// Bit-plane decoder for one code-block at a time. Spp, Mrp and Cp share the flags, magnitudes and
// contexts, and have to run in the stream's order, as each bit's context depends on what was
// decoded before. DecodeBlocks reuses one object so that the vectors keep their memory.
class TT1 {
 public:
  int32_t W = 0, H = 0, Stride = 0;
  std::vector<uint8_t> Flags;
  // Magnitudes without sign, built up bit by bit; the sign is in Flags.
  std::vector<int32_t> Mag;
  // Lowest bit-plane decoded for each sample, -1 for none. Dequantisation uses it to place the
  // value in the middle of the range still open.
  std::vector<int8_t> LowPlane;
  std::vector<uint16_t> Nb;  // neighbourhood words, see kNbW
  // Contexts 0 to 8 code significance, 9 to 13 signs, 14 to 16 refinement, 17 runs and 18 uniform
  // bits.
  uint8_t Ctx[19] = {};
  TpdfMqDecoder Mq;
  int32_t Kind = 0;
  bool Causal = false;
  // Borrowed from the segment in use, which has to outlive the passes reading it.
  const uint8_t* RawData = nullptr;
  int64_t RawPos = 0, RawEnd = 0;
  uint32_t RawBuf = 0;
  int32_t RawCt = 0;

  void Setup(int32_t AW, int32_t AH, int32_t AKind, bool ACausal) {
    W = AW;
    H = AH;
    // A border one sample wide surrounds the block, so SetSignificant can write to all eight
    // neighbours without testing for edges.
    Stride = W + 2;
    const size_t n = static_cast<size_t>(Stride) * static_cast<size_t>(H + 2);
    Flags.assign(n, 0);
    Mag.assign(n, 0);
    LowPlane.assign(n, -1);
    Nb.assign(n, 0);
    Kind = AKind;
    Causal = ACausal;
    ResetCtx();
  }
  void ResetCtx() {
    std::fill(std::begin(Ctx), std::end(Ctx), 0);
    // All contexts start in state 0 with symbol 0, except for the all-zero neighbourhood, the run
    // context and the uniform one.
    Ctx[0] = 4;
    Ctx[17] = 3;
    Ctx[18] = 46;
  }
  // Steps over the border: in a block 4 wide the stride is 6 and sample (0, 0) has index 7.
  int32_t Idx(int32_t X, int32_t Y) const { return X + Stride * (Y + 1) + 1; }
  // Significance bits of the neighbourhood; under the vertically causal rule the row below
  // a stripe's last row belongs to the next stripe and does not count.
  uint32_t NbSig(int32_t i, int32_t y) const {
    uint32_t n = Nb[i] & 0xFFu;
    if (Causal && (y & 3) == 3) n &= ~static_cast<uint32_t>(kNbS | kNbSW | kNbSE);
    return n;
  }
  void Neighbours(int32_t i, int32_t y, int32_t& h, int32_t& v, int32_t& d) const {
    const uint32_t n = NbSig(i, y);
    h = (n & kNbW ? 1 : 0) + (n & kNbE ? 1 : 0);
    v = (n & kNbN ? 1 : 0) + (n & kNbS ? 1 : 0);
    d = __builtin_popcount(n & 0xF0u);
  }
  // Records that sample i (row y) became significant with sign ANeg.
  void SetSignificant(int32_t i, int32_t y, int32_t ANeg) {
    Flags[i] |= static_cast<uint8_t>(kSig | (ANeg ? kNeg : 0));
    const uint16_t neg = static_cast<uint16_t>(ANeg ? 1 : 0);
    uint16_t* nb = Nb.data() + i;
    // Each neighbour sees this sample from the opposite side, so the one to the west gets its E
    // bits. Diagonal neighbours receive no sign, as sign coding does not use it.
    nb[-1] |= static_cast<uint16_t>(kNbE | (neg << 9));
    nb[1] |= static_cast<uint16_t>(kNbW | (neg << 8));
    nb[Stride] |= static_cast<uint16_t>(kNbN | (neg << 10));
    nb[Stride - 1] |= kNbNE;
    nb[Stride + 1] |= kNbNW;
    nb[-Stride] |= static_cast<uint16_t>(kNbS | (neg << 11));
    nb[-Stride - 1] |= kNbSE;
    nb[-Stride + 1] |= kNbSW;
    (void)y;
  }
  int32_t Bit(int32_t ACx) { return Mq.Decode(Ctx[ACx]); }
  void RawInit(const TBytes& AData) {
    RawData = AData.data();
    RawPos = 0;
    RawEnd = static_cast<int64_t>(AData.size());
    RawBuf = 0;
    RawCt = 0;
  }
  int32_t RawBit() {
    // Raw segments stuff bits as packet headers do, with 7 bits after 0xFF, but past the end they
    // supply ones instead of zeros.
    if (RawCt == 0) {
      const bool stuffed = RawBuf == 0xFF;
      RawBuf = RawPos < RawEnd ? RawData[RawPos++] : 0xFF;
      RawCt = stuffed ? 7 : 8;
    }
    --RawCt;
    return static_cast<int32_t>((RawBuf >> RawCt) & 1);
  }
  // Returns 1 for a negative sample. It must run before SetSignificant for the same sample; the
  // callers ensure this by passing its result as an argument.
  int32_t DecSign(int32_t i, int32_t y, bool ARaw) {
    if (ARaw) return RawBit();
    uint32_t n = Nb[i];
    // Under the causal rule both the significance and the sign of the row below are hidden, so the
    // index is the same as if that row were empty.
    if (Causal && (y & 3) == 3) n &= ~static_cast<uint32_t>(kNbS | (1u << 11));
    // Moves the sign bits from 8..11 down to 4..7, next to the four significance bits.
    const uint8_t e = kCtxTables.Sign[(n & 0xF) | ((n >> 4) & 0xF0)];
    // The decoded bit only says whether the prediction held; the XOR bit turns it into the actual
    // sign.
    return Bit(e & 0x7F) ^ (e >> 7);
  }
  void Spp(int32_t APlane, bool ARaw) {
    // APlane must lie in 0..30 to fit a signed 32-bit magnitude; DecodeCodeBlock sees to that.
    const int32_t one = 1 << APlane;
    const uint8_t* zc = kCtxTables.Zero[Kind];
    // The three passes share this scan: stripes of four rows, within a stripe column by column,
    // within a column from top to bottom.
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t ye = std::min(y0 + 4, H);
      for (int32_t x = 0; x < W; ++x) {
        for (int32_t y = y0; y < ye; ++y) {
          const int32_t i = Idx(x, y);
          if (Flags[i] & kSig) continue;
          const uint32_t n = NbSig(i, y);
          // Only samples with a significant neighbour belong to this pass. One that becomes
          // significant here counts at once for those scanned after it, so significance can spread
          // within the pass.
          if (n == 0) continue;
          if (ARaw ? RawBit() : Bit(zc[n])) {
            SetSignificant(i, y, DecSign(i, y, ARaw));
            Mag[i] |= one;
          }
          // Also set after a 0 bit, since the sample is done for this plane and the cleanup pass
          // must not read it again.
          Flags[i] |= kVisit;
          LowPlane[i] = static_cast<int8_t>(APlane);
        }
      }
    }
  }
  void Mrp(int32_t APlane, bool ARaw) {
    const int32_t one = 1 << APlane;
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t ye = std::min(y0 + 4, H);
      for (int32_t x = 0; x < W; ++x) {
        for (int32_t y = y0; y < ye; ++y) {
          const int32_t i = Idx(x, y);
          uint8_t& f = Flags[i];
          // Takes samples that were significant before this plane; those found by the significance
          // pass just now carry kVisit and already have this bit.
          if ((f & (kSig | kVisit)) != kSig) continue;
          int32_t bit;
          if (ARaw) {
            bit = RawBit();
          } else {
            // The first refinement uses context 14 or 15, depending on the neighbours, and later
            // ones use 16.
            const int32_t cx = (f & kRefined) ? 16 : (NbSig(i, y) ? 15 : 14);
            bit = Bit(cx);
          }
          if (bit) Mag[i] |= one;
          f |= kRefined;
          LowPlane[i] = static_cast<int8_t>(APlane);
        }
      }
    }
  }
  // Codes what the other two passes left over in this plane, and is the only pass for a block's
  // first plane.
  void Cp(int32_t APlane, bool ASegSym) {
    const int32_t one = 1 << APlane;
    const uint8_t* zc = kCtxTables.Zero[Kind];
    const int8_t lp = static_cast<int8_t>(APlane);
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t ye = std::min(y0 + 4, H);
      for (int32_t x = 0; x < W; ++x) {
        int32_t y = y0;
        // A full column of four untouched samples without significant neighbours is coded as a
        // run. Shorter columns in the last stripe are always coded sample by sample.
        if (ye - y0 == 4) {
          const int32_t i0 = Idx(x, y0);
          bool run = true;
          for (int32_t k = 0; k < 4; ++k) {
            const int32_t i = i0 + k * Stride;
            if ((Flags[i] & (kSig | kVisit)) || NbSig(i, y0 + k)) {
              run = false;
              break;
            }
          }
          if (run) {
            // One 0 bit settles all four samples.
            if (!Bit(17)) {
              for (int32_t k = 0; k < 4; ++k) LowPlane[i0 + k * Stride] = lp;
              continue;
            }
            // Two uniform bits give the row of the first significant sample. Bits 1 and 0 mean row
            // 2: rows 0 and 1 are zero, row 2 gets its sign, and normal coding goes on at row 3.
            int32_t r = Bit(18) << 1;
            r |= Bit(18);
            for (int32_t k = 0; k < r; ++k) LowPlane[i0 + k * Stride] = lp;
            const int32_t i = i0 + r * Stride;
            SetSignificant(i, y0 + r, DecSign(i, y0 + r, false));
            Mag[i] |= one;
            LowPlane[i] = lp;
            y = y0 + r + 1;
          }
        }
        for (; y < ye; ++y) {
          const int32_t i = Idx(x, y);
          if (Flags[i] & (kSig | kVisit)) continue;
          if (Bit(zc[NbSig(i, y)])) {
            SetSignificant(i, y, DecSign(i, y, false));
            Mag[i] |= one;
          }
          LowPlane[i] = lp;
        }
      }
    }
    // The plane ends here, so its visit marks must be gone before the next significance pass.
    for (uint8_t& f : Flags) f &= static_cast<uint8_t>(~kVisit);
    // The four segmentation symbols are read to keep the decoder in step with the stream; their
    // values are not used.
    if (ASegSym)
      for (int32_t k = 0; k < 4; ++k) Bit(18);
  }
};

// Tier-1 decoding and dequantisation of one code-block into its band.
void DecodeCodeBlock(TTileComp& ATc, const TBand& ABand, const TCodeBlock& ABlock, TT1& T1) {
  const int32_t w = ABlock.X1 - ABlock.X0, h = ABlock.Y1 - ABlock.Y0;
  if (w <= 0 || h <= 0 || ABlock.TotalPasses == 0) return;
  // Band and block bounds are consistent by construction; stay inside the array regardless.
  if (ABand.OffX + ABlock.X1 > ATc.Width() || ABand.OffY + ABlock.Y1 > ATc.Height()) return;
  const TCompParams& P = ATc.Params;
  // Bits used of the style: 1 bypass, 2 context reset after each pass, 8 vertically causal
  // contexts, 32 segmentation symbols. Bit 4 already took effect when the packets were split into
  // segments.
  const int32_t style = P.CbStyle;
  T1.Setup(w, h, ABand.Kind, (style & 8) != 0);
  // First plane that carries data: with Mb 9 and 3 missing planes it is 5. A negative value means
  // that nothing is decoded, and passes beyond plane 0 are dropped.
  int32_t p = ABand.Mb - 1 - ABlock.ZeroBp;
  int32_t pass = 0;
  const bool bypass = (style & 1) != 0;
  for (size_t j = 0; j < ABlock.SegData.size() && p >= 0; ++j) {
    const TBytes& seg = ABlock.SegData[j];
    // Segments never mix raw and arithmetic passes; both readers start on the segment.
    T1.RawInit(seg);
    T1.Mq.Init(seg, 0, static_cast<int64_t>(seg.size()));
    for (int32_t k = 0; k < ABlock.SegPasses[j] && p >= 0; ++k) {
      // The first pass is a cleanup, followed by rounds of three: pass 1 is significance, pass 2
      // refinement and pass 3 cleanup.
      const int32_t type = pass == 0 ? 2 : (pass - 1) % 3;  // 0 SPP, 1 MRP, 2 cleanup
      // Matches the split in SegmentPasses: passes 10 and 11 are raw and pass 12 is arithmetic.
      const bool raw = bypass && pass >= 10 && type != 2;
      // Higher planes do not fit the 32-bit magnitudes; their passes are counted but not decoded.
      if (p <= 30) {
        if (type == 0) T1.Spp(p, raw);
        else if (type == 1) T1.Mrp(p, raw);
        else T1.Cp(p, (style & 32) != 0);
      }
      // A cleanup pass completes its plane, so the next pass belongs to the one below.
      if (type == 2) --p;
      ++pass;
      if (style & 2) T1.ResetCtx();
    }
  }

  const int32_t roi = P.RoiShift;
  const size_t stride = static_cast<size_t>(ATc.Width());
  for (int32_t y = 0; y < h; ++y) {
    const size_t rowAt = static_cast<size_t>(ABand.OffX + ABlock.X0) +
                         static_cast<size_t>(ABand.OffY + ABlock.Y0 + y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = T1.Idx(x, y);
      int64_t m = T1.Mag[i];
      if (m == 0) continue;
      // Coefficients in the region of interest were scaled above all others, so their size alone
      // identifies them. With a shift of 4, 80 becomes 5 while 9 stays as it is.
      if (roi > 0 && roi < 31 && m >= (int64_t{1} << roi)) m >>= roi;
      const bool neg = (T1.Flags[i] & kNeg) != 0;
      if (P.Reversible) {
        int64_t v = P.QStyle != 0 ? RoundHalfEven(static_cast<double>(m) * ABand.StepSize) : m;
        // Limited before the sign is applied, so the negated value fits 32 bits too.
        v = std::clamp<int64_t>(v, 0, INT32_MAX);
        ATc.Data[rowAt + x] = static_cast<int32_t>(neg ? -v : v);
      } else {
        double v = static_cast<double>(m);
        const int32_t lp = T1.LowPlane[i];
        // Adds half of the range left open by undecoded planes: stopping at plane 3 leaves 8
        // possible values, so 4 is added. Zero coefficients have been skipped above and stay zero.
        if (lp > 0) v += std::ldexp(1.0, lp - 1);
        if (neg) v = -v;
        // The limit is within the range of float, so the conversion cannot overflow.
        ATc.DataF[rowAt + x] = static_cast<float>(std::clamp(v * ABand.StepSize, -1e30, 1e30));
      }
    }
  }
}

void DecodeBlocks(TTileComp& ATc, TT1& T1) {
  // The arrays start at zero, so blocks without data add nothing to the transform. Bands of a
  // precinct and of its resolution have the same order and share the index b.
  const size_t n = static_cast<size_t>(ATc.Width()) * static_cast<size_t>(ATc.Height());
  if (ATc.Params.Reversible) ATc.Data.assign(n, 0); else ATc.DataF.assign(n, 0.0f);
  for (TResolution& res : ATc.Res)
    for (TPrecinct& prec : res.Precincts)
      for (size_t b = 0; b < prec.Bands.size(); ++b)
        for (const TCodeBlock& cb : prec.Bands[b].Blocks) DecodeCodeBlock(ATc, res.Bands[b], cb, T1);
}

}  // namespace zef::pdf::jpx

// ---------------------------------------------------------------------------------------
// Sample reconstruction: inverse wavelet transform, component transform, level shift

namespace zef::pdf::jpx {

namespace {

// Scaling factor and lifting coefficients of the 9-7 filter in the analysis direction; the
// synthesis applies the coefficients negated and in reverse order.
constexpr double kK97 = 1.230174104914001;
constexpr double kAlpha97 = -1.586134342059924;
constexpr double kBeta97 = -0.052980118572961;
constexpr double kGamma97 = 0.882911075530934;
constexpr double kDelta97 = 0.443506852043971;

// The neighbour of n in direction -1 / +1 on [0, len) with whole-sample symmetric
// extension (len >= 2).
inline int32_t Prev(int32_t n) { return n == 0 ? 1 : n - 1; }
// At the end the signal is mirrored around its last sample: with length 5 the neighbour after 4 is
// 3, just as Prev gives 1 for 0.
inline int32_t Next(int32_t n, int32_t len) { return n + 1 >= len ? n - 1 : n + 1; }

}  // namespace

// One-dimensional 5-3 synthesis of X[0 .. I1 - I0), element n at position n - I0.
void Synth53(int32_t* X, int64_t I0, int64_t I1) {
  const int32_t len = static_cast<int32_t>(I1 - I0);
  if (len <= 0) return;
  // Low-pass values belong to even indices and high-pass values to odd ones, counted from the
  // band's origin and not from the start of the array.
  const int32_t par = static_cast<int32_t>(I0 & 1);  // position k holds index I0 + k
  if (len == 1) {
    // A single sample at an odd index is a high-pass value, which the transform stores doubled.
    if (par) X[0] /= 2;
    return;
  }
  // Even samples are restored first, because the odd ones are predicted from their final values.
  // From index 0, the pair 10, 2 gives 10 - (6 >> 2) = 9 and then 2 + (18 >> 1) = 11. The sums are
  // formed in 64 bits so that extreme values cannot overflow.
  for (int32_t k = par; k < len; k += 2)  // even indices
    X[k] = static_cast<int32_t>(X[k] - ((int64_t{X[Prev(k)]} + X[Next(k, len)] + 2) >> 2));
  for (int32_t k = 1 - par; k < len; k += 2)  // odd indices
    X[k] = static_cast<int32_t>(X[k] + ((int64_t{X[Prev(k)]} + X[Next(k, len)]) >> 1));
}

void Synth97(float* X, int64_t I0, int64_t I1) {
  const int32_t len = static_cast<int32_t>(I1 - I0);
  if (len <= 0) return;
  const int32_t par = static_cast<int32_t>(I0 & 1);
  if (len == 1) {
    if (par) X[0] = X[0] / 2;
    return;
  }
  // Undoes the scaling before the lifting steps, in which both kinds of sample are combined.
  for (int32_t k = par; k < len; k += 2) X[k] = static_cast<float>(X[k] * kK97);
  for (int32_t k = 1 - par; k < len; k += 2) X[k] = static_cast<float>(X[k] / kK97);
  auto lift = [&](int32_t start, double c) {
    for (int32_t k = start; k < len; k += 2)
      X[k] = static_cast<float>(X[k] + c * (static_cast<double>(X[Prev(k)]) + X[Next(k, len)]));
  };
  // The order is fixed, as each step takes back one step of the analysis. A step changes samples
  // of one parity and reads those of the other, so it can work in place.
  lift(par, -kDelta97);
  lift(1 - par, -kGamma97);
  lift(par, -kBeta97);
  lift(1 - par, -kAlpha97);
}

namespace {

// Vertical synthesis over whole rows: row k (at img + k * stride) holds index I0 + k.
void Synth53Rows(int32_t* img, int32_t w, size_t stride, int64_t I0, int64_t I1) {
  // Gives the same result as Synth53 on every column, but goes row by row so that memory is read
  // in sequence.
  const int32_t len = static_cast<int32_t>(I1 - I0);
  if (len <= 0 || w <= 0) return;
  const int32_t par = static_cast<int32_t>(I0 & 1);
  auto row = [&](int32_t k) { return img + static_cast<size_t>(k) * stride; };
  if (len == 1) {
    if (par)
      for (int32_t x = 0; x < w; ++x) img[x] /= 2;
    return;
  }
  // Even rows first, as in Synth53, since the odd rows need the finished ones.
  for (int32_t k = par; k < len; k += 2) {
    int32_t* r = row(k);
    const int32_t* a = row(Prev(k));
    const int32_t* b = row(Next(k, len));
    for (int32_t x = 0; x < w; ++x) r[x] = static_cast<int32_t>(r[x] - ((int64_t{a[x]} + b[x] + 2) >> 2));
  }
  for (int32_t k = 1 - par; k < len; k += 2) {
    int32_t* r = row(k);
    const int32_t* a = row(Prev(k));
    const int32_t* b = row(Next(k, len));
    for (int32_t x = 0; x < w; ++x) r[x] = static_cast<int32_t>(r[x] + ((int64_t{a[x]} + b[x]) >> 1));
  }
}

void Synth97Rows(float* img, int32_t w, size_t stride, int64_t I0, int64_t I1) {
  const int32_t len = static_cast<int32_t>(I1 - I0);
  if (len <= 0 || w <= 0) return;
  const int32_t par = static_cast<int32_t>(I0 & 1);
  auto row = [&](int32_t k) { return img + static_cast<size_t>(k) * stride; };
  if (len == 1) {
    if (par)
      for (int32_t x = 0; x < w; ++x) img[x] = img[x] / 2;
    return;
  }
  for (int32_t k = 0; k < len; ++k) {
    // k has the parity of par exactly when I0 + k is even, that is, for low-pass rows.
    const double f = ((k & 1) == par) ? kK97 : 1.0 / kK97;
    float* r = row(k);
    for (int32_t x = 0; x < w; ++x) r[x] = static_cast<float>(r[x] * f);
  }
  auto lift = [&](int32_t start, double c) {
    for (int32_t k = start; k < len; k += 2) {
      float* r = row(k);
      const float* a = row(Prev(k));
      const float* b = row(Next(k, len));
      for (int32_t x = 0; x < w; ++x) r[x] = static_cast<float>(r[x] + c * (static_cast<double>(a[x]) + b[x]));
    }
  };
  lift(par, -kDelta97);
  lift(1 - par, -kGamma97);
  lift(par, -kBeta97);
  lift(1 - par, -kAlpha97);
}

// These overloads choose the filter by sample type, so the templates below serve both: int32_t
// means 5-3 and float means 9-7.
inline void Synth1(int32_t* X, int64_t I0, int64_t I1) { Synth53(X, I0, I1); }
inline void Synth1(float* X, int64_t I0, int64_t I1) { Synth97(X, I0, I1); }
inline void SynthRows(int32_t* X, int32_t w, size_t stride, int64_t I0, int64_t I1) { Synth53Rows(X, w, stride, I0, I1); }
inline void SynthRows(float* X, int32_t w, size_t stride, int64_t I0, int64_t I1) { Synth97Rows(X, w, stride, I0, I1); }

// One level of 2D synthesis in place: the region [0, rw) x [0, rh) of img holds the lower
// resolution at its top left (lw x lh) with HL, LH and HH beside and below it. Rows are
// interleaved (2D_INTERLEAVE) and synthesised horizontally through tmp, then rows are
// interleaved back and synthesised vertically.
template <typename T>
void SynthLevel(T* img, size_t stride, const TResolution& res, int32_t lw, int32_t lh, std::vector<T>& tmp) {
  const int32_t rw = static_cast<int32_t>(res.X1 - res.X0), rh = static_cast<int32_t>(res.Y1 - res.Y0);
  if (rw <= 0 || rh <= 0) return;
  // If the region starts at an odd coordinate, its first column or row is a high-pass one.
  const int32_t px = static_cast<int32_t>(res.X0 & 1), py = static_cast<int32_t>(res.Y0 & 1);
  const size_t need = static_cast<size_t>(rw) * static_cast<size_t>(rh);
  if (tmp.size() < need) {
    // Cleared first so that a reallocation does not copy old contents.
    tmp.clear();
    tmp.resize(need);
  }
  for (int32_t y = 0; y < rh; ++y) {
    const T* src = img + static_cast<size_t>(y) * stride;
    T* dst = tmp.data() + static_cast<size_t>(y) * static_cast<size_t>(rw);
    // For 5 columns from coordinate 0 with 3 low-pass ones, these go to 0, 2 and 4, and the next
    // loop fills 1 and 3. The second condition keeps the writes inside the row.
    for (int32_t k = 0; k < lw && 2 * k + px < rw; ++k) dst[2 * k + px] = src[k];
    for (int32_t k = 0; lw + k < rw && 2 * k + 1 - px < rw; ++k) dst[2 * k + 1 - px] = src[lw + k];
    Synth1(dst, res.X0, res.X1);
  }
  // The rows return from tmp to their interleaved places. Doing this within img would overwrite
  // rows that are still to be moved.
  for (int32_t k = 0; k < lh && 2 * k + py < rh; ++k)
    std::copy_n(tmp.data() + static_cast<size_t>(k) * rw, rw, img + static_cast<size_t>(2 * k + py) * stride);
  for (int32_t k = 0; lh + k < rh && 2 * k + 1 - py < rh; ++k)
    std::copy_n(tmp.data() + static_cast<size_t>(lh + k) * rw, rw, img + static_cast<size_t>(2 * k + 1 - py) * stride);
  SynthRows(img, rw, stride, res.Y0, res.Y1);
}

template <typename T>
void InverseDwtT(TTileComp& ATc, std::vector<T>& img, std::vector<T>& tmp) {
  const int32_t w = ATc.Width(), h = ATc.Height();
  if (w <= 0 || h <= 0 || img.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
  // Must run from the lowest resolution upwards, because each result is the low-pass part of the
  // next level.
  for (size_t r = 1; r < ATc.Res.size(); ++r) {
    const TResolution& lower = ATc.Res[r - 1];
    SynthLevel(img.data(), static_cast<size_t>(w), ATc.Res[r], static_cast<int32_t>(lower.X1 - lower.X0),
               static_cast<int32_t>(lower.Y1 - lower.Y0), tmp);
  }
}

}  // namespace

// AScratchI / AScratchF: work rows kept between calls, so that their memory is reused.
void InverseDwt(TTileComp& ATc, std::vector<int32_t>& AScratchI, std::vector<float>& AScratchF) {
  if (ATc.Params.Reversible) InverseDwtT(ATc, ATc.Data, AScratchI); else InverseDwtT(ATc, ATc.DataF, AScratchF);
}

}  // namespace zef::pdf::jpx

// Undoes the component transform, then shifts the samples to unsigned range, clips them and copies
// them to their place in FOut. The two coordinate parameters are not used.
void TJpxDecoder::StoreTile(std::vector<TTileComp>& ATileComps, const TTileInfo& ATile, int64_t, int64_t) {
  const size_t nc = ATileComps.size();
  if (ATile.Mct == 1 && nc > 2) {
    TTileComp &a = ATileComps[0], &b = ATileComps[1], &c = ATileComps[2];
    // The colour transform combines samples at equal positions, so it is skipped unless the three
    // components agree in size and filter type.
    const bool same = a.Width() == b.Width() && a.Width() == c.Width() && a.Height() == b.Height() &&
                      a.Height() == c.Height();
    const size_t n = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height());
    if (same && a.Params.Reversible && b.Params.Reversible && c.Params.Reversible && a.Data.size() == n &&
        b.Data.size() == n && c.Data.size() == n) {
      int32_t *y0 = a.Data.data(), *y1 = b.Data.data(), *y2 = c.Data.data();
      for (size_t i = 0; i < n; ++i) {
        // Reversible transform: green has to come first, as the other two are differences to it.
        // 100, 8 and -4 give green 100 - (4 >> 2) = 99, red 95 and blue 107.
        const int64_t g = y0[i] - ((int64_t{y1[i]} + y2[i]) >> 2);
        const int64_t r = y2[i] + g, bl = y1[i] + g;
        y0[i] = static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
        y1[i] = static_cast<int32_t>(std::clamp<int64_t>(g, INT32_MIN, INT32_MAX));
        y2[i] = static_cast<int32_t>(std::clamp<int64_t>(bl, INT32_MIN, INT32_MAX));
      }
    } else if (same && !a.Params.Reversible && !b.Params.Reversible && !c.Params.Reversible &&
               a.DataF.size() == n && b.DataF.size() == n && c.DataF.size() == n) {
      float *y0 = a.DataF.data(), *y1 = b.DataF.data(), *y2 = c.DataF.data();
      for (size_t i = 0; i < n; ++i) {
        const double y = y0[i], cb = y1[i], cr = y2[i];
        // All three inputs were copied to locals beforehand, because these lines overwrite them.
        y0[i] = static_cast<float>(y + 1.402 * cr);
        y1[i] = static_cast<float>(y - 0.34413 * cb - 0.71414 * cr);
        y2[i] = static_cast<float>(y + 1.772 * cb);
      }
    }
  }
  for (size_t ci = 0; ci < nc; ++ci) {
    const TTileComp& tc = ATileComps[ci];
    const TComp& comp = FComps[ci];
    // Half the value range: 128 for 8 bits, so a coefficient of 0 becomes mid-grey and -128
    // becomes 0. It is added for signed components as well, and FOut holds no negative values.
    const int64_t shift = int64_t{1} << (comp.Depth - 1);
    const int64_t maxv = std::min<int64_t>((int64_t{1} << comp.Depth) - 1, INT32_MAX);
    // Image origin in component samples; tile positions count from the grid's origin and are moved
    // by it.
    const int64_t ox = CeilDiv(FXO, comp.Dx), oy = CeilDiv(FYO, comp.Dy);
    const int32_t w = tc.Width(), h = tc.Height();
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    const bool hasI = tc.Data.size() == n && n > 0, hasF = tc.DataF.size() == n && n > 0;
    std::vector<int32_t>& out = FOut[ci];
    const int64_t ow = FOutW[ci], oh = FOutH[ci];
    for (int32_t j = 0; j < h; ++j) {
      const int64_t y = tc.Y0 + j - oy;
      if (y < 0 || y >= oh) continue;
      int64_t xs = tc.X0 - ox;
      for (int32_t i = 0; i < w; ++i) {
        const int64_t x = xs + i;
        if (x < 0 || x >= ow) continue;
        const size_t k = static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i);
        int64_t v = 0;
        if (hasI) {
          v = tc.Data[k];
        } else if (hasF) {
          double f = tc.DataF[k];
          // Rounding such values to an integer would be undefined. NaN fails both comparisons and
          // ends up at the lower limit.
          if (!(f > -1e15 && f < 1e15)) f = f > 0 ? 1e15 : -1e15;  // also NaN
          v = std::llrint(f);
        }
        v = std::clamp<int64_t>(v + shift, 0, maxv);
        out[static_cast<size_t>(y * ow + x)] = static_cast<int32_t>(v);
      }
    }
  }
}

void TJpxDecoder::DecodeTile(int32_t ATile) {
  // Tiles are numbered row by row: with 4 columns, tile 5 is in column 1 of row 1.
  const int64_t p = ATile % FTilesX, q = ATile / FTilesX;
  // Outer tiles are clipped to the image area, which may begin or end inside them.
  const int64_t tx0 = std::max(FXTO + p * FXT, FXO), ty0 = std::max(FYTO + q * FYT, FYO);
  const int64_t tx1 = std::min(FXTO + (p + 1) * FXT, FXsiz), ty1 = std::min(FYTO + (q + 1) * FYT, FYsiz);
  if (tx1 <= tx0 || ty1 <= ty0) return;
  TTileInfo& tile = FTiles[ATile];
  const std::vector<TCompParams>& params = tile.Params.empty() ? FParams : tile.Params;
  std::vector<TTileComp> comps(FComps.size());
  // One budget for the components of this tile; the next tile starts with a full one.
  int64_t budget = kMaxTileStructures;
  for (size_t c = 0; c < comps.size(); ++c) {
    comps[c].Params = params[c];
    BuildTileComp(comps[c], static_cast<int32_t>(c), tx0, ty0, tx1, ty1, budget);
  }
  // A tile without data keeps zero coefficients and so comes out as a flat area at half the range.
  if (!tile.Data.empty()) DecodePackets(ATile, comps);
  // Working memory for the loop below, kept from component to component.
  TT1 t1;
  std::vector<int32_t> scratchI;
  std::vector<float> scratchF;
  for (TTileComp& tc : comps) {
    DecodeBlocks(tc, t1);
    InverseDwt(tc, scratchI, scratchF);
  }
  StoreTile(comps, tile, tx0, ty0);
}

void TJpxDecoder::Decode() {
  ParseHeaders();
  // Checked before any plane or tile structure is allocated, as headers of a few bytes can claim a
  // huge image.
  const int64_t imgW = FXsiz - FXO, imgH = FYsiz - FYO;
  if (!CheckedProduct({imgW, imgH}, kMaxImagePixels))
    Fail("JPEG 2000: Bild zu groß");
  const size_t nc = FComps.size();
  FOut.assign(nc, {});
  FOutW.assign(nc, 0);
  FOutH.assign(nc, 0);
  int64_t total = 0;
  for (size_t c = 0; c < nc; ++c) {
    const TComp& comp = FComps[c];
    // Component size from the rounded edges, which fits the tile bounds in BuildTileComp: columns
    // 1 to 5 with subsampling 2 give 3 - 1 = 2 samples.
    const int64_t w = CeilDiv(FXsiz, comp.Dx) - CeilDiv(FXO, comp.Dx);
    const int64_t h = CeilDiv(FYsiz, comp.Dy) - CeilDiv(FYO, comp.Dy);
    const std::optional<int64_t> samples = CheckedProduct({w, h}, 400'000'000);
    if (!samples || !CheckedAdd(total, *samples, total) || total > kMaxTotalSamples) Fail("JPEG 2000: Bild zu groß");
    FOutW[c] = static_cast<int32_t>(w);
    FOutH[c] = static_cast<int32_t>(h);
  }
  // A loop of its own, so that memory is requested only after the total of all components has
  // passed the check.
  for (size_t c = 0; c < nc; ++c)
    FOut[c].assign(static_cast<size_t>(FOutW[c]) * static_cast<size_t>(FOutH[c]), 0);
  for (int32_t t = 0; t < static_cast<int32_t>(FTiles.size()); ++t) DecodeTile(t);
}

// ---------------------------------------------------------------------------------------
// JP2 container and the decoded image

namespace {

// Nested JP2 header boxes deeper than this are an attack, not a file.
constexpr int32_t kMaxBoxDepth = 8;
// Palette and component mapping sizes that an image can use.
constexpr int32_t kMaxOutputPlanes = 64;

// What the container adds to the code-stream. Fields keep these defaults if their box is absent.
struct TJp2Info {
  TBytes Codestream;
  int32_t EnumCs = 0;
  TBytes Icc;
  // Indexed by row, then by column; PalDepth holds the bits per column.
  std::vector<std::vector<int64_t>> Palette;
  std::vector<int32_t> PalDepth;
  // Parallel lists with one entry per output channel: source component, mapping type and palette
  // column.
  std::vector<int32_t> CmapComp, CmapType, CmapCol;
  int32_t AlphaChannel = -1;
};

// Reads without a range check, so callers make sure that the bytes exist.
uint32_t Be32(std::span<const uint8_t> d, int64_t p) {
  return (uint32_t{d[p]} << 24) | (uint32_t{d[p + 1]} << 16) | (uint32_t{d[p + 2]} << 8) | d[p + 3];
}
uint32_t Be16(std::span<const uint8_t> d, int64_t p) { return (uint32_t{d[p]} << 8) | d[p + 1]; }

// Walks over the boxes between Start and Stop and collects the ones needed, entering the header
// box recursively. Unknown boxes are skipped.
void ReadBoxes(std::span<const uint8_t> Data, int64_t Start, int64_t Stop, TJp2Info& Info, int32_t ADepth = 0) {
  int64_t p = Start;
  while (p + 8 <= Stop) {
    int64_t len = Be32(Data, p);
    int64_t header = 8;
    // Points at four characters without a terminating zero, hence the comparison by memcmp.
    const char* type = reinterpret_cast<const char*>(Data.data() + p + 4);
    // Length 1 announces an extended length field, which makes the header 16 bytes long. Length 0
    // means that the box reaches to the end of its parent.
    if (len == 1) {
      if (p + 16 > Stop) return;
      len = Be32(Data, p + 12);
      header = 16;
    } else if (len == 0) {
      len = Stop - p;
    }
    // An impossible length is cut to the remaining range. That range holds at least the header, so
    // the contents never have negative size and p always advances.
    if (len < header || p + len > Stop) len = Stop - p;
    const int64_t c = p + header;
    const int64_t n = len - header;
    const int64_t end = p + len;
    auto is = [&](const char* t) { return std::memcmp(type, t, 4) == 0; };
    if (is("jp2h")) {
      if (ADepth < kMaxBoxDepth) ReadBoxes(Data, c, end, Info, ADepth + 1);
    } else if (is("jp2c")) {
      Info.Codestream.assign(Data.begin() + c, Data.begin() + end);
    } else if (is("colr")) {
      // The first colour box that supplied a code or a profile wins, and later ones are ignored.
      if (Info.EnumCs == 0 && Info.Icc.empty() && n > 2) {
        const uint8_t method = Data[c];
        if (method == 1) {
          // The code follows three bytes of method, precedence and approximation, so 7 bytes are
          // needed.
          if (n > 6) Info.EnumCs = static_cast<int32_t>(Be32(Data, c + 3));
        } else if (method == 2 || method == 3) {
          Info.Icc.assign(Data.begin() + c + 3, Data.begin() + end);
        }
      }
    } else if (is("pclr")) {
      if (n >= 3) {
        const int32_t rows = static_cast<int32_t>(Be16(Data, c));
        const int32_t cols = Data[c + 2];
        Info.Palette.clear();
        Info.PalDepth.assign(cols, 1);
        // Stored less one, with the sign in the top bit, as in SIZ.
        for (int32_t j = 0; j < cols && c + 3 + j < end; ++j) Info.PalDepth[j] = (Data[c + 3 + j] & 0x7F) + 1;
        int64_t q = c + 3 + cols;
        // Rows past the box's end are left out rather than invented.
        for (int32_t r = 0; r < rows && q < end; ++r) {
          std::vector<int64_t> row(cols, 0);
          for (int32_t j = 0; j < cols; ++j) {
            // Entries take whole bytes: a column of 12 bits uses 2.
            const int32_t nb = (Info.PalDepth[j] + 7) / 8;
            uint64_t v = 0;
            for (int32_t b = 0; b < nb; ++b, ++q)
              if (q < end) v = (v << 8) | Data[q];
            row[j] = static_cast<int64_t>(v & 0x7FFFFFFFFFLL);
          }
          Info.Palette.push_back(std::move(row));
        }
      }
    } else if (is("cmap")) {
      Info.CmapComp.clear();
      Info.CmapType.clear();
      Info.CmapCol.clear();
      // Four bytes per entry: two for the component, one for the type and one for the column.
      for (int64_t e = 0; e < n / 4; ++e) {
        const int64_t q = c + 4 * e;
        Info.CmapComp.push_back(static_cast<int32_t>(Be16(Data, q)));
        Info.CmapType.push_back(Data[q + 2]);
        Info.CmapCol.push_back(Data[q + 3]);
      }
    } else if (is("cdef")) {
      if (n >= 2) {
        const int64_t count = Be16(Data, c);
        // Entries of 6 bytes follow the two-byte count, each with channel number, type and
        // association. The condition asks for a complete entry.
        for (int64_t i = 0; i < count && c + 8 + 6 * i <= end; ++i) {
          const uint32_t type = Be16(Data, c + 4 + 6 * i);
          // Types 1 and 2 both describe opacity; if several channels do, the last one is used.
          if (type == 1 || type == 2) Info.AlphaChannel = static_cast<int32_t>(Be16(Data, c + 2 + 6 * i));
        }
      }
    }
    p = end;
  }
}

// One plane of the output image: a code-stream component, possibly through a palette column.
struct TPlane {
  int32_t Comp = 0;
  int32_t PalCol = -1;  // -1: the component's own values
  int32_t Depth = 8;
};

}  // namespace

TpdfJpxImage DecodeJpxImage(std::span<const uint8_t> Data) try {
  TJp2Info info;
  std::span<const uint8_t> cs = Data;
  // A 12-byte signature box marks the container. Anything else is taken as a bare code-stream,
  // which ParseHeaders then checks for its start marker.
  if (Data.size() >= 12 && Be32(Data, 0) == 12 && Data[4] == 'j' && Data[5] == 'P') {
    ReadBoxes(Data, 0, static_cast<int64_t>(Data.size()), info);
    if (info.Codestream.empty()) throw EpdfJpxError("JPEG 2000: kein Codestream (jp2c)");
    // From here on the span refers to info, which therefore has to live as long as the decoder.
    cs = info.Codestream;
  }
  TJpxDecoder dec(cs);
  dec.Decode();
  const int64_t W = dec.FXsiz - dec.FXO, H = dec.FYsiz - dec.FYO;

  std::vector<TPlane> planes;
  for (size_t c = 0; c < dec.FComps.size(); ++c)
    planes.push_back({static_cast<int32_t>(c), -1, dec.FComps[c].Depth});
  const int32_t palRows = static_cast<int32_t>(info.Palette.size());
  // A palette takes effect only together with a component mapping, which says where its columns
  // go.
  if (!info.Palette.empty() && !info.CmapComp.empty()) {
    std::vector<TPlane> mapped;
    for (size_t i = 0; i < info.CmapComp.size(); ++i) {
      const int32_t src = info.CmapComp[i];
      // A mapping to a component or palette column that does not exist is invalid.
      if (src < 0 || src >= static_cast<int32_t>(planes.size())) throw EpdfJpxError("JPEG 2000: ungültige Komponente");
      if (info.CmapType[i] == 1) {
        const int32_t col = info.CmapCol[i];
        if (col >= static_cast<int32_t>(info.PalDepth.size())) throw EpdfJpxError("JPEG 2000: ungültige Komponente");
        // The depth now comes from the palette column, because the component itself merely
        // supplies indices.
        mapped.push_back({planes[src].Comp, col, info.PalDepth[col]});
      } else {
        mapped.push_back(planes[src]);
      }
    }
    planes = std::move(mapped);
  }
  if (!CheckedProduct({static_cast<int64_t>(planes.size()), W, H}, kMaxTotalSamples) ||
      (planes.size() > static_cast<size_t>(kMaxOutputPlanes) && !info.CmapComp.empty()))
    throw EpdfJpxError("JPEG 2000: Bild zu groß");

  int32_t alpha = -1;
  if (info.AlphaChannel >= 0 && info.AlphaChannel < static_cast<int32_t>(planes.size()) && planes.size() > 1)
    alpha = info.AlphaChannel;
  // Colour channels per pixel. An alpha plane goes to img.Alpha and is not counted; a lone plane
  // is never treated as alpha.
  const int32_t k = static_cast<int32_t>(planes.size()) - (alpha >= 0 ? 1 : 0);

  TpdfJpxImage img;
  img.Width = static_cast<int32_t>(W);
  img.Height = static_cast<int32_t>(H);
  img.Components = k;
  img.IccProfile = info.Icc;
  // Describes the source data; the samples delivered always have 8 bits.
  img.BitDepth = planes.empty() ? 0 : planes[0].Depth;
  // A known enumerated colour space decides; otherwise the number of colour channels does, and an
  // unusual number leaves the name empty.
  switch (info.EnumCs) {
    case 12: img.ColorSpace = "DeviceCMYK"; break;
    case 16:
    case 18: img.ColorSpace = "DeviceRGB"; break;
    case 17: img.ColorSpace = "DeviceGray"; break;
    default: img.ColorSpace = k == 1 ? "DeviceGray" : k == 3 ? "DeviceRGB" : k == 4 ? "DeviceCMYK" : ""; break;
  }
  // If the first tile used the code-stream's own component transform, StoreTile has already
  // produced RGB, and converting again would distort the colours.
  const bool sycc = info.EnumCs == 18 && k > 2 && !dec.FTiles.empty() && dec.FTiles[0].Mct == 0;

  img.Samples.assign(static_cast<size_t>(W * H) * static_cast<size_t>(k), 0);
  if (alpha >= 0) img.Alpha.assign(static_cast<size_t>(W * H), 0);

  // Sample repetition of subsampled components: the column of output x in component c is
  // (x + XOsiz) / Dx - ceil(XOsiz / Dx), which is x itself without subsampling.
  const size_t np = planes.size();
  std::vector<int64_t> maxv(np), colOff(np);
  std::vector<int32_t> dx(np), outW(np);
  for (size_t j = 0; j < np; ++j) {
    const TComp& comp = dec.FComps[planes[j].Comp];
    dx[j] = comp.Dx;
    colOff[j] = CeilDiv(dec.FXO, comp.Dx);
    outW[j] = dec.FOutW[planes[j].Comp];
    maxv[j] = (int64_t{1} << std::min(planes[j].Depth, 62)) - 1;
  }
  // Brings a value to 8 bits. Small depths are stretched to the full range, so 10 in 4 bits
  // becomes 170 and 1 in 1 bit becomes 255. Larger ones lose their low bits, so 4095 in 12 bits
  // becomes 255.
  auto scale = [](int64_t v, int32_t d) -> uint8_t {
    if (d == 8) return static_cast<uint8_t>(v);
    if (d < 8) return static_cast<uint8_t>(v * 255 / ((int64_t{1} << d) - 1));
    return static_cast<uint8_t>(v >> std::min(d - 8, 62));
  };
  std::vector<int64_t> px(np);
  std::vector<const int32_t*> rowPtr(np);
  for (int64_t y = 0; y < H; ++y) {
    for (size_t j = 0; j < np; ++j) {
      const int32_t c = planes[j].Comp;
      const TComp& comp = dec.FComps[c];
      const int64_t row = (y + dec.FYO) / comp.Dy - CeilDiv(dec.FYO, comp.Dy);
      // A null pointer marks a row outside the component, whose samples are then read as 0.
      rowPtr[j] = (row < 0 || row >= dec.FOutH[c])
                      ? nullptr
                      : dec.FOut[c].data() + static_cast<size_t>(row) * static_cast<size_t>(dec.FOutW[c]);
    }
    uint8_t* out = img.Samples.data() + static_cast<size_t>(y * W) * static_cast<size_t>(k);
    for (int64_t x = 0; x < W; ++x) {
      for (size_t j = 0; j < np; ++j) {
        // With subsampling 2 and no offset, output columns 4 and 5 both read column 2.
        const int64_t col = dx[j] == 1 ? x : (x + dec.FXO) / dx[j] - colOff[j];
        int64_t v = (rowPtr[j] && col >= 0 && col < outW[j]) ? rowPtr[j][col] : 0;
        if (planes[j].PalCol >= 0) {
          // Indices beyond the palette use its last row.
          const int64_t idx = std::clamp<int64_t>(v, 0, palRows - 1);
          v = info.Palette[idx][planes[j].PalCol];
        }
        px[j] = v;
      }
      if (sycc) {
        const double yy = static_cast<double>(px[0]);
        // Chroma is stored with an offset of half the range, 128 for 8 bits, which is removed
        // before the conversion.
        const double cb = static_cast<double>(px[1] - (int64_t{1} << (planes[1].Depth - 1)));
        const double cr = static_cast<double>(px[2] - (int64_t{1} << (planes[2].Depth - 1)));
        px[0] = std::clamp<int64_t>(RoundHalfEven(yy + 1.402 * cr), 0, maxv[0]);
        px[1] = std::clamp<int64_t>(RoundHalfEven(yy - 0.344136 * cb - 0.714136 * cr), 0, maxv[1]);
        px[2] = std::clamp<int64_t>(RoundHalfEven(yy + 1.772 * cb), 0, maxv[2]);
      }
      // Counts colour positions separately from j, because the alpha plane may stand between
      // colour planes and leaves no gap in the output.
      int32_t o = 0;
      for (size_t j = 0; j < np; ++j) {
        const uint8_t b = scale(std::clamp<int64_t>(px[j], 0, maxv[j]), planes[j].Depth);
        if (static_cast<int32_t>(j) == alpha) {
          img.Alpha[static_cast<size_t>(y * W + x)] = b;
        } else {
          out[static_cast<size_t>(x) * static_cast<size_t>(k) + static_cast<size_t>(o++)] = b;
        }
      }
    }
  }
  return img;
} catch (const std::logic_error&) {
  // A range check of the standard library caught a damaged field.
  throw EpdfJpxError("JPEG 2000: Daten beschädigt");
} catch (const std::overflow_error&) {
  // std::overflow_error derives from std::runtime_error, so the clause for logic errors does not
  // cover it.
  throw EpdfJpxError("JPEG 2000: Daten beschädigt");
}

// Entry point that reports damaged data by its return value. On failure, or if the result has no
// area, Image is reset so that no partial result remains. Other exceptions such as std::bad_alloc
// pass on to the caller.
bool PdfJpxDecode(std::span<const uint8_t> Data, TpdfJpxImage& Image) {
  try {
    Image = DecodeJpxImage(Data);
    if (Image.Width > 0 && Image.Height > 0) return true;
  } catch (const EpdfJpxError&) {
  }
  Image = TpdfJpxImage{};
  return false;
}
