/*
 * Turns the pages of a PDF into layout pages of text runs and ruling lines, read from the PDF text
 * or from recognised images. Both kinds of data are gathered in other coordinates (user space or
 * pixels) and brought into the layout through EiPageMatrix, so text and rules of a page line up.
 * Extraction collects the items of all pages first and hands them to Build in one call. The
 * recognition path runs the same extraction beforehand, because its list of pages without text
 * decides which pages are recognised and which keep their PDF words.
 */
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"

#include <algorithm>
#include <cmath>

#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Floor for sizes used as a divisor of distances: a font size of 0 would make the run thresholds 0
// and split a word at the slightest gap.
constexpr double kMinFontSize = 4;
// Run building: a new run on a size change, a gap, another baseline or a jump backwards.
constexpr double kSizeChange = 0.01;
// The next three are multiples of the font size. At 10 points a run ends at a gap over 1.2, a
// baseline shift over 3 or a step back of more than 5 points.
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
  // The direction of writing is a difference of two points, so the shift of the page matrix drops
  // out and its four linear terms are enough. On a page turned by 90 degrees, text running up user
  // space (0, 5) becomes (5, 0) and is kept.
  const double dx = AChar.Advance.X - AChar.Origin.X, dy = AChar.Advance.Y - AChar.Origin.Y;
  const double x = dx * APageMatrix.A + dy * APageMatrix.C, y = dx * APageMatrix.B + dy * APageMatrix.D;
  return std::fabs(y) > std::fabs(x);
}

// The remainder keeps its sign in C++: -90 gives -90, then 270 after adding 360.
int32_t RotationOf(TpdfPage* APage) { return ((APage->Rotate() % 360) + 360) % 360; }

// The run being built, in user space. While Pending is false the other fields are left over from
// the previous run and must not be read.
struct TRun {
  std::string Text;
  TpdfRect R;
  double Baseline = 0;
  double FontSize = 0;
  std::string FontName;
  bool Pending = false;
};

// A piece of a path in the coordinates of its own content stream; the matrix is applied at
// painting.
struct TSeg {
  double X1, Y1, X2, Y2;
};

// Collects the painted lines of a page, following form XObjects. FWalk parses and calls the
// overrides below, Form calls Walk again for a nested stream, and FStream points at the state of
// the innermost one.
class TRuleWalk : public TpdfContentProcessor {
 public:
  TRuleWalk(TpdfDocument* ADoc, const TpdfMatrix& APageMatrix)
      : FDoc(ADoc),
        FPageMatrix(APageMatrix),
        FWalk(*this, {TeiRuleLimits::kMaxNesting - 1, TeiRuleLimits::kMaxNesting, TeiRuleLimits::kMaxOperators}) {}
  // In layout coordinates. The limit is checked after a whole path was added, so the list may end
  // up longer than kMaxRules by the rest of that path.
  std::vector<TeiRule> Rules;

  void Walk(TBytes AContent, TpdfDict* AResources, const TpdfMatrix& ACtm) {
    if (FWalk.Depth() >= TeiRuleLimits::kMaxNesting) return;
    // Before the first m the current point is the origin of the content's user space.
    TStream stream{ACtm, {}, {}, 0, 0, 0, 0, FDoc->DictDict(AResources, "XObject")};
    // Puts the outer stream back on return and when an exception passes; FStream would otherwise
    // point at a local that is gone.
    TKeepStream outer(FStream);
    FStream = &stream;
    FWalk.Walk(std::move(AContent), AResources);
  }

  bool Stopped() const { return FStopped || Rules.size() > TeiRuleLimits::kMaxRules; }

  // The matrix is the stream's own: "Q" restores only what this stream saved.
  bool Save() override {
    FStream->Stack.push_back(FStream->Ctm);
    return true;
  }
  void Restore() override {
    // Needs a matching Save before it, since back() and pop_back() require a stack that is not
    // empty.
    FStream->Ctm = FStream->Stack.back();
    FStream->Stack.pop_back();
  }
  // Nothing to undo: saved matrices left over go away with their TStream.
  void Unclosed(int64_t) override {}
  void State(TpdfOp op) override {
    // The new matrix stands on the left, so it acts on coordinates before the matrix already in
    // force, as PDF defines cm.
    if (op == TpdfOp::cm) FStream->Ctm = TpdfMatrix::Create(Num(0), Num(1), Num(2), Num(3), Num(4), Num(5)).Multiply(FStream->Ctm);
  }
  void Path(TpdfOp op) override {
    TStream& st = *FStream;
    if (op == TpdfOp::m) {
      // Remembers the start of the subpath as well, which h needs to draw the closing line.
      st.Sx = st.Cx = Num(0);
      st.Sy = st.Cy = Num(1);
    } else if (op == TpdfOp::l) {
      st.Segs.push_back({st.Cx, st.Cy, Num(0), Num(1)});
      st.Cx = Num(0);
      st.Cy = Num(1);
    } else if (op == TpdfOp::h) {
      st.Segs.push_back({st.Cx, st.Cy, st.Sx, st.Sy});
      st.Cx = st.Sx;
      st.Cy = st.Sy;
    } else if (op == TpdfOp::re) {
      const double x = Num(0), y = Num(1), w = Num(2), h = Num(3);
      if (std::fabs(h) <= kThinRect) {
        // Width and height may be negative, hence the absolute values. A rectangle 50 700 400 0.5
        // becomes one segment at y = 700.25 from x = 50 to 450; its two long edges would otherwise
        // yield two rules half a point apart.
        st.Segs.push_back({x, y + h / 2, x + w, y + h / 2});
      } else if (std::fabs(w) <= kThinRect) {
        st.Segs.push_back({x + w / 2, y, x + w / 2, y + h});
      } else {
        // All four sides go in, whatever their length; Offer drops the short ones after mapping.
        st.Segs.push_back({x, y, x + w, y});
        st.Segs.push_back({x, y + h, x + w, y + h});
        st.Segs.push_back({x, y, x, y + h});
        st.Segs.push_back({x + w, y, x + w, y + h});
      }
    }
  }
  void Paint(TpdfOp op) override {
    using O = TpdfOp;
    // Filling counts like stroking, since table lines are often drawn as thin filled rectangles.
    if (op == O::S || op == O::s || op == O::f || op == O::F || op == O::fStar || op == O::B || op == O::BStar ||
        op == O::b || op == O::bStar) {
      Flush(FStream->Segs, FStream->Ctm);
      // Enough rules: the walk ends here.
      if (Rules.size() > TeiRuleLimits::kMaxRules) FWalk.Stop();
    } else if (op == O::n) {
      // A path ended by n leaves no mark on the page (it usually sets a clip), so its edges must
      // not turn into rules.
      FStream->Segs.clear();
    }
  }
  void XObject(const std::string& AName) override { Form(FStream->XObjects, AName, FWalk.Resources(), FStream->Ctm); }
  void BudgetSpent() override { FStopped = true; }

 private:
  // One content stream being walked: its matrix, saves and path.
  struct TStream {
    TpdfMatrix Ctm;
    std::vector<TpdfMatrix> Stack;
    std::vector<TSeg> Segs;
    double Cx, Cy, Sx, Sy;
    // Looked up once when the stream starts, null when its resources have none.
    TpdfDict* XObjects;
  };
  struct TKeepStream {
    TStream*& Ref;
    TStream* Old;
    explicit TKeepStream(TStream*& ARef) : Ref(ARef), Old(ARef) {}
    ~TKeepStream() { Ref = Old; }
  };
  double Num(int32_t i) const { return FWalk.Parser().Number(i, 0); }

  void Form(TpdfDict* AXObjects, const std::string& AName, TpdfDict* AResources, const TpdfMatrix& ACtm) {
    // Checked here too, so that a form nested too deeply is neither counted nor decoded.
    if (!AXObjects || FWalk.Depth() >= TeiRuleLimits::kMaxNesting) return;
    TpdfStream* form = FDoc->ResolveStream(AXObjects->Get(AName));
    if (!form || form->Dict()->NameValue("Subtype", "") != "Form") return;
    // Counts all form walks of the page, across levels and repeats; it does not go down when a
    // form ends.
    if (++FFormWalks > TeiRuleLimits::kMaxFormWalks) {
      FStopped = true;
      FWalk.Stop();
      return;
    }
    TpdfDict* resources = FDoc->DictDict(form->Dict(), "Resources");
    // A form without resources of its own uses those of the stream that calls it.
    if (!resources) resources = AResources;
    const TpdfMatrix matrix = TpdfMatrix::FromArray(FDoc->ResolveArray(form->Dict()->Get("Matrix")));
    // Form space goes through the form's Matrix first and then through the caller's matrix. Walk
    // copies the result, so changes inside the form do not reach the caller.
    Walk(FDoc->StreamData(form), resources, matrix.Multiply(ACtm));
  }

  void Flush(std::vector<TSeg>& ASegs, const TpdfMatrix& ACtm) {
    const TpdfMatrix t = ACtm.Multiply(FPageMatrix);
    for (const auto& s : ASegs) {
      const TpdfPoint a = t.Apply(s.X1, s.Y1), b = t.Apply(s.X2, s.Y2);
      Offer(a.X, a.Y, b.X, b.Y);
    }
    // The next path of this stream must start empty, or these segments would be offered again.
    ASegs.clear();
  }

  // Keeps level and plumb segments, judged after mapping. From (50, 100) to (250, 101) is 200 long
  // and 1 tall: a horizontal rule with its middle at 100.5. Slanted or short segments match
  // neither case and are dropped.
  void Offer(double X1, double Y1, double X2, double Y2) {
    const double dx = std::fabs(X2 - X1), dy = std::fabs(Y2 - Y1);
    if (dy <= kRuleThickness && dx >= kMinHorizontal) {
      const double y = (Y1 + Y2) / 2;
      // The rectangle is one point thick around the middle, whatever the drawn width.
      Rules.push_back({TeiRect{std::min(X1, X2), y - 0.5, std::max(X1, X2), y + 0.5}, true});
    } else if (dx <= kRuleThickness && dy >= kMinVertical) {
      const double x = (X1 + X2) / 2;
      Rules.push_back({TeiRect{x - 0.5, std::min(Y1, Y2), x + 0.5, std::max(Y1, Y2)}, false});
    }
  }

  TpdfDocument* FDoc;  // outlives the walk
  TpdfMatrix FPageMatrix;
  int64_t FFormWalks = 0;
  bool FStopped = false;
  TStream* FStream = nullptr;
  // Nesting, the operator budget and the end of the walk when it is spent.
  TpdfContentWalker FWalk;
};

}  // namespace

// The last shift brings the turned page back to non-negative coordinates. With 90 degrees and a
// crop box of 595 by 842, the corner (0, 0) goes to (0, 595) and (595, 842) goes to (842, 0).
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

TeiRect EiMapRect(const TpdfMatrix& M, const TpdfRect& R) {
  // A turn can swap the order of the corners: with 90 degrees and a width of 595, (10, 20) and
  // (30, 40) become (20, 585) and (40, 565).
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
  return n.ends_with(",b") || n.ends_with("-bd");
}

std::vector<TeiRule> PageRules(TpdfDocument* ADoc, TpdfPage* APage, const TpdfMatrix& APageMatrix) {
  // Each page gets a fresh walk, so its limits are counted per page.
  TRuleWalk walk(ADoc, APageMatrix);
  try {
    walk.Walk(APage->ContentData(), APage->Resources(), TpdfMatrix::Identity());
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception and has to be caught first, or lack of memory would
    // pass for a broken page.
    throw;
  } catch (const std::exception&) {
    // A broken content stream keeps the rules found before the fault.
  }
  return std::move(walk.Rules);
}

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
      // The page is released on this path too. It gets no items and no rules, and its index is
      // added just once because the loop moves on.
      extractor.ReleasePage(page);
      continue;
    }
    TRun run;
    int32_t accepted = 0;
    // Closes the current run and maps it into the layout. Calling it without a pending run does no
    // harm, so separators may follow one another.
    auto endRun = [&] {
      if (run.Pending && !Trim(run.Text).empty()) {
        TeiTextItem item;
        item.Page = i;
        item.Text = run.Text;
        item.R = EiMapRect(pm, run.R);
        // On a page turned by a quarter, a user space y becomes a layout x and cannot serve as the
        // baseline; the lower edge of the mapped box stands in.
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
        endRun();
        continue;
      }
      const TpdfRect b = ch.Quad.Bounds();
      if (run.Pending) {
        // Size and baseline are those of the first character of the run, so small shifts add up
        // against it until they end the run.
        const double s = std::max(run.FontSize, kMinFontSize);
        if (std::fabs(ch.FontSize - run.FontSize) > kSizeChange || b.Left - run.R.Right > kRunGap * s ||
            std::fabs(ch.Origin.Y - run.Baseline) > kRunBaseline * s || b.Left < run.R.Left - kRunBackwards * s)
          endRun();
      }
      if (run.Pending) {
        run.R = run.R.Union(b);
      } else {
        run.Pending = true;
        run.R = b;
        run.Baseline = ch.Origin.Y;
        run.FontSize = ch.FontSize;
        run.FontName = ch.FontName;
      }
      run.Text += ch.Text;
      ++accepted;
    }
    endRun();
    // Such a page keeps the few items and the rules it has; it is merely listed as a candidate for
    // recognition. Separators and upright characters were not counted.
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

TeiConsistencyReport EiPdfConsistency(TpdfDocument* ADoc, const TeiInvoice& AInvoice) {
  const std::unique_ptr<TeiDocumentLayout> layout = EiPdfLayout(ADoc);
  return EiCheckConsistency(&AInvoice, layout.get(), nullptr);
}

namespace {

const TRegEx16& PlausibleWord() {
  // Accepts a word of letters with one closing mark, a number or amount, a code of three or more
  // capitals and digits, a single letter or a lone sign. "Rechnung:" and "1.234,56" pass,
  // "R3chnung" does not.
  thread_local TRegEx16 re(Utf8ToUtf16("^(\\p{L}{2,}[.,:;!?)]?|[(]?[-+]?[\\d.,:/%€$£]+[)]?|[A-Z0-9][A-Z0-9\\-/.]{2,}|"
                                       "\\p{L}\\.?|[&§@\\-–])$"),
                           roNone);
  return re;
}

bool IsPlausible(const std::string& AWord) {
  std::vector<int64_t> g;
  try {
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

// "Summe" with a box 7 high has capitals but no descender: 7 / 0.7 gives size 10, baseline at the
// box bottom. "gross" at the same height has a descender and no tall letter: size 10 again, but
// the baseline lies 2 above the bottom.
TOcrWordSize OcrWordSize(std::string_view AText, const TeiRect& ABox) {
  static constexpr std::string_view kDeep = "gjpqy,;()[]{}|", kBrackets = "()[]{}|", kLow = "acemnorsuvwxz";
  bool glyphs = false, tall = false, deep = false;
  for (const char32_t c : Utf8ToUtf32(AText)) {
    const bool digit = c >= '0' && c <= '9', letter = UnicodeIsLetter(c);
    glyphs = glyphs || digit || letter;
    // The test against 128 keeps the cast to char from mapping another character onto one of the
    // listed ones.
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
    // The binary search relies on the ascending order in which EiExtractLayout adds pages.
    const bool recognise = !AOnlyMissing || std::binary_search(noText.begin(), noText.end(), i);
    if (!recognise) {
      for (const auto& line : pdfLayout->Pages()[static_cast<size_t>(i)]->Lines())
        for (const auto& w : line->Words) items.push_back({i, w.Text, w.R, line->Baseline, w.FontSize, w.Bold});
      continue;
    }
    int32_t w = 0, h = 0;
    const TBytes pixels = ARaster(i, ADpi, w, h);
    // Without an image or without words the page stays empty in the result.
    if (w <= 0 || h <= 0) continue;
    const TpdfOcrResult ocr = AEngine(pixels, w, h, ALanguage);
    if (ocr.Words.empty()) continue;
    double sx = 1, sy = 1;
    if (ocr.Width > 0 && ocr.Height > 0 && (ocr.Width != w || ocr.Height != h)) {
      // The engine may report boxes for an image of another size. With a raster 2480 wide and a
      // reported width of 1240, x values are doubled.
      sx = static_cast<double>(w) / ocr.Width;
      sy = static_cast<double>(h) / ocr.Height;
    }
    TpdfPage* page = ADoc->GetPage(i);
    TpdfMatrix toLayout;
    {
      TpdfRenderer renderer(ADoc);
      TpdfRenderOptions o = TpdfRenderOptions::Default();
      // Pixels per point, for example 300 / 72 = 4.17. It has to match the resolution given to
      // ARaster, or the words land in the wrong place.
      o.Scale = ADpi / 72;
      // From pixels back to user space, then on to the layout.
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
      // Judged before digits are repaired, so the quality reflects what the engine really read.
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
  result->SetFromOcr(total > 0);
  // The share of plausible words, 90 of 120 giving 0.75; the guard avoids dividing by zero.
  if (total > 0) result->SetOcrQuality(static_cast<double>(plausible) / static_cast<double>(total));
  return result;
}
