// Helpers shared by the lowering sources; positions count from 0 here, while the interpreter's
// scanners count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html::detail_lowering {

// A pattern hitting the engine's limits counts as no match, which the callers treat as a refusal.
TMatch MatchLowering(const std::u16string& AText, const std::u16string& APattern);
std::u16string LoweringGroup(const TMatch& AMatch, size_t AGroup);
bool IsLoweringIdentifier(std::u16string_view AText);
bool MatchBracketAt(std::u16string_view AText, size_t APos, char16_t AOpen, char16_t AClose, size_t& AClosePos);
void SkipWhiteAt(std::u16string_view AText, size_t& APos);
// An optionally signed run of digits at APos as a signed 64-bit number; APos moves behind it.
bool ReadLoweringInteger(std::u16string_view AText, size_t& APos, bool AAllowSign, int64_t& AValue);
// The whole text is one optionally signed integer.
bool IsLoweringIntegerText(std::u16string_view AText, int64_t& AValue);
std::u16string LoweringDecimal(int64_t AValue);

}  // namespace zef::html::detail_lowering
