// The capture window: the PDF on the right, the draft's fields, line items, allowances, totals
// and issues on the left, a value taken over by selecting its text on the page, and the check
// and export at the bottom. Thin over the capture workflow of zefPDFApp.InvoiceCapture.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TButton;
class TCheckBox;
class TComboBox;
class TControl;
class TEdit;
class TFmxObject;
class TLabel;
class TListBox;
class TRectangle;
class TSplitter;
class TVertScrollBox;
class TeiDocumentLayout;
class TzpDocument;
class TzpPageView;

// Called after an export with the written file's path and bytes.
using TzpOpenProc = std::function<void(const std::string& APath, const TBytes& ABytes)>;

class TzpInvoiceCaptureForm : public TForm {
 public:
  // Loads its own document from AOriginal (ADoc is not used) and recognises it; raises when the
  // PDF cannot be read, with nothing left behind.
  TzpInvoiceCaptureForm(TzpDocument* ADoc, const TBytes& AOriginal, const std::string& APassword,
                        const std::string& AFileName, TzpOpenProc AOpen);
  ~TzpInvoiceCaptureForm() override;
  const char* ClassName() const override { return "TzpInvoiceCaptureForm"; }

  // Test hooks.
  void TestSetField(TeiFieldKey AKey, const std::string& AValue);
  int32_t TestIssueCount(bool AErrorsOnly);
  std::string TestExport(TeiTarget ATarget, const std::string& AFileName);
  std::string TestLineText(int32_t AIndex);
  std::string TestStateText(TeiFieldKey AKey);
  void TestConfirm(bool AValue);

  std::unique_ptr<TzpDocument> FDoc;
  TBytes FOriginal;
  std::string FPassword;
  std::string FFileName;
  TzpPageView* FView = nullptr;
  std::unique_ptr<TeiExtractedInvoice> FExtract;
  std::unique_ptr<TeiDocumentLayout> FLayout;
  TzpOpenProc FOpen;
  TVertScrollBox* FScroll = nullptr;
  TSplitter* FSplitter = nullptr;  // between the field panel and the page
  std::array<TEdit*, kEiFieldKeyCount> FEdits{};
  std::array<TLabel*, kEiFieldKeyCount> FStates{};
  std::array<TRectangle*, kEiFieldKeyCount> FFrames{};
  TeiFieldKeys FReview;
  TComboBox* FTypeBox = nullptr;
  TComboBox* FVatBox = nullptr;
  TEdit* FVatReason = nullptr;
  TListBox* FLines = nullptr;
  TListBox* FAllowances = nullptr;
  TListBox* FIssues = nullptr;
  TComboBox* FTarget = nullptr;
  TCheckBox* FConfirm = nullptr;
  TLabel* FStatus = nullptr;
  TButton* FTakeSelection = nullptr;
  TButton* FOcrButton = nullptr;
  TeiFieldKey FFocusKey = fkDocumentType;
  bool FHasFocusKey = false;
  TeiFieldKey FPickKey = fkDocumentType;
  bool FPicking = false;
  TComboBox* FLineKeyBox = nullptr;
  int32_t FPickLine = -1;
  bool FPickingLine = false;
  bool FFilling = false;
  std::string FLastExport;
  // Per issue list entry: key ordinal + 1, the complement of a line index, or 0.
  std::vector<int32_t> FIssueNumbers;

  // Field panel.
  void FillControls();
  void RefreshStates();
  void FillIssues();
  TeiTarget Target() const;
  void FieldEnter(TeiFieldKey AKey);
  void FieldChange(TeiFieldKey AKey);
  void TypeChange();
  void PickFieldClick(TeiFieldKey AKey);
  void TakeSelectionClick();
  void ViewSelectionChange();
  void VatCategoryChange();
  void VatReasonChange();
  void IssuesChange();
  void TakeSelection(TeiFieldKey AKey);

  // Line items and allowances.
  void FillLines();
  void FillAllowances();
  void LinesChange();
  void NewLineClick();
  void EditLineClick();
  void DeleteLineClick();
  void MergeLineClick();
  void SplitLineClick();
  void LineUpClick();
  void LineDownClick();
  void PickLineValueClick();
  void NewAllowanceClick();
  void DeleteAllowanceClick();
  void TakeLineSelection(int32_t ALine, TeiLineKey AKey);
  bool EditLine(TeiExtractedLine& ALine, const std::string& ATitle);
  bool EditLineScripted(TeiExtractedLine& ALine, const std::string& ATitle);
  void SetLineValue(TeiExtractedLine& ALine, TeiLineKey AKey, const std::string& AText);

  // Tools of the top bar and the recognition report.
  void OcrClick();
  void LoadDraftClick();
  void SaveDraftClick();
  void SaveTemplateClick();
  void TemplatesClick();
  void ReportClick();
  void AdoptLayout(std::unique_ptr<TeiDocumentLayout> ALayout);
  // The report's subject, text and context; false with an empty attachment when the PDF is too big.
  bool ReportParts(std::string& ASubject, std::string& AText, std::string& AContext, std::string& AAttachName);
  // The path of the draft file proposed beside the PDF.
  std::string DraftFileProposal() const;
  void SaveDraftTo(const std::string& APath);
  void LoadDraftFrom(const std::string& APath);

  // Target, check, export and closing.
  void TargetChange();
  void ConfirmChange();
  void CheckClick();
  void ExportClick();
  void FormClose();
  // The fields whose issues name a rule the validation report names.
  std::vector<TeiFieldKey> RuleFields(const std::string& AReport) const;
  // Tells the rule errors with the fields to complete, frames them and focuses the first.
  void RefuseByRules(const std::string& AReport);

 private:
  void ShowSource(const TeiFieldSource& ASource);
  void AddHeading(const std::string& AText);
  void AddFieldRow(TeiFieldKey AKey);
  void AddListSection(const std::string& AText, TListBox* AList, float AHeight);
  TButton* AddButton(TControl* ARow, const std::string& ACaption, std::function<void()> AHandler, float AWidth);
  TControl* AddRow(float AHeight);
  void Unconfirm();
  // The plain decimal text of an amount typed in the draft's style; other text unchanged.
  std::string PlainAmount(const std::string& AText) const;
  bool SelectionText(std::string& AText, TeiFieldSource& ASource);
  void BuildWindow();
  void Recognize();
};

// Edits the values of one line of a capture draft beside the PDF; values can be taken from a
// selection in the PDF, which then remembers where they were found.
class TzpLineEditForm : public TForm {
 public:
  // Borrows document, draft and line; the line changes only in Apply.
  TzpLineEditForm(TzpDocument* ADoc, TeiExtractedInvoice* AExtract, TeiExtractedLine* ALine,
                  const std::string& ATitle);
  ~TzpLineEditForm() override;
  const char* ClassName() const override { return "TzpLineEditForm"; }
  void Apply();

  TzpDocument* FDoc = nullptr;
  TeiExtractedInvoice* FExtract = nullptr;
  TeiExtractedLine* FLine = nullptr;
  TzpPageView* FView = nullptr;
  std::array<TEdit*, kEiLineKeyCount> FEdits{};
  TComboBox* FUnitBox = nullptr;
  std::vector<std::string> FUnits;
  TLabel* FStatus = nullptr;
  TeiLineKey FPickKey = lkPosition;
  bool FPicking = false;
  std::array<TeiFieldSource, kEiLineKeyCount> FSources{};
  std::array<std::string, kEiLineKeyCount> FSourceTexts{};
  std::array<bool, kEiLineKeyCount> FPicked{};

  void PickClick(TeiLineKey AKey);
  void ViewSelectionChange();

 private:
  void BuildControls(const std::string& ATitle);
  void ShowLineSource();
  void SelectUnit(const std::string& AChoice);
};

// Opens the capture window for a PDF: modally (freed afterwards, nil returned) or shown without
// waiting (the caller frees it). The construction's exception passes to the caller.
TzpInvoiceCaptureForm* ZpShowInvoiceCapture(TzpDocument* ADoc, const TBytes& AOriginal, const std::string& APassword,
                                            TzpOpenProc AOpen, bool AModal);

// Captions of the document types and VAT categories offered, and each category's default
// exemption reason.
std::string ZpDocumentTypeCaption(const std::string& ACode);
std::string ZpVatCategoryCaption(const std::string& ACode);
std::string ZpDefaultExemptionReason(const std::string& ACode);
