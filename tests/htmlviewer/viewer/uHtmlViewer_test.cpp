// The viewer controls on an offscreen form: padding rules, the split first paint of a heavy
// document on the test clock, a deep list's layers and bytes, the viewport exchange, the
// editable bypass of the pipeline, the class table and the visibility test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewer_test {

class HtmlViewerControl : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerSceneBuildServices();
    ClearViewerSceneCaches();
    TFmxClock::SetManual(true);
    FForm.SetClientWidth(640);
    FForm.SetClientHeight(480);
  }
  void TearDown() override {
    TFmxClock::SetManual(false);
    ClearViewerSceneCaches();
  }
  THtmlViewer* NewViewer() {
    auto* v = new THtmlViewer(&FForm);
    v->SetParent(&FForm);
    v->SetAlign(TAlignLayout::Client);
    return v;
  }
  static bool HasText(const THtmlViewerViewport& AViewport, std::u16string_view AText) {
    for (const THtmlPaintItem& item : AViewport.Items())
      for (const auto& token : item.TextTokens)
        if (token.Text.View().find(AText) != std::u16string::npos) return true;
    return false;
  }
  TForm FForm{nullptr};
};

TEST_F(HtmlViewerControl, PaddingOfAViewerAndOfAViewportAlone) {
  THtmlViewer* viewer = NewViewer();
  EXPECT_FLOAT_EQ(viewer->ContentPadding(), 0);
  EXPECT_FLOAT_EQ(viewer->Viewport()->ViewportPadding().Left, 0);
  EXPECT_FLOAT_EQ(viewer->Viewport()->ViewportPadding().Bottom, 0);
  THtmlViewerViewport alone(nullptr);
  EXPECT_FLOAT_EQ(alone.ViewportPadding().Top, 12);

  viewer->LoadHtml(u"<p>Hallo</p>");
  const int64_t builds = viewer->Viewport()->SceneBuildCount();
  struct TCase {
    float Set, Stored;
    bool Rebuilds;
  };
  for (const TCase& c : {TCase{-5, 0, false}, TCase{0.005f, 0, false}, TCase{12, 12, true}, TCase{12.009f, 12, false}}) {
    SCOPED_TRACE(c.Set);
    const int64_t before = viewer->Viewport()->SceneBuildCount();
    viewer->SetContentPadding(c.Set);
    EXPECT_FLOAT_EQ(viewer->ContentPadding(), c.Stored);
    EXPECT_FLOAT_EQ(viewer->Viewport()->ViewportPadding().Right, c.Stored);
    EXPECT_EQ(viewer->Viewport()->SceneBuildCount() > before, c.Rebuilds);
  }
  EXPECT_GT(viewer->Viewport()->SceneBuildCount(), builds);
}

TEST_F(HtmlViewerControl, HeavyDocumentPaintsTheMessageAtOnceAndTheExactSceneAfterTheClock) {
  THtmlViewer* viewer = NewViewer();
  std::u16string html = u"<html><body><p>Hallo Welt</p><p>";
  html.append(4096, u'x');
  html += u"</p></body></html>";
  viewer->LoadHtml(html);
  THtmlViewerViewport& vp = *viewer->Viewport();
  ASSERT_EQ(vp.LoadingText(), kViewerLoadingDocumentText);
  TBitmap shot(320, 40);
  vp.PaintSceneToCanvas(&shot.Canvas(), {0, 0, 320, 40});
  int32_t ink = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 320; ++x) ink += (shot.Pixel(x, y) & 0xFF) < 0xC0;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(shot.Pixel(319, 39), 0xFFFFFFFFu);

  for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
  }
  ASSERT_TRUE(vp.LoadingText().empty());
  EXPECT_TRUE(vp.SceneUsesDeferredContentPlaceholders());
  TFmxClock::Advance(74);
  EXPECT_TRUE(vp.SceneUsesDeferredContentPlaceholders());
  TFmxClock::Advance(1);
  EXPECT_FALSE(vp.SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(HasText(vp, u"Hallo"));
}

// The fast scene of a heavy document differs from the exact one only where nested content is
// estimated: without any, the exact refine takes the fast scene over instead of building it again.
TEST_F(HtmlViewerControl, HeavyDocumentIsBuiltAgainExactlyOnlyForNestedContent) {
  const struct {
    const char16_t* Extra;
    int64_t Builds;
  } cases[] = {{u"", 1}, {u"<table><tr><td><p>Zelle</p></td></tr></table>", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Builds);
    THtmlViewer* viewer = NewViewer();
    std::u16string html = u"<html><body><p>Hallo Welt</p>";
    html += c.Extra;
    html += u"<p>";
    html.append(4096, u'x');
    html += u"</p></body></html>";
    viewer->LoadHtml(html);
    THtmlViewerViewport& vp = *viewer->Viewport();
    const int64_t builds = vp.SceneBuildCount();
    for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
    }
    ASSERT_TRUE(vp.SceneUsesDeferredContentPlaceholders());
    TFmxClock::Advance(75);
    EXPECT_FALSE(vp.SceneUsesDeferredContentPlaceholders());
    EXPECT_EQ(vp.SceneBuildCount(), builds + c.Builds);
    EXPECT_TRUE(HasText(vp, u"Hallo"));
    ASSERT_FALSE(vp.SceneStructure().PaintLayers.empty());
    ClearViewerSceneCaches();
  }
}

TEST_F(HtmlViewerControl, ResizeRelayoutsAfterThirtyTwoMilliseconds) {
  THtmlViewer* viewer = NewViewer();
  viewer->LoadHtml(u"<p>Hallo</p>");
  THtmlViewerViewport& vp = *viewer->Viewport();
  const int64_t builds = vp.SceneBuildCount();
  FForm.SetClientWidth(500);
  ASSERT_TRUE(vp.ResizeLayoutPending());
  TFmxClock::Advance(31);
  EXPECT_EQ(vp.SceneBuildCount(), builds);
  TFmxClock::Advance(1);
  EXPECT_EQ(vp.SceneBuildCount(), builds + 1);
  EXPECT_FLOAT_EQ(vp.CanvasWidth(), 500);
}

TEST_F(HtmlViewerControl, ExchangeKeepsEachViewersHandlersEditabilityAndPadding) {
  THtmlViewer* left = NewViewer();
  THtmlViewer* right = new THtmlViewer(&FForm);
  right->SetParent(&FForm);
  right->SetBounds(0, 0, 640, 480);
  left->SetContentPadding(10);
  left->SetEditable(true);
  std::u16string clicked;
  left->Handlers().OnLinkClick = [&](TComponent*, const std::u16string& AHref) { clicked = u"left:" + AHref; };
  right->Handlers().OnLinkClick = [&](TComponent*, const std::u16string& AHref) { clicked = u"right:" + AHref; };
  left->LoadHtml(u"<p>Links</p>");
  right->LoadHtml(u"<p>Rechts</p>");
  THtmlViewerViewport* leftPort = left->Viewport();
  const int64_t rightBuilds = right->Viewport()->SceneBuildCount();

  left->ExchangeViewportWith(right);
  left->ExchangeViewportWith(nullptr);  // no partner: nothing
  left->ExchangeViewportWith(left);
  ASSERT_EQ(right->Viewport(), leftPort);
  EXPECT_TRUE(HasText(*left->Viewport(), u"Rechts"));
  EXPECT_TRUE(left->Editable());
  EXPECT_FALSE(right->Editable());
  EXPECT_FLOAT_EQ(left->Viewport()->ViewportPadding().Left, 10);
  EXPECT_FLOAT_EQ(right->Viewport()->ViewportPadding().Left, 0);
  left->Viewport()->Handlers.OnLinkClick(left->Viewport(), u"a");
  EXPECT_EQ(clicked, u"left:a");
  right->Viewport()->Handlers.OnLinkClick(right->Viewport(), u"b");
  EXPECT_EQ(clicked, u"right:b");
  // The right document moved to a viewer whose padding narrows it: laid out again.
  EXPECT_GT(left->Viewport()->SceneBuildCount(), rightBuilds);
  EXPECT_EQ(left->Viewport()->Owner(), left);
  delete right;  // frees the viewport it received, not the left viewer's
  EXPECT_TRUE(HasText(*left->Viewport(), u"Rechts"));
}

TEST_F(HtmlViewerControl, EditableLoadBypassesThePipelineAndScriptEvents) {
  THtmlViewer* viewer = NewViewer();
  viewer->SetEnableJavaScriptEngine(true);
  viewer->LoadHtml(u"<p>a</p>");
  EXPECT_TRUE(viewer->ScriptEventsEnabled());
  viewer->SetEditable(true);
  const std::u16string raw = u"<p>b</p><script>x()</script>";
  viewer->LoadHtml(raw);
  EXPECT_FALSE(viewer->ScriptEventsEnabled());
  EXPECT_EQ(viewer->Html(), raw);  // as given, not prepared
}

TEST_F(HtmlViewerControl, EditCommandsReachTheirHandlerOrFallBackToTextEdits) {
  THtmlViewer* viewer = NewViewer();
  int32_t textEdits = 0, commands = 0;
  TComponent* sender = nullptr;
  viewer->Handlers().OnTextEdit = [&](TComponent* S, const THtmlTextSourceRange&, const std::u16string&, bool& A) {
    ++textEdits;
    sender = S;
    A = true;
  };
  bool accepted = true;
  viewer->DoEditCommand(heaUndo, {}, u"", accepted);
  EXPECT_FALSE(accepted);  // no command handler, not a replacement: nothing is called
  EXPECT_EQ(textEdits, 0);
  viewer->DoEditCommand(heaReplaceText, {}, u"neu", accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(textEdits, 1);
  EXPECT_EQ(sender, viewer);
  viewer->Handlers().OnEditCommand = [&](TComponent*, THtmlViewerEditAction, const THtmlTextSourceRange&,
                                         const std::u16string&, bool&) { ++commands; };
  viewer->DoEditCommand(heaReplaceText, {}, u"neu", accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(textEdits, 1);
  uint64_t object = 7;
  viewer->Viewport()->OnResolveEditableObject(viewer->Viewport(), 3, object);
  EXPECT_EQ(object, 0u);
  bool succeeded = false;
  viewer->OnRemoteImagesLoadComplete = [&](TComponent* S, bool A) { succeeded = A && S == viewer; };
  viewer->Viewport()->OnRemoteImagesLoadComplete(viewer->Viewport(), true);
  EXPECT_TRUE(succeeded);
}

TEST_F(HtmlViewerControl, ClassTableAndVisibility) {
  const THtmlViewerClassInfo* info = FindHtmlViewerClass("THtmlViewer");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->PublishedProperties.front(), "Align");
  EXPECT_STREQ(info->PublishedProperties.back(), "OnRemoteImagesLoadComplete");
  EXPECT_EQ(FindHtmlViewerClass("TNoSuchViewer"), nullptr);
  TControl* made = info->Create(&FForm);
  ASSERT_NE(dynamic_cast<THtmlViewer*>(made), nullptr);

  auto* panel = new TLayout(&FForm);
  panel->SetParent(&FForm);
  THtmlViewer* viewer = new THtmlViewer(&FForm);
  viewer->SetParent(panel);
  FForm.Show();
  EXPECT_TRUE(IsViewportShowing(viewer->Viewport()));
  panel->SetVisible(false);
  EXPECT_FALSE(IsViewportShowing(viewer->Viewport()));
  panel->SetVisible(true);
  FForm.Hide();
  EXPECT_FALSE(IsViewportShowing(viewer->Viewport()));
  EXPECT_FALSE(IsViewportShowing(nullptr));
}

// A drag over the document and its drop reach a drop target set on the viewer, the point in the
// viewer's coordinates; without one the canvas refuses the drag, which goes on to the window.
TEST_F(HtmlViewerControl, DragsOverTheDocumentReachTheViewer) {
  THtmlViewer* viewer = NewViewer();
  viewer->SetContentPadding(10);
  viewer->LoadHtml(u"<p>Hallo</p>");
  FForm.Show();
  Application().ProcessMessages();
  QWidget* canvas = viewer->Viewport()->Canvas()->Widget();
  ASSERT_TRUE(canvas->acceptDrops());
  QMimeData mime;
  mime.setText("Ziehtext");
  mime.setUrls({QUrl::fromLocalFile("/tmp/a.pdf")});
  const QPoint at(30, 40);
  const auto send = [&](QEvent::Type AType) {
    if (AType == QEvent::Drop) {
      QDropEvent e(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &e);
      return e.isAccepted();
    }
    QDragEnterEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
    return e.isAccepted();
  };
  EXPECT_FALSE(send(QEvent::DragEnter));
  std::vector<std::string> seen;
  TPointF overAt{-1, -1}, dropAt{-1, -1};
  viewer->OnDragOver = [&](TControl*, const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) {
    seen.push_back("over " + AData.Text + " " + (AData.Files.empty() ? std::string() : AData.Files[0]));
    overAt = APoint;
    AOperation = TDragOperation::Copy;
  };
  viewer->OnDragDrop = [&](TControl*, const TDragObject& AData, const TPointF& APoint) {
    seen.push_back("drop " + AData.Text);
    dropAt = APoint;
  };
  EXPECT_TRUE(send(QEvent::DragEnter));
  EXPECT_TRUE(send(QEvent::Drop));
  EXPECT_EQ(seen, (std::vector<std::string>{"over Ziehtext /tmp/a.pdf", "over Ziehtext /tmp/a.pdf", "drop Ziehtext"}));
  const TPointF want = viewer->AbsoluteToLocal(viewer->Viewport()->Canvas()->LocalToAbsolute({30, 40}));
  EXPECT_FLOAT_EQ(overAt.X, want.X);
  EXPECT_FLOAT_EQ(overAt.Y, want.Y);
  EXPECT_FLOAT_EQ(dropAt.X, want.X);
  EXPECT_FLOAT_EQ(dropAt.Y, want.Y);
  FForm.Hide();
}


// A deep list loaded into the window's viewer is built once, the refine included, and held in
// bytes that grow by a constant per level (its structure, the document's cached scene) with one
// paint chunk and layer for all its plain items (one of each per nested item once cost some
// 350 B a level; the fast scene's key kept beside the exact one counted the scene twice; the
// fields few boxes set held in every fragment and object, and the tree's own copies of parents,
// objects and bounds and a child list per node, some 600 B).
TEST_F(HtmlViewerControl, DeepListIsHeldInOneLayerAndBytesLinearInItsDepth) {
  FForm.SetClientWidth(800);
  double structure[2] = {}, scene[2] = {};
  const int levels[2] = {2000, 8000};
  for (int k = 0; k < 2; ++k) {
    const int n = levels[k];
    SCOPED_TRACE(n);
    std::u16string html = u"<html><body>";
    for (int i = 0; i < n; ++i) html += u"<ul><li>";
    html += u"x";
    for (int i = 0; i < n; ++i) html += u"</li></ul>";
    THtmlViewer* viewer = NewViewer();
    viewer->LoadHtml(html + u"</body></html>");
    THtmlViewerViewport& vp = *viewer->Viewport();
    for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
    }
    TFmxClock::Advance(75);
    ASSERT_FALSE(vp.SceneUsesDeferredContentPlaceholders());
    EXPECT_EQ(vp.SceneBuildCount(), 1);
    ASSERT_EQ(vp.Items().size(), static_cast<size_t>(n));
    EXPECT_EQ(vp.SceneStructure().PaintChunks.size(), 1u);
    EXPECT_EQ(vp.SceneStructure().PaintLayers.size(), 1u);
    structure[k] = static_cast<double>(SceneStructureBytes(vp.SceneStructure())) / n;
    scene[k] = static_cast<double>(DocumentSceneCacheBytes()) / n;
    EXPECT_LE(structure[k], 528);
    // The fast scene taken as the exact one is held under the exact key alone.
    EXPECT_EQ(DocumentSceneCacheKeys().size(), 1u);
    EXPECT_LE(scene[k], 880);
    delete viewer;
    ClearViewerSceneCaches();
  }
  EXPECT_LE(structure[1], structure[0] * 1.15);
  EXPECT_LE(scene[1], scene[0] * 1.15);
}

}  // namespace uHtmlViewer_test
