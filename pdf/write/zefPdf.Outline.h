// The document outline (bookmarks) as a tree of items, and destinations: read from
// outline items, links and actions, written as destination arrays and whole new outlines.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TpdfDocument;
class TpdfDict;
class TpdfObject;
class TpdfArray;

// A place in the document to go to.
struct TpdfDestination {
  // Zero-based page index; -1 for no page (unresolved).
  int32_t PageIndex = -1;
  // The destination type's name without the slash: "XYZ", "FitH", "FitBH", "FitR", "Fit", ...
  std::string Kind = "XYZ";
  // Default user space of the page; NaN is unset (the viewer keeps its value). XYZ uses all
  // three, FitH and FitBH Top, FitR its left edge in Left and its top edge in Top.
  double Left = std::numeric_limits<double>::quiet_NaN();
  double Top = std::numeric_limits<double>::quiet_NaN();
  double Zoom = std::numeric_limits<double>::quiet_NaN();

  // Kind XYZ to the page with this top; Left and Zoom unset.
  static TpdfDestination ToPage(int32_t APageIndex, double ATop);
};

class TpdfOutlineItem;
using TpdfOutlineItems = std::vector<std::unique_ptr<TpdfOutlineItem>>;

// One outline item; it owns its children. The root of a tree read or written stands for the
// outline dictionary itself: only its children count.
class TpdfOutlineItem {
 public:
  TpdfOutlineItem(const std::string& ATitle, int32_t APageIndex);
  virtual ~TpdfOutlineItem();
  TpdfOutlineItem(const TpdfOutlineItem&) = delete;
  TpdfOutlineItem& operator=(const TpdfOutlineItem&) = delete;

  // In display order.
  TpdfOutlineItems& Children() { return FChildren; }
  const TpdfOutlineItems& Children() const { return FChildren; }
  // A new child at the end, going to the page at ATop (NaN for no position); this item owns it.
  TpdfOutlineItem* Add(const std::string& ATitle, int32_t APageIndex, double ATop);
  // All descendants at every level.
  int32_t Count() const;
  // The descendants shown while this item is open: its children and, below each open
  // child, that child's shown descendants.
  int32_t VisibleCount() const;

  std::string Title;
  TpdfDestination Destination;
  // When not empty the item opens this URI instead of going to Destination.
  std::string Uri;
  bool Open = false;
  bool Bold = false;
  bool Italic = false;
  // Empty or red, green, blue (0 to 1).
  std::vector<double> Color;

 private:
  TpdfOutlineItems FChildren;
};

// A destination as stored (array, name, string or a reference to one); the unset
// destination when it cannot be resolved. Names are looked up in the Dests name tree, then
// in the catalog's Dests dictionary. Raises nothing of its own.
TpdfDestination PdfReadDestination(TpdfDocument* ADocument, TpdfObject* ADest);

// The target of a GoTo or URI action: true when it yields a page or a URI. A URI is given as
// ASCII: bytes outside printable ASCII are percent-encoded.
bool PdfReadLinkTarget(TpdfDocument* ADocument, TpdfDict* AAction, TpdfDestination& ADest, std::string& AUri);

// The whole outline below a new root item that the caller owns. Cycles through First or
// Next end at the first item seen again; items nested 64 levels deep or deeper are dropped.
std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument* ADocument);

// [page /XYZ left top zoom], [page /FitH top], [page /FitBH top] or [page /Fit] as a new direct
// array; empty when the page does not exist or has no object number of its own.
std::unique_ptr<TpdfArray> PdfDestinationArray(TpdfDocument* ADocument, const TpdfDestination& ADest);

// Replaces the document's outline by a new one built from the root's children (none removes
// the outline); the caller keeps the tree. Counts follow ISO 32000-1 (shown descendants,
// negative for closed items). Items whose page no longer exists get no destination; the
// result is the number of such items. URIs are written percent-encoded as UTF-8. Raises
// EpdfError when the document has no catalog.
int32_t PdfWriteOutline(TpdfDocument* ADocument, const TpdfOutlineItem* ARoot);

// A URI of printable ASCII: every other byte (of UTF-8 text or of a string as stored) is
// written %XX; a percent sign already there is kept.
std::string PdfUriAscii(std::string_view ABytes);
