// A dock manager's workspace as the user sees it, light and dark, against committed reference
// images (tests/fixtures/fmx/dock-manager-*.png; ZEF_WRITE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include "tests/ui/dock/DockManagerTestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.TabGroup.h"
#include "ui/dock/model/zefDockManager.Theme.h"

using namespace zef::test;

namespace {
// Builds the same workspace in light and dark mode and compares its screenshot with a stored
// image, once at rest and once in the middle of a drag. The helper fills each panel with a plain
// borderless rectangle and makes the panel its owner, so nothing here deletes it. The comparison
// returns an empty text on a match.
void AddTinted(TWorkspace& w, const std::string& AId, const std::string& ACaption, TAlphaColor AColor,
               TzefDockPosition APos, const std::string& ATarget) {
  auto* c = new TRectangle(nullptr);
  c->Fill = {bkSolid, AColor};
  c->Stroke.Kind = bkNone;
  w.M->AddPanel(AId, c, ACaption, APos, ATarget)->OwnsContent = true;
}
}  // namespace

TEST(DockManagerPixels, WorkspaceAndDragOverlay) {
  for (bool dark : {false, true}) {
    TWorkspace w(700, 420);
    w.M->GetTheme()->SetMode(dark ? tmDark : tmLight);
    const TAlphaColor paper = dark ? 0xFF2B2B2B : 0xFFFFFFFF;
    AddTinted(w, "doc", "Rechnung.pdf", paper, dkCenter, "");
    AddTinted(w, "files", "Dateien", paper, dkLeft, "doc");
    AddTinted(w, "log", "Protokoll", paper, dkBottom, "doc");
    AddTinted(w, "props", "Eigenschaften", paper, dkRight, "doc");
    AddTinted(w, "find", "Suche", paper, dkCenter, "files");
    // The three steps put a hidden, an inner and docked panels into one picture. Activating "doc"
    // last gives both modes the same active panel.
    w.M->AutoHidePanel("props");
    w.M->FloatPanelInside("find", {60, 170, 290, 330});
    w.M->ActivatePanel("doc");
    const std::string mode = dark ? "-dark" : "-light";
    EXPECT_EQ(CompareWithReference(w.M->MakeScreenshot(), "dock-manager-workspace" + mode), "");
    // Dragging the log over the document's group shows the drop buttons and the preview.
    TzefDockTabGroup* doc = w.M->FindGroupControl("doc");
    // The drag starts 50 left of the group's centre and then moves to 40 right of it.
    const TPointF over = doc->LocalToScreen({doc->Width() / 2 - 50, doc->Height() / 2});
    w.M->HandleDragBegin("log", over);
    const TPointF right = doc->LocalToScreen({doc->Width() / 2 + 40, doc->Height() / 2});
    w.M->HandleDragMove(right);
    EXPECT_EQ(CompareWithReference(w.M->MakeScreenshot(), "dock-manager-drag" + mode), "");
    // Passing true cancels the drag, so the layout ends as it began.
    w.M->HandleDragEnd(right, true);
  }
}
