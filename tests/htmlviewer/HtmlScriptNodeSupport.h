// Helpers of the interpreter's comparisons with node: the folder of the scripts and corpora,
// text split into lines, and a committed list of intended differences.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test::html {

inline const std::string kScriptNodeFolder = std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/";

inline std::vector<std::string> ScriptLines(const std::string& AText) {
  std::vector<std::string> out;
  std::stringstream in(AText);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A JSON string literal; control characters become \u escapes.
inline std::string ScriptJsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Lines of "key, a tab, the reason"; "#" starts a comment line.
inline std::map<std::string, std::string> ReadScriptNodeDifferences(const std::string& AFile) {
  std::map<std::string, std::string> out;
  for (const std::string& line : ScriptLines(zef::test::ReadText(kScriptNodeFolder + AFile))) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

}  // namespace zef::test::html
