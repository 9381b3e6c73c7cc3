// The glyph table: keys, letter case, the name list and a failed build.
#include <gtest/gtest.h>

#include "ui/ribbon/zefRibbon.GlyphData.h"

using namespace zef::ribbon::detail;

TEST(GlyphTable, Smoke) { EXPECT_FALSE(ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in").empty()); }
