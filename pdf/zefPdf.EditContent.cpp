/*
 * Edits a page by copying the content bytes recorded in its layout, leaving operators out and
 * splicing new ones in. Deletion, transformation and image replacement all run through
 * PdfRewriteContent, which first compares the page with the layout and then gives the page a new
 * stream. Text is not transformed: PdfMoveBlock has TSystemText find a font and measure, removes
 * the old operators and then draws. Because a rewrite changes the page's bytes, whatever may
 * refuse an edit has to run before the removal.
 */
#include "pdf/zefPdf.EditContent.h"

#include <algorithm>
#include <memory>

#include <map>

#include "pdf/zefPdf.AutoTag.h"
#include "pdf/zefPdf.Content.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Errors.h"
#include "pdf/zefPdf.Font.h"
#include "pdf/zefPdf.Images.h"
#include "pdf/zefPdf.Objects.h"
#include "pdf/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Also refuses a block without operators, so callers may use Ops.front() and Ops.back() unchecked.
// Messages count from 1: Index 0 is reported as block 1.
const TpdfLayoutBlock& BlockOf(const TpdfPageLayout& Layout, int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Layout.Blocks.size() || Layout.Blocks[Index].Ops.empty())
    throw EpdfError(Format("Block %d gibt es nicht.", {int64_t{Index} + 1}));
  return Layout.Blocks[Index];
}

void Append(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

bool IsTextKind(TpdfLayoutKind k) { return k == lkParagraph || k == lkHeading || k == lkListItem || k == lkCell; }

// Text in an installed font on one page canvas, found and measured before the page changes.
class TSystemText {
 public:
  TSystemText(TpdfDocument* ADoc, int32_t APageIndex, const TpdfRect& R, const std::string& AText,
              const TpdfTextStyle& AStyle, const std::string& AFitText, double AFitWidth)
      : FCanvas(&FFonts, ADoc->GetPage(APageIndex)), FText(AText), FStyle(AStyle) {
    TpdfPage* page = ADoc->GetPage(APageIndex);
    TpdfWriterFont* font = FFonts.System(AStyle.Family, AStyle.Bold, AStyle.Italic);
    FCanvas.SetFont(font, AStyle.Size);
    if (AFitWidth > 0 && !AFitText.empty()) {
      // The scale stays within 80 to 120 percent: text 100 wide meant for 90 gets 90, text meant
      // for 60 gets 80 and remains wider than asked.
      const double t = FCanvas.TextWidth(AFitText);
      if (t > 0) FCanvas.SetHorizontalScaling(std::clamp(AFitWidth / t * 100, 80.0, 120.0));
    }
    FBox = R;
    // The y axis points up, so the smaller bottom is the lower one. Text longer than R may run
    // down to the page edge, while a box already reaching further keeps its own bottom.
    FBox.Bottom = std::min(R.Bottom, page->MediaBox().Bottom);
    // Lines below the box would be dropped without a word: refuse before anything changes.
    std::vector<bool> paraEnd;
    const size_t lines = FCanvas.WrapText(AText, FBox.Right - FBox.Left, paraEnd).size();
    // Lines are counted by baseline. With Top 700, ascent 10, size 10, spacing 1.2 and Bottom 666
    // the baselines are 690, 678 and 666, so three lines fit and a fourth at 654 is refused. The
    // 0.01 absorbs rounding on the last one.
    const double first = FBox.Top - font->Ascent(AStyle.Size), step = AStyle.Size * AStyle.LineSpacing;
    size_t fit = 0;
    while (fit < lines && first - static_cast<double>(fit) * step >= FBox.Bottom - 0.01) ++fit;
    if (fit < lines) throw EpdfError("Der Text passt nicht in den Rahmen; es würden Zeilen fehlen.");
  }

  void Draw() {
    FCanvas.SetFillColor(FStyle.Color.R, FStyle.Color.G, FStyle.Color.B);
    FCanvas.TextBox(FBox, FText, FStyle.Align, FStyle.LineSpacing);
    FCanvas.Finish();
    FFonts.Finish();
  }

 private:
  // Must stay declared before FCanvas, which takes its address: members are built in this order
  // and destroyed in reverse, so the fonts exist as long as the canvas does.
  TpdfWriterFonts FFonts;
  TpdfCanvas FCanvas;
  std::string FText;
  TpdfTextStyle FStyle;
  TpdfRect FBox;
};

// Re-setting extracted text is only right when every shown code maps to a character:
// the extractor skips the others, so they would silently vanish.
void CheckMappedText(TpdfDocument* Doc, const TpdfPageLayout& Layout, const TpdfLayoutBlock& Block) {
  TpdfDict* fontDict = Doc->DictDict(Doc->GetPage(Layout.PageIndex)->Resources(), "Font");
  // Keyed by resource name, so a font used by many operators of the block is built once.
  std::map<std::string, std::unique_ptr<TpdfFont>> fonts;
  for (int32_t i : Block.Ops) {
    if (i < 0 || static_cast<size_t>(i) >= Layout.Ops.size()) continue;
    const TpdfPageOp& op = Layout.Ops[i];
    if (op.Name != "Tj" && op.Name != "TJ" && op.Name != "'" && op.Name != "\"") continue;
    TpdfDict* d = Doc->DictDict(fontDict, op.FontRes);
    if (!d) continue;
    auto& font = fonts[op.FontRes];
    if (!font) font = std::make_unique<TpdfFont>(Doc, d);
    if (op.OpStart < 0 || op.OpEnd < op.OpStart || static_cast<size_t>(op.OpEnd) > Layout.Data.size()) continue;
    // Parses just this operator's bytes, which the range test above keeps inside Data.
    TpdfContentParser parser(TBytes(Layout.Data.begin() + op.OpStart, Layout.Data.begin() + op.OpEnd));
    std::string name;
    if (!parser.Next(name) || parser.Operands().empty()) continue;
    std::vector<const TpdfString*> strings;
    // The text is the last operand of all four operators; the double quote operator has two
    // spacing numbers before it. In a TJ array the numbers between the strings are adjustments and
    // are passed over.
    const TpdfObject* last = parser.Operands().back().get();
    if (const auto* str = PdfCast<TpdfString>(last)) strings.push_back(str);
    if (const auto* arr = PdfCast<TpdfArray>(last))
      for (int32_t k = 0; k < arr->Count(); ++k)
        if (const auto* str = PdfCast<TpdfString>(arr->Items(k))) strings.push_back(str);
    for (const TpdfString* str : strings)
      for (const TpdfCharCode& cc : font->ReadCodes(str->Bytes()))
        if (font->Unicode(cc.Code).empty())
          throw EpdfError("Der Text dieses Blocks lässt sich nicht lesen und kann nicht neu gesetzt werden.");
  }
}

}  // namespace

void PdfCheckLayout(TpdfDocument* Doc, const TpdfPageLayout& Layout) {
  // Writing an old layout's bytes back would silently undo every edit made since.
  if (Doc->GetPage(Layout.PageIndex)->ContentData() != Layout.Data)
    throw EpdfError("Die Seite wurde seit der Analyse geändert; bitte neu analysieren.");
}

// One pass over the operators, which must be in stream order. Bytes between operators are copied
// too, so untouched content keeps its exact form.
void PdfRewriteContent(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Remove,
                       int32_t InsertBefore, int32_t InsertAfter, const std::string& Before, const std::string& After) {
  PdfCheckLayout(Doc, Layout);
  const TBytes& data = Layout.Data;
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  std::vector<bool> flagged(static_cast<size_t>(n), false);
  for (int32_t a : Remove) {
    if (a < 0 || a >= n) continue;
    int32_t s = a;
    // A painting operator takes its path along: with PathStart 4 and a = 7, operators 4 to 7 are
    // flagged. Left behind, the construction operators would run into the next path.
    const int32_t p = Layout.Ops[a].PathStart;
    if (p >= 0 && p <= a) s = p;
    for (int32_t i = s; i <= a; ++i) flagged[i] = true;
  }
  TBytes out;
  out.reserve(data.size() + Before.size() + After.size() + 4);
  // First byte of data not yet dealt with. copyTo leaves it in place, so each copy is followed by
  // setPos, and a copy to a point already passed adds nothing.
  size_t c = 0;
  auto copyTo = [&](int64_t x) {
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size())));
    if (c < end) out.insert(out.end(), data.begin() + c, data.begin() + end);
  };
  auto setPos = [&](int64_t x) { c = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size()))); };
  for (int32_t i = 0; i < n; ++i) {
    const TpdfPageOp& op = Layout.Ops[i];
    if (i == InsertBefore) {
      copyTo(op.OpStart);
      setPos(op.OpStart);
      // The line breaks keep inserted text from fusing with neighbouring tokens.
      Append(out, "\n");
      Append(out, Before);
      Append(out, "\n");
    }
    if (flagged[i]) {
      copyTo(op.OpStart);
      // For an operator at bytes 10 to 20 the copy stops at 10 and the cursor jumps to 20, which
      // drops it.
      setPos(op.OpEnd);
    }
    if (i == InsertAfter) {
      copyTo(op.OpEnd);
      setPos(op.OpEnd);
      Append(out, "\n");
      Append(out, After);
      Append(out, "\n");
    }
  }
  copyTo(static_cast<int64_t>(data.size()));
  TpdfPage* page = Doc->GetPage(Layout.PageIndex);
  // A new stream object replaces the old one instead of altering it, since another page may refer
  // to the same stream. Its dictionary names no filter because the bytes are plain.
  page->Dict()->Put("Contents", Doc->AddRef(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), std::move(out))));
}

void PdfRemoveOps(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Ops) {
  PdfRewriteContent(Doc, Layout, Ops, -1, -1, "", "");
}

TpdfMatrix PdfConjugateMatrix(const TpdfMatrix& CTM, const TpdfMatrix& T) {
  // The left factor applies first, and cm puts X in front of CTM, so X × CTM has to equal CTM × T.
  // With a CTM that doubles and a T that shifts by 10, X shifts by 5, which the CTM turns into 10.
  // CTM must be invertible.
  return CTM.Multiply(T).Multiply(CTM.Invert());
}

void PdfDeleteBlocks(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Indices) {
  std::vector<int32_t> ops;
  for (int32_t i : Indices)
    if (i >= 0 && static_cast<size_t>(i) < Layout.Blocks.size())
      ops.insert(ops.end(), Layout.Blocks[i].Ops.begin(), Layout.Blocks[i].Ops.end());
  // An operator listed twice does no harm, as the rewrite only sets a flag. An empty list must
  // stop here, or the page would still get a new stream.
  if (!ops.empty()) PdfRemoveOps(Doc, Layout, ops);
}

void PdfTransformBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfMatrix& T) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  int32_t first = block.Ops.front(), last = block.Ops.back();
  if (first < 0 || last >= n || first > last) throw EpdfError(Format("Block %d gibt es nicht.", {int64_t{Index} + 1}));
  // q and cm are not allowed between path construction and painting, so the insertion moves back
  // to the start of the path.
  const int32_t p = Layout.Ops[first].PathStart;
  if (p >= 0 && p < first) first = p;
  // Tests the whole span, not just the block's own operators, because q and Q enclose everything
  // from first to last and may not stand inside a text object.
  for (int32_t i = first; i <= last; ++i)
    if (Layout.Ops[i].InBT) throw EpdfError("Dieser Inhalt kann nur neu gesetzt werden.");
  const TpdfMatrix X = PdfConjugateMatrix(Layout.Ops[block.Ops.front()].CTM, T);
  const std::string cm = "q " + PdfFormatReal(X.A) + " " + PdfFormatReal(X.B) + " " + PdfFormatReal(X.C) + " " +
                         PdfFormatReal(X.D) + " " + PdfFormatReal(X.E) + " " + PdfFormatReal(X.F) + " cm";
  // The closing Q restores the graphics state, so content after the block keeps its old matrix.
  PdfRewriteContent(Doc, Layout, {}, first, last, cm, "Q");
}

void PdfRotateBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, int32_t QuarterTurns) {
  const TpdfRect& R = BlockOf(Layout, Index).Box;
  const double cx = (R.Left + R.Right) / 2, cy = (R.Bottom + R.Top) / 2;
  // Centre to the origin, turn, and back. In a box of 100 by 40 at the origin, one turn takes the
  // corner (100, 40) to (30, 70). Five turns equal one, and negative counts turn clockwise.
  const TpdfMatrix T = TpdfMatrix::Translate(-cx, -cy)
                           .Multiply(TpdfMatrix::Rotate((QuarterTurns % 4) * 90.0))
                           .Multiply(TpdfMatrix::Translate(cx, cy));
  PdfTransformBlock(Doc, Layout, Index, T);
}

void PdfReplaceBlockImage(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TBytes& Data) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  // Loaded before the removal, so an exception here leaves the old picture in place.
  const TpdfImage image = PdfLoadImage(Data);
  PdfRemoveOps(Doc, Layout, block.Ops);
  TpdfRect R = block.Box;
  if (image.Width > 0 && image.Height > 0) {
    const double bw = R.Right - R.Left, bh = R.Top - R.Bottom;
    // The smaller ratio keeps the proportions: a 400 × 400 picture in a 200 × 100 box gets s =
    // 0.25, becomes 100 × 100 and is centred with 50 free on either side.
    const double s = std::min(bw / image.Width, bh / image.Height);
    const double w = image.Width * s, h = image.Height * s;
    R = TpdfRect::Create(R.Left + (bw - w) / 2, R.Bottom + (bh - h) / 2, R.Left + (bw + w) / 2, R.Bottom + (bh + h) / 2);
  }
  TpdfWriterFonts fonts;  // no font is drawn: never finished
  TpdfCanvas canvas(&fonts, Doc->GetPage(Layout.PageIndex));
  canvas.Image(image, R);
  canvas.Finish();
}

std::string PdfFamilyFromFontName(const std::string& Name, bool& Bold, bool& Italic) {
  std::string name = Name;
  // "ABCDEF+TimesNewRomanPS-BoldMT" loses its first seven characters, is found bold, is cut at the
  // hyphen and maps to "Times New Roman". Weight and slope must be read before the cut, which
  // discards the suffix naming them.
  if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
  std::string lower = name;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  auto ends = [&](std::string_view w) { return lower.size() >= w.size() && lower.compare(lower.size() - w.size(), w.size(), w) == 0; };
  Bold = has("bold") || has("black") || has("heavy") || has("semibold") || has("demi") || ends(",b");
  Italic = has("italic") || has("oblique") || ends(",i");
  const size_t cut = name.find_first_of("-,");
  if (cut != std::string::npos && cut > 0) name.erase(cut);
  static const struct {
    const char* From;
    const char* To;
  } kMap[] = {{"TimesNewRoman", "Times New Roman"}, {"TimesNewRomanPS", "Times New Roman"},
              {"Times", "Times New Roman"},         {"CourierNew", "Courier New"},
              {"CourierNewPS", "Courier New"},      {"Courier", "Courier New"},
              {"Helvetica", "Arial"},               {"ArialMT", "Arial"}};
  if (name.empty()) return "Arial";
  for (const auto& m : kMap)
    if (SameText(name, m.From)) return m.To;
  return name;
}

TpdfTextStyle TpdfTextStyle::FromBlock(const TpdfPageLayout& Layout, int32_t Index) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  TpdfTextStyle s;
  s.Size = block.FontSize > 0 ? block.FontSize : 11;
  s.Family = PdfFamilyFromFontName(block.FontName, s.Bold, s.Italic);
  s.Bold = s.Bold || block.Bold;
  for (int32_t i : block.Ops) {
    // The first operator that shows text decides the colour for the whole block.
    if (i >= 0 && static_cast<size_t>(i) < Layout.Ops.size() && !Layout.Ops[i].Text.empty()) {
      s.Color = Layout.Ops[i].Fill;
      break;
    }
  }
  const double H = block.Box.Top - block.Box.Bottom;
  // Assumes H = Size + (n - 1) × 1.2 × Size. Size 10 and H 38 give 40 / 12, so n = 3, and the
  // spacing becomes 28 / 2 / 10 = 1.4. A single line keeps the default spacing.
  int64_t n = RoundHalfEven((H + 0.2 * s.Size) / (1.2 * s.Size));
  if (n <= 0) n = 1;
  if (n > 1) s.LineSpacing = std::clamp((H - s.Size) / static_cast<double>(n - 1) / s.Size, 1.0, 2.5);
  return s;
}

void PdfSetTextWithSystemFont(TpdfDocument* Doc, int32_t PageIndex, const TpdfRect& R, const std::string& Text,
                              const TpdfTextStyle& Style, const std::string& FitText, double FitWidth) {
  // The constructor does all the refusing; the page is written in Draw.
  TSystemText job(Doc, PageIndex, R, Text, Style, FitText, FitWidth);
  job.Draw();
}

void PdfMoveBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfRect& NewBox) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  if (IsTextKind(block.Kind)) {
    PdfCheckLayout(Doc, Layout);
    CheckMappedText(Doc, Layout, block);
    const TpdfTextStyle style = TpdfTextStyle::FromBlock(Layout, Index);
    // Font and fit first, so a refusal leaves the page as it was.
    TSystemText job(Doc, Layout.PageIndex, NewBox, Utf16ToUtf8(block.Text), style, "", 0);
    // Must come before Draw: once new text is on the page, its bytes no longer match Layout.Data
    // and the removal would be refused.
    PdfRemoveOps(Doc, Layout, block.Ops);
    job.Draw();
    return;
  }
  const TpdfRect& box = block.Box;
  const double bw = box.Right - box.Left, bh = box.Top - box.Bottom;
  // No scale can be derived from a box without width or height, so such a block stays where it is.
  // The negated form also catches NaN.
  if (!(bw > 0) || !(bh > 0)) return;
  // Maps the old box onto NewBox: from 100..200 to 300..500 the scale is 2, and x = 150 goes to
  // 50, 100 and finally 400.
  const TpdfMatrix T = TpdfMatrix::Translate(-box.Left, -box.Bottom)
                           .Multiply(TpdfMatrix::Scale((NewBox.Right - NewBox.Left) / bw, (NewBox.Top - NewBox.Bottom) / bh))
                           .Multiply(TpdfMatrix::Translate(NewBox.Left, NewBox.Bottom));
  PdfTransformBlock(Doc, Layout, Index, T);
}
