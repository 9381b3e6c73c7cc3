#include "pdf/image/zefPdf.Jbig2.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <map>
#include <string_view>

#include "pdf/image/zefPdf.CCITT.h"
#include "pdf/image/zefPdf.Jbig2.Detail.h"
#include "pdf/image/zefPdf.Jpx.h"

namespace zef::pdf::jbig2 {

namespace {

std::atomic<int64_t> GMaxPixels{400000000};
std::atomic<int64_t> GMaxWork{1000000000};

// Remaining work of the running call on this thread; null outside PdfJbig2Decode.
thread_local int64_t* GWorkLeft = nullptr;

[[noreturn]] void Fail(const char* AMsg) { throw EpdfJbig2Error(AMsg); }

// Every bitmap allocated, decoded, composed or copied is paid for from the call's budget, so
// that counts of billions in a few bytes of data end in an error instead of a hang.
void Charge(int64_t N) {
  if (GWorkLeft) {
    *GWorkLeft -= N;
    if (*GWorkLeft < 0) Fail("JBIG2: Dekodieraufwand zu hoch");
  }
}

// Fixed cost of a symbol, instance or grid cell: the integers and IDs decoded for it.
constexpr int64_t kChargePerObject = 512;
// Symbols of one dictionary or one text region; real documents stay far below, and the
// symbol ID decoder needs 2^(code length + 1) contexts.
constexpr int64_t kMaxSymbols = int64_t(1) << 20;
// Patterns of one pattern dictionary (gray values of 20 bits).
constexpr int64_t kMaxPatterns = int64_t(1) << 20;
// Prefix lengths that code assignment can count.
constexpr int kMaxPrefLen = 40;

}  // namespace

void SetJbig2Limits(const TJbig2Limits& ALimits) {
  GMaxPixels = ALimits.MaxPixels;
  GMaxWork = ALimits.MaxWork;
}

TJbig2Limits Jbig2Limits() { return TJbig2Limits{GMaxPixels.load(), GMaxWork.load()}; }

// ---------------------------------------------------------------------------------------
// TBits

TBits::TBits(int64_t AW, int64_t AH, uint8_t AFill) {
  if (AW < 0 || AH < 0 || AW > INT32_MAX || AH > INT32_MAX) Fail("JBIG2: ungültige Bitmapgröße");
  int64_t area = AW * AH;  // both below 2^31: no overflow in 64 bits
  // A side beyond the pixel limit is refused even when the other is 0: decoders walk the
  // rows of an empty bitmap too.
  const int64_t maxPixels = GMaxPixels.load();
  if (area > maxPixels || AW > maxPixels || AH > maxPixels) Fail("JBIG2: ungültige Bitmapgröße");
  Charge(area + AH + kChargePerObject);
  W = int32_t(AW);
  H = int32_t(AH);
  D.assign(size_t(area), AFill);
}

void TBits::Compose(const TBits* ASrc, int64_t AX, int64_t AY, int AOp) {
  if (!ASrc) return;
  // Only the overlap is walked: a symbol far outside costs nothing but its charge.
  int64_t x0 = std::max<int64_t>(0, -AX), y0 = std::max<int64_t>(0, -AY);
  int64_t x1 = std::min<int64_t>(ASrc->W, int64_t(W) - AX);
  int64_t y1 = std::min<int64_t>(ASrc->H, int64_t(H) - AY);
  if (x0 >= x1 || y0 >= y1) {
    Charge(1);
    return;
  }
  Charge((x1 - x0) * (y1 - y0) + 1);
  // Both rows start at the overlap: a row pointer moved left of the bitmap would point before its data.
  const int64_t n = x1 - x0;
  for (int64_t sy = y0; sy < y1; ++sy) {
    const uint8_t* s = ASrc->D.data() + size_t(sy) * size_t(ASrc->W) + size_t(x0);
    uint8_t* t = D.data() + size_t(sy + AY) * size_t(W) + size_t(x0 + AX);
    switch (AOp) {
      case 0:
        for (int64_t i = 0; i < n; ++i) t[i] = uint8_t(t[i] | s[i]);
        break;
      case 1:
        for (int64_t i = 0; i < n; ++i) t[i] = uint8_t(t[i] & s[i]);
        break;
      case 2:
        for (int64_t i = 0; i < n; ++i) t[i] = uint8_t(t[i] ^ s[i]);
        break;
      case 3:
        for (int64_t i = 0; i < n; ++i) t[i] = uint8_t(1 - (t[i] ^ s[i]));
        break;
      default:
        std::copy_n(s, size_t(n), t);
        break;
    }
  }
}

std::unique_ptr<TBits> TBits::SubRect(int64_t AX, int64_t AY, int64_t AW, int64_t AH) const {
  auto r = std::make_unique<TBits>(AW, AH, 0);
  // Copy the part that lies inside this bitmap; the rest stays 0.
  r->Compose(this, -AX, -AY, 4);
  return r;
}

std::unique_ptr<TBits> TBits::Clone() const {
  auto r = std::make_unique<TBits>(W, H, 0);
  r->D = D;
  return r;
}

// ---------------------------------------------------------------------------------------
// TReader

uint8_t TReader::U8() {
  if (Pos >= Stop || Pos < 0) Fail("JBIG2: Daten zu kurz");
  return (*Data)[size_t(Pos++)];
}

uint16_t TReader::U16() {
  uint16_t v = U8();
  return uint16_t((v << 8) | U8());
}

uint32_t TReader::U32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
  return v;
}

int TReader::Bit() {
  if (BitCnt == 0) {
    BitBuf = (Pos >= 0 && Pos < Stop) ? (*Data)[size_t(Pos)] : 0;
    ++Pos;
    BitCnt = 8;
  }
  --BitCnt;
  return (BitBuf >> BitCnt) & 1;
}

uint32_t TReader::Bits(int N) {
  uint32_t v = 0;
  for (int i = 0; i < N; ++i) v = (v << 1) | uint32_t(Bit());
  return v;
}

// ---------------------------------------------------------------------------------------
// Huffman tables

namespace {
int64_t MapKey(int32_t ALen, int64_t ACode) { return (int64_t(ALen) << 32) | (ACode & 0xFFFFFFFF); }
}  // namespace

void THTable::Assign() {
  std::array<int64_t, kMaxPrefLen + 1> count{};
  int maxLen = 0;
  for (const THLine& l : Lines) {
    if (l.PrefLen < 0 || l.PrefLen > kMaxPrefLen) Fail("JBIG2: ungültige Huffman-Tabelle");
    ++count[size_t(l.PrefLen)];
    maxLen = std::max(maxLen, l.PrefLen);
  }
  count[0] = 0;
  std::array<int64_t, kMaxPrefLen + 1> next{};
  int64_t first = 0;
  for (int len = 1; len <= maxLen; ++len) {
    first = (len == 1) ? 0 : (first + count[size_t(len - 1)]) * 2;
    // A damaged table can push codes beyond any length; such lines never match.
    first = std::min<int64_t>(first, int64_t(1) << 41);
    next[size_t(len)] = first;
  }
  Map.clear();
  Map.reserve(Lines.size());
  for (size_t i = 0; i < Lines.size(); ++i) {
    THLine& l = Lines[i];
    if (l.PrefLen == 0) continue;
    int64_t code = next[size_t(l.PrefLen)]++;
    l.Code = int32_t(code);
    if (l.PrefLen <= 32 && code < (int64_t(1) << l.PrefLen)) Map[MapKey(l.PrefLen, code)] = int32_t(i);
  }
}

bool THTable::Decode(TReader& R, int64_t& AValue) const {
  int64_t code = 0;
  for (int len = 1; len <= 32; ++len) {
    code = (code << 1) | R.Bit();
    auto it = Map.find(MapKey(len, code));
    if (it == Map.end()) continue;
    const THLine& l = Lines[size_t(it->second)];
    switch (l.Kind) {
      case 3:
        AValue = 0;
        return false;
      case 1:
        AValue = l.RangeLow - int64_t(R.Bits(l.RangeLen));
        return true;
      default:
        AValue = l.RangeLow + int64_t(R.Bits(l.RangeLen));
        return true;
    }
  }
  Fail("JBIG2: ungültiger Huffman-Code");
}

bool HuffDecode(const THTable& Table, TReader& R, int32_t& Value) {
  int64_t v = 0;
  bool ok = Table.Decode(R, v);
  Value = int32_t(uint32_t(uint64_t(v)));
  return ok;
}

namespace {

// The tables B.1 to B.15: lines "RangeLow,PrefLen,RangeLen,Kind" (kind 1 lower range line
// with its highest value, 2 upper range line, 3 OOB).
constexpr std::array<std::string_view, 15> kStdTables = {
    "0,1,4,0;16,2,8,0;272,3,16,0;65808,3,32,2",
    "0,1,0,0;1,2,0,0;2,3,0,0;3,4,3,0;11,5,6,0;75,6,32,2;0,6,0,3",
    "-256,8,8,0;0,1,0,0;1,2,0,0;2,3,0,0;3,4,3,0;11,5,6,0;-257,8,32,1;75,7,32,2;0,6,0,3",
    "1,1,0,0;2,2,0,0;3,3,0,0;4,4,3,0;12,5,6,0;76,5,32,2",
    "-255,7,8,0;1,1,0,0;2,2,0,0;3,3,0,0;4,4,3,0;12,5,6,0;-256,7,32,1;76,6,32,2",
    "-2048,5,10,0;-1024,4,9,0;-512,4,8,0;-256,4,7,0;-128,5,6,0;-64,5,5,0;-32,4,5,0;0,2,7,0;"
    "128,3,7,0;256,3,8,0;512,4,9,0;1024,4,10,0;-2049,6,32,1;2048,6,32,2",
    "-1024,4,9,0;-512,3,8,0;-256,4,7,0;-128,5,6,0;-64,5,5,0;-32,4,5,0;0,4,5,0;32,5,5,0;"
    "64,5,6,0;128,4,7,0;256,3,8,0;512,3,9,0;1024,3,10,0;-1025,5,32,1;2048,5,32,2",
    "-15,8,3,0;-7,9,1,0;-5,8,1,0;-3,9,0,0;-2,7,0,0;-1,4,0,0;0,2,1,0;2,5,0,0;3,6,0,0;4,3,4,0;"
    "20,6,1,0;22,4,4,0;38,4,5,0;70,5,6,0;134,5,7,0;262,6,7,0;390,7,8,0;646,6,10,0;"
    "-16,9,32,1;1670,9,32,2;0,2,0,3",
    "-31,8,4,0;-15,9,2,0;-11,8,2,0;-7,9,1,0;-5,7,1,0;-3,4,1,0;-1,3,1,0;1,3,1,0;3,5,1,0;"
    "5,6,1,0;7,3,5,0;39,6,2,0;43,4,5,0;75,4,6,0;139,5,7,0;267,5,8,0;523,6,8,0;779,7,9,0;"
    "1291,6,11,0;-32,9,32,1;3339,9,32,2;0,2,0,3",
    "-21,7,4,0;-5,8,0,0;-4,7,0,0;-3,5,0,0;-2,2,2,0;2,5,0,0;3,6,0,0;4,7,0,0;5,8,0,0;6,2,6,0;"
    "70,5,5,0;102,6,5,0;134,6,6,0;198,6,7,0;326,6,8,0;582,6,9,0;1094,6,10,0;2118,7,11,0;"
    "-22,8,32,1;4166,8,32,2;0,2,0,3",
    "1,1,0,0;2,2,1,0;4,4,0,0;5,4,1,0;7,5,1,0;9,5,2,0;13,6,2,0;17,7,2,0;21,7,3,0;29,7,4,0;"
    "45,7,5,0;77,7,6,0;141,7,32,2",
    "1,1,0,0;2,2,0,0;3,3,1,0;5,5,0,0;6,5,1,0;8,6,1,0;10,7,0,0;11,7,1,0;13,7,2,0;17,7,3,0;"
    "25,7,4,0;41,8,5,0;73,8,32,2",
    "1,1,0,0;2,3,0,0;3,4,0,0;4,5,0,0;5,4,1,0;7,3,3,0;15,6,1,0;17,6,2,0;21,6,3,0;29,6,4,0;"
    "45,6,5,0;77,7,6,0;141,7,32,2",
    "-2,3,0,0;-1,3,0,0;0,1,0,0;1,3,0,0;2,3,0,0",
    "-24,7,4,0;-8,6,2,0;-4,5,1,0;-2,4,0,0;-1,3,0,0;0,1,0,0;1,3,0,0;2,4,0,0;3,5,1,0;5,6,2,0;"
    "9,7,4,0;-25,7,32,1;25,7,32,2",
};

std::unique_ptr<THTable> ParseStdTable(std::string_view AText) {
  auto t = std::make_unique<THTable>();
  while (!AText.empty()) {
    size_t semi = AText.find(';');
    std::string_view line = AText.substr(0, semi);
    AText = semi == std::string_view::npos ? std::string_view() : AText.substr(semi + 1);
    int64_t v[4] = {0, 0, 0, 0};
    const char* p = line.data();
    const char* e = line.data() + line.size();
    for (int i = 0; i < 4; ++i) {
      auto r = std::from_chars(p, e, v[i]);
      p = r.ptr;
      if (p < e && *p == ',') ++p;
    }
    THLine l;
    l.RangeLow = v[0];
    l.PrefLen = int32_t(v[1]);
    l.RangeLen = int32_t(v[2]);
    l.Kind = int32_t(v[3]);
    if (l.Kind == 3) t->HasOob = true;
    t->Lines.push_back(l);
  }
  t->Assign();
  return t;
}

}  // namespace

const THTable& StandardTable(int N) {
  // Built once, under the guarantee of static initialisation; read-only afterwards.
  static const std::array<std::unique_ptr<THTable>, 15> tables = [] {
    std::array<std::unique_ptr<THTable>, 15> a;
    for (size_t i = 0; i < a.size(); ++i) a[i] = ParseStdTable(kStdTables[i]);
    return a;
  }();
  if (N < 1 || N > 15) RaiseArgumentOutOfRange();
  return *tables[size_t(N - 1)];
}

int CeilLog2(int64_t N) {
  int k = 0;
  while (k < 62 && (int64_t(1) << k) < N) ++k;
  return k;
}

}  // namespace zef::pdf::jbig2

// ---------------------------------------------------------------------------------------
// Arithmetic decoding, regions, symbols, halftones and the segment decoder

namespace zef::pdf::jbig2 {

namespace {

using TBitsPtr = std::unique_ptr<TBits>;

class TArith {
 public:
  TpdfMqDecoder Mq;
  void Init(const TBytes& AData, int64_t AStart, int64_t ALen) {
    if (AStart < 0) AStart = 0;
    if (ALen < 0) ALen = 0;
    Mq.Init(AData, AStart, ALen);
  }
  int Decode(uint8_t& ACx) { return Mq.Decode(ACx); }
};

// Starts arithmetic decoding on the rest of the segment that R reads.
std::unique_ptr<TArith> ArithOnRest(const TReader& R) {
  auto a = std::make_unique<TArith>();
  a->Init(*R.Data, R.Pos, R.Stop - R.Pos);
  return a;
}

// The IAx integer decoding procedure.
class TIntDec {
 public:
  std::array<uint8_t, 512> Ctx{};
  void Reset() { Ctx.fill(0); }
  bool Decode(TArith& A, int32_t& AValue) {
    int prev = 1;
    auto bit = [&]() {
      int d = A.Decode(Ctx[size_t(prev)]);
      prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
      return d;
    };
    int s = bit();
    int nbits, offset;
    if (!bit()) {
      nbits = 2, offset = 0;
    } else if (!bit()) {
      nbits = 4, offset = 4;
    } else if (!bit()) {
      nbits = 6, offset = 20;
    } else if (!bit()) {
      nbits = 8, offset = 84;
    } else if (!bit()) {
      nbits = 12, offset = 340;
    } else {
      nbits = 32, offset = 4436;
    }
    uint32_t v = 0;
    for (int i = 0; i < nbits; ++i) v = (v << 1) | uint32_t(bit());
    int64_t value = int64_t(v) + offset;
    if (s == 1 && value == 0) {
      AValue = 0;
      return false;
    }
    // 32 value bits plus the offset can leave 32 bits; such values are garbage anyway.
    value = std::clamp<int64_t>(s ? -value : value, INT32_MIN, INT32_MAX);
    AValue = int32_t(value);
    return true;
  }
};

// The IAID symbol ID decoding procedure.
class TIdDec {
 public:
  explicit TIdDec(int ALen) : Len(ALen), Ctx(size_t(1) << (ALen + 1), 0) {}
  int Len;
  TBytes Ctx;
  int64_t Decode(TArith& A) {
    int64_t prev = 1;
    for (int i = 0; i < Len; ++i) prev = (prev << 1) | A.Decode(Ctx[size_t(prev)]);
    return prev - (int64_t(1) << Len);
  }
};

struct TAtPixel {
  int32_t X = 0;
  int32_t Y = 0;
};
using TAtList = std::vector<TAtPixel>;

TAtList ReadAt(TReader& R, int ACount) {
  TAtList at(static_cast<size_t>(ACount));
  for (auto& p : at) {
    p.X = int8_t(R.U8());
    p.Y = int8_t(R.U8());
  }
  return at;
}

TAtPixel AtOr(const TAtList& AT, size_t I) { return I < AT.size() ? AT[I] : TAtPixel{}; }

// ---------------------------------------------------------------------------------------
// Generic and refinement region procedures

// The fixed template pixels of each generic template as three sliding windows: NCur pixels
// left of x on the current row (bit 0 = x - 1), N1 pixels of the row above starting at
// x + Lead1 (bit 0) going left, N2 pixels two rows above starting at x + Lead2. The windows
// sit at bits 0, S1 and S2 of the context; the AT pixels fill the remaining bits.
struct TGenericLayout {
  int NCur, S1, N1, Lead1, S2, N2, Lead2;
  int AtBit[4];
};
constexpr TGenericLayout kGenericLayout[4] = {
    {4, 5, 5, 2, 12, 3, 1, {4, 10, 11, 15}},
    {3, 4, 5, 2, 9, 4, 2, {3, -1, -1, -1}},
    {2, 3, 4, 1, 7, 3, 1, {2, -1, -1, -1}},
    {4, 5, 5, 1, 0, 0, 0, {4, -1, -1, -1}},
};

TBitsPtr DecodeGeneric(TArith& A, TBytes& Ctx, int64_t W, int64_t H, int Template, bool TPGDON,
                       const TAtList& AT, const TBits* Skip) {
  static constexpr size_t kCtxSize[4] = {65536, 8192, 1024, 1024};
  static constexpr uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  Template &= 3;
  if (Ctx.size() < kCtxSize[Template]) Ctx.resize(kCtxSize[Template], 0);
  auto r = std::make_unique<TBits>(W, H, 0);
  const TBits& b = *r;
  const TGenericLayout& L = kGenericLayout[Template];
  const uint32_t mCur = (1u << L.NCur) - 1, m1 = (1u << L.N1) - 1, m2 = (1u << L.N2) - 1;
  int atCount = 0;
  TAtPixel at[4];
  int atBit[4];
  for (int i = 0; i < 4; ++i)
    if (L.AtBit[i] >= 0) {
      at[atCount] = AtOr(AT, size_t(i));
      atBit[atCount++] = L.AtBit[i];
    }
  const int64_t w = r->W;
  int ltp = 0;
  for (int64_t y = 0; y < r->H; ++y) {
    uint8_t* row = r->D.data() + size_t(y) * size_t(w);
    if (TPGDON) {
      ltp ^= A.Decode(Ctx[kSltp[Template]]);
      if (ltp) {
        // A bitmap 0 pixels wide has no rows to copy (and no data to point at).
        if (y > 0 && w > 0) std::memcpy(row, row - w, size_t(w));
        continue;
      }
    }
    // Rows above the bitmap read as 0.
    const uint8_t* up1 = y >= 1 ? row - w : nullptr;
    const uint8_t* up2 = y >= 2 ? row - 2 * w : nullptr;
    auto px = [w](const uint8_t* rowp, int64_t x) -> uint32_t { return (rowp && x >= 0 && x < w) ? rowp[x] : 0; };
    uint32_t cur = 0, win1 = 0, win2 = 0;
    for (int k = 0; k < L.N1; ++k) win1 |= px(up1, L.Lead1 - k) << k;
    for (int k = 0; k < L.N2; ++k) win2 |= px(up2, L.Lead2 - k) << k;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      if (!(Skip && Skip->Get(x, y))) {
        uint32_t c = cur | win1 << L.S1 | win2 << L.S2;
        for (int i = 0; i < atCount; ++i) c |= uint32_t(b.Get(x + at[i].X, y + at[i].Y)) << atBit[i];
        v = uint32_t(A.Decode(Ctx[c]));
        row[x] = uint8_t(v);
      }
      cur = ((cur << 1) | v) & mCur;
      win1 = ((win1 << 1) | px(up1, x + 1 + L.Lead1)) & m1;
      win2 = ((win2 << 1) | px(up2, x + 1 + L.Lead2)) & m2;
    }
  }
  return r;
}

TBitsPtr DecodeMmrRegion(const TBytes& Data, int64_t Start, int64_t W, int64_t H, int32_t& Used) {
  auto r = std::make_unique<TBits>(W, H, 0);
  Used = 0;
  if (r->W == 0 || r->H == 0) return r;
  if (Start < 0 || Start > int64_t(Data.size())) return r;
  TBytes rows = PdfMmrDecode(Data, int32_t(Start), r->W, r->H, Used);
  size_t stride = (size_t(r->W) + 7) / 8;
  size_t nrows = std::min<size_t>(size_t(r->H), rows.size() / stride);
  for (size_t y = 0; y < nrows; ++y) {
    const uint8_t* src = rows.data() + y * stride;
    uint8_t* dst = r->D.data() + y * size_t(r->W);
    for (size_t x = 0; x < size_t(r->W); ++x) dst[x] = uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
  }
  return r;
}

TBitsPtr DecodeRefinement(TArith& A, TBytes& Ctx, int64_t W, int64_t H, int Template, const TBits& Ref,
                          int64_t DX, int64_t DY, bool TPGRON, const TAtList& AT) {
  if (Ctx.size() < 8192) Ctx.resize(8192, 0);
  auto r = std::make_unique<TBits>(W, H, 0);
  const TBits& b = *r;
  TAtPixel a1 = AtOr(AT, 0), a2 = AtOr(AT, 1);
  Template &= 1;
  const uint32_t sltp = Template == 0 ? 256 : 128;
  int ltp = 0;
  for (int64_t y = 0; y < r->H; ++y) {
    if (TPGRON) ltp ^= A.Decode(Ctx[sltp]);
    for (int64_t x = 0; x < r->W; ++x) {
      const int64_t rx = x - DX, ry = y - DY;
      auto c = [&](int64_t dx, int64_t dy) { return uint32_t(b.Get(x + dx, y + dy)); };
      auto f = [&](int64_t dx, int64_t dy) { return uint32_t(Ref.Get(rx + dx, ry + dy)); };
      if (ltp) {
        uint32_t v = f(0, 0);
        bool same = true;
        for (int dy = -1; dy <= 1 && same; ++dy)
          for (int dx = -1; dx <= 1 && same; ++dx) same = f(dx, dy) == v;
        if (same) {
          r->D[size_t(y) * size_t(r->W) + size_t(x)] = uint8_t(v);
          continue;
        }
      }
      uint32_t cx;
      if (Template == 0)
        cx = c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(a1.X, a1.Y) << 3 | f(1, 1) << 4 | f(0, 1) << 5 |
             f(-1, 1) << 6 | f(1, 0) << 7 | f(0, 0) << 8 | f(-1, 0) << 9 | f(1, -1) << 10 | f(0, -1) << 11 |
             f(a2.X, a2.Y) << 12;
      else
        cx = c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(-1, -1) << 3 | f(1, 1) << 4 | f(0, 1) << 5 |
             f(1, 0) << 6 | f(0, 0) << 7 | f(-1, 0) << 8 | f(0, -1) << 9;
      if (A.Decode(Ctx[cx])) r->D[size_t(y) * size_t(r->W) + size_t(x)] = 1;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Text regions

class TTextCtx {
 public:
  explicit TTextCtx(int ACodeLen) : IAID(ACodeLen) {}
  TIntDec IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
  TIdDec IAID;
  TBytes GrCtx;
};

struct TTextParams {
  bool SBHUFF = false;
  bool SBREFINE = false;
  int64_t SBW = 0, SBH = 0;
  int64_t SBNUMINSTANCES = 0;
  int32_t SBSTRIPS = 1, LOGSBSTRIPS = 0;
  const std::vector<TBits*>* SBSYMS = nullptr;
  int32_t SBSYMCODELEN = 0;
  int32_t SBDEFPIXEL = 0, SBCOMBOP = 0, TRANSPOSED = 0, REFCORNER = 1, SBDSOFFSET = 0, SBRTEMPLATE = 0;
  TAtList SBRAT;
  const THTable *SBHUFFFS = nullptr, *SBHUFFDS = nullptr, *SBHUFFDT = nullptr, *SBHUFFRDW = nullptr,
                *SBHUFFRDH = nullptr, *SBHUFFRDX = nullptr, *SBHUFFRDY = nullptr, *SBHUFFRSIZE = nullptr;
  const THTable* SBSYMCODES = nullptr;
};

bool DecodeInt(bool AHuff, const THTable* ATable, TIntDec& ADec, TArith* A, TReader& R, int32_t& AValue) {
  if (AHuff) return HuffDecode(*ATable, R, AValue);
  return ADec.Decode(*A, AValue);
}

int32_t DecodeIntNoOob(bool AHuff, const THTable* ATable, TIntDec& ADec, TArith* A, TReader& R) {
  int32_t v = 0;
  if (!DecodeInt(AHuff, ATable, ADec, A, R, v)) Fail("JBIG2: unerwartetes OOB im Textbereich");
  return v;
}

int64_t FloorDiv2(int64_t V) { return V >= 0 ? V / 2 : -((-V + 1) / 2); }

TBitsPtr DecodeTextRegion(const TTextParams& P, TArith* A, TTextCtx& Ctx, TReader& R) {
  auto reg = std::make_unique<TBits>(P.SBW, P.SBH, uint8_t(P.SBDEFPIXEL));
  const bool huff = P.SBHUFF;
  const auto& syms = *P.SBSYMS;
  int64_t stript = -int64_t(DecodeIntNoOob(huff, P.SBHUFFDT, Ctx.IADT, A, R)) * P.SBSTRIPS;
  int64_t firsts = 0;
  int64_t ninstances = 0;
  while (ninstances < P.SBNUMINSTANCES) {
    stript += int64_t(DecodeIntNoOob(huff, P.SBHUFFDT, Ctx.IADT, A, R)) * P.SBSTRIPS;
    firsts += DecodeIntNoOob(huff, P.SBHUFFFS, Ctx.IAFS, A, R);
    int64_t curs = firsts;
    bool first = true;
    for (;;) {
      if (!first) {
        int32_t ds = 0;
        if (!DecodeInt(huff, P.SBHUFFDS, Ctx.IADS, A, R, ds)) break;
        curs += int64_t(ds) + P.SBDSOFFSET;
      }
      first = false;
      // Every instance is paid for, whether it draws or not.
      Charge(kChargePerObject);
      int64_t curt = 0;
      if (P.SBSTRIPS != 1) curt = huff ? int64_t(R.Bits(P.LOGSBSTRIPS)) : DecodeIntNoOob(false, nullptr, Ctx.IAIT, A, R);
      const int64_t ti = stript + curt;
      int64_t id;
      if (huff) {
        int64_t v = 0;
        if (!P.SBSYMCODES->Decode(R, v)) Fail("JBIG2: ungültige Symbolnummer");
        id = v;
      } else {
        id = Ctx.IAID.Decode(*A);
      }
      if (id < 0 || id >= int64_t(syms.size())) Fail("JBIG2: Symbolnummer außerhalb");
      int32_t ri = 0;
      if (P.SBREFINE) {
        if (huff)
          ri = R.Bit();
        else
          ri = DecodeIntNoOob(false, nullptr, Ctx.IARI, A, R);
      }
      const TBits* ib = syms[size_t(id)];
      TBitsPtr refined;
      if (ri != 0) {
        int64_t rdw = DecodeIntNoOob(huff, P.SBHUFFRDW, Ctx.IARDW, A, R);
        int64_t rdh = DecodeIntNoOob(huff, P.SBHUFFRDH, Ctx.IARDH, A, R);
        int64_t rdx = DecodeIntNoOob(huff, P.SBHUFFRDX, Ctx.IARDX, A, R);
        int64_t rdy = DecodeIntNoOob(huff, P.SBHUFFRDY, Ctx.IARDY, A, R);
        const TBits& ibo = *ib;
        const int64_t dx = FloorDiv2(rdw) + rdx, dy = FloorDiv2(rdh) + rdy;
        if (huff) {
          int64_t bmsize = DecodeIntNoOob(true, P.SBHUFFRSIZE, Ctx.IARDW, A, R);
          R.AlignByte();
          if (bmsize < 0) bmsize = 0;
          TArith sub;
          sub.Init(*R.Data, R.Pos, std::min<int64_t>(bmsize, std::max<int64_t>(0, R.Stop - R.Pos)));
          refined = DecodeRefinement(sub, Ctx.GrCtx, ibo.W + rdw, ibo.H + rdh, P.SBRTEMPLATE, ibo, dx, dy,
                                     false, P.SBRAT);
          R.Pos += bmsize;
        } else {
          refined = DecodeRefinement(*A, Ctx.GrCtx, ibo.W + rdw, ibo.H + rdh, P.SBRTEMPLATE, ibo, dx, dy,
                                     false, P.SBRAT);
        }
        ib = refined.get();
      }
      const int64_t w = ib->W, h = ib->H;
      const int rc = P.REFCORNER;
      const bool right = rc == 2 || rc == 3, bottom = rc == 0 || rc == 2;
      if (!P.TRANSPOSED && right) curs += w - 1;
      if (P.TRANSPOSED && bottom) curs += h - 1;
      const int64_t s = P.TRANSPOSED ? ti : curs;
      const int64_t t = P.TRANSPOSED ? curs : ti;
      const int64_t x = right ? s - w + 1 : s;
      const int64_t y = bottom ? t - h + 1 : t;
      reg->Compose(ib, x, y, P.SBCOMBOP);
      if (!P.TRANSPOSED && !right) curs += w - 1;
      if (P.TRANSPOSED && !bottom) curs += h - 1;
      refined.reset();
      ++ninstances;
      if (ninstances >= P.SBNUMINSTANCES) {
        // The last strip still ends with its DS value (normally OOB).
        int32_t ds = 0;
        DecodeInt(huff, P.SBHUFFDS, Ctx.IADS, A, R, ds);
        return reg;
      }
      // Coordinates come from the file: keep them in a range where sums cannot overflow.
      if (std::abs(curs) > (int64_t(1) << 40) || std::abs(stript) > (int64_t(1) << 40))
        Fail("JBIG2: ungültige Bitmapgröße");
    }
    if (std::abs(firsts) > (int64_t(1) << 40) || std::abs(stript) > (int64_t(1) << 40))
      Fail("JBIG2: ungültige Bitmapgröße");
  }
  return reg;
}

std::unique_ptr<THTable> ReadSymbolIdTable(TReader& R, int64_t NumSyms) {
  THTable runs;
  for (int i = 0; i < 35; ++i) {
    THLine l;
    l.PrefLen = int32_t(R.Bits(4));
    l.RangeLow = i;
    if (l.PrefLen > 0) runs.Lines.push_back(l);
  }
  runs.Assign();
  std::vector<int32_t> lens;
  lens.reserve(size_t(NumSyms));
  int32_t prev = 0;
  while (int64_t(lens.size()) < NumSyms) {
    int64_t code = 0;
    if (!runs.Decode(R, code)) Fail("JBIG2: ungültiger Lauf-Code");
    int64_t repeat = 1;
    int32_t value = 0;
    if (code < 32) {
      value = int32_t(code);
    } else if (code == 32) {
      value = prev;
      repeat = 3 + R.Bits(2);
    } else if (code == 33) {
      repeat = 3 + R.Bits(3);
    } else {
      repeat = 11 + R.Bits(7);
    }
    for (int64_t i = 0; i < repeat && int64_t(lens.size()) < NumSyms; ++i) lens.push_back(value);
    prev = code <= 32 ? value : 0;
  }
  R.AlignByte();
  auto t = std::make_unique<THTable>();
  for (size_t i = 0; i < lens.size(); ++i) {
    if (lens[i] == 0) continue;
    THLine l;
    l.PrefLen = lens[i];
    l.RangeLow = int64_t(i);
    t->Lines.push_back(l);
  }
  t->Assign();
  return t;
}

// ---------------------------------------------------------------------------------------
// The segment decoder

struct TSegment {
  uint32_t Number = 0;
  int32_t Kind = 0;
  uint32_t Page = 0;
  std::vector<uint32_t> Refs;
  int64_t DataStart = 0;
  int64_t DataLen = 0;
  const TBytes* Data = nullptr;  // the caller's stream
  std::unique_ptr<std::vector<TBitsPtr>> Symbols;
  std::unique_ptr<std::vector<TBitsPtr>> Patterns;
  std::unique_ptr<THTable> Table;
  TBitsPtr Region;
  int32_t RegionX = 0, RegionY = 0;
  TBytes GbCtx;
  TBytes GrCtx;
};

struct TRegionInfo {
  int32_t W = 0, H = 0, X = 0, Y = 0;
  int32_t Op = 0;
};

class TDecoder {
 public:
  std::vector<std::unique_ptr<TSegment>> FSegs;
  std::unordered_map<uint32_t, TSegment*> FByNum;
  TBitsPtr FPage;
  int32_t FPageDefault = 0;
  int32_t FPageOp = 0;
  bool FPageHeightUnknown = false;
  int64_t FPageMaxRow = 0;
  uint32_t FTargetPage = 1;

  void ReadSegments(const TBytes& Data);
  void ProcessSegment(TSegment& Seg);
  TSegment* FindSegment(uint32_t Number) const {
    auto it = FByNum.find(Number);
    return it == FByNum.end() ? nullptr : it->second;
  }
  TRegionInfo ReadRegionInfo(TReader& R);
  void PlaceRegion(TSegment& Seg, TBitsPtr Bitmap, const TRegionInfo& Info, bool Immediate);
  void GrowPage(int64_t Rows);
  TpdfJbig2Image Result() const;

  void DoPageInfo(TSegment& Seg);
  void DoEndOfStripe(TSegment& Seg);
  void DoTables(TSegment& Seg);
  void DoGenericRegion(TSegment& Seg);
  void DoRefinementRegion(TSegment& Seg);
  void DoTextRegion(TSegment& Seg);
  void DoSymbolDictionary(TSegment& Seg);
  void DoPatternDictionary(TSegment& Seg);
  void DoHalftoneRegion(TSegment& Seg);

 private:
  static TReader SegReader(const TSegment& Seg) {
    TReader r;
    r.Data = Seg.Data;
    r.Pos = Seg.DataStart;
    r.Stop = Seg.DataStart + Seg.DataLen;
    return r;
  }
};

void TDecoder::ReadSegments(const TBytes& Data) {
  const int64_t size = int64_t(Data.size());
  int64_t pos = 0;
  while (size - pos >= 6) {
    FSegs.push_back(std::make_unique<TSegment>());
    TSegment& seg = *FSegs.back();
    seg.Data = &Data;
    TReader r;
    r.Data = &Data;
    r.Pos = pos;
    r.Stop = size;
    seg.Number = r.U32();
    uint8_t flags = r.U8();
    seg.Kind = flags & 0x3F;
    const bool pageLong = (flags & 0x40) != 0;
    uint8_t b = r.U8();
    int64_t count;
    if ((b >> 5) == 7) {
      --r.Pos;
      count = r.U32() & 0x1FFFFFFF;
      int64_t skip = count / 8 + 1;
      if (skip > r.Stop - r.Pos) Fail("JBIG2: Daten zu kurz");
      r.Pos += skip;
    } else {
      count = b >> 5;
    }
    const int refSize = seg.Number <= 256 ? 1 : seg.Number <= 65536 ? 2 : 4;
    // The count comes from the file: it cannot exceed what the stream holds.
    if (count * refSize > r.Stop - r.Pos) Fail("JBIG2: Daten zu kurz");
    seg.Refs.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
      seg.Refs.push_back(refSize == 1 ? r.U8() : refSize == 2 ? r.U16() : r.U32());
    seg.Page = pageLong ? r.U32() : r.U8();
    uint32_t len = r.U32();
    FByNum[seg.Number] = &seg;
    seg.DataStart = r.Pos;
    int64_t dataLen;
    if (len == 0xFFFFFFFF) {
      const int64_t ds = seg.DataStart;
      const bool mmr = ds + 17 < size && (Data[size_t(ds + 17)] & 1) != 0;
      dataLen = size - ds;
      for (int64_t p = ds + 18; p + 1 < size; ++p) {
        if (mmr ? (Data[size_t(p)] == 0x00 && Data[size_t(p + 1)] == 0x00)
                : (Data[size_t(p)] == 0xFF && Data[size_t(p + 1)] == 0xAC)) {
          dataLen = p - ds + 6;
          break;
        }
      }
    } else {
      dataLen = len;
    }
    seg.DataLen = std::min<int64_t>(dataLen, size - seg.DataStart);
    pos = seg.DataStart + seg.DataLen;
  }
}

void TDecoder::ProcessSegment(TSegment& Seg) {
  if (Seg.Page != 0 && Seg.Page != FTargetPage) return;
  switch (Seg.Kind) {
    case 0:
      DoSymbolDictionary(Seg);
      break;
    case 4:
    case 6:
    case 7:
      DoTextRegion(Seg);
      break;
    case 16:
      DoPatternDictionary(Seg);
      break;
    case 20:
    case 22:
    case 23:
      DoHalftoneRegion(Seg);
      break;
    case 36:
    case 38:
    case 39:
      DoGenericRegion(Seg);
      break;
    case 40:
    case 42:
    case 43:
      DoRefinementRegion(Seg);
      break;
    case 48:
      DoPageInfo(Seg);
      break;
    case 50:
      DoEndOfStripe(Seg);
      break;
    case 53:
      DoTables(Seg);
      break;
    default:
      break;
  }
}

TRegionInfo TDecoder::ReadRegionInfo(TReader& R) {
  TRegionInfo info;
  info.W = R.S32();
  info.H = R.S32();
  info.X = R.S32();
  info.Y = R.S32();
  info.Op = R.U8() & 7;
  return info;
}

void TDecoder::GrowPage(int64_t Rows) {
  if (!FPage) return;
  FPageMaxRow = std::max(FPageMaxRow, Rows);
  if (!FPageHeightUnknown || Rows <= FPage->H) return;
  auto grown = std::make_unique<TBits>(FPage->W, std::max<int64_t>(2 * int64_t(FPage->H), Rows),
                                       uint8_t(FPageDefault));
  std::copy(FPage->D.begin(), FPage->D.end(), grown->D.begin());
  FPage = std::move(grown);
}

void TDecoder::PlaceRegion(TSegment& Seg, TBitsPtr Bitmap, const TRegionInfo& Info, bool Immediate) {
  if (Immediate) {
    if (!FPage) Fail("JBIG2: Bereich ohne Seite");
    GrowPage(int64_t(Info.Y) + Bitmap->H);
    FPage->Compose(Bitmap.get(), Info.X, Info.Y, Info.Op);
  } else {
    Seg.Region = std::move(Bitmap);
    Seg.RegionX = Info.X;
    Seg.RegionY = Info.Y;
  }
}

TpdfJbig2Image TDecoder::Result() const {
  if (!FPage) Fail("JBIG2: keine Seite");
  TpdfJbig2Image img;
  img.Width = FPage->W;
  img.Height = FPageHeightUnknown ? int32_t(std::min<int64_t>(FPage->H, FPageMaxRow)) : FPage->H;
  if (img.Height < 0) img.Height = 0;
  img.Pixels.assign(FPage->D.begin(), FPage->D.begin() + ptrdiff_t(size_t(img.Width) * size_t(img.Height)));
  return img;
}

void TDecoder::DoPageInfo(TSegment& Seg) {
  TReader r = SegReader(Seg);
  uint32_t w = r.U32();
  uint32_t h = r.U32();
  r.U32();
  r.U32();
  uint8_t flags = r.U8();
  r.U16();
  FPageDefault = (flags >> 2) & 1;
  FPageOp = (flags >> 3) & 3;
  FPageHeightUnknown = h == 0xFFFFFFFF;
  FPage.reset();
  FPage = std::make_unique<TBits>(int64_t(w), FPageHeightUnknown ? 64 : int64_t(h), uint8_t(FPageDefault));
  FPageMaxRow = 0;
}

void TDecoder::DoEndOfStripe(TSegment& Seg) {
  TReader r = SegReader(Seg);
  GrowPage(int64_t(r.U32()) + 1);
}

void TDecoder::DoTables(TSegment& Seg) {
  TReader r = SegReader(Seg);
  uint8_t flags = r.U8();
  const bool htoob = flags & 1;
  const int htps = ((flags >> 1) & 7) + 1;
  const int htrs = ((flags >> 4) & 7) + 1;
  const int64_t low = r.S32();
  const int64_t high = r.S32();
  auto t = std::make_unique<THTable>();
  auto readLen = [&](int ABits) {
    int32_t v = int32_t(r.Bits(ABits));
    // Prefix lengths beyond what can be assigned, and range lengths beyond 32 bits, make
    // no usable table.
    if (v > kMaxPrefLen) Fail("JBIG2: ungültige Huffman-Tabelle");
    return v;
  };
  int64_t cur = low;
  while (cur < high) {
    THLine l;
    l.PrefLen = readLen(htps);
    l.RangeLen = int32_t(r.Bits(htrs));
    if (l.RangeLen > 32) Fail("JBIG2: ungültige Huffman-Tabelle");
    l.RangeLow = cur;
    // Each line takes bits of the segment: a table that runs past its data is damaged,
    // whatever its range promises.
    if (r.Pos > r.Stop) Fail("JBIG2: Daten zu kurz");
    t->Lines.push_back(l);
    cur += int64_t(1) << l.RangeLen;
  }
  THLine lower;
  lower.PrefLen = readLen(htps);
  lower.RangeLen = 32;
  lower.RangeLow = low - 1;
  lower.Kind = 1;
  t->Lines.push_back(lower);
  THLine upper;
  upper.PrefLen = readLen(htps);
  upper.RangeLen = 32;
  upper.RangeLow = high;
  upper.Kind = 2;
  t->Lines.push_back(upper);
  if (htoob) {
    THLine oob;
    oob.PrefLen = readLen(htps);
    oob.Kind = 3;
    t->Lines.push_back(oob);
    t->HasOob = true;
  }
  t->Assign();
  Seg.Table = std::move(t);
}

void TDecoder::DoGenericRegion(TSegment& Seg) {
  TReader r = SegReader(Seg);
  TRegionInfo info = ReadRegionInfo(r);
  uint8_t flags = r.U8();
  const bool mmr = flags & 1;
  const int tmpl = (flags >> 1) & 3;
  const bool tpgdon = (flags >> 3) & 1;
  if (flags & 0x10) Fail("JBIG2: erweiterte Vorlage (EXTTEMPLATE) nicht unterstützt");
  if (uint32_t(info.H) == 0xFFFFFFFF && Seg.DataLen > 3) {
    const TBytes& d = *Seg.Data;
    size_t e = size_t(Seg.DataStart + Seg.DataLen);
    info.H = int32_t(uint32_t(d[e - 4]) << 24 | uint32_t(d[e - 3]) << 16 | uint32_t(d[e - 2]) << 8 | d[e - 1]);
  }
  TBitsPtr bm;
  if (mmr) {
    int32_t used = 0;
    bm = DecodeMmrRegion(*Seg.Data, r.Pos, info.W, info.H, used);
  } else {
    TAtList at = ReadAt(r, tmpl == 0 ? 4 : 1);
    auto a = ArithOnRest(r);
    TBytes ctx;
    bm = DecodeGeneric(*a, ctx, info.W, info.H, tmpl, tpgdon, at, nullptr);
  }
  PlaceRegion(Seg, std::move(bm), info, Seg.Kind != 36);
}

void TDecoder::DoRefinementRegion(TSegment& Seg) {
  TReader r = SegReader(Seg);
  TRegionInfo info = ReadRegionInfo(r);
  uint8_t flags = r.U8();
  const int tmpl = flags & 1;
  const bool tpgron = (flags >> 1) & 1;
  TAtList at;
  if (tmpl == 0) at = ReadAt(r, 2);
  TSegment* src = nullptr;
  if (!Seg.Refs.empty()) {
    TSegment* s = FindSegment(Seg.Refs[0]);
    if (s && s->Region) src = s;
  }
  TBitsPtr pageCopy;
  const TBits* ref;
  if (src) {
    ref = src->Region.get();
  } else {
    if (!FPage) Fail("JBIG2: Verfeinerung ohne Referenz");
    pageCopy = FPage->SubRect(info.X, info.Y, info.W, info.H);
    ref = pageCopy.get();
  }
  auto a = ArithOnRest(r);
  TBytes ctx;
  TBitsPtr bm = DecodeRefinement(*a, ctx, info.W, info.H, tmpl, *ref, 0, 0, tpgron, at);
  pageCopy.reset();
  if (src) src->Region.reset();
  PlaceRegion(Seg, std::move(bm), info, Seg.Kind != 40);
}

const THTable& NextCustomTable(const std::vector<const THTable*>& ATables, size_t& ANext) {
  if (ANext >= ATables.size()) Fail("JBIG2: eigene Huffman-Tabelle fehlt");
  return *ATables[ANext++];
}

void TDecoder::DoTextRegion(TSegment& Seg) {
  TReader r = SegReader(Seg);
  TRegionInfo info = ReadRegionInfo(r);
  const uint16_t flags = r.U16();
  TTextParams p;
  p.SBHUFF = flags & 1;
  p.SBREFINE = (flags >> 1) & 1;
  p.LOGSBSTRIPS = (flags >> 2) & 3;
  p.SBSTRIPS = 1 << p.LOGSBSTRIPS;
  p.REFCORNER = (flags >> 4) & 3;
  p.TRANSPOSED = (flags >> 6) & 1;
  p.SBCOMBOP = (flags >> 7) & 3;
  p.SBDEFPIXEL = (flags >> 9) & 1;
  p.SBDSOFFSET = (flags >> 10) & 0x1F;
  if (p.SBDSOFFSET & 0x10) p.SBDSOFFSET -= 32;
  p.SBRTEMPLATE = (flags >> 15) & 1;
  uint16_t hflags = 0;
  if (p.SBHUFF) hflags = r.U16();
  if (p.SBREFINE && p.SBRTEMPLATE == 0) p.SBRAT = ReadAt(r, 2);
  p.SBNUMINSTANCES = r.U32();
  p.SBW = info.W;
  p.SBH = info.H;
  std::vector<TBits*> syms;
  std::vector<const THTable*> tables;
  for (uint32_t n : Seg.Refs) {
    TSegment* s = FindSegment(n);
    if (!s) continue;
    if (s->Kind == 0 && s->Symbols) {
      if (int64_t(syms.size() + s->Symbols->size()) > kMaxSymbols) Fail("JBIG2: zu viele Symbole");
      for (auto& b : *s->Symbols) syms.push_back(b.get());
    } else if (s->Kind == 53 && s->Table) {
      tables.push_back(s->Table.get());
    }
  }
  p.SBSYMS = &syms;
  p.SBSYMCODELEN = CeilLog2(int64_t(syms.size()));
  std::unique_ptr<THTable> symCodes;
  if (p.SBHUFF) {
    size_t next = 0;
    auto pick = [&](int AValue, std::initializer_list<int> AStd) -> const THTable* {
      // AStd lists the standard table of each flag value; 0 means a custom table.
      int n = AValue < int(AStd.size()) ? AStd.begin()[AValue] : 0;
      return n ? &StandardTable(n) : &NextCustomTable(tables, next);
    };
    p.SBHUFFFS = pick(hflags & 3, {6, 7, 0, 0});
    p.SBHUFFDS = pick((hflags >> 2) & 3, {8, 9, 10, 0});
    p.SBHUFFDT = pick((hflags >> 4) & 3, {11, 12, 13, 0});
    p.SBHUFFRDW = pick((hflags >> 6) & 3, {14, 15, 0, 0});
    p.SBHUFFRDH = pick((hflags >> 8) & 3, {14, 15, 0, 0});
    p.SBHUFFRDX = pick((hflags >> 10) & 3, {14, 15, 0, 0});
    p.SBHUFFRDY = pick((hflags >> 12) & 3, {14, 15, 0, 0});
    p.SBHUFFRSIZE = pick((hflags >> 14) & 1, {1, 0});
    symCodes = ReadSymbolIdTable(r, int64_t(syms.size()));
    p.SBSYMCODES = symCodes.get();
  }
  TTextCtx ctx(p.SBSYMCODELEN);
  std::unique_ptr<TArith> a;
  if (!p.SBHUFF) a = ArithOnRest(r);
  TBitsPtr bm = DecodeTextRegion(p, a.get(), ctx, r);
  PlaceRegion(Seg, std::move(bm), info, Seg.Kind != 4);
}

void TDecoder::DoSymbolDictionary(TSegment& Seg) {
  TReader r = SegReader(Seg);
  const uint16_t flags = r.U16();
  const bool sdhuff = flags & 1;
  const bool sdrefagg = (flags >> 1) & 1;
  const int hdh = (flags >> 2) & 3, hdw = (flags >> 4) & 3, hbm = (flags >> 6) & 1, hagg = (flags >> 7) & 1;
  const bool ctxUsed = (flags >> 8) & 1, ctxRetained = (flags >> 9) & 1;
  const int sdtemplate = (flags >> 10) & 3, sdrtemplate = (flags >> 12) & 1;
  TAtList at, rat;
  if (!sdhuff) at = ReadAt(r, sdtemplate == 0 ? 4 : 1);
  if (sdrefagg && sdrtemplate == 0) rat = ReadAt(r, 2);
  r.U32();  // SDNUMEXSYMS: the export flags say it again
  const int64_t numNew = r.U32();
  // Each new symbol takes at least one decision or bit; a count beyond the limit is an
  // attack, and the symbol ID decoder would need 2^(code length + 1) contexts for it.
  if (numNew > kMaxSymbols) Fail("JBIG2: zu viele Symbole");

  std::vector<TBits*> all;  // input symbols, then the new ones
  std::vector<const THTable*> tables;
  TSegment* ctxSource = nullptr;
  for (uint32_t n : Seg.Refs) {
    TSegment* s = FindSegment(n);
    if (!s) continue;
    if (s->Kind == 0) {
      if (s->Symbols) {
        if (int64_t(all.size() + s->Symbols->size()) > kMaxSymbols) Fail("JBIG2: zu viele Symbole");
        for (auto& b : *s->Symbols) all.push_back(b.get());
      }
      ctxSource = s;  // the last referred-to dictionary lends its contexts
    } else if (s->Kind == 53 && s->Table) {
      tables.push_back(s->Table.get());
    }
  }
  const int64_t numIn = int64_t(all.size());
  const int codeLen = CeilLog2(numIn + numNew);
  TTextCtx tctx(codeLen);
  TBytes gbCtx;
  if (ctxUsed && ctxSource) {
    gbCtx = ctxSource->GbCtx;
    tctx.GrCtx = ctxSource->GrCtx;
  }
  size_t next = 0;
  const THTable *tDH = nullptr, *tDW = nullptr, *tBM = nullptr, *tAGG = nullptr;
  std::unique_ptr<TArith> a;
  if (sdhuff) {
    tDH = hdh == 0 ? &StandardTable(4) : hdh == 1 ? &StandardTable(5) : &NextCustomTable(tables, next);
    tDW = hdw == 0 ? &StandardTable(2) : hdw == 1 ? &StandardTable(3) : &NextCustomTable(tables, next);
    tBM = hbm == 0 ? &StandardTable(1) : &NextCustomTable(tables, next);
    tAGG = hagg == 0 ? &StandardTable(1) : &NextCustomTable(tables, next);
  } else {
    a = ArithOnRest(r);
  }
  TIntDec iadh, iadw, iaex, iaai;
  std::vector<TBitsPtr> newSyms;
  auto decodeInt = [&](const THTable* ATable, TIntDec& ADec, int32_t& AValue) {
    return DecodeInt(sdhuff, ATable, ADec, a.get(), r, AValue);
  };

  int64_t hcheight = 0;
  while (int64_t(newSyms.size()) < numNew) {
    int32_t hcdh = 0;
    if (!decodeInt(tDH, iadh, hcdh)) Fail("JBIG2: OOB bei Höhenklasse");
    hcheight += hcdh;
    if (hcheight < 0 || hcheight > INT32_MAX) Fail("JBIG2: ungültige Bitmapgröße");
    int64_t symWidth = 0, totWidth = 0;
    const size_t classFirst = newSyms.size();
    std::vector<int64_t> widths;
    Charge(kChargePerObject);
    for (;;) {
      int32_t dw = 0;
      if (!decodeInt(tDW, iadw, dw)) break;
      if (int64_t(newSyms.size()) >= numNew) Fail("JBIG2: zu viele Symbole");
      symWidth += dw;
      totWidth += symWidth;
      if (symWidth < 0 || symWidth > INT32_MAX || totWidth > INT32_MAX) Fail("JBIG2: ungültige Bitmapgröße");
      widths.push_back(symWidth);
      Charge(kChargePerObject);
      if (!sdhuff || sdrefagg) {
        TBitsPtr sym;
        if (!sdrefagg) {
          sym = DecodeGeneric(*a, gbCtx, symWidth, hcheight, sdtemplate, false, at, nullptr);
        } else {
          int32_t ninst = 0;
          if (!decodeInt(tAGG, iaai, ninst)) Fail("JBIG2: OOB bei Aggregation");
          if (ninst == 1) {
            int64_t id;
            int32_t rdx = 0, rdy = 0;
            if (sdhuff) {
              id = r.Bits(codeLen);
              if (!HuffDecode(StandardTable(15), r, rdx) || !HuffDecode(StandardTable(15), r, rdy))
                Fail("JBIG2: OOB bei Verfeinerung");
              int32_t bmsize = 0;
              HuffDecode(StandardTable(1), r, bmsize);
              r.AlignByte();
              if (id >= int64_t(all.size())) Fail("JBIG2: Symbolnummer außerhalb");
              TArith sub;
              sub.Init(*r.Data, r.Pos, std::min<int64_t>(std::max(bmsize, 0), std::max<int64_t>(0, r.Stop - r.Pos)));
              sym = DecodeRefinement(sub, tctx.GrCtx, symWidth, hcheight, sdrtemplate, *all[size_t(id)], rdx, rdy,
                                     false, rat);
              r.Pos += std::max(bmsize, 0);
            } else {
              id = tctx.IAID.Decode(*a);
              if (!tctx.IARDX.Decode(*a, rdx) || !tctx.IARDY.Decode(*a, rdy)) Fail("JBIG2: OOB bei Verfeinerung");
              if (id < 0 || id >= int64_t(all.size())) Fail("JBIG2: Symbolnummer außerhalb");
              sym = DecodeRefinement(*a, tctx.GrCtx, symWidth, hcheight, sdrtemplate, *all[size_t(id)], rdx, rdy,
                                     false, rat);
            }
          } else {
            TTextParams p;
            p.SBHUFF = sdhuff;
            p.SBREFINE = true;
            p.SBW = symWidth;
            p.SBH = hcheight;
            p.SBNUMINSTANCES = ninst;
            p.SBSTRIPS = 1;
            p.LOGSBSTRIPS = 0;
            p.SBSYMS = &all;
            p.SBSYMCODELEN = codeLen;
            p.SBDEFPIXEL = 0;
            p.SBCOMBOP = 0;
            p.TRANSPOSED = 0;
            p.REFCORNER = 1;
            p.SBDSOFFSET = 0;
            p.SBRTEMPLATE = sdrtemplate;
            p.SBRAT = rat;
            std::unique_ptr<THTable> fixedIds;
            if (sdhuff) {
              p.SBHUFFFS = &StandardTable(6);
              p.SBHUFFDS = &StandardTable(8);
              p.SBHUFFDT = &StandardTable(11);
              p.SBHUFFRDW = p.SBHUFFRDH = p.SBHUFFRDX = p.SBHUFFRDY = &StandardTable(15);
              p.SBHUFFRSIZE = &StandardTable(1);
              fixedIds = std::make_unique<THTable>();
              for (size_t i = 0; i < all.size(); ++i) {
                THLine l;
                l.PrefLen = std::max(1, codeLen);
                l.RangeLow = int64_t(i);
                fixedIds->Lines.push_back(l);
              }
              fixedIds->Assign();
              p.SBSYMCODES = fixedIds.get();
            }
            sym = DecodeTextRegion(p, a.get(), tctx, r);
          }
        }
        all.push_back(sym.get());
        newSyms.push_back(std::move(sym));
      } else {
        newSyms.push_back(nullptr);
      }
    }
    if (sdhuff && !sdrefagg) {
      int32_t bmsize = 0;
      if (!HuffDecode(*tBM, r, bmsize)) Fail("JBIG2: ungültiger Huffman-Code");
      r.AlignByte();
      TBitsPtr coll;
      if (bmsize != 0) {
        int32_t used = 0;
        coll = DecodeMmrRegion(*r.Data, r.Pos, totWidth, hcheight, used);
        r.Pos += std::max(bmsize, 0);
      } else {
        coll = std::make_unique<TBits>(totWidth, hcheight, 0);
        for (int64_t y = 0; y < coll->H; ++y)
          for (int64_t x = 0; x < coll->W; x += 8) {
            uint8_t v = r.U8();
            for (int64_t i = 0; i < 8 && x + i < coll->W; ++i)
              coll->D[size_t(y) * size_t(coll->W) + size_t(x + i)] = uint8_t((v >> (7 - i)) & 1);
          }
      }
      int64_t x = 0;
      for (size_t i = 0; i < widths.size(); ++i) {
        newSyms[classFirst + i] = coll->SubRect(x, 0, widths[i], hcheight);
        all.push_back(newSyms[classFirst + i].get());
        x += widths[i];
      }
    }
  }

  // Export flags as alternating run lengths, starting with "not exported".
  const int64_t total = numIn + numNew;
  std::vector<uint8_t> exported(size_t(total), 0);
  {
    int64_t i = 0;
    uint8_t cur = 0;
    // Runs of 0 make no progress: at most a few per symbol before the data is damaged.
    for (int64_t runs = 0; i < total && runs <= 2 * total + 2; ++runs) {
      int32_t run = 0;
      if (!decodeInt(sdhuff ? &StandardTable(1) : nullptr, iaex, run) || run < 0) break;
      int64_t end = std::min<int64_t>(total, i + run);
      for (; i < end; ++i) exported[size_t(i)] = cur;
      cur ^= 1;
    }
  }
  if (ctxRetained) {
    Seg.GbCtx = std::move(gbCtx);
    Seg.GrCtx = tctx.GrCtx;
  }
  auto out = std::make_unique<std::vector<TBitsPtr>>();
  for (int64_t i = 0; i < total; ++i) {
    if (!exported[size_t(i)]) continue;
    if (i < numIn) {
      out->push_back(all[size_t(i)]->Clone());
    } else {
      out->push_back(std::move(newSyms[size_t(i - numIn)]));
    }
  }
  Seg.Symbols = std::move(out);
}

void TDecoder::DoPatternDictionary(TSegment& Seg) {
  TReader r = SegReader(Seg);
  uint8_t flags = r.U8();
  const bool mmr = flags & 1;
  const int tmpl = (flags >> 1) & 3;
  const int64_t pw = r.U8(), ph = r.U8();
  const int64_t grayMax = r.U32();
  const int64_t count = grayMax + 1;
  if (count > kMaxPatterns) Fail("JBIG2: ungültige Bitmapgröße");
  TBitsPtr coll;
  if (mmr) {
    int32_t used = 0;
    coll = DecodeMmrRegion(*Seg.Data, r.Pos, count * pw, ph, used);
  } else {
    TAtList at;
    at.push_back({int32_t(-pw), 0});
    if (tmpl == 0) {
      at.push_back({-3, -1});
      at.push_back({2, -2});
      at.push_back({-2, -2});
    }
    auto a = ArithOnRest(r);
    TBytes ctx;
    coll = DecodeGeneric(*a, ctx, count * pw, ph, tmpl, false, at, nullptr);
  }
  auto pats = std::make_unique<std::vector<TBitsPtr>>();
  pats->reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) pats->push_back(coll->SubRect(i * pw, 0, pw, ph));
  Seg.Patterns = std::move(pats);
}

void TDecoder::DoHalftoneRegion(TSegment& Seg) {
  TReader r = SegReader(Seg);
  TRegionInfo info = ReadRegionInfo(r);
  uint8_t flags = r.U8();
  const bool hmmr = flags & 1;
  const int htemplate = (flags >> 1) & 3;
  const bool enableSkip = (flags >> 3) & 1;
  const int combop = (flags >> 4) & 7;
  const int defPixel = (flags >> 7) & 1;
  const int64_t hgw = r.U32(), hgh = r.U32();
  const int64_t hgx = r.S32(), hgy = r.S32();
  const int64_t hrx = r.U16(), hry = r.U16();
  const std::vector<TBitsPtr>* pats = nullptr;
  for (uint32_t n : Seg.Refs) {
    TSegment* s = FindSegment(n);
    if (s && s->Patterns) pats = s->Patterns.get();
  }
  if (!pats || pats->empty()) Fail("JBIG2: Musterwörterbuch fehlt");
  const int64_t numPats = int64_t(pats->size());
  const int64_t hpw = (*pats)[0]->W, hph = (*pats)[0]->H;
  auto htreg = std::make_unique<TBits>(info.W, info.H, uint8_t(defPixel));
  const int64_t hbw = htreg->W, hbh = htreg->H;
  auto cellX = [&](int64_t mg, int64_t ng) { return (hgx + mg * hry + ng * hrx) >> 8; };
  auto cellY = [&](int64_t mg, int64_t ng) { return (hgy + mg * hrx - ng * hry) >> 8; };
  TBitsPtr skip;
  if (enableSkip) {
    skip = std::make_unique<TBits>(hgw, hgh, 0);
    for (int64_t mg = 0; mg < hgh; ++mg)
      for (int64_t ng = 0; ng < hgw; ++ng) {
        int64_t x = cellX(mg, ng), y = cellY(mg, ng);
        if (x + hpw <= 0 || x >= hbw || y + hph <= 0 || y >= hbh) skip->Put(ng, mg, 1);
      }
  }
  const int hbpp = CeilLog2(numPats);
  std::vector<TBitsPtr> planes(static_cast<size_t>(hbpp));
  if (hmmr) {
    int64_t pos = r.Pos;
    for (int j = hbpp - 1; j >= 0; --j) {
      int32_t used = 0;
      planes[size_t(j)] = DecodeMmrRegion(*Seg.Data, pos, hgw, hgh, used);
      pos += used;
    }
  } else {
    TAtList at;
    if (htemplate == 0)
      at = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
    else if (htemplate == 1)
      at = {{3, -1}};
    else
      at = {{2, -1}};
    auto a = ArithOnRest(r);
    TBytes ctx;
    for (int j = hbpp - 1; j >= 0; --j)
      planes[size_t(j)] = DecodeGeneric(*a, ctx, hgw, hgh, htemplate, false, at, skip.get());
  }
  for (int j = hbpp - 2; j >= 0; --j) {
    TBits& p = *planes[size_t(j)];
    const TBits& q = *planes[size_t(j + 1)];
    for (size_t i = 0; i < p.D.size(); ++i) p.D[i] ^= q.D[i];
  }
  // Without planes the grid still has to be walked; its size is only bounded by the bitmap
  // limit through the skip or plane bitmaps, so check it here too.
  if (hbpp == 0 && !skip) {
    if (hgw > INT32_MAX || hgh > INT32_MAX || hgw * hgh > Jbig2Limits().MaxPixels) Fail("JBIG2: ungültige Bitmapgröße");
  }
  for (int64_t mg = 0; mg < hgh; ++mg)
    for (int64_t ng = 0; ng < hgw; ++ng) {
      if (skip && skip->Get(ng, mg)) continue;
      int64_t gray = 0;
      for (int j = hbpp - 1; j >= 0; --j) gray = (gray << 1) | planes[size_t(j)]->Get(ng, mg);
      gray = std::min(gray, numPats - 1);
      Charge(kChargePerObject / 4);
      htreg->Compose((*pats)[size_t(gray)].get(), cellX(mg, ng), cellY(mg, ng), combop);
    }
  planes.clear();
  skip.reset();
  PlaceRegion(Seg, std::move(htreg), info, Seg.Kind != 20);
}

}  // namespace

}  // namespace zef::pdf::jbig2

// ---------------------------------------------------------------------------------------
// Entry points

TpdfJbig2Image PdfJbig2Decode(const TBytes& Data, const TBytes& Globals) try {
  using namespace zef::pdf::jbig2;
  int64_t work = Jbig2Limits().MaxWork;
  zef::pdf::TKeepValue<int64_t*> scope(GWorkLeft, &work);
  TDecoder dec;
  if (!Globals.empty()) dec.ReadSegments(Globals);
  dec.ReadSegments(Data);
  for (const auto& s : dec.FSegs)
    if (s->Page != 0) {
      dec.FTargetPage = s->Page;
      break;
    }
  for (const auto& s : dec.FSegs) dec.ProcessSegment(*s);
  return dec.Result();
} catch (const std::logic_error&) {
  // A range check of the standard library caught a damaged field.
  throw EpdfJbig2Error("JBIG2: Daten beschädigt");
} catch (const EArgumentOutOfRangeException&) {
  throw EpdfJbig2Error("JBIG2: Daten beschädigt");
}

TBytes PdfJbig2ToRows(const TpdfJbig2Image& Image) {
  if (Image.Width <= 0 || Image.Height <= 0) return {};
  const size_t stride = (size_t(Image.Width) + 7) / 8;
  TBytes rows(stride * size_t(Image.Height), 0xFF);
  const size_t w = size_t(Image.Width);
  const size_t n = std::min(Image.Pixels.size(), w * size_t(Image.Height));
  // Row by row, eight pixels to a byte.
  for (size_t y = 0; y * w < n; ++y) {
    const uint8_t* src = Image.Pixels.data() + y * w;
    const size_t count = std::min(w, n - y * w);
    uint8_t* row = rows.data() + y * stride;
    for (size_t x = 0; x < count; x += 8) {
      uint8_t black = 0;
      for (size_t k = 0; k < 8 && x + k < count; ++k) black |= uint8_t((src[x + k] ? 0x80u : 0) >> k);
      row[x / 8] = uint8_t(~black);
    }
  }
  return rows;
}
