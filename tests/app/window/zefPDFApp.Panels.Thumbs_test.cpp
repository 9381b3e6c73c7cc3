#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.Panels.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.ScrollBar.h"
#include "tests/app/PanelsTestSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace zefPDFApp_Panels_Thumbs_test {

using zef::test::PagesPdf;
using zef::test::TFakeHost;

namespace {

constexpr std::pair<double, double> kA4{595, 842};

// Counts the pages it is asked to render and refuses the first.
class TFailingFirstPage : public TzpThumbPanel {
 public:
  using TzpThumbPanel::TzpThumbPanel;
  std::vector<int32_t> Asked;

 protected:
  ISkImage RenderPage(TzpDocument& ADoc, int32_t APage, double AScale) override {
    Asked.push_back(APage);
    if (APage == 0) throw std::runtime_error("kaputt");
    return TzpThumbPanel::RenderPage(ADoc, APage, AScale);
  }
};

class ThumbPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    TFmxClock::SetManual(true);
  }
  void TearDown() override { TFmxClock::SetManual(false); }
  // The panel over a document of these pages, AWidth wide and AHeight high (30 of it toolbar).
  template <class T = TzpThumbPanel>
  T& Open(const std::vector<std::pair<double, double>>& APages, float AWidth, float AHeight = 730) {
    Doc = std::make_unique<TzpDocument>();
    Doc->LoadPdf("", zef::test::ToBytes(PagesPdf(APages)), "");
    Host.Doc = Doc.get();
    Panel = std::make_unique<T>(nullptr, &Host);
    Panel->SetBounds(0, 0, AWidth, AHeight);
    Panel->Refresh(false);
    return static_cast<T&>(*Panel);
  }
  TFakeHost Host;
  std::unique_ptr<TzpDocument> Doc;
  std::unique_ptr<TzpThumbPanel> Panel;
};

TEST_F(ThumbPanelTest, ThumbnailSizeRules) {
  struct TCase {
    float Box;
    std::pair<double, double> Page;
    float Width, Height;
  };
  const TCase cases[] = {
      {100, kA4, 68, 68 * 842 / 595.0f},
      {300, kA4, 160, 160 * 842 / 595.0f},
      {60, kA4, 40, 40 * 842 / 595.0f},
      {300, {100, 1000}, 25.6f, 256},  // too tall: capped and narrowed
      {300, {842, 595}, 160, 160 * 595 / 842.0f},
  };
  for (const TCase& c : cases) {
    TzpThumbPanel& p = Open({c.Page}, c.Box);
    ASSERT_EQ(p.Box()->Width(), c.Box);
    ASSERT_EQ(p.PageRects().size(), 1u);
    const TRectF r = p.PageRects()[0];
    EXPECT_NEAR(r.Width(), c.Width, 0.01) << c.Box;
    EXPECT_NEAR(r.Height(), c.Height, 0.01) << c.Box;
    EXPECT_NEAR(r.Left, (c.Box - c.Width) / 2, 0.01);
    EXPECT_EQ(r.Top, 10);
  }
  EXPECT_NEAR(Open({kA4}, 300).PageRects()[0].Height(), 226.4, 0.05);
  // Pages follow each other with 26 between them for the number.
  TzpThumbPanel& p = Open({kA4, kA4}, 300, 330);
  EXPECT_NEAR(p.PageRects()[1].Top, 10 + 160 * 842 / 595.0f + 26, 0.01);
  EXPECT_TRUE(p.ScrollBar()->Visible()) << "two pages are higher than the box";
}

TEST_F(ThumbPanelTest, SelectionSortsAndPlainClicksReplaceIt) {
  TzpThumbPanel& p = Open(std::vector<std::pair<double, double>>(8, kA4), 300);
  EXPECT_TRUE(p.SelectedPages().empty()) << "no selection and no view";
  for (int32_t i : {7, 2, 4}) p.SelectPage(i, true);
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{2, 4, 7}));

  p.SelectPage(0, false);
  p.SelectPage(1, true);
  p.SelectPage(2, true);
  const TRectF r1 = p.PageRects()[1];
  p.ClickAt(r1.Left + 5, r1.Top + 5, 0);
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{1}));
  p.ClickAt(r1.Left + 5, r1.Top + 5, ssCtrl);
  TzpPageView view(nullptr);
  view.SetDocument(Doc.get());
  Host.View = &view;
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{view.CurrentPage()})) << "the view's page stands in";
  p.ClickAt(r1.Left - 20, r1.Top + 5, 0);  // beside the page
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{view.CurrentPage()}));
  p.ClickAt(r1.Left - 3, r1.Top - 3, 0);  // on the selection mark around it
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{1}));
  p.Refresh(true);
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{view.CurrentPage()})) << "a rebuild clears the selection";
}

TEST_F(ThumbPanelTest, RendersOnePagePerTickOnlyInSightAndAgainAfterAnEdit) {
  // Six A4 pages at width 160 are about 252 apart: a box 400 high shows the first two.
  TzpThumbPanel& p = Open(std::vector<std::pair<double, double>>(6, kA4), 300, 430);
  EXPECT_TRUE(p.Timer()->Enabled());
  EXPECT_EQ(p.RenderedCount(), 0);
  TFmxClock::Advance(20);
  EXPECT_EQ(p.RenderedCount(), 1);
  EXPECT_EQ(p.CacheState(0), 1);
  TFmxClock::Advance(20);
  EXPECT_EQ(p.RenderedCount(), 2);
  TFmxClock::Advance(200);
  EXPECT_EQ(p.RenderedCount(), 2) << "only pages in sight";
  EXPECT_FALSE(p.Timer()->Enabled());

  // The image shows the page: its black square lies at the lower left of the thumbnail.
  const TBitmap shot = p.Box()->MakeScreenshot();
  const TRectF r = p.PageRects()[0];
  EXPECT_EQ(shot.Pixel(static_cast<int>(r.Left + 10), static_cast<int>(r.Bottom - 10)), TAlphaColors::Black);
  EXPECT_EQ(shot.Pixel(static_cast<int>(r.Right - 10), static_cast<int>(r.Top + 10)), TAlphaColors::White);

  p.CurrentPageChanged(5);
  EXPECT_NEAR(p.ScrollBar()->Value(), p.PageRects()[5].Top - 10 < p.ScrollBar()->Max() - 400
                                          ? p.PageRects()[5].Top - 10
                                          : p.ScrollBar()->Max() - 400,
              0.01);
  EXPECT_TRUE(p.Timer()->Enabled()) << "scrolling wakes the renderer";
  const double before = p.ScrollBar()->Value();
  p.CurrentPageChanged(-1);
  p.CurrentPageChanged(6);
  EXPECT_EQ(p.ScrollBar()->Value(), before);
  TFmxClock::Advance(100);
  EXPECT_EQ(p.CacheState(5), 1);

  Doc->Changed();
  p.Refresh(false);
  EXPECT_EQ(p.RenderedCount(), 0) << "an edit drops the thumbnails";
  TFmxClock::Advance(20);
  EXPECT_EQ(p.RenderedCount(), 1);
}

TEST_F(ThumbPanelTest, APageThatFailsKeepsItsFrameAndIsNotRetried) {
  auto& p = Open<TFailingFirstPage>({kA4, kA4}, 300);
  TFmxClock::Advance(200);
  EXPECT_EQ(p.CacheState(0), -1);
  EXPECT_EQ(p.CacheState(1), 1);
  EXPECT_TRUE(Host.Errors.empty()) << "not reported";
  const TBitmap shot = p.Box()->MakeScreenshot();
  const TRectF r = p.PageRects()[0];
  EXPECT_EQ(shot.Pixel(static_cast<int>(r.Left + 10), static_cast<int>(r.Bottom - 10)), TAlphaColors::White);
  EXPECT_FALSE(p.Timer()->Enabled());
  p.Box()->MakeScreenshot();
  TFmxClock::Advance(200);
  EXPECT_EQ(p.Asked, (std::vector<int32_t>{0, 1})) << "the failed page is not tried again";
}

TEST_F(ThumbPanelTest, TheWheelScrollsByHalfItsDeltaWithinTheRange) {
  TzpThumbPanel& p = Open(std::vector<std::pair<double, double>>(6, kA4), 300, 430);
  bool handled = false;
  p.Box()->OnMouseWheel(p.Box(), 0, -240, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(p.ScrollBar()->Value(), 120);
  p.Box()->OnMouseWheel(p.Box(), 0, 1200, handled);
  EXPECT_EQ(p.ScrollBar()->Value(), 0);
  p.Box()->OnMouseWheel(p.Box(), 0, -100000, handled);
  EXPECT_NEAR(p.ScrollBar()->Value(), p.ScrollBar()->Max() - p.Box()->Height(), 0.01);
  // A click lands on the page drawn there, scrolled.
  const TRectF last = p.PageRects()[5];
  p.ClickAt(last.Left + 5, last.Top - static_cast<float>(p.ScrollBar()->Value()) + 5, 0);
  EXPECT_EQ(p.SelectedPages(), (std::vector<int32_t>{5}));
}

// Switching to another document starts at its top; an edit of the same one keeps the place.
TEST_F(ThumbPanelTest, AnotherDocumentStartsAtTheTopAnEditKeepsThePlace) {
  TzpThumbPanel& p = Open(std::vector<std::pair<double, double>>(6, kA4), 300, 430);
  bool handled = false;
  p.Box()->OnMouseWheel(p.Box(), 0, -600, handled);
  ASSERT_EQ(p.ScrollBar()->Value(), 300);
  Doc->SetModified(true);
  p.Refresh(false);
  EXPECT_EQ(p.ScrollBar()->Value(), 300);
  TzpDocument other;
  other.LoadPdf("", zef::test::ToBytes(PagesPdf(std::vector<std::pair<double, double>>(6, kA4))), "");
  Host.Doc = &other;
  p.Refresh(false);
  EXPECT_EQ(p.ScrollBar()->Value(), 0);
  Host.Doc = Doc.get();
  p.Refresh(false);
  EXPECT_EQ(p.ScrollBar()->Value(), 0);
  Host.Doc = nullptr;
  p.Refresh(false);
}

TEST_F(ThumbPanelTest, ToolbarSendsThePageCommands) {
  TzpThumbPanel& p = Open({kA4}, 300);
  ASSERT_EQ(p.Bar()->ChildrenCount(), 6);
  for (int32_t i = 0; i < 6; ++i) static_cast<TControl*>(p.Bar()->Children(i))->Click();
  EXPECT_EQ(Host.Commands, (std::vector<std::string>{"page.rotateleft", "page.rotateright", "page.moveup",
                                                     "page.movedown", "page.insertblank", "page.delete"}));
}

TEST_F(ThumbPanelTest, WithoutADocumentNothingIsLaidOutAndTheTimerStops) {
  TzpThumbPanel& p = Open({kA4}, 300);
  Host.Doc = nullptr;
  p.Refresh(false);
  EXPECT_TRUE(p.PageRects().empty());
  EXPECT_FALSE(p.Timer()->Enabled());
  EXPECT_EQ(p.RenderedCount(), 0);
}

}  // namespace

}  // namespace zefPDFApp_Panels_Thumbs_test
