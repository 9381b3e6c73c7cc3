// Run-time library layer: bytes of the web as text and data: URLs.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

// The "charset" parameter of a content type ("text/html; charset=ISO-8859-1"), trimmed and
// unquoted, letter case kept; empty when none.
std::string CharsetFromContentType(std::string_view AContentType);
// The canonical name of an encoding label as browsers map labels ("latin1", "iso-8859-1",
// "ascii" are windows-1252; "utf8" is utf-8); an unknown label is returned lower-cased.
std::string CanonicalCharsetName(std::string_view ALabel);
// Decodes a body: a byte order mark (UTF-8, UTF-16LE, UTF-16BE) wins, else the label
// (a content type's charset or a bare label) through ICU, else UTF-8. Ill-formed input and an
// unknown label never fail: bad sequences become U+FFFD, an unknown label reads as UTF-8.
std::u16string DecodeWebText(const TBytes& ABytes, std::string_view ACharsetLabel);

// "data:[type][;param...][;base64],payload" (scheme in any case): the payload percent-decoded,
// then Base64-decoded when marked so. The media type is lower-cased and defaults to
// "text/plain". False for anything else or a bad payload.
bool DecodeDataUrl(std::string_view AUrl, TBytes& AData, std::string& AMimeType);
// Every "%XX" with two hex digits replaced by its byte; other text kept as it is.
std::string PercentDecode(std::string_view AText);
