// Form operations: filling, designing, detecting, ordering, exchanging and flattening the
// AcroForm fields of the open document.
#include <set>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.Detect.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/script/zefPdf.FormScript.h"

// Edits the form fields of an open document: each changing operation opens a TzpChange before it
// calls the engine, while listing names and exporting only read. Setting a value takes one of two
// paths by field type, a filler for check boxes, radios and choices, the scripted setter for the
// rest. ZpFormMessage holds the last message a script gave with an accepted value; nothing here
// clears it.
std::string ZpFormMessage;

using zef::app::detail::PdfOf;

void ZpSetField(TzpDocument& ADoc, const std::string& AName, const std::string& AValue, bool AToggle) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TpdfFieldType type = ftUnknown;
  bool checked = false;
  bool found = false;
  for (const TpdfField& f : PdfReadFields(pdf))
    if (f.FullName == AName) {
      // Copied out because the field list lives only as long as the loop; of fields with equal
      // names the first counts.
      type = f.FieldType;
      checked = f.Checked();
      found = true;
      break;
    }
  // An unknown name raises before the change is opened.
  if (!found) throw Exception(ZpTrFmt("Formularfeld \"%s\" nicht gefunden.", {AName}));

  TzpChange change(ADoc);
  {
    TpdfFormFiller filler(pdf, nullptr);
    switch (type) {
      case ftCheckBox:
        // A toggle ignores AValue and inverts the state read above; otherwise "true" in any case
        // or "1" checks the box, and other text, even empty, unchecks it.
        filler.SetChecked(AName, AToggle ? !checked : (SameText(AValue, "true") || AValue == "1"));
        break;
      case ftRadio:
        filler.SetRadio(AName, AValue);
        break;
      case ftCombo:
      case ftList:
        filler.SetChoice(AName, AValue);
        break;
      default:
        break;
    }
    // The script host writes its own appearances, so the filler's fonts go in first, and
    // once: a second Finish would write its subsets twice.
    filler.Finish();
  }
  if (type != ftCheckBox && type != ftRadio && type != ftCombo && type != ftList) {
    std::string message;
    // A refusal raises with the script's own message, or a general one when it gave none.
    if (!PdfSetFieldValueScripted(pdf, AName, AValue, message))
      throw Exception(message.empty() ? ZpTr("Der Wert wurde vom Formular abgelehnt.") : message);
    if (!message.empty()) ZpFormMessage = message;
  }
  // Runs for every type but text, including other types that went through the scripted setter.
  if (type != ftText) PdfRunFormCalculations(pdf);
}

void ZpAddFormField(TzpDocument& ADoc, const TpdfNewField& AField) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  // Trimmed only for this test; the name is passed on as given, outer spaces included.
  if (Trim(AField.Name).empty()) throw Exception(ZpTr("Bitte einen Feldnamen angeben."));
  TzpChange change(ADoc);
  PdfAddField(pdf, AField);
}

void ZpDeleteFormField(TzpDocument& ADoc, const std::string& AName) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  PdfDeleteField(pdf, AName);
}

void ZpUpdateFormField(TzpDocument& ADoc, const std::string& ACurrentName, const TpdfNewField& AField) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  TpdfNewField field = AField;
  // The rename comes first because the update finds the field by its new name: "a" to "b" renames,
  // then updates "b". An empty name keeps the current one.
  if (!field.Name.empty() && field.Name != ACurrentName) PdfRenameField(pdf, ACurrentName, field.Name);
  else field.Name = ACurrentName;
  PdfUpdateField(pdf, field);
}

std::vector<std::string> ZpFormFieldNames(TzpDocument& ADoc) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const TpdfField& f : PdfReadFields(&PdfOf(ADoc)))
    if (seen.insert(f.FullName).second) names.push_back(f.FullName);
  return names;
}

int32_t ZpDetectFormFields(TzpDocument& ADoc) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  int32_t created = 0;
  // Detection only reads, so the adder's names stay true from page to page.
  TpdfFieldAdder adder(pdf);
  for (int32_t page = 0; page < pdf->PageCount(); ++page)
    for (const TpdfNewField& field : PdfDetectFields(pdf, page)) {
      adder.Add(field);
      ++created;
    }
  return created;
}

void ZpSetFormTabOrder(TzpDocument& ADoc, TpdfTabOrder AOrder) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  PdfSetTabOrder(pdf, AOrder);
}

TBytes ZpExportFormData(TzpDocument& ADoc, TpdfFormDataFormat AFormat, const std::string& ASourceFile) {
  return PdfExportFormData(&PdfOf(ADoc), AFormat, ASourceFile);
}

int32_t ZpImportFormData(TzpDocument& ADoc, const TBytes& AData) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  const int32_t filled = PdfImportFormData(pdf, AData);
  // Runs once all imported values are in, so calculated fields see the whole set; the returned
  // count was taken before.
  PdfRunFormCalculations(pdf);
  return filled;
}

void ZpFlattenForm(TzpDocument& ADoc) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  TpdfFormFiller filler(pdf, nullptr);
  filler.Flatten();
  filler.Finish();
}
