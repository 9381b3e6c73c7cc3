// The learning library bound at run time: the binding's refusals, then stores and models through
// the real library.
#include <gtest/gtest.h>

#include <filesystem>

#include "learn/zefLearn.Client.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using zef::learn::detail::ResetBindingForTests;
using zef::test::TTempDir;

namespace {

// Leaves the real library bound for the next test, whatever this one bound.
class LearnClient : public ::testing::Test {
 protected:
  void TearDown() override { ResetBindingForTests(ZEF_LEARN_LIBRARY); }
};

TEST_F(LearnClient, BindingRefusesMissingIncompatibleAndIncompleteLibraries) {
  TTempDir dir;
  const std::string missing = dir.File("libzefLearn.so");
  struct TCase {
    std::string Path, Message;
  } cases[] = {
      {missing, "zefLearn: Bibliothek nicht gefunden: " + missing},
      {ZEF_ZL_STUB_ABI2, "zefLearn: Bibliothek hat ABI 2, erwartet 1"},
      {ZEF_ZL_STUB_NOEXPLAIN, "zefLearn: Funktion fehlt: zl_explain"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    ResetBindingForTests(c.Path);
    std::string error;
    EXPECT_FALSE(ZlBindLibrary(error));
    EXPECT_EQ(error, c.Message);
    EXPECT_EQ(ZlLastError(), c.Message);
    try {
      TzlRemoteStore store(dir.File("x.learn"), "", "");
      ADD_FAILURE() << "store opened without a library";
    } catch (const EzlError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // One attempt per run: the file that appears later is not looked at.
  ResetBindingForTests(missing);
  std::string error;
  EXPECT_FALSE(ZlBindLibrary(error));
  std::filesystem::copy_file(ZEF_LEARN_LIBRARY, missing);
  EXPECT_FALSE(ZlBindLibrary(error));
  EXPECT_EQ(error, "zefLearn: Bibliothek nicht gefunden: " + missing);
}

TEST_F(LearnClient, RefusedLibrariesAreUnloaded) {
  // A refused library must not stay mapped: its code would otherwise remain reachable.
  for (const char* path : {ZEF_ZL_STUB_ABI2, ZEF_ZL_STUB_NOEXPLAIN}) {
    ResetBindingForTests(path);
    std::string error;
    ASSERT_FALSE(ZlBindLibrary(error));
    EXPECT_EQ(zef::test::ReadText("/proc/self/maps").find(std::filesystem::path(path).filename().string()),
              std::string::npos)
        << path;
  }
}

TEST_F(LearnClient, StoreAndModelThroughTheLibrary) {
  ResetBindingForTests(ZEF_LEARN_LIBRARY);
  TTempDir dir;
  TzlRemoteStore store(dir.File("s.learn"), "pw", "inst-1");
  EXPECT_EQ(store.LoadModel("nie"), nullptr);
  EXPECT_EQ(store.ExampleCount("nie"), 0);

  auto model = store.NewModel("m", 1024, 0);
  EXPECT_EQ(model->Hidden(), 0);
  EXPECT_FALSE(model->Ready());
  const std::vector<TzlFeature> a{{"farbe:rot", 1}, {"größe", 0.5}}, b{{"farbe:blau", 1}};
  for (int i = 0; i < 12; ++i) {
    model->Learn(a, "äpfel", 1, "test");
    model->Learn(b, "birnen", 1, "test");
  }
  EXPECT_TRUE(model->Ready());
  EXPECT_EQ(model->ClassNames(), (std::vector<std::string>{"äpfel", "birnen"}));
  EXPECT_EQ(model->Steps(), 24);
  // FAutoSave stored every example and saved the model.
  EXPECT_EQ(store.ExampleCount("m"), 24);
  const TzlPrediction p = model->Predict(a);
  EXPECT_EQ(p.Best, "äpfel");
  EXPECT_GT(p.Confidence, 0.6);
  ASSERT_EQ(p.Scores.size(), 2u);
  EXPECT_DOUBLE_EQ(p.Probability("äpfel"), p.Confidence);
  const auto why = model->Explain(a, "äpfel");
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(why.front().Key.rfind("farbe:rot", 0) == 0 || why.front().Key.rfind("größe", 0) == 0, true);
  EXPECT_TRUE(model->Explain(a, "unbekannt").empty());

  auto loaded = store.LoadModel("m");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Predict(b).Best, "birnen");
  auto copy = store.ModelFromJson("k", loaded->ToJson());
  EXPECT_EQ(copy->Predict(a).Best, "äpfel");
  auto fromBytes = store.ModelFromBytes("k", loaded->ToBytes());
  EXPECT_EQ(fromBytes->Predict(b).Best, "birnen");
  EXPECT_THROW(store.ModelFromBytes("k", {}), EzlError);
  EXPECT_THROW(store.ModelFromJson("k", "{kaputt"), EzlError);
  auto net = store.NewModel("n", 64, 8);
  EXPECT_EQ(net->Hidden(), 8);
  net->SetVersion("n/2");
  EXPECT_EQ(net->Version(), "n/2");

  // Replay learns every stored example again into a fresh model.
  auto fresh = store.NewModel("m", 1024, 0);
  EXPECT_EQ(store.Replay(*fresh, 2), 24);
  EXPECT_EQ(fresh->Predict(a).Best, "äpfel");

  store.SetMeta("leer", "");
  store.SetMeta("k", "wert");
  EXPECT_EQ(store.GetMeta("leer", "vorgabe"), "vorgabe");
  EXPECT_EQ(store.GetMeta("fehlt", "vorgabe"), "vorgabe");
  EXPECT_EQ(store.GetMeta("k", ""), "wert");

  TBytes data;
  store.PutDocument("vorlage", "b", zef::test::ToBytes("zwei"));
  store.PutDocument("vorlage", "a", {});
  EXPECT_TRUE(store.GetDocument("vorlage", "a", data));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(store.GetDocument("vorlage", "b", data));
  EXPECT_EQ(zef::test::ToString(data), "zwei");
  EXPECT_FALSE(store.GetDocument("vorlage", "c", data));
  EXPECT_EQ(store.ListDocuments("vorlage"), (std::vector<std::string>{"a", "b"}));
  store.DeleteDocument("vorlage", "a");
  EXPECT_EQ(store.ListDocuments("vorlage"), (std::vector<std::string>{"b"}));

  store.DeleteModel("m");
  EXPECT_EQ(store.LoadModel("m"), nullptr);
  EXPECT_EQ(store.ExampleCount("m"), 0);
}

TEST_F(LearnClient, LongBestClassNameLeavesBestEmpty) {
  ResetBindingForTests(ZEF_LEARN_LIBRARY);
  TTempDir dir;
  TzlRemoteStore store(dir.File("s.learn"), "", "");
  auto model = store.NewModel("m", 256, 0);
  model->FAutoSave = false;
  const std::string longName(300, 'x');
  model->Learn({{"f", 1}}, longName, 1, "");
  const TzlPrediction p = model->Predict({{"f", 1}});
  EXPECT_EQ(p.Best, "");
  EXPECT_GT(p.Confidence, 0);
  ASSERT_EQ(p.Scores.size(), 1u);
  EXPECT_EQ(p.Scores[0].ClassName, longName);
  EXPECT_EQ(store.ExampleCount("m"), 0);
}

TEST_F(LearnClient, WrongPasswordRaisesTheLibraryText) {
  ResetBindingForTests(ZEF_LEARN_LIBRARY);
  TTempDir dir;
  { TzlRemoteStore store(dir.File("s.learn"), "richtig", ""); }
  try {
    TzlRemoteStore store(dir.File("s.learn"), "falsch", "");
    ADD_FAILURE() << "opened with the wrong password";
  } catch (const EzlError& e) {
    EXPECT_NE(e.Message().find("zefLearn"), std::string::npos) << e.Message();
  }
}

}  // namespace
