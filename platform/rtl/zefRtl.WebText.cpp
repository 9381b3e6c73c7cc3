/*
 * Turns bytes fetched from the web into text or data. DecodeWebText picks an encoding from a byte
 * order mark, else from a charset label or a whole content type, and falls back to UTF-8 when ICU
 * cannot convert. DecodeDataUrl takes a data URL apart, undoing the percent escapes with
 * PercentDecode before any Base64. Malformed text is repaired or passed on, while a malformed data
 * URL returns false.
 */
#include "platform/rtl/zefRtl.WebText.h"

#include <unicode/ucnv.h>

#include <memory>

#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Callers test for >= 0, as 0 is a valid digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lets unique_ptr close the converter on each way out of DecodeWebText.
struct TConverterFree {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

std::string CharsetFromContentType(std::string_view AContentType) {
  size_t pos = 0;
  // Starts at the first ";", so the media type itself is never taken for a parameter. The first
  // charset found wins.
  while ((pos = AContentType.find(';', pos)) != std::string_view::npos) {
    ++pos;
    const size_t end = AContentType.find(';', pos);
    const std::string_view param = AContentType.substr(pos, end == std::string_view::npos ? end : end - pos);
    const size_t eq = param.find('=');
    if (eq != std::string_view::npos && LowerCase(Trim(param.substr(0, eq))) == "charset") {
      std::string value = Trim(param.substr(eq + 1));
      // Two characters are needed, else a lone quote would count as both its own start and end.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return Trim(value);
    }
  }
  return {};
}

// Maps known labels to one name each. Latin-1 and ASCII labels give windows-1252, so 80 reads as
// the euro sign rather than a control character.
std::string CanonicalCharsetName(std::string_view ALabel) {
  const std::string label = LowerCase(Trim(ALabel));
  // The labels browsers read as windows-1252 or utf-8 (the encoding standard's table).
  static const char* const kWindows1252[] = {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819",
                                              "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
                                              "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"};
  static const char* const kUtf8[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
                                       "x-unicode20utf8"};
  for (const char* name : kWindows1252)
    if (label == name) return "windows-1252";
  for (const char* name : kUtf8)
    if (label == name) return "utf-8";
  if (label == "latin2" || label == "l2" || label == "iso8859-2" || label == "iso_8859-2") return "iso-8859-2";
  if (label == "latin9" || label == "l9" || label == "iso8859-15" || label == "iso_8859-15") return "iso-8859-15";
  if (label == "sjis" || label == "shift-jis" || label == "x-sjis" || label == "ms_kanji") return "shift_jis";
  if (label == "gb2312" || label == "x-gbk" || label == "gbk") return "gbk";
  // Other labels go on in lower case; whether they name an encoding is left to ucnv_open.
  return label;
}

std::u16string DecodeWebText(const TBytes& ABytes, std::string_view ACharsetLabel) {
  const size_t n = ABytes.size();
  // A byte order mark outranks the label and is not part of the text. The length is tested first,
  // so short or empty input is not read past its end.
  if (n >= 3 && ABytes[0] == 0xEF && ABytes[1] == 0xBB && ABytes[2] == 0xBF)
    return Utf8ToUtf16(Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(ABytes.data()) + 3, n - 3)));
  if (n >= 2 && ABytes[0] == 0xFF && ABytes[1] == 0xFE)
    return Utf8ToUtf16(Utf16LEToUtf8(std::span<const uint8_t>(ABytes).subspan(2)));
  if (n >= 2 && ABytes[0] == 0xFE && ABytes[1] == 0xFF)
    return Utf8ToUtf16(Utf16BEToUtf8(std::span<const uint8_t>(ABytes).subspan(2)));
  std::string label(ACharsetLabel);
  // A slash or semicolon marks a whole content type. "text/html" has no charset, which leaves the
  // label empty and so means UTF-8.
  if (label.find('/') != std::string::npos || label.find(';') != std::string::npos)
    label = CharsetFromContentType(label);
  const std::string name = label.empty() ? std::string("utf-8") : CanonicalCharsetName(label);
  const std::string_view bytes(reinterpret_cast<const char*>(ABytes.data()), n);
  if (name != "utf-8") {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, TConverterFree> conv(ucnv_open(name.c_str(), &status));
    // A name ICU does not know is no error for the caller: the bytes are read as UTF-8 below.
    if (conv && U_SUCCESS(status)) {
      std::u16string out(n * 2 + 16, u'\0');
      status = U_ZERO_ERROR;
      const int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()),
                                        static_cast<int32_t>(out.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &status);
      // A failed conversion, also one for lack of room in out, drops the partial text and ends in
      // the UTF-8 reading.
      if (U_SUCCESS(status) && len >= 0) {
        out.resize(static_cast<size_t>(len));
        return out;
      }
    }
  }
  return Utf8ToUtf16(Utf8Sanitized(bytes));
}

bool DecodeDataUrl(std::string_view AUrl, TBytes& AData, std::string& AMimeType) {
  // Both outputs are empty after a false return; the type is set only once the data is decoded.
  AData.clear();
  AMimeType.clear();
  std::string_view s = AUrl;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  if (s.size() < 5 || LowerCase(s.substr(0, 5)) != "data:") return false;
  s.remove_prefix(5);
  // The first comma ends the header, so the payload may hold more of them.
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string header = LowerCase(s.substr(0, comma));
  const std::string_view payload = s.substr(comma + 1);
  bool base64 = false;
  std::string type = Trim(header.substr(0, header.find(';')));
  // Looks at each parameter, so base64 may stand anywhere after the type. The others, such as a
  // charset, are not passed on.
  for (size_t pos = header.find(';'); pos != std::string::npos; pos = header.find(';', pos + 1)) {
    const size_t end = header.find(';', pos + 1);
    if (Trim(header.substr(pos + 1, end == std::string::npos ? end : end - pos - 1)) == "base64") base64 = true;
  }
  // Done before Base64 because its characters may be escaped themselves, such as %2B for "+" or
  // %3D for "=".
  const std::string decoded = PercentDecode(payload);
  if (base64) {
    std::string clean;
    clean.reserve(decoded.size());
    for (char c : decoded)
      if (static_cast<unsigned char>(c) > 32) clean += c;
    if (!Base64TryDecodeLenient(clean, AData)) {
      AData.clear();
      return false;
    }
  } else {
    AData.assign(decoded.begin(), decoded.end());
  }
  // "data:,x" names no type and counts as plain text.
  AMimeType = type.empty() ? "text/plain" : type;
  return true;
}

// Gives raw bytes that need not be valid UTF-8: "%41" is 4 * 16 + 1 = 65, "A". An incomplete or
// bad escape stays as written, as in "100%", and "+" is not turned into a blank.
std::string PercentDecode(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '%' && i + 2 < AText.size() && HexValue(AText[i + 1]) >= 0 && HexValue(AText[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(AText[i + 1]) * 16 + HexValue(AText[i + 2]));
      i += 2;
    } else {
      out += AText[i];
    }
  }
  return out;
}
