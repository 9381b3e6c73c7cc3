// The page's group layout: collapse by priority in one table of cases, and the deferred layout
// that runs once for a burst of width changes (manual clock).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/fmx/zefFmx.Clock.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.Page.h"

namespace {

// A group of a fixed preferred width; the page asks each group for it once per layout.
class TFixedGroup : public TZefRibbonGroup {
 public:
  TFixedGroup(TComponent* AOwner, float AWidth) : TZefRibbonGroup(AOwner), FixedWidth(AWidth) {}
  float PreferredWidth() const override {
    ++Asked;
    return FixedWidth;
  }
  float FixedWidth;
  mutable int Asked = 0;
};

struct TPageFixture {
  explicit TPageFixture(std::vector<float> AWidths, float APageWidth = 300) {
    Page.SetWidth(APageWidth);
    for (float w : AWidths) {
      auto* g = new TFixedGroup(&Page, w);
      g->SetParent(&Page);
      Groups.push_back(g);
    }
    Page.UpdateLayout();
  }
  std::vector<bool> Shown() const {
    std::vector<bool> v;
    for (auto* g : Groups) v.push_back(g->Visible());
    return v;
  }
  void Resize(float AWidth) {
    Page.SetWidth(AWidth);
    Page.UpdateLayout();
  }
  TZefRibbonPage Page{nullptr};
  std::vector<TFixedGroup*> Groups;
};

using TShown = std::vector<bool>;

}  // namespace

TEST(RibbonPageLayout, CollapseCases) {
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"300 wide with 120/120/120 shows two",
       [] {
         TPageFixture f({120, 120, 120});
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         EXPECT_TRUE(f.Groups[2]->FOverflowHidden);
         EXPECT_EQ(f.Groups[0]->Left(), 4);
         EXPECT_EQ(f.Groups[1]->Left(), 126);
         EXPECT_EQ(f.Groups[1]->Width(), 120);
         EXPECT_EQ(f.Groups[1]->Height(), 95);
         EXPECT_EQ(f.Page.ContentWidth(), 6 + 122 + 122);
       }},
      {"PriorityID 1 on the first: third goes, then second",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[0]->SetPriorityID(1);
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         f.Resize(200);
         EXPECT_EQ(f.Shown(), (TShown{true, false, false}));
       }},
      {"PriorityID 9 on the first: it goes first",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[0]->SetPriorityID(9);
         EXPECT_EQ(f.Shown(), (TShown{false, true, true}));
         EXPECT_EQ(f.Groups[1]->Left(), 4);
       }},
      {"a group wider than the page stays",
       [] {
         TPageFixture f({500});
         EXPECT_EQ(f.Shown(), (TShown{true}));
         EXPECT_EQ(f.Groups[0]->Width(), 500);
       }},
      {"widening brings groups back in reverse order",
       [] {
         TPageFixture f({120, 120, 120}, 130);
         EXPECT_EQ(f.Shown(), (TShown{true, false, false}));
         f.Resize(250);
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         f.Resize(372);
         EXPECT_EQ(f.Shown(), (TShown{true, true, true}));
         EXPECT_FALSE(f.Groups[2]->FOverflowHidden);
       }},
      {"a group hidden by the application stays hidden and does not count",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[1]->SetVisible(false);
         f.Page.UpdateLayout();
         EXPECT_EQ(f.Shown(), (TShown{true, false, true}));
         EXPECT_FALSE(f.Groups[1]->FOverflowHidden);
         EXPECT_EQ(f.Groups[2]->Left(), 126);
         f.Resize(1000);
         EXPECT_FALSE(f.Groups[1]->Visible());
       }},
      {"ScrollBy 50 stays 0",
       [] {
         TPageFixture f({120, 120, 120, 120, 120});
         f.Page.ScrollBy(50);
         EXPECT_EQ(f.Page.ScrollOffset(), 0);
         EXPECT_FALSE(f.Page.NeedsScrolling());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

TEST(RibbonPageLayout, WidthChangesWithin32MsLayOutOnce) {
  TFmxClock::SetManual(true);
  {
    TZefRibbonPage page(nullptr);
    EXPECT_EQ(page.Width(), 600);
    EXPECT_EQ(page.Height(), 96);
    std::vector<TFixedGroup*> groups;
    for (int i = 0; i < 3; ++i) {
      groups.push_back(new TFixedGroup(&page, 150));
      groups.back()->SetParent(&page);
    }
    page.UpdateLayout();
    auto layouts = [&] { return groups[0]->Asked; };
    const int before = layouts();
    for (int i = 1; i <= 10; ++i) {
      page.SetWidth(600.0f - 20.0f * static_cast<float>(i));
      TFmxClock::Advance(2);
    }
    EXPECT_EQ(layouts(), before);
    TFmxClock::Advance(32);
    EXPECT_EQ(layouts(), before + 1);
    TFmxClock::Advance(100);
    EXPECT_EQ(layouts(), before + 1);
    // 400 wide: three groups of 150 need 462, so the last one went.
    EXPECT_TRUE(groups[1]->Visible());
    EXPECT_FALSE(groups[2]->Visible());
    // Within half a pixel of the last layout nothing is deferred: it lays out at once.
    page.SetWidth(400.3f);
    EXPECT_EQ(layouts(), before + 2);
    // EnsureLaidOut lays out at once when the width moved, and the pending tick is dropped.
    page.SetWidth(700);
    EXPECT_EQ(layouts(), before + 2);
    page.EnsureLaidOut();
    EXPECT_EQ(layouts(), before + 3);
    EXPECT_TRUE(groups[2]->Visible());
    TFmxClock::Advance(50);
    EXPECT_EQ(layouts(), before + 3);
  }
  TFmxClock::SetManual(false);
}
