// CMYK conversion of a whole document: content operators, colour space resources, images
// (through single-ink plate decodes), shadings and the spaces of transparency groups.
#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// The order is that of the CMYK components: CmykOf and ConvertImage use the index of an ink as its
// position in the result.
constexpr const char* kInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr TpdfColorClasses kRgbLike = ccRgb | ccCalRgb | ccLab | ccIccRgb;
// Adds the ICC spaces for CMYK and grey, whose numbers are kept and only the space exchanged,
// whereas RGB-like colours have to be recalculated.
constexpr TpdfColorClasses kNonDevice = kRgbLike | ccIccCmyk | ccIccGray;

// Clamped before scaling, so the cast cannot wrap; 0.5 becomes 127.5 and rounds to 128.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

int64_t Rounded(double v) { return std::llround(v); }

// The leading blank is needed because the text is appended right behind the previous operator.
// Lower case k sets the fill colour, upper case K the stroke colour.
std::string CmykText(const std::array<double, 4>& c, bool fill) {
  std::string s;
  for (double v : c) s += " " + PdfFormatNum(std::clamp(v, 0.0, 1.0));
  return s + (fill ? " k" : " K");
}

// Ends the calling thread's plate mode however the decode leaves.
struct TPlateGuard {
  TPlateGuard(std::string_view ink, bool spots, const TpdfIccReverse* out) { PdfBeginPlateMode(ink, spots, out); }
  ~TPlateGuard() { PdfEndPlateMode(); }
  // A copy would end the plate mode a second time when destroyed.
  TPlateGuard(const TPlateGuard&) = delete;
  TPlateGuard& operator=(const TPlateGuard&) = delete;
};

// Operands that are no numbers are skipped, so the result can be shorter than the operand list and
// callers that index into it must check its size.
std::vector<double> Operands(const std::vector<TpdfObjectPtr>& ops) {
  std::vector<double> v;
  for (const auto& o : ops)
    if (auto* n = PdfCast<TpdfNumber>(o.get())) v.push_back(n->Value());
  return v;
}

// Expands the short filter names allowed in inline images; a name not in the table, such as one
// already written in full, comes back unchanged.
std::string FullFilter(const std::string& f) {
  static const std::pair<const char*, const char*> kMap[] = {
      {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},   {"LZW", "LZWDecode"},     {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  for (const auto& [a, b] : kMap)
    if (f == a) return b;
  return f;
}

}  // namespace

// Changes the document in place and returns the notes collected on the way, mostly about what
// stayed unconverted.
std::vector<std::string> PdfConvertCmyk(TpdfDocument* Document, bool SpotsToProcess, const TBytes& OutputProfile) {
  TCmykConverter c(Document, SpotsToProcess, OutputProfile);
  return c.Run();
}

// The profile is used only if it is for CMYK and can convert from XYZ to ink. Otherwise FOut stays
// null, a note is made and the simple conversion serves. An empty profile takes the simple way
// without a note.
TCmykConverter::TCmykConverter(TpdfDocument* Doc, bool Spots, const TBytes& OutputProfile)
    : FDoc(Doc), FSpots(Spots) {
  if (OutputProfile.empty()) return;
  std::unique_ptr<TpdfIccProfile> p = TpdfIccProfile::Load(OutputProfile);
  // ICC colour space signatures have four characters and are padded with blanks, hence the
  // trimming before the comparison.
  std::string space = p ? p->ColorSpace() : "";
  while (!space.empty() && space.back() == ' ') space.pop_back();
  if (p && space == "CMYK" && p->CanFromXYZ()) {
    try {
      FOut = std::make_unique<TpdfIccReverse>(std::move(p));
    } catch (const std::exception&) {
      FOut.reset();
    }
  }
  if (!FOut) Note(RtlTr("Ausgabeprofil ohne CMYK-Rückrichtung; einfache Umrechnung verwendet."));
}

TCmykConverter::~TCmykConverter() = default;

// Each message is kept once, in the order of first appearance, however many objects cause it.
void TCmykConverter::Note(const std::string& AText) {
  if (std::find(FNotes.begin(), FNotes.end(), AText) == FNotes.end()) FNotes.push_back(AText);
}

// Tells whether colour values in this space must be recalculated. Indexed is excluded because its
// values are palette positions, and ConvertSpace changes the palette instead. Unless spots go to
// process, a space with a spot colour stays, even if its alternate is RGB; there too ConvertSpace
// deals with the alternate.
bool TCmykConverter::Convertible(TpdfObject* ASpace, TpdfDict* AResources) {
  const TpdfColorClasses f = PdfColorClass(FDoc, ASpace, AResources, 0);
  if (f & (ccIndexed | ccPattern)) return false;
  if (FSpots) return (f & (kRgbLike | ccSpot)) != 0;
  return (f & kRgbLike) != 0 && !(f & ccSpot);
}

// Asks the space for one ink at a time and gathers the four amounts. FOut may be null here.
std::array<double, 4> TCmykConverter::CmykOf(const TpdfColorSpace* ASpace, std::span<const double> AComps) const {
  std::array<double, 4> r{};
  for (int i = 0; i < 4; ++i) r[i] = ASpace->InkAmount(AComps, kInks[i], true, FOut.get());
  return r;
}

// Folds the function and the colour conversion into one sampled table: each grid point runs
// through AFunction, then CmykOf, and leaves four bytes. Without a function the inputs are taken
// as colour components. The grid covers one or two inputs, so callers must not ask for more.
std::unique_ptr<TpdfStream> TCmykConverter::SampledFunction(const TpdfColorSpace* ASpace,
                                                            const TpdfFunction* AFunction, int32_t AInputs,
                                                            std::vector<double> ADomain) const {
  // A domain too short for the inputs is replaced as a whole by 0 to 1 for each input; surplus
  // numbers are cut off below.
  if (static_cast<int32_t>(ADomain.size()) < 2 * AInputs) {
    ADomain.clear();
    for (int32_t i = 0; i < AInputs; ++i) ADomain.insert(ADomain.end(), {0.0, 1.0});
  }
  ADomain.resize(static_cast<size_t>(2 * AInputs));
  // One input takes 256 points, or 1024 bytes; two take 33 x 33 points, or 4356 bytes.
  const int32_t g = AInputs == 1 ? 256 : 33;
  const int32_t rows = AInputs == 1 ? 1 : g;
  TBytes samples;
  samples.reserve(static_cast<size_t>(g) * rows * 4);
  std::vector<double> in(static_cast<size_t>(AInputs));
  for (int32_t j = 0; j < rows; ++j) {
    // The first input must vary fastest, as that is the sample order of a type 0 function.
    // Dividing by g - 1 puts the first and last points exactly on the ends of the domain.
    for (int32_t i = 0; i < g; ++i) {
      in[0] = ADomain[0] + (ADomain[1] - ADomain[0]) * i / (g - 1);
      if (AInputs > 1) in[1] = ADomain[2] + (ADomain[3] - ADomain[2]) * j / (g - 1);
      std::vector<double> out = AFunction ? AFunction->Evaluate(in) : in;
      for (double v : CmykOf(ASpace, out)) samples.push_back(ToByte(v));
    }
  }
  auto d = std::make_unique<TpdfDict>();
  d->PutInt("FunctionType", 0);
  d->Put("Domain", TpdfArray::FromNumbers(ADomain));
  // Four pairs declare four outputs, one for each ink.
  d->Put("Range", TpdfArray::FromNumbers({0, 1, 0, 1, 0, 1, 0, 1}));
  if (AInputs == 1)
    d->Put("Size", TpdfArray::FromNumbers({256}));
  else
    d->Put("Size", TpdfArray::FromNumbers({33, 33}));
  d->PutInt("BitsPerSample", 8);
  auto s = std::make_unique<TpdfStream>(std::move(d), TBytes());
  PdfSetStreamData(s.get(), std::move(samples), true);
  return s;
}

// Returns a replacement for the space, or null to leave it alone. Null is also the answer for
// plain RGB-like spaces: their colours are recalculated where they are used, in content, images
// and shadings.
TpdfObjectPtr TCmykConverter::ConvertSpace(TpdfObject* ASpace) {
  auto* a = FDoc->ResolveArray(ASpace);
  if (!a || a->Count() == 0) return nullptr;
  const std::string family = FDoc->ResolveName(a->Items(0), "");
  if (family == "ICCBased") {
    TpdfStream* icc = a->Count() > 1 ? FDoc->ResolveStream(a->Items(1)) : nullptr;
    // A profile stream without N counts as three components, and three components end in null
    // below.
    const int64_t n = icc ? Rounded(FDoc->ResolveNumber(icc->Dict()->Get("N"), 3)) : 3;
    if (n == 4) return std::make_unique<TpdfName>("DeviceCMYK");
    if (n == 1) return std::make_unique<TpdfName>("DeviceGray");
    return nullptr;
  }
  if (family == "CalGray") return std::make_unique<TpdfName>("DeviceGray");
  // The array holds family, names, alternate space and tint function. This branch serves only when
  // spots are kept; otherwise the spot colours themselves are converted where they are used.
  if ((family == "Separation" || family == "DeviceN") && a->Count() >= 4 && !FSpots) {
    const TpdfColorClasses c = PdfColorClass(FDoc, a->Items(2), nullptr, 0);
    if (!(c & kNonDevice)) return nullptr;
    // Works on a clone, so the array in the document stays as it was if a later step returns null.
    auto copy = std::unique_ptr<TpdfArray>(static_cast<TpdfArray*>(a->Clone().release()));
    // The tint function already delivers the right components here, so exchanging the alternate
    // space is enough.
    if (c & ccIccCmyk) {
      copy->Put(2, std::make_unique<TpdfName>("DeviceCMYK"));
      return copy;
    }
    if (c & ccIccGray) {
      copy->Put(2, std::make_unique<TpdfName>("DeviceGray"));
      return copy;
    }
    // With an RGB-like alternate the tint function delivers the wrong components, so it is
    // resampled together with the conversion to give four inks directly.
    std::unique_ptr<TpdfColorSpace> alt = TpdfColorSpace::Load(FDoc, a->Items(2), nullptr);
    std::unique_ptr<TpdfFunction> tint = TpdfFunction::Load(FDoc, a->Items(3));
    if (!tint) return nullptr;
    int32_t inputs = 1;
    if (family == "DeviceN") {
      auto* names = FDoc->ResolveArray(a->Items(1));
      if (names) inputs = names->Count();
    }
    if (inputs >= 3) {
      Note(RtlTr("DeviceN-Farbraum mit mehr als zwei Farben und RGB-Ersatzfarbe bleibt unverändert."));
      return nullptr;
    }
    copy->Put(2, std::make_unique<TpdfName>("DeviceCMYK"));
    // A stream has to be an indirect object in PDF, so the array receives a reference to it.
    copy->Put(3, FDoc->AddRef(SampledFunction(alt.get(), tint.get(), std::max(inputs, 1), {})));
    return copy;
  }
  // Only the palette is converted. Entries keep their number and order, so the indices in the
  // image data stay valid and ConvertImage need not touch the pixels. The short name "I" comes
  // from inline images.
  if ((family == "Indexed" || family == "I") && a->Count() >= 4) {
    const TpdfColorClasses c = PdfColorClass(FDoc, a->Items(1), nullptr, 0);
    if (!((c & kNonDevice) || (FSpots && (c & ccSpot)))) return nullptr;
    // An index has at most eight bits, so the palette ends at 255.
    const int64_t hival = std::clamp<int64_t>(Rounded(FDoc->ResolveNumber(a->Items(2), 0)), 0, 255);
    TBytes lookup;
    TpdfObject* l = FDoc->Resolve(a->Items(3));
    if (auto* s = PdfCast<TpdfString>(l))
      lookup = s->Bytes();
    else if (auto* st = PdfCast<TpdfStream>(l))
      lookup = FDoc->DecodeStream(st).Data;
    else
      return nullptr;
    std::unique_ptr<TpdfColorSpace> base = TpdfColorSpace::Load(FDoc, a->Items(1), nullptr);
    const int32_t n = std::max(base->Components(), 1);
    const bool lab = base->Kind() == csLab;
    TBytes out;
    out.reserve(static_cast<size_t>(hival + 1) * 4);
    std::vector<double> v(static_cast<size_t>(n));
    for (int64_t x = 0; x <= hival; ++x) {
      for (int32_t k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>(x * n + k);
        // A palette shorter than declared is filled up with zeros instead of being read past its
        // end.
        v[static_cast<size_t>(k)] = at < lookup.size() ? lookup[at] / 255.0 : 0.0;
      }
      // Lab components are not fractions: byte 255 becomes 100 for all three, byte 0 becomes 0 for
      // the first and -100 for the other two.
      if (lab && n >= 3) {
        v[0] *= 100;
        v[1] = v[1] * 200 - 100;
        v[2] = v[2] * 200 - 100;
      }
      for (double c4 : CmykOf(base.get(), v)) out.push_back(ToByte(c4));
    }
    auto r = std::make_unique<TpdfArray>();
    r->AddName("Indexed");
    r->AddName("DeviceCMYK");
    r->AddInt(hival);
    r->Add(std::make_unique<TpdfString>(std::move(out), true));
    return r;
  }
  return nullptr;
}

// A direct value is replaced in place, a referenced one according to the result. An array replaces
// the shared object under its number, so all its users see the change. A plain name goes into this
// entry only, and the shared object is left unmarked so that the next entry pointing to it gets
// its name too.
void TCmykConverter::ConvertSpaceEntry(TpdfDict* ADict, const std::string& AKey) {
  TpdfObject* v = ADict->Get(AKey);
  if (!v) return;
  if (auto* ref = PdfCast<TpdfRef>(v)) {
    TpdfObject* target = FDoc->Resolve(ref);
    if (!target || FObjDone.count(target)) return;
    TpdfObjectPtr r = ConvertSpace(ref);
    if (!r) {
      FObjDone.insert(target);
    } else if (r->Kind() == okName) {
      ADict->Put(AKey, std::move(r));
    } else {
      // The address is taken before the move, since r is empty afterwards. Marking the new object
      // keeps it from being converted again through another reference.
      TpdfObject* raw = r.get();
      FDoc->ReplaceObject(ref->Num(), std::move(r));
      FObjDone.insert(raw);
    }
    return;
  }
  if (TpdfObjectPtr r = ConvertSpace(v)) ADict->Put(AKey, std::move(r));
}

// Converts the pixels by decoding the image once per ink. All four planes must succeed before the
// pixel data and the keys describing them change, so an early return leaves those matching each
// other.
void TCmykConverter::ConvertImage(TpdfStream* AImage, TpdfDict* AResources) {
  if (!AImage || FObjDone.count(AImage)) return;
  FObjDone.insert(AImage);
  TpdfDict* d = AImage->Dict();
  // A stencil mask has no colours of its own; it is painted in the current fill colour.
  if (auto* im = PdfCast<TpdfBool>(FDoc->Resolve(d->Get("ImageMask"))); im && im->Value()) return;
  // Comes first because exchanging the space is enough for many images, such as indexed ones. What
  // is still convertible afterwards needs new pixels.
  ConvertSpaceEntry(d, "ColorSpace");
  if (d->Has("ColorSpace") && Convertible(d->Get("ColorSpace"), AResources)) {
    const int64_t w = Rounded(FDoc->ResolveNumber(d->Get("Width"), 0));
    const int64_t h = Rounded(FDoc->ResolveNumber(d->Get("Height"), 0));
    if (w > 0 && h > 0 && !CheckedProduct({w, h}, kPdfCmykMaxImagePixels)) {
      Note(RtlTr("Ein sehr großes Bild wurde nicht umgewandelt."));
      return;
    }
    std::array<TBytes, 4> planes;
    for (int i = 0; i < 4; ++i) {
      TpdfBitmap bm;
      {
        // The inner scope ends the plate mode straight after the decode, before the result is
        // examined.
        TPlateGuard plate(kInks[i], true, FOut.get());
        bm = PdfDecodeImage(FDoc, AImage, AResources);
      }
      if (TpdfBitmap::IsEmpty(bm) || bm.Placeholder) {
        Note(RtlTr("Ein Bild konnte nicht umgewandelt werden."));
        return;
      }
      // The planes must match Width and Height exactly, or the samples would not fit the
      // dictionary. A bitmap of another size therefore leaves the image as it is.
      if (bm.Width != w || bm.Height != h) {
        Note(RtlTr("Ein sehr großes Bild wurde nicht umgewandelt."));
        return;
      }
      const TBytes& px = *bm.Pixels;
      TBytes& p = planes[static_cast<size_t>(i)];
      p.resize(static_cast<size_t>(w * h));
      // A plate comes out as a grey picture in which dark means much ink, so the value is
      // inverted: 55 becomes 200. One channel of the four-byte pixel is enough.
      for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>(255 - px[k * 4]);
    }
    TBytes data(static_cast<size_t>(w * h) * 4);
    // Interleaves the planes: pixel k takes the bytes 4k to 4k + 3, in the order of kInks.
    for (size_t k = 0; k < planes[0].size(); ++k)
      for (size_t i = 0; i < 4; ++i) data[k * 4 + i] = planes[i][k];
    // These keys describe the old samples and would distort the new ones, so they go before the
    // new data are set.
    d->Remove("DecodeParms");
    d->Remove("Decode");
    d->Remove("Filter");
    // An array here is a colour key, with ranges given in the old components, which would hit the
    // wrong colours in CMYK. A mask given as a stream is no array and stays.
    if (FDoc->ResolveArray(d->Get("Mask"))) {
      d->Remove("Mask");
      Note(RtlTr("Farbschlüssel-Maske eines umgewandelten Bildes entfernt."));
    }
    d->PutName("ColorSpace", "DeviceCMYK");
    d->PutInt("BitsPerComponent", 8);
    d->PutInt("Width", w);
    d->PutInt("Height", h);
    PdfSetStreamData(AImage, std::move(data), true);
    return;
  }
  // Such an image carries its colour space inside the JPEG 2000 data, so there is no entry here to
  // judge or replace.
  if (!d->Has("ColorSpace") && FDoc->ResolveName(d->Get("Filter"), "") == "JPXDecode")
    Note(RtlTr("JPEG-2000-Bild ohne Farbraum bleibt unverändert."));
}

void TCmykConverter::ConvertShading(TpdfDict* AShading) {
  if (!AShading || FObjDone.count(AShading)) return;
  FObjDone.insert(AShading);
  ConvertSpaceEntry(AShading, "ColorSpace");
  if (!Convertible(AShading->Get("ColorSpace"), nullptr)) return;
  // Loaded before ColorSpace is overwritten at the end, because both the function and the
  // background are still expressed in the old space.
  std::unique_ptr<TpdfColorSpace> space = TpdfColorSpace::Load(FDoc, AShading->Get("ColorSpace"), nullptr);
  // Without a function the colours sit in the mesh data, point by point, and those are not
  // rewritten.
  if (!AShading->Has("Function")) {
    Note(RtlTr("Verlaufsgitter mit RGB-Farben je Punkt bleibt unverändert."));
    return;
  }
  std::unique_ptr<TpdfFunction> fn = TpdfFunction::Load(FDoc, AShading->Get("Function"));
  if (!fn) return;
  const int64_t type = Rounded(FDoc->ResolveNumber(AShading->Get("ShadingType"), 0));
  // A type 1 shading computes its colour from x and y, the others from a single parameter.
  const int32_t inputs = type == 1 ? 2 : 1;
  std::vector<double> domain;
  auto numbers = [&](TpdfArray* a) {
    std::vector<double> v;
    if (a)
      for (int32_t i = 0; i < a->Count(); ++i) v.push_back(FDoc->ResolveNumber(a->Items(i), 0));
    return v;
  };
  const std::vector<double> dom = numbers(FDoc->DictArray(AShading, "Domain"));
  if (type == 1 && dom.size() >= 4)
    domain.assign(dom.begin(), dom.begin() + 4);
  else if (type != 1 && dom.size() >= 2)
    domain.assign(dom.begin(), dom.begin() + 2);
  // Mesh shadings give the parameter's range as the last pair of Decode: [0 100 0 200 0 1] yields
  // 0 to 1. If no range is found, the domain stays empty and SampledFunction takes 0 to 1.
  if (type >= 4) {
    const std::vector<double> dec = numbers(FDoc->DictArray(AShading, "Decode"));
    if (dec.size() > 5) domain.assign(dec.end() - 2, dec.end());
  }
  AShading->Put("Function", FDoc->AddRef(SampledFunction(space.get(), fn.get(), inputs, domain)));
  if (TpdfArray* bg = FDoc->DictArray(AShading, "Background")) {
    const std::array<double, 4> c = CmykOf(space.get(), numbers(bg));
    AShading->Put("Background", TpdfArray::FromNumbers(std::span<const double>(c.data(), c.size())));
  }
  AShading->PutName("ColorSpace", "DeviceCMYK");
}

void TCmykConverter::ConvertGroup(TpdfDict* AOwner) {
  TpdfDict* g = FDoc->DictDict(AOwner, "Group");
  if (g && g->Has("CS") && Convertible(g->Get("CS"), nullptr)) g->PutName("CS", "DeviceCMYK");
}

// Serves whatever holds a content stream with resources: forms, tiling patterns, Type 3 glyphs,
// soft mask groups and annotation appearances. It is marked before the descent, so a form that
// refers to itself ends the recursion.
void TCmykConverter::ConvertForm(TpdfStream* AForm, TpdfDict* AParent) {
  if (!AForm || FObjDone.count(AForm)) return;
  FObjDone.insert(AForm);
  TpdfDict* d = AForm->Dict();
  TpdfDict* res = FDoc->DictDict(d, "Resources");
  // A form without resources takes its names from the parent, so it receives a copy of the
  // parent's dictionary. Its own copy also gives RewriteContent a place to add inline images for
  // this form.
  if (!res) {
    auto own = AParent ? std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(AParent->Clone().release()))
                       : std::make_unique<TpdfDict>();
    res = d->Put("Resources", std::move(own));
  }
  ConvertGroup(d);
  ConvertResources(res);
  // Content that cannot be read is noted and left as it was, and the run goes on with the next
  // object.
  try {
    TBytes out;
    if (RewriteContent(FDoc->DecodeStream(AForm).Data, res, out)) PdfSetStreamData(AForm, std::move(out), true);
  } catch (const std::exception& e) {
    Note(RtlTrFmt("Inhalt nicht umwandelbar: %s", {e.what()}));
  }
}

void TCmykConverter::ConvertResources(TpdfDict* AResources) {
  // Resource dictionaries are often shared between pages and can lead back to themselves through a
  // form, so each is walked once.
  if (!AResources || FResDone.count(AResources)) return;
  FResDone.insert(AResources);
  if (TpdfDict* spaces = FDoc->DictDict(AResources, "ColorSpace"))
    for (int32_t i = 0; i < spaces->Count(); ++i) ConvertSpaceEntry(spaces, spaces->Keys(i));
  if (TpdfDict* xobjects = FDoc->DictDict(AResources, "XObject")) {
    for (int32_t i = 0; i < xobjects->Count(); ++i) {
      TpdfStream* x = FDoc->ResolveStream(xobjects->Values(i));
      if (!x) continue;
      const std::string sub = FDoc->ResolveName(x->Dict()->Get("Subtype"), "");
      if (sub == "Image")
        ConvertImage(x, AResources);
      else if (sub == "Form")
        ConvertForm(x, AResources);
    }
  }
  if (TpdfDict* shadings = FDoc->DictDict(AResources, "Shading")) {
    for (int32_t i = 0; i < shadings->Count(); ++i) {
      TpdfObject* v = FDoc->Resolve(shadings->Values(i));
      if (auto* s = PdfCast<TpdfStream>(v))
        ConvertShading(s->Dict());
      else
        ConvertShading(PdfCast<TpdfDict>(v));
    }
  }
  if (TpdfDict* patterns = FDoc->DictDict(AResources, "Pattern")) {
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfObject* v = FDoc->Resolve(patterns->Values(i));
      // A stream is a tiling pattern with content of its own; a plain dictionary is a shading
      // pattern, where only the shading matters.
      if (auto* s = PdfCast<TpdfStream>(v)) {
        ConvertForm(s, AResources);
      } else if (auto* p = PdfCast<TpdfDict>(v)) {
        TpdfObject* sh = FDoc->Resolve(p->Get("Shading"));
        if (auto* ss = PdfCast<TpdfStream>(sh))
          ConvertShading(ss->Dict());
        else
          ConvertShading(PdfCast<TpdfDict>(sh));
      }
    }
  }
  if (TpdfDict* states = FDoc->DictDict(AResources, "ExtGState")) {
    for (int32_t i = 0; i < states->Count(); ++i) {
      TpdfDict* gs = FDoc->ResolveDict(states->Values(i));
      TpdfDict* mask = gs ? FDoc->DictDict(gs, "SMask") : nullptr;
      // The group of a soft mask is a form. No parent is passed, so without resources of its own
      // it gets an empty dictionary.
      if (mask) ConvertForm(FDoc->ResolveStream(mask->Get("G")), nullptr);
    }
  }
  if (TpdfDict* fonts = FDoc->DictDict(AResources, "Font")) {
    for (int32_t i = 0; i < fonts->Count(); ++i) {
      TpdfDict* f = FDoc->ResolveDict(fonts->Values(i));
      // Only Type 3 fonts draw their glyphs with content streams, which may set colours.
      if (!f || FDoc->ResolveName(f->Get("Subtype"), "") != "Type3") continue;
      TpdfDict* fres = FDoc->DictDict(f, "Resources");
      ConvertResources(fres);
      if (TpdfDict* procs = FDoc->DictDict(f, "CharProcs"))
        for (int32_t k = 0; k < procs->Count(); ++k) ConvertForm(FDoc->ResolveStream(procs->Values(k)), fres);
    }
  }
}

// Turns an inline image into an image XObject, converts it, and returns the name under which it
// was added to the resources; the caller paints it with Do. This allows a space such as a
// converted palette, which the short inline form may not hold.
std::string TCmykConverter::InlineImage(TpdfStream* AImage, TpdfDict* AResources) {
  auto dict = std::make_unique<TpdfDict>();
  // An image XObject knows only the long key names, so the short ones are spelled out.
  static const std::pair<const char*, const char*> kKeys[] = {
      {"W", "Width"}, {"H", "Height"},       {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
      {"F", "Filter"}, {"DP", "DecodeParms"}, {"IM", "ImageMask"},        {"I", "Interpolate"}};
  TpdfDict* src = AImage->Dict();
  for (int32_t i = 0; i < src->Count(); ++i) {
    std::string key = src->Keys(i);
    for (const auto& [a, b] : kKeys)
      if (key == a) key = b;
    dict->Put(key, src->Values(i)->Clone());
  }
  dict->PutName("Type", "XObject");
  dict->PutName("Subtype", "Image");
  // Resource names mean nothing inside an XObject, so a named space is copied in from the
  // resources and the short device names are written in full.
  if (auto* cs = PdfCast<TpdfName>(dict->Get("ColorSpace"))) {
    const std::string n = cs->Value();
    TpdfDict* spaces = FDoc->DictDict(AResources, "ColorSpace");
    if (n == "RGB")
      dict->PutName("ColorSpace", "DeviceRGB");
    else if (n == "G")
      dict->PutName("ColorSpace", "DeviceGray");
    else if (n == "CMYK")
      dict->PutName("ColorSpace", "DeviceCMYK");
    else if (spaces && spaces->Has(n))
      dict->Put("ColorSpace", spaces->Get(n)->Clone());
  }
  if (auto* f = PdfCast<TpdfName>(dict->Get("Filter"))) dict->PutName("Filter", FullFilter(f->Value()));
  auto img = std::make_unique<TpdfStream>(std::move(dict), AImage->Data());
  ConvertImage(img.get(), AResources);
  TpdfDict* xobjects = FDoc->DictDict(AResources, "XObject");
  if (!xobjects) xobjects = AResources->Put("XObject", std::make_unique<TpdfDict>());
  std::string name;
  // The counter runs on across the whole document, and names already present in this dictionary
  // are passed over.
  do name = "ZpInl" + std::to_string(FInline++);
  while (xobjects->Has(name));
  xobjects->Put(name, FDoc->AddRef(std::move(img)));
  return name;
}

// Copies the content and exchanges only the operators that set convertible colours; everything
// between them is taken over byte for byte. If nothing changes, it returns false and leaves AOut
// alone, so the caller need not store the stream again.
bool TCmykConverter::RewriteContent(const TBytes& AData, TpdfDict* AResources, TBytes& AOut) {
  TpdfContentParser p(AData);
  std::string out;
  out.reserve(AData.size());
  // The old spaces behind a replaced cs or CS. Null means that colour values following are left as
  // they are.
  const TpdfColorSpace* fill = nullptr;
  const TpdfColorSpace* stroke = nullptr;
  std::vector<TState> stack;
  bool changed = false;
  int32_t last = 0;
  std::string op;
  while (p.Next(op)) {
    const TpdfOp o = PdfOpOf(op);
    const auto& ops = p.Operands();
    std::string text;
    bool rewrite = false;
    if (o == TpdfOp::q) {
      // The colour space belongs to the graphics state, so it is saved and restored together with
      // it. A Q without its q is ignored.
      stack.push_back({fill, stroke});
    } else if (o == TpdfOp::Q) {
      if (!stack.empty()) {
        fill = stack.back().Fill;
        stroke = stack.back().Stroke;
        stack.pop_back();
      }
    } else if ((o == TpdfOp::rg || o == TpdfOp::RG) && ops.size() >= 3) {
      const std::vector<double> v = Operands(ops);
      if (v.size() >= 3) {
        std::array<double, 4> c{};
        // Only the last three numbers count, in case more operands precede them.
        const size_t b = v.size() - 3;
        PdfRgbToCmyk(v[b], v[b + 1], v[b + 2], FOut.get(), c[0], c[1], c[2], c[3]);
        text = CmykText(c, o == TpdfOp::rg);
        rewrite = true;
      }
    } else if (o == TpdfOp::cs || o == TpdfOp::CS) {
      const TpdfColorSpace** cur = o == TpdfOp::cs ? &fill : &stroke;
      if (!ops.empty() && Convertible(ops[0].get(), AResources)) {
        // FSpaces owns the loaded space, so the raw pointers here and on the stack stay valid
        // after this operator is done.
        FSpaces.push_back(TpdfColorSpace::Load(FDoc, ops[0].get(), AResources));
        *cur = FSpaces.back().get();
        text = " /DeviceCMYK " + op;
        rewrite = true;
      } else {
        *cur = nullptr;
      }
    } else if (o == TpdfOp::sc || o == TpdfOp::scn || o == TpdfOp::SC || o == TpdfOp::SCN) {
      const bool isFill = o == TpdfOp::sc || o == TpdfOp::scn;
      const TpdfColorSpace* cur = isFill ? fill : stroke;
      // The values still belong to the old space and are converted through it. A name as the last
      // operand selects a pattern and is left alone.
      if (cur && !ops.empty() && ops.back()->Kind() != okName) {
        text = CmykText(CmykOf(cur, Operands(ops)), isFill);
        rewrite = true;
      }
    } else if (o == TpdfOp::BI && !ops.empty()) {
      if (auto* img = PdfCast<TpdfStream>(ops[0].get())) {
        TpdfDict* d = img->Dict();
        // The space may stand under its long or its short key.
        TpdfObject* cs = d->Has("ColorSpace") ? d->Get("ColorSpace") : d->Get("CS");
        if (cs) {
          const TpdfColorClasses c = PdfColorClass(FDoc, cs, AResources, 0);
          // Besides images that need new pixels, this takes those whose space alone can be
          // exchanged, as InlineImage passes them to ConvertImage too. Other inline images stay
          // where they are.
          if (Convertible(cs, AResources) || (c & (ccIndexed | ccIccCmyk | ccIccGray))) {
            text = " /" + PdfEscapeName(InlineImage(img, AResources)) + " Do";
            rewrite = true;
          }
        }
      }
    }
    if (rewrite) {
      out += text;
      changed = true;
    } else {
      // The range from the end of the previous operator to the end of this one includes operands,
      // white space and comments.
      out.append(reinterpret_cast<const char*>(AData.data()) + last, static_cast<size_t>(p.OpEnd() - last));
    }
    last = p.OpEnd();
  }
  // What follows the last operator is kept as well.
  if (static_cast<size_t>(last) < AData.size())
    out.append(reinterpret_cast<const char*>(AData.data()) + last, AData.size() - static_cast<size_t>(last));
  if (changed) AOut.assign(out.begin(), out.end());
  return changed;
}

std::vector<std::string> TCmykConverter::Run() {
  const int32_t count = FDoc->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = FDoc->GetPage(i);
    TpdfDict* res = page->ResourcesForWrite();
    // Fetched again, since making the resources writable may have replaced the page object.
    page = FDoc->GetPage(i);
    ConvertGroup(page->Dict());
    ConvertResources(res);
    // A page whose content fails is noted by its number counted from 1, and the pages after it are
    // still converted.
    try {
      TBytes out;
      // Converting the resources may store objects anew, which gives the page a new wrapper.
      if (RewriteContent(FDoc->GetPage(i)->ContentData(), res, out)) FDoc->GetPage(i)->SetContentData(out, true);
    } catch (const std::exception& e) {
      Note(RtlTrFmt("Seite %d: Inhalt nicht umwandelbar (%s).", {i + 1, std::string(e.what())}));
    }
    page = FDoc->GetPage(i);
    TpdfArray* annots = page->Annotations(false);
    if (!annots) continue;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(k));
      TpdfDict* ap = a ? FDoc->DictDict(a, "AP") : nullptr;
      if (!ap) continue;
      // An entry is either the appearance itself or a dictionary of states, such as the on and off
      // looks of a check box; in the latter case each state is converted.
      for (int32_t e = 0; e < ap->Count(); ++e) {
        TpdfObject* v = FDoc->Resolve(ap->Values(e));
        if (auto* s = PdfCast<TpdfStream>(v)) {
          // The page's resources serve as parent for appearances that have none of their own.
          ConvertForm(s, res);
        } else if (auto* states = PdfCast<TpdfDict>(v)) {
          for (int32_t j = 0; j < states->Count(); ++j) ConvertForm(FDoc->ResolveStream(states->Values(j)), res);
        }
      }
    }
  }
  return FNotes;
}
