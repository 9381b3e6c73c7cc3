/*
 * Shows a frameless splash while the application starts, feeds it status lines and a progress bar,
 * and takes it away again. GCurrent names the splash the steps go to; without one the step calls
 * do nothing, so start-up code need not ask first. Control runs from ZpStartupBegin through
 * ZpStartupStage to ZpStartupFinish, whose timer hides the window, while ZpStartupHideNow cuts
 * that short. Hiding and freeing are separate: a hidden splash waits in Live() until the event
 * queue or ZpStartupShutdown deletes it.
 */
#include "app/services/zefPDFApp.Startup.h"

#include <algorithm>
#include <set>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"

std::function<void(const std::string&)> ZpTraceSink;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr uint32_t kCloseAfterShowMs = 2500;
constexpr uint32_t kMinFinishShownMs = 1200;

TzpStartupForm* GCurrent = nullptr;
int32_t GFreed = 0;
// Every splash not yet freed: the current one and those hidden and queued for freeing, which
// the event loop may end before it gets to.
std::set<TzpStartupForm*>& Live() {
  static std::set<TzpStartupForm*> live;
  return live;
}

// Membership in Live() decides whether there is anything to delete: the pointer is looked up, not
// followed, so a queued call that comes after ZpStartupShutdown finds no entry and leaves the dead
// address alone.
void FreeSplash(TzpStartupForm* AForm) {
  if (!Live().erase(AForm)) return;  // freed already (at shutdown)
  delete AForm;
  ++GFreed;
}

// Freed from the event queue, after the event that hid it has been handled.
void QueueFree(TzpStartupForm* AForm) {
  TThread::ForceQueue(nullptr, [AForm] { FreeSplash(AForm); });
}

TWrapLabel* SplashLabel(TComponent* AOwner, TFmxObject* AParent, const TRectF& ARect, TAlphaColor AColor,
                        bool ABold, float ASize, const std::string& AText) {
  auto* l = new TWrapLabel(AOwner);
  l->SetWordWrap(false);
  // A translation too long for its place ends with "…" instead of running out of it.
  l->Trimming = TTextTrimming::Character;
  l->SetParent(AParent);
  l->SetHitTest(false);
  l->Font().Family = "Zefwerk Sans";
  l->Font().Size = ASize;
  l->Font().Style = ABold ? fsBold : 0;
  l->FontChanged();
  // Zero means that no text setting comes from the style, so the font and colour set here hold.
  l->StyledSettings = 0;
  l->SetFontColor(AColor);
  l->SetHorzTextAlign(taLeading);
  l->SetVertTextAlign(taCenter);
  l->SetBounds(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  l->SetText(AText);
  return l;
}

}  // namespace

// The layout uses fixed units: a panel 252 wide on the left, then a column from 276 to 616, which
// leaves 24 free on both sides (276 − 252 and 640 − 616). The controls are owned by the form or by
// a control it owns, so the one delete in the catch block also removes what a half-built splash
// already holds.
TzpStartupForm* TzpStartupForm::CreateStartup() {
  auto* f = new TzpStartupForm();
  try {
    f->SetCaption(kZpProductName);
    f->BorderStyle = TFmxFormBorderStyle::None;
    f->BorderIcons = 0;
    f->FormStyle = TFormStyle::StayOnTop;
    f->Position = TFormPosition::ScreenCenter;
    f->SetClientWidth(kWidth);
    f->SetClientHeight(kHeight);

    auto* back = new TRectangle(f);
    back->SetParent(f);
    back->SetAlign(TAlignLayout::Client);
    back->Fill = {bkSolid, 0xFFF5F9FD};
    back->Stroke = {bkSolid, 0xFFBDD2E6, 1};

    auto* left = new TRectangle(back);
    left->SetParent(back);
    left->SetBounds(0, 0, 252, kHeight);
    left->SetAlign(TAlignLayout::Left);
    left->Fill = {bkSolid, 0xFF2B579A};
    left->Stroke.Kind = bkNone;
    left->SetClipChildren(true);

    auto* ring = new TEllipse(left);
    ring->SetParent(left);
    // Centred across the panel: 29 + 194 + 29 = 252.
    ring->SetBounds(29, 54, 194, 194);
    ring->Fill = {bkSolid, 0x261BC0EA};
    ring->Stroke.Kind = bkNone;
    ring->SetHitTest(false);

    TSkSvg* logo = ZpCreateLogo(f, left, 156);
    logo->SetPosition(48, 72);

    TLabel* name = SplashLabel(f, left, {28, 260, 224, 302}, 0xFFFFFFFF, true, 26, kZpProductName);
    name->SetHorzTextAlign(taCenter);
    TLabel* tag = SplashLabel(f, left, {28, 304, 224, 328}, 0xFFD8EDFF, false, 10, ZpTr("PDF-Betrachter und E-Rechnung"));
    tag->SetHorzTextAlign(taCenter);
    SplashLabel(f, back, {276, 38, 616, 78}, 0xFF172534, true, 20, ZpTr("Willkommen"));
    f->FStatus = SplashLabel(f, back, {276, 132, 616, 164}, 0xFF2B579A, true, 13, ZpTr("Wird gestartet …"));
    TWrapLabel* detail = SplashLabel(f, back, {276, 170, 616, 224}, 0xFF607080, false, 10.5f, std::string());
    detail->SetWordWrap(true);
    f->FDetail = detail;
    f->FDetail->SetVertTextAlign(taLeading);
    // The footer row carries the rights notice.
    SplashLabel(f, back, {276, 302, 616, 330}, 0xFF8092A4, true, 12, ZpTitleBase());

    f->FTrack = new TRectangle(f);
    f->FTrack->SetParent(back);
    f->FTrack->SetBounds(276, 248, 340, 8);
    f->FTrack->Fill = {bkSolid, 0xFFDDE8F2};
    f->FTrack->Stroke.Kind = bkNone;
    f->FTrack->XRadius = f->FTrack->YRadius = 4;
    f->FFill = new TRectangle(f);
    f->FFill->SetParent(f->FTrack);
    // Starts without width; SetStep widens it as a share of the 340 wide track.
    f->FFill->SetBounds(0, 0, 0, 8);
    f->FFill->Fill = {bkSolid, 0xFF00A7E1};
    f->FFill->Stroke.Kind = bkNone;
    f->FFill->XRadius = f->FFill->YRadius = 4;
  } catch (...) {
    delete f;
    throw;
  }
  return f;
}

void TzpStartupForm::SetStep(const std::string& AStatus, const std::string& ADetail, float AProgress) {
  FStatus->SetText(AStatus);
  FDetail->SetText(ADetail);
  // A lower value keeps the bar where it is: after 0.6, a step with 0.4 stays at 0.6, and 340 ×
  // 0.6 gives a fill 204 wide.
  FProgress = std::max(FProgress, std::clamp(AProgress, 0.0f, 1.0f));
  FFill->SetWidth(FTrack->Width() * FProgress);
  Invalidate();
  // Start-up work keeps the event loop from running, so pending paints are handled here. This can
  // also run code that hides the splash, hence no member is touched after this line.
  Application().ProcessMessages();
}

// Runs inside the event of a timer that the form owns. Deleting the form here would destroy the
// timer under its own handler, so the form is hidden and queued instead. Switching the timer off
// first makes it fire once; a null ASender is accepted.
void TzpStartupForm::CloseTimerTick(TClockTimer* ASender) {
  if (ASender) ASender->SetEnabled(false);
  Hide();
  if (GCurrent == this) {
    GCurrent = nullptr;
    QueueFree(this);
  }
  // A splash that is no longer the current one was queued for freeing when it stopped being it.
}

bool ZpStartupWanted(const std::vector<std::string>& AArgs) {
  for (size_t i = 1; i < AArgs.size(); ++i)
    if (StartsText("--selftest", AArgs[i]) || StartsText("--screenshots", AArgs[i])) return false;
  return true;
}

bool ZpStartupWanted() { return ZpStartupWanted(ZpProgramArgs()); }

// Does nothing while a splash is current. The form is entered in Live() and GCurrent before Show,
// since the first message round may already run code that looks for it. If building it throws, f
// is still null, and the clean-up in the catch block does no harm with null.
void ZpStartupShow() {
  if (GCurrent) return;
  TzpStartupForm* f = nullptr;
  try {
    f = TzpStartupForm::CreateStartup();
    Live().insert(f);
    GCurrent = f;
    f->FShownAt = TFmxClock::TickCount();
    f->Show();
    Application().ProcessMessages();
  } catch (...) {
    // Start-up goes on without a splash.
    if (GCurrent == f) GCurrent = nullptr;
    Live().erase(f);
    delete f;
  }
}

void ZpStartupStep(const std::string& AStatus, const std::string& ADetail, float AProgress) {
  if (GCurrent) GCurrent->SetStep(AStatus, ADetail, AProgress);
}

void ZpStartupBegin() {
  if (!ZpStartupWanted()) return;
  ZpStartupShow();
  // The first step fills a tenth of the track, 34 of 340.
  ZpStartupStep(ZpTrFmt("%s wird gestartet …", {kZpProductName}), ZpTrFmt("Version %s", {kZpVersion}), 0.1f);
}

void ZpStartupStage(const std::string& ADetail, float AProgress) {
  if (GCurrent) GCurrent->SetStep(ZpTrFmt("%s wird gestartet …", {kZpProductName}), ADetail, AProgress);
}

void ZpStartupFinish(const std::string& ADetail) {
  TzpStartupForm* f = GCurrent;
  // A countdown that is already running is not restarted by a second call.
  if (!f || (f->FCloseTimer && f->FCloseTimer->Enabled())) return;
  // The unsigned 32-bit difference stays right even if the counter's low 32 bits wrap between the
  // two readings.
  const uint32_t elapsed = TFmxClock::TickCount() - static_cast<uint32_t>(f->FShownAt);
  f->SetStep(ZpTrFmt("Fertig – viel Spaß mit %s!", {kZpProductName}), ADetail, 1);
  // SetStep handled messages, and the splash may have been hidden meanwhile. The pointer is
  // therefore compared before it is followed again.
  if (GCurrent != f) return;
  // Signed, because elapsed can exceed 2500. Shown 800 ms ago, 1700 ms remain; shown 2000 ms ago,
  // the remaining 500 are raised to 1200; shown 4000 ms ago, −1500 is raised to 1200 as well.
  const int64_t wait = static_cast<int64_t>(kCloseAfterShowMs) - static_cast<int64_t>(elapsed);
  if (!f->FCloseTimer) f->FCloseTimer = new TClockTimer(f);
  f->FCloseTimer->SetEnabled(false);
  f->FCloseTimer->SetInterval(static_cast<uint32_t>(std::max<int64_t>(wait, kMinFinishShownMs)));
  f->FCloseTimer->OnTimer = [f](TClockTimer* t) { f->CloseTimerTick(t); };
  f->FCloseTimer->SetEnabled(true);
}

void ZpStartupHideNow() {
  TzpStartupForm* f = GCurrent;
  if (!f) return;
  // Cleared first, so steps that still arrive find no splash. The timer is null until
  // ZpStartupFinish has made it; a running one is stopped so that it does not fire on a window
  // waiting to be freed.
  GCurrent = nullptr;
  if (f->CloseTimer()) f->CloseTimer()->SetEnabled(false);
  f->Hide();
  QueueFree(f);
}

bool ZpStartupVisible() { return GCurrent != nullptr; }

std::string ZpStartupLanguageName() {
  const std::string current = ZpLanguageCurrent();
  for (const TzpLanguage& l : ZpLanguages())
    if (SameText(l.Tag, current)) return l.NativeName;
  return "Deutsch";
}

void ZpTrace(const std::string& ALine) {
  // Calling an empty std::function throws, so without a sink the line is dropped.
  if (ZpTraceSink) ZpTraceSink(ALine);
}

void ZpStartupShutdown() {
  GCurrent = nullptr;
  // A copy: freeing changes the set.
  const std::set<TzpStartupForm*> live = Live();
  for (TzpStartupForm* f : live) FreeSplash(f);
  ZpTraceSink = nullptr;
}

namespace zef::app::detail {
TzpStartupForm* StartupCurrent() { return GCurrent; }
int32_t StartupFreedCount() { return GFreed; }
}  // namespace zef::app::detail
