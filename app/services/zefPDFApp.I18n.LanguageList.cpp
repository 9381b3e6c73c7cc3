// The list of language packs for the language menu, in the user's collation (ICU i18n), kept apart
// from choosing the language so that a start that only translates never maps the collation library.
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "platform/rtl/zefRtl.Translate.h"

std::vector<TzpLanguage> ZpLanguages() {
  zef::app::detail::TzpLanguageState& s = zef::app::detail::LanguageState();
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
  std::string loc = zef::app::detail::LocaleName();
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
