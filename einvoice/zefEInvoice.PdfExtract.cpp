/*
 * Turns PDF pages into layouts of text items and ruled lines, all in one coordinate space with the
 * origin at the lower-left corner of the page as it is viewed. The text-layer path groups
 * characters into runs, maps them through the page matrix and reports the pages with too little
 * text. The recognition path runs that extraction first, uses its page list to decide what to
 * recognise, and maps pixel boxes into the same space. Both collect the items of all pages and
 * build the layout once at the end. Ruled lines come from a separate walk over the drawing
 * operators of a page.
 */
#include "einvoice/zefEInvoice.PdfExtract.h"

#include <algorithm>
#include <cmath>

#include "einvoice/zefEInvoice.Parse.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Also the floor for the scale of the run tests, so a tiny or zero font size still leaves a usable
// tolerance: the gap limit stays at 0.12 * 4 = 0.48 or more.
constexpr double kMinFontSize = 4;
// Run building: a new run on a size change, a gap, another baseline or a jump backwards.
constexpr double kSizeChange = 0.01;
// This and the next two are fractions of the font size, while the size change above is absolute.
// At size 10 a gap over 1.2, a baseline shift over 3 or a jump of over 5 to the left ends the run.
constexpr double kRunGap = 0.12;
constexpr double kRunBaseline = 0.3;
constexpr double kRunBackwards = 0.5;
// A page with this many accepted characters or fewer has no usable text.
constexpr int32_t kMinUsableChars = 4;
// Rules: a horizontal stroke at most 1.5 points tall and 15 long, a vertical one 1.5 wide and 8 tall.
constexpr double kRuleThickness = 1.5;
constexpr double kMinHorizontal = 15;
constexpr double kMinVertical = 8;
// A "re" this thin is drawn as one line through its middle.
constexpr double kThinRect = 2;

// Text set upright (a sidebar running up the page margin) reads one letter per line and would glue
// single letters to the rows beside it: its characters stay out of the layout.
bool RunsUpright(const TpdfTextChar& AChar, const TpdfMatrix& APageMatrix) {
  // A direction has no position, so only the four linear parts of the matrix apply. They include
  // the page rotation, which means text is judged as the reader sees it. A zero advance counts as
  // not upright.
  const double dx = AChar.Advance.X - AChar.Origin.X, dy = AChar.Advance.Y - AChar.Origin.Y;
  const double x = dx * APageMatrix.A + dy * APageMatrix.C, y = dx * APageMatrix.B + dy * APageMatrix.D;
  return std::fabs(y) > std::fabs(x);
}

// The remainder of a negative number is negative in C++: -90 stays -90, and adding 360 before the
// second remainder gives 270.
int32_t RotationOf(TpdfPage* APage) { return ((APage->Rotate() % 360) + 360) % 360; }

// The run being assembled, in the page's own user space; endRun maps it to the layout. The other
// fields mean something only while Pending is true, as ending a run clears just the text and
// leaves the rest stale.
struct TRun {
  std::string Text;
  TpdfRect R;
  double Baseline = 0;
  double FontSize = 0;
  std::string FontName;
  bool Pending = false;
};

// End points as written in the content stream. They are transformed only when a painting operator
// flushes the path.
struct TSeg {
  double X1, Y1, X2, Y2;
};

// Follows path, matrix and form operators to find straight lines. Use one object per page: its
// counters add up over the nested forms, so the limits hold for the page as a whole.
class TRuleWalk {
 public:
  TRuleWalk(TpdfDocument* ADoc, const TpdfMatrix& APageMatrix) : FDoc(ADoc), FPageMatrix(APageMatrix) {}
  std::vector<TeiRule> Rules;

  // Recurses through Form for nested content. Path, matrix and stack are local to the call, so an
  // unbalanced q or Q inside a form cannot disturb the caller.
  void Walk(TBytes AContent, TpdfDict* AResources, const TpdfMatrix& ACtm) {
    if (FNesting >= TeiRuleLimits::kMaxNesting) return;
    // The destructor lowers the nesting count on early returns and exceptions too.
    struct TDepth {
      int32_t& N;
      explicit TDepth(int32_t& AN) : N(AN) { ++N; }
      ~TDepth() { --N; }
    } depth(FNesting);

    TpdfMatrix ctm = ACtm;
    std::vector<TpdfMatrix> stack;
    std::vector<TSeg> segs;
    // Before the first m the current point is the origin of the content's user space.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    TpdfDict* xobjects = FDoc->DictDict(AResources, "XObject");
    TpdfContentParser parser(std::move(AContent));
    std::string op;
    while (parser.Next(op)) {
      // Once the flag is set, the calling levels stop as well, at the next operator they read.
      if (++FOperators > TeiRuleLimits::kMaxOperators) FStopped = true;
      if (FStopped) return;
      auto num = [&](int32_t i) { return parser.Number(i, 0); };
      if (op == "q") {
        stack.push_back(ctm);
      } else if (op == "Q") {
        // A Q without its q is ignored; reading the back of an empty vector would be undefined.
        if (!stack.empty()) {
          ctm = stack.back();
          stack.pop_back();
        }
      } else if (op == "cm") {
        // The new matrix stands on the left because points pass through it first and through the
        // earlier matrix afterwards.
        ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
      } else if (op == "m") {
        sx = cx = num(0);
        sy = cy = num(1);
      } else if (op == "l") {
        segs.push_back({cx, cy, num(0), num(1)});
        cx = num(0);
        cy = num(1);
      } else if (op == "h") {
        segs.push_back({cx, cy, sx, sy});
        cx = sx;
        cy = sy;
      } else if (op == "re") {
        const double x = num(0), y = num(1), w = num(2), h = num(3);
        // Tables often draw their lines as thin filled rectangles, and both long edges would give
        // two rules almost on top of each other. A rectangle at y 700 with height 0.5 becomes one
        // segment at 700.25. A negative width or height works too, since Offer sorts the ends.
        if (std::fabs(h) <= kThinRect) {
          segs.push_back({x, y + h / 2, x + w, y + h / 2});
        } else if (std::fabs(w) <= kThinRect) {
          segs.push_back({x + w / 2, y, x + w / 2, y + h});
        } else {
          segs.push_back({x, y, x + w, y});
          segs.push_back({x, y + h, x + w, y + h});
          segs.push_back({x, y, x, y + h});
          segs.push_back({x + w, y, x + w, y + h});
        }
      } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                 op == "b" || op == "b*") {
        Flush(segs, ctm);
      } else if (op == "n") {
        // The path ends unpainted, as after setting a clip, so it must not leave rules behind.
        segs.clear();
      } else if (op == "Do") {
        Form(xobjects, parser.Name(0), AResources, ctm);
      }
      if (Rules.size() > TeiRuleLimits::kMaxRules) return;
    }
  }

  bool Stopped() const { return FStopped || Rules.size() > TeiRuleLimits::kMaxRules; }

 private:
  // Images, unknown names and other objects are passed over. A form that draws itself ends at the
  // nesting limit.
  void Form(TpdfDict* AXObjects, const std::string& AName, TpdfDict* AResources, const TpdfMatrix& ACtm) {
    if (!AXObjects || FNesting >= TeiRuleLimits::kMaxNesting) return;
    TpdfStream* form = FDoc->ResolveStream(AXObjects->Get(AName));
    if (!form || form->Dict()->NameValue("Subtype", "") != "Form") return;
    // The nesting limit alone does not bound the work: if each level draws the next form twice,
    // level ten is walked 2^10 = 1024 times.
    if (++FFormWalks > TeiRuleLimits::kMaxFormWalks) {
      FStopped = true;
      return;
    }
    // A form without resources of its own looks names up in those of the content that draws it.
    TpdfDict* resources = FDoc->DictDict(form->Dict(), "Resources");
    if (!resources) resources = AResources;
    const TpdfMatrix matrix = TpdfMatrix::FromArray(FDoc->ResolveArray(form->Dict()->Get("Matrix")));
    Walk(FDoc->StreamData(form), resources, matrix.Multiply(ACtm));
  }

  // Maps through the content matrix first and the page matrix second, then empties the list so
  // that the next path starts fresh.
  void Flush(std::vector<TSeg>& ASegs, const TpdfMatrix& ACtm) {
    const TpdfMatrix t = ACtm.Multiply(FPageMatrix);
    for (const auto& s : ASegs) {
      const TpdfPoint a = t.Apply(s.X1, s.Y1), b = t.Apply(s.X2, s.Y2);
      Offer(a.X, a.Y, b.X, b.Y);
    }
    ASegs.clear();
  }

  // Keeps level and plumb segments and drops slanted or short ones. Lengths are measured in layout
  // units, after any scaling by the content. The rule gets a box one unit thick whatever the
  // stroke width: from (50, 700) to (450, 700.8) it spans y 699.9 to 700.9.
  void Offer(double X1, double Y1, double X2, double Y2) {
    const double dx = std::fabs(X2 - X1), dy = std::fabs(Y2 - Y1);
    if (dy <= kRuleThickness && dx >= kMinHorizontal) {
      const double y = (Y1 + Y2) / 2;
      Rules.push_back({TeiRect{std::min(X1, X2), y - 0.5, std::max(X1, X2), y + 0.5}, true});
    } else if (dx <= kRuleThickness && dy >= kMinVertical) {
      const double x = (X1 + X2) / 2;
      Rules.push_back({TeiRect{x - 0.5, std::min(Y1, Y2), x + 0.5, std::max(Y1, Y2)}, false});
    }
  }

  TpdfDocument* FDoc;  // outlives the walk
  TpdfMatrix FPageMatrix;
  int32_t FNesting = 0;
  int64_t FFormWalks = 0;
  int64_t FOperators = 0;
  bool FStopped = false;
};

}  // namespace

// Moves the crop box corner to the origin, turns the page, then shifts it back into the positive
// quadrant. For a page 595 by 842 with rotation 90, (x, y) becomes (y, 595 - x), so the lower-left
// corner lands at (0, 595). A rotation that is no multiple of 90 is treated as none.
TpdfMatrix EiPageMatrix(TpdfPage* APage) {
  const TpdfRect c = APage->CropBox();
  const double w = c.Right - c.Left, h = c.Top - c.Bottom;
  const TpdfMatrix t = TpdfMatrix::Translate(-c.Left, -c.Bottom);
  switch (RotationOf(APage)) {
    case 90: return t.Multiply(TpdfMatrix::Rotate(-90)).Multiply(TpdfMatrix::Translate(0, w));
    case 180: return t.Multiply(TpdfMatrix::Rotate(180)).Multiply(TpdfMatrix::Translate(w, h));
    case 270: return t.Multiply(TpdfMatrix::Rotate(90)).Multiply(TpdfMatrix::Translate(h, 0));
    default: return t;
  }
}

// Two opposite corners are enough while the matrix turns by multiples of 90 degrees, as
// EiPageMatrix does. At other angles the result would not enclose the rectangle.
TeiRect EiMapRect(const TpdfMatrix& M, const TpdfRect& R) {
  const TpdfPoint a = M.Apply(R.Left, R.Bottom), b = M.Apply(R.Right, R.Top);
  return TeiRect::Create(a.X, a.Y, b.X, b.Y);
}

TeiRect EiPdfToLayoutRect(TpdfDocument* ADoc, int32_t APageIndex, const TpdfRect& R) {
  return EiMapRect(EiPageMatrix(ADoc->GetPage(APageIndex)), R);
}

TpdfRect EiLayoutToPdfRect(TpdfDocument* ADoc, int32_t APageIndex, const TeiRect& R) {
  const TpdfMatrix inv = EiPageMatrix(ADoc->GetPage(APageIndex)).Invert();
  const TpdfPoint a = inv.Apply(R.Left, R.Bottom), b = inv.Apply(R.Right, R.Top);
  return TpdfRect::Create(a.X, a.Y, b.X, b.Y);
}

// Adds one page per PDF page, even without text, so that a PDF page index can be used directly on
// Pages().
std::unique_ptr<TeiDocumentLayout> EiEmptyLayout(TpdfDocument* ADoc) {
  auto layout = std::make_unique<TeiDocumentLayout>();
  const int32_t n = ADoc->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    TpdfPage* page = ADoc->GetPage(i);
    layout->AddPage(page->ViewWidth(), page->ViewHeight());
  }
  return layout;
}

bool EiIsBoldFontName(const std::string& AFontName) {
  const std::string n = LowerCase(AFontName);
  for (const char* word : {"bold", "black", "heavy", "semibold"})
    if (n.find(word) != std::string::npos) return true;
  // The short forms count only at the end of the name, as in "Arial,B".
  return n.ends_with(",b") || n.ends_with("-bd");
}

std::vector<TeiRule> PageRules(TpdfDocument* ADoc, TpdfPage* APage, const TpdfMatrix& APageMatrix) {
  TRuleWalk walk(ADoc, APageMatrix);
  try {
    // The walk starts with the identity because the walker applies the page matrix itself when it
    // flushes a path.
    walk.Walk(APage->ContentData(), APage->Resources(), TpdfMatrix::Identity());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception, so its handler has to come first; otherwise running out
    // of memory would pass for a broken page.
    throw;
  } catch (const std::exception&) {
    // A broken content stream keeps the rules found before the fault.
  }
  return std::move(walk.Rules);
}

// ANoText comes back in ascending order without duplicates, which the binary search in EiOcrLayout
// relies on. A page whose extraction fails is listed there and gets neither text nor rules.
std::unique_ptr<TeiDocumentLayout> EiExtractLayout(TpdfDocument* ADoc, std::vector<int32_t>& ANoText) {
  ANoText.clear();
  auto layout = EiEmptyLayout(ADoc);
  std::vector<TeiTextItem> items;
  TpdfTextExtractor extractor(ADoc);
  const int32_t n = ADoc->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    TpdfPage* page = ADoc->GetPage(i);
    const TpdfMatrix pm = EiPageMatrix(page);
    const bool sideways = RotationOf(page) % 180 != 0;
    std::unique_ptr<TpdfPageText> text;
    try {
      text = extractor.Extract(page);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // The page goes to recognition; the other pages are unaffected.
      ANoText.push_back(i);
      extractor.ReleasePage(page);
      continue;
    }
    TRun run;
    int32_t accepted = 0;
    // May be called with no run open, when it adds nothing.
    auto endRun = [&] {
      if (run.Pending && !Trim(run.Text).empty()) {
        TeiTextItem item;
        item.Page = i;
        item.Text = run.Text;
        item.R = EiMapRect(pm, run.R);
        // On a sideways page the run's baseline is a value on the axis that has become horizontal,
        // so the bottom of the mapped box takes its place.
        item.Baseline = sideways ? item.R.Bottom : pm.Apply(run.R.Left, run.Baseline).Y;
        item.FontSize = run.FontSize;
        item.Bold = EiIsBoldFontName(run.FontName);
        items.push_back(std::move(item));
      }
      run.Pending = false;
      run.Text.clear();
    };
    for (const TpdfTextChar& ch : text->Chars()) {
      // A no-break or other Unicode space separates words as a plain space does.
      if (ch.Synthetic || ch.Text == " " || ch.Text == "\t" || Trim(ch.Text).empty() || EiCleanText(ch.Text) == " " ||
          RunsUpright(ch, pm)) {
        // The separator itself is not stored; ending the run is what keeps the words apart.
        endRun();
        continue;
      }
      const TpdfRect b = ch.Quad.Bounds();
      if (run.Pending) {
        const double s = std::max(run.FontSize, kMinFontSize);
        // With size 10 and a run from 100 to 130, a character starting at 131 continues it and one
        // at 131.5 opens a new run. The backward test uses the start of the run, so kerned
        // characters that overlap their neighbour stay in it.
        if (std::fabs(ch.FontSize - run.FontSize) > kSizeChange || b.Left - run.R.Right > kRunGap * s ||
            std::fabs(ch.Origin.Y - run.Baseline) > kRunBaseline * s || b.Left < run.R.Left - kRunBackwards * s)
          endRun();
      }
      // Tested again because endRun may just have closed the run; the same character then opens
      // the next one.
      if (run.Pending) {
        run.R = run.R.Union(b);
      } else {
        run.Pending = true;
        run.R = b;
        // Baseline, size and font name are those of the first character. A change of font name
        // alone does not split the run, so its start decides whether it is bold.
        run.Baseline = ch.Origin.Y;
        run.FontSize = ch.FontSize;
        run.FontName = ch.FontName;
      }
      run.Text += ch.Text;
      ++accepted;
    }
    endRun();
    // Text found on such a page, perhaps just a page number, still stays in this layout.
    if (accepted <= kMinUsableChars) ANoText.push_back(i);
    layout->Pages()[static_cast<size_t>(i)]->Rules = PageRules(ADoc, page, pm);
    extractor.ReleasePage(page);
  }
  layout->Build(items);
  return layout;
}

std::unique_ptr<TeiDocumentLayout> EiPdfLayout(TpdfDocument* ADoc) {
  std::vector<int32_t> noText;
  return EiExtractLayout(ADoc, noText);
}

// Works from the text layer alone: scanned pages are not recognised here and contribute no words.
TeiConsistencyReport EiPdfConsistency(TpdfDocument* ADoc, const TeiInvoice& AInvoice) {
  const std::unique_ptr<TeiDocumentLayout> layout = EiPdfLayout(ADoc);
  return EiCheckConsistency(&AInvoice, layout.get(), nullptr);
}

namespace {

// Compiled once per thread and reused. "Rechnung:", "12,50€" and "INV-2024/7" match, while a mix
// such as "R3ch" does not.
const TRegEx16& PlausibleWord() {
  thread_local TRegEx16 re(Utf8ToUtf16("^(\\p{L}{2,}[.,:;!?)]?|[(]?[-+]?[\\d.,:/%€$£]+[)]?|[A-Z0-9][A-Z0-9\\-/.]{2,}|"
                                       "\\p{L}\\.?|[&§@\\-–])$"),
                           roNone);
  return re;
}

bool IsPlausible(const std::string& AWord) {
  std::vector<int64_t> g;
  try {
    // A word the expression engine fails on counts as implausible instead of ending the
    // recognition.
    return PlausibleWord().Match(Utf8ToUtf16(AWord), 0, g);
  } catch (const ERegularExpressionError&) {
    return false;
  }
}

// The size and baseline of an OCR word from the box of its ink. Capitals, digits and ascenders
// reach about 0.7 em above the baseline, descenders (and commas) about 0.2 em below it, lower-case
// letters alone half an em: the box height alone, taken as the size, made every word a third too
// small, and ordinary word gaps then read as column gaps.
struct TOcrWordSize {
  double Size = 0, Baseline = 0;
};

// "Summe" has a capital and no descender, so a box 7 high gives 7 / 0.7 = size 10 with the
// baseline at its bottom. "Rechnung" also has a g: 9 high gives 9 / 0.9 = 10, and the baseline
// lies 2 above the bottom.
TOcrWordSize OcrWordSize(std::string_view AText, const TeiRect& ABox) {
  static constexpr std::string_view kDeep = "gjpqy,;()[]{}|", kBrackets = "()[]{}|", kLow = "acemnorsuvwxz";
  bool glyphs = false, tall = false, deep = false;
  for (const char32_t c : Utf8ToUtf32(AText)) {
    const bool digit = c >= '0' && c <= '9', letter = UnicodeIsLetter(c);
    glyphs = glyphs || digit || letter;
    // The range check comes before the cast, which could otherwise turn a higher code point into
    // one of the listed characters.
    if (c < 128 && kDeep.find(static_cast<char>(c)) != std::string_view::npos) {
      deep = true;
      // Brackets reach the capitals' height as well.
      tall = tall || kBrackets.find(static_cast<char>(c)) != std::string_view::npos;
    } else if (digit || (letter && (c >= 128 || kLow.find(static_cast<char>(c)) == std::string_view::npos))) {
      tall = true;
    }
  }
  const double h = ABox.Height();
  // Punctuation alone says nothing about the size.
  if (!glyphs) return {std::max(kMinFontSize, h), ABox.Bottom};
  const double ink = tall ? (deep ? 0.9 : 0.7) : (deep ? 0.7 : 0.5);
  const double size = std::max(kMinFontSize, h / ink);
  return {size, ABox.Bottom + (deep ? 0.2 * size : 0)};
}

}  // namespace

// With AOnlyMissing, pages that have usable text keep their words from the text layer and the
// others are recognised; without it every page is recognised.
std::unique_ptr<TeiDocumentLayout> EiOcrLayout(TpdfDocument* ADoc, const TpdfOcrEngine& AEngine,
                                               const TpdfPageRgbaRaster& ARaster, const std::string& ALanguage,
                                               bool AOnlyMissing, const TpdfOcrProgress& AProgress, double ADpi) {
  std::vector<int32_t> noText;
  auto pdfLayout = EiExtractLayout(ADoc, noText);
  auto result = EiEmptyLayout(ADoc);
  std::vector<TeiTextItem> items;
  int64_t total = 0, plausible = 0;
  const int32_t n = ADoc->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    if (AProgress) AProgress(i, n);
    const bool recognise = !AOnlyMissing || std::binary_search(noText.begin(), noText.end(), i);
    if (!recognise) {
      // These words stay out of both counters, so the quality describes recognised words alone.
      for (const auto& line : pdfLayout->Pages()[static_cast<size_t>(i)]->Lines())
        for (const auto& w : line->Words) items.push_back({i, w.Text, w.R, line->Baseline, w.FontSize, w.Bold});
      continue;
    }
    int32_t w = 0, h = 0;
    const TBytes pixels = ARaster(i, ADpi, w, h);
    // Without a page image the page stays empty in the result.
    if (w <= 0 || h <= 0) continue;
    const TpdfOcrResult ocr = AEngine(pixels, w, h, ALanguage);
    if (ocr.Words.empty()) continue;
    double sx = 1, sy = 1;
    // The engine may report its boxes for a resized image. With a raster 2480 wide and a reported
    // width of 1240, x values are doubled.
    if (ocr.Width > 0 && ocr.Height > 0 && (ocr.Width != w || ocr.Height != h)) {
      sx = static_cast<double>(w) / ocr.Width;
      sy = static_cast<double>(h) / ocr.Height;
    }
    TpdfPage* page = ADoc->GetPage(i);
    TpdfMatrix toLayout;
    {
      TpdfRenderer renderer(ADoc);
      TpdfRenderOptions o = TpdfRenderOptions::Default();
      // Pixels per point, about 4.17 at 300 dpi. The inverted render matrix leads from pixels to
      // user space and EiPageMatrix from there to the layout, so ARaster has to draw the page with
      // this same geometry.
      o.Scale = ADpi / 72;
      toLayout = renderer.PageMatrix(page, o).Invert().Multiply(EiPageMatrix(page));
    }
    for (const TpdfOcrWord& word : ocr.Words) {
      const std::string trimmed = Trim(word.Text);
      if (trimmed.empty()) continue;
      const TpdfPoint p1 = toLayout.Apply(word.Left * sx, word.Bottom * sy);
      const TpdfPoint p2 = toLayout.Apply(word.Right * sx, word.Top * sy);
      TeiTextItem item;
      item.Page = i;
      item.R = TeiRect::Create(p1.X, p1.Y, p2.X, p2.Y);
      // A word set upright (a sidebar up the margin) stays out, as in a text layer: it would join
      // the rows it crosses ("Beispielrechnung  Bruttopreis: 15,00").
      if (item.R.Height() > 1.5 * item.R.Width() && CodePointCount(trimmed) >= 2) continue;
      ++total;
      // Judged on the text as recognised, before the digit repair could hide a misread character.
      if (IsPlausible(trimmed)) ++plausible;
      item.Text = EiRepairOcrDigits(word.Text);
      const TOcrWordSize size = OcrWordSize(item.Text, item.R);
      item.Baseline = size.Baseline;
      item.FontSize = size.Size;
      items.push_back(std::move(item));
    }
  }
  if (AProgress) AProgress(n, n);
  result->Build(items);
  // If no word was counted, the layout is not marked as recognised and no quality is set, which
  // also avoids a division by zero. 45 plausible words out of 50 give 0.9.
  result->SetFromOcr(total > 0);
  if (total > 0) result->SetOcrQuality(static_cast<double>(plausible) / static_cast<double>(total));
  return result;
}
