#include "platform/rtl/zefRtl.Base64.h"

#include <openssl/evp.h>

#include <climits>

std::string Base64Encode(std::span<const uint8_t> AData) {
  if (AData.empty()) return {};
  if (AData.size() > static_cast<size_t>(INT_MAX / 4 * 3)) throw EOutOfMemory("Base64: Daten zu groß.");
  std::string out(4 * ((AData.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), AData.data(), static_cast<int>(AData.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TBytes Base64Decode(std::string_view AText) {
  std::string clean;
  clean.reserve(AText.size());
  for (char c : AText) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=';
    if (!ok) throw EConvertError("Ungültiges Base64-Zeichen.");
    clean += c;
  }
  if (clean.empty()) return {};
  if (clean.size() % 4 != 0 || clean.size() > static_cast<size_t>(INT_MAX)) throw EConvertError("Ungültige Base64-Länge.");
  // Padding may only close the text.
  const size_t eq = clean.find('=');
  if (eq != std::string::npos && (eq + 2 < clean.size() || clean.find_first_not_of('=', eq) != std::string::npos))
    throw EConvertError("Ungültiges Base64-Zeichen.");
  TBytes out(clean.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) throw EConvertError("Ungültiges Base64-Zeichen.");
  size_t len = static_cast<size_t>(n);
  if (clean.size() >= 1 && clean[clean.size() - 1] == '=') --len;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}
