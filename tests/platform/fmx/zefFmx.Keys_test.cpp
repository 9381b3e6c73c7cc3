/*
 * Sends key events to a form's widget and checks the key code, character and shift state that
 * OnKeyDown receives. The first test uses QTest::keyClick, which carries no scan code, so the
 * result rests on the Qt key and its modifiers. The second builds QKeyEvents by hand to add a
 * native scan code. In both, the handler appends to a local vector and the events are delivered
 * synchronously, so the checks can read the vector straight after sending.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

// OnKeyDown passes key and character by reference, so each stroke is copied here before the
// handler returns.
struct TStroke {
  uint16_t Key = 0;
  char32_t Char = 0;
  TShiftState Shift = 0;
};

// Every key code the shortcut table knows, pressed as a user would on a real (offscreen) window.
TEST(FmxKeys, QtKeysArriveAsVirtualKeyCodes) {
  TForm form(nullptr);
  form.Show();
  std::vector<TStroke> got;
  form.OnKeyDown = [&](TCommonCustomForm*, uint16_t& k, char32_t& c, TShiftState s) { got.push_back({k, c, s}); };
  QWidget* w = form.Widget();
  struct TCase {
    Qt::Key QtKey;
    Qt::KeyboardModifiers Mods;
    uint16_t Expected;
  };
  // The keypad modifier decides between two codes for one Qt key: Plus gives 187 without it and
  // 107 with it. Several Qt keys can also share a code, as Plus, Equal and Asterisk do. Keys
  // without a code expect 0 but must still be reported.
  std::vector<TCase> cases = {
      {Qt::Key_Backspace, Qt::NoModifier, 8}, {Qt::Key_Space, Qt::NoModifier, 32},
      {Qt::Key_PageUp, Qt::NoModifier, 33},   {Qt::Key_PageDown, Qt::NoModifier, 34},
      {Qt::Key_End, Qt::NoModifier, 35},      {Qt::Key_Home, Qt::NoModifier, 36},
      {Qt::Key_Left, Qt::NoModifier, 37},     {Qt::Key_Up, Qt::NoModifier, 38},
      {Qt::Key_Right, Qt::NoModifier, 39},    {Qt::Key_Down, Qt::NoModifier, 40},
      {Qt::Key_Insert, Qt::NoModifier, 45},   {Qt::Key_Delete, Qt::NoModifier, 46},
      {Qt::Key_Plus, Qt::NoModifier, 187},    {Qt::Key_Minus, Qt::NoModifier, 189},
      {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Minus, Qt::KeypadModifier, 109},
      {Qt::Key_F13, Qt::NoModifier, 0},       {Qt::Key_Meta, Qt::NoModifier, 0},
      {Qt::Key_Equal, Qt::NoModifier, 187},   {Qt::Key_Asterisk, Qt::NoModifier, 187},
      {Qt::Key_Underscore, Qt::NoModifier, 189}, {Qt::Key_Escape, Qt::NoModifier, 27},
  };
  for (int i = 0; i < 10; ++i) {
    // The digit 7 gives 55 here and 103 with the keypad modifier below.
    cases.push_back({Qt::Key(Qt::Key_0 + i), Qt::NoModifier, uint16_t(48 + i)});
    cases.push_back({Qt::Key(Qt::Key_0 + i), Qt::KeypadModifier, uint16_t(96 + i)});
  }
  for (int i = 0; i < 26; ++i) cases.push_back({Qt::Key(Qt::Key_A + i), Qt::NoModifier, uint16_t(65 + i)});
  // F1 to F12 give 112 to 123; the table above expects 0 for F13, just past that range.
  for (int i = 0; i < 12; ++i) cases.push_back({Qt::Key(Qt::Key_F1 + i), Qt::NoModifier, uint16_t(112 + i)});
  for (const TCase& c : cases) {
    got.clear();
    QTest::keyClick(w, c.QtKey, c.Mods);
    // A click is a press and a release, so a count of one also shows that the release raises no
    // OnKeyDown. The assertion must stop the test before got[0] is read from an empty vector.
    ASSERT_EQ(got.size(), 1u) << c.QtKey;
    EXPECT_EQ(got[0].Key, c.Expected) << "Qt key " << std::hex << c.QtKey;
  }
  // Modifiers: Qt's Control is Ctrl, Meta is none of ours; the typed character comes along.
  // The modifier keys themselves arrive as strokes without code or character: left out here.
  form.OnKeyDown = [&](TCommonCustomForm*, uint16_t& k, char32_t& c, TShiftState s) {
    // QTest also presses the modifier keys held for a click; without this filter they would shift
    // the indices checked below.
    if (k || c) got.push_back({k, c, s});
  };
  got.clear();
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  QTest::keyClick(w, Qt::Key_S, Qt::MetaModifier);
  QTest::keyClick(w, Qt::Key_S, Qt::NoModifier);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Shift, ssCtrl | ssShift | ssAlt);
  EXPECT_EQ(got[1].Shift, 0);
  EXPECT_EQ(got[2].Char, U's');
}

// On X11 and Wayland the digit row counts by position: Umschalt+0 of a German keyboard is "=" to Qt.
TEST(FmxKeys, DigitRowByNativeKeyCode) {
  TForm form(nullptr);
  form.Show();
  std::vector<uint16_t> got;
  form.OnKeyDown = [&](TCommonCustomForm*, uint16_t& k, char32_t&, TShiftState) { got.push_back(k); };
  // Both Equal cases differ in scan code alone: 19 yields '0', while 21 falls back to the Qt key
  // and yields 187.
  const struct {
    Qt::Key QtKey;
    quint32 Native;
    uint16_t Expected;
  } cases[] = {{Qt::Key_Equal, 19, '0'}, {Qt::Key_Exclam, 10, '1'}, {Qt::Key_Equal, 21, 187}, {Qt::Key_A, 38, 'A'}};
  for (const auto& c : cases) {
    // The scan code is the first of the three native arguments; QTest::keyClick offers no way to
    // set it.
    QKeyEvent e(QEvent::KeyPress, c.QtKey, Qt::ControlModifier | Qt::ShiftModifier, c.Native, 0, 0);
    QApplication::sendEvent(form.Widget(), &e);
  }
  // Guards the loop below, which indexes cases by the size of got.
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Expected) << i;
}

}  // namespace
