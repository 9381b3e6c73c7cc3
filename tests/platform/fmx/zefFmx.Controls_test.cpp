#include "platform/fmx/zefFmx.Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace {

class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  std::vector<TComponent*> Removed;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    if (AOperation == opRemove) Removed.push_back(AComponent);
  }
};

TEST(FmxComponent, OwnershipFreeNotificationAndQueuedCalls) {
  TWatcher watcher(nullptr);
  auto* owner = new TComponent(nullptr);
  auto* a = new TComponent(owner);
  auto* b = new TComponent(owner);
  b->SetName("Knopf");
  EXPECT_EQ(owner->FindComponent("knopf"), b);
  a->FreeNotification(&watcher);
  int ran = 0;
  TThread::ForceQueue(a, [&] { ++ran; });
  TThread::ForceQueue(b, [&] { ++ran; });
  delete a;  // leaves the owner, tells the watcher, withdraws its queued call
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(watcher.Removed, std::vector<TComponent*>{a});
  Application().ProcessMessages();
  EXPECT_EQ(ran, 1);
  delete owner;  // frees b
  EXPECT_EQ(watcher.Removed.size(), 1u);
}

TEST(FmxComponent, WorkerCallsRunOnTheMainThread) {
  std::thread::id ranOn;
  std::thread worker([&] { TThread::Queue(nullptr, [&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  Application().ProcessMessages();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Synchronize waits for the main thread and carries an exception back.
  std::string caught;
  std::thread sync([&] {
    try {
      TThread::Synchronize(nullptr, [] { throw Exception("vom Hauptthread"); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
  });
  while (caught.empty()) Application().ProcessMessages();
  sync.join();
  EXPECT_EQ(caught, "vom Hauptthread");
}

TEST(FmxControl, ParentsChildOrderAndFreeing) {
  TLayout root(nullptr);
  auto* a = new TRectangle(nullptr);
  auto* b = new TRectangle(nullptr);
  a->SetParent(&root);
  b->SetParent(&root);
  EXPECT_EQ(root.IndexOfChild(b), 1);
  b->SendToBack();
  EXPECT_EQ(root.Children(0), b);
  a->SetParent(a);  // no cycles
  EXPECT_EQ(a->Parent(), &root);
  root.SetParent(a);
  EXPECT_EQ(root.Parent(), nullptr);
  delete b;
  EXPECT_EQ(root.ChildrenCount(), 1);
  // The root frees the rest with itself.
}

TEST(FmxControl, AlignmentWithMarginsAndPadding) {
  TLayout root(nullptr);
  root.SetSize(300, 200);
  root.SetPadding({10, 10, 10, 10});
  auto make = [&](TAlignLayout a, float w, float h, TBounds m = {}) {
    auto* c = new TRectangle(&root);
    c->SetSize(w, h);
    c->SetMargins(m);
    c->SetParent(&root);
    c->SetAlign(a);
    return c;
  };
  TControl* client = make(TAlignLayout::Client, 1, 1);
  TControl* top = make(TAlignLayout::Top, 1, 30, {5, 5, 5, 5});
  TControl* mostTop = make(TAlignLayout::MostTop, 1, 20);
  TControl* bottom = make(TAlignLayout::Bottom, 1, 20);
  TControl* left = make(TAlignLayout::Left, 50, 1);
  TControl* right = make(TAlignLayout::Right, 40, 1, {0, 0, 2, 0});
  TControl* contents = make(TAlignLayout::Contents, 1, 1);
  TControl* hidden = make(TAlignLayout::Top, 1, 99);
  hidden->SetVisible(false);
  auto rect = [](TControl* c) {
    return std::vector<float>{c->Left(), c->Top(), c->Width(), c->Height()};
  };
  EXPECT_EQ(rect(mostTop), (std::vector<float>{10, 10, 280, 20}));
  EXPECT_EQ(rect(top), (std::vector<float>{15, 35, 270, 30}));
  EXPECT_EQ(rect(bottom), (std::vector<float>{10, 170, 280, 20}));
  EXPECT_EQ(rect(left), (std::vector<float>{10, 70, 50, 100}));
  EXPECT_EQ(rect(right), (std::vector<float>{248, 70, 40, 100}));
  EXPECT_EQ(rect(client), (std::vector<float>{60, 70, 188, 100}));
  EXPECT_EQ(rect(contents), (std::vector<float>{0, 0, 300, 200}));
  // A new size places everything again.
  root.SetSize(400, 200);
  EXPECT_EQ(rect(client), (std::vector<float>{60, 70, 288, 100}));
  auto* center = make(TAlignLayout::Center, 20, 10);
  EXPECT_EQ(rect(center), (std::vector<float>{194, 115, 20, 10}));
}

TEST(FmxControl, ScaleReachesGeometryAndPainting) {
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  auto* box = new TLayout(&form);
  box->SetParent(&form);
  box->SetBounds(10, 10, 50, 30);
  box->SetScale({2, 2});
  auto* r = new TRectangle(&form);
  r->SetParent(box);
  r->SetBounds(5, 5, 10, 10);
  r->Fill.Color = 0xFFFF0000;
  r->Stroke.Kind = bkNone;
  EXPECT_EQ(box->Widget()->geometry(), QRect(10, 10, 100, 60));
  EXPECT_EQ(r->Widget()->geometry(), QRect(10, 10, 20, 20));
  const TRectF abs = r->AbsoluteRect();
  EXPECT_FLOAT_EQ(abs.Left, 20);
  EXPECT_FLOAT_EQ(abs.Right, 40);
  TBitmap shot = form.MakeScreenshot();
  EXPECT_EQ(shot.Pixel(21, 21), 0xFFFF0000u);
  EXPECT_EQ(shot.Pixel(38, 38), 0xFFFF0000u);
  EXPECT_NE(shot.Pixel(42, 30), 0xFFFF0000u);
  // Opacity multiplies down the tree; wrapped Qt controls take it as an effect.
  auto* button = new TButton(&form);
  button->SetParent(box);
  box->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(r->AbsoluteOpacity(), 0.5f);
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(button->Widget()->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
  EXPECT_EQ(r->Widget()->graphicsEffect(), nullptr);  // paints its own opacity
  box->SetOpacity(1);
  EXPECT_EQ(button->Widget()->graphicsEffect(), nullptr);
}

// The pointer goes to the topmost widget: bringing a control to the front or sending it back
// restacks its widget, so that overlapping controls get the clicks in their child order.
TEST(FmxControl, ChildOrderDecidesWhichOverlappingControlIsHit) {
  TForm form(nullptr);
  auto* a = new TRectangle(&form);
  auto* b = new TRectangle(&form);
  for (TControl* c : {static_cast<TControl*>(a), static_cast<TControl*>(b)}) {
    c->SetParent(&form);
    c->SetBounds(10, 10, 40, 40);
  }
  QWidget* client = form.Widget();
  EXPECT_EQ(client->childAt(20, 20), b->Widget());
  a->BringToFront();
  EXPECT_EQ(client->childAt(20, 20), a->Widget());
  a->SendToBack();
  EXPECT_EQ(client->childAt(20, 20), b->Widget());
}

namespace {
// Writes down the order of the mouse notifications.
class TOrderControl : public TControl {
 public:
  using TControl::TControl;
  std::string Log;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override {
    TControl::MouseDown(AButton, AShift, X, Y);
    Log += (AShift & ssDouble) ? "D" : "d";
  }
  void MouseClick(TMouseButton, TShiftState, float, float) override { Log += "c"; }
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override {
    TControl::MouseUp(AButton, AShift, X, Y);
    Log += "u";
  }
  void DblClick() override { Log += "2"; }
};
}  // namespace

// FireMonkey's order: the double click before the second press, the click before the release.
TEST(FmxControl, MouseNotificationOrder) {
  TOrderControl c(nullptr);
  c.SetBounds(0, 0, 40, 20);
  auto send = [&](QEvent::Type type) {
    const QPointF at(5, 5);
    QMouseEvent e(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(c.Widget(), &e);
  };
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease})
    send(t);
  EXPECT_EQ(c.Log, "dcu2Dcu");
}

TEST(FmxControl, MouseClicksAndHitTest) {
  TForm form(nullptr);
  auto* r = new TRectangle(&form);
  r->SetParent(&form);
  r->SetBounds(10, 10, 40, 20);
  r->SetScale({2, 2});
  std::vector<std::pair<float, float>> downs;
  int clicks = 0;
  r->OnMouseDown = [&](TControl*, TMouseButton, TShiftState, float x, float y) { downs.push_back({x, y}); };
  r->OnClick = [&](TControl*) { ++clicks; };
  auto send = [&](QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(r->Widget(), &e);
  };
  send(QEvent::MouseButtonPress, {30, 8});
  send(QEvent::MouseButtonRelease, {32, 10});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_FLOAT_EQ(downs[0].first, 15);  // local logical units: the scale is taken out
  EXPECT_FLOAT_EQ(downs[0].second, 4);
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress, {30, 8});
  send(QEvent::MouseButtonRelease, {200, 8});  // released outside: no click
  EXPECT_EQ(clicks, 1);
  r->SetHitTest(false);
  EXPECT_TRUE(r->Widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  EXPECT_TRUE(label->Widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(FmxControl, LabelMeasuresAsItPaints) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(60);
  form.Fill = {bkSolid, TAlphaColors::White};
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetPosition(10, 10);
  label->Font().Size = 20;
  label->SetText("Bitte warten …");
  label->SetAutoSize(true);
  const TSkTextMetrics m = SkMeasureText(label->Font().Spec(), "Bitte warten …");
  EXPECT_EQ(label->Width(), std::ceil(m.Width));
  EXPECT_GT(m.Width, 100);
  TBitmap shot = form.MakeScreenshot();
  int minX = 1000, maxX = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x)
      if ((shot.Pixel(x, y) & 0xFF) < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
  // The ink lies inside the measured box.
  EXPECT_GE(minX, 10);
  EXPECT_LE(maxX, 10 + static_cast<int>(label->Width()));
  EXPECT_GT(maxX, 10 + static_cast<int>(label->Width()) - 12);
}

TEST(FmxForm, EveryStandardControlMatchesReference) {
  TForm form(nullptr);
  form.SetClientWidth(360);
  form.SetClientHeight(300);
  form.Fill = {bkSolid, 0xFFF0F0F0};
  auto add = [&](TControl* c, float x, float y, float w, float h) {
    c->SetParent(&form);
    c->SetBounds(x, y, w, h);
    return c;
  };
  auto* button = new TButton(&form);
  button->SetText("OK");
  add(button, 10, 10, 80, 26);
  auto* edit = new TEdit(&form);
  edit->SetText("Eingabe");
  add(edit, 100, 10, 120, 26);
  auto* check = new TCheckBox(&form);
  check->SetText("Prüfen");
  check->SetIsChecked(true);
  add(check, 230, 10, 120, 22);
  auto* radio = new TRadioButton(&form);
  radio->SetText("Wahl");
  add(radio, 230, 40, 120, 22);
  auto* combo = new TComboBox(&form);
  combo->SetItems({"eins", "zwei"});
  combo->SetItemIndex(1);
  add(combo, 10, 46, 120, 26);
  auto* list = new TListBox(&form);
  list->SetItems({"Alpha", "Beta", "Gamma"});
  list->SetItemIndex(0);
  add(list, 10, 80, 120, 80);
  auto* memo = new TMemo(&form);
  memo->SetText("Zeile 1\nZeile 2");
  add(memo, 140, 80, 120, 80);
  auto* bar = new TProgressBar(&form);
  bar->SetValue(40);
  add(bar, 10, 170, 250, 16);
  auto* rect = new TRectangle(&form);
  rect->Fill.Color = 0xFF1264A3;
  rect->XRadius = rect->YRadius = 6;
  add(rect, 10, 200, 60, 40);
  auto* ellipse = new TEllipse(&form);
  ellipse->Fill.Color = 0xFFFFF2C8;
  add(ellipse, 80, 200, 60, 40);
  auto* line = new TLine(&form);
  line->LineType = TLineType::Top;
  line->Stroke.Color = 0xFF9A9A9A;
  add(line, 150, 220, 100, 1);
  auto* label = new TLabel(&form);
  label->SetText("Beschriftung");
  add(label, 10, 250, 150, 20);
  auto* text = new TText(&form);
  text->SetText("Freier Text");
  add(text, 160, 250, 150, 20);
  auto* scroll = new TScrollBox(&form);
  add(scroll, 270, 80, 80, 80);
  auto* big = new TRectangle(&form);
  big->SetParent(scroll);
  big->SetBounds(0, 0, 200, 200);
  EXPECT_EQ(scroll->ContentSize().X, 200);
  TBitmap shot = form.MakeScreenshot();
  ASSERT_EQ(shot.Width(), 360);
  const std::string diff = zef::test::CompareWithReference(shot, "standard-controls");
  EXPECT_EQ(diff, "");
  // Wrapped controls report the user's changes back.
  static_cast<QWidget*>(edit->Widget())->setProperty("text", "neu");
  EXPECT_EQ(edit->Text(), "neu");
}

TEST(FmxForm, ModalResultsCloseQueryAndKeys) {
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->ModalResult = mrOk;
  ok->Widget();  // made before Default is set, as the dialogs do
  ok->Default = true;
  auto* cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->ModalResult = mrCancel;
  cancel->Cancel = true;
  EXPECT_EQ(mrYes, 6);
  EXPECT_EQ(mrNo, 7);

  // The window shows which button Return presses, also when Default was set after the
  // button's widget was made.
  TThread::ForceQueue(nullptr, [&] {
    EXPECT_TRUE(qobject_cast<QPushButton*>(ok->Widget())->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(cancel->Widget())->isDefault());
    ok->Click();
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_FALSE(form.Visible());

  int asked = 0;
  form.OnCloseQuery = [&](TCommonCustomForm*, bool& canClose) { canClose = ++asked > 1; };
  TThread::ForceQueue(nullptr, [&] {
    form.KeyDown(vk::Escape, 0, 0);  // refused by the first question
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.KeyDown(vk::Escape, 0, 0);
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);

  // A key handler may swallow the key.
  form.OnCloseQuery = nullptr;
  form.OnKeyDown = [](TCommonCustomForm*, uint16_t& key, char32_t&, TShiftState) {
    if (key == vk::Return) key = 0;
  };
  TThread::ForceQueue(nullptr, [&] {
    form.KeyDown(vk::Return, 0, 0);
    EXPECT_TRUE(form.Visible());
    form.SetModalResult(mrYes);
  });
  EXPECT_EQ(form.ShowModal(), mrYes);
}

TEST(FmxForm, CloseWithFreeFreesLater) {
  TWatcher watcher(nullptr);
  auto* form = new TForm(nullptr);
  form->FreeNotification(&watcher);
  form->OnClose = [](TCommonCustomForm*, TCloseAction& action) { action = TCloseAction::caFree; };
  form->Show();
  form->Close();
  EXPECT_TRUE(watcher.Removed.empty());  // not inside its own event
  Application().ProcessMessages();
  EXPECT_EQ(watcher.Removed, std::vector<TComponent*>{form});
  // Freed by its owner before the queued call: the call is withdrawn.
  TComponent owner(nullptr);
  auto* owned = new TForm(&owner);
  owned->OnClose = [](TCommonCustomForm*, TCloseAction& action) { action = TCloseAction::caFree; };
  owned->Close();
  delete owned;
  Application().ProcessMessages();
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(FmxForm, PositionAndTimer) {
  TForm main(nullptr);
  main.SetLeft(100);
  main.SetTop(50);
  main.SetClientWidth(600);
  main.SetClientHeight(400);
  Application().SetMainForm(&main);
  TForm child(nullptr);
  child.SetClientWidth(400);
  child.SetClientHeight(128);
  child.Position = TFormPosition::MainFormCenter;
  child.Show();
  EXPECT_EQ(child.Left(), 200);
  EXPECT_EQ(child.Top(), 186);
  child.Hide();
  Application().SetMainForm(nullptr);
  EXPECT_EQ(TScreen::Width(), 800);

  TTimer timer(nullptr);
  int ticks = 0;
  timer.OnTimer = [&](TTimer*) { ++ticks; };
  timer.Fire();
  timer.SetEnabled(false);
  timer.Fire();
  EXPECT_EQ(ticks, 1);
}

// A centred window that does not fit the screen's work area (1280 × 900 at 0,0 here; 16 and 48
// pixels kept for the frame): made smaller about its centre, moved inside, never below its
// minimum size.
TEST(FmxForm, CentredWindowsFitTheScreen) {
  const TRect area{0, 0, 1280, 900};
  struct TCase {
    int32_t Left, Top, Width, Height, MinWidth, MinHeight;
    TRect Want;
  } cases[] = {
      {100, 100, 600, 400, 0, 0, {100, 100, 700, 500}},       // fits: unchanged
      {-20, 20, 1320, 860, 900, 560, {0, 0, 1264, 852}},      // too large: smaller and inside
      {900, 600, 600, 400, 0, 0, {664, 452, 1264, 852}},      // beyond the right and bottom edges
      {-300, -50, 400, 300, 0, 0, {0, 0, 400, 300}},          // beyond the left and top edges
      {0, 0, 2000, 1200, 1500, 1000, {0, 0, 1500, 1000}},     // minimum larger than the screen
  };
  for (const TCase& c : cases) {
    const TRect r = FmxFitOnScreen(area, c.Left, c.Top, c.Width, c.Height, c.MinWidth, c.MinHeight);
    EXPECT_EQ(std::vector<int32_t>({r.Left, r.Top, r.Right, r.Bottom}),
              std::vector<int32_t>({c.Want.Left, c.Want.Top, c.Want.Right, c.Want.Bottom}))
        << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height;
  }
  // With the frame the window manager reported (2 × 27 here) the window gets the room the guess
  // of 16 × 48 kept free.
  const TRect r = FmxFitOnScreen(area, 100, 80, 1600, 1000, 900, 560, 2, 27);
  EXPECT_EQ(std::vector<int32_t>({r.Left, r.Top, r.Right, r.Bottom}), std::vector<int32_t>({0, 0, 1278, 873}));
}

// A minimum client size grows a smaller window at once, and the window does not go below it
// when the user sizes it; the form and its aligned children follow the window.
TEST(FmxForm, MinimumClientSizeHolds) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* body = new TRectangle(&form);
  body->SetParent(&form);
  body->SetAlign(TAlignLayout::Client);
  FmxSetMinimumClientSize(form, 400, 250);
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 250);
  EXPECT_EQ(body->Width(), 400);
  form.Show();
  form.Widget()->resize(100, 90);
  Application().ProcessMessages();
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 250);
  form.Widget()->resize(500, 600);
  Application().ProcessMessages();
  EXPECT_EQ(form.ClientHeight(), 600);
  EXPECT_EQ(body->Height(), 600);
  form.Hide();
}

// Counts the hide events of a widget.
class THideCounter : public QObject {
 public:
  int Hides = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) ++Hides;
    return false;
  }
};

// Shown again while it is on the screen (as the event loop's start and a second start's
// hand-over do), a window is neither taken off the screen, which loses what the window manager
// set, nor put back to its normal bounds: a maximised window stays maximised.
TEST(FmxForm, ShowingAVisibleWindowAgainLeavesItAsItIs) {
  TForm form(nullptr);
  form.SetBounds(100, 80, 500, 300);
  form.Show();
  Application().ProcessMessages();
  QWidget* w = form.Widget();
  const WId id = w->winId();
  THideCounter counter;
  w->installEventFilter(&counter);
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised);
    if (maximised) FmxSetWindowState(form, TWindowState::wsMaximized);
    Application().ProcessMessages();
    ASSERT_EQ(FmxIsMaximized(form), maximised);
    const QRect before = w->geometry();
    form.Show();
    Application().ProcessMessages();
    EXPECT_EQ(counter.Hides, 0);
    EXPECT_EQ(w->winId(), id);
    EXPECT_EQ(w->geometry(), before);
    EXPECT_EQ(FmxIsMaximized(form), maximised);
    EXPECT_TRUE(form.Visible());
  }
  w->removeEventFilter(&counter);
  form.Hide();
}

// Maximised before its showing, a window comes up maximised (the window manager takes the state
// with the window) and goes back to the bounds it was given.
TEST(FmxForm, MaximisedBeforeTheShowingComesUpMaximised) {
  TForm form(nullptr);
  form.SetBounds(100, 80, 500, 300);
  FmxSetWindowState(form, TWindowState::wsMaximized);
  form.Show();
  EXPECT_TRUE(FmxIsMaximized(form));
  ASSERT_NE(form.Widget()->windowHandle(), nullptr);
  EXPECT_TRUE(form.Widget()->windowHandle()->windowStates() & Qt::WindowMaximized);
  Application().ProcessMessages();
  EXPECT_TRUE(FmxIsMaximized(form));
  EXPECT_GT(form.Widget()->width(), 500);
  FmxSetWindowState(form, TWindowState::wsNormal);
  Application().ProcessMessages();
  EXPECT_EQ(form.Widget()->size(), QSize(500, 300));
  form.Hide();
}

}  // namespace

// Text set by code is cut to the limit the widget keeps, counted in UTF-16 units and never
// inside a character, so Text() and the widget agree.
TEST(FmxEdit, MaxLengthCutsTextSetByCode) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  auto* line = qobject_cast<QLineEdit*>(edit->Widget());
  ASSERT_NE(line, nullptr);
  edit->SetMaxLength(3);
  struct TCase {
    const char* In;
    const char* Out;
  };
  const TCase cases[] = {{"abcdef", "abc"},
                         {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\xA4\xC3\xB6\xC3\xBC"},
                         {"a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"},
                         {"ab\xF0\x9F\x98\x80", "ab"},
                         {"xy", "xy"}};
  for (const TCase& c : cases) {
    edit->SetText(c.In);
    EXPECT_EQ(edit->Text(), c.Out) << c.In;
    EXPECT_EQ(line->text().toStdString(), c.Out) << c.In;
  }
  // A smaller limit cuts the current text and reports the change.
  edit->SetText("\xC3\xA4\xC3\xB6\xC3\xBC");
  int changes = 0;
  edit->OnChange = [&](TControl*) { ++changes; };
  edit->SetMaxLength(2);
  EXPECT_EQ(edit->Text(), "\xC3\xA4\xC3\xB6");
  EXPECT_EQ(line->text().toStdString(), "\xC3\xA4\xC3\xB6");
  EXPECT_EQ(changes, 1);
  // Raising it keeps the text and lets a longer one through whole.
  edit->SetMaxLength(10);
  edit->SetText("0123456789");
  EXPECT_EQ(line->text().toStdString(), "0123456789");
  // Without a limit a long text stays whole in both (Qt's own default would cut at 32767).
  edit->SetMaxLength(0);
  edit->SetText(std::string(40000, 'x'));
  EXPECT_EQ(edit->Text().size(), 40000u);
  EXPECT_EQ(line->text().size(), 40000);
}

// The flags reach a widget that exists already: a password prompt sets them after SetParent.
TEST(FmxEdit, PasswordAndReadOnlyReachTheWidgetAtOnce) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  auto* line = qobject_cast<QLineEdit*>(edit->Widget());
  auto* text = qobject_cast<QPlainTextEdit*>(memo->Widget());
  ASSERT_NE(line, nullptr);
  ASSERT_NE(text, nullptr);
  for (bool on : {true, false}) {
    edit->SetPassword(on);
    edit->SetReadOnly(on);
    memo->SetReadOnly(on);
    EXPECT_EQ(line->echoMode(), on ? QLineEdit::Password : QLineEdit::Normal);
    EXPECT_EQ(line->isReadOnly(), on);
    EXPECT_EQ(text->isReadOnly(), on);
  }
  // Set before the widget is made, they apply when it is.
  auto* late = new TEdit(&form);
  late->SetPassword(true);
  late->SetParent(&form);
  EXPECT_EQ(qobject_cast<QLineEdit*>(late->Widget())->echoMode(), QLineEdit::Password);
}

// A window that opens over the main window takes the keyboard in its first field: not in the
// button row made before the fields, not in the scroll box that holds them, and not behind, in
// the main window. Tab then walks the window's own stops and comes round to the first field;
// a control focused before the showing keeps the focus, in a modal window too.
TEST(FmxForm, OpeningWindowTakesTheKeyboardInItsFirstField) {
  TForm main(nullptr);
  main.SetBounds(0, 0, 500, 400);
  auto* behind = new TEdit(&main);
  behind->SetParent(&main);
  behind->SetBounds(10, 10, 200, 24);
  Application().SetMainForm(&main);
  main.Show();
  main.Activate();
  behind->SetFocus();
  Application().ProcessMessages();

  TForm dialog(nullptr);
  dialog.SetBounds(50, 50, 360, 240);
  auto* bar = new TLayout(&dialog);
  bar->SetParent(&dialog);
  bar->SetAlign(TAlignLayout::Bottom);
  bar->SetHeight(40);
  auto* ok = new TButton(&dialog);
  ok->SetParent(bar);
  ok->SetCanFocus(true);
  ok->SetBounds(260, 6, 80, 28);
  auto* box = new TVertScrollBox(&dialog);
  box->SetParent(&dialog);
  box->SetAlign(TAlignLayout::Client);
  auto* combo = new TComboBox(&dialog);
  combo->SetParent(box);
  combo->SetBounds(10, 10, 200, 26);
  combo->SetItems({"Drucker A", "Drucker B"});
  combo->SetCanFocus(true);
  auto* edit = new TEdit(&dialog);
  edit->SetParent(box);
  edit->SetBounds(10, 50, 200, 24);
  edit->SetCanFocus(true);
  dialog.Show();
  Application().ProcessMessages();
  ASSERT_EQ(QApplication::activeWindow(), dialog.Widget());
  ASSERT_EQ(QApplication::focusWidget(), combo->Widget());
  std::vector<QWidget*> walk;
  for (int i = 0; i < 8 && QApplication::focusWidget(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walk.push_back(QApplication::focusWidget());
    ASSERT_NE(walk.back(), nullptr);
    EXPECT_EQ(walk.back()->window(), dialog.Widget()) << i;
    EXPECT_NE(walk.back(), behind->Widget()) << i;
  }
  EXPECT_NE(std::find(walk.begin(), walk.end(), edit->Widget()), walk.end());
  EXPECT_NE(std::find(walk.begin(), walk.end(), ok->Widget()), walk.end());
  EXPECT_NE(std::find(walk.begin(), walk.end(), combo->Widget()), walk.end());
  dialog.Hide();

  // Focused before the showing: that control keeps the keyboard, also in a modal window.
  edit->SetFocus();
  QWidget* focused = nullptr;
  TThread::ForceQueue(nullptr, [&] {
    focused = dialog.Widget()->focusWidget();
    dialog.SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(focused, edit->Widget());
  Application().SetMainForm(nullptr);
}

// Tab and Shift+Tab walk the focusable controls in the order they were made and skip those
// that take focus by click only; typing after Tab goes into the next field.
TEST(FmxControl, TabMovesFocusBetweenFocusableControls) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto edit = [&](float ATop, bool ATabStop) {
    auto* e = new TEdit(&form);
    e->SetParent(&form);
    e->SetBounds(10, ATop, 200, 24);
    e->SetCanFocus(true);
    e->SetTabStop(ATabStop);
    return e;
  };
  TEdit* first = edit(10, true);
  TEdit* clickOnly = edit(40, false);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetText("Ort");
  TEdit* second = edit(70, true);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetCanFocus(true);
  ok->SetBounds(10, 100, 80, 28);
  form.Show();
  first->SetFocus();
  auto focused = [&] { return form.Widget()->focusWidget(); };
  ASSERT_EQ(focused(), first->Widget());
  QTest::keyClicks(focused(), "Meine");
  QTest::keyClick(focused(), Qt::Key_Tab);
  QTest::keyClicks(focused(), "deu");
  EXPECT_EQ(first->Text(), "Meine");
  EXPECT_EQ(second->Text(), "deu");
  EXPECT_EQ(clickOnly->Text(), "");
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), ok->Widget());
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), second->Widget());
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), first->Widget());
  // A click still focuses the control without a tab stop.
  clickOnly->SetFocus();
  EXPECT_EQ(focused(), clickOnly->Widget());
}

// In a dialog Tab follows the reading order, not the order the controls were made: the button bar
// made first comes last, two fields side by side (tops a few pixels apart) are one row read left to
// right, a field inside a nested layout takes its place by where it shows, and disabled or hidden
// controls are passed over. The dialog opens in the top left field; Shift+Tab walks back round.
TEST(FmxForm, TabFollowsTheReadingOrderOfADialog) {
  TForm main(nullptr);
  main.SetBounds(0, 0, 500, 400);
  auto* behind = new TEdit(&main);
  behind->SetParent(&main);
  behind->SetBounds(10, 10, 200, 24);
  Application().SetMainForm(&main);
  main.Show();
  TForm dialog(nullptr);
  dialog.SetBounds(40, 40, 360, 240);
  auto add = [&](auto* AControl, TFmxObject* AParent, float ALeft, float ATop, float AWidth) {
    AControl->SetParent(AParent);
    AControl->SetBounds(ALeft, ATop, AWidth, 26);
    AControl->SetCanFocus(true);
    return AControl;
  };
  TButton* ok = add(new TButton(&dialog), &dialog, 270, 200, 80);
  TButton* cancel = add(new TButton(&dialog), &dialog, 180, 200, 80);
  TEdit* below = add(new TEdit(&dialog), &dialog, 10, 50, 150);
  TEdit* right = add(new TEdit(&dialog), &dialog, 180, 10, 150);
  auto* group = new TLayout(&dialog);
  group->SetParent(&dialog);
  group->SetBounds(0, 90, 360, 80);
  TEdit* nested = add(new TEdit(&dialog), group, 10, 10, 150);
  TEdit* disabled = add(new TEdit(&dialog), group, 180, 10, 150);
  disabled->SetEnabled(false);
  TEdit* hidden = add(new TEdit(&dialog), &dialog, 180, 50, 150);
  hidden->SetVisible(false);
  TEdit* left = add(new TEdit(&dialog), &dialog, 10, 14, 150);
  dialog.Show();
  Application().ProcessMessages();
  auto focused = [&] { return dialog.Widget()->focusWidget(); };
  ASSERT_EQ(focused(), left->Widget());
  const std::vector<QWidget*> expected = {right->Widget(), below->Widget(), nested->Widget(), cancel->Widget(),
                                          ok->Widget(), left->Widget()};
  for (size_t i = 0; i < expected.size(); ++i) {
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), expected[i]) << "Tab " << i + 1;
  }
  for (size_t i = expected.size() - 1; i-- > 0;) {
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), expected[i]) << "Shift+Tab back to stop " << i;
  }
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), left->Widget());
  // Typing after Tab goes into the field the focus went to.
  QTest::keyClick(focused(), Qt::Key_Tab);
  QTest::keyClicks(focused(), "Ort");
  EXPECT_EQ(right->Text(), "Ort");
  EXPECT_EQ(left->Text(), "");
  EXPECT_EQ(behind->Text(), "");
  Application().SetMainForm(nullptr);
}

namespace {

// A press goes through the widget as the pointer's does: the control's click runs once; a
// disabled control, or one inside a hidden parent, takes no press.
TEST(FmxPressControl, ClicksOnlyWhatAUserCouldClick) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* box = new TLayout(&form);
  box->SetParent(&form);
  box->SetBounds(10, 10, 200, 100);
  auto* button = new TButton(&form);
  button->SetParent(box);
  button->SetBounds(5, 5, 80, 24);
  int32_t clicks = 0;
  button->OnClick = [&](TControl*) { ++clicks; };
  form.Show();
  EXPECT_TRUE(FmxPressControl(button));
  EXPECT_EQ(clicks, 1);
  button->SetEnabled(false);
  EXPECT_FALSE(FmxPressControl(button));
  button->SetEnabled(true);
  box->SetVisible(false);
  EXPECT_FALSE(FmxPressControl(button));
  EXPECT_FALSE(FmxPressControl(nullptr));
  EXPECT_EQ(clicks, 1);
}

}  // namespace

// A box narrower than its entries opens a list that shows them whole (the PDF/A variants were
// cut mid-word); an edit given a text size draws at it and keeps it when its text changes.
TEST(FmxControls, ComboListShowsWholeEntriesAndEditTextSize) {
  TForm form(nullptr);
  form.SetBounds(40, 40, 400, 200);
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->SetBounds(10, 10, 120, 26);
  const std::string longest = "PDF/A-3b – ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe";
  combo->SetItems({"PDF/A-1b", longest});
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 50, 200, 30);
  edit->SetTextSize(27.7f);
  form.Show();
  Application().ProcessMessages();
  auto* box = qobject_cast<QComboBox*>(combo->Widget());
  ASSERT_NE(box, nullptr);
  box->showPopup();
  Application().ProcessMessages();
  const int textWidth = box->view()->fontMetrics().horizontalAdvance(QString::fromStdString(longest));
  EXPECT_GE(box->view()->width(), textWidth) << box->view()->width();
  box->hidePopup();
  EXPECT_EQ(edit->Widget()->font().pixelSize(), 28);
  edit->SetText("anders");
  EXPECT_EQ(edit->Widget()->font().pixelSize(), 28);
  edit->SetTextSize(0);
  EXPECT_EQ(edit->Widget()->font().pixelSize(), form.Widget()->font().pixelSize());
}
