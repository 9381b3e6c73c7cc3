// The small talk of the help conversation: the pack's dialogue entries, ranked by a weighted
// overlap of terms, and the built-in replies (names, time, date, sums, greetings and others).
#include <charconv>
#include <cmath>

#include "help/zefHelp.Conversation.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::help::detail_talk {

// The blanks at both ends keep words whole: "du" matches as a word, but not inside "dunkel".
constexpr std::string_view kAddressed =
    " (du|dich|dir|dein|deine|deinen|deinem|deiner|plimbo|you|your|yourself) ";
// One word may stand between, so " wie kann ich " matches as well as " wie ich ". The "^" binds
// only the English half, which must open the question.
constexpr std::string_view kHowTo = " (wie|wo|womit|wann) (\\w+ )?(ich|man|wir) |^ (how|where) (do|can|should) (i|we) ";
// Runs on the trimmed original text instead of the padded form, so the name is caught as typed. It
// needs white space in front and takes names of 2 to 31 characters.
constexpr std::string_view kTellName =
    "(?i)\\s(?:ich hei(?:ß|ss)e|mein name ist|nenn mich|my name is|call me)\\s+([\\p{L}][\\p{L}\\-]{1,30})";
constexpr std::string_view kAskName =
    "(wie heisse ich|weisst du (wie ich heisse|meinen namen)|kennst du meinen namen|what is my name)";
constexpr std::string_view kInternet =
    " (wetter|nachrichten|news|aktie|aktien|boerse|kurs von|bitcoin|fussball|bundesliga|lotto|google|wikipedia|"
    "internet|online suchen|im netz|youtube|amazon|preis von|wer ist der (bundeskanzler|praesident|papst)|hauptstadt|"
    "rezept|kochen|flug|bahn|stau|verkehr) ";
constexpr std::string_view kTime = " (wie spaet|wieviel uhr|wie viel uhr|uhrzeit|what time) ";
constexpr std::string_view kDate = " (welcher tag|welches datum|datum heute|der wievielte|what day) ";
constexpr std::string_view kThanks = " (danke|dankeschoen|vielen dank|merci|thanks|thank you|thx) ";
constexpr std::string_view kBye = " (tschuess|ciao|bye|auf wiedersehen|bis bald|servus und tschuess|ade) ";
constexpr std::string_view kInsult = " (doof|bloed|dumm|schlecht|nutzlos|mist) ";
// Patterns with "^" and "$" must cover the whole question: "ok" alone matches, while "ok" followed
// by a real question does not.
constexpr std::string_view kSorry = "^ (sorry|entschuldigung|tut mir leid|verzeihung|my bad|oops|ups) $";
constexpr std::string_view kLaugh = "^ (ha( ha)+|haha+|hahaha+|hihi+|hehe+|lol|xd|rofl|lach) $";
constexpr std::string_view kOkay =
    "^ (ok|okay|alles klar|verstanden|passt|aha|achso|ach so|ok danke|fine|got it|cool danke) $";
constexpr std::string_view kHello =
    "^ (hallo|hi|hey|huhu|moin|moin moin|servus|gruess gott|gruezi|guten (morgen|tag|abend)|hello|"
    "good (morning|evening)) ?(du|zusammen|zefpdf)? $";
constexpr std::string_view kSum = "(-?\\d+(?:[.,]\\d+)?)\\s*([+\\-*/x:×÷])\\s*(-?\\d+(?:[.,]\\d+)?)";
constexpr std::string_view kSumSigns = "[\\d.,+\\-*/x:×÷=?]";
// Share of the question the best help hit must cover before TalkAnswer makes it harder for small
// talk to win.
constexpr double kHelpCoverage = 0.75;

// Group k lies between offsets 2k and 2k+1, group 0 being the whole match. For "3 + 4" the offsets
// are 0,5,0,1,2,3,4,5, so group 3 is "4". A group that took no part has a negative start and gives
// an empty text.
std::string Group(std::string_view AText, const std::vector<int64_t>& AGroups, size_t AIndex) {
  if (2 * AIndex + 1 >= AGroups.size() || AGroups[2 * AIndex] < 0) return {};
  return std::string(AText.substr(static_cast<size_t>(AGroups[2 * AIndex]),
                                  static_cast<size_t>(AGroups[2 * AIndex + 1] - AGroups[2 * AIndex])));
}

// A number of the sum, "," read as "."; 0 when unreadable, infinity beyond the double range.
double SumNumber(std::string AText) {
  // from_chars knows only ".", whatever the locale, so "3,5" has to become "3.5" first.
  for (auto& c : AText)
    if (c == ',') c = '.';
  double v = 0;
  const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), v);
  // Arithmetic turns this value down with its isfinite test.
  if (ec == std::errc::result_out_of_range) return HUGE_VAL;
  return ec == std::errc() && end == AText.data() + AText.size() ? v : 0.0;
}

// The user's number settings: the built-in ones of the locale's language, with the decimal
// separator of an installed locale that has another one (French, for instance).
TFormatSettings UserNumberSettings() {
  TFormatSettings fs = OsFormatSettings();
  const std::string dec = OsDecimalSeparator();
  // DecimalSeparator holds a single char, so a longer separator is not taken over and the built-in
  // one stays.
  if (dec.size() == 1 && dec != ".") fs.DecimalSeparator = dec[0];
  return fs;
}

std::string UpperFirst(const std::string& AName) {
  if (AName.empty()) return AName;
  size_t pos = 0;
  // Steps over one whole UTF-8 character, so "änne" becomes "Änne"; cutting after one byte would
  // split the "ä".
  Utf8Next(AName, pos);
  return UnicodeUpperCase(AName.substr(0, pos)) + AName.substr(pos);
}

}  // namespace zef::help::detail_talk

using namespace zef::help::detail_talk;

void TZefHelpConversation::EnsureTalk() {
  const std::string tag = LanguageTagNow();
  if (FTalk && FTalkLang == tag) return;
  // FTalk is emptied first and set again only at the very end. If loading the pack raises halfway,
  // the null pointer makes the next call build anew, although the tag already matches.
  FTalk.reset();
  FTalkTerms.clear();
  FTalkDf.clear();
  FTalkStop.clear();
  FTalkBasic.clear();
  FTalkLang = tag;
  const TZefHelpChatPack& pack = Pack();
  auto talk = std::make_unique<TzlAnswerEngine>();
  // Stopwords stay in as terms, because short small talk may consist of little else; TalkWeight
  // gives them less weight instead.
  talk->ClearStopwords();
  talk->SetDefinePattern("");
  for (const auto& [pattern, replacement] : pack.Compounds) talk->AddCompound(pattern, replacement);
  for (const auto& group : pack.Synonyms) talk->AddSynonyms(group);
  talk->AddKnownWords(pack.BasicWords);
  // Both word lists pass through the same Terms as the questions, after compounds and synonyms are
  // set, so that lookups compare equal forms.
  for (auto& t : talk->Terms(pack.Stopwords)) FTalkStop.insert(std::move(t));
  for (auto& t : talk->Terms(pack.BasicWords)) FTalkBasic.insert(std::move(t));
  // Documents and FTalkTerms follow the order of pack.Talk; TalkAnswer uses one index for all
  // three.
  for (const auto& e : pack.Talk) {
    talk->AddDocument(e.Id, "", "", "", akHowTo);
    std::string joined;
    for (const auto& u : e.Questions) joined += (joined.empty() ? "" : ";") + u;
    talk->AddQuestions(e.Id, joined);
  }
  talk->Build();
  for (const auto& e : pack.Talk) {
    std::vector<std::vector<std::string>> utterances;
    std::set<std::string> inEntry;
    for (const auto& u : e.Questions) {
      utterances.push_back(talk->Terms(u));
      inEntry.insert(utterances.back().begin(), utterances.back().end());
    }
    // Counts entries, not occurrences: a term found in four questions of one entry adds 1.
    for (const auto& t : inEntry) ++FTalkDf[t];
    FTalkTerms.push_back(std::move(utterances));
  }
  FTalk = std::move(talk);
}

// Rare terms weigh more. With 100 entries, a term in one of them weighs ln(101), about 4.6, and a
// term in 50 weighs ln(3), about 1.1. As a stopword the latter is capped at 1 and then scaled by
// AStopWeight.
double TZefHelpConversation::TalkWeight(const std::string& ATerm, double AStopWeight) const {
  const double n = static_cast<double>(FTalkTerms.size());
  const bool stop = FTalkStop.count(ATerm) != 0;
  if (auto it = FTalkDf.find(ATerm); it != FTalkDf.end()) {
    const double w = std::log(n / it->second + 1);
    return stop ? std::min(w, 1.0) * AStopWeight : w;
  }
  if (stop) return AStopWeight;
  // A word that is neither in the entries nor in the basic words weighs the most, ln(201) or about
  // 5.3 with 100 entries. One such word pulls the score down, so questions about a subject rarely
  // pass as small talk.
  return FTalkBasic.count(ATerm) ? 0.8 : std::log(2 * n + 1);
}

// Weighted overlap from 0 to 1: twice the shared weight over the sum of both sides. With 3 for the
// question, 5 for the example and 3 shared, it is 6/8 = 0.75. Sets make repeated words count once.
double TZefHelpConversation::TalkScore(const std::vector<std::string>& AQuestionTerms, size_t AEntry,
                                       double AStopWeight) const {
  const std::set<std::string> q(AQuestionTerms.begin(), AQuestionTerms.end());
  double a = 0;
  for (const auto& t : q) a += TalkWeight(t, AStopWeight);
  double best = 0;
  // The best example decides, so an entry gains nothing from merely having many questions.
  for (const auto& u : FTalkTerms[AEntry]) {
    const std::set<std::string> terms(u.begin(), u.end());
    double b = 0, m = 0;
    for (const auto& t : terms) {
      const double w = TalkWeight(t, AStopWeight);
      b += w;
      if (q.count(t)) m += w;
    }
    if (a + b > 0) best = std::max(best, 2 * m / (a + b));
  }
  return best;
}

std::string TZefHelpConversation::PickAnswer(const std::vector<std::string>& AAnswers) {
  const int32_t n = static_cast<int32_t>(AAnswers.size());
  int32_t i = RandomIndex(n);
  // Moves on to the next answer, wrapping at the end, instead of giving the same one twice in a
  // row.
  if (n > 1 && AAnswers[static_cast<size_t>(i)] == FLastTalkAnswer) i = (i + 1) % n;
  // Keeps the raw text, placeholders included, since that is what the next comparison sees.
  FLastTalkAnswer = AAnswers[static_cast<size_t>(i)];
  std::string a = FLastTalkAnswer;
  if (!FUserName.empty()) {
    a = StringReplaceAll(a, "{name}", FUserName);
  } else {
    // Longest form first: "Hallo, {name}!" becomes "Hallo!". Removing the bare "{name}" first
    // would leave the comma and blank behind.
    for (std::string_view gone : {", {name}", " {name}", "{name}"}) a = StringReplaceAll(a, gone, "");
  }
  if (FProduct) {
    a = StringReplaceAll(a, "{version}", FProduct->ProductVersion());
    a = StringReplaceAll(a, "{product}", FProduct->ProductName());
  }
  return a;
}

std::string TZefHelpConversation::TalkAnswer(std::string_view AQuestion, const std::string& APadded) {
  EnsureTalk();
  const TZefHelpChatPack& pack = Pack();
  const std::vector<TZefHelpTalk>& entries = pack.Talk;
  // The loop below indexes FTalkTerms by entry, so both lists must have the same length.
  if (entries.empty() || entries.size() != FTalkTerms.size()) return {};
  const std::vector<std::string> q = FTalk->Terms(AQuestion);
  if (q.empty()) return {};
  const bool addressed = Matches(kAddressed, "anrede", APadded);
  bool definition = false;
  if (!pack.DefinePattern.empty()) definition = TRegEx8(pack.DefinePattern, roNone).IsMatch(APadded);
  EnsureIndex();
  // Asks the help index for its best hit too, so that a question it covers well is not lightly
  // taken for chat.
  const auto help = FEngine->Ask(AQuestion, 1, nullptr);
  const bool helpHit = !help.empty() && help[0].Coverage >= kHelpCoverage;
  const bool howTo = Matches(kHowTo, "anleitung", APadded);
  std::vector<double> engineScore(entries.size(), 0.0);
  for (const auto& h : FTalk->Ask(AQuestion, static_cast<int32_t>(entries.size()), nullptr))
    if (h.Index >= 0 && static_cast<size_t>(h.Index) < entries.size()) engineScore[static_cast<size_t>(h.Index)] = h.Score;
  // Addressing the assistant lowers the weight of stopwords, so the remaining words decide more.
  const double s = addressed ? 0.3 : 0.6;
  size_t winner = entries.size();
  double best = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    const TZefHelpTalk& entry = entries[e];
    const bool follows = !entry.After.empty() && entry.After == FLastTalk;
    const double score = TalkScore(q, e, s);
    double threshold;
    // A follow-up entry needs just 0.4 right after its predecessor, but 0.8 elsewhere. For the
    // others the first case that applies counts: addressed 0.5, how-to or help hit 0.92,
    // definition 0.9, else 0.7.
    if (!entry.After.empty())
      threshold = follows ? 0.4 : 0.8;
    else
      threshold = addressed ? 0.5 : (howTo || helpHit) ? 0.92 : definition ? 0.9 : 0.7;
    if (score < threshold) continue;
    // The bonuses only rank entries that passed on their bare score. A follow-up with 0.5 reaches
    // 0.7 and beats an unchained entry with 0.65 when the engine scores are equal. On a tie the
    // earlier entry stays.
    const double total = score + (follows ? 0.2 : 0.0) + 0.05 * engineScore[e];
    if (total > best) {
      best = total;
      winner = e;
    }
  }
  if (winner == entries.size()) return {};
  const TZefHelpTalk& entry = entries[winner];
  std::string answer = PickAnswer(entry.Answers);
  // Opens the thread for entries whose After names this one; FTalkSet keeps SmallTalk from
  // clearing it again.
  FLastTalk = entry.Id;
  FTalkSet = true;
  FTalkNext = entry.Next;
  return answer;
}

bool TZefHelpConversation::Arithmetic(std::string_view AQuestion, std::string& AReply) {
  std::vector<int64_t> g;
  if (!Rx(kSum).Match(AQuestion, 0, g)) return false;
  // Digits and signs are blanked out and the remaining terms counted: "Was ist 12 + 5?" leaves
  // just "Was ist", while a longer sentence that happens to hold a sum is left to the other
  // replies.
  if (Terms(ZlRegexReplace(Rx(kSumSigns), AQuestion, " ")).size() > 2) return false;
  const double a = SumNumber(Group(AQuestion, g, 1));
  const double b = SumNumber(Group(AQuestion, g, 3));
  const std::string op = Group(AQuestion, g, 2);
  double result;
  if (op == "*" || op == "x" || op == "×") {
    result = a * b;
  } else if (op == "+") {
    result = a + b;
  } else if (op == "-") {
    result = a - b;
  } else {
    // An infinite dividend is not answered here; it falls through to the test below.
    if (b == 0 && std::isfinite(a)) {
      AReply = Text(ztDivZero);
      return true;
    }
    result = a / b;
  }
  // Numbers beyond the double range would print as "inf": no calculation then.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(result)) return false;
  // Up to four decimals: 10 / 3 shows 3.3333 and 12 / 4 shows 3, with the user's decimal
  // separator.
  AReply = TextFmt(ztCalc, {FormatFloat("0.####", result, UserNumberSettings())});
  return true;
}

// The first match wins, so the order is part of the behaviour: names, then the pack's dialogue,
// then the built-in replies. The two empty branches are intended, as their conditions have already
// filled the reply. An empty result means that this was no small talk.
std::string TZefHelpConversation::SmallTalk(std::string_view AQuestionIn) {
  const std::string AQuestion = Utf8Sanitized(AQuestionIn);
  // Suggestions belong to one question only and are dropped before the next is judged.
  FTalkNext.clear();
  FTalkSet = false;
  const std::string p = Padded(AQuestion);
  const std::string trimmed = Trim(AQuestion);
  const std::string r = " " + trimmed + " ";
  const TFormatSettings fs = UserNumberSettings();
  std::string reply;
  std::vector<int64_t> g;
  if (Rx(kTellName).Match(r, 0, g) || NamedMatches("name", p)) {
    std::string name = Group(r, g, 1);
    if (name.empty()) {
      // With no name caught by the group, the last word is taken without closing punctuation:
      // "Anna!" gives "Anna". A text without blanks is used whole.
      const std::string last = trimmed.substr(trimmed.find_last_of(' ') == std::string::npos ? 0 : trimmed.find_last_of(' ') + 1);
      name = last.substr(0, last.find_last_not_of(".!,") + 1);
    }
    FUserName = UpperFirst(name);
    reply = TextFmt(ztNameReply, {FUserName});
  } else if (Matches(kAskName, "meinname", p)) {
    reply = FUserName.empty() ? Text(ztNameUnknown) : TextFmt(ztNameKnown, {FUserName});
  } else if (reply = TalkAnswer(AQuestion, p); !reply.empty()) {
  } else if (Matches(kInternet, "internet", p)) {
    reply = Text(ztOffline);
  } else if (Matches(kTime, "uhrzeit", p)) {
    // A clock that has been set replaces the local time; "nn" stands for the minutes.
    reply = TextFmt(ztTime, {FormatDateTime("hh:nn", FClock ? FClock() : NowLocal(), fs)});
  } else if (Matches(kDate, "datum", p)) {
    reply = TextFmt(ztDate, {FormatDateTime("dd.mm.yyyy", FClock ? FClock() : NowLocal(), fs)});
  } else if (Arithmetic(AQuestion, reply)) {
  } else if (Matches(kThanks, "danke", p)) {
    reply = Text(ztThanks);
  } else if (Matches(kBye, "tschuess", p)) {
    reply = Text(ztBye);
  } else if (Matches(kInsult, "boese", p)) {
    reply = Text(ztInsulted);
  } else if (Matches(kSorry, "entschuldigung", p)) {
    reply = Text(ztSorry);
  } else if (Matches(kLaugh, "lachen", p)) {
    reply = Text(ztLaugh);
  } else if (Matches(kOkay, "okay", p)) {
    reply = Text(ztOkay);
  } else if (Matches(kHello, "gruss", p)) {
    static constexpr TZefHelpText kSecond[] = {ztHowCanIHelp, ztWhatToDo, ztGreetNice};
    reply = Salutation() + " " + Text(kSecond[RandomIndex(3)]);
  }
  // Any outcome other than a pack entry breaks the thread, so follow-ups lose their low threshold
  // and bonus.
  if (!FTalkSet) FLastTalk.clear();
  return reply;
}

// Offers the first question of each follow-up in the order of Next; ids without an entry are
// skipped.
std::vector<std::string> TZefHelpConversation::TalkSuggestions() {
  std::vector<std::string> out;
  const auto& entries = Pack().Talk;
  for (const auto& id : FTalkNext)
    for (const auto& e : entries)
      if (e.Id == id && !e.Questions.empty()) out.push_back(e.Questions.front());
  return out;
}

// Forgets the user's name and the thread, but keeps the built index, which depends on the language
// alone.
void TZefHelpConversation::ResetTalk() {
  FUserName.clear();
  FLastTalk.clear();
  FLastTalkAnswer.clear();
  FTalkNext.clear();
}
