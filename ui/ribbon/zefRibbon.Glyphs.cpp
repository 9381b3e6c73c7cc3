/*
 * Turns icons, named in the glyph table or given as SVG text, into bitmaps and supplies the
 * device-pixel geometry for painting. A named request resolves the name, then goes through the
 * collections in order, looking in the cache first and rendering on a miss. Rendering rewrites the
 * SVG text and tries up to three variants until one shows a visible pixel. A backend failure sets
 * a shared flag that stops further rendering until the service is reset, and queues a single
 * notice. Cache, name list, counters and flags are plain globals without locks, so all calls
 * belong on one thread.
 */
#include "ui/ribbon/zefRibbon.Glyphs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/skia/zefSkia.Image.h"
#include "ui/ribbon/zefRibbon.GlyphData.h"

// At 1 the widths in the SVG stay as written. This and the thinning settings below are part of the
// cache key, so a change takes effect with the next request.
float ZefRibbonGlyphStrokeFactor = 1.0f;
float ZefRibbonGlyphThinning = 0;
int32_t ZefRibbonGlyphThinMinPixels = 0;
// The default range admits every bitmap size, so the thinning amount alone decides.
int32_t ZefRibbonGlyphThinMaxPixels = 2147483647;
// A const pointer at namespace scope would be local to this file; the extern declaration in the
// header gives it external linkage.
const char* const SkiaRuntimeFileName = "librsvg-2.so.2";

namespace {

constexpr size_t kMaxSvgTextBytes = 2 * 1024 * 1024;
constexpr size_t kMaxSvgElements = 50000;

// Backend state.
bool GBackendUnavailable = false;
// Keeps the notice to one, however many glyphs fail afterwards.
bool GNoticeShown = false;
TZefRibbonNoticeHook GNoticeHook;

// Glyph service state.
std::unique_ptr<std::unordered_map<std::string, std::unique_ptr<TBitmap>>> GCache;
// GNameIndex stores positions in this array, so the two must always be filled and cleared
// together.
std::vector<std::string> GNames;
// The entry of each name by its ASCII capitals: the array holds each such name once, so this
// finds the same entry as a scan from the front, without the scan.
std::unordered_map<std::string, size_t> GNameIndex;
// Also true after a failed load, so the list is not requested again for every glyph.
bool GNamesLoaded = false;
// Counts attempts, including those that gave no bitmap; cache hits do not count.
int64_t GRenderCount = 0;
double GRenderMs = 0;
std::function<double()> GClock;

double NowMs() {
  // Only differences between two readings are used, so the starting point of the clock does not
  // matter.
  if (GClock) return GClock();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Icons are small: a text far beyond any icon (its size or its number of elements) is refused
// before the preparation and the SVG reader spend seconds on it.
bool SvgTextWithinBounds(const std::string& ASvg) {
  return ASvg.size() <= kMaxSvgTextBytes &&
         static_cast<size_t>(std::count(ASvg.begin(), ASvg.end(), '<')) <= kMaxSvgElements;
}

std::string FloatText(float AValue) { return FloatToStr(static_cast<double>(AValue)); }

// Filled from the right, one hex digit per four bits, always eight digits. Unlike SvgHexColor it
// keeps the alpha, so colours that differ only there get different cache keys.
std::string Hex8(TAlphaColor AColor) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, AColor >>= 4) out[static_cast<size_t>(i)] = kHex[AColor & 15];
  return out;
}

// Changes ASCII letters only, leaving the bytes of UTF-8 characters alone. Index and lookup both
// use it and must go on sharing one folding.
std::string AsciiUpper(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return AText;
}

// The entry of the glyph name array equal to the name apart from ASCII letter case, or null.
const std::string* FindGlyphName(const std::string& AName) {
  const auto it = GNameIndex.find(AsciiUpper(AName));
  return it == GNameIndex.end() ? nullptr : &GNames[it->second];
}

// The cast matters: where char is signed, bytes from 128 up would be negative and would be cut off
// as if they were control characters.
std::string TrimControl(const std::string& AText) {
  size_t s = 0, e = AText.size();
  while (s < e && static_cast<uint8_t>(AText[s]) <= 32) ++s;
  while (e > s && static_cast<uint8_t>(AText[e - 1]) <= 32) --e;
  return AText.substr(s, e - s);
}

// Collection "Base" and name "Open" give "ZRSVG_Base__Open".
std::string GlyphTableKey(const std::string& ACollection, const std::string& AName) {
  return "ZRSVG_" + ACollection + "__" + AName;
}

void EnsureGlyphNameList() {
  if (GNamesLoaded || GBackendUnavailable) return;
  try {
    // Loaded into a local list first, so a load that throws halfway never leaves a partial list in
    // GNames.
    std::vector<std::string> list;
    ZefRibbonGlyphNames(&list);
    GNames = std::move(list);
    GNameIndex.clear();
    for (size_t i = 0; i < GNames.size(); ++i) GNameIndex.emplace(AsciiUpper(GNames[i]), i);
    GNamesLoaded = true;
  } catch (const std::exception& e) {
    GNames.clear();
    GNameIndex.clear();
    GNamesLoaded = true;
    NotifyGlyphDataUnavailable(&e);
  }
}

// A data error marks the backend as unavailable and then looks like an empty entry, so callers
// need only one test.
std::string LookupGlyphSvg(const std::string& AKey) {
  try {
    return ZefRibbonGlyphSvg(AKey);
  } catch (const std::exception& e) {
    NotifyGlyphDataUnavailable(&e);
    return {};
  }
}

std::unique_ptr<TBitmap> RenderGlyphKey(const std::string& AKey, int32_t AWidth, int32_t AHeight, TAlphaColor AAccent,
                                        TAlphaColor AColor) {
  const std::string svg = LookupGlyphSvg(AKey);
  if (svg.empty()) return nullptr;
  return ZefRibbonRenderSvg(svg, AWidth, AHeight, AAccent, AColor);
}

}  // namespace

namespace zef::ribbon::detail {

// A name the table does not have comes back trimmed but otherwise unchanged, so the lookup is
// still tried with it. Only an empty or blank name gives an empty result.
std::string ResolveGlyphName(const std::string& AName) {
  const std::string t = TrimControl(AName);
  if (t.empty()) return t;
  EnsureGlyphNameList();
  const std::string* n = FindGlyphName(t);
  return n ? *n : t;
}

// Everything that affects the picture has to be in the key, or a request could be given a bitmap
// made for other values. A 16 by 24 request adds "|16x24", then accent and colour as eight hex
// digits each, then the settings.
std::string GlyphCacheKey(const std::string& ATableKey, int32_t AWidth, int32_t AHeight, TAlphaColor AAccent,
                          TAlphaColor AColor) {
  std::string k = ATableKey;
  k += '|';
  k += std::to_string(AWidth);
  k += 'x';
  k += std::to_string(AHeight);
  k += '|';
  k += Hex8(AAccent);
  k += '|';
  k += Hex8(AColor);
  // The settings part is the same for every request until a setting changes: format it once.
  static float stroke = -1, thin = -1;
  static int32_t thinMin = -1, thinMax = -1;
  static std::string settings;
  // The empty test makes the first call format the text even if a setting happens to equal its
  // starting value of -1.
  if (settings.empty() || stroke != ZefRibbonGlyphStrokeFactor || thin != ZefRibbonGlyphThinning ||
      thinMin != ZefRibbonGlyphThinMinPixels || thinMax != ZefRibbonGlyphThinMaxPixels) {
    stroke = ZefRibbonGlyphStrokeFactor;
    thin = ZefRibbonGlyphThinning;
    thinMin = ZefRibbonGlyphThinMinPixels;
    thinMax = ZefRibbonGlyphThinMaxPixels;
    settings = "|stroke=" + FloatText(stroke) + "|thin=" + FloatText(thin) + "|thinrange=" + std::to_string(thinMin) +
               "-" + std::to_string(thinMax);
  }
  k += settings;
  return k;
}

int64_t GlyphRenderCount() { return GRenderCount; }
bool GlyphBackendUnavailable() { return GBackendUnavailable; }

// Frees every cached bitmap, so pointers handed out earlier must not be used afterwards. The
// notice hook, the clock, the scale override and the rendering settings stay as they are.
void ResetGlyphService() {
  GCache.reset();
  GNames.clear();
  GNameIndex.clear();
  GNamesLoaded = false;
  GRenderCount = 0;
  GRenderMs = 0;
  GBackendUnavailable = false;
  GNoticeShown = false;
}

void SetGlyphStopwatchClock(std::function<double()> AClock) { GClock = std::move(AClock); }

}  // namespace zef::ribbon::detail

// ---- Notices ---------------------------------------------------------------------------------

void ZefRibbonSetNoticeHook(TZefRibbonNoticeHook AHook) { GNoticeHook = std::move(AHook); }

void NotifyGlyphBackendUnavailable(const std::string& AMessage, const std::exception* AError) {
  // Set before the early return, so a later failure still turns the backend off when the notice
  // has already been given.
  GBackendUnavailable = true;
  if (GNoticeShown) return;
  // Set before queueing, so another failure that happens before the queued notice runs does not
  // queue a second one.
  GNoticeShown = true;
  std::string text = AMessage;
  if (*SkiaRuntimeFileName) text += std::string("\n\nErwartete Runtime-Datei: ") + SkiaRuntimeFileName;
  if (AError) {
    const std::string msg = AError->what();
    // A message of nothing but blanks is left out; otherwise it is appended untrimmed.
    if (!TrimControl(msg).empty()) text += "\n\nTechnische Meldung: " + msg;
  }
  // Queued, so the failing call, which may be in the middle of painting, does not wait for the
  // notice. The text is captured by value because the exception is gone by then, and the hook is
  // the one set when the notice runs.
  TThread::Queue(nullptr, [text]() {
    if (GNoticeHook) GNoticeHook(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
  });
}

void NotifyGlyphDataUnavailable(const std::exception* AError) {
  NotifyGlyphBackendUnavailable(
      "Die SVG-Glyph-Daten konnten nicht initialisiert werden. Bitte die Anwendung mit den vollstaendigen "
      "zefRibbon-Glyph-Daten neu bauen und danach neu starten.",
      AError);
}

void NotifySkiaUnavailable(const std::exception* AError) {
  NotifyGlyphBackendUnavailable(
      "Skia konnte nicht geladen werden. zefRibbon benoetigt Skia fuer SVG-Glyphen. Bitte die passende "
      "Skia-Runtime fuer diese Plattform nachinstallieren bzw. korrekt deployen und die Anwendung neu starten.",
      AError);
}

void NotifyGlyphInitFailed(const std::exception* AError) {
  NotifyGlyphBackendUnavailable(
      "Die SVG-Glyphen konnten nicht initialisiert werden. Ursache ist meist eine fehlende Skia-Runtime oder ein "
      "Fehler im Glyph-Backend. Bitte Deployment und Build pruefen und die Anwendung neu starten.",
      AError);
}

// ---- Rasterisation ---------------------------------------------------------------------------

float ParseSvgLength(const std::string& AText) {
  std::string t = TrimControl(AText);
  if (t.empty()) return 0;
  size_t e = t.size();
  auto unit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%'; };
  while (e > 0 && unit(t[e - 1])) --e;
  t.resize(e);
  double v = 0;
  // Invariant settings, so "1.5" is read with a dot whatever the user's locale.
  if (!TryStrToFloat(t, v, TFormatSettings::Invariant())) return 0;
  return static_cast<float>(v);
}

// Takes the first usable source: the viewBox, then the width and height of the svg tag, then the
// default of 24 by 24. A source counts only when both of its sides are above zero.
TZefSvgSize ParseSvgSize(const std::string& ASvg) {
  TZefSvgSize def;
  // Returns the first group of the first match. A regex failure is treated like a missing
  // attribute, so the next source gets its turn.
  auto attr = [&ASvg](const char* APattern) -> std::string {
    try {
      std::vector<int64_t> g;
      const TRegEx8 rx(APattern, roIgnoreCase);
      if (!rx.Match(ASvg, 0, g) || g[2] < 0) return {};
      return ASvg.substr(static_cast<size_t>(g[2]), static_cast<size_t>(g[3] - g[2]));
    } catch (const ERegularExpressionError&) {
      return {};
    }
  };
  const std::string vb = attr(R"~(viewBox="([^"]+)")~");
  if (!vb.empty()) {
    std::vector<std::string> parts;
    std::string cur;
    // The added space closes the last number. "0 0 32,16" gives four parts, of which the last two
    // are width and height.
    for (char c : vb + " ") {
      if (c == ' ' || c == ',') {
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (parts.size() >= 4) {
      const float w = ParseSvgLength(parts[2]), h = ParseSvgLength(parts[3]);
      if (w > 0 && h > 0) return {w, h};
    }
  }
  // The white space required before "width" keeps "stroke-width" from matching, and [^>]* keeps
  // the search inside the svg tag.
  const float w = ParseSvgLength(attr(R"~(<svg\b[^>]*\swidth="([^"]+)")~"));
  const float h = ParseSvgLength(attr(R"~(<svg\b[^>]*\sheight="([^"]+)")~"));
  if (w > 0 && h > 0) return {w, h};
  return def;
}

// Keeps the proportions and centres the drawing. A 32 by 16 drawing on a 24 by 24 canvas gets
// scale 0.75, fills 24 by 12 and moves down by 6. The change stays on the canvas, so a caller that
// needs the old matrix must save it first.
void FitSvgToCanvas(TSkCanvas* ACanvas, TZefSvgSize ASize, float AWidth, float AHeight) {
  if (!ACanvas || !(AWidth > 0) || !(AHeight > 0) || !(ASize.Width > 0) || !(ASize.Height > 0)) return;
  const float s = std::min(AWidth / ASize.Width, AHeight / ASize.Height);
  // Translation before scaling: the drawing is scaled first and then moved by whole target units.
  // Swapped, the offset would be scaled too and the picture would sit off centre.
  ACanvas->Concat(TMatrix::CreateTranslation((AWidth - ASize.Width * s) * 0.5f, (AHeight - ASize.Height * s) * 0.5f));
  ACanvas->Concat(TMatrix::CreateScaling(s, s));
}

// Null also stands for "not applicable", and the caller then draws the SVG directly.
ISkImage RenderThinnedSvg(const TSkSvgDocument* ADom, TZefSvgSize ASize, int32_t AWidth, int32_t AHeight) {
  if (!(ZefRibbonGlyphThinning > 0) || !ADom || AWidth < 1 || AHeight < 1) return nullptr;
  const int32_t side = std::max(AWidth, AHeight);
  if (side < ZefRibbonGlyphThinMinPixels || side > ZefRibbonGlyphThinMaxPixels) return nullptr;
  // The drawing is four times as large, so the amount given in target pixels grows by four: 0.5
  // becomes a radius of 2.
  const float radius = ZefRibbonGlyphThinning * 4;
  ISkSurface surface = TSkSurface::MakeRaster(AWidth * 4, AHeight * 4);
  if (!surface) return nullptr;
  TSkCanvas& c = *surface->Canvas();
  c.Clear(0);
  FitSvgToCanvas(&c, ASize, static_cast<float>(AWidth * 4), static_cast<float>(AHeight * 4));
  ADom->Render(c, ASize.Width, ASize.Height);
  // Rounded to whole pixels, so an amount of 0.1 gives 0.4 and thus radius 0. The upper bound is
  // applied before the cast, so a huge setting cannot overflow it.
  const int32_t r = static_cast<int32_t>(std::min<int64_t>(RoundHalfEven(radius), AWidth * 4 + AHeight * 4));
  // The surface is handed over here, so the canvas reference c must not be used after this line.
  return SkErodeImage(TSkSurface::TakeImage(std::move(surface)), r, r);
}

// Looks at the fourth byte of each pixel, the alpha, and stops at the first one that is not zero.
// Rows are reached through the stride because they may be longer than the visible width.
bool BitmapHasVisiblePixel(const TBitmap* ABitmap) {
  if (!ABitmap || ABitmap->Width() == 0 || ABitmap->Height() == 0 || !ABitmap->Pixels()) return false;
  const uint8_t* p = ABitmap->Pixels();
  for (int32_t y = 0; y < ABitmap->Height(); ++y) {
    const uint8_t* row = p + static_cast<size_t>(y) * static_cast<size_t>(ABitmap->Stride());
    for (int32_t x = 0; x < ABitmap->Width(); ++x)
      if (row[x * 4 + 3]) return true;
  }
  return false;
}

// Null covers several outcomes: refused input, text that cannot be parsed, an exception, or a
// picture with nothing visible. Only the exception marks the backend as unavailable; a bad icon
// leaves it working for the others.
std::unique_ptr<TBitmap> RenderSvgText(const std::string& ASvg, int32_t AWidth, int32_t AHeight) {
  if (ASvg.empty() || GBackendUnavailable) return nullptr;
  // A size beyond any glyph gives none rather than a huge allocation.
  if (AWidth < 1 || AHeight < 1 || AWidth > kZefRibbonMaxGlyphPixels || AHeight > kZefRibbonMaxGlyphPixels)
    return nullptr;
  if (!SvgTextWithinBounds(ASvg)) return nullptr;
  try {
    const std::unique_ptr<TSkSvgDocument> dom =
        TSkSvgDocument::Make({reinterpret_cast<const uint8_t*>(ASvg.data()), ASvg.size()});
    if (!dom) return nullptr;
    const TZefSvgSize size = ParseSvgSize(ASvg);
    auto bmp = std::make_unique<TBitmap>(AWidth, AHeight);
    // Thrown to reach the handler below, so a failed allocation is reported like any other backend
    // failure.
    if (bmp->IsEmpty()) throw Exception("Die Bitmap konnte nicht angelegt werden");
    const ISkImage thinned = RenderThinnedSvg(dom.get(), size, AWidth, AHeight);
    TSkCanvas& c = *bmp->Canvas().Sk();
    c.Clear(0);
    if (thinned) {
      // Scales the image, four times as large, down to the bitmap size.
      SkDrawImageCubic(c, thinned, {0, 0, static_cast<float>(AWidth), static_cast<float>(AHeight)},
                       TSkCubicResampler::CatmullRom());
    } else {
      // The fitting matrix is undone afterwards, so the finished bitmap's canvas does not keep it.
      const int32_t saved = c.Save();
      FitSvgToCanvas(&c, size, static_cast<float>(AWidth), static_cast<float>(AHeight));
      dom->Render(c, size.Width, size.Height);
      c.RestoreToCount(saved);
    }
    // An empty picture counts as a failure, which lets ZefRibbonRenderSvg try its next variant.
    if (!BitmapHasVisiblePixel(bmp.get())) return nullptr;
    return bmp;
  } catch (const std::exception& e) {
    NotifySkiaUnavailable(&e);
    return nullptr;
  }
}

// ---- Glyph bitmap service --------------------------------------------------------------------

std::unique_ptr<TBitmap> ZefRibbonRenderSvg(const std::string& ASvg, int32_t AWidth, int32_t AHeight,
                                            TAlphaColor AAccent, TAlphaColor AColor) {
  if (ASvg.empty() || AWidth < 1 || AHeight < 1 || !SvgTextWithinBounds(ASvg)) return nullptr;
  // Glyph colour before accent: the other way round, an accent of #2F3B46 would be written into
  // the text and then recoloured by the glyph colour step.
  std::string s = ApplySvgGlyphColor(ASvg, AColor);
  s = ApplySvgAccentColor(s, AAccent);
  s = CleanupSvgText(s);
  s = ScaleSvgStrokeWidths(s, ZefRibbonGlyphStrokeFactor);
  // First with class fills written into the shapes, then the prepared text as it is, last with
  // pattern colours resolved inside the style block before inlining. Each further attempt runs
  // only when the one before gave null.
  if (auto b = RenderSvgText(InlineSvgClassFills(s), AWidth, AHeight)) return b;
  if (auto b = RenderSvgText(s, AWidth, AHeight)) return b;
  return RenderSvgText(InlineSvgClassFills(ResolveSvgStyleBlock(s)), AWidth, AHeight);
}

// The order of the collections is their priority: the first one with a cached or renderable glyph
// wins. The pointer stays valid while other glyphs are added, because the map holds each bitmap
// through its own allocation.
TBitmap* ZefRibbonGlyphBitmapSized(const std::string& AName, const std::vector<std::string>& ACollections,
                                   int32_t AWidth, int32_t AHeight, TAlphaColor AAccent, TAlphaColor AColor) {
  if (GBackendUnavailable) return nullptr;
  try {
    const std::string n = zef::ribbon::detail::ResolveGlyphName(AName);
    if (n.empty() || AWidth < 1 || AHeight < 1) return nullptr;
    if (!GCache) GCache = std::make_unique<std::unordered_map<std::string, std::unique_ptr<TBitmap>>>();
    for (const std::string& c : ACollections) {
      const std::string key = GlyphTableKey(c, n);
      const std::string cacheKey = zef::ribbon::detail::GlyphCacheKey(key, AWidth, AHeight, AAccent, AColor);
      const auto it = GCache->find(cacheKey);
      if (it != GCache->end()) return it->second.get();
      // Only successes are cached. A name that gives no bitmap is tried again, and counted again,
      // for every collection on every request.
      ++GRenderCount;
      const double start = NowMs();
      std::unique_ptr<TBitmap> b = RenderGlyphKey(key, AWidth, AHeight, AAccent, AColor);
      GRenderMs += NowMs() - start;
      if (b) return (GCache->emplace(cacheKey, std::move(b)).first->second).get();
    }
    return nullptr;
  } catch (const std::exception& e) {
    NotifyGlyphInitFailed(&e);
    return nullptr;
  }
}

TBitmap* ZefRibbonGlyphBitmap(const std::string& AName, const std::vector<std::string>& ACollections, int32_t ASize,
                              TAlphaColor AAccent, TAlphaColor AColor) {
  return ZefRibbonGlyphBitmapSized(AName, ACollections, ASize, ASize, AAccent, AColor);
}

// The name is compared without trimming, so " Open" is not found here although a bitmap request
// for it would resolve to "Open".
bool ZefRibbonGlyphExists(const std::string& AName) {
  try {
    EnsureGlyphNameList();
    return FindGlyphName(AName) != nullptr;
  } catch (const std::exception& e) {
    NotifyGlyphInitFailed(&e);
    return false;
  }
}

std::string ZefRibbonGlyphStatsText() {
  // The time is cut to whole milliseconds. The tiny addition keeps a sum such as 2.9999999999 from
  // showing as 2.
  return Format("Symbole: %d gerastert, %d ms",
                {static_cast<int64_t>(GRenderCount), static_cast<int64_t>(std::floor(GRenderMs + 1e-9))});
}

// ---- Device pixels ---------------------------------------------------------------------------

namespace {
float GSceneScaleOverride = 0;
}

namespace zef::ribbon::detail {
void SetGlyphSceneScaleOverride(float AScale) { GSceneScaleOverride = AScale; }
float GlyphSceneScale(TControl* AControl) {
  // The override applies even without a control or window.
  if (GSceneScaleOverride > 0) return GSceneScaleOverride;
  return AControl && AControl->ParentForm() ? FmxScreenScale(*AControl) : 1.0f;
}
}  // namespace zef::ribbon::detail

// The larger axis decides, so the glyph is sharp in both directions, and the absolute value covers
// mirrored controls. An absolute scale of 1 by 1.5 on a screen with scale 2 gives 3.
float ZefRibbonGlyphScale(TControl* AControl) {
  if (!AControl) return 1;
  const TPointF s = AControl->AbsoluteScale();
  return std::max(1.0f, std::max(std::abs(s.X), std::abs(s.Y)) * zef::ribbon::detail::GlyphSceneScale(AControl));
}

int32_t ZefRibbonGlyphPixels(TControl* AControl, float ASize) {
  // Rounded up so that a glyph is not rendered smaller than the area it covers: 15 at scale 1.25
  // is 18.75 and gives 19.
  const double v = std::ceil(static_cast<double>(std::max(1.0f, ASize)) * ZefRibbonGlyphScale(AControl));
  if (!(v > 0)) return 1;
  // Capped before the cast, since converting a double beyond the int32 range is undefined.
  return static_cast<int32_t>(std::min(v, 2147483647.0));
}

// Each edge is rounded by itself, so two rectangles sharing an edge still meet after snapping. At
// scale 2 an edge at 10.3 goes to 20.6, then 21, and comes back as 10.5. Exact halves go to the
// even pixel.
TRectF ZefRibbonSnapRect(const TRectF& ARect, float AScale) {
  const float s = std::max(1.0f, AScale);
  auto snap = [s](float v) { return static_cast<float>(RoundHalfEven(static_cast<double>(v) * s)) / s; };
  return {snap(ARect.Left), snap(ARect.Top), snap(ARect.Right), snap(ARect.Bottom)};
}

namespace zef::ribbon::detail {
// Centre and half extents are rounded separately in device pixels, which keeps the tip midway
// between the base corners. At scale 1 a width of 8 gives a half width of 4. Sizes below 2 are
// raised to 2, so the shape never collapses to a line.
std::array<TPointF, 3> TrianglePoints(TControl* AControl, TPointF ACentre, TZefRibbonTriangleDirection ADirection,
                                      float AWidth, float AHeight) {
  const float s = std::max(1.0f, ZefRibbonGlyphScale(AControl));
  auto round = [](double v) { return static_cast<float>(RoundHalfEven(v)); };
  const float cx = round(static_cast<double>(ACentre.X) * s) / s, cy = round(static_cast<double>(ACentre.Y) * s) / s;
  const float hw = std::max(1 / s, round(static_cast<double>(std::max(2.0f, AWidth)) * s * 0.5) / s);
  const float hh = std::max(1 / s, round(static_cast<double>(std::max(2.0f, AHeight)) * s * 0.5) / s);
  switch (ADirection) {
    case zrtdUp: return {{{cx - hw, cy + hh}, {cx + hw, cy + hh}, {cx, cy - hh}}};
    case zrtdLeft: return {{{cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy}}};
    case zrtdRight: return {{{cx - hw, cy - hh}, {cx - hw, cy + hh}, {cx + hw, cy}}};
    // Covers zrtdDown: the base is on top and the tip below.
    default: return {{{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx, cy + hh}}};
  }
}
}  // namespace zef::ribbon::detail

// The control serves only to find the scale and may be null, which means scale 1.
void ZefRibbonDrawChevron(TControl* AControl, TCanvas* ACanvas, TPointF ACentre, TZefRibbonTriangleDirection ADirection,
                          TAlphaColor AColor, float AWidth, float AHeight, float AOpacity) {
  if (!ACanvas) return;
  const auto p = zef::ribbon::detail::TrianglePoints(AControl, ACentre, ADirection, AWidth, AHeight);
  TSkPathBuilder b;
  b.MoveTo(p[0].X, p[0].Y).LineTo(p[1].X, p[1].Y).LineTo(p[2].X, p[2].Y).Close();
  // The canvas fill is changed and not put back, so a caller must set its own fill again before
  // its next drawing.
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = AColor;
  ACanvas->FillPath(b.Detach(), AOpacity);
}
