// Pictures of the toolbar band, the quick steps gallery with its popup and the quick steps
// dialog, compared with committed references.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "tests/platform/fmx/FmxTestSupport.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.DialogTemplate.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MacToolbar.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.QuickStepsGroup.h"

using namespace zef::test::ribbon;

// Runs the same scene once per theme. The page is 900 wide and the toolbar that takes its commands
// only 460, so some commands have to move into the overflow.
TEST(RibbonCompactPixels, BandLightAndDarkWithOverflowAndFocus) {
  for (auto [theme, name] : {std::pair{rmtLight, "ribbon_band_light"}, std::pair{rmtDark, "ribbon_band_dark"}}) {
    SCOPED_TRACE(name);
    TShownForm form(460, 200);
    auto* page = new TZefRibbonPage(form.get());
    page->SetParent(form.get());
    page->SetBounds(0, 100, 900, 90);
    const char* groups[][3] = {{"Öffnen", "Speichern", "Drucken"}, {"Vergrößern", "Verkleinern", ""},
                               {"Drehen", "Löschen", ""}};
    // A flat list with a stride of three, parallel to the captions: entry g * 3 + i. "Löschen" is
    // g = 2, i = 1, so 2 * 3 + 1 = 7 gives "delete_dismiss". The empty entries keep the stride
    // where a group has only two buttons.
    const char* glyphs[] = {"folder_open", "save_copy", "print", "zoom_in", "zoom_out", "", "arrow_rotate_clockwise",
                            "delete_dismiss", ""};
    for (int g = 0; g < 3; ++g) {
      auto* group = new TZefRibbonGroup(page);
      group->SetParent(page);
      // An empty caption ends a group early, so the second and third groups get two buttons each.
      for (int i = 0; i < 3 && *groups[g][i]; ++i) {
        auto* b = new TZefRibbonButton(group);
        b->SetCaption(groups[g][i]);
        b->SetGlyph(glyphs[g * 3 + i]);
        b->SetParent(group);
        // One disabled command ("Drucken") and one with a badge ("Speichern") put both states into
        // the reference picture.
        if (g == 0 && i == 2) b->SetEnabled(false);
        if (g == 0 && i == 1) b->SetBadge("2");
      }
    }
    auto* bar = new TZefRibbonMacToolbar(form.get());
    bar->SetParent(form.get());
    bar->SetMacTheme(theme);
    bar->SetBounds(0, 0, 460, 52);
    bar->SetSourcePage(page);
    // Without overflow the picture would no longer cover it, so the test stops here instead of
    // comparing.
    ASSERT_GT(bar->OverflowCommandCount(), 0);
    bar->SetFocus();
    // The key goes straight to the bar's widget after it has been given the focus, so the grab
    // shows the bar after one step to the right.
    QTest::keyClick(bar->Widget(), Qt::Key_Right);
    // An empty string means the pictures match; any other text is printed by the failed
    // expectation.
    EXPECT_EQ(zef::test::CompareWithReference(bar->MakeScreenshot(), name), "");
  }
}

TEST(RibbonCompactPixels, GalleryWithPopupAndDialog) {
  TShownForm form(520, 300);
  auto* host = new TLayout(form.get());
  host->SetParent(form.get());
  host->SetBounds(0, 0, 520, 300);
  auto* group = new TZefRibbonQuickStepsGroup(host);
  group->SetCaption("QuickSteps");
  group->SetParent(host);
  group->SetBounds(10, 10, 240, 92);
  // Caption, glyph and description of each step. The last step has no glyph, so the gallery is
  // also drawn with an entry that lacks one.
  const char* steps[][3] = {{"An Vorgesetzte", "mail", "Leitet die Nachricht weiter."},
                            {"Teamnachricht", "people_team", "Neue Nachricht an das Team."},
                            {"Erledigt", "checkmark", "Markiert als erledigt und verschiebt."},
                            {"Antworten und löschen", "", "Antwortet und löscht das Original."}};
  for (auto& s : steps) {
    auto* item = group->QuickSteps().Add();
    item->SetCaption(s[0]);
    item->SetGlyph(s[1]);
    item->SetDescription(s[2]);
    item->SetPrimaryAction("Verschieben in Ordner");
    item->SetShortcutText("Strg+Umschalt+1");
  }
  // The width changes before the arrow rectangle is read, so the click below uses the position
  // that belongs to the final width.
  group->SetWidth(group->PreferredWidth());
  const TRectF a = group->ArrowRect();
  Click(*group, a.Left + 5, a.Top + 10);
  // The pointer is tested before it is used, and a failure ends the test, because the popup is
  // dereferenced again further down.
  ASSERT_TRUE(group->PopupMenu() && group->PopupMenu()->Visible());
  EXPECT_EQ(zef::test::CompareWithReference(form->MakeScreenshot(), "ribbon_quicksteps_gallery"), "");
  group->PopupMenu()->CloseMenu(true);

  TZefRibbonQuickStepsDialogForm dialog(nullptr, group, "QuickSteps verwalten");
  dialog.ItemsList()->SetItemIndex(1);
  // Never shown, the dialog's list lays its rows out with the metrics of whatever the process
  // polished before: settled first, its picture is the same alone and after other tests.
  dialog.Widget()->ensurePolished();
  // With no receiver given, Qt delivers the pending layout requests of all objects at once. No
  // event loop runs between here and the grab that would do it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_EQ(zef::test::CompareWithReference(dialog.MakeScreenshot(), "ribbon_quicksteps_dialog"), "");
}
