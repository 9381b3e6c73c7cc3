// Run-time library layer: message digests (backed by OpenSSL's libcrypto).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

enum THashKind : uint8_t { hkMD5, hkSHA1, hkSHA256, hkSHA384, hkSHA512, hkSHA224 };

// Incremental digest.
class THash {
 public:
  explicit THash(THashKind kind);
  ~THash();
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  void Update(std::span<const uint8_t> data);
  void Update(std::string_view data);
  // Finishes and returns the digest; the object starts over afterwards.
  TBytes Final();
  static TBytes Digest(THashKind kind, std::span<const uint8_t> data);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  THashKind FKind;
};

inline TBytes MD5(std::span<const uint8_t> d) { return THash::Digest(hkMD5, d); }
inline TBytes SHA1(std::span<const uint8_t> d) { return THash::Digest(hkSHA1, d); }
inline TBytes SHA224(std::span<const uint8_t> d) { return THash::Digest(hkSHA224, d); }
inline TBytes SHA256(std::span<const uint8_t> d) { return THash::Digest(hkSHA256, d); }
inline TBytes SHA384(std::span<const uint8_t> d) { return THash::Digest(hkSHA384, d); }
inline TBytes SHA512(std::span<const uint8_t> d) { return THash::Digest(hkSHA512, d); }

// HMAC of RFC 2104 over the digest.
TBytes Hmac(THashKind kind, std::span<const uint8_t> key, std::span<const uint8_t> data);

// Lower-case hexadecimal text of bytes.
std::string BytesToHex(std::span<const uint8_t> d);

// A fast 64-bit hash for identity keys (cache keys, content signatures), not for security: the
// same bytes and seed give the same value on every machine.
uint64_t FastHash64(std::span<const uint8_t> d, uint64_t seed = 0);
inline uint64_t FastHash64(std::string_view d, uint64_t seed = 0) {
  return FastHash64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(d.data()), d.size()), seed);
}
inline uint64_t FastHash64(std::u16string_view d, uint64_t seed = 0) {
  return FastHash64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(d.data()), d.size() * 2), seed);
}
// The hash as 16 lower-case hexadecimal digits.
std::string Hash64Hex(uint64_t h);

// A text's key in the memos of results per text: two independent 64-bit hashes and the length,
// so a false match is as unlikely as two texts of one MD5.
struct TTextMemoKey {
  uint64_t A = 0, B = 0;
  size_t Units = 0;
  bool operator==(const TTextMemoKey&) const = default;
};
struct TTextMemoKeyHash {
  size_t operator()(const TTextMemoKey& K) const { return static_cast<size_t>(K.A); }
};
inline TTextMemoKey TextMemoKey(std::u16string_view AText) {
  return {FastHash64(AText), FastHash64(AText, 0x9e3779b97f4a7c15ull), AText.size()};
}

// The lower-case hexadecimal MD5 of a UTF-16 text's UTF-8 bytes. Cache keys digest the same long
// fragments many times over: a text seen before is answered from a memo, found by two fast hashes
// of its units and its length.
std::string Utf16Md5Hex(std::u16string_view AText);
