// Page layout of invoice capture: lines, words, segments and ruling lines of every page in
// layout coordinates (points, origin at the lower-left corner of the displayed page, y up).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TeiRect {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;

  // Any two opposite corners give the same rectangle.
  static TeiRect Create(double ALeft, double ABottom, double ARight, double ATop);
  static TeiRect Empty() { return {}; }
  bool IsEmpty() const { return Right <= Left || Top <= Bottom; }
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
  double CenterX() const { return (Left + Right) / 2; }
  double CenterY() const { return (Bottom + Top) / 2; }
  // An empty Self gives R unchanged (even an empty R); an empty R gives Self.
  TeiRect Union(const TeiRect& R) const;
  // Strict: rectangles that only touch do not intersect.
  bool Intersects(const TeiRect& R) const {
    return R.Left < Right && R.Right > Left && R.Bottom < Top && R.Top > Bottom;
  }
  // Edges included.
  bool Contains(double X, double Y) const { return Left <= X && X <= Right && Bottom <= Y && Y <= Top; }
  double OverlapX(const TeiRect& R) const;
  double OverlapY(const TeiRect& R) const;
};

// One positioned piece of text handed to TeiDocumentLayout::Build.
struct TeiTextItem {
  int32_t Page = 0;
  std::string Text;
  TeiRect R;
  double Baseline = 0;
  double FontSize = 0;  // 0 when the source gives no size
  bool Bold = false;
};

struct TeiTextWord {
  std::string Text;
  TeiRect R;
  double FontSize = 0;
  bool Bold = false;
};

// Words of one line not separated by a wide gap; word indexes inclusive.
struct TeiSegment {
  std::string Text;
  TeiRect R;
  int32_t FirstWord = 0;
  int32_t LastWord = 0;
};

// A ruling line, stored as a rectangle 1 point thick around its centre line.
struct TeiRule {
  TeiRect R;
  bool Horizontal = false;
};

class TeiTextLine {
 public:
  int32_t Page = 0;
  int32_t Index = 0;
  std::vector<TeiTextWord> Words;        // left to right
  std::vector<TeiSegment> Segments;      // left to right
  TeiRect R;
  double Baseline = 0;
  double FontSize = 0;  // the dominant size, to half a point
  bool Bold = false;    // every word bold
  std::string Text;     // the segment texts, two spaces between them
  bool Repeated = false;

  // The first segment spanning X, -1 when none.
  int32_t SegmentAt(double X) const;
  int32_t NextSegment(int32_t ASegment) const;
  std::string SegmentText(int32_t AIndex) const;
};

class TeiPageLayout {
 public:
  TeiPageLayout(int32_t AIndex, double AWidth, double AHeight);
  ~TeiPageLayout();
  TeiPageLayout(const TeiPageLayout&) = delete;
  TeiPageLayout& operator=(const TeiPageLayout&) = delete;

  int32_t Index = 0;
  double Width = 0;
  double Height = 0;
  std::vector<TeiRule> Rules;

  // Top of the page first; each line's Index is its position here.
  const std::vector<std::unique_ptr<TeiTextLine>>& Lines() const { return FLines; }

  // ADistance is the reach outwards in points; 1 point on the inner side counts too.
  bool RuleAbove(const TeiRect& R, double ADistance) const;
  bool RuleBelow(const TeiRect& R, double ADistance) const;
  bool RuleLeft(const TeiRect& R, double ADistance) const;
  bool RuleRight(const TeiRect& R, double ADistance) const;
  // Every line's text followed by a line feed.
  std::string Text() const;
  // The lines whose rectangle intersects R; they stay owned by the page.
  std::vector<TeiTextLine*> LinesIn(const TeiRect& R) const;
  // The words whose centre lies in R, one space between words, a line feed between lines.
  std::string TextIn(const TeiRect& R) const;
  // R as fractions of the page from its top-left corner (y downwards); unchanged on a page
  // without positive size.
  TeiRect Normalize(const TeiRect& R) const;
  TeiRect Denormalize(const TeiRect& R) const;

 private:
  friend class TeiDocumentLayout;
  std::vector<std::unique_ptr<TeiTextLine>> FLines;
};

class TeiDocumentLayout {
 public:
  TeiDocumentLayout();
  ~TeiDocumentLayout();
  TeiDocumentLayout(const TeiDocumentLayout&) = delete;
  TeiDocumentLayout& operator=(const TeiDocumentLayout&) = delete;

  const std::vector<std::unique_ptr<TeiPageLayout>>& Pages() const { return FPages; }
  double MedianFontSize() const { return FMedianFontSize; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& AValue) { FFileName = AValue; }
  bool FromOcr() const { return FFromOcr; }
  void SetFromOcr(bool AValue) { FFromOcr = AValue; }
  double OcrQuality() const { return FOcrQuality; }
  void SetOcrQuality(double AValue) { FOcrQuality = AValue; }

  // The new page, still owned by the document; its Index is its position.
  TeiPageLayout* AddPage(double AWidth, double AHeight);
  // (Re)builds the lines of the existing pages; items of pages that do not exist are ignored.
  void Build(std::span<const TeiTextItem> AItems);
  // The page texts, a form feed before a page's text once some text was collected.
  std::string Text() const;
  int32_t LineCount() const;
  // Some page holds 20 or more UTF-16 units of line text.
  bool HasText() const;
  std::vector<TeiTextLine*> AllLines() const;

 private:
  void BuildPage(TeiPageLayout& APage, std::vector<const TeiTextItem*>& AItems);
  void FlagRepeated();
  std::vector<std::unique_ptr<TeiPageLayout>> FPages;
  double FMedianFontSize = 0;
  std::string FFileName;
  bool FFromOcr = false;
  double FOcrQuality = 1.0;
};

// The shape of a line's text: lower case, every ASCII digit "#", runs of characters at or
// below U+0020 one space, trimmed ("  Seite 2 von 12 " gives "seite # von ##").
std::string EiTextPattern(std::string_view AText);
