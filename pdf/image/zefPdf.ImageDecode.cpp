#include "pdf/image/zefPdf.ImageDecode.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <optional>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.CCITT.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/image/zefPdf.Jbig2.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/image/zefPdf.Jpx.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

enum TpdfJpegFast : uint8_t { jfNone = 0, jfSamples, jfDirect };

// Alpha plane of the last JPEG 2000 image decoded on this thread.
thread_local TBytes GJpxAlpha;

TpdfObject* DictValue(const TpdfDict* d, std::string_view key, std::string_view shortKey) {
  TpdfObject* o = d->Get(key);
  return o ? o : d->Get(shortKey);
}

int32_t IntOf(TpdfDocument* doc, TpdfObject* o, int32_t def) {
  double v = doc->ResolveNumber(o, def);
  if (!std::isfinite(v)) return def;
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(v), INT32_MIN, INT32_MAX));
}

bool BoolOf(TpdfDocument* doc, TpdfObject* o, bool def) {
  auto* b = PdfCast<TpdfBool>(doc->Resolve(o));
  return b ? b->Value() : def;
}

std::unique_ptr<TpdfColorSpace> DeviceSpace(TpdfDocument* doc, const char* name) {
  TpdfName n(name);
  return TpdfColorSpace::Load(doc, &n, nullptr);
}

bool SizeOk(int32_t w, int32_t h) {
  return w > 0 && h > 0 && CheckedProduct({w, h}, kPdfMaxImagePixels);
}

// Reads one sample of Bpc bits at a bit position; bytes beyond the data read as 0.
inline uint32_t Sample(const TBytes& d, uint64_t p, int bpc) {
  const uint64_t byte = p >> 3;
  switch (bpc) {
    case 1:
    case 2:
    case 4:
      if (byte >= d.size()) return 0;
      return (d[byte] >> (8 - bpc - (p & 7))) & ((1u << bpc) - 1);
    case 8:
      return byte < d.size() ? d[byte] : 0;
    case 16:
      return (byte < d.size() ? d[byte] << 8 : 0) | (byte + 1 < d.size() ? d[byte + 1] : 0);
    default:
      return 0;
  }
}

inline uint8_t To8(double v) { return static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(v * 255), 0, 255)); }

TpdfBitmap NewBitmap(int32_t w, int32_t h, std::shared_ptr<TBytes>& px) {
  TpdfBitmap b;
  b.Width = w;
  b.Height = h;
  px = std::make_shared<TBytes>(static_cast<size_t>(w) * h * 4);
  b.Pixels = px;
  return b;
}

struct TDataResult {
  TBytes Samples;
  TpdfBitmap Bitmap;
  bool Direct = false, Failed = false, OneBit = false;
  int32_t Components = 0;
  int32_t Reduce = 1;  // the samples' reduction per side (decoded at that scale)
  std::string Failure;  // the codec's message when it said why
};

// The bytes the image's filters may produce: its declared samples, plus room for codec data that
// compresses worse than raw samples. Anything beyond is never read, so the chain stops there.
int64_t DeclaredBytes(TpdfDocument* doc, const TpdfDict* d, int32_t width, int32_t height, int32_t components) {
  const int64_t bits = std::clamp(IntOf(doc, DictValue(d, "BitsPerComponent", "BPC"), 8), 1, 16);
  const std::optional<int64_t> row = CheckedRowBytes(width, std::max(components, 1), bits, kPdfMaxImageBytes);
  const std::optional<int64_t> all = row ? CheckedProduct({*row, height}, kPdfMaxImageBytes) : std::nullopt;
  return all ? std::min(*all + kPdfImageSlackBytes, kPdfMaxImageBytes) : kPdfMaxImageBytes;
}

TDataResult DecodeData(TpdfDocument* doc, TpdfStream* image, int32_t width, int32_t height, int32_t components,
                       TpdfJpegFast fast, int32_t reduce) {
  GJpxAlpha.clear();
  TDataResult r;
  const int64_t declared = DeclaredBytes(doc, image->Dict(), width, height, components);
  // The samples, and a row's filter byte when PNG rows are undone: the inflated size of a
  // sound stream, so that its buffer is made once.
  const int64_t expected = declared - kPdfImageSlackBytes + (declared < kPdfMaxImageBytes ? height : 0);
  TpdfDecodeResult dec = PdfDecodeStream(image, doc->Resolver(), declared,
                                         declared < kPdfMaxImageBytes ? expected : -1);
  r.Samples = std::move(dec.Data);
  const std::string& f = dec.ImageFilter;
  TpdfDict* parms = dec.ImageParams;
  if (f.empty()) return r;
  if (f == "DCTDecode" || f == "DCT") {
    const int32_t ct = parms && parms->Has("ColorTransform") ? IntOf(doc, parms->Get("ColorTransform"), -1) : -1;
    TpdfJpegDecoder& platform = PdfJpegDecoder();
    int32_t comps = 0, jw = 0, jh = 0;
    // Colours converted afterwards: the file's samples at the scale the page needs, a
    // fraction of the decoding and of the conversion.
    const bool info = PdfJpegInfo(r.Samples, comps, jw, jh) && jw == width && jh == height;
    const bool rgba = fast == jfDirect && ct < 0 && (comps == 1 || comps == 3);
    if (fast != jfNone && !rgba && reduce > 1 && info && PdfJpegSampleDecoder()) {
      TpdfJpegImage img;
      const int32_t rw = (width + reduce - 1) / reduce, rh = (height + reduce - 1) / reduce;
      if (PdfJpegSampleDecoder()(r.Samples, ct, reduce, img) && img.Width == rw && img.Height == rh &&
          img.Components == comps && img.Samples.size() >= static_cast<size_t>(rw) * rh * comps) {
        r.Components = comps;
        r.Reduce = reduce;
        r.Samples = std::move(img.Samples);
        return r;
      }
    }
    if (fast != jfNone && ct < 0 && platform && info && (comps == 1 || comps == 3)) {
      TpdfBitmap b;
      if (fast == jfDirect && reduce > 1) {
        const int32_t rw = (width + reduce - 1) / reduce, rh = (height + reduce - 1) / reduce;
        if (platform(r.Samples, b, reduce) && b.Width == rw && b.Height == rh && b.Pixels &&
            b.Pixels->size() >= static_cast<size_t>(rw) * rh * 4) {
          b.Reduce = reduce;
          r.Direct = true;
          r.Bitmap = std::move(b);
          return r;
        }
        b = TpdfBitmap();
      }
      const size_t need = static_cast<size_t>(width) * height * 4;
      if (platform(r.Samples, b, 1) && b.Width == width && b.Height == height && b.Pixels && b.Pixels->size() >= need) {
        if (fast == jfDirect) {
          r.Direct = true;
          r.Bitmap = std::move(b);
          return r;
        }
        r.Components = comps;
        TBytes s(static_cast<size_t>(width) * height * comps);
        const TBytes& px = *b.Pixels;
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
          for (int c = 0; c < comps; ++c) s[i * comps + c] = px[i * 4 + c];
        r.Samples = std::move(s);
        return r;
      }
    }
    try {
      TpdfJpegImage img = PdfJpegDecodeImage(r.Samples, ct);
      if (img.Width == width && img.Height == height) {
        r.Components = img.Components;
        r.Samples = std::move(img.Samples);
        return r;
      }
    } catch (const EJpeg& e) {
      r.Failure = e.Message();
    }
    r.Direct = true;
    if (!platform || !platform(r.Samples, r.Bitmap, 1) || TpdfBitmap::IsEmpty(r.Bitmap)) r.Failed = true;
    return r;
  }
  if (f == "CCITTFaxDecode" || f == "CCF") {
    r.OneBit = true;
    auto get = [&](const char* k) { return parms ? parms->Get(k) : nullptr; };
    r.Samples = PdfCcittDecode(r.Samples, IntOf(doc, get("K"), 0), IntOf(doc, get("Columns"), width),
                               IntOf(doc, get("Rows"), height), BoolOf(doc, get("BlackIs1"), false),
                               BoolOf(doc, get("EncodedByteAlign"), false));
    return r;
  }
  if (f == "JPXDecode") {
    TpdfJpxImage jpx;
    try {
      jpx = DecodeJpxImage(r.Samples);
    } catch (const EpdfJpxError& e) {
      r.Failure = e.Message();
    }
    if (jpx.Width != width || jpx.Height != height || jpx.Components < 1) {
      r.Failed = true;
      return r;
    }
    r.Components = jpx.Components;
    r.Samples = std::move(jpx.Samples);
    GJpxAlpha = std::move(jpx.Alpha);
    return r;
  }
  if (f == "JBIG2Decode") {
    try {
      TBytes globals;
      if (parms)
        if (TpdfStream* g = doc->ResolveStream(parms->Get("JBIG2Globals"))) globals = doc->DecodeStream(g).Data;
      TpdfJbig2Image page = PdfJbig2Decode(r.Samples, globals);
      if (page.Width != width || page.Height != height) {
        // Cut or extend to the dictionary's size; added pixels are white.
        TpdfJbig2Image fit;
        fit.Width = width;
        fit.Height = height;
        fit.Pixels.assign(static_cast<size_t>(width) * height, 0);
        const int32_t cw = std::min(width, page.Width), ch = std::min(height, page.Height);
        for (int32_t y = 0; y < ch; ++y)
          std::memcpy(&fit.Pixels[static_cast<size_t>(y) * width], &page.Pixels[static_cast<size_t>(y) * page.Width],
                      static_cast<size_t>(std::max(cw, 0)));
        page = std::move(fit);
      }
      r.OneBit = true;
      r.Samples = PdfJbig2ToRows(page);
    } catch (const EpdfError& e) {
      // The codec's errors and those of the globals stream.
      r.Failed = true;
      r.Failure = e.Message();
    }
    return r;
  }
  r.Failed = true;
  return r;
}

// 8-bit samples of AComps components averaged over blocks of r x r (the last row and column of
// blocks over what they hold), in place; r when it did, 1 when the samples fall short of the size.
int32_t AverageSamples(TBytes& ASamples, int32_t AWidth, int32_t AHeight, int32_t AComps, int32_t r) {
  const size_t n = static_cast<size_t>(AComps), row = static_cast<size_t>(AWidth) * n;
  if (r < 2 || ASamples.size() < row * static_cast<size_t>(AHeight)) return 1;
  const int32_t shift = r == 2 ? 1 : r == 4 ? 2 : 3;
  if (r != (1 << shift)) return 1;
  const int32_t ow = (AWidth + r - 1) / r, oh = (AHeight + r - 1) / r;
  TBytes out(static_cast<size_t>(ow) * oh * n);
  std::vector<uint32_t> sums(static_cast<size_t>(ow) * n);
  for (int32_t oy = 0; oy < oh; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int32_t y0 = oy * r, y1 = std::min(AHeight, y0 + r);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* s = ASamples.data() + static_cast<size_t>(y) * row;
      for (int32_t x = 0; x < AWidth; ++x)
        for (size_t c = 0; c < n; ++c) sums[static_cast<size_t>(x >> shift) * n + c] += s[static_cast<size_t>(x) * n + c];
    }
    uint8_t* o = out.data() + static_cast<size_t>(oy) * ow * n;
    for (int32_t ox = 0; ox < ow; ++ox) {
      const uint32_t count = static_cast<uint32_t>((std::min(AWidth, ox * r + r) - ox * r) * (y1 - y0));
      for (size_t c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(ox) * n + c;
        o[i] = static_cast<uint8_t>((sums[i] + count / 2) / count);
      }
    }
  }
  ASamples = std::move(out);
  return r;
}

TpdfBitmap DecodeSamples(TpdfDocument* doc, const TpdfDict* dict, const TBytes& samples, int32_t width, int32_t height,
                         int bpc, const TpdfColorSpace& cs, std::vector<uint32_t>* raw) {
  const int n = std::max(1, cs.Components());
  std::vector<double> ranges;
  if (auto* d = doc->ResolveArray(DictValue(dict, "Decode", "D")); d && d->Count() >= 2 * n) {
    for (int i = 0; i < 2 * n; ++i) ranges.push_back(doc->ResolveNumber(d->Items(i), 0));
  } else {
    ranges = cs.DefaultDecode(bpc);
    if (static_cast<int>(ranges.size()) < 2 * n) {
      ranges.clear();
      for (int i = 0; i < n; ++i) {
        ranges.push_back(0);
        ranges.push_back(1);
      }
    }
  }
  const double maxv = static_cast<double>((uint64_t{1} << bpc) - 1);
  const uint64_t rowBits = (static_cast<uint64_t>(width) * n * bpc + 7) / 8 * 8;
  const size_t pixels = static_cast<size_t>(width) * height;
  std::shared_ptr<TBytes> out;
  TpdfBitmap b = NewBitmap(width, height, out);
  uint8_t* px = out->data();
  if (raw) raw->assign(pixels * n, 0);
  const bool plain = !PdfPlateModeActive() && (!cs.HasIcc() || cs.IccIsSRgb());
  auto isUnit = [&]() {
    for (int i = 0; i < n; ++i)
      if (ranges[2 * i] != 0 || ranges[2 * i + 1] != 1) return false;
    return true;
  };
  // Row by row: the samples a row has (a short stream leaves the rest black), without a
  // division per pixel.
  const auto rowSamples = [&](int32_t y, size_t per) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(rowBits / 8);
    const size_t avail = samples.size() > start ? samples.size() - start : 0;
    return std::pair{samples.data() + std::min(start, samples.size()), std::min<size_t>(width, avail / per)};
  };
  if (!raw && plain && bpc == 8 && cs.Kind() == csRGB && n == 3 && isUnit()) {
    for (int32_t y = 0; y < height; ++y) {
      const auto [s, count] = rowSamples(y, 3);
      uint8_t* d = px + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (size_t x = 0; x < count; ++x) {
        d[x * 4] = s[x * 3];
        d[x * 4 + 1] = s[x * 3 + 1];
        d[x * 4 + 2] = s[x * 3 + 2];
      }
      for (size_t x = 0; x < static_cast<size_t>(width); ++x) d[x * 4 + 3] = 255;
    }
    return b;
  }
  if (!raw && plain && bpc == 8 && cs.Kind() == csGray && n == 1 && isUnit()) {
    for (int32_t y = 0; y < height; ++y) {
      const auto [s, count] = rowSamples(y, 1);
      uint8_t* d = px + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (size_t x = 0; x < count; ++x) d[x * 4] = d[x * 4 + 1] = d[x * 4 + 2] = s[x];
      for (size_t x = 0; x < static_cast<size_t>(width); ++x) d[x * 4 + 3] = 255;
    }
    return b;
  }
  // Rows of n samples through a row converter to RGB; samples a short stream lacks read as 0, as
  // elsewhere.
  auto convertRows = [&](const std::function<void(const uint8_t*, uint8_t*, size_t)>& AToRgb) {
    const uint8_t zeros[4] = {};
    uint8_t none[3];
    AToRgb(zeros, none, 1);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
      const auto [s, count] = rowSamples(y, static_cast<size_t>(n));
      AToRgb(s, rgb.data(), count);
      for (size_t x = count; x < static_cast<size_t>(width); ++x) std::memcpy(&rgb[x * 3], none, 3);
      uint8_t* d = px + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
        d[x * 4] = rgb[x * 3];
        d[x * 4 + 1] = rgb[x * 3 + 1];
        d[x * 4 + 2] = rgb[x * 3 + 2];
        d[x * 4 + 3] = 255;
      }
    }
  };
  if (!raw && !PdfPlateModeActive() && bpc == 8 && n > 1 && cs.HasIcc() && cs.Icc()->Channels() == n && isUnit()) {
    // A profile's colours through its grid a row at a time.
    convertRows([&](const uint8_t* s, uint8_t* d, size_t count) { cs.Icc()->ToSRGBRow8(s, d, count); });
    return b;
  }
  if (!raw && !PdfPlateModeActive() && bpc == 8 && n == 4 && cs.Kind() == csCMYK && !cs.HasIcc()) {
    const std::array<double, 8> decode = {ranges[0], ranges[1], ranges[2], ranges[3],
                                          ranges[4], ranges[5], ranges[6], ranges[7]};
    convertRows([&](const uint8_t* s, uint8_t* d, size_t count) { PdfCmykToRgbRow8(s, d, count, decode); });
    return b;
  }
  if (n == 1 && bpc <= 8) {
    // One colour per possible sample value.
    const int count = 1 << bpc;
    std::vector<std::array<uint8_t, 3>> lut(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v) {
      double c = ranges[0] + v * (ranges[1] - ranges[0]) / maxv;
      TpdfRGB rgb = cs.ToRGB(std::span<const double>(&c, 1));
      lut[static_cast<size_t>(v)] = {To8(rgb.R), To8(rgb.G), To8(rgb.B)};
    }
    for (int32_t y = 0; y < height; ++y) {
      uint64_t p = static_cast<uint64_t>(y) * rowBits;
      for (int32_t x = 0; x < width; ++x, p += static_cast<uint64_t>(bpc)) {
        const uint32_t v = Sample(samples, p, bpc);
        const size_t i = static_cast<size_t>(y) * width + x;
        std::memcpy(px + i * 4, lut[v].data(), 3);
        px[i * 4 + 3] = 255;
        if (raw) (*raw)[i] = v;
      }
    }
    return b;
  }
  std::vector<double> comps(static_cast<size_t>(n));
  for (int32_t y = 0; y < height; ++y) {
    uint64_t p = static_cast<uint64_t>(y) * rowBits;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      for (int c = 0; c < n; ++c, p += static_cast<uint64_t>(bpc)) {
        const uint32_t v = Sample(samples, p, bpc);
        if (raw) (*raw)[i * n + c] = v;
        comps[static_cast<size_t>(c)] = ranges[2 * c] + v * (ranges[2 * c + 1] - ranges[2 * c]) / maxv;
      }
      TpdfRGB rgb = cs.ToRGB(comps);
      px[i * 4] = To8(rgb.R);
      px[i * 4 + 1] = To8(rgb.G);
      px[i * 4 + 2] = To8(rgb.B);
      px[i * 4 + 3] = 255;
    }
  }
  return b;
}

// 1-bit rows (rows start on a byte) as RGBA, each pixel the area average of an r × r block of
// samples (r 1, 2, 4 or 8), as the other readers reduce scans: a sample of 0 gives ATone[0], a
// sample of 1 ATone[1] (RGBA each). Nothing when the samples are shorter than the rows.
TpdfBitmap OneBitBitmap(const TBytes& samples, int32_t width, int32_t height, int32_t r,
                        const std::array<std::array<uint8_t, 4>, 2>& ATone) {
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  if (r < 1 || r > 8 || 8 % r != 0 || samples.size() < stride * static_cast<size_t>(height)) return {};
  const int32_t ow = (width + r - 1) / r, oh = (height + r - 1) / r;
  std::shared_ptr<TBytes> out;
  TpdfBitmap b = NewBitmap(ow, oh, out);
  b.Reduce = r;
  uint8_t* px = out->data();
  // Padding bits after the last column do not count.
  const int tail = width % 8;
  const uint8_t lastMask = tail == 0 ? 0xFF : static_cast<uint8_t>(0xFF00u >> tail);
  if (r == 1) {
    // Eight pixels per sample byte.
    std::array<std::array<uint8_t, 32>, 256> expand;
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) std::memcpy(&expand[v][k * 4], ATone[(v >> (7 - k)) & 1].data(), 4);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = samples.data() + static_cast<size_t>(y) * stride;
      uint8_t* d = px + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      const size_t full = static_cast<size_t>(width) / 8;
      for (size_t i = 0; i < full; ++i) std::memcpy(d + i * 32, expand[s[i]].data(), 32);
      if (tail) std::memcpy(d + full * 32, expand[s[full]].data(), static_cast<size_t>(tail) * 4);
    }
    return b;
  }
  // Ones per block column of the current block row; blocks never cross a sample byte. The
  // counts of a byte's blocks come from a table (no popcount instruction is assumed).
  const int groups = 8 / r;
  std::array<std::array<uint8_t, 4>, 256> counts{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) counts[v][std::min(k / r, 3)] += static_cast<uint8_t>((v >> (7 - k)) & 1);
  std::vector<uint16_t> ones(stride * static_cast<size_t>(groups), 0);
  // The pixel of a whole block by its count of ones.
  std::vector<std::array<uint8_t, 4>> whole(static_cast<size_t>(r * r) + 1);
  auto mix = [&](int n, int total, int c) {
    return static_cast<uint8_t>((n * ATone[1][c] + (total - n) * ATone[0][c] + total / 2) / total);
  };
  for (int n = 0; n <= r * r; ++n)
    for (int c = 0; c < 4; ++c) whole[static_cast<size_t>(n)][c] = mix(n, r * r, c);
  for (int32_t oy = 0; oy < oh; ++oy) {
    std::fill(ones.begin(), ones.end(), 0);
    const int32_t y0 = oy * r, rows = std::min(r, height - y0);
    for (int32_t y = y0; y < y0 + rows; ++y) {
      const uint8_t* s = samples.data() + static_cast<size_t>(y) * stride;
      uint16_t* o = ones.data();
      for (size_t i = 0; i < stride; ++i, o += groups) {
        const uint32_t v = i + 1 == stride ? (s[i] & lastMask) : s[i];
        if (v == 0) continue;
        for (int g = 0; g < groups; ++g) o[g] = static_cast<uint16_t>(o[g] + counts[v][g]);
      }
    }
    uint8_t* d = px + static_cast<size_t>(oy) * static_cast<size_t>(ow) * 4;
    for (int32_t ox = 0; ox < ow; ++ox, d += 4) {
      const int cols = std::min(r, width - ox * r), n = ones[static_cast<size_t>(ox)];
      if (cols == r && rows == r) {
        std::memcpy(d, whole[static_cast<size_t>(n)].data(), 4);
      } else {
        for (int c = 0; c < 4; ++c) d[c] = mix(n, cols * rows, c);
      }
    }
  }
  return b;
}

// The two colours of a one-component 1-bit image through its Decode array (or the colour
// space's default) and colour space, as DecodeSamples maps them.
std::array<std::array<uint8_t, 4>, 2> OneBitTones(TpdfDocument* doc, const TpdfDict* dict, const TpdfColorSpace& cs) {
  double lo = 0, hi = 1;
  if (auto* d = doc->ResolveArray(DictValue(dict, "Decode", "D")); d && d->Count() >= 2) {
    lo = doc->ResolveNumber(d->Items(0), 0);
    hi = doc->ResolveNumber(d->Items(1), 0);
  } else if (const std::vector<double> def = cs.DefaultDecode(1); def.size() >= 2) {
    lo = def[0];
    hi = def[1];
  }
  std::array<std::array<uint8_t, 4>, 2> tones;
  for (int v = 0; v < 2; ++v) {
    const double c = v ? hi : lo;
    const TpdfRGB rgb = cs.ToRGB(std::span<const double>(&c, 1));
    tones[static_cast<size_t>(v)] = {To8(rgb.R), To8(rgb.G), To8(rgb.B), 255};
  }
  return tones;
}

// An image mask decoded straight into coverage, reduced r times per side; empty when its data
// takes another path (a codec that failed, samples too short), which the general code handles.
TpdfBitmap StencilBitmap(TpdfDocument* doc, TpdfStream* image, int32_t width, int32_t height, int32_t r) {
  TDataResult data = DecodeData(doc, image, width, height, 1, jfDirect, 1);
  if (data.Failed || data.Direct || data.Components > 0) return {};
  double dmin = 0, dmax = 1;
  if (auto* a = doc->ResolveArray(DictValue(image->Dict(), "Decode", "D")); a && a->Count() >= 2) {
    dmin = doc->ResolveNumber(a->Items(0), 0);
    dmax = doc->ResolveNumber(a->Items(1), 0);
  }
  const std::array<std::array<uint8_t, 4>, 2> tones = {
      {{0, 0, 0, static_cast<uint8_t>(dmin < 0.5 ? 255 : 0)}, {0, 0, 0, static_cast<uint8_t>(dmax < 0.5 ? 255 : 0)}}};
  TpdfBitmap b = OneBitBitmap(data.Samples, width, height, r, tones);
  b.IsStencil = !TpdfBitmap::IsEmpty(b);
  return b;
}

// A mask finer than its image is applied at its own resolution up to this many pixels (2048²).
constexpr int64_t kMaxMaskedPixels = 4194304;

// The source index of each of n output positions spread over a source of size src (pixel centres).
std::vector<int32_t> SampleGrid(int32_t n, int32_t src) {
  std::vector<int32_t> g(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    g[static_cast<size_t>(i)] =
        std::min<int32_t>(src - 1, static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * src / (2 * int64_t{n})));
  return g;
}

// The mask's values (255 = shows) sampled on an outW × outH grid; width and height receive the
// mask's own size. Empty for an unusable size; ATooBig is set when the samples are too many to decode.
TBytes DecodeMask(TpdfDocument* doc, TpdfStream* image, int32_t& width, int32_t& height, bool stencil, int32_t outW,
                  int32_t outH, bool* ATooBig = nullptr) {
  const TpdfDict* d = image->Dict();
  width = IntOf(doc, DictValue(d, "Width", "W"), 0);
  height = IntOf(doc, DictValue(d, "Height", "H"), 0);
  if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0 ||
      !CheckedProduct({outW, outH}, kPdfMaxImagePixels))
    return {};
  if (!SizeOk(width, height)) {
    // Larger than any image we decode: read anyway when the samples fit in memory, since only
    // the sampled grid is kept.
    const int64_t bits = stencil ? 1 : std::clamp(IntOf(doc, DictValue(d, "BitsPerComponent", "BPC"), 8), 1, 16);
    const std::optional<int64_t> row = CheckedRowBytes(width, 1, bits, kPdfMaxMaskBytes);
    if (!row || !CheckedProduct({*row, height}, kPdfMaxMaskBytes)) {
      if (ATooBig) *ATooBig = true;
      return {};
    }
  }
  TDataResult r = DecodeData(doc, image, width, height, 1, jfDirect, 1);
  const size_t n = static_cast<size_t>(outW) * outH;
  TBytes m(n, 0);
  if (r.Failed) {
    std::fill(m.begin(), m.end(), 255);
    return m;
  }
  const std::vector<int32_t> gx = SampleGrid(outW, width), gy = SampleGrid(outH, height);
  if (r.Direct) {
    const size_t have = r.Bitmap.Pixels ? r.Bitmap.Pixels->size() / 4 : 0;
    const int32_t bw = r.Bitmap.Width;
    for (int32_t y = 0; y < outH; ++y)
      for (int32_t x = 0; x < outW; ++x) {
        const size_t i = static_cast<size_t>(gy[static_cast<size_t>(y)]) * bw + gx[static_cast<size_t>(x)];
        if (i < have) m[static_cast<size_t>(y) * outW + x] = (*r.Bitmap.Pixels)[i * 4];
      }
    return m;
  }
  int bpc = stencil ? 1 : IntOf(doc, DictValue(d, "BitsPerComponent", "BPC"), 8);
  if (r.OneBit) bpc = 1;
  if (r.Components > 0) bpc = 8;
  double dmin = 0, dmax = 1;
  if (auto* a = doc->ResolveArray(DictValue(d, "Decode", "D")); a && a->Count() >= 2) {
    dmin = doc->ResolveNumber(a->Items(0), 0);
    dmax = doc->ResolveNumber(a->Items(1), 0);
  }
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
    // Samples of another depth read as 0, which the Decode range still maps: [1 0] is opaque.
    std::fill(m.begin(), m.end(), static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(dmin * 255), 0, 255)));
    return m;
  }
  const double maxv = static_cast<double>((uint64_t{1} << bpc) - 1);
  const int comps = r.Components > 0 ? r.Components : 1;
  const uint64_t rowBits = (static_cast<uint64_t>(width) * comps * bpc + 7) / 8 * 8;
  const uint64_t pixelBits = static_cast<uint64_t>(bpc) * comps;
  for (int32_t y = 0; y < outH; ++y) {
    const uint64_t row = static_cast<uint64_t>(gy[static_cast<size_t>(y)]) * rowBits;
    for (int32_t x = 0; x < outW; ++x) {
      const uint64_t p = row + static_cast<uint64_t>(gx[static_cast<size_t>(x)]) * pixelBits;
      const double v = dmin + Sample(r.Samples, p, bpc) * (dmax - dmin) / maxv;
      uint8_t out;
      if (stencil) out = v < 0.5 ? 255 : 0;
      else out = static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(v * 255), 0, 255));
      m[static_cast<size_t>(y) * outW + x] = out;
    }
  }
  return m;
}

// The bitmap enlarged to the mask's w × h (pixels repeated) with its alpha multiplied by the mask.
void MultiplyAlpha(TpdfBitmap& b, const TBytes& mask, int32_t w, int32_t h) {
  if (w < 1 || h < 1 || mask.size() < static_cast<size_t>(w) * h || TpdfBitmap::IsEmpty(b)) return;
  const std::vector<int32_t> gx = SampleGrid(w, b.Width), gy = SampleGrid(h, b.Height);
  auto px = std::make_shared<TBytes>(static_cast<size_t>(w) * h * 4);
  const TBytes& src = *b.Pixels;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = &src[static_cast<size_t>(gy[static_cast<size_t>(y)]) * b.Width * 4];
    const uint8_t* mrow = &mask[static_cast<size_t>(y) * w];
    uint8_t* d = &(*px)[static_cast<size_t>(y) * w * 4];
    for (int32_t x = 0; x < w; ++x, d += 4) {
      std::memcpy(d, row + static_cast<size_t>(gx[static_cast<size_t>(x)]) * 4, 4);
      d[3] = static_cast<uint8_t>(d[3] * mrow[x] / 255);
    }
  }
  b.Width = w;
  b.Height = h;
  b.Pixels = std::move(px);
}

// Applies a Mask or SMask stream. A mask finer than the image keeps its detail: the image is
// enlarged to the mask's size (bounded by kMaxMaskedPixels); a coarser one is sampled at the
// image's size. A mask too large to decode leaves the image fully transparent, so that it never
// covers the page as an unmasked block.
void ApplyMask(TpdfDocument* doc, TpdfBitmap& b, TpdfStream* mask, bool stencil) {
  if (TpdfBitmap::IsEmpty(b)) return;
  const TpdfDict* d = mask->Dict();
  const int64_t mw = IntOf(doc, DictValue(d, "Width", "W"), 0), mh = IntOf(doc, DictValue(d, "Height", "H"), 0);
  if (mw <= 0 || mh <= 0) return;
  int64_t tw = std::max<int64_t>(b.Width, mw), th = std::max<int64_t>(b.Height, mh);
  const int64_t own = static_cast<int64_t>(b.Width) * b.Height;
  if (tw * th > std::max(kMaxMaskedPixels, own)) {
    const double f = std::sqrt(static_cast<double>(kMaxMaskedPixels) / (static_cast<double>(tw) * static_cast<double>(th)));
    tw = std::max<int64_t>(b.Width, static_cast<int64_t>(std::floor(static_cast<double>(tw) * f)));
    th = std::max<int64_t>(b.Height, static_cast<int64_t>(std::floor(static_cast<double>(th) * f)));
    if (tw * th > std::max(kMaxMaskedPixels, own)) tw = b.Width, th = b.Height;
  }
  int32_t ow = 0, oh = 0;
  bool tooBig = false;
  TBytes m = DecodeMask(doc, mask, ow, oh, stencil, static_cast<int32_t>(tw), static_cast<int32_t>(th), &tooBig);
  if (m.empty()) {
    if (tooBig) {
      auto px = std::make_shared<TBytes>(*b.Pixels);
      for (size_t i = 3; i < px->size(); i += 4) (*px)[i] = 0;
      b.Pixels = std::move(px);
    }
    return;
  }
  MultiplyAlpha(b, m, static_cast<int32_t>(tw), static_cast<int32_t>(th));
}

}  // namespace

TpdfBitmap PdfPlaceholderBitmap(int32_t AWidth, int32_t AHeight) {
  std::shared_ptr<TBytes> px;
  TpdfBitmap b = NewBitmap(std::clamp(AWidth, 1, 64), std::clamp(AHeight, 1, 64), px);
  for (size_t i = 0; i < px->size(); i += 4) {
    (*px)[i] = (*px)[i + 1] = (*px)[i + 2] = 200;
    (*px)[i + 3] = 255;
  }
  b.Placeholder = true;
  return b;
}

TpdfJpegDecoder& PdfJpegDecoder() {
  static TpdfJpegDecoder decoder;
  return decoder;
}

TpdfJpegSampleDecoder& PdfJpegSampleDecoder() {
  static TpdfJpegSampleDecoder decoder;
  return decoder;
}

TpdfJpegRowDecoder& PdfJpegRowDecoder() {
  static TpdfJpegRowDecoder decoder;
  return decoder;
}

bool PdfDecodeImageRows(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources,
                        const TpdfJpegStart& AStart, const TpdfJpegRow& ARow) {
  // Exactly the images PdfDecodeImage gives the platform decoder's bitmap unchanged.
  const TpdfJpegRowDecoder& rows = PdfJpegRowDecoder();
  if (!ADocument || !AImage || !rows || !PdfJpegDecoder()) return false;
  const TpdfDict* d = AImage->Dict();
  const int32_t width = IntOf(ADocument, DictValue(d, "Width", "W"), 0);
  const int32_t height = IntOf(ADocument, DictValue(d, "Height", "H"), 0);
  if (width <= 0 || height <= 0 || !SizeOk(width, height)) return false;
  auto* im = PdfCast<TpdfBool>(ADocument->Resolve(DictValue(d, "ImageMask", "IM")));
  if ((im && im->Value()) || d->Has("Mask") || d->Has("SMask") || d->Has("SMaskInData")) return false;
  std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(ADocument, DictValue(d, "ColorSpace", "CS"), AResources);
  if (PdfPlateModeActive() || (cs->Kind() != csGray && cs->Kind() != csRGB) || (cs->HasIcc() && !cs->IccIsSRgb()) ||
      ADocument->ResolveArray(DictValue(d, "Decode", "D")))
    return false;
  const int64_t declared = DeclaredBytes(ADocument, d, width, height, cs->Components());
  const int64_t expected = declared - kPdfImageSlackBytes + (declared < kPdfMaxImageBytes ? height : 0);
  TpdfDecodeResult dec = PdfDecodeStream(AImage, ADocument->Resolver(), declared,
                                         declared < kPdfMaxImageBytes ? expected : -1);
  if (dec.ImageFilter != "DCTDecode" && dec.ImageFilter != "DCT") return false;
  TpdfDict* parms = dec.ImageParams;
  if (parms && parms->Has("ColorTransform") && IntOf(ADocument, parms->Get("ColorTransform"), -1) >= 0) return false;
  int32_t comps = 0, jw = 0, jh = 0;
  if (!PdfJpegInfo(dec.Data, comps, jw, jh) || jw != width || jh != height || (comps != 1 && comps != 3))
    return false;
  const TpdfJpegStart start = [&](int32_t AWidth, int32_t AHeight) {
    return AWidth == width && AHeight == height && AStart(AWidth, AHeight);
  };
  return rows(dec.Data, start, ARow);
}

int32_t PdfImageReduction(int32_t AWidth, int32_t AHeight, double ADeviceWidth, double ADeviceHeight) {
  if (!std::isfinite(ADeviceWidth) || !std::isfinite(ADeviceHeight)) return 1;
  // At least one device pixel each way: a hairline image keeps a row of its own.
  // A scan drawn at exactly half its size (300 dpi at 150) halves, however the scale rounds.
  const double dw = std::max(ADeviceWidth, 1.0) * (1 - 1e-9), dh = std::max(ADeviceHeight, 1.0) * (1 - 1e-9);
  int32_t r = 1;
  while (r < 8 && AWidth / (2.0 * r) >= dw && AHeight / (2.0 * r) >= dh) r *= 2;
  return r;
}

TpdfBitmap PdfDecodeImage(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, int32_t AReduce) {
  if (!ADocument || !AImage) return {};
  const TpdfDict* d = AImage->Dict();
  const int32_t width = IntOf(ADocument, DictValue(d, "Width", "W"), 0);
  const int32_t height = IntOf(ADocument, DictValue(d, "Height", "H"), 0);
  if (width <= 0 || height <= 0) return {};
  if (!SizeOk(width, height)) return PdfPlaceholderBitmap(width, height);

  auto* im = PdfCast<TpdfBool>(ADocument->Resolve(DictValue(d, "ImageMask", "IM")));
  const int32_t reduce1 = AReduce == 2 || AReduce == 4 || AReduce == 8 ? AReduce : 1;
  if (im && im->Value()) {
    if (TpdfBitmap b = StencilBitmap(ADocument, AImage, width, height, reduce1); !TpdfBitmap::IsEmpty(b)) return b;
    int32_t mw = 0, mh = 0;
    TBytes m = DecodeMask(ADocument, AImage, mw, mh, true, width, height);
    if (m.empty()) return {};
    std::shared_ptr<TBytes> px;
    TpdfBitmap b = NewBitmap(mw, mh, px);
    for (size_t i = 0; i < m.size(); ++i) (*px)[i * 4 + 3] = m[i];
    b.IsStencil = true;
    return b;
  }

  std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(ADocument, DictValue(d, "ColorSpace", "CS"), AResources);
  TpdfArray* decode = ADocument->ResolveArray(DictValue(d, "Decode", "D"));
  TpdfArray* keyMask = PdfCast<TpdfArray>(ADocument->Resolve(d->Get("Mask")));
  const bool direct = !PdfPlateModeActive() && (cs->Kind() == csGray || cs->Kind() == csRGB) &&
                      (!cs->HasIcc() || cs->IccIsSRgb()) && !decode && !keyMask;
  // Masks are combined pixel by pixel at the image's own size: only a bare image may shrink.
  const bool masked = d->Has("Mask") || d->Has("SMask") || d->Has("SMaskInData");
  const int32_t reduce = !masked && (AReduce == 2 || AReduce == 4 || AReduce == 8) ? AReduce : 1;
  // Samples that are averaged must mean colours: palette indices and colour-key samples do not.
  const bool averaged = reduce > 1 && !keyMask && cs->Kind() != csIndexed;
  TDataResult data = DecodeData(ADocument, AImage, width, height, cs->Components(), direct ? jfDirect : jfSamples,
                                direct || averaged ? reduce : 1);
  TpdfBitmap result;
  if (data.Failed) {
    result = PdfPlaceholderBitmap(width, height);
    result.Failure = std::move(data.Failure);
    return result;
  }
  if (data.Direct) {
    result = std::move(data.Bitmap);
  } else {
    int bpc = IntOf(ADocument, DictValue(d, "BitsPerComponent", "BPC"), 8);
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) bpc = 8;
    if (data.OneBit) bpc = 1;
    if (data.Components > 0) {
      bpc = 8;
      if (cs->Kind() == csIndexed && data.Components > 1) {
        // Palette indices in a multi-channel codestream: the first channel indexes, as the
        // peers read such images.
        const auto n = static_cast<size_t>(data.Components);
        TBytes first(data.Samples.size() / n);
        for (size_t i = 0; i < first.size(); ++i) first[i] = data.Samples[i * n];
        data.Samples = std::move(first);
      } else if (data.Components != cs->Components())
        cs = DeviceSpace(ADocument, data.Components == 1 ? "DeviceGray" : data.Components == 4 ? "DeviceCMYK" : "DeviceRGB");
    }
    std::vector<uint32_t> raw;
    // Scans: 1-bit samples go to pixels a byte at a time, reduced by area averaging when the
    // device draws them smaller; masks are combined at the image's own size.
    if (bpc == 1 && cs->Components() == 1 && !keyMask)
      result = OneBitBitmap(data.Samples, width, height, masked ? 1 : reduce1, OneBitTones(ADocument, d, *cs));
    // Other images drawn smaller are averaged over their samples before the colours are
    // converted (a JPEG one came decoded at that scale already).
    int32_t sw = width, sh = height, sr = data.Reduce;
    if (TpdfBitmap::IsEmpty(result) && sr == 1 && averaged && bpc == 8)
      sr = AverageSamples(data.Samples, width, height, std::max(1, cs->Components()), reduce);
    if (sr > 1) {
      sw = (width + sr - 1) / sr;
      sh = (height + sr - 1) / sr;
    }
    if (TpdfBitmap::IsEmpty(result)) {
      result = DecodeSamples(ADocument, d, data.Samples, sw, sh, bpc, *cs, keyMask ? &raw : nullptr);
      result.Reduce = sr;
    }
    const int n = std::max(1, cs->Components());
    if (keyMask && keyMask->Count() >= 2 * n && raw.size() >= static_cast<size_t>(width) * height * n) {
      std::vector<double> k;
      for (int i = 0; i < 2 * n; ++i) k.push_back(ADocument->ResolveNumber(keyMask->Items(i), 0));
      auto px = std::make_shared<TBytes>(*result.Pixels);
      for (size_t i = 0, count = static_cast<size_t>(width) * height; i < count; ++i) {
        bool inside = true;
        for (int c = 0; c < n && inside; ++c) {
          const double v = raw[i * n + c];
          inside = k[2 * c] <= v && v <= k[2 * c + 1];
        }
        if (inside) (*px)[i * 4 + 3] = 0;
      }
      result.Pixels = std::move(px);
    }
  }
  if (!GJpxAlpha.empty() && ADocument->ResolveNumber(d->Get("SMaskInData"), 0) > 0 &&
      GJpxAlpha.size() == static_cast<size_t>(width) * height)
    MultiplyAlpha(result, GJpxAlpha, width, height);
  GJpxAlpha.clear();
  if (TpdfStream* mask = ADocument->ResolveStream(d->Get("Mask"))) ApplyMask(ADocument, result, mask, true);
  if (TpdfStream* smask = ADocument->ResolveStream(d->Get("SMask"))) ApplyMask(ADocument, result, smask, false);
  return result;
}
