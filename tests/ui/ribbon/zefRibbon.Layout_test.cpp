// The window layout host on Qt's offscreen platform: where its eight handles go on the form,
// when they show, and the colours it paints.
#include "ui/ribbon/zefRibbon.Layout.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/fmx/zefFmx.Forms.h"

namespace zefRibbon_Layout_test {

namespace {

using TQuad = std::array<float, 4>;
TQuad Q(const TRectF& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

class RibbonLayoutHost : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->BorderStyle = TFmxFormBorderStyle::None;
    Form->SetBounds(20, 20, 1000, 700);
    // As the main window makes it: no area of its own, only the handles matter.
    Host = new TZefRibbonLayout(Form.get());
    Host->SetAlign(TAlignLayout::None);
    Host->SetBounds(0, 0, 0, 0);
    Host->SetHitTest(false);
    Host->SetParent(Form.get());
    Host->RefreshWindowState();
  }
  std::vector<TQuad> Bounds() const {
    std::vector<TQuad> r;
    for (int32_t i = 0; i < TZefRibbonLayout::HandleCount; ++i) {
      const TRectF b = Host->Handle(i)->BoundsRect();
      r.push_back({b.Left, b.Top, b.Width(), b.Height()});
    }
    return r;
  }
  std::unique_ptr<TForm> Form;
  TZefRibbonLayout* Host = nullptr;
};

bool AllVisible(TZefRibbonLayout* AHost, bool AVisible) {
  for (int32_t i = 0; i < TZefRibbonLayout::HandleCount; ++i)
    if (AHost->Handle(i)->Visible() != AVisible) return false;
  return true;
}

}  // namespace

TEST_F(RibbonLayoutHost, HandlesAlongTheFormEdges) {
  // (x, y, width, height) in the order left, top, right, bottom, then the four corners.
  struct TCase {
    float Thickness;
    std::vector<TQuad> Expected;
  };
  const TCase cases[] = {
      {6,
       {{0, 0, 6, 700}, {0, 0, 1000, 6}, {994, 0, 6, 700}, {0, 694, 1000, 6}, {0, 0, 10, 10}, {990, 0, 10, 10},
        {0, 690, 10, 10}, {990, 690, 10, 10}}},
      {0,  // stored as 3
       {{0, 0, 3, 700}, {0, 0, 1000, 3}, {997, 0, 3, 700}, {0, 697, 1000, 3}, {0, 0, 10, 10}, {990, 0, 10, 10},
        {0, 690, 10, 10}, {990, 690, 10, 10}}},
      {12,
       {{0, 0, 12, 700}, {0, 0, 1000, 12}, {988, 0, 12, 700}, {0, 688, 1000, 12}, {0, 0, 15, 15}, {985, 0, 15, 15},
        {0, 685, 15, 15}, {985, 685, 15, 15}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Thickness);
    Host->SetResizeBorderThickness(c.Thickness);
    EXPECT_EQ(Bounds(), c.Expected);
    EXPECT_TRUE(AllVisible(Host, true));
  }
  EXPECT_EQ(Host->ResizeBorderThickness(), 12);
  Host->SetResizeBorderThickness(0);
  EXPECT_EQ(Host->ResizeBorderThickness(), 3);
  // On the form itself, corners above edges, all above the form's other controls.
  const int32_t n = Form->ChildrenCount();
  for (int32_t i = 0; i < TZefRibbonLayout::HandleCount; ++i) {
    EXPECT_EQ(Host->Handle(i)->Parent(), Form.get());
    EXPECT_EQ(Form->Children(n - TZefRibbonLayout::HandleCount + i), Host->Handle(i));
  }
  EXPECT_EQ(Host->Handle(5)->ResizeEdge(), zreTopRight);
  // The form grows: the handles follow after RefreshWindowState.
  Form->SetBounds(20, 20, 1200, 800);
  Host->RefreshWindowState();
  EXPECT_EQ(Bounds()[7], (TQuad{1190, 790, 10, 10}));
}

TEST_F(RibbonLayoutHost, HiddenButPlacedWhenTheWindowCannotBeResized) {
  struct TCase {
    const char* Name;
    std::function<void()> Set, Reset;
  };
  const TCase cases[] = {
      {"maximised", [&] { ZefRibbonSetWindowState(Form.get(), TWindowState::wsMaximized); },
       [&] {
         ZefRibbonSetWindowState(Form.get(), TWindowState::wsNormal);
         Form->SetBounds(20, 20, 1000, 700);
       }},
      {"system border", [&] { Form->BorderStyle = TFmxFormBorderStyle::Sizeable; },
       [&] { Form->BorderStyle = TFmxFormBorderStyle::None; }},
      {"form resizing off", [&] { Host->SetEnableFormResize(false); }, [&] { Host->SetEnableFormResize(true); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    Host->RefreshWindowState();
    EXPECT_TRUE(AllVisible(Host, false));
    const float W = static_cast<float>(Form->Width()), H = static_cast<float>(Form->Height());
    EXPECT_EQ(Bounds()[3], (TQuad{0, H - 6, W, 6}));
    EXPECT_EQ(Host->Handle(0)->Parent(), Form.get());
    c.Reset();
    Host->RefreshWindowState();
    EXPECT_TRUE(AllVisible(Host, true));
  }
}

TEST_F(RibbonLayoutHost, ColoursAndLifetime) {
  EXPECT_EQ(Host->Align(), TAlignLayout::None);
  TZefRibbonLayout plain(nullptr);
  EXPECT_EQ(plain.Align(), TAlignLayout::Client);
  EXPECT_EQ(plain.SurfaceColor(), 0xFFFFFFFFu);
  EXPECT_EQ(plain.BorderColor(), 0xFFD5DDE7u);
  // Without a form the handles stay on the host, along its own edges, hidden.
  plain.SetBounds(0, 0, 200, 100);
  EXPECT_EQ(plain.Handle(2)->Parent(), &plain);
  EXPECT_EQ(Q(plain.Handle(2)->BoundsRect()), (TQuad{194, 0, 200, 100}));
  EXPECT_TRUE(AllVisible(&plain, false));

  auto* styler = new TZefRibbonStyler(Form.get());
  styler->SetStyle(zrsStyle2026Gray);
  Host->SetStyleManager(styler);
  EXPECT_EQ(Host->SurfaceColor(), ZefRibbonDefaultPalette(zrsStyle2026Gray).SurfaceColor);
  EXPECT_EQ(Host->BorderColor(), ZefRibbonDefaultPalette(zrsStyle2026Gray).BorderColor);
  delete styler;
  EXPECT_EQ(Host->StyleManager(), nullptr);

  // The form frees handles it holds; the host forgets them, and freeing the host later frees
  // nothing twice (the sanitizer run would see it).
  auto form2 = std::make_unique<TForm>(nullptr);
  form2->BorderStyle = TFmxFormBorderStyle::None;
  auto* host2 = new TZefRibbonLayout(nullptr);
  host2->SetParent(form2.get());
  host2->RefreshWindowState();
  EXPECT_EQ(host2->Handle(0)->Parent(), form2.get());
  host2->SetParent(nullptr);
  form2.reset();
  EXPECT_EQ(host2->Handle(0), nullptr);
  delete host2;
}

}  // namespace zefRibbon_Layout_test
