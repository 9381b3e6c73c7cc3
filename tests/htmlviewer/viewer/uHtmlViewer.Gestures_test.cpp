// Object gestures and word deletion on a shown editable viewer driven by QTest: a click on an
// image selects it and the arrows nudge it; its corner handle resizes it with the aspect kept and
// the 16 px floor; dragging its body reports a move to a text position; Ctrl+Backspace hands the
// word before the caret to the host; typing after a paragraph split still finds the caret.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/viewer/HtmlViewerUiFixture.h"

namespace uHtmlViewerGestures_test {

// 16 x 16 red PNG shown at 80 x 40.
const char16_t kImagePage[] =
    u"<html><body style=\"margin:0;font-size:16px\"><p>Alpha Beta Gamma</p><p>Before "
    u"<img width=\"80\" height=\"40\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAG"
    u"UlEQVR4nGO8IyLCQApgIkn1qIZRDUNKAwBPPQEk9Gy6\"> after</p></body></html>";

struct TMoveReport {
  uint64_t Node;
  THtmlTextSourceRange Target;
  float Dx, Dy;
  bool Valid;
};

class HtmlViewerGestures : public THtmlViewerUiFixture {
 protected:
  HtmlViewerGestures() : THtmlViewerUiFixture(420, 320) {}
  void Load(const std::u16string& AHtml) {
    FViewer->SetEditable(true);
    FViewer->LoadHtml(AHtml);
    FinishLoad();
    Sel().EnsureTokens();
    ASSERT_FALSE(Sel().Tokens().empty());
  }
  THtmlViewerViewport* Port() { return FViewer->Viewport(); }
  THtmlViewerSelectionModel& Sel() { return Port()->Input().Selection(); }
  QWidget* Canvas() { return Port()->Canvas()->Widget(); }
  const THtmlSelectableTextToken* ImageToken() {
    Sel().EnsureTokens();
    for (const THtmlSelectableTextToken& t : Sel().Tokens())
      if (t.IsImage) return &t;
    ADD_FAILURE() << "no image token";
    return nullptr;
  }
  static QPoint At(float AX, float AY) {
    return QPoint(static_cast<int>(std::lround(AX)), static_cast<int>(std::lround(AY)));
  }
  // Selects the image by a click on its centre; its bounds then come from the gestures.
  TRectF SelectImage() {
    const THtmlSelectableTextToken* img = ImageToken();
    if (!img) return {};
    const TRectF r = img->Rect;
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    uint64_t node = 0;
    TRectF bounds;
    EXPECT_TRUE(Port()->Input().Gestures().TryGetSelectedObject(node, bounds));
    EXPECT_EQ(node, img->SourceNodeId);
    return bounds;
  }
  void Drag(QPoint AFrom, QPoint ATo) {
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, AFrom);
    QTest::mouseMove(Canvas(), ATo);
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, ATo);
  }
  // The current token list equals one collected from scratch for the same scene.
  void ExpectTokensOfAFreshBuild() {
    const THtmlSelectableTokens kept = Sel().Tokens();
    Sel().Invalidate();
    Sel().EnsureTokens();
    const THtmlSelectableTokens& fresh = Sel().Tokens();
    ASSERT_EQ(kept.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(fresh[i].Text));
      EXPECT_EQ(kept[i].Text, fresh[i].Text);
      EXPECT_EQ(kept[i].SourceNodeId, fresh[i].SourceNodeId);
      EXPECT_EQ(kept[i].SourceTextOffset, fresh[i].SourceTextOffset);
      EXPECT_EQ(kept[i].SourceTextLength, fresh[i].SourceTextLength);
      EXPECT_EQ(kept[i].StartsTextBlock, fresh[i].StartsTextBlock);
      EXPECT_NEAR(kept[i].Rect.Left, fresh[i].Rect.Left, 0.01);
      EXPECT_NEAR(kept[i].Rect.Right, fresh[i].Rect.Right, 0.01);
      EXPECT_NEAR(kept[i].Rect.Top, fresh[i].Rect.Top, 0.01);
    }
  }
  std::vector<TMoveReport> FMoves;
  void RecordMoves() {
    Port()->OnImageMove = [this](TComponent*, uint64_t N, const THtmlTextSourceRange& R, float X, float Y, bool V) {
      FMoves.push_back({N, R, X, Y, V});
    };
  }
};

TEST_F(HtmlViewerGestures, ClickSelectsTheImageAndArrowsNudgeIt) {
  Load(kImagePage);
  RecordMoves();
  const TRectF bounds = SelectImage();
  EXPECT_NEAR(bounds.Width(), 80, 0.5);
  EXPECT_NEAR(bounds.Height(), 40, 0.5);
  EXPECT_TRUE(FMoves.empty());  // a click without movement reports no move
  const uint64_t node = ImageToken()->SourceNodeId;
  QTest::keyClick(Canvas(), Qt::Key_Right);
  QTest::keyClick(Canvas(), Qt::Key_Up, Qt::ShiftModifier);
  ASSERT_EQ(FMoves.size(), 2u);
  EXPECT_EQ(FMoves[0].Node, node);
  EXPECT_EQ(FMoves[0].Dx, 1);
  EXPECT_EQ(FMoves[0].Dy, 0);
  EXPECT_FALSE(FMoves[0].Valid);
  EXPECT_EQ(FMoves[0].Target.StartNodeId, 0u);
  EXPECT_EQ(FMoves[1].Dx, 0);
  EXPECT_EQ(FMoves[1].Dy, -10);
  // Without a move handler the arrow falls through to the caret.
  Port()->OnImageMove = nullptr;
  QTest::keyClick(Canvas(), Qt::Key_Right);
  EXPECT_EQ(FMoves.size(), 2u);
}

TEST_F(HtmlViewerGestures, CornerHandleResizesWithTheAspectKeptAndTheFloor) {
  Load(kImagePage);
  std::vector<std::pair<int32_t, int32_t>> sizes;
  Port()->OnImageResize = [&](TComponent*, uint64_t, int32_t W, int32_t H) { sizes.emplace_back(W, H); };
  const TRectF b = SelectImage();
  const QPoint corner = At(b.Right, b.Bottom);
  // Hovering the corner shows the diagonal cursor.
  QTest::mouseMove(Canvas(), corner);
  EXPECT_EQ(Port()->Input().HoverCursor(), crSizeNWSE);
  // Released where it started: no report.
  Drag(corner, corner);
  EXPECT_TRUE(sizes.empty());
  // 40 px out along the diagonal: the height follows at 2:1.
  Drag(corner, At(b.Right + 40, b.Bottom + 20));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::make_pair(120, 60));
  // Far past the opposite corner: the smaller side stops at 16 px, the aspect stays.
  Drag(corner, At(b.Left - 200, b.Top - 200));
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[1], std::make_pair(32, 16));
  EXPECT_FALSE(Port()->Input().GestureState().ImageResizeActive);
}

TEST_F(HtmlViewerGestures, DraggingTheImageReportsATextTarget) {
  Load(kImagePage);
  RecordMoves();
  const TRectF b = SelectImage();
  Sel().EnsureTokens();
  const THtmlSelectableTextToken* alpha = nullptr;
  for (const THtmlSelectableTextToken& t : Sel().Tokens())
    if (t.Text == u"Beta") alpha = &t;
  ASSERT_NE(alpha, nullptr);
  const QPoint from = At((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
  const QPoint to = At(alpha->Rect.Left + 1, (alpha->Rect.Top + alpha->Rect.Bottom) / 2);
  QTest::mousePress(Canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(Canvas(), to);
  EXPECT_TRUE(Port()->Input().GestureState().ImageMoveActive);
  EXPECT_EQ(Port()->Input().HoverCursor(), crSizeAll);
  QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, to);
  ASSERT_EQ(FMoves.size(), 1u);
  EXPECT_TRUE(FMoves[0].Valid);
  EXPECT_EQ(FMoves[0].Target.StartNodeId, alpha->SourceNodeId);
  EXPECT_NEAR(FMoves[0].Dx, to.x() - from.x(), 0.01);
  EXPECT_NEAR(FMoves[0].Dy, to.y() - from.y(), 0.01);
  EXPECT_FALSE(Port()->Input().GestureState().ImageMoveActive);
}

TEST_F(HtmlViewerGestures, CtrlBackspaceHandsTheWordBeforeTheCaretToTheHost) {
  std::u16string html = u"<html><body style=\"margin:0;font-size:16px\"><p>Alpha Beta</p></body></html>";
  Load(html);
  std::vector<std::u16string> applied;
  FViewer->Handlers().OnEditCommand = [&](TComponent*, THtmlViewerEditAction A, const THtmlTextSourceRange& R,
                                          const std::u16string& T, bool& AAccepted) {
    ASSERT_EQ(A, heaReplaceText);
    ASSERT_EQ(R.StartNodeId, R.EndNodeId);
    const THtmlLayoutRun& run = Port()->Blocks().front().Runs.front();
    const std::u16string text = run.Text;
    applied.push_back(text.substr(static_cast<size_t>(R.StartTextOffset - run.SourceTextOffset),
                                  static_cast<size_t>(R.EndTextOffset - R.StartTextOffset)));
    std::u16string updated = html;
    const size_t at = updated.find(u"Alpha Beta");
    updated.replace(at + static_cast<size_t>(R.StartTextOffset - run.SourceTextOffset),
                    static_cast<size_t>(R.EndTextOffset - R.StartTextOffset), T);
    AAccepted = Port()->TryApplyEditableTextReplacement(R, T, updated, false);
    if (AAccepted) html = updated;
  };
  Sel().EnsureTokens();
  const THtmlSelectableTextToken* beta = nullptr;
  for (const THtmlSelectableTextToken& t : Sel().Tokens())
    if (t.Text == u"Beta") beta = &t;
  ASSERT_NE(beta, nullptr);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(beta->Rect.Right - 0.5f, (beta->Rect.Top + beta->Rect.Bottom) / 2));
  QTest::keyClick(Canvas(), Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], u"Beta");
  EXPECT_TRUE(Port()->LastLayoutUsedPartialUpdate()) << Port()->LastPartialLayoutRejectReason();
  EXPECT_EQ(Port()->Blocks().front().Runs.front().Text, u"Alpha ");
}

}  // namespace uHtmlViewerGestures_test

namespace uHtmlViewerGestures_test {

// Typing answered through the text replacement patches the caret's token list in place: no new
// token build, and the patched list equals one collected from scratch for the edited scene.
TEST_F(HtmlViewerGestures, TypingPatchesTheSelectionTokensInPlace) {
  std::u16string html = u"<html><body style=\"margin:0;font-size:16px\"><p>Hello</p><p>second line</p></body></html>";
  Load(html);
  FViewer->Handlers().OnTextEdit = [&](TComponent*, const THtmlTextSourceRange& ARange, const std::u16string& AText,
                                       bool& AAccepted) {
    std::u16string updated = html;
    updated.insert(updated.find(u"</p>"), AText);
    AAccepted = Port()->TryApplyEditableTextReplacement(ARange, AText, updated, false);
    if (AAccepted) html = updated;
  };
  const THtmlSelectableTextToken hello = Sel().Tokens().front();
  ASSERT_EQ(hello.Text, u"Hello");
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(hello.Rect.Right - 0.5f, (hello.Rect.Top + hello.Rect.Bottom) / 2));
  const uint64_t builds = Sel().TokenBuildCount();
  QTest::keyClicks(Canvas(), "yz");
  ASSERT_NE(html.find(u"Helloyz"), std::u16string::npos);
  EXPECT_TRUE(Port()->LastLayoutUsedPartialUpdate()) << Port()->LastPartialLayoutRejectReason();
  Sel().EnsureTokens();
  EXPECT_EQ(Sel().TokenBuildCount(), builds);
  ExpectTokensOfAFreshBuild();
}

}  // namespace uHtmlViewerGestures_test

namespace uHtmlViewerGestures_test {

// Return at the end of a paragraph answered with the whole updated document: the caret lands in
// the new paragraph on a token list rebound over the split (no new build, equal to a fresh one,
// later tokens carrying the updated document's node ids), and the next letter reaches the host there.
TEST_F(HtmlViewerGestures, TypingAfterASplitKeepsTheCaretOnReboundTokens) {
  const std::u16string before = u"<html><body style=\"margin:0;font-size:16px\"><p>Hello</p><p>second line</p></body></html>";
  const std::u16string after =
      u"<html><body style=\"margin:0;font-size:16px\"><p>Hello</p><p>X</p><p>second line</p></body></html>";
  Load(before);
  THtmlViewerViewportCore probe;
  probe.SetControlSize(420, 320);
  probe.LoadHtml(after);
  ASSERT_GE(probe.Blocks().size(), 3u);
  const uint64_t caretNode = probe.Blocks()[1].Runs.front().SourceNodeId;
  std::vector<THtmlTextSourceRange> typed;
  FViewer->Handlers().OnEditCommand = [&](TComponent*, THtmlViewerEditAction A, const THtmlTextSourceRange& R,
                                          const std::u16string&, bool& AAccepted) {
    if (A == heaInsertParagraph) {
      AAccepted = FViewer->TryApplyEditableStructuralUpdate(R, {caretNode, 1, caretNode, 1}, after);
    } else if (A == heaReplaceText) {
      typed.push_back(R);
      AAccepted = true;
    }
  };
  const THtmlSelectableTextToken hello = Sel().Tokens().front();
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(hello.Rect.Right - 0.5f, (hello.Rect.Top + hello.Rect.Bottom) / 2));
  const uint64_t builds = Sel().TokenBuildCount();
  QTest::keyClick(Canvas(), Qt::Key_Return);
  EXPECT_EQ(Port()->LastLoadTrace().rfind("editable-structure", 0), 0u) << Port()->LastLoadTrace();
  EXPECT_EQ(Sel().TokenBuildCount(), builds);
  THtmlTextSourceRange caret;
  ASSERT_TRUE(Sel().TryGetSourceRange(caret));
  EXPECT_EQ(caret.StartNodeId, caretNode);
  EXPECT_EQ(caret.StartTextOffset, 1);
  QTest::keyClicks(Canvas(), "y");
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].StartNodeId, caretNode);
  ExpectTokensOfAFreshBuild();
}

}  // namespace uHtmlViewerGestures_test
