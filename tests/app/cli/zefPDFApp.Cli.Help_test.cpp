// "--hilfefrage" run by the program over the shipped packs: the self-check line, a small-talk
// exchange, a version answer, a help answer's hit lines and a follow-up question.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace {

std::vector<std::string> HelpCliLines(const std::string& AText) {
  std::vector<std::string> r;
  std::istringstream in(AText);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

zef::test::TRunResult AskProgram(const std::vector<std::string>& AArgs, const std::string& ALanguage = "de") {
  std::vector<std::string> argv = {zef::test::ProgramPath(), "--hilfefrage"};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  argv.push_back("--sprache=" + ALanguage);
  return zef::test::RunProgram(argv);
}

TEST(CliHelpQuestion, SelfCheckTalkAndVersion) {
  const auto check = AskProgram({""});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_EQ(HelpCliLines(check.Output), std::vector<std::string>{"Hilfe-Chat: alle Prüffragen finden ihr Kapitel."});

  // One line per utterance; "Thema:" only while a small-talk topic is left set.
  const std::pair<const char*, std::vector<std::string>> talks[] = {
      {"Wie geht es dir? || gut", {"Wie geht es dir? -> wiegehts", "gut -> mir-gut", "Thema: mir-gut"}},
      {"Wie geht es dir? || gut || seite drehen",
       {"Wie geht es dir? -> wiegehts", "gut -> mir-gut", "seite drehen -> -"}},
  };
  for (const auto& [question, expected] : talks) {
    const auto talk = AskProgram({question});
    EXPECT_EQ(talk.ExitCode, 0) << talk.Output;
    EXPECT_EQ(HelpCliLines(talk.Output), expected) << talk.Output;
  }

  const auto version = AskProgram({"Gibt es Version 9.9?"});
  EXPECT_EQ(version.ExitCode, 0);
  const std::vector<std::string> lines = HelpCliLines(version.Output);
  ASSERT_EQ(lines.size(), 1u) << version.Output;
  EXPECT_EQ(lines[0].rfind("Version:  Zu Version 9.9 habe ich keine Angaben.", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find('<'), std::string::npos) << lines[0];
}

TEST(CliHelpQuestion, HitLinesAndFollowUp) {
  // "%.2f  topic › section  [key]" and the suffixes.
  const std::regex hit(R"(^\d+\.\d\d  .+ › .*  \[[a-z0-9-]+#\d+\]( .*)?$)");
  const auto answer = AskProgram({"seite drehen"});
  EXPECT_EQ(answer.ExitCode, 0);
  const std::vector<std::string> lines = HelpCliLines(answer.Output);
  ASSERT_GE(lines.size(), 1u) << answer.Output;
  EXPECT_LE(lines.size(), 3u) << answer.Output;
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, hit)) << l;
  EXPECT_NE(lines[0].find("[seiten#"), std::string::npos) << answer.Output;

  const auto follow = AskProgram({"und drucken", "seite drehen"});
  const std::vector<std::string> more = HelpCliLines(follow.Output);
  ASSERT_GE(more.size(), 2u) << follow.Output;
  EXPECT_EQ(more[0].rfind("Anschlussfrage: ", 0), 0u) << follow.Output;
  for (size_t i = 1; i < more.size(); ++i) EXPECT_TRUE(std::regex_match(more[i], hit)) << more[i];
}

// A question is answered in its own language whatever the interface's, with the section that holds
// the steps first; a question without any hit says so and fails.
TEST(CliHelpQuestion, OwnLanguageAndNoHit) {
  const struct {
    const char* Question;
    const char* Interface;
    const char* Key;  // the first hit's key starts with it
  } cases[] = {
      {"Wie mache ich einen eingescannten Brief durchsuchbar?", "en", "[texterkennung#1]"},
      {"How do I make a scanned document searchable?", "de", "[texterkennung#1]"},
      {"Comment signer un document PDF ?", "de", "[signaturen#1]"},
      {"Comment signer un document PDF ?", "fr", "[signaturen#1]"},
      {"How do I make a scanned document searchable?", "fr", "[texterkennung#1]"},
  };
  for (const auto& c : cases) {
    const auto r = AskProgram({c.Question}, c.Interface);
    EXPECT_EQ(r.ExitCode, 0) << c.Question << "\n" << r.Output;
    const std::vector<std::string> lines = HelpCliLines(r.Output);
    ASSERT_FALSE(lines.empty()) << c.Question;
    EXPECT_NE(lines[0].find(c.Key), std::string::npos) << c.Question << "\n" << r.Output;
  }
  // A French question names the French chapter and section, under a French interface and any other.
  for (const char* lang : {"fr", "en"}) {
    const auto r = AskProgram({"Comment caviarder un numéro de téléphone dans tout le document ?"}, lang);
    const std::vector<std::string> lines = HelpCliLines(r.Output);
    ASSERT_FALSE(lines.empty()) << lang;
    EXPECT_NE(lines[0].find("  Caviarder › Rechercher des passages et les caviarder  [schwaerzen#1]"), std::string::npos)
        << lang << "\n" << r.Output;
  }
  for (const auto& [lang, message] : {std::pair<std::string, std::string>{"de", "Keine Treffer"}, {"en", "No matches"},
                                      {"fr", "Aucun résultat"}}) {
    const auto none = AskProgram({"xyzzy quux"}, lang);
    EXPECT_EQ(none.ExitCode, 1) << none.Output;
    EXPECT_EQ(HelpCliLines(none.Output), std::vector<std::string>{message}) << none.Output;
  }
}

}  // namespace
