// The user's number format for texts shown to the user; the process locale stays as it is.
#pragma once

#include <string>

// The decimal separator of the user's LC_NUMERIC locale (LC_ALL, then LC_NUMERIC, then
// LANG); "." when none is set or the locale is not installed.
std::string OsDecimalSeparator();
// The thousands separator of the same locale (UTF-8, may be several bytes); "." when the
// locale names none (C, POSIX) or none is set.
std::string OsThousandsSeparator();
