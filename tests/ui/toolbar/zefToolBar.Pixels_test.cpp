// Toolbars as the user sees them, light and dark, at 100 % and 150 %, against committed
// reference images (tests/fixtures/fmx/toolbar-*.png; ZEF_WRITE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "tests/ui/toolbar/ToolBarTestSupport.h"

using namespace zef::test;

// Light and dark combine with both scales, so four pictures are compared, and each round builds
// its own form and bars so that no hover or down state carries over.
TEST(ToolBarPixels, BandAndMenuBar) {
  for (bool dark : {false, true})
    for (float scale : {1.0f, 1.5f}) {
      // At 150 % the 440 by 90 rectangle covers 660 by 135, which still fits this form.
      TTestForm host(700, 200);
      auto* back = new TRectangle(host.Form.get());
      back->Stroke.Kind = bkNone;
      back->SetBounds(0, 0, 440, 90);
      back->SetScale({scale, scale});
      back->SetParent(host.Form.get());

      auto* menu = new TzefToolBar(host.Form.get());
      menu->Theme().SetMode(dark ? ttmDark : ttmLight);
      // The backdrop takes its colour from the menu bar's theme, so the bar must exist and have
      // its mode set first.
      back->Fill = {bkSolid, menu->Theme().Surface()};
      menu->SetBarStyle(tbbMenuBar);
      menu->SetBounds(0, 0, 440, 30);
      menu->SetParent(back);
      menu->AddButton("", "", nullptr, tbsMenu, "Datei");
      menu->AddButton("", "", nullptr, tbsMenu, "Bearbeiten");
      menu->AddSeparator();
      auto* view = menu->AddButton(kCheck, "", nullptr, tbsCheck, "Raster");
      // A button with a glyph hides its caption unless told otherwise; the two menu buttons have
      // no glyph and need no such call.
      view->SetShowCaption(true);
      view->SetDown(true);

      auto* band = new TzefToolBar(host.Form.get());
      band->Theme().SetMode(dark ? ttmDark : ttmLight);
      // The width of 100 does not last, because a band takes the width of its content: 11 for the
      // grip side, 272 for the seven items, 1 after each and 3 at the end give 293.
      band->SetBounds(8, 40, 100, 34);
      band->SetParent(back);
      band->AddButton(kPlus, "Neu", nullptr);
      auto* down = band->AddButton(kSquare, "Seite", nullptr, tbsCheck);
      down->SetDown(true);
      auto* hovered = band->AddButton(kCheck, "Prüfen", nullptr);
      band->AddSeparator();
      auto* split = band->AddButton(kPlus, "Einfügen", nullptr, tbsDropDown);
      auto* filled = band->AddButton(kSquare, "Füllen", nullptr);
      filled->SetGlyphStroke(false);
      filled->SetEnabled(false);
      auto* search = new TEdit(host.Form.get());
      search->SetHeight(24);
      search->SetText("Suche");
      band->AddControl(search, 120);

      Enter(*hovered, 5, 5);
      Move(*hovered, 5, 5);
      // The drop-down button is 39 wide and its arrow takes the last 13, so x 32 puts the pointer
      // over the arrow.
      Enter(*split, 32, 5);
      Move(*split, 32, 5);

      const std::string name = std::string("toolbar-") + (dark ? "dark" : "light") + (scale > 1 ? "-150" : "");
      EXPECT_EQ(CompareWithReference(back->MakeScreenshot(), name), "") << name;
      // The layout stays in logical units; only the picture grows.
      EXPECT_EQ(band->Width(), 293);
      EXPECT_EQ(back->MakeScreenshot().Width(), static_cast<int>(440 * scale));
    }
}
