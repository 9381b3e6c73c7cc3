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
