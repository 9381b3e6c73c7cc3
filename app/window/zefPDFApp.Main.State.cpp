// The main window's state across starts, its visual style, the start-up trace and the last resort
// for errors: bounds, window state, ribbon and layout are restored at start and saved while the
// program runs; one routine recolours the whole window; every exception that reaches the event
// loop is logged and offered as a report.
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Files.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/model/zefDockManager.Theme.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Layout.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.Types.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {

constexpr off_t kCrashLogCap = 1024 * 1024;
// Smaller stored bounds are a window squeezed by accident: the framework places it instead.
constexpr int32_t kMinWidth = 640, kMinHeight = 480;

std::string ExceptionClassName(const std::exception& E) {
  const char* raw = typeid(E).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(raw);
}

// A message spread over lines would forge further lines of the log.
std::string OneLine(std::string AText) {
  std::replace_if(AText.begin(), AText.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return AText;
}

bool Intersects(int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom, const TRect& AArea) {
  return ALeft < AArea.Right && AArea.Left < ARight && ATop < AArea.Bottom && AArea.Top < ABottom;
}

}  // namespace

std::string ZpCrashLogFile() { return PrivateTempFolder() + "/zefPDF.log"; }

void ZpAppendCrashLog(const std::string& ALine) {
  const std::string path = ZpCrashLogFile();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kCrashLogCap &&
      ::rename(path.c_str(), (path + ".1").c_str()) != 0)
    throw EFCreateError("Datei " + path + " kann nicht umbenannt werden: " + ErrnoText(errno));
  // No link is followed, and a FIFO planted at the path fails at once instead of blocking.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError("Datei " + path + " kann nicht geöffnet werden: " + ErrnoText(errno));
  struct stat fst {};
  if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
    ::close(fd);
    throw EFCreateError("Datei " + path + " ist keine gewöhnliche Datei.");
  }
  const std::string text = ALine + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      throw EWriteError("Datei " + path + " kann nicht geschrieben werden: " + ErrnoText(err));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void TzpMainForm::RestoreWindowBounds() {
  TzpSettings& s = ZpSettings();
  const int32_t width = s.GetInt("fenster.breite", 0), height = s.GetInt("fenster.hoehe", 0);
  if (width >= kMinWidth && height >= kMinHeight) {
    const int64_t left = s.GetInt("fenster.links", 0), top = s.GetInt("fenster.oben", 0);
    // The title strip must lie on a display: one removed since leaves the placement to the
    // framework. All displays together bound the size, so that a damaged setting cannot ask
    // for a window of gigabytes.
    bool visible = false;
    TRect all{};
    for (int32_t i = 0; i < TScreen::DisplayCount(); ++i) {
      const TRect area = TScreen::Displays(i).WorkArea;
      if (Intersects(left + 40, top, left + width - 40, top + 30, area)) visible = true;
      all = i == 0 ? area
                   : TRect{std::min(all.Left, area.Left), std::min(all.Top, area.Top), std::max(all.Right, area.Right),
                           std::max(all.Bottom, area.Bottom)};
    }
    if (visible) {
      const int32_t w = std::min(width, std::max(all.Width(), kMinWidth));
      const int32_t h = std::min(height, std::max(all.Height(), kMinHeight));
      Position = TFormPosition::Designed;
      SetBounds(static_cast<int32_t>(left), static_cast<int32_t>(top), w, h);
      FNormalBounds = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + w),
                       static_cast<int32_t>(top + h)};
    }
  }
  FRestoreMaximized = s.GetString("fenster.maximiert", "1") == "1";
}

void TzpMainForm::FormResize() {
  if (FClosing) return;
  if (FmxWindowState(*this) == TWindowState::wsNormal && Width() >= kMinWidth)
    FNormalBounds = {Left(), Top(), Left() + Width(), Top() + Height()};
  // During a drag of the borderless window's edge the handles stay where the drag holds them.
  if (!ZefRibbonIsResizing(this)) {
    if (FStatusBar) FStatusBar->RefreshWindowState();
    if (FFrame) FFrame->RefreshWindowState();
  }
}

void TzpMainForm::SaveWindowState() {
  if (FClosing || !FDock || !FRibbon) return;
  try {
    const TWindowState state = FmxWindowState(*this);
    if (state == TWindowState::wsNormal) FNormalBounds = {Left(), Top(), Left() + Width(), Top() + Height()};
    TzpSettings& s = ZpSettings();
    // A minimised window keeps what it was before.
    const std::string maximised = state == TWindowState::wsMinimized ? s.GetString("fenster.maximiert", "1")
                                  : state == TWindowState::wsMaximized ? "1"
                                                                       : "0";
    const std::string ribbon = FRibbon->Expanded() ? "1" : "0";
    const std::string layout = FDock->SaveLayoutToString();
    const std::string text = Format("%d|%d|%d|%d|%s|%s|", {FNormalBounds.Left, FNormalBounds.Top, FNormalBounds.Width(),
                                                           FNormalBounds.Height(), maximised, ribbon}) +
                             layout;
    if (text == FStateLast) return;
    FStateLast = text;
    if (FNormalBounds.Width() >= kMinWidth) {
      s.SetInt("fenster.links", FNormalBounds.Left);
      s.SetInt("fenster.oben", FNormalBounds.Top);
      s.SetInt("fenster.breite", FNormalBounds.Width());
      s.SetInt("fenster.hoehe", FNormalBounds.Height());
    }
    s.SetString("fenster.maximiert", maximised);
    s.SetString("fenster.menueband", ribbon);
    s.SetString("fenster.layout", layout);
    s.Save();
  } catch (const std::exception& e) {
    // Nothing the user could act on: only the log hears of it.
    ZpAppendCrashLog("Fensterzustand: " + ExceptionClassName(e) + ": " + OneLine(e.what()));
  }
}

void TzpMainForm::StateTimerTick() {
  // While the ribbon's handles size the window themselves the bounds are half way.
  if (ZefRibbonIsResizing(this)) return;
  SaveWindowState();
}

void TzpMainForm::RestoreMaximized() {
  if (FClosing || Destroying()) return;
  ZefRibbonSetWindowState(this, TWindowState::wsMaximized);
}

void TzpMainForm::StartupTrace(const std::string& AText) {
  FStartupLog.push_back(Format("%6d ms  %s   [%s; %s]",
                               {ZpElapsedMs(), AText, ZefRibbonTextStatsText(), ZefRibbonGlyphStatsText()}));
}

void TzpMainForm::AppException(TFmxObject*, const std::exception& E) {
  // The user's own abort is no error.
  if (dynamic_cast<const EAbort*>(&E)) return;
  // A file that is no readable document is the user's to know, not a fault to report.
  if (dynamic_cast<const EzpOpenError*>(&E)) {
    zef::app::detail::MainShowError(E.what());
    return;
  }
  const std::string cls = ExceptionClassName(E);
  const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", NowLocal()) + " " + cls + ": " + OneLine(E.what());
  FExceptions.push_back(line);
  try {
    ZpAppendCrashLog(line);
  } catch (const std::exception&) {
    // A log that cannot be written must not keep the report from the user.
  }
  if (!ZpScriptActive()) ZpShowCrashDialog(cls, E.what(), true);
}

void TzpMainForm::ApplyVisualStyle(TzpVisualStyle AStyle, bool ASave) {
  ZpThemeAnwenden(AStyle, ASave);
  const TzpPalette palette = ZpPalette();
  ZpThemeRibbon(FStyler, FRibbon);
  if (FLine) FLine->Fill.Color = palette.Rahmen;
  if (FBar) {
    FBar->Theme().SetMode(ZpThemeIstDunkel() ? ttmDark : ttmLight);
    // The bar's labels are written in the bar's own text colour: the dark bar is dark.
    for (TLabel* l : {FPageCount, FSearchInfo})
      if (l) {
        l->StyledSettings &= static_cast<TStyledSettings>(~ssFontColor);
        l->SetFontColor(FBar->Theme().Text());
      }
  }
  if (FDock) FDock->GetTheme()->ApplyPalette(ZpDockPalette());
  ApplySidePanelIcons();
  ZpThemeAufObjektAnwenden(this);
  // Side panels in their dock panels need not hang below the form.
  if (FStart) {
    FStart->ApplyTheme(palette);
    FStart->Repaint();
  }
  for (const auto& [id, panel] : FSidePanels) {
    panel->ApplyTheme(palette);
    panel->Repaint();
  }
  ColorZoomBars();
  SyncDesignCombo();
  Invalidate();
}
