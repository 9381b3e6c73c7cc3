// The layer, attachment and comment list panels.
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Layers.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/os/zefOs.Locale.h"

namespace {
// The panel is both owner, which frees the list, and parent, which shows it. The list fills the
// space the other controls leave.
TCheckListBox* MakeList(TzpPanel& APanel) {
  auto* list = new TCheckListBox(&APanel);
  list->SetParent(&APanel);
  list->SetAlign(TAlignLayout::Client);
  return list;
}

// Links, form fields and popups have names here although the comment panel filters them out.
// akOther and unlisted values share the last text.
std::string AnnotKindName(TpdfAnnotKind AKind) {
  switch (AKind) {
    case akText: return ZpTr("Notiz");
    case akFreeText: return ZpTr("Freitext");
    case akHighlight: return ZpTr("Hervorhebung");
    case akUnderline: return ZpTr("Unterstreichung");
    case akStrikeOut: return ZpTr("Durchstreichung");
    case akSquiggly: return ZpTr("Wellenlinie");
    case akInk: return ZpTr("Freihand");
    case akSquare: return ZpTr("Rechteck");
    case akCircle: return ZpTr("Ellipse");
    case akLine: return ZpTr("Linie");
    case akStamp: return ZpTr("Stempel");
    case akLink: return ZpTr("Link");
    case akWidget: return ZpTr("Formularfeld");
    case akPopup: return ZpTr("Popup");
    case akPolygon: return ZpTr("Polygon");
    case akPolyLine: return ZpTr("Linienzug");
    case akCaret: return ZpTr("Text einfügen");
    case akOther: break;
  }
  return ZpTr("Sonstige");
}
}  // namespace

// --- Layers ---

TzpLayersPanel::TzpLayersPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("eye", ZpTr("Alle einblenden"), "layers.showall");
  AddCommandButton("Save", ZpTr("Sichtbarkeit als Standard speichern"), "layers.default");
  FEmpty = zef::app::MakeHintLabel(*this, ZpTr("Das Dokument hat keine Ebenen."), 32);
  FList = MakeList(*this);
  FList->SetMargins({8, 0, 8, 2});
  FList->SetShowCheckboxes(true);
  // Fires for ticks, including any set by code, which is why TickChanged checks FBuilding.
  FList->OnChangeCheck = [this](TCheckListBox*, int32_t AIndex) { TickChanged(AIndex); };
  ApplyTheme(FPalette);
}

TzpLayersPanel::~TzpLayersPanel() = default;

TLabel* TzpLayersPanel::EmptyHint() const { return FEmpty; }

// The checks let this run before the list and the hint exist; the constructor calls it again once
// they do.
void TzpLayersPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FList) zef::app::StyleList(*FList, P);
  if (FEmpty) FEmpty->SetFontColor(P.TextGedaempft);
}

void TzpLayersPanel::RefreshContent() {
  // Held while the list is rebuilt, so that ticks set from the document are not written back to it
  // as if the user had made them.
  FBuilding = true;
  FList->BeginUpdate();
  FList->Clear();
  FLayers.clear();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !doc->Pdf()) {
    // With no document open the hint would be wrong, so it is hidden; it appears only for a
    // document whose layer list is empty.
    FEmpty->SetVisible(false);
  } else {
    FLayers = PdfReadLayers(doc->Pdf());
    FEmpty->SetVisible(FLayers.empty());
    for (const TpdfLayer& layer : FLayers) {
      // Nesting is shown by four spaces per level, so level 2 is indented by 8. A negative level
      // counts as 0, since the cast to size_t would otherwise make a huge length.
      const int32_t i = FList->Add(std::string(static_cast<size_t>(std::max(layer.Level, 0)) * 4, ' ') + layer.Name);
      TCheckListBoxItem& item = FList->Items(i);
      // The layer number travels with the row; TickChanged and SelectedLayer read it from there
      // and not from FLayers.
      item.Tag = layer.Num;
      // A label of the layer order is always ticked and cannot be switched.
      item.IsChecked = layer.IsLabel || doc->LayerVisible(layer.Num);
      item.Enabled = !layer.IsLabel;
    }
  }
  FList->EndUpdate();
  FBuilding = false;
}

// Passes the user's tick on to the document. Ticks during a rebuild, indexes outside the list and
// rows with a negative number are ignored.
void TzpLayersPanel::TickChanged(int32_t AIndex) {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (FBuilding || !doc || AIndex < 0 || AIndex >= FList->Count()) return;
  const TCheckListBoxItem& item = FList->Items(AIndex);
  if (item.Tag < 0) return;
  doc->SetLayerVisible(static_cast<int32_t>(item.Tag), item.IsChecked);
  // The tick changed a view setting only: the list stays as it is.
  FShownDoc = doc;
  // Read after SetLayerVisible, so that a version it may have raised already counts as shown.
  FShownVersion = doc->Version();
}

// Returns the number of the layer and not its row; -1 means that no row is selected.
int32_t TzpLayersPanel::SelectedLayer() const {
  const int32_t i = FList->ItemIndex();
  return i < 0 ? -1 : static_cast<int32_t>(FList->Items(i).Tag);
}

// --- Attachments ---

TzpAttachPanel::TzpAttachPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("attach", ZpTr("Datei anhängen"), "attach.add");
  AddCommandButton("Save", ZpTr("Anhang speichern unter"), "attach.save");
  AddCommandButton("folder_open", ZpTr("Anhang öffnen"), "attach.open");
  AddCommandButton("dismiss", ZpTr("Anhang entfernen"), "attach.remove");
  FList = MakeList(*this);
  // A double click runs the same command as the toolbar button, so both behave alike.
  FList->OnDblClick = [this](TCheckListBox*) {
    if (FHost) FHost->Execute("attach.open");
  };
  ApplyTheme(FPalette);
}

TzpAttachPanel::~TzpAttachPanel() = default;

void TzpAttachPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FList) zef::app::StyleList(*FList, P);
}

// Rebuilds the rows and FItems together, and leaves both empty when no PDF is open.
void TzpAttachPanel::RefreshContent() {
  FList->BeginUpdate();
  FList->Clear();
  FItems.clear();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (doc && doc->Pdf()) {
    FItems = PdfListAttachments(doc->Pdf());
    const TFormatSettings fs = OsFormatSettings();
    for (const TpdfAttachment& a : FItems) {
      // The size is grouped in the user's style, for example "1.234.567 Byte" with German
      // settings.
      const std::string size = FormatFloat("#,##0", static_cast<double>(a.Size), fs) + " Byte";
      const int32_t i = FList->Add(Format("%s  (%s, %s)", {a.FileName, size, PdfAFRelationshipName(a.Relationship)}));
      // The row text also holds size and relationship, so the plain file name is kept separately
      // for the commands that look up an attachment by name.
      FList->Items(i).TagString = a.FileName;
    }
  }
  FList->EndUpdate();
}

// A single attachment counts as selected without a click. With several and no selection the result
// is empty, which the attachment commands reject with a message.
std::string TzpAttachPanel::SelectedName() const {
  const int32_t i = FList->ItemIndex();
  if (i >= 0) return FList->Items(i).TagString;
  if (FList->Count() == 1) return FList->Items(0).TagString;
  return {};
}

int32_t TzpAttachPanel::Count() const { return FList->Count(); }

void TzpAttachPanel::SelectIndex(int32_t AIndex) { FList->SetItemIndex(AIndex); }

// --- Comments ---

TzpAnnotPanel::TzpAnnotPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("edit", ZpTr("Text der Anmerkung ändern"), "annot.edit");
  AddCommandButton("dismiss", ZpTr("Anmerkung löschen"), "annot.delete");
  FList = MakeList(*this);
  // A click on a row moves the view straight to the annotation.
  FList->OnItemClick = [this](TCheckListBox*, int32_t) { GoToSelected(); };
  ApplyTheme(FPalette);
}

TzpAnnotPanel::~TzpAnnotPanel() = default;

void TzpAnnotPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FList) zef::app::StyleList(*FList, P);
}

// Reads the annotations of every page in page order, so the list follows the document. Page
// numbers are shown from 1: a note on page index 0 starts with "S. 1 – Notiz", followed by its
// text and author if present.
void TzpAnnotPanel::RefreshContent() {
  FList->BeginUpdate();
  FList->Clear();
  FItems.clear();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (doc && doc->Pdf()) {
    const int32_t pages = doc->Pdf()->PageCount();
    for (int32_t page = 0; page < pages; ++page) {
      for (TpdfAnnotation& a : PdfReadAnnotations(doc->Pdf(), page)) {
        // These kinds are not comments: links and form fields belong to the page, and a popup is
        // just the window of another annotation.
        if (a.Kind == akLink || a.Kind == akWidget || a.Kind == akPopup) continue;
        std::string text = ZpTrFmt("S. %d – %s", {page + 1, AnnotKindName(a.Kind)});
        if (!a.Contents.empty()) text += ": " + zef::app::OneLine(a.Contents);
        if (!a.Author.empty()) text += " (" + a.Author + ")";
        const int32_t i = FList->Add(text);
        // The index is taken before push_back and so points at the entry added next. Skipped kinds
        // get no entry, so it cannot be derived from the annotation's place on its page.
        FList->Items(i).Tag = static_cast<intptr_t>(FItems.size());
        // Comes last because the move may empty the strings from which the row text was built.
        FItems.push_back(std::move(a));
      }
    }
  }
  FList->EndUpdate();
}

int32_t TzpAnnotPanel::Count() const { return FList->Count(); }

// Gives the page index and number that identify the annotation. Without a selection it returns
// false and leaves both outputs untouched.
bool TzpAnnotPanel::Selected(int32_t& APage, int32_t& ANum) const {
  const int32_t i = FList->ItemIndex();
  if (i < 0) return false;
  const TpdfAnnotation& a = FItems[static_cast<size_t>(FList->Items(i).Tag)];
  APage = a.PageIndex;
  ANum = a.Num;
  return true;
}

void TzpAnnotPanel::SelectIndex(int32_t AIndex) { FList->SetItemIndex(AIndex); }

// Does nothing without a selected row or an active view.
void TzpAnnotPanel::GoToSelected() {
  const int32_t i = FList->ItemIndex();
  TzpPageView* view = FHost ? FHost->ActiveView() : nullptr;
  if (i < 0 || !view) return;
  const TpdfAnnotation& a = FItems[static_cast<size_t>(FList->Items(i).Tag)];
  // In PDF coordinates y grows upwards, so the target lies 20 units above the annotation's top
  // edge and leaves some space over it.
  view->GoToPage(a.PageIndex, a.Rect.Top + 20);
}
