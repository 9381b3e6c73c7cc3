// A viewer on an offscreen form with a fixture form page: clicks and keys reach the form side,
// the submission handed to OnFormSubmit equals the form state's own for the same form, a select
// opens its drop-down popup window under the control and takes keys there, links are activated
// from the scene and a fragment scrolls the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.SelectPopup.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Popup.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/htmlviewer/viewer/HtmlViewerUiFixture.h"

namespace uHtmlViewerForms_test {

namespace k = html_form_keys;

class HtmlViewerForms : public THtmlViewerUiFixture {
 protected:
  HtmlViewerForms() : THtmlViewerUiFixture(500, 400) {}
  void SetUp() override {
    THtmlViewerUiFixture::SetUp();
    FViewer->Handlers().OnFormSubmit = [this](TComponent* ASender, const THtmlViewerFormSubmission& ASubmission) {
      EXPECT_EQ(ASender, FViewer->Viewport());
      FSubmissions.push_back(ASubmission);
    };
  }
  // The viewport lays the page out as it is: the mail preparation of the viewer would take the
  // form away.
  void Load(const std::u16string& AHtml) {
    FViewer->Viewport()->LoadHtml(AHtml);
    FinishLoad();
  }
  bool Key(uint16_t AKey, char16_t AChar = 0, TShiftState AShift = 0) {
    return FViewer->Viewport()->DispatchFormControlKeyInput(AKey, AChar, AShift);
  }
  std::vector<THtmlViewerFormSubmission> FSubmissions;
};

TEST_F(HtmlViewerForms, ClickTypeAndReturnSubmitTheFormToTheHost) {
  Load(u"<html><body><form action=\"https://example.org/find\" method=get>"
       u"<input name=q value=\"\"> <input type=checkbox name=all value=yes>"
       u"<input type=submit name=go value=Suchen></form></body></html>");
  THtmlViewerViewport* v = FViewer->Viewport();
  THtmlViewerFormControlSnapshot field, box;
  TPointF fieldPoint, boxPoint;
  ASSERT_TRUE(v->TryGetFirstFormControl({hfckText}, field, fieldPoint));
  ASSERT_TRUE(v->TryGetFirstFormControl({hfckCheckbox}, box, boxPoint));
  ASSERT_TRUE(v->ActivateFormControlAt(boxPoint));
  ASSERT_TRUE(v->ActivateFormControlAt(fieldPoint));
  EXPECT_EQ(v->Forms().ActiveFormControlNodeId(), field.NodeId);
  EXPECT_EQ(v->ActiveFormControlNodeId(), field.NodeId);  // the viewport's copy follows
  for (char16_t c : std::u16string(u"zef pdf")) Key(0, c);
  THtmlViewerFormControlSnapshot typed;
  ASSERT_TRUE(v->FormState().TryGetControl(field.NodeId, typed));
  EXPECT_EQ(typed.EditValue, u"zef pdf");
  THtmlViewerFormSubmission direct;
  ASSERT_TRUE(v->FormState().BuildImplicitSubmission(field.NodeId, u"", direct));
  EXPECT_TRUE(Key(k::Return));
  ASSERT_EQ(FSubmissions.size(), 1u);
  EXPECT_EQ(FSubmissions[0].Action, u"https://example.org/find");
  EXPECT_EQ(FSubmissions[0].QueryString, direct.QueryString);
  EXPECT_NE(direct.QueryString.find(u"q=zef+pdf"), std::u16string::npos);
  EXPECT_NE(direct.QueryString.find(u"all=yes"), std::u16string::npos);
  // The grab paints the controls from their live state: the focused field's ring and the
  // ticked box's blue tick.
  const TBitmap shot = FViewer->MakeScreenshot();
  int32_t blue = 0;
  for (int32_t y = 0; y < shot.Height(); ++y)
    for (int32_t x = 0; x < shot.Width(); ++x) blue += shot.Pixel(x, y) == 0xFF1769E0u;
  EXPECT_GT(blue, 20);
}

TEST_F(HtmlViewerForms, SelectOpensItsPopupUnderTheControl) {
  Load(u"<html><body><form><select name=s><option>Apple</option><option>Banana</option>"
       u"<option>Berry</option></select></form></body></html>");
  THtmlViewerViewport* v = FViewer->Viewport();
  THtmlViewerFormControlSnapshot select;
  TPointF point;
  ASSERT_TRUE(v->TryGetFirstFormControl({hfckSelect}, select, point));
  ASSERT_TRUE(v->ActivateFormControlAt(point));
  EXPECT_TRUE(v->IsFormSelectPopupOpen(select.NodeId));
  ASSERT_NE(v->SelectPopup(), nullptr);
  EXPECT_TRUE(v->SelectPopup()->IsOpen());
  EXPECT_GE(v->SelectPopup()->Width(), 90);
  EXPECT_FLOAT_EQ(v->SelectPopup()->Height(), 3 * 25 + 2);
  // Below the control on the screen.
  EXPECT_GT(v->SelectPopup()->ScreenPosition().Y, v->Canvas()->LocalToScreen(point).Y);
  // Keys on the surface move the highlight; Return chooses and closes.
  uint16_t key = k::Down;
  char32_t ch = 0;
  v->SelectPopupSurface()->KeyDown(key, ch, 0);
  key = k::Return;
  v->SelectPopupSurface()->KeyDown(key, ch, 0);
  EXPECT_FALSE(v->SelectPopup()->IsOpen());
  EXPECT_FALSE(v->IsFormSelectPopupOpen(0));
  ASSERT_TRUE(v->FormState().TryGetControl(select.NodeId, select));
  EXPECT_TRUE(select.Options[1].Selected);
  // A new document closes an open list.
  ASSERT_TRUE(v->ActivateFormControlAt(point));
  EXPECT_TRUE(v->SelectPopup()->IsOpen());
  Load(u"<p>neu</p>");
  EXPECT_FALSE(v->SelectPopup()->IsOpen());
  EXPECT_EQ(v->Forms().ActiveFormControlNodeId(), 0u);
}

// A size change of the viewport closes an open list (it would stand beside its field); the
// field keeps its value and focus.
TEST_F(HtmlViewerForms, ResizingClosesAnOpenSelectList) {
  Load(u"<html><body><form><select name=s><option>Apple</option><option>Banana</option></select></form></body></html>");
  THtmlViewerViewport* v = FViewer->Viewport();
  THtmlViewerFormControlSnapshot select;
  TPointF point;
  ASSERT_TRUE(v->TryGetFirstFormControl({hfckSelect}, select, point));
  ASSERT_TRUE(v->ActivateFormControlAt(point));
  ASSERT_TRUE(v->SelectPopup()->IsOpen());
  FViewer->SetWidth(FViewer->Width() - 40);
  EXPECT_FALSE(v->SelectPopup()->IsOpen());
  EXPECT_FALSE(v->IsFormSelectPopupOpen(select.NodeId));
  EXPECT_EQ(v->Forms().ActiveFormControlNodeId(), select.NodeId);
}

TEST_F(HtmlViewerForms, LinksAndFragments) {
  std::u16string html = u"<html><body><p><a href=\"https://a.example/x\" download=\"x.pdf\">Link</a></p>";
  for (int i = 0; i < 30; ++i) html += u"<p>Absatz</p>";
  html += u"<h2 id=\"ziel\">Ziel</h2>";
  for (int i = 0; i < 30; ++i) html += u"<p>Absatz</p>";
  html += u"</body></html>";
  Load(html);
  THtmlViewerLinkActivation link;
  TPointF point;
  ASSERT_TRUE(FViewer->TryGetFirstLinkActivation(link, point));
  EXPECT_EQ(link.Href, u"https://a.example/x");
  EXPECT_TRUE(link.HasDownloadAttribute);
  EXPECT_EQ(link.SuggestedFileName, u"x.pdf");
  THtmlViewerLinkActivation again;
  ASSERT_TRUE(FViewer->TryGetLinkActivationAt(point, again));
  EXPECT_EQ(again.Href, link.Href);
  ASSERT_TRUE(FViewer->ScrollToHtmlFragment(u"#ziel"));
  EXPECT_GT(FViewer->Viewport()->ViewportPositionY(), 300);
  EXPECT_TRUE(FViewer->ScrollToHtmlFragment(u"#top"));
  EXPECT_EQ(FViewer->Viewport()->ViewportPositionY(), 0);
}

}  // namespace uHtmlViewerForms_test
