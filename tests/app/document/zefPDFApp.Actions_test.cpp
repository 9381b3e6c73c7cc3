/*
 * Checks how a named action, a bundle of document steps, is counted, written as JSON, read back
 * and kept in the action folder. The JSON tests work on text alone, apart from one that saves a
 * file and has outside tools read its bytes and keys. The folder test then goes through saving,
 * listing, loading and deleting. The tests share one folder on disk, which the fixture removes
 * before and after each test.
 */
#include "app/document/zefPDFApp.Actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Actions_test {

namespace {

namespace fs = std::filesystem;
using zef::test::AppTestSettings;
using zef::test::RunProgram;
using zef::test::TTempDir;

// The temporary stream is destroyed at the end of the statement, so the file is closed before the
// next line reads it.
void WriteText(const std::string& APath, const std::string& AText) {
  std::ofstream(APath, std::ios::binary) << AText;
}

// Takes the name as it stands on disk and replaces nothing: an action with a slash in its name
// must be given here in its replaced form.
std::string ActionFile(const std::string& AName) { return ZpActionDir() + "/" + AName + ".json"; }

// Removes the folder itself, not just its files, so a test can also see the state before the first
// save. Removing a missing folder is no error.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTestSettings();
    fs::remove_all(ZpActionDir());
  }
  void TearDown() override { fs::remove_all(ZpActionDir()); }
};

TzpAction FullAction() {
  TzpAction a = TzpAction::Default();
  a.Name = "Alles";
  a.Sanitize = true;
  a.RedactTerms = "geheim;intern";
  a.RedactEmail = true;
  a.PageNumbers = true;
  a.Watermark = "ENTWURF";
  a.PdfA = "2b";
  a.Password = "s3cret";
  a.OutputFormat = "docx";
  a.Suffix = "_neu";
  return a;
}

TEST_F(Actions, DefaultsStepsAndRoundTrip) {
  const TzpAction d = TzpAction::Default();
  EXPECT_EQ(d.OutputFormat, "pdf");
  EXPECT_EQ(d.OptimizeDpi, 150);
  EXPECT_EQ(d.Password, "");
  EXPECT_EQ(d.StepCount(), 0);

  const TzpAction a = FullAction();
  EXPECT_EQ(a.StepCount(), 7);
  const std::string json = a.ToJson();
  EXPECT_EQ(json.find("password"), std::string::npos);
  EXPECT_EQ(json.find("s3cret"), std::string::npos);
  const TzpAction b = TzpAction::FromJson(json);
  EXPECT_EQ(b.StepCount(), 6);
  TzpAction expected = a;
  expected.Password.clear();
  EXPECT_EQ(b.ToJson(), expected.ToJson());

  TzpAction f = TzpAction::Default();
  // Only the exact text "pdf" means no conversion: an empty format and the upper-case spelling
  // each count as a step.
  for (const char* format : {"", "PDF"}) {
    f.OutputFormat = format;
    EXPECT_EQ(f.StepCount(), 1) << format;
  }
}

// What an independent reader sees of a saved file: the byte-order mark and the key order.
TEST_F(Actions, SavedFileBytesAndKeyOrder) {
  ZEF_REQUIRE_TOOLS("jq", "xxd");
  ZpSaveAction(FullAction());
  const std::string file = ActionFile("Alles");
  EXPECT_EQ(RunProgram({"xxd", "-l", "3", "-p", file}).Output, "efbbbf\n");
  const auto keys = RunProgram({"jq", "-c", "keys_unsorted", file});
  EXPECT_EQ(keys.Output,
            "[\"name\",\"ocr\",\"sanitize\",\"redactTerms\",\"redactEmail\",\"redactIban\",\"redactPhone\","
            "\"pageNumbers\",\"watermark\",\"accessible\",\"pdfa\",\"optimize\",\"optimizeDpi\",\"validateInvoice\","
            "\"outputFormat\",\"suffix\"]\n");
  EXPECT_EQ(RunProgram({"jq", "-r", ".optimizeDpi, .redactTerms", file}).Output, "150\ngeheim;intern\n");
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Skips the three mark bytes; the next twelve pin the line feed and the two-space indent.
  EXPECT_EQ(text.substr(3, 12), "{\n  \"name\": ");
}

TEST_F(Actions, LenientReadsAndRejectedTexts) {
  const TzpAction p = TzpAction::FromJson(R"({"name": "Teilweise", "optimize": true})");
  TzpAction expected = TzpAction::Default();
  expected.Name = "Teilweise";
  expected.Optimize = true;
  EXPECT_EQ(p.ToJson(), expected.ToJson());

  // Pairs of another kind, null and hostile numbers keep the defaults.
  const TzpAction odd = TzpAction::FromJson(
      "\xEF\xBB\xBF{\"optimizeDpi\": 1e300, \"outputFormat\": null, \"sanitize\": \"true\", \"ocr\": 5, "
      "\"password\": \"x\"}");
  EXPECT_EQ(odd.OptimizeDpi, 150);
  EXPECT_EQ(odd.OutputFormat, "pdf");
  EXPECT_FALSE(odd.Sanitize);
  EXPECT_EQ(odd.Ocr, "");
  EXPECT_EQ(odd.Password, "");
  // 3000000000 is above the 32-bit limit of 2147483647; the default is expected, not a wrapped or
  // clamped number.
  EXPECT_EQ(TzpAction::FromJson(R"({"optimizeDpi": 3000000000})").OptimizeDpi, 150);
  EXPECT_EQ(TzpAction::FromJson(R"({"optimizeDpi": 300})").OptimizeDpi, 300);

  // The brackets balance, so only the depth of 10000 is unusual; it must end in the same error as
  // broken text.
  std::string deep(10000, '[');
  deep = "{\"name\": " + deep + std::string(10000, ']') + "}";
  // In the fifth text, C3 opens a two-byte UTF-8 sequence but 28 is no continuation byte.
  for (const std::string& bad : {std::string("keine Aktion"), std::string("{\"name\": "), std::string("[1, 2]"),
                                 std::string(""), std::string("{\"name\": \"\xC3\x28\"}"), deep}) {
    try {
      TzpAction::FromJson(bad);
      ADD_FAILURE() << bad.substr(0, 40);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Ungültige Aktionsdatei.");
    }
  }
}

TEST_F(Actions, FolderSaveListLoadDelete) {
  EXPECT_TRUE(ZpActionNames().empty());  // no folder yet
  // Nine characters become underscores; the space, the dot and the umlaut stay.
  EXPECT_EQ(ZpActionFileName("a/b:c\\d*e?f\"g<h>i|j k.ä"), "a_b_c_d_e_f_g_h_i_j k.ä");

  TzpAction a = TzpAction::Default();
  // "zeta" and "Zeta" must become two files, so this needs a file system that tells case apart.
  for (const char* name : {"Rechnung/2024: Mai", "zeta", "Zeta", "äpfel", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}) {
    a.Name = name;
    ZpSaveAction(a);
  }
  EXPECT_TRUE(fs::exists(ActionFile("Rechnung_2024_ Mai")));
  WriteText(ActionFile("kaputt"), "keine Aktion");
  fs::create_directory(ZpActionDir() + "/sub.json");
  // Opening a pipe for reading blocks until a writer comes, so a listing that opened this entry
  // would hang.
  ASSERT_EQ(mkfifo((ZpActionDir() + "/fifo.json").c_str(), 0600), 0);
  // UTF-16 order: U+FF21 (one unit FF21) sorts after the emoji (units D83D DE00).
  EXPECT_EQ(ZpActionNames(), (std::vector<std::string>{"Rechnung/2024: Mai", "Zeta", "zeta", "äpfel",
                                                        "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
  EXPECT_EQ(ZpLoadAction("Rechnung/2024: Mai").Name, "Rechnung/2024: Mai");

  ZpDeleteAction("Rechnung/2024: Mai");
  // Deleting an unknown name must not throw; of the six saved actions five remain.
  ZpDeleteAction("gibt es nicht");
  EXPECT_EQ(ZpActionNames().size(), 5u);

  // Loading by path, outside the folder.
  TTempDir tmp;
  a.Name = "Draußen";
  a.Optimize = true;
  WriteText(tmp.File("x.json"), a.ToJson());
  EXPECT_TRUE(ZpLoadAction(tmp.File("x.json")).Optimize);
  try {
    ZpLoadAction("Fehlt");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Aktion \"Fehlt\" nicht gefunden.");
  }
  // A name of blanks alone is refused like a missing one.
  a.Name = "  ";
  try {
    ZpSaveAction(a);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Bitte einen Namen für die Aktion angeben.");
  }
}

}  // namespace

}  // namespace zefPDFApp_Actions_test
