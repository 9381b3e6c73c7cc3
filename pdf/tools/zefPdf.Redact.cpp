/*
 * Removes what lies under given rectangles from one page by rewriting its content stream, and
 * then, if asked, paints boxes over the places. PdfRedact hands the page to a TRedactor, which
 * creates one TRedactRewrite per content stream; a single shared TRedactWalk feeds each operator
 * to the rewrite now current. A rewrite copies source bytes unchanged and replaces only the
 * operations that reach under a rectangle, while forms are rewritten recursively into copies.
 * Resources must be private before a rewrite starts, as it adds names to them, and unused names
 * are dropped afterwards. Annotations follow the content, and boxes are drawn last.
 */
#include "pdf/tools/zefPdf.Redact.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/write/zefPdf.Writer.h"

namespace {

// A glyph goes when one rectangle covers at least 35 % of its box, so a neighbour that is merely
// grazed stays: of a 10 x 10 box, 3 x 10 covered is kept and 4 x 10 is removed.
constexpr double kGlyphFraction = 0.35;
// For images, forms, annotations and text that cannot be measured, practically any overlap counts.
constexpr double kAnyFraction = 0.0001;

const char* const kImageNote = "Ein Bild konnte nicht teilweise geschwärzt werden und wurde ganz entfernt.";
const char* const kNoFontNote = "Text ohne messbare Schrift reichte unter eine Fläche und wurde ganz entfernt.";
const char* const kVerticalNote = "Text in senkrechter Schrift reichte unter eine Fläche und wurde ganz entfernt.";
const char* const kDeepFormNote =
    "Eine zu tief verschachtelte Form reichte unter eine Fläche und wurde ganz entfernt.";

void Put(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Writes a PDF hex string, which needs no escaping for any byte: 0x41 0x0F becomes <410F>.
void PutHex(TBytes& out, std::span<const uint8_t> bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('<');
  for (uint8_t b : bytes) {
    out.push_back(static_cast<uint8_t>(kHex[b >> 4]));
    out.push_back(static_cast<uint8_t>(kHex[b & 15]));
  }
  out.push_back('>');
}

// A rectangle with swapped or equal sides has area 0, never a negative one.
double Area(const TpdfRect& r) { return std::max(0.0, r.Right - r.Left) * std::max(0.0, r.Top - r.Bottom); }

double Overlap(const TpdfRect& a, const TpdfRect& b) {
  return std::max(0.0, std::min(a.Right, b.Right) - std::max(a.Left, b.Left)) *
         std::max(0.0, std::min(a.Top, b.Top) - std::max(a.Bottom, b.Bottom));
}

TpdfMatrix OperandMatrix(const TpdfContentParser& p) {
  return TpdfMatrix::Create(p.Number(0, 0), p.Number(1, 0), p.Number(2, 0), p.Number(3, 0), p.Number(4, 0),
                            p.Number(5, 0));
}

// These entries can repeat in words what the glyphs show, so they must not outlive a removed
// glyph.
bool HasTextKeys(const TpdfDict* d) { return d && (d->Has("ActualText") || d->Has("Alt") || d->Has("E")); }

}  // namespace

namespace zef::pdf::detail_redact {

// The part of the state that q saves and Q brings back. The text matrices are kept outside it in
// the rewrite, since PDF does not save them with the graphics state.
struct TTextState {
  TpdfMatrix CTM;
  TpdfFont* Font = nullptr;
  std::string FontRes;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  // Horizontal scaling as a factor; the Tz operand 100 is stored as 1.
  double Scale = 1;
  double Leading = 0;
  double Rise = 0;
};

// An open marked-content sequence; one whose properties carry replacement or alternate
// text was written at [OutStart, OutEnd) of the output so that it can be rewritten.
struct TMarked {
  // Stays -1 for a sequence without replacement text; such an entry exists only to pair with its
  // EMC.
  int64_t OutStart = -1;
  int64_t OutEnd = -1;
  std::string Tag;
  std::unique_ptr<TpdfDict> Props;
  bool Removed = false;
};

}  // namespace zef::pdf::detail_redact

using zef::pdf::detail_redact::TMarked;
using zef::pdf::detail_redact::TTextState;

// The rewrite of one content stream (page or form).
class TRedactRewrite {
 public:
  // Keeps a reference to the content, which must outlive the rewrite. AMatrix maps the stream's
  // coordinates to those of the page, in which the rectangles are given.
  TRedactRewrite(TRedactor& ARedactor, const TBytes& AContent, TpdfDict* AResources, const TpdfMatrix& AMatrix,
                 int32_t ADepth)
      : R(ARedactor), FSrc(AContent), FRes(AResources), FDepth(ADepth) {
    S.CTM = AMatrix;
    TpdfDocument* doc = R.FDoc;
    FXObjects = doc->DictDict(FRes, "XObject");
    FFontDict = doc->DictDict(FRes, "Font");
  }

  TBytes Run(bool& AChanged);

  void Save() { FStack.push_back(S); }
  // Takes the top without checking for an empty stack and so relies on the walk pairing every
  // Restore with a Save.
  void Restore() {
    S = FStack.back();
    FStack.pop_back();
  }

 private:
  // The operation being handled, from the redaction's walk.
  const TpdfContentParser& P() const;
  // FPos is the first source byte not yet dealt with. Everything before it has been copied or
  // deliberately left out, and it never moves back, so edits have to come in source order.
  void Flush(int64_t AUpTo) {
    if (AUpTo > FPos) FOut.insert(FOut.end(), FSrc.begin() + FPos, FSrc.begin() + AUpTo);
    FPos = std::max(FPos, AUpTo);
  }
  // Swaps the current operation, operands included, for AText. An empty text simply removes it.
  void Replace(std::string_view AText) {
    Flush(P().OpStart());
    Put(FOut, AText);
    FPos = P().OpEnd();
    FChanged = true;
  }

 public:
  void Handle(TpdfOp op) {
    switch (op) {
      // The new matrix applies before the existing one, so the operand stands on the left; the
      // order must not be swapped.
      case TpdfOp::cm: S.CTM = OperandMatrix(P()).Multiply(S.CTM); break;
      case TpdfOp::BT: Tm = Tlm = TpdfMatrix::Identity(); break;
      case TpdfOp::Tf:
        S.FontRes = P().Name(0);
        // Cleared first, so that a font name that cannot be found leaves no font and ShowText
        // treats the text as unmeasured.
        S.Font = nullptr;
        if (FFontDict) S.Font = R.FFonts->Get(R.FDoc->DictDict(FFontDict, S.FontRes));
        S.FontSize = P().Number(1, 12);
        break;
      case TpdfOp::Tc: S.CharSpace = P().Number(0, 0); break;
      case TpdfOp::Tw: S.WordSpace = P().Number(0, 0); break;
      case TpdfOp::TL: S.Leading = P().Number(0, 0); break;
      case TpdfOp::Ts: S.Rise = P().Number(0, 0); break;
      case TpdfOp::Tz: S.Scale = P().Number(0, 100) / 100; break;
      case TpdfOp::Td:
      case TpdfOp::TD: {
        const double tx = P().Number(0, 0), ty = P().Number(1, 0);
        // TD is Td that also sets the leading to the negated vertical step, which T* and the quote
        // operators use later.
        if (op == TpdfOp::TD) S.Leading = -ty;
        Tlm = TpdfMatrix::Translate(tx, ty).Multiply(Tlm);
        Tm = Tlm;
        break;
      }
      case TpdfOp::Tm: Tm = Tlm = OperandMatrix(P()); break;
      case TpdfOp::TStar: NextLine(); break;
      case TpdfOp::Tj:
      case TpdfOp::TJ:
      case TpdfOp::Quote:
      case TpdfOp::DoubleQuote: ShowText(op); break;
      case TpdfOp::m:
      case TpdfOp::l:
      case TpdfOp::re:
      case TpdfOp::c:
      case TpdfOp::v:
      case TpdfOp::y:
      case TpdfOp::h: PathOp(op); break;
      case TpdfOp::f:
      case TpdfOp::F:
      case TpdfOp::fStar:
      case TpdfOp::S:
      case TpdfOp::s:
      case TpdfOp::B:
      case TpdfOp::BStar:
      case TpdfOp::b:
      case TpdfOp::bStar:
      case TpdfOp::n: Paint(op); break;
      case TpdfOp::Do:
      case TpdfOp::BI: XObject(op); break;
      case TpdfOp::BDC:
      case TpdfOp::BMC: BeginMarked(op); break;
      case TpdfOp::EMC:
        // An EMC without an open sequence is ignored.
        if (!FMarked.empty()) CloseMarked();
        break;
      default: break;
    }
  }

 private:
  void NextLine() {
    Tlm = TpdfMatrix::Translate(0, -S.Leading).Multiply(Tlm);
    Tm = Tlm;
  }

  // Marked content: properties with ActualText, Alt or E are written out separately so
  // that they can lose those entries when a glyph inside is removed.
  void BeginMarked(TpdfOp op) {
    // An entry is pushed for every BMC and BDC, plain ones too; otherwise an EMC would close the
    // wrong sequence.
    TMarked m;
    const auto& ops = P().Operands();
    if (op == TpdfOp::BDC && ops.size() >= 2) {
      // Inline properties, or a name of the Properties resources (then written inline).
      const TpdfDict* d = PdfCast<TpdfDict>(ops[1].get());
      if (!d && PdfCast<TpdfName>(ops[1].get()))
        d = R.FDoc->DictDict(R.FDoc->DictDict(FRes, "Properties"), P().Name(1));
      if (HasTextKeys(d)) {
        m.Tag = P().Name(0);
        // A copy, as the original may be a shared resource that others still use.
        m.Props.reset(static_cast<TpdfDict*>(d->Clone().release()));
        // The operator is written to the output at once and its place noted, because whether a
        // glyph inside is removed is known only later.
        Flush(P().OpStart());
        m.OutStart = static_cast<int64_t>(FOut.size());
        FOut.insert(FOut.end(), FSrc.begin() + P().OpStart(), FSrc.begin() + P().OpEnd());
        m.OutEnd = static_cast<int64_t>(FOut.size());
        FPos = P().OpEnd();
      }
    }
    FMarked.push_back(std::move(m));
  }

  void CloseMarked() {
    TMarked m = std::move(FMarked.back());
    FMarked.pop_back();
    // Nothing was removed inside, or there was no replacement text: the operator stays as copied.
    if (!m.Removed || m.OutStart < 0) return;
    m.Props->Remove("ActualText");
    m.Props->Remove("Alt");
    m.Props->Remove("E");
    TBytes text;
    Put(text, " /" + PdfEscapeName(m.Tag) + " ");
    const TBytes props = m.Props->ToPdfBytes();
    text.insert(text.end(), props.begin(), props.end());
    Put(text, " BDC");
    // The new operator may differ in length and shift all output after it. The sequences still
    // open are the enclosing ones, written earlier, so their noted positions remain valid.
    FOut.erase(FOut.begin() + m.OutStart, FOut.begin() + m.OutEnd);
    FOut.insert(FOut.begin() + m.OutStart, text.begin(), text.end());
    FChanged = true;
  }

  void MarkRemoved() {
    // Marks every open level, since the replacement text of an outer sequence describes the inner
    // glyphs too.
    for (auto& m : FMarked) m.Removed = true;
  }

  // One text-showing operation; replaced only when a glyph was removed.
  void ShowText(TpdfOp op) {
    // The quote operators also move to the next line, and the double quote sets both spacings. TJ
    // does neither, so the replacement spells it out: 2 0 (Hi) " turns into 2 Tw 0 Tc T* [...] TJ.
    std::string prefix;
    if (op == TpdfOp::Quote) {
      NextLine();
      prefix = "T* ";
    } else if (op == TpdfOp::DoubleQuote) {
      S.WordSpace = P().Number(0, 0);
      S.CharSpace = P().Number(1, 0);
      NextLine();
      prefix = PdfFormatReal(S.WordSpace) + " Tw " + PdfFormatReal(S.CharSpace) + " Tc T* ";
    }
    const auto& ops = P().Operands();
    // Text that cannot be measured (no font, or vertical writing) goes whole when any
    // of it reaches under a rectangle.
    if (!S.Font || S.Font->Vertical()) {
      if (!ops.empty() && UnmeasuredCovered(ops)) {
        Replace(" " + prefix + "[] TJ");
        R.AddNote(S.Font ? kVerticalNote : kNoFontNote);
        MarkRemoved();
      }
      return;
    }
    TBytes elems;
    bool removed = false;
    // The array is rebuilt in elems while it is measured, and every element moves Tm, whether
    // something is removed or not. Skipping one would misplace the boxes of all later glyphs.
    if (op == TpdfOp::TJ && !ops.empty() && PdfCast<TpdfArray>(ops[0].get())) {
      const auto* arr = PdfCast<TpdfArray>(ops[0].get());
      for (int32_t i = 0; i < arr->Count(); ++i) {
        TpdfObject* it = arr->Items(i);
        if (const auto* s = PdfCast<TpdfString>(it)) {
          // The compound assignment evaluates its right side each time, so later strings are still
          // processed after a first hit.
          removed |= ShowString(s->Bytes(), elems);
        } else if (const auto* n = PdfCast<TpdfNumber>(it)) {
          Put(elems, " " + PdfFormatReal(n->Value()) + " ");
          // Adjustments are thousandths of the font size and are subtracted: -250 at size 12 and
          // scale 1 moves 3 units to the right.
          Tm = TpdfMatrix::Translate(-n->Value() / 1000 * S.FontSize * S.Scale, 0).Multiply(Tm);
        }
      }
    } else if (!ops.empty()) {
      // The string is the last operand in each of these operators; for the double quote the two
      // spacings come before it.
      if (const auto* s = PdfCast<TpdfString>(ops.back().get())) removed = ShowString(s->Bytes(), elems);
    }
    // elems is discarded and the original operation is copied later by Flush, byte for byte.
    if (!removed) return;
    Flush(P().OpStart());
    Put(FOut, " " + prefix + "[");
    FOut.insert(FOut.end(), elems.begin(), elems.end());
    Put(FOut, "] TJ");
    FPos = P().OpEnd();
    FChanged = true;
    MarkRemoved();
  }

  // Half an em per code, along the writing direction.
  bool UnmeasuredCovered(const std::vector<TpdfObjectPtr>& ops) {
    bool hit = false;
    auto walk = [&](const TBytes& bytes) {
      std::vector<TpdfCharCode> codes;
      if (S.Font) codes = S.Font->ReadCodes(bytes);
      else {
        codes.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) codes[i].Code = bytes[i];
      }
      // A missing size still needs a box that can be tested, hence 12.
      const double size = S.FontSize == 0 ? 12 : S.FontSize;
      const bool vertical = S.Font && S.Font->Vertical();
      for (size_t i = 0; i < codes.size() && !hit; ++i) {
        const TpdfMatrix g = TpdfMatrix::Create(size * S.Scale, 0, 0, size, 0, S.Rise).Multiply(Tm).Multiply(S.CTM);
        const TpdfRect box = vertical ? TpdfRect::Create(-0.5, -0.5, 0.5, 0) : TpdfRect::Create(0, -0.2, 0.5, 0.8);
        if (R.Covered(g.ApplyRect(box), kAnyFraction)) hit = true;
        Tm = vertical ? TpdfMatrix::Translate(0, -0.5 * size).Multiply(Tm)
                      : TpdfMatrix::Translate(0.5 * size * S.Scale, 0).Multiply(Tm);
      }
    };
    if (const auto* arr = PdfCast<TpdfArray>(ops[0].get())) {
      for (int32_t i = 0; i < arr->Count() && !hit; ++i)
        if (const auto* s = PdfCast<TpdfString>(arr->Items(i))) walk(s->Bytes());
    } else if (const auto* s = PdfCast<TpdfString>(ops.back().get())) {
      walk(s->Bytes());
    }
    if (hit) {
      // Adds the number of bytes of the whole operation to the result, as all of it is removed.
      int32_t n = 0;
      if (const auto* arr = PdfCast<TpdfArray>(ops[0].get())) {
        for (int32_t i = 0; i < arr->Count(); ++i)
          if (const auto* s = PdfCast<TpdfString>(arr->Items(i))) n += static_cast<int32_t>(s->Bytes().size());
      } else if (const auto* s = PdfCast<TpdfString>(ops.back().get())) {
        n = static_cast<int32_t>(s->Bytes().size());
      }
      R.FResult.Glyphs += n;
    }
    return hit;
  }

  // Appends to elems the string without its covered glyphs and moves Tm past all of them. Returns
  // whether any glyph went.
  bool ShowString(const TBytes& bytes, TBytes& elems) {
    TpdfFont* font = S.Font;
    double ascent = font->Ascent() / 1000, descent = font->Descent() / 1000;
    // Font metrics less than half an em high would give boxes too flat to judge; 0.8 and -0.2
    // stand in for them.
    if (ascent - descent < 0.5) {
      ascent = 0.8;
      descent = -0.2;
    }
    const std::vector<TpdfCharCode> codes = font->ReadCodes(bytes);
    const double hs = S.FontSize * S.Scale;
    const TpdfMatrix size = TpdfMatrix::Create(hs, 0, 0, S.FontSize, 0, S.Rise);
    bool removed = false;
    size_t runStart = 0, runLen = 0, at = 0;
    for (const TpdfCharCode& c : codes) {
      const double w0 = font->Advance(c.Code) / 1000;
      // The advance of the PDF text model: glyph width times size plus the spacings, all scaled
      // horizontally.
      const double tx = (w0 * S.FontSize + S.CharSpace + (c.IsWordSpace ? S.WordSpace : 0)) * S.Scale;
      // The box spans the bare glyph width without spacing, mapped through text matrix and CTM to
      // page coordinates.
      const TpdfRect box = size.Multiply(Tm).Multiply(S.CTM).ApplyRect(TpdfRect::Create(0, descent, w0, ascent));
      const size_t len = static_cast<size_t>(std::max(0, c.Length));
      if (R.Covered(box, kGlyphFraction)) {
        if (runLen > 0) PutHex(elems, std::span<const uint8_t>(bytes).subspan(runStart, runLen));
        // A number takes the place of the glyph so that the following text does not move. At size
        // 10 and scale 1, a width of 500 and a character spacing of 1 give tx = 6, written as
        // -600, which TJ turns back into 6. With hs = 0 no number can express the shift.
        if (hs != 0) Put(elems, " " + PdfFormatReal(-1000 * tx / hs) + " ");
        // The next kept run starts behind the removed code. From three codes with the middle one
        // covered, this leaves <first> number <third>.
        runStart = std::min(bytes.size(), at + len);
        runLen = 0;
        ++R.FResult.Glyphs;
        removed = true;
      } else {
        runLen += len;
      }
      at = std::min(bytes.size(), at + len);
      Tm = TpdfMatrix::Translate(tx, 0).Multiply(Tm);
    }
    // Code lengths may add up to more than the string holds, so the last run is clamped to its
    // bytes.
    runLen = std::min(runLen, bytes.size() - std::min(runStart, bytes.size()));
    if (runLen > 0) PutHex(elems, std::span<const uint8_t>(bytes).subspan(runStart, runLen));
    return removed;
  }

  void PathOp(TpdfOp op) {
    // The first construction operator marks where a removal would have to start; Paint resets it.
    if (FPathStart < 0) {
      FPathStart = P().OpStart();
      FHasBox = false;
    }
    auto add = [&](double x, double y) {
      const TpdfPoint p = S.CTM.Apply(x, y);
      if (!FHasBox) {
        FBox = TpdfRect{p.X, p.Y, p.X, p.Y};
        FHasBox = true;
      } else {
        FBox.Left = std::min(FBox.Left, p.X);
        FBox.Right = std::max(FBox.Right, p.X);
        FBox.Bottom = std::min(FBox.Bottom, p.Y);
        FBox.Top = std::max(FBox.Top, p.Y);
      }
    };
    if (op == TpdfOp::h) return;
    if (op == TpdfOp::re) {
      const double x = P().Number(0, 0), y = P().Number(1, 0), w = P().Number(2, 0), h = P().Number(3, 0);
      add(x, y);
      add(x + w, y + h);
      return;
    }
    // Operands are taken as x and y pairs. Control points are included, and as a Bézier curve
    // stays within the hull of its points, the box encloses it.
    const auto n = static_cast<int32_t>(P().Operands().size());
    for (int32_t i = 0; i + 1 < n; i += 2) add(P().Number(i, 0), P().Number(i + 1, 0));
  }

  void Paint(TpdfOp op) {
    // A path is cut only when its box lies within one rectangle; one that is partly covered stays.
    // Paths ended by n are kept because they draw nothing and may set the clipping that later
    // content needs. The comparison with FPos rules out a start that has already been written.
    if (op != TpdfOp::n && FHasBox && FPathStart >= 0 && FPathStart >= FPos && R.Inside(FBox)) {
      // Copies up to the first construction operator and resumes after the painting one, so
      // everything between them drops out.
      Flush(FPathStart);
      FPos = P().OpEnd();
      FChanged = true;
      ++R.FResult.Paths;
    }
    FPathStart = -1;
    FHasBox = false;
  }

  void XObject(TpdfOp op) {
    TpdfDocument* doc = R.FDoc;
    TpdfStream* stream = nullptr;
    const bool inlineImage = op == TpdfOp::BI;
    if (inlineImage) {
      if (!P().Operands().empty()) stream = PdfCast<TpdfStream>(P().Operands()[0].get());
    } else if (FXObjects) {
      stream = doc->ResolveStream(FXObjects->Get(P().Name(0)));
    }
    if (!stream) return;
    const std::string subtype = inlineImage ? "Image" : doc->ResolveName(stream->Dict()->Get("Subtype"), "");
    if (subtype == "Form") {
      Form(stream);
      return;
    }
    if (subtype != "Image") return;
    // An image fills the unit square of its coordinate system, so the CTM alone gives its place on
    // the page.
    const TpdfRect box = S.CTM.ApplyRect(TpdfRect::Create(0, 0, 1, 1));
    if (Area(box) <= 0 || !R.Covered(box, kAnyFraction)) return;
    if (R.Inside(box)) {
      Replace("");
      ++R.FResult.Images;
      return;
    }
    // A new image number, -2 when no pixel centre was hit and the image can stay, or -1 when it
    // cannot be cut and has to go whole.
    const int32_t num = R.CutImage(stream, FRes, S.CTM);
    if (num == -2) return;
    if (num < 0) {
      Replace("");
      ++R.FResult.Images;
      R.AddNote(kImageNote);
      return;
    }
    const std::string name = R.NewXObjectName(FRes, "Rd");
    // The cut image gets a name of its own, since the original object may be shown elsewhere. An
    // inline image is replaced by a Do in the same way.
    XObjectsForWrite()->PutRef(name, num, 0);
    Replace(" /" + PdfEscapeName(name) + " Do");
    ++R.FResult.ImagesCut;
  }

  // Creates the dictionary on first use. It writes into FRes, which is why that must be a private
  // copy.
  TpdfDict* XObjectsForWrite() {
    if (!FXObjects) {
      FXObjects = FRes->Put("XObject", std::make_unique<TpdfDict>());
    }
    return FXObjects;
  }

  void Form(TpdfStream* form) {
    TpdfDocument* doc = R.FDoc;
    TpdfDict* fd = form->Dict();
    // The form's own matrix applies first, then the CTM at the point of use.
    const TpdfMatrix fm = TpdfMatrix::FromArray(doc->ResolveArray(fd->Get("Matrix"))).Multiply(S.CTM);
    const TpdfRect bbox = TpdfRect::FromArray(doc->ResolveArray(fd->Get("BBox")), TpdfRect{});
    if (!R.Covered(fm.ApplyRect(bbox), kAnyFraction)) return;
    // At the depth limit the contents can no longer be rewritten, so the form is removed as a
    // whole and a note is added.
    if (FDepth + 1 >= TpdfContentLimits::kRedactFormDepth) {
      Replace("");
      ++R.FResult.Forms;
      R.AddNote(kDeepFormNote);
      MarkRemoved();
      return;
    }
    TpdfDict* formRes = doc->ResolveDict(fd->Get("Resources"));
    // A form without resources takes its names from the content that calls it.
    if (!formRes) formRes = FRes;
    // One form can be shown at several places, and the rectangles hit different parts each time.
    // The key therefore holds form, resources, depth and matrix; equal keys share one copy.
    std::string key = std::to_string(reinterpret_cast<uintptr_t>(form)) + "/" +
                      std::to_string(reinterpret_cast<uintptr_t>(formRes)) + "/" + std::to_string(FDepth);
    for (double v : {fm.A, fm.B, fm.C, fm.D, fm.E, fm.F}) key += "/" + PdfFormatReal(v);
    auto known = R.FFormCopies.find(key);
    // -2 stands for not yet rewritten, -1 for rewritten without any change, and other values are
    // object numbers.
    int32_t num = known == R.FFormCopies.end() ? -2 : known->second;
    if (num == -2) {
      // The copy gets resources of its own: the original form keeps its names untouched.
      std::unique_ptr<TpdfDict> res = PdfPrivateResources(doc, formRes);
      bool changed = false;
      // Runs a nested walk through the same walker. The Replace below needs P() to be this
      // stream's operation again, as do the position calls in it.
      TBytes data = R.RewriteContent(doc->StreamData(form), res.get(), fm, FDepth + 1, changed);
      num = -1;
      if (changed) {
        PdfDropUnusedNames(res.get(), data);
        std::unique_ptr<TpdfDict> dict(static_cast<TpdfDict*>(fd->Clone().release()));
        // The new data is written decoded, so the old filter entries and length no longer describe
        // it.
        dict->Remove("Filter");
        dict->Remove("DecodeParms");
        dict->Remove("Length");
        dict->Put("Resources", std::move(res));
        num = doc->AddObject(std::make_unique<TpdfStream>(std::move(dict), std::move(data)));
      }
      R.FFormCopies[key] = num;
    }
    if (num < 0) return;
    // The index creates an empty name on first use, so each copy gets exactly one name per stream
    // however often it is shown.
    std::string& name = FCopyNames[num];
    if (name.empty()) {
      name = R.NewXObjectName(FRes, "RdF");
      XObjectsForWrite()->PutRef(name, num, 0);
    }
    Replace(" /" + PdfEscapeName(name) + " Do");
    ++R.FResult.Forms;
    MarkRemoved();
  }

  TRedactor& R;
  const TBytes& FSrc;
  TpdfDict* FRes;  // the private resources of this content
  int32_t FDepth;
  TpdfDict* FXObjects = nullptr;
  TpdfDict* FFontDict = nullptr;
  TTextState S;
  std::vector<TTextState> FStack;
  TpdfMatrix Tm, Tlm;
  TBytes FOut;
  int64_t FPos = 0;
  bool FChanged = false;
  int64_t FPathStart = -1;
  bool FHasBox = false;
  TpdfRect FBox;
  std::vector<TMarked> FMarked;
  std::unordered_map<int32_t, std::string> FCopyNames;  // names given to form copies here
};

// The walk of one redaction: every operator goes to the rewrite of the stream being walked,
// q and Q pair within that stream.
class TRedactWalk : public TpdfContentProcessor {
 public:
  TRedactWalk() : Walker(*this, {
      TpdfContentLimits::kRedactFormDepth - 1, TpdfContentLimits::kRedactFormDepth,
      TpdfContentLimits::kRedactMaxOps}) {}
  void Walk(TRedactRewrite& ARewrite, const TBytes& AContent, TpdfDict* AResources) {
    // Forms start a walk within a walk; the keeper puts the outer rewrite back when the inner one
    // ends, by exception as well.
    zef::pdf::TKeepValue<TRedactRewrite*> outer(Current);
    Current = &ARewrite;
    Walker.Walk(AContent, AResources);
  }
  bool Save() override {
    Current->Save();
    return true;
  }
  void Restore() override { Current->Restore(); }
  // Saves left open stay as they are: the rewrite is done with the stream.
  void Unclosed(int64_t) override {}
  void State(TpdfOp) override { Current->Handle(Walker.Op()); }
  void Colour(TpdfOp) override { Current->Handle(Walker.Op()); }
  void Path(TpdfOp) override { Current->Handle(Walker.Op()); }
  void Paint(TpdfOp) override { Current->Handle(Walker.Op()); }
  void Text(TpdfOp) override { Current->Handle(Walker.Op()); }
  void Marked(TpdfOp) override { Current->Handle(Walker.Op()); }
  // The name is not needed here: the rewrite reads the operand from the parser itself.
  void XObject(const std::string&) override { Current->Handle(TpdfOp::Do); }
  void InlineImage(TpdfStream*) override { Current->Handle(TpdfOp::BI); }
  void Other(TpdfOp) override { Current->Handle(Walker.Op()); }
  // Going on would leave the rest of the content unexamined. PdfRedact replaces the page's content
  // only after the walk, so the exception leaves that as it was.
  void BudgetSpent() override {
    throw EpdfError("Der Seiteninhalt ist zu tief verschachtelt, um ihn zu schwärzen; nichts wurde geschwärzt.");
  }
  TpdfContentWalker Walker;
  TRedactRewrite* Current = nullptr;
};

// Defined down here because it needs the complete TRedactWalk.
const TpdfContentParser& TRedactRewrite::P() const { return R.FWalk->Walker.Parser(); }

TBytes TRedactRewrite::Run(bool& AChanged) {
  // Sequences the content never closed are closed first, since that can still set FChanged. Only
  // then is the unread tail copied; with no change, the source is returned as it came.
  R.FWalk->Walk(*this, FSrc, FRes);
  while (!FMarked.empty()) CloseMarked();
  AChanged = FChanged;
  if (!FChanged) return FSrc;
  Flush(static_cast<int64_t>(FSrc.size()));
  return std::move(FOut);
}

TRedactor::TRedactor(TpdfDocument* ADocument, const std::vector<TpdfRect>& ARects)
    : FDoc(ADocument),
      FFonts(std::make_unique<TpdfFontCache>(ADocument)),
      FRects(ARects),
      FWalk(std::make_unique<TRedactWalk>()) {}

// Defaulted here, where TRedactWalk is complete, as the owning pointer needs that for deletion.
TRedactor::~TRedactor() = default;

void TRedactor::AddNote(const std::string& ANote) { FResult.Notes.push_back(ANote); }

TBytes TRedactor::RewriteContent(const TBytes& AContent, TpdfDict* AResources, const TpdfMatrix& AMatrix,
                                 int32_t ADepth, bool& AChanged) {
  AChanged = false;
  // Returns the content as it is, with AChanged false, when there is nothing to rewrite or the
  // depth is used up.
  if (ADepth >= TpdfContentLimits::kRedactFormDepth || AContent.empty() || !AResources) return AContent;
  TRedactRewrite rw(*this, AContent, AResources, AMatrix, ADepth);
  return rw.Run(AChanged);
}

// Each rectangle is judged alone: two that cover 20 % each do not add up to 40 %. The lower bound
// on the area avoids a division by zero, and a box without area has no overlap and counts as not
// covered.
bool TRedactor::Covered(const TpdfRect& ABox, double AFraction) const {
  const double a = std::max(Area(ABox), 0.000001);
  for (const TpdfRect& r : FRects)
    if (Overlap(ABox, r) / a >= AFraction) return true;
  return false;
}

// One rectangle must hold the whole box, with half a unit of tolerance on each side for rounding.
bool TRedactor::Inside(const TpdfRect& ABox) const {
  for (const TpdfRect& r : FRects)
    if (ABox.Left >= r.Left - 0.5 && ABox.Right <= r.Right + 0.5 && ABox.Bottom >= r.Bottom - 0.5 &&
        ABox.Top <= r.Top + 0.5)
      return true;
  return false;
}

int32_t TRedactor::CutImage(TpdfStream* AImage, TpdfDict* AResources, const TpdfMatrix& AMatrix) {
  const TpdfBitmap bmp = PdfDecodeImage(FDoc, AImage, AResources);
  // -1 tells the caller to remove the image whole. That applies to stencils too, which carry no
  // colours of their own to blacken.
  if (TpdfBitmap::IsEmpty(bmp) || bmp.IsStencil || bmp.Placeholder) return -1;
  const int32_t w = bmp.Width, h = bmp.Height;
  const TBytes& px = *bmp.Pixels;
  // Four bytes per pixel are read below, the fourth as alpha.
  if (px.size() < static_cast<size_t>(w) * h * 4) return -1;
  TpdfImage img;
  img.Kind = ikRaw;
  img.Width = w;
  img.Height = h;
  img.Components = 3;
  img.BitsPerComponent = 8;
  img.Data.resize(static_cast<size_t>(w) * h * 3);
  img.Alpha.resize(static_cast<size_t>(w) * h);
  bool any = false, opaque = true;
  for (int32_t i = 0; i < h; ++i) {
    // Row 0 is the top of the image, while y grows upwards in the unit square. With h = 4 the
    // first row has its centre at 0.875 and the last at 0.125.
    const double v = 1 - (i + 0.5) / h;
    for (int32_t j = 0; j < w; ++j) {
      const size_t k = static_cast<size_t>(i) * w + j;
      const TpdfPoint p = AMatrix.Apply((j + 0.5) / w, v);
      bool hit = false;
      for (const TpdfRect& r : FRects)
        if (r.Contains(p)) { hit = true; break; }
      if (hit) {
        img.Data[3 * k] = img.Data[3 * k + 1] = img.Data[3 * k + 2] = 0;
        // Opaque, so that the black shows even where the image was transparent.
        img.Alpha[k] = 255;
        any = true;
      } else {
        img.Data[3 * k] = px[4 * k];
        img.Data[3 * k + 1] = px[4 * k + 1];
        img.Data[3 * k + 2] = px[4 * k + 2];
        img.Alpha[k] = px[4 * k + 3];
        if (img.Alpha[k] != 255) opaque = false;
      }
    }
  }
  if (!any) return -2;
  // Without transparency no alpha channel is passed on.
  if (opaque) img.Alpha.clear();
  return PdfAddImageXObject(FDoc, img);
}

std::string TRedactor::NewXObjectName(TpdfDict* AResources, const std::string& APrefix) {
  TpdfDict* xo = AResources ? FDoc->DictDict(AResources, "XObject") : nullptr;
  std::string name;
  // The counter belongs to the redactor and runs on across streams and prefixes; names already
  // present in the resources are passed over.
  do {
    ++FNameNo;
    name = APrefix + std::to_string(FNameNo);
  } while (xo && xo->Has(name));
  return name;
}

std::unique_ptr<TpdfDict> PdfPrivateResources(TpdfDocument* ADocument, TpdfDict* AResources) {
  std::unique_ptr<TpdfDict> res = AResources ? std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(AResources->Clone().release()))
                                             : std::make_unique<TpdfDict>();
  for (const char* key : {"XObject", "Properties"}) {
    // Cloning a dictionary copies a reference as a reference, so its target would still be shared.
    // These two are changed later and are therefore resolved and copied; the others are only read.
    // A reference that leads to no dictionary is dropped.
    if (!PdfCast<TpdfRef>(res->Get(key))) continue;
    if (TpdfDict* d = ADocument->DictDict(res.get(), key))
      res->Put(key, d->Clone());
    else
      res->Remove(key);
  }
  return res;
}

// Without this a removed image would stay reachable through its name and be saved with the
// document. AContent must be the rewritten stream, and the dictionaries must be direct, as
// PdfPrivateResources leaves them.
void PdfDropUnusedNames(TpdfDict* AResources, const TBytes& AContent) {
  TpdfDict* xo = PdfCast<TpdfDict>(AResources->Get("XObject"));
  TpdfDict* props = PdfCast<TpdfDict>(AResources->Get("Properties"));
  if (!xo && !props) return;
  std::unordered_set<std::string> usedXo, usedProps;
  TpdfContentParser p(AContent);
  std::string op;
  while (p.Next(op)) {
    const TpdfOp o = PdfOpOf(op);
    if (o == TpdfOp::Do)
      usedXo.insert(p.Name(0));
    else if (o == TpdfOp::BDC || o == TpdfOp::DP)
      usedProps.insert(p.Name(1));
  }
  auto prune = [](TpdfDict* d, const std::unordered_set<std::string>& used) {
    // Counts down because removing a key shifts those behind it.
    for (int32_t i = d ? d->Count() - 1 : -1; i >= 0; --i)
      if (!used.count(d->Keys(i))) d->Remove(d->Keys(i));
  };
  prune(xo, usedXo);
  prune(props, usedProps);
}

namespace {

TpdfDict* AnnotDict(TpdfDocument* doc, TpdfArray* annots, int32_t i) { return doc->ResolveDict(annots->Items(i)); }

// Removes AItem (by identity of the resolved dictionary) from the array; true when found.
bool RemoveFromArray(TpdfDocument* doc, TpdfArray* arr, const TpdfDict* item) {
  if (!arr) return false;
  bool found = false;
  // Runs to the end even after a hit, so repeated entries go as well.
  for (int32_t i = arr->Count() - 1; i >= 0; --i)
    if (doc->ResolveDict(arr->Items(i)) == item) {
      arr->Delete(i);
      found = true;
    }
  return found;
}

// A widget gone from its page leaves its field; a field without widgets leaves the form
// with its value.
void DetachWidget(TpdfDocument* doc, TpdfDict* widget) {
  TpdfDict* acro = doc->DictDict(doc->Catalog(), "AcroForm");
  TpdfDict* node = widget;
  // Climbs from the widget towards the root. Of a field with two widgets, losing one leaves a kid
  // and ends the climb; losing the second makes the field itself the next node to remove. The 64
  // steps end a loop of Parent links.
  for (int32_t guard = 0; node && guard < 64; ++guard) {
    TpdfDict* parent = doc->DictDict(node, "Parent");
    if (parent) {
      TpdfArray* kids = doc->DictArray(parent, "Kids");
      RemoveFromArray(doc, kids, node);
      if (kids && kids->Count() > 0) return;
      node = parent;  // a field left without kids goes too
    } else {
      if (acro) {
        // A node without a parent is a top-level field, which can also be listed in CO, the
        // calculation order.
        RemoveFromArray(doc, doc->DictArray(acro, "Fields"), node);
        RemoveFromArray(doc, doc->DictArray(acro, "CO"), node);
      }
      return;
    }
  }
}

}  // namespace

TpdfRedactResult PdfRedact(TpdfDocument* Document, int32_t PageIndex, const std::vector<TpdfRect>& Rects,
                           const TpdfRedactOptions& Options) {
  // Without rectangles the document is left untouched, including its way of saving.
  if (Rects.empty()) return {};
  TpdfPage* page = Document->GetPage(PageIndex);
  // An incremental save would keep the old content stream in the file.
  Document->SetFullSaveOnly();
  TpdfRedactResult result;
  {
    TRedactor redactor(Document, Rects);
    // Resources private to the page: other pages sharing them keep the original names.
    std::unique_ptr<TpdfDict> res = PdfPrivateResources(Document, page->Resources());
    bool changed = false;
    TBytes data = redactor.RewriteContent(page->ContentData(), res.get(), TpdfMatrix::Identity(), 0, changed);
    if (changed) {
      PdfDropUnusedNames(res.get(), data);
      page->Dict()->Put("Resources", std::move(res));
      // The rewritten content becomes one new stream. The old one is not edited, as other pages
      // may use it.
      page->Dict()->Put("Contents", Document->AddRef(std::make_unique<TpdfStream>(nullptr, std::move(data))));
    }
    if (TpdfArray* annots = Document->ResolveArray(page->Dict()->Get("Annots"))) {
      std::unordered_set<const TpdfDict*> gone;
      std::vector<TpdfDict*> widgets;
      // The first pass only collects, because a popup can stand before or after its parent in the
      // array. Popups are not judged by their own rectangle but follow their parent.
      for (int32_t i = annots->Count() - 1; i >= 0; --i) {
        TpdfDict* a = AnnotDict(Document, annots, i);
        if (!a || a->NameValue("Subtype", "") == "Popup") continue;
        const TpdfRect r = TpdfRect::FromArray(Document->ResolveArray(a->Get("Rect")), TpdfRect{});
        if (!redactor.Covered(r, kAnyFraction)) continue;
        gone.insert(a);
        ++redactor.Result().Annotations;
        if (TpdfDict* popup = Document->DictDict(a, "Popup")) gone.insert(popup);
        if (a->NameValue("Subtype", "") == "Widget") widgets.push_back(a);
      }
      if (!gone.empty()) {
        for (int32_t i = annots->Count() - 1; i >= 0; --i) {
          TpdfDict* a = AnnotDict(Document, annots, i);
          if (!a) continue;
          // A popup whose parent goes, goes too, even without the parent's Popup link.
          if (gone.count(a) || (a->NameValue("Subtype", "") == "Popup" && gone.count(Document->DictDict(a, "Parent"))))
            annots->Delete(i);
        }
        // Only after the page has let go of the widgets are they taken out of the form.
        for (TpdfDict* w : widgets) DetachWidget(Document, w);
      }
    }
    result = std::move(redactor.Result());
  }
  // The boxes must come after the rewriting: drawn earlier, they would be paths inside the
  // rectangles and be removed again.
  if (Options.DrawBoxes) {
    TpdfWriterFonts fonts;
    {
      TpdfCanvas canvas(&fonts, page);
      canvas.SetFillColor(Options.FillColor[0], Options.FillColor[1], Options.FillColor[2]);
      for (const TpdfRect& r : Rects) canvas.Rectangle(r, true, false);
      if (!Options.OverlayText.empty()) {
        canvas.SetFillColor(1, 1, 1);
        for (const TpdfRect& r : Rects) {
          // Sixty percent of the height, held between 6 and 12: a height of 15 gives 9, a height
          // of 8 gives 6 and a height of 30 gives 12.
          canvas.SetFont(fonts.System("Arial", true, false), std::max(6.0, std::min(12.0, 0.6 * (r.Top - r.Bottom))));
          const double s = canvas.FontSize();
          // Lowers the top by half the spare height to centre one line: at height 20 and size 12
          // by 4 units. Text larger than its box is not moved.
          const TpdfRect box =
              TpdfRect{r.Left + 2, r.Bottom, r.Right - 2, r.Top - std::max(0.0, (r.Top - r.Bottom - s) / 2)};
          canvas.TextBox(box, Options.OverlayText, taCenter, 1.0);
        }
      }
      canvas.Finish();
    }
    // The canvas uses these fonts, so they are finished only after it is done and gone.
    fonts.Finish();
  }
  return result;
}
