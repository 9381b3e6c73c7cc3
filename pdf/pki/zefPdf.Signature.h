// PDF signatures: signature fields and appearances, signing at the basic level and at the
// PAdES levels B-B to B-LTA, certification (DocMDP), document timestamps, the collection of
// validation data (chains, OCSP, CRL) and the document security store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/pki/zefPdf.CryptoCms.h"
#include "pdf/pki/zefPdf.CryptoX509.h"

class TpdfDict;
class TpdfDocument;
struct TpdfPkcs12;

// Network access supplied by the caller: URL, content type, body -> response body. An
// empty body is a GET (content type empty too), otherwise a POST. Raises when the
// exchange fails.
using TpdfHttpFunc = std::function<TBytes(const std::string& AUrl, const std::string& AContentType,
                                          const TBytes& ABody)>;

// Addresses taken from certificates and answers are fetched only when this holds: an
// "http://" or "https://" prefix (letters in any case). file:, ftp:, ldap: and the like
// would reach local files or other services.
bool PdfIsWebAddress(std::string_view AUrl);

// Answers larger than these are dropped (or refused, for time stamps): a real token, OCSP
// response or certificate is a few kilobytes, large CRLs some megabytes.
inline constexpr size_t kMaxHttpAnswer = 1 << 20;
inline constexpr size_t kMaxCrlAnswer = 32 << 20;
// An OCSP answer may claim a thisUpdate this far ahead of our clock and still count as current.
inline constexpr int64_t kOcspClockSkewMinutes = 5;

// Certificates, OCSP responses and CRLs collected by one run, each kept once. Add through
// AddOcsp and AddCrl: a document's store may list many thousands of items, so equal ones
// are found through a hash of their bytes.
class TValidationData {
 public:
  TpdfCertificateList Certs;  // owns its certificates: add copies
  std::vector<TBytes> Ocsps;
  std::vector<TBytes> Crls;

  void AddOcsp(const TBytes& AData);
  void AddCrl(const TBytes& AData);

 private:
  std::unordered_multimap<size_t, size_t> FOcspIndex, FCrlIndex;  // hash of the bytes -> position
};

// ACert and its issuers (at most 12), found in AList or through the caIssuers addresses of
// the certificates (web addresses only). Downloaded certificates stay in AList, which owns
// them; the result points into AList or at ACert.
std::vector<const TpdfCertificate*> PdfCompleteChain(const TpdfCertificate* ACert, TpdfCertificateList& AList,
                                                     const TpdfHttpFunc& AHttp);
// Copies of the chain's certificates, and for each but the last an OCSP response (kept only
// when it is signed by the issuer or its responder, names the certificate and is current at
// ANowUtc, 0 meaning now) or else a CRL. Failed downloads are skipped.
void PdfFetchRevocation(const std::vector<const TpdfCertificate*>& AChain, const TpdfHttpFunc& AHttp,
                        TValidationData& AData, TDateTime ANowUtc = 0);

// ---- Signing ----

enum TpdfSigLevel : uint8_t { slBasic = 0, slBB, slBT, slBLT, slBLTA };
enum TpdfCertifyLevel : uint8_t { clNone = 0, clNoChanges, clFormFill, clAnnotate };


struct TpdfSignOptions {
  std::string FieldName;
  int32_t PageIndex = 0;
  TpdfRect Rect;  // width 0 or less: invisible
  std::string Reason;
  std::string Location;
  std::string ContactInfo;
  std::string SignerName;
  TpdfSigLevel Level = slBB;
  TpdfHashAlg Hash = haSha256;
  TpdfCertifyLevel Certify = clNone;
  std::string TimestampUrl;
  TpdfHttpFunc Http;
  std::string AppearanceText;
  TBytes AppearanceImage;
  int32_t ContentsSize = 0;  // 0: computed
  TDateTime SigningTimeUtc = 0;  // 0: now

  static TpdfSignOptions Default() { return {}; }
};

// A saved revision with the reserved space of its Contents located.
struct TPrepared {
  TBytes Data;
  int64_t ContentsStart = 0;  // the "<"
  int64_t ContentsEnd = 0;    // just after the ">"
  TBytes Digest;              // of the two signed ranges
};

struct TSigEntry {
  TpdfField Field;
  TpdfDict* Sig = nullptr;  // owned by the document
};

// A new unsigned signature field with one widget; an empty name becomes the first free
// "Signatur" n. Returns the name used.
std::string PdfAddSignatureField(TpdfDocument* ADocument, int32_t APageIndex, const TpdfRect& ARect,
                                 const std::string& AName);
// Signs as a new revision and returns the whole signed file. The document keeps the new
// field and signature dictionary on success; a failed call leaves it as it was before.
TBytes PdfSignDocument(TpdfDocument* ADocument, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions);
// A document timestamp as a new revision; a failed call leaves the document as it was.
TBytes PdfAddDocTimestamp(TpdfDocument* ADocument, const std::string& AUrl, const TpdfHttpFunc& AHttp,
                          TpdfHashAlg AHash);
bool PdfHasSignatures(TpdfDocument* ADocument);
// Signature fields whose value is a dictionary with a ByteRange, in field order.
std::vector<TSigEntry> PdfListSignedFields(TpdfDocument* ADocument);

// The steps of signing, for the validation and LTV code and for tests.
bool PdfFindSignatureField(TpdfDocument* ADocument, const std::string& AName, TpdfField& AField);
std::string PdfFreeFieldName(TpdfDocument* ADocument, const std::string& APrefix);
// EpdfError "Signaturfeld "%s" nicht gefunden."; AWidget is the field itself without widgets.
void PdfGetSignatureField(TpdfDocument* ADocument, const std::string& AName, TpdfDict*& AField, TpdfDict*& AWidget);
void PdfSetSigFlags(TpdfDocument* ADocument);
// Incremental for a document read from bytes, else a full rewrite.
TBytes PdfSaveRevision(TpdfDocument* ADocument);
std::string PdfDefaultAppearanceText(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions, TDateTime ATimeUtc);
// The font size of an appearance text of ALines lines in a text box ABoxHeight high.
double PdfSignatureFontSize(double ABoxHeight, int32_t ALines);
void PdfBuildSignatureAppearance(TpdfDocument* ADocument, TpdfDict* AWidget, const TpdfRect& ARect,
                                 const std::string& AText, const TBytes& AImage);
// Fills in the ByteRange of the last placeholders and digests the signed ranges in one
// pass over the bytes.
TPrepared PdfPrepareByteRange(TBytes ABytes, int32_t AReserved, TpdfHashAlg AHash);
void PdfPatchContents(TBytes& ABytes, const TPrepared& APrepared, const TBytes& ACms);
TBytes PdfFetchTimestamp(const std::string& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash,
                         const TBytes& ADigest);

// ---- Document security store and long-term validation ----

// Upper-case hex of the SHA-1 of the CMS (its first DER element: padding is not hashed).
std::string PdfVriKey(const TBytes& ACms);
void PdfWriteDss(TpdfDocument* ADocument, const TValidationData& AData, const std::vector<std::string>& AKeys);
void PdfReadDss(TpdfDocument* ADocument, TpdfCertificateList& AList, TValidationData& AData);
// Validation data for every signature and document timestamp, in a new revision. A failed
// call leaves the document as it was.
TBytes PdfAddLtv(TpdfDocument* ADocument, const TpdfHttpFunc& AHttp, const TpdfCertificateList* AExtra);

// ---- Changes after signing ----

// What a later revision changed; TpdfChanges holds bit k for the k-th value.
enum TpdfChange : uint8_t { chSignature = 0, chValidationData, chFormFill, chAnnotation, chMetadata, chContent };
using TpdfChanges = uint8_t;
inline constexpr TpdfChanges PdfChangeBit(TpdfChange AChange) { return static_cast<TpdfChanges>(1u << AChange); }

// The differences between the signed revision (the file up to the end of the signature's
// byte range) and the current document, object by object. A revision that cannot be
// loaded counts as a content change.
TpdfChanges PdfClassifyChanges(TpdfDocument* ADocument, const TBytes& ARevision);
// Whether the changes are permitted by the DocMDP permission AP (0: no certification).
bool PdfChangesAllowed(TpdfChanges AChanges, int32_t AP);
// Object numbers of the document security store and what it references (-1 for a direct DSS).
std::vector<int32_t> PdfCollectDssObjects(TpdfDocument* ADocument);

// ---- Validation ----

// The lists are borrowed; nil Trusted trusts nothing, nil Http stays offline.
struct TpdfVerifyOptions {
  const TpdfCertificateList* Trusted = nullptr;
  TpdfHttpFunc Http;
  const TpdfCertificateList* Extra = nullptr;
};

enum TpdfRevocationStatus : uint8_t { rvNotChecked = 0, rvGood, rvRevoked, rvUnknown };
enum TpdfSigValidity : uint8_t { svValid = 0, svInvalid, svUnknown };

struct TpdfSignatureInfo {
  std::string FieldName;
  std::string SignerName;
  std::string Reason, Location, ContactInfo;
  std::string SubFilter;
  bool IsDocTimestamp = false;
  TDateTime SigningTime = 0;  // UTC
  bool HasTimestamp = false;
  bool TimestampValid = false;
  TDateTime TimestampTime = 0;
  std::string TimestampAuthority;
  int64_t RevisionLength = 0;
  bool CoversWholeFile = false;
  bool ByteRangeOk = false;
  bool DigestValid = false;
  bool SignatureValid = false;
  TpdfHashAlg HashAlgorithm = haNone;
  std::string KeyDescription;
  std::string Subject, Issuer;
  bool CertificateValidAtSigning = false;
  TDateTime CertNotBefore = 0, CertNotAfter = 0;
  bool Qualified = false;
  std::vector<std::string> Chain;
  bool ChainComplete = false;
  bool Trusted = false;
  TpdfRevocationStatus Revocation = rvNotChecked;
  std::string RevocationSource;
  std::string Level;
  int32_t CertifyLevel = 0;
  TpdfChanges Changes = 0;
  bool ChangesAllowed = false;
  TpdfSigValidity Validity = svUnknown;
  std::vector<std::string> Messages;
  TBytes Certificate;
  // The timestamp verified and its authority chains to a trusted anchor as a time-stamping
  // service: only then does its time replace the claimed signing time.
  bool TimestampTrusted = false;
};

// One result per entry of PdfListSignedFields, in that order. Problems of a signature
// become notes and its verdict; errors reading the document itself pass through.
std::vector<TpdfSignatureInfo> PdfVerifySignatures(TpdfDocument* ADocument, const TpdfVerifyOptions& AOptions);
std::string PdfSignatureReport(const std::vector<TpdfSignatureInfo>& AInfos);
// Status and source of ACert's revocation at ATimeUtc: embedded OCSP, embedded CRL, then
// online OCSP and CRL (web addresses only). Answers that were stale at ATimeUtc or that
// claim to come from the future do not decide.
TpdfRevocationStatus PdfCheckRevocation(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer,
                                        const TValidationData& AData, const TpdfHttpFunc& AHttp, TDateTime ATimeUtc,
                                        std::string& ASource);
bool PdfIsTrusted(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted);
void PdfReadRevocationArchival(const TBytes& AValue, TValidationData& AData);
// Fills the timestamp fields of AInfo from a signature time-stamp token over ASignatureValue.
// ATrusted: the anchors a time-stamping authority must chain to.
void PdfVerifySignatureTimestamp(const TBytes& AToken, const TBytes& ASignatureValue, TpdfSignatureInfo& AInfo,
                                 TpdfCertificateList& AList, const TpdfCertificateList* ATrusted = nullptr);
// "–" for 0, else local time as "dd.mm.yyyy hh:nn:ss".
std::string PdfReportDate(TDateTime AUtc);
