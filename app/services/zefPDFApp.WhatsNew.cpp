/*
 * Announces what the running version brings, at most once by itself per version, and on request
 * through a program argument. The startup check compares the version stored in the settings with
 * the running one, stores the new one and queues the dialog with a delay. The dialog builds its
 * cards from the entry list, taking text, glyph and colour from each entry's kind, and sizes
 * itself after the wrapped texts are measured. Forms, timers and the shown counter belong to the
 * main thread, which is why the delayed step goes through its queue.
 */
#include "app/services/zefPDFApp.WhatsNew.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/ribbon/zefRibbon.SVGImage.h"

namespace {

// Holds the version for which the startup check last ran to its end, whether or not a dialog
// followed.
constexpr const char* kSettingKey = "whatsnew.version";
constexpr uint32_t kShowDelayMs = 800;
int32_t GShown = 0;

TzpWhatsNewItem ZpMakeWhatsNewItem(TzpWhatsNewKind AKind, std::string_view ATitle, std::string_view ADescription) {
  return {AKind, ZpTr(ATitle), ZpTr(ADescription)};
}

// Maps a value outside the enumeration, say 7, to wkImprovement, so that text, glyph and colour of
// such an entry agree with each other.
TzpWhatsNewKind Known(TzpWhatsNewKind AKind) {
  return AKind <= TzpWhatsNewKind::wkBugfix ? AKind : TzpWhatsNewKind::wkImprovement;
}

std::string ZpWhatsNewKindText(TzpWhatsNewKind AKind) {
  switch (Known(AKind)) {
    case TzpWhatsNewKind::wkFeature: return ZpTr("Neu");
    case TzpWhatsNewKind::wkBugfix: return ZpTr("Behoben");
    default: return ZpTr("Verbessert");
  }
}

std::string ZpWhatsNewGlyph(TzpWhatsNewKind AKind) {
  switch (Known(AKind)) {
    case TzpWhatsNewKind::wkFeature: return "sparkle";
    case TzpWhatsNewKind::wkBugfix: return "bug";
    default: return "arrow_trending";
  }
}

TAlphaColor ZpWhatsNewKindColor(TzpWhatsNewKind AKind) {
  switch (Known(AKind)) {
    case TzpWhatsNewKind::wkFeature: return 0xFF2E8B57;
    case TzpWhatsNewKind::wkBugfix: return 0xFFD9822B;
    default: return 0xFF2F6FB5;
  }
}

// A step queued to the main thread after ADelayMs on the program's clock; the timer that waits
// frees itself through the queue once it has handed the step on.
void QueueDelayed(uint32_t ADelayMs, TThreadProcedure AStep) {
  // The timer has no owner, so nothing but the queued step below frees it.
  auto* t = new TClockTimer(nullptr);
  t->SetInterval(ADelayMs);
  t->OnTimer = [t, AStep](TClockTimer*) {
    // Stopped first, so that the step is queued once even if the queue is served later than the
    // next interval.
    t->SetEnabled(false);
    // The timer cannot be deleted right here, because the closure now running is stored in its
    // OnTimer. The queued closure has its own copies of t and AStep, so AStep survives the delete.
    TThread::ForceQueue(nullptr, [t, AStep] {
      delete t;
      AStep();
    });
  };
  t->SetEnabled(true);
}

}  // namespace

// The list is built and translated anew on each call. An empty list would keep the startup check
// from opening the dialog.
std::vector<TzpWhatsNewItem> ZpWhatsNewItems() {
  return {
      ZpMakeWhatsNewItem(TzpWhatsNewKind::wkFeature, "ZUGFeRD: Seiten und XML abgleichen",
                         "zefPDF prüft, ob auf den PDF-Seiten dieselben Nummern, Daten und Beträge stehen wie in der "
                         "eingebetteten XML, und zeigt jede Abweichung."),
      // This platform recognises text locally with its own engine, not the Mac's.
      ZpMakeWhatsNewItem(TzpWhatsNewKind::wkFeature, "Texterkennung jetzt auch unter Linux",
                         "Gescannte Seiten und Rechnungen werden lokal mit Tesseract erkannt – durchsuchbar und bereit "
                         "für „Aus PDF erfassen“."),
  };
}

// Lays out a band of 180 on the left and a column of 484 starting at 208, which leaves 28 free on
// the right of the 720. Heights depend on how the translated texts wrap, so the bounds of column,
// window and band are set last.
TzpWhatsNewForm::TzpWhatsNewForm(const std::string& AVersion) {
  const std::string heading = ZpTrFmt("Neu in %s", {kZpProductName});
  SetCaption(heading);
  SetClientWidth(720);
  auto* back = new TRectangle(this);
  back->SetParent(this);
  back->SetAlign(TAlignLayout::Client);
  back->Fill = {bkSolid, 0xFFF5F9FD};
  back->Stroke.Kind = bkNone;
  auto* band = new TRectangle(this);
  band->SetParent(back);
  band->Fill = {bkSolid, 0xFF2B579A};
  band->Stroke.Kind = bkNone;
  ZpCreateLogo(this, band, 96)->SetPosition(42, 60);
  ZpDialogAddText(this, band, ZpTrFmt("Version %s", {AVersion}), TAlphaColors::White, true, 13, 10, 180, 160)
      ->SetHorzTextAlign(taCenter);

  auto* col = new TLayout(this);
  col->SetParent(back);
  constexpr float W = 484;
  // From here y is the running top of the next element in the column; each block adds its measured
  // height and a gap.
  float y = ZpDialogAddText(this, col, heading, 0xFF172534, true, 20, 0, 0, W)->Height() + 6;
  y += ZpDialogAddText(this, col, ZpTr("Das ist neu und verbessert:"), 0xFF34495E, false, 11, 0, y, W)->Height() + 14;
  for (const TzpWhatsNewItem& item : ZpWhatsNewItems()) {
    const TAlphaColor color = ZpWhatsNewKindColor(item.Kind);
    auto* card = new TRectangle(this);
    card->SetParent(col);
    card->Fill = {bkSolid, TAlphaColors::White};
    card->Stroke = {bkSolid, 0xFFDCE6F0, 1};
    card->XRadius = card->YRadius = 6;
    auto* icon = new TZefSvgImage(this);
    icon->SetParent(card);
    icon->SetBounds(12, 12, 24, 24);
    icon->SetFixedColor(color);
    icon->SetGlyph(ZpWhatsNewGlyph(item.Kind));
    FIcons.push_back(icon);
    auto* badge = new TRectangle(this);
    badge->SetParent(card);
    badge->XRadius = badge->YRadius = 9;
    badge->Fill = {bkSolid, color};
    badge->Stroke.Kind = bkNone;
    const std::string kind = ZpWhatsNewKindText(item.Kind);
    TWrapLabel* label = ZpDialogAddText(this, badge, kind, TAlphaColors::White, true, 9, 8, 2, 120);
    label->SetWordWrap(false);
    // The label does not wrap, so it takes the measured text width plus 2 spare. A text 40 wide
    // gives a label of 42 and, with 8 on either side, a badge of 58.
    label->SetWidth(ZpDialogTextWidth(kind, true, 9) + 2);
    badge->SetBounds(48, 10, label->Width() + 16, 18);
    TWrapLabel* title = ZpDialogAddText(this, card, item.Title, 0xFF172534, true, 12, 48, 32, 422);
    const float descTop = title->Height() + 32 + 2;
    TWrapLabel* desc = ZpDialogAddText(this, card, item.Description, 0xFF34495E, false, 11, 48, descTop, 422);
    // The card grows with its description: a title 16 high puts the description at 50, and with 30
    // lines' height the card gets 50 + 30 + 10 = 90. The minimum of 48 fits the icon of 24 with 12
    // above and below.
    const float cardHeight = std::max(descTop + desc->Height() + 10, 48.0f);
    card->SetBounds(0, y, W, cardHeight);
    y += cardHeight + 8;
  }
  AddCloseButton(col, 364, y + 8);
  // Reserves 8 + 32 below the last card for the close button. With y at 250 that is 290, raised to
  // 300, and the window becomes 348 high with 24 above and below.
  const float contentHeight = std::max(y + 8 + 32, 300.0f);
  col->SetBounds(208, 24, W, contentHeight);
  SetClientHeight(static_cast<int32_t>(std::lround(contentHeight + 48)));
  // Reads the client height back, so it has to follow SetClientHeight for the band to reach the
  // bottom.
  band->SetBounds(0, 0, 180, static_cast<float>(ClientHeight()));
}

void ZpShowWhatsNew() {
  auto dialog = std::make_unique<TzpWhatsNewForm>(kZpVersion);
  // Counted before the modal run, so the count already includes a dialog that is still open.
  ++GShown;
  zef::app::detail::RunDialog(*dialog);
}

void ZpWhatsNewStartupCheck(TCommonCustomForm* AMainForm) {
  // Leaving here stores nothing, so the announcement stays due for a later ordinary start.
  if (!AMainForm || !ZpStartupWanted() || ZpScriptActive()) return;
  const std::vector<std::string>& args = ZpProgramArgs();
  // Starts at 1 because argument 0 is the program itself. The switch shows the dialog whatever
  // version is stored and returns before the settings are touched.
  for (size_t i = 1; i < args.size(); ++i)
    if (SameText(args[i], "--neuerungen")) {
      QueueDelayed(kShowDelayMs, [] { ZpShowWhatsNew(); });
      return;
    }
  TzpSettings& settings = ZpSettings();
  // Any difference counts, so going back to an older version announces that one too.
  if (settings.GetString(kSettingKey, "") == kZpVersion) return;
  // Read before the saving below, so that this start's own saving cannot make a first installation
  // look like an existing one.
  const bool existed = settings.FExisted;
  // Stored before the dialog opens, so that it is due once even when the program ends first.
  settings.SetString(kSettingKey, kZpVersion);
  settings.Save();
  // A first installation has nothing to compare with: its version is stored and no dialog appears,
  // and the next start ends at the comparison above.
  if (!existed || ZpWhatsNewItems().empty()) return;
  QueueDelayed(kShowDelayMs, [AMainForm] {
    // The main window may have been closed or replaced during the delay. Only the pointer is
    // compared, so the captured form is not touched unless it is still the main one.
    if (Application().MainForm() != AMainForm) return;
    ZpShowWhatsNew();
    AMainForm->Show();
  });
}

std::string ZpWhatsNewDialogLayoutProblems() {
  // The form is built but never run, so the check neither blocks nor raises the shown count.
  auto dialog = std::make_unique<TzpWhatsNewForm>(kZpVersion);
  return ZpDialogTextProblems(*dialog, false) + ZpDialogCloseProblem(*dialog);
}

namespace zef::app::detail {
int32_t WhatsNewShownCount() { return GShown; }
}  // namespace zef::app::detail
