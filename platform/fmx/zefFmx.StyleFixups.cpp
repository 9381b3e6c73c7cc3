/*
 * Reads and changes the Qt widgets behind scroll boxes, check boxes and combo boxes, and collects
 * the open forms. The functions reach the widget through the control's Widget() and work on it
 * directly, so scroll bar sizes live in Qt and not in the control. The indicator size is kept as a
 * dynamic property on the widget, which is what links its setter with its getter.
 */
#include "platform/fmx/zefFmx.StyleFixups.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

#include <cmath>

#include "platform/fmx/zefFmx.Focus.h"

namespace {
// The cast gives null when the widget is no QScrollArea; the getters below then return 0 and the
// setters do nothing.
QScrollArea* AreaOf(TScrollBox& ABox) { return qobject_cast<QScrollArea*>(ABox.Widget()); }
constexpr char kIndicator[] = "zefIndicator";
}  // namespace

std::vector<TCommonCustomForm*> FmxOpenForms() {
  std::vector<TCommonCustomForm*> forms;
  if (!QApplication::instance()) return forms;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (TCommonCustomForm* f = FmxFormOfWidget(w)) forms.push_back(f);
  return forms;
}

// A fixed extent when one was set, else the style's own.
float FmxScrollBarWidth(TScrollBox& ABox) {
  QScrollArea* a = AreaOf(ABox);
  if (!a) return 0;
  const QScrollBar* bar = a->verticalScrollBar();
  // setFixedWidth makes minimum and maximum equal, so equality marks a width that was set: after
  // setting 12 this returns 12.
  return static_cast<float>(bar->minimumWidth() == bar->maximumWidth() ? bar->maximumWidth() : bar->sizeHint().width());
}

float FmxScrollBarHeight(TScrollBox& ABox) {
  QScrollArea* a = AreaOf(ABox);
  if (!a) return 0;
  const QScrollBar* bar = a->horizontalScrollBar();
  return static_cast<float>(bar->minimumHeight() == bar->maximumHeight() ? bar->maximumHeight()
                                                                         : bar->sizeHint().height());
}

void FmxSetScrollBarWidth(TScrollBox& ABox, float AWidth) {
  if (QScrollArea* a = AreaOf(ABox)) a->verticalScrollBar()->setFixedWidth(static_cast<int>(std::lround(AWidth)));
}

void FmxSetScrollBarHeight(TScrollBox& ABox, float AHeight) {
  if (QScrollArea* a = AreaOf(ABox))
    a->horizontalScrollBar()->setFixedHeight(static_cast<int>(std::lround(AHeight)));
}

void FmxSetCheckIndicator(TCheckBox& ABox, float ASize, float AColumn) {
  QWidget* w = ABox.Widget();
  const int size = static_cast<int>(std::lround(ASize));
  // Each side gets half of what the column leaves: size 18 in column 30 gives margins of 6. A
  // column narrower than the indicator gives 0, not a negative margin.
  const int side = std::max(0, static_cast<int>(std::lround((AColumn - ASize) / 2)));
  w->setStyleSheet(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; "
                                  "margin-left: %2px; margin-right: %2px; }")
                       .arg(size)
                       .arg(side));
  // Keeps the unrounded size: 17.6 is drawn as 18px but read back as 17.6.
  w->setProperty(kIndicator, ASize);
}

float FmxCheckIndicatorSize(TCheckBox& ABox) {
  const QVariant v = ABox.Widget()->property(kIndicator);
  return v.isValid() ? v.toFloat() : 0;
}

void FmxUseCustomDropDown(TComboBox& ABox) {
  ABox.DropDownKind = TDropDownKind::Custom;
  if (auto* c = qobject_cast<QComboBox*>(ABox.Widget())) {
    c->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    c->view()->setFrameShape(QFrame::NoFrame);
  }
}
