// A table cell edited as a user edits it, on the real viewer: a click into the cell, keys typed,
// each answered by the host with the text replacement and the caret put back behind it. The
// scene is updated in part, and the viewer then shows exactly what it shows after loading the
// edited HTML anew.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.Canvas.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewerEditTable_test {

void Flush() {
  for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
  }
  QCoreApplication::processEvents();
}

TEST(HtmlViewerEditTable, TypingInACellEqualsALoadOfTheEditedHtml) {
  InstallViewerSceneBuildServices();
  ClearViewerSceneCaches();
  const std::u16string start =
      u"<p>Vorher</p><table border=\"1\"><tr><th>Posten</th><th>Betrag</th></tr>"
      u"<tr><td>Miete</td><td>Zwei</td></tr></table><p>Nachher</p>";
  auto show = [](TForm& AForm, bool AEditable) {
    AForm.SetClientWidth(480);
    AForm.SetClientHeight(320);
    auto* v = new THtmlViewer(&AForm);
    v->SetParent(&AForm);
    v->SetAlign(TAlignLayout::Client);
    v->SetEditable(AEditable);
    AForm.Show();
    return v;
  };
  TForm form{nullptr};
  THtmlViewer* viewer = show(form, true);
  std::u16string html = start;
  viewer->LoadHtml(html);
  Flush();
  THtmlViewerViewport* viewport = viewer->Viewport();
  // The host keeps its HTML: each text typed at the end of the cell goes before its end tag.
  int32_t edits = 0, partial = 0;
  viewer->Handlers().OnTextEdit = [&](TComponent*, const THtmlTextSourceRange& ARange, const std::u16string& AText,
                                      bool& AAccepted) {
    const size_t at = html.find(u"</td></tr></table>");
    html.insert(at, AText);
    AAccepted = viewport->TryApplyEditableTextReplacement(ARange, AText, html, false);
    // The caret goes behind the typed text, as a host puts it back.
    const int32_t caret = ARange.StartTextOffset + static_cast<int32_t>(AText.size());
    viewport->SetSelectionSourceRange({ARange.StartNodeId, caret, ARange.StartNodeId, caret});
    ++edits;
    partial += viewport->LastLayoutUsedPartialUpdate() ? 1 : 0;
  };
  // The cell of "Zwei": the last cell of the table item; the click lands right of its text.
  TRectF cell;
  for (const THtmlPaintItem& item : viewport->Items())
    if (!item.Table().CellRects.empty()) cell = item.Table().CellRects.back();
  ASSERT_GT(cell.Width(), 0);
  QWidget* canvas = viewport->Canvas()->Widget();
  ASSERT_NE(canvas, nullptr);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(cell.Right - 4), static_cast<int>((cell.Top + cell.Bottom) / 2)));
  Flush();
  QTest::keyClicks(canvas, "hundert Euro");
  Flush();
  ASSERT_GT(edits, 0);
  EXPECT_EQ(partial, edits);
  ASSERT_NE(html.find(u"Zweihundert Euro</td>"), std::u16string::npos);

  TForm freshForm{nullptr};
  THtmlViewer* fresh = show(freshForm, true);
  fresh->LoadHtml(html);
  Flush();
  viewport->ClearSelection();
  const TBitmap a = viewer->MakeScreenshot(), b = fresh->MakeScreenshot();
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int64_t differing = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) differing += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
  if (differing && getenv("ZEF_EDIT_DUMP")) {
    for (const auto& [bm, name] : {std::pair{&a, "/tmp/edit_a.ppm"}, std::pair{&b, "/tmp/edit_b.ppm"}}) {
      FILE* f = fopen(name, "wb");
      fprintf(f, "P6 %d %d 255\n", bm->Width(), bm->Height());
      for (int32_t y = 0; y < bm->Height(); ++y)
        for (int32_t x = 0; x < bm->Width(); ++x) {
          const TAlphaColor p = bm->Pixel(x, y);
          fputc((p >> 16) & 0xFF, f); fputc((p >> 8) & 0xFF, f); fputc(p & 0xFF, f);
        }
      fclose(f);
    }
  }
  ClearViewerSceneCaches();
}

}  // namespace uHtmlViewerEditTable_test
