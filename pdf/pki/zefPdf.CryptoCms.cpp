/*
 * Reads and writes CMS SignedData structures, and the time-stamp messages built on them. The
 * TpdfCms constructor parses everything at once and copies the parts of the first signer into
 * fields, on which the later checks work. The signature covers the encoded signed attributes, and
 * these carry the digest of the content, so PdfCmsSign builds from the inside out and a full check
 * needs both VerifySignature and DigestMatches. A time-stamp token is the same structure around a
 * TSTInfo, so the time-stamp functions reuse both paths.
 */
#include "pdf/pki/zefPdf.CryptoCms.h"

namespace {

constexpr const char* kOidSignedData = "1.2.840.113549.1.7.2";
constexpr const char* kOidData = "1.2.840.113549.1.7.1";
constexpr const char* kOidContentType = "1.2.840.113549.1.9.3";
constexpr const char* kOidMessageDigest = "1.2.840.113549.1.9.4";
constexpr const char* kOidSigningTime = "1.2.840.113549.1.9.5";
constexpr const char* kOidSigningCert = "1.2.840.113549.1.9.16.2.12";
constexpr const char* kOidSigningCertV2 = "1.2.840.113549.1.9.16.2.47";
constexpr const char* kOidRevocationArchival = "1.2.840.113583.1.1.8";
constexpr const char* kOidRsaEncryption = "1.2.840.113549.1.1.1";
constexpr const char* kOidTsaPolicy = "1.2.3.4.1";

// An attribute is a type followed by a SET of values; exactly one value is written here.
TBytes Attribute(std::string_view AOid, const TBytes& AValue) { return DerSequence({DerOid(AOid), DerSet({AValue})}); }

// Old and new tag are one byte each, so length and content stay valid. This switches attribute
// sets between their SET form (31) and their context-tagged form (A0 or A1).
TBytes Retagged(TBytes AElement, uint8_t ATag) {
  if (!AElement.empty()) AElement[0] = ATag;
  return AElement;
}

// The SignedData of a ContentInfo, checked for its content type.
TpdfDer SignedDataOf(const TpdfDer& ARoot) {
  // Child 0 is the content type; child 1 is the explicit [0] wrapper, which Inner removes.
  if (ARoot.Child(0).AsOid() != kOidSignedData) throw EpdfCrypto("CMS: keine SignedData-Struktur.");
  return ARoot.Child(1).Inner();
}

TpdfDer SignerInfosOf(const std::vector<TpdfDer>& ASignedData) {
  // The signer infos are taken from the end, because the optional certificates and revocation
  // lists before them shift the index.
  if (ASignedData.empty() || ASignedData.back().FTag != 0x31 || ASignedData.back().Count() == 0)
    throw EpdfCrypto("CMS: kein Unterzeichner.");
  return ASignedData.back();
}

// Gives a missing field the same error as TpdfDer::Child. The result refers into AItems, so the
// list must outlive it.
const TpdfDer& At(const std::vector<TpdfDer>& AItems, size_t AIndex) {
  if (AIndex >= AItems.size()) throw EpdfAsn1(Format("ASN.1: Element %d fehlt.", {static_cast<int>(AIndex)}));
  return AItems[AIndex];
}

}  // namespace

// ---- Reading ----

TpdfCms::TpdfCms(const TBytes& ADer) {
  // Raw cuts off whatever follows the outer element, such as the zero padding of a PDF signature
  // field; all further parsing uses the trimmed copy.
  FRaw = TpdfDer::Parse(ADer).Raw();
  const TpdfDer sd = SignedDataOf(TpdfDer::Parse(FRaw));
  const std::vector<TpdfDer> kids = sd.Children();
  const TpdfDer eci = At(kids, 2);
  FEContentType = eci.Child(0).AsOid();
  // The content is optional: a detached signature carries the type alone, and FEContent then stays
  // empty.
  if (eci.Count() > 1 && eci.Child(1).IsContext(0)) FEContent = eci.Child(1).Inner().AsOctets();
  for (const TpdfDer& kid : kids) {
    if (!kid.IsContext(0)) continue;
    for (const TpdfDer& c : kid.Children()) {
      // A plain certificate is a SEQUENCE; the other forms allowed in this set have context tags
      // and are passed over.
      if (c.FTag != 0x30) continue;
      try {
        FCertificates.AddUnique(std::make_unique<TpdfCertificate>(c.Raw()));
      } catch (const EpdfAsn1&) {
        // an unreadable certificate is left out
      }
    }
  }
  const TpdfDer si = SignerInfosOf(kids).Child(0);
  FSignerInfoRaw = si.Raw();
  const std::vector<TpdfDer> sic = si.Children();
  const TpdfDer& sid = At(sic, 1);
  // The signer is named either by issuer and serial number or by a key identifier. The fields of
  // the form not used stay unset, and FindSigner skips an empty one.
  if (sid.FTag == 0x30) {
    FIssuerRaw = sid.Child(0).Raw();
    FSerial = sid.Child(1).AsBig();
  } else if (sid.IsContext(0)) {
    FSubjectKeyId = sid.AsOctets();
  }
  FDigestAlg = PdfHashFromOid(At(sic, 2).Child(0).AsOid());
  // From here on the positions vary: signed attributes may stand at index 3, followed by signature
  // algorithm, signature and optional unsigned attributes.
  size_t i = 3;
  if (At(sic, i).IsContext(0)) {
    FHasSignedAttrs = true;
    // The signature was computed over the SET encoding, while the message stores the attributes
    // with tag A0. Without restoring 31 the hash would differ.
    FSignedAttrs = Retagged(sic[i].Raw(), 0x31);
    for (const TpdfDer& attr : sic[i].Children()) {
      const std::string type = attr.Child(0).AsOid();
      const TpdfDer value = attr.Child(1).Child(0);
      if (type == kOidMessageDigest)
        FMessageDigest = value.AsOctets();
      else if (type == kOidContentType)
        FContentType = value.AsOid();
      else if (type == kOidSigningTime)
        FSigningTime = value.AsTime();
      else if (type == kOidSigningCert || type == kOidSigningCertV2)
        ReadSigningCertificate(value, type == kOidSigningCertV2);
      else if (type == kOidRevocationArchival)
        FRevocationAttr = value.Raw();
    }
    ++i;
  }
  FSigAlg = At(sic, i++);
  FSignature = At(sic, i++).AsOctets();
  if (i < sic.size() && sic[i].IsContext(1)) {
    for (const TpdfDer& attr : sic[i].Children()) {
      FUnsignedAttrsRaw.push_back(attr.Raw());
      if (attr.Child(0).AsOid() == kOidTimestampToken)
        for (const TpdfDer& v : attr.Child(1).Children()) FTimestampTokens.push_back(v.Raw());
    }
  }
  // Has to come last: the search needs the signer identifier and the certificate hash read above.
  FSignerCert = FindSigner(FCertificates);
}

void TpdfCms::ReadSigningCertificate(const TpdfDer& AValue, bool AV2) {
  FHasSigningCertV2 = AV2;
  // The first entry of the certificate list, which identifies the signer's own certificate.
  const TpdfDer id = AValue.Child(0).Child(0);
  // Version 2 omits the hash algorithm when it is the default SHA-256, so the first child is
  // either an algorithm SEQUENCE or already the hash. Version 1 has no such field and implies
  // SHA-1.
  if (AV2 && id.Child(0).FTag == 0x30) {
    FCertHashAlg = PdfHashFromOid(id.Child(0).Child(0).AsOid());
    FCertHash = id.Child(1).AsOctets();
  } else {
    FCertHashAlg = AV2 ? haSha256 : haSha1;
    FCertHash = id.Child(0).AsOctets();
  }
}

// Returns the first certificate matching either identifier; the pointer belongs to AList. A
// differing certificate hash does not stop the match, it is recorded in FSigningCertMatches.
const TpdfCertificate* TpdfCms::FindSigner(const TpdfCertificateList& AList) {
  for (const TpdfCertificate* c : AList) {
    const bool byName = !FIssuerRaw.empty() && PdfSameBytes(c->IssuerRaw(), FIssuerRaw) && c->Serial() == FSerial;
    const bool byKeyId = !FSubjectKeyId.empty() && PdfSameBytes(c->SubjectKeyId(), FSubjectKeyId);
    if (!byName && !byKeyId) continue;
    if (!FCertHash.empty()) FSigningCertMatches = PdfSameBytes(PdfHash(FCertHashAlg, c->Raw()), FCertHash);
    return c;
  }
  return nullptr;
}

bool TpdfCms::VerifySignature(const TpdfCertificate* ACert) const {
  const TpdfCertificate* cert = ACert ? ACert : FSignerCert;
  // FSignedAttrs is the data being verified, so without signed attributes the answer is false.
  if (!cert || !FHasSignedAttrs) return false;
  try {
    return PdfVerifyWithAlgorithm(cert->PublicKey(), FSigAlg, FDigestAlg, FSignedAttrs, FSignature);
  } catch (const EpdfCrypto&) {
    return false;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

bool TpdfCms::DigestMatches(const TBytes& AContentDigest) const {
  // True without signed attributes, because there is no stored digest to compare. VerifySignature
  // returns false in that case, so the two together still fail.
  return !FHasSignedAttrs || PdfSameBytes(FMessageDigest, AContentDigest);
}

TBytes TpdfCms::HashContent(std::span<const uint8_t> AData) const { return PdfHash(FDigestAlg, AData); }

TpdfTstInfo TpdfCms::TstInfo() const {
  if (FEContentType != kOidTstInfo) return {};
  return PdfParseTstInfo(FEContent);
}

TpdfTstInfo PdfParseTstInfo(const TBytes& AContent) {
  TpdfTstInfo r;
  const std::vector<TpdfDer> kids = TpdfDer::Parse(AContent).Children();
  r.Policy = At(kids, 1).AsOid();
  r.ImprintHash = PdfHashFromOid(At(kids, 2).Child(0).Child(0).AsOid());
  // Index 2 was already checked by At in the line above.
  r.ImprintDigest = kids[2].Child(1).AsOctets();
  r.Serial = At(kids, 3).AsBig();
  r.GenTime = At(kids, 4).AsTime();
  // The optional fields are told apart by tag rather than position: an INTEGER is the nonce, [0]
  // the name of the time-stamp service. Others, such as accuracy, are skipped.
  for (size_t i = 5; i < kids.size(); ++i) {
    if (kids[i].FTag == 0x02) r.Nonce = kids[i].AsBig();
    if (kids[i].IsContext(0)) {
      const TpdfDer gn = kids[i].Inner();
      // Number 4 is the directory name of a GeneralName. Its tag is explicit, hence the second
      // Inner.
      if (gn.IsContext(4)) r.Tsa = PdfNameText(PdfReadName(gn.Inner()));
    }
  }
  r.Valid = true;
  return r;
}

// ---- Writing ----

TpdfCmsSignParams TpdfCmsSignParams::Create(const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey,
                                            TpdfHashAlg AHash) {
  TpdfCmsSignParams r;
  r.Certificate = ACertificate;
  r.Hash = AHash;
  // The closure holds its own copy of the key object, so AKey may go before signing. The
  // certificate is kept as a pointer and must live until PdfCmsSign is done.
  r.Sign = [key = AKey](TpdfHashAlg AAlg, const TBytes& ADigest) { return PdfSignWithKey(key, AAlg, ADigest); };
  return r;
}

TBytes PdfCmsSign(const TBytes& ADigest, const TpdfCmsSignParams& P) {
  if (!P.Certificate) throw EpdfCrypto("CMS: Zertifikat fehlt.");
  if (!P.Sign) throw EpdfCrypto("Kein privater Schlüssel.");
  const TpdfCertificate& cert = *P.Certificate;
  // Non-empty EContent is embedded and hashed here, and ADigest is ignored. Otherwise ADigest must
  // be the digest of the external content, made with P.Hash.
  const bool encap = !P.EContent.empty();
  const std::string contentType = encap ? P.EContentType : kOidData;
  const TBytes digest = encap ? PdfHash(P.Hash, P.EContent) : ADigest;

  std::vector<TBytes> essId;
  // SHA-256 is the default of this field, and DER leaves defaults out; ReadSigningCertificate
  // handles both forms.
  if (P.Hash != haSha256 && P.Hash != haNone) essId.push_back(DerAlgorithmId(PdfHashOid(P.Hash), false));
  essId.push_back(DerOctetString(PdfHash(P.Hash, cert.Raw())));
  essId.push_back(DerSequence({DerSequence({DerExplicit(4, cert.IssuerRaw())}), DerInteger(cert.Serial())}));

  std::vector<TBytes> attrs{Attribute(kOidContentType, DerOid(contentType))};
  if (P.SigningTime > 0) attrs.push_back(Attribute(kOidSigningTime, DerTime(P.SigningTime)));
  attrs.push_back(Attribute(kOidMessageDigest, DerOctetString(digest)));
  attrs.push_back(Attribute(kOidSigningCertV2, DerSequence({DerSequence({DerSequence(essId)})})));
  attrs.insert(attrs.end(), P.ExtraSignedAttrs.begin(), P.ExtraSignedAttrs.end());
  // These bytes are hashed as a SET and stored below with tag A0, so a reader that puts 31 back
  // gets exactly what was signed.
  const TBytes signedAttrs = DerSet(attrs);
  const TBytes signature = P.Sign(P.Hash, PdfHash(P.Hash, signedAttrs));

  // For RSA the identifier names the key type alone, and the hash is stated by digestAlg; for
  // other keys it depends on the hash as well.
  const TBytes sigAlg = cert.PublicKey().KeyType == pkRsa ? DerAlgorithmId(kOidRsaEncryption, true)
                                                          : PdfSigAlgId(cert.PublicKey().KeyType, P.Hash);
  const TBytes digestAlg = DerAlgorithmId(PdfHashOid(P.Hash), false);
  std::vector<TBytes> si{DerInt64(1), DerSequence({cert.IssuerRaw(), DerInteger(cert.Serial())}), digestAlg,
                         Retagged(signedAttrs, 0xA0), sigAlg, DerOctetString(signature)};
  if (!P.UnsignedAttrs.empty()) si.push_back(Retagged(DerSet(P.UnsignedAttrs), 0xA1));

  // The signer's certificate comes first, and its repetition in the chain is skipped.
  std::vector<TBytes> certs{cert.Raw()};
  for (const TpdfCertificate* c : P.Chain)
    if (c && !c->SameAs(&cert)) certs.push_back(c->Raw());
  const TBytes eci = encap ? DerSequence({DerOid(contentType), DerExplicit(0, DerOctetString(P.EContent))})
                           : DerSequence({DerOid(kOidData)});
  const TBytes sd = DerSequence({DerInt64(encap ? 3 : 1), DerSet({digestAlg}), eci, DerTlv(0xA0, DerConcat(certs)),
                                 DerSet({DerSequence(si)})});
  return DerSequence({DerOid(kOidSignedData), DerExplicit(0, sd)});
}

// Rebuilds the outer layers around raw copies. The signed attributes and the signature keep their
// bytes, so adding an attribute does not invalidate the signature.
TBytes PdfCmsAddUnsignedAttr(const TBytes& ACms, std::string_view AOid, const TBytes& AValue) {
  const std::vector<TpdfDer> kids = SignedDataOf(TpdfDer::Parse(ACms)).Children();
  const TpdfDer si = SignerInfosOf(kids).Child(0);
  std::vector<TBytes> copied;
  // Copies all but the last child, the signer infos, which are rebuilt below.
  for (size_t i = 0; i + 1 < kids.size(); ++i) copied.push_back(kids[i].Raw());
  std::vector<TBytes> kept, attrs;
  for (const TpdfDer& c : si.Children()) {
    // Existing unsigned attributes are merged with the new one into a single [1] set.
    if (c.IsContext(1))
      for (const TpdfDer& a : c.Children()) attrs.push_back(a.Raw());
    else
      kept.push_back(c.Raw());
  }
  attrs.push_back(Attribute(AOid, AValue));
  kept.push_back(Retagged(DerSet(attrs), 0xA1));
  copied.push_back(DerSet({DerSequence(kept)}));
  return DerSequence({DerOid(kOidSignedData), DerExplicit(0, DerSequence(copied))});
}

// ---- Time-stamp protocol ----

TBytes PdfTimestampRequest(TpdfHashAlg AHash, const TBytes& ADigest, TpdfBig& ANonce) {
  TBytes n = PdfRandomBytes(8);
  // Clearing the top bit keeps the nonce within 63 bits, so its encoding needs no leading 00.
  // ANonce hands it back for comparison with the nonce in the token.
  n[0] &= 0x7F;
  ANonce = TpdfBig::FromBytes(n);
  // The final TRUE asks the service to include its certificate in the token.
  return DerSequence({DerInt64(1), DerSequence({DerAlgorithmId(PdfHashOid(AHash), true), DerOctetString(ADigest)}),
                      DerInteger(ANonce), DerBoolean(true)});
}

TBytes PdfTimestampToken(const TBytes& AResponse) {
  const TpdfDer resp = TpdfDer::Parse(AResponse);
  const TpdfDer status = resp.Child(0);
  const int64_t code = status.Child(0).AsInt();
  // 0 means granted and 1 granted with modifications; any other status is raised with the
  // service's own text.
  if (code != 0 && code != 1) {
    std::string text;
    // The text is optional, and a BIT STRING with failure details can stand in its place, hence
    // the tag test.
    if (status.Count() > 1 && status.Child(1).FTag == 0x30)
      for (const TpdfDer& t : status.Child(1).Children()) text += t.AsString() + " ";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    throw EpdfCrypto(Format("Zeitstempeldienst lehnt ab (Status %d) %s", {static_cast<long long>(code), text}));
  }
  if (resp.Count() < 2) throw EpdfCrypto("Zeitstempeldienst: kein Token.");
  return resp.Child(1).Raw();
}

TBytes PdfTimestampRespond(const TBytes& ARequest, const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey,
                           const std::vector<const TpdfCertificate*>& AChain, const TpdfBig& ASerial,
                           TDateTime ATime) {
  const std::vector<TpdfDer> req = TpdfDer::Parse(ARequest).Children();
  // The hash algorithm and digest are copied unchanged from the request, so the requester finds
  // its own bytes in the token.
  std::vector<TBytes> tst{DerInt64(1), DerOid(kOidTsaPolicy), At(req, 1).Raw(), DerInteger(ASerial),
                          DerGeneralizedTime(ATime)};
  // Searches backwards for the nonce, an INTEGER behind the two mandatory fields. With five fields
  // i takes 4, 3 and 2; comparing before decrementing ends the loop without wrapping.
  for (size_t i = req.size(); i-- > 2;)
    if (req[i].FTag == 0x02) {
      tst.push_back(req[i].Raw());
      break;
    }
  TpdfCmsSignParams p = TpdfCmsSignParams::Create(ACertificate, AKey, haSha256);
  p.Chain = AChain;
  p.EContentType = kOidTstInfo;
  p.EContent = DerSequence(tst);
  // Status 0 precedes the token. The digest argument can be empty, because PdfCmsSign hashes the
  // embedded EContent itself.
  return DerSequence({DerSequence({DerInt64(0)}), PdfCmsSign({}, p)});
}
