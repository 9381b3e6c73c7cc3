// Transparency flattening: transparent regions (or the whole page) become CMYK rasters from
// the plate raster callback, so the page needs no transparency any more.
#include <cmath>
#include <limits>
#include <set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Margin in user space units around the box of each removed graphic, so that edge pixels reaching
// slightly past the computed outline still land inside the image that replaces it.
constexpr double kRegionGrow = 1.5;
// Reach used when looking for neighbouring regions. It comes on top of kRegionGrow, so two
// graphics less than 1.5 + 1.5 + 2 = 5 units apart end up in one image.
constexpr double kMergeGrow = 2.0;
// Largest share of the media box that regions may cover. On a 600 x 800 page the limit is 0.6 *
// 480000 = 288000 square units; above that PdfFlattenRegions declines and the caller rasters the
// whole page.
constexpr double kMaxRegionShare = 0.6;

// The group entry alone decides: a form with a transparency group counts even if all it draws is
// opaque. A null form or a missing Group gives false.
bool IsGroupTransparency(TpdfDocument* ADoc, TpdfDict* AForm) {
  TpdfDict* g = AForm ? ADoc->DictDict(AForm, "Group") : nullptr;
  return g && ADoc->ResolveName(g->Get("S"), "") == "Transparency";
}

// A JPEG 2000 image can carry its soft mask inside its own data, which SMaskInData announces with
// a value above 0; looking at SMask alone would miss it. A hard Mask entry is not transparency and
// is not looked at.
bool ImageHasSoftMask(TpdfDocument* ADoc, TpdfDict* AImage) {
  return ADoc->ResolveStream(AImage->Get("SMask")) != nullptr ||
         ADoc->ResolveNumber(AImage->Get("SMaskInData"), 0) > 0;
}

std::string Num(double v) { return PdfFormatNum(v); }

// A BM entry: a name, or an array whose first name counts (anything else there is Normal).
bool BlendIsNormal(TpdfDocument* ADoc, TpdfObject* ABlend) {
  // Compatible is an older synonym of Normal in the PDF standard, so it must not trigger
  // flattening.
  auto normal = [](const std::string& n) { return n == "Normal" || n == "Compatible"; };
  TpdfObject* bm = ADoc->Resolve(ABlend);
  if (auto* n = PdfCast<TpdfName>(bm)) return normal(n->Value());
  if (auto* a = PdfCast<TpdfArray>(bm); a && a->Count() > 0)
    if (auto* first = PdfCast<TpdfName>(ADoc->Resolve(a->Items(0)))) return normal(first->Value());
  // Reached for null, an empty array or an array that starts with something other than a name.
  // [/Multiply /Normal] never gets here: its first name already answered false.
  return true;
}

// An SMask entry other than the name None sets a soft mask.
bool SoftMaskIsSet(TpdfDocument* ADoc, TpdfObject* AMask) {
  TpdfObject* mask = ADoc->Resolve(AMask);
  // A reference that resolves to nothing sets no mask. Past this point a dictionary gives true and
  // the name None gives false.
  if (!mask) return false;
  auto* n = PdfCast<TpdfName>(mask);
  return !n || n->Value() != "None";
}

// A name of the form Prefix + n, n counting up from AFrom, not yet used in ADict.
std::string FreeName(TpdfDict* ADict, const std::string& APrefix, int32_t& AFrom) {
  // AFrom is left at the number that was used, not the next one, so callers that want several
  // names must increment it themselves. With ZpFlat1 and ZpFlat2 taken and AFrom 1, the result is
  // ZpFlat3 and AFrom becomes 3. Without a dictionary the first candidate is returned.
  std::string name = APrefix + std::to_string(AFrom);
  while (ADict && ADict->Has(name)) name = APrefix + std::to_string(++AFrom);
  return name;
}

// The path box and the regions of one walk in default user space.
struct TPathBox {
  bool Any = false;
  TpdfRect Box;
  // Points are transformed as they arrive, because the box is kept in page space while the matrix
  // belongs to the operator. The first point sets all four edges; starting from an empty box at
  // 0,0 would wrongly pull the origin into each path.
  void Add(const TpdfMatrix& ACtm, double x, double y) {
    const TpdfPoint p = ACtm.Apply(x, y);
    if (!Any) {
      Box = TpdfRect{p.X, p.Y, p.X, p.Y};
      Any = true;
    } else {
      Box.Left = std::min(Box.Left, p.X);
      Box.Right = std::max(Box.Right, p.X);
      Box.Bottom = std::min(Box.Bottom, p.Y);
      Box.Top = std::max(Box.Top, p.Y);
    }
  }
};

// Joins regions until no two of them touch within kMergeGrow. A union can reach a third region
// that neither part touched, hence the repeated passes; each merge removes one entry, so the loop
// ends. Afterwards the rectangles are disjoint, which lets PdfFlattenRegions add up their areas
// without counting anything twice.
void MergeRegions(std::vector<TpdfRect>& ARegions) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = ARegions.size(); i-- > 1;) {
      if (i >= ARegions.size()) continue;
      const TpdfRect grown = ARegions[i].Inflate(kMergeGrow);
      // Looks only at lower indexes, so the union goes into an entry the outer loop has still to
      // visit, and erasing entry i does not shift those yet to come.
      for (size_t j = i; j-- > 0;) {
        const TpdfRect cut = ARegions[j].Intersect(grown);
        if (cut.Width() > 0 && cut.Height() > 0) {
          ARegions[j] = ARegions[j].Union(ARegions[i]);
          ARegions.erase(ARegions.begin() + static_cast<std::ptrdiff_t>(i));
          merged = true;
          break;
        }
      }
    }
  }
}

TBytes ToContent(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// A direct copy of the resources whose ExtGState and XObject dictionaries are direct copies too.
std::unique_ptr<TpdfDict> PrivateResources(TpdfDocument* ADoc, TpdfDict* AResources) {
  // With no resources at all the result is an empty dictionary, never null, so the caller can add
  // entries to it without asking.
  std::unique_ptr<TpdfDict> res(AResources ? static_cast<TpdfDict*>(AResources->Clone().release()) : new TpdfDict());
  for (const char* key : {"ExtGState", "XObject"}) {
    // DictDict follows a reference, so a sub-dictionary shared by several pages is replaced here
    // by a copy in place. Without this step, adding ZpOpq and ZpFlat names would write into the
    // other pages' resources too.
    TpdfDict* sub = ADoc->DictDict(res.get(), key);
    if (sub) res->Put(key, sub->Clone());
  }
  return res;
}

// Removes from ADict the entries of ACandidates that no AOperator of AContent names.
void DropUnused(TpdfDict* ADict, const std::string& AContent, const std::string& AOperator,
                const std::set<std::string>& ACandidates) {
  // Only candidates can be removed; any other unused entry stays. The content is parsed again
  // instead of trusting the collected names, because an image drawn once under transparency and
  // once opaquely still has one Do left and must keep its entry.
  if (!ADict || ACandidates.empty()) return;
  std::set<std::string> used;
  TpdfContentParser p(ToContent(AContent));
  std::string op;
  while (p.Next(op))
    if (op == AOperator && p.Operands().size() == 1) used.insert(p.Name(0));
  for (const std::string& name : ACandidates)
    if (!used.count(name)) ADict->Remove(name);
}

}  // namespace

// Judges one graphics state dictionary by its own entries; a missing alpha counts as 1. It does
// not know what earlier states left in force, which is why PdfFlattenRegions keeps a running state
// of its own beside this test.
bool PdfGStateIsTransparent(TpdfDocument* Document, TpdfDict* GState) {
  if (!GState) return false;
  if (Document->ResolveNumber(GState->Get("ca"), 1) < 1) return true;
  if (Document->ResolveNumber(GState->Get("CA"), 1) < 1) return true;
  if (TpdfObject* bm = GState->Get("BM"); bm && !BlendIsNormal(Document, bm)) return true;
  if (TpdfObject* mask = GState->Get("SMask"); mask && SoftMaskIsSet(Document, mask)) return true;
  return false;
}

namespace {

// Looks through content and the forms it draws for transparent graphics states, soft-masked
// images and transparency groups; the walk ends at the first one found.
class TTransparencyScan : public TpdfContentProcessor {
 public:
  explicit TTransparencyScan(TpdfDocument* ADocument)
      : FDoc(ADocument), FWalk(*this, {
          TpdfContentLimits::kFlattenFormDepth + 1, TpdfContentLimits::kFlattenFormDepth + 1,
          std::numeric_limits<int64_t>::max()}) {}
  // ADepth counts the forms above the content; deeper than TpdfContentLimits::kFlattenFormDepth is not looked into.
  bool Scan(const TBytes& AData, TpdfDict* AResources, int32_t ADepth) {
    // The depth limit also ends the recursion for a form that draws itself, directly or through
    // others.
    if (ADepth > TpdfContentLimits::kFlattenFormDepth) return false;
    zef::pdf::TKeepValue<int32_t> depth(FDepth);
    FDepth = ADepth;
    FWalk.Walk(AData, AResources);
    return FFound;
  }
  // Reacts to states that the content selects with gs. A transparent ExtGState that merely sits in
  // the resources does not count.
  void State(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    const TpdfContentParser& p = FWalk.Parser();
    if (op != TpdfOp::gs || p.Operands().empty()) return;
    TpdfDict* res = FWalk.Resources();
    TpdfDict* states = res ? FDoc->DictDict(res, "ExtGState") : nullptr;
    if (states && PdfGStateIsTransparent(FDoc, FDoc->ResolveDict(states->Get(p.Name(0))))) Found();
  }
  void XObject(const std::string& AName) override {
    if (FWalk.Parser().Operands().empty()) return;
    TpdfDict* res = FWalk.Resources();
    TpdfDict* xobjects = res ? FDoc->DictDict(res, "XObject") : nullptr;
    TpdfStream* x = xobjects ? FDoc->ResolveStream(xobjects->Get(AName)) : nullptr;
    if (!x) return;
    const std::string sub = FDoc->ResolveName(x->Dict()->Get("Subtype"), "");
    if (sub == "Image") {
      if (ImageHasSoftMask(FDoc, x->Dict())) Found();
    } else if (sub == "Form") {
      // The group test comes first: it settles the matter without reading the form's stream.
      if (IsGroupTransparency(FDoc, x->Dict())) {
        Found();
        return;
      }
      // A form without resources of its own looks names up in those of the content that draws it.
      // The result of the nested Scan can be ignored, since it sets the same FFound member that
      // the outermost call returns.
      TpdfDict* own = FDoc->DictDict(x->Dict(), "Resources");
      Scan(FDoc->StreamData(x), own ? own : res, FDepth + 1);
    }
  }

 private:
  // FFound is never reset, so one scan object serves one question; PdfContentUsesTransparency
  // makes a new one per call.
  void Found() {
    FFound = true;
    FWalk.Stop();
  }
  TpdfDocument* FDoc;
  TpdfContentWalker FWalk;
  int32_t FDepth = 0;
  bool FFound = false;
};

}  // namespace

// False means that nothing was found down to the depth limit. Depth is the level of the given
// content itself: PdfFlattenRegions passes 1 for a form drawn directly by the page.
bool PdfContentUsesTransparency(TpdfDocument* Document, const TBytes& Data, TpdfDict* Resources, int32_t Depth) {
  TTransparencyScan scan(Document);
  return scan.Scan(Data, Resources, Depth);
}

// Lowers the resolution so that one plate of the page stays within kPdfFlattenMaxPlatePixels.
// Pixels grow with the square of the resolution, hence the root: a page with four times the
// allowed pixels at 600 dpi gets 600 * sqrt(1/4) = 300 dpi. Sides below 1 point count as 1.
double PdfFlattenBudgetDpi(TpdfDocument* Document, int32_t PageIndex, double Dpi) {
  const TpdfRect media = Document->GetPage(PageIndex)->MediaBox();
  const double w = std::max(media.Width(), 1.0) * Dpi / 72.0;
  const double h = std::max(media.Height(), 1.0) * Dpi / 72.0;
  const double pixels = w * h;
  if (!(pixels > static_cast<double>(kPdfFlattenMaxPlatePixels))) return Dpi;
  return Dpi * std::sqrt(static_cast<double>(kPdfFlattenMaxPlatePixels) / pixels);
}

// Rasters the page once per process ink and interleaves the four plates into CMYK pixels. The page
// dictionary is altered for the duration and put back on success and on failure alike; on failure
// Width and Height are 0 and the exception goes on to the caller.
TBytes PdfRasterPageCmyk(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, int32_t& Width,
                         int32_t& Height, double Dpi) {
  Width = Height = 0;
  if (!Raster) throw EpdfError("Rastern fehlgeschlagen.");
  const double dpi = PdfFlattenBudgetDpi(Document, PageIndex, Dpi);
  TpdfPage* page = Document->GetPage(PageIndex);
  TpdfDict* d = page->Dict();
  const TpdfRect media = page->MediaBox();
  TpdfObjectPtr oldCrop = d->Extract("CropBox");
  TpdfObjectPtr oldRotate = d->Extract("Rotate");
  // The raster must cover exactly the media box, unrotated, because callers convert between pixels
  // and page coordinates with nothing but the media box. Entries written on the page itself also
  // override inherited ones.
  d->Put("CropBox", media.ToArray());
  d->PutInt("Rotate", 0);
  // Removing first matters when the page had no entry of its own: nothing is put back then and the
  // inherited value applies again. The old values are moved out, so this may run only once, and
  // each path below calls it once.
  auto restore = [&]() {
    TpdfDict* pd = Document->GetPage(PageIndex)->Dict();
    pd->Remove("CropBox");
    pd->Remove("Rotate");
    if (oldCrop) pd->Put("CropBox", std::move(oldCrop));
    if (oldRotate) pd->Put("Rotate", std::move(oldRotate));
  };
  static const char* const kInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  std::array<TBytes, 4> planes;
  try {
    for (int32_t k = 0; k < 4; ++k) {
      int32_t w = 0, h = 0;
      planes[k] = Raster(PageIndex, kInks[k], true, w, h, dpi);
      // The first plate sets the size and the other three must match it; otherwise the
      // interleaving below would mix pixels of different places.
      if (k == 0) {
        Width = w;
        Height = h;
        if (w <= 0 || h <= 0) throw EpdfError("Rastern fehlgeschlagen.");
      } else if (w != Width || h != Height) {
        throw EpdfError("Rastern fehlgeschlagen.");
      }
      // One byte per pixel is expected. A longer plate is accepted and its surplus ignored; a
      // shorter one would be read past its end.
      if (planes[k].size() < static_cast<size_t>(Width) * static_cast<size_t>(Height))
        throw EpdfError("Rastern fehlgeschlagen.");
    }
  } catch (...) {
    restore();
    Width = Height = 0;
    throw;
  }
  restore();
  const size_t n = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  TBytes out(n * 4);
  // Pixel p takes bytes 4p to 4p + 3 in the order of kInks, which is the component order of
  // DeviceCMYK. Pixel 2 therefore has its cyan at byte 8 and its black at byte 11.
  for (size_t p = 0; p < n; ++p)
    for (size_t k = 0; k < 4; ++k) out[4 * p + k] = planes[k][p];
  return out;
}

// Data must hold Width * Height * 4 bytes, rows from the top, in the layout PdfRasterPageCmyk
// returns. The returned object number is what the callers reference from an XObject dictionary.
int32_t PdfAddCmykImage(TpdfDocument* Document, const TBytes& Data, int32_t Width, int32_t Height) {
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", Width);
  d->PutInt("Height", Height);
  d->PutName("ColorSpace", "DeviceCMYK");
  d->PutInt("BitsPerComponent", 8);
  d->PutBool("Interpolate", true);
  auto s = std::make_unique<TpdfStream>(std::move(d), TBytes());
  PdfSetStreamData(s.get(), Data, true);
  return Document->AddObject(std::move(s));
}

// Replaces the whole content by one image over the media box. The raster is made before anything
// on the page changes. The page's Rotate is back in place by then and still applies, which fits
// because the image was rastered unrotated.
void PdfFlattenPage(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, double Dpi) {
  const TpdfRect media = Document->GetPage(PageIndex)->MediaBox();
  int32_t w = 0, h = 0;
  const TBytes cmyk = PdfRasterPageCmyk(Document, PageIndex, Raster, w, h, Dpi);
  const int32_t num = PdfAddCmykImage(Document, cmyk, w, h);
  TpdfPage* page = Document->GetPage(PageIndex);
  auto res = std::make_unique<TpdfDict>();
  auto xobjects = std::make_unique<TpdfDict>();
  xobjects->PutRef("ZpFlat", num, 0);
  res->Put("XObject", std::move(xobjects));
  // The old resources go as a whole, since the new content names nothing but ZpFlat. Group goes
  // too, as a page group would still count as transparency.
  page->Dict()->Put("Resources", std::move(res));
  page->Dict()->Remove("Group");
  // An image fills the unit square, so the matrix scales it to the size of the media box and moves
  // it to its lower left corner, which need not be 0,0.
  page->SetContentData(ToContent("q " + Num(media.Width()) + " 0 0 " + Num(media.Height()) + " " + Num(media.Left) +
                                 " " + Num(media.Bottom) + " cm /ZpFlat Do Q"),
                       true);
}

// Rasters only the areas touched by transparency and keeps the rest as vectors. One pass over the
// content drops transparent drawing and collects its boxes; then the page is rastered, and
// cut-outs are placed on top of the reduced content. False means that the caller has to flatten
// the whole page; Count is 0 then.
bool PdfFlattenRegions(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, int32_t& Count,
                       double Dpi) {
  Count = 0;
  TpdfPage* page = Document->GetPage(PageIndex);
  const TpdfRect media = page->MediaBox();
  const TBytes data = page->ContentData();
  TpdfDict* resources = page->Resources();
  TpdfDict* states = resources ? Document->DictDict(resources, "ExtGState") : nullptr;
  TpdfDict* xobjects = resources ? Document->DictDict(resources, "XObject") : nullptr;

  // The transparency entries are graphics state of their own: an ExtGState sets only the
  // entries it holds, so "CA 1" after "ca 0.5" leaves the fills transparent.
  struct TFlatState {
    TpdfMatrix CTM;
    double LineWidth = 1;
    double FillAlpha = 1;
    double StrokeAlpha = 1;
    bool Blend = false;  // a blend mode other than Normal
    bool SoftMask = false;
    // Both alphas count for every kind of drawing, so a fill is also taken as transparent when
    // only the stroke alpha is below 1. That can raster more than needed but misses nothing.
    bool Transp() const { return FillAlpha < 1 || StrokeAlpha < 1 || Blend || SoftMask; }
  };
  TFlatState st;
  std::vector<TFlatState> stack;
  TPathBox path;
  std::vector<TpdfRect> regions;
  // Transparent state name -> its opaque copy; the copies get names not used yet, so pages
  // that share one ExtGState dictionary never overwrite each other's copies.
  std::vector<std::pair<std::string, std::string>> opaque;
  int32_t nextOpaque = 1;
  std::set<std::string> dropped;  // XObjects whose Do went
  auto mappedNames = [](const auto& AMap) {
    std::set<std::string> names;
    for (const auto& e : AMap) names.insert(e.first);
    return names;
  };
  auto addRegion = [&](const TpdfRect& r) { regions.push_back(r.Inflate(kRegionGrow)); };
  auto unitSquare = [&](const TpdfMatrix& m) { return m.ApplyRect(TpdfRect{0, 0, 1, 1}); };

  std::string out;
  out.reserve(data.size() + 64);
  int32_t last = 0;
  // Each operator's output is written when the next one starts, and the last one's at the end.
  std::string text;
  bool replace = false, pending = false, whole = false;
  int32_t end = 0;
  // Writes the bytes from the end of the previous operator to the end of this one, operands and
  // white space included, or the replacement text. For "0 0 10 10 re f" under transparency, "0 0
  // 10 10 re" is copied and " f" becomes " n". Replacements start with a space because the
  // separator belongs to the bytes they replace.
  auto flush = [&] {
    if (!pending) return;
    if (replace)
      out += text;
    else
      out.append(reinterpret_cast<const char*>(data.data()) + last, static_cast<size_t>(end - last));
    last = end;
    pending = false;
  };
  // Declared before it is assigned, so that the callback can reach the walker through the captured
  // pointer and stop it.
  std::unique_ptr<TpdfEachOperator> walk;
  walk = std::make_unique<TpdfEachOperator>([&](TpdfOp op, const TpdfContentParser& p) {
    // The previous operator is written before its flags are reset; the branches below then decide
    // only about the current one.
    flush();
    text.clear();
    replace = false;
    end = p.OpEnd();
    pending = true;
    const auto& ops = p.Operands();
    if (op == TpdfOp::q) {
      stack.push_back(st);
    } else if (op == TpdfOp::Q) {
      // A Q without a matching q leaves the state as it is.
      if (!stack.empty()) {
        st = stack.back();
        stack.pop_back();
      }
    } else if (op == TpdfOp::cm && ops.size() == 6) {
      st.CTM = TpdfMatrix::Create(p.Number(0, 1), p.Number(1, 0), p.Number(2, 0), p.Number(3, 1), p.Number(4, 0),
                                  p.Number(5, 0))
                   .Multiply(st.CTM);
    } else if (op == TpdfOp::w && ops.size() == 1) {
      st.LineWidth = p.Number(0, 1);
    } else if (op == TpdfOp::gs && ops.size() == 1) {
      const std::string name = p.Name(0);
      TpdfDict* gs = states ? Document->ResolveDict(states->Get(name)) : nullptr;
      if (gs) {
        if (gs->Has("LW")) st.LineWidth = Document->ResolveNumber(gs->Get("LW"), 1);
        if (gs->Has("ca")) st.FillAlpha = Document->ResolveNumber(gs->Get("ca"), 1);
        if (gs->Has("CA")) st.StrokeAlpha = Document->ResolveNumber(gs->Get("CA"), 1);
        if (TpdfObject* bm = gs->Get("BM")) st.Blend = !BlendIsNormal(Document, bm);
        if (TpdfObject* mask = gs->Get("SMask")) st.SoftMask = SoftMaskIsSet(Document, mask);
        if (PdfGStateIsTransparent(Document, gs)) {
          auto it = std::find_if(opaque.begin(), opaque.end(), [&](const auto& e) { return e.first == name; });
          if (it == opaque.end()) {
            // The copies are not in the dictionary yet, so FreeName cannot see those chosen
            // earlier; the increment after it keeps the names apart. A state used several times
            // keeps its first copy.
            opaque.emplace_back(name, FreeName(states, "ZpOpq", nextOpaque));
            ++nextOpaque;
            it = opaque.end() - 1;
          }
          text = " /" + PdfEscapeName(it->second) + " gs";
          replace = true;
        }
      }
    } else if ((op == TpdfOp::m || op == TpdfOp::l) && ops.size() == 2) {
      path.Add(st.CTM, p.Number(0, 0), p.Number(1, 0));
    } else if (op == TpdfOp::c && ops.size() == 6) {
      // Control points are added like end points. A Bézier curve stays within the hull of its
      // points, so the box may be too large but never too small.
      for (int32_t k = 0; k < 6; k += 2) path.Add(st.CTM, p.Number(k, 0), p.Number(k + 1, 0));
    } else if ((op == TpdfOp::v || op == TpdfOp::y) && ops.size() == 4) {
      for (int32_t k = 0; k < 4; k += 2) path.Add(st.CTM, p.Number(k, 0), p.Number(k + 1, 0));
    } else if (op == TpdfOp::re && ops.size() == 4) {
      const double x = p.Number(0, 0), y = p.Number(1, 0), w = p.Number(2, 0), h = p.Number(3, 0);
      // All four corners are needed, since under a rotating or skewing matrix two opposite corners
      // do not span the box.
      path.Add(st.CTM, x, y);
      path.Add(st.CTM, x + w, y + h);
      path.Add(st.CTM, x + w, y);
      path.Add(st.CTM, x, y + h);
    } else if (op == TpdfOp::f || op == TpdfOp::F || op == TpdfOp::fStar || op == TpdfOp::S || op == TpdfOp::s ||
               op == TpdfOp::B || op == TpdfOp::BStar || op == TpdfOp::b || op == TpdfOp::bStar) {
      if (st.Transp() && path.Any) {
        const bool stroke = op != TpdfOp::f && op != TpdfOp::F && op != TpdfOp::fStar;
        TpdfRect r = path.Box;
        // A stroke reaches half its width beyond the path, scaled to page space, plus 1 for thin
        // lines. Width 4 under a scale of 2 gives 4 * 2 / 2 + 1 = 5, and addRegion adds its 1.5
        // after that.
        if (stroke) r = r.Inflate(st.LineWidth * st.CTM.ScaleFactor() / 2 + 1);
        addRegion(r);
        // The painting operator becomes n rather than nothing: the path must still be ended, and a
        // clip set by W before it still takes effect for what follows.
        text = " n";
        replace = true;
      }
      path = TPathBox{};
    } else if (op == TpdfOp::n) {
      path = TPathBox{};
    } else if (op == TpdfOp::Do && ops.size() == 1) {
      TpdfStream* x = xobjects ? Document->ResolveStream(xobjects->Get(p.Name(0))) : nullptr;
      if (x) {
        const std::string sub = Document->ResolveName(x->Dict()->Get("Subtype"), "");
        if (sub == "Image") {
          if (st.Transp() || ImageHasSoftMask(Document, x->Dict())) {
            addRegion(unitSquare(st.CTM));
            // With the text left empty, the operator disappears together with its name operand.
            replace = true;
            dropped.insert(p.Name(0));
          }
        } else if (sub == "Form") {
          TpdfDict* own = Document->DictDict(x->Dict(), "Resources");
          if (st.Transp() || IsGroupTransparency(Document, x->Dict()) ||
              PdfContentUsesTransparency(Document, Document->StreamData(x), own ? own : resources, 1)) {
            // A form without a usable BBox is taken to cover the media box. Its Matrix applies
            // before the current matrix, hence the order of the product.
            const TpdfRect bbox = TpdfRect::FromArray(Document->ResolveArray(x->Dict()->Get("BBox")), media);
            const TpdfMatrix m = TpdfMatrix::FromArray(Document->ResolveArray(x->Dict()->Get("Matrix")));
            addRegion(m.Multiply(st.CTM).ApplyRect(bbox));
            replace = true;
            dropped.insert(p.Name(0));
          }
        } else if (st.Transp()) {
          replace = true;
          dropped.insert(p.Name(0));
        }
      }
    } else if (op == TpdfOp::BI) {
      if (st.Transp()) {
        addRegion(unitSquare(st.CTM));
        replace = true;
      }
    } else if (op == TpdfOp::Tj || op == TpdfOp::TJ || op == TpdfOp::Quote || op == TpdfOp::DoubleQuote ||
               op == TpdfOp::sh) {
      if (st.Transp()) {
        // Text and shadings under transparency: the whole page goes.
        whole = true;
        walk->Stop();
      }
    }
  });
  walk->Walk(data, resources);
  // Nothing in the document has changed up to here, so the early returns need no undoing.
  if (whole) return false;
  flush();
  // Bytes behind the last operator are kept as they are.
  if (static_cast<size_t>(last) < data.size())
    out.append(reinterpret_cast<const char*>(data.data()) + last, data.size() - static_cast<size_t>(last));
  if (regions.empty()) return false;
  MergeRegions(regions);
  double area = 0;
  for (const TpdfRect& r : regions) {
    const TpdfRect c = r.Intersect(media);
    if (c.Width() > 0 && c.Height() > 0) area += c.Width() * c.Height();
  }
  if (area > kMaxRegionShare * media.Width() * media.Height()) return false;

  int32_t W = 0, H = 0;
  // Must come before the page is changed: the raster has to show the original with its
  // transparency applied.
  const TBytes raster = PdfRasterPageCmyk(Document, PageIndex, Raster, W, H, Dpi);
  page = Document->GetPage(PageIndex);
  TpdfObject* ownRes = page->Dict()->Get("Resources");
  // Kept for the undo at the end. Null means that the page had no entry of its own and took its
  // resources from elsewhere.
  TpdfObjectPtr keptRes = ownRes ? ownRes->Clone() : nullptr;

  // The page gets resources of its own, so states and images that only the flattened content
  // used can go without touching pages that share the old dictionaries.
  TpdfDict* res = page->Dict()->Put("Resources", PrivateResources(Document, resources));
  if (!opaque.empty()) {
    TpdfDict* wstates = Document->DictDict(res, "ExtGState");
    for (const auto& [name, copyName] : opaque) {
      TpdfDict* src = wstates ? Document->ResolveDict(wstates->Get(name)) : nullptr;
      if (!src) continue;
      std::unique_ptr<TpdfDict> copy(static_cast<TpdfDict*>(src->Clone().release()));
      // The other entries, such as line width or dash, stay, so what is drawn with the copy looks
      // as before apart from transparency.
      for (const char* k : {"ca", "CA", "BM", "SMask", "AIS", "TK"}) copy->Remove(k);
      wstates->Put(copyName, std::move(copy));
    }
  }
  TpdfDict* wx = Document->DictDict(res, "XObject");
  if (!wx) wx = res->Put("XObject", std::make_unique<TpdfDict>());
  std::string placement;
  int32_t nextFlat = 1;
  const double mw = media.Width(), mh = media.Height();
  for (const TpdfRect& region : regions) {
    const TpdfRect r = region.Intersect(media);
    if (!(r.Width() > 0 && r.Height() > 0)) continue;
    // Edges are rounded outwards to whole pixels and clamped to the raster. With 2500 pixels for a
    // width of 600, a region from 100 to 200 covers pixels 416 to 834. Rows count from the top, so
    // y is measured down from media.Top.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor((r.Left - media.Left) * W / mw)));
    const int32_t x1 = std::min(W, static_cast<int32_t>(std::ceil((r.Right - media.Left) * W / mw)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor((media.Top - r.Top) * H / mh)));
    const int32_t y1 = std::min(H, static_cast<int32_t>(std::ceil((media.Top - r.Bottom) * H / mh)));
    if (x0 >= x1 || y0 >= y1) continue;
    const size_t cw = static_cast<size_t>(x1 - x0);
    TBytes cut(cw * static_cast<size_t>(y1 - y0) * 4);
    for (int32_t y = y0; y < y1; ++y)
      std::copy_n(raster.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(y) * W + x0) * 4), cw * 4,
                  cut.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y - y0) * cw * 4));
    const int32_t num = PdfAddCmykImage(Document, cut, x1 - x0, y1 - y0);
    ++Count;
    nextFlat = std::max(nextFlat, Count);
    const std::string name = FreeName(wx, "ZpFlat", nextFlat);
    ++nextFlat;
    wx->PutRef(name, num, 0);
    // Position and size come from the pixel edges, not from the region, so each pixel stays where
    // the full raster had it. For pixels 416 to 834 of the example, the image starts at 416 * 600
    // / 2500 = 99.84 and is 100.32 wide.
    placement += "\nq " + Num((x1 - x0) * mw / W) + " 0 0 " + Num((y1 - y0) * mh / H) + " " +
                 Num(media.Left + x0 * mw / W) + " " + Num(media.Top - y1 * mh / H) + " cm /" + name + " Do Q";
  }
  // The q and Q around the old content keep its matrix and clip away from the images. These come
  // last and cover what lies beneath, which is right because the raster shows the finished page
  // there, opaque neighbours included.
  const std::string content = "q\n" + out + "\nQ" + placement + "\n";
  DropUnused(Document->DictDict(res, "ExtGState"), content, "gs", mappedNames(opaque));
  DropUnused(wx, content, "Do", dropped);
  const TBytes kept = data;
  page = Document->GetPage(PageIndex);
  page->SetContentData(ToContent(content), true);
  page->Dict()->Remove("Group");
  // The same check that made the caller flatten the page has the last word. If it still finds
  // transparency, content and resources go back and the caller rasters the whole page.
  if (PdfPageHasTransparency(Document, PageIndex)) {
    page = Document->GetPage(PageIndex);
    page->SetContentData(kept, true);
    if (keptRes)
      page->Dict()->Put("Resources", std::move(keptRes));
    else
      page->Dict()->Remove("Resources");
    Count = 0;
    return false;
  }
  return true;
}
