// The user's number format for texts shown to the user; the process locale stays as it is.
#pragma once

#include <string>

// The decimal separator of the user's LC_NUMERIC locale (LC_ALL, then LC_NUMERIC, then
// LANG); "." when none is set or the locale is not installed.
std::string OsDecimalSeparator();
