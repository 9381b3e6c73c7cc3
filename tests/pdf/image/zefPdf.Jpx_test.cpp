/*
 * Checks the JPEG 2000 arithmetic decoder, code-stream decoder and JP2 box reader. Three sources
 * feed the tests: decisions coded by TMqEncoder, pictures run through opj_compress and
 * opj_decompress, and streams built byte by byte with TCs, TBitWriter and Box. TJpxDecoder is
 * compared plane by plane and reports errors by exceptions, while PdfJpxDecode returns false and
 * gives interleaved 8-bit samples. PackHeaders rewrites a valid stream so that the same picture
 * also tests packed packet headers. The last groups feed limits, cut files and random damage,
 * where a clean refusal or an image of consistent size is the goal.
 */
#include "pdf/image/zefPdf.Jpx.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/pdf/MqEncoder.h"

namespace {

using zef::test::TMqEncoder;

TEST(JpxMqDecoder, DecodesTheT88TestSequence) {
  // ITU-T T.88 H.2: 256 decisions in one context.
  const TBytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00,
                        0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF,
                        0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  const uint8_t plain[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  // Init takes the buffer, a start offset and a length, so a code segment can be decoded in place
  // inside a larger stream.
  TpdfMqDecoder mq;
  mq.Init(coded, 0, static_cast<int64_t>(coded.size()));
  uint8_t cx = 0;
  for (int i = 0; i < 256; ++i) {
    // Decisions are packed with the highest bit first. Decision 14 is bit 1 of the second byte,
    // 0x02, and so is 1.
    int expected = (plain[i / 8] >> (7 - i % 8)) & 1;
    // One wrong decision puts the decoder out of step for all that follow, so the test stops at
    // the first.
    ASSERT_EQ(mq.Decode(cx), expected) << "decision " << i;
  }
}

TEST(JpxMqDecoder, RoundTripsSkewedDecisionsInManyContexts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> bits, ctxs;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
      // The chance of a one is c * 5 + round % 3 percent: context 0 in round 0 gets no ones at
      // all, and context 18 gets 90 to 92 percent.
      int c = static_cast<int>(rng() % 19);
      // Each context has its own skew so that states climb and switch MPS.
      bool one = (rng() % 100) < static_cast<uint32_t>(c * 5 + round % 3);
      bits.push_back(one ? 1 : 0);
      ctxs.push_back(c);
    }
    uint8_t enc[19] = {}, dec[19] = {};
    // Encoder and decoder must begin with the same state in each context. Three of them start at a
    // non-zero state, as a code-block's contexts may.
    enc[0] = dec[0] = 4;
    enc[17] = dec[17] = 3;
    enc[18] = dec[18] = 46;
    TMqEncoder e;
    for (int i = 0; i < n; ++i) e.Encode(enc[ctxs[i]], bits[i]);
    TBytes data = e.FinishCodeBlock();
    // Placed inside a larger buffer: the decoder must stay in its range.
    TBytes buf = {0x12, 0x12, 0x12};
    for (uint8_t b : data) buf.push_back(b);
    buf.push_back(0x00);
    TpdfMqDecoder mq;
    // The data starts behind three foreign bytes and is followed by one more, so a wrong start or
    // length would change the decisions.
    mq.Init(buf, 3, static_cast<int64_t>(data.size()));
    for (int i = 0; i < n; ++i) ASSERT_EQ(mq.Decode(dec[ctxs[i]]), bits[i]) << i;
    // Equal states at the end show that both sides went through the same state changes, beyond
    // merely agreeing on the bits.
    for (int c = 0; c < 19; ++c) EXPECT_EQ(enc[c], dec[c]);
  }
}

TEST(JpxMqDecoder, EmptyAndOutOfRangeSegmentsDecodeWithoutFault) {
  TBytes data = {0xFF, 0xFF, 0x00};
  // The pairs cover an empty range, a range past the end, a negative start, a start outside the
  // buffer, and a length that would overflow if added to a positive start.
  for (auto [start, len] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 0}, {0, 3}, {2, 100}, {-5, 2}, {10, 10}, {0, INT64_MAX}}) {
    TpdfMqDecoder mq;
    mq.Init(data, start, len);
    uint8_t cx = 0;
    int ones = 0;
    // Far more decisions are asked for than three bytes can hold, so the decoder has to go on by
    // itself after the end of its data.
    for (int i = 0; i < 1000; ++i) ones += mq.Decode(cx);
    EXPECT_LE(ones, 1000);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Code-stream decoding against opj_compress / opj_decompress

#include "tests/common/TestSupport.h"

namespace {

using zef::test::HaveProgram;
using zef::test::RunProgram;
using zef::test::TTempDir;

struct TPnm {
  // MaxVal decides the sample width in the file: up to 255 a sample takes one byte, above that
  // two.
  int W = 0, H = 0, C = 0, MaxVal = 255;
  std::vector<int32_t> S;  // interleaved
};

// A deterministic test picture: gradients, hard edges and noise, different per component.
TPnm MakePattern(int w, int h, int comps, int maxval, uint32_t seed = 1) {
  TPnm p{w, h, comps, maxval, {}};
  uint32_t rnd = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c) {
        // Unlike the position terms, the noise of 0 to 23 is drawn anew for each component, so the
        // planes are not copies shifted by a constant.
        rnd = rnd * 1103515245u + 12345u;
        int v = x * 3 + y * 2 + c * 50 + ((x / 8 + y / 8) % 2) * 60 + static_cast<int>((rnd >> 16) % 24);
        // The lower right part is inverted, which adds long straight edges inside the picture.
        if (x > w / 2 && y > h / 3) v = 255 - (v & 255);
        // Masking to 8 bits folds the rising gradient into sharp jumps, and the result is then
        // scaled: for a maximum of 4095, 255 becomes 4095 and 128 becomes 2055.
        v = (v & 255) * maxval / 255;
        p.S.push_back(v);
      }
  return p;
}

void WritePnm(const std::string& path, const TPnm& p) {
  std::string head = std::string(p.C == 1 ? "P5" : "P6") + "\n" + std::to_string(p.W) + " " +
                     std::to_string(p.H) + "\n" + std::to_string(p.MaxVal) + "\n";
  TBytes b(head.begin(), head.end());
  for (int32_t v : p.S) {
    // PNM stores wide samples with the high byte first, so 4095 is written as 0F FF.
    if (p.MaxVal > 255) b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  WriteAllBytes(path, b);
}

TPnm ReadPnm(const std::string& path) {
  TBytes b = ReadAllBytes(path);
  TPnm p;
  size_t pos = 0;
  // Skips whitespace and # comments in turn until neither follows, since a comment may be followed
  // by blanks or a further comment, and then takes all characters up to the next whitespace.
  auto token = [&]() {
    for (;;) {
      while (pos < b.size() && isspace(b[pos])) ++pos;
      if (pos < b.size() && b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
    std::string t;
    while (pos < b.size() && !isspace(b[pos])) t += static_cast<char>(b[pos++]);
    return t;
  };
  std::string magic = token();
  p.C = magic == "P5" ? 1 : 3;
  p.W = std::stoi(token());
  p.H = std::stoi(token());
  p.MaxVal = std::stoi(token());
  // A single whitespace byte separates the header from the samples; the next byte is already data,
  // even if it looks like a blank.
  ++pos;
  const size_t n = static_cast<size_t>(p.W) * p.H * p.C;
  // Reading stops when the data runs out, so S can hold fewer than n samples for a short file.
  for (size_t i = 0; i < n && pos < b.size(); ++i) {
    int v = b[pos++];
    if (p.MaxVal > 255) v = (v << 8) | b[pos++];
    p.S.push_back(v);
  }
  return p;
}

struct TOracleCase {
  // Name becomes part of the Google Test name, so it must be unique and consist of letters, digits
  // and underscores.
  const char* Name;
  int W, H, C, MaxVal;
  std::vector<std::string> Args;
  int Tolerance;  // 0: exact
};

// The fixture holds no state of its own; it ties the parameter type to the TEST_P body and the
// case table.
class JpxOracle : public ::testing::TestWithParam<TOracleCase> {};

// Decodes with our decoder and compares every component plane with the reference.
void ComparePlanes(const TBytes& cs, const TPnm& ref, int tol, const std::string& what) {
  // An ASSERT in here leaves just this helper and not the calling test, so what names the stream
  // for the caller's reader.
  TJpxDecoder dec(cs);
  ASSERT_NO_THROW(dec.Decode()) << what;
  ASSERT_EQ(static_cast<int>(dec.FOut.size()), ref.C) << what;
  int worst = 0;
  for (int c = 0; c < ref.C; ++c) {
    // Both sides must match before the samples are compared, because the loop indexes our plane
    // with the reference's dimensions.
    ASSERT_EQ(dec.FOutW[c], ref.W) << what;
    ASSERT_EQ(dec.FOutH[c], ref.H) << what;
    for (int i = 0; i < ref.W * ref.H; ++i)
      worst = std::max(worst, std::abs(dec.FOut[c][i] - ref.S[static_cast<size_t>(i) * ref.C + c]));
  }
  // The largest error is reported once per stream, which keeps one broken picture from printing
  // thousands of lines.
  EXPECT_LE(worst, tol) << what;
}

TEST_P(JpxOracle, DecodesLikeOpjDecompress) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  const TOracleCase& tc = GetParam();
  TTempDir dir;
  const std::string ext = tc.C == 1 ? ".pgm" : ".ppm";
  TPnm src = MakePattern(tc.W, tc.H, tc.C, tc.MaxVal);
  WritePnm(dir.File("src" + ext), src);
  // The .j2k ending makes opj_compress write a bare code-stream, without the JP2 boxes that
  // TJpxDecoder is not given here.
  std::vector<std::string> argv = {"opj_compress", "-i", dir.File("src" + ext), "-o", dir.File("a.j2k")};
  argv.insert(argv.end(), tc.Args.begin(), tc.Args.end());
  auto r = RunProgram(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  r = RunProgram({"opj_decompress", "-i", dir.File("a.j2k"), "-o", dir.File("ref" + ext)});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  TPnm ref = ReadPnm(dir.File("ref" + ext));
  TBytes cs = ReadAllBytes(dir.File("a.j2k"));
  ComparePlanes(cs, ref, tc.Tolerance, tc.Name);
  // Comparing the reference with the source proves that the options really are lossless; otherwise
  // an exact match with a lossy reference could hide a wrong case entry.
  if (tc.Tolerance == 0) {
    // Lossless: the reference itself must be the source.
    ASSERT_EQ(ref.S.size(), src.S.size());
    EXPECT_TRUE(ref.S == src.S) << "reference is not lossless";
  }
}

// Cases with -I use the irreversible wavelet, whose floating-point rounding may differ by one; all
// others must match exactly. -n counts resolutions, so 1 means no decomposition. A rate list
// ending in 1 makes the last layer lossless. -M is a sum of mode bits: 6 is 2 + 4, 40 is 8 + 32,
// and 63 sets all six.
const TOracleCase kOracleCases[] = {
    {"grey_default", 64, 48, 1, 255, {}, 0},
    {"rgb_mct", 97, 83, 3, 255, {"-n", "4"}, 0},
    {"rgb_no_mct", 97, 83, 3, 255, {"-n", "4", "-mct", "0"}, 0},
    {"grey_12bit", 70, 50, 1, 4095, {"-n", "3"}, 0},
    {"rgb_lossy_97", 120, 90, 3, 255, {"-I", "-r", "12", "-n", "5"}, 1},
    {"grey_lossy_97_layers", 100, 80, 1, 255, {"-I", "-r", "40,15,6", "-n", "4"}, 1},
    {"rgb_lossy_97_no_mct", 80, 64, 3, 255, {"-I", "-q", "30", "-mct", "0", "-n", "4"}, 1},
    {"tiles_rlcp", 100, 70, 3, 255, {"-t", "32,24", "-p", "RLCP", "-n", "3"}, 0},
    {"precincts_rpcl", 128, 96, 3, 255, {"-c", "[32,32],[16,16]", "-b", "8,8", "-p", "RPCL", "-n", "4"}, 0},
    {"precincts_pcrl_sop_eph", 128, 96, 3, 255, {"-c", "[64,64],[32,32],[16,16]", "-b", "16,16", "-p", "PCRL", "-SOP", "-EPH", "-n", "3"}, 0},
    {"cprl_layers", 90, 70, 3, 255, {"-p", "CPRL", "-r", "30,10,1", "-n", "3", "-c", "[16,16]"}, 0},
    {"lrcp_layers_lossy", 90, 70, 3, 255, {"-r", "50,20,8", "-I", "-n", "3"}, 1},
    {"tile_and_image_offsets", 90, 70, 3, 255, {"-d", "13,7", "-T", "5,3", "-t", "40,32", "-n", "3"}, 0},
    {"tile_parts_by_resolution", 90, 70, 3, 255, {"-t", "48,48", "-TP", "R", "-n", "3"}, 0},
    {"bypass", 80, 60, 1, 255, {"-M", "1", "-n", "3"}, 0},
    {"reset_termall", 80, 60, 1, 255, {"-M", "6", "-n", "3"}, 0},
    {"causal_segsym", 80, 60, 1, 255, {"-M", "40", "-n", "3"}, 0},
    {"all_styles", 80, 60, 3, 255, {"-M", "63", "-n", "3", "-b", "32,16"}, 0},
    {"all_styles_lossy", 80, 60, 3, 255, {"-M", "63", "-n", "3", "-I", "-r", "8"}, 1},
    {"poc", 96, 64, 3, 255, {"-n", "4", "-r", "20,5,1", "-POC", "T0=0,0,2,4,3,CPRL/T0=0,0,3,4,3,LRCP"}, 0},
    {"roi", 80, 60, 3, 255, {"-n", "3", "-ROI", "c=0,U=6"}, 0},
    {"no_decomposition", 33, 21, 1, 255, {"-n", "1"}, 0},
    {"odd_tiny", 5, 3, 3, 255, {"-n", "2", "-b", "4,4"}, 0},
};

// The lambda replaces the default numbering with the case names, so a single case can be chosen by
// a filter.
INSTANTIATE_TEST_SUITE_P(Cases, JpxOracle, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// Encodes a picture with opj_compress and decodes it with opj_decompress.
bool OpjRoundTrip(const TTempDir& dir, const TPnm& src, const std::vector<std::string>& args,
                  const std::string& outName, TBytes& coded, TPnm& ref) {
  // The ending of outName decides whether opj_compress writes a bare code-stream or a JP2 file.
  const std::string ext = src.C == 1 ? ".pgm" : ".ppm";
  WritePnm(dir.File("src" + ext), src);
  std::vector<std::string> argv = {"opj_compress", "-i", dir.File("src" + ext), "-o", dir.File(outName)};
  argv.insert(argv.end(), args.begin(), args.end());
  // If either program fails, coded and ref are left untouched and the caller's ASSERT_TRUE ends
  // the test.
  if (RunProgram(argv).ExitCode != 0) return false;
  if (RunProgram({"opj_decompress", "-i", dir.File(outName), "-o", dir.File("ref" + ext)}).ExitCode != 0) return false;
  coded = ReadAllBytes(dir.File(outName));
  ref = ReadPnm(dir.File("ref" + ext));
  return true;
}

// Marker segments store numbers with the high byte first. There is no range check, so p and the
// byte after it must lie inside the buffer.
uint32_t Get16(const TBytes& b, size_t p) { return (uint32_t{b[p]} << 8) | b[p + 1]; }
uint32_t Get32(const TBytes& b, size_t p) { return (Get16(b, p) << 16) | Get16(b, p + 2); }
// The upper half of v is dropped, so Put32 can pass its high word shifted down and its low word
// masked.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// Moves the packet headers of a code-stream written with SOP and EPH markers into PPT
// segments of each tile-part (or, with AMain, into PPM segments of the main header).
// Headers run from after a SOP segment to the EPH marker; bodies from there to the next SOP.
TBytes PackHeaders(const TBytes& cs, bool AMain) {
  // The walk starts behind SOC and steps from segment to segment until the first SOT marker, FF90.
  // The main header ends there, and this function copies it unchanged.
  size_t p = 2;
  while (Get16(cs, p) != 0xFF90) p += 2 + Get16(cs, p + 2);
  TBytes mainHeader(cs.begin(), cs.begin() + static_cast<ptrdiff_t>(p));
  struct TPart {
    TBytes Head, Headers, Body;
  };
  std::vector<TPart> parts;
  while (p + 12 <= cs.size() && Get16(cs, p) == 0xFF90) {
    // The tile-part length sits 6 bytes into the SOT segment and counts from the SOT marker
    // itself. It must be the real length, since a zero would make the loop stand still.
    const size_t start = p, end = start + Get32(cs, p + 6);
    TPart part;
    size_t q = p + 12;
    while (Get16(cs, q) != 0xFF93) q += 2 + Get16(cs, q + 2);
    // Head keeps the SOT segment and other tile-part segments but not SOD, because packed headers
    // have to be inserted in front of SOD.
    part.Head.assign(cs.begin() + static_cast<ptrdiff_t>(start), cs.begin() + static_cast<ptrdiff_t>(q));
    q += 2;
    while (q < end) {
      // SOP segment stays in the body
      EXPECT_EQ(Get16(cs, q), 0xFF91u);
      // A SOP segment is 6 bytes long: marker, length and packet number.
      part.Body.insert(part.Body.end(), cs.begin() + static_cast<ptrdiff_t>(q), cs.begin() + static_cast<ptrdiff_t>(q + 6));
      q += 6;
      // The byte search for EPH is reliable because packet headers are bit-stuffed: the byte after
      // an FF starts with a zero bit and so cannot be 0x92.
      size_t e = q;
      while (!(cs[e] == 0xFF && cs[e + 1] == 0x92)) ++e;
      part.Headers.insert(part.Headers.end(), cs.begin() + static_cast<ptrdiff_t>(q), cs.begin() + static_cast<ptrdiff_t>(e + 2));
      q = e + 2;
      // Coded data of a body holds no FF followed by a byte above 8F, so the next FF91 is a real
      // SOP marker or the end of the tile-part is reached.
      size_t b = q;
      while (b < end && !(cs[b] == 0xFF && cs[b + 1] == 0x91)) ++b;
      part.Body.insert(part.Body.end(), cs.begin() + static_cast<ptrdiff_t>(q), cs.begin() + static_cast<ptrdiff_t>(b));
      q = b;
    }
    parts.push_back(std::move(part));
    p = end;
  }
  TBytes out = mainHeader;
  // PPM segments belong to the main header, so they are appended while out still holds nothing but
  // that header.
  if (AMain) {
    // One chunk (Nppm and its headers) per tile-part, each cut in the middle of its
    // headers into two PPM segments, so that chunks run across segment boundaries.
    uint8_t z = 0;
    auto segment = [&](const TBytes& bytes) {
      Put16(out, 0xFF60);
      // The length field counts itself and the one-byte segment number, hence the 3 added to the
      // payload.
      Put16(out, static_cast<uint32_t>(bytes.size() + 3));
      out.push_back(z++);
      out.insert(out.end(), bytes.begin(), bytes.end());
    };
    for (const TPart& part : parts) {
      const size_t half = part.Headers.size() / 2;
      TBytes a;
      // The count covers all headers of the tile-part, although half of them follow in the next
      // segment. It is written once, in front of the first half.
      Put32(a, static_cast<uint32_t>(part.Headers.size()));
      a.insert(a.end(), part.Headers.begin(), part.Headers.begin() + static_cast<ptrdiff_t>(half));
      segment(a);
      segment(TBytes(part.Headers.begin() + static_cast<ptrdiff_t>(half), part.Headers.end()));
    }
  }
  std::map<uint32_t, int> zppt;  // Zppt counts on over the tile-parts of a tile
  for (const TPart& part : parts) {
    TBytes tp = part.Head;
    // The tile index lies at offset 4 of the SOT segment. The map creates the counter as 0 for a
    // tile not seen before, and the reference keeps it across that tile's later parts.
    int& z = zppt[Get16(part.Head, 4)];
    if (!AMain) {
      // Two PPT segments per tile-part, to check that they join.
      const size_t half = part.Headers.size() / 2;
      for (int s = 0; s < 2; ++s) {
        // For an odd size the second half is one byte longer: 7 bytes are split into 0..3 and
        // 3..7.
        const size_t a = s == 0 ? 0 : half, b = s == 0 ? half : part.Headers.size();
        Put16(tp, 0xFF61);
        Put16(tp, static_cast<uint32_t>(b - a + 3));
        tp.push_back(static_cast<uint8_t>(z++));
        tp.insert(tp.end(), part.Headers.begin() + static_cast<ptrdiff_t>(a), part.Headers.begin() + static_cast<ptrdiff_t>(b));
      }
    }
    Put16(tp, 0xFF93);
    tp.insert(tp.end(), part.Body.begin(), part.Body.end());
    // The tile-part has changed its length, so the field at offset 6 is rewritten, high byte
    // first. This has to wait until headers, SOD and body are all in place.
    const uint32_t psot = static_cast<uint32_t>(tp.size());
    for (int k = 0; k < 4; ++k) tp[6 + k] = static_cast<uint8_t>(psot >> (24 - 8 * k));
    out.insert(out.end(), tp.begin(), tp.end());
  }
  Put16(out, 0xFFD9);
  return out;
}

TEST(JpxPackedHeaders, PptAndPpmDecodeLikeHeadersInTheBody) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  TTempDir dir;
  TBytes cs;
  TPnm ref;
  // SOP and EPH are required here because PackHeaders finds the packet borders by them. Tiles,
  // tile-parts, layers and precincts add many short packets.
  ASSERT_TRUE(OpjRoundTrip(dir, MakePattern(90, 70, 3, 255),
                           {"-SOP", "-EPH", "-t", "48,40", "-TP", "R", "-r", "20,5,1", "-n", "3", "-c", "[16,16]"},
                           "a.j2k", cs, ref));
  // The unchanged stream is checked first, so a later mismatch points to the handling of packed
  // headers and not to the picture.
  ComparePlanes(cs, ref, 0, "body headers");
  for (bool main : {false, true}) {
    TBytes packed = PackHeaders(cs, main);
    ASSERT_NE(packed.size(), cs.size() + 1);
    ComparePlanes(packed, ref, 0, main ? "PPM" : "PPT");
    // OpenJPEG agrees that the rewritten stream is the same image.
    WriteAllBytes(dir.File("p.j2k"), packed);
    // If OpenJPEG failed here too, the fault would lie in the rewriting and not in our decoder.
    auto rr = RunProgram({"opj_decompress", "-i", dir.File("p.j2k"), "-o", dir.File("p.ppm")});
    ASSERT_EQ(rr.ExitCode, 0) << rr.Output;
    EXPECT_TRUE(ReadPnm(dir.File("p.ppm")).S == ref.S);
  }
}

TEST(JpxImage, Jp2FilesGiveColourSpaceAndInterleavedSamples) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  for (int comps : {1, 3}) {
    TTempDir dir;
    TBytes jp2;
    TPnm ref;
    ASSERT_TRUE(OpjRoundTrip(dir, MakePattern(61, 45, comps, 255), {"-n", "3"}, "a.jp2", jp2, ref));
    TpdfJpxImage img;
    ASSERT_TRUE(PdfJpxDecode(jp2, img));
    EXPECT_EQ(img.Width, 61);
    EXPECT_EQ(img.Height, 45);
    EXPECT_EQ(img.Components, comps);
    EXPECT_EQ(img.BitDepth, 8);
    // The bare decoder knows planes; the colour space name is added by PdfJpxDecode.
    EXPECT_EQ(img.ColorSpace, comps == 1 ? "DeviceGray" : "DeviceRGB");
    EXPECT_TRUE(img.Alpha.empty());
    // std::equal reads as many reference samples as the image has, so the sizes must agree first.
    ASSERT_EQ(img.Samples.size(), ref.S.size());
    EXPECT_TRUE(std::equal(img.Samples.begin(), img.Samples.end(), ref.S.begin()));
  }
}

TEST(JpxImage, SubsampledComponentsAreRepeatedToFullSize) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  TTempDir dir;
  TBytes cs;
  TPnm ref;  // opj_decompress writes the component size
  ASSERT_TRUE(OpjRoundTrip(dir, MakePattern(40, 30, 3, 255), {"-s", "2,2", "-n", "3"}, "a.j2k", cs, ref));
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(cs, img));
  // With a step of 2 the grid ends at the last sample: (40 - 1) * 2 + 1 = 79 columns and (30 - 1)
  // * 2 + 1 = 59 rows.
  ASSERT_EQ(img.Width, 79);
  ASSERT_EQ(img.Height, 59);
  // Each output pixel takes the component sample at half its coordinates, rounded down: pixel 7,5
  // comes from sample 3,2. No interpolation is allowed.
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(img.Samples[(static_cast<size_t>(y) * 79 + x) * 3 + c],
                  ref.S[(static_cast<size_t>(y / 2) * 40 + x / 2) * 3 + c])
            << x << "," << y;
}

TEST(JpxImage, TwelveBitSamplesAreShiftedToEightBits) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  TTempDir dir;
  TBytes cs;
  TPnm ref;
  ASSERT_TRUE(OpjRoundTrip(dir, MakePattern(30, 20, 1, 4095), {"-n", "2"}, "a.j2k", cs, ref));
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(cs, img));
  EXPECT_EQ(img.BitDepth, 12);
  // The low four bits are dropped, so 4095 gives 255 and 2055 gives 128.
  for (size_t i = 0; i < ref.S.size(); ++i) ASSERT_EQ(img.Samples[i], ref.S[i] >> 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Hand-made code-streams: header errors, limits and hostile packets

namespace {

struct TSiz {
  // A tile width or height of 0 stands for the image's own size, which SizBody fills in. W and H
  // are grid ends, so the image covers W - XO columns.
  uint32_t W = 8, H = 8, XO = 0, YO = 0, TW = 0, TH = 0, TXO = 0, TYO = 0;
  uint32_t Comps = 1;
  uint8_t Ssiz = 7;  // depth - 1
  uint8_t Dx = 1, Dy = 1;
};

TBytes SizBody(const TSiz& s) {
  TBytes b;
  Put16(b, 0);
  // Because zero is replaced here, this helper gives a single tile unless a test sets a tile size.
  // It cannot produce a tile side of zero for a non-zero image.
  for (uint32_t v : {s.W, s.H, s.XO, s.YO, s.TW ? s.TW : s.W, s.TH ? s.TH : s.H, s.TXO, s.TYO}) Put32(b, v);
  Put16(b, s.Comps);
  for (uint32_t i = 0; i < s.Comps; ++i) {
    b.push_back(s.Ssiz);
    b.push_back(s.Dx);
    b.push_back(s.Dy);
  }
  return b;
}

TBytes CodBody(uint8_t levels, uint8_t cbw, uint8_t cbh, uint8_t style = 0, uint8_t mct = 0) {
  // Code-block sides are powers of two stored as exponent minus 2: cbw 6 means 64 samples and is
  // written as 4. The fixed bytes ask for one layer and the reversible transform.
  return {0, 0, 0, 1, mct, levels, static_cast<uint8_t>(cbw - 2), static_cast<uint8_t>(cbh - 2), style, 1};
}

struct TCs {
  // The stream begins with SOC. Seg, Tile and Eoc append to it and return the object, so a whole
  // stream can be written as one chain.
  TBytes B = {0xFF, 0x4F};
  TCs& Seg(uint32_t marker, const TBytes& body) {
    Put16(B, marker);
    // The segment length includes its own two bytes but not the marker.
    Put16(B, static_cast<uint32_t>(body.size() + 2));
    B.insert(B.end(), body.begin(), body.end());
    return *this;
  }
  // A tile-part with an explicit Psot (0: to the end) or the real length.
  TCs& Tile(uint32_t index, const TBytes& body, int64_t psot = -1) {
    // The real length is 12 bytes of SOT segment, 2 bytes of SOD and the packet data.
    const uint32_t len = static_cast<uint32_t>(12 + 2 + body.size());
    Put16(B, 0xFF90);
    Put16(B, 10);
    Put16(B, index);
    Put32(B, psot < 0 ? len : static_cast<uint32_t>(psot));
    // These two bytes declare tile-part 0 of a total of 1, so each tile made here comes in one
    // piece.
    B.push_back(0);
    B.push_back(1);
    Put16(B, 0xFF93);
    B.insert(B.end(), body.begin(), body.end());
    return *this;
  }
  TCs& Eoc() {
    Put16(B, 0xFFD9);
    return *this;
  }
};

// A grey 8 x 8 image without decomposition: SIZ, COD, QCD (style 0, one step).
TCs BasicHeader(uint8_t style = 0, uint8_t guard = 1, uint8_t expn = 8) {
  TCs cs;
  cs.Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(0, 3, 3, style));
  // With guard 1 and exponent 8 the bytes are 0x20 and 0x40, which allow 1 + 8 - 1 = 8 bit-planes,
  // the number the pass count test relies on.
  cs.Seg(0xFF5C, {static_cast<uint8_t>(guard << 5), static_cast<uint8_t>(expn << 3)});
  return cs;
}

// An empty string means that the stream was accepted. Exceptions of other types are not caught and
// would fail the test.
std::string DecodeError(const TBytes& data) {
  try {
    DecodeJpxImage(data);
  } catch (const EpdfJpxError& e) {
    return e.Message();
  }
  return "";
}

TEST(JpxHeaders, StructuralErrorsRaiseTheirMessages) {
  TSiz many;
  many.Comps = 16385;
  TSiz grid;
  // 256 x 256 tiles of one pixel are 65536, one more than a 16-bit tile index allows.
  grid.W = grid.H = 256;
  grid.TW = grid.TH = 1;
  TSiz deep;
  deep.Ssiz = 38;
  TSiz nosub;
  nosub.Dx = 0;
  TSiz offset;
  // The offset equals the width of 8, so no column would be left.
  offset.XO = 8;
  TSiz huge;
  huge.W = huge.H = 65535;
  huge.Comps = 4;
  TSiz widest;  // sides whose product overflows 64 bits when multiplied carelessly
  widest.W = widest.H = widest.TW = widest.TH = 0xFFFFFFFF;
  TSiz tileGrid;
  tileGrid.W = tileGrid.H = 0xFFFFFFFF;
  tileGrid.TW = tileGrid.TH = 1;
  struct TCase {
    const char* Name;
    TBytes Data;
    std::string Message;
  };
  // Each stream is valid up to the point its case is about, so that the intended check is the one
  // that answers. Messages are compared letter by letter, and a new wording in the decoder has to
  // be repeated here. One decomposition level has 3 * 1 + 1 = 4 subbands, which is why three steps
  // are too few.
  const std::vector<TCase> cases = {
      {"three bytes", {0xFF, 0x4F, 0xFF}, "JPEG 2000: kein SOC"},
      {"wrong marker", {0xFF, 0x4E, 0xFF, 0x51, 0, 0}, "JPEG 2000: kein SOC"},
      {"truncated SIZ", TBytes{0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x08, 0x00, 0x00}, "JPEG 2000: Abschnitt zu lang"},
      {"field past the end", TBytes{0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x04, 0x00, 0x00}, "JPEG 2000: Codestream zu kurz"},
      {"16385 components", TCs().Seg(0xFF51, SizBody(many)).B, "JPEG 2000: ungültiger SIZ-Abschnitt"},
      {"offset not below size", TCs().Seg(0xFF51, SizBody(offset)).B, "JPEG 2000: ungültiger SIZ-Abschnitt"},
      {"65536 tiles", TCs().Seg(0xFF51, SizBody(grid)).B, "JPEG 2000: ungültige Kachelung"},
      {"depth 39", TCs().Seg(0xFF51, SizBody(deep)).B, "JPEG 2000: ungültige Komponente"},
      {"subsampling 0", TCs().Seg(0xFF51, SizBody(nosub)).B, "JPEG 2000: ungültige Komponente"},
      {"33 levels", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(33, 6, 6)).B,
       "JPEG 2000: zu viele Zerlegungsstufen"},
      {"code-block 64 x 128", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(2, 6, 7)).B,
       "JPEG 2000: ungültige Code-Block-Größe"},
      {"code-block exponent 11", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(2, 11, 2)).B,
       "JPEG 2000: ungültige Code-Block-Größe"},
      {"COC for component 1 of 1", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF53, {1, 0, 2, 4, 4, 0, 1}).B,
       "JPEG 2000: COC für unbekannte Komponente"},
      {"quantisation style 3", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF5C, {3, 0x40}).B,
       "JPEG 2000: unbekannte Quantisierung"},
      {"no SIZ", TCs().Tile(0, {}).Eoc().B, "JPEG 2000: SIZ fehlt"},
      {"tile index 1 of 1", BasicHeader().Tile(1, {}).Eoc().B, "JPEG 2000: Kachelnummer zu groß"},
      {"derived without steps",
       TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(1, 4, 4)).Seg(0xFF5C, {1}).Tile(0, {}).Eoc().B,
       "JPEG 2000: Quantisierung fehlt"},
      {"expounded with 3 of 4 steps",
       TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(1, 4, 4)).Seg(0xFF5C, {2, 0x40, 0, 0x40, 0, 0x40, 0}).Tile(0, {}).Eoc().B,
       "JPEG 2000: zu wenige Quantisierungswerte"},
      {"65535 x 65535 x 4", TCs().Seg(0xFF51, SizBody(huge)).Seg(0xFF52, CodBody(5, 6, 6)).Seg(0xFF5C, {0x20, 0x40}).Tile(0, {}).Eoc().B,
       "JPEG 2000: Bild zu groß"},
      {"4294967295 x 4294967295", TCs().Seg(0xFF51, SizBody(widest)).Seg(0xFF52, CodBody(5, 6, 6)).Seg(0xFF5C, {0x20, 0x40}).Tile(0, {}).Eoc().B,
       "JPEG 2000: Bild zu groß"},
      {"2^32 x 2^32 tiles", TCs().Seg(0xFF51, SizBody(tileGrid)).B, "JPEG 2000: ungültige Kachelung"},
      {"JP2 without code-stream", TBytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0, 0, 0, 8, 'j', 'p', '2', 'h'},
       "JPEG 2000: kein Codestream (jp2c)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeError(c.Data), c.Message) << c.Name;
    TpdfJpxImage img;
    // A preset width shows that the refusing call resets the image. The same data goes through
    // both entry points, one that throws and one that returns false.
    img.Width = 5;
    EXPECT_FALSE(PdfJpxDecode(c.Data, img)) << c.Name;
    EXPECT_EQ(img.Width, 0);
    EXPECT_TRUE(img.Samples.empty());
  }
}

TEST(JpxHeaders, LimitsThatAreStillAccepted) {
  TSiz comps;
  comps.W = comps.H = 1;
  // This is the highest component count accepted; the test above refuses 16385. Depth 38 and 65535
  // tiles are the matching upper ends.
  comps.Comps = 16384;
  TSiz deep;
  deep.Ssiz = 37;  // depth 38
  TSiz tiles;
  tiles.W = 65535;
  tiles.H = 1;
  tiles.TW = 1;
  tiles.TH = 1;
  // A code-block's two exponents may add up to 12: 32 x 128 has 5 + 7 and passes, while 64 x 128
  // has 6 + 7 and is refused above. The stream with 65535 tiles carries no tile data at all.
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"16384 components", TCs().Seg(0xFF51, SizBody(comps)).Seg(0xFF52, CodBody(0, 6, 6)).Seg(0xFF5C, {0x20, 0x40}).Tile(0, {}).Eoc().B},
      {"depth 38", TCs().Seg(0xFF51, SizBody(deep)).Seg(0xFF52, CodBody(0, 6, 6)).Seg(0xFF5C, {0x20, 0x40}).Tile(0, {}).Eoc().B},
      {"65535 tiles", TCs().Seg(0xFF51, SizBody(tiles)).Seg(0xFF52, CodBody(0, 6, 6)).Seg(0xFF5C, {0x20, 0x40}).Eoc().B},
      {"32 levels, code-block 32 x 128", TCs().Seg(0xFF51, SizBody({})).Seg(0xFF52, CodBody(32, 5, 7)).Seg(0xFF5C, {0x21, 0x40, 0x00}).Tile(0, {}).Eoc().B},
  };
  for (const auto& [name, data] : cases) EXPECT_EQ(DecodeError(data), "") << name;
}

TEST(JpxHeaders, TileWithoutDataIsMidGreyAndPsotZeroRunsToTheEnd) {
  // Psot 0: the tile-part takes everything up to the end, EOC included, as packet data;
  // FF D9 is a non-empty packet header that decodes to noise-free zero passes here.
  for (int64_t psot : {int64_t{-1}, int64_t{0}}) {
    TBytes cs = BasicHeader().Tile(0, {}, psot).Eoc().B;
    TJpxDecoder dec(cs);
    ASSERT_NO_THROW(dec.Decode());
    // With a length of zero the two EOC bytes count as packet data; with the real length the tile
    // stays empty.
    EXPECT_EQ(dec.FTiles[0].Data.size(), psot == 0 ? 2u : 0u);
    // Without data all coefficients are zero, and the level shift for 8 bits gives 128. The other
    // case is not held to this, since its two bytes are read as a packet.
    if (psot != 0) {
      for (int32_t v : dec.FOut[0]) ASSERT_EQ(v, 128);
    }
  }
}

// Writes packet-header bits with bit stuffing after 0xFF.
struct TBitWriter {
  TBytes B;
  // Free counts the unused bits of Cur. A full byte stays in Cur until the next bit arrives or
  // Done is called.
  int Free = 8;
  uint8_t Cur = 0;
  void Bit(int b) {
    if (Free == 0) Flush();
    Cur = static_cast<uint8_t>(Cur | (b << (Free - 1)));
    --Free;
  }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
  }
  void Flush() {
    B.push_back(Cur);
    // After an FF the next byte takes 7 bits and its top bit stays zero, so that no marker can
    // arise inside a packet header.
    Free = Cur == 0xFF ? 7 : 8;
    Cur = 0;
  }
  TBytes Done() {
    // A partly filled byte is padded with zero bits, and a writer without any bits still gives one
    // zero byte.
    if (Free < 8 || B.empty()) Flush();
    // A packet header must not end in FF, so a stuffed zero byte follows it.
    if (B.back() == 0xFF) B.push_back(0);
    return B;
  }
};

TEST(JpxHostile, CodeBlockWithMorePassesThanItsBitPlanes) {
  // Mb = 8 bit-planes allow 22 passes; the packet announces 164.
  for (uint8_t style : {uint8_t{0}, uint8_t{4}, uint8_t{1}}) {
    TBitWriter w;
    w.Bit(1);           // non-empty packet
    w.Bit(1);           // included in layer 0
    w.Bit(1);           // no missing bit-planes
    // Nine ones and a 7-bit number code the counts from 37 up; with 127 that is 37 + 127 = 164,
    // the largest count the code can express.
    w.Bits(0xFF, 9);    // 164 passes: 11 11 11111 ...
    w.Bits(127, 7);
    w.Bit(0);           // Lblock stays 3
    int64_t bodyLen = 0;
    int32_t received = 0;
    std::vector<int> segs;
    while (received < 164) {
      // The number of passes in a segment depends on the style: one each with bit 4, and with bit
      // 1 first 10, then 2 and 1 in turn. Otherwise up to 109 share a segment, so 164 passes split
      // into 109 and 55.
      int32_t max = (style & 4) ? 1 : (style & 1) ? (received < 10 ? 10 - received : ((received - 10) % 3 == 0 ? 2 : 1)) : 109;
      int32_t n = std::min(164 - received, max);
      // A segment length is written with 3 bits plus the whole part of log2 of its passes: 109
      // passes take 9 bits, 55 take 8.
      int bits = 3;
      for (int v = n; v > 1; v >>= 1) ++bits;
      w.Bits(3, bits);  // three bytes per segment
      bodyLen += 3;
      received += n;
    }
    TBytes packet = w.Done();
    uint32_t rnd = 99;
    for (int64_t i = 0; i < bodyLen; ++i) {
      rnd = rnd * 1103515245u + 12345u;
      // The mask keeps every byte below 0x80, so the random body cannot contain a marker.
      packet.push_back(static_cast<uint8_t>((rnd >> 16) & 0x7F));
    }
    TBytes cs = BasicHeader(style).Tile(0, packet).Eoc().B;
    TJpxDecoder dec(cs);
    ASSERT_NO_THROW(dec.Decode()) << int(style);
    // Passes beyond the bit-planes may produce nonsense coefficients, but output samples must
    // still be limited to the component's range.
    for (int32_t v : dec.FOut[0]) ASSERT_TRUE(v >= 0 && v <= 255);
    TpdfJpxImage img;
    EXPECT_TRUE(PdfJpxDecode(cs, img));
  }
}

TEST(JpxHostile, TruncatedAndCorruptedStreamsNeverFault) {
  ZEF_REQUIRE_TOOLS("opj_compress", "opj_decompress");
  TTempDir dir;
  TBytes cs;
  TPnm ref;
  ASSERT_TRUE(OpjRoundTrip(dir, MakePattern(48, 40, 3, 255),
                           {"-n", "3", "-t", "32,32", "-SOP", "-EPH", "-r", "10,1", "-c", "[16,16]", "-M", "1"},
                           "a.jp2", cs, ref));
  int ok = 0;
  // About 150 cuts are spread over the file. The lower bound of 1 keeps the loop moving if the
  // file has fewer than 150 bytes.
  const size_t stepLen = std::max<size_t>(1, cs.size() / 150);
  for (size_t n = 0; n < cs.size(); n += stepLen) {
    TBytes part(cs.begin(), cs.begin() + static_cast<ptrdiff_t>(n));
    TpdfJpxImage img;
    if (PdfJpxDecode(part, img)) {
      ++ok;
      ASSERT_EQ(img.Samples.size(), static_cast<size_t>(img.Width) * img.Height * img.Components);
    }
  }
  // At least one shortened file must still give an image, otherwise the size check above would
  // never have run.
  EXPECT_GT(ok, 0);
  std::mt19937 rng(3);
  for (int round = 0; round < 100; ++round) {
    TBytes bad = cs;
    for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    TpdfJpxImage img;
    // The result is ignored, as random damage may or may not leave a readable file; a crash or an
    // escaping exception is what would fail here.
    PdfJpxDecode(bad, img);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// JP2 boxes: palette, channel definitions, colour boxes (colr), depths

namespace {

TBytes Box(const char* type, const TBytes& content) {
  TBytes b;
  // The box length includes the 8 bytes of length and type, so an empty box has length 8.
  Put32(b, static_cast<uint32_t>(content.size() + 8));
  // Four characters are copied, so type must have at least four, as in "jP  " with its two blanks.
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TBytes ColrEnum(uint32_t cs) {
  // The first byte selects an enumerated colour space, whose number then follows in four bytes; a
  // profile box in the tests below starts with 2 instead.
  TBytes b = {1, 0, 0};
  Put32(b, cs);
  return Box("colr", b);
}

TBytes Jp2(const TBytes& headerBoxes, const TBytes& cs) {
  // The signature box comes first, then the file type, the header with the given boxes inside, and
  // last the code-stream.
  return Cat({Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}),
              Box("jp2h", headerBoxes), Box("jp2c", cs)});
}

// Encodes planar raw samples (one byte each) with opj_compress -F.
TBytes OpjRaw(const TTempDir& dir, int w, int h, int comps, int depth, const TBytes& planar,
              std::vector<std::string> extra = {}) {
  // The samples lie plane after plane, not interleaved. The -F text for a 16 x 12 grey image of 8
  // bits reads 16,12,1,8,u.
  WriteAllBytes(dir.File("in.raw"), planar);
  std::vector<std::string> argv = {"opj_compress", "-i", dir.File("in.raw"), "-o", dir.File("raw.j2k"), "-F",
                                   std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(comps) + "," +
                                       std::to_string(depth) + ",u",
                                   "-n", "2"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // An empty result signals a failed run; the tests check for it or pass it on to a decode that
  // must succeed.
  if (RunProgram(argv).ExitCode != 0) return {};
  return ReadAllBytes(dir.File("raw.j2k"));
}

class JpxBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("opj_compress");
  }
  // Google Test builds a new fixture object for each test, so each one gets a directory of its
  // own.
  TTempDir Dir;
};

TEST_F(JpxBoxes, PaletteNeedsBothPclrAndCmap) {
  const int w = 16, h = 12;
  TBytes idx;
  for (int i = 0; i < w * h; ++i) idx.push_back(static_cast<uint8_t>((i / 5 + i / 16) % 4));
  TBytes cs = OpjRaw(Dir, w, h, 1, 8, idx);
  ASSERT_FALSE(cs.empty());
  const uint8_t pal[4][3] = {{10, 20, 30}, {200, 0, 0}, {0, 250, 5}, {255, 255, 255}};
  // The header declares 4 entries and 3 columns, with one depth byte of 7 per column for 8 bits.
  // The colours follow entry by entry.
  TBytes pclr = {0, 4, 3, 7, 7, 7};
  for (auto& row : pal) pclr.insert(pclr.end(), row, row + 3);
  // Each output channel takes four bytes: the component number in two, 1 for use through the
  // palette, and the column.
  TBytes cmap = {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2};
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(Jp2(Cat({ColrEnum(16), Box("pclr", pclr), Box("cmap", cmap)}), cs), img));
  EXPECT_EQ(img.Components, 3);
  EXPECT_EQ(img.ColorSpace, "DeviceRGB");
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(img.Samples[i * 3 + c], pal[idx[i]][c]);
  // Without a component mapping the palette is not applied.
  ASSERT_TRUE(PdfJpxDecode(Jp2(Cat({Box("pclr", pclr)}), cs), img));
  // img still holds the three-channel result of the call before, so these checks also show that
  // its contents are replaced.
  EXPECT_EQ(img.Components, 1);
  EXPECT_EQ(img.ColorSpace, "DeviceGray");
  EXPECT_TRUE(img.Samples == idx);
  // A truncated palette keeps to its box.
  TBytes shortPclr(pclr.begin(), pclr.begin() + 8);
  // The cut box has the 6 header bytes and just 2 of the 12 colour bytes. The decoder must not
  // read on into the cmap box behind it; what colours result is left open.
  EXPECT_TRUE(PdfJpxDecode(Jp2(Cat({Box("pclr", shortPclr), Box("cmap", cmap)}), cs), img));
}

TEST_F(JpxBoxes, ChannelDefinitionGivesAlpha) {
  const int w = 16, h = 12, n = w * h;
  TBytes planar;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < n; ++i) planar.push_back(static_cast<uint8_t>(i * 7 + c * 60));
  TBytes cs = OpjRaw(Dir, w, h, 4, 8, planar);
  ASSERT_FALSE(cs.empty());
  // After the count come three 16-bit numbers per entry: channel, type and association. Channels 1
  // and 2 are not listed and still count as colour.
  TBytes cdef = {0, 2, 0, 0, 0, 0, 0, 1, 0, 3, 0, 1, 0, 0};  // channel 0 colour, channel 3 opacity
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(Jp2(Cat({ColrEnum(16), Box("cdef", cdef)}), cs), img));
  EXPECT_EQ(img.Components, 3);
  ASSERT_EQ(img.Alpha.size(), static_cast<size_t>(n));
  // The opacity plane moves to Alpha, and the three other planes are interleaved as if the fourth
  // had not been there.
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(img.Alpha[i], planar[3 * n + i]);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(img.Samples[i * 3 + c], planar[c * n + i]);
  }
  // On a one-channel image the same declaration is ignored.
  TBytes grey(planar.begin(), planar.begin() + n);
  TBytes cs1 = OpjRaw(Dir, w, h, 1, 8, grey);
  TBytes cdef0 = {0, 1, 0, 0, 0, 1, 0, 0};
  // Taking the one channel as opacity would leave no colour channel at all.
  ASSERT_TRUE(PdfJpxDecode(Jp2(Box("cdef", cdef0), cs1), img));
  EXPECT_EQ(img.Components, 1);
  EXPECT_TRUE(img.Alpha.empty());
}

TEST_F(JpxBoxes, FirstUsableColourSpecificationWins) {
  const int w = 8, h = 8;
  TBytes cs = OpjRaw(Dir, w, h, 1, 8, TBytes(w * h, 77));
  ASSERT_FALSE(cs.empty());
  const TBytes icc = {1, 2, 3, 4, 5};
  // Method 2 announces an embedded profile. Its five bytes are no real profile, but they must come
  // back unchanged.
  TBytes colrIcc = Box("colr", Cat({{2, 0, 0}, icc}));
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(Jp2(Cat({ColrEnum(12), colrIcc}), cs), img));
  EXPECT_EQ(img.ColorSpace, "DeviceCMYK");  // by the enumerated space, not by the count
  EXPECT_TRUE(img.IccProfile.empty());
  // Method 9 is unknown and is passed over, so the profile is the first usable entry and the
  // enumerated space behind it is ignored. The name then follows from the single component.
  ASSERT_TRUE(PdfJpxDecode(Jp2(Cat({Box("colr", {9, 0, 0, 1}), colrIcc, ColrEnum(12)}), cs), img));
  EXPECT_EQ(img.ColorSpace, "DeviceGray");
  EXPECT_TRUE(img.IccProfile == icc);
}

TEST_F(JpxBoxes, DepthsAreScaledToEightBits) {
  const int w = 16, h = 12, n = w * h;
  TBytes one, five;
  for (int i = 0; i < n; ++i) {
    one.push_back(static_cast<uint8_t>((i / 3 + i / 16) & 1));
    five.push_back(static_cast<uint8_t>(i & 31));
  }
  TpdfJpxImage img;
  ASSERT_TRUE(PdfJpxDecode(OpjRaw(Dir, w, h, 1, 1, one), img));
  EXPECT_EQ(img.BitDepth, 1);
  for (int i = 0; i < n; ++i) ASSERT_EQ(img.Samples[i], one[i] ? 255 : 0);
  ASSERT_TRUE(PdfJpxDecode(OpjRaw(Dir, w, h, 1, 5, five), img));
  EXPECT_EQ(img.BitDepth, 5);
  // Small depths are scaled over the full range, so 31 becomes 255 and 16 becomes 131. A plain
  // shift by three would stop at 248.
  for (int i = 0; i < n; ++i) ASSERT_EQ(img.Samples[i], five[i] * 255 / 31);
}

TEST_F(JpxBoxes, SyccIsConvertedOnlyWithoutComponentTransform) {
  const int w = 8, h = 8, n = w * h;
  TBytes planar;
  for (uint8_t v : {100, 128, 160})
    for (int i = 0; i < n; ++i) planar.push_back(v);
  TpdfJpxImage img;
  // Y 100, Cb 0, Cr 32: R = 100 + 1.402 * 32, G = 100 - 0.714136 * 32, B = 100
  ASSERT_TRUE(PdfJpxDecode(Jp2(ColrEnum(18), OpjRaw(Dir, w, h, 3, 8, planar, {"-mct", "0"})), img));
  EXPECT_EQ(img.ColorSpace, "DeviceRGB");
  // 100 + 1.402 * 32 is 144.86, so 145 shows that the result is rounded and not cut off. Green is
  // 77.15 and becomes 77.
  EXPECT_EQ(img.Samples[0], 145);
  EXPECT_EQ(img.Samples[1], 77);
  EXPECT_EQ(img.Samples[2], 100);
  // When the code-stream has its own component transform, the decoded planes already are RGB. A
  // second conversion would falsify them, so the samples come back as they went in.
  ASSERT_TRUE(PdfJpxDecode(Jp2(ColrEnum(18), OpjRaw(Dir, w, h, 3, 8, planar, {"-mct", "1"})), img));
  EXPECT_EQ(img.Samples[0], 100);
  EXPECT_EQ(img.Samples[1], 128);
  EXPECT_EQ(img.Samples[2], 160);
}

TEST(JpxBoxesHostile, BoxLengthsStayInsideTheirRange) {
  // Extended length that does not fit, zero length, lengths past the end, nested headers.
  TBytes sig = Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  // In turn: length 1 announces an 8-byte length of which two bytes exist; length 0 runs to the
  // end and holds a box cut short; a length near 2^32; and an empty cmap before a cdef that claims
  // 30 bytes.
  const std::vector<TBytes> cases = {
      Cat({sig, {0, 0, 0, 1, 'j', 'p', '2', 'c', 0, 0}}),
      Cat({sig, {0, 0, 0, 0, 'j', 'p', '2', 'h', 0, 0, 0, 9, 'c', 'o', 'l', 'r', 1}}),
      Cat({sig, {0xFF, 0xFF, 0xFF, 0xFF, 'j', 'p', '2', 'c', 0xFF, 0x4F}}),
      Cat({sig, {0, 0, 0, 8, 'c', 'm', 'a', 'p'}, {0, 0, 0, 30, 'c', 'd', 'e', 'f', 0xFF, 0xFF}}),
  };
  for (const auto& c : cases) {
    TpdfJpxImage img;
    EXPECT_FALSE(PdfJpxDecode(c, img));
  }
  TBytes nested = Box("jp2c", {0xFF, 0x4F});
  // Each layer adds 8 bytes around a 2-byte stream, which gives 40010 bytes in 5000 levels of
  // nesting. A reader that enters one call per level must limit its depth to keep the stack from
  // running out.
  for (int i = 0; i < 5000; ++i) nested = Box("jp2h", nested);
  TpdfJpxImage img;
  EXPECT_FALSE(PdfJpxDecode(Cat({sig, nested}), img));
}

}  // namespace
