// The help packs: archives made with Debian's zip for the language order and page-by-page
// fallback, the topic order, the self-check and the pictures as data URIs; damaged archives;
// and the shipped packs judged by xmllint and against the caption table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "help/zefHelp.Conversation.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::app::detail::SetHelpReaderForTests;
using zef::test::TTempDir;

std::string HelpTestPage(const std::string& ABody) {
  return "<!DOCTYPE html><html><head><!--HILFE-CSS--></head><body>" + ABody + "</body></html>";
}

// Zips the files with Debian's zip and returns the archive's bytes.
TBytes HelpTestZip(const TTempDir& ADir, const std::string& AName,
                   const std::vector<std::pair<std::string, std::string>>& AFiles) {
  const std::string folder = ADir.File(AName);
  std::filesystem::create_directories(folder);
  std::vector<std::string> argv{"zip", "-q", "-X", "-j", folder + ".zip"};
  for (const auto& [name, text] : AFiles) {
    zef::test::WriteText(folder + "/" + name, text);
    argv.push_back(folder + "/" + name);
  }
  const auto r = zef::test::RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return zef::test::ToBytes(zef::test::ReadText(folder + ".zip"));
}

class HelpPacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("zip");
    zef::app::detail::LanguageState().Current = "fr";
  }
  void TearDown() override {
    SetHelpReaderForTests({});
    zef::app::detail::LanguageState().Current = "de";
  }
  void Serve(std::map<std::string, TBytes> AResources) {
    FResources = std::move(AResources);
    SetHelpReaderForTests([this](TzpLibraryKind, const std::string& AName, TBytes& ABytes) {
      auto it = FResources.find(AName);
      if (it == FResources.end()) return false;
      ABytes = it->second;
      return true;
    });
  }
  TTempDir FDir;
  std::map<std::string, TBytes> FResources;
};

TEST_F(HelpPacks, FallbackPageByPageAndTopicOrder) {
  // fr lacks "drucken" (English has it) and "kennwort" (only German has it); "alt" is German only.
  Serve({{"HELP_FR", HelpTestZip(FDir, "fr",
                                 {{"index.json", R"([{"id":"start","titel":"Accueil","reihenfolge":10},
                                                    {"id":"ohne-titel","reihenfolge":30},
                                                    {"id":"ohne-ordnung","titel":"Sans ordre"},
                                                    {"id":"","titel":"leer"},
                                                    {"id":"text-ordnung","titel":"T","reihenfolge":"5"}])"},
                                  {"start.html", HelpTestPage("<p>Bonjour</p>")},
                                  {"ohne-titel.HTML", HelpTestPage("<p>x</p>")},
                                  {"ohne-ordnung.html", HelpTestPage("<p>y</p>")},
                                  {"text-ordnung.html", HelpTestPage("<p>z</p>")},
                                  {"suche.json", R"([{"id":"start","text":"alt"},{"id":"start","text":"bonjour"}])"}})},
         {"HELP_EN", HelpTestZip(FDir, "en",
                                 {{"index.json", R"([{"id":"drucken","titel":"Printing","reihenfolge":30},
                                                    {"id":"start","titel":"Start en","reihenfolge":1}])"},
                                  {"drucken.html", HelpTestPage("<p>Print</p>")},
                                  {"start.html", HelpTestPage("<p>Hello</p>")}})},
         {"HELP_DE", HelpTestZip(FDir, "de",
                                 {{"index.json", R"([{"id":"kennwort","titel":"Kennwort","reihenfolge":30},
                                                    {"id":"drucken","titel":"Drucken"}])"},
                                  {"kennwort.html", HelpTestPage("<p>Kennwort</p>")},
                                  {"drucken.html", HelpTestPage("<p>Drucken</p>")}})}});
  EXPECT_EQ(zef::app::detail::LanguageState().Current, "fr");
  EXPECT_EQ(ZpHelpLanguages(), (std::vector<std::string>{"fr", "en", "de"}));
  struct TRow {
    const char* Id;
    const char* Title;
    int32_t Order;
    const char* Body;
  };
  // Ties at 30 keep the order of the first listing: fr, then en, then de.
  const TRow expected[] = {{"start", "Accueil", 10, "Bonjour"},     {"ohne-titel", "ohne-titel", 30, "x"},
                           {"drucken", "Printing", 30, "Print"},     {"kennwort", "Kennwort", 30, "Kennwort"},
                           {"ohne-ordnung", "Sans ordre", 999, "y"}, {"text-ordnung", "T", 999, "z"}};
  const std::vector<TzpHelpTopic> topics = ZpHelpTopics();
  const std::vector<TzpHelpPage> pages = ZpHelpPages();
  ASSERT_EQ(topics.size(), std::size(expected));
  ASSERT_EQ(pages.size(), std::size(expected));
  for (size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(topics[i].Id, expected[i].Id) << i;
    EXPECT_EQ(topics[i].Titel, expected[i].Title) << i;
    EXPECT_EQ(topics[i].Reihenfolge, expected[i].Order) << i;
    EXPECT_EQ(pages[i].Id, expected[i].Id) << i;
    EXPECT_NE(pages[i].Html.find(std::string("<p>") + expected[i].Body + "</p>"), std::string::npos) << i;
  }
  EXPECT_EQ(ZpHelpSearchText("start"), "bonjour");  // the later entry replaces the earlier
  // The window's list filter: over titles and search texts, in lower case.
  const std::pair<const char*, std::vector<std::string>> filters[] = {
      {"", {"start", "ohne-titel", "drucken", "kennwort", "ohne-ordnung", "text-ordnung"}},
      {"  PRINT ", {"drucken"}}, {"BONJOUR", {"start"}}, {"ohne", {"ohne-titel"}}, {"zzz", {}}};
  for (const auto& [filter, ids] : filters) {
    std::vector<std::string> got;
    for (const TzpHelpTopic& t : ZpHelpListTopics(filter)) got.push_back(t.Id);
    EXPECT_EQ(got, ids) << "filter \"" << filter << "\"";
  }
  // Every topic has its page and "start" exists: only the missing HELP_ASSETS is named.
  EXPECT_EQ(ZpHelpProblems(), "HELP_ASSETS/hilfe.css fehlt");
}

TEST_F(HelpPacks, ProblemsNameEachFault) {
  Serve({{"HELP_FR", HelpTestZip(FDir, "fr",
                                 {{"index.json", R"([{"id":"leer"},{"id":"fehlt"}])"}, {"leer.html", ""}})}});
  EXPECT_EQ(ZpHelpProblems(),
            "Hilfepaket HELP_DE fehlt oder ist leer\nThema fr/leer ohne HTML\nThema fr/fehlt ohne HTML\n"
            "Thema \"start\" fehlt\nHELP_ASSETS/hilfe.css fehlt");
}

TEST_F(HelpPacks, PicturesBecomeDataUrisAndTheStyleSheetIsInserted) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\x01\xfe\xff", 4) + "Bilddaten";
  Serve({{"HELP_ASSETS", HelpTestZip(FDir, "assets",
                                     {{"hilfe.css", "body{color:#123}"}, {"Logo.PNG", png},
                                      {"a.svg", "<svg/>"}, {"liesmich.txt", "nein"}})}});
  const std::string html = ZpHelpPrepareHtml(
      "<head><!--HILFE-CSS--></head><img src=\"bild:Logo.PNG\"><img src=\"bild:a.svg\"><img src=\"bild:liesmich.txt\">"
      "<img src='bild:a.svg'>");
  EXPECT_NE(html.find("<head><style>body{color:#123}</style></head>"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"data:image/svg+xml;base64,PHN2Zy8+\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"bild:liesmich.txt\">"), std::string::npos) << html;  // no picture
  EXPECT_NE(html.find("<img src='bild:a.svg'>"), std::string::npos) << html;  // only the exact attribute text
  const std::string marker = "src=\"data:image/png;base64,";
  const size_t at = html.find(marker);
  ASSERT_NE(at, std::string::npos) << html;
  const size_t from = at + marker.size();
  const std::string b64 = html.substr(from, html.find('"', from) - from);
  TTempDir dir;
  const std::string out = dir.File("bild.bin");
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c", "import base64,sys; open(sys.argv[2],'wb').write(base64.b64decode(sys.argv[1], validate=True))",
       b64, out});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(zef::test::ReadText(out), png);
}

TEST_F(HelpPacks, DamagedArchivesGiveEmptyOrPartialPacks) {
  // A page over the per-entry limit stops the reading; what came before stays.
  TZipWriter w;
  w.Add("index.json", std::string_view(R"([{"id":"a"},{"id":"b"}])"));
  w.Add("a.html", std::string_view("<p>a</p>"));
  w.Add("b.html", std::string(TzpHelpPack::kMaxEntryBytes + 1, ' '));
  Serve({{"HELP_FR", w.Finish()}, {"HELP_EN", zef::test::ToBytes("kein zip")}});
  const TzpHelpPack& fr = ZpHelpPackFor("fr");
  EXPECT_TRUE(fr.Loaded);
  EXPECT_EQ(fr.Topics.size(), 2u);
  EXPECT_EQ(fr.Pages.count("a"), 1u);
  EXPECT_EQ(fr.Pages.count("b"), 0u);
  const TzpHelpPack& en = ZpHelpPackFor("en");
  EXPECT_TRUE(en.Loaded && en.Topics.empty() && en.Pages.empty());
  EXPECT_EQ(&ZpHelpPackFor("en"), &en);  // read once, also when it failed
  EXPECT_NE(ZpHelpProblems().find("Thema fr/b ohne HTML"), std::string::npos);

  // An archive of more entries than a pack may hold reads only the first kMaxEntries of them.
  TZipWriter many;
  many.Add("index.json", std::string_view(R"([{"id":"start"}])"));
  for (int32_t i = 0; i < TzpHelpPack::kMaxEntries + 500; ++i) many.Add("p" + std::to_string(i) + ".html", "x");
  Serve({{"HELP_FR", many.Finish()}});
  EXPECT_EQ(ZpHelpPackFor("fr").Pages.size(), static_cast<size_t>(TzpHelpPack::kMaxEntries - 1));
}

// The help window's rules that need no window: links, history and where it opens.
TEST(HelpWindowRules, LinksHistoryAndBounds) {
  const std::pair<const char*, TzpHelpLinkKind> links[] = {
      {"HILFE:drucken", hlTopic}, {" hilfe:kennwort ", hlTopic}, {"https://zefwerk.example/", hlExternal},
      {"http://zefwerk.example/", hlExternal}, {"mailto:a@b.example", hlExternal}, {"ftp://x", hlIgnore},
      {"file:///etc/passwd", hlIgnore}, {"javascript:alert(1)", hlIgnore}};
  for (const auto& [link, kind] : links) {
    std::string topic;
    EXPECT_EQ(ZpHelpLinkKind(link, topic), kind) << link;
    if (kind == hlTopic) {
      EXPECT_TRUE(topic == "drucken" || topic == "kennwort") << topic;
    }
  }

  TzpHelpHistory h;
  EXPECT_FALSE(h.CanBack() || h.CanForward());
  for (const char* id : {"start", "drucken", "drucken", "kennwort"}) h.Add(id);
  EXPECT_EQ(h.Ids(), (std::vector<std::string>{"start", "drucken", "kennwort"}));  // the same id once
  EXPECT_EQ(h.Back(), "drucken");
  EXPECT_EQ(h.Back(), "start");
  EXPECT_EQ(h.Back(), "");
  EXPECT_TRUE(h.CanForward());
  h.Add("seiten");  // drops the two forward entries
  EXPECT_EQ(h.Ids(), (std::vector<std::string>{"start", "seiten"}));
  EXPECT_FALSE(h.CanForward());
  EXPECT_TRUE(h.CanBack());

  const TzpHelpBounds main{100, 50, 1280, 800};
  struct TCase {
    TzpHelpBounds Stored;
    TzpHelpBounds Expected;
  };
  const TCase cases[] = {
      {{-1, -1, 1100, 760}, {190, 70, 1100, 760}},  // never placed: centred
      {{300, 200, 500, 600}, {420, 150, 640, 600}},  // too narrow: centred at 640, the place ignored
      {{300, 200, 900, 400}, {290, 240, 900, 420}},  // too low
      {{10, 20, 700, 500}, {10, 20, 700, 500}},      // stored place kept
      {{-5, 20, 700, 500}, {390, 200, 700, 500}},
  };
  for (const TCase& c : cases) {
    const TzpHelpBounds b = ZpHelpWindowBounds(c.Stored, main);
    EXPECT_EQ(std::vector<int32_t>({b.Left, b.Top, b.Width, b.Height}),
              std::vector<int32_t>({c.Expected.Left, c.Expected.Top, c.Expected.Width, c.Expected.Height}))
        << c.Stored.Left << "," << c.Stored.Top << "," << c.Stored.Width << "x" << c.Stored.Height;
  }
}

// The shipped German, English, French, Polish and Spanish packs: complete, well-formed for xmllint, and every topic
// the caption table or the chat self-check names exists.
TEST(HelpPacksShipped, CompleteWellFormedAndCoverTheNamedTopics) {
  ZEF_REQUIRE_TOOLS("xmllint");
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  SetHelpReaderForTests({});
  const char* const named[] = {"start", "seiten", "kennwort", "optimieren", "texterkennung", "signaturen",
                               "erechnung", "erechnung-erstellen", "drucken", "druckvorstufe", "aktionen",
                               "umwandeln", "schwaerzen", "formulare", "kommandozeile", "versionen",
                               "vergleichen", "anhaenge", "pdfa", "barrierefreiheit", "stempel", "bearbeiten",
                               "kommentieren", "lesezeichen", "datenschutz", "updates"};
  TTempDir dir;
  for (const char* lang : {"de", "en", "fr", "pl", "es"}) {
    zef::app::detail::LanguageState().Current = lang;
    EXPECT_EQ(ZpHelpProblems(), "") << lang;
    const TzpHelpPack& pack = ZpHelpPackFor(lang);
    EXPECT_GE(pack.Topics.size(), 30u) << lang;
    for (const char* id : named) EXPECT_EQ(pack.Pages.count(id), 1u) << lang << ": " << id;
    std::vector<std::string> argv{"xmllint", "--html", "--noout"};
    for (const auto& [id, html] : pack.Pages) {
      const std::string file = dir.File(std::string(lang) + "-" + id + ".html");
      const std::string prepared = ZpHelpPrepareHtml(html);
      EXPECT_EQ(prepared.find("src=\"bild:"), std::string::npos) << lang << ": " << id << " names a missing picture";
      EXPECT_EQ(prepared.find("<!--HILFE-CSS-->"), std::string::npos) << lang << ": " << id;
      zef::test::WriteText(file, prepared);
      argv.push_back(file);
    }
    const auto r = zef::test::RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 0) << lang << "\n" << r.Output;
    EXPECT_EQ(r.Output, "") << lang;
  }
  // Every topic of the caption table has a page.
  for (const char* caption : {"Kennwortschutz – a.pdf", "Preflight", "Lesezeichen", "zefPDF aktualisieren",
                              "Lizenzhinweise", "Bereich abdecken"}) {
    const std::string topic = ZpHelpTopicForCaption(caption);
    std::string html;
    EXPECT_TRUE(!topic.empty() && ZpHelpPageHtml(topic, html)) << caption << " -> " << topic;
  }
  zef::app::detail::LanguageState().Current = "de";
}

// The English and French pages are the German ones in another language: the same topics in the
// same order, each page in its own language with the same sections under the same keys, so that a
// section named by its key (the question tables, the chat's links) is the same task in each.
TEST(HelpPacksShipped, TranslatedPagesKeepTheGermanSections) {
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  SetHelpReaderForTests({});
  const TzpHelpPack& de = ZpHelpPackFor("de");
  ASSERT_GE(de.Topics.size(), 30u);
  auto keys = [](const TzpHelpPack& APack, const std::string& AId) {
    std::vector<std::string> r;
    const auto it = APack.Pages.find(AId);
    if (it == APack.Pages.end()) return r;
    for (const TZefHelpSection& s : TZefHelpConversation::SplitPage(AId, AId, it->second)) r.push_back(s.Key);
    return r;
  };
  for (const char* lang : {"en", "fr"}) {
    const TzpHelpPack& pack = ZpHelpPackFor(lang);
    std::vector<std::string> ids, deIds;
    for (const TzpHelpTopic& t : pack.Topics) ids.push_back(t.Id);
    for (const TzpHelpTopic& t : de.Topics) deIds.push_back(t.Id);
    EXPECT_EQ(ids, deIds) << lang;
    for (const TzpHelpTopic& t : de.Topics) {
      const auto page = pack.Pages.find(t.Id);
      ASSERT_NE(page, pack.Pages.end()) << lang << ": " << t.Id;
      EXPECT_NE(page->second.find(std::string("<html lang=\"") + lang + "\">"), std::string::npos) << lang << ": " << t.Id;
      const std::vector<std::string> own = keys(pack, t.Id);
      EXPECT_FALSE(own.empty()) << lang << ": " << t.Id;
      EXPECT_EQ(own, keys(de, t.Id)) << lang << ": " << t.Id;
    }
  }
}

}  // namespace
