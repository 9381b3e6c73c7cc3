// The learning store: schema, encryption, upserts, examples and replay, shared files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "learn/zefLearn.Model.h"
#include "libs/learn/zefLearn.Store.h"
#include "tests/learn/LearnStoreSupport.h"
#include "tests/learn/LearnTestSupport.h"

using zef::test::TRawDb;
using zef::test::TTempDir;

namespace {

// The value mixes an apostrophe, a space and a double quote. Its first part, geh'eim, also serves
// as a near miss among the rejected passwords.
constexpr const char* kKey = "geh'eim \"x";  // a quote would break a spliced PRAGMA key

// Returns the message of the failed Open, or an empty string when Open succeeds. A password
// accepted by mistake thus fails the caller's check of the message prefix. It also checks that a
// failed Open doesn't leave the store marked as open.
std::string OpenError(const std::string& AFile, const std::string& APassword) {
  TzlStore s(AFile, APassword);
  try {
    s.Open();
  } catch (const EzlError& e) {
    EXPECT_FALSE(s.IsOpen());
    return e.Message();
  }
  return "";
}

// Cycles through three words while the amount keeps growing: Feats(4) gives wort1 with 1 and
// betrag with 1.0. Feats(0) and Feats(3) share wort0 but differ in betrag, 0 against 0.75.
std::vector<TzlFeature> Feats(int i) {
  return {ZlFeature("wort" + std::to_string(i % 3), 1), ZlFeature("betrag", 0.25 * i)};
}

// SQL text literal for the shell: quotes doubled.
std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("''") : std::string(1, c);
  return r + "'";
}

}  // namespace

TEST(LearnStore, NewStoreInMissingFolderHasSchemaAndMetaRowsAndKeepsThemOnReopen) {
  TTempDir dir;
  const std::string file = dir.File("a/b/lernen.db");
  std::string created;
  {
    // The block destroys this store before the file is opened again, so the later checks read what
    // was really written to disk.
    TzlStore s(file, kKey);
    s.Open();
    s.Open();  // already open: nothing happens
    EXPECT_EQ(s.GetMeta("schema", "-"), "1");
    EXPECT_EQ(s.GetMeta("format", "-"), "zefLearn/1");
    // The creation stamp has the form 2026-03-04T05:06:07.089Z, which makes 24 characters
    // including the closing Z.
    created = s.GetMeta("angelegt", "");
    TDateTime t;
    EXPECT_EQ(created.size(), 24u);
    EXPECT_EQ(created.back(), 'Z');
    EXPECT_TRUE(TryISO8601ToDate(created, t)) << created;
    EXPECT_EQ(s.GetMeta("fehlt", "vorgabe"), "vorgabe");
  }
  TzlStore s(file, kKey);
  s.Open();
  // An unchanged stamp shows that opening an existing file doesn't write the meta rows anew.
  EXPECT_EQ(s.GetMeta("angelegt", ""), created);
  TRawDb raw(file, kKey);
  // The inner query sorts before group_concat joins the names, and the filter drops SQLite's
  // internal objects. Any new table or index changes this list.
  EXPECT_EQ(raw.Scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE name NOT LIKE "
                       "'sqlite_%' ORDER BY name)"),
            "beispiele,dokumente,ix_beispiele_modell,meta,modelle,statistik");
  // The three rows are schema, format and angelegt. Asking for the missing key fehlt above
  // returned the default without inserting a row.
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM meta"), "3");
}

TEST(LearnStore, WrongOrMissingPasswordAndNonDatabaseFailToOpen) {
  TTempDir dir;
  const std::string file = dir.File("lernen.db");
  // The temporary store creates the encrypted file and is destroyed at the end of the statement,
  // before the failing attempts begin.
  TzlStore(file, kKey).Open();
  const std::string junk = dir.File("kein.db");
  zef::test::WriteText(junk, std::string(4096, 'x'));
  // The cases cover a wrong key, no key, and the real key cut off before its space, then a file of
  // 4096 x characters opened without and with a key.
  for (const auto& [f, pw] : std::vector<std::pair<std::string, std::string>>{
           {file, "falsch"}, {file, ""}, {file, "geh'eim"}, {junk, ""}, {junk, "x"}}) {
    const std::string msg = OpenError(f, pw);
    EXPECT_TRUE(StartsStr("zefLearn: Ablage kann nicht geöffnet werden (", msg)) << pw << ": " << msg;
    EXPECT_TRUE(EndsStr(")", msg));
  }
  // The right key still opens it, and a failed store object may try again.
  TzlStore wrong(file, "falsch");
  EXPECT_THROW(wrong.Open(), EzlError);
  EXPECT_THROW(wrong.Open(), EzlError);
  TzlStore right(file, kKey);
  EXPECT_NO_THROW(right.Open());
}

TEST(LearnStore, EncryptedFileHasNoHeaderInClearAndSqlcipherShellAgrees) {
  ZEF_REQUIRE_TOOLS("sqlcipher");
  TTempDir dir;
  const std::string enc = dir.File("enc.db"), plain = dir.File("plain.db");
  {
    // Both stores are destroyed at the end of this block, before the files are read as raw bytes
    // and opened by the shell.
    TzlStore s(enc, kKey);
    s.Open();
    s.PutDocument("vorlage", "k", zef::test::ToBytes("Vertraulich"));
    TzlStore p(plain, "");
    p.Open();
  }
  TBytes head = ReadAllBytes(enc);
  ASSERT_GE(head.size(), 16u);
  // The explicit length 16 keeps the zero byte that ends the SQLite header; without it the literal
  // would stop at 15 characters and the comparison could never be equal.
  EXPECT_NE(std::string(head.begin(), head.begin() + 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(zef::test::ToString(head).find("Vertraulich"), std::string::npos);
  EXPECT_TRUE(TzlStore::LooksEncrypted(enc));
  EXPECT_FALSE(TzlStore::LooksEncrypted(plain));

  const std::string q =
      "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name; SELECT schluessel FROM meta "
      "ORDER BY schluessel;";
  auto r = zef::test::RunProgram({"sqlcipher", "-batch", "-cmd", "PRAGMA key=" + Quoted(kKey) + ";", enc, q});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("beispiele\ndokumente\nix_beispiele_modell\nmeta\nmodelle\nstatistik\nangelegt\nformat\n"
                          "schema\n"),
            std::string::npos)
      << r.Output;
  r = zef::test::RunProgram({"sqlcipher", "-batch", "-cmd", "PRAGMA key='falsch';", enc, q});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Output.find("not a database"), std::string::npos) << r.Output;
  r = zef::test::RunProgram({"sqlcipher", "-batch", plain, "SELECT wert FROM meta WHERE schluessel='format';"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "zefLearn/1\n");
}

TEST(LearnStore, LooksEncryptedNeedsSixteenBytes) {
  TTempDir dir;
  // The test judges by length and header alone: 15 bytes are too few, 16 bytes that differ from
  // the header count as encrypted, and a missing file doesn't.
  zef::test::WriteText(dir.File("15"), std::string(15, 'x'));
  zef::test::WriteText(dir.File("16"), std::string(16, 'x'));
  zef::test::WriteText(dir.File("hdr"), std::string("SQLite format 3\0rest", 20));
  EXPECT_FALSE(TzlStore::LooksEncrypted(dir.File("15")));
  EXPECT_TRUE(TzlStore::LooksEncrypted(dir.File("16")));
  EXPECT_FALSE(TzlStore::LooksEncrypted(dir.File("hdr")));
  EXPECT_FALSE(TzlStore::LooksEncrypted(dir.File("fehlt")));
}

TEST(LearnStore, ModelsSaveLoadKeepBaseVersionAndDeleteWithExamplesAndStats) {
  TTempDir dir;
  TzlStore s(dir.File("m.db"), kKey);
  s.Open();
  EXPECT_EQ(s.LoadModel("feld"), nullptr);
  TzlClassifier m(1024, 0);
  m.SetVersion("v1");
  m.Learn(Feats(1), "rechnung", 1);
  m.Learn(Feats(2), "gutschrift", 1);
  s.SaveModel(m, "feld", "basis-7");
  m.SetVersion("v2");
  m.Learn(Feats(3), "rechnung", 1);
  // An empty base version leaves the stored one alone, so basis-7 survives this second save while
  // the model data moves on to v2.
  s.SaveModel(m, "feld", "");
  EXPECT_EQ(s.ModelNames(), std::vector<std::string>{"feld"});
  EXPECT_EQ(s.BaseVersion("feld"), "basis-7");
  auto loaded = s.LoadModel("feld");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Version(), "v2");
  // Each of the three Learn calls counted as one step, and the count is saved with the model.
  EXPECT_EQ(loaded->Steps(), 3);
  EXPECT_EQ(loaded->Dimension(), 1024);
  EXPECT_EQ(loaded->Predict(Feats(3)).Best, m.Predict(Feats(3)).Best);

  s.AddExample("feld", m, ZlExample(Feats(1), "rechnung", 1, "test"));
  // No model is saved under andere, yet it can hold examples. Deleting feld must leave them in
  // place.
  s.AddExample("andere", m, ZlExample(Feats(1), "rechnung", 1, "test"));
  s.NotePrediction("feld", "rechnung", false);
  s.DeleteModel("unbekannt");
  EXPECT_TRUE(s.HasModel("feld"));
  s.DeleteModel("feld");
  EXPECT_FALSE(s.HasModel("feld"));
  EXPECT_EQ(s.ExampleCount("feld"), 0);
  EXPECT_TRUE(s.Stats("feld").empty());
  EXPECT_EQ(s.ExampleCount("andere"), 1);
}

TEST(LearnStore, OversizedOrDamagedModelDataIsRefused) {
  TTempDir dir;
  const std::string file = dir.File("m.db");
  TzlStore s(file, "");
  s.Open();
  TzlClassifier m(64, 0);
  m.Learn(Feats(1), "a", 1);
  s.SaveModel(m, "feld", "");
  s.SetMaxModelBytes(8);
  try {
    s.LoadModel("feld");
    ADD_FAILURE() << "oversized model loaded";
  } catch (const EzlError& e) {
    EXPECT_TRUE(StartsStr("zefLearn: Modelldaten zu groß (", e.Message())) << e.Message();
  }
  s.SetMaxModelBytes(TzlStore::kDefaultMaxModelBytes);
  // The raw connection changes the row while the store stays open, so LoadModel has to read the
  // file again to notice the damage.
  TRawDb(file, "").Scalar("UPDATE modelle SET gewichte = X'5A4C4D31FFFFFFFF'");
  EXPECT_ANY_THROW(s.LoadModel("feld"));
  // An empty blob counts as no model and gives nullptr, whereas damaged data throws.
  TRawDb(file, "").Scalar("UPDATE modelle SET gewichte = X''");
  EXPECT_EQ(s.LoadModel("feld"), nullptr);
}

TEST(LearnStore, UpsertsCountVersionsAndStatistics) {
  TTempDir dir;
  const std::string file = dir.File("u.db");
  TzlStore s(file, kKey);
  s.Open();
  for (const char* d : {"eins", "zwei", "drei"}) s.PutDocument("vorlage", "lieferant", zef::test::ToBytes(d));
  // An empty document is still a document: GetDocument returns true with no bytes, while a missing
  // key returns false.
  s.PutDocument("vorlage", "leer", {});
  TBytes data;
  ASSERT_TRUE(s.GetDocument("vorlage", "lieferant", data));
  EXPECT_EQ(zef::test::ToString(data), "drei");
  ASSERT_TRUE(s.GetDocument("vorlage", "leer", data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(s.GetDocument("vorlage", "fehlt", data));
  EXPECT_EQ(s.ListDocuments("vorlage"), (std::vector<std::string>{"leer", "lieferant"}));
  s.DeleteDocument("vorlage", "leer");
  EXPECT_EQ(s.ListDocuments("vorlage"), std::vector<std::string>{"lieferant"});

  // A corrected prediction counts in both columns, so these three calls give 3 predictions and 1
  // correction.
  for (bool corrected : {false, true, false}) s.NotePrediction("feld", "rechnung", corrected);
  s.NotePrediction("feld", "brief", false);
  auto st = s.Stats("feld");
  // Rows come sorted by class name: brief is at index 0 although rechnung was noted first.
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[1].ClassName, "rechnung");
  EXPECT_EQ(st[1].Predictions, 3);
  EXPECT_EQ(st[1].Corrections, 1);
  EXPECT_EQ(st[0].Predictions, 1);

  s.SetMeta("basis", "1");
  s.SetMeta("basis", "2");
  EXPECT_EQ(s.GetMeta("basis", ""), "2");
  s.Close();
  TRawDb raw(file, kKey);
  // Three puts under one key leave one row whose version has risen to 3.
  EXPECT_EQ(raw.Scalar("SELECT version FROM dokumente WHERE schluessel = 'lieferant'"), "3");
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM meta WHERE schluessel = 'basis'"), "1");
}

TEST(LearnStore, FeatureTextAndNumberText) {
  struct {
    double v;
    // The text keeps 15 significant digits, so 0.1 + 0.2, which is slightly above 0.3 as a double,
    // prints as 0.3. Exponents appear at 1e15 and at 1e-6, but not yet at 0.00001.
    const char* text;
  } const numbers[] = {{1, "1"},         {0.5, "0.5"},           {-2.25, "-2.25"},  {0.00001, "0.00001"},
                       {1e-6, "1E-6"},   {1e15, "1E15"},         {123456789012345, "123456789012345"},
                       {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}};
  for (const auto& n : numbers) EXPECT_EQ(ZlFloatText(n.v), n.text) << n.v;

  std::vector<TzlHashedFeature> f{{12, 1}, {407, 0.5}, {3, 1e-6}};
  EXPECT_EQ(ZlHashedToText(f), "12=1 407=0.5 3=1E-6");
  // Extra spaces are skipped, and an index without a value gets the value 1. A bad index becomes
  // 0, but a bad value throws, as the 4=zwei case shows.
  auto back = ZlHashedFromText("12  407=0.5 x=2 5=1E-6 ");
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].Index, 12);
  EXPECT_EQ(back[0].Value, 1.0);
  EXPECT_EQ(back[1].Index, 407);
  EXPECT_EQ(back[1].Value, 0.5);
  EXPECT_EQ(back[2].Index, 0);  // no integer
  EXPECT_EQ(back[3].Value, 1e-6);
  EXPECT_THROW(ZlHashedFromText("4=zwei"), EConvertError);

  int32_t y, mo, d, h, mi, sec, ms;
  TDateTime t;
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 4, 5, 6, 7, 89, t));
  EXPECT_EQ(ZlTimeStamp(t), "2026-03-04T05:06:07.089Z");
  DecodeDateTime(t, y, mo, d, h, mi, sec, ms);
  EXPECT_EQ(ms, 89);
}

TEST(LearnStore, ExamplesReadOldestFirstAndReplayRestoresTheRate) {
  TTempDir dir;
  const std::string file = dir.File("e.db");
  TzlStore s(file, "");
  s.Open();
  s.SetInstallation("inst-1");
  TzlClassifier m(4096, 0);
  m.SetLearningRate(0.2);
  // With no examples stored, Replay returns 0 and takes no step, whatever the number of epochs.
  EXPECT_EQ(s.Replay("feld", m, 3), 0);
  EXPECT_EQ(m.Steps(), 0);
  for (int i = 0; i < 5; ++i) s.AddExample("feld", m, ZlExample(Feats(i), i % 2 ? "a" : "b", 1, "q" + std::to_string(i)));
  EXPECT_EQ(m.Steps(), 0);  // storing does not teach
  EXPECT_EQ(s.ExampleCount("feld"), 5);
  auto two = s.Examples("feld", 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].Source, "q0");
  EXPECT_EQ(two[1].Source, "q1");
  EXPECT_EQ(two[0].Installation, "inst-1");
  EXPECT_EQ(two[0].Features[0].Index, ZlHashFeature("wort0", 4096));
  // TDateTime counts days from the end of 1899, so 40000 lies in 2009. A time that failed to parse
  // would be 0.
  EXPECT_GT(two[0].Time, 40000.0);
  // A limit of 0 means no limit.
  EXPECT_EQ(s.Examples("feld", 0).size(), 5u);

  s.ClearExamples("feld");
  for (int i = 0; i < 3; ++i) s.AddExample("feld", m, ZlExample(Feats(i), i % 2 ? "a" : "b", 1, ""));
  // The result is the number of examples, not of steps: 3 examples over 2 epochs return 3 and add
  // 6 steps.
  EXPECT_EQ(s.Replay("feld", m, 2), 3);
  EXPECT_EQ(m.Steps(), 6);
  EXPECT_EQ(m.LearningRate(), 0.2);
  EXPECT_EQ(s.Replay("feld", m, 0), 3);  // at least one epoch
  EXPECT_EQ(m.Steps(), 9);

  // A damaged feature text fails the replay before any step; the model stays usable.
  TRawDb(file, "").Scalar("UPDATE beispiele SET merkmale = '5=abc' WHERE id = (SELECT MAX(id) FROM beispiele)");
  // Only the newest example is damaged, yet the two good ones before it add no step, so all texts
  // must be parsed before training starts.
  EXPECT_THROW(s.Replay("feld", m, 1), EConvertError);
  EXPECT_EQ(m.Steps(), 9);
  EXPECT_EQ(m.LearningRate(), 0.2);
  EXPECT_FALSE(m.Predict(Feats(1)).Best.empty());
  TRawDb(file, "").Scalar("UPDATE beispiele SET zeit = 'gestern'");
  // An unreadable time gives 0 instead of an error. The limit of 1 stops at the oldest example,
  // before the damaged feature text.
  EXPECT_EQ(s.Examples("feld", 1)[0].Time, 0.0);
}

TEST(LearnStore, TwoStoresOnOneFileInTwoThreadsLoseNoUpdate) {
  // 2,000 commits: in memory-backed /dev/shm when there is one, so that the test measures
  // locking rather than the disk's flushes.
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/zefpdf-test-XXXXXX" : "";
  std::unique_ptr<TTempDir> fallback;
  std::string folder;
  // mkdtemp replaces the X characters in place, hence the writable string. If it fails, the
  // ordinary temporary folder takes over.
  if (!base.empty() && ::mkdtemp(base.data())) {
    folder = base;
  } else {
    fallback = std::make_unique<TTempDir>();
    folder = fallback->Path();
  }
  struct TRemove {
    std::string P;
    // Runs on every way out of the test. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    ~TRemove() {
      std::error_code ec;
      std::filesystem::remove_all(P, ec);
    }
  } remove{folder};
  const std::string file = folder + "/geteilt.db";
  // Creates the schema before the threads start, so they compete only over updates.
  TzlStore(file, kKey).Open();
  constexpr int kPuts = 1000;
  std::atomic<int> failures{0};
  std::string firstError;
  auto work = [&](int who) {
    // An exception that left the thread function would end the whole process, so it is counted and
    // reported after the join.
    try {
      TzlStore s(file, kKey);
      s.Open();
      for (int i = 0; i < kPuts; ++i) s.PutDocument("zaehler", "gemeinsam", zef::test::ToBytes(std::to_string(who)));
    } catch (const std::exception& e) {
      // Only the thread that raises the counter from 0 writes the text, so the two never write it
      // at once. It is read after both joins.
      if (failures++ == 0) firstError = e.what();
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0) << firstError;
  // Every put raises the version by one, so 2 times 1000 puts must end at 2000; a lost update
  // would leave a lower number.
  EXPECT_EQ(TRawDb(file, kKey).Scalar("SELECT version FROM dokumente"), std::to_string(2 * kPuts));
}
