// Catalogue body of position 48: the help packs, the topics of window captions, the help window
// with F1, the help chat's answers and its window, and the stored window sizes.
#include <memory>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace zef::selftest::detail_service_cases {

namespace {

// Steps 12 to 14 of the case: six questions in the chat window, which then shows the newest.
void HelpChatWindowSteps(TzpSelfTest& T) {
  T.Progress("    · Chatfenster öffnen");
  ZpShowHelpChat("seiten", {});
  // Pumping lets the window process its messages; without it the steps would run on before it had
  // been drawn.
  T.Pump(200);
  T.Progress("    · Chat: sechs Fragen");
  // Mixes small talk, questions about the assistant itself and real help topics, enough text to
  // make the position of the newest entry worth checking.
  for (const char* question : {"Wer bist du?", "Wie bist du aufgebaut?", "Seiten drehen", "Wie lernst du?",
                               "Erzähl mir einen Witz", "PDF mit Kennwort schützen"}) {
    ZpHelpChatTestAsk(question);
    T.Pump(150);
  }
  T.Progress("    · Chat: warten");
  // The longer wait comes before the checks, so that delayed output has time to arrive before the
  // scroll position is read.
  T.Pump(2500);
  T.Progress("    · Chat schließen");
  T.Check(ZpHelpChatWindow() != nullptr, "Chatfenster offen");
  // Has to be asked while the window still exists, so it stands before the shutdown. The scroll
  // details go into the message to explain a failure.
  T.Check(ZpHelpChatAtEnd(), "Chat: das Neueste steht unten im Bild (" + ZpHelpChatScrollInfo() + ")");
  ZpHelpChatShutdown();
  T.Pump(100);
  T.Check(!HelpFormVisible(), "Hilfefenster geschlossen");
}

}  // namespace

// Goes from the help data to the windows and ends with the key handler. Each window part closes
// what it opened, because later checks rely on HelpFormVisible() being false at their start.
void HelpWindow(TzpSelfTest& T, TzpSelfTestFiles&) {
  T.Check(ZpLinuxFontAliasCount() == 0, "Ersatzschriften nur unter Linux");
  T.Progress("    · Hilfepakete prüfen");
  const std::string problems = ZpHelpProblems();
  // An empty string means no problems; otherwise the text itself becomes part of the check's
  // message.
  T.Check(problems.empty(), "Hilfepakete vollständig: " + problems);
  T.Check(ZpHelpTopicForCaption("Kennwortschutz") == "kennwort", "Thema zum Titel Kennwortschutz");
  T.Check(ZpHelpTopicForCaption("Bereich abdecken") == "schwaerzen", "Thema zum Titel Bereich abdecken");
  T.Check(ZpHelpTopicForCaption("Unbekanntes Fenster").empty(), "unbekannter Titel ohne Thema");
  T.Check(ZpHelpTopicForCaption("").empty(), "leerer Titel ohne Thema");
  // Makes sure that the visibility check after ZpShowHelp can't be met by a window left over from
  // an earlier case.
  T.Check(!HelpFormVisible(), "vorher kein Hilfefenster");

  T.Progress("    · Hilfefenster öffnen");
  ZpShowHelp("pdfa");
  // Traced once directly after opening and once after pumping, which shows whether a problem
  // arises while creating the window or while drawing it.
  T.Progress("    · Hilfefenster geöffnet: " + ZpHelpTrace());
  T.Pump(300);
  T.Progress("    · Hilfefenster gezeichnet: " + ZpHelpTrace());
  // The text layer keeps no font report on this platform.
  T.Progress("    · Schriften: ");
  T.Check(HelpFormVisible(), "Hilfefenster geöffnet");
  ZpHelpShutdown();
  T.Pump(100);

  T.Progress("    · Chat: Kapitel finden");
  // The questions guarded by this flag are German and expect German help texts, so they are
  // skipped in other languages.
  const bool german = ZpLanguageCurrent() == "de";
  if (german) {
    const std::string chat = ZpHelpChatProblems();
    T.Check(chat.empty(), "Hilfe-Chat findet die Kapitel: " + chat);
  }
  T.Check(ZpHelpAsk("xyzzy quux", 3).empty(), "Hilfe-Chat: unsinnige Frage ohne Treffer");
  T.Check(ZpHelpVersionAnswer("1.1.1.5 ?").find("1.1.1.5") != std::string::npos,
          "Plimbo: Änderungen einer bestimmten Version");
  if (german) {
    const std::string news = ZpHelpVersionAnswer("Was ist neu?");
    T.Check(news.find("1.1.1.12") != std::string::npos || news.find("1.1.1.") != std::string::npos,
            "Plimbo: „Was ist neu?“ nennt die Version");
    T.Check(ZpHelpVersionAnswer("Seit wann gibt es die Tastenbelegung?").find("1.1.0.46") != std::string::npos,
            "Plimbo: „Seit wann gibt es …?“ findet die erste Version");
    // The counterpart to the checks above: an ordinary question must give an empty answer here, or
    // it would be mistaken for a version question.
    T.Check(ZpHelpVersionAnswer("Wie drucke ich?").empty(), "Plimbo: normale Frage ist keine Versionsfrage");
  }
  // Of the five words in the question exactly two must remain as search terms.
  T.Check(ZpHelpTerms("Wie kann ich Seiten drehen?").size() == 2, "Hilfe-Chat: Stoppwörter entfernt");

  HelpChatWindowSteps(T);
  // Read after the help windows have been closed. The default of 0 makes a missing entry fail the
  // check.
  T.Check(ZpSettings().GetInt("hilfe.breite", 0) > 0, "Größe des Hilfefensters gespeichert");

  auto stamp = std::make_unique<TForm>(nullptr);
  stamp->SetCaption("Stempel");
  uint16_t key = 65;
  char32_t keyChar = U'a';
  // The key is passed by reference, and the handler reports use by setting it to 0. Here 65 must
  // come back unchanged and no window may open.
  TzpHelpKeys::FormKeyDown(stamp.get(), key, keyChar, 0);
  T.Check(key == 65 && !HelpFormVisible(), "andere Tasten ohne Wirkung");
  // 112 is the key code of F1. It produces no character, so keyChar is 0.
  key = 112;
  keyChar = 0;
  TzpHelpKeys::FormKeyDown(stamp.get(), key, keyChar, 0);
  T.Pump(300);
  T.Check(key == 0 && HelpFormVisible(), "F1 öffnet die Hilfe");
  // The sender form goes first, then the help window that it opened is shut down.
  stamp.reset();
  ZpHelpShutdown();
  T.Pump(100);
  T.Check(!HelpFormVisible(), "Hilfe beendet");
  // Brings the main window back to the front for the cases that follow.
  T.Form()->BringToFront();
}

}  // namespace zef::selftest::detail_service_cases
