// Run-time library layer: standard Base64 (RFC 4648, with padding), backed by libcrypto.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

// One line, no line breaks.
std::string Base64Encode(std::span<const uint8_t> AData);
// Carriage returns, line feeds, blanks and tabs are skipped; any other character outside
// the alphabet, or a length that is no multiple of four, raises EConvertError.
TBytes Base64Decode(std::string_view AText);
