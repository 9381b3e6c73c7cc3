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

void ZpLanguageInit() {
  TState& s = State();
  if (s.Chosen) return;
  s.Chosen = true;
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
  RtlSetUiLanguage(code);
  s.Pack.clear();
  s.Fallback.clear();
  if (code == "de") return;
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> entries;
  if (!ZpLoadLanguagePack(code, lang, fallback, &entries)) {
    s.Current = "de";
    RtlSetUiLanguage("de");
    return;
  }
  FillDict(s.Pack, entries);
  if (!fallback.empty() && fallback != "de" && fallback != code) {
    std::string ignored;
    if (ZpLoadLanguagePack(fallback, lang, ignored, &entries)) FillDict(s.Fallback, entries);
  }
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

namespace zef::app::detail {
void ResetLanguageForTests() {
  State() = TState();
  // As at a fresh start: the standard dialogs speak German until a language is chosen.
  RtlSetUiLanguage("de");
}
void SetPseudoLanguageForTests(std::function<std::string(std::string_view)> ATranslate) {
  GPseudo = std::move(ATranslate);
}
}  // namespace zef::app::detail
