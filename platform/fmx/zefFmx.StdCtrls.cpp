#include "platform/fmx/zefFmx.StdCtrls.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QScreen>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <cmath>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.ListDetails.h"
#include "platform/fmx/zefFmx.QtText.h"
#include "platform/fmx/zefFmx.ScaledLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using zef::fmx_qt::Q;
std::string S(const QString& s) { return s.toStdString(); }

QFont QtFont(const TFont& f) {
  QFont q(Q(f.Family));
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size))));
  q.setBold((f.Style & fsBold) != 0);
  q.setItalic((f.Style & fsItalic) != 0);
  q.setUnderline((f.Style & fsUnderline) != 0);
  q.setStrikeOut((f.Style & fsStrikeOut) != 0);
  return q;
}

}  // namespace

// ---- TButton ------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(80, 22);
  FHorz = taCenter;
}

QWidget* TButton::CreateWidget(QWidget* AParent) {
  auto* b = new QPushButton(AParent);
  QObject::connect(b, &QPushButton::clicked, b, [this] { Click(); });
  return b;
}

void TButton::UpdateWidget() {
  auto* b = static_cast<QPushButton*>(Widget());
  b->setText(Q(FText));
  b->setFont(QtFont(FFont));
  zef::fmx::detail::SetNativeBaseFont(*b, AbsoluteScale().Y);
  b->setDefault(Default);
}

void TButton::Click() {
  TControl::Click();
  if (ModalResult != mrNone)
    if (TCommonCustomForm* f = ParentForm()) f->SetModalResult(ModalResult);
}

// ---- TCheckBox, TRadioButton --------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TTextControl(AOwner) { SetSize(120, 19); }

QWidget* TCheckBox::CreateWidget(QWidget* AParent) {
  auto* b = new QCheckBox(AParent);
  QObject::connect(b, &QCheckBox::toggled, b, [this](bool v) {
    FChecked = v;
    if (OnChange) OnChange(this);
  });
  return b;
}

void TCheckBox::UpdateWidget() {
  auto* b = static_cast<QAbstractButton*>(Widget());
  const QSignalBlocker block(b);
  b->setText(Q(FText));
  b->setFont(QtFont(FFont));
  zef::fmx::detail::SetNativeBaseFont(*b, AbsoluteScale().Y);
  b->setChecked(FChecked);
}

void TCheckBox::SetIsChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  if (HasWidget()) UpdateWidget();
  if (OnChange) OnChange(this);
}

QWidget* TRadioButton::CreateWidget(QWidget* AParent) {
  auto* b = new QRadioButton(AParent);
  QObject::connect(b, &QRadioButton::toggled, b, [this](bool v) {
    FChecked = v;
    if (OnChange) OnChange(this);
  });
  return b;
}

// ---- TEdit, TMemo -------------------------------------------------------------------------

namespace {
// Without a limit nothing is cut: QLineEdit's own default of 32767 would drop the rest of a
// long text silently.
int32_t EditLimit(int32_t AMaxLength) { return AMaxLength > 0 ? AMaxLength : std::numeric_limits<int32_t>::max(); }

// The text cut to the limit counted as the widget counts (UTF-16 units), before a whole
// character, so Text() and the widget agree.
std::string CutToEditLimit(std::string AText, int32_t AMaxLength) {
  const size_t limit = static_cast<size_t>(EditLimit(AMaxLength));
  if (AText.size() <= limit) return AText;  // never more units than bytes
  size_t pos = 0, units = 0;
  while (pos < AText.size()) {
    size_t next = pos;
    const size_t n = Utf8Next(AText, next) > 0xFFFF ? 2 : 1;
    if (units + n > limit) break;
    units += n;
    pos = next;
  }
  AText.resize(pos);
  return AText;
}
}  // namespace

namespace {

// A size of its own, or back to the font the widget inherits.
void ApplyTextSize(QWidget& AWidget, float ASize) {
  QFont f;
  if (ASize > 0) {
    f = AWidget.parentWidget() ? AWidget.parentWidget()->font() : AWidget.font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(ASize))));
  }
  AWidget.setFont(f);
}

}  // namespace

namespace {
// The line edit that tells its control when the focus leaves it.
class TEditWidget final : public QLineEdit {
 public:
  TEditWidget(QWidget* AParent, TEdit* AOwner) : QLineEdit(AParent), FOwner(AOwner) {}
  // The control is going: the widget, freed after it, reports nothing more.
  void Detach() { FOwner = nullptr; }

 protected:
  void focusOutEvent(QFocusEvent* AEvent) override {
    QLineEdit::focusOutEvent(AEvent);
    if (AEvent->reason() == Qt::PopupFocusReason || AEvent->reason() == Qt::ActiveWindowFocusReason) return;
    if (FOwner && FOwner->OnExit) FOwner->OnExit(FOwner);
  }

 private:
  TEdit* FOwner;
};
}  // namespace

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { SetSize(100, 22); }

TEdit::~TEdit() {
  if (HasWidget()) static_cast<TEditWidget*>(Widget())->Detach();
}

QWidget* TEdit::CreateWidget(QWidget* AParent) {
  auto* e = new TEditWidget(AParent, this);
  QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString& t) {
    FText = S(t);
    if (OnChange) OnChange(this);
  });
  return e;
}

void TEdit::UpdateWidget() {
  auto* e = static_cast<QLineEdit*>(Widget());
  const QSignalBlocker block(e);
  // The limit first: a raised one must not cut the new text.
  e->setMaxLength(EditLimit(FMaxLength));
  if (S(e->text()) != FText) e->setText(Q(FText));
  e->setPlaceholderText(Q(FPrompt));
  e->setEchoMode(FPassword ? QLineEdit::Password : QLineEdit::Normal);
  e->setReadOnly(FReadOnly);
  if (FTextSize > 0) ApplyTextSize(*e, FTextSize);
}

void TEdit::SetTextSize(float ASize) {
  ASize = std::max(ASize, 0.0f);
  if (ASize == FTextSize) return;
  FTextSize = ASize;
  if (HasWidget()) ApplyTextSize(*Widget(), FTextSize);
}

std::string TEdit::Text() const { return FText; }

void TEdit::SelectAll() { static_cast<QLineEdit*>(Widget())->selectAll(); }

void TEdit::SetCaretAt(float X, float Y) {
  auto* e = static_cast<QLineEdit*>(Widget());
  const TPointF k = AbsoluteScale();
  // From the text's start: the widget scrolls its text only when painted, so a scroll left
  // from the last text must not shift the point.
  e->setCursorPosition(0);
  e->deselect();
  e->setCursorPosition(e->cursorPositionAt(QPoint(static_cast<int>(std::lround(X * k.X)), static_cast<int>(std::lround(Y * k.Y)))));
}

int32_t TEdit::CaretPosition() { return static_cast<QLineEdit*>(Widget())->cursorPosition(); }

std::string TEdit::SelectedText() { return S(static_cast<QLineEdit*>(Widget())->selectedText()); }

void TEdit::SetText(std::string AText) {
  AText = CutToEditLimit(std::move(AText), FMaxLength);
  if (AText == FText) return;
  FText = std::move(AText);
  if (HasWidget()) UpdateWidget();
  if (OnChange) OnChange(this);
}

void TEdit::SetMaxLength(int32_t AValue) {
  FMaxLength = std::max(AValue, 0);
  if (HasWidget()) {
    const QSignalBlocker block(Widget());
    static_cast<QLineEdit*>(Widget())->setMaxLength(EditLimit(FMaxLength));
  }
  // A smaller limit cuts what is there.
  SetText(FText);
}

void TEdit::SetPassword(bool v) {
  FPassword = v;
  if (HasWidget()) UpdateWidget();
}

void TEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  if (HasWidget()) UpdateWidget();
}

void TEdit::SetTextPrompt(std::string APrompt) {
  FPrompt = std::move(APrompt);
  if (HasWidget()) UpdateWidget();
}

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) { SetSize(200, 100); }

QWidget* TMemo::CreateWidget(QWidget* AParent) {
  auto* m = new QPlainTextEdit(AParent);
  // Tab leaves the memo as it leaves every other field of a dialog.
  m->setTabChangesFocus(true);
  QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, m] {
    FText = S(m->toPlainText());
    if (OnChange) OnChange(this);
  });
  return m;
}

void TMemo::UpdateWidget() {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  const QSignalBlocker block(m);
  if (S(m->toPlainText()) != FText) m->setPlainText(Q(FText));
  m->setReadOnly(FReadOnly);
}

std::string TMemo::Text() const { return FText; }

void TMemo::SetReadOnly(bool v) {
  FReadOnly = v;
  if (HasWidget()) UpdateWidget();
}

void TMemo::SetText(std::string AText) {
  if (AText == FText) return;
  FText = std::move(AText);
  if (HasWidget()) UpdateWidget();
  if (OnChange) OnChange(this);
}

// ---- TComboBox, TListBox ------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner) { SetSize(120, 22); }

namespace {

class TQtComboBox : public QComboBox {
 public:
  TQtComboBox(QWidget* AParent, const bool& AWheelNeedsFocus) : QComboBox(AParent), FWheelNeedsFocus(AWheelNeedsFocus) {
    if (FWheelNeedsFocus) setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void wheelEvent(QWheelEvent* AEvent) override {
    if (FWheelNeedsFocus && !hasFocus()) {
      AEvent->ignore();
      return;
    }
    QComboBox::wheelEvent(AEvent);
  }
  // The style draws no focus mark on a box that is not editable: the keyboard's place shows as a
  // ring in the highlight colour, as the edits have it.
  void paintEvent(QPaintEvent* AEvent) override {
    QComboBox::paintEvent(AEvent);
    if (!hasFocus() || isEditable()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidthF(1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2.5, 2.5);
  }
  // The list shows its entries whole, also those longer than the box is wide (within the
  // screen), as the desktop's lists do.
  void showPopup() override {
    if (QAbstractItemView* v = view()) {
      int wanted = v->sizeHintForColumn(0) + 2 * v->frameWidth() + 24;
      if (QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
      v->setMinimumWidth(std::max(wanted, width()));
    }
    QComboBox::showPopup();
  }
  void focusInEvent(QFocusEvent* AEvent) override {
    QComboBox::focusInEvent(AEvent);
    update();
  }
  void focusOutEvent(QFocusEvent* AEvent) override {
    QComboBox::focusOutEvent(AEvent);
    update();
  }

 private:
  const bool& FWheelNeedsFocus;
};

}  // namespace

QWidget* TComboBox::CreateWidget(QWidget* AParent) {
  auto* c = new TQtComboBox(AParent, WheelNeedsFocus);
  QObject::connect(c, &QComboBox::currentIndexChanged, c, [this](int i) {
    FIndex = i;
    if (OnChange) OnChange(this);
  });
  return c;
}

void TComboBox::UpdateWidget() {
  auto* c = static_cast<QComboBox*>(Widget());
  if (WheelNeedsFocus) c->setFocusPolicy(Qt::StrongFocus);
  const QSignalBlocker block(c);
  c->clear();
  for (const auto& s : FItems) c->addItem(Q(s));
  c->setCurrentIndex(FIndex);
}

float TComboBox::FittingWidth() {
  auto* c = static_cast<QComboBox*>(Widget());
  c->ensurePolished();
  // The style's own size for the widest item: text, frame, margins and the arrow.
  const QComboBox::SizeAdjustPolicy policy = c->sizeAdjustPolicy();
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  const int w = c->sizeHint().width();
  c->setSizeAdjustPolicy(policy);
  const float k = AbsoluteScale().X;
  return static_cast<float>(w) / (k > 0 ? k : 1.0f);
}

int32_t TComboBox::ItemIndex() const { return FIndex; }

void TComboBox::SetItems(std::vector<std::string> AItems) {
  FItems = std::move(AItems);
  if (FIndex >= static_cast<int32_t>(FItems.size())) FIndex = -1;
  if (HasWidget()) UpdateWidget();
}

void TComboBox::SetItemIndex(int32_t i) {
  if (i < -1 || i >= static_cast<int32_t>(FItems.size())) i = -1;
  if (i == FIndex) return;
  FIndex = i;
  if (HasWidget()) UpdateWidget();
  if (OnChange) OnChange(this);
}

QWidget* TComboEdit::CreateWidget(QWidget* AParent) {
  auto* c = static_cast<QComboBox*>(TComboBox::CreateWidget(AParent));
  c->setEditable(true);
  // Typed text is a value, never a new entry of the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  QObject::connect(c, &QComboBox::editTextChanged, c, [this](const QString& t) { FText = S(t); });
  QObject::connect(c->lineEdit(), &QLineEdit::returnPressed, c, [this, c] {
    FText = S(c->lineEdit()->text());
    if (OnValidate) OnValidate(this);
  });
  return c;
}

void TComboEdit::UpdateWidget() {
  TComboBox::UpdateWidget();
  auto* c = static_cast<QComboBox*>(Widget());
  const QSignalBlocker block(c);
  if (FIndex >= 0) FText = FItems[static_cast<size_t>(FIndex)];
  c->setEditText(Q(FText));
}

void TComboEdit::SetText(std::string AText) {
  FText = std::move(AText);
  if (HasWidget()) {
    auto* c = static_cast<QComboBox*>(Widget());
    const QSignalBlocker block(c);
    c->setEditText(Q(FText));
  }
}

QWidget* TListBox::CreateWidget(QWidget* AParent) {
  auto* l = new QListWidget(AParent);
  FmxShowListDetails(*l);
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int i) {
    FIndex = i;
    if (OnChange) OnChange(this);
  });
  // Only a double click on a row counts: on the empty space below the rows it would act on a
  // selection the user did not point at.
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this, l](QListWidgetItem* item) {
    if (l->row(item) != FIndex) l->setCurrentItem(item);
    if (OnDblClick) OnDblClick(this);
  });
  return l;
}

void TListBox::UpdateWidget() {
  auto* l = static_cast<QListWidget*>(Widget());
  const QSignalBlocker block(l);
  l->clear();
  for (size_t i = 0; i < FItems.size(); ++i) {
    auto* item = new QListWidgetItem(Q(FItems[i]), l);
    if (i < FDetails.size()) item->setData(FmxListDetailRole, Q(FDetails[i]));
    if (ItemHeight > 0) item->setSizeHint(QSize(0, static_cast<int>(std::lround(ItemHeight))));
  }
  l->setCurrentRow(FIndex);
}

// ---- TProgressBar -------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TControl(AOwner) { SetSize(100, 20); }

QWidget* TProgressBar::CreateWidget(QWidget* AParent) {
  auto* p = new QProgressBar(AParent);
  p->setTextVisible(false);
  return p;
}

void TProgressBar::UpdateWidget() {
  auto* p = static_cast<QProgressBar*>(Widget());
  // Qt counts in integers: a thousand steps keep fractions visible.
  p->setRange(0, 1000);
  const float span = Max - Min;
  p->setValue(span > 0 ? static_cast<int>(std::lround(std::clamp((FValue - Min) / span, 0.0f, 1.0f) * 1000)) : 0);
}

void TProgressBar::SetValue(float v) {
  FValue = std::clamp(v, std::min(Min, Max), std::max(Min, Max));
  if (HasWidget()) UpdateWidget();
}
