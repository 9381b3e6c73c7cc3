// Helpers shared by the tests: temporary folders, files, and external tools as oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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
  std::string Errors;  // standard error, only from RunProgramApart (Output then holds standard output)
  // What the program itself used (wait4): processor seconds and its peak resident set in KiB.
  double CpuSeconds = 0;
  int64_t PeakKb = 0;
};

// Runs a program with arguments (no shell) and collects its output.
TRunResult RunProgram(const std::vector<std::string>& argv);
// The same with standard error kept apart from standard output.
TRunResult RunProgramApart(const std::vector<std::string>& argv);
// True when the program is found on the PATH.
bool HaveProgram(const std::string& name);

// Oracle tools, fonts and fixtures from installed packages. A test whose needs are missing skips
// on a developer's machine; on CI (the variable CI set) it fails, so that a missing install step
// in scripts/install-deps turns CI red instead of green.
bool OnCi();
// The seed of a test that generates its cases: AFixed, so that every run checks the same cases.
// ZEF_TEST_SEED=<number> replays another seed; ZEF_TEST_SEED=random draws a fresh one for
// exploration, except on CI, which always keeps AFixed. Print the seed with any failure.
uint64_t TestSeed(uint64_t AFixed);
// The programs not on the PATH and the files that do not exist, comma-separated; empty when
// all are there.
std::string MissingPrograms(std::initializer_list<std::string_view> names);
std::string MissingFiles(std::initializer_list<std::string_view> paths);
// For an oracle that judges only part of a test: true when the program is there; when it is
// missing on CI a failure is recorded and the test goes on.
bool HaveOracle(const std::string& name);
// Debian's Python (/usr/bin/python3) can import the module.
bool HavePythonModule(const std::string& module);
// "python3 module NAME" when Debian's Python cannot import it, else empty.
std::string MissingPythonModule(const std::string& module);

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
TBytes ToBytes(const std::string& s);
std::string ToString(const TBytes& b);

// Builds a classic PDF file from object bodies: objects[i] becomes object i+1, with a
// correct cross-reference table and trailer (extra trailer entries may be given).
std::string MakePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");

// A PDF literal string "(...)" of the bytes, with parentheses and backslashes escaped.
std::string PdfLiteral(const std::string& text);

// Path of the built zefPDF program.
std::string ProgramPath();
// Path of a program built into the same folder as the running test program (a probe tool).
std::string SiblingProgram(const std::string& name);

// True when the program runs with AddressSanitizer's run-time (the checked pass). The test sources
// themselves are not instrumented there, so the compiler's macros cannot tell.
bool UnderAddressSanitizer();

// Processor seconds this process has used so far.
double CpuSeconds();

struct TChildPeak {
  bool Ok = false;       // the child ran AWork to its end
  std::string Text;      // what AWork returned
  int64_t PeakGrowth = 0;  // bytes the child's peak resident set grew beyond its start
};
// Runs AWork in a forked child whose peak resident set (getrusage) starts from its size at the
// fork, so a test measures the memory of one piece of work and not of the tests before it.
TChildPeak RunInChildMeasuringPeak(const std::function<std::string()>& AWork);

// Only a hang guard, never a measure of speed. A test of hostile input proves that its work is
// bounded by counting that work; this catches what a count cannot see, a loop that never ends.
// The guard lies far from any normal run: at least twenty times what the section takes under the
// sanitizer build on an eight-core machine, and never below 30 s, so a slow or busy machine never
// trips it. The default serves sections of up to 4.5 s there; a slower section names its own
// guard. Speed itself is measured by the benchmarks.
inline constexpr double kHangGuardSeconds = 90;
// Passes while the processor time since START (a CpuSeconds() reading) stays below the guard.
// With ZEF_HANG_GUARD_REPORT naming a file, every guarded section appends its time and test
// there, so the guard's distance from normal can be checked.
::testing::AssertionResult NoHang(double start, double guardSeconds = kHangGuardSeconds);

}  // namespace zef::test

// Skips (locally) or fails (on CI) the current test when what it needs is missing.
#define ZEF_REQUIRE_TOOLS(...) ZEF_REQUIRE_PRESENT_(::zef::test::MissingPrograms({__VA_ARGS__}))
#define ZEF_REQUIRE_FILES(...) ZEF_REQUIRE_PRESENT_(::zef::test::MissingFiles({__VA_ARGS__}))
// The same for a need that is neither a program nor a file (a tool built without a feature).
#define ZEF_REQUIRE(condition, what) ZEF_REQUIRE_PRESENT_((condition) ? std::string() : std::string(what))
#define ZEF_REQUIRE_PYTHON_MODULE(module) ZEF_REQUIRE_PRESENT_(::zef::test::MissingPythonModule(module))

#define ZEF_REQUIRE_PRESENT_(missing)                                                 \
  do {                                                                                \
    const std::string zef_missing_ = (missing);                                       \
    if (!zef_missing_.empty()) {                                                      \
      if (::zef::test::OnCi()) FAIL() << zef_missing_ << " missing on CI (install-deps)"; \
      GTEST_SKIP() << zef_missing_ << " missing";                                     \
    }                                                                                 \
  } while (0)
