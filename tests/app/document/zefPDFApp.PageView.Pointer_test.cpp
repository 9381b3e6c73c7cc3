/*
 * Feeds scripted pointer and key input to the page view and checks what it reports through its
 * callbacks: tool gestures, moved and resized annotations, field values and links. Most tests
 * build a TToolView, which loads a small PDF from memory, turns PDF points into view positions and
 * plays a press, the moves and a release. Reports are collected in lists that grow through a test,
 * so many expected counts and indexes depend on the steps before them. One test calls the hit-test
 * and resize functions without a view, and the last compares a screenshot with a stored picture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace {

using zef::test::ToBytes;

// A letter page with two lines of text, at zoom 1 in a window of 900 x 700.
struct TToolView {
  std::unique_ptr<TForm> Form;
  TzpPageView* View = nullptr;
  TzpDocument Doc;
  // In the order reported. Drag never clears it, so a test either clears it or counts on from the
  // earlier gestures.
  std::vector<TzpToolGesture> Gestures;

  // APrepare changes the PDF before it is saved and loaded into Doc, so the view meets added
  // fields and links as part of the file.
  explicit TToolView(const std::function<void(TpdfDocument*)>& APrepare = nullptr) {
    View = zef::test::NewPageViewForm(Form);
    auto pdf = TpdfDocument::LoadFromBytes(ToBytes(zef::test::LetterPagePdf(
                                               "BT /F1 12 Tf 72 700 Td (Erste Zeile hier) Tj ET "
                                               "BT /F1 12 Tf 72 680 Td (Zweite Zeile dort) Tj ET")),
                                           "");
    if (APrepare) APrepare(pdf.get());
    Doc.LoadPdf("t.pdf", pdf->SaveToBytes(), "");
    View->SetDocument(&Doc);
    View->SetZoom(1);
    // The handler keeps the address of this fixture, so a TToolView must stay where it was built.
    View->OnGesture = [this](TzpPageView*, const TzpToolGesture& G) { Gestures.push_back(G); };
  }
  // Takes points of the first page, with Y growing upwards, and gives view pixels, with Y growing
  // downwards.
  TPointF At(double X, double Y) { return View->PdfToView(0, {X, Y}); }
  // Press at A, move to each point, release at the last.
  void Drag(int32_t APress, const std::vector<TPointF>& APath, int32_t AMove = 1) {
    // In these tests 0 is a press, 1 a move and 2 a release; 3 and 4 are the press and the move
    // with Ctrl held. The path must hold at least one point.
    View->TestPointer(APress, APath.front().X, APath.front().Y);
    // Starts at the second point, so a path of one point is a plain click without any move.
    for (size_t i = 1; i < APath.size(); ++i) View->TestPointer(AMove, APath[i].X, APath[i].Y);
    View->TestPointer(2, APath.back().X, APath.back().Y);
  }
};

TEST(PageViewTools, GesturesOfThePointerScripts) {
  TToolView f;
  TzpPageView* v = f.View;
  const TPointF p = f.At(100, 700);
  struct TCase {
    const char* Name;
    TzpTool Tool;
    std::vector<TPointF> Path;
    size_t Gestures;  // reported
  };
  // Note and free text answer to a click, while line and ink need a movement. For the rectangle, 3
  // pixels both ways are too few, but 4 in one direction are enough. The last path is given in
  // view pixels, because its press has to miss the page.
  const std::vector<TCase> cases = {
      {"note click", ztNote, {p}, 1},
      {"free text click", ztFreeText, {p}, 1},
      {"3 x 3 rectangle", ztRect, {p, {p.X + 3, p.Y + 3}}, 0},
      {"4 x 1 rectangle", ztRect, {p, {p.X + 4, p.Y + 1}}, 1},
      {"line click", ztLine, {p}, 0},
      {"ink dot", ztInk, {p}, 0},
      {"press outside the page", ztRect, {{2, 2}, {60, 60}}, 0},
  };
  for (const TCase& c : cases) {
    f.Gestures.clear();
    v->SetTool(c.Tool);
    f.Drag(0, c.Path);
    ASSERT_EQ(f.Gestures.size(), c.Gestures) << c.Name;
  }
  // Cleared once more, so that the indexes 0, 1 and 2 below stand for the next three gestures.
  f.Gestures.clear();
  v->SetTool(ztNote);
  f.Drag(0, {p});
  // A reference into the list, which may move its elements when the next gesture is added, so it
  // is read only before the next Drag.
  const TzpToolGesture& note = f.Gestures.at(0);
  EXPECT_EQ(note.Tool, ztNote);
  EXPECT_EQ(note.FromPt.X, note.ToPt.X);
  EXPECT_EQ(note.FromPt.Y, note.ToPt.Y);
  EXPECT_EQ(note.Rect.Width(), 0);
  EXPECT_EQ(note.Rect.Height(), 0);
  EXPECT_NEAR(note.FromPt.X, 100, 0.5);

  v->SetTool(ztFreeText);
  f.Drag(0, {p});
  // A click gives a box of fixed size with its top left corner at the pointer: from 100, 700 it
  // runs 220 points to the right and 30 down, to 320 and 670.
  const TzpToolGesture& text = f.Gestures.at(1);
  EXPECT_NEAR(text.Rect.Left, 100, 0.5);
  EXPECT_NEAR(text.Rect.Bottom, 670, 0.5);
  EXPECT_NEAR(text.Rect.Right, 320, 0.5);
  EXPECT_NEAR(text.Rect.Top, 700, 0.5);
  EXPECT_DOUBLE_EQ(text.Rect.Width(), 220);

  // A drag leaving the page stays on it.
  v->SetTool(ztRect);
  f.Drag(0, {f.At(500, 100), f.At(700, -100), f.At(800, -300)});
  const TzpToolGesture& r = f.Gestures.at(2);
  // The page is 612 points wide and its lower edge is 0, while the pointer went to 800 and -300.
  // The hundredth allows for rounding.
  EXPECT_GE(r.Rect.Bottom, -0.01);
  EXPECT_LE(r.Rect.Right, 612.01);
  EXPECT_NEAR(r.Rect.Left, 500, 0.5);
}

TEST(PageViewTools, StrokesHighlightsAndPanning) {
  TToolView f;
  TzpPageView* v = f.View;
  v->SetTool(ztInk);
  f.Drag(0, {f.At(100, 600), f.At(120, 610), f.At(140, 630), f.At(160, 600)});
  ASSERT_EQ(f.Gestures.size(), 1u);
  ASSERT_EQ(f.Gestures[0].Strokes.size(), 1u);
  // The press and three moves make four points; the release at the last position adds none.
  ASSERT_EQ(f.Gestures[0].Strokes[0].size(), 4u);
  EXPECT_NEAR(f.Gestures[0].Strokes[0][2].X, 140, 0.5);
  EXPECT_NEAR(f.Gestures[0].Strokes[0][2].Y, 630, 0.5);

  v->SetTool(ztHighlight);
  // Runs from the first line, with its baseline at 700, to the second at 680, hence one gesture
  // with two line boxes.
  f.Drag(0, {f.At(70, 704), f.At(200, 684)});
  ASSERT_EQ(f.Gestures.size(), 2u);
  EXPECT_EQ(f.Gestures[1].Lines.size(), 2u);
  EXPECT_EQ(f.Gestures[1].SelectedText.substr(0, 11), "Erste Zeile");
  // The marked text goes into the gesture and does not stay behind as a selection.
  EXPECT_FALSE(v->HasSelection());

  // Ctrl-drag pans whatever the tool and reports nothing.
  v->SetTool(ztRect);
  const float before = v->TestScrollOffset().Y;
  // The pointer moves up by 100 points and takes the page along, so the scroll offset grows.
  f.Drag(3, {f.At(300, 400), f.At(300, 500)}, 4);
  EXPECT_EQ(f.Gestures.size(), 2u);
  EXPECT_GT(v->TestScrollOffset().Y, before);
  EXPECT_EQ(v->Box()->Cursor(), crArrow);
  // With Ctrl panning off, the same press and move codes work the rectangle tool again and report
  // a third gesture.
  v->SetCtrlPans(false);
  f.Drag(3, {f.At(300, 400), f.At(350, 450)}, 4);
  EXPECT_EQ(f.Gestures.size(), 3u);
}

TEST(PageViewTools, HitTestsAndHandles) {
  auto annot = [](TpdfAnnotKind K, const char* S, double L, double B, double R, double T, int32_t N) {
    TpdfAnnotation a;
    a.Kind = K;
    a.Subtype = S;
    a.Rect = TpdfRect::Create(L, B, R, T);
    a.Num = N;
    return a;
  };
  // The square and the circle overlap between 150 and 200. The widget and the popup are there to
  // be passed over, although points inside them are tried.
  const std::vector<TpdfAnnotation> list = {annot(akSquare, "Square", 100, 100, 200, 200, 1),
                                            annot(akCircle, "Circle", 150, 150, 250, 250, 2),
                                            annot(akWidget, "Widget", 0, 0, 50, 50, 3),
                                            annot(akPopup, "Popup", 300, 300, 400, 400, 4)};
  struct TCase {
    TpdfPoint P;
    int32_t Index;
  };
  // Where two overlap, the later in the list wins: 160, 160 gives index 1. The edge has a small
  // margin: 98.5 is 1.5 points left of the square and hits, 97.9 is 2.1 points away and misses.
  for (const TCase& c : {TCase{{160, 160}, 1}, TCase{{120, 120}, 0}, TCase{{98.5, 120}, 0}, TCase{{97.9, 120}, -1},
                         TCase{{10, 10}, -1}, TCase{{350, 350}, -1}})
    EXPECT_EQ(ZpAnnotIndexAt(list, c.P), c.Index) << c.P.X << "," << c.P.Y;

  // Left, top, right and bottom in pixels with Y growing downwards: 100 wide and 50 high.
  const TRectF o{100, 100, 200, 150};
  // The handles used here count clockwise: 0 is the top left corner, 3 the right side, 4 the
  // bottom right corner and 5 the bottom side. A point 3 pixels off still hits, and the middle
  // gives -1.
  EXPECT_EQ(ZpHandleAt(o, {97, 97}), 0);
  EXPECT_EQ(ZpHandleAt(o, {150, 153}), 5);
  EXPECT_EQ(ZpHandleAt(o, {150, 125}), -1);
  // The top-left handle dragged past the opposite corner stops 8 pixels before it.
  const TRectF past = ZpResizeRect(o, 0, 300, 300, false);
  // 200 - 8 = 192, and 150 - 8 = 142 for the top. The opposite corner stays fixed, so the
  // rectangle can't turn over.
  EXPECT_FLOAT_EQ(past.Left, 192);
  EXPECT_FLOAT_EQ(past.Top, 142);
  // Shift keeps the ratio 2:1.
  const TRectF kept = ZpResizeRect(o, 4, 60, 10, true);
  // The drag alone would give 160 x 60, which is 1.6 times the width and 1.2 times the height. The
  // smaller factor is used for both, giving 120 x 60.
  EXPECT_FLOAT_EQ(kept.Width() / kept.Height(), 2);
  EXPECT_FLOAT_EQ(kept.Right, 220);
  EXPECT_FLOAT_EQ(kept.Bottom, 160);
  // A side handle moves only its own side, even with Shift: the right edge goes from 200 to 230,
  // and the 80 downwards are ignored.
  const TRectF edge = ZpResizeRect(o, 3, 30, 80, true);
  EXPECT_FLOAT_EQ(edge.Right, 230);
  EXPECT_FLOAT_EQ(edge.Bottom, 150);
}

TEST(PageViewTools, SelectMoveAndResizeAnnotations) {
  TToolView f;
  TzpPageView* v = f.View;
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  const int32_t first = ZpAddShape(f.Doc, 0, TpdfRect::Create(100, 100, 200, 200), false, style);
  const int32_t second = ZpAddShape(f.Doc, 0, TpdfRect::Create(150, 150, 250, 250), false, style);
  const int32_t note = ZpAddNote(f.Doc, 0, {400, 400}, "n", style);
  // The annotations were added to Doc directly, so the view has to be told before it is asked for
  // them.
  v->DocumentChanged();
  std::vector<std::string> events;
  // Shared by two handlers: after a move they hold the distance, after a resize the left and top
  // of the new rectangle.
  double x = 0, y = 0;
  v->OnAnnotMove = [&](TzpPageView*, int32_t P, int32_t N, double DX, double DY) {
    events.push_back("move " + std::to_string(P) + " " + std::to_string(N));
    x = DX;
    y = DY;
  };
  v->OnAnnotResize = [&](TzpPageView*, int32_t, int32_t N, const TpdfRect& R) {
    events.push_back("resize " + std::to_string(N));
    x = R.Left;
    y = R.Top;
  };
  v->OnAnnotEdit = [&](TzpPageView*, int32_t, int32_t N) { events.push_back("edit " + std::to_string(N)); };

  // The later of two overlapping annotations is hit.
  const TPointF c = f.At(170, 170);
  // Point 170, 170 lies in both shapes. The press selects one even though the movement is too
  // short to count as a drag.
  f.Drag(0, {c, {c.X + 2, c.Y}});
  EXPECT_EQ(v->SelectedAnnotNum(), second);
  EXPECT_TRUE(events.empty());  // 2 pixels move nothing
  EXPECT_FALSE(v->DragImageActive());
  f.Drag(0, {c, {c.X + 3, c.Y}});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "move 0 " + std::to_string(second));
  // Zoom 1 shows 72 points as 96 pixels, so 3 pixels are 3 x 0.75 = 2.25 points. The handler gets
  // points, not pixels.
  EXPECT_NEAR(x, 2.25, 0.01);  // 3 pixels at zoom 1
  EXPECT_NEAR(y, 0, 0.01);
  v->TestDoubleClick();
  EXPECT_EQ(events.back(), "edit " + std::to_string(second));

  // 1.5 points outside the first one's lower left corner still hits it.
  f.Drag(0, {f.At(98.5, 101)});
  EXPECT_EQ(v->SelectedAnnotNum(), first);
  // Its top-left handle dragged far past the bottom-right corner stops 8 pixels before it.
  const TPointF tl = f.At(100, 200);
  // Relies on the first shape being selected by the step above, since the handles belong to the
  // selected annotation. The press is 3 pixels outside the corner and still catches the handle.
  f.Drag(0, {{tl.X - 3, tl.Y - 3}, {tl.X + 500, tl.Y + 500}});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], "resize " + std::to_string(first));
  // The 8 pixels are 6 points at this zoom: 200 - 6 = 194 for the left side and 100 + 6 = 106 for
  // the top.
  EXPECT_NEAR(x, 194, 0.01);
  EXPECT_NEAR(y, 106, 0.01);

  // A note moves but shows no handles.
  f.Drag(0, {f.At(405, 395)});
  EXPECT_EQ(v->SelectedAnnotNum(), note);
  v->ClearAnnotSelection();
  EXPECT_EQ(v->SelectedAnnotNum(), -1);
}

TEST(PageViewTools, FieldsLinksAndEditor) {
  TToolView f([](TpdfDocument* pdf) {
    TpdfNewField name = TpdfNewField::Create(ftText, "name", 0, TpdfRect::Create(100, 500, 250, 520));
    name.Value = "alt";
    PdfAddField(pdf, name);
    PdfAddField(pdf, TpdfNewField::Create(ftCheckBox, "ok", 0, TpdfRect::Create(100, 450, 115, 465)));
    PdfAddField(pdf, TpdfNewField::Create(ftRadio, "r", 0, TpdfRect::Create(100, 400, 115, 415)));
    // A second button with the same name joins the field "r"; pressing it reports the value "2"
    // below.
    PdfAddField(pdf, TpdfNewField::Create(ftRadio, "r", 0, TpdfRect::Create(130, 400, 145, 415)));
    TpdfNewField locked = TpdfNewField::Create(ftText, "fest", 0, TpdfRect::Create(100, 300, 250, 320));
    locked.ReadOnly = true;
    PdfAddField(pdf, locked);
    TpdfAnnotator a(pdf, nullptr);
    a.AddLink(0, TpdfRect::Create(300, 600, 400, 620), "https://example.org/");
    a.Finish();
  });
  TzpPageView* v = f.View;
  std::vector<std::string> events;
  // T marks a press on a check box or radio button. A text value is reported without it.
  v->OnField = [&](TzpPageView*, const std::string& N, const std::string& V, bool T) {
    events.push_back(N + "=" + V + (T ? " toggle" : ""));
  };
  v->OnLink = [&](TzpPageView*, const TpdfDestination&, const std::string& U) { events.push_back("link " + U); };

  f.Drag(0, {f.At(105, 455)});
  f.Drag(0, {f.At(135, 405)});
  f.Drag(0, {f.At(350, 610)});
  ASSERT_EQ(events.size(), 3u);
  // The check box reports an empty value, so a handler has to go by the toggle flag.
  EXPECT_EQ(events[0], "ok= toggle");
  EXPECT_EQ(events[1], "r=2 toggle");
  EXPECT_EQ(events[2], "link https://example.org/");

  f.Drag(0, {f.At(150, 510)});
  ASSERT_NE(v->FieldEditor(), nullptr);
  EXPECT_TRUE(v->FieldEditor()->Visible());
  EXPECT_EQ(v->FieldEditor()->Text(), "alt");
  // The click places the caret (past the short value here) and selects nothing: a key typed
  // next corrects the value instead of replacing it.
  EXPECT_EQ(v->FieldEditor()->SelectedText(), "");
  // "alt" has three characters, so 3 is the end of the text.
  EXPECT_EQ(v->FieldEditor()->CaretPosition(), 3);
  // The field is 150 x 20 points, about 200 x 27 pixels, so both are lower bounds and not exact
  // sizes.
  EXPECT_GE(v->FieldEditor()->Width(), 40);
  EXPECT_GE(v->FieldEditor()->Height(), 20);
  // Return on the value as it was reports nothing: the document stays unchanged.
  v->FieldEditorKey(vk::Return);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_FALSE(v->FieldEditor()->Visible());
  // One point inside the left edge, before the first letter, so the caret goes to 0.
  f.Drag(0, {f.At(101, 510)});
  EXPECT_EQ(v->FieldEditor()->CaretPosition(), 0);
  v->FieldEditor()->SetText("neu");
  v->FieldEditorKey(vk::Return);
  EXPECT_EQ(events.back(), "name=neu");
  EXPECT_FALSE(v->FieldEditor()->Visible());
  // The focus going to another control keeps the typed text, as Return does; another window
  // coming to the front does not end the editing.
  f.Drag(0, {f.At(150, 510)});
  v->FieldEditor()->SetText("fokus");
  const auto focusOut = [&](Qt::FocusReason AReason) {
    // Sent straight to the Qt widget and handled before sendEvent returns, so the next line can
    // check the outcome without an event loop.
    QFocusEvent e(QEvent::FocusOut, AReason);
    QCoreApplication::sendEvent(v->FieldEditor()->Widget(), &e);
  };
  focusOut(Qt::ActiveWindowFocusReason);
  EXPECT_TRUE(v->FieldEditor()->Visible());
  focusOut(Qt::MouseFocusReason);
  EXPECT_EQ(events.back(), "name=fokus");
  EXPECT_FALSE(v->FieldEditor()->Visible());
  // The editor is already hidden, so another focus-out must not report the value again: three
  // presses, "neu" and "fokus" make five.
  focusOut(Qt::MouseFocusReason);
  EXPECT_EQ(events.size(), 5u) << "committed once";
  // Drops "name=fokus", which leaves four entries as the base for the checks below.
  events.pop_back();
  f.Drag(0, {f.At(150, 510)});
  v->FieldEditor()->SetText("weg");
  v->FieldEditorKey(vk::Escape);
  focusOut(Qt::MouseFocusReason);
  EXPECT_EQ(events.size(), 4u) << "Escape discards, and the focus-out after it commits nothing";
  // A read-only field is passed over: the press selects text instead.
  f.Drag(0, {f.At(150, 310)});
  EXPECT_EQ(events.size(), 4u);
  EXPECT_FALSE(v->FieldEditor()->Visible());
}

// Tab commits the value and opens the next writable text or combo field, Shift+Tab the one
// before, round from the last to the first: on a page in the order its annotations list the
// widgets, or by rows or columns where the page's tab order says so.
TEST(PageViewTools, TabWalksTheFieldsInTheirTabOrder) {
  struct TCase {
    const char* Name;
    int32_t Order;  // -1: none set; else a TpdfTabOrder
    std::vector<std::string> Forward;
  };
  // Each walk begins at "links" and ends there after going round. By rows the full order is oben,
  // links, rechts, unten, so "unten" is followed by "oben". By columns the left one comes first:
  // links, unten, then oben, rechts.
  const TCase cases[] = {
      {"annotation order", -1, {"links", "oben", "rechts", "unten", "links"}},
      {"rows", toRows, {"links", "rechts", "unten", "oben", "links"}},
      {"columns", toColumns, {"links", "unten", "oben", "rechts", "links"}},
  };
  for (const TCase& c : cases) {
    TToolView f([&](TpdfDocument* pdf) {
      // Added in this order; "fest" is read-only and the check box takes no editor.
      const auto text = [&](const char* N, double L, double B) {
        PdfAddField(pdf, TpdfNewField::Create(ftText, N, 0, TpdfRect::Create(L, B, L + 100, B + 20)));
      };
      text("oben", 300, 700);
      TpdfNewField locked = TpdfNewField::Create(ftText, "fest", 0, TpdfRect::Create(300, 650, 400, 670));
      locked.ReadOnly = true;
      PdfAddField(pdf, locked);
      PdfAddField(pdf, TpdfNewField::Create(ftCheckBox, "ok", 0, TpdfRect::Create(450, 600, 465, 615)));
      text("rechts", 300, 600);
      text("unten", 100, 500);
      text("links", 100, 600);
      if (c.Order >= 0) PdfSetTabOrder(pdf, static_cast<TpdfTabOrder>(c.Order));
    });
    TzpPageView* v = f.View;
    std::vector<std::string> reported;
    v->OnField = [&](TzpPageView*, const std::string& N, const std::string& V, bool) { reported.push_back(N + "=" + V); };
    f.Drag(0, {f.At(150, 610)});
    ASSERT_EQ(v->EditedField(), "links") << c.Name;
    std::vector<std::string> walked = {v->EditedField()};
    for (size_t i = 1; i < c.Forward.size(); ++i) {
      // The text has to differ from the old value, since an unchanged one might not be reported,
      // as Return showed in the test before.
      v->FieldEditor()->SetText("w" + std::to_string(i));
      v->FieldEditorKey(vk::Tab);
      walked.push_back(v->EditedField());
      EXPECT_TRUE(v->FieldEditor()->Visible()) << c.Name;
    }
    EXPECT_EQ(walked, c.Forward) << c.Name;
    // Each value was reported as Tab left its field.
    ASSERT_EQ(reported.size(), c.Forward.size() - 1) << c.Name;
    EXPECT_EQ(reported.front(), c.Forward[0] + "=w1") << c.Name;
    // With five names this is the fourth field with "w4", the last value typed.
    EXPECT_EQ(reported.back(), c.Forward[c.Forward.size() - 2] + "=w" + std::to_string(c.Forward.size() - 1)) << c.Name;
    v->FieldEditorKey(vk::Tab, ssShift);
    EXPECT_EQ(v->EditedField(), c.Forward[c.Forward.size() - 2]) << c.Name << ": Shift+Tab goes back";
    // Closes the editor without keeping anything before this round's view is destroyed.
    v->FieldEditorKey(vk::Escape);
  }
}

TEST(PageViewTools, SelectedAnnotationShowsItsHandles) {
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetClientWidth(320);
  form->SetClientHeight(300);
  // Handed to the form as its owner; the test itself never deletes it.
  auto* v = new TzpPageView(form.get());
  v->SetParent(form.get());
  v->SetAlign(TAlignLayout::Client);
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 200));
  TzpDocument doc;
  doc.LoadPdf("g.pdf", pdf->SaveToBytes(), "");
  TzpAnnotStyle style = TzpAnnotStyle::Default();
  style.Width = 3;
  ZpAddShape(doc, 0, TpdfRect::Create(40, 60, 140, 130), false, style);
  // Fixes the screen scale, so the picture does not depend on the display the test runs on.
  v->SetTestScreenScale(1);
  v->SetDocument(&doc);
  v->SetZoom(1);
  v->RenderVisibleNow();
  const TPointF c = v->PdfToView(0, {90, 95});
  // 90, 95 is the middle of the shape. Press and release at one spot select it without moving it.
  v->TestPointer(0, c.X, c.Y);
  v->TestPointer(2, c.X, c.Y);
  ASSERT_GE(v->SelectedAnnotNum(), 0);
  // An empty result means that the picture matches; any other text is shown when the test fails.
  EXPECT_EQ(zef::test::CompareWithReference(v->Box()->MakeScreenshot(), "pageview_annot_handles"), "");
}

}  // namespace
