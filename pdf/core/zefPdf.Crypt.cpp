/*
 * Decrypts and encrypts the strings and streams of a PDF, with AES, RC4 and the password
 * algorithms of the standard security handler. ReadDict settles the ciphers and the key length
 * first, because the password checks depend on them. Authenticate then turns a password into the
 * file key FKey, while CreateAes256 makes a random one and CreateWithKey takes a given one. Crypt
 * derives a key per object from FKey, or uses FKey itself for AESV3, and DecryptTree applies it in
 * place to a whole object. Until a key has been accepted, Crypt returns data unchanged.
 */
#include "pdf/core/zefPdf.Crypt.h"

#include <algorithm>
#include <cstring>

#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Random.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

// Hook for documents whose filter is Adobe.PubSec. Authenticate passes it the Encrypt dictionary
// and lets it fill the file key and P; while it is not set, such documents do not open.
TpdfPubSecHandler PdfPubSecHandler;

namespace {

// ---- AES tables ----------------------------------------------------------------

uint8_t XTime(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

// Multiplies in GF(2^8) by shift and add: a doubles on each turn and is added (XOR) wherever b has
// a 1 bit. For a = 0x80 and b = 3, r becomes 0x80, a becomes 0x1B, and the result is 0x9B.
uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

uint8_t Rotl8(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
// Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for n = 0, which the
// table constructor does use.
uint32_t Ror32(uint32_t w, int n) { return n == 0 ? w : (w >> n) | (w << (32 - n)); }

// The S-boxes and the round tables (S-box merged with MixColumns) derived from them.
struct TAesTables {
  uint8_t S[256];
  uint8_t InvS[256];
  // Te[0][x] packs the column 2·S[x], S[x], S[x], 3·S[x] from the high byte down; Te[1] to Te[3]
  // hold the same word rotated right by 8, 16 and 24 bits. One output column of a round is then
  // four lookups and XORs. Td does the same for the inverse cipher with the factors 14, 9, 13 and
  // 11.
  uint32_t Te[4][256];
  uint32_t Td[4][256];

  TAesTables() {
    // Inverses in GF(2^8) through logarithms to the generator 3.
    uint8_t expT[256], logT[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
      expT[i] = x;
      logT[x] = static_cast<uint8_t>(i);
      // x ^ XTime(x) is 3·x. The powers of 3 run through all 255 non-zero values before they
      // repeat, so every entry of logT except logT[0] gets its value here.
      x = static_cast<uint8_t>(x ^ XTime(x));
    }
    for (int i = 0; i < 256; ++i) {
      // The inverse of 3^k is 3^(255-k). The modulo maps the case i = 1 (logarithm 0) to index 0,
      // since expT[255] is never filled. Zero has no inverse and stands for itself.
      uint8_t inv = i == 0 ? 0 : expT[(255 - logT[i]) % 255];
      // The affine step of the S-box. For i = 1 the inverse is 1, the rotations add up to 0x1F,
      // and 0x1F ^ 0x63 gives 0x7C; for i = 0 only 0x63 remains.
      uint8_t s = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^
                                       Rotl8(inv, 4) ^ 0x63);
      S[i] = s;
      InvS[s] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t s = S[i];
      uint32_t e = (uint32_t{GfMul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) |
                   GfMul(s, 3);
      uint8_t v = InvS[i];
      uint32_t d = (uint32_t{GfMul(v, 14)} << 24) | (uint32_t{GfMul(v, 9)} << 16) |
                   (uint32_t{GfMul(v, 13)} << 8) | GfMul(v, 11);
      for (int t = 0; t < 4; ++t) {
        Te[t][i] = Ror32(e, 8 * t);
        Td[t][i] = Ror32(d, 8 * t);
      }
    }
  }
};

// Built once, on first use; a function-local static is initialised thread-safely.
const TAesTables& Tables() {
  static const TAesTables tables;
  return tables;
}

// The first byte of a column sits in the top byte of the word; the tables and all the shifts in
// the round functions rely on that order.
uint32_t LoadBE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBE(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w >> 24);
  p[1] = static_cast<uint8_t>(w >> 16);
  p[2] = static_cast<uint8_t>(w >> 8);
  p[3] = static_cast<uint8_t>(w);
}

uint32_t SubWord(const TAesTables& t, uint32_t w) {
  return (uint32_t{t.S[w >> 24]} << 24) | (uint32_t{t.S[(w >> 16) & 0xFF]} << 16) |
         (uint32_t{t.S[(w >> 8) & 0xFF]} << 8) | t.S[w & 0xFF];
}

// ---- standard security handler helpers -----------------------------------------

// The padding string of the standard handler's password algorithms.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                  0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                  0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                  0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Limit in bytes, not characters, for the passwords of revisions 5 and 6.
constexpr size_t kMaxPasswordUtf8 = 127;

// The result has exactly 32 bytes: a longer password is cut, a shorter one is filled from the
// start of kPadding. "abc" takes 29 padding bytes, and an empty password becomes the whole padding
// string.
TBytes PadPassword(std::span<const uint8_t> pw) {
  TBytes r(pw.begin(), pw.begin() + std::min<size_t>(pw.size(), 32));
  r.insert(r.end(), kPadding, kPadding + (32 - r.size()));
  return r;
}

// Revisions 2 to 4: the low byte of each UTF-16 code unit.
TBytes PasswordBytesR4(const std::string& pw) {
  std::u16string u = Utf8ToUtf16(pw);
  TBytes r;
  r.reserve(u.size());
  for (char16_t c : u) r.push_back(static_cast<uint8_t>(c & 0xFF));
  return r;
}

// The cut counts bytes and may split a multi-byte character. CreateAes256 cuts in the same way, so
// a long password still matches when the document is opened again.
TBytes PasswordBytesR6(const std::string& pw) {
  TBytes r(pw.begin(), pw.end());
  if (r.size() > kMaxPasswordUtf8) r.resize(kMaxPasswordUtf8);
  return r;
}

// A missing entry or one of another type gives empty bytes; the length checks in CheckUserR4,
// CheckOwnerR4 and CheckR6 then refuse the password.
TBytes StringBytes(const TpdfDict* d, std::string_view key) {
  if (auto* s = PdfCast<TpdfString>(d->Get(key))) return s->Bytes();
  return {};
}

// Clamping keeps an oversized number from wrapping into a valid one: 4294967301 would become 5 in
// a plain cast, but ends as 2147483647 here.
int32_t ClampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Takes what is there: a start past the end gives an empty result, and a count that is too large
// is shortened. Comparing count with the remaining size avoids an overflow in from + count.
TBytes Slice(const TBytes& b, size_t from, size_t count) {
  if (from >= b.size()) return {};
  count = std::min(count, b.size() - from);
  return TBytes(b.begin() + static_cast<ptrdiff_t>(from),
                b.begin() + static_cast<ptrdiff_t>(from + count));
}

void Append(TBytes& dst, std::span<const uint8_t> src) { dst.insert(dst.end(), src.begin(), src.end()); }

void AppendLE32(TBytes& dst, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) dst.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The password hash of revisions 5 and 6 (ISO 32000-2, Algorithm 2.B; revision 5 stops
// after the first SHA-256).
TBytes HashR6(std::span<const uint8_t> pw, std::span<const uint8_t> salt,
              std::span<const uint8_t> userKey, int32_t revision) {
  // userKey is empty when a user password is hashed and holds the 48 bytes of U for an owner
  // password, which ties the owner entries to this one U.
  THash sha(hkSHA256);
  sha.Update(pw);
  sha.Update(salt);
  sha.Update(userKey);
  TBytes k = sha.Final();
  if (revision < 6) return k;
  TBytes k1;
  // The loop ends at the latest when the last byte of E is at most round - 32, i.e.
  // after round 64 + 255 - 32 at most.
  for (int32_t round = 1;; ++round) {
    // k has 32, 48 or 64 bytes depending on the hash of the previous round, so the unit is
    // measured anew each time.
    const size_t unit = pw.size() + k.size() + userKey.size();
    k1.clear();
    k1.reserve(unit * 64);
    // 64 repetitions make the length a multiple of 16 whatever the password length, so EncryptCbc
    // can run without padding. An empty password with a 32-byte k gives 2048 bytes.
    for (int i = 0; i < 64; ++i) {
      Append(k1, pw);
      Append(k1, k);
      Append(k1, userKey);
    }
    // The first 16 bytes of k are the AES key and the next 16 the IV; every hash used here yields
    // at least 32 bytes.
    TpdfAes aes(std::span<const uint8_t>(k.data(), 16));
    TBytes e = aes.EncryptCbc(k1, std::span<const uint8_t>(k.data() + 16, 16), false);
    int sum = 0;
    // The algorithm wants the first 16 bytes of E, read as one big number, modulo 3. As 256 leaves
    // the remainder 1 when divided by 3, the sum of the bytes has the same remainder.
    for (int i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0: k = SHA256(e); break;
      case 1: k = SHA384(e); break;
      default: k = SHA512(e); break;
    }
    // At least 64 rounds run. In round 64 the loop ends if the last byte of E is at most 32, in
    // round 65 if it is at most 33, and so on.
    if (round >= 64 && e.back() <= round - 32) break;
  }
  k.resize(32);
  return k;
}

// Only the first filter counts, whether Filter is a single name or an array. DecryptTree leaves
// the data of such streams alone.
bool IsCryptFiltered(const TpdfDict* dict) {
  TpdfObject* f = dict->Get("Filter");
  if (auto* n = PdfCast<TpdfName>(f)) return n->Value() == "Crypt";
  if (auto* a = PdfCast<TpdfArray>(f)) {
    if (a->Count() > 0)
      if (auto* n0 = PdfCast<TpdfName>(a->Items(0))) return n0->Value() == "Crypt";
  }
  return false;
}


}  // namespace

// ---- TpdfAes ---------------------------------------------------------------------

TpdfAes::TpdfAes(std::span<const uint8_t> AKey) {
  const size_t n = AKey.size();
  if (n != 16 && n != 24 && n != 32)
    throw EpdfError(Format("AES: ungültige Schlüssellänge %d.", {static_cast<int64_t>(n)}));
  const TAesTables& t = Tables();
  const int nk = static_cast<int>(n / 4);
  // 16, 24 and 32 key bytes give 10, 12 and 14 rounds, and so 44, 52 and 60 round key words; the
  // last is the full size of FEnc and FDec.
  FRounds = nk + 6;
  const int total = 4 * (FRounds + 1);
  for (int i = 0; i < nk; ++i) FEnc[i] = LoadBE(AKey.data() + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = FEnc[i - 1];
    // The first word of each key-length group is rotated, substituted and mixed with a round
    // constant that doubles each time.
    if (i % nk == 0) {
      temp = SubWord(t, (temp << 8) | (temp >> 24)) ^ (uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys have this extra substitution, halfway through each group of eight words.
      temp = SubWord(t, temp);
    }
    FEnc[i] = FEnc[i - nk] ^ temp;
  }
  // Decryption round keys: the encryption keys from last to first, the inner ones passed
  // through InvMixColumns so that the round tables serve the inverse cipher.
  for (int r = 0; r <= FRounds; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t w = FEnc[4 * (FRounds - r) + c];
      if (r > 0 && r < FRounds) {
        // Td already contains the inverse S-box, so looking up S[x] first cancels it and leaves
        // InvMixColumns alone.
        w = t.Td[0][t.S[w >> 24]] ^ t.Td[1][t.S[(w >> 16) & 0xFF]] ^
            t.Td[2][t.S[(w >> 8) & 0xFF]] ^ t.Td[3][t.S[w & 0xFF]];
      }
      FDec[4 * r + c] = w;
    }
  }
  for (int i = total; i < 60; ++i) FEnc[i] = FDec[i] = 0;
}

// AIn and AOut may be the same buffer, as in EncryptCbc, because all 16 input bytes are loaded
// before the first one is stored.
void TpdfAes::EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const {
  const TAesTables& t = Tables();
  const uint32_t* rk = FEnc;
  uint32_t s0 = LoadBE(AIn) ^ rk[0], s1 = LoadBE(AIn + 4) ^ rk[1];
  uint32_t s2 = LoadBE(AIn + 8) ^ rk[2], s3 = LoadBE(AIn + 12) ^ rk[3];
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    // Taking the four bytes from s0, s1, s2 and s3 in turn performs ShiftRows without a step of
    // its own.
    uint32_t t0 = t.Te[0][s0 >> 24] ^ t.Te[1][(s1 >> 16) & 0xFF] ^ t.Te[2][(s2 >> 8) & 0xFF] ^
                  t.Te[3][s3 & 0xFF] ^ rk[0];
    uint32_t t1 = t.Te[0][s1 >> 24] ^ t.Te[1][(s2 >> 16) & 0xFF] ^ t.Te[2][(s3 >> 8) & 0xFF] ^
                  t.Te[3][s0 & 0xFF] ^ rk[1];
    uint32_t t2 = t.Te[0][s2 >> 24] ^ t.Te[1][(s3 >> 16) & 0xFF] ^ t.Te[2][(s0 >> 8) & 0xFF] ^
                  t.Te[3][s1 & 0xFF] ^ rk[2];
    uint32_t t3 = t.Te[0][s3 >> 24] ^ t.Te[1][(s0 >> 16) & 0xFF] ^ t.Te[2][(s1 >> 8) & 0xFF] ^
                  t.Te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, so it uses the plain S-box in place of the merged tables.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{t.S[a >> 24]} << 24) | (uint32_t{t.S[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{t.S[(c >> 8) & 0xFF]} << 8) | t.S[d & 0xFF]) ^ k;
  };
  StoreBE(AOut, last(s0, s1, s2, s3, rk[0]));
  StoreBE(AOut + 4, last(s1, s2, s3, s0, rk[1]));
  StoreBE(AOut + 8, last(s2, s3, s0, s1, rk[2]));
  StoreBE(AOut + 12, last(s3, s0, s1, s2, rk[3]));
}

void TpdfAes::DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const {
  const TAesTables& t = Tables();
  const uint32_t* rk = FDec;
  uint32_t s0 = LoadBE(AIn) ^ rk[0], s1 = LoadBE(AIn + 4) ^ rk[1];
  uint32_t s2 = LoadBE(AIn + 8) ^ rk[2], s3 = LoadBE(AIn + 12) ^ rk[3];
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    // The columns are taken in the opposite direction to EncryptBlock (s0, s3, s2, s1), which
    // undoes ShiftRows.
    uint32_t t0 = t.Td[0][s0 >> 24] ^ t.Td[1][(s3 >> 16) & 0xFF] ^ t.Td[2][(s2 >> 8) & 0xFF] ^
                  t.Td[3][s1 & 0xFF] ^ rk[0];
    uint32_t t1 = t.Td[0][s1 >> 24] ^ t.Td[1][(s0 >> 16) & 0xFF] ^ t.Td[2][(s3 >> 8) & 0xFF] ^
                  t.Td[3][s2 & 0xFF] ^ rk[1];
    uint32_t t2 = t.Td[0][s2 >> 24] ^ t.Td[1][(s1 >> 16) & 0xFF] ^ t.Td[2][(s0 >> 8) & 0xFF] ^
                  t.Td[3][s3 & 0xFF] ^ rk[2];
    uint32_t t3 = t.Td[0][s3 >> 24] ^ t.Td[1][(s2 >> 16) & 0xFF] ^ t.Td[2][(s1 >> 8) & 0xFF] ^
                  t.Td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{t.InvS[a >> 24]} << 24) | (uint32_t{t.InvS[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{t.InvS[(c >> 8) & 0xFF]} << 8) | t.InvS[d & 0xFF]) ^ k;
  };
  StoreBE(AOut, last(s0, s3, s2, s1, rk[0]));
  StoreBE(AOut + 4, last(s1, s0, s3, s2, rk[1]));
  StoreBE(AOut + 8, last(s2, s1, s0, s3, rk[2]));
  StoreBE(AOut + 12, last(s3, s2, s1, s0, rk[3]));
}

TBytes TpdfAes::EncryptCbc(std::span<const uint8_t> AData, std::span<const uint8_t> AIv,
                           bool APadding) const {
  if (AIv.size() != 16) throw EArgumentException("AES: IV muss 16 Bytes lang sein.");
  size_t n = AData.size();
  if (!APadding && n % 16 != 0)
    throw EpdfError("AES: Datenlänge ist kein Vielfaches von 16.");
  // With padding there is always at least one extra byte, each holding the pad length: 20 bytes
  // get 12 more, and 16 bytes get a full block of 16. Without padding this is 0 and the fill below
  // does nothing.
  const size_t pad = APadding ? 16 - n % 16 : 0;
  TBytes out(n + pad);
  if (n) std::memcpy(out.data(), AData.data(), n);
  std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), static_cast<uint8_t>(pad));
  const uint8_t* prev = AIv.data();
  for (size_t off = 0; off < out.size(); off += 16) {
    uint8_t* b = out.data() + off;
    for (int i = 0; i < 16; ++i) b[i] ^= prev[i];
    EncryptBlock(b, b);
    // The next block is chained to the ciphertext just written, which stays untouched in out.
    prev = b;
  }
  return out;
}

TBytes TpdfAes::DecryptCbc(std::span<const uint8_t> AData, std::span<const uint8_t> AIv,
                           bool APadding) const {
  if (AIv.size() != 16) throw EArgumentException("AES: IV muss 16 Bytes lang sein.");
  // An incomplete block at the end is dropped rather than reported: of 35 bytes, 32 are decrypted.
  const size_t n = AData.size() / 16 * 16;
  TBytes out(n);
  const uint8_t* prev = AIv.data();
  for (size_t off = 0; off < n; off += 16) {
    DecryptBlock(AData.data() + off, out.data() + off);
    for (int i = 0; i < 16; ++i) out[off + i] ^= prev[i];
    // The chain needs the ciphertext, so prev points into the input and not into the decrypted
    // output.
    prev = AData.data() + off;
  }
  if (APadding && n > 0) {
    // Only the last byte is consulted. A value from 1 to 16 cuts that many bytes, so 32 bytes
    // ending in 5 leave 27; any other value keeps the data whole, with no error.
    const uint8_t l = out.back();
    if (l >= 1 && l <= 16 && l <= n) out.resize(n - l);
  }
  return out;
}

// ---- free routines ---------------------------------------------------------------

TBytes PdfRc4(std::span<const uint8_t> AKey, std::span<const uint8_t> AData) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  // An empty key would make the modulo below divide by zero, so the key mixing is skipped for it.
  if (!AKey.empty()) {
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + s[i] + AKey[static_cast<size_t>(i) % AKey.size()]);
      std::swap(s[i], s[j]);
    }
  }
  TBytes out(AData.size());
  uint8_t i = 0, j = 0;
  for (size_t k = 0; k < AData.size(); ++k) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    // Data is combined with the key stream by XOR, so the same call encrypts and decrypts. The
    // casts to uint8_t supply the modulo 256 of the algorithm.
    out[k] = AData[k] ^ s[static_cast<uint8_t>(s[i] + s[j])];
  }
  return out;
}

TBytes PdfMd5Bytes(std::span<const uint8_t> AData) { return MD5(AData); }

TBytes PdfSha2Bytes(std::span<const uint8_t> AData, int32_t ABits) {
  if (ABits == 384) return SHA384(AData);
  if (ABits == 512) return SHA512(AData);
  return SHA256(AData);
}

namespace {
// The index is the numeric value of TpdfPermission, so this order must stay in step with the enum.
constexpr int32_t kPermissionBits[8] = {4, 8, 16, 32, 256, 512, 1024, 2048};
}

int32_t PdfPermissionsToP(TpdfPermissions APermissions) {
  // -3904 is 0xFFFFF0C0: all eight permission bits are clear and the other high bits are set.
  // Adding a bit therefore equals setting it, and all eight (sum 3900) give -4.
  int32_t p = -3904;
  for (int i = 0; i < 8; ++i)
    if (APermissions.Contains(static_cast<TpdfPermission>(i))) p += kPermissionBits[i];
  return p;
}

// Bits outside the table are ignored, so PdfPToPermissions(-4) and PdfPToPermissions(-1) both
// return all eight permissions.
TpdfPermissions PdfPToPermissions(int32_t AP) {
  TpdfPermissions r;
  for (int i = 0; i < 8; ++i)
    if (AP & kPermissionBits[i]) r.Include(static_cast<TpdfPermission>(i));
  return r;
}

// ---- TpdfSecurity ----------------------------------------------------------------

TpdfSecurity::TpdfSecurity(TpdfDict* AEncrypt, const TBytes& AId0) : FEncrypt(AEncrypt), FId0(AId0) {
  ReadDict(AEncrypt);
}

TpdfSecurity::~TpdfSecurity() = default;

void TpdfSecurity::ReadDict(TpdfDict* AEncrypt) {
  if (!AEncrypt) throw EpdfError("Sicherheits-Handler \"\" wird nicht unterstützt.");
  // A missing Filter counts as Standard, whereas a Filter that is not a name becomes the empty
  // string and is refused below.
  TpdfObject* filter = AEncrypt->Get("Filter");
  std::string filterName = "Standard";
  if (filter) {
    auto* n = PdfCast<TpdfName>(filter);
    filterName = n ? n->Value() : std::string();
  }
  if (filterName == "Adobe.PubSec")
    FIsPubSec = true;
  else if (filterName != "Standard")
    throw EpdfError(Format("Sicherheits-Handler \"%s\" wird nicht unterstützt.", {filterName}));

  FVersion = ClampInt32(AEncrypt->IntValue("V", 0));
  FRevision = ClampInt32(AEncrypt->IntValue("R", 2));
  FO = StringBytes(AEncrypt, "O");
  FU = StringBytes(AEncrypt, "U");
  FOE = StringBytes(AEncrypt, "OE");
  FUE = StringBytes(AEncrypt, "UE");
  FPerms = StringBytes(AEncrypt, "Perms");
  // Producers write P signed or as its unsigned 32-bit twin: only the low 32 bits count.
  FP = static_cast<int32_t>(static_cast<uint32_t>(AEncrypt->IntValue("P", -1)));
  FEncryptMetadata = AEncrypt->BoolValue("EncryptMetadata", true);

  // The key length in bytes. For versions 2 and 3 Length is in bits, so 128 gives 16; very small
  // or negative values fall back to 5.
  int64_t len;
  switch (FVersion) {
    case 1: len = 5; break;
    case 2:
    case 3: len = AEncrypt->IntValue("Length", 40) / 8; break;
    case 4: len = 16; break;
    case 5: len = 32; break;
    default: len = 5; break;
  }
  if (len <= 4) len = 5;
  if (len > 16 && FVersion <= 4) len = 16;

  if (FVersion < 4) {
    FStreamCipher = FStringCipher = FEmbeddedCipher = pcRC4;
  } else {
    auto* cf = PdfCast<TpdfDict>(AEncrypt->Get("CF"));
    // Resolves a crypt filter name to a cipher. Identity and the method None mean no encryption; a
    // name not found in CF and any other method, such as V2, mean RC4.
    auto cipherOf = [&](const std::string& name) -> TpdfCipher {
      if (name == "Identity") return pcNone;
      auto* f = cf ? PdfCast<TpdfDict>(cf->Get(name)) : nullptr;
      if (!f) return pcRC4;
      std::string cfm = f->NameValue("CFM", "None");
      if (cfm == "AESV2") return pcAESV2;
      if (cfm == "AESV3") return pcAESV3;
      if (cfm == "None") return pcNone;
      return pcRC4;
    };
    const std::string stmF = AEncrypt->NameValue("StmF", "Identity");
    FStreamCipher = cipherOf(stmF);
    FStringCipher = cipherOf(AEncrypt->NameValue("StrF", "Identity"));
    // Without EFF, embedded files take the cipher of the ordinary streams.
    FEmbeddedCipher = cipherOf(AEncrypt->NameValue("EFF", stmF));
    if (FVersion == 4 && cf) {
      if (auto* f = PdfCast<TpdfDict>(cf->Get(stmF))) {
        len = f->IntValue("Length", 128);
        // Length in a crypt filter occurs in bytes and in bits, so anything above 16 is taken as
        // bits: 128 becomes 16, while 16 stays 16. The length comes from the stream filter alone,
        // as strings share the same file key.
        if (len > 16) len /= 8;
        if (len <= 4) len = 16;
        // The key comes from a 16-byte MD5 digest; longer lengths cannot be honoured.
        if (len > 16) len = 16;
      }
    }
  }
  FKeyLength = static_cast<int32_t>(len);
}

bool TpdfSecurity::Authenticate(const std::string& APassword) {
  // Both flags are reset first, so a failed new attempt does not keep the rights of an earlier
  // one.
  FAuthenticated = false;
  FIsOwner = false;
  if (FIsPubSec) {
    if (!PdfPubSecHandler) return false;
    FKey.clear();
    if (!PdfPubSecHandler(FEncrypt, FKey, FP)) {
      FKey.clear();
      return false;
    }
    if (FKey.size() > static_cast<size_t>(FKeyLength)) FKey.resize(static_cast<size_t>(FKeyLength));
    FAuthenticated = true;
    return true;
  }
  if (FRevision <= 4) {
    TBytes pw = PasswordBytesR4(APassword);
    // The owner check goes first, so that a password which fits both roles gives owner rights.
    // Each check stores FKey only when it succeeds.
    FIsOwner = CheckOwnerR4(pw);
    FAuthenticated = FIsOwner || CheckUserR4(pw);
  } else if (FRevision <= 6) {
    TBytes pw = PasswordBytesR6(APassword);
    FIsOwner = CheckR6(pw, true);
    FAuthenticated = FIsOwner || CheckR6(pw, false);
  }
  // Revisions above 6 are unknown: no password opens them.
  if (!FAuthenticated) FKey.clear();
  return FAuthenticated;
}

// The order of the hashed parts is fixed by the standard: padded password, the first 32 bytes of
// O, P as four little-endian bytes, the file ID, then four 0xFF bytes if metadata stays
// unencrypted. Any change yields another key and no password would fit.
TBytes TpdfSecurity::ComputeKeyR4(std::span<const uint8_t> APassword) const {
  THash md5(hkMD5);
  md5.Update(PadPassword(APassword));
  md5.Update(std::span<const uint8_t>(FO.data(), std::min<size_t>(FO.size(), 32)));
  TBytes p;
  AppendLE32(p, FP);
  md5.Update(p);
  md5.Update(FId0);
  if (FRevision >= 4 && !FEncryptMetadata) {
    static constexpr uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    md5.Update(ff);
  }
  TBytes digest = md5.Final();
  const size_t len = std::min<size_t>(static_cast<size_t>(FKeyLength), digest.size());
  if (FRevision >= 3) {
    // From revision 3 on, the digest is hashed 50 more times, each time only over as many bytes as
    // the key has.
    for (int i = 0; i < 50; ++i) digest = MD5(std::span<const uint8_t>(digest.data(), len));
  }
  digest.resize(len);
  return digest;
}

bool TpdfSecurity::CheckUserR4(std::span<const uint8_t> APassword) {
  TBytes key = ComputeKeyR4(APassword);
  if (FRevision == 2) {
    if (FU.size() < 32) return false;
    // Revision 2 stores the padding string encrypted with the file key, so all 32 bytes must
    // match.
    TBytes u = PdfRc4(key, kPadding);
    if (!std::equal(u.begin(), u.end(), FU.begin())) return false;
  } else {
    if (FU.size() < 16) return false;
    THash md5(hkMD5);
    md5.Update(kPadding);
    md5.Update(FId0);
    TBytes u = PdfRc4(key, md5.Final());
    TBytes k2(key.size());
    // The RC4 call above used the plain key; these 19 passes use the key with each byte XORed with
    // the pass number, 20 passes in all.
    for (uint8_t pass = 1; pass <= 19; ++pass) {
      for (size_t i = 0; i < key.size(); ++i) k2[i] = key[i] ^ pass;
      u = PdfRc4(k2, u);
    }
    // Only the first 16 bytes of U carry the result from revision 3 on; the rest is filler.
    if (!std::equal(u.begin(), u.begin() + 16, FU.begin())) return false;
  }
  FKey = std::move(key);
  return true;
}

bool TpdfSecurity::CheckOwnerR4(std::span<const uint8_t> APassword) {
  if (FO.size() < 32) return false;
  TBytes digest = MD5(PadPassword(APassword));
  if (FRevision >= 3)
    for (int i = 0; i < 50; ++i) digest = MD5(digest);
  digest.resize(std::min<size_t>(static_cast<size_t>(FKeyLength), digest.size()));
  TBytes user(FO.begin(), FO.begin() + 32);
  if (FRevision == 2) {
    user = PdfRc4(digest, user);
  } else {
    TBytes k2(digest.size());
    // Undoes the writer's passes 0 to 19; pass 0 uses the digest itself.
    for (int pass = 19; pass >= 0; --pass) {
      for (size_t i = 0; i < digest.size(); ++i) k2[i] = digest[i] ^ static_cast<uint8_t>(pass);
      user = PdfRc4(k2, user);
    }
  }
  // O decrypts to the padded user password. It already has 32 bytes, so PadPassword leaves it as
  // it is, and the normal user check both confirms it and sets FKey.
  return CheckUserR4(user);
}

bool TpdfSecurity::CheckR6(std::span<const uint8_t> APassword, bool AOwner) {
  // O and U each hold a 32-byte hash, 8 bytes of validation salt and 8 bytes of key salt. The
  // checks and offsets below need all 48 bytes.
  if (FU.size() < 48 || FO.size() < 48) return false;
  const TBytes& own = AOwner ? FO : FU;
  const TBytes& wrapped = AOwner ? FOE : FUE;
  std::span<const uint8_t> userKey;
  if (AOwner) userKey = std::span<const uint8_t>(FU.data(), 48);
  TBytes h = HashR6(APassword, std::span<const uint8_t>(own.data() + 32, 8), userKey, FRevision);
  if (!std::equal(h.begin(), h.begin() + 32, own.begin())) return false;
  // The same password hashed with the second salt gives the key that unwraps the file key from OE
  // or UE.
  TBytes kek = HashR6(APassword, std::span<const uint8_t>(own.data() + 40, 8), userKey, FRevision);
  static constexpr uint8_t zeroIv[16] = {};
  TBytes key = TpdfAes(kek).DecryptCbc(Slice(wrapped, 0, 32), zeroIv, false);
  // An OE or UE shorter than 32 bytes fails here even though the password was right.
  if (key.size() != 32) return false;
  FKey = std::move(key);
  return true;
}

TBytes TpdfSecurity::ObjectKey(TpdfCipher ACipher, int32_t ANum, int32_t AGen) const {
  if (ACipher == pcAESV3) return FKey;
  TBytes in = FKey;
  // Appends the low three bytes of the object number and the low two of the generation, lowest
  // first: object 258, generation 0 adds 02 01 00 00 00.
  in.push_back(static_cast<uint8_t>(ANum));
  in.push_back(static_cast<uint8_t>(ANum >> 8));
  in.push_back(static_cast<uint8_t>(ANum >> 16));
  in.push_back(static_cast<uint8_t>(AGen));
  in.push_back(static_cast<uint8_t>(AGen >> 8));
  if (ACipher == pcAESV2) {
    static constexpr uint8_t salt[4] = {0x73, 0x41, 0x6C, 0x54};
    Append(in, salt);
  }
  TBytes d = MD5(in);
  // The object key is five bytes longer than the file key but at most 16: a 5-byte file key gives
  // 10, a 16-byte one stays at 16.
  d.resize(std::min<size_t>(FKey.size() + 5, 16));
  return d;
}

TBytes TpdfSecurity::Crypt(TpdfCipher ACipher, const TBytes& AData, int32_t ANum, int32_t AGen,
                           bool AEncrypt) const {
  if (ACipher == pcNone || !FAuthenticated) return AData;
  TBytes key = ObjectKey(ACipher, ANum, AGen);
  if (ACipher == pcRC4) return PdfRc4(key, AData);
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    // A key of a length AES cannot take (damaged Encrypt dictionary): nothing to decrypt.
    if (!AEncrypt) return {};
    throw EpdfError(Format("AES: ungültige Schlüssellänge %d.", {static_cast<int64_t>(key.size())}));
  }
  TpdfAes aes(key);
  if (AEncrypt) {
    TBytes iv = PdfRandomBytes(16);
    TBytes out = aes.EncryptCbc(AData, iv, true);
    // The random IV goes in front of the ciphertext, where decryption expects it: 20 bytes of data
    // become 16 + 32 = 48.
    out.insert(out.begin(), iv.begin(), iv.end());
    return out;
  }
  if (AData.size() < 16) return {};
  return aes.DecryptCbc(std::span<const uint8_t>(AData).subspan(16),
                        std::span<const uint8_t>(AData.data(), 16), true);
}

TBytes TpdfSecurity::DecryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const {
  return Crypt(FStringCipher, AData, ANum, AGen, false);
}
TBytes TpdfSecurity::DecryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const {
  return Crypt(FStreamCipher, AData, ANum, AGen, false);
}
TBytes TpdfSecurity::EncryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const {
  return Crypt(FStringCipher, AData, ANum, AGen, true);
}
TBytes TpdfSecurity::EncryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const {
  return Crypt(FStreamCipher, AData, ANum, AGen, true);
}

TpdfPermissions TpdfSecurity::Permissions() const {
  // The owner has every right regardless of P, which limits only those who opened the document
  // with the user password.
  if (FIsOwner)
    return {ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh};
  return PdfPToPermissions(FP);
}

// ANum and AGen belong to the indirect object that holds the content, as nested strings use its
// key too. Call this once per object: the bytes are replaced in place, and a second run would
// apply the cipher again.
void TpdfSecurity::DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen) const {
  DecryptTree(AObject, ANum, AGen, 0);
}

void TpdfSecurity::DecryptTree(TpdfObject* AObject, int32_t ANum, int32_t AGen,
                               int32_t ADepth) const {
  if (!AObject || ADepth > TpdfObjectLimits::kDecryptDepth) return;
  switch (AObject->Kind()) {
    case okString: {
      auto* s = static_cast<TpdfString*>(AObject);
      s->SetBytes(DecryptString(s->Bytes(), ANum, AGen));
      break;
    }
    case okArray: {
      auto* a = static_cast<TpdfArray*>(AObject);
      for (int32_t i = 0; i < a->Count(); ++i) DecryptTree(a->Items(i), ANum, AGen, ADepth + 1);
      break;
    }
    case okDict: {
      auto* d = static_cast<TpdfDict*>(AObject);
      const bool isSig = d->Has("ByteRange") && d->Has("Contents");
      for (int32_t i = 0; i < d->Count(); ++i) {
        // The Contents of a signature dictionary is stored unencrypted, so decrypting it would
        // destroy the signature; its other entries are handled normally.
        if (isSig && d->Keys(i) == "Contents") continue;
        DecryptTree(d->Values(i), ANum, AGen, ADepth + 1);
      }
      break;
    }
    case okStream: {
      auto* s = static_cast<TpdfStream*>(AObject);
      TpdfDict* d = s->Dict();
      // Cross-reference streams are never encrypted, so neither their dictionary nor their data
      // may be touched.
      if (d->IsType("XRef")) return;
      DecryptTree(d, ANum, AGen, ADepth + 1);
      // The strings of the dictionary are already decrypted at this point; with EncryptMetadata
      // false only the data is stored in plain form.
      if (d->IsType("Metadata") && !FEncryptMetadata) return;
      if (IsCryptFiltered(d)) return;
      s->SetData(DecryptStream(s->Data(), ANum, AGen));
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateAes256(const std::string& AUserPassword,
                                                         const std::string& AOwnerPassword,
                                                         TpdfPermissions APermissions,
                                                         std::unique_ptr<TpdfDict>& AEncryptDict) {
  std::unique_ptr<TpdfSecurity> s(new TpdfSecurity());
  s->FVersion = 5;
  s->FRevision = 6;
  s->FKeyLength = 32;
  s->FStreamCipher = s->FStringCipher = s->FEmbeddedCipher = pcAESV3;
  s->FEncryptMetadata = true;

  TBytes user = PasswordBytesR6(AUserPassword);
  // An empty owner password becomes random bytes, so that nobody holds owner rights.
  TBytes owner = AOwnerPassword.empty() ? PdfRandomBytes(16) : PasswordBytesR6(AOwnerPassword);
  if (owner.size() > kMaxPasswordUtf8) owner.resize(kMaxPasswordUtf8);

  s->FKey = PdfRandomBytes(32);
  static constexpr uint8_t zeroIv[16] = {};

  TBytes uSalts = PdfRandomBytes(16);
  // U is built as hash plus both salts, 48 bytes in all, and must be complete before O, whose
  // hashes include it. The first salt serves the password check, the second the key that wraps
  // FKey, matching the offsets in CheckR6.
  s->FU = HashR6(user, std::span<const uint8_t>(uSalts.data(), 8), {}, 6);
  Append(s->FU, uSalts);
  s->FUE = TpdfAes(HashR6(user, std::span<const uint8_t>(uSalts.data() + 8, 8), {}, 6))
               .EncryptCbc(s->FKey, zeroIv, false);

  TBytes oSalts = PdfRandomBytes(16);
  s->FO = HashR6(owner, std::span<const uint8_t>(oSalts.data(), 8), s->FU, 6);
  Append(s->FO, oSalts);
  s->FOE = TpdfAes(HashR6(owner, std::span<const uint8_t>(oSalts.data() + 8, 8), s->FU, 6))
               .EncryptCbc(s->FKey, zeroIv, false);

  s->FP = PdfPermissionsToP(APermissions);
  TBytes perms;
  AppendLE32(perms, s->FP);
  // The 16-byte Perms block: P, four 0xFF bytes, T for encrypted metadata, the fixed letters adb
  // and four random bytes. T must agree with FEncryptMetadata and the EncryptMetadata entry below.
  perms.insert(perms.end(), {0xFF, 0xFF, 0xFF, 0xFF, 'T', 'a', 'd', 'b'});
  Append(perms, PdfRandomBytes(4));
  s->FPerms.resize(16);
  TpdfAes(s->FKey).EncryptBlock(perms.data(), s->FPerms.data());

  s->FAuthenticated = true;
  s->FIsOwner = true;

  auto d = std::make_unique<TpdfDict>();
  d->PutName("Filter", "Standard");
  d->PutInt("V", 5);
  d->PutInt("R", 6);
  d->PutInt("Length", 256);
  auto cf = std::make_unique<TpdfDict>();
  auto stdCf = std::make_unique<TpdfDict>();
  stdCf->PutName("Type", "CryptFilter");
  stdCf->PutName("CFM", "AESV3");
  stdCf->PutName("AuthEvent", "DocOpen");
  stdCf->PutInt("Length", 32);
  cf->Put("StdCF", std::move(stdCf));
  d->Put("CF", std::move(cf));
  // Strings and streams both name the one filter StdCF, so ReadDict arrives at the same ciphers as
  // those set above. Length is 256 bits in the main dictionary but 32 bytes in the filter.
  d->PutName("StmF", "StdCF");
  d->PutName("StrF", "StdCF");
  d->Put("O", std::make_unique<TpdfString>(s->FO, true));
  d->Put("U", std::make_unique<TpdfString>(s->FU, true));
  d->Put("OE", std::make_unique<TpdfString>(s->FOE, true));
  d->Put("UE", std::make_unique<TpdfString>(s->FUE, true));
  d->Put("Perms", std::make_unique<TpdfString>(s->FPerms, true));
  d->PutInt("P", s->FP);
  d->PutBool("EncryptMetadata", true);
  AEncryptDict = std::move(d);
  return s;
}

std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateWithKey(TpdfDict* AEncrypt, const TBytes& AKey,
                                                          int32_t AP) {
  std::unique_ptr<TpdfSecurity> s(new TpdfSecurity());
  // Must come first: it sets FKeyLength for the cut below and reads a P that AP then replaces. It
  // also raises the errors for a missing dictionary or an unknown handler.
  s->ReadDict(AEncrypt);
  s->FKey = Slice(AKey, 0, static_cast<size_t>(s->FKeyLength));
  s->FP = AP;
  // No password is checked; the key is taken as given, and with owner status Permissions reports
  // all rights whatever AP holds.
  s->FAuthenticated = true;
  s->FIsOwner = true;
  s->FEncrypt = nullptr;
  return s;
}
