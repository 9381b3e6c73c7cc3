// RSA: the raw operations run in OpenSSL (private ones blinded and in constant time); the
// paddings are ours, with the leniencies that signatures found in documents need.
#include "pdf/pki/zefPdf.CryptoPk.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace {

// Deleters that tie OpenSSL handles to unique_ptr, so the early returns and throws below release
// them without explicit calls.
struct TPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
struct TPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using TPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree>;

// Empties OpenSSL's per-thread error queue before throwing, so a stale entry cannot be mistaken
// for the failure of a later, unrelated OpenSSL call.
[[noreturn]] void RsaFail(const char* AMessage) {
  ERR_clear_error();
  throw EpdfCrypto(AMessage);
}

// The key as OpenSSL holds it; nullptr when OpenSSL refuses its numbers.
TPkey MakeKey(const TpdfPublicKey& APub, const TpdfPrivateKey* APriv) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) throw EOutOfMemory("Zu wenig Speicher.");
  // The builder keeps only pointers to these BIGNUMs until OSSL_PARAM_BLD_to_param copies them, so
  // APub and APriv must stay alive and unchanged up to that call.
  bool ok = OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, APub.N.Handle()) &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, APub.E.Handle());
  if (APriv) {
    ok = ok && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, APriv->D.Handle());
    const TpdfPrivateKey& k = *APriv;
    // The CRT values go in as a complete set of five or not at all. A key that carries just N, E
    // and D still works, through the slower exponentiation with D.
    if (!k.P.IsZero() && !k.Q.IsZero() && !k.DP.IsZero() && !k.DQ.IsZero() && !k.QInv.IsZero())
      ok = ok && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, k.P.Handle()) &&
           OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, k.Q.Handle()) &&
           OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, k.DP.Handle()) &&
           OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, k.DQ.Handle()) &&
           OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, k.QInv.Handle());
  }
  // The parameter array holds its own copies, so the builder can go at once, whether or not the
  // conversion succeeded.
  OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(bld) : nullptr;
  OSSL_PARAM_BLD_free(bld);
  if (!params) RsaFail("RSA: ungültiger Schlüssel.");
  // Stays null when the import fails. The function then returns an empty TPkey, which callers have
  // to test before use.
  EVP_PKEY* key = nullptr;
  TPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (ctx && EVP_PKEY_fromdata_init(ctx.get()) > 0)
    EVP_PKEY_fromdata(ctx.get(), &key, APriv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
  // The parameter copies hold private numbers: wipe them before they go.
  for (OSSL_PARAM* p = params; p->key; ++p)
    if (p->data) OPENSSL_cleanse(p->data, p->data_size);
  OSSL_PARAM_free(params);
  ERR_clear_error();
  return TPkey(key);
}

// Raw RSA without padding: the public operation (encrypt) or the private one (decrypt).
// False when OpenSSL refuses (value not below N, modulus or exponent beyond its limits).
bool RawOp(EVP_PKEY* AKey, bool APrivate, const TBytes& AIn, TBytes& AOut) {
  TPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, AKey, nullptr));
  size_t len = 0;
  // With RSA_NO_PADDING OpenSSL wants input exactly as long as the modulus, which is why callers
  // convert with ToBytes(k) and keep leading zeros.
  bool ok = ctx && (APrivate ? EVP_PKEY_decrypt_init(ctx.get()) : EVP_PKEY_encrypt_init(ctx.get())) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) > 0;
  if (ok) {
    // The call with a null output buffer only asks for the buffer size; the second call does the
    // arithmetic and sets len to the bytes really written.
    ok = (APrivate ? EVP_PKEY_decrypt(ctx.get(), nullptr, &len, AIn.data(), AIn.size())
                   : EVP_PKEY_encrypt(ctx.get(), nullptr, &len, AIn.data(), AIn.size())) > 0;
  }
  if (ok) {
    AOut.assign(len, 0);
    ok = (APrivate ? EVP_PKEY_decrypt(ctx.get(), AOut.data(), &len, AIn.data(), AIn.size())
                   : EVP_PKEY_encrypt(ctx.get(), AOut.data(), &len, AIn.data(), AIn.size())) > 0;
    AOut.resize(len);
  }
  ERR_clear_error();
  return ok;
}

// s^E mod N in OpenSSL, as exactly k bytes.
bool PublicOp(const TpdfPublicKey& AKey, const TpdfBig& AValue, TBytes& AOut) {
  // A zero modulus gives k = 0 and is refused here, before OpenSSL sees the key.
  const int32_t k = AKey.N.ByteLength();
  if (k == 0 || AValue >= AKey.N) return false;
  TPkey key = MakeKey(AKey, nullptr);
  return key && RawOp(key.get(), false, AValue.ToBytes(k), AOut) && AOut.size() == static_cast<size_t>(k);
}

// All ones for v = 0, otherwise 0, without a branch. For v = 0 the 64-bit subtraction wraps and
// sets bit 63, giving 1 * 0xFFFFFFFF; for v = 5 it gives 4, whose bit 63 is clear.
uint32_t CtIsZero(uint32_t v) { return static_cast<uint32_t>((static_cast<uint64_t>(v) - 1) >> 63) * 0xFFFFFFFFu; }
uint32_t CtEq(uint32_t a, uint32_t b) { return CtIsZero(a ^ b); }
// All ones when a >= b, otherwise 0. For a = 9, b = 10 the difference wraps, bit 63 is 1 and 1 - 1
// gives 0; for a = 10 the bit is 0 and 0 - 1 wraps to 0xFFFFFFFF.
uint32_t CtGe(uint32_t a, uint32_t b) { return static_cast<uint32_t>((static_cast<uint64_t>(a) - b) >> 63) - 1u; }

// The odd primes below 256, for the trial division before Miller-Rabin.
constexpr uint32_t kSmallPrimes[] = {3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,
                                     53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109,
                                     113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
                                     193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

}  // namespace

// Takes an already padded block as a number, for both signing and decryption. A key that cannot be
// built, a value not below N and a refused operation all end in the same exception.
TpdfBig RsaPrivateOp(const TpdfPrivateKey& AKey, const TpdfBig& AM) {
  const TpdfBig& n = AKey.Pub.N;
  const int32_t k = n.ByteLength();
  TBytes out;
  TPkey key = k > 0 ? MakeKey(AKey.Pub, &AKey) : nullptr;
  if (!key || AM >= n || !RawOp(key.get(), true, AM.ToBytes(k), out))
    throw EpdfCrypto("RSA: Rechenfehler beim Signieren.");
  const TpdfBig s = TpdfBig::FromBytes(out);
  // A faulty result (broken key, fault in the computation) must never leave: it can reveal the primes.
  if (s.ModPow(AKey.Pub.E, n) != AM) throw EpdfCrypto("RSA: Rechenfehler beim Signieren.");
  return s;
}

// The SEQUENCE of algorithm identifier and digest that PKCS#1 v1.5 signs. Signing asks for the
// NULL parameter, while RsaVerify builds both forms, because signers differ on it.
TBytes PdfDigestInfo(TpdfHashAlg AAlg, const TBytes& ADigest, bool AWithNull) {
  return DerSequence({DerAlgorithmId(PdfHashOid(AAlg), AWithNull), DerOctetString(ADigest)});
}

TBytes RsaSignPkcs1(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest) {
  const TBytes T = PdfDigestInfo(AAlg, ADigest, true);
  const int32_t k = AKey.Pub.N.ByteLength();
  // Eleven bytes are the three fixed ones plus at least eight of 0xFF. This check also keeps the
  // index k - T.size() - 1 from wrapping.
  if (static_cast<size_t>(k) < T.size() + 11) throw EpdfCrypto("RSA-Schlüssel zu kurz.");
  // Builds 00 01 FF..FF 00 T by filling with 0xFF and overwriting the rest. With a 2048-bit key
  // and SHA-256, T has 51 bytes and 256 - 51 - 3 = 202 bytes of 0xFF remain.
  TBytes em(static_cast<size_t>(k), 0xFF);
  em[0] = 0x00;
  em[1] = 0x01;
  em[k - T.size() - 1] = 0x00;
  std::copy(T.begin(), T.end(), em.end() - static_cast<std::ptrdiff_t>(T.size()));
  return RsaPrivateOp(AKey, TpdfBig::FromBytes(em)).ToBytes(k);
}

// Concatenates the hashes of seed and a 4-byte big-endian counter until ALength bytes exist, then
// cuts the surplus. For 100 bytes with SHA-256 that takes four rounds, 128 bytes cut to 100. A
// length of zero or less gives an empty result.
TBytes PdfMgf1(TpdfHashAlg AAlg, const TBytes& ASeed, int32_t ALength) {
  TBytes r;
  if (ALength <= 0) return r;
  // The extra 64 bytes are the longest digest, so the last block, which may overshoot ALength,
  // fits without a reallocation.
  r.reserve(static_cast<size_t>(ALength) + 64);
  TBytes block = ASeed;
  block.resize(ASeed.size() + 4);
  for (uint32_t counter = 0; r.size() < static_cast<size_t>(ALength); ++counter) {
    for (int i = 0; i < 4; ++i) block[ASeed.size() + i] = static_cast<uint8_t>(counter >> (24 - 8 * i));
    const TBytes h = PdfHash(AAlg, block);
    r.insert(r.end(), h.begin(), h.end());
  }
  r.resize(static_cast<size_t>(ALength));
  return r;
}

// Undoes the signature with the public key and checks the padding around the digest. ADigest is
// the finished hash of the data; a mismatch returns false.
bool RsaVerify(const TpdfPublicKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest, const TBytes& ASignature,
               bool APss, int32_t ASaltLength, TpdfHashAlg AMgfAlg) {
  const int32_t k = AKey.N.ByteLength();
  // Shorter signatures pass, since some writers drop leading zero bytes and the number stays the
  // same; longer ones are refused.
  if (ASignature.size() > static_cast<size_t>(k)) return false;
  const TpdfBig s = TpdfBig::FromBytes(ASignature);
  if (s >= AKey.N) return false;
  TBytes em;
  if (!PublicOp(AKey, s, em)) return false;
  if (!APss) {
    if (em.size() < 11 || em[0] != 0x00 || em[1] != 0x01) return false;
    size_t i = 2;
    while (i < em.size() && em[i] == 0xFF) ++i;
    // The scan stops at the first byte that is not 0xFF. Padding starts at index 2, so i >= 10
    // enforces the minimum of eight 0xFF bytes.
    if (i >= em.size() || em[i] != 0x00 || i < 10) return false;
    const TBytes T(em.begin() + static_cast<std::ptrdiff_t>(i) + 1, em.end());
    // The expected structure is rebuilt and compared as a whole instead of parsing T, so extra
    // bytes after the digest or a different algorithm identifier make the check fail.
    return T == PdfDigestInfo(AAlg, ADigest, true) || T == PdfDigestInfo(AAlg, ADigest, false);
  }
  const TpdfHashAlg mgf = AMgfAlg == haNone ? AAlg : AMgfAlg;
  // For 2048 bits emBits is 2047 and emLen 256, equal to k. For 2049 bits emBits is 2048 and emLen
  // is still 256, while k is 257.
  const int32_t modBits = AKey.N.BitLength(), emBits = modBits - 1, emLen = (modBits + 6) / 8;
  const int32_t hLen = PdfHashSize(AAlg);
  // EM is s^E mod N in emLen bytes: one fewer than k when modBits - 1 is a multiple of 8.
  const TpdfBig m = TpdfBig::FromBytes(em);
  if (m.ByteLength() > emLen) return false;
  em = m.ToBytes(emLen);
  // EM is the masked DB, then H, then the byte 0xBC. The size test leaves at least one byte for
  // DB, so the subtraction below stays positive.
  if (emLen < hLen + 2 || em.back() != 0xBC) return false;
  const size_t dbLen = static_cast<size_t>(emLen - hLen - 1);
  // Number of unused bits at the top of EM, which must be zero. For a 2048-bit modulus it is 1 and
  // the mask 0x80; for 2049 bits it is 0 and the mask is empty.
  const int32_t topBits = 8 * emLen - emBits;
  const auto topMask = static_cast<uint8_t>(0xFF << (8 - topBits));
  if (dbLen == 0 || (em[0] & topMask)) return false;
  const TBytes H(em.begin() + static_cast<std::ptrdiff_t>(dbLen), em.begin() + static_cast<std::ptrdiff_t>(dbLen) + hLen);
  TBytes db = PdfMgf1(mgf, H, static_cast<int32_t>(dbLen));
  for (size_t i = 0; i < dbLen; ++i) db[i] ^= em[i];
  // MGF1 also filled the unused top bits; without clearing them the search for leading zeros could
  // stop in the first byte.
  db[0] &= static_cast<uint8_t>(~topMask);
  size_t i = 0;
  while (i < dbLen && db[i] == 0) ++i;
  // DB is zeros, one 0x01, then the salt, so the salt length follows from the data. With dbLen =
  // 223 and a 32-byte salt, 190 zeros come first.
  if (i >= dbLen || db[i] != 0x01) return false;
  const TBytes salt(db.begin() + static_cast<std::ptrdiff_t>(i) + 1, db.end());
  if (ASaltLength >= 0 && salt.size() != static_cast<size_t>(ASaltLength)) return false;
  // PSS hashes eight zero bytes, the digest and the salt; the result must equal the H found in EM.
  TBytes mPrime(8, 0);
  mPrime.insert(mPrime.end(), ADigest.begin(), ADigest.end());
  mPrime.insert(mPrime.end(), salt.begin(), salt.end());
  return PdfHash(AAlg, mPrime) == H;
}

TBytes PdfRsaEncrypt(const TpdfPublicKey& AKey, const TBytes& AData) {
  if (AKey.KeyType != pkRsa) throw EpdfCrypto("Verschlüsseln nur mit RSA-Zertifikaten möglich.");
  const int32_t k = AKey.N.ByteLength();
  // The signed 64-bit comparison also works for k below 11, where an unsigned k - 11 would wrap. A
  // 2048-bit key takes at most 245 bytes.
  if (static_cast<int64_t>(AData.size()) > int64_t{k} - 11) throw EpdfCrypto("RSA: Daten zu lang.");
  // The zero fill supplies two bytes of the layout 00 02 PS 00 data: the leading one, which keeps
  // the number below N, and the separator after PS.
  TBytes em(static_cast<size_t>(k), 0);
  em[1] = 0x02;
  const size_t psLen = static_cast<size_t>(k) - AData.size() - 3;
  const TBytes random = PdfRandomBytes(k);
  for (size_t i = 0; i < psLen; ++i) {
    // Zero bytes are drawn again, because decryption takes the first zero after the header as the
    // end of the padding.
    uint8_t b = random[i];
    while (b == 0) b = PdfRandomBytes(1)[0];
    em[2 + i] = b;
  }
  std::copy(AData.begin(), AData.end(), em.begin() + static_cast<std::ptrdiff_t>(3 + psLen));
  TBytes out;
  if (!PublicOp(AKey, TpdfBig::FromBytes(em), out)) throw EpdfCrypto("RSA: ungültiger Schlüssel.");
  return out;
}

TBytes PdfRsaDecrypt(const TpdfPrivateKey& AKey, const TBytes& ACipher) {
  if (AKey.KeyType != pkRsa) throw EpdfCrypto("Entschlüsseln nur mit RSA-Schlüsseln möglich.");
  const int32_t k = AKey.Pub.N.ByteLength();
  const TpdfBig c = TpdfBig::FromBytes(ACipher);
  if (c >= AKey.Pub.N) throw EpdfCrypto("RSA: ungültige Daten.");
  TBytes em = RsaPrivateOp(AKey, c).ToBytes(k);
  // The padding is checked without branches on its bytes, so that timing tells an attacker
  // nothing about where it went wrong (Bleichenbacher); every failure has the same message.
  uint32_t good = CtEq(em.size() > 1 ? em[0] : 1, 0) & CtEq(em.size() > 1 ? em[1] : 0, 2);
  uint32_t found = 0, zeroIndex = 0;
  // Runs over the whole block with no early exit. Once found is all ones, isZero stays 0, so
  // zeroIndex keeps the position of the first zero byte.
  for (size_t i = 2; i < em.size(); ++i) {
    const uint32_t isZero = CtIsZero(em[i]) & ~found;
    zeroIndex |= isZero & static_cast<uint32_t>(i);
    found |= isZero;
  }
  // An index of at least 10 means eight or more padding bytes after 00 02. If no zero was found,
  // found is 0 and good is cleared.
  good &= found & CtGe(zeroIndex, 10);
  if (!good) {
    OPENSSL_cleanse(em.data(), em.size());
    throw EpdfCrypto("RSA: falscher Schlüssel.");
  }
  // The message starts after the separator and is empty when the separator is the last byte. The
  // padded block is wiped here as on the failure path.
  TBytes data(em.begin() + zeroIndex + 1, em.end());
  OPENSSL_cleanse(em.data(), em.size());
  return data;
}

// Takes only the two primes from OpenSSL and computes the other key values itself. A pair that is
// equal or misses the wanted modulus length is discarded, for up to eight attempts.
TpdfPrivateKey PdfGenerateRsaKey(int32_t ABits) {
  const TpdfBig e = TpdfBig::FromInt(65537);
  for (int attempt = 0; attempt < 8; ++attempt) {
    TPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    // No exponent is set, so OpenSSL picks primes for its default 65537, the value of e. That
    // makes e invertible modulo (P-1)(Q-1) below.
    if (!ctx || ABits < 512 || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), ABits) <= 0 || EVP_PKEY_generate(ctx.get(), &raw) <= 0)
      RsaFail("RSA: Schlüsselerzeugung fehlgeschlagen.");
    TPkey key(raw);
    BIGNUM *bp = nullptr, *bq = nullptr;
    if (!EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, &bp) ||
        !EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, &bq)) {
      BN_clear_free(bp);
      BN_clear_free(bq);
      RsaFail("RSA: Schlüsselerzeugung fehlgeschlagen.");
    }
    TpdfBig p = TpdfBig::Adopt(bp), q = TpdfBig::Adopt(bq);
    if (p == q || (p * q).BitLength() != ABits) continue;
    // The swap must come before the CRT values, since DP, DQ and QInv depend on which prime is P.
    if (p < q) std::swap(p, q);
    TpdfPrivateKey k;
    k.KeyType = pkRsa;
    k.Pub.KeyType = pkRsa;
    k.P = p;
    k.Q = q;
    k.Pub.N = p * q;
    k.Pub.E = e;
    const TpdfBig p1 = p - TpdfBig::One(), q1 = q - TpdfBig::One();
    k.D = e.ModInverse(p1 * q1);
    k.DP = k.D % p1;
    k.DQ = k.D % q1;
    k.QInv = q.ModInverse(p);
    return k;
  }
  throw EpdfCrypto("RSA: Schlüsselerzeugung fehlgeschlagen.");
}

TpdfBig PdfRandomBig(int32_t ABits) {
  if (ABits <= 0) return {};
  TBytes b = PdfRandomBytes((ABits + 7) / 8);
  // Clears the surplus bits of the highest byte: 12 bits take two bytes, and the first is masked
  // with 0x0F. The top bit is not forced, so the result may be shorter.
  if (ABits % 8) b[0] &= static_cast<uint8_t>(0xFF >> (8 - ABits % 8));
  return TpdfBig::FromBytes(b);
}

// Trial division by small primes, then Miller-Rabin with random bases. With ARounds of zero or
// less, trial division alone decides.
bool RsaIsProbablePrime(const TpdfBig& AN, int32_t ARounds) {
  // Below 3 and even numbers never reach the test: n - 1 = d * 2^s has no odd d for n = 1.
  if (AN.BitLength() <= 1) return false;
  if (AN == TpdfBig::FromInt(2)) return true;
  if (!AN.IsOdd()) return false;
  for (uint32_t p : kSmallPrimes) {
    const TpdfBig bp = TpdfBig::FromInt(p);
    // Must come before the remainder test, or the small primes themselves would count as
    // composite.
    if (AN == bp) return true;
    if ((AN % bp).IsZero()) return false;
  }
  const TpdfBig n1 = AN - TpdfBig::One();
  // Splits n - 1 into d * 2^s with d odd. For n = 281, 280 = 35 * 2^3, so s = 3 and d = 35.
  int32_t s = 0;
  while (!n1.TestBit(s)) ++s;
  const TpdfBig d = n1.ShiftRight(s);
  for (int32_t round = 0; round < ARounds; ++round) {
    TpdfBig a;
    do a = PdfRandomBig(n1.BitLength());
    while (a <= TpdfBig::One());
    TpdfBig x = a.ModPow(d, AN);
    if (x.IsOne() || x == n1) continue;
    bool witness = true;
    // At most s - 1 squarings follow. Reaching n - 1 clears this base; if none does, the base
    // proves n composite and one such base is enough.
    for (int32_t i = 1; i < s && witness; ++i) {
      x = TpdfBig::ModMul(x, x, AN);
      if (x == n1) witness = false;
    }
    if (witness) return false;
  }
  return true;
}

// Draws a random odd start and steps by 2 until p is prime and p - 1 shares no factor with AE. AE
// must be odd: p - 1 is even, so an even AE would keep the search from ending.
TpdfBig RsaGeneratePrime(int32_t ABits, const TpdfBig& AE) {
  if (ABits < 2) throw EpdfCrypto("RSA: Schlüsselerzeugung fehlgeschlagen.");
  const int32_t top = (ABits - 1) % 8;  // bit of the highest byte that must be set
  for (;;) {
    TBytes b = PdfRandomBytes((ABits + 7) / 8);
    // Exactly ABits bits with the two top bits set, so that two such primes give a full product.
    b[0] &= static_cast<uint8_t>(0xFF >> (7 - top));
    b[0] |= static_cast<uint8_t>(1 << top);
    // The second highest bit sits in the same byte unless top is 0. For 1024 bits top is 7 and
    // b[0] gets 0xC0; for 1025 bits b[0] is 1 and the bit moves to b[1].
    if (top > 0) b[0] |= static_cast<uint8_t>(1 << (top - 1));
    else if (b.size() > 1) b[1] |= 0x80;
    b.back() |= 1;
    TpdfBig p = TpdfBig::FromBytes(b);
    while (!(TpdfBig::Gcd(p - TpdfBig::One(), AE).IsOne() && RsaIsProbablePrime(p, 24))) p = p + TpdfBig::FromInt(2);
    // Stepping upward can carry into one more bit; such a prime is dropped and a new start drawn.
    if (p.BitLength() == ABits) return p;
  }
}
