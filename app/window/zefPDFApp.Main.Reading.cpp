// Reading mode, full screen, the presentation window, reading aloud and the settings of
// invoice capture.
#include <algorithm>
#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.Learn.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Speech.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"

namespace fs = std::filesystem;

namespace {
constexpr uint16_t kKeyEscape = 27, kKeyPageUp = 33, kKeyPageDown = 34, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
                   kKeyDown = 40;

// The presentation window: it asks the main window for its keys.
class TzpPresentForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TzpPresentForm"; }
};

// The presentation's keys are the window's: no control in it may take the keyboard (the page
// view would scroll with the arrows and eat Escape).
void NeverFocus(TFmxObject* AObject) {
  // Objects that are not controls have no focus flag to clear, but their children are still
  // visited, since a control may sit below them.
  if (auto* c = dynamic_cast<TControl*>(AObject)) c->SetCanFocus(false);
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) NeverFocus(AObject->Children(i));
}

// Looks at the direct children of the form and returns the last page view among them. A null form
// gives null, so callers can pass FPresent.get() while no presentation is running.
TzpPageView* PresentedView(TForm* AForm) {
  if (!AForm) return nullptr;
  TzpPageView* view = nullptr;
  for (int32_t i = 0; i < AForm->ChildrenCount(); ++i)
    if (auto* v = dynamic_cast<TzpPageView*>(AForm->Children(i))) view = v;
  return view;
}
}  // namespace

namespace zef::app::detail {
// The order of the returned fields is a contract with ShowInvoiceSettings, which reads the answers
// as f[0] to f[6]. Insert or move a field here and the indexes there must follow.
std::vector<TzpField> InvoiceSettingsFields(const std::string& AStartFolder) {
  TzpSettings& s = ZpSettings();
  const std::string yes = ZpTr("Ja"), no = ZpTr("Nein");
  const std::vector<std::string> targets = {ZpTargetName(etXRechnungUbl), ZpTargetName(etXRechnungCii),
                                            ZpTargetName(etZugferd)};
  return {TzpField::Choice(ZpTr("Zielformat"), targets, ZpTargetName(ZpCaptureTarget())),
          TzpField::Folder(ZpTr("Ausgabeordner (leer = Ordner des Originals)"), s.GetString("erfassen.ordner", ""),
                           AStartFolder),
          TzpField::Choice(
              ZpTr("Drucker „zefPDF E-Rechnung“: ohne Rückfrage erzeugen, wenn alle Angaben erkannt wurden"),
              {yes, no}, s.GetString("erfassen.drucker.auto", "1") == "1" ? yes : no),
          TzpField::Text(ZpTr("Eigene Firma (Empfänger eingehender Rechnungen; mehrere durch „;“ getrennt)"),
                         s.GetString("erfassen.eigene_firma", "")),
          TzpField::Choice(ZpTr("Aus bestätigten Erfassungen lernen (lokal, verschlüsselt)"), {yes, no},
                           ZpLearnEnabled() ? yes : no),
          TzpField::Choice(ZpTrFmt("Gelerntes anonym mit anderen zefPDF-Installationen teilen (nur Gewichte, keine "
                                   "Inhalte; %s)",
                                   {ZpLearnShareStatus()}),
                           {no, yes}, ZpLearnShareEnabled() ? yes : no),
          TzpField::Choice(ZpTrFmt("Gelerntes zurücksetzen (Stand: %s)", {ZpLearnStatus()}), {no, yes}, no)};
}
}  // namespace zef::app::detail

void TzpMainForm::ShowInvoiceSettings() {
  std::string start;
  // The folder dialog starts beside the active document. With no document, no file name or a name
  // without a folder, start stays empty and the capture folder is used.
  if (FActive && FActive->Doc && !FActive->Doc->FileName().empty())
    start = fs::path(FActive->Doc->FileName()).parent_path().string();
  if (start.empty()) start = zef::app::detail::CaptureDocumentsFolder();
  std::vector<TzpField> f = zef::app::detail::InvoiceSettingsFields(start);
  // Cancelling returns before the first setting is written.
  if (!ZpAsk(ZpTr("E-Rechnung aus PDF"), f)) return;
  const std::string yes = ZpTr("Ja");
  // The answer is the displayed name, so it is mapped back by comparing it with the name of each
  // target. Without a match the stored target stays as it was.
  for (const TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd})
    if (ZpTargetName(t) == f[0].Value) ZpSetCaptureTarget(t);
  TzpSettings& s = ZpSettings();
  // Trimmed, so that a field holding just blanks is stored as empty, which the dialog describes as
  // the folder of the original.
  s.SetString("erfassen.ordner", Trim(f[1].Value));
  s.SetString("erfassen.drucker.auto", f[2].Value == yes ? "1" : "0");
  s.SetString("erfassen.eigene_firma", Trim(f[3].Value));
  s.SetString("lernen.aktiv", f[4].Value == yes ? "1" : "0");
  s.Save();
  ZpSetLearnShare(f[5].Value == yes);
  // The field is preselected with "Nein", so learned data is reset only after a deliberate choice
  // in this dialog.
  if (f[6].Value == yes) {
    ZpLearnReset();
    FStatusBar->SetLeftText(ZpTr("Gelerntes zurückgesetzt – Grundmodell wird wieder verwendet."));
  }
}

// Usable while the window is still incomplete: ribbon, status bar and active tab are each checked
// first. Realign comes after the visibility changes so that the layout takes up the space gained
// or lost. Focus then goes to the page view, so the keyboard works on the page.
void TzpMainForm::SetReadingMode(bool AOn) {
  FReading = AOn;
  // Hidden, not destroyed: their state comes back with them.
  if (FRibbon) FRibbon->SetVisible(!AOn);
  if (FStatusBar) FStatusBar->SetVisible(!AOn);
  Realign();
  if (FActive) {
    FDock->ActivatePanel(FActive->Id);
    if (FActive->View) FActive->View->SetFocus();
  }
}

void TzpMainForm::ToggleFullScreen() {
  // The window's real state decides, not FReading. Leaving full screen therefore also ends a
  // reading mode that was switched on beforehand.
  const bool on = !FmxIsFullScreen(*this);
  FmxSetFullScreen(*this, on);
  SetReadingMode(on);
}

void TzpMainForm::StartPresentation() {
  TzpDocument* doc = CurrentDocument();
  // A running presentation is destroyed before the new one is built; there is one at a time.
  FPresent.reset();
  // Created without an owner, because the unique_ptr, and later FPresent, decides its lifetime.
  // The page view is owned by the form and goes with it.
  auto form = std::make_unique<TzpPresentForm>(nullptr);
  form->SetCaption(ZpTr("Präsentation"));
  form->BorderStyle = TFmxFormBorderStyle::None;
  form->Fill = TBrush{bkSolid, 0xFF000000};
  auto* view = new TzpPageView(form.get());
  view->SetParent(form.get());
  view->SetAlign(TAlignLayout::Client);
  // Black around the pages too, not the view's theme grey.
  view->SetBackground(form->Fill.Color);
  view->SetDocument(doc);
  view->SetZoomMode(zmFitPage);
  view->GoToPage(FActive->View ? FActive->View->CurrentPage() : 0);
  // One page at a time, as the keys turn them: a notch never shows two halves.
  view->SetWheelTurnsPages(true);
  // Runs once the view is set up and covers the view with the children it has by then.
  NeverFocus(view);
  form->OnKeyDown = [this](TCommonCustomForm*, uint16_t& key, char32_t& ch, TShiftState shift) {
    Guarded([&] { PresentKeyDown(key, ch, shift); });
  };
  // Stored before the form is shown: PresentKeyDown finds its view through FPresent and would
  // ignore keys while that is empty.
  FPresent = std::move(form);
  FmxSetFullScreen(*FPresent, true);
  FPresent->Show();
}

// Setting AKey to 0 marks a key as used, so the form does not process it further. Keys not listed
// here pass through unchanged.
void TzpMainForm::PresentKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState) {
  TzpPageView* view = PresentedView(FPresent.get());
  if (!view) return;
  const int32_t count = view->Document() && view->Document()->Pdf() ? view->Document()->Pdf()->PageCount() : 0;
  if (AKey == kKeyEscape) {
    AKey = 0;
    // Back in the window on the page last shown, as the viewers of the desktop do.
    for (const auto& tab : FTabs)
      if (tab && tab->View && tab->Doc.get() == view->Document()) tab->View->GoToPage(view->CurrentPage());
    TForm* closing = FPresent.get();
    closing->Close();
    // Never freed inside its own key handler; a presentation started meanwhile stays.
    TThread::ForceQueue(this, [this, closing] {
      if (FPresent.get() == closing) ClosePresentationOf(nullptr);
    });
  } else if (AKey == kKeyPageDown || AKey == kKeyRight || AKey == kKeyDown || AKeyChar == U' ') {
    // Page numbers count from 0. In a document of 10 pages the last is 9, and min(9, 9 + 1) keeps
    // the view there.
    view->GoToPage(std::min(count - 1, view->CurrentPage() + 1));
    AKey = 0;
    // The space bar is recognised by its character, not its key code, so the character has to be
    // cleared as well.
    AKeyChar = 0;
  } else if (AKey == kKeyPageUp || AKey == kKeyLeft || AKey == kKeyUp) {
    view->GoToPage(std::max(0, view->CurrentPage() - 1));
    AKey = 0;
  }
}

// With nullptr the presentation is closed whatever it shows; with a document, only if it shows
// that one. Nothing happens when none is running.
void TzpMainForm::ClosePresentationOf(const TzpDocument* ADocument) {
  // The presentation must not outlive the document it shows.
  if (TzpPageView* view = PresentedView(FPresent.get()); view && (!ADocument || view->Document() == ADocument)) {
    // The view lets go of the document first, so destroying the form does not work on a document
    // that is about to disappear.
    view->SetDocument(nullptr);
    FPresent.reset();
  }
}
