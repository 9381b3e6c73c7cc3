// PNG and JPEG encoding and decoding of images.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <cstdlib>
#include <cstring>

#include "platform/skia/zefSkia.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// Decoded images larger than this are refused (hostile headers declare huge sizes).
constexpr uint64_t kMaxDecodedPixels = 120000000;

struct TJpegError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  longjmp(e->Jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// JPEG bytes from RGB rows; false on failure. Plain C style: nothing here may need
// unwinding across the longjmp of the error handler.
bool EncodeJpeg(const uint8_t* rgb, int w, int h, int quality, unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct c;
  TJpegError err;
  c.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegErrorExit;
  *out = nullptr;
  *outSize = 0;
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&c);
    if (*out) std::free(*out);
    *out = nullptr;
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, outSize);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + static_cast<size_t>(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

// A Huffman-coded block takes at least one bit. Data after the first scan header that cannot
// hold that is mostly missing, and libjpeg would fill the whole declared size with grey: a
// kilobyte declaring 65498 x 64488 pixels cost seconds and half a gigabyte.
bool HuffmanDataCanHoldBlocks(const jpeg_decompress_struct& d) {
  uint64_t blocks = 0;
  for (int c = 0; c < d.num_components; ++c)
    blocks += uint64_t{d.comp_info[c].width_in_blocks} * d.comp_info[c].height_in_blocks;
  return uint64_t{d.src->bytes_in_buffer} * 8 >= blocks;
}

// Where decoded RGBA rows go: Start once the size is known, then each row, top first, into the
// sink's own buffer (Row) and handed over (Done). A false answer or a throw stops the decoding
// as a failure.
struct TJpegSink {
  virtual bool Start(int w, int h) = 0;
  virtual uint8_t* Row(int y) = 0;
  virtual bool Done(int y) = 0;

 protected:
  ~TJpegSink() = default;
};

// The sink's calls run outside libjpeg's frames: what they throw never crosses its longjmp.
bool SinkStart(TJpegSink& sink, int w, int h) {
  try {
    return sink.Start(w, h);
  } catch (...) {
    return false;
  }
}

uint8_t* SinkRow(TJpegSink& sink, int y) {
  try {
    return sink.Row(y);
  } catch (...) {
    return nullptr;
  }
}

bool SinkDone(TJpegSink& sink, int y) {
  try {
    return sink.Done(y);
  } catch (...) {
    return false;
  }
}

// RGBA rows of JPEG bytes into a sink; false on failure.
bool DecodeJpegRows(const uint8_t* data, size_t size, TJpegSink& sink, int reduce) {
  jpeg_decompress_struct d;
  TJpegError err;
  d.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegErrorExit;
  err.Mgr.emit_message = JpegSilence;
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) longjmp(err.Jump, 1);
  if (!d.arith_code && !HuffmanDataCanHoldBlocks(d)) longjmp(err.Jump, 1);
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // libjpeg scales in the frequency domain: a fraction of the work and memory, and no worse than
  // decoding everything and scaling the pixels down afterwards.
  if (reduce == 2 || reduce == 4 || reduce == 8) {
    d.scale_num = 1;
    d.scale_denom = static_cast<unsigned int>(reduce);
  }
  jpeg_start_decompress(&d);
  const uint64_t pixels = static_cast<uint64_t>(d.output_width) * d.output_height;
  if (pixels == 0 || pixels > kMaxDecodedPixels || d.output_width > 32767 || d.output_height > 32767)
    longjmp(err.Jump, 1);
  if (!SinkStart(sink, static_cast<int>(d.output_width), static_cast<int>(d.output_height))) longjmp(err.Jump, 1);
  // The row buffer belongs to libjpeg's image pool, which jpeg_destroy_decompress frees on every
  // path: a local pointer set after setjmp would be lost by the longjmp of a corrupt file.
  uint8_t* row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                        d.output_width * static_cast<JDIMENSION>(d.output_components), 1)[0];
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row;
    const int y = static_cast<int>(d.output_scanline);
    uint8_t* dst = SinkRow(sink, y);
    if (!dst) longjmp(err.Jump, 1);
    jpeg_read_scanlines(&d, &r, 1);
    for (JDIMENSION x = 0; x < d.output_width; ++x, dst += 4) {
      if (cmyk) {
        // Adobe writes CMYK JPEGs inverted; K darkens every channel.
        const uint8_t* p = row + x * 4;
        dst[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
        dst[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
        dst[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
      } else {
        const uint8_t* p = row + x * 3;
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      }
      dst[3] = 255;
    }
    if (!SinkDone(sink, y)) longjmp(err.Jump, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// The rows straight into one buffer of the whole image.
struct TJpegBufferSink final : TJpegSink {
  std::vector<uint8_t>& Out;
  int Width = 0;
  explicit TJpegBufferSink(std::vector<uint8_t>& AOut) : Out(AOut) {}
  bool Start(int w, int h) override {
    Width = w;
    Out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
  }
  uint8_t* Row(int y) override { return Out.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 4; }
  bool Done(int) override { return true; }
};

// RGBA pixels of JPEG bytes into the caller's buffer; false on failure (the buffer is then empty).
// The buffer lives outside this frame, so the longjmp of a corrupt file leaves nothing behind.
bool DecodeJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int* w, int* h, int reduce = 1) {
  out.clear();
  TJpegBufferSink sink(out);
  if (!DecodeJpegRows(data, size, sink, reduce)) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  *w = sink.Width;
  *h = static_cast<int>(sink.Width > 0 ? out.size() / (static_cast<size_t>(sink.Width) * 4) : 0);
  return true;
}


// PNG writing: one pass through libpng's row API into memory. Page images are written often
// and are large, so speed wins over the last percent of size: no row filters and zlib level 1
// (files stay about the size other renderers write), RGB when every pixel is opaque.
struct TPngSink {
  std::vector<uint8_t>* Out;
  // An exception may not cross libpng: it waits here and is raised again after clean-up.
  std::exception_ptr Failure;
};

void PngWrite(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  try {
    sink->Out->insert(sink->Out->end(), data, data + size);
  } catch (...) {
    sink->Failure = std::current_exception();
  }
  if (sink->Failure) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

// Converts one row of cairo pixels (B, G, R, A premultiplied) to RGB or unpremultiplied RGBA.
void PngRow(const uint8_t* src, int w, bool rgb, uint8_t* dst) {
  if (rgb) {
    for (int x = 0; x < w; ++x, src += 4, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
    return;
  }
  for (int x = 0; x < w; ++x, src += 4, dst += 4) {
    const unsigned a = src[3];
    if (a == 255 || a == 0) {
      dst[0] = a ? src[2] : 0;
      dst[1] = a ? src[1] : 0;
      dst[2] = a ? src[0] : 0;
    } else {
      dst[0] = static_cast<uint8_t>(std::min(255u, (src[2] * 255u + a / 2) / a));
      dst[1] = static_cast<uint8_t>(std::min(255u, (src[1] * 255u + a / 2) / a));
      dst[2] = static_cast<uint8_t>(std::min(255u, (src[0] * 255u + a / 2) / a));
    }
    dst[3] = static_cast<uint8_t>(a);
  }
}

// Everything libpng may jump out of is plain data set up before setjmp.
bool WritePngRows(png_structp png, png_infop info, const uint8_t* px, size_t stride, int w, int h, bool rgb,
                  uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_buffer_size(png, 1 << 17);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    PngRow(px + static_cast<size_t>(y) * stride, w, rgb, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

bool EncodePng(const uint8_t* px, size_t stride, int w, int h, std::vector<uint8_t>& out) {
  if (!px || w <= 0 || h <= 0) return false;
  bool opaque = true;
  for (int y = 0; y < h && opaque; ++y) {
    const uint8_t* r = px + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x)
      if (r[x * 4 + 3] != 255) {
        opaque = false;
        break;
      }
  }
  std::vector<uint8_t> row(static_cast<size_t>(w) * (opaque ? 3 : 4));
  out.clear();
  out.reserve(std::min<size_t>(static_cast<size_t>(w) * h / 4, size_t{16} << 20) + 1024);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  TPngSink sink{&out, nullptr};
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  const bool ok = WritePngRows(png, info, px, stride, w, h, opaque, row.data());
  png_destroy_write_struct(&png, &info);
  if (sink.Failure) std::rethrow_exception(sink.Failure);
  return ok;
}

}  // namespace

std::vector<uint8_t> TSkImage::Encode(TSkEncodedImageFormat format, int32_t quality) const {
  if (format == TSkEncodedImageFormat::PNG) {
    cairo_surface_t* s = static_cast<cairo_surface_t*>(FSurface);
    cairo_surface_flush(s);
    std::vector<uint8_t> out;
    if (!EncodePng(cairo_image_surface_get_data(s), static_cast<size_t>(cairo_image_surface_get_stride(s)), FWidth,
                   FHeight, out))
      return {};
    return out;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(FWidth) * FHeight * 4);
  if (!ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(), static_cast<size_t>(FWidth) * 4, 0, 0,
                  FWidth, FHeight))
    return {};
  // JPEG has no alpha: the colour channels are kept as they are.
  std::vector<uint8_t> rgb(static_cast<size_t>(FWidth) * FHeight * 3);
  for (size_t i = 0, n = static_cast<size_t>(FWidth) * FHeight; i < n; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (!EncodeJpeg(rgb.data(), FWidth, FHeight, quality, &buf, &size)) return {};
  std::vector<uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

ISkImage TSkImage::MakeFromEncoded(std::span<const uint8_t> data) {
  if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) return nullptr;
    if (!CheckedProduct({img.width, img.height}, kMaxDecodedPixels) || img.width > 32767 || img.height > 32767) {
      png_image_free(&img);
      return nullptr;
    }
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
      png_image_free(&img);
      return nullptr;
    }
    return MakeRasterCopy(static_cast<int32_t>(img.width), static_cast<int32_t>(img.height), TSkColorType::RGBA8888,
                          TSkAlphaType::Unpremul, px.data(), static_cast<size_t>(img.width) * 4);
  }
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!DecodeJpeg(data.data(), data.size(), px, &w, &h)) return nullptr;
    return MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px.data(), static_cast<size_t>(w) * 4);
  }
  return nullptr;
}

bool SkDecodeJpegRgba(std::span<const uint8_t> AData, std::vector<uint8_t>& APixels, int32_t& AWidth,
                      int32_t& AHeight, int32_t AReduce) {
  AWidth = AHeight = 0;
  APixels.clear();
  if (AData.size() < 3 || AData[0] != 0xFF || AData[1] != 0xD8 || AData[2] != 0xFF) return false;
  int w = 0, h = 0;
  if (!DecodeJpeg(AData.data(), AData.size(), APixels, &w, &h, AReduce)) return false;
  AWidth = w;
  AHeight = h;
  return true;
}

bool SkDecodeJpegRows(std::span<const uint8_t> AData, const std::function<bool(int32_t, int32_t)>& AStart,
                      const std::function<bool(const uint8_t*, int32_t)>& ARow) {
  if (AData.size() < 3 || AData[0] != 0xFF || AData[1] != 0xD8 || AData[2] != 0xFF) return false;
  struct TRowSink final : TJpegSink {
    const std::function<bool(int32_t, int32_t)>& OnStart;
    const std::function<bool(const uint8_t*, int32_t)>& OnRow;
    std::vector<uint8_t> Buffer;
    TRowSink(const std::function<bool(int32_t, int32_t)>& AOnStart,
             const std::function<bool(const uint8_t*, int32_t)>& AOnRow)
        : OnStart(AOnStart), OnRow(AOnRow) {}
    bool Start(int w, int h) override {
      Buffer.resize(static_cast<size_t>(w) * 4);
      return OnStart(w, h);
    }
    uint8_t* Row(int) override { return Buffer.data(); }
    bool Done(int y) override { return OnRow(Buffer.data(), y); }
  } sink(AStart, ARow);
  return DecodeJpegRows(AData.data(), AData.size(), sink, 1);
}
