/*
 * Checks how a chat language pack is read from JSON and how the pack cache picks a language.
 * Parsed and ErrorOf feed JSON texts straight to the parser, always under the tag "de", which
 * therefore appears in the expected error texts. The cache test instead supplies a reader over an
 * in-memory map and records the languages it is asked for, so the order of the reads can be
 * compared.
 */
#include <gtest/gtest.h>

#include "help/zefHelp.ChatPack.h"

namespace {

std::unique_ptr<TZefHelpChatPack> Parsed(const std::string& AJson) { return TZefHelpChatPack::Parse(AJson, "de"); }

// An empty result means the text was accepted. Exceptions of another type pass through and fail
// the test.
std::string ErrorOf(const std::string& AJson) {
  try {
    Parsed(AJson);
  } catch (const EZefHelpChatPack& e) {
    return e.what();
  }
  return "";
}

TEST(HelpChatPack, ParsesMembersAndDropsIncompleteEntries) {
  const auto p = Parsed(R"({
    "wissen": [
      {"titel": "PDF/A", "antwort": "<p>Archiv</p>", "hilfe": "pdfa", "quelle": null, "fragen": ["Was ist PDF/A?", 3]},
      {"antwort": "<p>ohne Titel</p>", "fragen": ["verloren"]},
      {"titel": "ohne Antwort"}, 7],
    "fragen": {"drucken#2": ["Wie drucke ich?", "Drucken"], "kaputt": "kein Feld"},
    "synonyme": ["drucken ausgeben", "pdf dokument"],
    "fachbegriffe": [["e-rechnung", "erechnung"], ["a", "b", "c"], "x", ["pdf-a", "pdfa"]],
    "stoppwoerter": "halt mal", "wissensfragen": " was ist ", "grundwortschatz": ["falsche Art"],
    "smalltalk": {"mehr": " weiter ", "mehr": " mehr bitte "},
    "plaudern": [
      {"id": "wie-gehts", "nach": "", "fragen": ["wie geht es dir"], "antworten": ["gut", "prima"], "weiter": ["a"]},
      {"id": "", "fragen": ["x"], "antworten": ["y"]},
      {"id": "leer", "fragen": [], "antworten": ["y"]},
      {"id": "stumm", "fragen": ["x"]}],
    "unbekannt": 1})");
  EXPECT_EQ(p->Language, "de");
  // One of four entries is left: the others lack a title, lack an answer or are a bare number.
  ASSERT_EQ(p->Knowledge.size(), 1u);
  // Questions are joined with a semicolon after each one, the last included, and the number 3 is
  // taken as text.
  EXPECT_EQ(p->Knowledge[0].Questions, "Was ist PDF/A?;3;");
  EXPECT_EQ(p->Knowledge[0].Topic, "pdfa");
  EXPECT_EQ(p->Knowledge[0].Source, "");
  ASSERT_EQ(p->Questions.size(), 1u);
  // "kaputt" is dropped because its value is a string where a list is needed.
  EXPECT_EQ(p->Questions[0], (std::pair<std::string, std::string>{"drucken#2", "Wie drucke ich?;Drucken;"}));
  EXPECT_EQ(p->Synonyms.size(), 2u);
  ASSERT_EQ(p->Compounds.size(), 2u);  // the three-element item and the string are skipped
  EXPECT_EQ(p->Compounds[1].first, "pdf-a");
  EXPECT_EQ(p->Stopwords, "halt mal");
  // The blanks at both ends are kept, unlike what a trimming reader would give.
  EXPECT_EQ(p->DefinePattern, " was ist ");
  // A list where a string is expected counts as absent and raises nothing.
  EXPECT_EQ(p->BasicWords, "");
  EXPECT_EQ(p->Smalltalk.at("mehr"), " mehr bitte ");  // a repeated name keeps the last value
  // The three dropped entries have an empty id, no questions and no answers, in that order.
  ASSERT_EQ(p->Talk.size(), 1u);
  EXPECT_EQ(p->Talk[0].Answers, (std::vector<std::string>{"gut", "prima"}));
  EXPECT_EQ(p->Talk[0].Next, (std::vector<std::string>{"a"}));
}

TEST(HelpChatPack, FormatTagAndDamage) {
  // A missing or empty format tag is accepted; a different, non-empty one is refused with its text
  // in the message.
  EXPECT_NO_THROW(Parsed("{}"));
  EXPECT_NO_THROW(Parsed(R"({"format": "zefHelp/chat-pack/1"})"));
  EXPECT_NO_THROW(Parsed(R"({"format": ""})"));
  EXPECT_EQ(ErrorOf(R"({"format": "zefHelp/chat-pack/2"})"), "Chat-Sprachpaket de: unbekanntes Format „zefHelp/chat-pack/2“");
  EXPECT_EQ(ErrorOf("[1]"), "Chat-Sprachpaket de: kein JSON-Objekt");
  EXPECT_EQ(ErrorOf("{\"wissen\": "), "Chat-Sprachpaket de: kein JSON-Objekt");
  EXPECT_EQ(ErrorOf(""), "Chat-Sprachpaket de: kein JSON-Objekt");
}

TEST(HelpChatPack, HundredThousandLevelsAreRefused) {
  // The brackets balance, so the text is well formed and the refusal has to come from its depth.
  // It must arrive as the ordinary pack error and not as a stack overflow.
  const std::string deep = "{\"wissen\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(ErrorOf(deep), "Chat-Sprachpaket de: kein JSON-Objekt");
}

TEST(HelpChatPack, CacheFallsBackAndBorrowsSmallTalk) {
  const std::string talk = R"("plaudern": [{"id": "hallo", "fragen": ["hallo"], "antworten": ["hi"]}])";
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  // Both containers are captured by reference, so later edits to files take effect at the next
  // read.
  TZefHelpChatPacks packs([&](const std::string& ALang) {
    reads.push_back(ALang);
    auto it = files.find(ALang);
    return it == files.end() ? TBytes() : TBytes(it->second.begin(), it->second.end());
  });
  files["de"] = R"({"stoppwoerter": "de-pack"})";
  files["en"] = std::string(R"({"stoppwoerter": "en-pack", )") + talk + "}";
  // A language without a pack takes English, cached under the asked tag.
  TZefHelpChatPack& fr = packs.Get("fr");
  EXPECT_EQ(fr.Stopwords, "en-pack");
  EXPECT_EQ(fr.Language, "en");
  // The same address shows that the second call returned the cached pack; the list of reads below
  // confirms it.
  EXPECT_EQ(&packs.Get("fr"), &fr);
  EXPECT_EQ(reads, (std::vector<std::string>{"fr", "en"}));
  // German without small talk borrows the English entries.
  TZefHelpChatPack& de = packs.Get("de");
  EXPECT_EQ(de.Stopwords, "de-pack");
  ASSERT_EQ(de.Talk.size(), 1u);
  EXPECT_EQ(de.Talk[0].Id, "hallo");
  // English without small talk borrows the German ones; without English, German is the fallback.
  files["en"] = R"({"stoppwoerter": "en-pack"})";
  files["de"] = std::string(R"({"stoppwoerter": "de-pack", )") + talk + "}";
  packs.Clear();
  reads.clear();
  EXPECT_EQ(packs.Get("en").Talk.size(), 1u);
  EXPECT_EQ(reads, (std::vector<std::string>{"en", "de"}));  // Clear reads again
  files.erase("en");
  // An English pack was handed out just before, yet erasing its text is enough to make Italian
  // fall through to German: the fallback goes back to the reader.
  EXPECT_EQ(packs.Get("it").Stopwords, "de-pack");
  files.clear();
  EXPECT_EQ(packs.Get("xx").Language, "");  // none at all: an empty pack
  // A damaged pack raises and is not cached, so the next Get reads again.
  files["nl"] = "{kaputt";
  EXPECT_THROW(packs.Get("nl"), EZefHelpChatPack);
  files["nl"] = "{}";
  EXPECT_EQ(packs.Get("nl").Language, "nl");
}

}  // namespace
