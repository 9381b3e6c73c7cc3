// A shown viewer on Qt's offscreen platform driven by QTest through its canvas: a press in a text
// field focuses it and places the caret, typed keys edit it, Tab walks the controls, a click on a
// check box toggles it only when pressed and released on it, a select opens its drop-down and a
// click elsewhere closes it, a link in a table cell's nested scene activates with its download
// attribute, and the hover cursor follows links and controls.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Popup.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/viewer/HtmlViewerUiFixture.h"

namespace uHtmlViewerFormInput_test {

class HtmlViewerFormInput : public THtmlViewerUiFixture {
 protected:
  HtmlViewerFormInput() : THtmlViewerUiFixture(500, 400) {}
  // Through the viewport: the viewer's mail preparation would take the form away.
  void Load(const std::u16string& AHtml) {
    V()->LoadHtml(AHtml);
    FinishLoad();
  }
  THtmlViewerViewport* V() { return FViewer->Viewport(); }
  QWidget* Canvas() { return V()->Canvas()->Widget(); }
  // A point of the canvas right of and below all content.
  QPoint Empty() { return QPoint(Canvas()->width() - 4, Canvas()->height() - 3); }
  static QPoint At(TPointF APoint) { return QPoint(static_cast<int>(APoint.X), static_cast<int>(APoint.Y)); }
  THtmlViewerFormControlSnapshot Control(uint64_t ANodeId) {
    THtmlViewerFormControlSnapshot c;
    EXPECT_TRUE(V()->FormState().TryGetControl(ANodeId, c));
    return c;
  }
  // The first enabled control of a kind and the centre of its box.
  uint64_t First(THtmlViewerFormControlKind AKind, TPointF& APoint) {
    THtmlViewerFormControlSnapshot c;
    EXPECT_TRUE(V()->TryGetFirstFormControl({AKind}, c, APoint));
    return c.NodeId;
  }
  // A box of the item of a node in canvas coordinates.
  TRectF Box(uint64_t ANodeId) {
    THtmlPaintItem item;
    EXPECT_TRUE(V()->Forms().TryGetFormControlPaintItem(ANodeId, item));
    return item.Rect;
  }
};

const char16_t kFormPage[] =
    u"<html><body style=\"margin:8px\"><form action=\"https://example.org/f\">"
    u"<p><input name=a value=\"\" style=\"width:200px\"></p>"
    u"<p><input name=b value=\"\" style=\"width:200px\"></p>"
    u"<p><input type=checkbox name=c value=yes> <input type=checkbox name=d disabled></p>"
    u"<p><select name=s><option>Apple</option><option>Banana</option></select></p>"
    u"<p><textarea name=t rows=2 cols=20></textarea></p>"
    u"</form><p>Ende <a href=\"https://link.test/x\">Link</a></p>"
    u"<p>Leer</p><p>Leer</p><p>Leer</p></body></html>";

TEST_F(HtmlViewerFormInput, ClickIntoAFieldTypeAndTabBetweenFields) {
  Load(kFormPage);
  TPointF pa, pb;
  const uint64_t a = First(hfckText, pa);
  ASSERT_NE(a, 0u);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(pa));
  EXPECT_EQ(V()->Forms().ActiveFormControlNodeId(), a);
  QTest::keyClicks(Canvas(), "zef");
  EXPECT_EQ(Control(a).EditValue, u"zef");
  // A press at the field's left edge puts the caret before the text.
  const TRectF box = Box(a);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(static_cast<int>(box.Left) + 3, At(pa).y()));
  QTest::keyClicks(Canvas(), "X");
  EXPECT_EQ(Control(a).EditValue, u"Xzef");
  // Composed text goes into the field's selection too.
  EXPECT_TRUE(V()->InsertTypedText(u"\u00e9"));
  EXPECT_EQ(Control(a).EditValue, u"X\u00e9zef");

  // The field caret blinks on the input's timer and restarts visible on a key; the painted caret
  // follows the blink.
  EXPECT_TRUE(V()->Input().CaretVisible());
  EXPECT_TRUE(V()->Timer(THtmlViewerTimer::CaretBlink)->Enabled());
  const TBitmap shown = FViewer->MakeScreenshot();
  TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::CaretBlink)]);
  EXPECT_FALSE(V()->Input().CaretVisible());
  const TBitmap hidden = FViewer->MakeScreenshot();
  int32_t changed = 0;
  for (int32_t y = static_cast<int32_t>(box.Top); y < static_cast<int32_t>(box.Bottom); ++y)
    for (int32_t x = static_cast<int32_t>(box.Left); x < static_cast<int32_t>(box.Right); ++x)
      changed += shown.Pixel(x, y) != hidden.Pixel(x, y);
  EXPECT_GT(changed, 3);
  QTest::keyClick(Canvas(), Qt::Key_End);
  EXPECT_TRUE(V()->Input().CaretVisible());

  // A double click selects the word under the pointer; typing replaces it.
  ASSERT_TRUE(V()->SetFormControlValue(a, u"zef pdf"));
  QTest::mouseDClick(Canvas(), Qt::LeftButton, {}, QPoint(static_cast<int>(box.Left) + 5, At(pa).y()));
  QTest::keyClicks(Canvas(), "Q");
  EXPECT_EQ(Control(a).EditValue, u"Q pdf");
  ASSERT_TRUE(V()->SetFormControlValue(a, u"X\u00e9zef"));

  // Tab moves on to the next field and the focus stays in the canvas; Shift+Tab comes back.
  QTest::keyClick(Canvas(), Qt::Key_Tab);
  EXPECT_TRUE(V()->Canvas()->IsFocused());
  const uint64_t b = V()->Forms().ActiveFormControlNodeId();
  EXPECT_NE(b, a);
  EXPECT_EQ(Control(b).Kind, hfckText);
  QTest::keyClicks(Canvas(), "pdf");
  EXPECT_EQ(Control(b).EditValue, u"pdf");
  QTest::keyClick(Canvas(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(V()->Forms().ActiveFormControlNodeId(), a);

  // A click outside every control leaves the field: typing no longer reaches it.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, Empty());
  EXPECT_EQ(V()->Forms().ActiveFormControlNodeId(), 0u);
  QTest::keyClicks(Canvas(), "q");
  EXPECT_EQ(Control(a).EditValue, u"X\u00e9zef");

  // A text area takes typed and composed text at its end.
  TPointF pt;
  const uint64_t t = First(hfckTextarea, pt);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(pt));
  QTest::keyClicks(Canvas(), "ab");
  EXPECT_TRUE(V()->InsertTypedText(u"\U0001F600"));
  EXPECT_EQ(Control(t).Value, u"ab\U0001F600");
  (void)pb;
}

TEST_F(HtmlViewerFormInput, CheckBoxTogglesOnlyWhenReleasedOnIt) {
  Load(kFormPage);
  TPointF p;
  const uint64_t c = First(hfckCheckbox, p);
  ASSERT_NE(c, 0u);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  EXPECT_TRUE(Control(c).Checked);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  EXPECT_FALSE(Control(c).Checked);
  // Pressed on the box, released far off it: nothing happens.
  QTest::mousePress(Canvas(), Qt::LeftButton, {}, At(p));
  QTest::mouseMove(Canvas(), Empty());
  QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, Empty());
  EXPECT_FALSE(Control(c).Checked);
  // Space on the focused box toggles it through the form key handler; typed text has nowhere to go.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  QTest::keyClick(Canvas(), Qt::Key_Space);
  EXPECT_FALSE(Control(c).Checked);
  EXPECT_FALSE(V()->InsertTypedText(u"x"));
}

TEST_F(HtmlViewerFormInput, SelectOpensItsListAndAClickElsewhereClosesIt) {
  Load(kFormPage);
  TPointF p;
  const uint64_t s = First(hfckSelect, p);
  ASSERT_NE(s, 0u);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  EXPECT_TRUE(V()->IsFormSelectPopupOpen(s));
  ASSERT_NE(V()->SelectPopup(), nullptr);
  EXPECT_TRUE(V()->SelectPopup()->IsOpen());
  // A second click on the control closes its list again.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  EXPECT_FALSE(V()->IsFormSelectPopupOpen(s));
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(p));
  ASSERT_TRUE(V()->SelectPopup()->IsOpen());
  // The list taking the focus keeps its control active, so the list's keys reach it.
  V()->Input().Exit();
  EXPECT_EQ(V()->Forms().ActiveFormControlNodeId(), s);
  EXPECT_TRUE(V()->IsFormSelectPopupOpen(s));
  // A press on the page outside the control closes the list and leaves the control.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, Empty());
  EXPECT_FALSE(V()->IsFormSelectPopupOpen(s));
  EXPECT_FALSE(V()->SelectPopup()->IsOpen());
  EXPECT_EQ(V()->Forms().ActiveFormControlNodeId(), 0u);
  EXPECT_TRUE(Control(s).Options[0].Selected);
}

TEST_F(HtmlViewerFormInput, HoverCursorFollowsLinksAndControls) {
  Load(kFormPage);
  std::vector<std::u16string> hovers;
  FViewer->Handlers().OnLinkHover = [&](TComponent* ASender, const std::u16string& AHref) {
    EXPECT_EQ(ASender, V());
    hovers.push_back(AHref);
  };
  THtmlViewerLinkActivation link;
  TPointF linkPoint, field, box, select;
  ASSERT_TRUE(V()->TryGetFirstLinkActivation(link, linkPoint));
  First(hfckText, field);
  First(hfckCheckbox, box);
  First(hfckSelect, select);
  THtmlViewerFormControlSnapshot disabled;
  TPointF disabledPoint;
  bool haveDisabled = false;
  for (const THtmlPaintItem& item : V()->Items())
    if (item.FormControlKind == hfckCheckbox && V()->FormState().TryGetControl(item.SourceNodeId, disabled) &&
        disabled.Disabled) {
      disabledPoint = {(item.Rect.Left + item.Rect.Right) / 2, (item.Rect.Top + item.Rect.Bottom) / 2};
      haveDisabled = true;
    }
  ASSERT_TRUE(haveDisabled);
  struct TCase {
    TPointF Point;
    TCursor Cursor;
  };
  const TCase cases[] = {{linkPoint, crHandPoint}, {field, crIBeam},        {box, crHandPoint},
                         {select, crHandPoint},    {disabledPoint, crDefault}, {{static_cast<float>(Empty().x()), static_cast<float>(Empty().y())}, crIBeam}};
  for (const TCase& c : cases) {
    QTest::mouseMove(Canvas(), At(c.Point));
    EXPECT_EQ(V()->Input().HoverCursor(), c.Cursor) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(V()->Canvas()->Cursor(), c.Cursor);
  }
  // The link is reported once on entry and once (empty) on leaving it.
  EXPECT_EQ(hovers, (std::vector<std::u16string>{u"https://link.test/x", u""}));
}

TEST_F(HtmlViewerFormInput, LinkInATableCellActivatesWithItsDownloadAttribute) {
  Load(u"<html><body><table><tr><td>Zelle <a href=\"https://files.test/r.pdf\" download=\"rechnung.pdf\">"
       u"Rechnung</a></td></tr></table></body></html>");
  std::vector<std::string> events;
  FViewer->Handlers().OnLinkActivate = [&](TComponent*, const THtmlViewerLinkActivation& A) {
    events.push_back("activate " + Utf16ToUtf8(A.Href) + " " + (A.HasDownloadAttribute ? "download " : "") +
                     Utf16ToUtf8(A.SuggestedFileName));
  };
  FViewer->Handlers().OnLinkClick = [&](TComponent*, const std::u16string& H) {
    events.push_back("click " + Utf16ToUtf8(H));
  };
  THtmlViewerLinkActivation link;
  TPointF point;
  ASSERT_TRUE(V()->TryGetFirstLinkActivation(link, point));
  // The link is not a token of a text item: only the scene's full link search finds it.
  bool onToken = false;
  for (const THtmlPaintItem& item : V()->Items())
    for (const THtmlTextLayoutToken& t : item.TextTokens) onToken = onToken || !t.Style().LinkHref.empty();
  EXPECT_FALSE(onToken);
  QTest::mouseMove(Canvas(), At(point));
  EXPECT_EQ(V()->Input().HoverCursor(), crHandPoint);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(point));
  EXPECT_EQ(events, (std::vector<std::string>{"activate https://files.test/r.pdf download rechnung.pdf",
                                              "click https://files.test/r.pdf"}));
}

}  // namespace uHtmlViewerFormInput_test
