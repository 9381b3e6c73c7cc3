// The brand fonts: where they are looked for, and what registering them changes. Registration
// changes the font of the whole process for good, so one test does it, in a process of its own.
#include "ui/ribbon/zefRibbon.BrandFonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

#include <cstdlib>
#include <filesystem>

#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;
namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"ZefwerkSans-Regular.ttf", "ZefwerkSans-Italic.ttf", "ZefwerkSans-Bold.ttf",
                              "ZefwerkSans-BoldItalic.ttf"};

void CopyFonts(const fs::path& ATo, bool ABold = true) {
  fs::create_directories(ATo);
  for (const char* f : kFiles)
    if (ABold || std::string(f) != "ZefwerkSans-Bold.ttf")
      fs::copy_file(fs::path(ZEF_BRAND_FONT_DIR) / f, ATo / f, fs::copy_options::overwrite_existing);
}

}  // namespace

TEST(RibbonBrandFonts, FolderCases) {
  ZEF_REQUIRE_FILES(std::string(ZEF_BRAND_FONT_DIR) + "/ZefwerkSans-Regular.ttf");
  TTempDir tmp;
  const fs::path root(tmp.Path());
  // Beside the program.
  CopyFonts(root / "a" / "bin" / "Fonts" / "ZefwerkSans");
  EXPECT_EQ(ZefRibbonFindBrandFontDirectory((root / "a" / "bin").string()), (root / "a/bin/Fonts/ZefwerkSans").string());
  // Only in the installed tree's share folder: found as a full path without "..".
  CopyFonts(root / "b" / "share" / "zefpdf" / "Fonts" / "ZefwerkSans");
  fs::create_directories(root / "b" / "bin");
  EXPECT_EQ(ZefRibbonFindBrandFontDirectory((root / "b" / "bin").string() + "/"),
            (root / "b/share/zefpdf/Fonts/ZefwerkSans").string());
  // Regular present, Bold missing in the first folder: the second is not tried; the base itself.
  CopyFonts(root / "c" / "bin" / "Fonts" / "ZefwerkSans", false);
  CopyFonts(root / "c" / "share" / "zefpdf" / "Fonts" / "ZefwerkSans");
  EXPECT_EQ(ZefRibbonFindBrandFontDirectory((root / "c" / "bin").string()), (root / "c/bin").string());
  // Blanks and control characters around the base are no base at all: the program's folder.
  EXPECT_EQ(ZefRibbonFindBrandFontDirectory(" \t\n"), ZefRibbonFindBrandFontDirectory(""));
  EXPECT_EQ(ZefRibbonFindBrandFontDirectory("  " + (root / "a" / "bin").string() + "\t"),
            (root / "a/bin/Fonts/ZefwerkSans").string());
}

TEST(RibbonBrandFonts, RegistrationMakesTheBrandFamilyTheDefault) {
  ZEF_REQUIRE_FILES(std::string(ZEF_BRAND_FONT_DIR) + "/ZefwerkSans-Regular.ttf");
  ZEF_REQUIRE_TOOLS("fc-match");
  // The tests after this one in the same process draw their reference pictures with the default
  // font: the registration runs in a fresh start of this program (unsharded: the one case
  // selected is never in every shard).
  if (!std::getenv("ZEF_BRAND_FONTS_OWN_PROCESS")) {
    const TRunResult r = RunProgram({"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                     "ZEF_BRAND_FONTS_OWN_PROCESS=1", fs::read_symlink("/proc/self/exe").string(),
                                     "--gtest_filter=RibbonBrandFonts.RegistrationMakesTheBrandFamilyTheDefault"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("[  PASSED  ] 1 test."), std::string::npos) << r.Output;
    return;
  }
  Application().Initialize();
  TTempDir tmp;
  const fs::path root(tmp.Path());
  // A truncated font file: false, nothing installed, and a later call tries again.
  CopyFonts(root / "bad" / "Fonts" / "ZefwerkSans");
  fs::resize_file(root / "bad" / "Fonts" / "ZefwerkSans" / "ZefwerkSans-Italic.ttf", 1000);
  EXPECT_FALSE(ZefRibbonRegisterBrandFonts((root / "bad").string()));
  EXPECT_EQ(ZefRibbonBrandFontDirectory(), (root / "bad/Fonts/ZefwerkSans").string());
  EXPECT_EQ(TFont().Family, "DejaVu Sans");
  // Missing files: false.
  EXPECT_FALSE(ZefRibbonRegisterBrandFonts((root / "none").string()));
  EXPECT_EQ(ZefRibbonBrandFontDirectory(), (root / "none").string());

  CopyFonts(root / "good" / "Fonts" / "ZefwerkSans");
  ASSERT_TRUE(ZefRibbonRegisterBrandFonts((root / "good").string()));
  // No second search: a folder without fonts changes nothing. (The registered files stay: text
  // drawn later may still read them.)
  EXPECT_TRUE(ZefRibbonRegisterBrandFonts((root / "none").string()));
  EXPECT_EQ(ZefRibbonBrandFontDirectory(), (root / "good/Fonts/ZefwerkSans").string());
  const TFont f;
  EXPECT_EQ(f.Family, "Zefwerk Sans, Noto Color Emoji, Symbola");
  EXPECT_EQ(f.Size, 12);
  EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "Zefwerk Sans");
  EXPECT_EQ(QFontInfo(QApplication::font()).pixelSize(), 12);

  // fontconfig, given the generated folder, names our bold file for the bold style.
  const std::string conf = tmp.File("fonts.conf");
  WriteText(conf, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                  "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                  "  <dir>" + std::string(ZEF_BRAND_FONT_DIR) + "</dir>\n  <cachedir>" + tmp.Path() + "/cache</cachedir>\n</fontconfig>\n");
  const TRunResult r = RunProgram({"env", "FONTCONFIG_FILE=" + conf, "fc-match", "-f", "%{file}", "Zefwerk Sans:bold"});
  EXPECT_EQ(r.Output, std::string(ZEF_BRAND_FONT_DIR) + "/ZefwerkSans-Bold.ttf");
}
