/*
 * Checks the building blocks beneath the classifier: hashing feature names to indexes, naming
 * value buckets, reading numbers and looking up a class in a prediction. The hash tests matter
 * most, because a stored model keeps weights by index and a changed hash would attach them to
 * other words. Fixed vectors pin known values, and a second implementation in Python confirms them
 * for generated keys.
 */
#include "learn/zefLearn.Types.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/learn/LearnTestSupport.h"

namespace {

// The index is the 64-bit FNV-1a hash of the UTF-8 bytes modulo the dimension. For "a" the hash
// ends in the hex digits ec8c, which is 60556. A dimension of zero or less falls back to 65536, so
// those cases give the same index.
TEST(LearnTypes, HashVectors) {
  struct {
    const char* key;
    int32_t dimension;
    int32_t index;
  } cases[] = {
      {"", 65536, 8997},  {"a", 65536, 60556}, {"wort:rechnung", 65536, 6285},
      {"ä", 65536, 5506}, {"a", 0, 60556},     {"a", -7, 60556},
  };
  for (const auto& c : cases) EXPECT_EQ(ZlHashFeature(c.key, c.dimension), c.index) << c.key << " " << c.dimension;
  // A small dimension is used as given.
  for (const char* k : {"", "a", "b", "wort:rechnung", "ä"}) {
    // Unlike the classifier, which replaces dimensions below 16, the hash itself accepts 10.
    const int32_t i = ZlHashFeature(k, 10);
    EXPECT_TRUE(i >= 0 && i < 10) << k;
  }
  // Case matters.
  EXPECT_NE(ZlHashFeature("Rechnung", 65536), ZlHashFeature("rechnung", 65536));
}

// Random keys, also with two-, three- and four-byte characters, against an FNV-1a written in Python.
TEST(LearnTypes, HashMatchesPythonFnv1a) {
  ZEF_REQUIRE_PYTHON_MODULE("sys");
  const char* pool[] = {"a", "Z", "0", ":", " ", "ä", "ß", "€", "😀", "_", "x", "-"};
  // The fixed start value produces the same 64 keys on every run, so a failure can be repeated.
  uint32_t state = 12345;
  std::vector<std::string> keys;
  for (int k = 0; k < 64; ++k) {
    std::string key;
    state = state * 1664525u + 1013904223u;
    // Lengths run from 0 to 13 characters. Whole characters are picked from the pool, never single
    // bytes, which keeps the keys valid UTF-8.
    const int len = static_cast<int>((state >> 8) % 14);
    for (int i = 0; i < len; ++i) {
      state = state * 1664525u + 1013904223u;
      key += pool[(state >> 8) % std::size(pool)];
    }
    keys.push_back(key);
  }
  // Python integers do not overflow, so the script has to cut the product to 64 bits itself. It
  // prints two remainders per key: 65536 looks only at the low 16 bits, 1000 depends on the whole
  // hash.
  const std::string script =
      "import sys\n"
      "for k in sys.argv[1:]:\n"
      "    h = 0xcbf29ce484222325\n"
      "    for b in k.encode('utf-8'): h = ((h ^ b) * 0x100000001b3) % 2**64\n"
      "    print(h % 65536, h % 1000)\n";
  const auto r = zef::test::RunPython(script, keys);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  for (const auto& key : keys) {
    // No index is negative, so a line missing from the output cannot match by accident.
    int32_t a = -1, b = -1;
    in >> a >> b;
    EXPECT_EQ(ZlHashFeature(key, 65536), a) << key;
    EXPECT_EQ(ZlHashFeature(key, 1000), b) << key;
  }
}

TEST(LearnTypes, HashFeaturesKeepOrderAndDuplicates) {
  EXPECT_TRUE(ZlHashFeatures({}, 65536).empty());
  const std::vector<TzlFeature> f{ZlFeature("a", 2), ZlFeature("", 1), ZlFeature("a", -0.5)};
  // One entry comes out per feature, in input order. The two "a" entries share an index but keep
  // their values 2 and -0.5 instead of being added up.
  const auto h = ZlHashFeatures(f, 65536);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].Index, 60556);
  EXPECT_EQ(h[0].Value, 2);
  EXPECT_EQ(h[1].Index, 8997);
  EXPECT_EQ(h[2].Index, 60556);
  EXPECT_EQ(h[2].Value, -0.5);
}

TEST(LearnTypes, BucketNames) {
  const std::vector<double> t{10, 100};
  struct {
    double value;
    const char* name;
  } cases[] = {{5, "betrag:b0"}, {10, "betrag:b1"}, {99.9, "betrag:b1"}, {100, "betrag:b2"}, {150, "betrag:b2"}, {-1e9, "betrag:b0"}};
  // The bucket number is the count of thresholds not above the value: 99.9 passes only 10 and
  // gives b1, exactly 100 passes both and gives b2. Without thresholds there is only b0.
  for (const auto& c : cases) EXPECT_EQ(ZlBucketFeature("betrag", t, c.value), c.name) << c.value;
  EXPECT_EQ(ZlBucketFeature("x", {}, 1e9), "x:b0");
}

TEST(LearnTypes, FloatOfIsInvariant) {
  EXPECT_EQ(ZlFloatOf("1.5"), 1.5);
  EXPECT_EQ(ZlFloatOf(" -2.25 "), -2.25);
  EXPECT_EQ(ZlFloatOf("1e-3"), 0.001);
  EXPECT_EQ(ZlFloatOf("0.30000000000000004"), 0.30000000000000004);
  // Only the decimal point is accepted, whatever the regional settings. A comma or trailing text
  // raises instead of returning the part read so far, which would turn "1,5" into 1.
  for (const char* bad : {"1,5", "", "abc", "1.5x", "1.000,5"}) EXPECT_THROW(ZlFloatOf(bad), EConvertError) << bad;
}

TEST(LearnTypes, PredictionProbability) {
  TzlPrediction p;
  // The repeated "a" shows that the lookup stops at the first match and does not add up to 0.8.
  // Names are compared with case, and an unknown one gives 0.
  p.Scores = {{"a", 0.7}, {"b", 0.2}, {"a", 0.1}};
  EXPECT_EQ(p.Probability("a"), 0.7);  // the first of duplicates
  EXPECT_EQ(p.Probability("b"), 0.2);
  EXPECT_EQ(p.Probability("A"), 0);
  EXPECT_EQ(p.Probability("c"), 0);
  const TzlExample e = ZlExample({ZlFeature("k", 1)}, "c", 2, "test");
  EXPECT_EQ(e.ClassName, "c");
  EXPECT_EQ(e.Weight, 2);
  EXPECT_EQ(e.Source, "test");
  EXPECT_EQ(e.Features.size(), 1u);
}

}  // namespace
