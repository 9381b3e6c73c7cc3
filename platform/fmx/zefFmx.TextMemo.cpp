/*
 * Builds a frameless, transparent plain-text editor whose font follows the control's absolute
 * scale. Setters store their value in a field and, once a widget exists, call UpdateWidget, which
 * pushes all the settings to it together. Text comes back the other way through textChanged into
 * FText and OnChange. Caret and selection are not stored here: they are read from and written to
 * the widget's cursor, converted between UTF-16 units and code points. The widget points back to
 * the memo until the destructor detaches it.
 */
#include "platform/fmx/zefFmx.TextMemo.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.QtText.h"

namespace {

using zef::fmx_qt::Q;

// Qt counts UTF-16 units; the memo's callers count characters.
int32_t CodePointsBefore(const QString& AText, int AUnits) {
  // Counts every unit but low surrogates, so a pair counts once: in "a😀b" unit position 3, just
  // before the b, gives 2.
  int32_t n = 0;
  const int end = std::clamp(AUnits, 0, static_cast<int>(AText.size()));
  for (int i = 0; i < end; ++i)
    if (!AText.at(i).isLowSurrogate()) ++n;
  return n;
}

int UnitsOf(const QString& AText, int32_t ACodePoints) {
  int i = 0;
  // The inverse of CodePointsBefore: 2 characters of "a😀b" give unit 3, as the pair is stepped
  // over whole. A count beyond the text stops at its end.
  for (int32_t n = 0; i < AText.size() && n < ACodePoints; ++i) {
    if (AText.at(i).isHighSurrogate() && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return i;
}

// The widget's font for a size in device-independent pixels: point sizes keep fractions,
// pixel sizes would not (a 10-point text at zoom 1 is 13.3 pixels).
QFont QtFontOf(const TFont& AFont, float AScale, double ADpi) {
  QFont q(Q(AFont.Family));
  // Size 16 at scale 1.5 and 96 dpi gives 18 points. The lower bound keeps the size positive,
  // which setPointSizeF requires.
  q.setPointSizeF(std::max(0.5, static_cast<double>(AFont.Size) * AScale * 72.0 / ADpi));
  q.setBold((AFont.Style & fsBold) != 0);
  q.setItalic((AFont.Style & fsItalic) != 0);
  q.setUnderline((AFont.Style & fsUnderline) != 0);
  q.setStrikeOut((AFont.Style & fsStrikeOut) != 0);
  return q;
}

// Passes focus loss and repaints on to the memo. Both handlers test FOwner because it is null
// after Detach, while the widget may still receive events.
class TMemoWidget : public QPlainTextEdit {
 public:
  TMemoWidget(QWidget* AParent, TTextMemo* AOwner) : QPlainTextEdit(AParent), FOwner(AOwner) {}
  // The memo is going: the widget, freed after it, reports nothing more.
  void Detach() { FOwner = nullptr; }

 protected:
  void focusOutEvent(QFocusEvent* AEvent) override {
    QPlainTextEdit::focusOutEvent(AEvent);
    // Its own context menu, or another window coming to the front, keeps the edit going.
    if (AEvent->reason() == Qt::PopupFocusReason || AEvent->reason() == Qt::ActiveWindowFocusReason) return;
    if (FOwner && FOwner->OnExit) FOwner->OnExit(FOwner);
  }
  void paintEvent(QPaintEvent* AEvent) override {
    QPlainTextEdit::paintEvent(AEvent);
    // Runs after the base class has painted, so the handler finds the text already drawn.
    if (FOwner && FOwner->OnPainted) FOwner->OnPainted(FOwner);
  }

 private:
  TTextMemo* FOwner;
};

}  // namespace

TTextMemo::TTextMemo(TComponent* AOwner) : TMemo(AOwner) {
  SetCanFocus(true);
  FFont.Family = FmxDefaultFontFamily();
}

TTextMemo::~TTextMemo() {
  // The cast relies on CreateWidget below making a TMemoWidget.
  if (HasWidget()) static_cast<TMemoWidget*>(Widget())->Detach();
}

QWidget* TTextMemo::CreateWidget(QWidget* AParent) {
  auto* m = new TMemoWidget(AParent, this);
  m->setFrameShape(QFrame::NoFrame);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->viewport()->setAutoFillBackground(false);
  m->setAutoFillBackground(false);
  m->document()->setDocumentMargin(kMargin);
  QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, m] {
    // FText is refreshed before OnChange runs, so a handler finds the new text there.
    FText = m->toPlainText().toStdString();
    if (OnChange) OnChange(this);
  });
  return m;
}

void TTextMemo::UpdateWidget() {
  TMemo::UpdateWidget();
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  // The font and layout changes below could make the widget emit textChanged; blocked, they do not
  // reach OnChange as if the text had been edited.
  const QSignalBlocker block(m);
  m->setFont(QtFontOf(FFont, AbsoluteScale().Y, m->logicalDpiY()));
  QPalette p = m->palette();
  p.setColor(QPalette::Base, Qt::transparent);
  p.setColor(QPalette::Window, Qt::transparent);
  // fromRgba keeps the alpha byte of the colour; QColor's constructor from a QRgb would ignore it.
  p.setColor(QPalette::Text, QColor::fromRgba(FFontColor));
  m->setPalette(p);
  m->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  QTextOption o = m->document()->defaultTextOption();
  o.setAlignment(FHorz == taCenter ? Qt::AlignHCenter : FHorz == taTrailing ? Qt::AlignRight : Qt::AlignLeft);
  m->document()->setDefaultTextOption(o);
  // The layout keeps the old option per block until it is laid out again.
  m->document()->markContentsDirty(0, m->document()->characterCount());
  m->viewport()->update();
}

void TTextMemo::FontChanged() {
  if (HasWidget()) UpdateWidget();
}

void TTextMemo::SetFontColor(TAlphaColor AColor) {
  FFontColor = AColor;
  if (HasWidget()) UpdateWidget();
}

void TTextMemo::SetHorzTextAlign(TTextAlign AAlign) {
  // An unchanged alignment returns early and spares the new layout of the whole document that
  // UpdateWidget asks for.
  if (AAlign == FHorz) return;
  FHorz = AAlign;
  if (HasWidget()) UpdateWidget();
}

void TTextMemo::SetWordWrap(bool v) {
  FWordWrap = v;
  if (HasWidget()) UpdateWidget();
}

int32_t TTextMemo::CaretPosition() {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  // toPlainText holds one unit for each line break, as the document does, so cursor positions
  // index this string directly.
  return CodePointsBefore(m->toPlainText(), m->textCursor().position());
}

void TTextMemo::SetCaretPosition(int32_t APos) { SetSelection(APos, 0); }

int32_t TTextMemo::SelStart() {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  return CodePointsBefore(m->toPlainText(), m->textCursor().selectionStart());
}

int32_t TTextMemo::SelLength() {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  const QTextCursor c = m->textCursor();
  const QString t = m->toPlainText();
  // Both ends are converted before subtracting, since a difference in units would count a
  // surrogate pair twice: "😀b" selected in "a😀b" gives 3 - 1 = 2.
  return CodePointsBefore(t, c.selectionEnd()) - CodePointsBefore(t, c.selectionStart());
}

void TTextMemo::SetSelection(int32_t AStart, int32_t ALength) {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  const QString t = m->toPlainText();
  // Negative arguments count as 0 and UnitsOf stops at the end of the text, so both positions lie
  // within the document.
  const int a = UnitsOf(t, std::max(0, AStart));
  const int b = UnitsOf(t, std::max(0, AStart) + std::max(0, ALength));
  QTextCursor c = m->textCursor();
  // The first call moves anchor and caret together, the second only the caret, which thus ends up
  // at the end of the selection.
  c.setPosition(a);
  c.setPosition(b, QTextCursor::KeepAnchor);
  // textCursor() returned a copy; the widget shows the selection only once it is handed back.
  m->setTextCursor(c);
}

void TTextMemo::KeepFocusFrom(TControl& AControl) {
  // Qt gives a press's focus to the first focusable widget up the parents; a widget whose focus
  // proxy already has it stops that walk.
  AControl.Widget()->setFocusProxy(Widget());
}

void TTextMemo::SelectAll() { static_cast<QPlainTextEdit*>(Widget())->selectAll(); }

int32_t TTextMemo::PositionAt(TPointF APoint) {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  const QString t = m->toPlainText();
  // An empty text gives -1, which tells it apart from position 0 before the first character.
  if (t.isEmpty()) return -1;
  const TPointF s = AbsoluteScale();
  // From the control's logical units to widget pixels: (10, 4) at scale 2 becomes (20, 8).
  // cursorForPosition then expects viewport coordinates, hence mapFrom.
  const QPoint w(static_cast<int>(std::lround(APoint.X * s.X)), static_cast<int>(std::lround(APoint.Y * s.Y)));
  return CodePointsBefore(t, m->cursorForPosition(m->viewport()->mapFrom(m, w)).position());
}

float TTextMemo::TextHeight(const std::string& AText, float AWidth) {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  // Measured in logical units: the font without the control's scale.
  const QFontMetricsF fm(QtFontOf(FFont, 1, m->logicalDpiY()), m);
  // Without word wrap only the line breaks in the text add lines, and the width has no effect on
  // the height. A width below 1 is raised to 1.
  const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0f, AWidth), 100000),
                                   FWordWrap ? Qt::TextWordWrap : 0, Q(AText));
  return static_cast<float>(r.height());
}
