// The chat packs of the languages library as the help chat reads them: every regular expression
// compiles with PCRE2 through the rtl layer, and the named small-talk patterns catch what their
// names promise in the padded normalised form the conversation matches against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/zefPDFApp.Modules.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::app::detail::ResetLibrariesForTests;

// Both tests go from Pack, which reads and parses one language's pack, to its patterns, which they
// hand to TRegEx16 as UTF-16. The libraries are reset to the build folder before and after each
// test, so no test depends on what an earlier one loaded.
class ChatPacks : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/"); }
  void TearDown() override { ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/"); }

  // ASSERT macros need a void function, so a failed read or parse is only recorded here and the
  // value is returned regardless. The callers' own ASSERT checks then end the test.
  static TJsonValue Pack(const std::string& ALanguage) {
    TBytes bytes;
    EXPECT_TRUE(ZpLibraryRead(zlkLanguages, "CHAT_" + ALanguage, bytes)) << ALanguage;
    TJsonValue pack;
    EXPECT_TRUE(JsonTryParse(std::string(bytes.begin(), bytes.end()), pack)) << ALanguage;
    return pack;
  }

  // Every pattern of a pack with the place it comes from.
  static std::vector<std::pair<std::string, std::string>> Patterns(const TJsonValue& APack) {
    // An absent section is skipped without a word, so a renamed key shows up only as a lower count
    // in the caller.
    std::vector<std::pair<std::string, std::string>> out;
    if (const TJsonValue* talk = APack.Member("smalltalk"))
      for (size_t i = 0; i < talk->Count(); ++i) out.emplace_back("smalltalk/" + talk->Name(i), talk->Item(i).Text());
    // Each entry here is itself a list with the pattern as element 0, unlike smalltalk, where the
    // value is the pattern. The index serves as the label because entries have no name.
    if (const TJsonValue* compounds = APack.Member("fachbegriffe"))
      for (size_t i = 0; i < compounds->Count(); ++i)
        out.emplace_back("fachbegriffe/" + std::to_string(i), compounds->Item(i).Item(0).Text());
    if (const TJsonValue* define = APack.Member("wissensfragen")) out.emplace_back("wissensfragen", define->Text());
    return out;
  }
};

TEST_F(ChatPacks, EveryPatternCompilesWithPcre2) {
  for (const std::string lang : {"DE", "EN"}) {
    const auto patterns = Patterns(Pack(lang));
    // Without a lower bound, a pack that yields no patterns would pass the loop below untested.
    ASSERT_GE(patterns.size(), 18u) << lang;
    for (const auto& [where, pattern] : patterns) {
      // An empty expression compiles, so the next check alone would let it through.
      ASSERT_FALSE(pattern.empty()) << lang << " " << where;
      EXPECT_NO_THROW(TRegEx16(Utf8ToUtf16(pattern), roNone)) << lang << " " << where << ": " << pattern;
    }
  }
}

TEST_F(ChatPacks, NamedPatternsCatchTheirUtterances) {
  struct TCase {
    const char* Lang;
    const char* Name;
    const char* Padded;  // " " + normalised question + " "
    bool Match;
  };
  const TCase cases[] = {
      {"DE", "danke", " herzlichen dank fuer die hilfe ", true},
      {"DE", "tschuess", " schoenen tag noch ", true},
      {"DE", "uhrzeit", " wie spaet ist es ", true},
      {"DE", "anleitung", " wie kann ich eine rechnung pruefen ", true},
      {"DE", "mehr", " mehr bitte ", true},
      {"DE", "mehr", " mehr bitte zu pdfa ", false},
      {"DE", "okay", " gut ", true},
      {"DE", "okay", " gut wie pruefe ich eine rechnung ", false},
      {"DE", "name", " nenn mich einfach anna ", true},
      {"EN", "tschuess", " see you ", true},
      {"EN", "tschuess", " can i sign later ", false},
      {"EN", "anleitung", " how do i check an invoice ", true},
      {"EN", "anders", " not what i meant ", true},
      {"EN", "datum", " what s the date ", true},
  };
  for (const auto& c : cases) {
    const TJsonValue pack = Pack(c.Lang);
    // Either lookup may come back null, for the section or for the name. Both end in the ASSERT
    // below, before the pattern is dereferenced.
    const TJsonValue* pattern = pack.Member("smalltalk") ? pack.Member("smalltalk")->Member(c.Name) : nullptr;
    ASSERT_NE(pattern, nullptr) << c.Lang << " " << c.Name;
    TRegEx16 re(Utf8ToUtf16(pattern->Text()), roNone);
    std::vector<int64_t> groups;
    EXPECT_EQ(re.Match(Utf8ToUtf16(c.Padded), 0, groups), c.Match) << c.Lang << " " << c.Name << ":" << c.Padded;
  }
}

}  // namespace
