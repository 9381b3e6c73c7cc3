// The worker of the PDF/UA-1 validator, shared by the units of its check groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfA.h"

class TpdfDocument;

// One document, one Run, then freed. Every PDF object it holds belongs to the document.
class TUAValidator {
 public:
  explicit TUAValidator(TpdfDocument* ADocument);
  ~TUAValidator();
  TUAValidator(const TUAValidator&) = delete;
  TUAValidator& operator=(const TUAValidator&) = delete;

  std::vector<TpdfAIssue> Run();

  // Shared by all checks.
  void AddIssue(const std::string& AId, const std::string& AMessage);
  TpdfDict* DictOf(TpdfObject* AObj);
  bool GetText(TpdfDict* ADict, std::string_view AKey, std::string& AText);
  bool HasText(TpdfDict* ADict, std::string_view AKey);
  void CheckLang(TpdfObject* AValue);

  // Document checks.
  void CheckHeader();
  void CheckCatalog();
  void CheckMetadata();
  void CheckOutlines();

  // Structure tree.
  void LoadStructure();
  std::string RoleTarget(const std::string& AName);
  std::string StdTypeOf(const std::string& AName);
  std::string TypeOf(TpdfDict* AElem);
  std::string ElemStdType(TpdfDict* AElem) { return StdTypeOf(TypeOf(AElem)); }
  std::string RedefinedStdType(TpdfDict* AElem);
  bool HasRoleCycle(TpdfDict* AElem);
  std::vector<TpdfDict*> KidElems(TpdfDict* AElem);
  std::vector<TpdfDict*> EffectiveKids(TpdfDict* AElem);
  std::vector<std::string> EffectiveKidTypes(TpdfDict* AElem);
  std::string ParentStdType(TpdfDict* AElem);
  bool InStructTree(TpdfDict* AElem);
  bool HasLangInherited(TpdfDict* AElem);
  TpdfObject* FindAttr(TpdfDict* AElem, std::string_view AOwner, std::string_view AKey, TpdfObjectKind AKind);
  TpdfDict* ParentTreeElem(int32_t AKey, int32_t AMcid);
  void CheckElements();
  void CheckTable(TpdfDict* ATable);
  void CheckHeadings();

  // Marked-content scan (zefPdf.PdfUAValidate.Content.cpp).
  struct TMc {
    bool Tagged = false;    // belongs to an element of the structure tree
    bool Artifact = false;  // inside an Artifact sequence
    bool Lang = false;      // a language is determinable
    TpdfDict* Elem = nullptr;
  };
  void CheckContent();
  void ScanContent(const TBytes& AData, TpdfDict* AResources, TpdfDict* AOwner, TMc AState, int32_t ADepth);
  // The language of marked content in annotation appearances, which are not tagged content.
  void ScanAppearanceLang(TpdfStream* AForm, std::unordered_set<const TpdfObject*>& ASeen, int32_t ADepth);
  // The /Lang of marked content in the tiling patterns and Type 3 glyphs of AResources.
  void ScanPaintersLang(TpdfDict* AResources, std::unordered_set<const TpdfObject*>& ASeen);
  void CheckMarked(const TMc& AState, bool AIsText);

  // Annotations, media clips and form fields (zefPdf.PdfUAValidate.Annotations.cpp).
  void CheckAnnotations();
  void CheckMediaClip(TpdfObject* AObj, int32_t ADepth);
  void CheckForms();
  void CheckField(TpdfObject* AObj, int32_t ADepth);

  // Column spans above this come from damaged or hostile files; wider spans count as this.
  static constexpr int32_t kMaxColSpan = 1000;

 private:
  friend class TUAContentScan;
  friend class TUAAppearanceScan;
  std::string NameOf(TpdfObject* AObj);
  void Collect(TpdfDict* ANode, int32_t ADepth, std::unordered_map<const TpdfObject*, bool>& AVisited);
  void Walk(TpdfDict* AElem, int32_t ADepth, std::vector<TpdfDict*>& AOut, std::unordered_set<const TpdfDict*>& AExpanded);
  TpdfObject* SearchAttr(TpdfObject* AObj, std::string_view AOwner, std::string_view AKey, TpdfObjectKind AKind,
                         int32_t ADepth);

  TpdfDocument* FDoc;  // borrowed
  std::vector<TpdfAIssue> FIssues;
  std::unordered_map<std::string, int32_t> FIndex;
  bool FCatalogLang = false;
  TpdfDict* FRoleMap = nullptr;
  TpdfDict* FClassMap = nullptr;
  TpdfDict* FRootDict = nullptr;
  std::vector<TpdfDict*> FElems;
  std::unordered_map<int32_t, TpdfObject*> FParentTree;
  std::unordered_map<std::string, std::string> FStdCache;
  // Draws so far of each form XObject with /StructParents.
  std::unordered_map<const TpdfObject*, int32_t> FFormUse;
  std::unordered_set<const TpdfObject*> FFormSeen;
  // Objects the media clip walks have been through: graphs of actions that point at each
  // other are walked once, not once per path.
  std::unordered_set<const TpdfObject*> FMediaSeen;
  // Fields already checked: a field tree whose kids share children is walked once.
  std::unordered_set<const TpdfObject*> FFieldSeen;
};
