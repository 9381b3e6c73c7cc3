/*
 * Exercises the settings store against real files: exact bytes written, folder choice, copying
 * from an older folder, the recent list, and what happens to unreadable files. Most tests build a
 * store through StoreIn, change or load it, save, and then compare either the file text or a
 * second store opened on the same folder. Program arguments and environment variables are
 * process-wide state, so tests set them before constructing a store and put them back afterwards.
 */
#include "app/services/zefPDFApp.Settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

// A store in its own folder, chosen as the program does: through "--config=".
std::unique_ptr<TzpSettings> StoreIn(const std::string& dir) {
  // The constructor settles the folder, so the arguments must be set before it runs. They can be
  // reset straight after, and the returned store still loads and saves in dir.
  ZpSetProgramArgs({"zefPDF", "--config=" + dir});
  auto s = std::make_unique<TzpSettings>();
  ZpSetProgramArgs({"zefPDF"});
  return s;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : FName(name) {
    // The old value is copied because the pointer from getenv may become invalid once setenv
    // changes the same variable. FHad tells a variable that was unset from one that was set but
    // empty.
    if (const char* old = std::getenv(name)) FOld = old, FHad = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { FHad ? setenv(FName, FOld.c_str(), 1) : unsetenv(FName); }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object; a string literal does.
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

TEST(Settings, EmptyStoreSavesExactBytes) {
  TTempDir dir;
  auto s = StoreIn(dir.Path());
  s->Load();
  EXPECT_FALSE(s->FExisted);
  EXPECT_EQ(s->GetString("ui.sprache", "x"), "x");
  s->Save();
  EXPECT_EQ(ReadText(s->SettingsFile()), "\xEF\xBB\xBF{\n  \"version\": 1\n}");
  ZEF_REQUIRE_TOOLS("xxd", "jq", "sh");
  auto hex = RunProgram({"xxd", "-p", s->SettingsFile()});
  // efbbbf is the byte order mark, 7b0a2020 the brace, newline and two-space indent, and 0a7d the
  // end. The file has no final newline; the one expected here comes from xxd.
  EXPECT_EQ(hex.Output, "efbbbf7b0a20202276657273696f6e223a20310a7d\n");
  // Output starts at byte 4, which skips the three bytes of the byte order mark before jq parses
  // the rest.
  auto jq = RunProgram({"sh", "-c", "tail -c +4 '" + s->SettingsFile() + "' | jq -c ."});
  EXPECT_EQ(jq.Output, "{\"version\":1}\n");
}

TEST(Settings, FolderChoiceFromArguments) {
  TTempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  struct TCase {
    std::vector<std::string> Args;
    std::string Dir;
  } cases[] = {
      {{"zefPDF", "--config=" + a, "--CONFIG=" + b}, b},    // last wins, prefix ignores case
      {{"zefPDF", "--config=\"" + a + "\""}, a},            // quotes removed
      {{"zefPDF", "--config=rel/x"}, (fs::path(ZpStartDir()) / "rel/x").lexically_normal().string()},
      {{"zefPDF", "--config="}, ZpStartDir()},
  };
  for (const auto& c : cases) {
    ZpSetProgramArgs(c.Args);
    TzpSettings s;
    EXPECT_EQ(s.FDir, c.Dir) << c.Args.back();
    EXPECT_EQ(s.FDataDir, c.Dir) << "the data folder moves with the settings";
  }
  // The loop leaves its last "--config=" in place, which would override the environment variable
  // tested next.
  ZpSetProgramArgs({"zefPDF"});
  TTempDir data;
  ScopedEnv xdg("XDG_DATA_HOME", data.Path());
  EXPECT_EQ(TzpSettings().FDataDir, data.Path() + "/Zef-Werk Software GmbH/zefPDF");
}

TEST(Settings, DefaultFolderAndMigration) {
  TTempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", home.Path());
  ZpSetProgramArgs({"zefPDF"});
  // The old folder has to exist before the store is constructed: the copy is checked below before
  // Load is called.
  fs::create_directories(home.File("Zef-Werk/zefPDF/actions"));
  WriteText(home.File("Zef-Werk/zefPDF/settings.json"), "{\"a\": \"1\"}");
  WriteText(home.File("Zef-Werk/zefPDF/actions/x.json"), "{}");
  TzpSettings s;
  EXPECT_EQ(s.FDir, home.File("Zef-Werk Software GmbH/zefPDF"));
  EXPECT_TRUE(fs::exists(s.FDir + "/actions/x.json"));
  EXPECT_TRUE(fs::exists(home.File("Zef-Werk/zefPDF/settings.json")));  // old folder stays
  s.Load();
  EXPECT_EQ(s.GetString("a", ""), "1");
  // With both folders present nothing is copied again.
  WriteText(home.File("Zef-Werk/zefPDF/neu.txt"), "x");
  TzpSettings again;
  EXPECT_FALSE(fs::exists(again.FDir + "/neu.txt"));
}

TEST(Settings, ValuesKindsOrderAndEscapes) {
  TTempDir dir;
  auto s = StoreIn(dir.Path());
  s->SetString("a", "eins");
  s->SetInt("druck.massstab", 150);
  s->SetString("pfad", "/home/jürgen\nzwei\t\"x\"\\");
  s->SetString("a", "wieder");  // moves behind the others
  // A getter returns its default when the stored kind differs: a number is not turned into text,
  // nor the text "150" into a number.
  EXPECT_EQ(s->GetString("druck.massstab", "x"), "x");
  EXPECT_EQ(s->GetInt("druck.massstab", 0), 150);
  s->SetString("zahltext", "150");
  EXPECT_EQ(s->GetInt("zahltext", -1), -1);
  s->Save();
  EXPECT_EQ(ReadText(s->SettingsFile()),
            "\xEF\xBB\xBF{\n  \"druck.massstab\": 150,\n  \"pfad\": \"/home/jürgen\\nzwei\\t\\\"x\\\"\\\\\",\n"
            "  \"a\": \"wieder\",\n  \"zahltext\": \"150\",\n  \"version\": 1\n}");
  auto back = StoreIn(dir.Path());
  back->Load();
  EXPECT_TRUE(back->FExisted);
  EXPECT_EQ(back->GetString("pfad", ""), "/home/jürgen\nzwei\t\"x\"\\");
}

TEST(Settings, RecentListIsCaseSensitiveAndBounded) {
  TTempDir dir;
  auto s = StoreIn(dir.Path());
  // Eleven additions, 0 to 10, exceed the limit of ten by one, so the oldest, 0, drops out and 1
  // becomes the last.
  for (int i = 0; i < 11; ++i) s->AddRecent("/d/" + std::to_string(i) + ".pdf");
  auto r = s->Recent();
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r.front(), "/d/10.pdf");
  EXPECT_EQ(r.back(), "/d/1.pdf");
  s->AddRecent("/d/5.pdf");
  s->AddRecent("/D/5.PDF");  // another file on Linux
  r = s->Recent();
  EXPECT_EQ(r[0], "/D/5.PDF");
  EXPECT_EQ(r[1], "/d/5.pdf");
  EXPECT_EQ(std::count(r.begin(), r.end(), "/d/5.pdf"), 1);
  // A hand-edited list with other kinds keeps only the strings.
  WriteText(s->SettingsFile(), "{\"recent\": [\"/a.pdf\", 3, null, \"/b.pdf\"]}");
  s->Load();
  EXPECT_EQ(s->Recent(), (std::vector<std::string>{"/a.pdf", "/b.pdf"}));
}

// File names that are not UTF-8 (a Latin-1 "café", a lone continuation byte) come back from the
// file byte for byte; UTF-8 names, also with "%" or spaces, stay plain paths in the file.
TEST(Settings, RecentNamesThatAreNotUtf8SurviveTheFile) {
  TTempDir dir;
  const std::vector<std::string> names{"/d/caf\xE9 %41.pdf", "/d/\x80", "/d/100% f\xC3\xBCr.pdf", "/d/a b.pdf"};
  auto s = StoreIn(dir.Path());
  // Added in reverse because the newest entry comes first; Recent then returns the same order as
  // names.
  for (auto it = names.rbegin(); it != names.rend(); ++it) s->AddRecent(*it);
  s->Save();
  const std::string text = ReadText(s->SettingsFile());
  // The percent sign is itself escaped, so "%41" is stored as "%2541" and does not come back as
  // "A".
  EXPECT_NE(text.find("\"file:///d/caf%E9%20%2541.pdf\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"/d/100% f\xC3\xBCr.pdf\""), std::string::npos) << text;
  // These bytes are U+FFFD, the replacement character; finding them would mean that an original
  // byte was lost.
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
  auto next = StoreIn(dir.Path());
  next->Load();
  EXPECT_EQ(next->Recent(), names);
  // Adding one again finds it by its bytes.
  next->AddRecent(names[1]);
  EXPECT_EQ(next->Recent().size(), names.size());
  EXPECT_EQ(next->Recent().front(), names[1]);
}

TEST(Settings, BadFilesLeaveTheStoreAndFileAlone) {
  TTempDir dir;
  // Brackets that balance, but 10000 levels deep, where a parser recursing without a limit could
  // exhaust the stack.
  std::string deep(10000, '[');
  deep += std::string(10000, ']');
  // Well-formed JSON of 50 MiB plus 9 bytes, so only its size sets it apart from a good file.
  std::string big = "{\"a\": \"" + std::string(50u << 20, 'x') + "\"}";
  const std::string cases[] = {"[1, 2]", "{\"a\": ", "\"text\"", deep, "{\"a\": \"\xC3\x28\"}", big};
  for (const auto& text : cases) {
    auto s = StoreIn(dir.Path());
    s->SetString("kept", "1");
    WriteText(s->SettingsFile(), text);
    s->Load();
    // FExisted reports that a file was there, even though its content was refused.
    EXPECT_TRUE(s->FExisted);
    EXPECT_EQ(s->GetString("kept", ""), "1") << text.substr(0, 20);
    EXPECT_EQ(fs::file_size(s->SettingsFile()), text.size());
  }
}

// The first save after an unreadable file moves that file aside instead of replacing the
// user's settings with defaults; later saves write as usual and leave the kept file alone.
TEST(Settings, FirstSaveKeepsAnUnreadableFileAside) {
  // The single byte FC is a Latin-1 "ü" and invalid as UTF-8; the other cases are cut-off JSON and
  // a list where an object is expected.
  const std::string cases[] = {"\xEF\xBB\xBF{\n  \"ui.sprache\": \"en\",\n  \"pfad\": \"/home/j\xFCrgen\"\n}",
                               "{\"ui.sprache\": \"en\", ", "[\"ui.sprache\"]"};
  for (const std::string& text : cases) {
    TTempDir dir;
    auto s = StoreIn(dir.Path());
    WriteText(s->SettingsFile(), text);
    s->Load();
    s->SetString("neu", "1");
    s->Save();
    EXPECT_EQ(ReadText(s->KeptFile()), text);
    EXPECT_EQ(ReadText(s->SettingsFile()), "\xEF\xBB\xBF{\n  \"neu\": \"1\",\n  \"version\": 1\n}");
    // Marks the kept copy, so a second move by a later save would show up as changed text.
    WriteText(s->KeptFile(), "alt");
    s->Save();
    EXPECT_EQ(ReadText(s->KeptFile()), "alt");
    // The next start reads what was saved and keeps nothing more.
    auto next = StoreIn(dir.Path());
    next->Load();
    EXPECT_EQ(next->GetString("neu", ""), "1");
    next->Save();
    EXPECT_EQ(ReadText(next->KeptFile()), "alt");
  }
  // A good file is replaced in place, without a kept copy.
  TTempDir dir;
  auto s = StoreIn(dir.Path());
  WriteText(s->SettingsFile(), "{\"a\": \"b\"}");
  s->Load();
  s->Save();
  EXPECT_FALSE(fs::exists(s->KeptFile()));
  EXPECT_EQ(s->GetString("a", ""), "b");
}

TEST(Settings, SaveReplacesWholeFileAndSurvivesUnwritableFolder) {
  TTempDir dir;
  auto s = StoreIn(dir.Path());
  // Far longer than the new content, so writing over it without truncating would leave trailing
  // spaces.
  WriteText(s->SettingsFile(), std::string(100000, ' '));
  s->SetString("k", "v");
  s->Save();
  EXPECT_EQ(ReadText(s->SettingsFile()), "\xEF\xBB\xBF{\n  \"k\": \"v\",\n  \"version\": 1\n}");
  // No stray temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  // A regular file as parent makes creating the folder fail even for root, whom permission bits
  // would not stop.
  WriteText(dir.File("datei"), "x");
  auto blocked = StoreIn(dir.File("datei") + "/unter");
  blocked->SetString("k", "v");
  blocked->Save();  // no exception, nothing written
  EXPECT_EQ(blocked->GetString("k", ""), "v");
}

TEST(Settings, FileWrittenByOneProcessIsReadByAnother) {
  TTempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto s = StoreIn(dir.Path());
    s->SetString("ui.style", "dunkel");
    s->AddRecent("/tmp/ä.pdf");
    s->Save();
    // Ends the child without running the destructor of dir or the test runner's exit handlers,
    // which belong to the parent.
    _exit(0);
  }
  int status = 0;
  // Waiting first guarantees that the child's save has finished before the parent reads the file.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto s = StoreIn(dir.Path());
  s->Load();
  EXPECT_EQ(s->GetString("ui.style", ""), "dunkel");
  EXPECT_EQ(s->Recent(), std::vector<std::string>{"/tmp/ä.pdf"});
}

TEST(Settings, ElapsedMsGrowsMonotonically) {
  const int64_t a = ZpElapsedMs();
  EXPECT_GE(a, 0);
  // Equality is allowed, since both calls can fall within the same millisecond.
  EXPECT_GE(ZpElapsedMs(), a);
}

}  // namespace
