#include "app/services/zefPDFApp.I18n.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

const std::string kBuild = std::string(ZEF_BINARY_DIR) + "/";

using zef::test::AppTestSettings;

struct TLanguageRun {
  std::vector<std::string> Args;
  std::string Saved;
  std::string Locale;
};

// Chooses the language as a fresh start with these arguments, setting and locale would.
std::string Choose(const TLanguageRun& run, const std::string& libDir = kBuild) {
  AppTestSettings().SetString("ui.sprache", run.Saved);
  std::vector<std::string> args{"zefPDF"};
  args.insert(args.end(), run.Args.begin(), run.Args.end());
  ZpSetProgramArgs(args);
  setenv("LC_ALL", run.Locale.c_str(), 1);
  zef::app::detail::ResetLibrariesForTests(libDir);
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  return ZpLanguageCurrent();
}

class Language : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("LC_ALL");
    zef::app::detail::ResetLanguageForTests();
    zef::app::detail::ResetLibrariesForTests(kBuild);
    ZpSetProgramArgs({"zefPDF"});
  }
};

TEST_F(Language, ChoiceByOptionSettingAndLocale) {
  const struct {
    TLanguageRun Run;
    std::string Code;
  } cases[] = {
      {{{"--selftest", "--sprache=fr"}, "", "de_DE.UTF-8"}, "fr"},
      {{{"--sprache=fr", "--selftest"}, "", "de_DE.UTF-8"}, "fr"},
      {{{"--selftest"}, "en", "en_US.UTF-8"}, "de"},
      {{{"--screenshots"}, "en", "en_US.UTF-8"}, "de"},
      {{{"--SPRACHE=FR"}, "", "de_DE.UTF-8"}, "fr"},
      {{{}, "cnr", "de_DE.UTF-8"}, "cnr"},
      {{{}, "", "pt_BR.UTF-8"}, "pt"},
      {{{}, "", "nn_NO.UTF-8"}, "en"},
      {{{}, "", "nb_NO.UTF-8"}, "nb"},
      {{{}, "", "no_NO"}, "nb"},
      {{{}, "", "C"}, "en"},
      {{{}, "", "POSIX"}, "en"},
      {{{}, "", ""}, "en"},
      {{{}, "", "de_AT.UTF-8"}, "de"},
      {{{}, "xx", "de_DE.UTF-8"}, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Choose(c.Run), c.Code) << (c.Run.Args.empty() ? c.Run.Saved + "/" + c.Run.Locale : c.Run.Args[0]);
  }
  // Only the first call chooses.
  Choose({{"--sprache=en"}, "", "de_DE"});
  ZpSetProgramArgs({"zefPDF", "--sprache=fr"});
  ZpLanguageInit();
  EXPECT_EQ(ZpLanguageCurrent(), "en");
}

TEST_F(Language, TranslationWithPacksAndFallbacks) {
  Choose({{"--sprache=en"}, "", ""});
  EXPECT_EQ(ZpTr("Bitte warten …"), "Please wait …");
  EXPECT_EQ(ZpTr("Bitte warten … "), "Bitte warten … ");
  EXPECT_EQ(ZpTr(""), "");
  EXPECT_EQ(ZpTrFmt("%d von %d (%d %%)", {2, 5, 40}), "2 of 5 (40 %)");
  EXPECT_THROW(ZpTrFmt("Fehler: %s%s", {"eins"}), EConvertError);
  EXPECT_THROW(ZpTrFmt("%d von %d (%d %%)", {"a", "b", "c"}), EConvertError);

  Choose({{"--sprache=br"}, "", ""});
  EXPECT_EQ(ZpTr("Bitte warten …"), "Gortozit, mar plij …");
  Choose({{"--sprache=rm"}, "", ""});  // its own texts; a text it lacked would stay German
  EXPECT_EQ(ZpTr("Bitte warten …"), "Spetgai per plaschair …");
  Choose({{"--sprache=lb"}, "", ""});  // falls back to German too, but has its own texts
  EXPECT_EQ(ZpTr("Bitte warten …"), "W.e.g. waarden …");
  Choose({{"--sprache=de"}, "", ""});
  EXPECT_EQ(ZpTrFmt("%d von %d (%d %%)", {2, 5, 40}), "2 von 5 (40 %)");
}

// Texts made below the application (the ribbon's backstage button, the HTTP client's and the
// XML reader's errors) follow the chosen language too.
TEST_F(Language, TextsBelowTheApplicationAreTranslated) {
  for (const auto& [code, quit, xml, http] :
       {std::tuple<std::string, std::string, std::string, std::string>{"en", "Exit", "XML error in line 1: ", "HTTP error at "},
        {"de", "Beenden", "XML-Fehler in Zeile 1: ", "HTTP-Fehler bei "}}) {
    Choose({{"--sprache=" + code}, "", ""});
    TZefRibbonBackstage backstage(nullptr);
    backstage.SetBottomButtonMode(bbmExit);
    EXPECT_EQ(backstage.BottomButtonCaption(), quit);
    try {
      TeiXmlDocument::ParseString("%PDF\x89\x01 random bytes");
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(xml, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find("Wurzel") == std::string::npos, code == "en") << e.what();
    }
    THttpOptions options;
    options.ConnectTimeoutMs = 2000;
    try {
      HttpRequest("https://127.0.0.1:1/", "", TBytes(), options);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(http, 0), 0u) << e.what();
    }
  }
}

// Qt's file dialog speaks the chosen language, from our packs where Qt brings no translation
// (Greek) and over Qt's own (French); German keeps Qt's German, and texts we do not know stay Qt's.
TEST_F(Language, FileDialogTextsFollowTheLanguage) {
  Application().Initialize();
  ZpInstallToolkitTexts();
  const auto qt = [](const char* AContext, const char* ASource) {
    return QCoreApplication::translate(AContext, ASource).toStdString();
  };
  const struct {
    const char *Lang, *Context, *Source, *Text;
  } cases[] = {
      {"el", "QFileDialog", "Look in:", "Αναζήτηση σε:"},
      {"el", "QFileDialog", "File &name:", "&Όνομα αρχείου:"},
      {"el", "QFileDialog", "%1 File", "Αρχείο %1"},
      {"el", "QFileSystemModel", "Date Modified", "Ημερομηνία τροποποίησης"},
      {"el", "QPlatformTheme", "Cancel", "Άκυρο"},
      {"el", "QFileDialog", "Alias", "Alias"},
      {"fr", "QFileDialog", "Look in:", "Regarder dans :"},
      {"fr", "QFileDialog", "Sidebar", "Barre latérale"},
      {"de", "QFileSystemModel", "Size", "Größe"},
      {"en", "QFileDialog", "Look in:", "Look in:"},
  };
  for (const auto& c : cases) {
    Choose({{std::string("--sprache=") + c.Lang}, "", ""});
    EXPECT_EQ(qt(c.Context, c.Source), c.Text) << c.Lang << " " << c.Source;
  }
}

TEST_F(Language, WithoutLibraryEverythingStaysGerman) {
  TTempDir empty;
  EXPECT_EQ(Choose({{"--sprache=fr"}, "", ""}, empty.Path() + "/"), "de");
  const auto list = ZpLanguages();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Tag, "de");
  EXPECT_EQ(list[0].NativeName, "Deutsch");
  EXPECT_EQ(ZpTr("Bitte warten …"), "Bitte warten …");
}

TEST_F(Language, ListSortedByNativeNameWithCollation) {
  Choose({{}, "", "de_DE.UTF-8"});
  const auto list = ZpLanguages();
  ASSERT_EQ(list.size(), 45u);
  auto pos = [&](const std::string& tag) {
    return std::find_if(list.begin(), list.end(), [&](const TzpLanguage& l) { return l.Tag == tag; }) - list.begin();
  };
  // Byte order would put "Čeština" after every ASCII name.
  EXPECT_LT(pos("cs"), pos("cnr"));
  EXPECT_LT(pos("cnr"), pos("cy"));
  EXPECT_LT(pos("cy"), pos("da"));
  EXPECT_EQ(list.front().NativeName, "Bosanski");
  EXPECT_EQ(list[pos("cnr")].Name, "Montenegrin");
  // A language's own name is written in that language, with no German words in it.
  EXPECT_EQ(list[pos("cnr")].NativeName, "Crnogorski (latinica)");
}

TEST_F(Language, TranslatesAControlTree) {
  auto build = [](TForm& form) {
    form.SetCaption("Prüfbericht");
    auto* label = new TLabel(&form);
    label->SetText("Bitte warten …");
    label->SetHint("Gültig");
    label->SetParent(&form);
    auto* box = new TLayout(&form);
    box->SetParent(&form);
    auto* check = new TCheckBox(&form);
    check->SetText("Ungültig");
    check->SetParent(box);
    auto* text = new TText(&form);
    text->SetText("Regel");
    text->SetParent(box);
    auto* edit = new TEdit(&form);
    edit->SetTextPrompt("Begriff");
    edit->SetText("Ort");  // what the user typed stays
    edit->SetParent(box);
    auto* combo = new TComboBox(&form);
    combo->SetItems({"Gültig", "unbekannt"});
    combo->SetItemIndex(1);
    combo->SetParent(box);
    return std::make_tuple(label, check, text, edit, combo);
  };
  Choose({{"--sprache=en"}, "", ""});
  TForm form(nullptr);
  auto [label, check, text, edit, combo] = build(form);
  ZpTrControls(&form);
  EXPECT_EQ(form.Caption(), "Validation report");
  EXPECT_EQ(label->Text(), "Please wait …");
  EXPECT_EQ(label->Hint(), "Valid");
  EXPECT_EQ(check->Text(), "Invalid");
  EXPECT_EQ(text->Text(), "Rule");
  EXPECT_EQ(edit->TextPrompt(), "Term");
  EXPECT_EQ(edit->Text(), "Ort");
  EXPECT_EQ(combo->Items(), (std::vector<std::string>{"Valid", "unbekannt"}));
  EXPECT_EQ(combo->ItemIndex(), 1);
  ZpTrControls(nullptr);

  Choose({{"--sprache=de"}, "", ""});
  TForm german(nullptr);
  auto [l2, c2, t2, e2, cb2] = build(german);
  ZpTrControls(&german);
  EXPECT_EQ(german.Caption(), "Prüfbericht");
  EXPECT_EQ(l2->Text(), "Bitte warten …");
}

TEST(LanguagePack, HeaderDefaultsAndHostileMessages) {
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> dict;
  ASSERT_TRUE(ZpParseLanguagePack(
      R"({"locale":"xx","name":"X","fallback":"en","messages":{"a":"A","b":1,"c":null,"d":"","e":["x"],"f":{"g":"h"},"a":"A2"}})",
      "xx", lang, fallback, &dict));
  EXPECT_EQ(lang.NativeName, "X");
  EXPECT_EQ(fallback, "en");
  ASSERT_EQ(dict.size(), 2u);  // the later "a" wins when the map is filled
  EXPECT_EQ(dict[1].second, "A2");
  ASSERT_TRUE(ZpParseLanguagePack(R"({"messages":"keine"})", "yy", lang, fallback, &dict));
  EXPECT_EQ(lang.Tag, "yy");
  EXPECT_EQ(lang.Name, "yy");
  EXPECT_TRUE(dict.empty());
  EXPECT_FALSE(ZpParseLanguagePack("[1]", "yy", lang, fallback, &dict));
  EXPECT_FALSE(ZpParseLanguagePack("{\"a\":", "yy", lang, fallback, &dict));
}

// The German pack lists exactly the texts of the code, and English translates every one.
TEST(LanguagePack, EveryLiteralHasEnglishAndGermanIsCurrent) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  auto r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/gen_resources.py", "--literals",
                       "--source-root", ZEF_SOURCE_DIR});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  TJsonValue lits;
  ASSERT_TRUE(JsonTryParse(r.Output, lits) && lits.IsArray());
  ASSERT_GT(lits.Count(), 30u);
  zef::app::detail::ResetLibrariesForTests(kBuild);
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> de, en;
  ASSERT_TRUE(ZpLoadLanguagePack("de", lang, fallback, &de));
  ASSERT_TRUE(ZpLoadLanguagePack("en", lang, fallback, &en));
  std::set<std::string> deKeys, enKeys, code;
  for (auto& [k, v] : de) deKeys.insert(k);
  for (auto& [k, v] : en) enKeys.insert(k);
  for (size_t i = 0; i < lits.Count(); ++i) {
    code.insert(lits.Item(i).AsString());
    EXPECT_TRUE(enKeys.count(lits.Item(i).AsString())) << "no English text for: " << lits.Item(i).AsString();
  }
  EXPECT_EQ(deKeys, code) << "the German pack is stale: rebuild the languages library";
}

// Every pack not listed in still-to-translate.txt translates every English text.
TEST(LanguagePack, EveryFinishedPackIsComplete) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  auto r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/check_lang_packs.py"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

TEST(LanguagePack, CheckFindsMissingChangedAndUntranslatedTexts) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  TTempDir dir;
  zef::test::WriteText(dir.Path() + "/en.json", R"j({"messages":{
    "Seite": "Page", "Seite %d von %d": "Page %d of %d", "Fehler: %s (%d %%)": "Error: %s (%d %%)",
    "Abbrechen": "Cancel", "Notiz": "Note", "OK": "OK", "%d/%d": "%d/%d",
    "%d Seite|%d Seiten": "%d page|%d pages", "%d Blatt|%d Blatt": "%d sheet|%d sheets"}})j");
  // fr: one text missing, one placeholder lost, one left English, one left German, one allowed;
  // a count with one word form too few, and one with a form that lost its number.
  zef::test::WriteText(dir.Path() + "/fr.json", R"j({"messages":{
    "Seite": "Page", "Seite %d von %d": "Page %d sur", "Fehler: %s (%d %%)": "Erreur : %d (%s %%)",
    "Abbrechen": "Cancel", "OK": "OK", "%d/%d": "%d/%d", "Weg": "Parti",
    "%d Seite|%d Seiten": "%d page", "%d Blatt|%d Blatt": "%d feuille|feuilles"}})j");
  // es is still being translated: only what it has is checked.
  zef::test::WriteText(dir.Path() + "/es.json", R"j({"messages":{"Seite": "Página", "Seite %d von %d": "Página %d"}})j");
  zef::test::WriteText(dir.Path() + "/still-to-translate.txt", "# noch offen\nes\n");
  zef::test::WriteText(dir.Path() + "/unchanged.tsv", "*\tOK\nfr\tSeite\n");
  zef::test::WriteText(dir.Path() + "/glossary.tsv", "de\ten\tfr\nSeite\tPage\tFeuille\n");
  auto r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/check_lang_packs.py", "--lang-dir", dir.Path(),
                       "--codes", "fr,es"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  for (const char* fault : {"fr: missing: 'Notiz'", "fr: placeholders ['%d'] instead of ['%d', '%d']: 'Seite %d von %d'",
                            "fr: placeholders ['%d', '%s', '%%'] instead of ['%s', '%d', '%%']",
                            "fr: not translated: 'Abbrechen'", "fr: text the program no longer has: 'Weg'",
                            "fr: glossary says 'Feuille' for 'Seite', the pack 'Page'",
                            "es: placeholders ['%d'] instead of ['%d', '%d']",
                            "fr: 1 word forms instead of 2: '%d Seite|%d Seiten'",
                            "fr: placeholders [] instead of ['%d'] in a word form: '%d Blatt|%d Blatt'"}) {
    EXPECT_NE(r.Output.find(fault), std::string::npos) << fault << "\n" << r.Output;
  }
  for (const char* fine : {"'OK'", "'%d/%d'", "not translated: 'Seite'", "es: missing", "es: not translated"}) {
    EXPECT_EQ(r.Output.find(fine), std::string::npos) << fine << "\n" << r.Output;
  }
  // A pack that got complete must leave the list.
  zef::test::WriteText(dir.Path() + "/es.json", R"j({"messages":{"Seite": "Página", "Seite %d von %d": "Página %d de %d",
    "Fehler: %s (%d %%)": "Fallo: %s (%d %%)", "Abbrechen": "Cancelar", "Notiz": "Nota", "OK": "OK", "%d/%d": "%d/%d",
    "%d Seite|%d Seiten": "%d página|%d páginas", "%d Blatt|%d Blatt": "%d hoja|%d hojas"}})j");
  r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/check_lang_packs.py", "--lang-dir", dir.Path(),
                  "--codes", "es"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_NE(r.Output.find("es: complete, remove it from still-to-translate.txt"), std::string::npos) << r.Output;
  // A text listed as English first may be missing from a finished pack; a listed text the
  // program no longer has is a fault.
  zef::test::WriteText(dir.Path() + "/english-first.txt", "# zuerst Englisch\nNotiz\nVerschwunden\n");
  r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/check_lang_packs.py", "--lang-dir", dir.Path(),
                  "--codes", "fr"});
  EXPECT_EQ(r.Output.find("fr: missing: 'Notiz'"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("english-first.txt: text the program no longer has: 'Verschwunden'"), std::string::npos)
      << r.Output;
}

// Placeholders are compared as ZpTrFmt reads them, in every pack: English, finished ones and
// those still being translated.
TEST(LanguagePack, CheckComparesPlaceholdersAsTheFormatterReadsThem) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  struct TCase {
    const char* Key;
    const char* Value;
    bool Fault;
  };
  const TCase cases[] = {
      {"A %d Seiten", "A %d pages %", true},            // a stray "%" makes the formatter raise
      {"B %s und %d", "B %0:s and %0:s", true},         // one value twice, the other never
      {"C %s und %d", "C %d and %s", true},             // kinds swapped
      {"D %d Treffer", "D %x hits", true},              // another kind
      {"E %s in %s", "E %1:s of %0:s", false},          // an index puts the values in another order
      {"F %s", "F %S", false},                          // case does not change the kind
      {"G %d", "G %5d", false},                         // width is the language's layout
      {"H 0 %", "H 0 %", false},                        // a percent sign of its own, shown through ZpTr
      {"I 50 % der %d", "I 50 % of", true},             // not a pattern: the conversions must agree
      {"%d Seite|%d Seiten", "%d page|%d pages %", true},  // a word form the formatter cannot read
  };
  // The same texts in English, in a finished pack and in one still being translated.
  std::string pack = R"({"messages":{)";
  for (const TCase& c : cases) pack += std::string(pack.back() == '{' ? "" : ",") + '"' + c.Key + "\":\"" + c.Value + '"';
  pack += "}}";
  TTempDir dir;
  for (const char* code : {"en", "fr", "es"}) zef::test::WriteText(dir.Path() + "/" + code + ".json", pack);
  zef::test::WriteText(dir.Path() + "/still-to-translate.txt", "es\n");
  zef::test::WriteText(dir.Path() + "/unchanged.tsv", "");
  // Without --codes every language is checked, English too; the count text is one of the program's.
  auto r = RunProgram({"/usr/bin/python3", ZEF_SOURCE_DIR "/scripts/gen/check_lang_packs.py", "--lang-dir", dir.Path()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < r.Output.size(); at = end + 1) {
    end = std::min(r.Output.find('\n', at), r.Output.size());
    lines.push_back(r.Output.substr(at, end - at));
  }
  for (const std::string code : {"en", "fr", "es"}) {
    for (const TCase& c : cases) {
      const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(code + ": ") && line.ends_with(std::string("'") + c.Key + "'") &&
               (line.find("placeholders") != std::string::npos || line.find("cannot read") != std::string::npos);
      });
      EXPECT_EQ(found, c.Fault) << code << " " << c.Key << "\n" << r.Output;
    }
  }
}

}  // namespace

namespace {

// The word a pack writes right after the count of a text: empty when the count ends the text or
// stands before a non-letter ("%d)", "%d/%d", "%d.").
std::string WordAfterCount(const std::string& AText, size_t AAt) {
  size_t i = AAt + 2;
  if (i >= AText.size() || AText[i] != ' ') return {};
  ++i;
  size_t j = i;
  while (j < AText.size() && AText[j] != ' ' && AText[j] != ',' && AText[j] != '.' && AText[j] != ')' && AText[j] != ':')
    ++j;
  return AText.substr(i, j - i);
}

}  // namespace

// The counts of the page, line, hit, finding and result messages read right with 1 in every pack
// ("Texto reconocido en 1 páginas" was Spanish): a count stands after a colon or in parentheses,
// or before a noun its language writes the same after every number, or before a word joining it
// to the next count ("%d of %d").
TEST(LanguagePack, CountsReadRightWithOne) {
  const char* const kCounts[] = {
      "%d Seiten erkannt",
      "%d Zeichen auf %d von %d Seiten in Pfade umgewandelt.",
      "Das Formular wurde auf %d Seiten aufgebaut und kann jetzt ausgefüllt und gespeichert werden.",
      "Text auf %d Seiten erkannt (%s). Das Dokument ist jetzt durchsuchbar.",
      "%d Seiten geändert.",
      "Grafik: %d Seiten mit Abweichungen",
      "%d Positionen erkannt. Bitte alle Angaben prüfen.",
      "Texterkennung abgeschlossen: %d Positionen erkannt. Bitte alle Angaben prüfen.",
      "%d Treffer",
      "Gültig – %d Warnungen",
      "Ungültig – %d Fehler, %d Warnungen",
      "%d Fehler, %d Warnungen",
      "%d Fehler, %d Warnungen.",
      "gültig (%d Warnungen)",
      "Ergebnis: gültig (%d Warnungen)",
      "E-Rechnung ungültig (%d Fehler)",
      "UNGÜLTIG: %d Fehler, %d Warnungen",
      "Ergebnis: UNGÜLTIG (%d Fehler, %d Warnungen)",
      "%d Dateien exportiert.",
      "%d Felder übernommen.",
      "%d Formularfelder erkannt und angelegt.",
      "%d Kommentare fixiert.",
      "%d Kommentare übernommen.",
      "%d Schriften aus dem Dokument entfernt.",
      "%d Dokumente geöffnet",
  };
  // Welsh, Breton, Irish, Hungarian, Turkish and Basque write a noun after a numeral in one form
  // for every number; elsewhere only the words joining a count to the next one ("n of m") may
  // follow it.
  const std::vector<std::string> kOneForm = {"cy", "br", "ga", "hu", "tr", "eu"};
  const std::vector<std::string> kJoining = {"of", "de", "z", "od", "iš", "no", "из", "з", "от", "af", "av", "van",
                                             "fan", "da", "din", "minn", "à", "as", "o", "diwar", "nga", "sur", "di",
                                             "su", "на", "in", "από", "vun", "од"};
  const std::string dir = ZEF_SOURCE_DIR "/libs/resources/lang";
  int32_t packs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    const std::string code = entry.path().stem().string();
    TzpLanguage lang;
    std::string fallback;
    std::vector<std::pair<std::string, std::string>> dict;
    ASSERT_TRUE(ZpParseLanguagePack(zef::test::ReadText(entry.path().string()), code, lang, fallback, &dict)) << code;
    ++packs;
    for (const char* key : kCounts) {
      const auto it = std::find_if(dict.begin(), dict.end(), [&](const auto& P) { return P.first == key; });
      ASSERT_NE(it, dict.end()) << code << ": " << key;
      const std::string& text = it->second;
      for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at + 2)) {
        const std::string word = WordAfterCount(text, at);
        if (word.empty() || word[0] == '(') continue;
        const bool allowed = std::find(kOneForm.begin(), kOneForm.end(), code) != kOneForm.end() ||
                             std::find(kJoining.begin(), kJoining.end(), word) != kJoining.end();
        EXPECT_TRUE(allowed) << code << ": \"" << word << "\" after the count in \"" << text << "\"";
      }
    }
  }
  EXPECT_GT(packs, 40);
}
