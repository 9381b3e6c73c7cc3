// The page colour of a whole document, found in its text without a DOM: mail paints it on the
// body, on a wrapper table or cell, or only in a style sheet rule. The viewport fills its canvas
// with it before it paints the scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/skia/zefSkia.h"

// No document background found; as a colour it is opaque white, which the viewport then paints.
inline constexpr TAlphaColor kHtmlNoDocumentBackground = 0xFFFFFFFFu;

// The first source that gives a colour: the body tag, a "body" rule, the elements "bodyCell"
// and "bodyTable", rules for them, an "html" rule, a sole wrapper of the body.
TAlphaColor ResolveDocumentBackgroundColor(const std::u16string& AHtml);

// Every Try routine sets its colour to kHtmlNoDocumentBackground before it starts.
bool TryGetBodyOpenTag(const std::u16string& AHtml, std::u16string& ATag);
bool TryGetBodyBackgroundColor(const std::u16string& AHtml, TAlphaColor& AColor);
bool TryGetElementIdBackgroundColor(const std::u16string& AHtml, const std::u16string& AId, TAlphaColor& AColor);
// The last top-level rule of the last style block whose selector list holds ASelector as written.
bool TryGetStyleRuleBackgroundColor(const std::u16string& AHtml, const std::u16string& ASelector, TAlphaColor& AColor);
// The first div, table, center, section or article after the body tag, when nothing but white
// space, comments and no-break spaces follows it up to the body's end.
bool TryGetSoleWrapperBackgroundColor(const std::u16string& AHtml, TAlphaColor& AColor);
// A tag's bgcolor when it parses, else its style attribute's background-color or background.
bool TryGetTagBackgroundColor(const std::u16string& ATag, TAlphaColor& AColor);
// The first declaration of the property (A-Z case ignored) decides; "background" is read as the
// shorthand.
bool TryGetDeclarationBackgroundColor(std::u16string_view ADeclarations, std::u16string_view APropertyName,
                                      TAlphaColor& AColor);
// The colour parsers report failure by returning the default they are given: a text parses
// exactly when two different defaults give the same result.
bool TryParseCssColorExact(std::u16string_view AText, TAlphaColor& AColor);
bool TryParseCssBackgroundColorExact(std::u16string_view AText, TAlphaColor& AColor);
// The number of "{" still open after the first ACount characters, outside quotes and parentheses.
int32_t CssBraceDepthAt(std::u16string_view ACss, int64_t ACount);
