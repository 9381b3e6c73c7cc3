#include "app/services/zefPDFApp.Help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"

namespace {

TEST(HelpKeys, TopicsOfCaptions) {
  const struct {
    const char* Caption;
    const char* Topic;
  } rows[] = {
      {"Kennwortschutz", "kennwort"},
      {"Bereich abdecken", "schwaerzen"},
      {"Unbekanntes Fenster", ""},
      {"", ""},
      {"   ", ""},
      {"  KENNWORT ändern", "kennwort"},
      {"zefPDF aktualisieren", "updates"},
      {"%s aktualisieren", ""},
      {"Rechnung (XRechnung)", "erechnung-erstellen"},
      {"Rechnung umwandeln", "erechnung"},  // not "Rechnung (": the row of its own
      {"Textfeld bearbeiten", "formulare"},
      {"ORDNERPRÜFUNG", "erechnung-erstellen"},
  };
  for (const auto& r : rows) EXPECT_EQ(ZpHelpTopicForCaption(r.Caption), r.Topic) << r.Caption;
}

TEST(HelpKeys, F1OpensTheTopicOfTheSendingForm) {
  // The help packs it opens stay cached in the process: read them from the built libraries, as
  // every later help test of this process expects.
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  Application().Initialize();
  TForm form(nullptr);
  form.SetCaption("In PDF/A umwandeln");
  const int32_t shown = zef::app::detail::HelpShownCount();
  uint16_t key = vk::Return;
  char32_t ch = 13;
  TzpHelpKeys::FormKeyDown(&form, key, ch, 0);
  EXPECT_EQ(key, vk::Return);  // other keys pass
  EXPECT_EQ(zef::app::detail::HelpShownCount(), shown);
  key = vk::F1;
  TzpHelpKeys::FormKeyDown(&form, key, ch, 0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "pdfa");
  form.SetCaption("Etwas anderes");
  key = vk::F1;
  TzpHelpKeys::FormKeyDown(&form, key, ch, 0);
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "start");
  // A sender that is no form opens the start topic.
  form.SetCaption("Stempel");
  TLabel label(nullptr);
  key = vk::F1;
  TzpHelpKeys::FormKeyDown(&label, key, ch, 0);
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "start");
  EXPECT_EQ(zef::app::detail::HelpShownCount(), shown + 3);
  // The help window outlives the form: close it, so that later tests in this process start without.
  ZpHelpShutdown();
}

// Every dialog the window asks through opens a chapter with F1: each caption of the sources'
// ZpAsk calls maps to a topic that the help has, and in English and French its translated caption
// opens the same chapter, from that language's page.
TEST(HelpKeys, EveryDialogOfTheWindowHasItsChapter) {
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  std::set<std::string> topics;
  for (const TzpHelpTopic& t : ZpHelpTopics()) topics.insert(t.Id);
  ASSERT_GE(topics.size(), 30u);
  const std::regex ask(R"re(ZpAsk\(ZpTr\("([^"]+)"\))re");
  std::vector<std::pair<std::string, std::string>> captions;  // caption, file
  for (const char* folder : {"app/window", "app/services", "app/capture", "app/print"})
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZEF_SOURCE_DIR) + "/" + folder)) {
      if (e.path().extension() != ".cpp") continue;
      std::ifstream in(e.path());
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      for (auto it = std::sregex_iterator(text.begin(), text.end(), ask); it != std::sregex_iterator(); ++it)
        captions.emplace_back((*it)[1], e.path().filename().string());
    }
  EXPECT_GE(captions.size(), 40u);
  // Dialogs built without ZpAsk; the wizard's steps and the password dialog are translated whole.
  for (const char* caption : {"Drucken", "PDF in E-Rechnung umwandeln", "Standard-PDF-Programm",
                              "Kennwortschutz (AES-256)", "Rechnung (1/4): Kopf", "Rechnung (4/4): Positionen"})
    captions.emplace_back(caption, "");
  std::map<std::string, std::string> german;
  for (const auto& [caption, file] : captions) {
    german[caption] = ZpHelpTopicForCaption(caption);
    EXPECT_TRUE(topics.count(german[caption])) << file << ": „" << caption << "“ opens „" << german[caption] << "“";
  }
  EXPECT_TRUE(topics.count(ZpHelpTopicForCaption("PDF in E-Rechnung umwandeln – rechnung.pdf")));
  for (const char* lang : {"en", "fr"}) {
    zef::test::UseLanguage(lang);
    for (const auto& [caption, file] : captions) {
      const std::string shown = ZpTr(caption);
      EXPECT_EQ(ZpHelpTopicForCaption(shown + " – a.pdf"), german[caption]) << lang << ": „" << shown << "“";
    }
    const std::string topic = german["Kennwortschutz (AES-256)"];
    std::string html;
    ASSERT_TRUE(ZpHelpPageHtml(topic, html));
    EXPECT_NE(html.find(std::string("<html lang=\"") + lang + "\">"), std::string::npos) << lang;
  }
  zef::test::UseLanguage("de");
}

}  // namespace
