// Private types of zefPdf.AutoTag shared by its source files: the tagger's page model and the
// stages of the page analysis (capture, lines and tables, blocks and reading order).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/text/zefPdf.Content.h"

class TpdfDocument;
class TpdfPage;
class TpdfStructElement;
class TpdfTextExtractor;

namespace zef::pdf::autotag {

// Boxes of the tagger: the empty box is (max, max)-(-max, -max) and is neutral under the
// union, which has no special case (unlike TpdfRect::Union, which normalises).
inline constexpr double kBoxMax = std::numeric_limits<double>::max();
inline TpdfRect EmptyBox() { return {kBoxMax, kBoxMax, -kBoxMax, -kBoxMax}; }
inline void BoxAddPoint(TpdfRect& R, double X, double Y) {
  if (X < R.Left) R.Left = X;
  if (X > R.Right) R.Right = X;
  if (Y < R.Bottom) R.Bottom = Y;
  if (Y > R.Top) R.Top = Y;
}
inline TpdfRect BoxUnion(const TpdfRect& A, const TpdfRect& B) {
  return {A.Left < B.Left ? A.Left : B.Left, A.Bottom < B.Bottom ? A.Bottom : B.Bottom,
          A.Right > B.Right ? A.Right : B.Right, A.Top > B.Top ? A.Top : B.Top};
}
inline bool BoxValid(const TpdfRect& R) { return R.Right >= R.Left && R.Top >= R.Bottom && R.Left < kBoxMax / 2; }

enum class TOpKind : uint8_t { okOther, okText, okPaint, okImage, okForm, okShade };

struct TOpInfo {
  int32_t OpStart = 0;
  int32_t OpEnd = 0;
  TOpKind Kind = TOpKind::okOther;
  int32_t PathStart = -1;
  int32_t QDepth = 0;
  bool InBT = false;
  int32_t McDepth = 0;
  bool InArtifact = false;
  bool Structural = false;
  TpdfRect Box;
  bool HasBox = false;
  int32_t Target = -2;
  std::u16string Text;
  std::string Name;  // the operator as read, handed on to the page layout
  TpdfOp Op = TpdfOp::Unknown;
  TpdfMatrix CTM;
  TpdfRGB Fill;
  std::string FontRes;
  double FontSize = 0;
};

// What "q" saves and "Q" restores besides the matrix.
struct TGExtra {
  TpdfRGB Fill;
  std::string FontRes;
  double FontSize = 0;
};

// Trims the characters up to U+0020 at both ends.
std::u16string_view TrimLow(std::u16string_view S);
bool IsBoldFontName(std::string_view Name);
// A list label at the start of S (after white space); AMarkerLen counts UTF-16 units of the
// label with its punctuation.
bool IsListMarker(std::u16string_view S, int32_t& AMarkerLen);
bool IsPageNumberText(std::u16string_view Text);
// Digits become "#", white space is dropped.
std::u16string TextShape(std::u16string_view Text);

// One tagging or analysis job over a document.
class TTagger {
 public:
  // A text line of glyph runs, or the placeholder of a figure or a table.
  class TLine {
   public:
    std::vector<int32_t> Ops;
    TpdfRect Box = EmptyBox();
    std::u16string Text;
    double Size = 0;
    bool Bold = false;
    bool Figure = false;
    int32_t Block = -1;
    int32_t MarkOp = -1;
    int32_t Table = -1;
    double Height() const { return Box.Top - Box.Bottom > 1 ? Box.Top - Box.Bottom : 1; }
  };

  enum TBlockKind : uint8_t { bkP = 0, bkH, bkListItem, bkFigure, bkArtifact, bkTable, bkCell };

  class TBlock {
   public:
    std::vector<TLine*> Lines;  // owned by the page's Lines or CellLines
    TBlockKind Kind = bkP;
    int32_t Level = 0;
    TpdfRect Box = EmptyBox();
    std::u16string Text;
    double Size = 0;
    bool Bold = false;
    int32_t Zone = 0;
    TpdfStructElement* Elem = nullptr;  // owned by the structure tree of the tagging job
    int32_t MarkerOp = -1;
    int32_t Table = 0;
    int32_t Row = 0;
    int32_t Col = 0;
    int32_t RowSpan = 0;
    int32_t ColSpan = 0;
    bool IsTH = false;
  };

  class TTable {
   public:
    TpdfRect Box;
    int32_t Rows = 0;
    int32_t Cols = 0;
    bool HeadRow = false;
    std::vector<std::array<int32_t, 4>> Regions;  // Row, Col, RowSpan, ColSpan
    std::vector<std::vector<TLine*>> CellLines;   // per region; the page's CellLines own them
  };

  class TPageInfo {
   public:
    int32_t Index = 0;
    TBytes Data;
    std::vector<TOpInfo> Ops;
    std::vector<std::unique_ptr<TLine>> Lines;
    std::vector<std::unique_ptr<TBlock>> Blocks;
    bool Tagged = false;
    TpdfRect PageBox;
    std::vector<std::unique_ptr<TTable>> Tables;
    std::vector<std::unique_ptr<TLine>> CellLines;
  };

  TTagger(TpdfDocument* ADoc, const TpdfAutoTagOptions& AOptions);
  ~TTagger();
  TTagger(const TTagger&) = delete;
  TTagger& operator=(const TTagger&) = delete;

  // The whole job, once per tagger: analysis, outline, structure and contents.
  TpdfAutoTagResult Run();
  // Builds and saves the structure tree and rewrites every page's content; Run only.
  void WriteStructure();
  // The content operators of the page with their state and boxes (forms are not entered).
  void CapturePage(TPageInfo& Info, TpdfPage* Page);
  // Runs, lines, ruled tables, vector bullets and figures of a captured page.
  void BuildLines(TPageInfo& Info, TpdfPage* Page, TpdfTextExtractor& Extractor);
  void DetectTables(TPageInfo& Info);
  // Appends ALines to AOutput in reading order (columns detected, nesting bounded).
  void OrderLines(const std::vector<TLine*>& ALines, std::vector<TLine*>& AOutput, int32_t ADepth);
  void BuildBlocks(TPageInfo& Page);
  // Body size, artifacts and headings over the blocks of every page.
  void ClassifyBlocks();
  void AddNote(const std::string& S) { FResult.Notes.push_back(S); }

  TpdfDocument* FDoc;  // outlives the tagger
  TpdfAutoTagOptions FOptions;
  std::vector<std::unique_ptr<TPageInfo>> FPages;
  double FBodySize = 0;
  std::map<std::u16string, int32_t> FZoneCount;
  TpdfAutoTagResult FResult;

 private:
  // The content of one page with every piece marked as tagged content or artifact.
  // AOwner per operator: -2 copied as it is, -1 artifact, else the block (or, where ALabel
  // is set, the list label of that operator in ALabelElem).
  TBytes RewritePage(const TPageInfo& Page, const std::vector<int32_t>& AOwner, const std::vector<bool>& ALabel,
                     const std::unordered_map<int32_t, TpdfStructElement*>& ALabelElem);
  void TagAnnotations(const TPageInfo& Page, TpdfStructElement* ADocument);
  int32_t ZoneOf(const TPageInfo& Page, const TLine& L) const;
};

// More ruling segments than this on one page make it a drawing of hairlines, not a ruled
// table: detection tests every pair of segments and runs when the page view is clicked. A
// table of the largest grid (40 x 200 positions) drawn with rules has 240 segments; tables
// drawn cell by cell as stroked frames stay below the bound up to about 1,200 cells.
inline constexpr size_t kMaxRulingSegments = 5000;
// Reading order recursion: deeper column nesting keeps the given order.
inline constexpr int32_t kMaxOrderDepth = 16;

}  // namespace zef::pdf::autotag
