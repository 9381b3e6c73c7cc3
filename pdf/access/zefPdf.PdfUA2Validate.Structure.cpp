// The PDF/UA-2 validator: the structure element model, role mapping, containment rules and
// the checks of every element.
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUA2Validate.Detail.h"
#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.UA2Table.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Builds a light tree of TElem nodes from the document's structure tree and checks the nodes
// against the PDF/UA-2 rules. BuildTree starts at FRoot and works down through BuildElem and
// AddKid; each node gets its standard type while it is created, by a walk through the role maps.
// CheckStructure then goes through FElems and looks up the kids of each node in the containment
// tables, so the tree and the tables must be filled before it runs. FByDict, filled during the
// build, lets ElementOfAnnotation get from an annotation through the parent tree to its node.
constexpr std::string_view kNsPdf2 = "http://iso.org/pdf2/ssn";
constexpr std::string_view kNsPdf17 = "http://iso.org/pdf/ssn";
constexpr std::string_view kNsMathML = "http://www.w3.org/1998/Math/MathML";

// Numbered headings are not listed here, because IsStandardInNamespace accepts them in this
// namespace with any number.
const std::unordered_set<std::string_view> kStdPdf2 = {
    "Document", "DocumentFragment", "Part", "Sect", "Div",   "Aside", "NonStruct", "P",     "H",       "Title", "FENote",
    "Sub",      "Lbl",              "Span", "Em",   "Strong", "Link", "Annot",     "Form",  "Ruby",    "RB",    "RT",
    "RP",       "Warichu",          "WT",   "WP",   "L",     "LI",    "LBody",     "Table", "TR",      "TH",    "TD",
    "THead",    "TBody",            "TFoot", "Caption", "Figure", "Formula", "Artifact", "Code", "BibEntry"};
// Here the headings end at H6, so H7 is a standard type in the PDF 2.0 namespace but not in this
// one.
const std::unordered_set<std::string_view> kStdPdf17 = {
    "Document", "Part", "Art",   "Sect",  "Div",   "BlockQuote", "Caption", "TOC",  "TOCI",  "Index",
    "NonStruct", "Private", "P", "H",     "H1",    "H2",         "H3",      "H4",   "H5",    "H6",
    "L",        "LI",   "Lbl",   "LBody", "Table", "TR",         "TH",      "TD",   "THead", "TBody",
    "TFoot",    "Span", "Quote", "Note",  "Reference", "BibEntry", "Code",  "Link", "Annot", "Ruby",
    "RB",       "RT",   "RP",    "Warichu", "WT",  "WP",         "Figure",  "Formula", "Form"};
// Inline types such as Span, Link and Lbl are absent, so a P that holds only those does not count
// as grouping.
const std::unordered_set<std::string_view> kGroupingTypes = {
    "Document", "DocumentFragment", "Part", "Art",     "Sect",   "Div",     "Aside", "BlockQuote",
    "NonStruct", "P",               "H",    "Hn",      "Title",  "L",       "Table", "TOC",
    "Index",    "Caption",          "Figure", "Formula", "Form", "FENote",  "Note",  "Code"};

bool IsOneOf(std::string_view AName, std::initializer_list<std::string_view> AList) {
  for (std::string_view s : AList)
    if (AName == s) return true;
  return false;
}

// These wrappers do not count as a level of their own: containment checks treat their kids as kids
// of the element above.
bool IsTransparent(const TElem* E) { return E->Std == "Div" || E->Std == "NonStruct"; }

}  // namespace

// Accepts "H1" and "H12"; rejects "H", "H0", "H01" and "H1a".
bool IsNumberedHeading(std::string_view AType) {
  if (AType.size() < 2 || AType[0] != 'H' || AType[1] < '1' || AType[1] > '9') return false;
  for (size_t i = 2; i < AType.size(); ++i)
    if (AType[i] < '0' || AType[i] > '9') return false;
  return true;
}

bool IsStandardInNamespace(std::string_view AType, std::string_view ANs) {
  if (ANs == kNsPdf2) return kStdPdf2.contains(AType) || IsNumberedHeading(AType);
  if (ANs == kNsPdf17) return kStdPdf17.contains(AType);
  // Every type name counts as standard in the MathML namespace; names of an unknown namespace
  // never do.
  return ANs == kNsMathML;
}

// With APairs the key runs up to the second bar: "A|B|r" stores "r" under "A|B". Otherwise "A|r"
// stores "r" under "A". Rows with too few bars are skipped, and a later row replaces an earlier
// one with the same key.
void LoadRuleTable(TUA2RuleTable& ATable, std::span<const std::string_view> ARows, bool APairs) {
  for (std::string_view row : ARows) {
    const size_t a = row.find('|');
    if (a == std::string_view::npos) continue;
    if (!APairs) {
      ATable[std::string(row.substr(0, a))] = std::string(row.substr(a + 1));
      continue;
    }
    const size_t b = row.find('|', a + 1);
    if (b == std::string_view::npos) continue;
    ATable[std::string(row.substr(0, b))] = std::string(row.substr(b + 1));
  }
}

// ---- element model and role mapping

void TUA2::BuildTree() {
  // FRoot must be set by now, since it is used without a test. K may be a single entry or an array
  // of them.
  TpdfObject* k = FDoc->Resolve(FRoot->Get("K"));
  const auto rootEntry = [&](TpdfObject* AEntry) {
    // A marked content number or an MCR dictionary here is content placed directly under the root;
    // it makes no element and is only noted for CheckRoot.
    if (PdfCast<TpdfNumber>(AEntry)) {
      FRootHasContent = true;
    } else if (auto* d = PdfCast<TpdfDict>(AEntry)) {
      if (d->NameValue("Type", "") == "MCR")
        FRootHasContent = true;
      else
        BuildElem(d, nullptr, 0);
    }
  };
  if (auto* arr = PdfCast<TpdfArray>(k)) {
    for (int32_t i = 0; i < arr->Count(); ++i) rootEntry(FDoc->Resolve(arr->Items(i)));
  } else {
    rootEntry(k);
  }
}

void TUA2::BuildElem(TpdfDict* ADict, TElem* AParent, int32_t ADepth) {
  // A dictionary already registered is not built again, which ends cycles in K and leaves an
  // element that is listed twice with its first parent. An entry without P is not taken as an
  // element, and the depth limit bounds the recursion.
  if (!ADict || FByDict.contains(ADict) || ADepth > TpdfStructureLimits::kStructDepth || !ADict->Has("P")) return;
  auto owned = std::make_unique<TElem>();
  TElem* e = owned.get();
  FElems.push_back(std::move(owned));
  // The element must be registered before its kids are read, or a K entry leading back to it would
  // build it again. Parents therefore precede their kids in FElems.
  FByDict.emplace(ADict, e);
  e->Dict = ADict;
  e->Parent = AParent;
  (AParent ? AParent->Kids : FRootKids).push_back(e);
  e->Typ = FDoc->ResolveName(ADict->Get("S"), "");
  e->Ns = NamespaceUri(ADict->Get("NS"));
  // Needs Dict, Typ and Ns, so it has to follow the assignments above.
  ResolveStandardType(e);
  TpdfObject* k = FDoc->Resolve(ADict->Get("K"));
  if (auto* arr = PdfCast<TpdfArray>(k)) {
    for (int32_t i = 0; i < arr->Count(); ++i) AddKid(e, arr->Items(i), ADepth);
  } else if (k) {
    AddKid(e, ADict->Get("K"), ADepth);
  }
}

// The Type entry decides first: MCR and OBJR only set a flag, and only another dictionary with S
// becomes an element. Anything else in K is dropped without an issue.
void TUA2::AddKid(TElem* AElem, TpdfObject* AEntry, int32_t ADepth) {
  TpdfObject* o = FDoc->Resolve(AEntry);
  if (PdfCast<TpdfNumber>(o)) {
    AElem->HasMcid = true;
  } else if (auto* d = PdfCast<TpdfDict>(o)) {
    const std::string type = d->NameValue("Type", "");
    if (type == "MCR")
      AElem->HasMcid = true;
    else if (type == "OBJR")
      AElem->HasObjr = true;
    else if (d->Has("S"))
      BuildElem(d, AElem, ADepth + 1);
  }
}

// An element without a readable namespace belongs to the PDF 1.7 namespace, which makes this the
// default for untyped trees and for role map targets.
std::string TUA2::NamespaceUri(TpdfObject* ANs) {
  TpdfDict* d = FDoc->ResolveDict(ANs);
  std::string text;
  if (d && d->Has("NS") && TextOf(d->Get("NS"), text)) return text;
  return std::string(kNsPdf17);
}

// Follows the role maps until a standard type without a further mapping is reached. With RoleMap
// Chapter to Sect, an element Chapter without NS takes one step and ends with Std "Sect". If the
// walk fails, Std stays empty.
void TUA2::ResolveStandardType(TElem* E) {
  std::string type = E->Typ;
  std::string ns = E->Ns;
  TpdfDict* nsDict = FDoc->ResolveDict(E->Dict->Get("NS"));
  std::unordered_set<std::string> visited;
  // A walk that leaves a namespace and comes back to it before it reaches a standard type maps
  // within that namespace, only by a detour; a circle is reported as a circle.
  std::unordered_set<std::string> left = {ns};
  bool detour = false;
  bool notRemapped = true;
  while (true) {
    // The key includes the namespace, since the same name in two namespaces is two different
    // steps. A RoleMap entry from P to P returns to the same key on the second round and is marked
    // circular.
    if (!visited.insert(ns + "|" + type).second) {
      E->Circular = true;
      return;
    }
    // Only a namespace other than PDF 1.7 uses its own RoleMapNS; everything else goes through the
    // RoleMap of the root.
    TpdfDict* map = nsDict && ns != kNsPdf17 ? FDoc->ResolveDict(nsDict->Get("RoleMapNS"))
                                             : FDoc->ResolveDict(FRoot->Get("RoleMap"));
    TpdfObject* target = map ? FDoc->Resolve(map->Get(type)) : nullptr;
    if (IsStandardInNamespace(type, ns)) {
      // A standard type that is itself mapped is followed further instead of being accepted.
      // MathML types end the walk regardless of a mapping.
      if (!target || ns == kNsMathML) {
        E->Std = type;
        E->StdNs = ns;
        if (detour) E->SameNsMap = true;
        return;
      }
      // Remembers that a standard type was passed. If P maps to Foo and Foo maps nowhere, the walk
      // ends below with Remapped set.
      notRemapped = false;
    }
    if (!target) {
      if (!notRemapped) E->Remapped = true;
      return;
    }
    if (auto* name = PdfCast<TpdfName>(target)) {
      // A bare name carries no namespace, so with a namespace dictionary in force the mapping
      // stays inside that namespace.
      if (nsDict) E->SameNsMap = true;
      type = name->Value();
      if (!nsDict) ns = std::string(kNsPdf17);
    } else if (auto* arr = PdfCast<TpdfArray>(target); arr && arr->Count() >= 2) {
      type = FDoc->ResolveName(arr->Items(0), "");
      nsDict = FDoc->ResolveDict(arr->Items(1));
      std::string next = NamespaceUri(arr->Items(1));
      // The insertion also fails if the target lies in the current namespace; that case is flagged
      // just below even when no standard type follows.
      if (!left.insert(next).second) detour = true;
      if (next == ns) E->SameNsMap = true;
      ns = std::move(next);
    } else {
      // A target of any other form ends the walk with Std empty, which is reported as a type
      // without a mapping.
      return;
    }
  }
}

// A circular or redirected type also has an empty Std, so those cases must be tested before the
// general one. A mapping within one namespace is independent of them and can add a second issue.
void TUA2::ReportRoleMapping(TElem* E) {
  if (E->SameNsMap) AddIssue("8.2.4-3", RtlTrFmt("Rollenzuordnung innerhalb desselben Namensraums: %s", {E->Typ}));
  if (E->Circular)
    AddIssue("8.2.4-2", RtlTrFmt("Zirkuläre Rollenzuordnung: %s", {E->Typ}));
  else if (E->Remapped)
    AddIssue("8.2.4-4", RtlTrFmt("Ein Standardtyp wird auf einen nicht standardisierten Typ umgeleitet: %s", {E->Typ}));
  else if (E->Std.empty())
    AddIssue("8.2.4-1", RtlTrFmt("Strukturtyp ohne Zuordnung zu einem Standardtyp: %s", {E->Typ}));
}

// Attributes in A win over those from the classes in C, and within either the first dictionary
// with the right owner and key decides.
TpdfObject* TUA2::AttributeValue(TpdfDict* ADict, std::string_view AOwner, std::string_view AKey) {
  // Kept apart from value so that a key whose value resolves to null still ends the search.
  bool matched = false;
  TpdfObject* value = nullptr;
  const auto attempt = [&](TpdfDict* AAttr) {
    if (matched || !AAttr || AAttr->NameValue("O", "") != AOwner || !AAttr->Has(AKey)) return;
    matched = true;
    value = FDoc->Resolve(AAttr->Get(AKey));
  };
  TpdfObject* a = FDoc->Resolve(ADict->Get("A"));
  if (auto* d = PdfCast<TpdfDict>(a)) {
    attempt(d);
  } else if (auto* arr = PdfCast<TpdfArray>(a)) {
    // Revision numbers may stand between the dictionaries of this array; the cast turns them into
    // null, which attempt ignores.
    for (int32_t i = 0; i < arr->Count() && !matched; ++i) attempt(PdfCast<TpdfDict>(FDoc->Resolve(arr->Items(i))));
  }
  if (matched) return value;
  TpdfDict* classMap = FDoc->ResolveDict(FRoot->Get("ClassMap"));
  TpdfObject* c = FDoc->Resolve(ADict->Get("C"));
  if (!classMap || !c) return nullptr;
  if (auto* name = PdfCast<TpdfName>(c)) {
    attempt(FDoc->ResolveDict(classMap->Get(name->Value())));
  } else if (auto* arr = PdfCast<TpdfArray>(c)) {
    for (int32_t i = 0; i < arr->Count() && !matched; ++i)
      if (auto* n = PdfCast<TpdfName>(FDoc->Resolve(arr->Items(i)))) attempt(FDoc->ResolveDict(classMap->Get(n->Value())));
  }
  return value;
}

TpdfObject* TUA2::ParentTreeValue(int32_t AKey) {
  if (!FRoot) return nullptr;
  // Fresh for every search, because it only guards against visiting a node twice in one walk;
  // FNums outlives the search.
  std::unordered_map<const TpdfDict*, bool> seen;
  return SearchParentTree(FDoc->ResolveDict(FRoot->Get("ParentTree")), AKey, 0, seen);
}

TpdfObject* TUA2::SearchParentTree(TpdfDict* ANode, int32_t AKey, int32_t ADepth,
                                   std::unordered_map<const TpdfDict*, bool>& ASeen) {
  // A node reached again in one search holds nothing new; without this Kids that repeat a
  // node would multiply the work with every level.
  if (!ANode || ADepth > TpdfStructureLimits::kPdfUA2ParentTreeDepth || !ASeen.emplace(ANode, true).second) return nullptr;
  // Every annotation asks the tree once: each node's pairs are hashed on its first visit, so
  // that a flat Nums array of a large document is not scanned again for every annotation.
  auto [pairs, fresh] = FNums.try_emplace(ANode);
  if (fresh)
    if (TpdfArray* nums = FDoc->ResolveArray(ANode->Get("Nums")))
      for (int32_t i = 0; i + 1 < nums->Count(); i += 2) {
        auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(nums->Items(i)));
        const double v = n ? n->Value() : 0;
        // The cast truncates toward zero, so the open bounds admit exactly the doubles that fit
        // into int32_t. try_emplace ignores later pairs with the same key.
        if (v > -2147483649.0 && v < 2147483648.0) pairs->second.try_emplace(static_cast<int32_t>(v), nums->Items(i + 1));
      }
  if (auto it = pairs->second.find(AKey); it != pairs->second.end()) return FDoc->Resolve(it->second);
  // The recursion below can add entries to FNums and invalidate the iterator pairs, so it must not
  // be used from here on.
  TpdfArray* kids = FDoc->ResolveArray(ANode->Get("Kids"));
  for (int32_t i = 0; kids && i < kids->Count(); ++i) {
    TpdfDict* kid = FDoc->ResolveDict(kids->Items(i));
    if (!kid) continue;
    TpdfArray* limits = FDoc->ResolveArray(kid->Get("Limits"));
    if (limits && limits->Count() >= 2) {
      const double lo = FDoc->ResolveNumber(limits->Items(0), 0), hi = FDoc->ResolveNumber(limits->Items(1), 0);
      // With Limits 10 and 19, a search for key 25 skips the kid and all below it. A kid without
      // usable Limits is searched in any case.
      if (AKey < lo || AKey > hi) continue;
    }
    if (TpdfObject* found = SearchParentTree(kid, AKey, ADepth + 1, ASeen)) return found;
  }
  return nullptr;
}

TElem* TUA2::ElementOfAnnotation(TpdfDict* AAnnot) {
  if (!AAnnot->Has("StructParent")) return nullptr;
  const double v = FDoc->ResolveNumber(AAnnot->Get("StructParent"), -1);
  // A value outside int32_t, or NaN, for which both comparisons are false, becomes key -1 instead
  // of an undefined conversion.
  const int32_t key = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : -1;
  // An annotation's entry must be a dictionary; an array, the form used for the marked content of
  // a page, gives no element.
  auto* d = PdfCast<TpdfDict>(ParentTreeValue(key));
  if (!d) return nullptr;
  // A dictionary that the walk from the root never reached is unknown here and gives null.
  auto it = FByDict.find(d);
  return it == FByDict.end() ? nullptr : it->second;
}

// ---- containment

bool TUA2::LookupRule(const TUA2RuleTable& ATable, const std::string& AParent, const std::string& AChild,
                      std::string& ARule) const {
  // Exact types are tried before the general heading key. For H3 inside H1 the order is "H1|H3",
  // "H1|Hn", "Hn|H3", "Hn|Hn", so a rule for a particular level takes precedence.
  const auto hit = [&](const std::string& AKey) {
    auto it = ATable.find(AKey);
    if (it == ATable.end()) return false;
    ARule = it->second;
    return true;
  };
  if (hit(AParent + "|" + AChild)) return true;
  if (IsNumberedHeading(AChild) && hit(AParent + "|Hn")) return true;
  if (IsNumberedHeading(AParent)) {
    if (hit("Hn|" + AChild)) return true;
    if (IsNumberedHeading(AChild) && hit("Hn|Hn")) return true;
  }
  ARule.clear();
  return false;
}

// Puts the kids of Div and NonStruct in place of the wrapper, at any depth. A Sect with P and a
// Div holding P and L yields P, P, L. Kids without a standard type are left out.
void TUA2::KidTypesInto(const TElem* AElem, std::vector<std::string>& AOut) const {
  for (const TElem* kid : AElem->Kids) {
    if (IsTransparent(kid))
      KidTypesInto(kid, AOut);
    else if (!kid->Std.empty())
      AOut.push_back(kid->Std);
  }
}

std::vector<std::string> TUA2::KidTypes(const TElem* AElem) const {
  std::vector<std::string> out;
  KidTypesInto(AElem, out);
  return out;
}

// A ruby element with base and text gives "RB&RT"; an element without typed kids gives an empty
// text.
std::string TUA2::KidSequence(const TElem* AElem) const {
  std::string out;
  for (const std::string& t : KidTypes(AElem)) out += (out.empty() ? "" : "&") + t;
  return out;
}

// Marked content directly in the element rules out grouping, whatever kids stand beside it. The
// kids are not looked through: a Div is in the list itself and suffices.
bool TUA2::IsGrouping(const TElem* AElem) const {
  if (AElem->HasMcid) return false;
  for (const TElem* kid : AElem->Kids)
    if (IsNumberedHeading(kid->Std) || kGroupingTypes.contains(kid->Std)) return true;
  return false;
}

// Content inside a Div or NonStruct counts as the element's own. Object references do not count,
// only marked content.
bool TUA2::HasDirectContent(const TElem* AElem) const {
  if (AElem->HasMcid) return true;
  for (const TElem* kid : AElem->Kids)
    if (IsTransparent(kid) && HasDirectContent(kid)) return true;
  return false;
}

void TUA2::CheckContainment(TElem* E) {
  // Div and NonStruct need no check of their own, since their kids are checked as part of the
  // element above.
  if (E->Std.empty() || IsTransparent(E)) return;
  const std::string& t = E->Std;
  const bool grouping = IsGrouping(E);
  // A vector rather than a map, so that issues come in the order in which the kid types first
  // appear.
  std::vector<std::pair<std::string, int32_t>> counts;
  const auto count = [&](const std::string& AKey) {
    for (auto& [key, n] : counts)
      if (key == AKey) {
        ++n;
        return;
      }
    counts.emplace_back(AKey, 1);
  };
  std::string rule;
  for (const std::string& c : KidTypes(E)) {
    if (LookupRule(FNotContain, t, c, rule)) AddIssue(rule, RtlTrFmt("<%s> darf <%s> nicht enthalten.", {t, c}));
    if (!grouping && LookupRule(FNonGroup, t, c, rule))
      AddIssue(rule, RtlTrFmt("<%s> (nicht gruppierend) darf <%s> nicht enthalten.", {t, c}));
    // A numbered heading is counted twice, under its level and under the sum "Hn". Kids H1 and H2
    // give Hn 2, H1 1 and H2 1.
    if (IsNumberedHeading(c)) count("Hn");
    count(c);
  }
  for (const auto& [key, n] : counts) {
    if (n < 2) continue;
    // The heading sum is tested only against the table for grouping elements, so H1 beside H2 is
    // no breach of this one.
    if (key != "Hn" && LookupRule(FAtMost, t, key, rule))
      AddIssue(rule, RtlTrFmt("<%s> darf höchstens ein <%s> enthalten.", {t, key}));
    if (grouping && LookupRule(FGroupAtMost, t, key, rule))
      AddIssue(rule, RtlTrFmt("<%s> (gruppierend) darf höchstens ein <%s> enthalten.", {t, key}));
  }
  if (HasDirectContent(E)) {
    auto it = FNoContent.find(t);
    // A numbered heading without an entry of its own falls back to the common "Hn" entry.
    if (it == FNoContent.end() && IsNumberedHeading(t)) it = FNoContent.find("Hn");
    if (it != FNoContent.end()) AddIssue(it->second, RtlTrFmt("<%s> darf keinen Inhalt direkt enthalten.", {t}));
  }
}

void TUA2::CheckRoot() {
  if (FRootHasContent) AddIssue("Table 5. StructTreeRoot-content-1", RtlTr("Der Strukturbaum enthält direkt Inhalt."));
  std::string joined;
  TElem* document = nullptr;
  int32_t documents = 0;
  for (TElem* kid : FRootKids) {
    if (kid->Std.empty()) continue;
    // Kids without a standard type are left out, so an unmapped element beside Document does not
    // spoil the comparison below.
    joined += (joined.empty() ? "" : "&") + kid->Std;
    if (kid->Std == "Document") {
      document = kid;
      ++documents;
    }
  }
  // Equality means exactly one typed kid, a Document, so document is set in the branch that reads
  // it.
  if (joined != "Document")
    AddIssue("8.2.5.2-1", RtlTr("Der Strukturbaum enthält nicht genau ein Document-Element."));
  else if (document->StdNs != kNsPdf2)
    AddIssue("8.2.5.2-2", RtlTr("Das Document-Element liegt nicht im Namensraum von PDF 2.0."));
  for (TElem* kid : FRootKids) {
    if (kid->Std.empty() || kid->Std == "Document") continue;
    // The loop stops before the last row, which is kept for the count of Document elements at the
    // end.
    for (size_t i = 0; i + 1 < kUA2NotUnderRoot.size(); ++i) {
      const std::string_view row = kUA2NotUnderRoot[i];
      // The bar directly after the type is required, or "P" would also match a row for "Part".
      if (row.size() > kid->Std.size() && row.starts_with(kid->Std) && row[kid->Std.size()] == '|')
        AddIssue(std::string(row.substr(kid->Std.size() + 1)), RtlTrFmt("Der Strukturbaum darf <%s> nicht direkt enthalten.", {kid->Std}));
    }
  }
  // Document beside P breaks only the first rule, as there is still one Document; two Documents
  // break both.
  if (documents != 1) {
    const std::string_view last = kUA2NotUnderRoot.back();
    AddIssue(std::string(last.substr(last.find('|') + 1)), RtlTr("Der Strukturbaum enthält nicht genau ein Document-Element."));
  }
}

// ---- element checks

void TUA2::CheckStructure() {
  CheckRoot();
  std::string text;
  for (size_t n = 0; n < FElems.size(); ++n) {
    TElem* e = FElems[n].get();
    TpdfDict* d = e->Dict;
    const std::string& t = e->Std;
    ReportRoleMapping(e);
    CheckContainment(e);
    if (t == "TOCI") {
      TpdfArray* ref = FDoc->ResolveArray(d->Get("Ref"));
      if (!ref || ref->Count() == 0) AddIssue("8.2.5.8-1", RtlTr("TOCI ohne Ref."));
    }
    if (t == "H") AddIssue("8.2.5.12-1", RtlTr("Der Strukturtyp H ist nicht erlaubt."));
    if (t == "Note") AddIssue("8.2.5.14-1", RtlTr("Der Strukturtyp Note ist nicht erlaubt."));
    if (t == "FENote") {
      TpdfObject* v = AttributeValue(d, "NSO", "NoteType");
      // Layout is asked only if the NSO owner has no value. A note without NoteType raises no
      // issue here.
      if (!v) v = AttributeValue(d, "Layout", "NoteType");
      if (auto* name = PdfCast<TpdfName>(v); name && !IsOneOf(name->Value(), {"Footnote", "Endnote", "None"}))
        AddIssue("8.2.5.14-4", RtlTrFmt("Ungültiger NoteType: %s", {name->Value()}));
    }
    if (t == "Ruby" || t == "Warichu") {
      const std::string seq = KidSequence(e);
      if (t == "Ruby" && seq != "RB&RT" && seq != "RB&RP&RT&RP")
        AddIssue("8.2.5.23-1", RtlTr("Ruby ohne die Folge RB, RT (bzw. RB, RP, RT, RP)."));
      if (t == "Warichu" && seq != "WP&WT&WP") AddIssue("8.2.5.24-1", RtlTr("Warichu ohne die Folge WP, WT, WP."));
    }
    if (t == "L") {
      bool label = false;
      // Only LI directly in the list and Lbl directly in LI are looked at; Div and NonStruct are
      // not looked through here.
      for (const TElem* item : e->Kids)
        if (item->Std == "LI")
          for (const TElem* part : item->Kids) label = label || part->Std == "Lbl";
      if (label) {
        auto* numbering = PdfCast<TpdfName>(AttributeValue(d, "List", "ListNumbering"));
        if (!numbering || numbering->Value() == "None") AddIssue("8.2.5.25-1", RtlTr("Liste mit Lbl ohne ListNumbering."));
      }
    }
    if (t == "LI" && HasDirectContent(e)) AddIssue("8.2.5.25-2", RtlTr("Inhalt in LI außerhalb von Lbl und LBody."));
    const std::string s = "&" + KidSequence(e) + "&";
    // The outer separators make first and last place easy to test. "&Caption&P&" matches at 0, and
    // in "&P&Caption&" the match at 2 plus 9 is the length 11; both pass. In "&P&Caption&L&" 11 is
    // less than 13, which is reported.
    if (const size_t at = s.find("&Caption&"); at != std::string::npos && at > 0 && at + 9 < s.size())
      AddIssue("8.2.5.27-1", RtlTr("Caption steht nicht am Anfang oder Ende."));
    if (t == "Figure" && !d->Has("Alt") && !d->Has("ActualText")) AddIssue("8.2.5.28.2-1", RtlTr("Abbildung ohne Alternativtext."));
    // The outermost MathML element must sit directly in Formula; those nested inside it pass
    // through their MathML parent.
    if (e->StdNs == kNsMathML &&
        (!e->Parent || (e->Parent->Std != "Formula" && e->Parent->StdNs != kNsMathML)))
      AddIssue("8.2.5.29-1", RtlTr("MathML-Element außerhalb von Formula."));
    if (TextOf(d->Get("ActualText"), text) && HasPrivateUse(Utf8ToUtf16(text)))
      AddIssue("8.4.3-2", RtlTr("ActualText enthält Zeichen aus dem privaten Bereich (PUA)."));
    if (TextOf(d->Get("Alt"), text) && HasPrivateUse(Utf8ToUtf16(text)))
      AddIssue("8.4.3-3", RtlTr("Alt enthält Zeichen aus dem privaten Bereich (PUA)."));
    // An empty Lang names no language either, as in the catalog.
    if (TextOf(d->Get("Lang"), text) && !IsLangTag(text)) AddIssue("8.4.4-2", RtlTrFmt("Ungültige Sprachangabe: %s", {text}));
    if (t == "Table") CheckTableHeaders(e);
    if (t == "Form") {
      int32_t widgets = 0;
      // A K that is a single entry can refer to one widget at most, so only an array needs
      // counting.
      if (TpdfArray* k = FDoc->ResolveArray(d->Get("K")))
        for (int32_t i = 0; i < k->Count(); ++i) {
          TpdfDict* ref = FDoc->ResolveDict(k->Items(i));
          TpdfDict* obj = ref && ref->NameValue("Type", "") == "OBJR" ? FDoc->ResolveDict(ref->Get("Obj")) : nullptr;
          if (obj && obj->NameValue("Subtype", "") == "Widget") ++widgets;
        }
      if (widgets > 1) AddIssue("8.10.1-2", RtlTr("Form-Element mit mehr als einem Widget."));
    }
  }
}

void TUA2::CheckTableHeaders(TElem* ATable) {
  // Rows are gathered in tree order, from the table itself and from its sections, so row numbers
  // run on across THead, TBody and TFoot.
  std::vector<const TElem*> rows;
  for (const TElem* kid : ATable->Kids) {
    if (kid->Std == "TR") {
      rows.push_back(kid);
    } else if (IsOneOf(kid->Std, {"THead", "TBody", "TFoot"})) {
      for (const TElem* row : kid->Kids)
        if (row->Std == "TR") rows.push_back(row);
    }
  }
  std::vector<std::vector<const TElem*>> cells(rows.size());
  std::vector<bool> headerRow(rows.size(), false);
  std::unordered_set<size_t> headerCols;
  std::unordered_set<std::string> ids;
  bool anyHeader = false;
  std::string text;
  // All headers are collected before any data cell is judged, because a cell may refer to a header
  // in a later row.
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const TElem* cell : rows[r]->Kids)
      if (cell->Std == "TH" || cell->Std == "TD") cells[r].push_back(cell);
    for (size_t c = 0; c < cells[r].size(); ++c) {
      if (cells[r][c]->Std != "TH") continue;
      anyHeader = true;
      // A Scope names the direction the header heads; one that names none heads nothing.
      auto* scope = PdfCast<TpdfName>(AttributeValue(cells[r][c]->Dict, "Table", "Scope"));
      // A missing Scope counts as both directions. A TH in row 0, position 1, with Scope Column
      // adds only position 1 to headerCols.
      const std::string dir = scope ? scope->Value() : "Both";
      if (dir == "Row" || dir == "Both") headerRow[r] = true;
      if (dir == "Column" || dir == "Both") headerCols.insert(c);
      if (TextOf(cells[r][c]->Dict->Get("ID"), text) && !text.empty()) ids.insert(text);
    }
  }
  // A table without any TH raises no issue here.
  if (!anyHeader) return;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < cells[r].size(); ++c) {
      const TElem* cell = cells[r][c];
      // A data cell with a header for its row or column is settled; its Headers entry is not read.
      if (cell->Std != "TD" || headerRow[r] || headerCols.contains(c)) continue;
      std::string unmatched;
      int32_t counted = 0;
      if (auto* headers = PdfCast<TpdfArray>(AttributeValue(cell->Dict, "Table", "Headers")))
        for (int32_t i = 0; i < headers->Count(); ++i)
          if (TextOf(headers->Items(i), text)) {
            ++counted;
            if (!ids.contains(text)) unmatched += text + " ";
          }
      // Every listed ID must be known. Headers a and b with only a known leave "b " in unmatched
      // and are reported as unknown; an absent or empty list has counted 0 and falls through to
      // the missing header issue.
      if (counted > 0 && unmatched.empty()) continue;
      if (!unmatched.empty()) {
        // Removes the blank that was added after the last ID.
        unmatched.pop_back();
        AddIssue("8.2.5.26-6", RtlTrFmt("Tabellenzelle verweist auf unbekannte Kopfzellen: %s", {unmatched}));
      } else {
        AddIssue("8.2.5.26-5", RtlTr("Tabellenzelle ohne zugeordnete Kopfzelle."));
      }
    }
}
