#include "app/services/zefPDFApp.I18n.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "app/services/zefPDFApp.I18nPseudo.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace zef::app::detail {

TzpLanguageState& LanguageState() {
  static TzpLanguageState s;
  return s;
}

std::string LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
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

std::string ZpLanguageCurrent() { return State().Current; }

namespace {
std::function<std::string(std::string_view)> GPseudo;  // tests: a made-up language
}  // namespace

std::string ZpTr(std::string_view text) {
  if (GPseudo && !text.empty()) return GPseudo(text);
  const TzpLanguageState& s = State();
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
  State() = TzpLanguageState();
  // As at a fresh start: the standard dialogs speak German until a language is chosen.
  RtlSetUiLanguage("de");
}
void SetPseudoLanguageForTests(std::function<std::string(std::string_view)> ATranslate) {
  GPseudo = std::move(ATranslate);
}
}  // namespace zef::app::detail
