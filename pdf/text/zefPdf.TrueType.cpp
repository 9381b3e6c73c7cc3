/*
 * Parses one face of an sfnt font held in memory and answers lookups on it. The constructor reads
 * the table directory, keeps the entries that lie inside the data, and fills the metrics, the
 * names and the preferred character map from them; a font without head, hhea or maxp is refused.
 * Later calls go back to the same bytes through checked readers or spans. Two caches are filled on
 * demand from const methods: one code map per requested cmap subtable, and one map of post names.
 * A read past the end raises during construction, but during a cache fill it is caught and the
 * entries read so far stay usable.
 */
#include "pdf/text/zefPdf.TrueType.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.FontTables.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr const char* kReadPastEnd = "Schriftdaten beschädigt (Lesen hinter dem Ende).";

// A format 4 subtable maps at most 65536 codes; overlapping segments of a hostile
// font could repeat that per segment, so the walk has a budget.
constexpr int64_t kMaxFormat4Steps = 1 << 18;
// Unicode assigns fewer than 160000 characters; a format 12 subtable that maps more
// codes than this is hostile, and the rest of it is dropped.
constexpr int64_t kMaxFormat12Steps = 1 << 18;

// Checked big-endian reads over the whole data.
class TReader {
 public:
  explicit TReader(std::span<const uint8_t> d) : FD(d) {}
  uint8_t U8(uint64_t p) const {
    // Positions are 64-bit, so sums of 32-bit offsets from the font cannot wrap round to a small,
    // valid-looking position before this test.
    if (p >= FD.size()) throw EpdfFontError(kReadPastEnd);
    return FD[p];
  }
  uint16_t U16(uint64_t p) const {
    // The first test keeps the unsigned subtraction from wrapping when p lies beyond the end.
    if (p > FD.size() || FD.size() - p < 2) throw EpdfFontError(kReadPastEnd);
    return static_cast<uint16_t>(FD[p] << 8 | FD[p + 1]);
  }
  int16_t S16(uint64_t p) const { return static_cast<int16_t>(U16(p)); }
  uint32_t U32(uint64_t p) const {
    if (p > FD.size() || FD.size() - p < 4) throw EpdfFontError(kReadPastEnd);
    return static_cast<uint32_t>(FD[p]) << 24 | static_cast<uint32_t>(FD[p + 1]) << 16 |
           static_cast<uint32_t>(FD[p + 2]) << 8 | FD[p + 3];
  }
  // Non-raising form of the same check, for callers that skip a damaged item instead of giving up
  // the font. A length of 0 fits even at the very end.
  bool Fits(uint64_t p, uint64_t n) const { return p <= FD.size() && n <= FD.size() - p; }
  size_t Size() const { return FD.size(); }

 private:
  // A view only: the bytes must outlive the reader.
  std::span<const uint8_t> FD;
};

// An odd last byte is ignored, because the loop needs two bytes for each unit.
std::string DecodeUtf16Be(std::span<const uint8_t> b) {
  std::u16string s;
  s.reserve(b.size() / 2);
  for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(static_cast<char16_t>(b[i] << 8 | b[i + 1]));
  return Utf16ToUtf8(s);
}

// Reads one cmap subtable at absolute offset p into m. Raises on reads past the data.
void ReadCmapSubtable(const TReader& r, uint64_t p, TpdfGlyphCodeMap& m) {
  const uint16_t format = r.U16(p);
  switch (format) {
    case 0:
      for (uint32_t c = 0; c < 256; ++c) m[c] = r.U8(p + 6 + c);
      break;
    case 4: {
      // The header gives twice the segment count, which is also the byte size of each of the four
      // parallel arrays. The end codes start at p + 14; two padding bytes follow them, which is
      // why the other three arrays are based on 16.
      const uint32_t segX2 = r.U16(p + 6);
      const uint32_t segCount = segX2 / 2;
      int64_t steps = 0;
      for (uint32_t i = 0; i < segCount; ++i) {
        const uint32_t endCode = r.U16(p + 14 + 2 * i);
        const uint32_t startCode = r.U16(p + segX2 + 16 + 2 * i);
        const uint16_t idDelta = r.U16(p + 2 * uint64_t(segX2) + 16 + 2 * i);
        const uint64_t rangePos = p + 3 * uint64_t(segX2) + 16 + 2 * i;
        const uint16_t idRangeOffset = r.U16(rangePos);
        if (startCode > endCode) continue;
        for (uint32_t code = startCode; code <= endCode; ++code) {
          // 0xFFFF is the end marker of the segment list, not a character.
          if (code == 0xFFFF) break;
          if (++steps > kMaxFormat4Steps) return;
          uint16_t glyph;
          if (idRangeOffset == 0) {
            // The sum is meant modulo 65536, so a delta can act as a negative number: code 65 with
            // delta 65506 gives 65571, which the cast cuts to glyph 35.
            glyph = static_cast<uint16_t>(code + idDelta);
          } else {
            // The offset counts from its own field, not from the start of the subtable. With the
            // field at 100, an offset of 8 and the fourth code of the segment, the glyph is read
            // at 100 + 8 + 6 = 114.
            const uint64_t gp = rangePos + idRangeOffset + 2 * uint64_t(code - startCode);
            glyph = r.Fits(gp, 2) ? r.U16(gp) : 0;
            // A stored 0 means "no glyph" and must stay 0; adding the delta would turn it into a
            // real glyph.
            if (glyph != 0) glyph = static_cast<uint16_t>(glyph + idDelta);
          }
          if (glyph != 0) m[code] = glyph;
        }
      }
      break;
    }
    case 6: {
      const uint32_t first = r.U16(p + 6);
      const uint32_t count = r.U16(p + 8);
      // Unlike format 4, this and format 0 also store codes whose glyph is 0, so finding a code in
      // the map does not prove that it has a glyph.
      for (uint32_t i = 0; i < count; ++i) m[first + i] = r.U16(p + 10 + 2 * uint64_t(i));
      break;
    }
    case 12: {
      const uint32_t groups = r.U32(p + 12);
      int64_t steps = 0;
      for (uint32_t i = 0; i < groups; ++i) {
        const uint64_t g = p + 16 + 12 * uint64_t(i);
        const uint32_t start = r.U32(g), end = r.U32(g + 4), startGlyph = r.U32(g + 8);
        // The subtraction is unsigned: a reversed group such as start 10, end 9 gives 0xFFFFFFFF
        // and is skipped together with the oversized ones.
        if (end - start >= 200001u) continue;
        // The end test sits in the body, after the store. A condition code <= end would stay true
        // for ever with end 0xFFFFFFFF.
        for (uint32_t code = start;; ++code) {
          if (++steps > kMaxFormat12Steps) return;
          m[code] = static_cast<uint16_t>(startGlyph + (code - start));
          if (code == end) break;
        }
      }
      break;
    }
    default:
      break;
  }
}

// Ranks the subtables for ReadCmap, higher being better: full-range Unicode first, then 16-bit
// Unicode, the symbol encoding and finally Mac Roman. -1 marks an encoding that is not used as the
// preferred map.
int CmapScore(uint16_t platform, uint16_t encoding) {
  if (platform == 3 && encoding == 10) return 5;
  if (platform == 0 && (encoding == 4 || encoding == 6)) return 4;
  if (platform == 3 && encoding == 1) return 3;
  if (platform == 0) return 2;
  if (platform == 3 && encoding == 0) return 1;
  if (platform == 1 && encoding == 0) return 0;
  return -1;
}

}  // namespace

TpdfTrueType::TpdfTrueType(TBytes AData, int32_t AIndex) : FData(std::move(AData)) {
  // Twelve bytes cover both the signature and the face count read at offset 8.
  if (FData.size() <= 11) throw EpdfFontError("Schriftdatei ist zu kurz.");
  const TReader r(FData);
  if (std::memcmp(FData.data(), "ttcf", 4) == 0) {
    const uint32_t count = r.U32(8);
    if (AIndex < 0 || static_cast<uint32_t>(AIndex) >= count) AIndex = 0;
    FBase = r.U32(12 + 4 * uint64_t(AIndex));
  }
  const uint32_t numTables = r.U16(uint64_t(FBase) + 4);
  for (uint32_t i = 0; i < numTables; ++i) {
    const uint64_t rec = uint64_t(FBase) + 12 + 16 * uint64_t(i);
    if (!r.Fits(rec, 4)) throw EpdfFontError(kReadPastEnd);
    TpdfSfntTable t;
    t.Tag.assign(reinterpret_cast<const char*>(FData.data() + rec), 4);
    // Table offsets count from the start of the data even inside a collection, so FBase is not
    // added.
    t.Offset = r.U32(rec + 8);
    t.Length = r.U32(rec + 12);
    // Dropping tables that reach past the end gives the rule that TableSpan and the lookups build
    // on: every entry of FTables lies inside FData. The 64-bit sum keeps a huge offset plus length
    // from wrapping. If a tag occurs twice, the later usable record wins.
    if (uint64_t(t.Offset) + t.Length > FData.size()) continue;
    FTables[t.Tag] = t;
  }
  const TpdfSfntTable* head = FindTable("head");
  const TpdfSfntTable* hhea = FindTable("hhea");
  const TpdfSfntTable* maxp = FindTable("maxp");
  if (!head || !hhea || !maxp) throw EpdfFontError("Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen).");
  FIsCFF = HasTable("CFF ");

  const uint64_t h = head->Offset;
  FUnitsPerEm = r.U16(h + 18);
  // Advance1000 divides by this value, so it must not stay 0.
  if (FUnitsPerEm == 0) FUnitsPerEm = 1000;
  FXMin = r.S16(h + 36);
  FYMin = r.S16(h + 38);
  FXMax = r.S16(h + 40);
  FYMax = r.S16(h + 42);
  FMacStyle = r.U16(h + 44);
  FIndexToLoc = r.S16(h + 50);
  FNumGlyphs = r.U16(uint64_t(maxp->Offset) + 4);

  const uint64_t hh = hhea->Offset;
  FAscender = r.S16(hh + 4);
  FDescender = r.S16(hh + 6);
  FLineGap = r.S16(hh + 8);
  FNumHMetrics = r.U16(hh + 34);

  ReadNames();

  FWeight = 400;
  // Estimates from the ascender for fonts that give no usable heights: an ascender of 1900 yields
  // a cap height of 1330 and an x-height of 950.
  const auto fallbackCap = [this] { return static_cast<int32_t>(RoundHalfEven(FAscender * 0.7)); };
  const auto fallbackX = [this] { return static_cast<int32_t>(RoundHalfEven(FAscender * 0.5)); };
  if (const TpdfSfntTable* os2 = FindTable("OS/2")) {
    const uint64_t o = os2->Offset;
    FWeight = r.U16(o + 4);
    FFsType = r.U16(o + 8);
    // The two heights exist from table version 2 on and end at byte 90 of the table; without the
    // length test a short table would yield bytes of its neighbour.
    if (r.U16(o) > 1 && os2->Length >= 90) {
      FXHeight = r.S16(o + 86);
      FCapHeight = r.S16(o + 88);
    }
    if (FCapHeight <= 0) FCapHeight = fallbackCap();
    if (FXHeight <= 0) FXHeight = fallbackX();
  } else {
    FCapHeight = fallbackCap();
    FXHeight = fallbackX();
  }

  if (const TpdfSfntTable* post = FindTable("post")) {
    // A signed 16.16 fixed-point number. The cast to int32_t has to come before the division:
    // 0xFFF40000 then gives -12.0 rather than a large positive angle.
    FItalicAngle = static_cast<int32_t>(r.U32(uint64_t(post->Offset) + 4)) / 65536.0;
    FFixedPitch = r.U32(uint64_t(post->Offset) + 12) != 0;
  }

  ReadCmap();
}

TpdfTrueType::~TpdfTrueType() = default;

std::unique_ptr<TpdfTrueType> TpdfTrueType::LoadFromFile(const std::string& AFileName, int32_t AIndex) {
  return std::make_unique<TpdfTrueType>(ReadAllBytes(AFileName), AIndex);
}

int32_t TpdfTrueType::CollectionCount(std::span<const uint8_t> AData) {
  if (AData.size() > 11 && std::memcmp(AData.data(), "ttcf", 4) == 0) {
    return static_cast<int32_t>(TReader(AData).U32(8));
  }
  return 1;
}

// The pointer refers into FTables, which is filled in the constructor and not changed afterwards,
// so it stays valid as long as the object.
const TpdfSfntTable* TpdfTrueType::FindTable(std::string_view ATag) const {
  const auto it = FTables.find(std::string(ATag));
  return it == FTables.end() ? nullptr : &it->second;
}

bool TpdfTrueType::HasTable(std::string_view ATag) const { return FindTable(ATag) != nullptr; }

std::span<const uint8_t> TpdfTrueType::TableSpan(std::string_view ATag) const {
  const TpdfSfntTable* t = FindTable(ATag);
  if (!t) return {};
  return std::span<const uint8_t>(FData).subspan(t->Offset, t->Length);
}

TBytes TpdfTrueType::TableData(std::string_view ATag) const {
  const auto s = TableSpan(ATag);
  return TBytes(s.begin(), s.end());
}

void TpdfTrueType::ReadNames() {
  const TpdfSfntTable* t = FindTable("name");
  if (!t) return;
  const TReader r(FData);
  const uint64_t base = t->Offset;
  const uint32_t count = r.U16(base + 2);
  const uint32_t strOff = r.U16(base + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = base + 6 + 12 * uint64_t(i);
    const uint16_t platform = r.U16(rec), encoding = r.U16(rec + 2), language = r.U16(rec + 4);
    const uint16_t nameId = r.U16(rec + 6), length = r.U16(rec + 8), offset = r.U16(rec + 10);
    std::string* field = nullptr;
    switch (nameId) {
      case 1: field = &FFamily; break;
      case 2: field = &FSubfamily; break;
      case 4: field = &FFullName; break;
      case 6: field = &FPostScriptName; break;
      default: continue;
    }
    const uint64_t at = base + strOff + offset;
    // A record whose string lies outside the data is skipped, whereas a record that is itself cut
    // off raises.
    if (!r.Fits(at, length)) continue;
    const std::span<const uint8_t> bytes(FData.data() + at, length);
    std::string value;
    if (platform == 0 || platform == 3) {
      value = DecodeUtf16Be(bytes);
    } else if (platform == 1 && encoding == 0) {
      value = Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      continue;
    }
    // A Windows US English name (language 1033) replaces whatever is there. Any other record fills
    // only a field that is still empty, so the first usable one wins until an English one turns
    // up.
    if ((platform == 3 && language == 1033) || field->empty()) *field = std::move(value);
  }
}

void TpdfTrueType::ReadCmap() {
  const TpdfSfntTable* t = FindTable("cmap");
  if (!t) return;
  const TReader r(FData);
  const uint64_t base = t->Offset;
  const uint32_t count = r.U16(base + 2);
  int best = -1;
  uint32_t bestOffset = 0;
  uint16_t bestPlatform = 0, bestEncoding = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = base + 4 + 8 * uint64_t(i);
    const uint16_t platform = r.U16(rec), encoding = r.U16(rec + 2);
    const int score = CmapScore(platform, encoding);
    // Strictly greater: of two subtables with equal rank the first one is kept.
    if (score > best) {
      best = score;
      bestOffset = r.U32(rec + 4);
      bestPlatform = platform;
      bestEncoding = encoding;
    }
  }
  if (best < 0) return;
  FSymbolCmap = bestPlatform == 3 && bestEncoding == 0;
  ReadCmapSubtable(r, base + bestOffset, FCmap);
}

uint16_t TpdfTrueType::GlyphIndex(uint32_t ACodePoint) const {
  const auto it = FCmap.find(ACodePoint);
  if (it != FCmap.end()) return it->second;
  // Symbol fonts usually place their characters at 0xF000 and up, so a plain byte code is tried
  // there too: 0x41 is looked up as 0xF041.
  if (FSymbolCmap && ACodePoint < 256) {
    const auto sym = FCmap.find(ACodePoint + 0xF000);
    if (sym != FCmap.end()) return sym->second;
  }
  return 0;
}

bool TpdfTrueType::CmapLookup(uint16_t APlatform, uint16_t AEncoding, uint32_t ACode, uint16_t& AGlyph) const {
  const uint32_t key = uint32_t(APlatform) * 65536 + AEncoding;
  auto& slot = FSubCmaps[key];
  if (!slot) {
    // The slot is filled before anything is read. A missing or damaged subtable therefore leaves
    // an empty or partial map, and the next request does not parse it again.
    slot = std::make_unique<TpdfGlyphCodeMap>();
    if (const TpdfSfntTable* t = FindTable("cmap")) {
      const TReader r(FData);
      try {
        const uint64_t base = t->Offset;
        const uint32_t count = r.U16(base + 2);
        for (uint32_t i = 0; i < count; ++i) {
          const uint64_t rec = base + 4 + 8 * uint64_t(i);
          if (r.U16(rec) == APlatform && r.U16(rec + 2) == AEncoding) {
            ReadCmapSubtable(r, base + r.U32(rec + 4), *slot);
            break;
          }
        }
      } catch (const EpdfFontError&) {
        // keep what was read
      }
    }
  }
  const auto it = slot->find(ACode);
  if (it == slot->end()) {
    AGlyph = 0;
    return false;
  }
  AGlyph = it->second;
  return true;
}

bool TpdfTrueType::HasCmap(uint16_t APlatform, uint16_t AEncoding) const {
  uint16_t g;
  // Called for its side effect of loading the subtable into FSubCmaps; the glyph for code 0 is not
  // used.
  CmapLookup(APlatform, AEncoding, 0, g);
  const auto it = FSubCmaps.find(uint32_t(APlatform) * 65536 + AEncoding);
  return it != FSubCmaps.end() && !it->second->empty();
}

void TpdfTrueType::BuildPostNames() const {
  if (FPostNames) return;
  // Created before the first read that can raise, because GlyphByName and GlyphToUnicode
  // dereference it after catching the error.
  FPostNames = std::make_unique<std::unordered_map<std::string, uint16_t>>();
  const TpdfSfntTable* t = FindTable("post");
  if (!t) return;
  const TReader r(FData);
  const uint64_t base = t->Offset;
  const uint64_t tableEnd = base + t->Length;
  auto& names = *FPostNames;
  const uint32_t version = r.U32(base);
  if (version == 0x00010000) {
    const int32_t n = std::min(FNumGlyphs, 258);
    // With emplace, the lowest glyph keeps a name that occurs more than once.
    for (int32_t g = 0; g < n; ++g) names.emplace(zef::pdf::detail::MacGlyphName(g), static_cast<uint16_t>(g));
  } else if (version == 0x00020000) {
    const uint32_t count = r.U16(base + 32);
    // Custom strings follow the index array; collect their positions once.
    std::vector<std::pair<uint64_t, uint8_t>> strings;
    uint64_t p = base + 34 + 2 * uint64_t(count);
    while (p < tableEnd && p < r.Size()) {
      const uint8_t len = FData[p];
      strings.emplace_back(p + 1, len);
      p += 1 + uint64_t(len);
    }
    for (uint32_t g = 0; g < count; ++g) {
      const uint16_t idx = r.U16(base + 34 + 2 * uint64_t(g));
      // Indices below 258 mean the standard Mac names; 258 is the first string stored in the table
      // itself, 259 the second, and so on.
      if (idx < 258) {
        names.emplace(zef::pdf::detail::MacGlyphName(idx), static_cast<uint16_t>(g));
      } else if (idx - 258u < strings.size()) {
        const auto [at, len] = strings[idx - 258];
        // The last string may be cut off by the data's end; take what is there.
        const uint64_t avail = std::min<uint64_t>(len, r.Size() - std::min<uint64_t>(at, r.Size()));
        names.emplace(std::string(reinterpret_cast<const char*>(FData.data() + at), avail), static_cast<uint16_t>(g));
      }
    }
  }
}

uint16_t TpdfTrueType::GlyphByName(const std::string& AName) const {
  try {
    BuildPostNames();
  } catch (const EpdfFontError&) {
    // names read so far stay usable
  }
  const auto it = FPostNames->find(AName);
  return it == FPostNames->end() ? 0 : it->second;
}

std::unordered_map<uint16_t, uint32_t> TpdfTrueType::GlyphToUnicode() const {
  std::unordered_map<uint16_t, uint32_t> result;
  // The codes of a symbol subtable are font-specific rather than Unicode, so for such fonts the
  // post names are the sole source.
  if (!FSymbolCmap) {
    // Lowest code first, so that a glyph reached by several codes keeps a stable one.
    std::vector<std::pair<uint32_t, uint16_t>> pairs(FCmap.begin(), FCmap.end());
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [code, glyph] : pairs)
      if (glyph != 0) result.emplace(glyph, code);
  }
  try {
    BuildPostNames();
  } catch (const EpdfFontError&) {
  }
  for (const auto& [name, glyph] : *FPostNames) {
    // The cmap has priority; names fill the gaps. A glyph has at most one post name, so the
    // unordered walk does not affect the result.
    if (glyph == 0 || result.count(glyph)) continue;
    const std::u16string u = Utf8ToUtf16(PdfGlyphNameToUnicode(name));
    // Names that stand for several characters, or for one outside the 16-bit range, are left out.
    if (u.size() == 1) result.emplace(glyph, u[0]);
  }
  return result;
}

int32_t TpdfTrueType::Advance(uint16_t AGlyph) const {
  const TpdfSfntTable* t = FindTable("hmtx");
  if (!t || FNumHMetrics == 0) return FUnitsPerEm / 2;
  // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 uses entry 2, at
  // byte 8 of the table.
  const uint32_t i = AGlyph < FNumHMetrics ? AGlyph : uint32_t(FNumHMetrics - 1);
  // A metric outside the table reads as a font without metrics, not as other tables' bytes.
  if (uint64_t(4) * i + 2 > t->Length) return FUnitsPerEm / 2;
  return TReader(FData).U16(uint64_t(t->Offset) + 4 * uint64_t(i));
}

double TpdfTrueType::Advance1000(uint16_t AGlyph) const { return Advance(AGlyph) * 1000.0 / FUnitsPerEm; }

// A record runs from the glyph's own loca entry to the next one, so both must be inside the table;
// for glyph 0 that takes two entries.
std::span<const uint8_t> TpdfTrueType::GlyphSpan(uint16_t AGlyph) const {
  if (AGlyph >= FNumGlyphs) return {};
  const TpdfSfntTable* loca = FindTable("loca");
  const TpdfSfntTable* glyf = FindTable("glyf");
  if (!loca || !glyf) return {};
  const TReader r(FData);
  uint64_t start, end;
  if (FIndexToLoc == 0) {
    if (2 * (uint64_t(AGlyph) + 2) > loca->Length) return {};
    // Short entries hold half the byte offset: 50 stands for byte 100.
    start = 2 * uint64_t(r.U16(uint64_t(loca->Offset) + 2 * uint64_t(AGlyph)));
    end = 2 * uint64_t(r.U16(uint64_t(loca->Offset) + 2 * uint64_t(AGlyph) + 2));
  } else {
    if (4 * (uint64_t(AGlyph) + 2) > loca->Length) return {};
    start = r.U32(uint64_t(loca->Offset) + 4 * uint64_t(AGlyph));
    end = r.U32(uint64_t(loca->Offset) + 4 * uint64_t(AGlyph) + 4);
  }
  // Equal offsets are the normal form of a glyph without an outline, such as the space. Reversed
  // ones are treated the same way, which keeps end - start from wrapping.
  if (start >= end || uint64_t(glyf->Offset) + end > FData.size()) return {};
  return std::span<const uint8_t>(FData).subspan(glyf->Offset + start, end - start);
}

TBytes TpdfTrueType::GlyphData(uint16_t AGlyph) const {
  const auto s = GlyphSpan(AGlyph);
  return TBytes(s.begin(), s.end());
}
