/*
 * Exercises the text classifier and its learner adaptor from construction to prediction, mostly by
 * comparing exact weights, probabilities or saved bytes. Models are made with a dimension and a
 * hidden size: size 0 gives a linear model with one weight row per class, a larger size puts a
 * hidden layer and a replay ring of past examples in between. Features are hashed to indexes below
 * the dimension, so several tests skip the names and pass indexes directly. A class row ends in
 * its bias, which is why the row length is dimension + 1 or hidden + 1 in the index arithmetic.
 * Several tests load small JSON models to get known weights; others train with fixed seeds so that
 * results can be repeated.
 */
#include "learn/zefLearn.Model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/learn/LearnTestSupport.h"

namespace {

// Value 1.0 makes a word's contribution equal to its weight. Repeated words stay separate
// features.
std::vector<TzlFeature> Words(std::initializer_list<const char*> words) {
  std::vector<TzlFeature> f;
  for (const char* w : words) f.push_back(ZlFeature(w, 1.0));
  return f;
}

// A dimension below 16 is replaced by 65536 rather than raised to 16: 15 gives 65536, while 16
// stays. The hidden size is clamped to 0..1024, so 5000 gives 1024 and -1 gives a linear model.
// The default rate follows the clamped size: 0.1 for linear, 0.05 with hidden units.
TEST(Classifier, CreateClampsShape) {
  struct {
    int32_t dimension, hidden;
    int32_t wantDimension, wantHidden;
    double rate;
  } cases[] = {{10, 0, 65536, 0, 0.1},    {16, 0, 16, 0, 0.1},  {65536, 5000, 65536, 1024, 0.05},
               {65536, -1, 65536, 0, 0.1}, {15, 3, 65536, 3, 0.05}, {-4, 1, 65536, 1, 0.05}};
  for (const auto& c : cases) {
    TzlClassifier m(c.dimension, c.hidden);
    EXPECT_EQ(m.Dimension(), c.wantDimension) << c.dimension;
    EXPECT_EQ(m.Hidden(), c.wantHidden) << c.hidden;
    EXPECT_EQ(m.LearningRate(), c.rate);
    EXPECT_EQ(m.L2(), 0.000001);
    EXPECT_EQ(m.Version(), "zefLearn/1");
    EXPECT_EQ(m.W1().size(), static_cast<size_t>(m.Dimension()) * static_cast<size_t>(m.Hidden()));
    EXPECT_EQ(m.B1().size(), static_cast<size_t>(m.Hidden()));
    for (float b : m.B1()) EXPECT_EQ(b, 0.01f);
  }
}

// The weights of one model are bounded before anything is allocated.
TEST(Classifier, ShapeBeyondWeightLimitRaises) {
  // The two constructor calls differ only in the hidden size, and this decides which part of the
  // shape the message blames: the units here, the dimension when there are none.
  try {
    TzlClassifier m(2147483647, 1024);
    FAIL() << "no error";
  } catch (const EzlError& e) {
    EXPECT_EQ(e.Message(), "zefLearn: Modelldatei beschädigt (Neuronen).");
  }
  try {
    TzlClassifier m(2147483647, 0);
    FAIL() << "no error";
  } catch (const EzlError& e) {
    EXPECT_EQ(e.Message(), "zefLearn: Modelldatei beschädigt (Dimension).");
  }
  // A linear model of 2^24 inputs holds one class row of 128 MiB, not a second.
  TzlClassifier big(1 << 24, 0);
  // One row takes 2^24 weights plus the bias at 8 bytes each, about 128 MiB, and still fits. The
  // limit counts all rows together, so the second class is what fails.
  big.AddClass("a");
  try {
    big.AddClass("b");
    FAIL() << "no error";
  } catch (const EzlError& e) {
    EXPECT_EQ(e.Message(), "zefLearn: Modelldatei beschädigt (Klassen).");
  }
  // The refused class must leave no trace. A count of 2 without a second row would make later
  // predictions read past the weights.
  EXPECT_EQ(big.ClassCount(), 1);
}

TEST(Classifier, ClassesAndUntrainedPrediction) {
  TzlClassifier m(64, 0);
  // Without classes there is nothing to normalise, so the result is an empty name, confidence 0
  // and no scores instead of a division by zero.
  EXPECT_EQ(m.Predict(Words({"x"})).Best, "");
  EXPECT_EQ(m.Predict(Words({"x"})).Confidence, 0);
  EXPECT_TRUE(m.Predict(Words({"x"})).Scores.empty());
  m.AddClass("b");
  m.AddClass("a");
  // An empty name and a name already present are both ignored, which keeps indexes stable: "b"
  // stays 0 and "a" stays 1 in order of arrival.
  m.AddClass("");
  m.AddClass("b");
  EXPECT_EQ(m.ClassNames(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(m.ClassIndex("a"), 1);
  EXPECT_EQ(m.ClassIndex("A"), -1);
  const auto p = m.Predict(Words({"x", "y"}));
  ASSERT_EQ(p.Scores.size(), 2u);
  // New linear rows are all zero, so both logits are 0 and softmax gives exactly 1/2 each,
  // whatever the features are.
  EXPECT_EQ(p.Scores[0].Probability, 0.5);
  EXPECT_EQ(p.Scores[1].Probability, 0.5);
  // A tie keeps class order.
  EXPECT_EQ(p.Best, "b");
  EXPECT_EQ(p.Scores[1].ClassName, "a");
}

TEST(Classifier, StepsThatChangeNothing) {
  for (int32_t hidden : {0, 3}) {
    TzlClassifier m(32, hidden);
    const TBytes before = m.SaveToBytes();
    // An empty class name stops the step before anything is touched, so even the class list stays
    // empty and the saved bytes are identical.
    m.Learn(Words({"x"}), "", 1);
    EXPECT_EQ(m.SaveToBytes(), before) << hidden;
    // A weight of zero, below zero or NaN still registers the class, but takes no step and
    // remembers nothing. NaN needs its own case because every ordered comparison with it is false.
    for (double w : {0.0, -1.0, std::nan("")}) m.Learn(Words({"x"}), "k", w);
    EXPECT_EQ(m.ClassNames(), (std::vector<std::string>{"k"}));
    EXPECT_EQ(m.Steps(), 0);
    EXPECT_EQ(m.MemCount(), 0);
    // Out-of-range indexes neither predict nor learn.
    m.Learn(Words({"y"}), "k", 1);
    // A second class is needed for the bias check below. With a single class its probability is
    // already 1, the error is 0 and no weight would move.
    m.Learn(Words({"y"}), "l", 1);
    const auto weights = m.Weights();
    const auto p = m.PredictHashed({});
    // The values sit on both sides of the valid range 0..31: -1 and 32 are the nearest misses, the
    // two extremes catch index arithmetic that overflows.
    const std::vector<TzlHashedFeature> outside{{-1, 5.0}, {32, 5.0}, {INT32_MAX, 1.0}, {INT32_MIN, 1.0}};
    EXPECT_EQ(m.PredictHashed(outside).Scores[0].Probability, p.Scores[0].Probability);
    // Checked for the linear model only, because there a weight changes only through an input that
    // is present. In a hidden model the class rows are connected to units, not inputs, and replay
    // adds further changes.
    if (hidden == 0) {
      m.LearnHashed(outside, "k", 1);
      // Only the biases move.
      for (size_t i = 0; i < weights.size(); ++i) {
        // A row is 32 inputs plus the bias, 33 in all, so positions 32 and 65 hold the biases of
        // the two classes.
        if (i % 33 != 32) {
          EXPECT_EQ(m.Weights()[i], weights[i]) << i;
        }
      }
      EXPECT_NE(m.Weights()[32], weights[32]);
    }
  }
}

// Logits more than 700 apart: the far class keeps exp(-700) / T, neither 0 nor NaN.
TEST(Classifier, SoftmaxClampsFarLogits) {
  // With dimension 16 the key "16" in the JSON is the bias slot. Predicting with no features
  // therefore gives the logits 0, -800 and -1e308 directly.
  TzlClassifier m(16, 0);
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"classes":["a","b","c"],)"
                 R"("weights":{"a":{"16":0.0},"b":{"16":-800.0},"c":{"16":-1e308}}})");
  const auto p = m.PredictHashed({});
  // The distance to the largest logit is cut at 700, so b and c both contribute exp(-700), about
  // 1e-304, and end up equal. Without the cut exp(-800) would underflow to 0.
  const double t = 1 + 2 * std::exp(-700.0);
  EXPECT_DOUBLE_EQ(p.Probability("a"), 1 / t);
  EXPECT_DOUBLE_EQ(p.Probability("b"), std::exp(-700.0) / t);
  EXPECT_DOUBLE_EQ(p.Probability("c"), std::exp(-700.0) / t);
  EXPECT_GT(p.Probability("c"), 0);
}

// Linear and hidden steps (with rehearsals from the replay ring) against the same steps
// written in Python with numpy's float32 for the single-precision layer; the model is read
// back through an independent reader of the binary form.
TEST(Classifier, StepsMatchNumpyReference) {
  ZEF_REQUIRE_PYTHON_MODULE("numpy");
  struct TStep {
    std::vector<TzlHashedFeature> f;
    const char* cls;
    double weight;
  };
  // The first step holds the awkward inputs: index 1 twice, which has to count twice, and -1 and
  // 16, which lie outside 0..15 and must be skipped. The weights 0.5, 2.0 and 1.5 check that the
  // rate is scaled per example.
  const std::vector<TStep> steps{
      {{{1, 1.0}, {5, 0.5}, {1, 1.0}, {-1, 3.0}, {16, 2.0}}, "a", 1.0},
      {{{2, 1.0}, {5, -1.5}}, "b", 0.5},
      {{{3, 2.0}, {7, 1.0}}, "c", 2.0},
      {{{1, 1.0}, {3, 0.25}}, "a", 1.0},
      {{{2, 1.0}, {7, 1.0}, {9, 0.75}}, "b", 1.0},
      {{{5, 1.0}, {9, -0.5}}, "c", 1.5},
  };
  // The script repeats the steps and compares weights within 1e-12. In a hidden step the error for
  // a unit is collected from the class weight before that weight is updated; swapping the two
  // changes the result. The layer below is calculated in double and rounded to float32 on storing.
  // After each new example two remembered ones are rehearsed at the plain rate, without their own
  // weight, and only then is the new one remembered. The final check on the total movement keeps
  // two models that learned nothing from passing.
  const std::string reference = std::string(zef::test::kPyZlmReader) + R"PY(
import json, math, sys
import numpy as np
cfg = json.load(open(sys.argv[1]))
got = read_zlm(open(sys.argv[2], 'rb').read())
D, H, lr, l2 = cfg['dimension'], cfg['hidden'], cfg['lr'], cfg['l2']
S = (H if H > 0 else D) + 1
names, W = [], []
W1 = np.zeros((D, max(H, 1)), dtype=np.float32)
b1 = np.full(H, 0.01, dtype=np.float32)
mem, memc, rnd = [], [], 0
def initial(c, j):
    v = (j * 7919 + c * 104729 + 112648) % 2**32
    if v >= 2**31: v -= 2**32
    r = int(math.fmod(v, 1000))
    return (r / 1000 - 0.5) * 0.2
def add(name):
    if name in names: return
    row = [0.0] * S
    for j in range(H): row[j] = initial(len(names), j)
    names.append(name); W.append(row)
def inside(F): return [(i, v) for i, v in F if 0 <= i < D]
def hidden(F):
    h = [float(b) for b in b1]
    for i, v in inside(F):
        for j in range(H): h[j] += float(W1[i, j]) * v
    return [max(0.0, x) for x in h]
def probs(F, h):
    z = []
    for c in range(len(names)):
        if H:
            s = W[c][H]
            for j in range(H): s += W[c][j] * h[j]
        else:
            s = W[c][D]
            for i, v in inside(F): s += W[c][i] * v
        z.append(s)
    m = max([-1e300] + z)
    p = [math.exp(max(-700.0, x - m)) for x in z]
    t = sum(p)
    return [x / t for x in p]
def backprop(F, t, eta):
    h = hidden(F); p = probs(F, h); d = [0.0] * H
    for c in range(len(names)):
        g = p[c] - (1.0 if c == t else 0.0)
        if abs(g) < 1e-9: continue
        for j in range(H):
            if h[j] > 0: d[j] += W[c][j] * g
            W[c][j] = W[c][j] * (1 - eta * l2) - eta * g * h[j]
        W[c][H] -= eta * g
    for j in range(H):
        if d[j] != 0: b1[j] = np.float32(float(b1[j]) - eta * d[j])
    for i, v in inside(F):
        for j in range(H):
            if d[j] != 0: W1[i, j] = np.float32(float(W1[i, j]) * (1 - eta * l2) - eta * d[j] * v)
for st in cfg['steps']:
    F = [tuple(x) for x in st['f']]
    add(st['cls']); t = names.index(st['cls']); eta = lr * max(0.0, st['w'])
    if H == 0:
        p = probs(F, None)
        for c in range(len(names)):
            g = p[c] - (1.0 if c == t else 0.0)
            if abs(g) < 1e-9: continue
            for i, v in inside(F): W[c][i] = W[c][i] * (1 - eta * l2) - eta * g * v
            W[c][D] -= eta * g
    else:
        backprop(F, t, eta)
        for _ in range(2 if mem else 0):
            rnd = (rnd * 1664525 + 1013904223) % 2**32
            k = (rnd >> 8) % len(mem)
            backprop(mem[k], memc[k], lr)
        mem.append(F); memc.append(t)
bad = []
def near(what, a, b):
    if abs(a - b) > 1e-12: bad.append('%s: ours %r, numpy %r' % (what, a, b))
assert got['steps'] == len(cfg['steps']), got['steps']
assert [n for n, _ in got['classes']] == names
for c, (n, entries) in enumerate(got['classes']):
    for j in range(S): near('W[%s][%d]' % (n, j), entries.get(j, 0.0), W[c][j])
for j in range(H): near('b1[%d]' % j, got['b1'][j], float(b1[j]))
for i in range(D):
    for j in range(H): near('W1[%d][%d]' % (i, j), got['rows'].get(i, [0.0] * H)[j], float(W1[i, j]))
moved = sum(abs(W[c][j] - (initial(c, j) if j < H else 0.0)) for c in range(len(names)) for j in range(S))
assert moved > 0.1, moved
print('\n'.join(bad) if bad else 'OK')
)PY";
  for (int32_t hidden : {0, 4}) {
    TzlClassifier m(16, hidden);
    // Rate and decay are far above the defaults so that both show clearly: a step of weight 1
    // shrinks a touched weight by the factor 1 - 0.3 * 0.01 = 0.997. The same two numbers are
    // written into the configuration below and have to be changed together.
    m.SetLearningRate(0.3);
    m.SetL2(0.01);
    std::string cfg = "{\"dimension\":16,\"hidden\":" + std::to_string(hidden) + ",\"lr\":0.3,\"l2\":0.01,\"steps\":[";
    // One pass both writes the step for the script and teaches it to the model, so the two sides
    // see the same features in the same order.
    for (size_t s = 0; s < steps.size(); ++s) {
      cfg += s ? ",{\"f\":[" : "{\"f\":[";
      for (size_t i = 0; i < steps[s].f.size(); ++i)
        cfg += (i ? "," : "") + ("[" + std::to_string(steps[s].f[i].Index) + "," + FloatToStr(steps[s].f[i].Value) + "]");
      cfg += std::string("],\"cls\":\"") + steps[s].cls + "\",\"w\":" + FloatToStr(steps[s].weight) + "}";
      m.LearnHashed(steps[s].f, steps[s].cls, steps[s].weight);
    }
    cfg += "]}";
    zef::test::TTempDir dir;
    zef::test::WriteText(dir.File("cfg.json"), cfg);
    WriteAllBytes(dir.File("model.zlm"), m.SaveToBytes());
    const auto r = zef::test::RunPython(reference, {dir.File("cfg.json"), dir.File("model.zlm")});
    // The script prints either OK or one line per deviating weight, so a mismatch shows up in the
    // failure text with its position and both values.
    EXPECT_EQ(r.Output, "OK\n") << "hidden " << hidden;
  }
}

// The ring holds 4096 examples. The 4096th fills the last slot and the next position returns to 0;
// the 4097th overwrites slot 0, which leaves the count at 4096 and the position at 1. Steps count
// examples learned, not rehearsals, hence 4097.
TEST(Classifier, ReplayRingFillsAndWraps) {
  TzlClassifier m(16, 1);
  const std::vector<TzlHashedFeature> f{{3, 1.0}};
  m.LearnHashed(f, "a", 1);
  EXPECT_EQ(m.MemCount(), 1);
  EXPECT_EQ(m.MemNext(), 1);
  for (int i = 1; i < 4097; ++i) m.LearnHashed(f, i % 2 ? "b" : "a", 1);
  EXPECT_EQ(m.Steps(), 4097);
  EXPECT_EQ(m.MemCount(), 4096);
  EXPECT_EQ(m.MemNext(), 1);
}

// Initial weights are calculated from class index and unit index, not drawn at random, so models
// of the same shape and class order start out identical.
TEST(Classifier, SameBuildSameInitialWeights) {
  TzlClassifier a(64, 8), b(64, 8);
  for (const char* c : {"x", "y", "z"}) {
    a.AddClass(c);
    b.AddClass(c);
  }
  EXPECT_EQ(a.Weights(), b.Weights());
  // Unit weights lie in -0.1 .. 0.0998 and differ between units; biases start at 0.
  const size_t s = 9;
  // Row length 9 is 8 units plus the bias. The bounds follow from the formula (r / 1000 - 0.5) *
  // 0.2 with r from 0 to 999; the 1e-15 allows for rounding at the upper end.
  for (size_t c = 0; c < 3; ++c) {
    for (size_t j = 0; j < 8; ++j) {
      EXPECT_GE(a.Weights()[c * s + j], -0.1);
      EXPECT_LE(a.Weights()[c * s + j], 0.0998 + 1e-15);
    }
    EXPECT_EQ(a.Weights()[c * s + 8], 0);
  }
  EXPECT_NE(a.Weights()[0], a.Weights()[1]);
  // Class 0, unit 0: 112648 mod 1000 = 648.
  EXPECT_DOUBLE_EQ(a.Weights()[0], (0.648 - 0.5) * 0.2);
  // Class indexes far up wrap around in 32 bits: j = 0, c = 20506 gives v < 0.
  TzlClassifier w(16, 1);
  // The names must differ, since a repeated name adds no row and the last index would then not
  // reach 20506.
  for (int c = 0; c <= 20506; ++c) w.AddClass("k" + std::to_string(c));
  // The sum is 2147685522, which as a signed 32-bit number is -2147281774. The remainder keeps the
  // sign, -774, so the weight is (-0.774 - 0.5) * 0.2 = -0.2548, outside the range seen for small
  // indexes. Saved models and the reference script depend on this wrapping, so it has to stay.
  const int32_t v = static_cast<int32_t>(20506u * 104729u + 112648u);
  ASSERT_LT(v, 0);
  // With one unit a row is two values long, unit weight then bias, hence the factor 2.
  EXPECT_DOUBLE_EQ(w.Weights()[20506 * 2], ((v % 1000) / 1000.0 - 0.5) * 0.2);
}

// Gives 12 examples, four per class, with no word shared between classes, so even a linear model
// can separate them. The offsets 1, 2 and 3 pair the words differently, and each word occurs in
// two examples of its class. The first three examples fix the class order.
std::vector<TzlExample> ToyExamples() {
  std::vector<TzlExample> ex;
  const char* invoices[] = {"rechnung", "betrag", "mwst", "zahlbar"};
  const char* letters[] = {"sehr", "geehrte", "grüße", "freundlichen"};
  const char* notes[] = {"gutschrift", "erstattung", "storno", "minus"};
  for (int i = 0; i < 4; ++i) {
    ex.push_back(ZlExample(Words({invoices[i], invoices[(i + 1) % 4]}), "rechnung", 1, "toy"));
    ex.push_back(ZlExample(Words({letters[i], letters[(i + 2) % 4]}), "brief", 1, "toy"));
    ex.push_back(ZlExample(Words({notes[i], notes[(i + 3) % 4]}), "gutschrift", 1, "toy"));
  }
  return ex;
}

TEST(Classifier, TrainIsSeededAndRestoresRate) {
  const auto ex = ToyExamples();
  for (int32_t hidden : {0, 8}) {
    TzlClassifier a(1024, hidden), b(1024, hidden), c(1024, hidden);
    a.SetLearningRate(0.5);
    b.SetLearningRate(0.5);
    c.SetLearningRate(0.5);
    // Equal seeds must give equal bytes and another seed different ones, which shows that the seed
    // really reaches the training.
    a.Train(ex, 5, 42);
    b.Train(ex, 5, 42);
    c.Train(ex, 5, 43);
    EXPECT_EQ(a.SaveToBytes(), b.SaveToBytes()) << hidden;
    EXPECT_NE(a.SaveToBytes(), c.SaveToBytes()) << hidden;
    // Training may use other rates while it runs, but the rate set by the caller has to be back
    // afterwards, or a later single step would learn at the wrong speed.
    EXPECT_EQ(a.LearningRate(), 0.5);
    // Five epochs over 12 examples make 60 steps.
    EXPECT_EQ(a.Steps(), 5 * static_cast<int64_t>(ex.size()));
    EXPECT_EQ(a.Evaluate(ex), 1.0) << hidden;
    EXPECT_EQ(a.ClassNames(), (std::vector<std::string>{"rechnung", "brief", "gutschrift"}));
    // The hidden model remembers each example once, in the first epoch only.
    EXPECT_EQ(a.MemCount(), hidden ? static_cast<int32_t>(ex.size()) : 0);
  }
}

TEST(Classifier, TrainEdgeCases) {
  TzlClassifier m(256, 0);
  m.Train({}, 3, 1);
  EXPECT_EQ(m.ClassCount(), 0);
  // An empty set scores 0 instead of dividing by its size.
  EXPECT_EQ(m.Evaluate({}), 0);
  // AEpochs 0 trains one epoch, at the full rate: the same as one learning step here.
  TzlClassifier once(256, 0), step(256, 0);
  const std::vector<TzlExample> one{ZlExample(Words({"a", "b"}), "x", 1, "")};
  // With a single example there is no order to shuffle, so the seed 99 cannot influence the
  // result.
  once.Train(one, 0, 99);
  step.Learn(one[0].Features, "x", 1);
  EXPECT_EQ(once.SaveToBytes(), step.SaveToBytes());
  // Hidden model: a weight-0 example adds its class but is neither learned nor remembered.
  TzlClassifier h(256, 4);
  // The three examples cover the cases side by side: weight 0, a normal one, and an empty class
  // name, which is dropped without adding a class.
  h.Train(std::vector<TzlExample>{ZlExample(Words({"a"}), "x", 0, ""), ZlExample(Words({"b"}), "y", 1, ""),
                                  ZlExample(Words({"c"}), "", 1, "")},
          2, 7);
  EXPECT_EQ(h.ClassNames(), (std::vector<std::string>{"x", "y"}));
  // Only "y" is learned, once in each of the two epochs; it is remembered once.
  EXPECT_EQ(h.Steps(), 2);
  EXPECT_EQ(h.MemCount(), 1);
}

TEST(Classifier, NextRandomIsTheLcg) {
  uint32_t s = 0;
  // From state 0 the first new state is the increment itself. Shifted right by 8 it is 3960563, so
  // the draw below 1000 is 563.
  EXPECT_EQ(TzlClassifier::NextRandom(s, 1000), static_cast<int32_t>((1013904223u >> 8) % 1000));
  EXPECT_EQ(s, 1013904223u);
  const uint32_t next = 1013904223u * 1664525u + 1013904223u;
  // A limit of zero or less returns 0 without dividing, but the state still moves on. Callers
  // therefore stay in step with the sequence even when there is nothing to choose from.
  EXPECT_EQ(TzlClassifier::NextRandom(s, 0), 0);
  EXPECT_EQ(s, next);
  EXPECT_EQ(TzlClassifier::NextRandom(s, -5), 0);
}

TEST(Classifier, ExplainRows) {
  TzlClassifier m(16, 0);
  EXPECT_TRUE(m.Explain(Words({"a"}), "x").empty());
  const int32_t ia = ZlHashFeature("a", 16), ib = ZlHashFeature("b", 16), ic = ZlHashFeature("c", 16);
  // Two keys sharing an index would share one weight and make the expected rows wrong, so the test
  // first makes sure that the three are distinct.
  ASSERT_TRUE(ia != ib && ib != ic && ia != ic);
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"classes":["x"],"weights":{"x":{")" + std::to_string(ia) +
                 R"(":0.5,")" + std::to_string(ib) + R"(":-2.0}}})");
  const std::vector<TzlFeature> f{ZlFeature("c", 3), ZlFeature("a", 2), ZlFeature("b", 0.5), ZlFeature("b", -0.5)};
  // The rows are sorted by the absolute contribution, with ties in input order, and the two "b"
  // features are not merged. For "b" at 0.5 the contribution is 0.5 * -2.0 = -1.0, which ranks
  // level with the positive ones.
  const auto rows = m.Explain(f, "x");
  ASSERT_EQ(rows.size(), 4u);
  // |contributions|: c 0, a 1, b 1, b 1 -> a, b, b (input order), then c.
  EXPECT_EQ(rows[0].Key, "a");
  EXPECT_EQ(rows[0].Contribution, 1.0);
  EXPECT_EQ(rows[1].Value, 0.5);
  EXPECT_EQ(rows[1].Contribution, -1.0);
  EXPECT_EQ(rows[2].Value, -0.5);
  EXPECT_EQ(rows[2].Contribution, 1.0);
  EXPECT_EQ(rows[3].Key, "c");
  EXPECT_EQ(rows[3].Weight, 0);
  EXPECT_EQ(rows[3].Contribution, 0);
}

TEST(Classifier, ExplainHiddenModel) {
  TzlClassifier m(16, 2);
  const int32_t ia = ZlHashFeature("a", 16);
  // Unit 0 active (bias 0.5 + 1.0 * a), unit 1 inactive (bias -1).
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"hidden":2,"classes":["x"],"b1":[0.5,-1.0],)"
                 R"("w1":{")" + std::to_string(ia) + R"(":[1.0,0.5]},"weights":{"x":{"0":2.0,"1":5.0}}})");
  // Unit 0 reaches 0.5 + 1.0 = 1.5 and is active, unit 1 reaches -1.0 + 0.5 = -0.5 and is not. The
  // weight of "a" is thus 1.0 * 2.0; counting unit 1 as well would give 4.5.
  const auto rows = m.Explain(std::vector<TzlFeature>{ZlFeature("a", 1), ZlFeature("zz", 1)}, "x");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Key, "a");
  EXPECT_DOUBLE_EQ(rows[0].Weight, 1.0 * 2.0);  // unit 1 is not active and does not count
  // No unit active: every weight is 0.
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"hidden":2,"classes":["x"],"b1":[-1.0,-1.0],)"
                 R"("w1":{")" + std::to_string(ia) + R"(":[0.5,0.5]},"weights":{"x":{"0":2.0,"1":5.0}}})");
  // Both units stay at -1.0 + 0.5 = -0.5, so no path from input to class is open.
  for (const auto& r : m.Explain(std::vector<TzlFeature>{ZlFeature("a", 1)}, "x")) EXPECT_EQ(r.Weight, 0);
}

TEST(Classifier, ResetAndClone) {
  for (int32_t hidden : {0, 6}) {
    TzlClassifier m(512, hidden);
    TzlClassifier fresh(512, hidden);
    const auto ex = ToyExamples();
    // The untrained twin needs the same classes in the same order, because the initial weights
    // depend on the class index. Repeated names are ignored.
    for (const auto& e : ex) fresh.AddClass(e.ClassName);
    m.SetName("Modell");
    m.SetLearningRate(0.5);
    m.Train(ex, 5, 5);
    // The clone has to be taken before the reset. It carries weights, name and steps, but starts
    // with an empty replay ring.
    const auto clone = m.Clone();
    for (const auto& e : ex) {
      const auto p = m.Predict(e.Features), q = clone->Predict(e.Features);
      EXPECT_EQ(p.Best, q.Best);
      EXPECT_EQ(p.Confidence, q.Confidence);
    }
    EXPECT_EQ(clone->Name(), "Modell");
    EXPECT_EQ(clone->Steps(), m.Steps());
    EXPECT_EQ(clone->MemCount(), 0);
    const int32_t mem = m.MemCount();
    const double score = m.Evaluate(ex);
    // Reset returns weights and biases to their initial values and the steps to 0, while the
    // classes and the replay ring survive.
    m.Reset();
    EXPECT_EQ(m.Steps(), 0);
    EXPECT_EQ(m.ClassCount(), 3);
    EXPECT_EQ(m.MemCount(), mem);
    EXPECT_EQ(m.Weights(), fresh.Weights());
    EXPECT_EQ(m.W1(), fresh.W1());
    EXPECT_EQ(m.B1(), fresh.B1());
    // Only a linear model starts with all-zero weights and hence equal probabilities; unit weights
    // start unequal.
    if (hidden == 0) {
      for (const auto& s : m.Predict(Words({"rechnung"})).Scores) EXPECT_DOUBLE_EQ(s.Probability, 1.0 / 3);
    }
    // The clone keeps what was learned.
    EXPECT_EQ(clone->Evaluate(ex), score);
    // Guards the comparison above: an untrained linear model answers the first class throughout
    // and would score 4 of 12.
    EXPECT_GT(score, 0.5);
  }
}

TEST(LearnerAdaptor, ForwardsAndCallsBack) {
  int calls = 0;
  std::string lastSource;
  double lastWeight = -1;
  TzlClassifier* seen = nullptr;
  auto model = std::make_unique<TzlClassifier>(256, 0);
  // The adaptor takes over the model with the flag true, so this pointer serves only for looking
  // at it and is valid as long as the learner lives.
  TzlClassifier* raw = model.get();
  IzlLearnerPtr learner = std::make_shared<TzlClassifierLearner>(
      model.release(), true,
      [&](TzlClassifier& m, const std::vector<TzlFeature>& f, const std::string& cls, double w, const std::string& src) {
        ++calls;
        seen = &m;
        lastSource = src;
        lastWeight = w;
        EXPECT_EQ(f.size(), 1u);
        EXPECT_FALSE(cls.empty());
      });
  // A model without classes has nothing to predict and does not count as ready; the first class
  // changes that, even without a learning step.
  EXPECT_FALSE(learner->Ready());
  learner->Learn(Words({"a"}), "x", 0, "null");
  // Weight 0 only adds the class, yet the callback runs.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastWeight, 0);
  EXPECT_EQ(seen, raw);
  EXPECT_TRUE(learner->Ready());
  EXPECT_EQ(raw->Steps(), 0);
  learner->Learn(Words({"a"}), "x", 1, "quelle");
  learner->Learn(Words({"b"}), "y", 1, "quelle");
  learner->Learn(Words({"a"}), "x", 1, "quelle");
  EXPECT_EQ(lastSource, "quelle");
  EXPECT_EQ(learner->ClassNames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(learner->Predict(Words({"a"})).Best, "x");
  EXPECT_EQ(learner->Explain(Words({"a"}), "x").size(), 1u);
}

TEST(LearnerAdaptor, ModelErrorSkipsCallbackAndBorrowedModelSurvives) {
  TzlClassifier model(1 << 24, 0);
  model.AddClass("a");
  int calls = 0;
  {
    // The flag false leaves ownership with the test. The inner block ends the adaptor first, so
    // that the checks after it show the model is still alive.
    TzlClassifierLearner learner(&model, false, [&](auto&&...) { ++calls; });
    // A second class row would pass the weight limit: learning raises, no callback.
    EXPECT_THROW(learner.Learn(Words({"a"}), "c", 1, ""), EzlError);
    EXPECT_EQ(calls, 0);
    learner.Learn(Words({"a"}), "a", 1, "");
    EXPECT_EQ(calls, 1);
  }
  // Only the successful call counts; the one that raised left no step behind.
  EXPECT_EQ(model.Steps(), 1);
  // An adaptor without a model is allowed: it is never ready and predicts the empty result.
  TzlClassifierLearner none(nullptr, false);
  EXPECT_FALSE(none.Ready());
  EXPECT_EQ(none.Predict(Words({"a"})).Best, "");
}

}  // namespace
