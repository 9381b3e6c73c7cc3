// Texts that the run-time layer, the engines and the user-interface controls below the
// application show to the user are German as written; the application installs its
// translation here, so that they follow the chosen language. Without one they stay German.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

using TRtlTranslation = std::string (*)(std::string_view AText);

// nullptr removes the translation. Safe on any thread.
void RtlSetTranslation(TRtlTranslation ATranslate);
std::string RtlTr(std::string_view AText);
// The translated pattern formatted with the arguments.
std::string RtlTrFmt(std::string_view APattern, std::initializer_list<TFormatArg> AArgs);
// Marks a German text of a table or a helper for the language packs and returns it unchanged;
// it is translated where it is shown (RtlTr of the stored text).
constexpr const char* RtlTrMark(const char* AText) { return AText; }

// The language of the user interface as its lower-case primary tag ("de" until one is chosen).
// The application chooses it; the window layer listens, so that the standard dialogs follow.
// The command line needs no window layer for that. Main thread only.
using TRtlUiLanguageListener = void (*)();
void RtlSetUiLanguage(std::string_view ATag);
const std::string& RtlUiLanguage();
void RtlSetUiLanguageListener(TRtlUiLanguageListener AListener);
