/*
 * Edits a page by cutting and splicing byte ranges of its content stream, using the operator
 * offsets recorded in a layout analysis. Removing and transforming blocks both end in
 * PdfRewriteContent, which gives the page a new stream and so makes the layout stale: a second
 * edit needs a fresh analysis. Text cannot be transformed in place, so it is set again, in the
 * page's own font where that can encode and draw the words, otherwise in an installed one. Those
 * paths construct a text job first, which measures and may throw, then remove the old operators,
 * then draw.
 */
#include "pdf/tools/zefPdf.EditContent.h"

#include <algorithm>
#include <memory>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.Path.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Throws for an index out of range and for a block without operators, so callers may use
// Ops.front() and Ops.back() unchecked. Index counts from 0 but the message from 1: index 4 is
// reported as block 5. The reference points into Layout.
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
  // Does the work that can be refused: finding the font, scaling, wrapping and the check for room.
  // The caller removes the old operators between this and Draw().
  TSystemText(TpdfDocument* ADoc, int32_t APageIndex, const TpdfRect& R, const std::string& AText,
              const TpdfTextStyle& AStyle, const std::string& AFitText, double AFitWidth)
      : FCanvas(&FFonts, ADoc->GetPage(APageIndex)), FText(AText), FStyle(AStyle) {
    TpdfPage* page = ADoc->GetPage(APageIndex);
    TpdfWriterFont* font = FFonts.System(AStyle.Family, AStyle.Bold, AStyle.Italic);
    FCanvas.SetFont(font, AStyle.Size);
    if (AFitWidth > 0 && !AFitText.empty()) {
      const double t = FCanvas.TextWidth(AFitText);
      // Stretches or squeezes the installed font towards the width the text had in the page's
      // font, within limits that keep it legible. Page width 95 against 100 here gives 95 %; 60
      // against 100 would be 60 % and is held at 80 %.
      if (t > 0) FCanvas.SetHorizontalScaling(std::clamp(AFitWidth / t * 100, 80.0, 120.0));
    }
    FBox = R;
    // The box is open downwards as far as the page's lower edge, so text longer than the old block
    // may run below it; only the page bottom limits it.
    FBox.Bottom = std::min(R.Bottom, page->MediaBox().Bottom);
    // Lines below the box would be dropped without a word: refuse before anything changes.
    std::vector<bool> paraEnd;
    const size_t lines = FCanvas.WrapText(AText, FBox.Right - FBox.Left, paraEnd).size();
    // Baselines start one ascent below the top and go down by step. With first = 20, step = 12 and
    // bottom = 0 they lie at 20, 8 and -4, so two lines fit and a third makes the constructor
    // throw. The 0.01 absorbs rounding.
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
  // Declared before FCanvas because the canvas is constructed with its address; members are built
  // in this order and destroyed in reverse.
  TpdfWriterFonts FFonts;
  TpdfCanvas FCanvas;
  std::string FText;
  TpdfTextStyle FStyle;
  TpdfRect FBox;
};

// Re-setting extracted text is only right when every shown code maps to a character:
// the extractor skips the others, so they would silently vanish.
void CheckMappedText(TpdfDocument* Doc, const TpdfPageLayout& Layout, const TpdfLayoutBlock& Block) {
  // Parses the block's text-showing operators again from their bytes and looks up each character
  // code. One font object is kept per resource name, so a block with many operators loads it once.
  TpdfDict* fontDict = Doc->DictDict(Doc->GetPage(Layout.PageIndex)->Resources(), "Font");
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
    TpdfContentParser parser(TBytes(Layout.Data.begin() + op.OpStart, Layout.Data.begin() + op.OpEnd));
    std::string name;
    if (!parser.Next(name) || parser.Operands().empty()) continue;
    std::vector<const TpdfString*> strings;
    // The string is the last operand in all four operators: the double-quote operator puts two
    // numbers before it, the others take one operand. For TJ that operand is an array mixing
    // strings with kerning numbers, and only the strings count.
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

// Operator offsets are positions in Layout.Data, so they hold only while the page's content is
// byte for byte the same.
void PdfCheckLayout(TpdfDocument* Doc, const TpdfPageLayout& Layout) {
  // Writing an old layout's bytes back would silently undo every edit made since.
  if (Doc->GetPage(Layout.PageIndex)->ContentData() != Layout.Data)
    throw EpdfError("Die Seite wurde seit der Analyse geändert; bitte neu analysieren.");
}

// Builds the new content in one pass over the operators, with c as the read position in the old
// data. Remove may be unsorted, hold duplicates or indices out of range; -1 as an insertion index
// matches no operator. Bytes between operators are kept. With operators at 0-1, 2-3 and 4-5 of "A
// B C", removing the second gives "A  C", both blanks remaining.
void PdfRewriteContent(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Remove,
                       int32_t InsertBefore, int32_t InsertAfter, const std::string& Before, const std::string& After) {
  PdfCheckLayout(Doc, Layout);
  const TBytes& data = Layout.Data;
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  std::vector<bool> flagged(static_cast<size_t>(n), false);
  for (int32_t a : Remove) {
    if (a < 0 || a >= n) continue;
    int32_t s = a;
    // A painting operator takes its path construction with it: a = 7 with PathStart = 4 flags 4 to
    // 7. Left behind, the construction operators would leave an unpainted path that runs into
    // whatever is painted next.
    const int32_t p = Layout.Ops[a].PathStart;
    if (p >= 0 && p <= a) s = p;
    for (int32_t i = s; i <= a; ++i) flagged[i] = true;
  }
  TBytes out;
  out.reserve(data.size() + Before.size() + After.size() + 4);
  size_t c = 0;
  // Emits the old bytes from c up to x but does not move c, so inside the loop a setPos must
  // follow or the same bytes would be written twice. When c is already at or past x nothing is
  // copied.
  auto copyTo = [&](int64_t x) {
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size())));
    if (c < end) out.insert(out.end(), data.begin() + c, data.begin() + end);
  };
  auto setPos = [&](int64_t x) { c = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size()))); };
  for (int32_t i = 0; i < n; ++i) {
    const TpdfPageOp& op = Layout.Ops[i];
    // The order insert before, remove, insert after lets one operator be both removed and an
    // insertion point: Before is written, the operator is skipped, then After is written in its
    // place.
    if (i == InsertBefore) {
      copyTo(op.OpStart);
      setPos(op.OpStart);
      // The line breaks keep the inserted operators from merging with the tokens next to them.
      Append(out, "\n");
      Append(out, Before);
      Append(out, "\n");
    }
    if (flagged[i]) {
      copyTo(op.OpStart);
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
  // The page is pointed at a new stream and the old one is left unmodified, so another page that
  // refers to it keeps its content.
  page->Dict()->Put("Contents", Doc->AddRef(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), std::move(out))));
}

void PdfRemoveOps(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Ops) {
  PdfRewriteContent(Doc, Layout, Ops, -1, -1, "", "");
}

// Turns T, given in page space, into the matrix X for a cm operator issued under CTM. A cm makes
// X·CTM the current matrix, and X = CTM·T·CTM⁻¹ makes that CTM·T: the old mapping followed by T.
// With a CTM that scales by 2 and a T that moves by 10, X moves by 5. CTM must be invertible.
TpdfMatrix PdfConjugateMatrix(const TpdfMatrix& CTM, const TpdfMatrix& T) {
  return CTM.Multiply(T).Multiply(CTM.Invert());
}

// Collects the operators of the listed blocks for a single rewrite, since a second one with the
// same layout would be refused. Unknown indices are skipped here instead of throwing, and with
// nothing to remove the page is not touched.
void PdfDeleteBlocks(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Indices) {
  std::vector<int32_t> ops;
  for (int32_t i : Indices)
    if (i >= 0 && static_cast<size_t>(i) < Layout.Blocks.size())
      ops.insert(ops.end(), Layout.Blocks[i].Ops.begin(), Layout.Blocks[i].Ops.end());
  if (!ops.empty()) PdfRemoveOps(Doc, Layout, ops);
}

// Leaves the block's operators as they are and encloses the run from first to last in q … cm and
// Q, so the changed matrix ends with the block. T is in page space.
void PdfTransformBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfMatrix& T) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  int32_t first = block.Ops.front(), last = block.Ops.back();
  if (first < 0 || last >= n || first > last) throw EpdfError(Format("Block %d gibt es nicht.", {int64_t{Index} + 1}));
  // Path points are transformed by the matrix in force when they are constructed, so the cm has to
  // come before the construction operators, not just before the painting one.
  const int32_t p = Layout.Ops[first].PathStart;
  if (p >= 0 && p < first) first = p;
  // q and cm are not allowed between BT and ET, so a run that touches a text object is refused
  // before anything is written.
  for (int32_t i = first; i <= last; ++i)
    if (Layout.Ops[i].InBT) throw EpdfError("Dieser Inhalt kann nur neu gesetzt werden.");
  const TpdfMatrix X = PdfConjugateMatrix(Layout.Ops[block.Ops.front()].CTM, T);
  const std::string cm = "q " + PdfFormatReal(X.A) + " " + PdfFormatReal(X.B) + " " + PdfFormatReal(X.C) + " " +
                         PdfFormatReal(X.D) + " " + PdfFormatReal(X.E) + " " + PdfFormatReal(X.F) + " cm";
  PdfRewriteContent(Doc, Layout, {}, first, last, cm, "Q");
}

// Turns the block about the centre of its box: a box 40 wide and 20 high at the origin has its
// centre at (20, 10) and afterwards covers 10 to 30 across and -10 to 30 upwards. Whole turns
// cancel through the remainder, so 5 acts like 1, and negative counts turn the other way.
void PdfRotateBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, int32_t QuarterTurns) {
  const TpdfRect& R = BlockOf(Layout, Index).Box;
  const double cx = (R.Left + R.Right) / 2, cy = (R.Bottom + R.Top) / 2;
  const TpdfMatrix T = TpdfMatrix::Translate(-cx, -cy)
                           .Multiply(TpdfMatrix::Rotate((QuarterTurns % 4) * 90.0))
                           .Multiply(TpdfMatrix::Translate(cx, cy));
  PdfTransformBlock(Doc, Layout, Index, T);
}

void PdfReplaceBlockImage(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TBytes& Data) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  // Loaded before the old operators are removed, so an exception from here leaves the page as it
  // was.
  const TpdfImage image = PdfLoadImage(Data);
  PdfRemoveOps(Doc, Layout, block.Ops);
  TpdfRect R = block.Box;
  if (image.Width > 0 && image.Height > 0) {
    const double bw = R.Right - R.Left, bh = R.Top - R.Bottom;
    // The smaller ratio keeps the proportions and fits the image inside the box, and the rest is
    // split evenly on both sides. A 200 × 100 image in a 100 × 100 box gets s = 0.5, becomes 100 ×
    // 50 and has 25 free above and below.
    const double s = std::min(bw / image.Width, bh / image.Height);
    const double w = image.Width * s, h = image.Height * s;
    R = TpdfRect::Create(R.Left + (bw - w) / 2, R.Bottom + (bh - h) / 2, R.Left + (bw + w) / 2, R.Bottom + (bh + h) / 2);
  }
  TpdfWriterFonts fonts;  // no font is drawn: never finished
  TpdfCanvas canvas(&fonts, Doc->GetPage(Layout.PageIndex));
  canvas.Image(image, R);
  canvas.Finish();
}

// Derives a family name and the style flags from a PDF font name. "ABCDEF+TimesNewRomanPS-BoldMT"
// loses its subset prefix, sets Bold, is cut at the hyphen and maps to "Times New Roman". The
// flags are read from the full name, before the cut discards the style part.
std::string PdfFamilyFromFontName(const std::string& Name, bool& Bold, bool& Italic) {
  std::string name = Name;
  if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
  std::string lower = name;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  auto ends = [&](std::string_view w) { return lower.size() >= w.size() && lower.compare(lower.size() - w.size(), w.size(), w) == 0; };
  Bold = has("bold") || has("black") || has("heavy") || has("semibold") || has("demi") || ends(",b");
  Italic = has("italic") || has("oblique") || ends(",i");
  const size_t cut = name.find_first_of("-,");
  // A separator in first place does not cut, as that would leave an empty name.
  if (cut != std::string::npos && cut > 0) name.erase(cut);
  static const struct {
    const char* From;
    const char* To;
  } kMap[] = {{"TimesNewRoman", "Times New Roman"}, {"TimesNewRomanPS", "Times New Roman"},
              {"Times", "Times New Roman"},         {"CourierNew", "Courier New"},
              {"CourierNewPS", "Courier New"},      {"Courier", "Courier New"},
              {"Helvetica", "Arial"},               {"ArialMT", "Arial"}};
  if (name.empty()) return "Arial";
  // Compares whole names, not prefixes; a family that is not in the table is returned as it stands
  // in the font name.
  for (const auto& m : kMap)
    if (SameText(name, m.From)) return m.To;
  return name;
}

// Estimates a style for setting the block again. The size falls back to 11 when the layout has
// none, and the colour is that of the first operator that shows text.
TpdfTextStyle TpdfTextStyle::FromBlock(const TpdfPageLayout& Layout, int32_t Index) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  TpdfTextStyle s;
  s.Size = block.FontSize > 0 ? block.FontSize : 11;
  s.Family = PdfFamilyFromFontName(block.FontName, s.Bold, s.Italic);
  s.Bold = s.Bold || block.Bold;
  for (int32_t i : block.Ops) {
    if (i >= 0 && static_cast<size_t>(i) < Layout.Ops.size() && !Layout.Ops[i].Text.empty()) {
      s.Color = Layout.Ops[i].Fill;
      break;
    }
  }
  const double H = block.Box.Top - block.Box.Bottom;
  // Estimates the line count by assuming a distance of 1.2 sizes: n lines are Size + (n - 1) · 1.2
  // · Size high. Size 10 and H = 34 give 36 / 12 = 3 lines, and the actual spacing is then (34 -
  // 10) / 2 / 10 = 1.2. A single line has no distance to measure and keeps the default spacing.
  int64_t n = RoundHalfEven((H + 0.2 * s.Size) / (1.2 * s.Size));
  if (n <= 0) n = 1;
  if (n > 1) s.LineSpacing = std::clamp((H - s.Size) / static_cast<double>(n - 1) / s.Size, 1.0, 2.5);
  return s;
}

// Only adds text and removes nothing. The constructor throws before drawing if the text has no
// room; an empty FitText or a FitWidth of 0 leaves the letters unscaled.
void PdfSetTextWithSystemFont(TpdfDocument* Doc, int32_t PageIndex, const TpdfRect& R, const std::string& Text,
                              const TpdfTextStyle& Style, const std::string& FitText, double FitWidth) {
  TSystemText job(Doc, PageIndex, R, Text, Style, FitText, FitWidth);
  job.Draw();
}

// Text is wrapped anew in NewBox at its estimated size, so a wider box changes the line breaks and
// not the letters. Other content is scaled and moved to fill NewBox exactly, with its proportions
// following the box.
void PdfMoveBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfRect& NewBox) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  if (IsTextKind(block.Kind)) {
    // The rewrite checks this again, but CheckMappedText and the style already rely on the layout
    // and should not judge a stale one.
    PdfCheckLayout(Doc, Layout);
    CheckMappedText(Doc, Layout, block);
    const TpdfTextStyle style = TpdfTextStyle::FromBlock(Layout, Index);
    // Font and fit first, so a refusal leaves the page as it was.
    TSystemText job(Doc, Layout.PageIndex, NewBox, Utf16ToUtf8(block.Text), style, "", 0);
    PdfRemoveOps(Doc, Layout, block.Ops);
    job.Draw();
    return;
  }
  const TpdfRect& box = block.Box;
  const double bw = box.Right - box.Left, bh = box.Top - box.Bottom;
  // A box without width or height has no scale factor; the page stays unchanged. Written as a
  // negation, the test also catches NaN.
  if (!(bw > 0) || !(bh > 0)) return;
  // Moves the lower left corner to the origin, scales there, then moves to the target. From 10…30
  // to 100…160 the factor is 3: the left edge goes 10, 0, 0, 100 and the right edge 30, 20, 60,
  // 160.
  const TpdfMatrix T = TpdfMatrix::Translate(-box.Left, -box.Bottom)
                           .Multiply(TpdfMatrix::Scale((NewBox.Right - NewBox.Left) / bw, (NewBox.Top - NewBox.Bottom) / bh))
                           .Multiply(TpdfMatrix::Translate(NewBox.Left, NewBox.Bottom));
  PdfTransformBlock(Doc, Layout, Index, T);
}

namespace {

using TCodeMap = std::unordered_map<char16_t, uint32_t>;

std::string LowerAscii(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// CR LF, then every other CR and LF, become one space each.
std::string FlattenBreaks(const std::string& AText) {
  std::string t;
  t.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    t += (AText[i] == '\r' || AText[i] == '\n') ? ' ' : AText[i];
  }
  return t;
}

// Finds the font of the block's first operator that has both a font and text; later fonts in a
// mixed block play no part. Returns null when there is none, when the resources lack it or when
// loading throws, and FontRes may be set even then. The font belongs to Renderer and must not be
// used after it.
TpdfFont* PdfBlockPageFont(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, TpdfRenderer& Renderer,
                           std::string& FontRes) {
  FontRes.clear();
  for (int32_t i : BlockOf(Layout, Index).Ops) {
    if (i < 0 || static_cast<size_t>(i) >= Layout.Ops.size()) continue;
    const TpdfPageOp& op = Layout.Ops[i];
    if (op.FontRes.empty() || op.Text.empty()) continue;
    FontRes = op.FontRes;
    break;
  }
  if (FontRes.empty()) return nullptr;
  TpdfDict* fonts = Doc->DictDict(Doc->GetPage(Layout.PageIndex)->Resources(), "Font");
  TpdfDict* dict = Doc->DictDict(fonts, FontRes);
  if (!dict) return nullptr;
  try {
    return Renderer.Fonts()->Get(dict);
  } catch (const Exception&) {
    return nullptr;
  }
}

// Inverts the font's code-to-character mapping for the characters of Text. True means that each of
// them has a code; after false, Map may be partly filled. Map must come in empty, because the
// search stops once its size reaches the number of characters needed.
bool PdfBuildCodeMap(TpdfFont* Font, TpdfRenderer& Renderer, const std::string& Text, bool CheckGlyphs, TCodeMap& Map) {
  if (Font->Vertical()) return false;
  uint32_t highest = 255;
  switch (Font->Kind()) {
    case fkType1:
    case fkTrueType: break;
    case fkType0: {
      // Composite fonts are accepted only with the Identity-H encoding, where a code is simply two
      // bytes. An encoding given as a stream is not a name and is refused as well.
      const auto* enc = PdfCast<TpdfName>(Font->Document()->Resolve(Font->Dict()->Get("Encoding")));
      if (!enc || enc->Value() != "Identity-H") return false;
      highest = 65535;
      break;
    }
    default: return false;
  }
  // The space is needed even if Text has none, because line breaking and justified drawing measure
  // it. Line breaks are flattened to spaces first and so need no code of their own.
  std::unordered_set<char16_t> needed{u' '};
  for (char16_t ch : Utf8ToUtf16(FlattenBreaks(Text))) needed.insert(ch);
  for (uint32_t c = 0; c <= highest && Map.size() < needed.size(); ++c) {
    const std::u16string u = Utf8ToUtf16(Font->UnicodeStrict(c));
    // Codes that stand for several UTF-16 units, such as ligatures, are passed over, so text with
    // surrogate pairs cannot be mapped and ends in false. If several codes give one character, the
    // lowest usable one wins.
    if (u.size() != 1 || !needed.count(u[0]) || Map.count(u[0])) continue;
    const double w = Font->Advance(c);
    if (!(w > 0)) continue;
    // An embedded font is often a subset that maps a code without containing its glyph, so the
    // outline is tried. The space is exempt, as it has nothing to draw.
    bool ok = !CheckGlyphs || !Font->FontFile() || u[0] == u' ';
    if (!ok) {
      try {
        TpdfPath path;
        TpdfMatrix m;
        ok = Renderer.GlyphOutline(Font, c, w, path, m);
      } catch (const Exception&) {
        ok = false;
      }
    }
    if (ok) Map.emplace(u[0], c);
  }
  for (char16_t ch : needed)
    if (!Map.count(ch)) return false;
  return true;
}

// Advances are thousandths of the font size: 500 at size 12 is 6 units. Characters missing from
// Map add nothing, so the width is complete only for a fully built map.
double PageFontWidth(TpdfFont* Font, const TCodeMap& Map, std::u16string_view AText, double ASize) {
  double w = 0;
  for (char16_t ch : AText)
    if (auto it = Map.find(ch); it != Map.end()) w += Font->Advance(it->second) / 1000 * ASize;
  return w;
}

// Text in the page's own font, broken into lines and measured before the page changes.
class TPageFontText {
 public:
  // Breaks the text into FLines and checks the room, leaving the page unchanged. AMap must cover
  // AText and, like AFont, outlive this object, since only a reference and a pointer are kept.
  TPageFontText(TpdfDocument* ADoc, int32_t APageIndex, const TpdfRect& R, const std::string& AText,
                const TpdfTextStyle& AStyle, const std::string& AFontRes, TpdfFont* AFont, const TCodeMap& AMap)
      : FDoc(ADoc), FPageIndex(APageIndex), FBox(R), FStyle(AStyle), FFontRes(AFontRes), FFont(AFont), FMap(AMap) {
    FBox.Bottom = std::min(R.Bottom, ADoc->GetPage(APageIndex)->MediaBox().Bottom);
    const double W = FBox.Right - FBox.Left;
    std::string text;
    for (size_t i = 0; i < AText.size(); ++i) {
      if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
      text += AText[i] == '\r' ? '\n' : AText[i];
    }
    const std::u16string all = Utf8ToUtf16(text);
    // Each line feed ends a paragraph, and an empty paragraph still yields one empty line, so
    // blank lines in the text keep their height.
    size_t start = 0;
    while (true) {
      const size_t lf = all.find(u'\n', start);
      BreakParagraph(all.substr(start, lf == std::u16string::npos ? std::u16string::npos : lf - start), W);
      if (lf == std::u16string::npos) break;
      start = lf + 1;
    }
    FAscent = FFont->Ascent() / 1000 * AStyle.Size;
    // Fonts may declare no ascent or an absurd one; outside the range above 0 and up to 1.5 sizes,
    // 0.8 of the size places the first baseline.
    if (FAscent <= 0 || FAscent > 1.5 * AStyle.Size) FAscent = 0.8 * AStyle.Size;
    // Distance between baselines. Top 700, ascent 8, size 10 and spacing 1.2 put the last of three
    // lines at 700 - 8 - 2 · 12 = 668.
    const double L = AStyle.Size * AStyle.LineSpacing;
    // Lines below the page bottom would be dropped without a word: refuse instead.
    const double lastY = FBox.Top - FAscent - static_cast<double>(FLines.size() - 1) * L;
    if (!FLines.empty() && lastY < FBox.Bottom - 0.01)
      throw EpdfError("Der Text passt nicht in den Rahmen; es würden Zeilen fehlen.");
  }

  void Draw() {
    TpdfContentBuilder b;
    b.FillRGB(FStyle.Color.R, FStyle.Color.G, FStyle.Color.B);
    b.BeginText();
    // Uses the resource name the page already has for this font, so no font is added; the entry
    // must still be in the page's resources.
    b.Font(FFontRes, FStyle.Size);
    const double W = FBox.Right - FBox.Left, L = FStyle.Size * FStyle.LineSpacing;
    double y = FBox.Top - FAscent;
    for (const auto& [line, last] : FLines) {
      if (y < FBox.Bottom - 0.01) break;
      const double w = Width(line);
      double x = FBox.Left;
      if (FStyle.Align == taCenter) x = FBox.Left + (W - w) / 2;
      else if (FStyle.Align == taRight) x = FBox.Right - w;
      double extra = 0;
      const auto spaces = std::count(line.begin(), line.end(), u' ');
      // Spreads the free width over the spaces: width 200, text 188 and 3 spaces give 4 more per
      // space. A paragraph's last line stays ragged.
      if (FStyle.Align == taJustify && !last && spaces > 0) extra = (W - w) / static_cast<double>(spaces);
      if (!line.empty() && extra == 0) {
        b.TextMatrix(TpdfMatrix::Create(1, 0, 0, 1, x, y));
        b.ShowBytes(Encode(line));
      } else if (!line.empty()) {
        // Places each word with its own matrix. This also works for two-byte codes, on which the
        // PDF word-spacing operator has no effect. An empty word between two spaces draws nothing
        // but still advances xx.
        double xx = x;
        size_t s = 0;
        while (true) {
          const size_t sp = line.find(u' ', s);
          const std::u16string word = line.substr(s, sp == std::u16string::npos ? std::u16string::npos : sp - s);
          b.TextMatrix(TpdfMatrix::Create(1, 0, 0, 1, xx, y));
          if (!word.empty()) b.ShowBytes(Encode(word));
          xx += Width(word + u' ') + extra;
          if (sp == std::u16string::npos) break;
          s = sp + 1;
        }
      }
      y -= L;
    }
    b.EndText();
    FDoc->GetPage(FPageIndex)->AddContent(b.Bytes(), false);
  }

 private:
  double Width(std::u16string_view t) const { return PageFontWidth(FFont, FMap, t, FStyle.Size); }

  // Writes one byte per character, or two with the high byte first for composite fonts: code
  // 0x0124 becomes 01 24. A character outside FMap makes at() throw, so PdfBuildCodeMap must have
  // succeeded for the text.
  TBytes Encode(std::u16string_view t) const {
    TBytes out;
    const bool two = FFont->Kind() == fkType0;
    for (char16_t ch : t) {
      const uint32_t code = FMap.at(ch);
      if (two) out.push_back(static_cast<uint8_t>(code >> 8));
      out.push_back(static_cast<uint8_t>(code & 0xFF));
    }
    return out;
  }

  // Fills lines greedily: a word joins the current line while the result fits in W, otherwise the
  // line is stored and the word starts the next one.
  void BreakParagraph(const std::u16string& P, double W) {
    std::u16string cur;
    size_t s = 0;
    while (true) {
      const size_t sp = P.find(u' ', s);
      const std::u16string word = P.substr(s, sp == std::u16string::npos ? std::u16string::npos : sp - s);
      const std::u16string cand = cur.empty() ? word : cur + u' ' + word;
      if (!cur.empty() && Width(cand) > W) {
        FLines.emplace_back(cur, false);
        cur = word;
      } else {
        cur = cand;
      }
      // Cuts a word that is wider than the line. With 6 units per letter and W = 20, "abcdefgh"
      // becomes "abc", "def" and a rest "gh" that later words can join. At least one character is
      // taken each time, so the loop ends even when W is narrower than a letter.
      while (Width(cur) > W && cur.size() > 1) {
        std::u16string copy = cur;
        while (copy.size() >= 2 && Width(copy) > W) copy.pop_back();
        if (copy.empty()) break;
        FLines.emplace_back(copy, false);
        cur = cur.substr(copy.size());
      }
      if (sp == std::u16string::npos) break;
      s = sp + 1;
    }
    FLines.emplace_back(cur, true);
  }

  TpdfDocument* FDoc;  // the caller's; outlives the job
  int32_t FPageIndex;
  TpdfRect FBox;
  TpdfTextStyle FStyle;
  std::string FFontRes;
  TpdfFont* FFont;  // owned by the caller's renderer
  const TCodeMap& FMap;
  double FAscent = 0;
  // The line's text, and true for the last line of a paragraph, which is not justified.
  std::vector<std::pair<std::u16string, bool>> FLines;
};

}  // namespace

// Keeps the style's family if it is installed, otherwise picks one of three common families from
// the font's flags and name. Fixed pitch is tested before serif, so a monospaced font with serifs
// becomes Courier New.
std::string PdfSubstituteFamily(TpdfFont* Font, const TpdfTextStyle& Style) {
  TpdfFontFace face;
  if (!Style.Family.empty() && PdfSystemFonts().Find(Style.Family, false, false, face)) return Style.Family;
  const std::string name = LowerAscii(Font->BaseFont());
  auto has = [&](std::string_view w) { return name.find(w) != std::string::npos; };
  if (Font->IsFixedPitch() || has("mono") || has("courier") || has("consol")) return "Courier New";
  const bool serif = Font->IsSerif() || has("times") || has("serif") || has("garamond") || has("georgia") ||
                     has("cambria") || has("book") || has("minion") || has("palatino");
  // "serif" is also found in names like "SansSerif"; the test for "sans" sends those to Arial.
  if (serif) return has("sans") ? "Arial" : "Times New Roman";
  return "Arial";
}

// Names the family that PdfReplaceBlockText falls back to when the page's font cannot show the new
// text, without changing the page. If that font cannot be loaded, the name derived from the block
// is returned, installed or not.
std::string PdfBlockFontFamily(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index) {
  const TpdfTextStyle s = TpdfTextStyle::FromBlock(Layout, Index);
  TpdfRenderer renderer(Doc);
  std::string res;
  if (TpdfFont* font = PdfBlockPageFont(Doc, Layout, Index, renderer, res)) return PdfSubstituteFamily(font, s);
  return s.Family;
}

// Blank text just deletes the block. Otherwise the page's own font is tried first, then an
// installed one; in both cases the job is built before the removal, so text without room throws
// while the old block is still there.
void PdfReplaceBlockText(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const std::string& NewText,
                         const TpdfTextStyle& Style) {
  const TpdfLayoutBlock block = BlockOf(Layout, Index);
  PdfCheckLayout(Doc, Layout);
  TpdfRect R = block.Box;
  R.Right = std::max(R.Right, R.Left + 20);
  // A little slack keeps rounding or slightly different widths from wrapping a line that used to
  // fit: 100 wide becomes 102, and a box 5 wide first becomes 20, then 21.
  R.Right += std::max(1.0, (R.Right - R.Left) * 0.02);
  // A block lower than 1.8 sizes is taken as one line and may grow to the right instead of
  // wrapping. The right margin mirrors the left one, but is at least 18: with a crop box from 0 to
  // 600 and the block at 72, the text may reach 528.
  if (block.Box.Top - block.Box.Bottom < std::max(1.0, Style.Size) * 1.8) {
    const TpdfRect C = Doc->GetPage(Layout.PageIndex)->CropBox();
    R.Right = std::max(R.Right, C.Right - std::max(18.0, block.Box.Left - C.Left));
  }
  if (Trim(NewText).empty()) {
    PdfRemoveOps(Doc, Layout, block.Ops);
    return;
  }
  TpdfRenderer renderer(Doc);
  TCodeMap map;
  std::string fontRes;
  TpdfFont* font = PdfBlockPageFont(Doc, Layout, Index, renderer, fontRes);
  if (font && PdfBuildCodeMap(font, renderer, NewText, true, map)) {
    TPageFontText job(Doc, Layout.PageIndex, R, NewText, Style, fontRes, font, map);
    PdfRemoveOps(Doc, Layout, block.Ops);
    job.Draw();
    return;
  }
  TpdfTextStyle S = Style;
  const std::string F = FlattenBreaks(NewText);
  double fitWidth = 0;
  if (font) {
    S.Family = PdfSubstituteFamily(font, Style);
    // The failed attempt may have left entries that would end the new search too early. Glyphs are
    // not checked this time, since only the widths are wanted; if characters are still missing,
    // fitWidth stays 0 and the installed font is not scaled.
    map.clear();
    if (PdfBuildCodeMap(font, renderer, F, false, map)) fitWidth = PageFontWidth(font, map, Utf8ToUtf16(F), Style.Size);
  }
  // The installed font is found and the text measured before the block goes.
  TSystemText job(Doc, Layout.PageIndex, R, NewText, S, F, fitWidth);
  PdfRemoveOps(Doc, Layout, block.Ops);
  job.Draw();
}
