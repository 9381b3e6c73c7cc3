// The worker of the PDF/UA-2 validator and its light structure element model, shared by the
// units of its check groups.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/pdfa/zefPdf.PdfA.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfStream;
class TRegEx8;

// One structure element as the checks see it; the dictionary belongs to the document.
struct TElem {
  TpdfDict* Dict = nullptr;
  // Nullptr for elements directly under the structure tree root.
  TElem* Parent = nullptr;
  // In K order; the validator owns them.
  std::vector<TElem*> Kids;
  std::string Typ;
  std::string Ns;
  // The standard type reached through role mapping and its namespace; empty when none.
  std::string Std;
  std::string StdNs;
  bool HasMcid = false;
  bool HasObjr = false;
  bool Circular = false;
  bool Remapped = false;
  bool SameNsMap = false;
};

// One validator run whose findings are taken over, with its table of source rule to PDF/UA-2 rule.
struct TUA2SharedRun {
  std::function<std::vector<TpdfAIssue>(TpdfDocument*)> Validate;
  std::span<const std::pair<std::string_view, std::string_view>> Rules;
};

using TUA2RuleTable = std::unordered_map<std::string, std::string>;

// One document, one Run, then freed. Every PDF object it holds belongs to the document.
class TUA2 {
 public:
  explicit TUA2(TpdfDocument* ADoc);
  ~TUA2();
  TUA2(const TUA2&) = delete;
  TUA2& operator=(const TUA2&) = delete;

  std::vector<TpdfAIssue> Run();
  void AddIssue(const std::string& ARule, const std::string& AMessage, int32_t ACount = 1);
  // True when AObj resolves to a string; AText its decoded text, else empty.
  bool TextOf(TpdfObject* AObj, std::string& AText);
  bool IsLangTag(std::string_view AText) const;

  // Document checks.
  void CheckXmp();
  void CheckCatalog();
  void CheckOptionalContent();
  void CheckConfig(TpdfDict* AConfig, bool AAlternates);
  void CheckEmbeddedFiles();
  void CheckInfoText();
  // Lang in the property lists of marked content and the CMaps of the fonts, in the pages and
  // the forms they draw; ASeen holds the forms and fonts already read.
  void CheckContent();
  void ScanPainters(TpdfDict* AResources, std::unordered_set<const void*>& ASeen, int32_t ADepth);
  void ScanContent(const std::vector<uint8_t>& AData, TpdfDict* AResources, std::unordered_set<const void*>& ASeen,
                   int32_t ADepth);
  void CheckFonts(TpdfDict* AResources, std::unordered_set<const void*>& ASeen);
  void CheckShared();
  // The shared runs in order inside one protected block; a run that raises ends the block.
  void CheckShared(std::span<const TUA2SharedRun> ARuns);

  // Structure model and role mapping.
  void BuildTree();
  void BuildElem(TpdfDict* ADict, TElem* AParent, int32_t ADepth);
  void AddKid(TElem* AElem, TpdfObject* AEntry, int32_t ADepth);
  std::string NamespaceUri(TpdfObject* ANs);
  void ResolveStandardType(TElem* AElem);
  void ReportRoleMapping(TElem* AElem);
  TpdfObject* AttributeValue(TpdfDict* ADict, std::string_view AOwner, std::string_view AKey);
  TpdfObject* ParentTreeValue(int32_t AKey);
  TElem* ElementOfAnnotation(TpdfDict* AAnnot);

  // Containment.
  bool LookupRule(const TUA2RuleTable& ATable, const std::string& AParent, const std::string& AChild, std::string& ARule) const;
  std::vector<std::string> KidTypes(const TElem* AElem) const;
  std::string KidSequence(const TElem* AElem) const;
  bool IsGrouping(const TElem* AElem) const;
  bool HasDirectContent(const TElem* AElem) const;
  void CheckContainment(TElem* AElem);
  void CheckRoot();

  // Element checks.
  void CheckStructure();
  void CheckTableHeaders(TElem* ATable);

  // Annotations, links and bookmarks.
  void CheckAnnotations();
  void CheckLinks();
  bool IsStructureDestination(TpdfObject* ADest);
  void CheckGoTo(TpdfObject* AAction);
  // Where a link annotation leads, as a text that is equal for equal targets.
  std::string LinkTarget(TpdfDict* AAnnot);
  std::string ObjectKey(TpdfObject* AObject, int32_t ADepth);

  const std::vector<TpdfAIssue>& Issues() const { return FIssues; }
  const std::vector<std::unique_ptr<TElem>>& Elems() const { return FElems; }
  const std::vector<TElem*>& RootKids() const { return FRootKids; }
  bool RootHasContent() const { return FRootHasContent; }
  void SetRoot(TpdfDict* ARoot) { FRoot = ARoot; }

 private:
  friend class TUA2Content;
  TpdfObject* SearchParentTree(TpdfDict* ANode, int32_t AKey, int32_t ADepth,
                               std::unordered_map<const TpdfDict*, bool>& ASeen);
  void KidTypesInto(const TElem* AElem, std::vector<std::string>& AOut) const;

  TpdfDocument* FDoc;  // borrowed
  std::vector<TpdfAIssue> FIssues;
  std::unordered_map<std::string, int32_t> FIndex;
  std::vector<std::unique_ptr<TElem>> FElems;
  std::unordered_map<const TpdfDict*, TElem*> FByDict;
  TpdfDict* FRoot = nullptr;  // borrowed from the document
  std::vector<TElem*> FRootKids;
  bool FRootHasContent = false;
  TUA2RuleTable FNotContain;
  TUA2RuleTable FNonGroup;
  TUA2RuleTable FAtMost;
  TUA2RuleTable FGroupAtMost;
  TUA2RuleTable FNoContent;
  std::unique_ptr<TRegEx8> FLangTag;
  // The Nums pairs of each ParentTree node searched so far, first pair of a key kept.
  std::unordered_map<const TpdfDict*, std::unordered_map<int32_t, TpdfObject*>> FNums;
};

// Adds every row of a block to the table: pair rows keyed "parent|child", content rows by parent.
void LoadRuleTable(TUA2RuleTable& ATable, std::span<const std::string_view> ARows, bool APairs);
bool IsNumberedHeading(std::string_view AType);
bool IsStandardInNamespace(std::string_view AType, std::string_view ANs);
