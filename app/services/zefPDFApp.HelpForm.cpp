/*
 * Shows the help pages in a window with a searchable topic list, a history and a link to the
 * online manual. List, page links and ZpShowHelp go through Navigate, which settles the id and
 * records it; back and forward take an id from the history and call ShowPage directly. ShowPage
 * loads the HTML and selects the matching row. FCurrent names the page on display, and FFilling
 * tells changes to the list made by code from those made by the user. One instance is kept in
 * GHelpForm and hidden on closing.
 */
#include "app/services/zefPDFApp.HelpForm.h"

#include <algorithm>

#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/services/zefPDFApp.Update.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// At this width the initial pane of 290 and the splitter of 6 leave 344 for the page and its
// margins.
constexpr int32_t kMinClientWidth = 640;
constexpr int32_t kMinClientHeight = 420;
constexpr float kPaneWidth = 290;
// The splitter never squeezes the list or the page below these widths.
constexpr float kMinPaneWidth = 160;
constexpr float kMinViewerWidth = 240;
constexpr size_t kTraceLoadChars = 600;

// Set by EnsureHelpForm, and cleared by FreeHelpForm or by the destructor if the form is deleted
// some other way.
TzpHelpForm* GHelpForm = nullptr;

}  // namespace

TzpHelpForm::TzpHelpForm() : TForm(nullptr) {
  SetCaption(ZpTr("zefPDF-Hilfe"));
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  FmxSetConstraints(*this, {static_cast<float>(kMinClientWidth), static_cast<float>(kMinClientHeight), 0, 0});
  TzpSettings& s = ZpSettings();
  // -1 means that no place was stored yet; ZpHelpWindowBounds gets the raw values together with
  // the main window's bounds and settles the final place.
  const TzpHelpBounds stored{s.GetInt("hilfe.links", -1), s.GetInt("hilfe.oben", -1), s.GetInt("hilfe.breite", 1100),
                             s.GetInt("hilfe.hoehe", 760)};
  // The whole screen stands in when there is no main form.
  TzpHelpBounds main{0, 0, TScreen::Width(), TScreen::Height()};
  if (TCommonCustomForm* m = Application().MainForm()) main = {m->Left(), m->Top(), m->Width(), m->Height()};
  const TzpHelpBounds b = ZpHelpWindowBounds(stored, main);
  SetBounds(b.Left, b.Top, b.Width, b.Height);
  // The form survives closing, so its page, filter and history are still there when help is opened
  // again.
  OnClose = [this](TCommonCustomForm*, TCloseAction& AAction) {
    SaveBounds();
    AAction = TCloseAction::caHide;
  };
  OnKeyDown = [this](TCommonCustomForm*, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
    FormKeyDown(AKey, AKeyChar, AShift);
  };

  auto* bar = new TLayout(this);
  bar->SetParent(this);
  bar->SetAlign(TAlignLayout::Top);
  bar->SetHeight(46);
  bar->SetPadding({12, 0, 0, 0});
  FBack = ToolButton(bar, ZpTr("Zurück"), 96);
  FBack->OnClick = [this](TControl*) { GoBack(); };
  FForward = ToolButton(bar, ZpTr("Vor"), 96);
  FForward->OnClick = [this](TControl*) { GoForward(); };
  FOnline = ToolButton(bar, ZpTr("Online ansehen"), 150);
  FOnline->OnClick = [this](TControl*) { OpenOnline(); };

  FPane = new TLayout(this);
  FPane->SetParent(this);
  FPane->SetAlign(TAlignLayout::Left);
  FPane->SetWidth(kPaneWidth);
  FPane->SetPadding({12, 0, 6, 12});
  FSearch = new TEdit(this);
  FSearch->SetParent(FPane);
  FSearch->SetAlign(TAlignLayout::Top);
  FSearch->SetHeight(28);
  FSearch->SetMargins({0, 0, 0, 8});
  FSearch->SetTextPrompt(ZpTr("Hilfe durchsuchen …"));
  FSearch->OnChange = [this](TControl*) { FillList(FSearch->Text()); };
  FList = new TListBox(this);
  FList->SetParent(FPane);
  FList->SetAlign(TAlignLayout::Client);
  FList->ItemHeight = 30;
  FList->OnChange = [this](TControl*) { ListChange(); };

  // Six pixels between the topic pane and the page; dragging them widens or narrows the pane.
  FSplitter = new TSplitter(this);
  FSplitter->SetParent(this);
  FSplitter->SetAlign(TAlignLayout::Left);
  FSplitter->SetWidth(6);
  FSplitter->SetControl(FPane);
  FSplitter->SetMinSize(kMinPaneWidth);
  FSplitter->SetMinRestSize(kMinViewerWidth);

  FViewer = new THtmlViewer(this);
  FViewer->SetParent(this);
  FViewer->SetAlign(TAlignLayout::Client);
  FViewer->SetMargins({6, 0, 12, 12});
  // Pages are shown without fetching remote images, and the next line keeps scripts from running.
  FViewer->SetAllowRemoteImages(false);
  FViewer->SetEnableJavaScriptEngine(false);
  // The viewer delivers links as UTF-16, while the help functions work with UTF-8.
  FViewer->Handlers().OnLinkActivate = [this](TComponent*, const THtmlViewerLinkActivation& ALink) {
    ViewerLinkActivate(Utf16ToUtf8(ALink.Href));
  };

  ZpThemeAufObjektAnwenden(this);
  // FCurrent is still empty, so the list starts with its topics but no selection; the first page
  // comes with the caller's Navigate.
  FillList("");
  UpdateButtons();
}

TzpHelpForm::~TzpHelpForm() {
  if (GHelpForm == this) GHelpForm = nullptr;
}

// Defined here because the header only declares TSplitter forward, and the conversion to TControl*
// needs the full class.
TControl* TzpHelpForm::Splitter() const { return FSplitter; }

// The margins of 8 above and below leave a button height of 30 in the bar of 46.
TButton* TzpHelpForm::ToolButton(TControl* ABar, const std::string& AText, float AWidth) {
  auto* b = new TButton(this);
  b->SetParent(ABar);
  b->SetAlign(TAlignLayout::Left);
  b->SetWidth(AWidth);
  b->SetMargins({0, 8, 8, 8});
  b->SetText(AText);
  return b;
}

void TzpHelpForm::Navigate(const std::string& AId, bool AAddToHistory) {
  std::string html;
  // This lookup only tests whether the page exists; ShowPage reads it again. The history gets the
  // settled id, so an unknown topic is entered as "start" and going back does not lead to the
  // unknown one.
  const std::string id = ZpHelpPageHtml(AId, html) ? AId : "start";
  if (AAddToHistory) FHistory.Add(id);
  ShowPage(id);
  UpdateButtons();
}

// Leaves the history alone, which is why GoBack and GoForward can use it without adding entries.
void TzpHelpForm::ShowPage(const std::string& AId) {
  FCurrent = AId;
  std::string html;
  if (ZpHelpPageHtml(AId, html))
    FViewer->LoadHtml(Utf8ToUtf16(ZpHelpPrepareHtml(html)));
  else
    FViewer->ShowLoading(Utf8ToUtf16(ZpTr("Zu diesem Thema gibt es noch keine Hilfe.")));
  // Selecting the row can trigger ListChange, which must not take it for a click. A page hidden by
  // the filter has no row, and the selection is then left as it is.
  FFilling = true;
  const auto it = std::find(FListIds.begin(), FListIds.end(), AId);
  if (it != FListIds.end()) FList->SetItemIndex(static_cast<int32_t>(it - FListIds.begin()));
  FFilling = false;
}

void TzpHelpForm::GoBack() {
  if (!FHistory.CanBack()) return;
  // Back moves the position in the history and returns the id there, so the buttons have to be
  // updated afterwards.
  ShowPage(FHistory.Back());
  UpdateButtons();
}

void TzpHelpForm::GoForward() {
  if (!FHistory.CanForward()) return;
  ShowPage(FHistory.Forward());
  UpdateButtons();
}

void TzpHelpForm::UpdateButtons() {
  FBack->SetEnabled(FHistory.CanBack());
  FForward->SetEnabled(FHistory.CanForward());
}

void TzpHelpForm::FillList(const std::string& AFilter) {
  FFilling = true;
  // An exception must also reset FFilling; otherwise ListChange would ignore every later click.
  try {
    std::vector<std::string> titles;
    FListIds.clear();
    int32_t selected = -1;
    for (const TzpHelpTopic& t : ZpHelpListTopics(AFilter)) {
      // Read before the push_back, the size equals the row about to be added: for the third topic
      // it is 2. Titles and ids grow together, so row i of the list belongs to FListIds[i].
      if (t.Id == FCurrent) selected = static_cast<int32_t>(FListIds.size());
      titles.push_back(t.Titel);
      FListIds.push_back(t.Id);
    }
    // One assignment fills the list at once.
    FList->SetItems(std::move(titles));
    // Comes after SetItems because the index refers to the new rows; -1 clears the selection when
    // the filter hides the current page.
    FList->SetItemIndex(selected);
  } catch (...) {
    FFilling = false;
    throw;
  }
  FFilling = false;
}

void TzpHelpForm::ListChange() {
  if (FFilling) return;
  const int32_t i = FList->ItemIndex();
  // Without a selection the index is -1.
  if (i < 0 || i >= static_cast<int32_t>(FListIds.size())) return;
  // Choosing the page already on display neither reloads it nor adds to the history.
  if (FListIds[static_cast<size_t>(i)] != FCurrent) Navigate(FListIds[static_cast<size_t>(i)], true);
}

void TzpHelpForm::ViewerLinkActivate(const std::string& ALink) {
  std::string topic;
  // ZpHelpLinkKind fills in the topic for links within the help; an external link is opened from
  // its own trimmed text.
  switch (ZpHelpLinkKind(ALink, topic)) {
    case hlTopic: Navigate(topic, true); break;
    case hlExternal: ZpOpenExternalUrl(Trim(ALink)); break;
    case hlIgnore: break;
  }
}

// F1 passes through the chain without an action and is only consumed, as the help is already open.
// Other keys, including the arrows without Alt, return early and keep their normal effect, such as
// moving the cursor in the search box.
void TzpHelpForm::FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  const bool alt = (AShift & ssAlt) != 0;
  if (AKey == vk::Escape) {
    Close();
  } else if (AKey == vk::Left && alt) {
    GoBack();
  } else if (AKey == vk::Right && alt) {
    GoForward();
  } else if (AKey != vk::F1) {
    return;
  }
  AKey = 0;
  AKeyChar = 0;
}

void TzpHelpForm::OpenOnline() { ZpOpenExternalUrl(ZpHelpOnlineManualUrl()); }

void TzpHelpForm::SaveBounds() { ZpHelpStoreBounds(*this, "hilfe"); }

TzpHelpForm* ZpHelpWindow() { return GHelpForm; }

namespace zef::app::detail {

// The viewer's part of the help trace: what its last load and paints cost.
std::string HelpViewerTrace() {
  // ZpShowHelp registers this function as a callback, so it has to cope with a window or viewport
  // that does not exist.
  if (!GHelpForm || !GHelpForm->Viewer() || !GHelpForm->Viewer()->Viewport()) return {};
  THtmlViewerViewport& v = *GHelpForm->Viewer()->Viewport();
  const THtmlLivePaintMetrics& paints = v.LivePaintMetrics();
  // The paint time is converted from microseconds to the milliseconds of the text, and the load
  // trace is cut to 600 characters.
  return Format(" | Betrachter: Szene %d ms, Elemente %d ms, Vorzeichnen %d ms, Ebenen %d ms, Malen %d× %d ms | %s",
                {v.LastSceneKernelMs(), v.LastSceneItemsMs(), v.LastPrePaintMs(), v.LastBuildPaintLayersMs(),
                 paints.Count, paints.TotalUs / 1000, v.LastLoadTrace().substr(0, kTraceLoadChars)});
}

TzpHelpForm* EnsureHelpForm() {
  if (!GHelpForm) {
    // Runs only on the way to a new form; after FreeHelpForm the next call makes one again.
    Application().Initialize();
    GHelpForm = new TzpHelpForm();
  }
  return GHelpForm;
}

void FreeHelpForm() {
  TzpHelpForm* form = GHelpForm;
  // Cleared first, so ZpHelpWindow already returns null while the destructor runs. Without a form
  // the delete does nothing.
  GHelpForm = nullptr;
  delete form;
}

}  // namespace zef::app::detail
