// The application's learning service against the real learning library: the store's key and
// folder, setting aside unreadable stores, seeds and adopted bases, background learning and
// shutdown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "learn/zefLearn.Client.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RecognizeTestLayout.h"
#include "tests/common/TestPaths.h"

namespace zefPDFApp_Learn_test {

namespace fs = std::filesystem;
using namespace zef::app::detail;
using zef::test::TTempDir;

namespace {

// Loads the settings once for the process from a temporary configuration folder. Single tests then
// redirect FDir and FDataDir on this same object.
TzpSettings& Settings() {
  static TTempDir dir;
  static bool once = [] {
    ZpSetProgramArgs({"zefPDF", "--config=" + dir.Path()});
    ZpSettings();
    ZpSetProgramArgs({"zefPDF"});
    return true;
  }();
  (void)once;
  return ZpSettings();
}

// A small "zefLearn/1" model of the given version with one learned class per feature.
std::string SeedJson(const std::string& AVersion, int32_t ASteps = 4) {
  // The features alternate, so even steps teach seed:0 as b and odd steps seed:1 as a. Because b
  // comes first, class lists start with b, a, and the step count travels in the JSON; several
  // tests below calculate with both.
  TTempDir dir;
  TzlRemoteStore store(dir.File("seed.learn"), "", "");
  auto m = store.NewModel("seed", 4096, 0);
  m->FAutoSave = false;
  for (int32_t i = 0; i < ASteps; ++i) m->Learn({{"seed:" + std::to_string(i % 2), 1}}, i % 2 ? "a" : "b", 1, "");
  m->SetVersion(AVersion);
  return m->ToJson();
}

// Gives each test its own folders and seeds against the real library. LearnRestartForTests()
// closes the service's store, and the next call for a learner opens it again from whatever the
// folders and seeds hold by then. Most tests use this to imitate a new program start.
class LearnService : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
    TzpSettings& s = Settings();
    s.FDir = FDir.File("config");
    s.FDataDir = FDir.File("data");
    s.SetString("lernen.aktiv", "1");
    // The map is read at call time, so a test can change a seed and see the effect after a
    // restart.
    SetLearnSeedsForTests([this](const std::string& AName) {
      auto it = FSeeds.find(AName);
      return it == FSeeds.end() ? std::string() : it->second;
    });
    LearnRestartForTests();
  }
  void TearDown() override {
    // The restart comes first, so the service lets go of its store before seeds, grace period,
    // thread hook and library go back to their normal values.
    LearnRestartForTests();
    SetLearnSeedsForTests(nullptr);
    SetLearnGraceForTests(std::chrono::milliseconds(5000));
    SetLearnThreadHookForTests(nullptr);
    zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
  }
  // The store as another program would open it, after the service let go of it.
  std::unique_ptr<TzlRemoteStore> RawStore() {
    // The service has to close the file before a second store opens it. The next call for a
    // learner opens it there again, so the returned store should be gone by then.
    LearnRestartForTests();
    return std::make_unique<TzlRemoteStore>(ZpLearnFile(), ZpLearnStoreIdentity(), ZpInstallationId());
  }

  TTempDir FDir;
  std::map<std::string, std::string> FSeeds;
};

TEST_F(LearnService, StoreLivesInTheDataFolderUnderAKeyIndependentOfTheEnvironment) {
  // Nothing is on disk before this. The first request for a learner creates the folder, the store
  // and the installation identifier examined below.
  ASSERT_NE(ZpLearner("felder"), nullptr) << ZpLearnLastError();
  EXPECT_EQ(ZpLearnFile(), FDir.File("data") + "/Learning/zefPDF.learn");
  EXPECT_TRUE(fs::is_regular_file(ZpLearnFile()));

  const std::string idFile = FDir.File("config") + "/installation-id";
  struct stat st {};
  ASSERT_EQ(::stat(idFile.c_str(), &st), 0);
  // The store's key depends on this identifier, so only the owner may read the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string id = ZpInstallationId();
  EXPECT_EQ(id.size(), 36u);
  // In the 36-character form of a UUID, position 14 follows the second hyphen and holds the
  // version digit; 4 stands for a random one.
  EXPECT_EQ(id[14], '4');

  // A desktop start and a terminal start differ in HOSTNAME and USER; the key must not.
  const std::string key = ZpLearnStoreIdentity();
  EXPECT_EQ(key.size(), 64u);
  for (const char* var : {"HOSTNAME", "USER", "USERNAME", "COMPUTERNAME"}) {
    const char* old = std::getenv(var);
    // Copied, because the pointer from getenv need not stay valid once setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    setenv(var, "anders-als-vorher", 1);
    EXPECT_EQ(ZpLearnStoreIdentity(), key) << var;
    // A variable that was not set before is removed again; setting it to an empty text would leave
    // the environment changed for later tests.
    if (old) setenv(var, saved.c_str(), 1);
    else unsetenv(var);
  }

  // Debian's own SQLCipher shell opens the store with the derived key and sees the four models.
  LearnRestartForTests();
  // Asked for only here, so the checks above still run on a machine without the shell.
  ZEF_REQUIRE_TOOLS("sqlcipher");
  auto r = zef::test::RunProgram({"sqlcipher", "-batch", "-cmd", "PRAGMA key='" + key + "';", ZpLearnFile(),
                                  "SELECT name FROM modelle ORDER BY name;"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // Only felder was requested, yet opening the store created the models of all four learners.
  EXPECT_EQ(r.Output, "felder\nhilfe\nparteien\nspalten\n");
}

TEST_F(LearnService, StoreOfAnotherInstallationIsSetAsideAndEarlierAsideFilesStay) {
  ASSERT_NE(ZpLearner("felder"), nullptr);
  TzpSettings& s = Settings();
  const std::string idFile = s.FDir + "/installation-id";
  const std::string folder = FDir.File("data") + "/Learning/";
  // Each round makes the current store unreadable. The first sets it aside as zefPDF.alt; the
  // second finds that name taken and has to choose zefPDF.2.alt, leaving the earlier file alone.
  for (const std::string& aside : {std::string("zefPDF.alt"), std::string("zefPDF.2.alt")}) {
    // The store has to be closed while its old identifier still exists. Removed afterwards, the
    // identifier is made anew on the next request, and the old file no longer opens.
    LearnRestartForTests();
    fs::remove(idFile);  // another installation: a new identifier, so a different key
    ASSERT_NE(ZpLearner("felder"), nullptr) << ZpLearnLastError();
    EXPECT_EQ(ZpLearnAsideFile(), folder + aside);
    EXPECT_NE(ZpLearnStatus().find(folder + aside), std::string::npos) << ZpLearnStatus();
  }
  EXPECT_TRUE(fs::is_regular_file(folder + "zefPDF.alt"));
  EXPECT_TRUE(fs::is_regular_file(folder + "zefPDF.2.alt"));
  // The fresh store started its learners again.
  EXPECT_EQ(ZpLearnExampleCount("felder"), 0);
}

// Tells two states apart. Without the library there is no store at all, so templates and counts
// are missing too; with learning off only the learners are.
TEST_F(LearnService, WithoutLibraryOrWithLearningOffThereAreNoLearners) {
  const std::string missing = FDir.File("fehlt/libzefLearn.so");
  zef::learn::detail::ResetBindingForTests(missing);
  EXPECT_EQ(ZpLearner("felder"), nullptr);
  EXPECT_EQ(ZpLearnStatus(), "zefLearn: Bibliothek nicht gefunden: " + missing);
  EXPECT_EQ(ZpTemplateStorage(), nullptr);
  // -1 means that no count can be given, in contrast to 0 for an open store without examples.
  EXPECT_EQ(ZpLearnExampleCount("felder"), -1);

  zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
  LearnRestartForTests();
  Settings().SetString("lernen.aktiv", "0");
  EXPECT_EQ(ZpLearner("felder"), nullptr);
  EXPECT_EQ(ZpLearnStatus(), "aus");
  // Templates are kept apart from learning and must stay usable while it is off. The text with an
  // umlaut shows that bytes outside ASCII come back unchanged.
  auto templates = ZpTemplateStorage();
  ASSERT_NE(templates, nullptr);
  templates->Write("t1", "{\"x\":\"ä\"}");
  std::string text;
  EXPECT_TRUE(templates->Read("t1", text));
  EXPECT_EQ(text, "{\"x\":\"ä\"}");
  Settings().SetString("lernen.aktiv", "1");
}

// Follows one learner pointer from an empty model through learning, reset and shutdown. It has to
// stay usable the whole way, since callers may hold it for long.
TEST_F(LearnService, EmptyLearnersStatusAndReset) {
  ASSERT_NE(ZpLearner("hilfe"), nullptr);
  // Without seeds every learner starts as an empty model.
  const std::string empty = "zefLearn/1: 0 Lernschritte, 0 Beispiele";
  // The status lists the four learners one after another, separated by semicolons.
  EXPECT_EQ(ZpLearnStatus(), empty + "; " + empty + "; " + empty + "; " + empty);
  IzlLearnerPtr help = ZpLearner("hilfe");
  EXPECT_FALSE(help->Ready());
  help->Learn({{"frage:drucken", 1}}, "drucken", 1, "chat");
  // A single example is enough to make an empty learner ready.
  EXPECT_TRUE(help->Ready());
  EXPECT_EQ(ZpLearnExampleCount("hilfe"), 1);
  EXPECT_EQ(ZpLearner("unbekannt"), nullptr);

  ZpTemplateStorage()->Write("vorlage-1", "v");
  ZpSupplierStorage()->Write("vat:DE1", "s");
  ZpLearnReset();
  EXPECT_EQ(ZpLearnExampleCount("hilfe"), 0);
  // A reset clears examples and suppliers but keeps the templates, as the next check shows.
  EXPECT_TRUE(ZpSupplierStorage()->Keys().empty());
  EXPECT_EQ(ZpTemplateStorage()->Keys(), std::vector<std::string>{"vorlage-1"});
  // A learner handed out before the reset speaks to the rebuilt model.
  EXPECT_FALSE(help->Ready());

  ZpLearnShutdown();
  EXPECT_EQ(ZpLearner("hilfe"), nullptr);
  EXPECT_EQ(ZpTemplateStorage(), nullptr);
  // After shutdown the held pointer still answers: it is not ready, and its prediction names no
  // class.
  EXPECT_FALSE(help->Ready());
  EXPECT_TRUE(help->Predict({{"x", 1}}).Best.empty());
}

TEST_F(LearnService, ChangedSeedRebuildsTheLearnerAndReplaysItsExamplesThreeTimes) {
  // The different step counts make it visible in the status which seed a learner was built on.
  const std::string v1 = SeedJson("felder/1", 4), v2 = SeedJson("felder/2", 6);
  FSeeds["LERN_FELDER"] = v1;
  IzlLearnerPtr fields = ZpLearner("felder");
  ASSERT_TRUE(fields && fields->Ready());
  fields->Learn({{"x", 1}}, "c", 1, "test");
  fields->Learn({{"y", 1}}, "c", 1, "test");
  // Four steps come with the seed and two were learned here, which makes 6.
  EXPECT_NE(ZpLearnStatus().find("felder/1: 6 Lernschritte, 2 Beispiele"), std::string::npos) << ZpLearnStatus();

  // The same seed again: the stored model is used as it is.
  LearnRestartForTests();
  EXPECT_NE(ZpLearnStatus().find("felder/1: 6 Lernschritte, 2 Beispiele"), std::string::npos) << ZpLearnStatus();

  // A new seed: rebuilt from it, the two examples replayed three times.
  FSeeds["LERN_FELDER"] = v2;
  LearnRestartForTests();
  // Six steps come with the new seed, and two examples replayed three times add another six, which
  // makes 12. The number of examples stays at 2, because replaying does not store them again.
  EXPECT_NE(ZpLearnStatus().find("felder/2: 12 Lernschritte, 2 Beispiele"), std::string::npos) << ZpLearnStatus();
  // The seed brings b and a in this order, and the replay adds c behind them.
  EXPECT_EQ(ZpLearner("felder")->ClassNames(), (std::vector<std::string>{"b", "a", "c"}));
  auto raw = RawStore();
  // The store remembers which seed its model was built on. That is how a later start can tell
  // whether it has changed.
  EXPECT_EQ(raw->GetMeta("felder.basis", "-"), "felder/2");
}

TEST_F(LearnService, UnreadableSeedTurnsOffOnlyItsLearner) {
  // A new seed that does not read must not cost the stored examples, the templates or the others.
  FSeeds["LERN_FELDER"] = SeedJson("felder/1");
  ASSERT_NE(ZpLearner("felder"), nullptr) << ZpLearnLastError();
  ZpLearner("felder")->Learn({{"x", 1}}, "c", 1, "test");
  ZpTemplateStorage()->Write("vorlage-1", "v");
  // Seeds that fail at different depths: without a format mark, without a JSON object, and with
  // the mark but unfit content. For the last only the learner's name at the start of the message
  // is fixed.
  const struct {
    const char* Seed;
    const char* Error;
  } cases[] = {{R"({"schema":1,"items":[]})", "felder: zefLearn: Modell-JSON ohne Formatkennung."},
               {"[]", "felder: zefLearn: Modell-JSON ungültig."},
               {R"({"format":"zefLearn/1","version":"felder/2","classes":["a"],"hidden":2,"b1":["x"]})", "felder: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seed);
    FSeeds["LERN_FELDER"] = c.Seed;
    LearnRestartForTests();
    EXPECT_EQ(ZpLearner("felder"), nullptr);
    EXPECT_EQ(ZpLearnLastError().rfind(c.Error, 0), 0u) << ZpLearnLastError();
    for (const char* other : {"parteien", "hilfe", "spalten"}) EXPECT_NE(ZpLearner(other), nullptr) << other;
    EXPECT_EQ(ZpTemplateStorage()->Keys(), std::vector<std::string>{"vorlage-1"});
    // The example can still be counted although its learner is off, so the refused seed has not
    // touched the store.
    EXPECT_EQ(ZpLearnExampleCount("felder"), 1);
  }
  FSeeds["LERN_FELDER"] = SeedJson("felder/1");
  LearnRestartForTests();
  ASSERT_NE(ZpLearner("felder"), nullptr);
  EXPECT_EQ(ZpLearnLastError(), "");
  // Class c comes from the example stored before the bad seeds, so it survived all three of them.
  EXPECT_EQ(ZpLearner("felder")->ClassNames(), (std::vector<std::string>{"b", "a", "c"}));
}

// Reads the seeds from the source tree and checks the properties that recognition depends on, so a
// badly regenerated seed shows up here.
TEST_F(LearnService, ShippedSeedsStartTheirLearners) {
  const std::string folder = std::string(ZEF_SOURCE_DIR) + "/libs/resources/learn/";
  SetLearnSeedsForTests([&folder](const std::string& AName) { return zef::test::ReadText(folder + AName + ".json"); });
  const struct {
    const char* Name;
    const char* Class;  // one class the synthetic corpus must have taught
  } learners[] = {{"parteien", "verkaeufer"}, {"spalten", "betrag"}};
  for (const auto& l : learners) {
    SCOPED_TRACE(l.Name);
    IzlLearnerPtr m = ZpLearner(l.Name);
    ASSERT_NE(m, nullptr) << ZpLearnLastError();
    const std::vector<std::string> classes = m->ClassNames();
    // A learner of one class would answer it with certainty for every input.
    EXPECT_GE(classes.size(), 3u);
    EXPECT_NE(std::find(classes.begin(), classes.end(), l.Class), classes.end());
    // The version in the file has to match the learner's name, for example parteien/1.
    EXPECT_EQ(ZpLearnBuiltinId(l.Name), std::string(l.Name) + "/1");
  }
  // The field learner starts without classes: it would override weak rule results.
  IzlLearnerPtr fields = ZpLearner("felder");
  ASSERT_NE(fields, nullptr);
  EXPECT_FALSE(fields->Ready());
  EXPECT_EQ(ZpLearnBuiltinId("felder"), "felder/1");
  EXPECT_EQ(ZpLearnLastError(), "");
  // The calibration reads and leaves confidences raw.
  EXPECT_TRUE(EiLoadCalibration(zef::test::ReadText(folder + "LERN_KALIBRIERUNG.json")));
  // The text is accepted, yet no calibration counts as loaded, which leaves the confidences as
  // they are.
  EXPECT_FALSE(EiCalibrationLoaded());
  EXPECT_TRUE(EiLoadCalibration(""));
}

// Walks through refusals, a base model, a shared model on top of it and a newer base. After the
// adoptions the store's entries are read directly, because base, shared version and documents have
// to change together.
TEST_F(LearnService, BaseAndSharedAdoptionMoveTheMetaKeysTogether) {
  FSeeds["LERN_PARTEIEN"] = SeedJson("parteien/seed");
  ASSERT_NE(ZpLearner("parteien"), nullptr);
  ZpLearner("parteien")->Learn({{"z", 1}}, "verkaeufer", 2, "test");
  std::string error;
  struct TCase {
    std::string Name, Version, Error;
  } refused[] = {
      {"unbekannt", "unbekannt/1", "unbekanntes Grundmodell"},
      {"felder", "parteien/1", "Kennung passt nicht zum Modell"},
      {"felder", "", "Kennung passt nicht zum Modell"},
  };
  // The part before the slash has to be the learner's name. An empty version fails the same check,
  // and an unknown learner is refused before it.
  for (const TCase& c : refused) {
    EXPECT_FALSE(ZpLearnAdoptBaseModel(c.Name, SeedJson(c.Version), c.Version, error));
    EXPECT_EQ(error, c.Error) << c.Name << " " << c.Version;
  }
  // The version fits here, so the text gets as far as the model parser and fails there.
  EXPECT_FALSE(ZpLearnAdoptBaseModel("parteien", "{kaputt", "parteien/9", error));
  EXPECT_EQ(error.rfind("Modell nicht lesbar: ", 0), 0u) << error;
  EXPECT_EQ(ZpLearnZefAiVersion("felder"), "");
  // The help learner has no built-in base model, so a shared model has nothing to build on.
  EXPECT_FALSE(ZpLearnAdoptShared("hilfe", SeedJson("x"), 3, error));
  EXPECT_EQ(error, "kein mitgeliefertes Grundmodell");

  // Calibration is kept as a plain document. This text is no model at all and is still adopted.
  EXPECT_TRUE(ZpLearnAdoptBaseModel("kalibrierung", "{\"stufen\":1}", "kalibrierung/1", error)) << error;
  EXPECT_EQ(ZpLearnZefAiDocument("kalibrierung"), "{\"stufen\":1}");

  const std::string base = SeedJson("parteien/zefai-1");
  ASSERT_TRUE(ZpLearnAdoptBaseModel("parteien", base, "parteien/zefai-1", error)) << error;
  EXPECT_EQ(ZpLearnBuiltinId("parteien"), "parteien/zefai-1");
  // The shared model has 8 steps. The one example replayed three times adds 3, which gives the 11
  // in the status below.
  const std::string shared = SeedJson("parteien/gemeinsam-7", 8);
  ASSERT_TRUE(ZpLearnAdoptShared("parteien", shared, 7, error)) << error;
  EXPECT_EQ(ZpLearnSharedVersion("parteien"), 7);
  EXPECT_EQ(ZpLearnBaseJson("parteien"), shared);
  // The learner in force was rebuilt on the shared model with the user's example replayed.
  EXPECT_NE(ZpLearnStatus().find("parteien/gemeinsam-7: 11 Lernschritte, 1 Beispiele"), std::string::npos)
      << ZpLearnStatus();
  // The digest is stored in small letters, so later comparisons do not depend on how it was
  // written.
  ZpLearnSetZefAiSha("parteien", "ABCDEF0123");
  EXPECT_EQ(ZpLearnZefAiSha("parteien"), "abcdef0123");
  {
    // The braces end this store before the next adoption, which makes the service open the same
    // file again.
    auto raw = RawStore();
    struct TMeta {
      const char* Key;
      const char* Value;
    } metas[] = {{"parteien.zefai.basis", "parteien/zefai-1"}, {"parteien.basis", "parteien/zefai-1"},
                 {"parteien.gemeinsam", "7"},                   {"parteien.gemeinsam.basis", "parteien/zefai-1"},
                 {"kalibrierung.zefai.basis", "kalibrierung/1"}, {"parteien.zefai.sha256", "abcdef0123"}};
    for (const TMeta& m : metas) EXPECT_EQ(raw->GetMeta(m.Key, "-"), m.Value) << m.Key;
    EXPECT_EQ(raw->ExampleCount("parteien"), 1);
  }
  // A new base drops the shared model of the old one.
  ASSERT_TRUE(ZpLearnAdoptBaseModel("parteien", SeedJson("parteien/zefai-2"), "parteien/zefai-2", error));
  // Zero stands for no shared model. The old one was trained on the former base and does not fit
  // the new one, so its document has to go as well.
  EXPECT_EQ(ZpLearnSharedVersion("parteien"), 0);
  auto raw = RawStore();
  EXPECT_EQ(raw->GetMeta("parteien.gemeinsam", "-"), "0");
  EXPECT_EQ(raw->GetMeta("parteien.basis", "-"), "parteien/zefai-2");
  TBytes doc;
  EXPECT_FALSE(raw->GetDocument("grundmodell", "parteien", doc));
}

// One invoice of a supplier whose customer number stands without label at a fixed place.
struct TCapture {
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::string CustomerNumber;
};

// Builds one invoice of a series with fixed positions and changing values. Index 1 gives invoice
// number 2024107, customer number KD40137, day 11 and a total of 103,00 €. As the values never
// repeat between captures, a learner can only go by place and shape.
TCapture FamilyInvoice(int32_t AIndex) {
  zef::test::TLayoutBuilder b;
  const std::string nr = std::to_string(2024100 + AIndex * 7);
  TCapture c;
  c.CustomerNumber = "KD" + std::to_string(40000 + AIndex * 137);
  b.Add("Muster GmbH · Hauptstraße 1 · 12345 Berlin", 50, 800, 8);
  // No label stands beside the number, so a rule that looks for one finds nothing.
  b.Add(c.CustomerNumber, 470, 760, 9);
  b.Add("Rechnung", 50, 700, 16, true);
  b.Add("Rechnungsnummer: " + nr, 350, 680);
  b.Add("Rechnungsdatum: " + std::to_string(10 + AIndex % 15) + ".03.2024", 350, 666);
  b.Add("Zahlbar innerhalb von 14 Tagen ohne Abzug.", 50, 300);
  b.Add("Gesamtbetrag " + std::to_string(100 + AIndex * 3) + ",00 €", 350, 280, 10, true);
  c.Layout = b.Build();
  return c;
}

// Finds the first segment on the first page whose whole text matches. A text that is only part of
// a segment is not found, and the result is then an empty rectangle.
TeiRect SegmentRect(const TeiDocumentLayout& ALayout, const std::string& AText) {
  for (const auto& line : ALayout.Pages()[0]->Lines())
    for (const TeiSegment& s : line->Segments)
      if (s.Text == AText) return s.R;
  return {};
}

TEST_F(LearnService, TenConfirmedCapturesTeachTheFieldLearnerAnUnlabelledCustomerNumber) {
  for (int32_t i = 0; i < 10; ++i) {
    TCapture c = FamilyInvoice(i);
    auto draft = EiRecognize(*c.Layout, nullptr, ZpLearner("parteien"), ZpLearner("felder"), ZpLearner("spalten"));
    ASSERT_NE(draft, nullptr);
    // Checked in the first round only, since the learner may already find the number in later
    // ones.
    if (i == 0) {
      EXPECT_FALSE(draft->Fields[fkCustomerNumber].IsSet());
    }
    // The user types the number and points at it; then confirms.
    TeiField& f = draft->Fields[fkCustomerNumber];
    // Assigning the manual value replaces the whole field, so the place on the page has to be set
    // after it.
    f = TeiField::Manual(c.CustomerNumber);
    f.Source = EiSourceOf(0, SegmentRect(*c.Layout, c.CustomerNumber));
    ASSERT_TRUE(f.Source.HasValue());
    draft->Confirmed = true;
    ZpLearnFromExtraction(c.Layout.get(), draft.get());
  }
  // Learning runs in the background; without waiting, the count and the eleventh recognition could
  // come too early.
  JoinLearningForTests();
  EXPECT_EQ(ZpLearnLastError(), "");
  // More than one example per capture, because other segments are taught as well, as
  // counterexamples.
  EXPECT_GT(ZpLearnExampleCount("felder"), 10);

  TCapture eleventh = FamilyInvoice(10);
  auto draft = EiRecognize(*eleventh.Layout, nullptr, ZpLearner("parteien"), ZpLearner("felder"),
                           ZpLearner("spalten"));
  EXPECT_EQ(draft->Fields[fkCustomerNumber].Value, eleventh.CustomerNumber);
  // Found by the field learner alone: no rule knows an unlabelled customer number.
  EXPECT_EQ(draft->Fields[fkCustomerNumber].Rule.rfind("model:", 0), 0u) << draft->Fields[fkCustomerNumber].Rule;
}

TEST_F(LearnService, UnconfirmedDraftsTeachNothing) {
  TCapture c = FamilyInvoice(0);
  auto draft = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
  // These values would be worth learning. They make sure that only the missing confirmation holds
  // the draft back.
  draft->Fields[fkSellerVatId] = TeiField::Manual("DE123456789");
  draft->Fields[fkSellerName] = TeiField::Manual("Muster GmbH");
  ZpLearnFromExtraction(c.Layout.get(), draft.get());
  JoinLearningForTests();
  EXPECT_EQ(ZpLearnExampleCount("felder"), 0);
  EXPECT_TRUE(ZpSupplierStorage()->Keys().empty());
}

// Holds the learning thread at a known point and starts shutdown meanwhile. The two latches fix
// the order of events, so the test needs no sleeping.
TEST_F(LearnService, ShutdownWaitsForARunningLearningThreadAndJoinsIt) {
  SetLearnGraceForTests(std::chrono::milliseconds(0));
  std::latch entered(1), release(1);
  // The hook uses the latches by reference. They stay valid because shutdown joins the thread
  // before this function ends.
  SetLearnThreadHookForTests([&] {
    entered.count_down();
    release.wait();
  });
  TCapture c = FamilyInvoice(0);
  auto draft = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
  TeiField& f = draft->Fields[fkCustomerNumber];
  f = TeiField::Manual(c.CustomerNumber);
  f.Source = EiSourceOf(0, SegmentRect(*c.Layout, c.CustomerNumber));
  draft->Confirmed = true;
  ZpLearnFromExtraction(c.Layout.get(), draft.get());
  c.Layout.reset();  // the thread works on its own samples
  draft.reset();
  entered.wait();  // the thread holds the learning lock now

  // Shutdown blocks while the thread is held, so it needs a thread of its own; called here
  // directly, it would keep release from ever being counted down.
  auto shutdown = std::async(std::launch::async, [] { ZpLearnShutdown(); });
  // The grace period is over at once; shutdown now waits for the lock that the thread holds.
  EXPECT_EQ(shutdown.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.count_down();
  shutdown.get();
  // The thread finished its work before the store closed, and nothing runs any more.
  SetLearnThreadHookForTests(nullptr);
  auto raw = RawStore();
  // The examples of the held thread reached the store, so shutdown did not close it too early.
  EXPECT_GT(raw->ExampleCount("felder"), 0);
}

// The corrected field is taught with weight 3 and the other segments as sonst with weight 1. The
// API does not show weights, so the table is read with the SQLCipher shell after the service has
// closed the file.
TEST_F(LearnService, OtherSamplesLearnWithWeightOne) {
  TCapture c = FamilyInvoice(0);
  auto draft = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
  TeiField& f = draft->Fields[fkCustomerNumber];
  f = TeiField::Manual(c.CustomerNumber);
  f.Source = EiSourceOf(0, SegmentRect(*c.Layout, c.CustomerNumber));
  draft->Confirmed = true;
  ZpLearnFromExtraction(c.Layout.get(), draft.get());
  JoinLearningForTests();
  LearnRestartForTests();
  ZEF_REQUIRE_TOOLS("sqlcipher");
  // Each row becomes one text such as felder:sonst:1.0:bestaetigt, which makes the checks below
  // simple searches.
  auto r = zef::test::RunProgram({"sqlcipher", "-batch", "-cmd", "PRAGMA key='" + ZpLearnStoreIdentity() + "';",
                                  ZpLearnFile(),
                                  "SELECT DISTINCT modell || ':' || klasse || ':' || gewicht || ':' || quelle FROM "
                                  "beispiele ORDER BY 1;"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("felder:customerNumber:3.0:bestaetigt\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("felder:sonst:1.0:bestaetigt\n"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("felder:sonst:3.0"), std::string::npos) << r.Output;
}

TEST_F(LearnService, ConfirmedCaptureTeachesTheOthersWhileThePartyLearnerIsOff) {
  // A seed that cannot be read switches off the party learner alone.
  FSeeds["LERN_PARTEIEN"] = "[]";
  ASSERT_EQ(ZpLearner("parteien"), nullptr);
  ASSERT_NE(ZpLearner("felder"), nullptr);
  TCapture c = FamilyInvoice(0);
  auto draft = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
  // No field is corrected here; the confirmation by itself is enough to teach the field learner.
  draft->Confirmed = true;
  ZpLearnFromExtraction(c.Layout.get(), draft.get());
  JoinLearningForTests();
  EXPECT_GT(ZpLearnExampleCount("felder"), 0);
  // Zero and not -1: the store is open, only nothing was taught to the learner that is off.
  EXPECT_EQ(ZpLearnExampleCount("parteien"), 0);
}

}  // namespace

}  // namespace zefPDFApp_Learn_test
