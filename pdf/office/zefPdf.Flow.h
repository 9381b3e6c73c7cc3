// The flow document that the office and HTML importers build (paragraphs of styled runs,
// tables, rules, page breaks), the typesetter that breaks it into new PDF pages, and the
// frame setter that sets flow paragraphs into a box the caller chose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfCanvas;
class TpdfDocument;
class TpdfWriterFonts;

enum TpdfFlowRunKind : uint8_t { frText = 0, frBreak, frTab, frImage };
enum TpdfFlowAlign : uint8_t { faLeft = 0, faCenter, faRight, faJustify };
enum TpdfFlowBlockKind : uint8_t { fbParagraph = 0, fbTable, fbPageBreak, fbRule };

// Character style, copied into every run. Colours are R, G, B in 0..1; fewer than three
// entries mean black.
struct TpdfFlowStyle {
  std::string Font = "Helvetica";
  double Size = 11;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  std::vector<double> Color;
  std::string Link;  // URI; every word of the run becomes a link area
  bool Monospace = false;

  static TpdfFlowStyle Default() { return {}; }
};

struct TpdfFlowRun {
  TpdfFlowRunKind Kind = frText;
  std::string Text;
  TpdfFlowStyle Style;
  TBytes Image;  // the whole PNG or JPEG file of an frImage run
  // Displayed size in points; either one 0 or less: pixel size × 0.75.
  double ImageWidth = 0;
  double ImageHeight = 0;
};

class TpdfFlowCell;

class TpdfFlowBlock {
 public:
  explicit TpdfFlowBlock(TpdfFlowBlockKind AKind);
  virtual ~TpdfFlowBlock();
  TpdfFlowBlock(const TpdfFlowBlock&) = delete;
  TpdfFlowBlock& operator=(const TpdfFlowBlock&) = delete;

  // Appends a text run with a copy of the style; empty text adds nothing.
  void AddText(const std::string& AText, const TpdfFlowStyle& AStyle);
  // Only blank text runs (code 32 and below) and no list label.
  bool IsEmpty() const;

  TpdfFlowBlockKind Kind;
  std::vector<TpdfFlowRun> Runs;
  TpdfFlowAlign Align = faLeft;
  double SpaceBefore = 0;
  double SpaceAfter = 0;
  double IndentLeft = 0;
  double IndentRight = 0;
  double FirstLine = 0;
  double LineSpacing = 1.15;
  std::string ListLabel;
  double ListHanging = 18;
  int32_t HeadingLevel = 0;
  bool NoWrap = false;
  std::vector<double> Shading;
  // Tables only (null otherwise): rows of owned cells.
  std::unique_ptr<std::vector<std::vector<std::unique_ptr<TpdfFlowCell>>>> Rows;
  std::vector<double> ColumnWidths;
  bool Borders;
  // Page breaks: size of the following pages, used when both are positive.
  double PageWidth = 0;
  double PageHeight = 0;
};

using TpdfFlowBlockList = std::vector<std::unique_ptr<TpdfFlowBlock>>;

class TpdfFlowCell {
 public:
  TpdfFlowCell();
  ~TpdfFlowCell();
  TpdfFlowCell(const TpdfFlowCell&) = delete;
  TpdfFlowCell& operator=(const TpdfFlowCell&) = delete;

  TpdfFlowBlockList Blocks;
  int32_t ColSpan = 1;
  double Width = 0;  // used only when the table is measured as a whole
  std::vector<double> Shading;
  bool IsHeader = false;
  // -1: the table's Borders flag; else edges drawn in black: 1 left, 2 right, 4 top, 8 bottom.
  int32_t Borders = -1;
};

class TpdfFlowDocument {
 public:
  TpdfFlowDocument();
  ~TpdfFlowDocument();
  TpdfFlowDocument(const TpdfFlowDocument&) = delete;
  TpdfFlowDocument& operator=(const TpdfFlowDocument&) = delete;

  // A new paragraph at the end; the document keeps it.
  TpdfFlowBlock* AddParagraph();

  TpdfFlowBlockList Blocks;
  double PageWidth = 595.28;
  double PageHeight = 841.89;
  double MarginLeft = 70.87;
  double MarginRight = 70.87;
  double MarginTop = 70.87;
  double MarginBottom = 56.69;
  std::string Title;  // empty: the metadata stays as it is
};

// Link targets that become link annotations: http, https and mailto (any letter case).
bool PdfFlowLinkAllowed(const std::string& AUri);

// Appends the pages of the flow document to ADoc, writes its fonts and, when the flow has
// one, its title. The flow stays the caller's. Font lookup and document errors pass on; the
// pages made so far stay in ADoc. Pictures that are neither PNG nor JPEG are left out.
void PdfTypesetFlow(TpdfFlowDocument& AFlow, TpdfDocument& ADoc);

namespace zef::pdf::flow {
class TSetter;
}

// Sets flow paragraphs into boxes on pages and canvases the caller owns; never makes or
// breaks pages. Protocol: Measure/Draw any number of times, Finish, free; then the caller
// writes its fonts.
class TpdfFlowFrameSetter {
 public:
  // ADoc and AFonts outlive the frame setter; the fonts stay the caller's.
  TpdfFlowFrameSetter(TpdfDocument* ADoc, TpdfWriterFonts* AFonts);
  ~TpdfFlowFrameSetter();
  TpdfFlowFrameSetter(const TpdfFlowFrameSetter&) = delete;
  TpdfFlowFrameSetter& operator=(const TpdfFlowFrameSetter&) = delete;

  // Height of the blocks at that width; nothing is drawn.
  double Measure(const TpdfFlowBlockList& ABlocks, double AWidth);
  // Draws the paragraphs from ATop (from the top of the page) down; other blocks are skipped.
  void Draw(TpdfCanvas* ACanvas, int32_t APageIndex, const TpdfFlowBlockList& ABlocks, double APageHeight,
            double AX, double ATop, double AWidth);
  // Frees the link writer; once, after the last Draw.
  void Finish();

 private:
  std::unique_ptr<TpdfFlowDocument> FFlow;
  std::unique_ptr<zef::pdf::flow::TSetter> FSetter;
};
