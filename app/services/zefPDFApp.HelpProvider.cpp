#include "app/services/zefPDFApp.HelpProvider.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Keys.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "learn/zefLearn.Answer.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

std::unique_ptr<TZefHelpConversation> GConversation;
std::vector<TzpHelpPage> GTestPages;
TzpHelpLearnerFunc GLearnerFunc;
TZefHelpOpenTopicEvent GTopicOpener;
TZefHelpOpenUrlEvent GUrlOpener;

// The first version number in the text: two to four numeric parts not glued to a word.
std::string FindVersionNumber(std::string_view S, int32_t AMinParts, int32_t AMaxParts) {
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < S.size(); ++i) {
    if (!isDigit(S[i]) || (i > 0 && isWord(S[i - 1]))) continue;
    size_t end = i;
    size_t good = std::string_view::npos;
    int32_t parts = 0;
    while (parts < AMaxParts) {
      size_t j = end;
      while (j < S.size() && isDigit(S[j])) ++j;
      if (j == end) break;
      ++parts;
      end = j;
      if (parts >= AMinParts && (end >= S.size() || !isWord(S[end]))) good = end;
      if (end + 1 < S.size() && S[end] == '.' && isDigit(S[end + 1]) && parts < AMaxParts)
        ++end;
      else
        break;
    }
    if (good != std::string_view::npos) return std::string(S.substr(i, good - i));
  }
  return {};
}

std::string SectionVersion(const TZefHelpSection& ASection) {
  if (ASection.TopicId != "versionen") return {};
  // Four parts anywhere in the title, also glued to words.
  const std::string& t = ASection.SectionTitle;
  for (size_t i = 0; i < t.size(); ++i) {
    size_t j = i;
    int32_t parts = 0;
    size_t end = i;
    while (true) {
      size_t k = j;
      while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
      if (k == j) break;
      ++parts;
      end = k;
      if (parts == 4 || k >= t.size() || t[k] != '.') break;
      j = k + 1;
    }
    if (parts == 4) return t.substr(i, end - i);
  }
  return {};
}

std::string HistoryLink() {
  return "<p class=\"chat-hint\"><a href=\"hilfe:versionen\">" + HelpHtmlEscape(ZpTr("Ganze Versionsgeschichte")) +
         "</a></p>";
}

std::string SectionAnswer(TZefHelpConversation& AConv, int32_t AIndex, const std::string& AHeading) {
  return "<p>" + HelpHtmlEscape(AHeading) + "</p>" + AConv.GetSection(AIndex).BodyHtml + HistoryLink();
}

// The chat's own texts, each through the translation hook so the language packs carry them.
std::vector<std::string> HelpTextVariants(TZefHelpText AId) {
  switch (AId) {
    case ztGreetNight:
      return {ZpTr("Hallo, Nachteule!")};
    case ztGreetMorning:
      return {ZpTr("Guten Morgen!")};
    case ztGreetDay:
      return {ZpTr("Hallo!")};
    case ztGreetEvening:
      return {ZpTr("Guten Abend!")};
    case ztHowCanIHelp:
      return {ZpTr("Wie kann ich dir helfen?")};
    case ztWhatToDo:
      return {ZpTr("Was möchtest du in zefPDF erledigen?")};
    case ztGreetHi:
      return {ZpTr("Hi! Frag mich einfach, wie etwas geht.")};
    case ztGreetIntro:
      return {ZpTr("Ich bin die Plimbo. Frag mich zu zefPDF, E-Rechnung oder PDF.")};
    case ztGreetMoin:
      return {ZpTr("Moin! Frag mich einfach, wie etwas geht.")};
    case ztGreetNice:
      return {ZpTr("Schön, dass du da bist. Wobei darf ich helfen?")};
    case ztGreetExamples:
      return {
          ZpTr("Frag in deinen eigenen Worten – zum Beispiel „Seiten drehen“, „PDF mit Kennwort schützen“ oder "
               "„E-Rechnung aus einer PDF erzeugen“.")};
    case ztContextHint:
      return {ZpTr("Passend zur aktuellen Ansicht:")};
    case ztOpenManual:
      return {ZpTr("Ganze Hilfe öffnen")};
    case ztNameReply:
      return {ZpTr("Freut mich, %s! Wie kann ich dir helfen?"),
              ZpTr("Hallo %s! Ich merke mir deinen Namen, bis du den Chat schließt."),
              ZpTr("Schöner Name, %s! Was steht heute auf dem Plan?")};
    case ztNameKnown:
      return {ZpTr("Du heißt %s – das habe ich mir gemerkt.")};
    case ztNameUnknown:
      return {ZpTr("Das hast du mir noch nicht verraten. Sag einfach „Ich heiße …“.")};
    case ztOffline:
      return {
          ZpTr(
              "Da muss ich passen: Ich bin die Plimbo von Zef-Werk und arbeite nur lokal, ohne Internet. Dafür bleiben "
              "deine Daten garantiert auf deinem Rechner. Zu zefPDF weiß ich dafür fast alles!"),
          ZpTr(
              "Ins Internet darf ich nicht – ich wohne ganz lokal in zefPDF. Frag mich lieber, wie man PDFs bändigt.")};
    case ztTime:
      return {ZpTr("Es ist %s Uhr – laut deinem Rechner. Zeit für ein PDF?")};
    case ztDate:
      return {ZpTr("Heute ist der %s.")};
    case ztDivZero:
      return {ZpTr("Durch null teilen? Nicht mal Guru Zorbel traut sich das.")};
    case ztCalc:
      return {ZpTr("Das ergibt %s. Rechnen kann ich also auch – ein bisschen.")};
    case ztThanks:
      return {ZpTr("Gern geschehen!"), ZpTr("Immer wieder gern."), ZpTr("Dafür bin ich da!"),
              ZpTr("Bitte schön – und viel Erfolg mit deinem PDF!"), ZpTr("Keine Ursache. Ich helfe gern wieder.")};
    case ztBye:
      return {ZpTr("Tschüss! Bis zum nächsten PDF."), ZpTr("Bis bald – und immer schön speichern!"),
              ZpTr("Mach’s gut! Ich bleibe hier und bewache die Seiten.")};
    case ztInsulted:
      return {ZpTr("Autsch. Ich lerne noch – sag mir mit anderen Wörtern, was du suchst, dann klappt es besser."),
              ZpTr("Das tat weh – in Bytes gemessen. Versuch es mit anderen Worten, dann finde ich es bestimmt."),
              ZpTr("Ich gebe mein Bestes, ehrlich. Beschreib mir kurz, was du vorhast.")};
    case ztSorry:
      return {ZpTr("Kein Problem!"), ZpTr("Alles gut – frag einfach weiter.")};
    case ztLaugh:
      return {ZpTr("Freut mich, dass du lachst! Noch ein Witz? Frag einfach."),
              ZpTr("Hehe – Humor ist auch nur gut komprimierter Text.")};
    case ztOkay:
      return {ZpTr("Prima! Sag Bescheid, wenn du noch etwas brauchst."),
              ZpTr("Gut. Ich bin da, wenn du mich brauchst.")};
    case ztChapterOpened:
      return {ZpTr("Ich habe dir das ganze Kapitel „%s“ in der Hilfe geöffnet.")};
    case ztNoMore:
      return {ZpTr("Mehr weiß ich dazu leider nicht – das war schon alles aus meinem Wissen.")};
    case ztMaybeThis:
      return {ZpTr("Dann vielleicht das hier:")};
    case ztHelped:
      return {ZpTr("Hat geholfen")};
    case ztNoMoreSuggestions:
      return {
          ZpTr("Mehr Vorschläge habe ich dazu nicht. Versuch es mit anderen Wörtern – oder öffne die ganze Hilfe.")};
    case ztAskAlso:
      return {ZpTr("Frag mich auch:")};
    case ztNotFound:
      return {ZpTr("Hm, da muss ich passen. Selbst Guru Zorbel hat mir das nicht beigebracht."),
              ZpTr("Das steht nicht in meinem schlauen Buch. Probier es mit anderen Wörtern?"),
              ZpTr("Ich bin ein PDF-Programm, kein Hellseher. Frag mich etwas über PDFs!"),
              ZpTr("Gute Frage – nächste Frage. Im Ernst: dazu finde ich nichts in der Hilfe."),
              ZpTr("Da qualmt mein kleines neuronales Netz. Versuch es bitte anders zu formulieren."),
              ZpTr("Leider nein. Aber Seiten drehen kann ich dir erklären – das kann ich richtig gut.")};
    case ztFollowUpHint:
      return {ZpTr("(bezogen auf deine vorige Frage)")};
    case ztNotUnderstood:
      return {ZpTr("Ehrlich gesagt verstehe ich %s nicht. Ich zeige dir, was am ehesten passt:")};
    case ztUnsure:
      return {ZpTr("Ich bin mir nicht ganz sicher, ob ich dich richtig verstehe – meinst du das hier?"),
              ZpTr("Hm, das könnte mehreres sein. Am ehesten passt wohl das:"),
              ZpTr("Sicher bin ich mir nicht. Wenn das nicht passt, schau dir die anderen Vorschläge unten an.")};
    case ztRunCommand:
      return {ZpTr("Jetzt ausführen: %s")};
    case ztMoreInHelp:
      return {ZpTr("Mehr dazu in der Hilfe")};
    case ztWholeChapter:
      return {ZpTr("Ganzes Kapitel")};
    case ztRather:
      return {ZpTr("Eher:")};
    case ztLearned:
      return {ZpTr("Danke – das merke ich mir für ähnliche Fragen.")};
    case ztKnowledgeTitle:
      return {ZpTr("Wissen")};
    case ztSource:
      return {ZpTr("Quelle:")};
    case ztAskButton:
      return {ZpTr("Fragen")};
    case ztInputPrompt:
      return {ZpTr("Wie mache ich …? z. B. „zwei PDFs zusammenfügen“")};
  }
  return {};
}

}  // namespace

void ZpHelpSetLearnerFunc(TzpHelpLearnerFunc AFunc) { GLearnerFunc = std::move(AFunc); }
void ZpHelpSetOpeners(TZefHelpOpenTopicEvent ATopicOpener, TZefHelpOpenUrlEvent AUrlOpener) {
  GTopicOpener = std::move(ATopicOpener);
  GUrlOpener = std::move(AUrlOpener);
}

std::string TzpHelpProduct::LanguageTag() { return ZpLanguageCurrent(); }
std::string TzpHelpProduct::ProductName() { return "zefPDF"; }
std::string TzpHelpProduct::ProductVersion() { return kZpAppVersion; }

const std::vector<TzpHelpPage>& TzpHelpProduct::Pages() {
  const std::string lang = ZpLanguageCurrent();
  if (!FPages.empty() && FPagesLang == lang) return FPages;
  FPagesLang = lang;
  FPages = GTestPages.empty() ? ZpHelpPages() : GTestPages;
  return FPages;
}

namespace {

std::vector<TZefHelpSection> SectionsOf(const std::vector<TzpHelpPage>& APages) {
  static const std::vector<std::string> kCli = {"kommandozeile", "cli", "schalter", "parameter", "konsole"};
  static const std::vector<std::string> kVersions = {
      "version", "versionen", "versión", "versione", "versão", "versie", "versja", "verze", "verzia", "verzija",
      "versio", "versioon", "versija", "verzió", "versiune", "sürüm", "версия", "версія", "верзија", "έκδοση",
      "neu", "neuerung", "neuerungen", "new", "changelog", "update", "updates", "seit", "since", "geändert",
      "änderungen"};
  std::vector<TZefHelpSection> result;
  for (const TzpHelpPage& p : APages) {
    for (TZefHelpSection& s : TZefHelpConversation::SplitPage(p.Id, p.Title, p.Html)) {
      if (s.TopicId == "kommandozeile") s.Require = kCli;
      else if (s.TopicId == "versionen") s.Require = kVersions;
      result.push_back(std::move(s));
    }
  }
  return result;
}

}  // namespace

std::vector<TZefHelpSection> TzpHelpProduct::Sections() { return SectionsOf(Pages()); }

std::vector<TZefHelpSection> TzpHelpProduct::SectionsFor(const std::string& ALanguage) {
  if (ALanguage == ZpLanguageCurrent()) return Sections();
  return SectionsOf(GTestPages.empty() ? ZpHelpPagesIn(ALanguage) : GTestPages);
}

// The languages whose chat packs carry the words that tell a question's language.
std::vector<std::string> TzpHelpProduct::AnswerLanguages() { return {"de", "en", "fr", "pl", "es"}; }

TBytes TzpHelpProduct::ChatPackBytes(const std::string& ALanguage) {
  TBytes bytes;
  if (ALanguage.empty()) return bytes;
  std::string name = "CHAT_";
  for (char c : ALanguage) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (!ZpLibraryRead(zlkLanguages, name, bytes)) bytes.clear();
  return bytes;
}

std::string TzpHelpProduct::TopicTitle(const std::string& ATopic) {
  for (const TzpHelpPage& p : Pages())
    if (p.Id == ATopic) return p.Title;
  return {};
}

std::vector<TZefHelpCommand> TzpHelpProduct::Commands() {
  std::vector<TZefHelpCommand> r;
  for (const TzpKeyAction& a : ZpKeyActions()) {
    // Printing and leaving the program are never offered from a chat link.
    if (a.Id == "file.print" || a.Id.find("quit") != std::string::npos || a.Id.find("exit") != std::string::npos)
      continue;
    r.push_back({a.Id, a.Name});
  }
  return r;
}

std::vector<std::string> TzpHelpProduct::Texts(TZefHelpText AId) {
  return HelpTextVariants(AId);
}

IzlLearnerPtr TzpHelpProduct::Learner() { return GLearnerFunc ? GLearnerFunc() : nullptr; }

TZefHelpConversation& ZpHelpConversation() {
  if (GConversation) return *GConversation;
  GConversation = std::make_unique<TZefHelpConversation>(std::make_shared<TzpHelpProduct>());
  GConversation->SetLearnSource("hilfe");
  GConversation->SetOnOpenTopic([](const std::string& ATopic) {
    if (GTopicOpener) GTopicOpener(ATopic);
  });
  GConversation->SetOnOpenUrl([](const std::string& AUrl) {
    if (GUrlOpener) GUrlOpener(AUrl);
  });
  GConversation->SetOnSpecialAnswer([](const std::string& AQuestion, std::string& AHtml) {
    AHtml = ZpHelpVersionAnswerHtml(AQuestion);
    return !AHtml.empty();
  });
  return *GConversation;
}

void ZpHelpConversationFree() { GConversation.reset(); }

std::string ZpHelpVersionAnswerHtml(std::string_view AQuestion) {
  TZefHelpConversation& conv = ZpHelpConversation();
  const std::string q = conv.Normalize(AQuestion);
  auto containsAny = [&](std::initializer_list<const char*> APhrases) {
    for (const char* p : APhrases) {
      const std::string n = conv.Normalize(p);
      if (!n.empty() && q.find(n) != std::string::npos) return true;
    }
    return false;
  };
  const int32_t count = conv.SectionCount();
  const std::string v = FindVersionNumber(AQuestion, 2, 4);
  if (!v.empty()) {
    for (int32_t i = 0; i < count; ++i) {
      const std::string sv = SectionVersion(conv.GetSection(i));
      if (sv == v || (!sv.empty() && sv.size() > v.size() && sv.compare(0, v.size(), v) == 0 && sv[v.size()] == '.'))
        return SectionAnswer(conv, i, ZpTrFmt("Das hat sich in zefPDF %s geändert:", {sv}));
    }
    if (containsAny({"version", "neu", "new", "update"}))
      return "<p>" +
             HelpHtmlEscape(ZpTrFmt(
                 "Zu Version %s habe ich keine Angaben. Ich kenne die Versionen von zefPDF ab 1.0.0.0 bis %s.",
                 {v, std::string(kZpAppVersion)})) +
             "</p>" + HistoryLink();
  }
  if (containsAny({"seit wann", "seit welcher version", "in welcher version", "ab welcher version", "wann kam",
                   "wann gab es", "wann wurde", "since when", "since which version", "in which version",
                   "which version added", "when was", "when did", "welche version hat"})) {
    static const std::set<std::string> kStop = {
        "seit", "wann", "welcher", "welche", "version", "versionen", "gibt", "gab", "kam", "wurde", "zefpdf",
        "dazu", "eingefuehrt", "since", "when", "which", "added", "there", "introduced", "den", "die", "das",
        "der", "dem", "des", "ein", "eine", "einen", "the", "was", "did", "come"};
    std::vector<std::string> pieces;
    // The normalised question has blanks only between its words.
    size_t start = 0;
    while (start < q.size()) {
      size_t end = q.find(' ', start);
      if (end == std::string::npos) end = q.size();
      const std::string w = q.substr(start, end - start);
      if (w.size() > 2 && !kStop.count(LowerCase(w))) pieces.push_back(w);
      start = end + 1;
    }
    if (!pieces.empty()) {
      std::vector<int32_t> counts(count, 0);
      int32_t best = -1;
      int32_t top = 0;
      for (int32_t i = 0; i < count; ++i) {
        const TZefHelpSection& s = conv.GetSection(i);
        if (SectionVersion(s).empty()) continue;
        const std::string body = conv.Normalize(ZlStripHtml(s.BodyHtml));
        for (const std::string& p : pieces)
          if (body.find(p) != std::string::npos) ++counts[i];
        if (counts[i] > 0 && counts[i] >= top) {
          top = counts[i];
          best = i;
        }
      }
      if (best >= 0) {
        std::string newer;
        for (int32_t i = 0; i < best; ++i) {
          if (counts[i] != top || SectionVersion(conv.GetSection(i)).empty()) continue;
          if (!newer.empty()) newer += ", ";
          newer += SectionVersion(conv.GetSection(i));
        }
        const std::string bv = SectionVersion(conv.GetSection(best));
        const std::string heading =
            newer.empty() ? ZpTrFmt("Das gibt es seit zefPDF %s:", {bv})
                          : ZpTrFmt("Das gibt es seit zefPDF %s; geändert oder erweitert in %s. Hier die erste Version:",
                                    {bv, newer});
        return SectionAnswer(conv, best, heading);
      }
    }
  }
  if (containsAny({"was ist neu", "neuerungen", "was hat sich geändert", "welche version", "aktuelle version",
                   "meine version", "installierte version", "neueste version", "letzte version", "versionshinweise",
                   "whats new", "what is new", "which version", "current version", "changelog", "release notes"})) {
    int32_t pick = -1;
    for (int32_t i = 0; i < count && pick < 0; ++i)
      if (SectionVersion(conv.GetSection(i)) == kZpAppVersion) pick = i;
    for (int32_t i = 0; i < count && pick < 0; ++i)
      if (!SectionVersion(conv.GetSection(i)).empty()) pick = i;
    if (pick >= 0)
      return SectionAnswer(conv, pick,
                           ZpTrFmt("Du verwendest zefPDF %s. Das ist neu in dieser Version:", {std::string(kZpAppVersion)}));
  }
  return {};
}

std::string ZpHelpChatCss() {
  return ".chat-q{background:#E3EDFA;border-radius:12px;padding:7px 12px;margin:14px 0 6px 96px}.chat-q p{margin:0}"
         ".chat-a{background:#F5F7FA;border:1px solid #E3E8EE;border-radius:12px;padding:8px 12px 2px 12px;margin:0 "
         "64px 4px 0}.chat-meta{font-size:12px;color:#666;margin:2px 64px 10px 12px}.chat-meta a{margin-right:14px}"
         ".chat-hint{color:#666;font-size:13px}.chat-source{color:#777;font-size:12px;font-style:italic;margin-top:"
         "6px}.chat-more{font-size:12px;color:#666;margin:2px 64px 10px 12px}";
}

std::string ZpHelpChatHead() { return "<!--HILFE-CSS-->"; }

namespace zef::app::detail {
void SetHelpPagesForTests(std::vector<TzpHelpPage> APages) { GTestPages = std::move(APages); }
}  // namespace zef::app::detail
