// Document operations: the one place where commands, tool gestures, batch actions, the
// command line and the self-test change a TzpDocument. Each changing operation is exactly one
// undo step; guards raise Exception with a German text, engine errors pass through unchanged.
// Page indices are zero-based; page numbers that users type are one-based.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
class TpdfDocument;
class TpdfOutlineItem;
class TPendingNewFile;
enum TpdfRedactPattern : uint8_t;
using TpdfRedactPatterns = TSet<TpdfRedactPattern>;

namespace zef::app::detail {
// The document's PDF; "Das Dokument enthält kein PDF." without one.
TpdfDocument& PdfOf(TzpDocument& ADoc);
}  // namespace zef::app::detail

// --- Pages ---

// Adds ADegrees (may be negative) to each page's rotation; an index given twice turns twice.
void ZpRotatePages(TzpDocument& ADoc, const std::vector<int32_t>& APages, int32_t ADegrees);
// Deletes the pages (duplicates count once); at least one page must stay:
// "Mindestens eine Seite muss erhalten bleiben." before any change.
void ZpDeletePages(TzpDocument& ADoc, const std::vector<int32_t>& APages);
// Nothing (and no undo step) when the target is the source or outside the document.
void ZpMovePage(TzpDocument& ADoc, int32_t AFrom, int32_t ATo);
// A blank page of the size of the page before the place (the first page at 0; A4 in an
// empty document).
void ZpInsertBlankPage(TzpDocument& ADoc, int32_t AIndex);
// All pages of another PDF at the place; data that does not parse or a wrong password raise
// before any change.
void ZpInsertPdf(TzpDocument& ADoc, const TBytes& AData, const std::string& APassword, int32_t AIndex);
// A new PDF (full rewrite) with copies of the pages in the given order; the document stays.
TBytes ZpExtractPages(TzpDocument& ADoc, const std::vector<int32_t>& APages);
// The zero-based indices a typed range selects ("1-3, 5", "4-", "-2"; ";" also separates), in
// order of first appearance. An empty text selects all pages. A single entry that is not a
// number raises the run-time library's conversion error; a text that selects no page raises
// "Keine gültigen Seiten in \"%s\".".
std::vector<int32_t> ZpParsePageRange(const std::string& AText, int32_t APageCount);

// --- Document information, attachments, bookmarks ---

// Replaces title, author, subject and keywords (empty texts included) in the information
// dictionary and a new XMP packet, with the modification date set to now.
void ZpSetMetadata(TzpDocument& ADoc, const std::string& ATitle, const std::string& AAuthor,
                   const std::string& ASubject, const std::string& AKeywords);
// Embeds the file under its bare name (replacing one of the same name) as a supplement listed
// in the catalog's associated files, with the MIME type of its extension.
void ZpAddAttachment(TzpDocument& ADoc, const std::string& AFileName, const TBytes& AData,
                     const std::string& ADescription);
// "Anhang \"%s\" nicht gefunden." when there is none of that name (the empty undo step stays).
void ZpRemoveAttachment(TzpDocument& ADoc, const std::string& AName);
// Replaces the whole bookmark tree by the root's children (none removes it); the caller keeps
// the root.
void ZpSetBookmarks(TzpDocument& ADoc, const TpdfOutlineItem& ARoot);
// Appends a top-level bookmark to the page, without a fixed vertical position.
void ZpAddBookmark(TzpDocument& ADoc, const std::string& ATitle, int32_t APageIndex);

// The MIME type an attachment of this name gets (by extension, letter case ignored).
std::string ZpAttachmentMimeType(const std::string& AFileName);

// --- Page content ---

// Writes the text wrapped and left-aligned into the rectangle in installed Helvetica (its
// subset embedded) in the colour; lines below the rectangle's bottom edge are left out.
void ZpAddPageText(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                   double AFontSize, const TpdfColor& AColor);
// Draws a JPEG or PNG picture into the rectangle, as large as fits with its aspect ratio,
// centred. Data of any other kind raises before any change.
void ZpAddPageImage(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const TBytes& AData);

// The blocks of one analysed page, for the edit tool; analysed once, each change one undo step.
// The window cannot include the writer's types beside its own, hence this small wrapper.
class TpdfPageLayout;
namespace zef::app::detail {
struct TzpBlockInfo {
  int32_t Index = -1;  // -1: nothing editable there
  bool IsText = false;
  TpdfRect Box;
  std::string Text;
  double FontSize = 0;
  // The style of a text block, for editing it in place.
  std::string Family;
  bool Bold = false, Italic = false;
  uint32_t Color = 0xFF000000;  // opaque ARGB
};
class TzpPageBlocks {
 public:
  TzpPageBlocks(TzpDocument& ADoc, int32_t APage);
  ~TzpPageBlocks();
  TzpPageBlocks(const TzpPageBlocks&) = delete;
  TzpPageBlocks& operator=(const TzpPageBlocks&) = delete;
  TzpBlockInfo At(const TpdfPoint& APoint) const;
  void Move(int32_t AIndex, const TpdfRect& ABox);
  // AAlign: 0 keeps the block's alignment, 1 centred, 2 right, 3 justified.
  void ReplaceText(int32_t AIndex, const std::string& AText, double ASize, int32_t AAlign);
  void ReplaceImage(int32_t AIndex, const TBytes& AData);
  void Rotate(int32_t AIndex);
  void Delete(int32_t AIndex);

 private:
  TzpDocument& FDoc;
  std::unique_ptr<TpdfPageLayout> FLayout;
};
}  // namespace zef::app::detail

// --- Redaction and hidden information ---

// Removes everything under the rectangles and draws black boxes, in one undo step:
// "Geschwärzt: %d Zeichen, %d Bilder entfernt, %d Bilder teilweise, %d Grafiken, %d Anmerkungen.".
std::string ZpRedactContent(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects);
// Black boxes over the rectangles (the content below stays); with APageToImage the page then
// becomes one image of itself at ADpi, upright, without text, annotations or old resources;
// form fields shown only on that page are removed with their values.
// One undo step; every later save of the document is a full rewrite.
void ZpRedact(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects, bool APageToImage,
              int32_t ADpi);

// Finds the words and pattern matches (letter case ignored) in the whole document and redacts
// every match in one undo step, on the pages and in the texts beside them (bookmarks,
// comments, form values, metadata); the number of areas on the pages. No match anywhere: no
// change, no undo step.
int32_t ZpSearchRedact(TzpDocument& ADoc, const std::vector<std::string>& ATerms, TpdfRedactPatterns APatterns);
// Removes metadata, attachments, comments, scripts, form data, hidden layers, thumbnails and
// private data (never hidden text) in one undo step: "- " lines of what went, or
// "Keine verborgenen Informationen gefunden.".
std::string ZpSanitize(TzpDocument& ADoc);

// --- Accessibility ---

// The PDF/UA check of the document as saved: "Keine Befunde (PDF/UA-%d, eigene Prüfung)."
// or "Befunde (PDF/UA-%d, Barrierefreiheit):" and one line per finding. The open document
// is not changed; save and parse errors propagate. AFindings, when given, gets the number of
// findings, so that a verdict never depends on the report's words or language.
std::string ZpCheckPdfUA(TzpDocument* ADocument, int32_t* AFindings = nullptr);
// Tags the document for accessibility as one undoable change (also PDF/A level A) with the
// language tag and title (empty: the engine's defaults) and returns "Hinweise:" with the
// notes, then the PDF/UA check. Errors of the tagging propagate after the change closed.
std::string ZpMakePdfUA(TzpDocument* ADocument, const std::string& ALang, const std::string& ATitle);

// --- E-invoices ---

class TeiInvoice;
enum TeiProfile : uint8_t;

// Makes the document a hybrid e-invoice (PDF/A-3b, Factur-X naming) in one undo step. CII is
// embedded byte for byte; any other syntax is written as CII (EN 16931 when the invoice names
// no EN 16931 identifier) and, with ANotes, a note says from which syntax. Encrypted documents
// and XML that is no known e-invoice are refused before any change.
void ZpEmbedInvoice(TzpDocument& ADoc, const TBytes& AXml, std::vector<std::string>* ANotes);
// The invoice as UTF-8 XML of the profile; ANotes receives what the target cannot carry.
TBytes ZpConvertInvoice(TeiInvoice& AInvoice, TeiProfile AProfile, std::vector<std::string>* ANotes);

// --- Export and conversion ---

// Writes the pages (empty = all) in the format (letter case ignored): "tif" one multi-page
// TIFF (RGB, Deflate), "jpg" JPEG page images (quality 90), any other word not an office or
// text format PNG page images. Several page images are named "name_001.ext" ... in the
// target's folder, one page goes to the target itself. Returns the paths written, in order.
// A resolution below 1 dpi raises "Ungültige Auflösung: %d dpi." for the picture formats.
// Each file replaces its name only when it is whole, and the page images only once all pages
// are written: an export that fails leaves the files that were there. With APending the files
// are left for the caller to name (TPendingNewFile::Link), as a folder run names its outputs.
std::vector<std::string> ZpExportDocument(TzpDocument& ADoc, const std::string& AFormat, const std::string& ATarget,
                                          int32_t AResolution, const std::vector<int32_t>& APages,
                                          std::vector<std::unique_ptr<TPendingNewFile>>* APending = nullptr);
// A new PDF with one page per picture (a TIFF file gives one page per TIFF page), each the
// picture's size. Unreadable files raise before anything is built.
TBytes ZpImagesToPdf(const std::vector<std::string>& AFiles);
// A new PDF from pictures (by content), text files (.txt, .text, .log, .csv) and the office
// and HTML formats; empty bytes for any other type.
TBytes ZpConvertToPdf(const std::string& AFileName, const TBytes& AData);

// --- Security and signatures ---

class TpdfCertificate;
struct TpdfRect;
struct TpdfSigner;
struct TpdfSignOptions;
struct TpdfSignatureInfo;
enum TpdfPermission : uint8_t;
using TpdfPermissions = TSet<TpdfPermission>;

// AES-256 with the two passwords, as one change: the open document becomes the encrypted
// file, opened with the user password. PDF/A files with associated files (hybrid e-invoices)
// are refused with "PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden.".
void ZpEncrypt(TzpDocument& ADoc, const std::string& AUserPassword, const std::string& AOwnerPassword,
               TpdfPermissions APermissions);
// Takes the encryption off, as one change.
void ZpDecrypt(TzpDocument& ADoc);
// The file encrypted for the holders of the certificates (RSA keys); the document stays.
// Every PDF/A file is refused.
TBytes ZpEncryptForRecipients(TzpDocument& ADoc, const std::vector<const TpdfCertificate*>& ACertificates,
                              TpdfPermissions APermissions);
// The copy-based operations leave the document as it is and return the new file: an update
// appended to the loaded bytes, so that earlier signatures stay intact, or a full file for a
// document made in the program. Time-stamp addresses must be http or https.
TBytes ZpSignDocument(TzpDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions);
TBytes ZpAddLtv(TzpDocument& ADoc);
TBytes ZpAddDocTimestamp(TzpDocument& ADoc, const std::string& AUrl);
// Every signature and document time stamp against the application's trust store; offline
// without AOnline (no request at all).
std::vector<TpdfSignatureInfo> ZpVerifySignatures(TzpDocument& ADoc, bool AOnline);
// An empty signature field "Signatur" + first free number, as one change; returns its name.
std::string ZpAddSigField(TzpDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect);
// One status line for a verification: empty without signatures.
std::string ZpSignatureSummary(const std::vector<TpdfSignatureInfo>& AInfos);
// The time-stamp service used when none is set ("sign.tsa").
std::string ZpDefaultTsaUrl();
// --- Annotations and comments ---

// Colour, line width and font size of new annotations.
struct TzpAnnotStyle {
  TpdfColor Color;
  double Width = 1.5;
  double FontSize = 11;
  static TzpAnnotStyle Default() { return {TpdfColor::Create(0.85, 0.1, 0.1), 1.5, 11}; }
};

// Author of every annotation made through ZpWithAnnotator: USER at start-up, else LOGNAME,
// else the name of the account the program runs as.
extern std::string ZpAnnotAuthor;
namespace zef::app::detail {
// What ZpAnnotAuthor starts with, read from the environment now.
std::string AnnotAuthorFromEnvironment();
}  // namespace zef::app::detail

using TzpAnnotRoutine = std::function<int32_t(TpdfAnnotator& AAnnotator)>;
// Runs the routine on an annotator of the document (author ZpAnnotAuthor) as one undo step;
// the annotator's fonts are written only when the routine returned normally. The routine's
// result.
int32_t ZpWithAnnotator(TzpDocument& ADoc, const TzpAnnotRoutine& ARoutine);

// Each is one undo step; the adding ones return the new annotation's object number.
int32_t ZpAddNote(TzpDocument& ADoc, int32_t APage, const TpdfPoint& APos, const std::string& AText,
                  const TzpAnnotStyle& AStyle);
int32_t ZpAddFreeText(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                      const TzpAnnotStyle& AStyle);
int32_t ZpAddMarkup(TzpDocument& ADoc, int32_t APage, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TzpAnnotStyle& AStyle, const std::string& ASelectedText);
int32_t ZpAddInk(TzpDocument& ADoc, int32_t APage, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                 const TzpAnnotStyle& AStyle);
// Without fill.
int32_t ZpAddShape(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, bool AEllipse, const TzpAnnotStyle& AStyle);
// Without arrow head.
int32_t ZpAddLine(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                  const TzpAnnotStyle& AStyle);
int32_t ZpAddStamp(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                   const TzpAnnotStyle& AStyle);
int32_t ZpAddPolygon(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, bool AClosed, bool ACloud,
                     const TzpAnnotStyle& AStyle);
int32_t ZpAddDistance(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo, double AFactor,
                      const std::string& AUnit, const TzpAnnotStyle& AStyle);
// Always the area variant.
int32_t ZpAddAreaMeasure(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, double AFactor,
                         const std::string& AUnit, const TzpAnnotStyle& AStyle);
// A 160 x 40 box centred vertically on the text position, right of it when the position is
// not left of the anchor.
int32_t ZpAddCallout(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AAnchor, const TpdfPoint& ATextPos,
                     const std::string& AText, const TzpAnnotStyle& AStyle);
int32_t ZpAddCaret(TzpDocument& ADoc, int32_t APage, const TpdfPoint& APos, const std::string& AText,
                   const TzpAnnotStyle& AStyle);
int32_t ZpAddReplaceText(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ALines,
                         const std::string& ANewText, const TzpAnnotStyle& AStyle);
int32_t ZpAddReply(TzpDocument& ADoc, int32_t APage, int32_t ANum, const std::string& AText);
int32_t ZpSetReviewState(TzpDocument& ADoc, int32_t APage, int32_t ANum, TpdfReviewState AState);
void ZpDeleteAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum);
void ZpSetAnnotationText(TzpDocument& ADoc, int32_t APage, int32_t ANum, const std::string& AText);
void ZpMoveAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum, double ADX, double ADY);
void ZpResizeAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum, const TpdfRect& ARect);

// The comments as XFDF naming the document's bare file name; reads only.
TBytes ZpExportComments(TzpDocument& ADoc);
// The number of comments recreated from the XFDF data.
int32_t ZpImportComments(TzpDocument& ADoc, const TBytes& AData);
// Draws the annotations' appearances into the pages and removes them; their number.
int32_t ZpFlattenComments(TzpDocument& ADoc);

// Farthest-point thinning: the points further than the tolerance from the chord of their
// span survive, with the first and the last, in input order.
std::vector<TpdfPoint> ZpSimplifyPoints(const std::vector<TpdfPoint>& APoints, double ATolerance);

// --- Form fields ---

// The message a form script left while accepting a value in ZpSetField; the caller clears it
// before and shows it afterwards.
extern std::string ZpFormMessage;

// Sets the field of exactly that full name: check boxes ("true" in any case or "1" checks;
// AToggle flips), radio groups by export value, choices by value, other fields through
// their scripts, which may refuse the value with their message.
void ZpSetField(TzpDocument& ADoc, const std::string& AName, const std::string& AValue, bool AToggle);
// "Bitte einen Feldnamen angeben." for a blank name, before any change.
void ZpAddFormField(TzpDocument& ADoc, const TpdfNewField& AField);
void ZpDeleteFormField(TzpDocument& ADoc, const std::string& AName);
// Renames first when the record names another field; an empty name keeps the current one.
void ZpUpdateFormField(TzpDocument& ADoc, const std::string& ACurrentName, const TpdfNewField& AField);
// Each full name once, in tree order.
std::vector<std::string> ZpFormFieldNames(TzpDocument& ADoc);
// Creates the fields detected on every page; how many.
int32_t ZpDetectFormFields(TzpDocument& ADoc);
void ZpSetFormTabOrder(TzpDocument& ADoc, TpdfTabOrder AOrder);
TBytes ZpExportFormData(TzpDocument& ADoc, TpdfFormDataFormat AFormat, const std::string& ASourceFile);
// Fills the fields named in FDF or XFDF data, then calculates; how many were filled.
int32_t ZpImportFormData(TzpDocument& ADoc, const TBytes& AData);
// Draws the visible widgets into the pages and removes the form.
void ZpFlattenForm(TzpDocument& ADoc);
