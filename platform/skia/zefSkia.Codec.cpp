// PNG and JPEG encoding and decoding of images.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/skia/zefSkia.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// Decoded images larger than this are refused (hostile headers declare huge sizes).
constexpr uint64_t kMaxDecodedPixels = 120000000;
// Coefficients of a file of several scans above this many bytes are kept packed where asked.
constexpr uint64_t kPackedFrom = uint64_t{1} << 20;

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
  int Components = 0;  // of each decoded row, set before Start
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

// The coefficients of a file of several scans (progressive ones) are held for the whole image
// until its last scan: libjpeg keeps them all as they are, 128 bytes a block, megabytes for a
// logo of a few dozen kilobytes. This store hands libjpeg the block rows it asks for and keeps
// the others packed (each block's coefficients up to its last non-zero one), so that mostly
// zero blocks cost a few bytes. libjpeg sees the same coefficients: the pixels are the same.
class TPackedCoefficients {
 public:
  // Installs the store into a decompressor whose header was read; a file whose arrays would be
  // smaller than AFrom bytes in all keeps libjpeg's own.
  void Install(jpeg_decompress_struct& d, uint64_t AFrom) {
    uint64_t bytes = 0;
    for (int c = 0; c < d.num_components; ++c)
      bytes += uint64_t{d.comp_info[c].width_in_blocks} * d.comp_info[c].height_in_blocks * sizeof(JBLOCK);
    if (bytes < AFrom) return;
    FMem = d.mem;
    FRealize = d.mem->realize_virt_arrays;
    d.client_data = this;
    d.mem->request_virt_barray = Request;
    d.mem->realize_virt_arrays = Realize;
    d.mem->access_virt_barray = Access;
  }
  // The most bytes the coefficients took, packed and unpacked.
  uint64_t MostHeld() const { return FMostHeld; }

 private:
  struct TArray {
    JDIMENSION Blocks = 0, Rows = 0, MaxAccess = 0;
    std::vector<std::vector<uint8_t>> Packed;  // per block row; empty: never written (zero)
    std::vector<JBLOCKROW> Open;               // per block row: its unpacked blocks, or nullptr
    std::vector<bool> Dirty;
    std::vector<JDIMENSION> OpenRows;          // the rows unpacked now
    // Handed to libjpeg: every row's, MaxAccess more on either side; rows not unpacked read as
    // Zero (libjpeg's own arrays are whole, and it may read past the rows it asks for).
    std::vector<JBLOCKROW> Pointers;
    std::unique_ptr<JBLOCK[]> Zero;
    std::vector<std::unique_ptr<JBLOCK[]>> Spare;
  };
  // Rows beyond those asked for that libjpeg may read: its smoothing reaches two block rows
  // past the image's last ones asked for when a file ends early.
  static constexpr JDIMENSION kReach = 2;
  jpeg_memory_mgr* FMem = nullptr;
  void (*FRealize)(j_common_ptr) = nullptr;
  std::vector<std::unique_ptr<TArray>> FArrays;
  uint64_t FMostHeld = 0, FHeld = 0, FPacked = 0;
  std::vector<uint8_t> FScratch;

  static TPackedCoefficients& Of(j_common_ptr c) { return *static_cast<TPackedCoefficients*>(c->client_data); }

  static jvirt_barray_ptr Request(j_common_ptr c, int, boolean, JDIMENSION blocks, JDIMENSION rows,
                                  JDIMENSION maxAccess) {
    TPackedCoefficients& self = Of(c);
    TArray* a = nullptr;
    try {
      self.FArrays.push_back(std::make_unique<TArray>());
      a = self.FArrays.back().get();
      a->Blocks = blocks;
      a->Rows = rows;
      a->MaxAccess = maxAccess;
    } catch (...) {
      a = nullptr;
    }
    if (!a) ERREXIT(c, JERR_OUT_OF_MEMORY);
    return reinterpret_cast<jvirt_barray_ptr>(a);
  }

  static void Realize(j_common_ptr c) {
    TPackedCoefficients& self = Of(c);
    self.FRealize(c);
    bool ok = true;
    try {
      for (auto& a : self.FArrays) {
        a->Packed.resize(a->Rows);
        a->Open.assign(a->Rows, nullptr);
        a->Dirty.assign(a->Rows, false);
        a->Zero = std::make_unique<JBLOCK[]>(a->Blocks);
        a->Pointers.assign(size_t{a->Rows} + 2 * size_t{a->MaxAccess}, a->Zero.get());
      }
    } catch (...) {
      ok = false;
    }
    if (!ok) ERREXIT(c, JERR_OUT_OF_MEMORY);
  }

  // The count of a block's coefficients up to its last non-zero one, four at a time.
  static int Used(const JCOEF* k) {
    static_assert(sizeof(JCOEF) == 2 && DCTSIZE2 == 64);
    uint64_t w[16];
    std::memcpy(w, k, sizeof(w));
    int i = 16;
    while (i > 0 && w[i - 1] == 0) --i;
    if (i == 0) return 0;
    int last = i * 4;
    while (k[last - 1] == 0) --last;
    return last;
  }

  // AScratch: the packed bytes on their way, so that each row's buffer has the size it needs.
  static void Pack(const JBLOCK* blocks, JDIMENSION n, std::vector<uint8_t>& AScratch, std::vector<uint8_t>& out) {
    if (AScratch.size() < size_t{n} * (1 + sizeof(JBLOCK))) AScratch.resize(size_t{n} * (1 + sizeof(JBLOCK)));
    uint8_t* p = AScratch.data();
    for (JDIMENSION b = 0; b < n; ++b) {
      const int last = Used(blocks[b]);
      *p++ = static_cast<uint8_t>(last);
      std::memcpy(p, blocks[b], static_cast<size_t>(last) * sizeof(JCOEF));
      p += static_cast<size_t>(last) * sizeof(JCOEF);
    }
    const size_t size = static_cast<size_t>(p - AScratch.data());
    if (out.capacity() < size || out.capacity() > size + size / 4) {
      out = std::vector<uint8_t>(AScratch.data(), p);
    } else {
      out.resize(size);
      std::memcpy(out.data(), AScratch.data(), size);
    }
  }

  static void Unpack(const std::vector<uint8_t>& in, JBLOCK* blocks, JDIMENSION n) {
    std::memset(blocks, 0, static_cast<size_t>(n) * sizeof(JBLOCK));
    size_t at = 0;
    for (JDIMENSION b = 0; b < n && at < in.size(); ++b) {
      const int last = in[at++];
      std::memcpy(blocks[b], in.data() + at, static_cast<size_t>(last) * sizeof(JCOEF));
      at += static_cast<size_t>(last) * sizeof(JCOEF);
    }
  }

  // Rows [start, start + count) unpacked with kReach more on either side, the others packed
  // away; false when memory ran out.
  bool Open(TArray& a, JDIMENSION start, JDIMENSION count, bool writable) {
    const JDIMENSION lo = start - std::min(start, kReach);
    const JDIMENSION hi = std::min(a.Rows, start + count + kReach);
    try {
      for (size_t i = 0; i < a.OpenRows.size();) {
        const JDIMENSION r = a.OpenRows[i];
        if (r >= lo && r < hi) {
          ++i;
          continue;
        }
        if (a.Dirty[r]) {
          FPacked -= a.Packed[r].capacity();
          Pack(a.Open[r], a.Blocks, FScratch, a.Packed[r]);
          FPacked += a.Packed[r].capacity();
        }
        a.Dirty[r] = false;
        a.Spare.emplace_back(a.Open[r]);
        a.Open[r] = nullptr;
        a.Pointers[a.MaxAccess + r] = a.Zero.get();
        a.OpenRows[i] = a.OpenRows.back();
        a.OpenRows.pop_back();
      }
      for (JDIMENSION r = lo; r < hi; ++r) {
        if (!a.Open[r]) {
          std::unique_ptr<JBLOCK[]> row;
          if (!a.Spare.empty()) {
            row = std::move(a.Spare.back());
            a.Spare.pop_back();
          } else {
            row = std::make_unique<JBLOCK[]>(a.Blocks);
            FHeld += uint64_t{a.Blocks} * sizeof(JBLOCK);
          }
          Unpack(a.Packed[r], row.get(), a.Blocks);
          a.OpenRows.push_back(r);
          a.Open[r] = row.release();
        }
        if (writable && r >= start && r < start + count) a.Dirty[r] = true;
        a.Pointers[a.MaxAccess + r] = a.Open[r];
      }
      FMostHeld = std::max(FMostHeld, FHeld + FPacked + FScratch.capacity());
    } catch (...) {
      return false;
    }
    return true;
  }

  static JBLOCKARRAY Access(j_common_ptr c, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION count,
                            boolean writable) {
    auto& a = *reinterpret_cast<TArray*>(ptr);
    if (count > a.MaxAccess || start > a.Rows || count > a.Rows - start || a.Packed.size() != a.Rows)
      ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
    if (!Of(c).Open(a, start, count, writable != FALSE)) ERREXIT(c, JERR_OUT_OF_MEMORY);
    return a.Pointers.data() + a.MaxAccess + start;
  }

 public:
  TPackedCoefficients() = default;
  TPackedCoefficients(const TPackedCoefficients&) = delete;
  TPackedCoefficients& operator=(const TPackedCoefficients&) = delete;
  ~TPackedCoefficients() {
    for (auto& a : FArrays)
      for (JBLOCKROW r : a->Open) delete[] r;
  }
};

// RGBA rows of JPEG bytes into a sink; false on failure.
// APacked: the coefficients of a file of several scans are kept packed (TPackedCoefficients).
// ARaw: the rows hold the file's own components (grey, RGB or CMYK as stored) instead of RGBA,
// with the YCbCr transform forced on (AColorTransform 1) or off (0), or as the file says (-1).
bool DecodeJpegRows(const uint8_t* data, size_t size, TJpegSink& sink, int reduce,
                    TPackedCoefficients* APacked = nullptr, bool ARaw = false, int AColorTransform = -1) {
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
  if (ARaw && AColorTransform >= 0 && d.num_components == 3)
    d.jpeg_color_space = AColorTransform ? JCS_YCbCr : JCS_RGB;
  else if (ARaw && AColorTransform >= 0 && d.num_components == 4)
    d.jpeg_color_space = AColorTransform ? JCS_YCCK : JCS_CMYK;
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : ARaw && d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // libjpeg scales in the frequency domain: a fraction of the work and memory, and no worse than
  // decoding everything and scaling the pixels down afterwards.
  if (reduce == 2 || reduce == 4 || reduce == 8) {
    d.scale_num = 1;
    d.scale_denom = static_cast<unsigned int>(reduce);
  }
  // A size refused below keeps libjpeg's arrays, which fail at once instead of packing first.
  if (APacked && uint64_t{d.image_width} * d.image_height <= kMaxDecodedPixels) APacked->Install(d, kPackedFrom);
  jpeg_start_decompress(&d);
  const uint64_t pixels = static_cast<uint64_t>(d.output_width) * d.output_height;
  if (pixels == 0 || pixels > kMaxDecodedPixels || d.output_width > 32767 || d.output_height > 32767)
    longjmp(err.Jump, 1);
  // Raw rows are the file's components, as many as the sink was made for.
  if (ARaw && d.output_components != d.num_components) longjmp(err.Jump, 1);
  sink.Components = d.output_components;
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
    if (ARaw) {
      // libjpeg writes straight into the sink's row of output_components bytes a pixel.
      JSAMPROW out = dst;
      jpeg_read_scanlines(&d, &out, 1);
      if (!SinkDone(sink, y)) longjmp(err.Jump, 1);
      continue;
    }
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
bool WritePngHeader(png_structp png, png_infop info, int w, int h, bool rgb) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_buffer_size(png, 1 << 17);
  png_write_info(png, info);
  return true;
}

bool WritePngRowRange(png_structp png, const uint8_t* px, size_t stride, int w, int rows, bool rgb, uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < rows; ++y) {
    PngRow(px + static_cast<size_t>(y) * stride, w, rgb, row);
    png_write_row(png, row);
  }
  return true;
}

bool WritePngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

bool WritePngRows(png_structp png, png_infop info, const uint8_t* px, size_t stride, int w, int h, bool rgb,
                  uint8_t* row) {
  return WritePngHeader(png, info, w, h, rgb) && WritePngRowRange(png, px, stride, w, h, rgb, row) &&
         WritePngEnd(png, info);
}

bool PixelRowsOpaque(const uint8_t* px, size_t stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* r = px + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x)
      if (r[x * 4 + 3] != 255) return false;
  }
  return true;
}

bool EncodePng(const uint8_t* px, size_t stride, int w, int h, std::vector<uint8_t>& out) {
  if (!px || w <= 0 || h <= 0) return false;
  const bool opaque = PixelRowsOpaque(px, stride, w, h);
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

struct TSkPngRowWriter::TState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::vector<uint8_t> Out, Row;
  TPngSink Sink{&Out, nullptr};
  int Width = 0, Height = 0, Written = 0;
  bool Rgb = true, Failed = false;
};

TSkPngRowWriter::TSkPngRowWriter(int32_t AWidth, int32_t AHeight, bool AOpaque) : F(std::make_unique<TState>()) {
  F->Width = AWidth;
  F->Height = AHeight;
  F->Rgb = AOpaque;
  F->Failed = AWidth <= 0 || AHeight <= 0;
  if (F->Failed) return;
  F->Row.resize(static_cast<size_t>(AWidth) * (AOpaque ? 3 : 4));
  F->Out.reserve(std::min<size_t>(static_cast<size_t>(AWidth) * AHeight / 4, size_t{16} << 20) + 1024);
  F->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (F->Png) F->Info = png_create_info_struct(F->Png);
  F->Failed = !F->Png || !F->Info;
  if (F->Failed) return;
  png_set_write_fn(F->Png, &F->Sink, PngWrite, PngFlush);
  F->Failed = !WritePngHeader(F->Png, F->Info, AWidth, AHeight, AOpaque);
}

TSkPngRowWriter::~TSkPngRowWriter() {
  if (F->Png) png_destroy_write_struct(&F->Png, F->Info ? &F->Info : nullptr);
}

bool TSkPngRowWriter::RowsOpaque(const uint8_t* APixels, size_t AStride, int32_t AWidth, int32_t ARows) {
  return APixels && PixelRowsOpaque(APixels, AStride, AWidth, ARows);
}

bool TSkPngRowWriter::AddRows(const uint8_t* APixels, size_t AStride, int32_t ARows) {
  if (F->Failed || !APixels || ARows < 0 || ARows > F->Height - F->Written) {
    F->Failed = true;
    return false;
  }
  F->Failed = !WritePngRowRange(F->Png, APixels, AStride, F->Width, ARows, F->Rgb, F->Row.data());
  F->Written += ARows;
  if (F->Sink.Failure) std::rethrow_exception(F->Sink.Failure);
  return !F->Failed;
}

std::vector<uint8_t> TSkPngRowWriter::Finish() {
  if (F->Failed || F->Written != F->Height || !WritePngEnd(F->Png, F->Info)) return {};
  if (F->Sink.Failure) std::rethrow_exception(F->Sink.Failure);
  return std::move(F->Out);
}

std::vector<uint8_t> TSkSurface::EncodePng() const {
  std::vector<uint8_t> out;
  if (!::EncodePng(Pixels(), static_cast<size_t>(Stride()), FWidth, FHeight, out)) return {};
  return out;
}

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

bool SkDecodeJpegSamples(std::span<const uint8_t> AData, int32_t AColorTransform, int32_t AReduce,
                         std::vector<uint8_t>& ASamples, int32_t& AComponents, int32_t& AWidth, int32_t& AHeight) {
  AWidth = AHeight = AComponents = 0;
  ASamples.clear();
  if (AData.size() < 3 || AData[0] != 0xFF || AData[1] != 0xD8 || AData[2] != 0xFF) return false;
  struct TSampleSink final : TJpegSink {
    std::vector<uint8_t>& Out;
    size_t Stride = 0;
    int Width = 0, Height = 0;
    explicit TSampleSink(std::vector<uint8_t>& AOut) : Out(AOut) {}
    bool Start(int w, int h) override {
      if (Components != 1 && Components != 3 && Components != 4) return false;
      Width = w;
      Height = h;
      Stride = static_cast<size_t>(Components) * static_cast<size_t>(w);
      Out.resize(Stride * static_cast<size_t>(h));
      return true;
    }
    uint8_t* Row(int y) override { return Out.data() + static_cast<size_t>(y) * Stride; }
    bool Done(int) override { return true; }
  } sink(ASamples);
  if (!DecodeJpegRows(AData.data(), AData.size(), sink, AReduce, nullptr, true, AColorTransform)) {
    ASamples.clear();
    ASamples.shrink_to_fit();
    return false;
  }
  AComponents = sink.Components;
  AWidth = sink.Width;
  AHeight = sink.Height;
  return true;
}

bool SkDecodeJpegRows(std::span<const uint8_t> AData, const std::function<bool(int32_t, int32_t)>& AStart,
                      const std::function<bool(const uint8_t*, int32_t)>& ARow, uint64_t* ACoefficientBytes) {
  if (ACoefficientBytes) *ACoefficientBytes = 0;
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
  // Decoded once, row by row (the optimiser): the coefficients need not be held as they are.
  TPackedCoefficients packed;
  const bool ok = DecodeJpegRows(AData.data(), AData.size(), sink, 1, &packed);
  if (ACoefficientBytes) *ACoefficientBytes = packed.MostHeld();
  return ok;
}
