// JBIG2 decoding. The streams are made here by a small encoder (MQ coder, generic and
// refinement regions, integer and symbol ID coding, Huffman coding with the standard
// tables); jbig2dec decodes the same streams and must agree bit for bit.
#include "pdf/image/zefPdf.Jbig2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Jbig2.Detail.h"
#include "pdf/image/zefPdf.Jpx.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/MqEncoder.h"

namespace zefPdf_Jbig2_test {

using namespace zef::pdf::jbig2;

namespace {

// ---------------------------------------------------------------------------------------
// Test bitmaps

struct TBmp {
  // D holds one byte per pixel, 0 or 1, row by row without padding: pixel (x, y) is at y * W + x.
  int W = 0, H = 0;
  std::vector<uint8_t> D;
  TBmp() = default;
  TBmp(int w, int h, uint8_t fill = 0) : W(w), H(h), D(size_t(w) * size_t(h), fill) {}
  // Reading outside the bitmap gives 0. The context functions below depend on this, since they
  // look at neighbours left of, right of and above the bitmap without testing the edges.
  int Get(int64_t x, int64_t y) const { return (x >= 0 && y >= 0 && x < W && y < H) ? D[size_t(y * W + x)] : 0; }
  // Writes outside the bitmap are dropped, so callers may draw shapes that overhang an edge.
  void Put(int64_t x, int64_t y, int v) {
    if (x >= 0 && y >= 0 && x < W && y < H) D[size_t(y * W + x)] = uint8_t(v);
  }
  bool operator==(const TBmp& o) const { return W == o.W && H == o.H && D == o.D; }
};

// A bitmap with structure (so that contexts adapt) and some noise.
TBmp Pattern(int w, int h, uint32_t seed) {
  // The generator is seeded by the caller, so the same size and seed give the same bitmap on each
  // run.
  TBmp b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Two regular shapes are mixed: blocks 3 pixels wide and 5 high, and slanted lines that
      // repeat every 11 columns. The left side of the modulo may be negative, which does no harm
      // because only the result 0 is tested.
      int v = ((x / 3 + y / 5) % 4 == 0) || ((x - 2 * y + int(seed)) % 11 == 0);
      // On average one pixel in 29 is flipped, so the coder also meets pixels that its contexts
      // predict wrongly.
      if (rng() % 29 == 0) v ^= 1;
      b.Put(x, y, v);
    }
  // a few blank and repeated rows for typical prediction
  for (int y = 2; y < h; y += 7)
    for (int x = 0; x < w; ++x) b.Put(x, y, b.Get(x, y - 1));
  // Row 4 is blanked after the copies were made, and only if the bitmap has such a row; the height
  // test sits in the loop condition.
  for (int x = 0; x < w && h > 4; ++x) b.Put(x, 4, 0);
  return b;
}

// The reference model for all drawing in these tests. The page is taken by value and the changed
// copy is returned, so calls can be nested. Operators 0 to 3 are OR, AND, XOR and XNOR; any other
// value replaces the target, including with 0 pixels of the source.
TBmp Compose(TBmp page, const TBmp& src, int ax, int ay, int op) {
  for (int y = 0; y < src.H; ++y)
    for (int x = 0; x < src.W; ++x) {
      int tx = ax + x, ty = ay + y;
      // Source pixels that fall off the page are skipped. Without this test Get would read 0 for
      // the target, and Put would drop the result anyway.
      if (tx < 0 || ty < 0 || tx >= page.W || ty >= page.H) continue;
      int s = src.Get(x, y), t = page.Get(tx, ty);
      int v = op == 0 ? (s | t) : op == 1 ? (s & t) : op == 2 ? (s ^ t) : op == 3 ? 1 - (s ^ t) : s;
      page.Put(tx, ty, v);
    }
  return page;
}

// The pixel vector is taken over as it is, so it must hold Width * Height bytes of one pixel each.
// A vector of another length makes the comparison with an expected bitmap fail.
TBmp FromImage(const TpdfJbig2Image& img) {
  TBmp b(img.Width, img.Height);
  b.D = img.Pixels;
  return b;
}

using zef::test::TMqEncoder;

// An offset from the pixel being coded: negative X is to the left, negative Y is above.
struct TAt {
  int X, Y;
};

// Collects the already coded neighbours of (x, y) into a context number: 16 bits for template 0,
// 13 for template 1 and 10 for the other two. The vector must hold four offsets for template 0 and
// one otherwise. With only the left neighbour set the result is 1. The bit order matters because
// the fixed contexts of the row flag in EncodeGeneric must meet the same pixel patterns as in the
// decoder.
uint32_t GenericContext(const TBmp& b, int x, int y, int t, const std::vector<TAt>& at) {
  auto g = [&](int dx, int dy) { return uint32_t(b.Get(x + dx, y + dy)); };
  auto a = [&](size_t i) { return g(at[i].X, at[i].Y); };
  switch (t) {
    case 0:
      return g(-1, 0) | g(-2, 0) << 1 | g(-3, 0) << 2 | g(-4, 0) << 3 | a(0) << 4 | g(2, -1) << 5 | g(1, -1) << 6 |
             g(0, -1) << 7 | g(-1, -1) << 8 | g(-2, -1) << 9 | a(1) << 10 | a(2) << 11 | g(1, -2) << 12 |
             g(0, -2) << 13 | g(-1, -2) << 14 | a(3) << 15;
    case 1:
      return g(-1, 0) | g(-2, 0) << 1 | g(-3, 0) << 2 | a(0) << 3 | g(2, -1) << 4 | g(1, -1) << 5 | g(0, -1) << 6 |
             g(-1, -1) << 7 | g(-2, -1) << 8 | g(2, -2) << 9 | g(1, -2) << 10 | g(0, -2) << 11 | g(-1, -2) << 12;
    case 2:
      return g(-1, 0) | g(-2, 0) << 1 | a(0) << 2 | g(1, -1) << 3 | g(0, -1) << 4 | g(-1, -1) << 5 | g(-2, -1) << 6 |
             g(1, -2) << 7 | g(0, -2) << 8 | g(-1, -2) << 9;
    default:
      return g(-1, 0) | g(-2, 0) << 1 | g(-3, 0) << 2 | g(-4, 0) << 3 | a(0) << 4 | g(1, -1) << 5 | g(0, -1) << 6 |
             g(-1, -1) << 7 | g(-2, -1) << 8 | g(-3, -1) << 9;
  }
}

// Generic region encoding; pixels under a set skip pixel must be 0 in b.
void EncodeGeneric(TMqEncoder& e, std::vector<uint8_t>& ctx, const TBmp& b, int t, bool tpgdon, const std::vector<TAt>& at,
                   const TBmp* skip = nullptr) {
  // One fixed context per template for the row flag. These contexts are also reached by ordinary
  // pixels, so flag and pixels share their statistics and must be coded in exactly this order.
  static const uint32_t sltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  // Only a vector that is too small is grown, and the contexts already in it keep their state.
  // This lets a symbol dictionary carry on with statistics from earlier symbols or from another
  // dictionary.
  if (ctx.size() < 65536) ctx.resize(65536, 0);
  int ltp = 0;
  for (int y = 0; y < b.H; ++y) {
    if (tpgdon) {
      bool same = true;
      // Row 0 is compared with row -1, which reads as 0, so a blank first row counts as repeated.
      // In a region of width 0 the loop does not run and every row counts as repeated.
      for (int x = 0; x < b.W && same; ++x) same = b.Get(x, y) == b.Get(x, y - 1);
      // The coded bit says whether the flag changed from the row before, not the flag itself. Rows
      // with the flags 0, 1, 1, 0 give the bits 0, 1, 0, 1.
      e.Encode(ctx[sltp[t]], int(same) ^ ltp);
      ltp = same;
      if (same) continue;
    }
    for (int x = 0; x < b.W; ++x) {
      // A skipped pixel takes no bit at all. The decoder has to know the same skip bitmap, or it
      // would lose its place in the stream.
      if (skip && skip->Get(x, y)) continue;
      e.Encode(ctx[GenericContext(b, x, y, t, at)], b.Get(x, y));
    }
  }
}

// Codes bitmap b with the help of a reference bitmap shifted by (dx, dy): pixel (x, y) of b lies
// over pixel (x - dx, y - dy) of ref. The sizes may differ, since reads outside either bitmap give
// 0. Two offsets are needed in at for template 0, and template 1 does not look at them, so the
// vector may then be empty.
void EncodeRefinement(TMqEncoder& e, std::vector<uint8_t>& ctx, const TBmp& b, int t, const TBmp& ref, int dx, int dy,
                      bool tpgron, const std::vector<TAt>& at) {
  // 8192 contexts are enough for the 13 bits of template 0; template 1 uses 10 bits. As in
  // EncodeGeneric, existing contexts are kept.
  if (ctx.size() < 8192) ctx.resize(8192, 0);
  int ltp = 0;
  // Tells whether the 3 x 3 reference pixels around the matching position all have the same value.
  // The centre value is stored in v in either case.
  auto uniform = [&](int x, int y, int& v) {
    v = ref.Get(x - dx, y - dy);
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (ref.Get(x - dx + i, y - dy + j) != v) return false;
    return true;
  };
  for (int y = 0; y < b.H; ++y) {
    if (tpgron) {
      bool typical = true;
      for (int x = 0; x < b.W && typical; ++x) {
        int v;
        // One pixel that differs from an otherwise uniform surrounding is enough to make the whole
        // row untypical. Rows whose changes all lie near edges of the reference stay typical.
        if (uniform(x, y, v) && b.Get(x, y) != v) typical = false;
      }
      // Both numbers stand for the context in which only the centre reference pixel is set: it is
      // bit 8 in template 0 and bit 7 in template 1. The bit again codes the change of the flag.
      e.Encode(ctx[t == 0 ? 256 : 128], int(typical) ^ ltp);
      ltp = typical;
    }
    for (int x = 0; x < b.W; ++x) {
      int v;
      // In a typical row the decoder can take such a pixel from the reference, so nothing is
      // written for it. The other pixels of the row are still coded.
      if (ltp && uniform(x, y, v)) continue;
      auto c = [&](int i, int j) { return uint32_t(b.Get(x + i, y + j)); };
      auto f = [&](int i, int j) { return uint32_t(ref.Get(x - dx + i, y - dy + j)); };
      uint32_t cx;
      if (t == 0)
        cx = c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(at[0].X, at[0].Y) << 3 | f(1, 1) << 4 | f(0, 1) << 5 |
             f(-1, 1) << 6 | f(1, 0) << 7 | f(0, 0) << 8 | f(-1, 0) << 9 | f(1, -1) << 10 | f(0, -1) << 11 |
             f(at[1].X, at[1].Y) << 12;
      else
        cx = c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(-1, -1) << 3 | f(1, 1) << 4 | f(0, 1) << 5 | f(1, 0) << 6 |
             f(0, 0) << 7 | f(-1, 0) << 8 | f(0, -1) << 9;
      // The first template 0 offset reads b and the second reads ref. Offsets into b must point to
      // pixels that are already decoded, because the decoder builds the same number from its
      // partial result.
      e.Encode(ctx[cx], b.Get(x, y));
    }
  }
}

// IAx: std::nullopt is OOB.
struct TIntEnc {
  // One adaptive context per path of bits read so far. Each kind of value needs its own instance,
  // and the state lives on from one value to the next.
  std::array<uint8_t, 512> Ctx{};
  void Encode(TMqEncoder& e, std::optional<int64_t> v) {
    // The leading 1 marks where the path begins, so that the paths 0 and 00 get different
    // contexts.
    int prev = 1;
    auto bit = [&](int d) {
      e.Encode(Ctx[size_t(prev)], d);
      // Up to eight bits the whole path forms the index. After that only the last eight bits are
      // kept and bit 8 is set again, so the index stays between 256 and 511 however long the value
      // is.
      prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
    };
    int s = 0;
    int64_t m = 0;
    if (!v) {
      // OOB is written as a negative zero: sign 1 and magnitude 0. A real 0 always gets sign 0, so
      // the two cannot be mixed up.
      s = 1;
    } else {
      s = *v < 0;
      m = s ? -*v : *v;
    }
    // The ranges of the magnitude, with Limit exclusive. The first range that fits is used, and
    // the value is stored less the range's offset. 19 has the sign bit 0, the prefix 10 and then
    // 19 - 4 = 15 as 1111; -5 has the sign bit 1, the prefix 10 and then 0001.
    static const struct {
      int64_t Limit;
      int Prefix, PrefixLen, Bits, Offset;
    } kRanges[] = {{4, 0, 1, 2, 0},      {20, 2, 2, 4, 4},        {84, 6, 3, 6, 20},
                   {340, 14, 4, 8, 84}, {4436, 30, 5, 12, 340}, {INT64_MAX, 31, 5, 32, 4436}};
    bit(s);
    for (const auto& r : kRanges) {
      if (m >= r.Limit) continue;
      // Prefix and value go out with the highest bit first, each bit through the context path
      // started by the sign.
      for (int i = r.PrefixLen - 1; i >= 0; --i) bit((r.Prefix >> i) & 1);
      for (int i = r.Bits - 1; i >= 0; --i) bit(int(((m - r.Offset) >> i) & 1));
      break;
    }
  }
};

// Codes symbol numbers of a fixed length, with a context for each prefix of the number. For Len 3
// the number 5, or 101, uses the contexts 1, 3 and 6. With Len 0, as for a single symbol, nothing
// is written.
struct TIdEnc {
  int Len;
  std::vector<uint8_t> Ctx;
  // The last context index is below 2^len; the vector has twice that many entries, enough to hold
  // even the value prev reaches after the last bit.
  explicit TIdEnc(int len) : Len(len), Ctx(size_t(1) << (len + 1), 0) {}
  void Encode(TMqEncoder& e, int64_t id) {
    int64_t prev = 1;
    for (int i = Len - 1; i >= 0; --i) {
      int d = int((id >> i) & 1);
      e.Encode(Ctx[size_t(prev)], d);
      prev = (prev << 1) | d;
    }
  }
};

// ---------------------------------------------------------------------------------------
// Byte and bit writers, Huffman coding with the decoder's standard tables

struct TOut {
  // Collects bytes, with numbers written high byte first. Values wider than the field are cut to
  // their low bits, which callers use to write negative coordinates.
  TBytes B;
  void U8(uint32_t v) { B.push_back(uint8_t(v)); }
  void U16(uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Add(const TBytes& b) { B.insert(B.end(), b.begin(), b.end()); }
  // Each offset takes two signed bytes, X before Y; -1 becomes 0xFF. The number of offsets is not
  // written, so the reader must know it from the template.
  void At(const std::vector<TAt>& at) {
    for (const auto& a : at) {
      U8(uint8_t(int8_t(a.X)));
      U8(uint8_t(int8_t(a.Y)));
    }
  }
};

// Packs bits into bytes with the first bit at the top. N counts the bits including padding, and B
// has (N + 7) / 8 bytes at any time.
struct TBitOut {
  TBytes B;
  int N = 0;
  void Bit(int b) {
    // A new byte is opened only when a bit is about to be written, and it starts as 0, so only set
    // bits need to be stored.
    if (N % 8 == 0) B.push_back(0);
    if (b) B.back() |= uint8_t(0x80 >> (N % 8));
    ++N;
  }
  void Bits(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(int((v >> i) & 1));
  }
  // Only the counter moves. The unused bits of the last byte are already there as 0: with N = 11
  // there are two bytes, and N becomes 16. On a byte boundary nothing changes.
  void Align() { N = (N + 7) / 8 * 8; }
  void Byte(uint8_t v) {
    Align();
    Bits(v, 8);
  }
};

// Writes v by searching the table for a line that covers it; nullopt selects the line of kind 3.
// Kind 1 reaches down from RangeLow and kind 2 reaches up, both with a 32-bit distance. Kind 0
// covers 2^RangeLen values. In standard table 1 the value 19 becomes the code 10 and then 19 - 16
// = 3 in eight bits.
void HuffPut(TBitOut& o, const THTable& t, std::optional<int64_t> v) {
  for (const THLine& l : t.Lines) {
    if (!v) {
      if (l.Kind == 3) return o.Bits(uint64_t(l.Code), l.PrefLen);
      continue;
    }
    // Lines with prefix length 0 have no code, so a value found there could not be written.
    if (l.Kind == 3 || l.PrefLen == 0) continue;
    if (l.Kind == 1 && *v <= l.RangeLow) {
      o.Bits(uint64_t(l.Code), l.PrefLen);
      return o.Bits(uint64_t(l.RangeLow - *v), 32);
    }
    if (l.Kind == 2 && *v >= l.RangeLow) {
      o.Bits(uint64_t(l.Code), l.PrefLen);
      return o.Bits(uint64_t(*v - l.RangeLow), 32);
    }
    if (l.Kind == 0 && *v >= l.RangeLow && *v < l.RangeLow + (int64_t(1) << l.RangeLen)) {
      o.Bits(uint64_t(l.Code), l.PrefLen);
      return o.Bits(uint64_t(*v - l.RangeLow), l.RangeLen);
    }
  }
  // Reached when no line fits. The failure does not stop the test, so the stream goes on without
  // this value and later checks are likely to fail as well.
  ADD_FAILURE() << "value not codable";
}

// ---------------------------------------------------------------------------------------
// Segments

TBytes Segment(uint32_t num, int type, const std::vector<uint32_t>& refs, uint32_t page, const TBytes& data,
               bool unknownLength = false) {
  // Builds a complete segment: number, flags, references, page, length and then the data. The
  // field widths depend on the segment and page numbers, so the header can be shorter or longer
  // for the same kind of segment.
  TOut o;
  o.U32(num);
  // Bit 6 announces a page number of four bytes. It must agree with the choice made further down,
  // or the decoder would read the length from the wrong place.
  o.U8(uint32_t(type) | (page > 255 ? 0x40 : 0));
  if (refs.size() <= 4) {
    // The short form has the count in the upper three bits of one byte. The five bits below, the
    // retention flags, stay 0.
    o.U8(uint32_t(refs.size()) << 5);
  } else {
    // In the long form the upper three bits are all set and the count fills the other 29. There is
    // one retention bit for each reference and one for the segment itself, so 5 references need
    // one byte and 8 need two.
    o.U32(0xE0000000u | uint32_t(refs.size()));
    for (size_t i = 0; i < refs.size() / 8 + 1; ++i) o.U8(0);
  }
  for (uint32_t r : refs) {
    // The width of a reference follows from the number of the referring segment, not from the
    // number referred to. Segment 307 writes two bytes for each reference, segment 4 only one.
    if (num <= 256)
      o.U8(r);
    else if (num <= 65536)
      o.U16(r);
    else
      o.U32(r);
  }
  if (page > 255)
    o.U32(page);
  else
    o.U8(page);
  // All bits set means that the length is not known in advance. The decoder must then find the end
  // of the region from the data itself.
  o.U32(unknownLength ? 0xFFFFFFFFu : uint32_t(data.size()));
  o.Add(data);
  return o.B;
}

TBytes PageInfo(uint32_t num, uint32_t w, uint32_t h, int defPixel = 0, uint32_t page = 1, uint32_t striping = 0) {
  TOut o;
  o.U32(w);
  o.U32(h);
  // Both resolution fields are left at 0.
  o.U32(0);
  o.U32(0);
  // combination operator overridable by regions (bit 6)
  o.U8(0x40 | (defPixel ? 4 : 0));
  // The striping word is 0 for an ordinary page. The test of unknown page height sets the top bit
  // and puts the largest stripe size below it.
  o.U16(striping);
  return Segment(num, 48, {}, page, o.B);
}

// Writes the 17 bytes that open each region segment. Negative positions wrap to large unsigned
// numbers, which the decoder must read as signed; a height of -1 becomes 0xFFFFFFFF.
void RegionInfo(TOut& o, int w, int h, int x, int y, int op) {
  o.U32(uint32_t(w));
  o.U32(uint32_t(h));
  o.U32(uint32_t(x));
  o.U32(uint32_t(y));
  o.U8(uint32_t(op));
}

// The usual offsets: four for template 0 and one for the others, at (3, -1) for template 1 and (2,
// -1) for 2 and 3.
std::vector<TAt> DefaultAt(int t) {
  if (t == 0) return {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  return {{t == 1 ? 3 : 2, -1}};
}

// The data of an arithmetic generic region. Coder and contexts are created here, so regions do not
// influence each other. The offsets in at must suit the template, since their number is fixed by
// t.
TBytes GenericRegionData(const TBmp& b, int x, int y, int op, int t, bool tpgdon, const std::vector<TAt>& at) {
  TOut o;
  RegionInfo(o, b.W, b.H, x, y, op);
  // The template is in bits 1 and 2, and bit 3 switches typical prediction on. Bit 0 stays 0, as
  // it would select MMR coding.
  o.U8(uint32_t(t << 1) | (tpgdon ? 8 : 0));
  o.At(at);
  TMqEncoder e;
  std::vector<uint8_t> ctx;
  EncodeGeneric(e, ctx, b, t, tpgdon, at);
  o.Add(e.FinishWithMarker());
  return o.B;
}

// Joins segments in the given order. The order matters: a page must come before its regions, and a
// dictionary before the text that refers to it.
TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// ---------------------------------------------------------------------------------------
// The oracle

std::optional<TBmp> ReadPbm(const std::string& path) {
  // Reads a packed PBM of type P4. Anything else, including a file that cannot be opened, gives
  // nullopt because the magic is then not found. Comment lines in the header are not understood.
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  if (magic != "P4" || !in) return std::nullopt;
  // Exactly one character separates the header from the pixels. Reading on with >> would also
  // swallow pixel bytes that happen to look like white space.
  in.get();
  TBmp b(w, h);
  const int stride = (w + 7) / 8;
  std::vector<char> row(static_cast<size_t>(stride));
  for (int y = 0; y < h; ++y) {
    in.read(row.data(), stride);
    if (!in) return std::nullopt;
    // The leftmost pixel is the top bit of each byte, and each row starts on a new byte. For a
    // width of 13 the three low bits of the second byte are padding.
    for (int x = 0; x < w; ++x) b.Put(x, y, (uint8_t(row[size_t(x / 8)]) >> (7 - x % 8)) & 1);
  }
  return b;
}

// Decodes with jbig2dec; nullopt when it fails.
std::optional<TBmp> Jbig2Dec(const TBytes& data, const TBytes& globals = {}) {
  zef::test::TTempDir dir;
  std::vector<std::string> argv = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm")};
  // The globals file must come before the page file on the command line, since the page refers to
  // its segments. Without globals only the page file is passed.
  if (!globals.empty()) {
    zef::test::WriteText(dir.File("g.jb2"), zef::test::ToString(globals));
    argv.push_back(dir.File("g.jb2"));
  }
  zef::test::WriteText(dir.File("p.jb2"), zef::test::ToString(data));
  argv.push_back(dir.File("p.jb2"));
  auto r = zef::test::RunProgram(argv);
  if (r.ExitCode != 0) {
    // A failing run is reported here with the tool's own output. A missing or cut output file only
    // gives nullopt, which callers turn into a failure by testing has_value.
    ADD_FAILURE() << "jbig2dec failed: " << r.Output;
    return std::nullopt;
  }
  return ReadPbm(dir.File("out.pbm"));
}

// Our decoder and jbig2dec must both give the expected page.
void ExpectDecodes(const TBytes& data, const TBmp& expected, const TBytes& globals = {}, bool oracle = true) {
  // JB2SEEDS=folder writes every stream in the fuzz target's input format (seeds).
  if (const char* seeds = getenv("JB2SEEDS")) {
    // The counter is shared by all tests of the process, so each stream gets its own file name.
    static int n = 0;
    // Two bytes give the length of the globals, high byte first. The globals and the page data
    // follow, so the three parts can be separated again.
    TBytes seed = {uint8_t(globals.size() >> 8), uint8_t(globals.size())};
    seed = Cat({seed, globals, data});
    zef::test::WriteText(std::string(seeds) + "/seed" + std::to_string(++n), zef::test::ToString(seed));
  }
  // This comparison needs no outside tool and is made for all callers, including those that pass
  // oracle as false.
  TBmp ours = FromImage(PdfJbig2Decode(data, globals));
  EXPECT_TRUE(ours == expected) << "our decoder differs from the encoded page";
  if (!oracle) return;
  ZEF_REQUIRE_TOOLS("jbig2dec");
  auto theirs = Jbig2Dec(data, globals);
  // A fatal assertion ends only this function. The calling test goes on with its next case.
  ASSERT_TRUE(theirs.has_value());
  EXPECT_TRUE(*theirs == ours) << "jbig2dec differs from our decoder";
  // With JB2SHOW set, differing pages are printed side by side: our result on the left, that of
  // jbig2dec on the right.
  if (getenv("JB2SHOW") && !(*theirs == ours))
    for (int y = 0; y < ours.H; ++y) {
      std::string a, b;
      for (int x = 0; x < ours.W; ++x) {
        a += ours.Get(x, y) ? '#' : '.';
        b += theirs->Get(x, y) ? '#' : '.';
      }
      printf("%s  %s\n", a.c_str(), b.c_str());
    }
}

// Runs f and returns the text of the error it throws, or an empty string when it ends normally.
// Another exception type gets a prefix, so it can never equal an expected text that starts with
// JBIG2.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EpdfJbig2Error& e) {
    return e.Message();
  } catch (const Exception& e) {
    return "other: " + e.Message();
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Building blocks

TEST(Jbig2Bits, SizeLimitsAndComposition) {
  // A bitmap without columns is valid; only negative or too large sizes are refused.
  EXPECT_NO_THROW(TBits(0, 5));
  EXPECT_EQ(Message([] { TBits(-1, 5); }), "JBIG2: ungültige Bitmapgröße");
  // 20001 x 20000 is 400,020,000 pixels. Each side alone would be harmless here, so it is the
  // product that must be tested.
  EXPECT_EQ(Message([] { TBits(20001, 20000); }), "JBIG2: ungültige Bitmapgröße");
  // A width of 2^31 does not fit a signed 32-bit number. The constructor must look at the 64-bit
  // value before any narrowing.
  EXPECT_EQ(Message([] { TBits(int64_t(1) << 31, 1); }), "JBIG2: ungültige Bitmapgröße");

  // operator table: target 1 and 0 under source 1 and 0
  struct {
    int Op, S, T, Want;
  } cases[] = {{0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}, {2, 1, 1, 0}, {2, 1, 0, 1},
               {3, 1, 1, 1}, {3, 1, 0, 0}, {3, 0, 0, 1}, {4, 0, 1, 0}, {6, 0, 1, 0}, {7, 1, 0, 1}};
  // The last three rows show that 4, 6 and 7 all let the source replace the target.
  for (const auto& c : cases) {
    TBits t(1, 1, uint8_t(c.T)), s(1, 1, uint8_t(c.S));
    t.Compose(&s, 0, 0, c.Op);
    EXPECT_EQ(t.Get(0, 0), c.Want) << "op " << c.Op << " s " << c.S << " t " << c.T;
  }
  TBits page(4, 4, 0), src(3, 3, 1);
  // At (-2, -2) only the source pixel (2, 2) lands on the page, at (0, 0), so one pixel is
  // expected.
  page.Compose(&src, -2, -2, 0);
  int set = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) set += page.Get(x, y);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(page.Get(0, 0), 1);
  // A null source must be accepted and leave the page as it is.
  page.Compose(nullptr, 0, 0, 0);

  // The cut is larger than what is left of the 3 x 3 source. Its pixel (1, 1) is source pixel (2,
  // 2), while (2, 2) would be (3, 3) and reads as 0.
  auto sub = src.SubRect(1, 1, 4, 4);
  EXPECT_EQ(sub->Get(1, 1), 1);
  EXPECT_EQ(sub->Get(2, 2), 0);
  EXPECT_EQ(sub->Get(3, 0), 0);
}

TEST(Jbig2Reader, BitsPastTheEndAreZeroBytesFail) {
  TBytes d = {0xA5};
  TReader r;
  r.Data = &d;
  // Stop is the end of the readable range, here the one byte of d.
  r.Stop = 1;
  EXPECT_EQ(r.Bits(8), 0xA5u);
  // Bit reads go on with zeros after the end, while a whole-byte read fails there. Entropy
  // decoders can therefore run a little past their data, but a cut header is noticed.
  EXPECT_EQ(r.Bits(8), 0u);
  EXPECT_EQ(Message([&] { r.U8(); }), "JBIG2: Daten zu kurz");
}

// Decodes the bit string s (with spaces for reading) through a table.
std::optional<int64_t> DecodeBits(const THTable& t, const std::string& s) {
  // The last byte is filled with zero bits. A string that is too short is thus read as if zeros
  // followed, not reported as an error.
  TBitOut o;
  for (char c : s)
    if (c == '0' || c == '1') o.Bit(c - '0');
  TReader r;
  r.Data = &o.B;
  r.Stop = int64_t(o.B.size());
  int64_t v = 0;
  // Decode returns false for the OOB line, which becomes nullopt here. It is a regular result,
  // unlike an error, which is thrown.
  if (!t.Decode(r, v)) return std::nullopt;
  return v;
}

TEST(Jbig2Huffman, StandardTables) {
  const std::string one32 = "00000000000000000000000000000001";
  const std::string three32 = "00000000000000000000000000000011";
  const std::string zero32(32, '0');
  EXPECT_EQ(DecodeBits(StandardTable(1), "0 0101"), 5);
  EXPECT_EQ(DecodeBits(StandardTable(1), "10 00000011"), 19);
  // The upper open range of table 1 starts at 65808, so a distance of 1 gives 65809.
  EXPECT_EQ(DecodeBits(StandardTable(1), "111" + one32), 65809);
  EXPECT_EQ(DecodeBits(StandardTable(2), "111111"), std::nullopt);
  EXPECT_EQ(DecodeBits(StandardTable(2), "111110" + zero32), 75);
  // The lower open range counts downwards: -257 - 3 = -260.
  EXPECT_EQ(DecodeBits(StandardTable(3), "11111111" + three32), -260);
  EXPECT_EQ(DecodeBits(StandardTable(3), "11111110 00000000"), -256);
  // Every standard table is a complete prefix code: the Kraft sum of its lines is 1.
  for (int n = 1; n <= 15; ++n) {
    double sum = 0;
    // A line of length n takes 2^-n of all bit strings, and unused lines with length 0 take
    // nothing. A sum below 1 would leave bit strings without a line, and above 1 the codes would
    // collide.
    for (const auto& l : StandardTable(n).Lines) sum += l.PrefLen ? 1.0 / double(int64_t(1) << l.PrefLen) : 0;
    EXPECT_DOUBLE_EQ(sum, 1.0) << "table B." << n;
  }
  // The first six ones are the OOB code. The remaining bits are not looked at, so no error may
  // appear.
  EXPECT_EQ(Message([] { DecodeBits(StandardTable(2), "1111111111"); }), "");
}

TEST(Jbig2Huffman, CeilLog2) {
  // The result is used as a code length: 0 or 1 symbols need no bits, 5 symbols need three.
  EXPECT_EQ(CeilLog2(0), 0);
  EXPECT_EQ(CeilLog2(1), 0);
  EXPECT_EQ(CeilLog2(2), 1);
  EXPECT_EQ(CeilLog2(5), 3);
  EXPECT_EQ(CeilLog2(7), 3);
  EXPECT_EQ(CeilLog2(8), 3);
}

// ---------------------------------------------------------------------------------------
// Generic regions

TEST(Jbig2Generic, ArithmeticTemplatesAgainstJbig2dec) {
  // Each template runs with and without typical prediction. Some cases move the adaptive pixels
  // away from their usual places, so a decoder path that assumes the default offsets cannot serve
  // all rows.
  struct {
    int Template;
    bool Tpgdon;
    std::vector<TAt> At;
  } cases[] = {
      {0, false, DefaultAt(0)},
      {0, true, DefaultAt(0)},
      {0, false, {{-3, -1}, {2, -2}, {-5, -1}, {1, -3}}},
      {1, false, DefaultAt(1)},
      {1, true, {{-4, 0}}},
      {2, false, DefaultAt(2)},
      {2, true, DefaultAt(2)},
      {3, false, DefaultAt(3)},
      {3, true, {{-6, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("template " + std::to_string(c.Template) + (c.Tpgdon ? " TPGDON" : ""));
    // 53 is not a multiple of 8, so the last byte of a packed row is only partly used. The seed
    // differs from case to case.
    TBmp region = Pattern(53, 37, uint32_t(c.Template * 7 + c.Tpgdon));
    TBytes data = Cat({PageInfo(0, 64, 48), Segment(1, 38, {}, 1, GenericRegionData(region, 5, 3, 0, c.Template, c.Tpgdon, c.At)),
                       Segment(2, 49, {}, 1, {})});
    ExpectDecodes(data, Compose(TBmp(64, 48), region, 5, 3, 0));
  }
}

TEST(Jbig2Generic, CombinationOperatorsOnAPageWithDefaultPixel) {
  for (int defPixel = 0; defPixel <= 1; ++defPixel)
    for (int op = 0; op <= 4; ++op) {
      SCOPED_TRACE("op " + std::to_string(op) + " default " + std::to_string(defPixel));
      // The first region is placed with operator 4, so inside it the default pixel is gone, while
      // outside it the default still shows. The second one therefore meets both kinds of ground.
      TBmp a = Pattern(30, 20, 1), b = Pattern(30, 20, 2);
      // the second region reaches beyond the page on the right and at the bottom
      TBytes data = Cat({PageInfo(0, 40, 30, defPixel), Segment(1, 38, {}, 1, GenericRegionData(a, 0, 0, 4, 0, false, DefaultAt(0))),
                         Segment(2, 38, {}, 1, GenericRegionData(b, 15, 12, op, 1, false, DefaultAt(1)))});
      // The second region spans columns 15 to 44 and rows 12 to 31 of a 40 x 30 page, so 5 columns
      // and 2 rows are cut off.
      TBmp want = Compose(Compose(TBmp(40, 30, uint8_t(defPixel)), a, 0, 0, 4), b, 15, 12, op);
      ExpectDecodes(data, want);
    }
}

// Typical prediction copies the row above; in a region 0 pixels wide there is no row to copy from.
TEST(Jbig2Generic, EmptyRegionsWithTypicalPrediction) {
  // A width of 0, a height of 0 and both together. With 5 rows and no columns the row flags are
  // still coded, though no pixel is.
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TBytes data = Cat({PageInfo(0, 8, 6), Segment(1, 38, {}, 1, GenericRegionData(TBmp(w, h), 1, 1, 0, 0, true, DefaultAt(0)))});
    ExpectDecodes(data, TBmp(8, 6), {}, false);
  }
}

// ---------------------------------------------------------------------------------------
// Encoders of symbol dictionaries and text regions (arithmetic coding)

namespace {

// The coding state of a text region: one integer coder for each field, the ID coder and the
// refinement contexts. A symbol dictionary keeps one such object for all its aggregated symbols,
// so their statistics carry over.
struct TTextEnc {
  explicit TTextEnc(int codeLen) : IAID(codeLen) {}
  TIntEnc IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
  TIdEnc IAID;
  std::vector<uint8_t> GrCtx;
};

// Id counts through the symbols of all referred dictionaries in order. Rdx and Rdy matter only
// together with Refined.
struct TTextInst {
  int Id = 0;
  int X = 0, Y = 0;                // top-left corner on the region
  // The bitmap is not owned and must live until encoding and drawing are done. Null means that the
  // symbol is drawn unchanged.
  const TBmp* Refined = nullptr;   // the instance bitmap when refined
  int Rdx = 0, Rdy = 0;
};

// The settings shared by the encoder, which turns them into flags, and by DrawText, which draws
// the expected result from them.
struct TTextSpec {
  int W = 0, H = 0, X = 0, Y = 0, Op = 0;
  // 0 is bottom left, 1 top left, 2 bottom right and 3 top right, as the tests for right and
  // bottom in EncodeTextInstances show.
  int RefCorner = 1;
  bool Transposed = false;
  // A strip is 2^LogStrips pixels high, or wide when transposed.
  int LogStrips = 0;
  // Stored in five bits with a sign, so it must lie between -16 and 15.
  int DsOffset = 0;
  int CombOp = 0;
  int DefPixel = 0;
  bool Refine = false;
  int RTemplate = 0;
  std::vector<TAt> RAt = {{-1, -1}, {-1, -1}};
};

// Halves and rounds down, where plain division would round towards 0: -3 gives -2, not -1. The
// refinement offset of a symbol that gets smaller depends on this.
int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Where the values of a text region go: arithmetic or Huffman coding.
enum TTextField { tfDT, tfFS, tfDS, tfIT, tfID, tfRI, tfRDW, tfRDH, tfRDX, tfRDY };
// Lets one routine, EncodeTextInstances, lay out the instances for both kinds of coding. It
// decides which values are written and in which order; the sinks decide how.
struct TTextSink {
  virtual ~TTextSink() = default;
  virtual void Int(TTextField f, std::optional<int64_t> v) = 0;
  virtual void Refine(const TBmp& ib, const TBmp& ibo, int dx, int dy) = 0;
  int64_t FirstDT = 0;  // the Huffman DT tables cannot code 0
};

// Holds references only, so the coder, the contexts and the settings must outlive it.
struct TArithSink : TTextSink {
  TArithSink(TMqEncoder& e, TTextEnc& c, const TTextSpec& s) : E(e), C(c), S(s) {}
  TMqEncoder& E;
  TTextEnc& C;
  const TTextSpec& S;
  void Int(TTextField f, std::optional<int64_t> v) override {
    // The entries follow the order of TTextField. The place of tfID is empty because symbol
    // numbers go through IAID, which codes a fixed number of bits.
    TIntEnc* d[] = {&C.IADT, &C.IAFS, &C.IADS, &C.IAIT, nullptr, &C.IARI, &C.IARDW, &C.IARDH, &C.IARDX, &C.IARDY};
    if (f == tfID)
      C.IAID.Encode(E, *v);
    else
      d[f]->Encode(E, v);
  }
  void Refine(const TBmp& ib, const TBmp& ibo, int dx, int dy) override {
    // All refined instances share GrCtx and the main coder, so their bits lie in the middle of the
    // other fields' bits.
    EncodeRefinement(E, C.GrCtx, ib, S.RTemplate, ibo, dx, dy, false, S.RAt);
  }
};

// Encodes instances as the text region procedure reads them, with an OOB closing each strip.
void EncodeTextInstances(TTextSink& out, const TTextSpec& s, const std::vector<const TBmp*>& syms,
                         const std::vector<TTextInst>& insts) {
  // Strip and Curt give the place across the writing direction: the strip's number and the offset
  // inside it. Pre and Post are the first and last pixel along the writing direction.
  struct TItem {
    TTextInst I;
    int64_t Strip, Curt, Pre, Post;
  };
  const int strips = 1 << s.LogStrips;
  const int rc = s.RefCorner;
  const bool right = rc == 2 || rc == 3, bottom = rc == 0 || rc == 2;
  std::vector<TItem> items;
  for (const auto& in : insts) {
    const TBmp& ib = in.Refined ? *in.Refined : *syms[size_t(in.Id)];
    int64_t draw, ti, pre, post;
    // Along the writing direction is x here and y when transposed. The corner cancels out in Pre
    // and Post: an instance at X = 8 that is 7 wide has Pre 8 and Post 14 for each corner. Only ti
    // really depends on it, by choosing the top or the bottom row, or the left or right column
    // when transposed.
    if (!s.Transposed) {
      draw = right ? in.X + ib.W - 1 : in.X;
      ti = bottom ? in.Y + ib.H - 1 : in.Y;
      pre = right ? ib.W - 1 : 0;
      post = right ? 0 : ib.W - 1;
    } else {
      draw = bottom ? in.Y + ib.H - 1 : in.Y;
      ti = right ? in.X + ib.W - 1 : in.X;
      pre = bottom ? ib.H - 1 : 0;
      post = bottom ? 0 : ib.H - 1;
    }
    // Rounds down for negative positions too, so that Curt is never negative. With strips of 4, ti
    // = -1 gives strip -1 and Curt -1 + 4 = 3.
    int64_t strip = ti >= 0 ? ti / strips : -((-ti + strips - 1) / strips);
    items.push_back({in, strip, ti - strip * strips, draw - pre, draw + post});
  }
  // The format needs strips in rising order, so the caller's order is lost. The picture stays the
  // same because the tests combine instances with OR or XOR, for which the order does not matter.
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.Strip != b.Strip ? a.Strip < b.Strip : a.Pre < b.Pre; });
  // The decoder starts at minus this first value. With FirstDT = 1, prevStrip is -1 and a first
  // strip 0 is coded as the difference 1; with 0 it is coded as 0.
  out.Int(tfDT, out.FirstDT);
  int64_t prevStrip = -out.FirstDT, firsts = 0;
  for (size_t i = 0; i < items.size();) {
    const int64_t strip = items[i].Strip;
    out.Int(tfDT, strip - prevStrip);
    prevStrip = strip;
    int64_t lastPost = 0;
    bool first = true;
    for (; i < items.size() && items[i].Strip == strip; ++i) {
      const TItem& it = items[i];
      if (first) {
        // The first instance of a strip is stored relative to the first one of the strip before,
        // not to the last one drawn.
        out.Int(tfFS, it.Pre - firsts);
        firsts = it.Pre;
      } else {
        // The distance from the last pixel of the previous instance, less the common offset. After
        // an instance ending at 6, one starting at 8 with DsOffset 3 is written as 8 - 6 - 3 = -1.
        out.Int(tfDS, it.Pre - lastPost - s.DsOffset);
      }
      first = false;
      // With strips one pixel high the offset is always 0, and the decoder expects no value for
      // it.
      if (strips != 1) out.Int(tfIT, it.Curt);
      out.Int(tfID, it.I.Id);
      if (s.Refine) {
        // The flag is written for each instance of a refining region, but never in a plain region.
        out.Int(tfRI, it.I.Refined ? 1 : 0);
        if (it.I.Refined) {
          const TBmp& ibo = *syms[size_t(it.I.Id)];
          const TBmp& ib = *it.I.Refined;
          out.Int(tfRDW, ib.W - ibo.W);
          out.Int(tfRDH, ib.H - ibo.H);
          out.Int(tfRDX, it.I.Rdx);
          out.Int(tfRDY, it.I.Rdy);
          // The refined bitmap is centred on the symbol before the stored shift is added. A 7 x 8
          // bitmap made from a 5 x 7 symbol with Rdx 1 and Rdy -1 gives dx = 1 + 1 = 2 and dy = 0
          // - 1 = -1.
          out.Refine(ib, ibo, int(FloorDiv2(ib.W - ibo.W) + it.I.Rdx), int(FloorDiv2(ib.H - ibo.H) + it.I.Rdy));
        }
      }
      lastPost = it.Post;
    }
    // OOB in place of a distance ends the strip. The decoder has no count per strip and would
    // otherwise go on reading instances.
    out.Int(tfDS, std::nullopt);
  }
}

void EncodeTextInstances(TMqEncoder& e, TTextEnc& c, const TTextSpec& s, const std::vector<const TBmp*>& syms,
                         const std::vector<TTextInst>& insts) {
  TArithSink sink(e, c, s);
  EncodeTextInstances(sink, s, syms, insts);
}

TBytes TextRegionArith(const TTextSpec& s, const std::vector<const TBmp*>& syms, const std::vector<TTextInst>& insts) {
  TOut o;
  RegionInfo(o, s.W, s.H, s.X, s.Y, s.Op);
  // Packs the settings into the flag word. DsOffset is cut to five bits, so -2 is stored as 30.
  // Bit 0 stays 0 for arithmetic coding.
  uint32_t flags = (s.Refine ? 2u : 0u) | uint32_t(s.LogStrips << 2) | uint32_t(s.RefCorner << 4) |
                   (s.Transposed ? 0x40u : 0u) | uint32_t(s.CombOp << 7) | uint32_t(s.DefPixel << 9) |
                   (uint32_t(s.DsOffset & 0x1F) << 10) | uint32_t(s.RTemplate << 15);
  o.U16(flags);
  // The offsets are in the stream only if refinement is on and uses template 0; template 1 has
  // fixed neighbours.
  if (s.Refine && s.RTemplate == 0) o.At(s.RAt);
  o.U32(uint32_t(insts.size()));
  TMqEncoder e;
  // The ID length comes from the number of symbols the decoder will have. If the list here differs
  // from the exported symbols of the referred dictionaries, all later values are misread.
  TTextEnc c(CeilLog2(int64_t(syms.size())));
  EncodeTextInstances(e, c, s, syms, insts);
  o.Add(e.FinishWithMarker());
  return o.B;
}

// Draws the instances the way the decoder should.
TBmp DrawText(const TTextSpec& s, const std::vector<const TBmp*>& syms, const std::vector<TTextInst>& insts) {
  TBmp r(s.W, s.H, uint8_t(s.DefPixel));
  // Draws in list order and uses the refined bitmap if there is one. Rdx and Rdy are not needed,
  // as X and Y already say where the result lies.
  for (const auto& in : insts) r = Compose(r, in.Refined ? *in.Refined : *syms[size_t(in.Id)], in.X, in.Y, s.CombOp);
  return r;
}

// A new symbol of a dictionary: coded directly, by refinement of one symbol, or by aggregation.
struct TNewSym {
  TBmp Bmp;
  // Counts through the input symbols first and then the new ones already coded. It is looked at
  // only if the dictionary has RefAgg set; -1 then means that Parts is used.
  int RefId = -1;  // refinement of this symbol (REFAGGNINST 1)
  int Rdx = 0, Rdy = 0;
  std::vector<TTextInst> Parts;  // aggregation (REFAGGNINST > 1)
};

struct TDictSpec {
  int Template = 0;
  std::vector<TAt> At = DefaultAt(0);
  bool RefAgg = false;
  int RTemplate = 0;
  std::vector<TAt> RAt = {{-1, -1}, {-1, -1}};
  bool CtxUsed = false, CtxRetained = false;
  // The runs alternate, starting with symbols that are not exported. Their sum must be the number
  // of inputs plus new symbols.
  std::vector<int> ExportRuns;  // empty: export every new symbol
};

// Arithmetic symbol dictionary; new symbols must come sorted by height. Input symbols are
// the exported ones of the referred dictionaries. ctxIn/ctxOut carry retained contexts.
TBytes SymbolDictArith(const TDictSpec& d, const std::vector<const TBmp*>& inputs, const std::vector<TNewSym>& syms,
                       std::vector<uint8_t>* gbCtxIo = nullptr, std::vector<uint8_t>* grCtxIo = nullptr) {
  TOut o;
  uint32_t flags = (d.RefAgg ? 2u : 0u) | (d.CtxUsed ? 0x100u : 0u) | (d.CtxRetained ? 0x200u : 0u) |
                   uint32_t(d.Template << 10) | uint32_t(d.RTemplate << 12);
  o.U16(flags);
  o.At(d.At);
  if (d.RefAgg && d.RTemplate == 0) o.At(d.RAt);
  o.U32(uint32_t(syms.size()));
  // The first count is that of exported symbols, the second that of new ones. Both are written as
  // syms.size(), so a custom list of runs must export exactly that many.
  o.U32(uint32_t(syms.size()));
  TMqEncoder e;
  // The ID length covers the inputs and all new symbols, even those not coded yet, so it is the
  // same for the whole dictionary.
  const int64_t total = int64_t(inputs.size() + syms.size());
  TTextEnc tc(CeilLog2(total));
  std::vector<uint8_t> gb;
  // Retained contexts are loaded before the first symbol. The integer coders start fresh in any
  // case.
  if (d.CtxUsed && gbCtxIo) gb = *gbCtxIo;
  if (d.CtxUsed && grCtxIo) tc.GrCtx = *grCtxIo;
  TIntEnc iadh, iadw, iaex, iaai;
  // Pointers only, in the order of the symbol numbers. The list grows as symbols are coded, just
  // as the decoder's does.
  std::vector<const TBmp*> all = inputs;
  int hc = 0;
  for (size_t i = 0; i < syms.size();) {
    const int h = syms[i].Bmp.H;
    // Heights are stored as the difference to the previous class. Symbols of equal height must
    // stand together, or a class would be opened twice with a negative step.
    iadh.Encode(e, h - hc);
    hc = h;
    int w = 0;
    for (; i < syms.size() && syms[i].Bmp.H == h; ++i) {
      const TNewSym& s = syms[i];
      // Widths start again from 0 in each height class and may also shrink within it.
      iadw.Encode(e, s.Bmp.W - w);
      w = s.Bmp.W;
      if (!d.RefAgg) {
        EncodeGeneric(e, gb, s.Bmp, d.Template, false, d.At);
      } else if (s.RefId >= 0) {
        // A count of 1 means a single refined symbol: only its number and shift follow. There are
        // no size differences, because the new size is already known from the class.
        iaai.Encode(e, 1);
        tc.IAID.Encode(e, s.RefId);
        tc.IARDX.Encode(e, s.Rdx);
        tc.IARDY.Encode(e, s.Rdy);
        // The shift is used as it is, without the half size difference that a text region adds.
        EncodeRefinement(e, tc.GrCtx, s.Bmp, d.RTemplate, *all[size_t(s.RefId)], s.Rdx, s.Rdy, false, d.RAt);
      } else {
        iaai.Encode(e, int64_t(s.Parts.size()));
        // An aggregated symbol is coded as a small text region of its own size, with refinement
        // allowed and the default top-left corner and one-pixel strips. The coders in tc are those
        // of the whole dictionary.
        TTextSpec ts;
        ts.W = s.Bmp.W;
        ts.H = s.Bmp.H;
        ts.Refine = true;
        ts.RTemplate = d.RTemplate;
        ts.RAt = d.RAt;
        EncodeTextInstances(e, tc, ts, all, s.Parts);
      }
      // Added only after coding, so a symbol can refer to earlier ones but not to itself.
      all.push_back(&s.Bmp);
    }
    iadw.Encode(e, std::nullopt);
  }
  std::vector<int> runs = d.ExportRuns;
  // By default all inputs are left out and all new symbols are exported. With 4 inputs and 3 new
  // symbols the runs are 4 and 3.
  if (runs.empty()) runs = {int(inputs.size()), int(syms.size())};
  for (int r : runs) iaex.Encode(e, r);
  // Written back at the end, so the next dictionary gets the statistics as they are after the last
  // symbol.
  if (d.CtxRetained && gbCtxIo) *gbCtxIo = gb;
  if (d.CtxRetained && grCtxIo) *grCtxIo = tc.GrCtx;
  o.Add(e.FinishWithMarker());
  return o.B;
}

// Small glyph-like symbols of different sizes.
TBmp Glyph(int w, int h, int seed) {
  // The left column and the bottom row are always set, so no glyph is blank and its full width and
  // height can be seen in a wrong result.
  TBmp b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Put(x, y, (x == 0 || y == h - 1 || (x + y + seed) % 4 == 0 || x == (seed % w)) ? 1 : 0);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Symbol dictionaries and text regions

TEST(Jbig2Text, ArithmeticTextRegionsAllCornersAndStrips) {
  std::vector<TNewSym> defs;
  for (auto [w, h, s] : std::vector<std::array<int, 3>>{{5, 6, 1}, {7, 6, 2}, {4, 6, 3}, {6, 9, 4}, {3, 9, 5}, {9, 12, 6}})
    defs.push_back({Glyph(w, h, s)});
  // The addresses are taken only after the list is complete. Adding another symbol later could
  // move the elements and leave these pointers dangling.
  std::vector<const TBmp*> syms;
  for (const auto& d : defs) syms.push_back(&d.Bmp);
  TDictSpec dict;
  const TBytes globals = Segment(1, 0, {}, 0, SymbolDictArith(dict, {}, defs));
  // Some instances overhang the region: one starts at x = -2, and one at x = 44 is 7 wide in a
  // region of 48 columns, so three columns are cut.
  std::vector<TTextInst> insts = {{0, 2, 3}, {1, 8, 3},  {2, 16, 4}, {3, 22, 2},  {5, 1, 14}, {4, 12, 15},
                                  {0, 30, 16}, {2, 3, 27}, {1, 40, 28}, {5, 35, 5}, {3, -2, 30}, {1, 44, 33}};
  for (int corner = 0; corner < 4; ++corner)
    for (int transposed = 0; transposed <= 1; ++transposed)
      for (int logStrips : {0, 2}) {
        SCOPED_TRACE("corner " + std::to_string(corner) + " transposed " + std::to_string(transposed) + " strips " +
                     std::to_string(1 << logStrips));
        TTextSpec ts;
        ts.W = 48;
        ts.H = 40;
        ts.X = 4;
        ts.Y = 2;
        ts.RefCorner = corner;
        ts.Transposed = transposed;
        ts.LogStrips = logStrips;
        // Both signs are covered, since the value is stored in five bits and has to be extended on
        // reading.
        ts.DsOffset = transposed ? -2 : 3;
        // One corner uses XOR, where an instance drawn twice would vanish, while OR would hide the
        // mistake.
        ts.CombOp = corner == 3 ? 2 : 0;
        TBytes page = Cat({PageInfo(2, 56, 44), Segment(3, 6, {1}, 1, TextRegionArith(ts, syms, insts))});
        ExpectDecodes(page, Compose(TBmp(56, 44), DrawText(ts, syms, insts), 4, 2, 0), globals);
      }
}

TEST(Jbig2Text, RefinementInstancesAndRefinementAggregateDictionary) {
  std::vector<TNewSym> base;
  for (int i = 0; i < 4; ++i) base.push_back({Glyph(5 + i, 7, i)});
  std::vector<const TBmp*> baseSyms;
  for (const auto& d : base) baseSyms.push_back(&d.Bmp);

  // Dictionary 2 refines and aggregates the symbols of dictionary 1.
  TBmp refined = base[1].Bmp;
  // Two flipped pixels make the new symbol differ from the one it refines, so a decoder that just
  // copied the reference would fail.
  refined.Put(2, 2, 1 - refined.Get(2, 2));
  refined.Put(4, 5, 1 - refined.Get(4, 5));
  TBmp wider(8, 7);
  wider = Compose(wider, base[2].Bmp, 1, 0, 4);
  // The symbol was moved one column to the right in a bitmap one column wider. This pixel lies in
  // the new column, outside the shifted reference.
  wider.Put(0, 3, 1);
  TBmp word(15, 9);
  word = Compose(word, base[0].Bmp, 0, 1, 0);
  word = Compose(word, base[3].Bmp, 6, 2, 0);
  TBmp wordBits = base[3].Bmp;
  wordBits.Put(1, 1, 1 - wordBits.Get(1, 1));
  word = Compose(TBmp(15, 9), base[0].Bmp, 0, 1, 0);
  word = Compose(word, wordBits, 6, 2, 0);
  for (int rtemplate = 0; rtemplate <= 1; ++rtemplate) {
    SCOPED_TRACE("refinement template " + std::to_string(rtemplate));
    TDictSpec d1;
    d1.Template = 1;
    d1.At = DefaultAt(1);
    TDictSpec d2;
    d2.RefAgg = true;
    d2.RTemplate = rtemplate;
    d2.RAt = {{-1, -1}, {-1, -1}};
    std::vector<TNewSym> news;
    // Height 7, 7 and then 9, as the encoder needs the symbols sorted. They get the numbers 4, 5
    // and 6 after the four inputs.
    news.push_back({refined, 1, 0, 0, {}});
    news.push_back({wider, 2, 1, 0, {}});
    TNewSym agg{word, -1, 0, 0, {}};
    TBmp partRef = wordBits;
    agg.Parts = {{0, 0, 1}, {3, 6, 2, nullptr}};
    // Points to a copy that lives for the rest of this round, which covers the encoding below.
    agg.Parts[1].Refined = &partRef;
    news.push_back(agg);
    // dictionary 2 exports its new symbols only, after the 4 inputs
    const TBytes globals = Cat({Segment(1, 0, {}, 0, SymbolDictArith(d1, {}, base)),
                                Segment(2, 0, {1}, 0, SymbolDictArith(d2, baseSyms, news))});
    std::vector<const TBmp*> syms = baseSyms;  // dictionary 1 first, then dictionary 2
    for (const auto& n : news) syms.push_back(&n.Bmp);
    TTextSpec ts;
    ts.W = 60;
    ts.H = 30;
    ts.Refine = true;
    ts.RTemplate = rtemplate;
    // The offsets differ from those of the dictionary, so a decoder that mixed up the two sets
    // would give a wrong page.
    ts.RAt = {{-1, -1}, {-1, 0}};
    TBmp bigger(7, 8);
    bigger = Compose(bigger, base[0].Bmp, 1, 0, 4);
    bigger.Put(6, 7, 1);
    std::vector<TTextInst> insts = {{0, 1, 1}, {4, 10, 1}, {5, 20, 2}, {6, 30, 1}, {2, 2, 15}};
    // The refined bitmap is larger than its symbol in both directions, 7 x 8 against 5 x 7, so the
    // rounding of the half difference matters.
    insts.push_back({0, 12, 16, &bigger, 1, -1});
    insts.push_back({3, 24, 15, &refined, 0, 0});
    TBytes page = Cat({PageInfo(3, 60, 30), Segment(4, 6, {1, 2}, 1, TextRegionArith(ts, syms, insts))});
    // jbig2dec leaves the refinement AT pixels of an aggregate's text region unset and
    // refuses template 0 there; template 1 has none.
    ExpectDecodes(page, DrawText(ts, syms, insts), globals, rtemplate == 1);
  }
}

TEST(Jbig2Text, ExportedInputSymbolsAndRetainedContexts) {
  std::vector<TNewSym> a, b;
  for (int i = 0; i < 3; ++i) a.push_back({Glyph(4 + i, 5, i)});
  for (int i = 0; i < 3; ++i) b.push_back({Glyph(6, 6 + i, i + 3)});
  std::vector<const TBmp*> aSyms;
  for (const auto& s : a) aSyms.push_back(&s.Bmp);
  std::vector<uint8_t> gb, gr;
  TDictSpec d1;
  d1.CtxRetained = true;
  TDictSpec d2;
  d2.CtxUsed = true;
  // inputs 0..2, new 3..5: export input 2 and new 4, 5 (runs 2, 1, 1, 2)
  d2.ExportRuns = {2, 1, 1, 2};
  // This call must come first: it fills gb and gr, which the next call starts from.
  TBytes s1 = Segment(1, 0, {}, 0, SymbolDictArith(d1, {}, a, &gb, &gr));
  TBytes s2 = Segment(2, 0, {1}, 0, SymbolDictArith(d2, aSyms, b, &gb, &gr));
  // The text region refers only to dictionary 2: IDs 0..2 are a[2], b[1], b[2].
  std::vector<const TBmp*> syms = {&a[2].Bmp, &b[1].Bmp, &b[2].Bmp};
  TTextSpec ts;
  ts.W = 30;
  ts.H = 12;
  std::vector<TTextInst> insts = {{0, 0, 0}, {1, 8, 1}, {2, 16, 2}, {0, 24, 4}};
  TBytes data = Cat({s1, s2, PageInfo(3, 30, 12), Segment(4, 6, {2}, 1, TextRegionArith(ts, syms, insts))});
  // jbig2dec does not carry contexts between dictionaries: only our encoder judges this.
  ExpectDecodes(data, DrawText(ts, syms, insts), {}, false);

  // Without context reuse jbig2dec can judge the export of input symbols.
  gb.clear();
  // Both dictionaries have to be built again, because the flags and the coded bits change when no
  // contexts are carried over.
  gr.clear();
  d1.CtxRetained = d2.CtxUsed = false;
  s1 = Segment(1, 0, {}, 0, SymbolDictArith(d1, {}, a));
  s2 = Segment(2, 0, {1}, 0, SymbolDictArith(d2, aSyms, b));
  data = Cat({s1, s2, PageInfo(3, 30, 12), Segment(4, 6, {2}, 1, TextRegionArith(ts, syms, insts))});
  ExpectDecodes(data, DrawText(ts, syms, insts));
}

// ---------------------------------------------------------------------------------------
// Huffman coding

namespace {

struct THuffSink : TTextSink {
  // IdLen must equal the code length announced in the region's ID table. All codes there have the
  // same length, so a symbol's code is simply its number.
  THuffSink(TBitOut& o, const TTextSpec& s, int idLen) : O(o), S(s), IdLen(idLen) { FirstDT = 1; }
  TBitOut& O;
  const TTextSpec& S;
  int IdLen;
  std::vector<uint8_t> GrCtx;
  void Int(TTextField f, std::optional<int64_t> v) override {
    // The standard table for each TTextField. The zeros belong to the three fields that are
    // written as plain bits below and never reach the table lookup.
    static const int tables[] = {11, 6, 8, 0, 0, 0, 14, 14, 14, 14};
    if (f == tfIT) return O.Bits(uint64_t(*v), S.LogStrips);
    if (f == tfID) return O.Bits(uint64_t(*v), IdLen);
    if (f == tfRI) return O.Bit(int(*v));
    HuffPut(O, StandardTable(tables[f]), v);
  }
  void Refine(const TBmp& ib, const TBmp& ibo, int dx, int dy) override {
    // Each refined instance has its own coder and so its own closed piece of data, but GrCtx lives
    // on and carries the statistics to the next instance.
    TMqEncoder e;
    EncodeRefinement(e, GrCtx, ib, S.RTemplate, ibo, dx, dy, false, S.RAt);
    TBytes data = e.FinishWithMarker();
    // The length goes before the data, so the coder has to finish first. After the last byte the
    // position is on a byte boundary, and the next field follows at once.
    HuffPut(O, StandardTable(1), int64_t(data.size()));
    O.Align();
    for (uint8_t b : data) O.Byte(b);
  }
};

// Huffman text region with the first standard table of every field and fixed-length IDs
// given through the run-code table (code lengths L and "repeat the previous" 32).
TBytes TextRegionHuff(const TTextSpec& s, const std::vector<const TBmp*>& syms, const std::vector<TTextInst>& insts) {
  TOut o;
  RegionInfo(o, s.W, s.H, s.X, s.Y, s.Op);
  uint32_t flags = 1u | (s.Refine ? 2u : 0u) | uint32_t(s.LogStrips << 2) | uint32_t(s.RefCorner << 4) |
                   (s.Transposed ? 0x40u : 0u) | uint32_t(s.CombOp << 7) | uint32_t(s.DefPixel << 9) |
                   (uint32_t(s.DsOffset & 0x1F) << 10) | uint32_t(s.RTemplate << 15);
  o.U16(flags);
  // All table choices are 0, which selects the tables listed in THuffSink.
  o.U16(0);
  if (s.Refine && s.RTemplate == 0) o.At(s.RAt);
  o.U32(uint32_t(insts.size()));
  const int n = int(syms.size());
  // At least one bit, even for a single symbol, since a code of length 0 would count as unused.
  const int len = std::max(1, CeilLog2(n));
  TBitOut b;
  // 35 lengths of four bits each: the code for len gets one bit, the repeat code 32 gets two, and
  // all others get 0 and stay unused.
  for (int v = 0; v < 35; ++v) b.Bits(v == len ? 1 : v == 32 ? 2 : 0, 4);
  // run codes: len -> "0", 32 -> "10"
  b.Bit(0);
  // The first symbol's length is already written, since a repeat needs something to repeat. Runs
  // of 3 to 6 store k - 3 in two bits and shorter rests are written singly: with 9 symbols, 8
  // remain, as one run of 6 and two single codes.
  for (int rem = n - 1; rem > 0;) {
    if (rem >= 3) {
      int k = std::min(rem, 6);
      b.Bits(2, 2);
      b.Bits(uint64_t(k - 3), 2);
      rem -= k;
    } else {
      b.Bit(0);
      --rem;
    }
  }
  // The ID table ends on a byte boundary, and the first strip value starts a new byte.
  b.Align();
  THuffSink sink(b, s, len);
  EncodeTextInstances(sink, s, syms, insts);
  o.Add(b.B);
  return o.B;
}

// Huffman symbol dictionary: tables B.4, B.2 and B.1, each height class as an uncompressed
// collective bitmap. Symbols sorted by height, widths not decreasing within a class.
TBytes SymbolDictHuff(const std::vector<TBmp>& syms) {
  TOut o;
  // Only bit 0 is set: Huffman coding without refinement, with the first choice for each table.
  o.U16(1);
  o.U32(uint32_t(syms.size()));
  o.U32(uint32_t(syms.size()));
  TBitOut b;
  int hc = 0;
  for (size_t i = 0; i < syms.size();) {
    const int h = syms[i].H;
    HuffPut(b, StandardTable(4), h - hc);
    hc = h;
    int w = 0, tot = 0;
    // Remembers where the class begins, because the pixels are written only after all widths of
    // the class are known.
    size_t first = i;
    for (; i < syms.size() && syms[i].H == h; ++i) {
      HuffPut(b, StandardTable(2), syms[i].W - w);
      w = syms[i].W;
      tot += w;
    }
    HuffPut(b, StandardTable(2), std::nullopt);
    // A size of 0 says that the bitmap is stored without compression. The decoder then works out
    // the byte count from the total width and the height.
    HuffPut(b, StandardTable(1), 0);
    b.Align();
    // All glyphs of the class side by side. Widths of 3, 5 and 10 give 18 columns, so each row
    // takes three bytes.
    TBmp coll(tot, h);
    int x = 0;
    for (size_t j = first; j < i; ++j) {
      coll = Compose(coll, syms[j], x, 0, 4);
      x += syms[j].W;
    }
    for (int y = 0; y < h; ++y) {
      for (int xx = 0; xx < tot; ++xx) b.Bit(coll.Get(xx, y));
      // Rows are padded one by one, not only at the end of the bitmap.
      b.Align();
    }
  }
  // Two export runs: no symbol left out, then all exported. There are no input symbols here.
  HuffPut(b, StandardTable(1), 0);
  HuffPut(b, StandardTable(1), int64_t(syms.size()));
  o.Add(b.B);
  return o.B;
}

}  // namespace

TEST(Jbig2Huffman, SymbolDictionaryAndTextRegion) {
  // Sorted by height and, within a height, by width, as SymbolDictHuff requires.
  std::vector<TBmp> glyphs = {Glyph(3, 4, 1), Glyph(5, 4, 2), Glyph(10, 4, 3), Glyph(2, 7, 4), Glyph(6, 7, 5),
                              Glyph(6, 7, 6), Glyph(7, 11, 7), Glyph(9, 12, 8), Glyph(12, 12, 9)};
  std::vector<const TBmp*> syms;
  for (const auto& g : glyphs) syms.push_back(&g);
  const TBytes globals = Segment(1, 0, {}, 0, SymbolDictHuff(glyphs));
  TBmp refined = glyphs[4];
  refined.Put(3, 3, 1 - refined.Get(3, 3));
  refined.Put(1, 0, 1 - refined.Get(1, 0));
  std::vector<TTextInst> insts = {{0, 1, 1}, {1, 6, 1}, {2, 13, 2}, {3, 25, 0}, {4, 30, 3}, {5, 38, 2},
                                  {6, 2, 14}, {7, 12, 13}, {8, 24, 12}, {2, 40, 20}, {0, 3, 28}, {8, 30, 27}};
  for (int refine = 0; refine <= 1; ++refine)
    for (int logStrips : {0, 1})
      for (int transposed = 0; transposed <= 1; ++transposed) {
        SCOPED_TRACE("strips " + std::to_string(1 << logStrips) + " transposed " + std::to_string(transposed) +
                     " refine " + std::to_string(refine));
        TTextSpec ts;
        ts.W = 52;
        ts.H = 40;
        ts.LogStrips = logStrips;
        ts.Transposed = transposed;
        // Corner, offset sign and refinement template change together with the direction, which
        // covers more settings without more loops.
        ts.RefCorner = transposed ? 0 : 1;
        ts.DsOffset = transposed ? 1 : -1;
        ts.Refine = refine;
        ts.RTemplate = transposed;
        // A copy for this round, so the refined instance does not stay in the list for the plain
        // rounds.
        auto all = insts;
        if (refine) all.push_back({4, 14, 27, &refined, 0, 1});
        TBytes page = Cat({PageInfo(2, 52, 40), Segment(3, 7, {1}, 1, TextRegionHuff(ts, syms, all))});
        // jbig2dec decodes the refinements of a Huffman text region with the wrong
        // arithmetic decoder (and skips their AT pixels): it judges the plain regions only.
        ExpectDecodes(page, DrawText(ts, syms, all), globals, !refine);
      }
}

// ---------------------------------------------------------------------------------------
// MMR regions from tiffcp's Group 4 output

namespace {

// Low byte first, as the TIFF header below announces; higher bits of v are cut.
void Le16(TBytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Le32(TBytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

// A bilevel uncompressed TIFF (0 = white) of one strip.
TBytes BilevelTiff(const TBmp& b) {
  const uint32_t stride = uint32_t(b.W + 7) / 8;
  TBytes pixels(stride * uint32_t(b.H), 0);
  for (int y = 0; y < b.H; ++y)
    for (int x = 0; x < b.W; ++x)
      if (b.Get(x, y)) pixels[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  // The mark II for low byte first, the number 42 and then the offset 8 of the directory, which
  // follows the header directly.
  TBytes t = {'I', 'I', 42, 0};
  Le32(t, 8);
  // Tag, field type and value. Type 4 is a 32-bit and type 3 a 16-bit number. The tags must rise;
  // the zeros for sizes and offsets are replaced in the loop below.
  const uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
                              {273, 4, 0}, {277, 3, 1}, {278, 4, 0}, {279, 4, 0}};
  const uint32_t n = sizeof(tags) / sizeof(tags[0]);
  // The pixels follow the directory: 8 header bytes, 2 for the count, 9 entries of 12 bytes and 4
  // for the next offset make 122.
  const uint32_t dataAt = 8 + 2 + n * 12 + 4;
  Le16(t, n);
  for (const auto& tag : tags) {
    uint32_t v = tag[2];
    if (tag[0] == 256) v = uint32_t(b.W);
    if (tag[0] == 257 || tag[0] == 278) v = uint32_t(b.H);
    if (tag[0] == 273) v = dataAt;
    if (tag[0] == 279) v = uint32_t(pixels.size());
    Le16(t, tag[0]);
    Le16(t, tag[1]);
    Le32(t, 1);
    if (tag[1] == 3) {
      // A 16-bit value fills the first half of the four-byte field, and the rest is padding.
      Le16(t, v);
      Le16(t, 0);
    } else {
      Le32(t, v);
    }
  }
  // An offset of 0 says that no further directory follows.
  Le32(t, 0);
  t.insert(t.end(), pixels.begin(), pixels.end());
  return t;
}

// The entry is given as a byte position. The value is read from inside the entry, which is right
// only for a single value, as the strip tags have when there is one strip.
uint32_t TiffValue(const TBytes& t, size_t entry) {
  uint16_t type = uint16_t(t[entry + 2] | t[entry + 3] << 8);
  if (type == 3) return uint32_t(t[entry + 8] | t[entry + 9] << 8);
  return uint32_t(t[entry + 8] | t[entry + 9] << 8 | t[entry + 10] << 16 | uint32_t(t[entry + 11]) << 24);
}

// The Group 4 data of b as tiffcp -c g4 writes it (one strip); nullopt when tiffcp fails.
std::optional<TBytes> G4Data(const TBmp& b) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.tif"), zef::test::ToString(BilevelTiff(b)));
  // The strip gets as many rows as the image, so all coded rows lie in one piece that can be
  // lifted out whole.
  auto r = zef::test::RunProgram(
      {"tiffcp", "-c", "g4", "-r", std::to_string(b.H), dir.File("in.tif"), dir.File("out.tif")});
  if (r.ExitCode != 0) return std::nullopt;
  TBytes t = zef::test::ToBytes(zef::test::ReadText(dir.File("out.tif")));
  // The reading code below assumes low byte first, so a file with the other byte order is refused.
  if (t.size() < 8 || t[0] != 'I') return std::nullopt;
  const size_t ifd = size_t(t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24);
  const size_t n = size_t(t[ifd] | t[ifd + 1] << 8);
  uint32_t off = 0, len = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint16_t tag = uint16_t(t[e] | t[e + 1] << 8);
    if (tag == 273) off = TiffValue(t, e);
    if (tag == 279) len = TiffValue(t, e);
  }
  // Refuses a file without the strip tags or with a strip beyond its end. The sum is made in
  // size_t so that it cannot wrap at 32 bits on a 64-bit system.
  if (off == 0 || size_t(off) + len > t.size()) return std::nullopt;
  return TBytes(t.begin() + off, t.begin() + off + len);
}

}  // namespace

TEST(Jbig2Mmr, GenericRegionsFromTiffcpGroup4) {
  ZEF_REQUIRE_TOOLS("tiffcp");
  // Widths of 77 and 13 leave rows that do not end on a byte, and 200 x 3 has long runs in few
  // rows.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{64, 40}, {77, 33}, {13, 9}, {200, 3}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TBmp region = Pattern(w, h, uint32_t(w));
    auto g4 = G4Data(region);
    ASSERT_TRUE(g4.has_value());
    TOut o;
    RegionInfo(o, w, h, 3, 2, 0);
    o.U8(1);  // MMR
    // No offsets are written before the data, since MMR coding has no context pixels.
    o.Add(*g4);
    TBytes data = Cat({PageInfo(0, uint32_t(w + 6), uint32_t(h + 4)), Segment(1, 38, {}, 1, o.B), Segment(2, 49, {}, 1, {})});
    ExpectDecodes(data, Compose(TBmp(w + 6, h + 4), region, 3, 2, 0));
  }
}

// ---------------------------------------------------------------------------------------
// Refinement region segments

namespace {

TBytes RefinementData(const TBmp& target, const TBmp& ref, int x, int y, int op, int t, bool tpgron,
                      const std::vector<TAt>& at) {
  TOut o;
  RegionInfo(o, target.W, target.H, x, y, op);
  // Bit 0 is the template and bit 1 switches typical prediction on.
  o.U8(uint32_t(t) | (tpgron ? 2u : 0u));
  if (t == 0) o.At(at);
  TMqEncoder e;
  std::vector<uint8_t> ctx;
  // A refinement region has no shift of its own, so the reference passed in must already be cut to
  // the region's area.
  EncodeRefinement(e, ctx, target, t, ref, 0, 0, tpgron, at);
  o.Add(e.FinishWithMarker());
  return o.B;
}

// Flips nine computed positions, fixed by the seed. A position hit twice would flip back. The
// bitmap must not be empty, as its sides are used as divisors.
TBmp Touch(TBmp b, int seed) {
  for (int i = 0; i < 9; ++i) {
    int x = (seed * 7 + i * 13) % b.W, y = (seed * 3 + i * 5) % b.H;
    b.Put(x, y, 1 - b.Get(x, y));
  }
  return b;
}

}  // namespace

TEST(Jbig2Refinement, OfAnIntermediateRegionAndOfThePage) {
  for (int t = 0; t <= 1; ++t)
    for (int tpgron = 0; tpgron <= 1; ++tpgron) {
      SCOPED_TRACE("template " + std::to_string(t) + " TPGRON " + std::to_string(tpgron));
      // The second offset reads the reference and may point to the right and down, because the
      // reference is complete before decoding starts.
      std::vector<TAt> at = {{-1, -1}, {1, 1}};
      TBmp first = Pattern(40, 24, 5);
      TBmp refined = Touch(first, 1);
      // The page area under a refinement without referred-to segment is its reference.
      // jbig2dec takes the whole page, from its origin, instead of the area under the
      // region, so it can only judge a region that covers the page; ours is also checked
      // on a part of the page.
      TBmp onPage = Compose(TBmp(60, 40), first, 4, 6, 0);
      for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 14}}) {
        TBmp area(x == 0 ? 60 : 30, x == 0 ? 40 : 20);
        // Drawing at (-x, -y) cuts the area out of the page: its pixel (0, 0) is page pixel (x,
        // y).
        area = Compose(area, onPage, -x, -y, 4);
        TBmp area2 = Touch(area, 2);
        TBytes data = Cat({PageInfo(0, 60, 40),
                           Segment(1, 38, {}, 1, GenericRegionData(first, 4, 6, 0, 0, false, DefaultAt(0))),
                           Segment(2, 42, {}, 1, RefinementData(area2, area, x, y, 4, t, tpgron, at))});
        // jbig2dec codes the typical-prediction bit of template 1 in the context of
        // ref(1, 0) instead of the centre pixel: it cannot judge that combination.
        ExpectDecodes(data, Compose(onPage, area2, x, y, 4), {}, x == 0 && !(t == 1 && tpgron));
      }

      // An intermediate generic region as reference; jbig2dec does not implement
      // intermediate regions, so only the encoder judges. A second refinement referring to
      // the same segment finds no region left and refines the page.
      TBmp page2 = Compose(TBmp(60, 40), refined, 4, 6, 0);
      TBmp area3(30, 20);
      area3 = Compose(area3, page2, -20, -14, 4);
      // Changes the page area as it looks after the first refinement, which is the reference that
      // the second one must find.
      TBmp area4 = Touch(area3, 3);
      // The segment of type 36 only stores its bitmap and draws nothing on the page. Its pixels
      // become visible through the first refinement.
      TBytes data = Cat({PageInfo(0, 60, 40), Segment(1, 36, {}, 1, GenericRegionData(first, 4, 6, 0, 0, false, DefaultAt(0))),
                  Segment(2, 42, {1}, 1, RefinementData(refined, first, 4, 6, 0, t, tpgron, at)),
                  Segment(3, 42, {1}, 1, RefinementData(area4, area3, 20, 14, 4, t, tpgron, at))});
      ExpectDecodes(data, Compose(page2, area4, 20, 14, 4), {}, false);
    }
}

// ---------------------------------------------------------------------------------------
// Pattern dictionaries and halftone regions

namespace {

// Grid origin and steps are in 1/256 of a pixel, so the default HRX of 256 is a step of one pixel.
// HGW and HGH count cells.
struct THalftone {
  int HGW = 0, HGH = 0;
  int HGX = 0, HGY = 0, HRX = 256, HRY = 0;
  int Template = 0;
  bool Skip = false;
  int CombOp = 0;
  int DefPixel = 0;
  std::vector<int> Gray;  // HGH rows of HGW values
};

// The grid cell positions of the halftone region procedure.
void CellPos(const THalftone& h, int mg, int ng, int64_t& x, int64_t& y) {
  // HRX and HRY swap roles between rows and columns, which turns the grid. With HRX 1024 and HRY 0
  // cell 2 of a row lies at 2048 >> 8 = 8, while HRX 900 and HRY 300 also move it up. The shift
  // rounds negative positions down.
  x = (int64_t(h.HGX) + int64_t(mg) * h.HRY + int64_t(ng) * h.HRX) >> 8;
  y = (int64_t(h.HGY) + int64_t(mg) * h.HRX - int64_t(ng) * h.HRY) >> 8;
}

TBytes PatternDictArith(const std::vector<TBmp>& pats, int t) {
  // All patterns must have the size of the first one, since only one size is stored.
  const int pw = pats[0].W, ph = pats[0].H;
  TOut o;
  o.U8(uint32_t(t << 1));
  o.U8(uint32_t(pw));
  o.U8(uint32_t(ph));
  // The highest pattern number is stored, not the count, so at least one pattern is needed.
  o.U32(uint32_t(pats.size() - 1));
  TBmp coll(pw * int(pats.size()), ph);
  for (size_t i = 0; i < pats.size(); ++i) coll = Compose(coll, pats[i], int(i) * pw, 0, 4);
  // The first adaptive pixel lies one pattern width to the left, at the same spot of the
  // neighbouring pattern, which is often equal.
  std::vector<TAt> at = {{-pw, 0}};
  if (t == 0) at = {{-pw, 0}, {-3, -1}, {2, -2}, {-2, -2}};
  TMqEncoder e;
  std::vector<uint8_t> ctx;
  EncodeGeneric(e, ctx, coll, t, false, at);
  o.Add(e.FinishWithMarker());
  return o.B;
}

TBytes HalftoneArith(const THalftone& h, int w, int hh, int x, int y, int op, const std::vector<TBmp>& pats) {
  TOut o;
  RegionInfo(o, w, hh, x, y, op);
  o.U8(uint32_t(h.Template << 1) | (h.Skip ? 8u : 0u) | uint32_t(h.CombOp << 4) | uint32_t(h.DefPixel << 7));
  o.U32(uint32_t(h.HGW));
  o.U32(uint32_t(h.HGH));
  o.U32(uint32_t(h.HGX));
  o.U32(uint32_t(h.HGY));
  o.U16(uint32_t(h.HRX));
  o.U16(uint32_t(h.HRY));
  // The number of bit planes: 5 patterns need 3, and a single one needs none, so no plane is coded
  // then.
  const int bpp = CeilLog2(int64_t(pats.size()));
  TBmp skip(h.HGW, h.HGH);
  if (h.Skip)
    for (int mg = 0; mg < h.HGH; ++mg)
      for (int ng = 0; ng < h.HGW; ++ng) {
        int64_t cx, cy;
        CellPos(h, mg, ng, cx, cy);
        // Marks a cell only if no pixel of its pattern can reach the region. A pattern 4 wide at
        // cx = -4 is skipped, but at -3 its last column still shows.
        if (cx + pats[0].W <= 0 || cx >= w || cy + pats[0].H <= 0 || cy >= hh) skip.Put(ng, mg, 1);
      }
  std::vector<TAt> at = h.Template == 0   ? std::vector<TAt>{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}
                        : h.Template == 1 ? std::vector<TAt>{{3, -1}}
                                          : std::vector<TAt>{{2, -1}};
  TMqEncoder e;
  std::vector<uint8_t> ctx;
  // The highest plane goes first. The decoder needs it to undo the Gray code of the next one.
  // Coder and contexts are shared by all planes.
  for (int j = bpp - 1; j >= 0; --j) {
    TBmp plane(h.HGW, h.HGH);
    for (int mg = 0; mg < h.HGH; ++mg)
      for (int ng = 0; ng < h.HGW; ++ng) {
        // A skipped cell stays 0 in the plane, as EncodeGeneric requires, because its neighbours
        // still see it in their contexts.
        if (skip.Get(ng, mg)) continue;
        int g = h.Gray[size_t(mg * h.HGW + ng)];
        int gray = g ^ (g >> 1);  // Gray code: the decoder XORs the planes back
        // For g = 5, or 101, the Gray code is 5 ^ 2 = 7, or 111. Read back from the top, the bits
        // are 1, then 1 ^ 1 = 0, then 1 ^ 0 = 1.
        plane.Put(ng, mg, (gray >> j) & 1);
      }
    EncodeGeneric(e, ctx, plane, h.Template, false, at, h.Skip ? &skip : nullptr);
  }
  o.Add(e.FinishWithMarker());
  return o.B;
}

TBmp DrawHalftone(const THalftone& h, int w, int hh, const std::vector<TBmp>& pats) {
  TBmp r(w, hh, uint8_t(h.DefPixel));
  for (int mg = 0; mg < h.HGH; ++mg)
    for (int ng = 0; ng < h.HGW; ++ng) {
      int64_t x, y;
      CellPos(h, mg, ng, x, y);
      if (h.Skip && (x + pats[0].W <= 0 || x >= w || y + pats[0].H <= 0 || y >= hh)) continue;
      // With 5 patterns the three planes can hold values up to 7; 5, 6 and 7 all draw the last
      // pattern, number 4.
      int g = std::min(h.Gray[size_t(mg * h.HGW + ng)], int(pats.size()) - 1);
      r = Compose(r, pats[size_t(g)], int(x), int(y), h.CombOp);
    }
  return r;
}

std::vector<TBmp> DotPatterns(int n, int size) {
  std::vector<TBmp> pats;
  for (int i = 0; i < n; ++i) {
    TBmp p(size, size);
    // The number of set pixels rises evenly from none to all. Five patterns of size 4 have 0, 4,
    // 8, 12 and 16 dots. The lower bound of 1 avoids a division by 0 for a single pattern.
    int dots = i * size * size / std::max(1, n - 1);
    // Steps of 3 through the 16 pixels of a 4 x 4 pattern meet each one once, so the dots are
    // spread out and the last pattern is full.
    for (int k = 0; k < dots; ++k) p.Put((k * 3) % size, (k * 3) / size % size, 1);
    pats.push_back(p);
  }
  return pats;
}

}  // namespace

TEST(Jbig2Halftone, ArithmeticGridsWithSkipAndRotation) {
  struct {
    int Patterns, Template;
    bool Skip;
    int HGX, HGY, HRX, HRY, CombOp;
  } cases[] = {
      {5, 0, false, 0, 0, 1024, 0, 0},       // 3 planes, straight grid
      {16, 1, true, -512, 256, 1024, 0, 2},  // cells off the region are skipped
      {4, 2, false, 300, -200, 900, 300, 0},  // rotated grid
      {8, 3, true, -1024, -1024, 1000, 256, 4},
      {1, 0, false, 0, 0, 1024, 0, 0},       // one pattern: no plane at all
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    std::vector<TBmp> pats = DotPatterns(c.Patterns, 4);
    THalftone h;
    h.HGW = 9;
    h.HGH = 7;
    h.HGX = c.HGX;
    h.HGY = c.HGY;
    h.HRX = c.HRX;
    h.HRY = c.HRY;
    h.Template = c.Template;
    h.Skip = c.Skip;
    h.CombOp = c.CombOp;
    // values above the last pattern (up to the plane count's limit) are clamped
    const int values = 1 << CeilLog2(c.Patterns);
    // Fills all cells with values below the next power of two: for 5 patterns 0 to 7, for 1
    // pattern only 0.
    for (int i = 0; i < h.HGW * h.HGH; ++i) h.Gray.push_back((i * 7 + i / 5) % values);
    const int w = 33, hh = 26;
    TBytes data = Cat({Segment(1, 16, {}, 0, PatternDictArith(pats, c.Template)), PageInfo(2, 40, 30),
                       Segment(3, 22, {1}, 1, HalftoneArith(h, w, hh, 2, 3, 0, pats))});
    ExpectDecodes(data, Compose(TBmp(40, 30), DrawHalftone(h, w, hh, pats), 2, 3, 0));
  }
}

// ---------------------------------------------------------------------------------------
// Segment headers and page composition

TEST(Jbig2Page, StripedPageOfUnknownHeight) {
  TBmp a = Pattern(40, 10, 3), b = Pattern(40, 20, 4);
  TOut ra;
  RegionInfo(ra, 40, -1, 0, 0, 0);  // height 0xFFFFFFFF: the row count follows the data
  ra.U8(0);
  ra.At(DefaultAt(0));
  {
    TMqEncoder e;
    std::vector<uint8_t> ctx;
    EncodeGeneric(e, ctx, a, 0, false, DefaultAt(0));
    ra.Add(e.FinishWithMarker());
  }
  ra.U32(10);
  TOut stripe1, stripe2;
  // An end of stripe holds the number of its last row, counted from 0. 15 closes rows 0 to 15, and
  // 35 makes the page 36 rows high.
  stripe1.U32(15);
  stripe2.U32(35);
  TBytes data = Cat({PageInfo(0, 40, 0xFFFFFFFF, 0, 1, 0x8000 | 32), Segment(1, 38, {}, 1, ra.B, true),
                     Segment(2, 50, {}, 1, stripe1.B),
                     Segment(3, 38, {}, 1, GenericRegionData(b, 0, 16, 0, 1, false, DefaultAt(1))),
                     Segment(4, 50, {}, 1, stripe2.B), Segment(5, 49, {}, 1, {})});
  // The second region starts at row 16, the first row of the second stripe, and its 20 rows end
  // exactly at row 35.
  TBmp want = Compose(Compose(TBmp(40, 36), a, 0, 0, 0), b, 0, 16, 0);
  ExpectDecodes(data, want);

  // Without regions a page of unknown height has no rows; an end of stripe gives it rows.
  auto img = PdfJbig2Decode(PageInfo(0, 40, 0xFFFFFFFF), {});
  EXPECT_EQ(img.Height, 0);
  EXPECT_TRUE(img.Pixels.empty());
  TOut eos;
  // The last row is 199, so 200 rows are expected, all of them with the default pixel.
  eos.U32(199);
  img = PdfJbig2Decode(Cat({PageInfo(0, 40, 0xFFFFFFFF), Segment(1, 50, {}, 1, eos.B)}), {});
  EXPECT_EQ(img.Height, 200);
  EXPECT_EQ(img.Pixels.size(), 40u * 200u);
}

TEST(Jbig2Page, SegmentNumbersReferencesAndPages) {
  // Dictionaries numbered above 256 (2-byte references) and a text region using them.
  for (int n : {4, 5}) {
    SCOPED_TRACE(std::to_string(n) + " dictionaries");
    // The outer list gets its full size at once, so the symbols of one dictionary do not move when
    // the next one is filled.
    std::vector<std::vector<TNewSym>> dicts(static_cast<size_t>(n));
    std::vector<const TBmp*> syms;
    TBytes data;
    std::vector<uint32_t> refs;
    for (int d = 0; d < n; ++d) {
      for (int i = 0; i < 2; ++i) dicts[size_t(d)].push_back({Glyph(3 + i + d, 5 + d, d * 2 + i)});
      // Done after both symbols are in place; the pointers would not survive a later push_back to
      // the same inner list.
      for (const auto& s : dicts[size_t(d)]) syms.push_back(&s.Bmp);
      TDictSpec spec;
      data = Cat({data, Segment(uint32_t(300 + d), 0, {}, 0, SymbolDictArith(spec, {}, dicts[size_t(d)]))});
      refs.push_back(uint32_t(300 + d));
    }
    TTextSpec ts;
    ts.W = 64;
    ts.H = 16;
    std::vector<TTextInst> insts;
    // The instances use all symbols, two from each dictionary, so a wrong order of the references
    // shows in the picture.
    for (int i = 0; i < 2 * n; ++i) insts.push_back({i, i * 6, (i % 3) * 3});
    TBytes region = Segment(307, 6, refs, 1, TextRegionArith(ts, syms, insts));
    // Five references take the long form of the count with one byte of retention flags;
    // jbig2dec skips no retention byte there, so it only judges the short form.
    ExpectDecodes(Cat({data, PageInfo(305, 64, 16), region}), DrawText(ts, syms, insts), {}, n == 4);
    // An end-of-file segment in the middle does not stop our parser (jbig2dec stops there).
    ExpectDecodes(Cat({data, PageInfo(305, 64, 16), Segment(306, 51, {}, 0, {}), region}), DrawText(ts, syms, insts),
                  {}, false);
  }

  // Segments of another page are skipped; a later segment with the same number wins.
  TBmp a = Pattern(20, 10, 1), b = Pattern(20, 10, 2);
  TBytes twoPages = Cat({PageInfo(0, 20, 10), Segment(1, 38, {}, 2, GenericRegionData(b, 0, 0, 0, 0, false, DefaultAt(0))),
                         Segment(2, 38, {}, 1, GenericRegionData(a, 0, 0, 0, 0, false, DefaultAt(0)))});
  EXPECT_TRUE(FromImage(PdfJbig2Decode(twoPages, {})) == a);
  TBytes dup = Cat({PageInfo(0, 20, 10), Segment(1, 36, {}, 1, GenericRegionData(b, 0, 0, 0, 0, false, DefaultAt(0))),
                    Segment(1, 36, {}, 1, GenericRegionData(a, 0, 0, 0, 0, false, DefaultAt(0))),
                    Segment(2, 42, {1}, 1, RefinementData(a, a, 0, 0, 4, 1, false, {}))});
  // The refinement replaces the page with a, coded against a. Against the first segment, which
  // holds b, the same bits would be decoded with other contexts.
  EXPECT_TRUE(FromImage(PdfJbig2Decode(dup, {})) == a);
}

TEST(Jbig2Page, ToRows) {
  TpdfJbig2Image img;
  img.Width = 10;
  img.Height = 1;
  img.Pixels.assign(10, 0);
  img.Pixels[0] = 1;
  // In rows a set pixel is a 0 bit, and unused bits at the end are 1. Pixel 0 clears the top bit
  // of the first byte, and pixel 9 the second bit of the next one.
  EXPECT_EQ(PdfJbig2ToRows(img), (TBytes{0x7F, 0xFF}));
  img.Pixels[9] = 1;
  EXPECT_EQ(PdfJbig2ToRows(img), (TBytes{0x7F, 0xBF}));
}

// ---------------------------------------------------------------------------------------
// Damaged and hostile data: the module's error, fast, never a hang or a huge allocation

TEST(Jbig2Hostile, FailsFastWithTheModulesErrors) {
  const TBytes page = PageInfo(0, 64, 64);
  // The builders below write correct headers with chosen extreme numbers, so the decoder fails at
  // the value under test and not earlier.
  auto tables = [](uint8_t flags, int32_t low, int32_t high, const TBytes& lines) {
    TOut o;
    o.U8(flags);
    o.U32(uint32_t(low));
    o.U32(uint32_t(high));
    o.Add(lines);
    return Segment(1, 53, {}, 0, o.B);
  };
  auto symdict = [](uint16_t flags, uint32_t numNew, size_t pad) {
    TOut o;
    o.U16(flags);
    // The offsets belong to arithmetic coding only; with bit 0 set the counts follow the flags
    // directly.
    if (!(flags & 1)) o.At(DefaultAt(0));
    o.U32(numNew);
    o.U32(numNew);
    // Filler in place of coded data. The counts promise far more than these few bytes can hold.
    o.B.resize(o.B.size() + pad, 0x5A);
    return o.B;
  };
  TBmp glyph = Glyph(4, 4, 1);
  const TBytes oneSymbol = Segment(1, 0, {}, 0, SymbolDictArith(TDictSpec{}, {}, {TNewSym{glyph}}));
  auto text = [&](uint32_t numInst, uint16_t flags, size_t pad) {
    TOut o;
    RegionInfo(o, 64, 64, 0, 0, 0);
    o.U16(flags);
    if (flags & 1) o.U16(0);
    o.U32(numInst);
    o.B.resize(o.B.size() + pad, 0x00);
    return Segment(2, 6, {1}, 1, o.B);
  };
  auto generic = [](int32_t w, int32_t h, int32_t x, int32_t y) {
    TOut o;
    RegionInfo(o, w, h, x, y, 0);
    o.U8(0);
    o.At(DefaultAt(0));
    o.U32(0);
    return Segment(1, 38, {}, 1, o.B);
  };
  auto pattern = [](uint32_t grayMax, uint8_t pw, uint8_t ph) {
    TOut o;
    o.U8(0);
    o.U8(pw);
    o.U8(ph);
    o.U32(grayMax);
    o.U32(0);
    return Segment(1, 16, {}, 0, o.B);
  };
  TBytes prefLen255;
  {
    TBitOut b;
    b.Bits(255, 8);  // PREFLEN of the first line
    b.Bits(0, 8);
    prefLen255 = b.B;
  }
  TBytes rangeLen255;
  {
    TBitOut b;
    b.Bits(1, 8);
    b.Bits(255, 8);
    rangeLen255 = b.B;
  }
  // A message of * accepts any error of the module, for cases where the place at which the decoder
  // notices the damage may vary.
  struct {
    const char* Name;
    TBytes Data;
    TBytes Globals;
    std::string Message;  // empty: decodes without error
  } cases[] = {
      {"empty stream", {}, {}, "JBIG2: keine Seite"},
      {"header cut short", TBytes(page.begin(), page.begin() + 8), {}, "JBIG2: Daten zu kurz"},
      {"region before the page", generic(8, 8, 0, 0), {}, "JBIG2: Bereich ohne Seite"},
      {"page of 2^32-2 x 2", Cat({PageInfo(0, 0xFFFFFFFE, 2)}), {}, "JBIG2: ungültige Bitmapgröße"},
      {"page of 30000 x 30000", Cat({PageInfo(0, 30000, 30000)}), {}, "JBIG2: ungültige Bitmapgröße"},
      {"region larger than its page", Cat({page, generic(3000, 3000, -1000, -1000)}), {}, ""},
      {"region far outside its page", Cat({page, generic(8, 8, INT32_MAX - 4, INT32_MIN)}), {}, ""},
      {"region below an unknown-height page", Cat({PageInfo(0, 64, 0xFFFFFFFF), generic(8, 8, 0, INT32_MAX - 4)}), {},
       "JBIG2: ungültige Bitmapgröße"},
      {"region height -1, row count 0 in its last bytes",
       Cat({page, Segment(1, 38, {}, 1, TBytes{0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), {},
       "JBIG2: Daten zu kurz"},
      {"extended template", Cat({page, Segment(1, 38, {}, 1, Cat({TBytes(17, 0), TBytes{0x10}}))}), {},
       "JBIG2: erweiterte Vorlage (EXTTEMPLATE) nicht unterstützt"},
      {"table with prefix length 255", tables(0x0E, 0, 10, prefLen255), {}, "JBIG2: ungültige Huffman-Tabelle"},
      {"table with range length 255", tables(0x70, 0, 10, rangeLen255), {}, "JBIG2: ungültige Huffman-Tabelle"},
      {"table of 2^32 lines in 40 bytes", tables(0x00, INT32_MIN, INT32_MAX, TBytes(31, 0x55)), {},
       "JBIG2: Daten zu kurz"},
      {"four billion new symbols", Cat({Segment(1, 0, {}, 0, symdict(0, 0xFFFFFFFF, 30)), page}), {},
       "JBIG2: zu viele Symbole"},
      {"a million symbols from 30 bytes", Cat({Segment(1, 0, {}, 0, symdict(0, 1000000, 30)), page}), {}, "*"},
      {"a million Huffman symbols from 30 bytes", Cat({Segment(1, 0, {}, 0, symdict(1, 1000000, 30)), page}), {}, "*"},
      {"four billion instances", Cat({oneSymbol, page, text(0xFFFFFFFF, 0, 20)}), {}, "*"},
      {"four billion Huffman instances", Cat({oneSymbol, page, text(0xFFFFFFFF, 1, 20)}), {}, "*"},
      {"GRAYMAX 2^31", Cat({pattern(0x80000000u, 4, 4), page}), {}, "JBIG2: ungültige Bitmapgröße"},
      {"GRAYMAX 2^32-1 of empty patterns", Cat({pattern(0xFFFFFFFFu, 0, 0), page}), {}, "JBIG2: ungültige Bitmapgröße"},
      {"halftone without patterns", Cat({page, Segment(2, 22, {}, 1, TBytes(17 + 21, 0))}), {},
       "JBIG2: Musterwörterbuch fehlt"},
      {"refinement without page or region", Segment(1, 42, {}, 1, TBytes(18 + 4, 0)), {},
       "JBIG2: Verfeinerung ohne Referenz"},
      {"segment referring to itself and to a later one",
       Cat({page, Segment(5, 42, {5, 9}, 1, TBytes(18 + 4, 0)), Segment(9, 36, {}, 1, GenericRegionData(glyph, 0, 0, 0, 0, false, DefaultAt(0)))}),
       {}, ""},
      {"text region referring to itself", Cat({page, text(3, 0, 8)}), {}, "JBIG2: Symbolnummer außerhalb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Counts processor time, so a busy machine does not make a case look slow.
    double start = zef::test::CpuSeconds();
    std::string msg = Message([&] { PdfJbig2Decode(c.Data, c.Globals); });
    EXPECT_TRUE(zef::test::NoHang(start));
    // Tests that the text begins with the module's prefix. An empty text, meaning no error, and
    // other exception types both fail.
    if (std::string(c.Message) == "*")
      EXPECT_EQ(msg.rfind("JBIG2: ", 0), 0u) << msg;
    else
      EXPECT_EQ(msg, c.Message);
  }
}

// A page of A4 at 300 dpi with text-like strokes: the size real scans have.
TEST(Jbig2Generic, A4PageAt300Dpi) {
  // About 8.7 million pixels. The largest word ends at column 2303 and row 3297, so all strokes
  // lie on the page.
  TBmp page(2480, 3508);
  std::mt19937 rng(7);
  for (int line = 0; line < 60; ++line)
    for (int word = 0; word < 14; ++word) {
      // Lines are 52 rows apart and 30 high, which leaves 22 blank rows between them. Typical
      // prediction codes each repeated blank row with a single flag.
      int x0 = 150 + word * 155 + int(rng() % 20), y0 = 200 + line * 52;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
          if (((x / 3) * 7 + y / 4 + int(rng() % 9)) % 5 == 0) page.Put(x0 + x, y0 + y, 1);
    }
  TBytes data = Cat({PageInfo(0, 2480, 3508), Segment(1, 38, {}, 1, GenericRegionData(page, 0, 0, 0, 0, true, DefaultAt(0)))});
  double start = zef::test::CpuSeconds();
  const std::clock_t cpu = std::clock();
  TBmp ours = FromImage(PdfJbig2Decode(data, {}));
  const double cpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
  double seconds = (zef::test::CpuSeconds() - start);
  EXPECT_TRUE(ours == page);
  // Puts the time into the test report; no limit is checked here.
  RecordProperty("decode_ms", int(seconds * 1000));
  if (getenv("JB2SHOW")) printf("A4 page: %zu bytes, decoded in %.0f ms (%.0f ms CPU)\n", data.size(), seconds * 1000, cpuMs);
  ZEF_REQUIRE_TOOLS("jbig2dec");
  auto theirs = Jbig2Dec(data);
  ASSERT_TRUE(theirs.has_value());
  EXPECT_TRUE(*theirs == ours);
}

// ---------------------------------------------------------------------------------------
// Through the image decoder: an image XObject with JBIG2Globals in a PDF file

TEST(Jbig2Image, XObjectWithGlobalsDecodesThroughPdfDecodeImage) {
  std::vector<TNewSym> defs;
  for (int i = 0; i < 4; ++i) defs.push_back({Glyph(4 + i, 6, i)});
  std::vector<const TBmp*> syms;
  for (const auto& d : defs) syms.push_back(&d.Bmp);
  // This segment goes into its own PDF stream. The page data refers to it by number 1 and cannot
  // be decoded without it.
  const TBytes globals = Segment(1, 0, {}, 0, SymbolDictArith(TDictSpec{}, {}, defs));
  TTextSpec ts;
  ts.W = 40;
  ts.H = 24;
  std::vector<TTextInst> insts = {{0, 1, 1}, {1, 8, 2}, {2, 17, 1}, {3, 28, 3}, {1, 4, 16}, {3, 20, 17}};
  const TBytes page = Cat({PageInfo(2, 40, 24), Segment(3, 7, {1}, 1, TextRegionArith(ts, syms, insts))});
  const TBmp want = DrawText(ts, syms, insts);
  // The dictionary's height (20) cuts the page's 24 rows.
  auto stream = [](const std::string& dict, const TBytes& data) {
    return dict + "\nstream\n" + zef::test::ToString(data) + "\nendstream";
  };
  // The objects are referred to by their place in this list: the image is number 4, its content
  // stream 5 and the globals 6.
  const std::string pdf = zef::test::MakePdf({
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Resources <</XObject <</Im1 4 0 R>>>> /Contents 5 0 R>>",
      stream("<</Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 1 "
             "/Filter /JBIG2Decode /DecodeParms <</JBIG2Globals 6 0 R>> /Length " + std::to_string(page.size()) + ">>",
             page),
      stream("<</Length 24>>", zef::test::ToBytes("q 40 0 0 20 0 0 cm /Im1 Do Q")),
      stream("<</Length " + std::to_string(globals.size()) + ">>", globals),
  });
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("j.pdf"), pdf);
  auto doc = TpdfDocument::LoadFromFile(dir.File("j.pdf"), "");
  ASSERT_TRUE(doc);
  TpdfDict* res = doc->GetPage(0)->Resources();
  // The resources hold a single XObject, so index 0 is the image.
  TpdfStream* img = doc->ResolveStream(doc->DictDict(res, "XObject")->Values(0));
  ASSERT_TRUE(img);
  TpdfBitmap b = PdfDecodeImage(doc.get(), img, res);
  ASSERT_FALSE(TpdfBitmap::IsEmpty(b));
  EXPECT_FALSE(b.Placeholder);
  ASSERT_EQ(b.Width, 40);
  ASSERT_EQ(b.Height, 20);
  int wrong = 0;
  // Pixels take four bytes each, and only the first is compared. A set JBIG2 pixel is black, so 0
  // is expected for it and 255 for a clear one.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) wrong += (*b.Pixels)[size_t(y * 40 + x) * 4] != (want.Get(x, y) ? 0 : 255);
  EXPECT_EQ(wrong, 0);
}

}  // namespace zefPdf_Jbig2_test
