// Names of downloaded files: read from "Content-Disposition" (with RFC 6266 filename* in
// RFC 5987 encoding) or the URL, made safe for the download folder, and moved to the first free
// name there without replacing anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::html {

// A file operation of a download failed (a name, a move, a temporary file).
ZEF_DECLARE_EXCEPTION(EInOutError, Exception)

// Headers and encoded values longer than this are refused (characters and UTF-8 bytes).
inline constexpr size_t kHtmlDispositionMaxLength = 8192;
// Sanitised names are cut to this many UTF-16 code units.
inline constexpr size_t kHtmlDownloadNameMaxLength = 180;
// Candidates "name (1).ext" up to "name (9999).ext".
inline constexpr int kHtmlDownloadNameMaxSuffix = 9999;

// The file name a header names (not yet sanitised); a parameter given twice counts as absent.
bool TryGetContentDispositionFileName(std::u16string_view AHeader, std::u16string& AName);
// "UTF-8'lang'percent-encoded" to text; only UTF-8, well-formed, non-empty.
bool DecodeRfc5987Value(std::u16string_view AValue, std::u16string& AText);
// A quoted-string of HTTP with its backslash escapes.
bool UnquoteHeaderString(std::u16string_view AValue, std::u16string& AText);
// The percent-decoded last path segment; empty on any failure.
std::u16string FileNameFromUrl(std::u16string_view AUrl);
// A name that is safe in any folder, empty when nothing usable is left.
std::u16string SanitizeDownloadFileName(std::u16string_view AName);
// The first usable of the two, else "download".
std::u16string ChooseDownloadFileName(std::u16string_view AFirst, std::u16string_view ASecond);
// Moves ATempPath to ADirectory/AFileName, or "name (N).ext" when taken, never replacing a file
// (another writer may take a name at the same moment). ADirectory is absolute and normal.
// Raises EInOutError "Unsafe download target path" or "No unused download target name
// available"; other move failures raise EInOutError with the system's reason.
std::string MoveToUniqueDownloadTarget(const std::string& ATempPath, const std::string& ADirectory,
                                       std::u16string_view AFileName);

namespace detail_browser {
std::u16string BrowserTrim(std::u16string_view AText);
std::u16string BrowserLowerAscii(std::u16string_view AText);
bool BrowserStartsWithNoCase(std::u16string_view AText, std::u16string_view APrefix);
}  // namespace detail_browser

}  // namespace zef::html
