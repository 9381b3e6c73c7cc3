/*
 * Paints function-based and mesh shadings into an RGBA bitmap and reports the whole-pixel device
 * rectangle that bitmap covers. PdfRasterizeShading picks the area and resolution, then either
 * evaluates the function at each pixel centre or reads a mesh from the stream's bits. Every mesh
 * kind is broken down into triangles that go to one shared rasteriser, which owns the pixels and a
 * work budget. Mesh vertices are mapped to bitmap pixels before they get there. With a function,
 * vertices carry its parameter t instead of a colour, so the lookup table and its range must be
 * filled before the first triangle is drawn.
 */
#include "pdf/render/zefPdf.Shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Color.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

constexpr double kMaxSide = 1000000;            // areas beyond this are not shadings but damage
constexpr double kMaxFunctionPixels = 1000000;  // evaluations of a function-based shading
constexpr int kLutSize = 1024;
constexpr size_t kMaxKeptVertices = 64;

// Position is in bitmap pixels once TMeshCtx::Map has run. C holds red, green and blue, or just t
// in C[0] when the shading has a function.
struct TVertex {
  double X = 0, Y = 0;
  double C[4] = {0, 0, 0, 0};
};

class TCanvasRaster {
 public:
  // Zero-filled pixels are fully transparent, so whatever no triangle or function value reaches
  // stays see-through. The cast comes first so that the product is computed in size_t: 30000 x
  // 30000 x 4 would not fit in 32 bits.
  TCanvasRaster(int32_t w, int32_t h) : FW(w), FH(h), FPix(static_cast<size_t>(w) * h * 4, 0) {}
  void Triangle(const TVertex& A, const TVertex& B, const TVertex& C);
  int32_t FW, FH;
  TBytes FPix;
  // When set, C[0] is read as t and looked up in FLut, which must then not be empty; FT0 and FT1
  // are the t values of its first and last entries.
  bool FUseT = false;
  // Pixel tests left: meshes of many large triangles stop here instead of running for hours.
  int64_t FBudget = 0;
  std::vector<TpdfRGB> FLut;
  double FT0 = 0, FT1 = 1;
};

// Twice the signed area of the triangle P, Q, (px, py). It is zero on the line through P and Q and
// changes sign across it, which makes it usable both as an inside test and as a barycentric
// weight.
inline double E(const TVertex& P, const TVertex& Q, double px, double py) {
  return (P.X - px) * (Q.Y - py) - (Q.X - px) * (P.Y - py);
}

inline uint8_t To8(double v) { return static_cast<uint8_t>(RoundHalfEven(std::clamp(v, 0.0, 1.0) * 255)); }

void TCanvasRaster::Triangle(const TVertex& A, const TVertex& B, const TVertex& C) {
  const double area = (B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y);
  // The comparison is negated so that a NaN area is rejected along with a degenerate one; the
  // weights below divide by this value.
  if (!(std::fabs(area) >= 1e-12) || !std::isfinite(area)) return;
  const double minX = std::min({A.X, B.X, C.X}), maxX = std::max({A.X, B.X, C.X});
  const double minY = std::min({A.Y, B.Y, C.Y}), maxY = std::max({A.Y, B.Y, C.Y});
  // The bounding box is rounded outward and cut to the bitmap, so the pixel writes need no further
  // bounds check. An x range of 2.3 to 5.1 scans columns 2 to 6.
  const int64_t x0 = std::max<int64_t>(0, Floor(minX)), x1 = std::min<int64_t>(FW - 1, Ceil(maxX));
  const int64_t y0 = std::max<int64_t>(0, Floor(minY)), y1 = std::min<int64_t>(FH - 1, Ceil(maxY));
  if (x1 < x0 || y1 < y0) return;
  // The charge is the whole clipped bounding box, not just the pixels covered, because every one
  // of them is tested. Once the budget is negative it stays so, and all later triangles that reach
  // this point are dropped while what is already painted remains.
  FBudget -= (x1 - x0 + 1) * (y1 - y0 + 1);
  if (FBudget < 0) return;
  // A slightly negative limit lets pixel centres on a shared edge pass for both neighbours, so
  // rounding leaves no pinholes between triangles. The later triangle simply overwrites the
  // earlier one.
  const double tol = -std::fabs(area) * 1e-9 - 0.001;
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Dividing by the signed area cancels the winding, so both vertex orders work. At A the
      // first weight is 1 and the other two are 0.
      const double wa = E(B, C, px, py) / area, wb = E(C, A, px, py) / area, wc = 1 - wa - wb;
      const double s = std::fabs(area);
      if (wa * s < tol || wb * s < tol || wc * s < tol) continue;
      double c[4];
      for (int k = 0; k < 4; ++k) c[k] = wa * A.C[k] + wb * B.C[k] + wc * C.C[k];
      uint8_t* p = &FPix[(static_cast<size_t>(y) * FW + static_cast<size_t>(x)) * 4];
      if (FUseT) {
        int64_t idx = 0;
        // t is interpolated first and turned into a colour per pixel, so the function's curve
        // survives inside large triangles. With a range of 0 to 1 and 1024 entries, t = 0.25 gives
        // 255.75 and so entry 256. An empty range keeps index 0 and avoids the division.
        if (FT1 != FT0) idx = RoundHalfEven((c[0] - FT0) / (FT1 - FT0) * (static_cast<double>(FLut.size()) - 1));
        idx = std::clamp<int64_t>(idx, 0, static_cast<int64_t>(FLut.size()) - 1);
        const TpdfRGB& rgb = FLut[static_cast<size_t>(idx)];
        p[0] = To8(rgb.R);
        p[1] = To8(rgb.G);
        p[2] = To8(rgb.B);
      } else {
        p[0] = To8(c[0]);
        p[1] = To8(c[1]);
        p[2] = To8(c[2]);
      }
      p[3] = 255;
    }
}

// Reads big-endian bit fields from a buffer it does not own. Read makes no bounds check, so
// callers must compare Left() with the bits they want first.
struct TBitReader {
  const TBytes* Data = nullptr;
  int64_t Pos = 0;
  int64_t Left() const { return static_cast<int64_t>(Data->size()) * 8 - Pos; }
  // The highest bit of each byte comes first. From the byte 10110100, Read(3) gives 5 and a
  // following Read(2) gives 2. Fields of up to 32 bits, the widest accepted here, fit a double
  // exactly.
  double Read(int bits) {
    uint64_t v = 0;
    for (int i = 0; i < bits; ++i, ++Pos) {
      const uint8_t b = (*Data)[static_cast<size_t>(Pos >> 3)];
      v = (v << 1) | ((b >> (7 - (Pos & 7))) & 1);
    }
    return static_cast<double>(v);
  }
  // Moves to the next byte boundary and stays put if already on one: 13 becomes 16, and 16 stays
  // 16.
  void Align() { Pos = (Pos + 7) / 8 * 8; }
};

// Decoding state shared by the mesh readers. Decode must hold the x range, the y range and one
// range per component, at least 4 + 2 * NComp numbers; its size is checked once before any reading
// and not again here.
struct TMeshCtx {
  const TpdfColorSpace* CS = nullptr;
  const TpdfFunction* Func = nullptr;
  TpdfMatrix M;
  int BitsCoord = 16, BitsComp = 8, BitsFlag = 8;
  std::vector<double> Decode;
  int NComp = 1;
  TBitReader Reader;
  // Size of one vertex without its edge flag: 16-bit coordinates and three 8-bit components make
  // 56 bits.
  int64_t VertexBits() const { return 2 * static_cast<int64_t>(BitsCoord) + static_cast<int64_t>(NComp) * BitsComp; }
  // Scales raw integers linearly onto the Decode ranges: with 8 bits and a range of 0 to 100, raw
  // 51 gives 20 and raw 255 gives 100. If the pair does not fit the remaining data it returns
  // false, consumes nothing and leaves p alone.
  bool ReadCoord(TpdfPoint& p) {
    if (Reader.Left() < 2 * static_cast<int64_t>(BitsCoord)) return false;
    const double maxv = std::ldexp(1.0, BitsCoord) - 1;
    const double vx = Reader.Read(BitsCoord), vy = Reader.Read(BitsCoord);
    p.X = Decode[0] + vx * (Decode[1] - Decode[0]) / maxv;
    p.Y = Decode[2] + vy * (Decode[3] - Decode[2]) / maxv;
    return true;
  }
  // Components and their colour, or t with a function.
  void ReadColor(TVertex& v) {
    const double maxv = std::ldexp(1.0, BitsComp) - 1;
    std::vector<double> comps(static_cast<size_t>(NComp));
    for (int i = 0; i < NComp; ++i) {
      // A component missing at the end of the data counts as raw 0, the start of its Decode range,
      // and no failure is reported.
      const double s = Reader.Left() >= BitsComp ? Reader.Read(BitsComp) : 0;
      comps[static_cast<size_t>(i)] = Decode[4 + 2 * i] + s * (Decode[5 + 2 * i] - Decode[4 + 2 * i]) / maxv;
    }
    if (Func) {
      v.C[0] = comps[0];
    } else {
      TpdfRGB c = CS->ToRGB(comps);
      v.C[0] = c.R;
      v.C[1] = c.G;
      v.C[2] = c.B;
    }
  }
  TVertex Map(const TpdfPoint& p, const TVertex& colour) {
    TVertex v = colour;
    TpdfPoint q = M.Apply(p);
    v.X = q.X;
    v.Y = q.Y;
    return v;
  }
};

bool OneOf(int v, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Type 4 mesh: each vertex has a flag that starts a new triangle or extends the last one. need
// counts the vertices still missing from the current triangle. While it is above zero the flag is
// read but ignored, so the second and third vertex of a new triangle may carry any flag.
void FreeForm(TMeshCtx& ctx, TCanvasRaster& r) {
  std::vector<TVertex> vs;
  int need = 0;
  while (ctx.Reader.Left() >= ctx.VertexBits() + ctx.BitsFlag) {
    const int flag = static_cast<int>(ctx.Reader.Read(ctx.BitsFlag)) & 3;
    TpdfPoint p;
    if (!ctx.ReadCoord(p)) break;
    TVertex c;
    ctx.ReadColor(c);
    TVertex v = ctx.Map(p, c);
    // Each vertex record starts on a byte boundary, so leftover bits must be skipped before the
    // next flag is read.
    ctx.Reader.Align();
    if (need == 0) {
      if (flag == 0) {
        need = 3;
      } else if (flag == 1 || flag == 2) {
        // An extending flag needs a finished triangle to build on; without one, the mesh ends
        // here.
        if (vs.size() < 3) break;
        const size_t n = vs.size();
        // Two old vertices are appended again so that the newest three always form the current
        // triangle. After vertices 0, 1, 2, flag 1 with vertex 3 draws (1, 2, 3), while flag 2
        // draws (0, 2, 3).
        TVertex a = flag == 1 ? vs[n - 2] : vs[n - 3], b = vs[n - 1];
        vs.push_back(a);
        vs.push_back(b);
        need = 1;
      } else {
        break;
      }
    }
    vs.push_back(v);
    if (--need == 0) {
      const size_t n = vs.size();
      r.Triangle(vs[n - 3], vs[n - 2], vs[n - 1]);
    }
    // No flag looks back further than three vertices, so the rest can go. This keeps memory flat
    // however long the stream is.
    if (vs.size() > kMaxKeptVertices) vs.erase(vs.begin(), vs.end() - 3);
  }
}

// Type 5 mesh: a plain grid of vertices without flags. All vertices are read first, then each cell
// between two rows is cut into two triangles along the same diagonal. False means the row length
// is unusable.
bool Lattice(TMeshCtx& ctx, TCanvasRaster& r, int64_t perRow) {
  // Two rows must fit the data: a huge declared row length is damage.
  if (perRow < 2 || perRow > ctx.Reader.Left() / std::max<int64_t>(1, 2 * ctx.VertexBits())) return false;
  std::vector<TVertex> vs;
  while (ctx.Reader.Left() >= ctx.VertexBits()) {
    TpdfPoint p;
    if (!ctx.ReadCoord(p)) break;
    TVertex c;
    ctx.ReadColor(c);
    vs.push_back(ctx.Map(p, c));
  }
  const auto row = static_cast<size_t>(perRow);
  // Integer division drops an unfinished last row: 10 vertices at 4 per row leave 2 rows.
  const size_t rows = vs.size() / row;
  for (size_t y = 0; y + 1 < rows; ++y)
    for (size_t k = 0; k + 1 < row; ++k) {
      const TVertex &a = vs[y * row + k], &b = vs[y * row + k + 1], &c = vs[(y + 1) * row + k],
                    &d = vs[(y + 1) * row + k + 1];
      r.Triangle(a, b, c);
      r.Triangle(b, d, c);
    }
  return true;
}

// Cubic Bernstein weights. For a given t the four sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and
// 1/8.
double Bern(int i, double t) {
  const double u = 1 - t;
  switch (i) {
    case 0: return u * u * u;
    case 1: return 3 * t * u * u;
    case 2: return 3 * t * t * u;
    default: return t * t * t;
  }
}

// Types 6 and 7: both end up as a 4 x 4 grid of Bezier control points, evaluated on a regular grid
// and drawn as small triangles. p, col and have outlive each pass of the loop because a patch with
// a non-zero flag takes one edge and two corner colours from its predecessor.
void Patches(TMeshCtx& ctx, TCanvasRaster& r, bool tensor) {
  // p[a][b]: a runs with u, b with v; colours c00, c03, c33, c30.
  TpdfPoint p[4][4];
  TVertex col[4];  // c00, c03, c33, c30
  bool have = false;
  const int pointsFull = tensor ? 16 : 12;
  while (ctx.Reader.Left() >= ctx.BitsFlag) {
    const int flag = static_cast<int>(ctx.Reader.Read(ctx.BitsFlag)) & 3;
    const int points = flag == 0 ? pointsFull : pointsFull - 4;
    const int colours = flag == 0 ? 4 : 2;
    // Checking the whole patch up front is what allows the results of ReadCoord to be ignored
    // below. A Coons patch with flag 1, 16-bit coordinates and three 8-bit components needs 8 * 32
    // + 2 * 24 = 304 bits.
    if (ctx.Reader.Left() < points * 2 * static_cast<int64_t>(ctx.BitsCoord) +
                                colours * static_cast<int64_t>(ctx.NComp) * ctx.BitsComp ||
        (flag != 0 && !have))
      break;
    TpdfPoint np[4][4];
    TVertex nc[4];
    // Boundary order of the standard, starting at p00 and going round.
    static const int kOrder[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                      {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    // The four interior points of a tensor patch follow the boundary in the stream, in this order
    // and not row by row.
    static const int kInner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    int start = 0;
    if (flag != 0) {
      // The shared edge of the previous patch becomes this patch's first edge.
      TpdfPoint e[4];
      TVertex c0, c1;
      if (flag == 1) {
        e[0] = p[0][3]; e[1] = p[1][3]; e[2] = p[2][3]; e[3] = p[3][3];
        c0 = col[1]; c1 = col[2];
      } else if (flag == 2) {
        e[0] = p[3][3]; e[1] = p[3][2]; e[2] = p[3][1]; e[3] = p[3][0];
        c0 = col[2]; c1 = col[3];
      } else {
        e[0] = p[3][0]; e[1] = p[2][0]; e[2] = p[1][0]; e[3] = p[0][0];
        c0 = col[3]; c1 = col[0];
      }
      // The first four entries of kOrder are the edge from p00 to p03, so the inherited points
      // land there and reading resumes at entry 4.
      for (int i = 0; i < 4; ++i) np[kOrder[i][0]][kOrder[i][1]] = e[i];
      nc[0] = c0;
      nc[1] = c1;
      start = 4;
    }
    for (int i = start; i < 12; ++i) ctx.ReadCoord(np[kOrder[i][0]][kOrder[i][1]]);
    if (tensor)
      for (const auto& in : kInner) ctx.ReadCoord(np[in[0]][in[1]]);
    for (int i = flag == 0 ? 0 : 2; i < 4; ++i) ctx.ReadColor(nc[i]);
    // The standard numbers p_ij with i along v in its figures; our first index runs with u.
    if (!tensor) {
      // A Coons patch stores no interior points, so they are derived from the boundary and the
      // tensor evaluation below serves both types. The weights -4, 6, 6, -2, -2, 3, 3 and -1 add
      // up to 9, hence the division. Each call views the formula from a different corner and reads
      // boundary points only, so the order of the four assignments does not matter.
      auto P = [&](int a, int b) { return np[a][b]; };
      auto inner = [&](int a, int b, int a0, int b0, int a1, int b1, int a3, int b3) {
        (void)a; (void)b;
        TpdfPoint q;
        const TpdfPoint c00 = P(a0, b0);
        q.X = (-4 * c00.X + 6 * (P(a0, b1).X + P(a1, b0).X) - 2 * (P(a0, b3).X + P(a3, b0).X) +
               3 * (P(a1, b3).X + P(a3, b1).X) - P(a3, b3).X) / 9;
        q.Y = (-4 * c00.Y + 6 * (P(a0, b1).Y + P(a1, b0).Y) - 2 * (P(a0, b3).Y + P(a3, b0).Y) +
               3 * (P(a1, b3).Y + P(a3, b1).Y) - P(a3, b3).Y) / 9;
        return q;
      };
      np[1][1] = inner(1, 1, 0, 0, 1, 1, 3, 3);
      np[1][2] = inner(1, 2, 0, 3, 1, 2, 3, 0);
      np[2][1] = inner(2, 1, 3, 0, 2, 1, 0, 3);
      np[2][2] = inner(2, 2, 3, 3, 2, 2, 0, 0);
    }
    // Kept in shading space, not in pixels, because the next patch mixes these points with freshly
    // decoded ones.
    std::copy(&np[0][0], &np[0][0] + 16, &p[0][0]);
    std::copy(nc, nc + 4, col);
    have = true;
    // Raster points and the subdivision.
    TpdfPoint mp[4][4];
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        mp[a][b] = ctx.M.Apply(p[a][b]);
        minX = std::min(minX, mp[a][b].X);
        maxX = std::max(maxX, mp[a][b].X);
        minY = std::min(minY, mp[a][b].Y);
        maxY = std::max(maxY, mp[a][b].Y);
      }
    const double s = std::max(maxX - minX, maxY - minY);
    // Aims at cells of about 3 pixels, judged by the box around the control points: a 100 pixel
    // extent gives 34 cells per side. The upper limit bounds the work per patch, so beyond 192
    // pixels the cells grow instead.
    const int n = static_cast<int>(std::clamp<double>(std::ceil(s / 3), 2, 64));
    std::vector<TVertex> g(static_cast<size_t>((n + 1) * (n + 1)));
    for (int j = 0; j <= n; ++j)
      for (int k = 0; k <= n; ++k) {
        const double u = double(k) / n, v = double(j) / n;
        TVertex& vt = g[static_cast<size_t>(j * (n + 1) + k)];
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) {
            const double w = Bern(a, u) * Bern(b, v);
            vt.X += w * mp[a][b].X;
            vt.Y += w * mp[a][b].Y;
          }
        // Corner colours, or t values, are blended bilinearly. col runs round the patch, so the
        // corner at u = 1, v = 0 is col[3] and not col[1].
        for (int c = 0; c < 4; ++c)
          vt.C[c] = (1 - u) * (1 - v) * col[0].C[c] + u * (1 - v) * col[3].C[c] + (1 - u) * v * col[1].C[c] +
                    u * v * col[2].C[c];
      }
    // Cells are painted by rising v, then rising u, so where a patch folds over itself the later
    // cell ends up on top.
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const TVertex& a = g[static_cast<size_t>(j * (n + 1) + k)];
        const TVertex& b = g[static_cast<size_t>(j * (n + 1) + k + 1)];
        const TVertex& c = g[static_cast<size_t>((j + 1) * (n + 1) + k)];
        const TVertex& d = g[static_cast<size_t>((j + 1) * (n + 1) + k + 1)];
        r.Triangle(a, b, c);
        r.Triangle(b, d, c);
      }
  }
}

// Passes 0 as the fallback for each item, so one bad entry does not shift the ones after it. A
// null array gives an empty vector, which callers detect by its size.
std::vector<double> Numbers(TpdfDocument* doc, TpdfArray* a) {
  std::vector<double> v;
  if (!a) return v;
  for (int32_t i = 0; i < a->Count(); ++i) v.push_back(doc->ResolveNumber(a->Items(i), 0));
  return v;
}

}  // namespace

// ARaster is cleared first and filled only at the very end, so every early return leaves an empty
// bitmap. AStream is needed for the mesh types alone; AFunc is required for type 1 and optional
// for meshes.
bool PdfRasterizeShading(TpdfDocument* ADoc, TpdfDict* AShading, TpdfStream* AStream, const TpdfColorSpace* ACS,
                         const TpdfFunction* AFunc, const TpdfMatrix& AMatrix, const TpdfRect& AClip,
                         int64_t AMaxPixels, TpdfShadingRaster& ARaster) {
  ARaster = TpdfShadingRaster();
  if (!AShading || !ACS) return false;
  const int64_t type = RoundHalfEven(ADoc->ResolveNumber(AShading->Get("ShadingType"), 0));
  if (type != 1 && (type < 4 || type > 7)) return false;
  TpdfMatrix m = AMatrix;
  // The Matrix entry belongs to type 1 only and acts before AMatrix, taking the function's domain
  // into shading space. BBox below is already in shading space and therefore uses AMatrix alone.
  if (type == 1) m = TpdfMatrix::FromArray(ADoc->DictArray(AShading, "Matrix")).Multiply(AMatrix);
  TpdfRect area = AClip;
  if (TpdfArray* bb = ADoc->DictArray(AShading, "BBox"))
    area = area.Intersect(AMatrix.ApplyRect(TpdfRect::FromArray(bb, TpdfRect::Create(-1e6, -1e6, 1e6, 1e6))));
  std::vector<double> domain = Numbers(ADoc, ADoc->DictArray(AShading, "Domain"));
  if (type == 1) {
    if (domain.size() < 4) domain = {0, 1, 0, 1};
    // Domain lists x0, x1, y0, y1 while the rectangle wants left, bottom, right, top, hence the
    // index order 0, 2, 1, 3.
    area = area.Intersect(m.ApplyRect(TpdfRect::Create(domain[0], domain[2], domain[1], domain[3])));
  }
  if (area.Width() <= 0 || area.Height() <= 0) return true;
  // NaN sizes slip through both comparisons above and here, so the finite test is what stops them
  // before the casts to integers.
  if (area.Width() > kMaxSide || area.Height() > kMaxSide || !std::isfinite(area.Width() + area.Height())) return false;
  const double left = std::floor(area.Left), bottom = std::floor(area.Bottom);
  const double right = std::ceil(area.Right), top = std::ceil(area.Top);
  const double w = right - left, h = top - bottom;
  double scale = 1;
  // The root spreads the reduction over both sides: 4000 x 1000 with a limit of 1000000 pixels
  // gives 0.5, so 2000 x 500.
  if (w * h > static_cast<double>(AMaxPixels)) scale = std::sqrt(static_cast<double>(AMaxPixels) / (w * h));
  if (type == 1) scale = std::min(scale, std::sqrt(kMaxFunctionPixels / std::max(1.0, w * h)));
  const auto W = static_cast<int32_t>(std::max(1.0, std::ceil(w * scale)));
  const auto H = static_cast<int32_t>(std::max(1.0, std::ceil(h * scale)));
  // Uses the real ratios W / w and H / h, not scale, since rounding up changes them: w = 11 at
  // scale 0.5 gives W = 6 and a factor of 6/11. The bitmap then spans the destination exactly.
  const TpdfMatrix t = TpdfMatrix::Translate(-left, -bottom).Multiply(TpdfMatrix::Scale(W / w, H / h));
  TCanvasRaster r(W, H);
  // Enough for 64 full-bitmap triangles plus a fixed allowance, so small bitmaps can still take
  // detailed meshes. A 100 x 100 bitmap gets 4834304 pixel tests.
  r.FBudget = 64 * (static_cast<int64_t>(W) * H + 65536);
  if (type == 1) {
    if (!AFunc) return true;
    // Works backwards from each pixel centre to the function's domain, so there are no holes under
    // rotation or skew.
    const TpdfMatrix inv = m.Multiply(t).Invert();
    const double dx0 = std::min(domain[0], domain[1]), dx1 = std::max(domain[0], domain[1]);
    const double dy0 = std::min(domain[2], domain[3]), dy1 = std::max(domain[2], domain[3]);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        TpdfPoint q = inv.Apply(x + 0.5, y + 0.5);
        // The area is only the bounding box of the mapped domain, so a rotated domain leaves
        // corners that must stay transparent.
        if (q.X < dx0 || q.X > dx1 || q.Y < dy0 || q.Y > dy1) continue;
        const double in[2] = {q.X, q.Y};
        TpdfRGB c = ACS->ToRGB(AFunc->Evaluate(in));
        uint8_t* p = &r.FPix[(static_cast<size_t>(y) * W + x) * 4];
        p[0] = To8(c.R);
        p[1] = To8(c.G);
        p[2] = To8(c.B);
        p[3] = 255;
      }
  } else {
    if (!AStream) return false;
    TMeshCtx ctx;
    ctx.CS = ACS;
    ctx.Func = AFunc;
    ctx.BitsCoord = static_cast<int>(RoundHalfEven(ADoc->ResolveNumber(AShading->Get("BitsPerCoordinate"), 16)));
    ctx.BitsComp = static_cast<int>(RoundHalfEven(ADoc->ResolveNumber(AShading->Get("BitsPerComponent"), 8)));
    ctx.BitsFlag = static_cast<int>(RoundHalfEven(ADoc->ResolveNumber(AShading->Get("BitsPerFlag"), 8)));
    // Only these widths are accepted, which also keeps the divisors in ReadCoord and ReadColor at
    // 1 or more and the reads within 32 bits.
    if (!OneOf(ctx.BitsCoord, {1, 2, 4, 8, 12, 16, 24, 32}) || !OneOf(ctx.BitsComp, {1, 2, 4, 8, 12, 16}) ||
        !OneOf(ctx.BitsFlag, {2, 4, 8}))
      return false;
    // With a function each vertex stores the single value t, whatever the colour space. Decode
    // then needs 6 numbers; three components without a function need 10.
    ctx.NComp = AFunc ? 1 : std::max(1, ACS->Components());
    ctx.Decode = Numbers(ADoc, ADoc->DictArray(AShading, "Decode"));
    if (static_cast<int>(ctx.Decode.size()) < 4 + 2 * ctx.NComp) return false;
    // The reader keeps a pointer to this local buffer, so it must stay alive and unchanged until
    // the mesh has been read.
    TBytes data = ADoc->StreamData(AStream);
    ctx.Reader.Data = &data;
    ctx.M = AMatrix.Multiply(t);
    if (AFunc) {
      r.FUseT = true;
      r.FT0 = ctx.Decode[4];
      r.FT1 = ctx.Decode[5];
      r.FLut.resize(kLutSize);
      for (int i = 0; i < kLutSize; ++i) {
        // Entry 0 is exactly FT0 and the last entry is FT1, matching the index formula in
        // Triangle. The function runs 1024 times in all instead of once per pixel.
        const double v = r.FT0 + (r.FT1 - r.FT0) * i / (kLutSize - 1);
        r.FLut[static_cast<size_t>(i)] = ACS->ToRGB(AFunc->Evaluate(std::span<const double>(&v, 1)));
      }
    }
    switch (type) {
      case 4: FreeForm(ctx, r); break;
      case 5:
        if (!Lattice(ctx, r, RoundHalfEven(ADoc->ResolveNumber(AShading->Get("VerticesPerRow"), 0)))) return false;
        break;
      case 6: Patches(ctx, r, false); break;
      default: Patches(ctx, r, true); break;
    }
  }
  ARaster.Bitmap.Width = W;
  ARaster.Bitmap.Height = H;
  // The pixels are moved, not copied, so r must not be drawn to after this.
  ARaster.Bitmap.Pixels = std::make_shared<const TBytes>(std::move(r.FPix));
  // Full-size device rectangle, even when the bitmap was scaled down to fit the pixel limit.
  ARaster.Dest = TpdfRect::Create(left, bottom, right, top);
  return true;
}
