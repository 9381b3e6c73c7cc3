/*
 * Drives the help conversation as a chat window would: questions go in through Submit, link clicks
 * through HandleLink, and the HTML of the resulting turns is compared. TChat ties a conversation
 * to a fake product, a fixed clock and a fixed random choice, and records what the callbacks
 * receive. As the fake returns the names of the text ids, the expected pages show which text was
 * chosen, not its wording. Other tests cover the index, splitting pages, choosing a language and
 * the packs from the source tree; one hands a finished page to two external HTML parsers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "HelpTestSupport.h"
#include "help/zefHelp.Renderer.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"

namespace {

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// Printing sections that all answer "drucken", one signing section and a chapter link.
std::shared_ptr<TFakeHelpProduct> PrintProduct() {
  auto p = std::make_shared<TFakeHelpProduct>();
  const char* kinds[] = {"Seiten", "Broschüre", "Poster", "Kommentare", "Formulare"};
  // Section 0 differs from the other four: it names "Drucken" in bold, which matches the title of
  // cmd.print, and it has a chapter link. Tests rely on it being the one printing hit that offers
  // a command and can open its chapter.
  for (int i = 0; i < 5; ++i)
    p->SectionList.push_back(HelpSection("drucken#" + std::to_string(i), "drucken", "Drucken",
                                         std::string(kinds[i]) + " drucken",
                                         std::string("<p>So drucken Sie ") + kinds[i] + (i == 0 ? ": <b>Drucken</b> im Menü Datei.</p>" : ".</p>"),
                                         i == 0 ? "drucken" : ""));
  p->SectionList.push_back(HelpSection("signieren#1", "signieren", "Signieren", "Dokument signieren",
                                       "<p>Ein Zertifikat wählen und das Dokument unterschreiben.</p>", "signieren"));
  p->CommandList = {{"cmd.sign", "Signieren"}, {"cmd.print", "Drucken"}};
  p->Titles = {{"drucken", "Drucken"}, {"signieren", "Signieren"}};
  return p;
}

// The date is fixed at 7 March 2026, which the expected date reply depends on; tests vary the time
// alone.
TDateTime At(int32_t AHour, int32_t AMinute) {
  TDateTime t = 0;
  TryEncodeDateTime(2026, 3, 7, AHour, AMinute, 0, 0, t);
  return t;
}

// The callbacks capture this, so an instance must stay where it was built and not be copied or
// moved. The product is shared with the conversation, so a test can change it through product in
// the middle of a talk.
struct TChat {
  std::shared_ptr<TFakeHelpProduct> product;
  TZefHelpConversation conv;
  std::vector<std::string> opened, executed, urls;
  explicit TChat(std::shared_ptr<TFakeHelpProduct> AProduct = PrintProduct()) : product(AProduct), conv(AProduct) {
    // Index 0 selects the first variant of a text, which keeps replies predictable.
    conv.SetRandomFunc([](int32_t) { return 0; });
    conv.SetClockFunc([] { return At(9, 30); });
    conv.SetOnOpenTopic([this](const std::string& t) { opened.push_back(t); });
    conv.SetOnExecuteCommand([this](const std::string& c) { executed.push_back(c); });
    conv.SetOnOpenUrl([this](const std::string& u) { urls.push_back(u); });
  }
  // Gives the newest turn, question and answer together. If Submit added nothing, this is the
  // previous turn, or an empty string in an empty conversation.
  std::string Say(const std::string& AText) {
    conv.Submit(AText);
    return conv.Turns().empty() ? "" : conv.Turns().back();
  }
};

// Sets LC_ALL for one scope.
struct TLocale {
  std::string old;
  // Tells an unset variable from an empty one, so the destructor can remove it again instead of
  // leaving it empty.
  bool had;
  explicit TLocale(const char* AName) : had(std::getenv("LC_ALL") != nullptr) {
    // The value is copied before setenv runs, since that call may invalidate the pointer getenv
    // returned.
    if (had) old = std::getenv("LC_ALL");
    setenv("LC_ALL", AName, 1);
  }
  ~TLocale() {
    if (had)
      setenv("LC_ALL", old.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
};

TEST(HelpConversation, AnswerWithCommandThenOtherCandidatesAndMore) {
  TChat c;
  // Ask gives the ranking without touching the turns. The later checks use it, so they do not
  // hard-code the order of the hits behind the first.
  const auto expected = c.conv.Ask("Wie kann ich Seiten drucken?", 5);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(expected[0].Key, "drucken#0");
  EXPECT_EQ(expected[0].Command, "cmd.print");  // named in bold and asked for
  EXPECT_EQ(expected[1].Command, "");
  const std::string answer = c.Say("Wie kann ich Seiten drucken?");
  // rfind with start position 0 can match at the very beginning alone, so a result of 0 means
  // "starts with". The same idiom recurs below.
  EXPECT_EQ(answer.rfind(ChatQuestionHtml("Wie kann ich Seiten drucken?"), 0), 0u);
  EXPECT_TRUE(Has(answer, "<p class=\"chat-hint\">Drucken › Seiten drucken</p><p>So drucken Sie Seiten"));
  EXPECT_TRUE(Has(answer, "<div class=\"chat-meta\"><a href=\"cmd:cmd.print\">ztRunCommand: Drucken</a> · "
                          "<a href=\"ok:drucken#0\">ztHelped</a> · <a href=\"hilfe:drucken\">ztWholeChapter</a> · "
                          "<a href=\"alt:" + expected[1].Key + "\">ztRather Drucken › " + expected[1].Title + "</a> · "
                          "<a href=\"alt:" + expected[2].Key + "\">"));
  EXPECT_FALSE(Has(answer, "alt:" + expected[3].Key));  // three shown
  // Each "nein" moves one hit down the list, including hits 3 and 4, which the first answer did
  // not link.
  for (size_t i = 1; i < 5; ++i) {
    const std::string turn = c.Say("nein");
    EXPECT_TRUE(Has(turn, "<p>ztMaybeThis</p><p class=\"chat-hint\">Drucken › " + expected[i].Title + "</p>")) << i;
    EXPECT_TRUE(Has(turn, "<a href=\"ok:" + expected[i].Key + "\">")) << i;
  }
  // With all five hits used up, one more refusal, worded differently, leads to the manual's start
  // page.
  EXPECT_TRUE(Has(c.Say("Das meine ich nicht"), "<p>ztNoMoreSuggestions</p><p class=\"chat-hint\"><a href=\"hilfe:start\">"));
  // "mehr" about the last shown hit, which has no chapter link; then about one that has.
  EXPECT_TRUE(Has(c.Say("mehr"), "<div class=\"chat-a\"><p>ztNoMore</p></div>"));
  // Asking again makes section 0 the current hit; it has a chapter link, so the next "mehr" opens
  // the chapter.
  c.Say("Seiten drucken");
  EXPECT_TRUE(Has(c.Say("Mehr dazu!"), "<p>ztChapterOpened: Drucken</p>"));
  EXPECT_EQ(c.opened, (std::vector<std::string>{"drucken"}));
}

TEST(HelpConversation, MoreWithoutAnswerIsAQuestionAndFollowUps) {
  TChat c;
  // With no answer to continue, "mehr" goes through the search as an ordinary question and no
  // chapter opens.
  EXPECT_TRUE(Has(c.Say("mehr"), "ztNotFound"));
  EXPECT_TRUE(c.opened.empty());
  c.Say("Dokument signieren");
  bool follow = false;
  // The earlier question is appended after the new one, so the search sees the words of both.
  EXPECT_EQ(c.conv.FollowUp("und bei Postern?", "Dokument signieren", follow), "und bei Postern? Dokument signieren");
  EXPECT_TRUE(follow);
  c.conv.FollowUp("Wie geht das?", "x", follow);  // a reference in a short question
  EXPECT_TRUE(follow);
  // follow is still true from the call before, so this also proves that FollowUp writes false and
  // does not merely leave the flag alone.
  c.conv.FollowUp("Wie drucke ich ein Poster ohne Rand?", "x", follow);
  EXPECT_FALSE(follow);
  EXPECT_TRUE(Has(c.Say("und bei Postern?"), "<p class=\"chat-hint\">ztFollowUpHint</p>"));
}

TEST(HelpConversation, LinksRunOnlyWhatWasOffered) {
  TChat c;
  // The log is shared with the learner, so the test can read it after handing the learner to the
  // product.
  auto learner = std::make_shared<std::vector<std::string>>();
  class TLog : public IzlLearner {
   public:
    std::shared_ptr<std::vector<std::string>> log;
    TzlPrediction Predict(const std::vector<TzlFeature>&) override { return {}; }
    void Learn(const std::vector<TzlFeature>& f, const std::string& k, double w, const std::string& s) override {
      // One call becomes one line of key, weight, source and first feature. std::to_string(2.0)
      // gives "2.000000", and the first three characters make "2.0". front() needs at least one
      // feature.
      log->push_back(k + "/" + std::to_string(w).substr(0, 3) + "/" + s + "/" + f.front().Key);
    }
    std::vector<TzlContribution> Explain(const std::vector<TzlFeature>&, const std::string&) override { return {}; }
    std::vector<std::string> ClassNames() override { return {}; }
    bool Ready() override { return false; }
  };
  auto log = std::make_shared<TLog>();
  log->log = learner;
  c.product->LearnerPtr = log;
  EXPECT_FALSE(c.conv.HandleLink("cmd:cmd.print"));  // nothing offered yet
  EXPECT_TRUE(c.executed.empty());
  c.Say("Seiten drucken");
  // The scheme is matched whatever its case. The command runs although the result is false: in
  // this test true goes with links that add a turn, so effects such as this are checked through
  // the recorded callbacks.
  EXPECT_FALSE(c.conv.HandleLink("CMD:cmd.print"));
  // cmd.sign is a known command, but the last answer did not offer it, so executed must still hold
  // one entry.
  EXPECT_FALSE(c.conv.HandleLink("cmd:cmd.sign"));
  EXPECT_EQ(c.executed, (std::vector<std::string>{"cmd.print"}));
  // The start page and a known topic id open. A section key with "#", a path, an unknown id and an
  // empty one do not.
  const struct {
    const char* href;
    bool opens;
  } topics[] = {{"hilfe:start", true}, {"hilfe:drucken", true}, {"hilfe:signieren#1", false},
                {"hilfe:../etc/passwd", false}, {"hilfe:a/b", false}, {"hilfe:unbekannt", false}, {"hilfe:", false}};
  for (const auto& t : topics) {
    c.opened.clear();
    EXPECT_FALSE(c.conv.HandleLink(t.href));
    EXPECT_EQ(c.opened.size(), t.opens ? 1u : 0u) << t.href;
  }
  const size_t turns = c.conv.Turns().size();
  // The blanks around the link are ignored. The key counts because the answer above showed that
  // section.
  EXPECT_TRUE(c.conv.HandleLink(" ok:drucken#0 "));
  EXPECT_EQ(c.conv.Turns().back(), "<div class=\"chat-meta\">ztLearned</div>");
  // The feature comes from the question that led to the hit: "Seiten" appears as the stem "seit".
  EXPECT_EQ(*learner, (std::vector<std::string>{"drucken#0/2.0/hilfe/w:seit"}));
  EXPECT_FALSE(c.conv.HandleLink("ok:nie-gezeigt"));
  const auto shown = c.conv.Ask("Seiten drucken", 5);
  EXPECT_TRUE(c.conv.HandleLink("alt:" + shown[1].Key));
  // This section has no chapter link of its own, so the whole-chapter link falls back to the start
  // page.
  EXPECT_EQ(c.conv.Turns().back(), "<div class=\"chat-a\"><p class=\"chat-hint\">Drucken › " + shown[1].Title + "</p>" +
                                       shown[1].Html + "</div><div class=\"chat-meta\"><a href=\"hilfe:start\">ztWholeChapter</a></div>");
  // The two added turns belong to the "ok" and "alt" links. Neither Ask nor the refused key adds
  // one.
  EXPECT_EQ(c.conv.Turns().size(), turns + 2);
  EXPECT_FALSE(c.conv.HandleLink("https://example.org/?a=1&b=2"));
  EXPECT_EQ(c.urls, (std::vector<std::string>{"https://example.org/?a=1&b=2"}));
  EXPECT_FALSE(c.conv.HandleLink("ftp://example.org"));
  EXPECT_FALSE(c.conv.HandleLink("javascript:alert(1)"));
  // A question with a quote and an ampersand survives the href and comes back literally.
  const std::string link = ChatLinkHtml("frage", "Was heißt \"A & B\"?", "x");
  // The opening <a href=" is nine characters long, and the value ends before the next ">. It is
  // passed on still escaped, as it stands in the page, so HandleLink has to undo the escaping.
  const std::string href = link.substr(9, link.find("\">") - 9);
  EXPECT_TRUE(c.conv.HandleLink(href));
  EXPECT_EQ(c.conv.Turns().back().rfind(ChatQuestionHtml("Was heißt \"A & B\"?"), 0), 0u);
  EXPECT_FALSE(c.conv.HandleLink("frage:   "));
}

TEST(HelpConversation, FortyTurnsKeepTheGreeting) {
  TChat c;
  c.conv.Greet("");
  const std::string greeting = c.conv.Turns()[0];
  // The greeting and 40 questions make 41 turns against a limit of 40. The oldest turn after the
  // greeting goes, so index 1 holds question 2.
  for (int i = 1; i <= 40; ++i) c.Say("frage nummer " + std::to_string(i));
  ASSERT_EQ(c.conv.Turns().size(), 40u);
  EXPECT_EQ(c.conv.Turns()[0], greeting);
  // The "<" ends the number; without it "2" would also match 20 to 29.
  EXPECT_TRUE(Has(c.conv.Turns()[1], "frage nummer 2<"));
  EXPECT_TRUE(Has(c.conv.Turns()[39], "frage nummer 40<"));
  c.conv.SetMaxTurns(0);  // never below two
  c.Say("noch eine");
  EXPECT_EQ(c.conv.Turns().size(), 2u);
  EXPECT_EQ(c.conv.Turns()[0], greeting);
  c.conv.Reset();
  EXPECT_TRUE(c.conv.Turns().empty());
}

TEST(HelpConversation, GreetingTextsAndRandom) {
  TChat c;
  c.conv.SetClockFunc([] { return At(17, 0); });
  c.conv.SetRandomFunc([](int32_t n) { return n + 5; });  // outside the range: index 0
  c.conv.Greet("drucken");
  // The invalid random results fall back to the first variants, and the topic passed to Greet
  // appears as a link under its title.
  EXPECT_EQ(c.conv.Turns()[0],
            "<div class=\"chat-a\"><p><b>ztGreetEvening ztHowCanIHelp</b></p><p>ztGreetExamples</p><p class=\"chat-hint\">"
            "ztContextHint <a href=\"hilfe:drucken\">Drucken</a></p><p class=\"chat-hint\"><a href=\"hilfe:start\">"
            "ztOpenManual</a></p></div>");
  c.conv.Greet("drucken");  // only into an empty conversation
  EXPECT_EQ(c.conv.Turns().size(), 1u);
  // The hours sit on both sides of each change: night up to 4, morning from 5, day from 11,
  // evening from 17 to 23.
  const struct {
    int hour;
    const char* salutation;
  } hours[] = {{0, "ztGreetNight"}, {4, "ztGreetNight"}, {5, "ztGreetMorning"}, {10, "ztGreetMorning"},
               {11, "ztGreetDay"},  {16, "ztGreetDay"},  {17, "ztGreetEvening"}, {23, "ztGreetEvening"}};
  for (const auto& h : hours) {
    TChat t;
    t.conv.SetClockFunc([&] { return At(h.hour, 0); });
    // n - 1 selects the last variant, so the greeting continues with ztGreetIntro here and not
    // with ztHowCanIHelp as above.
    t.conv.SetRandomFunc([](int32_t n) { return n - 1; });
    // "start" is the manual's own start page, so no context hint is shown for it.
    t.conv.Greet("start");
    EXPECT_EQ(t.conv.Turns()[0].rfind(std::string("<div class=\"chat-a\"><p><b>") + h.salutation + " ztGreetIntro</b>", 0), 0u)
        << h.hour;
    EXPECT_FALSE(Has(t.conv.Turns()[0], "ztContextHint"));
  }
  EXPECT_EQ(c.conv.MissingTexts(), "");
  c.product->AllTexts = false;
  // One empty variant is enough for the id to count as missing, even though the second has text;
  // ztGreetDay is therefore still in the expected list.
  c.product->TextOverrides[ztGreetDay] = {"", "Guten Tag"};
  const std::string missing = c.conv.MissingTexts();
  EXPECT_EQ(missing.rfind("ztGreetNight, ztGreetMorning, ztGreetDay, ztGreetEvening, ztHowCanIHelp, ztWhatToDo, ztGreetHi, "
                          "ztGreetIntro, ztGreetMoin, ", 0), 0u);
  EXPECT_TRUE(Has(missing, ", ztAskButton, ztInputPrompt"));
  // A conversation without a product must still work: texts are empty, and a question gets a turn
  // with an empty paragraph.
  TZefHelpConversation none(nullptr);
  EXPECT_EQ(none.Text(ztHelped), "");
  none.Submit("Wie drucke ich?");
  EXPECT_TRUE(Has(none.Turns().back(), "<div class=\"chat-a\"><p></p>"));
}

TEST(HelpConversation, SmallTalkBuiltInRules) {
  TChat c;
  c.conv.SetClockFunc([] { return At(8, 5); });
  EXPECT_EQ(c.conv.SmallTalk("Wie heiße ich?"), "ztNameUnknown");
  // The full stop is dropped and the first letter alone is raised, so the part after the hyphen
  // stays small.
  EXPECT_EQ(c.conv.SmallTalk("Ich heiße anna-lena."), "ztNameReply: Anna-lena");
  EXPECT_EQ(c.conv.SmallTalk("ich heisse ärmel"), "ztNameReply: Ärmel");  // taken from the raw text
  EXPECT_EQ(c.conv.SmallTalk("Wie heiße ich?"), "ztNameKnown: Ärmel");
  EXPECT_EQ(c.conv.SmallTalk("Hallo!"), "ztGreetMorning, Ärmel! ztHowCanIHelp");
  // Forgets the name, since the greetings in the table below are expected without one.
  c.conv.ResetTalk();
  EXPECT_EQ(c.conv.UserName(), "");
  // An empty reply means that small talk does not apply and the question goes on to the help
  // search. Sums accept a decimal comma, ":" and "÷" for division and "x" and "×" for
  // multiplication; 1 ÷ 3 shows the rounding to four decimals.
  const struct {
    std::string question;
    const char* reply;
  } cases[] = {
      {"Was kostet ein Bitcoin?", "ztOffline"},
      {"Wie spät ist es?", "ztTime: 08:05"},
      {"Welches Datum ist heute?", "ztDate: 07.03.2026"},
      {"3,5 * 2", "ztCalc: 7"},
      {"12 / 0", "ztDivZero"},
      {"7 - 10 =", "ztCalc: -3"},
      {"10 : 4", "ztCalc: 2.5"},
      {"2 x 3?", "ztCalc: 6"},
      {"1 ÷ 3", "ztCalc: 0.3333"},
      {"was ist 6 × 7", "ztCalc: 42"},
      {"Seite 2-3 drucken und heften", ""},  // three terms remain: no sum
      {"1" + std::string(400, '0') + " + 1", ""},  // beyond the double range: no sum, never "inf"
      {std::string(300, '9') + " * " + std::string(300, '9'), ""},  // a result beyond the range
      {"Danke!", "ztThanks"},
      {"Tschüss", "ztBye"},
      {"Du bist doof", "ztInsulted"},
      {"Entschuldigung", "ztSorry"},
      {"hahaha", "ztLaugh"},
      {"Alles klar", "ztOkay"},
      {"Guten Morgen zusammen", "ztGreetMorning ztHowCanIHelp"},
      {"Wie drucke ich?", ""},
  };
  // Results are printed with the decimal sign of the locale, so it is pinned before the table
  // runs; 10 : 4 has to give 2.5 on a machine set to German as well.
  TLocale c_locale("C");
  for (const auto& k : cases) EXPECT_EQ(c.conv.SmallTalk(k.question), k.reply) << k.question;
  // The comma is read as a decimal sign in the C locale too; the output alone changes to a point.
  EXPECT_EQ(c.conv.SmallTalk("1,5 + 1"), "ztCalc: 2.5");
  // Both guards live to the end of the test and unwind in reverse: this one restores "C", then the
  // first restores the original value.
  TLocale german("de_DE.UTF-8");
  EXPECT_EQ(c.conv.SmallTalk("1,5 + 1"), "ztCalc: 2,5");
  EXPECT_FALSE(Has(c.Say("1" + std::string(400, '9') + " * 2"), "inf"));
}

// Pack dialogues: B is the expected reply after A.
const char* kTalkPack = R"({"plaudern": [
  {"id": "a", "fragen": ["magst du katzen"], "antworten": ["Ja, {name}!", "Sehr, {name}."], "weiter": ["b", "c"]},
  {"id": "b", "nach": "a", "fragen": ["und hunde auch"], "antworten": ["Hunde auch."]},
  {"id": "c", "fragen": ["welche version hast du"], "antworten": ["{product} {version}"]}],
  "smalltalk": {"mehr": "(a+)+$"}})";

TEST(HelpConversation, PackDialoguesFollowTheirTopic) {
  auto p = PrintProduct();
  p->PackJson["de"] = kTalkPack;
  TChat c(p);
  // "hunde" shares one of three equally weighted terms with B: score 0.5, between 0.4 and 0.8.
  EXPECT_EQ(c.conv.SmallTalk("hunde"), "");
  // With no name known, the placeholder disappears together with the comma and blank before it.
  EXPECT_EQ(c.conv.SmallTalk("Magst du Katzen?"), "Ja!");
  EXPECT_EQ(c.conv.TalkTopic(), "a");
  // The suggestions are the first questions of the entries listed under "weiter", in that order.
  EXPECT_EQ(c.conv.TalkSuggestions(), (std::vector<std::string>{"und hunde auch", "welche version hast du"}));
  // The random function still returns 0, which would pick "Ja!" again; the rule against repeats
  // moves on to the second answer.
  EXPECT_EQ(c.conv.SmallTalk("Magst du Katzen?"), "Sehr.");  // never the same answer twice in a row
  // The same word found nothing before. Now topic "a" is current, and entry "b" is tied to it
  // through "nach", so its score of 0.5 has to pass just the lower limit of 0.4.
  EXPECT_EQ(c.conv.SmallTalk("hunde"), "Hunde auch.");
  EXPECT_EQ(c.conv.TalkTopic(), "b");
  // A built-in reply ends the pack dialogue and clears its topic.
  EXPECT_EQ(c.conv.SmallTalk("danke"), "ztThanks");
  EXPECT_EQ(c.conv.TalkTopic(), "");
  EXPECT_EQ(c.conv.SmallTalk("welche Version hast du?"), "zefPDF 3.1");
  c.conv.SmallTalk("ich heiße Bo");
  EXPECT_EQ(c.conv.SmallTalk("magst du katzen"), "Ja, Bo!");
  // "Ja, Bo!" was the last answer, so the second one follows, this time as a full turn with its
  // suggestions.
  const std::string turn = c.Say("magst du katzen");
  EXPECT_TRUE(Has(turn, "<div class=\"chat-a\"><p>Sehr, Bo.</p></div><div class=\"chat-more\">ztAskAlso "
                        "<a href=\"frage:und hunde auch\">und hunde auch</a> · <a href=\"frage:welche version hast du\">"));
}

TEST(HelpConversation, BacktrackingPackPatternStopsAtTheLimit) {
  auto p = PrintProduct();
  p->PackJson["de"] = kTalkPack;
  TChat c(p);
  // The nested repetition can split 40 letters in about 2^39 ways, and the "!" makes each of them
  // fail. The call has to end with an error at the engine's limit instead of running on.
  EXPECT_THROW(c.conv.Submit(std::string(40, 'a') + "!"), ERegularExpressionError);
  p->PackJson["de"] = R"({"smalltalk": {"okay": "(unclosed"}})";
  // The pack is kept once it has been read, so new text under the same language needs this call
  // before it is seen.
  c.conv.InvalidateIndex();
  EXPECT_THROW(c.conv.SmallTalk("jawohl"), ERegularExpressionError);
  p->PackJson["de"] = R"({"format": "anders"})";
  c.conv.InvalidateIndex();
  // The pack is read while the question is handled, and its error reaches the caller of Submit
  // unchanged.
  EXPECT_THROW(c.conv.Submit("Wie drucke ich?"), EZefHelpChatPack);
}

TEST(HelpConversation, OneMegabyteQuestion) {
  TChat c;
  std::string q = "Wie drucke ich ";
  while (q.size() < 1000000) q += "sehr lange seiten mit vielen woertern ";
  // The question is at least 1,000,000 bytes long and has to be answered as one turn, with a
  // printing section still found.
  c.conv.Submit(q);
  ASSERT_EQ(c.conv.Turns().size(), 1u);
  EXPECT_TRUE(Has(c.conv.Turns()[0], "Drucken › "));
}

TEST(HelpConversation, IndexFollowsLanguageAndPack) {
  auto p = PrintProduct();
  p->PackJson["de"] = R"({"wissen": [{"titel": "PDF/A", "antwort": "<p>Archivformat für lange Zeit.</p>",
      "hilfe": "pdfa", "quelle": "ISO 19005", "fragen": ["Was ist PDF/A?"]}],
      "fragen": {"signieren#9": ["Wie unterschreibe ich?"]}})";
  p->PackJson["en"] = R"({"wissen": []})";
  p->SectionList.push_back(p->SectionList[0]);  // a repeated key keeps the first section
  TChat c(p);
  // Five printing sections, one on signing and one knowledge entry make seven; the repeated
  // section is not counted.
  EXPECT_EQ(c.conv.SectionCount(), 7);
  // Knowledge entries come after the product's sections, so the first one has index 6 here.
  const TZefHelpSection& k = c.conv.GetSection(6);
  EXPECT_EQ(k.Key, "wissen#0");
  EXPECT_EQ(k.TopicTitle, "ztKnowledgeTitle");
  EXPECT_EQ(k.BodyHtml, "<h2>PDF/A</h2><p>Archivformat für lange Zeit.</p><p class=\"chat-source\">ztSource ISO 19005</p>");
  const std::string answer = c.Say("Was ist PDF/A?");
  EXPECT_TRUE(Has(answer, "ztKnowledgeTitle › PDF/A"));
  EXPECT_TRUE(Has(answer, "<a href=\"hilfe:pdfa\">ztMoreInHelp</a>"));
  // The pack names signieren#9, which does not exist; its question is given to a section of the
  // topic before the "#" instead.
  EXPECT_EQ(c.conv.Ask("Wie unterschreibe ich?", 1)[0].Key, "signieren#1");  // question by topic id
  const int reads = p->PackReads;
  c.conv.Ask("drucken", 1);
  EXPECT_EQ(p->PackReads, reads);  // built once
  // Changing the language is enough to rebuild the index, with no InvalidateIndex. The English
  // pack has no knowledge entry, so six sections remain and index 6 is out of range.
  p->Lang = "en";
  EXPECT_EQ(c.conv.SectionCount(), 6);
  EXPECT_THROW(c.conv.GetSection(6), EListError);
}

// The pack's example questions of a whole chapter each teach the section whose title shares their
// words ("brauche" is only in an example: it leads to the section its example was given to); one
// that shares none goes to the chapter's first section.
TEST(HelpConversation, ChapterQuestionsTeachTheSectionTheyAskFor) {
  auto p = std::make_shared<TFakeHelpProduct>();
  p->SectionList = {HelpSection("kennwort#1", "kennwort", "Kennwort", "Ein PDF mit einem Kennwort schützen",
                                "<p>Ein Kennwort festlegen und die Datei speichern.</p>", ""),
                    HelpSection("kennwort#2", "kennwort", "Kennwort", "Das Kennwort entfernen",
                                "<p>Den Befehl wählen und die Datei speichern.</p>", "")};
  p->PackJson["de"] = R"({"fragen": {"kennwort": ["Wie entferne ich das Kennwort, das ich nicht mehr brauche?",
      "Wie schütze ich ein PDF vor fremden Blicken?", "Geht das auch für Zertifikate?"]}})";
  TChat c(p);
  // Both titles contain "Kennwort", so "entferne" in the first example has to tip it towards "Das
  // Kennwort entfernen". The words searched for here occur in that example and in neither section.
  EXPECT_EQ(c.conv.Ask("brauche ich nicht mehr", 1)[0].Key, "kennwort#2");
  EXPECT_EQ(c.conv.Ask("fremden Blicken", 1)[0].Key, "kennwort#1");
  EXPECT_EQ(c.conv.Ask("Zertifikate", 1)[0].Key, "kennwort#1");
}

TEST(HelpConversation, SplitPageIntoSections) {
  // Two pieces survive: the introduction and the section on choosing pages. Dropped are a piece
  // with too little text, the "Siehe auch" section and a list of links. Tag names match in either
  // case, but <h2x> must not start a new piece.
  const std::string page =
      "<html><head><title>t</title></head><body><h1>Drucken</h1><p>Einleitung zum Drucken von Seiten.</p>"
      "<H2 id=\"a\">Seiten <i>wählen</i></h2><p>Bereich eingeben, zum Beispiel 2-3.</p>"
      "<h2>Kurz</h2><p>zu kurz</p>"
      "<h2>Siehe auch</h2><p>Andere Kapitel mit vielen Hinweisen.</p>"
      "<h2>Verweise</h2><ul><li><a href=\"x\">eine sehr lange Liste von Links</a></li></ul>"
      "<h2x>kein Schnitt</h2x></body></html>";
  const auto s = TZefHelpConversation::SplitPage("drucken", "Drucken", page);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Key, "drucken#0");
  EXPECT_EQ(s[0].SectionTitle, "");
  // The page's main heading is removed from the introduction, whereas a later piece keeps its own
  // h2 in the body.
  EXPECT_EQ(s[0].BodyHtml, "<p>Einleitung zum Drucken von Seiten.</p>");
  EXPECT_EQ(s[1].Key, "drucken#1");
  // Markup inside the heading is stripped for the title.
  EXPECT_EQ(s[1].SectionTitle, "Seiten wählen");
  EXPECT_EQ(s[1].Link, "drucken");
  EXPECT_EQ(s[1].BodyHtml, "<H2 id=\"a\">Seiten <i>wählen</i></h2><p>Bereich eingeben, zum Beispiel 2-3.</p>");
  // A page that starts with its first section heading: that piece is the second one.
  const auto t = TZefHelpConversation::SplitPage("t", "T", "<h2>Erstes</h2><p>Ein Absatz mit genug Text.</p>");
  ASSERT_EQ(t.size(), 1u);
  // The number is the piece's position on the page: nothing came before the heading, yet the
  // section is still number 1.
  EXPECT_EQ(t[0].Key, "t#1");
  EXPECT_EQ(t[0].SectionTitle, "Erstes");
}

// Runs a command on a file and returns its exit code and error output.
int RunOracle(const std::string& ACommand, std::string& AErrors) {
  const std::string err = testing::TempDir() + "help_oracle.err";
  // Error output goes to one file that each call overwrites. Comparing the result with 0 is
  // meaningful; other values of std::system depend on the platform.
  const int rc = std::system((ACommand + " 2>" + err).c_str());
  std::ifstream in(err);
  AErrors.assign(std::istreambuf_iterator<char>(in), {});
  return rc;
}

TEST(HelpConversation, PageOfEveryTurnParsesStrictly) {
  auto p = PrintProduct();
  p->PackJson["de"] = kTalkPack;
  TChat c(p);
  // The callback fills html for each question, but the text is used only when it returns true, so
  // the other questions still reach the normal rules.
  c.conv.SetOnSpecialAnswer([](const std::string& q, std::string& html) {
    html = "<p>Version <b>3.1</b></p>";
    return q == "version";
  });
  c.conv.Greet("drucken");           // greeting
  c.Say("version");                  // special
  c.Say("magst du katzen");          // small talk with suggestions
  c.Say("Wie <b>drucke</b> ich Seiten & Poster?");  // answer with command, alternatives
  c.Say("nein");                     // next candidate
  // Together with the refusal before, these use up the remaining candidates and reach the turn
  // that has no more suggestions.
  for (int i = 0; i < 4; ++i) c.Say("nein");  // no more suggestions
  c.Say("Seiten drucken");
  c.Say("mehr");                     // chapter opened
  c.Say("Poster drucken");
  c.Say("mehr");                     // no more
  c.conv.HandleLink("ok:drucken#0");  // learned
  c.conv.HandleLink("alt:drucken#1");  // alternative
  c.Say("qqqqq zzzzz");              // not found
  // Index 3 is the fourth turn, after the greeting, the special answer and the small talk. Markup
  // typed by the user must appear as text.
  EXPECT_TRUE(Has(c.conv.Turns()[3], "Wie &lt;b&gt;drucke&lt;/b&gt; ich Seiten &amp; Poster?"));
  // The doctype is put in front because a strict HTML5 parse reports its absence as an error.
  const std::string html = "<!DOCTYPE html>" + ChatPageHtml("<meta charset=\"utf-8\"><title>Chat</title>", "p{margin:0}", c.conv.Turns());
  // Makes sure that the page holds each kind of turn before it is parsed; otherwise the parsers
  // could pass a page that lacks some markup. "ztNoMore<" includes the bracket so that
  // ztNoMoreSuggestions does not satisfy it.
  for (const char* part : {"chat-more", "ztMaybeThis", "ztNoMoreSuggestions", "ztChapterOpened", "ztNoMore<", "ztLearned",
                           "ztWholeChapter", "ztNotFound", "Version <b>3.1</b>", "ztGreetExamples"})
    EXPECT_TRUE(Has(html, part)) << part;
  const std::string file = testing::TempDir() + "help_chat_page.html";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the parsers open it.
  std::ofstream(file, std::ios::binary) << html;
  std::string errors;
  // In strict mode html5lib raises at the first parse error, which ends Python with a non-zero
  // code and leaves the traceback in errors.
  EXPECT_EQ(RunOracle("/usr/bin/python3 -c \"import html5lib,sys; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1],'rb').read().decode('utf-8'))\" " + file, errors), 0) << errors;
  EXPECT_EQ(RunOracle("xmllint --html --noout " + file, errors), 0);
  // The exit code alone is not taken as proof: xmllint must also have printed no complaint.
  EXPECT_EQ(errors, "");
}

}  // namespace

namespace {

// The placeholder keeps an empty result from being indexed and shows up plainly in a failed
// comparison.
std::string FirstTitle(TZefHelpConversation& AConv, const std::string& AQuestion) {
  const auto hits = AConv.Ask(AQuestion, 1);
  return hits.empty() ? std::string("(none)") : hits[0].Title;
}

// A file that cannot be opened gives an empty string, which the caller has to check.
std::string ShippedPack(const std::string& ALang) {
  std::ifstream in(std::string(ZEF_SOURCE_DIR) + "/libs/resources/chat/" + ALang + ".json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HelpConversation, ShippedPacksAnswerInBothLanguages) {
  // No sections are set, so the hits can come from the packs' knowledge entries alone.
  auto p = std::make_shared<TFakeHelpProduct>();
  p->PackJson["de"] = ShippedPack("de");
  p->PackJson["en"] = ShippedPack("en");
  ASSERT_FALSE(p->PackJson["de"].empty());
  TChat c(p);
  const auto hits = c.conv.Ask("Was ist eine E-Rechnung?", 5);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Title, "E-Rechnung");
  EXPECT_EQ(FirstTitle(c.conv, "Was ist ZUGFeDR?"), "ZUGFeRD und Factur-X");  // misspelt
  EXPECT_EQ(FirstTitle(c.conv, "Wie archivire ich PDF-Dateien?"), "PDF/A");
  EXPECT_TRUE(Has(c.conv.SmallTalk("Wer bist du?"), "zefPDF"));
  EXPECT_EQ(c.conv.SmallTalk("Man nennt mich Bo"), "ztNameReply: Bo");  // the pack's name pattern
  // Every named pattern of both packs compiles and runs.
  for (const char* lang : {"de", "en"}) {
    p->Lang = lang;
    // The loop runs over the map of the conversation's current pack, so its body must not change
    // the language or reload the pack.
    for (const auto& [name, pattern] : c.conv.Pack().Smalltalk) {
      EXPECT_NO_THROW(c.conv.Submit("prüfe " + name)) << lang << " " << name;
      // Each pattern is also compiled by itself, in case Submit finds its reply before it gets to
      // this one.
      EXPECT_NO_THROW(TRegEx8(pattern, roNone)) << name;
    }
  }
  p->Lang = "en";
  // The expected title is taken from the pack itself, so rewording the first knowledge entry does
  // not break the test.
  EXPECT_EQ(FirstTitle(c.conv, "What is an e-invoice?"), c.conv.Pack().Knowledge[0].Title);
  EXPECT_TRUE(Has(c.conv.SmallTalk("Who are you?"), "zefPDF"));
}

// A question in another language than the interface's is answered from that language's help when its
// words say so; words of no language, a tie or a language without its own pack keep the interface's.
TEST(HelpConversation, AnswersInTheQuestionsLanguage) {
  auto p = std::make_shared<TFakeHelpProduct>();
  p->Lang = "en";
  p->SectionList = {HelpSection("drucken#1", "drucken", "Printing", "Print a page",
                                "<p><b>Start › File › Print</b>: choose the printer and print the page.</p>")};
  // Both languages use the same key, so a hit's topic title is what tells which index answered.
  p->SectionsByLanguage["de"] = {HelpSection("drucken#1", "drucken", "Drucken", "Eine Seite drucken",
                                             "<p><b>Start › Datei › Drucken</b>: Drucker wählen und die Seite drucken.</p>")};
  // The first list holds function words and the second basic vocabulary, which weighs less. "Wie
  // drucke ich eine Seite?" has three German function words and no English one, while "die Seite
  // a" leads by the lighter word alone.
  p->PackJson["en"] = R"({"sprachwoerter": "how do i a the", "grundwortschatz": "page print"})";
  p->PackJson["de"] = R"({"sprachwoerter": "wie ich eine die", "grundwortschatz": "seite drucken"})";
  // French is offered as an answer language but gets no pack, which the French question below
  // depends on.
  p->AnswerLanguageList = {"de", "fr"};
  TZefHelpConversation conv(p);
  const struct {
    const char* Question;
    const char* Language;
    const char* Topic;  // of the first hit's caption, empty for none
  } cases[] = {
      {"Wie drucke ich eine Seite?", "de", "Drucken"},
      {"Seite drucken", "de", "Drucken"},  // the basic vocabulary decides
      {"How do I print a page?", "en", "Printing"},
      {"wie how", "en", ""},                 // a tie keeps the interface's language
      {"die Seite a", "en", ""},             // so does a lead of less than one function word
      {"Seite drucken the", "en", ""},       // over a word of the interface's language
      {"Comment imprimer une page ?", "en", ""},  // French has no pack of its own here
      {"xyzzy", "en", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conv.QuestionLanguage(c.Question), c.Language) << c.Question;
    const std::vector<TZefHelpHit> hits = conv.Ask(c.Question, 3);
    // An empty topic skips the check of the hits; the language has been checked by then.
    if (*c.Topic) {
      ASSERT_FALSE(hits.empty()) << c.Question;
      EXPECT_EQ(hits[0].TopicTitle, c.Topic) << c.Question;
    }
  }
  // The interface's own index stays the one the version answers and the chat's texts read.
  EXPECT_EQ(conv.SectionCount(), 1);
  EXPECT_EQ(conv.GetSection(0).TopicTitle, "Printing");
  // Without answer languages every question keeps the interface's language.
  p->AnswerLanguageList.clear();
  // The emptied list takes effect at once: the question that was German in the table now counts as
  // English.
  EXPECT_EQ(conv.QuestionLanguage("Wie drucke ich eine Seite?"), "en");
}

}  // namespace
