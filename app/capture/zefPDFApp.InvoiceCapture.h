// Application-level invoice capture, independent of any window: preparing and running
// recognition (own company names, supplier templates, calibration, learners, OCR layout), the
// texts of fields, line columns, states, targets and issues, the comparison of a hybrid
// invoice's visible pages with its embedded XML, the export gate and the writing of XRechnung
// XML or a ZUGFeRD PDF/A-3, output names, supplier templates and unit choices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/zefPDFApp.InvoiceTexts.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

// The result of an export: file content, ".xml" or ".pdf", the validation report followed by
// the writers' notes, a file name from the invoice number, and whether the ZUGFeRD file carries
// a newly rendered invoice instead of the original pages.
struct TzpCaptureResult {
  TBytes Bytes;
  std::string Ext;
  std::string Report;
  std::string SuggestedName;
  bool VisualReplaced = false;
};

// Preparation and recognition.
// "erfassen.eigene_firma" split at ";" and line feeds, parts trimmed, empty parts dropped.
std::vector<std::string> ZpOwnPartyNames();
void ZpApplyOwnParty();
// Loads the confidence calibration once per run and again when the downloaded version changes:
// the downloaded "kalibrierung" before the shipped LERN_KALIBRIERUNG; a broken text leaves none.
void ZpCaptureCalibrate();
// "rechnungsvorlagen" in the data folder (not created here).
std::string ZpTemplateDir();
// The caller owns the store; the folder's template files move into the learning store once per run.
std::unique_ptr<TeiTemplateStore> ZpTemplateStore();
// Recognises with the best applicable template; ANote tells which template was applied or why not.
std::unique_ptr<TeiExtractedInvoice> ZpRecognizeLayout(TeiDocumentLayout& ALayout, const std::string& AFileName,
                                                       std::string& ANote);
// The layout of the PDF text (returned to the caller) recognised; on an error ALayout stays empty.
std::unique_ptr<TeiExtractedInvoice> ZpCaptureInvoice(TpdfDocument* ADoc, const std::string& AFileName,
                                                      std::unique_ptr<TeiDocumentLayout>& ALayout,
                                                      std::string& ANote);
// The OCR layout at 300 dpi of the pages without text; nullptr without text recognition.
std::unique_ptr<TeiDocumentLayout> ZpCaptureOcrLayout(TpdfDocument* ADoc, const std::string& ALanguage);
// The second step of a capture: a draft that needs text recognition is recognised again from the
// OCR layout (German and English), which then replaces ALayout. False, with draft and layout kept,
// when the draft has its text, text recognition is missing or the scan holds no text either.
bool ZpCaptureRecognizeOcr(TpdfDocument* ADoc, const std::string& AFileName,
                           std::unique_ptr<TeiDocumentLayout>& ALayout, std::unique_ptr<TeiExtractedInvoice>& ADraft,
                           std::string& ANote);

// Texts.
std::string ZpLineCaption(TeiLineKey AKey);
std::string ZpTargetName(TeiTarget ATarget);
// "nicht erkannt", "manuell", "Vorlage, 80 %" or "erkannt, 80 %".
std::string ZpStateText(const TeiField& AField);
std::string ZpIssueText(const TeiIssue& AIssue);

// Validation and export.
std::string ZpCaptureValidationReport(const TeiExtractedInvoice& ADraft, TeiTarget ATarget, int32_t& AErrors);
// Issue gate, confirmation gate and rule gate in this order, each raising with its German text;
// then the target's bytes. An encrypted or unusable original gives a newly rendered ZUGFeRD file.
TzpCaptureResult ZpExportCapturedInvoice(const TeiExtractedInvoice& ADraft, TeiTarget ATarget,
                                         const TBytes& AOriginal, const std::string& APassword);
// PDF/A-3 without findings and with the embedded invoice; AMessage names the first problem.
bool ZpCheckHybridPdf(const TBytes& ABytes, std::string& AMessage);
// The free path for the exported file ("_2", "_3", ... when taken); creates the folder.
std::string ZpCaptureOutputName(const std::string& ASourceFile, const std::string& ANumber, const std::string& AExt);
// "erfassen.ziel" clamped to the three targets (default ZUGFeRD).
TeiTarget ZpCaptureTarget();
void ZpSetCaptureTarget(TeiTarget ATarget);
// "Rechnung.xml" from an empty number; "/", "\" and ":" become "-".
std::string ZpSuggestedName(const std::string& ANumber, const std::string& AExt);

// Templates.
// Stores the draft's template under the name, replacing one of the same name (any case).
std::string ZpSaveTemplate(TeiExtractedInvoice& ADraft, const TeiDocumentLayout& ALayout, const std::string& AName);
// After a confirmed capture: the template of the sender; "" when none was stored. Never raises.
std::string ZpAutoTemplate(TeiExtractedInvoice* ADraft, const TeiDocumentLayout* ALayout);
std::string ZpTemplateLastError();

// Geometry and units.
TpdfQuad ZpQuadOf(TpdfDocument* ADoc, const TeiFieldSource& ASource);
TeiFieldSource ZpSourceOf(TpdfDocument* ADoc, int32_t APage, const TpdfRect& ARect);
std::vector<std::string> ZpUnitChoices();
std::string ZpUnitChoiceOfCode(const std::string& ACode);
std::string ZpUnitCodeOfChoice(const std::string& AChoice);

namespace zef::app::detail {
// Tests: where the calibration comes from (downloaded version, downloaded document, shipped
// resource); nullptr functions restore the learning store and the resources library. Also
// forgets what was loaded, so that the next recognition loads again.
void SetCaptureCalibrationSourcesForTests(std::function<std::string()> AVersion,
                                          std::function<std::string()> ADocument,
                                          std::function<std::string()> AResource);
// Tests: the documents folder instead of xdg-user-dir and the home folder.
void SetDocumentsFolderForTests(std::string AFolder);
// The user's documents folder (XDG_DOCUMENTS_DIR, xdg-user-dir, else ~/Documents).
std::string CaptureDocumentsFolder();
}  // namespace zef::app::detail
