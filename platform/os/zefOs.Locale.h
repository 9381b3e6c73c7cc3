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

// Number, date and currency settings of the user's locale: the built-in German record for
// "de…" (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG); for every other language the C
// library's data of LC_TIME, LC_NUMERIC and LC_MONETARY, each category by its own variable;
// US settings where a locale is not installed.
TFormatSettings OsFormatSettings();
