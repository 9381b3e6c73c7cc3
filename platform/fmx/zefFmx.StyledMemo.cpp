/*
 * Applies the wrap mode and an optional font after TMemo's own update, so that these settings have
 * the last word.
 */
#include "platform/fmx/zefFmx.StyledMemo.h"

#include <QFont>
#include <QPlainTextEdit>

void TStyledMemo::UpdateWidget() {
  TMemo::UpdateWidget();
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  m->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  if (!FontFamily.empty()) {
    QFont f(QString::fromStdString(FontFamily));
    if (FontSize > 0) f.setPointSizeF(FontSize);
    m->setFont(f);
  }
}
