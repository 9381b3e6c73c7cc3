// The bookmark and tag tree panels.
#include <vector>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/fmx/zefFmx.TreeView.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

using zef::app::OneLine;

namespace {
// Levels below the first element that still get items: 33 levels are shown at most.
constexpr int32_t kMaxTagDepth = 31;
// Limits only the text taken from the page content; an alternative text is shown in full length.
constexpr int32_t kTagTextLength = 60;

// The panel owns the tree, which fills the space left by the top-aligned controls.
TTreeView* MakeTree(TzpPanel& APanel) {
  auto* tree = new TTreeView(&APanel);
  tree->SetParent(&APanel);
  tree->SetAlign(TAlignLayout::Client);
  return tree;
}

// Adds the children of AItem but not AItem itself, so the root can be passed with a null parent
// and its children become the top level. Each tree item keeps a raw pointer to its bookmark, which
// ties it to the life of FRoot.
void AddOutline(TTreeView& ATree, TTreeViewItem* AParent, TpdfOutlineItem& AItem) {
  // The reader drops items nested 64 deep, so this recursion is bounded.
  for (const auto& child : AItem.Children()) {
    TTreeViewItem* node = ATree.AddItem(AParent, child->Title, child.get());
    AddOutline(ATree, node, *child);
    node->SetExpanded(child->Open);
  }
}
}  // namespace

TzpOutlinePanel::TzpOutlinePanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("bookmark", ZpTr("Lesezeichen für die aktuelle Seite"), "outline.add");
  AddCommandButton("rename", ZpTr("Lesezeichen umbenennen"), "outline.rename");
  AddCommandButton("dismiss", ZpTr("Lesezeichen löschen"), "outline.delete");
  FTree = MakeTree(*this);
  FTree->OnItemClick = [this](TTreeView*, TTreeViewItem*) { GoToSelected(); };
  ApplyTheme(FPalette);
}

TzpOutlinePanel::~TzpOutlinePanel() {
  // The tree's items point into FRoot: the controls go first.
  DestroyChildren();
}

void TzpOutlinePanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FTree) zef::app::StyleTree(*FTree, P);
}

void TzpOutlinePanel::RefreshContent() {
  FTree->BeginUpdate();
  // The items hold pointers into FRoot, so they are cleared before it is released.
  FTree->Clear();
  FRoot.reset();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (doc && doc->Pdf()) {
    FRoot = PdfReadOutline(doc->Pdf());
    if (FRoot) AddOutline(*FTree, nullptr, *FRoot);
  }
  FTree->EndUpdate();
}

TpdfOutlineItem* TzpOutlinePanel::SelectedItem() const {
  TTreeViewItem* item = FTree->Selected();
  // The cast holds because AddOutline is the only place that fills this tree. The pointer is good
  // until the next RefreshContent replaces FRoot.
  return item ? static_cast<TpdfOutlineItem*>(item->TagObject) : nullptr;
}

int32_t TzpOutlinePanel::ItemCount() const { return FTree->GlobalCount(); }

void TzpOutlinePanel::SelectIndex(int32_t AIndex) { FTree->SetSelected(FTree->ItemByGlobalIndex(AIndex)); }

void TzpOutlinePanel::GoToSelected() {
  TpdfOutlineItem* item = SelectedItem();
  TzpPageView* view = FHost ? FHost->ActiveView() : nullptr;
  // Bookmarks with a web address do nothing here.
  if (!item || !view || !item->Uri.empty()) return;
  view->GoToDestination(item->Destination);
}

TzpTagsPanel::TzpTagsPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("accessibility", ZpTr("Barrierefrei machen"), "doc.pdfua");
  AddCommandButton("rename", ZpTr("Typ ändern"), "tags.type");
  AddCommandButton("image_alt_text", ZpTr("Alternativtext"), "tags.alt");
  AddCommandButton("arrow_up", ZpTr("Nach oben"), "tags.up");
  AddCommandButton("arrow_down", ZpTr("Nach unten"), "tags.down");
  AddCommandButton("dismiss", ZpTr("Tag entfernen (Inhalt bleibt)"), "tags.delete");
  FEmpty = zef::app::MakeHintLabel(
      *this, ZpTr("Das Dokument ist nicht getaggt. „Barrierefrei machen“ erzeugt die Tags automatisch."), 48);
  FTree = MakeTree(*this);
  FTree->OnItemClick = [this](TTreeView*, TTreeViewItem*) { GoToSelected(); };
  ApplyTheme(FPalette);
}

// The tree's items point into FStruct, so the controls must go before the members are destroyed.
TzpTagsPanel::~TzpTagsPanel() { DestroyChildren(); }

TLabel* TzpTagsPanel::EmptyHint() const { return FEmpty; }

void TzpTagsPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FTree) zef::app::StyleTree(*FTree, P);
  if (FEmpty) FEmpty->SetFontColor(P.TextGedaempft);
}

// Builds labels such as "Headline (H1) – First chapter": the element's own type, the standard type
// if it differs, then a detail. FStruct must already be set, as the detail may be read through it.
void TzpTagsPanel::AddElements(TTreeViewItem* AParent, const TpdfStructElement* AElement, int32_t ADepth) {
  for (TpdfStructElement* e : AElement->Elements()) {
    std::string text = e->StructType();
    const std::string standard = e->StandardType();
    if (!standard.empty() && standard != e->StructType()) text += " (" + standard + ")";
    std::string detail;
    // The alternative text wins over the content; an element with neither alternative text nor
    // kids shows its type alone.
    if (!e->Alt().empty()) detail = e->Alt();
    else if (e->KidCount() > 0) detail = FStruct->ElementText(e, kTagTextLength);
    // Line breaks in the detail would not suit a single tree row.
    if (!detail.empty()) text += " – " + OneLine(detail);
    TTreeViewItem* item = FTree->AddItem(AParent, text, e);
    // Items at depth 31 still descend and those at 32 do not, so depths 0 to 32 give the 33
    // levels. The limit also bounds the recursion for a deeply nested document.
    if (ADepth <= kMaxTagDepth) AddElements(item, e, ADepth + 1);
    // Depths 0 and 1 start open, so three levels are in view at first.
    item->SetExpanded(ADepth < 2);
  }
}

void TzpTagsPanel::RefreshContent() {
  FTree->BeginUpdate();
  // Cleared ahead of FStruct for the same reason as in the bookmark panel: the items point into
  // it.
  FTree->Clear();
  FStruct.reset();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !doc->Pdf()) {
    FEmpty->SetVisible(false);
  } else {
    FStruct = std::make_unique<TpdfStructTree>(doc->Pdf());
    // The hint is for an open document without tags; with no document at all it stays hidden.
    // FStruct exists in both tagged and untagged documents, so test Existed() or Root() rather
    // than the pointer.
    FEmpty->SetVisible(!FStruct->Existed());
    if (FStruct->Root()) AddElements(nullptr, FStruct->Root(), 0);
  }
  FTree->EndUpdate();
}

TpdfStructElement* TzpTagsPanel::SelectedElement() const {
  TTreeViewItem* item = FTree->Selected();
  return item ? static_cast<TpdfStructElement*>(item->TagObject) : nullptr;
}

// Compares addresses, so AElement has to come from the current FStruct; an element kept from
// before a refresh is not a valid key.
void TzpTagsPanel::SelectElement(const TpdfStructElement* AElement) {
  for (int32_t i = 0; i < FTree->GlobalCount(); ++i)
    if (TTreeViewItem* item = FTree->ItemByGlobalIndex(i); item->TagObject == AElement) {
      FTree->SetSelected(item);
      return;
    }
}

int32_t TzpTagsPanel::ItemCount() const { return FTree->GlobalCount(); }

void TzpTagsPanel::GoToSelected() {
  TpdfStructElement* e = SelectedElement();
  TzpPageView* view = FHost ? FHost->ActiveView() : nullptr;
  if (!e || !view || !FStruct) return;
  const std::vector<int32_t> pages = e->Pages();
  if (pages.empty()) return;
  // An element may span several pages, and only the first one listed is used. If its area there is
  // empty, the view goes to the page without a vertical position.
  const TpdfRect bounds = FStruct->ElementBounds(e, pages[0]);
  if (bounds.Width() > 0 && bounds.Height() > 0) view->GoToPage(pages[0], bounds.Top);
  else view->GoToPage(pages[0]);
}
