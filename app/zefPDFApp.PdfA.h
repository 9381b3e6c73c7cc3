// The PDF/A operations of the document commands.
#pragma once

#include <string_view>

struct TpdfAFlavour;

// Reads a variant word or the leading name of a selection text ("PDF/A-3b – ..."); false
// when it names no supported variant.
bool ZpPdfAFlavourOf(std::string_view AText, TpdfAFlavour& AFlavour);
