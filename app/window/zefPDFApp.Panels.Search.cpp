// The advanced search panel.
#include "app/window/zefPDFApp.Panels.Search.h"

#include <filesystem>
#include <memory>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Files.h"

namespace {
constexpr uint16_t kKeyReturn = 13;

// Page text has no label of its own and gives an empty string; RebuildList adds the brackets only
// for the other sources.
std::string SourceName(TpdfSearchSource ASource) {
  switch (ASource) {
    case ssComment: return ZpTr("Kommentar");
    case ssBookmark: return ZpTr("Lesezeichen");
    case ssAttachment: return ZpTr("Anhang");
    case ssProperty: return ZpTr("Eigenschaft");
    case ssText: break;
  }
  return {};
}

// Progress of a folder run on the busy panel; the panel's cancel button ends it.
void BusyFileStep(const std::string& AFileName, int32_t AIndex, int32_t ACount, bool& ACancel) {
  // Only the file name without its folder is shown. Cancelling is polled once per callback, so a
  // press takes effect when the running search or update next reports a file.
  ZpBusyStep(AIndex, ACount, std::filesystem::path(AFileName).filename().string());
  ACancel = ZpBusyCancelled();
}

// The folder's index loaded when there is one and brought up to date under the busy panel;
// the number of files read anew goes to AReadAnew.
std::unique_ptr<TpdfSearchIndex> UpdatedIndex(const std::string& AFolder, const std::string& ATitle,
                                              int32_t& AReadAnew) {
  // The lambda below fills index and AReadAnew by reference, and both are used after the call, so
  // this relies on ZpBusy returning only when the work is done.
  auto index = std::make_unique<TpdfSearchIndex>(AFolder);
  const std::string file = TpdfSearchIndex::DefaultFileName(AFolder);
  ZpBusy(ATitle, [&] {
    ZpBusyAllowCancel();
    // Loading must come before Update, which can then build on what is already known; without a
    // file it starts from an empty index. Saving comes last so that the file holds the updated
    // state.
    if (FileExists(file)) index->LoadFromFile(file);
    AReadAnew = index->Update(&BusyFileStep);
    index->SaveToFile(file);
  });
  return index;
}
}  // namespace

TzpSearchPanel::TzpSearchPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("search", ZpTr("Suchen"), "search.advanced");
  AddCommandButton("database_search", ZpTr("Index für einen Ordner erstellen"), "search.index");
  auto* box = new TLayout(this);
  box->SetParent(this);
  box->SetHeight(128);
  box->SetPadding({6, 6, 6, 2});
  StackTop(box);
  const auto stack = [box](TControl* AControl) {
    AControl->SetParent(box);
    StackTop(AControl);
  };
  FQuery = new TEdit(this);
  FQuery->SetTextPrompt(ZpTr("Suchbegriff"));
  // Return starts the search. Key and character are both zeroed so that the key press counts as
  // handled and is not processed further.
  FQuery->OnKeyDown = [this](TControl*, uint16_t& AKey, char32_t& AChar, TShiftState) {
    if (AKey != kKeyReturn) return;
    AKey = 0;
    AChar = 0;
    RunSearch();
  };
  stack(FQuery);
  FScope = new TComboBox(this);
  FScope->SetItems({ZpTr("Aktuelles Dokument"), ZpTr("Ordner …")});
  FScope->SetItemIndex(0);
  FScope->SetMargins({0, 4, 0, 0});
  stack(FScope);
  // Captures by reference, which holds because it is called only while the constructor runs.
  const auto check = [&](const std::string& AText, bool AChecked) {
    auto* c = new TCheckBox(this);
    c->SetText(AText);
    c->SetIsChecked(AChecked);
    stack(c);
    return c;
  };
  FWhole = check(ZpTr("Nur ganze Wörter"), false);
  FCase = check(ZpTr("Groß-/Kleinschreibung beachten"), false);
  FMore = check(ZpTr("Auch Kommentare, Lesezeichen und Anhänge"), true);
  FInfo = new TLabel(this);
  FInfo->SetParent(this);
  FInfo->SetMargins({6, 2, 6, 2});
  FInfo->SetHeight(20);
  StackTop(FInfo);
  FList = new TCheckListBox(this);
  FList->SetParent(this);
  // Takes the space left over by the command buttons, the query box and the info line stacked
  // above it.
  FList->SetAlign(TAlignLayout::Client);
  FList->OnItemClick = [this](TCheckListBox*, int32_t ARow) { OpenHit(ARow); };
  ApplyTheme(FPalette);
}

TzpSearchPanel::~TzpSearchPanel() = default;

// Parts that are still null are skipped, so it can run before the constructor has created them
// all.
void TzpSearchPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FList) zef::app::StyleList(*FList, P);
  if (FInfo) FInfo->SetFontColor(P.TextGedaempft);
  for (TCheckBox* c : {FWhole, FCase, FMore})
    if (c) c->SetFontColor(P.Text);
}

void TzpSearchPanel::SetQuery(const std::string& AText) { FQuery->SetText(AText); }

// Runs the query over the active document (scope 0) or a chosen folder. For a folder, cancelling
// the dialog returns before FHits is cleared, so the earlier hits and their rows stay usable.
void TzpSearchPanel::RunSearch() {
  const std::string query = Trim(FQuery->Text());
  if (query.empty()) return;
  TpdfSearchOptions o = TpdfSearchOptions::Default();
  o.WholeWords = FWhole->IsChecked();
  o.CaseSensitive = FCase->IsChecked();
  // One tick box switches four sources at once; document properties follow it too, though its
  // caption does not list them.
  o.Comments = o.Bookmarks = o.Attachments = o.Properties = FMore->IsChecked();
  if (FScope->ItemIndex() == 0) {
    FHits.clear();
    TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
    if (doc && doc->Pdf()) {
      FHits = PdfSearchDocument(doc->Pdf(), query, o, doc->FileName());
      RebuildList();
    }
    return;
  }
  std::string folder = FFolder;
  if (!ZpSelectFolder(ZpTr("Ordner durchsuchen"), folder)) return;
  // Remembered so that SearchFolder can read it and the next folder dialog starts there.
  FFolder = folder;
  FHits.clear();
  SearchFolder(query, o);
  RebuildList();
}

// Fills FHits and leaves the list to the caller. A folder with an index file is answered from that
// index, which is brought up to date first on every search.
void TzpSearchPanel::SearchFolder(const std::string& AQuery, const TpdfSearchOptions& AOptions) {
  if (FileExists(TpdfSearchIndex::DefaultFileName(FFolder))) {
    int32_t readAnew = 0;
    std::unique_ptr<TpdfSearchIndex> index = UpdatedIndex(FFolder, ZpTr("Suchen"), readAnew);
    for (const TpdfIndexEntry& e : index->Search(AQuery))
      for (int32_t page : e.Pages) {
        // The index yields files and page numbers, so these hits carry neither quads nor context.
        // OpenHit finds the place on the page by searching the view again.
        TpdfSearchHit hit;
        hit.FileName = e.FileName;
        hit.PageIndex = page;
        hit.Source = ssText;
        FHits.push_back(std::move(hit));
      }
    return;
  }
  // Without an index every file is opened in turn: on the busy panel, which can stop it.
  std::vector<TpdfSearchHit> hits;
  // The work uses a copy of the folder and a local result. FHits takes the result over only after
  // ZpBusy has returned, so an exception leaves it as RunSearch cleared it.
  const std::string folder = FFolder;
  ZpBusy(ZpTr("Suchen"), [&] {
    ZpBusyAllowCancel();
    std::vector<std::string> errors;
    hits = PdfSearchFiles(PdfFindPdfFiles(folder, true), AQuery, AOptions, &BusyFileStep, errors);
  });
  FHits = std::move(hits);
}

// Builds one row per hit. In folder scope, a comment on page index 2 of a.pdf gives "a.pdf – S. 3
// (Kommentar): " and then the context; parts that do not apply are left out, such as the page when
// its index is negative.
void TzpSearchPanel::RebuildList() {
  const bool folder = FScope->ItemIndex() == 1;
  FList->BeginUpdate();
  FList->Clear();
  for (size_t i = 0; i < FHits.size(); ++i) {
    const TpdfSearchHit& h = FHits[i];
    std::string text;
    if (folder && !h.FileName.empty()) text = std::filesystem::path(h.FileName).filename().string() + " – ";
    if (h.PageIndex >= 0) text += ZpTrFmt("S. %d", {h.PageIndex + 1});
    if (h.Source != ssText) text += " (" + SourceName(h.Source) + ")";
    if (!h.Context.empty()) text += ": " + h.Context;
    const int32_t row = FList->Add(text);
    // Links the row to its entry in FHits; OpenHit reads this tag instead of relying on the row
    // number.
    FList->Items(row).Tag = static_cast<intptr_t>(i);
  }
  FList->EndUpdate();
  FInfo->SetText(ZpTrFmt("%d Treffer", {static_cast<int32_t>(FHits.size())}));
}

void TzpSearchPanel::OpenHit(int32_t ARow) {
  if (ARow < 0 || ARow >= FList->Count()) return;
  const intptr_t tag = FList->Items(ARow).Tag;
  // FHits can be cleared before the list is rebuilt, so a row's tag may point past its end for a
  // while.
  if (tag < 0 || static_cast<size_t>(tag) >= FHits.size()) return;
  // A copy: opening a file may run a search that replaces the hits.
  const TpdfSearchHit hit = FHits[static_cast<size_t>(tag)];
  if (!FHost) return;
  TzpDocument* doc = FHost->ActiveDocument();
  // The same file by identity, so another spelling of its path or a link does not open it twice.
  if (!hit.FileName.empty() && (!doc || !SameFile(doc->FileName(), hit.FileName)))
    FHost->Execute("file.openpath:" + hit.FileName);
  // Fetched only after the file command, because opening a file can make another view the active
  // one.
  TzpPageView* view = FHost->ActiveView();
  if (!view || hit.PageIndex < 0) return;
  // Known quads are shown directly. Without them the page is searched for the query, and the
  // second GoToPage makes sure the view ends on the hit's page when nothing is found.
  if (!hit.Quads.empty()) {
    view->ShowHit(hit.PageIndex, hit.Quads);
    return;
  }
  view->GoToPage(hit.PageIndex);
  if (view->Search(Trim(FQuery->Text()), FCase->IsChecked()) == 0) view->GoToPage(hit.PageIndex);
}

// Cancelling the dialog changes nothing. Otherwise the folder is remembered, so the next folder
// search offers it first.
void TzpSearchPanel::BuildIndex() {
  std::string folder = FFolder;
  if (!ZpSelectFolder(ZpTr("Ordner für den Index wählen"), folder)) return;
  FFolder = folder;
  int32_t readAnew = 0;
  std::unique_ptr<TpdfSearchIndex> index = UpdatedIndex(FFolder, ZpTr("Index erstellen"), readAnew);
  ZpInfo(ZpTrFmt("Index erstellt: %d Dateien neu eingelesen, %d Dateien und %d Wörter im Index.",
                 {readAnew, index->FileCount(), index->WordCount()}));
  // Switches the scope to folders, so the next RunSearch can use the index just built.
  FScope->SetItemIndex(1);
}
