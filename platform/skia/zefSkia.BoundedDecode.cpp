// Decoding with bounded memory for pictures of outside documents: the header's size is read
// first, so that a few kilobytes that declare 30000 x 30000 pixels never reach an allocation.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/skia/zefSkia.Image.h"
#include "platform/skia/zefSkia.h"

namespace {

// The top byte is widened before the shift: as an int, 0x80 << 24 would reach the sign bit. Bytes
// 00 00 01 2C give 300.
uint32_t BdBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint16_t BdLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t BdLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// 24 bytes cover the signature, the first chunk's length and type, and both sizes, so
// SkReadImageHeaderSize may read up to d[23] without another check.
bool IsPng(std::span<const uint8_t> d) { return d.size() >= 24 && png_sig_cmp(d.data(), 0, 8) == 0; }
bool IsJpeg(std::span<const uint8_t> d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// The JPEG frame size from the first start-of-frame marker.
bool JpegHeaderSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  // Starts behind the two-byte start marker and hops from segment to segment by their lengths,
  // decoding nothing. Running out of bytes before a frame header gives false.
  size_t pos = 2;
  while (pos + 4 <= d.size()) {
    if (d[pos] != 0xFF) return false;
    const uint8_t marker = d[pos + 1];
    // An FF may be repeated as padding before a marker; one step brings the next FF into place.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone: no length field follows them.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    // The length counts its own two bytes, so less than 2 is malformed, and the next marker lies
    // at pos + 2 + len.
    const size_t len = (static_cast<size_t>(d[pos + 2]) << 8) | d[pos + 3];
    if (len < 2) return false;
    // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // Marker, length, precision, height and width take 9 bytes, height first: FF C0 00 11 08 01
      // E0 02 80 is 640 wide and 480 high.
      if (pos + 9 > d.size()) return false;
      h = (d[pos + 5] << 8) | d[pos + 6];
      w = (d[pos + 7] << 8) | d[pos + 8];
      return w > 0 && h > 0;
    }
    pos += 2 + len;
  }
  return false;
}

// Sums of premultiplied BGRA samples per target pixel of one target row band.
class TBoxAccumulator {
 public:
  // Needs tw <= sw and th <= sh, as TargetSize gives, so that each target pixel receives at least
  // one source pixel. For sw = 5 and tw = 2, FCol is 0 0 0 1 1 and FColCount is 3 2.
  TBoxAccumulator(int32_t sw, int32_t sh, int32_t tw, int32_t th)
      : FSw(sw), FSh(sh), FTw(tw), FTh(th), FSum(static_cast<size_t>(tw) * 4), FCol(sw), FOut(size_t(tw) * th * 4) {
    for (int32_t x = 0; x < sw; ++x) FCol[x] = static_cast<int32_t>(int64_t(x) * tw / sw);
    FColCount.assign(tw, 0);
    for (int32_t x = 0; x < sw; ++x) ++FColCount[FCol[x]];
  }
  // One source row of unpremultiplied RGBA.
  void AddRgbaRow(const uint8_t* row) {
    // Rows must come top first, since FRow alone decides the band. A change of band writes the
    // finished one out; the first row does so too, but FBand is -1 then and Flush just sets the
    // band.
    const int32_t ty = static_cast<int32_t>(int64_t(FRow) * FTh / FSh);
    if (ty != FBand) Flush(ty);
    for (int32_t x = 0; x < FSw; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      const uint32_t a = p[3];
      uint64_t* s = &FSum[size_t(FCol[x]) * 4];
      // Colours are weighted by alpha before summing, so that hidden colours of transparent pixels
      // do not bleed into the average. The order turns from RGBA to BGRA here: 200 at alpha 128
      // adds (25600 + 127) / 255 = 100.
      s[0] += (p[2] * a + 127) / 255;
      s[1] += (p[1] * a + 127) / 255;
      s[2] += (p[0] * a + 127) / 255;
      s[3] += a;
    }
    ++FBandRows;
    ++FRow;
  }
  // One source row of premultiplied BGRA.
  void AddBgraRow(const uint8_t* row) {
    const int32_t ty = static_cast<int32_t>(int64_t(FRow) * FTh / FSh);
    if (ty != FBand) Flush(ty);
    for (int32_t x = 0; x < FSw; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      uint64_t* s = &FSum[size_t(FCol[x]) * 4];
      for (int c = 0; c < 4; ++c) s[c] += p[c];
    }
    ++FBandRows;
    ++FRow;
  }
  // No later row closes the last band, so it is flushed here; call this once, after all FSh rows.
  ISkImage Finish() {
    Flush(FTh);
    return TSkImage::MakeRasterCopy(FTw, FTh, TSkColorType::BGRA8888, TSkAlphaType::Premul, FOut.data(),
                                    size_t(FTw) * 4);
  }

 private:
  void Flush(int32_t next) {
    if (FBand >= 0 && FBandRows > 0) {
      uint8_t* out = &FOut[size_t(FBand) * FTw * 4];
      for (int32_t x = 0; x < FTw; ++x) {
        // The number of source pixels behind this target pixel; adding n / 2 rounds to nearest, so
        // a sum of 21 over 2 pixels gives 11.
        const uint64_t n = uint64_t(FColCount[x]) * FBandRows;
        for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + c] = n ? static_cast<uint8_t>((FSum[size_t(x) * 4 + c] + n / 2) / n) : 0;
      }
    }
    std::fill(FSum.begin(), FSum.end(), 0);
    FBandRows = 0;
    FBand = next;
  }
  int32_t FSw, FSh, FTw, FTh;
  std::vector<uint64_t> FSum;
  std::vector<int32_t> FCol, FColCount;
  std::vector<uint8_t> FOut;
  int32_t FRow = 0, FBand = -1, FBandRows = 0;
};

// Fits w x h into a square of maxSide, keeping the proportions and never enlarging: 4000 x 1000
// with 1000 gives 1000 x 250. A side that would round to 0 becomes 1, as with 5000 x 2, where 2 *
// 0.2 = 0.4.
void TargetSize(int32_t w, int32_t h, int32_t maxSide, int32_t& tw, int32_t& th) {
  tw = w;
  th = h;
  if (w <= maxSide && h <= maxSide) return;
  const double scale = std::min(double(maxSide) / std::max(w, 1), double(maxSide) / std::max(h, 1));
  tw = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(w * scale)));
  th = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(h * scale)));
}

struct TPngReadState {
  std::span<const uint8_t> Data;
  size_t Pos = 0;
};

void BdPngRead(png_structp png, png_bytep out, size_t n) {
  auto* st = static_cast<TPngReadState*>(png_get_io_ptr(png));
  // Pos never exceeds the size, so the subtraction cannot wrap, whereas Pos + n might. png_error
  // does not return; it ends in the setjmp branch of DecodePngRows.
  if (st->Data.size() - st->Pos < n) png_error(png, "truncated");
  std::memcpy(out, st->Data.data() + st->Pos, n);
  st->Pos += n;
}
void BdPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void BdPngWarning(png_structp, png_const_charp) {}

// Non-interlaced PNG rows streamed into the box accumulator; nullptr for an interlaced image
// (its passes need the whole picture) or damaged bytes.
ISkImage DecodePngRows(std::span<const uint8_t> d, int32_t maxSide, bool& interlaced) {
  interlaced = false;
  TPngReadState st{d, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, BdPngError, BdPngWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  // Owned outside the jump's frame so that the longjmp of damaged data leaves nothing behind.
  std::unique_ptr<TBoxAccumulator> acc;
  std::vector<uint8_t> row;
  ISkImage result;
  // Errors inside libpng land here through BdPngError, as does the png_longjmp below.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &st, BdPngRead);
  png_read_info(png, info);
  const int32_t w = static_cast<int32_t>(png_get_image_width(png, info));
  const int32_t h = static_cast<int32_t>(png_get_image_height(png, info));
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    interlaced = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  // Palette, grey, low-depth and 16-bit images all become 8-bit RGBA; the 0xFF alpha is added
  // where the image has none. png_read_update_info must follow, or the row size below would still
  // describe the stored format.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  // png_read_row fills this many bytes, so it has to match the size of row.
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_longjmp(png, 1);
  int32_t tw = 0, th = 0;
  TargetSize(w, h, maxSide, tw, th);
  acc = std::make_unique<TBoxAccumulator>(w, h, tw, th);
  row.resize(size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    acc->AddRgbaRow(row.data());
  }
  result = acc->Finish();
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

// Counts image blocks by walking the block structure without decoding pixels. It stops at limit +
// 1, enough for the caller to see that there are too many. Damaged data ends the walk with the
// count so far.
int32_t GifFrameCountUpTo(std::span<const uint8_t> d, int32_t limit) {
  if (d.size() < 13) return 0;
  size_t pos = 13;
  // The low three bits give the colour table's size: 7 means 2 << 7 = 256 entries of 3 bytes, 768
  // in all.
  if (d[10] & 0x80) pos += 3 * (size_t(2) << (d[10] & 7));
  int32_t frames = 0;
  // Passes a chain of sub-blocks, each a length byte and that many bytes, up to the zero length
  // that ends it; false when the data ends first.
  const auto skip = [&]() {
    while (pos < d.size()) {
      const size_t n = d[pos];
      pos += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  while (pos < d.size() && frames <= limit) {
    if (d[pos] == 0x21) {
      pos += 2;
      if (!skip()) break;
    } else if (d[pos] == 0x2C) {
      if (d.size() - pos < 10) break;
      const uint8_t flags = d[pos + 9];
      pos += 10;
      if (flags & 0x80) pos += 3 * (size_t(2) << (flags & 7));
      // One byte, the minimum code size, stands before the image's sub-blocks.
      ++pos;
      ++frames;
      if (!skip()) break;
    } else {
      break;
    }
  }
  return frames;
}

}  // namespace

// Recognises the format by its leading bytes, not by a file name or media type. Use w and h only
// after true: a GIF of width 0 and height 5 returns false but leaves 5 in h.
bool SkReadImageHeaderSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  w = h = 0;
  if (IsPng(d) && std::memcmp(&d[12], "IHDR", 4) == 0) {
    const uint32_t pw = BdBe32(&d[16]), ph = BdBe32(&d[20]);
    // Larger values would turn negative in the casts to int32_t.
    if (pw == 0 || ph == 0 || pw > INT32_MAX || ph > INT32_MAX) return false;
    w = static_cast<int32_t>(pw);
    h = static_cast<int32_t>(ph);
    return true;
  }
  if (IsJpeg(d)) return JpegHeaderSize(d, w, h);
  if (d.size() >= 10 && (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0)) {
    w = BdLe16(&d[6]);
    h = BdLe16(&d[8]);
    return w > 0 && h > 0;
  }
  if (d.size() >= 30 && d[0] == 'R' && d[1] == 'I' && d[8] == 'W' && d[9] == 'E') {
    int x = 0, y = 0;
    if (!WebPGetInfo(d.data(), d.size(), &x, &y)) return false;
    w = x;
    h = y;
    return w > 0 && h > 0;
  }
  if (d.size() >= 26 && d[0] == 'B' && d[1] == 'M') {
    const uint32_t hdr = BdLe32(&d[14]);
    if (hdr == 12) {
      w = BdLe16(&d[18]);
      h = BdLe16(&d[20]);
    } else if (d.size() >= 26) {
      w = static_cast<int32_t>(BdLe32(&d[18]));
      // A negative height marks rows stored top first, so -100 counts as 100. The 64-bit step
      // matters for -2147483648, whose absolute value does not fit int32_t and is clamped.
      const int64_t hh = static_cast<int32_t>(BdLe32(&d[22]));
      h = static_cast<int32_t>(std::min<int64_t>(std::llabs(hh), INT32_MAX));
    }
    return w > 0 && h > 0;
  }
  return false;
}

// An image that already fits, or a null one, comes back as it is. Otherwise it is read one row at
// a time, so the extra memory is one source row plus the accumulator.
ISkImage SkDownscaleImage(const ISkImage& AImage, int32_t AMaxSide) {
  if (!AImage || (AImage->Width() <= AMaxSide && AImage->Height() <= AMaxSide)) return AImage;
  const int32_t w = AImage->Width(), h = AImage->Height();
  int32_t tw = 0, th = 0;
  TargetSize(w, h, AMaxSide, tw, th);
  TBoxAccumulator acc(w, h, tw, th);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    if (!AImage->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, row.data(), row.size(), 0, y, w, 1))
      return nullptr;
    acc.AddBgraRow(row.data());
  }
  return acc.Finish();
}

// Null with a non-zero natural size means that the header was readable but the picture was over
// the budget or could not be decoded. The result may be smaller than the natural size.
ISkImage SkDecodeImageBounded(std::span<const uint8_t> AData, int32_t AMaxSide, uint64_t AMaxDecodedBytes,
                              int32_t& ANaturalWidth, int32_t& ANaturalHeight) {
  ANaturalWidth = ANaturalHeight = 0;
  int32_t w = 0, h = 0;
  if (!SkReadImageHeaderSize(AData, w, h)) return nullptr;
  ANaturalWidth = w;
  ANaturalHeight = h;
  // Cannot overflow: both sides are at most 2^31 - 1, which keeps the product below 2^64.
  const uint64_t fullBytes = uint64_t(w) * uint64_t(h) * 4;
  if (IsJpeg(AData)) {
    // The smallest fraction libjpeg offers that keeps both sides at or above the target.
    int32_t tw = 0, th = 0;
    TargetSize(w, h, AMaxSide, tw, th);
    int32_t reduce = 1;
    // Doubles while the next fraction still covers the target. For 4000 x 3000 with a limit of
    // 1000 the target is 1000 x 750: halves and quarters reach it, eighths (500 x 375) do not, so
    // reduce ends at 4.
    while (reduce < 8 && (int64_t(w) + 2 * reduce - 1) / (2 * reduce) >= tw &&
           (int64_t(h) + 2 * reduce - 1) / (2 * reduce) >= th)
      reduce *= 2;
    const uint64_t rw = (uint64_t(w) + reduce - 1) / reduce, rh = (uint64_t(h) + reduce - 1) / reduce;
    // The budget applies to the reduced size, so a JPEG may pass although its full size would not:
    // above, 1000 * 750 * 4 = 3000000 bytes instead of 48000000.
    if (rw * rh * 4 > AMaxDecodedBytes) return nullptr;
    std::vector<uint8_t> px;
    int32_t dw = 0, dh = 0;
    if (!SkDecodeJpegRgba(AData, px, dw, dh, reduce)) return nullptr;
    ISkImage img = TSkImage::MakeRasterCopy(dw, dh, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px.data(),
                                            size_t(dw) * 4);
    // Gives the pixel buffer back before the downscaling allocates its own; clear alone would keep
    // the capacity.
    px.clear();
    px.shrink_to_fit();
    return SkDownscaleImage(img, AMaxSide);
  }
  // Other formats are measured at full size, even a PNG that is then streamed row by row.
  if (fullBytes > AMaxDecodedBytes) return nullptr;
  if (IsPng(AData)) {
    bool interlaced = false;
    if (ISkImage img = DecodePngRows(AData, AMaxSide, interlaced)) return img;
    // A null result without the interlaced flag is a failed decode, which is not tried again.
    // Interlaced pictures go on to the whole-image decoder, within the budget checked above.
    if (!interlaced) return nullptr;
  }
  return SkDownscaleImage(SkDecodeImage(AData), AMaxSide);
}

// Walks the animation twice: first to add up the delays, then to render the moments that ATimes
// picks for that duration, in the order it returns them. AAt gets each image and ends the run by
// returning false. False means that no frame was rendered.
bool SkRenderGifAnimationFrames(std::span<const uint8_t> AData, int32_t AMaxFrames, int32_t AMaxSide,
                                const std::function<std::vector<double>(double)>& ATimes,
                                const std::function<bool(const ISkImage&)>& AAt) {
  double duration = 0;
  int32_t w = 0, h = 0;
  if (!SkReadImageHeaderSize(AData, w, h) || AData.size() < 6 || std::memcmp(AData.data(), "GIF", 3) != 0)
    return false;
  // Frames are not scaled here, so a larger animation is refused.
  if (w > AMaxSide || h > AMaxSide) return false;
  const int32_t frames = GifFrameCountUpTo(AData, AMaxFrames);
  if (frames < 2 || frames > AMaxFrames) return false;
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("gif", &err);
  if (!loader) {
    if (err) g_error_free(err);
    return false;
  }
  const bool ok = gdk_pixbuf_loader_write(loader, AData.data(), AData.size(), &err);
  if (err) g_clear_error(&err);
  // Closed even after a failed write, since a loader has to be closed before its last reference
  // goes. err is cleared between the calls because GLib expects it unset.
  const bool closed = gdk_pixbuf_loader_close(loader, &err);
  if (err) g_clear_error(&err);
  // The animation belongs to the loader, which is therefore released last.
  GdkPixbufAnimation* anim = ok && closed ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (!anim || gdk_pixbuf_animation_is_static_image(anim)) {
    g_object_unref(loader);
    return false;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal start{0, 0};
  // Time is simulated from 0 instead of taken from the clock, so the same times pick the same
  // frames on every run.
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &start);
  // The duration: the frame delays of one pass.
  int64_t totalMs = 0;
  for (int32_t i = 0; i < frames; ++i) {
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
    // A negative delay means that the frame stays for good, so there is no more time to add.
    if (delay < 0) break;
    totalMs += delay;
    // Milliseconds split into seconds and microseconds: 1250 becomes 1 and 250000.
    GTimeVal t{static_cast<glong>(totalMs / 1000), static_cast<glong>((totalMs % 1000) * 1000)};
    gdk_pixbuf_animation_iter_advance(iter, &t);
  }
  g_object_unref(iter);
  duration = totalMs / 1000.0;
  bool any = false;
  if (duration > 0) {
    // A fresh iterator, as the first one has already been moved through the whole pass.
    iter = gdk_pixbuf_animation_get_iter(anim, &start);
    for (double at : ATimes(duration)) {
      const int64_t us = static_cast<int64_t>(std::max(0.0, at) * 1e6);
      GTimeVal t{static_cast<glong>(us / 1000000), static_cast<glong>(us % 1000000)};
      gdk_pixbuf_animation_iter_advance(iter, &t);
      GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(iter);
      if (!pb || gdk_pixbuf_get_bits_per_sample(pb) != 8) break;
      const int pw = gdk_pixbuf_get_width(pb), ph = gdk_pixbuf_get_height(pb), ch = gdk_pixbuf_get_n_channels(pb);
      // The copy below relies on the header's size and on 3 or 4 channels. A mismatch ends the run
      // but keeps what was already delivered.
      if (pw != w || ph != h || (ch != 3 && ch != 4)) break;
      const int stride = gdk_pixbuf_get_rowstride(pb);
      const uint8_t* src = gdk_pixbuf_read_pixels(pb);
      std::vector<uint8_t> rgba(size_t(w) * h * 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Rows may be padded, so they are stepped by stride and not by w * ch.
          const uint8_t* s = src + size_t(y) * stride + size_t(x) * ch;
          uint8_t* o = &rgba[(size_t(y) * w + x) * 4];
          o[0] = s[0];
          o[1] = s[1];
          o[2] = s[2];
          o[3] = ch == 4 ? s[3] : 255;
        }
      ISkImage img = TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                              size_t(w) * 4);
      // Set before AAt is asked, so stopping at the first frame still returns true.
      any = true;
      if (!img || !AAt(img)) break;
    }
    g_object_unref(iter);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(loader);
  return any;
}
