#include "platform/rtl/zefRtl.Hash.h"

#include "platform/rtl/zefRtl.Unicode.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <openssl/evp.h>
#include <openssl/hmac.h>

struct THash::TImpl {
  EVP_MD_CTX* Ctx = nullptr;
  const EVP_MD* Md = nullptr;
};

namespace {
const EVP_MD* LegacyMdOf(THashKind k) {
  switch (k) {
    case hkMD5: return EVP_md5();
    case hkSHA1: return EVP_sha1();
    case hkSHA256: return EVP_sha256();
    case hkSHA384: return EVP_sha384();
    case hkSHA512: return EVP_sha512();
    case hkSHA224: return EVP_sha224();
  }
  return EVP_sha256();
}

// Fetched from the provider once: a digest given the legacy handle looks it up again on every
// call, which costs more than hashing a short text. Kept for the life of the process.
const EVP_MD* MdOf(THashKind k) {
  static const std::array<const EVP_MD*, 6> fetched = [] {
    constexpr const char* kNames[] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512", "SHA224"};
    std::array<const EVP_MD*, 6> a{};
    for (size_t i = 0; i < a.size(); ++i) {
      const EVP_MD* md = EVP_MD_fetch(nullptr, kNames[i], nullptr);
      a[i] = md ? md : LegacyMdOf(static_cast<THashKind>(i));
    }
    return a;
  }();
  return k < fetched.size() ? fetched[k] : LegacyMdOf(k);
}
}  // namespace

THash::THash(THashKind kind) : FImpl(std::make_unique<TImpl>()), FKind(kind) {
  FImpl->Md = MdOf(kind);
  FImpl->Ctx = EVP_MD_CTX_new();
  if (!FImpl->Ctx || EVP_DigestInit_ex(FImpl->Ctx, FImpl->Md, nullptr) != 1) throw Exception("Hash-Initialisierung fehlgeschlagen");
}

THash::~THash() {
  if (FImpl->Ctx) EVP_MD_CTX_free(FImpl->Ctx);
}

void THash::Update(std::span<const uint8_t> data) {
  if (!data.empty()) EVP_DigestUpdate(FImpl->Ctx, data.data(), data.size());
}

void THash::Update(std::string_view data) {
  if (!data.empty()) EVP_DigestUpdate(FImpl->Ctx, data.data(), data.size());
}

TBytes THash::Final() {
  TBytes r(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_DigestFinal_ex(FImpl->Ctx, r.data(), &len);
  r.resize(len);
  EVP_DigestInit_ex(FImpl->Ctx, FImpl->Md, nullptr);
  return r;
}

namespace {

// One context per thread, set up again for each digest: a fresh context per call costs more than
// the digest of a short text (cache keys digest many).
struct TThreadDigestContext {
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  ~TThreadDigestContext() { EVP_MD_CTX_free(Ctx); }
};

}  // namespace

TBytes THash::Digest(THashKind kind, std::span<const uint8_t> data) {
  TBytes r(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  thread_local TThreadDigestContext context;
  EVP_MD_CTX* ctx = context.Ctx;
  if (!ctx || EVP_DigestInit_ex2(ctx, MdOf(kind), nullptr) != 1 ||
      (!data.empty() && EVP_DigestUpdate(ctx, data.data(), data.size()) != 1) ||
      EVP_DigestFinal_ex(ctx, r.data(), &len) != 1)
    EVP_Digest(data.data(), data.size(), r.data(), &len, MdOf(kind), nullptr);
  r.resize(len);
  return r;
}

TBytes Hmac(THashKind kind, std::span<const uint8_t> key, std::span<const uint8_t> data) {
  TBytes r(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  static const uint8_t kEmpty = 0;
  // An empty key is a valid HMAC key; OpenSSL wants a pointer all the same.
  if (!HMAC(MdOf(kind), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
            data.empty() ? &kEmpty : data.data(), data.size(), r.data(), &len))
    throw Exception("HMAC fehlgeschlagen");
  r.resize(len);
  return r;
}

std::string BytesToHex(std::span<const uint8_t> d) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  s.reserve(d.size() * 2);
  for (uint8_t b : d) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

namespace {

// The high and low halves of the 128-bit product folded together.
inline uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

uint64_t FastHash64(std::span<const uint8_t> d, uint64_t seed) {
  constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
  const uint8_t* p = d.data();
  size_t n = d.size();
  uint64_t h = Fold(seed ^ k0, static_cast<uint64_t>(n) ^ k1);
  // Two lanes of 8 bytes per step keep the multiplier busy.
  for (; n >= 16; p += 16, n -= 16) h = Fold(LoadLe64(p) ^ k1 ^ h, LoadLe64(p + 8) ^ k2);
  if (n >= 8) {
    h = Fold(LoadLe64(p) ^ k1 ^ h, k2);
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  for (size_t i = 0; i < n; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
  h = Fold(h ^ tail ^ k2, k0 ^ (static_cast<uint64_t>(n) << 56));
  return Fold(h ^ k1, h ^ k0);
}

std::string Hash64Hex(uint64_t h) {
  static const char* kHex = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = kHex[h & 15];
  return s;
}

namespace {
// Texts shorter than this are digested each time: the memo costs about as much.
constexpr size_t kMd5MemoMinUnits = 64;
constexpr size_t kMd5MemoMaxEntries = 4096;

struct TMd5Memo {
  std::mutex Lock;
  std::unordered_map<TTextMemoKey, std::string, TTextMemoKeyHash> Digests;
};
TMd5Memo& Md5Memo() {
  static auto* memo = new TMd5Memo;  // never destroyed: worker threads may outlive statics
  return *memo;
}

std::string DigestUtf16Md5Hex(std::u16string_view AText) {
  const std::string utf8 = Utf16ToUtf8(AText);
  return BytesToHex(MD5(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size())));
}
}  // namespace

std::string Utf16Md5Hex(std::u16string_view AText) {
  if (AText.size() < kMd5MemoMinUnits) return DigestUtf16Md5Hex(AText);
  const TTextMemoKey key = TextMemoKey(AText);
  TMd5Memo& memo = Md5Memo();
  {
    std::lock_guard guard(memo.Lock);
    if (const auto it = memo.Digests.find(key); it != memo.Digests.end()) return it->second;
  }
  std::string digest = DigestUtf16Md5Hex(AText);
  std::lock_guard guard(memo.Lock);
  if (memo.Digests.size() >= kMd5MemoMaxEntries) memo.Digests.clear();
  memo.Digests.emplace(key, digest);
  return digest;
}
