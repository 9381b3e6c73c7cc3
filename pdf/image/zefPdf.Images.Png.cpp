// PNG reader and writer of the picture records.
#include "pdf/image/zefPdf.Images.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pdf/core/zefPdf.Filters.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// PNG stores its numbers most significant byte first. Each byte is widened before the shift, so a
// top byte of 0x80 or more never reaches the sign bit of an int. The caller makes sure four bytes
// can be read.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Where one interlace pass puts its pixels: column k of pass row i lands at X0 + k * DX, Y0 + i *
// DY of the full picture.
struct TPass {
  int32_t X0, Y0, DX, DY;
};
// The seven Adam7 passes in file order; together they hit every pixel exactly once.
constexpr TPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// A picture without interlacing counts as one pass over everything, so both kinds run through the
// same loops.
constexpr TPass kWhole = {0, 0, 1, 1};

// Rounds up the columns from X0 on, DX apart. For the second Adam7 pass (X0 4, DX 8) a width of 5
// gives (5 + 8 - 4 - 1) / 8 = 1 and a width of 4 gives 0: a narrow picture has empty passes.
int64_t PassColumns(int64_t width, const TPass& p) { return (width + p.DX - p.X0 - 1) / p.DX; }
int64_t PassRows(int64_t height, const TPass& p) { return (height + p.DY - p.Y0 - 1) / p.DY; }

// Reverses the row filter in place; prev is the restored row above (zeros for the first).
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t len, size_t bpp) {
  switch (filter) {
    case 1:
      // The left neighbour is the byte bpp back, already restored, so the loop must run forwards.
      // The first pixel has no left neighbour and stays as stored.
      for (size_t j = bpp; j < len; ++j) row[j] = uint8_t(row[j] + row[j - bpp]);
      break;
    case 2:
      for (size_t j = 0; j < len; ++j) row[j] = uint8_t(row[j] + prev[j]);
      break;
    case 3:
      for (size_t j = 0; j < len; ++j) {
        // The sum is formed in unsigned, not in a byte: 200 + 100 must halve to 150, not to the
        // half of a wrapped 44.
        const unsigned a = j >= bpp ? row[j - bpp] : 0;
        row[j] = uint8_t(row[j] + ((a + prev[j]) >> 1));
      }
      break;
    case 4:
      for (size_t j = 0; j < len; ++j) {
        const int a = j >= bpp ? row[j - bpp] : 0;
        const int b = prev[j];
        const int c = j >= bpp ? prev[j - bpp] : 0;
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Paeth takes whichever of left, above and upper left is nearest to a + b - c; ties go to
        // left, then above, and that order must match the encoder's. With a 10, b 20, c 12: p is
        // 18, the distances are 8, 2 and 6, so 20 is added.
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[j] = uint8_t(row[j] + pred);
      }
      break;
    default:  // 0 and unknown filter types leave the row as it is
      break;
  }
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, which is why it is computed from the bytes already in out, starting at
// typeAt. With len 0 data may be null.
void PutChunk(TBytes& out, const char* type, const uint8_t* data, size_t len) {
  const uint8_t lenBytes[4] = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
  out.insert(out.end(), lenBytes, lenBytes + 4);
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (len) out.insert(out.end(), data, data + len);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib's crc32 takes a 32-bit length: feed long chunks in slices.
  for (size_t at = typeAt, rest = 4 + len; rest > 0;) {
    const size_t n = std::min<size_t>(rest, 1u << 30);
    crc = crc32(crc, out.data() + at, static_cast<uInt>(n));
    at += n;
    rest -= n;
  }
  const uint32_t c = static_cast<uint32_t>(crc);
  const uint8_t crcBytes[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  out.insert(out.end(), crcBytes, crcBytes + 4);
}

}  // namespace

// Works in three stages: collect the chunks, check the header against the data, then restore the
// rows pass by pass into out and alpha. Image gets its fields only after the last check, so a
// refusal leaves it cleared.
bool PdfReadPngImage(const TBytes& Data, TpdfImage& Image) {
  Image = TpdfImage{};
  if (!PdfIsPng(Data)) return false;
  int64_t width = 0, height = 0;
  int depth = 0, colorType = -1, interlace = 0;
  TBytes palette, trns, idat;
  bool sawHeader = false;
  const size_t len = Data.size();
  for (size_t pos = 8; pos + 8 <= len;) {
    const uint32_t n = BigEndian32(&Data[pos]);
    const uint8_t* type = Data.data() + pos + 4;
    // A chunk reaching past the end stops the scan, and what was collected before it is still
    // used.
    if (n >= 0x80000000u || pos + n + 8 > len) break;
    const uint8_t* body = Data.data() + pos + 8;  // may be one past the end when n is 0
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // One header, and it comes first: a second one would let a few bytes claim another size.
      if (sawHeader) return false;
      sawHeader = true;
      if (n >= 13) {
        // A size with the top bit set turns negative here and is refused by the test for sides
        // below 1.
        width = int32_t(BigEndian32(body));
        height = int32_t(BigEndian32(body + 4));
        depth = body[8];
        colorType = body[9];
        interlace = body[12];
      }
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      palette.assign(body, body + n);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      trns.assign(body, body + n);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks are slices of a single zlib stream and may be cut anywhere, so they are
      // joined before inflating.
      idat.insert(idat.end(), body, body + n);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    // Length, type and CRC take 12 bytes besides the body: a 13-byte IHDR at 8 leads to the next
    // chunk at 33.
    pos += size_t(n) + 12;
  }
  if (width < 1 || height < 1 || idat.empty()) return false;
  int channels;
  switch (colorType) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
  if ((colorType == 2 || colorType == 4 || colorType == 6) && depth < 8) return false;
  if (colorType == 3 && depth > 8) return false;
  // The image decoder's pixel limit: a forged header must not allocate anything large.
  if (!CheckedProduct({width, height}, kPdfMaxImagePixels)) return false;

  const int64_t bitsPerPixel = int64_t(channels) * depth;
  // Row filters work on bytes, so pixels smaller than a byte use a distance of 1.
  const size_t bpp = size_t(std::max<int64_t>(1, bitsPerPixel / 8));
  const int outComps = (colorType == 2 || colorType == 6) ? 3 : 1;
  const bool hasAlphaChannel = colorType == 4 || colorType == 6;
  const size_t pixels = size_t(width) * size_t(height);

  const TPass* passes = interlace == 1 ? kAdam7 : &kWhole;
  const int passCount = interlace == 1 ? 7 : 1;
  // The inflated size the header promises; more data than that is never looked at.
  int64_t expected = 0;
  for (int i = 0; i < passCount; ++i) {
    const int64_t w = PassColumns(width, passes[i]), h = PassRows(height, passes[i]);
    // Each row has a filter byte before its padded samples: 5 × 3 pixels of 1 bit take 3 * (1 + 1)
    // = 6 bytes. Empty passes store nothing, not even filter bytes.
    if (w > 0 && h > 0) expected += h * (1 + (w * bitsPerPixel + 7) / 8);
  }
  // Deflate packs at most 1032 bytes into one: image data that could never fill the rows the
  // header declares is cut or forged, and would give a picture of zeros (212 bytes declared a
  // 110-million-pixel picture of 25 bytes of data).
  constexpr int64_t kDeflateMaxRatio = 1032;
  if (expected / kDeflateMaxRatio > static_cast<int64_t>(idat.size())) return false;
  const TBytes raw = PdfInflate(idat, expected);
  idat.clear();
  idat.shrink_to_fit();

  // Rows the data does not reach keep these values: samples 0, fully opaque.
  TBytes out(pixels * size_t(outComps), 0);
  TBytes alpha;
  if (hasAlphaChannel) alpha.assign(pixels, 255);

  size_t rp = 0;
  for (int pi = 0; pi < passCount; ++pi) {
    const TPass& pass = passes[pi];
    const int64_t w = PassColumns(width, pass), h = PassRows(height, pass);
    if (w <= 0 || h <= 0) continue;
    const size_t r = size_t((w * bitsPerPixel + 7) / 8);
    // Filtering starts afresh in each pass, with a row of zeros above its first row.
    TBytes prev(r, 0), row(r, 0);
    for (int64_t i = 0; i < h; ++i) {
      if (rp >= raw.size()) break;
      const uint8_t filter = raw[rp];
      // The last row may be cut short; its missing bytes become zeros before unfiltering. rp then
      // moves past the end, which stops this pass and the later ones.
      const size_t avail = std::min(r, raw.size() - rp - 1);
      std::memcpy(row.data(), raw.data() + rp + 1, avail);
      std::fill(row.begin() + ptrdiff_t(avail), row.end(), uint8_t(0));
      rp += 1 + r;
      Unfilter(filter, row.data(), prev.data(), r, bpp);
      const size_t y = size_t(pass.Y0 + i * pass.DY);
      const size_t rowBase = y * size_t(width);
      // The last Adam7 pass also qualifies, since it fills whole rows, only every second one.
      if (depth == 8 && pass.DX == 1 && pass.X0 == 0) {
        // The common case: whole rows of 8-bit samples.
        const uint8_t* src = row.data();
        switch (colorType) {
          case 0: case 3:
            std::memcpy(&out[rowBase], src, size_t(w));
            break;
          case 2:
            std::memcpy(&out[rowBase * 3], src, size_t(w) * 3);
            break;
          case 4:
            for (int64_t k = 0; k < w; ++k) {
              out[rowBase + size_t(k)] = src[2 * k];
              alpha[rowBase + size_t(k)] = src[2 * k + 1];
            }
            break;
          case 6:
            for (int64_t k = 0; k < w; ++k) {
              uint8_t* d = &out[(rowBase + size_t(k)) * 3];
              d[0] = src[4 * k];
              d[1] = src[4 * k + 1];
              d[2] = src[4 * k + 2];
              alpha[rowBase + size_t(k)] = src[4 * k + 3];
            }
            break;
        }
      } else {
        const int maxV = (1 << std::min(depth, 8)) - 1;
        for (int64_t k = 0; k < w; ++k) {
          const size_t pixel = rowBase + size_t(pass.X0 + k * pass.DX);
          for (int s = 0; s < channels; ++s) {
            const size_t sampleIndex = size_t(k) * size_t(channels) + size_t(s);
            unsigned v;
            if (depth == 16) {
              // Only the high byte of a 16-bit sample is kept.
              v = row[sampleIndex * 2];
            } else if (depth == 8) {
              v = row[sampleIndex];
            } else {
              const size_t bit = sampleIndex * size_t(depth);
              // Samples are packed from the top bit down: at depth 2 the second one starts at bit
              // 2 and is shifted right by 8 - 2 - 2 = 4.
              v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & unsigned(maxV);
              // Stretches grey to the full range, so 2 of 3 becomes 170. Palette indices must keep
              // their value.
              if (colorType != 3) v = v * 255 / unsigned(maxV);
            }
            switch (colorType) {
              case 0: case 3: out[pixel] = uint8_t(v); break;
              case 2: out[pixel * 3 + size_t(s)] = uint8_t(v); break;
              case 4:
                if (s == 0) out[pixel] = uint8_t(v); else alpha[pixel] = uint8_t(v);
                break;
              case 6:
                if (s < 3) out[pixel * 3 + size_t(s)] = uint8_t(v); else alpha[pixel] = uint8_t(v);
                break;
            }
          }
        }
      }
      // The restored row becomes the one above; the other buffer is completely overwritten next
      // time.
      std::swap(prev, row);
    }
  }

  Image.Kind = ikRaw;
  Image.Width = int32_t(width);
  Image.Height = int32_t(height);
  Image.BitsPerComponent = 8;
  // Opacity per palette entry needs an alpha plane, so the indices are expanded to RGB. An index
  // beyond the palette stays black, one beyond tRNS opaque.
  if (colorType == 3 && !trns.empty()) {
    TBytes rgb(pixels * 3, 0);
    TBytes a(pixels, 255);
    for (size_t p = 0; p < pixels; ++p) {
      const size_t t = out[p];
      if (t * 3 + 2 < palette.size()) std::memcpy(&rgb[p * 3], &palette[t * 3], 3);
      if (t < trns.size()) a[p] = trns[t];
    }
    Image.Components = 3;
    Image.Data = std::move(rgb);
    Image.Alpha = std::move(a);
  } else if (colorType == 3) {
    Image.Components = 1;
    Image.Data = std::move(out);
    Image.Palette = std::move(palette);
  } else {
    Image.Components = outComps;
    if (hasAlphaChannel) {
      Image.Alpha = std::move(alpha);
    } else if (colorType == 0 && depth == 8 && trns.size() >= 2) {
      // The transparent colour is stored in 16 bits per sample; at depth 8 its value is in the
      // second byte.
      const uint8_t key = trns[1];
      Image.Alpha.assign(pixels, 255);
      for (size_t p = 0; p < pixels; ++p)
        if (out[p] == key) Image.Alpha[p] = 0;
    } else if (colorType == 2 && depth == 8 && trns.size() >= 6) {
      const uint8_t k0 = trns[1], k1 = trns[3], k2 = trns[5];
      Image.Alpha.assign(pixels, 255);
      for (size_t p = 0; p < pixels; ++p)
        if (out[p * 3] == k0 && out[p * 3 + 1] == k1 && out[p * 3 + 2] == k2) Image.Alpha[p] = 0;
    }
    // Moved last, because the colour key loops above still read out.
    Image.Data = std::move(out);
  }
  return true;
}

TBytes PdfPngEncode(int32_t Width, int32_t Height, const TBytes& Rgba, int32_t Dpi) {
  const size_t w = size_t(std::max(Width, 0)), h = size_t(std::max(Height, 0));
  const size_t pixels = w * h;
  // A single pixel that is not opaque switches the whole file to RGBA.
  bool withAlpha = false;
  for (size_t p = 0; p < pixels; ++p)
    if (Rgba[p * 4 + 3] != 255) {
      withAlpha = true;
      break;
    }
  const size_t bytesPerPixel = withAlpha ? 4 : 3;
  const size_t rowLen = 1 + w * bytesPerPixel;
  TBytes raw(rowLen * h);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* d = &raw[y * rowLen];
    *d++ = 0;
    const uint8_t* s = &Rgba[y * w * 4];
    if (withAlpha) {
      std::memcpy(d, s, w * 4);
    } else {
      for (size_t x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
  }
  const TBytes z = PdfDeflate(raw, 6);
  raw.clear();

  TBytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Signature and chunk framing need at most 8 + 25 + 21 + 12 + 12 = 78 bytes besides z.
  out.reserve(z.size() + 128);
  const uint32_t uw = uint32_t(Width), uh = uint32_t(Height);
  const uint8_t ihdr[13] = {uint8_t(uw >> 24), uint8_t(uw >> 16), uint8_t(uw >> 8), uint8_t(uw),
                            uint8_t(uh >> 24), uint8_t(uh >> 16), uint8_t(uh >> 8), uint8_t(uh),
                            8, uint8_t(withAlpha ? 6 : 2), 0, 0, 0};
  PutChunk(out, "IHDR", ihdr, 13);
  if (Dpi >= 1) {
    // pHYs counts pixels per metre: 300 dpi gives 11811. It has to precede IDAT.
    const uint32_t ppm = uint32_t(RoundHalfEven(Dpi / 0.0254));
    const uint8_t phys[9] = {uint8_t(ppm >> 24), uint8_t(ppm >> 16), uint8_t(ppm >> 8), uint8_t(ppm),
                             uint8_t(ppm >> 24), uint8_t(ppm >> 16), uint8_t(ppm >> 8), uint8_t(ppm), 1};
    PutChunk(out, "pHYs", phys, 9);
  }
  PutChunk(out, "IDAT", z.data(), z.size());
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}
