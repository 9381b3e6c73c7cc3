/*
 * Draws 2D graphics through cairo: surfaces and images hold the pixels, and a canvas draws paths,
 * images and masks onto them. Geometry goes from a TSkPathBuilder into a TSkPath and through
 * SetDevicePath into cairo's current path, which a fill, a stroke or a clip then consumes;
 * ApplySource supplies the colour or pattern. Colour pixels are kept as premultiplied ARGB32
 * words, so other layouts are converted on the way in or out. Code that touches pixel memory
 * directly flushes the cairo surface first and marks it dirty after writing. A canvas's saves and
 * layers form one stack that must be unwound in order.
 */
#include "platform/skia/zefSkia.h"

#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Beyond this many device pixels cairo's 24.8 fixed-point coordinates and its stroker
// lose precision or overflow; geometry that reaches so far is clipped first.
constexpr double kCoordLimit = 1 << 21;
// Curves far outside the surface are flattened into at most this many segments each.
constexpr int kMaxCurveSegments = 64;

// The public classes hold cairo objects as void pointers; these two casts are unchecked, so each
// handle must go to the matching one.
cairo_surface_t* Surf(void* p) { return static_cast<cairo_surface_t*>(p); }
cairo_t* Cr(void* p) { return static_cast<cairo_t*>(p); }

// Compositing modes map one to one onto cairo operators except where two modes share one.
// Operators work on premultiplied pixels, source being what is drawn and destination what is
// already there.
cairo_operator_t OperatorOf(TSkBlendMode m) {
  switch (m) {
    case TSkBlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case TSkBlendMode::Src: return CAIRO_OPERATOR_SOURCE;
    case TSkBlendMode::Dest: return CAIRO_OPERATOR_DEST;
    case TSkBlendMode::SrcOver: return CAIRO_OPERATOR_OVER;
    case TSkBlendMode::DestOver: return CAIRO_OPERATOR_DEST_OVER;
    case TSkBlendMode::SrcIn: return CAIRO_OPERATOR_IN;
    case TSkBlendMode::DestIn: return CAIRO_OPERATOR_DEST_IN;
    case TSkBlendMode::SrcOut: return CAIRO_OPERATOR_OUT;
    case TSkBlendMode::DestOut: return CAIRO_OPERATOR_DEST_OUT;
    case TSkBlendMode::SrcATop: return CAIRO_OPERATOR_ATOP;
    case TSkBlendMode::DestATop: return CAIRO_OPERATOR_DEST_ATOP;
    case TSkBlendMode::Xor: return CAIRO_OPERATOR_XOR;
    case TSkBlendMode::Plus: return CAIRO_OPERATOR_ADD;
    // cairo has no modulate; multiply is the same for opaque sources.
    case TSkBlendMode::Modulate: return CAIRO_OPERATOR_MULTIPLY;
    case TSkBlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case TSkBlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case TSkBlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case TSkBlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case TSkBlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case TSkBlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case TSkBlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case TSkBlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case TSkBlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case TSkBlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case TSkBlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case TSkBlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case TSkBlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case TSkBlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case TSkBlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  // A value that matches no case above draws as ordinary source-over.
  return CAIRO_OPERATOR_OVER;
}

// Tells cairo what a pattern yields outside its own area: the edge colour, a repeat, a mirrored
// repeat, or transparency for Decal.
cairo_extend_t ExtendOf(TSkTileMode m) {
  switch (m) {
    case TSkTileMode::Clamp: return CAIRO_EXTEND_PAD;
    case TSkTileMode::Repeat: return CAIRO_EXTEND_REPEAT;
    case TSkTileMode::Mirror: return CAIRO_EXTEND_REFLECT;
    case TSkTileMode::Decal: return CAIRO_EXTEND_NONE;
  }
  return CAIRO_EXTEND_PAD;
}

// Nearest wins whatever the mipmap setting says; the mipmap mode only chooses between the two
// smoothing filters.
cairo_filter_t FilterOf(TSkSamplingOptions s) {
  if (s.Filter == TSkFilterMode::Nearest) return CAIRO_FILTER_NEAREST;
  // cairo's GOOD filter averages over the source when reducing, like mipmaps.
  return s.Mipmap == TSkMipmapMode::None ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD;
}

// Points are row vectors here (x' = x*m11 + y*m21 + m31), so m12 lands in cairo's yx and m21 in
// its xy. Swapping the two would turn rotations the other way. The third column (m13, m23, m33)
// has no place in cairo's affine matrix and is dropped.
cairo_matrix_t ToCairo(const TMatrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.m11, m.m12, m.m21, m.m22, m.m31, m.m32);
  return c;
}

// The inverse of ToCairo for the six affine entries; the third column keeps TMatrix's default
// values. Cairo's doubles are narrowed to float, so a round trip can lose precision.
TMatrix FromCairo(const cairo_matrix_t& c) {
  TMatrix m;
  m.m11 = static_cast<float>(c.xx);
  m.m12 = static_cast<float>(c.yx);
  m.m21 = static_cast<float>(c.xy);
  m.m22 = static_cast<float>(c.yy);
  m.m31 = static_cast<float>(c.x0);
  m.m32 = static_cast<float>(c.y0);
  return m;
}

void SetSourceColor(cairo_t* cr, TAlphaColor c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

void AddStops(cairo_pattern_t* p, const std::vector<TAlphaColor>& colors, const std::vector<float>& positions) {
  for (size_t i = 0; i < colors.size(); ++i) {
    // Colours without a position of their own are spread evenly by index: three colours and no
    // positions give 0, 0.5 and 1. The size test keeps a single colour from dividing by zero.
    double pos = i < positions.size() ? positions[i] : (colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0);
    TAlphaColor c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, std::clamp(pos, 0.0, 1.0), ((c >> 16) & 0xFF) / 255.0,
                                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  }
}

// Multiplies a channel by alpha in whole numbers, close to rounding to nearest: channel 128 at
// alpha 128 gives (16384 + 127) / 255 = 64. Alpha 255 returns the channel unchanged and alpha 0
// returns 0.
inline uint8_t Premul(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Undoes Premul up to rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap at 255
// matters when a channel exceeds its alpha, which would otherwise wrap in the cast to a byte. Zero
// alpha has no colour to recover and gives 0.
inline uint8_t Unpremul(uint8_t c, uint8_t a) {
  return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Pixel memory of large surfaces comes straight from the kernel in huge pages where it has them:
// a page image touched 4 KiB at a time costs thousands of page faults, which on virtual machines
// take as long as drawing the page.
constexpr size_t kHugePage = size_t{2} << 20;

// Base and Size describe the whole mapping as mmap returned it, not the aligned address the pixels
// start at, because munmap has to release the whole range.
struct TMappedPixels {
  void* Base;
  size_t Size;
};

// Cairo identifies user data by the address of the key, so its content does not matter.
const cairo_user_data_key_t kMappedPixelsKey{};

// Cairo calls this when the surface that carries the record is finally destroyed, so the pixels
// live exactly as long as the last reference to that surface. It frees both the mapping and the
// record.
void UnmapPixels(void* p) {
  auto* m = static_cast<TMappedPixels*>(p);
  munmap(m->Base, m->Size);
  delete m;
}

// A new transparent ARGB32 image surface; nullptr on failure.
cairo_surface_t* NewImageSurface(int32_t w, int32_t h) {
  // Cairo reports a negative stride for a width it cannot handle. The byte count is then 0, the
  // mapped branch is skipped, and cairo_image_surface_create below turns the failure into an error
  // status.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  const size_t bytes = stride > 0 ? static_cast<size_t>(stride) * static_cast<size_t>(h) : 0;
  if (bytes >= 2 * kHugePage) {
    // Over-allocated by a huge page so that the pixels can start on a huge-page boundary.
    const size_t size = bytes + kHugePage;
    // An anonymous mapping arrives zero-filled, which is transparent black in ARGB32, so no
    // clearing is needed. If the mapping fails, the code falls through to cairo's own allocation.
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      // Rounds the base up to the next multiple of 2 MiB. The shift is less than one huge page,
      // which is the amount added to the size, so the pixels still end inside the mapping.
      auto* start = reinterpret_cast<unsigned char*>(
          (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1));
      // Only advice to the kernel: the result is ignored because the surface works the same with
      // ordinary pages.
      madvise(start, bytes, MADV_HUGEPAGE);
      cairo_surface_t* s = cairo_image_surface_create_for_data(start, CAIRO_FORMAT_ARGB32, w, h, stride);
      auto* m = new TMappedPixels{base, size};
      // Cairo does not own memory passed to create_for_data, so the mapping is attached as user
      // data with its destructor. Once that has succeeded, nothing else may unmap it.
      if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
          cairo_surface_set_user_data(s, &kMappedPixelsKey, m, UnmapPixels) == CAIRO_STATUS_SUCCESS)
        return s;
      // The surface goes first, since it still points into the mapping. The destructor was not
      // attached on this path, so the mapping is released by hand.
      cairo_surface_destroy(s);
      UnmapPixels(m);
      return nullptr;
    }
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo never returns null from its create functions but an object in an error state, which must
  // be destroyed as well.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// A new cairo image surface holding a copy of the pixels; nullptr on failure.
cairo_surface_t* SurfaceFromPixels(int32_t w, int32_t h, TSkColorType ct, TSkAlphaType at, const void* pixels,
                                   size_t rowBytes) {
  // The size limit is checked before any multiplication of sides. The next check demands room for
  // a full row of 4-byte pixels; a larger rowBytes is fine, the padding being skipped.
  if (w <= 0 || h <= 0 || w > TSkSurface::kMaxSide || h > TSkSurface::kMaxSide || !pixels) return nullptr;
  if (rowBytes < static_cast<size_t>(w) * 4) return nullptr;
  cairo_surface_t* s = NewImageSurface(w, h);
  if (!s) return nullptr;
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool rgba = ct == TSkColorType::RGBA8888;
  const bool unpremul = at == TSkAlphaType::Unpremul;
  const bool opaque = at == TSkAlphaType::Opaque;
  // Premultiplied BGRA is cairo's own layout on little-endian machines: whole rows copy as they are
  // (page snapshots take this path, so it matters for speed).
  if constexpr (std::endian::native == std::endian::little) {
    // Source and destination strides may differ, so rows are copied one by one and only the w * 4
    // bytes that hold pixels are taken.
    if (ct == TSkColorType::BGRA8888 && at == TSkAlphaType::Premul) {
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * stride, static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes,
                    static_cast<size_t>(w) * 4);
      cairo_surface_mark_dirty(s);
      return s;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes;
    uint8_t* d = dst + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x, src += 4, d += 4) {
      uint8_t r = rgba ? src[0] : src[2], g = src[1], b = rgba ? src[2] : src[0];
      // For opaque input the fourth byte is ignored and replaced by 255. Such pixels then skip the
      // multiplication below, as does any pixel with alpha 255, for which it would change nothing.
      uint8_t a = opaque ? 255 : src[3];
      if (unpremul && a != 255) {
        r = Premul(r, a);
        g = Premul(g, a);
        b = Premul(b, a);
      }
      // cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A in memory on little-endian.
      d[0] = b;
      d[1] = g;
      d[2] = r;
      d[3] = a;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Gives a new surface that shares no memory with the source. The flush makes pending drawing
// visible in the memory before it is read. Cairo's own layout is passed as premultiplied BGRA, so
// on little-endian machines the rows are copied whole.
cairo_surface_t* CopySurface(cairo_surface_t* src) {
  cairo_surface_flush(src);
  return SurfaceFromPixels(cairo_image_surface_get_width(src), cairo_image_surface_get_height(src),
                           TSkColorType::BGRA8888, TSkAlphaType::Premul, cairo_image_surface_get_data(src),
                           static_cast<size_t>(cairo_image_surface_get_stride(src)));
}

// Adds the path's verbs to cairo's current path as they stand (quadratic curves raised to cubics).
void AppendPath(cairo_t* cr, const TSkPath& path) {
  // Verbs and points are parallel streams: a move or line takes one point, a quad two, a cubic
  // three and a close none. The index i has to advance by just that much, or all later segments
  // read the wrong points. (cx, cy) tracks the current point, which raising a quad needs.
  const auto& pts = path.Points();
  size_t i = 0;
  float cx = 0, cy = 0;
  for (auto v : path.Verbs()) {
    switch (v) {
      case TSkPath::vMove: cairo_move_to(cr, pts[i].X, pts[i].Y); cx = pts[i].X; cy = pts[i].Y; ++i; break;
      case TSkPath::vLine: cairo_line_to(cr, pts[i].X, pts[i].Y); cx = pts[i].X; cy = pts[i].Y; ++i; break;
      case TSkPath::vQuad: {
        const TPointF &c = pts[i], &e = pts[i + 1];
        // The cubic's control points lie two thirds of the way from each end to the quad's control
        // point, which gives the identical curve. From (0,0) with control (3,3) to (6,0) they are
        // (2,2) and (4,2).
        cairo_curve_to(cr, cx + 2.0 / 3 * (c.X - cx), cy + 2.0 / 3 * (c.Y - cy), e.X + 2.0 / 3 * (c.X - e.X),
                       e.Y + 2.0 / 3 * (c.Y - e.Y), e.X, e.Y);
        cx = e.X;
        cy = e.Y;
        i += 2;
        break;
      }
      case TSkPath::vCubic:
        cairo_curve_to(cr, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
        cx = pts[i + 2].X;
        cy = pts[i + 2].Y;
        i += 3;
        break;
      case TSkPath::vClose: cairo_close_path(cr); break;
    }
  }
}

// ---- clipping of far-out geometry ---------------------------------------------------

struct TPt {
  double X, Y;
};

// Appends points along the curve but not p0, which callers already hold as the last point of their
// polyline. The segment count follows the length of the control polygon, about one per 8 pixels:
// length 80 gives 10 segments, while 1000 would give 125 and is held at 64.
void FlattenCubic(std::vector<TPt>& out, TPt p0, TPt p1, TPt p2, TPt p3) {
  double len = std::hypot(p1.X - p0.X, p1.Y - p0.Y) + std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
               std::hypot(p3.X - p2.X, p3.Y - p2.Y);
  int n = std::clamp(static_cast<int>(len / 8), 1, kMaxCurveSegments);
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
  }
}

// Sutherland-Hodgman against one edge of an axis-aligned rectangle.
template <typename Inside, typename Cross>
std::vector<TPt> ClipEdge(const std::vector<TPt>& in, Inside inside, Cross cross) {
  std::vector<TPt> out;
  if (in.empty()) return out;
  out.reserve(in.size() + 4);
  // Starting from the last point makes the edge from last to first part of the walk, so the input
  // is taken as closed without repeating its first point.
  TPt prev = in.back();
  bool prevIn = inside(prev);
  for (const TPt& cur : in) {
    bool curIn = inside(cur);
    // Entering the rectangle emits the crossing and then the point; leaving emits just the
    // crossing. The cross function is called only for a pair with one point inside and one
    // outside, so the coordinate it divides by differs between them and cannot give zero.
    if (curIn) {
      if (!prevIn) out.push_back(cross(prev, cur));
      out.push_back(cur);
    } else if (prevIn) {
      out.push_back(cross(prev, cur));
    }
    prev = cur;
    prevIn = curIn;
  }
  return out;
}

// Clips against the four sides in turn, each pass working on the previous one's result. A shape
// that leaves and re-enters is joined along the border, which is harmless for fills because the
// caller's border lies outside the surface. It does not suit strokes, where those joining edges
// would be drawn.
std::vector<TPt> ClipPolygon(std::vector<TPt> poly, double x0, double y0, double x1, double y1) {
  auto atX = [](TPt a, TPt b, double x) { double t = (x - a.X) / (b.X - a.X); return TPt{x, a.Y + t * (b.Y - a.Y)}; };
  auto atY = [](TPt a, TPt b, double y) { double t = (y - a.Y) / (b.Y - a.Y); return TPt{a.X + t * (b.X - a.X), y}; };
  poly = ClipEdge(poly, [&](TPt p) { return p.X >= x0; }, [&](TPt a, TPt b) { return atX(a, b, x0); });
  poly = ClipEdge(poly, [&](TPt p) { return p.X <= x1; }, [&](TPt a, TPt b) { return atX(a, b, x1); });
  poly = ClipEdge(poly, [&](TPt p) { return p.Y >= y0; }, [&](TPt a, TPt b) { return atY(a, b, y0); });
  poly = ClipEdge(poly, [&](TPt p) { return p.Y <= y1; }, [&](TPt a, TPt b) { return atY(a, b, y1); });
  return poly;
}

// Liang-Barsky: the part of segment a-b inside the rectangle.
bool ClipSegment(TPt& a, TPt& b, double x0, double y0, double x1, double y1) {
  // The segment is a + t * (b - a) with t in 0..1, and each side narrows that range. For (-10,5)
  // to (10,5) against 0..20 in both directions, the left side gives t0 = -10 / -20 = 0.5, the
  // right side leaves t1 at 1, and the result is (0,5) to (10,5).
  double t0 = 0, t1 = 1, dx = b.X - a.X, dy = b.Y - a.Y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X - x0, x1 - a.X, a.Y - y0, y1 - a.Y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: there is no crossing, so the segment is either wholly outside, or the
    // side does not limit it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
    } else {
      double r = q[i] / p[i];
      // A negative p means the segment runs inwards across this side and raises the start; a
      // positive one means it runs outwards and lowers the end. Once the start passes the end
      // nothing is left inside, and a and b stay untouched.
      if (p[i] < 0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
      if (t0 > t1) return false;
    }
  }
  // Both ends are computed from the original a, so neither may be written back before the other is
  // known.
  TPt na{a.X + t0 * dx, a.Y + t0 * dy}, nb{a.X + t1 * dx, a.Y + t1 * dy};
  a = na;
  b = nb;
  return true;
}

}  // namespace

// ---- TMatrix ------------------------------------------------------------------------

TMatrix TMatrix::operator*(const TMatrix& m) const {
  TMatrix r;
  r.m11 = m11 * m.m11 + m12 * m.m21 + m13 * m.m31;
  r.m12 = m11 * m.m12 + m12 * m.m22 + m13 * m.m32;
  r.m13 = m11 * m.m13 + m12 * m.m23 + m13 * m.m33;
  r.m21 = m21 * m.m11 + m22 * m.m21 + m23 * m.m31;
  r.m22 = m21 * m.m12 + m22 * m.m22 + m23 * m.m32;
  r.m23 = m21 * m.m13 + m22 * m.m23 + m23 * m.m33;
  r.m31 = m31 * m.m11 + m32 * m.m21 + m33 * m.m31;
  r.m32 = m31 * m.m12 + m32 * m.m22 + m33 * m.m32;
  r.m33 = m31 * m.m13 + m32 * m.m23 + m33 * m.m33;
  return r;
}

// ---- paths --------------------------------------------------------------------------

TRectF TSkPath::Bounds() const {
  if (FPoints.empty()) return {};
  TRectF r{FPoints[0].X, FPoints[0].Y, FPoints[0].X, FPoints[0].Y};
  for (const auto& p : FPoints) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

TSkPathBuilder& TSkPathBuilder::MoveTo(float x, float y) {
  FPath.FVerbs.push_back(TSkPath::vMove);
  FPath.FPoints.push_back({x, y});
  return *this;
}
TSkPathBuilder& TSkPathBuilder::LineTo(float x, float y) {
  // A segment needs a starting point, so a path that begins without a move gets one at the origin.
  // QuadTo and CubicTo do the same, so the first verb is never a segment.
  if (FPath.FVerbs.empty()) MoveTo(0, 0);
  FPath.FVerbs.push_back(TSkPath::vLine);
  FPath.FPoints.push_back({x, y});
  return *this;
}
TSkPathBuilder& TSkPathBuilder::QuadTo(float x1, float y1, float x2, float y2) {
  if (FPath.FVerbs.empty()) MoveTo(0, 0);
  FPath.FVerbs.push_back(TSkPath::vQuad);
  FPath.FPoints.push_back({x1, y1});
  FPath.FPoints.push_back({x2, y2});
  return *this;
}
TSkPathBuilder& TSkPathBuilder::CubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (FPath.FVerbs.empty()) MoveTo(0, 0);
  FPath.FVerbs.push_back(TSkPath::vCubic);
  FPath.FPoints.push_back({x1, y1});
  FPath.FPoints.push_back({x2, y2});
  FPath.FPoints.push_back({x3, y3});
  return *this;
}
TSkPathBuilder& TSkPathBuilder::Close() {
  // Closing an empty path or closing twice in a row adds nothing.
  if (!FPath.FVerbs.empty() && FPath.FVerbs.back() != TSkPath::vClose) FPath.FVerbs.push_back(TSkPath::vClose);
  return *this;
}
TSkPathBuilder& TSkPathBuilder::AddRect(const TRectF& r) {
  // Goes clockwise on a y-down canvas, starting at the top left. The direction counts when the
  // rectangle is combined with other shapes under the winding rule.
  return MoveTo(r.Left, r.Top).LineTo(r.Right, r.Top).LineTo(r.Right, r.Bottom).LineTo(r.Left, r.Bottom).Close();
}
TSkPathBuilder& TSkPathBuilder::SetFillType(TSkPathFillType t) {
  FPath.FFillType = t;
  return *this;
}
ISkPath TSkPathBuilder::Detach() {
  auto p = std::make_shared<TSkPath>(std::move(FPath));
  // A moved-from path is only guaranteed to be valid, not empty. The fresh one makes the builder
  // reusable, with the fill type back at its default too.
  FPath = TSkPath();
  return p;
}

// ---- shaders and effects -------------------------------------------------------------

ISkShader TSkShader::MakeLinearGradient(TPointF p0, TPointF p1, std::span<const TAlphaColor> colors,
                                        std::span<const float> positions, TSkTileMode mode,
                                        const TMatrix* localMatrix) {
  // Without a shader ApplySource falls back to the paint's plain colour, so a caller that ignores
  // this null still draws something.
  if (colors.size() < 2) return nullptr;
  auto s = std::make_shared<TSkShader>();
  s->FKind = skLinear;
  s->FCoords[0] = p0.X;
  s->FCoords[1] = p0.Y;
  s->FCoords[2] = p1.X;
  s->FCoords[3] = p1.Y;
  s->FColors.assign(colors.begin(), colors.end());
  s->FPositions.assign(positions.begin(), positions.end());
  s->FTileX = s->FTileY = mode;
  if (localMatrix) s->FLocal = *localMatrix;
  return s;
}

ISkShader TSkShader::MakeTwoPointConicalGradient(TPointF c0, float r0, TPointF c1, float r1,
                                                 std::span<const TAlphaColor> colors,
                                                 std::span<const float> positions, TSkTileMode mode,
                                                 const TMatrix* localMatrix) {
  if (colors.size() < 2 || r0 < 0 || r1 < 0 || !std::isfinite(r0) || !std::isfinite(r1)) return nullptr;
  auto s = std::make_shared<TSkShader>();
  s->FKind = skConical;
  // Both circles share FCoords as x, y, radius, start circle first; ApplySource hands the six
  // values to cairo in this same order.
  s->FCoords[0] = c0.X;
  s->FCoords[1] = c0.Y;
  s->FCoords[2] = r0;
  s->FCoords[3] = c1.X;
  s->FCoords[4] = c1.Y;
  s->FCoords[5] = r1;
  s->FColors.assign(colors.begin(), colors.end());
  s->FPositions.assign(positions.begin(), positions.end());
  s->FTileX = s->FTileY = mode;
  if (localMatrix) s->FLocal = *localMatrix;
  return s;
}

ISkShader TSkShader::MakeImage(const ISkImage& image, TSkTileMode tileX, TSkTileMode tileY,
                               TSkSamplingOptions sampling, const TMatrix* localMatrix) {
  if (!image) return nullptr;
  auto s = std::make_shared<TSkShader>();
  s->FKind = skImage;
  // Shares the image instead of copying it, so the pixels stay alive as long as the shader does.
  s->FImage = image;
  s->FTileX = tileX;
  s->FTileY = tileY;
  s->FSampling = sampling;
  if (localMatrix) s->FLocal = *localMatrix;
  return s;
}

ISkPathEffect TSkPathEffect::MakeDash(std::span<const float> intervals, float phase) {
  // Lengths alternate between dash and gap, so they must come in pairs.
  if (intervals.empty() || intervals.size() % 2 != 0) return nullptr;
  double sum = 0;
  for (float f : intervals) {
    // The finite test also catches NaN, which passes the comparison with zero. Cairo goes into an
    // error state for a negative length or for lengths that are all zero, and a context in error
    // ignores all further drawing, so such input is refused here and by the sum check below.
    if (f < 0 || !std::isfinite(f)) return nullptr;
    sum += f;
  }
  if (sum <= 0) return nullptr;
  auto e = std::make_shared<TSkPathEffect>();
  e->FIntervals.assign(intervals.begin(), intervals.end());
  e->FPhase = std::isfinite(phase) ? phase : 0;
  return e;
}

void TSkPaint::SetAlphaF(float a) {
  // Written as a negated comparison so that NaN becomes 0 too.
  if (!(a >= 0)) a = 0;
  if (a > 1) a = 1;
  // Rounds to the nearest of 256 steps: 0.5 gives 127.5 and so 128. AlphaF values read back later
  // may therefore differ slightly from what was set.
  auto v = static_cast<uint32_t>(std::lround(a * 255.0f));
  FColor = (FColor & 0x00FFFFFF) | (v << 24);
}

// ---- images ---------------------------------------------------------------------------

TSkImage::~TSkImage() {
  if (FSurface) cairo_surface_destroy(Surf(FSurface));
}

// Copies the caller's pixels, which may be freed afterwards. Layouts other than the two 32-bit
// colour ones are turned away here, because SurfaceFromPixels would read them as BGRA.
ISkImage TSkImage::MakeRasterCopy(int32_t width, int32_t height, TSkColorType ct, TSkAlphaType at,
                                  const void* pixels, size_t rowBytes) {
  if (ct != TSkColorType::RGBA8888 && ct != TSkColorType::BGRA8888) return nullptr;
  cairo_surface_t* s = SurfaceFromPixels(width, height, ct, at, pixels, rowBytes);
  if (!s) return nullptr;
  return ISkImage(new TSkImage(s, width, height));
}

bool TSkImage::ReadPixels(TSkColorType ct, TSkAlphaType at, void* dst, size_t rowBytes, int32_t srcX,
                          int32_t srcY, int32_t width, int32_t height) const {
  const bool grey = ct == TSkColorType::Gray8;
  // The bounds are compared by subtraction because srcX + width could overflow. A rectangle that
  // reaches past the image is refused, not clipped, and nothing is written to dst.
  if (!dst || width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || srcX > FWidth - width ||
      srcY > FHeight - height || rowBytes < static_cast<size_t>(width) * (grey ? 1 : 4))
    return false;
  if (ct != TSkColorType::RGBA8888 && ct != TSkColorType::BGRA8888 && !grey) return false;
  cairo_surface_flush(Surf(FSurface));
  const uint8_t* data = cairo_image_surface_get_data(Surf(FSurface));
  const int stride = cairo_image_surface_get_stride(Surf(FSurface));
  if (grey) {
    // Straight from the surface, a quarter of the bytes of a colour read-back: Leptonica's
    // weights on the unpremultiplied colour.
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = data + static_cast<size_t>(srcY + y) * stride + static_cast<size_t>(srcX) * 4;
      uint8_t* d = static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * rowBytes;
      for (int32_t x = 0; x < width; ++x, s += 4) {
        uint32_t b = s[0], g = s[1], r = s[2];
        // Alpha 255 needs no division, which keeps opaque images on the short path.
        if (const uint8_t a = s[3]; a != 255) {
          r = Unpremul(static_cast<uint8_t>(r), a);
          g = Unpremul(static_cast<uint8_t>(g), a);
          b = Unpremul(static_cast<uint8_t>(b), a);
        }
        // The weights 307, 512 and 205 add up to 1024, so the shift by 10 divides by their sum and
        // 512 rounds. White gives (255 * 1024 + 512) >> 10 = 255, which never overflows the byte.
        d[x] = static_cast<uint8_t>((307u * r + 512u * g + 205u * b + 512u) >> 10);
      }
    }
    return true;
  }
  const bool rgba = ct == TSkColorType::RGBA8888;
  const bool unpremul = at == TSkAlphaType::Unpremul;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = data + static_cast<size_t>(srcY + y) * stride + static_cast<size_t>(srcX) * 4;
    uint8_t* d = static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
      uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
      if (unpremul && a != 255) {
        r = Unpremul(r, a);
        g = Unpremul(g, a);
        b = Unpremul(b, a);
      }
      d[0] = rgba ? r : b;
      d[1] = g;
      d[2] = rgba ? b : r;
      d[3] = a;
    }
  }
  return true;
}

ISkImage TSkImage::MakeSubset(const TRect& r) const {
  // The rectangle is first cut to the image; only when nothing remains is the result null. The
  // subset can thus be smaller than asked for, and it has its own copy of the pixels.
  TRect c{std::max(0, r.Left), std::max(0, r.Top), std::min(FWidth, r.Right), std::min(FHeight, r.Bottom)};
  if (c.IsEmpty()) return nullptr;
  cairo_surface_flush(Surf(FSurface));
  const uint8_t* data = cairo_image_surface_get_data(Surf(FSurface));
  const int stride = cairo_image_surface_get_stride(Surf(FSurface));
  cairo_surface_t* s = SurfaceFromPixels(c.Width(), c.Height(), TSkColorType::BGRA8888, TSkAlphaType::Premul,
                                         data + static_cast<size_t>(c.Top) * stride + static_cast<size_t>(c.Left) * 4,
                                         static_cast<size_t>(stride));
  if (!s) return nullptr;
  return ISkImage(new TSkImage(s, c.Width(), c.Height()));
}

// ---- coverage ---------------------------------------------------------------------------

TSkCoverage::~TSkCoverage() {
  if (FSurface) cairo_surface_destroy(Surf(FSurface));
}

// Counts whole rows including cairo's padding, so it is the memory held rather than width times
// height.
size_t TSkCoverage::ByteSize() const {
  return FSurface ? static_cast<size_t>(cairo_image_surface_get_stride(Surf(FSurface))) * static_cast<size_t>(FHeight)
                  : 0;
}

// Renders the path once as an 8-bit alpha mask that DrawCoverage can stamp repeatedly in different
// colours. The mask covers just the path's bounds, and FLeft and FTop remember where that box lay
// relative to the path's origin.
std::shared_ptr<const TSkCoverage> TSkCoverage::Make(const TSkPath& APath, int32_t AMaxSide) {
  if (APath.IsEmpty()) return nullptr;
  const TRectF b = APath.Bounds();
  // Non-finite bounds must be turned away before the casts to integers below. A null result leaves
  // it to the caller to draw the path itself.
  if (!std::isfinite(b.Left) || !std::isfinite(b.Top) || !std::isfinite(b.Right) || !std::isfinite(b.Bottom) ||
      b.Width() > static_cast<float>(AMaxSide) || b.Height() > static_cast<float>(AMaxSide))
    return nullptr;
  // Rounds outwards and adds one spare pixel: bounds from 2.3 to 5.6 give left = 2 and w = 6 - 2 +
  // 1 = 5, so antialiased edges are not cut off.
  const int32_t left = static_cast<int32_t>(std::floor(b.Left)), top = static_cast<int32_t>(std::floor(b.Top));
  const int32_t w = static_cast<int32_t>(std::ceil(b.Right)) - left + 1;
  const int32_t h = static_cast<int32_t>(std::ceil(b.Bottom)) - top + 1;
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  // Moves the box's corner to the mask's origin. The shift is by whole pixels, so the antialiasing
  // is the same as if the path were drawn in place.
  cairo_translate(cr, -left, -top);
  AppendPath(cr, APath);
  const bool evenOdd =
      APath.FillType() == TSkPathFillType::EvenOdd || APath.FillType() == TSkPathFillType::InverseEvenOdd;
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::shared_ptr<TSkCoverage> c(new TSkCoverage());
  c->FSurface = s;
  c->FLeft = left;
  c->FTop = top;
  c->FWidth = w;
  c->FHeight = h;
  return c;
}

// ---- surfaces ---------------------------------------------------------------------------

std::shared_ptr<TSkSurface> TSkSurface::MakeRaster(int32_t width, int32_t height, TSkColorType ct, TSkAlphaType at) {
  (void)at;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (ct != TSkColorType::BGRA8888 && ct != TSkColorType::RGBA8888) return nullptr;
  cairo_surface_t* s = NewImageSurface(width, height);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return nullptr;
  }
  std::shared_ptr<TSkSurface> r(new TSkSurface());
  r->FSurface = s;
  r->FWidth = width;
  r->FHeight = height;
  // The canvas takes over cr and destroys it; the surface keeps only its own reference to the
  // pixels.
  r->FCanvas = ISkCanvas(new TSkCanvas(cr, width, height));
  return r;
}

TSkSurface::~TSkSurface() {
  // Unwinds open layers and destroys the drawing context while the surface's own reference still
  // exists.
  FCanvas.reset();
  if (FSurface) cairo_surface_destroy(Surf(FSurface));
}

ISkImage TSkSurface::MakeImageSnapshot() const {
  cairo_surface_t* s = CopySurface(Surf(FSurface));
  if (!s) return nullptr;
  return ISkImage(new TSkImage(s, FWidth, FHeight));
}

// Turns a finished surface into an image without copying where possible. The caller's pointer is
// emptied in either case.
ISkImage TSkSurface::TakeImage(std::shared_ptr<TSkSurface>&& surface) {
  std::shared_ptr<TSkSurface> s = std::move(surface);
  if (!s) return nullptr;
  // Besides the surface itself the canvas is checked, since someone holding only the canvas could
  // still draw and so change an image that others take as fixed. In that case the pixels are
  // copied instead.
  if (s.use_count() != 1 || s->FCanvas.use_count() != 1) return s->MakeImageSnapshot();
  // Nobody can draw on it any more: the pixels change owner.
  s->FCanvas.reset();
  cairo_surface_flush(Surf(s->FSurface));
  ISkImage img(new TSkImage(s->FSurface, s->FWidth, s->FHeight));
  // The image now owns the cairo surface; without this the destructor would release it a second
  // time.
  s->FSurface = nullptr;
  return img;
}

// The flush completes pending drawing, so the pointer shows everything drawn up to this call.
// Later drawing needs another call before its result may be read.
const uint8_t* TSkSurface::Pixels() const {
  cairo_surface_flush(Surf(FSurface));
  return cairo_image_surface_get_data(Surf(FSurface));
}

int32_t TSkSurface::Stride() const { return cairo_image_surface_get_stride(Surf(FSurface)); }

// For writing directly into the pixels. Call UnmapPixels afterwards and before drawing again, so
// that cairo drops anything it has cached about the old content.
uint8_t* TSkSurface::MapPixels() {
  cairo_surface_flush(Surf(FSurface));
  return cairo_image_surface_get_data(Surf(FSurface));
}

void TSkSurface::UnmapPixels() { cairo_surface_mark_dirty(Surf(FSurface)); }

// ---- canvas -----------------------------------------------------------------------------

struct TSkCanvas::TLayer {
  bool IsLayer = false;
  double Alpha = 1;
  TSkBlendMode Mode = TSkBlendMode::SrcOver;
  bool Knockout = false;
};

// Takes ownership of the cairo context; the surface's size is kept for clipping and clip bounds.
TSkCanvas::TSkCanvas(void* cr, int32_t width, int32_t height) : FCr(cr), FWidth(width), FHeight(height) {
  cairo_set_antialias(Cr(FCr), CAIRO_ANTIALIAS_DEFAULT);
}

TSkCanvas::~TSkCanvas() {
  while (!FStack.empty()) Restore();
  cairo_destroy(Cr(FCr));
}

// Returns the stack depth including the new entry. If it returned n, RestoreToCount(n - 1) undoes
// this save, while RestoreToCount(n) keeps it and drops what came later.
int32_t TSkCanvas::Save() {
  cairo_save(Cr(FCr));
  FStack.push_back({});
  return static_cast<int32_t>(FStack.size());
}

int32_t TSkCanvas::SaveLayer(const TSkPaint* paint) {
  TLayer l;
  l.IsLayer = true;
  if (paint) {
    l.Alpha = paint->AlphaF();
    l.Mode = paint->BlendMode();
  }
  // Drawing goes to a temporary transparent surface until the matching Restore. Cairo saves its
  // state as part of this, so matrix and clip changes made inside the layer end with it.
  cairo_push_group_with_content(Cr(FCr), CAIRO_CONTENT_COLOR_ALPHA);
  FStack.push_back(l);
  return static_cast<int32_t>(FStack.size());
}

// A layer that replaces what lies beneath its shapes instead of blending with it; the difference
// shows when the layer's alpha is below 1.
int32_t TSkCanvas::SaveKnockoutLayer(const TSkPaint* paint) {
  const int32_t n = SaveLayer(paint);
  FStack.back().Knockout = true;
  return n;
}

void TSkCanvas::Restore() {
  // A Restore without a matching save is ignored; passed on to cairo it would put the context into
  // an error state.
  if (FStack.empty()) return;
  TLayer l = FStack.back();
  FStack.pop_back();
  cairo_t* cr = Cr(FCr);
  if (!l.IsLayer) {
    cairo_restore(cr);
    return;
  }
  // Ends the group, restores the state from before SaveLayer and makes the group's content the
  // source for the paint below.
  cairo_pop_group_to_source(cr);
  cairo_save(cr);
  if (l.Knockout) {
    // First erases the destination by the layer's own coverage at full strength, then adds the
    // content scaled by Alpha. At alpha 0.5 an opaque layer pixel leaves 0 + 0.5 of its colour and
    // nothing of the old pixel, where source-over would keep half of it.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_paint(cr);
    cairo_set_operator(cr, l.Mode == TSkBlendMode::SrcOver ? CAIRO_OPERATOR_ADD : OperatorOf(l.Mode));
  } else {
    cairo_set_operator(cr, OperatorOf(l.Mode));
  }
  if (l.Alpha >= 1) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, std::max(0.0, l.Alpha));
  cairo_restore(cr);
  // The context would otherwise go on holding the group surface as its source, keeping its memory
  // alive until the next source is set.
  cairo_set_source_rgb(cr, 0, 0, 0);
}

void TSkCanvas::RestoreToCount(int32_t count) {
  if (count < 0) count = 0;
  while (static_cast<int32_t>(FStack.size()) > count) Restore();
}

int32_t TSkCanvas::SaveCount() const { return static_cast<int32_t>(FStack.size()); }

void TSkCanvas::Concat(const TMatrix& m) {
  cairo_matrix_t c = ToCairo(m);
  // A singular matrix would put cairo into an error state; nothing drawn under it is visible.
  if (std::fabs(c.xx * c.yy - c.xy * c.yx) < 1e-30 || !std::isfinite(c.xx + c.yy + c.xy + c.yx + c.x0 + c.y0)) {
    cairo_matrix_t zero;
    cairo_matrix_init(&zero, 1e-30, 0, 0, 1e-30, 0, 0);
    // The tiny scale collapses everything to a point at the origin while the matrix stays
    // invertible. An enclosing Save still holds the earlier matrix, so Restore brings it back.
    cairo_set_matrix(Cr(FCr), &zero);
    return;
  }
  // The new matrix applies to points before the ones already in place, so the latest Concat is
  // innermost.
  cairo_transform(Cr(FCr), &c);
}

void TSkCanvas::SetMatrix(const TMatrix& m) {
  cairo_matrix_t c = ToCairo(m);
  if (std::fabs(c.xx * c.yy - c.xy * c.yx) < 1e-30 || !std::isfinite(c.xx + c.yy + c.xy + c.yx + c.x0 + c.y0))
    cairo_matrix_init(&c, 1e-30, 0, 0, 1e-30, 0, 0);
  cairo_set_matrix(Cr(FCr), &c);
}

TMatrix TSkCanvas::GetLocalToDevice() const {
  cairo_matrix_t c;
  cairo_get_matrix(Cr(FCr), &c);
  return FromCairo(c);
}

// Puts the path into cairo. Geometry that reaches beyond cairo's coordinate range is
// flattened, clipped to the surface plus a margin (device pixels) and given in device space.
bool TSkCanvas::SetDevicePath(const TSkPath& path, double margin) {
  // The return value is false only when a point is not finite, and the path is then left empty. On
  // success cairo's path is already in device coordinates, which is why callers may change the
  // matrix before stroking or clipping.
  cairo_t* cr = Cr(FCr);
  cairo_new_path(cr);
  const auto& verbs = path.Verbs();
  const auto& pts = path.Points();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  bool far = false;
  for (const auto& p : pts) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    double x = p.X, y = p.Y;
    // The test is made on transformed points: modest coordinates under a large zoom can be far out
    // too. One such point sends the whole path through the clipping below.
    cairo_matrix_transform_point(&m, &x, &y);
    if (std::fabs(x) > kCoordLimit || std::fabs(y) > kCoordLimit) far = true;
  }
  if (!far) {
    AppendPath(cr, path);
    return true;
  }
  // Far-out geometry: subpaths as device-space polylines, clipped to the surface plus the margin.
  const double x0 = -margin - 16, y0 = -margin - 16, x1 = FWidth + margin + 16, y1 = FHeight + margin + 16;
  // A positive margin means the path is meant for stroking and is cut segment by segment. With a
  // zero margin it is clipped as a filled area, which is also what clip paths need.
  const bool stroke = margin > 0;
  auto dev = [&](const TPointF& p) { double x = p.X, y = p.Y; cairo_matrix_transform_point(&m, &x, &y); return TPt{x, y}; };
  std::vector<TPt> poly;
  bool closed = false;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // Emits the subpath collected so far and starts a new one. A subpath of a single point has no
  // segment and yields nothing.
  auto flush = [&]() {
    if (poly.size() >= 2) {
      if (!stroke) {
        std::vector<TPt> c = ClipPolygon(poly, x0, y0, x1, y1);
        if (c.size() >= 3) {
          cairo_move_to(cr, c[0].X, c[0].Y);
          for (size_t k = 1; k < c.size(); ++k) cairo_line_to(cr, c[k].X, c[k].Y);
          cairo_close_path(cr);
        }
      } else {
        // The clipped segments are emitted as open lines, so the closing edge has to be added as a
        // segment of its own.
        if (closed) poly.push_back(poly.front());
        bool open = false;
        TPt last{};
        for (size_t k = 0; k + 1 < poly.size(); ++k) {
          TPt a = poly[k], b = poly[k + 1];
          if (!ClipSegment(a, b, x0, y0, x1, y1)) {
            open = false;
            continue;
          }
          // A new move is made only where the line was cut. Segments that still touch stay in one
          // run, so cairo draws joins between them rather than caps.
          if (!open || a.X != last.X || a.Y != last.Y) cairo_move_to(cr, a.X, a.Y);
          cairo_line_to(cr, b.X, b.Y);
          last = b;
          open = true;
        }
      }
    }
    poly.clear();
    closed = false;
  };
  size_t i = 0;
  for (auto v : verbs) {
    switch (v) {
      case TSkPath::vMove: flush(); poly.push_back(dev(pts[i])); ++i; break;
      case TSkPath::vLine: poly.push_back(dev(pts[i])); ++i; break;
      case TSkPath::vQuad: {
        TPt s = poly.empty() ? TPt{0, 0} : poly.back();
        TPt c = dev(pts[i]), e = dev(pts[i + 1]);
        FlattenCubic(poly, s, {s.X + 2.0 / 3 * (c.X - s.X), s.Y + 2.0 / 3 * (c.Y - s.Y)},
                     {e.X + 2.0 / 3 * (c.X - e.X), e.Y + 2.0 / 3 * (c.Y - e.Y)}, e);
        i += 2;
        break;
      }
      case TSkPath::vCubic: {
        TPt s = poly.empty() ? TPt{0, 0} : poly.back();
        FlattenCubic(poly, s, dev(pts[i]), dev(pts[i + 1]), dev(pts[i + 2]));
        i += 3;
        break;
      }
      case TSkPath::vClose: {
        TPt start = poly.empty() ? TPt{0, 0} : poly.front();
        closed = true;
        flush();
        poly.push_back(start);  // a following segment starts where the closed one began
        break;
      }
    }
  }
  flush();
  // The path stands in device space; the caller's matrix is back for stroking.
  cairo_restore(cr);
  return true;
}

void TSkCanvas::ApplySource(const TSkPaint& paint) {
  cairo_t* cr = Cr(FCr);
  const ISkShader& sh = paint.Shader();
  if (!sh) {
    SetSourceColor(cr, paint.Color());
    return;
  }
  cairo_pattern_t* p = nullptr;
  if (sh->FKind == TSkShader::skLinear) {
    p = cairo_pattern_create_linear(sh->FCoords[0], sh->FCoords[1], sh->FCoords[2], sh->FCoords[3]);
    AddStops(p, sh->FColors, sh->FPositions);
  } else if (sh->FKind == TSkShader::skConical) {
    p = cairo_pattern_create_radial(sh->FCoords[0], sh->FCoords[1], sh->FCoords[2], sh->FCoords[3], sh->FCoords[4],
                                    sh->FCoords[5]);
    AddStops(p, sh->FColors, sh->FPositions);
  } else {
    p = cairo_pattern_create_for_surface(Surf(sh->FImage->Handle()));
    cairo_pattern_set_filter(p, FilterOf(sh->FSampling));
  }
  cairo_pattern_set_extend(p, ExtendOf(sh->FTileX));
  // A cairo pattern matrix maps from user space to the pattern, the opposite of the shader's local
  // matrix, hence the inversion. A local matrix that cannot be inverted is left out.
  cairo_matrix_t lm = ToCairo(sh->FLocal);
  if (cairo_matrix_invert(&lm) == CAIRO_STATUS_SUCCESS) cairo_pattern_set_matrix(p, &lm);
  cairo_set_source(cr, p);
  // The context holds its own reference after cairo_set_source, so ours can go.
  cairo_pattern_destroy(p);
}

void TSkCanvas::Fill(const TSkPaint& paint, bool evenOdd) {
  cairo_t* cr = Cr(FCr);
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, paint.AntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, OperatorOf(paint.BlendMode()));
  ApplySource(paint);
  // A plain colour already carries its alpha in the source. A pattern does not, so it is painted
  // through the path as a clip with the paint's alpha; the save keeps that clip from outliving the
  // call.
  if (paint.Shader() && paint.AlphaF() < 1) {
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, paint.AlphaF());
    cairo_restore(cr);
    cairo_new_path(cr);
  } else {
    cairo_fill(cr);
  }
  // Puts the operator back to source-over, since this function does not save the context's state.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void TSkCanvas::DrawPath(const ISkPath& path, const TSkPaint& paint) {
  if (!path || path->IsEmpty()) return;
  cairo_t* cr = Cr(FCr);
  const bool evenOdd = path->FillType() == TSkPathFillType::EvenOdd || path->FillType() == TSkPathFillType::InverseEvenOdd;
  if (paint.Style() == TSkPaintStyle::Fill || paint.Style() == TSkPaintStyle::StrokeAndFill) {
    if (SetDevicePath(*path, 0)) Fill(paint, evenOdd);
    // For StrokeAndFill the fill has consumed cairo's path, so the path is put in afresh for the
    // stroke below, this time with a stroke margin.
    if (paint.Style() == TSkPaintStyle::Fill) return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double sx = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  double width = paint.StrokeWidth();
  const bool hairline = width <= 0;
  // How far a stroke can reach from its path, in device pixels: the width times the largest scale
  // of the matrix times the miter limit, plus 2. Width 4 at scale 3 with miter limit 4 gives 50.
  // Any less, and cut ends might show at the surface's edge.
  double marginDev = hairline ? 2 : width * std::max({std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy), sx}) *
                                       std::max(1.0, static_cast<double>(paint.StrokeMiter())) + 2;
  if (!SetDevicePath(*path, std::min(marginDev, 1e7))) return;
  cairo_save(cr);
  if (hairline) {
    cairo_identity_matrix(cr);  // one device pixel
    width = 1;
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, paint.StrokeCap() == TSkStrokeCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : paint.StrokeCap() == TSkStrokeCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                     : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, paint.StrokeJoin() == TSkStrokeJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : paint.StrokeJoin() == TSkStrokeJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                       : CAIRO_LINE_JOIN_MITER);
  // Values below 1 have no meaning for a miter, whose length is at least the line width.
  cairo_set_miter_limit(cr, std::max(1.0f, paint.StrokeMiter()));
  if (const auto& pe = paint.PathEffect()) {
    std::vector<double> d(pe->Intervals().begin(), pe->Intervals().end());
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), pe->Phase());
  }
  cairo_set_antialias(cr, paint.AntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, OperatorOf(paint.BlendMode()));
  if (paint.Shader() && paint.AlphaF() < 1) {
    // Stroking cannot take an alpha of its own, so the stroke is drawn into a group at full
    // strength and the group is painted with the alpha.
    cairo_push_group(cr);
    ApplySource(paint);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, paint.AlphaF());
  } else {
    ApplySource(paint);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  cairo_new_path(cr);
}

void TSkCanvas::DrawRect(const TRectF& r, const TSkPaint& paint) {
  TSkPathBuilder b;
  b.AddRect(r);
  DrawPath(b.Detach(), paint);
}

void TSkCanvas::DrawPaint(const TSkPaint& paint) {
  cairo_t* cr = Cr(FCr);
  cairo_save(cr);
  cairo_set_operator(cr, OperatorOf(paint.BlendMode()));
  ApplySource(paint);
  if (paint.Shader() && paint.AlphaF() < 1) cairo_paint_with_alpha(cr, paint.AlphaF());
  else cairo_paint(cr);
  cairo_restore(cr);
}

// Stamps the mask with the paint's source, x and y being where the path's origin goes. Returns
// false, with nothing drawn, unless the matrix is a pure whole-pixel shift: scaling or a
// fractional offset would resample the finished antialiasing. The caller then draws the path
// itself.
bool TSkCanvas::DrawCoverage(const TSkCoverage& coverage, int32_t x, int32_t y, const TSkPaint& paint) {
  cairo_t* cr = Cr(FCr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
    return false;
  cairo_save(cr);
  cairo_set_operator(cr, OperatorOf(paint.BlendMode()));
  ApplySource(paint);
  cairo_mask_surface(cr, Surf(coverage.FSurface), x + coverage.FLeft, y + coverage.FTop);
  cairo_restore(cr);
  return true;
}

void TSkCanvas::Clear(TAlphaColor color) {
  cairo_t* cr = Cr(FCr);
  cairo_save(cr);
  // Source replaces the pixels, alpha included, so a transparent colour really erases. The current
  // clip still limits the area.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr, color);
  cairo_paint(cr);
  cairo_restore(cr);
}

void TSkCanvas::ClipRect(const TRectF& r, TSkClipOp op, bool antiAlias) {
  TSkPathBuilder b;
  b.AddRect(r);
  cairo_antialias_t saved = cairo_get_antialias(Cr(FCr));
  cairo_set_antialias(Cr(FCr), antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  ClipPath(b.Detach(), op, antiAlias);
  cairo_set_antialias(Cr(FCr), saved);
}

void TSkCanvas::ClipPath(const ISkPath& path, TSkClipOp op, bool antiAlias) {
  cairo_t* cr = Cr(FCr);
  if (!path || !SetDevicePath(*path, 0)) {
    // Nothing to clip to: an empty clip.
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_restore(cr);
    // The clip becomes empty and nothing shows until an enclosing Restore. Leaving the old clip in
    // place would let content through that ought to be hidden.
    cairo_clip(cr);
    return;
  }
  bool evenOdd = path->FillType() == TSkPathFillType::EvenOdd || path->FillType() == TSkPathFillType::InverseEvenOdd;
  if (op == TSkClipOp::Difference) {
    // The surface minus the path: the surface rectangle and the path under even-odd.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Added in device space, beside the path already in place, and one pixel larger than the
    // surface on each side so that no edge pixel is only partly covered.
    cairo_rectangle(cr, -1, -1, FWidth + 2, FHeight + 2);
    cairo_restore(cr);
    evenOdd = true;
  }
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_antialias_t saved = cairo_get_antialias(cr);
  cairo_set_antialias(cr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Intersects with the clip already set, so clips can only shrink until a Restore. The call also
  // consumes the path.
  cairo_clip(cr);
  cairo_set_antialias(cr, saved);
}

TRect TSkCanvas::GetDeviceClipBounds() const {
  cairo_t* cr = Cr(FCr);
  double x0, y0, x1, y1;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_restore(cr);
  // Rounds outwards so partly covered pixels count. The limits at one thousand million keep the
  // casts to 32-bit integers defined when the extents are huge.
  TRect r{static_cast<int32_t>(std::floor(std::max(x0, -1e9))), static_cast<int32_t>(std::floor(std::max(y0, -1e9))),
          static_cast<int32_t>(std::ceil(std::min(x1, 1e9))), static_cast<int32_t>(std::ceil(std::min(y1, 1e9)))};
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, FWidth);
  r.Bottom = std::min(r.Bottom, FHeight);
  if (r.IsEmpty()) r = {};
  return r;
}

TRectF TSkCanvas::GetLocalClipBounds() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(Cr(FCr), &x0, &y0, &x1, &y1);
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

void TSkCanvas::DrawImageRect(const ISkImage& image, const TRectF& src, const TRectF& dst,
                              TSkSamplingOptions sampling, const TSkPaint* paint, TSkSrcRectConstraint constraint) {
  (void)constraint;
  if (!image || src.IsEmpty() || dst.IsEmpty()) return;
  cairo_t* cr = Cr(FCr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(Surf(image->Handle()));
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, src.Left, src.Top);
  // Together these map a destination point back to the source: (p - dst) * scale + src. Drawing
  // source x from 10 to 20 into destination x from 100 to 120 has scale 0.5, so 110 reads from 10
  // * 0.5 + 10 = 15.
  cairo_matrix_scale(&m, src.Width() / dst.Width(), src.Height() / dst.Height());
  cairo_matrix_translate(&m, -dst.Left, -dst.Top);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_filter(p, FilterOf(sampling));
  // Edge pixels repeat outwards, so the image's border is not blended with transparency.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_save(cr);
  cairo_set_operator(cr, OperatorOf(paint ? paint->BlendMode() : TSkBlendMode::SrcOver));
  cairo_set_antialias(cr, paint && !paint->AntiAlias() ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source(cr, p);
  TSkPathBuilder b;
  b.AddRect(dst);
  if (SetDevicePath(*b.Detach(), 0)) {
    double alpha = paint ? paint->AlphaF() : 1.0;
    if (alpha < 1) {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
    } else {
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

// Copies opaque pixels straight into the target, skipping cairo's compositing. True means the
// image needs no further drawing; false means the caller must draw it in the usual way.
bool TSkCanvas::WriteOpaquePixels(const uint8_t* rgba, size_t rowBytes, int32_t width, int32_t height) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (!rgba || width <= 0 || height <= 0 || rowBytes < static_cast<size_t>(width) * 4) return false;
  cairo_t* cr = Cr(FCr);
  cairo_surface_t* target = cairo_get_target(cr);
  // Inside a layer the group target differs from the real target, and writing to the latter would
  // bypass the layer. Vector targets and other pixel formats have no ARGB32 memory to write into.
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (ox != 0 || oy != 0) return false;
  // The unit square onto width × height device pixels at a whole-pixel offset, within the
  // tolerance at which cairo's fixed-point geometry and sampling see the same.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  constexpr double kTol = 1e-4;
  if (!(std::fabs(m.xy) < kTol && std::fabs(m.yx) < kTol && std::fabs(m.xx - width) < 10 * kTol &&
        std::fabs(m.yy - height) < 10 * kTol && std::fabs(m.x0) < kCoordLimit && std::fabs(m.y0) < kCoordLimit))
    return false;
  const double rx = std::round(m.x0), ry = std::round(m.y0);
  if (std::fabs(m.x0 - rx) > kTol || std::fabs(m.y0 - ry) > kTol) return false;
  const auto left = static_cast<int32_t>(rx), top = static_cast<int32_t>(ry);
  // The clip as whole pixels, in device space.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  // Cairo can list the clip only when it consists of whole pixels. An antialiased, curved or
  // multi-part clip goes to ordinary drawing, as does an empty one.
  const bool one = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
  const cairo_rectangle_t c = one ? clips->rectangles[0] : cairo_rectangle_t{};
  cairo_rectangle_list_destroy(clips);
  if (!one) return false;
  const int64_t x0 = std::max<int64_t>({left, static_cast<int64_t>(c.x), 0});
  const int64_t y0 = std::max<int64_t>({top, static_cast<int64_t>(c.y), 0});
  const int64_t x1 = std::min<int64_t>({int64_t{left} + width, static_cast<int64_t>(c.x + c.width),
                                        cairo_image_surface_get_width(target)});
  const int64_t y1 = std::min<int64_t>({int64_t{top} + height, static_cast<int64_t>(c.y + c.height),
                                        cairo_image_surface_get_height(target)});
  // No pixel of the image is visible, so there is nothing left to draw.
  if (x0 >= x1 || y0 >= y1) return true;
  cairo_surface_flush(target);
  uint8_t* data = cairo_image_surface_get_data(target);
  const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(target));
  const auto n = static_cast<size_t>(x1 - x0);
  bool opaque = true;
  // Rows are checked and written one at a time, so rows above a translucent one may already be in
  // place when this returns false. Drawing the image over them is harmless, as they are opaque.
  for (int64_t y = y0; y < y1 && opaque; ++y) {
    const uint8_t* s = rgba + static_cast<size_t>(y - top) * rowBytes + static_cast<size_t>(x0 - left) * 4;
    uint32_t all = 0xFF000000u;
    for (size_t x = 0; x < n; ++x) {
      uint32_t v;
      std::memcpy(&v, s + x * 4, 4);
      // ANDing the pixels keeps the top byte at 0xFF only if each alpha in the row is 255; one
      // pixel at 254 clears a bit.
      all &= v;
    }
    // A row with a pixel that is not opaque is left to the drawing, which blends it.
    if ((all >> 24) != 0xFF) {
      opaque = false;
      break;
    }
    // RGBA bytes to cairo's native-endian ARGB word: red and blue change places.
    uint8_t* d = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4;
    for (size_t x = 0; x < n; ++x) {
      uint32_t v;
      std::memcpy(&v, s + x * 4, 4);
      // Green and alpha stay put. Bytes 11 22 33 FF read as 0xFF332211 and become 0xFF112233.
      v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
      std::memcpy(d + x * 4, &v, 4);
    }
  }
  cairo_surface_mark_dirty_rectangle(target, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(n),
                                     static_cast<int>(y1 - y0));
  return opaque;
}

// Looks at the context's real target, not at an open layer's temporary surface, so the answer
// stays the same inside layers.
bool TSkCanvas::IsVector() const {
  return cairo_surface_get_type(cairo_get_target(Cr(FCr))) != CAIRO_SURFACE_TYPE_IMAGE;
}
