/*
 * Keeps the tagged-PDF structure as an owning tree: the tree holds the root, an element holds its
 * kids, and a kid of the element kind holds the next element, while parent pointers only look
 * back. Edits go through InsertKid and TakeKid, so list positions and parents change together.
 * Removal notes the object numbers of dropped elements in the tree's FDeleted list, and added
 * content reports its MCID to FMaxMcid. Most edits stay in memory, but SetAttribute writes
 * straight into the document once an element has an object. Type names are resolved on demand
 * through the role maps.
 */
#include "pdf/write/zefPdf.StructTree.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.StructTree.Detail.h"

namespace {

constexpr const char* kNsPdf17 = "http://iso.org/pdf/ssn";
constexpr const char* kNsPdf20 = "http://iso.org/pdf2/ssn";
constexpr const char* kNsMathML = "http://www.w3.org/1998/Math/MathML";

const std::unordered_set<std::string_view>& Pdf17Types() {
  static const std::unordered_set<std::string_view> types = {
      "Document", "Part",  "Art",   "Sect",    "Div",   "BlockQuote", "Caption",   "TOC",      "TOCI",  "Index",
      "NonStruct", "Private", "P",  "H",       "H1",    "H2",         "H3",        "H4",       "H5",    "H6",
      "L",        "LI",    "Lbl",   "LBody",   "Table", "TR",         "TH",        "TD",       "THead", "TBody",
      "TFoot",    "Span",  "Quote", "Note",    "Reference", "BibEntry", "Code",    "Link",     "Annot", "Ruby",
      "RB",       "RT",    "RP",    "Warichu", "WT",    "WP",         "Figure",    "Formula",  "Form"};
  return types;
}

// Numbered headings are absent because StandardTypeOf accepts them through IsNumberedHeading,
// which has no upper level.
const std::unordered_set<std::string_view>& Pdf20Types() {
  static const std::unordered_set<std::string_view> types = {
      "Document", "DocumentFragment", "Part", "Sect",  "Div",     "Aside", "NonStruct", "P",     "H",      "Title",
      "FENote",   "Sub",              "Lbl",  "Span",  "Em",      "Strong", "Link",     "Annot", "Form",   "Ruby",
      "RB",       "RT",               "RP",   "Warichu", "WT",    "WP",    "L",         "LI",    "LBody",  "Table",
      "TR",       "TH",               "TD",   "THead", "TBody",   "TFoot", "Caption",   "Figure", "Formula", "Artifact"};
  return types;
}

// "H" followed by decimal digits, the first not "0".
bool IsNumberedHeading(std::string_view t) {
  // "H1" and "H12" pass; "H0" and "H01" fail on the second character. A bare "H" fails on length
  // and is found in the type table instead.
  if (t.size() < 2 || t[0] != 'H' || t[1] == '0') return false;
  return std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty list rejects every index, because even 0 is not below a count of 0.
void CheckIndex(int32_t AIndex, size_t ACount) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= ACount) RaiseArgumentOutOfRange();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TpdfStructKid

TpdfStructKid::TpdfStructKid() = default;
TpdfStructKid::~TpdfStructKid() = default;

// ---------------------------------------------------------------------------------------
// TpdfStructElement

TpdfStructElement::TpdfStructElement(TpdfStructTree* ATree) : FTree(ATree) {}

TpdfStructElement::~TpdfStructElement() {
  // Deep trees built through the API would recurse once per level here: move the kids of
  // the subtree into one flat list first, so each element dies without kids.
  std::vector<std::unique_ptr<TpdfStructKid>> pending = std::move(FKids);
  FKids.clear();
  while (!pending.empty()) {
    // The kid taken here dies at the end of the pass, after its element's list was emptied, so
    // destructors nest a fixed number of levels however deep the tree is.
    std::unique_ptr<TpdfStructKid> k = std::move(pending.back());
    pending.pop_back();
    if (k && k->FElement) {
      std::vector<std::unique_ptr<TpdfStructKid>> sub = std::move(k->FElement->FKids);
      k->FElement->FKids.clear();
      for (auto& s : sub) pending.push_back(std::move(s));
    }
  }
}

TpdfStructKid* TpdfStructElement::GetKid(int32_t AIndex) const {
  CheckIndex(AIndex, FKids.size());
  return FKids[static_cast<size_t>(AIndex)].get();
}

// An empty value still sets the flag, which keeps an empty alternative text distinct from none;
// SetHasAlt(false) withdraws it while the string stays.
void TpdfStructElement::SetAlt(const std::string& AValue) {
  FAlt = AValue;
  FHasAlt = true;
}

void TpdfStructElement::SetActualText(const std::string& AValue) {
  FActualText = AValue;
  FHasActualText = true;
}

bool TpdfStructElement::IsRoot() const { return FTree && FTree->FRoot.get() == this; }

std::string TpdfStructElement::StandardType() const {
  if (IsRoot()) return "";
  return FTree->StandardTypeOf(FStructType, FNamespace);
}

// Does not touch FParent: a caller that inserts an element kid has to set the parent itself. An
// index equal to the kid count also appends.
void TpdfStructElement::InsertKid(std::unique_ptr<TpdfStructKid> AKid, int32_t AIndex) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) > FKids.size())
    FKids.push_back(std::move(AKid));
  else
    FKids.insert(FKids.begin() + AIndex, std::move(AKid));
}

// Hands ownership to the caller and closes the gap. A taken element still points at its old parent
// until the caller changes that.
std::unique_ptr<TpdfStructKid> TpdfStructElement::TakeKid(int32_t AIndex) {
  CheckIndex(AIndex, FKids.size());
  std::unique_ptr<TpdfStructKid> k = std::move(FKids[static_cast<size_t>(AIndex)]);
  FKids.erase(FKids.begin() + AIndex);
  return k;
}

TpdfStructElement* TpdfStructElement::AddElement(const std::string& AType, int32_t AIndex) {
  auto kid = std::make_unique<TpdfStructKid>();
  kid->FKind = skElement;
  kid->FElement = std::make_unique<TpdfStructElement>(FTree);
  // The raw pointer stays valid after the move and after later insertions, since the list stores
  // owning pointers and growing it moves those, not the elements.
  TpdfStructElement* e = kid->FElement.get();
  e->FParent = this;
  e->FStructType = AType;
  InsertKid(std::move(kid), AIndex);
  return e;
}

TpdfStructKid* TpdfStructElement::AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex) {
  if (IsRoot()) throw EpdfError("Inhalte gehören unter ein Strukturelement, nicht unter die Wurzel.");
  auto kid = std::make_unique<TpdfStructKid>();
  kid->FKind = skContent;
  kid->FPageIndex = APageIndex;
  kid->FMcid = AMcid;
  kid->FOwner = AOwner;
  TpdfStructKid* k = kid.get();
  InsertKid(std::move(kid), AIndex);
  // Keeps the highest MCID known for this page and owner up to date, also for numbers the caller
  // chose without NextMcid.
  FTree->NoteMcid(APageIndex, AOwner, AMcid);
  // The first page with content becomes the element's page; content added later from another page
  // does not change it.
  if (FPageIndex < 0) FPageIndex = APageIndex;
  return k;
}

TpdfStructKid* TpdfStructElement::AddObject(int32_t APageIndex, int32_t AObjNum, int32_t AIndex) {
  if (IsRoot()) throw EpdfError("Objekte gehören unter ein Strukturelement, nicht unter die Wurzel.");
  auto kid = std::make_unique<TpdfStructKid>();
  kid->FKind = skObject;
  kid->FPageIndex = APageIndex;
  kid->FObjNum = AObjNum;
  TpdfStructKid* k = kid.get();
  InsertKid(std::move(kid), AIndex);
  if (FPageIndex < 0) FPageIndex = APageIndex;
  return k;
}

void TpdfStructElement::DeleteKid(int32_t AIndex) {
  CheckIndex(AIndex, FKids.size());
  TpdfStructKid* k = FKids[static_cast<size_t>(AIndex)].get();
  if (k->FKind == skElement && k->FElement) {
    // Remove erases the entry from this very list and frees the kid, so neither k nor AIndex may
    // be used afterwards. It also records the object numbers of the subtree, which a plain erase
    // would lose.
    k->FElement->Remove(false);
    return;
  }
  FKids.erase(FKids.begin() + AIndex);
}

// All checks run before the element is detached, so a refused move leaves the tree as it was. A
// target inside the element's own subtree is refused because it would cut that subtree off as a
// cycle.
void TpdfStructElement::MoveTo(TpdfStructElement* ANewParent, int32_t AIndex) {
  if (IsRoot() || !ANewParent || ANewParent == this || ANewParent->FTree != FTree || IsAncestorOf(ANewParent) ||
      !FParent)
    throw EpdfError("Ungültiges Ziel für das Strukturelement.");
  int32_t i = IndexInParent();
  if (i < 0) throw EpdfError("Ungültiges Ziel für das Strukturelement.");
  std::unique_ptr<TpdfStructKid> kid = FParent->TakeKid(i);
  // Taking the kid out shifts later siblings down by one. With A B C, moving A to index 2 inserts
  // at 1 and gives B A C. A negative index is never above i, so it still appends. The test needs
  // the old parent, hence FParent changes only afterwards.
  if (ANewParent == FParent && AIndex > i) --AIndex;
  FParent = ANewParent;
  ANewParent->InsertKid(std::move(kid), AIndex);
}

void TpdfStructElement::Remove(bool AKeepChildren) {
  if (IsRoot()) throw EpdfError("Die Wurzel kann nicht entfernt werden.");
  // Copied to a local because the erase at the end destroys this object, and no member may be read
  // after that.
  TpdfStructElement* parent = FParent;
  int32_t i = IndexInParent();
  if (!parent || i < 0) return;
  if (AKeepChildren) {
    bool toRoot = parent->IsRoot();
    int32_t n = 0;
    while (!FKids.empty()) {
      std::unique_ptr<TpdfStructKid> k = std::move(FKids.front());
      FKids.erase(FKids.begin());
      if (k->FKind == skElement) {
        k->FElement->FParent = parent;
      } else if (toRoot) {
        continue;  // the root holds elements only
      }
      // The element keeps its place at i while its kids line up behind it: at i = 2, two kids go
      // to 3 and 4, and erasing index 2 then closes the gap. Kids dropped below the root do not
      // raise n, so no hole appears.
      parent->InsertKid(std::move(k), i + 1 + n);
      ++n;
    }
    if (FNum > 0) FTree->FDeleted.push_back(FNum);
  } else {
    // Gathers the numbers of the whole subtree before it is freed, with an explicit stack so depth
    // costs no recursion. Elements without an object have a number below 1 and leave nothing to
    // record.
    std::vector<const TpdfStructElement*> stack = {this};
    while (!stack.empty()) {
      const TpdfStructElement* e = stack.back();
      stack.pop_back();
      if (e->FNum > 0) FTree->FDeleted.push_back(e->FNum);
      for (auto it = e->FKids.rbegin(); it != e->FKids.rend(); ++it)
        if ((*it)->FElement) stack.push_back((*it)->FElement.get());
    }
  }
  parent->FKids.erase(parent->FKids.begin() + i);  // frees this element
}

// Searches linearly by identity. Content and object kids hold no element, so they cannot match;
// the root has no parent and gives -1.
int32_t TpdfStructElement::IndexInParent() const {
  if (!FParent) return -1;
  for (size_t i = 0; i < FParent->FKids.size(); ++i)
    if (FParent->FKids[i]->FElement.get() == this) return static_cast<int32_t>(i);
  return -1;
}

// An element is not its own ancestor, which is why MoveTo tests for itself separately.
bool TpdfStructElement::IsAncestorOf(const TpdfStructElement* AElement) const {
  if (!AElement) return false;
  for (const TpdfStructElement* p = AElement->FParent; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

// With an object number the change reaches the document at once, without waiting for a save;
// otherwise it collects in FTemplate. The "A" entry may be a single dictionary or an array of
// them, and both forms are searched for the owner.
void TpdfStructElement::SetAttribute(const std::string& AOwner, const std::string& AKey, TpdfObjectPtr AValue) {
  TpdfDocument* doc = FTree->FDocument;
  TpdfDict* d = nullptr;
  if (FNum > 0) {
    d = doc->ResolveDict(doc->GetObject(FNum));
  } else {
    if (!FTemplate) FTemplate = std::make_unique<TpdfDict>();
    d = FTemplate.get();
  }
  if (!d) return;  // AValue is freed here
  auto newOwnerDict = [&AOwner]() {
    auto od = std::make_unique<TpdfDict>();
    od->PutName("O", AOwner);
    return od;
  };
  auto ownerOf = [doc](TpdfObject* o) -> TpdfDict* { return doc->ResolveDict(o); };
  TpdfDict* target = nullptr;
  TpdfObject* a = doc->Resolve(d->Get("A"));
  if (auto* ad = PdfCast<TpdfDict>(a); ad && ad->NameValue("O", "") == AOwner) {
    target = ad;
  } else if (auto* arr = PdfCast<TpdfArray>(a)) {
    for (int32_t i = 0; i < arr->Count(); ++i) {
      TpdfDict* item = ownerOf(arr->Items(i));
      // No break on a match: when several entries name the same owner, the last one receives the
      // value.
      if (item && item->NameValue("O", "") == AOwner) target = item;
    }
    if (!target) target = arr->Add(newOwnerDict());
  } else if (PdfCast<TpdfDict>(a) || PdfCast<TpdfStream>(a)) {
    auto list = std::make_unique<TpdfArray>();
    // Extract moves the existing attribute object into the new array before Put stores that array
    // under the same key, so the old attributes survive beside the new owner's.
    list->Add(d->Extract("A"));
    target = list->Add(newOwnerDict());
    d->Put("A", std::move(list));
  } else {
    target = d->Put("A", newOwnerDict());
  }
  target->Put(AKey, std::move(AValue));
}

std::vector<TpdfStructElement*> TpdfStructElement::Elements() const {
  std::vector<TpdfStructElement*> r;
  for (const auto& k : FKids)
    if (k->FElement) r.push_back(k->FElement.get());
  return r;
}

std::vector<int32_t> TpdfStructElement::Pages() const {
  // The set supplies both the ascending order and the removal of duplicates. The elements' own
  // FPageIndex is not consulted, only that of their kids.
  std::set<int32_t> pages;
  std::vector<const TpdfStructElement*> stack = {this};
  while (!stack.empty()) {
    const TpdfStructElement* e = stack.back();
    stack.pop_back();
    for (const auto& k : e->FKids) {
      if (k->FElement)
        stack.push_back(k->FElement.get());
      else if (k->FPageIndex >= 0)
        pages.insert(k->FPageIndex);
    }
  }
  return {pages.begin(), pages.end()};
}

// The root has depth 0 and its direct children depth 1.
int32_t TpdfStructElement::Depth() const {
  int32_t d = 0;
  for (const TpdfStructElement* p = FParent; p; p = p->FParent) ++d;
  return d;
}

// ---------------------------------------------------------------------------------------
// TpdfStructTree

TpdfStructTree::TpdfStructTree(TpdfDocument* ADocument)
    : FDocument(ADocument), FRoot(std::make_unique<TpdfStructElement>(this)) {
  // The root receives the tree's pointer while the tree is still being built; its constructor only
  // stores it. FRoot must exist before LoadTree runs.
  FRoot->FStructType = "StructTreeRoot";
  LoadTree();
}

TpdfStructTree::~TpdfStructTree() = default;

// Follows role mappings until a standard type turns up, and returns an empty string when the chain
// ends without one.
std::string TpdfStructTree::StandardTypeOf(const std::string& AType, const std::string& ANamespace) const {
  std::string t = AType;
  std::string n = ANamespace;
  int steps = 0;
  // Bounds the walk, so a map with A to B and B to A ends in an empty result instead of looping
  // forever.
  auto step = [&steps]() { return ++steps < TpdfStructureLimits::kRoleSteps; };
  for (;;) {
    if (n.empty() || n == kNsPdf17) {
      // The standard table is asked before the role map, so a mapping for a type such as "P" has
      // no effect here. The document-wide role map serves only elements without a namespace.
      if (Pdf17Types().count(t)) return t;
      if (n.empty()) {
        auto it = FRoleMap.find(t);
        if (it == FRoleMap.end()) return "";
        t = it->second;
        if (!step()) return "";
        continue;
      }
    } else if (n == kNsPdf20) {
      if (Pdf20Types().count(t) || IsNumberedHeading(t)) return t;
    } else if (n == kNsMathML) {
      return t;
    }
    // The namespace's own role map.
    auto ns = FNamespaces.find(n);
    if (ns == FNamespaces.end()) return "";
    TpdfDict* roleMap = FDocument->DictDict(ns->second, "RoleMapNS");
    if (!roleMap || !roleMap->Has(t)) return "";
    TpdfObject* target = FDocument->Resolve(roleMap->Get(t));
    // A bare name as the target means the PDF 1.7 namespace; an array names the type first and the
    // target namespace's dictionary second.
    if (auto* name = PdfCast<TpdfName>(target)) {
      t = name->Value();
      n = kNsPdf17;
      if (!step()) return "";
      continue;
    }
    auto* arr = PdfCast<TpdfArray>(target);
    if (!arr || arr->Count() < 2) return "";
    t = FDocument->ResolveName(arr->Items(0), "");
    TpdfDict* nsDict = FDocument->ResolveDict(arr->Items(1));
    auto* nsName = nsDict ? PdfCast<TpdfString>(FDocument->DictGet(nsDict, "NS")) : nullptr;
    if (!nsName) return "";
    n = nsName->AsText();
    if (!step()) return "";
  }
}

std::vector<TpdfStructElement*> TpdfStructTree::AllElements() const {
  std::vector<TpdfStructElement*> r;
  std::vector<TpdfStructElement*> stack;
  // Kids are pushed last to first so that the first is popped first: for A, B the stack receives B
  // then A, which yields document order.
  for (auto it = FRoot->FKids.rbegin(); it != FRoot->FKids.rend(); ++it)
    if ((*it)->FElement) stack.push_back((*it)->FElement.get());
  while (!stack.empty()) {
    TpdfStructElement* e = stack.back();
    stack.pop_back();
    r.push_back(e);
    for (auto it = e->FKids.rbegin(); it != e->FKids.rend(); ++it)
      if ((*it)->FElement) stack.push_back((*it)->FElement.get());
  }
  return r;
}

// Returns the first match in document order and walks the whole tree on each call, so loops over
// many MCIDs are costly.
TpdfStructElement* TpdfStructTree::FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const {
  for (TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids)
      if (k->FKind == skContent && k->FPageIndex == APageIndex && k->FMcid == AMcid && k->FOwner == AOwner) return e;
  return nullptr;
}

TpdfStructElement* TpdfStructTree::FindObject(int32_t AObjNum) const {
  for (TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids)
      if (k->FKind == skObject && k->FObjNum == AObjNum) return e;
  return nullptr;
}

void TpdfStructTree::NoteMcid(int32_t APageIndex, int32_t AOwner, int32_t AMcid) {
  // try_emplace leaves an existing entry alone, so the maximum is raised by hand: noting 3, 1, 5
  // stores 3, 3, 5.
  auto [it, added] = FMaxMcid.try_emplace(zef::pdf::detail::PageOwnerKey(APageIndex, AOwner), AMcid);
  if (!added && it->second < AMcid) it->second = AMcid;
}
