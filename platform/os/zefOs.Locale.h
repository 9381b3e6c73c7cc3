// The user's number format for texts shown to the user; the process locale stays as it is.
#pragma once

#include <string>
#include <string_view>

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

// An exact decimal ("-11900.50", digits with an optional point) as the user reads amounts: the
// integer digits grouped by threes with AFormat's separator (a blank one as a no-break space),
// the decimal separator of AFormat. AMinGrouping 2 leaves four-digit numbers ungrouped, as
// Spanish and Polish write them. Text that is no such decimal comes back as it is.
std::string OsGroupDecimal(std::string_view AExact, const TFormatSettings& AFormat, int AMinGrouping = 1);
// The same in the user's locale (OsFormatSettings, and the grouping its language uses).
std::string OsFormatDecimal(std::string_view AExact);
