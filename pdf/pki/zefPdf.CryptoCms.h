// CMS SignedData (one signer) read and written, TSTInfo of time-stamp tokens, and the
// RFC 3161 time-stamp protocol: requests, responses and a responder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pki/zefPdf.CryptoX509.h"

inline constexpr const char* kOidTimestampToken = "1.2.840.113549.1.9.16.2.14";
inline constexpr const char* kOidTstInfo = "1.2.840.113549.1.9.16.1.4";

// Makes the signature value for a digest; the key stays inside the callback.
using TpdfSignFunc = std::function<TBytes(TpdfHashAlg AAlg, const TBytes& ADigest)>;

// Who signs: the certificate, further chain certificates (null entries and the signer's
// own are passed over) and the callback that holds the key. Owned by the caller.
struct TpdfPkcs12;
struct TpdfSigner {
  const TpdfCertificate* Certificate = nullptr;
  std::vector<const TpdfCertificate*> Chain;
  TpdfSignFunc Sign;

  // A signer whose callback signs with AKey (kept inside the callback).
  static TpdfSigner FromKey(const TpdfCertificate* ACertificate, const std::vector<const TpdfCertificate*>& AChain,
                            const TpdfPrivateKey& AKey);
  // Borrows the ID's certificates: the ID outlives the signer. EpdfCrypto "Digitale ID ohne
  // Schlüssel oder Zertifikat." when it has no certificate or no valid key.
  static TpdfSigner FromPkcs12(const TpdfPkcs12& AId);
};

struct TpdfTstInfo {
  bool Valid = false;
  std::string Policy;
  TpdfHashAlg ImprintHash = haNone;
  TBytes ImprintDigest;
  TpdfBig Serial;
  TDateTime GenTime = 0;
  TpdfBig Nonce;
  std::string Tsa;
};

// Reads the first SignerInfo of a SignedData ContentInfo (BER accepted; bytes after the
// encoding, such as the zero padding of a signature's Contents, are dropped).
class TpdfCms {
 public:
  explicit TpdfCms(const TBytes& ADer);
  TpdfCms(const TpdfCms&) = delete;
  TpdfCms& operator=(const TpdfCms&) = delete;

  const TBytes& Raw() const { return FRaw; }
  const TpdfCertificateList& Certificates() const { return FCertificates; }
  const TpdfCertificate* SignerCertificate() const { return FSignerCert; }
  TpdfHashAlg DigestAlgorithm() const { return FDigestAlg; }
  const TBytes& MessageDigest() const { return FMessageDigest; }
  bool HasSignedAttributes() const { return FHasSignedAttrs; }
  const TBytes& SignedAttributes() const { return FSignedAttrs; }
  const std::string& ContentType() const { return FContentType; }
  TDateTime SigningTime() const { return FSigningTime; }
  bool HasSigningCertificateV2() const { return FHasSigningCertV2; }
  bool SigningCertificateMatches() const { return FSigningCertMatches; }
  const TBytes& SignatureValue() const { return FSignature; }
  const TpdfDer& SignatureAlgorithm() const { return FSigAlg; }
  const TBytes& EContent() const { return FEContent; }
  const std::string& EContentType() const { return FEContentType; }
  const std::vector<TBytes>& TimestampTokens() const { return FTimestampTokens; }
  const std::vector<TBytes>& UnsignedAttributes() const { return FUnsignedAttrsRaw; }
  const TBytes& RevocationArchival() const { return FRevocationAttr; }
  const TBytes& SignerIssuerRaw() const { return FIssuerRaw; }
  const TpdfBig& SignerSerial() const { return FSerial; }
  const TBytes& SignerKeyId() const { return FSubjectKeyId; }
  const TBytes& SignerInfoRaw() const { return FSignerInfoRaw; }
  TpdfHashAlg CertHashAlgorithm() const { return FCertHashAlg; }
  const TBytes& CertHash() const { return FCertHash; }

  // Signature over the signed attributes; nullptr means the signer certificate. False
  // without certificate or without signed attributes.
  bool VerifySignature(const TpdfCertificate* ACert = nullptr) const;
  bool DigestMatches(const TBytes& AContentDigest) const;
  TBytes HashContent(std::span<const uint8_t> AData) const;
  TpdfTstInfo TstInfo() const;
  // The first certificate of AList the signer identifier names; recomputes whether the
  // signing-certificate attribute matches it.
  const TpdfCertificate* FindSigner(const TpdfCertificateList& AList);

 private:
  void ReadSigningCertificate(const TpdfDer& AValue, bool AV2);

  TBytes FRaw;
  TpdfCertificateList FCertificates;
  const TpdfCertificate* FSignerCert = nullptr;
  TpdfHashAlg FDigestAlg = haNone;
  TBytes FSignedAttrs;
  bool FHasSignedAttrs = false;
  TBytes FMessageDigest;
  std::string FContentType;
  TDateTime FSigningTime = 0;
  bool FHasSigningCertV2 = false;
  bool FSigningCertMatches = false;
  TpdfDer FSigAlg;
  TBytes FSignature;
  std::vector<TBytes> FTimestampTokens;
  std::vector<TBytes> FUnsignedAttrsRaw;
  TBytes FEContent;
  std::string FEContentType;
  TBytes FIssuerRaw;
  TpdfBig FSerial;
  TBytes FSubjectKeyId;
  TBytes FSignerInfoRaw;
  TBytes FRevocationAttr;
  TpdfHashAlg FCertHashAlg = haNone;
  TBytes FCertHash;
};

struct TpdfCmsSignParams {
  const TpdfCertificate* Certificate = nullptr;
  // nullptr entries are skipped.
  std::vector<const TpdfCertificate*> Chain;
  TpdfHashAlg Hash = haNone;
  TpdfSignFunc Sign;
  TDateTime SigningTime = 0;  // 0 or less: no signingTime attribute
  std::vector<TBytes> ExtraSignedAttrs;
  std::vector<TBytes> UnsignedAttrs;
  std::string EContentType;
  TBytes EContent;  // empty: detached

  // Sign keeps its own copy of AKey.
  static TpdfCmsSignParams Create(const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey,
                                  TpdfHashAlg AHash);
};

// ContentInfo with SignedData; ADigest is the digest of the detached content (ignored
// when EContent is given).
TBytes PdfCmsSign(const TBytes& ADigest, const TpdfCmsSignParams& AParams);
// Adds an unsigned attribute to the first SignerInfo; the signed parts stay byte for byte.
TBytes PdfCmsAddUnsignedAttr(const TBytes& ACms, std::string_view AOid, const TBytes& AValue);
TpdfTstInfo PdfParseTstInfo(const TBytes& AContent);

// ---- Time-stamp protocol ----

TBytes PdfTimestampRequest(TpdfHashAlg AHash, const TBytes& ADigest, TpdfBig& ANonce);
// The token ContentInfo of a granted response.
TBytes PdfTimestampToken(const TBytes& AResponse);
TBytes PdfTimestampRespond(const TBytes& ARequest, const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey,
                           const std::vector<const TpdfCertificate*>& AChain, const TpdfBig& ASerial,
                           TDateTime ATime);
