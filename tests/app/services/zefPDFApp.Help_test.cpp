#include "app/services/zefPDFApp.Help.h"

#include <gtest/gtest.h>

#include "app/services/zefPDFApp.Modules.h"
#include "platform/fmx/zefFmx.Forms.h"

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

}  // namespace
