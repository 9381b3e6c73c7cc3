/*
 * Turns a password and a PKCS#12 file into a private key with its certificates, and back, and
 * supplies the ciphers and key derivations for that. Reading checks the MAC first, then walks the
 * safes, where PdfPbeDecrypt picks the scheme by OID, derives the key and strips the padding.
 * Writing encrypts certificates and key separately through PdfPbes2Encrypt and puts a MAC over the
 * result. Passwords take two forms: PBES2 uses their UTF-8 bytes, while the MAC and the older
 * PKCS#12 schemes use UTF-16 with a terminator. OpenSSL failures inside RunCipher and RunKdf come
 * out as EpdfCrypto.
 */
#include "pdf/pki/zefPdf.CryptoPkcs12.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include "pdf/core/zefPdf.Crypt.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

const char* const kOidPbes2 = "1.2.840.113549.1.5.13";
const char* const kOidPbkdf2 = "1.2.840.113549.1.5.12";
const char* const kP12OidAes256Cbc = "2.16.840.1.101.3.4.1.42";
const char* const kP12OidData = "1.2.840.113549.1.7.1";
const char* const kOidEncryptedData = "1.2.840.113549.1.7.6";
const char* const kOidKeyBag = "1.2.840.113549.1.12.10.1.1";
const char* const kOidShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
const char* const kOidCertBag = "1.2.840.113549.1.12.10.1.3";
const char* const kOidX509Cert = "1.2.840.113549.1.9.22.1";
const char* const kOidFriendlyName = "1.2.840.113549.1.9.20";
const char* const kOidLocalKeyId = "1.2.840.113549.1.9.21";

// Single DES and RC2 live in OpenSSL's legacy provider; this private context holds it so
// that nothing else in the process gets the old algorithms by accident.
class TLegacyCiphers {
 public:
  // Built on first use and kept until the program ends. C++ makes the initialisation of a
  // function-local static thread-safe, so no lock is needed.
  static TLegacyCiphers& Get() {
    static TLegacyCiphers s;
    return s;
  }
  // Null when the cipher could not be fetched, for instance because the legacy provider is not
  // installed; RunCipher turns that into an exception naming the cipher.
  EVP_CIPHER* Des() const { return FDes; }
  EVP_CIPHER* Rc2() const { return FRc2; }

 private:
  TLegacyCiphers() {
    FCtx = OSSL_LIB_CTX_new();
    if (!FCtx) return;
    FLegacy = OSSL_PROVIDER_load(FCtx, "legacy");
    // Once a provider has been loaded explicitly, OpenSSL no longer brings in the default one by
    // itself, so it has to be named here as well.
    FDefault = OSSL_PROVIDER_load(FCtx, "default");
    FDes = EVP_CIPHER_fetch(FCtx, "DES-CBC", nullptr);
    FRc2 = EVP_CIPHER_fetch(FCtx, "RC2-CBC", nullptr);
  }
  // Releases ciphers first, then providers, then the context they belong to. If the constructor
  // returned early the pointers are still null, which the OpenSSL free functions accept.
  ~TLegacyCiphers() {
    EVP_CIPHER_free(FDes);
    EVP_CIPHER_free(FRc2);
    if (FLegacy) OSSL_PROVIDER_unload(FLegacy);
    if (FDefault) OSSL_PROVIDER_unload(FDefault);
    OSSL_LIB_CTX_free(FCtx);
  }
  OSSL_LIB_CTX* FCtx = nullptr;
  OSSL_PROVIDER* FLegacy = nullptr;
  OSSL_PROVIDER* FDefault = nullptr;
  EVP_CIPHER* FDes = nullptr;
  EVP_CIPHER* FRc2 = nullptr;
};

// Lets unique_ptr release the context when RunCipher throws halfway.
struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// CBC without padding; ARc2Bits > 0 sets RC2's effective key bits.
TBytes RunCipher(const EVP_CIPHER* ACipher, const char* AName, std::span<const uint8_t> AKey, int32_t ARc2Bits,
                 std::span<const uint8_t> AIv, std::span<const uint8_t> AData, bool ADecrypt) {
  if (!ACipher) throw EpdfCrypto(Format("Verfahren %s ist in dieser OpenSSL-Installation nicht verfügbar.", {AName}));
  std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const int enc = ADecrypt ? 0 : 1;
  // The first init names just the cipher. Key length and RC2 bits must be set before the key
  // itself is handed over further down, because the key schedule is computed from them.
  bool ok = ctx && EVP_CipherInit_ex2(ctx.get(), ACipher, nullptr, nullptr, enc, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(AKey.size())) == 1;
  if (ok && ARc2Bits > 0) {
    size_t bits = static_cast<size_t>(ARc2Bits);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits), OSSL_PARAM_END};
    ok = EVP_CIPHER_CTX_set_params(ctx.get(), params) == 1;
  }
  ok = ok && EVP_CipherInit_ex2(ctx.get(), nullptr, AKey.data(), AIv.data(), enc, nullptr) == 1 &&
       EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
  // One spare block of 16 bytes covers the room OpenSSL may ask for beyond the input; the resize
  // below cuts the buffer to what was really written.
  TBytes out(AData.size() + 16);
  int n1 = 0, n2 = 0;
  // With padding off, the final call fails if the input was not a whole number of blocks, so
  // PdfDesCbc and PdfRc2Cbc check the length beforehand.
  ok = ok && EVP_CipherUpdate(ctx.get(), out.data(), &n1, AData.data(), static_cast<int>(AData.size())) == 1 &&
       EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
  if (!ok) throw EpdfCrypto(Format("%s: Ver- oder Entschlüsselung fehlgeschlagen.", {AName}));
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

// Takes 64 bits so that a count read from a file is tested before it is narrowed: 4294967297 would
// otherwise become 1 and pass.
int32_t CheckIterations(int64_t AIterations) {
  if (AIterations < 1 || AIterations > kPbeMaxIterations)
    throw EpdfCrypto(Format("Iterationszahl %d liegt außerhalb von 1 bis %d.", {AIterations, kPbeMaxIterations}));
  return static_cast<int32_t>(AIterations);
}

// Gives the name OpenSSL looks the digest up by. haSha256 has no case of its own and takes the
// default.
const char* DigestName(TpdfHashAlg AHash) {
  switch (AHash) {
    case haSha1: return "SHA1";
    case haSha224: return "SHA224";
    case haSha384: return "SHA384";
    case haSha512: return "SHA512";
    default: return "SHA256";
  }
}

// Shared body of PdfPbkdf2 and PdfPkcs12Kdf. AId doubles as a switch: above 0 it is passed on as
// the PKCS#12 purpose, while 0 selects the PBKDF2 parameters.
TBytes RunKdf(const char* AKdf, TpdfHashAlg AHash, std::span<const uint8_t> APassword, std::span<const uint8_t> ASalt,
              int32_t AId, int32_t AIterations, int32_t ALength) {
  CheckIterations(AIterations);
  if (ALength < 1 || ALength > 1024) throw EpdfCrypto(Format("Schlüssellänge %d ist ungültig.", {ALength}));
  // An empty span may carry a null pointer, and OpenSSL treats a parameter with null data as not
  // set. This dummy byte gives it an address, while the length passed stays 0.
  static const uint8_t kEmpty[1] = {0};
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, AKdf, nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  // The context holds its own reference to the algorithm, so this one can go at once.
  EVP_KDF_free(kdf);
  // The parameter array stores addresses, not values; these locals have to live until
  // EVP_KDF_derive has returned.
  uint64_t iter = static_cast<uint64_t>(AIterations);
  // The value 1 switches off OpenSSL's minimum limits for PBKDF2 on salt length, iterations and
  // key length. Existing files with short salts or low counts could not be opened otherwise.
  int pkcs5 = 1;
  int id = AId;
  std::vector<OSSL_PARAM> params;
  params.push_back(OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_PASSWORD, const_cast<uint8_t*>(APassword.empty() ? kEmpty : APassword.data()), APassword.size()));
  params.push_back(OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(ASalt.empty() ? kEmpty : ASalt.data()), ASalt.size()));
  params.push_back(OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter));
  params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(DigestName(AHash)), 0));
  if (AId > 0)
    params.push_back(OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS12_ID, &id));
  else
    params.push_back(OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5));
  params.push_back(OSSL_PARAM_construct_end());
  TBytes out(static_cast<size_t>(ALength));
  const bool ok = ctx && EVP_KDF_derive(ctx, out.data(), out.size(), params.data()) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) throw EpdfCrypto(Format("Schlüsselableitung %s fehlgeschlagen.", {AKdf}));
  return out;
}

// A cipher reads a full block from the IV pointer without knowing its length, so a short IV has to
// be refused before RunCipher sees it.
void CheckIv(std::span<const uint8_t> AIv, size_t ASize, const char* AName) {
  if (AIv.size() != ASize) throw EpdfCrypto(Format("%s: ungültige IV-Länge %d.", {AName, static_cast<int32_t>(AIv.size())}));
}

// The padding is left on the result, because PdfPbeDecrypt checks it strictly to recognise a wrong
// password.
TBytes AesCbcDecrypt(std::span<const uint8_t> AKey, std::span<const uint8_t> AIv, const TBytes& AData) {
  CheckIv(AIv, 16, "AES");
  return TpdfAes(AKey).DecryptCbc(AData, AIv, false);
}

TBytes Slice(const TBytes& AData, size_t AFrom, size_t ACount) {
  return TBytes(AData.begin() + static_cast<ptrdiff_t>(AFrom), AData.begin() + static_cast<ptrdiff_t>(AFrom + ACount));
}

TBytes Utf8Bytes(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

}  // namespace

TBytes PdfDesCbc(std::span<const uint8_t> AKey, std::span<const uint8_t> AIv, std::span<const uint8_t> AData,
                 bool ADecrypt) {
  if (AData.size() % 8 != 0) throw EpdfCrypto("DES: Länge kein Vielfaches von 8.");
  if (AKey.size() < 8) throw EpdfCrypto("DES: Schlüssel kürzer als 8 Byte.");
  CheckIv(AIv, 8, "DES");
  // Keys of 8 to 15 bytes run as single DES on their first 8 bytes; the rest is ignored.
  if (AKey.size() < 16) return RunCipher(TLegacyCiphers::Get().Des(), "DES", AKey.first(8), 0, AIv, AData, ADecrypt);
  // Triple DES is run with 24 key bytes. A two-key variant repeats its first part: from a 20-byte
  // key come bytes 0 to 15 and then 0 to 7 again, and bytes 16 to 19 are dropped.
  TBytes key(AKey.begin(), AKey.begin() + 16);
  if (AKey.size() >= 24)
    key.insert(key.end(), AKey.begin() + 16, AKey.begin() + 24);
  else
    key.insert(key.end(), AKey.begin(), AKey.begin() + 8);
  // Triple DES comes from the process-wide context, not the private legacy one. The fetched cipher
  // is owned here, so both the normal and the exception path free it and wipe the key copy.
  EVP_CIPHER* ede3 = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
  try {
    TBytes r = RunCipher(ede3, "DES", key, 0, AIv, AData, ADecrypt);
    EVP_CIPHER_free(ede3);
    OPENSSL_cleanse(key.data(), key.size());
    return r;
  } catch (...) {
    EVP_CIPHER_free(ede3);
    OPENSSL_cleanse(key.data(), key.size());
    throw;
  }
}

// Key length and effective bits are independent in RC2: a 16-byte key can be run with 40 effective
// bits. Callers must pass the value that belongs to their scheme, or the output is garbage without
// an error.
TBytes PdfRc2Cbc(std::span<const uint8_t> AKey, int32_t AEffectiveBits, std::span<const uint8_t> AIv,
                 std::span<const uint8_t> AData, bool ADecrypt) {
  if (AData.size() % 8 != 0) throw EpdfCrypto("RC2: Länge kein Vielfaches von 8.");
  if (AKey.empty() || AKey.size() > 128) throw EpdfCrypto("RC2: Schlüssel muss 1 bis 128 Byte lang sein.");
  if (AEffectiveBits < 1 || AEffectiveBits > 1024) throw EpdfCrypto("RC2: effektive Schlüssellänge ungültig.");
  CheckIv(AIv, 8, "RC2");
  return RunCipher(TLegacyCiphers::Get().Rc2(), "RC2", AKey, AEffectiveBits, AIv, AData, ADecrypt);
}

TBytes PdfPbkdf2(TpdfHashAlg AHash, std::span<const uint8_t> APassword, std::span<const uint8_t> ASalt,
                 int32_t AIterations, int32_t ALength) {
  return RunKdf("PBKDF2", AHash, APassword, ASalt, 0, AIterations, ALength);
}

TBytes PdfPkcs12Kdf(TpdfHashAlg AHash, std::span<const uint8_t> APassword, std::span<const uint8_t> ASalt, int32_t AId,
                    int32_t AIterations, int32_t ALength) {
  // This also keeps out 0, which RunKdf would take as a request for PBKDF2 parameters.
  if (AId < 1 || AId > 3) throw EpdfCrypto("PKCS#12: ungültige Ableitungskennung.");
  return RunKdf("PKCS12KDF", AHash, APassword, ASalt, AId, AIterations, ALength);
}

namespace {

// UTF-16 code units, most significant byte first (BMPString content).
TBytes Utf16BeBytes(const std::string& AText) {
  const std::u16string u = Utf8ToUtf16(AText);
  // Characters beyond the BMP arrive as two surrogate units and so take four bytes. No terminator
  // is added here, since the friendly name must not have one.
  TBytes r;
  r.reserve(u.size() * 2 + 2);
  for (char16_t c : u) {
    r.push_back(static_cast<uint8_t>(c >> 8));
    r.push_back(static_cast<uint8_t>(c & 0xFF));
  }
  return r;
}

}  // namespace

// "Ab" becomes 00 41 00 62 00 00, and an empty password becomes 00 00.
TBytes PdfPkcs12Password(const std::string& APassword) {
  TBytes r = Utf16BeBytes(APassword);
  r.push_back(0);
  r.push_back(0);
  return r;
}

// The last byte gives the padding length, and that many bytes at the end must carry the same
// value. With block size 8, data ending in 03 03 03 loses three bytes, while 02 03 03 is refused.
// Input that was already a whole number of blocks carries a full block of padding, so the result
// can be empty. The exception type makes this the password check for files without a MAC.
TBytes PdfRemovePaddingStrict(const TBytes& AData, int32_t ABlock) {
  if (AData.empty()) throw EpdfPkcs12Password("Falsches Kennwort.");
  const size_t k = AData.back();
  if (k == 0 || k > static_cast<size_t>(ABlock) || k > AData.size()) throw EpdfPkcs12Password("Falsches Kennwort.");
  for (size_t i = AData.size() - k; i < AData.size(); ++i)
    if (AData[i] != k) throw EpdfPkcs12Password("Falsches Kennwort.");
  return Slice(AData, 0, AData.size() - k);
}

// Reads AAlgorithm as OID plus parameters and branches twice: an OID other than PBES2 is looked up
// in the table of PKCS#12 schemes, and PBES2 carries its own derivation and cipher identifiers.
// Malformed or unsupported parameters give EpdfCrypto, bad padding gives EpdfPkcs12Password.
TBytes PdfPbeDecrypt(const TpdfDer& AAlgorithm, const TBytes& AData, const std::string& APassword) {
  const std::string oid = AAlgorithm.Child(0).AsOid();
  const TpdfDer params = AAlgorithm.Child(1);
  if (oid != kOidPbes2) {
    struct TScheme {
      const char* Oid;
      int32_t KeyLen, IvLen, Rc2Bits;
      bool Des;
    };
    // Lengths are in bytes. An IvLen of 0 marks the RC4 rows, and Rc2Bits matters just for the two
    // RC2 rows. The 16-byte row with Des set becomes two-key triple DES inside PdfDesCbc.
    static const TScheme kSchemes[] = {
        {"1.2.840.113549.1.12.1.3", 24, 8, 0, true},  {"1.2.840.113549.1.12.1.4", 16, 8, 0, true},
        {"1.2.840.113549.1.12.1.5", 16, 8, 128, false}, {"1.2.840.113549.1.12.1.6", 5, 8, 40, false},
        {"1.2.840.113549.1.12.1.1", 16, 0, 0, false},  {"1.2.840.113549.1.12.1.2", 5, 0, 0, false},
    };
    const TScheme* s = nullptr;
    for (const TScheme& c : kSchemes)
      if (oid == c.Oid) s = &c;
    if (!s) throw EpdfCrypto(Format("Verschlüsselung %s wird nicht unterstützt.", {oid}));
    const TBytes salt = params.Child(0).Content();
    const int32_t iter = CheckIterations(params.Child(1).AsInt());
    TBytes pw = APassword.empty() ? TBytes() : PdfPkcs12Password(APassword);
    TBytes key = PdfPkcs12Kdf(haSha1, pw, salt, 1, iter, s->KeyLen);
    TBytes out;
    // RC4 is a stream cipher: it has no IV to derive and no padding to strip, so a wrong password
    // cannot be noticed at this point.
    if (s->IvLen == 0) {
      out = PdfRc4(key, AData);
    } else {
      // Same password, salt and count as for the key; the changed purpose number, 2 instead of 1,
      // is what makes the IV bytes differ.
      const TBytes iv = PdfPkcs12Kdf(haSha1, pw, salt, 2, iter, s->IvLen);
      out = s->Des ? PdfDesCbc(key, iv, AData, true) : PdfRc2Cbc(key, s->Rc2Bits, iv, AData, true);
      OPENSSL_cleanse(key.data(), key.size());
      return PdfRemovePaddingStrict(out, 8);
    }
    OPENSSL_cleanse(key.data(), key.size());
    return out;
  }
  const TpdfDer kdf = params.Child(0);
  const std::string kdfOid = kdf.Child(0).AsOid();
  if (kdfOid != kOidPbkdf2) throw EpdfCrypto(Format("Schlüsselableitung %s wird nicht unterstützt.", {kdfOid}));
  const TpdfDer kp = kdf.Child(1);
  const TBytes salt = kp.Child(0).Content();
  const int32_t iter = CheckIterations(kp.Child(1).AsInt());
  // Zero means the file gave no key length.
  int64_t keyLen = 0;
  // PBKDF2 parameters that name no PRF mean HMAC with SHA-1.
  TpdfHashAlg prf = haSha1;
  const int32_t n = kp.Count();
  // Key length and PRF are both optional after salt and count, so they are told apart by tag. With
  // salt, count and PRF, n is 3: child 2 is a SEQUENCE, keyLen stays 0, and the same child is read
  // as the PRF. With a key length as the sole extra, the last child is an INTEGER and the PRF
  // stays SHA-1.
  if (n > 2) {
    if (kp.Child(2).FTag == 0x02) keyLen = kp.Child(2).AsInt();
    const TpdfDer last = kp.Child(n - 1);
    if (last.FTag == 0x30) {
      const std::string p = last.Child(0).AsOid();
      prf = p == "1.2.840.113549.2.7"    ? haSha1
            : p == "1.2.840.113549.2.8"  ? haSha224
            : p == "1.2.840.113549.2.10" ? haSha384
            : p == "1.2.840.113549.2.11" ? haSha512
                                         : haSha256;
    }
  }
  const TBytes pw = Utf8Bytes(APassword);
  const TpdfDer scheme = params.Child(1);
  const std::string sOid = scheme.Child(0).AsOid();
  if (sOid == "1.2.840.113549.3.2") {
    const TpdfDer sp = scheme.Child(1);
    // The RC2 parameters are either a bare IV or a SEQUENCE with the IV last.
    const TBytes iv = sp.FTag == 0x30 ? sp.Child(sp.Count() - 1).Content() : sp.Content();
    if (keyLen == 0) keyLen = 16;
    // Tested on the 64-bit value, before the casts below narrow it.
    if (keyLen < 1 || keyLen > 128) throw EpdfCrypto("RC2: Schlüssel muss 1 bis 128 Byte lang sein.");
    CheckIv(iv, 8, "RC2");
    TBytes key = PdfPbkdf2(prf, pw, salt, iter, static_cast<int32_t>(keyLen));
    // The effective bits are taken from the key length, so 16 bytes give 128 bits and 5 bytes give
    // 40.
    const TBytes out = PdfRc2Cbc(key, static_cast<int32_t>(8 * keyLen), iv, AData, true);
    OPENSSL_cleanse(key.data(), key.size());
    return PdfRemovePaddingStrict(out, 8);
  }
  // For these ciphers the OID settles the key length, and a length stated in the PBKDF2 parameters
  // is not used.
  int32_t len = 0;
  bool aes = true;
  if (sOid == "2.16.840.1.101.3.4.1.2") len = 16;
  else if (sOid == "2.16.840.1.101.3.4.1.22") len = 24;
  else if (sOid == kP12OidAes256Cbc) len = 32;
  else if (sOid == "1.2.840.113549.3.7") len = 24, aes = false;
  else if (sOid == "1.3.14.3.2.7") len = 8, aes = false;
  else throw EpdfCrypto(Format("Verschlüsselung %s wird nicht unterstützt.", {sOid}));
  const TBytes iv = scheme.Child(1).Content();
  // Checked ahead of the derivation, so that a malformed file fails before millions of iterations
  // may be spent on it.
  CheckIv(iv, aes ? 16 : 8, aes ? "AES" : "DES");
  if (aes && AData.size() % 16 != 0) throw EpdfPkcs12Password("Falsches Kennwort.");
  TBytes key = PdfPbkdf2(prf, pw, salt, iter, len);
  TBytes out = aes ? AesCbcDecrypt(key, iv, AData) : PdfDesCbc(key, iv, AData, true);
  OPENSSL_cleanse(key.data(), key.size());
  return PdfRemovePaddingStrict(out, aes ? 16 : 8);
}

// AAlgorithm receives the identifier with salt, count and IV. It has to be stored beside the
// returned ciphertext, because PdfPbeDecrypt rebuilds the key from it. No key length is written;
// the AES-256 OID implies the 32 bytes.
TBytes PdfPbes2Encrypt(const TBytes& AData, const std::string& APassword, int32_t AIterations, TBytes& AAlgorithm) {
  const TBytes salt = PdfRandomBytes(16);
  const TBytes iv = PdfRandomBytes(16);
  TBytes key = PdfPbkdf2(haSha256, Utf8Bytes(APassword), salt, AIterations, 32);
  const TBytes out = TpdfAes(key).EncryptCbc(AData, iv, true);
  OPENSSL_cleanse(key.data(), key.size());
  AAlgorithm = DerSequence(
      {DerOid(kOidPbes2),
       DerSequence({DerSequence({DerOid(kOidPbkdf2), DerSequence({DerOctetString(salt), DerInt64(AIterations),
                                                                  DerAlgorithmId("1.2.840.113549.2.9", true)})}),
                    DerSequence({DerOid(kP12OidAes256Cbc), DerOctetString(iv)})})});
  return out;
}

namespace {

// Returns false when the MAC does not match, which the caller reads as a wrong password, and
// throws when the digest is not supported. APassword is already in its encoded form.
bool CheckMac(const TpdfDer& APfx, const TBytes& AAuthSafe, const TBytes& APassword) {
  const TpdfDer mac = APfx.Child(2);
  const TpdfDer digestInfo = mac.Child(0);
  const TpdfHashAlg hash = PdfHashFromOid(digestInfo.Child(0).Child(0).AsOid());
  if (hash == haNone) throw EpdfCrypto("PKCS#12: MAC-Verfahren wird nicht unterstützt.");
  const TBytes value = digestInfo.Child(1).Content();
  const TBytes salt = mac.Child(1).Content();
  // The count may be left out of the file, and then stands for 1.
  const int32_t iter = CheckIterations(mac.Count() > 2 ? mac.Child(2).AsInt() : 1);
  TBytes key = PdfPkcs12Kdf(hash, APassword, salt, 3, iter, PdfHashSize(hash));
  const TBytes h = PdfHmac(hash, key, AAuthSafe);
  OPENSSL_cleanse(key.data(), key.size());
  // Sizes are compared first because CRYPTO_memcmp reads h.size() bytes from both buffers. Its
  // running time does not depend on where they differ.
  return h.size() == value.size() && CRYPTO_memcmp(h.data(), value.data(), h.size()) == 0;
}

// Runs once per safe and adds to the same output objects, since key and certificates usually sit
// in different safes. If several key bags occur, the last one read wins. ACertIds grows in step
// with AResult.Certificates, so an index into one is valid for the other.
void ReadSafeContents(const TBytes& ASafe, const std::string& APassword, TpdfPkcs12& AResult, TBytes& AKeyId,
                      std::vector<TBytes>& ACertIds) {
  const TpdfDer bags = TpdfDer::Parse(ASafe);
  for (const TpdfDer& bag : bags.Children()) {
    const std::string type = bag.Child(0).AsOid();
    const TpdfDer value = bag.Child(1).Inner();
    // Stays empty for a bag without the attribute. It is stored even then, to keep the two lists
    // aligned.
    TBytes localId;
    if (bag.Count() > 2) {
      for (const TpdfDer& attr : bag.Child(2).Children()) {
        const std::string a = attr.Child(0).AsOid();
        if (a == kOidLocalKeyId)
          localId = attr.Child(1).Child(0).Content();
        else if (a == kOidFriendlyName && type != kOidCertBag)
          AResult.FriendlyName = attr.Child(1).Child(0).AsString();
      }
    }
    if (type == kOidKeyBag) {
      AResult.Key = TpdfPrivateKey::FromDer(value.Raw());
      AKeyId = localId;
    } else if (type == kOidShroudedKeyBag) {
      TBytes plain = PdfPbeDecrypt(value.Child(0), value.Child(1).Content(), APassword);
      AResult.Key = TpdfPrivateKey::FromDer(plain);
      OPENSSL_cleanse(plain.data(), plain.size());
      AKeyId = localId;
    } else if (type == kOidCertBag) {
      // Other certificate types are passed over without adding an id either.
      if (value.Child(0).AsOid() == kOidX509Cert) {
        AResult.Certificates.push_back(std::make_unique<TpdfCertificate>(value.Child(1).Inner().AsOctets()));
        ACertIds.push_back(localId);
      }
    }
  }
}

}  // namespace

TpdfPkcs12 PdfReadPkcs12(const TBytes& AData, const std::string& APassword) {
  TpdfPkcs12 r;
  const TpdfDer pfx = TpdfDer::Parse(AData);
  const TpdfDer auth = pfx.Child(1);
  if (auth.Child(0).AsOid() != kP12OidData) throw EpdfCrypto("PKCS#12: nur Kennwort-Integrität wird unterstützt.");
  // These exact bytes are what the MAC was computed over, so they are kept as read and parsed
  // again later.
  const TBytes authSafe = auth.Child(1).Inner().AsOctets();
  if (pfx.Count() > 2) {
    bool ok = CheckMac(pfx, authSafe, PdfPkcs12Password(APassword));
    // An empty password exists in two encodings: as the terminator 00 00, tried first, and as no
    // bytes at all.
    if (!ok && APassword.empty()) ok = CheckMac(pfx, authSafe, TBytes());
    if (!ok) throw EpdfPkcs12Password("Falsches Kennwort.");
  }
  TBytes keyId;
  std::vector<TBytes> certIds;
  try {
    const TpdfDer safes = TpdfDer::Parse(authSafe);
    for (const TpdfDer& ci : safes.Children()) {
      const std::string type = ci.Child(0).AsOid();
      if (type == kP12OidData) {
        ReadSafeContents(ci.Child(1).Inner().AsOctets(), APassword, r, keyId, certIds);
      } else if (type == kOidEncryptedData) {
        const TpdfDer eci = ci.Child(1).Inner().Child(1);
        const TpdfDer enc = eci.Child(2);
        // Encrypted content may be one primitive string or a constructed one made of pieces, which
        // AsOctets handles.
        const TBytes data = enc.IsConstructed() ? enc.AsOctets() : enc.Content();
        ReadSafeContents(PdfPbeDecrypt(eci.Child(1), data, APassword), APassword, r, keyId, certIds);
      }
    }
  } catch (const EpdfAsn1&) {
    // Decrypting with a wrong password can yield garbage that fails as ASN.1 instead of at the
    // padding, so a parse error here is reported as a password problem.
    r.FreeCertificates();
    throw EpdfPkcs12Password("Falsches Kennwort oder beschädigte Datei.");
  }
  // Looks for the key's own certificate. Comparing public keys comes first because local key ids
  // are optional; they serve when no public key matches.
  int32_t found = -1;
  if (r.Key.IsValid())
    for (size_t i = 0; i < r.Certificates.size() && found < 0; ++i)
      if (r.Certificates[i]->PublicKey() == r.Key.Pub) found = static_cast<int32_t>(i);
  if (found < 0 && !keyId.empty())
    for (size_t i = 0; i < certIds.size(); ++i)
      if (certIds[i] == keyId) found = static_cast<int32_t>(i);
  // Index 0 is already in front and -1 means no match, so both leave the order alone. With an
  // issuer at 0 and the key's certificate at 1, found is 1 and the two change places. certIds is
  // not reordered and no longer fits afterwards.
  if (found > 0) {
    auto c = std::move(r.Certificates[static_cast<size_t>(found)]);
    r.Certificates.erase(r.Certificates.begin() + found);
    r.Certificates.insert(r.Certificates.begin(), std::move(c));
  }
  return r;
}

// The first certificate must belong to AKey: it alone shares the key's attributes, which is how a
// reader pairs them.
TBytes PdfWritePkcs12(const TpdfPrivateKey& AKey, const std::vector<const TpdfCertificate*>& ACertificates,
                      const std::string& APassword, const std::string& AFriendlyName, int32_t AIterations) {
  if (ACertificates.empty() || !ACertificates[0]) throw EpdfCrypto("PKCS#12: Zertifikat fehlt.");
  CheckIterations(AIterations);
  // The SHA-1 value serves as a label linking key and certificate, not as protection.
  std::vector<TBytes> attrs{DerSequence(
      {DerOid(kOidLocalKeyId), DerTlv(0x31, DerOctetString(PdfHash(haSha1, ACertificates[0]->Raw())))})};
  if (!AFriendlyName.empty()) {
    attrs.push_back(DerSequence({DerOid(kOidFriendlyName), DerTlv(0x31, DerTlv(0x1E, Utf16BeBytes(AFriendlyName)))}));
  }
  const TBytes bagAttrs = DerTlv(0x31, DerConcat(attrs));

  TBytes pkcs8 = AKey.ToPkcs8();
  TBytes keyAlg;
  const TBytes encKey = PdfPbes2Encrypt(pkcs8, APassword, AIterations, keyAlg);
  OPENSSL_cleanse(pkcs8.data(), pkcs8.size());
  // The key is already encrypted inside its bag, so this safe goes into the file as plain data.
  const TBytes keySafe = DerSequence({DerSequence(
      {DerOid(kOidShroudedKeyBag), DerExplicit(0, DerSequence({keyAlg, DerOctetString(encKey)})), bagAttrs})});

  std::vector<TBytes> certBags;
  for (size_t i = 0; i < ACertificates.size(); ++i) {
    std::vector<TBytes> bag{DerOid(kOidCertBag),
                           DerExplicit(0, DerSequence({DerOid(kOidX509Cert),
                                                       DerExplicit(0, DerOctetString(ACertificates[i]->Raw()))}))};
    if (i == 0) bag.push_back(bagAttrs);
    certBags.push_back(DerSequence(bag));
  }
  TBytes certAlg;
  // A second call draws its own salt and IV, so certificates and key are encrypted under different
  // keys despite the shared password.
  const TBytes encCerts = PdfPbes2Encrypt(DerSequence(certBags), APassword, AIterations, certAlg);

  const TBytes authSafe = DerSequence(
      {DerSequence({DerOid(kOidEncryptedData),
                    DerExplicit(0, DerSequence({DerInt64(0), DerSequence({DerOid(kP12OidData), certAlg,
                                                                          DerTlv(0x80, encCerts)})}))}),
       DerSequence({DerOid(kP12OidData), DerExplicit(0, DerOctetString(keySafe))})});

  const TBytes salt = PdfRandomBytes(16);
  // The derivation here takes the UTF-16 password, unlike the two encryptions above. An empty
  // password gives the 00 00 form that PdfReadPkcs12 tries first.
  TBytes macKey = PdfPkcs12Kdf(haSha256, PdfPkcs12Password(APassword), salt, 3, AIterations, 32);
  const TBytes mac = PdfHmac(haSha256, macKey, authSafe);
  OPENSSL_cleanse(macKey.data(), macKey.size());
  // The MAC part holds digest, salt and count in the order in which CheckMac picks them out by
  // index.
  return DerSequence(
      {DerInt64(3), DerSequence({DerOid(kP12OidData), DerExplicit(0, DerOctetString(authSafe))}),
       DerSequence({DerSequence({DerAlgorithmId("2.16.840.1.101.3.4.2.1", true), DerOctetString(mac)}),
                    DerOctetString(salt), DerInt64(AIterations)})});
}
