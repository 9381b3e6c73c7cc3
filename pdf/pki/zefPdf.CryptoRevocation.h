// Revocation: certificate revocation lists read and checked against their issuer, and OCSP
// requests built and responses checked (issuer or delegated responder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pki/zefPdf.CryptoAsn1.h"
#include "pdf/pki/zefPdf.CryptoBig.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoX509.h"

inline constexpr const char* kOidOcspBasic = "1.3.6.1.5.5.7.48.1.1";
inline constexpr const char* kOidOcspSigning = "1.3.6.1.5.5.7.3.9";

// A parsed CRL. It never compares its times with a clock: the caller judges them.
class TpdfCrl {
 public:
  // Reads the first element of ADer (trailing bytes dropped); EpdfAsn1 on malformed DER,
  // EConvertError on an impossible time.
  explicit TpdfCrl(const TBytes& ADer);

  const TBytes& Raw() const { return FRaw; }
  const TBytes& IssuerRaw() const { return FIssuerRaw; }
  const std::string& Issuer() const { return FIssuer; }
  TDateTime ThisUpdate() const { return FThisUpdate; }
  // 0 when absent.
  TDateTime NextUpdate() const { return FNextUpdate; }
  const std::vector<TpdfBig>& Revoked() const { return FRevoked; }
  const TBytes& AuthorityKeyId() const { return FAuthorityKeyId; }

  // The issuer name bytes equal AIssuer's subject and the signature verifies with its key.
  bool VerifiedBy(const TpdfCertificate& AIssuer) const;
  // Serials compare as numbers; ARevokedAt is 0 when not listed.
  bool IsRevoked(const TpdfBig& ASerial, TDateTime& ARevokedAt) const;
  // The CRL's issuer is ACert's issuer (name bytes).
  bool Covers(const TpdfCertificate& ACert) const;

 private:
  TBytes FRaw;
  TBytes FTbs;
  TpdfDer FSigAlg;
  TBytes FSignature;
  TBytes FIssuerRaw;
  std::string FIssuer;
  TDateTime FThisUpdate = 0;
  TDateTime FNextUpdate = 0;
  std::vector<TpdfBig> FRevoked;
  std::vector<TDateTime> FRevokedAt;
  TBytes FAuthorityKeyId;
};

enum TpdfCertStatus : uint8_t { csUnknown = 0, csGood, csRevoked };

struct TpdfOcspResult {
  // Read, and signed by the issuer or by a delegated responder it certified for OCSP.
  bool Valid = false;
  TpdfCertStatus Status = csUnknown;
  TDateTime ProducedAt = 0;
  TDateTime ThisUpdate = 0;
  TDateTime NextUpdate = 0;  // 0 when absent
  TDateTime RevocationTime = 0;
  int32_t RevocationReason = -1;
  std::string Responder;  // by name; empty for a responder given by key hash
  std::string Message;    // why Valid is false
};

// CertID: hash algorithm, issuer name hash, issuer key hash, serial.
TBytes PdfOcspCertId(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer, TpdfHashAlg AHash);
// An unsigned request for one certificate with a SHA-1 CertID, without nonce or extensions:
// responders and stored answers rely on requests being repeatable.
TBytes PdfOcspRequest(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer);
// The BasicOCSPResponse inside an OCSPResponse. EpdfCrypto "OCSP-Dienst meldet Fehler %d."
// for a status other than successful, "OCSP: unbekannter Antworttyp." for another type.
TBytes PdfOcspBasicResponse(const TBytes& AResponse);
bool PdfOcspMatches(const TpdfDer& ACertId, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer);
// An OCSPResponse or the BasicOCSPResponse inside one, for ACert issued by AIssuer. Never
// raises; times are reported, not judged.
TpdfOcspResult PdfCheckOcsp(const TBytes& AResponse, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer);
