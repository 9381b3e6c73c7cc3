/*
 * Checks the table of commands and their keyboard shortcuts: its agreement with the help pages'
 * TSV table, the conversion between key strokes and German key texts, the translated display, and
 * the lookup from a stroke to a command. Strokes are a key code, a typed character and a modifier
 * set; texts such as "Strg+O" are the stored form, and ZpKeyText and ZpKeyParse must be inverse
 * for the defaults. The tests share the process-wide settings and language, so the fixture clears
 * the overrides before and after each test and puts the language setting back. Overrides set with
 * ZpSetKey act on the next lookup without a reload.
 */
#include "app/services/zefPDFApp.Keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::test::AppTestSettings;

// Returns the rows whose first column equals AKind, with that column kept, so the data starts at
// index 1. A file that can't be opened gives no rows, which the size checks in the caller then
// report.
std::vector<std::vector<std::string>> TsvRows(const std::string& AKind) {
  std::ifstream f(ZEF_SOURCE_DIR "/libs/resources/help/tasten.tsv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> cols;
    std::stringstream s(line);
    std::string c;
    while (std::getline(s, c, '\t')) cols.push_back(c);
    // getline yields nothing after a final tab, so a row ending in an empty column would come back
    // one short: "a\tb\t" splits into a and b, and the empty third column is added here.
    if (line.back() == '\t') cols.emplace_back();
    if (!cols.empty() && cols[0] == AKind) rows.push_back(cols);
  }
  return rows;
}

// The setting is stored first, and the libraries and language state are reset before
// ZpLanguageInit, so that the initialisation starts afresh with ACode instead of keeping the
// previous language.
void UseLanguage(const std::string& ACode) {
  AppTestSettings().SetString("ui.sprache", ACode);
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty override means "use the default", so this restores the default keys. The settings
    // are written directly here, not through ZpSetKey, hence the reload after the loop.
    for (const TzpKeyAction& a : ZpKeyActions()) AppTestSettings().SetString(ZpKeySettingName(a.Id), "");
    ZpKeysReload();
  }
  void TearDown() override {
    SetUp();
    // Back to the untranslated start state the other tests expect.
    AppTestSettings().SetString("ui.sprache", FSavedLanguage);
    zef::app::detail::ResetLanguageForTests();
  }
  // Read while the fixture object is constructed, which gtest does anew for each test and before
  // SetUp, so it holds the language from before the test's own UseLanguage calls.
  std::string FSavedLanguage = AppTestSettings().GetString("ui.sprache", "");
};

// The help pages' shortcut page, the program and the English translations tell the same table.
TEST_F(Keys, TableAgreesWithHelpTableAndTranslations) {
  // Columns after the kind: id, German name, German group, default key, English name, English
  // group. Row order counts too, since both tables are compared index by index.
  const auto rows = TsvRows("befehl");
  UseLanguage("de");
  const auto de = ZpKeyActions();
  UseLanguage("en");
  const auto en = ZpKeyActions();
  UseLanguage("de");
  ASSERT_EQ(de.size(), 60u);
  ASSERT_EQ(rows.size(), de.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 7u) << i;
    EXPECT_EQ(de[i].Id, rows[i][1]);
    EXPECT_EQ(de[i].Name, rows[i][2]);
    EXPECT_EQ(de[i].Group, rows[i][3]);
    EXPECT_EQ(de[i].Default, rows[i][4]);
    EXPECT_EQ(en[i].Name, rows[i][5]) << de[i].Id;
    EXPECT_EQ(en[i].Group, rows[i][6]) << de[i].Id;
    // Default keys stay in their German form in both languages; only ZpKeyDisplay translates them.
    EXPECT_EQ(en[i].Default, de[i].Default);
  }
  const auto alt = TsvRows("alternativ");
  const auto ours = ZpKeyAlternates();
  ASSERT_EQ(alt.size(), ours.size());
  for (size_t i = 0; i < alt.size(); ++i) EXPECT_EQ(ours[i], std::make_pair(alt[i][1], alt[i][2]));
}

TEST_F(Keys, DefaultsParseAndDiffer) {
  std::set<std::pair<uint16_t, TShiftState>> seen;
  for (const TzpKeyAction& a : ZpKeyActions()) {
    if (a.Default.empty()) continue;
    uint16_t code = 0;
    TShiftState shift = 0;
    ASSERT_TRUE(ZpKeyParse(a.Default, code, shift)) << a.Default;
    // insert reports false for a pair already present, so two commands sharing a default stroke
    // fail here even if their texts were spelled differently.
    EXPECT_TRUE(seen.insert({code, shift}).second) << a.Default;
    // The way back must give the identical text, so a default has to be written in the form
    // ZpKeyText produces, with its modifier order and capitals.
    EXPECT_EQ(ZpKeyText(code, 0, shift), a.Default);
  }
  EXPECT_EQ(ZpKeyDefault("file.open"), "Strg+O");
  EXPECT_EQ(ZpKeyDefault("file.saveas"), "Strg+Umschalt+S");
  EXPECT_EQ(ZpKeyDefault("view.fitpage"), "Strg+0");
  EXPECT_EQ(ZpKeyDefault("view.fullscreen"), "Strg+L");
  // Ids are compared with case, unlike key texts; an unknown id gives an empty text, the same
  // answer as a command without a default.
  EXPECT_EQ(ZpKeyDefault("FILE.OPEN"), "");
  EXPECT_EQ(ZpKeyDefault("nix"), "");
  EXPECT_EQ(ZpKeySettingName("file.open"), "tasten.file.open");
}

// Modifiers come out as Strg, Alt, Umschalt whatever the order of the flags. Function keys have
// the code 111 plus their number, so 116 is F5 and 123 is F12, the last one named.
TEST_F(Keys, KeyTextOfStrokes) {
  const struct {
    uint16_t Code;
    char32_t Char;
    TShiftState Shift;
    const char* Text;
  } cases[] = {
      {83, 0, ssCtrl | ssShift, "Strg+Umschalt+S"},
      {83, U's', 0, ""},           // a letter needs Ctrl or Alt
      {83, U'S', ssShift, ""},     // Shift alone never does
      {83, 0, ssAlt | ssShift | ssCtrl, "Strg+Alt+Umschalt+S"},
      {116, 0, 0, "F5"},
      {46, 0, 0, "Entf"},
      {36, 0, ssShift, "Umschalt+Pos1"},
      {37, 0, 0, ""},
      {32, 0, ssCtrl, "Strg+Leer"},
      {8, 0, ssAlt, "Alt+Rück"},
      {0, U'+', ssCtrl, "Strg+Plus"},
      {107, 0, ssCtrl, "Strg+Plus"},
      {187, 0, ssCtrl, "Strg+Plus"},
      {189, 0, ssCtrl, "Strg+Minus"},
      {0, U'-', ssAlt, "Alt+Minus"},
      {0, U'q', ssCtrl, "Strg+Q"},
      {43, U'7', ssCtrl, "Strg+7"},  // unnamed code: the typed character decides
      {0, U'ä', ssCtrl, ""},
      {0, 0, ssCtrl, ""},
      {100, 0, ssCtrl, "Strg+4"},
      {123, 0, ssCtrl, "Strg+F12"},
      {124, 0, 0, ""},
      {9, 0, ssCtrl, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZpKeyText(c.Code, c.Char, c.Shift), c.Text) << c.Code << "/" << int(c.Char);
}

// An empty last part stands for the plus key, which is why "Strg++", "Strg+" and "+" all give 107.
// Ctrl and Cmd are read as Strg, and one unknown part rejects the whole text.
TEST_F(Keys, ParseKeyTexts) {
  const struct {
    const char* Text;
    bool Ok;
    uint16_t Code;
    TShiftState Shift;
  } cases[] = {
      {"Strg+Umschalt+F2", true, 113, ssCtrl | ssShift},
      {"strg+umschalt+f2", true, 113, ssCtrl | ssShift},
      {"Strg+Plus", true, 107, ssCtrl},
      {"strg+plus", true, 107, ssCtrl},
      {"Strg++", true, 107, ssCtrl},
      {"Strg+", true, 107, ssCtrl},
      {"+", true, 107, 0},
      {"  Ctrl+Shift+Alt+x ", true, 88, ssCtrl | ssShift | ssAlt},
      {"Cmd+Rueck", true, 8, ssCtrl},
      {"Strg++Z", true, 90, ssCtrl},  // empty modifier parts are skipped
      {"F12", true, 123, 0},
      {"Foo+Bar", false, 0, 0},
      {"F13", false, 0, 0},
      {"F0", false, 0, 0},
      {"F1x", false, 0, 0},
      {"Strg+,", false, 0, 0},
      {"", false, 0, 0},
      {"   ", false, 0, 0},
      {"Strg+Ä", false, 0, 0},
  };
  for (const auto& c : cases) {
    // Both start at 1 so that a parse that leaves an output unwritten shows up: "F12" must set
    // shift to 0. After a failed parse the outputs are not checked.
    uint16_t code = 1;
    TShiftState shift = 1;
    EXPECT_EQ(ZpKeyParse(c.Text, code, shift), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(code, c.Code) << c.Text;
      EXPECT_EQ(shift, c.Shift) << c.Text;
    }
  }
}

TEST_F(Keys, DisplayJoinsTranslatedWords) {
  UseLanguage("en");
  EXPECT_EQ(ZpKeyDisplay("Strg+Umschalt+S"), "Ctrl+Shift+S");
  // The text is rebuilt from its parts, so letter case is normalised and the "Strg++" below gets
  // its plus key spelled out.
  EXPECT_EQ(ZpKeyDisplay("alt+F4"), "Alt+F4");
  EXPECT_EQ(ZpKeyDisplay("Strg+BildAuf"), "Ctrl+PgUp");
  EXPECT_EQ(ZpKeyDisplay("Strg++"), "Ctrl+Plus");
  UseLanguage("de");
  EXPECT_EQ(ZpKeyDisplay("Strg+Umschalt+S"), "Strg+Umschalt+S");
  EXPECT_EQ(ZpKeyDisplay("F4"), "F4");
  EXPECT_EQ(ZpKeyDisplay(""), "");
  EXPECT_EQ(ZpKeyDisplay("  "), "");
}

TEST_F(Keys, CommandsForStrokesWithOverrides) {
  EXPECT_EQ(ZpCommandForKey(79, 0, ssCtrl), "file.open");
  EXPECT_EQ(ZpCommandForKey(79, U'o', 0), "");
  EXPECT_EQ(ZpCommandForKey(114, 0, 0), "search.next");
  EXPECT_EQ(ZpCommandForKey(89, 0, ssCtrl), "edit.redo");
  EXPECT_EQ(ZpCommandForKey(48, 0, ssCtrl | ssShift), "view.fitwidth");
  // Full screen by the desktops' F11 beside its own Ctrl+L.
  EXPECT_EQ(ZpCommandForKey(122, 0, 0), "view.fullscreen");
  EXPECT_EQ(ZpCommandForKey(76, 0, ssCtrl), "view.fullscreen");
  // Alternates need their exact modifiers: F11 with Shift is a different stroke.
  EXPECT_EQ(ZpCommandForKey(122, 0, ssShift), "");
  EXPECT_EQ(ZpCommandForKey(187, 0, ssCtrl), "view.zoomin");
  EXPECT_EQ(ZpCommandForKey(79, 0, ssCtrl | ssLeft), "file.open");  // mouse buttons do not count
  // The plus key as layouts type it: the character decides whether Shift belongs to the stroke.
  const struct {
    uint16_t Code;
    char32_t Char;
    TShiftState Shift;
    const char* Command;
  } plus[] = {
      {187, U'+', ssCtrl, "view.zoomin"},              // German plus key
      {187, U'*', ssCtrl | ssShift, "view.rotateright"},  // German Shift+plus
      {187, U'=', ssCtrl, "view.zoomin"},              // US "=" key
      {187, U'+', ssCtrl | ssShift, "view.zoomin"},     // US Shift+"=" types "+"
      {187, 0, ssCtrl | ssShift, "view.rotateright"},   // no character reported
      {189, U'_', ssCtrl | ssShift, "view.rotateleft"},  // US Shift+"-"
  };
  // The second and fourth rows differ only in the character. A typed "+" has used up the Shift,
  // leaving Strg+Plus for zooming in; "*" or no character leaves Shift in the stroke, which then
  // rotates.
  for (const auto& c : plus)
    EXPECT_EQ(ZpCommandForKey(c.Code, c.Char, c.Shift), c.Command) << static_cast<uint32_t>(c.Char);

  // An override replaces the default instead of adding to it: F6 (111 + 6 = 117) now opens, and
  // Ctrl+O finds no command.
  ZpSetKey("file.open", "F6");
  EXPECT_EQ(ZpKeyOf("file.open"), "F6");
  EXPECT_EQ(ZpCommandForKey(117, 0, 0), "file.open");
  EXPECT_EQ(ZpCommandForKey(79, 0, ssCtrl), "");

  // "-" is the stored mark for "no key"; an empty text could not serve, as it brings the default
  // back. ZpKeyOf reports the mark as an empty text.
  ZpSetKey("search.next", "-");
  EXPECT_EQ(ZpKeyOf("search.next"), "");
  EXPECT_EQ(ZpCommandForKey(71, 0, ssCtrl), "");
  EXPECT_EQ(ZpCommandForKey(114, 0, 0), "search.next");  // the alternate stays

  ZpSetKey("tool:hand", "f3");  // a binding beats an alternate, compared ignoring case
  EXPECT_EQ(ZpCommandForKey(114, 0, 0), "tool:hand");

  ZpSetKey("file.open", "");
  // Blanks alone count as empty, so this too returns to the default and lifts the "-" set above.
  ZpSetKey("search.next", "   ");
  EXPECT_EQ(ZpKeyOf("file.open"), "Strg+O");
  EXPECT_EQ(ZpKeyOf("search.next"), "Strg+G");
  EXPECT_EQ(ZpCommandForKey(71, 0, ssCtrl), "search.next");
  EXPECT_EQ(ZpKeyOf("nix"), "");

  ZpSetKey("file.save", "Unsinn+?");  // kept as written, never matches
  // An override that doesn't parse is still returned and does not fall back to the default, so a
  // mistyped key leaves the command without a working binding.
  EXPECT_EQ(ZpKeyOf("file.save"), "Unsinn+?");
  EXPECT_EQ(ZpCommandForKey(83, 0, ssCtrl), "");
}

}  // namespace
