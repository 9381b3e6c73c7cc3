#include "pdf/core/zefPdf.Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <zlib.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Parser.h"
#include "tests/common/TestSupport.h"

namespace {

TBytes B(std::string_view s) { return TBytes(s.begin(), s.end()); }
std::string S(const TBytes& b) { return std::string(b.begin(), b.end()); }

// MSB-first packing of LZW codes of the given widths.
TBytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
  TBytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc = (acc << width) | static_cast<uint64_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return out;
}

std::unique_ptr<TpdfStream> ParseStream(const std::string& text) {
  TBytes data = B(text);
  TpdfParser p(data, 0);
  auto o = p.ParseObject();
  auto* s = PdfCast<TpdfStream>(o.get());
  if (!s) return nullptr;
  o.release();
  return std::unique_ptr<TpdfStream>(s);
}

TEST(Flate, RoundTripZlibAndRawDeflate) {
  TBytes text;
  for (int i = 0; i < 100000; ++i) text.push_back(static_cast<uint8_t>("PDF stream data "[i % 16] + i / 7919));
  TBytes z = PdfDeflate(text, 6);
  ASSERT_GE(z.size(), 2u);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(PdfInflate(z), text);
  // Raw deflate: the same data without the two header bytes (and the checksum) decodes too.
  TBytes raw(z.begin() + 2, z.end() - 4);
  EXPECT_EQ(PdfInflate(raw), text);
}

// A size the caller expects only sizes the first buffer: the output is the stream's whatever
// the guess, the limit still cuts it, and a truncated stream still says so.
TEST(Flate, ExpectedSizeChangesNoOutput) {
  TBytes raw(300000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 % 13 + (i / 5000));
  const TBytes z = PdfDeflate(raw, 6);
  const TBytes cut(z.begin(), z.begin() + static_cast<ptrdiff_t>(z.size() / 2));
  for (const int64_t expected : {int64_t{-1}, int64_t{1}, int64_t{1000}, int64_t{300000}, int64_t{5000000}}) {
    SCOPED_TRACE(expected);
    bool complete = false;
    EXPECT_EQ(PdfInflate(z, -1, &complete, expected), raw);
    EXPECT_TRUE(complete);
    EXPECT_EQ(PdfInflate(z, 1000, nullptr, expected), TBytes(raw.begin(), raw.begin() + 1000));
    const TBytes part = PdfInflate(cut, -1, &complete, expected);
    EXPECT_FALSE(complete);
    EXPECT_EQ(part, PdfInflate(cut));
  }
  // Through the chain: the last Flate stage before the samples, and none when an image filter follows.
  const std::vector<std::vector<std::string>> chains = {{"FlateDecode"}, {"FlateDecode", "FlateDecode"},
                                                        {"FlateDecode", "DCTDecode"}};
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.size());
    auto s = std::make_unique<TpdfStream>(nullptr, chain.size() == 2 && chain[1] == "FlateDecode" ? PdfDeflate(z, 6) : z);
    auto arr = std::make_unique<TpdfArray>();
    for (const std::string& f : chain) arr->AddName(f);
    s->Dict()->Put("Filter", std::move(arr));
    EXPECT_EQ(PdfDecodeStream(s.get(), nullptr, -1, 300000).Data, PdfDecodeStream(s.get(), nullptr).Data);
  }
}

TEST(Flate, TruncatedAndEmptyInputReturnPrefixWithoutRaising) {
  EXPECT_TRUE(PdfInflate({}).empty());
  TBytes text(200000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  TBytes z = PdfDeflate(text, 6);
  TBytes cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
  TBytes got = PdfInflate(cut);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), text.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), text.begin()));
  // Garbage after a valid header stops at the data error.
  TBytes junk = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_NO_THROW(PdfInflate(junk));
}

// Inflating into a caller's buffer gives PdfInflate's bytes, cut where the buffer ends.
TEST(Flate, InflateIntoGivesTheSameBytesUpToTheBuffersEnd) {
  TBytes text(300000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const TBytes z = PdfDeflate(text, 6);
  const TBytes raw(z.begin() + 2, z.end() - 4);
  const TBytes cut(z.begin(), z.begin() + static_cast<long>(z.size() / 3));
  const TBytes junk = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  struct TCase {
    const char* Name;
    const TBytes& Data;
    size_t Room;
  } cases[] = {
      {"whole, exact room", z, text.size()}, {"whole, room to spare", z, text.size() + 100},
      {"room for a part", z, 12345},         {"raw deflate", raw, text.size()},
      {"cut stream", cut, text.size()},      {"damaged", junk, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes out(c.Room, 0xAA);
    const size_t n = PdfInflateInto(c.Data, out);
    TBytes expected = PdfInflate(c.Data);
    if (expected.size() > c.Room) expected.resize(c.Room);
    ASSERT_EQ(n, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(n), out.end(), [](uint8_t b) { return b == 0xAA; }));
    // A slice at a time: the same bytes, every slice full but the last.
    for (const size_t sliceSize : {size_t{1000}, size_t{4096}, c.Room}) {
      SCOPED_TRACE(sliceSize);
      TBytes slice(sliceSize), joined;
      size_t calls = 0;
      const size_t got = PdfInflateSlices(c.Data, c.Room, slice, [&](size_t AFilled) {
        ++calls;
        EXPECT_TRUE(AFilled == sliceSize || joined.size() + AFilled == n);
        joined.insert(joined.end(), slice.begin(), slice.begin() + static_cast<long>(AFilled));
      });
      EXPECT_EQ(got, n);
      EXPECT_TRUE(joined == expected);
      EXPECT_EQ(calls, (n + sliceSize - 1) / sliceSize);
    }
  }
  TBytes none;
  EXPECT_EQ(PdfInflateInto(z, none), 0u);
}

TEST(Flate, EmptyInputDeflatesToCompleteStream) {
  TBytes z = PdfDeflate({}, 6);
  EXPECT_FALSE(z.empty());
  EXPECT_TRUE(PdfInflate(z).empty());
}

// Every level gives a complete zlib stream that zlib itself reads back, the same on every
// thread (each keeps compressors of its own), from no bytes to megabytes.
TEST(Flate, DeflateAtEveryLevelIsReadByZlib) {
  // Small streams take a path of their own up to 512 bytes: noise and text on both sides of it.
  std::vector<TBytes> inputs = {{}, {42}, B("BT /F1 12 Tf 72 720 Td (Seite 1 von 3) Tj ET\n"), TBytes(65536), TBytes(2 << 20),
                                TBytes(512), TBytes(512), TBytes(513)};
  for (size_t i = 0; i < inputs[3].size(); ++i) inputs[3][i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  for (size_t i = 0; i < inputs[4].size(); ++i) inputs[4][i] = static_cast<uint8_t>("<Betrag>12,50</Betrag>\n"[i % 23]);
  for (size_t i = 0; i < 512; ++i) inputs[5][i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
  for (size_t k : {6, 7})
    for (size_t i = 0; i < inputs[k].size(); ++i) inputs[k][i] = static_cast<uint8_t>("0 0 m 595 842 l S\n"[i % 18] + (i / 200));
  auto check = [&](std::vector<TBytes>& AOut) {
    for (const int level : {0, 1, 6, 9})
      for (const TBytes& in : inputs) {
        TBytes z = PdfDeflate(in, level);
        TBytes back(in.size() + 1);
        uLongf got = back.size();
        EXPECT_EQ(uncompress(back.data(), &got, z.data(), z.size()), Z_OK) << level << " " << in.size();
        back.resize(got);
        EXPECT_TRUE(back == in) << level << " " << in.size();
        AOut.push_back(std::move(z));
      }
  };
  std::vector<TBytes> alone, other;
  check(alone);
  std::thread([&] { check(other); }).join();
  EXPECT_TRUE(alone == other);
  // Level 0 stores, the others compress what repeats, small streams too.
  const size_t n = inputs.size();
  EXPECT_GE(alone[4].size(), inputs[4].size());
  EXPECT_LT(alone[n * 2 + 4].size(), inputs[4].size() / 100);
  EXPECT_LT(alone[n * 2 + 6].size(), inputs[6].size() / 3);
  EXPECT_LT(alone[n * 2 + 7].size(), inputs[7].size() / 3);
  // A stream of tens of megabytes goes a chunk at a time, to the same effect.
  TBytes huge(40 << 20);
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<uint8_t>(i % 251 + i / 1000003);
  const TBytes z = PdfDeflate(huge, 6);
  EXPECT_LT(z.size(), huge.size() / 20);
  EXPECT_TRUE(PdfInflate(z) == huge);
}

TEST(Lzw, CodeDefinedByItsOwnStep) {
  // 256 (clear), 65, 258 (defined by this very step), 257 (end).
  TBytes d = PackCodes({{256, 9}, {65, 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(S(PdfLzwDecode(d, 1)), "AAA");
}

TEST(Lzw, BadCodesStopDecoding) {
  // First code after clear above 257: empty result.
  EXPECT_TRUE(PdfLzwDecode(PackCodes({{256, 9}, {300, 9}}), 1).empty());
  // A code above the next free code ends decoding with what was produced.
  EXPECT_EQ(S(PdfLzwDecode(PackCodes({{65, 9}, {66, 9}, {400, 9}, {67, 9}}), 1)), "AB");
}

TEST(Lzw, ClassicExampleAndEarlyChange) {
  // ISO 32000-1 example: 45 45 45 45 45 65 45 45 45 66.
  TBytes d = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  EXPECT_EQ(PdfLzwDecode(d, 1), (TBytes{45, 45, 45, 45, 45, 65, 45, 45, 45, 66}));
}

TEST(Lzw, TableOverflowStaysBoundedAndDecodesOn) {
  // 5000 literal codes without a clear code: the table fills at 4096 and stays full;
  // the width follows the early-change schedule and stays at 12.
  std::vector<std::pair<int, int>> codes;
  int next = 258, width = 9;
  codes.push_back({256, 9});
  bool first = true;
  for (int i = 0; i < 5000; ++i) {
    codes.push_back({i % 256, width});
    if (!first && next <= 4095) ++next;
    first = false;
    if (next + 1 >= (1 << width) && width <= 11) ++width;
  }
  codes.push_back({257, width});
  TBytes out = PdfLzwDecode(PackCodes(codes), 1);
  ASSERT_EQ(out.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], i % 256);
}

TEST(AsciiHex, DigitsPairsAndOddEnd) {
  EXPECT_EQ(PdfAsciiHexDecode(B("41 42 4>")), (TBytes{0x41, 0x42, 0x40}));
  EXPECT_EQ(PdfAsciiHexDecode(B("4G1")), (TBytes{0x41}));
  EXPECT_EQ(PdfAsciiHexDecode(B("4a>ff")), (TBytes{0x4A}));
}

TEST(Ascii85, Cases) {
  struct {
    const char* In;
    TBytes Out;
  } cases[] = {
      {"<~z~>", {0, 0, 0, 0}},
      {"!!", {0}},
      {"!!!!!!", {0, 0, 0, 0}},  // a single trailing digit is dropped
      {"zz", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"!!z!!!", {0, 0, 0, 0}},  // z inside a group is ignored
      {"87cURD]i,\"Ebo80~>", B("Hello World!")},
  };
  for (auto& c : cases) EXPECT_EQ(PdfAscii85Decode(B(c.In)), c.Out) << c.In;
}

TEST(RunLength, Cases) {
  EXPECT_EQ(PdfRunLengthDecode(TBytes{255, 0x41}), (TBytes{0x41, 0x41}));
  EXPECT_EQ(PdfRunLengthDecode(TBytes{2, 1, 2, 3, 128, 7}), (TBytes{1, 2, 3}));
  EXPECT_EQ(PdfRunLengthDecode(TBytes{5, 1}), (TBytes{1}));  // copy cut short by the end
  EXPECT_TRUE(PdfRunLengthDecode(TBytes{200}).empty());
}

TEST(Predictor, PngRowsAndPadding) {
  // Columns 5: a Sub row, then an unknown type 7 row kept as read, then a short Up row.
  TBytes in = {1, 1, 1, 1, 1, 1, 7, 9, 9, 9, 9, 9, 2, 1, 1, 1};
  TBytes out = PdfPredictorDecode(in, 12, 1, 8, 5);
  EXPECT_EQ(out, (TBytes{1, 2, 3, 4, 5, 9, 9, 9, 9, 9, 10, 10, 10, 9, 9}));
}

TEST(Predictor, PngPaethAndAverage) {
  TBytes in = {0, 10, 20, 3, 4, 4, 4, 2};
  // Row 1: 10 20; row 2 Average: 4 + (0+10)/2 = 9, 4 + (9+20)/2 = 18; row 3 Paeth-free short row.
  TBytes out = PdfPredictorDecode(in, 15, 1, 8, 2);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(out[3], 18);
  // Paeth row "4 2" over 9 18: first byte: a=0,c=0,b=9 -> +9 = 13... p = 9, pa=9,pb=0 -> up.
  EXPECT_EQ(out[4], static_cast<uint8_t>(2 + 9));
}

TEST(Predictor, Tiff) {
  EXPECT_EQ(PdfPredictorDecode(TBytes{1, 1, 1, 1}, 2, 1, 8, 4), (TBytes{1, 2, 3, 4}));
  // Two colours, 16-bit: samples add per colour.
  TBytes in16 = {0, 1, 0, 2, 0, 1, 0, 2};
  EXPECT_EQ(PdfPredictorDecode(in16, 2, 2, 16, 2), (TBytes{0, 1, 0, 2, 0, 2, 0, 4}));
  // 1 bit per sample: 1 1 1 1 0 0 0 0 sums (mod 2) to 1 0 1 0 0 0 0 0.
  EXPECT_EQ(PdfPredictorDecode(TBytes{0xF0}, 2, 1, 1, 8), (TBytes{0xA0}));
  // A trailing partial row stays.
  EXPECT_EQ(PdfPredictorDecode(TBytes{1, 1, 1, 5}, 2, 1, 8, 3), (TBytes{1, 2, 3, 5}));
}

TEST(Predictor, HostileColumnsStayBounded) {
  TBytes in = {2, 1, 2, 3};
  // Zero columns count as one: two Up rows.
  EXPECT_EQ(PdfPredictorDecode(in, 12, 1, 8, 0), (TBytes{1, 4}));
  // Two billion columns: no allocation of gigabytes, the data comes back padded within bounds.
  TBytes out = PdfPredictorDecode(in, 12, 4, 16, 2000000000);
  EXPECT_LE(out.size(), size_t{64} << 20);
  EXPECT_EQ(out[0], 1);
  TBytes tiff = PdfPredictorDecode(in, 2, 255, 255, 2000000000);
  EXPECT_EQ(tiff, in);
}

TEST(FilterChain, StopsAtImageFilterAndHandlesCrypt) {
  auto s = ParseStream("<< /Filter [/ASCII85Decode /DCTDecode] /Length 5 >>\nstream\n!!!!!\nendstream");
  ASSERT_TRUE(s);
  TpdfDecodeResult r = PdfDecodeStream(s.get(), nullptr);
  EXPECT_EQ(r.Data, (TBytes{0, 0, 0, 0}));
  EXPECT_EQ(r.ImageFilter, "DCTDecode");
  EXPECT_EQ(r.ImageParams, nullptr);

  auto c = ParseStream("<< /Filter /Crypt /Length 3 >>\nstream\nabc\nendstream");
  TpdfDecodeResult rc = PdfDecodeStream(c.get(), nullptr);
  EXPECT_EQ(S(rc.Data), "abc");
  EXPECT_TRUE(rc.ImageFilter.empty());

  auto f = std::make_unique<TpdfStream>(nullptr, PdfDeflate(B("hello"), 6));
  auto arr = std::make_unique<TpdfArray>();
  arr->AddName("Crypt");
  arr->AddName("FlateDecode");
  f->Dict()->Put("Filter", std::move(arr));
  EXPECT_EQ(S(PdfDecodeStreamData(f.get(), nullptr)), "hello");
}

TEST(FilterChain, ParamsAndAbbreviations) {
  // Flate with a PNG Up predictor, parameters given as DP and filter as F abbreviation Fl.
  TBytes rows = {2, 1, 2, 2, 1, 1};
  auto s = std::make_unique<TpdfStream>(nullptr, PdfDeflate(rows, 6));
  s->Dict()->PutName("F", "Fl");
  auto dp = std::make_unique<TpdfDict>();
  dp->PutInt("Predictor", 12);
  dp->PutInt("Columns", 2);
  s->Dict()->Put("DP", std::move(dp));
  EXPECT_EQ(PdfDecodeStreamData(s.get(), nullptr), (TBytes{1, 2, 2, 3}));
  // The image filter's parameters are handed back.
  auto j = ParseStream("<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Length 1 >>\nstream\nx\nendstream");
  TpdfDecodeResult r = PdfDecodeStream(j.get(), nullptr);
  EXPECT_EQ(r.ImageFilter, "CCITTFaxDecode");
  ASSERT_NE(r.ImageParams, nullptr);
  EXPECT_EQ(r.ImageParams->IntValue("K", 0), -1);
}

// The chain undoes PNG rows in the inflated buffer itself when it holds whole rows; every row
// type, pixel width and a ragged end give what the row decoder gives on its own.
TEST(FilterChain, PngRowsInTheInflatedBufferMatchTheRowDecoder) {
  struct TCase {
    const char* Name;
    int32_t Colors, Bits, Columns;
    int32_t Extra;  // bytes beyond whole rows
  };
  const TCase cases[] = {{"grey", 1, 8, 7, 0},      {"rgb", 3, 8, 5, 0},  {"rgba 16", 4, 16, 3, 0},
                         {"one bit", 1, 1, 13, 0},   {"rgb ragged", 3, 8, 5, 4}, {"one row", 3, 8, 9, 0},
                         {"short", 2, 8, 40, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t rowLen = (c.Colors * c.Bits * c.Columns + 7) / 8;
    TBytes raw;
    uint32_t seed = 12345;
    for (int32_t r = 0; r < 12; ++r) {
      raw.push_back(static_cast<uint8_t>(r % 6));  // types 0 to 4 and an unknown 5
      for (int32_t j = 0; j < rowLen; ++j) raw.push_back(static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16));
      if (std::string_view(c.Name) == "one row") break;
    }
    if (std::string_view(c.Name) == "short") raw.resize(17);
    for (int32_t i = 0; i < c.Extra; ++i) raw.push_back(static_cast<uint8_t>(i + 1));
    auto s = std::make_unique<TpdfStream>(nullptr, PdfDeflate(raw, 6));
    s->Dict()->PutName("Filter", "FlateDecode");
    auto dp = std::make_unique<TpdfDict>();
    dp->PutInt("Predictor", 15);
    dp->PutInt("Colors", c.Colors);
    dp->PutInt("BitsPerComponent", c.Bits);
    dp->PutInt("Columns", c.Columns);
    s->Dict()->Put("DecodeParms", std::move(dp));
    EXPECT_EQ(PdfDecodeStreamData(s.get(), nullptr), PdfPredictorDecode(raw, 15, c.Colors, c.Bits, c.Columns));
  }
}

TEST(FilterChain, ResolverFollowsIndirectValues) {
  auto s = std::make_unique<TpdfStream>(nullptr, B("41>"));
  s->Dict()->PutRef("Filter", 7, 0);
  TpdfName target("ASCIIHexDecode");
  int calls = 0;
  TpdfResolve resolve = [&](TpdfObject* o) -> TpdfObject* {
    ++calls;
    return o->Kind() == okRef ? &target : o;
  };
  EXPECT_EQ(PdfDecodeStreamData(s.get(), resolve), (TBytes{0x41}));
  EXPECT_GT(calls, 0);
}

TEST(SetStreamData, ReplacesFilterEntries) {
  auto s = ParseStream("<< /Filter /DCTDecode /DecodeParms << /X 1 >> /DL 9 /F (x) /Length 1 >>\nstream\nx\nendstream");
  TBytes data(1000, 'a');
  PdfSetStreamData(s.get(), data, true);
  TpdfDict* d = s->Dict();
  EXPECT_EQ(d->NameValue("Filter", ""), "FlateDecode");
  EXPECT_FALSE(d->Has("DecodeParms"));
  EXPECT_FALSE(d->Has("DL"));
  EXPECT_TRUE(d->Has("F"));
  EXPECT_EQ(d->IntValue("Length", -1), static_cast<int64_t>(s->Data().size()));
  EXPECT_LT(s->Data().size(), data.size());
  EXPECT_EQ(PdfDecodeStreamData(s.get(), nullptr), data);
  PdfSetStreamData(s.get(), B("raw"), false);
  EXPECT_FALSE(d->Has("Filter"));
  EXPECT_EQ(S(s->Data()), "raw");
  EXPECT_EQ(d->IntValue("Length", -1), 3);
}

}  // namespace

// Every stage of a chain stops at the output limit and says so; a stream that ends exactly at
// the limit is whole. Each encoding blows up differently: Flate of zeros, RunLength repeats,
// ASCII85 "z" groups, LZW strings that double.
TEST(FilterChain, EveryDecoderStopsAtTheOutputLimit) {
  const TBytes zeros(100000, 0);
  TBytes runs;
  for (int i = 0; i < 1000; ++i) runs.insert(runs.end(), {0x81, 0x41});  // 128 × "A" each
  std::string z85 = "<~" + std::string(30000, 'z') + "~>";
  std::string hex(300000, '4');
  struct TCase {
    const char* Name;
    std::string Filter;
    TBytes Data;
    int64_t Whole;  // the decoded size without a limit
  };
  const std::vector<TCase> cases = {
      {"Flate", "/FlateDecode", PdfDeflate(zeros, 9), 100000},
      {"doppelt Flate", "[/FlateDecode /FlateDecode]", PdfDeflate(PdfDeflate(zeros, 9), 9), 100000},
      {"RunLength", "/RunLengthDecode", runs, 128000},
      {"ASCII85", "/ASCII85Decode", B(z85), 120000},
      {"ASCIIHex", "/ASCIIHexDecode", B(hex), 150000},
      {"Flate dann RunLength", "[/FlateDecode /RunLengthDecode]", PdfDeflate(runs, 6), 128000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = ParseStream("<< /Filter " + c.Filter + " /Length " + std::to_string(c.Data.size()) + " >>\nstream\n" +
                         S(c.Data) + "\nendstream");
    ASSERT_TRUE(s);
    const TpdfDecodeResult whole = PdfDecodeStream(s.get(), {}, c.Whole);
    EXPECT_FALSE(whole.Exceeded);
    EXPECT_EQ(static_cast<int64_t>(whole.Data.size()), c.Whole);
    for (int64_t limit : {int64_t{0}, int64_t{1}, int64_t{4097}, c.Whole - 1}) {
      const TpdfDecodeResult cut = PdfDecodeStream(s.get(), {}, limit);
      EXPECT_TRUE(cut.Exceeded) << limit;
      // A later stage reads what the earlier one gave up to the limit: possibly less than it.
      if (c.Filter.starts_with("[")) {
        EXPECT_LE(static_cast<int64_t>(cut.Data.size()), limit);
      } else {
        EXPECT_EQ(static_cast<int64_t>(cut.Data.size()), limit);
      }
      EXPECT_TRUE(std::equal(cut.Data.begin(), cut.Data.end(), whole.Data.begin())) << limit;
    }
  }
  // LZW: the single decoder honours its limit too (codes 65, 258, 259, ... each one longer).
  std::vector<std::pair<int, int>> codes = {{256, 9}, {65, 9}};
  for (int code = 258; code < 511; ++code) codes.push_back({code, 9});
  const TBytes lzw = PackCodes(codes);
  const TBytes all = PdfLzwDecode(lzw, 1);
  ASSERT_GT(all.size(), 30000u);
  EXPECT_EQ(PdfLzwDecode(lzw, 1, 1000).size(), 1000u);
}

// A Flate stage that stops at damage marks the result, so that writers can say what they
// store anew; a whole stream, or one cut only by the limit, is not damaged.
TEST(FilterChain, DamagedFlateIsMarked) {
  const std::string text(5000, 'x');
  TBytes packed = PdfDeflate(B(text + "ende"), 6);
  auto stream = [](const TBytes& d) {
    return ParseStream("<< /Filter /FlateDecode /Length " + std::to_string(d.size()) + " >>\nstream\n" + S(d) +
                       "\nendstream");
  };
  EXPECT_FALSE(PdfDecodeStream(stream(packed).get(), {}).Damaged);
  EXPECT_FALSE(PdfDecodeStream(stream(packed).get(), {}, 10).Damaged);
  TBytes cut(packed.begin(), packed.end() - 6);
  const TpdfDecodeResult r = PdfDecodeStream(stream(cut).get(), {});
  EXPECT_TRUE(r.Damaged);
  EXPECT_FALSE(r.Exceeded);
  EXPECT_TRUE(S(r.Data).starts_with(text.substr(0, 100)));
}

// Damage the decoders skip over is told, so that no writer copies such a stream as stored.
TEST(FilterChain, DamageIsToldAndSoundDataIsNot) {
  using zef::test::MakePdf;
  using zef::test::ToBytes;
  using zef::test::ToString;
  const TBytes text = {'A', 'B', 'C'};
  const TBytes deflated = PdfDeflate(text, 6);
  struct TCase {
    const char* Name;
    std::string Entries;
    TBytes Data;
    bool Damaged;
  };
  const std::vector<TCase> cases = {
      {"hex", "/Filter /ASCIIHexDecode", {'4', '1', ' ', '4', '2', '>'}, false},
      {"hex-stray", "/Filter /ASCIIHexDecode", {'4', '1', 'z', '4', '2', '>'}, true},
      {"a85", "/Filter /ASCII85Decode", {'!', '!', '~', '>'}, false},
      {"a85-stray", "/Filter /ASCII85Decode", {'!', 'x', '!', '~', '>'}, true},
      // 256 65 66 257 in 9 bits; then the same with the end code replaced by 300 (> next free).
      {"lzw", "/Filter /LZWDecode", {0x80, 0x10, 0x48, 0x50, 0x10}, false},
      {"lzw-code", "/Filter /LZWDecode", {0x80, 0x10, 0x48, 0x52, 0xC0}, true},
      {"flate", "/Filter /FlateDecode", deflated, false},
      {"flate-cut", "/Filter /FlateDecode", TBytes(deflated.begin(), deflated.begin() + 4), true},
      {"colours", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 536870913 >>", deflated, true},
      {"columns", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns -1 >>", deflated, true},
      {"bits", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /BitsPerComponent 3 >>", deflated, true},
      {"png", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>", deflated, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "<< " + c.Entries + " /Length " + std::to_string(c.Data.size()) + " >>\nstream\n" + ToString(c.Data) +
             "\nendstream"})));
    auto* s = doc->ResolveStream(doc->GetObject(3));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PdfDecodeStream(s, doc->Resolver()).Damaged, c.Damaged);
    EXPECT_EQ(PdfStreamDecodes(s, doc->Resolver()), !c.Damaged);
  }
  // A filter named by the empty name stops the chain as an unknown one does.
  TpdfStream empty(std::make_unique<TpdfDict>(), deflated);
  empty.Dict()->PutName("Filter", "");
  EXPECT_EQ(PdfDecodeStream(&empty, nullptr).ImageFilter, "?");
  EXPECT_EQ(PdfDecodeStream(&empty, nullptr).Data, deflated);
}
