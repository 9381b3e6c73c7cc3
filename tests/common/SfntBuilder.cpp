/*
 * Builds font files as byte vectors from the bottom up: TBe appends big-endian values to its
 * buffer, the glyph and table functions return finished pieces, and MakeGlyfFont gathers them in a
 * map that MakeSfnt lays out behind a table directory. MakeCollection then joins finished files.
 * Offsets are summed from the sizes before the data is written, so each sum has to match the later
 * write order and padding. Checksums and binary-search fields stay zero.
 */
#include <array>

#include "tests/common/SfntBuilder.h"

namespace zef::test {

TBe& TBe::U8(uint32_t v) {
  B.push_back(static_cast<uint8_t>(v));
  return *this;
}
// Higher bits fall away because U8 keeps one byte: 0x12345 is written as 23 45.
TBe& TBe::U16(uint32_t v) { return U8(v >> 8).U8(v); }
TBe& TBe::U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
// Reads exactly four characters, so a shorter tag has to be filled up with spaces by the caller,
// as in "CFF ".
TBe& TBe::Tag(const char* t) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(t[i]));
  return *this;
}
TBe& TBe::Bytes(const TBytes& b) {
  B.insert(B.end(), b.begin(), b.end());
  return *this;
}
TBe& TBe::Zeros(size_t n) {
  B.insert(B.end(), n, 0);
  return *this;
}

TBytes SimpleGlyph(const std::vector<std::vector<TGlyphPoint>>& contours) {
  TBe b;
  std::vector<TGlyphPoint> pts;
  for (const auto& c : contours) pts.insert(pts.end(), c.begin(), c.end());
  // The first point seeds the box. Without the i == 0 tests a glyph lying wholly at positive
  // coordinates would get 0 as its minimum. A glyph without points keeps a zero box.
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i == 0 || pts[i].X < xmin) xmin = pts[i].X;
    if (i == 0 || pts[i].Y < ymin) ymin = pts[i].Y;
    if (i == 0 || pts[i].X > xmax) xmax = pts[i].X;
    if (i == 0 || pts[i].Y > ymax) ymax = pts[i].Y;
  }
  b.S16(static_cast<int32_t>(contours.size())).S16(xmin).S16(ymin).S16(xmax).S16(ymax);
  // Each entry is the index of a contour's last point, hence the start at -1: contours of 4 and 3
  // points give 3 and 6.
  int32_t end = -1;
  for (const auto& c : contours) {
    end += static_cast<int32_t>(c.size());
    b.U16(static_cast<uint32_t>(end));
  }
  b.U16(0);  // no instructions
  // Only the on-curve bit is ever set. With the short and repeat bits clear, a reader expects one
  // flag per point and a 16-bit delta for each coordinate, all x before all y.
  for (const auto& p : pts) b.U8(p.On ? 1 : 0);
  // The deltas run on across contour borders, so last is reset only between x and y: x values 100,
  // 300, 250 become 100, 200, -50.
  int32_t last = 0;
  for (const auto& p : pts) {
    b.S16(p.X - last);
    last = p.X;
  }
  last = 0;
  for (const auto& p : pts) {
    b.S16(p.Y - last);
    last = p.Y;
  }
  return b.B;
}

TBytes CompositeGlyph(const std::vector<TComponent>& comps) {
  TBe b;
  // A contour count of -1 marks a composite record; its bounding box is left at zero.
  b.S16(-1).S16(0).S16(0).S16(0).S16(0);
  for (size_t i = 0; i < comps.size(); ++i) {
    const auto& c = comps[i];
    uint16_t flags = c.ExtraFlags | 0x0001;  // word arguments
    if (c.Scale.size() == 1) flags |= 0x0008;
    if (c.Scale.size() == 2) flags |= 0x0040;
    if (c.Scale.size() == 4) flags |= 0x0080;
    // Tells the reader that another component follows. The last one must lack the bit, or the
    // reader would run past the record.
    if (i + 1 < comps.size()) flags |= 0x0020;
    b.U16(flags).U16(c.Glyph).S16(c.Dx).S16(c.Dy);
    for (int32_t s : c.Scale) b.S16(s);
  }
  return b.B;
}

TBytes CmapFormat4(const std::map<uint16_t, uint16_t>& map) {
  // One segment per code, with idDelta, plus the final FFFF segment.
  std::vector<std::array<uint16_t, 3>> segs;  // start, end, delta
  // The delta wraps modulo 65536: code 0x41 with glyph 3 stores 0xFFC2, and adding 0x41 to that
  // gives 3 again.
  for (const auto& [c, g] : map) segs.push_back({c, c, static_cast<uint16_t>(g - c)});
  // Delta 1 makes 0xFFFF wrap to glyph 0, so the closing segment maps to the missing glyph.
  segs.push_back({0xFFFF, 0xFFFF, 1});
  const uint16_t segX2 = static_cast<uint16_t>(segs.size() * 2);
  TBe b;
  // The 16 bytes are seven header words and the padding word between the end and start codes; each
  // segment adds four words. One mapped code gives two segments and a length of 32.
  b.U16(4).U16(static_cast<uint32_t>(16 + segs.size() * 8)).U16(0).U16(segX2).U16(0).U16(0).U16(0);
  for (const auto& s : segs) b.U16(s[1]);
  b.U16(0);
  for (const auto& s : segs) b.U16(s[0]);
  for (const auto& s : segs) b.U16(s[2]);
  // A zero range offset makes the reader use the delta instead of a glyph array.
  for (size_t i = 0; i < segs.size(); ++i) b.U16(0);
  return b.B;
}

TBytes CmapFormat12(const std::vector<std::array<uint32_t, 3>>& groups) {
  TBe b;
  b.U16(12).U16(0).U32(static_cast<uint32_t>(16 + 12 * groups.size())).U32(0).U32(static_cast<uint32_t>(groups.size()));
  for (const auto& g : groups) b.U32(g[0]).U32(g[1]).U32(g[2]);
  return b.B;
}

TBytes CmapTable(const std::vector<TCmapRecord>& records) {
  TBe b;
  b.U16(0).U16(static_cast<uint32_t>(records.size()));
  // Offsets count from the start of the cmap table, and subtables follow without padding: with two
  // records the first lies at 20.
  uint32_t off = 4 + 8 * static_cast<uint32_t>(records.size());
  for (const auto& r : records) {
    b.U16(r.Platform).U16(r.Encoding).U32(off);
    off += static_cast<uint32_t>(r.Subtable.size());
  }
  for (const auto& r : records) b.Bytes(r.Subtable);
  return b.B;
}

TBytes HeadTable(uint16_t upem, int16_t indexToLoc, uint16_t macStyle) {
  TBe b;
  b.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(upem);
  // With these 16 bytes the table reaches the 54 bytes of a head table.
  b.Zeros(16);  // created, modified
  b.S16(-100).S16(-200).S16(1100).S16(900).U16(macStyle).U16(8).S16(2).S16(indexToLoc).S16(0);
  return b.B;
}

TBytes HheaTable(int16_t ascender, int16_t descender, uint16_t numHMetrics) {
  TBe b;
  b.U32(0x00010000).S16(ascender).S16(descender).S16(0).U16(1000).S16(0).S16(0).S16(0).S16(1).S16(0).S16(0);
  b.Zeros(8).S16(0).U16(numHMetrics);
  return b.B;
}

TBytes MaxpTable(uint16_t numGlyphs) {
  TBe b;
  b.U32(0x00010000).U16(numGlyphs);
  b.Zeros(26);
  return b.B;
}

TBytes NameTable(const std::vector<TNameRecord>& records) {
  TBe b;
  b.U16(0).U16(static_cast<uint32_t>(records.size())).U16(static_cast<uint32_t>(6 + 12 * records.size()));
  TBytes strings;
  for (const auto& r : records) {
    TBytes enc;
    if (r.Platform == 1) {
      enc.assign(r.Text.begin(), r.Text.end());
    } else {
      for (char c : r.Text) {
        enc.push_back(0);
        enc.push_back(static_cast<uint8_t>(c));
      }
    }
    b.U16(r.Platform).U16(r.Encoding).U16(r.Language).U16(r.NameId);
    // The string offset counts from the string storage, so it has to be taken before this text is
    // appended.
    b.U16(static_cast<uint32_t>(enc.size())).U16(static_cast<uint32_t>(strings.size()));
    strings.insert(strings.end(), enc.begin(), enc.end());
  }
  b.Bytes(strings);
  return b.B;
}

// The map's order gives the directory the ascending tags that readers may search by halves.
TBytes MakeSfnt(const std::map<std::string, TBytes>& tables) {
  TBe b;
  const uint32_t n = static_cast<uint32_t>(tables.size());
  b.U32(0x00010000).U16(n).U16(0).U16(0).U16(0);
  uint32_t off = 12 + 16 * n;
  for (const auto& [tag, data] : tables) {
    b.Tag(tag.c_str()).U32(0).U32(off).U32(static_cast<uint32_t>(data.size()));
    // Rounds up just as the padding loop below does. With two tables, the first of 54 bytes, the
    // data starts at 44 and the second table at 100.
    off += static_cast<uint32_t>((data.size() + 3) & ~size_t(3));
  }
  for (const auto& [tag, data] : tables) {
    b.Bytes(data);
    while (b.B.size() % 4) b.U8(0);
  }
  return b.B;
}

TBytes MakeGlyfFont(const std::vector<TBytes>& glyphs, const TSfntOptions& o) {
  std::map<std::string, TBytes> t;
  TBytes glyf;
  TBe loca;
  // Each offset is noted before its glyph is appended, so an empty glyph shares its offset with
  // the next. Padding to four bytes keeps the halved offsets of the short format exact.
  for (const auto& g : glyphs) {
    if (o.LongLoca) loca.U32(static_cast<uint32_t>(glyf.size()));
    else loca.U16(static_cast<uint32_t>(glyf.size() / 2));
    glyf.insert(glyf.end(), g.begin(), g.end());
    while (glyf.size() % 4) glyf.push_back(0);
  }
  // One closing offset beyond the last glyph, since a glyph's length is the difference between
  // neighbours.
  if (o.LongLoca) loca.U32(static_cast<uint32_t>(glyf.size()));
  else loca.U16(static_cast<uint32_t>(glyf.size() / 2));
  t["head"] = HeadTable(o.UnitsPerEm, o.LongLoca ? 1 : 0);
  t["hhea"] = HheaTable(800, -200, static_cast<uint16_t>(o.Advances.size()));
  t["maxp"] = MaxpTable(static_cast<uint16_t>(glyphs.size()));
  t["glyf"] = glyf;
  t["loca"] = loca.B;
  if (!o.Advances.empty()) {
    TBe h;
    for (uint16_t a : o.Advances) h.U16(a).S16(10);
    // Glyphs beyond the listed advances get only a side bearing; readers repeat the last advance
    // for them.
    for (size_t i = o.Advances.size(); i < glyphs.size(); ++i) h.S16(20);
    t["hmtx"] = h.B;
  }
  if (!o.Cmap.empty()) t["cmap"] = o.Cmap;
  if (!o.Post.empty()) t["post"] = o.Post;
  if (!o.Name.empty()) t["name"] = o.Name;
  if (!o.Os2.empty()) t["OS/2"] = o.Os2;
  // Comes last so that a test can replace any table built above, for instance with a broken one.
  for (const auto& [k, v] : o.Extra) t[k] = v;
  return MakeSfnt(t);
}

}  // namespace zef::test

namespace zef::test {

TBytes MakeCollection(const std::vector<TBytes>& faces, uint32_t claimedCount) {
  TBe b;
  const uint32_t n = static_cast<uint32_t>(faces.size());
  // A nonzero claimedCount changes only this field; the offsets and faces written still follow the
  // real number.
  b.Tag("ttcf").U32(0x00010000).U32(claimedCount ? claimedCount : n);
  uint32_t at = 12 + 4 * n;
  for (const auto& f : faces) {
    b.U32(at);
    at += static_cast<uint32_t>((f.size() + 3) & ~size_t(3));
  }
  uint32_t base = 12 + 4 * n;
  for (const auto& f : faces) {
    TBytes face = f;
    // Each face must already hold a full header and directory, because the table count and offsets
    // are read from its bytes.
    const uint32_t tables = face[4] << 8 | face[5];
    for (uint32_t i = 0; i < tables; ++i) {
      const size_t p = 12 + 16 * size_t(i) + 8;
      uint32_t off = uint32_t(face[p]) << 24 | uint32_t(face[p + 1]) << 16 | uint32_t(face[p + 2]) << 8 | face[p + 3];
      // Table offsets in a collection count from the start of the whole file. With two faces the
      // first begins at 20, so its table at 44 moves to 64.
      off += base;
      face[p] = static_cast<uint8_t>(off >> 24), face[p + 1] = static_cast<uint8_t>(off >> 16);
      face[p + 2] = static_cast<uint8_t>(off >> 8), face[p + 3] = static_cast<uint8_t>(off);
    }
    b.Bytes(face);
    while (b.B.size() % 4) b.U8(0);
    base += static_cast<uint32_t>((f.size() + 3) & ~size_t(3));
  }
  return b.B;
}

}  // namespace zef::test
