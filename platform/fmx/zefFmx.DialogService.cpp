/*
 * Builds Qt message boxes, file dialogs and folder choosers from the toolkit's own settings, runs
 * them modally and turns the outcome back into toolkit values. The three take the same path:
 * initialise the application, create the dialog over the main form's window, configure it, call
 * GHook, then block in exec. GHook is the one state they share, and it comes last because exec
 * returns only once the dialog has closed. The filter conversion feeds the open and save dialogs;
 * the minimum-size helper stands apart from them.
 */
#include "platform/fmx/zefFmx.DialogService.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.QtText.h"
#include "platform/rtl/zefRtl.StrUtils.h"

namespace {

using zef::fmx_qt::Q;

std::function<void(QWidget*)> GHook;

// Null while there is no main form; the dialog is then a top-level window without a parent.
QWidget* DialogParent() {
  TCommonCustomForm* main = Application().MainForm();
  return main ? main->Widget() : nullptr;
}

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

QMessageBox::StandardButton QtButton(TMsgDlgBtn b) {
  switch (b) {
    case TMsgDlgBtn::mbYes: return QMessageBox::Yes;
    case TMsgDlgBtn::mbNo: return QMessageBox::No;
    case TMsgDlgBtn::mbOK: return QMessageBox::Ok;
    case TMsgDlgBtn::mbCancel: return QMessageBox::Cancel;
    case TMsgDlgBtn::mbAbort: return QMessageBox::Abort;
    case TMsgDlgBtn::mbRetry: return QMessageBox::Retry;
    case TMsgDlgBtn::mbIgnore: return QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

// Takes the int that exec returns. Cancel has no case of its own: it shares the default with any
// value not listed, so an unexpected result reads as a cancel.
TModalResult ResultOf(int qtButton) {
  switch (qtButton) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    default: return mrCancel;
  }
}

}  // namespace

TModalResult TDialogServiceSync::MessageDialog(const std::string& AMessage, TMsgDlgType AType,
                                               const std::vector<TMsgDlgBtn>& AButtons, TMsgDlgBtn ADefault,
                                               int32_t AHelpContext) {
  return MessageDialog(AMessage, AType, AButtons, ADefault, AHelpContext, {});
}

TModalResult TDialogServiceSync::MessageDialog(const std::string& AMessage, TMsgDlgType AType,
                                               const std::vector<TMsgDlgBtn>& AButtons, TMsgDlgBtn ADefault,
                                               int32_t /*AHelpContext*/, const std::vector<std::string>& ACaptions) {
  // Qt widgets need an existing application object, so this comes before the box is built.
  Application().Initialize();
  QMessageBox box(DialogParent());
  box.setText(Q(AMessage));
  switch (AType) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons buttons;
  // The buttons are flags, so a button listed twice appears once, and Qt's layout rather than the
  // order of AButtons decides where each one stands.
  for (TMsgDlgBtn b : AButtons) buttons |= QtButton(b);
  box.setStandardButtons(buttons);
  // Must follow setStandardButtons, since box.button() returns null for a button the box does not
  // have yet. The shorter list ends the loop: with three buttons and two captions the third keeps
  // Qt's own text.
  for (size_t i = 0; i < AButtons.size() && i < ACaptions.size(); ++i)
    if (QAbstractButton* b = box.button(QtButton(AButtons[i]))) b->setText(Q(ACaptions[i]));
  box.setDefaultButton(QtButton(ADefault));
  box.setWindowModality(Qt::ApplicationModal);
  if (GHook) GHook(&box);
  return ResultOf(box.exec());
}

// Reads the filter as description and pattern pairs: "Text|*.a; *.b" splits into "Text" and "*.a;
// *.b" and comes out as "Text (*.a *.b)". A last piece without a partner is ignored, and an empty
// filter gives an empty string.
std::string FmxQtFileFilter(std::string_view AFilter) {
  const std::vector<std::string_view> parts = SplitAt(AFilter, '|');
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string desc = TrimBlanks(parts[i]);
    std::string patterns;
    // Patterns are separated by ";" (blanks tolerated); empty ones are dropped.
    for (std::string_view p : SplitAt(parts[i + 1], ';')) {
      const std::string one = TrimBlanks(p);
      if (!one.empty()) patterns += (patterns.empty() ? "" : " ") + one;
    }
    if (patterns.empty()) continue;
    // "PDF-Dateien (*.pdf)" already names its patterns: keep them once.
    const std::string own = std::string(parts[i + 1]);
    // The description may repeat the patterns as written, "(*.a;*.b)", or joined by blanks, "(*.a
    // *.b)". Either tail is cut, so "Text (*.a;*.b)|*.a;*.b" yields "Text (*.a *.b)" and not the
    // patterns twice. The break limits this to one cut.
    const std::string tailSemi = "(" + own + ")", tailBlank = "(" + patterns + ")";
    for (const std::string& tail : {tailSemi, tailBlank}) {
      if (desc.size() >= tail.size() && desc.compare(desc.size() - tail.size(), tail.size(), tail) == 0) {
        desc = TrimBlanks(std::string_view(desc).substr(0, desc.size() - tail.size()));
        break;
      }
    }
    // Also reached when the description was nothing but its patterns: "(*.a)|*.a" becomes "*.a
    // (*.a)".
    if (desc.empty()) desc = patterns;
    if (!out.empty()) out += ";;";
    out += desc + " (" + patterns + ")";
  }
  return out;
}

bool TOpenDialog::Execute() { return Run(false); }

bool TSaveDialog::Execute() { return Run(true); }

// Shared body of both Execute methods. ASave may be true only when this object is a TSaveDialog,
// because the cast below relies on it.
bool TOpenDialog::Run(bool ASave) {
  Application().Initialize();
  // Cleared before the dialog opens, so a cancelled run leaves Files empty while FileName keeps
  // the proposed name.
  Files.clear();
  QFileDialog dlg(DialogParent(), Q(Title), Q(InitialDir));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(ASave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (ASave) {
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to; the suffix is added before that question.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    const std::string& ext = static_cast<TSaveDialog*>(this)->DefaultExt;
    if (!ext.empty()) dlg.setDefaultSuffix(Q(ext));
  } else {
    dlg.setFileMode(AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  const std::string filter = FmxQtFileFilter(Filter);
  // Qt takes a list with one entry per filter, so the joined text is split again at its ";;".
  // Without a usable pair no name filter is set.
  if (!filter.empty()) dlg.setNameFilters(Q(filter).split(QStringLiteral(";;")));
  if (!FileName.empty()) dlg.selectFile(Q(FileName));
  dlg.setWindowModality(Qt::ApplicationModal);
  if (GHook) GHook(&dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  for (const QString& f : dlg.selectedFiles()) Files.push_back(f.toStdString());
  if (Files.empty()) return false;
  // With several files chosen FileName holds just the first; callers that allow multiple selection
  // read Files.
  FileName = Files.front();
  return true;
}

bool SelectDirectory(const std::string& ACaption, const std::string& AStartDir, std::string& ADirectory) {
  Application().Initialize();
  QFileDialog dlg(DialogParent(), Q(ACaption), Q(AStartDir));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setWindowModality(Qt::ApplicationModal);
  if (GHook) GHook(&dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dlg.selectedFiles();
  if (chosen.isEmpty()) return false;
  // The only write to ADirectory, placed after both early returns so that a cancel leaves the
  // caller's value alone.
  ADirectory = chosen.front().toStdString();
  return true;
}

// Qt enlarges a widget that is below its new minimum. A 300 by 200 window given a minimum of 400
// by 300 becomes 400 by 300 while the form still reports the old size, so the two are compared and
// the form is updated.
void FmxSetMinimumClientSize(TCommonCustomForm& AForm, int32_t AWidth, int32_t AHeight) {
  QWidget* w = AForm.Widget();
  w->setMinimumSize(AWidth, AHeight);
  // A window that was smaller has grown: the form's size and alignment follow.
  if (w->width() != AForm.ClientWidth() || w->height() != AForm.ClientHeight()) {
    AForm.SetClientWidth(w->width());
    AForm.SetClientHeight(w->height());
  }
}

namespace zef::fmx::detail {
// Replaces the previous hook; passing an empty function turns it off.
void SetStandardDialogHook(std::function<void(QWidget*)> AHook) { GHook = std::move(AHook); }
}  // namespace zef::fmx::detail
