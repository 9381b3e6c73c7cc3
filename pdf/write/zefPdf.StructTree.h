// The logical structure tree of a tagged PDF: an editable model of structure elements and
// their kids, loaded from and saved back into the document, with the text and bounds of
// the marked content that the elements point at.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfStructTree;
class TpdfStructElement;
using TpdfObjectPtr = std::unique_ptr<TpdfObject>;
namespace zef::pdf::detail {
struct TBox;
struct TPageContent;
}  // namespace zef::pdf::detail

enum TpdfStructKidKind : uint8_t { skElement = 0, skContent, skObject };

// One entry of an element's kid list: a child element, a marked-content reference or an
// object reference.
class TpdfStructKid {
 public:
  TpdfStructKid();
  ~TpdfStructKid();
  TpdfStructKid(const TpdfStructKid&) = delete;
  TpdfStructKid& operator=(const TpdfStructKid&) = delete;
  TpdfStructKidKind Kind() const { return FKind; }
  // The child element (owned by the kid) for skElement, else nullptr.
  TpdfStructElement* Element() const { return FElement.get(); }
  int32_t PageIndex() const { return FPageIndex; }
  int32_t Mcid() const { return FMcid; }
  // Object number of the form XObject holding the content; 0 for the page's own content.
  int32_t Owner() const { return FOwner; }
  int32_t ObjNum() const { return FObjNum; }

 private:
  friend class TpdfStructElement;
  friend class TpdfStructTree;
  TpdfStructKidKind FKind = skElement;
  std::unique_ptr<TpdfStructElement> FElement;
  int32_t FPageIndex = -1;
  int32_t FMcid = -1;
  int32_t FOwner = 0;
  int32_t FObjNum = 0;
};

class TpdfStructElement {
 public:
  explicit TpdfStructElement(TpdfStructTree* ATree);
  ~TpdfStructElement();
  TpdfStructElement(const TpdfStructElement&) = delete;
  TpdfStructElement& operator=(const TpdfStructElement&) = delete;

  TpdfStructTree* Tree() const { return FTree; }
  TpdfStructElement* Parent() const { return FParent; }
  int32_t KidCount() const { return static_cast<int32_t>(FKids.size()); }
  // Object number of the element's dictionary; below 1 while it has none.
  int32_t ObjNum() const { return FNum; }
  // Raises EArgumentOutOfRangeException outside 0..KidCount-1.
  TpdfStructKid* GetKid(int32_t AIndex) const;
  TpdfStructKid* Kids(int32_t AIndex) const { return GetKid(AIndex); }

  const std::string& StructType() const { return FStructType; }
  void SetStructType(const std::string& AValue) { FStructType = AValue; }
  const std::string& Namespace() const { return FNamespace; }
  void SetNamespace(const std::string& AValue) { FNamespace = AValue; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& AValue) { FTitle = AValue; }
  const std::string& Alt() const { return FAlt; }
  // Also sets HasAlt.
  void SetAlt(const std::string& AValue);
  bool HasAlt() const { return FHasAlt; }
  void SetHasAlt(bool AValue) { FHasAlt = AValue; }
  const std::string& ActualText() const { return FActualText; }
  // Also sets HasActualText.
  void SetActualText(const std::string& AValue);
  bool HasActualText() const { return FHasActualText; }
  void SetHasActualText(bool AValue) { FHasActualText = AValue; }
  const std::string& Expansion() const { return FExpansion; }
  void SetExpansion(const std::string& AValue) { FExpansion = AValue; }
  const std::string& Lang() const { return FLang; }
  void SetLang(const std::string& AValue) { FLang = AValue; }
  const std::string& Id() const { return FId; }
  void SetId(const std::string& AValue) { FId = AValue; }
  int32_t PageIndex() const { return FPageIndex; }
  void SetPageIndex(int32_t AValue) { FPageIndex = AValue; }

  bool IsRoot() const;
  // The standard structure type the element's type resolves to; empty for the root.
  std::string StandardType() const;
  // An index below 0 or beyond KidCount appends. The new element is owned by the tree.
  TpdfStructElement* AddElement(const std::string& AType, int32_t AIndex = -1);
  // Raise EpdfError on the root.
  TpdfStructKid* AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex = -1);
  TpdfStructKid* AddObject(int32_t APageIndex, int32_t AObjNum, int32_t AIndex = -1);
  // An element kid is removed with its subtree; raises for a bad index.
  void DeleteKid(int32_t AIndex);
  // Moves the element with its subtree; AIndex counts positions before the move.
  void MoveTo(TpdfStructElement* ANewParent, int32_t AIndex);
  // Frees the element; with AKeepChildren its child elements (and, below a non-root
  // parent, its other kids) take its place. The element pointer dangles afterwards.
  void Remove(bool AKeepChildren);
  int32_t IndexInParent() const;
  bool IsAncestorOf(const TpdfStructElement* AElement) const;
  // Stores AValue (always taken) in the attribute dictionary of owner AOwner.
  void SetAttribute(const std::string& AOwner, const std::string& AKey, TpdfObjectPtr AValue);
  std::vector<TpdfStructElement*> Elements() const;
  // Distinct page indices of the content and object kids of the subtree, ascending.
  std::vector<int32_t> Pages() const;
  int32_t Depth() const;

 private:
  friend class TpdfStructTree;
  void InsertKid(std::unique_ptr<TpdfStructKid> AKid, int32_t AIndex);
  std::unique_ptr<TpdfStructKid> TakeKid(int32_t AIndex);

  TpdfStructTree* FTree;  // owns the element through the root
  TpdfStructElement* FParent = nullptr;
  std::vector<std::unique_ptr<TpdfStructKid>> FKids;
  int32_t FNum = -1;
  // Becomes the element's object at the next save while it has none.
  std::unique_ptr<TpdfDict> FTemplate;
  std::string FStructType;
  std::string FNamespace;
  std::string FTitle;
  std::string FAlt;
  std::string FActualText;
  std::string FExpansion;
  std::string FLang;
  std::string FId;
  bool FHasAlt = false;
  bool FHasActualText = false;
  int32_t FPageIndex = -1;
};

// One document's structure tree; it keeps a pointer to the document and must not outlive it.
class TpdfStructTree {
 public:
  // Loads the document's structure tree; only errors of the object core leave here.
  explicit TpdfStructTree(TpdfDocument* ADocument);
  ~TpdfStructTree();
  TpdfStructTree(const TpdfStructTree&) = delete;
  TpdfStructTree& operator=(const TpdfStructTree&) = delete;

  bool Existed() const { return FExisted; }
  TpdfDocument* Document() const { return FDocument; }
  TpdfStructElement* Root() const { return FRoot.get(); }
  // Structure type to the type it is mapped to.
  std::map<std::string, std::string>& RoleMap() { return FRoleMap; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }

  std::string StandardTypeOf(const std::string& AType, const std::string& ANamespace) const;
  // Every element below the root, depth-first, an element before its children.
  std::vector<TpdfStructElement*> AllElements() const;
  TpdfStructElement* FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const;
  TpdfStructElement* FindObject(int32_t AObjNum) const;

  // Writes the tree into the document's objects. Everything that can fail is checked
  // before the first object changes, so a failing save leaves the document as it was.
  void Save();

  // Marked content of the pages, analysed once per page and cached.
  std::string ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
  TpdfRect ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
  // Content keys (owner shl 32, or-ed with the MCID) of the page, ascending.
  std::vector<int64_t> ContentKeys(int32_t APageIndex);
  // An MCID not in use for the page and owner.
  int32_t NextMcid(int32_t APageIndex, int32_t AOwner);
  // AMaxLength > 0 cuts the text to that many characters plus "…".
  std::string ElementText(const TpdfStructElement* AElement, int32_t AMaxLength);
  TpdfRect ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex);
  TpdfStructElement* ElementAt(int32_t APageIndex, const TpdfPoint& P);
  // Drops the analysis of one page, of all pages for a negative index.
  void InvalidateContent(int32_t APageIndex);

  // Content key of a sequence: owner in the high 32 bits, the MCID in the low ones.
  static int64_t ContentKey(int32_t AOwner, int32_t AMcid) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(AOwner)) << 32) |
                                static_cast<uint32_t>(AMcid));
  }


 private:
  friend class TpdfStructElement;
  struct TLoadState;
  struct TTextCollector;
  // Loading (zefPdf.StructTree.Load.cpp).
  void LoadTree();
  int32_t PageIndexOf(TpdfObject* AObj, int32_t ADefault) const;
  void LoadKids(TpdfStructElement* AParent, TpdfObject* AK, TLoadState& AState, int32_t ADepth);
  void LoadKid(TpdfStructElement* AParent, TpdfObject* AKid, TLoadState& AState, int32_t ADepth);
  void ReadElementEntries(TpdfStructElement* AElement, TpdfDict* ADict);
  std::string TextEntry(TpdfDict* ADict, std::string_view AKey, bool& APresent);
  // Content (zefPdf.StructTree.Content.cpp).
  zef::pdf::detail::TPageContent& GetPageContent(int32_t APageIndex);
  void CollectText(const TpdfStructElement* AElement, TTextCollector& ACollector);
  void CollectBounds(const TpdfStructElement* AElement, int32_t APageIndex, zef::pdf::detail::TBox& ABox);
  void NoteMcid(int32_t APageIndex, int32_t AOwner, int32_t AMcid);
  int32_t FreeMcidBelowMax(int32_t APageIndex, int32_t AOwner);

  TpdfDocument* FDocument;  // outlives the tree
  std::unique_ptr<TpdfStructElement> FRoot;
  int32_t FRootNum = -1;
  bool FExisted = false;
  std::map<std::string, std::string> FRoleMap;
  std::map<std::string, TpdfDict*> FNamespaces;  // dictionaries owned by the document
  std::map<std::string, int32_t> FNamespaceNums;
  std::unordered_map<int32_t, int32_t> FPageOfNum;
  std::vector<int32_t> FDeleted;
  std::unordered_map<int32_t, std::unique_ptr<zef::pdf::detail::TPageContent>> FContent;
  // (page index shl 32) or owner to the highest MCID known there.
  std::unordered_map<int64_t, int32_t> FMaxMcid;
  std::vector<std::string> FWarnings;
};
