// The print dialog of PDF documents: printer and job options on the left, a live preview of
// one printed sheet on the right; its choices become a print layout, a page list and the
// settings of a print job, and are remembered under "druck.*".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/print/zefPDFApp.Print.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "report/printing/zefReport.Printing.h"

class TzpDocument;
class TVertScrollBox;
class TComboBox;
class TSpinBox;
class TCheckBox;
class TRadioButton;
class TEdit;
class TButton;
class TSpeedButton;
class TLabel;
class TLayout;
class TRectangle;
class TPaintBox;

class TzpPrintForm : public TForm {
 public:
  using TDoneCallback = std::function<void(const std::string&)>;
  static TzpPrintForm* CreatePrint(TzpDocument* ADocument, int32_t ACurrentPage, TzpPrintArrange AArrange,
                                   TDoneCallback ADone);
  ~TzpPrintForm() override;
  const char* ClassName() const override { return "TzpPrintForm"; }

  TzpPrintLayout Layout() const;
  std::vector<int32_t> Pages() const;
  TzrPrintSettings Settings() const;
  void RefreshPreview();

  void TestSet(const std::string& AKey, const std::string& AValue);
  std::string TestInfo() const;
  bool TestPreviewOk() const;

  // For tests: the controls and state a user sees.
  TzpPrintArrange Arrange() const { return FArrange; }
  int32_t SheetCount() const { return FSheetCount; }
  int32_t Sheet() const { return FSheet; }
  TTimer* Timer() const { return FTimer; }
  TButton* PrintButton() const { return FPrintButton; }
  TSpeedButton* ModeButton(int32_t AIndex) const { return FModeButtons[static_cast<size_t>(AIndex)]; }
  TComboBox* PrinterBox() const { return FPrinter; }
  TComboBox* DuplexBox() const { return FDuplex; }
  TComboBox* TrayBox() const { return FTray; }
  TComboBox* OrientBox() const { return FOrient; }
  TComboBox* PaperBox() const { return FPaper; }
  TComboBox* PerSheetBox() const { return FPerSheet; }
  TSpinBox* CopiesBox() const { return FCopies; }
  TSpinBox* OverlapBox() const { return FOverlap; }
  TEdit* RangeEdit() const { return FRangeEdit; }
  const TBitmap* PreviewBitmap() const { return FPreviewBitmap.get(); }
  TRectangle* SheetFrame() const { return FPaperBox; }
  // Presses "Drucken" / "Abbrechen" as the user would.
  void PrintClick();
  void CancelClick();
  void SelectPrinter(int32_t AIndex);
  void SetArrangement(TzpPrintArrange AArrange);
  void NextSheet();
  void PriorSheet();

 private:
  TzpPrintForm();
  void BuildControls();
  void ApplyStoredSettings();
  void StoreSettings();
  void UpdateEnabled();
  void Changed(TControl* ASender);
  void PrinterChanged();
  void FitFrame();
  void CloseWithoutPrint();
  int32_t SizingIndex() const;
  void SetSizingIndex(int32_t AIndex);
  int32_t RangeIndex() const;
  void SetRangeIndex(int32_t AIndex);
  void CheckOnly(const std::vector<TRadioButton*>& AGroup, TRadioButton* AOn);
  // Rows of the settings column.
  TLayout* Row(float AHeight);
  void Section(const std::string& ACaption, TControl* AParent = nullptr);
  TComboBox* ComboRow(const std::string& ACaption, const std::vector<std::string>& AItems, TControl* AParent = nullptr);
  TSpinBox* SpinRow(const std::string& ACaption, double AMin, double AMax, double AValue, TControl* AParent = nullptr);
  TCheckBox* CheckRow(const std::string& ACaption, bool AOn, TControl* AParent = nullptr);
  TRadioButton* RadioRow(const std::string& ACaption, TControl* AParent = nullptr);
  TLayout* AddRow(float AHeight, TControl* AParent);
  // A row with its caption at the left; the control goes at 150.
  TLayout* CaptionRow(const std::string& ACaption, TControl* AParent);

  TzpDocument* FDoc = nullptr;
  int32_t FCurrent = 0;
  TDoneCallback FOnDone;
  bool FDone = false;
  std::vector<TzrPrinterInfo> FPrinters;
  bool FBuilding = false;
  int32_t FSheet = 0;
  int32_t FSheetCount = 0;
  bool FPreviewOk = false;
  TTimer* FTimer = nullptr;
  TVertScrollBox* FLeft = nullptr;
  TComboBox *FPrinter = nullptr, *FDuplex = nullptr, *FTray = nullptr, *FSubset = nullptr, *FPerSheet = nullptr,
            *FOrder = nullptr, *FBookSides = nullptr, *FBind = nullptr, *FOrient = nullptr, *FPaper = nullptr,
            *FContent = nullptr;
  TSpinBox *FCopies = nullptr, *FScale = nullptr, *FPosterScale = nullptr, *FOverlap = nullptr, *FCols = nullptr,
           *FRows = nullptr;
  TCheckBox *FCollate = nullptr, *FGray = nullptr, *FReverse = nullptr, *FCutMarks = nullptr, *FLabels = nullptr,
            *FLargeOnly = nullptr, *FFrames = nullptr;
  TRadioButton *FRangeAll = nullptr, *FRangeCur = nullptr, *FRangePages = nullptr;
  TRadioButton *FFit = nullptr, *FActual = nullptr, *FShrink = nullptr, *FCustom = nullptr;
  TEdit* FRangeEdit = nullptr;
  std::array<TSpeedButton*, 4> FModeButtons{};
  std::array<TLayout*, 4> FModePanels{};
  TzpPrintArrange FArrange = paNormal;
  TRectangle* FPaperBox = nullptr;
  TPaintBox* FPreview = nullptr;
  std::unique_ptr<TBitmap> FPreviewBitmap;
  TLabel* FInfo = nullptr;
  TLabel* FSheetLabel = nullptr;
  TButton* FPrintButton = nullptr;
  TLayout* FArea = nullptr;
  TLayout* FRowParent = nullptr;
};

void ZpShowPrintDialog(TzpDocument* ADocument, int32_t ACurrentPage, TzpPrintForm::TDoneCallback ADone,
                       bool AKeepArrangement, TzpPrintArrange AArrange);
TzpPrintForm* ZpPrintDialog();
std::vector<std::string> ZpPrintPaperNames();
void ZpPrintPaperSize(int32_t AIndex, double& AWidth, double& AHeight);

namespace zef::app::detail {
// Tests: sheets planned for print jobs so far (each job plans on a private copy of the PDF).
int32_t PrintJobsPlanned();
// Tests: runs on the job's worker thread just before the sheets are planned (nullptr: none).
void SetBeforePlanHook(std::function<void()> AHook);
}  // namespace zef::app::detail
