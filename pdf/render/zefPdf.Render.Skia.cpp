#include "pdf/render/zefPdf.Render.Skia.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <list>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// The canvas state saved for the scope and restored however it ends.
class TCanvasSave {
 public:
  explicit TCanvasSave(const ISkCanvas& ACanvas) : FCanvas(ACanvas) { FCanvas->Save(); }
  ~TCanvasSave() { FCanvas->Restore(); }
  TCanvasSave(const TCanvasSave&) = delete;
  TCanvasSave& operator=(const TCanvasSave&) = delete;

 private:
  const ISkCanvas& FCanvas;
};

constexpr int64_t kImageCacheLimit = 268435456;  // bytes of pixel data (256 MiB)

inline uint8_t Channel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(RoundHalfEven(v * 255));
}

// Process-wide cache of images made from decoded bitmaps, keyed by bitmap id.
struct TImageCache {
  std::mutex Lock;
  std::list<int64_t> Order;  // least recently used first
  std::unordered_map<int64_t, std::pair<ISkImage, std::list<int64_t>::iterator>> Images;
  int64_t Bytes = 0;
};

TImageCache& Cache() {
  static TImageCache* cache = new TImageCache();  // lives to the end of the process
  return *cache;
}

// Process-wide cache of the coverage of small filled paths: glyphs, and marks repeated at other
// places. Keyed by the path, the matrix without its translation, the fill rule and the quarter
// pixel the path starts in; a larger path is rendered into the cache when it is seen the second time.
constexpr int32_t kCoverageMaxSide = 256;
constexpr int32_t kCoverageAtOnceSide = 64;
constexpr int32_t kCoverageMaxPoints = 1024;
// Cached shapes are placed on this many steps per pixel.
constexpr int kSubSteps = 8;
constexpr size_t kCoverageCacheBytes = size_t{32} << 20;

struct TCoverageEntry {
  std::vector<TpdfPathVerb> Verbs;
  std::vector<TpdfPoint> Points;
  double M[4] = {};
  uint8_t Sub = 0;
  bool EvenOdd = false;
  ISkCoverage Coverage;
  bool Matches(const TpdfPath& P, const TpdfMatrix& AM, uint8_t ASub, bool AEvenOdd) const {
    return Sub == ASub && EvenOdd == AEvenOdd && M[0] == AM.A && M[1] == AM.B && M[2] == AM.C && M[3] == AM.D &&
           Verbs.size() == static_cast<size_t>(P.VerbCount) && Points.size() == static_cast<size_t>(P.PointCount) &&
           std::equal(Verbs.begin(), Verbs.end(), P.Verbs.begin()) &&
           std::memcmp(Points.data(), P.Points.data(), Points.size() * sizeof(TpdfPoint)) == 0;
  }
};

struct TCoverageCache {
  std::mutex Lock;
  std::unordered_map<uint64_t, TCoverageEntry> Entries;
  size_t Bytes = 0;
};

TCoverageCache& Coverages() {
  static TCoverageCache* cache = new TCoverageCache();  // lives to the end of the process
  return *cache;
}

inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

uint64_t CoverageHash(const TpdfPath& P, const TpdfMatrix& M, uint8_t Sub, bool EvenOdd) {
  uint64_t h = Mix(Sub, EvenOdd ? 1 : 2);
  for (double d : {M.A, M.B, M.C, M.D}) h = Mix(h, std::bit_cast<uint64_t>(d));
  for (int32_t i = 0; i < P.VerbCount; ++i) h = Mix(h, P.Verbs[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < P.PointCount; ++i) {
    h = Mix(h, std::bit_cast<uint64_t>(P.Points[static_cast<size_t>(i)].X));
    h = Mix(h, std::bit_cast<uint64_t>(P.Points[static_cast<size_t>(i)].Y));
  }
  return h;
}

// The image decoder gets our decoder of encoded images when this module is linked in.
const bool kJpegHookInstalled = [] {
  PdfJpegDecoder() = SkiaJpegDecode;
  PdfJpegSampleDecoder() = [](const TBytes& AData, int32_t AColorTransform, int32_t AReduce, TpdfJpegImage& AImage) {
    AImage = TpdfJpegImage();
    return !AData.empty() && SkDecodeJpegSamples(AData, AColorTransform, AReduce, AImage.Samples, AImage.Components,
                                                 AImage.Width, AImage.Height);
  };
  PdfJpegRowDecoder() = [](const TBytes& AData, const TpdfJpegStart& AStart, const TpdfJpegRow& ARow) {
    return !AData.empty() && SkDecodeJpegRows(AData, AStart, ARow);
  };
  return true;
}();

}  // namespace

// ---- conversions ---------------------------------------------------------------------

TAlphaColor RgbaToAlphaColor(const TpdfRGBA& C) {
  return MakeAlphaColor(Channel(C.A), Channel(C.R), Channel(C.G), Channel(C.B));
}

ISkPath PathToSkPath(const TpdfPath& APath, bool AEvenOdd) {
  TSkPathBuilder b;
  int32_t pi = 0;
  for (int32_t i = 0; i < APath.VerbCount; ++i) {
    switch (APath.Verbs[i]) {
      case pvMove:
        b.MoveTo(static_cast<float>(APath.Points[pi].X), static_cast<float>(APath.Points[pi].Y));
        ++pi;
        break;
      case pvLine:
        b.LineTo(static_cast<float>(APath.Points[pi].X), static_cast<float>(APath.Points[pi].Y));
        ++pi;
        break;
      case pvCurve:
        b.CubicTo(static_cast<float>(APath.Points[pi].X), static_cast<float>(APath.Points[pi].Y),
                  static_cast<float>(APath.Points[pi + 1].X), static_cast<float>(APath.Points[pi + 1].Y),
                  static_cast<float>(APath.Points[pi + 2].X), static_cast<float>(APath.Points[pi + 2].Y));
        pi += 3;
        break;
      case pvClose:
        b.Close();
        break;
    }
  }
  b.SetFillType(AEvenOdd ? TSkPathFillType::EvenOdd : TSkPathFillType::Winding);
  return b.Detach();
}

TSkBlendMode SkBlendModeFromName(const std::string& AName) {
  static const std::pair<const char*, TSkBlendMode> kModes[] = {
      {"Multiply", TSkBlendMode::Multiply},     {"Screen", TSkBlendMode::Screen},
      {"Overlay", TSkBlendMode::Overlay},       {"Darken", TSkBlendMode::Darken},
      {"Lighten", TSkBlendMode::Lighten},       {"ColorDodge", TSkBlendMode::ColorDodge},
      {"ColorBurn", TSkBlendMode::ColorBurn},   {"HardLight", TSkBlendMode::HardLight},
      {"SoftLight", TSkBlendMode::SoftLight},   {"Difference", TSkBlendMode::Difference},
      {"Exclusion", TSkBlendMode::Exclusion},   {"Hue", TSkBlendMode::Hue},
      {"Saturation", TSkBlendMode::Saturation}, {"Color", TSkBlendMode::Color},
      {"Luminosity", TSkBlendMode::Luminosity},
  };
  for (const auto& [name, mode] : kModes)
    if (AName == name) return mode;
  return TSkBlendMode::SrcOver;
}

TSkPaint MakeFillPaint(const TpdfRGBA& AColor, const std::string& ABlend) {
  TSkPaint p;
  p.SetAntiAlias(true);
  p.SetColor(RgbaToAlphaColor(AColor));
  if (!ABlend.empty() && ABlend != "Normal" && ABlend != "Compatible") p.SetBlendMode(SkBlendModeFromName(ABlend));
  return p;
}

TMatrix MatrixToSk(const TpdfMatrix& M) {
  TMatrix m;
  m.m11 = static_cast<float>(M.A);
  m.m12 = static_cast<float>(M.B);
  m.m21 = static_cast<float>(M.C);
  m.m22 = static_cast<float>(M.D);
  m.m31 = static_cast<float>(M.E);
  m.m32 = static_cast<float>(M.F);
  return m;
}

ISkImage SkImageFromBitmap(const TpdfBitmap& ABitmap, const TBytes& APixels) {
  if (ABitmap.Width <= 0 || ABitmap.Height <= 0) return nullptr;
  const uint64_t size = static_cast<uint64_t>(ABitmap.Width) * static_cast<uint64_t>(ABitmap.Height) * 4;
  if (APixels.size() < size) return nullptr;
  const bool cacheable = ABitmap.Id > 0 && !ABitmap.IsStencil;
  TImageCache& cache = Cache();
  if (cacheable) {
    std::lock_guard<std::mutex> g(cache.Lock);
    auto it = cache.Images.find(ABitmap.Id);
    if (it != cache.Images.end()) {
      cache.Order.splice(cache.Order.end(), cache.Order, it->second.second);
      return it->second.first;
    }
  }
  ISkImage img = TSkImage::MakeRasterCopy(ABitmap.Width, ABitmap.Height, TSkColorType::RGBA8888,
                                          TSkAlphaType::Unpremul, APixels.data(), static_cast<size_t>(ABitmap.Width) * 4);
  if (!img || !cacheable || size > static_cast<uint64_t>(kImageCacheLimit)) return img;
  std::lock_guard<std::mutex> g(cache.Lock);
  auto old = cache.Images.find(ABitmap.Id);
  if (old != cache.Images.end()) {
    // Another thread stored the same id meanwhile: replace it, counted once.
    cache.Bytes -= static_cast<int64_t>(old->second.first->Width()) * old->second.first->Height() * 4;
    cache.Order.erase(old->second.second);
    cache.Images.erase(old);
  }
  while (cache.Bytes + static_cast<int64_t>(size) > kImageCacheLimit && !cache.Order.empty()) {
    int64_t id = cache.Order.front();
    cache.Order.pop_front();
    auto e = cache.Images.find(id);
    if (e != cache.Images.end()) {
      cache.Bytes -= static_cast<int64_t>(e->second.first->Width()) * e->second.first->Height() * 4;
      cache.Images.erase(e);
    }
  }
  cache.Order.push_back(ABitmap.Id);
  cache.Images[ABitmap.Id] = {img, std::prev(cache.Order.end())};
  cache.Bytes += static_cast<int64_t>(size);
  return img;
}

TBytes PdfSkImagePixels(const ISkImage& Image) {
  if (!Image || Image->Width() <= 0 || Image->Height() <= 0) return {};
  TBytes px(static_cast<size_t>(Image->Width()) * Image->Height() * 4);
  if (!Image->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px.data(),
                         static_cast<size_t>(Image->Width()) * 4, 0, 0, Image->Width(), Image->Height()))
    return {};
  return px;
}

// ---- the device -----------------------------------------------------------------------

TpdfSkiaDevice::TpdfSkiaDevice() : FOwnsSurface(true) {}

TpdfSkiaDevice::TpdfSkiaDevice(ISkCanvas ACanvas) : FCanvas(std::move(ACanvas)), FOwnsSurface(false) {}

TpdfSkiaDevice::~TpdfSkiaDevice() = default;

ISkImage TpdfSkiaDevice::Snapshot() {
  EndPage();
  return FSurface ? FSurface->MakeImageSnapshot() : nullptr;
}

ISkImage TpdfSkiaDevice::TakeImage() {
  EndPage();
  FCaptures.clear();
  FCanvas.reset();
  return TSkSurface::TakeImage(std::move(FSurface));
}

void TpdfSkiaDevice::EndPage() {
  if (!FPageOpen) return;
  FPageOpen = false;
  if (!FSurface || (FBackground >> 24) == 0) return;
  // Back at the page's own canvas and state: the paper goes under everything drawn.
  FCaptures.clear();
  FCanvas = FSurface->Canvas();
  FCanvas->RestoreToCount(0);
  FCanvas->ResetMatrix();
  TSkPaint paper;
  paper.SetColor(FBackground);
  paper.SetBlendMode(TSkBlendMode::DestOver);
  FCanvas->DrawPaint(paper);
}

void TpdfSkiaDevice::PaintWithKnockout(const TSkPaint& APaint, const std::function<void(const TSkPaint&)>& ADraw) {
  if (FKnockout.empty() || !FKnockout.back()) {
    ADraw(APaint);
    return;
  }
  // Erase what earlier objects of the group left under this shape, then add this object.
  TSkPaint erase = APaint;
  erase.SetAlphaF(1);
  erase.SetBlendMode(TSkBlendMode::DestOut);
  ADraw(erase);
  TSkPaint add = APaint;
  if (!add.HasBlendMode()) add.SetBlendMode(TSkBlendMode::Plus);
  ADraw(add);
}

void TpdfSkiaDevice::BeginPage(int32_t AWidthPx, int32_t AHeightPx, const TpdfRGBA& ABackground) {
  EndPage();
  FCaptures.clear();
  FKnockout.clear();
  if (FOwnsSurface) {
    FSurface = TSkSurface::MakeRaster(AWidthPx, AHeightPx, TSkColorType::BGRA8888, TSkAlphaType::Premul);
    if (!FSurface) {
      FCanvas.reset();
      throw EpdfError(Format("Seitenbild mit %d × %d Pixeln ist zu groß (höchstens %d Pixel je Seite).",
                             {AWidthPx, AHeightPx, TSkSurface::kMaxSide}));
    }
    // A new surface is transparent: the content goes straight onto it.
    FCanvas = FSurface->Canvas();
    FBounds = {0, 0, AWidthPx, AHeightPx};
    FBackground = RgbaToAlphaColor(ABackground);
    FPageOpen = true;
    return;
  }
  if (!FCanvas) return;
  FBounds = FCanvas->GetDeviceClipBounds();
  if (ABackground.A > 0) {
    FCanvas->Save();
    FCanvas->ClipRect({0, 0, static_cast<float>(AWidthPx), static_cast<float>(AHeightPx)}, TSkClipOp::Intersect, false);
    TSkPaint p;
    p.SetColor(RgbaToAlphaColor(ABackground));
    p.SetBlendMode(TSkBlendMode::SrcOver);
    FCanvas->DrawPaint(p);
    FCanvas->Restore();
  }
}

void TpdfSkiaDevice::Save() {
  if (FCanvas) FCanvas->Save();
}

void TpdfSkiaDevice::Restore() {
  if (FCanvas) FCanvas->Restore();
}

void TpdfSkiaDevice::ClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) {
  if (!FCanvas) return;
  FCanvas->ClipPath(PathToSkPath(APath.Transformed(AMatrix), AEvenOdd), TSkClipOp::Intersect, true);
}

bool TpdfSkiaDevice::FillCached(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TSkPaint& APaint) {
  if (APath.PointCount > kCoverageMaxPoints) return false;
  const TMatrix cm = FCanvas->GetLocalToDevice();
  if (cm.m11 != 1 || cm.m22 != 1 || cm.m12 != 0 || cm.m21 != 0 || cm.m31 != std::floor(cm.m31) ||
      cm.m32 != std::floor(cm.m32))
    return false;
  const TpdfRect b = APath.Bounds();
  const double w = std::fabs(AMatrix.A) * (b.Right - b.Left) + std::fabs(AMatrix.C) * (b.Top - b.Bottom);
  const double h = std::fabs(AMatrix.B) * (b.Right - b.Left) + std::fabs(AMatrix.D) * (b.Top - b.Bottom);
  if (!(w < kCoverageMaxSide - 2 && h < kCoverageMaxSide - 2) || !std::isfinite(AMatrix.E) || !std::isfinite(AMatrix.F) ||
      std::fabs(AMatrix.E) > 1e6 || std::fabs(AMatrix.F) > 1e6)
    return false;
  // The path lands on whole pixels plus an eighth-pixel step.
  double ix = std::floor(AMatrix.E), iy = std::floor(AMatrix.F);
  int qx = static_cast<int>(std::lround((AMatrix.E - ix) * kSubSteps)),
      qy = static_cast<int>(std::lround((AMatrix.F - iy) * kSubSteps));
  if (qx == kSubSteps) ix += 1, qx = 0;
  if (qy == kSubSteps) iy += 1, qy = 0;
  const uint8_t sub = static_cast<uint8_t>(qx * kSubSteps + qy);
  const uint64_t key = CoverageHash(APath, AMatrix, sub, AEvenOdd);
  TCoverageCache& cache = Coverages();
  ISkCoverage cov;
  bool keep = true;
  {
    std::lock_guard<std::mutex> g(cache.Lock);
    auto it = cache.Entries.find(key);
    if (it == cache.Entries.end()) {
      // First sighting: remembered; larger paths are drawn directly this time.
      const size_t bytes = static_cast<size_t>(APath.VerbCount) + static_cast<size_t>(APath.PointCount) * sizeof(TpdfPoint) + 64;
      if (cache.Bytes + bytes > kCoverageCacheBytes) {
        cache.Entries.clear();
        cache.Bytes = 0;
      }
      TCoverageEntry e;
      e.Verbs.assign(APath.Verbs.begin(), APath.Verbs.begin() + APath.VerbCount);
      e.Points.assign(APath.Points.begin(), APath.Points.begin() + APath.PointCount);
      e.M[0] = AMatrix.A, e.M[1] = AMatrix.B, e.M[2] = AMatrix.C, e.M[3] = AMatrix.D;
      e.Sub = sub;
      e.EvenOdd = AEvenOdd;
      cache.Entries.emplace(key, std::move(e));
      cache.Bytes += bytes;
      // Small curved shapes (glyph outlines) cost about as much to render into the cache as to
      // fill, and mostly come again: cached at once. Plain polygons wait for their second use,
      // but are drawn through a coverage of the same snapped position even now: a first and a
      // later rendering of one page must give the same pixels (the document comparison
      // relies on it).
      keep = w < kCoverageAtOnceSide && h < kCoverageAtOnceSide &&
             std::find(APath.Verbs.begin(), APath.Verbs.begin() + APath.VerbCount, pvCurve) !=
                 APath.Verbs.begin() + APath.VerbCount;
    } else {
      if (!it->second.Matches(APath, AMatrix, sub, AEvenOdd)) return false;
      cov = it->second.Coverage;
    }
  }
  if (!cov) {
    const TpdfMatrix at = TpdfMatrix::Create(AMatrix.A, AMatrix.B, AMatrix.C, AMatrix.D, qx / double(kSubSteps), qy / double(kSubSteps));
    cov = TSkCoverage::Make(*PathToSkPath(APath.Transformed(at), AEvenOdd), kCoverageMaxSide);
    if (!cov) return false;
    std::lock_guard<std::mutex> g(cache.Lock);
    auto it = cache.Entries.find(key);
    if (keep && it != cache.Entries.end() && !it->second.Coverage &&
        cache.Bytes + cov->ByteSize() <= kCoverageCacheBytes) {
      it->second.Coverage = cov;
      cache.Bytes += cov->ByteSize();
    }
  }
  bool drawn = true;
  PaintWithKnockout(APaint, [&](const TSkPaint& p) {
    drawn = FCanvas->DrawCoverage(*cov, static_cast<int32_t>(ix), static_cast<int32_t>(iy), p) && drawn;
  });
  return drawn;
}

void TpdfSkiaDevice::FillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                              const std::string& ABlend) {
  if (!FCanvas || APath.IsEmpty() || !(AColor.A > 0)) return;
  if (FillCached(APath, AMatrix, AEvenOdd, MakeFillPaint(AColor, ABlend))) return;
  ISkPath path = PathToSkPath(APath.Transformed(AMatrix), AEvenOdd);
  PaintWithKnockout(MakeFillPaint(AColor, ABlend), [&](const TSkPaint& p) { FCanvas->DrawPath(path, p); });
}

namespace {

// Stroke adjustment of hairlines: the path in device pixels with the points of its straight
// segments that run along a pixel row or column moved onto the middle of the pixel they lie on
// (the one right of or below a pixel edge), so that a line of one pixel covers that one row or
// column instead of two rows half each. False when no segment runs so.
bool SnapHairline(TpdfPath& ADevice, double AWidth) {
  constexpr double kFlat = 1e-3, kEdge = 1e-4;
  const int32_t n = ADevice.PointCount;
  std::vector<uint8_t> snap(static_cast<size_t>(n), 0);  // bit 0: x, bit 1: y
  bool any = false;
  auto mark = [&](int32_t a, int32_t b) {
    const TpdfPoint &p = ADevice.Points[a], &q = ADevice.Points[b];
    const double dx = std::fabs(q.X - p.X), dy = std::fabs(q.Y - p.Y);
    if (dy <= kFlat && dx > kFlat) snap[a] |= 2, snap[b] |= 2, any = true;
    else if (dx <= kFlat && dy > kFlat) snap[a] |= 1, snap[b] |= 1, any = true;
  };
  int32_t pi = 0, start = -1;
  for (int32_t i = 0; i < ADevice.VerbCount && pi <= n; ++i) {
    switch (ADevice.Verbs[i]) {
      case pvMove:
        start = pi++;
        break;
      case pvLine:
        if (pi > 0 && pi < n) mark(pi - 1, pi);
        ++pi;
        break;
      case pvCurve:
        // A path with curves (a rounded box, a circle) keeps its shape: the other readers adjust
        // only paths of straight lines, and snapped sides beside smooth corners look heavier.
        return false;
      case pvClose:
        if (start >= 0 && pi > 0 && pi - 1 < n && start != pi - 1) mark(pi - 1, start);
        break;
    }
  }
  if (!any) return false;
  // The pixel row or column where the stroke's first edge rounds to, as poppler's stroke
  // adjustment places it: two rules closer than two pixels stay apart where it keeps them so.
  const double lead = 0.5 - AWidth / 2 + kEdge;
  for (int32_t i = 0; i < n; ++i) {
    TpdfPoint& p = ADevice.Points[i];
    if (snap[i] & 1) p.X = std::floor(p.X + lead) + 0.5;
    if (snap[i] & 2) p.Y = std::floor(p.Y + lead) + 0.5;
  }
  return true;
}

}  // namespace

void TpdfSkiaDevice::StrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                                const TpdfRGBA& AColor, const std::string& ABlend) {
  if (!FCanvas || APath.IsEmpty() || !(AColor.A > 0)) return;
  TSkPaint paint = MakeFillPaint(AColor, ABlend);
  paint.SetStyle(TSkPaintStyle::Stroke);
  const double s = std::sqrt(std::fabs(AMatrix.A * AMatrix.D - AMatrix.B * AMatrix.C));
  const double w = AStyle.Width * s;
  // No stroke is thinner than one device pixel: a thinner one that is not adjusted to the pixel
  // grid below (a curve) is that pixel in a shade in proportion to its width, as the other
  // readers antialias it, so that a thin circle is not drawn as heavy as a full pixel. Width 0
  // is the thinnest line the device draws, the full pixel.
  constexpr double kThinnestShade = 0.2;
  paint.SetStrokeWidth(static_cast<float>(s > 0 && w < 1 ? 1 / s : AStyle.Width));
  const auto shadeThin = [&] {
    if (s > 0 && w > 0 && w < 1)
      paint.SetAlphaF(static_cast<float>(std::clamp(AColor.A, 0.0, 1.0) * std::max(w, kThinnestShade)));
  };
  paint.SetStrokeCap(AStyle.Cap == lcRound ? TSkStrokeCap::Round : AStyle.Cap == lcSquare ? TSkStrokeCap::Square
                                                                                          : TSkStrokeCap::Butt);
  paint.SetStrokeJoin(AStyle.Join == ljRound ? TSkStrokeJoin::Round : AStyle.Join == ljBevel ? TSkStrokeJoin::Bevel
                                                                                             : TSkStrokeJoin::Miter);
  paint.SetStrokeMiter(static_cast<float>(std::max(1.0, AStyle.MiterLimit)));
  if (!AStyle.Dash.empty()) {
    double sum = 0;
    std::vector<float> iv;
    for (double d : AStyle.Dash) {
      sum += std::fabs(d);
      iv.push_back(static_cast<float>(std::fabs(d)));
    }
    if (sum > 0 && std::isfinite(sum)) {
      if (iv.size() % 2 != 0) {
        const size_t n = iv.size();
        for (size_t i = 0; i < n; ++i) iv.push_back(iv[i]);
      }
      paint.SetPathEffect(TSkPathEffect::MakeDash(iv, static_cast<float>(AStyle.DashPhase)));
    }
  }
  // A hairline (a device pixel or thinner) drawn as the other readers' stroke adjustment does:
  // rules, frames and underlines cover whole pixel rows and columns, black rather than two
  // half-grey rows. Dashes are measured in device pixels then, exact only under an even scale.
  const double sx = std::hypot(AMatrix.A, AMatrix.B), sy = std::hypot(AMatrix.C, AMatrix.D);
  if (s > 0 && w <= 1 + 1e-9 && (AStyle.Dash.empty() || std::fabs(sx - sy) <= 1e-6 * std::max(sx, sy))) {
    TpdfPath device = APath.Transformed(AMatrix);
    if (SnapHairline(device, std::max(w, 0.0))) {
      paint.SetStrokeWidth(1);
      if (paint.PathEffect()) {
        std::vector<float> iv;
        for (double d : AStyle.Dash) iv.push_back(static_cast<float>(std::fabs(d) * s));
        if (iv.size() % 2 != 0) {
          const size_t k = iv.size();
          for (size_t i = 0; i < k; ++i) iv.push_back(iv[i]);
        }
        paint.SetPathEffect(TSkPathEffect::MakeDash(iv, static_cast<float>(AStyle.DashPhase * s)));
      }
      ISkPath path = PathToSkPath(device, false);
      PaintWithKnockout(paint, [&](const TSkPaint& p) { FCanvas->DrawPath(path, p); });
      return;
    }
  }
  shadeThin();
  ISkPath path = PathToSkPath(APath, false);
  TCanvasSave save(FCanvas);
  FCanvas->Concat(MatrixToSk(AMatrix));
  PaintWithKnockout(paint, [&](const TSkPaint& p) { FCanvas->DrawPath(path, p); });
}

void TpdfSkiaDevice::DrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                               double AAlpha, bool AInterpolate, const std::string& ABlend) {
  if (!FCanvas || TpdfBitmap::IsEmpty(ABitmap)) return;
  TSkPaint paint = MakeFillPaint(AColor, ABlend);
  paint.SetColor(0xFF000000);
  paint.SetAlphaF(static_cast<float>(std::clamp(AAlpha, 0.0, 1.0)));
  const TpdfMatrix m = TpdfMatrix::Create(1, 0, 0, -1, 0, 1).Multiply(AMatrix);
  TCanvasSave save(FCanvas);
  FCanvas->Concat(MatrixToSk(m));
  // A picture placed pixel for pixel over what is there (a scan on its page) is written straight
  // from its decoded pixels: no surface of its own, no blending pass.
  if (!ABitmap.IsStencil && paint.BlendMode() == TSkBlendMode::SrcOver && (paint.Color() >> 24) == 255 &&
      (FKnockout.empty() || !FKnockout.back()) &&
      ABitmap.Pixels->size() >= static_cast<size_t>(ABitmap.Width) * static_cast<size_t>(ABitmap.Height) * 4 &&
      FCanvas->WriteOpaquePixels(ABitmap.Pixels->data(), static_cast<size_t>(ABitmap.Width) * 4, ABitmap.Width,
                                 ABitmap.Height))
    return;
  ISkImage img;
  if (ABitmap.IsStencil) {
    // The stencil's coverage painted in the fill colour; never cached, the colour varies.
    TBytes px = *ABitmap.Pixels;
    const uint8_t r = Channel(AColor.R), g = Channel(AColor.G), b = Channel(AColor.B);
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
    }
    img = SkImageFromBitmap(ABitmap, px);
  } else {
    img = SkImageFromBitmap(ABitmap, *ABitmap.Pixels);
  }
  if (!img) return;
  const double sx = std::hypot(AMatrix.A, AMatrix.B), sy = std::hypot(AMatrix.C, AMatrix.D);
  TSkSamplingOptions sampling;
  if (sx < ABitmap.Width || sy < ABitmap.Height) {
    sampling = {TSkFilterMode::Linear, TSkMipmapMode::Linear};
  } else if (AInterpolate || (sx < 4.0 * ABitmap.Width && sy < 4.0 * ABitmap.Height)) {
    sampling = {TSkFilterMode::Linear, TSkMipmapMode::None};
  } else {
    sampling = {TSkFilterMode::Nearest, TSkMipmapMode::None};  // enlarged pixels stay sharp
  }
  const TRectF src{0, 0, static_cast<float>(img->Width()), static_cast<float>(img->Height())};
  PaintWithKnockout(paint, [&](const TSkPaint& p) {
    FCanvas->DrawImageRect(img, src, {0, 0, 1, 1}, sampling, &p, TSkSrcRectConstraint::Fast);
  });
}

void TpdfSkiaDevice::FillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                                  double AAlpha, const std::string& ABlend) {
  if (!FCanvas || AGradient.Colors.size() < 2 || AGradient.Positions.size() < AGradient.Colors.size()) return;
  std::vector<TAlphaColor> colors;
  std::vector<float> pos;
  for (size_t i = 0; i < AGradient.Colors.size(); ++i) {
    colors.push_back(RgbaToAlphaColor(AGradient.Colors[i]));
    pos.push_back(static_cast<float>(AGradient.Positions[i]));
  }
  TSkTileMode mode = TSkTileMode::Clamp;
  if (AGradient.ExtendStart && !AGradient.ExtendEnd) {
    colors.push_back(colors.back() & 0x00FFFFFF);
    pos.push_back(1.0f);
  } else if (!AGradient.ExtendStart && AGradient.ExtendEnd) {
    colors.insert(colors.begin(), colors.front() & 0x00FFFFFF);
    pos.insert(pos.begin(), 0.0f);
  } else if (!AGradient.ExtendStart && !AGradient.ExtendEnd) {
    mode = TSkTileMode::Decal;
  }
  const double* c = AGradient.Coords;
  ISkShader shader;
  if (AGradient.Kind == gkAxial)
    shader = TSkShader::MakeLinearGradient({static_cast<float>(c[0]), static_cast<float>(c[1])},
                                           {static_cast<float>(c[2]), static_cast<float>(c[3])}, colors, pos, mode);
  else
    shader = TSkShader::MakeTwoPointConicalGradient({static_cast<float>(c[0]), static_cast<float>(c[1])},
                                                    static_cast<float>(c[2]),
                                                    {static_cast<float>(c[3]), static_cast<float>(c[4])},
                                                    static_cast<float>(c[5]), colors, pos, mode);
  if (!shader) return;
  TSkPaint paint = MakeFillPaint({0, 0, 0, 1}, ABlend);
  paint.SetShader(shader);
  paint.SetAlphaF(static_cast<float>(std::clamp(AAlpha, 0.0, 1.0)));
  ISkPath path = PathToSkPath(APath, false);
  TCanvasSave save(FCanvas);
  FCanvas->Concat(MatrixToSk(AMatrix));
  PaintWithKnockout(paint, [&](const TSkPaint& p) { FCanvas->DrawPath(path, p); });
}

void TpdfSkiaDevice::BeginGroup(double AAlpha, const std::string& ABlend, bool AKnockout) {
  if (!FCanvas) return;
  TSkPaint p = MakeFillPaint({0, 0, 0, 1}, ABlend);
  p.SetAlphaF(static_cast<float>(std::clamp(AAlpha, 0.0, 1.0)));
  // A group is one object of a knockout group around it: its result replaces what the
  // group's earlier objects left under it.
  if (!FKnockout.empty() && FKnockout.back()) FCanvas->SaveKnockoutLayer(&p);
  else FCanvas->SaveLayer(&p);
  FKnockout.push_back(AKnockout);
}

void TpdfSkiaDevice::EndGroup() {
  if (FCanvas) FCanvas->Restore();
  if (!FKnockout.empty()) FKnockout.pop_back();
}

TpdfRect TpdfSkiaDevice::ClipBounds() {
  if (!FCanvas) return TpdfDevice::ClipBounds();
  TRectF r = FCanvas->GetLocalClipBounds();
  return TpdfRect::Create(r.Left, r.Top, r.Right, r.Bottom);
}

void TpdfSkiaDevice::BeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop) {
  if (!FCanvas) return;
  TMaskCapture cap;
  cap.Canvas = FCanvas;
  cap.Bounds = FBounds;
  // Only the clipped area is captured (the renderer clips to the mask group's box first); the
  // rest of the mask keeps its backdrop value.
  const TRect clip = FCanvas->GetDeviceClipBounds();
  cap.MaskBounds = {std::max(FBounds.Left, clip.Left), std::max(FBounds.Top, clip.Top),
                    std::min(FBounds.Right, clip.Right), std::min(FBounds.Bottom, clip.Bottom)};
  if (cap.MaskBounds.IsEmpty()) cap.MaskBounds = {FBounds.Left, FBounds.Top, FBounds.Left + 1, FBounds.Top + 1};
  cap.Luminosity = ALuminosity;
  const double w = std::max(1, cap.MaskBounds.Width()), h = std::max(1, cap.MaskBounds.Height());
  // bounded: w and h are doubles
  if (w * h > kMaxMaskPixels) cap.Scale = static_cast<float>(std::sqrt(kMaxMaskPixels / (w * h)));
  const int32_t mw = std::max(1, static_cast<int32_t>(std::ceil(w * cap.Scale)));
  const int32_t mh = std::max(1, static_cast<int32_t>(std::ceil(h * cap.Scale)));
  cap.Surface = TSkSurface::MakeRaster(mw, mh, TSkColorType::BGRA8888, TSkAlphaType::Premul);
  if (!cap.Surface) throw EpdfError("Maskenfläche kann nicht angelegt werden.");
  TpdfRGBA backdrop = ABackdrop;
  backdrop.A = 1;
  cap.Backdrop = ALuminosity ? RgbaToAlphaColor(backdrop) : 0x00000000;
  cap.Surface->Canvas()->Clear(cap.Backdrop);
  TMatrix base = FCanvas->GetLocalToDevice() *
                 TMatrix::CreateTranslation(static_cast<float>(-cap.MaskBounds.Left),
                                            static_cast<float>(-cap.MaskBounds.Top)) *
                 TMatrix::CreateScaling(cap.Scale, cap.Scale);
  cap.Surface->Canvas()->SetMatrix(base);
  FCaptures.push_back(cap);
  FKnockout.push_back(false);
  FCanvas = cap.Surface->Canvas();
  FBounds = {0, 0, mw, mh};
}

namespace {

// The luminosity of a colour, 0.3 R + 0.59 G + 0.11 B, rounded half to even, in integers.
inline int MaskLuminosity(int R, int G, int B) {
  const int s = 30 * R + 59 * G + 11 * B;
  const int q = s / 100, r = s % 100;
  return q + ((r > 50 || (r == 50 && (q & 1))) ? 1 : 0);
}

}  // namespace

TpdfSoftMask TpdfSkiaDevice::EndSoftMask(const TBytes& ATransfer) {
  if (FCaptures.empty()) return nullptr;
  TMaskCapture cap = FCaptures.back();
  FCaptures.pop_back();
  if (!FKnockout.empty()) FKnockout.pop_back();
  FCanvas = cap.Canvas;
  FBounds = cap.Bounds;
  const int32_t mw = cap.Surface->Width(), mh = cap.Surface->Height();
  // The mask value of every pixel goes into its own alpha, in place: one buffer, no copies.
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = ATransfer.size() == 256 ? ATransfer[static_cast<size_t>(i)] : static_cast<uint8_t>(i);
  const int backdrop = cap.Luminosity ? MaskLuminosity(static_cast<int>(cap.Backdrop >> 16 & 0xFF),
                                                       static_cast<int>(cap.Backdrop >> 8 & 0xFF),
                                                       static_cast<int>(cap.Backdrop & 0xFF))
                                      : 0;
  const uint8_t outside = map[backdrop];
  uint8_t* px = cap.Surface->MapPixels();
  if (!px) return nullptr;
  const auto stride = static_cast<size_t>(cap.Surface->Stride());
  int32_t left = mw, top = mh, right = -1, bottom = -1;
  for (int32_t y = 0; y < mh; ++y) {
    uint8_t* row = px + stride * static_cast<size_t>(y);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < mw; ++x) {
      uint8_t* p = row + 4 * static_cast<size_t>(x);  // B, G, R, A premultiplied
      int v;
      if (cap.Luminosity) {
        const int a = p[3];
        if (a == 255) {
          v = MaskLuminosity(p[2], p[1], p[0]);
        } else if (a == 0) {
          v = 0;
        } else {
          auto un = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
          v = MaskLuminosity(un(p[2]), un(p[1]), un(p[0]));
        }
      } else {
        v = p[3];
      }
      const uint8_t m = map[v];
      p[0] = p[1] = p[2] = 0;
      p[3] = m;
      if (m != outside) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first >= 0) {
      left = std::min(left, first);
      right = std::max(right, last);
      if (top > y) top = y;
      bottom = y;
    }
  }
  cap.Surface->UnmapPixels();
  auto mask = std::make_shared<TSkSoftMask>();
  mask->Bounds = cap.MaskBounds;
  mask->Scale = cap.Scale;
  mask->Outside = outside;
  if (right < 0) return mask;  // the same value everywhere: no image at all
  ISkImage whole = TSkSurface::TakeImage(std::move(cap.Surface));
  if (!whole) return nullptr;
  // Only the part that differs is kept (with a pixel of the outside value around it, for the
  // filtering at its edge): a page of small masks holds small images.
  const TRect part{std::max(0, left - 1), std::max(0, top - 1), std::min(mw, right + 2), std::min(mh, bottom + 2)};
  left = part.Left;
  top = part.Top;
  if (static_cast<int64_t>(part.Width()) * part.Height() * 4 < static_cast<int64_t>(mw) * mh * 3) {
    mask->Image = whole->MakeSubset(part);
    if (!mask->Image) return nullptr;
    mask->CropX = left;
    mask->CropY = top;
  } else {
    mask->Image = std::move(whole);
  }
  return mask;
}

void TpdfSkiaDevice::BeginMasked(const TpdfSoftMask& AMask, const std::string& ABlend) {
  (void)AMask;
  if (!FCanvas) return;
  TSkPaint p = MakeFillPaint({0, 0, 0, 1}, ABlend);
  FCanvas->SaveLayer(p.HasBlendMode() ? &p : nullptr);
  FKnockout.push_back(false);
}

void TpdfSkiaDevice::EndMasked(const TpdfSoftMask& AMask) {
  if (!FKnockout.empty()) FKnockout.pop_back();
  if (!FCanvas) return;
  auto* mask = dynamic_cast<TSkSoftMask*>(AMask.get());
  if (mask) {
    FCanvas->Save();
    FCanvas->ResetMatrix();
    const float inv = 1 / mask->Scale;
    const float ox = static_cast<float>(mask->Bounds.Left) + static_cast<float>(mask->CropX) * inv;
    const float oy = static_cast<float>(mask->Bounds.Top) + static_cast<float>(mask->CropY) * inv;
    TRectF part{ox, oy, ox, oy};
    if (mask->Image) {
      part.Right = ox + static_cast<float>(mask->Image->Width()) * inv;
      part.Bottom = oy + static_cast<float>(mask->Image->Height()) * inv;
      FCanvas->Save();
      FCanvas->ClipRect(part);
      TMatrix local = TMatrix::CreateScaling(inv, inv) * TMatrix::CreateTranslation(ox, oy);
      TSkPaint p;
      p.SetShader(TSkShader::MakeImage(mask->Image, TSkTileMode::Decal, TSkTileMode::Decal,
                                       {TSkFilterMode::Linear, TSkMipmapMode::None}, &local));
      p.SetBlendMode(TSkBlendMode::DestIn);
      FCanvas->DrawPaint(p);
      FCanvas->Restore();
    }
    // Everywhere else the mask has its one outside value.
    if (mask->Outside != 255) {
      if (mask->Image) FCanvas->ClipRect(part, TSkClipOp::Difference);
      TSkPaint p;
      p.SetColor(static_cast<TAlphaColor>(mask->Outside) << 24);
      p.SetBlendMode(TSkBlendMode::DestIn);
      FCanvas->DrawPaint(p);
    }
    FCanvas->Restore();
  }
  FCanvas->Restore();
}

// ---- entry points ---------------------------------------------------------------------

ISkImage PdfRenderPageImage(TpdfRenderer* Renderer, int32_t PageIndex, const TpdfRenderOptions& Options) {
  TpdfSkiaDevice device;
  Renderer->Render(Renderer->Document()->GetPage(PageIndex), &device, Options);
  return device.TakeImage();
}

ISkImage PdfRenderPageRect(TpdfRenderer* Renderer, int32_t PageIndex, const TpdfRenderOptions& Options,
                           const TRect& ARect) {
  TpdfPage* page = Renderer->Document()->GetPage(PageIndex);
  int32_t w = 0, h = 0;
  Renderer->PageSize(page, Options, w, h);
  const TRect r{std::max(0, ARect.Left), std::max(0, ARect.Top), std::min(w, ARect.Right), std::min(h, ARect.Bottom)};
  if (r.IsEmpty()) return nullptr;
  TpdfSkiaDevice device;
  device.BeginPage(r.Width(), r.Height(), Options.Background);
  const TpdfMatrix m = Renderer->PageMatrix(page, Options).Multiply(TpdfMatrix::Translate(-r.Left, -r.Top));
  Renderer->RenderContent(page, &device, m, Options);
  device.EndPage();
  return device.TakeImage();
}

ISkImage PdfRenderPageToImage(TpdfDocument* Document, int32_t PageIndex, std::vector<std::string>* Warnings,
                              double Scale) {
  TpdfRenderer renderer(Document);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = Scale;
  // The warnings are handed out however the rendering ends.
  struct THandOut {
    TpdfRenderer& R;
    std::vector<std::string>* To;
    ~THandOut() {
      if (To) To->insert(To->end(), R.Warnings().begin(), R.Warnings().end());
    }
  } handOut{renderer, Warnings};
  return PdfRenderPageImage(&renderer, PageIndex, o);
}

TBytes PdfSkImageEncode(const ISkImage& Image, bool Jpeg, int32_t Quality) {
  if (!Image) return {};
  return Image->Encode(Jpeg ? TSkEncodedImageFormat::JPEG : TSkEncodedImageFormat::PNG, Jpeg ? Quality : 80);
}

void PdfSkImageSavePng(const ISkImage& Image, const std::string& FileName) {
  if (!Image) return;
  TBytes png = PdfSkImageEncode(Image, false, 80);
  if (png.empty()) throw EpdfError("Bild kann nicht als PNG kodiert werden.");
  // A failure to write is reported, so that no caller believes in a file that is not there.
  WriteAllBytes(FileName, png);
}

TpdfPlateRaster PdfSkiaPlateRaster(TpdfDocument* ADocument, const TBytes& AProfile) {
  return [ADocument, AProfile](int32_t PageIndex, const std::string& InkName, bool SpotsToProcess, int32_t& Width,
                               int32_t& Height, double Dpi) -> TBytes {
    Width = Height = 0;
    std::unique_ptr<TpdfIccReverse> reverse;
    if (!AProfile.empty()) {
      try {
        auto prof = TpdfIccProfile::Load(AProfile);
        if (prof && prof->ColorSpace() == "CMYK" && prof->CanFromXYZ())
          reverse = std::make_unique<TpdfIccReverse>(std::move(prof));
      } catch (const Exception&) {
        reverse.reset();  // an unreadable output intent is not used
      }
    }
    TpdfRenderer renderer(ADocument);
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = Dpi / 72;
    o.ForPrint = true;
    ISkImage img;
    {
      struct TPlateMode {
        TPlateMode(const std::string& AInk, bool ASpots, TpdfIccReverse* AReverse) {
          PdfBeginPlateMode(AInk, ASpots, AReverse);
        }
        ~TPlateMode() { PdfEndPlateMode(); }
      } plate(InkName, SpotsToProcess, reverse.get());
      img = PdfRenderPageImage(&renderer, PageIndex, o);
    }
    TBytes px = PdfSkImagePixels(img);
    if (px.empty()) return {};
    Width = img->Width();
    Height = img->Height();
    TBytes plate(static_cast<size_t>(Width) * Height);
    for (size_t i = 0; i < plate.size(); ++i) plate[i] = static_cast<uint8_t>(255 - px[i * 4]);
    return plate;
  };
}

TpdfRegionRenderer PdfSkiaRegionRenderer(TpdfDocument* ADocument) {
  struct TState {
    ISkImage Image;
    int32_t Dpi = 0;
    int32_t Page = -1;
  };
  auto state = std::make_shared<TState>();
  return [ADocument, state](int32_t PageIndex, const TpdfRect& Rect, int32_t Dpi) -> TBytes {
    if (PageIndex != state->Page || Dpi != state->Dpi || !state->Image) {
      state->Image = PdfRenderPageToImage(ADocument, PageIndex, nullptr, Dpi / 72.0);
      state->Page = PageIndex;
      state->Dpi = Dpi;
    }
    if (!state->Image) return {};
    if (Rect.Width() <= 0 || Rect.Height() <= 0) return PdfSkImageEncode(state->Image, false, 80);
    // The region is given in unrotated page space; the page matrix turns it with the page.
    TpdfRenderer renderer(ADocument);
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = Dpi / 72.0;
    TpdfRect px = renderer.PageMatrix(ADocument->GetPage(PageIndex), o).ApplyRect(Rect);
    TRect r{static_cast<int32_t>(std::floor(px.Left)), static_cast<int32_t>(std::floor(px.Bottom)),
            static_cast<int32_t>(std::ceil(px.Right)), static_cast<int32_t>(std::ceil(px.Top))};
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, state->Image->Width());
    r.Bottom = std::min(r.Bottom, state->Image->Height());
    if (r.IsEmpty()) return {};
    return PdfSkImageEncode(state->Image->MakeSubset(r), false, 80);
  };
}

bool SkiaJpegDecode(const TBytes& Data, TpdfBitmap& Bitmap, int32_t AReduce) {
  Bitmap = TpdfBitmap();
  if (Data.empty()) return false;
  TBytes px;
  int32_t w = 0, h = 0;
  if (!SkDecodeJpegRgba(Data, px, w, h, AReduce)) return false;
  Bitmap.Width = w;
  Bitmap.Height = h;
  Bitmap.Pixels = std::make_shared<const TBytes>(std::move(px));
  return true;
}
