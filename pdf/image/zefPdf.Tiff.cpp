/*
 * Reads TIFF files into picture records and writes rendered RGBA pages as a multi-page
 * little-endian TIFF. Reading follows the chain of directories from the header, collects the
 * entries of each one and turns it into a page: strips or tiles are cut from the file,
 * decompressed into one raster and mapped to grey, palette, RGB or CMYK samples. One byte budget
 * is shared by the pages of a file, so a file of many large pages fails as a whole. Writing
 * appends the strip, tables and directory of each page to one buffer and patches the previous link
 * to point at the new directory. Pages are added first; finishing hands over the buffer and starts
 * an empty file.
 */
#include "pdf/image/zefPdf.Tiff.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.CCITT.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Counts directories walked, including those that give no page.
constexpr int kMaxIfds = 2000;
// Limits the values taken from one entry, and with them the number of strips or tiles of a page.
constexpr int64_t kMaxTagValues = 1048576;
// The raw samples of one page: a page at the image decoder's pixel limit in 16-bit RGB fits.
constexpr int64_t kMaxPageBytes = 6 * kPdfMaxImagePixels;
// All pages of one file together; a thousand-page fax stays far below.
constexpr int64_t kMaxFileBytes = int64_t{2} << 30;

[[noreturn]] void Fail(const std::string& msg) { throw EpdfError(msg); }
[[noreturn]] void Truncated() { Fail("TIFF: unerwartetes Ende."); }

// Bounds-checked reads in the file's byte order. Both raise at the end of the data, so a directory
// that is cut off ends the whole read instead of yielding zeros. The bytes are borrowed and must
// outlive the reader.
struct TTiffReader {
  const TBytes& D;
  bool LE;
  uint32_t U16(int64_t off) const {
    if (off < 0 || off + 2 > int64_t(D.size())) Truncated();
    const uint8_t* p = &D[size_t(off)];
    return LE ? uint32_t(p[0] | (p[1] << 8)) : uint32_t((p[0] << 8) | p[1]);
  }
  uint32_t U32(int64_t off) const {
    if (off < 0 || off + 4 > int64_t(D.size())) Truncated();
    const uint8_t* p = &D[size_t(off)];
    return LE ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
              : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
  }
};

// Unknown types count as one byte per value, which matches the default branches of the lookups in
// TIfd.
int TypeSize(uint32_t type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

// One IFD entry; its values are read when a lookup asks for them, so that entries nobody
// uses cost nothing (an IFD may hold 65,535 entries of a million values each).
struct TTiffTag {
  uint32_t Id = 0;
  uint32_t Type = 0;
  // Signed on purpose of the lookups: a stored count of 2^31 or more turns negative and is treated
  // as no values.
  int32_t Count = 0;
  // Absolute file position of the first value, whether it lies inside the entry or elsewhere, so
  // lookups need not tell the two apart.
  int64_t Offset = 0;
};

// Lookups over the entries of one directory. With duplicate ids the first entry wins. The reader
// is held by reference and must outlive this object.
class TIfd {
 public:
  TIfd(const TTiffReader& r, std::vector<TTiffTag> tags) : R(r), Tags(std::move(tags)) {}

  const TTiffTag* Find(uint32_t id) const {
    for (const TTiffTag& t : Tags)
      if (t.Id == id) return &t;
    return nullptr;
  }
  // Missing and rational entries give an empty list. 16-bit and 32-bit values past the end of the
  // file raise, while byte-sized ones read as 0.
  std::vector<int64_t> Values(uint32_t id) const {
    const TTiffTag* t = Find(id);
    std::vector<int64_t> v;
    if (!t || t->Type == 5 || t->Type == 10) return v;
    const int64_t n = std::clamp<int64_t>(t->Count, 0, kMaxTagValues);
    v.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
      switch (t->Type) {
        case 3: case 8: v.push_back(R.U16(t->Offset + 2 * i)); break;
        case 4: case 9: v.push_back(R.U32(t->Offset + 4 * i)); break;
        default: {
          const int64_t at = t->Offset + i;
          v.push_back(at < int64_t(R.D.size()) ? R.D[size_t(at)] : 0);
        }
      }
    }
    return v;
  }
  // The first value of an entry. The default stands in for a missing, rational or empty entry, not
  // for a stored 0, so callers must handle 0 themselves.
  int64_t Int(uint32_t id, int64_t def) const {
    const TTiffTag* t = Find(id);
    if (!t || t->Type == 5 || t->Type == 10 || t->Count < 1) return def;
    switch (t->Type) {
      case 3: case 8: return R.U16(t->Offset);
      case 4: case 9: return R.U32(t->Offset);
      default: return t->Offset < int64_t(R.D.size()) ? R.D[size_t(t->Offset)] : 0;
    }
  }
  // Gives 0 for a missing entry, another type or a zero denominator; for the resolution tags that
  // means unknown. 30000/100 gives 300.
  double Rational(uint32_t id) const {
    const TTiffTag* t = Find(id);
    if (!t || (t->Type != 5 && t->Type != 10) || t->Count < 1) return 0;
    const uint32_t num = R.U32(t->Offset), den = R.U32(t->Offset + 4);
    return den ? double(num) / double(den) : 0;
  }
  TBytes Bytes(uint32_t id) const {
    const TTiffTag* t = Find(id);
    if (!t || t->Count < 1 || t->Offset >= int64_t(R.D.size())) return {};
    const int64_t n = std::min<int64_t>(t->Count, int64_t(R.D.size()) - t->Offset);
    return TBytes(R.D.begin() + t->Offset, R.D.begin() + t->Offset + n);
  }

 private:
  const TTiffReader& R;
  std::vector<TTiffTag> Tags;
};

// Swaps the nibbles, then the pairs, then neighbouring bits: 0x16 becomes 0x61, 0x94 and finally
// 0x68.
uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A control byte n of 0..127 copies the next n + 1 bytes, -1..-127 repeats the next byte 1 - n
// times, and -128 does nothing. FE AA is n = -2 and gives AA AA AA. The result has outLen bytes
// whatever the input; what the input does not fill stays zero.
TBytes PackBitsDecode(const TBytes& in, size_t outLen) {
  TBytes out(outLen, 0);
  size_t ip = 0, op = 0;
  while (ip < in.size() && op < outLen) {
    const int n = int8_t(in[ip++]);
    if (n >= 0) {
      const size_t cnt = std::min({size_t(n) + 1, in.size() - ip, outLen - op});
      std::memcpy(out.data() + op, in.data() + ip, cnt);
      // Advances by the full run even if the copy was cut. A cut means that input or output is
      // used up, so the loop ends either way.
      ip += size_t(n) + 1;
      op += cnt;
    } else if (n != -128) {
      if (ip >= in.size()) break;
      const size_t cnt = std::min(size_t(1 - n), outLen - op);
      std::memset(out.data() + op, in[ip++], cnt);
      op += cnt;
    }
  }
  return out;
}

// Raw file values. DecodePiece gets them after ReadPage has checked Bits and Samples; an unknown
// Compression is refused in DecodePiece itself.
struct TPageParams {
  int64_t Compression = 1;
  int64_t FillOrder = 1;
  int64_t T4Options = 0;
  int64_t Predictor = 1;
  int64_t Samples = 1;
  int64_t Bits = 1;
};

// One strip or tile decompressed to rows x rowBytes bytes (zero-extended), predictor applied.
TBytes DecodePiece(const TBytes& piece, const TPageParams& p, int64_t columns, int64_t rows, int64_t rowBytes) {
  // Cannot overflow: the callers have checked the whole page or the whole tile against
  // kMaxPageBytes.
  const int64_t want = rows * rowBytes;
  TBytes out;
  switch (p.Compression) {
    case 1:
      out.assign(piece.begin(), piece.begin() + ptrdiff_t(std::min<int64_t>(want, int64_t(piece.size()))));
      break;
    case 2: case 3: case 4: {
      TBytes src = piece;
      // Fill order 2 puts the first pixel in the lowest bit, so the bytes are mirrored before the
      // fax decoder sees them.
      if (p.FillOrder == 2)
        for (uint8_t& b : src) b = ReverseBits(b);
      // K as in PDF's CCITT filter: 0 for one-dimensional rows, 1 for mixed rows when bit 0 of the
      // T4 options is set, -1 for Group 4.
      const int32_t k = p.Compression == 2 ? 0 : (p.Compression == 3 ? ((p.T4Options & 1) ? 1 : 0) : -1);
      out = PdfCcittDecode(src, k, int32_t(columns), int32_t(rows), true, p.Compression == 2);
      break;
    }
    case 5:
      out = PdfLzwDecode(piece, 1, want);
      break;
    case 8: case 32946:
      out = PdfInflate(piece, want);
      break;
    case 32773:
      out = PackBitsDecode(piece, size_t(want));
      break;
    default:
      Fail(Format("TIFF: Kompression %d wird nicht unterstützt.", {int32_t(p.Compression)}));
  }
  // Callers copy fixed lengths out of the result without looking at its size, so short output is
  // padded with zeros and long output is cut.
  out.resize(size_t(want), 0);
  // Undoes horizontal differencing, starting afresh in each row: every byte adds the one p.Samples
  // positions to its left, modulo 256. With three samples, 10 20 30 1 2 3 becomes 10 20 30 11 22
  // 33.
  if (p.Predictor == 2 && p.Bits == 8 && p.Samples >= 1) {
    const size_t spp = size_t(p.Samples), rb = size_t(rowBytes);
    for (int64_t r = 0; r < rows; ++r) {
      uint8_t* row = &out[size_t(r) * rb];
      for (size_t j = spp; j < rb; ++j) row[j] = uint8_t(row[j] + row[j - spp]);
    }
  }
  return out;
}

// The file bytes of piece i, cut at the end of the file.
TBytes Piece(const TBytes& d, const std::vector<int64_t>& offsets, const std::vector<int64_t>& counts, size_t i) {
  // The index must be valid for both lists, which is why ReadPage counts pieces by the shorter
  // one. An offset outside the file or an empty length gives an empty piece, not an error.
  const int64_t off = offsets[i], len = counts[i];
  if (off < 0 || off >= int64_t(d.size()) || len <= 0) return {};
  const int64_t n = std::min<int64_t>(len, int64_t(d.size()) - off);
  return TBytes(d.begin() + off, d.begin() + off + n);
}

TBytes JoinTables(const TBytes& tables, const TBytes& piece) {
  // The tables are a JPEG stream of their own. Dropping its two-byte end marker and the piece's
  // two-byte start marker makes one continuous stream; tables of four bytes or fewer hold nothing
  // beyond the two markers.
  if (tables.size() <= 4 || piece.size() < 2) return piece;
  TBytes s(tables.begin(), tables.end() - 2);
  s.insert(s.end(), piece.begin() + 2, piece.end());
  return s;
}

// Reads one IFD into a page; false when the IFD gives no page.
bool ReadPage(const TTiffReader& r, const TIfd& ifd, TpdfTiffPage& page, int64_t& budget) {
  // Bit 0 marks a reduced copy of another image, such as a preview, which is not a page.
  if (ifd.Int(254, 0) & 1) return false;
  const int64_t width = ifd.Int(256, 0), height = ifd.Int(257, 0);
  if (width < 1 || height < 1) return false;
  // Both are 32-bit values from the file: their product can pass 2^63.
  const auto tooLarge = [&] {
    Fail(Format("TIFF: Bild zu groß (%d x %d Pixel).", {width, height}));
  };
  // Raises for the whole file instead of skipping the page. The plain products of width and height
  // further down rely on this check.
  if (!CheckedProduct({width, height}, kPdfMaxImagePixels)) tooLarge();

  TPageParams p;
  p.Bits = ifd.Int(258, 1);
  p.Compression = ifd.Int(259, 1);
  p.FillOrder = ifd.Int(266, 1);
  p.Samples = ifd.Int(277, 1);
  p.T4Options = ifd.Int(292, 0);
  p.Predictor = ifd.Int(317, 1);
  const int64_t photometric = ifd.Int(262, 1);
  int64_t rowsPerStrip = ifd.Int(278, height);
  // A stored 0 would divide by zero below and keep the strip loop from advancing. A huge value is
  // fine: it gives one strip, cut to the image height when read.
  if (rowsPerStrip < 1) rowsPerStrip = height;
  const bool planar = ifd.Int(284, 1) == 2;
  const int64_t tileW = ifd.Int(322, 0), tileH = ifd.Int(323, 0);
  const bool tiled = tileW >= 1;
  // A tile is decoded whole before it is cut to the image: it gets the image's pixel limit.
  if (tiled && !CheckedProduct({tileW, std::max<int64_t>(tileH, 1)}, kPdfMaxImagePixels)) tooLarge();

  double dx = ifd.Rational(282), dy = ifd.Rational(283);
  // The unit defaults to inches. Unit 3 is centimetres, so 118.11 becomes about 300 dpi; unit 1
  // gives just an aspect ratio, reported as no resolution.
  const int64_t unit = ifd.Int(296, 2);
  if (unit == 3) {
    dx *= 2.54;
    dy *= 2.54;
  } else if (unit == 1) {
    dx = dy = 0;
  }
  page.DpiX = dx;
  page.DpiY = dy;
  page.Image = TpdfImage{};
  page.Image.Width = int32_t(width);
  page.Image.Height = int32_t(height);

  const std::vector<int64_t> offsets = ifd.Values(tiled ? 324 : 273);
  const std::vector<int64_t> counts = ifd.Values(tiled ? 325 : 279);
  const size_t pieces = std::min(offsets.size(), counts.size());
  // Tiles on a grid; an untiled image is a column of strips as wide as the image.
  const int64_t tw = tiled ? tileW : width;
  const int64_t th = tiled ? std::max<int64_t>(tileH, 1) : rowsPerStrip;
  // Rounded up, so a partly covered last column counts: width 1000 with 256-pixel tiles gives 4.
  const int64_t across = (width + tw - 1) / tw;
  const int64_t down = (height + th - 1) / th;

  if (p.Compression == 6 || p.Compression == 7) {
    const TBytes tables = ifd.Bytes(347);
    // A single strip forms a complete JPEG stream once the tables are joined, so its record
    // becomes the page image and replaces the size set above. If that fails, the loop below tries
    // the same strip as a piece.
    if (!tiled && pieces == 1) {
      TpdfImage jpeg;
      if (PdfReadJpegImage(JoinTables(tables, Piece(r.D, offsets, counts, 0)), jpeg)) {
        budget -= int64_t(jpeg.Data.size());
        if (budget < 0) Fail("TIFF: Bilddaten zu groß.");
        page.Image = std::move(jpeg);
        return true;
      }
    }
    // Four components are used for photometric 5 (CMYK) alone; otherwise the sample count is held
    // to 1..3.
    int32_t comps = int32_t(std::clamp<int64_t>(p.Samples, 1, 3));
    if (photometric == 5) comps = 4;
    const int64_t bytes = width * height * comps;
    // Charged before the buffer is allocated, so an oversized page fails without taking the
    // memory.
    budget -= bytes;
    if (budget < 0) Fail("TIFF: Bilddaten zu groß.");
    TBytes buf(size_t(bytes), 0);
    for (size_t i = 0; i < pieces && int64_t(i) < across * down; ++i) {
      TpdfJpegImage dec;
      // A piece that cannot be decoded, or whose component count does not fit the row layout, is
      // skipped and leaves zero bytes.
      if (!PdfJpegDecode(JoinTables(tables, Piece(r.D, offsets, counts, i)), dec, -1) || dec.Components != comps)
        continue;
      // With 4 tiles of 256 x 256 across, piece 6 lands at column 512, row 256.
      const int64_t col = int64_t(i) % across * tw, top = int64_t(i) / across * th;
      const int64_t n = std::min<int64_t>(dec.Width, width - col);
      if (n <= 0) continue;
      for (int64_t y = 0; y < dec.Height && top + y < height; ++y)
        std::memcpy(&buf[size_t(((top + y) * width + col) * comps)], &dec.Samples[size_t(y * dec.Width * comps)],
                    size_t(n * comps));
    }
    page.Image.Kind = ikRaw;
    page.Image.BitsPerComponent = 8;
    page.Image.Components = comps;
    page.Image.Data = std::move(buf);
    return true;
  }

  // Depths and sample counts outside what the page mapping knows give no page.
  if (p.Bits != 1 && p.Bits != 2 && p.Bits != 4 && p.Bits != 8 && p.Bits != 16) return false;
  if (p.Samples < 1 || p.Samples > 64) return false;
  // The mapping below moves whole bytes per sample, so packed samples are accepted for
  // single-sample images only.
  if (p.Samples >= 2 && p.Bits < 8) return false;

  // Planar files store one full plane after another. A 100 x 50 RGB image at 8 bits has rows of
  // 100 bytes and three planes, against rows of 300 bytes when interleaved; both need 15000 bytes.
  const int64_t planes = planar ? p.Samples : 1;
  const std::optional<int64_t> rowBytesOk = CheckedRowBytes(width, planar ? 1 : p.Samples, p.Bits, kMaxPageBytes);
  const std::optional<int64_t> bufLenOk =
      rowBytesOk ? CheckedProduct({*rowBytesOk, height, planes}, kMaxPageBytes) : std::nullopt;
  if (!bufLenOk) Fail("TIFF: Bilddaten zu groß.");
  const int64_t rowBytes = *rowBytesOk, bufLen = *bufLenOk;
  budget -= bufLen;
  if (budget < 0) Fail("TIFF: Bilddaten zu groß.");
  TBytes buf(size_t(bufLen), 0);

  if (!tiled) {
    // Rows filled so far, counted through all planes.
    int64_t done = 0;
    for (size_t i = 0; i < pieces && done * rowBytes < bufLen; ++i) {
      // The last strip of each plane is shorter, and the next plane starts with a full one. Height
      // 100 with 64 rows per strip gives 64, 36, 64, 36 and so on.
      const int64_t k = std::min(rowsPerStrip, height - done % height);
      const TBytes rows = DecodePiece(Piece(r.D, offsets, counts, i), p, width, k, rowBytes);
      const int64_t n = std::min(k * rowBytes, bufLen - done * rowBytes);
      std::memcpy(&buf[size_t(done * rowBytes)], rows.data(), size_t(n));
      done += k;
    }
  } else {
    const std::optional<int64_t> tileRowOk = CheckedRowBytes(tileW, p.Samples, p.Bits, kMaxPageBytes);
    // Limits the decoded size of a single tile, which can be far larger than the image it is cut
    // to.
    if (!tileRowOk || !CheckedProduct({*tileRowOk, th}, kMaxPageBytes)) Fail("TIFF: Bilddaten zu groß.");
    const int64_t tileRow = *tileRowOk;
    const int64_t bitsPerPixel = p.Samples * p.Bits;
    for (size_t i = 0; i < pieces && int64_t(i) < across * down; ++i) {
      const int64_t col = int64_t(i) % across * tileW, top = int64_t(i) / across * th;
      // Relies on tile columns starting on a byte boundary, as TIFF's tile widths in multiples of
      // 16 ensure: column 16 of a 1-bit image is byte 2.
      const int64_t at = col * bitsPerPixel / 8;
      const int64_t n = std::min(tileRow, rowBytes - at);
      if (n < 1) continue;
      const TBytes t = DecodePiece(Piece(r.D, offsets, counts, i), p, tileW, th, tileRow);
      for (int64_t y = 0; y < th && top + y < height; ++y)
        std::memcpy(&buf[size_t((top + y) * rowBytes + at)], &t[size_t(y * tileRow)], size_t(n));
    }
  }

  int64_t bits = p.Bits;
  const int64_t spp = p.Samples;
  if (bits == 16) {
    // Keep the more significant byte of every sample.
    const size_t half = buf.size() / 2;
    // Little-endian files hold the high byte second: 0x1234 is stored as 34 12 and 0x12 is kept.
    // Halving in place works because the read position is never behind the write position.
    const size_t hi = r.LE ? 1 : 0;
    for (size_t j = 0; j < half; ++j) buf[j] = buf[2 * j + hi];
    buf.resize(half);
    bits = 8;
  }
  // Gathers the planes into pixels, since the mapping below expects interleaved samples. With 4
  // pixels and 3 samples, sample 2 of pixel 1 moves from byte 9 to byte 5. This must follow the
  // 16-bit reduction, as it moves single bytes.
  if (planar && spp >= 2 && bits == 8) {
    const size_t px = size_t(width * height);
    TBytes inter(px * size_t(spp));
    for (size_t s = 0; s < size_t(spp); ++s)
      for (size_t q = 0; q < px; ++q) inter[q * size_t(spp) + s] = buf[s * px + q];
    buf = std::move(inter);
  }

  const size_t px = size_t(width * height);
  // The first n bytes of every pixel of spp bytes.
  auto firstOf = [&](size_t n, size_t from) {
    TBytes o(px * n);
    for (size_t q = 0; q < px; ++q) std::memcpy(&o[q * n], &buf[q * size_t(spp) + from], n);
    return o;
  };
  TpdfImage& img = page.Image;
  img.Kind = ikRaw;
  img.BitsPerComponent = int32_t(bits);
  switch (photometric) {
    case 0: case 1:
      // Photometric 0 stores white as 0; inverting gives the usual order with black as 0.
      if (photometric == 0)
        for (uint8_t& b : buf) b = uint8_t(~b);
      img.Components = 1;
      if (spp >= 2) {
        img.Data = firstOf(1, 0);
        img.Alpha = firstOf(1, 1);
      } else {
        img.Data = std::move(buf);
      }
      break;
    case 3: {
      img.Components = 1;
      // The colour map lists all reds, then all greens, then all blues, as 16-bit values whose
      // high byte is kept. At 8 bits the green of entry 5 is map[261] and goes to Palette[16].
      // Entries whose blue value is missing stay black.
      const std::vector<int64_t> map = ifd.Values(320);
      const size_t entries = size_t(1) << bits;
      img.Palette.assign(entries * 3, 0);
      for (size_t j = 0; j < entries; ++j)
        if (2 * entries + j < map.size())
          for (size_t c = 0; c < 3; ++c) img.Palette[j * 3 + c] = uint8_t(map[c * entries + j] >> 8);
      img.Data = std::move(buf);
      break;
    }
    case 5:
      img.Components = 4;
      img.Data = spp > 4 ? firstOf(4, 0) : std::move(buf);
      break;
    default:
      img.Components = 3;
      // The fourth sample becomes alpha only if the file declares extra samples (tag 338);
      // otherwise it is dropped with any further ones.
      if (spp >= 4 && bits == 8) {
        if (!ifd.Values(338).empty()) img.Alpha = firstOf(1, 3);
        img.Data = firstOf(3, 0);
      } else {
        img.Data = std::move(buf);
      }
      break;
  }
  return true;
}

}  // namespace

// Accepts the number 42 in either byte order. Requiring more than 8 bytes lets the first directory
// offset be read right after.
bool PdfIsTiff(const TBytes& Data) {
  return Data.size() > 8 && ((Data[0] == 'I' && Data[1] == 'I' && Data[2] == 0x2A && Data[3] == 0) ||
                             (Data[0] == 'M' && Data[1] == 'M' && Data[2] == 0 && Data[3] == 0x2A));
}

std::vector<TpdfTiffPage> PdfReadTiff(const TBytes& Data) {
  if (!PdfIsTiff(Data)) Fail("Keine TIFF-Datei.");
  const TTiffReader r{Data, Data[0] == 'I'};
  std::vector<TpdfTiffPage> pages;
  std::unordered_set<int64_t> seen;
  int64_t budget = kMaxFileBytes;
  int64_t offset = r.U32(4);
  // A zero link, a link past the end or the directory limit ends the walk and keeps the pages read
  // so far.
  for (int ifds = 0; offset >= 1 && offset < int64_t(Data.size()) && ifds < kMaxIfds; ++ifds) {
    // A chain that comes back to an IFD already read would only repeat its pages.
    if (!seen.insert(offset).second) break;
    const uint32_t n = r.U16(offset);
    std::vector<TTiffTag> tags;
    tags.reserve(n);
    for (uint32_t e = 0; e < n; ++e) {
      const int64_t at = offset + 2 + 12 * int64_t(e);
      TTiffTag t;
      t.Id = r.U16(at);
      t.Type = r.U16(at + 2);
      t.Count = int32_t(r.U32(at + 4));
      // Values of up to four bytes sit in the entry itself: two 16-bit values stay inline, three
      // take 6 bytes and are reached through an offset. The product is formed in 64 bits so that a
      // large count cannot wrap.
      t.Offset = int64_t(TypeSize(t.Type)) * t.Count > 4 ? int64_t(r.U32(at + 8)) : at + 8;
      tags.push_back(t);
    }
    // The link to the next directory follows the 12-byte entries: 12 entries at offset 1000 put it
    // at 1146.
    const int64_t next = r.U32(offset + 2 + 12 * int64_t(n));
    TpdfTiffPage page;
    if (ReadPage(r, TIfd(r, std::move(tags)), page, budget)) pages.push_back(std::move(page));
    offset = next;
  }
  if (pages.empty()) Fail("TIFF: keine lesbare Seite.");
  return pages;
}

// Emits the code of the longest known string and then records that string plus the next byte under
// a new code. Four bytes of 65 give 256, 65, 258, 65, 257: clear, the byte, the pair just learned,
// the last byte, end.
TBytes PdfLzwEncode(const TBytes& Data) {
  TBytes out;
  out.reserve(Data.size() / 2 + 16);
  uint64_t acc = 0;
  int waiting = 0, width = 9;
  // Appends a code, highest bit first, and writes out full bytes. At most 7 bits remain between
  // calls; older bits higher up in acc are ignored by the byte casts.
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    waiting += width;
    while (waiting >= 8) {
      out.push_back(uint8_t(acc >> (waiting - 8)));
      waiting -= 8;
    }
  };
  // Open addressing over (prefix << 8 | byte) keys; at most 3,836 strings live at once.
  constexpr size_t kSlots = 8192;
  std::vector<uint32_t> keys(kSlots);
  std::vector<uint16_t> codes(kSlots);
  std::vector<uint8_t> used(kSlots);
  // Codes 0..255 are single bytes, 256 clears the table and 257 ends the data, so strings start at
  // 258.
  uint32_t next = 258;
  auto reset = [&] {
    std::fill(used.begin(), used.end(), uint8_t(0));
    next = 258;
    width = 9;
  };
  // Finds the key's slot or the free slot where it belongs. The shift leaves 13 bits, 0..8191.
  // Probing ends because the table is cleared long before it is full.
  auto slot = [&](uint32_t key) {
    size_t h = (key * 2654435761u) >> 19;
    while (used[h] && keys[h] != key) h = (h + 1) & (kSlots - 1);
    return h;
  };
  reset();
  put(256);
  if (!Data.empty()) {
    uint32_t prefix = Data[0];
    for (size_t i = 1; i < Data.size(); ++i) {
      const uint8_t b = Data[i];
      const uint32_t key = (prefix << 8) | b;
      const size_t h = slot(key);
      if (used[h]) {
        prefix = codes[h];
        continue;
      }
      put(prefix);
      used[h] = 1;
      keys[h] = key;
      codes[h] = uint16_t(next++);
      // The clear code goes out at the old width, before reset returns to 9 bits; the decoder
      // still reads 12 bits at that point.
      if (next == 4094) {
        put(256);
        // Codes grow to 10 bits when next reaches 512. A decoder learns each string one code later
        // and stands at 511 then, which is the early change.
        reset();
      } else if (next > (1u << width) - 1) {
        ++width;
      }
      prefix = b;
    }
    // The last match is still pending here. Empty input skips this and gives just the clear and
    // end codes.
    put(prefix);
  }
  put(257);
  if (waiting > 0) out.push_back(uint8_t(acc << (8 - waiting)));
  return out;
}

TpdfTiffWriter::TpdfTiffWriter(TpdfTiffColor Color, TpdfTiffCompression Compression)
    : FColor(Color), FCompression(Compression), FFile{'I', 'I', 0x2A, 0, 0, 0, 0, 0} {}

// Lays out strip, tables and directory in that order, so each offset is known when its entry is
// written. The size checks raise before anything is appended, which leaves earlier pages intact.
void TpdfTiffWriter::AddPage(int32_t Width, int32_t Height, std::span<const uint8_t> Pixels, double Dpi) {
  const size_t w = size_t(std::max(Width, 0)), h = size_t(std::max(Height, 0));
  // Dividing avoids an overflow of w * h * 4. For 100 x 50 pixels, 20000 bytes give 50 rows and
  // pass; 19999 give 49 and raise. Negative sizes count as 0.
  if (Pixels.size() / 4 / std::max<size_t>(w, 1) < h) Fail("TIFF: zu wenige Bildpunkte für die Seitengröße.");
  TBytes& f = FFile;
  auto u16 = [&](uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto patch32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const int samples = FColor == tcRgb ? 3 : 1;
  const int bits = FColor == tcBilevel ? 1 : 8;
  // Rows end on a byte boundary: 10 bilevel pixels take 2 bytes.
  const size_t rowLen = (w * size_t(samples) * size_t(bits) + 7) / 8;
  TBytes buf(rowLen * h, 0);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = &buf[y * rowLen];
    const uint8_t* s = &Pixels[y * w * 4];
    for (size_t x = 0; x < w; ++x, s += 4) {
      if (FColor == tcRgb) {
        std::memcpy(row + 3 * x, s, 3);
        continue;
      }
      // The weights add up to 1000, so white stays 255; pure red gives 76. In bilevel, values up
      // to 127 set a bit, because the page is written with photometric 0, where 1 is black. Alpha
      // is ignored.
      const uint32_t lum = (s[0] * 299u + s[1] * 587u + s[2] * 114u) / 1000u;
      if (FColor == tcGray)
        row[x] = uint8_t(lum);
      else if (lum <= 127)
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  TBytes strip = FCompression == tzDeflate ? PdfDeflate(buf, 6)
                 : FCompression == tzLzw   ? PdfLzwEncode(buf)
                                           : std::move(buf);
  // Releases the raster before the file buffer grows.
  buf = TBytes();
  // Offsets are 32 bits: the strip, the tables and the directory must end below 4 GB.
  if (f.size() + strip.size() + 256 > size_t{0xFFFFFFFF}) Fail("TIFF: Datei wird größer als 4 GB.");
  const uint32_t stripAt = uint32_t(f.size());
  f.insert(f.end(), strip.begin(), strip.end());
  // TIFF wants directories at even offsets. The tables that follow take 8 bytes each, so this one
  // padding byte is enough.
  if (f.size() & 1) f.push_back(0);
  uint32_t bitsAt = 0;
  if (FColor == tcRgb) {
    bitsAt = uint32_t(f.size());
    // Three 16-bit depths do not fit into an entry's four bytes, so they are stored apart; the
    // fourth value is padding.
    u16(8), u16(8), u16(8), u16(0);
  }
  const uint32_t resAt = uint32_t(f.size());
  // Stored in hundredths over 100, so 72.5 dpi becomes 7250/100. Both resolution entries point at
  // this one fraction.
  u32(uint32_t(RoundHalfEven((Dpi > 0 ? Dpi : 150.0) * 100)));
  u32(100);
  const uint32_t ifdAt = uint32_t(f.size());
  // Links this directory from the header for the first page, or from the end of the previous
  // directory.
  patch32(FLinkAt, ifdAt);
  // Must equal the number of entry calls below, which are kept in ascending tag order as TIFF
  // requires.
  u16(12);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count);
    if (type == 3 && count == 1)
      u16(value), u16(0);
    else
      u32(value);
  };
  entry(256, 4, 1, uint32_t(w));
  entry(257, 4, 1, uint32_t(h));
  if (FColor == tcRgb)
    entry(258, 3, 3, bitsAt);
  else
    entry(258, 3, 1, uint32_t(bits));
  entry(259, 3, 1, FCompression == tzDeflate ? 8 : FCompression == tzLzw ? 5 : 1);
  entry(262, 3, 1, FColor == tcRgb ? 2 : FColor == tcGray ? 1 : 0);
  entry(273, 4, 1, stripAt);
  entry(277, 3, 1, uint32_t(samples));
  entry(278, 4, 1, uint32_t(h));
  entry(279, 4, 1, uint32_t(strip.size()));
  entry(282, 5, 1, resAt);
  entry(283, 5, 1, resAt);
  entry(296, 3, 1, 2);
  // The zero written here ends the chain, so the file is complete after each page until the next
  // one patches this place.
  FLinkAt = f.size();
  u32(0);
  ++FPages;
}

TBytes TpdfTiffWriter::Finish() {
  // The header and link position are set again after the move, so the writer can start another
  // file with the same colour and compression. Without pages the result is the bare 8-byte header,
  // which PdfIsTiff rejects.
  TBytes out = std::move(FFile);
  FFile = {'I', 'I', 0x2A, 0, 0, 0, 0, 0};
  FLinkAt = 4;
  FPages = 0;
  return out;
}

TBytes PdfWriteTiff(const std::vector<TpdfTiffSource>& Pages, TpdfTiffColor Color, TpdfTiffCompression Compression) {
  TpdfTiffWriter writer(Color, Compression);
  for (const TpdfTiffSource& pg : Pages) writer.AddPage(pg.Width, pg.Height, pg.Pixels, pg.Dpi);
  return writer.Finish();
}
