// Choosing the language; the pack list is in zefPDFApp.I18n.LanguageList.cpp, the texts in zefPDFApp.I18n.cpp.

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

// Only the chosen pack is read: the sorted list of all packs needs ICU's collation library, which
// the command line's light start must not map.
bool PackExists(const std::string& ACode) {
  TzpLanguage lang;
  std::string fallback;
  return ZpLoadLanguagePack(ACode, lang, fallback, nullptr) && lang.Tag == ACode;
}

}  // namespace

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
  if (code != "de" && !PackExists(code)) code = "en";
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
    // Texts neither pack has yet come in English, not in German, behind a pack that falls back
    // to a language other than English.
    if (fallback != "en" && ZpLoadLanguagePack("en", lang, ignored, &entries))
      for (auto& [k, v] : entries) s.Fallback.try_emplace(std::move(k), std::move(v));
  }
}

