// Saving, the save question before a tab closes, and the frame of reworking commands that
// decides whether they work on the open document or on a copy next to it.
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

namespace fs = std::filesystem;

namespace {
// Text still being typed is committed first, then a target path is settled and the document is
// written either incrementally or in full. AskSave hands over to SaveDocument, whose false result
// means that the user backed out. RunConversion fills a copy from the bytes of the open document,
// puts it in a tab and leaves the written path in FLastConversionFile for ConversionSavedNote;
// FinishConversion writes such a copy once more. SavePdfACopy works on a separate TpdfDocument
// instead, so it adds no tab and no recent entry.
std::string FolderOf(const std::string& AFile) {
  const fs::path parent = fs::path(AFile).parent_path();
  return parent.empty() ? std::string() : parent.string() + "/";
}
}  // namespace

// The proposal depends on where the document came from. With the suffix untranslated, an open PDF
// "docs/Plan.pdf" gives "docs/Plan_Kopie.pdf", so accepting it does not hit the source. A named
// document of another kind keeps folder and stem and gets the ending .pdf, and one without a file
// name falls back to its title.
std::string TzpMainForm::SaveProposal(const TzpDocument& ADocument) {
  const std::string& name = ADocument.FileName();
  if (ADocument.Kind() == dkPdf && !name.empty())
    return FolderOf(name) + fs::path(name).stem().string() + "_" + ZpTr("Kopie") + ".pdf";
  if (!name.empty()) return fs::path(name).replace_extension(".pdf").string();
  return fs::path(ADocument.Title()).replace_extension(".pdf").string();
}

void TzpMainForm::CommitFieldEdits() {
  // Text typed in place counts as well, before a save or any command.
  for (const auto& t : FTabs)
    if (t->View) t->View->CommitFieldEdit(true), t->View->EndTextEdit(true);
  if (TzpPageView* split = SplitView()) split->CommitFieldEdit(true), split->EndTextEdit(true);
}

// Returns false when a dialog is cancelled, and then nothing has been written. LIncremental stays
// false for each path chosen in the file dialog, so a new file is written in full; appending is
// kept for the document's own file.
bool TzpMainForm::SaveDocument(TzpDocTab* ATab, bool ASaveAs) {
  CommitFieldEdits();
  TzpDocument& d = *ATab->Doc;
  std::string LName = d.FileName();
  // The file name of an invoice XML is that of its source, so a plain save would write over the
  // XML. Forcing the dialog leads to the .pdf name from SaveProposal.
  if (d.Kind() == dkInvoiceXml) ASaveAs = true;
  bool LIncremental = false;
  if (ASaveAs || LName.empty()) {
    if (!zef::app::detail::MainSaveFile(SaveProposal(d), LName)) return false;
  } else if (d.FileChangedOnDisk()) {
    // Another program (or window) wrote the file since it was read: this copy would replace
    // what it wrote without a word.
    switch (ZpChooseOfThree(ZpTrFmt("„%s“ wurde seit dem Öffnen von einem anderen Programm geändert. Beim "
                                    "Überschreiben gehen diese Änderungen verloren.",
                                    {fs::path(LName).filename().string()}),
                            ZpTrMark("Als Kopie speichern …"), ZpTrMark("Überschreiben"), ZpTrMark("Abbrechen"))) {
      case 0:
        if (!zef::app::detail::MainSaveFile(SaveProposal(d), LName)) return false;
        break;
      case 1:
        LIncremental = !(d.Pdf() && d.Pdf()->IsEncrypted());
        break;
      default:
        return false;
    }
  } else {
    // An encrypted document is rewritten in full even under its own name. A document without a
    // Pdf() object passes this test and counts as unencrypted.
    LIncremental = !(d.Pdf() && d.Pdf()->IsEncrypted());
  }
  ZpBusy(ZpTr("Speichern"), [&] { d.SaveTo(LName, LIncremental); });
  ZpSettings().AddRecent(LName);
  ZpSettings().Save();
  SetRecent();
  return true;
}

bool TzpMainForm::AskSave(TzpDocTab* ATab) {
  // This has to come before Modified() is read, or text still open in a field would not count as a
  // change and could be lost without a question.
  CommitFieldEdits();
  if (!ATab->Doc->Modified()) return true;
  switch (zef::app::detail::MainConfirmCancel(
      ZpTrFmt("„%s“ wurde geändert. Änderungen speichern?", {ATab->Doc->Title()}))) {
    case 0:
      // A cancelled file dialog inside SaveDocument comes back as false, the same answer as
      // cancelling the question itself. Declining to save returns true and leaves the document
      // modified.
      return SaveDocument(ATab, false);
    case 1:
      return true;
    default:
      return false;
  }
}

// The setting "umwandeln.kopie", on by default, decides between a copy and the open document. The
// return value is the document that AWork changed, so callers should go on with it and not with
// ADocument.
TzpDocument* TzpMainForm::RunConversion(const std::string& ATitle, const std::string& ASuffix,
                                        TzpDocument* ADocument, const TzpWork& AWork, bool AInMainThread) {
  const bool LCopy = ADocument && ZpSettings().GetString("umwandeln.kopie", "1") == "1";
  // Cleared on each run, so that ConversionSavedNote cannot name the file of an earlier conversion
  // when this one writes none.
  FLastConversionFile.clear();
  std::string LName, LDir;
  if (LCopy) {
    std::string base = fs::path(ADocument->Title()).stem().string();
    if (base.empty()) base = "Dokument";
    std::error_code ec;
    if (!ADocument->FileName().empty()) {
      const std::string dir = FolderOf(ADocument->FileName());
      // The error_code overload reports an unreachable folder as false instead of throwing. LDir
      // then stays empty, and the copy is treated like one whose source was never saved.
      if (!dir.empty() && fs::is_directory(dir, ec)) LDir = dir;
    }
    LName = LDir + base + "_" + ASuffix + ".pdf";
    // Bounded by the folder's entries: each taken name is one existing file.
    for (int32_t n = 2; !LDir.empty() && fs::exists(LName, ec); ++n)
      LName = LDir + base + "_" + ASuffix + "_" + std::to_string(n) + ".pdf";
  }
  TzpDocument* LTarget = ADocument;
  std::unique_ptr<TzpDocument> copy;
  ZpBusy(
      ATitle,
      [&] {
        if (!LCopy) {
          AWork(*ADocument);
          return;
        }
        copy = std::make_unique<TzpDocument>();
        // The bytes come from the open document rather than from its file on disk, and the
        // password goes along because they may still be encrypted.
        copy->LoadPdf(LName, ADocument->SaveToBytes(), ADocument->Password());
        AWork(*copy);
        if (!LDir.empty()) {
          copy->SaveTo(LName, false);
          copy->SetModified(false);
        }
      },
      AInMainThread);
  if (LCopy) {
    // The raw pointer is taken before the move below. It stays valid afterwards, since the move
    // passes on ownership and leaves the object where it is.
    LTarget = copy.get();
    if (LDir.empty()) {
      // The source had no folder: the copy waits for a name at its first save.
      copy->SetFileName("");
      // With an empty name SaveDocument opens the file dialog, and the modified flag makes AskSave
      // ask before the copy is dropped. Both must be set while the local pointer still owns the
      // copy.
      copy->SetModified(true);
    }
    AddDocumentTab(std::move(copy));
    if (!LDir.empty()) {
      FLastConversionFile = LName;
      ZpSettings().AddRecent(LName);
      ZpSettings().Save();
      SetRecent();
    }
    UpdateTabCaptions();
  }
  return LTarget;
}

std::string TzpMainForm::ConversionSavedNote() const {
  return FLastConversionFile.empty() ? std::string() : "\n\n" + ZpTrFmt("Gespeichert: %s", {FLastConversionFile});
}

void TzpMainForm::FinishConversion(TzpDocument* ADocument, TzpDocument* ATarget) {
  // There is nothing to write when the work ran on the open document itself or when the copy still
  // has no name; the latter waits for its first save.
  if (!ATarget || ATarget == ADocument || ATarget->FileName().empty()) return;
  ZpBusy(ZpTr("Speichern"), [ATarget] {
    ATarget->SaveTo(ATarget->FileName(), false);
    ATarget->SetModified(false);
  });
  ZpSettings().AddRecent(ATarget->FileName());
  ZpSettings().Save();
  SetRecent();
  UpdateTabCaptions();
}

namespace {
// The variant offered first; each confirmed choice replaces it for the rest of the run.
TpdfAFlavour& CurrentPdfAFlavour() {
  static TpdfAFlavour flavour = TpdfAFlavour::Make(3, u'B');
  return flavour;
}
}  // namespace

bool TzpMainForm::AskPdfAFlavour(const std::string& ATitle, TpdfAFlavour& AFlavour) {
  std::vector<TzpField> fields{
      TzpField::Choice(ZpTr("Variante"), ZpPdfAChoices(), ZpPdfAChoice(CurrentPdfAFlavour()))};
  if (!ZpAsk(ATitle, fields)) return false;
  TpdfAFlavour chosen;
  // Neither AFlavour nor the remembered variant is touched until the choice has been recognised,
  // so a false result leaves both as they were.
  if (!ZpPdfAFlavourOf(fields[0].Value, chosen)) return false;
  CurrentPdfAFlavour() = chosen;
  AFlavour = chosen;
  return true;
}

void TzpMainForm::SavePdfACopy() {
  TzpDocument& d = *CurrentDocument();
  // PDF/A forbids encryption: the copy loses the document's protection, which the user agrees to first.
  if (zef::app::detail::PdfOf(d).IsEncrypted() &&
      !ZpConfirm(ZpTr("Die PDF/A-Kopie wird unverschlüsselt gespeichert. Fortfahren?")))
    return;
  TpdfAFlavour flavour;
  if (!AskPdfAFlavour(ZpTr("Kopie als PDF/A speichern"), flavour)) return;
  std::string file;
  if (!ZpSaveFile(ZpTrFmt("Kopie als %s speichern", {flavour.Name()}), ZpFilterPdf(),
                  fs::path(d.Title()).stem().string() + "-PDFA-" + flavour.Code() + ".pdf", file))
    return;
  std::vector<std::string> notes;
  // The open document stays as it is: the copy is made, freed of its encryption and converted.
  ZpBusy(ZpTr("PDF/A erzeugen"), [&] {
    auto copy = TpdfDocument::LoadFromBytes(zef::app::detail::PdfOf(d).SaveToBytes(), d.Password());
    if (copy->IsEncrypted()) copy->RemoveEncryption();
    notes = PdfConvertA(copy.get(), flavour);
    copy->SaveToFile(file);
  });
  // The check reads the file back from disk, so it judges what was really written and not the
  // object in memory. Findings are reported, but the file stays in place.
  const auto written = TpdfDocument::LoadFromFile(file);
  std::string msg = ZpTrFmt("Gespeichert als %s: %s", {flavour.Name(), file});
  if (!notes.empty()) {
    msg += "\n\n" + ZpTr("Hinweise zur Umwandlung:") + "\n- ";
    // The heading already ends in "- ", so the first note gets no prefix and later ones start a
    // new line with their own dash.
    for (size_t i = 0; i < notes.size(); ++i) msg += (i ? "\n- " : "") + notes[i];
  }
  const std::vector<TpdfAIssue> issues = PdfValidateA(written.get(), flavour);
  if (issues.empty()) {
    msg += "\n\n" + ZpTrFmt("Keine Befunde (%s, eigene Prüfung).", {flavour.Name()});
  } else {
    std::string text = PdfAIssuesText(issues);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    msg += "\n\n" + ZpTrFmt("Befunde (%s):", {flavour.Name()}) + "\n" + text;
  }
  ZpInfo(msg);
}
