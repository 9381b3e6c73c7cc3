// The platform's installed-font folders and the names of fonts that other platforms
// ship, mapped to their installed metric twins. Every font lookup uses this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Folders that hold installed fonts, in scan order: /usr/share/fonts,
// /usr/local/share/fonts and, when HOME is set and not empty, ~/.local/share/fonts
// and ~/.fonts.
std::vector<std::string> OsFontFolders();

// The installed families that stand in for AFamily (Arial, Helvetica, Times, Courier,
// Symbol, ZapfDingbats, Calibri, Cambria, the Windows and Mac interface, emoji and script
// fonts and their usual spellings), best first;
// TrueType twins come before the Type 1/OpenType CFF ones so that an embedded copy
// renders right in other readers. Empty when AFamily has no alias. Case of ASCII
// letters, spaces, hyphens and a style suffix after a comma are ignored.
std::vector<std::string> OsFontAliases(std::string_view AFamily);

// The aliases of AFamily that are its metric twins (Arial: Liberation Sans; Calibri: Carlito),
// as a browser accepts them in place of the named font; empty for the interface, emoji and
// script stand-ins, whose widths differ from the font they replace. Without AGluedStyles only
// the whole name counts (a CSS family: "Arial Nova" is no Arial with a style glued to it).
std::vector<std::string> OsFontMetricAliases(std::string_view AFamily, bool AGluedStyles = true);

// Installed families that carry the glyphs of an Adobe character collection ("GB1", "CNS1",
// "Japan1", "Korea1"), best first, for CJK text whose font is not embedded: the Noto CJK face of
// the collection's script (serif first when ASerif), then WenQuanYi Micro Hei and Droid Sans
// Fallback, in the order fontconfig prefers them. Empty for any other collection.
std::vector<std::string> OsCjkFamilies(std::string_view ACollection, bool ASerif);
