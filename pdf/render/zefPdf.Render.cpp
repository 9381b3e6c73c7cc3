/*
 * Turns a page into device calls by handing its content stream and annotation appearances to a
 * TRun, and supplies that run with glyph outlines, decoded images and layer visibility. Render
 * computes the pixel size and the page matrix from the crop box and wraps RenderContent in
 * BeginPage and EndPage. Glyph requests go from GlyphOutline through ProgramFor, which settles
 * once per font on the embedded program or an installed substitute, to ProgramGid and
 * ProgramGlyph. Fonts, programs, built appearances and a size-limited image cache live in the
 * renderer and are reused from page to page. Content, annotation and font errors end as warning
 * lines, while std::bad_alloc is passed on to the caller.
 */
#include "pdf/render/zefPdf.Render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/render/zefPdf.Render.Run.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.Std14.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/os/zefOs.Fonts.h"
#include "platform/rtl/zefRtl.Unicode.h"

using zef::pdf::render::TRun;

// The program chosen for one font. Owns is set only for an embedded program, which the box then
// deletes; a substitute belongs to FSubstitutes, may be shared by several boxes and must not be
// deleted here.
struct TpdfRenderer::TProgramBox {
  TpdfFontProgram* Prog = nullptr;
  bool Owns = false;
  // A Symbol or ZapfDingbats substitute whose cmap is keyed by the byte codes of the
  // set rather than by Unicode (URW's faces): glyphs are found by code.
  bool ByCode = false;
  // An installed face for the glyphs an incomplete embedded program lost (not owned).
  TpdfFontProgram* Fallback = nullptr;
  // Set at the first search for a fallback, so that a search without result is not repeated for
  // each lost glyph.
  bool FallbackTried = false;
  ~TProgramBox() {
    if (Owns) delete Prog;
  }
};

// A builder's result kept per annotation. A null Stream is kept too and means that the builder had
// nothing to draw; Rect is the rectangle as the builder left it.
struct TpdfRenderer::TBuiltAppearance {
  std::unique_ptr<TpdfStream> Stream;
  TpdfRect Rect;
};

// Returns a reference to the one process-wide slot: callers install a builder by assigning to it.
// It stays nullptr until then.
TpdfAppearanceBuilder& PdfMissingAppearanceBuilder() {
  static TpdfAppearanceBuilder builder = nullptr;
  return builder;
}

namespace {

// Counted across all renderers, so bitmaps cached by two renderers never share an id. The first id
// handed out is 1.
std::atomic<int64_t> GImageId{0};

// Adds in 64 bits so that a large option value cannot overflow, then folds the sum into 0..359,
// negative sums included: 90 on the page with -180 in the options gives -90, and so 270.
int32_t EffectiveRotation(TpdfPage* APage, const TpdfRenderOptions& AOptions) {
  int64_t r = static_cast<int64_t>(APage->Rotate()) + AOptions.Rotation;
  return static_cast<int32_t>(((r % 360) + 360) % 360);
}

bool InList(const std::vector<TpdfObject*>& l, const TpdfObject* o) {
  return std::find(l.begin(), l.end(), o) != l.end();
}

// First code point of UTF-8 text, 0 when empty.
uint32_t FirstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  size_t pos = 0;
  return Utf8Next(s, pos);
}

}  // namespace

// Collects the groups the default configuration switches off. Entries count only when they are
// indirect references, since groups are identified by object number; the result follows the order
// of OCGs, then of OFF.
std::vector<int32_t> PdfDefaultHiddenLayers(TpdfDocument* ADocument) {
  std::vector<int32_t> hidden;
  TpdfDict* props = ADocument->DictDict(ADocument->Catalog(), "OCProperties");
  if (!props) return hidden;
  TpdfDict* d = ADocument->DictDict(props, "D");
  auto refs = [&](const char* AKey) {
    std::unordered_set<int32_t> r;
    TpdfArray* a = ADocument->DictArray(d, AKey);
    for (int32_t i = 0; a && i < a->Count(); ++i)
      if (auto* ref = PdfCast<TpdfRef>(a->Items(i))) r.insert(ref->Num());
    return r;
  };
  // BaseState OFF hides all but ON; otherwise OFF names the hidden ones.
  const bool baseOff = d && ADocument->ResolveName(d->Get("BaseState"), "") == "OFF";
  // ON matters only when BaseState is OFF; in the other case the set stays empty and is never
  // consulted.
  const std::unordered_set<int32_t> on = baseOff ? refs("ON") : std::unordered_set<int32_t>();
  const std::unordered_set<int32_t> off = refs("OFF");
  std::unordered_set<int32_t> seen;
  // OFF is walked as well as OCGs so that a group named only there is still found; seen keeps a
  // group that stands in both from being reported twice.
  for (TpdfArray* a : {ADocument->DictArray(props, "OCGs"), ADocument->DictArray(d, "OFF")}) {
    for (int32_t i = 0; a && i < a->Count(); ++i) {
      auto* ref = PdfCast<TpdfRef>(a->Items(i));
      if (!ref || !seen.insert(ref->Num()).second) continue;
      // With BaseState OFF, groups 5 and 6 and ON holding 5, only 6 is hidden. Without it, a group
      // is hidden exactly when OFF names it.
      if (baseOff ? on.count(ref->Num()) == 0 : off.count(ref->Num()) > 0) hidden.push_back(ref->Num());
    }
  }
  return hidden;
}

TpdfRenderer::TpdfRenderer(TpdfDocument* ADocument)
    : FDocument(ADocument), FFonts(std::make_unique<TpdfFontCache>(ADocument)) {
  // The default optional-content state, as the layer list reports it.
  std::unordered_set<const TpdfObject*> hidden;
  // The numbers are resolved to objects here because the visibility tests compare object pointers.
  // Numbers that resolve to nothing are dropped, and two that lead to the same object are entered
  // once.
  for (int32_t n : PdfDefaultHiddenLayers(FDocument)) {
    TpdfObject* g = FDocument->Resolve(FDocument->GetObject(n));
    if (g && hidden.insert(g).second) FHiddenOCGs.push_back(g);
  }
}

// Font programs go before the fonts they were made for: the boxes in FPrograms, which borrow from
// FSubstitutes, are cleared first, then the substitutes, and the font cache last.
TpdfRenderer::~TpdfRenderer() {
  FBuiltAppearances.clear();
  FImageOrder.clear();
  FImageCache.clear();
  FPrograms.clear();
  FSubstitutes.clear();
  FFonts.reset();
}

// The binary search finds both a duplicate and the insert position, which keeps FWarnings sorted
// and distinct. It relies on nothing else inserting into the list out of order. Once the budget
// has no room, further lines are dropped.
void TpdfRenderer::AddWarning(const std::string& ALine) {
  if (!TpdfWarningBudget::Room(FWarnings)) return;
  auto it = std::lower_bound(FWarnings.begin(), FWarnings.end(), ALine);
  if (it == FWarnings.end() || *it != ALine) FWarnings.insert(it, ALine);
}

// Width and height trade places for quarter turns, matching PageMatrix; the two must agree or the
// page would not fill its surface.
void TpdfRenderer::PageSize(TpdfPage* APage, const TpdfRenderOptions& AOptions, int32_t& AWidthPx,
                            int32_t& AHeightPx) {
  TpdfRect box = APage->CropBox();
  double w = box.Width(), h = box.Height();
  if (EffectiveRotation(APage, AOptions) % 180 == 90) std::swap(w, h);
  auto px = [&](double extent) {
    // Rounds up, but forgives a hundredth of a pixel so that rounding noise adds no extra row:
    // 100.005 gives 100, while 100.02 gives 101. The negated test also turns NaN into 1, and huge
    // extents are capped at the largest int32_t.
    double v = std::ceil(extent * AOptions.Scale - 0.01);
    if (!(v >= 1)) return 1;
    return v > 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
  };
  AWidthPx = px(w);
  AHeightPx = px(h);
}

// Moves the crop box's lower left corner to the origin, turns the page and flips y to run
// downwards, then scales. Without rotation and with a height of 800, y = 800 lands on row 0 and y
// = 0 on 800. At 90 degrees x and y simply trade places. Angles that are no multiple of 90 are
// drawn unrotated, and PageSize does not swap the sides for them either.
TpdfMatrix TpdfRenderer::PageMatrix(TpdfPage* APage, const TpdfRenderOptions& AOptions) {
  TpdfRect box = APage->CropBox();
  const double w = box.Width(), h = box.Height();
  TpdfMatrix r;
  switch (EffectiveRotation(APage, AOptions)) {
    case 90: r = TpdfMatrix::Create(0, 1, 1, 0, 0, 0); break;
    case 180: r = TpdfMatrix::Create(-1, 0, 0, 1, w, 0); break;
    case 270: r = TpdfMatrix::Create(0, -1, -1, 0, h, w); break;
    default: r = TpdfMatrix::Create(1, 0, 0, -1, 0, h); break;
  }
  return TpdfMatrix::Translate(-box.Left, -box.Bottom).Multiply(r).Multiply(TpdfMatrix::Scale(AOptions.Scale, AOptions.Scale));
}

void TpdfRenderer::Render(TpdfPage* APage, TpdfDevice* ADevice, const TpdfRenderOptions& AOptions) {
  int32_t w, h;
  PageSize(APage, AOptions, w, h);
  ADevice->BeginPage(w, h, AOptions.Background);
  RenderContent(APage, ADevice, PageMatrix(APage, AOptions), AOptions);
  ADevice->EndPage();
}

// Draws the page content inside a device save clipped to the crop box, then the annotations after
// that save is closed, each as a form in its own state. Nothing here calls BeginPage or EndPage,
// so the device must already be ready to draw.
void TpdfRenderer::RenderContent(TpdfPage* APage, TpdfDevice* ADevice, const TpdfMatrix& AMatrix,
                                 const TpdfRenderOptions& AOptions) {
  TRun run(this, ADevice);
  run.SetBase(AMatrix);
  TpdfRect box = APage->CropBox();
  TpdfPath clip;
  clip.Rect(box.Left, box.Bottom, box.Width(), box.Height());
  run.SetBaseClipPath(clip);
  TpdfDict* res = APage->Resources();
  {
    // The run closes the saves of aborted content itself, before the annotations.
    zef::pdf::render::TDeviceSave pageSave(ADevice);
    ADevice->ClipPath(clip, AMatrix, false);
    // An error in the content stream costs only the rest of that stream: what was drawn stays, a
    // warning is added and the annotations still follow.
    try {
      run.Run(APage->ContentData(), res);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      AddWarning(std::string("Seiteninhalt fehlerhaft: ") + e.what());
    }
  }
  if (!AOptions.Annotations) return;
  TpdfArray* annots = FDocument->DictArray(APage->Dict(), "Annots");
  if (!annots) return;
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfDict* a = FDocument->ResolveDict(annots->Items(i));
    if (!a) continue;
    // The try block is inside the loop so that one damaged annotation does not keep the following
    // ones from being drawn.
    try {
      if (FDocument->ResolveName(a->Get("Subtype"), "") == "Popup") continue;
      // The bits of F are PDF's annotation flags: 2 is Hidden, 4 is Print, 32 is NoView. Hidden
      // applies to both outputs; for print the Print bit is required, for display NoView excludes.
      // F = 36 (Print and NoView) is therefore printed but not shown.
      const auto f = static_cast<int64_t>(FDocument->ResolveNumber(a->Get("F"), 0));
      if (f & 2) continue;
      if (AOptions.ForPrint ? !(f & 4) : (f & 32)) continue;
      TpdfObject* n = FDocument->Resolve(FDocument->DictGet(FDocument->DictDict(a, "AP"), "N"));
      TpdfStream* ap = PdfCast<TpdfStream>(n);
      auto* states = PdfCast<TpdfDict>(n);
      // N may be a dictionary of appearances by state, as for check boxes; AS picks the entry,
      // with Off when AS is absent.
      if (!ap && states) ap = FDocument->ResolveStream(states->Get(FDocument->ResolveName(a->Get("AS"), "Off")));
      TpdfRect rect = TpdfRect::FromArray(FDocument->DictArray(a, "Rect"), TpdfRect());
      // Without any normal appearance a comment is drawn as the annotation layer would draw it,
      // for display only; a state the appearance dictionary lacks stays empty.
      if (!ap && !states) ap = BuiltAppearance(APage, a, rect);
      if (!ap) continue;
      TpdfRect bbox = TpdfRect::FromArray(FDocument->DictArray(ap->Dict(), "BBox"), TpdfRect::Create(0, 0, 1, 1));
      TpdfMatrix m = TpdfMatrix::FromArray(FDocument->DictArray(ap->Dict(), "Matrix"));
      TpdfRect t = m.ApplyRect(bbox);
      // Rules out the divisions by zero in the scale below, and rectangles with nothing to fill.
      if (t.Width() <= 0 || t.Height() <= 0 || rect.Width() <= 0 || rect.Height() <= 0) continue;
      // Fits the appearance's box, already transformed by the form's Matrix, onto Rect. A box of 0
      // 0 100 50 and a Rect of 10 20 60 45 give a scale of 0.5 both ways and a shift of 10, 20, so
      // the corner 100, 50 lands on 60, 45. The form's own Matrix is not part of am.
      TpdfMatrix am = TpdfMatrix::Translate(-t.Left, -t.Bottom)
                          .Multiply(TpdfMatrix::Scale(rect.Width() / t.Width(), rect.Height() / t.Height()))
                          .Multiply(TpdfMatrix::Translate(rect.Left, rect.Bottom));
      const double ca = FDocument->ResolveNumber(a->Get("CA"), 1);
      // The run is shared with the page content and the other annotations, so the state they left
      // must be reset before the matrix and alphas are set; the other way round the reset would
      // discard them.
      run.ResetState();
      // Every appearance gets the budget of its own.
      run.FBudget = {};
      run.FWalker.ResetOps();
      run.FState.CTM = am.Multiply(AMatrix);
      run.FState.FillAlpha = run.FState.StrokeAlpha = ca;
      run.DrawForm(ap, res, TpdfMatrix::Identity(), ca);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      AddWarning(std::string("Anmerkung fehlerhaft: ") + e.what());
    }
  }
}

// Calls the installed builder at most once per annotation dictionary and afterwards answers from
// FBuiltAppearances, failures included. The returned stream stays owned by the renderer. ARect is
// changed only when there is a stream.
TpdfStream* TpdfRenderer::BuiltAppearance(TpdfPage* APage, TpdfDict* AAnnot, TpdfRect& ARect) {
  TpdfAppearanceBuilder build = PdfMissingAppearanceBuilder();
  if (!build) return nullptr;
  auto it = FBuiltAppearances.find(AAnnot);
  if (it == FBuiltAppearances.end()) {
    auto built = std::make_unique<TBuiltAppearance>();
    built->Rect = ARect;
    built->Stream = build(FDocument, APage, AAnnot, built->Rect);
    it = FBuiltAppearances.emplace(AAnnot, std::move(built)).first;
  }
  if (!it->second->Stream) return nullptr;
  ARect = it->second->Rect;
  return it->second->Stream.get();
}

// A least recently used cache in front of PdfDecodeImage: FImageOrder runs from oldest to newest,
// and FImageBytes is the sum of the cached sizes. The map, the list and the sum must change
// together.
TpdfBitmap TpdfRenderer::DecodeImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t AReduce) {
  if (!AImage || !ACacheable || PdfPlateModeActive() || FImageLimit <= 0)
    return PdfDecodeImage(FDocument, AImage, AResources, AReduce);
  auto it = FImageCache.find(AImage);
  if (it != FImageCache.end()) {
    auto o = std::find(FImageOrder.begin(), FImageOrder.end(), AImage);
    // A smaller Reduce means a finer bitmap. One decoded with 1 serves a request for 4, but one
    // decoded with 4 cannot serve a request for 1.
    if (it->second.Reduce <= AReduce) {
      if (o != FImageOrder.end()) FImageOrder.splice(FImageOrder.end(), FImageOrder, o);
      return it->second;
    }
    // Drawn finer now than when it was decoded: decode it anew in its place.
    FImageBytes -= static_cast<int64_t>(it->second.ByteSize());
    FImageCache.erase(it);
    if (o != FImageOrder.end()) FImageOrder.erase(o);
  }
  TpdfBitmap b = PdfDecodeImage(FDocument, AImage, AResources, AReduce);
  if (TpdfBitmap::IsEmpty(b)) return b;
  const auto size = static_cast<int64_t>(b.ByteSize());
  // An image larger than the whole limit would empty the cache and still not fit, so it is
  // returned uncached, with the id 0 that no cached bitmap has.
  if (size > FImageLimit) {
    b.Id = 0;
    return b;
  }
  // Every newly cached decode gets a fresh id, so a finer decode of the same stream can be told
  // from the coarser one it replaces.
  b.Id = ++GImageId;
  // Evicts from the oldest end until the new bitmap fits. With a limit of 256 MB, 200 MB held and
  // 100 MB to add, entries go until at most 156 MB remain.
  while (FImageLimit < FImageBytes + size && !FImageOrder.empty()) {
    const TpdfStream* oldest = FImageOrder.front();
    FImageOrder.pop_front();
    auto e = FImageCache.find(oldest);
    if (e != FImageCache.end()) {
      FImageBytes -= static_cast<int64_t>(e->second.ByteSize());
      FImageCache.erase(e);
    }
  }
  FImageCache[AImage] = b;
  FImageOrder.push_back(AImage);
  FImageBytes += size;
  return b;
}

void TpdfRenderer::ClearImageCache() {
  FImageCache.clear();
  FImageOrder.clear();
  FImageBytes = 0;
}

// ---- optional content ------------------------------------------------------------------

bool TpdfRenderer::IsOCHidden(TpdfObject* AOC) {
  TpdfObject* o = FDocument->Resolve(AOC);
  if (!o) return false;
  // Visibility goes by object identity, which is why the argument is resolved first, just as the
  // entries of the list were.
  if (InList(FHiddenOCGs, o)) return true;
  auto* d = PdfCast<TpdfDict>(o);
  if (!d || FDocument->ResolveName(d->Get("Type"), "") != "OCMD") return false;
  TpdfObject* groups = FDocument->Resolve(d->Get("OCGs"));
  std::vector<TpdfObject*> list;
  if (auto* a = PdfCast<TpdfArray>(groups)) {
    for (int32_t i = 0; i < a->Count(); ++i)
      if (TpdfObject* g = FDocument->Resolve(a->Items(i))) list.push_back(g);
  } else if (PdfCast<TpdfDict>(groups)) {
    list.push_back(groups);
  }
  // A membership dictionary that names no existing group does not hide anything.
  if (list.empty()) return false;
  const size_t n = list.size();
  size_t on = 0;
  for (TpdfObject* g : list)
    if (!InList(FHiddenOCGs, g)) ++on;
  // Each return answers whether the content is hidden, the reverse of the policy's name. With two
  // groups of which one is on, AllOn and AllOff hide the content, while AnyOn and AnyOff show it.
  // Unknown policies are treated as AnyOn.
  const std::string p = FDocument->ResolveName(d->Get("P"), "AnyOn");
  if (p == "AllOn") return on < n;
  if (p == "AnyOff") return on == n;
  if (p == "AllOff") return on > 0;
  return on == 0;
}

// Showing removes the group, hiding adds it unless it is listed already, so repeated calls have no
// further effect. The change lasts for all later pages of this renderer.
void TpdfRenderer::SetLayerVisible(TpdfObject* AOcg, bool AVisible) {
  TpdfObject* o = FDocument->Resolve(AOcg);
  if (!o) return;
  if (AVisible) FHiddenOCGs.erase(std::remove(FHiddenOCGs.begin(), FHiddenOCGs.end(), o), FHiddenOCGs.end());
  else if (!InList(FHiddenOCGs, o)) FHiddenOCGs.push_back(o);
}

bool TpdfRenderer::LayerVisible(TpdfObject* AOcg) { return !InList(FHiddenOCGs, FDocument->Resolve(AOcg)); }

// ---- glyph sources -----------------------------------------------------------------------

namespace {

TpdfFontProgram* LoadSubstitute(TpdfRenderer* R, const std::string& base, const TpdfFontFace& face,
                                std::map<std::string, std::unique_ptr<TpdfFontProgram>>& subs, bool ANotEmbedded);

// URW's base 35 family for a font named exactly as one of the standard 14: the closest
// shapes for drawing (the metric twins such as Liberation are heavier). nullptr otherwise.
const char* UrwFamily(const std::string& base) {
  const int32_t i = PdfStd14Index(base);
  if (i == kStd14Symbol) return "Standard Symbols PS";
  if (i == kStd14Zapf) return "D050000L";
  // A standard index alone is not enough: the name without its subset prefix must equal the
  // standard one apart from case, otherwise the general search by name takes over.
  if (i < 0 || !SameText(PdfStd14Name(i), PdfStripSubsetPrefix(base))) return nullptr;
  return i < 4 ? "Nimbus Sans" : i < 8 ? "Nimbus Roman" : "Nimbus Mono PS";
}

// ANotEmbedded: the face stands in for the whole font, which says so when the face is loaded; a
// program that lost some glyphs has already said it is incomplete.
TpdfFontProgram* FindSubstitute(TpdfRenderer* R, TpdfFont* AFont,
                                std::map<std::string, std::unique_ptr<TpdfFontProgram>>& subs,
                                bool ANotEmbedded = true) {
  const std::string& base = AFont->BaseFont();
  TpdfFontFace face;
  TpdfSystemFonts& fonts = PdfSystemFonts();
  // CJK text takes a face of its collection's script, as the peers find one through fontconfig.
  if (AFont->Kind() == fkType0 && !AFont->Collection().empty())
    for (const std::string& family : OsCjkFamilies(AFont->Collection(), AFont->IsSerif()))
      if (fonts.Find(family, false, false, face)) return LoadSubstitute(R, base, face, subs, ANotEmbedded);
  // The exact family is tried before any name rewriting; if it is not installed, the search goes
  // on below.
  const char* urw = UrwFamily(base);
  if (urw && fonts.Find(urw, AFont->IsBold(), AFont->IsItalic(), face)) return LoadSubstitute(R, base, face, subs, ANotEmbedded);
  // Reduces the font name to a family to search for. Later rules override earlier ones, so a
  // fixed-pitch font ends as Courier New even when it has serifs.
  std::string name = (base.empty() || AFont->Std14Index() >= 0) ? "Helvetica" : base;
  const bool serif = base.find("Times") != std::string::npos ||
                     (AFont->IsSerif() && base.find("Arial") == std::string::npos);
  if (serif) name = "Times New Roman";
  if (AFont->IsFixedPitch()) name = "Courier New";
  // Drops the style part, since bold and italic are passed separately: Verdana-Bold becomes
  // Verdana. The next step takes off one trailing MT or PS, so GeorgiaMT becomes Georgia.
  size_t cut = name.find_first_of(",-");
  if (cut != std::string::npos) name.resize(cut);
  if (name.size() >= 2 && (EndsStr("MT", name) || EndsStr("PS", name))) name.resize(name.size() - 2);
  if (!fonts.Find(name, AFont->IsBold(), AFont->IsItalic(), face) &&
      !fonts.FindWithFallback(name, AFont->IsBold(), AFont->IsItalic(), face))
    return nullptr;
  return LoadSubstitute(R, base, face, subs, ANotEmbedded);
}

TpdfFontProgram* LoadSubstitute(TpdfRenderer* R, const std::string& base, const TpdfFontFace& face,
                                std::map<std::string, std::unique_ptr<TpdfFontProgram>>& subs, bool ANotEmbedded) {
  // Keyed by file and face index, so all fonts that fall back to the same face share one program,
  // and the warning comes only when that face is first loaded.
  const std::string key = face.FileName + "#" + std::to_string(face.Index);
  auto it = subs.find(key);
  if (it != subs.end()) return it->second.get();
  try {
    auto prog = std::make_unique<TpdfTrueTypeProgram>(TpdfTrueType::LoadFromFile(face.FileName, face.Index));
    // The raw pointer is taken before the move; it stays valid while the map keeps the entry.
    TpdfFontProgram* raw = prog.get();
    subs[key] = std::move(prog);
    if (ANotEmbedded) R->AddWarning(Format("Schrift \"%s\" nicht eingebettet: Ersatz %s.", {base, face.Family}));
    return raw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// Makes the box at first use and keeps it even when no program was found, so a failed load or
// search is not repeated for every glyph. An embedded program that throws or yields nothing is
// replaced by a substitute.
TpdfRenderer::TProgramBox* TpdfRenderer::ProgramFor(TpdfFont* AFont) {
  auto it = FPrograms.find(AFont);
  if (it != FPrograms.end()) return it->second.get();
  auto box = std::make_unique<TProgramBox>();
  if (AFont->FontFile()) {
    try {
      box->Prog = PdfLoadEmbeddedProgram(AFont).release();
      box->Owns = box->Prog != nullptr;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      AddWarning(Format("Schrift \"%s\" nicht lesbar (%s): Ersatz.", {AFont->BaseFont(), std::string(e.what())}));
    }
  }
  if (!box->Prog) {
    box->Prog = FindSubstitute(this, AFont, FSubstitutes);
    const int32_t std14 = PdfStd14Index(AFont->BaseFont());
    if (auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(box->Prog); tt && (std14 == kStd14Symbol || std14 == kStd14Zapf)) {
      const int32_t table = std14 == kStd14Symbol ? 1 : 2;
      // Tests with the letter a: if the face lacks the character that the set assigns to this code
      // but has one at the code itself, its cmap is keyed by code.
      box->ByCode = !tt->Font().HasChar(PdfSymbolUnicode(table, 'a')) && tt->Font().HasChar('a');
    }
  }
  return FPrograms.emplace(AFont, std::move(box)).first->second.get();
}

double TpdfRenderer::ProgramAdvance(TpdfFont* AFont, uint32_t ACode, double AWidth) {
  if (!AFont || AFont->Kind() == fkType3 || AFont->Kind() == fkType0) return AWidth;
  TProgramBox* box = ProgramFor(AFont);
  if (!box->Prog) return AWidth;
  const bool substitute = !AFont->FontFile() || !box->Owns;
  const int32_t gid = ProgramGid(AFont, box->Prog, substitute, box->ByCode, ACode);
  if (gid < 0) return AWidth;
  // FontMatrix scales glyph units to text space: an advance of 1024 with A = 1/2048 gives 500.
  // Zero, negative and non-finite results fall back to AWidth.
  const double adv = box->Prog->Advance(gid) * box->Prog->FontMatrix().A * 1000;
  return adv > 0 && std::isfinite(adv) ? adv : AWidth;
}

bool TpdfRenderer::HasFontProgram(TpdfFont* AFont) { return AFont && ProgramFor(AFont)->Prog; }

bool TpdfRenderer::UsesSubstitute(TpdfFont* AFont) { return HasFontProgram(AFont) && !ProgramFor(AFont)->Owns; }

bool TpdfRenderer::GlyphOutline(TpdfFont* AFont, uint32_t ACode, double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix) {
  APath.Clear();
  AMatrix = TpdfMatrix::Identity();
  if (!AFont || AFont->Kind() == fkType3) return false;
  TProgramBox* box = ProgramFor(AFont);
  if (!box->Prog) return false;
  // A font whose embedded program failed to load counts as substituted too, so its codes are
  // looked up by character and not by the embedded encoding.
  const bool substitute = !AFont->FontFile() || !box->Owns;
  bool missing = false;
  if (ProgramGlyph(AFont, box->Prog, substitute, box->ByCode, ACode, AWidth, APath, AMatrix, missing)) return true;
  // Only a code without a glyph in an incomplete embedded program goes on to the fallback. A glyph
  // that exists but has no outline, such as a space, ends here with false.
  if (!missing || substitute || !box->Prog->Incomplete()) return false;
  // A program cut off in its glyphs: what it lost comes from an installed face, as a
  // font without program would.
  if (!box->FallbackTried) {
    box->FallbackTried = true;
    AddWarning(Format("Schrift \"%s\" nicht lesbar (%s): Ersatz.", {AFont->BaseFont(), std::string("Schriftprogramm unvollständig")}));
    box->Fallback = FindSubstitute(this, AFont, FSubstitutes, false);
  }
  return box->Fallback &&
         ProgramGlyph(AFont, box->Fallback, true, false, ACode, AWidth, APath, AMatrix, missing);
}

int32_t TpdfRenderer::ProgramGid(TpdfFont* AFont, TpdfFontProgram* AProgram, bool ASubstitute, bool AByCode,
                                 uint32_t ACode) {
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(AProgram);
  int32_t gid = -1;
  if (ASubstitute) {
    // A code-keyed face is asked by code first; only when that finds no glyph above 0 does the
    // lookup by character follow.
    if (AByCode && tt && ACode < 256) gid = tt->Font().GlyphIndex(ACode);
    std::string u = gid > 0 ? std::string() : AFont->WinAnsiBullet(ACode) ? "\xE2\x80\xA2" : AFont->UnicodeStrict(ACode);
    // A collection's CIDs name their characters.
    if (u.empty() && gid <= 0 && AFont->Kind() == fkType0) u = AFont->CollectionText(ACode);
    // Only the first code point is looked up, so a code that stands for several characters gets
    // the glyph of the first. Substitutes other than TrueType leave gid at -1.
    if (!u.empty() && tt) gid = tt->Font().GlyphIndex(FirstCodePoint(u));
  } else {
    // With its own program the font's encoding decides the glyph, and no Unicode text is needed.
    gid = PdfEmbeddedGid(AFont, AProgram, ACode);
  }
  return gid;
}

bool TpdfRenderer::ProgramGlyph(TpdfFont* AFont, TpdfFontProgram* AProgram, bool ASubstitute, bool AByCode,
                                uint32_t ACode, double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix, bool& AMissing) {
  AMissing = false;
  const int32_t gid = ProgramGid(AFont, AProgram, ASubstitute, AByCode, ACode);
  if (gid < 0) {
    AMissing = true;
    return false;
  }
  // The glyph was found but has nothing to draw. AMissing stays false, which keeps GlyphOutline
  // from searching for a replacement.
  if (!AProgram->GlyphPath(gid, APath) || APath.IsEmpty()) {
    APath.Clear();
    return false;
  }
  AMatrix = AProgram->FontMatrix();
  // CJK faces set every glyph in its own cell, as the peers draw them: not stretched.
  if (ASubstitute && AWidth > 0 && AFont->Collection().empty()) {
    double adv = AProgram->Advance(gid) * AMatrix.A;
    // Avoids dividing by a zero or tiny advance.
    if (adv > 0.01) {
      // Stretches a substitute glyph horizontally to the width the document expects, within limits
      // that keep it legible. A width of 600 over an advance of 0.5 gives 1.2; a width of 250 over
      // 0.6 would give about 0.42 and is held at 0.5.
      double s = std::clamp(AWidth / 1000 / adv, 0.5, 1.5);
      AMatrix = AMatrix.Multiply(TpdfMatrix::Scale(s, 1));
    }
  }
  return true;
}
