#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <map>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.TabGroup.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"

namespace {

using zef::test::FlushQueued;

using zef::test::ReadText;
using zef::test::TTempDir;
using zef::test::WriteText;

// Named for this file: the unity build puts it beside other tests' PagesPdf.
std::string RibbonPagesPdf(int32_t ACount) {
  auto pdf = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  return zef::test::ToString(pdf->SaveToBytes());
}

class MainRibbon : public zef::test::TMainWindowTest {
 protected:
  void PrepareSettings() override {
    // Bounds an earlier window stored would change the window's size.
    ZpSettings().SetString("fenster.breite", "");
  }
  // Enabled state of every button of the command (all buttons of a command must agree).
  bool Enabled(const std::string& ACommand) {
    const auto buttons = F->ButtonsFor(ACommand);
    EXPECT_FALSE(buttons.empty()) << ACommand;
    bool first = !buttons.empty() && buttons.front()->Enabled();
    for (auto* b : buttons) EXPECT_EQ(b->Enabled(), first) << ACommand;
    return first;
  }
  void Open(const std::string& AName, const std::string& AContent) { OpenFile(Dir.File(AName), AContent); }
  TTempDir Dir;
};

// Every button, menu entry and backstage tile hands exactly its tag to the dispatcher, and the
// whole surface matches the committed table, so an accidental change of a caption, glyph or
// command shows.
TEST_F(MainRibbon, EveryControlRunsItsCommandAndTheSurfaceMatchesTheTable) {
  ASSERT_EQ(F->Ribbon()->PageCount(), 10);
  std::vector<std::string> seen;
  F->OnCommandProbe = [&](const std::string& c) { seen.push_back(c); };
  ASSERT_GT(F->RibbonControls().size(), 150u);
  for (const auto& e : F->RibbonControls()) {
    seen.clear();
    ASSERT_FALSE(e.Control->TagString.empty()) << e.Page << "/" << e.Group;
    e.Control->Click();
    FlushQueued();
    ASSERT_EQ(seen.size(), 1u) << e.Control->TagString;
    EXPECT_EQ(seen.front(), e.Control->TagString);
  }
  const std::string ref = ZEF_SOURCE_DIR "/tests/fixtures/app/ribbon_commands.tsv";
  const std::string dump = F->RibbonDump();
  if (std::getenv("ZEF_UPDATE_REFERENCES")) WriteText(ref, dump);
  EXPECT_EQ(dump, ReadText(ref));
}

// The enable rules for the states a user meets, and the commands this edition holds back.
TEST_F(MainRibbon, EnableRulesFollowTheActiveDocument) {
  struct Row {
    const char* Command;
    bool NoDocument;
    bool PlainPdf;
  };
  const Row rows[] = {
      {"file.open", true, true},          {"view.panel:thumbs", true, true}, {"view.theme:dunkel", true, true},
      {"view.resetlayout", true, true},   {"edit.copy", false, true},        {"view.zoomin", false, true},
      {"tool:select", false, true},       {"annot.export", false, true},     {"page.rotateleft", false, true},
      {"edit.undo", false, false},        {"edit.redo", false, false},       {"file.save", false, true},
      {"view.panel:annotations", true, true}, {"view.panel:properties", true, true},
  };
  for (const Row& r : rows) EXPECT_EQ(Enabled(r.Command), r.NoDocument) << "ohne Dokument: " << r.Command;
  Open("zwölf.pdf", RibbonPagesPdf(12));
  ASSERT_NE(F->ActiveTab(), nullptr);
  for (const Row& r : rows) EXPECT_EQ(Enabled(r.Command), r.PlainPdf) << "PDF: " << r.Command;

  F->ExecuteCommand("page.rotateright");
  EXPECT_TRUE(Enabled("edit.undo"));
  EXPECT_FALSE(Enabled("edit.redo"));
  F->ExecuteCommand("edit.undo");
  EXPECT_TRUE(Enabled("edit.redo"));

  // The reading modes and the help chat have landed.
  for (const char* c : {"view.fullscreen", "view.reading", "view.present", "view.speak", "help.chat"}) {
    EXPECT_TRUE(Enabled(c)) << c;
    for (auto* b : F->ButtonsFor(c)) EXPECT_TRUE(b->Hint().empty()) << c;
  }
  EXPECT_TRUE(F->ButtonsFor("file.open").front()->Hint().empty());
  // Printing has landed.
  EXPECT_TRUE(Enabled("file.print"));
}

TEST_F(MainRibbon, StatusBarTellsThePage) {
  EXPECT_EQ(F->StatusBar()->LeftText(), ZpTr("Kein Dokument"));
  Open("zwölf.pdf", RibbonPagesPdf(12));
  EXPECT_EQ(F->StatusBar()->LeftText(), ZpTrFmt("Seite %d von %d", {1, 12}));
  EXPECT_EQ(F->StatusBar()->LeftText(), "Seite 1 von 12");
  EXPECT_EQ(F->StatusBar()->CenterText(), "");
}

}  // namespace

namespace {

// The rules themselves, also for commands this edition still holds back.
TEST_F(MainRibbon, RulesForPlainAndEncryptedPdf) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string plain = Dir.File("plain.pdf"), enc = Dir.File("enc.pdf");
  WriteText(plain, RibbonPagesPdf(2));
  ASSERT_EQ(zef::test::RunProgram({"qpdf", "--encrypt", "geheim", "geheim", "256", "--", plain, enc}).ExitCode, 0);
  F->OpenPath(plain);
  const TzpDocument* pdf = F->ActiveTab()->Doc.get();
  F->OpenBytes(enc, {}, "geheim");
  const TzpDocument* encrypted = F->ActiveTab()->Doc.get();
  ASSERT_NE(pdf, encrypted);

  struct Row {
    const char* Command;
    bool None, Plain, Encrypted;
  };
  const Row rows[] = {
      {"doc.decrypt", false, false, true},       {"doc.encrypt", false, true, true},
      {"invoice.new", true, true, true},          {"invoice.verifysig", true, true, true},
      {"invoice.embed", false, true, true},       {"invoice.frompdf", false, true, true},
      {"invoice.validate", false, false, false}, {"invoice.showxml", false, false, false},
      {"file.help", true, true, true},            {"help.bug", true, true, true},
      {"page.delete", false, true, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ZpRibbonCommandEnabled(r.Command, nullptr), r.None) << r.Command;
    EXPECT_EQ(ZpRibbonCommandEnabled(r.Command, pdf), r.Plain) << r.Command;
    EXPECT_EQ(ZpRibbonCommandEnabled(r.Command, encrypted), r.Encrypted) << r.Command;
  }
}

// The design buttons recolour the existing ribbon.
TEST_F(MainRibbon, StyleCommandRecoloursTheRibbon) {
  F->ExecuteCommand("view.theme:hell");
  const TAlphaColor light = F->Ribbon()->EffectiveFaceColor();
  F->ExecuteCommand("view.theme:dunkel");
  EXPECT_NE(F->Ribbon()->EffectiveFaceColor(), light);
  F->ExecuteCommand("view.theme:hell");
  EXPECT_EQ(F->Ribbon()->EffectiveFaceColor(), light);
}

}  // namespace

namespace {

// The colour menu shows swatches in the colours of the "color:" commands; red is the fallback.
TEST_F(MainRibbon, ColourMenuSwatches) {
  std::map<std::string, TZefRibbonButton*> entries;
  for (const auto& e : F->RibbonControls())
    if (e.Control->TagString.rfind("color:", 0) == 0) entries[e.Control->TagString] = dynamic_cast<TZefRibbonButton*>(e.Control);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries["color:rot"]->Glyph(), "color_swatch");
  EXPECT_EQ(entries["color:rot"]->GlyphAccentColor(), 0xFFD91A1Au);
  EXPECT_EQ(entries["color:blau"]->GlyphAccentColor(), 0xFF1263A3u);
  EXPECT_EQ(entries["color:mehr"]->Glyph(), "color_thin");
}

}  // namespace

namespace {

void ClickAt(TControl& AControl, float X, float Y) {
  const QPoint at(static_cast<int>(X), static_cast<int>(Y));
  QTest::mouseClick(AControl.Widget(), Qt::LeftButton, Qt::NoModifier, at);
}

// At the smallest window width the tabs that fit stay in the row and the others are one click on
// the chevron and one on their row away; no tab runs under the help button at any width.
TEST_F(MainRibbon, AtTheSmallestWidthEveryTabIsReachedThroughTheOverflow) {
  F->Show();
  TZefRibbon& r = *F->Ribbon();
  for (int32_t width : {1400, 900, 640}) {
    F->SetBounds(0, 0, width, 700);
    FlushQueued();
    const int32_t shown = r.ShownTabCount();
    for (int32_t i = 0; i < shown; ++i) EXPECT_LE(r.TabRect(i).Right, r.HelpButtonRect().Left) << width;
    EXPECT_EQ(r.TabOverflowButton()->Visible(), shown < r.PageCount()) << width;
  }
  const int32_t shown = r.ShownTabCount();
  ASSERT_LE(shown, r.PageCount() - 4);
  std::vector<std::string> reached;
  for (int32_t i = 0; i < r.PageCount(); ++i) {
    if (i < shown) {
      const TRectF t = r.TabRect(i);
      ClickAt(r, t.Left + 5, t.Top + 5);
    } else {
      ClickAt(*r.TabOverflowButton(), 10, 10);
      ASSERT_TRUE(r.TabOverflowMenuVisible()) << i;
      ClickAt(*static_cast<TControl*>(r.TabOverflowMenu()->Children(i - shown)), 20, 10);
      EXPECT_FALSE(r.TabOverflowMenuVisible());
    }
    EXPECT_EQ(r.ActivePageIndex(), i);
    EXPECT_TRUE(r.ActivePage()->Visible());
    reached.push_back(r.ActivePage()->Caption());
  }
  EXPECT_EQ(reached.back(), "Hilfe");
}

// From the smallest window width on, every group of every page stands inside the ribbon, in full,
// in its small form or as one drop-down button, and nothing inside a group is cut off; the
// drop-down of a collapsed group holds all the group's commands and runs them.
TEST_F(MainRibbon, EveryPageFitsFromTheSmallestWidthAndCollapsedGroupsKeepTheirCommands) {
  F->Show();
  TZefRibbon& r = *F->Ribbon();
  std::vector<std::string> seen;
  F->OnCommandProbe = [&](const std::string& c) { seen.push_back(c); };
  const auto inside = [](const TRectF& AInner, const TRectF& AOuter) {
    return AInner.Left >= AOuter.Left - 0.01f && AInner.Right <= AOuter.Right + 0.01f &&
           AInner.Top >= AOuter.Top - 0.01f && AInner.Bottom <= AOuter.Bottom + 0.01f;
  };
  const auto absRect = [](TControl* AControl) {
    const TPointF a = AControl->LocalToAbsolute({0, 0});
    return TRectF{a.X, a.Y, a.X + AControl->Width(), a.Y + AControl->Height()};
  };
  Open("a.pdf", RibbonPagesPdf(3));
  std::map<int32_t, int32_t> collapsed, overflowed;
  for (int32_t width : {640, 800, 1024}) {
    F->SetBounds(0, 0, width, 700);
    FlushQueued();
    const TRectF ribbon = absRect(&r);
    ASSERT_LE(ribbon.Right, static_cast<float>(width) + 0.01f);
    for (int32_t p = 0; p < r.PageCount(); ++p) {
      r.SetActivePageIndex(p);
      FlushQueued();
      TZefRibbonPage* page = r.ActivePage();
      page->EnsureLaidOut();
      for (int32_t i = 0; i < page->ChildrenCount(); ++i) {
        auto* g = dynamic_cast<TZefRibbonGroup*>(page->Children(i));
        if (!g) continue;
        const std::string where = std::to_string(width) + " " + page->Caption() + "/" + g->Caption();
        if (g->Visible()) {
          EXPECT_TRUE(inside(absRect(g), ribbon)) << where;
          for (int32_t k = 0; k < g->ChildrenCount(); ++k)
            if (auto* c = dynamic_cast<TControl*>(g->Children(k)); c && c->Visible())
              EXPECT_TRUE(inside(absRect(c), absRect(g))) << where << " " << c->TagString;
          continue;
        }
        // A group without room even as a button is one item of the page's overflow drop-down.
        const auto& behind = page->OverflowGroups();
        const bool inOverflow = std::find(behind.begin(), behind.end(), g) != behind.end();
        ASSERT_TRUE(g->FCollapsed || inOverflow) << where << ": hidden without a drop-down";
        ++(g->FCollapsed ? collapsed[width] : overflowed[width]);
        TZefRibbonPopupMenu* menu = nullptr;
        if (g->FCollapsed) {
          TZefRibbonMenuButton* button = g->CollapsedButtonIfAny();
          ASSERT_TRUE(button && button->Visible()) << where;
          EXPECT_TRUE(inside(absRect(button), ribbon)) << where;
          button->ExecuteCommand(true);
          menu = g->CollapsedMenu();
        } else {
          TZefRibbonMenuButton* more = page->OverflowButton();
          ASSERT_TRUE(more && more->Visible()) << where;
          EXPECT_TRUE(inside(absRect(more), ribbon)) << where;
          more->ExecuteCommand(true);
          ASSERT_TRUE(page->OverflowMenu()->Visible()) << where;
          const auto at = static_cast<int32_t>(std::find(behind.begin(), behind.end(), g) - behind.begin());
          auto* item = static_cast<TZefRibbonButton*>(page->OverflowMenu()->Children(at));
          EXPECT_EQ(item->Caption(), g->Caption()) << where;
          item->ExecuteCommand(true);
          menu = g->CollapsedMenu();
        }
        ASSERT_TRUE(menu && menu->Visible()) << where;
        EXPECT_TRUE(inside(absRect(menu), TRectF{0, 0, static_cast<float>(width), 700})) << where;
        std::vector<std::string> commands, items;
        for (int32_t k = 0; k < g->ChildrenCount(); ++k)
          if (auto* b = dynamic_cast<TZefRibbonButton*>(g->Children(k)); b && b->Visible()) commands.push_back(b->TagString);
        std::vector<TZefRibbonButton*> entries;
        for (int32_t k = 0; k < menu->ChildrenCount(); ++k) {
          auto* item = static_cast<TZefRibbonButton*>(menu->Children(k));
          items.push_back(item->TagString);
          entries.push_back(item);
        }
        EXPECT_EQ(items, commands) << where;
        for (TZefRibbonButton* item : entries) {
          if (item->DropDownControl()) {
            // A drop-down button's entries open from the item as from the button.
            item->ExecuteCommand(true);
            EXPECT_TRUE(item->DropDownControl()->Visible()) << where << " " << item->TagString;
            static_cast<TZefRibbonPopupMenu*>(item->DropDownControl())->CloseMenu(false);
            continue;
          }
          if (!item->Enabled()) continue;
          seen.clear();
          item->ExecuteCommand(false);
          FlushQueued();
          EXPECT_EQ(seen, std::vector<std::string>{item->TagString}) << where;
        }
        if (page->OverflowMenu() && page->OverflowMenu()->Visible()) page->OverflowMenu()->CloseMenu(false);
        if (menu->Visible()) menu->CloseMenu(false);
      }
    }
  }
  // The narrower the window, the more groups stand as drop-downs.
  const auto reduced = [&](int32_t AWidth) { return collapsed[AWidth] + overflowed[AWidth]; };
  EXPECT_GT(collapsed[640], 0);
  EXPECT_GT(reduced(640), reduced(800));
  EXPECT_GT(reduced(800), reduced(1024));
}

// The five tabs of the left side group have no room for their captions at the default size:
// each shows its panel's icon, and hovering it names the panel; all five stay in the row.
TEST_F(MainRibbon, SideGroupTabsShowIconsNamedByTooltips) {
  F->SetBounds(0, 0, 1200, 800);
  F->Show();
  FlushQueued();
  TzefDockTabGroup* g = F->Dock()->FindGroupControl("thumbs");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IconTabs());
  EXPECT_FALSE(g->Overflow());
  for (const char* id : {"thumbs", "outline", "tags", "layers", "search"}) {
    const TRectF t = g->TabRectOf(id);
    ASSERT_FALSE(t.IsEmpty()) << id;
    EXPECT_FALSE(F->Dock()->FindPanel(id)->Icon().IsEmpty()) << id;
    const QPointF at((t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, at, g->Widget()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(g->Widget(), &move);
    EXPECT_EQ(g->Hint(), F->Dock()->FindPanel(id)->Caption()) << id;
  }
  // A wide window gives the captions room again.
  F->SetBounds(0, 0, 3000, 800);
  FlushQueued();
  EXPECT_FALSE(g->IconTabs());
}

}  // namespace

namespace {

// The window keeps the system's frame, whose title bar shows the title: the ribbon's caption
// row paints no second title and no window buttons, only its header colour.
TEST_F(MainRibbon, CaptionRowLeavesTitleAndWindowButtonsToTheFrame) {
  F->SetBounds(0, 0, 1200, 800);
  F->Show();
  FlushQueued();
  EXPECT_NE(F->BorderStyle, TFmxFormBorderStyle::None);
  TZefRibbon& r = *F->Ribbon();
  const TBitmap b = r.MakeScreenshot();
  const float sx = static_cast<float>(b.Width()) / r.Width();
  int32_t marked = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(r.CaptionHeight() * sx); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TAlphaColor p = b.Pixel(x, y), h = r.HeaderColor();
      int d = 0;
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((h >> shift) & 0xFF)));
      if (d > 40) ++marked;
    }
  EXPECT_EQ(marked, 0);
}

}  // namespace
