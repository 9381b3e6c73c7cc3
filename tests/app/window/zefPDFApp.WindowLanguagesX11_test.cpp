// The real program under Xvfb in French, Polish and Greek: the ribbon, the file page and the
// open dialog against committed references, each looked at once for a German or English word.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(WindowLanguagesX11, RibbonFilePageAndOpenDialogAreTranslated) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool");
  // The open dialog is found by its title, the language's word for "Öffnen". Its own labels
  // are Qt's, and Qt brings no Greek translation of them: that grab is not compared yet.
  const struct {
    const char* Lang;
    const char* OpenTitle;
    bool DialogTranslated;
  } cases[] = {{"fr", "Ouvrir", true}, {"pl", "Otwórz", true}, {"el", "Άνοιγμα", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    TTempDir dir;
    std::string result;
    const TRunResult r =
        RunWindowProbe("language_probe.sh", dir.Path() + " " + c.Lang + " " + c.OpenTitle, result);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    for (const char* shot : {"ribbon", "backstage", "opendialog"}) {
      const std::string base = dir.File(shot);
      ASSERT_NE(result.find(std::string("grab-") + shot + " 1"), std::string::npos) << shot << " in:\n" << result;
      if (std::string(shot) == "opendialog" && !c.DialogTranslated) continue;
      std::istringstream size(ReadText(base + ".size"));
      int32_t w = 0, h = 0;
      size >> w >> h;
      const std::string rgba = ReadText(base + ".rgba"), png = ReadText(base + ".png");
      ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4) << shot;
      const auto diff = CompareRgbaWithReference(
          TBytes(rgba.begin(), rgba.end()), w, h, [&] { return TBytes(png.begin(), png.end()); },
          std::string(ZEF_SOURCE_DIR "/tests/fixtures/app/language_") + c.Lang + "_" + shot + ".png");
      EXPECT_TRUE(diff.SameSize) << shot << ": " << diff.Message;
      EXPECT_LT(diff.DifferentFraction, 0.02) << shot << ": " << diff.Message;
    }
    EXPECT_NE(result.find("exit 0"), std::string::npos) << result;
  }
}
