// CFF font programs and their Type 2 charstring interpreter.
#include <algorithm>
#include <cmath>
#include <map>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.FontProgram.Detail.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.FontTables.h"
#include "platform/rtl/zefRtl.Math.h"

using zef::pdf::detail::CffStandardEncodingSid;
using zef::pdf::detail::CffStandardString;
using zef::pdf::detail::kCffStandardStringCount;

namespace {

// Subroutine levels 0..10 run; a call from level 10 does nothing.
constexpr int32_t kMaxSubrLevel = 10;
// A glyph built by BuildGlyph sits at depth 0 and each accented composition adds one, so depths 0
// to 3 draw. This ends the recursion of a glyph that names itself as its own part.
constexpr int32_t kMaxSeacDepth = 3;
// Also the size of the scratch array in the roll operator, so the two must stay equal.
constexpr int32_t kStackSize = 96;

using TDict = std::map<int32_t, std::vector<double>>;
using TSpans = std::vector<std::span<const uint8_t>>;

// Reads outside the data give 0, so no read ever fails.
struct TCffReader {
  // A view only; the spans ReadIndex returns point into the same bytes.
  std::span<const uint8_t> Data;
  int32_t U8(int64_t p) const { return p < 0 || p >= static_cast<int64_t>(Data.size()) ? 0 : Data[p]; }
  int32_t U16(int64_t p) const { return U8(p) * 256 + U8(p + 1); }
  int64_t OffsetAt(int64_t p, int32_t size) const {
    int64_t v = 0;
    for (int32_t i = 0; i < size; ++i) v = v * 256 + U8(p + i);
    return v;
  }
  // Reads an INDEX at p and moves p behind it, so consecutive INDEXes are read by repeated calls.
  // The result borrows the font data and copies nothing.
  TSpans ReadIndex(int64_t& p) const {
    TSpans r;
    const int32_t count = U16(p);
    // An empty INDEX is only its two-byte count, with no offset size or offsets after it.
    if (count == 0) {
      p += 2;
      return r;
    }
    const int32_t offSize = U8(p + 2);
    if (offSize < 1 || offSize > 4) {
      p += 3;
      return r;
    }
    // Offsets count from the byte before the object data, so the first one is 1. With p = 10, two
    // objects and one-byte offsets, the offsets lie at 13 to 15, base is 15 and the first object
    // starts at 16.
    const int64_t base = p + 2 + int64_t(count + 1) * offSize;
    const int64_t len = static_cast<int64_t>(Data.size());
    r.resize(count);
    int64_t start = OffsetAt(p + 3, offSize);
    for (int32_t i = 0; i < count; ++i) {
      const int64_t end = OffsetAt(p + 3 + int64_t(i + 1) * offSize, offSize);
      // An entry with descending or outside offsets stays an empty span instead of being dropped,
      // because glyphs and subroutines are found by their position in the list.
      if (end >= start && base + start >= 0 && base + end <= len)
        r[i] = Data.subspan(static_cast<size_t>(base + start), static_cast<size_t>(end - start));
      start = end;
    }
    p = base + start;
    return r;
  }
};

// In a DICT the operands come before their operator, so numbers gather in ops until an operator
// byte takes them all. A repeated operator replaces the earlier entry, and operands with no
// operator after them are lost.
TDict ParseDict(std::span<const uint8_t> d) {
  TDict dict;
  std::vector<double> ops;
  const size_t n = d.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = d[i];
    if (b <= 21) {
      int32_t key = b;
      ++i;
      if (b == 12) {
        if (i >= n) break;
        // Two-byte operators get keys from 1200 up, clear of the one-byte ones: bytes 12 7 become
        // 1207.
        key = 1200 + d[i++];
      }
      dict[key] = std::move(ops);
      // A moved-from vector has no specified content, so it is emptied before the next operands.
      ops.clear();
    } else if (b == 28) {
      // The cast to 16 bits restores the sign: bytes FF 38 give -200. A number cut off by the end
      // of the data is not pushed, and the step past n then ends the loop.
      if (i + 2 < n) ops.push_back(static_cast<int16_t>(d[i + 1] << 8 | d[i + 2]));
      i += 3;
    } else if (b == 29) {
      if (i + 4 < n)
        ops.push_back(static_cast<int32_t>(static_cast<uint32_t>(d[i + 1]) << 24 | static_cast<uint32_t>(d[i + 2]) << 16 |
                                           static_cast<uint32_t>(d[i + 3]) << 8 | d[i + 4]));
      i += 5;
    } else if (b == 30) {
      // A real number is packed as one character per half byte until the half byte 15: bytes E1 A5
      // FF spell "-1.5".
      std::string text;
      ++i;
      bool done = false;
      while (i < n && !done) {
        const uint8_t byte = d[i++];
        for (int32_t nib : {byte >> 4, byte & 15}) {
          if (nib <= 9) text.push_back(static_cast<char>('0' + nib));
          else if (nib == 10) text.push_back('.');
          else if (nib == 11) text.push_back('E');
          else if (nib == 12) text += "E-";
          else if (nib == 14) text.push_back('-');
          else if (nib == 15) {
            done = true;
            break;
          }
        }
      }
      double v = 0;
      // Unreadable text still pushes a 0, so the operands after it keep their positions.
      if (!TryStrToFloat(text, v)) v = 0;
      ops.push_back(v);
    } else if (b >= 32 && b <= 246) {
      // One byte covers -107 (byte 32) to 107 (byte 246).
      ops.push_back(b - 139);
      ++i;
    } else if (b >= 247 && b <= 250) {
      // The two-byte forms continue where the single byte stops: 247 0 is 108 and 250 255 is 1131;
      // the branch below mirrors this down to -1131.
      if (i + 1 < n) ops.push_back((b - 247) * 256 + d[i + 1] + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      if (i + 1 < n) ops.push_back(-(b - 251) * 256 - d[i + 1] - 108);
      i += 2;
    } else {
      ++i;  // 22..27, 31, 255: reserved
    }
  }
  return dict;
}

// Gives def when the key is missing or has too few operands; fractions are rounded.
int64_t DictInt(const TDict& d, int32_t key, size_t index, int64_t def) {
  const auto it = d.find(key);
  if (it == d.end() || it->second.size() <= index) return def;
  return RoundHalfEven(it->second[index]);
}

// An offset into the font's data: hostile values past either end read as the end, so that
// no offset arithmetic can overflow.
int64_t DictOffset(const TDict& d, int32_t key, size_t ASize) {
  // A missing key gives 0 too, which Parse takes as the predefined charset or encoding, or as no
  // table at all.
  return std::clamp<int64_t>(DictInt(d, key, 0, 0), 0, static_cast<int64_t>(ASize));
}

// Subroutine numbers are stored minus this bias so that small operands reach more of them. With
// 200 subroutines the bias is 107, and operand -100 calls number 7.
int32_t SubrBias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

TpdfCffProgram::TpdfCffProgram(TBytes AData) : FData(std::move(AData)) {
  // -1 marks a code without a glyph. It must be filled in before Parse, which sets only the codes
  // it finds.
  FEncoding.fill(-1);
  Parse();
}

TpdfCffProgram::~TpdfCffProgram() = default;

// Works in the order of the file's dependencies: the strings and charset must be known before the
// names, and the names before the encoding. The subroutine and charstring lists are views into
// FData, so FData must not change afterwards.
void TpdfCffProgram::Parse() {
  if (FData.size() < 4) throw EpdfError("CFF-Daten zu kurz.");
  const TCffReader r{FData};
  // The third header byte is the header's own size, which is where the first INDEX begins.
  int64_t p = r.U8(2);
  // Read only to move p to the Top DICT INDEX.
  r.ReadIndex(p);  // names
  const TSpans topDicts = r.ReadIndex(p);
  const TSpans strings = r.ReadIndex(p);
  FGSubrs = r.ReadIndex(p);
  if (topDicts.empty()) throw EpdfError("CFF ohne Top DICT.");
  FStrings.reserve(strings.size());
  for (const auto& s : strings) FStrings.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());

  const TDict top = ParseDict(topDicts[0]);
  // Operator 12 7 is the FontMatrix; unless it has exactly six numbers, FMatrix keeps its initial
  // value.
  if (const auto it = top.find(1207); it != top.end() && it->second.size() == 6) {
    const auto& m = it->second;
    FMatrix = TpdfMatrix::Create(m[0], m[1], m[2], m[3], m[4], m[5]);
  }
  // Operator 12 30 (ROS) marks a CID-keyed font. There the charset holds CIDs instead of string
  // IDs, and the font has neither glyph names nor an encoding of its own.
  FCIDKeyed = top.count(1230) != 0;

  // Offset 0 (none, or a negative one clamped) would read the header as the glyphs.
  int64_t csAt = DictOffset(top, 17, FData.size());
  if (csAt > 0) FCharStrings = r.ReadIndex(csAt);
  const int32_t n = static_cast<int32_t>(FCharStrings.size());
  const int64_t charsetAt = DictOffset(top, 15, FData.size());
  const int64_t encodingAt = DictOffset(top, 16, FData.size());

  // Charset.
  FCharset.assign(n, 0);
  if (charsetAt == 1 || charsetAt == 2) {
    const auto predefined = charsetAt == 1 ? zef::pdf::detail::CffExpertCharset()
                                           : zef::pdf::detail::CffExpertSubsetCharset();
    // Glyphs beyond the end of the predefined table get 0, the ID of .notdef.
    for (int32_t g = 1; g < n; ++g) FCharset[g] = size_t(g) < predefined.size() ? predefined[g] : 0;
  } else if (charsetAt < 3) {
    // The predefined charset 0 numbers its strings in glyph order, so the ID equals the glyph
    // index.
    for (int32_t g = 1; g < n; ++g) FCharset[g] = g;
  } else {
    const int32_t format = r.U8(charsetAt);
    int64_t q = charsetAt + 1;
    if (format == 0) {
      // Glyph 0 is .notdef and is not stored, so the table starts with glyph 1.
      for (int32_t g = 1; g < n; ++g, q += 2) FCharset[g] = r.U16(q);
    } else {
      const int32_t countSize = format == 1 ? 1 : 2;
      int32_t g = 1;
      while (g < n && q < static_cast<int64_t>(FData.size())) {
        const int32_t first = r.U16(q);
        const int32_t more = countSize == 1 ? r.U8(q + 2) : r.U16(q + 2);
        q += 2 + countSize;
        // The count leaves out the first ID: first 34 with more 2 gives 34, 35 and 36 to three
        // glyphs. Each range fills at least one glyph, so the outer loop ends.
        for (int32_t k = 0; k <= more && g < n; ++k) FCharset[g++] = first + k;
      }
    }
  }

  // Name tables.
  if (FCIDKeyed) {
    for (int32_t g = 0; g < n; ++g) FCidToGid[FCharset[g]] = g;
  } else {
    for (int32_t g = 0; g < n; ++g) FNames[SidString(FCharset[g])] = g;
  }
  // Other glyphs whose charset ID is 0 bear this name too, and the loop above lets the last one
  // win; this puts glyph 0 back.
  if (n > 0 && !FCIDKeyed) FNames[".notdef"] = 0;

  // Encoding.
  if (!FCIDKeyed) {
    // The standard encoding is resolved through names, as the glyph order differs from font to
    // font: code 65 is string ID 34, "A", which FNames turns into a glyph.
    if (encodingAt == 0) {
      for (int32_t code = 0; code < 256; ++code) {
        const uint16_t sid = CffStandardEncodingSid(code);
        if (sid == 0) continue;
        const auto it = FNames.find(std::string(CffStandardString(sid)));
        if (it != FNames.end()) FEncoding[code] = it->second;
      }
    } else if (encodingAt != 1) {
      const int32_t format = r.U8(encodingAt);
      int64_t q = encodingAt + 1;
      // The low seven bits are the format; the top bit announces a supplement after the main
      // table.
      if (format & 0x7F) {
        const int32_t ranges = r.U8(q++);
        int32_t g = 1;
        for (int32_t k = 0; k < ranges; ++k, q += 2) {
          const int32_t first = r.U8(q), more = r.U8(q + 1);
          // Glyphs are numbered on through all ranges: first 65 with more 25 gives codes 65 to 90
          // to 26 successive glyphs. g also advances for codes above 255, so later ranges keep
          // their glyphs.
          for (int32_t c = first; c <= first + more; ++c, ++g)
            if (c <= 255) FEncoding[c] = g;
        }
      } else {
        const int32_t count = r.U8(q++);
        for (int32_t g = 1; g <= count; ++g, ++q) FEncoding[r.U8(q)] = g;
      }
      // The supplement gives further codes to glyphs, named by string ID. It follows the main
      // table directly, where both branches above leave q.
      if (format & 0x80) {
        const int32_t sups = r.U8(q++);
        for (int32_t k = 0; k < sups; ++k, q += 3) {
          const int32_t code = r.U8(q);
          const auto it = FNames.find(SidString(r.U16(q + 1)));
          if (it != FNames.end()) FEncoding[code] = it->second;
        }
      }
    }
  }

  // Font DICTs with their Private DICTs.
  if (FCIDKeyed) {
    int64_t fdArrayAt = DictOffset(top, 1236, FData.size());
    const int64_t fdSelectAt = DictOffset(top, 1237, FData.size());
    const TSpans fds = r.ReadIndex(fdArrayAt);
    // At least one slot exists even without Font DICTs, because BuildGlyph falls back to slot 0.
    const size_t fdCount = std::max<size_t>(fds.size(), 1);
    FSubrs.assign(fdCount, {});
    FDefaultWidth.assign(fdCount, 0);
    FNominalWidth.assign(fdCount, 0);
    for (size_t k = 0; k < fds.size(); ++k) {
      const TDict fd = ParseDict(fds[k]);
      const auto it = fd.find(18);
      ReadPrivate(it == fd.end() ? nullptr : &it->second, k);
    }
    // Glyphs that no FDSelect entry covers use Font DICT 0.
    FFDSelect.assign(n, 0);
    if (fdSelectAt > 0) {
      const int32_t format = r.U8(fdSelectAt);
      if (format == 0) {
        for (int32_t g = 0; g < n; ++g) FFDSelect[g] = static_cast<uint8_t>(r.U8(fdSelectAt + 1 + g));
      } else if (format == 3) {
        const int32_t ranges = r.U16(fdSelectAt + 1);
        int64_t q = fdSelectAt + 3;
        // Ranges should ascend; a hostile table could repeat wide ones, so the walk is
        // limited to a few passes over the glyphs.
        int64_t budget = 4 * int64_t(n) + 65536;
        for (int32_t k = 0; k < ranges && budget > 0; ++k, q += 3) {
          const int32_t first = r.U16(q);
          const uint8_t fd = static_cast<uint8_t>(r.U8(q + 2));
          // A range ends where the next one starts, and a final glyph number closes the last.
          // Starts 0 and 40 with end 100 give glyphs 0 to 39 the first Font DICT and 40 to 99 the
          // second.
          const int32_t next = r.U16(q + 3);
          for (int32_t g = first; g < next && g < n && budget > 0; ++g, --budget) FFDSelect[g] = fd;
        }
      }
    }
  } else {
    // A font without CIDs has a single Private DICT, kept in slot 0 so that BuildGlyph handles
    // both sorts alike.
    FSubrs.assign(1, {});
    FDefaultWidth.assign(1, 0);
    FNominalWidth.assign(1, 0);
    const auto it = top.find(18);
    ReadPrivate(it == top.end() ? nullptr : &it->second, 0);
  }
}

// Fills slot AFd, which Parse must have created before. If the entry is missing or reaches outside
// the data, the slot keeps its widths of 0 and its empty subroutine list.
void TpdfCffProgram::ReadPrivate(const std::vector<double>* APrivate, size_t AFd) {
  if (!APrivate || APrivate->size() < 2) return;
  const int64_t size = RoundHalfEven((*APrivate)[0]);
  const int64_t offset = RoundHalfEven((*APrivate)[1]);
  // The size is compared with what remains after the offset, so no sum of the two can overflow.
  if (size <= 0 || offset <= 0 || offset > static_cast<int64_t>(FData.size()) ||
      size > static_cast<int64_t>(FData.size()) - offset)
    return;
  const TDict priv = ParseDict(std::span<const uint8_t>(FData).subspan(offset, size));
  FDefaultWidth[AFd] = static_cast<double>(DictInt(priv, 20, 0, 0));
  FNominalWidth[AFd] = static_cast<double>(DictInt(priv, 21, 0, 0));
  const int64_t subrs = DictInt(priv, 19, 0, 0);
  if (subrs > 0 && subrs <= static_cast<int64_t>(FData.size()) - offset) {
    // The Subrs offset counts from the start of the Private DICT, not of the font: a DICT at 1000
    // with Subrs 60 has them at 1060.
    int64_t at = offset + subrs;
    FSubrs[AFd] = TCffReader{FData}.ReadIndex(at);
  }
}

// IDs below the standard count name the fixed strings; the rest index the font's own, so the
// standard count plus 2 is FStrings[2]. An ID past both gives "".
std::string TpdfCffProgram::SidString(int32_t ASid) const {
  if (ASid >= 0 && ASid < kCffStandardStringCount) return std::string(CffStandardString(ASid));
  const int64_t i = int64_t(ASid) - kCffStandardStringCount;
  if (i >= 0 && i < static_cast<int64_t>(FStrings.size())) return FStrings[i];
  return {};
}

// ---------------------------------------------------------------------------
// Lookups

bool TpdfCffProgram::GlyphPath(int32_t AGid, TpdfPath& APath) {
  // The charstring runs once per glyph; later calls copy the stored outline. A glyph number out of
  // range leaves the path empty and is not stored.
  const auto it = FCache.find(AGid);
  if (it != FCache.end()) {
    APath = it->second;
    return true;
  }
  APath.Clear();
  if (!BuildGlyph(AGid, APath, 0, {0, 0})) return false;
  FCache.emplace(AGid, APath);
  return true;
}

int32_t TpdfCffProgram::GidByName(const std::string& AName) const {
  const auto it = FNames.find(AName);
  return it == FNames.end() ? -1 : it->second;
}

// -1 means either a code outside 0 to 255 or one the font's encoding leaves unassigned.
int32_t TpdfCffProgram::GidByCode(int32_t ACode) const {
  if (ACode < 0 || ACode > 255) return -1;
  return FEncoding[ACode];
}

std::string TpdfCffProgram::GlyphName(int32_t AGid) const {
  if (FCIDKeyed || AGid < 0 || AGid >= static_cast<int32_t>(FCharset.size())) return {};
  if (AGid == 0) return ".notdef";
  return SidString(FCharset[AGid]);
}

// Without CID keys the CID serves directly as the glyph number; in a CID-keyed font an unknown CID
// gives glyph 0.
int32_t TpdfCffProgram::GidByCid(int32_t ACid) const {
  if (!FCIDKeyed) return ACid;
  const auto it = FCidToGid.find(ACid);
  return it == FCidToGid.end() ? 0 : it->second;
}

double TpdfCffProgram::Advance(int32_t AGid) { return RecordedAdvance(FWidths, AGid); }

// ---------------------------------------------------------------------------
// Type 2 charstrings

struct TpdfCffProgram::TType2Run : zef::pdf::detail::TCharstringMachine {
  TType2Run(TpdfCffProgram& AProg, TpdfPath& APath, const TpdfPoint& AOrigin, int32_t ADepth)
      : TCharstringMachine(APath, AOrigin, kStackSize), Prog(AProg), Depth(ADepth) {}
  TpdfCffProgram& Prog;
  int32_t Depth;
  // Only the first stem, mask, move or endchar operator may carry the width; this stops later ones
  // from losing an operand to it.
  bool WidthParsed = false;
  double Width = 0;
  size_t Fd = 0;
  // Needed for the length of the mask bytes after hintmask and cntrmask.
  int32_t Stems = 0;
  const TSpans* Local = nullptr;
  int32_t LocalBias = 0, GlobalBias = 0;
  double Transient[32] = {};

  void RemoveBottom(int32_t count) {
    for (int32_t i = count; i < N; ++i) S[i - count] = S[i];
    N -= count;
  }
  // The width is an optional extra operand at the bottom of the stack, recognised by the count's
  // parity. An rmoveto takes two, so three operands -20 100 50 with a nominal width of 500 mean
  // width 480 and a move by 100, 50. Operators with one operand pass false.
  void DecideWidth(bool oddParity) {
    if (WidthParsed) return;
    WidthParsed = true;
    if (N > 0 && (N % 2 == 1) == oddParity) {
      Width = Prog.FNominalWidth[Fd] + S[0];
      RemoveBottom(1);
    } else {
      Width = Prog.FDefaultWidth[Fd];
    }
  }
  static bool ToIndex(double v, int64_t& out) {
    // Written as a negation so that NaN fails as well, before the rounding.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return false;
    out = RoundHalfEven(v);
    return true;
  }

  // Interprets one charstring. Subroutines run by recursion on the same operand stack, position
  // and stem count, so their effects stay when they return.
  void Run(std::span<const uint8_t> cs, int32_t level) {
    if (level > kMaxSubrLevel) return;
    const size_t len = cs.size();
    size_t i = 0;
    // Ended is set by endchar and also stops the callers when it occurs inside a subroutine.
    while (i < len && !Ended) {
      if (!Step()) return;
      const uint8_t b = cs[i++];
      if (ReadNumber(cs, i, b, true)) continue;
      switch (b) {
        case 1: case 3: case 18: case 23:  // stems
          DecideWidth(true);
          Stems += N / 2;
          N = 0;
          break;
        case 19: case 20:  // hintmask, cntrmask
          DecideWidth(true);
          // Stem operands may stand directly before a mask without a stem operator of their own,
          // so they are counted here.
          Stems += N / 2;
          N = 0;
          // One bit per stem, rounded up to bytes: 10 stems take 2. Without this skip the mask
          // bytes would run as operators.
          i += (static_cast<size_t>(Stems) + 7) / 8;
          break;
        case 21:  // rmoveto
          DecideWidth(true);
          if (N >= 2) MoveBy(S[N - 2], S[N - 1]);
          N = 0;
          break;
        case 22:  // hmoveto
          DecideWidth(false);
          if (N >= 1) MoveBy(S[N - 1], 0);
          N = 0;
          break;
        case 4:  // vmoveto
          DecideWidth(false);
          if (N >= 1) MoveBy(0, S[N - 1]);
          N = 0;
          break;
        case 5:  // rlineto
          for (int32_t k = 0; k + 1 < N; k += 2) LineBy(S[k], S[k + 1]);
          N = 0;
          break;
        case 6: case 7: {  // hlineto, vlineto
          bool horizontal = b == 6;
          // The direction changes with each operand, starting with the one the operator names.
          for (int32_t k = 0; k < N; ++k, horizontal = !horizontal)
            horizontal ? LineBy(S[k], 0) : LineBy(0, S[k]);
          N = 0;
          break;
        }
        case 8:  // rrcurveto
          for (int32_t k = 0; k + 6 <= N; k += 6) Curve(S[k], S[k + 1], S[k + 2], S[k + 3], S[k + 4], S[k + 5]);
          N = 0;
          break;
        case 24: {  // rcurveline
          int32_t k = 0;
          // Stops while the two operands of the closing line remain: 14 operands give curves at 0
          // and 6 and the line at 12.
          for (; N - k >= 8; k += 6) Curve(S[k], S[k + 1], S[k + 2], S[k + 3], S[k + 4], S[k + 5]);
          if (N - k >= 2) LineBy(S[k], S[k + 1]);
          N = 0;
          break;
        }
        case 25: {  // rlinecurve
          int32_t k = 0;
          // Leaves six operands for the closing curve: 10 operands give lines at 0 and 2 and the
          // curve at 4.
          for (; N - k >= 8; k += 2) LineBy(S[k], S[k + 1]);
          if (N - k >= 6) Curve(S[k], S[k + 1], S[k + 2], S[k + 3], S[k + 4], S[k + 5]);
          N = 0;
          break;
        }
        case 26: {  // vvcurveto
          int32_t k = 0;
          double dx1 = 0;
          // An odd count means a leading sideways start for the first curve; the following ones
          // start vertically, hence the reset to 0 in the loop.
          if (N % 2 == 1) dx1 = S[k++];
          for (; k + 4 <= N; k += 4, dx1 = 0) Curve(dx1, S[k], S[k + 1], S[k + 2], 0, S[k + 3]);
          N = 0;
          break;
        }
        case 27: {  // hhcurveto
          int32_t k = 0;
          double dy1 = 0;
          if (N % 2 == 1) dy1 = S[k++];
          for (; k + 4 <= N; k += 4, dy1 = 0) Curve(S[k], dy1, S[k + 1], S[k + 2], S[k + 3], 0);
          N = 0;
          break;
        }
        case 30: case 31: {  // vhcurveto, hvcurveto
          bool vertical = b == 30;
          for (int32_t k = 0; N - k >= 4; k += 4, vertical = !vertical) {
            // Only the last curve can end off its axis, which shows as five operands remaining:
            // with nine, the curve at 0 has none and the curve at 4 takes S[8].
            const double e = N - k == 5 ? S[k + 4] : 0;
            if (vertical) Curve(0, S[k], S[k + 1], S[k + 2], S[k + 3], e);
            else Curve(S[k], 0, S[k + 1], S[k + 2], e, S[k + 3]);
          }
          N = 0;
          break;
        }
        case 10: case 29: {  // callsubr, callgsubr
          if (N == 0) return;
          const TSpans* subrs = b == 10 ? Local : &Prog.FGSubrs;
          int64_t idx = 0;
          const bool ok = ToIndex(S[--N], idx);
          idx += b == 10 ? LocalBias : GlobalBias;
          // A call to a number that does not exist is skipped and the charstring goes on.
          if (ok && subrs && idx >= 0 && idx < static_cast<int64_t>(subrs->size())) Run((*subrs)[idx], level + 1);
          break;
        }
        case 11:  // return
          return;
        case 14:  // endchar
          // A blank glyph can consist of endchar alone, so the width may still be undecided here.
          DecideWidth(true);
          if (Open) {
            P.Close();
            Open = false;
          }
          // Four operands at endchar compose an accented glyph from two others. The open contour
          // is closed first, as the parts add their own to the same path.
          if (N >= 4) Seac(S[N - 4], S[N - 3], S[N - 2], S[N - 1]);
          Ended = true;
          N = 0;
          return;
        case 12:
          if (i >= len) return;
          Escape(cs[i++]);
          break;
        default:  // reserved
          N = 0;
          break;
      }
    }
  }

  void Seac(double adx, double ady, double bchar, double achar) {
    int64_t bc, ac;
    if (!ToIndex(bchar, bc) || !ToIndex(achar, ac) || bc < 0 || bc > 255 || ac < 0 || ac > 255) return;
    const auto glyphOf = [&](int64_t code) -> int32_t {
      // Both codes are in the standard encoding whatever the font's own is: 65 and 194 mean "A"
      // and "acute", then found by name.
      const uint16_t sid = CffStandardEncodingSid(static_cast<int32_t>(code));
      return sid == 0 ? -1 : Prog.GidByName(std::string(CffStandardString(sid)));
    };
    const int32_t base = glyphOf(bc), accent = glyphOf(ac);
    // The greater depth also keeps the part's width out of FWidths, so the composed glyph keeps
    // its own.
    if (base >= 0) Prog.BuildGlyph(base, P, Depth + 1, O);
    if (accent >= 0) Prog.BuildGlyph(accent, P, Depth + 1, {O.X + adx, O.Y + ady});
  }

  void Escape(uint8_t x) {
    switch (x) {
      case 3:  // and
        if (N >= 2) {
          S[N - 2] = (S[N - 2] != 0 && S[N - 1] != 0) ? 1 : 0;
          --N;
        }
        break;
      case 4:  // or
        if (N >= 2) {
          S[N - 2] = (S[N - 2] != 0 || S[N - 1] != 0) ? 1 : 0;
          --N;
        }
        break;
      case 5:  // not
        if (N >= 1) S[N - 1] = S[N - 1] == 0 ? 1 : 0;
        break;
      case 9:  // abs
        if (N >= 1) S[N - 1] = std::fabs(S[N - 1]);
        break;
      case 10: case 11: case 24:  // add, sub, mul
        if (N >= 2) {
          const double a = S[N - 2], bb = S[N - 1];
          S[N - 2] = x == 10 ? a + bb : x == 11 ? a - bb : a * bb;
          --N;
        }
        break;
      case 12:  // div
        if (N >= 2) {
          if (S[N - 1] != 0) S[N - 2] /= S[N - 1];
          --N;
        }
        break;
      case 14:  // neg
        if (N >= 1) S[N - 1] = -S[N - 1];
        break;
      case 15:  // eq
        if (N >= 2) {
          S[N - 2] = S[N - 2] == S[N - 1] ? 1 : 0;
          --N;
        }
        break;
      case 18:  // drop
        if (N >= 1) --N;
        break;
      case 20:  // put
        if (N >= 2) {
          int64_t k;
          // Storage cells run from 0 to 31; another index stores nothing, but both operands are
          // still removed.
          if (ToIndex(S[N - 1], k) && k >= 0 && k <= 31) Transient[k] = S[N - 2];
          N -= 2;
        }
        break;
      case 21:  // get
        if (N >= 1) {
          int64_t k;
          if (ToIndex(S[N - 1], k) && k >= 0 && k <= 31) S[N - 1] = Transient[k];
        }
        break;
      case 22:  // ifelse
        if (N >= 4) {
          const double s1 = S[N - 4], s2 = S[N - 3], t1 = S[N - 2], t2 = S[N - 1];
          S[N - 4] = t1 > t2 ? s2 : s1;
          N -= 3;
        }
        break;
      case 23:  // random
        // A constant, so a glyph has the same outline on every run.
        Push(0.5);
        break;
      case 26:  // sqrt
        if (N >= 1) S[N - 1] = std::sqrt(std::fabs(S[N - 1]));
        break;
      case 27:  // dup
        if (N >= 1) Push(S[N - 1]);
        break;
      case 28:  // exch
        if (N >= 2) std::swap(S[N - 1], S[N - 2]);
        break;
      case 29:  // index
        if (N >= 1) {
          int64_t k;
          if (!ToIndex(S[N - 1], k)) k = 0;
          if (k < 0) k = 0;
          // Index 0 copies the element just below the index: for 7 8 9 1 the result is 8, at
          // position 4 - 2 - 1 = 1.
          const int64_t from = N - 2 - k;
          if (from >= 0) S[N - 1] = S[from];
        }
        break;
      case 30:  // roll
        if (N >= 2) {
          int64_t cnt, j;
          const bool ok = ToIndex(S[N - 2], cnt) && ToIndex(S[N - 1], j);
          N -= 2;
          if (ok && cnt >= 1 && cnt <= N) {
            double tmp[kStackSize];
            const int32_t base = N - static_cast<int32_t>(cnt);
            // The doubled remainder keeps the target in range for a negative j. Rolling 1 2 3 by 1
            // gives 3 1 2, and by -1 gives 2 3 1.
            for (int64_t k = 0; k < cnt; ++k) tmp[((k + j) % cnt + cnt) % cnt] = S[base + k];
            for (int64_t k = 0; k < cnt; ++k) S[base + k] = tmp[k];
          }
        }
        break;
      case 34:  // hflex
        if (N >= 7) {
          const double y0 = Y;
          Curve(S[0], 0, S[1], S[2], S[3], 0);
          // Y has already moved with the first curve, so y0 - Y brings the flex back to its
          // starting height.
          Curve(S[4], 0, S[5], y0 - Y, S[6], 0);
        }
        N = 0;
        break;
      case 35:  // flex
        if (N >= 12) {
          Curve(S[0], S[1], S[2], S[3], S[4], S[5]);
          Curve(S[6], S[7], S[8], S[9], S[10], S[11]);
        }
        N = 0;
        break;
      case 36:  // hflex1
        if (N >= 9) {
          const double y0 = Y;
          Curve(S[0], S[1], S[2], S[3], S[4], 0);
          Curve(S[5], 0, S[6], S[7], S[8], y0 - (Y + S[7]));
        }
        N = 0;
        break;
      case 37:  // flex1
        if (N >= 11) {
          const double x0 = X, y0 = Y;
          const double dx = S[0] + S[2] + S[4] + S[6] + S[8];
          const double dy = S[1] + S[3] + S[5] + S[7] + S[9];
          Curve(S[0], S[1], S[2], S[3], S[4], S[5]);
          double lx, ly;
          // The single last operand belongs to the axis with the larger total movement; the other
          // coordinate returns to where the flex began.
          if (std::fabs(dx) > std::fabs(dy)) {
            lx = S[10];
            ly = y0 - (Y + S[7] + S[9]);
          } else {
            lx = x0 - (X + S[6] + S[8]);
            ly = S[10];
          }
          Curve(S[6], S[7], S[8], S[9], lx, ly);
        }
        N = 0;
        break;
      default:
        N = 0;
        break;
    }
  }
};

// Serves GlyphPath at depth 0 and Seac for the parts, and appends to APath without clearing it.
// False means that nothing was drawn, because the glyph number is out of range or the parts nest
// too deeply.
bool TpdfCffProgram::BuildGlyph(int32_t AGid, TpdfPath& APath, int32_t ADepth, const TpdfPoint& AOrigin) {
  if (AGid < 0 || AGid >= GlyphCount() || ADepth > kMaxSeacDepth) return false;
  TType2Run run{*this, APath, AOrigin, ADepth};
  if (FCIDKeyed && size_t(AGid) < FFDSelect.size()) run.Fd = FFDSelect[AGid];
  // An FDSelect value without a Font DICT uses slot 0, which Parse creates in either sort of font.
  if (run.Fd >= FSubrs.size()) run.Fd = 0;
  run.Local = &FSubrs[run.Fd];
  run.LocalBias = SubrBias(run.Local->size());
  run.GlobalBias = SubrBias(FGSubrs.size());
  // Holds when the charstring ends before any operator decides the width.
  run.Width = FDefaultWidth[run.Fd];
  run.Run(FCharStrings[AGid], 0);
  // A charstring may stop without endchar, which would leave its last contour open.
  if (run.Open) APath.Close();
  if (ADepth == 0) FWidths[AGid] = run.Width;
  return true;
}
