// The binary and JSON model files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "learn/zefLearn.Model.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/learn/LearnTestSupport.h"

namespace {

// Builds twelve examples, four for each of the three classes in turn. Within a class i % 4 takes
// four different values (for "rechnung", i = 0, 3, 6, 9 gives 0, 3, 2, 1), so no class word
// repeats, and "wort" + i is unique to its example. The list is the same on every call, which
// keeps the tests repeatable.
std::vector<TzlExample> Examples() {
  std::vector<TzlExample> ex;
  for (int i = 0; i < 12; ++i) {
    const std::string cls = i % 3 == 0 ? "rechnung" : i % 3 == 1 ? "brief" : "gutschrift";
    ex.push_back(ZlExample({ZlFeature(cls + std::to_string(i % 4), 1), ZlFeature("wort" + std::to_string(i), 0.5)},
                           cls, 1, ""));
  }
  return ex;
}

// The name holds non-ASCII letters, so each file test that uses this model also covers text whose
// byte length differs from its character count. The training arguments are fixed. The caller owns
// the model and may change it freely.
std::unique_ptr<TzlClassifier> Trained(int32_t dimension, int32_t hidden) {
  auto m = std::make_unique<TzlClassifier>(dimension, hidden);
  m->SetName("Modell Grüße");
  m->SetVersion("v7");
  m->Train(Examples(), 3, 11);
  return m;
}

// Little-endian builder of hand-made binary files.
struct TFile {
  // The file built so far. Every builder method appends here and returns the same object, so calls
  // chain. In a case table the vector is copied out before the temporary builder dies at the end
  // of the expression.
  TBytes B;
  // Copies exactly four bytes, with neither a length nor the terminating zero, so m must point to
  // at least four characters.
  TFile& Magic(const char* m) {
    B.insert(B.end(), m, m + 4);
    return *this;
  }
  // Lowest byte first, whatever the byte order of the host. The cast to unsigned makes negative
  // values well defined: -1 becomes four bytes of 0xFF, which the damaged counts and lengths below
  // rely on.
  TFile& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  TFile& I64(int64_t v) {
    for (int i = 0; i < 8; ++i) B.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  // Writes the bit pattern, not a converted number. memcpy is the permitted way to read a double's
  // bits as an integer.
  TFile& F64(double v) {
    int64_t u;
    std::memcpy(&u, &v, 8);
    return I64(u);
  }
  TFile& F32(float v) {
    int32_t u;
    std::memcpy(&u, &v, 4);
    return I32(u);
  }
  // The length prefix counts bytes, not characters. Cases that need a false length write it with
  // I32 alone and leave the text out.
  TFile& Text(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    B.insert(B.end(), s.begin(), s.end());
    return *this;
  }
  // Magic, dimension, class count, steps, rate, L2, name and version.
  TFile& Head(const char* magic, int32_t dimension, int32_t classes) {
    // Two empty texts are only their length fields, so the head takes 4 + 4 + 4 + 8 + 8 + 8 + 4 +
    // 4 = 44 bytes, the size that EmptyLinearModelIs44BytesPlusTexts checks. What follows depends
    // on the magic: "ZLM2" goes on with the neuron count, "ZLM1" with the classes.
    return Magic(magic).I32(dimension).I32(classes).I64(0).F64(0.1).F64(1e-6).Text("").Text("");
  }
};

// Turns the outcome of a load into a string for the case tables: the message of a model error, the
// type name for data that ends too early, or empty when nothing was thrown. An exception of
// another kind passes through and fails the test.
std::string LoadError(TzlClassifier& m, const TBytes& b) {
  try {
    m.LoadFromBytes(b);
  } catch (const EzlError& e) {
    return e.Message();
  } catch (const EReadError&) {
    return "EReadError";
  }
  return "";
}

// The JSON counterpart of LoadError. A value of the wrong type shows up as "EInvalidCast", apart
// from the model's own messages.
std::string JsonError(TzlClassifier& m, const std::string& json) {
  try {
    m.LoadFromJson(json);
  } catch (const EzlError& e) {
    return e.Message();
  } catch (const EInvalidCast&) {
    return "EInvalidCast";
  }
  return "";
}

TEST(ModelFiles, EmptyLinearModelIs44BytesPlusTexts) {
  TzlClassifier m(64, 0);
  m.SetName("Modell ä");
  m.SetVersion("v2");
  const TBytes b = m.SaveToBytes();
  // strlen counts bytes: "Modell ä" has 9 in UTF-8 and "v2" has 2, so the file is 55 bytes long.
  EXPECT_EQ(b.size(), 44u + std::strlen("Modell ä") + 2);
  // Starts with another dimension and with a hidden layer, so the checks below show that loading
  // replaces the shape and removes the layer.
  TzlClassifier back(16, 3);
  back.LoadFromBytes(b);
  EXPECT_EQ(back.Hidden(), 0);
  EXPECT_EQ(back.Dimension(), 64);
  EXPECT_EQ(back.Name(), "Modell ä");
  EXPECT_EQ(back.SaveToBytes(), b);
}

// Our files decoded by a reader written in Python from the byte layout alone.
TEST(ModelFiles, PythonReadsBinaryForm) {
  ZEF_REQUIRE_PYTHON_MODULE("struct");
  // JSON turns integer keys into strings, so the script changes each index map into a list of
  // [index, value] pairs sorted by index. The loops below depend on that order when they walk the
  // pairs alongside the weights.
  const std::string script = std::string(zef::test::kPyZlmReader) + R"PY(
import json, sys
m = read_zlm(open(sys.argv[1], 'rb').read())
m['classes'] = [[n, sorted(e.items())] for n, e in m['classes']]
m['rows'] = sorted(m['rows'].items())
print(json.dumps(m))
)PY";
  zef::test::TTempDir dir;
  for (int32_t hidden : {0, 3}) {
    for (bool trained : {true, false}) {
      auto m = trained ? Trained(64, hidden) : std::make_unique<TzlClassifier>(64, hidden);
      // An untrained model gets one class by hand, so that the file holds a class without any
      // entries rather than no class at all.
      if (!trained) m->AddClass("leer");
      WriteAllBytes(dir.File("m.zlm"), m->SaveToBytes());
      const auto r = zef::test::RunPython(script, {dir.File("m.zlm")});
      ASSERT_EQ(r.ExitCode, 0) << r.Output;
      TJsonValue js;
      ASSERT_TRUE(JsonTryParse(r.Output, js)) << r.Output;
      EXPECT_EQ(ZpJsonStr(js, "magic"), hidden ? "ZLM2" : "ZLM1");
      EXPECT_EQ(ZpJsonStr(js, "name"), m->Name());
      EXPECT_EQ(ZpJsonStr(js, "version"), m->Version());
      EXPECT_EQ(js.Find("steps")->AsNumber(), m->Steps());
      // Comparing doubles with == works here because Python prints the shortest text that reads
      // back as the same double.
      EXPECT_EQ(js.Find("learning_rate")->AsNumber(), m->LearningRate());
      EXPECT_EQ(js.Find("l2")->AsNumber(), m->L2());
      EXPECT_EQ(js.Find("hidden")->AsNumber(), hidden);
      // Every non-zero output weight, and nothing else, with its exact value.
      const auto* classes = js.Find("classes");
      ASSERT_EQ(classes->Count(), static_cast<size_t>(m->ClassCount()));
      // The length of one class's weight row: one weight per hidden neuron, or per input when
      // there is no hidden layer, plus the bias in the last place. That is 4 for three neurons and
      // 65 for the linear model.
      const size_t s = static_cast<size_t>((hidden ? hidden : 64) + 1);
      for (size_t c = 0; c < classes->Count(); ++c) {
        EXPECT_EQ(classes->Item(c).Item(0).AsString(), m->ClassNames()[c]);
        const auto& entries = classes->Item(c).Item(1);
        // k moves only on non-zero weights, so entry k must carry the index and value of the k-th
        // non-zero weight. The bound is checked before each access, and the final comparison of k
        // with the count rules out surplus entries.
        size_t k = 0;
        for (size_t j = 0; j < s; ++j) {
          const double w = m->Weights()[c * s + j];
          if (w == 0) continue;
          ASSERT_LT(k, entries.Count());
          EXPECT_EQ(entries.Item(k).Item(0).AsNumber(), static_cast<double>(j));
          EXPECT_EQ(entries.Item(k).Item(1).AsNumber(), w);
          ++k;
        }
        EXPECT_EQ(k, entries.Count());
      }
      // Input rows: exactly the non-zero ones; an untrained hidden layer writes none.
      const auto* rows = js.Find("rows");
      size_t k = 0;
      // The extra condition skips the loop for linear models, so k stays 0 and the list of rows
      // has to be empty.
      for (int32_t i = 0; i < 64 && hidden; ++i) {
        // W1 is stored input by input: the weights from input i to all hidden neurons lie next to
        // each other, starting at i * hidden.
        const float* row = m->W1().data() + i * hidden;
        if (std::all_of(row, row + hidden, [](float v) { return v == 0; })) continue;
        ASSERT_LT(k, rows->Count());
        EXPECT_EQ(rows->Item(k).Item(0).AsNumber(), i);
        for (int32_t j = 0; j < hidden; ++j) EXPECT_EQ(rows->Item(k).Item(1).Item(j).AsNumber(), row[j]);
        ++k;
      }
      EXPECT_EQ(k, rows->Count());
      if (hidden) {
        EXPECT_EQ(rows->Count() > 0, trained);
      }
    }
  }
}

TEST(ModelFiles, BinaryRoundTripIsExact) {
  for (int32_t hidden : {0, 5}) {
    auto m = Trained(128, hidden);
    const TBytes b = m->SaveToBytes();
    TzlClassifier back(16, 0);
    back.LoadFromBytes(b);
    EXPECT_EQ(back.SaveToBytes(), b);
    // Equal bytes alone would not reveal a value that saving leaves out, since both files would
    // lack it. The fields are therefore compared with the source model as well.
    EXPECT_EQ(back.Weights(), m->Weights());
    EXPECT_EQ(back.W1(), m->W1());
    EXPECT_EQ(back.B1(), m->B1());
    EXPECT_EQ(back.Steps(), m->Steps());
  }
}

// The exact bytes of the JSON form: member order, integers, numbers with 15 significant
// digits and ".0" for whole values, \u escapes of everything outside printable ASCII.
TEST(ModelFiles, JsonTextIsExact) {
  TzlClassifier m(16, 0);
  // The weight keys stand in the order 0, 16, 3, 4 on purpose: the output must sort them as
  // numbers. The member l2 is missing, so its default of 1E-06 appears in the text below.
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"steps":3,"learning_rate":0.1,"classes":["a","b/\"c\""],)"
                 R"("weights":{"a":{"0":2,"16":-0.33333333333333331,"3":1e20,"4":0.000001},"b/\"c\"":{}}})");
  m.SetName("Grüße\n😀\x7f");
  EXPECT_EQ(m.ToJson(),
            R"({"format":"zefLearn/1","name":"Gr\u00fc\u00dfe\u000a\ud83d\ude00)"
            "\x7f"
            R"(","version":"","dimension":16,"hidden":0,"steps":3,"learning_rate":0.1,"l2":1E-06,)"
            R"("classes":["a","b/\"c\""],"weights":{"a":{"0":2.0,"3":1E+20,"4":1E-06,"16":-0.333333333333333},)"
            R"("b/\"c\"":{}}})");
}

TEST(ModelFiles, JsonMemberOrderAndTypesSeenByJq) {
  ZEF_REQUIRE_TOOLS("jq");
  zef::test::TTempDir dir;
  for (int32_t hidden : {0, 2}) {
    auto m = Trained(32, hidden);
    zef::test::WriteText(dir.File("m.json"), m->ToJson());
    // keys_unsorted keeps the order of the file, where keys would sort it. The types are listed in
    // that same order, while unique reduces the members of weights and classes to one type each.
    const auto r = zef::test::RunProgram(
        {"jq", "-c", "[keys_unsorted, [.[] | type], ([.weights[] | type] | unique), ([.classes[] | type] | unique)]",
         dir.File("m.json")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    if (hidden) {
      EXPECT_EQ(r.Output,
                R"([["format","name","version","dimension","hidden","steps","learning_rate","l2","classes","b1","w1",)"
                R"("weights"],["string","string","string","number","number","number","number","number","array","array",)"
                R"("object","object"],["object"],["string"]])"
                "\n");
      // The row keys are compared as numbers because as text "10" would sort before "2". The last
      // value is the length of b1, which must equal the two hidden neurons.
      const auto rows = zef::test::RunProgram({"jq", "-c", "[.w1 | keys_unsorted[] | tonumber] as $k | [$k == ($k | sort), "
                                               "([.w1[][] | type] | unique), (.b1 | length)]",
                                               dir.File("m.json")});
      EXPECT_EQ(rows.Output, "[true,[\"number\"],2]\n");
    } else {
      // Without a hidden layer b1 and w1 are left out entirely, while "hidden" is still written,
      // as 0.
      EXPECT_EQ(r.Output,
                R"([["format","name","version","dimension","hidden","steps","learning_rate","l2","classes","weights"],)"
                R"(["string","string","string","number","number","number","number","number","array","object"],)"
                R"(["object"],["string"]])"
                "\n");
    }
  }
}

TEST(ModelFiles, JsonRoundTripRoundsHiddenLayer) {
  TzlClassifier m(16, 2);
  // 1/64 and 3/64 are exact ties at five places: they round to even (0.01562, 0.04688).
  m.LoadFromJson(R"({"format":"zefLearn/1","dimension":16,"hidden":2,"classes":["a"],"b1":[0.015625,0.046875],)"
                 R"("w1":{"3":[0.123456789,-2.5e-6]},"weights":{"a":{"0":0.12345678901234567,"2":-7}}})");
  const std::string json = m.ToJson();
  // Five places turn 0.123456789 into 0.12346. The value -2.5e-6 rounds to zero and is written as
  // 0.0 without a minus sign.
  EXPECT_NE(json.find(R"("b1":[0.01562,0.04688],"w1":{"3":[0.12346,0.0]})"), std::string::npos) << json;
  TzlClassifier back(16, 0);
  back.LoadFromJson(json);
  EXPECT_EQ(back.B1(), (std::vector<float>{0.01562f, 0.04688f}));
  // Row 3 with two neurons per input starts at 3 * 2 = 6.
  EXPECT_EQ(back.W1()[6], 0.12346f);
  EXPECT_EQ(back.W1()[7], 0.0f);
  // Output weights keep 15 significant digits instead of five places: the text holds
  // 0.123456789012346, about 3e-16 away from the original.
  EXPECT_NEAR(back.Weights()[0], 0.12345678901234567, 1e-15);
  EXPECT_EQ(back.Weights()[2], -7);
  // Rounding happens once: values already rounded give the same text again, so repeated saving
  // does not drift.
  EXPECT_EQ(back.ToJson(), json);

  for (int32_t hidden : {0, 4}) {
    auto t = Trained(64, hidden);
    TzlClassifier r(16, 0);
    r.LoadFromJson(t->ToJson());
    // Fifteen significant digits give a relative error of at most 5e-15, so the limit scales with
    // the weight, and a zero weight must come back as exactly zero.
    for (size_t i = 0; i < t->Weights().size(); ++i)
      EXPECT_LE(std::abs(r.Weights()[i] - t->Weights()[i]), 1e-14 * std::abs(t->Weights()[i])) << i;
    // The limit is half a unit of the fifth place, plus a little for float precision.
    for (size_t i = 0; i < t->W1().size(); ++i) EXPECT_NEAR(r.W1()[i], t->W1()[i], 0.5e-5 + 1e-7) << i;
    EXPECT_EQ(r.ClassNames(), t->ClassNames());
    EXPECT_EQ(r.Steps(), t->Steps());
    EXPECT_EQ(r.Name(), t->Name());
  }
}

TEST(ModelFiles, DamagedBinaryFiles) {
  // The largest accepted dimension. One more is refused as a dimension, while big itself gets past
  // that check and fails only once the class or neuron count makes the weights too many.
  const int32_t big = 1 << 24;
  // Most files end right after the damaged field, so the expected message also shows that the
  // value is checked before anything more is read; otherwise the result would be "EReadError".
  // With dimension 16 a class row holds 17 weights, so 17 entries are the maximum and 18 are
  // refused. An entry index is not checked that way: 2^31 - 1 is accepted and only the missing
  // value fails.
  struct {
    const char* what;
    TBytes bytes;
    const char* message;
  } cases[] = {
      {"magic", TFile().Head("ZLM3", 16, 0).B, "zefLearn: keine Modelldatei (Kennung)."},
      {"dimension 15", TFile().Head("ZLM1", 15, 0).B, "zefLearn: Modelldatei beschädigt (Dimension)."},
      {"dimension 2^24+1", TFile().Head("ZLM1", big + 1, 0).B, "zefLearn: Modelldatei beschädigt (Dimension)."},
      {"10001 classes", TFile().Head("ZLM1", 16, 10001).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"-1 classes", TFile().Head("ZLM1", 16, -1).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      // 2^24 inputs and 10,000 classes would be 1.3 TB of weights.
      {"weight limit", TFile().Head("ZLM1", big, 10000).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"text -1", TFile().Magic("ZLM1").I32(16).I32(0).I64(0).F64(0).F64(0).I32(-1).B,
       "zefLearn: Modelldatei beschädigt (Text)."},
      {"text 1 MiB + 1", TFile().Magic("ZLM1").I32(16).I32(0).I64(0).F64(0).F64(0).Text("").I32((1 << 20) + 1).B,
       "zefLearn: Modelldatei beschädigt (Text)."},
      {"hidden 0", TFile().Head("ZLM2", 16, 0).I32(0).B, "zefLearn: Modelldatei beschädigt (Neuronen)."},
      {"hidden 1025", TFile().Head("ZLM2", 16, 0).I32(1025).B, "zefLearn: Modelldatei beschädigt (Neuronen)."},
      {"hidden layer limit", TFile().Head("ZLM2", big, 0).I32(1024).B, "zefLearn: Modelldatei beschädigt (Neuronen)."},
      {"row count", TFile().Head("ZLM2", 16, 0).I32(1).F32(0).I32(17).B, "zefLearn: Modelldatei beschädigt (Schicht 1)."},
      {"row index", TFile().Head("ZLM2", 16, 0).I32(1).F32(0).I32(1).I32(16).B,
       "zefLearn: Modelldatei beschädigt (Schicht 1, Zeile)."},
      {"row index -1", TFile().Head("ZLM2", 16, 0).I32(1).F32(0).I32(1).I32(-1).B,
       "zefLearn: Modelldatei beschädigt (Schicht 1, Zeile)."},
      {"entries S+1", TFile().Head("ZLM1", 16, 1).Text("a").I32(18).B, "zefLearn: Modelldatei beschädigt (Gewichte)."},
      {"entries -1", TFile().Head("ZLM1", 16, 1).Text("a").I32(-1).B, "zefLearn: Modelldatei beschädigt (Gewichte)."},
      {"empty class name", TFile().Head("ZLM1", 16, 1).Text("").I32(0).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"repeated class", TFile().Head("ZLM1", 16, 2).Text("a").I32(0).Text("a").I32(1).I32(0).F64(5).B,
       "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"names equal once decoded", TFile().Head("ZLM1", 16, 2).Text("a\xFF").I32(0).Text("a\xFE").I32(0).B,
       "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"short entry", TFile().Head("ZLM1", 16, 1).Text("a").I32(1).I32(0).B, "EReadError"},
      // The 32-bit wrap points: 2^31 - 1 and -2^31 in every count and size.
      {"dimension 2^31-1", TFile().Head("ZLM1", INT32_MAX, 0).B, "zefLearn: Modelldatei beschädigt (Dimension)."},
      {"dimension -2^31", TFile().Head("ZLM1", INT32_MIN, 0).B, "zefLearn: Modelldatei beschädigt (Dimension)."},
      {"classes 2^31-1", TFile().Head("ZLM1", 16, INT32_MAX).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"classes -2^31", TFile().Head("ZLM1", 16, INT32_MIN).B, "zefLearn: Modelldatei beschädigt (Klassen)."},
      {"text 2^31-1", TFile().Magic("ZLM1").I32(16).I32(0).I64(0).F64(0).F64(0).I32(INT32_MAX).B,
       "zefLearn: Modelldatei beschädigt (Text)."},
      {"text -2^31", TFile().Magic("ZLM1").I32(16).I32(0).I64(0).F64(0).F64(0).I32(INT32_MIN).B,
       "zefLearn: Modelldatei beschädigt (Text)."},
      {"hidden 2^31-1", TFile().Head("ZLM2", 16, 0).I32(INT32_MAX).B, "zefLearn: Modelldatei beschädigt (Neuronen)."},
      {"hidden -2^31", TFile().Head("ZLM2", 16, 0).I32(INT32_MIN).B, "zefLearn: Modelldatei beschädigt (Neuronen)."},
      {"row count 2^31-1", TFile().Head("ZLM2", 16, 0).I32(1).F32(0).I32(INT32_MAX).B,
       "zefLearn: Modelldatei beschädigt (Schicht 1)."},
      {"row index 2^31-1", TFile().Head("ZLM2", 16, 0).I32(1).F32(0).I32(1).I32(INT32_MAX).B,
       "zefLearn: Modelldatei beschädigt (Schicht 1, Zeile)."},
      {"entries 2^31-1", TFile().Head("ZLM1", 16, 1).Text("a").I32(INT32_MAX).B, "zefLearn: Modelldatei beschädigt (Gewichte)."},
      {"entries -2^31", TFile().Head("ZLM1", 16, 1).Text("a").I32(INT32_MIN).B, "zefLearn: Modelldatei beschädigt (Gewichte)."},
      {"entry index 2^31-1 then short", TFile().Head("ZLM1", 16, 1).Text("a").I32(1).I32(INT32_MAX).B, "EReadError"},
  };
  // One model serves all cases, with a hidden layer and trained weights, so that any partial
  // overwrite would change its bytes. Loading must therefore leave the model alone until the whole
  // file has been read, even when the fault comes as late as the second class.
  auto m = Trained(64, 2);
  const TBytes before = m->SaveToBytes();
  for (const auto& c : cases) {
    EXPECT_EQ(LoadError(*m, c.bytes), c.message) << c.what;
    EXPECT_EQ(m->SaveToBytes(), before) << c.what << ": the model must stay as it was";
  }
  // An entry index equal to S is read and skipped.
  TzlClassifier ok(16, 0);
  // Index 17 comes first on purpose: its eight value bytes must be consumed although the value is
  // dropped, or the next entry would be read from the wrong place. Index 16 is the bias, the last
  // valid position.
  ok.LoadFromBytes(TFile().Head("ZLM1", 16, 1).Text("a").I32(2).I32(17).F64(9).I32(16).F64(0.5).B);
  EXPECT_EQ(ok.Weights().size(), 17u);
  EXPECT_EQ(ok.Weights()[16], 0.5);
}

// Cuts the file at each length from 0 to one byte short of complete. Counts and lengths precede
// their data, so a shortened file lacks something it announced. Which error appears does not
// matter here, only that there is one and that the probe model keeps its state.
TEST(ModelFiles, EveryTruncationFails) {
  for (int32_t hidden : {0, 2}) {
    auto m = Trained(32, hidden);
    const TBytes b = m->SaveToBytes();
    TzlClassifier probe(16, 0);
    const TBytes probeBytes = probe.SaveToBytes();
    for (size_t n = 0; n < b.size(); ++n) {
      const std::string e = LoadError(probe, TBytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)));
      ASSERT_FALSE(e.empty()) << "prefix " << n;
      ASSERT_EQ(probe.SaveToBytes(), probeBytes) << "prefix " << n;
    }
  }
}

TEST(ModelFiles, JsonEdgeCases) {
  // An empty error means that the load must succeed with the dimension and neuron count given;
  // otherwise those two are unused. The number after "zefLearn/" is not compared. An unusable
  // dimension (8, 1e30) falls back to 65536, whereas the neuron count is limited to 0 to 1024.
  // Unusable w1 keys and rows that are no arrays are ignored, but a wrong type inside an array
  // raises.
  struct {
    const char* json;
    const char* error;
    int32_t dimension, hidden;
  } cases[] = {
      {"{}", "zefLearn: Modell-JSON ohne Formatkennung.", 0, 0},
      {R"({"format":"zefPdf/1"})", "zefLearn: Modell-JSON ohne Formatkennung.", 0, 0},
      {R"({"format":null})", "zefLearn: Modell-JSON ohne Formatkennung.", 0, 0},
      {"[]", "zefLearn: Modell-JSON ungültig.", 0, 0},
      {"", "zefLearn: Modell-JSON ungültig.", 0, 0},
      {R"({"format":"zefLearn/1",})", "zefLearn: Modell-JSON ungültig.", 0, 0},
      {R"({"format":"zefLearn/1","dimension":2147483647,"hidden":1024})", "zefLearn: Modell-JSON ungültig.", 0, 0},
      {R"({"format":"zefLearn/1","dimension":100000000,"classes":["a","b","c"]})", "zefLearn: Modell-JSON ungültig.", 0, 0},
      {R"({"format":"zefLearn/1","dimension":16,"hidden":2,"b1":[1,"x"]})", "EInvalidCast", 0, 0},
      {R"({"format":"zefLearn/1","dimension":16,"hidden":2,"w1":{"3":[null]}})", "EInvalidCast", 0, 0},
      {R"({"format":"zefLearn/7"})", "", 65536, 0},
      {R"({"format":"zefLearn/1","dimension":8,"hidden":4096})", "", 65536, 1024},
      {R"({"format":"zefLearn/1","dimension":"300","hidden":-3})", "", 300, 0},
      {R"({"format":"zefLearn/1","dimension":1e30,"hidden":null})", "", 65536, 0},
      {R"({"format":"zefLearn/1","dimension":16,"hidden":2,"w1":{"70000":[1,2],"x":[1],"-1":[1],"2":"no"}})", "", 16, 2},
  };
  for (const auto& c : cases) {
    // A fresh model for each case, with a dimension that no successful case expects: 32 afterwards
    // means that the failed load changed nothing.
    TzlClassifier m(32, 0);
    EXPECT_EQ(JsonError(m, c.json), c.error) << c.json;
    if (*c.error) {
      EXPECT_EQ(m.Dimension(), 32) << c.json;
      continue;
    }
    EXPECT_EQ(m.Dimension(), c.dimension) << c.json;
    EXPECT_EQ(m.Hidden(), c.hidden) << c.json;
  }
  // Missing and null members take their defaults; leniently read otherwise.
  TzlClassifier m(32, 0);
  // The format member stands last because the order of members must not matter.
  m.LoadFromJson(R"({"version":"v9","learning_rate":null,"l2":"0.5","steps":12,"name":null,)"
                 R"("classes":["a","","a",3,null,"b","c"],"weights":{"b":{"0":1.5,"1":"x","65537":2},"a":7,"x":{"0":1},)"
                 R"("b":{"0":9}},"format":"zefLearn/1"})");
  EXPECT_EQ(m.Version(), "v9");
  EXPECT_EQ(m.Name(), "");
  EXPECT_EQ(m.LearningRate(), 0.1);
  EXPECT_EQ(m.L2(), 0.5);
  EXPECT_EQ(m.Steps(), 12);
  // The empty name, the second "a" and null are dropped, and the number 3 becomes text. Class "b"
  // therefore has position 2, which the weight offsets below use.
  EXPECT_EQ(m.ClassNames(), (std::vector<std::string>{"a", "3", "b", "c"}));
  // The default dimension of 65536 plus the bias. The key "65537" above is thus the first index
  // outside the row and is ignored.
  const size_t s = 65537;
  EXPECT_EQ(m.Weights()[2 * s + 0], 1.5);  // the first "b" member counts
  EXPECT_EQ(m.Weights()[2 * s + 1], 0);
  // Just one weight may be set: the text value, the index outside the row, the number given for
  // "a", the unknown class "x" and the second "b" must leave no trace.
  EXPECT_EQ(std::count_if(m.Weights().begin(), m.Weights().end(), [](double w) { return w != 0; }), 1);
  // Deep nesting is refused, not recursed into.
  EXPECT_EQ(JsonError(m, std::string(100000, '[') + std::string(100000, ']')), "zefLearn: Modell-JSON ungültig.");
}

}  // namespace
