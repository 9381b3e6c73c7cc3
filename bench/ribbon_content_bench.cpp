// The ribbon's content from warm caches: laying out a page of 20 groups with 10 buttons each
// (preferred widths, collapse, placement) and painting the page with all its buttons.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// Builds one large ribbon page off screen and times its layout and its painting. Both benchmarks
// use the same instance, which Big creates on first use and keeps until the program ends, so
// changes made by one are seen by the other. Host is held by the struct; Ribbon and Page are plain
// pointers into the tree below it.
struct TBigPage {
  TBigPage() {
    // Must come before Initialize, since Qt picks its platform when the application starts. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application().Initialize();
    Host = std::make_unique<TLayout>(nullptr);
    Host->SetBounds(0, 0, 1600, 200);
    Ribbon = new TZefRibbon(Host.get());
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetParent(Host.get());
    Ribbon->SetBounds(0, 0, 1600, 166);
    Page = new TZefRibbonPage(Ribbon);
    Page->SetCaption("Start");
    Page->SetParent(Ribbon);
    const char* glyphs[] = {"Save", "Open", "Copy", "Cut", "print", "search", "add", "Delete", "rotate_left", "rotate_right"};
    for (int g = 0; g < 20; ++g) {
      auto* group = new TZefRibbonGroup(Page);
      group->SetCaption("Gruppe " + std::to_string(g + 1));
      for (int b = 0; b < 10; ++b) {
        auto* button = new TZefRibbonButton(group);
        button->SetCaption(b < 2 ? "Großer Befehl " + std::to_string(b) : "Befehl " + std::to_string(b));
        button->SetGlyph(glyphs[b]);
        // Two of the ten buttons in each group are large, so layout has to deal with mixed sizes.
        if (b < 2) button->SetLayout(blLarge);
        button->SetParent(group);
      }
      // The group joins the page only after it has its buttons.
      group->SetParent(Page);
    }
    Ribbon->UpdateLayout();
  }
  std::unique_ptr<TLayout> Host;
  TZefRibbon* Ribbon;
  TZefRibbonPage* Page;
};

TBigPage& Big() {
  static TBigPage p;
  return p;
}

}  // namespace

static void BM_RibbonPageLayout200Buttons(benchmark::State& state) {
  TBigPage& p = Big();
  p.Page->UpdateLayout();  // warm caches
  for (auto _ : state) p.Page->UpdateLayout();
}
BENCHMARK(BM_RibbonPageLayout200Buttons)->Unit(benchmark::kMicrosecond);

static void BM_RibbonPagePaint200Buttons(benchmark::State& state) {
  TBigPage& p = Big();
  // That leaves 600 per group on average. The width stays in force on the shared page, so a layout
  // run after this one would measure the wider page.
  p.Page->SetWidth(12000);  // every group shown
  p.Page->UpdateLayout();
  (void)p.Page->MakeScreenshot();
  for (auto _ : state) benchmark::DoNotOptimize(p.Page->MakeScreenshot());
}
BENCHMARK(BM_RibbonPagePaint200Buttons)->Unit(benchmark::kMillisecond);
