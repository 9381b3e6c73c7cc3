// Model deltas and their binary16 values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "learn/zefLearn.Model.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/learn/LearnTestSupport.h"

namespace {

float FloatOfBits(uint32_t u) { return std::bit_cast<float>(u); }

// The float patterns of a sample spread over the normal half range, with ties left out:
// numpy rounds them to even, we round them up in magnitude.
std::vector<uint32_t> NormalHalfSample() {
  std::vector<uint32_t> out;
  uint32_t state = 777;
  while (out.size() < 3000) {
    state = state * 1664525u + 1013904223u;
    const uint32_t exponent = 127 - 14 + (state >> 8) % 30;  // half exponents 1 to 30
    state = state * 1664525u + 1013904223u;
    const uint32_t mantissa = (state >> 4) & 0x7FFFFFu;
    if ((mantissa & 0x1FFFu) == 0x1000u) continue;  // a tie
    if (exponent == 127 + 15 && (mantissa >> 13) == 0x3FF && (mantissa & 0x1000u)) continue;  // rounds to infinity
    out.push_back(((state & 1u) << 31) | (exponent << 23) | mantissa);
  }
  return out;
}

TEST(Half, AgreesWithNumpyAwayFromTies) {
  ZEF_REQUIRE_PYTHON_MODULE("numpy");
  const auto sample = NormalHalfSample();
  zef::test::TTempDir dir;
  std::string text;
  for (uint32_t u : sample) text += std::to_string(u) + "\n";
  zef::test::WriteText(dir.File("f32.txt"), text);
  const auto r = zef::test::RunPython(
      "import numpy as np, sys\n"
      "u = np.loadtxt(sys.argv[1], dtype=np.uint32, ndmin=1)\n"
      "print(' '.join(str(int(x)) for x in u.view(np.float32).astype(np.float16).view(np.uint16)))\n"
      "h = np.arange(65536, dtype=np.uint32).astype(np.uint16)\n"
      "print(' '.join(str(int(x)) for x in h.view(np.float16).astype(np.float32).view(np.uint32)))\n",
      {dir.File("f32.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  for (uint32_t u : sample) {
    uint32_t want = 0;
    in >> want;
    ASSERT_EQ(ZlFloatToHalf(FloatOfBits(u)), want) << std::hex << u;
  }
  // Back to float: exact for every pattern but exponent 31, which we read as NaN.
  for (uint32_t h = 0; h < 65536; ++h) {
    uint32_t want = 0;
    in >> want;
    const float got = ZlHalfToFloat(static_cast<uint16_t>(h));
    if (((h >> 10) & 0x1F) == 31) {
      EXPECT_TRUE(std::isnan(got)) << h;
    } else {
      ASSERT_EQ(std::bit_cast<uint32_t>(got), want) << h;
    }
  }
}

TEST(Half, TiesOverflowAndSubnormals) {
  struct {
    float value;
    uint16_t half;
  } cases[] = {
      {1.0f + 0x1p-11f, 0x3C01},        // a tie rounds up in magnitude (numpy: 0x3C00)
      {-(1.0f + 0x1p-11f), 0xBC01},
      {1.0f + 3 * 0x1p-11f, 0x3C02},
      {2047.0f / 1024 + 0x1p-11f, 0x4000},  // the carry runs into the exponent
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},               // the carry reaches the pattern of infinity
      {65536.0f, 0x7BFF},               // exponent too large: the largest finite half
      {1e30f, 0x7BFF},
      {-1e30f, 0xFBFF},
      {INFINITY, 0x7BFF},
      {-INFINITY, 0xFBFF},
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1e-40f, 0x0000},                 // a float subnormal gives zero
      {-1e-40f, 0x8000},
      {0x1p-15f, 0x0200},               // half subnormals are cut, not rounded
      {0x1p-24f, 0x0001},
      {1.75f * 0x1p-24f, 0x0001},
      {-0x1p-24f, 0x8001},
      {0x1p-25f, 0x0000},
      {0x1p-26f, 0x0000},
      {-0x1p-30f, 0x8000},
  };
  for (const auto& c : cases) EXPECT_EQ(ZlFloatToHalf(c.value), c.half) << c.value;
  EXPECT_TRUE(std::isnan(ZlHalfToFloat(0x7C00)));
  EXPECT_TRUE(std::isnan(ZlHalfToFloat(0xFE00)));
  EXPECT_EQ(ZlHalfToFloat(0x0001), 0x1p-24f);
  EXPECT_TRUE(std::signbit(ZlHalfToFloat(0x8000)));
  EXPECT_EQ(ZlHalfToFloat(0x7BFF), 65504.0f);
}

std::string LinearJson(const std::string& weights, const std::string& classes = R"(["a","b"])") {
  return R"({"format":"zefLearn/1","dimension":16,"classes":)" + classes + R"(,"weights":{)" + weights + "}}";
}

struct TDelta {
  bool ok = false;
  std::vector<uint32_t> index;
  std::vector<uint16_t> half;
  int32_t count = 0;
  double norm = 0;
  std::string indexText, valueText;
};

TDelta Build(const std::string& base, const std::string& trained, int32_t maxEntries = 0, double maxNorm = 0) {
  TDelta d;
  d.ok = ZlBuildDelta(base, trained, maxEntries, d.indexText, d.valueText, d.count, d.norm, maxNorm);
  TBytes ib, vb;
  EXPECT_TRUE(Base64TryDecode(d.indexText, ib));
  EXPECT_TRUE(Base64TryDecode(d.valueText, vb));
  for (size_t i = 0; i + 4 <= ib.size(); i += 4)
    d.index.push_back(ib[i] | (ib[i + 1] << 8) | (ib[i + 2] << 16) | (uint32_t{ib[i + 3]} << 24));
  for (size_t i = 0; i + 2 <= vb.size(); i += 2) d.half.push_back(static_cast<uint16_t>(vb[i] | (vb[i + 1] << 8)));
  return d;
}

TEST(Delta, BuildSelectsAndScalesChanges) {
  const std::string base = LinearJson(R"("a":{"5":1.0},"b":{})");
  // Nothing changed.
  const TDelta same = Build(base, base);
  EXPECT_FALSE(same.ok);
  EXPECT_EQ(same.indexText, "");
  EXPECT_EQ(same.valueText, "");
  EXPECT_EQ(same.count, 0);
  EXPECT_EQ(same.norm, 0);
  // Shapes differ.
  const std::string h16 = R"({"format":"zefLearn/1","dimension":16,"hidden":16})";
  const std::string h32 = R"({"format":"zefLearn/1","dimension":16,"hidden":32,"b1":[1]})";
  EXPECT_FALSE(Build(h16, h32).ok);
  // 0.00009 is dropped, 0.0001 is sent, whatever the sign; a bias row entry too.
  const std::string trained =
      LinearJson(R"("a":{"0":0.00009,"1":0.0001,"2":-0.0001,"3":-0.00009,"5":1.0,"16":-0.5},"b":{"7":2.0})");
  const TDelta d = Build(base, trained);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.index, (std::vector<uint32_t>{1, 2, 16, 17 + 7}));
  EXPECT_EQ(d.count, 4);
  EXPECT_EQ(d.half[0], ZlFloatToHalf(0.0001f));
  EXPECT_EQ(d.half[1], ZlFloatToHalf(-0.0001f));
  EXPECT_EQ(d.half[2], 0xB800);  // -0.5
  EXPECT_EQ(d.half[3], 0x4000);  // 2
  const double h0 = ZlHalfToFloat(d.half[0]);
  EXPECT_DOUBLE_EQ(d.norm, std::sqrt(2 * h0 * h0 + 0.25 + 4));
  // At most one entry: the largest change.
  const TDelta top = Build(base, trained, 1);
  EXPECT_EQ(top.index, (std::vector<uint32_t>{24}));
  // Two: the largest two, sent in index order.
  EXPECT_EQ(Build(base, trained, 2).index, (std::vector<uint32_t>{16, 24}));
  // A norm limit scales every change: a single change of 4 under limit 1 is sent as 1.
  const std::string four = LinearJson(R"("a":{"5":5.0},"b":{})");
  const TDelta scaled = Build(base, four, 0, 1);
  ASSERT_EQ(scaled.half.size(), 1u);
  EXPECT_EQ(scaled.half[0], 0x3C00);
  EXPECT_EQ(scaled.norm, 1);
  EXPECT_EQ(Build(base, four, 0, 0).half[0], 0x4400);
  // Classes only the trained model knows travel not.
  EXPECT_FALSE(Build(base, LinearJson(R"("a":{"5":1.0},"c":{"1":3.0})", R"(["a","b","c"])")).ok);
}

TEST(Delta, RoundTripReachesTheTrainedModel) {
  std::vector<TzlExample> ex;
  for (int i = 0; i < 30; ++i)
    ex.push_back(ZlExample({ZlFeature("w" + std::to_string(i % 7), 1), ZlFeature("v" + std::to_string(i % 5), 0.5)},
                           i % 3 ? "x" : "y", 1, ""));
  for (int32_t hidden : {0, 8}) {
    TzlClassifier base(64, hidden);
    base.Train(ex, 2, 1);
    const std::string baseJson = base.ToJson();
    TzlClassifier trained(16, 0);
    trained.LoadFromJson(baseJson);
    // More of the same, with new words: the trained model learns on.
    std::vector<TzlExample> more = ex;
    for (auto& e : more) e.Features.push_back(ZlFeature("neu" + e.ClassName, 1));
    trained.Train(more, 3, 2);
    const TDelta d = Build(baseJson, trained.ToJson(), 0, 1000);
    ASSERT_TRUE(d.ok);
    // The hidden layer's weights travel too.
    if (hidden) {
      EXPECT_LT(d.index.front(), 64u * 8u);
    }
    std::string result, error;
    int32_t count = 0;
    ASSERT_TRUE(ZlApplyDelta(baseJson, d.indexText, d.valueText, "geteilt", result, count, error, 1000)) << error;
    EXPECT_EQ(count, d.count);
    EXPECT_EQ(error, "");
    TzlClassifier got(16, 0);
    got.LoadFromJson(result);
    EXPECT_EQ(got.Version(), "geteilt");
    TzlClassifier want(16, 0);
    want.LoadFromJson(trained.ToJson());
    TzlClassifier start(16, 0);
    start.LoadFromJson(baseJson);
    // Differences left: dropped changes below 0.0001, binary16 precision of the change,
    // and the five places of the hidden layer in the JSON form.
    const auto bound = [](double from, double to) { return 1e-4 + std::abs(to - from) * 0x1p-11 + 1e-5 + 1e-12; };
    for (size_t i = 0; i < want.Weights().size(); ++i)
      EXPECT_LE(std::abs(got.Weights()[i] - want.Weights()[i]), bound(start.Weights()[i], want.Weights()[i])) << i;
    for (size_t i = 0; i < want.W1().size(); ++i)
      EXPECT_LE(std::abs(got.W1()[i] - want.W1()[i]), bound(start.W1()[i], want.W1()[i])) << i;
    for (size_t i = 0; i < want.B1().size(); ++i)
      EXPECT_LE(std::abs(got.B1()[i] - want.B1()[i]), bound(start.B1()[i], want.B1()[i])) << i;

    // With an entry cap and a norm limit: five weights move, by at most the limit in all
    // (binary16 rounds up in magnitude, hence the callers' margin between the two limits).
    const TDelta capped = Build(baseJson, trained.ToJson(), 5, 0.2);
    ASSERT_TRUE(capped.ok);
    EXPECT_EQ(capped.count, 5);
    EXPECT_LE(capped.norm, 0.2 * (1 + 0x1p-10));
    EXPECT_GT(capped.norm, 0.199);
    ASSERT_TRUE(ZlApplyDelta(baseJson, capped.indexText, capped.valueText, "", result, count, error, 0.21)) << error;
    TzlClassifier small(16, 0);
    small.LoadFromJson(result);
    const TzlClassifier& ref = start;
    double moved = 0;
    int changed = 0;
    for (size_t i = 0; i < ref.Weights().size(); ++i) {
      const double dw = small.Weights()[i] - ref.Weights()[i];
      changed += dw != 0;
      moved += dw * dw;
    }
    for (size_t i = 0; i < ref.W1().size(); ++i) {
      const double dw = small.W1()[i] - ref.W1()[i];
      changed += dw != 0;
      moved += dw * dw;
    }
    EXPECT_LE(changed, 5);
    EXPECT_GE(changed, 1);
    EXPECT_LE(std::sqrt(moved), 0.2 * (1 + 0x1p-10) + 1e-5);
    EXPECT_FALSE(ZlApplyDelta(baseJson, capped.indexText, capped.valueText, "", result, count, error, 0.1));
    EXPECT_EQ(error, "Delta zu groß");
  }
}

TEST(Delta, ChangesLandOnTheClassOfTheSameName) {
  const std::string base = LinearJson(R"("a":{},"b":{})");
  const std::string trained = LinearJson(R"("b":{"3":1.0},"a":{"4":-2.0})", R"(["b","a"])");
  const TDelta d = Build(base, trained);
  ASSERT_TRUE(d.ok);
  std::string result, error;
  int32_t count = 0;
  ASSERT_TRUE(ZlApplyDelta(base, d.indexText, d.valueText, "", result, count, error, 0));
  EXPECT_NE(result.find(R"("weights":{"a":{"4":-2.0},"b":{"3":1.0}})"), std::string::npos) << result;
  EXPECT_NE(result.find(R"("version":"")"), std::string::npos) << result;
}

std::string B64(const TBytes& b) { return Base64Encode(b); }

TBytes Le32(std::initializer_list<uint32_t> v) {
  TBytes b;
  for (uint32_t x : v)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
  return b;
}

TBytes Le16(std::initializer_list<uint16_t> v) {
  TBytes b;
  for (uint16_t x : v) {
    b.push_back(static_cast<uint8_t>(x));
    b.push_back(static_cast<uint8_t>(x >> 8));
  }
  return b;
}

TEST(Delta, ApplyRejectsBadDeltas) {
  // Base: dimension 16, two classes: 34 flat weights.
  const std::string base = LinearJson(R"("a":{"1":1.0},"b":{})");
  struct {
    const char* what;
    std::string index, value;
    double maxNorm;
    const char* error;
  } cases[] = {
      {"not Base64", "@@@@", B64(Le16({0x3C00})), 0, "Delta nicht lesbar (Base64)"},
      {"broken padding", "AAA", B64(Le16({0x3C00})), 0, "Delta nicht lesbar (Base64)"},
      {"6 index bytes", B64(TBytes(6, 0)), B64(Le16({0x3C00})), 0, "Delta unvollständig"},
      {"2 entries, 1 value", B64(Le32({0, 1})), B64(Le16({0x3C00})), 0, "Delta unvollständig"},
      {"odd value bytes", B64(Le32({0})), B64(TBytes(3, 0)), 0, "Delta unvollständig"},
      {"empty", "", "", 0, "Delta unvollständig"},
      {"same index twice", B64(Le32({3, 3})), B64(Le16({0x3C00, 0x3C00})), 0, "Delta passt nicht zum Grundmodell"},
      {"descending", B64(Le32({4, 3})), B64(Le16({0x3C00, 0x3C00})), 0, "Delta passt nicht zum Grundmodell"},
      {"index = total", B64(Le32({34})), B64(Le16({0x3C00})), 0, "Delta passt nicht zum Grundmodell"},
      {"index 2^32-1", B64(Le32({0xFFFFFFFFu})), B64(Le16({0x3C00})), 0, "Delta passt nicht zum Grundmodell"},
      {"infinity", B64(Le32({1})), B64(Le16({0x7C00})), 0, "Delta passt nicht zum Grundmodell"},
      {"NaN", B64(Le32({1})), B64(Le16({0xFE01})), 0, "Delta passt nicht zum Grundmodell"},
      {"too large", B64(Le32({1, 2})), B64(Le16({0x3C00, 0x3C00})), 1.4, "Delta zu groß"},
  };
  for (const auto& c : cases) {
    std::string result = "x", error;
    int32_t count = -1;
    EXPECT_FALSE(ZlApplyDelta(base, c.index, c.value, "v", result, count, error, c.maxNorm)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(result, "") << c.what;
    EXPECT_EQ(count, 0) << c.what;
  }
  // The largest index and a norm just inside the limit are fine.
  std::string result, error;
  int32_t count = 0;
  EXPECT_TRUE(ZlApplyDelta(base, B64(Le32({1, 33})), B64(Le16({0x3C00, 0x3C00})), "", result, count, error, 1.5));
  EXPECT_NE(result.find(R"("a":{"1":2.0},"b":{"16":1.0})"), std::string::npos) << result;
  // A base that is no model raises.
  EXPECT_THROW(ZlApplyDelta("[]", B64(Le32({1})), B64(Le16({0x3C00})), "", result, count, error, 0), EzlError);
  EXPECT_THROW(Build("{}", base), EzlError);
}

// A delta of a million entries whose last index lies beyond the model: refused as a whole.
TEST(Delta, MillionEntriesLastBeyondTheModel) {
  // Dimension 65536 and 16 classes: 16 × 65537 = 1,048,592 flat weights.
  std::string classes = "[";
  for (int c = 0; c < 16; ++c) classes += (c ? ",\"c" : "\"c") + std::to_string(c) + "\"";
  const std::string base = R"({"format":"zefLearn/1","classes":)" + classes + "]}";
  TBytes index, value;
  index.reserve(4000000);
  value.reserve(2000000);
  for (uint32_t i = 0; i < 1000000; ++i) {
    const uint32_t x = i < 999999 ? i : 1048592;
    for (int k = 0; k < 4; ++k) index.push_back(static_cast<uint8_t>(x >> (8 * k)));
    value.push_back(0x00);
    value.push_back(0x3C);
  }
  std::string result, error;
  int32_t count = 0;
  EXPECT_FALSE(ZlApplyDelta(base, B64(index), B64(value), "", result, count, error, 0));
  EXPECT_EQ(error, "Delta passt nicht zum Grundmodell");
  EXPECT_EQ(result, "");
}

}  // namespace
