// The glyph table: keys and their letter case, the name list, a failed build, and every drawing
// judged by xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.GlyphData.h"

using namespace zef::ribbon::detail;

namespace {

// The middle part of a key, between the ZRSVG_ prefix and the double underscore. AllKeys probes
// these four and nothing else, so the key totals in the tests below cover just them.
const char* const kCollections[] = {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"};

std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  ZefRibbonGlyphNames(&names);
  return names;
}

// Every key of the table: each name in each collection, with the spellings the collections use.
std::vector<std::string> AllKeys() {
  // A set, because a name that is already in lower case gives the same key for both spellings:
  // zoom_in is probed twice per collection but must count once, while Save and save are two
  // separate probes.
  std::set<std::string> keys;
  const std::vector<std::string> names = AllNames();
  for (const char* c : kCollections)
    for (const std::string& n : names)
      for (const std::string& spelling : {n, LowerCase(n)}) {
        const std::string k = std::string("ZRSVG_") + c + "__" + spelling;
        // An empty text means that the table has no such key, so the lookup doubles as the
        // existence test.
        if (!ZefRibbonGlyphSvg(k).empty()) keys.insert(k);
      }
  return {keys.begin(), keys.end()};
}

// Serves as a build hook that makes the table build fail. The first call registers a new key; the
// second repeats it, which the table rejects with an exception, so the failure comes when an entry
// has already been added.
void Duplicate() {
  ZefRibbonRegisterGlyph("ZRSVG_Test__x", "x", "<svg/>");
  ZefRibbonRegisterGlyph("ZRSVG_Test__x", "x", "<svg/>");
}

}  // namespace

TEST(GlyphTable, EmptyKeyBuildsNothing) {
  // The table is shared by the whole process. Without the reset, a build caused by an earlier test
  // would make the GlyphTableBuilt checks fail.
  ResetGlyphTable();
  EXPECT_EQ(ZefRibbonGlyphSvg(""), "");
  EXPECT_FALSE(GlyphTableBuilt());
  ZefRibbonGlyphNames(nullptr);
  EXPECT_FALSE(GlyphTableBuilt());
}

TEST(GlyphTable, KeysKeepTheirLetterCase) {
  // The collections spell the same name differently: mail_add is found in RibbonIconsWhite and
  // MAIL_ADD in RibbonIconsColor, and swapping the two finds nothing. The lookup must therefore
  // not fold case.
  struct TCase {
    const char* Key;
    bool Found;
  } cases[] = {
      {"ZRSVG_RibbonIconsColor__document_pdf", true},  {"ZRSVG_RibbonIconsColor__DOCUMENT_PDF", false},
      {"ZRSVG_RibbonIconsColor__MAIL_ADD", true},      {"ZRSVG_RibbonIconsWhite__mail_add", true},
      {"ZRSVG_RibbonIconsColor__mail_add", false},     {"ZRSVG_RibbonIconsWhite__MAIL_ADD", false},
      {"ZRSVG_QuickAccessWhite__Save", true},          {"ZRSVG_QuickAccessColor__ARROW_HOOK_UP_LEFT", true},
      {"ZRSVG_OtherIcons__document_pdf", false},       {"ZRSVG_RibbonIconsColor__mail_rewind", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(!ZefRibbonGlyphSvg(c.Key).empty(), c.Found) << c.Key;
  const std::string pdf = ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__document_pdf");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(pdf.rfind("<svg ", 0), 0u);
  EXPECT_NE(pdf.find("viewBox=\"0 0 24 24\""), std::string::npos);
}

TEST(GlyphTable, NameListKeepsTheFirstSpellingOnce) {
  const std::vector<std::string> names = AllNames();
  EXPECT_EQ(names.size(), 3074u);
  for (const char* n : {"ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save", "MAIL_ADD", "zoom_in", "color_swatch"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // MAIL_ADD and mail_add both occur in keys, but the list holds one entry for names that differ
  // only in case, here the upper-case one.
  for (const char* n : {"arrow_hook_up_left", "mail_add", "save"})
    EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
  // Checked with the table's own comparison, because the list mixes upper-case and lower-case
  // names and plain byte order would put capitals first.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), GlyphNameLess));
  // The caller's entries stay.
  std::vector<std::string> list{"mine"};
  ZefRibbonGlyphNames(&list);
  // The one entry of the caller plus the 3074 names, which are appended behind it.
  ASSERT_EQ(list.size(), 3075u);
  EXPECT_EQ(list[0], "mine");
}

TEST(GlyphTable, FailedBuildLeavesNothingBehind) {
  ResetGlyphTable();
  // The hook acts during a build, so the reset has to come first; the lookup that follows then
  // triggers the build and receives its exception.
  SetGlyphTableBuildHook(&Duplicate);
  EXPECT_THROW(ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in"), Exception);
  EXPECT_FALSE(GlyphTableBuilt());
  // With the hook gone the next lookup builds again and succeeds, so one failure does not block
  // the table for good. The key from the hook must be missing afterwards, which shows that the
  // half-filled table was dropped.
  SetGlyphTableBuildHook(nullptr);
  EXPECT_FALSE(ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in").empty());
  EXPECT_TRUE(ZefRibbonGlyphSvg("ZRSVG_Test__x").empty());
}

// 6154 keys; every drawing well-formed, with its view box at 0 0 and equal to width and height.
TEST(GlyphTable, EveryDrawingIsWellFormed) {
  ZEF_REQUIRE_TOOLS("xmllint");
  const std::vector<std::string> keys = AllKeys();
  ASSERT_EQ(keys.size(), 6154u);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zef_glyphs_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Groups 1 and 2 are width and height, groups 3 and 4 the size in the view box. The pattern also
  // demands this order of attributes and an origin of 0 0.
  const std::regex root(R"~(<svg\b[^>]*\swidth="([0-9.]+)"[^>]*\sheight="([0-9.]+)"[^>]*\sviewBox="0 0 ([0-9.]+) ([0-9.]+)")~");
  std::map<std::string, int> sizes;
  std::string list;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string svg = ZefRibbonGlyphSvg(keys[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, root)) << keys[i];
    EXPECT_EQ(m[1], m[3]) << keys[i];
    EXPECT_EQ(m[2], m[4]) << keys[i];
    ++sizes[m[3].str() + "x" + m[4].str()];
    const std::filesystem::path f = dir / (std::to_string(i) + ".svg");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before xmllint reads it.
    std::ofstream(f) << svg;
    list += f.string() + "\n";
  }
  std::ofstream(dir / "files") << list;
  // The paths go through xargs, which splits them over several xmllint runs where one command line
  // would be too long, and returns non-zero if one of them fails.
  const int rc = std::system(("xargs xmllint --noout < " + (dir / "files").string() + " > " + (dir / "log").string() +
                              " 2>&1").c_str());
  std::ifstream log(dir / "log");
  const std::string errors((std::istreambuf_iterator<char>(log)), {});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0) << errors.substr(0, 2000);
  // Our artwork's view boxes: mostly 24, the icons the package draws at 20 only, the light
  // drawings of the thin icons at 32, and mail_rewind wider than high.
  EXPECT_EQ(sizes["25x24"], 2);
  EXPECT_GT(sizes["24x24"], 5000);
  // The four sizes must account for all keys: a drawing of a fifth size would leave the sum below
  // 6154.
  EXPECT_EQ(sizes["24x24"] + sizes["20x20"] + sizes["32x32"] + sizes["25x24"], 6154);
}

// Without the fetched artwork the generator stops the build and names the script that fetches it.
TEST(GlyphTable, GeneratorWithoutArtworkNamesInstallDeps) {
  const auto out = std::filesystem::temp_directory_path() / ("zef_glyph_gen_" + std::to_string(getpid()));
  const zef::test::TRunResult r =
      zef::test::RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/scripts/gen/gen_glyphs.py",
                             "--source-root", ZEF_SOURCE_DIR, "--out-dir", out.string(), "--icons", "/nonexistent"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Output.find("scripts/install-deps"), std::string::npos) << r.Output;
  // The failed run must not leave an output that a later build step could take for a finished one.
  EXPECT_FALSE(std::filesystem::exists(out / "glyphs.S"));
  std::filesystem::remove_all(out);
}
