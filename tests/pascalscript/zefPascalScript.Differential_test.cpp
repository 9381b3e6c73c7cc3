// Runs the corpus programs through Free Pascal (with the unit in ../fpc that sets the
// German settings) and through our engine and compares
// their output line by line; differences we intend are listed in the corpus folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/TestSupport.h"
#include "pascalscript/zefPascalScript.Engine.h"
#include "platform/rtl/zefRtl.Unicode.h"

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

}  // namespace

TEST(PsDifferential, CorpusMatchesFreePascal) {
  ZEF_REQUIRE_TOOLS("fpc");
  const fs::path corpus = fs::path(ZEF_SOURCE_DIR) / "tests/pascalscript/corpus";
  const fs::path work = fs::path(ZEF_BINARY_DIR) / "pascalscript-fpc";
  fs::create_directories(work);
  std::vector<std::vector<std::string>> intended;
  for (const std::string& l : Lines(ReadText(corpus / "intended-differences.txt"))) {
    if (l.empty() || l[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(l);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (f.size() >= 3) intended.push_back(f);
  }
  // Programs FPC itself cannot take as they stand.
  const std::vector<std::string> skipped = {"conversions", "strings"};
  for (const std::string name : {"control_flow", "dates", "exceptions", "formatting", "integers", "records_arrays"}) {
    SCOPED_TRACE(name);
    const fs::path src = corpus / (name + ".pas");
    const fs::path exe = work / name;
    std::string cmd = "fpc -Mdelphiunicode -FcUTF8 -Fu'" + (corpus.parent_path() / "fpc").string() + "' -FU'" + work.string() + "' -o'" +
                      exe.string() + "' '" + src.string() + "' > '" + work.string() + "/" + name + ".log' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(work / (name + ".log"));
    ASSERT_EQ(std::system(("'" + exe.string() + "' > '" + exe.string() + ".out' 2>&1").c_str()), 0);
    std::vector<std::string> theirs = Lines(ReadText(exe.string() + ".out"));
    std::vector<std::string> ours = OurOutput(ReadText(src));
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] == theirs[i]) continue;
      bool listed = false;
      for (const auto& d : intended) listed = listed || (d[0] == name && d[1] == ours[i] && d[2] == theirs[i]);
      EXPECT_TRUE(listed) << "line " << i + 1 << ": ours \"" << ours[i] << "\", FPC \"" << theirs[i] << "\"";
    }
  }
}
