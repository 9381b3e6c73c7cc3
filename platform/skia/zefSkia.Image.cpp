#include "platform/skia/zefSkia.Image.h"
#include "platform/rtl/zefRtl.Checked.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Decoded images larger than this are refused (hostile headers declare huge sizes).
constexpr uint64_t kMaxPixels = 120000000;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && CheckedProduct({w, h}, kMaxPixels); }

std::atomic<size_t> GPixbufLoads{0};

ISkImage FromRgba(const uint8_t* px, int w, int h, size_t stride, int channels) {
  if (channels == 4) return TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, stride);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = px + y * stride + x * channels;
      uint8_t* d = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  return TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                  static_cast<size_t>(w) * 4);
}

ISkImage DecodeWebp(std::span<const uint8_t> d) {
  int w = 0, h = 0;
  if (!WebPGetInfo(d.data(), d.size(), &w, &h) || !SizeOk(w, h)) return nullptr;
  uint8_t* px = WebPDecodeRGBA(d.data(), d.size(), &w, &h);
  if (!px) return nullptr;
  ISkImage img = FromRgba(px, w, h, static_cast<size_t>(w) * 4, 4);
  WebPFree(px);
  return img;
}

ISkImage DecodePixbuf(std::span<const uint8_t> d, const char* type) {
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &err);
  if (!loader) {
    if (err) g_error_free(err);
    return nullptr;
  }
  ++GPixbufLoads;
  ISkImage img;
  const bool ok = gdk_pixbuf_loader_write(loader, d.data(), d.size(), &err);
  if (err) g_clear_error(&err);
  const bool closed = gdk_pixbuf_loader_close(loader, &err);
  if (err) g_clear_error(&err);
  GdkPixbuf* pb = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  const int w = pb ? gdk_pixbuf_get_width(pb) : 0, h = pb ? gdk_pixbuf_get_height(pb) : 0;
  if (pb && gdk_pixbuf_get_bits_per_sample(pb) == 8 && SizeOk(w, h)) {
    const int ch = gdk_pixbuf_get_n_channels(pb);
    const int64_t stride = gdk_pixbuf_get_rowstride(pb);
    // The rows are read as (h - 1) strides plus one packed row: the pixbuf must hold them.
    int64_t rows = 0, need = 0;
    if ((ch == 3 || ch == 4) && CheckedMul(int64_t(h) - 1, stride, rows) &&
        CheckedAdd(rows, int64_t(w) * ch, need) && stride >= int64_t(w) * ch &&
        need <= static_cast<int64_t>(gdk_pixbuf_get_byte_length(pb)))
      img = FromRgba(gdk_pixbuf_read_pixels(pb), w, h, static_cast<size_t>(stride), ch);
  }
  g_object_unref(loader);
  return img;
}

// The BMP header against what the data holds: a positive width, a depth gdk-pixbuf reads, and
// for uncompressed pixels the rows themselves, of which the last may lack its padding. gdk-pixbuf
// accepts a file cut short and gives the whole declared size: 118 bytes that claimed 10,000 x
// 12,000 pixels came out as half a gigabyte of black, copied once more for the image.
bool BmpHeaderOk(std::span<const uint8_t> d) {
  if (d.size() < 26) return false;
  const uint32_t hdr = Le32(&d[14]);
  // gdk-pixbuf grows its buffer to the header size given before it checks it (35 bytes asked
  // for 4 GiB): no header is longer than the 124 bytes of the fifth version, and it lies in the data.
  if (hdr > 124 || 14 + int64_t{hdr} > static_cast<int64_t>(d.size())) return false;
  int64_t w, h, bits;
  uint32_t compression = 0;
  if (hdr == 12) {
    w = Le16(&d[18]);
    h = Le16(&d[20]);
    bits = Le16(&d[24]);
  } else {
    if (hdr < 16 || d.size() < 34) return false;
    // Only the height is signed (negative: top-down rows); a width of 2^32 - 1 is not -1.
    w = static_cast<int32_t>(Le32(&d[18]));
    h = std::llabs(static_cast<int64_t>(static_cast<int32_t>(Le32(&d[22]))));
    bits = Le16(&d[28]);
    if (hdr > 16) compression = Le32(&d[30]);
  }
  if (!SizeOk(w, h)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // The colour table the header announces: gdk-pixbuf reserves it as given (0xFFFFFFFF colours
  // asked for 16 GiB), so it must fit the depth and lie within the data.
  if (hdr >= 40 && d.size() >= 50) {
    const int64_t colours = Le32(&d[46]);
    if (colours > (bits <= 8 ? (int64_t{1} << bits) : 256) || 14 + int64_t(hdr) + 4 * colours > int64_t(d.size()))
      return false;
  }
  if (compression == 1 || compression == 2) return true;  // run-length data: any length may do
  if (compression != 0 && compression != 3) return false;  // JPEG, PNG and others gdk-pixbuf lacks
  const std::optional<int64_t> row = CheckedRowBytes(w, 1, bits, INT32_MAX);
  int64_t full = 0, need = 0;
  if (!row || !CheckedMul((*row + 3) / 4 * 4, h - 1, full) || !CheckedAdd(full, *row, need)) return false;
  const int64_t start = std::max<int64_t>(Le32(&d[10]), 14 + int64_t(hdr));
  return start <= static_cast<int64_t>(d.size()) && need <= static_cast<int64_t>(d.size()) - start;
}

// The bytes of a GIF up to the end of its first image, followed by a trailer: only that frame
// is shown, and gdk-pixbuf would otherwise build every frame of an animation. Empty when the
// first image is larger than the decoder allows or there is none; the bytes as they are when
// the blocks cannot be followed (gdk-pixbuf then judges them).
std::vector<uint8_t> GifFirstFrame(std::span<const uint8_t> d) {
  const std::vector<uint8_t> asIs(d.begin(), d.end());
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3 * (size_t(2) << (d[10] & 7));
  const auto skipSubBlocks = [&]() {
    while (pos < d.size()) {
      const size_t n = d[pos];
      pos += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  while (pos < d.size()) {
    if (d[pos] == 0x21) {
      pos += 2;
      if (!skipSubBlocks()) return asIs;
    } else if (d[pos] == 0x2C) {
      if (d.size() - pos < 10) return asIs;
      if (!SizeOk(Le16(&d[pos + 5]), Le16(&d[pos + 7]))) return {};
      const uint8_t flags = d[pos + 9];
      pos += 10;
      if (flags & 0x80) pos += 3 * (size_t(2) << (flags & 7));
      ++pos;  // the LZW code size
      if (!skipSubBlocks()) return asIs;
      std::vector<uint8_t> first(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(pos));
      first.push_back(0x3B);
      return first;
    } else if (d[pos] == 0x3B) {
      return {};
    } else {
      return asIs;
    }
  }
  return asIs;
}

void FreeBytes(void* p) { delete static_cast<std::vector<uint8_t>*>(p); }

}  // namespace

namespace {

ISkImage Decode(std::span<const uint8_t> d);

// Equal bytes give equal identities: a PDF embeds a picture repeated on many pages once.
void SetUniqueId(const ISkImage& img, std::span<const uint8_t> d) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : d) h = (h ^ b) * 1099511628211ull;
  const std::string id = "zef-" + std::to_string(h) + "-" + std::to_string(d.size());
  auto* copy = new std::vector<uint8_t>(id.begin(), id.end());
  cairo_surface_set_mime_data(static_cast<cairo_surface_t*>(img->Handle()), CAIRO_MIME_TYPE_UNIQUE_ID, copy->data(),
                              copy->size(), FreeBytes, copy);
}

}  // namespace

ISkImage SkDecodeImage(std::span<const uint8_t> d) {
  ISkImage img = Decode(d);
  if (img) SetUniqueId(img, d);
  return img;
}

namespace {

ISkImage Decode(std::span<const uint8_t> d) {
  if (d.size() < 12) return nullptr;
  if (d[0] == 'R' && d[1] == 'I' && d[8] == 'W' && d[9] == 'E') return DecodeWebp(d);
  if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F') {
    // The logical screen, and the first frame's own size, bound what is decoded.
    if (!SizeOk(Le16(&d[6]), Le16(&d[8]))) return nullptr;
    const std::vector<uint8_t> first = GifFirstFrame(d);
    if (first.empty()) return nullptr;
    return DecodePixbuf(first, "gif");
  }
  if (d[0] == 'B' && d[1] == 'M') {
    if (!BmpHeaderOk(d)) return nullptr;
    return DecodePixbuf(d, "bmp");
  }
  ISkImage img = TSkImage::MakeFromEncoded(d);
  if (img && d[0] == 0xFF && d[1] == 0xD8) {
    auto* copy = new std::vector<uint8_t>(d.begin(), d.end());
    cairo_surface_set_mime_data(static_cast<cairo_surface_t*>(img->Handle()), CAIRO_MIME_TYPE_JPEG, copy->data(),
                                copy->size(), FreeBytes, copy);
  }
  return img;
}

}  // namespace

size_t zef::skia::detail::PixbufLoads() { return GPixbufLoads.load(); }

float TSkCubicResampler::Weight(float x) const {
  x = std::fabs(x);
  if (x < 1)
    return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  return 0;
}

namespace {

// Weights of the output samples along one axis: for output pixel i (device position o0 + i),
// taps from source index First[i] on.
struct TAxis {
  std::vector<int32_t> First;
  std::vector<int32_t> Count;
  std::vector<float> Weights;  // Count[i] weights per output pixel, in order
  int32_t MaxTaps = 0;
};

TAxis MakeAxis(int32_t outFrom, int32_t outCount, double d0, double d1, int32_t srcSize, TSkCubicResampler cubic) {
  TAxis a;
  const double scale = srcSize / (d1 - d0);        // source pixels per device pixel
  const double support = 2 * std::max(1.0, scale);  // widened when shrinking
  const double k = 1 / std::max(1.0, scale);
  a.First.resize(outCount);
  a.Count.resize(outCount);
  for (int32_t i = 0; i < outCount; ++i) {
    const double center = (outFrom + i + 0.5 - d0) * scale - 0.5;
    const int32_t lo = static_cast<int32_t>(std::floor(center - support)) + 1;
    const int32_t hi = static_cast<int32_t>(std::floor(center + support));
    a.First[i] = lo;
    a.Count[i] = hi - lo + 1;
    double sum = 0;
    const size_t at = a.Weights.size();
    for (int32_t s = lo; s <= hi; ++s) {
      const float w = cubic.Weight(static_cast<float>((s - center) * k));
      a.Weights.push_back(w);
      sum += w;
    }
    if (sum != 0)
      for (size_t j = at; j < a.Weights.size(); ++j) a.Weights[j] = static_cast<float>(a.Weights[j] / sum);
  }
  return a;
}

}  // namespace

void SkDrawImageCubic(TSkCanvas& ACanvas, const ISkImage& AImage, const TRectF& ADst, TSkCubicResampler ACubic,
                      float AAlpha) {
  if (!AImage || ADst.IsEmpty() || !(AAlpha > 0)) return;
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  const TRectF src{0, 0, static_cast<float>(AImage->Width()), static_cast<float>(AImage->Height())};
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  TSkPaint paint;
  paint.SetAntiAlias(true);
  paint.SetAlphaF(std::min(1.0f, AAlpha));
  if (ACanvas.IsVector()) {
    // The image goes in once with its own pixels (a JPEG with its bytes); the reader scales it.
    cairo_save(cr);
    cairo_translate(cr, ADst.Left, ADst.Top);
    cairo_scale(cr, ADst.Width() / src.Right, ADst.Height() / src.Bottom);
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(AImage->Handle()), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, src.Right, src.Bottom);
    cairo_clip(cr);
    if (AAlpha >= 1) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, AAlpha);
    cairo_restore(cr);
    return;
  }
  if (m.xy != 0 || m.yx != 0) {
    ACanvas.DrawImageRect(AImage, src, ADst, {TSkFilterMode::Linear, TSkMipmapMode::None}, &paint);
    return;
  }
  double dx0 = m.xx * ADst.Left + m.x0, dx1 = m.xx * ADst.Right + m.x0;
  double dy0 = m.yy * ADst.Top + m.y0, dy1 = m.yy * ADst.Bottom + m.y0;
  const bool flipX = dx1 < dx0, flipY = dy1 < dy0;
  if (flipX) std::swap(dx0, dx1);
  if (flipY) std::swap(dy0, dy1);
  const TRect clip = ACanvas.GetDeviceClipBounds();
  const int32_t ox0 = std::max<int32_t>(clip.Left, static_cast<int32_t>(std::floor(std::max(dx0, -1e9))));
  const int32_t oy0 = std::max<int32_t>(clip.Top, static_cast<int32_t>(std::floor(std::max(dy0, -1e9))));
  const int32_t ox1 = std::min<int32_t>(clip.Right, static_cast<int32_t>(std::ceil(std::min(dx1, 1e9))));
  const int32_t oy1 = std::min<int32_t>(clip.Bottom, static_cast<int32_t>(std::ceil(std::min(dy1, 1e9))));
  if (ox1 <= ox0 || oy1 <= oy0 || dx1 - dx0 < 1e-6 || dy1 - dy0 < 1e-6) return;
  const int32_t ow = ox1 - ox0, oh = oy1 - oy0, sw = AImage->Width(), sh = AImage->Height();
  std::vector<uint8_t> srcPx(static_cast<size_t>(sw) * sh * 4);
  if (!AImage->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, srcPx.data(), static_cast<size_t>(sw) * 4, 0,
                          0, sw, sh))
    return;
  TAxis ax = MakeAxis(ox0, ow, dx0, dx1, sw, ACubic), ay = MakeAxis(oy0, oh, dy0, dy1, sh, ACubic);
  // Horizontal pass over every source row, then vertical; edges repeat outwards.
  std::vector<float> mid(static_cast<size_t>(ow) * sh * 4);
  std::vector<size_t> xAt(static_cast<size_t>(ow) + 1, 0);
  for (int32_t j = 0; j < ow; ++j) xAt[j + 1] = xAt[j] + static_cast<size_t>(ax.Count[j]);
  for (int32_t y = 0; y < sh; ++y) {
    const uint8_t* row = &srcPx[static_cast<size_t>(y) * sw * 4];
    for (int32_t x = 0; x < ow; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const int32_t xi = flipX ? ow - 1 - x : x;
      const size_t wAt = xAt[xi];
      for (int32_t t = 0; t < ax.Count[xi]; ++t) {
        const int32_t s = std::clamp(ax.First[xi] + t, 0, sw - 1);
        const float w = ax.Weights[wAt + t];
        for (int c = 0; c < 4; ++c) acc[c] += w * row[s * 4 + c];
      }
      float* o = &mid[(static_cast<size_t>(y) * ow + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = acc[c];
    }
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return;
  }
  cairo_surface_flush(out);
  uint8_t* dst = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  std::vector<size_t> yAt(static_cast<size_t>(oh) + 1, 0);
  for (int32_t j = 0; j < oh; ++j) yAt[j + 1] = yAt[j] + static_cast<size_t>(ay.Count[j]);
  for (int32_t y = 0; y < oh; ++y) {
    const int32_t yi = flipY ? oh - 1 - y : y;
    for (int32_t x = 0; x < ow; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int32_t t = 0; t < ay.Count[yi]; ++t) {
        const int32_t s = std::clamp(ay.First[yi] + t, 0, sh - 1);
        const float w = ay.Weights[yAt[yi] + t];
        const float* p = &mid[(static_cast<size_t>(s) * ow + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
      }
      uint8_t* d = dst + static_cast<size_t>(y) * stride + x * 4;
      const float a = std::clamp(acc[3], 0.0f, 255.0f);
      d[3] = static_cast<uint8_t>(a + 0.5f);
      // Premultiplied: no colour channel above alpha (cubic lobes overshoot).
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::clamp(acc[c], 0.0f, a) + 0.5f);
    }
  }
  cairo_surface_mark_dirty(out);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, dx0, dy0, dx1 - dx0, dy1 - dy0);
  cairo_clip(cr);
  cairo_set_source_surface(cr, out, ox0, oy0);
  if (AAlpha >= 1) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, AAlpha);
  cairo_restore(cr);
  cairo_surface_destroy(out);
}

// ---- Erode ------------------------------------------------------------------------------

namespace {

// The running minimum of one line of samples (stride apart) over a window of ARadius to each side.
void ErodeLine(const uint8_t* ASrc, uint8_t* ADst, int32_t ACount, size_t AStride, int32_t ARadius) {
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t lo = std::max(0, i - ARadius), hi = std::min(ACount - 1, i + ARadius);
    for (int c = 0; c < 4; ++c) {
      uint8_t m = 255;
      for (int32_t j = lo; j <= hi && m; ++j) m = std::min(m, ASrc[static_cast<size_t>(j) * AStride + c]);
      ADst[static_cast<size_t>(i) * AStride + c] = m;
    }
  }
}

}  // namespace

ISkImage SkErodeImage(const ISkImage& AImage, int32_t ARadiusX, int32_t ARadiusY) {
  if (!AImage) return nullptr;
  const int32_t w = AImage->Width(), h = AImage->Height();
  const size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> a(row * static_cast<size_t>(h)), b(a.size());
  if (!AImage->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, a.data(), row, 0, 0, w, h)) return nullptr;
  const int32_t rx = std::max(0, ARadiusX), ry = std::max(0, ARadiusY);
  // Rows, then columns: the rectangle's minimum is the minimum of the row minima.
  for (int32_t y = 0; y < h; ++y) ErodeLine(&a[static_cast<size_t>(y) * row], &b[static_cast<size_t>(y) * row], w, 4, rx);
  for (int32_t x = 0; x < w; ++x) ErodeLine(&b[static_cast<size_t>(x) * 4], &a[static_cast<size_t>(x) * 4], h, row, ry);
  return TSkImage::MakeRasterCopy(w, h, TSkColorType::BGRA8888, TSkAlphaType::Premul, a.data(), row);
}

// ---- SVG --------------------------------------------------------------------------------

TSkSvgDocument::~TSkSvgDocument() {
  if (FHandle) g_object_unref(FHandle);
}

std::unique_ptr<TSkSvgDocument> TSkSvgDocument::Make(std::span<const uint8_t> AData) {
  if (AData.empty()) return nullptr;
  // Without a base location librsvg resolves no reference to a file or the network.
  GInputStream* in = g_memory_input_stream_new_from_data(g_memdup2(AData.data(), AData.size()),
                                                          static_cast<gssize>(AData.size()), g_free);
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_stream_sync(in, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &err);
  g_object_unref(in);
  if (err) g_error_free(err);
  if (!h) return nullptr;
  rsvg_handle_set_dpi(h, 90);
  std::unique_ptr<TSkSvgDocument> doc(new TSkSvgDocument());
  doc->FHandle = h;
  return doc;
}

bool TSkSvgDocument::IntrinsicSize(float& AWidth, float& AHeight) const {
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(static_cast<RsvgHandle*>(FHandle), &w, &h)) return false;
  AWidth = static_cast<float>(w);
  AHeight = static_cast<float>(h);
  return w > 0 && h > 0;
}

namespace {

double SvgLengthPixels(const RsvgLength& ALength, double AViewport, double ADpi) {
  switch (ALength.unit) {
    case RSVG_UNIT_PERCENT: return ALength.length * AViewport;
    case RSVG_UNIT_PX: return ALength.length;
    case RSVG_UNIT_EM: return ALength.length * 16;
    case RSVG_UNIT_EX: return ALength.length * 8;
    case RSVG_UNIT_IN: return ALength.length * ADpi;
    case RSVG_UNIT_CM: return ALength.length * ADpi / 2.54;
    case RSVG_UNIT_MM: return ALength.length * ADpi / 25.4;
    case RSVG_UNIT_PT: return ALength.length * ADpi / 72;
    case RSVG_UNIT_PC: return ALength.length * ADpi / 6;
    default: return 0;
  }
}

}  // namespace

bool TSkSvgDocument::IntrinsicSizeInViewport(float AViewportWidth, float AViewportHeight, float ADpi, float& AWidth,
                                             float& AHeight) const {
  gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
  RsvgLength w{1, RSVG_UNIT_PERCENT}, h{1, RSVG_UNIT_PERCENT};
  RsvgRectangle box{};
  rsvg_handle_get_intrinsic_dimensions(static_cast<RsvgHandle*>(FHandle), &hasW, &w, &hasH, &h, &hasBox, &box);
  if (!hasW) w = {1, RSVG_UNIT_PERCENT};
  if (!hasH) h = {1, RSVG_UNIT_PERCENT};
  const double pw = SvgLengthPixels(w, AViewportWidth, ADpi), ph = SvgLengthPixels(h, AViewportHeight, ADpi);
  AWidth = static_cast<float>(pw);
  AHeight = static_cast<float>(ph);
  return std::isfinite(pw) && std::isfinite(ph) && pw > 0 && ph > 0;
}

void TSkSvgDocument::Render(TSkCanvas& ACanvas, float AWidth, float AHeight) const {
  cairo_t* cr = static_cast<cairo_t*>(ACanvas.Handle());
  RsvgRectangle vp{0, 0, AWidth, AHeight};
  GError* err = nullptr;
  cairo_save(cr);
  rsvg_handle_render_document(static_cast<RsvgHandle*>(FHandle), cr, &vp, &err);
  cairo_restore(cr);
  if (err) g_error_free(err);
}
