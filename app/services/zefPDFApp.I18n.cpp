/*
 * Looks German interface texts up in the chosen language's dictionaries and picks the plural form
 * that fits a count. Pack bytes become a header and a list of key and translation pairs; the code
 * that chooses the language moves those pairs into the shared state, and the lookups here only
 * read them. Formatting and counting both translate first and fill in arguments afterwards. Before
 * a language is chosen the state says "de", so lookups hand back their input.
 */
#include "app/services/zefPDFApp.I18n.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "app/services/zefPDFApp.I18nPseudo.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace zef::app::detail {

// Built on the first call, so code that runs during static initialisation can already use it.
// Callers get a reference to the one state and change it in place.
TzpLanguageState& LanguageState() {
  static TzpLanguageState s;
  return s;
}

std::string LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // A variable set to an empty string counts as unset: with LC_ALL="" and LANG="de_DE.UTF-8" the
    // result is "de_DE.UTF-8".
    if (v && *v) return v;
  }
  return {};
}

}  // namespace zef::app::detail

namespace {
using zef::app::detail::TzpLanguageState;
TzpLanguageState& State() { return zef::app::detail::LanguageState(); }
}  // namespace

bool ZpLoadLanguagePack(std::string_view ACode, TzpLanguage& ALang, std::string& AFallback,
                        std::vector<std::pair<std::string, std::string>>* ADict) {
  ALang = {};
  AFallback.clear();
  // ZpLanguageInit passes one list for the chosen pack, its fallback and English in turn, after
  // moving the strings out. Without clearing, the emptied pairs would stay in front of the new
  // ones, and a failed load would leave old entries behind.
  if (ADict) ADict->clear();
  TBytes bytes;
  if (!ZpLibraryRead(zlkLanguages, "LANG_" + UpperCase(ACode), bytes)) return false;
  return ZpParseLanguagePack(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ACode,
                             ALang, AFallback, ADict);
}

// A null ADict reads the header only, which is enough for listing languages or checking that a
// pack exists. A pack without a "messages" object still succeeds, with no entries.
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
  // Without a "locale" member the requested code stands in, so such a pack still passes the tag
  // comparison in PackExists.
  ALang.Tag = str("locale", ACode);
  ALang.Name = str("name", ACode);
  ALang.NativeName = str("nativeName", ALang.Name);
  AFallback = str("fallback", "");
  const TJsonValue* messages = json.Member("messages");
  if (ADict && messages && messages->IsObject()) {
    ADict->reserve(messages->Count());
    for (size_t i = 0; i < messages->Count(); ++i) {
      const TJsonValue& v = messages->Item(i);
      // An empty message is left out so that ZpTr goes on to the fallback or the German text
      // instead of showing a blank.
      if (v.IsString() && !v.AsString().empty()) ADict->emplace_back(messages->Name(i), v.AsString());
    }
  }
  return true;
}

std::string ZpLanguageCurrent() { return State().Current; }

namespace {
std::function<std::string(std::string_view)> GPseudo;  // tests: a made-up language
}  // namespace

std::string ZpTr(std::string_view text) {
  // Comes before the test for German, so the made-up language works even when no pack is loaded.
  if (GPseudo && !text.empty()) return GPseudo(text);
  const TzpLanguageState& s = State();
  if (s.Current == "de" || text.empty()) return std::string(text);
  const std::string key(text);
  // The key must match byte for byte, including case, blanks and placeholders. The chosen pack
  // wins over the fallback, and the German text is the last resort.
  if (auto it = s.Pack.find(key); it != s.Pack.end()) return it->second;
  if (auto it = s.Fallback.find(key); it != s.Fallback.end()) return it->second;
  return key;
}

std::vector<std::string> ZpTrSourcesStarting(std::string_view AText) {
  const TzpLanguageState& s = State();
  if (s.Current == "de" || AText.empty()) return {};
  const std::string text = UnicodeLowerCase(AText);
  std::vector<std::pair<size_t, std::string>> found;  // translation length, German text
  for (const auto* dict : {&s.Pack, &s.Fallback})
    for (const auto& [german, translated] : *dict) {
      if (translated.empty() || translated.size() > text.size()) continue;
      const std::string t = UnicodeLowerCase(translated);
      if (text.compare(0, t.size(), t) != 0) continue;
      // The end of the text counts as a blank. With the translation "Pages", the input "Pages: 3"
      // matches because ':' follows, while "Pagesize" fails on the 's'.
      const char next = t.size() < text.size() ? text[t.size()] : ' ';
      if (next != ' ' && next != ':' && next != '(' && next != ',' && next != '.' && next != '-') continue;
      found.emplace_back(t.size(), german);
    }
  // Longest first; the German text orders equal lengths so the result is the same on every run.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::string> r;
  // The pack and the fallback may both supply the same German text; keeping the first one keeps
  // its longest match.
  for (auto& f : found)
    if (std::find(r.begin(), r.end(), f.second) == r.end()) r.push_back(std::move(f.second));
  return r;
}

namespace {
// The run-time layer, the engines and the ribbon translate through the same packs.
[[maybe_unused]] const bool kRtlTranslationInstalled = (RtlSetTranslation(&ZpTr), true);
}  // namespace

std::string ZpTrFmt(std::string_view pattern, std::initializer_list<TFormatArg> args) {
  // The pattern is translated with its placeholders still in it, because that is the key the packs
  // hold; a filled-in text would not be found.
  return FormatV(ZpTr(pattern), std::vector<TFormatArg>(args));
}

std::string ZpTrFmt(std::string_view pattern, const std::vector<TFormatArg>& args) {
  return FormatV(ZpTr(pattern), args);
}

namespace zef::app::detail {
void ResetLanguageForTests() {
  // Also clears Chosen and ListBuilt, so the next ZpLanguageInit and ZpLanguages do their work
  // again. The made-up language is held separately and stays.
  State() = TzpLanguageState();
  // As at a fresh start: the standard dialogs speak German until a language is chosen.
  RtlSetUiLanguage("de");
}
void SetPseudoLanguageForTests(std::function<std::string(std::string_view)> ATranslate) {
  GPseudo = std::move(ATranslate);
}
}  // namespace zef::app::detail

namespace {
// The plural categories a language's integers fall into, in the order its forms are written.
enum TzpPluralRule { prOneOther, prZeroOneOther, prRepeatOne, prCzech, prPolish, prEastSlavic, prSerboCroatian,
                     prSlovenian, prLithuanian, prLatvian, prRomanian, prMaltese, prIrish, prGaelic, prWelsh,
                     prBreton };

// Codes are matched exactly and in lower case; an unlisted one takes the rule of one and the rest.
TzpPluralRule PluralRuleOf(std::string_view ALang) {
  static const std::unordered_map<std::string_view, TzpPluralRule> rules = {
      {"fr", prZeroOneOther}, {"pt", prZeroOneOther}, {"is", prRepeatOne},       {"mk", prRepeatOne},
      {"cs", prCzech},        {"sk", prCzech},        {"pl", prPolish},          {"ru", prEastSlavic},
      {"uk", prEastSlavic},   {"be", prEastSlavic},   {"hr", prSerboCroatian},   {"bs", prSerboCroatian},
      {"sr", prSerboCroatian}, {"cnr", prSerboCroatian}, {"sl", prSlovenian},    {"lt", prLithuanian},
      {"lv", prLatvian},      {"ro", prRomanian},     {"mt", prMaltese},         {"ga", prIrish},
      {"gd", prGaelic},       {"cy", prWelsh},        {"br", prBreton}};
  const auto it = rules.find(ALang);
  return it == rules.end() ? prOneOther : it->second;
}
}  // namespace

// Each number must stay one above the highest index ZpPluralIndex returns for the same rule, since
// ZpTrCount compares it with the number of forms in a translation.
int32_t ZpPluralCount(std::string_view ALang) {
  switch (PluralRuleOf(ALang)) {
    case prOneOther: case prZeroOneOther: case prRepeatOne: return 2;
    case prSlovenian: case prGaelic: return 4;
    case prMaltese: case prIrish: case prBreton: return 5;
    case prWelsh: return 6;
    default: return 3;
  }
}

int32_t ZpPluralIndex(std::string_view ALang, int64_t ACount) {
  const int64_t n = ACount < 0 ? -ACount : ACount;
  const int64_t n10 = n % 10, n100 = n % 100;
  // 12 to 14 end in 2 to 4 but do not take the "few" form: in Polish 22 gives index 1, while 12
  // and 112 give 2.
  const bool teen = n100 >= 12 && n100 <= 14;
  switch (PluralRuleOf(ALang)) {
    case prOneOther: return n == 1 ? 0 : 1;
    case prZeroOneOther: return n <= 1 ? 0 : 1;
    case prRepeatOne: return n10 == 1 && n100 != 11 ? 0 : 1;
    // Tests the whole number, not its last digit, so 22 gives index 2 here and not 1 as in Polish.
    case prCzech: return n == 1 ? 0 : n >= 2 && n <= 4 ? 1 : 2;
    case prPolish: return n == 1 ? 0 : n10 >= 2 && n10 <= 4 && !teen ? 1 : 2;
    case prEastSlavic:
    case prSerboCroatian: return n10 == 1 && n100 != 11 ? 0 : n10 >= 2 && n10 <= 4 && !teen ? 1 : 2;
    case prSlovenian: return n100 == 1 ? 0 : n100 == 2 ? 1 : n100 == 3 || n100 == 4 ? 2 : 3;
    case prLithuanian: {
      const bool tens = n100 >= 11 && n100 <= 19;
      return n10 == 1 && !tens ? 0 : n10 >= 2 && !tens ? 1 : 2;
    }
    // The first form is the one for zero: 0, 10, 11 and 20 give index 0, 21 gives 1 and 22 gives
    // 2.
    case prLatvian: return n10 == 0 || (n100 >= 11 && n100 <= 19) ? 0 : n10 == 1 && n100 != 11 ? 1 : 2;
    case prRomanian: return n == 1 ? 0 : n == 0 || (n100 >= 2 && n100 <= 19) ? 1 : 2;
    case prMaltese:
      return n == 1 ? 0 : n == 2 ? 1 : n == 0 || (n100 >= 3 && n100 <= 10) ? 2 : n100 >= 11 && n100 <= 19 ? 3 : 4;
    case prIrish: return n == 1 ? 0 : n == 2 ? 1 : n >= 3 && n <= 6 ? 2 : n >= 7 && n <= 10 ? 3 : 4;
    case prGaelic:
      return n == 1 || n == 11 ? 0 : n == 2 || n == 12 ? 1 : (n >= 3 && n <= 10) || (n >= 13 && n <= 19) ? 2 : 3;
    case prWelsh: return n == 0 ? 0 : n == 1 ? 1 : n == 2 ? 2 : n == 3 ? 3 : n == 6 ? 4 : 5;
    case prBreton: {
      const auto in = [&](int64_t v, std::initializer_list<int64_t> set) {
        return std::find(set.begin(), set.end(), v) != set.end();
      };
      // Numbers in the tens, seventies and nineties lose the "few" form: 23 gives index 2, but 73
      // gives 4.
      const bool decade = (n100 >= 10 && n100 <= 19) || (n100 >= 70 && n100 <= 79) || (n100 >= 90 && n100 <= 99);
      if (n10 == 1 && !in(n100, {11, 71, 91})) return 0;
      if (n10 == 2 && !in(n100, {12, 72, 92})) return 1;
      if (in(n10, {3, 4, 9}) && !decade) return 2;
      // Zero is divisible by a million too and has to be kept out, so that it reaches the last
      // form.
      if (n != 0 && n % 1000000 == 0) return 3;
      return 4;
    }
  }
  return 0;
}

std::string ZpTrCount(std::string_view AForms, int64_t ACount) {
  const std::string text = ZpTr(AForms);
  // The views point into the local translated text, which therefore has to live until the
  // formatting is done.
  std::vector<std::string_view> forms;
  for (size_t start = 0;;) {
    const size_t bar = text.find('|', start);
    forms.push_back(std::string_view(text).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Forms of another language (the German ones or a fallback's, where the pack lacks the text)
  // follow the rule of one and the rest.
  const std::string& lang = State().Current;
  // Under Polish, which has three forms, an untranslated "%d Seite|%d Seiten" yields two; the
  // German rule then picks index 1 for a count of 5, giving "5 Seiten".
  const bool own = static_cast<int32_t>(forms.size()) == ZpPluralCount(lang);
  const size_t index = static_cast<size_t>(own ? ZpPluralIndex(lang, ACount) : ZpPluralIndex("de", ACount));
  // The limit covers a text with too few forms: with no bar in it there is one form, and index 1
  // is brought down to 0.
  return FormatV(forms[std::min(index, forms.size() - 1)], {TFormatArg(ACount)});
}
