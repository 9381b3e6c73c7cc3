// Validator checks of what a page draws: content operators, q nesting, inline images,
// resource lookups, graphics states, images, form XObjects and tiling patterns.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

constexpr std::array<std::string_view, 4> kIntents = {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual",
                                                      "Saturation"};

constexpr std::array<std::string_view, 16> kKnownBlendModes = {
    "Normal",    "Compatible", "Multiply",  "Screen",    "Overlay",    "Darken",     "Lighten", "ColorDodge",
    "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion", "Hue",        "Saturation", "Color"};

constexpr std::string_view kInlineFilterNames =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,DCTDecode,AHx,A85,Fl,RL,CCF,DCT,";

// Rounds a number operand; values past the 32-bit range count as 0.
int32_t Rounded(double AValue) {
  if (!std::isfinite(AValue) || std::fabs(AValue) > 2147483647.0) return 0;
  return static_cast<int32_t>(std::lround(AValue));
}

}  // namespace

bool PdfAKnownOperator(TpdfOp AOperator) { return AOperator != TpdfOp::Unknown && AOperator != TpdfOp::PS; }
bool PdfAKnownIntent(std::string_view AIntent) { return InArray(kIntents, AIntent); }

bool TValidator::FirstScanIn(const TpdfObject* AObject, const TDefaultSpaces& ADefaults, bool AFillSet, bool AStrokeSet) {
  const uint64_t output = FOutputCS.empty() ? 0 : FOutputCS == "RGB " ? 1 : FOutputCS == "CMYK" ? 2 : FOutputCS == "GRAY" ? 3 : 4;
  const uint64_t context = uint64_t{ADefaults.RGB} | uint64_t{ADefaults.CMYK} << 1 | uint64_t{ADefaults.Gray} << 2 |
                           uint64_t{AFillSet} << 3 | uint64_t{AStrokeSet} << 4 | output << 5 | uint64_t{FUncoloured > 0} << 8 |
                           uint64_t{ADefaults.GroupRGB} << 9 | uint64_t{ADefaults.GroupCMYK} << 10;
  // Addresses fit in 48 bits; the context takes the low 11 bits of the key. In part 4 the CMYK
  // profiles of the output intent and the blending space in force are part of the context too.
  uint64_t profiles = 0;
  if (FPart == 4)
    profiles = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(FOutputProfileStream)) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ADefaults.BlendProfile)) * 0xC2B2AE3D27D4EB4Full);
  return FScannedIn.insert((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(AObject)) << 11 ^ context) ^ profiles).second;
}

// One content stream of the validator's walk: the colour flags, the q nesting (counted on from
// the stream's depth) and the text state are the stream's own. The validator counts depth
// itself (tiling patterns start anew), so each stream has a walker of its own.
class TValidatorContent : public TpdfContentProcessor {
 public:
  TValidatorContent(TValidator& AValidator, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth,
                    uint8_t AInherited, bool AFillSet, bool AStrokeSet)
      : V(AValidator),
        FRes(AResources),
        FDefaults(ADefaults),
        FDepth(ADepth),
        FInherited(AInherited),
        FFillSet(AFillSet),
        FStrokeSet(AStrokeSet),
        FQLevel(ADepth),
        FWalk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}
  void Run(const std::vector<uint8_t>& AData) {
    FWalk.Walk(AData, FRes);
    // Hexadecimal strings of content streams keep the file's lexical rules too.
    const uint16_t f = FWalk.LexicalFaults();
    if (f & sfHexOdd) V.AddIssue(148, RtlTr("Hexadezimale Zeichenkette mit ungerader Anzahl von Ziffern im Inhalt."));
    if (f & sfHexChar) V.AddIssue(149, RtlTr("Hexadezimale Zeichenkette mit anderen Zeichen als 0-9, A-F, a-f und Leerraum im Inhalt."));
  }

  bool Operation(TpdfOp op) override {
    if (!PdfAKnownOperator(op)) {
      V.AddIssue(27, RtlTrFmt("Unbekannter Operator im Inhalt: %s", {FWalk.OpWord()}));
      return false;
    }
    // Numbers and strings in content streams keep the file's limits too (TJ arrays hold strings).
    for (const TpdfObjectPtr& o : FWalk.Parser().Operands())
      if (PdfCast<TpdfNumber>(o.get()) || PdfCast<TpdfString>(o.get()) || PdfCast<TpdfArray>(o.get()))
        V.CheckLimits(o.get(), 0);
    return true;
  }
  bool Save() override {
    FStack.push_back({FFillSet, FStrokeSet, FFont, FOver});
    if (++FQLevel > 28) V.AddIssue(21, RtlTr("q/Q mehr als 28 Ebenen verschachtelt."));
    return true;
  }
  void Restore() override {
    if (FQLevel > 0) --FQLevel;
    FFillSet = FStack.back().FillSet;
    FStrokeSet = FStack.back().StrokeSet;
    FFont = FStack.back().Font;
    FOver = FStack.back().Over;
    FStack.pop_back();
  }
  void UnmatchedRestore() override {
    if (FQLevel > 0) --FQLevel;
  }
  void Unclosed(int64_t) override {}
  void State(TpdfOp op) override;
  void Colour(TpdfOp op) override;
  void Paint(TpdfOp op) override;
  void Text(TpdfOp op) override;
  void XObject(const std::string& AName) override {
    V.CheckXObject(PdfCast<TpdfStream>(FindResource("XObject", AName)), FRes, FDefaults, FDepth, FFillSet, FStrokeSet);
  }
  void InlineImage(TpdfStream*) override;

 private:
  // What q saves and Q restores: the colour flags and the font of the text state.
  // Overprinting as the graphics state sets it, and whether the fill and stroke colour spaces
  // are ICC-based CMYK.
  struct TOverprint {
    bool Fill = false, Stroke = false, Mode1 = false, FillIccCmyk = false, StrokeIccCmyk = false;
  };
  struct TSavedState {
    bool FillSet;
    bool StrokeSet;
    TpdfDict* Font;
    TOverprint Over;
  };
  void NotePaint(bool AFill, bool AStroke) {
    if ((AFill && !FFillSet) || (AStroke && !FStrokeSet)) V.CheckDeviceSpace(TDeviceKind::Gray, FDefaults);
    // Overprint mode 1 is defined for DeviceCMYK only; an ICC-based CMYK paint may not use it.
    if (FOver.Mode1 && ((AFill && FOver.Fill && FOver.FillIccCmyk) || (AStroke && FOver.Stroke && FOver.StrokeIccCmyk)))
      V.AddIssue(146, RtlTr("Überdruckmodus 1 mit ICC-basiertem CMYK-Farbraum."));
  }
  // Whether a colour space (a name of the resources or an array) is ICC-based with four components.
  bool IccCmyk(const std::string& AName) {
    TpdfObject* cs = nullptr;
    if (AName == "DeviceCMYK") cs = FDefaults.CMYKSpace;
    else if (FRes)
      if (TpdfDict* spaces = V.DictOf(FRes->Get("ColorSpace"))) cs = spaces->Get(AName);
    auto* a = V.FDoc->ResolveArray(cs);
    if (!a || a->Count() < 2 || V.FDoc->ResolveName(a->Items(0), "") != "ICCBased") return false;
    TpdfStream* profile = V.FDoc->ResolveStream(a->Items(1));
    auto* n = profile ? PdfCast<TpdfNumber>(V.FDoc->Resolve(profile->Dict()->Get("N"))) : nullptr;
    return n && n->Value() == 4;
  }
  TOverprint FOver;
  TpdfObject* FindResource(std::string_view ACategory, const std::string& AName) {
    TpdfObject* result = nullptr;
    if (FRes)
      if (TpdfDict* cat = V.DictOf(FRes->Get(ACategory))) result = V.FDoc->Resolve(cat->Get(AName));
    if (!result && V.FPart == 4) V.AddIssue(29, RtlTrFmt("Ressource %s/%s nicht definiert.", {std::string(ACategory), AName}));
    if (result && FInherited == 28) V.AddIssue(28, RtlTr("Form-XObject ohne eigene /Resources verwendet geerbte Ressourcen."));
    if (result && FInherited == 170)
      V.AddIssue(170, RtlTr("Seite oder Type-3-Glyphe ohne eigene /Resources verwendet geerbte Ressourcen."));
    return result;
  }
  TValidator& V;
  TpdfDict* FRes;
  const TDefaultSpaces& FDefaults;
  int32_t FDepth;
  // 0 for content with resources of its own, else the row a resource taken from outside reports.
  uint8_t FInherited;
  bool FFillSet, FStrokeSet;
  std::vector<TSavedState> FStack;
  int32_t FQLevel;
  TpdfDict* FFont = nullptr;
  int32_t FMode = 0;
  TpdfContentWalker FWalk;
};

void TValidatorContent::State(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  const TpdfContentParser& parser = FWalk.Parser();
  if (op == TpdfOp::ri) {
    const std::string intent = parser.Name(0);
    if (!InArray(kIntents, intent)) V.AddIssue(58, RtlTrFmt("Ungültiger Rendering-Intent: %s", {intent}));
  } else if (op == TpdfOp::gs) {
    TpdfDict* gs = V.DictOf(FindResource("ExtGState", parser.Name(0)));
    V.CheckExtGState(gs);
    if (!gs) return;
    V.CheckSoftMask(gs, FRes, FDefaults, FDepth);
    auto flag = [&](std::string_view AKey, bool& AValue) {
      if (auto* b = PdfCast<TpdfBool>(V.FDoc->Resolve(gs->Get(AKey)))) AValue = b->Value();
    };
    // OP sets both, op then the fill alone.
    flag("OP", FOver.Stroke);
    if (gs->Has("OP")) FOver.Fill = FOver.Stroke;
    flag("op", FOver.Fill);
    if (auto* n = PdfCast<TpdfNumber>(V.FDoc->Resolve(gs->Get("OPM")))) FOver.Mode1 = Rounded(n->Value()) == 1;
  }
}

void TValidatorContent::Colour(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  if (op == TpdfOp::sc || op == TpdfOp::scn || op == TpdfOp::SC || op == TpdfOp::SCN) {
    (op == TpdfOp::sc || op == TpdfOp::scn ? FFillSet : FStrokeSet) = true;
    // A pattern paints where it is set as the colour.
    const auto& operands = FWalk.Parser().Operands();
    if ((op == TpdfOp::scn || op == TpdfOp::SCN) && !operands.empty() && PdfCast<TpdfName>(operands.back().get()))
      if (TpdfObject* pattern = FindResource("Pattern", PdfCast<TpdfName>(operands.back().get())->Value()))
        V.CheckPattern(pattern, FDefaults, FDepth);
  } else if (op == TpdfOp::g || op == TpdfOp::G || op == TpdfOp::rg || op == TpdfOp::RG || op == TpdfOp::k ||
             op == TpdfOp::K) {
    const TDeviceKind kind = op == TpdfOp::g || op == TpdfOp::G     ? TDeviceKind::Gray
                             : op == TpdfOp::rg || op == TpdfOp::RG ? TDeviceKind::RGB
                                                                    : TDeviceKind::CMYK;
    V.CheckDeviceSpace(kind, FDefaults);
    const bool fill = op == TpdfOp::g || op == TpdfOp::rg || op == TpdfOp::k;
    (fill ? FFillSet : FStrokeSet) = true;
    (fill ? FOver.FillIccCmyk : FOver.StrokeIccCmyk) = kind == TDeviceKind::CMYK && IccCmyk("DeviceCMYK");
  } else if (op == TpdfOp::cs || op == TpdfOp::CS) {
    (op == TpdfOp::cs ? FFillSet : FStrokeSet) = true;
    const std::string name = FWalk.Parser().Name(0);
    (op == TpdfOp::cs ? FOver.FillIccCmyk : FOver.StrokeIccCmyk) = IccCmyk(name);
    if (name == "DeviceRGB" || name == "DeviceCMYK" || name == "DeviceGray" || name == "Pattern") {
      TpdfName n(name);
      V.CheckColorSpace(&n, FRes, FDefaults);
    } else if (TpdfObject* cs = FindResource("ColorSpace", name)) {
      V.CheckColorSpace(cs, FRes, FDefaults);
    }
  }
}

void TValidatorContent::Paint(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  if (op == TpdfOp::f || op == TpdfOp::F || op == TpdfOp::fStar) {
    NotePaint(true, false);
  } else if (op == TpdfOp::S || op == TpdfOp::s) {
    NotePaint(false, true);
  } else if (op == TpdfOp::B || op == TpdfOp::BStar || op == TpdfOp::b || op == TpdfOp::bStar) {
    NotePaint(true, true);
  } else if (op == TpdfOp::sh) {
    if (TpdfDict* sh = V.DictOf(FindResource("Shading", FWalk.Parser().Name(0))))
      V.CheckColorSpace(sh->Get("ColorSpace"), FRes, FDefaults);
  }
}

void TValidatorContent::Text(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  const TpdfContentParser& parser = FWalk.Parser();
  const auto& operands = parser.Operands();
  if (op == TpdfOp::Tf) {
    FFont = V.DictOf(FindResource("Font", parser.Name(0)));
    if (FFont) V.CheckFont(FFont);
    if (FFont && FFont->NameValue("Subtype", "") == "Type3") V.CheckGlyphProcedures(FFont, FRes, FDefaults, FDepth);
  } else if (op == TpdfOp::Tr) {
    FMode = Rounded(parser.Number(0, 0));
  } else if (op == TpdfOp::Tj || op == TpdfOp::TJ || op == TpdfOp::Quote || op == TpdfOp::DoubleQuote) {
    const int32_t mode = FMode;
    NotePaint(mode == 0 || mode == 2 || mode == 4 || mode == 6, mode == 1 || mode == 2 || mode == 5 || mode == 6);
    if (auto* s = operands.empty() ? nullptr : PdfCast<TpdfString>(operands.back().get())) V.NoteFontUse(FFont, mode, s->Bytes());
  }
  if (op == TpdfOp::TJ && !operands.empty())
    if (auto* a = PdfCast<TpdfArray>(operands.back().get()))
      for (int32_t i = 0; i < a->Count(); ++i)
        if (auto* s = PdfCast<TpdfString>(a->Items(i))) V.NoteFontUse(FFont, FMode, s->Bytes());
}

void TValidatorContent::InlineImage(TpdfStream*) {
  const auto& operands = FWalk.Parser().Operands();
  auto* image = operands.empty() ? nullptr : PdfCast<TpdfStream>(operands.back().get());
  if (!image) return;
  TpdfDict* d = image->Dict();
  TpdfObject* filters = d->Has("F") ? d->Get("F") : d->Get("Filter");
  auto checkFilter = [&](TpdfObject* AFilter) {
    if (auto* n = PdfCast<TpdfName>(AFilter); n && !InList(kInlineFilterNames, n->Value()))
      V.AddIssue(11, RtlTrFmt("Filter im Inline-Bild nicht erlaubt: %s", {n->Value()}));
  };
  if (auto* fa = PdfCast<TpdfArray>(filters))
    for (int32_t i = 0; i < fa->Count(); ++i) checkFilter(fa->Items(i));
  else
    checkFilter(filters);
  if (TpdfObject* intent = d->Has("Intent") ? d->Get("Intent") : nullptr)
    if (auto* n = PdfCast<TpdfName>(intent); !n || !InArray(kIntents, n->Value()))
      V.AddIssue(58, RtlTr("Ungültiger Rendering-Intent im Inline-Bild."));
  TpdfObject* interpolate = d->Has("I") ? d->Get("I") : d->Get("Interpolate");
  if (auto* b = PdfCast<TpdfBool>(interpolate); b && b->Value()) V.AddIssue(47, RtlTr("Inline-Bild mit /I true."));
  TpdfObject* cs = d->Has("CS") ? d->Get("CS") : d->Get("ColorSpace");
  if (cs) V.CheckColorSpace(cs, FRes, FDefaults);
  auto* m = PdfCast<TpdfBool>(d->Has("IM") ? d->Get("IM") : d->Get("ImageMask"));
  const bool mask = m && m->Value();
  // An inline image dictionary is an image dictionary: its bits per component follow the same rule.
  if (auto* bpc = PdfCast<TpdfNumber>(d->Has("BPC") ? d->Get("BPC") : d->Get("BitsPerComponent"))) {
    const int32_t bits = Rounded(bpc->Value());
    if (mask) {
      if (bits != 1) V.AddIssue(49, RtlTr("Inline-Bildmaske mit BitsPerComponent ungleich 1."));
    } else if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && !(bits == 16 && V.FPart > 1)) {
      V.AddIssue(48, RtlTrFmt("Inline-Bild mit BitsPerComponent %d.", {bits}));
    }
  }
  // A stencil mask paints with the fill colour.
  if (mask) NotePaint(true, false);
}

void TValidator::CheckContent(const std::vector<uint8_t>& AData, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                              int32_t ADepth, uint8_t AInherited, bool AFillSet, bool AStrokeSet) {
  if (ADepth >= TpdfContentLimits::kPdfAStreamDepth || AData.empty()) return;
  CheckResources(AResources);
  TValidatorContent content(*this, AResources, ADefaults, ADepth, AInherited, AFillSet, AStrokeSet);
  content.Run(AData);
}

// The glyph procedures of a Type 3 font that colour their glyphs themselves (d0) paint with the
// colour spaces they name; those that begin with d1 take the colour of the text they show, but
// their operators, images and resources are checked like any content.
void TValidator::CheckGlyphProcedures(TpdfDict* AFont, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth) {
  TpdfDict* procs = FDoc->ResolveDict(AFont->Get("CharProcs"));
  if (!procs || ADepth >= TpdfContentLimits::kPdfAFormDepth) return;
  TpdfDict* own = DictOf(AFont->Get("Resources"));
  TpdfDict* res = own ? own : AResources;
  for (int32_t i = 0; i < procs->Count(); ++i) {
    TpdfStream* proc = FDoc->ResolveStream(procs->Values(i));
    if (!proc || !FirstScanIn(proc, ADefaults, true, true)) continue;
    const std::vector<uint8_t> data = FDoc->StreamData(proc);
    TpdfContentParser first(data);
    std::string op;
    while (first.Next(op) && op.empty()) {
    }
    const bool uncoloured = PdfOpOf(op) != TpdfOp::d0;
    if (uncoloured) ++FUncoloured;
    // Painting without a colour of its own uses the text's colour, which the text operator checks.
    // Without resources of its own a glyph's lookups succeed only through the caller's: row 170.
    CheckContent(data, res, own ? ReadDefaultSpaces(own, ADefaults) : ADefaults, ADepth + 1, own ? 0 : 170, true, true);
    if (uncoloured) --FUncoloured;
  }
}

void TValidator::CheckResources(TpdfDict* AResources) {
  if (!AResources) return;
  if (TpdfDict* states = DictOf(AResources->Get("ExtGState")))
    for (int32_t i = 0; i < states->Count(); ++i) CheckExtGState(DictOf(states->Values(i)));
  if (TpdfDict* fonts = DictOf(AResources->Get("Font")))
    for (int32_t i = 0; i < fonts->Count(); ++i)
      if (TpdfDict* f = DictOf(fonts->Values(i))) CheckFont(f);
}

void TValidator::CheckPattern(TpdfObject* APattern, const TDefaultSpaces& ADefaults, int32_t ADepth) {
  TpdfDict* p = DictOf(APattern);
  if (!p || ADepth >= TpdfContentLimits::kPdfAFormDepth) return;
  auto* typeNum = PdfCast<TpdfNumber>(FDoc->Resolve(p->Get("PatternType")));
  const int32_t type = typeNum ? Rounded(typeNum->Value()) : 1;
  TpdfDict* res = DictOf(p->Get("Resources"));
  if (type == 2) {
    if (!FirstScanIn(p, ADefaults, true, true)) return;
    if (TpdfDict* sh = DictOf(p->Get("Shading"))) CheckColorSpace(sh->Get("ColorSpace"), nullptr, ADefaults);
    if (TpdfDict* gs = DictOf(p->Get("ExtGState"))) {
      CheckExtGState(gs);
      CheckSoftMask(gs, nullptr, ADefaults, ADepth);
    }
  } else if (TpdfStream* tile = FDoc->ResolveStream(APattern)) {
    // An uncoloured pattern (PaintType 2) is painted in the colour of its use; a coloured
    // one starts from the initial graphics state.
    auto* paintType = PdfCast<TpdfNumber>(FDoc->Resolve(p->Get("PaintType")));
    const bool uncoloured = paintType && Rounded(paintType->Value()) == 2;
    if (!FirstScanIn(tile, ADefaults, uncoloured, uncoloured)) return;
    // The page's default spaces do not reach into the pattern's own content; the blending
    // space around it does.
    TDefaultSpaces outside = ADefaults;
    outside.RGB = outside.CMYK = outside.Gray = false;
    outside.RGBSpace = outside.CMYKSpace = outside.GraySpace = nullptr;
    CheckContent(FDoc->StreamData(tile), res, ReadDefaultSpaces(res, outside), 1, p->Has("Resources") ? 0 : 28, uncoloured, uncoloured);
  }
}

// A soft mask's group is drawn with the initial graphics state where the mask is set; its own
// colours and blending space are in use there.
void TValidator::CheckSoftMask(TpdfDict* AGS, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth) {
  TpdfDict* mask = PdfCast<TpdfDict>(FDoc->Resolve(AGS->Get("SMask")));
  if (!mask || ADepth >= TpdfContentLimits::kPdfAFormDepth) return;
  if (TpdfStream* group = FDoc->ResolveStream(mask->Get("G")))
    if (group->Dict()->NameValue("Subtype", "") == "Form") {
      FMaskGroup = true;
      CheckXObject(group, AResources, ADefaults, ADepth, false, false);
    }
}

void TValidator::CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                              int32_t ADepth, bool AFillSet, bool AStrokeSet) {
  if (!AXObject) return;
  TpdfDict* d = AXObject->Dict();
  const std::string subtype = d->NameValue("Subtype", "");
  // A soft mask's group has no backdrop to blend in: its own space counts, isolated or not.
  const bool maskGroup = std::exchange(FMaskGroup, false);
  if (subtype == "Image") {
    CheckImage(AXObject, AResources, ADefaults);
    // A stencil mask paints with the fill colour.
    if (auto* m = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("ImageMask"))); m && m->Value() && !AFillSet)
      CheckDeviceSpace(TDeviceKind::Gray, ADefaults);
  } else if (subtype == "PS") {
    AddIssue(52, RtlTr("PostScript-XObject."));
  } else if (subtype == "Form") {
    if (FChecked.insert(AXObject).second) {
      if (d->Has("PS") || d->NameValue("Subtype2", "") == "PS" || (FPart >= 2 && d->Has("OPI")))
        AddIssue(50, RtlTr("Form-XObject mit PostScript oder /OPI."));
      if (FPart == 1 && d->Has("OPI")) AddIssue(46, RtlTr("XObject mit /OPI."));
      if (d->Has("Ref")) AddIssue(51, RtlTr("Referenz-XObject (/Ref)."));
      if (FPart == 1)
        if (TpdfDict* g = DictOf(d->Get("Group")); g && g->NameValue("S", "") == "Transparency")
          AddIssue(63, RtlTr("Transparenzgruppe in PDF/A-1."));
    }
    if (ADepth <= TpdfContentLimits::kPdfAFormDepth && FirstScanIn(AXObject, ADefaults, AFillSet, AStrokeSet)) {
      TpdfDict* res = DictOf(d->Get("Resources"));
      TpdfDict* group = DictOf(d->Get("Group"));
      CheckGroupSpace(group, ADefaults);
      // A non-isolated group inside another group blends in the space of its backdrop: its own
      // CS does not count there.
      auto* isolated = group ? PdfCast<TpdfBool>(FDoc->Resolve(group->Get("I"))) : nullptr;
      const bool own = maskGroup || !ADefaults.InGroup || (isolated && isolated->Value());
      const TDefaultSpaces inGroup = own ? GroupSpaces(group, ADefaults) : ADefaults;
      if (res)
        CheckContent(FDoc->StreamData(AXObject), res, ReadDefaultSpaces(res, inGroup), ADepth + 1, 0, AFillSet, AStrokeSet);
      else
        CheckContent(FDoc->StreamData(AXObject), AResources, inGroup, ADepth + 1, 28, AFillSet, AStrokeSet);
    }
  }
}

void TValidator::CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                            int32_t ADepth) {
  TpdfDict* d = AImage->Dict();
  auto* maskFlag = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("ImageMask")));
  const bool isMask = maskFlag && maskFlag->Value();
  if (FChecked.insert(AImage).second) {
    if (d->Has("Alternates")) AddIssue(45, RtlTr("Bild mit /Alternates."));
    if (d->Has("OPI")) AddIssue(46, RtlTr("Bild mit /OPI."));
    if (auto* b = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("Interpolate"))); b && b->Value())
      AddIssue(47, RtlTr("Bild mit /Interpolate true."));
    if (d->Has("BitsPerComponent")) {
      auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(d->Get("BitsPerComponent")));
      const int32_t bits = n ? Rounded(n->Value()) : 0;
      if (isMask) {
        if (bits != 1) AddIssue(49, RtlTr("Bildmaske mit BitsPerComponent ungleich 1."));
      } else if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && !(bits == 16 && FPart > 1)) {
        AddIssue(48, RtlTrFmt("Bild mit BitsPerComponent %d.", {bits}));
      }
    }
    if (d->Has("Intent"))
      if (auto* n = PdfCast<TpdfName>(FDoc->Resolve(d->Get("Intent"))); !n || !InArray(kIntents, n->Value()))
        AddIssue(58, RtlTr("Ungültiger Rendering-Intent im Bild."));
    if (FPart == 1 && d->Has("SMask")) AddIssue(62, RtlTr("Bild mit /SMask in PDF/A-1."));
    TpdfObject* f = FDoc->Resolve(d->Get("Filter"));
    if (auto* fa = PdfCast<TpdfArray>(f); fa && fa->Count() > 0) f = FDoc->Resolve(fa->Items(fa->Count() - 1));
    if (FPart >= 2)
      if (auto* n = PdfCast<TpdfName>(f); n && n->Value() == "JPXDecode") CheckJpx(AImage);
    if (TpdfStream* mask = FDoc->ResolveStream(d->Get("SMask")); mask && ADepth < TpdfContentLimits::kPdfAMaskDepth)
      CheckImage(mask, AResources, ADefaults, ADepth + 1);
  }
  // A soft mask's DeviceGray holds alpha values, not colours.
  if (!isMask && ADepth == 0 && d->Has("ColorSpace")) CheckColorSpace(d->Get("ColorSpace"), AResources, ADefaults);
}

void TValidator::CheckExtGState(TpdfDict* AGS) {
  if (!AGS || !FChecked.insert(AGS).second) return;
  if (AGS->Has("TR")) AddIssue(53, RtlTr("ExtGState mit /TR."));
  if (AGS->Has("TR2") && FDoc->ResolveName(AGS->Get("TR2"), "") != "Default") AddIssue(54, RtlTr("ExtGState mit /TR2 ungleich Default."));
  if (((FPart == 2 || FPart == 3) && AGS->Has("HTP")) || (FPart == 4 && AGS->Has("HTO")))
    AddIssue(55, RtlTr("ExtGState mit /HTP bzw. /HTO."));
  if (TpdfDict* ht = DictOf(AGS->Get("HT"))) CheckHalftone(ht, "", 0);
  if (AGS->Has("RI")) {
    const std::string intent = FDoc->ResolveName(AGS->Get("RI"), "");
    if (!InArray(kIntents, intent)) AddIssue(58, RtlTrFmt("Ungültiger Rendering-Intent: %s", {intent}));
  }
  CheckBlendMode(AGS->Get("BM"));
  if (FPart == 1) {
    if (AGS->Has("SMask") && FDoc->ResolveName(AGS->Get("SMask"), "") != "None")
      AddIssue(61, RtlTr("Weiche Maske (/SMask) in PDF/A-1 nicht erlaubt."));
    auto notOne = [&](std::string_view AKey) {
      if (!AGS->Has(AKey)) return false;
      auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(AGS->Get(AKey)));
      return std::fabs((n ? n->Value() : 1.0) - 1.0) > 0.000001;
    };
    if (notOne("CA")) AddIssue(64, RtlTr("Deckkraft /CA ungleich 1."));
    if (notOne("ca")) AddIssue(65, RtlTr("Deckkraft /ca ungleich 1."));
  }
}

// A halftone and, for type 5, the halftone of each colorant it holds. A transfer function
// belongs to the halftones of colorants other than the process colours, and only to them.
void TValidator::CheckHalftone(TpdfDict* AHalftone, const std::string& AColorant, int32_t ADepth) {
  auto* t = PdfCast<TpdfNumber>(FDoc->Resolve(AHalftone->Get("HalftoneType")));
  const int32_t type = t ? Rounded(t->Value()) : 0;
  if (type != 1 && type != 5) AddIssue(56, RtlTr("Raster mit HalftoneType ungleich 1 oder 5."));
  if (AHalftone->Has("HalftoneName")) AddIssue(57, RtlTr("Raster mit /HalftoneName."));
  if (AColorant != "Default") {
    const bool process = AColorant.empty() || AColorant == "Cyan" || AColorant == "Magenta" || AColorant == "Yellow" ||
                         AColorant == "Black";
    if (process == AHalftone->Has("TransferFunction"))
      AddIssue(147, process ? RtlTr("Raster: /TransferFunction bei einer Prozessfarbe.")
                            : RtlTrFmt("Raster: /TransferFunction fehlt bei %s.", {AColorant}));
  }
  if (type != 5 || ADepth > 0) return;
  for (int32_t i = 0; i < AHalftone->Count(); ++i) {
    const std::string& key = AHalftone->Keys(i);
    if (key == "Type" || key == "HalftoneType" || key == "HalftoneName") continue;
    if (TpdfDict* component = DictOf(AHalftone->Values(i))) CheckHalftone(component, key, ADepth + 1);
  }
}

// Every name a BM entry gives, also each of an array of them, is a blend mode of the standard.
void TValidator::CheckBlendMode(TpdfObject* ABM) {
  TpdfObject* bm = FDoc->Resolve(ABM);
  auto* a = PdfCast<TpdfArray>(bm);
  const int32_t count = a ? a->Count() : 1;
  for (int32_t i = 0; i < count; ++i) {
    auto* n = PdfCast<TpdfName>(a ? FDoc->Resolve(a->Items(i)) : bm);
    if (!n) continue;
    const std::string& mode = n->Value();
    if (FPart == 1) {
      if (mode != "Normal" && mode != "Compatible") AddIssue(59, RtlTrFmt("Füllmethode in PDF/A-1 nicht erlaubt: %s", {mode}));
    } else if (!InArray(kKnownBlendModes, mode) && mode != "Luminosity") {
      AddIssue(59, RtlTrFmt("Unbekannte Füllmethode: %s", {mode}));
    }
  }
}

void TValidator::CheckPages() {
  constexpr std::array<std::string_view, 5> kBoxes = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  const int32_t pages = FDoc->PageCount();
  for (int32_t i = 0; i < pages; ++i) {
    TpdfPage* page = FDoc->GetPage(i);
    TpdfDict* dict = page->Dict();
    const int32_t n = i + 1;
    TpdfDict* res = page->Resources();
    TpdfDict* group = DictOf(dict->Get("Group"));
    const TDefaultSpaces pageDefaults = ReadDefaultSpaces(res, TDefaultSpaces());
    const TDefaultSpaces defaults = GroupSpaces(group, pageDefaults);
    TpdfStream* pageProfile = nullptr;
    std::string pageCS = PageOutputCS(dict, &pageProfile);
    const bool own = !pageCS.empty();
    if (own) {
      std::swap(pageCS, FOutputCS);
      std::swap(pageProfile, FOutputProfileStream);
    }
    CheckGroupSpace(group, pageDefaults);
    // Resources a page takes from the page tree are not its own either.
    CheckContent(page->ContentData(), res, defaults, 0, page->Dict()->Has("Resources") ? 0 : 170, false, false);
    if (own) {
      std::swap(pageCS, FOutputCS);
      std::swap(pageProfile, FOutputProfileStream);
    }
    if (dict->Has("AA")) {
      AddIssue(104, RtlTrFmt("Seite %d: Zusatzaktionen.", {n}));
      CheckAdditionalActions(dict->Get("AA"), 1);
    }
    if (dict->Has("PresSteps")) AddIssue(143, RtlTrFmt("Seite %d: /PresSteps.", {n}));
    for (std::string_view box : kBoxes) {
      auto* a = PdfCast<TpdfArray>(FDoc->Resolve(page->InheritedValue(box)));
      if (!a || a->Count() <= 3) continue;
      const TpdfRect r = TpdfRect::FromArray(a, TpdfRect());
      if (r.Width() < 3 || r.Height() < 3 || r.Width() > 14400 || r.Height() > 14400)
        AddIssue(23, RtlTrFmt("Seite %d: /%s kleiner als 3 oder größer als 14400 Einheiten.", {n, std::string(box)}));
    }
    if (FPart == 1 && group && group->NameValue("S", "") == "Transparency")
      AddIssue(63, RtlTrFmt("Seite %d: Transparenzgruppe in PDF/A-1.", {n}));
    // A page's own output intent (part 4) is an output intent in force there.
    if (FPart >= 2 && FOutputCS.empty() && !own && (!group || !group->Has("CS")) &&
        (UsesTransparency(res, 0) || AnnotationsTransparent(dict)))
      AddIssue(60, RtlTrFmt("Seite %d: Transparenz ohne OutputIntent und ohne Gruppen-Farbraum.", {n}));
  }
}

bool TValidator::TransparentState(TpdfDict* AState) {
  if (!AState) return false;
  auto below1 = [&](std::string_view key) {
    if (!AState->Has(key)) return false;
    auto* v = PdfCast<TpdfNumber>(FDoc->Resolve(AState->Get(key)));
    return (v ? v->Value() : 1.0) < 1;
  };
  if (AState->Has("SMask") && FDoc->ResolveName(AState->Get("SMask"), "") != "None") return true;
  if (below1("ca") || below1("CA")) return true;
  TpdfObject* bm = FDoc->Resolve(AState->Get("BM"));
  if (auto* a = PdfCast<TpdfArray>(bm)) bm = a->Count() > 0 ? FDoc->Resolve(a->Items(0)) : nullptr;
  if (auto* n = PdfCast<TpdfName>(bm)) return n->Value() != "Normal" && n->Value() != "Compatible";
  return false;
}

bool TValidator::TransparentForm(TpdfStream* AForm, int32_t ADepth) {
  if (!AForm) return false;
  TpdfDict* d = AForm->Dict();
  if (TpdfDict* g = DictOf(d->Get("Group")); g && g->NameValue("S", "") == "Transparency") return true;
  return UsesTransparency(DictOf(d->Get("Resources")), ADepth + 1);
}

// Transparency anywhere the page's drawing reaches through its resources: graphics states,
// soft-masked images, transparency groups, and the resources of forms, tiling patterns and
// Type 3 fonts. Each resource dictionary is judged once.
bool TValidator::UsesTransparency(TpdfDict* AResources, int32_t ADepth) {
  if (!AResources || ADepth > TpdfContentLimits::kPdfAFormDepth) return false;
  if (const auto known = FTransparent.find(AResources); known != FTransparent.end()) return known->second;
  FTransparent[AResources] = false;  // a resource loop ends here
  bool found = false;
  if (TpdfDict* states = DictOf(AResources->Get("ExtGState")))
    for (int32_t i = 0; !found && i < states->Count(); ++i) found = TransparentState(DictOf(states->Values(i)));
  if (TpdfDict* xobjects = DictOf(AResources->Get("XObject")))
    for (int32_t i = 0; !found && i < xobjects->Count(); ++i) {
      TpdfStream* x = FDoc->ResolveStream(xobjects->Values(i));
      if (!x) continue;
      auto* smid = PdfCast<TpdfNumber>(FDoc->Resolve(x->Dict()->Get("SMaskInData")));
      if (x->Dict()->Has("SMask") || (smid && smid->Value() >= 1)) found = true;
      else if (x->Dict()->NameValue("Subtype", "") == "Form") found = TransparentForm(x, ADepth);
    }
  if (TpdfDict* patterns = DictOf(AResources->Get("Pattern")))
    for (int32_t i = 0; !found && i < patterns->Count(); ++i)
      if (TpdfDict* p = DictOf(patterns->Values(i)))
        found = TransparentState(DictOf(p->Get("ExtGState"))) || UsesTransparency(DictOf(p->Get("Resources")), ADepth + 1);
  if (TpdfDict* fonts = DictOf(AResources->Get("Font")))
    for (int32_t i = 0; !found && i < fonts->Count(); ++i)
      if (TpdfDict* f = DictOf(fonts->Values(i)); f && f->NameValue("Subtype", "") == "Type3")
        found = UsesTransparency(DictOf(f->Get("Resources")), ADepth + 1);
  FTransparent[AResources] = found;
  return found;
}

// An annotation is transparent by its own blend mode and opacity or by its appearance.
bool TValidator::AnnotationsTransparent(TpdfDict* APage) {
  TpdfArray* annots = FDoc->DictArray(APage, "Annots");
  for (int32_t i = 0; annots && i < annots->Count(); ++i) {
    TpdfDict* a = DictOf(annots->Items(i));
    if (!a) continue;
    if (TransparentState(a)) return true;
    TpdfDict* ap = DictOf(a->Get("AP"));
    TpdfObject* n = ap ? FDoc->Resolve(ap->Get("N")) : nullptr;
    if (auto* s = PdfCast<TpdfStream>(n); s && TransparentForm(s, 0)) return true;
    if (auto* states = PdfCast<TpdfDict>(n))
      for (int32_t j = 0; j < states->Count(); ++j)
        if (TransparentForm(FDoc->ResolveStream(states->Values(j)), 0)) return true;
  }
  return false;
}
