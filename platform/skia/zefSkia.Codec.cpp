// PNG and JPEG encoding and decoding of images.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/skia/zefSkia.h"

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

// RGBA pixels of JPEG bytes (malloc'ed); false on failure.
bool DecodeJpeg(const uint8_t* data, size_t size, uint8_t** rgba, int* w, int* h) {
  jpeg_decompress_struct d;
  TJpegError err;
  d.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegErrorExit;
  err.Mgr.emit_message = JpegSilence;
  *rgba = nullptr;
  uint8_t* row = nullptr;
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&d);
    std::free(*rgba);
    std::free(row);
    *rgba = nullptr;
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) longjmp(err.Jump, 1);
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d);
  const uint64_t pixels = static_cast<uint64_t>(d.output_width) * d.output_height;
  if (pixels == 0 || pixels > kMaxDecodedPixels || d.output_width > 32767 || d.output_height > 32767)
    longjmp(err.Jump, 1);
  *w = static_cast<int>(d.output_width);
  *h = static_cast<int>(d.output_height);
  *rgba = static_cast<uint8_t*>(std::malloc(pixels * 4));
  row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(d.output_width) * d.output_components));
  if (!*rgba || !row) longjmp(err.Jump, 1);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row;
    uint8_t* dst = *rgba + static_cast<size_t>(d.output_scanline) * d.output_width * 4;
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
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(row);
  return true;
}

}  // namespace

std::vector<uint8_t> TSkImage::Encode(TSkEncodedImageFormat format, int32_t quality) const {
  std::vector<uint8_t> rgba(static_cast<size_t>(FWidth) * FHeight * 4);
  if (!ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(), static_cast<size_t>(FWidth) * 4, 0, 0,
                  FWidth, FHeight))
    return {};
  if (format == TSkEncodedImageFormat::PNG) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(FWidth);
    img.height = static_cast<png_uint_32>(FHeight);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr) || size == 0) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
  }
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
    if (static_cast<uint64_t>(img.width) * img.height > kMaxDecodedPixels || img.width > 32767 || img.height > 32767) {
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
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    if (!DecodeJpeg(data.data(), data.size(), &px, &w, &h)) return nullptr;
    ISkImage r = MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, static_cast<size_t>(w) * 4);
    std::free(px);
    return r;
  }
  return nullptr;
}
