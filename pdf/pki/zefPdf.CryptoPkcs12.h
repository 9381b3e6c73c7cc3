// Digital IDs in PKCS#12 files, and the password-based and legacy ciphers they (and the
// envelopes of certificate-encrypted documents) use. Ciphers and key derivations run in
// OpenSSL; single DES and RC2 come from its legacy provider in a private library context.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/pki/zefPdf.CryptoAsn1.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoX509.h"

// A wrong password, or damage that cannot be told apart from one: callers ask again.
ZEF_DECLARE_EXCEPTION(EpdfPkcs12Password, EpdfCrypto)

// Iteration counts come from the file; beyond this a hostile ID would hang the program.
inline constexpr int32_t kPbeMaxIterations = 10'000'000;

// No padding is added or removed by the two block ciphers. Key up to 15 bytes: single DES;
// 16 to 23: two-key triple DES; 24 or more: three-key triple DES.
TBytes PdfDesCbc(std::span<const uint8_t> AKey, std::span<const uint8_t> AIv, std::span<const uint8_t> AData,
                 bool ADecrypt);
TBytes PdfRc2Cbc(std::span<const uint8_t> AKey, int32_t AEffectiveBits, std::span<const uint8_t> AIv,
                 std::span<const uint8_t> AData, bool ADecrypt);
TBytes PdfPbkdf2(TpdfHashAlg AHash, std::span<const uint8_t> APassword, std::span<const uint8_t> ASalt,
                 int32_t AIterations, int32_t ALength);
// AId 1 derives a key, 2 an IV, 3 a MAC key.
TBytes PdfPkcs12Kdf(TpdfHashAlg AHash, std::span<const uint8_t> APassword, std::span<const uint8_t> ASalt,
                    int32_t AId, int32_t AIterations, int32_t ALength);
// UTF-16 big-endian with a terminating zero code unit.
TBytes PdfPkcs12Password(const std::string& APassword);
// Strict PKCS#7 padding removal; "Falsches Kennwort." when it does not fit.
TBytes PdfRemovePaddingStrict(const TBytes& AData, int32_t ABlock);
TBytes PdfPbeDecrypt(const TpdfDer& AAlgorithm, const TBytes& AData, const std::string& APassword);
// PBES2 with PBKDF2-HMAC-SHA-256 and AES-256-CBC, fresh salt and IV.
TBytes PdfPbes2Encrypt(const TBytes& AData, const std::string& APassword, int32_t AIterations, TBytes& AAlgorithm);

struct TpdfPkcs12 {
  TpdfPrivateKey Key;
  // The key's certificate first.
  std::vector<std::unique_ptr<TpdfCertificate>> Certificates;
  std::string FriendlyName;

  void FreeCertificates() { Certificates.clear(); }
};

TpdfPkcs12 PdfReadPkcs12(const TBytes& AData, const std::string& APassword);
TBytes PdfWritePkcs12(const TpdfPrivateKey& AKey, const std::vector<const TpdfCertificate*>& ACertificates,
                      const std::string& APassword, const std::string& AFriendlyName, int32_t AIterations);
