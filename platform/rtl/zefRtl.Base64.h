// Run-time library layer: Base64 with the standard alphabet and "=" padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

// One line, no line breaks.
std::string Base64Encode(std::span<const uint8_t> data);
// Strict: the length is a multiple of 4, only the standard alphabet, at most two "=" and
// only at the end; no white space. False (out empty) otherwise. The empty text gives no bytes.
bool Base64TryDecode(std::string_view text, TBytes& out);
