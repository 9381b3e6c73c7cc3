/*
 * Executes content streams and paints them on a device. Run hands the bytes to the walker, whose
 * callbacks sort the operators into state, colour, path, painting, text, marked content and
 * objects; they either change FState or draw with it. Glyph procedures, forms and pattern cells
 * come back through Run, so they share the path, the text matrices, the caches and the operation
 * budget, and whoever starts such nested content must save what it may disturb. Fonts, decoded
 * images and warnings belong to the renderer, while colour spaces and decoded content live in the
 * run itself.
 */
#include "pdf/render/zefPdf.Render.Run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "platform/rtl/zefRtl.Math.h"

namespace zef::pdf::render {

namespace {


// The colour space names that need no resource entry.
bool KnownSpaceName(const std::string& AName) {
  return AName == "DeviceGray" || AName == "DeviceRGB" || AName == "DeviceCMYK" || AName == "Pattern" ||
         AName == "G" || AName == "RGB" || AName == "CMYK" || AName == "CalRGB" || AName == "CalGray";
}

// Rounds in 64 bits and clamps before narrowing, so an oversized operand ends at the limit instead
// of overflowing the cast.
int32_t RoundClamp(double v, int32_t lo, int32_t hi) {
  int64_t r = RoundHalfEven(v);
  return static_cast<int32_t>(std::clamp<int64_t>(r, lo, hi));
}

}  // namespace

// An item that is no number becomes 0, so the items after it keep their places. A null array gives
// an empty list.
std::vector<double> NumbersOf(const TpdfArray* AArray) {
  std::vector<double> r;
  if (!AArray) return r;
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    auto* n = PdfCast<TpdfNumber>(AArray->Items(i));
    r.push_back(n ? n->Value() : 0);
  }
  return r;
}

TRun::TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice)
    : FR(ARenderer),
      FDev(ADevice),
      FDoc(ARenderer->Document()),
      FWalker(*this, {
          TpdfContentLimits::kRenderStreamDepth, TpdfContentLimits::kRenderFormDepth + 1,
          TpdfContentBudget::kMaxOps}) {}

TRun::~TRun() = default;

// Charges work to the one budget that operators, glyphs, forms and pattern cells share. When it is
// used up, BudgetSpent throws, so callers need no result to check and must leave their cleanup to
// destructors.
void TRun::Spend(int64_t AUnits) {
  if (!FWalker.Spend(AUnits)) BudgetSpent();
}

void TRun::BudgetSpent() {
  throw EpdfError(Format("Seite zu aufwendig: Darstellung nach %d Operationen abgebrochen.",
                         {TpdfContentBudget::kMaxOps}));
}

// Decodes a stream once per run and charges its bytes on that first load only, limited to what the
// budget has left. PatternFill holds the reference while nested content loads further streams, so
// FContent must be a container whose elements stay put on insertion.
const TBytes& TRun::ContentOf(TpdfStream* AStream) {
  auto it = FContent.find(AStream);
  if (it == FContent.end()) {
    TBytes data = FDoc->StreamData(AStream, std::min(kPdfMaxContentBytes, FBudget.BytesLeft()));
    FBudget.Bytes += static_cast<int64_t>(data.size());
    it = FContent.emplace(AStream, std::move(data)).first;
  }
  return it->second;
}

const TpdfColorSpace* TRun::Gray() { return NamedColorSpace("DeviceGray", nullptr); }

const TpdfColorSpace* TRun::NamedColorSpace(const std::string& AName, TpdfDict* ARes) {
  char id[24];
  // The address of the resources is part of the key, since the same name can mean different spaces
  // in two dictionaries. Device spaces are requested with null resources and so share one entry
  // for the whole run.
  std::snprintf(id, sizeof id, "#%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ARes)));
  std::string key = AName + id;
  auto it = FNamedSpaces.find(key);
  if (it != FNamedSpaces.end()) return it->second;
  TpdfName name(AName);
  FColorSpaces.push_back(TpdfColorSpace::Load(FDoc, &name, ARes));
  const TpdfColorSpace* cs = FColorSpaces.back().get();
  FNamedSpaces[key] = cs;
  return cs;
}

// Loads anew on each call and keeps the object in FColorSpaces. States and callers hold plain
// pointers to it, so entries must not be dropped while the run lasts.
const TpdfColorSpace* TRun::LoadColorSpace(TpdfObject* AObj, TpdfDict* ARes) {
  FColorSpaces.push_back(TpdfColorSpace::Load(FDoc, AObj, ARes));
  return FColorSpaces.back().get();
}

TpdfRGBA TRun::ColorOf(const TpdfColorSpace* ACS, const std::vector<double>& AComps, double AAlpha, bool AOverprint) {
  if (!ACS) ACS = Gray();
  TpdfRGB c = ACS->ToRGB(AComps);
  double a = AAlpha;
  // A colour that must leave no mark gets alpha 0 instead of a special case in each caller: this
  // holds for a None colorant and for a colour that overprint skips.
  if (ACS->IsNone() || (AOverprint && PdfPlateSkipsColor(ACS, AComps, FState.OPM))) a = 0;
  return {c.R, c.G, c.B, a};
}

TpdfRGBA TRun::FillColor() { return ColorOf(FState.FillCS, FState.FillComps, FState.FillAlpha, FState.FillOP); }
TpdfRGBA TRun::StrokeColor() {
  return ColorOf(FState.StrokeCS, FState.StrokeComps, FState.StrokeAlpha, FState.StrokeOP);
}

// Returns the mask it opened. The caller passes that same one to LeaveSoftMask, since
// FState.SoftMask may have changed in between.
TpdfSoftMask TRun::EnterSoftMask() {
  TpdfSoftMask m = FState.SoftMask;
  if (m) FDev->BeginMasked(m, FState.Blend);
  return m;
}

void TRun::LeaveSoftMask(const TpdfSoftMask& AMask) {
  if (AMask) FDev->EndMasked(AMask);
}

void TRun::PaintPath(bool AFill, bool AStroke, bool AEvenOdd, TpdfDict* ARes) {
  // Works on a copy: a pattern fill runs the cell's content, which builds its own paths in FPath.
  TpdfPath path = FPath;
  if (FHiddenDepth == 0 && (AFill || AStroke)) {
    TMaskedPaint masked(*this);
    if (AFill) {
      if (FState.FillPattern) PatternFill(path, AEvenOdd, FState.FillPattern, ARes, false);
      else FDev->FillPath(path, FState.CTM, AEvenOdd, FillColor(), FState.Blend);
    }
    if (AStroke) {
      if (FState.StrokePattern) PatternFill(path, false, FState.StrokePattern, ARes, true);
      else FDev->StrokePath(path, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
    }
    masked.End();
  }
  // The clip from W or W* takes effect after painting, so the path itself is still painted under
  // the old clip. It is also applied in hidden content and for the n operator, because later
  // objects depend on it.
  if (FPendingClip != 0) {
    FDev->ClipPath(path, FState.CTM, FPendingClip == 2);
    FPendingClip = 0;
  }
  FPath.Clear();
}

// Draws each glyph of a string and moves the text matrix on. Hidden text and render mode 3 still
// advance, so that what follows stands in its proper place. Without a font nothing is drawn and
// the position stays.
void TRun::ShowString(const TBytes& ABytes, TpdfDict* ARes) {
  TpdfFont* font = FState.Font;
  if (!font) return;
  std::vector<TpdfCharCode> codes = font->ReadCodes(ABytes);
  TMaskedPaint masked(*this, FHiddenDepth == 0);
  const TpdfMatrix scale = TpdfMatrix::Create(FState.FontSize * FState.HScale, 0, 0, FState.FontSize, 0, FState.Rise);
  const bool vertical = font->Vertical();
  const bool lacksWidths = font->LacksWidths();
  for (const TpdfCharCode& cc : codes) {
    // Every glyph is work of its own: one operator may show a string of thousands.
    Spend(1);
    double w = font->Width(cc.Code);
    // When the font lacks widths, the renderer supplies the advance, with the font's own value as
    // input.
    if (lacksWidths) w = FR->ProgramAdvance(font, cc.Code, w);
    const double spacing = FState.CharSpace + (cc.IsWordSpace ? FState.WordSpace : 0);
    if (vertical) {
      // Columns: the glyph's vertical origin sits on the current point, which moves down by W1.
      const TpdfVerticalMetrics v = font->VerticalMetrics(cc.Code);
      const TpdfMatrix origin = TpdfMatrix::Translate(-v.Vx / 1000 * FState.FontSize, -v.Vy / 1000 * FState.FontSize);
      if (FState.RenderMode != 3)
        DrawGlyph(font, cc.Code, scale.Multiply(origin).Multiply(FTm).Multiply(FState.CTM), ARes, w);
      FTm = TpdfMatrix::Translate(0, v.W1 / 1000 * FState.FontSize + spacing).Multiply(FTm);
      continue;
    }
    if (FState.RenderMode != 3) DrawGlyph(font, cc.Code, scale.Multiply(FTm).Multiply(FState.CTM), ARes, w);
    // Widths are in thousandths of the font size, and the horizontal scale covers the spacing too.
    // Width 500 at size 12 with a character spacing of 1 and Tz 50 moves by (6 + 1) * 0.5 = 3.5.
    const double tx = (w / 1000 * FState.FontSize + spacing) * FState.HScale;
    FTm = TpdfMatrix::Translate(tx, 0).Multiply(FTm);
  }
  masked.End();
}

// Draws one glyph with ATrm as the matrix from text space to the device. A Type 3 glyph is run as
// content; any other becomes an outline that is filled, stroked or added to the text clip
// according to the render mode.
void TRun::DrawGlyph(TpdfFont* AFont, uint32_t ACode, const TpdfMatrix& ATrm, TpdfDict* ARes, double AWidth) {
  if (AFont->Kind() == fkType3) {
    // A Type 3 procedure may show text in a Type 3 font again, even its own, so the nesting is
    // limited here.
    if (FType3Depth > TpdfContentLimits::kRenderType3Depth || FHiddenDepth >= 1) return;
    TpdfStream* proc = FDoc->ResolveStream(FDoc->DictGet(FDoc->DictDict(AFont->Dict(), "CharProcs"), AFont->GlyphName(ACode)));
    if (!proc) return;
    TpdfDict* res = FDoc->DictDict(AFont->Dict(), "Resources");
    if (!res) res = ARes;
    TGraphicsSave saved(*this);
    TDepthGuard depth(FType3Depth);
    // The procedure is content of its own: text it shows (in another Type 3 font, say) and paths
    // it builds leave the text object and the path of the string being shown as they were.
    TKeepValue<TpdfMatrix> tm(FTm), tlm(FTlm);
    TKeepValue<TpdfPath> textClip(FTextClip, TpdfPath()), path(FPath, TpdfPath());
    TKeepValue<bool> hasTextClip(FHasTextClip, false);
    TKeepValue<int32_t> pendingClip(FPendingClip, 0);
    // ShowString has already opened the mask around the whole string; kept in the state, it would
    // be applied again inside the glyph.
    FState.SoftMask = nullptr;
    FState.CTM = AFont->FontMatrix().Multiply(ATrm);
    Run(ContentOf(proc), res);
    return;
  }
  TpdfPath outline;
  TpdfMatrix gm;
  if (!FR->GlyphOutline(AFont, ACode, AWidth, outline, gm)) return;
  const TpdfMatrix m = gm.Multiply(ATrm);
  const int32_t mode = FState.RenderMode;
  if (mode < 0) return;
  if (FHiddenDepth < 1) {
    // The modes from 4 on repeat 0 to 3 and add the glyph to the clip. Mode 7 thus neither fills
    // nor strokes and is only collected below.
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    if (fill && FState.FillPattern) {
      // Text painted with a pattern shows the pattern through its glyphs, as the other readers
      // draw it; the glyph's own matrix stands in for the CTM meanwhile.
      TKeepValue<TpdfMatrix> ctm(FState.CTM);
      FState.CTM = m;
      PatternFill(outline, false, FState.FillPattern, ARes, false);
    } else if (fill) {
      FDev->FillPath(outline, m, false, FillColor(), FState.Blend);
    }
    if (stroke) {
      TpdfRGBA color = StrokeColor();
      // A glyph's stroke thinner than a device pixel would be widened to a whole pixel around
      // every glyph, bolding it (or hollowing it out in a light colour): it is drawn as that
      // pixel in a shade in proportion to its width, as the other readers draw thin glyph
      // strokes. Over the glyph's fill a zero width adds nothing; outlined text without fill
      // keeps the thinnest line that still shows.
      constexpr double kThinnestOutline = 0.2;
      const TpdfMatrix& ctm = FState.CTM;
      // The root of the determinant is the mean scale of the CTM. A width of 0.5 under a scale of
      // 0.5 is 0.25 pixels: alpha is multiplied by 0.25, and the width becomes 0.5 / 0.25 = 2,
      // exactly one pixel on the device.
      const double deviceWidth = FState.Stroke.Width * std::sqrt(std::fabs(ctm.A * ctm.D - ctm.B * ctm.C));
      TpdfStrokeStyle style = FState.Stroke;
      if (deviceWidth < 1) {
        color.A *= std::max(deviceWidth, fill ? 0.0 : kThinnestOutline);
        // The shade stands for the width: drawn as the one pixel, not shaded once more.
        if (deviceWidth > 0) style.Width /= deviceWidth;
        else if (const double det = std::sqrt(std::fabs(ctm.A * ctm.D - ctm.B * ctm.C)); det > 0) style.Width = 1 / det;
      }
      if (color.A > 0) {
        // The outline goes back from device to user space, so that the stroke is widened under the
        // CTM and not under the glyph's matrix.
        TpdfPath user = outline.Transformed(m.Multiply(FState.CTM.Invert()));
        FDev->StrokePath(user, FState.CTM, style, color, FState.Blend);
      }
    }
  }
  if (mode >= 4) {
    // Gathered in user space, because ET applies the clip with FState.CTM.
    FTextClip.Append(outline.Transformed(m.Multiply(FState.CTM.Invert())));
    FHasTextClip = true;
  }
}

// Draws an image XObject or an inline image into the unit square of the CTM. ACacheable is false
// for inline images.
void TRun::PaintImage(TpdfStream* AStream, TpdfDict* ARes, bool ACacheable) {
  if (FHiddenDepth >= 1 || !AStream) return;
  int32_t reduce = 1;
  if (FDev->MayReduceImages()) {
    TpdfDict* d = AStream->Dict();
    const double w = FDoc->ResolveNumber(d->Get("Width"), 0), h = FDoc->ResolveNumber(d->Get("Height"), 0);
    const TpdfMatrix& m = FState.CTM;
    // The sizes are checked as doubles before the cast to int32_t. The two hypot values are the
    // lengths of the image's sides on the device, from which the reduction is chosen.
    if (w > 0 && h > 0 && w < INT32_MAX && h < INT32_MAX)
      reduce = PdfImageReduction(static_cast<int32_t>(w), static_cast<int32_t>(h), std::hypot(m.A, m.B),
                                 std::hypot(m.C, m.D));
  }
  TpdfBitmap b = FR->DecodeImage(AStream, ARes, ACacheable, reduce);
  if (TpdfBitmap::IsEmpty(b)) return;
  if (b.Placeholder) {
    // Named by the image's own codec: a Flate picture that failed is no JPEG 2000 one.
    TpdfObject* f = FDoc->Resolve(AStream->Dict()->Get("Filter"));
    // In a filter chain the last entry is the one that yields the picture: [/ASCII85Decode
    // /JPXDecode] is reported as JPEG 2000.
    if (auto* a = PdfCast<TpdfArray>(f); a && a->Count() > 0) f = FDoc->Resolve(a->Items(a->Count() - 1));
    const std::string filter = PdfCast<TpdfName>(f) ? PdfCast<TpdfName>(f)->Value() : std::string();
    if (filter == "JPXDecode" || filter == "JBIG2Decode") FR->AddWarning("Bild nicht dekodierbar (JPEG 2000/JBIG2): Platzhalter.");
    else FR->AddWarning("Bild nicht dekodierbar: Platzhalter.");
    if (!b.Failure.empty()) FR->AddWarning("Bild nicht dekodierbar: " + b.Failure);
  }
  auto* interp = PdfCast<TpdfBool>(FDoc->Resolve(AStream->Dict()->Get("Interpolate")));
  const bool smooth = interp && interp->Value();
  // An image's own soft mask stands in for the one of the graphics state.
  TMaskedPaint masked(*this, !FDoc->ResolveStream(AStream->Dict()->Get("SMask")));
  if (b.IsStencil && FState.FillPattern && FDev->SupportsSoftMask()) PaintStencilPattern(b, smooth, ARes);
  else FDev->DrawImage(b, FState.CTM, FillColor(), FState.FillAlpha, smooth, FState.Blend);
  masked.End();
}

void TRun::PaintStencilPattern(const TpdfBitmap& AStencil, bool ASmooth, TpdfDict* ARes) {
  // The stencil becomes an alpha mask, and the pattern fills the image's unit square through it.
  TpdfSoftMask mask;
  {
    // Captures by alpha, not luminosity, so the black used to draw the stencil does not matter,
    // just where it paints.
    TMaskCapture capture(FDev, false, {0, 0, 0, 1});
    FDev->DrawImage(AStencil, FState.CTM, {0, 0, 0, 1}, 1, ASmooth, "Normal");
    mask = capture.Finish({});
  }
  if (!mask) return;
  TpdfPath square;
  square.Rect(0, 0, 1, 1);
  TMaskedDrawing through(FDev, mask);
  // The square lies under the same CTM as the stencil, so mask and pattern cover the same area.
  PatternFill(square, false, FState.FillPattern, ARes, false);
  through.End();
}

// Checks optional content first, for images and forms alike. Within hidden marked content, forms
// are skipped here and images in PaintImage.
void TRun::DrawXObject(TpdfStream* AStream, TpdfDict* ARes) {
  if (!AStream) return;
  TpdfDict* d = AStream->Dict();
  if (TpdfObject* oc = d->Get("OC"))
    if (FR->IsOCHidden(oc)) return;
  const std::string sub = FDoc->ResolveName(d->Get("Subtype"), "");
  if (sub == "Image") PaintImage(AStream, ARes, true);
  else if (sub == "Form" && FHiddenDepth <= 0) DrawForm(AStream, ARes, TpdfMatrix::Identity(), FState.FillAlpha);
}

// Applies the entries that are present and leaves the rest of the state alone. A numeric entry of
// the wrong type falls back to the default given with it, so a broken LW sets width 1.
void TRun::ApplyExtGState(TpdfDict* AGs, TpdfDict* ARes) {
  if (!AGs) return;
  auto num = [&](const char* k, double def) {
    TpdfObject* o = FDoc->Resolve(AGs->Get(k));
    auto* n = PdfCast<TpdfNumber>(o);
    return n ? n->Value() : def;
  };
  if (AGs->Has("LW")) FState.Stroke.Width = num("LW", 1);
  if (AGs->Has("LC")) FState.Stroke.Cap = static_cast<TpdfLineCap>(RoundClamp(num("LC", 0), 0, 2));
  if (AGs->Has("LJ")) FState.Stroke.Join = static_cast<TpdfLineJoin>(RoundClamp(num("LJ", 0), 0, 2));
  if (AGs->Has("ML")) FState.Stroke.MiterLimit = num("ML", 10);
  if (AGs->Has("CA")) FState.StrokeAlpha = num("CA", 1);
  if (AGs->Has("ca")) FState.FillAlpha = num("ca", 1);
  if (AGs->Has("OP")) {
    auto* b = PdfCast<TpdfBool>(FDoc->Resolve(AGs->Get("OP")));
    FState.StrokeOP = b && b->Value();
    // OP governs filling as well unless the dictionary has an op of its own, which the next block
    // reads.
    if (!AGs->Has("op")) FState.FillOP = FState.StrokeOP;
  }
  if (AGs->Has("op")) {
    auto* b = PdfCast<TpdfBool>(FDoc->Resolve(AGs->Get("op")));
    FState.FillOP = b && b->Value();
  }
  if (AGs->Has("OPM")) FState.OPM = RoundClamp(num("OPM", 0), INT32_MIN / 2, INT32_MAX / 2);
  if (AGs->Has("BM")) {
    TpdfObject* bm = FDoc->Resolve(AGs->Get("BM"));
    if (auto* n = PdfCast<TpdfName>(bm)) FState.Blend = n->Value();
    else if (auto* a = PdfCast<TpdfArray>(bm); a && a->Count() > 0)
      FState.Blend = FDoc->ResolveName(a->Items(0), "Normal");
  }
  if (auto* d = PdfCast<TpdfArray>(FDoc->Resolve(AGs->Get("D"))); d && d->Count() >= 2) {
    FState.Stroke.Dash = NumbersOf(FDoc->ResolveArray(d->Items(0)));
    FState.Stroke.DashPhase = FDoc->ResolveNumber(d->Items(1), 0);
  }
  if (auto* f = PdfCast<TpdfArray>(FDoc->Resolve(AGs->Get("Font"))); f && f->Count() >= 2) {
    TpdfDict* fd = FDoc->ResolveDict(f->Items(0));
    FState.Font = fd ? FR->Fonts()->Get(fd) : nullptr;
    FState.FontSize = FDoc->ResolveNumber(f->Items(1), 12);
  }
  if (AGs->Has("SMask")) {
    TpdfDict* sm = PdfCast<TpdfDict>(FDoc->Resolve(AGs->Get("SMask")));
    // A value that is no dictionary, such as the name None, removes the mask. Otherwise the mask
    // is built now, so it keeps the CTM of this moment even if cm changes it later.
    FState.SoftMask = sm ? BuildSoftMask(sm, ARes) : nullptr;
  }
}

// Sets a device colour from the numeric operands. Clearing the pattern matters: PaintPath looks at
// the pattern first and would go on using it.
void TRun::SetColor(bool AFill, const char* ADevice, const TpdfContentParser& AP, TpdfDict* ARes) {
  (void)ARes;
  std::vector<double> comps;
  for (const auto& o : AP.Operands())
    if (auto* n = PdfCast<TpdfNumber>(o.get())) comps.push_back(n->Value());
  const TpdfColorSpace* cs = NamedColorSpace(ADevice, nullptr);
  if (AFill) {
    FState.FillCS = cs;
    FState.FillComps = std::move(comps);
    FState.FillPattern = nullptr;
  } else {
    FState.StrokeCS = cs;
    FState.StrokeComps = std::move(comps);
    FState.StrokePattern = nullptr;
  }
}

// ---- the operator callbacks ----------------------------------------------------------

// The operands of the current operator.
struct TRun::TOperands {
  const TpdfContentParser& P;
  size_t NumberCount() const {
    size_t n = 0;
    for (const auto& o : P.Operands())
      if (PdfCast<TpdfNumber>(o.get())) ++n;
    return n;
  }
  std::vector<double> Numbers() const {
    std::vector<double> v;
    for (const auto& o : P.Operands())
      if (auto* n = PdfCast<TpdfNumber>(o.get())) v.push_back(n->Value());
    return v;
  }
  double N(int32_t AIndex, double ADefault) const { return P.Number(AIndex, ADefault); }
  const TpdfName* LastName() const {
    const auto& ops = P.Operands();
    return ops.empty() ? nullptr : PdfCast<TpdfName>(ops.back().get());
  }
};

// Runs one stream, be it a form, a pattern cell or a glyph procedure. The unlock is declared after
// outerLock and so is destroyed first: it still reads this stream's flag, and only then does the
// outer stream's value return.
void TRun::Run(const TBytes& AData, TpdfDict* ARes) {
  // A d1 inside a glyph procedure locks the colour until that procedure ends.
  TKeepValue<bool> outerLock(FStreamLockedColour);
  FStreamLockedColour = false;
  struct TUnlock {
    TRun& R;
    ~TUnlock() {
      if (R.FStreamLockedColour) --R.FColorLocked;
    }
  } unlock{*this};
  FWalker.Walk(AData, ARes);
}

TpdfObject* TRun::ResourceEntry(TpdfDict* ARes, const char* ACategory, const std::string& AName) {
  return FDoc->DictGet(FDoc->DictDict(ARes, ACategory), AName);
}

// State stack and device stack move together. When the depth limit is reached, neither is touched
// and the caller learns it from the false result.
bool TRun::Save() {
  if (FStack.size() >= TpdfContentBudget::kMaxSaveDepth) return false;
  FStack.push_back(FState);
  FDev->Save();
  return true;
}

// Needs a matching successful Save, since the stack is not checked here.
void TRun::Restore() {
  FState = std::move(FStack.back());
  FStack.pop_back();
  FDev->Restore();
}

void TRun::State(TpdfOp) {
  const TOperands AP{FWalker.Parser()};
  TpdfDict* ARes = FWalker.Resources();
  switch (FWalker.Op()) {
    case TpdfOp::cm: {
      if (AP.NumberCount() < 6) return;
      auto v = AP.Numbers();
      // The new matrix goes in front, so it acts on coordinates before the old CTM does.
      FState.CTM = TpdfMatrix::Create(v[0], v[1], v[2], v[3], v[4], v[5]).Multiply(FState.CTM);
      break;
    }
    case TpdfOp::w: FState.Stroke.Width = AP.N(0, 1); break;
    case TpdfOp::J: FState.Stroke.Cap = static_cast<TpdfLineCap>(RoundClamp(AP.N(0, 0), 0, 2)); break;
    case TpdfOp::j: FState.Stroke.Join = static_cast<TpdfLineJoin>(RoundClamp(AP.N(0, 0), 0, 2)); break;
    case TpdfOp::M: FState.Stroke.MiterLimit = AP.N(0, 10); break;
    case TpdfOp::d: {
      const auto& ops = AP.P.Operands();
      auto* a = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get());
      FState.Stroke.Dash = NumbersOf(a);
      FState.Stroke.DashPhase = AP.N(1, 0);
      break;
    }
    case TpdfOp::d1:
      // Outside Type 3 glyphs d1 has no effect, and a second d1 in the same stream must not count
      // again, because Run takes back just one lock.
      if (FType3Depth > 0 && !FStreamLockedColour) {
        ++FColorLocked;
        FStreamLockedColour = true;
      }
      break;
    case TpdfOp::gs: ApplyExtGState(FDoc->ResolveDict(ResourceEntry(ARes, "ExtGState", AP.P.Name(0))), ARes); break;
    default: break;
  }
}

void TRun::Colour(TpdfOp) {
  // Drops all colour operators in uncoloured pattern cells and after d1, so the colour chosen
  // outside stays.
  if (FColorLocked > 0) return;
  const TOperands AP{FWalker.Parser()};
  TpdfDict* ARes = FWalker.Resources();
  const TpdfOp op = FWalker.Op();
  switch (op) {
    case TpdfOp::g: SetColor(true, "DeviceGray", AP.P, ARes); break;
    case TpdfOp::G: SetColor(false, "DeviceGray", AP.P, ARes); break;
    case TpdfOp::rg: SetColor(true, "DeviceRGB", AP.P, ARes); break;
    case TpdfOp::RG: SetColor(false, "DeviceRGB", AP.P, ARes); break;
    case TpdfOp::k: SetColor(true, "DeviceCMYK", AP.P, ARes); break;
    case TpdfOp::K: SetColor(false, "DeviceCMYK", AP.P, ARes); break;
    case TpdfOp::cs:
    case TpdfOp::CS: {
      // A colour space the resources lack is ignored, as the peers do: the current one stays.
      if (!KnownSpaceName(AP.P.Name(0)) && !ResourceEntry(ARes, "ColorSpace", AP.P.Name(0))) return;
      if (op == TpdfOp::cs) {
        FState.FillCS = NamedColorSpace(AP.P.Name(0), ARes);
        // Choosing a space also resets the colour to that space's initial one and ends any
        // pattern.
        FState.FillComps = FState.FillCS->InitialColor();
        FState.FillPattern = nullptr;
      } else {
        FState.StrokeCS = NamedColorSpace(AP.P.Name(0), ARes);
        FState.StrokeComps = FState.StrokeCS->InitialColor();
        FState.StrokePattern = nullptr;
      }
      break;
    }
    case TpdfOp::sc:
    case TpdfOp::scn: {
      FState.FillComps = AP.Numbers();
      const TpdfName* n = AP.LastName();
      // Without a name, or with one the resources lack, the pattern becomes null and the numbers
      // count as a plain colour in the current space.
      FState.FillPattern = n ? ResourceEntry(ARes, "Pattern", n->Value()) : nullptr;
      break;
    }
    case TpdfOp::SC:
    case TpdfOp::SCN: {
      FState.StrokeComps = AP.Numbers();
      const TpdfName* n = AP.LastName();
      FState.StrokePattern = n ? ResourceEntry(ARes, "Pattern", n->Value()) : nullptr;
      break;
    }
    default: break;
  }
}

void TRun::Path(TpdfOp) {
  const TOperands AP{FWalker.Parser()};
  const TpdfOp op = FWalker.Op();
  if (op == TpdfOp::h) {
    FPath.Close();
    return;
  }
  // An operator with too few numbers is ignored as a whole, so a curve with five leaves the path
  // as it was. Surplus numbers at the end are not used.
  const size_t need = op == TpdfOp::c ? 6 : (op == TpdfOp::v || op == TpdfOp::y || op == TpdfOp::re) ? 4 : 2;
  if (AP.NumberCount() < need) return;
  const auto v = AP.Numbers();
  switch (op) {
    case TpdfOp::m: FPath.MoveTo(v[0], v[1]); break;
    case TpdfOp::l: FPath.LineTo(v[0], v[1]); break;
    case TpdfOp::c: FPath.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case TpdfOp::v: {
      // With v the current point doubles as the first control point; with y the end point doubles
      // as the second.
      const TpdfPoint c = FPath.CurrentPoint();
      FPath.CurveTo(c.X, c.Y, v[0], v[1], v[2], v[3]);
      break;
    }
    case TpdfOp::y: FPath.CurveTo(v[0], v[1], v[2], v[3], v[2], v[3]); break;
    case TpdfOp::re: FPath.Rect(v[0], v[1], v[2], v[3]); break;
    default: break;
  }
}

void TRun::Paint(TpdfOp) {
  const TOperands AP{FWalker.Parser()};
  TpdfDict* ARes = FWalker.Resources();
  switch (FWalker.Op()) {
    case TpdfOp::f:
    case TpdfOp::F: PaintPath(true, false, false, ARes); break;
    case TpdfOp::fStar: PaintPath(true, false, true, ARes); break;
    case TpdfOp::S: PaintPath(false, true, false, ARes); break;
    case TpdfOp::s:
      FPath.Close();
      PaintPath(false, true, false, ARes);
      break;
    case TpdfOp::B: PaintPath(true, true, false, ARes); break;
    case TpdfOp::BStar: PaintPath(true, true, true, ARes); break;
    case TpdfOp::b:
      FPath.Close();
      PaintPath(true, true, false, ARes);
      break;
    case TpdfOp::bStar:
      FPath.Close();
      PaintPath(true, true, true, ARes);
      break;
    case TpdfOp::n: PaintPath(false, false, false, ARes); break;
    // W and W* just note the rule, 1 for nonzero and 2 for even-odd. PaintPath applies it when the
    // next painting operator ends the path.
    case TpdfOp::W: FPendingClip = 1; break;
    case TpdfOp::WStar: FPendingClip = 2; break;
    case TpdfOp::sh: {
      if (FHiddenDepth != 0) return;
      TpdfObject* sh = ResourceEntry(ARes, "Shading", AP.P.Name(0));
      if (!sh) return;
      TMaskedPaint masked(*this);
      TpdfPath big;
      // The sh operator has no path of its own: the big square stands for everything, and the
      // current clip limits it.
      big.Rect(-100000, -100000, 200000, 200000);
      DrawShading(sh, big, FState.CTM, false, FState.FillAlpha);
      masked.End();
      break;
    }
    default: break;
  }
}

void TRun::Text(TpdfOp) {
  const TOperands AP{FWalker.Parser()};
  TpdfDict* ARes = FWalker.Resources();
  const auto& ops = AP.P.Operands();
  const TpdfOp op = FWalker.Op();
  switch (op) {
    case TpdfOp::BT:
      FTm = FTlm = TpdfMatrix::Identity();
      FTextClip.Clear();
      FHasTextClip = false;
      break;
    case TpdfOp::ET:
      // The glyphs gathered since BT clip together as one path. Clipping glyph by glyph would
      // intersect them and leave nothing where they stand side by side.
      if (FHasTextClip) FDev->ClipPath(FTextClip, FState.CTM, false);
      FHasTextClip = false;
      break;
    case TpdfOp::Tc: FState.CharSpace = AP.N(0, 0); break;
    case TpdfOp::Tw: FState.WordSpace = AP.N(0, 0); break;
    case TpdfOp::TL: FState.Leading = AP.N(0, 0); break;
    case TpdfOp::Ts: FState.Rise = AP.N(0, 0); break;
    case TpdfOp::Tz: FState.HScale = AP.N(0, 100) / 100; break;
    case TpdfOp::Tr:
      FState.RenderMode = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(AP.N(0, 0)), -1000, 1000));
      break;
    case TpdfOp::Tf: {
      TpdfDict* fd = FDoc->ResolveDict(ResourceEntry(ARes, "Font", AP.P.Name(0)));
      FState.Font = fd ? FR->Fonts()->Get(fd) : nullptr;
      FState.FontSize = AP.N(1, 12);
      break;
    }
    case TpdfOp::Td:
    case TpdfOp::TD:
      // "0 -14 TD" sets the leading to 14, so a following T* moves down by another 14.
      if (op == TpdfOp::TD) FState.Leading = -AP.N(1, 0);
      // Moves start from the line matrix, not from the end of the text shown, which is why both
      // matrices are kept.
      FTlm = TpdfMatrix::Translate(AP.N(0, 0), AP.N(1, 0)).Multiply(FTlm);
      FTm = FTlm;
      break;
    case TpdfOp::Tm: {
      if (AP.NumberCount() < 6) return;
      auto v = AP.Numbers();
      FTlm = TpdfMatrix::Create(v[0], v[1], v[2], v[3], v[4], v[5]);
      FTm = FTlm;
      break;
    }
    case TpdfOp::TStar:
      FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
      FTm = FTlm;
      break;
    case TpdfOp::Tj:
      if (!ops.empty())
        if (auto* s = PdfCast<TpdfString>(ops[0].get())) ShowString(s->Bytes(), ARes);
      break;
    case TpdfOp::TJ: {
      auto* a = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get());
      if (!a) return;
      for (int32_t i = 0; i < a->Count(); ++i) {
        TpdfObject* e = a->Items(i);
        if (auto* s = PdfCast<TpdfString>(e)) ShowString(s->Bytes(), ARes);
        else if (auto* n = PdfCast<TpdfNumber>(e))
          FTm = (FState.Font && FState.Font->Vertical()
                     ? TpdfMatrix::Translate(0, -n->Value() / 1000 * FState.FontSize)
                     : TpdfMatrix::Translate(-n->Value() / 1000 * FState.FontSize * FState.HScale, 0))
                    .Multiply(FTm);
      }
      break;
    }
    case TpdfOp::Quote:
    case TpdfOp::DoubleQuote:
      if (op == TpdfOp::DoubleQuote) {
        FState.WordSpace = AP.N(0, 0);
        FState.CharSpace = AP.N(1, 0);
      }
      // The line move comes before the string is shown. The string is the last operand in both
      // operators, since the double quote puts word and character spacing ahead of it.
      FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
      FTm = FTlm;
      if (!ops.empty())
        if (auto* s = PdfCast<TpdfString>(ops.back().get())) ShowString(s->Bytes(), ARes);
      break;
    default: break;
  }
}

// Each BMC or BDC pushes an entry, hidden or not, so that EMC takes back exactly its own.
// FHiddenDepth counts the hidden ones still open, and content stays hidden until the outermost of
// them ends.
void TRun::Marked(TpdfOp) {
  const TOperands AP{FWalker.Parser()};
  TpdfDict* ARes = FWalker.Resources();
  switch (FWalker.Op()) {
    case TpdfOp::BMC: FMarkedHidden.push_back(false); break;
    case TpdfOp::BDC: {
      const auto& ops = AP.P.Operands();
      bool hidden = false;
      if (ops.size() >= 2 && AP.P.Name(0) == "OC") {
        TpdfObject* props = ops[1].get();
        // The second operand is either a name to look up under Properties or the dictionary
        // itself.
        if (auto* n = PdfCast<TpdfName>(props)) props = ResourceEntry(ARes, "Properties", n->Value());
        hidden = FR->IsOCHidden(props);
      }
      FMarkedHidden.push_back(hidden);
      if (hidden) ++FHiddenDepth;
      break;
    }
    case TpdfOp::EMC:
      // A surplus EMC is ignored and cannot drive the count below zero.
      if (FMarkedHidden.empty()) return;
      if (FMarkedHidden.back()) --FHiddenDepth;
      FMarkedHidden.pop_back();
      break;
    default: break;
  }
}

// A missing name or an entry that is no stream draws nothing, as DrawXObject returns on null.
void TRun::XObject(const std::string& AName) {
  TpdfDict* res = FWalker.Resources();
  DrawXObject(FDoc->ResolveStream(ResourceEntry(res, "XObject", AName)), res);
}

void TRun::InlineImage(TpdfStream* AImage) { PaintImage(AImage, FWalker.Resources(), false); }

}  // namespace zef::pdf::render
