// The window's form commands over the form operations: detecting, deleting and editing
// fields, their tab order, and form data exchanged as XFDF or FDF.
#include <algorithm>
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace fs = std::filesystem;

namespace {

// The field to delete or edit; false when the document has none or the user cancelled.
bool ChooseField(TzpDocument& ADoc, const std::string& ATitle, std::string& AName) {
  // AName is written only when the user confirms, so the callers may use it only after a true
  // result.
  const std::vector<std::string> names = ZpFormFieldNames(ADoc);
  if (names.empty()) {
    ZpInfo(ZpTr("Das Dokument enthält keine Formularfelder."));
    return false;
  }
  std::vector<TzpField> f{TzpField::Choice(ZpTr("Feld"), names, names.front())};
  if (!ZpAsk(ATitle, f)) return false;
  AName = f[0].Value;
  return true;
}

// The answer comes back as the translated caption, not as a bool. EditField therefore compares it
// with ZpTr("Ja"), which has to stay the same text as the second choice here.
TzpField YesNoField(const std::string& ACaption, bool AYes) {
  const std::vector<std::string> c{ZpTr("Nein"), ZpTr("Ja")};
  return TzpField::Choice(ACaption, c, c[AYes ? 1 : 0]);
}

// Reads the field's present state, offers it for editing and writes the result back in one call.
// Until the dialog is confirmed the document is only read.
void EditField(TzpDocument& ADoc, const std::string& AName) {
  TpdfDocument* pdf = ADoc.Pdf();
  // Page 0 and the empty rectangle are placeholders, since the dialog offers neither page nor
  // position. The type is replaced below by that of the field found.
  TpdfNewField desc = TpdfNewField::Create(ftText, AName, 0, TpdfRect());
  std::string tooltip;
  int64_t flags = 0;
  // The first field with this full name supplies the values. If none matches, the dialog starts
  // with an empty tooltip and both flags off.
  for (const TpdfField& fld : PdfReadFields(pdf)) {
    if (fld.FullName != AName) continue;
    desc.FieldType = fld.FieldType;
    // The cast gives null when the entry is absent or of another type, and the defaults declared
    // above then stay in force.
    if (auto* s = dynamic_cast<TpdfString*>(pdf->DictGet(fld.Dict, "TU"))) tooltip = s->AsText();
    if (auto* n = dynamic_cast<TpdfNumber*>(pdf->DictGet(fld.Dict, "Ff"))) {
      // NaN fails both comparisons below as well and so ends as 0, never reaching the cast.
      const double v = n->Value();
      // A hostile /Ff beyond 64 bits counts as no flags rather than an undefined conversion.
      flags = v > -9.2e18 && v < 9.2e18 ? static_cast<int64_t>(v) : 0;
    }
    break;
  }
  // In the PDF field flags bit value 1 means read-only and 2 means required. Flags of 4098, which
  // is 4096 + 2, preset "Pflichtfeld" to yes and "Schreibgeschützt" to no.
  std::vector<TzpField> f{TzpField::Text(ZpTr("Feldname"), AName), TzpField::Text(ZpTr("QuickInfo"), tooltip),
                          YesNoField(ZpTr("Pflichtfeld"), (flags & 2) != 0),
                          YesNoField(ZpTr("Schreibgeschützt"), (flags & 1) != 0)};
  if (!ZpAsk(ZpTr("Feld bearbeiten"), f)) return;
  desc.Name = Trim(f[0].Value);
  desc.Tooltip = f[1].Value;
  desc.Required = f[2].Value == ZpTr("Ja");
  desc.ReadOnly = f[3].Value == ZpTr("Ja");
  // The old name identifies the field, while desc.Name carries the possibly changed one; passing
  // the new name for both would lose the field on renaming.
  ZpUpdateFormField(ADoc, AName, desc);
}

}  // namespace

// Runs one form command by its name. A name that matches no branch does nothing, and cancelling
// any of the dialogs leaves the document unchanged.
void TzpMainForm::CmdForm(const std::string& AName) {
  TzpDocument& d = *CurrentDocument();
  if (!d.Pdf()) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  const std::string source = fs::path(d.FileName()).filename().string();
  std::string name;
  if (AName == "detect") {
    ZpInfo(ZpTrFmt("%d Formularfelder erkannt und angelegt.", {ZpDetectFormFields(d)}));
  } else if (AName == "delete") {
    if (ChooseField(d, ZpTr("Feld löschen"), name)) ZpDeleteFormField(d, name);
  } else if (AName == "edit") {
    if (ChooseField(d, ZpTr("Feld bearbeiten"), name)) EditField(d, name);
  } else if (AName == "taborder") {
    const std::vector<std::string> c{ZpTr("Zeilen"), ZpTr("Spalten"), ZpTr("Dokumentstruktur")};
    std::vector<TzpField> f{TzpField::Choice(ZpTr("Reihenfolge"), c, c[0])};
    if (!ZpAsk(ZpTr("Tab-Reihenfolge"), f)) return;
    // The position in the list is cast to TpdfTabOrder, so the captions have to follow the order
    // of that enumeration. An unlisted answer counts as 0, by rows.
    const auto it = std::find(c.begin(), c.end(), f[0].Value);
    ZpSetFormTabOrder(d, static_cast<TpdfTabOrder>(it == c.end() ? 0 : it - c.begin()));
  } else if (AName == "export") {
    std::string path;
    if (!ZpSaveFile(ZpTr("Formulardaten exportieren"),
                    ZpTr("XFDF-Dateien") + " (*.xfdf)|*.xfdf|" + ZpTr("FDF-Dateien") + " (*.fdf)|*.fdf",
                    fs::path(source).replace_extension(".xfdf").string(), path))
      return;
    // The extension of the chosen path decides the format, not the filter picked in the dialog.
    // "daten.FDF" is written as FDF; any other extension, or none, gives XFDF.
    const bool fdf = LowerCase(fs::path(path).extension().string()) == ".fdf";
    WriteAllBytes(path, ZpExportFormData(d, fdf ? fdFdf : fdXfdf, source));
  } else if (AName == "import") {
    std::string file;
    if (!ZpOpenFile(ZpTr("Formulardaten importieren"), ZpTr("Formulardaten") + " (*.xfdf;*.fdf)|*.xfdf;*.fdf", file))
      return;
    ZpInfo(ZpTrFmt("%d Felder übernommen.", {ZpImportFormData(d, ReadAllBytes(file))}));
  }
}
