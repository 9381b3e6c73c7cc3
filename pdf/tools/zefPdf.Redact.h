// Redaction that removes what lies under rectangles of a page (glyphs, image pixels,
// paths, form content, annotations), finding the areas to redact by words and patterns,
// and the sanitiser that strips hidden information from a document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfDict;
class TpdfStream;
class TpdfFontCache;
class TRedactWalk;

struct TpdfRedactOptions {
  double FillColor[3] = {0, 0, 0};  // R, G, B in 0..1
  bool DrawBoxes = true;
  std::string OverlayText;
  static TpdfRedactOptions Default() { return {}; }
};

struct TpdfRedactResult {
  int32_t Glyphs = 0;
  int32_t Images = 0;
  int32_t ImagesCut = 0;
  int32_t Paths = 0;
  int32_t Forms = 0;
  int32_t Annotations = 0;
  std::vector<std::string> Notes;  // German, one per event
};

// Removes from page APageIndex (zero-based) everything under ARects (default user space)
// and draws the boxes. The document is changed in place and marked so that every later
// save rewrites it whole. Errors of the object core and the writer fonts propagate.
TpdfRedactResult PdfRedact(TpdfDocument* Document, int32_t PageIndex, const std::vector<TpdfRect>& Rects,
                           const TpdfRedactOptions& Options);

// One redaction: the rewrite of a page's content and of the forms it draws.
class TRedactor {
 public:
  TRedactor(TpdfDocument* ADocument, const std::vector<TpdfRect>& ARects);
  ~TRedactor();
  TRedactor(const TRedactor&) = delete;
  TRedactor& operator=(const TRedactor&) = delete;

  // The redacted content, or AContent itself when nothing changed. New XObject names are
  // entered into AResources, which the caller has made private to this content.
  TBytes RewriteContent(const TBytes& AContent, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth,
                        bool& AChanged);
  // Some single rectangle overlaps at least AFraction of the box's area.
  bool Covered(const TpdfRect& ABox, double AFraction) const;
  // Some single rectangle holds the box (0.5 tolerance on every side).
  bool Inside(const TpdfRect& ABox) const;
  // A partly blackened copy of the image: its object number, -2 when no pixel centre lies
  // under a rectangle, -1 when the image cannot be cut.
  int32_t CutImage(TpdfStream* AImage, TpdfDict* AResources, const TpdfMatrix& AMatrix);
  std::string NewXObjectName(TpdfDict* AResources, const std::string& APrefix);

  TpdfRedactResult& Result() { return FResult; }

 private:
  friend class TRedactRewrite;
  void AddNote(const std::string& ANote);
  TpdfDocument* FDoc;  // the caller's document; outlives the redactor
  std::unique_ptr<TpdfFontCache> FFonts;
  std::vector<TpdfRect> FRects;
  TpdfRedactResult FResult;
  int32_t FNameNo = 0;
  // Redacted copies of forms by form, matrix, depth and resources: a form drawn many times
  // at the same place is rewritten once (hostile files nest forms drawn thousands of times).
  std::map<std::string, int32_t> FFormCopies;  // -1: nothing of the form was under a box
  // The walk over all rewrites of this redaction; its operator budget bounds such nesting.
  std::unique_ptr<TRedactWalk> FWalk;
};

// A resources dictionary of its own for content about to be rewritten: a deep copy whose
// XObject and Properties dictionaries are direct, so that changes reach nobody else.
std::unique_ptr<TpdfDict> PdfPrivateResources(TpdfDocument* ADocument, TpdfDict* AResources);
// Removes the XObject names that no Do of AContent uses and the Properties names that no
// marked content uses (replaced images and forms, properties written inline instead).
void PdfDropUnusedNames(TpdfDict* AResources, const TBytes& AContent);

struct TpdfRedactArea {
  int32_t PageIndex = 0;
  std::vector<TpdfRect> Rects;  // one per line of the occurrence
  std::string Text;
};

enum TpdfRedactPattern : uint8_t { rpEmail = 0, rpIban, rpPhone, rpDate, rpCard };
using TpdfRedactPatterns = TSet<TpdfRedactPattern>;

// The regular expression of a pattern (PCRE syntax, case-sensitive).
std::string PdfRedactPatternExpr(TpdfRedactPattern APattern);

// Occurrences of the words and matches of the patterns on every page. A pattern search
// that hits the engine's limits raises EpdfError: nothing may be missed silently.
std::vector<TpdfRedactArea> PdfFindRedactAreas(TpdfDocument* Document, const std::vector<std::string>& Words,
                                               TpdfRedactPatterns Patterns, bool MatchCase);

// What an occurrence becomes in the texts beside the page content.
inline constexpr const char* kPdfRedactedText = "[\xE2\x80\xA6]";

// Replaces every occurrence of the words (letter case ignored unless MatchCase) and every
// match of the patterns in the texts a document keeps beside its page content by
// kPdfRedactedText: bookmark titles; the Contents, T (author, not a widget's field name),
// Subj and RC of annotations; the V, DV, RV, TU, TM and Opt of form fields; every text of
// the document information but its dates; the XMP packets of the catalog and the pages.
// Changed text and choice fields and free-text annotations get new appearances, so the old
// text stays in no drawing either. With CountOnly nothing changes. Returns the number of
// texts that change; after a change the document is marked so that every later save
// rewrites it whole. A pattern search that hits the engine's limits raises EpdfError.
int32_t PdfRedactDocumentTexts(TpdfDocument* Document, const std::vector<std::string>& Words,
                               TpdfRedactPatterns Patterns, bool MatchCase, bool CountOnly);

enum TpdfSanitizeItem : uint8_t {
  siMetadata = 0,
  siAttachments,
  siComments,
  siJavaScript,
  siFormData,
  siHiddenLayers,
  siHiddenText,
  siThumbnails,
  siPrivateData
};
using TpdfSanitizeItems = TSet<TpdfSanitizeItem>;

// Removes hidden information item by item; returns the German report lines. The document
// is marked so that every later save rewrites it whole.
std::vector<std::string> PdfSanitize(TpdfDocument* Document, TpdfSanitizeItems Items);
