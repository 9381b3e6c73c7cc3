/*
 * Turns a document's bookmark dictionaries into a tree of items and back, resolving destinations
 * on the way. Reading runs from PdfReadOutline through TOutlineReader, which keeps one TDestReader
 * for the whole tree so that its page and name indexes are shared by the items. PdfWriteOutline
 * goes the other way: it adds the outline dictionary first, lets TOutlineWriter number and link
 * the items below it, and points the catalog at the result last. The readers and the writer hold
 * plain pointers into the document and live for a single call.
 */
#include "pdf/write/zefPdf.Outline.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Resolves destinations for one job. Page numbers and named destinations are indexed on first
// use, so reading a whole outline costs one pass over the pages and one over the name tree,
// not one per item.
class TDestReader {
 public:
  explicit TDestReader(TpdfDocument* ADoc) : FDoc(ADoc) {}

  // A name or string is first replaced by what the document stores under it, and the outcome must
  // be an array. Anything else gives the default destination: page -1, kind XYZ, coordinates NaN.
  TpdfDestination Read(TpdfObject* ADest) {
    TpdfDestination d;
    TpdfObject* o = FDoc->Resolve(ADest);
    if (auto* n = PdfCast<TpdfName>(o)) o = Named(n->Value());
    else if (auto* s = PdfCast<TpdfString>(o)) o = Named(std::string(s->Bytes().begin(), s->Bytes().end()));
    auto* a = PdfCast<TpdfArray>(FDoc->Resolve(o));
    if (!a) return d;
    const int32_t n = a->Count();
    // The page item is passed unresolved, because PageOf matches a reference by its object number
    // first.
    if (n >= 1) d.PageIndex = PageOf(a->Items(0));
    if (n >= 2) {
      if (auto* kind = PdfCast<TpdfName>(FDoc->Resolve(a->Items(1)))) d.Kind = kind->Value();
    }
    // A missing, null or non-numeric item leaves the field at NaN: [page /XYZ null 700 null] sets
    // Top to 700 and leaves Left and Zoom unset.
    auto numberAt = [&](int32_t i, double& AValue) {
      if (i >= n) return;
      if (auto* v = PdfCast<TpdfNumber>(FDoc->Resolve(a->Items(i)))) AValue = v->Value();
    };
    if (d.Kind == "XYZ") {
      numberAt(2, d.Left);
      numberAt(3, d.Top);
      numberAt(4, d.Zoom);
    } else if (d.Kind == "FitH" || d.Kind == "FitBH") {
      numberAt(2, d.Top);
    } else if (d.Kind == "FitR" && n >= 6) {
      // The FitR operands are left, bottom, right, top, so the top edge is item 5: [page /FitR 50
      // 100 300 400] gives Left 50 and Top 400. A shorter array leaves both unset.
      d.Left = FDoc->ResolveNumber(a->Items(2), 0);
      d.Top = FDoc->ResolveNumber(a->Items(5), 0);
    }
    return d;
  }

 private:
  // Item 0 of a destination array: a page index, a page reference or a page dictionary.
  int32_t PageOf(TpdfObject* AItem) {
    if (auto* num = PdfCast<TpdfNumber>(AItem)) {
      // Only integral values name a page; a fraction or a negative number names none.
      const double v = num->Value();
      // The range is tested before the cast, since converting a double outside int32_t is
      // undefined; NaN fails the first comparison. 3.0 gives 3 and 2.5 gives -1. The index is not
      // compared with the page count here; PdfDestinationArray does that when writing.
      return (v >= 0 && v <= 2147483647.0 && v == std::trunc(v)) ? static_cast<int32_t>(v) : -1;
    }
    IndexPages();
    if (auto* ref = PdfCast<TpdfRef>(AItem)) {
      auto it = FPageByNum.find(ref->Num());
      if (it != FPageByNum.end()) return it->second;
    }
    // Second attempt, by the identity of the dictionary: it serves a page dictionary given
    // directly and a reference whose number is not indexed.
    if (TpdfDict* dict = FDoc->ResolveDict(AItem)) {
      auto it = FPageByDict.find(dict);
      if (it != FPageByDict.end()) return it->second;
    }
    return -1;
  }

  void IndexPages() {
    if (FPagesIndexed) return;
    FPagesIndexed = true;
    const int32_t count = FDoc->PageCount();
    for (int32_t i = 0; i < count; ++i) {
      TpdfPage* p = FDoc->GetPage(i);
      if (p->Num() > 0) FPageByNum.emplace(p->Num(), i);  // the first page of a number wins
      FPageByDict.emplace(p->Dict(), i);
    }
  }

  // The object a destination name stands for, a dictionary replaced by its D entry.
  TpdfObject* Named(const std::string& AKey) {
    TpdfDict* cat = FDoc->Catalog();
    if (!FNamesIndexed) {
      FNamesIndexed = true;
      TpdfDict* tree = FDoc->DictDict(FDoc->DictDict(cat, "Names"), "Dests");
      for (const TpdfNameEntry& e : PdfReadNameTree(FDoc, tree))
        FNames.emplace(std::string(e.Key.begin(), e.Key.end()), e.Value);  // the first pair wins
    }
    TpdfObject* found = nullptr;
    auto it = FNames.find(AKey);
    if (it != FNames.end()) found = FDoc->Resolve(it->second);
    // The older dictionary is asked only when the name tree has no entry for the key or its entry
    // resolves to nothing.
    if (!found) found = FDoc->DictGet(FDoc->DictDict(cat, "Dests"), AKey);
    if (auto* d = PdfCast<TpdfDict>(found)) found = FDoc->DictGet(d, "D");
    return found;
  }

  TpdfDocument* FDoc;  // outlives the reader
  bool FPagesIndexed = false;
  bool FNamesIndexed = false;
  std::unordered_map<int32_t, int32_t> FPageByNum;
  // Keyed by address, so an entry holds only while the document keeps that page dictionary.
  std::unordered_map<const TpdfDict*, int32_t> FPageByDict;
  std::unordered_map<std::string, TpdfObject*> FNames;
};

// Both results are reset first, so a false return leaves nothing from an earlier call in them.
bool ReadLinkTarget(TpdfDocument* ADoc, TDestReader& AReader, TpdfDict* AAction, TpdfDestination& ADest,
                    std::string& AUri) {
  ADest = TpdfDestination();
  AUri.clear();
  if (!AAction) return false;
  const std::string type = AAction->NameValue("S", "");
  if (type == "GoTo") {
    ADest = AReader.Read(AAction->Get("D"));
    // With an unresolved page the result is false although ADest may already carry a kind and
    // coordinates.
    return ADest.PageIndex >= 0;
  }
  if (type == "URI") {
    if (auto* s = PdfCast<TpdfString>(ADoc->DictGet(AAction, "URI"))) {
      // An empty URI string still counts as a target: true with AUri empty.
      AUri = PdfUriAscii(std::string_view(reinterpret_cast<const char*>(s->Bytes().data()), s->Bytes().size()));
      return true;
    }
  }
  return false;
}

class TOutlineReader {
 public:
  explicit TOutlineReader(TpdfDocument* ADoc) : FDoc(ADoc), FDests(ADoc) {}

  // The sibling chain from ANode into AParent; Next is followed in a loop, First by recursion
  // bounded by the depth limit.
  void ReadChain(TpdfOutlineItem* AParent, TpdfDict* ANode, int32_t ADepth) {
    for (TpdfDict* node = ANode; node; node = FDoc->DictDict(node, "Next")) {
      // Dictionaries are remembered by address across the whole outline, not per chain. A whose
      // Next is B whose Next is A yields A, B and stops; an item linked from two parents appears
      // only under the one reached first.
      if (ADepth >= TpdfStructureLimits::kOutlineDepth || !FVisited.insert(node).second) return;
      auto owned = std::make_unique<TpdfOutlineItem>("", -1);
      // The pointer stays good after the move and when the parent's vector grows, because the item
      // itself keeps its heap address.
      TpdfOutlineItem* item = owned.get();
      AParent->Children().push_back(std::move(owned));
      if (auto* title = PdfCast<TpdfString>(FDoc->DictGet(node, "Title"))) item->Title = title->AsText();
      // Dest takes precedence: when it is present the action is not read, even if Dest leads to no
      // page.
      if (node->Has("Dest")) {
        item->Destination = FDests.Read(node->Get("Dest"));
      } else {
        TpdfDestination dest;
        std::string uri;
        if (ReadLinkTarget(FDoc, FDests, FDoc->DictDict(node, "A"), dest, uri)) {
          item->Destination = dest;
          item->Uri = uri;
        }
      }
      // Only a positive Count means open; a negative, zero or missing one means closed.
      item->Open = FDoc->ResolveNumber(node->Get("Count"), 0) > 0;
      const double f = FDoc->ResolveNumber(node->Get("F"), 0);
      // The bound keeps huge values away from the integer conversion, and NaN fails it too; both
      // give no flags. F 1 is italic, 2 bold, 3 both.
      const int64_t flags = std::fabs(f) < 1e15 ? RoundHalfEven(f) : 0;
      item->Italic = (flags & 1) != 0;
      item->Bold = (flags & 2) != 0;
      if (TpdfArray* c = FDoc->DictArray(node, "C"); c && c->Count() == 3)
        item->Color = {c->NumberAt(0, 0), c->NumberAt(1, 0), c->NumberAt(2, 0)};
      // Children are read before the next sibling, so a dictionary reachable both ways ends up
      // below this item.
      ReadChain(item, FDoc->DictDict(node, "First"), ADepth + 1);
    }
  }

 private:
  TpdfDocument* FDoc;  // outlives the reader
  TDestReader FDests;
  std::unordered_set<const TpdfDict*> FVisited;
};

class TOutlineWriter {
 public:
  explicit TOutlineWriter(TpdfDocument* ADoc) : FDoc(ADoc) {}

  // Writes the items as the children of the parent dictionary (object AParentNum) and returns
  // how many items they show: each item, plus what each open item shows below it.
  int32_t WriteList(const TpdfOutlineItems& AItems, int32_t AParentNum, TpdfDict* AParent) {
    const size_t n = AItems.size();
    std::vector<TpdfDict*> dicts(n);
    std::vector<int32_t> nums(n);
    // Siblings first, so that they get consecutive numbers and can point at each other.
    for (size_t i = 0; i < n; ++i) {
      auto d = std::make_unique<TpdfDict>();
      // AddObject takes the dictionary over; this pointer is how the second loop fills it in.
      dicts[i] = d.get();
      nums[i] = FDoc->AddObject(std::move(d));
    }
    int32_t shown = 0;
    for (size_t i = 0; i < n; ++i) {
      const TpdfOutlineItem& item = *AItems[i];
      TpdfDict* d = dicts[i];
      d->PutText("Title", item.Title);
      d->PutRef("Parent", AParentNum, 0);
      if (i > 0) d->PutRef("Prev", nums[i - 1], 0);
      if (i + 1 < n) d->PutRef("Next", nums[i + 1], 0);
      if (!item.Uri.empty()) {
        auto a = std::make_unique<TpdfDict>();
        a->PutName("S", "URI");
        // The URI wins over Destination. Encoding it first means that FromAscii receives only
        // bytes 0x21 to 0x7E.
        a->Put("URI", TpdfString::FromAscii(PdfUriAscii(item.Uri)));
        d->Put("A", std::move(a));
      } else if (item.Destination.PageIndex >= 0) {
        auto dest = PdfDestinationArray(FDoc, item.Destination);
        // A page that is gone leaves the item without a target instead of an empty Dest,
        // which readers take as broken.
        if (dest->Count() > 0) d->Put("Dest", std::move(dest));
        else ++FDropped;
      }
      // The same bits that ReadChain tests; F is left out when neither style is set.
      if (const int32_t flags = 2 * item.Bold + item.Italic) d->PutInt("F", flags);
      if (item.Color.size() == 3) d->Put("C", TpdfArray::FromNumbers(item.Color));
      ++shown;
      if (!item.Children().empty()) {
        // An open item with three children, one of them open with two leaves, gets Count 5 and
        // adds 6 to shown; closed, it gets -5 and adds 1. Items without children get no Count and
        // read back as closed.
        const int32_t below = WriteList(item.Children(), nums[i], d);
        d->PutInt("Count", item.Open ? below : -below);
        if (item.Open) shown += below;
      }
    }
    if (n > 0) {
      AParent->PutRef("First", nums.front(), 0);
      AParent->PutRef("Last", nums.back(), 0);
    }
    return shown;
  }

  // Counts items without a URI whose page index was set but could not be written; items with page
  // -1 are not included.
  int32_t Dropped() const { return FDropped; }

 private:
  TpdfDocument* FDoc;  // outlives the writer
  int32_t FDropped = 0;
};

}  // namespace

TpdfDestination TpdfDestination::ToPage(int32_t APageIndex, double ATop) {
  TpdfDestination d;
  d.PageIndex = APageIndex;
  d.Top = ATop;
  return d;
}

TpdfOutlineItem::TpdfOutlineItem(const std::string& ATitle, int32_t APageIndex)
    : Title(ATitle), Destination(TpdfDestination::ToPage(APageIndex, std::numeric_limits<double>::quiet_NaN())) {}

TpdfOutlineItem::~TpdfOutlineItem() = default;

// The returned pointer stays valid while further children are added, as each child has its own
// allocation.
TpdfOutlineItem* TpdfOutlineItem::Add(const std::string& ATitle, int32_t APageIndex, double ATop) {
  auto child = std::make_unique<TpdfOutlineItem>(ATitle, APageIndex);
  child->Destination.Top = ATop;
  FChildren.push_back(std::move(child));
  return FChildren.back().get();
}

int32_t TpdfOutlineItem::Count() const {
  int32_t n = static_cast<int32_t>(FChildren.size());
  for (const auto& c : FChildren) n += c->Count();
  return n;
}

// This item's own Open flag is not consulted. Three children, one open with two leaves, give 5,
// the number WriteList returns for the same tree.
int32_t TpdfOutlineItem::VisibleCount() const {
  int32_t n = static_cast<int32_t>(FChildren.size());
  for (const auto& c : FChildren)
    if (c->Open) n += c->VisibleCount();
  return n;
}

std::string PdfUriAscii(std::string_view ABytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(ABytes.size());
  for (char ch : ABytes) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then break
    // the shift and the table index. A space becomes %20, the UTF-8 bytes C3 BC become %C3%BC.
    // Encoding the result again changes nothing, so a URI survives reading and writing.
    const auto b = static_cast<uint8_t>(ch);
    if (b > 0x20 && b < 0x7F) {
      r += ch;
    } else {
      r += '%';
      r += kHex[b >> 4];
      r += kHex[b & 15];
    }
  }
  return r;
}

// Each call builds its own resolver, so its indexes are not reused by the next call.
TpdfDestination PdfReadDestination(TpdfDocument* ADocument, TpdfObject* ADest) {
  TDestReader reader(ADocument);
  return reader.Read(ADest);
}

bool PdfReadLinkTarget(TpdfDocument* ADocument, TpdfDict* AAction, TpdfDestination& ADest, std::string& AUri) {
  TDestReader reader(ADocument);
  return ReadLinkTarget(ADocument, reader, AAction, ADest, AUri);
}

// The result is never null: without a catalog or an outline it is a root with no children.
std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument* ADocument) {
  auto root = std::make_unique<TpdfOutlineItem>("", -1);
  if (TpdfDict* cat = ADocument->Catalog()) {
    TOutlineReader reader(ADocument);
    reader.ReadChain(root.get(), ADocument->DictDict(ADocument->DictDict(cat, "Outlines"), "First"), 0);
  }
  return root;
}

// Every kind other than XYZ, FitH and FitBH is written as Fit, so a FitR destination loses its
// rectangle. ToPage(2, 700) gives the third page's reference followed by /XYZ null 700 null.
std::unique_ptr<TpdfArray> PdfDestinationArray(TpdfDocument* ADocument, const TpdfDestination& ADest) {
  auto a = std::make_unique<TpdfArray>();
  if (ADest.PageIndex < 0 || ADest.PageIndex >= ADocument->PageCount()) return a;
  TpdfPage* page = ADocument->GetPage(ADest.PageIndex);
  // A page dictionary standing directly in a Kids array cannot be referred to.
  if (page->Num() <= 0) return a;
  a->Add(std::make_unique<TpdfRef>(page->Num(), page->Gen()));
  auto addNumber = [&](double v) {
    if (std::isnan(v)) a->Add(std::make_unique<TpdfNull>());
    else a->Add(TpdfNumber::CreateReal(v));
  };
  if (ADest.Kind.empty() || ADest.Kind == "XYZ") {
    a->AddName("XYZ");
    addNumber(ADest.Left);
    addNumber(ADest.Top);
    addNumber(ADest.Zoom);
  } else if (ADest.Kind == "FitH" || ADest.Kind == "FitBH") {
    a->AddName(ADest.Kind);
    addNumber(ADest.Top);
  } else {
    a->AddName("Fit");
  }
  return a;
}

int32_t PdfWriteOutline(TpdfDocument* ADocument, const TpdfOutlineItem* ARoot) {
  TpdfDict* cat = ADocument->Catalog();
  if (!ARoot || ARoot->Children().empty()) {
    if (cat) cat->Remove("Outlines");
    return 0;
  }
  if (!cat) throw EpdfError("Das Dokument hat keinen Katalog.");
  auto outlines = std::make_unique<TpdfDict>();
  outlines->PutName("Type", "Outlines");
  TpdfDict* dict = outlines.get();
  // The number is needed before the items are written, since each top-level item names it as its
  // Parent.
  const int32_t num = ADocument->AddObject(std::move(outlines));
  TOutlineWriter writer(ADocument);
  // The catalog is changed only after the items are complete, so an exception while writing leaves
  // it pointing at the old outline.
  dict->PutInt("Count", writer.WriteList(ARoot->Children(), num, dict));
  cat->PutRef("Outlines", num, 0);
  return writer.Dropped();
}
