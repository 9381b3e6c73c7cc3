// Structure-tree side of the PDF/UA-1 validator: role mapping, nesting, tables, headings.
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUAValidate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Compared exactly, including case. A name missing from this list has to reach one of these
// through the RoleMap, or the element is reported as unmapped.
constexpr std::string_view kStandardTypes[] = {
    "Document", "Part",  "Div",   "Caption", "Sect",  "NonStruct", "H",     "P",     "L",       "LI",
    "Lbl",      "LBody", "Table", "TR",      "TH",    "TD",        "THead", "TBody", "TFoot",   "Span",
    "Link",     "Figure", "Formula", "Form", "Art",   "BlockQuote", "TOC",  "TOCI",  "Index",   "Private",
    "Quote",    "Note",  "Reference", "BibEntry", "Code", "H1",    "H2",    "H3",    "H4",      "H5",
    "H6",       "Annot", "Ruby",  "Warichu", "RB",    "RT",        "RP",    "WT",    "WP"};

bool IsStandardType(std::string_view N) {
  return std::find(std::begin(kStandardTypes), std::end(kStandardTypes), N) != std::end(kStandardTypes);
}
// Walk looks through these types going down and ParentStdType looks through them going up. Both
// must use the same set, or a TR inside a Div inside a Table would be accepted from one side and
// reported from the other.
bool IsGroupingType(std::string_view N) { return N == "NonStruct" || N == "Div" || N == "Part"; }

// Gives 1 to 6 for H1 to H6 and 0 for everything else, so both the plain "H" and a name like "H7"
// yield 0.
int32_t HeadingLevel(std::string_view N) {
  return N.size() == 2 && N[0] == 'H' && N[1] >= '1' && N[1] <= '6' ? N[1] - '0' : 0;
}

bool IsIn(std::string_view S, std::initializer_list<std::string_view> AList) {
  return std::find(AList.begin(), AList.end(), S) != AList.end();
}
// True for an empty list, so an element without typed children never breaks a content rule.
bool AllIn(const std::vector<std::string>& A, std::initializer_list<std::string_view> AList) {
  return std::all_of(A.begin(), A.end(), [&](const std::string& s) { return IsIn(s, AList); });
}
int32_t CountOf(const std::vector<std::string>& A, std::string_view S) {
  return static_cast<int32_t>(std::count(A.begin(), A.end(), S));
}

// One TH or TD of the table grid. CheckTable fills it by position in a braced list, so the order
// of the fields matters.
struct TCell {
  TpdfDict* Dict = nullptr;
  bool IsTH = false;
  // Row and Col are set only once the grid pass has placed the cell. Until then Row is -1.
  int32_t Row = -1;
  int32_t Col = 0;
  int32_t RowSpan = 1;
  int32_t ColSpan = 1;
};

// Occupied columns of one grid row as disjoint intervals (start -> end, exclusive), so that
// the memory follows the cells and not the spans a file claims.
using TGridRow = std::map<int32_t, int32_t>;

// The end of the interval holding AColumn, or -1 when the position is free.
int32_t OccupiedUntil(const TGridRow& ARow, int32_t AColumn) {
  // upper_bound finds the first interval that starts after AColumn, so only the one before it can
  // hold the column. This relies on the intervals being disjoint. With {0->2, 4->5}, column 1
  // steps back to 0->2 and returns 2, while column 3 steps back to the same interval, which ends
  // too early, and returns -1.
  auto it = ARow.upper_bound(AColumn);
  if (it == ARow.begin()) return -1;
  --it;
  return it->second > AColumn ? it->second : -1;
}

// Two cases make an overlap: an interval already covers AStart, or one begins inside the range.
// With {1->2} and the range 0 to 2, column 0 is free, but the interval starting at 1 lies below
// the end 2, so the range overlaps.
bool Overlaps(const TGridRow& ARow, int32_t AStart, int32_t AEnd) {
  if (OccupiedUntil(ARow, AStart) >= 0) return true;
  auto it = ARow.lower_bound(AStart);
  return it != ARow.end() && it->first < AEnd;
}

}  // namespace

// Must run before any type is resolved, because StdTypeOf caches its answers and would keep
// results made without the RoleMap. Without a structure root it returns early and FElems stays
// empty, so the element and heading checks have nothing to visit.
void TUAValidator::LoadStructure() {
  TpdfDict* cat = FDoc->Catalog();
  FRootDict = cat ? DictOf(cat->Get("StructTreeRoot")) : nullptr;
  if (!FRootDict) return;
  FRoleMap = DictOf(FRootDict->Get("RoleMap"));
  FClassMap = DictOf(FRootDict->Get("ClassMap"));
  std::unordered_map<const TpdfObject*, bool> visited;
  Collect(FRootDict, 0, visited);
  if (TpdfDict* tree = DictOf(FRootDict->Get("ParentTree")))
    for (const TpdfNumberEntry& e : PdfReadNumberTree(FDoc, tree)) FParentTree.emplace(e.Key, e.Value);
}

// Depth-first with an explicit stack would also do; the depth bound keeps recursion at 256.
void TUAValidator::Collect(TpdfDict* ANode, int32_t ADepth, std::unordered_map<const TpdfObject*, bool>& AVisited) {
  // Parents are stored before their children and siblings in /K order. CheckHeadings depends on
  // this order to compare each heading with the one before it.
  for (TpdfDict* kid : KidElems(ANode)) {
    // An element reachable by several paths is collected only once, which also ends cycles.
    // Children found at depth 256 are dropped together with whatever lies below them.
    if (AVisited.count(kid) || ADepth >= 256) continue;
    AVisited[kid] = true;
    FElems.push_back(kid);
    Collect(kid, ADepth + 1, AVisited);
  }
}

// Returns the direct structure children only. /K may hold a single item or an array, and both
// forms go through the same filter.
std::vector<TpdfDict*> TUAValidator::KidElems(TpdfDict* AElem) {
  std::vector<TpdfDict*> out;
  if (!AElem) return out;
  TpdfObject* k = FDoc->DictGet(AElem, "K");
  const auto take = [&](TpdfObject* AItem) {
    auto* d = PdfCast<TpdfDict>(FDoc->Resolve(AItem));
    if (!d) return;
    // A missing /Type is accepted as a structure element. A dictionary with another type, such as
    // an OBJR reference, is left out, and so are plain numbers, which are content ids.
    const std::string type = NameOf(d->Get("Type"));
    if (!d->Get("Type") || type == "StructElem") out.push_back(d);
  };
  if (auto* arr = PdfCast<TpdfArray>(k)) {
    for (int32_t i = 0; i < arr->Count(); ++i) take(arr->Items(i));
  } else if (k) {
    take(k);
  }
  return out;
}

// Follows the RoleMap by one step only. An empty result means that the name has no mapping, which
// the callers use as the end of the chain.
std::string TUAValidator::RoleTarget(const std::string& AName) {
  if (!FRoleMap || AName.empty()) return {};
  return NameOf(FRoleMap->Get(AName));
}

// Returns the first standard type on the RoleMap chain, or an empty string if there is none. With
// Body -> Text -> P the answer for Body is P. With A -> B -> A the walk meets A again and the
// answer is empty.
std::string TUAValidator::StdTypeOf(const std::string& AName) {
  if (AName.empty()) return {};
  if (auto it = FStdCache.find(AName); it != FStdCache.end()) return it->second;
  std::unordered_set<std::string> visited{AName};
  std::string T = RoleTarget(AName);
  std::string answer;
  // A standard name stands for itself only when it is unmapped or mapped to itself. If the RoleMap
  // sends P to H1, the loop below runs instead and the answer is H1.
  if ((T.empty() || visited.count(T)) && IsStandardType(AName)) {
    answer = AName;
  } else {
    while (!T.empty() && !visited.count(T)) {
      if (IsStandardType(T)) {
        answer = T;
        break;
      }
      visited.insert(T);
      T = RoleTarget(T);
    }
  }
  // Empty answers are cached too, so an unmappable name is walked only once however many elements
  // use it.
  FStdCache.emplace(AName, answer);
  return answer;
}

std::string TUAValidator::TypeOf(TpdfDict* AElem) { return AElem ? NameOf(AElem->Get("S")) : std::string(); }

// Returns the standard type that the RoleMap remaps, or an empty string if there is none.
std::string TUAValidator::RedefinedStdType(TpdfDict* AElem) {
  const std::string S = TypeOf(AElem);
  const std::string D = StdTypeOf(S);
  // A standard name is redefined when its chain ends at another type or at none. P -> X -> P gives
  // an empty D, so P is reported.
  if (IsStandardType(S)) return D.empty() || D != S ? S : std::string();
  // Covers a custom name that leads to a remapped standard type. With Body -> P -> H1, Body
  // resolves to P, but P itself resolves to H1, so P is returned.
  if (!D.empty() && StdTypeOf(D) != D) return D;
  return {};
}

// Follows the whole chain, past any standard type, until it ends or repeats a name. A name mapped
// to itself also counts as a cycle here, although StdTypeOf still resolves it when it is standard.
bool TUAValidator::HasRoleCycle(TpdfDict* AElem) {
  std::string S = TypeOf(AElem);
  if (S.empty()) return false;
  std::unordered_set<std::string> visited{S};
  for (std::string T = RoleTarget(S); !T.empty(); T = RoleTarget(T))
    if (!visited.insert(T).second) return true;
  return false;
}

// Each grouping element is looked through once per walk: a tree's elements occur once
// anyway, and shared or cyclic groups in a damaged file would otherwise multiply the walk.
void TUAValidator::Walk(TpdfDict* AElem, int32_t ADepth, std::vector<TpdfDict*>& AOut,
                        std::unordered_set<const TpdfDict*>& AExpanded) {
  for (TpdfDict* kid : KidElems(AElem)) {
    // From depth 64 on, a grouping element is no longer opened but returned as a child itself,
    // which bounds the recursion.
    if (IsGroupingType(ElemStdType(kid)) && ADepth < 64) {
      if (AExpanded.insert(kid).second) Walk(kid, ADepth + 1, AOut, AExpanded);
    } else {
      AOut.push_back(kid);
    }
  }
}

// Gives the children as the nesting rules see them, with NonStruct, Div and Part replaced by their
// contents. A Table holding a Div with two TR yields the two TR. The set of opened groups is new
// for each call, so separate calls do not affect each other.
std::vector<TpdfDict*> TUAValidator::EffectiveKids(TpdfDict* AElem) {
  std::vector<TpdfDict*> out;
  std::unordered_set<const TpdfDict*> expanded;
  Walk(AElem, 0, out, expanded);
  return out;
}

// Children without a standard type are left out, so they do not also break the content rules of
// their parent. CheckElements reports them on their own.
std::vector<std::string> TUAValidator::EffectiveKidTypes(TpdfDict* AElem) {
  std::vector<std::string> out;
  for (TpdfDict* kid : EffectiveKids(AElem))
    if (std::string t = ElemStdType(kid); !t.empty()) out.push_back(std::move(t));
  return out;
}

// Climbs /P past grouping elements to the parent that counts for nesting. An empty result means
// that there is no parent, that its type cannot be resolved, or that 64 steps brought no answer.
std::string TUAValidator::ParentStdType(TpdfDict* AElem) {
  TpdfDict* P = AElem ? DictOf(AElem->Get("P")) : nullptr;
  for (int32_t step = 0; step < 64; ++step) {
    if (!P) return {};
    // The root is recognised by its /Type before its structure type is asked for.
    if (NameOf(P->Get("Type")) == "StructTreeRoot") return "StructTreeRoot";
    std::string t = ElemStdType(P);
    if (!IsGroupingType(t)) return t;
    P = DictOf(P->Get("P"));
  }
  return {};
}

bool TUAValidator::InStructTree(TpdfDict* AElem) {
  TpdfDict* e = AElem;
  // The limit of 256 steps also ends the climb when damaged /P links form a loop.
  for (int32_t i = 0; i < 256 && e; ++i, e = DictOf(e->Get("P")))
    if (NameOf(e->Get("Type")) == "StructTreeRoot") return true;
  return false;
}

// The element itself counts as well as its ancestors. Presence is enough: an empty /Lang is found
// here too, and CheckLang reports its value separately.
bool TUAValidator::HasLangInherited(TpdfDict* AElem) {
  TpdfDict* e = AElem;
  for (int32_t i = 0; i < 256 && e; ++i, e = DictOf(e->Get("P")))
    if (HasText(e, "Lang")) return true;
  return false;
}

// With a negative AMcid the ParentTree entry must itself be the element. Otherwise the entry must
// be an array that is indexed by the content id. Negative keys, unknown keys, ids past the end and
// entries of another kind all give null.
TpdfDict* TUAValidator::ParentTreeElem(int32_t AKey, int32_t AMcid) {
  if (AKey < 0) return nullptr;
  auto it = FParentTree.find(AKey);
  if (it == FParentTree.end()) return nullptr;
  TpdfObject* v = FDoc->Resolve(it->second);
  if (AMcid >= 0) {
    auto* arr = PdfCast<TpdfArray>(v);
    if (!arr || arr->Count() <= AMcid) return nullptr;
    v = FDoc->Resolve(arr->Items(AMcid));
  }
  return PdfCast<TpdfDict>(v);
}

// Returns the first value in AObj that has the wanted owner, key and kind. Arrays are searched in
// order and nested up to 8 levels. Items that are not dictionaries, such as numbers between
// attribute objects, are passed over.
TpdfObject* TUAValidator::SearchAttr(TpdfObject* AObj, std::string_view AOwner, std::string_view AKey,
                                     TpdfObjectKind AKind, int32_t ADepth) {
  TpdfObject* x = FDoc->Resolve(AObj);
  if (auto* arr = PdfCast<TpdfArray>(x)) {
    if (ADepth >= 8) return nullptr;
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (TpdfObject* v = SearchAttr(arr->Items(i), AOwner, AKey, AKind, ADepth + 1)) return v;
    return nullptr;
  }
  TpdfDict* d = DictOf(x);
  if (!d || NameOf(d->Get("O")) != AOwner) return nullptr;
  TpdfObject* v = FDoc->DictGet(d, AKey);
  // A value of the wrong kind counts as absent, so a search through an array goes on to the next
  // item.
  return v && v->Kind() == AKind ? v : nullptr;
}

// Attributes set on the element under /A win over those from its classes under /C. Classes are
// tried in the order listed and the first hit ends the search.
TpdfObject* TUAValidator::FindAttr(TpdfDict* AElem, std::string_view AOwner, std::string_view AKey,
                                   TpdfObjectKind AKind) {
  if (!AElem) return nullptr;
  if (TpdfObject* v = SearchAttr(AElem->Get("A"), AOwner, AKey, AKind, 0)) return v;
  if (!FClassMap) return nullptr;
  TpdfObject* c = FDoc->Resolve(AElem->Get("C"));
  if (auto* n = PdfCast<TpdfName>(c)) return SearchAttr(FClassMap->Get(n->Value()), AOwner, AKey, AKind, 0);
  if (auto* arr = PdfCast<TpdfArray>(c))
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (auto* n = PdfCast<TpdfName>(FDoc->Resolve(arr->Items(i))))
        if (TpdfObject* v = SearchAttr(FClassMap->Get(n->Value()), AOwner, AKey, AKind, 0)) return v;
  return nullptr;
}

// Applies the per-element rules to each collected element. Role mapping, language and the H count
// are checked for all types, and the branches below depend on the resolved standard type. An
// element that resolves to none enters no branch.
void TUAValidator::CheckElements() {
  // Shared across the whole loop, because a Note ID must be unique in the document and not just
  // under one parent.
  std::unordered_set<std::string> noteIds;
  for (TpdfDict* E : FElems) {
    const std::string D = ElemStdType(E);
    const bool cycle = HasRoleCycle(E);
    const std::string redefined = RedefinedStdType(E);
    if (cycle) AddIssue("7.1-6", RtlTrFmt("Kreisförmige Zuordnung in der RoleMap: %s", {TypeOf(E)}));
    if (!redefined.empty()) AddIssue("7.1-7", RtlTrFmt("Standardtyp in der RoleMap umdefiniert: %s", {redefined}));
    // Raised only when the two findings above do not already explain the missing type, so a cycle
    // such as A -> B -> A is not reported a second time as unmapped.
    if (D.empty() && redefined.empty() && !cycle)
      AddIssue("7.1-5", RtlTrFmt("Strukturtyp ohne Zuordnung zu einem Standardtyp: %s", {TypeOf(E)}));
    CheckLang(E->Get("Lang"));
    // These texts need a language from the element, an ancestor or the catalog. FCatalogLang is
    // set by CheckCatalog, which therefore has to run earlier.
    if (!HasLangInherited(E) && !FCatalogLang) {
      if (HasText(E, "ActualText")) AddIssue("7.2-21", RtlTr("ActualText ohne bestimmbare Sprache."));
      if (HasText(E, "Alt")) AddIssue("7.2-22", RtlTr("Alt ohne bestimmbare Sprache."));
      if (HasText(E, "E")) AddIssue("7.2-23", RtlTr("E (Langform) ohne bestimmbare Sprache."));
    }
    const std::vector<std::string> kids = EffectiveKidTypes(E);
    if (CountOf(kids, "H") > 1) AddIssue("7.4.4-1", RtlTr("Mehr als ein H-Element unter einem Knoten."));

    if (D == "Table") {
      if (!AllIn(kids, {"TR", "THead", "TBody", "TFoot", "Caption"}))
        AddIssue("7.2-3", RtlTr("Table enthält andere Elemente als TR, THead, TBody, TFoot, Caption."));
      if (CountOf(kids, "THead") > 1) AddIssue("7.2-11", RtlTr("Table mit mehr als einem THead."));
      if (CountOf(kids, "TFoot") > 1) AddIssue("7.2-12", RtlTr("Table mit mehr als einem TFoot."));
      if (CountOf(kids, "TFoot") > 0 && CountOf(kids, "TBody") == 0)
        AddIssue("7.2-13", RtlTr("Table mit TFoot, aber ohne TBody."));
      if (CountOf(kids, "THead") > 0 && CountOf(kids, "TBody") == 0)
        AddIssue("7.2-14", RtlTr("Table mit THead, aber ohne TBody."));
      // Looks at inner positions only, so at least three children are needed. TR, Caption, TR is
      // reported at index 1. Caption, TR, Caption passes here and is caught by the count below.
      if (kids.size() >= 3)
        for (size_t i = 1; i + 1 < kids.size(); ++i)
          if (kids[i] == "Caption") {
            AddIssue("7.2-16", RtlTr("Caption einer Tabelle nicht als erstes oder letztes Kind."));
            break;
          }
      if (CountOf(kids, "Caption") > 1) AddIssue("7.2-39", RtlTr("Table mit mehr als einer Caption."));
      CheckTable(E);
    } else if (D == "TR") {
      if (!IsIn(ParentStdType(E), {"Table", "THead", "TBody", "TFoot"}))
        AddIssue("7.2-4", RtlTr("TR nicht in Table, THead, TBody oder TFoot."));
      if (!AllIn(kids, {"TH", "TD"})) AddIssue("7.2-10", RtlTr("TR enthält andere Elemente als TH und TD."));
    } else if (D == "THead" || D == "TBody" || D == "TFoot") {
      // Maps each type to two rule ids, first for a wrong parent, then for wrong content. The
      // lookup with at() cannot fail, as the branch admits just these three keys.
      static const std::map<std::string, std::pair<const char*, const char*>> kIds = {
          {"THead", {"7.2-5", "7.2-36"}}, {"TBody", {"7.2-6", "7.2-37"}}, {"TFoot", {"7.2-7", "7.2-38"}}};
      const auto& [outside, content] = kIds.at(D);
      if (ParentStdType(E) != "Table") AddIssue(outside, RtlTrFmt("%s nicht in Table.", {D}));
      if (!AllIn(kids, {"TR"})) AddIssue(content, RtlTrFmt("%s enthält andere Elemente als TR.", {D}));
    } else if (D == "TH" || D == "TD") {
      if (ParentStdType(E) != "TR") AddIssue(D == "TH" ? "7.2-8" : "7.2-9", RtlTrFmt("%s nicht in TR.", {D}));
    } else if (D == "L") {
      if (!AllIn(kids, {"L", "LI", "Caption"})) AddIssue("7.2-19", RtlTr("L enthält andere Elemente als L, LI, Caption."));
      // The search starts at the second child. The min keeps the start iterator within range when
      // there are no children.
      if (std::find(kids.begin() + std::min<size_t>(1, kids.size()), kids.end(), "Caption") != kids.end())
        AddIssue("7.2-40", RtlTr("Caption einer Liste nicht als erstes Kind."));
    } else if (D == "LI") {
      if (ParentStdType(E) != "L") AddIssue("7.2-17", RtlTr("LI nicht in L."));
      if (!AllIn(kids, {"Lbl", "LBody"})) AddIssue("7.2-20", RtlTr("LI enthält andere Elemente als Lbl und LBody."));
    } else if (D == "LBody") {
      if (ParentStdType(E) != "LI") AddIssue("7.2-18", RtlTr("LBody nicht in LI."));
    } else if (D == "TOC") {
      if (!AllIn(kids, {"TOC", "TOCI", "Caption"}))
        AddIssue("7.2-27", RtlTr("TOC enthält andere Elemente als TOC, TOCI, Caption."));
      if (std::find(kids.begin() + std::min<size_t>(1, kids.size()), kids.end(), "Caption") != kids.end())
        AddIssue("7.2-28", RtlTr("Caption eines Inhaltsverzeichnisses nicht als erstes Kind."));
    } else if (D == "TOCI") {
      if (ParentStdType(E) != "TOC") AddIssue("7.2-26", RtlTr("TOCI nicht in TOC."));
    } else if (D == "Figure" || D == "Formula") {
      std::string alt;
      // An empty Alt does not count, while an ActualText counts as soon as it is present, even if
      // empty.
      if (!(GetText(E, "Alt", alt) && !alt.empty()) && !HasText(E, "ActualText")) {
        if (D == "Figure")
          AddIssue("7.3-1", RtlTrMark("Figure ohne Alternativtext (Alt) bzw. ActualText."));
        else
          AddIssue("7.7-1", RtlTr("Formula ohne Alternativtext (Alt) bzw. ActualText."));
      }
    } else if (D == "Note") {
      std::string id;
      if (GetText(E, "ID", id) && !id.empty()) {
        if (!noteIds.insert(id).second) AddIssue("7.9-2", RtlTrFmt("Note-ID mehrfach vergeben: %s", {id}));
      } else {
        AddIssue("7.9-1", RtlTr("Note ohne ID."));
      }
    } else if (D == "Form") {
      bool widget = false;
      TpdfObject* k = FDoc->DictGet(E, "K");
      // An array is unwrapped only if it has exactly one item. With none or several, k becomes
      // null and the widget test fails.
      if (auto* arr = PdfCast<TpdfArray>(k)) k = arr->Count() == 1 ? FDoc->Resolve(arr->Items(0)) : nullptr;
      if (auto* ref = PdfCast<TpdfDict>(k); ref && NameOf(ref->Get("Type")) == "OBJR") {
        TpdfDict* obj = PdfCast<TpdfDict>(FDoc->DictGet(ref, "Obj"));
        widget = obj && NameOf(obj->Get("Subtype")) == "Widget";
      }
      // Either a Role attribute owned by PrintField or a single OBJR child that points to a Widget
      // satisfies the rule.
      if (!FindAttr(E, "PrintField", "Role", okName) && !widget)
        AddIssue("7.18.4-2", RtlTr("Form ohne Role-Attribut hat nicht genau ein Widget als Kind."));
    }
  }
}

// Places the cells on a grid, checks that they fill it without gaps or overlaps, and then checks
// how the data cells are tied to their headers. The first grid error ends the work on this table,
// since later positions would rest on a wrong layout.
void TUAValidator::CheckTable(TpdfDict* ATable) {
  std::vector<TpdfDict*> rows;
  for (TpdfDict* k : EffectiveKids(ATable)) {
    const std::string t = ElemStdType(k);
    if (t == "TR") {
      // Rows are gathered in the order of the children, whether they sit directly in the table or
      // in a section, so the row numbers in the messages count across all sections.
      rows.push_back(k);
    } else if (t == "THead" || t == "TBody" || t == "TFoot") {
      for (TpdfDict* r : EffectiveKids(k))
        if (ElemStdType(r) == "TR") rows.push_back(r);
    }
  }
  const int32_t rowCount = static_cast<int32_t>(rows.size());
  // A row span beyond the rows there are only ever leaves the grid; capping it one above
  // keeps that finding and keeps hostile spans from sizing the grid.
  const auto spanOf = [&](TpdfDict* ACell, std::string_view AKey, int32_t ALimit) {
    // A missing or fractional span and one below 1 are all read as 1. For a table of 3 rows the
    // row limit is 4, so a RowSpan of 1000 becomes 4, which still exceeds the grid and is
    // reported.
    auto* n = PdfCast<TpdfNumber>(FindAttr(ACell, "Table", AKey, okNumber));
    if (!n) return 1;
    const double v = n->Value();
    if (v != static_cast<double>(static_cast<int64_t>(v)) || v < 1) return 1;
    return static_cast<int32_t>(std::min<double>(v, std::max(ALimit, 1)));
  };
  std::vector<std::vector<TCell>> cells(rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (TpdfDict* k : EffectiveKids(rows[r])) {
      const std::string t = ElemStdType(k);
      if (t != "TH" && t != "TD") continue;
      cells[r].push_back({k, t == "TH", -1, 0, spanOf(k, "RowSpan", rowCount + 1), spanOf(k, "ColSpan", kMaxColSpan)});
    }

  // The grid is as high as the table has rows: a span past the last row leaves it.
  if (std::all_of(cells.begin(), cells.end(), [](const std::vector<TCell>& ARow) { return ARow.empty(); })) return;
  const int64_t N = rowCount;
  // The width comes from the first row alone: the sum of its column spans. Spans of 2, 1 and 1
  // give a width of 4, which the other rows must match.
  int64_t M = 0;
  if (!cells.empty())
    for (const TCell& c : cells[0]) M += c.ColSpan;

  std::vector<TGridRow> grid(static_cast<size_t>(N));
  bool ok = true;
  for (int32_t r = 0; r < rowCount && ok; ++r) {
    int64_t c = 0;
    for (TCell& X : cells[r]) {
      // Skips columns taken by row spans from above. If the first cell of row 0 spans two rows,
      // row 1 already holds 0->1, so its first cell moves from column 0 to column 1.
      while (r < N && c < M) {
        const int32_t until = OccupiedUntil(grid[r], static_cast<int32_t>(c));
        if (until < 0) break;
        c = until;
      }
      // Reached with c equal to M when the row is already full, so a surplus cell is reported here
      // rather than placed.
      if (c + X.ColSpan > M) {
        AddIssue("7.2-42", RtlTrFmt("Tabelle: Zeile %s hat zu viele Spalten.", {std::to_string(r + 1)}));
        ok = false;
        break;
      }
      // This must come before the cell is entered below, because that loop indexes grid up to r +
      // RowSpan - 1.
      if (r + X.RowSpan > N) {
        AddIssue("7.2-41", RtlTrFmt("Tabelle: Spalte %s hat eine zu große Zeilenspanne.", {std::to_string(c + 1)}));
        ok = false;
        break;
      }
      const int32_t c0 = static_cast<int32_t>(c), c1 = static_cast<int32_t>(c + X.ColSpan);
      for (int32_t rr = r; rr < r + X.RowSpan; ++rr) {
        // The start column is known to be free in row r only. A wide cell may still run into a
        // span further right, or into one in a lower row.
        if (Overlaps(grid[rr], c0, c1)) {
          AddIssue("7.2-15", RtlTr("Tabellenzellen überlappen sich."));
          ok = false;
          break;
        }
        grid[rr].emplace(c0, c1);
      }
      if (!ok) break;
      X.Row = r;
      X.Col = c0;
      c = c1;
    }
    // Concerns rows that own no cell, even when spans from above cover their columns.
    if (ok && cells[r].empty() && M > 0) {
      AddIssue("7.2-43", RtlTrFmt("Tabelle: Zeile %s ohne Zellen.", {std::to_string(r + 1)}));
      ok = false;
    }
  }
  if (ok)
    for (int64_t r = 0; r < N; ++r) {
      int64_t cursor = 0;
      // The map yields the intervals by start column, so a full row is one unbroken run from 0 to
      // M. With {0->1, 2->3} and a width of 3, the cursor stops at 1 and the row is reported as
      // too short.
      for (const auto& [start, end] : grid[r]) {
        if (start != cursor) break;
        cursor = end;
      }
      if (cursor < M) {
        AddIssue("7.2-43", RtlTrFmt("Tabelle: Zeile %s hat zu wenige Spalten.", {std::to_string(r + 1)}));
        ok = false;
        break;
      }
    }
  // The header check needs valid Row and Col values, which all cells have only after a complete
  // placement.
  if (!ok) return;

  // These pointers lead into cells, which must not be changed from here on.
  std::vector<const TCell*> placed;
  for (const auto& row : cells)
    for (const TCell& c : row) placed.push_back(&c);
  std::sort(placed.begin(), placed.end(),
            [](const TCell* A, const TCell* B) { return A->Row != B->Row ? A->Row < B->Row : A->Col < B->Col; });
  std::unordered_set<std::string> headerIds;
  bool anyHeader = false, allScoped = true;
  for (const TCell* c : placed) {
    if (!c->IsTH) continue;
    anyHeader = true;
    std::string id;
    if (GetText(c->Dict, "ID", id) && !id.empty()) headerIds.insert(id);
    // A single TH without Scope is enough to require Headers on the data cells.
    if (!FindAttr(c->Dict, "Table", "Scope", okName)) allScoped = false;
  }
  if (!anyHeader || allScoped) return;
  for (const TCell* c : placed) {
    // The cell in the top left corner is exempt, as it often stays blank where row and column
    // headers meet.
    if (c->IsTH || (c->Row == 0 && c->Col == 0)) continue;
    auto* headers = PdfCast<TpdfArray>(FindAttr(c->Dict, "Table", "Headers", okArray));
    bool anyText = false;
    std::string unknown;
    if (headers)
      for (int32_t i = 0; i < headers->Count(); ++i)
        if (auto* s = PdfCast<TpdfString>(FDoc->Resolve(headers->Items(i)))) {
          anyText = true;
          const std::string id = s->AsText();
          if (!headerIds.count(id)) unknown += (unknown.empty() ? "" : ",") + id;
        }
    if (anyText && unknown.empty()) continue;
    if (!unknown.empty())
      AddIssue("7.5-2", RtlTrFmt("Tabellenzelle verweist auf unbekannte Kopfzellen: %s", {unknown}));
    else
      AddIssue("7.5-1", RtlTr("Tabellenzelle ohne Kopfzuordnung (TH ohne Scope, TD ohne Headers)."));
    // At most one header finding is made per table, for the first cell in row and column order
    // that fails.
    return;
  }
}

void TUAValidator::CheckHeadings() {
  // Starting at 0 makes H1 the only valid first heading: an H2 at the start gives 2 > 0 + 1 and is
  // reported.
  int32_t prev = 0;
  bool usedH = false, usedHn = false;
  for (TpdfDict* E : FElems) {
    const std::string T = ElemStdType(E);
    if (T == "H") {
      usedH = true;
      continue;
    }
    const int32_t L = HeadingLevel(T);
    if (L <= 0) continue;
    usedHn = true;
    if (L > prev + 1)
      AddIssue("7.4.2-1", RtlTrFmt("Überschrift H%s folgt auf H%s (Ebene übersprungen).", {std::to_string(L), std::to_string(prev)}));
    // Updated after a jump as well, so H1, H3, H4 gives one finding and not two. Going back up, as
    // from H3 to H1, is allowed.
    prev = L;
  }
  // Mixing both heading styles breaks two rules, so the same message is filed under each id.
  if (usedH && usedHn) {
    AddIssue("7.4.4-2", RtlTr("H und H1–H6 gemeinsam verwendet."));
    AddIssue("7.4.4-3", RtlTr("H und H1–H6 gemeinsam verwendet."));
  }
}
