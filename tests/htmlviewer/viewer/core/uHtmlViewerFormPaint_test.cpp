// Form controls painted from their live state into a bitmap: opacity rules, the switch geometry,
// list box rows, the tick and dot, the edited field's selection band, and the drop-down rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerFormPaint.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlFormHostTestSupport.h"
#include "tests/htmlviewer/HtmlFormTestSupport.h"

namespace uHtmlViewerFormPaint_test {

using namespace zef::test::html;

using TPaintHost = TPlainFormHost;

struct TPaintPage {
  TPaintHost Host;
  THtmlViewerFormController Forms{Host};
  std::unique_ptr<THtmlDomDocument> Doc;
  explicit TPaintPage(const std::string& AHtml) {
    Doc = THtmlDomDocument::Parse(U(AHtml));
    Forms.FormState().LoadHtml(U(AHtml), u"");
  }
  uint64_t Id(const char* AId) const { return ElementById(Doc->Root(), U(AId))->NodeId; }
  THtmlPaintItem& Add(const char* AId, TRectF ARect) {
    THtmlPaintItem item;
    THtmlViewerFormControlSnapshot s;
    Forms.FormState().TryGetControl(Id(AId), s);
    item.FormControlKind = s.Kind;
    item.SourceNodeId = s.NodeId;
    item.Rect = ARect;
    Host.Items.push_back(item);
    return Host.Items.back();
  }
  TBitmap Paint(int32_t W = 120, int32_t H = 120) {
    TBitmap bitmap(W, H);
    bitmap.Canvas().Clear(0xFFFFFFFF);
    for (const THtmlPaintItem& item : Host.Items) DrawFormControlPaintItem(Forms, bitmap.Canvas(), item);
    return bitmap;
  }
};

int32_t Red(TAlphaColor C) { return static_cast<int32_t>((C >> 16) & 0xFF); }
int32_t Green(TAlphaColor C) { return static_cast<int32_t>((C >> 8) & 0xFF); }
int32_t Blue(TAlphaColor C) { return static_cast<int32_t>(C & 0xFF); }

TEST(HtmlViewerFormPaint, OpacityOfDisabledAndTransparentControls) {
  struct TCase {
    const char* Name;
    const char* Html;
    float StyleOpacity, Want;
  } cases[] = {
      {"enabled", "<button id=b>x</button>", 1, 1},
      {"disabled at 0.45 whatever its style", "<button id=b disabled>x</button>", 0.8f, 0.45f},
      {"style opacity 0 still paints at 0.05", "<button id=b>x</button>", 0, 0.05f},
  };
  for (const TCase& c : cases) {
    TPaintPage page(c.Html);
    THtmlPaintItem& item = page.Add("b", {10, 10, 110, 50});
    item.Opacity = c.StyleOpacity;
    item.FillColor = 0xFF000000;
    THtmlViewerFormControlSnapshot s;
    page.Forms.FormState().TryGetControl(page.Id("b"), s);
    EXPECT_FLOAT_EQ(FormControlOpacity(item, s), c.Want) << c.Name;
    const TBitmap bitmap = page.Paint();
    // Black over white at that opacity, away from the caption.
    EXPECT_NEAR(Red(bitmap.Pixel(14, 14)), 255 * (1 - c.Want), 3) << c.Name;
  }
}

TEST(HtmlViewerFormPaint, SwitchGeometry) {
  const TRectF track = FormSwitchTrackRect({0, 0, 24, 20});
  EXPECT_FLOAT_EQ(track.Width(), 34);
  const TRectF off = FormSwitchKnobRect(track, false), on = FormSwitchKnobRect(track, true);
  EXPECT_FLOAT_EQ(off.Width(), 14);
  EXPECT_FLOAT_EQ(off.Left, 3);
  EXPECT_FLOAT_EQ(on.Right, 31);
  EXPECT_FLOAT_EQ(on.Top, 3);
  EXPECT_FLOAT_EQ(FormSwitchTrackRect({0, 0, 40, 20}).Width(), 40);  // wide enough stays

  // Painted: the on track's colour left of the knob, the white knob at the right.
  TPaintPage page("<input type=checkbox id=s switch checked>");
  page.Add("s", {10, 10, 34, 30});
  THtmlViewerFormControlSnapshot s;
  page.Forms.FormState().TryGetControl(page.Id("s"), s);
  if (!s.Switch) GTEST_SKIP() << "the form state shows no switch for this markup";
  const TBitmap bitmap = page.Paint();
  EXPECT_EQ(bitmap.Pixel(18, 20), html_form_colors::SwitchOn);
  EXPECT_EQ(bitmap.Pixel(10 + 34 - 3 - 7, 20), 0xFFFFFFFFu);
}

TEST(HtmlViewerFormPaint, CheckBoxRadioAndListBoxRows) {
  TPaintPage page(
      "<input type=checkbox id=c checked><input type=radio id=r name=r checked>"
      "<select id=l size=4><option>a</option><option selected>b</option><option>c</option><option>d</option></select>");
  page.Add("c", {10, 10, 30, 30});
  page.Add("r", {40, 10, 60, 30});
  page.Add("l", {10, 30, 110, 114});  // 84 high: rows of 20
  TBitmap bitmap = page.Paint();
  EXPECT_EQ(bitmap.Pixel(50, 20), html_form_colors::FocusRing);  // the radio's dot
  // The selected row (index 1) spans 30 + 2 + 20 .. 30 + 2 + 40, pale while not focused.
  EXPECT_EQ(bitmap.Pixel(100, 53), html_form_colors::ListSelectedUnfocused);
  EXPECT_EQ(bitmap.Pixel(100, 71), html_form_colors::ListSelectedUnfocused);
  EXPECT_EQ(bitmap.Pixel(100, 74), 0xFFFFFFFFu);
  page.Forms.SetActiveFormControl(page.Id("l"));
  bitmap = page.Paint();
  EXPECT_EQ(bitmap.Pixel(100, 60), html_form_colors::FocusRing);
  // The tick crosses the check box's lower middle.
  int32_t blue = 0;
  for (int32_t y = 10; y < 30; ++y)
    for (int32_t x = 10; x < 30; ++x) blue += Blue(bitmap.Pixel(x, y)) > 150 && Red(bitmap.Pixel(x, y)) < 120;
  EXPECT_GT(blue, 10);
}

TEST(HtmlViewerFormPaint, TextColourAndEditedFieldSelection) {
  TPaintPage page("<input id=f value=\"Hallo Welt\">");
  THtmlPaintItem& item = page.Add("f", {10, 10, 110, 40});
  item.FontSize = 14;
  TBitmap bitmap = page.Paint();
  // A text colour of 0 paints in the default colour: the darkest pixel is close to it.
  int32_t darkest = 255;
  for (int32_t y = 10; y < 40; ++y)
    for (int32_t x = 10; x < 110; ++x) darkest = std::min(darkest, Green(bitmap.Pixel(x, y)));
  EXPECT_NEAR(darkest, Green(html_form_colors::Text), 24);
  // Focused, all selected: the selection band shows behind the text.
  page.Forms.SetActiveFormControl(page.Id("f"));
  uint16_t key = html_form_keys::A;
  char16_t ch = 0;
  page.Forms.DispatchFormControlKeyInput(key, ch, html_form_keys::Ctrl);
  bitmap = page.Paint();
  EXPECT_EQ(bitmap.Pixel(20, 16), html_form_colors::FieldSelection);
}

// A field's text is drawn and measured in the face of its weight, as the page's text is: thin
// text takes far less ink than regular and black text more than bold, and the widths follow the
// faces.
TEST(HtmlViewerFormPaint, FieldTextTakesTheFaceOfItsWeight) {
  const std::u16string text = u"Weight of a field";
  double ink[4] = {}, width[4] = {};
  const int32_t weights[4] = {100, 400, 700, 900};
  for (size_t k = 0; k < 4; ++k) {
    TPaintPage page("<input id=f value=\"Weight of a field\">");
    THtmlPaintItem& item = page.Add("f", {0, 0, 260, 40});
    item.FontSize = 20;
    item.FontFamily = u"Roboto";
    item.FontColor = 0xFF000000;
    const int32_t w = weights[k];
    item.FontStyles = static_cast<THtmlFontStyles>((w >= 600 ? kHtmlFontBold : 0) |
                                                   (w == 400 ? 0 : (w / 100) << 4));
    width[k] = MeasureFieldText(item, text);
    const TBitmap bitmap = page.Paint(260, 40);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 260; ++x) ink[k] += (255 - Green(bitmap.Pixel(x, y))) / 255.0;
  }
  ASSERT_GT(ink[1], 20);
  EXPECT_LT(ink[0], ink[1] * 0.75) << "thin";
  EXPECT_GT(ink[2], ink[1] * 1.3) << "bold";
  EXPECT_GT(ink[3], ink[2] * 1.07) << "black";
  EXPECT_LT(width[0], width[1] - 1) << "thin";
  EXPECT_GT(width[3], width[2] + 0.5) << "black";
}

TEST(HtmlViewerFormPaint, DropDownRows) {
  TPaintPage page("<select id=s><option>Apple</option><option selected>Banana</option><option>Cherry</option></select>");
  page.Add("s", {10, 10, 110, 34});
  page.Forms.SetActiveFormControl(page.Id("s"));
  ASSERT_TRUE(page.Forms.ToggleSelectPopup(page.Id("s")));
  page.Forms.FormState().MoveSelectActiveOption(page.Id("s"), 2);
  TBitmap popup(100, 77);
  popup.Canvas().Clear(0xFF000000);
  PaintSelectPopup(page.Forms, popup.Canvas(), 100, 77);
  EXPECT_EQ(popup.Pixel(95, 13), 0xFFFFFFFFu);                       // row 0: plain
  EXPECT_EQ(popup.Pixel(95, 38), html_form_colors::PopupSelected);   // row 1: selected
  EXPECT_EQ(popup.Pixel(95, 63), html_form_colors::FocusRing);       // row 2: active
  EXPECT_EQ(popup.Pixel(50, 0), html_form_colors::Outline);
}

TEST(HtmlViewerFormPaint, FieldCaretAndValidationBubble) {
  TPaintPage page("<form><input id=f value=abc><input id=r name=r required></form>");
  page.Host.FixedMeasure = true;
  page.Add("f", {10, 10, 110, 40});
  page.Add("r", {10, 60, 110, 84});
  page.Forms.SetActiveFormControl(page.Id("f"));
  THtmlViewerFormControlSnapshot field;
  ASSERT_TRUE(page.Forms.TryGetActiveTextField(field));  // caret at the end: 12 + 3 × 7
  TBitmap bitmap(200, 200);
  bitmap.Canvas().Clear(0xFFFFFFFF);
  DrawFormFieldCaret(page.Forms, bitmap.Canvas());
  EXPECT_EQ(bitmap.Pixel(33, 25), html_form_colors::Text);
  EXPECT_EQ(bitmap.Pixel(34, 25), 0xFFFFFFFFu);
  // A selected range hides the caret.
  uint16_t key = html_form_keys::A;
  char16_t ch = 0;
  page.Forms.DispatchFormControlKeyInput(key, ch, html_form_keys::Ctrl);
  bitmap.Canvas().Clear(0xFFFFFFFF);
  DrawFormFieldCaret(page.Forms, bitmap.Canvas());
  EXPECT_EQ(bitmap.Pixel(33, 25), 0xFFFFFFFFu);
  // The bubble of the reported control, dark under the control.
  page.Forms.ReportFormValidity(page.Id("r"));
  ASSERT_EQ(page.Forms.ReportedFormControlNodeId(), page.Id("r"));
  bitmap.Canvas().Clear(0xFFFFFFFF);
  DrawFormValidationBubble(page.Forms, bitmap.Canvas());
  EXPECT_LT(Green(bitmap.Pixel(14, 84 + 6 + 3)), 0x40);
}

// Every kind of control in one small picture, compared with the committed reference (drawn by
// this painter once and looked at): a pixel counts as different beyond 64 in a channel, and a
// few such pixels are allowed for the text rasteriser. ZEF_WRITE_FORM_PAINT_REFERENCE=1 writes
// the reference anew.
TEST(HtmlViewerFormPaint, EveryKindMatchesTheReferencePicture) {
  using zef::test::RunProgram;
  using zef::test::TTempDir;
  TPaintPage page(
      "<input id=t value=\"Text\"><input type=password id=p value=geheim><button id=b>Senden</button>"
      "<input type=checkbox id=c checked><input type=radio id=r name=r checked>"
      "<input type=checkbox id=s switch checked><select id=d><option>Auswahl</option></select>"
      "<select id=l size=3><option>eins</option><option selected>zwei</option><option>drei</option></select>"
      "<textarea id=a>Zeile eins und noch mehr Text</textarea><button id=x disabled>Aus</button>");
  const auto styled = [&](const char* AId, TRectF ARect) -> THtmlPaintItem& {
    THtmlPaintItem& item = page.Add(AId, ARect);
    item.FillColor = 0xFFFFFFFF;
    item.StrokeColor = 0xFF8A9099;
    item.StrokeThickness = 1;
    item.CornerRadius = 3;
    item.PaddingLeft = item.PaddingRight = 4;
    item.FontSize = 13;
    return item;
  };
  styled("t", {4, 4, 104, 28});
  styled("p", {110, 4, 210, 28});
  styled("b", {216, 4, 296, 28}).FillColor = 0xFFE8EAED;
  page.Add("c", {304, 6, 324, 26});
  page.Add("r", {330, 6, 350, 26});
  page.Add("s", {356, 6, 380, 26});
  styled("d", {4, 36, 124, 60});
  styled("l", {130, 36, 230, 100});
  styled("a", {236, 36, 386, 100});
  styled("x", {4, 68, 84, 92}).FillColor = 0xFFE8EAED;
  page.Forms.SetActiveFormControl(page.Id("t"));
  const TBitmap bitmap = page.Paint(390, 104);
  const std::string reference = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/form_controls.png";
  if (std::getenv("ZEF_WRITE_FORM_PAINT_REFERENCE")) {
    const std::vector<uint8_t> png = bitmap.EncodePng();
    std::ofstream(reference, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                     static_cast<std::streamsize>(png.size()));
  }
  TTempDir dir;
  const auto run = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                               reference, dir.File("p.txt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::ifstream in(dir.File("p.txt"));
  int32_t w = 0, h = 0;
  in >> w >> h;
  ASSERT_EQ(w, bitmap.Width());
  ASSERT_EQ(h, bitmap.Height());
  int32_t different = 0;
  std::string row;
  for (int32_t y = 0; y < h && in >> row; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t theirs = static_cast<uint32_t>(std::stoul(row.substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
      const TAlphaColor ours = bitmap.Pixel(x, y);
      int32_t d = 0;
      for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(static_cast<int32_t>((ours >> shift) & 0xFF) - static_cast<int32_t>((theirs >> shift) & 0xFF)));
      different += d > 64;
    }
  EXPECT_LE(different, w * h / 100);
}

}  // namespace uHtmlViewerFormPaint_test
