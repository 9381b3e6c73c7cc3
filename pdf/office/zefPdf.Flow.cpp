#include "pdf/office/zefPdf.Flow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"

namespace {

// A table nested deeper than this in cells is an attack, not a document; it measures as 0.
constexpr int32_t kMaxTableNesting = 64;
// Grid columns of one table; wider grids keep their first columns.
constexpr int64_t kMaxGridColumns = 16384;
// Page sizes outside these bounds (points) are taken at the nearest bound. Margins, indents,
// spacing and column widths are cut back to the largest side as well: the positions summed
// from them then stay numbers a content stream can write.
constexpr double kFlowMinPageSide = 3;
constexpr double kFlowMaxPageSide = 14400;
// Margins and indents leave the text at least this width, or half of what lies between
// the page edges or cell walls when that is less; wider insets would set a word per line.
constexpr double kMinTextWidth = 72;
// Word's own largest line spacing given as a multiple of the line.
constexpr double kMaxLineSpacing = 132;

bool HasColor(const std::vector<double>& c) { return c.size() >= 3; }

double ClampPageSide(double v) { return std::clamp(v, kFlowMinPageSide, kFlowMaxPageSide); }

// Font and picture sizes beyond a page side show nothing sensible, and sums of them could
// leave the range of finite numbers that a content stream can hold.
double SaneSize(double v, double ADefault) { return std::isfinite(v) ? std::clamp(v, 0.0, kFlowMaxPageSide) : ADefault; }

bool UsablePageSize(double w, double h) { return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0; }

// A length from a reader within [ALow, AHigh]; what is not a number counts as 0.
double SaneLength(double v, double ALow, double AHigh) {
  return std::clamp(std::isfinite(v) ? v : 0.0, ALow, std::max(ALow, AHigh));
}

// Cuts two opposite insets (margins, indents) back until the text between them keeps
// kMinTextWidth of ASpan, or half of ASpan when that is less. An inset that fits into its half
// stays; the other one gives way. Negative insets (text reaching outwards) stay as they are.
void FitInsets(double& A, double& B, double ASpan) {
  const double span = std::max(ASpan, 0.0);
  const double room = span - std::min(kMinTextWidth, span / 2);
  if (A + B <= room) return;
  if (A <= room / 2)
    B = room - A;
  else if (B <= room / 2)
    A = room - B;
  else
    A = B = room / 2;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Model

TpdfFlowBlock::TpdfFlowBlock(TpdfFlowBlockKind AKind) : Kind(AKind), Borders(AKind == fbTable) {
  if (AKind == fbTable) Rows = std::make_unique<std::vector<std::vector<std::unique_ptr<TpdfFlowCell>>>>();
}

TpdfFlowBlock::~TpdfFlowBlock() = default;

void TpdfFlowBlock::AddText(const std::string& AText, const TpdfFlowStyle& AStyle) {
  if (AText.empty()) return;
  TpdfFlowRun r;
  r.Kind = frText;
  r.Text = AText;
  r.Style = AStyle;
  Runs.push_back(std::move(r));
}

bool TpdfFlowBlock::IsEmpty() const {
  if (!ListLabel.empty()) return false;
  for (const TpdfFlowRun& r : Runs) {
    if (r.Kind != frText) return false;
    for (char c : r.Text)
      if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

TpdfFlowCell::TpdfFlowCell() = default;
TpdfFlowCell::~TpdfFlowCell() = default;

TpdfFlowDocument::TpdfFlowDocument() = default;
TpdfFlowDocument::~TpdfFlowDocument() = default;

TpdfFlowBlock* TpdfFlowDocument::AddParagraph() {
  Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
  return Blocks.back().get();
}

bool PdfFlowLinkAllowed(const std::string& AUri) {
  const size_t colon = AUri.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = AUri.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// ---------------------------------------------------------------------------------------
// Typesetter

namespace zef::pdf::flow {

struct TPiece {
  TpdfFlowRunKind Kind = frText;
  std::string Text;
  bool Space = false;
  const TpdfFlowStyle* Style = nullptr;  // the run's style; the block outlives its pieces
  TpdfWriterFont* Font = nullptr;
  double Size = 0;  // the style's size, within sane bounds
  double Width = 0;
  double SpaceWidth = 0;
  double Ascent = 0;
  double Descent = 0;
  double LineH = 0;
  std::shared_ptr<TpdfImage> Image;  // decoded once, for measuring and drawing
  double ImgW = 0, ImgH = 0;
};

struct TLine {
  int32_t First = 0, Last = -1;
  double Width = 0;
  double Ascent = 0;
  double Descent = 0;
  double LineH = 0;
  int32_t Spaces = 0;
  bool EndsParagraph = false;
};

class TSetter {
 public:
  // AFonts nil: the setter makes and owns its collection.
  TSetter(TpdfFlowDocument* AFlow, TpdfDocument* ADoc, TpdfWriterFonts* AFonts);
  ~TSetter();

  void Run();

  double SetParagraph(const TpdfFlowBlock& B, bool ADraw, bool AMayBreak, double X, double W, double ATop);
  double MeasureBlock(const TpdfFlowBlock& B, double W, int32_t ADepth = 0);

  TpdfCanvas* FCanvas = nullptr;  // FOwnCanvas, or the frame setter's caller's canvas
  int32_t FPageIndex = 0;
  double FPageW = 0, FPageH = 0;
  std::unique_ptr<TpdfAnnotator> FAnnot;

 private:
  TpdfWriterFont* FontFor(const TpdfFlowStyle& S);
  double PdfY(double Y) const { return FPageH - Y; }
  void NewPage();
  void FinishPage();
  void DrawBox(const std::vector<double>& AColor, bool AFrame, double X, double ATop, double W, double H);
  std::vector<TPiece> BuildPieces(const TpdfFlowBlock& B);
  static std::vector<TLine> BreakLines(const std::vector<TPiece>& P, double W, double F);
  double MeasureCell(const TpdfFlowCell& C, double W, int32_t ADepth);
  // Words wider than ARoom cut into pieces that fit.
  static void SplitWideWords(std::vector<TPiece>& APieces, double ARoom);
  // A table's cells placed on its grid from X over W, and its row heights, the cells measured at
  // ADepth (the depth of the table's own cells).
  struct TPlacedCell {
    const TpdfFlowCell* Cell;
    double X, W;
  };
  struct TTableLayout {
    std::vector<std::vector<TPlacedCell>> Rows;
    std::vector<double> Heights;
  };
  TTableLayout LayOutTable(const TpdfFlowBlock& B, double X, double W, int32_t ADepth);
  // One row's cells: shading, frames, then the content from ATop + 3; ADepth is the cells' depth.
  void DrawRow(const TpdfFlowBlock& B, const std::vector<TPlacedCell>& ARow, double ATop, double AHeight,
               int32_t ADepth);
  // A table inside a cell at ADepth, drawn without page breaks; the height it used, which is
  // what MeasureBlock gives for it.
  double DrawNestedTable(const TpdfFlowBlock& B, double X, double W, double ATop, int32_t ADepth);
  void SetTable(const TpdfFlowBlock& B, double X, double W);
  // The flow document's margins cut back to fit the current page size.
  void FitMargins();

  TpdfDocument* FDoc;       // the caller's target document
  TpdfFlowDocument* FFlow;  // the caller's flow document
  TpdfWriterFonts* FFonts;  // FOwnedFonts or the caller's
  std::unique_ptr<TpdfWriterFonts> FOwnedFonts;
  std::unordered_map<std::string, TpdfWriterFont*> FFontCache;
  TpdfPage* FPage = nullptr;
  std::unique_ptr<TpdfCanvas> FOwnCanvas;
  double FY = 0;
  // The flow document's margins as they fit the current page.
  double FMarginLeft = 0, FMarginRight = 0, FMarginTop = 0, FMarginBottom = 0;
};

TSetter::TSetter(TpdfFlowDocument* AFlow, TpdfDocument* ADoc, TpdfWriterFonts* AFonts)
    : FDoc(ADoc), FFlow(AFlow), FFonts(AFonts) {
  if (!FFonts) {
    FOwnedFonts = std::make_unique<TpdfWriterFonts>();
    FFonts = FOwnedFonts.get();
  }
  FAnnot = std::make_unique<TpdfAnnotator>(FDoc, FFonts);
}

TSetter::~TSetter() = default;

TpdfWriterFont* TSetter::FontFor(const TpdfFlowStyle& S) {
  std::string family = S.Monospace ? std::string("Courier New") : S.Font;
  if (family.empty()) family = "Helvetica";
  std::string key = family;
  key += S.Bold ? "|b" : "|-";
  key += S.Italic ? "i" : "-";
  if (auto it = FFontCache.find(key); it != FFontCache.end()) return it->second;
  TpdfWriterFont* f = FFonts->System(family, S.Bold, S.Italic);
  FFontCache.emplace(key, f);
  return f;
}

void TSetter::FinishPage() {
  if (!FOwnCanvas) return;
  FOwnCanvas->Finish();
  FOwnCanvas.reset();
  FCanvas = nullptr;
}

void TSetter::NewPage() {
  FinishPage();
  FPage = FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, FPageW, FPageH));
  FPageIndex = FDoc->PageCount() - 1;
  FOwnCanvas = TpdfCanvas::Create(FFonts, FPage);
  FCanvas = FOwnCanvas.get();
  FY = FMarginTop;
}

void TSetter::DrawBox(const std::vector<double>& AColor, bool AFrame, double X, double ATop, double W, double H) {
  const bool fill = HasColor(AColor);
  if (!fill && !AFrame) return;
  const TpdfRect r = TpdfRect::Create(X, PdfY(ATop + H), X + W, PdfY(ATop));
  if (fill) FCanvas->SetFillColor(AColor[0], AColor[1], AColor[2]);
  if (AFrame) {
    FCanvas->SetStrokeColor(0.4, 0.4, 0.4);
    FCanvas->SetLineWidth(0.5);
  }
  FCanvas->Rectangle(r, fill, AFrame);
}

std::vector<TPiece> TSetter::BuildPieces(const TpdfFlowBlock& B) {
  std::vector<TPiece> pieces;
  for (const TpdfFlowRun& run : B.Runs) {
    const double size = SaneSize(run.Style.Size, 11);
    if (run.Kind == frBreak) {
      TPiece p;
      p.Kind = frBreak;
      p.Size = size;
      p.Style = &run.Style;
      p.Font = FontFor(run.Style);
      p.Ascent = p.Font->Ascent(size);
      p.Descent = -std::fabs(p.Font->Descent(size));
      pieces.push_back(std::move(p));
      continue;
    }
    if (run.Kind == frImage) {
      TPiece p;
      p.Kind = frImage;
      p.Style = &run.Style;
      p.Size = size;
      try {
        p.Image = std::make_shared<TpdfImage>(PdfLoadImage(run.Image));
      } catch (const Exception&) {
        // Neither PNG nor JPEG (or damaged): the picture is left out, the text goes on.
        continue;
      }
      p.ImgW = SaneSize(run.ImageWidth, 0);
      p.ImgH = SaneSize(run.ImageHeight, 0);
      if (p.ImgW <= 0 || p.ImgH <= 0) {
        p.ImgW = SaneSize(p.Image->Width * 0.75, 0);
        p.ImgH = SaneSize(p.Image->Height * 0.75, 0);
      }
      p.Font = FontFor(run.Style);
      p.Width = p.ImgW;
      p.Ascent = p.ImgH;
      pieces.push_back(std::move(p));
      continue;
    }
    TpdfWriterFont* font = FontFor(run.Style);
    const std::string text = run.Kind == frTab ? std::string("\t") : run.Text;
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\t') {
        TPiece p;
        p.Kind = frTab;
        p.Style = &run.Style;
        p.Size = size;
        p.Font = font;
        p.Width = std::max(2 * size, 24.0);
        p.Ascent = font->Ascent(size);
        p.Descent = -std::fabs(font->Descent(size));
        pieces.push_back(std::move(p));
        ++i;
      } else if (c == ' ') {
        if (!pieces.empty() && pieces.back().Kind == frText && !pieces.back().Space) {
          pieces.back().Space = true;
          pieces.back().SpaceWidth = font->TextWidth(" ", size);
        }
        ++i;
      } else {
        size_t e = i;
        while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
        TPiece p;
        p.Kind = frText;
        p.Text = text.substr(i, e - i);
        p.Style = &run.Style;
        p.Size = size;
        p.Font = font;
        p.Width = font->TextWidth(p.Text, size);
        p.Ascent = font->Ascent(size);
        p.Descent = -std::fabs(font->Descent(size));
        p.LineH = font->LineHeight(size);
        pieces.push_back(std::move(p));
        i = e;
      }
    }
  }
  return pieces;
}

std::vector<TLine> TSetter::BreakLines(const std::vector<TPiece>& P, double W, double F) {
  std::vector<TLine> lines;
  TLine line;
  double r = 0;
  double room = W - F;
  auto flush = [&](bool last, bool final) {
    const bool empty = line.Last < line.First;
    if (!empty || (final && !P.empty())) {
      line.EndsParagraph = last;
      lines.push_back(line);
    }
  };
  for (int32_t i = 0; i < static_cast<int32_t>(P.size()); ++i) {
    const TPiece& p = P[i];
    if (p.Kind == frBreak) {
      line.Ascent = std::max(line.Ascent, p.Ascent);
      line.Descent = std::min(line.Descent, p.Descent);
      flush(false, false);
      line = TLine();
      line.First = i + 1;
      r = 0;
      room = W;
      continue;
    }
    if (line.Last >= line.First && room < r + p.Width) {
      flush(false, false);
      line = TLine();
      line.First = i;
      r = 0;
      room = W;
    }
    r += p.Width;
    line.Last = i;
    line.Width = r;
    if (p.Space) {
      r += p.SpaceWidth;
      line.Spaces++;
    }
    line.Ascent = std::max(line.Ascent, p.Ascent);
    line.Descent = std::min(line.Descent, p.Descent);
    line.LineH = std::max(line.LineH, p.LineH);
  }
  flush(true, true);
  if (!lines.empty()) lines.back().EndsParagraph = true;
  return lines;
}

void TSetter::SplitWideWords(std::vector<TPiece>& APieces, double ARoom) {
  if (!(ARoom > 0)) return;
  if (std::none_of(APieces.begin(), APieces.end(), [&](const TPiece& p) { return p.Kind == frText && p.Width > ARoom; }))
    return;
  std::vector<TPiece> out;
  out.reserve(APieces.size());
  for (TPiece& p : APieces) {
    if (p.Kind != frText || p.Width <= ARoom) {
      out.push_back(std::move(p));
      continue;
    }
    // Each distinct character is measured once: a word of megabytes costs one pass over it.
    std::unordered_map<uint32_t, double> widths;
    const std::string& t = p.Text;
    auto piece = [&](size_t AFrom, size_t ATo, double AWidth) {
      TPiece c;
      c.Kind = frText;
      c.Text = t.substr(AFrom, ATo - AFrom);
      c.Style = p.Style;
      c.Font = p.Font;
      c.Size = p.Size;
      c.Width = AWidth;
      c.Ascent = p.Ascent;
      c.Descent = p.Descent;
      c.LineH = p.LineH;
      out.push_back(std::move(c));
    };
    size_t start = 0, i = 0;
    double w = 0;
    while (i < t.size()) {
      const auto lead = static_cast<unsigned char>(t[i]);
      size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      len = std::min(len, t.size() - i);
      // Continuation bytes belong to the character before them; a mark that combines with the
      // character before it stays with it too (U+0300..U+036F).
      while (i + len < t.size() && (static_cast<unsigned char>(t[i + len]) & 0xC0) == 0x80) ++len;
      uint32_t key = 0;
      for (size_t k = 0; k < len && k < 4; ++k) key = key << 8 | static_cast<unsigned char>(t[i + k]);
      auto [it, fresh] = widths.try_emplace(key, 0.0);
      if (fresh) it->second = p.Font->TextWidth(t.substr(i, len), p.Size);
      const bool combining = len == 2 && key >= 0xCC80 && key <= 0xCDAF;
      if (i > start && !combining && w + it->second > ARoom) {
        piece(start, i, w);
        start = i;
        w = 0;
      }
      w += it->second;
      i += len;
    }
    piece(start, t.size(), w);
    out.back().Space = p.Space;
    out.back().SpaceWidth = p.SpaceWidth;
  }
  APieces = std::move(out);
}

double TSetter::SetParagraph(const TpdfFlowBlock& B, bool ADraw, bool AMayBreak, double X, double W, double ATop) {
  std::vector<TPiece> pieces = BuildPieces(B);
  const double baseSize = B.Runs.empty() ? 11 : SaneSize(B.Runs.front().Style.Size, 11);
  // The block's geometry as it fits: indents keep some width between them and reach outwards
  // into the page margins at most (frames have none). The bounds do not depend on X, so that
  // measuring gives what drawing does.
  const double spaceBefore = SaneLength(B.SpaceBefore, -kFlowMaxPageSide, kFlowMaxPageSide);
  const double spaceAfter = SaneLength(B.SpaceAfter, -kFlowMaxPageSide, kFlowMaxPageSide);
  const double lineSpacing = std::isfinite(B.LineSpacing) ? std::clamp(B.LineSpacing, 0.0, kMaxLineSpacing) : 1;
  const double listHanging = SaneLength(B.ListHanging, 0, kFlowMaxPageSide);
  double indentLeft = SaneLength(B.IndentLeft, -FMarginLeft, kFlowMaxPageSide);
  double indentRight = SaneLength(B.IndentRight, -FMarginRight, kFlowMaxPageSide);
  FitInsets(indentLeft, indentRight, W);
  const double inner = W - indentLeft - indentRight;
  const double firstLine = SaneLength(B.FirstLine, -FMarginLeft - indentLeft,
                                      std::max(inner - std::min(kMinTextWidth, std::max(inner, 0.0) / 2), 0.0));
  const double room = B.NoWrap ? 1e9 : inner;
  const double usable = FPageH - FMarginTop - FMarginBottom;
  // A word no line can hold is broken across lines, at the narrowest line's width.
  if (!B.NoWrap) SplitWideWords(pieces, std::min(room, room - firstLine));
  const std::vector<TLine> lines = BreakLines(pieces, room, firstLine);
  double y = ATop + spaceBefore;
  TpdfWriterFont* defFont = FontFor(TpdfFlowStyle::Default());
  if (lines.empty()) {
    const double h = spaceBefore + defFont->LineHeight(baseSize) * lineSpacing + spaceAfter;
    // An empty paragraph keeps its room in the page flow as it does in cells and frames.
    if (ADraw && AMayBreak) FY = ATop + h;
    return h;
  }
  if (ADraw && B.Shading.size() >= 3) {
    const double h = MeasureBlock(B, W) - spaceBefore - spaceAfter;
    DrawBox(B.Shading, false, X + indentLeft - 2, y, inner + 4, h);
  }
  for (size_t li = 0; li < lines.size(); ++li) {
    TLine line = lines[li];
    if (line.Ascent == 0) {
      line.Ascent = defFont->Ascent(baseSize);
      line.Descent = -std::fabs(defFont->Descent(baseSize));
    }
    const double natural = std::max(line.LineH, line.Ascent - line.Descent);
    double lh = natural * lineSpacing;
    // Spacing stretches a line to the page's usable height at most, so that its text stays on it.
    if (lh > natural && usable > 0) lh = std::max(natural, std::min(lh, usable));
    if (ADraw && AMayBreak && y + lh > FPageH - FMarginBottom && y > FMarginTop + 1) {
      NewPage();
      y = FY;
    }
    const double baseline = y + line.Ascent + (lh - (line.Ascent - line.Descent)) / 2;
    if (ADraw) {
      const double indent = indentLeft + (li == 0 ? firstLine : 0);
      const double room2 = W - indent - indentRight;
      double x = X + indent;
      if (B.Align == faCenter)
        x += (room2 - line.Width) / 2;
      else if (B.Align == faRight)
        x += room2 - line.Width;
      double extra = 0;
      if (B.Align == faJustify && !line.EndsParagraph && line.Spaces > 0) {
        int32_t n = line.Spaces;
        if (line.Last >= line.First && pieces[line.Last].Space) --n;
        n = std::max(n, 1);
        extra = std::max(0.0, (room2 - line.Width) / n);
      }
      const double by = PdfY(baseline);
      if (li == 0 && !B.ListLabel.empty() && line.Last >= line.First) {
        const TPiece& first = pieces[line.First];
        const double size = first.Size;
        FCanvas->SetFillColor(0, 0, 0);
        FCanvas->SetFont(first.Font, size);
        const double lw = first.Font->TextWidth(B.ListLabel + " ", size);
        FCanvas->Text(X + indentLeft - std::max(listHanging, lw), by, B.ListLabel);
      }
      for (int32_t i = line.First; i <= line.Last; ++i) {
        const TPiece& p = pieces[i];
        const bool gapAfter = p.Space && i != line.Last;
        if (p.Kind == frText) {
          const TpdfFlowStyle& s = *p.Style;
          const double cr = HasColor(s.Color) ? s.Color[0] : 0;
          const double cg = HasColor(s.Color) ? s.Color[1] : 0;
          const double cb = HasColor(s.Color) ? s.Color[2] : 0;
          FCanvas->SetFillColor(cr, cg, cb);
          FCanvas->SetFont(p.Font, p.Size);
          FCanvas->Text(x, by, p.Text);
          if (s.Underline || s.Strike || !s.Link.empty()) {
            FCanvas->SetStrokeColor(cr, cg, cb);
            FCanvas->SetLineWidth(std::max(0.5, p.Size / 16));
          }
          if (s.Underline) {
            const double uy = by - 0.12 * p.Size;
            FCanvas->Line(x, uy, x + p.Width + (gapAfter ? p.SpaceWidth + extra : 0), uy);
          }
          if (s.Strike) {
            const double sy = by + 0.3 * p.Size;
            FCanvas->Line(x, sy, x + p.Width, sy);
          }
          if (FAnnot && !s.Link.empty() && PdfFlowLinkAllowed(s.Link))
            FAnnot->AddLink(FPageIndex, TpdfRect::Create(x, by + p.Descent, x + p.Width, by + p.Ascent), s.Link);
        } else if (p.Kind == frImage) {
          FCanvas->Image(*p.Image, TpdfRect::Create(x, by, x + p.ImgW, by + p.ImgH));
        }
        x += p.Width;
        if (gapAfter) x += p.SpaceWidth + extra;
      }
    }
    y += lh;
  }
  if (ADraw && AMayBreak) FY = y + spaceAfter;
  return y + spaceAfter - ATop;
}

double TSetter::MeasureBlock(const TpdfFlowBlock& B, double W, int32_t ADepth) {
  switch (B.Kind) {
    case fbParagraph: return SetParagraph(B, false, false, 0, W, 0);
    case fbPageBreak: return 0;
    case fbRule: return 12;
    case fbTable: break;
  }
  if (ADepth >= kMaxTableNesting || !B.Rows) return 0;
  double h = 0;
  // A table in a cell is drawn on its grid as a table of the page is: measured so too.
  if (ADepth > 0) {
    for (double rh : LayOutTable(B, 0, W, ADepth + 1).Heights) h += rh;
    return h;
  }
  for (const auto& row : *B.Rows) {
    double rh = 0;
    const double share = W / std::max<size_t>(row.size(), 1);
    for (const auto& cell : row)
      rh = std::max(rh, MeasureCell(*cell, cell->Width > 0 ? std::min(cell->Width, kFlowMaxPageSide) : share, ADepth + 1));
    h += rh;
  }
  return h;
}

double TSetter::MeasureCell(const TpdfFlowCell& C, double W, int32_t ADepth) {
  double h = 6;
  for (const auto& b : C.Blocks) h += MeasureBlock(*b, W - 8, ADepth);
  return h;
}

TSetter::TTableLayout TSetter::LayOutTable(const TpdfFlowBlock& B, double X, double W, int32_t ADepth) {
  TTableLayout layout;
  if (!B.Rows) return layout;
  // Spans come from the file: sum them wide enough that no sum can overflow.
  int64_t count = 0;
  for (const auto& row : *B.Rows) {
    int64_t sum = 0;
    for (const auto& cell : row) sum += std::max<int64_t>(1, cell->ColSpan);
    count = std::max(count, sum);
  }
  count = std::min(count, kMaxGridColumns);
  if (count == 0) return layout;
  std::vector<double> widths;
  if (static_cast<int64_t>(B.ColumnWidths.size()) == count) {
    widths = B.ColumnWidths;
    for (double& w : widths) w = SaneLength(w, 0, kFlowMaxPageSide);
  } else
    widths.assign(static_cast<size_t>(count), W / static_cast<double>(count));
  double total = 0;
  for (double w : widths) total += w;
  if (total > W && total > 0)
    for (double& w : widths) w *= W / total;
  // Prefix sums: a cell's width and left edge in constant time, whatever its span.
  std::vector<double> edge(widths.size() + 1, 0);
  for (size_t i = 0; i < widths.size(); ++i) edge[i + 1] = edge[i] + widths[i];

  layout.Rows.reserve(B.Rows->size());
  layout.Heights.reserve(B.Rows->size());
  for (const auto& row : *B.Rows) {
    std::vector<TPlacedCell>& placed = layout.Rows.emplace_back();
    placed.reserve(row.size());
    int64_t c = 0;
    double rowH = 0;
    for (const auto& cell : row) {
      const int64_t s = std::max<int64_t>(1, cell->ColSpan);
      const int64_t from = std::min(c, count);
      const int64_t to = std::min(c + s, count);
      const double cw = edge[static_cast<size_t>(to)] - edge[static_cast<size_t>(from)];
      placed.push_back({cell.get(), X + edge[static_cast<size_t>(from)], cw});
      rowH = std::max(rowH, MeasureCell(*cell, cw, ADepth));
      c += s;
    }
    layout.Heights.push_back(rowH);
  }
  return layout;
}

void TSetter::DrawRow(const TpdfFlowBlock& B, const std::vector<TPlacedCell>& ARow, double ATop, double AHeight,
                      int32_t ADepth) {
  for (const TPlacedCell& pc : ARow) {
    const TpdfFlowCell& cell = *pc.Cell;
    if (cell.Borders < 0) {
      DrawBox(cell.Shading, B.Borders, pc.X, ATop, pc.W, AHeight);
    } else {
      DrawBox(cell.Shading, false, pc.X, ATop, pc.W, AHeight);
      if (cell.Borders != 0) {
        FCanvas->SetStrokeColor(0, 0, 0);
        FCanvas->SetLineWidth(0.5);
        const double top = PdfY(ATop), bottom = PdfY(ATop + AHeight), l = pc.X, r = pc.X + pc.W;
        if (cell.Borders & 1) FCanvas->Line(l, bottom, l, top);
        if (cell.Borders & 2) FCanvas->Line(r, bottom, r, top);
        if (cell.Borders & 4) FCanvas->Line(l, top, r, top);
        if (cell.Borders & 8) FCanvas->Line(l, bottom, r, bottom);
      }
    }
    double y = ATop + 3;
    for (const auto& b : cell.Blocks) {
      if (b->Kind == fbParagraph)
        y += SetParagraph(*b, true, false, pc.X + 4, pc.W - 8, y);
      else if (b->Kind == fbTable)
        // The text of a table in a cell is the user's as much as any other: drawn, not only
        // given its room.
        y += DrawNestedTable(*b, pc.X + 4, pc.W - 8, y, ADepth);
    }
  }
}

double TSetter::DrawNestedTable(const TpdfFlowBlock& B, double X, double W, double ATop, int32_t ADepth) {
  if (ADepth >= kMaxTableNesting || !B.Rows) return 0;
  const TTableLayout layout = LayOutTable(B, X, W, ADepth + 1);
  double y = ATop;
  for (size_t r = 0; r < layout.Rows.size(); ++r) {
    DrawRow(B, layout.Rows[r], y, layout.Heights[r], ADepth + 1);
    y += layout.Heights[r];
  }
  return y - ATop;
}

void TSetter::SetTable(const TpdfFlowBlock& B, double X, double W) {
  const TTableLayout layout = LayOutTable(B, X, W, 1);
  if (layout.Rows.empty()) return;
  for (size_t r = 0; r < layout.Rows.size(); ++r) {
    const double rowH = layout.Heights[r];
    if (FY + rowH > FPageH - FMarginBottom && FY > FMarginTop + 1) NewPage();
    DrawRow(B, layout.Rows[r], FY, rowH, 1);
    FY += rowH;
  }
  FY += 6;
}

void TSetter::FitMargins() {
  FMarginLeft = SaneLength(FFlow->MarginLeft, 0, kFlowMaxPageSide);
  FMarginRight = SaneLength(FFlow->MarginRight, 0, kFlowMaxPageSide);
  FMarginTop = SaneLength(FFlow->MarginTop, 0, kFlowMaxPageSide);
  FMarginBottom = SaneLength(FFlow->MarginBottom, 0, kFlowMaxPageSide);
  FitInsets(FMarginLeft, FMarginRight, FPageW);
  FitInsets(FMarginTop, FMarginBottom, FPageH);
}

void TSetter::Run() {
  FPageW = FFlow->PageWidth;
  FPageH = FFlow->PageHeight;
  if (!UsablePageSize(FPageW, FPageH)) {
    FPageW = 595.28;
    FPageH = 841.89;
  }
  FPageW = ClampPageSide(FPageW);
  FPageH = ClampPageSide(FPageH);
  FitMargins();
  NewPage();
  double w = FPageW - FMarginLeft - FMarginRight;
  for (const auto& block : FFlow->Blocks) {
    const TpdfFlowBlock& b = *block;
    switch (b.Kind) {
      case fbParagraph: SetParagraph(b, true, true, FMarginLeft, w, FY); break;
      case fbTable: SetTable(b, FMarginLeft, w); break;
      case fbPageBreak:
        if (UsablePageSize(b.PageWidth, b.PageHeight)) {
          FPageW = ClampPageSide(b.PageWidth);
          FPageH = ClampPageSide(b.PageHeight);
          FitMargins();
          w = FPageW - FMarginLeft - FMarginRight;
        }
        NewPage();
        break;
      case fbRule:
        FCanvas->SetStrokeColor(0.6, 0.6, 0.6);
        FCanvas->SetLineWidth(0.75);
        FCanvas->Line(FMarginLeft, PdfY(FY + 6), FMarginLeft + w, PdfY(FY + 6));
        FY += 12;
        break;
    }
  }
  FinishPage();
  FAnnot.reset();
  FFonts->Finish();
  if (!FFlow->Title.empty()) {
    TpdfMetadata meta;
    meta.Load(FDoc);
    meta.Title = FFlow->Title;
    meta.Save(FDoc, true);
  }
}

}  // namespace zef::pdf::flow

void PdfTypesetFlow(TpdfFlowDocument& AFlow, TpdfDocument& ADoc) {
  zef::pdf::flow::TSetter setter(&AFlow, &ADoc, nullptr);
  setter.Run();
}

// ---------------------------------------------------------------------------------------
// Frame setter

TpdfFlowFrameSetter::TpdfFlowFrameSetter(TpdfDocument* ADoc, TpdfWriterFonts* AFonts)
    : FFlow(std::make_unique<TpdfFlowDocument>()),
      FSetter(std::make_unique<zef::pdf::flow::TSetter>(FFlow.get(), ADoc, AFonts)) {}

TpdfFlowFrameSetter::~TpdfFlowFrameSetter() = default;

double TpdfFlowFrameSetter::Measure(const TpdfFlowBlockList& ABlocks, double AWidth) {
  double h = 0;
  for (const auto& b : ABlocks) h += FSetter->MeasureBlock(*b, AWidth);
  return h;
}

void TpdfFlowFrameSetter::Draw(TpdfCanvas* ACanvas, int32_t APageIndex, const TpdfFlowBlockList& ABlocks,
                               double APageHeight, double AX, double ATop, double AWidth) {
  FSetter->FCanvas = ACanvas;
  FSetter->FPageIndex = APageIndex;
  FSetter->FPageH = APageHeight;
  double y = ATop;
  for (const auto& b : ABlocks)
    if (b->Kind == fbParagraph) y += FSetter->SetParagraph(*b, true, false, AX, AWidth, y);
  FSetter->FCanvas = nullptr;
}

void TpdfFlowFrameSetter::Finish() { FSetter->FAnnot.reset(); }
