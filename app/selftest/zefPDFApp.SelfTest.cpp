// The runner's bookkeeping: arguments, work folder, cases and checks, the log and the four
// reports, and the mapping dry run. Nothing here needs the window toolkit.
#include "app/selftest/zefPDFApp.SelfTest.h"

#include <sys/stat.h>

#include <cxxabi.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <filesystem>
#include <fstream>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";
// Valid positions run from 0 to 65. A catalogue row beyond that finds no body and ends as a failed
// check.
constexpr int32_t kBodySlots = 66;
constexpr const char* kSuiteMain = "zefPDF-Endtest";
constexpr const char* kNotBuilt = "Fall noch nicht gebaut";

// The table is built on first use, so a registration made during static initialisation finds it
// ready. The braces null all slots, and null means no body.
std::array<TzpCaseBodyProc, kBodySlots>& Bodies() {
  static std::array<TzpCaseBodyProc, kBodySlots> bodies{};
  return bodies;
}

// Returns days, not seconds; AddCase multiplies the difference by 86400 again, so a replacement
// Clock must also count in days.
double NowDays() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

// Removes all quotes at both ends, not just one pair. The second loop stops at b, so a value made
// only of quotes becomes empty instead of running past the start.
std::string StripQuotes(std::string AValue) {
  size_t b = 0, e = AValue.size();
  while (b < e && AValue[b] == '"') ++b;
  while (e > b && AValue[e - 1] == '"') --e;
  return AValue.substr(b, e - b);
}

std::string FullPath(const std::string& APath) {
  // Empty must stay empty, because WriteReports reads an empty path as a report that was not asked
  // for.
  if (APath.empty()) return APath;
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(APath), ec);
  return (ec ? fs::path(APath) : p).lexically_normal().string();
}

std::string DefaultDir() {
  std::string base;
  try {
    base = PrivateTempFolder();
  } catch (const std::exception&) {
    base = fs::temp_directory_path().string();
  }
  return (fs::path(base) / "zefPDF-selftest").string();
}

std::string ClassNameOf(const std::exception& E) {
  if (const auto* e = dynamic_cast<const Exception*>(&E)) return e->ClassName();
  // For other exceptions the type name is demangled. The demangler allocates the result with
  // malloc, hence the free below, which also accepts null; if demangling fails, the raw type name
  // is used.
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(E).name();
  std::free(name);
  return out;
}

void WriteTextFile(const std::string& AFileName, const std::string& AText) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  out << AText;
  // Closing before the test matters: buffered text may only reach the disk here, and a failed
  // flush sets the state checked next. A file that could not be opened ends in the same exception.
  out.close();
  if (!out) throw EFCreateError("Datei kann nicht geschrieben werden: " + AFileName);
}

}  // namespace

// A position outside the table is ignored without a message, and registering a position twice
// keeps the later body.
void ZpRegisterSelfTestBody(int32_t APosition, TzpCaseBodyProc ABody) {
  if (APosition >= 0 && APosition < kBodySlots) Bodies()[static_cast<size_t>(APosition)] = ABody;
}

TzpCaseBodyProc ZpSelfTestBody(int32_t APosition) {
  return APosition >= 0 && APosition < kBodySlots ? Bodies()[static_cast<size_t>(APosition)] : nullptr;
}

std::string ZpSelfTestXmlEscape(const std::string& AText) {
  return XmlEscapeText(AText);
}

void ZpPrepareSelfTestFolder(const std::string& ADir) {
  const fs::path dir(ADir);
  std::error_code ec;
  // Looks at the entry itself, not at its target, so a link to a folder is refused before anything
  // is deleted. A missing folder is no error here and reaches the creating branch.
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (fs::is_symlink(st))
    throw Exception("Selbsttest: der Arbeitsordner ist ein symbolischer Verweis und wird nicht geleert: " + ADir);
  if (fs::exists(st)) {
    if (!fs::is_directory(st)) throw Exception("Selbsttest: der Arbeitsordner ist kein Ordner: " + ADir);
    const bool marked = fs::is_regular_file(fs::symlink_status(dir / kSelfTestMarker, ec));
    // With an error code, is_empty answers false on failure, so a folder that cannot be read and
    // has no marker is refused rather than emptied.
    if (!marked && !fs::is_empty(dir, ec))
      throw Exception("Selbsttest: der Ordner " + ADir +
                      " ist nicht leer und stammt nicht vom Selbsttest; er wird nicht geleert.");
    // remove_all removes links themselves, never what they point to.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  } else {
    // Missing parents are created too, but the mode below is set on the last folder only.
    fs::create_directories(dir);
    ::chmod(ADir.c_str(), 0700);
  }
  // Comes last for both branches, since emptying the folder has also removed the old marker.
  WriteTextFile((dir / kSelfTestMarker).string(), "zefPDF-Selbsttest\n");
}

TzpSelfTest::TzpSelfTest() : Clock(NowDays) {}

std::unique_ptr<TzpSelfTest> TzpSelfTest::CreateDry() {
  std::unique_ptr<TzpSelfTest> r(new TzpSelfTest());
  r->FDryRun = true;
  r->FDir = DefaultDir();
  return r;
}

TzpSelfTest::~TzpSelfTest() = default;

void TzpSelfTest::ReadArguments(const std::vector<std::string>& AArgs) {
  static const std::array<const char*, 5> kPrefixes = {"--selftest=", "--junit=", "--data=", "--mapping=",
                                                       "--config="};
  // Parallel to kPrefixes: the same index must name the prefix and the field it fills. For
  // example, --junit="out/r.xml" matches index 1, loses its 8 prefix characters and its quotes,
  // and stores out/r.xml in FJUnit. A repeated argument replaces the earlier value.
  std::array<std::string*, 5> targets = {&FDir, &FJUnit, &FData, &FMapping, &FConfig};
  for (size_t i = 1; i < AArgs.size(); ++i) {
    for (size_t k = 0; k < kPrefixes.size(); ++k) {
      const std::string prefix = kPrefixes[k];
      if (!StartsText(prefix, AArgs[i])) continue;
      *targets[k] = StripQuotes(AArgs[i].substr(prefix.size()));
      break;
    }
  }
  // A plain --selftest matches no prefix, so the folder is still empty here and gets the default.
  // FConfig is left as given, as Run only asks whether it is empty.
  if (FDir.empty()) FDir = DefaultDir();
  FDir = FullPath(FDir);
  FJUnit = FullPath(FJUnit);
  FData = FullPath(FData);
  FMapping = FullPath(FMapping);
}

void TzpSelfTest::PrepareFolder() { ZpPrepareSelfTestFolder(FDir); }

std::string TzpSelfTest::FixturePath(const std::string& AName) const { return (fs::path(FDir) / AName).string(); }

void TzpSelfTest::Progress(const std::string& AText) {
  if (FDryRun) return;
  try {
    // The file is opened and closed for each line, so the last line names the case that was
    // running if the process dies. Write errors are swallowed so that they cannot fail a case.
    std::ofstream out(FixturePath("progress.txt"), std::ios::binary | std::ios::app);
    out << Format("%8d ms  %s", {ZpElapsedMs(), AText}) << '\n';
  } catch (...) {
  }
}

void TzpSelfTest::AddCase(const std::string& AName, const std::vector<std::string>& AIds, const TzpBody& ABody,
                          const std::string& AStep) {
  // Check adds failures to this record, so it must be fresh before the body runs. It is copied
  // into FCases only after the body, so cases must not be nested.
  FCur = TzpCase{AName, AStep, AIds, {}, 0};
  if (FDryRun) {
    FCases.push_back(FCur);
    return;
  }
  FLog.push_back(AName);
  Progress(AName);
  const double start = Clock();
  if (FBeforeCase) FBeforeCase();
  try {
    if (ABody) ABody();
  } catch (const std::exception& e) {
    // Our own exceptions derive from Exception; the standard library's count alike.
    Check(false, "Ausnahme " + ClassNameOf(e) + ": " + e.what());
  }
  // Also reached when the body raised a standard exception, so the two hooks stay paired in that
  // case.
  if (FAfterCase) FAfterCase();
  FCur.Seconds = (Clock() - start) * 86400.0;
  FCases.push_back(FCur);
  FLog.push_back(Format("  (%.1f s)", {FCur.Seconds}));
  try {
    // Saving after each case keeps the log of finished cases on disk should a later one crash the
    // program.
    SaveLog();
  } catch (...) {
  }
}

void TzpSelfTest::Check(bool ACondition, const std::string& ALabel) {
  if (ACondition) {
    ++FPassed;
    return;
  }
  // A failed check does not stop the body. The counter goes up per check, so one case can add
  // several.
  ++FFailed;
  FCur.Failures.push_back(ALabel);
  FLog.push_back("  FEHLER: " + ALabel);
}

std::string TzpSelfTest::LogText() const {
  std::string text = kBom;
  for (const std::string& l : FLog) text += l + "\n";
  return text;
}

void TzpSelfTest::SaveLog() { WriteTextFile(FixturePath("selftest.txt"), LogText()); }

void TzpSelfTest::Run() {
  // Without a config folder a real run would work on the user's own settings, so it only records
  // the single failing case below.
  if (FDryRun || !FConfig.empty()) {
    if (!FDryRun) ZpSettings().SetString("umwandeln.kopie", "0");
    // A real run does one half, chosen by the current language: the main catalogue in German,
    // otherwise the language case. A dry run does both, so the mapping lists all cases, and the
    // short circuit keeps it from querying the language.
    const bool german = !FDryRun && ZpLanguageCurrent() == "de";
    if (FDryRun || german) RunMain();
    if (FDryRun || !german) RunLanguage();
    return;
  }
  AddCase("Testumgebung", {},
          [this] { Check(false, "Selbsttest nur mit --config=<Testordner> (Einstellungen sonst im Benutzerprofil)"); },
          kSuiteMain);
}

void TzpSelfTest::RunMain() {
  // The bodies share the fixture paths; nested closures see the same record.
  auto files = std::make_shared<TzpSelfTestFiles>();
  files->LPdf = FixturePath("test.pdf");
  files->LXml = FixturePath("rechnung.xml");
  files->LPng = FixturePath("bild.png");
  const std::vector<TzpCatalogueCase>& catalogue = ZpSelfTestCatalogue();
  for (size_t i = 0; i < catalogue.size(); ++i) {
    // Slot 0 belongs to the language run, so catalogue row 0 takes slot 1 and row 64 takes slot
    // 65.
    const TzpCaseBodyProc body = ZpSelfTestBody(static_cast<int32_t>(i + 1));
    AddCase(catalogue[i].Title, catalogue[i].Ids,
            [this, body, files] {
              if (body) body(*this, *files);
              else Check(false, kNotBuilt);
            },
            kSuiteMain);
  }
}

void TzpSelfTest::RunLanguage() {
  const TzpCaseBodyProc body = ZpSelfTestBody(0);
  AddCase("Sprache Englisch: Übersetzung und Oberfläche",
          {"zefPDFApp.I18n.ZpLanguageInit()", "zefPDFApp.I18n.ZpLanguageCurrent()", "zefPDFApp.I18n.ZpLanguages()",
           "zefPDFApp.I18n.ZpTr(string)", "zefPDFApp.I18n.ZpTrFmt(string,array of const)",
           "zefPDFApp.I18n.ZpTrControls(TFmxObject)", "zefPDFApp.Startup.ZpStartupLanguageName()"},
          [this, body] {
            TzpSelfTestFiles none;
            if (body) body(*this, none);
            else Check(false, kNotBuilt);
          },
          "zefPDF-Sprachtest");
}

void TzpSelfTest::WriteReports() {
  FLog.push_back("");
  FLog.push_back(Format("%d Prüfungen bestanden, %d fehlgeschlagen.", {FPassed, FFailed}));
  SaveLog();
  // The mapping is written before the JUnit check, so it does not depend on that report being
  // wanted.
  if (!FMapping.empty()) WriteMapping(FMapping);
  if (FJUnit.empty()) return;
  // Counts cases, not checks: one case with three failed checks adds 1 here but 3 to FFailed in
  // the log, and gets three failure elements.
  int32_t failing = 0;
  for (const TzpCase& c : FCases)
    if (!c.Failures.empty()) ++failing;
  std::string x = kBom;
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += Format("<testsuite name=\"zefPDF-Selbsttest\" tests=\"%d\" failures=\"%d\">\n",
              {static_cast<int64_t>(FCases.size()), failing});
  for (const TzpCase& c : FCases) {
    x += "  <testcase classname=\"zefPDF\" name=\"" + ZpSelfTestXmlEscape(c.Name) + "\" time=\"" +
         FormatFloat("0.000", c.Seconds) + "\">";
    for (const std::string& f : c.Failures) x += "<failure message=\"" + ZpSelfTestXmlEscape(f) + "\"/>";
    x += "</testcase>\n";
  }
  x += "</testsuite>\n";
  const fs::path parent = fs::path(FJUnit).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  WriteTextFile(FJUnit, x);
}

void TzpSelfTest::WriteMapping(const std::string& AFileName) {
  TJsonWriteOptions opts;
  opts.Indent = 2;
  TJsonWriter w(opts);
  auto entry = [&w](const std::vector<std::string>& ATests, const std::vector<std::string>& AFunctions) {
    w.BeginObject();
    w.Key("tests");
    w.BeginArray();
    for (const std::string& t : ATests) w.String(t);
    w.EndArray();
    w.Key("functions");
    w.BeginArray();
    for (const std::string& f : AFunctions) w.String(f);
    w.EndArray();
    w.EndObject();
  };
  w.BeginObject();
  w.Key("schema");
  w.String("zeftest-mapping/1");
  w.Key("generatedBy");
  w.String("zefPDF --mapping (zefPDFApp.SelfTest)");
  w.Key("map");
  w.BeginArray();
  // Cases without Ids, such as the one for a missing config folder, are left out; the fixed
  // entries after the loop are always written.
  for (const TzpCase& c : FCases)
    if (!c.Ids.empty()) entry({c.Step + "/" + c.Name}, c.Ids);
  entry({"Kommandozeile"}, {"zefPDFApp.Cli.ZpRunCli()"});
  entry({"Bildschirmfotos"}, {"zefPDFApp.Showcase.ZpShowcaseWanted()", "zefPDFApp.Showcase.ZpShowcaseStart(TzpMainForm)"});
  entry({kSuiteMain}, {"zefPDFApp.Main.TzpMainForm.FormDestroy(TObject)"});
  w.EndArray();
  w.EndObject();
  // A bare file name has an empty parent, for which there is no folder to create.
  const fs::path parent = fs::path(AFileName).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  WriteTextFile(AFileName, kBom + w.Text() + "\n");
}

int32_t ZpSelfTestMappingDryRun(const std::vector<std::string>& AArgs) {
  std::string mapping;
  bool wanted = false;
  for (size_t i = 1; i < AArgs.size(); ++i) {
    // The loop reads on after finding a mapping argument, because a self-test argument in any
    // position hands the work to the real run, which writes the mapping with its reports.
    if (StartsText("--selftest", AArgs[i])) return -1;
    if (StartsText("--mapping=", AArgs[i])) {
      mapping = StripQuotes(AArgs[i].substr(10));
      // Kept apart from the path, so an empty --mapping= still counts as a request; it then fails
      // on writing and returns 1, not -1.
      wanted = true;
    }
  }
  if (!wanted) return -1;
  try {
    std::unique_ptr<TzpSelfTest> dry = TzpSelfTest::CreateDry();
    dry->Run();
    dry->WriteMapping(FullPath(mapping));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
