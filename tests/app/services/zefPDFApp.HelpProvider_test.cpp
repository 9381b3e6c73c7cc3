// The help chat's product and facade: answers about versions over a small version history, the
// product's sections, commands, packs and texts, the one conversation of the process, and the
// answer self-check and small talk over the shipped German packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "learn/zefLearn.Answer.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::app::detail::ResetLibrariesForTests;
using zef::app::detail::SetHelpPagesForTests;

std::string Page(const std::string& ABody) {
  return "<html><head><!--HILFE-CSS--></head><body><h1>T</h1>" + ABody + "</body></html>";
}

// Newest first, as the shipped history lists them; Schwärzen appears in the oldest and in 1.1.0.0.
std::vector<TzpHelpPage> VersionPages() {
  return {{"kommandozeile", "Kommandozeile", Page("<h2>Schalter</h2><p>--text gibt den Text aus.</p>")},
          {"versionen", "Versionen",
           Page("<h2>Version 1.1.1.12</h2><p>Neue Hilfe im Chat.</p>"
                "<h2>Version 1.1.0.0</h2><p>Schwärzen mit Suchmustern.</p>"
                "<h2>Version 1.0.2.0</h2><p>Drucken als Broschüre.</p>"
                "<h2>Version 1.0.0.0</h2><p>Erste Ausgabe mit Schwärzen.</p>")}};
}

class HelpProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    // Packs an earlier test read from elsewhere are read again from these libraries.
    zef::app::detail::SetHelpReaderForTests({});
    zef::app::detail::LanguageState().Current = "de";
    ZpHelpConversationFree();
  }
  void TearDown() override {
    SetHelpPagesForTests({});
    ZpHelpConversationFree();
  }
};

TEST_F(HelpProvider, VersionAnswersOverASmallHistory) {
  SetHelpPagesForTests(VersionPages());
  const std::string link = "<p class=\"chat-hint\"><a href=\"hilfe:versionen\">Ganze Versionsgeschichte</a></p>";
  struct TCase {
    const char* Question;
    std::string Expected;  // the whole answer; empty for none
  };
  const TCase cases[] = {
      {"Was ist neu?", "<p>Du verwendest zefPDF 1.1.1.12. Das ist neu in dieser Version:</p><h2>Version 1.1.1.12</h2><p>Neue Hilfe im Chat.</p>"},
      {"Was hat sich in 1.0 geändert?", "<p>Das hat sich in zefPDF 1.0.2.0 geändert:</p><h2>Version 1.0.2.0</h2><p>Drucken als Broschüre.</p>"},
      {"Und in 1.0.0.0?", "<p>Das hat sich in zefPDF 1.0.0.0 geändert:</p><h2>Version 1.0.0.0</h2><p>Erste Ausgabe mit Schwärzen.</p>"},
      {"Gibt es Version 9.9?",
       "<p>Zu Version 9.9 habe ich keine Angaben. Ich kenne die Versionen von zefPDF ab 1.0.0.0 bis 1.1.1.12.</p>"},
      {"Seit wann gibt es Schwärzen?",
       "<p>Das gibt es seit zefPDF 1.0.0.0; geändert oder erweitert in 1.1.0.0. Hier die erste Version:</p>"
       "<h2>Version 1.0.0.0</h2><p>Erste Ausgabe mit Schwärzen.</p>"},
      {"Seit wann kann zefPDF eine Broschüre drucken?",
       "<p>Das gibt es seit zefPDF 1.0.2.0:</p><h2>Version 1.0.2.0</h2><p>Drucken als Broschüre.</p>"},
      // A number alone, without a version word, is no version question.
      {"Seite 9.9 drehen", ""},
      {"Wie drucke ich?", ""},
      // A number glued to a word is no version number.
      {"Gibt es Version x1.0?", ""},
  };
  for (const TCase& c : cases) {
    const std::string html = ZpHelpVersionAnswerHtml(c.Question);
    if (c.Expected.empty())
      EXPECT_EQ(html, "") << c.Question;
    else
      EXPECT_EQ(html, c.Expected + link) << c.Question;
  }
  // Through the conversation: the answer becomes the turn, not a search of the help.
  TZefHelpConversation& conv = ZpHelpConversation();
  conv.Submit("Was ist neu?");
  ASSERT_FALSE(conv.Turns().empty());
  EXPECT_NE(conv.Turns().back().find("Das ist neu in dieser Version:"), std::string::npos) << conv.Turns().back();
}

TEST_F(HelpProvider, WithoutHistoryOnlyTheUnknownVersionReplyRemains) {
  SetHelpPagesForTests({{"kommandozeile", "Kommandozeile", Page("<h2>Schalter</h2><p>x</p>")}});
  EXPECT_EQ(ZpHelpVersionAnswerHtml("Was ist neu?"), "");
  EXPECT_EQ(ZpHelpVersionAnswerHtml("Seit wann gibt es Schwärzen?"), "");
  EXPECT_NE(ZpHelpVersionAnswerHtml("Gibt es Version 9.9?").find("Zu Version 9.9 habe ich keine Angaben."),
            std::string::npos);
}

TEST_F(HelpProvider, SectionsCommandsPacksAndTexts) {
  SetHelpPagesForTests(VersionPages());
  TzpHelpProduct product;
  const std::vector<TZefHelpSection> sections = product.Sections();
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[0].TopicId, "kommandozeile");
  EXPECT_EQ(sections[0].Require, (std::vector<std::string>{"kommandozeile", "cli", "schalter", "parameter", "konsole"}));
  for (size_t i = 1; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].TopicId, "versionen");
    EXPECT_EQ(sections[i].Require.size(), 31u);
    EXPECT_EQ(sections[i].Kind, akHowTo);
  }
  EXPECT_EQ(product.TopicTitle("versionen"), "Versionen");
  EXPECT_EQ(product.TopicTitle("Versionen"), "");
  EXPECT_EQ(product.ProductVersion(), "1.1.1.12");

  const std::vector<TZefHelpCommand> commands = product.Commands();
  EXPECT_GT(commands.size(), 40u);
  bool open = false;
  for (const TZefHelpCommand& c : commands) {
    EXPECT_NE(c.Id, "file.print");
    EXPECT_EQ(c.Id.find("quit"), std::string::npos) << c.Id;
    EXPECT_EQ(c.Id.find("exit"), std::string::npos) << c.Id;
    EXPECT_FALSE(c.Name.empty()) << c.Id;
    open = open || c.Id == "file.open";
  }
  EXPECT_TRUE(open);

  EXPECT_FALSE(product.ChatPackBytes("de").empty());
  EXPECT_FALSE(product.ChatPackBytes("en").empty());
  TBytes fr;
  ZpLibraryRead(zlkLanguages, "CHAT_FR", fr);
  EXPECT_EQ(product.ChatPackBytes("fr"), fr);
  EXPECT_TRUE(product.ChatPackBytes("zz").empty());
  EXPECT_TRUE(product.ChatPackBytes("").empty());

  for (int32_t id = 0; id < kZefHelpTextCount; ++id)
    EXPECT_FALSE(product.Texts(static_cast<TZefHelpText>(id)).empty()) << ZefHelpTextName(static_cast<TZefHelpText>(id));
  EXPECT_EQ(product.Texts(ztThanks).size(), 5u);
  EXPECT_EQ(product.Texts(ztAskButton), std::vector<std::string>{"Fragen"});
  // The conversation finds every text it fills.
  EXPECT_EQ(ZpHelpConversation().MissingTexts(), "");
}

TEST_F(HelpProvider, OneConversationUntilFreed) {
  TZefHelpConversation* first = &ZpHelpConversation();
  EXPECT_EQ(&ZpHelpConversation(), first);
  EXPECT_EQ(first->LearnSource(), "hilfe");
  first->Submit("Hallo");
  EXPECT_FALSE(first->Turns().empty());
  ZpHelpConversationFree();
  ZpHelpConversationFree();  // harmless twice
  EXPECT_TRUE(ZpHelpConversation().Turns().empty());
}

// The shipped German help and chat pack.
TEST_F(HelpProvider, ShippedPacksPassTheSelfCheck) {
  EXPECT_EQ(ZpHelpChatProblems(), "");
  EXPECT_FALSE(ZpKnowledge().empty());
  EXPECT_EQ(ZpChatPack().Knowledge.size(), ZpKnowledge().size());
}

// The shipped history, newest first, in German and English: each version question finds its section.
TEST_F(HelpProvider, ShippedHistoryAnswersVersionQuestions) {
  const char* const versions[] = {"1.1.1.12", "1.1.1.5", "1.1.1.0", "1.1.0.46", "1.1.0.0",
                                  "1.0.2.0",  "1.0.1.0", "1.0.0.0"};
  struct TCase {
    const char* Lang;
    const char* Question;
    const char* Expected;  // a part of the answer; empty for none
  };
  const TCase cases[] = {
      {"de", "Was ist neu?", "<p>Du verwendest zefPDF 1.1.1.12. Das ist neu in dieser Version:</p><h2>Version 1.1.1.12</h2>"},
      {"de", "Was hat sich in 1.0 geändert?", "<h2>Version 1.0.2.0</h2>"},
      {"de", "Gibt es Version 9.9?", "Zu Version 9.9 habe ich keine Angaben."},
      {"de", "Seit wann gibt es Schwärzen?",
       "<p>Das gibt es seit zefPDF 1.0.0.0; geändert oder erweitert in 1.1.0.0. Hier die erste Version:</p>"},
      {"de", "Seit wann gibt es die Tastenbelegung?", "<p>Das gibt es seit zefPDF 1.1.0.46:</p>"},
      {"de", "1.1.1.5 ?", "<h2>Version 1.1.1.5</h2>"},
      {"de", "Wie drucke ich?", ""},
      {"en", "What is new?", "<h2>Version 1.1.1.12</h2>"},
      {"en", "Since when is there a key assignment?", "<h2>Version 1.1.0.46</h2>"},
      {"en", "How do I print?", ""},
  };
  for (const char* lang : {"de", "en"}) {
    zef::app::detail::LanguageState().Current = lang;
    ZpHelpConversationFree();
    std::string history;
    for (const TzpHelpPage& p : ZpHelpPages())
      if (p.Id == "versionen") history = p.Html;
    size_t last = 0;
    for (const char* v : versions) {
      const size_t at = history.find(std::string("<h2>Version ") + v + "</h2>");
      EXPECT_TRUE(at != std::string::npos && at >= last) << lang << ": " << v << " missing or out of order";
      if (at != std::string::npos) last = at;
    }
    for (const TCase& c : cases) {
      if (std::string(c.Lang) != lang) continue;
      const std::string answer = ZpHelpVersionAnswerHtml(c.Question);
      if (*c.Expected == 0)
        EXPECT_EQ(answer, "") << c.Question;
      else
        EXPECT_NE(answer.find(c.Expected), std::string::npos) << c.Question << "\n" << answer;
    }
  }
}

// The shipped German and English chat packs: enough knowledge and small talk, every knowledge entry offers a
// chapter that exists, every dialogue names entries that exist, and every pattern compiles as the chat uses it.
TEST_F(HelpProvider, ShippedChatPacksHoldTogether) {
  for (const char* lang : {"de", "en"}) {
    zef::app::detail::LanguageState().Current = lang;
    ZpHelpConversationFree();
    const TZefHelpChatPack& pack = ZpChatPack();
    EXPECT_EQ(pack.Language, lang);
    EXPECT_GE(pack.Knowledge.size(), 100u) << lang;
    EXPECT_GE(pack.Talk.size(), 80u) << lang;
    EXPECT_EQ(pack.Smalltalk.size(), 18u) << lang;
    std::set<std::string> topics, talk;
    for (const TzpHelpPage& p : ZpHelpPages()) topics.insert(p.Id);
    EXPECT_GE(topics.size(), 30u) << lang;
    for (const TZefHelpKnowledge& k : pack.Knowledge)
      EXPECT_TRUE(k.Topic.empty() || topics.count(k.Topic)) << lang << ": " << k.Title << " -> " << k.Topic;
    for (const TZefHelpTalk& t : pack.Talk) talk.insert(t.Id);
    for (const TZefHelpTalk& t : pack.Talk) {
      EXPECT_TRUE(t.After.empty() || talk.count(t.After)) << lang << ": " << t.Id << " after " << t.After;
      for (const std::string& n : t.Next) EXPECT_TRUE(talk.count(n)) << lang << ": " << t.Id << " offers " << n;
    }
    for (const auto& [name, pattern] : pack.Smalltalk)
      EXPECT_NO_THROW(TRegEx16(Utf8ToUtf16(pattern), roIgnoreCase)) << lang << ": " << name;
  }
}

TEST_F(HelpProvider, SelfCheckNamesEachMiss) {
  // Only the version history: no check question finds its chapter.
  SetHelpPagesForTests(VersionPages());
  const std::string problems = ZpHelpChatProblems();
  for (const char* miss : {"„zwei pdf zusamenfügen“ findet nicht „seiten“ (", "„poster drucken“ findet nicht „drucken“ (",
                           "„in originalgröße drucken“ findet nicht „drucken“ ("})
    EXPECT_NE(problems.find(miss), std::string::npos) << miss << "\n" << problems;
  EXPECT_EQ(problems.substr(problems.size() - 2), "; ");
}

// The shipped German small talk as one dialogue: each utterance's topic follows the one before; how-to and
// definition questions stay with the help and make the chat forget its topic.
TEST_F(HelpProvider, ShippedSmallTalkDialogue) {
  EXPECT_GE(ZpChatPack().Talk.size(), 80u);
  struct TTurn {
    const char* Utterance;
    const char* Topic;  // "" : no small-talk answer and no topic
  };
  const TTurn turns[] = {
      {"Wie bist du eigentlich aufgebaut?", "aufbau"},
      {"Hilfst du bei neuen Erkennungen?", "neue-erkennung"},
      {"Bist du wirklich eine KI?", "ki-echt"},
      {"Wie geht es dir?", "wiegehts"},
      {"gut", "mir-gut"},
      {"Erzähl mir einen Witz", "witz"},
      {"noch einer", "witz-noch"},
      {"Wie exportiere ich eine XRechnung?", ""},
      {"Was ist eine XRechnung?", ""},
  };
  for (const TTurn& t : turns) {
    const std::string answer = ZpHelpSmallTalk(t.Utterance);
    EXPECT_EQ(answer.empty(), *t.Topic == 0) << t.Utterance << ": " << answer;
    EXPECT_EQ(ZpHelpTalkTopic(), t.Topic) << t.Utterance;
  }
  ZpHelpTalkReset();
  EXPECT_FALSE(ZpHelpSmallTalk("Wie bist du eigentlich aufgebaut?").empty());
  EXPECT_FALSE(ZpHelpTalkSuggestions().empty());
  EXPECT_NE(ZpHelpSmallTalk("Wer hat dich gemacht?").find("Guru Zorbel"), std::string::npos);
  ZpHelpSmallTalk("Ich heiße Testa");
  EXPECT_NE(ZpHelpSmallTalk("Wie heiße ich?").find("Testa"), std::string::npos);
  ZpHelpTalkReset();
  EXPECT_EQ(ZpHelpSmallTalk("seite drehen"), "");
}

// Every section of the task chapters, in every language the help is written in, opens with the way there (a menu path
// or keys) and then the steps, or with the command line; the help gives no chapter introduction
// without steps. Each menu path is a real one of the ribbon, its menus or the backstage, in the
// words of the page's language.
TEST_F(HelpProvider, ShippedChaptersOpenEachSectionWithTheSteps) {
  // The overview, the command reference, the shortcut table and the version history are looked
  // things up in, not followed.
  const std::set<std::string> reference = {"start", "versionen", "kommandozeile", "tastenkuerzel"};
  // The ribbon's rows, drop-down menus and backstage sections, from the window's own table.
  std::ifstream rf(ZEF_SOURCE_DIR "/app/window/zefPDFApp.Main.Ribbon.cpp");
  const std::string ribbon((std::istreambuf_iterator<char>(rf)), {});
  ASSERT_FALSE(ribbon.empty());
  std::set<std::vector<std::string>> paths;
  const std::regex row(R"re(\{"([^"]+)", "([^"]+)", "([^"]+)", "[^"]+", "[^"]+", (true|false)\})re");
  for (auto it = std::sregex_iterator(ribbon.begin(), ribbon.end(), row); it != std::sregex_iterator(); ++it) {
    paths.insert({(*it)[1], (*it)[2]});
    paths.insert({(*it)[1], (*it)[2], (*it)[3]});
  }
  ASSERT_GE(paths.size(), 150u);
  const std::regex menuRow(R"re(\{"([^"]+)", "(file\.[a-z]+)", (true|false)\})re");
  for (auto it = std::sregex_iterator(ribbon.begin(), ribbon.end(), menuRow); it != std::sregex_iterator(); ++it) {
    const std::string menu = (*it)[2].str().find("print") != std::string::npos ? "Drucken" : "Speichern";
    paths.insert({"Start", "Datei", menu, (*it)[1].str() + ((*it)[3] == "true" ? " …" : "")});
  }
  for (const char* section : {"Öffnen", "Speichern", "Drucken", "Info", "Optionen"}) paths.insert({"Datei", section});
  paths.insert({"Datei", "Speichern", "Kopie als PDF/A …"});
  paths.insert({"Datei", "Optionen", "E-Rechnung aus PDF"});

  // The words of the window in a language, as its pack names them.
  std::map<std::string, TJsonValue> packs;
  for (const char* lang : {"en", "fr", "pl", "es"}) {
    std::ifstream pf(std::string(ZEF_SOURCE_DIR "/libs/resources/lang/") + lang + ".json");
    ASSERT_TRUE(JsonTryParse(std::string((std::istreambuf_iterator<char>(pf)), {}), packs[lang])) << lang;
    ASSERT_NE(packs[lang].Member("messages"), nullptr) << lang;
  }
  auto translated = [&](const std::string& ALang, const std::string& AGerman) {
    if (ALang == "de") return AGerman;
    const std::string plain = AGerman.size() > 4 && AGerman.compare(AGerman.size() - 4, 4, " …") == 0
                                  ? AGerman.substr(0, AGerman.size() - 4)
                                  : AGerman;
    const TJsonValue* v = packs[ALang].Member("messages")->Member(plain);
    const std::string t = v && v->IsString() ? v->AsString() : plain;
    return plain.size() == AGerman.size() ? t : t + " …";
  };

  const std::regex opening(R"re(^<h2[^>]*>.*?</h2>\s*(<pre>|<p class="weg">((?:(?!</p>).)*)</p>\s*<(ol|ul)>))re");
  const std::regex bold(R"re(<b>([^<]*›[^<]*)</b>)re");
  for (const char* lang : {"de", "en", "fr", "pl", "es"}) {
    std::set<std::vector<std::string>> known;
    for (const auto& p : paths) {
      std::vector<std::string> t;
      for (const std::string& part : p) t.push_back(translated(lang, part));
      known.insert(t);
    }
    size_t checked = 0;
    for (const TZefHelpSection& s : TzpHelpProduct().SectionsFor(lang)) {
      if (reference.count(s.TopicId)) continue;
      ++checked;
      EXPECT_FALSE(s.SectionTitle.empty()) << lang << ": " << s.Key << " is an introduction without steps";
      std::string flat = s.BodyHtml;
      std::replace(flat.begin(), flat.end(), '\n', ' ');
      std::smatch m;
      if (!std::regex_search(flat, m, opening)) {
        ADD_FAILURE() << lang << ": " << s.Key << " does not open with the steps: " << flat.substr(0, 160);
        continue;
      }
      const std::string way = m[2];
      for (auto it = std::sregex_iterator(way.begin(), way.end(), bold); it != std::sregex_iterator(); ++it) {
        std::vector<std::string> parts;
        const std::string path = (*it)[1];
        for (size_t start = 0;;) {
          const size_t at = path.find(" › ", start);
          parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
          if (at == std::string::npos) break;
          start = at + std::string(" › ").size();
        }
        EXPECT_TRUE(known.count(parts)) << lang << ": " << s.Key << " names " << path << ", which the window has not";
      }
    }
    EXPECT_GE(checked, 80u) << lang;
  }
}

// A French question gets its answer from the French page whatever the interface's language: the
// French chapter and section titles, and a section that opens with the way there in the French
// pack's words and then the steps.
TEST_F(HelpProvider, FrenchQuestionsGetTheFrenchStepsUnderEveryInterface) {
  const struct {
    const char* Question;
    const char* Key;
    const char* Chapter;
    const char* Way;  // the French menu path of the steps
  } cases[] = {
      {"Comment faire pivoter une page à l'envers ?", "seiten#2", "Organiser les pages", "Pages › Faire pivoter"},
      {"Comment vérifier les signatures d'un contrat ?", "signaturen#3", "Signatures et chiffrement",
       "Signer › Vérifier › Vérifier les signatures"},
      {"Comment supprimer le mot de passe d'un PDF ?", "kennwort#2", "Mot de passe et chiffrement",
       "Document › Protection › Supprimer le mot de passe"},
      {"Comment réduire la taille d'un fichier PDF pour l'envoyer par e-mail ?", "optimieren#1",
       "Réduire la taille du fichier", "Document › Optimiser › Réduire la taille du fichier"},
      // Short ones: "de" and "des" are also Spanish, "page" also English.
      {"insérer des numéros de page", "seiten#5", "Organiser les pages",
       "Pages › Éléments graphiques › En-tête et pied de page"},
      {"insérer une page", "seiten#3", "Organiser les pages", "Pages › Organiser › Supprimer"},
  };
  const std::regex opening(R"re(^<h2>[^<]+</h2>\s*<p class="weg">.*?</p>\s*<ol>\s*<li>)re");
  for (const char* ui : {"de", "en", "fr"}) {
    zef::app::detail::LanguageState().Current = ui;
    ZpHelpConversationFree();
    for (const auto& c : cases) {
      const std::vector<TZefHelpHit> hits = ZpHelpAsk(c.Question, 3);
      ASSERT_FALSE(hits.empty()) << ui << ": " << c.Question;
      EXPECT_EQ(hits[0].Key, c.Key) << ui << ": " << c.Question;
      EXPECT_EQ(hits[0].TopicTitle, c.Chapter) << ui << ": " << c.Question;
      EXPECT_TRUE(std::regex_search(hits[0].Html, opening)) << ui << ": " << hits[0].Html.substr(0, 200);
      EXPECT_NE(hits[0].Html.find(c.Way), std::string::npos) << ui << ": " << hits[0].Html.substr(0, 200);
    }
  }
}

// Polish and Spanish questions are answered from the pages in their own language whatever the
// interface: the chapter title and the way there in that pack's words, then the steps.
TEST_F(HelpProvider, PolishAndSpanishQuestionsGetTheirOwnStepsUnderEveryInterface) {
  const struct {
    const char* Question;
    const char* Key;
    const char* Chapter;
    const char* Way;
  } cases[] = {
      {"Jak obrócić stronę do góry nogami?", "seiten#2", "Porządkowanie stron", "Strony › Obróć › Obróć w lewo"},
      {"Jak usunąć hasło z pliku PDF?", "kennwort#2", "Ochrona hasłem i szyfrowanie", "Dokument › Ochrona › Usuń hasło"},
      {"¿Cómo giro una página que está al revés?", "seiten#2", "Organizar páginas", "Páginas › Girar › Girar a la izquierda"},
      {"¿Cómo quito la contraseña de un PDF?", "kennwort#2", "Protección por contraseña y cifrado",
       "Documento › Protección › Quitar contraseña"},
  };
  const std::regex opening(R"re(^<h2>[^<]+</h2>\s*<p class="weg">.*?</p>\s*<ol>\s*<li>)re");
  for (const char* ui : {"de", "en", "pl", "es"}) {
    zef::app::detail::LanguageState().Current = ui;
    ZpHelpConversationFree();
    for (const auto& c : cases) {
      const std::vector<TZefHelpHit> hits = ZpHelpAsk(c.Question, 3);
      ASSERT_FALSE(hits.empty()) << ui << ": " << c.Question;
      EXPECT_EQ(hits[0].Key, c.Key) << ui << ": " << c.Question;
      EXPECT_EQ(hits[0].TopicTitle, c.Chapter) << ui << ": " << c.Question;
      EXPECT_TRUE(std::regex_search(hits[0].Html, opening)) << ui << ": " << hits[0].Html.substr(0, 200);
      EXPECT_NE(hits[0].Html.find(c.Way), std::string::npos) << ui << ": " << hits[0].Html.substr(0, 200);
    }
  }
}

// The signing steps name the copy as the sign dialog writes it in each language: "_" and the pack's
// word for "signiert" (German: the key itself).
TEST_F(HelpProvider, SigningStepsNameTheSignedCopyAsTheProgramWritesIt) {
  for (const char* lang : {"de", "en", "fr", "pl", "es"}) {
    std::string word = "signiert";
    if (std::string(lang) != "de") {
      std::ifstream pf(std::string(ZEF_SOURCE_DIR "/libs/resources/lang/") + lang + ".json");
      TJsonValue pack;
      ASSERT_TRUE(JsonTryParse(std::string((std::istreambuf_iterator<char>(pf)), {}), pack)) << lang;
      const TJsonValue* v = pack.Member("messages") ? pack.Member("messages")->Member("signiert") : nullptr;
      ASSERT_TRUE(v && v->IsString()) << lang;
      word = v->AsString();
    }
    const std::vector<TZefHelpSection> sections = TzpHelpProduct().SectionsFor(lang);
    auto it = std::find_if(sections.begin(), sections.end(), [](const TZefHelpSection& s) { return s.Key == "signaturen#1"; });
    ASSERT_NE(it, sections.end()) << lang;
    EXPECT_NE(it->BodyHtml.find("_" + word + ".pdf</code>"), std::string::npos) << lang << ": " << it->BodyHtml;
  }
}

// The committed tables of questions in German, English and French: the first answer is the expected
// section, and for the tuned half one that names the command of its steps (in the words of the
// answer's language). Asked under each interface language (English is what a C.UTF-8 locale gives)
// and under the question's own language; the half tuned on and the held-out half are reported apart.
TEST_F(HelpProvider, QuestionTablesAnswerWithTheExpectedSection) {
  struct TRow {
    std::string Lang, Question, Topic, CaptionDe, CaptionEn, Key;
    bool HeldOut;
  };
  std::vector<TRow> rows;
  for (const bool heldOut : {false, true}) {
    std::ifstream f(std::string(ZEF_SOURCE_DIR "/tests/help/data/") +
                    (heldOut ? "hilfefragen-zurueckgehalten.tsv" : "hilfefragen.tsv"));
    for (std::string line; std::getline(f, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> c;
      std::istringstream in(line);
      for (std::string cell; std::getline(in, cell, '\t');) c.push_back(cell);
      ASSERT_EQ(c.size(), heldOut ? 4u : 7u) << line;
      if (heldOut) rows.push_back({c[0], c[1], c[2].substr(0, c[2].find('#')), "", "", c[2], true});
      else rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], false});
      ASSERT_EQ(rows.back().Key.rfind(rows.back().Topic + "#", 0), 0u) << line;
    }
  }
  ASSERT_EQ(rows.size(), 71u);
  std::ifstream ff(ZEF_SOURCE_DIR "/libs/resources/lang/fr.json");
  TJsonValue fr;
  ASSERT_TRUE(JsonTryParse(std::string((std::istreambuf_iterator<char>(ff)), {}), fr));
  auto french = [&](const std::string& AGerman) {
    const TJsonValue* v = fr.Member("messages") ? fr.Member("messages")->Member(AGerman) : nullptr;
    return v && v->IsString() ? v->AsString() : AGerman;
  };
  // Each interface language with every question, then each question under its own language.
  for (const char* pass : {"de", "en", "fr", "own"}) {
    const bool own = std::string(pass) == "own";
    int section[2] = {0, 0}, steps = 0, total[2] = {0, 0};
    std::string misses;
    for (const char* ui : {"de", "en", "fr"}) {
      if (!own && std::string(ui) != pass) continue;
      zef::app::detail::LanguageState().Current = ui;
      ZpHelpConversationFree();
      for (const TRow& r : rows) {
        if (own && r.Lang != ui) continue;
        const std::vector<TZefHelpHit> hits = ZpHelpAsk(r.Question, 3);
        const std::string text = hits.empty() ? std::string() : ZlStripHtml(hits[0].Html);
        const bool first = !hits.empty() && hits[0].Key == r.Key;
        ++total[r.HeldOut];
        if (first) ++section[r.HeldOut];
        if (!r.HeldOut && first &&
            (text.find(r.CaptionDe) != std::string::npos || text.find(r.CaptionEn) != std::string::npos ||
             text.find(french(r.CaptionDe)) != std::string::npos))
          ++steps;
        if (!first)
          misses += "\n  " + std::string(r.HeldOut ? "held out: " : "tuned: ") + r.Question + " -> " +
                    (hits.empty() ? std::string("-") : hits[0].Key) + " (expected " + r.Key + ")";
      }
    }
    std::printf("help questions (%s interface): expected section first: tuned %d/%d (with its command %d), "
                "held out %d/%d%s\n",
                pass, section[0], total[0], steps, section[1], total[1], misses.c_str());
    EXPECT_GE(section[0], 36) << pass << misses;
    EXPECT_GE(steps, 36) << pass << misses;
    EXPECT_GE(section[0] + section[1], 60) << pass << misses;
  }
}

// The common tasks of the ribbon asked once in each of five interface languages (a table written
// before the packs were tuned for it): the expected section comes first for nine questions in ten of
// each language, asked under that language, from the pages in that language.
TEST_F(HelpProvider, CommonTasksAreAnsweredInEveryLanguage) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byLanguage;
  std::ifstream f(ZEF_SOURCE_DIR "/tests/help/data/hilfefragen-aufgaben.tsv");
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 4u) << line;
    byLanguage[c[0]].emplace_back(c[1], c[2]);
  }
  ASSERT_EQ(byLanguage.size(), 5u);
  for (const auto& [lang, rows] : byLanguage) {
    zef::app::detail::LanguageState().Current = lang;
    ZpHelpConversationFree();
    size_t first = 0;
    std::string misses;
    for (const auto& [question, key] : rows) {
      const std::vector<TZefHelpHit> hits = ZpHelpAsk(question, 3);
      if (!hits.empty() && hits[0].Key == key) ++first;
      else misses += "\n  " + question + " -> " + (hits.empty() ? std::string("-") : hits[0].Key) + " (expected " + key + ")";
    }
    std::printf("common tasks (%s): expected section first %zu/%zu%s\n", lang.c_str(), first, rows.size(), misses.c_str());
    EXPECT_GE(first * 10, rows.size() * 9) << lang << misses;
  }
}

}  // namespace
