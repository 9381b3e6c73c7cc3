// The main window's command surface: ten ribbon pages, the backstage and the status bar. Every
// control keeps its command in TagString; one click handler hands it to ExecuteCommand.
#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/window/zefPDFApp.Main.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/ribbon/zefRibbon.Styler.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {
// One row of the ribbon: a button, or (Command starting with "menu:") a drop-down button.
struct TzpRibbonRow {
  // German source text that serves twice: BuildRibbon compares it with the previous row to detect
  // a new page, and translates it for the tab.
  const char* Page;
  // Compared in the same way within a page. The same group name may appear on several pages, as
  // "Rückgängig" does.
  const char* Group;
  const char* Caption;
  const char* Glyph;
  // Ends up in the control's TagString and from there in ExecuteCommand. The "menu:" names are the
  // exception: BuildRibbon consumes them and puts real commands on the controls it creates.
  const char* Command;
  // Picks the large layout for plain buttons. Drop-down buttons are large whatever stands here.
  bool Large;
};

// The order of the rows is the order on screen. Rows of one page, and of one group within it, must
// stand together: returning to an earlier name would create a second page or group with the same
// caption. A command may appear more than once, such as "edit.undo" on "Start" and "Bearbeiten".
constexpr TzpRibbonRow kRibbon[] = {
    {"Start", "Datei", "Öffnen", "folder_thin", "file.open", true},
    {"Start", "Datei", "Speichern", "document_save_thin", "menu:save", true},
    {"Start", "Datei", "Drucken", "print_thin", "menu:print", true},
    {"Start", "Zwischenablage", "Kopieren", "Copy", "edit.copy", false},
    {"Start", "Zwischenablage", "Seite auswählen", "select_all_on_thin", "edit.selectall", false},
    {"Start", "Werkzeug", "Auswählen", "cursor_thin", "tool:select", true},
    {"Start", "Werkzeug", "Hand", "hand_left_thin", "tool:hand", true},
    {"Start", "Zoom", "Vergrößern", "zoom_in", "view.zoomin", false},
    {"Start", "Zoom", "Verkleinern", "zoom_out", "view.zoomout", false},
    {"Start", "Zoom", "100 %", "zoom_fit", "view.zoom100", false},
    {"Start", "Zoom", "Seitenbreite", "arrow_fit_thin", "view.fitwidth", true},
    {"Start", "Zoom", "Ganze Seite", "page_fit_thin", "view.fitpage", true},
    {"Start", "Ansicht drehen", "Links", "arrow_rotate_counterclockwise", "view.rotateleft", false},
    {"Start", "Ansicht drehen", "Rechts", "arrow_rotate_clockwise", "view.rotateright", false},
    {"Start", "Rückgängig", "Rückgängig", "arrow_undo_thin", "edit.undo", false},
    {"Start", "Rückgängig", "Wiederholen", "arrow_redo", "edit.redo", false},

    {"Kommentieren", "Text", "Notiz", "note_thin", "tool:note", true},
    {"Kommentieren", "Text", "Textfeld", "textbox_thin", "tool:freetext", true},
    {"Kommentieren", "Text", "Hervorheben", "highlight_thin", "tool:highlight", true},
    {"Kommentieren", "Text", "Unterstreichen", "text_underline", "tool:underline", false},
    {"Kommentieren", "Text", "Durchstreichen", "text_strikethrough", "tool:strikeout", false},
    {"Kommentieren", "Zeichnen", "Freihand", "inking_tool_thin", "tool:ink", true},
    {"Kommentieren", "Zeichnen", "Rechteck", "rectangle_landscape", "tool:rect", false},
    {"Kommentieren", "Zeichnen", "Ellipse", "oval", "tool:ellipse", false},
    {"Kommentieren", "Zeichnen", "Linie", "line_horizontal_1", "tool:line", false},
    {"Kommentieren", "Zeichnen", "Stempel", "stamp_thin", "tool:stamp", true},
    {"Kommentieren", "Zeichnen", "Polygon", "pentagon", "tool:polygon", false},
    {"Kommentieren", "Zeichnen", "Wolke", "cloud", "tool:cloud", false},
    {"Kommentieren", "Zeichnen", "Linienzug", "line_horizontal_5", "tool:polyline", false},
    {"Kommentieren", "Zeichnen", "Legende", "comment_arrow_left", "tool:callout", false},
    {"Kommentieren", "Text bearbeiten", "Text einfügen", "text_add", "tool:caret", false},
    {"Kommentieren", "Text bearbeiten", "Text ersetzen", "text_edit_style", "annot.replace", false},
    {"Kommentieren", "Messen", "Distanz", "ruler_thin", "tool:distance", true},
    {"Kommentieren", "Messen", "Fläche", "square", "tool:area", false},
    {"Kommentieren", "Messen", "Maßstab", "arrow_autofit_width", "annot.scale", false},
    {"Kommentieren", "Farbe", "Farbe", "color_thin", "menu:color", true},
    {"Kommentieren", "Anmerkung", "Text ändern", "document_edit_thin", "annot.edit", false},
    {"Kommentieren", "Anmerkung", "Antworten", "comment_arrow_right", "annot.reply", false},
    {"Kommentieren", "Anmerkung", "Status", "checkmark_circle_thin", "annot.status", false},
    {"Kommentieren", "Anmerkung", "Löschen", "dismiss_thin", "annot.delete", false},
    {"Kommentieren", "Anmerkung", "Liste", "comment_multiple", "view.panel:annotations", false},
    {"Kommentieren", "Alle Kommentare", "Exportieren", "arrow_export", "annot.export", false},
    {"Kommentieren", "Alle Kommentare", "Importieren", "arrow_import", "annot.import", false},
    {"Kommentieren", "Alle Kommentare", "Zusammenfassen", "document_bullet_list_thin", "annot.summary", true},
    {"Kommentieren", "Alle Kommentare", "Fixieren", "pin", "annot.flatten", false},

    {"Bearbeiten", "Inhalt", "Text hinzufügen", "text_add_thin", "tool:text", true},
    {"Bearbeiten", "Inhalt", "Bild hinzufügen", "image_add_thin", "tool:image", true},
    {"Bearbeiten", "Inhalt", "Abdecken", "eraser_thin", "tool:redact", true},
    {"Bearbeiten", "Inhalt", "Inhalt bearbeiten", "document_edit_thin", "tool:edit", true},
    {"Bearbeiten", "Schwärzen", "Suchen und schwärzen", "search_thin", "doc.redactsearch", true},
    {"Bearbeiten", "Schwärzen", "Verborgenes entfernen", "eraser_thin", "doc.sanitize", true},
    {"Bearbeiten", "Formular", "Feld hinzufügen", "form_thin", "tool:field", true},
    {"Bearbeiten", "Formular", "Felder erkennen", "search_thin", "form.detect", true},
    {"Bearbeiten", "Formular", "Feld bearbeiten", "document_edit_thin", "form.edit", false},
    {"Bearbeiten", "Formular", "Feld löschen", "dismiss_thin", "form.delete", false},
    {"Bearbeiten", "Formular", "Tab-Reihenfolge", "arrow_sort", "form.taborder", false},
    {"Bearbeiten", "Formular", "Daten exportieren", "arrow_export", "form.export", false},
    {"Bearbeiten", "Formular", "Daten importieren", "arrow_import", "form.import", false},
    {"Bearbeiten", "Formular", "Felder fixieren", "form_thin", "doc.flatten", true},
    {"Bearbeiten", "Rückgängig", "Rückgängig", "arrow_undo_thin", "edit.undo", true},
    {"Bearbeiten", "Rückgängig", "Wiederholen", "arrow_redo_thin", "edit.redo", true},

    {"Seiten", "Drehen", "Links drehen", "arrow_rotate_counterclockwise_thin", "page.rotateleft", true},
    {"Seiten", "Drehen", "Rechts drehen", "arrow_rotate_clockwise_thin", "page.rotateright", true},
    {"Seiten", "Anordnen", "Nach vorn", "arrow_up", "page.moveup", false},
    {"Seiten", "Anordnen", "Nach hinten", "arrow_down", "page.movedown", false},
    {"Seiten", "Anordnen", "Leere Seite", "document_add", "page.insertblank", false},
    {"Seiten", "Anordnen", "Löschen", "dismiss_thin", "page.delete", true},
    {"Seiten", "Dokumente", "Einfügen aus Datei", "arrow_import_thin", "page.insertfile", true},
    {"Seiten", "Dokumente", "Seiten herausziehen", "arrow_export_thin", "page.extract", true},
    {"Seiten", "Dokumente", "Teilen", "split_horizontal_thin", "page.split", true},
    {"Seiten", "Lesezeichen", "Lesezeichen", "bookmark_thin", "outline.add", true},
    {"Seiten", "Gestaltung", "Kopf- und Fußzeile", "document_header_footer_thin", "layout.headerfooter", true},
    {"Seiten", "Gestaltung", "Wasserzeichen", "text_effects_thin", "layout.watermark", true},
    {"Seiten", "Gestaltung", "Hintergrund", "color_background", "layout.background", false},
    {"Seiten", "Gestaltung", "Seitenbeschriftung", "number_symbol", "layout.labels", false},
    {"Seiten", "Gestaltung", "Zuschneiden", "crop", "layout.crop", false},
    {"Seiten", "Gestaltung", "Seitengröße", "resize", "layout.resize", false},
    {"Seiten", "Gestaltung", "Mehrere Seiten pro Blatt", "grid", "layout.nup", false},
    {"Seiten", "Gestaltung", "Gestaltung entfernen", "dismiss_thin", "layout.remove", false},

    {"Dokument", "Eigenschaften", "Eigenschaften", "info_thin", "view.panel:properties", true},
    {"Dokument", "Eigenschaften", "Anhang hinzufügen", "attach_thin", "attach.add", true},
    {"Dokument", "Eigenschaften", "Medium einfügen", "video_add_thin", "media.insert", true},
    {"Dokument", "Eigenschaften", "Medien im Dokument", "play_thin", "media.list", true},
    {"Dokument", "Schutz", "Kennwort festlegen", "lock_closed_thin", "doc.encrypt", true},
    {"Dokument", "Schutz", "Kennwort entfernen", "lock_open_thin", "doc.decrypt", true},
    {"Dokument", "Schutz", "Mit Zertifikat verschlüsseln", "certificate_thin", "doc.certencrypt", true},
    {"Dokument", "Optimieren", "Dateigröße verringern", "arrow_minimize_thin", "doc.optimize", true},
    {"Dokument", "Scans", "PDF aus Scanner", "scan_type", "doc.fromscanner", false},
    {"Dokument", "Scans", "Text erkennen (OCR)", "scan_text_thin", "doc.ocr", true},
    {"Dokument", "Stapelverarbeitung", "Aktion ausführen", "play_thin", "action.run", true},
    {"Dokument", "Stapelverarbeitung", "Aktionen bearbeiten", "document_edit_thin", "action.edit", false},
    {"Dokument", "Archiv", "PDF/A erzeugen", "document_pdf_thin", "doc.pdfa", true},
    {"Dokument", "Archiv", "PDF/A prüfen", "shield_task_thin", "doc.pdfacheck", true},
    {"Dokument", "Barrierefreiheit", "Barrierefrei machen", "accessibility_thin", "doc.pdfua", true},
    {"Dokument", "Barrierefreiheit", "PDF/UA prüfen", "accessibility_checkmark_thin", "doc.pdfuacheck", true},
    {"Dokument", "Barrierefreiheit", "Tags", "tag", "view.panel:tags", false},
    {"Dokument", "Umwandeln", "Exportieren", "arrow_export_thin", "doc.export", true},
    {"Dokument", "Umwandeln", "PDF aus Bildern", "image_multiple_thin", "doc.fromimages", true},
    {"Dokument", "Vergleichen", "Fassungen vergleichen", "document_page_number_thin", "doc.compare", true},

    {"Druckproduktion", "Prüfen", "Preflight", "shield_task_thin", "prepress.preflight", true},
    {"Druckproduktion", "Prüfen", "Ausgabevorschau", "eye_thin", "view.panel:preview", true},
    {"Druckproduktion", "Ausgabe", "PDF/X erzeugen", "document_pdf_thin", "prepress.pdfx", true},
    {"Druckproduktion", "Ausgabe", "In CMYK umwandeln", "color_thin", "prepress.cmyk", true},
    {"Druckproduktion", "Ausgabe", "Schriften in Pfade umwandeln", "text_effects_thin", "prepress.textpaths", true},
    {"Druckproduktion", "Seiten", "Endformat und Anschnitt", "crop_thin", "prepress.boxes", true},
    {"Druckproduktion", "Seiten", "Druckmarken hinzufügen", "print_thin", "prepress.marks", true},

    {"Signieren", "Digitale Signatur", "Signieren", "document_signature_thin", "tool:sign", true},
    {"Signieren", "Digitale Signatur", "Unsichtbar signieren", "pen_thin", "sign.invisible", true},
    {"Signieren", "Digitale Signatur", "Zertifizieren", "certificate_thin", "sign.certify", true},
    {"Signieren", "Digitale Signatur", "Signaturfeld", "pen_sparkle", "tool:sigfield", false},
    {"Signieren", "Prüfen", "Signaturen prüfen", "shield_task_thin", "sign.verify", true},
    {"Signieren", "Prüfen", "Zertifikat vertrauen", "checkmark_circle_thin", "sign.trust", false},
    {"Signieren", "Prüfen", "EU-Vertrauensliste laden", "globe_thin", "sign.eutl", false},
    {"Signieren", "Langzeitvalidierung", "Validierungsdaten hinzufügen", "history_thin", "sign.ltv", true},
    {"Signieren", "Langzeitvalidierung", "Zeitstempel hinzufügen", "clock_thin", "sign.timestamp", true},
    {"Signieren", "Digitale ID", "Digitale ID erstellen", "key_thin", "sign.newid", true},

    {"E-Rechnung", "Erstellen", "Neue Rechnung", "document_add_thin", "invoice.new", true},
    {"E-Rechnung", "Erstellen", "Rechnung bearbeiten", "document_edit_thin", "invoice.edit", true},
    {"E-Rechnung", "Erstellen", "Aus PDF erfassen", "document_search_thin", "invoice.frompdf", true},
    {"E-Rechnung", "Prüfen", "Prüfen", "checkmark_circle_thin", "invoice.validate", true},
    {"E-Rechnung", "Prüfen", "Prüfbericht", "document_bullet_list_thin", "invoice.report", true},
    {"E-Rechnung", "Prüfen", "Ordner prüfen", "folder_thin", "invoice.batch", true},
    {"E-Rechnung", "XML", "XML anzeigen", "code_thin", "invoice.showxml", true},
    {"E-Rechnung", "XML", "XML speichern", "document_save_thin", "invoice.savexml", false},
    {"E-Rechnung", "XML", "Umwandeln", "arrow_swap_thin", "invoice.convert", true},
    {"E-Rechnung", "ZUGFeRD / Factur-X", "ZUGFeRD erzeugen", "receipt_thin", "invoice.embed", true},
    {"E-Rechnung", "ZUGFeRD / Factur-X", "Sichtdarstellung", "document_table_thin", "invoice.visual", true},
    {"E-Rechnung", "Signatur", "Rechnung signieren", "document_signature_thin", "invoice.sign", true},
    {"E-Rechnung", "Signatur", "Signatur prüfen", "shield_task_thin", "invoice.verifysig", true},

    {"Ansicht", "Seitenfenster", "Miniaturen", "document_multiple", "view.panel:thumbs", false},
    {"Ansicht", "Seitenfenster", "Lesezeichen", "bookmark", "view.panel:outline", false},
    {"Ansicht", "Seitenfenster", "Anhänge", "attach", "view.panel:attachments", false},
    {"Ansicht", "Seitenfenster", "Anmerkungen", "comment_multiple", "view.panel:annotations", false},
    {"Ansicht", "Seitenfenster", "E-Rechnung", "receipt", "view.panel:invoice", false},
    {"Ansicht", "Seitenfenster", "Eigenschaften", "info", "view.panel:properties", false},
    {"Ansicht", "Seitenfenster", "Ebenen", "layer", "view.panel:layers", false},
    {"Ansicht", "Seitenfenster", "Erweiterte Suche", "search", "view.panel:search", false},
    {"Ansicht", "Seitenanzeige", "Einzelseite", "document_one_page", "view.single", false},
    {"Ansicht", "Seitenanzeige", "Zwei Seiten", "book_open", "view.twopage", false},
    {"Ansicht", "Seitenanzeige", "Mit Deckblatt", "book", "view.cover", false},
    {"Ansicht", "Seitenanzeige", "Geteilte Ansicht", "split_vertical", "view.split", false},
    {"Ansicht", "Lesen", "Lesemodus", "reading_mode_mobile_thin", "view.reading", true},
    {"Ansicht", "Lesen", "Vollbild", "full_screen_maximize_thin", "view.fullscreen", true},
    {"Ansicht", "Lesen", "Präsentation", "slide_play_thin", "view.present", true},
    {"Ansicht", "Lesen", "Vorlesen", "speaker_2_thin", "view.speak", true},
    {"Ansicht", "Lesen", "Vorlesen beenden", "speaker_off", "view.speakstop", false},
    {"Ansicht", "Anordnung", "Zurücksetzen", "arrow_reset_thin", "view.resetlayout", true},
    {"Ansicht", "Design", "Automatisch", "dark_theme", "view.theme:system", false},
    {"Ansicht", "Design", "Hell", "weather_sunny", "view.theme:hell", false},
    {"Ansicht", "Design", "Dunkel", "weather_moon", "view.theme:dunkel", false},

    {"Hilfe", "Hilfe", "Hilfe (F1)", "question_circle_thin", "help.chat", true},
    {"Hilfe", "Rückmeldung", "Fehler melden", "bug_thin", "help.bug", true},
    {"Hilfe", "Rückmeldung", "Idee senden", "lightbulb_thin", "help.idea", true},
    {"Hilfe", "Rückmeldung", "Wunsch senden", "heart_thin", "help.wish", true},
};

// Menu entries: caption, command, whether " …" follows the translated caption.
struct TzpMenuRow {
  const char* Caption;
  const char* Command;
  // Kept apart from the caption, so "Speichern unter" is looked up without the dots. "Weitere
  // Farben …" has them in its text and therefore says false.
  bool Ellipsis;
};
// The first entry repeats the command that BuildRibbon gives to the button itself, so a click on
// the button and the top menu entry do the same.
constexpr TzpMenuRow kSaveMenu[] = {{"Speichern", "file.save", false}, {"Speichern unter", "file.saveas", true}};
constexpr TzpMenuRow kPrintMenu[] = {{"Drucken", "file.print", false},
                                     {"Erweitert drucken", "file.printadv", true},
                                     {"Seitenanordnung", "file.printlayout", true}};
// The part after "color:" is handed to ZpNamedColor for the swatch. "color:mehr" is not a colour
// name and gets a glyph without an accent.
constexpr TzpMenuRow kColorMenu[] = {{"Rot", "color:rot", false},         {"Blau", "color:blau", false},
                                     {"Grün", "color:gruen", false},      {"Gelb", "color:gelb", false},
                                     {"Orange", "color:orange", false},   {"Violett", "color:violett", false},
                                     {"Schwarz", "color:schwarz", false}, {"Weitere Farben …", "color:mehr", false}};

struct TzpTileRow {
  // Distance from the top of the section. Tiles are 80 high and 92 apart (172, 264, 356), which
  // leaves a gap of 12.
  int32_t Top;
  const char* Caption;
  const char* Glyph;
  const char* Description;
  const char* Command;
};
struct TzpSectionRow {
  const char* Caption;
  const char* Glyph;
  // Compared with "optionen" in BuildBackstage to place "Info" and the option controls. The
  // section's TagString does not come from here; AddBackstageSection derives it from the glyph.
  const char* Key;
  const char* Description;
  std::vector<TzpTileRow> Tiles;
};
// The rows are in display order. In "Optionen" the tiles start at 320 because the labels, choosers
// and check boxes of BuildOptionsControls occupy the area from 172 down to 286.
std::vector<TzpSectionRow> SectionRows() {
  return {
      {"Öffnen",
       "folder_open",
       "oeffnen",
       "PDF-Dateien und E-Rechnungen (XRechnung, ZUGFeRD, Peppol, FatturaPA, Facturae, ebInterface, KSeF, ISDOC, "
       "Finvoice, OIOUBL …) öffnen.",
       {{172, "Datei öffnen …", "folder_thin", "PDF oder XML-Rechnung von der Festplatte öffnen.", "file.open"},
        {264, "Neues leeres PDF", "document_add_thin", "Ein leeres Dokument mit einer A4-Seite anlegen.", "file.new"}}},
      {"Speichern",
       "document_save",
       "speichern",
       "Änderungen sichern – vollständig oder inkrementell (Unterschriften und Vorgängerstände bleiben erhalten).",
       {{172, "Speichern", "document_save_thin", "Das aktive Dokument speichern.", "file.save"},
        {264, "Speichern unter …", "document_save_thin", "Unter neuem Namen speichern.", "file.saveas"},
        {356, "Kopie als PDF/A …", "document_pdf_thin", "Eine archivtaugliche Kopie (PDF/A-1 bis PDF/A-4) speichern.",
         "file.savepdfa"}}},
      {"Drucken",
       "print",
       "drucken",
       "Drucker, Fach für erstes Blatt und Folgeblätter, Duplex und Kopien wählen.",
       {{172, "Drucken …", "print_thin", "Das aktive Dokument drucken.", "file.printadv"}}},
      {"Optionen",
       "settings",
       "optionen",
       "Oberflächen-Style und Sprache (werden je Benutzer gespeichert).",
       {{320, "Fensteranordnung zurücksetzen", "arrow_reset_thin", "Seitenfenster wieder an ihre Standardplätze legen.",
         "view.resetlayout"},
        {412, "Als Standard-PDF-Programm festlegen", "document_pdf_thin", "PDF-Dateien künftig mit zefPDF öffnen.",
         "file.defaultapp"},
        {504, "Tastenbelegung", "keyboard", "Tasten für Befehle frei belegen; Vorgabe wie in PDF-Programmen üblich.",
         "file.keys"},
        {596, "E-Rechnung aus PDF", "receipt_thin", "Zielformat, Ausgabeordner und Drucker „zefPDF E-Rechnung“.",
         "file.invoicesettings"}}},
  };
}

// The tiles of "Info" stand at left 44 and are 64 high; the maker's pages are completed at run time.
struct TzpInfoTileRow {
  int32_t Top;
  const char* Caption;
  // Shown on the tile in place of the caption; the caption is still what RibbonDump lists.
  const char* Heading;
  const char* Description;
  const char* Glyph;
  // Null when MakerPath is set; each row fills one of the two, and BuildInfoSection relies on that
  // to form the command.
  const char* Command;
  const char* MakerPath;  // appended to the maker's site as a "file.url:" command when set
};
// The tiles stand 70 apart and are 64 high, so 6 remain between them. The first starts at 482,
// below the provider block that ends at 470.
constexpr TzpInfoTileRow kInfoTiles[] = {
    {482, "Lizenzbedingungen und AGB", "Lizenz- und Nutzungsbedingungen, AGB",
     "Unter welchen Bedingungen Sie zefPDF nutzen dürfen.", "document_text", "file.legal", nullptr},
    {552, "Lizenzhinweise", "Hinweise zu Drittkomponenten",
     "Hinweise zu den mitgelieferten Bibliotheken und Schriften.", "document_text", "file.notices", nullptr},
    {622, "Datenschutz", "Datenschutzerklärung", "zefPDF überträgt nur, was Sie selbst senden.", "shield_checkmark",
     nullptr, "/datenschutz/"},
    {692, "Impressum", "Impressum der Zef-Werk Software GmbH", "Vollständige Anbieterkennzeichnung auf der Website.",
     "info", nullptr, "/impressum/"},
    {762, "zefPDF im Web", "Produktseite und Handbuch", "Downloads, Handbuch und Neuigkeiten zu zefPDF.", "globe",
     nullptr, "/zefpdf/"},
    {832, "Hilfe (F1)", "zefPDF-Hilfe öffnen", "Anleitungen zu allen Funktionen – auch ohne Internetverbindung.",
     "question_circle", "file.help", nullptr},
};

// The ground of a backstage section; a style change recolours it together with the section's
// tiles, whose text colour is their own.
class TzpBackstageGround : public TRectangle, public IzpThemeClient {
 public:
  using TRectangle::TRectangle;
  const char* ClassName() const override { return "TzpBackstageGround"; }
  // The ground colours the tiles as well, as their siblings under the same section. During
  // construction there are no tiles yet, so AddBackstageAction sets the first text colour itself.
  void ApplyTheme(const TzpPalette& P) override {
    Fill = {bkSolid, P.Inhalt};
    Stroke.Kind = bkNone;
    // Without a parent there are no siblings to recolour, and the ground just takes its own
    // colours.
    if (TFmxObject* section = Parent())
      for (int32_t i = 0; i < section->ChildrenCount(); ++i)
        if (auto* a = dynamic_cast<TZefRibbonBackstageAction*>(section->Children(i))) a->SetTextColor(P.Text);
    Repaint();
  }
};

// The version card of "Info": a faint accent over the content colour, framed.
class TzpVersionCard : public TRectangle, public IzpThemeClient {
 public:
  using TRectangle::TRectangle;
  const char* ClassName() const override { return "TzpVersionCard"; }
  // Also called directly by BuildInfoSection, so the card has its colours before the first change
  // of style.
  void ApplyTheme(const TzpPalette& P) override {
    Fill = {bkSolid, ZpBlend(P.Inhalt, P.Akzent, 0.06f)};
    Stroke = {bkSolid, P.Rahmen, 1};
    XRadius = YRadius = 4;
    Repaint();
  }
};

// The ground fills the whole section behind everything else.
void AddSectionGround(TZefRibbonBackstageSection* ASection) {
  // Must be called while the section is being built, before its labels and tiles, so that they
  // come to lie on top.
  auto* ground = new TzpBackstageGround(ASection);
  ground->SetParent(ASection);
  // This alignment covers the parent without using up space, so the labels aligned to the top are
  // laid out as if the ground were not there.
  ground->SetAlign(TAlignLayout::Contents);
  // Clicks on the empty area go past the ground to the section.
  ground->SetHitTest(false);
  ground->ApplyTheme(ZpPalette());
  ground->SendToBack();
}

// A label of "Info": own font and colour, wrapping, centred vertically in its box.
TWrapLabel* InfoLabel(TComponent* AOwner, TFmxObject* AParent, const std::string& AText, float AX, float AY,
                      float AW, float AH, float ASize, TAlphaColor AColor, bool ABold = false) {
  auto* l = new TWrapLabel(AOwner);
  l->SetParent(AParent);
  l->SetBounds(AX, AY, AW, AH);
  // With no setting left to the style, the size, weight and colour given here stay in force when a
  // style is applied.
  l->StyledSettings = 0;
  l->Font().Size = ASize;
  l->Font().Style = ABold ? fsBold : 0;
  l->FontChanged();
  l->SetFontColor(AColor);
  l->SetWordWrap(true);
  l->SetVertTextAlign(taCenter);
  l->SetText(AText);
  // Returned so that callers can adjust single properties, such as the font family of the product
  // name or the alignment of the provider block.
  return l;
}

// Channels in 0..1 as opaque ARGB, each rounded half to even.
TAlphaColor OpaqueArgb(double AR, double AG, double AB) {
  // Clamping comes first, so a channel of 1.2 gives 255 instead of spilling into its neighbour.
  // For example (1.0, 0.5, 0) gives 255, 127.5 rounded to 128, and 0, together 0xFFFF8000.
  const auto c = [](double v) { return static_cast<uint32_t>(std::nearbyint(std::clamp(v, 0.0, 1.0) * 255)); };
  return 0xFF000000u | (c(AR) << 16) | (c(AG) << 8) | c(AB);
}

// Expects the bare name, such as "rot" without the "color:" prefix.
TAlphaColor MenuColor(const std::string& AName) {
  const TpdfColor c = ZpNamedColor(AName);
  return OpaqueArgb(c.R, c.G, c.B);
}
}  // namespace

// The common click handler of ribbon buttons, menu entries and backstage tiles. The sender's
// TagString is copied first, so the later steps do not need the sender any more.
void TzpMainForm::CommandClick(TControl* ASender) {
  const std::string command = ASender->TagString;
  // A tile inside a section dialog closes the dialog first; its command runs afterwards.
  if (ZpSectionDialogActive()) return ZpSectionDialogDefer(command);
  // ToggleBackstage would open a closed backstage, hence the check that it is visible. The cast
  // limits this to tiles; ribbon buttons go straight to their command.
  if (dynamic_cast<TZefRibbonBackstageAction*>(ASender) && FRibbon && FBackstage && FBackstage->Visible())
    FRibbon->ToggleBackstage();
  Guarded([&] { ExecuteCommand(command); });
}

// Expects FBackstage to exist already, since the ribbon is given that pointer below.
// BuildBackstage therefore runs before this method, and BuildStatusBar, which needs FRibbon, after
// it.
void TzpMainForm::BuildRibbon() {
  FRibbon = new TZefRibbon(this);
  FRibbon->OnHelpButtonClick = [this](TComponent*) { Guarded([this] { RibbonHelpClick(); }); };
  FRibbon->SetOnAboutClick([this](TComponent*) { Guarded([this] { RibbonAboutClick(); }); });
  FRibbon->SetOnMacSectionClick([this](TComponent*, TZefRibbonBackstageSection* ASection, bool& AHandled) {
    if (!ASection) return;
    // Set before the dialog is shown, so the ribbon treats the click as handled whatever the
    // dialog does. Without a section the flag stays as the ribbon set it.
    AHandled = true;
    Guarded([&] { ShowSectionDialog(ASection, true); });
  });
  FRibbon->SetParent(ContentHost());
  FRibbon->SetAlign(TAlignLayout::Top);
  // Its controls are placed once, after the last one.
  BeginControlLoading(FRibbon);
  FRibbon->SetAppButtonCaption(ZpTr("Datei"));
  // The window keeps the system's frame: its title bar shows the title and owns moving,
  // resizing and maximising, so the caption row paints neither a second title nor window
  // buttons of its own, and a press there is no title-bar press.
  FRibbon->SetCaption("");
  FRibbon->SetBackstage(FBackstage);
  FRibbon->SetUseAsFormCaption(false);
  FRibbon->SetShowWindowButtons(false);
  FRibbon->SetWindowButtons(ZefRibbonAllWindowButtons);
  FRibbon->SetCaptionHeight(30);
  FRibbon->SetTabHeight(28);
  FStyler = new TZefRibbonStyler(this);
  FStyler->SetRibbon(FRibbon);
  ZpThemeRibbon(FStyler, FRibbon);

  const auto onClick = [this](TControl* c) { CommandClick(c); };
  // These four remember the page and group of the previous row. They start empty, so the first row
  // creates both.
  std::string pageName, groupName;
  TZefRibbonPage* page = nullptr;
  TZefRibbonGroup* group = nullptr;
  // Builds the popup and its drop-down button for the current row. It captures by reference and so
  // reads page, group and their names as they are at the time of the call; the loop has to update
  // them first.
  const auto addMenu = [&](const TzpRibbonRow& ARow, const TzpMenuRow* AItems, size_t ACount) {
    // The popup belongs to the form and stays hidden until its button drops it down.
    auto* popup = new TZefRibbonPopupMenu(this);
    popup->SetParent(this);
    popup->SetVisible(false);
    for (size_t i = 0; i < ACount; ++i) {
      auto* b = new TZefRibbonButton(popup);
      b->SetCaption(ZpTr(AItems[i].Caption) + (AItems[i].Ellipsis ? " …" : ""));
      b->TagString = AItems[i].Command;
      b->OnClick = onClick;
      b->SetParent(popup);
      // Entries are recorded under the page and group of their button, ahead of the button itself,
      // which is the order RibbonDump prints. They are not put into FButtons.
      FRibbonControls.push_back({pageName, groupName, b});
    }
    auto* m = new TZefRibbonMenuButton(this);
    m->SetCaption(ZpTr(ARow.Caption));
    m->SetGlyph(ARow.Glyph);
    NoteGlyphName(ARow.Glyph);
    m->SetLayout(blLarge);
    m->SetDropDownControl(popup);
    m->SetParent(group);
    return std::make_pair(m, popup);
  };
  for (const TzpRibbonRow& row : kRibbon) {
    // The comparison is by text, not by pointer, because pageName is a std::string.
    if (!page || pageName != row.Page) {
      pageName = row.Page;
      // Forgetting the group forces a new one on the new page. Otherwise a page starting with the
      // group name that ended the previous page would add its buttons to the old page's group.
      groupName.clear();
      StartupTrace("Ribbon-Seite " + ZpTr(row.Page));
      page = new TZefRibbonPage(this);
      page->SetCaption(ZpTr(row.Page));
      // A narrow window shows groups small, then as drop-down buttons: no command goes out of reach.
      page->SetReduceGroups(true);
      page->SetParent(FRibbon);
    }
    if (!group || groupName != row.Group) {
      groupName = row.Group;
      group = new TZefRibbonGroup(this);
      group->SetCaption(ZpTr(row.Group));
      group->SetParent(page);
    }
    const std::string command = row.Command;
    if (command == "menu:save" || command == "menu:print") {
      const bool save = command == "menu:save";
      // Both menus are built alike and differ in their entries; the row supplies caption and
      // glyph.
      auto [m, popup] = save ? addMenu(row, kSaveMenu, std::size(kSaveMenu)) : addMenu(row, kPrintMenu, std::size(kPrintMenu));
      (void)popup;
      // The button has a click of its own beside the drop-down, so saving or printing takes one
      // click and the variants are in the menu.
      m->SetSplitButton(true);
      // Replaces the "menu:" name by a real command, which CommandClick can pass on.
      m->TagString = save ? "file.save" : "file.print";
      m->OnClick = onClick;
      (save ? FSaveButton : FPrintButton) = m;
      // Registered under "file.save" or "file.print", so UpdateCommandStates and ButtonsFor find
      // the split buttons by the command they run.
      FButtons.emplace_back(m->TagString, m);
      FRibbonControls.push_back({pageName, groupName, m});
    } else if (command == "menu:color") {
      auto [m, popup] = addMenu(row, kColorMenu, std::size(kColorMenu));
      // The popup may have children that are not buttons, so each is cast and the others are
      // skipped.
      for (int32_t i = 0; i < popup->ChildrenCount(); ++i) {
        auto* b = dynamic_cast<TZefRibbonButton*>(popup->Children(i));
        if (!b) continue;
        const bool more = b->TagString == "color:mehr";
        b->SetGlyph(more ? "color_thin" : "color_swatch");
        NoteGlyphName(b->Glyph());
        // substr(6) cuts off "color:", so "color:gelb" becomes "gelb".
        if (!more) b->SetGlyphAccentColor(MenuColor(b->TagString.substr(6)));
      }
      // A plain drop-down: its entries carry the colours.
      FColorButton = m;
    } else {
      auto* b = new TZefRibbonButton(this);
      // "100 %" is shown as written in the table, without a lookup in the translations.
      b->SetCaption(command == "view.zoom100" ? std::string(row.Caption) : ZpTr(row.Caption));
      b->SetGlyph(row.Glyph);
      NoteGlyphName(row.Glyph);
      if (row.Large) b->SetLayout(blLarge);
      b->TagString = command;
      b->OnClick = onClick;
      b->SetParent(group);
      // A list of pairs, not a map, because the same command can have several buttons that must be
      // enabled together.
      FButtons.emplace_back(command, b);
      FRibbonControls.push_back({pageName, groupName, b});
      // Plain buttons enter the command list here; the split buttons and the colour menu do not.
      RibbonCommandList().push_back(command);
      // The tool is registered without its prefix, "tool:hand" as "hand", together with a callback
      // that checks or unchecks this button. The callback holds a plain pointer to the button,
      // which the form owns.
      if (command.rfind("tool:", 0) == 0) RegisterToolButton(command.substr(5), [b](bool c) { b->SetChecked(c); });
    }
  }
  EndControlLoading();
  // The handler follows later colour changes; the call after it sets the accent for the colour
  // already in force.
  OnAnnotColorChange = [this](const TpdfColor&) { UpdateColorButton(); };
  UpdateColorButton();
}

void TzpMainForm::UpdateColorButton() {
  // The colour can be set before the ribbon is built, when there is no button to recolour.
  if (!FColorButton) return;
  FColorButton->SetGlyphAccentColor(OpaqueArgb(FStyle.Color.R, FStyle.Color.G, FStyle.Color.B));
}

void TzpMainForm::ApplyStyle(TzpVisualStyle AStyle, bool ASave) {
  ApplyVisualStyle(AStyle, ASave);
  Invalidate();
}

// Creates the sections in the order of SectionRows and slips "Info" in before "Optionen".
// BuildRibbon later hands the finished backstage to the ribbon.
void TzpMainForm::BuildBackstage() {
  FBackstage = new TZefRibbonBackstage(this);
  FBackstage->SetParent(ContentHost());
  FBackstage->SetBottomButtonVisible(true);
  FBackstage->SetBottomButtonMode(bbmExit);
  FBackstage->SetBottomMenuItemCount(2);
  FBackstage->SetBottomMenuReverseOrder(true);
  FBackstage->SetBottomButtonSeparator(true);
  for (const TzpSectionRow& row : SectionRows()) {
    const bool options = std::string(row.Key) == "optionen";
    // "Info" stands between "Drucken" and "Optionen".
    if (options) BuildInfoSection();
    // The translated caption is used twice, for the menu entry and as the heading of the section.
    const std::string caption = ZpTr(row.Caption);
    TZefRibbonBackstageSection* s = AddBackstageSection(caption, caption, ZpTr(row.Description), row.Glyph);
    for (const TzpTileRow& t : row.Tiles)
      AddBackstageAction(s, ZpTr(t.Caption), t.Glyph, ZpTr(t.Description), t.Command, static_cast<float>(t.Top), 28,
                         720)
          ->SetHeading(ZpTr(t.Caption));
    // Comes after the tiles; the controls have fixed positions above them, so the order of
    // creation does not move anything.
    if (options) BuildOptionsControls(s);
  }
}

// Builds ground, heading and description and returns the section, still without tiles. The text
// colour is taken from the palette at this moment.
TZefRibbonBackstageSection* TzpMainForm::AddBackstageSection(const std::string& ACaption,
                                                              const std::string& AHeading,
                                                              const std::string& ADescription,
                                                              const std::string& AGlyph) {
  const TzpPalette pal = ZpPalette();
  auto* s = new TZefRibbonBackstageSection(FBackstage);
  s->SetCaption(ACaption);
  // A name for the section that does not depend on the language, derived from the glyph. Changing
  // the glyph of one of these four sections therefore needs a change here too.
  s->TagString = AGlyph == "folder_open"     ? "oeffnen"
                 : AGlyph == "document_save" ? "speichern"
                 : AGlyph == "print"         ? "drucken"
                 : AGlyph == "settings"      ? "optionen"
                                             : "";
  s->SetGlyph(AGlyph);
  NoteGlyphName(AGlyph);
  s->SetParent(FBackstage);
  AddSectionGround(s);
  // Stacks a label under the previous one. Heading and description take 28 + 36 + 12 + 60 = 136
  // from the top, so tiles and controls starting at 172 stay clear of them.
  const auto text = [&](TLabel* ALabel, float ATopMargin, float AHeight, const std::string& AText) {
    ALabel->SetParent(s);
    ALabel->SetAlign(TAlignLayout::Top);
    ALabel->SetMargins({28, ATopMargin, 28, 0});
    ALabel->SetHeight(AHeight);
    // Frees just the colour from the style; font family and other settings still follow it.
    ALabel->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
    ALabel->SetFontColor(pal.Text);
    ALabel->SetText(AText);
  };
  auto* heading = new TLabel(s);
  // The heading also needs its size freed, or the style would override the 20 set below.
  heading->StyledSettings &= static_cast<TStyledSettings>(~ssSize);
  heading->Font().Size = 20;
  heading->FontChanged();
  text(heading, 28, 36, AHeading);
  auto* description = new TWrapLabel(s);
  description->SetWordWrap(true);
  text(description, 12, 60, ADescription);
  return s;
}

TZefRibbonBackstageAction* TzpMainForm::AddBackstageAction(TZefRibbonBackstageSection* ASection,
                                                            const std::string& ACaption, const std::string& AGlyph,
                                                            const std::string& ADescription,
                                                            const std::string& ACommand, float ATop, float ALeft,
                                                            float AWidth) {
  // The section owns the tile, so the tile disappears with it and needs no cleanup by the caller.
  auto* a = new TZefRibbonBackstageAction(ASection);
  a->SetCaption(ACaption);
  // Heading and caption start out equal; "Info" replaces the heading afterwards.
  a->SetHeading(ACaption);
  a->SetGlyph(AGlyph);
  NoteGlyphName(AGlyph);
  a->SetDescription(ADescription);
  a->SetTextColor(ZpPalette().Text);
  a->TagString = ACommand;
  a->OnClick = [this](TControl* c) { CommandClick(c); };
  a->SetParent(ASection);
  // The height of 80 is a default that BuildInfoSection lowers to 64 for its tiles.
  a->SetBounds(ALeft, ATop, AWidth, 80);
  // Recorded for RibbonDump under the made-up page "Backstage". Tiles are not added to FButtons,
  // so UpdateCommandStates does not enable or disable them.
  FRibbonControls.push_back({"Backstage", ASection->Caption(), a});
  return a;
}

// Laid out by hand with fixed positions instead of through AddBackstageSection, because it has its
// own headings and the version card. BuildBackstage calls it while adding the sections, so its
// place in the menu depends on that call.
void TzpMainForm::BuildInfoSection() {
  const TzpPalette pal = ZpPalette();
  auto* s = new TZefRibbonBackstageSection(FBackstage);
  s->SetCaption(ZpTr("Info"));
  s->TagString = "datenschutz";
  s->SetGlyph("info");
  s->SetParent(FBackstage);
  AddSectionGround(s);
  // The family can be set afterwards because InfoLabel has taken the font away from the style.
  InfoLabel(s, s, kZpProductName, 40, 34, 540, 52, 30, pal.Text)->Font().Family = "Zefwerk Sans";
  InfoLabel(s, s, ZpTr("Produktinformationen"), 44, 96, 440, 30, 18, pal.Akzent);
  InfoLabel(s, s,
            ZpTr("zefPDF – PDF-Betrachter und -Editor mit E-Rechnungs-Werkzeugen (XRechnung, ZUGFeRD/Factur-X, "
                 "Peppol, PDF/A) für Windows, macOS und Linux."),
            44, 128, 720, 44, 13, pal.Text);
  auto* card = new TzpVersionCard(s);
  card->SetParent(s);
  card->SetBounds(44, 180, 720, 44);
  // The card is decoration and should not catch the mouse.
  card->SetHitTest(false);
  card->ApplyTheme(pal);
  // Owned by the section but placed in the card, so the coordinates count from the card's corner.
  // The version label ends at 300 + 400 = 700, 20 short of the card's right edge.
  InfoLabel(s, card, ZpTr("Aktuell installierte Version"), 16, 0, 260, 44, 13, pal.TextGedaempft);
  InfoLabel(s, card, std::string(kZpProductName) + " " + kZpVersion, 300, 0, 400, 44, 16, pal.Akzent, true)
      ->SetHorzTextAlign(taTrailing);
  InfoLabel(s, s, ZpTr("Anbieter"), 44, 340, 720, 26, 15, pal.Akzent);
  // Set to the top of its box, unlike the other labels, because the block has several lines and
  // should start right under its heading.
  InfoLabel(s, s, ZpProviderBlock(), 44, 366, 720, 104, 12, pal.Text)->SetVertTextAlign(taLeading);
  for (const TzpInfoTileRow& t : kInfoTiles) {
    // A row without a command becomes a link: the path is completed by ZpMakerUrl and carried
    // behind "file.url:" like a command argument.
    const std::string command = t.Command ? std::string(t.Command) : "file.url:" + ZpMakerUrl(t.MakerPath);
    TZefRibbonBackstageAction* a =
        AddBackstageAction(s, ZpTr(t.Caption), t.Glyph, ZpTr(t.Description), command, static_cast<float>(t.Top), 44, 720);
    a->SetHeading(ZpTr(t.Heading));
    a->SetHeight(64);
  }
}

// The choosers and check boxes of "Optionen" show the settings as they were at start; the
// handlers are set after the first selection, so that building stores nothing.
void TzpMainForm::BuildOptionsControls(TZefRibbonBackstageSection* ASection) {
  const TzpPalette pal = ZpPalette();
  // Labels on this page sit at fixed positions, 24 above the chooser they describe: 172 and 196,
  // 236 and 260.
  const auto label = [&](const std::string& AText, float ATop) {
    auto* l = new TLabel(ASection);
    l->SetParent(ASection);
    l->SetBounds(28, ATop, 260, 22);
    l->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
    l->SetFontColor(pal.Text);
    l->SetText(AText);
  };
  label(ZpTr("Design"), 172);
  FDesignCombo = new TComboBox(ASection);
  FDesignCombo->SetParent(ASection);
  FDesignCombo->SetBounds(28, 196, 260, 26);
  // In the order of TzpVisualStyle.
  FDesignCombo->SetItems({ZpTr("Automatisch (wie das System)"), ZpTr("Hell"), ZpTr("Dunkel")});
  // The enum value is used directly as the item index, so a new style needs its entry at the same
  // position in the list above.
  FDesignCombo->SetItemIndex(static_cast<int32_t>(ZpThemeAktuell()));
  FDesignCombo->OnChange = [this](TControl*) { Guarded([this] { DesignComboChange(); }); };

  label(ZpTr("Sprache"), 236);
  FLangCombo = new TComboBox(ASection);
  FLangCombo->SetParent(ASection);
  FLangCombo->SetBounds(28, 260, 260, 26);
  std::vector<std::string> names{ZpTr("Systemsprache")};
  // Runs parallel to the items of the chooser: the tag at index i belongs to name i. Index 0 is
  // the system language and has no tag of its own.
  FLangTags = {""};
  for (const TzpLanguage& l : ZpLanguages()) {
    names.push_back(l.NativeName);
    FLangTags.push_back(l.Tag);
  }
  const std::string saved = ZpLanguageSaved();
  // Stays 0, the system language, when the saved tag is not in the list, for instance because that
  // language is no longer offered. The search starts at 1 and ignores upper and lower case.
  int32_t selected = 0;
  for (size_t i = 1; i < FLangTags.size(); ++i)
    if (SameText(FLangTags[i], saved)) selected = static_cast<int32_t>(i);
  FLangCombo->SetItems(std::move(names));
  FLangCombo->SetItemIndex(selected);
  FLangCombo->OnChange = [this](TControl*) { Guarded([this] { LanguageComboChange(); }); };

  // A setting that was never stored counts as "1", so both boxes are ticked on a fresh profile. No
  // handler is attached inside the helper, so setting the tick stores nothing.
  const auto check = [&](const std::string& AText, const char* AKey, float ALeft, float ATop, float AWidth) {
    auto* c = new TCheckBox(ASection);
    c->SetParent(ASection);
    c->SetBounds(ALeft, ATop, AWidth, 22);
    c->SetText(AText);
    c->SetIsChecked(ZpSettings().GetString(AKey, "1") == "1");
    return c;
  };
  FAskOnQuitCheck = check(ZpTr("Vor dem Beenden fragen"), "app.beenden.fragen", 320, 198, 320);
  FAskOnQuitCheck->OnChange = [this](TControl*) { Guarded([this] { AskOnQuitChange(); }); };
  FConvertCopyCheck = check(ZpTr("Bei Umwandlungen eine Kopie anlegen"), "umwandeln.kopie", 320, 262, 420);
  FConvertCopyCheck->OnChange = [this](TControl*) { Guarded([this] { ConvertCopyChange(); }); };
}

// Needs FRibbon from BuildRibbon. The zoom control and the search bar are built last, once the bar
// exists and is aligned.
void TzpMainForm::BuildStatusBar() {
  FStatusBar = new TZefRibbonStatusBar(this);
  FStatusBar->SetParent(ContentHost());
  FStatusBar->SetAlign(TAlignLayout::Bottom);
  FStatusBar->SetRibbon(FRibbon);
  BuildZoomControl();
  BuildSearchBar();
}

// Gives one line for each recorded control, in the order of creation: page, group, caption, glyph
// and command, separated by tabs. The captions are the translated ones, so the text depends on the
// language.
std::string TzpMainForm::RibbonDump() const {
  std::string out;
  for (const TzpRibbonEntry& e : FRibbonControls) {
    std::string caption, glyph;
    // Caption and glyph are read through the concrete type. A control of another type keeps its
    // line, with these two columns empty.
    if (auto* b = dynamic_cast<TZefRibbonButton*>(e.Control)) {
      caption = b->Caption();
      glyph = b->Glyph();
    } else if (auto* a = dynamic_cast<TZefRibbonBackstageAction*>(e.Control)) {
      caption = a->Caption();
      glyph = a->Glyph();
    }
    out += e.Page + "\t" + e.Group + "\t" + caption + "\t" + glyph + "\t" + e.Control->TagString + "\n";
  }
  return out;
}

// Returns several buttons when a command stands on several pages: "edit.undo" gives two. A command
// that exists only as a menu entry or a tile gives an empty list.
std::vector<TZefRibbonButton*> TzpMainForm::ButtonsFor(const std::string& ACommand) const {
  std::vector<TZefRibbonButton*> out;
  for (const auto& [command, button] : FButtons)
    if (command == ACommand) out.push_back(button);
  return out;
}

void TzpMainForm::UpdateCommandStates() {
  // Null without an active tab; the table then decides which commands work with no document open.
  const TzpDocument* doc = FActive ? FActive->Doc.get() : nullptr;
  const TzpCommandTable& table = ZpCommandTable();
  const std::string unavailableHint = ZpTr("In dieser Ausgabe nicht verfügbar.");
  for (const auto& [command, button] : FButtons) {
    const TzpCommandParts c = ZpSplitCommand(command);
    // Tools share one group and differ in the argument, so for "tool:redact" it is "redact" that
    // is asked about, not the name.
    const bool unavailable = ZpCommandUnavailable(c.Group, c.Group == "tool" ? c.Argument : c.Name);
    button->SetEnabled(!unavailable && table.Enabled(command, doc));
    // The hint is written on each pass, and cleared for available commands, so an old text does
    // not stay on a button.
    button->SetHint(unavailable ? unavailableHint : std::string());
    button->SetShowHint(unavailable);
  }
}

void TzpMainForm::UpdateStatus() {
  // Done before the check for the status bar, so the summary is brought up to date even without
  // one, and before its text is read further down.
  if (FActive) UpdateSigSummary(*FActive);
  if (!FStatusBar) return;
  UpdateBarBoxes();
  TzpDocument* d = FActive ? FActive->Doc.get() : nullptr;
  // A tab whose document has no PDF is shown like no document. The other two texts are emptied, or
  // those of the previous document would remain.
  if (!d || !d->Pdf()) {
    FStatusBar->SetLeftText(ZpTr("Kein Dokument"));
    FStatusBar->SetCenterText("");
    FStatusBar->SetRightText("");
    return;
  }
  // CurrentPage counts from 0 and the display from 1. While the tab has no view yet, page 1 is
  // shown.
  const int32_t page = FActive->View ? FActive->View->CurrentPage() + 1 : 1;
  FStatusBar->SetLeftText(ZpTrFmt("Seite %d von %d", {page, d->Pdf()->PageCount()}));
  std::string s;
  // Puts the separator before each part except the first, so one part stands alone and two read "A
  // | B".
  const auto part = [&s](const std::string& APart) { s += (s.empty() ? "" : " | ") + APart; };
  if (d->HasInvoice()) {
    const TeiValidationResult* v = d->Validation();
    part((!v || v->IsValid() ? ZpTr("E-Rechnung gültig")
                             : ZpTrFmt("E-Rechnung ungültig (%d Fehler)", {v->ErrorCount()})) +
         " – " + d->InvoiceSyntaxName());
  } else if (!d->InvoiceError().empty()) {
    // Reached when no invoice could be loaded but an error was recorded; a plain PDF has neither
    // and gets no invoice text.
    part(ZpTr("E-Rechnung nicht lesbar"));
  }
  if (d->Pdf()->IsEncrypted()) part(ZpTr("verschlüsselt"));
  // Left out when empty, so a document without a signature summary does not end in a stray
  // separator.
  if (!FActive->SigSummary.empty()) part(FActive->SigSummary);
  FStatusBar->SetCenterText(s);
  FStatusBar->SetRightText("");
}
