// Run-time library layer: Base64 of RFC 4648 (standard alphabet, "=" padding).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

// One line, no breaks.
std::string Base64Encode(std::span<const uint8_t> AData);
// Strict: the length is a multiple of 4, only the standard alphabet, at most two "=" and
// only at the end; no white space. False (AData empty) otherwise. The empty text gives no bytes.
bool Base64TryDecode(std::string_view AText, TBytes& AData);
// As files written by others carry it: line breaks, blanks and tabs are skipped and
// padding may be missing. False, with AData empty, for any other character outside the alphabet,
// a "=" before the end or a lone trailing character.
bool Base64TryDecodeLenient(std::string_view AText, TBytes& AData);
// Lenient; empty for text that does not decode.
TBytes Base64Decode(std::string_view AText);
