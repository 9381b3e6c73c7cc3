// The print dialog of rendered reports: printer, trays of the first and the following sheets,
// duplex, copies, page range and grey levels, handed back as print settings when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "report/printing/zefReport.Printing.h"
#include "ui/dock/model/zefDockManager.Palette.h"

// The header only holds pointers to these controls, so declarations are enough; code that uses
// them needs their own headers.
class TLayout;
class TLabel;
class TComboBox;
class TSpinBox;
class TCheckBox;
class TRadioButton;
class TButton;
class TRectangle;

class TzrPrintDialogForm : public TForm {
 public:
  using TDoneCallback = std::function<void(bool AAccepted, const TzrPrintSettings& ASettings, bool AStoreDefaults)>;
  // Raises EzrPrintError without a registered backend; the dialog is shown and returned.
  static TzrPrintDialogForm* Execute(const TzrPrintSettings& ASettings, int32_t APageCount, TDoneCallback AOnDone);
  // Sets the colours for dialogs created later.
  static void SetPalette(const TzefDockPalette& APalette);

  explicit TzrPrintDialogForm(TComponent* AOwner);
  const char* ClassName() const override { return "TzrPrintDialogForm"; }
  void ApplyPalette(const TzefDockPalette& APalette);
  // Needs a backend that is set, because the printers are read from it at once.
  void Setup(const TzrPrintBackendRef& ABackend, const TzrPrintSettings& ASettings, int32_t APageCount);
  TzrPrintSettings Settings() const;
  bool SelectSource(bool AFirst, const std::string& AName);

  void btnOkClick();
  void btnCancelClick();
  void cbPrinterChange();
  void RangeChange();

  // The controls, for tests and callers that script the dialog.
  TComboBox* cbPrinter = nullptr;
  TComboBox* cbSourceFirst = nullptr;
  TComboBox* cbSourceOther = nullptr;
  TComboBox* cbDuplex = nullptr;
  TSpinBox* sbCopies = nullptr;
  TCheckBox* chkCollate = nullptr;
  TRadioButton* rbAll = nullptr;
  TRadioButton* rbPages = nullptr;
  TSpinBox* sbFrom = nullptr;
  TSpinBox* sbTo = nullptr;
  TCheckBox* chkMonochrome = nullptr;
  TCheckBox* chkStoreDefaults = nullptr;
  TLabel* lblInfo = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;
  TRectangle* Root = nullptr;
  TRectangle* Header = nullptr;
  // The coloured section bands, in order from top to bottom.
  const std::vector<TRectangle*>& Sections() const { return FSections; }

 private:
  void BuildLayout();
  void AddSection(const std::string& ACaption, float& AY);
  void PlaceRow(TLabel* ALabel, TControl* AControl, float AY);
  void LoadPrinters();
  void PrinterChanged();
  std::vector<std::string> FillSources(TComboBox* ABox, const std::string& AWanted, const std::string& AFirst);
  std::string SelectedSource(const TComboBox* ABox, const std::vector<std::string>& AValues) const;
  void FormClose();

  TLayout* Content = nullptr;
  TLayout* ButtonBar = nullptr;
  std::vector<TLabel*> FLabels;
  TzrPrintBackendRef FBackend;
  // Row i of cbPrinter is element i of this list.
  std::vector<TzrPrinterInfo> FPrinters;
  // Capabilities of the selected printer, replaced at each printer change.
  TzrPrinterInfo FInfo;
  // Tray names behind the rows of the two tray boxes. They have to be replaced together with the
  // rows, or a selection would return the wrong tray.
  std::vector<std::string> FFirstValues, FOtherValues;
  // The wanted settings, including choices the current printer cannot show. Updated from the
  // controls just before another printer's data is loaded.
  TzrPrintSettings FInitial;
  // Starts as false, so closing the window without a button counts as a cancel.
  bool FAccepted = false;
  TDoneCallback FOnDone;
  TRectangle* FHeaderLine = nullptr;
  TRectangle* FButtonLine = nullptr;
  TLabel* FTitle = nullptr;
  std::vector<TRectangle*> FSections;
  // True while LoadPrinters fills the printer box, which keeps its change handler quiet.
  bool FLoading = false;
};
