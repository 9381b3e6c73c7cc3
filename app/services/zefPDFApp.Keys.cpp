/*
 * Turns a key stroke into a German key text and finds the command bound to that text, first among
 * the user's bindings and then among the fixed alternates. The bindings are one shared table,
 * built from KCommands and the settings on first use and rebuilt after each change through
 * ZpSetKey. Strokes are matched by comparing texts, so defaults, overrides and ZpKeyText must
 * spell a combination the same way. ZpKeyParse goes the other way, from a text to key code and
 * modifiers, and ZpKeyDisplay translates a text for the screen.
 */
#include "app/services/zefPDFApp.Keys.h"
#include <array>
#include <charconv>
#include <memory>
#include <utility>
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

struct TKeyRow {
  // Also the tail of the setting name, so renaming an id cuts the command off from an override
  // stored earlier.
  const char* Id;
  // Name and Group hold the German source text; ZpKeyActions translates them when it is called.
  const char* Name;
  const char* Group;
  // Must have the form ZpKeyText produces, modifiers in the order Strg, Alt, Umschalt:
  // "Umschalt+Strg+S" would never equal a stroke's text. Empty means no default key.
  const char* Default;
};

// The help pages' shortcut page is made from libs/resources/help/tasten.tsv; a test keeps the two equal.
constexpr std::array<TKeyRow, 60> KCommands{{
    {"file.open", "Öffnen", "Datei", "Strg+O"},
    {"file.save", "Speichern", "Datei", "Strg+S"},
    {"file.saveas", "Speichern unter", "Datei", "Strg+Umschalt+S"},
    {"file.printadv", "Drucken (Dialog)", "Datei", "Strg+P"},
    {"file.print", "Sofort drucken", "Datei", ""},
    {"file.close", "Dokument schließen", "Datei", "Strg+W"},
    {"doc.metadata", "Dokumenteigenschaften", "Datei", "Strg+D"},
    {"file.keys", "Tastenbelegung", "Datei", ""},
    {"file.exit", "Beenden", "Datei", "Strg+Q"},
    {"edit.copy", "Kopieren", "Bearbeiten", "Strg+C"},
    {"edit.selectall", "Seite auswählen", "Bearbeiten", "Strg+A"},
    {"edit.undo", "Rückgängig", "Bearbeiten", "Strg+Z"},
    {"edit.redo", "Wiederholen", "Bearbeiten", "Strg+Umschalt+Z"},
    {"annot.delete", "Anmerkung löschen", "Bearbeiten", "Entf"},
    {"search.focus", "Suchfeld", "Suchen", "Strg+F"},
    {"search.next", "Nächster Treffer", "Suchen", "Strg+G"},
    {"search.prev", "Vorheriger Treffer", "Suchen", "Strg+Umschalt+G"},
    {"view.panel:search", "Erweiterte Suche", "Suchen", "Strg+Umschalt+F"},
    {"view.zoomin", "Vergrößern", "Ansicht", "Strg+Plus"},
    {"view.zoomout", "Verkleinern", "Ansicht", "Strg+Minus"},
    {"view.zoom100", "Originalgröße", "Ansicht", "Strg+1"},
    {"view.fitwidth", "Seitenbreite", "Ansicht", "Strg+2"},
    {"view.fitpage", "Ganze Seite", "Ansicht", "Strg+0"},
    {"view.rotateright", "Ansicht rechts drehen", "Ansicht", "Strg+Umschalt+Plus"},
    {"view.rotateleft", "Ansicht links drehen", "Ansicht", "Strg+Umschalt+Minus"},
    {"view.fullscreen", "Vollbild", "Ansicht", "Strg+L"},
    {"view.reading", "Lesemodus", "Ansicht", "Strg+H"},
    {"view.present", "Präsentation", "Ansicht", ""},
    {"view.single", "Einzelseite", "Ansicht", ""},
    {"view.twopage", "Zwei Seiten", "Ansicht", ""},
    {"view.split", "Geteilte Ansicht", "Ansicht", ""},
    {"view.speak", "Vorlesen", "Ansicht", ""},
    {"view.panel:thumbs", "Miniaturen ein-/ausblenden", "Ansicht", "F4"},
    {"view.panel:outline", "Lesezeichen ein-/ausblenden", "Ansicht", ""},
    {"view.panel:annotations", "Kommentare ein-/ausblenden", "Ansicht", ""},
    {"view.panel:attachments", "Anhänge ein-/ausblenden", "Ansicht", ""},
    {"view.panel:invoice", "E-Rechnung ein-/ausblenden", "Ansicht", ""},
    {"view.first", "Erste Seite", "Blättern", "Strg+Umschalt+BildAuf"},
    {"view.prev", "Vorherige Seite", "Blättern", ""},
    {"view.next", "Nächste Seite", "Blättern", ""},
    {"view.last", "Letzte Seite", "Blättern", "Strg+Umschalt+BildAb"},
    {"view.gotopage", "Gehe zu Seite", "Blättern", "Strg+Umschalt+N"},
    {"tool:select", "Auswahlwerkzeug", "Werkzeuge", ""},
    {"tool:hand", "Handwerkzeug", "Werkzeuge", ""},
    {"tool:note", "Notiz", "Werkzeuge", ""},
    {"tool:highlight", "Hervorheben", "Werkzeuge", ""},
    {"tool:freetext", "Textfeld", "Werkzeuge", ""},
    {"tool:ink", "Freihand", "Werkzeuge", ""},
    {"tool:stamp", "Stempel", "Werkzeuge", ""},
    {"tool:text", "Text bearbeiten", "Werkzeuge", ""},
    {"tool:redact", "Schwärzen", "Werkzeuge", ""},
    {"tool:edit", "Inhalt bearbeiten", "Werkzeuge", ""},
    {"outline.add", "Lesezeichen hinzufügen", "Seiten", "Strg+B"},
    {"page.rotateleft", "Seite links drehen", "Seiten", ""},
    {"page.rotateright", "Seite rechts drehen", "Seiten", ""},
    {"page.insertfile", "Seiten einfügen", "Seiten", ""},
    {"page.delete", "Seite löschen", "Seiten", ""},
    {"doc.ocr", "Text erkennen (OCR)", "Dokument", ""},
    {"invoice.frompdf", "Aus PDF erfassen", "Dokument", ""},
    {"invoice.validate", "E-Rechnung prüfen", "Dokument", ""},
}};

// (command id, key text); they work besides the bindings and are not editable.
constexpr std::array<std::pair<const char*, const char*>, 7> KAlternates{{
    {"search.next", "F3"},
    {"search.prev", "Umschalt+F3"},
    {"edit.redo", "Strg+Y"},
    {"view.first", "Strg+Pos1"},
    {"view.last", "Strg+Ende"},
    {"view.fitwidth", "Strg+Umschalt+0"},
    {"view.fullscreen", "F11"},  // the desktops' full-screen key
}};

// Key names with their codes, in the order parsing tries them.
constexpr std::array<std::pair<const char*, uint16_t>, 15> KNamedKeys{{
    {"Entf", 46}, {"Einfg", 45}, {"Pos1", 36}, {"Ende", 35}, {"BildAuf", 33}, {"BildAb", 34}, {"Leer", 32},
    {"Rück", 8}, {"Rueck", 8}, {"Auf", 38}, {"Ab", 40}, {"Links", 37}, {"Rechts", 39}, {"Plus", 107},
    {"Minus", 109},
}};

// The translated word of a modifier or key name of the display form; other parts stay as they are.
std::string DisplayWord(std::string_view APart) {
  // The comparison ignores case but the literal passed on is fixed, so "strg" and "STRG" both look
  // up the same translation.
  if (SameText(APart, "Strg")) return ZpTr("Strg");
  if (SameText(APart, "Alt")) return ZpTr("Alt");
  if (SameText(APart, "Umschalt")) return ZpTr("Umschalt");
  if (SameText(APart, "Entf")) return ZpTr("Entf");
  if (SameText(APart, "Einfg")) return ZpTr("Einfg");
  if (SameText(APart, "Pos1")) return ZpTr("Pos1");
  if (SameText(APart, "Ende")) return ZpTr("Ende");
  if (SameText(APart, "BildAuf")) return ZpTr("BildAuf");
  if (SameText(APart, "BildAb")) return ZpTr("BildAb");
  if (SameText(APart, "Leer")) return ZpTr("Leer");
  if (SameText(APart, "Rück")) return ZpTr("Rück");
  if (SameText(APart, "Auf")) return ZpTr("Auf");
  if (SameText(APart, "Ab")) return ZpTr("Ab");
  if (SameText(APart, "Links")) return ZpTr("Links");
  if (SameText(APart, "Rechts")) return ZpTr("Rechts");
  if (SameText(APart, "Plus")) return ZpTr("Plus");
  if (SameText(APart, "Minus")) return ZpTr("Minus");
  // Letters, digits and F1 to F12 end here and read the same in every language.
  return std::string(APart);
}

using TBindings = std::vector<std::pair<std::string, std::string>>;  // table order
// Null until the first ZpKeysReload; readers go through EnsureBindings, which fills it.
std::unique_ptr<TBindings>& Bindings() {
  static std::unique_ptr<TBindings> b;
  return b;
}

// The dereference relies on ZpKeysReload creating the vector. The reference stays valid over a
// reload, but references to its elements do not, since the reload clears them.
TBindings& EnsureBindings() {
  if (!Bindings()) ZpKeysReload();
  return *Bindings();
}

// Splits at every "+", keeping empty parts; a trailing "+" adds the part "Plus".
std::vector<std::string_view> SplitKeyText(std::string_view s) {
  // The parts are views into the argument, so the caller must keep that text alive while it uses
  // them.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find('+', start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      break;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
  // "Strg++" splits into "Strg", "" and ""; the last becomes "Plus" and callers skip the empty
  // middle one. "Strg+" gives "Strg" and "Plus", so it means the same. The view on the literal
  // stays valid without the argument.
  if (!s.empty() && s.back() == '+') parts.back() = "Plus";
  return parts;
}

}  // namespace

std::vector<TzpKeyAction> ZpKeyActions() {
  std::vector<TzpKeyAction> out;
  out.reserve(KCommands.size());
  for (const TKeyRow& r : KCommands) out.push_back({r.Id, ZpTr(r.Name), ZpTr(r.Group), r.Default});
  return out;
}

std::vector<std::pair<std::string, std::string>> ZpKeyAlternates() {
  return {KAlternates.begin(), KAlternates.end()};
}

// Has to run after a "tasten." setting is changed by another way than ZpSetKey, because lookups
// read this table and not the settings.
void ZpKeysReload() {
  auto& b = Bindings();
  if (!b) b = std::make_unique<TBindings>();
  b->clear();
  b->reserve(KCommands.size());
  for (const TKeyRow& r : KCommands) {
    // Three cases, for file.open with the default "Strg+O": no setting or a blank one gives
    // "Strg+O", "-" gives an empty text (no key), and " F6 " gives "F6". The text is not checked
    // here; one that no stroke produces simply never matches.
    const std::string v = Trim(ZpSettings().GetString(ZpKeySettingName(r.Id), ""));
    b->emplace_back(r.Id, v.empty() ? std::string(r.Default) : v == "-" ? std::string() : v);
  }
}

// Returns a copy, so the result outlives the next reload.
std::string ZpKeyOf(std::string_view AId) {
  for (const auto& [id, key] : EnsureBindings())
    if (id == AId) return key;
  return {};
}

// Reads the built-in table alone, so neither settings nor overrides affect the result.
std::string ZpKeyDefault(std::string_view AId) {
  for (const TKeyRow& r : KCommands)
    if (AId == r.Id) return r.Default;
  return {};
}

// Neither id nor text is checked. The whole table is rebuilt from the store, which leaves the
// meaning of "" and "-" to ZpKeysReload alone.
void ZpSetKey(std::string_view AId, std::string_view AText) {
  ZpSettings().SetString(ZpKeySettingName(AId), AText);
  ZpKeysReload();
}

// Reading and writing both take the name from here: "file.open" is stored as "tasten.file.open".
std::string ZpKeySettingName(std::string_view AId) { return "tasten." + std::string(AId); }

// The key code decides first; the typed character counts only when the code has no name here. The
// names are the ones ZpKeyParse accepts.
std::string ZpKeyName(uint16_t AKeyCode, char32_t AKeyChar) {
  switch (AKeyCode) {
    case 8: return "Rück";
    case 32: return "Leer";
    case 33: return "BildAuf";
    case 34: return "BildAb";
    case 35: return "Ende";
    case 36: return "Pos1";
    case 37: return "Links";
    case 38: return "Auf";
    case 39: return "Rechts";
    case 40: return "Ab";
    case 45: return "Einfg";
    case 46: return "Entf";
    // Two codes share each of these names, but parsing knows one: a stroke with code 187 becomes
    // "Plus", and "Plus" parses to 107.
    case 107: case 187: return "Plus";
    case 109: case 189: return "Minus";
    default: break;
  }
  // These codes equal the ASCII values of the digits and capital letters, so the code itself is
  // the character, whatever Shift did to the typed one.
  if ((AKeyCode >= 48 && AKeyCode <= 57) || (AKeyCode >= 65 && AKeyCode <= 90))
    return std::string(1, static_cast<char>(AKeyCode));
  // A second code range for the digits: 96 - 48 = 48 is "0" and 105 - 48 = 57 is "9", so both
  // ranges give the same text.
  if (AKeyCode >= 96 && AKeyCode <= 105) return std::string(1, static_cast<char>(AKeyCode - 48));
  // 112 gives "F1" and 123 gives "F12".
  if (AKeyCode >= 112 && AKeyCode <= 123) return "F" + std::to_string(AKeyCode - 111);
  if (AKeyChar == U'+') return "Plus";
  if (AKeyChar == U'-') return "Minus";
  // Small letters become capitals, as from the key code: "s" is 115, and 115 - 32 = 83 is "S".
  if (AKeyChar >= U'a' && AKeyChar <= U'z') return std::string(1, static_cast<char>(AKeyChar - 32));
  if ((AKeyChar >= U'A' && AKeyChar <= U'Z') || (AKeyChar >= U'0' && AKeyChar <= U'9'))
    return std::string(1, static_cast<char>(AKeyChar));
  return {};
}

// Empty means the stroke cannot be a shortcut and should go on to the focused control.
std::string ZpKeyText(uint16_t AKeyCode, char32_t AKeyChar, TShiftState AShift) {
  const std::string name = ZpKeyName(AKeyCode, AKeyChar);
  if (name.empty()) return {};
  // A one-byte name is a letter or digit. Such keys type, edit or move the cursor, so alone they
  // stay with the control; F keys, Entf, Einfg, Pos1, Ende, BildAuf and BildAb may stand alone.
  const bool needsModifier = name.size() == 1 || name == "Plus" || name == "Minus" || name == "Leer" ||
                             name == "Rück" || name == "Auf" || name == "Ab" || name == "Links" || name == "Rechts";
  // Shift does not count as the modifier: Shift+A is still typing and gives an empty text.
  if (needsModifier && !(AShift & (ssCtrl | ssAlt))) return {};
  std::string out;
  // This fixed order makes the text comparable with the tables.
  if (AShift & ssCtrl) out += "Strg+";
  if (AShift & ssAlt) out += "Alt+";
  if (AShift & ssShift) out += "Umschalt+";
  return out + name;
}

// Accepts more than ZpKeyText produces: English modifier names, modifiers in any order, and "A"
// without a modifier. On failure AKeyCode is 0, but AShift may already hold modifiers read before
// the bad part.
bool ZpKeyParse(std::string_view AText, uint16_t& AKeyCode, TShiftState& AShift) {
  AKeyCode = 0;
  AShift = 0;
  const std::string text = Trim(AText);
  if (text.empty()) return false;
  const std::vector<std::string_view> parts = SplitKeyText(text);
  // Everything before the last part must be a modifier. Parts are not trimmed, so "Strg + S" fails
  // at "Strg ".
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view w = parts[i];
    if (w.empty()) continue;
    if (SameText(w, "Strg") || SameText(w, "Ctrl") || SameText(w, "Cmd")) AShift |= ssCtrl;
    else if (SameText(w, "Alt")) AShift |= ssAlt;
    else if (SameText(w, "Umschalt") || SameText(w, "Shift")) AShift |= ssShift;
    else return false;
  }
  const std::string_view key = parts.back();
  // The size test leaves a lone "F" to the letter case below.
  if (key.size() >= 2 && (key[0] == 'F' || key[0] == 'f')) {
    int n = 0;
    const auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    // The digits must reach the end of the text: "F12" gives 111 + 12 = 123, while "F1x" and "F13"
    // fall through and fail.
    if (ec == std::errc() && end == key.data() + key.size() && n >= 1 && n <= 12) {
      AKeyCode = static_cast<uint16_t>(111 + n);
      return true;
    }
  }
  for (const auto& [name, code] : KNamedKeys) {
    if (SameText(key, name)) {
      AKeyCode = code;
      return true;
    }
  }
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      AKeyCode = static_cast<uint16_t>(c);
      return true;
    }
  }
  return false;
}

std::string ZpKeyDisplay(std::string_view AText) {
  // Needed because a blank text would otherwise come back as a part made of spaces.
  if (Trim(AText).empty()) return {};
  std::string out;
  for (const std::string_view part : SplitKeyText(AText)) {
    if (part.empty()) continue;
    if (!out.empty()) out += '+';
    out += DisplayWord(part);
  }
  return out;
}

std::string ZpCommandForKey(uint16_t AKeyCode, char32_t AKeyChar, TShiftState AShift) {
  // Other state bits are dropped before the comparison.
  TShiftState shift = AShift & (ssShift | ssAlt | ssCtrl);
  // Where "+" or "-" needs Shift (the US layout types "+" as Shift+"="), that Shift only chose the
  // character: Ctrl with a typed "+" zooms. Where it does not, Shift changes the character ("*" on
  // the German plus key) and the stroke stays Ctrl+Shift+Plus.
  if ((AKeyChar == U'+' || AKeyChar == U'-') && (shift & ssShift) && (AKeyCode == 187 || AKeyCode == 189))
    shift &= ~ssShift;
  const std::string text = ZpKeyText(AKeyCode, AKeyChar, shift);
  if (text.empty()) return {};
  // Bindings come before the alternates: a user who binds F3 to another command gets that command,
  // not search.next. If two bindings hold the same text, the earlier table row wins.
  for (const auto& [id, key] : EnsureBindings())
    if (SameText(key, text)) return id;
  for (const auto& [id, key] : KAlternates)
    if (SameText(key, text)) return id;
  return {};
}
