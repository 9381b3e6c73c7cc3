// Writing the model back into the document's objects: element dictionaries, the parent
// tree, the ID tree, the role map, namespaces and the keys of pages, forms and objects.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.StructTree.Detail.h"
#include "pdf/write/zefPdf.StructTree.h"

namespace {

// What Save needs of a page to link to it and to reach its keys; looked up once per page and then
// cached.
struct TPageRef {
  TpdfDict* Dict = nullptr;  // the page dictionary, owned by the document
  int32_t Num = -1;
  int32_t Gen = 0;
};

using zef::pdf::detail::kMaxParentTreeMcid;
using zef::pdf::detail::PageOwnerKey;
// PairPage and PairOwner undo PageOwnerKey: page 2 with owner 7 is stored as 2 * 2^32 + 7 and
// splits back into 2 and 7.
int32_t PairPage(int64_t AKey) { return static_cast<int32_t>(AKey >> 32); }
int32_t PairOwner(int64_t AKey) { return static_cast<int32_t>(AKey & 0xFFFFFFFF); }

// A valid existing parent-tree key: a number from 0 up to below 2^31 - 1, truncated.
bool ExistingKey(TpdfDocument* ADoc, TpdfDict* ADict, std::string_view AName, int64_t& AKey) {
  if (!ADict) return false;
  auto* n = PdfCast<TpdfNumber>(ADoc->DictGet(ADict, AName));
  if (!n) return false;
  double v = n->Value();
  // Written as a negated range so that NaN, which fails every comparison, is rejected too. 4.7
  // passes and becomes 4; -0.5 does not pass.
  if (!(v >= 0 && v < 2147483647.0)) return false;
  AKey = static_cast<int64_t>(std::trunc(v));
  return true;
}

// Parent-tree keys handed out in one save.
struct TKeys {
  std::unordered_set<int64_t> Used;
  int64_t Max = -1;
  // Save sets this above the highest existing key before the first Assign. Otherwise a new key
  // could take a number that a later owner already carries.
  int64_t NextFree = 0;

  int64_t Assign(TpdfDocument* ADoc, TpdfDict* ADict, std::string_view AName) {
    int64_t key = 0;
    // An owner keeps its key only if nobody took it before in this save. When two pages both carry
    // key 3, the first keeps it and the second gets a fresh one, written into its dictionary.
    if (ExistingKey(ADoc, ADict, AName, key) && Used.insert(key).second) {
      Max = std::max(Max, key);
      return key;
    }
    while (Used.count(NextFree)) ++NextFree;
    key = NextFree++;
    Used.insert(key);
    Max = std::max(Max, key);
    ADict->PutInt(AName, key);
    return key;
  }
};

// AWrite is separate from the text because an Alt or ActualText that is present but empty must be
// written, not removed.
void PutTextOrRemove(TpdfDict* ADict, std::string_view AKey, const std::string& AText, bool AWrite) {
  if (AWrite)
    ADict->PutText(AKey, AText);
  else
    ADict->Remove(AKey);
}

}  // namespace

// The order matters: lookups that may throw, the root, deletions, object numbers for all elements,
// then their dictionaries, which collect what the parent tree and ID tree are built from.
void TpdfStructTree::Save() {
  // Everything that can fail is looked up first; the document changes only afterwards.
  TpdfDict* catalog = FDocument->Catalog();
  if (!catalog) throw EpdfError("Das Dokument hat keinen Katalog.");
  std::vector<TpdfStructElement*> elements = AllElements();
  int32_t pageCount = FDocument->PageCount();
  std::unordered_map<int32_t, TPageRef> pages;
  // The returned reference stays valid while further pages are added, because an unordered_map
  // does not move its elements when it grows.
  auto pageRef = [&](int32_t AIndex) -> const TPageRef& {
    auto it = pages.find(AIndex);
    if (it != pages.end()) return it->second;
    TpdfPage* p = FDocument->GetPage(AIndex);  // raises for a page the document lacks
    return pages.emplace(AIndex, TPageRef{p->Dict(), p->Num(), p->Gen()}).first->second;
  };
  // The results are not used here. The calls make a kid on a page that does not exist throw now,
  // before anything has been written, and fill the cache.
  for (TpdfStructElement* e : elements)
    for (const auto& k : e->FKids)
      if (k->FKind != skElement && k->FPageIndex >= 0) pageRef(k->FPageIndex);
  std::vector<int32_t> pagesWithKey;
  for (int32_t i = 0; i < pageCount; ++i)
    if (pageRef(i).Dict && pageRef(i).Dict->Has("StructParents")) pagesWithKey.push_back(i);

  // The root dictionary, an indirect object.
  TpdfObject* stored = catalog->Get("StructTreeRoot");
  TpdfDict* root = FDocument->ResolveDict(stored);
  if (root && PdfCast<TpdfRef>(stored)) {
    FRootNum = PdfCast<TpdfRef>(stored)->Num();
  } else if (root) {
    // The dictionary is moved out of the catalog into an object of its own, since the top elements
    // need a reference to it for their P entry.
    TpdfObjectPtr direct = catalog->Extract("StructTreeRoot");
    FRootNum = FDocument->AddObject(std::move(direct));
    catalog->PutRef("StructTreeRoot", FRootNum, 0);
  } else {
    auto fresh = std::make_unique<TpdfDict>();
    root = fresh.get();
    FRootNum = FDocument->AddObject(std::move(fresh));
    catalog->PutRef("StructTreeRoot", FRootNum, 0);
  }
  root->PutName("Type", "StructTreeRoot");
  FExisted = true;

  // Objects of removed elements.
  for (int32_t num : FDeleted) FDocument->DeleteObject(num);
  FDeleted.clear();

  // Every element gets an object.
  for (TpdfStructElement* e : elements) {
    // An element whose object no longer resolves to a dictionary is treated as new, so the
    // ResolveDict in the next pass has a dictionary to return.
    if (e->FNum > 0 && !FDocument->ResolveDict(FDocument->GetObject(e->FNum))) e->FNum = -1;
    if (e->FNum < 1) {
      // The template is the copy made when a directly stored element was loaded, so entries the
      // model does not know survive. It is used up here; later saves find the element by its
      // number.
      TpdfObjectPtr obj = e->FTemplate ? TpdfObjectPtr(std::move(e->FTemplate)) : std::make_unique<TpdfDict>();
      e->FNum = FDocument->AddObject(std::move(obj));
    }
  }

  // Element dictionaries.
  std::map<int64_t, std::map<int32_t, int32_t>> mcids;  // pair -> MCID -> element number
  std::map<int32_t, int32_t> objects;                   // object number -> element number
  std::vector<std::pair<std::string, int32_t>> ids;
  for (TpdfStructElement* e : elements) {
    TpdfDict* d = FDocument->ResolveDict(FDocument->GetObject(e->FNum));
    d->PutName("Type", "StructElem");
    d->PutName("S", e->FStructType);
    d->PutRef("P", e->FParent->IsRoot() ? FRootNum : e->FParent->FNum, 0);

    int32_t page = -1;
    // The page of the first content or object kid becomes Pg. With kids on pages 2, 2 and 3, Pg
    // names page 2, content of page 2 can be written as bare numbers, and content of page 3 needs
    // an MCR with its own Pg.
    for (const auto& k : e->FKids)
      if (k->FKind != skElement && k->FPageIndex >= 0) {
        page = k->FPageIndex;
        break;
      }
    if (page < 0 && e->FPageIndex >= 0 && e->FPageIndex < pageCount) page = e->FPageIndex;
    // The model is brought in line with the file: an index beyond the page count becomes -1 if no
    // kid supplies a page.
    e->FPageIndex = page;
    if (page >= 0 && pageRef(page).Num > 0)
      d->PutRef("Pg", pageRef(page).Num, pageRef(page).Gen);
    else
      d->Remove("Pg");

    PutTextOrRemove(d, "T", e->FTitle, !e->FTitle.empty());
    PutTextOrRemove(d, "Alt", e->FAlt, e->FHasAlt);
    PutTextOrRemove(d, "ActualText", e->FActualText, e->FHasActualText);
    PutTextOrRemove(d, "E", e->FExpansion, !e->FExpansion.empty());
    PutTextOrRemove(d, "Lang", e->FLang, !e->FLang.empty());
    PutTextOrRemove(d, "ID", e->FId, !e->FId.empty());

    if (e->FNamespace.empty()) {
      d->Remove("NS");
    } else {
      auto known = FNamespaceNums.find(e->FNamespace);
      int32_t nsNum = 0;
      // A namespace created below is entered in FNamespaceNums, so the next element with the same
      // name reuses the object instead of adding another.
      if (known != FNamespaceNums.end()) {
        nsNum = known->second;
      } else {
        auto ns = std::make_unique<TpdfDict>();
        ns->PutName("Type", "Namespace");
        ns->PutText("NS", e->FNamespace);
        TpdfDict* nsDict = ns.get();
        nsNum = FDocument->AddObject(std::move(ns));
        TpdfArray* list = FDocument->DictArray(root, "Namespaces");
        if (!list) list = root->Put("Namespaces", std::make_unique<TpdfArray>());
        list->Add(std::make_unique<TpdfRef>(nsNum, 0));
        FNamespaces[e->FNamespace] = nsDict;
        FNamespaceNums[e->FNamespace] = nsNum;
      }
      d->PutRef("NS", nsNum, 0);
    }

    std::vector<TpdfObjectPtr> values;
    for (const auto& k : e->FKids) {
      if (k->FKind == skElement) {
        values.push_back(std::make_unique<TpdfRef>(k->FElement->FNum, 0));
      } else if (k->FKind == skContent) {
        // A bare number can name neither a page nor a stream, so it serves only for content of the
        // page's own stream on the element's page.
        if (k->FOwner == 0 && k->FPageIndex == page) {
          values.push_back(TpdfNumber::CreateInt(k->FMcid));
        } else {
          auto mcr = std::make_unique<TpdfDict>();
          mcr->PutName("Type", "MCR");
          if (k->FPageIndex >= 0 && pageRef(k->FPageIndex).Num > 0)
            mcr->PutRef("Pg", pageRef(k->FPageIndex).Num, pageRef(k->FPageIndex).Gen);
          if (k->FOwner > 0) mcr->PutRef("Stm", k->FOwner, 0);
          mcr->PutInt("MCID", k->FMcid);
          values.push_back(std::move(mcr));
        }
        // Content without a page or with MCID -1 is still written as a kid but gets no place in
        // the parent tree.
        if (k->FPageIndex >= 0 && k->FMcid >= 0) mcids[PageOwnerKey(k->FPageIndex, k->FOwner)][k->FMcid] = e->FNum;
      } else {
        auto objr = std::make_unique<TpdfDict>();
        objr->PutName("Type", "OBJR");
        if (k->FPageIndex >= 0 && pageRef(k->FPageIndex).Num > 0)
          objr->PutRef("Pg", pageRef(k->FPageIndex).Num, pageRef(k->FPageIndex).Gen);
        // An object reference without an object cannot name one.
        if (k->FObjNum > 0) {
          objr->PutRef("Obj", k->FObjNum, 0);
          objects[k->FObjNum] = e->FNum;
        }
        values.push_back(std::move(objr));
      }
    }
    // K is left out without kids, holds a single kid directly and is an array from two kids on,
    // which are the forms LoadKids reads.
    if (values.empty()) {
      d->Remove("K");
    } else if (values.size() == 1) {
      d->Put("K", std::move(values.front()));
    } else {
      auto arr = std::make_unique<TpdfArray>();
      arr->Reserve(values.size());
      for (auto& v : values) arr->Add(std::move(v));
      d->Put("K", std::move(arr));
    }
    if (!e->FId.empty()) ids.emplace_back(e->FId, e->FNum);
  }

  // The root's kids.
  std::vector<TpdfStructElement*> top = FRoot->Elements();
  if (top.empty()) {
    root->Remove("K");
  } else if (top.size() == 1) {
    root->PutRef("K", top.front()->FNum, 0);
  } else {
    auto arr = std::make_unique<TpdfArray>();
    for (TpdfStructElement* e : top) arr->Add(std::make_unique<TpdfRef>(e->FNum, 0));
    root->Put("K", std::move(arr));
  }

  // Pages that had a key keep a (possibly empty) parent-tree entry.
  for (int32_t i : pagesWithKey) mcids.try_emplace(PageOwnerKey(i, 0));

  // New keys start above every valid existing key.
  auto ownerDict = [&](int64_t APair) -> TpdfDict* {
    int32_t owner = PairOwner(APair);
    // Owner 0 stands for the page itself, any other value for the object number of a stream. The
    // result is null if that object is no stream, and the loop below then skips the pair.
    if (owner == 0) return pageRef(PairPage(APair)).Dict;
    TpdfStream* s = FDocument->ResolveStream(FDocument->GetObject(owner));
    return s ? s->Dict() : nullptr;
  };
  TKeys keys;
  int64_t highest = -1;
  // The existing keys of both kinds are scanned before any is assigned. With 0 and 5 in use,
  // NextFree becomes 6; with none it becomes 0.
  for (const auto& [pair, list] : mcids) {
    int64_t k = 0;
    if (ExistingKey(FDocument, ownerDict(pair), "StructParents", k)) highest = std::max(highest, k);
  }
  for (const auto& [obj, elem] : objects) {
    int64_t k = 0;
    if (ExistingKey(FDocument, FDocument->ResolveDict(FDocument->GetObject(obj)), "StructParent", k))
      highest = std::max(highest, k);
  }
  keys.NextFree = highest + 1;

  // Keys and parent-tree entries.
  std::map<int64_t, TpdfObjectPtr> entries;
  for (const auto& [pair, list] : mcids) {
    TpdfDict* owner = ownerDict(pair);
    if (!owner) continue;
    int64_t key = keys.Assign(FDocument, owner, "StructParents");
    auto arr = std::make_unique<TpdfArray>();
    int32_t last = -1;
    for (const auto& [mcid, elem] : list) {
      // The limit itself, 1048576, is still accepted. MCIDs ascend, so all that follow are too
      // large as well and the loop can end with one warning.
      if (mcid > kMaxParentTreeMcid) {
        TpdfWarningBudget::Add(FWarnings, Format("Seite %d: MCID %d ist für den Elternbaum zu groß und fehlt darin.",
                                   {int64_t{PairPage(pair)} + 1, mcid}));
        break;
      }
      // The array is indexed by MCID, so gaps are filled with null. MCIDs 0 and 3 give a
      // reference, two nulls and a reference.
      for (int32_t i = last + 1; i < mcid; ++i) arr->Add(std::make_unique<TpdfNull>());
      if (elem < 1)
        arr->Add(std::make_unique<TpdfNull>());
      else
        arr->Add(std::make_unique<TpdfRef>(elem, 0));
      last = mcid;
    }
    // Marked content gets an array as an object of its own, whereas an object's entry further down
    // refers straight to its element.
    entries[key] = std::make_unique<TpdfRef>(FDocument->AddObject(std::move(arr)), 0);
  }
  for (const auto& [obj, elem] : objects) {
    TpdfDict* od = FDocument->ResolveDict(FDocument->GetObject(obj));
    if (!od) continue;
    // The same TKeys serves pages, streams and objects, because StructParents and StructParent
    // index one common tree.
    int64_t key = keys.Assign(FDocument, od, "StructParent");
    entries[key] = std::make_unique<TpdfRef>(elem, 0);
  }

  // The parent tree: one node, keys ascending.
  auto nums = std::make_unique<TpdfArray>();
  nums->Reserve(entries.size() * 2);
  // The map yields the keys in ascending order, as a number tree requires. Nums alternates key and
  // value, hence twice the entries reserved.
  for (auto& [key, value] : entries) {
    nums->AddInt(key);
    nums->Add(std::move(value));
  }
  auto parentTree = std::make_unique<TpdfDict>();
  parentTree->Put("Nums", std::move(nums));
  root->PutRef("ParentTree", FDocument->AddObject(std::move(parentTree)), 0);
  // Max starts at -1, so a document without any keys gets 0 here.
  root->PutInt("ParentTreeNextKey", keys.Max + 1);

  // The ID tree.
  if (ids.empty()) {
    root->Remove("IDTree");
  } else {
    std::vector<TBytes> idKeys;
    std::vector<TpdfObjectPtr> idValues;
    // The two lists run in parallel, one reference per ID, in element order. An ID used by two
    // elements appears twice.
    for (const auto& [id, num] : ids) {
      idKeys.push_back(PdfEncodeTextString(id));
      idValues.push_back(std::make_unique<TpdfRef>(num, 0));
    }
    root->Put("IDTree", PdfBuildNameTree(idKeys, std::move(idValues)));
  }

  // The role map.
  if (FRoleMap.empty()) {
    root->Remove("RoleMap");
  } else {
    auto rm = std::make_unique<TpdfDict>();
    for (const auto& [from, to] : FRoleMap) rm->PutName(from, to);
    root->Put("RoleMap", std::move(rm));
  }

  // Mark information.
  TpdfDict* markInfo = FDocument->DictDict(catalog, "MarkInfo");
  if (!markInfo) markInfo = catalog->Put("MarkInfo", std::make_unique<TpdfDict>());
  markInfo->PutBool("Marked", true);
}
