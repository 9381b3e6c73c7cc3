// Helpers shared by the tests: temporary folders, files, and external tools as oracles.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// A fresh private folder below the system's temporary folder, removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

struct TRunResult {
  int ExitCode = -1;
  std::string Output;  // standard output and standard error together
};

// Runs a program with arguments (no shell) and collects its output.
TRunResult RunProgram(const std::vector<std::string>& argv);
// True when the program is found on the PATH.
bool HaveProgram(const std::string& name);

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
TBytes ToBytes(const std::string& s);
std::string ToString(const TBytes& b);

// Builds a classic PDF file from object bodies: objects[i] becomes object i+1, with a
// correct cross-reference table and trailer (extra trailer entries may be given).
std::string MakePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");

// Path of the built zefPDF program.
std::string ProgramPath();

}  // namespace zef::test
