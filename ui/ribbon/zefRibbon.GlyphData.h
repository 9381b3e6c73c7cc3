// The glyph table: the SVG text of every ribbon icon by key ("ZRSVG_" + collection + "__" +
// name) and the sorted list of all glyph names. The drawings are compiled into the program
// (generated from the pinned icon package); the table is built on first use, on the main thread.
#pragma once

#include <string>
#include <vector>

// Adds one glyph; raises when the key is already present (the build then discards the table).
void ZefRibbonRegisterGlyph(const std::string& AKey, const std::string& AName, const std::string& ASvg);
// Builds the table unless it exists.
void ZefRibbonEnsureGlyphTable();
// The SVG text of a key; empty for an empty or unknown key (an empty key builds nothing).
std::string ZefRibbonGlyphSvg(const std::string& AKey);
// Appends every glyph name, sorted without regard to letter case, to AList (nothing without one).
// A list that is sorted itself (a TStringList) keeps its own rules through its Add.
void ZefRibbonGlyphNames(std::vector<std::string>* AList);

namespace zef::ribbon::detail {
// Whether the table is built (for tests).
bool GlyphTableBuilt();
// Frees the table, so that the next call builds it anew (for tests).
void ResetGlyphTable();
// Runs before the embedded registrations of the next build (tests inject a duplicate key).
void SetGlyphTableBuildHook(void (*AHook)());
// Orders two names case-insensitively following the user's locale (ICU collator).
bool GlyphNameLess(const std::string& A, const std::string& B);
}  // namespace zef::ribbon::detail
