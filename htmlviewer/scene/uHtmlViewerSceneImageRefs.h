// What a newly arrived image means for a piece of content: nothing, a repaint, or a new layout
// because its natural size decides a box's size; and the small tag and style readers the tests
// share. Plain substring pre-tests come before any regular expression.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

enum THtmlImageRefreshMode : uint8_t { hirmNone = 0, hirmRepaint, hirmLayout };

inline THtmlImageRefreshMode MaxImageRefreshMode(THtmlImageRefreshMode A, THtmlImageRefreshMode B) {
  return A > B ? A : B;
}
inline THtmlImageRefreshMode RelaxClippedImageRefreshMode(THtmlImageRefreshMode AMode, bool AClipped) {
  return AClipped && AMode == hirmLayout ? hirmRepaint : AMode;
}
bool SameViewerImageUrl(std::u16string_view A, std::u16string_view B);
// Both trimmed and A-Z lower-cased non-empty, and the URL occurs in the text.
bool ContainsImageUrlText(std::u16string_view AText, std::u16string_view AUrl);

// The value of the attribute whose whole name is AName (A-Z case ignored; the first of
// duplicates) in one start tag, trimmed, as written; empty when absent. A name that merely ends
// in AName (data-src for src) is not it, nor is "src=" inside another attribute's value.
std::u16string GetHtmlTagAttribute(std::u16string_view ATagText, std::u16string_view AName);
// The trimmed value of the first declaration named exactly AName.
std::u16string GetInlineStyleProperty(std::u16string_view AStyleText, std::u16string_view AName);
// The leading number of any length ("12px", "50%", "1,5em"); 0 for auto, empty, bad or <= 0.
float ParseCssPixelLength(std::u16string_view AText);
inline bool HasPositiveCssPixelLength(std::u16string_view AText) { return ParseCssPixelLength(AText) > 0; }

THtmlImageRefreshMode HtmlImgTagsImageRefreshMode(const std::u16string& AHtml, const std::u16string& AUrl);
bool HtmlReferencesBackgroundImage(const std::u16string& AHtml, const std::u16string& AUrl);
THtmlImageRefreshMode HtmlImageRefreshMode(const std::u16string& AHtml, const std::u16string& AUrl);
THtmlImageRefreshMode LayoutRunImageRefreshMode(const THtmlLayoutRun& ARun, const std::u16string& AUrl);
THtmlImageRefreshMode LayoutCellImageRefreshMode(const THtmlLayoutCell& ACell, const std::u16string& AUrl);

// 1-based position of the lower-case needle in the text (A-Z folded) at or after AStart; 0 when
// absent, for an empty needle or a start below 1.
int32_t PosLowerText(std::u16string_view ANeedle, std::u16string_view AText, int32_t AStart);


// The next "<img" ... ">" tag at or after APos (A-Z case ignored), APos moved past it; empty when
// there is none. The scans of image widths and refresh modes share it.
std::u16string_view NextImgTag(const std::u16string& AHtml, size_t& APos);
