// Comments: the comment view of a document's annotations (threads of replies and review
// states) and the exchange of comments with other PDF tools as XFDF.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/forms/zefPdf.Annotations.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

// A root comment with its replies (also replies to replies) and its last review state.
struct TpdfComment {
  TpdfAnnotation Annotation;
  std::vector<TpdfAnnotation> Replies;
  TpdfReviewState State = rsNone;
  std::string StateAuthor;
};

// False for links, widgets, popups, printer marks, trap networks, watermarks and entries
// without a subtype.
bool PdfIsComment(const TpdfAnnotation& AAnnot);
// The comments of all pages in page and Annots order; replies follow at most 20 parent
// links, so cycles and orphans are dropped.
std::vector<TpdfComment> PdfReadComments(TpdfDocument* ADocument);

// The comments as XFDF (UTF-8); ASourceFile empty writes no f element.
TBytes PdfExportXfdf(TpdfDocument* ADocument, const std::string& ASourceFile);
// Recreates the comments of the XFDF bytes; returns how many were created. Raises
// EpdfError "XFDF: keine Kommentare gefunden." when there is no annots list.
int32_t PdfImportXfdf(TpdfDocument* ADocument, const TBytes& AData);

// Text for XML character data (AAttribute false) or a double-quoted attribute value: the
// markup characters escaped, C0 controls other than TAB, LF and CR dropped, CR always and
// TAB and LF in attributes written as character references, so readers give them back.
std::string PdfXmlEscape(std::string_view AText, bool AAttribute);

// The German label of a kind, as lists and summaries show it.
std::string PdfAnnotKindLabel(TpdfAnnotKind AKind);
// The kind label, then " – " and the author, then " – " and the local "dd.mm.yyyy hh:nn"
// of the modification date, each when present.
std::string PdfCommentHeading(const TpdfAnnotation& AAnnot);
// A new A4 document listing every comment page by page with its state and replies; the
// caller owns it. Raises the font look-up's error when no font stands in for Arial.
std::unique_ptr<TpdfDocument> PdfCommentSummary(TpdfDocument* ADocument, const std::string& ATitle);
// Draws the visible appearances of every annotation except links, widgets and popups into
// the page content and removes them (popups too); returns how many were removed.
int32_t PdfFlattenAnnotations(TpdfDocument* ADocument);

namespace zef::pdf::comments {

// An element of the XFDF reader's tree; the root is named "#root".
class TXNode {
 public:
  TXNode() = default;
  // Frees the subtree without recursion.
  ~TXNode();
  TXNode(const TXNode&) = delete;
  TXNode& operator=(const TXNode&) = delete;

  std::string Name;                          // without namespace prefix
  std::map<std::string, std::string> Attrs;  // by full name, prefix kept
  std::string Text;                          // character data directly inside, decoded
  std::vector<std::unique_ptr<TXNode>> Children;

  // Exactly AName; empty when absent.
  std::string Attr(const std::string& AName) const;
  // The first child whose name equals AName, ASCII case ignored; nil when none.
  TXNode* Child(std::string_view AName) const;
};

// One start tag as the XFDF scanner reads it.
struct TXfdfTag {
  std::string_view Name;                                   // without namespace prefix
  std::vector<std::pair<std::string, std::string>> Attrs;  // full names, decoded values
  bool Empty = false;                                      // written as <name .../>
};

// What the scanner reports, in document order. An end tag closes the innermost open
// element whatever its name; comments, processing instructions and declarations are
// skipped; Text gets character data undecoded.
class TXfdfHandler {
 public:
  virtual ~TXfdfHandler() = default;
  virtual void StartTag(const TXfdfTag& ATag) = 0;
  virtual void EndTag() = 0;
  virtual void Text(std::string_view ARaw) = 0;
};

// Never raises; stops at a tag without ">".
void PdfXfdfScan(std::string_view AText, TXfdfHandler& AHandler);
// Never raises; unclosed elements stay in the tree.
std::unique_ptr<TXNode> PdfXfdfParse(std::string_view AText);
// The XML declaration, the xfdf start tag and, when ASourceFile is not empty, the f
// element, each on its own line.
std::string PdfXfdfPrologue(const std::string& ASourceFile);
// amp, lt, gt, quot, apos and numeric references; other names are dropped, an "&" without
// ";" is kept as text. Code point 0, surrogates and values beyond U+10FFFF give U+FFFD.
std::string PdfXfdfDecodeEntities(std::string_view AText);
// Numbers separated by ",", ";" or blanks; unreadable or non-finite parts give 0.
std::vector<double> PdfXfdfNumbers(std::string_view AText);
// Consecutive x, y pairs of PdfXfdfNumbers; an odd last number is dropped.
std::vector<TpdfPoint> PdfXfdfPoints(std::string_view AText);
// "#RRGGBB"; any other text gives yellow.
TpdfColor PdfXfdfColor(std::string_view AText);

}  // namespace zef::pdf::comments
