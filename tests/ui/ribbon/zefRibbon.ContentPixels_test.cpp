// Grabbed pictures of the ribbon's content against committed references: a sample page with
// large, small, split and menu buttons, separators, an option button and a collapsed group in
// the White and Black presets at 100 % and 150 %, the button states, an open menu with its
// submenu over a line edit, and the quick-access bar in both places. Pixel probes check what
// matters (menu colours, the bar's outline).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.QuickAccessBar.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.Separator.h"

using namespace zef::test::ribbon;

namespace {

// Adds a button that the group both owns and shows. The group becomes the parent last, when
// caption, glyph and layout are already set. The returned pointer lets callers chain one more
// setting, and the group keeps the ownership.
TZefRibbonButton* Button(TZefRibbonGroup* g, const char* caption, const char* glyph, bool large) {
  auto* b = new TZefRibbonButton(g);
  b->SetCaption(caption);
  b->SetGlyph(glyph);
  if (large) b->SetLayout(blLarge);
  b->SetParent(g);
  return b;
}

// The page owns the group, and groups line up in the order of these calls; SamplePages relies on
// the last one added being the page's last child.
TZefRibbonGroup* Group(TZefRibbonPage* p, const char* caption) {
  auto* g = new TZefRibbonGroup(p);
  g->SetCaption(caption);
  g->SetParent(p);
  return g;
}

// A ribbon with a quick-access bar and a sample page in a host scaled by AScale.
struct TSample {
  // Builds the whole tree without a form: the host owns the ribbon, the ribbon owns the bar and
  // the page, and the page owns its groups. AWidth is in units before scaling. The layout is
  // finished when the constructor returns, so tests can read positions and take pictures at once.
  TSample(TZefRibbonStyle AStyle, float AScale, float AWidth, bool AQatBelow = false) {
    // Qt needs its application object before the first widget is made, and no form is created here
    // that could see to it.
    Application().Initialize();
    Host = std::make_unique<TLayout>(nullptr);
    Host->SetScale({AScale, AScale});
    Host->SetBounds(0, 0, AWidth, 240);
    Ribbon = new TZefRibbon(Host.get());
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetStyle(AStyle);
    Ribbon->SetCaption("Bericht.pdf - zefPDF");
    Ribbon->SetAppButtonCaption("Datei");
    Ribbon->SetShowQATBelow(AQatBelow);
    Ribbon->SetParent(Host.get());
    Qat = new TZefRibbonQuickAccessBar(Ribbon);
    for (const char* g : {"Save", "arrow_undo", "print"}) {
      auto* b = new TZefRibbonButton(Qat);
      b->SetGlyph(g);
      b->SetParent(Qat);
    }
    Qat->SetParent(Ribbon);
    Page = new TZefRibbonPage(Ribbon);
    Page->SetCaption("Start");
    Page->SetParent(Ribbon);
    auto* file = Group(Page, "Datei");
    Button(file, "Neu", "add", true);
    Button(file, "Öffnen", "Open", true);
    // One empty menu serves both the split button and the menu button below. It belongs to the
    // host, not to a button, and is never opened in these tests.
    auto* recent = new TZefRibbonPopupMenu(Host.get());
    recent->SetParent(Host.get());
    auto* split = Button(file, "Speichern", "Save", true);
    split->SetDropDownControl(recent);
    split->SetSplitButton(true);
    auto* edit = Group(Page, "Bearbeiten");
    Button(edit, "Kopieren", "Copy", false);
    Button(edit, "Ausschneiden", "Cut", false)->SetBadge("3");
    Button(edit, "Löschen", "Delete", false)->SetEnabled(false);
    (new TZefRibbonSeparator(edit))->SetParent(edit);
    auto* menuButton = new TZefRibbonMenuButton(edit);
    menuButton->SetCaption("Seiten drehen");
    menuButton->SetGlyph("rotate_right");
    menuButton->SetLayout(blLarge);
    menuButton->SetDropDownControl(recent);
    menuButton->SetParent(edit);
    edit->SetOptionButtonVisible(true);
    auto* view = Group(Page, "Ansicht");
    Button(view, "Suchen", "search", true)->SetChecked(true);
    auto* extra = Group(Page, "Extras");  // collapses when the page is narrow
    Button(extra, "Drucken", "print", true);
    // The row of the bar below the tabs makes the ribbon taller by its height and gap.
    Ribbon->SetBounds(0, 0, AWidth, AQatBelow ? 198 : 166);
    // Parent first, then child. Both passes are run by hand so that the collapsed group is already
    // hidden when a test asks for its visibility.
    Ribbon->UpdateLayout();
    Page->UpdateLayout();
  }
  // Takes the ribbon alone, without the host around it; the host's scale still applies to it as
  // its parent.
  TBitmap Grab() { return Ribbon->MakeScreenshot(); }
  // The only owning member. The raw pointers below point into its tree and are valid only as long
  // as the sample lives.
  std::unique_ptr<TLayout> Host;
  TZefRibbon* Ribbon;
  TZefRibbonQuickAccessBar* Qat;
  TZefRibbonPage* Page;
};

}  // namespace

TEST(RibbonContentPixels, SamplePages) {
  struct TCase {
    const char* Name;
    TZefRibbonStyle Style;
    float Scale;
    bool QatBelow;
  };
  // Each name is also the name of the reference picture. Only the last case puts the quick-access
  // bar below the tabs.
  const TCase cases[] = {{"ribbon_content_white", zrsStyle2026White, 1, false},
                         {"ribbon_content_black", zrsStyle2026Black, 1, false},
                         {"ribbon_content_white_150", zrsStyle2026White, 1.5f, false},
                         {"ribbon_content_black_150_qat_below", zrsStyle2026Black, 1.5f, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The width is 460 before scaling in each case, so "Extras", added last, must collapse at 150
    // % just as at 100 %.
    TSample s(c.Style, c.Scale, 460, c.QatBelow);
    // The narrow page hid its last group.
    EXPECT_FALSE(static_cast<TControl*>(s.Page->Children(s.Page->ChildrenCount() - 1))->Visible());
    EXPECT_EQ(zef::test::CompareWithReference(s.Grab(), c.Name), "");
  }
}

TEST(RibbonContentPixels, ButtonStates) {
  TShownForm form(480, 100);
  // The buttons find the ribbon among the components of their owner.
  auto* ribbon = new TZefRibbon(form.get());
  ribbon->SetAlign(TAlignLayout::None);
  ribbon->SetParent(form.get());
  ribbon->SetBounds(0, 0, 420, 40);
  auto* strip = new TRectangle(form.get());
  // The strip has the ribbon's face colour, so a button that paints no background shows exactly
  // that colour; the probe of the disabled button depends on it.
  strip->Fill = {bkSolid, ribbon->EffectiveFaceColor()};
  strip->Stroke.Kind = bkNone;
  strip->SetParent(form.get());
  strip->SetBounds(0, 50, 480, 44);
  std::vector<TZefRibbonButton*> buttons;
  // The position in this list is the state's index in the rest of the test: 1 hover, 2 pressed, 3
  // checked, 4 disabled, 5 open.
  const char* captions[] = {"Normal", "Hover", "Gedrückt", "Aktiv", "Aus", "Offen"};
  auto* menu = new TZefRibbonPopupMenu(form.get());
  menu->SetParent(form.get());
  float x = 4;
  for (int i = 0; i < 6; ++i) {
    // The form is the owner although the strip is the parent: the ribbon is a component of the
    // form, and the buttons take their colours from it.
    auto* b = new TZefRibbonButton(form.get());
    b->SetCaption(captions[i]);
    b->SetGlyph("Copy");
    b->SetParent(strip);
    // The preferred width depends on caption and glyph, so it is asked for only after both are
    // set.
    b->SetBounds(x, 10, b->PreferredWidth(), 24);
    x += b->Width() + 3;
    buttons.push_back(b);
  }
  Enter(*buttons[1], 5, 5);
  // The button stays pressed until the release at the end of the test, since each probe takes a
  // new picture.
  Press(buttons[2]->Widget(), 5, 5);
  buttons[3]->SetChecked(true);
  buttons[4]->SetEnabled(false);
  buttons[5]->SetDropDownControl(menu);
  // The menu is shown directly instead of through the button. A visible drop-down is enough for
  // the button to paint itself as open.
  menu->SetVisible(true);
  EXPECT_TRUE(buttons[1]->IsMouseOver());
  EXPECT_TRUE(buttons[2]->MouseIsDown());
  EXPECT_EQ(zef::test::CompareWithReference(strip->MakeScreenshot(), "ribbon_content_button_states"), "");
  // Hover, pressed, checked and open take the ribbon's colours.
  auto at = [&](int i) {
    const TZefRibbonButton* b = buttons[static_cast<size_t>(i)];
    // Probes three pixels left of the button's right edge and one row below its top at 10, away
    // from caption and glyph. A button at 4 with a width of 60 would be read at x = 61.
    return strip->MakeScreenshot().Pixel(static_cast<int32_t>(b->Left() + b->Width()) - 3, 11);
  };
  EXPECT_LE(ColorDistance(at(1), ribbon->ButtonHotColor()), 2);
  EXPECT_LE(ColorDistance(at(2), ribbon->ButtonPressedColor()), 2);
  EXPECT_LE(ColorDistance(at(3), ribbon->ButtonCheckedColor()), 2);
  EXPECT_LE(ColorDistance(at(5), ribbon->ButtonPressedColor()), 2);
  // The disabled button has no background of its own, so the strip shows through.
  EXPECT_LE(ColorDistance(at(4), ribbon->EffectiveFaceColor()), 2);
  Release(buttons[2]->Widget(), 5, 5);
}

// Opens a menu and its submenu across a line edit, checks which widget is on top, then changes the
// face colour while the menu stays open.
TEST(RibbonContentPixels, MenuWithSubmenuOverLineEdit) {
  TShownForm form(360, 260);
  auto* ribbon = new TZefRibbon(form.get());
  ribbon->SetAlign(TAlignLayout::None);
  ribbon->SetParent(form.get());
  ribbon->SetBounds(0, 0, 360, 166);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(20, 190, 300, 28);
  edit->SetText("Suchbegriff");
  auto* menu = new TZefRibbonPopupMenu(form.get());
  menu->SetParent(form.get());
  auto* sub = new TZefRibbonPopupMenu(form.get());
  sub->SetParent(form.get());
  sub->SetWidth(150);
  const char* items[] = {"Alle Seiten", "Auswahl", "Weitere"};
  std::vector<TZefRibbonButton*> made;
  for (const char* c : items) {
    auto* b = new TZefRibbonButton(menu);
    b->SetCaption(c);
    b->SetParent(menu);
    made.push_back(b);
  }
  made[1]->SetChecked(true);
  made[2]->SetDropDownControl(sub);
  for (const char* c : {"Gerade", "Ungerade"}) {
    auto* b = new TZefRibbonButton(sub);
    b->SetCaption(c);
    b->SetParent(sub);
  }
  auto* opener = new TZefRibbonMenuButton(form.get());
  opener->SetCaption("Drucken");
  opener->SetParent(form.get());
  // The button ends at 124 and the line edit begins at 190, so the menu must be more than 66 high
  // to reach the edit.
  opener->SetBounds(10, 100, 80, 24);
  opener->SetDropDownControl(menu);
  opener->OpenDropDown();
  // The submenu's opener is an item of the first menu, so that menu has to be open before it.
  made[2]->OpenDropDown();
  ASSERT_TRUE(menu->Visible() && sub->Visible());
  // Both menus lie above the line edit.
  EXPECT_LT(menu->Top(), 190);
  // With the check before it this proves that the menu spans the edit's top edge; otherwise the
  // probe below could miss the menu.
  EXPECT_GT(menu->Top() + menu->Height(), 190);
  // The point lies inside the edit, which covers 20 to 320 by 190 to 218. Qt returns the innermost
  // child there, which may be an item of the menu, hence the ancestor test. The edit itself or no
  // widget at all fails the check.
  QWidget* top = form->Widget()->childAt(40, 200);
  EXPECT_TRUE(top == menu->Widget() || menu->Widget()->isAncestorOf(top));
  EXPECT_EQ(zef::test::CompareWithReference(form->MakeScreenshot(), "ribbon_content_menu_over_edit"), "");
  // White menu on the light face; the face colour itself on a dark one.
  EXPECT_EQ(menu->MakeScreenshot().Pixel(3, static_cast<int32_t>(menu->Height() / 2)), 0xFFFFFFFFu);
  // In a grey the three channels are equal, so the luminance is the channel value: 0x90 is 144 and
  // 0x91 is 145. The two colours sit on either side of the limit between dark and light.
  ribbon->SetFaceColor(0xFF909090);  // luminance 144
  EXPECT_EQ(menu->MakeScreenshot().Pixel(3, static_cast<int32_t>(menu->Height() / 2)), 0xFF909090u);
  ribbon->SetFaceColor(0xFF919191);  // luminance 145: light
  EXPECT_EQ(menu->MakeScreenshot().Pixel(3, static_cast<int32_t>(menu->Height() / 2)), 0xFFFFFFFFu);
}

TEST(RibbonContentPixels, QuickAccessBarPlaces) {
  TSample title(zrsStyle2026White, 1, 460, false);
  EXPECT_EQ(title.Qat->Height(), 28);
  auto* first = static_cast<TControl*>(title.Qat->Children(0));
  EXPECT_EQ(first->Top(), 2);
  // The width holds the three buttons the sample adds, so it changes with their number.
  EXPECT_EQ(title.Qat->Width(), 90);
  title.Qat->SetHeight(40);
  // In the title area the buttons are centred, and both heights fit a button 24 high: (28 - 24) /
  // 2 = 2 and (40 - 24) / 2 = 8.
  EXPECT_EQ(first->Top(), 8);
  // Back to the first height, so that the outline is probed on the bar as the sample laid it out.
  title.Qat->SetHeight(28);
  // In the title area with the header's colour: no outline.
  title.Ribbon->SetQATColor(title.Ribbon->HeaderColor());
  // A border colour is set and still must not appear: what suppresses the outline is the bar
  // having the header's colour. Row 0 is where the outline would be.
  title.Ribbon->SetQATBorderColor(0xFFFF0000);
  EXPECT_EQ(title.Qat->MakeScreenshot().Pixel(10, 0), title.Ribbon->HeaderColor());
  // Any difference from the header's colour brings the outline back, here in the red set above.
  title.Ribbon->SetQATColor(0xFFEEEEEE);
  EXPECT_LE(ColorDistance(title.Qat->MakeScreenshot().Pixel(10, 0), 0xFFFF0000), 8);
  TSample below(zrsStyle2026White, 1, 460, true);
  below.Qat->SetHeight(40);
  // Below the tabs the buttons keep their top margin of 2; centring at this height would give 8.
  EXPECT_EQ(static_cast<TControl*>(below.Qat->Children(0))->Top(), 2);
}
