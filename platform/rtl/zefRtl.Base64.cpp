/*
 * Encodes bytes to one unbroken line of Base64 with OpenSSL's block encoder and decodes with a
 * table of its own. Every decoding path ends in Base64TryDecodeLenient: the strict function first
 * checks length and white space, then hands over, and Base64Decode drops the success flag.
 */
#include "platform/rtl/zefRtl.Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Runs at compile time. -1 marks a byte outside the alphabet; the values 0 to 63 fit int8_t, so
// the sign alone tells the two apart.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsSkipped(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

}  // namespace

std::string Base64Encode(std::span<const uint8_t> AData) {
  // EVP_EncodeBlock takes an int length and writes no line breaks: feed it slices of whole
  // three-byte groups.
  constexpr size_t kSlice = size_t{3} << 20;
  std::string out((AData.size() + 2) / 3 * 4, '\0');
  size_t at = 0;
  for (size_t i = 0; i < AData.size(); i += kSlice) {
    const size_t n = std::min(kSlice, AData.size() - i);
    // The encoder also writes a closing NUL, which after the last slice lands on the string's own
    // terminator.
    at += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), AData.data() + i,
                                              static_cast<int>(n)));
  }
  out.resize(at);
  return out;
}

bool Base64TryDecodeLenient(std::string_view AText, TBytes& AData) {
  AData.clear();
  AData.reserve(AText.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int32_t n = 0;     // sextets in acc
  int32_t pads = 0;  // "=" seen
  for (char c : AText) {
    if (IsSkipped(c)) continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    const int8_t d = kDecode[static_cast<unsigned char>(c)];
    if (d < 0 || pads > 0) {
      AData.clear();
      return false;
    }
    acc = (acc << 6) | uint32_t(d);
    if (++n == 4) {
      AData.push_back(uint8_t(acc >> 16));
      AData.push_back(uint8_t(acc >> 8));
      AData.push_back(uint8_t(acc));
      acc = 0;
      n = 0;
    }
  }
  // Padding, when present, must complete the last group exactly.
  const bool padOk = pads == 0 || (n == 2 && pads == 2) || (n == 3 && pads == 1);
  if (n == 1 || !padOk) {
    AData.clear();
    return false;
  }
  // "QQ" leaves 0x410 in acc; dropping the four spare bits gives the one byte 0x41.
  if (n == 2) AData.push_back(uint8_t(acc >> 4));
  if (n == 3) {
    AData.push_back(uint8_t(acc >> 10));
    AData.push_back(uint8_t(acc >> 2));
  }
  return true;
}

bool Base64TryDecode(std::string_view AText, TBytes& AData) {
  AData.clear();
  // This also enforces the padding: a group left at two or three characters without "=" cannot
  // give a multiple of 4.
  if (AText.size() % 4 != 0) return false;
  for (char c : AText)
    if (IsSkipped(c)) return false;
  return Base64TryDecodeLenient(AText, AData);
}

TBytes Base64Decode(std::string_view AText) {
  TBytes out;
  Base64TryDecodeLenient(AText, out);
  return out;
}
