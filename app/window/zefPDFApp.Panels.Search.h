// The advanced search panel: a query over the active document or a folder of PDF files (through
// the folder's index file when it has one), the hits as a list, and building a folder's index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/window/zefPDFApp.Panels.h"
#include "pdf/tools/zefPdf.Search.h"

class TCheckBox;
class TComboBox;
class TCheckListBox;

class TzpSearchPanel : public TzpPanel {
 public:
  TzpSearchPanel(TComponent* AOwner, TzpHost* AHost);
  ~TzpSearchPanel() override;
  const char* ClassName() const override { return "TzpSearchPanel"; }

  // Searches the trimmed query in the scope; an empty query does nothing. Errors of the index
  // or the engine reach the caller.
  void RunSearch();
  // Asks for a folder, brings its index file up to date and tells what it holds.
  void BuildIndex();
  // Sets the query text without searching.
  void SetQuery(const std::string& AText);
  int32_t HitCount() const { return static_cast<int32_t>(FHits.size()); }
  const std::vector<TpdfSearchHit>& Hits() const { return FHits; }
  // What a click on a list row does: opens the hit's file when it is not the active document
  // and shows the hit in the view. A row outside the list does nothing.
  void OpenHit(int32_t ARow);
  // Content comes only from RunSearch.
  void RefreshContent() override {}
  void ApplyTheme(const TzpPalette& P) override;

  // Parts, for tests.
  TEdit* QueryEdit() const { return FQuery; }
  TComboBox* ScopeBox() const { return FScope; }
  TCheckBox* WholeBox() const { return FWhole; }
  TCheckBox* CaseBox() const { return FCase; }
  TCheckBox* MoreBox() const { return FMore; }
  TCheckListBox* List() const { return FList; }
  TLabel* InfoLabel() const { return FInfo; }

 private:
  void SearchFolder(const std::string& AQuery, const TpdfSearchOptions& AOptions);
  void RebuildList();

  TEdit* FQuery = nullptr;
  TComboBox* FScope = nullptr;
  TCheckBox* FWhole = nullptr;
  TCheckBox* FCase = nullptr;
  TCheckBox* FMore = nullptr;
  TCheckListBox* FList = nullptr;
  TLabel* FInfo = nullptr;
  std::vector<TpdfSearchHit> FHits;
  std::string FFolder;  // start of the next folder dialog
};
