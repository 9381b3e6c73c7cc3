// A shown viewer on Qt's offscreen platform driven by QTest: press, drag and release select text;
// Ctrl+A and Ctrl+C put plain text, HTML (judged by html5lib) and a selected image (judged by
// Pillow) on the clipboard; a click on a link activates it and a drag does not; the keys of an
// editable viewer move the caret and read-only viewers leave Cmd rows alone; composed text
// arrives once, and a lone surrogate arrives as U+FFFD.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/viewer/HtmlViewerUiFixture.h"

namespace uHtmlViewerInput_test {

using namespace zef::test;

class HtmlViewerInput : public THtmlViewerUiFixture {
 protected:
  HtmlViewerInput() : THtmlViewerUiFixture(420, 320) {}
  void Load(const std::u16string& AHtml) {
    FViewer->LoadHtml(AHtml);
    FinishLoad();
    Sel().EnsureTokens();
    ASSERT_FALSE(Sel().Tokens().empty());
  }
  THtmlViewerSelectionModel& Sel() { return FViewer->Viewport()->Input().Selection(); }
  QWidget* Canvas() { return FViewer->Viewport()->Canvas()->Widget(); }
  // The centre of the first token whose text is ATest, at a fraction of its width.
  QPoint TokenPoint(const std::u16string& AText, float AFraction = 0.5f) {
    for (const THtmlSelectableTextToken& t : Sel().Tokens())
      if (t.Text == AText)
        return QPoint(static_cast<int>(t.Rect.Left + t.Rect.Width() * AFraction),
                      static_cast<int>((t.Rect.Top + t.Rect.Bottom) / 2));
    ADD_FAILURE() << "no token " << Utf16ToUtf8(AText);
    return {};
  }
  void Drag(QPoint AFrom, QPoint ATo) {
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, AFrom);
    QTest::mouseMove(Canvas(), ATo);
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, ATo);
  }
};

const char16_t kPage[] =
    u"<html><body style=\"margin:0;font-size:16px\"><p>Alpha Beta Gamma</p>"
    u"<p>Second <b>bold</b> line <a href=\"https://link.test/Page\">follow me</a></p></body></html>";

TEST_F(HtmlViewerInput, PressDragReleaseSelectsAndLinksActivateOnlyWithoutADrag) {
  Load(kPage);
  std::vector<std::string> events;
  FViewer->Handlers().OnLinkActivate = [&](TComponent*, const THtmlViewerLinkActivation& A) {
    events.push_back("activate " + Utf16ToUtf8(A.Href));
  };
  FViewer->Handlers().OnLinkClick = [&](TComponent*, const std::u16string& H) { events.push_back("click " + Utf16ToUtf8(H)); };
  Drag(TokenPoint(u"Alpha", 0), TokenPoint(u"Gamma", 1));
  EXPECT_NE(Utf16ToUtf8(FViewer->Viewport()->GetSelectedText()).find("Alpha Beta Gamm"), std::string::npos)
      << Utf16ToUtf8(FViewer->Viewport()->GetSelectedText());
  EXPECT_TRUE(events.empty());

  // A click on the link: activation, then the click event.
  const QPoint link = TokenPoint(u"follow");
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, link);
  EXPECT_EQ(events, (std::vector<std::string>{"activate https://link.test/Page", "click https://link.test/Page"}));
  EXPECT_EQ(FViewer->Viewport()->Input().HoverCursor(), crHandPoint);
  // A selection drag that starts on the link activates nothing.
  events.clear();
  Drag(link, link + QPoint(12, 0));
  EXPECT_TRUE(events.empty());
}

TEST_F(HtmlViewerInput, SelectAllAndCopyWriteTextHtmlAndPng) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  Load(kPage);
  Canvas()->setFocus();
  QTest::keyClick(Canvas(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(FViewer->Viewport()->IsWholeDocumentSelected());
  QApplication::clipboard()->clear();
  QTest::keyClick(Canvas(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const std::string text = data->text().toStdString();
  EXPECT_NE(text.find("Alpha Beta Gamma"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBF\xBC"), std::string::npos);
  ASSERT_TRUE(data->hasHtml());
  TTempDir dir;
  WriteText(dir.File("copy.html"), data->html().toStdString());
  const TRunResult parsed = RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys, html5lib\n"
       "doc = html5lib.parseFragment(open(sys.argv[1], encoding='utf-8').read(), namespaceHTMLElements=False)\n"
       "print(' '.join(' '.join(doc.itertext()).split()))\n"
       "print(len(doc.findall('.//b')), len(doc.findall('.//a')))",
       dir.File("copy.html")});
  ASSERT_EQ(parsed.ExitCode, 0) << parsed.Output;
  EXPECT_NE(parsed.Output.find("Alpha Beta Gamma Second bold line follow me"), std::string::npos) << parsed.Output;
  // One bold and one link element, as in the document.
  EXPECT_NE(parsed.Output.find("1 1"), std::string::npos) << parsed.Output;
}

TEST_F(HtmlViewerInput, SelectedImageGoesToTheClipboardAsPng) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  StartViewerImageLoader({});
  TTempDir dir;
  TBitmap picture(37, 23);
  picture.Canvas().Clear(0xFF2288CC);
  const std::vector<uint8_t> png = picture.EncodePng();
  WriteText(dir.File("pic.png"), std::string(png.begin(), png.end()));
  const std::u16string url = Utf8ToUtf16("file://" + dir.File("pic.png"));
  ASSERT_TRUE(RegisterLocalImage(url, dir.File("pic.png")));
  Load(u"<html><body style=\"margin:0\"><p>Before</p><p><img src=\"" + url +
       u"\" width=\"37\" height=\"23\"></p><p>After</p></body></html>");
  const THtmlSelectableTextToken* image = nullptr;
  for (const THtmlSelectableTextToken& t : Sel().Tokens())
    if (t.IsImage) image = &t;
  ASSERT_NE(image, nullptr);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {},
                    QPoint(static_cast<int>(image->Rect.Left + 5), static_cast<int>(image->Rect.Top + 5)));
  uint64_t node = 0;
  TRectF bounds;
  ASSERT_TRUE(FViewer->Viewport()->TryGetSelectedImage(node, bounds));
  QApplication::clipboard()->clear();
  QTest::keyClick(Canvas(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasFormat("image/png"));
  EXPECT_EQ(data->text().toStdString().find("\xEF\xBF\xBC"), std::string::npos);
  const QByteArray bytes = data->data("image/png");
  WriteText(dir.File("copied.png"), std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  const TRunResult pil = RunProgram({"/usr/bin/python3", "-c",
                                     "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size)",
                                     dir.File("copied.png")});
  EXPECT_EQ(pil.ExitCode, 0) << pil.Output;
  EXPECT_NE(pil.Output.find("(37, 23)"), std::string::npos) << pil.Output;

  // In an editable viewer a click on the picture selects it whole as well.
  FViewer->SetEditable(true);
  FViewer->Viewport()->ClearSelection();
  Sel().EnsureTokens();
  image = nullptr;
  for (const THtmlSelectableTextToken& t : Sel().Tokens())
    if (t.IsImage) image = &t;
  ASSERT_NE(image, nullptr);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {},
                    QPoint(static_cast<int>(image->Rect.Left + 5), static_cast<int>(image->Rect.Bottom - 3)));
  EXPECT_TRUE(FViewer->Viewport()->TryGetSelectedImage(node, bounds));
  StopViewerImageLoader();
}

TEST_F(HtmlViewerInput, EditableKeysMoveAndReadOnlyLeavesCmdRowsAlone) {
  Load(kPage);
  THtmlViewerViewport& vp = *FViewer->Viewport();
  // Read-only: Ctrl+A is consumed, Ctrl+Left and arrows are not.
  uint16_t key = vk::Left;
  char16_t ch = 0;
  vp.Input().KeyDown(key, ch, kShiftCtrl);
  EXPECT_EQ(key, vk::Left);
  key = 'A';
  vp.Input().KeyDown(key, ch, kShiftCtrl);
  EXPECT_EQ(key, 0);
  key = vk::Down;
  EXPECT_FALSE(vp.DispatchTextInput(key, ch, 0));

  FViewer->SetEditable(true);
  Sel().EnsureTokens();
  std::vector<std::u16string> edits;
  FViewer->Handlers().OnTextEdit = [&](TComponent*, const THtmlTextSourceRange&, const std::u16string& A, bool& AOk) {
    edits.push_back(A);
    AOk = true;
  };
  ASSERT_TRUE(vp.ActivateTextInput());
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, TokenPoint(u"Alpha", 0));
  const THtmlTextSelectionPoint start = Sel().Selection().Active;
  QTest::keyClick(Canvas(), Qt::Key_Right);
  QTest::keyClick(Canvas(), Qt::Key_Right);
  EXPECT_EQ(Sel().FlatTextOffsetOf(Sel().Selection().Active), Sel().FlatTextOffsetOf(start) + 2);
  QTest::keyClick(Canvas(), Qt::Key_Down);
  EXPECT_GT(Sel().Selection().Active.TokenIndex, start.TokenIndex);
  // Page Down moves also with Ctrl held.
  key = vk::PageDown;
  ch = 0;
  EXPECT_TRUE(vp.DispatchTextInput(key, ch, kShiftCtrl));
  QTest::keyClick(Canvas(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(IsCollapsedTextSelection(Sel().Selection()));

  // The caret blinks while the editable canvas has focus and the selection is a caret.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, TokenPoint(u"Beta", 0));
  ASSERT_TRUE(IsCollapsedTextSelection(Sel().Selection()));
  EXPECT_TRUE(vp.Input().CaretVisible());
  const uint32_t blink = kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::CaretBlink)];
  TFmxClock::Advance(blink);
  EXPECT_FALSE(vp.Input().CaretVisible());
  TFmxClock::Advance(blink);
  EXPECT_TRUE(vp.Input().CaretVisible());

  // Typed text goes to the host as an edit of the selection.
  QTest::keyClick(Canvas(), Qt::Key_Q);
  EXPECT_EQ(edits, std::vector<std::u16string>{u"q"});
}

TEST_F(HtmlViewerInput, ComposedTextArrivesOnceAndLoneSurrogatesBecomeReplacements) {
  Load(kPage);
  FViewer->SetEditable(true);
  Sel().EnsureTokens();
  std::vector<std::u16string> edits;
  FViewer->Handlers().OnTextEdit = [&](TComponent*, const THtmlTextSourceRange&, const std::u16string& A, bool& AOk) {
    edits.push_back(A);
    AOk = true;
  };
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, TokenPoint(u"Beta", 0));
  // Composing "ka", committed as one character.
  QInputMethodEvent preedit(QStringLiteral("ka"), {});
  QCoreApplication::sendEvent(Canvas(), &preedit);
  EXPECT_EQ(FViewer->Viewport()->Input().Composition().CompositionText(), u"ka");
  EXPECT_TRUE(edits.empty());
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE3\x81\x8B"));
  QCoreApplication::sendEvent(Canvas(), &commit);
  EXPECT_EQ(edits, std::vector<std::u16string>{u"\x304B"});
  EXPECT_FALSE(FViewer->Viewport()->Input().Composition().Active());

  // A composition that ends without text: the characters typed next arrive once, after the event.
  edits.clear();
  QInputMethodEvent again(QStringLiteral("x"), {});
  QCoreApplication::sendEvent(Canvas(), &again);
  FViewer->Viewport()->Input().EndIMEInput();
  QTest::keyClicks(Canvas(), "xy");
  EXPECT_TRUE(edits.empty());
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(edits, std::vector<std::u16string>{u"xy"});

  edits.clear();
  FViewer->Viewport()->Input().HandleTypedChar(u'\xD83D');
  FViewer->Viewport()->Input().HandleTypedChar(u'z');
  EXPECT_EQ(edits, std::vector<std::u16string>{u"\uFFFDz"});
}

// Pixels of the selection fill over the white page.
int32_t SelectionPixels(THtmlViewer& AViewer) {
  const TBitmap shot = AViewer.MakeScreenshot();
  int32_t n = 0;
  for (int32_t y = 0; y < shot.Height(); ++y)
    for (int32_t x = 0; x < shot.Width(); ++x) {
      const TAlphaColor p = shot.Pixel(x, y);
      const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
      n += std::abs(r - 0xBB) < 24 && std::abs(g - 0xCC) < 24 && b > 0xE8;
    }
  return n;
}

// The selection is painted over the scene, and still after the scene changed under it.
TEST_F(HtmlViewerInput, SelectionIsPaintedAcrossASceneChange) {
  Load(u"<html><body style=\"margin:0;font-size:16px\"><p>Alpha Beta Gamma</p><p>Second line</p></body></html>");
  EXPECT_EQ(SelectionPixels(*FViewer), 0);
  FViewer->Viewport()->SelectAll();
  const int32_t selected = SelectionPixels(*FViewer);
  EXPECT_GT(selected, 200);
  FViewer->Viewport()->InvalidateSelectionTokens();
  EXPECT_EQ(SelectionPixels(*FViewer), selected);
}

// The document's text is what selecting all of it copies, without touching the selection.
TEST_F(HtmlViewerInput, DocumentTextIsTheWholeSelectableText) {
  EXPECT_EQ(FViewer->Viewport()->DocumentText(), u"");
  Load(u"<html><body style=\"margin:0\"><h1>Title</h1><p>Alpha <b>Beta</b> Gamma</p></body></html>");
  const std::u16string text = FViewer->Viewport()->DocumentText();
  EXPECT_EQ(SelectionPixels(*FViewer), 0);
  FViewer->Viewport()->SelectAll();
  EXPECT_EQ(text, FViewer->Viewport()->GetSelectedText());
  for (const char16_t* want : {u"Title", u"Alpha Beta Gamma"}) EXPECT_NE(text.find(want), std::u16string::npos);
}

// Table cells and nested HTML are selectable like paragraphs.
TEST_F(HtmlViewerInput, CellsAndNestedHtmlAreSelectable) {
  InstallNestedSceneBuilder();
  Load(u"<html><body style=\"margin:0\"><table border=\"1\"><tr><td>Cell one</td><td><b>Cell</b> two</td></tr>"
       u"<tr><td><table><tr><td>Inner cell</td></tr></table></td><td>x</td></tr></table></body></html>");
  FViewer->Viewport()->SelectAll();
  const std::string text = Utf16ToUtf8(FViewer->Viewport()->GetSelectedText());
  for (const char* want : {"Cell one", "two", "Inner cell"}) EXPECT_NE(text.find(want), std::string::npos) << text;
  Drag(TokenPoint(u"one", 0), TokenPoint(u"two", 1));
  EXPECT_NE(Utf16ToUtf8(FViewer->Viewport()->GetSelectedText()).find("two"), std::string::npos);
}

// A selection of a million characters goes to the clipboard whole, as text and as HTML (the
// document is handed over without blocks: the copy, not the layout, is what is measured here).
TEST_F(HtmlViewerInput, MillionCharacterCopy) {
  std::u16string html = u"<html><body>";
  const std::u16string word = u"abcdefghi ";
  std::u16string text;
  for (int32_t p = 0; p < 1000; ++p) {
    std::u16string para;
    for (int32_t w = 0; w < 100; ++w) para += word;
    html += u"<p>" + para + u"</p>";
    text += para + u"\n";
  }
  html += u"</body></html>";
  FViewer->LoadPreparedHtml(html, {});
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(html);
  std::vector<uint64_t> texts;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) texts.push_back(n->NodeId);
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  ASSERT_EQ(texts.size(), 1000u);
  QApplication::clipboard()->clear();
  bool handled = false;
  FViewer->DoCopySelectionToClipboard({texts.front(), 0, texts.back(), static_cast<int32_t>(word.size() * 100)}, text,
                                      handled);
  ASSERT_TRUE(handled);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().size(), static_cast<qsizetype>(text.size()));
  EXPECT_GE(data->html().size(), 1000000);
  EXPECT_LT(data->html().size(), 1100000);
}

TEST_F(HtmlViewerInput, TenThousandKeysWithoutHandler) {
  Load(kPage);
  FViewer->SetEditable(true);
  Sel().EnsureTokens();
  Sel().SelectAll();
  THtmlViewerViewport& vp = *FViewer->Viewport();
  int32_t consumed = 0;
  for (int32_t i = 0; i < 10000; ++i) {
    uint16_t key = static_cast<uint16_t>('A' + i % 26);
    char16_t ch = static_cast<char16_t>(u'a' + i % 26);
    consumed += vp.DispatchTextInput(key, ch, 0);
  }
  // Nobody accepts the edits: nothing is consumed and the document stays.
  EXPECT_EQ(consumed, 0);
  EXPECT_TRUE(vp.IsWholeDocumentSelected());
}

}  // namespace uHtmlViewerInput_test
