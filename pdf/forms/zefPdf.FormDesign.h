// Field design: creating AcroForm fields with their widgets, first appearances, number
// formats, simple calculations and button actions; changing, renaming and deleting them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDict;
class TpdfDocument;

enum TpdfFieldCalc : uint8_t { fcNone = 0, fcSum, fcProduct, fcAverage, fcMin, fcMax };
enum TpdfFieldButton : uint8_t { fbNone = 0, fbReset, fbPrint };

// The description of a field to create or change.
struct TpdfNewField {
  std::string Name;
  TpdfFieldType FieldType = ftText;
  int32_t PageIndex = 0;
  TpdfRect Rect;
  std::string Tooltip;
  bool Required = false;
  bool ReadOnly = false;
  bool Multiline = false;
  bool Password = false;
  bool Editable = false;
  int32_t MaxLen = 0;
  bool Comb = false;
  bool Borderless = false;
  std::string Value;
  std::vector<std::string> Options;
  std::string ExportValue;
  double FontSize = 0;
  int32_t Alignment = 0;
  TpdfFieldCalc Calc = fcNone;
  std::vector<std::string> CalcFields;
  int32_t Decimals = -1;
  std::string Currency;
  std::string Caption;
  TpdfFieldButton Button = fbNone;

  static TpdfNewField Create(TpdfFieldType AType, const std::string& AName, int32_t APageIndex, const TpdfRect& ARect);
};

// Creates the field and its widget; returns the widget's object number. Raises EpdfError
// for an empty name, a name with ".", a taken name and a bad page.
int32_t PdfAddField(TpdfDocument* ADocument, const TpdfNewField& AField);
// Adds fields one after another exactly as PdfAddField does, but reads the form's fields
// once instead of once per field: for loops that add many. Nothing else may change the
// fields of the document while it is in use.
class TpdfFieldAdder {
 public:
  explicit TpdfFieldAdder(TpdfDocument* ADocument);
  ~TpdfFieldAdder();
  TpdfFieldAdder(const TpdfFieldAdder&) = delete;
  TpdfFieldAdder& operator=(const TpdfFieldAdder&) = delete;
  int32_t Add(const TpdfNewField& AField);

 private:
  struct TNames;
  TpdfDocument* FDocument;  // the caller's; outlives the adder
  std::unique_ptr<TNames> FNames;
};
// Takes the field off its pages and out of Fields, CO and its parent's Kids.
void PdfDeleteField(TpdfDocument* ADocument, const std::string& AName);
// Gives the field the new partial name; its parent's prefix stays.
void PdfRenameField(TpdfDocument* ADocument, const std::string& AOldName, const std::string& ANewName);
// Rewrites tool tip, read-only and required flags, font size and actions.
void PdfUpdateField(TpdfDocument* ADocument, const TpdfNewField& AField);
// The AcroForm dictionary, created and completed (Fields, DA, DR with Helv) as needed.
TpdfDict* PdfEnsureAcroForm(TpdfDocument* ADocument);
// The dictionary of the first field with exactly that full name; nullptr when none.
TpdfDict* PdfFindFieldDict(TpdfDocument* ADocument, const std::string& AName);

// ---- Calculations ----

// Recalculates every calculated field once in CO order through the form script host;
// when the host fails, the built-in evaluator of PdfRunSimpleCalculations takes over.
// The number of calculated fields whose value changed.
int32_t PdfRunFormCalculations(TpdfDocument* ADocument);
// The form script host's calculation pass (the number of changed values). The script library
// registers it, so that forms need not link scripts; without one the built-in evaluator runs.
using TpdfFormCalculationHost = int32_t (*)(TpdfDocument* ADocument);
void PdfSetFormCalculationHost(TpdfFormCalculationHost AHost);
// The evaluator of the AFSimple_Calculate scripts field design writes; the number of CO
// entries whose value changed. Raises the filler's errors with the values written so far.
int32_t PdfRunSimpleCalculations(TpdfDocument* ADocument);
// A number written with either separator convention ("1,234.56", "1.234,56", "12 EUR");
// false when nothing readable is left.
bool PdfParseFormNumber(const std::string& AText, double& AValue);
// "#,##0" with ADecimals places in the German convention, and " " + ACurrency.
std::string PdfFormatFormNumber(int32_t ADecimals, const std::string& ACurrency, double AValue);
// The JavaScript of the field's additional action AKey; a stream is read as UTF-8.
std::string PdfFieldActionScript(TpdfDocument* ADocument, TpdfDict* AFieldDict, const std::string& AKey);

// ---- Tab order and form data ----

enum TpdfTabOrder : uint8_t { toRows = 0, toColumns, toStructure };
enum TpdfFormDataFormat : uint8_t { fdXfdf = 0, fdFdf };

// Tabs R, C or S on every page with annotations; rows and columns also sort Annots.
void PdfSetTabOrder(TpdfDocument* ADocument, TpdfTabOrder AOrder);
// Every field value but push buttons' and signatures' as XFDF or FDF (UTF-8);
// ASourceFile, when given, is named in XFDF.
TBytes PdfExportFormData(TpdfDocument* ADocument, TpdfFormDataFormat AFormat, const std::string& ASourceFile);
// Fills the fields named in FDF or XFDF data, runs the calculations and returns how many
// fields were set. Errors of the FDF reader come before any change; an error of the
// filler ends the import with the fields set so far.
int32_t PdfImportFormData(TpdfDocument* ADocument, const TBytes& AData);

namespace zef::pdf::detail {
// The AFSimple_Calculate script of a description; empty without calculation.
std::string PdfCalculationScript(const TpdfNewField& AField);
// PdfRunFormCalculations with another host run (the real one creates a TpdfFormScript
// and calculates); an exception of ARunHost switches to the built-in evaluator.
int32_t PdfRunFormCalculationsWith(TpdfDocument* ADocument, int32_t (*ARunHost)(TpdfDocument*));
// PdfParseFormNumber for a field whose format groups with "." and separates decimals
// with "," (AGerman): then "." is always grouping.
bool PdfParseFormNumberAs(const std::string& AText, bool AGerman, double& AValue);
// The rows or columns order of rectangles: a permutation of their indexes.
std::vector<size_t> PdfTabOrderPermutation(const std::vector<TpdfRect>& ARects, TpdfTabOrder AOrder);
}  // namespace zef::pdf::detail
