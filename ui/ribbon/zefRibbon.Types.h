// What all ribbon components share: enumerations, the interfaces between a styler and its
// clients and between compact commands and the Mac presentation, and the cached text routines
// with which every ribbon control measures and draws its texts. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"

class TControl;
class TZefRibbonStyler;

enum TZefRibbonButtonLayout : uint8_t { blSmall, blLarge };
enum TZefRibbonButtonWidthMode : uint8_t { bwmAuto, bwmManual };
enum TZefRibbonMacTheme : uint8_t { rmtSystem, rmtLight, rmtDark };
enum TZefRibbonPresentationMode : uint8_t { rpmAuto, rpmClassic, rpmMacToolbar };

// Implemented by components that take their colours from a styler.
class IZefRibbonStyleClient {
 public:
  virtual ~IZefRibbonStyleClient() = default;
  virtual void ApplyStyleManagerValues(TZefRibbonStyler* AStyler) = 0;
};

// A command that the Mac menu bar and toolbar show as one entry.
class IZefRibbonCompactCommand {
 public:
  virtual ~IZefRibbonCompactCommand() = default;
  virtual std::string CompactCommandCaption() = 0;
  virtual void ExecuteCompactCommand(TControl* AOpener) = 0;
};

// Added to every measured width so that a caption never touches its neighbour.
inline constexpr float ZefRibbonTextPadding = 2;

float ZefRibbonEnsureRange(float AValue, float AMin, float AMax);
// rpmAuto is the classic ribbon here (the Mac toolbar needs the native title bar); the Mac
// toolbar stays available when chosen.
TZefRibbonPresentationMode ZefRibbonResolvePresentationMode(TZefRibbonPresentationMode AMode);

// Width of a caption in AStyle (TFontStyle bits) on the shared measuring canvas: at ASize when
// positive, else the canvas size plus ASizeDelta, at least AMinSize when that is positive;
// the padding included. Cached; the estimate when no canvas or no width.
float ZefRibbonTextWidth(std::string_view AText, uint8_t AStyle, float ASize, float ASizeDelta, float AMinSize);
// A width from the character count, for when nothing can be measured.
float ZefRibbonEstimateTextWidth(std::string_view AText, uint8_t AStyle, float ASize, float ASizeDelta,
                                 float AMinSize);
// Width and height with the canvas's current font, cached; 0 without canvas or text.
float ZefRibbonCanvasTextWidth(TCanvas* ACanvas, std::string_view AText);
float ZefRibbonCanvasTextHeight(TCanvas* ACanvas, std::string_view AText);
// Draws the text in the canvas's font and fill colour into the rectangle, through a cached
// layout; a single line keeps its layout for any rectangle.
void ZefRibbonFillText(TCanvas* ACanvas, const TRectF& ARect, std::string_view AText, bool AWordWrap,
                       float AOpacity, TFillTextFlags AFlags, TTextAlign ATextAlign, TTextAlign AVTextAlign);
// Empties both caches (new fonts make their entries wrong).
void ZefRibbonClearTextCaches();
// "Text: … Aufrufe, … gemessen, … ms; Zeichnen: … Aufrufe, … Layouts, … ms".
std::string ZefRibbonTextStatsText();

namespace zef::ribbon {
// Counters of the text caches, for tests and the statistics line.
struct TTextCacheStats {
  uint64_t TextCalls = 0, TextsMeasured = 0, DrawCalls = 0, LayoutsBuilt = 0;
  size_t Widths = 0, Layouts = 0;
};
TTextCacheStats TextCacheStats();
// The cache limits: a store into a full cache empties it first.
inline constexpr size_t kMaxWidths = 20000;
inline constexpr size_t kMaxLayouts = 4000;
}  // namespace zef::ribbon
