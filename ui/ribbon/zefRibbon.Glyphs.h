// Ribbon glyphs: the bitmaps of the glyph table's icons by name, pixel size and colour (cached),
// the preparation of SVG texts (recolouring, cleanup, stroke widths, class and pattern fills),
// their rasterisation with optional thinning, the one notice when the backend fails, and the
// device-pixel helpers every painting control shares. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TSkSvgDocument;

// ---- Glyph bitmap service ------------------------------------------------------------------

// A cached bitmap of size x size (owned by the cache: draw it, never keep or free it), or null.
TBitmap* ZefRibbonGlyphBitmap(const std::string& AName, const std::vector<std::string>& ACollections,
                              int32_t ASize, TAlphaColor AAccent, TAlphaColor AColor);
TBitmap* ZefRibbonGlyphBitmapSized(const std::string& AName, const std::vector<std::string>& ACollections,
                                   int32_t AWidth, int32_t AHeight, TAlphaColor AAccent, TAlphaColor AColor);
// A new bitmap of an SVG text, owned by the caller, or null.
std::unique_ptr<TBitmap> ZefRibbonRenderSvg(const std::string& ASvg, int32_t AWidth, int32_t AHeight,
                                            TAlphaColor AAccent, TAlphaColor AColor);
bool ZefRibbonGlyphExists(const std::string& AName);
// "Symbole: N gerastert, M ms".
std::string ZefRibbonGlyphStatsText();
// Factor for stroke widths; nothing changes it.
extern float ZefRibbonGlyphStrokeFactor;

// ---- Rasterisation settings and backend state -----------------------------------------------

// Thinning amount in target pixels (0 or less: off), applied only when the larger bitmap side
// lies within the range.
extern float ZefRibbonGlyphThinning;
extern int32_t ZefRibbonGlyphThinMinPixels;
extern int32_t ZefRibbonGlyphThinMaxPixels;
// The file name of the library that renders SVG (our Skia layer draws SVG through librsvg).
extern const char* const SkiaRuntimeFileName;
// Bitmaps above this many pixels a side are refused (none), not allocated.
inline constexpr int32_t kZefRibbonMaxGlyphPixels = 4096;

// Shows a notice text to the user without waiting (the application's asynchronous message
// dialog). Without a hook the notice goes to the standard error stream.
using TZefRibbonNoticeHook = std::function<void(const std::string&)>;
void ZefRibbonSetNoticeHook(TZefRibbonNoticeHook AHook);

// ---- Device pixels ---------------------------------------------------------------------------

enum TZefRibbonTriangleDirection : uint8_t { zrtdUp, zrtdDown, zrtdLeft, zrtdRight };

// The control's device scale (absolute scale times the screen's), at least 1; 1 without one.
float ZefRibbonGlyphScale(TControl* AControl);
// Device pixels of a logical size, at least 1.
int32_t ZefRibbonGlyphPixels(TControl* AControl, float ASize);
// The rectangle with its edges on device pixel boundaries.
TRectF ZefRibbonSnapRect(const TRectF& ARect, float AScale);
// A small filled triangle centred on ACentre, snapped to device pixels.
void ZefRibbonDrawChevron(TControl* AControl, TCanvas* ACanvas, TPointF ACentre, TZefRibbonTriangleDirection ADirection,
                          TAlphaColor AColor, float AWidth, float AHeight, float AOpacity);

// ---- Internals, open to the tests -------------------------------------------------------------

std::string SvgHexColor(TAlphaColor AColor);
std::string ApplySvgGlyphColor(const std::string& ASvg, TAlphaColor AColor);
std::string ApplySvgAccentColor(const std::string& ASvg, TAlphaColor AAccent);
std::string CleanupSvgText(const std::string& ASvg);
std::string ScaleSvgStrokeWidths(const std::string& ASvg, float AFactor);
std::string InlineSvgClassFills(const std::string& ASvg);
std::string ResolveSvgStyleBlock(const std::string& ASvg);

struct TZefSvgSize {
  float Width = 24, Height = 24;
};
std::unique_ptr<TBitmap> RenderSvgText(const std::string& ASvg, int32_t AWidth, int32_t AHeight);
TZefSvgSize ParseSvgSize(const std::string& ASvg);
float ParseSvgLength(const std::string& AText);
void FitSvgToCanvas(TSkCanvas* ACanvas, TZefSvgSize ASize, float AWidth, float AHeight);
// The drawing at four times the size with its coverage eroded, or null when thinning is off.
ISkImage RenderThinnedSvg(const TSkSvgDocument* ADom, TZefSvgSize ASize, int32_t AWidth, int32_t AHeight);
bool BitmapHasVisiblePixel(const TBitmap* ABitmap);
void NotifyGlyphBackendUnavailable(const std::string& AMessage, const std::exception* AError);
void NotifyGlyphDataUnavailable(const std::exception* AError);
void NotifySkiaUnavailable(const std::exception* AError);
void NotifyGlyphInitFailed(const std::exception* AError);

namespace zef::ribbon::detail {
// The glyph name resolution of the service (trimmed, then the table's letter case).
std::string ResolveGlyphName(const std::string& AName);
std::string GlyphCacheKey(const std::string& ATableKey, int32_t AWidth, int32_t AHeight, TAlphaColor AAccent,
                          TAlphaColor AColor);
int64_t GlyphRenderCount();
bool GlyphBackendUnavailable();
// Back to the state at program start: no cache, no names, counters at 0, backend available.
void ResetGlyphService();
// The clock of the render stopwatch in milliseconds (tests give a fake one; null: steady clock).
void SetGlyphStopwatchClock(std::function<double()> AClock);
// The screen scale the device-pixel helpers use, in place of the window's (0: the window's).
void SetGlyphSceneScaleOverride(float AScale);
// The screen scale of the control's window (1 when it is in none).
float GlyphSceneScale(TControl* AControl);
// The three corners of a chevron: two base points, then the tip.
std::array<TPointF, 3> TrianglePoints(TControl* AControl, TPointF ACentre, TZefRibbonTriangleDirection ADirection,
                                      float AWidth, float AHeight);
}  // namespace zef::ribbon::detail
