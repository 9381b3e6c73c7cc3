// The real program under Xvfb in French, Polish and Greek: the ribbon, the file page and the
// open dialog against committed references, each looked at once for a German or English word.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_WindowLanguagesX11_test {

using namespace zef::test;

TEST(WindowLanguagesX11, RibbonFilePageAndOpenDialogAreTranslated) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo");
  // The open dialog is found by its title, the language's word for "Öffnen".
  const struct {
    const char* Lang;
    const char* OpenTitle;
  } cases[] = {{"fr", "Ouvrir"}, {"pl", "Otwórz"}, {"el", "Άνοιγμα"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    TTempDir dir;
    std::string result;
    const TRunResult r =
        RunWindowProbe("language_probe.sh", dir.Path() + " " + c.Lang + " " + c.OpenTitle, result);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    ASSERT_NE(result.find("dialog 1\n"), std::string::npos) << result;
    for (const char* shot : {"ribbon", "backstage", "opendialog"})
      ExpectShotLikeReference(result, dir.Path(), shot, std::string("language_") + c.Lang + "_" + shot);
    EXPECT_NE(result.find("exit 0\n"), std::string::npos) << result;
  }
}

}  // namespace zefPDFApp_WindowLanguagesX11_test
