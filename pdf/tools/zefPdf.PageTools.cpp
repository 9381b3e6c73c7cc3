/*
 * Changes pages in place: it stamps texts, watermarks and fills onto them, cuts those stamps out
 * again, and sets boxes, sizes and page labels; N-up instead builds a new document from page
 * contents turned into form XObjects. The adding functions share one path: pick the pages, draw
 * through a canvas between PdfBeginAddition and PdfEndAddition, finish the canvas, and only then,
 * where the drawing belongs underneath, reorder the content streams. Removal relies on the ZPTool
 * name that PdfBeginAddition writes, found again by walking the page content. Matrices follow the
 * PDF form x' = x·A + y·C + E, y' = x·B + y·D + F.
 */
#include "pdf/tools/zefPdf.PageTools.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Indexed by TpdfAddition, so the order must match the enum. The names are also stored in written
// files: PdfRemoveAdditions compares against them, and a renamed entry would no longer match
// stamps written before.
constexpr const char* kAdditionNames[] = {"HeaderFooter", "Watermark", "Background"};
// Indexed by TpdfPageBoxKind; the order must follow that enum (pbCrop first, pbMedia last).
constexpr const char* kBoxKeys[] = {"CropBox", "TrimBox", "BleedBox", "ArtBox", "MediaBox"};
constexpr double kDegToRad = 0.017453292519943295;

// A given list is passed on as it is: no range check, no sorting, no removal of duplicates. A page
// listed twice is therefore worked on twice, and in PdfAddHeaderFooter it uses up two Bates
// numbers.
std::vector<int32_t> Selection(TpdfDocument* Doc, const std::vector<int32_t>& Pages) {
  if (!Pages.empty()) return Pages;
  std::vector<int32_t> all(static_cast<size_t>(std::max(0, Doc->PageCount())));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  return all;
}

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  // The search goes on behind the inserted text, so a value that contains the placeholder itself
  // cannot make the loop run forever. The callers pass a non-empty placeholder.
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
}

TBytes AsBytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// The remainder of a negative number is negative in C++, hence the second step: -90 gives -90 +
// 360 = 270, and 450 gives 90.
int32_t NormalRotate(int32_t r) { return ((r % 360) + 360) % 360; }

// Maps the page as shown (origin at its lower-left corner, width and height as seen) to
// user space; the viewer turns the page clockwise by its Rotate.
TpdfMatrix ViewToUser(const TpdfRect& C, int32_t ARotate) {
  // Worked case for 90: the shown point (0, 0) becomes (Right, Bottom), and a step to the right as
  // seen becomes a step up in user space. An angle that is no multiple of 90 takes the default
  // branch and counts as not turned.
  switch (NormalRotate(ARotate)) {
    case 90: return TpdfMatrix::Create(0, 1, -1, 0, C.Right, C.Bottom);
    case 180: return TpdfMatrix::Create(-1, 0, 0, -1, C.Right, C.Top);
    case 270: return TpdfMatrix::Create(0, -1, 1, 0, C.Left, C.Top);
    default: return TpdfMatrix::Translate(C.Left, C.Bottom);
  }
}

// True for 90 and 270, where the width and height as seen are swapped against the box in user
// space.
bool QuarterTurned(int32_t ARotate) { return NormalRotate(ARotate) % 180 == 90; }

// Applies M to the flat x y pairs of an array of numbers.
void TransformPairs(TpdfDocument* Doc, TpdfObject* AObject, const TpdfMatrix& M) {
  TpdfArray* a = Doc->ResolveArray(AObject);
  if (!a) return;
  // The bound i + 1 leaves an odd last number untouched. With scale 0.5 and shift (10, 20) the
  // pair 100 200 becomes 60 120.
  for (int32_t i = 0; i + 1 < a->Count(); i += 2) {
    // Both numbers are read before either is written, since the new y still needs the old x.
    const double x = Doc->ResolveNumber(a->Items(i), 0), y = Doc->ResolveNumber(a->Items(i + 1), 0);
    a->Put(i, TpdfNumber::CreateReal(x * M.A + y * M.C + M.E));
    a->Put(i + 1, TpdfNumber::CreateReal(x * M.B + y * M.D + M.F));
  }
}

// Scaled content takes its annotations along, so they stay over what they mark.
void TransformAnnotations(TpdfPage* APage, const TpdfMatrix& M, std::unordered_set<const TpdfDict*>& ADone) {
  TpdfDocument* doc = APage->Document();
  TpdfArray* annots = APage->Annotations(false);
  if (!annots) return;
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfDict* a = doc->ResolveDict(annots->Items(i));
    // ADone lives for the whole resize call, so an annotation dictionary met again, through a
    // second page or a page listed twice, is not scaled a second time.
    if (!a || !ADone.insert(a).second) continue;
    if (TpdfArray* r = doc->ResolveArray(a->Get("Rect")); r && r->Count() >= 4) {
      const TpdfRect old = TpdfRect::FromArray(r, TpdfRect());
      // Mapping two opposite corners is enough only because the caller's matrix scales and shifts.
      // A rotation would need all four corners and their bounding box.
      const double x1 = old.Left * M.A + old.Bottom * M.C + M.E, y1 = old.Left * M.B + old.Bottom * M.D + M.F;
      const double x2 = old.Right * M.A + old.Top * M.C + M.E, y2 = old.Right * M.B + old.Top * M.D + M.F;
      a->Put("Rect", TpdfRect::Create(x1, y1, x2, y2).ToArray());
    }
    // These keys hold flat lists of coordinates, while InkList below is an array of such lists,
    // one per stroke, and needs the extra loop.
    for (const char* key : {"QuadPoints", "Vertices", "L", "CL"}) TransformPairs(doc, a->Get(key), M);
    if (TpdfArray* ink = doc->ResolveArray(a->Get("InkList")))
      for (int32_t k = 0; k < ink->Count(); ++k) TransformPairs(doc, ink->Items(k), M);
  }
}

}  // namespace

TpdfHeaderFooter TpdfHeaderFooter::Default() {
  TpdfHeaderFooter s;
  s.FontFamily = "Arial";
  return s;
}

TpdfWatermark TpdfWatermark::Default() {
  TpdfWatermark s;
  s.FontFamily = "Arial";
  return s;
}

std::string PdfExpandPlaceholders(const std::string& Template, const TpdfHeaderFooter& Settings, int32_t PageNumber,
                                  int32_t PageCount, int32_t BatesNumber) {
  std::string t = Template;
  if (t.find("<<") == std::string::npos) return t;
  const std::string page = IntToStr(PageNumber), count = IntToStr(PageCount);
  const TDateTime today = NowLocal();
  std::string bates = IntToStr(BatesNumber);
  // The signed comparison makes a zero or negative BatesDigits mean no padding. 42 with 6 digits
  // becomes 000042; a number that is already longer keeps all its digits.
  if (static_cast<int64_t>(bates.size()) < Settings.BatesDigits)
    bates.insert(0, static_cast<size_t>(Settings.BatesDigits) - bates.size(), '0');
  // The closing >> is part of the search text, so <<Seite>> does not match inside <<Seiten>> and
  // the order of these two does not matter.
  ReplaceAll(t, "<<Seite>>", page);
  ReplaceAll(t, "<<Seiten>>", count);
  ReplaceAll(t, "<<Page>>", page);
  ReplaceAll(t, "<<Pages>>", count);
  ReplaceAll(t, "<<Datum>>", FormatDateTime("dd.mm.yyyy", today));
  ReplaceAll(t, "<<Date>>", FormatDateTime("yyyy-mm-dd", today));
  ReplaceAll(t, "<<Datei>>", Settings.FileName);
  ReplaceAll(t, "<<File>>", Settings.FileName);
  ReplaceAll(t, "<<Titel>>", Settings.Title);
  ReplaceAll(t, "<<Title>>", Settings.Title);
  ReplaceAll(t, "<<Bates>>", Settings.BatesPrefix + bates + Settings.BatesSuffix);
  return t;
}

void PdfBeginAddition(TpdfCanvas* Canvas, TpdfAddition Kind, const std::string& Subtype) {
  // The properties are written as an inline dictionary because TAdditionCut reads ZPTool straight
  // from the operand. Subtype goes in unescaped and must be a plain PDF name. Every call needs its
  // PdfEndAddition in the same content, or the sequence stays open and cannot be cut out later.
  const std::string line = "/Artifact <</Type /Pagination /Subtype /" + Subtype + " /ZPTool /" +
                           kAdditionNames[static_cast<int>(Kind)] + ">> BDC\n";
  Canvas->Builder()->Append(AsBytes(line));
}

void PdfEndAddition(TpdfCanvas* Canvas) { Canvas->Builder()->Append(AsBytes("EMC\n")); }

void PdfMoveContentBehind(TpdfPage* Page) {
  TpdfDocument* doc = Page->Document();
  // A canvas on a page with content leaves [q, old streams..., "\nQ\n" + addition]; a page
  // that had none holds the addition alone and needs nothing.
  TpdfArray* arr = doc->ResolveArray(Page->Dict()->Get("Contents"));
  // Call this after the canvas is finished, as the shape it looks for exists only then. For any
  // other shape it returns with nothing changed, and the addition stays where it is.
  if (!arr || arr->Count() < 2) return;
  TpdfStream* first = doc->ResolveStream(arr->Items(0));
  TpdfStream* last = doc->ResolveStream(arr->Items(arr->Count() - 1));
  if (!first || !last || !std::ranges::equal(doc->StreamData(first), std::string_view("q\n"))) return;
  TBytes data = doc->StreamData(last);
  const std::string_view close = "\nQ\n";
  if (data.size() < close.size() || !std::equal(close.begin(), close.end(), data.begin())) return;
  // In front of the old content no q is open, so the leading Q would be unbalanced. It goes
  // together with the q stream: [q, old, Q + new] becomes [new, old]. Wrapped twice, [q, q, old, Q
  // + a, Q + b] becomes [b, q, old, Q + a], which still balances.
  data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(close.size()));
  PdfSetStreamData(last, std::move(data), true);
  TpdfObjectPtr lastRef = arr->Extract(arr->Count() - 1);
  TpdfObjectPtr firstRef = arr->Extract(0);
  if (auto* r = PdfCast<TpdfRef>(firstRef.get())) doc->DeleteObject(r->Num());
  arr->Insert(0, std::move(lastRef));
}

void PdfAddHeaderFooter(TpdfDocument* Doc, const TpdfHeaderFooter& Settings, const std::vector<int32_t>& Pages) {
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System(Settings.FontFamily.empty() ? "Arial" : Settings.FontFamily, false, false);
  const std::vector<int32_t> sel = Selection(Doc, Pages);
  const int32_t count = Doc->PageCount();
  const std::string* header[] = {&Settings.HeaderLeft, &Settings.HeaderCenter, &Settings.HeaderRight};
  const std::string* footer[] = {&Settings.FooterLeft, &Settings.FooterCenter, &Settings.FooterRight};
  for (size_t k = 0; k < sel.size(); ++k) {
    TpdfPage* page = Doc->GetPage(sel[k]);
    // Bates numbers follow the position in the selection, not the page number: pages 5 and 9 with
    // BatesStart 1 get 1 and 2. The sum is made in 64 bits and held at the largest int32_t, so it
    // cannot overflow; beyond that limit the number repeats.
    const int64_t bates64 = int64_t{Settings.BatesStart} + static_cast<int64_t>(k);
    const int32_t bates = static_cast<int32_t>(std::min<int64_t>(bates64, std::numeric_limits<int32_t>::max()));
    TpdfRect C = page->CropBox();
    TpdfCanvas canvas(&fonts, page);
    // On a turned page the texts stand upright as the page is shown.
    if (const int32_t rot = page->Rotate(); NormalRotate(rot) != 0) {
      canvas.Builder()->Transform(ViewToUser(C, rot));
      // After the transform the canvas works in the page as seen, so the box starts at 0, 0 and
      // has its sides swapped on a quarter turn. A 595 × 842 page turned by 90 is laid out as 842
      // × 595.
      C = QuarterTurned(rot) ? TpdfRect::Create(0, 0, C.Height(), C.Width())
                             : TpdfRect::Create(0, 0, C.Width(), C.Height());
    }
    canvas.SetFont(font, Settings.FontSize);
    canvas.SetFillColor(Settings.Color[0], Settings.Color[1], Settings.Color[2]);
    auto slots = [&](const std::string* const* templates, double y, const std::string& subtype) {
      for (int slot = 0; slot < 3; ++slot) {
        const std::string t = PdfExpandPlaceholders(*templates[slot], Settings, sel[k] + 1, count, bates);
        // Tested after expansion, so a template whose placeholders yield only blanks leaves no
        // empty marked sequence behind.
        if (Trim(t).empty()) continue;
        PdfBeginAddition(&canvas, paHeaderFooter, subtype);
        const double w = canvas.TextWidth(t);
        // With C from 0 to 595, MarginX 36 and a text 100 wide, the three slots start at 36, 247.5
        // and 459.
        const double x = slot == 0   ? C.Left + Settings.MarginX
                         : slot == 1 ? (C.Left + C.Right - w) / 2
                                     : C.Right - Settings.MarginX - w;
        canvas.Text(x, y, t);
        PdfEndAddition(&canvas);
      }
    };
    // y is the baseline. The header goes one font size further down so that the text hangs below
    // the margin: 842 - 24 - 9 = 809. The footer's baseline sits on the margin itself.
    slots(header, C.Top - Settings.MarginY - Settings.FontSize, "Header");
    slots(footer, C.Bottom + Settings.MarginY, "Footer");
    canvas.Finish();
  }
  fonts.Finish();
}

void PdfAddWatermark(TpdfDocument* Doc, const TpdfWatermark& Settings, const std::vector<int32_t>& Pages) {
  if (Trim(Settings.Text).empty()) return;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System(Settings.FontFamily.empty() ? "Arial" : Settings.FontFamily, true, false);
  for (int32_t index : Selection(Doc, Pages)) {
    TpdfPage* page = Doc->GetPage(index);
    const TpdfRect C = page->CropBox();
    TpdfCanvas canvas(&fonts, page);
    double s = Settings.FontSize;
    // A size of zero or less means automatic. The text is measured at 100 points and scaled to 70
    // % of the page diagonal: a diagonal of 1000 and a width of 400 give 175 points. The lower
    // bound of 1 on the width avoids a division by zero, and the clamp keeps the size between 8
    // and 300.
    if (s <= 0) {
      canvas.SetFont(font, 100);
      const double w100 = std::max(1.0, canvas.TextWidth(Settings.Text));
      const double d = std::sqrt(C.Width() * C.Width() + C.Height() * C.Height());
      s = std::clamp(d * 70 / w100, 8.0, 300.0);
    }
    canvas.SetFont(font, s);
    const double w = canvas.TextWidth(Settings.Text);
    const double cx = (C.Left + C.Right) / 2, cy = (C.Bottom + C.Top) / 2;
    // The angle counts on the page as shown: a turned page adds its rotation.
    const double a = (Settings.Angle + NormalRotate(page->Rotate())) * kDegToRad;
    PdfBeginAddition(&canvas, paWatermark, "Watermark");
    canvas.SaveState();
    if (Settings.Opacity < 1) canvas.SetOpacity(Settings.Opacity);
    canvas.SetFillColor(Settings.Color[0], Settings.Color[1], Settings.Color[2]);
    // Moves the origin to the page centre and turns the axes there, so the text below is placed
    // around 0, 0: half its width to the left, and the baseline a little lower so that the letters
    // straddle the centre.
    canvas.Builder()->Transform(TpdfMatrix::Create(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), cx, cy));
    canvas.Text(-w / 2, -0.35 * s, Settings.Text);
    canvas.RestoreState();
    PdfEndAddition(&canvas);
    canvas.Finish();
    if (Settings.Behind) PdfMoveContentBehind(page);
  }
  fonts.Finish();
}

void PdfAddBackground(TpdfDocument* Doc, const std::vector<int32_t>& Pages, double R, double G, double B) {
  TpdfWriterFonts fonts;  // no font is drawn: never finished
  for (int32_t index : Selection(Doc, Pages)) {
    TpdfPage* page = Doc->GetPage(index);
    TpdfCanvas canvas(&fonts, page);
    PdfBeginAddition(&canvas, paBackground, "Background");
    canvas.SetFillColor(R, G, B);
    // Fills the MediaBox rather than the CropBox, so the colour also covers the area outside the
    // visible part.
    canvas.Rectangle(page->MediaBox(), true, false);
    PdfEndAddition(&canvas);
    canvas.Finish();
    PdfMoveContentBehind(page);
  }
}

namespace {

// Cuts the marked-content sequences that the chosen kinds of additions wrote out of one content
// stream; a sequence ends at the EMC that closes it, nested sequences inside it go with it.
class TAdditionCut : public TpdfContentProcessor {
 public:
  // Keeps a reference to AData, which must outlive this object; PdfRemoveAdditions holds it in a
  // local for that reason.
  TAdditionCut(const TBytes& AData, TpdfAdditions AKinds)
      : FData(AData), FKinds(AKinds), FWalk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}
  void Run() { FWalk.Walk(FData, nullptr); }
  // Finds the matching end by depth: if the chosen BDC opens level 1 and a BMC inside it level 2,
  // the first EMC closes level 2 and only the second one ends the cut. Bytes are copied only at
  // that EMC, so a sequence that is never closed stays in the content whole.
  void Marked(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& parser = FWalk.Parser();
    if (op == TpdfOp::BMC || op == TpdfOp::BDC) {
      ++FDepth;
      const auto& ops = parser.Operands();
      if (FSkipping || op != TpdfOp::BDC || ops.size() < 2) return;
      // Properties given as a name from the page resources are no dictionary here, so such a
      // sequence is kept.
      const auto* props = PdfCast<TpdfDict>(ops[1].get());
      if (!props) return;
      const std::string tool = props->NameValue("ZPTool", "");
      for (int k = paHeaderFooter; k <= paBackground; ++k) {
        if (FKinds.Contains(static_cast<TpdfAddition>(k)) && tool == kAdditionNames[k]) {
          FSkipping = true;
          FSkipDepth = FDepth;
          FSkipStart = static_cast<size_t>(parser.OpStart());
          break;
        }
      }
    } else if (op == TpdfOp::EMC) {
      if (FSkipping && FDepth == FSkipDepth) {
        if (Copied < FSkipStart) Out.insert(Out.end(), FData.begin() + Copied, FData.begin() + FSkipStart);
        Copied = static_cast<size_t>(parser.OpEnd());
        FSkipping = false;
        Changed = true;
      }
      if (FDepth > 0) --FDepth;
    }
  }
  TBytes Out;
  // Source offset up to which the data has been dealt with, copied or cut. Out lacks everything
  // from here on until the caller appends it.
  size_t Copied = 0;
  bool Changed = false;

 private:
  const TBytes& FData;
  TpdfAdditions FKinds;
  TpdfContentWalker FWalk;
  int64_t FDepth = 0, FSkipDepth = 0;
  size_t FSkipStart = 0;
  bool FSkipping = false;
};

}  // namespace

int32_t PdfRemoveAdditions(TpdfDocument* Doc, TpdfAdditions Kinds) {
  int32_t changedPages = 0;
  const int32_t count = Doc->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = Doc->GetPage(i);
    const TBytes data = page->ContentData();
    TAdditionCut cut(data, Kinds);
    cut.Run();
    if (!cut.Changed) continue;
    TBytes out = std::move(cut.Out);
    // Adds the tail after the last cut. For 100 bytes with a sequence from 40 to 70, Out holds
    // bytes 0 to 39, Copied is 70, and the last 30 bytes follow here.
    if (cut.Copied < data.size()) out.insert(out.end(), data.begin() + cut.Copied, data.end());
    // The content was read as one piece, so the page gets a single stream in place of its former
    // Contents. The earlier streams are not deleted here. Pages without a match keep their
    // Contents as they are.
    page->Dict()->Put("Contents", Doc->AddRef(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), std::move(out))));
    ++changedPages;
  }
  return changedPages;
}

void PdfCropPages(TpdfDocument* Doc, const std::vector<int32_t>& Pages, TpdfPageBoxKind Box, double Left,
                  double Bottom, double Right, double Top) {
  for (int32_t index : Selection(Doc, Pages)) {
    TpdfPage* page = Doc->GetPage(index);
    const TpdfRect M = page->MediaBox();
    // The margins count inward from the MediaBox, whichever box is written: 36 on all sides of 0 0
    // 595 842 gives 36 36 559 806. A negative margin reaches outside the MediaBox. With pbMedia
    // the reference itself shrinks, so a repeated call cuts again.
    const double l = M.Left + Left, b = M.Bottom + Bottom, r = M.Right - Right, t = M.Top - Top;
    // NaN margins fail as well.
    if (!(r - l >= 1) || !(t - b >= 1)) throw EpdfError("Die Ränder sind größer als die Seite.");
    TpdfRect box;
    box.Left = l;
    box.Bottom = b;
    box.Right = r;
    box.Top = t;
    page->Dict()->Put(kBoxKeys[Box], box.ToArray());
  }
  Doc->InvalidatePages();
}

void PdfResizePages(TpdfDocument* Doc, const std::vector<int32_t>& Pages, bool ScaleContent, double Width,
                    double Height) {
  // Written as negated comparisons so that NaN is refused too. Width and Height are meant in user
  // space: the page's Rotate is not looked at, so on a quarter-turned page Width is the height as
  // seen.
  if (!(Width > 0) || !(Height > 0) || !std::isfinite(Width) || !std::isfinite(Height))
    throw EpdfError("Ungültige Seitengröße.");
  std::unordered_set<const TpdfDict*> movedAnnots;
  for (int32_t index : Selection(Doc, Pages)) {
    TpdfPage* page = Doc->GetPage(index);
    const TpdfRect C = page->CropBox();
    const double cw = C.Width(), ch = C.Height();
    if (ScaleContent) {
      if (!(cw > 0) || !(ch > 0)) throw EpdfError(Format("Seite %d hat keine Fläche.", {int64_t{index} + 1}));
      // The smaller ratio makes the whole box fit, and the rest is split evenly. A 600 × 800 box
      // at 0, 0 on 300 × 600 gives s = min(0.5, 0.75) = 0.5, tx = 0 and ty = (600 - 400) / 2 =
      // 100.
      const double s = std::min(Width / cw, Height / ch);
      const double tx = (Width - cw * s) / 2 - C.Left * s;
      const double ty = (Height - ch * s) / 2 - C.Bottom * s;
      const std::string line = PdfFormatReal(s) + " 0 0 " + PdfFormatReal(s) + " " + PdfFormatReal(tx) + " " +
                               PdfFormatReal(ty) + " cm\n";
      // The cm has to stand before the old content to act on it. The annotations lie outside the
      // content stream, so they get the same matrix separately below.
      page->AddContent(AsBytes(line), true);
      page->Dict()->Put("MediaBox", TpdfRect::Create(0, 0, Width, Height).ToArray());
      TransformAnnotations(page, TpdfMatrix::Create(s, 0, 0, s, tx, ty), movedAnnots);
    } else {
      // User space grows upward, so keeping the top-left corner means moving the bottom edge: 0 0
      // 600 800 cut to 500 × 700 becomes 0 100 500 800.
      page->Dict()->Put("MediaBox", TpdfRect::Create(C.Left, C.Top - Height, C.Left + Width, C.Top).ToArray());
    }
    // These boxes were set for the old page size and would cut or misplace the new one.
    for (const char* key : {"CropBox", "TrimBox", "BleedBox", "ArtBox"}) page->Dict()->Remove(key);
  }
  Doc->InvalidatePages();
}

void PdfSetPageLabels(TpdfDocument* Doc, std::vector<TpdfPageLabelRange> Ranges) {
  TpdfDict* catalog = Doc->Catalog();
  if (!catalog) throw EpdfError("Der Katalog fehlt.");
  if (Ranges.empty()) {
    catalog->Remove("PageLabels");
    return;
  }
  // Number trees ascend; readers stop at the first key out of order.
  std::stable_sort(Ranges.begin(), Ranges.end(),
                   [](const TpdfPageLabelRange& a, const TpdfPageLabelRange& b) { return a.StartPage < b.StartPage; });
  // Indexed by TpdfPageLabelStyle. plsNone has no entry and writes no S key, which leaves the
  // prefix alone as the label.
  static constexpr const char* kStyles[] = {"D", "R", "r", "A", "a"};
  auto nums = std::make_unique<TpdfArray>();
  for (const TpdfPageLabelRange& r : Ranges) {
    nums->AddInt(r.StartPage);
    auto label = std::make_unique<TpdfDict>();
    label->PutName("Type", "PageLabel");
    if (r.Style < plsNone) label->PutName("S", kStyles[r.Style]);
    if (!r.Prefix.empty()) label->PutText("P", r.Prefix);
    // St is left out at 1, its default in PDF. Lower Roman from page 0 and decimal from page 4
    // thus label the pages i, ii, iii, iv, 1, 2.
    if (r.StartNumber > 1) label->PutInt("St", r.StartNumber);
    nums->Add(std::move(label));
  }
  auto labels = std::make_unique<TpdfDict>();
  labels->Put("Nums", std::move(nums));
  catalog->Put("PageLabels", std::move(labels));
}

std::unique_ptr<TpdfDocument> PdfNUp(TpdfDocument* Doc, int32_t Cols, int32_t Rows, bool Frames, double SheetWidth,
                                     double SheetHeight, double Margin) {
  if (Cols < 1 || Rows < 1) throw EpdfError("Spalten und Zeilen müssen mindestens 1 sein.");
  const double cw = (SheetWidth - 2 * Margin) / Cols, ch = (SheetHeight - 2 * Margin) / Rows;
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch))
    throw EpdfError("Das Blatt ist für die Ränder zu klein.");
  auto result = TpdfDocument::Create();
  // Shared by all imports, so that resources used by several source pages can be recognised as
  // already brought over.
  std::unordered_map<int32_t, int32_t> map;
  const int64_t n = int64_t{Cols} * Rows;
  const int32_t count = Doc->PageCount();
  int32_t sheet = -1;
  std::string text;
  TpdfDict* xobjects = nullptr;  // the current sheet's, owned by its resources
  // Writes the collected operators to the sheet that is ending. It runs before each new sheet and
  // once after the loop; while sheet is still -1 it does nothing, so a document without pages
  // gives a result without sheets.
  auto flush = [&]() {
    if (sheet >= 0) result->GetPage(sheet)->AddContent(AsBytes(text), false);
  };
  for (int32_t i = 0; i < count; ++i) {
    const int64_t k = i % n;
    if (k == 0) {
      flush();
      TpdfPage* p = result->InsertPage(-1, TpdfRect::Create(0, 0, SheetWidth, SheetHeight));
      sheet = result->PageCount() - 1;
      xobjects = p->ResourcesForWrite()->Put("XObject", std::make_unique<TpdfDict>());
      text.clear();
    }
    TpdfPage* src = Doc->GetPage(i);
    const TpdfRect B = src->CropBox();
    if (!(B.Width() > 0) || !(B.Height() > 0)) throw EpdfError(Format("Seite %d hat keine Fläche.", {int64_t{i} + 1}));
    // Only the content and resources go into the form; annotations are not carried over. The BBox
    // clips the drawing to the source page's CropBox.
    auto form = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), src->ContentData());
    form->Dict()->PutName("Type", "XObject");
    form->Dict()->PutName("Subtype", "Form");
    form->Dict()->Put("BBox", B.ToArray());
    if (TpdfDict* res = src->Resources()) form->Dict()->Put("Resources", result->ImportObject(Doc, res, map));
    const std::string name = "P" + std::to_string(k);
    xobjects->PutRef(name, result->AddObject(std::move(form)), 0);
    // The page as shown: a turned page is laid out turned.
    const int32_t rot = NormalRotate(src->Rotate());
    const double bw = QuarterTurned(rot) ? B.Height() : B.Width();
    const double bh = QuarterTurned(rot) ? B.Width() : B.Height();
    const double s = std::min(cw / bw, ch / bh);
    // Cells fill row by row from the top left, hence y0 is counted down from the sheet's top. With
    // 2 × 2, k = 3 is column 1, row 1, the lower right cell.
    const int64_t c = k % Cols, r = k / Cols;
    const double x0 = Margin + c * cw + (cw - bw * s) / 2;
    const double y0 = SheetHeight - Margin - (r + 1) * ch + (ch - bh * s) / 2;
    if (rot == 0) {
      // Subtracts the scaled corner of the box, so a CropBox that does not start at 0, 0 still
      // lands on x0, y0.
      const double x = x0 - B.Left * s, y = y0 - B.Bottom * s;
      text += "q " + PdfFormatReal(s) + " 0 0 " + PdfFormatReal(s) + " " + PdfFormatReal(x) + " " + PdfFormatReal(y) +
              " cm /" + name + " Do Q\n";
      // Drawn after the page's Q, so the line stays 0.5 wide however far the page is scaled down.
      if (Frames)
        text += "q 0.5 w 0.6 G " + PdfFormatReal(x + B.Left * s) + " " + PdfFormatReal(y + B.Bottom * s) + " " +
                PdfFormatReal(B.Width() * s) + " " + PdfFormatReal(B.Height() * s) + " re S Q\n";
    } else {
      // The inverse takes user space to the page as seen, then the scale and shift place it in the
      // cell. A 600 × 800 page turned by 90 in a 300 × 400 cell counts as 800 × 600: s = 0.375,
      // and 87.5 points stay free above and below.
      const TpdfMatrix M = ViewToUser(B, rot).Invert().Multiply(TpdfMatrix::Create(s, 0, 0, s, x0, y0));
      text += "q " + PdfFormatReal(M.A) + " " + PdfFormatReal(M.B) + " " + PdfFormatReal(M.C) + " " +
              PdfFormatReal(M.D) + " " + PdfFormatReal(M.E) + " " + PdfFormatReal(M.F) + " cm /" + name + " Do Q\n";
      if (Frames)
        text += "q 0.5 w 0.6 G " + PdfFormatReal(x0) + " " + PdfFormatReal(y0) + " " + PdfFormatReal(bw * s) + " " +
                PdfFormatReal(bh * s) + " re S Q\n";
    }
  }
  flush();
  return result;
}
