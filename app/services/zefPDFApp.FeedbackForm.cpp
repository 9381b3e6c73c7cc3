/*
 * Shows the window in which the user writes a bug report, an idea, a wish or a crash report, and
 * sends it. Two entry functions choose caption, introduction and prefilled texts, build the form
 * and hand it to one helper that runs it modally or leaves it open. In the form, each text change
 * re-evaluates whether sending is possible; a click submits synchronously, shows a failure in the
 * hint line and closes after success. The pointer to the modeless form is shared state: it tells
 * the form which way to close. A last function builds the variants without showing them and
 * collects layout problems.
 */
#include "app/services/zefPDFApp.FeedbackForm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.LayoutCheck.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

namespace {

// Set just for a modeless form; a modal one never appears here. Finish relies on this to tell the
// two apart.
TzpFeedbackForm* GOpenForm = nullptr;

// The parent is also passed as owner, so callers keep plain pointers and don't delete them.
TWrapLabel* NewWrapLabel(TFmxObject* AParent, TAlignLayout AAlign, float AHeight, const std::string& AText) {
  auto* l = new TWrapLabel(AParent);
  l->SetParent(AParent);
  l->SetAlign(AAlign);
  l->SetHeight(AHeight);
  l->SetWordWrap(true);
  l->SetVertTextAlign(taLeading);
  l->SetText(AText);
  return l;
}

// A wrapping label that grows when its text needs more lines at its width (a longer translation,
// a narrower window); it never gets lower than it was made.
void GrowWithText(TWrapLabel* ALabel) {
  // The height at the time of this call becomes the lower limit, so the label must have its
  // starting height before. A hint made 40 high whose text needs 51.3 grows to 52 and returns to
  // 40 when a wider window lets the text fit again.
  const float least = ALabel->Height();
  ALabel->OnResize = [ALabel, least](TControl*) {
    const float want = std::max(least, std::ceil(ALabel->WrappedHeight()));
    // The tolerance ends the cycle: setting the height can raise OnResize again, and that second
    // pass finds nothing left to change.
    if (std::abs(want - ALabel->Height()) > 0.5f) ALabel->SetHeight(want);
  };
}

// A new text doesn't change the label's size by itself, so the handler from GrowWithText is called
// by hand to fit the height.
void SetGrowingText(TWrapLabel* ALabel, const std::string& AText) {
  ALabel->SetText(AText);
  if (ALabel->OnResize) ALabel->OnResize(ALabel);
}

// A bar button keeps its width unless its caption needs more.
void FitButton(TButton* AButton) {
  // 24 is the room around the caption: a text 130 wide gives a button of 154, one 80 wide keeps
  // the bar's usual 120.
  AButton->SetWidth(std::max(AButton->Width(), ZpDialogTextWidth(AButton->Text(), false, AButton->Font().Size) + 24));
}

std::string CrashIntro() {
  return ZpTr("zefPDF hat einen unerwarteten Fehler festgestellt. Bitte senden Sie uns die Meldung – gern mit "
              "einer kurzen Beschreibung, was Sie gerade getan haben. So können wir zefPDF verbessern.");
}

std::string FeedbackIntro(TzpFeedbackKind AKind) {
  switch (AKind) {
    case fbBug:
      return ZpTr("Beschreiben Sie bitte, was Sie getan haben und was stattdessen passiert ist. Die Meldung geht als "
                  "Supportvorgang an Zef-Werk; mitgeschickt werden nur Version, System und die zuletzt ausgeführten "
                  "Befehle.");
    case fbIdea:
      return ZpTr("Welche Idee haben Sie für zefPDF? Je konkreter, desto besser können wir sie einordnen.");
    default:
      return ZpTr("Welche Funktion wünschen Sie sich? Beschreiben Sie bitte den Anwendungsfall.");
  }
}

// Modal: runs the form and frees it; otherwise the form stays open as the remembered one.
bool OpenForm(std::unique_ptr<TzpFeedbackForm> AForm, bool AModal) {
  if (!AModal) {
    // The pointer is stored before Show, so that a Finish coming from the visible window already
    // sees a modeless form. The result is false because nothing has been sent yet.
    GOpenForm = AForm.release();
    GOpenForm->Show();
    return false;
  }
  AForm->FTitleEdit->SetFocus();
  zef::app::detail::RunDialog(*AForm);
  // The result is read while the form still exists; AForm frees it on return.
  return AForm->FSent;
}

}  // namespace

TzpFeedbackForm::TzpFeedbackForm(TzpFeedbackKind AKind, const std::string& ACaption, const std::string& AIntro,
                                 const std::string& ATitle, const std::string& ADescription,
                                 const std::string& AContextJson, const std::string& AAttachName,
                                 const TBytes& AAttachment)
    : TForm(nullptr), FKind(AKind), FContext(AContextJson) {
  Application().Initialize();
  // A file that isn't accepted is dropped without a message: FAttachment stays empty, no check box
  // is made and the report can still be sent.
  if (ZpAttachmentAccepted(AAttachName, AAttachment)) {
    FAttachName = AAttachName;
    FAttachType = ZpAttachmentContentType(AAttachName);
    FAttachment = AAttachment;
  }
  SetCaption(ACaption + " – zefPDF");
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  Position = TFormPosition::MainFormCenter;
  SetClientWidth(640);
  SetClientHeight(520);
  FmxSetMinimumClientSize(*this, 480, 380);
  SetPadding({14, 12, 14, 12});
  OnKeyDown = [this](TCommonCustomForm* f, uint16_t& k, char32_t& c, TShiftState sh) {
    if (k == vk::Escape) {
      // Zeroing the key marks it as handled. Other keys go on to the help keys.
      k = 0;
      Finish(mrCancel);
      return;
    }
    TzpHelpKeys::FormKeyDown(f, k, c, sh);
  };

  // Top-aligned controls stack in the order they are made.
  FIntro = NewWrapLabel(this, TAlignLayout::Top, 54, AIntro);
  NewWrapLabel(this, TAlignLayout::Top, 22, ZpTr("Betreff"))->SetMargins({0, 8, 0, 0});
  FTitleEdit = new TEdit(this);
  FTitleEdit->SetParent(this);
  FTitleEdit->SetAlign(TAlignLayout::Top);
  FTitleEdit->SetMaxLength(200);
  FTitleEdit->SetCanFocus(true);
  FTitleEdit->SetText(ATitle);
  NewWrapLabel(this, TAlignLayout::Top, 22, ZpTr("Beschreibung"))->SetMargins({0, 8, 0, 0});

  // Bottom-aligned controls stack upwards from the bottom edge in the order they are made.
  auto* bar = new TLayout(this);
  bar->SetParent(this);
  bar->SetAlign(TAlignLayout::Bottom);
  bar->SetHeight(34);
  auto addButton = [&](const std::string& AText) {
    TButton* b = ZpDialogBarButton(this, bar, AText);
    FitButton(b);
    return b;
  };
  // Made first, so it sits at the right edge, with the send button to its left.
  TButton* cancel = addButton(ZpTr("Nicht senden"));
  cancel->Cancel = true;
  cancel->OnClick = [this](TControl*) { Finish(mrCancel); };
  FSend = addButton(ZpTr("Senden"));
  FSend->Default = true;
  FSend->OnClick = [this](TControl*) { SendClick(); };
  if (!FAttachment.empty()) {
    FAttachBox = new TCheckBox(this);
    FAttachBox->SetParent(this);
    FAttachBox->SetAlign(TAlignLayout::Bottom);
    FAttachBox->SetHeight(24);
    FAttachBox->SetMargins({0, 0, 0, 4});
    FAttachBox->SetIsChecked(true);
    // Kilobytes are rounded up, so a small file never shows as 0: 1 byte gives 1 KB, 1500 bytes
    // give 2 KB, 2048 bytes give exactly 2 KB.
    FAttachBox->SetText(ZpTrFmt("Datei anhängen: %s (%d KB)",
                                {FAttachName, static_cast<int64_t>((FAttachment.size() + 1023) / 1024)}));
  }
  FHint = NewWrapLabel(this, TAlignLayout::Bottom, 40,
                       ZpTr("Mindestens 4 Zeichen im Betreff und 10 Zeichen in der Beschreibung. Keine Kennwörter "
                            "oder Lizenzschlüssel eintragen."));
  FHint->SetMargins({0, 0, 0, 6});
  GrowWithText(FIntro);
  GrowWithText(FHint);

  FText = new TMemo(this);
  FText->SetParent(this);
  // Takes the space that the top and bottom controls leave, so a growing label makes the
  // description lower.
  FText->SetAlign(TAlignLayout::Client);
  FText->SetMargins({0, 0, 0, 8});
  FText->SetCanFocus(true);
  FText->SetText(ADescription);

  // Attached only now because UpdateSend reads both text fields and the send button. FTitleEdit
  // was filled before the other two existed. The direct call below sets the button's state for the
  // prefilled texts.
  FTitleEdit->OnChange = [this](TControl*) { UpdateSend(); };
  FText->OnChange = [this](TControl*) { UpdateSend(); };
  UpdateSend();
  ZpThemeAufObjektAnwenden(this);
  Realign();
  // The labels have their widths now: let them take the height their texts need.
  for (TWrapLabel* l : {FIntro, FHint}) l->OnResize(l);
  // The loop may have changed label heights; this second pass moves the neighbouring controls to
  // match.
  Realign();
}

TzpFeedbackForm::~TzpFeedbackForm() {
  // Compares first, because a modal form may be destroyed while another, modeless one is still
  // open and must stay remembered.
  if (GOpenForm == this) GOpenForm = nullptr;
}

void TzpFeedbackForm::UpdateSend() { FSend->SetEnabled(TestCanSend()); }

bool TzpFeedbackForm::TestCanSend() const { return ZpFeedbackCanSend(FTitleEdit->Text(), FText->Text()); }

void TzpFeedbackForm::TestSetTexts(const std::string& ATitle, const std::string& ADescription) {
  FTitleEdit->SetText(ATitle);
  FText->SetText(ADescription);
  UpdateSend();
}

// Sends the current texts and stores the outcome of this attempt in FSent and FLastResult. An
// unticked box passes an empty name, which makes ZpSupportSubmit leave the attachment out
// altogether.
bool TzpFeedbackForm::Submit() {
  FLastResult = {};
  const bool attach = FAttachBox && FAttachBox->IsChecked();
  FSent = ZpSupportSubmit(FKind, Trim(FTitleEdit->Text()), Trim(FText->Text()), FContext,
                          attach ? FAttachName : std::string(), attach ? FAttachment : TBytes(), FLastResult);
  return FSent;
}

bool TzpFeedbackForm::TestSend() { return TestCanSend() && Submit(); }

// Runs one attempt from the button. After a failure the form stays open with its texts and the
// button is enabled again, so the user can retry; after success the button stays disabled while
// the thanks are shown.
void TzpFeedbackForm::SendClick() {
  if (!TestCanSend()) return;
  FSend->SetEnabled(false);
  SetGrowingText(FHint, ZpTr("Wird gesendet …"));
  bool ok = false;
  // ZpSupportSubmit turns its own exceptions into a result; this catches what is raised around it,
  // such as while copying the attachment.
  try {
    ok = Submit();
  } catch (const std::exception& e) {
    SetGrowingText(FHint, ZpTrFmt("Senden fehlgeschlagen: %s", {std::string(e.what())}));
    FSend->SetEnabled(true);
    return;
  }
  if (!ok) {
    SetGrowingText(FHint, ZpSupportOutcomeText(false, FLastResult));
    FSend->SetEnabled(true);
    return;
  }
  ZpInfo(ZpSupportOutcomeText(true, FLastResult));
  Finish(mrOk);
}

// Ends the form in either mode. The modal result is what ends a modal run; a modeless form has no
// such loop and must be closed explicitly.
void TzpFeedbackForm::Finish(TModalResult AResult) {
  const bool modal = GOpenForm != this;
  SetModalResult(AResult);
  if (!modal) Close();
}

// True only when a modal form has sent its report; a modeless call returns false at once.
bool ZpShowFeedbackDialog(TzpFeedbackKind AKind, const std::string& ATitle, const std::string& ADescription,
                          const std::string& AContextJson, bool AModal, const std::string& AAttachName,
                          const TBytes& AAttachment) {
  return OpenForm(std::make_unique<TzpFeedbackForm>(AKind, ZpFeedbackCaption(AKind), FeedbackIntro(AKind), ATitle,
                                                    ADescription, AContextJson, AAttachName, AAttachment),
                  AModal);
}

void ZpShowCrashDialog(const std::string& AClassName, const std::string& AMessage, bool AModal) {
  // Held until this function returns, so an error raised while a modal report is running doesn't
  // open a second report on top of it.
  const TzpCrashGuard guard;
  if (!guard.Entered()) return;
  OpenForm(std::make_unique<TzpFeedbackForm>(
               fbBug, ZpTr("Unerwarteter Fehler"), CrashIntro(), ZpCrashSubject(AClassName), ZpCrashDescription(AMessage),
               ZpFeedbackContext({"exception_class", AClassName}), std::string(), TBytes()),
           AModal);
}

TzpFeedbackForm* ZpFeedbackDialog() { return GOpenForm; }

std::string ZpFeedbackDialogLayoutProblems() {
  // The three report kinds, and the crash report with a file offered as attachment.
  struct TCase {
    TzpFeedbackKind Kind;
    bool Crash;
  } cases[] = {{fbBug, false}, {fbIdea, false}, {fbWish, false}, {fbBug, true}};
  std::string r;
  for (const TCase& c : cases) {
    // The bytes are filler. Their number matters: together with the ".pdf" name they pass the
    // attachment check, so the crash case also lays out the check box, with "2 KB" in its text.
    const TBytes attachment(2048, 0x25);
    // Each form is a local that is laid out but never shown, and it is destroyed before the next
    // case. GOpenForm isn't touched.
    TzpFeedbackForm form(c.Kind, c.Crash ? ZpTr("Unerwarteter Fehler") : ZpFeedbackCaption(c.Kind),
                         c.Crash ? CrashIntro() : FeedbackIntro(c.Kind), "Betreff", "Beschreibung", "{}",
                         c.Crash ? "Bericht.pdf" : "", c.Crash ? attachment : TBytes());
    form.Realign();
    r += ZpFormLayoutProblems(form);
    // The description keeps room for a few lines.
    if (form.FText->Height() < 80) r += "Beschreibung zu klein; ";
  }
  return r;
}
