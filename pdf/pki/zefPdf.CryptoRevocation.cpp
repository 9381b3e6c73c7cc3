/*
 * Parses revocation lists into plain fields, and builds, unwraps and checks OCSP messages. A
 * TpdfCrl is filled once by its constructor; VerifiedBy, Covers and IsRevoked then answer separate
 * questions, so a caller has to ask all three before relying on a lookup. PdfCheckOcsp unwraps an
 * answer through PdfOcspBasicResponse where needed, picks the entry with PdfOcspMatches and checks
 * the signature last. Signatures are verified over the encoded bytes as received, not over
 * re-encoded data.
 */
#include "pdf/pki/zefPdf.CryptoRevocation.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kOidAuthorityKeyId = "2.5.29.35";

// The subjectPublicKey bits of the issuer (without the count of unused bits), which the
// issuerKeyHash of a CertID is taken over.
TBytes IssuerKeyBits(const TpdfCertificate& AIssuer) { return TpdfDer::Parse(AIssuer.SpkiRaw()).Child(1).AsBits(); }

// Only the OCSP signing purpose itself counts; the "any purpose" OID that PdfCheckChain accepts is
// not enough here.
bool SignedWithOcspUsage(const TpdfCertificate& ACert) {
  const auto& eku = ACert.ExtKeyUsage();
  return std::find(eku.begin(), eku.end(), kOidOcspSigning) != eku.end();
}

}  // namespace

// ---- CRL ----

TpdfCrl::TpdfCrl(const TBytes& ADer) {
  const TpdfDer top = TpdfDer::Parse(std::make_shared<const TBytes>(ADer), 0);
  FRaw = top.Raw();
  const TpdfDer tbs = top.Child(0);
  FTbs = tbs.Raw();
  FSigAlg = top.Child(1);
  FSignature = top.Child(2).AsBits();

  // With a version, the issuer is child 2, the time child 3 and the optional fields start at 4;
  // without one, each index is one lower.
  const int32_t i = tbs.Child(0).FTag == 0x02 ? 1 : 0;  // the optional version
  const TpdfDer issuer = tbs.Child(i + 1);
  FIssuerRaw = issuer.Raw();
  FIssuer = PdfNameText(PdfReadName(issuer));
  FThisUpdate = tbs.Child(i + 2).AsTime();

  const std::vector<TpdfDer> items = tbs.Children();
  // The remaining fields may be absent, so each is known by its tag: a time is the next update, a
  // SEQUENCE the revoked entries, [0] the extensions.
  for (size_t k = static_cast<size_t>(i) + 3; k < items.size(); ++k) {
    const TpdfDer& item = items[k];
    if (item.FTag == 0x17 || item.FTag == 0x18) {
      FNextUpdate = item.AsTime();
    } else if (item.FTag == 0x30) {
      for (const TpdfDer& entry : item.Children()) {
        // Both vectors must grow together, since IsRevoked uses one index for the two.
        FRevoked.push_back(entry.Child(0).AsBig());
        FRevokedAt.push_back(entry.Child(1).AsTime());
      }
    } else if (item.FTag == 0xA0) {
      for (const TpdfDer& ext : item.Child(0).Children()) {
        if (ext.Child(0).AsOid() != kOidAuthorityKeyId) continue;
        // The value is the last child, because an optional critical flag may stand between it and
        // the OID.
        const TpdfDer aki = TpdfDer::Parse(ext.Child(ext.Count() - 1).Content());
        TpdfDer keyId;
        if (aki.FindContext(0, keyId)) FAuthorityKeyId = keyId.Content();
      }
    }
  }
}

bool TpdfCrl::VerifiedBy(const TpdfCertificate& AIssuer) const {
  if (!PdfSameBytes(FIssuerRaw, AIssuer.SubjectRaw())) return false;
  return PdfVerifyWithAlgorithm(AIssuer.PublicKey(), FSigAlg, haSha256, FTbs, FSignature);
}

// Looks at the list alone, without checking issuer or signature. If a serial is listed twice, the
// first entry supplies the date.
bool TpdfCrl::IsRevoked(const TpdfBig& ASerial, TDateTime& ARevokedAt) const {
  for (size_t k = 0; k < FRevoked.size(); ++k)
    if (FRevoked[k] == ASerial) {
      ARevokedAt = FRevokedAt[k];
      return true;
    }
  ARevokedAt = 0;
  return false;
}

bool TpdfCrl::Covers(const TpdfCertificate& ACert) const { return PdfSameBytes(FIssuerRaw, ACert.IssuerRaw()); }

// ---- OCSP ----

TBytes PdfOcspCertId(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer, TpdfHashAlg AHash) {
  return DerSequence({DerAlgorithmId(PdfHashOid(AHash), true),
                      DerOctetString(PdfHash(AHash, AIssuer.SubjectRaw())),
                      DerOctetString(PdfHash(AHash, IssuerKeyBits(AIssuer))), DerInteger(ACert.Serial())});
}

TBytes PdfOcspRequest(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer) {
  // The nesting from the inside out is Request, requestList, TBSRequest and OCSPRequest, so each
  // single-element SEQUENCE is needed.
  const TBytes request = DerSequence({PdfOcspCertId(ACert, AIssuer, haSha1)});
  const TBytes tbsRequest = DerSequence({DerSequence({request})});
  return DerSequence({tbsRequest});
}

TBytes PdfOcspBasicResponse(const TBytes& AResponse) {
  const TpdfDer resp = TpdfDer::Parse(AResponse);
  const int64_t status = resp.Child(0).AsInt();
  // An error answer carries no response bytes, so the status must be judged before child 1 is
  // read.
  if (status != 0) throw EpdfCrypto(Format("OCSP-Dienst meldet Fehler %d.", {status}));
  TpdfDer bytes = resp.Child(1);
  if (bytes.IsContext(0)) bytes = bytes.Child(0);
  if (bytes.Child(0).AsOid() != kOidOcspBasic) throw EpdfCrypto("OCSP: unbekannter Antworttyp.");
  return bytes.Child(1).AsOctets();
}

bool PdfOcspMatches(const TpdfDer& ACertId, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer) {
  // The hash is the one the responder chose, so an answer using another supported algorithm than
  // the request still matches.
  const TpdfHashAlg h = PdfHashFromOid(ACertId.Child(0).Child(0).AsOid());
  if (h == haNone) return false;
  return PdfSameBytes(ACertId.Child(1).AsOctets(), PdfHash(h, AIssuer.SubjectRaw())) &&
         PdfSameBytes(ACertId.Child(2).AsOctets(), PdfHash(h, IssuerKeyBits(AIssuer))) &&
         ACertId.Child(3).AsBig() == ACert.Serial();
}

TpdfOcspResult PdfCheckOcsp(const TBytes& AResponse, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer) {
  TpdfOcspResult r;
  try {
    TBytes basicBytes = AResponse;
    // An OCSPResponse starts with an ENUMERATED status (0x0A), a BasicOCSPResponse with a
    // SEQUENCE.
    if (TpdfDer::Parse(AResponse).Child(0).FTag == 0x0A) basicBytes = PdfOcspBasicResponse(AResponse);
    const TpdfDer basic = TpdfDer::Parse(basicBytes);
    const TpdfDer data = basic.Child(0);
    const int32_t i = data.Child(0).IsContext(0) ? 1 : 0;
    const TpdfDer responder = data.Child(i);
    if (responder.IsContext(1)) r.Responder = PdfNameText(PdfReadName(responder.Child(0)));
    r.ProducedAt = data.Child(i + 1).AsTime();
    // The first matching entry is used. Without a match Status stays csUnknown, even if the
    // signature later makes Valid true, so callers need both fields.
    for (const TpdfDer& single : data.Child(i + 2).Children()) {
      if (!PdfOcspMatches(single.Child(0), ACert, AIssuer)) continue;
      const TpdfDer status = single.Child(1);
      if (status.IsContext(0)) {
        r.Status = csGood;
      } else if (status.IsContext(1)) {
        r.Status = csRevoked;
        r.RevocationTime = status.Child(0).AsTime();
        if (status.Count() > 1) r.RevocationReason = static_cast<int32_t>(status.Child(1).Child(0).AsInt());
      }
      r.ThisUpdate = single.Child(2).AsTime();
      const int32_t n = single.Count();
      // Children 0 to 2 are CertID, status and this update; after them the next update is [0],
      // while extensions carry another tag.
      for (int32_t k = 3; k < n; ++k) {
        const TpdfDer extra = single.Child(k);
        if (extra.IsContext(0)) {
          r.NextUpdate = extra.Child(0).AsTime();
          break;
        }
      }
      break;
    }

    TpdfCertificateList certs;
    if (basic.Count() > 3)
      for (const TpdfDer& c : basic.Child(3).Child(0).Children())
        certs.AddUnique(std::make_unique<TpdfCertificate>(c.Raw()));

    const TBytes signedData = data.Raw();
    const TpdfDer sigAlg = basic.Child(1);
    const TBytes signature = basic.Child(2).AsBits();
    // The issuer's own key is tried first; the enclosed certificates matter only if it fails.
    bool found = PdfVerifyWithAlgorithm(AIssuer.PublicKey(), sigAlg, haSha256, signedData, signature);
    // A delegated responder: certified by the issuer for exactly this purpose.
    for (const TpdfCertificate* c : certs) {
      if (found) break;
      if (c->IsIssuedBy(AIssuer) && SignedWithOcspUsage(*c) &&
          PdfVerifyWithAlgorithm(c->PublicKey(), sigAlg, haSha256, signedData, signature))
        found = true;
    }
    r.Valid = found;
    if (!found) r.Message = "Signatur der OCSP-Antwort ungültig oder Dienst nicht beauftragt.";
  } catch (const Exception& e) {
    // Fields filled before the error keep their values, so Status means nothing unless Valid is
    // true.
    r.Valid = false;
    r.Message = e.Message();
  }
  return r;
}
