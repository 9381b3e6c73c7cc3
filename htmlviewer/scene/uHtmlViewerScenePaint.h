// The box painters every painted box of the viewer shares (containers, table rows and cells,
// text backgrounds), the image placeholder, the fallback of a failed image and the broken-image
// glyph. They draw on a TCanvas and keep no state; a null canvas draws nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

// A colour is painted when its alpha byte is not 0.
inline bool IsVisibleHtmlColor(TAlphaColor AColor) { return AColor > 0x00FFFFFF; }

// Fills the box in the colour, or in the linear gradient when asked for and at least two stops
// are given (AngleDeg 0 runs bottom to top, 90 left to right), with round corners of ARadius.
void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg, float ARadius);
// The same with each corner's radius (top-left, top-right, bottom-right, bottom-left); radii that
// do not fit a side shrink together, as CSS scales them.
void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg,
                           const THtmlCornerRadii& ARadii);
// A box's background with its one radius (ARadius, clamped to the box) or, where ACorners differ
// and their largest is AUnclamped (the box's declared radius), with each corner's.
void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg, float ARadius,
                           float AUnclamped, const THtmlCornerRadii& ACorners);
// A solid border of one colour and width on every side, stroked along each corner's radius where
// ACorners differ and their largest is AUnclamped; false (nothing drawn) for any other border.
bool StrokeHtmlBoxCornerBorder(TCanvas* ACanvas, const TRectF& ABox, TAlphaColor AColor, THtmlBorderEdges AEdges,
                               const THtmlBorderSideWidths& ASideWidths, const THtmlBorderSideColors& ASideColors,
                               bool ADashed, float AThickness, float AUnclamped, const THtmlCornerRadii& ACorners);
// The outline of a box with each corner's radius, as an SVG path; empty for a box without area.
std::string HtmlRoundedBoxPath(const TRectF& ARect, const THtmlCornerRadii& ARadii);

// Strokes a box border: one outline when the sides carry no widths or the same width and
// colour, the CSS triangle when one side is visible between two transparent neighbours and
// opposite nothing, else every visible side on its own. Sides of the styles double, groove,
// ridge, inset and outset (AStyles) are drawn in their stripes and shades, a square box's sides
// meeting on the diagonals of its corners.
void DrawHtmlBoxBorder(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, THtmlBorderEdges AEdges,
                       const THtmlBorderSideWidths& ASideWidths, const THtmlBorderSideColors& ASideColors, bool ADashed,
                       float AThickness, float ARadius, const THtmlBorderSideStyles& AStyles = {});

// The darker and the lighter shade of a groove, ridge, inset or outset border in AColor; a colour
// too dark to darken takes its lightened colour as the darker shade.
void ShadeHtmlBorderColor(TAlphaColor AColor, TAlphaColor& ADarker, TAlphaColor& ALighter);

// A border of one width and colour: the rounded box for all edges (an empty set means all),
// else the chosen edges as lines inset by half the thickness.
void StrokeHtmlBoxOutline(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, THtmlBorderEdges AEdges,
                          bool ADashed, float AThickness, float ARadius);

// An image that is loading or blocked: a light box, the glyph when there is room, the text.
void DrawImagePlaceholder(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText);
// The placeholder has room for a whole line of AText beside its glyph; a lower box (one laid out
// as the line of the picture's alternative text) shows that text as a picture that failed does.
bool ImagePlaceholderHoldsLabel(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText);

// An image that failed: the glyph in the corner and the alternative text beside it. ABreakWords:
// the box was laid out with words broken between characters where a line could not hold them.
void DrawBrowserImageFallback(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AAltText, TAlphaColor AColor,
                              std::u16string_view AFontFamily, float AFontSize, bool ABreakWords = false);

// The broken-image glyph, 6 px in from the box's top-left corner and at most 22 px square;
// nothing when less than 10 px fit.
void DrawMissingImageIcon(TCanvas* ACanvas, const TRectF& ARect);
