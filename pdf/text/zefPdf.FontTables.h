// Constant tables of the sfnt, CFF and Type 1 formats shared by the font readers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zef::pdf::detail {

constexpr int32_t kCffStandardStringCount = 391;

// The 258 names of the standard Macintosh glyph order (post table); empty outside.
std::string_view MacGlyphName(int32_t AIndex);
// CFF standard strings, SIDs 0..390; empty outside.
std::string_view CffStandardString(int32_t ASid);
// The SID of a code in the CFF standard encoding, 0 where the code is not encoded.
uint16_t CffStandardEncodingSid(int32_t ACode);
// The glyph name of a code in Adobe's StandardEncoding, empty where not encoded.
std::string_view StandardEncodingName(int32_t ACode);
// The predefined CFF charsets as SIDs, glyph 0 included.
std::span<const uint16_t> CffExpertCharset();
std::span<const uint16_t> CffExpertSubsetCharset();

}  // namespace zef::pdf::detail
