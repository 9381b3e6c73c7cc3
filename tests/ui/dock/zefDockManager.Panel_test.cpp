// Dock panels, form hosts, the manager base and the platform's display clamp.
#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.Menus.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/ui/dock/DockTestSupport.h"
#include "ui/dock/zefDockManager.FormHost.h"

using namespace zef::test;

TEST(DockPanel, CaptionsNotificationsAndLimits) {
  {
    TzefDockPanel p("files", new TRectangle(nullptr), "");
    p.OwnsContent = true;
    EXPECT_EQ(p.Caption(), "files");  // the id stands in for an empty caption
    int changes = 0;
    p.OnChange = [&](TzefDockPanel* s) {
      EXPECT_EQ(s, &p);
      ++changes;
    };
    const struct {
      std::function<void()> Step;
      int Changes;  // OnChange count after the step
    } steps[] = {
        {[&] { p.SetCaption("files"); }, 0},    // same text
        {[&] { p.SetCaption("Dateien"); }, 1},
        {[&] { p.SetCanClose(true); }, 1},      // current value
        {[&] { p.SetCanClose(false); }, 2},
        {[&] { p.CanFloat = false; }, 2},       // plain, never notifies
        {[&] { p.SetShowHeader(false); }, 3},
        {[&] { p.SetAccentColor(0xFF00FF00); }, 4},
        {[&] { p.SetAccentColor(0xFF00FF00); }, 4},
        {[&] { p.SetIcon(TBitmap(16, 16)); }, 5},  // every icon change
        {[&] { p.SetMinWidth(-5); }, 5},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      steps[i].Step();
      EXPECT_EQ(changes, steps[i].Changes) << "step " << i;
    }
    EXPECT_EQ(p.MinWidth(), 80);  // -5 kept the previous value
    p.SetMinWidth(0);
    EXPECT_EQ(p.MinWidth(), 0);
    p.SetMinHeight(-1);
    EXPECT_EQ(p.MinHeight(), 60);
    EXPECT_FALSE(p.Icon().IsEmpty());
  }
  TzefDockPanel q("props", new TRectangle(nullptr), "Eigenschaften");
  EXPECT_EQ(q.Caption(), "Eigenschaften");
  delete q.Content();
}

TEST(DockPanel, ConstructionErrors) {
  auto* content = new TRectangle(nullptr);
  const struct {
    std::function<void()> Make;
    std::string Message;
  } cases[] = {
      {[&] { TzefDockPanel p("", content, "x"); }, "id"},
      {[&] { TzefDockPanel p("ok", nullptr, "x"); }, "Panel \"ok\" ohne Inhalt."},
      {[&] { TzefDockPanel p(".bad", nullptr, "x"); }, "id"},  // the id is checked first
      {[&] { TzefDockPanel::CreateForForm(".bad", nullptr, "x"); }, "Panel \".bad\" ohne Formular."},
      {[&] { TForm f(nullptr); TzefDockPanel::CreateForForm(".bad", &f, "x"); }, "id"},
  };
  for (const auto& c : cases) {
    try {
      c.Make();
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EzefDockError& e) {
      if (c.Message != "id") {
        EXPECT_EQ(e.Message(), c.Message);
      } else {
        EXPECT_NE(e.Message().find("\""), std::string::npos) << e.Message();
      }
    }
  }
  delete content;
}

TEST(DockPanel, ContentDestroyedElsewhere) {
  TLayout parent(nullptr);
  auto* content = new TRectangle(nullptr);
  content->SetParent(&parent);
  TzefDockPanel p("log", content, "Protokoll");
  EXPECT_EQ(p.DockControl(), content);
  delete content;
  EXPECT_EQ(p.Content(), nullptr);
  EXPECT_EQ(p.DockControl(), nullptr);
  p.Detach();  // nothing to do, no crash
  EXPECT_EQ(parent.ChildrenCount(), 0);

  auto* shown = new TRectangle(nullptr);
  shown->SetParent(&parent);
  {
    TzefDockPanel q("view", shown, "");
    q.Detach();
    EXPECT_FALSE(shown->Visible());
    EXPECT_EQ(shown->Parent(), nullptr);
  }
  delete shown;  // not owned: the panel left it alive
}

TEST(DockFormHost, MovesVisualControlsAndGivesThemBack) {
  TForm form(nullptr);
  form.SetCaption("Suchen");
  form.SetClientWidth(320);
  form.SetClientHeight(200);
  form.SetPadding({3, 4, 5, 6});
  form.Fill = {bkSolid, 0xFF102030};
  auto* a = new TLabel(&form);
  auto* b = new TButton(&form);  // a wrapped Qt widget
  auto* c = new TRectangle(&form);
  auto* menu = new TPopupMenu(&form);  // not visual: stays with the form
  for (TFmxObject* o : std::initializer_list<TFmxObject*>{a, b, c, menu}) o->SetParent(&form);
  form.Show();
  ASSERT_TRUE(form.Visible());

  auto panel = TzefDockPanel::CreateForForm("search", &form, "");
  EXPECT_EQ(panel->Caption(), "Suchen");
  EXPECT_EQ(panel->Form(), &form);
  EXPECT_FALSE(form.Visible());
  auto* host = dynamic_cast<TRectangle*>(panel->DockControl());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Width(), 320);
  EXPECT_EQ(host->Height(), 200);
  EXPECT_EQ(host->Padding().Top, 4);
  EXPECT_EQ(host->Fill.Color, 0xFF102030u);
  EXPECT_EQ(host->Stroke.Kind, bkNone);
  EXPECT_FALSE(host->HitTest());
  ASSERT_EQ(host->ChildrenCount(), 3);
  EXPECT_EQ(host->Children(0), a);
  EXPECT_EQ(host->Children(1), b);
  EXPECT_EQ(host->Children(2), c);
  EXPECT_EQ(menu->Parent(), &form);
  // The Qt button's widget now sits in the rectangle's widget.
  EXPECT_EQ(b->Widget()->parentWidget(), host->ContentWidget());

  // A control moved elsewhere meanwhile stays there; one destroyed meanwhile is forgotten.
  TLayout elsewhere(nullptr);
  c->SetParent(&elsewhere);
  delete a;
  panel.reset();
  ASSERT_EQ(form.ChildrenCount(), 2);
  EXPECT_EQ(form.Children(0), menu);
  EXPECT_EQ(form.Children(1), b);
  EXPECT_EQ(c->Parent(), &elsewhere);
  EXPECT_FALSE(form.Visible());
  delete c;
}

TEST(DockFormHost, FormDestroyedWhileHosted) {
  auto* form = new TForm(nullptr);
  auto* label = new TLabel(nullptr);
  label->SetParent(form);
  form->Fill.Kind = bkNone;
  auto panel = TzefDockPanel::CreateForForm("f", form, "Formular");
  TRectangle* host = dynamic_cast<TRectangle*>(panel->DockControl());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Fill.Kind, bkNone);
  delete form;
  EXPECT_EQ(panel->Form(), nullptr);
  EXPECT_EQ(label->Parent(), host);
  panel.reset();  // frees the rectangle with what it holds; nothing goes back
}

TEST(DockManagerBase, UnimplementedOperationRaisesAbstractError) {
  TzefDockManagerBase base(nullptr);
  EXPECT_THROW(base.HandleTabActivate("a"), EAbstractError);
  EXPECT_THROW(base.GetTheme(), EAbstractError);
  EXPECT_THROW(base.HandleSplitterBegin(nullptr), EAbstractError);
}

TEST(DockPlatform, ClampToDisplays) {
  TScriptedPlatform platform;
  platform.WorkAreas = {{0, 30, 1920, 1050}, {1920, 0, 3200, 1024}};
  const struct {
    TRectF In, Out;
    const char* What;
  } cases[] = {
      {{-900, 1030, 100, 1800}, {-900, 1030, 100, 1800}, "mostly off screen, top strip touches display 0"},
      {{3100, -20, 3900, 500}, {3100, -20, 3900, 500}, "top strip touches display 1"},
      {{100, 5, 500, 29}, {100, 5, 500, 29}, "strip reaches into the work area below the panel bar"},
      {{100, -40, 500, 0}, {1920 / 2 - 200, 30 + (1020 - 40) / 2, 1920 / 2 + 200, 30 + (1020 - 40) / 2 + 40},
       "strip just above every work area: centred on display 0"},
      {{-5000, -5000, 0, -2000}, {0, 30, 1920, 1050}, "larger than display 0 and off screen"},
  };
  for (const auto& c : cases) {
    const TRectF r = DockPlatform().ClampToDisplays(c.In);
    EXPECT_FLOAT_EQ(r.Left, c.Out.Left) << c.What;
    EXPECT_FLOAT_EQ(r.Top, c.Out.Top) << c.What;
    EXPECT_FLOAT_EQ(r.Right, c.Out.Right) << c.What;
    EXPECT_FLOAT_EQ(r.Bottom, c.Out.Bottom) << c.What;
  }
  platform.WorkAreas.clear();
  const TRectF r = DockPlatform().ClampToDisplays({-5000, -5000, 0, -2000});
  EXPECT_EQ(r.Left, -5000);  // no displays: unchanged
  platform.Pointer = {12, 34};
  EXPECT_EQ(DockPlatform().MouseScreenPos().Y, 34);
  EXPECT_FALSE(DockPlatform().SupportsGhostWindow());
}
