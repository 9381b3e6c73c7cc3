// Reading a document's structure tree into the model. Loading only reads the document;
// damaged structure is skipped or ends its branch with a warning.
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.StructTree.Detail.h"
#include "pdf/write/zefPdf.StructTree.h"

namespace {

// An MCID as the file gives it; -1 when it is no 32-bit number.
int32_t McidOf(double AValue) {
  int32_t mcid = -1;
  return zef::pdf::detail::McidFromNumber(AValue, mcid) ? mcid : -1;
}

}  // namespace

// Lives for one load and goes by reference through the whole recursion, so an element met in one
// branch is also known in every later one.
struct TpdfStructTree::TLoadState {
  // Object numbers of the root and of every element reached through a reference.
  std::unordered_set<int32_t> Visited;
};

// The page map must be filled before the tree is walked, because PageIndexOf looks up every Pg
// reference in it. A document without a catalog or a structure root leaves the method early, with
// FExisted not set here.
void TpdfStructTree::LoadTree() {
  int32_t pages = FDocument->PageCount();
  for (int32_t i = 0; i < pages; ++i) {
    int32_t num = FDocument->GetPage(i)->Num();
    if (num > 0) FPageOfNum[num] = i;
  }
  TpdfDict* catalog = FDocument->Catalog();
  if (!catalog) return;
  // Kept unresolved next to the resolved dictionary: only the reference carries the object number
  // that Save reuses for the root.
  TpdfObject* stored = catalog->Get("StructTreeRoot");
  TpdfDict* root = FDocument->ResolveDict(stored);
  if (!root) return;
  FExisted = true;
  if (auto* ref = PdfCast<TpdfRef>(stored)) FRootNum = ref->Num();

  if (TpdfDict* roleMap = FDocument->DictDict(root, "RoleMap")) {
    for (int32_t i = 0; i < roleMap->Count(); ++i)
      if (auto* name = PdfCast<TpdfName>(FDocument->Resolve(roleMap->Values(i))))
        FRoleMap[roleMap->Keys(i)] = name->Value();
  }
  if (TpdfArray* namespaces = FDocument->DictArray(root, "Namespaces")) {
    for (int32_t i = 0; i < namespaces->Count(); ++i) {
      // The unresolved item is needed as well. A namespace stored directly in the array has no
      // object number, so it lands in FNamespaces but not in FNamespaceNums.
      TpdfObject* item = namespaces->Items(i);
      TpdfDict* ns = FDocument->ResolveDict(item);
      auto* nsName = ns ? PdfCast<TpdfString>(FDocument->DictGet(ns, "NS")) : nullptr;
      if (!nsName) continue;
      std::string name = nsName->AsText();
      FNamespaces[name] = ns;
      if (auto* ref = PdfCast<TpdfRef>(item)) FNamespaceNums[name] = ref->Num();
    }
  }
  TLoadState state;
  // With the root marked as visited, a kid that points back to the root is reported as a circle
  // instead of being loaded as an element.
  if (FRootNum > 0) state.Visited.insert(FRootNum);
  LoadKids(FRoot.get(), root->Get("K"), state, 0);
}

// ADefault is returned both for a value that is no reference and for a reference to something that
// is not a known page. Content kids pass their parent's page, elements pass -1.
int32_t TpdfStructTree::PageIndexOf(TpdfObject* AObj, int32_t ADefault) const {
  auto* ref = PdfCast<TpdfRef>(AObj);
  if (!ref) return ADefault;
  auto it = FPageOfNum.find(ref->Num());
  return it == FPageOfNum.end() ? ADefault : it->second;
}

// K may hold one kid or an array of kids. Items are handed on unresolved, since LoadKid needs the
// reference itself to detect circles.
void TpdfStructTree::LoadKids(TpdfStructElement* AParent, TpdfObject* AK, TLoadState& AState, int32_t ADepth) {
  if (!AK) return;
  if (TpdfArray* items = FDocument->ResolveArray(AK)) {
    for (int32_t i = 0; i < items->Count(); ++i) LoadKid(AParent, items->Items(i), AState, ADepth);
    return;
  }
  LoadKid(AParent, AK, AState, ADepth);
}

void TpdfStructTree::LoadKid(TpdfStructElement* AParent, TpdfObject* AKid, TLoadState& AState, int32_t ADepth) {
  if (ADepth > TpdfStructureLimits::kStructDepth) {
    TpdfWarningBudget::Add(FWarnings, "Strukturbaum zu tief verschachtelt.");
    return;
  }
  auto* ref = PdfCast<TpdfRef>(AKid);
  // Tested before resolving, so a circle ends here. Only elements enter Visited, so a shared MCR
  // or OBJR dictionary may be referenced repeatedly without a warning. An element reachable by two
  // paths stays where it was met first.
  if (ref && AState.Visited.count(ref->Num())) {
    TpdfWarningBudget::Add(FWarnings, Format("Strukturelement %d mehrfach im Baum (Kreis).", {ref->Num()}));
    return;
  }
  TpdfObject* kid = FDocument->Resolve(AKid);
  bool underRoot = AParent->IsRoot();

  if (auto* number = PdfCast<TpdfNumber>(kid)) {
    if (underRoot) return;
    auto k = std::make_unique<TpdfStructKid>();
    k->FKind = skContent;
    k->FPageIndex = AParent->FPageIndex;
    k->FMcid = McidOf(number->Value());
    AParent->FKids.push_back(std::move(k));
    NoteMcid(AParent->FPageIndex, 0, McidOf(number->Value()));
    return;
  }
  auto* d = PdfCast<TpdfDict>(kid);
  if (!d) return;
  std::string type = d->NameValue("Type", "");
  // Type decides first, then the keys: a dictionary with MCID 5 and neither Type nor S is marked
  // content, while one that also has S is an element unless its Type is MCR or OBJR.
  bool isMcr = type == "MCR" || (!d->Has("S") && d->Has("MCID"));
  bool isObjr = !isMcr && (type == "OBJR" || (!d->Has("S") && d->Has("Obj")));
  if (isMcr) {
    if (underRoot) return;
    auto k = std::make_unique<TpdfStructKid>();
    k->FKind = skContent;
    k->FPageIndex = PageIndexOf(d->Get("Pg"), AParent->FPageIndex);
    k->FMcid = McidOf(FDocument->ResolveNumber(d->Get("MCID"), -1));
    // Without a Stm reference the owner stays at its default; a plain MCID number is noted with
    // owner 0, the page's own content.
    if (auto* stm = PdfCast<TpdfRef>(d->Get("Stm"))) k->FOwner = stm->Num();
    NoteMcid(k->FPageIndex, k->FOwner, k->FMcid);
    AParent->FKids.push_back(std::move(k));
    return;
  }
  if (isObjr) {
    if (underRoot) return;
    auto k = std::make_unique<TpdfStructKid>();
    k->FKind = skObject;
    k->FPageIndex = PageIndexOf(d->Get("Pg"), AParent->FPageIndex);
    if (auto* obj = PdfCast<TpdfRef>(d->Get("Obj"))) k->FObjNum = obj->Num();
    AParent->FKids.push_back(std::move(k));
    return;
  }
  if (!d->Has("S")) return;

  auto k = std::make_unique<TpdfStructKid>();
  k->FKind = skElement;
  k->FElement = std::make_unique<TpdfStructElement>(this);
  TpdfStructElement* e = k->FElement.get();
  e->FParent = AParent;
  if (ref) {
    e->FNum = ref->Num();
    // Entered before the kids are loaded, so that in a chain A, B, A the second A is already
    // found.
    AState.Visited.insert(ref->Num());
  } else {
    // An element stored directly has no object to update later. The copy keeps its entries until
    // Save turns it into an object of its own.
    e->FTemplate.reset(static_cast<TpdfDict*>(d->Clone().release()));
  }
  AParent->FKids.push_back(std::move(k));
  // Must run before LoadKids: it sets FPageIndex, which content kids without a Pg of their own
  // take over.
  ReadElementEntries(e, d);
  LoadKids(e, d->Get("K"), AState, ADepth + 1);
}

void TpdfStructTree::ReadElementEntries(TpdfStructElement* AElement, TpdfDict* ADict) {
  AElement->FStructType = FDocument->ResolveName(ADict->Get("S"), "");
  AElement->FPageIndex = PageIndexOf(ADict->Get("Pg"), -1);
  // Discarded for entries where empty text counts as absent. Alt and ActualText keep their flags,
  // because Save writes them even when they are empty.
  bool present = false;
  AElement->FTitle = TextEntry(ADict, "T", present);
  AElement->FAlt = TextEntry(ADict, "Alt", AElement->FHasAlt);
  AElement->FActualText = TextEntry(ADict, "ActualText", AElement->FHasActualText);
  AElement->FExpansion = TextEntry(ADict, "E", present);
  AElement->FLang = TextEntry(ADict, "Lang", present);
  AElement->FId = TextEntry(ADict, "ID", present);
  if (TpdfDict* ns = FDocument->DictDict(ADict, "NS"))
    if (auto* name = PdfCast<TpdfString>(FDocument->DictGet(ns, "NS"))) AElement->FNamespace = name->AsText();
}

// A value that does not resolve to a string counts as absent and gives empty text, so a damaged
// entry does not stop the load.
std::string TpdfStructTree::TextEntry(TpdfDict* ADict, std::string_view AKey, bool& APresent) {
  auto* s = PdfCast<TpdfString>(FDocument->Resolve(ADict->Get(AKey)));
  APresent = s != nullptr;
  return s ? s->AsText() : std::string();
}
