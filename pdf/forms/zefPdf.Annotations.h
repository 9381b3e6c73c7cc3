// Annotations: the records of a page's annotations as read, and the annotator that
// creates annotations with their appearance streams and edits existing ones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/rtl/zefRtl.DateUtils.h"

class TpdfArray;
class TpdfContentBuilder;
class TpdfDict;
class TpdfDocument;
class TpdfPage;
class TpdfWriterFont;
class TpdfWriterFonts;

// An RGB colour, components 0..1.
struct TpdfColor {
  double R = 0, G = 0, B = 0;
  static TpdfColor Create(double AR, double AG, double AB) { return {AR, AG, AB}; }
  static TpdfColor Yellow() { return {1, 0.92, 0.23}; }
  static TpdfColor Red() { return {0.86, 0.15, 0.15}; }
  static TpdfColor Blue() { return {0.15, 0.35, 0.85}; }
  static TpdfColor Black() { return {0, 0, 0}; }
};

// The order is fixed: the markup kinds akHighlight..akSquiggly stay consecutive.
enum TpdfAnnotKind : uint8_t {
  akText = 0,
  akFreeText,
  akHighlight,
  akUnderline,
  akStrikeOut,
  akSquiggly,
  akInk,
  akSquare,
  akCircle,
  akLine,
  akStamp,
  akLink,
  akWidget,
  akPopup,
  akPolygon,
  akPolyLine,
  akCaret,
  akOther
};

enum TpdfReviewState : uint8_t { rsNone = 0, rsAccepted, rsRejected, rsCancelled, rsCompleted };

// One annotation as read.
struct TpdfAnnotation {
  TpdfAnnotKind Kind = akOther;
  std::string Subtype;
  int32_t Num = -1;  // -1 for a dictionary embedded directly in Annots
  int32_t PageIndex = 0;
  TpdfRect Rect;
  std::string Contents;
  std::string Author;
  std::string Subject;
  TDateTime ModDate = 0;
  std::vector<double> Color;
  double Opacity = 1;
  int32_t Flags = 0;
  std::vector<TpdfRect> Quads;
  std::vector<std::vector<TpdfPoint>> InkList;
  TpdfPoint LineStart, LineEnd;
  std::string Uri;
  TpdfDestination Destination;
  bool HasAppearance = false;
  std::string Name;
  int32_t InReplyTo = -1;
  std::string ReplyType = "R";
  std::string State;
  std::string StateModel;
  std::string Intent;
  std::vector<TpdfPoint> Vertices;
  TpdfDict* Dict = nullptr;  // borrowed from the document
};

// The subtype name of a kind; empty for akOther.
std::string_view PdfAnnotSubtypeName(TpdfAnnotKind AKind);
// Exact, case-sensitive; akOther for every other text.
TpdfAnnotKind PdfAnnotKindFromSubtype(std::string_view ASubtype);
std::string PdfReviewStateName(TpdfReviewState AState);
// ASCII case-insensitive; rsNone when no state has that name.
TpdfReviewState PdfReviewStateFromName(std::string_view AName);

// The annotations of one page in Annots order. Raises only for a page index out of range;
// entries it cannot use are skipped or read with their defaults.
std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument* ADocument, int32_t APageIndex);

// 32 lower-case hex digits of 16 random bytes.
std::string PdfNewAnnotName();
// The rectangle from the smallest to the largest coordinates, grown by AMargin.
TpdfRect PdfPointsBounds(const std::vector<TpdfPoint>& APoints, double AMargin);
// x0 y0 x1 y1 ... as reals.
std::unique_ptr<TpdfArray> PdfPointsArray(const std::vector<TpdfPoint>& APoints);
// The cloudy outline of the closed polygon, arcs bulging outwards.
void PdfCloudPath(TpdfContentBuilder& ABuilder, const std::vector<TpdfPoint>& APoints);
std::unique_ptr<TpdfDict> PdfMeasureDict(std::string_view AUnit, double AFactor);
// The value with two decimals in the user's number format, a blank and the unit.
std::string PdfMeasureLabel(std::string_view AUnit, double AValue);
// Adds a form XObject whose BBox is ARect and whose content is the builder's; returns its
// object number. AResources nil gives empty resources.
int32_t PdfAddAppearance(TpdfDocument* ADocument, const TpdfRect& ARect, const TpdfContentBuilder& ABuilder,
                         std::unique_ptr<TpdfDict> AResources);

// Waves of a squiggly line and cloud arcs of an edge are capped at this many; the step
// grows instead.
inline constexpr int32_t kPdfMaxAnnotWaves = 4096;

// Creates and edits annotations; one job: operations, Finish, free.
class TpdfAnnotator {
 public:
  // AFonts nil: the annotator makes and owns its own collection.
  TpdfAnnotator(TpdfDocument* ADocument, TpdfWriterFonts* AFonts);
  virtual ~TpdfAnnotator();
  TpdfAnnotator(const TpdfAnnotator&) = delete;
  TpdfAnnotator& operator=(const TpdfAnnotator&) = delete;

  const std::string& Author() const { return FAuthor; }
  void SetAuthor(const std::string& AAuthor) { FAuthor = AAuthor; }
  TpdfWriterFonts* Fonts() const { return FFonts; }

  // Writes the fonts of the text appearances; required before saving.
  void Finish();

  int32_t AddNote(int32_t APageIndex, const TpdfPoint& APos, const std::string& AText, const TpdfColor& AColor);
  int32_t AddFreeText(int32_t APageIndex, const TpdfRect& ARect, const std::string& AText, double AFontSize,
                      const TpdfColor& AColor, bool ABorder);
  int32_t AddMarkup(int32_t APageIndex, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TpdfColor& AColor, const std::string& AContents);
  int32_t AddInk(int32_t APageIndex, const std::vector<std::vector<TpdfPoint>>& AStrokes, const TpdfColor& AColor,
                 double AWidth);
  int32_t AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor, double AWidth);
  int32_t AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor, double AWidth,
                   bool AFill, const TpdfColor& AFillColor);
  int32_t AddLine(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, const TpdfColor& AColor,
                  double AWidth, bool AArrow);
  int32_t AddStamp(int32_t APageIndex, const TpdfRect& ARect, const std::string& AText, const TpdfColor& AColor);
  int32_t AddLink(int32_t APageIndex, const TpdfRect& ARect, const std::string& AUri);
  int32_t AddLink(int32_t APageIndex, const TpdfRect& ARect, const TpdfDestination& ADest);

  int32_t AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed,
                     const TpdfColor& AColor, double AWidth, bool ACloud);
  // A closed polygon with AFill gets the interior colour IC and is filled with it.
  int32_t AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed,
                     const TpdfColor& AColor, double AWidth, bool ACloud, bool AFill, const TpdfColor& AFillColor);
  int32_t AddCallout(int32_t APageIndex, const TpdfRect& ATextRect, const TpdfPoint& AAnchor,
                     const std::string& AText, double AFontSize, const TpdfColor& AColor);
  int32_t AddCaret(int32_t APageIndex, const TpdfPoint& APos, double AHeight, const std::string& AText,
                   const TpdfColor& AColor);
  // Returns the caret's number.
  int32_t AddReplaceText(int32_t APageIndex, const std::vector<TpdfRect>& ALines, const std::string& ANewText,
                         const TpdfColor& AColor);
  int32_t AddDistance(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, double AFactor,
                      const std::string& AUnit, const TpdfColor& AColor);
  int32_t AddAreaMeasure(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AArea, double AFactor,
                         const std::string& AUnit, const TpdfColor& AColor);

  int32_t AddReply(int32_t APageIndex, int32_t AParentNum, const std::string& AText);
  int32_t SetReviewState(int32_t APageIndex, int32_t AParentNum, TpdfReviewState AState);
  void Delete(int32_t APageIndex, int32_t ANum);
  void SetContents(int32_t APageIndex, int32_t ANum, const std::string& AText);
  void Move(int32_t APageIndex, int32_t ANum, double ADX, double ADY);
  void Resize(int32_t APageIndex, int32_t ANum, const TpdfRect& ARect);
  // Draws an appearance for an annotation of page APageIndex that has none, from its own
  // geometry, colours, line width and text, as the operations above draw new ones; its Rect
  // becomes the box of that drawing. False, and nothing changed, for kinds drawn from
  // nothing of their own (links, widgets, popups, attachments, sounds) and for geometry or
  // fonts it cannot use.
  bool BuildAppearance(int32_t APageIndex, TpdfDict* AAnnot);

 private:
  TpdfWriterFont* AnnotFont();
  std::unique_ptr<TpdfDict> NewAnnotDict(TpdfPage* APage, std::string_view ASubtype, const TpdfRect& ARect,
                                         const std::string& AContents, const TpdfColor& AColor);
  int32_t AddToPage(TpdfPage* APage, std::unique_ptr<TpdfDict> ADict, int32_t AAppearanceNum);
  TpdfDict* FindAnnot(int32_t ANum);
  // Takes the entries AKeys of the annotation ANewNum into ATarget and removes ANewNum.
  void AdoptRebuilt(int32_t APageIndex, TpdfDict* ATarget, int32_t ANewNum,
                    std::initializer_list<std::string_view> AKeys);

  TpdfDocument* FDocument;  // borrowed
  TpdfWriterFonts* FFonts;  // owned when FOwnsFonts
  bool FOwnsFonts;
  TpdfWriterFont* FFont = nullptr;  // owned by FFonts
  std::string FAuthor;
};
