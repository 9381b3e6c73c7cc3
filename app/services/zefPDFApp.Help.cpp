/*
 * Opens the help window at a topic and works out which topic belongs to a dialog. F1 in a dialog
 * arrives in TzpHelpKeys::FormKeyDown, which turns the form's caption into a topic through
 * kCaptionTopics and hands it to ZpShowHelp. ZpShowHelp makes the window if needed, shows it,
 * loads the page and records how long each step took. ZpHelpShutdown ends this: it stores the
 * window's bounds and then frees it. The last topic and the call counter are kept for the whole
 * process.
 */
#include "app/services/zefPDFApp.Help.h"

#include "app/services/zefPDFApp.HelpForm.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Character.h"

namespace {

// The topic as asked for, not the page that came up: Navigate falls back to "start" for an id
// without a page, and this string keeps the original id.
std::string GLastTopic;
int32_t GShown = 0;

// Start is the beginning of a German caption and also the key given to ZpTr, so it has to match
// the source text of the caption exactly. It may hold one "%s" for the product name.
struct TCaptionTopic {
  const char* Start;
  const char* Topic;
};

// Tried in order: the first caption start that fits wins ("Kennwortschutz" before "Kennwort").
constexpr TCaptionTopic kCaptionTopics[] = {
    {"Rechnung (", "erechnung-erstellen"},
    {"Ordnerprüfung", "erechnung-erstellen"},
    {"Text erkennen (OCR)", "texterkennung"},
    {"Preflight", "druckvorstufe"},
    {"PDF/X erzeugen", "druckvorstufe"},
    {"In CMYK umwandeln", "druckvorstufe"},
    {"Endformat und Anschnitt", "druckvorstufe"},
    {"Druckmarken hinzufügen", "druckvorstufe"},
    {"Aktion ausführen", "aktionen"},
    {"Aktionen bearbeiten", "aktionen"},
    {"Aktion bearbeiten", "aktionen"},
    {"Dateigröße verringern", "optimieren"},
    {"Mit Zertifikat verschlüsseln", "kennwort"},
    {"Vergleich", "vergleichen"},
    {"Exportieren", "umwandeln"},
    {"PDF aus Bildern", "umwandeln"},
    {"PDF aus Scanner", "umwandeln"},
    {"Rechnung signieren", "erechnung-erstellen"},
    {"Signatur prüfen", "erechnung-erstellen"},
    {"Medium einfügen", "anhaenge"},
    {"Medien im Dokument", "anhaenge"},
    {"Signieren", "signaturen"},
    {"Zertifizieren", "signaturen"},
    {"Digitale ID erstellen", "signaturen"},
    {"Zertifikat vertrauen", "signaturen"},
    {"Zeitstempel hinzufügen", "signaturen"},
    {"Feld hinzufügen", "formulare"},
    {"Feld bearbeiten", "formulare"},
    {"Kennwortschutz", "kennwort"},
    {"Kennwort", "kennwort"},
    {"Stempel", "stempel"},
    {"In PDF/A umwandeln", "pdfa"},
    {"Kopie als PDF/A speichern", "pdfa"},
    {"Barrierefrei machen (PDF/UA)", "barrierefreiheit"},
    {"Alternativtexte für Abbildungen", "barrierefreiheit"},
    {"Dokument teilen", "seiten"},
    {"Seiten herausziehen", "seiten"},
    {"Bereich abdecken", "schwaerzen"},
    {"Text hinzufügen", "bearbeiten"},
    {"Textfeld", "formulare"},
    {"Notiz", "kommentieren"},
    {"Anmerkung", "kommentieren"},
    {"Lesezeichen", "lesezeichen"},
    {"Rechnung umwandeln", "erechnung"},
    {"Lizenzhinweise", "datenschutz"},
    {"%s aktualisieren", "updates"},
    {"Drucken", "drucken"},
    // The window's other dialogs, each with the chapter that tells its steps.
    {"Suchen und schwärzen", "schwaerzen"},
    {"Wasserzeichen", "seiten"},
    {"Kopf- und Fußzeile", "seiten"},
    {"Hintergrund", "seiten"},
    {"Seitenbeschriftung", "seiten"},
    {"Seitengröße", "seiten"},
    {"Zuschneiden", "seiten"},
    {"Mehrere Seiten pro Blatt", "seiten"},
    {"Tab-Reihenfolge", "formulare"},
    {"Maßstab", "kommentieren"},
    {"Status", "kommentieren"},
    {"Text bearbeiten", "bearbeiten"},
    {"Objekt bearbeiten", "bearbeiten"},
    {"Größe ändern", "bearbeiten"},
    {"Digitale ID öffnen", "signaturen"},
    {"E-Rechnung aus PDF", "erechnung-erstellen"},
    {"PDF in E-Rechnung umwandeln", "e-rechnung-pruefen"},
    {"Belegvorlagen", "e-rechnung-pruefen"},
    {"Zu-/Abschlag", "e-rechnung-pruefen"},
    {"Alternativtext", "barrierefreiheit"},
    {"Typ ändern", "barrierefreiheit"},
    {"Standard-PDF-Programm", "einstellungen"},
};

// The product name put into a pattern; a pattern without "%s" stays as it is.
std::string WithProduct(const std::string& APattern) {
  // Replaces the first "%s" only. "%s aktualisieren" has it at 0, so an empty head, "zefPDF" and
  // the rest from index 2 give "zefPDF aktualisieren".
  const size_t at = APattern.find("%s");
  if (at == std::string::npos) return APattern;
  return APattern.substr(0, at) + "zefPDF" + APattern.substr(at + 2);
}

}  // namespace

void ZpShowHelp(const std::string& ATopic) {
  // An empty topic is replaced here, before it is remembered, so HelpLastTopic reports "start" for
  // it.
  GLastTopic = ATopic.empty() ? "start" : ATopic;
  ++GShown;
  const int64_t t0 = ZpElapsedMs();
  TzpHelpForm* form = zef::app::detail::EnsureHelpForm();
  // Set again on every call because ZpHelpShutdown removes it.
  zef::app::detail::SetHelpTraceViewer(&zef::app::detail::HelpViewerTrace);
  const int64_t t1 = ZpElapsedMs();
  // F1 in a dialog: the help stands above the dialog so that it can be read and used.
  FmxShowAboveModal(*form);
  form->BringToFront();
  const int64_t t2 = ZpElapsedMs();
  // The page is loaded after the window is shown, which keeps the two costs apart in the trace: t0
  // to t1 is making the window, t1 to t2 showing it, and the rest the page.
  form->Navigate(GLastTopic, true);
  zef::app::detail::SetHelpTrace(
      Format("Fenster %d ms, Zeigen %d ms, Seite %d ms", {t1 - t0, t2 - t1, ZpElapsedMs() - t2}));
}

// The bounds are read while the form still exists; if help was never opened there is no form and
// nothing is stored. The trace callback is taken out before the form it reports on is freed.
void ZpHelpShutdown() {
  if (TzpHelpForm* form = ZpHelpWindow()) form->SaveBounds();
  zef::app::detail::SetHelpTraceViewer(nullptr);
  zef::app::detail::FreeHelpForm();
}

void ZpHelpStoreBounds(TCommonCustomForm& AForm, const std::string& APrefix) {
  const TWindowState state = FmxWindowState(AForm);
  // Leaves the stored values of the last normal state in place, so a maximised window does not
  // overwrite them with the size of the screen.
  if (state == TWindowState::wsMinimized || state == TWindowState::wsMaximized) return;
  TzpSettings& s = ZpSettings();
  // Left and top are those of the window, width and height those of its client area.
  s.SetInt(APrefix + ".links", AForm.Left());
  s.SetInt(APrefix + ".oben", AForm.Top());
  s.SetInt(APrefix + ".breite", AForm.ClientWidth());
  s.SetInt(APrefix + ".hoehe", AForm.ClientHeight());
  s.Save();
}

namespace {
// Looks through the German patterns only, ignoring case. "Rechnung signieren" passes over the row
// "Rechnung (", because a space and "s" follow instead of a space and the bracket, and ends at its
// own row with "erechnung-erstellen".
std::string TopicOfGermanCaption(const std::string& ACaption) {
  const std::string caption = UnicodeLowerCase(ACaption);
  for (const TCaptionTopic& row : kCaptionTopics)
    if (StartsStr(UnicodeLowerCase(WithProduct(row.Start)), caption)) return row.Topic;
  return {};
}
}  // namespace

std::string ZpHelpTopicForCaption(const std::string& ACaption) {
  // Only the comparison uses lower case; the fallback through ZpTrSourcesStarting gets the trimmed
  // caption with its case kept.
  const std::string caption = UnicodeLowerCase(Trim(ACaption));
  if (caption.empty()) return {};
  // Both languages of a row are tried before the next row, so the order of the table decides even
  // when one row fits by its translation and a later one by its German text.
  for (const TCaptionTopic& row : kCaptionTopics) {
    // The translated pattern first, then the German one (a caption left untranslated).
    for (const std::string& pattern : {WithProduct(ZpTr(row.Start)), WithProduct(row.Start)})
      if (StartsStr(UnicodeLowerCase(pattern), caption)) return row.Topic;
  }
  // A translation need not start with the translation of its German start ("Protection par mot de
  // passe (AES-256)" for "Kennwortschutz (AES-256)"): the German text the caption was translated
  // from goes through the rows.
  for (const std::string& german : ZpTrSourcesStarting(Trim(ACaption)))
    if (std::string topic = TopicOfGermanCaption(german); !topic.empty()) return topic;
  return {};
}

void TzpHelpKeys::FormKeyDown(TFmxObject* ASender, uint16_t& AKey, char32_t& /*AKeyChar*/, TShiftState /*AShift*/) {
  if (AKey != vk::F1) return;
  // Zero marks the key as handled, so it is not processed further.
  AKey = 0;
  std::string topic;
  // A sender that is no form leaves the topic empty, which opens "start" just like a caption that
  // fits no row.
  if (auto* form = dynamic_cast<TCommonCustomForm*>(ASender)) topic = ZpHelpTopicForCaption(form->Caption());
  ZpShowHelp(topic.empty() ? "start" : topic);
}

namespace zef::app::detail {
std::string HelpLastTopic() { return GLastTopic; }
int32_t HelpShownCount() { return GShown; }
}  // namespace zef::app::detail
