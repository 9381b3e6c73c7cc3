// The user's number format for texts shown to the user; the process locale stays as it is.
#pragma once

#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

// The decimal separator of the user's LC_NUMERIC locale (LC_ALL, then LC_NUMERIC, then
// LANG); "." when none is set or the locale is not installed.
std::string OsDecimalSeparator();
// The thousands separator of the same locale (UTF-8, may be several bytes); "." when the
// locale names none (C, POSIX) or none is set.
std::string OsThousandsSeparator();

// Built-in number and date settings for the user's locale (LC_ALL, then LC_NUMERIC or
// LC_TIME, then LANG): German for "de…", English otherwise; the installed locales are not
// consulted, so the result is the same on every machine.
TFormatSettings OsFormatSettings();
