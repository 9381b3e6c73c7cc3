#include "pdf/text/zefPdf.FontProgram.h"

#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.Detail.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Composite glyphs may name themselves or each other many times over; these budgets
// keep one glyph build linear in what a real font needs.
constexpr int32_t kMaxGlyfNesting = 10;
constexpr int32_t kMaxComponentBuilds = 4096;
constexpr int32_t kMaxOutlinePoints = 1 << 20;

uint16_t Be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

}  // namespace

// ---------------------------------------------------------------------------
// Charstring machine

namespace zef::pdf::detail {

bool TCharstringMachine::ReadNumber(std::span<const uint8_t> ACs, size_t& AI, uint8_t AB, bool AType2) {
  const size_t len = ACs.size();
  if (AB >= 32 && AB <= 246) {
    Push(AB - 139);
    return true;
  }
  if (AB >= 247 && AB <= 254) {
    if (AI < len) Push(AB <= 250 ? (AB - 247) * 256 + ACs[AI] + 108 : -(AB - 251) * 256 - ACs[AI] - 108);
    ++AI;
    return true;
  }
  if (AB == 28 && AType2) {
    if (AI + 1 < len) Push(static_cast<int16_t>(ACs[AI] << 8 | ACs[AI + 1]));
    AI += 2;
    return true;
  }
  if (AB == 255) {
    if (AI + 3 < len) {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(ACs[AI]) << 24 | static_cast<uint32_t>(ACs[AI + 1]) << 16 |
                                          static_cast<uint32_t>(ACs[AI + 2]) << 8 | ACs[AI + 3]);
      Push(AType2 ? v / 65536.0 : v);
    }
    AI += 4;
    return true;
  }
  return false;
}

void TCharstringMachine::MoveBy(double dx, double dy) {
  if (Open) P.Close();
  X += dx;
  Y += dy;
  P.MoveTo(X + O.X, Y + O.Y);
  Open = true;
}

void TCharstringMachine::LineBy(double dx, double dy) {
  X += dx;
  Y += dy;
  P.LineTo(X + O.X, Y + O.Y);
}

void TCharstringMachine::Curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc) {
  const double x1 = X + dxa, y1 = Y + dya;
  const double x2 = x1 + dxb, y2 = y1 + dyb;
  X = x2 + dxc;
  Y = y2 + dyc;
  P.CurveTo(x1 + O.X, y1 + O.Y, x2 + O.X, y2 + O.Y, X + O.X, Y + O.Y);
}

}  // namespace zef::pdf::detail

// ---------------------------------------------------------------------------
// TpdfFontProgram

TpdfFontProgram::TpdfFontProgram() : FMatrix(TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0)) {}

double TpdfFontProgram::RecordedAdvance(const std::unordered_map<int32_t, double>& AWidths, int32_t AGid) {
  auto it = AWidths.find(AGid);
  if (it == AWidths.end()) {
    TpdfPath scratch;
    GlyphPath(AGid, scratch);
    it = AWidths.find(AGid);
  }
  return it == AWidths.end() ? -1.0 : it->second;
}
TpdfFontProgram::~TpdfFontProgram() = default;
int32_t TpdfFontProgram::GidByName(const std::string&) const { return -1; }
int32_t TpdfFontProgram::GidByCode(int32_t) const { return -1; }
std::string TpdfFontProgram::GlyphName(int32_t) const { return {}; }
int32_t TpdfFontProgram::GidByCid(int32_t ACid) const { return ACid; }
double TpdfFontProgram::Advance(int32_t) { return -1.0; }

// ---------------------------------------------------------------------------
// TrueType outlines from the glyf table

struct TpdfTrueTypeProgram::TGlyfRun {
  const TpdfTrueType& Font;
  TpdfPath& P;
  int32_t Builds = 0;

  bool Build(uint16_t g, int32_t depth, const TpdfMatrix& m) {
    if (depth > kMaxGlyfNesting) return false;
    if (++Builds > kMaxComponentBuilds) return true;
    const auto d = Font.GlyphSpan(g);
    if (d.size() < 10) return true;
    const int16_t contours = static_cast<int16_t>(Be16(d, 0));
    if (contours < 0) Composite(d, depth, m);
    else Simple(d, contours, m);
    return true;
  }

  void Composite(std::span<const uint8_t> d, int32_t depth, const TpdfMatrix& m) {
    size_t p = 10;
    while (d.size() - p >= 4) {
      const uint16_t flags = Be16(d, p);
      const uint16_t glyph = Be16(d, p + 2);
      p += 4;
      double dx, dy;
      if (flags & 0x0001) {
        if (d.size() - p < 4) return;
        dx = static_cast<int16_t>(Be16(d, p));
        dy = static_cast<int16_t>(Be16(d, p + 2));
        p += 4;
      } else {
        if (d.size() - p < 2) return;
        dx = static_cast<int8_t>(d[p]);
        dy = static_cast<int8_t>(d[p + 1]);
        p += 2;
      }
      // Point matching is not supported: such components sit at the origin.
      if (!(flags & 0x0002)) dx = dy = 0;
      double a = 1, b = 0, c = 0, e = 1;
      const auto f2dot14 = [&](size_t at) { return static_cast<int16_t>(Be16(d, at)) / 16384.0; };
      if (flags & 0x0008) {
        if (d.size() - p < 2) return;
        a = e = f2dot14(p);
        p += 2;
      } else if (flags & 0x0040) {
        if (d.size() - p < 4) return;
        a = f2dot14(p);
        e = f2dot14(p + 2);
        p += 4;
      } else if (flags & 0x0080) {
        if (d.size() - p < 8) return;
        a = f2dot14(p);
        b = f2dot14(p + 2);
        c = f2dot14(p + 4);
        e = f2dot14(p + 6);
        p += 8;
      }
      // The component's own transformation applies first, then the parent's matrix;
      // the offset is never scaled by the component's transformation.
      const TpdfMatrix child = TpdfMatrix::Create(a, b, c, e, dx, dy).Multiply(m);
      Build(glyph, depth + 1, child);
      if (!(flags & 0x0020)) return;
    }
  }

  void Simple(std::span<const uint8_t> d, int32_t n, const TpdfMatrix& m) {
    if (n == 0) return;
    const size_t endsAt = 10;
    if (d.size() < endsAt + 2 * size_t(n) + 2) return;
    const int32_t count = Be16(d, endsAt + 2 * size_t(n - 1)) + 1;
    const std::optional<int64_t> more = CheckedProduct({3, count}, kMaxOutlinePoints);
    if (!more || P.PointCount + *more > kMaxOutlinePoints) return;
    const size_t insLen = Be16(d, endsAt + 2 * size_t(n));
    size_t p = endsAt + 2 * size_t(n) + 2 + insLen;

    std::vector<uint8_t> flags(count, 0);
    for (int32_t i = 0; i < count && p < d.size();) {
      const uint8_t f = d[p++];
      flags[i++] = f;
      if ((f & 0x08) && p < d.size()) {
        int32_t rep = d[p++];
        while (rep-- > 0 && i < count) flags[i++] = f;
      }
    }
    std::vector<TpdfPoint> pts(count);
    const auto coords = [&](uint8_t shortBit, uint8_t sameBit, bool isX) {
      int32_t v = 0;
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t f = flags[i];
        if (f & shortBit) {
          if (p < d.size()) v += (f & sameBit) ? d[p] : -static_cast<int32_t>(d[p]);
          p += 1;
        } else if (!(f & sameBit)) {
          if (p + 2 <= d.size()) v += static_cast<int16_t>(Be16(d, p));
          p += 2;
        }
        (isX ? pts[i].X : pts[i].Y) = v;
      }
    };
    coords(0x02, 0x10, true);
    coords(0x04, 0x20, false);
    for (auto& pt : pts) pt = m.Apply(pt);

    int32_t s = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t e = Be16(d, endsAt + 2 * size_t(k));
      if (e >= count) e = count - 1;
      if (e < s) continue;
      Contour(pts, flags, s, e);
      s = e + 1;
    }
  }

  void Contour(const std::vector<TpdfPoint>& pts, const std::vector<uint8_t>& flags, int32_t s, int32_t e) {
    const int32_t n = e - s + 1;
    const auto on = [&](int32_t i) { return (flags[i] & 1) != 0; };
    const auto next = [&](int32_t i) { return i == e ? s : i + 1; };
    const auto mid = [&](int32_t i, int32_t j) {
      return TpdfPoint{(pts[i].X + pts[j].X) / 2, (pts[i].Y + pts[j].Y) / 2};
    };
    int32_t first = -1;
    for (int32_t i = s; i <= e; ++i)
      if (on(i)) {
        first = i;
        break;
      }
    if (first < 0) {
      const TpdfPoint start = mid(s, e);
      P.MoveTo(start.X, start.Y);
      for (int32_t i = s; i <= e; ++i) {
        const TpdfPoint to = mid(i, next(i));
        P.QuadTo(pts[i].X, pts[i].Y, to.X, to.Y);
      }
      P.Close();
      return;
    }
    P.MoveTo(pts[first].X, pts[first].Y);
    // Walking N points from the one after F ends on F itself, which gives the closing
    // line when the point before F is on the curve.
    for (int32_t k = 1; k <= n;) {
      const int32_t i = s + (first - s + k) % n;
      if (on(i)) {
        P.LineTo(pts[i].X, pts[i].Y);
        k += 1;
        continue;
      }
      const int32_t j = next(i);
      if (on(j)) {
        P.QuadTo(pts[i].X, pts[i].Y, pts[j].X, pts[j].Y);
        k += 2;
      } else {
        const TpdfPoint to = mid(i, j);
        P.QuadTo(pts[i].X, pts[i].Y, to.X, to.Y);
        k += 1;
      }
    }
    P.Close();
  }
};

TpdfTrueTypeProgram::TpdfTrueTypeProgram(std::unique_ptr<TpdfTrueType> AFont) : FFont(std::move(AFont)) {
  const double u = FFont->UnitsPerEm();
  FMatrix = TpdfMatrix::Create(1 / u, 0, 0, 1 / u, 0, 0);
  if (FFont->HasTable("CFF ")) {
    FCff = std::make_unique<TpdfCffProgram>(FFont->TableData("CFF "));
    FMatrix = FCff->FontMatrix();
  }
}

TpdfTrueTypeProgram::~TpdfTrueTypeProgram() = default;

int32_t TpdfTrueTypeProgram::GlyphCount() const { return FFont->NumGlyphs(); }

bool TpdfTrueTypeProgram::GlyphPath(int32_t AGid, TpdfPath& APath) {
  if (FCff) return FCff->GlyphPath(AGid, APath);
  const auto it = FCache.find(AGid);
  if (it != FCache.end()) {
    APath = it->second;
    return true;
  }
  APath.Clear();
  TGlyfRun run{*FFont, APath};
  run.Build(static_cast<uint16_t>(AGid), 0, TpdfMatrix::Identity());
  FCache.emplace(AGid, APath);
  return true;
}

int32_t TpdfTrueTypeProgram::GidByName(const std::string& AName) const {
  if (FCff) return FCff->GidByName(AName);
  const uint16_t g = FFont->GlyphByName(AName);
  return g == 0 ? -1 : g;
}

double TpdfTrueTypeProgram::Advance(int32_t AGid) { return FFont->Advance(static_cast<uint16_t>(AGid)); }

// ---- the embedded program of a font ----------------------------------------------

namespace {

// The glyph a simple font draws for a code; WinAnsiEncoding's unused codes draw the bullet.
std::string EmbeddedGlyphName(TpdfFont* AFont, uint32_t ACode) {
  return AFont->WinAnsiBullet(ACode) ? std::string("bullet") : AFont->GlyphName(ACode);
}

// An sfnt wrapper: TrueType (1.0 or "true"), OpenType with CFF ("OTTO") or a collection.
bool LooksLikeSfnt(const TBytes& AData) {
  if (AData.size() < 12) return false;
  const std::string_view tag(reinterpret_cast<const char*>(AData.data()), 4);
  return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}

// A CFF header: major version 1, a header of at least 4 bytes and an offset size of 1 to 4.
bool LooksLikeCff(const TBytes& AData) {
  return AData.size() >= 4 && AData[0] == 1 && AData[2] >= 4 && AData[3] >= 1 && AData[3] <= 4;
}

uint32_t FirstCodePointOf(const std::string& s) {
  if (s.empty()) return 0;
  size_t pos = 0;
  return Utf8Next(s, pos);
}

}  // namespace

std::unique_ptr<TpdfFontProgram> PdfLoadEmbeddedProgram(TpdfFont* AFont) {
  TpdfStream* ff = AFont ? AFont->FontFile() : nullptr;
  if (!ff) return nullptr;
  TpdfDocument* doc = AFont->Document();
  TBytes data = doc->StreamData(ff, kPdfMaxFontBytes);
  TpdfFontFileKind kind = AFont->FontFileKind();
  // The data says what it is where the stream's Subtype says otherwise, as the other readers
  // read it: an OpenType font filed as CIDFontType0C or Type1C, a bare CFF program filed as
  // OpenType or in a FontFile2.
  if (kind != ffType1 && kind != ffNone) {
    if (LooksLikeSfnt(data)) kind = ffOpenType;
    else if (LooksLikeCff(data)) kind = ffCFF;
  }
  switch (kind) {
    case ffType1:
      // A Length1 outside int32 or below 0 is unknown.
      return std::make_unique<TpdfType1Program>(data, std::max(0, doc->ResolveInt(ff->Dict()->Get("Length1"), 0)));
    case ffTrueType:
    case ffOpenType:
      return std::make_unique<TpdfTrueTypeProgram>(std::make_unique<TpdfTrueType>(std::move(data), 0));
    case ffCFF:
    case ffCIDCFF:
      return std::make_unique<TpdfCffProgram>(std::move(data));
    default:
      return nullptr;
  }
}

int32_t PdfEmbeddedGid(TpdfFont* AFont, TpdfFontProgram* AProgram, uint32_t ACode) {
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(AProgram);
  auto* cff = dynamic_cast<TpdfCffProgram*>(AProgram);
  int32_t gid = -1;
  if (AFont->Kind() == fkType0) {
    uint32_t cid = AFont->Cid(ACode);
    gid = cff ? cff->GidByCid(static_cast<int32_t>(cid)) : static_cast<int32_t>(AFont->Gid(cid));
  } else if (AFont->Kind() == fkTrueType) {
    if (tt) {
      const TpdfTrueType& f = tt->Font();
      uint16_t g = 0;
      if (f.HasCmap(3, 0))
        for (uint32_t off : {0u, 0xF000u, 0xF100u, 0xF200u})
          if (f.CmapLookup(3, 0, ACode + off, g) && g != 0) {
            gid = g;
            break;
          }
      const std::string name = EmbeddedGlyphName(AFont, ACode);
      std::string v = name.empty() ? std::string() : PdfGlyphNameToUnicode(name);
      if (gid <= 0 && !v.empty() && f.CmapLookup(3, 1, FirstCodePointOf(v) & 0xFFFF, g) && g != 0) gid = g;
      if (gid <= 0 && !name.empty() && tt->GidByName(name) > 0) gid = tt->GidByName(name);
      if (gid <= 0 && f.CmapLookup(1, 0, ACode, g) && g != 0) gid = g;
      if (gid <= 0 && v.empty()) {
        std::string u = AFont->UnicodeStrict(ACode);
        if (!u.empty() && f.CmapLookup(3, 1, FirstCodePointOf(u) & 0xFFFF, g) && g != 0) gid = g;
      }
      if (gid <= 0) gid = f.GlyphIndex(ACode);
    }
  } else {
    const std::string name = EmbeddedGlyphName(AFont, ACode);
    if (AFont->HasEncoding() && !name.empty()) gid = AProgram->GidByName(name);
    if (gid < 0) gid = AProgram->GidByCode(static_cast<int32_t>(ACode));
    if (gid < 0 && !name.empty()) gid = AProgram->GidByName(name);
    if (gid < 0 && cff && !cff->CIDKeyed()) gid = static_cast<int32_t>(ACode);
  }
  return gid;
}
