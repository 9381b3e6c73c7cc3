/*
 * Keeps a replaceable translation function and the user-interface language as process-wide state.
 * Text passes through the function before it is returned or formatted, and a changed language tag
 * calls the one registered listener.
 */
#include "platform/rtl/zefRtl.Translate.h"

#include <atomic>
#include <cctype>
#include <vector>

namespace {
std::atomic<TRtlTranslation> GTranslate{nullptr};
}  // namespace

void RtlSetTranslation(TRtlTranslation ATranslate) { GTranslate.store(ATranslate); }

std::string RtlTr(std::string_view AText) {
  // Read once, so that a concurrent removal cannot fall between the null test and the call.
  const TRtlTranslation translate = GTranslate.load();
  return translate ? translate(AText) : std::string(AText);
}

std::string RtlTrFmt(std::string_view APattern, std::initializer_list<TFormatArg> AArgs) {
  return FormatV(RtlTr(APattern), std::vector<TFormatArg>(AArgs));
}

namespace {
std::string GUiLanguage = "de";
TRtlUiLanguageListener GUiListener = nullptr;
}  // namespace

void RtlSetUiLanguage(std::string_view ATag) {
  std::string tag(ATag.substr(0, ATag.find_first_of("-_")));
  for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tag == GUiLanguage) return;
  // Stored before the listener runs, so that RtlUiLanguage already gives it the new tag.
  GUiLanguage = std::move(tag);
  if (GUiListener) GUiListener();
}

const std::string& RtlUiLanguage() { return GUiLanguage; }

void RtlSetUiLanguageListener(TRtlUiLanguageListener AListener) { GUiListener = AListener; }
