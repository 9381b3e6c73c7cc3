// X.509 certificates: reading with names and extensions, issuer tests, PEM; certificate
// lists with the one-step issuer search, a judge for built chains, and issuing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/pki/zefPdf.CryptoAsn1.h"
#include "pdf/pki/zefPdf.CryptoBig.h"
#include "pdf/pki/zefPdf.CryptoPk.h"

// Key usage mask bits (encipherOnly and decipherOnly are not kept).
enum : int32_t {
  kKuDigitalSignature = 1,
  kKuNonRepudiation = 2,
  kKuKeyEncipherment = 4,
  kKuDataEncipherment = 8,
  kKuKeyAgreement = 16,
  kKuKeyCertSign = 32,
  kKuCrlSign = 64,
};

// An immutable certificate over its DER bytes, kept byte for byte.
class TpdfCertificate {
 public:
  // One attribute of a distinguished name. Kept inside the certificate class: the name
  // tree of the document core has a record of the same name.
  struct TNameEntry {
    std::string Oid;
    std::string Value;
  };

  // Reads the first element of ADer (trailing bytes ignored); EpdfAsn1 on malformed DER.
  explicit TpdfCertificate(const TBytes& ADer);
  std::unique_ptr<TpdfCertificate> Clone() const { return std::make_unique<TpdfCertificate>(*FRaw); }

  const TBytes& Raw() const { return *FRaw; }
  TBytes TbsRaw() const { return FTbs.Raw(); }
  const TpdfDer& TbsDer() const { return FTbs; }
  const TpdfDer& SigAlg() const { return FSigAlg; }
  const TBytes& Signature() const { return FSignature; }
  int32_t Version() const { return FVersion; }
  const TpdfBig& Serial() const { return FSerial; }
  const TBytes& IssuerRaw() const { return FIssuerRaw; }
  const TBytes& SubjectRaw() const { return FSubjectRaw; }
  const std::vector<TNameEntry>& IssuerEntries() const { return FIssuer; }
  const std::vector<TNameEntry>& SubjectEntries() const { return FSubject; }
  TDateTime NotBefore() const { return FNotBefore; }
  TDateTime NotAfter() const { return FNotAfter; }
  const TpdfPublicKey& PublicKey() const { return FPublicKey; }
  const TBytes& SpkiRaw() const { return FSpkiRaw; }
  int32_t KeyUsage() const { return FKeyUsage; }
  bool HasKeyUsage() const { return FHasKeyUsage; }
  bool IsCA() const { return FIsCA; }
  int32_t PathLen() const { return FPathLen; }
  const TBytes& SubjectKeyId() const { return FSubjectKeyId; }
  const TBytes& AuthorityKeyId() const { return FAuthorityKeyId; }
  const std::vector<std::string>& OcspUrls() const { return FOcspUrls; }
  const std::vector<std::string>& CaIssuerUrls() const { return FCaIssuerUrls; }
  const std::vector<std::string>& CrlUrls() const { return FCrlUrls; }
  const std::vector<std::string>& ExtKeyUsage() const { return FExtKeyUsage; }
  const std::vector<std::string>& Policies() const { return FPolicies; }
  bool Qualified() const { return FQualified; }
  bool OcspNoCheck() const { return FOcspNoCheck; }
  const std::vector<std::string>& Emails() const { return FEmails; }

  // Name text, last attribute first, values unescaped.
  std::string Issuer() const;
  std::string Subject() const;
  std::string SubjectValue(std::string_view AOid) const;
  std::string IssuerValue(std::string_view AOid) const;
  std::string DisplayName() const;
  std::string IssuerDisplayName() const;
  std::string Email() const;
  // Both bounds inclusive; ATime in UTC.
  bool ValidAt(TDateTime ATime) const { return FNotBefore <= ATime && ATime <= FNotAfter; }
  bool HasExtKeyUsage(std::string_view AOid) const;
  bool IsSelfIssued() const;
  // Names as identical bytes, key identifiers when both are present, and the signature.
  bool IsIssuedBy(const TpdfCertificate& ACandidate) const;
  // False for any signature, key or encoding problem.
  bool VerifySignatureWith(const TpdfPublicKey& AKey) const;
  // Upper-case hex of the digest of the DER bytes.
  std::string Fingerprint(TpdfHashAlg AAlg) const;
  bool SameAs(const TpdfCertificate* AOther) const;
  std::string ToPem() const;

 private:
  void ReadExtensions(const TpdfDer& AExts);

  std::shared_ptr<const TBytes> FRaw;
  TpdfDer FTbs;
  TpdfDer FSigAlg;
  TBytes FSignature;
  int32_t FVersion = 1;
  TpdfBig FSerial;
  TBytes FIssuerRaw;
  TBytes FSubjectRaw;
  std::vector<TNameEntry> FIssuer;
  std::vector<TNameEntry> FSubject;
  TDateTime FNotBefore = 0;
  TDateTime FNotAfter = 0;
  TpdfPublicKey FPublicKey;
  TBytes FSpkiRaw;
  int32_t FKeyUsage = 0;
  bool FHasKeyUsage = false;
  bool FIsCA = false;
  int32_t FPathLen = -1;
  TBytes FSubjectKeyId;
  TBytes FAuthorityKeyId;
  std::vector<std::string> FOcspUrls;
  std::vector<std::string> FCaIssuerUrls;
  std::vector<std::string> FCrlUrls;
  std::vector<std::string> FExtKeyUsage;
  std::vector<std::string> FPolicies;
  bool FQualified = false;
  bool FOcspNoCheck = false;
  std::vector<std::string> FEmails;
};

std::vector<TpdfCertificate::TNameEntry> PdfReadName(const TpdfDer& AName);
std::string PdfNameText(const std::vector<TpdfCertificate::TNameEntry>& AEntries);
// Equal length and content; two empty arrays are equal.
bool PdfSameBytes(const TBytes& A, const TBytes& B);
// BEGIN line, Base64 in lines of 64 characters, END line; every line ends with LF.
std::string PdfPemEncode(const TBytes& AData, std::string_view ALabel);

// ---- Lists ----

// Certificates in insertion order, the search order of every operation. A certificate
// handed over as unique_ptr is owned by the list; one added by raw pointer stays owned by
// its holder (a view for chain walks).
class TpdfCertificateList {
 public:
  TpdfCertificateList() = default;
  TpdfCertificateList(const TpdfCertificateList&) = delete;
  TpdfCertificateList& operator=(const TpdfCertificateList&) = delete;

  // The listed certificate with the same DER when there is one (the argument then dies),
  // else the argument, now owned by the list.
  TpdfCertificate* AddUnique(std::unique_ptr<TpdfCertificate> ACert);
  // Borrowed: the holder keeps the certificate alive as long as the list.
  TpdfCertificate* AddUnique(TpdfCertificate* ACert);
  std::vector<TpdfCertificate*> FindBySubject(const TBytes& ASubjectRaw) const;
  // The first listed certificate, other than ACert itself, that issued it; else ACert
  // itself when it is self-signed; else nullptr. Checks no CA flag, usage or validity:
  // PdfCheckChain judges the chain built from it.
  const TpdfCertificate* FindIssuerOf(const TpdfCertificate& ACert) const;
  bool Contains(const TpdfCertificate* ACert) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TpdfCertificate* operator[](int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
  const std::vector<TpdfCertificate*>& Items() const { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  void Clear();

 private:
  TpdfCertificate* FindSame(const TpdfCertificate& ACert) const;
  void Append(TpdfCertificate* ACert);

  std::vector<TpdfCertificate*> FItems;
  std::vector<std::unique_ptr<TpdfCertificate>> FOwned;
  std::unordered_multimap<size_t, TpdfCertificate*> FByRaw;  // hash of the DER bytes
};

// Every "-----BEGIN label-----" block up to its END tag, Base64-decoded, in text order.
std::vector<TBytes> PdfPemDecode(std::string_view AText, std::string_view ALabel);
// DER (first byte 0x30) or PEM text with CERTIFICATE and then TRUSTED CERTIFICATE blocks.
// One block that fails fails the call.
std::vector<std::unique_ptr<TpdfCertificate>> PdfCertificatesFromBytes(const TBytes& ABytes);

// Judges a built chain, leaf first: every issuer is a CA and may sign certificates when it
// has a key usage, path lengths hold, every certificate is valid at ATime, and the leaf's
// extended key usage allows APurposeOid (empty: no purpose check). False with a German
// reason in AProblem.
bool PdfCheckChain(const std::vector<const TpdfCertificate*>& AChain, TDateTime ATime, std::string_view APurposeOid,
                   std::string& AProblem);

// ---- Issuing ----

struct TpdfCertRequest {
  std::string CommonName;
  std::string Organization;
  std::string OrganizationalUnit;
  std::string Country;
  std::string Locality;
  std::string Email;
  TDateTime NotBefore = 0;
  TDateTime NotAfter = 0;
  TpdfBig Serial;
  bool IsCA = false;
  int32_t KeyUsage = 0;
  std::vector<std::string> ExtKeyUsage;
  std::string OcspUrl;
  std::string CaIssuerUrl;
  std::string CrlUrl;
  TpdfHashAlg Hash = haNone;

  // Valid from five minutes ago for 60 months, SHA-256.
  static TpdfCertRequest Create(std::string_view ACommonName);
  static TpdfCertRequest Create(std::string_view ACommonName, TDateTime ANowUtc);
};

// Writes and signs a version 3 certificate; AIssuer nullptr means self-signed (AKey is
// then the private key of ASubjectKey).
std::unique_ptr<TpdfCertificate> PdfCreateCertificate(const TpdfCertRequest& ARequest,
                                                      const TpdfPublicKey& ASubjectKey,
                                                      const TpdfCertificate* AIssuer, const TpdfPrivateKey& AKey);
