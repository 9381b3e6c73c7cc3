// Helpers for the public-key toolkit tests: hex text and openssl as the independent judge.
#pragma once

#include <string>
#include <vector>

#include "tests/pdf/ToolOracle.h"

namespace zef::test {

inline TBytes Unhex(const std::string& AHex) {
  TBytes r;
  std::string h;
  for (char c : AHex)
    if (c != ' ' && c != ':' && c != '\n') h += c;
  for (size_t i = 0; i + 1 < h.size(); i += 2) r.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return r;
}

inline std::string Hex(const TBytes& AData) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : AData) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

inline void WriteBytes(const std::string& APath, const TBytes& AData) { WriteAllBytes(APath, AData); }
inline TBytes ReadBytes(const std::string& APath) { return ReadAllBytes(APath); }

// Runs openssl with the arguments; the test fails with openssl's output when it does.
inline std::string Openssl(const std::vector<std::string>& AArgs) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  const TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.Output;
}

}  // namespace zef::test
