// Forms, transparency groups, soft masks, patterns and shadings of the content interpreter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/render/zefPdf.Render.Run.h"
#include "pdf/render/zefPdf.Shading.h"
#include "platform/rtl/zefRtl.Math.h"

namespace zef::pdf::render {

namespace {

constexpr int64_t kMaxTiles = 20000;      // more cells are replaced by a flat fill
// Passed to PdfRasterizeShading as the pixel limit for the shadings drawn as a bitmap; axial and
// radial ones go to the device as gradients instead.
constexpr int64_t kMaxShadingPixels = 4000000;
// Counts the intervals, not the entries: DrawShading loops from 0 to 256 inclusive, so a gradient
// has 257 colours and the last position is exactly 1.
constexpr int kGradientStops = 256;

}  // namespace

// Draws a form for the Do operator and, from BuildSoftMask, the group of a soft mask. This part
// settles whether the form may be entered and how the current mask applies; DrawFormContent does
// the matrix, clip and group work. AFallbackRes serves a form that has no Resources of its own,
// and AAlpha is the opacity of a transparency group as a whole.
void TRun::DrawForm(TpdfStream* AForm, TpdfDict* AFallbackRes, const TpdfMatrix& AMatrix, double AAlpha) {
  if (!AForm) return;
  switch (FWalker.CheckForm(AForm)) {
    case TpdfContentWalker::TFormEntry::TooDeep: return;
    case TpdfContentWalker::TFormEntry::Cycle:
      FR->AddWarning("Formular zeichnet sich selbst: Wiederholung nicht gezeichnet.");
      return;
    case TpdfContentWalker::TFormEntry::Enter: break;
  }
  Spend(kContentCost);
  // The form is drawn through the current soft mask as a whole, in one layer. A form without a
  // transparency group whose own resources set soft masks is no object of its own: each of its
  // objects is masked, and a mask it sets replaces the current one instead of masking inside it.
  TpdfContentWalker::TOpenForm open(FWalker, AForm);
  TpdfDict* group = FDoc->DictDict(AForm->Dict(), "Group");
  TpdfDict* res = FDoc->DictDict(AForm->Dict(), "Resources");
  // Only the form's own resources count here. Without any, StatesOf returns 0 and the form is
  // masked as a whole, even if its content then runs with the fallback resources.
  const bool whole = (group && FDoc->ResolveName(group->Get("S"), "") == "Transparency") ||
                     !(StatesOf(res) & kSetsSoftMask);
  TMaskedPaint masked(*this, whole);
  TKeepValue<TpdfSoftMask> mask(FState.SoftMask);
  // The mask may be cleared only after the masked layer has been set up with it. Left in place, it
  // would mask each object inside the layer a second time.
  if (whole) FState.SoftMask = nullptr;
  DrawFormContent(AForm, AFallbackRes, AMatrix, AAlpha);
  masked.End();
}

void TRun::DrawFormContent(TpdfStream* AForm, TpdfDict* AFallbackRes, const TpdfMatrix& AMatrix, double AAlpha) {
  // Undone in reverse order however the form ends: base matrix, mark, state and device level.
  TGraphicsSave saved(*this);
  TKeepValue<TpdfMatrix> base(FBaseCTM);
  TpdfDict* d = AForm->Dict();
  TpdfDict* group = FDoc->DictDict(d, "Group");
  const bool transparency = group && FDoc->ResolveName(group->Get("S"), "") == "Transparency";
  // The matrices apply from left to right. With a form matrix that shifts by 10 and a CTM that
  // doubles, the form's origin goes to 10 and then to 20.
  FState.CTM = TpdfMatrix::FromArray(FDoc->DictArray(d, "Matrix")).Multiply(AMatrix).Multiply(FState.CTM);
  // PatternFill anchors patterns to this matrix, so a later cm inside the form moves the objects
  // but not the pattern behind them.
  FBaseCTM = FState.CTM;
  if (TpdfArray* bb = FDoc->DictArray(d, "BBox")) {
    TpdfRect r = TpdfRect::FromArray(bb, TpdfRect());
    // A box without area sets no clip, so the form is then drawn unclipped instead of vanishing.
    if (r.Width() > 0 && r.Height() > 0) {
      TpdfPath clip;
      clip.Rect(r.Left, r.Bottom, r.Width(), r.Height());
      FDev->ClipPath(clip, FState.CTM, false);
    }
  }
  TpdfDict* res = FDoc->DictDict(d, "Resources");
  if (!res) res = AFallbackRes;
  auto* k = group ? PdfCast<TpdfBool>(FDoc->Resolve(group->Get("K"))) : nullptr;
  const bool knockout = k && k->Value();
  // Inside a knockout group every transparency group is one object: its own objects
  // composite with each other and only the group as a whole knocks out. An isolated group whose
  // objects blend must blend them with its own empty backdrop, not with what lies beneath it.
  auto* i = group ? PdfCast<TpdfBool>(FDoc->Resolve(group->Get("I"))) : nullptr;
  // A layer is opened just where it can change the result: a transparency group at full opacity,
  // in Normal mode and outside any knockout is drawn straight onto the page. A form that is no
  // transparency group gets none either, and its objects keep the alpha of the inherited state.
  const bool isGroup = transparency &&
                       (AAlpha < 1 || FState.Blend != "Normal" || knockout || FInKnockout ||
                        (i && i->Value() && (StatesOf(res) & kSetsBlendMode)));
  TKeepValue<bool> inKnockout(FInKnockout);
  if (isGroup) {
    FDev->BeginGroup(AAlpha, FState.Blend, knockout);
    // The layer as a whole already carries alpha and blend mode. Without this reset, an opacity of
    // 0.5 would apply to the objects and again to the group, leaving 0.25.
    FState.FillAlpha = FState.StrokeAlpha = 1;
    FState.Blend = "Normal";
    FInKnockout = knockout;
  }
  Run(ContentOf(AForm), res);
  if (isGroup) FDev->EndGroup();
}

// Tells whether the graphics states of a resource dictionary set a soft mask or a blend mode. The
// answer is cached by the dictionary's address, so its states must not change during a run.
// Resources of nested forms are not looked into.
uint8_t TRun::StatesOf(TpdfDict* ARes) {
  if (!ARes) return 0;
  auto [it, added] = FResourceStates.try_emplace(ARes, 0);
  if (!added) return it->second;
  if (TpdfDict* states = FDoc->DictDict(ARes, "ExtGState")) {
    for (int32_t n = 0; n < states->Count(); ++n) {
      TpdfDict* gs = FDoc->ResolveDict(states->Values(n));
      if (!gs) continue;
      // The mere presence of the key counts, even with the value None, since that replaces the
      // current mask as well.
      if (gs->Has("SMask")) it->second |= kSetsSoftMask;
      TpdfObject* bm = FDoc->Resolve(gs->Get("BM"));
      if (auto* a = PdfCast<TpdfArray>(bm); a && a->Count() > 0) bm = FDoc->Resolve(a->Items(0));
      const std::string mode = PdfCast<TpdfName>(bm) ? PdfCast<TpdfName>(bm)->Value() : "Normal";
      if (mode != "Normal" && mode != "Compatible") it->second |= kSetsBlendMode;
    }
  }
  return it->second;
}

// Renders the mask's group into a device mask, with FState.CTM as it stands at the call. A null
// result means drawing without a mask: the device has no support, the nesting is too deep, the
// group is no stream, or the mask is already being built.
TpdfSoftMask TRun::BuildSoftMask(TpdfDict* ASMask, TpdfDict* ARes) {
  constexpr int32_t kDepth = TpdfContentLimits::kRenderMaskDepth;
  if (!FDev->SupportsSoftMask() || FWalker.FormDepth() > kDepth || FMaskDepth > kDepth) return nullptr;
  TpdfStream* g = FDoc->ResolveStream(ASMask->Get("G"));
  if (!g) return nullptr;
  if (std::find(FOpenMasks.begin(), FOpenMasks.end(), ASMask) != FOpenMasks.end()) {
    FR->AddWarning("Maske verweist auf sich selbst: ohne Maske gezeichnet.");
    return nullptr;
  }
  const TpdfMatrix& c = FState.CTM;
  // The device captures the mask inside the current clip only: a mask is shared under one clip.
  const TpdfRect clip = FDev->ClipBounds();
  char key[256];
  // The buffer has room to spare: %g prints at most 13 characters, so ten numbers with separators
  // take 140 and the pointer comes on top. Matrices that agree in six significant digits share one
  // mask.
  std::snprintf(key, sizeof key, "%p|%g|%g|%g|%g|%g|%g|%g|%g|%g|%g", static_cast<void*>(ASMask), c.A, c.B, c.C, c.D,
                c.E, c.F, clip.Left, clip.Bottom, clip.Right, clip.Top);
  if (auto it = FMasks.find(key); it != FMasks.end()) return it->second;
  const bool luminosity = FDoc->ResolveName(ASMask->Get("S"), "") != "Alpha";
  TpdfDict* res = FDoc->DictDict(g->Dict(), "Resources");
  if (!res) res = ARes;
  TpdfRGBA backdrop{0, 0, 0, 1};
  if (TpdfArray* bc = FDoc->DictArray(ASMask, "BC")) {
    std::vector<double> comps = NumbersOf(bc);
    const TpdfColorSpace* cs = nullptr;
    if (TpdfObject* gcs = FDoc->DictGet(FDoc->DictDict(g->Dict(), "Group"), "CS")) cs = LoadColorSpace(gcs, nullptr);
    if (cs && cs->Components() > 0) {
      // BC is in the group's colour space whatever its length: missing values are 0, extra ones
      // are ignored, as other readers take it.
      comps.resize(static_cast<size_t>(cs->Components()), 0.0);
    } else {
      // Without a usable group colour space, the number of components picks the device space. Any
      // other count leaves the backdrop opaque black.
      if (comps.size() == 1) cs = NamedColorSpace("DeviceGray", nullptr);
      else if (comps.size() == 3) cs = NamedColorSpace("DeviceRGB", nullptr);
      else if (comps.size() == 4) cs = NamedColorSpace("DeviceCMYK", nullptr);
    }
    if (cs) {
      TpdfRGB rgb = cs->ToRGB(comps);
      backdrop = {rgb.R, rgb.G, rgb.B, 1};
    }
  }
  TBytes transfer;
  TpdfObject* tr = FDoc->Resolve(ASMask->Get("TR"));
  if (tr && !PdfCast<TpdfName>(tr)) {
    if (auto fn = TpdfFunction::Load(FDoc, tr)) {
      // Tabulates the transfer function for the 256 possible mask values. For a function 1 - x,
      // entry 51 is x = 0.2, gives 0.8 and stores 204. If the function yields nothing, the entry
      // maps to itself; if TR is a name or absent, the table stays empty.
      transfer.resize(256);
      for (int i = 0; i < 256; ++i) {
        double x = i / 255.0;
        std::vector<double> out = fn->Evaluate(std::span<const double>(&x, 1));
        transfer[static_cast<size_t>(i)] =
            out.empty() ? static_cast<uint8_t>(i)
                        : static_cast<uint8_t>(RoundHalfEven(std::clamp(out[0], 0.0, 1.0) * 255));
      }
    }
  }
  TpdfSoftMask result;
  {
    TKeepValue<TGState> saved(FState);
    const TpdfMatrix ctm = FState.CTM;
    // The group starts from a fresh state and inherits just the CTM. Colours, alpha or the mask of
    // the object about to be drawn would otherwise leak into the mask. All guards in this block
    // undo themselves when it ends, with the capture going before the box clip.
    FState = TGState();
    FState.CTM = ctm;
    TDepthGuard depth(FMaskDepth);
    TOpenMark<const TpdfDict*> open(FOpenMasks, ASMask);
    // Outside the group's box the mask is its backdrop: the device needs to capture the box only.
    struct TBoxClip {
      TpdfDevice* Dev;
      explicit TBoxClip(TpdfDevice* ADev) : Dev(ADev) { Dev->Save(); }
      ~TBoxClip() { Dev->Restore(); }
    } boxClip(FDev);
    if (TpdfArray* bb = FDoc->DictArray(g->Dict(), "BBox")) {
      const TpdfRect r = TpdfRect::FromArray(bb, TpdfRect());
      if (r.Width() > 0 && r.Height() > 0) {
        TpdfPath box;
        box.Rect(r.Left, r.Bottom, r.Width(), r.Height());
        FDev->ClipPath(box, TpdfMatrix::FromArray(FDoc->DictArray(g->Dict(), "Matrix")).Multiply(ctm), false);
      }
    }
    TMaskCapture capture(FDev, luminosity, backdrop);
    TKeepValue<bool> inKnockout(FInKnockout);
    FInKnockout = false;
    try {
      DrawForm(g, res, TpdfMatrix::Identity(), 1);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      // A damaged mask group still masks with what it drew.
      FR->AddWarning(std::string("Maske fehlerhaft: ") + e.what());
    }
    result = capture.Finish(transfer);
  }
  const size_t bytes = result ? result->Bytes() : 0;
  // Evicts in order of insertion, not of last use, until the new mask fits. A mask larger than the
  // whole limit empties the cache and is stored all the same.
  while (!FMaskOrder.empty() && FMaskBytes + bytes > kMaskCacheBytes) {
    auto it = FMasks.find(FMaskOrder.front());
    if (it != FMasks.end()) {
      FMaskBytes -= it->second ? it->second->Bytes() : 0;
      FMasks.erase(it);
    }
    FMaskOrder.pop_front();
  }
  FMasks[key] = result;
  FMaskOrder.push_back(key);
  FMaskBytes += bytes;
  return result;
}

// Fills APath, given in the space of FState.CTM, with a shading or tiling pattern by clipping to
// the path and painting across it. DrawGlyph therefore swaps the CTM before calling. A caller's
// soft mask must already be open, because the cells run without one.
void TRun::PatternFill(const TpdfPath& APath, bool AEvenOdd, TpdfObject* APattern, TpdfDict* ARes, bool AStroking) {
  TpdfDict* pat = FDoc->ResolveDict(APattern);
  if (!pat) return;
  const int64_t type = RoundHalfEven(FDoc->ResolveNumber(pat->Get("PatternType"), 1));
  const TpdfMatrix p = TpdfMatrix::FromArray(FDoc->DictArray(pat, "Matrix")).Multiply(FBaseCTM);
  TDeviceSave deviceSave(FDev);
  if (AStroking) {
    // Patterns are not painted into strokes: the plain stroke colour stands in.
    FDev->StrokePath(APath, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
    return;
  }
  FDev->ClipPath(APath, FState.CTM, AEvenOdd);
  if (type == 2) {
    TpdfPath big;
    // The shading is painted over a huge square in pattern space, and the clip set above cuts it
    // to the path.
    big.Rect(-100000, -100000, 200000, 200000);
    DrawShading(pat->Get("Shading"), big, p, true, FState.FillAlpha);
    return;
  }
  TpdfStream* cell = FDoc->ResolveStream(APattern);
  if (!cell) return;
  TpdfRect bbox = TpdfRect::FromArray(FDoc->DictArray(pat, "BBox"), TpdfRect::Create(0, 0, 1, 1));
  const double xstep = FDoc->ResolveNumber(pat->Get("XStep"), bbox.Width());
  const double ystep = FDoc->ResolveNumber(pat->Get("YStep"), bbox.Height());
  // The comparisons are negated so that NaN fails them too: NaN >= 1e-6 is false, and the pattern
  // is refused before anything is divided by the step.
  if (!(std::fabs(xstep) >= 1e-6) || !(std::fabs(ystep) >= 1e-6) || !std::isfinite(xstep) || !std::isfinite(ystep)) {
    FR->AddWarning("Kachelmuster ohne Schrittweite nicht gezeichnet.");
    return;
  }
  TpdfRect area = p.Invert().ApplyRect(APath.Transformed(FState.CTM).Bounds());
  const double ax = std::fabs(xstep), ay = std::fabs(ystep);
  // Finds the range of cells whose boxes may touch the area. With a box from 0 to 10, a step of 10
  // and an area from 25 to 47, the range is floor(1.5) = 1 to ceil(4.7) = 5.
  const double fi0 = std::floor((area.Left - bbox.Right) / ax), fi1 = std::ceil((area.Right - bbox.Left) / ax);
  const double fj0 = std::floor((area.Bottom - bbox.Top) / ay), fj1 = std::ceil((area.Top - bbox.Bottom) / ay);
  const double cells = (fi1 - fi0 + 1) * (fj1 - fj0 + 1);
  // Checked while the numbers are still doubles: a huge or NaN count must be caught before the
  // casts to int64_t below.
  if (!(cells <= static_cast<double>(kMaxTiles))) {
    FR->AddWarning("Kachelmuster mit zu vielen Kacheln vereinfacht.");
    FDev->FillPath(APath, FState.CTM, AEvenOdd, FillColor(), FState.Blend);
    return;
  }
  constexpr int32_t kDepth = TpdfContentLimits::kRenderTilingDepth;
  if (FWalker.FormDepth() >= kDepth || FPatternDepth >= kDepth) return;
  const auto i0 = static_cast<int64_t>(fi0), i1 = static_cast<int64_t>(fi1);
  const auto j0 = static_cast<int64_t>(fj0), j1 = static_cast<int64_t>(fj1);
  TKeepValue<TGState> saved(FState);
  const int64_t paintType = RoundHalfEven(FDoc->ResolveNumber(pat->Get("PaintType"), 1));
  FState.SoftMask = nullptr;
  // Without this, a cell that sets no colour would paint with the very pattern being drawn.
  FState.FillPattern = FState.StrokePattern = nullptr;
  if (paintType == 2) {
    // An uncoloured pattern takes its colour from the scn operands. After "1 0 0 /P1 scn" in a
    // Pattern space based on DeviceRGB, FillComps is {1, 0, 0}, and switching to the base space
    // makes it red. Without a base the cells are black.
    const TpdfColorSpace* base = FState.FillCS ? FState.FillCS->Base() : nullptr;
    if (base && FState.FillCS->Kind() == csPattern) {
      FState.FillCS = base;
    } else {
      FState.FillCS = NamedColorSpace("DeviceGray", nullptr);
      FState.FillComps = {0};
    }
    FState.StrokeCS = FState.FillCS;
    FState.StrokeComps = FState.FillComps;
  } else {
    FState.FillCS = FState.StrokeCS = NamedColorSpace("DeviceGray", nullptr);
    FState.FillComps = FState.StrokeComps = {0};
  }
  // An uncoloured pattern's cells keep the colour chosen here.
  std::optional<TDepthGuard> colourLock;
  if (paintType == 2) colourLock.emplace(FColorLocked);
  TDepthGuard depth(FPatternDepth);
  TpdfDict* res = FDoc->DictDict(cell->Dict(), "Resources");
  if (!res) res = ARes;
  const TBytes& content = ContentOf(cell);
  TpdfPath clip;
  clip.Rect(bbox.Left, bbox.Bottom, bbox.Width(), bbox.Height());
  for (int64_t j = j0; j <= j1; ++j)
    for (int64_t i = i0; i <= i1; ++i) {
      Spend(kContentCost);
      // Each cell starts from the same state, whatever the one before it changed. The shift is
      // applied in pattern space, ahead of the pattern matrix.
      TKeepValue<TGState> cellState(FState);
      FState.CTM = TpdfMatrix::Translate(static_cast<double>(i) * xstep, static_cast<double>(j) * ystep).Multiply(p);
      TGraphicsSave cellSave(*this);
      FDev->ClipPath(clip, FState.CTM, false);
      Run(content, res);
    }
}

// Paints a shading over APath. ABackground is true for shading patterns and false for the sh
// operator, which does not paint the Background entry.
void TRun::DrawShading(TpdfObject* AShading, const TpdfPath& APath, const TpdfMatrix& AMatrix, bool ABackground,
                       double AAlpha) {
  TpdfDict* sh = FDoc->ResolveDict(AShading);
  if (!sh) return;
  const int64_t type = RoundHalfEven(FDoc->ResolveNumber(sh->Get("ShadingType"), 0));
  const TpdfColorSpace* cs = LoadColorSpace(sh->Get("ColorSpace"), nullptr);
  std::unique_ptr<TpdfFunction> fn;
  if (TpdfObject* f = sh->Get("Function")) fn = TpdfFunction::Load(FDoc, f);
  if (ABackground)
    if (TpdfArray* bg = FDoc->DictArray(sh, "Background")) {
      TpdfRGB c = cs->ToRGB(NumbersOf(bg));
      FDev->FillPath(APath, AMatrix, false, {c.R, c.G, c.B, FState.FillAlpha}, FState.Blend);
    }
  if (type == 2 || type == 3) {
    std::vector<double> coords = NumbersOf(FDoc->DictArray(sh, "Coords"));
    if (coords.size() < (type == 2 ? 4u : 6u)) return;
    coords.resize(6, 0);
    std::vector<double> domain = NumbersOf(FDoc->DictArray(sh, "Domain"));
    const double d0 = domain.size() > 0 ? domain[0] : 0, d1 = domain.size() > 1 ? domain[1] : 1;
    TpdfGradient g;
    g.Kind = type == 2 ? gkAxial : gkRadial;
    std::copy(coords.begin(), coords.begin() + 6, g.Coords);
    if (TpdfArray* ext = FDoc->DictArray(sh, "Extend"); ext && ext->Count() >= 2) {
      auto* a = PdfCast<TpdfBool>(FDoc->Resolve(ext->Items(0)));
      auto* b = PdfCast<TpdfBool>(FDoc->Resolve(ext->Items(1)));
      g.ExtendStart = a && a->Value();
      g.ExtendEnd = b && b->Value();
    }
    for (int i = 0; i <= kGradientStops; ++i) {
      // Samples the domain evenly: for a domain from 0 to 2, step 128 gives t = 1 at position 0.5.
      // Without a function, t itself is the single colour component.
      double t = d0 + (d1 - d0) * i / kGradientStops;
      std::vector<double> comps = fn ? fn->Evaluate(std::span<const double>(&t, 1)) : std::vector<double>{t};
      TpdfRGB c = cs->ToRGB(comps);
      g.Positions.push_back(static_cast<double>(i) / kGradientStops);
      g.Colors.push_back({c.R, c.G, c.B, 1});
    }
    FDev->FillGradient(APath, AMatrix, g, AAlpha, FState.Blend);
    return;
  }
  TpdfStream* stream = FDoc->ResolveStream(AShading);
  TpdfShadingRaster raster;
  if (PdfRasterizeShading(FDoc, sh, stream, cs, fn.get(), AMatrix, FDev->ClipBounds(), kMaxShadingPixels, raster)) {
    if (!TpdfBitmap::IsEmpty(raster.Bitmap)) {
      const TpdfRect& d = raster.Dest;
      // The negative height turns the bitmap over: the image's lower edge goes to Dest's Top and
      // its upper edge one height below that.
      FDev->DrawImage(raster.Bitmap, TpdfMatrix::Create(d.Width(), 0, 0, -d.Height(), d.Left, d.Top), {0, 0, 0, 1},
                      AAlpha, true, FState.Blend);
    }
  } else if (type == 1 || (type >= 4 && type <= 7)) {
    FR->AddWarning(Format("Schattierung Typ %d nicht lesbar.", {type}));
  }
}

}  // namespace zef::pdf::render
