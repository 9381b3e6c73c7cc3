// Choosing the language and listing the packs; the texts themselves are in zefPDFApp.I18n.cpp.
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

using zef::app::detail::LocaleName;
using zef::app::detail::TzpDict;
using zef::app::detail::TzpLanguageState;

TzpLanguageState& State() { return zef::app::detail::LanguageState(); }

void FillDict(TzpDict& dict, std::vector<std::pair<std::string, std::string>>& entries) {
  dict.clear();
  dict.reserve(entries.size());
  for (auto& [k, v] : entries) dict[std::move(k)] = std::move(v);
}

}  // namespace

std::vector<TzpLanguage> ZpLanguages() {
  TzpLanguageState& s = State();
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
  TzpLanguageState& s = State();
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

