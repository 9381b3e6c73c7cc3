// A locale with a German number format, for tests of texts in the user's number format.
#pragma once

#include <filesystem>
#include <string>

#include "tests/common/TestSupport.h"

namespace zef::test {

// Builds the locale "de_XX" below the folder (use it through LOCPATH), holding only a German
// number format (decimal comma, thousands point); what is missing when localedef could not
// make it, else "".
inline std::string MakeDecimalCommaLocale(const std::string& folder) {
  // -c writes the locale without the other categories.
  WriteText(folder + "/komma.src",
            "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
            "grouping 3;3\nEND LC_NUMERIC\n");
  TRunResult made =
      RunProgram({"localedef", "-c", "-i", folder + "/komma.src", "-f", "ANSI_X3.4-1968", folder + "/de_XX"});
  if (std::filesystem::exists(folder + "/de_XX/LC_NUMERIC")) return {};
  return "a locale from localedef (" + made.Output + ")";
}

}  // namespace zef::test
