/*
 * Turns a name suggested by a response header or a URL into a file name for the download folder,
 * then moves a finished temporary file there. The two sources return raw text, which may still
 * hold separators or control characters, so it has to pass through ChooseDownloadFileName before
 * it reaches MoveToUniqueDownloadTarget. Parsing and cleaning report failure with false or an
 * empty string, so a caller can fall back to another source; only the final move throws. Nothing
 * is shared between calls except the file system, where other writers may be active.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserDownloadNames.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Uri.h"
#include "platform/rtl/zefRtl.WebText.h"

namespace zef::html {

namespace detail_browser {

// Strips every code unit up to 32 from both ends, so tabs, line breaks and other control
// characters go along with spaces. Text made only of these gives an empty string.
std::u16string BrowserTrim(std::u16string_view AText) {
  size_t b = 0, e = AText.size();
  while (b < e && AText[b] <= 32) ++b;
  while (e > b && AText[e - 1] <= 32) --e;
  return std::u16string(AText.substr(b, e - b));
}

// Changes A to Z only, so the result does not depend on a locale and keeps its length.
std::u16string BrowserLowerAscii(std::u16string_view AText) {
  std::u16string r(AText);
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

bool BrowserStartsWithNoCase(std::u16string_view AText, std::u16string_view APrefix) {
  return AText.size() >= APrefix.size() && BrowserLowerAscii(AText.substr(0, APrefix.size())) == BrowserLowerAscii(APrefix);
}

}  // namespace detail_browser

using namespace detail_browser;

namespace detail_download_names {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The cheap length test comes first and spares the conversion of huge input. The byte test is
// still needed: 3000 characters of three bytes each pass the first but make 9000 bytes, above
// 8192.
bool TooLongForHeader(std::u16string_view AText) {
  return AText.size() > kHtmlDispositionMaxLength || Utf16ToUtf8(AText).size() > kHtmlDispositionMaxLength;
}

bool IsUnsafeNameChar(char16_t c) {
  if (c < 32 || c == 127) return true;
  // Invisible marks and direction controls: they can make a name display in another order than it
  // is stored, so that its real extension is hidden.
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
      c == 0xFEFF)
    return true;
  return std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
}

void TrimTrailingDotsAndSpaces(std::u16string& S) {
  while (!S.empty() && (S.back() == u'.' || S.back() == u' ')) S.pop_back();
}

// Expects the part before the first dot, in any letter case. COM and LPT count only with one digit
// from 1 to 9, so "com1" matches while "com0" and "com10" do not.
bool IsReservedDeviceName(std::u16string_view AStem) {
  std::u16string upper(AStem);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  for (const char16_t* name : {u"CON", u"PRN", u"AUX", u"NUL"})
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

// Uses lstat so that a symbolic link counts as taken even when its target is gone.
bool PathExists(const std::string& APath) {
  struct stat st {};
  return lstat(APath.c_str(), &st) == 0;
}

// Moves without ever replacing: renameat2 with RENAME_NOREPLACE, or link and unlink where the
// file system lacks it. Returns 0 or the errno.
int MoveNoReplace(const std::string& AFrom, const std::string& ATo) {
  if (renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // link fails with EEXIST when the target exists, which keeps the no-replace rule. Both names
  // exist until the unlink.
  if (link(AFrom.c_str(), ATo.c_str()) != 0) return errno;
  unlink(AFrom.c_str());
  return 0;
}

}  // namespace detail_download_names

using namespace detail_download_names;

bool UnquoteHeaderString(std::u16string_view AValue, std::u16string& AText) {
  AText.clear();
  if (AValue.size() < 2 || AValue.front() != u'"' || AValue.back() != u'"') return false;
  const size_t end = AValue.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    if (AValue[i] == u'\\') {
      // The last backslash would escape the closing quote, so the string has no real end and is
      // refused.
      if (i + 1 >= end) {
        AText.clear();
        return false;
      }
      ++i;
    }
    AText += AValue[i];
  }
  return true;
}

bool DecodeRfc5987Value(std::u16string_view AValue, std::u16string& AText) {
  AText.clear();
  if (AValue.size() > kHtmlDispositionMaxLength) return false;
  const size_t first = AValue.find(u'\'');
  // An empty charset is refused; the language between the two apostrophes is skipped unread.
  if (first == std::u16string_view::npos || first == 0) return false;
  const size_t second = AValue.find(u'\'', first + 1);
  if (second == std::u16string_view::npos) return false;
  if (BrowserLowerAscii(AValue.substr(0, first)) != u"utf-8") return false;
  std::string bytes;
  for (size_t i = second + 1; i < AValue.size(); ++i) {
    const char16_t c = AValue[i];
    if (c == u'%') {
      // Both hex digits must lie inside the value. For example "UTF-8''%C3%A9.txt" yields bytes C3
      // and A9, which together become one "é" in the conversion below.
      if (i + 2 >= AValue.size()) return false;
      const int hi = HexValue(AValue[i + 1]), lo = HexValue(AValue[i + 2]);
      if (hi < 0 || lo < 0) return false;
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c < 128) {
      bytes += static_cast<char>(c);
    } else {
      return false;
    }
  }
  // Checked on the whole byte string, since one character may span several escapes. AText is
  // assigned only after this, so earlier failures leave it empty.
  if (!IsValidUtf8(bytes)) return false;
  AText = Utf8ToUtf16(bytes);
  return !AText.empty();
}

bool TryGetContentDispositionFileName(std::u16string_view AHeader, std::u16string& AName) {
  AName.clear();
  if (TooLongForHeader(AHeader)) return false;
  const std::u16string header(AHeader);
  const TMatchCollection extended = TCachedRegEx::Matches(header, uR"((?i)(?:^|;)\s*filename\*\s*=\s*([^;]*))");
  // The extended form wins when it appears once and decodes; otherwise the plain parameter is
  // tried.
  if (extended.size() == 1) {
    const std::u16string v = BrowserTrim(extended[0].Groups[1].Value);
    if (!v.empty() && v.front() != u'"' && DecodeRfc5987Value(v, AName)) return true;
    AName.clear();
  }
  // The quoted alternative comes first so that a semicolon inside quotes stays in the name.
  // "filename*" cannot match here, because only spaces may stand before the equals sign.
  const TMatchCollection plain =
      TCachedRegEx::Matches(header, uR"((?i)(?:^|;)\s*filename\s*=\s*("(?:\\.|[^"])*"|[^;]*))");
  if (plain.size() != 1) return false;
  const std::u16string v = BrowserTrim(plain[0].Groups[1].Value);
  if (v.empty()) return false;
  if (v.front() != u'"') {
    AName = v;
    return true;
  }
  if (UnquoteHeaderString(v, AName) && !AName.empty()) return true;
  AName.clear();
  return false;
}

std::u16string FileNameFromUrl(std::u16string_view AUrl) {
  TUri uri;
  if (!UriTryParseReference(Utf16ToUtf8(BrowserTrim(AUrl)), uri)) return {};
  // The path is split before decoding, so "a%2Fb.txt" is one segment and decodes to "a/b.txt";
  // SanitizeDownloadFileName later reduces that to "b.txt".
  const size_t slash = uri.Path.rfind('/');
  const std::string last = slash == std::string::npos ? uri.Path : uri.Path.substr(slash + 1);
  if (last.empty()) return {};
  const std::string decoded = PercentDecode(last);
  if (!IsValidUtf8(decoded)) return {};
  return Utf8ToUtf16(decoded);
}

std::u16string SanitizeDownloadFileName(std::u16string_view AName) {
  std::u16string s = BrowserTrim(AName);
  // Folders are cut off before characters are replaced; afterwards the separators would already be
  // underscores and the folder names would stay in the result.
  const size_t sep = s.find_last_of(u"/\\");
  if (sep != std::u16string::npos) s.erase(0, sep + 1);
  for (char16_t& c : s)
    if (IsUnsafeNameChar(c)) c = u'_';
  s = BrowserTrim(s);
  TrimTrailingDotsAndSpaces(s);
  if (s.empty() || s == u"." || s == u"..") return {};
  // Keeps the result from being a hidden file: ".profile" becomes "_profile".
  if (s.front() == u'.') s.front() = u'_';
  // The stem ends at the first dot, so "nul.tar.gz" becomes "_nul.tar.gz". This runs before the
  // length cut, so the added underscore counts towards the limit.
  if (IsReservedDeviceName(std::u16string_view(s).substr(0, s.find(u'.')))) s.insert(s.begin(), u'_');
  if (s.size() > kHtmlDownloadNameMaxLength) {
    s.resize(kHtmlDownloadNameMaxLength);
    // A cut inside a surrogate pair leaves no half character.
    if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
    // The cut can expose a new trailing dot or space.
    TrimTrailingDotsAndSpaces(s);
  }
  return s;
}

std::u16string ChooseDownloadFileName(std::u16string_view AFirst, std::u16string_view ASecond) {
  std::u16string name = SanitizeDownloadFileName(AFirst);
  if (name.empty()) name = SanitizeDownloadFileName(ASecond);
  if (name.empty()) name = u"download";
  return name;
}

std::string MoveToUniqueDownloadTarget(const std::string& ATempPath, const std::string& ADirectory,
                                       std::u16string_view AFileName) {
  const std::string fileName = Utf16ToUtf8(AFileName);
  // Only the last extension is kept apart: "a.tar.gz" is followed by "a.tar (1).gz", and "README"
  // by "README (1)".
  const size_t dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
  const std::string base = fileName.substr(0, fileName.size() - ext.size());
  for (int i = 0; i <= kHtmlDownloadNameMaxSuffix; ++i) {
    const std::string candidate = i == 0 ? fileName : base + " (" + std::to_string(i) + ")" + ext;
    const std::string full = ADirectory + "/" + candidate;
    // The candidate must name a file directly inside the folder.
    const size_t lastSlash = full.rfind('/');
    // A slash in the candidate moves the last slash of the full path, so the part before it no
    // longer equals ADirectory.
    if (candidate.empty() || candidate == "." || candidate == ".." || full.substr(0, lastSlash) != ADirectory)
      throw EInOutError("Unsafe download target path");
    // Only a shortcut past names already taken; the move itself decides, since a name can be
    // claimed after this test.
    if (PathExists(full)) continue;
    const int err = MoveNoReplace(ATempPath, full);
    if (err == 0) return full;
    if (err == EEXIST) continue;  // another writer took the name in between
    throw EInOutError(std::string("Could not move the download into place: ") + std::strerror(err));
  }
  throw EInOutError("No unused download target name available");
}

}  // namespace zef::html
