// Translation of the German user-interface texts through the language packs of the languages
// library. The German text is the key. Until a language is chosen (the command-line mode)
// every text is returned as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TFmxObject;
class TJsonValue;

struct TzpLanguage {
  std::string Tag;         // language code ("de", "en", "cnr")
  std::string Name;        // English name
  std::string NativeName;  // name in the language itself
};

// The translation of a German source text; the text itself when none is known.
std::string ZpTr(std::string_view text);
// ZpTr(pattern) filled with the arguments by the run-time library's checked formatter: a pattern
// that does not fit its arguments raises EConvertError; it never reads past its arguments.
std::string ZpTrFmt(std::string_view pattern, std::initializer_list<TFormatArg> args);
std::string ZpTrFmt(std::string_view pattern, const std::vector<TFormatArg>& args);
// Marks a German text of a table or a helper for the language packs and returns it unchanged;
// the place that shows it passes it through ZpTr.
constexpr const char* ZpTrMark(const char* text) { return text; }
// A count with the right word form: AForms holds the German forms "%d Seite|%d Seiten"; the
// translation holds the forms of its language's plural categories in their order (zero, one,
// two, few, many, other, as far as the language has them), each with the same placeholders.
// The form for ACount is filled with ACount.
std::string ZpTrCount(std::string_view AForms, int64_t ACount);
// Which of ALang's forms a count takes (0 for the first), and how many forms ALang has.
int32_t ZpPluralIndex(std::string_view ALang, int64_t ACount);
int32_t ZpPluralCount(std::string_view ALang);

// Chooses the language ("--sprache=", "--selftest"/"--screenshots", the setting "ui.sprache",
// the system's locale; unknown codes become "en") and loads its packs. Only the first call acts.
void ZpLanguageInit();
std::string ZpLanguageCurrent();
// The languages with a readable pack, sorted by native name in the user's collation.
std::vector<TzpLanguage> ZpLanguages();
std::string ZpLanguageSaved();
// Stores the choice for the next start and saves the settings.
void ZpLanguageSave(std::string_view ACode);
// The first two letters of LC_ALL, LC_MESSAGES or LANG in lower case ("no" → "nb"; none,
// "C" and "POSIX" → "en").
std::string ZpSystemLanguage();
// The German source texts whose translation in the current language starts AText and ends there
// or before a blank or a punctuation mark, compared in lower case, longest translation first;
// empty under German.
std::vector<std::string> ZpTrSourcesStarting(std::string_view AText);
// Translates captions, hints, texts, prompts and items of a form or control tree in place.
void ZpTrControls(TFmxObject* ARoot);
// Gives Qt's own dialogs (the file dialog, standard buttons) the program's language.
void ZpInstallToolkitTexts();

// Reads the pack "LANG_" + code; fills ADict (when given) with its non-empty string messages.
bool ZpLoadLanguagePack(std::string_view ACode, TzpLanguage& ALang, std::string& AFallback,
                        std::vector<std::pair<std::string, std::string>>* ADict);

// The pack's header and messages from its JSON bytes; false when they hold no JSON object.
bool ZpParseLanguagePack(std::string_view ABytes, std::string_view ACode, TzpLanguage& ALang,
                         std::string& AFallback, std::vector<std::pair<std::string, std::string>>* ADict);

namespace zef::app::detail {
// Tests: forget the chosen language and the cached list.
void ResetLanguageForTests();
}  // namespace zef::app::detail
