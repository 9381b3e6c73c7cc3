/*
 * Finds the inks a PDF uses, measures their coverage from separation plates, checks a document
 * against print standards and writes page boxes and printer marks. A preflight run goes through
 * one TPreflight: document-wide checks first, then the boxes, annotations and content of each
 * page. TPreflightContent follows the content operators and hands colours, fonts, images and
 * graphics states back to the Check methods, which report through AddIssue under the current page.
 * The order of the ink list links plates, names and averages, so they must stay aligned by index.
 */
#include "pdf/prepress/zefPdf.Prepress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Std14.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Points per millimetre, about 2.835, so a bleed of 3 mm comes to about 8.5 points.
constexpr double kMm = 72.0 / 25.4;

// The three numbers are the RGB of the ink at full tint, from 0 to 1, which PdfCompositePlates
// multiplies together. TInkCollector puts these four first, so spot inks start at index 4.
const TpdfInk kProcessInks[4] = {
    {"Cyan", true, 0, 0.68, 0.94},
    {"Magenta", true, 0.93, 0, 0.55},
    {"Yellow", true, 1.0, 0.95, 0},
    {"Black", true, 0.14, 0.12, 0.13},
};

// "All" and "None" are reserved colorant names: the first means every plate, the second no plate,
// so neither is an ink of its own. The comparison is case-sensitive.
bool IsProcessOrAll(const std::string& AName) {
  return AName == "Cyan" || AName == "Magenta" || AName == "Yellow" || AName == "Black" || AName == "All" ||
         AName == "None";
}

// Text of a dictionary entry through references; "" when absent or not a string.
std::string TextOf(TpdfDocument* ADoc, const TpdfDict* ADict, std::string_view AKey) {
  if (!ADict) return {};
  auto* s = PdfCast<TpdfString>(ADoc->Resolve(ADict->Get(AKey)));
  return s ? s->AsText() : std::string();
}

// A null dictionary gives the same empty string that is passed as the default for the lookup, so
// callers compare the result without testing the dictionary first.
std::string NameOf(TpdfDocument* ADoc, const TpdfDict* ADict, std::string_view AKey) {
  return ADict ? ADoc->ResolveName(ADict->Get(AKey), "") : std::string();
}

// The entry of a named sub-dictionary of the resources ("XObject", "Font" ...).
TpdfObject* ResourceEntry(TpdfDocument* ADoc, TpdfDict* AResources, std::string_view ACategory,
                          const std::string& AName) {
  // Missing resources and a missing category both give null, so callers test the result alone.
  if (!AResources) return nullptr;
  TpdfDict* cat = ADoc->DictDict(AResources, ACategory);
  return cat ? ADoc->Resolve(cat->Get(AName)) : nullptr;
}

// The walker behind PdfCollectInks.
class TInkCollector {
 public:
  // The process inks are not entered in Names; AddSpot turns their names away through
  // IsProcessOrAll, which keeps them from being listed twice.
  explicit TInkCollector(TpdfDocument* ADoc) : Doc(ADoc) {
    for (const TpdfInk& ink : kProcessInks) Inks.push_back(ink);
  }

  // Lists a spot ink once, at its first appearance; a later space with the same name is ignored
  // even if its colour differs. The insertion stands last in the condition, so that reserved and
  // empty names never enter Names.
  void AddSpot(const std::string& AName, TpdfObject* ASpace) {
    if (AName.empty() || IsProcessOrAll(AName) || !Names.insert(AName).second) return;
    // The ink is listed even if its space is absent or cannot be loaded; it then keeps the default
    // colour of TpdfInk.
    TpdfInk ink;
    ink.Name = AName;
    if (ASpace) {
      std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(Doc, ASpace, nullptr);
      // The tint array below has one element, which fits a Separation with its single input. Full
      // tint 1.0 gives the colour that stands for the ink on screen.
      if (cs && cs->Kind() == csSeparation) {
        const double full[1] = {1.0};
        const TpdfRGB rgb = cs->ToRGB(full);
        ink.R = rgb.R;
        ink.G = rgb.G;
        ink.B = rgb.B;
      }
    }
    Inks.push_back(ink);
  }

  // Follows a colour space down to its colorants. Names such as DeviceRGB carry no colorant, so
  // only arrays matter here, and the depth limit ends the descent when a space refers back to
  // itself.
  void ColorSpace(TpdfObject* ASpace, int32_t ADepth) {
    if (ADepth > TpdfColourLimits::kPrepressSpaceDepth) return;
    TpdfArray* a = Doc->ResolveArray(ASpace);
    if (!a || a->Count() == 0) return;
    const std::string family = Doc->ResolveName(a->Items(0), "");
    if (family == "Separation" && a->Count() >= 2) {
      // The whole array goes along with the name, because AddSpot loads it to compute the ink's
      // colour.
      AddSpot(Doc->ResolveName(a->Items(1), ""), a);
    } else if (family == "DeviceN") {
      // Element 4 of a DeviceN array is the optional attributes dictionary, whose Colorants map a
      // spot name to its own Separation space. Without it the names are still listed, just without
      // a computed colour.
      TpdfDict* colorants = nullptr;
      if (a->Count() > 4)
        if (TpdfDict* attrs = Doc->ResolveDict(a->Items(4))) colorants = Doc->DictDict(attrs, "Colorants");
      if (TpdfArray* names = Doc->ResolveArray(a->Count() > 1 ? a->Items(1) : nullptr))
        for (int32_t i = 0; i < names->Count(); ++i) {
          const std::string name = Doc->ResolveName(names->Items(i), "");
          TpdfObject* entry = colorants ? colorants->Get(name) : nullptr;
          AddSpot(name, entry);
        }
    } else if ((family == "Indexed" || family == "I" || family == "Pattern") && a->Count() >= 2) {
      ColorSpace(a->Items(1), ADepth + 1);
    }
  }

  // Walks the resource categories that can hold a colour space, directly or nested. Seen stops
  // cycles and keeps resources shared by many pages from being walked again; the depth test comes
  // before the insertion, so a dictionary turned away for its depth is not marked and can still be
  // reached by a shorter path.
  void Resources(TpdfDict* ARes, int32_t ADepth) {
    if (!ARes || ADepth > TpdfContentLimits::kPreflightResourceDepth || !Seen.insert(ARes).second) return;
    if (TpdfDict* d = Doc->DictDict(ARes, "ColorSpace"))
      for (int32_t i = 0; i < d->Count(); ++i) ColorSpace(d->Values(i), 0);
    if (TpdfDict* d = Doc->DictDict(ARes, "XObject"))
      for (int32_t i = 0; i < d->Count(); ++i) XObject(Doc->ResolveStream(d->Values(i)), ADepth);
    if (TpdfDict* d = Doc->DictDict(ARes, "Shading"))
      for (int32_t i = 0; i < d->Count(); ++i)
        if (TpdfDict* sh = ShadingDict(d->Values(i))) ColorSpace(sh->Get("ColorSpace"), 0);
    if (TpdfDict* d = Doc->DictDict(ARes, "Pattern"))
      for (int32_t i = 0; i < d->Count(); ++i) {
        // A tiling pattern is a stream with resources of its own and goes the way of a form; a
        // shading pattern is a plain dictionary that refers to a shading.
        TpdfObject* p = Doc->Resolve(d->Values(i));
        if (auto* s = PdfCast<TpdfStream>(p)) {
          XObject(s, ADepth);
        } else if (auto* pd = PdfCast<TpdfDict>(p)) {
          if (TpdfDict* sh = ShadingDict(pd->Get("Shading"))) ColorSpace(sh->Get("ColorSpace"), 0);
        }
      }
    if (TpdfDict* d = Doc->DictDict(ARes, "Font"))
      for (int32_t i = 0; i < d->Count(); ++i) {
        TpdfDict* font = Doc->ResolveDict(d->Values(i));
        // Type3 glyphs are drawn by content streams, so their resources can bring in inks that the
        // page does not list itself.
        if (font && NameOf(Doc, font, "Subtype") == "Type3") Resources(Doc->DictDict(font, "Resources"), ADepth + 1);
      }
  }

  // Only images are read for a colour space. Forms, tiling patterns and annotation appearances all
  // count as holders of resources and lead back to Resources one level deeper.
  void XObject(TpdfStream* AXObj, int32_t ADepth) {
    if (!AXObj || ADepth > TpdfContentLimits::kPreflightResourceDepth || !Seen.insert(AXObj).second) return;
    TpdfDict* d = AXObj->Dict();
    if (NameOf(Doc, d, "Subtype") == "Image")
      ColorSpace(d->Get("ColorSpace"), 0);
    else
      Resources(Doc->DictDict(d, "Resources"), ADepth + 1);
  }

  TpdfDocument* Doc;
  // Dictionaries and streams share this set. It is keyed by address, so two equal but separate
  // dictionaries are each walked.
  std::unordered_set<const TpdfObject*> Seen;
  // In order of discovery, process inks first; the position becomes the plate index in the
  // coverage.
  std::vector<TpdfInk> Inks;

 private:
  // A shading stream gives its dictionary.
  TpdfDict* ShadingDict(TpdfObject* AObj) {
    TpdfObject* o = Doc->Resolve(AObj);
    if (auto* s = PdfCast<TpdfStream>(o)) return s->Dict();
    return PdfCast<TpdfDict>(o);
  }
  std::unordered_set<std::string> Names;  // spot names already listed, for a quick test
};

// The user's number format for texts shown to the user.
TFormatSettings UserFormatSettings() {
  // A decimal separator longer than one byte does not fit the field, so the default stays. The
  // thousands separator is then chosen to differ from it: a decimal comma gives a point, anything
  // else a comma.
  TFormatSettings fs;
  const std::string dec = OsDecimalSeparator();
  if (dec.size() == 1) fs.DecimalSeparator = dec[0];
  fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  return fs;
}

// These two share the strictest rules below: no transparency, no layers, no JPEG 2000 and at most
// PDF 1.4.
bool IsX1aOrX3(TpdfXVersion V) { return V == pxX1a || V == pxX3; }

}  // namespace

// ---- inks and coverage ----------------------------------------------------------------

std::vector<TpdfInk> PdfCollectInks(TpdfDocument* Doc) {
  // One collector serves the whole document, so a spot ink used on several pages appears once. The
  // result always starts with the four process inks, even for a document without pages, and is
  // therefore never empty.
  TInkCollector c(Doc);
  const int32_t n = Doc->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    TpdfPage* page = Doc->GetPage(i);
    c.Resources(page->Resources(), 0);
    // Annotation appearances are not reachable through the page's resources, so they are walked
    // separately. Only the normal appearance N is taken, not the rollover or down looks.
    TpdfArray* annots = Doc->ResolveArray(page->Dict()->Get("Annots"));
    if (!annots) continue;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* annot = Doc->ResolveDict(annots->Items(k));
      TpdfDict* ap = annot ? Doc->DictDict(annot, "AP") : nullptr;
      if (!ap) continue;
      TpdfObject* normal = Doc->Resolve(ap->Get("N"));
      if (auto* s = PdfCast<TpdfStream>(normal)) {
        c.XObject(s, 0);
      } else if (auto* states = PdfCast<TpdfDict>(normal)) {
        // Here N maps state names, such as those of a check box, to streams. All states are
        // walked, not just the one currently set.
        for (int32_t j = 0; j < states->Count(); ++j) c.XObject(Doc->ResolveStream(states->Values(j)), 0);
      }
    }
  }
  // The member of a local object is not moved implicitly on return; without std::move the list
  // would be copied.
  return std::move(c.Inks);
}

namespace {

// The coverage from a given ink list: the preflight collects the list once per run instead
// of once per page, which would walk every page's resources for every page.
TpdfInkCoverage InkCoverageOf(TpdfDocument* Doc, int32_t PageIndex, const TpdfPlateRaster& Raster, double Dpi,
                              double Limit, const std::vector<TpdfInk>& inks) {
  TpdfInkCoverage r;
  for (const TpdfInk& ink : inks) r.Inks.push_back(ink.Name);
  // Every ink starts at 0, so a plate that is skipped below leaves its average at 0 and the
  // indices still match r.Inks.
  r.Average.assign(inks.size(), 0.0);
  // A huge page is rastered coarser, so that no plate outgrows the pixel budget.
  const TpdfRect box = Doc->GetPage(PageIndex)->CropBox();
  const double pixels = (box.Width() * Dpi / 72) * (box.Height() * Dpi / 72);
  // Resolution acts on both sides of the page, hence the square root: a page with four times the
  // allowed pixels is rastered at about half the resolution. The factor 0.999 leaves room for
  // sides rounded up to whole pixels.
  if (pixels > static_cast<double>(kPdfInkMaxPlatePixels))
    Dpi *= std::sqrt(static_cast<double>(kPdfInkMaxPlatePixels) / pixels) * 0.999;
  // Sum of the raw plate bytes per pixel over all inks; it stays empty until the first usable
  // plate fixes the size.
  std::vector<uint32_t> acc;
  for (size_t k = 0; k < inks.size(); ++k) {
    // Reset for each ink, so that a callback that sets no size has its plate skipped instead of
    // reusing the size of the plate before.
    int32_t w = 0, h = 0;
    TBytes plate = Raster(PageIndex, inks[k].Name, false, w, h, Dpi);
    const int64_t area = static_cast<int64_t>(w) * h;
    // Guards the loop below against reading past a short plate, and the average against dividing
    // by zero. The area is computed in 64 bits, since the product of two 32-bit sides can
    // overflow.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(plate.size()) < area) continue;
    if (acc.empty()) {
      r.Width = w;
      r.Height = h;
      acc.assign(static_cast<size_t>(area), 0);
    } else if (w != r.Width || h != r.Height) {
      continue;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < acc.size(); ++i) {
      acc[i] += plate[i];
      sum += plate[i];
    }
    // Share of full ink over the whole page in percent: a plate with half its pixels at 255 and
    // the rest at 0 gives 50.
    r.Average[k] = static_cast<double>(sum) / static_cast<double>(area) / 255 * 100;
  }
  r.Total.resize(acc.size());
  int64_t over = 0;
  for (size_t i = 0; i < acc.size(); ++i) {
    // Four plates at 255 add up to 1020, which gives 400 percent. Rounding comes before the
    // comparison with the limit, so 300.4 percent becomes 300 and does not exceed a limit of 300.
    const int64_t t = RoundHalfEven(acc[i] / 255.0 * 100);
    // The stored total is a 16-bit value; many spot plates on top of each other are capped instead
    // of wrapping round.
    r.Total[i] = static_cast<uint16_t>(std::min<int64_t>(t, 65535));
    r.MaxTotal = std::max(r.MaxTotal, static_cast<double>(r.Total[i]));
    if (Limit > 0 && r.Total[i] > Limit) ++over;
  }
  // Percentage of pixels above the limit. Without a usable plate there are no pixels to divide by,
  // and the field keeps its default.
  if (!acc.empty()) r.OverLimit = static_cast<double>(over) / static_cast<double>(acc.size()) * 100;
  return r;
}

}  // namespace

TpdfInkCoverage PdfInkCoverage(TpdfDocument* Doc, int32_t PageIndex, const TpdfPlateRaster& Raster, double Dpi,
                               double Limit) {
  // Without a raster callback the result is a default one, and the walk through the document's
  // resources is spared.
  if (!Raster) return {};
  return InkCoverageOf(Doc, PageIndex, Raster, Dpi, Limit, PdfCollectInks(Doc));
}

// Simulates overprinted inks by multiplying what each lets through. Full cyan leaves 0, 0.68 and
// 0.94, which gives 0, 173 and 240; full yellow on top lowers green to 0.68 * 0.95, thus 165, and
// blue to 0. Planes and inks are paired by index, and each pixel takes four bytes, the last fixed
// at 255.
TBytes PdfCompositePlates(const std::vector<TBytes>& Planes, const std::vector<TpdfInk>& Inks, int32_t Width,
                          int32_t Height) {
  // A negative side counts as 0 and gives an empty result. Both sides are widened before the
  // multiplication, so the product is not formed in 32 bits.
  const size_t n = static_cast<size_t>(std::max(Width, 0)) * static_cast<size_t>(std::max(Height, 0));
  TBytes out(n * 4);
  // Planes without an ink, and inks without a plane, are left out.
  const size_t used = std::min(Planes.size(), Inks.size());
  for (size_t i = 0; i < n; ++i) {
    double r = 1, g = 1, b = 1;
    for (size_t j = 0; j < used; ++j) {
      // A plane that is too short counts as no ink for the pixels it lacks.
      if (Planes[j].size() <= i) continue;
      const double t = Planes[j][i] / 255.0;
      if (t == 0) continue;
      r *= 1 - t * (1 - Inks[j].R);
      g *= 1 - t * (1 - Inks[j].G);
      b *= 1 - t * (1 - Inks[j].B);
    }
    out[i * 4] = static_cast<uint8_t>(RoundHalfEven(r * 255));
    out[i * 4 + 1] = static_cast<uint8_t>(RoundHalfEven(g * 255));
    out[i * 4 + 2] = static_cast<uint8_t>(RoundHalfEven(b * 255));
    out[i * 4 + 3] = 255;
  }
  return out;
}

// Returns a set of flags, not a single class: nested spaces are joined by OR, so an RGB space
// inside a spot colour or a palette is still seen by CheckColors. Beyond the depth limit the
// result is 0, which triggers no finding.
TpdfColorClasses PdfColorClass(TpdfDocument* Doc, TpdfObject* Space, TpdfDict* Resources, int32_t Depth) {
  if (Depth > TpdfColourLimits::kPrepressSpaceDepth) return 0;
  TpdfObject* s = Doc->Resolve(Space);
  if (auto* name = PdfCast<TpdfName>(s)) {
    const std::string& n = name->Value();
    // The device names, long or as abbreviated in inline images, are tested before the resources,
    // so a resource entry of the same name does not replace them.
    if (n == "DeviceGray" || n == "G") return ccGray;
    if (n == "DeviceCMYK" || n == "CMYK") return ccCmyk;
    if (n == "DeviceRGB" || n == "RGB") return ccRgb;
    if (n == "Pattern") return ccPattern;
    TpdfDict* spaces = Resources ? Doc->DictDict(Resources, "ColorSpace") : nullptr;
    // The recursion gets no resources, so an entry that is again a mere name is not looked up a
    // second time. An entry CS0 that names CS0 ends as ccOther instead of looping.
    if (spaces && spaces->Has(n)) return PdfColorClass(Doc, spaces->Get(n), nullptr, Depth + 1);
    return ccOther;
  }
  auto* a = PdfCast<TpdfArray>(s);
  if (!a || a->Count() == 0) return ccOther;
  const std::string family = Doc->ResolveName(a->Items(0), "");
  if (family == "CalGray" || family == "DeviceGray") return ccGray;
  if (family == "CalRGB") return ccCalRgb;
  if (family == "Lab") return ccLab;
  if (family == "DeviceCMYK") return ccCmyk;
  if (family == "DeviceRGB") return ccRgb;
  if (family == "ICCBased") {
    TpdfStream* icc = a->Count() > 1 ? Doc->ResolveStream(a->Items(1)) : nullptr;
    // The component count N decides the class: 1 is grey, 4 is CMYK, and everything else,
    // including a missing stream or a missing N, counts as RGB.
    const int64_t n = icc ? RoundHalfEven(Doc->ResolveNumber(icc->Dict()->Get("N"), 3)) : 3;
    return n == 1 ? ccIccGray : n == 4 ? ccIccCmyk : ccIccRgb;
  }
  // A palette over DeviceRGB gives ccIndexed together with ccRgb, so it is judged by its base
  // colours.
  if ((family == "Indexed" || family == "I") && a->Count() >= 2)
    return ccIndexed | PdfColorClass(Doc, a->Items(1), nullptr, Depth + 1);
  if (family == "Separation" || family == "DeviceN") {
    TpdfColorClasses c = 0;
    // A Separation named after a process ink, or All or None, is not a spot colour; a DeviceN
    // space counts as one whatever its names are.
    if (family == "DeviceN" || a->Count() < 2 || !IsProcessOrAll(Doc->ResolveName(a->Items(1), ""))) c |= ccSpot;
    // Element 2 is the alternate space. A Separation Gold with DeviceRGB as its alternate gives
    // ccSpot and ccRgb, and is therefore reported as RGB.
    if (a->Count() >= 3) c |= PdfColorClass(Doc, a->Items(2), nullptr, Depth + 1);
    return c;
  }
  // The optional element 1 is the space in which an uncoloured tiling pattern receives its colour.
  if (family == "Pattern")
    return ccPattern | (a->Count() >= 2 ? PdfColorClass(Doc, a->Items(1), nullptr, Depth + 1) : 0);
  return ccOther;
}

// Turns the version into whole tenths, "1.7" into 17 and "2.0" into 20, so that limits can be
// compared as integers. from_chars ignores the locale, so the point is read as such on every
// system.
int32_t PdfVersionNumber(const std::string& Version) {
  double v = 0;
  const char* b = Version.data();
  const char* e = b + Version.size();
  auto res = std::from_chars(b, e, v, std::chars_format::fixed);
  // The whole text must be a number; an empty one or one with trailing characters counts as 1.4
  // and gives 14. The bound of 1e8 keeps ten times the value within 32 bits.
  if (Version.empty() || res.ec != std::errc() || res.ptr != e || !std::isfinite(v) || std::abs(v) > 1e8) v = 1.4;
  return static_cast<int32_t>(RoundHalfEven(v * 10));
}

// Writes at most four decimals with a point, independent of the locale: 0.25 stays "0.25", 3 gives
// "3", and infinite or undefined values give "0".
std::string PdfFormatNum(double Value) {
  if (!std::isfinite(Value)) Value = 0;
  // Room for the largest double, which has 309 digits before the point in fixed notation, plus
  // sign, point and four decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof(buf), Value, std::chars_format::fixed, 4);
  std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
  // Zeros may go only after a decimal point. Without this test the fallback "0" would be stripped
  // to nothing and back() would be called on an empty string.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value such as -0.00001 is written as "-0.0000" and would be left as "-0".
  if (s == "-0") s = "0";
  return s;
}

// An empty selection means all pages. Any other is returned as given, with its order and
// duplicates, so its zero-based indices must exist in the document.
std::vector<int32_t> PdfPageSelection(TpdfDocument* Doc, const std::vector<int32_t>& Pages) {
  if (!Pages.empty()) return Pages;
  std::vector<int32_t> all(static_cast<size_t>(std::max(Doc->PageCount(), 0)));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  return all;
}

// ---- preflight: names and groups --------------------------------------------------------

std::string PdfXVersionName(TpdfXVersion Version) {
  // These names go into the texts of the findings; a version without a name gives an empty string.
  switch (Version) {
    case pxX1a: return "PDF/X-1a:2003";
    case pxX3: return "PDF/X-3:2003";
    case pxX4: return "PDF/X-4";
    case pxX6: return "PDF/X-6";
    case pxVT1: return "PDF/VT-1";
    case pxE1: return "PDF/E-1";
    default: return "";
  }
}

// Relies on the order of the enumeration: the PDF/X versions and PDF/VT-1 must lie without gaps
// between pxX1a and pxVT1, with pxNone and pxE1 outside.
bool PdfXIsPdfX(TpdfXVersion Version) { return Version >= pxX1a && Version <= pxVT1; }
bool PdfXIsX4Family(TpdfXVersion Version) { return Version == pxX4 || Version == pxX6 || Version == pxVT1; }
// PDF/VT-1 builds on PDF/X-4 and carries its identification, so it shares the second value.
std::string PdfXIdValue(TpdfXVersion Version) { return Version == pxX6 ? "PDF/X-6" : "PDF/X-4"; }

TpdfSaveOptions PdfXSaveOptions(TpdfXVersion Version) {
  TpdfSaveOptions o = TpdfSaveOptions::Default();
  // Object streams came with PDF 1.5, while PDF/X-1a and PDF/X-3 are held to 1.4 here. They are
  // also off for pxNone.
  o.ObjectStreams = PdfXIsX4Family(Version) || Version == pxE1;
  return o;
}

// Reads which standard the document declares, without checking that it meets it. The document info
// comes first; the two XMP spellings are tried in turn while no value has been found.
TpdfXVersion PdfClaimedX(TpdfDocument* Doc) {
  std::string value = TextOf(Doc, Doc->InfoDict(false), "GTS_PDFXVersion");
  const std::string xmp = TpdfMetadata::XmpOf(Doc);
  if (value.empty()) value = TpdfMetadata::XmpValue(xmp, "pdfxid:GTS_PDFXVersion");
  if (value.empty()) value = TpdfMetadata::XmpValue(xmp, "pdfx:GTS_PDFXVersion");
  auto has = [&](const char* s) { return value.find(s) != std::string::npos; };
  // Must come before the plain X-4 and X-6 tests, because a PDF/VT file carries the PDF/X
  // identification as well and would otherwise be taken for that.
  if ((has("X-4") || has("X-6")) && !TpdfMetadata::XmpValue(xmp, "pdfvtid:GTS_PDFVTVersion").empty()) return pxVT1;
  if (has("X-6")) return pxX6;
  if (has("X-4")) return pxX4;
  if (has("X-3")) return pxX3;
  if (has("X-1")) return pxX1a;
  // PDF/E has a key of its own in the XMP and is asked last, so a PDF/X claim wins when a file
  // carries both.
  if (TpdfMetadata::XmpValue(xmp, "pdfe:ISO_PDFEVersion").find("E-1") != std::string::npos) return pxE1;
  return pxNone;
}

TpdfPreflightOptions TpdfPreflightOptions::Create(TpdfXVersion AVersion) {
  TpdfPreflightOptions o;
  o.Version = AVersion;
  return o;
}

// ---- preflight: the run ---------------------------------------------------------------

namespace {
// Equal findings are found by key instead of a search through the whole list.
std::string IssueKey(const std::string& ACode, int32_t APage, const std::string& AText) {
  // The control character keeps the parts apart; without it code "A1" on page 2 and code "A" on
  // page 12 would both start with "A12".
  return ACode + '\x1f' + std::to_string(APage) + '\x1f' + AText;
}
}  // namespace

TPreflight::TPreflight(TpdfDocument* ADoc, const TpdfPreflightOptions& AOpt) : FDoc(ADoc), FOpt(AOpt) {}
TPreflight::~TPreflight() = default;

// Page -2 stands for the page being checked, and -1 is used for the document as a whole. A finding
// with the same code, page and text raises the count of the first one, whose severity and fixable
// flag stay; texts with differing numbers remain separate findings.
void TPreflight::AddIssue(TpdfPreflightSeverity ASeverity, const std::string& ACode, const std::string& AText,
                          bool AFixable, int32_t APage) {
  if (APage == -2) APage = FPage;
  const std::string key = IssueKey(ACode, APage, AText);
  auto it = FIndex.find(key);
  if (it != FIndex.end()) {
    ++FIssues[it->second].Count;
    return;
  }
  // The current size is the index the new entry is about to get, so this line has to come before
  // push_back.
  FIndex.emplace(key, FIssues.size());
  FIssues.push_back({ASeverity, ACode, APage, 1, AText, AFixable});
}

// The findings are not cleared at the start, so a second run on the same object would add to them;
// PdfPreflight creates a new object for each call.
std::vector<TpdfPreflightIssue> TPreflight::Run(const TpdfPlateRaster& ARaster) {
  CheckDocument();
  const int32_t n = FDoc->PageCount();
  std::vector<TpdfInk> inks;  // the preflight changes nothing, so one list serves every page
  for (int32_t i = 0; i < n; ++i) {
    PdfProgress(i, n);
    CheckPage(i);
    if (ARaster && FOpt.MaxInk > 0) {
      // The collected list holds at least the four process inks, so the test for empty succeeds
      // once per run.
      if (inks.empty()) inks = PdfCollectInks(FDoc);
      const TpdfInkCoverage c = InkCoverageOf(FDoc, i, ARaster, FOpt.InkDpi, FOpt.MaxInk, inks);
      // MaxTotal is a whole percentage, and the half leaves room for rounding: with a limit of 300
      // the finding starts at 301. CheckPage has already set the page it is filed under.
      if (c.MaxTotal > FOpt.MaxInk + 0.5)
        AddIssue(psWarning, "INK.TOTAL",
                 RtlTrFmt("Gesamtfarbauftrag bis %d %% (Grenze %d %%, %s %% der Fläche darüber).",
                        {RoundHalfEven(c.MaxTotal), RoundHalfEven(FOpt.MaxInk),
                         FormatFloat("0.#", c.OverLimit, UserFormatSettings())}),
                 false);
    }
  }
  return FIssues;
}

void TPreflight::CheckDocument() {
  // Set before the first finding, so that everything reported here belongs to the document and not
  // to a page.
  FPage = -1;
  const TpdfXVersion v = FOpt.Version;
  const bool pdfx = PdfXIsPdfX(v);
  const std::string name = PdfXVersionName(v);
  TpdfDict* cat = FDoc->Catalog();
  if (FDoc->IsEncrypted()) AddIssue(pdfx ? psError : psWarning, "DOC.ENCRYPT", RtlTr("Dokument ist verschlüsselt."), true);

  bool anyX = false;
  if (TpdfArray* intents = cat ? FDoc->DictArray(cat, "OutputIntents") : nullptr)
    for (int32_t i = 0; i < intents->Count(); ++i) {
      TpdfDict* oi = FDoc->ResolveDict(intents->Items(i));
      // Output intents for other purposes do not count, so a document that has only those is still
      // reported as having none.
      if (!oi || NameOf(FDoc, oi, "S") != "GTS_PDFX") continue;
      anyX = true;
      if (TpdfStream* prof = FDoc->ResolveStream(oi->Get("DestOutputProfile"))) {
        std::unique_ptr<TpdfIccProfile> icc;
        // A damaged profile becomes a finding; the exception must not end the whole run.
        try {
          icc = TpdfIccProfile::Load(FDoc->StreamData(prof));
        } catch (const std::exception&) {
          icc.reset();  // an undecodable profile stream is an unreadable profile
        }
        // The tests form a chain, so each profile gets at most one finding. Under PDF/X-1a an RGB
        // profile is reported for its colour space, and its class is then not looked at.
        if (!icc)
          AddIssue(psError, "OI.PROFILE", RtlTr("Das Profil der Ausgabebedingung ist nicht lesbar."), true);
        else if (v == pxX1a && icc->ColorSpace() != "CMYK" && icc->ColorSpace() != "GRAY")
          AddIssue(psError, "OI.PROFILE", RtlTr("PDF/X-1a verlangt eine CMYK- oder Graustufen-Ausgabebedingung."), true);
        else if (pdfx && icc->DeviceClass() != "prtr")
          AddIssue(psError, "OI.PROFILE", RtlTr("Das Profil der Ausgabebedingung ist kein Ausgabeprofil (Klasse prtr)."), true);
      } else if (PdfXIsX4Family(v)) {
        AddIssue(psError, "OI.PROFILE", RtlTrFmt("%s verlangt ein eingebettetes Ausgabeprofil.", {name}), true);
      } else if (IsX1aOrX3(v) && TextOf(FDoc, oi, "RegistryName").empty()) {
        AddIssue(psError, "OI.PROFILE", RtlTr("Ausgabebedingung ohne Profil und ohne registrierte Kennung."), true);
      }
      if (TextOf(FDoc, oi, "OutputConditionIdentifier").empty())
        AddIssue(pdfx ? psError : psWarning, "OI.ID", RtlTr("Ausgabebedingung ohne Kennung (OutputConditionIdentifier)."),
                 true);
    }
  if (!anyX) {
    if (pdfx)
      AddIssue(psError, "OI.MISSING", RtlTr("Keine PDF/X-Ausgabebedingung (OutputIntent)."), true);
    else
      AddIssue(psInfo, "OI.MISSING", RtlTr("Keine Ausgabebedingung (Druckprofil) angegeben."), true);
  }
  // PDF/E shares the encryption and output intent checks above and then follows rules of its own.
  if (v == pxE1) {
    CheckPdfE();
    return;
  }
  // From here on the version is one of the PDF/X family, which is why the findings below are
  // errors without a further test.
  if (v == pxNone) return;

  TpdfDict* info = FDoc->InfoDict(false);
  const std::string xmp = TpdfMetadata::XmpOf(FDoc);
  // The older standards carry their marker in the document info, the newer ones in the XMP
  // metadata.
  if (IsX1aOrX3(v)) {
    if (TextOf(FDoc, info, "GTS_PDFXVersion").empty())
      AddIssue(psError, "X.VERSION", RtlTr("Kennzeichnung GTS_PDFXVersion fehlt im Dokumentinfo."), true);
  } else if (PdfXIsX4Family(v)) {
    // Only the beginning has to match, so a longer value such as "PDF/X-4p" passes as PDF/X-4.
    if (!TpdfMetadata::XmpValue(xmp, "pdfxid:GTS_PDFXVersion").starts_with(PdfXIdValue(v)))
      AddIssue(psError, "X.VERSION",
               RtlTrFmt("Kennzeichnung pdfxid:GTS_PDFXVersion (%s) fehlt in den XMP-Metadaten.", {PdfXIdValue(v)}), true);
  }
  // PDF/X-6 rests on PDF 2.0, where the document info has largely given way to XMP, so title,
  // trapping and dates are read there. The other versions are judged by the document info.
  if (v == pxX6) {
    if (TpdfMetadata::XmpValue(xmp, "dc:title").empty())
      AddIssue(psError, "X.TITLE", RtlTr("Dokumenttitel (dc:title) fehlt in den XMP-Metadaten."), true);
    const std::string trapped = TpdfMetadata::XmpValue(xmp, "pdf:Trapped");
    if (trapped != "True" && trapped != "False")
      AddIssue(psError, "X.TRAPPED", RtlTr("Überfüllungsangabe pdf:Trapped muss True oder False sein."), true);
    if (TpdfMetadata::XmpValue(xmp, "xmp:CreateDate").empty() || TpdfMetadata::XmpValue(xmp, "xmp:ModifyDate").empty())
      AddIssue(psError, "X.DATES", RtlTr("Erstellungs- oder Änderungsdatum fehlt in den XMP-Metadaten."), true);
  } else {
    if (!info || TextOf(FDoc, info, "Title").empty()) AddIssue(psError, "X.TITLE", RtlTr("Dokumenttitel fehlt."), true);
    const std::string trapped = NameOf(FDoc, info, "Trapped");
    if (!info || (trapped != "True" && trapped != "False"))
      AddIssue(psError, "X.TRAPPED", RtlTr("Überfüllungsschlüssel (Trapped) muss True oder False sein."), true);
    if (!info || !info->Has("CreationDate") || !info->Has("ModDate"))
      AddIssue(psError, "X.DATES", RtlTr("Erstellungs- oder Änderungsdatum fehlt."), true);
  }
  if (v == pxVT1) {
    if (TpdfMetadata::XmpValue(xmp, "pdfvtid:GTS_PDFVTVersion").empty())
      AddIssue(psError, "VT.VERSION", RtlTr("Kennzeichnung pdfvtid:GTS_PDFVTVersion fehlt in den XMP-Metadaten."), true);
    if (cat && FDoc->DictDict(cat, "DPartRoot")) {
      const int32_t n = FDoc->PageCount();
      // Stops at the first page without a part, so a long document gets one finding instead of one
      // per page. The page number in the text counts from 1.
      for (int32_t i = 0; i < n; ++i)
        if (!FDoc->GetPage(i)->Dict()->Has("DPart")) {
          AddIssue(psError, "VT.DPART", RtlTrFmt("Seite %d gehört zu keinem Dokumentteil (DPart).", {i + 1}), true);
          break;
        }
    } else {
      AddIssue(psError, "VT.DPART", RtlTr("PDF/VT verlangt eine Dokumentteil-Struktur (DPartRoot)."), true);
    }
  }
  // Compared in tenths: 1.4 is 14, 1.6 is 16, and PDF/X-6 needs at least 20. An unreadable version
  // counts as 14, so it fails only for PDF/X-6.
  const int32_t ver = PdfVersionNumber(FDoc->Version());
  if (IsX1aOrX3(v) && ver > 14)
    AddIssue(psError, "X.PDFVERSION", RtlTrFmt("PDF-Version %s; %s erlaubt höchstens 1.4.", {FDoc->Version(), name}),
             true);
  else if ((v == pxX4 || v == pxVT1) && ver > 16)
    AddIssue(psError, "X.PDFVERSION", RtlTrFmt("PDF-Version %s; %s erlaubt höchstens 1.6.", {FDoc->Version(), name}),
             true);
  else if (v == pxX6 && ver <= 19)
    AddIssue(psError, "X.PDFVERSION", RtlTrFmt("PDF-Version %s; PDF/X-6 verlangt PDF 2.0.", {FDoc->Version()}), true);
  if (IsX1aOrX3(v) && cat && cat->Has("OCProperties"))
    AddIssue(psError, "X.OC", RtlTrFmt("Ebenen (optionale Inhalte) sind in %s nicht erlaubt.", {name}), true);
  if (TpdfDict* form = cat ? FDoc->DictDict(cat, "AcroForm") : nullptr)
    if (TpdfArray* fields = FDoc->DictArray(form, "Fields"); fields && fields->Count() > 0)
      AddIssue(psWarning, "X.FORMS", RtlTr("Formularfelder werden im Druck fixiert."), true);
  if (TpdfDict* names = cat ? FDoc->DictDict(cat, "Names") : nullptr)
    if (FDoc->DictDict(names, "JavaScript"))
      AddIssue(psError, "X.JS", RtlTr("JavaScript ist in PDF/X nicht erlaubt."), true);
}

// Called from CheckDocument, so its findings are filed under the document. The version marker only
// has to contain "E-1".
void TPreflight::CheckPdfE() {
  TpdfDict* cat = FDoc->Catalog();
  const std::string xmp = TpdfMetadata::XmpOf(FDoc);
  if (xmp.empty()) AddIssue(psError, "E.XMP", RtlTr("PDF/E verlangt XMP-Metadaten."), true);
  if (TpdfMetadata::XmpValue(xmp, "pdfe:ISO_PDFEVersion").find("E-1") == std::string::npos)
    AddIssue(psError, "E.VERSION", RtlTr("Kennzeichnung pdfe:ISO_PDFEVersion (PDF/E-1) fehlt in den XMP-Metadaten."), true);
  if (PdfVersionNumber(FDoc->Version()) > 16)
    AddIssue(psError, "E.PDFVERSION", RtlTrFmt("PDF-Version %s; PDF/E-1 erlaubt höchstens 1.6.", {FDoc->Version()}),
             true);
  TpdfDict* info = FDoc->InfoDict(false);
  if (!info || TextOf(FDoc, info, "Title").empty()) AddIssue(psWarning, "E.TITLE", RtlTr("Dokumenttitel fehlt."), true);
  TpdfDict* names = cat ? FDoc->DictDict(cat, "Names") : nullptr;
  if (names && FDoc->DictDict(names, "JavaScript"))
    AddIssue(psError, "E.JS", RtlTr("JavaScript ist in PDF/E-1 nicht erlaubt."), true);
  if (names && FDoc->DictDict(names, "EmbeddedFiles"))
    AddIssue(psInfo, "E.FILES", RtlTr("Dokument enthält eingebettete Dateien."), false);
}

void TPreflight::CheckPage(int32_t APageIndex) {
  // Comes before all checks of the page, since nested content, fonts and images report under FPage
  // too.
  FPage = APageIndex;
  const TpdfXVersion v = FOpt.Version;
  const bool pdfx = PdfXIsPdfX(v);
  TpdfPage* page = FDoc->GetPage(APageIndex);
  const TpdfRect media = page->MediaBox();
  const TpdfRect crop = page->CropBox();
  TpdfObject* trimObj = page->InheritedValue("TrimBox");
  TpdfObject* artObj = page->InheritedValue("ArtBox");
  TpdfObject* bleedObj = page->InheritedValue("BleedBox");
  // A missing trim or bleed box is replaced by the crop box. The tests below therefore also ask
  // whether the entry exists, so that the substitute is not judged in its place.
  const TpdfRect trim = TpdfRect::FromArray(PdfCast<TpdfArray>(trimObj), crop);
  const TpdfRect bleed = TpdfRect::FromArray(PdfCast<TpdfArray>(bleedObj), crop);
  // PDF/X wants exactly one of TrimBox and ArtBox: none is an error, and so are both together.
  if (pdfx) {
    if (!trimObj && !artObj) AddIssue(psError, "BOX.TRIM", RtlTr("Endformatrahmen (TrimBox) fehlt."), true);
    if (trimObj && artObj) AddIssue(psError, "BOX.TRIMART", RtlTr("TrimBox und ArtBox dürfen nicht beide vorhanden sein."), true);
  } else if (!trimObj) {
    AddIssue(psInfo, "BOX.TRIM", RtlTr("Kein Endformatrahmen (TrimBox); es gilt der Seitenrahmen."), true);
  }
  // Allows 0.01 points for rounded coordinates: an edge at 595.28 still counts as inside one at
  // 595.276.
  auto outside = [](const TpdfRect& inner, const TpdfRect& outer) {
    return inner.Left < outer.Left - 0.01 || inner.Bottom < outer.Bottom - 0.01 || inner.Right > outer.Right + 0.01 ||
           inner.Top > outer.Top + 0.01;
  };
  if (trimObj && outside(trim, media))
    AddIssue(psError, "BOX.MEDIA", RtlTr("Endformat liegt außerhalb des Medienrahmens."), true);
  if (trimObj && bleedObj && outside(trim, bleed))
    AddIssue(psError, "BOX.BLEED", RtlTr("Endformat liegt außerhalb des Anschnittrahmens."), true);
  if (!bleedObj && !pdfx) AddIssue(psInfo, "BOX.NOBLEED", RtlTr("Kein Anschnitt (BleedBox) angegeben."), true);
  CheckGroup(FDoc->ResolveDict(page->Dict()->Get("Group")));
  if (TpdfArray* annots = FDoc->ResolveArray(page->Dict()->Get("Annots")))
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(i));
      if (!a) continue;
      const std::string sub = NameOf(FDoc, a, "Subtype");
      // Printer marks and trap networks belong to print production, and popups and links are not
      // counted as page content either.
      if (sub == "PrinterMark" || sub == "TrapNet" || sub == "Popup" || sub == "Link") continue;
      // Only the part inside the trim area matters. An annotation that lies wholly in the margin,
      // or merely touches the trim edge, leaves a width or height of 0 and passes.
      const TpdfRect r = TpdfRect::FromArray(FDoc->ResolveArray(a->Get("Rect")), TpdfRect{}).Intersect(trim);
      if (r.Width() > 0 && r.Height() > 0) {
        if (pdfx)
          AddIssue(psError, "ANNOT", RtlTr("Kommentare oder Formularfelder im Endformat sind in PDF/X nicht erlaubt."), true);
        else
          AddIssue(psWarning, "ANNOT", RtlTr("Kommentare oder Formularfelder im Endformat (werden ggf. nicht gedruckt)."),
                   true);
      }
    }
  // Covers the reading of the page's content; errors while walking it are already caught in
  // CheckContent. Either way the run goes on with the next page.
  try {
    const TBytes data = page->ContentData();
    // Starting from the identity matrix, lengths are in default page units, which the line width
    // and resolution checks take as points.
    CheckContent(data, page->Resources(), TpdfMatrix::Identity(), 0);
  } catch (const std::exception& e) {
    AddIssue(psWarning, "CONTENT", RtlTrFmt("Seiteninhalt nicht lesbar: %s", {e.what()}), false);
  }
}

// One content stream of the preflight: its matrix and line width with their saves are its own;
// forms and tiling patterns are checked as content of their own, one level deeper.
class TPreflightContent : public TpdfContentProcessor {
 public:
  TPreflightContent(TPreflight& APreflight, TpdfDict* AResources, const TpdfMatrix& ACtm, int32_t ADepth)
      : P(APreflight),
        FDoc(APreflight.FDoc),
        FRes(AResources),
        FCtm(ACtm),
        FDepth(ADepth),
        FPdfX(PdfXIsPdfX(APreflight.FOpt.Version)),
        FWalk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}
  // The walker parses the data and calls the overrides below for each operator, so all checks
  // happen during this call.
  void Run(const TBytes& AData) { FWalk.Walk(AData, FRes); }

  // Matrix and line width are saved as a pair, since the q and Q operators restore both at once.
  bool Save() override {
    FStack.emplace_back(FCtm, FLineWidth);
    return true;
  }
  // Takes back what the matching Save pushed; the stack must hold such an entry.
  void Restore() override {
    FCtm = FStack.back().first;
    FLineWidth = FStack.back().second;
    FStack.pop_back();
  }
  void Unclosed(int64_t) override {}
  void State(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& p = FWalk.Parser();
    const size_t n = p.Operands().size();
    if (op == TpdfOp::cm && n >= 6) {
      const TpdfMatrix m = TpdfMatrix::Create(p.Number(0, 0), p.Number(1, 0), p.Number(2, 0), p.Number(3, 0),
                                              p.Number(4, 0), p.Number(5, 0));
      // The new matrix comes first, because cm applies before what is already in force. A scale of
      // 0.5 inside a scale of 200 gives 100; with offsets, the reverse order would place content
      // wrongly.
      FCtm = m.Multiply(FCtm);
    } else if (op == TpdfOp::w && n >= 1) {
      FLineWidth = p.Number(0, 1);
    } else if (op == TpdfOp::gs && n >= 1) {
      P.CheckExtGState(FDoc->ResolveDict(ResourceEntry(FDoc, FRes, "ExtGState", p.Name(0))), p.Name(0));
    }
  }
  void Paint(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& p = FWalk.Parser();
    if (op == TpdfOp::S || op == TpdfOp::s || op == TpdfOp::B || op == TpdfOp::b || op == TpdfOp::BStar ||
        op == TpdfOp::bStar) {
      const TpdfMatrix& ctm = FCtm;
      // Mean scale of the matrix, taken from the area factor, so rotation does not matter. At a
      // scale of 0.5 the determinant is 0.25 and its root 0.5, so a width of 0.4 prints at 0.2
      // points. A width of 0 falls below every positive limit.
      const double h = std::sqrt(std::abs(ctm.A * ctm.D - ctm.B * ctm.C));
      // The text names the limit, not the width found, so all hairlines of a page merge into one
      // finding with a count.
      if (P.FOpt.MinLineWidth > 0 && P.FOpt.MinLineWidth > FLineWidth * h)
        P.AddIssue(psWarning, "LINE.HAIR", RtlTrFmt("Haarlinie (dünner als %s pt).", {PdfFormatNum(P.FOpt.MinLineWidth)}), false);
    } else if (op == TpdfOp::sh && !p.Operands().empty()) {
      TpdfObject* sh = ResourceEntry(FDoc, FRes, "Shading", p.Name(0));
      TpdfDict* d = PdfCast<TpdfDict>(sh);
      // Mesh shadings are streams; their entries stand in the stream's dictionary.
      if (auto* s = PdfCast<TpdfStream>(sh)) d = s->Dict();
      P.CheckShading(d, FRes);
    }
  }
  void Colour(TpdfOp op) override;
  void Text(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& p = FWalk.Parser();
    // Fonts are checked when the content selects them, so an unused font in the resources causes
    // no finding.
    if (op == TpdfOp::Tf && !p.Operands().empty())
      P.CheckFont(FDoc->ResolveDict(ResourceEntry(FDoc, FRes, "Font", p.Name(0))));
  }
  // An inline image may use abbreviated keys, which CheckImage reads alongside the full names.
  void InlineImage(TpdfStream* AImage) override {
    if (AImage) P.CheckImage(AImage->Dict(), FCtm, FRes);
  }
  void Other(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    if (op == TpdfOp::PS && FPdfX)
      P.AddIssue(psError, "PS", RtlTr("PostScript-Operatoren sind in PDF/X nicht erlaubt."), true);
  }
  void XObject(const std::string& AName) override;

 private:
  TPreflight& P;
  TpdfDocument* FDoc;
  TpdfDict* FRes;
  TpdfMatrix FCtm;
  double FLineWidth = 1.0;
  std::vector<std::pair<TpdfMatrix, double>> FStack;
  int32_t FDepth;
  bool FPdfX;
  // Declared last so that it is built last: it receives a reference to this object, whose other
  // fields are then already set up.
  TpdfContentWalker FWalk;
};

// The operators for device grey and CMYK need no branch, because CheckColors has no rule against
// those classes.
void TPreflightContent::Colour(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  const TpdfContentParser& p = FWalk.Parser();
  const auto& ops = p.Operands();
  const size_t n = ops.size();
  if (op == TpdfOp::rg || op == TpdfOp::RG) {
    P.CheckColors(ccRgb, "Text/Grafik");
  } else if ((op == TpdfOp::cs || op == TpdfOp::CS) && n >= 1) {
    // The operand is either a device name or a key into the resources' ColorSpace category, hence
    // the resources are passed along.
    P.CheckColorSpace(ops[0].get(), FRes, "Text/Grafik");
  } else if ((op == TpdfOp::scn || op == TpdfOp::SCN) && n >= 1 && PdfCast<TpdfName>(ops[n - 1].get())) {
    const std::string pname = PdfCast<TpdfName>(ops[n - 1].get())->Value();
    TpdfObject* pat = ResourceEntry(FDoc, FRes, "Pattern", pname);
    if (auto* s = PdfCast<TpdfStream>(pat)) {
      // A tiling pattern is content with resources of its own. The raised depth is what ends a
      // pattern that uses itself.
      P.CheckContent(FDoc->StreamData(s), FDoc->DictDict(s->Dict(), "Resources"), FCtm, FDepth + 1);
    } else if (auto* d = PdfCast<TpdfDict>(pat)) {
      TpdfObject* sh = FDoc->Resolve(d->Get("Shading"));
      TpdfDict* shd = PdfCast<TpdfDict>(sh);
      if (auto* s = PdfCast<TpdfStream>(sh)) shd = s->Dict();
      P.CheckShading(shd, FRes);
      // A shading pattern can bring its own graphics state, so transparency may enter here without
      // a gs operator.
      P.CheckExtGState(FDoc->DictDict(d, "ExtGState"), "");
    }
  }
}

void TPreflightContent::XObject(const std::string& AName) {
  if (FWalk.Parser().Operands().empty()) return;
  TpdfStream* xo = FDoc->ResolveStream(ResourceEntry(FDoc, FRes, "XObject", AName));
  if (!xo) return;
  const std::string sub = NameOf(FDoc, xo->Dict(), "Subtype");
  if (sub == "Image") {
    // Images are judged by their dictionary and the current matrix; the pixel data is not decoded.
    P.CheckImage(xo->Dict(), FCtm, FRes);
  } else if (sub == "PS") {
    if (FPdfX) P.AddIssue(psError, "PS", RtlTr("PostScript-XObjekte sind in PDF/X nicht erlaubt."), true);
  } else if (sub == "Form") {
    P.CheckGroup(FDoc->DictDict(xo->Dict(), "Group"));
    const TpdfMatrix fm = TpdfMatrix::FromArray(FDoc->DictArray(xo->Dict(), "Matrix"));
    // A form without its own resources uses those of the content that draws it, as old PDF files
    // do.
    TpdfDict* res = xo->Dict()->Has("Resources") ? FDoc->DictDict(xo->Dict(), "Resources") : FRes;
    // The form's matrix applies before the current one, so image resolution and line widths inside
    // it are measured at their final size on the page.
    P.CheckContent(FDoc->StreamData(xo), res, fm.Multiply(FCtm), FDepth + 1);
  }
}

// Checks one content stream with a processor of its own, so its matrix and stack do not touch
// those of the caller. Beyond the depth limit the stream is skipped without a finding. A form
// drawn twice is walked twice, which raises the counts.
void TPreflight::CheckContent(const TBytes& AData, TpdfDict* AResources, const TpdfMatrix& ACtm, int32_t ADepth) {
  if (ADepth > TpdfContentLimits::kPreflightContentDepth) return;
  // An error while walking this stream ends this stream alone: the findings made so far stay, and
  // the content around it continues.
  try {
    TPreflightContent content(*this, AResources, ACtm, ADepth);
    content.Run(AData);
  } catch (const std::exception& e) {
    AddIssue(psWarning, "CONTENT", RtlTrFmt("Inhalt nicht vollständig lesbar: %s", {e.what()}), false);
  }
}

// Collects all signs of transparency into one flag, so a state with both a soft mask and reduced
// opacity gives one finding. Missing opacity values count as 1, thus opaque.
void TPreflight::CheckExtGState(TpdfDict* AGS, const std::string& /*AName*/) {
  if (!AGS) return;
  const TpdfXVersion v = FOpt.Version;
  bool transparent = false;
  if (TpdfObject* sm = FDoc->Resolve(AGS->Get("SMask"))) {
    auto* n = PdfCast<TpdfName>(sm);
    if (!n || n->Value() != "None") transparent = true;
  }
  if (FDoc->ResolveNumber(AGS->Get("CA"), 1) < 1 || FDoc->ResolveNumber(AGS->Get("ca"), 1) < 1) transparent = true;
  TpdfObject* bm = FDoc->Resolve(AGS->Get("BM"));
  // A blend mode may be given as a list in order of preference; the first entry is taken.
  if (auto* a = PdfCast<TpdfArray>(bm)) bm = a->Count() > 0 ? FDoc->Resolve(a->Items(0)) : nullptr;
  if (auto* n = PdfCast<TpdfName>(bm); n && n->Value() != "Normal" && n->Value() != "Compatible") transparent = true;
  if (transparent) {
    // The two older standards forbid transparency; elsewhere it is reported for information only.
    if (IsX1aOrX3(v))
      AddIssue(psError, "TRANSP",
               RtlTrFmt("Transparenz (Deckkraft, Füllmethode oder weiche Maske) ist in %s nicht erlaubt.", {PdfXVersionName(v)}),
               true);
    else
      AddIssue(psInfo, "TRANSP", RtlTr("Seite enthält Transparenz."), false);
  }
  // Default and Identity leave the tones as they are. If both keys hold other functions, the equal
  // texts merge into one finding with a count of 2.
  for (const char* key : {"TR", "TR2"}) {
    TpdfObject* tr = FDoc->Resolve(AGS->Get(key));
    if (!tr) continue;
    auto* n = PdfCast<TpdfName>(tr);
    if (n && (n->Value() == "Default" || n->Value() == "Identity")) continue;
    if (PdfXIsPdfX(v))
      AddIssue(psError, "GS.TR", RtlTr("Transferfunktionen sind in PDF/X nicht erlaubt."), true);
    else
      AddIssue(psWarning, "GS.TR", RtlTr("Transferfunktion im Grafikzustand."), true);
  }
  if (PdfXIsPdfX(v) && AGS->Has("HTP"))
    AddIssue(psError, "GS.HTP", RtlTr("Rasterweiten-Phase (HTP) ist in PDF/X nicht erlaubt."), true);
}

void TPreflight::CheckFont(TpdfDict* AFont) {
  // Each font dictionary is checked once per run, so a missing font is reported for the first page
  // that selects it and not for later ones.
  if (!AFont || !FFontDone.insert(AFont).second) return;
  const std::string sub = NameOf(FDoc, AFont, "Subtype");
  // The glyphs of a Type3 font are drawn by content streams within the font, so there is no font
  // file to embed.
  if (sub == "Type3") return;
  // A subset prefix such as "ABCDEF+" is dropped, so several subsets of one font on a page give
  // the same text and merge.
  const std::string name = PdfStripSubsetPrefix(NameOf(FDoc, AFont, "BaseFont"));
  TpdfDict* desc = nullptr;
  // A composite font has no descriptor itself; it stands in its descendant font, the first element
  // of the array.
  if (sub == "Type0") {
    TpdfArray* desc0 = FDoc->DictArray(AFont, "DescendantFonts");
    TpdfDict* cid = desc0 && desc0->Count() > 0 ? FDoc->ResolveDict(desc0->Items(0)) : nullptr;
    desc = cid ? FDoc->DictDict(cid, "FontDescriptor") : nullptr;
  } else {
    desc = FDoc->DictDict(AFont, "FontDescriptor");
  }
  // Any of the three keys means an embedded font program. A font without a descriptor, such as one
  // of the standard fonts, counts as not embedded.
  if (desc && (desc->Has("FontFile") || desc->Has("FontFile2") || desc->Has("FontFile3"))) return;
  AddIssue(FOpt.Version == pxNone ? psWarning : psError, "FONT.EMBED",
           RtlTrFmt("Schrift „%s“ ist nicht eingebettet.", {name}), true);
}

void TPreflight::CheckGroup(TpdfDict* AGroup) {
  if (!AGroup || NameOf(FDoc, AGroup, "S") != "Transparency") return;
  if (IsX1aOrX3(FOpt.Version))
    AddIssue(psError, "TRANSP.GROUP",
             RtlTrFmt("Transparenzgruppen sind in %s nicht erlaubt.", {PdfXVersionName(FOpt.Version)}), true);
  // The group's blending space is checked for every version, since even where transparency is
  // allowed it can be device-dependent RGB.
  if (AGroup->Has("CS")) CheckColorSpace(AGroup->Get("CS"), nullptr, "Transparenzgruppe");
}

void TPreflight::CheckShading(TpdfDict* AShading, TpdfDict* AResources) {
  if (AShading) CheckColorSpace(AShading->Get("ColorSpace"), AResources, "Verlauf");
}

// Serves image XObjects and inline images alike, which is why most entries are read under both the
// long and the short key.
void TPreflight::CheckImage(TpdfDict* AImage, const TpdfMatrix& ACtm, TpdfDict* AResources) {
  if (!AImage) return;
  const TpdfXVersion v = FOpt.Version;
  const std::string name = PdfXVersionName(v);
  auto dim = [&](const char* AKey, const char* AShort) {
    // Clamped before rounding so that an absurd number still fits the integer. A result of 0
    // counts as missing and leads to the short key.
    int64_t d = RoundHalfEven(std::clamp(FDoc->ResolveNumber(AImage->Get(AKey), 0), -1e9, 1e9));
    if (d == 0) d = RoundHalfEven(std::clamp(FDoc->ResolveNumber(AImage->Get(AShort), 0), -1e9, 1e9));
    return d;
  };
  const int64_t w = dim("Width", "W");
  const int64_t h = dim("Height", "H");
  TpdfObject* im = FDoc->Resolve(AImage->Has("ImageMask") ? AImage->Get("ImageMask") : AImage->Get("IM"));
  const bool mask = PdfCast<TpdfBool>(im) && PdfCast<TpdfBool>(im)->Value();
  double bits = FDoc->ResolveNumber(AImage->Get("BitsPerComponent"), 8);
  if (AImage->Has("BPC")) bits = FDoc->ResolveNumber(AImage->Get("BPC"), bits);
  std::string filter;
  TpdfObject* f = FDoc->Resolve(AImage->Get("Filter"));
  if (auto* n = PdfCast<TpdfName>(f)) {
    filter = n->Value();
  } else if (auto* a = PdfCast<TpdfArray>(f)) {
    // The names are joined into one text, so the search below finds a filter at any place in the
    // chain.
    for (int32_t i = 0; i < a->Count(); ++i) filter += " " + FDoc->ResolveName(a->Items(i), "");
  }
  if (IsX1aOrX3(v) && filter.find("JPXDecode") != std::string::npos)
    AddIssue(psError, "IMG.JPX", RtlTrFmt("JPEG-2000-Bilder sind in %s nicht erlaubt.", {name}), false);
  if (IsX1aOrX3(v) && bits == 16) AddIssue(psError, "IMG.16BIT", RtlTrFmt("16-Bit-Bilder sind in %s nicht erlaubt.", {name}), true);
  if (v != pxNone && (AImage->Has("OPI") || AImage->Has("Alternates")))
    AddIssue(psError, "IMG.OPI", RtlTrFmt("OPI-Verweise und Bildalternativen sind in %s nicht erlaubt.", {name}), true);
  // An image mask is painted in the current colour and has no colour space of its own.
  if (!mask) CheckColorSpace(AImage->Has("ColorSpace") ? AImage->Get("ColorSpace") : AImage->Get("CS"), AResources, "Bild");
  if (IsX1aOrX3(v) && FDoc->ResolveStream(AImage->Get("SMask")))
    AddIssue(psError, "TRANSP.SMASK", RtlTrFmt("Bilder mit weicher Maske (Transparenz) sind in %s nicht erlaubt.", {name}),
             true);
  // An image fills the unit square, so the lengths of the two matrix rows are its printed width
  // and height in points, even when rotated.
  const double sx = std::sqrt(ACtm.A * ACtm.A + ACtm.B * ACtm.B);
  const double sy = std::sqrt(ACtm.C * ACtm.C + ACtm.D * ACtm.D);
  // Images drawn no larger than one point in a direction are left out; their resolution would be
  // huge and say nothing.
  if (w > 0 && h > 0 && sx > 1 && sy > 1) {
    // The poorer direction decides. An image 300 pixels wide, drawn 144 points wide, has 300 * 72
    // / 144 = 150 dpi.
    const double dpi = std::min(static_cast<double>(w) * 72 / sx, static_cast<double>(h) * 72 / sy);
    // One-bit images and masks have hard edges and are measured against a limit of their own.
    if (bits == 1 || mask) {
      if (FOpt.MinBitmapDpi > 0 && dpi < FOpt.MinBitmapDpi)
        AddIssue(psWarning, "IMG.DPI",
                 RtlTrFmt("Strichbild mit nur %d dpi (empfohlen ab %d dpi).",
                        {RoundHalfEven(dpi), RoundHalfEven(FOpt.MinBitmapDpi)}),
                 false);
    } else if (FOpt.MinImageDpi > 0 && dpi < FOpt.MinImageDpi) {
      AddIssue(psWarning, "IMG.DPI",
               RtlTrFmt("Bild mit nur %d dpi (empfohlen ab %d dpi).", {RoundHalfEven(dpi), RoundHalfEven(FOpt.MinImageDpi)}),
               false);
    }
  }
}

void TPreflight::CheckColorSpace(TpdfObject* ASpace, TpdfDict* AResources, const std::string& AWhere) {
  CheckColors(PdfColorClass(FDoc, ASpace, AResources, 0), AWhere);
}

// Applies the version's rules to every flag, so one space can lead to several findings. AWhere is
// part of the text, so images and text on the same page are reported separately.
void TPreflight::CheckColors(TpdfColorClasses AClasses, const std::string& AWhere) {
  const TpdfXVersion v = FOpt.Version;
  if (AClasses & ccRgb) {
    if (PdfXIsPdfX(v))
      AddIssue(psError, "COLOR.RGB",
               RtlTrFmt("%s: geräteabhängiges RGB (DeviceRGB) ist in %s nicht erlaubt.", {AWhere, PdfXVersionName(v)}), true);
    else
      AddIssue(psWarning, "COLOR.RGB", RtlTrFmt("%s: RGB-Farben (werden beim Druck umgerechnet).", {AWhere}), true);
  }
  if (AClasses & (ccCalRgb | ccLab | ccIccRgb)) {
    // PDF/X-1a forbids calibrated colours, while the other PDF/X versions accept them without a
    // finding; outside PDF/X they are mentioned for information.
    if (v == pxX1a)
      AddIssue(psError, "COLOR.CAL",
               RtlTrFmt("%s: RGB-/Lab-Farben sind in PDF/X-1a nicht erlaubt (nur CMYK, Grau, Sonderfarben).", {AWhere}), true);
    else if (v == pxNone || v == pxE1)
      AddIssue(psInfo, "COLOR.CAL", RtlTrFmt("%s: kalibrierte RGB-/Lab-Farben (Umrechnung über die Ausgabebedingung).", {AWhere}),
               true);
  }
  if ((AClasses & (ccIccCmyk | ccIccGray)) && v == pxX1a)
    AddIssue(psError, "COLOR.ICC", RtlTrFmt("%s: ICC-basierte Farbräume sind in PDF/X-1a nicht erlaubt.", {AWhere}), true);
}

std::vector<TpdfPreflightIssue> PdfPreflight(TpdfDocument* Doc, const TpdfPreflightOptions& Options,
                                             const TpdfPlateRaster& Raster) {
  TPreflight p(Doc, Options);
  return p.Run(Raster);
}

// ---- print boxes and printer marks ----------------------------------------------------

std::function<TDateTime()> PdfPrinterMarksClock = [] { return NowLocal(); };

namespace {

// Each element is resolved on its own, since the numbers in the array may be references. A missing
// or incomplete TrimBox gives the crop box.
TpdfRect TrimRect(TpdfPage* APage) {
  auto* a = PdfCast<TpdfArray>(APage->InheritedValue("TrimBox"));
  if (a && a->Count() >= 4) {
    TpdfDocument* d = APage->Document();
    return TpdfRect::Create(d->ResolveNumber(a->Items(0), 0), d->ResolveNumber(a->Items(1), 0),
                            d->ResolveNumber(a->Items(2), 0), d->ResolveNumber(a->Items(3), 0));
  }
  return APage->CropBox();
}

}  // namespace

// Fixes the trim box on the page itself, so a page that had none gets its crop box as trim. The
// bleed grows from there on all sides but is cut off at the media box; 0 or less removes the
// page's bleed box.
void PdfSetPrintBoxes(TpdfDocument* Document, const std::vector<int32_t>& Pages, double BleedMm) {
  for (int32_t i : PdfPageSelection(Document, Pages)) {
    TpdfPage* page = Document->GetPage(i);
    const TpdfRect trim = TrimRect(page);
    page->Dict()->Put("TrimBox", trim.ToArray());
    if (BleedMm > 0)
      page->Dict()->Put("BleedBox", trim.Inflate(BleedMm * kMm).Intersect(page->MediaBox()).ToArray());
    else
      page->Dict()->Remove("BleedBox");
  }
}

void PdfAddPrinterMarks(TpdfDocument* Document, const TpdfPrinterMarks& Marks, const std::vector<int32_t>& Pages) {
  TpdfWriterFonts fonts;
  // One font serves all pages.
  TpdfWriterFont* font = fonts.System("Helvetica", false, false);
  const std::vector<int32_t> pages = PdfPageSelection(Document, Pages);
  for (int32_t index : pages) {
    TpdfPage* page = Document->GetPage(index);
    // Must be read before the boxes change: without a TrimBox this is the crop box, which is
    // enlarged below and would then give a far too large trim.
    const TpdfRect trim = TrimRect(page);
    const double bleed = std::max(Marks.BleedMm, 0.0) * kMm;
    // The marks start outside the bleed even if a smaller offset was asked for: with 3 mm of bleed
    // and an offset of 2 mm they start at 3 mm.
    const double offset = std::max(Marks.OffsetMm * kMm, bleed);
    // The bar is 19 patches long: eight colours, one gap and ten greys. A patch is 5 mm wide at
    // most; a trim width of 57 mm reduces it to 3 mm, so the bar never runs past the trim.
    const double patch = std::min(5 * kMm, trim.Width() / 19);
    const double markEnd = offset + 10 * kMm;
    // Room around the trim for whatever is drawn. With an offset of 3 mm the crop marks end at 13
    // mm and the margin is 15 mm; colour bars with patches of 5 mm raise it to 21 mm.
    double margin = markEnd + 2 * kMm;
    if (Marks.ColorBars) margin = std::max(margin, markEnd + 1 * kMm + patch + 2 * kMm);
    if (Marks.PageInfo) margin = std::max(margin, markEnd + 1 * kMm + 10);
    // Joined with the old media box, so a page that already has a wider margin does not lose it.
    const TpdfRect media = trim.Inflate(margin).Union(page->MediaBox());
    TpdfDict* d = page->Dict();
    d->Put("MediaBox", media.ToArray());
    d->Put("CropBox", media.ToArray());
    d->Put("TrimBox", trim.ToArray());
    // No cut at the media box is needed, because the margin is larger than the offset, which is at
    // least the bleed.
    if (bleed > 0) d->Put("BleedBox", trim.Inflate(bleed).ToArray());

    TpdfCanvas c(&fonts, page);
    c.SaveState();
    // Full tint in all four process inks makes the marks appear on every process plate, which
    // aligning the plates depends on.
    c.SetStrokeCMYK(1, 1, 1, 1);
    c.SetFillCMYK(1, 1, 1, 1);
    c.SetLineWidth(0.25);
    // Two lines per corner, pointing away from the box, from ADist to ADist + ALen.
    auto cornerMarks = [&](const TpdfRect& ABox, double ADist, double ALen) {
      const double xs[2] = {ABox.Left, ABox.Right};
      const double ys[2] = {ABox.Bottom, ABox.Top};
      for (int yi = 0; yi < 2; ++yi)
        for (int xi = 0; xi < 2; ++xi) {
          const double x = xs[xi], y = ys[yi];
          // The signs point away from the box at each corner: left and bottom are negative, right
          // and top positive.
          const double dx = xi == 0 ? -1 : 1, dy = yi == 0 ? -1 : 1;
          c.Line(x + dx * ADist, y, x + dx * (ADist + ALen), y);
          c.Line(x, y + dy * ADist, x, y + dy * (ADist + ALen));
        }
    };
    if (Marks.CropMarks) cornerMarks(trim, offset, 10 * kMm);
    // Measured from the trim, these lines start one point after the offset, since the bleed is
    // subtracted again. At 5 mm long they are half as long as the crop marks and end before them.
    if (Marks.BleedMarks && bleed > 0) cornerMarks(trim.Inflate(bleed), offset - bleed + 1, 5 * kMm);
    if (Marks.RegistrationMarks) {
      // Radius of the outer circle. The centres lie 1.6 radii beyond the offset and the cross
      // reaches 1.4 radii, so a mark spans from 0.5 mm to 7.5 mm past the offset and stays within
      // the 10 mm of the crop marks.
      const double s = 2.5 * kMm;
      const double cx = (trim.Left + trim.Right) / 2, cy = (trim.Bottom + trim.Top) / 2;
      const TpdfPoint centres[4] = {{cx, trim.Top + offset + 1.6 * s},
                                    {cx, trim.Bottom - offset - 1.6 * s},
                                    {trim.Left - offset - 1.6 * s, cy},
                                    {trim.Right + offset + 1.6 * s, cy}};
      for (const TpdfPoint& p : centres) {
        c.Ellipse(TpdfRect::Create(p.X - s, p.Y - s, p.X + s, p.Y + s), false, true);
        c.Ellipse(TpdfRect::Create(p.X - s / 2, p.Y - s / 2, p.X + s / 2, p.Y + s / 2), false, true);
        c.Line(p.X - 1.4 * s, p.Y, p.X + 1.4 * s, p.Y);
        c.Line(p.X, p.Y - 1.4 * s, p.X, p.Y + 1.4 * s);
      }
    }
    if (Marks.ColorBars) {
      static const double kBars[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                         {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}};
      // One millimetre above the end of the crop marks, so the bar does not touch them.
      const double y = trim.Top + markEnd + 1 * kMm;
      double x = trim.Left;
      for (const auto& b : kBars) {
        c.SetFillCMYK(b[0], b[1], b[2], b[3]);
        c.Rectangle(TpdfRect::Create(x, y, x + patch, y + patch), true, false);
        x += patch;
      }
      // Leaves one patch empty between colours and greys, the ninth of the 19 allowed for in the
      // patch width.
      x += patch;
      // Black in steps of ten percent, from 10 to 100.
      for (int t = 1; t <= 10; ++t) {
        c.SetFillCMYK(0, 0, 0, t / 10.0);
        c.Rectangle(TpdfRect::Create(x, y, x + patch, y + patch), true, false);
        x += patch;
      }
    }
    if (Marks.PageInfo) {
      std::string text = Marks.Info;
      if (!text.empty()) text += "   ";
      // The page number counts from 1. In this format "nn" stands for minutes, since "mm" is the
      // month. The time comes from a replaceable clock, which allows a fixed time to be set.
      text += Format("%d   %s", {index + 1, FormatDateTime("yyyy-mm-dd hh:nn", PdfPrinterMarksClock())});
      // Sets black alone, because the fill colour is otherwise still that of the marks or of the
      // last patch.
      c.SetFillCMYK(0, 0, 0, 1);
      c.SetFont(font, 7);
      // The baseline lies 7 points below the space after the marks. The margin reserves 10 points
      // there, which leaves 3 for descenders.
      c.Text(trim.Left, trim.Bottom - markEnd - 1 * kMm - 7, text);
    }
    c.RestoreState();
    c.Finish();
  }
  // Comes after the last page, since the canvases of all pages draw with these shared fonts.
  fonts.Finish();
}
