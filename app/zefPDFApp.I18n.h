// Translation of the German user-interface texts. Without a chosen language (the
// command-line mode) every text is returned as it stands.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// The translation of a German source text; the text itself when none is known.
std::string ZpTr(std::string_view text);
// ZpTr(pattern) filled with the arguments. A pattern that does not fit its arguments
// raises EConvertError; a pattern never reads past its arguments.
std::string ZpTrFmt(std::string_view pattern, std::initializer_list<TFormatArg> args);
std::string ZpTrFmt(std::string_view pattern, const std::vector<TFormatArg>& args);
