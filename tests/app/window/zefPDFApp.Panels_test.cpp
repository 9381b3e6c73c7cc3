/*
 * Checks how a panel decides to rebuild, how its command buttons and glyphs behave, and then the
 * title text, the logo and the start page. Panels get a fake host: a test sets the host's
 * document, calls or clicks the panel, and reads back the commands and error messages the host
 * collected. Sizes and positions are read straight after the bounds are set, with no event loop in
 * between. The glyph source, the program arguments and the language outlive a single test, so the
 * tests that change them put them back at their end.
 */
#include "app/window/zefPDFApp.Panels.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <stdexcept>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "tests/common/TestPaths.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "tests/app/PanelsTestSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"

using zef::test::TFakeHost;

namespace {

// Counts its builds; raises while Fail is set.
class TCountingPanel : public TzpPanel {
 public:
  using TzpPanel::TzpPanel;
  int Builds = 0;
  bool Fail = false;
  void RefreshContent() override {
    // Counted before the throw, so a failed build counts too and a retry would show in the number.
    ++Builds;
    if (Fail) throw std::runtime_error("Aufbau gescheitert");
  }
  using TzpPanel::AddCommandButton;
};

// Each test gets its own fixture object, so documents, commands and errors recorded by one test
// never reach the next.
class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  TFakeHost Host;
};

TEST_F(PanelsTest, RefreshRebuildsOnlyForANewDocumentObjectOrVersion) {
  TCountingPanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 0) << "no document yet: the empty state is already shown";

  auto a = std::make_unique<TzpDocument>();
  a->NewEmpty();
  Host.Doc = a.get();
  panel.Refresh(false);
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 1);

  a->Changed();
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 2) << "the change counter moved";

  // Another document object with the same version number is still another document.
  auto b = std::make_unique<TzpDocument>();
  // The first document stays alive beside this one, so the two addresses must differ. With the
  // counters brought level, only the object's identity can cause the third build.
  b->NewEmpty();
  while (b->Version() < a->Version()) b->Changed();
  ASSERT_EQ(b->Version(), a->Version());
  Host.Doc = b.get();
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 3);

  panel.Refresh(true);
  EXPECT_EQ(panel.Builds, 4) << "forced";

  // Going from a document to none is a change as well and costs one build (4 to 5). The second
  // call finds the same null and builds nothing.
  Host.Doc = nullptr;  // the last tab closed
  panel.Refresh(false);
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 5);
}

TEST_F(PanelsTest, AFailedBuildShowsItsMessageOnceAndIsNotRetried) {
  TCountingPanel panel(nullptr, &Host);
  TzpDocument doc;
  doc.NewEmpty();
  Host.Doc = &doc;
  panel.Fail = true;
  // Refresh catches the exception and hands its text to the host. The next call, with the same
  // document and version, must not build again, or the user would get the same message at every
  // refresh.
  EXPECT_NO_THROW(panel.Refresh(false));
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 1);
  ASSERT_EQ(Host.Errors.size(), 1u);
  EXPECT_EQ(Host.Errors[0], "Aufbau gescheitert");
  panel.Fail = false;
  // A new version lifts the block left by the failure: the second build runs, succeeds and adds no
  // error.
  doc.Changed();
  panel.Refresh(false);
  EXPECT_EQ(panel.Builds, 2);
  EXPECT_EQ(Host.Errors.size(), 1u);
}

TEST_F(PanelsTest, ToolbarShowsWithItsFirstButtonAndClicksSendTheCommandPart) {
  TCountingPanel panel(nullptr, &Host);
  EXPECT_FALSE(panel.Bar()->Visible()) << "a bar without buttons stays hidden";
  TzefToolButton* del = panel.AddCommandButton("dismiss", "Seite löschen", "page.delete");
  EXPECT_TRUE(panel.Bar()->Visible());
  EXPECT_EQ(panel.Bar()->Height(), 30);
  // The tag joins the command and the glyph name with a bar. A click must send only what stands
  // before the bar.
  EXPECT_EQ(panel.ButtonTag(del), "page.delete|dismiss");
  EXPECT_EQ(del->Hint(), "Seite löschen");
  del->Click();
  EXPECT_EQ(Host.Commands, (std::vector<std::string>{"page.delete"}));
}

TEST_F(PanelsTest, GlyphsAreDrawnAtWholeDevicePixelsFromTheGlyphSource) {
  std::vector<int32_t> asked;
  TBitmap glyph(1, 1);
  glyph.Canvas().Clear(0xFFFF0000);
  // The source is asked by name and pixel size, and a null answer means there is nothing to draw.
  // The lambda holds references to two locals of this test.
  ZpSetPanelGlyphSource([&](const std::string& AName, int32_t APx, TAlphaColor, TAlphaColor) -> const TBitmap* {
    asked.push_back(APx);
    return AName == "dismiss" ? &glyph : nullptr;
  });
  TBitmap target(40, 40);
  target.Canvas().Clear(TAlphaColors::White);
  ZpPaintPanelGlyph(target.Canvas(), "dismiss", {0, 0, 30, 20}, TAlphaColors::Black, 1, 2);
  ZpPaintPanelGlyph(target.Canvas(), "", {0, 0, 30, 20}, TAlphaColors::Black, 1, 2);
  ZpPaintPanelGlyph(target.Canvas(), "missing", {0, 0, 30, 20}, TAlphaColors::Black, 1, 1);
  // Must come before the locals the lambda refers to go out of scope, or a later paint would call
  // into dead objects.
  ZpSetPanelGlyphSource(nullptr);
  // For the 30 by 20 box the smaller side is 20: scale 2 asks for 40, scale 1 for 20.
  EXPECT_EQ(asked, (std::vector<int32_t>{40, 20})) << "the smaller side times the scale; no name, no call";
  EXPECT_EQ(target.Pixel(10, 10), 0xFFFF0000u);  // the square 20 wide centred at 5..25
  // The square starts at (30 - 20) / 2 = 5, so x = 2 lies left of it and keeps the background.
  EXPECT_EQ(target.Pixel(2, 10), TAlphaColors::White);
}

TEST_F(PanelsTest, TitleLineAndLogo) {
  auto title = [](std::time_t at) {
    std::tm t{};
    localtime_r(&at, &t);
    return "zefPDF \u00A9 " + std::to_string(t.tm_year + 1900) + " Zef-Werk Software GmbH";
  };
  const std::time_t before = std::time(nullptr);
  const std::string base = ZpTitleBase();
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(base == title(before) || base == title(after)) << base;  // the year may turn between the reads
  EXPECT_NE(ZpLogoSvgSource().find("viewBox=\"0 0 256 256\""), std::string::npos);

  TLayout parent(nullptr);
  TSkSvg* logo = ZpCreateLogo(&parent, &parent, 64);
  ASSERT_TRUE(logo->HasDocument());
  EXPECT_EQ(logo->Parent(), &parent);
  // Without hit testing, clicks on the logo go to the control beneath it.
  EXPECT_FALSE(logo->HitTest());
  EXPECT_EQ(logo->Width(), 64);
  EXPECT_EQ(logo->Height(), 64);
  const TBitmap shot = logo->MakeScreenshot();
  // The blue tile at the upper left, the white page in the middle, nothing in the very corner.
  const TAlphaColor tile = shot.Pixel(8, 20), page = shot.Pixel(26, 30), corner = shot.Pixel(0, 0);
  // Colours are ARGB: the lowest byte is blue, bits 16 to 23 are red and the top byte is alpha.
  EXPECT_GT(tile & 0xFF, (tile >> 16) & 0xFF) << std::hex << tile;
  EXPECT_EQ(page, TAlphaColors::White) << std::hex << page;
  EXPECT_LT(corner >> 24, 0x40u) << std::hex << corner;
}

// Host is declared before Panel because Panel takes its address: it is built first and destroyed
// last.
struct TStartRig {
  TFakeHost Host;
  TzpStartPanel Panel{nullptr, &Host};
  explicit TStartRig(float AWidth) { Panel.SetBounds(0, 0, AWidth, 700); }
};

// In a language whose descriptions wrap to more lines the tiles grow, all alike, and no line is
// cut off at a tile's edge.
TEST_F(PanelsTest, StartTilesHoldTheirWholeText) {
  for (const char* language : {"de", "en", "fr", "pl"}) {
    SCOPED_TRACE(language);
    // The language is chosen through the arguments, so they must be set before ZpLanguageInit, and
    // the rig is built only afterwards so that its texts come out in that language.
    ZpSetProgramArgs({"zefPDF", std::string("--sprache=") + language});
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::ResetLanguageForTests();
    ZpLanguageInit();
    TStartRig rig(1100);
    const auto& tiles = rig.Panel.TileList();
    ASSERT_EQ(tiles.size(), 4u);
    for (TRectangle* t : tiles) {
      // The static_cast is unchecked and relies on every tile being a TzpItem; the dynamic_cast
      // then proves that its text is a wrapping label.
      auto* text = dynamic_cast<TWrapLabel*>(static_cast<zef::app::TzpItem*>(t)->Text);
      ASSERT_NE(text, nullptr);
      EXPECT_LE(text->WrappedHeight(text->Width()), text->Height() + 0.5f) << text->Text();
      EXPECT_LE(text->Top() + text->Height(), t->Height()) << text->Text();
      EXPECT_EQ(t->Height(), tiles[0]->Height());
    }
    EXPECT_EQ(rig.Panel.Tiles()->Height(), tiles[0]->Height()) << "four tiles in one row";
  }
  // Keeps the Polish of the last pass from leaking into later tests, some of which expect German
  // texts.
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

TEST_F(PanelsTest, StartPageGeometryFollowsTheWidth) {
  {
    // The content is the width less 48, held between 320 and 980, and centred: 500 gives 452 at
    // left 24, while 1100 would give 1052, is capped at 980 and starts at 60.
    TStartRig rig(500);
    TzpStartPanel& p = rig.Panel;
    EXPECT_EQ(p.Scroll()->Width(), 500);
    EXPECT_EQ(p.Content()->Width(), 452);
    EXPECT_EQ(p.Content()->Left(), 24);
    EXPECT_FALSE(p.Logo()->Visible());
    EXPECT_EQ(p.Greeting()->Left(), 28);
    EXPECT_EQ(p.Hero()->Width(), 452);
    EXPECT_EQ(p.Hero()->Top(), 28);
  }
  {
    TStartRig rig(1100);
    TzpStartPanel& p = rig.Panel;
    EXPECT_EQ(p.Content()->Width(), 980);
    EXPECT_EQ(p.Content()->Left(), 60);
    EXPECT_TRUE(p.Logo()->Visible());
    // The visible logo pushes the greeting from 28 to 168.
    EXPECT_EQ(p.Greeting()->Left(), 168);
    EXPECT_EQ(p.Greeting()->Font().Size, 26);
    EXPECT_EQ(p.Tiles()->Height(), 96) << "four tiles in one row";
    ASSERT_EQ(p.TileList().size(), 4u);
    EXPECT_EQ(p.TileList()[3]->Top(), p.TileList()[0]->Top());
    EXPECT_EQ(p.TileList()[3]->Left(), 3 * 244);
    // The buttons: at most 168 wide, 12 apart.
    EXPECT_EQ(p.PrimaryButton()->Width(), 168);
    // The first 168 is the left edge shared with the greeting, the second the width of the primary
    // button.
    EXPECT_EQ(p.SecondaryButton()->Left(), 168 + 168 + 12);
    EXPECT_EQ(p.PrimaryButton()->Top(), p.Subtitle()->Top() + p.Subtitle()->Height() + 10);
  }
  {
    TStartRig rig(748);  // content 700
    TzpStartPanel& p = rig.Panel;
    EXPECT_EQ(p.Content()->Width(), 700);
    // Two rows of 96 with 12 between them: 96 + 12 + 96 = 204, and the second row starts at 108.
    EXPECT_EQ(p.Tiles()->Height(), 204) << "two per row, two rows";
    EXPECT_EQ(p.TileList()[2]->Top(), 108);
    EXPECT_EQ(p.TileList()[2]->Left(), 0);
  }
  {
    // 200 - 48 = 152 lies below the least width, so the content stays at 320.
    TStartRig rig(200);  // narrower than the least content width: the greeting shrinks
    TzpStartPanel& p = rig.Panel;
    EXPECT_EQ(p.Content()->Width(), 320);
    EXPECT_LT(p.Greeting()->Font().Size, 26);
    EXPECT_GE(p.Greeting()->Font().Size, 16);
    EXPECT_EQ(p.Greeting()->Height(), p.Greeting()->Font().Size + 12);
  }
}

TEST_F(PanelsTest, StartPageRecentFiles) {
  TStartRig rig(1100);
  TzpStartPanel& p = rig.Panel;
  EXPECT_TRUE(p.EmptyHint()->Visible());
  EXPECT_EQ(p.EmptyHint()->Text(), "Noch keine Dateien geöffnet.");
  EXPECT_EQ(p.RecentBox()->Height(), 30);

  // The first two paths differ only in case and still get a row each.
  p.SetRecent({"/home/anna/Rechnungen/rechnung.xml", "/home/anna/Rechnungen/RECHNUNG.XML", "/tmp/a.pdf"});
  EXPECT_EQ(p.RecentCount(), 3);
  EXPECT_FALSE(p.EmptyHint()->Visible());
  ASSERT_EQ(p.RecentRows().size(), 3u);
  // Each row takes 58: 52 for itself and 6 of space, which is counted after the last row too.
  EXPECT_EQ(p.RecentBox()->Height(), 3 * 58);
  const TRectangle* row = p.RecentRows()[0];
  EXPECT_EQ(TzpStartPanel::GlyphOf(row), "code");
  EXPECT_EQ(TzpStartPanel::TitleOf(row), "rechnung.xml");
  EXPECT_EQ(TzpStartPanel::TextOf(row), "/home/anna/Rechnungen");
  EXPECT_EQ(row->Hint(), "/home/anna/Rechnungen/rechnung.xml");
  EXPECT_EQ(TzpStartPanel::GlyphOf(p.RecentRows()[1]), "document_pdf") << "the extension is compared exactly";
  EXPECT_EQ(p.RecentRows()[1]->Top(), 58);
  EXPECT_EQ(p.RecentRows()[1]->Width(), 980);
  EXPECT_EQ(p.RecentRows()[1]->Height(), 52);
  EXPECT_EQ(p.Tip()->Top(), p.RecentBox()->Top() + p.RecentBox()->Height() + 20);
  EXPECT_EQ(p.Content()->Height(), p.Tip()->Top() + 40);

  p.RecentRows()[0]->Click();
  p.OpenRecent(2);
  // Valid indices here are 0 to 2. 3 and -1 are ignored without a command, so six actions leave
  // four commands.
  p.OpenRecent(3);
  p.OpenRecent(-1);
  p.TileList()[1]->Click();
  p.PrimaryButton()->Click();
  EXPECT_EQ(rig.Host.Commands, (std::vector<std::string>{"file.openpath:/home/anna/Rechnungen/rechnung.xml",
                                                         "file.openpath:/tmp/a.pdf", "file.new", "file.open"}));

  p.SetRecent({});
  EXPECT_TRUE(p.EmptyHint()->Visible());
  EXPECT_TRUE(p.RecentRows().empty());
}

TEST_F(PanelsTest, StartPageHoverAndTheme) {
  TStartRig rig(1100);
  TzpStartPanel& p = rig.Panel;
  // Distinct made-up colours, so that a mix-up of two palette entries shows.
  TzpPalette pal = ZpPalette();
  pal.Hover = 0xFF112233;
  pal.Akzent = 0xFF445566;
  pal.Sekundaer = 0xFF778899;
  pal.Rahmen = 0xFFAABBCC;
  pal.Text = 0xFF010203;
  // The tiles already exist, so the theme has to recolour them in place.
  p.ApplyTheme(pal);
  TRectangle* tile = p.TileList()[0];
  EXPECT_EQ(tile->Fill.Color, pal.Sekundaer);
  EXPECT_EQ(tile->Stroke.Color, pal.Rahmen);
  // The handlers are called directly, as no real mouse moves here.
  tile->OnMouseEnter(tile);
  EXPECT_EQ(tile->Fill.Color, pal.Hover);
  EXPECT_EQ(tile->Stroke.Color, pal.Akzent);
  tile->OnMouseLeave(tile);
  EXPECT_EQ(tile->Fill.Color, pal.Sekundaer);
  p.PrimaryButton()->OnMouseEnter(p.PrimaryButton());
  // The primary button answers hovering with its opacity, not with the palette's hover colour as
  // the tiles do.
  EXPECT_FLOAT_EQ(p.PrimaryButton()->Opacity(), 0.88f);
  p.PrimaryButton()->OnMouseLeave(p.PrimaryButton());
  EXPECT_FLOAT_EQ(p.PrimaryButton()->Opacity(), 1);
  EXPECT_EQ(p.Fill.Color, pal.Inhalt);
  EXPECT_EQ(p.Palette().Text, pal.Text);
}

}  // namespace
