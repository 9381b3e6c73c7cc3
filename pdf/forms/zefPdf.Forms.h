// Interactive forms (AcroForm): the flat list of terminal fields with their inherited
// attributes and widgets, and the filler that writes values with generated appearances
// and flattens a form into its pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Types.h"

class TpdfDict;
class TpdfDocument;
class TpdfObject;
class TpdfWriterFont;
class TpdfWriterFonts;

enum TpdfFieldType : uint8_t { ftText = 0, ftCheckBox, ftRadio, ftPushButton, ftCombo, ftList, ftSignature, ftUnknown };

// Field flags (bit n of the PDF standard is 1 << (n - 1)).
constexpr int32_t kPdfFfReadOnly = 1;
constexpr int32_t kPdfFfRequired = 2;
constexpr int32_t kPdfFfMultiline = 4096;
constexpr int32_t kPdfFfPassword = 8192;
constexpr int32_t kPdfFfNoToggleToOff = 16384;
constexpr int32_t kPdfFfRadio = 32768;
constexpr int32_t kPdfFfPushbutton = 65536;
constexpr int32_t kPdfFfCombo = 131072;
constexpr int32_t kPdfFfEdit = 262144;
constexpr int32_t kPdfFfComb = 16777216;

// One widget annotation of a field.
struct TpdfWidget {
  TpdfDict* Dict = nullptr;  // owned by the document
  int32_t Num = -1;          // -1 when the entry leading to it is a direct object
  int32_t PageIndex = -1;    // -1 when no page lists it
  TpdfRect Rect;             // all zero when missing
  std::string OnState;
};

// One terminal field as read; the dictionaries stay owned by the document.
struct TpdfField {
  std::string FullName;
  std::string PartialName;
  TpdfFieldType FieldType = ftUnknown;
  std::string Value;
  std::string DefaultValue;
  std::vector<std::string> Options;
  std::vector<std::string> ExportValues;
  int32_t Flags = 0;
  int32_t MaxLen = 0;
  int32_t Alignment = 0;
  std::string DA;
  std::vector<TpdfWidget> Widgets;
  TpdfDict* Dict = nullptr;

  bool ReadOnly() const { return (Flags & kPdfFfReadOnly) != 0; }
  bool Required() const { return (Flags & kPdfFfRequired) != 0; }
  bool Multiline() const { return (Flags & kPdfFfMultiline) != 0; }
  bool Password() const { return (Flags & kPdfFfPassword) != 0; }
  bool Checked() const { return !Value.empty() && Value != "Off"; }
};

// Every terminal field in tree order; empty without AcroForm or Fields. Skips what it
// cannot use; only errors of loading objects propagate.
std::vector<TpdfField> PdfReadFields(TpdfDocument* ADocument);
// True when the AcroForm's Fields array has at least one entry.
bool PdfHasFormFields(TpdfDocument* ADocument);
// The size in points the field's value is drawn at in a widget AHeight points tall: the size of
// its default appearance, or for the automatic size 0 the one-line size its appearance starts from.
double PdfFieldTextSize(const TpdfField& AField, double AHeight);

// Writes field values with newly built appearances, and flattens forms.
// Protocol: set operations, at most one Flatten, Finish, then free. From its third store
// on, the filler looks fields up in an index of the field tree read once, so a run over
// many fields stays linear; code that changes the tree or the flags meanwhile calls
// FieldsChanged.
class TpdfFormFiller {
 public:
  // ADocument (and AFonts, when given) outlive the filler; with AFonts nil the filler
  // makes and owns its own collection.
  TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts);
  virtual ~TpdfFormFiller();
  TpdfFormFiller(const TpdfFormFiller&) = delete;
  TpdfFormFiller& operator=(const TpdfFormFiller&) = delete;

  // Each raises EpdfError "Formularfeld "%s" gibt es nicht." for an unknown name, and its
  // type error, before anything changes.
  void SetText(const std::string& AName, const std::string& AValue);
  void SetTextDisplay(const std::string& AName, const std::string& AValue, const std::string& ADisplay);
  void SetChecked(const std::string& AName, bool AChecked);
  void SetRadio(const std::string& AName, const std::string& AExportValue);
  void SetChoice(const std::string& AName, const std::string& AValue);
  // Paints every visible widget into its page and removes widgets and the AcroForm.
  void Flatten();
  // Writes the font subsets the appearances use; required before saving.
  void Finish();
  // Fields were added, removed, renamed or given other flags: the index is read again.
  void FieldsChanged();
  // The record of a field the caller has just written, as the tree read would give it: a
  // store to exactly its full name uses it and reads nothing. The caller makes sure no
  // earlier field has that name.
  void UseField(TpdfField AField);

 private:
  struct TFieldIndex;
  const TpdfField& Lookup(const std::vector<TpdfField>& AFields, const std::string& AName) const;
  // The field a store writes: from a read of that one name for the first two stores, from
  // the index afterwards. AScratch holds the record of the single read.
  TpdfField& Field(const std::string& AName, std::vector<TpdfField>& AScratch);
  TpdfWriterFont* Font();
  void BuildTextAppearance(const TpdfField& AField, const TpdfWidget& AWidget, const std::string& AText);
  void EnsureCheckBoxAppearances(const TpdfWidget& AWidget, const std::string& AState);
  void StoreText(const std::string& AName, const std::string& AValue, const std::string* ADisplay, bool ATypeCheck);
  void DropNeedAppearances();

  TpdfDocument* FDocument;  // the caller's document; outlives the filler
  TpdfWriterFonts* FFonts;  // owned when FOwnsFonts
  bool FOwnsFonts;
  TpdfWriterFont* FFont = nullptr;  // owned by FFonts
  std::unique_ptr<TFieldIndex> FIndex;
  std::vector<TpdfField> FKnown;  // from UseField
  int32_t FLookups = 0;
};

namespace zef::pdf::detail {
// The fields whose full name equals AName when ASCII letters are compared without regard
// to case, as PdfReadFields reads them, in tree order; a look-up by name reads only these.
std::vector<TpdfField> PdfReadFieldsNamed(TpdfDocument* ADocument, std::string_view AName);
// The look-up of the filler: the exact full name first, then the first name equal when
// ASCII letters are compared without regard to case; -1 when none.
int32_t PdfFindFieldIndex(const std::vector<TpdfField>& AFields, std::string_view AName);
// The value-text rule of V, DV, DA and Opt items.
std::string PdfFieldValueText(TpdfDocument* ADocument, TpdfObject* AValue);
// After a store into the field's own dictionary: its value and its widgets' on-states
// read again, without reading the tree.
void PdfRefreshFieldValue(TpdfDocument* ADocument, TpdfField& AField);
// The record of a field without named ancestors that the caller has just written, read from
// AEntry (its entry in Fields) alone, with every widget on page APageIndex.
TpdfField PdfReadNewField(TpdfDocument* ADocument, TpdfObject* AEntry, int32_t APageIndex);
// The record of a widget just written to page APageIndex.
TpdfWidget PdfReadNewWidget(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t APageIndex);
}  // namespace zef::pdf::detail
