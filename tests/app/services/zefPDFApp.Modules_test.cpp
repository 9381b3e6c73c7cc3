/*
 * Checks the two resource libraries from two sides. The fixture tests go through the program's
 * lookup, which keeps its result for the process, so a reset naming the program folder has to come
 * before a lookup that should see changed files. The remaining tests bypass that lookup and
 * examine the built files directly, with nm, Python and dlopen, to pin down the exported C
 * interface.
 */
#include "app/services/zefPDFApp.Modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

namespace zefPDFApp_Modules_test {

namespace {

namespace fs = std::filesystem;
using zef::app::detail::ResetLibrariesForTests;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

const std::string kBuild = std::string(ZEF_BINARY_DIR) + "/";
const std::string kLanguages = kBuild + "libzefPDFLanguages.so";
const std::string kResources = kBuild + "libzefPDFResources.so";

class Libraries : public ::testing::Test {
 protected:
  // The reset names the folder the search starts from. It is repeated after the test because
  // SearchOrderAndRefusals leaves the lookup pointing into its temporary folder.
  void SetUp() override { ResetLibrariesForTests(kBuild); }
  void TearDown() override { ResetLibrariesForTests(kBuild); }
};

TEST_F(Libraries, ReadsBothLibrariesAsTheProgramDoes) {
  const auto langs = ZpLibraryNames(zlkLanguages);
  ASSERT_EQ(langs.size(), 135u);
  EXPECT_EQ(langs[0], "LANG_BE");
  EXPECT_EQ(langs[45], "CHAT_BE");
  EXPECT_EQ(langs[134], "HELP_UK");
  const auto res = ZpLibraryNames(zlkResources);
  ASSERT_EQ(res.size(), 101u);
  EXPECT_EQ(res[0], "STYLE_HELL");
  EXPECT_EQ(res[10], "LEGAL_AGB_DE");
  EXPECT_EQ(res[11], "LEGAL_AGB_EN");
  EXPECT_EQ(res[100], "LEGAL_INFO");
  EXPECT_EQ(ZpLibraryFile(zlkLanguages), kLanguages);
  EXPECT_EQ(ZpLibraryProbe(zlkLanguages), kLanguages + "; ");

  // Two stale bytes show that a failed read empties the caller's buffer instead of leaving old
  // data in it.
  TBytes b{1, 2};
  EXPECT_FALSE(ZpLibraryRead(zlkLanguages, "LANG_XX", b));
  EXPECT_TRUE(b.empty());
  ASSERT_TRUE(ZpLibraryRead(zlkLanguages, "lang_en", b));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 10), "{\"schema\":");
  EXPECT_EQ(ZpResourceText("NOTICES").substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ZpResourceText("LOGO_SVG").substr(0, 4), "<svg");
  ASSERT_TRUE(ZpLibraryRead(zlkResources, "LOGO_PNG", b));
  // PNG signature and a 512 × 512 header.
  ASSERT_GT(b.size(), 24u);
  EXPECT_EQ(b[1], 'P');
  // The width follows 8 signature bytes, 4 length bytes and the letters IHDR, so it starts at 16;
  // big-endian 0, 0, 2, 0 gives 2 << 8 = 512.
  EXPECT_EQ((b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19]), 512);
}

TEST_F(Libraries, SearchOrderAndRefusals) {
  TTempDir dir;
  const std::string bin = dir.File("bin") + "/", fallback = dir.File("lib/zefpdf") + "/";
  fs::create_directories(bin);
  fs::create_directories(fallback);
  // Only in the fallback folder: both candidates in the probe text.
  fs::copy_file(kLanguages, fallback + "libzefPDFLanguages.so");
  ResetLibrariesForTests(bin);
  // The path comes back with its ".." unresolved, so it is compared in that spelling and not with
  // the variable fallback.
  EXPECT_EQ(ZpLibraryFile(zlkLanguages), bin + "../lib/zefpdf/libzefPDFLanguages.so");
  EXPECT_EQ(ZpLibraryProbe(zlkLanguages),
            bin + "libzefPDFLanguages.so; " + bin + "../lib/zefpdf/libzefPDFLanguages.so; ");
  // Beside the program wins and the later folder is not tried.
  fs::copy_file(kLanguages, bin + "libzefPDFLanguages.so");
  ResetLibrariesForTests(bin);
  EXPECT_EQ(ZpLibraryProbe(zlkLanguages), bin + "libzefPDFLanguages.so; ");
  // Not a library at all.
  WriteText(bin + "libzefPDFResources.so", "kein ELF");
  ResetLibrariesForTests(bin);
  EXPECT_EQ(ZpLibraryFile(zlkResources), "");
  const std::string probe = ZpLibraryProbe(zlkResources);
  EXPECT_TRUE(EndsStr("nicht ladbar", probe)) << probe;
  EXPECT_TRUE(ZpLibraryNames(zlkResources).empty());
  EXPECT_EQ(ZpLibraryProbe(zlkResources), probe);  // tried once only
  // A later interface version.
  fs::remove(bin + "libzefPDFResources.so");
  // copy_file without options refuses an existing target, hence the removal first.
  fs::copy_file(ZEF_ABI2_LIBRARY, bin + "libzefPDFResources.so");
  ResetLibrariesForTests(bin);
  EXPECT_EQ(ZpResourceText("NOTICES"), "");
  EXPECT_TRUE(EndsStr("ABI falsch", ZpLibraryProbe(zlkResources))) << ZpLibraryProbe(zlkResources);
  // Nothing at all.
  ResetLibrariesForTests(dir.File("leer") + "/");
  // This folder is never created, so both candidates miss, and the probe text still lists them in
  // search order.
  TBytes b;
  EXPECT_FALSE(ZpLibraryRead(zlkLanguages, "LANG_EN", b));
  EXPECT_EQ(ZpLibraryProbe(zlkLanguages), dir.File("leer") + "/libzefPDFLanguages.so; " + dir.File("leer") +
                                              "/../lib/zefpdf/libzefPDFLanguages.so; ");
}

TEST(ResourceLibrary, ExportsExactlySixFunctions) {
  ZEF_REQUIRE_TOOLS("nm");
  for (const std::string& lib : {kLanguages, kResources}) {
    auto r = RunProgram({"nm", "-D", "--defined-only", lib});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> names;
    std::istringstream in(r.Output);
    for (std::string line; std::getline(in, line);) {
      // A line such as "0000000000001139 T zplib_abi" ends in the name; T marks a global symbol in
      // the code section, and other kinds are not collected.
      const auto sp = line.rfind(' ');
      if (line.find(" T ") != std::string::npos) names.push_back(line.substr(sp + 1));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zplib_abi", "zplib_count", "zplib_kind", "zplib_name", "zplib_read",
                                               "zplib_size"}))
        << r.Output;
  }
}

// Python loading a sanitizer-built library needs the sanitizer's run-time first in line: the
// checked build preloads the one this test runs with (and leaves Python's own leaks alone).
std::vector<std::string> PythonCommand() {
  std::vector<std::string> cmd;
  Dl_info info{};
  // The symbol is found only when a sanitizer run-time is in this process, and dladdr then names
  // the file holding it. Otherwise cmd stays empty and Python starts without env.
  if (void* sym = dlsym(RTLD_DEFAULT, "__asan_init"); sym && dladdr(sym, &info) && info.dli_fname)
    cmd = {"env", std::string("LD_PRELOAD=") + info.dli_fname, "ASAN_OPTIONS=detect_leaks=0"};
  cmd.push_back("/usr/bin/python3");
  return cmd;
}

TEST(ResourceLibrary, CopyRuleThroughCtypes) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const std::string probe = ZEF_SOURCE_DIR "/tests/app/zplib_probe.py";
  for (const auto& [lib, kind, count, name] : {std::tuple{kLanguages, "languages", "135", "LANG_BE"},
                                               std::tuple{kResources, "resources", "101", "STYLE_HELL"}}) {
    std::vector<std::string> cmd = PythonCommand();
    cmd.insert(cmd.end(), {probe, lib, kind, count, name});
    EXPECT_EQ(RunProgram(cmd).Output, "ok\n") << kind;
  }
}

TEST(ResourceLibrary, NameCapacityZeroAndOne) {
  void* h = dlopen(kLanguages.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr);
  // dlsym checks no types, so this signature has to be kept in step with the library by hand.
  auto name = reinterpret_cast<int32_t (*)(int32_t, char16_t*, int32_t)>(dlsym(h, "zplib_name"));
  ASSERT_NE(name, nullptr);
  char16_t buf[2] = {u'x', u'x'};
  EXPECT_EQ(name(0, buf, 0), 8);  // "LANG_BE" + 1
  EXPECT_EQ(buf[0], u'x');
  // Capacity 1 has room for the terminator alone. The result is still the full size needed, and
  // the untouched second x shows that nothing is written past the capacity.
  EXPECT_EQ(name(0, buf, 1), 8);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], u'x');
  EXPECT_EQ(name(0, nullptr, 100), 8);
  dlclose(h);
}

}  // namespace

}  // namespace zefPDFApp_Modules_test
