// Nested HTML of a container or cell has lost the inherited text style of its surroundings. It
// is wrapped in one div marked as a transparent inheritance box whose inline style carries that
// style again; the CSS numbers are written with a full stop whatever the locale.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

inline constexpr uint8_t kInheritFlagBold = 1;
inline constexpr uint8_t kInheritFlagItalic = 2;
inline constexpr uint8_t kInheritFlagUnderline = 4;
// The size was set in px or em, not left at the keyword medium: monospace text inside keeps it.
inline constexpr uint8_t kInheritFlagSizeSet = 8;
// The high four bits: a weight in hundreds other than 400 or 700, as in a font style set.

std::u16string BuildInheritedNestedHtml(const std::u16string& AHtml, const std::u16string& AFontFamily,
                                        TAlphaColor AFontColor, THtmlTextAlign ATextAlign, uint8_t AFlags,
                                        bool ANoWrapText, bool APreserveWhitespace, bool APreserveLineBreaks,
                                        float AFontSize, float ALineHeight, float ALetterSpacing,
                                        THtmlWordBreakKind AWordBreak, THtmlOverflowWrapKind AOverflowWrap,
                                        bool AStrikeThrough, THtmlTextTransformKind ATextTransform,
                                        THtmlTextAlign ABoxAlign, THtmlTextDirectionKind ADirection = mtdAuto,
                                        float ALineHeightFactor = 0, bool ATextAlignLegacy = false,
                                        float AWordSpacing = 0, const std::u16string& APaddingBox = {},
                                        const std::u16string& AOuterBox = {});
// AOuterBox: the text of the outer box attribute, for a box that is not positioned.
std::u16string BuildBlockInheritedNestedHtml(const THtmlLayoutBlock& ABlock, const std::u16string& AOuterBox = {});

// A container whose nested page's first top margin leaves through its top (no top padding or
// border, no context of its own), and one whose page's last bottom margin leaves through its
// bottom (nor a bottom padding or border, nor a set or least height).
bool ContainerPassesLeadingMargin(const THtmlLayoutBlock& ABlock);
bool ContainerPassesTrailingMargin(const THtmlLayoutBlock& ABlock);

// "#rrggbb" when opaque, else "rgba(r,g,b,a.aaa)".
std::string CssColorText(TAlphaColor AColor);
// Two decimals, full stop.
std::string CssPixelNumber(float AValue);
const char* CssTextAlignName(THtmlTextAlign AAlign);
const char* CssWordBreakName(THtmlWordBreakKind AKind);
const char* CssOverflowWrapName(THtmlOverflowWrapKind AKind);
const char* CssWhiteSpaceName(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrapText);
