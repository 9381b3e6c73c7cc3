// Base64 of RFC 4648 (standard alphabet, "=" padding).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

// One line, no breaks.
std::string Base64Encode(std::span<const uint8_t> AData);
// Carriage returns, line feeds and blanks are skipped; padding may be missing.
// False, with AData empty, for any other character outside the alphabet, a "=" before
// the end or a lone trailing character.
bool Base64TryDecode(std::string_view AText, TBytes& AData);
// Empty for text that does not decode.
TBytes Base64Decode(std::string_view AText);
