// Field design: creating AcroForm fields with their widgets, first appearances, number
// formats, simple calculations and button actions; changing, renaming and deleting them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/zefPdf.Forms.h"
#include "pdf/zefPdf.Types.h"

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

namespace zef::pdf::detail {
// The AFSimple_Calculate script of a description; empty without calculation.
std::string PdfCalculationScript(const TpdfNewField& AField);
}  // namespace zef::pdf::detail
