/*
 * Interprets content streams and turns their operators into calls on the drawing device. Run is
 * the centre: it parses one stream, keeps the graphics state in FState and passes paths, text and
 * images to the painting methods, which read colours, patterns and masks from that state. Type 3
 * glyph procedures come back into Run on the same object, so the state stack and the counters for
 * depth, hidden layers and locked colours are shared between levels. Each saved state on FStack is
 * paired with a Save on the device, and the two must be undone together.
 */
#include "pdf/zefPdf.Render.Run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdf/zefPdf.Color.h"
#include "pdf/zefPdf.Content.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Font.h"
#include "pdf/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.Math.h"

namespace zef::pdf::render {

namespace {

constexpr int32_t kMaxRunDepth = 30;    // nested content streams
constexpr int32_t kMaxType3Depth = 4;   // a glyph procedure starts only up to this depth

int32_t RoundClamp(double v, int32_t lo, int32_t hi) {
  int64_t r = RoundHalfEven(v);
  return static_cast<int32_t>(std::clamp<int64_t>(r, lo, hi));
}

}  // namespace

// An entry that is not a number becomes 0 instead of being left out, so the other values keep
// their positions. A null array gives an empty list.
std::vector<double> NumbersOf(const TpdfArray* AArray) {
  std::vector<double> r;
  if (!AArray) return r;
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    auto* n = PdfCast<TpdfNumber>(AArray->Items(i));
    r.push_back(n ? n->Value() : 0);
  }
  return r;
}

TRun::TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice) : FR(ARenderer), FDev(ADevice), FDoc(ARenderer->Document()) {}

TRun::~TRun() = default;

// Counts work against the budget of this run; exceeding it throws and so ends the drawing from
// whatever depth it has reached.
void TRun::Spend(int64_t AUnits) {
  if (!FBudget.Spend(AUnits))
    throw EpdfError(Format("Seite zu aufwendig: Darstellung nach %d Operationen abgebrochen.",
                           {TpdfContentBudget::kMaxOps}));
}

// The stream data is fetched on the first request and kept under the stream's address, so repeated
// use does not decode it again.
const TBytes& TRun::ContentOf(TpdfStream* AStream) {
  auto it = FContent.find(AStream);
  if (it == FContent.end()) it = FContent.emplace(AStream, FDoc->StreamData(AStream)).first;
  return it->second;
}

const TpdfColorSpace* TRun::Gray() { return NamedColorSpace("DeviceGray", nullptr); }

// Returns a colour space by name, loading it once per pair of name and resource dictionary.
const TpdfColorSpace* TRun::NamedColorSpace(const std::string& AName, TpdfDict* ARes) {
  char id[24];
  // The address of the dictionary is part of the key because the same name, such as "CS0", can
  // mean different spaces in a page and in a form. A null dictionary has a key of its own. The
  // text takes 17 characters and the terminator, which fits the buffer.
  std::snprintf(id, sizeof id, "#%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ARes)));
  std::string key = AName + id;
  auto it = FNamedSpaces.find(key);
  if (it != FNamedSpaces.end()) return it->second;
  TpdfName name(AName);
  FColorSpaces.push_back(TpdfColorSpace::Load(FDoc, &name, ARes));
  // FColorSpaces owns the object, while the map and the graphics states hold plain pointers to it;
  // entries must therefore stay as long as a state can refer to them.
  const TpdfColorSpace* cs = FColorSpaces.back().get();
  FNamedSpaces[key] = cs;
  return cs;
}

// Unlike NamedColorSpace this does not look for an earlier result: each call loads a new object,
// which FColorSpaces then owns.
const TpdfColorSpace* TRun::LoadColorSpace(TpdfObject* AObj, TpdfDict* ARes) {
  FColorSpaces.push_back(TpdfColorSpace::Load(FDoc, AObj, ARes));
  return FColorSpaces.back().get();
}

// Converts components to a device colour. Ink that must not show gets alpha 0 rather than being
// skipped by the caller: the None colorant, and with overprint a colour that leaves the plates
// untouched. A null space counts as DeviceGray.
TpdfRGBA TRun::ColorOf(const TpdfColorSpace* ACS, const std::vector<double>& AComps, double AAlpha, bool AOverprint) {
  if (!ACS) ACS = Gray();
  TpdfRGB c = ACS->ToRGB(AComps);
  double a = AAlpha;
  if (ACS->IsNone() || (AOverprint && PdfPlateSkipsColor(ACS, AComps, FState.OPM))) a = 0;
  return {c.R, c.G, c.B, a};
}

TpdfRGBA TRun::FillColor() { return ColorOf(FState.FillCS, FState.FillComps, FState.FillAlpha, FState.FillOP); }
TpdfRGBA TRun::StrokeColor() {
  return ColorOf(FState.StrokeCS, FState.StrokeComps, FState.StrokeAlpha, FState.StrokeOP);
}

// Opens a masked group if the state has a soft mask and returns that mask. The caller passes the
// same value to LeaveSoftMask, so the group is closed correctly even if FState has changed in
// between; a null mask makes both calls do nothing.
TpdfSoftMask TRun::EnterSoftMask() {
  TpdfSoftMask m = FState.SoftMask;
  if (m) FDev->BeginMasked(m);
  return m;
}

void TRun::LeaveSoftMask(const TpdfSoftMask& AMask) {
  if (AMask) FDev->EndMasked(AMask);
}

// Ends the current path for the painting operators: fill, stroke, pending clip, then clear. The
// order matters, as the stroke has to lie on top of the fill.
void TRun::PaintPath(bool AFill, bool AStroke, bool AEvenOdd, TpdfDict* ARes) {
  TpdfPath path = FPath;
  // Hidden content paints nothing, but its clip below still applies and its path is still cleared,
  // because what follows depends on both.
  if (FHiddenDepth == 0 && (AFill || AStroke)) {
    TpdfSoftMask m = EnterSoftMask();
    if (AFill) {
      if (FState.FillPattern) PatternFill(path, AEvenOdd, FState.FillPattern, ARes, false);
      else FDev->FillPath(path, FState.CTM, AEvenOdd, FillColor(), FState.Blend);
    }
    if (AStroke) {
      if (FState.StrokePattern) PatternFill(path, false, FState.StrokePattern, ARes, true);
      else FDev->StrokePath(path, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
    }
    LeaveSoftMask(m);
  }
  // A clip requested by W or W* takes effect after the path has been painted, so it does not cut
  // that painting itself. The value 2 selects the even-odd rule.
  if (FPendingClip != 0) {
    FDev->ClipPath(path, FState.CTM, FPendingClip == 2);
    FPendingClip = 0;
  }
  FPath.Clear();
}

// Draws the codes of one string and moves the text matrix along. Hidden text runs through the same
// loop, since text after it must start at the right place; it opens no mask group.
void TRun::ShowString(const TBytes& ABytes, TpdfDict* ARes) {
  TpdfFont* font = FState.Font;
  if (!font) return;
  std::vector<TpdfCharCode> codes = font->ReadCodes(ABytes);
  TpdfSoftMask m;
  if (FHiddenDepth == 0) m = EnterSoftMask();
  // Maps glyph units scaled to 1 into text space; horizontal scaling affects x alone, and the rise
  // lifts the baseline.
  const TpdfMatrix scale = TpdfMatrix::Create(FState.FontSize * FState.HScale, 0, 0, FState.FontSize, 0, FState.Rise);
  for (const TpdfCharCode& cc : codes) {
    const double w = font->Width(cc.Code);
    // Mode 3 is invisible text: nothing is drawn, but the advance below still counts.
    if (FState.RenderMode != 3) DrawGlyph(font, cc.Code, scale.Multiply(FTm).Multiply(FState.CTM), ARes, w);
    // Widths are in thousandths of the font size. Width 500 at size 12 with character spacing 1
    // advances by 0.5 * 12 + 1 = 7 units, and by 3.5 with horizontal scaling 0.5.
    const double tx =
        (w / 1000 * FState.FontSize + FState.CharSpace + (cc.IsWordSpace ? FState.WordSpace : 0)) * FState.HScale;
    FTm = TpdfMatrix::Translate(tx, 0).Multiply(FTm);
  }
  LeaveSoftMask(m);
}

// Draws one glyph, with ATrm leading from glyph to device space. A Type 3 glyph is a content
// stream run through Run; other fonts deliver an outline that is filled, stroked or added to the
// text clip according to the render mode.
void TRun::DrawGlyph(TpdfFont* AFont, uint32_t ACode, const TpdfMatrix& ATrm, TpdfDict* ARes, double AWidth) {
  if (AFont->Kind() == fkType3) {
    // Glyph procedures can show text in Type 3 fonts again, even in their own, so the nesting is
    // cut off here.
    if (FType3Depth > kMaxType3Depth || FHiddenDepth >= 1) return;
    TpdfStream* proc = FDoc->ResolveStream(FDoc->DictGet(FDoc->DictDict(AFont->Dict(), "CharProcs"), AFont->GlyphName(ACode)));
    if (!proc) return;
    TpdfDict* res = FDoc->DictDict(AFont->Dict(), "Resources");
    if (!res) res = ARes;
    // The saved state lies below the base that the nested Run records, so a surplus Q in the glyph
    // procedure cannot remove it.
    FStack.push_back(FState);
    ++FType3Depth;
    // ShowString has already opened the group for this mask; leaving it set would apply the mask a
    // second time inside the glyph.
    FState.SoftMask = nullptr;
    FState.CTM = AFont->FontMatrix().Multiply(ATrm);
    FDev->Save();
    try {
      Run(FDoc->StreamData(proc), res);
    } catch (...) {
      FDev->Restore();
      --FType3Depth;
      FState = FStack.back();
      FStack.pop_back();
      throw;
    }
    FDev->Restore();
    --FType3Depth;
    FState = FStack.back();
    FStack.pop_back();
    return;
  }
  TpdfPath outline;
  TpdfMatrix gm;
  if (!FR->GlyphOutline(AFont, ACode, AWidth, outline, gm)) return;
  const TpdfMatrix m = gm.Multiply(ATrm);
  const int32_t mode = FState.RenderMode;
  // Tr lets negative values through, and they draw nothing.
  if (mode < 0) return;
  if (FHiddenDepth < 1) {
    // Modes 0 to 2 fill, stroke or do both; 4 to 6 do the same and also clip, and 7 clips without
    // painting.
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    if (fill) FDev->FillPath(outline, m, false, FillColor(), FState.Blend);
    if (stroke) {
      // Line width is measured in user space. The outline is therefore taken back from device
      // space with the inverse CTM, and StrokePath applies the CTM again to outline and pen alike.
      TpdfPath user = outline.Transformed(m.Multiply(FState.CTM.Invert()));
      FDev->StrokePath(user, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
    }
  }
  // Outlines are collected here and become one clip at ET, so that several glyphs add up to a
  // common area instead of cutting each other away. This happens for hidden text too.
  if (mode >= 4) {
    FTextClip.Append(outline.Transformed(m.Multiply(FState.CTM.Invert())));
    FHasTextClip = true;
  }
}

// ACacheable is true for image objects, which may be drawn repeatedly, and false for inline
// images. An undecodable image still gets drawn as its placeholder, with a warning.
void TRun::PaintImage(TpdfStream* AStream, TpdfDict* ARes, bool ACacheable) {
  if (FHiddenDepth >= 1 || !AStream) return;
  TpdfBitmap b = FR->DecodeImage(AStream, ARes, ACacheable);
  if (TpdfBitmap::IsEmpty(b)) return;
  if (b.Placeholder) FR->AddWarning("Bild nicht dekodierbar (JPEG 2000/JBIG2): Platzhalter.");
  auto* interp = PdfCast<TpdfBool>(FDoc->Resolve(AStream->Dict()->Get("Interpolate")));
  const bool smooth = interp && interp->Value();
  TpdfSoftMask m = EnterSoftMask();
  // A stencil has shape but no colours of its own. It takes the fill colour, or the fill pattern
  // if one is set and the device can build soft masks.
  if (b.IsStencil && FState.FillPattern && FDev->SupportsSoftMask()) PaintStencilPattern(b, smooth, ARes);
  else FDev->DrawImage(b, FState.CTM, FillColor(), FState.FillAlpha, smooth, FState.Blend);
  LeaveSoftMask(m);
}

void TRun::PaintStencilPattern(const TpdfBitmap& AStencil, bool ASmooth, TpdfDict* ARes) {
  // The stencil becomes an alpha mask, and the pattern fills the image's unit square through it.
  FDev->BeginSoftMask(false, {0, 0, 0, 1});
  TpdfSoftMask mask;
  // The soft mask begun above must be ended on an exception as well, or the device would keep
  // drawing into it.
  try {
    FDev->DrawImage(AStencil, FState.CTM, {0, 0, 0, 1}, 1, ASmooth, "Normal");
  } catch (...) {
    FDev->EndSoftMask({});
    throw;
  }
  mask = FDev->EndSoftMask({});
  if (!mask) return;
  // Images occupy the unit square of user space, so filling this square under the current CTM
  // covers exactly the image area.
  TpdfPath square;
  square.Rect(0, 0, 1, 1);
  FDev->BeginMasked(mask);
  try {
    PatternFill(square, false, FState.FillPattern, ARes, false);
  } catch (...) {
    FDev->EndMasked(mask);
    throw;
  }
  FDev->EndMasked(mask);
}

void TRun::DrawXObject(TpdfStream* AStream, TpdfDict* ARes) {
  if (!AStream) return;
  TpdfDict* d = AStream->Dict();
  // An object can belong to an optional content group itself, independent of the marked content
  // around it.
  if (TpdfObject* oc = d->Get("OC"))
    if (FR->IsOCHidden(oc)) return;
  const std::string sub = FDoc->ResolveName(d->Get("Subtype"), "");
  // PaintImage tests for hidden content on its own; forms are tested here. Other subtypes draw
  // nothing.
  if (sub == "Image") PaintImage(AStream, ARes, true);
  else if (sub == "Form" && FHiddenDepth <= 0) DrawForm(AStream, ARes, TpdfMatrix::Identity(), FState.FillAlpha);
}

// Applies a graphics state dictionary on top of the current state; parameters it does not name
// stay as they are.
void TRun::ApplyExtGState(TpdfDict* AGs, TpdfDict* ARes) {
  if (!AGs) return;
  // A key that is present but does not hold a number sets the default given here, not the value in
  // force before.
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
    // OP alone governs filling as well as stroking; an op entry, evaluated next, sets filling
    // separately.
    if (!AGs->Has("op")) FState.FillOP = FState.StrokeOP;
  }
  if (AGs->Has("op")) {
    auto* b = PdfCast<TpdfBool>(FDoc->Resolve(AGs->Get("op")));
    FState.FillOP = b && b->Value();
  }
  if (AGs->Has("OPM")) FState.OPM = RoundClamp(num("OPM", 0), INT32_MIN / 2, INT32_MAX / 2);
  if (AGs->Has("BM")) {
    // The blend mode may be one name or a list of alternatives, of which the first is taken.
    TpdfObject* bm = FDoc->Resolve(AGs->Get("BM"));
    if (auto* n = PdfCast<TpdfName>(bm)) FState.Blend = n->Value();
    else if (auto* a = PdfCast<TpdfArray>(bm); a && a->Count() > 0)
      FState.Blend = FDoc->ResolveName(a->Items(0), "Normal");
  }
  // The entry is a pair: the dash array, then its phase.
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
    // A dictionary builds a new mask; any other value, such as the name None, removes the current
    // one.
    FState.SoftMask = sm ? BuildSoftMask(sm, ARes) : nullptr;
  }
}

// Serves the operators that choose a device space and a colour in one step. The pattern is cleared
// because the painting methods prefer a pattern to the colour.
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

// Executes one content stream with the given resources. Operators with too few numeric operands or
// an unknown name are skipped, so damaged content still shows what can be drawn.
void TRun::Run(const TBytes& AData, TpdfDict* ARes) {
  // Streams nested beyond the limit are left out without an error; this also ends content that
  // calls itself.
  if (FDepth > kMaxRunDepth) return;
  ++FDepth;
  // States below this mark belong to the caller. Neither Q nor the clean-up at the end goes
  // beneath it.
  const size_t stackBase = FStack.size();
  bool lockedHere = false;
  TpdfContentParser p(AData);
  auto finish = [&]() {
    if (lockedHere) --FColorLocked;
    // Undoes each q that the stream left open, in step with the device, so the caller finds its
    // own state again.
    while (FStack.size() > stackBase) {
      FState = FStack.back();
      FStack.pop_back();
      FDev->Restore();
    }
    --FDepth;
  };
  try {
    std::string op;
    while (p.Next(op)) {
      if (op.empty()) continue;
      Spend(1);
      const auto& ops = p.Operands();
      // Counts just the numbers among the operands, matching the list that numbers() builds, so
      // the indices used after such a check exist.
      auto numCount = [&]() {
        size_t n = 0;
        for (const auto& o : ops)
          if (PdfCast<TpdfNumber>(o.get())) ++n;
        return n;
      };
      auto numbers = [&]() {
        std::vector<double> v;
        for (const auto& o : ops)
          if (auto* n = PdfCast<TpdfNumber>(o.get())) v.push_back(n->Value());
        return v;
      };
      auto N = [&](int32_t i, double d) { return p.Number(i, d); };
      auto resEntry = [&](const char* category, const std::string& name) -> TpdfObject* {
        return FDoc->DictGet(FDoc->DictDict(ARes, category), name);
      };
      const bool colourOp = op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" || op == "K" ||
                            op == "cs" || op == "CS" || op == "sc" || op == "scn" || op == "SC" || op == "SCN";
      // While a glyph procedure has declared itself colourless with d1, its colour operators are
      // ignored and the glyph takes the colour of the text.
      if (colourOp && FColorLocked > 0) continue;
      switch (op[0]) {
        case 'q':
          if (op == "q") {
            // At the depth limit a save is only counted. The matching Q then lowers the counter
            // instead of popping a state that belongs to an outer q.
            if (FStack.size() >= TpdfContentBudget::kMaxSaveDepth) {
              ++FIgnoredSaves;
            } else {
              FStack.push_back(FState);
              FDev->Save();
            }
          }
          break;
        case 'Q':
          if (op == "Q" && FIgnoredSaves > 0) {
            --FIgnoredSaves;
          } else if (op == "Q" && FStack.size() > stackBase) {
            FState = FStack.back();
            FStack.pop_back();
            FDev->Restore();
          }
          break;
        case 'c':
          if (op == "cm" && numCount() >= 6) {
            auto v = numbers();
            // The new matrix goes in front: points pass through it first and then through the
            // previous CTM.
            FState.CTM = TpdfMatrix::Create(v[0], v[1], v[2], v[3], v[4], v[5]).Multiply(FState.CTM);
          } else if (op == "c" && numCount() >= 6) {
            auto v = numbers();
            FPath.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
          } else if (op == "cs") {
            FState.FillCS = NamedColorSpace(p.Name(0), ARes);
            // Selecting a space also resets the colour to that space's initial value, so
            // components of the old space are not misread in the new one.
            FState.FillComps = FState.FillCS->InitialColor();
            FState.FillPattern = nullptr;
          }
          break;
        case 'w':
          if (op == "w") FState.Stroke.Width = N(0, 1);
          break;
        case 'J':
          if (op == "J") FState.Stroke.Cap = static_cast<TpdfLineCap>(RoundClamp(N(0, 0), 0, 2));
          break;
        case 'j':
          if (op == "j") FState.Stroke.Join = static_cast<TpdfLineJoin>(RoundClamp(N(0, 0), 0, 2));
          break;
        case 'M':
          if (op == "M") FState.Stroke.MiterLimit = N(0, 10);
          break;
        case 'd':
          if (op == "d") {
            auto* a = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get());
            FState.Stroke.Dash = NumbersOf(a);
            FState.Stroke.DashPhase = N(1, 0);
          } else if (op == "d1" && FType3Depth > 0 && !lockedHere) {
            ++FColorLocked;
            lockedHere = true;
          }
          break;
        case 'g':
          if (op == "gs") ApplyExtGState(FDoc->ResolveDict(resEntry("ExtGState", p.Name(0))), ARes);
          else if (op == "g") SetColor(true, "DeviceGray", p, ARes);
          break;
        case 'G':
          if (op == "G") SetColor(false, "DeviceGray", p, ARes);
          break;
        case 'r':
          if (op == "rg") SetColor(true, "DeviceRGB", p, ARes);
          else if (op == "re" && numCount() >= 4) {
            auto v = numbers();
            FPath.Rect(v[0], v[1], v[2], v[3]);
          }
          break;
        case 'R':
          if (op == "RG") SetColor(false, "DeviceRGB", p, ARes);
          break;
        case 'k':
          if (op == "k") SetColor(true, "DeviceCMYK", p, ARes);
          break;
        case 'K':
          if (op == "K") SetColor(false, "DeviceCMYK", p, ARes);
          break;
        case 'm':
          if (op == "m" && numCount() >= 2) {
            auto v = numbers();
            FPath.MoveTo(v[0], v[1]);
          }
          break;
        case 'l':
          if (op == "l" && numCount() >= 2) {
            auto v = numbers();
            FPath.LineTo(v[0], v[1]);
          }
          break;
        case 'v':
          if (op == "v" && numCount() >= 4) {
            auto v = numbers();
            // The first control point coincides with the current point; for y it is the second one
            // that coincides with the end point.
            TpdfPoint c = FPath.CurrentPoint();
            FPath.CurveTo(c.X, c.Y, v[0], v[1], v[2], v[3]);
          }
          break;
        case 'y':
          if (op == "y" && numCount() >= 4) {
            auto v = numbers();
            FPath.CurveTo(v[0], v[1], v[2], v[3], v[2], v[3]);
          }
          break;
        case 'h':
          if (op == "h") FPath.Close();
          break;
        case 'f':
          if (op == "f") PaintPath(true, false, false, ARes);
          else if (op == "f*") PaintPath(true, false, true, ARes);
          break;
        case 'F':
          if (op == "F") PaintPath(true, false, false, ARes);
          break;
        case 'S':
          if (op == "S") PaintPath(false, true, false, ARes);
          else if (op == "SC" || op == "SCN") {
            FState.StrokeComps = numbers();
            // A name as the last operand selects a pattern, and numbers before it stay as
            // components for a pattern without colours of its own. Without a name the previous
            // pattern is dropped.
            FState.StrokePattern =
                (!ops.empty() && PdfCast<TpdfName>(ops.back().get()))
                    ? resEntry("Pattern", PdfCast<TpdfName>(ops.back().get())->Value())
                    : nullptr;
          }
          break;
        case 's':
          if (op == "s") {
            FPath.Close();
            PaintPath(false, true, false, ARes);
          } else if (op == "sc" || op == "scn") {
            FState.FillComps = numbers();
            FState.FillPattern = (!ops.empty() && PdfCast<TpdfName>(ops.back().get()))
                                     ? resEntry("Pattern", PdfCast<TpdfName>(ops.back().get())->Value())
                                     : nullptr;
          } else if (op == "sh" && FHiddenDepth == 0) {
            TpdfObject* sh = resEntry("Shading", p.Name(0));
            if (sh) {
              TpdfSoftMask m = EnterSoftMask();
              TpdfPath big;
              // The shading operator paints the whole clip area, so a very large rectangle stands
              // in for an unbounded one.
              big.Rect(-100000, -100000, 200000, 200000);
              DrawShading(sh, big, FState.CTM, false, FState.FillAlpha);
              LeaveSoftMask(m);
            }
          }
          break;
        case 'B':
          if (op == "B") PaintPath(true, true, false, ARes);
          else if (op == "B*") PaintPath(true, true, true, ARes);
          else if (op == "BT") {
            // A new text object starts with fresh matrices and an empty text clip, while font,
            // spacing and render mode carry over from the state.
            FTm = FTlm = TpdfMatrix::Identity();
            FTextClip.Clear();
            FHasTextClip = false;
          } else if (op == "BI") {
            if (!ops.empty()) PaintImage(PdfCast<TpdfStream>(ops[0].get()), ARes, false);
          } else if (op == "BMC") {
            // Recorded although it hides nothing, so that its EMC does not close an enclosing
            // hidden section.
            FMarkedHidden.push_back(false);
          } else if (op == "BDC") {
            bool hidden = false;
            if (ops.size() >= 2 && p.Name(0) == "OC") {
              // The operand is either the group's name in the Properties resources or the
              // dictionary itself.
              TpdfObject* props = ops[1].get();
              if (auto* n = PdfCast<TpdfName>(props)) props = resEntry("Properties", n->Value());
              hidden = FR->IsOCHidden(props);
            }
            FMarkedHidden.push_back(hidden);
            // A counter rather than a flag: leaving an inner hidden section must not reveal the
            // rest of an outer one.
            if (hidden) ++FHiddenDepth;
          }
          break;
        case 'b':
          if (op == "b" || op == "b*") {
            FPath.Close();
            PaintPath(true, true, op == "b*", ARes);
          }
          break;
        case 'n':
          if (op == "n") PaintPath(false, false, false, ARes);
          break;
        case 'W':
          // Only noted here; PaintPath applies the clip with the next painting operator, which may
          // be n.
          if (op == "W") FPendingClip = 1;
          else if (op == "W*") FPendingClip = 2;
          break;
        case 'C':
          if (op == "CS") {
            FState.StrokeCS = NamedColorSpace(p.Name(0), ARes);
            FState.StrokeComps = FState.StrokeCS->InitialColor();
            FState.StrokePattern = nullptr;
          }
          break;
        case 'E':
          if (op == "ET") {
            // The glyphs gathered in the clipping render modes limit the drawing from here on,
            // until the state is restored.
            if (FHasTextClip) FDev->ClipPath(FTextClip, FState.CTM, false);
            FHasTextClip = false;
          } else if (op == "EMC" && !FMarkedHidden.empty()) {
            if (FMarkedHidden.back()) --FHiddenDepth;
            FMarkedHidden.pop_back();
          }
          break;
        case 'T':
          if (op == "Tc") FState.CharSpace = N(0, 0);
          else if (op == "Tw") FState.WordSpace = N(0, 0);
          else if (op == "TL") FState.Leading = N(0, 0);
          else if (op == "Ts") FState.Rise = N(0, 0);
          else if (op == "Tz") FState.HScale = N(0, 100) / 100;
          else if (op == "Tr") FState.RenderMode = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(N(0, 0)), -1000, 1000));
          else if (op == "Tf") {
            TpdfDict* fd = FDoc->ResolveDict(resEntry("Font", p.Name(0)));
            FState.Font = fd ? FR->Fonts()->Get(fd) : nullptr;
            FState.FontSize = N(1, 12);
          } else if (op == "Td" || op == "TD") {
            // TD also sets the leading to the negated vertical offset: "0 -14 TD" gives 14, and a
            // later T* moves down by the same 14 units.
            if (op == "TD") FState.Leading = -N(1, 0);
            // Line moves start from the line matrix, not from the end of the text shown so far,
            // which just FTm follows.
            FTlm = TpdfMatrix::Translate(N(0, 0), N(1, 0)).Multiply(FTlm);
            FTm = FTlm;
          } else if (op == "Tm" && numCount() >= 6) {
            auto v = numbers();
            FTlm = TpdfMatrix::Create(v[0], v[1], v[2], v[3], v[4], v[5]);
            FTm = FTlm;
          } else if (op == "T*") {
            FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
            FTm = FTlm;
          } else if (op == "Tj") {
            if (!ops.empty())
              if (auto* s = PdfCast<TpdfString>(ops[0].get())) ShowString(s->Bytes(), ARes);
          } else if (op == "TJ") {
            auto* a = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get());
            if (a)
              for (int32_t i = 0; i < a->Count(); ++i) {
                // Numbers move the text back by thousandths of the font size: 120 at size 10
                // shifts it by 1.2 units to the left.
                TpdfObject* e = a->Items(i);
                if (auto* s = PdfCast<TpdfString>(e)) ShowString(s->Bytes(), ARes);
                else if (auto* n = PdfCast<TpdfNumber>(e))
                  FTm = TpdfMatrix::Translate(-n->Value() / 1000 * FState.FontSize * FState.HScale, 0).Multiply(FTm);
              }
          }
          break;
        case '\'':
        case '"':
          if (op == "'" || op == "\"") {
            // Both operators move to the next line before showing the string; the double quote
            // first sets word and character spacing from its two leading numbers.
            if (op == "\"") {
              FState.WordSpace = N(0, 0);
              FState.CharSpace = N(1, 0);
            }
            FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
            FTm = FTlm;
            if (!ops.empty())
              if (auto* s = PdfCast<TpdfString>(ops.back().get())) ShowString(s->Bytes(), ARes);
          }
          break;
        case 'D':
          if (op == "Do") DrawXObject(FDoc->ResolveStream(resEntry("XObject", p.Name(0))), ARes);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    if (lockedHere) --FColorLocked;
    --FDepth;
    throw;
  }
  finish();
}

}  // namespace zef::pdf::render
