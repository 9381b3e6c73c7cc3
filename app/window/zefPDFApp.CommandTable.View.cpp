// The commands of the groups "view" and "search": side panels, page display, zoom, turning the
// view and the pages, reading modes, styles and the search in the active view.
#include <algorithm>
#include <charconv>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Speech.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.Search.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace {
using TzpViewStep = void (*)(TzpPageView& AView, int32_t APageCount, const std::string& AArgument);

// Maps a display name to the view's two switches, two pages and cover: "single" gives false and
// false, "twopage" true and false, "cover" true and true. The name is also saved at once as the
// setting "view.pages", so these strings must stay stable.
void PageDisplay(TzpPageView& AView, const std::string& AName) {
  AView.SetTwoPage(AName != "single", AName == "cover");
  ZpSettings().SetString("view.pages", AName);
  ZpSettings().Save();
}
}  // namespace

// Registers the commands for panels, styles, page display, movement and search. Most view commands
// are small steps wrapped by ViewStep, which supplies the view, the page count and the argument; a
// step therefore needs no access to the window. Panel and style commands carry their choice after
// a colon, as in "view.theme:hell", and also work without a document.
void TzpMainCommands::View(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  // A command on the active view; the status bar follows it.
  const auto ViewStep = [](TzpViewStep AStep) -> TzpCommandHandler {
    // AStep is captured by value because the handler stays in the table long after ViewStep has
    // returned.
    return [AStep](TzpMainForm& F, P C) {
      TzpPageView* v = F.CurrentView();
      const TzpDocument* d = F.ActiveTab()->Doc.get();
      // A document without a PDF counts as 0 pages, so steps that use the count have to cope with
      // 0.
      AStep(*v, d->Pdf() ? d->Pdf()->PageCount() : 0, C.Argument);
      F.UpdateStatus();
    };
  };
  // A side panel shown and active closes; otherwise it is shown.
  const auto panel = [](TzpMainForm& F, P C) {
    TzefDockPanel* active = F.FDock->ActivePanel();
    // A panel that is visible but not active is not closed; it goes to ShowPanel like a hidden
    // one. The active panel can be null, so it is tested before its id is read.
    if (F.FDock->IsPanelVisible(C.Argument) && active && active->Id() == C.Argument)
      F.FDock->ClosePanel(C.Argument);
    else
      F.ShowPanel(C.Argument);
  };
  static const std::pair<const char*, const char*> kPanels[] = {
      {"thumbs", "Miniaturen"},       {"outline", "Lesezeichen"},    {"attachments", "Anhänge"},
      {"annotations", "Anmerkungen"}, {"invoice", "E-Rechnung"},     {"properties", "Eigenschaften"},
      {"layers", "Ebenen"},           {"search", "Erweiterte Suche"}, {"tags", "Tags"},
      {"preview", "Ausgabevorschau"}};
  for (const auto& [id, caption] : kPanels) T.Add(std::string("view.panel:") + id, caption, panel, ZpEnabledAlways);
  // The bare prefix takes panel ids that are not in the list above; the same handler reads the id
  // from the argument.
  T.Add("view.panel:", "Seitenfenster", panel, ZpEnabledAlways);
  T.Add("view.resetlayout", "Fensteranordnung zurücksetzen", [](TzpMainForm& F, P) { F.ResetLayout(); },
        ZpEnabledAlways);
  T.Add("view.split", "Geteilte Ansicht", [](TzpMainForm& F, P) { F.ToggleSplitView(); });
  const auto theme = [](TzpMainForm& F, P C) {
    // An argument other than "hell" or "dunkel" selects the system style, which is also how
    // "view.theme:system" works.
    F.ApplyStyle(C.Argument == "hell" ? zvsHell : C.Argument == "dunkel" ? zvsDunkel : zvsSystem, true);
  };
  T.Add("view.theme:system", "Automatisch", theme, ZpEnabledAlways);
  T.Add("view.theme:hell", "Hell", theme, ZpEnabledAlways);
  T.Add("view.theme:dunkel", "Dunkel", theme, ZpEnabledAlways);
  T.Add("view.theme:", "Design", theme, ZpEnabledAlways);

  using S = const std::string&;
  T.Add("view.single", "Einzelseite", ViewStep([](TzpPageView& v, int32_t, S) { PageDisplay(v, "single"); }));
  T.Add("view.twopage", "Zwei Seiten", ViewStep([](TzpPageView& v, int32_t, S) { PageDisplay(v, "twopage"); }));
  T.Add("view.cover", "Mit Deckblatt", ViewStep([](TzpPageView& v, int32_t, S) { PageDisplay(v, "cover"); }));
  T.Add("view.zoomin", "Vergrößern", ViewStep([](TzpPageView& v, int32_t, S) { v.ZoomIn(); }));
  T.Add("view.zoomout", "Verkleinern", ViewStep([](TzpPageView& v, int32_t, S) { v.ZoomOut(); }));
  T.Add("view.zoom100", "Originalgröße", ViewStep([](TzpPageView& v, int32_t, S) { v.SetZoom(1.0); }));
  T.Add("view.fitwidth", "Seitenbreite", ViewStep([](TzpPageView& v, int32_t, S) { v.SetZoomMode(zmFitWidth); }));
  T.Add("view.fitpage", "Ganze Seite", ViewStep([](TzpPageView& v, int32_t, S) { v.SetZoomMode(zmFitPage); }));
  // The new angle is passed on unreduced, so turning left from 0 hands -90 to SetRotation.
  T.Add("view.rotateleft", "Ansicht links drehen",
        ViewStep([](TzpPageView& v, int32_t, S) { v.SetRotation(v.Rotation() - 90); }));
  T.Add("view.rotateright", "Ansicht rechts drehen",
        ViewStep([](TzpPageView& v, int32_t, S) { v.SetRotation(v.Rotation() + 90); }));
  T.Add("view.first", "Erste Seite", ViewStep([](TzpPageView& v, int32_t, S) { v.GoToPage(0); }));
  // Pages count from 0, so with 12 pages the last is 11. With a count of 0 the target is -1, which
  // the view ignores.
  T.Add("view.last", "Letzte Seite", ViewStep([](TzpPageView& v, int32_t n, S) { v.GoToPage(n - 1); }));
  // On the first page the target would be -1; the limit keeps it at 0.
  T.Add("view.prev", "Vorherige Seite",
        ViewStep([](TzpPageView& v, int32_t, S) { v.GoToPage(std::max(0, v.CurrentPage() - 1)); }));
  // With 5 pages and the last one, index 4, shown, the smaller of 4 and 5 keeps the view where it
  // is.
  T.Add("view.next", "Nächste Seite",
        ViewStep([](TzpPageView& v, int32_t n, S) { v.GoToPage(std::min(n - 1, v.CurrentPage() + 1)); }));
  T.Add("view.page:", "Gehe zu Seite", ViewStep([](TzpPageView& v, int32_t, S AArgument) {
          int32_t n = 1;
          const char* b = AArgument.data();
          const auto [end, ec] = std::from_chars(b, b + AArgument.size(), n);
          // The whole argument has to be a number. For "12a" the parser has already stored 12 and
          // stopped at the "a", so n is put back to 1. Empty text and numbers too large for 32
          // bits also lead to page 1, while "12" goes to index 11.
          if (ec != std::errc() || end != b + AArgument.size()) n = 1;
          // A page of zero or less is ignored by the view like one beyond the last.
          v.GoToPage(n > 0 ? n - 1 : -1);
        }));

  // Passes the opposite of the current state, so the same command enters and leaves the mode.
  T.Add("view.reading", "Lesemodus", [](TzpMainForm& F, P) { F.SetReadingMode(!F.FReading); });
  T.Add("view.fullscreen", "Vollbild", [](TzpMainForm& F, P) { F.ToggleFullScreen(); });
  T.Add("view.present", "Präsentation", [](TzpMainForm& F, P) { F.StartPresentation(); });
  T.Add("view.speakstop", "Vorlesen beenden", [](TzpMainForm&, P) { ZpStopSpeaking(); });
  T.Add("view.speak", "Vorlesen", [](TzpMainForm& F, P) {
    // Tested before the page's text is fetched, so a system without speech output gives a clear
    // message.
    if (!ZpSpeechAvailable()) throw Exception(ZpTr("Keine Sprachausgabe des Systems gefunden."));
    TzpPageView* v = F.CurrentView();
    // The pointer is null for a page without text and must be tested before use. The text is
    // UTF-16 and is converted, as ZpSpeak is given UTF-8.
    const TpdfPageText* text = F.FActive->Doc->PageText(v->CurrentPage());
    // A page without text stops a running reading and speaks nothing.
    ZpSpeak(text ? Utf16ToUtf8(text->Text()) : std::string());
  });
  // Other names need the active view ("view.gotopage" is the page box's key, not a command).
  T.AddGroup("view", ViewStep([](TzpPageView&, int32_t, S) {}));

  T.Add("search.go", "Suchen", [](TzpMainForm& F, P C) { F.CmdSearch(C.Name); });
  T.Add("search.next", "Nächster Treffer", [](TzpMainForm& F, P C) { F.CmdSearch(C.Name); });
  T.Add("search.prev", "Vorheriger Treffer", [](TzpMainForm& F, P C) { F.CmdSearch(C.Name); });
  // Shared by two names: "index" builds the index, "advanced" starts the search. The panel is
  // shown before it is fetched, and nothing more happens if it is not a search panel.
  const auto panelSearch = [](TzpMainForm& F, P C) {
    F.ShowPanel("search");
    auto* panel = dynamic_cast<TzpSearchPanel*>(F.SidePanel("search"));
    if (panel) C.Name == "index" ? panel->BuildIndex() : panel->RunSearch();
  };
  T.Add("search.advanced", "Erweiterte Suche", panelSearch);
  T.Add("search.index", "Erweiterte Suche", panelSearch);
  // Any other name, the search box's key "search.focus" included, goes on as "next".
  T.AddGroup("search", [](TzpMainForm& F, P C) { F.CmdSearch(C.Name); });
}
