/*
 * Tests JPEG 2000 decoding at two levels. The arithmetic decoder is run alone, against a published
 * sequence and against data from the small encoder below, which shares the state table kMqStates
 * with it. Whole code-streams are then checked against the OpenJPEG tools: a generated picture is
 * written as PNM, compressed, decompressed by the reference tool, and its samples are compared
 * with what TJpxDecoder makes of the same code-stream. Those cases are skipped where the tools are
 * missing.
 */
#include "pdf/zefPdf.Jpx.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zef::pdf::detail::kMqStates;

// Straightforward MQ encoder (15444-1 C.2) to produce data for the decoder.
class TMqEncoder {
 public:
  TMqEncoder() { FOut.push_back(0); }  // the byte before the first one, dropped at the end
  // cx packs a whole context: the low 7 bits index kMqStates, bit 7 holds the more probable
  // symbol. The decoder uses the same layout, so both sides can be compared byte by byte.
  void Encode(int d, uint8_t& cx) {
    const auto& s = kMqStates[cx & 0x7F];
    int mps = cx >> 7;
    if (d == mps) {
      FA -= s.Qe;
      // The state moves on only when the interval drops below 0x8000. If what is left is then
      // smaller than Qe, the two parts trade places, so that the more probable symbol still gets
      // the larger one.
      if ((FA & 0x8000) == 0) {
        if (FA < s.Qe) FA = s.Qe; else FC += s.Qe;
        cx = static_cast<uint8_t>((mps << 7) | s.Nmps);
        Renorm();
      } else {
        FC += s.Qe;
      }
    } else {
      FA -= s.Qe;
      // The mirror image of the case above: the less probable symbol gets the smaller part. The
      // lower part starts at FC itself, so FC moves only when the upper part is taken.
      if (FA < s.Qe) FC += s.Qe; else FA = s.Qe;
      // The flip has to come before cx is packed, since the new byte carries the new symbol.
      if (s.Switch) mps = 1 - mps;
      cx = static_cast<uint8_t>((mps << 7) | s.Nlps);
      Renorm();
    }
  }
  // Flushes the coder; call it once, after the last Encode. FC may take any value below FC + FA,
  // so its low bits are filled with ones, less 0x8000 if that overshoots. A final 0xFF can go
  // because the decoder reads ones past the end of its data.
  TBytes Finish() {
    uint32_t t = FC + FA;
    FC |= 0xFFFF;
    if (FC >= t) FC -= 0x8000;
    FC <<= FCT;
    ByteOut();
    FC <<= FCT;
    ByteOut();
    TBytes r(FOut.begin() + 1, FOut.end());
    if (!r.empty() && r.back() == 0xFF) r.pop_back();
    return r;
  }

 private:
  // Doubles the interval until bit 15 is set again. FCT counts the shifts left until a byte is
  // complete in FC.
  void Renorm() {
    do {
      FA <<= 1;
      FC <<= 1;
      if (--FCT == 0) ByteOut();
    } while ((FA & 0x8000) == 0);
  }
  // Moves the top bits of FC into the output. Bit 27 is a carry that still has to be added to the
  // previous byte. Behind an 0xFF just 7 new bits follow, which leaves room for a later carry, so
  // that it cannot ripple further back. b refers into FOut and must not be used after push_back,
  // which may move the storage.
  void ByteOut() {
    uint8_t& b = FOut.back();
    if (b == 0xFF) {
      FOut.push_back(static_cast<uint8_t>(FC >> 20));
      FC &= 0xFFFFF;
      FCT = 7;
    } else if (FC < 0x8000000) {
      FOut.push_back(static_cast<uint8_t>(FC >> 19));
      FC &= 0x7FFFF;
      FCT = 8;
    } else {
      ++b;
      if (b == 0xFF) {
        FC &= 0x7FFFFFF;
        FOut.push_back(static_cast<uint8_t>(FC >> 20));
        FC &= 0xFFFFF;
        FCT = 7;
      } else {
        // The cast to eight bits drops the carry, which ++b has already taken up.
        FOut.push_back(static_cast<uint8_t>(FC >> 19));
        FC &= 0x7FFFF;
        FCT = 8;
      }
    }
  }
  TBytes FOut;
  uint32_t FA = 0x8000, FC = 0;
  // The first byte is due after 12 shifts, later ones after 8, or 7 behind an 0xFF.
  int FCT = 12;
};

TEST(JpxMqDecoder, DecodesTheT88TestSequence) {
  // ITU-T T.88 H.2: 256 decisions in one context.
  const TBytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00,
                        0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF,
                        0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  const uint8_t plain[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  TpdfMqDecoder mq;
  mq.Init(coded, 0, static_cast<int64_t>(coded.size()));
  uint8_t cx = 0;
  for (int i = 0; i < 256; ++i) {
    // Decisions are packed with the highest bit first. The first 1 is decision 14: byte 1 is 0x02,
    // shifted right by 7 - 6 = 1.
    int expected = (plain[i / 8] >> (7 - i % 8)) & 1;
    // Stops at the first mismatch, because later decisions depend on the state reached so far.
    ASSERT_EQ(mq.Decode(cx), expected) << "decision " << i;
  }
}

TEST(JpxMqDecoder, RoundTripsSkewedDecisionsInManyContexts) {
  // A fixed seed gives the same sequence on every platform, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> bits, ctxs;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
      // The chance of a 1 is c * 5 + round % 3 percent: 0 to 2 in context 0, 90 to 92 in context
      // 18.
      int c = static_cast<int>(rng() % 19);
      // Each context has its own skew so that states climb and switch MPS.
      bool one = (rng() % 100) < static_cast<uint32_t>(c * 5 + round % 3);
      bits.push_back(one ? 1 : 0);
      ctxs.push_back(c);
    }
    uint8_t enc[19] = {}, dec[19] = {};
    // Both sides must begin with equal contexts. Starting some of them beyond state 0 covers other
    // rows of the table.
    enc[0] = dec[0] = 4;
    enc[17] = dec[17] = 3;
    enc[18] = dec[18] = 46;
    TMqEncoder e;
    for (int i = 0; i < n; ++i) e.Encode(bits[i], enc[ctxs[i]]);
    TBytes data = e.Finish();
    // Placed inside a larger buffer: the decoder must stay in its range.
    TBytes buf = {0x12, 0x12, 0x12};
    for (uint8_t b : data) buf.push_back(b);
    buf.push_back(0x00);
    TpdfMqDecoder mq;
    // Start 3 skips the lead bytes, and the length leaves out the trailing 0x00.
    mq.Init(buf, 3, static_cast<int64_t>(data.size()));
    for (int i = 0; i < n; ++i) ASSERT_EQ(mq.Decode(dec[ctxs[i]]), bits[i]) << i;
    // Equal bits are not enough: the contexts must also have adapted in step.
    for (int c = 0; c < 19; ++c) EXPECT_EQ(enc[c], dec[c]);
  }
}

TEST(JpxMqDecoder, EmptyAndOutOfRangeSegmentsDecodeWithoutFault) {
  // The ranges below include empty ones, a negative start, a start past the end and a length that
  // would overflow if added to a start above 0.
  TBytes data = {0xFF, 0xFF, 0x00};
  for (auto [start, len] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 0}, {0, 3}, {2, 100}, {-5, 2}, {10, 10}, {0, INT64_MAX}}) {
    TpdfMqDecoder mq;
    mq.Init(data, start, len);
    uint8_t cx = 0;
    int ones = 0;
    for (int i = 0; i < 1000; ++i) ones += mq.Decode(cx);
    // With results of 0 or 1 this bound holds by itself; what counts is that 1000 calls return
    // without reading out of range.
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

// Samples lie row by row, component c of pixel i at S[i * C + c].
struct TPnm {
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
        // The unsigned product wraps by design. The noise is taken from bit 16 up, since the low
        // bits of such a generator repeat quickly.
        rnd = rnd * 1103515245u + 12345u;
        int v = x * 3 + y * 2 + c * 50 + ((x / 8 + y / 8) % 2) * 60 + static_cast<int>((rnd >> 16) % 24);
        if (x > w / 2 && y > h / 3) v = 255 - (v & 255);
        // Sums above 255 wrap and give further edges: 300 becomes 44. Scaling then maps 255 to
        // maxval, so 12-bit pictures reach 4095.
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
    // PNM stores samples above 255 in two bytes, high byte first.
    if (p.MaxVal > 255) b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  WriteAllBytes(path, b);
}

TPnm ReadPnm(const std::string& path) {
  TBytes b = ReadAllBytes(path);
  TPnm p;
  size_t pos = 0;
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
  // Exactly one whitespace byte separates header and samples. Skipping more would swallow samples
  // that look like blanks.
  ++pos;
  const size_t n = static_cast<size_t>(p.W) * p.H * p.C;
  for (size_t i = 0; i < n && pos < b.size(); ++i) {
    int v = b[pos++];
    if (p.MaxVal > 255) v = (v << 8) | b[pos++];
    p.S.push_back(v);
  }
  return p;
}

// Args are appended to the opj_compress command. Name becomes part of the test name, so it must be
// unique and made of letters, digits and underscores.
struct TOracleCase {
  const char* Name;
  int W, H, C, MaxVal;
  std::vector<std::string> Args;
  int Tolerance;  // 0: exact
};

class JpxOracle : public ::testing::TestWithParam<TOracleCase> {};

// Decodes with our decoder and compares every component plane with the reference.
void ComparePlanes(const TBytes& cs, const TPnm& ref, int tol, const std::string& what) {
  TJpxDecoder dec(cs);
  // A failed ASSERT leaves just this helper, not the calling test.
  ASSERT_NO_THROW(dec.Decode()) << what;
  ASSERT_EQ(static_cast<int>(dec.FOut.size()), ref.C) << what;
  int worst = 0;
  for (int c = 0; c < ref.C; ++c) {
    ASSERT_EQ(dec.FOutW[c], ref.W) << what;
    ASSERT_EQ(dec.FOutH[c], ref.H) << what;
    for (int i = 0; i < ref.W * ref.H; ++i)
      worst = std::max(worst, std::abs(dec.FOut[c][i] - ref.S[static_cast<size_t>(i) * ref.C + c]));
  }
  EXPECT_LE(worst, tol) << what;
}

TEST_P(JpxOracle, DecodesLikeOpjDecompress) {
  if (!HaveProgram("opj_compress") || !HaveProgram("opj_decompress")) GTEST_SKIP() << "openjpeg tools missing";
  const TOracleCase& tc = GetParam();
  TTempDir dir;
  const std::string ext = tc.C == 1 ? ".pgm" : ".ppm";
  TPnm src = MakePattern(tc.W, tc.H, tc.C, tc.MaxVal);
  WritePnm(dir.File("src" + ext), src);
  // The .j2k ending makes the tool write a bare code-stream without the JP2 file wrapper.
  std::vector<std::string> argv = {"opj_compress", "-i", dir.File("src" + ext), "-o", dir.File("a.j2k")};
  argv.insert(argv.end(), tc.Args.begin(), tc.Args.end());
  auto r = RunProgram(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  r = RunProgram({"opj_decompress", "-i", dir.File("a.j2k"), "-o", dir.File("ref" + ext)});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  TPnm ref = ReadPnm(dir.File("ref" + ext));
  TBytes cs = ReadAllBytes(dir.File("a.j2k"));
  ComparePlanes(cs, ref, tc.Tolerance, tc.Name);
  if (tc.Tolerance == 0) {
    // Lossless: the reference itself must be the source.
    ASSERT_EQ(ref.S.size(), src.S.size());
    EXPECT_TRUE(ref.S == src.S) << "reference is not lossless";
  }
}

// Cases with -I use the irreversible 9/7 wavelet, where rounding may differ by 1; the others must
// match exactly, also with layers, whose last rate is then 1 for lossless. -M adds up coding style
// bits, so 6 is 2 + 4 and 63 sets all six. -n counts resolutions, so 1 means no wavelet step.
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

INSTANTIATE_TEST_SUITE_P(Cases, JpxOracle, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
