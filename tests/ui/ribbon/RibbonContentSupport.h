// Shared pieces of the ribbon content tests: a shown offscreen form and synthetic mouse input
// on a control's widget, as the user's mouse would deliver it.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/fmx/zefFmx.Forms.h"

namespace zef::test::ribbon {

class TShownForm {
 public:
  explicit TShownForm(int32_t w = 400, int32_t h = 300) : Form(std::make_unique<TForm>(nullptr)) {
    Form->SetClientWidth(w);
    Form->SetClientHeight(h);
    Form->Position = TFormPosition::Designed;
    Form->Show();
  }
  TForm* operator->() const { return Form.get(); }
  TForm* get() const { return Form.get(); }
  std::unique_ptr<TForm> Form;
};

inline QPoint Pt(float x, float y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); }

inline void Press(QWidget* w, float x, float y) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, Pt(x, y)); }
inline void Release(QWidget* w, float x, float y) {
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, Pt(x, y));
}
inline void Click(TControl& c, float x, float y) {
  Press(c.Widget(), x, y);
  Release(c.Widget(), x, y);
}
inline void Enter(TControl& c, float x, float y) {
  QEnterEvent e(QPointF(x, y), QPointF(x, y), c.Widget()->mapToGlobal(QPointF(x, y)));
  QApplication::sendEvent(c.Widget(), &e);
}
inline void Move(TControl& c, float x, float y) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), c.Widget()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(c.Widget(), &e);
}

// Largest channel difference of two colours, alpha included.
inline int ColorDistance(TAlphaColor a, TAlphaColor b) {
  int d = 0;
  for (int shift : {0, 8, 16, 24})
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

}  // namespace zef::test::ribbon
