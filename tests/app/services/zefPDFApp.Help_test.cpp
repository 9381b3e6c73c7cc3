#include "app/services/zefPDFApp.Help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.Modules.h"
#include "platform/fmx/zefFmx.Forms.h"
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
// ZpAsk calls maps to a topic that the help has.
TEST(HelpKeys, EveryDialogOfTheWindowHasItsChapter) {
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  std::set<std::string> topics;
  for (const TzpHelpTopic& t : ZpHelpTopics()) topics.insert(t.Id);
  ASSERT_GE(topics.size(), 30u);
  const std::regex ask(R"re(ZpAsk\(ZpTr\("([^"]+)"\))re");
  size_t captions = 0;
  for (const char* folder : {"app/window", "app/services", "app/capture", "app/print"})
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZEF_SOURCE_DIR) + "/" + folder)) {
      if (e.path().extension() != ".cpp") continue;
      std::ifstream in(e.path());
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      for (auto it = std::sregex_iterator(text.begin(), text.end(), ask); it != std::sregex_iterator(); ++it) {
        ++captions;
        const std::string topic = ZpHelpTopicForCaption((*it)[1]);
        EXPECT_TRUE(topics.count(topic)) << e.path().filename().string() << ": „" << (*it)[1] << "“ opens „" << topic << "“";
      }
    }
  EXPECT_GE(captions, 40u);
  for (const char* caption : {"Drucken", "PDF in E-Rechnung umwandeln – rechnung.pdf", "Standard-PDF-Programm"})
    EXPECT_TRUE(topics.count(ZpHelpTopicForCaption(caption))) << caption;
}

}  // namespace
