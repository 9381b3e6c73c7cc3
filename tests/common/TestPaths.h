// Where the build puts the programs and libraries that tests run. The paths come from a table the
// build generates into its folder and compiles into the test support library, not from the
// compiler's command line or a generated header: the test sources then compile the same in every
// build folder, and the checked pass takes them from the compiler cache.
#pragma once

namespace zef::test {

struct TBuildPaths {
  const char* Abi2Library;
  const char* BinaryDir;
  const char* BrandFontDir;
  const char* DialogProbe;
  const char* DockManagerWmProbe;
  const char* DockWmProbe;
  const char* InstanceHost;
  const char* LearnLibrary;
  const char* MainZoomProbe;
  const char* Program;
  const char* RibbonCaptionProbe;
  const char* RibbonChromeProbe;
  const char* RibbonThemeProbe;
  const char* RibbonWmProbe;
  const char* ThemeProbe;
  const char* TruthTally;
  const char* WriteKiller;
  const char* ZlStubAbi2;
  const char* ZlStubNoExplain;
};

const TBuildPaths& BuildPaths();

}  // namespace zef::test

#define ZEF_ABI2_LIBRARY (::zef::test::BuildPaths().Abi2Library)
#define ZEF_BINARY_DIR (::zef::test::BuildPaths().BinaryDir)
#define ZEF_BRAND_FONT_DIR (::zef::test::BuildPaths().BrandFontDir)
#define ZEF_DIALOG_PROBE (::zef::test::BuildPaths().DialogProbe)
#define ZEF_DOCK_MANAGER_WM_PROBE (::zef::test::BuildPaths().DockManagerWmProbe)
#define ZEF_DOCK_WM_PROBE (::zef::test::BuildPaths().DockWmProbe)
#define ZEF_INSTANCE_HOST (::zef::test::BuildPaths().InstanceHost)
#define ZEF_LEARN_LIBRARY (::zef::test::BuildPaths().LearnLibrary)
#define ZEF_MAIN_ZOOM_PROBE (::zef::test::BuildPaths().MainZoomProbe)
#define ZEF_PROGRAM (::zef::test::BuildPaths().Program)
#define ZEF_RIBBON_CAPTION_PROBE (::zef::test::BuildPaths().RibbonCaptionProbe)
#define ZEF_RIBBON_CHROME_PROBE (::zef::test::BuildPaths().RibbonChromeProbe)
#define ZEF_RIBBON_THEME_PROBE (::zef::test::BuildPaths().RibbonThemeProbe)
#define ZEF_RIBBON_WM_PROBE (::zef::test::BuildPaths().RibbonWmProbe)
#define ZEF_THEME_PROBE (::zef::test::BuildPaths().ThemeProbe)
#define ZEF_TRUTH_TALLY (::zef::test::BuildPaths().TruthTally)
#define ZEF_ZL_STUB_ABI2 (::zef::test::BuildPaths().ZlStubAbi2)
#define ZEF_ZL_STUB_NOEXPLAIN (::zef::test::BuildPaths().ZlStubNoExplain)
