// Runs the corpus programs, compiled by Free Pascal at build time with the unit in ../fpc
// that sets the German settings, and our engine on the same sources and compares their
// output line by line; differences we intend are listed in the corpus folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/TestSupport.h"
#include "pascalscript/zefPascalScript.Engine.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestPaths.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

std::vector<std::string> OurOutput(const std::string& source) {
  TzefPascalScript e;
  e.SetScriptText(Utf8ToUtf16(source));
  bool ok = e.Run();
  std::vector<std::string> out;
  for (const auto& l : e.Output) out.push_back(Utf16ToUtf8(l));
  if (!ok) out.push_back("!" + e.LastError().FullMessage);
  return out;
}

std::vector<std::vector<std::string>> IntendedDifferences(const fs::path& corpus) {
  std::vector<std::vector<std::string>> intended;
  for (const std::string& l : Lines(ReadText(corpus / "intended-differences.txt"))) {
    if (l.empty() || l[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(l);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (f.size() >= 3) intended.push_back(f);
  }
  return intended;
}

// Runs the program Free Pascal compiled at build time and our engine on its source.
void CompareProgram(const std::string& name, const fs::path& src, const std::vector<std::vector<std::string>>& intended) {
  SCOPED_TRACE(name);
  const fs::path exe = fs::path(ZEF_BINARY_DIR) / "pascalscript-fpc" / name;
  ZEF_REQUIRE_FILES(exe.string());
  const std::string out = exe.string() + ".out";
  ASSERT_EQ(std::system(("'" + exe.string() + "' > '" + out + "' 2>&1").c_str()), 0);
  const std::vector<std::string> theirs = Lines(ReadText(out));
  const std::vector<std::string> ours = OurOutput(ReadText(src));
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    bool listed = false;
    for (const auto& d : intended) listed = listed || (d[0] == name && d[1] == ours[i] && d[2] == theirs[i]);
    EXPECT_TRUE(listed) << "line " << i + 1 << ": ours \"" << ours[i] << "\", FPC \"" << theirs[i] << "\"";
  }
}

}  // namespace

TEST(PsDifferential, CorpusMatchesFreePascal) {
  ZEF_REQUIRE_TOOLS("fpc");
  const fs::path corpus = fs::path(ZEF_SOURCE_DIR) / "tests/pascalscript/corpus";
  const auto intended = IntendedDifferences(corpus);
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.path().extension() == ".pas") CompareProgram(entry.path().stem().string(), entry.path(), intended);
}

// Seeded programs of a few hundred Int64, string and record statements each (more seeds by
// hand with tests/tools/ps_compare_generated).
TEST(PsDifferential, GeneratedProgramsMatchFreePascal) {
  ZEF_REQUIRE_TOOLS("fpc");
  const fs::path dir = fs::path(ZEF_BINARY_DIR) / "pascalscript-fpc";
  for (const char* kind : {"int", "str", "rec"}) {
    const std::string name = std::string("generated_") + kind;
    CompareProgram(name, dir / (name + ".pas"), {});
  }
}
