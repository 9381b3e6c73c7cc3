// Public-key toolkit: digests and HMAC, curves and points, RSA and EC keys in their DER
// forms, RSA and ECDSA signatures and the entry points every signing and checking goes
// through. Private-key arithmetic runs inside OpenSSL (constant time, RSA blinded).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/core/zefPdf.Random.h"
#include "pdf/pki/zefPdf.CryptoAsn1.h"
#include "pdf/pki/zefPdf.CryptoBig.h"

enum TpdfHashAlg : uint8_t { haNone = 0, haSha1, haSha224, haSha256, haSha384, haSha512 };
enum TpdfKeyType : uint8_t { pkNone = 0, pkRsa, pkEc };
enum TpdfCurveId : uint8_t { ecNone = 0, ecP256, ecP384, ecP521, ecBp256, ecBp384, ecBp512 };

// ---- Digests (haNone is SHA-256 wherever a digest is computed) ----

TBytes PdfHash(TpdfHashAlg AAlg, std::span<const uint8_t> AData);
int32_t PdfHashSize(TpdfHashAlg AAlg);
int32_t PdfHashBlockSize(TpdfHashAlg AAlg);
std::string PdfHashOid(TpdfHashAlg AAlg);
// "" for haNone.
std::string PdfHashName(TpdfHashAlg AAlg);
// haNone for an OID outside the five digests.
TpdfHashAlg PdfHashFromOid(std::string_view AOid);
TBytes PdfHmac(TpdfHashAlg AAlg, std::span<const uint8_t> AKey, std::span<const uint8_t> AData);

// ---- Curves and points ----

// Domain parameters of a named curve; Id names the curve the point routines work on.
struct TpdfCurveParams {
  TpdfBig P, A, B, Gx, Gy, N;
  int32_t Size = 0;  // byte length of P
  TpdfCurveId Id = ecNone;
};

// Jacobian coordinates (x = X/Z², y = Y/Z³); Z = 0 is the point at infinity. The routines
// return normalised points: Z = 1, or the canonical infinity (1, 1, 0).
struct TpdfEcPoint {
  TpdfBig X, Y, Z;
};

std::string PdfCurveOid(TpdfCurveId ACurve);
std::string PdfCurveName(TpdfCurveId ACurve);
TpdfCurveId PdfCurveFromOid(std::string_view AOid);
// "Unbekannte Kurve." for ecNone.
TpdfCurveParams PdfCurveParams(TpdfCurveId ACurve);

TpdfEcPoint EcInfinity();
TpdfEcPoint EcFromAffine(const TpdfBig& AX, const TpdfBig& AY);
// Points must lie on the curve ("Punkt liegt nicht auf der Kurve." otherwise).
TpdfEcPoint EcDouble(const TpdfCurveParams& ACurve, const TpdfEcPoint& APoint);
TpdfEcPoint EcAdd(const TpdfCurveParams& ACurve, const TpdfEcPoint& AP1, const TpdfEcPoint& AP2);
TpdfEcPoint EcMultiply(const TpdfCurveParams& ACurve, const TpdfBig& AK, const TpdfEcPoint& APoint);
TpdfEcPoint EcMultiplyTwo(const TpdfCurveParams& ACurve, const TpdfBig& AK1, const TpdfEcPoint& AP1,
                          const TpdfBig& AK2, const TpdfEcPoint& AP2);
// "Punkt im Unendlichen." for Z = 0.
void EcToAffine(const TpdfCurveParams& ACurve, const TpdfEcPoint& APoint, TpdfBig& AX, TpdfBig& AY);
bool EcIsOnCurve(const TpdfCurveParams& ACurve, const TpdfBig& AX, const TpdfBig& AY);
// SEC1 uncompressed (04) or compressed (02, 03) form; "Ungültiger Kurvenpunkt." for any
// other shape, "Punkt liegt nicht auf der Kurve." for a point off the curve.
void EcDecodePoint(TpdfCurveId ACurve, std::span<const uint8_t> AData, TpdfBig& AX, TpdfBig& AY);
// Uncompressed form.
TBytes EcEncodePoint(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY);

// ---- Keys ----

struct TpdfPublicKey {
  TpdfKeyType KeyType = pkNone;
  TpdfBig N, E;
  TpdfCurveId Curve = ecNone;
  TpdfBig X, Y;

  int32_t BitSize() const;
  // "RSA 2048 Bit", "ECDSA P-256", "?".
  std::string Description() const;
  // SubjectPublicKeyInfo DER; "Kein Schlüssel." for an empty key.
  TBytes Spki() const;
  static TpdfPublicKey FromSpki(const TpdfDer& ASpki);
  static TpdfPublicKey FromSpki(const TBytes& ABytes);
  friend bool operator==(const TpdfPublicKey& A, const TpdfPublicKey& B);
  friend bool operator!=(const TpdfPublicKey& A, const TpdfPublicKey& B) { return !(A == B); }
};

struct TpdfPrivateKey {
  TpdfKeyType KeyType = pkNone;
  TpdfBig D, P, Q, DP, DQ, QInv;
  TpdfPublicKey Pub;

  bool IsValid() const { return KeyType != pkNone && !D.IsZero(); }
  // PKCS#8 PrivateKeyInfo, PKCS#1 RSAPrivateKey or SEC1 ECPrivateKey.
  static TpdfPrivateKey FromDer(const TBytes& ABytes);
  // Unencrypted PKCS#8 PrivateKeyInfo.
  TBytes ToPkcs8() const;
};

TpdfPrivateKey RsaKeyFromPkcs1(const TpdfDer& AKey);
TpdfPrivateKey EcKeyFromSec1(const TpdfDer& AKey, TpdfCurveId AHint);

// ---- RSA ----

// m^d mod N inside OpenSSL, checked with E before it is released.
TpdfBig RsaPrivateOp(const TpdfPrivateKey& AKey, const TpdfBig& AM);
TBytes PdfDigestInfo(TpdfHashAlg AAlg, const TBytes& ADigest, bool AWithNull);
TBytes RsaSignPkcs1(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest);
TBytes PdfMgf1(TpdfHashAlg AAlg, const TBytes& ASeed, int32_t ALength);
// PKCS#1 v1.5 or PSS (ASaltLength -1: any; AMgfAlg haNone: the digest's).
bool RsaVerify(const TpdfPublicKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest, const TBytes& ASignature,
               bool APss, int32_t ASaltLength, TpdfHashAlg AMgfAlg);
TBytes PdfRsaEncrypt(const TpdfPublicKey& AKey, const TBytes& AData);
// Any bad padding gives the one message "RSA: falscher Schlüssel.", found in constant time.
TBytes PdfRsaDecrypt(const TpdfPrivateKey& AKey, const TBytes& ACipher);
// Primes from OpenSSL; P > Q, D modulo (P-1)(Q-1).
TpdfPrivateKey PdfGenerateRsaKey(int32_t ABits);
TpdfBig PdfRandomBig(int32_t ABits);
bool RsaIsProbablePrime(const TpdfBig& AN, int32_t ARounds);
TpdfBig RsaGeneratePrime(int32_t ABits, const TpdfBig& AE);

// ---- ECDSA and the signature entry points ----

std::string PdfSigAlgOid(TpdfKeyType AKeyType, TpdfHashAlg AAlg);
TBytes PdfSigAlgId(TpdfKeyType AKeyType, TpdfHashAlg AAlg);
TpdfHashAlg PdfHashFromSigOid(std::string_view AOid);
TpdfBig EcBitsToInt(std::span<const uint8_t> ADigest, int32_t AQLen);
// Deterministic nonce (RFC 6979); DER SEQUENCE { r, s }.
TBytes EcdsaSign(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest);
// DER or raw r‖s.
bool EcdsaVerify(const TpdfPublicKey& AKey, const TBytes& ADigest, const TBytes& ASignature);
TBytes PdfSignWithKey(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest);
// False for bad signatures and bad keys; never raises EpdfCrypto or EpdfAsn1.
bool PdfVerifyWithKey(const TpdfPublicKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest, const TBytes& ASignature,
                      bool APss = false, int32_t ASaltLength = -1, TpdfHashAlg AMgfAlg = haNone);
// Hashes AData itself with the digest the AlgorithmIdentifier names.
bool PdfVerifyWithAlgorithm(const TpdfPublicKey& AKey, const TpdfDer& AAlgorithm, TpdfHashAlg ADefault,
                            const TBytes& AData, const TBytes& ASignature);
