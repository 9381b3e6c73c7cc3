// Document operations: the one place where commands, tool gestures, batch actions, the
// command line and the self-test change a TzpDocument. Each changing operation is exactly one
// undo step; guards raise Exception with a German text, engine errors pass through unchanged.
// Page indices are zero-based; page numbers that users type are one-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
class TpdfOutlineItem;
enum TpdfRedactPattern : uint8_t;
using TpdfRedactPatterns = TSet<TpdfRedactPattern>;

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

// --- Redaction and hidden information ---

// Finds the words and pattern matches (letter case ignored) in the whole document and redacts
// every match in one undo step; the number of areas. No match: no change, no undo step.
int32_t ZpSearchRedact(TzpDocument& ADoc, const std::vector<std::string>& ATerms, TpdfRedactPatterns APatterns);
// Removes metadata, attachments, comments, scripts, form data, hidden layers, thumbnails and
// private data (never hidden text) in one undo step: "- " lines of what went, or
// "Keine verborgenen Informationen gefunden.".
std::string ZpSanitize(TzpDocument& ADoc);

// --- Accessibility ---

// The PDF/UA check of the document as saved: "Keine Befunde (PDF/UA-%d, eigene Prüfung)."
// or "Befunde (PDF/UA-%d, Barrierefreiheit):" and one line per finding. The open document
// is not changed; save and parse errors propagate.
std::string ZpCheckPdfUA(TzpDocument* ADocument);
// Tags the document for accessibility as one undoable change (also PDF/A level A) with the
// language tag and title (empty: the engine's defaults) and returns "Hinweise:" with the
// notes, then the PDF/UA check. Errors of the tagging propagate after the change closed.
std::string ZpMakePdfUA(TzpDocument* ADocument, const std::string& ALang, const std::string& ATitle);

// --- Export and conversion ---

// Writes the pages (empty = all) in the format (letter case ignored): "tif" one multi-page
// TIFF (RGB, Deflate), "jpg" JPEG page images (quality 90), any other word not an office or
// text format PNG page images. Several page images are named "name_001.ext" ... in the
// target's folder, one page goes to the target itself. Returns the paths written, in order.
// A resolution below 1 dpi raises "Ungültige Auflösung: %d dpi." for the picture formats.
std::vector<std::string> ZpExportDocument(TzpDocument& ADoc, const std::string& AFormat, const std::string& ATarget,
                                          int32_t AResolution, const std::vector<int32_t>& APages);
// A new PDF with one page per picture (a TIFF file gives one page per TIFF page), each the
// picture's size. Unreadable files raise before anything is built.
TBytes ZpImagesToPdf(const std::vector<std::string>& AFiles);
// A new PDF from pictures (by content), text files (.txt, .text, .log, .csv) and the office
// and HTML formats; empty bytes for any other type.
TBytes ZpConvertToPdf(const std::string& AFileName, const TBytes& AData);
