#include "app/services/zefPDFApp.I18n.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "app/services/zefPDFApp.I18nPseudo.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

using TDict = std::unordered_map<std::string, std::string>;

struct TState {
  std::string Current = "de";
  TDict Pack;
  TDict Fallback;
  bool Chosen = false;
  bool ListBuilt = false;
  std::vector<TzpLanguage> List;
};

TState& State() {
  static TState s;
  return s;
}

std::string LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}

void FillDict(TDict& dict, std::vector<std::pair<std::string, std::string>>& entries) {
  dict.clear();
  dict.reserve(entries.size());
  for (auto& [k, v] : entries) dict[std::move(k)] = std::move(v);
}

}  // namespace

bool ZpLoadLanguagePack(std::string_view ACode, TzpLanguage& ALang, std::string& AFallback,
                        std::vector<std::pair<std::string, std::string>>* ADict) {
  ALang = {};
  AFallback.clear();
  if (ADict) ADict->clear();
  TBytes bytes;
  if (!ZpLibraryRead(zlkLanguages, "LANG_" + UpperCase(ACode), bytes)) return false;
  return ZpParseLanguagePack(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ACode,
                             ALang, AFallback, ADict);
}

bool ZpParseLanguagePack(std::string_view ABytes, std::string_view ACode, TzpLanguage& ALang,
                         std::string& AFallback, std::vector<std::pair<std::string, std::string>>* ADict) {
  ALang = {};
  AFallback.clear();
  if (ADict) ADict->clear();
  TJsonValue json;
  if (!JsonTryParse(ABytes, json) || !json.IsObject()) return false;
  const auto str = [&](std::string_view key, std::string_view def) {
    const TJsonValue* v = json.Member(key);
    return v && v->IsString() ? v->AsString() : std::string(def);
  };
  ALang.Tag = str("locale", ACode);
  ALang.Name = str("name", ACode);
  ALang.NativeName = str("nativeName", ALang.Name);
  AFallback = str("fallback", "");
  const TJsonValue* messages = json.Member("messages");
  if (ADict && messages && messages->IsObject()) {
    ADict->reserve(messages->Count());
    for (size_t i = 0; i < messages->Count(); ++i) {
      const TJsonValue& v = messages->Item(i);
      if (v.IsString() && !v.AsString().empty()) ADict->emplace_back(messages->Name(i), v.AsString());
    }
  }
  return true;
}

std::vector<TzpLanguage> ZpLanguages() {
  TState& s = State();
  if (s.ListBuilt) return s.List;
  s.ListBuilt = true;
  for (const std::string& name : ZpLibraryNames(zlkLanguages)) {
    if (!StartsStr("LANG_", name)) continue;
    TzpLanguage lang;
    std::string fallback;
    if (ZpLoadLanguagePack(LowerCase(name.substr(5)), lang, fallback, nullptr)) s.List.push_back(lang);
  }
  if (s.List.empty()) s.List.push_back({"de", "German", "Deutsch"});
  // The user's collation, ignoring case (secondary strength keeps accents apart).
  UErrorCode status = U_ZERO_ERROR;
  std::string loc = LocaleName();
  loc = loc.substr(0, loc.find_first_of(".@"));
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale(loc.c_str()), status));
  if (U_SUCCESS(status) && coll) {
    coll->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(s.List.begin(), s.List.end(), [&](const TzpLanguage& a, const TzpLanguage& b) {
      UErrorCode st = U_ZERO_ERROR;
      return coll->compareUTF8(a.NativeName, b.NativeName, st) == UCOL_LESS;
    });
  } else {
    std::stable_sort(s.List.begin(), s.List.end(),
                     [](const TzpLanguage& a, const TzpLanguage& b) { return a.NativeName < b.NativeName; });
  }
  return s.List;
}

std::string ZpLanguageSaved() { return ZpSettings().GetString("ui.sprache", ""); }

void ZpLanguageSave(std::string_view ACode) {
  ZpSettings().SetString("ui.sprache", ACode);
  ZpSettings().Save();
}

std::string ZpSystemLanguage() {
  std::string code = LowerCase(LocaleName().substr(0, 2));
  if (code == "no") return "nb";
  if (code.empty() || code == "c" || code == "po") return "en";
  return code;
}

namespace {

// Counts the choices of a language, so that texts built from the packs know when to rebuild.
int GChoice = 0;

// Qt's file dialog in the program's language: Qt brings no translation for many of them (none
// for Greek). A source text with a mnemonic gets one on the first letter of ours; "%s" becomes
// Qt's "%1".
std::string ToolkitText(std::string_view AContext, std::string_view ASource) {
  const std::string& lang = State().Current;
  if (lang == "de" || lang == "en") return std::string();
  struct TRow {
    std::string_view Context, Source;
    std::string Text;
  };
  static int built = -1;
  static std::vector<TRow> rows;
  if (built != GChoice) {
    built = GChoice;
    const std::string computer = ZpTr("Dieser Computer"), folder = ZpTr("Neuer Ordner");
    rows = {
        {"QFileDialog", "Look in:", ZpTr("Suchen in:")},
        {"QFileDialog", "File &name:", ZpTr("Dateiname:")},
        {"QFileDialog", "Files of type:", ZpTr("Dateityp:")},
        {"QFileDialog", "&Open", ZpTr("Öffnen")},
        {"QFileDialog", "Open", ZpTr("Öffnen")},
        {"QFileDialog", "&Save", ZpTr("Speichern")},
        {"QFileDialog", "Save As", ZpTr("Speichern unter")},
        {"QFileDialog", "&Delete", ZpTr("Löschen")},
        {"QFileDialog", "Back", ZpTr("Zurück")},
        {"QFileDialog", "Forward", ZpTr("Vorwärts")},
        {"QFileDialog", "Parent Directory", ZpTr("Übergeordneter Ordner")},
        {"QFileDialog", "Create New Folder", folder},
        {"QFileDialog", "New Folder", folder},
        {"QFileDialog", "&New Folder", folder},
        {"QFileDialog", "List View", ZpTr("Listenansicht")},
        {"QFileDialog", "Detail View", ZpTr("Detailansicht")},
        {"QFileDialog", "My Computer", computer},
        {"QFileDialog", "Folder", ZpTr("Ordner")},
        {"QFileDialog", "File Folder", ZpTr("Ordner")},
        {"QFileDialog", "File", ZpTr("Datei")},
        {"QFileDialog", "%1 File", ZpTr("%s-Datei")},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?", ZpTr("%s existiert bereits. Ersetzen?")},
        {"QFileSystemModel", "Computer", computer},
        {"QFileSystemModel", "My Computer", computer},
        {"QFileSystemModel", "Name", ZpTr("Name")},
        {"QFileSystemModel", "Size", ZpTr("Größe")},
        {"QFileSystemModel", "Type", ZpTr("Typ")},
        {"QFileSystemModel", "Kind", ZpTr("Typ")},
        {"QFileSystemModel", "Date Modified", ZpTr("Geändert am")},
        {"QPlatformTheme", "OK", ZpTr("OK")},
        {"QPlatformTheme", "Cancel", ZpTr("Abbrechen")},
        {"QPlatformTheme", "Open", ZpTr("Öffnen")},
        {"QPlatformTheme", "Save", ZpTr("Speichern")},
        {"QPlatformTheme", "Close", ZpTr("Schließen")},
        {"QPlatformTheme", "&Yes", ZpTr("Ja")},
        {"QPlatformTheme", "&No", ZpTr("Nein")},
    };
    for (TRow& r : rows) {
      if (const size_t p = r.Text.find("%s"); p != std::string::npos) r.Text.replace(p, 2, "%1");
      if (r.Source.find('&') != std::string_view::npos) r.Text.insert(0, "&");
    }
  }
  for (const TRow& r : rows)
    if (r.Context == AContext && r.Source == ASource) return r.Text;
  return std::string();
}

}  // namespace

void ZpLanguageInit() {
  TState& s = State();
  if (s.Chosen) return;
  s.Chosen = true;
  FmxSetToolkitTexts(&ToolkitText);
  std::string code;
  bool set = false;
  const auto& args = ZpProgramArgs();
  for (size_t i = 1; i < args.size(); ++i) {
    if (StartsText("--sprache=", args[i])) {
      code = LowerCase(std::string_view(args[i]).substr(10));
      set = true;
    } else if ((StartsText("--selftest", args[i]) || StartsText("--screenshots", args[i])) && !set) {
      code = "de";
      set = true;
    }
  }
  if (!set || code.empty()) code = ZpLanguageSaved();
  if (code.empty()) code = ZpSystemLanguage();
  const auto list = ZpLanguages();
  if (std::none_of(list.begin(), list.end(), [&](const TzpLanguage& l) { return l.Tag == code; })) code = "en";
  s.Current = code;
  FmxSetUiLanguage(code);
  s.Pack.clear();
  s.Fallback.clear();
  if (code == "de") return;
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> entries;
  if (!ZpLoadLanguagePack(code, lang, fallback, &entries)) {
    s.Current = "de";
    FmxSetUiLanguage("de");
    return;
  }
  FillDict(s.Pack, entries);
  if (!fallback.empty() && fallback != "de" && fallback != code) {
    std::string ignored;
    if (ZpLoadLanguagePack(fallback, lang, ignored, &entries)) FillDict(s.Fallback, entries);
  }
  // Qt may have asked for its texts while the packs were loading.
  ++GChoice;
}

std::string ZpLanguageCurrent() { return State().Current; }

namespace {
std::function<std::string(std::string_view)> GPseudo;  // tests: a made-up language
}  // namespace

std::string ZpTr(std::string_view text) {
  if (GPseudo && !text.empty()) return GPseudo(text);
  const TState& s = State();
  if (s.Current == "de" || text.empty()) return std::string(text);
  const std::string key(text);
  if (auto it = s.Pack.find(key); it != s.Pack.end()) return it->second;
  if (auto it = s.Fallback.find(key); it != s.Fallback.end()) return it->second;
  return key;
}

namespace {
// The run-time layer, the engines and the ribbon translate through the same packs.
[[maybe_unused]] const bool kRtlTranslationInstalled = (RtlSetTranslation(&ZpTr), true);
}  // namespace

std::string ZpTrFmt(std::string_view pattern, std::initializer_list<TFormatArg> args) {
  return FormatV(ZpTr(pattern), std::vector<TFormatArg>(args));
}

std::string ZpTrFmt(std::string_view pattern, const std::vector<TFormatArg>& args) {
  return FormatV(ZpTr(pattern), args);
}

namespace {

// Trees of forms are a few hundred controls deep at most; deeper is a cycle or an attack.
constexpr int kMaxControlDepth = 256;

void TranslateTree(TFmxObject* AObject, int ADepth) {
  if (!AObject || ADepth > kMaxControlDepth) return;
  if (auto* f = dynamic_cast<TCommonCustomForm*>(AObject)) f->SetCaption(ZpTr(f->Caption()));
  if (auto* c = dynamic_cast<TControl*>(AObject)) c->SetHint(ZpTr(c->Hint()));
  if (auto* t = dynamic_cast<TTextControl*>(AObject)) t->SetText(ZpTr(t->Text()));
  else if (auto* x = dynamic_cast<TText*>(AObject)) x->SetText(ZpTr(x->Text()));
  if (auto* e = dynamic_cast<TEdit*>(AObject)) e->SetTextPrompt(ZpTr(e->TextPrompt()));
  if (auto* cb = dynamic_cast<TComboBox*>(AObject); cb && !dynamic_cast<TListBox*>(AObject)) {
    std::vector<std::string> items = cb->Items();
    for (auto& i : items) i = ZpTr(i);
    const int32_t index = cb->ItemIndex();
    cb->SetItems(std::move(items));
    cb->SetItemIndex(index);
  }
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) TranslateTree(AObject->Children(i), ADepth + 1);
}

}  // namespace

void ZpTrControls(TFmxObject* ARoot) {
  if (!ARoot || State().Current == "de") return;
  TranslateTree(ARoot, 0);
}

namespace zef::app::detail {
void ResetLanguageForTests() {
  State() = TState();
  // As at a fresh start: the standard dialogs speak German until a language is chosen.
  FmxSetUiLanguage("de");
}
void SetPseudoLanguageForTests(std::function<std::string(std::string_view)> ATranslate) {
  GPseudo = std::move(ATranslate);
}
}  // namespace zef::app::detail
