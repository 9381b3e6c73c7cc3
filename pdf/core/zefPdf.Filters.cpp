#include "pdf/core/zefPdf.Filters.h"

#include <libdeflate.h>
#include <zlib.h>

#include "pdf/core/zefPdf.Parser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kZlibChunk = 65536;

// Capacity hints come from input sizes; cap the first allocation so a hint never
// claims memory the data does not need (the buffer still doubles as it fills).
constexpr int64_t kMaxInitialCapacity = int64_t{64} << 20;

// Longest PNG predictor row we pad with zeros beyond the data (a 2-million-pixel row of
// 16-bit RGBA); longer rows come only from damaged Columns values.
constexpr int64_t kMaxPaddedRow = int64_t{16} << 20;

int64_t Hint(size_t inputLen, int64_t num, int64_t den, int64_t plus) {
  int64_t n = static_cast<int64_t>(std::min<size_t>(inputLen, static_cast<size_t>(kMaxInitialCapacity)));
  return std::min<int64_t>(n * num / den + plus, kMaxInitialCapacity);
}

bool IsZlibHeader(std::span<const uint8_t> d) {
  return d.size() >= 2 && (d[0] & 0x0F) == 8 && ((d[0] << 8) | d[1]) % 31 == 0;
}

int HexValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

TpdfObject* Through(const TpdfResolve& resolve, TpdfObject* o) {
  if (!o) return nullptr;
  return resolve ? resolve(o) : o;
}

// A name gives one item, an array its items (each resolved), anything else none.
std::vector<TpdfObject*> ListOf(const TpdfResolve& resolve, TpdfObject* v, bool wantDict) {
  std::vector<TpdfObject*> out;
  if (!v) return out;
  if ((!wantDict && v->Kind() == okName) || (wantDict && v->Kind() == okDict)) {
    out.push_back(v);
  } else if (auto* a = PdfCast<TpdfArray>(v)) {
    out.reserve(static_cast<size_t>(a->Count()));
    for (int32_t i = 0; i < a->Count(); ++i) out.push_back(Through(resolve, a->Items(i)));
  }
  return out;
}

// zlib's avail_in is 32-bit: very large inputs are fed in slices; AFed counts what was handed over.
void FeedInflate(z_stream& AStream, std::span<const uint8_t> AData, size_t& AFed) {
  const size_t n = std::min<size_t>(AData.size() - AFed, 1u << 30);
  AStream.next_in = const_cast<Bytef*>(AData.data() + AFed);
  AStream.avail_in = static_cast<uInt>(n);
  AFed += n;
}

}  // namespace

void TByteBuilder::Init(int64_t ACapacity) {
  Data.clear();
  Data.reserve(static_cast<size_t>(std::max<int64_t>(16, ACapacity)));
  Count = 0;
}

void TByteBuilder::Grow(int64_t AExtra) {
  size_t need = Data.size() + static_cast<size_t>(AExtra);
  if (need <= Data.capacity()) return;
  size_t cap = std::max<size_t>(Data.capacity(), 16);
  while (cap < need) cap *= 2;
  if (MaxCapacity >= 0) {
    const auto bound = static_cast<size_t>(MaxCapacity);
    // Near the bound go straight to it: a doubling that ends just short of it would copy
    // everything once more for the last few bytes.
    if (cap + cap / 8 > bound) cap = std::max(need, bound);
  }
  Data.reserve(cap);
}

void TByteBuilder::AddBytes(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return;
  Grow(static_cast<int64_t>(ABytes.size()));
  Data.insert(Data.end(), ABytes.begin(), ABytes.end());
  Count += static_cast<int64_t>(ABytes.size());
}

void TByteBuilder::AddBytes(const TBytes& ABytes, int64_t AStart, int64_t ACount) {
  if (ACount <= 0 || AStart < 0 || AStart >= static_cast<int64_t>(ABytes.size())) return;
  ACount = std::min<int64_t>(ACount, static_cast<int64_t>(ABytes.size()) - AStart);
  AddBytes(std::span<const uint8_t>(ABytes.data() + AStart, static_cast<size_t>(ACount)));
}

TBytes TByteBuilder::Done() {
  if (static_cast<size_t>(Count) < Data.size()) Data.resize(static_cast<size_t>(Count));
  Count = 0;
  return std::move(Data);
}

TBytes PdfInflate(std::span<const uint8_t> AData, int64_t AMaxOut, bool* AComplete, int64_t AExpected) {
  if (AComplete) *AComplete = true;
  if (AData.empty() || AMaxOut == 0) return {};
  z_stream zs{};
  if (inflateInit2(&zs, IsZlibHeader(AData) ? 15 : -15) != Z_OK) throw EpdfError("zlib: inflateInit fehlgeschlagen.");
  TByteBuilder out;
  const int64_t hint = AExpected > 0 ? std::max<int64_t>(AExpected, 16) : Hint(AData.size(), 4, 1, 0);
  out.Init(AMaxOut > 0 ? std::min<int64_t>(hint, AMaxOut) : hint);
  out.MaxCapacity = AMaxOut;
  uint8_t chunk[kZlibChunk];
  size_t fed = 0;
  auto feed = [&] { FeedInflate(zs, AData, fed); };
  feed();
  for (;;) {
    zs.next_out = chunk;
    zs.avail_out = kZlibChunk;
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t produced = kZlibChunk - zs.avail_out;
    if (AMaxOut > 0 && out.Count + static_cast<int64_t>(produced) >= AMaxOut) {
      out.AddBytes(std::span<const uint8_t>(chunk, static_cast<size_t>(AMaxOut - out.Count)));
      break;
    }
    out.AddBytes(std::span<const uint8_t>(chunk, produced));
    if (zs.avail_in == 0 && fed < AData.size()) feed();
    bool inputLeft = zs.avail_in > 0;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && inputLeft) continue;
    if (rc != Z_STREAM_END && AComplete) *AComplete = false;
    break;
  }
  inflateEnd(&zs);
  return out.Done();
}

size_t PdfInflateInto(std::span<const uint8_t> AData, std::span<uint8_t> AOut) {
  if (AData.empty() || AOut.empty()) return 0;
  z_stream zs{};
  if (inflateInit2(&zs, IsZlibHeader(AData) ? 15 : -15) != Z_OK) throw EpdfError("zlib: inflateInit fehlgeschlagen.");
  size_t fed = 0, written = 0;
  auto feed = [&] { FeedInflate(zs, AData, fed); };
  feed();
  while (written < AOut.size()) {
    const size_t room = std::min<size_t>(AOut.size() - written, 1u << 30);
    zs.next_out = AOut.data() + written;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    written += room - zs.avail_out;
    if (zs.avail_in == 0 && fed < AData.size()) feed();
    if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_in > 0)) continue;
    break;
  }
  inflateEnd(&zs);
  return written;
}

size_t PdfInflateSlices(std::span<const uint8_t> AData, size_t ATotal, std::span<uint8_t> ASlice,
                        const std::function<void(size_t)>& AOnSlice) {
  if (AData.empty() || ATotal == 0 || ASlice.empty()) return 0;
  z_stream zs{};
  if (inflateInit2(&zs, IsZlibHeader(AData) ? 15 : -15) != Z_OK) throw EpdfError("zlib: inflateInit fehlgeschlagen.");
  // The slice goes on whole from here: a throw from the caller frees zlib's state too.
  struct TEnd {
    z_stream& Zs;
    ~TEnd() { inflateEnd(&Zs); }
  } end{zs};
  size_t fed = 0, written = 0, inSlice = 0;
  FeedInflate(zs, AData, fed);
  while (written < ATotal) {
    const size_t room = std::min({ATotal - written, ASlice.size() - inSlice, size_t{1} << 30});
    zs.next_out = ASlice.data() + inSlice;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = room - zs.avail_out;
    written += got;
    inSlice += got;
    if (inSlice == ASlice.size() && written < ATotal) {
      AOnSlice(inSlice);
      inSlice = 0;
    }
    if (zs.avail_in == 0 && fed < AData.size()) FeedInflate(zs, AData, fed);
    if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_in > 0)) continue;
    break;
  }
  if (inSlice > 0) AOnSlice(inSlice);
  return written;
}

// Streams of many megabytes: zlib, a chunk at a time, so that no buffer of the input's size
// stands beside the input.
static TBytes DeflateInChunks(std::span<const uint8_t> AData, int32_t ALevel) {
  z_stream zs{};
  if (deflateInit(&zs, std::clamp(ALevel, 0, 9)) != Z_OK) throw EpdfError("zlib: deflateInit fehlgeschlagen.");
  TByteBuilder out;
  out.Init(Hint(AData.size(), 1, 2, 64));
  uint8_t chunk[kZlibChunk];
  size_t fed = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < AData.size()) {
      size_t n = std::min<size_t>(AData.size() - fed, 1u << 30);
      zs.next_in = const_cast<Bytef*>(AData.data() + fed);
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    zs.next_out = chunk;
    zs.avail_out = kZlibChunk;
    int rc = deflate(&zs, fed == AData.size() ? Z_FINISH : Z_NO_FLUSH);
    out.AddBytes(std::span<const uint8_t>(chunk, kZlibChunk - zs.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  deflateEnd(&zs);
  return out.Done();
}

// Streams of a few hundred bytes (a page's added content, a ToUnicode map): libdeflate clears
// hash tables of some hundred kilobytes for every call, which costs more than the
// compression itself; a zlib stream with a window just over the input is reset for a fraction of
// that and finds the same matches. Each thread keeps one stream per level. Empty when the stream
// cannot be set up, for the caller's usual way.
constexpr size_t kSmallAtMost = 512;
static TBytes DeflateSmall(std::span<const uint8_t> AData, int32_t ALevel) {
  struct TStreams {
    z_stream ByLevel[10] = {};
    bool Ready[10] = {};
    ~TStreams() {
      for (int i = 0; i < 10; ++i)
        if (Ready[i]) deflateEnd(&ByLevel[i]);
    }
  };
  thread_local TStreams streams;
  z_stream& zs = streams.ByLevel[ALevel];
  if (!streams.Ready[ALevel]) {
    // A 1 KB window holds the whole input; memLevel 5 keeps the tables small.
    if (deflateInit2(&zs, ALevel, Z_DEFLATED, 10, 5, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    streams.Ready[ALevel] = true;
  } else if (deflateReset(&zs) != Z_OK) {
    return {};
  }
  TBytes out(deflateBound(&zs, static_cast<uLong>(AData.size())));
  zs.next_in = const_cast<Bytef*>(AData.data());
  zs.avail_in = static_cast<uInt>(AData.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) return {};
  out.resize(out.size() - zs.avail_out);
  return out;
}

TBytes PdfDeflate(std::span<const uint8_t> AData, int32_t ALevel) {
  if (AData.size() <= kSmallAtMost && ALevel > 0)
    if (TBytes small = DeflateSmall(AData, std::min(ALevel, 9)); !small.empty()) return small;
  // The whole input is at hand: libdeflate compresses it in one call, twice as fast as zlib at
  // the same level and size. Each thread keeps one compressor per level, so that the hundreds of
  // small content and object streams of a save do not each set one up.
  struct TCompressors {
    libdeflate_compressor* ByLevel[10] = {};
    ~TCompressors() {
      for (libdeflate_compressor* c : ByLevel)
        if (c) libdeflate_free_compressor(c);
    }
  };
  constexpr size_t kWholeAtMost = size_t{32} << 20;
  if (AData.size() > kWholeAtMost) return DeflateInChunks(AData, ALevel);
  thread_local TCompressors compressors;
  const int level = std::clamp(ALevel, 0, 9);
  libdeflate_compressor*& c = compressors.ByLevel[level];
  if (!c) c = libdeflate_alloc_compressor(level);
  if (!c) throw EpdfError("Daten können nicht komprimiert werden: zu wenig Speicher.");
  TBytes out(libdeflate_zlib_compress_bound(c, AData.size()));
  const size_t n = libdeflate_zlib_compress(c, AData.data(), AData.size(), out.data(), out.size());
  if (n == 0) throw EpdfError("Daten können nicht komprimiert werden.");
  out.resize(n);
  // The bound is about the input's size; what compressed well gives the rest back.
  if (n < out.capacity() / 2) out.shrink_to_fit();
  return out;
}

TBytes PdfLzwDecode(std::span<const uint8_t> AData, int32_t AEarlyChange, int64_t AMaxOut, bool* AComplete) {
  if (AComplete) *AComplete = true;
  auto bad = [&] {
    if (AComplete) *AComplete = false;
  };
  struct TEntry {
    int16_t Prefix;
    uint8_t Last;
    uint16_t Length;
  };
  // 4096 entries: a full table adds nothing more, so no code can overflow it.
  static constexpr int kTableSize = 4096;
  TEntry table[kTableSize];
  for (int i = 0; i < 256; ++i) table[i] = {-1, static_cast<uint8_t>(i), 1};
  table[256] = table[257] = {-1, 0, 0};
  AEarlyChange = AEarlyChange == 0 ? 0 : 1;
  TByteBuilder out;
  out.Init(AMaxOut >= 0 ? std::min<int64_t>(Hint(AData.size(), 3, 1, 0), AMaxOut) : Hint(AData.size(), 3, 1, 0));
  // An LZW code writes up to 4096 bytes at once, past the limit before it is cut.
  out.MaxCapacity = AMaxOut >= 0 ? AMaxOut + 4096 : -1;
  int next = 258, width = 9, prev = -1;
  uint32_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  auto firstByte = [&](int code) {
    while (table[code].Prefix >= 0) code = table[code].Prefix;
    return table[code].Last;
  };
  auto write = [&](int code) {
    int len = table[code].Length;
    out.Grow(len);
    out.Data.resize(out.Data.size() + static_cast<size_t>(len));
    int64_t at = out.Count + len - 1;
    // The prefix chain is at most 4096 long: every entry's length is its prefix's plus one.
    for (int c = code; c >= 0 && at >= out.Count; c = table[c].Prefix) out.Data[static_cast<size_t>(at--)] = table[c].Last;
    out.Count += len;
  };
  for (;;) {
    while (bits < width) {
      if (pos >= AData.size()) {
        if (AMaxOut >= 0 && out.Count > AMaxOut) out.Count = AMaxOut;
        return out.Done();
      }
      acc = (acc << 8) | AData[pos++];
      bits += 8;
    }
    int code = static_cast<int>((acc >> (bits - width)) & ((1u << width) - 1));
    bits -= width;
    if (code == 256) {
      next = 258;
      width = 9;
      prev = -1;
      continue;
    }
    if (code == 257) break;
    if (prev < 0) {
      if (code > 255) {
        bad();
        break;
      }
      write(code);
      prev = code;
    } else {
      if (code > next) {
        bad();
        break;
      }
      uint8_t b;
      if (code == next) {
        if (next > kTableSize - 1) {  // a full table cannot define the code it names
          bad();
          break;
        }
        b = firstByte(prev);
      } else {
        b = firstByte(code);
      }
      if (next <= kTableSize - 1) {
        table[next] = {static_cast<int16_t>(prev), b, static_cast<uint16_t>(table[prev].Length + 1)};
        ++next;
      }
      write(code);
      prev = code;
    }
    if (next + AEarlyChange >= (1 << width) && width <= 11) ++width;
    if (AMaxOut >= 0 && out.Count >= AMaxOut) break;
  }
  if (AMaxOut >= 0 && out.Count > AMaxOut) out.Count = AMaxOut;
  return out.Done();
}

TBytes PdfAsciiHexDecode(std::span<const uint8_t> AData, int64_t AMaxOut, bool* AComplete) {
  if (AComplete) *AComplete = true;
  TByteBuilder out;
  out.Init(Hint(AData.size(), 1, 2, 1));
  out.MaxCapacity = AMaxOut >= 0 ? AMaxOut + 128 : -1;
  int high = -1;
  for (uint8_t b : AData) {
    if (b == '>' || (AMaxOut >= 0 && out.Count >= AMaxOut)) break;
    int v = HexValue(b);
    if (v < 0) {
      // Skipped, as the reader does; other readers refuse the stream.
      if (AComplete && !PdfIsWhite(b)) *AComplete = false;
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      out.Add(static_cast<uint8_t>((high << 4) | v));
      high = -1;
    }
  }
  if (high >= 0 && (AMaxOut < 0 || out.Count < AMaxOut)) out.Add(static_cast<uint8_t>(high << 4));
  return out.Done();
}

TBytes PdfAscii85Decode(std::span<const uint8_t> AData, int64_t AMaxOut, bool* AComplete) {
  if (AComplete) *AComplete = true;
  auto bad = [&] {
    if (AComplete) *AComplete = false;
  };
  TByteBuilder out;
  out.Init(Hint(AData.size(), 1, 1, 0));
  out.MaxCapacity = AMaxOut >= 0 ? AMaxOut + 128 : -1;
  size_t i = 0;
  if (AData.size() >= 2 && AData[0] == '<' && AData[1] == '~') i = 2;
  uint8_t digits[5];
  int n = 0;
  auto emit = [&](int count) {
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 85 + digits[k];
    uint32_t w = static_cast<uint32_t>(v);
    for (int k = 0; k < count; ++k) out.Add(static_cast<uint8_t>(w >> (24 - 8 * k)));
  };
  for (; i < AData.size(); ++i) {
    uint8_t b = AData[i];
    if (b == '~' || (AMaxOut >= 0 && out.Count >= AMaxOut)) break;
    if (PdfIsWhite(b)) continue;
    if (b == 'z') {
      if (n == 0) {
        for (int k = 0; k < 4; ++k) out.Add(0);
      } else {
        bad();
      }
      continue;
    }
    if (b < '!' || b > 'u') {
      bad();
      continue;
    }
    digits[n++] = static_cast<uint8_t>(b - 33);
    if (n == 5) {
      emit(4);
      n = 0;
    }
  }
  if (n == 1) bad();
  if (n >= 2) {
    int count = n - 1;
    for (int k = n; k < 5; ++k) digits[k] = 84;
    emit(count);
  }
  if (AMaxOut >= 0 && out.Count > AMaxOut) out.Count = AMaxOut;
  return out.Done();
}

TBytes PdfRunLengthDecode(std::span<const uint8_t> AData, int64_t AMaxOut) {
  TByteBuilder out;
  out.Init(Hint(AData.size(), 2, 1, 0));
  out.MaxCapacity = AMaxOut >= 0 ? AMaxOut + 128 : -1;
  size_t i = 0;
  while (i < AData.size() && (AMaxOut < 0 || out.Count < AMaxOut)) {
    uint8_t len = AData[i++];
    if (len == 128) break;
    if (len < 128) {
      size_t n = std::min<size_t>(static_cast<size_t>(len) + 1, AData.size() - i);
      out.AddBytes(AData.subspan(i, n));
      i += n;
    } else {
      if (i >= AData.size()) break;
      uint8_t b = AData[i++];
      for (int k = 0; k < 257 - len; ++k) out.Add(b);
    }
  }
  if (AMaxOut >= 0 && out.Count > AMaxOut) out.Count = AMaxOut;
  return out.Done();
}

TBytes PdfPredictorDecode(std::span<const uint8_t> AData, int32_t APredictor, int32_t AColors,
                          int32_t ABitsPerComponent, int32_t AColumns) {
  if (APredictor <= 1) return TBytes(AData.begin(), AData.end());
  int64_t colors = std::max(AColors, 1), bpc = ABitsPerComponent < 1 ? 8 : ABitsPerComponent,
          columns = std::max(AColumns, 1);
  // All three come from the file: in 64 bits their product cannot overflow (each < 2^31),
  // but a row longer than the data is a damaged dictionary, not a picture.
  int64_t bitsPerPixel = colors * bpc;
  int64_t bytesPerPixel = std::max<int64_t>(1, (bitsPerPixel + 7) / 8);
  __int128 rowBits = static_cast<__int128>(columns) * bitsPerPixel;
  int64_t dataLen = static_cast<int64_t>(AData.size());
  if (APredictor == 2) {
    TBytes out(AData.begin(), AData.end());
    if (rowBits > static_cast<__int128>(dataLen) * 8) return out;  // no whole row
    int64_t rowLen = static_cast<int64_t>((rowBits + 7) / 8);
    if (rowLen <= 0) return out;
    int64_t rows = dataLen / rowLen;
    int64_t samples = colors * columns;
    for (int64_t r = 0; r < rows; ++r) {
      uint8_t* row = out.data() + r * rowLen;
      if (bpc == 8) {
        for (int64_t j = colors; j < rowLen; ++j) row[j] = static_cast<uint8_t>(row[j] + row[j - colors]);
      } else if (bpc == 16) {
        for (int64_t j = colors; j < samples; ++j) {
          uint16_t a = static_cast<uint16_t>((row[2 * j] << 8) | row[2 * j + 1]);
          uint16_t b = static_cast<uint16_t>((row[2 * (j - colors)] << 8) | row[2 * (j - colors) + 1]);
          uint16_t v = static_cast<uint16_t>(a + b);
          row[2 * j] = static_cast<uint8_t>(v >> 8);
          row[2 * j + 1] = static_cast<uint8_t>(v);
        }
      } else if (bpc == 1 || bpc == 2 || bpc == 4) {
        uint32_t mask = (1u << bpc) - 1;
        auto get = [&](int64_t s) {
          int64_t bit = s * bpc;
          int shift = static_cast<int>(8 - bpc - (bit % 8));
          return (row[bit / 8] >> shift) & mask;
        };
        for (int64_t j = colors; j < samples; ++j) {
          uint32_t v = (get(j) + get(j - colors)) & mask;
          int64_t bit = j * bpc;
          int shift = static_cast<int>(8 - bpc - (bit % 8));
          row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~(mask << shift)) | (v << shift));
        }
      }
    }
    return out;
  }
  // PNG row filters. A row longer than the whole input is mostly zero padding: cap it,
  // so a huge Columns cannot claim memory the data does not justify.
  int64_t rowCap = std::max<int64_t>(dataLen, kMaxPaddedRow);
  int64_t rowLen = static_cast<int64_t>(std::min<__int128>((rowBits + 7) / 8, rowCap));
  if (rowLen < 1) rowLen = 1;
  TByteBuilder out;
  out.Init(Hint(AData.size(), 1, 1, 0));
  TBytes prev(static_cast<size_t>(rowLen), 0), cur(static_cast<size_t>(rowLen), 0);
  int64_t pos = 0;
  while (pos < dataLen) {
    uint8_t type = AData[static_cast<size_t>(pos++)];
    int64_t n = std::min<int64_t>(rowLen, dataLen - pos);
    std::memcpy(cur.data(), AData.data() + pos, static_cast<size_t>(n));
    std::fill(cur.begin() + n, cur.end(), 0);
    pos += n;
    switch (type) {
      case 0:
        break;
      case 1:
        for (int64_t j = bytesPerPixel; j < rowLen; ++j) cur[j] = static_cast<uint8_t>(cur[j] + cur[j - bytesPerPixel]);
        break;
      case 2:
        for (int64_t j = 0; j < rowLen; ++j) cur[j] = static_cast<uint8_t>(cur[j] + prev[j]);
        break;
      case 3:
        for (int64_t j = 0; j < rowLen; ++j) {
          int left = j >= bytesPerPixel ? cur[j - bytesPerPixel] : 0;
          cur[j] = static_cast<uint8_t>(cur[j] + ((left + prev[j]) >> 1));
        }
        break;
      case 4:
        for (int64_t j = 0; j < rowLen; ++j) {
          int a = j >= bytesPerPixel ? cur[j - bytesPerPixel] : 0;
          int b = prev[j];
          int c = j >= bytesPerPixel ? prev[j - bytesPerPixel] : 0;
          int p = a + b - c;
          int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          int add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          cur[j] = static_cast<uint8_t>(cur[j] + add);
        }
        break;
      default:
        break;
    }
    out.AddBytes(cur);
    std::swap(prev, cur);
  }
  return out.Done();
}

TBytes PdfApplyPredictor(std::span<const uint8_t> AData, const TpdfDict* AParms) {
  if (!AParms) return TBytes(AData.begin(), AData.end());
  int64_t pred = AParms->IntValue("Predictor", 1);
  if (pred <= 1) return TBytes(AData.begin(), AData.end());
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return PdfPredictorDecode(AData, clamp32(pred), clamp32(AParms->IntValue("Colors", 1)),
                            clamp32(AParms->IntValue("BitsPerComponent", 8)), clamp32(AParms->IntValue("Columns", 1)));
}

bool PdfPredictorUsable(const TpdfDict* AParms) {
  if (!AParms) return true;
  const int64_t pred = AParms->IntValue("Predictor", 1);
  if (pred <= 1) return true;
  // TIFF 2 and the PNG predictors 10 to 15 are all there are; other readers decode no other.
  if (pred != 2 && (pred < 10 || pred > 15)) return false;
  const int64_t colors = AParms->IntValue("Colors", 1), bpc = AParms->IntValue("BitsPerComponent", 8),
                columns = AParms->IntValue("Columns", 1);
  if (colors < 1 || columns < 1 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) return false;
  if (colors > INT32_MAX || columns > INT32_MAX) return false;
  const __int128 rowBits = static_cast<__int128>(colors) * bpc * columns;
  return (rowBits + 7) / 8 <= kMaxPaddedRow;
}

namespace {

// PNG row filters undone in the buffer itself when it holds whole rows: row r's bytes move
// from r × (rowLen + 1) + 1 to r × rowLen, always below the raw bytes still to be read, so a
// page-sized image needs no second buffer. False, changing nothing, for any other shape.
bool PngRowsInPlace(TBytes& AData, int64_t AColors, int64_t ABitsPerComponent, int64_t AColumns) {
  const int64_t colors = std::max<int64_t>(AColors, 1), bpc = ABitsPerComponent < 1 ? 8 : ABitsPerComponent,
                columns = std::max<int64_t>(AColumns, 1);
  const int64_t bytesPerPixel = std::max<int64_t>(1, (colors * bpc + 7) / 8);
  const __int128 rowBytes = (static_cast<__int128>(columns) * colors * bpc + 7) / 8;
  const auto dataLen = static_cast<int64_t>(AData.size());
  if (rowBytes < 1 || rowBytes + 1 > dataLen) return false;
  const auto rowLen = static_cast<int64_t>(rowBytes);
  if (dataLen % (rowLen + 1) != 0) return false;
  const int64_t rows = dataLen / (rowLen + 1);
  uint8_t* d = AData.data();
  const TBytes zero(static_cast<size_t>(rowLen), 0);
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t type = d[r * (rowLen + 1)];
    const uint8_t* in = d + r * (rowLen + 1) + 1;
    uint8_t* cur = d + r * rowLen;
    const uint8_t* prev = r > 0 ? d + (r - 1) * rowLen : zero.data();
    const int64_t bpp = bytesPerPixel;
    // The first pixel has no left neighbour; the loops after it need no test per byte.
    const int64_t head = std::min(bpp, rowLen);
    switch (type) {
      case 1:
        for (int64_t j = 0; j < head; ++j) cur[j] = in[j];
        for (int64_t j = head; j < rowLen; ++j) cur[j] = static_cast<uint8_t>(in[j] + cur[j - bpp]);
        break;
      case 2:
        for (int64_t j = 0; j < rowLen; ++j) cur[j] = static_cast<uint8_t>(in[j] + prev[j]);
        break;
      case 3:
        for (int64_t j = 0; j < head; ++j) cur[j] = static_cast<uint8_t>(in[j] + (prev[j] >> 1));
        for (int64_t j = head; j < rowLen; ++j) cur[j] = static_cast<uint8_t>(in[j] + ((cur[j - bpp] + prev[j]) >> 1));
        break;
      case 4:
        // With no left neighbour Paeth takes the byte above.
        for (int64_t j = 0; j < head; ++j) cur[j] = static_cast<uint8_t>(in[j] + prev[j]);
        for (int64_t j = head; j < rowLen; ++j) {
          const int a = cur[j - bpp], b = prev[j], c = prev[j - bpp];
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          const int add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          cur[j] = static_cast<uint8_t>(in[j] + add);
        }
        break;
      default:
        // None, and unknown types as none.
        std::memmove(cur, in, static_cast<size_t>(rowLen));
        break;
    }
  }
  AData.resize(static_cast<size_t>(rows * rowLen));
  return true;
}

// The predictor of AParms applied; the bytes themselves, not a copy, when there is none.
TBytes Predicted(TBytes AData, const TpdfDict* AParms) {
  if (!AParms) return AData;
  const int64_t pred = AParms->IntValue("Predictor", 1);
  if (pred <= 1) return AData;
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (pred != 2 &&
      PngRowsInPlace(AData, clamp32(AParms->IntValue("Colors", 1)), clamp32(AParms->IntValue("BitsPerComponent", 8)),
                     clamp32(AParms->IntValue("Columns", 1))))
    return AData;
  return PdfApplyPredictor(AData, AParms);
}

}  // namespace

TpdfDecodeResult PdfDecodeStream(const TpdfStream* AStream, const TpdfResolve& AResolve, int64_t AMaxOut,
                                 int64_t AExpected) {
  TpdfDecodeResult r;
  if (!AStream) return r;
  const int64_t limit = AMaxOut < 0 ? kPdfMaxStreamBytes : AMaxOut;
  // One byte past the limit tells a stream that reaches it from one that passes it.
  const int64_t probe = limit + 1;
  r.Data = AStream->Data();
  const TpdfDict* d = AStream->Dict();
  TpdfObject* fv = Through(AResolve, d->Get("Filter"));
  if (!fv) fv = Through(AResolve, d->Get("F"));
  TpdfObject* pv = Through(AResolve, d->Get("DecodeParms"));
  if (!pv) pv = Through(AResolve, d->Get("DP"));
  std::vector<TpdfObject*> filters = ListOf(AResolve, fv, false);
  std::vector<TpdfObject*> params = ListOf(AResolve, pv, true);
  // The stage whose output is the chain's: the last Flate stage, when every filter is general.
  size_t sized = filters.size();
  if (AExpected > 0)
    for (size_t i = 0; i < filters.size(); ++i) {
      auto* nm = PdfCast<TpdfName>(filters[i]);
      if (!nm) continue;
      const std::string& f = nm->Value();
      if (f == "FlateDecode" || f == "Fl") sized = i;
      else if (f != "LZWDecode" && f != "LZW" && f != "ASCIIHexDecode" && f != "AHx" && f != "ASCII85Decode" &&
               f != "A85" && f != "RunLengthDecode" && f != "RL" && f != "Crypt") {
        sized = filters.size();
        break;
      }
    }
  for (size_t i = 0; i < filters.size(); ++i) {
    auto* nm = PdfCast<TpdfName>(filters[i]);
    if (!nm) continue;
    TpdfDict* parms = i < params.size() ? PdfCast<TpdfDict>(params[i]) : nullptr;
    const std::string& f = nm->Value();
    bool complete = true;
    if (f == "FlateDecode" || f == "Fl") {
      r.Data = Predicted(PdfInflate(r.Data, probe, &complete, i == sized ? AExpected : -1), parms);
      if (!PdfPredictorUsable(parms)) complete = false;
    } else if (f == "LZWDecode" || f == "LZW") {
      if (parms) {
        int64_t ec = parms->IntValue("EarlyChange", 1);
        r.Data = Predicted(PdfLzwDecode(r.Data, ec == 0 ? 0 : 1, probe, &complete), parms);
        if (!PdfPredictorUsable(parms)) complete = false;
      } else {
        r.Data = PdfLzwDecode(r.Data, 1, probe, &complete);
      }
    } else if (f == "ASCIIHexDecode" || f == "AHx") {
      r.Data = PdfAsciiHexDecode(r.Data, probe, &complete);
    } else if (f == "ASCII85Decode" || f == "A85") {
      r.Data = PdfAscii85Decode(r.Data, probe, &complete);
    } else if (f == "RunLengthDecode" || f == "RL") {
      r.Data = PdfRunLengthDecode(r.Data, probe);
    } else if (f == "Crypt") {
      // Whole streams are decrypted when objects load.
    } else {
      // An empty name is no filter either; reported empty, it would pass for a whole chain.
      r.ImageFilter = f.empty() ? std::string("?") : f;
      r.ImageParams = parms;
      break;
    }
    if (!complete) r.Damaged = true;
    if (static_cast<int64_t>(r.Data.size()) > limit) {
      r.Data.resize(static_cast<size_t>(limit));
      r.Exceeded = true;
    }
  }
  return r;
}

TBytes PdfDecodeStreamData(const TpdfStream* AStream, const TpdfResolve& AResolve, int64_t AMaxOut) {
  return PdfDecodeStream(AStream, AResolve, AMaxOut).Data;
}

namespace {

// Whether AData inflates to a whole stream; the output goes nowhere. Stops (as sound) after
// AMaxOut bytes.
bool InflatesWhole(std::span<const uint8_t> AData, int64_t AMaxOut) {
  if (AData.empty()) return true;
  z_stream zs{};
  if (inflateInit2(&zs, IsZlibHeader(AData) ? 15 : -15) != Z_OK) throw EpdfError("zlib: inflateInit fehlgeschlagen.");
  uint8_t chunk[kZlibChunk];
  size_t fed = 0;
  int64_t produced = 0;
  bool whole = false;
  for (;;) {
    if (zs.avail_in == 0 && fed < AData.size()) {
      const size_t n = std::min<size_t>(AData.size() - fed, 1u << 30);
      zs.next_in = const_cast<Bytef*>(AData.data() + fed);
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    zs.next_out = chunk;
    zs.avail_out = kZlibChunk;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced += static_cast<int64_t>(kZlibChunk - zs.avail_out);
    if (rc == Z_STREAM_END || produced > AMaxOut) {
      whole = true;
      break;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && (zs.avail_in > 0 || fed < AData.size()))) continue;
    break;
  }
  inflateEnd(&zs);
  return whole;
}

}  // namespace

bool PdfStreamDecodes(const TpdfStream* AStream, const TpdfResolve& AResolve, bool AInflate) {
  if (!AStream) return true;
  const TpdfDict* d = AStream->Dict();
  TpdfObject* fv = Through(AResolve, d->Get("Filter"));
  if (!fv) fv = Through(AResolve, d->Get("F"));
  if (!fv) return true;
  // The common case, one Flate stage: judged in passing, without holding the output.
  if (auto* nm = PdfCast<TpdfName>(fv); nm && (nm->Value() == "FlateDecode" || nm->Value() == "Fl")) {
    TpdfObject* pv = Through(AResolve, d->Get("DecodeParms"));
    if (!pv) pv = Through(AResolve, d->Get("DP"));
    if (!PdfPredictorUsable(PdfCast<TpdfDict>(pv))) return false;
    return !AInflate || InflatesWhole(AStream->Data(), kPdfMaxStreamBytes);
  }
  // Parameters given to a filter that takes none make other readers refuse the stream.
  TpdfObject* pv = Through(AResolve, d->Get("DecodeParms"));
  if (!pv) pv = Through(AResolve, d->Get("DP"));
  const std::vector<TpdfObject*> filters = ListOf(AResolve, fv, false), params = ListOf(AResolve, pv, true);
  for (size_t i = 0; i < filters.size() && i < params.size(); ++i) {
    auto* nm = PdfCast<TpdfName>(filters[i]);
    auto* parms = PdfCast<TpdfDict>(params[i]);
    if (!nm || !parms || parms->Count() == 0) continue;
    const std::string& f = nm->Value();
    if (f == "ASCIIHexDecode" || f == "AHx" || f == "ASCII85Decode" || f == "A85" || f == "RunLengthDecode" || f == "RL")
      return false;
  }
  const TpdfDecodeResult r = PdfDecodeStream(AStream, AResolve);
  return r.Exceeded || !r.Damaged;
}

void PdfSetStreamData(TpdfStream* AStream, TBytes AData, bool ACompress) {
  TpdfDict* d = AStream->Dict();
  d->Remove("Filter");
  d->Remove("DecodeParms");
  d->Remove("DL");
  if (ACompress) {
    AStream->SetData(PdfDeflate(AData, 6));
    d->PutName("Filter", "FlateDecode");
  } else {
    AStream->SetData(std::move(AData));
  }
  d->PutInt("Length", static_cast<int64_t>(AStream->Data().size()));
}
