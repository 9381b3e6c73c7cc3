// What reading one file of a batch repaired, kept per file so that a command can say it beside
// its report, in the order of its files.
#pragma once

#include <string>
#include <vector>

struct TpdfWarning;

struct TzpReadWarnings {
  std::string File;
  std::vector<TpdfWarning> Records;
};
