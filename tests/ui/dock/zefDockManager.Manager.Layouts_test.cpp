// The dock manager's layout text, files and profiles, checked with jq and xxd, the check of
// stored layouts against the registered panels, and the automatic profile on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/common/TestSupport.h"
#include "tests/ui/dock/DockManagerTestSupport.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"

using namespace zef::test;
namespace fs = std::filesystem;

namespace {
// Stores a workspace's layout as text, loads it into another workspace with the same panels, and
// compares the resulting state or the text saved again. ErrorOf turns a thrown exception into its
// message and returns an empty text when nothing was thrown, so one comparison covers success and
// failure. Written files are read back by jq and xxd as separate programs, which keeps the check
// independent of the manager's own reader. For profiles, a store in memory takes the place of the
// folder, and a manual clock decides when the delayed save is due.
template <typename F>
std::string ErrorOf(F&& AFunc) {
  try {
    AFunc();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Returns jq's compact output without its trailing newlines. If nothing but newlines came back,
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty. A failed run is
// recorded, but the caller still gets the output.
std::string Jq(const std::string& AFilter, const std::string& AFile) {
  const TRunResult r = RunProgram({"jq", "-c", AFilter, AFile});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.Output.substr(0, r.Output.find_last_not_of('\n') + 1);
}

// Keeps profiles in a sorted map, so Names comes back in sorted order. Saves counts successful
// writes, and Fail lets a test simulate a full disk.
class TMemoryStore : public IzefDockLayoutStore {
 public:
  std::map<std::string, std::string> Texts;
  int Saves = 0;
  bool Fail = false;
  bool TryLoad(const std::string& AName, std::string& AText) override {
    auto it = Texts.find(AName);
    // An unknown name leaves AText as it was; the return value alone tells the caller that nothing
    // was found.
    if (it == Texts.end()) return false;
    AText = it->second;
    return true;
  }
  void Save(const std::string& AName, const std::string& AText) override {
    // Thrown before the counter and the map are touched, so a failed save leaves the earlier text
    // in place. AutomaticProfile relies on this when it loads again after the failure.
    if (Fail) throw EzefDockError("Datenträger voll.");
    ++Saves;
    Texts[AName] = AText;
  }
  void Delete(const std::string& AName) override { Texts.erase(AName); }
  std::vector<std::string> Names() override {
    std::vector<std::string> n;
    for (const auto& [k, v] : Texts) n.push_back(k);
    return n;
  }
};

// Adds "doc" first because the other two name it as their target, and an unknown target is an
// error.
void ThreePanels(TWorkspace& w) {
  w.Add("doc");
  w.Add("side", dkLeft, "doc");
  w.Add("tool", dkBottom, "doc");
}
}  // namespace

TEST(DockManagerLayouts, TextWithMainWindowRoundTrips) {
  ZEF_REQUIRE_TOOLS("jq", "xxd");
  TTempDir dir;
  TWorkspace w;
  ThreePanels(w);
  w.Host.Form->SetBounds(40, 30, 1000, 700);
  // The rectangle is given by its edges, while the file stores position and size: 1600 - 1200 =
  // 400 wide and 400 - 100 = 300 high.
  w.M->FloatPanel("tool", {1200, 100, 1600, 400});
  const std::string file = dir.File("a/b/layout.json");
  w.M->SaveLayout(file);  // both missing folders are made
  // keys_unsorted keeps the order of the file. MainWindowBounds depends on this key being last,
  // since it cuts the text there.
  EXPECT_EQ(Jq("keys_unsorted | last", file), "\"mainWindow\"");
  EXPECT_EQ(Jq(".mainWindow", file), R"({"x":40,"y":30,"width":1000,"height":700,"maximized":false})");
  EXPECT_EQ(Jq(".floating[0].bounds", file), R"({"x":1200,"y":100,"width":400,"height":300})");
  // UTF-8 without signature, indented by two spaces.
  EXPECT_EQ(RunProgram({"xxd", "-l", "4", "-p", file}).Output, "7b0a2020\n");

  TWorkspace other;
  ThreePanels(other);
  other.M->RestoreMainWindow = true;
  other.M->LoadLayout(file);
  EXPECT_TRUE(other.M->IsPanelFloating("tool"));
  EXPECT_EQ(other.M->FloatingWindow(0)->Left(), 1200);
  EXPECT_EQ(other.Host.Form->Left(), 40);
  EXPECT_EQ(other.Host.Form->Width(), 1000);
  // Equal texts cover the panel tree, the floating window and the main window together, because
  // the second host has taken over the first one's bounds.
  EXPECT_EQ(other.M->SaveLayoutToString(), w.M->SaveLayoutToString());
}

// A floating window saved on a display that is gone comes back on one that is there; one on a
// display still there keeps its place.
TEST(DockManagerLayouts, FloatingWindowsComeBackOnAVisibleDisplay) {
  TWorkspace w;
  ThreePanels(w);
  w.M->FloatPanel("tool", {1200, 100, 1600, 400});
  w.M->FloatPanel("side", {100, 100, 300, 300});
  const std::string text = w.M->SaveLayoutToString();
  TWorkspace other;
  ThreePanels(other);
  // The single display ends at x = 1000, so the window saved at 1200 lies outside. It comes back
  // centred: (1000 - 400) / 2 = 300 and (800 - 300) / 2 = 250. The window at 100, 100 fits and
  // keeps its place.
  other.Platform.WorkAreas = {{0, 0, 1000, 800}};
  other.M->LoadLayoutFromString(text);
  ASSERT_EQ(other.M->FloatingWindowCount(), 2);
  std::vector<std::array<int32_t, 3>> got;
  for (int32_t i = 0; i < 2; ++i) {
    const TCommonCustomForm* f = other.M->FloatingWindow(i);
    got.push_back({f->Left(), f->Top(), f->Width()});
  }
  // Sorting by left edge first makes the comparison independent of the order in which the windows
  // were created.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::array<int32_t, 3>>{{100, 100, 200}, {300, 250, 400}}));
}

// A host not on the screen yet holds the floating windows of a layout back: they are made where
// the layout puts them but stay unmapped until the host shows them; by default they show.
TEST(DockManagerLayouts, FloatingWindowsHeldBackForTheHost) {
  TWorkspace w;
  ThreePanels(w);
  w.M->FloatPanel("tool", {100, 100, 300, 300});
  const std::string text = w.M->SaveLayoutToString();
  for (const bool show : {false, true}) {
    TWorkspace other;
    ThreePanels(other);
    // Set before loading, because the windows are made during the load. In both cases the window
    // exists and has its position; just its visibility differs.
    other.M->ShowFloatingWindows = show;
    other.M->LoadLayoutFromString(text);
    ASSERT_EQ(other.M->FloatingWindowCount(), 1);
    TzefDockFloatingWindow* f = other.M->FloatingWindow(0);
    EXPECT_EQ(f->Visible(), show);
    EXPECT_EQ(f->Left(), 100);
    EXPECT_TRUE(other.M->IsPanelFloating("tool"));
  }
}

TEST(DockManagerLayouts, MainWindowBounds) {
  TWorkspace src;
  ThreePanels(src);
  const std::string base = src.M->SaveLayoutToString();
  // Replaces the stored main window by cutting the text at the last "mainWindow" key and closing
  // the object again. This works because that key is the last one in the text.
  auto with = [&](const std::string& AMain) {
    return base.substr(0, base.rfind("\"mainWindow\"")) + "\"mainWindow\": " + AMain + "}";
  };
  const struct {
    std::string Main;
    // Expected size after loading into a 500 by 400 host. The request for 120 by 90 is raised to
    // 200 by 150, and the entry without a height changes neither dimension.
    int32_t W, H;
    bool Maximized;
  } cases[] = {
      {R"({"x": 10, "y": 20, "width": 120, "height": 90})", 200, 150, false},
      {R"({"x": 10, "y": 20, "width": 640, "height": 480, "maximized": true})", 640, 480, true},
      {R"({"x": 10, "y": 20, "width": 640})", 500, 400, false},  // no height: untouched
  };
  for (const auto& c : cases) {
    TWorkspace w(500, 400);
    ThreePanels(w);
    w.M->RestoreMainWindow = true;
    w.M->LoadLayoutFromString(with(c.Main));
    EXPECT_EQ(w.Host.Form->Width(), c.W) << c.Main;
    EXPECT_EQ(w.Host.Form->Height(), c.H) << c.Main;
    EXPECT_EQ(FmxIsMaximized(w.Host.Form.get()), c.Maximized) << c.Main;
    // The panels are restored in each row, even where the main window entry is incomplete.
    EXPECT_TRUE(w.M->IsPanelVisible("tool"));
  }
  // Without window positions (Wayland) only the size comes back.
  struct TUnplaced : TScriptedPlatform {
    bool CanPlaceWindows() override { return false; }
  };
  TWorkspace w(500, 400);
  ThreePanels(w);
  TUnplaced unplaced;
  unplaced.WorkAreas = {{0, 0, 4000, 3000}};
  w.Host.Form->SetBounds(5, 6, 500, 400);
  w.M->RestoreMainWindow = true;
  w.M->LoadLayoutFromString(with(R"({"x": 300, "y": 200, "width": 640, "height": 480})"));
  // The stored position 300, 200 is ignored and the host stays at 5, 6, while the stored width of
  // 640 is taken over.
  EXPECT_EQ(w.Host.Form->Left(), 5);
  EXPECT_EQ(w.Host.Form->Top(), 6);
  EXPECT_EQ(w.Host.Form->Width(), 640);
}

TEST(DockManagerLayouts, BadTextAndFixedPanelsChangeNothing) {
  TTempDir dir;
  TWorkspace src;
  ThreePanels(src);
  // One source yields three texts in turn, with "side" closed, auto-hidden and floating. The order
  // matters: a floating panel refuses to be auto-hidden, so the hidden state is saved before the
  // panel is floated.
  src.M->ClosePanel("side");
  const std::string withoutSide = src.M->SaveLayoutToString();
  src.M->ShowPanel("side");
  src.M->AutoHidePanel("side");
  const std::string sideHidden = src.M->SaveLayoutToString();
  src.M->PinPanel("side");
  src.M->FloatPanel("side");
  const std::string sideFloating = src.M->SaveLayoutToString();

  const std::string notObject = "Layoutdaten sind kein gültiges JSON-Objekt.";
  // A file holding just the UTF-8 signature: once that is skipped nothing remains, and the load
  // reports missing JSON as it does for empty text.
  WriteText(dir.File("bom.json"), "\xEF\xBB\xBF");
  WriteText(dir.File("bomlayout.json"), "\xEF\xBB\xBF" + withoutSide);
  const struct {
    std::function<void(TWorkspace&)> Load;
    std::string Error;
  } cases[] = {
      {[](TWorkspace& w) { w.M->LoadLayoutFromString(""); }, notObject},
      {[](TWorkspace& w) { w.M->LoadLayoutFromString("[1, 2]"); }, notObject},
      {[&](TWorkspace& w) { w.M->LoadLayout(dir.File("bom.json")); }, notObject},
      {[&](TWorkspace& w) { w.M->LoadLayoutFromString(withoutSide); },
       "Das feste Panel \"side\" fehlt im gespeicherten Layout."},
      {[&](TWorkspace& w) { w.M->LoadLayoutFromString(sideHidden); },
       "Das feste Panel \"side\" fehlt im gespeicherten Layout."},
      {[&](TWorkspace& w) {
         // The loop below makes "side" unclosable. This row lifts that again, so the refusal comes
         // from CanFloat alone.
         w.M->FindPanel("side")->SetCanClose(true);
         w.M->FindPanel("side")->CanFloat = false;
         w.M->LoadLayoutFromString(sideFloating);
       },
       "Das feste Panel \"side\" darf nicht schwebend wiederhergestellt werden."},
  };
  for (const auto& c : cases) {
    TWorkspace w;
    ThreePanels(w);
    w.M->FindPanel("side")->SetCanClose(false);
    const std::string before = w.M->SaveLayoutToString();
    // Drops the events of the setup, so that the later Take shows what the failed load reported:
    // nothing.
    w.Take();
    EXPECT_EQ(ErrorOf([&] { c.Load(w); }), c.Error);
    // A refused layout must leave the old one complete. Applying part of it before the check would
    // show up as a different text here.
    EXPECT_EQ(w.M->SaveLayoutToString(), before);
    EXPECT_EQ(w.Take(), "");
  }
  // A closable panel may be missing; the signature is skipped; the loaded active panel is
  // reported even when it was active before.
  TWorkspace w;
  ThreePanels(w);
  w.M->ActivatePanel("tool");
  w.Take();
  w.M->LoadLayout(dir.File("bomlayout.json"));
  EXPECT_FALSE(w.M->IsPanelVisible("side"));
  EXPECT_EQ(w.Take(), "Activated(tool) Changed");
}

TEST(DockManagerLayouts, StoredIdsMatchRegisteredOnesIgnoringCase) {
  TWorkspace src;
  src.Add("Doc");
  src.Add("Side", dkLeft, "Doc");
  src.M->AutoHidePanel("Side");
  const std::string text = src.M->SaveLayoutToString();
  TWorkspace w;
  w.Add("doc");
  // Docked on the right here but hidden on the left in the stored layout, so finding it in the
  // left strip proves that the stored edge wins.
  w.Add("side", dkRight, "doc");
  // An unclosable panel must occur in the layout. If "Doc" and "doc" counted as different ids,
  // this load would be refused.
  w.M->FindPanel("doc")->SetCanClose(false);
  w.M->LoadLayoutFromString(text);
  EXPECT_TRUE(w.M->IsPanelVisible("doc"));
  EXPECT_TRUE(w.M->IsPanelAutoHidden("side"));
  // The strip carries the id as registered here, "side", not the stored spelling "Side".
  EXPECT_EQ(w.M->AutoHideStrip(dkLeft)->Tabs().at(0).PanelId, "side");
}

TEST(DockManagerLayouts, ProfileFolderAndNames) {
  TTempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, because changing the environment may invalidate the pointer from getenv.
  // Afterwards the pointer serves just to tell a set variable from an unset one.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  TWorkspace w;
  ThreePanels(w);
  // Named after the running program (this test's), not a fixed one.
  const std::string program = fs::read_symlink("/proc/self/exe").stem().string();
  const std::string folder = dir.Path() + "/Zef-Werk Software GmbH/" + program + "/Layouts";
  EXPECT_EQ(w.M->ProfileDirectoryPath(), folder);
  EXPECT_TRUE(w.M->ProfileNames().empty());
  // The trailing space is part of the name and reaches the file name unchanged. Names made of
  // blanks alone or containing a slash are refused below.
  w.M->SaveProfile("work ");
  w.M->SaveProfile("Alpha");
  EXPECT_TRUE(fs::exists(folder + "/work .json"));
  // Sorted by name, although "work " was saved first.
  EXPECT_EQ(w.M->ProfileNames(), (std::vector<std::string>{"Alpha", "work "}));
  EXPECT_TRUE(w.M->ProfileExists("Alpha"));
  for (const std::string bad : {"   ", "a/b", ""})
    EXPECT_EQ(ErrorOf([&] { w.M->SaveProfile(bad); }), "Ungültiger Profilname \"" + bad + "\".");
  w.M->DeleteProfile("Alpha");
  EXPECT_FALSE(w.M->ProfileExists("Alpha"));
  EXPECT_EQ(ErrorOf([&] { w.M->LoadProfile("Alpha"); }).empty(), false);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");

  TMemoryStore store;
  w.M->LayoutStore = &store;
  // With a store set, a blank name is reported in other words than for the folder, and the text no
  // longer quotes it.
  EXPECT_EQ(ErrorOf([&] { w.M->SaveProfile(" "); }), "Layoutname fehlt.");
  EXPECT_EQ(ErrorOf([&] { w.M->LoadProfile("x"); }), "Layout \"x\" ist nicht gespeichert.");
  w.M->SaveProfile("x");
  EXPECT_EQ(w.M->ProfileNames(), std::vector<std::string>{"x"});
  w.M->LoadProfile("x");
}

TEST(DockManagerLayouts, AutomaticProfile) {
  TManualClock clock;
  // Declared outside the block so that it outlives the workspace, whose manager still writes to it
  // while being destroyed.
  TMemoryStore store;
  {
    TWorkspace w;
    w.M->LayoutStore = &store;
    // Blanks around the name are removed, unlike those in a name given to SaveProfile.
    w.M->SetAutoSaveName("  auto ");
    EXPECT_EQ(w.M->AutoSaveName(), "auto");
    ThreePanels(w);
    // Building the panels counts as changes too; the count starts after them.
    store.Saves = 0;
    // Changes come at 0, 80 and so on up to 720 ms. Each restarts the 900 ms delay, so the save is
    // due at 720 + 900 = 1620 ms. A delay counted from the first change would have saved at 900
    // ms, well before the check after the loop.
    for (int i = 0; i < 10; ++i) {
      w.M->ActivatePanel(i % 2 ? "doc" : "tool");
      w.M->HandleTabReorder("doc", 0);
      clock.Advance(80);
    }
    EXPECT_EQ(store.Saves, 0);
    clock.Advance(899 - 80);  // 899 ms after the tenth change
    EXPECT_EQ(store.Saves, 0);
    clock.Advance(1);
    EXPECT_EQ(store.Saves, 1);
    // The delay runs once per change; without a new change no further save follows.
    clock.Advance(5000);
    EXPECT_EQ(store.Saves, 1);
    // A failed save does not interrupt; its reason stays readable.
    store.Fail = true;
    w.M->ClosePanel("tool");
    clock.Advance(900);
    EXPECT_EQ(w.M->LastAutoSaveError(), "Datenträger voll.");
    store.Fail = false;
    // Loading the automatic profile through the store restarts no save.
    EXPECT_TRUE(w.M->LoadAutoLayout());
    // The failed save left the stored text alone, so it still contains "tool", and loading it
    // undoes the close.
    EXPECT_TRUE(w.M->IsPanelVisible("tool"));
    EXPECT_FALSE(w.M->AutoSaveTimer()->Enabled());
    // Starts a new delay that the clock does not finish. The write has to come from the manager's
    // destruction, which brings the count from 1 to 2.
    w.M->ClosePanel("tool");
  }
  // The change pending when the manager went was written.
  EXPECT_EQ(store.Saves, 2);
  EXPECT_EQ(store.Texts["auto"].find("\"tool\""), std::string::npos);
}
