// Subsetting of TrueType-outline fonts: kept glyphs keep their indices, the others
// become empty, so content written with the source's glyph ids stays valid.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/text/zefPdf.TrueType.h"

namespace {

void Put16(TBytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Put32(TBytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}
void Append16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Append32(TBytes& b, uint32_t v) {
  Append16(b, v >> 16);
  Append16(b, v & 0xFFFF);
}
void PadTo4(TBytes& b) {
  while (b.size() % 4 != 0) b.push_back(0);
}
uint16_t Get16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

uint32_t Checksum(std::span<const uint8_t> b) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= b.size(); i += 4)
    sum += static_cast<uint32_t>(b[i]) << 24 | static_cast<uint32_t>(b[i + 1]) << 16 |
           static_cast<uint32_t>(b[i + 2]) << 8 | b[i + 3];
  if (i < b.size()) {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, b.data() + i, b.size() - i);
    sum += static_cast<uint32_t>(last[0]) << 24 | static_cast<uint32_t>(last[1]) << 16 |
           static_cast<uint32_t>(last[2]) << 8 | last[3];
  }
  return sum;
}

struct TOutTable {
  std::string Tag;
  TBytes Data;
};

// An sfnt file of the tables (already in ascending tag order), with table checksums and
// the whole-file checksum adjustment in head.
TBytes WriteSfnt(uint32_t AVersion, const std::vector<TOutTable>& tables) {
  const uint32_t count = static_cast<uint32_t>(tables.size());
  uint32_t pow2 = 1, log2 = 0;
  while (pow2 * 2 <= count) {
    pow2 *= 2;
    ++log2;
  }
  const uint32_t searchRange = count == 0 ? 0 : 16 * pow2;
  TBytes out;
  size_t total = 12 + 16 * size_t(count);
  for (const auto& t : tables) total += (t.Data.size() + 3) & ~size_t(3);
  out.reserve(total);
  Append32(out, AVersion);
  Append16(out, count);
  Append16(out, searchRange);
  Append16(out, count == 0 ? 0 : log2);
  Append16(out, 16 * count - searchRange);
  out.resize(12 + 16 * size_t(count), 0);
  size_t headAt = 0;
  bool haveHead = false;
  for (uint32_t i = 0; i < count; ++i) {
    const auto& t = tables[i];
    const size_t at = out.size();
    out.insert(out.end(), t.Data.begin(), t.Data.end());
    PadTo4(out);
    const size_t dir = 12 + 16 * size_t(i);
    std::memcpy(out.data() + dir, t.Tag.data(), 4);
    Put32(out, dir + 4, Checksum(t.Data));
    Put32(out, dir + 8, static_cast<uint32_t>(at));
    Put32(out, dir + 12, static_cast<uint32_t>(t.Data.size()));
    if (t.Tag == "head" && t.Data.size() >= 12) {
      headAt = at;
      haveHead = true;
    }
  }
  if (haveHead) {
    Put32(out, headAt + 8, 0);
    Put32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out));
  }
  return out;
}

}  // namespace

TBytes TpdfTrueType::Subset(std::span<const uint16_t> AGlyphs, std::span<const uint8_t> ACmap,
                            std::span<const int32_t> AAdvances) const {
  if (FIsCFF) throw EpdfFontError("Teilmengen werden nur für TrueType-Umrisse erzeugt.");
  const int32_t n = FNumGlyphs;

  // 1. Closure over composite components; the flag stops cycles and repeats. Each
  // glyph's record is walked once, so the pushes are bounded by the glyf size.
  std::vector<bool> keep(n, false);
  std::vector<uint16_t> stack;
  stack.push_back(0);
  for (uint16_t g : AGlyphs)
    if (g < n) stack.push_back(g);
  while (!stack.empty()) {
    const uint16_t g = stack.back();
    stack.pop_back();
    if (g >= n || keep[g]) continue;
    keep[g] = true;
    const auto rec = GlyphSpan(g);
    if (rec.size() < 10 || static_cast<int16_t>(Get16(rec, 0)) >= 0) continue;
    size_t p = 10;
    while (rec.size() >= 4 && p <= rec.size() - 4) {
      const uint16_t flags = Get16(rec, p);
      const uint16_t comp = Get16(rec, p + 2);
      if (comp < n && !keep[comp]) stack.push_back(comp);
      p += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) p += 2;
      else if (flags & 0x0040) p += 4;
      else if (flags & 0x0080) p += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  // 2. New glyf and loca offsets.
  TBytes glyf;
  std::vector<uint32_t> offsets;
  offsets.reserve(size_t(n) + 1);
  for (int32_t g = 0; g < n; ++g) {
    offsets.push_back(static_cast<uint32_t>(glyf.size()));
    if (!keep[g]) continue;
    const auto rec = GlyphSpan(static_cast<uint16_t>(g));
    glyf.insert(glyf.end(), rec.begin(), rec.end());
    PadTo4(glyf);
  }
  offsets.push_back(static_cast<uint32_t>(glyf.size()));

  // 3. loca: short entries hold offset / 2 and reach 0x1FFFC at most.
  const bool longLoca = glyf.size() > 0x1FFFC;
  TBytes loca;
  loca.reserve(offsets.size() * (longLoca ? 4 : 2));
  for (uint32_t o : offsets) {
    if (longLoca) Append32(loca, o);
    else Append16(loca, o / 2);
  }

  // 4. head: a table too short for the fields we patch is padded with zeros.
  TBytes head = TableData("head");
  if (!head.empty()) {
    if (head.size() < 54) head.resize(54, 0);
    Put32(head, 8, 0);
    Put16(head, 50, longLoca ? 1 : 0);
  }

  // 5. Metrics.
  TBytes hmtx, hhea;
  if (!AAdvances.empty()) {
    const auto srcHmtx = TableSpan("hmtx");
    hmtx.reserve(size_t(n) * 4);
    for (int32_t g = 0; g < n; ++g) {
      int32_t adv = -1;
      if (size_t(g) < AAdvances.size()) adv = AAdvances[g];
      if (adv < 0) adv = Advance(static_cast<uint16_t>(g));
      size_t lsbAt = g < FNumHMetrics ? size_t(4) * g + 2 : size_t(2) * g + size_t(2) * FNumHMetrics;
      const uint16_t lsb = lsbAt + 2 <= srcHmtx.size() ? Get16(srcHmtx, lsbAt) : 0;
      Append16(hmtx, static_cast<uint32_t>(adv) & 0xFFFF);
      Append16(hmtx, lsb);
    }
    hhea = TableData("hhea");
    if (hhea.size() > 35) Put16(hhea, 34, static_cast<uint32_t>(n));
  } else {
    hmtx = TableData("hmtx");
    hhea = TableData("hhea");
  }

  // 6. post without glyph names.
  TBytes post = TableData("post");
  if (post.size() > 31) {
    post.resize(32);
    Put32(post, 0, 0x00030000);
  }

  // 7. Tables in ascending tag order.
  std::vector<TOutTable> tables;
  const auto add = [&](const char* tag, TBytes data) {
    if (!data.empty()) tables.push_back({tag, std::move(data)});
  };
  add("OS/2", TableData("OS/2"));
  add("cmap", TBytes(ACmap.begin(), ACmap.end()));
  add("cvt ", TableData("cvt "));
  add("fpgm", TableData("fpgm"));
  add("glyf", std::move(glyf));
  add("head", std::move(head));
  add("hhea", std::move(hhea));
  add("hmtx", std::move(hmtx));
  add("loca", std::move(loca));
  add("maxp", TableData("maxp"));
  add("name", TableData("name"));
  add("post", std::move(post));
  add("prep", TableData("prep"));

  return WriteSfnt(0x00010000, tables);
}

TBytes TpdfTrueType::FaceData() const {
  if (FBase == 0 && (FData.size() < 4 || std::memcmp(FData.data(), "ttcf", 4) != 0)) return FData;
  // One face of a collection: its own tables under its own sfnt version.
  const uint32_t version = FData.size() >= size_t(FBase) + 4
                               ? static_cast<uint32_t>(FData[FBase]) << 24 | static_cast<uint32_t>(FData[FBase + 1]) << 16 |
                                     static_cast<uint32_t>(FData[FBase + 2]) << 8 | FData[FBase + 3]
                               : 0x00010000;
  // One face's tables never overlap, so together they fit into the file; a directory whose
  // tables claim more is crafted to make the copy huge: keep the file as it is then.
  uint64_t total = 0;
  for (const auto& [tag, t] : FTables) total += t.Length;
  if (total > FData.size()) return FData;
  std::vector<TOutTable> tables;
  tables.reserve(FTables.size());
  for (const auto& [tag, t] : FTables) tables.push_back({tag, TableData(tag)});
  return WriteSfnt(version, tables);
}
