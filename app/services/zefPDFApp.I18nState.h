// The chosen language of the translation, shared by the files of the unit: the texts (with
// the command line) in zefPDFApp.I18n.cpp, the choice of the language in
// zefPDFApp.I18n.Languages.cpp (which sorts with ICU's collator, so the command line never
// links it).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/zefPDFApp.I18n.h"

namespace zef::app::detail {

using TzpDict = std::unordered_map<std::string, std::string>;

struct TzpLanguageState {
  std::string Current = "de";
  TzpDict Pack;
  TzpDict Fallback;
  bool Chosen = false;
  bool ListBuilt = false;
  std::vector<TzpLanguage> List;
};

TzpLanguageState& LanguageState();
// LC_ALL, LC_MESSAGES or LANG, the first that is set; empty when none is.
std::string LocaleName();

}  // namespace zef::app::detail
