#include "pdf/text/zefPdf.FontProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "pdf/text/zefPdf.TrueType.h"
#include "tests/common/SfntBuilder.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FreeTypeOracle.h"

using namespace zef::test;

namespace {

const std::string kUrwT1 = "/usr/share/fonts/type1/urw-base35/";
const std::string kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The tight box of a path: curve extrema instead of control points.
TpdfRect TightBox(const TpdfPath& p) {
  double l = INFINITY, b = INFINITY, r = -INFINITY, t = -INFINITY;
  const auto add = [&](const TpdfPoint& q) {
    l = std::min(l, q.X), r = std::max(r, q.X), b = std::min(b, q.Y), t = std::max(t, q.Y);
  };
  const auto extrema = [&](double p0, double p1, double p2, double p3, std::vector<double>& ts) {
    // Roots of the derivative a t^2 + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3, bb = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(bb) > 1e-12) ts.push_back(-c / bb);
      return;
    }
    const double d = bb * bb - 4 * a * c;
    if (d < 0) return;
    ts.push_back((-bb + std::sqrt(d)) / (2 * a));
    ts.push_back((-bb - std::sqrt(d)) / (2 * a));
  };
  int32_t pi = 0;
  TpdfPoint cur{};
  for (int32_t i = 0; i < p.VerbCount; ++i) {
    switch (p.Verbs[i]) {
      case pvMove:
      case pvLine:
        cur = p.Points[pi++];
        add(cur);
        break;
      case pvCurve: {
        const TpdfPoint c1 = p.Points[pi], c2 = p.Points[pi + 1], e = p.Points[pi + 2];
        pi += 3;
        std::vector<double> ts;
        extrema(cur.X, c1.X, c2.X, e.X, ts);
        extrema(cur.Y, c1.Y, c2.Y, e.Y, ts);
        for (double tt : ts) {
          if (tt <= 0 || tt >= 1) continue;
          const double u = 1 - tt;
          add({u * u * u * cur.X + 3 * u * u * tt * c1.X + 3 * u * tt * tt * c2.X + tt * tt * tt * e.X,
               u * u * u * cur.Y + 3 * u * u * tt * c1.Y + 3 * u * tt * tt * c2.Y + tt * tt * tt * e.Y});
        }
        add(e);
        cur = e;
        break;
      }
      case pvClose:
        break;
    }
  }
  return {l, b, r, t};
}

// Our outline and advance of glyph gid against FreeType's of the same glyph.
// FreeType's glyph numbering may differ (it moves a Type 1 font's .notdef to 0): ftGid
// names the same glyph in FreeType, -1 for the same index.
void ExpectSameAsFreeType(TpdfFontProgram& prog, const TFreeTypeFace& ft, int32_t gid, double advance,
                          const std::string& what, int32_t ftGid = -1) {
  SCOPED_TRACE(what);
  ASSERT_GE(gid, 0);
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(gid, path));
  ASSERT_TRUE(ft.Load(static_cast<unsigned>(ftGid < 0 ? gid : ftGid)));
  ASSERT_FALSE(path.IsEmpty());
  const FT_BBox fb = ft.ExactBox();
  const TpdfRect ours = TightBox(path);
  // FreeType finds the extrema of unscaled curves in whole font units.
  EXPECT_NEAR(ours.Left, fb.xMin, 2.0);
  EXPECT_NEAR(ours.Bottom, fb.yMin, 2.0);
  EXPECT_NEAR(ours.Right, fb.xMax, 2.0);
  EXPECT_NEAR(ours.Top, fb.yMax, 2.0);
  EXPECT_NEAR(advance, ft.Advance(), 0.5);
}

}  // namespace

// ---------------------------------------------------------------------------
// Installed fonts against FreeType

TEST(FontProgramOracleTest, Type1MatchesFreeType) {
  const std::string file = kUrwT1 + "NimbusSans-Regular.t1";
  ZEF_REQUIRE_FILES(file);
  TpdfType1Program prog(ReadAllBytes(file), 0);
  TFreeTypeFace ft(file);
  ASSERT_TRUE(ft.Ok());
  EXPECT_EQ(prog.GlyphCount(), ft.Face()->num_glyphs);
  EXPECT_DOUBLE_EQ(prog.FontMatrix().A, 0.001);
  for (const char* name : {"A", "g", "O", "ampersand", "Aacute", "fi", "eacute", "dollar", "at", "Scaron"}) {
    const int32_t gid = prog.GidByName(name);
    EXPECT_EQ(prog.GlyphName(gid), name);
    const auto ftGid = static_cast<int32_t>(FT_Get_Name_Index(ft.Face(), const_cast<char*>(name)));
    ExpectSameAsFreeType(prog, ft, gid, prog.Advance(gid), name, ftGid);
  }
  EXPECT_EQ(prog.GidByCode('A'), prog.GidByName("A"));
  EXPECT_FALSE(prog.Incomplete());
  // Cut off in its last glyph: the glyphs before the cut stay, the program says it is incomplete.
  const TBytes whole = ReadAllBytes(file);
  const std::string text(whole.begin(), whole.end());
  TpdfType1Program cut(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(text.rfind("cleartomark") - 3000)), 0);
  EXPECT_TRUE(cut.Incomplete());
  EXPECT_GT(cut.GlyphCount(), 0);
  EXPECT_LT(cut.GlyphCount(), prog.GlyphCount());
}

TEST(FontProgramOracleTest, OpenTypeCffMatchesFreeType) {
  const std::string file = kUrwOtf + "NimbusRoman-Italic.otf";
  ZEF_REQUIRE_FILES(file);
  TpdfTrueTypeProgram prog(TpdfTrueType::LoadFromFile(file));
  TFreeTypeFace ft(file);
  ASSERT_TRUE(ft.Ok());
  EXPECT_EQ(prog.GlyphCount(), ft.Face()->num_glyphs);
  for (const char* name : {"A", "g", "O", "ampersand", "Aacute", "fi", "eacute", "Q", "at"}) {
    const int32_t gid = prog.GidByName(name);
    EXPECT_EQ(gid, static_cast<int32_t>(FT_Get_Name_Index(ft.Face(), const_cast<char*>(name)))) << name;
    ExpectSameAsFreeType(prog, ft, gid, prog.Advance(gid), name);
  }
}

TEST(FontProgramOracleTest, BareCffMatchesFreeType) {
  // The "CFF " table on its own, as a FontFile3 Type1C stream carries it.
  const std::string file = kUrwOtf + "C059-Bold.otf";
  ZEF_REQUIRE_FILES(file);
  auto font = TpdfTrueType::LoadFromFile(file);
  TpdfCffProgram prog(font->TableData("CFF "));
  TFreeTypeFace ft(file);
  EXPECT_FALSE(prog.CIDKeyed());
  for (const char* name : {"B", "y", "percent", "Ccedilla"}) {
    const int32_t gid = prog.GidByName(name);
    // CFF widths are the charstrings' own; they equal the hmtx advances of the font.
    ExpectSameAsFreeType(prog, ft, gid, prog.Advance(gid), name);
    EXPECT_EQ(prog.Advance(gid), font->Advance(static_cast<uint16_t>(gid)));
    EXPECT_EQ(prog.GlyphName(gid), name);
  }
  EXPECT_EQ(prog.GidByCode('B'), prog.GidByName("B"));
}

TEST(FontProgramOracleTest, TrueTypeMatchesFreeType) {
  ZEF_REQUIRE_FILES(kDejaVu);
  TpdfTrueTypeProgram prog(TpdfTrueType::LoadFromFile(kDejaVu));
  TFreeTypeFace ft(kDejaVu);
  ASSERT_TRUE(ft.Ok());
  EXPECT_DOUBLE_EQ(prog.FontMatrix().A, 1.0 / 2048);
  // Ä, é and ǻ are composites in DejaVu Sans.
  for (uint32_t cp : {0x41u, 0x67u, 0x4Fu, 0x26u, 0xC4u, 0xE9u, 0x1FBu, 0x20ACu, 0x3A9u}) {
    const int32_t gid = prog.Font().GlyphIndex(cp);
    ExpectSameAsFreeType(prog, ft, gid, prog.Advance(gid), std::to_string(cp));
  }
}

// ---------------------------------------------------------------------------
// TrueType outlines

namespace {

std::vector<TpdfPathVerb> VerbsOf(const TpdfPath& p) { return {p.Verbs.begin(), p.Verbs.begin() + p.VerbCount}; }

TpdfTrueTypeProgram GlyfProgram(const std::vector<TBytes>& glyphs) {
  return TpdfTrueTypeProgram(std::make_unique<TpdfTrueType>(MakeGlyfFont(glyphs)));
}

const TBytes kSquare = SimpleGlyph({{{0, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}}});

}  // namespace

TEST(TrueTypeProgramTest, SimpleGlyphContours) {
  auto prog = GlyfProgram({TBytes{0, 0, 0}, SimpleGlyph({{{0, 0, true}, {100, 0, true}, {100, 100, false}, {0, 100, true}}}),
                           SimpleGlyph({{{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}}})});
  TpdfPath p;
  // Glyph 0 (3 bytes, like a space): true and empty, also from the cache.
  for (int pass = 0; pass < 2; ++pass) {
    p.MoveTo(1, 1);
    EXPECT_TRUE(prog.GlyphPath(0, p));
    EXPECT_TRUE(p.IsEmpty());
  }
  ASSERT_TRUE(prog.GlyphPath(1, p));
  EXPECT_EQ(VerbsOf(p), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvCurve, pvLine, pvClose}));
  EXPECT_EQ(p.Points[2].X, 100);  // first control point: (100,0) + ((100,100) - (100,0)) * 2/3
  EXPECT_NEAR(p.Points[2].Y, 66.667, 1e-3);
  EXPECT_EQ(p.Points[4].X, 0);
  EXPECT_EQ(p.Points[4].Y, 100);
  EXPECT_EQ(p.Points[5].X, 0);
  EXPECT_EQ(p.Points[5].Y, 0);

  // Four off-curve points: start at the midpoint of the last and first, four curves.
  ASSERT_TRUE(prog.GlyphPath(2, p));
  EXPECT_EQ(VerbsOf(p), (std::vector<TpdfPathVerb>{pvMove, pvCurve, pvCurve, pvCurve, pvCurve, pvClose}));
  EXPECT_EQ(p.Points[0].X, 0);
  EXPECT_EQ(p.Points[0].Y, 50);
  EXPECT_EQ(p.Points[3].X, 50);
  EXPECT_EQ(p.Points[3].Y, 0);

  EXPECT_EQ(prog.GidByName("A"), -1);
  EXPECT_EQ(prog.GidByName(".notdef"), -1);
  EXPECT_EQ(prog.GidByCode(65), -1);
  EXPECT_EQ(prog.GidByCid(5), 5);
  EXPECT_EQ(prog.GlyphName(1), "");
  EXPECT_EQ(prog.GlyphCount(), 3);
}

TEST(TrueTypeProgramTest, CompositeTransforms) {
  auto prog = GlyfProgram({TBytes{}, kSquare, CompositeGlyph({{1, 100, 0, 0x0002, {8192}}}),
                           CompositeGlyph({{1, 100, 50, 0x0000}}),
                           CompositeGlyph({{1, 0, 0, 0x0002, {0, 16384, -16384, 0}}, {1, 300, 0}})});
  TpdfPath p;
  ASSERT_TRUE(prog.GlyphPath(2, p));
  TpdfRect b = p.Bounds();
  EXPECT_EQ(b.Left, 100);  // the offset is not scaled
  EXPECT_EQ(b.Right, 150);
  EXPECT_EQ(b.Top, 50);
  // Point matching (ARGS_ARE_XY_VALUES clear) puts the component at the origin.
  ASSERT_TRUE(prog.GlyphPath(3, p));
  b = p.Bounds();
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Bottom, 0);
  // A 2x2 rotation, then a second component.
  ASSERT_TRUE(prog.GlyphPath(4, p));
  b = p.Bounds();
  EXPECT_EQ(b.Left, -100);
  EXPECT_EQ(b.Right, 400);
  EXPECT_EQ(p.VerbCount, 12);
}

TEST(TrueTypeProgramTest, HostileGlyphs) {
  // 1: names itself; 2: names itself 200 times over (200^10 builds without a budget);
  // 3: contour end points that shrink and exceed the point count; 4: truncated flags.
  std::vector<TComponent> many(200, TComponent{2});
  TBytes badEnds = kSquare;
  badEnds[0] = 0, badEnds[1] = 3;                  // three contours ...
  TBytes cut = SimpleGlyph({{{0, 0, true}, {100, 0, true}, {100, 100, true}}});
  cut.resize(14);
  auto prog = GlyfProgram({TBytes{}, CompositeGlyph({{1}}), CompositeGlyph(many), badEnds, cut,
                           CompositeGlyph({{3}, {4}, {1}})});
  TpdfPath p;
  for (int g = 1; g <= 5; ++g) {
    EXPECT_TRUE(prog.GlyphPath(g, p)) << g;
    EXPECT_LT(p.PointCount, 1 << 21) << g;
  }
  ASSERT_TRUE(prog.GlyphPath(1, p));
  EXPECT_TRUE(p.IsEmpty());
  // Beyond the glyph count: empty, still true.
  EXPECT_TRUE(prog.GlyphPath(99, p));
  EXPECT_TRUE(p.IsEmpty());
}

TEST(TrueTypeProgramTest, LocaOutOfOrder) {
  // Short loca of three glyphs rewritten to 0, 40, 8, 40: glyph 1 runs backwards and is
  // empty, glyph 2 spans glyph 0's tail and glyph 1 and must not crash.
  std::map<std::string, TBytes> t;
  TBytes glyf = kSquare;
  glyf.resize(40, 0);
  glyf.insert(glyf.end(), kSquare.begin(), kSquare.end());
  TBe loca;
  loca.U16(0).U16(20).U16(4).U16(20);
  t["head"] = HeadTable(1000, 0);
  t["hhea"] = HheaTable(800, -200, 0);
  t["maxp"] = MaxpTable(3);
  t["glyf"] = glyf;
  t["loca"] = loca.B;
  TpdfTrueTypeProgram prog(std::make_unique<TpdfTrueType>(MakeSfnt(t)));
  TpdfPath p;
  ASSERT_TRUE(prog.GlyphPath(0, p));
  EXPECT_EQ(p.VerbCount, 6);
  ASSERT_TRUE(prog.GlyphPath(1, p));
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_TRUE(prog.GlyphPath(2, p));
  EXPECT_LT(p.PointCount, 100);
}

// ---------------------------------------------------------------------------
// CFF fonts and Type 2 charstrings

namespace {

// Charstring bytes from numbers and operators: Op(21) is rmoveto, Op(12, 23) random.
struct TCs {
  TBytes B;
  TCs& Num(int32_t v) {
    if (v >= -107 && v <= 107) {
      B.push_back(static_cast<uint8_t>(v + 139));
    } else {
      B.push_back(28);
      B.push_back(static_cast<uint8_t>(v >> 8));
      B.push_back(static_cast<uint8_t>(v));
    }
    return *this;
  }
  TCs& Nums(std::initializer_list<int32_t> vs) {
    for (int32_t v : vs) Num(v);
    return *this;
  }
  TCs& Op(uint8_t op) {
    B.push_back(op);
    return *this;
  }
  TCs& Op(uint8_t esc, uint8_t op) {
    B.push_back(esc);
    B.push_back(op);
    return *this;
  }
  TCs& Raw(std::initializer_list<uint8_t> bytes) {
    B.insert(B.end(), bytes);
    return *this;
  }
  operator TBytes() const { return B; }
};

TBytes CffIndex(const std::vector<TBytes>& items) {
  TBe b;
  b.U16(static_cast<uint32_t>(items.size()));
  if (items.empty()) return b.B;
  b.U8(4);
  uint32_t off = 1;
  b.U32(off);
  for (const auto& i : items) b.U32(off += static_cast<uint32_t>(i.size()));
  for (const auto& i : items) b.Bytes(i);
  return b.B;
}

// A DICT integer that always takes 5 bytes, so offsets can be patched in.
TBytes DictNum(int32_t v) {
  TBe b;
  b.U8(29).U32(static_cast<uint32_t>(v));
  return b.B;
}
TBytes DictOp(std::initializer_list<int32_t> nums, std::initializer_list<uint8_t> op) {
  TBytes b;
  for (int32_t v : nums) {
    const TBytes n = DictNum(v);
    b.insert(b.end(), n.begin(), n.end());
  }
  b.insert(b.end(), op);
  return b;
}

struct TCffSpec {
  std::vector<TBytes> Glyphs;
  std::vector<TBytes> Subrs, GSubrs;
  std::vector<std::string> Strings;
  TBytes TopExtra, PrivateExtra;
  TBytes Charset;   // custom charset data (none: offset 0)
  TBytes Encoding;  // custom encoding data (none: offset 0)
  bool Cid = false;
  TBytes FdSelect;  // CID only
  bool EmptyTopIndex = false;
};

TBytes CffFont(const TCffSpec& s) {
  const auto cat = [](TBytes& a, const TBytes& b) { a.insert(a.end(), b.begin(), b.end()); };
  TBytes priv = s.PrivateExtra;
  if (!s.Subrs.empty()) {
    // Subrs lie right behind the Private DICT: its offset is the DICT's size.
    cat(priv, DictOp({0}, {19}));
    const TBytes n = DictNum(static_cast<int32_t>(priv.size()));
    std::copy(n.begin(), n.end(), priv.end() - 6);
  }
  // Top DICT with placeholder offsets (fixed sizes), patched below.
  const auto buildTop = [&](int32_t cs, int32_t privOff, int32_t charset, int32_t enc, int32_t fdArray, int32_t fdSel) {
    TBytes t;
    if (s.Cid) cat(t, DictOp({391, 392, 0}, {12, 30}));
    cat(t, s.TopExtra);
    cat(t, DictOp({cs}, {17}));
    cat(t, DictOp({charset}, {15}));
    if (!s.Cid) cat(t, DictOp({enc}, {16}));
    if (s.Cid) {
      cat(t, DictOp({fdArray}, {12, 36}));
      cat(t, DictOp({fdSel}, {12, 37}));
    } else {
      cat(t, DictOp({static_cast<int32_t>(priv.size()), privOff}, {18}));
    }
    return t;
  };
  std::vector<std::string> strings = s.Strings;
  if (s.Cid) strings.insert(strings.begin(), {"Adobe", "Identity"});
  std::vector<TBytes> strItems;
  for (const auto& str : strings) strItems.emplace_back(str.begin(), str.end());
  const TBytes header = {1, 0, 4, 4};
  const TBytes names = CffIndex({TBytes{'T'}});
  const TBytes strIndex = CffIndex(strItems);
  const TBytes gsubrs = CffIndex(s.GSubrs);
  const TBytes top0 = buildTop(0, 0, 0, 0, 0, 0);
  const size_t topIndexSize = s.EmptyTopIndex ? 2 : CffIndex({top0}).size();
  size_t at = header.size() + names.size() + topIndexSize + strIndex.size() + gsubrs.size();
  const int32_t csAt = static_cast<int32_t>(at);
  const TBytes cs = CffIndex(s.Glyphs);
  at += cs.size();
  const int32_t privAt = static_cast<int32_t>(at);
  at += priv.size();
  const TBytes subrs = CffIndex(s.Subrs);
  if (!s.Subrs.empty()) at += subrs.size();
  const int32_t charsetAt = s.Charset.empty() ? 0 : static_cast<int32_t>(at);
  at += s.Charset.size();
  const int32_t encAt = s.Encoding.empty() ? 0 : static_cast<int32_t>(at);
  at += s.Encoding.size();
  TBytes fdArray, fdSel;
  int32_t fdArrayAt = 0, fdSelAt = 0;
  if (s.Cid) {
    fdArrayAt = static_cast<int32_t>(at);
    fdArray = CffIndex({DictOp({static_cast<int32_t>(priv.size()), privAt}, {18})});
    at += fdArray.size();
    fdSelAt = static_cast<int32_t>(at);
    fdSel = s.FdSelect;
  }
  TBytes out = header;
  cat(out, names);
  cat(out, s.EmptyTopIndex ? TBytes{0, 0} : CffIndex({buildTop(csAt, privAt, charsetAt, encAt, fdArrayAt, fdSelAt)}));
  cat(out, strIndex);
  cat(out, gsubrs);
  cat(out, cs);
  cat(out, priv);
  if (!s.Subrs.empty()) cat(out, subrs);
  cat(out, s.Charset);
  cat(out, s.Encoding);
  cat(out, fdArray);
  cat(out, fdSel);
  return out;
}

std::string CffError(const TBytes& data) {
  try {
    TpdfCffProgram p(data);
  } catch (const EpdfError& e) {
    return e.Message();
  }
  return "";
}

// A plain square glyph: width operand optional.
TBytes CffSquare(std::optional<int32_t> width = std::nullopt) {
  TCs c;
  if (width) c.Num(*width);
  c.Nums({10, 20}).Op(21).Nums({100, 100, -100}).Op(6).Op(14);
  return c;
}

}  // namespace

TEST(CffProgramTest, HeaderErrorsAndDefaults) {
  EXPECT_EQ(CffError({1, 0, 4}), "CFF-Daten zu kurz.");
  EXPECT_EQ(CffError(CffFont({.Glyphs = {CffSquare()}, .EmptyTopIndex = true})), "CFF ohne Top DICT.");

  TCffSpec five{.Glyphs = {CffSquare(), CffSquare(), CffSquare(), CffSquare(), CffSquare(), CffSquare()}};
  TBytes m;
  for (int i = 0; i < 5; ++i) m.push_back(139);
  m.insert(m.end(), {12, 7});
  five.TopExtra = m;
  TpdfCffProgram p(CffFont(five));
  EXPECT_EQ(p.FontMatrix(), TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0));
  // Charset offset 0: glyph i has SID i.
  EXPECT_EQ(p.GlyphName(5), "dollar");
  EXPECT_EQ(p.GlyphName(0), ".notdef");
  EXPECT_EQ(p.GlyphName(6), "");
  EXPECT_EQ(p.GidByName("dollar"), 5);
  // The standard encoding names code 36 "dollar".
  EXPECT_EQ(p.GidByCode(36), 5);
  EXPECT_EQ(p.GidByCode(300), -1);
  EXPECT_EQ(p.GidByCid(7), 7);
  EXPECT_EQ(p.GlyphCount(), 6);
}

TEST(CffProgramTest, WidthsAndRealNumbers) {
  // defaultWidthX 500.5 and nominalWidthX 100.5 as real numbers: 500 and 100.
  const TBytes priv = {30, 0x50, 0x0a, 0x5f, 20, 30, 0x10, 0x0a, 0x5f, 21};
  TpdfCffProgram p(CffFont({.Glyphs = {CffSquare(), CffSquare(50), CffSquare()}, .PrivateExtra = priv}));
  EXPECT_EQ(p.Advance(1), 150);  // never drawn: built first
  TpdfPath path;
  ASSERT_TRUE(p.GlyphPath(1, path));
  EXPECT_EQ(path.Points[0].X, 10);
  EXPECT_EQ(p.Advance(2), 500);
  EXPECT_EQ(p.Advance(-1), -1);
  EXPECT_EQ(p.Advance(3), -1);
  EXPECT_FALSE(p.GlyphPath(3, path));
}

TEST(CffProgramTest, CharsetAndEncodingFormats) {
  TBe charset;  // format 1: SIDs 34.. (A, B, C) for glyphs 1-3
  charset.U8(1).U16(34).U8(2);
  TBe enc;  // format 1 ranges: codes 250..260 give glyphs 1..11, codes > 255 skipped
  enc.U8(1).U8(2).U8(250).U8(10).U8(65).U8(0);
  TpdfCffProgram p(CffFont({.Glyphs = std::vector<TBytes>(13, CffSquare()), .Charset = charset.B, .Encoding = enc.B}));
  EXPECT_EQ(p.GlyphName(1), "A");
  EXPECT_EQ(p.GlyphName(3), "C");
  EXPECT_EQ(p.GidByCode(250), 1);
  EXPECT_EQ(p.GidByCode(255), 6);
  EXPECT_EQ(p.GidByCode(65), 12);  // after the 11 glyphs of the first range
  EXPECT_EQ(p.GidByCode(66), -1);
}

TEST(CffProgramTest, CidKeyed) {
  TBe charset;  // CIDs 100, 200 for glyphs 1, 2
  charset.U8(0).U16(100).U16(200);
  TpdfCffProgram p(CffFont({.Glyphs = {CffSquare(), CffSquare(), CffSquare()}, .Charset = charset.B, .Cid = true,
                            .FdSelect = {3, 0, 1, 0, 0, 0, 0, 3}}));
  EXPECT_TRUE(p.CIDKeyed());
  EXPECT_EQ(p.GidByCid(200), 2);
  EXPECT_EQ(p.GidByCid(150), 0);
  EXPECT_EQ(p.GidByName("A"), -1);
  EXPECT_EQ(p.GlyphName(1), "");
  EXPECT_EQ(p.GidByCode(65), -1);
  TpdfPath path;
  EXPECT_TRUE(p.GlyphPath(2, path));
  EXPECT_EQ(path.VerbCount, 5);
}

// A bare CFF whose CharStrings INDEX is given as raw bytes and whose Top DICT gets extra
// entries after the CharStrings offset (a later entry of a key wins).
TBytes CffWrapFont(const TBytes& charStrings, const TBytes& topExtra = {}) {
  const TBytes header = {1, 0, 4, 4}, names = CffIndex({TBytes{'T'}}), empty = {0, 0};
  const auto top = [&](int32_t cs) {
    TBytes t = DictOp({cs}, {17});
    t.insert(t.end(), topExtra.begin(), topExtra.end());
    return t;
  };
  const int32_t csAt = static_cast<int32_t>(header.size() + names.size() + CffIndex({top(0)}).size() + 2 * empty.size());
  TBytes out = header;
  for (const TBytes& part : {names, CffIndex({top(csAt)}), empty, empty, charStrings}) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An INDEX of count items with offSize 4 and the given offsets (count + 1 of them), no data.
TBytes CffRawIndex(uint32_t count, std::vector<uint32_t> offsets) {
  TBe b;
  b.U16(count).U8(4);
  for (uint32_t o : offsets) b.U32(o);
  return b.B;
}

// Counts, offsets and sizes at the points where 32-bit sums and products wrap: each program is
// refused or reads the glyphs it really holds, never past its bytes (the sanitizer build checks).
TEST(CffProgramTest, WrapPointRows) {
  const TBytes square = CffIndex({CffSquare(), CffSquare()});
  const struct {
    const char* Name;
    TBytes Data;
    int32_t Glyphs;  // -1: refused
  } rows[] = {
      {"65535 glyphs, offsets 2^32-1", CffWrapFont(CffRawIndex(0xFFFF, {1, 0xFFFFFFFF, 0xFFFFFFFF})), 0xFFFF},
      {"offsets 1, 2^32-1, 2^31", CffWrapFont(CffRawIndex(2, {1, 0xFFFFFFFF, 0x80000000})), 2},
      {"offsets falling from 2^31", CffWrapFont(CffRawIndex(2, {0x80000000, 1, 2})), 2},
      {"CharStrings at -2^31", CffWrapFont(square, DictOp({INT32_MIN}, {17})), 0},
      {"CharStrings at 2^31-1", CffWrapFont(square, DictOp({INT32_MAX}, {17})), 0},
      {"Private 2^31-1 long at 2^31-1", CffWrapFont(square, DictOp({INT32_MAX, INT32_MAX}, {18})), 2},
      {"Private -2^31 long at 1", CffWrapFont(square, DictOp({INT32_MIN, 1}, {18})), 2},
      {"charset at 2^31-1", CffWrapFont(square, DictOp({INT32_MAX}, {15})), 2},
      {"encoding at 2^31-1", CffWrapFont(square, DictOp({INT32_MAX}, {16})), 2},
      {"CID keyed, FDArray and FDSelect at 2^31-1",
       CffWrapFont(square, [] {
         TBytes t = DictOp({391, 392, 0}, {12, 30});
         for (const TBytes& e : {DictOp({INT32_MAX}, {12, 36}), DictOp({INT32_MAX}, {12, 37})}) t.insert(t.end(), e.begin(), e.end());
         return t;
       }()),
       2},
      {"header size 255", [] {
         TBytes f = CffWrapFont(CffIndex({CffSquare()}));
         f[2] = 255;
         return f;
       }(),
       -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    if (row.Glyphs < 0) {
      EXPECT_NE(CffError(row.Data), "");
      continue;
    }
    ASSERT_EQ(CffError(row.Data), "");
    TpdfCffProgram p(row.Data);
    EXPECT_EQ(p.GlyphCount(), row.Glyphs);
    TpdfPath path;
    for (int32_t g : {0, 1, row.Glyphs - 1, row.Glyphs, 0x7FFFFFFF}) p.GlyphPath(g, path);
    p.GlyphName(row.Glyphs - 1);
    p.GidByCode(65);
    p.GidByCid(0xFFFF);
  }
}

TEST(Type2CharstringTest, WidthParity) {
  const TBytes withWidth = TCs().Nums({40, 10, 20}).Op(21).Op(14);
  const TBytes withoutWidth = TCs().Nums({10, 20}).Op(21).Op(14);
  const TBytes hmove = TCs().Nums({40, 10}).Op(22).Op(14);
  const TBytes endOnly = TCs().Num(7).Op(14);
  const TBytes priv = {139 + 100, 20, 139 + 50, 21};  // defaultWidthX 100, nominalWidthX 50
  TpdfCffProgram p(CffFont({.Glyphs = {withWidth, withoutWidth, hmove, endOnly}, .PrivateExtra = priv}));
  EXPECT_EQ(p.Advance(0), 90);
  EXPECT_EQ(p.Advance(1), 100);
  EXPECT_EQ(p.Advance(2), 90);
  EXPECT_EQ(p.Advance(3), 57);
  TpdfPath path;
  p.GlyphPath(2, path);
  EXPECT_EQ(path.Points[0].X, 10);
}

TEST(Type2CharstringTest, HintMaskBytes) {
  // After n stems, hintmask skips (n + 7) / 8 bytes; the bytes after it are
  // 0x15 (rmoveto) style values that must not be executed.
  for (const auto& [stems, maskBytes] : {std::pair{3, 1}, std::pair{9, 2}, std::pair{17, 3}}) {
    TCs c;
    for (int i = 0; i < stems; ++i) c.Nums({10, 5});
    c.Op(1).Op(19);
    for (int i = 0; i < maskBytes; ++i) c.Raw({21});
    c.Nums({10, 20}).Op(21).Nums({30}).Op(6).Op(14);
    TpdfCffProgram p(CffFont({.Glyphs = {c}}));
    TpdfPath path;
    ASSERT_TRUE(p.GlyphPath(0, path));
    ASSERT_EQ(path.VerbCount, 3) << stems;
    EXPECT_EQ(path.Points[0].X, 10);
    EXPECT_EQ(path.Points[1].X, 40);
  }
}

TEST(Type2CharstringTest, Subroutines) {
  // Local bias 107: subr 0 is number -107. Subr 0 draws a line; subr 1 calls itself
  // (through 11 levels); subr 2 ends the glyph; gsubr 0 does random + rlineto.
  const TBytes lineSubr = TCs().Nums({5, 0}).Op(5).Op(11);
  const TBytes selfCall = TCs().Nums({1, 0}).Op(5).Num(-106).Op(10).Nums({0, 1}).Op(5).Op(11);
  const TBytes endSubr = TCs().Op(14);
  const TBytes gsub = TCs().Op(12, 23).Op(12, 27).Op(5).Op(11);
  const TBytes g0 = TCs().Nums({0, 0}).Op(21).Num(-107).Op(10).Num(500).Op(10).Nums({1, 1}).Op(5).Op(14);
  const TBytes g1 = TCs().Nums({0, 0}).Op(21).Num(-106).Op(10).Op(14);
  const TBytes g2 = TCs().Nums({0, 0}).Op(21).Num(-105).Op(10).Nums({9, 9}).Op(5).Op(14);
  const TBytes g3 = TCs().Nums({0, 0}).Op(21).Num(-107).Op(29).Op(14);
  TpdfCffProgram p(CffFont({.Glyphs = {g0, g1, g2, g3}, .Subrs = {lineSubr, selfCall, endSubr}, .GSubrs = {gsub}}));
  TpdfPath path;
  // Out-of-range subroutine 500: nothing, the number is gone, the next line draws.
  ASSERT_TRUE(p.GlyphPath(0, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvLine, pvClose}));
  EXPECT_EQ(path.Points[2].X, 6);
  // Self-calling subroutine: levels 1-10 run, the eleventh call does nothing and the
  // levels go on after it: 10 lines going right, then 10 going up.
  ASSERT_TRUE(p.GlyphPath(1, path));
  EXPECT_EQ(path.VerbCount, 1 + 20 + 1);
  const TpdfPoint last = path.Points[path.PointCount - 1];
  EXPECT_EQ(last.X, 10);
  EXPECT_EQ(last.Y, 10);
  // endchar in a subroutine ends the glyph: the caller's line never runs.
  ASSERT_TRUE(p.GlyphPath(2, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvClose}));
  // random pushes 0.5.
  ASSERT_TRUE(p.GlyphPath(3, path));
  EXPECT_EQ(path.Points[1].X, 0.5);
  EXPECT_EQ(path.Points[1].Y, 0.5);
}

TEST(Type2CharstringTest, Arithmetic) {
  // Each case leaves two values that rlineto draws as one line from (0, 0).
  struct TCase {
    TBytes Ops;
    double X, Y;
  } cases[] = {
      {TCs().Nums({3, 4}).Op(12, 10).Num(2), 7, 2},                        // add
      {TCs().Nums({3, 4}).Op(12, 11).Num(0), -1, 0},                       // sub
      {TCs().Nums({3, 4}).Op(12, 24).Nums({7, 0}).Op(12, 12), 12, 7},      // mul, div by 0 drops
      {TCs().Nums({9, 2}).Op(12, 12).Num(-5).Op(12, 9), 4.5, 5},           // div, abs
      {TCs().Nums({1, 2}).Op(12, 28), 2, 1},                               // exch
      {TCs().Nums({5, 6, 7, 1}).Op(12, 29).Op(12, 18).Op(12, 18), 5, 6},   // index, drop
      {TCs().Nums({1, 2, 3, 3, 1}).Op(12, 30).Op(12, 18), 3, 1},           // roll
      {TCs().Nums({8, 3}).Op(12, 20).Num(3).Op(12, 21).Num(1), 8, 1},      // put, get
      {TCs().Nums({1, 2, 5, 4}).Op(12, 22).Num(0), 2, 0},                  // ifelse
      {TCs().Nums({16}).Op(12, 26).Nums({2}).Op(12, 14), 4, -2},           // sqrt, neg
      {TCs().Nums({1, 0}).Op(12, 3).Nums({1, 0}).Op(12, 4), 0, 1},         // and, or
      {TCs().Nums({0}).Op(12, 5).Nums({2, 2}).Op(12, 15), 1, 1},           // not, eq
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TCs c;
    c.Nums({0, 0}).Op(21).Raw({});
    c.B.insert(c.B.end(), cases[i].Ops.begin(), cases[i].Ops.end());
    c.Op(5).Op(14);
    TpdfCffProgram p(CffFont({.Glyphs = {c}}));
    TpdfPath path;
    ASSERT_TRUE(p.GlyphPath(0, path));
    ASSERT_GE(path.PointCount, 2) << i;
    EXPECT_DOUBLE_EQ(path.Points[1].X, cases[i].X) << i;
    EXPECT_DOUBLE_EQ(path.Points[1].Y, cases[i].Y) << i;
  }
}

TEST(Type2CharstringTest, FlexOperators) {
  const auto endOf = [](const TBytes& ops) {
    TCs c;
    c.Nums({0, 0}).Op(21);
    c.B.insert(c.B.end(), ops.begin(), ops.end());
    c.Op(14);
    TpdfCffProgram p(CffFont({.Glyphs = {c}}));
    TpdfPath path;
    p.GlyphPath(0, path);
    return std::pair{path.VerbCount, path.Points[path.PointCount - 1]};
  };
  // hflex and hflex1 return to the starting y; flex1 to its start on the smaller axis.
  auto [n1, e1] = endOf(TCs().Nums({10, 10, 20, 10, 10, 10, 10}).Op(12, 34));
  EXPECT_EQ(n1, 4);
  EXPECT_EQ(e1.X, 60);
  EXPECT_EQ(e1.Y, 0);
  auto [n2, e2] = endOf(TCs().Nums({10, 5, 10, 5, 10, 10, 10, -5, 10}).Op(12, 36));
  EXPECT_EQ(e2.X, 60);
  EXPECT_EQ(e2.Y, 0);
  auto [n3, e3] = endOf(TCs().Nums({10, 5, 10, 5, 10, 5, 10, -5, 10, -5, 10}).Op(12, 37));
  EXPECT_EQ(e3.X, 60);
  EXPECT_EQ(e3.Y, 0);
  auto [n4, e4] = endOf(TCs().Nums({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50}).Op(12, 35));
  EXPECT_EQ(e4.X, 36);
  EXPECT_EQ(e4.Y, 42);
  // Too few operands: nothing drawn, the stack is emptied.
  auto [n5, e5] = endOf(TCs().Nums({1, 2, 3}).Op(12, 35).Nums({4, 4}).Op(5));
  EXPECT_EQ(n5, 3);
  EXPECT_EQ(e5.X, 4);
}

TEST(Type2CharstringTest, ComposedGlyphs) {
  // Standard codes 65 (A) and 194 (acute); glyph 3 composes them, glyph 4 uses a code
  // above 255, glyph 5 composes itself (stops after three levels).
  TBe charset;
  charset.U8(0).U16(34).U16(125).U16(391).U16(392).U16(393);
  const TBytes compose = TCs().Nums({100, 200, 65, 194}).Op(14);
  const TBytes bad = TCs().Nums({100, 200, 300, 194}).Op(14);
  const TBytes self = TCs().Nums({0, 0}).Op(21).Nums({1, 0}).Op(5).Nums({5, 0, 0, 65}).Op(14);
  std::vector<TBytes> glyphs = {CffSquare(), CffSquare(), CffSquare(), compose, bad, self};
  TpdfCffProgram p(CffFont({.Glyphs = glyphs, .Strings = {"comp", "bad", "A"}, .Charset = charset.B}));
  // "A" is both SID 34 (glyph 1) and the custom string of glyph 5: the later glyph wins.
  EXPECT_EQ(p.GidByName("A"), 5);
  TpdfPath path;
  ASSERT_TRUE(p.GlyphPath(3, path));
  // Base (glyph 5 via "A") composes itself up to depth 3, plus the accent at (100, 200).
  ASSERT_FALSE(path.IsEmpty());
  ASSERT_TRUE(p.GlyphPath(4, path));
  EXPECT_TRUE(path.IsEmpty());
  ASSERT_TRUE(p.GlyphPath(5, path));
  // Levels 0-3 each draw their line, each accent 5 units further: four subpaths.
  int moves = 0;
  for (int i = 0; i < path.VerbCount; ++i) moves += path.Verbs[i] == pvMove;
  EXPECT_EQ(moves, 4);
  const TpdfRect b = path.Bounds();
  EXPECT_EQ(b.Right, 16);  // the deepest copy starts at 3 * 5
}

TEST(Type2CharstringTest, HostileCharstrings) {
  // Subroutine 0 calls itself 50 times per level: 50^10 calls without a step budget.
  TCs fan;
  for (int i = 0; i < 50; ++i) fan.Num(-107).Op(10);
  fan.Nums({1, 0}).Op(5).Op(11);
  // 300 numbers overflow the 96-entry stack; rrcurveto then draws what fits.
  TCs overflow;
  overflow.Nums({0, 0}).Op(21);
  for (int i = 0; i < 300; ++i) overflow.Num(1);
  overflow.Op(8).Op(14);
  // Numbers cut off at the end, an escape at the very end, an endless hintmask.
  const TBytes cut = TCs().Nums({0, 0}).Op(21).Raw({28, 1});
  const TBytes escEnd = TCs().Nums({0, 0}).Op(21).Raw({12});
  const TBytes mask = TCs().Nums({1, 2, 3, 4}).Op(19);
  const TBytes g0 = TCs().Nums({0, 0}).Op(21).Num(-107).Op(10).Op(14);
  TpdfCffProgram p(CffFont({.Glyphs = {g0, overflow, cut, escEnd, mask}, .Subrs = {fan}}));
  TpdfPath path;
  for (int g = 0; g < 5; ++g) EXPECT_TRUE(p.GlyphPath(g, path)) << g;
  ASSERT_TRUE(p.GlyphPath(1, path));
  EXPECT_EQ(path.VerbCount, 1 + 16 + 1);  // 96 operands: 16 curves
  // Arbitrary bytes: no crash, bounded outlines.
  uint32_t seed = 1;
  for (int round = 0; round < 200; ++round) {
    TBytes junk(64 + round);
    for (auto& b : junk) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    TpdfCffProgram q(CffFont({.Glyphs = {junk, junk}, .Subrs = {junk, junk}, .GSubrs = {junk}}));
    q.GlyphPath(0, path);
    q.Advance(1);
  }
}

// ---------------------------------------------------------------------------
// Type 1 fonts

namespace {

struct TT1Cs {
  TBytes B;
  TT1Cs& Num(int32_t v) {
    if (v >= -107 && v <= 107) {
      B.push_back(static_cast<uint8_t>(v + 139));
    } else {
      B.push_back(255);
      for (int s = 24; s >= 0; s -= 8) B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    }
    return *this;
  }
  TT1Cs& Nums(std::initializer_list<int32_t> vs) {
    for (int32_t v : vs) Num(v);
    return *this;
  }
  TT1Cs& Op(uint8_t op) {
    B.push_back(op);
    return *this;
  }
  TT1Cs& Op(uint8_t esc, uint8_t op) {
    B.push_back(esc);
    B.push_back(op);
    return *this;
  }
  operator TBytes() const { return B; }
};

TBytes T1Encrypt(const TBytes& plain, uint16_t r) {
  TBytes out;
  for (uint8_t p : plain) {
    const uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    out.push_back(c);
  }
  return out;
}

struct TT1Spec {
  std::string Clear = "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n";
  std::vector<std::pair<int32_t, TBytes>> Subrs;  // number, plain charstring
  int32_t SubrCount = -1;                         // -1: the number of entries
  std::vector<std::pair<std::string, TBytes>> Glyphs;
  std::string LenIV;  // "/lenIV ..." text; empty: none
  int32_t Prefix = 4;  // random bytes before each charstring
  bool Hex = false;
};

struct TT1Font {
  TBytes Data;
  int32_t Length1;
};

TT1Font Type1Font(const TT1Spec& s) {
  const auto str = [](TBytes& b, const std::string& t) { b.insert(b.end(), t.begin(), t.end()); };
  const auto cs = [&](const TBytes& plain) {
    TBytes withPrefix(static_cast<size_t>(std::max(s.Prefix, 0)), 0xAA);
    withPrefix.insert(withPrefix.end(), plain.begin(), plain.end());
    return T1Encrypt(withPrefix, 4330);
  };
  TBytes priv = {1, 2, 3, 4};
  str(priv, "dup /Private 8 dict dup begin\n" + s.LenIV + "\n");
  str(priv, "/Subrs " + std::to_string(s.SubrCount < 0 ? s.Subrs.size() : s.SubrCount) + " array\n");
  for (const auto& [n, plain] : s.Subrs) {
    const TBytes c = cs(plain);
    str(priv, "dup " + std::to_string(n) + " " + std::to_string(c.size()) + " RD ");
    priv.insert(priv.end(), c.begin(), c.end());
    str(priv, " NP\n");
  }
  str(priv, "ND\n2 index /CharStrings " + std::to_string(s.Glyphs.size()) + " dict dup begin\n");
  for (const auto& [name, plain] : s.Glyphs) {
    const TBytes c = cs(plain);
    str(priv, "/" + name + " " + std::to_string(c.size()) + " RD ");
    priv.insert(priv.end(), c.begin(), c.end());
    str(priv, " ND\n");
  }
  str(priv, "end\nend\nmark currentfile closefile\n");
  const TBytes enc = T1Encrypt(priv, 55665);
  TT1Font f;
  str(f.Data, "%!PS-AdobeFont-1.0: Test 001\n" + s.Clear + "currentfile eexec\n");
  f.Length1 = static_cast<int32_t>(f.Data.size());
  if (s.Hex) {
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < enc.size(); ++i) {
      f.Data.push_back(digits[enc[i] >> 4]);
      f.Data.push_back(digits[enc[i] & 15]);
      if (i % 32 == 31) f.Data.push_back('\n');
    }
    str(f.Data, "\n0000000000000000000000000000000000000000000000000000000000000000\ncleartomark\n");
  } else {
    f.Data.insert(f.Data.end(), enc.begin(), enc.end());
  }
  return f;
}

// The standard flex subroutines 0-3 of Type 1 fonts.
std::vector<std::pair<int32_t, TBytes>> FlexSubrs() {
  return {{0, TT1Cs().Nums({3, 0}).Op(12, 16).Op(12, 17).Op(12, 17).Op(12, 33).Op(11)},
          {1, TT1Cs().Nums({0, 1}).Op(12, 16).Op(11)},
          {2, TT1Cs().Nums({0, 2}).Op(12, 16).Op(11)},
          {3, TT1Cs().Nums({0, 0}).Op(21).Nums({7, 0}).Op(5).Op(11)}};
}

const TBytes kT1Square = TT1Cs().Nums({20, 500}).Op(13).Nums({10, 10}).Op(21).Nums({100}).Op(6).Nums({100}).Op(7).Op(9).Op(14);

}  // namespace

TEST(Type1ProgramTest, ClearTextAndEncryption) {
  TT1Spec spec;
  spec.Glyphs = {{".notdef", TT1Cs().Nums({0, 250}).Op(13).Op(14)}, {"A", kT1Square}};
  const TT1Font bin = Type1Font(spec);
  spec.Hex = true;
  const TT1Font hex = Type1Font(spec);
  // Length1 exact, 0 and too large find the same encrypted part; hexadecimal too.
  for (const auto& [data, length1] : {std::pair{bin.Data, bin.Length1}, std::pair{bin.Data, 0},
                                      std::pair{bin.Data, 1 << 30}, std::pair{hex.Data, 0}}) {
    TpdfType1Program p(data, length1);
    ASSERT_EQ(p.GlyphCount(), 2);
    EXPECT_EQ(p.GidByName("A"), 1);
    EXPECT_EQ(p.GlyphName(1), "A");
    EXPECT_EQ(p.GidByCode(65), 1);
    TpdfPath path;
    ASSERT_TRUE(p.GlyphPath(1, path));
    // hsbw 20 500: the first move is relative to (20, 0).
    EXPECT_EQ(path.Points[0].X, 30);
    EXPECT_EQ(path.Points[0].Y, 10);
    EXPECT_EQ(p.Advance(1), 500);
    EXPECT_EQ(p.Advance(0), 250);
    EXPECT_EQ(p.Advance(2), -1);
  }
}

TEST(Type1ProgramTest, FontMatrixAndEncoding) {
  TT1Spec spec;
  spec.Clear = "/FontMatrix [0.002 0 0.5 0.002 0 0] def\n/Encoding 256 array\ndup 65 /A put\ndup 300 /B put\n"
               "dup 66 /Missing put\nreadonly def\n";
  spec.Glyphs = {{"A", kT1Square}, {"B", kT1Square}};
  TpdfType1Program p(Type1Font(spec).Data, 0);
  EXPECT_EQ(p.FontMatrix(), TpdfMatrix::Create(0.002, 0, 0.5, 0.002, 0, 0));
  EXPECT_EQ(p.GidByCode(65), 0);
  EXPECT_EQ(p.GidByCode(66), -1);  // named, but no such glyph
  EXPECT_EQ(p.GidByCode(44), -1);
  EXPECT_EQ(p.GidByCode(300 & 255), -1);

  spec.Clear = "/FontMatrix [0.002 0 0 0.002 0] def\n";
  TpdfType1Program q(Type1Font(spec).Data, 0);
  EXPECT_EQ(q.FontMatrix(), TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0));
  EXPECT_EQ(q.GidByCode(65), -1);
}

TEST(Type1ProgramTest, LenIVAndEntries) {
  TT1Spec spec;
  spec.LenIV = "/lenIV -1 def";
  spec.Prefix = 0;
  spec.Glyphs = {{"A", kT1Square}, {"A", TT1Cs().Nums({0, 700}).Op(13).Op(14)}};
  TpdfType1Program p(Type1Font(spec).Data, 0);
  EXPECT_EQ(p.LenIV(), -1);
  EXPECT_EQ(p.GlyphCount(), 2);
  EXPECT_EQ(p.GidByName("A"), 1);  // the later of two glyphs named A
  EXPECT_EQ(p.Advance(0), 500);

  // A huge lenIV drops whole charstrings: empty outlines, no widths.
  spec.LenIV = "/lenIV 2000000000 def";
  TpdfType1Program huge(Type1Font(spec).Data, 0);
  TpdfPath path;
  EXPECT_TRUE(huge.GlyphPath(0, path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(huge.Advance(0), 0);

  // Subrs: number 5 is not below the count 2 and is skipped; number 1 still counts.
  TT1Spec subrs;
  subrs.SubrCount = 2;
  subrs.Subrs = {{5, TT1Cs().Nums({50, 0}).Op(5).Op(11)}, {1, TT1Cs().Nums({0, 30}).Op(5).Op(11)}};
  subrs.Glyphs = {{"A", TT1Cs().Nums({0, 500}).Op(13).Nums({0, 0}).Op(21).Num(1).Op(10).Num(5).Op(10).Op(14)}};
  TpdfType1Program s(Type1Font(subrs).Data, 0);
  ASSERT_TRUE(s.GlyphPath(0, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvClose}));
  EXPECT_EQ(path.Points[1].Y, 30);
}

TEST(Type1ProgramTest, SizesAtTheWrapPointsAreRefused) {
  // A font from private-part text in which "@A" stands for the length, RD and bytes of the
  // square's encrypted charstring.
  TBytes square(4, 0xAA);
  square.insert(square.end(), kT1Square.begin(), kT1Square.end());
  square = T1Encrypt(square, 4330);
  const auto font = [&](const std::string& priv) {
    const std::string text = "dup /Private 8 dict dup begin\n" + priv + "\nend\nmark currentfile closefile\n";
    TBytes plain = {1, 2, 3, 4};
    for (size_t at = 0;;) {
      const size_t mark = text.find("@A", at);
      const std::string part = text.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
      plain.insert(plain.end(), part.begin(), part.end());
      if (mark == std::string::npos) break;
      const std::string head = std::to_string(square.size()) + " RD ";
      plain.insert(plain.end(), head.begin(), head.end());
      plain.insert(plain.end(), square.begin(), square.end());
      at = mark + 2;
    }
    TBytes data = ToBytes("%!PS-AdobeFont-1.0: Test 001\n/Encoding StandardEncoding def\ncurrentfile eexec\n");
    const TBytes enc = T1Encrypt(plain, 55665);
    data.insert(data.end(), enc.begin(), enc.end());
    return data;
  };
  const std::string glyphs = "/CharStrings 1 dict dup begin\n/A @A ND\nend\n";
  const auto subrs = [&](const std::string& count, const std::string& entry) {
    return "/Subrs " + count + " array\n" + entry + " NP\nND\n" + glyphs;
  };
  const auto second = [&](const std::string& entry) {
    return "/CharStrings 4294967295 dict dup begin\n/A @A ND\n" + entry + " ND\nend\n";
  };
  struct TCase {
    std::string Name, Private;
    bool SquareDraws = true;  // glyph A is the only glyph and keeps its outline
  };
  const TCase cases[] = {
      {"Subrs count 2^31", subrs("2147483648", "dup 0 @A")},
      {"Subrs count 2^32 - 1", subrs("4294967295", "dup 0 @A")},
      {"Subrs count 2^63 - 1", subrs("9223372036854775807", "dup 0 @A")},
      {"Subrs count 2^64", subrs("18446744073709551616", "dup 0 @A")},
      {"Subrs count -1", subrs("-1", "dup 0 @A")},
      {"Subr number 2^31", subrs("1", "dup 2147483648 @A")},
      {"Subr number 2^32 - 1", subrs("1", "dup 4294967295 @A")},
      {"Subr number -2^31", subrs("1", "dup -2147483648 @A")},
      {"Subr length 2^31", subrs("1", "dup 0 2147483648 RD abcd")},
      {"Subr length 2^32 - 1", subrs("1", "dup 0 4294967295 RD abcd")},
      {"Subr length 2^63 - 1", subrs("1", "dup 0 9223372036854775807 RD abcd")},
      {"Subr length -1", subrs("1", "dup 0 -1 RD abcd")},
      {"charstring length 2^31", second("/B 2147483648 RD abcd")},
      {"charstring length 2^32 - 1", second("/B 4294967295 -| abcd")},
      {"charstring length 2^63 - 1", second("/B 9223372036854775807 RD abcd")},
      {"charstring length 2^64", second("/B 18446744073709551616 RD abcd")},
      {"charstring length -1", second("/B -1 RD abcd")},
      {"lenIV 2^31", "/lenIV 2147483648 def\n" + glyphs},
      {"lenIV 2^32 - 1", "/lenIV 4294967295 def\n" + glyphs},
      {"lenIV -2^31", "/lenIV -2147483648 def\n" + glyphs, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TpdfType1Program p(font(c.Private), 0);
    ASSERT_EQ(p.GlyphCount(), 1);
    EXPECT_EQ(p.GidByName("A"), 0);
    TpdfPath path;
    ASSERT_TRUE(p.GlyphPath(0, path));
    if (c.SquareDraws) {
      ASSERT_GE(path.PointCount, 3);
      EXPECT_EQ(path.Points[0].X, 30);
      EXPECT_EQ(path.Points[1].X, 130);
    }
  }

  // Subroutine numbers at the ends of the 32-bit range inside a charstring call nothing.
  TT1Spec spec;
  spec.Subrs = {{0, TT1Cs().Nums({0, 40}).Op(5).Op(11)}};
  spec.Glyphs = {{"A", TT1Cs().Nums({0, 500}).Op(13).Nums({0, 0}).Op(21).Num(INT32_MAX).Op(10).Num(INT32_MIN).Op(10)
                           .Num(0).Op(10).Op(14)}};
  TpdfType1Program calls(Type1Font(spec).Data, 0);
  TpdfPath path;
  ASSERT_TRUE(calls.GlyphPath(0, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvClose}));
  EXPECT_EQ(path.Points[1].Y, 40);
}

TEST(Type1ProgramTest, FlexAndHintReplacement) {
  TT1Spec spec;
  spec.Subrs = FlexSubrs();
  TT1Cs flex;
  flex.Nums({0, 500}).Op(13).Nums({0, 0}).Op(21).Num(1).Op(10);
  const int32_t moves[7][2] = {{10, 0}, {10, 5}, {10, 5}, {10, 0}, {10, -5}, {10, -5}, {10, 0}};
  for (const auto& m : moves) flex.Nums({m[0], m[1]}).Op(21).Num(2).Op(10);
  flex.Nums({50, 70, 0, 0}).Op(10).Nums({0, 10}).Op(5).Op(14);
  TT1Cs shortFlex;
  shortFlex.Nums({0, 500}).Op(13).Nums({0, 0}).Op(21).Num(1).Op(10);
  for (int i = 0; i < 3; ++i) shortFlex.Nums({10, 0}).Op(21).Num(2).Op(10);
  shortFlex.Nums({50, 30, 0, 0}).Op(10).Nums({0, 10}).Op(5).Op(14);
  // Hint replacement: "subr 1 3 callothersubr pop callsubr" runs subroutine 3 whatever
  // number was passed.
  const TBytes hints = TT1Cs().Nums({0, 500}).Op(13).Nums({2, 1, 3}).Op(12, 16).Op(12, 17).Op(10).Op(14);
  spec.Glyphs = {{"flex", flex}, {"short", shortFlex}, {"hints", hints}};
  TpdfType1Program p(Type1Font(spec).Data, 0);
  TpdfPath path;
  ASSERT_TRUE(p.GlyphPath(0, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvCurve, pvCurve, pvLine, pvClose}));
  EXPECT_EQ(path.Points[path.PointCount - 2].X, 70);  // the second curve ends at flex point 6
  EXPECT_EQ(path.Points[path.PointCount - 1].Y, 10);
  ASSERT_TRUE(p.GlyphPath(1, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvClose}));
  EXPECT_EQ(path.Points[1].X, 30);  // where the moves left the current point
  ASSERT_TRUE(p.GlyphPath(2, path));
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvClose}));
  EXPECT_EQ(path.Points[1].X, 7);
}

TEST(Type1ProgramTest, SeacComposes) {
  TT1Spec spec;
  const TBytes acute = TT1Cs().Nums({5, 300}).Op(13).Nums({0, 0}).Op(21).Nums({10}).Op(6).Op(14);
  // Aacute: asb 5, adx 100, ady 200; the accent's origin moves by (100 - 5, 200).
  const TBytes aacute = TT1Cs().Nums({20, 600}).Op(13).Nums({5, 100, 200, 65, 194}).Op(12, 6).Op(14);
  // "loop" composes itself as its own accent (code 65 names "A" = itself here).
  const TBytes loop = TT1Cs().Nums({0, 1}).Op(13).Nums({0, 0}).Op(21).Nums({1}).Op(6).Nums({0, 5, 0, 0, 65}).Op(12, 6);
  spec.Glyphs = {{"base", kT1Square}, {"acute", acute}, {"Aacute", aacute}, {"A", loop}};
  TpdfType1Program p(Type1Font(spec).Data, 0);
  TpdfPath path;
  ASSERT_TRUE(p.GlyphPath(2, path));
  EXPECT_EQ(p.Advance(2), 600);
  // Base "A" is the loop glyph (four levels), then the accent at (95 + 5, 200).
  const TpdfPoint accentStart = path.Points[path.PointCount - 2];
  EXPECT_EQ(accentStart.X, 100);
  EXPECT_EQ(accentStart.Y, 200);
  ASSERT_TRUE(p.GlyphPath(3, path));
  int moves = 0;
  for (int i = 0; i < path.VerbCount; ++i) moves += path.Verbs[i] == pvMove;
  EXPECT_EQ(moves, 4);  // seac depth 0..3
  EXPECT_EQ(p.Advance(3), 1);
}

TEST(Type1ProgramTest, HostileCharstrings) {
  TT1Spec spec;
  TT1Cs fan;  // subroutine 0 calls itself 40 times per level
  for (int i = 0; i < 40; ++i) fan.Num(0).Op(10);
  fan.Nums({1, 0}).Op(5).Op(11);
  spec.Subrs = {{0, fan}};
  TT1Cs overflow;
  overflow.Nums({0, 500}).Op(13).Nums({0, 0}).Op(21);
  for (int i = 0; i < 100; ++i) overflow.Num(i);
  overflow.Op(8).Op(14);
  spec.Glyphs = {{"fan", TT1Cs().Nums({0, 500}).Op(13).Nums({0, 0}).Op(21).Num(0).Op(10).Op(14)},
                 {"overflow", overflow},
                 {"cut", TBytes{139, 139, 13, 255, 1}},
                 {"othersubrs", TT1Cs().Nums({1, 2, 3, 99, 1000}).Op(12, 16).Op(12, 17).Op(12, 17).Op(12, 12).Op(14)}};
  TpdfType1Program p(Type1Font(spec).Data, 0);
  TpdfPath path;
  for (int g = 0; g < 4; ++g) EXPECT_TRUE(p.GlyphPath(g, path)) << g;
  ASSERT_TRUE(p.GlyphPath(1, path));
  // 64 operands fit; rrcurveto takes the first six.
  EXPECT_EQ(VerbsOf(path), (std::vector<TpdfPathVerb>{pvMove, pvCurve, pvClose}));
  // Damaged data around the private part: no crash, possibly no glyphs.
  uint32_t seed = 7;
  TBytes data = Type1Font(spec).Data;
  for (int round = 0; round < 100; ++round) {
    TBytes junk = data;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245 + 12345;
      junk[seed % junk.size()] ^= static_cast<uint8_t>(seed >> 8);
    }
    TpdfType1Program q(junk, 0);
    for (int g = 0; g < q.GlyphCount(); ++g) q.GlyphPath(g, path);
  }
}
