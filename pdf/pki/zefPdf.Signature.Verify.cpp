// Validation of signatures and document timestamps: byte range, digest, CMS signature,
// chain and trust, revocation, timestamps, later changes and level, and the German report.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoRevocation.h"
#include "pdf/pki/zefPdf.Signature.Detail.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.DateUtils.h"

using zef::pdf::detail::FetchQuietly;

namespace {

constexpr const char* kOidTimeStampingEku = "1.3.6.1.5.5.7.3.8";
constexpr const char* kOidExtKeyUsage = "2.5.29.37";
// Purposes under which a leaf with an extended key usage may sign documents.
constexpr const char* kDocumentSigningEkus[] = {"2.5.29.37.0", "1.3.6.1.5.5.7.3.4", "1.3.6.1.4.1.311.10.3.12",
                                                "1.2.840.113583.1.1.5", "1.3.6.1.5.5.7.3.36"};
// The limit applies to one certificate and one kind of address, so a certificate listing many
// addresses cannot cause an unbounded number of requests.
constexpr size_t kMaxRevocationUrls = 8;

// Sets v to 0 to 15, so 'c' and 'C' both give 12. For any other character v is left as it was.
bool HexDigit(uint8_t c, uint8_t& v) {
  if (c >= '0' && c <= '9') v = static_cast<uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') v = static_cast<uint8_t>(c - 'A' + 10);
  else return false;
  return true;
}

// The gap [AFrom, ATo) is exactly "<", hexadecimal digits spelling AContents, ">": a gap
// that hides anything else (an object, another signature's string) is refused.
bool GapHoldsContents(std::span<const uint8_t> AFile, int64_t AFrom, int64_t ATo, const TBytes& AContents) {
  // The length test runs first and keeps both index reads apart. The caller must have checked that
  // AFrom and ATo lie within the file.
  if (ATo - AFrom < 2 || AFile[static_cast<size_t>(AFrom)] != '<' || AFile[static_cast<size_t>(ATo - 1)] != '>')
    return false;
  // Take AContents 4A B0 and the gap "<4AB>". Its 5 bytes hold 3 digits, and (3 + 1) / 2 = 2
  // matches the two bytes. The digits 4, A and B are compared with the half-bytes in turn, and the
  // final test accepts the odd count because the last half-byte is 0.
  const int64_t digits = ATo - AFrom - 2;
  if (static_cast<uint64_t>((digits + 1) / 2) != AContents.size()) return false;
  for (int64_t k = 0; k < digits; ++k) {
    uint8_t v = 0;
    if (!HexDigit(AFile[static_cast<size_t>(AFrom + 1 + k)], v)) return false;
    const uint8_t want = AContents[static_cast<size_t>(k / 2)];
    // An even k compares the upper half of the byte, an odd k the lower half.
    if ((k % 2 == 0 ? want >> 4 : want & 0x0F) != v) return false;
  }
  // an odd count stands for a last digit 0
  return digits % 2 == 0 || (AContents.back() & 0x0F) == 0;
}

// A ByteRange number as an integer, refused when it is no finite number. Huge values are
// clamped far beyond any file length, so that sums cannot overflow and still fail.
bool RangeNumber(TpdfDocument* ADoc, TpdfObject* AItem, int64_t& AValue) {
  // NaN as the fallback makes a missing or non-numeric item fail the next test, where 0 would pass
  // as a real offset.
  const double d = ADoc->ResolveNumber(AItem, std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(d)) return false;
  AValue = static_cast<int64_t>(std::trunc(std::clamp(d, -1.0e15, 1.0e15)));
  return true;
}

// Whether the certificate's extended key usage extension is marked critical.
bool ExtKeyUsageCritical(const TpdfCertificate& ACert) {
  try {
    TpdfDer exts;
    // In the signed part of an X.509 certificate the extensions sit under context tag 3.
    if (!ACert.TbsDer().FindContext(3, exts)) return false;
    for (const TpdfDer& ext : exts.Inner().Children()) {
      // The critical flag defaults to false, and DER leaves defaults out. An extension with two
      // children, the OID and the value, is therefore not critical; one with three carries the
      // flag in the middle.
      if (ext.Count() < 3 || ext.Child(0).AsOid() != kOidExtKeyUsage) continue;
      return ext.Child(1).AsBool();
    }
  } catch (const Exception&) {
  }
  return false;
}

// The start is measured against the present but the end against the time being judged. An embedded
// answer that ran until March still supports a signature made in February, even if it is validated
// years later.
bool AnswerCurrent(TDateTime AThisUpdate, TDateTime ANextUpdate, TDateTime ATime, TDateTime ANow) {
  if (AThisUpdate > IncMinute(ANow, kOcspClockSkewMinutes)) return false;
  return ANextUpdate == 0 || ANextUpdate >= ATime;
}

// A revocation later than ATime does not count: signed on 10 May and revoked on 12 May gives
// rvGood. Every status but csRevoked ends up as good, so callers must sort out csUnknown
// beforehand.
TpdfRevocationStatus FromOcsp(const TpdfOcspResult& AResult, TDateTime ATime) {
  return AResult.Status == csRevoked && AResult.RevocationTime <= ATime ? rvRevoked : rvGood;
}

// The part of AChain up to its trust anchor (appended when it only issued the last member),
// empty when no anchor is reached.
std::vector<const TpdfCertificate*> AnchoredChain(const std::vector<const TpdfCertificate*>& AChain,
                                                  const TpdfCertificateList* ATrusted) {
  // No list of anchors means that nothing is trusted.
  if (!ATrusted) return {};
  // The walk starts at the leaf and cuts the chain at the first member tied to an anchor, so
  // members above it play no part in the later chain check.
  for (size_t i = 0; i < AChain.size(); ++i) {
    for (const TpdfCertificate* t : *ATrusted) {
      // The same subject and key count as the anchor even when the certificate differs, as with a
      // renewed root.
      const bool same = AChain[i]->SameAs(t) ||
                        (AChain[i]->SubjectRaw() == t->SubjectRaw() && AChain[i]->SpkiRaw() == t->SpkiRaw());
      // The anchor may be absent from the chain. If a chain holds leaf and intermediate, and the
      // anchor is a root that issued the intermediate, the match comes at i = 1 and the result is
      // leaf, intermediate, root.
      if (!same && !AChain[i]->IsIssuedBy(*t)) continue;
      std::vector<const TpdfCertificate*> r(AChain.begin(), AChain.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      if (!same) r.push_back(t);
      return r;
    }
  }
  return {};
}

bool DocumentSigningUsage(const TpdfCertificate& ACert) {
  // Without the extension the certificate is not limited to certain purposes. With it, one of the
  // listed purposes is enough.
  if (ACert.ExtKeyUsage().empty()) return true;
  for (const char* oid : kDocumentSigningEkus)
    if (ACert.HasExtKeyUsage(oid)) return true;
  return false;
}

std::string ChainNote(const std::string& AProblem) { return "Die Zertifikatskette ist ungültig: " + AProblem; }

}  // namespace

// Tells just whether an anchor is reached. Validity, CA flags and usage are left to PdfCheckChain.
bool PdfIsTrusted(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted) {
  return !AnchoredChain(AChain, ATrusted).empty();
}

// Asks the sources in a fixed order: embedded OCSP, embedded CRLs, OCSP online, CRLs online. The
// first usable answer decides, and ASource names it. rvNotChecked means that no embedded answer
// decided and no callback was given; rvUnknown means that the online search was allowed but
// settled nothing. ASource is empty in both cases.
TpdfRevocationStatus PdfCheckRevocation(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer,
                                        const TValidationData& AData, const TpdfHttpFunc& AHttp, TDateTime ATimeUtc,
                                        std::string& ASource) {
  ASource.clear();
  // This extension tells that the certificate is not to be checked for revocation, so it counts as
  // good without any answer.
  if (ACert.OcspNoCheck()) {
    ASource = "ocsp-nocheck";
    return rvGood;
  }
  const TDateTime now = NowUTC();
  for (const TBytes& response : AData.Ocsps) {
    const TpdfOcspResult r = PdfCheckOcsp(response, ACert, AIssuer);
    // An answer for another certificate, an unknown status or a stale answer does not end the
    // search.
    if (!r.Valid || r.Status == csUnknown || !AnswerCurrent(r.ThisUpdate, r.NextUpdate, ATimeUtc, now)) continue;
    ASource = "OCSP (eingebettet)";
    return FromOcsp(r, ATimeUtc);
  }
  auto crlDecides = [&](const TBytes& ADer, bool ANeedCovers, TpdfRevocationStatus& AStatus) {
    try {
      const TpdfCrl crl(ADer);
      // Embedded lists may come from any issuer, so they must first be shown to cover this
      // certificate. A list fetched from the certificate's own address skips that test, but the
      // issuer's signature is required in both cases.
      if ((ANeedCovers && !crl.Covers(ACert)) || !crl.VerifiedBy(AIssuer)) return false;
      if (!AnswerCurrent(crl.ThisUpdate(), crl.NextUpdate(), ATimeUtc, now)) return false;
      TDateTime at = 0;
      // A serial that is not listed means good, and so does an entry dated after the judged time.
      AStatus = crl.IsRevoked(ACert.Serial(), at) && at <= ATimeUtc ? rvRevoked : rvGood;
      return true;
    } catch (const Exception&) {
      return false;  // unreadable: the next source may decide
    }
  };
  TpdfRevocationStatus status = rvUnknown;
  for (const TBytes& crl : AData.Crls)
    if (crlDecides(crl, true, status)) {
      ASource = "CRL (eingebettet)";
      return status;
    }
  // From here on each step needs the network.
  if (!AHttp) return rvNotChecked;
  size_t tried = 0;
  for (const std::string& url : ACert.OcspUrls()) {
    // The count rises before the test, so the eighth address is still asked and the ninth ends the
    // loop.
    if (++tried > kMaxRevocationUrls) break;
    const TBytes answer =
        FetchQuietly(AHttp, url, "application/ocsp-request", PdfOcspRequest(ACert, AIssuer), kMaxHttpAnswer);
    if (answer.empty()) continue;
    const TpdfOcspResult r = PdfCheckOcsp(answer, ACert, AIssuer);
    if (!r.Valid || r.Status == csUnknown || !AnswerCurrent(r.ThisUpdate, r.NextUpdate, ATimeUtc, now)) continue;
    ASource = "OCSP (online)";
    return FromOcsp(r, ATimeUtc);
  }
  // CRL addresses get a full count of their own, whatever the OCSP loop used up.
  tried = 0;
  for (const std::string& url : ACert.CrlUrls()) {
    // FetchQuietly would refuse other addresses as well, but skipping them here keeps, for
    // example, LDAP entries from using up the count.
    if (!PdfIsWebAddress(url)) continue;
    if (++tried > kMaxRevocationUrls) break;
    const TBytes answer = FetchQuietly(AHttp, url, "", {}, kMaxCrlAnswer);
    if (!answer.empty() && crlDecides(answer, false, status)) {
      ASource = "CRL (online)";
      return status;
    }
  }
  return rvUnknown;
}

// Reads the revocation data carried inside a CMS: context tag 0 holds CRLs, tag 1 OCSP responses,
// and other tags are ignored. Nothing is verified here. The items join the embedded sources that
// PdfCheckRevocation goes through.
void PdfReadRevocationArchival(const TBytes& AValue, TValidationData& AData) {
  if (AValue.empty()) return;
  try {
    const TpdfDer seq = TpdfDer::Parse(AValue);
    for (const TpdfDer& child : seq.Children()) {
      if (child.IsContext(0)) {
        for (const TpdfDer& crl : child.Inner().Children()) AData.AddCrl(crl.Raw());
      } else if (child.IsContext(1)) {
        for (const TpdfDer& ocsp : child.Inner().Children()) AData.AddOcsp(ocsp.Raw());
      }
    }
  } catch (const Exception&) {
    // what was read before the fault stays
  }
}

// Judges a token in two stages. First it must be valid: its imprint has to fit the signature value
// and its own signature has to hold. Then its service must be confirmed through an anchor. Each
// result has its own flag in AInfo, because a valid but unconfirmed token leaves the signature
// acceptable without fixing its time.
void PdfVerifySignatureTimestamp(const TBytes& AToken, const TBytes& ASignatureValue, TpdfSignatureInfo& AInfo,
                                 TpdfCertificateList& AList, const TpdfCertificateList* ATrusted) {
  // This is set before parsing, so an unreadable token still counts as a time stamp that failed,
  // and the verdict on the signature takes that into account.
  AInfo.HasTimestamp = true;
  AInfo.TimestampValid = false;
  AInfo.TimestampTrusted = false;
  // The pointer is used after the token has been destroyed, so it has to refer to a certificate
  // owned by AList. The token's certificates must therefore be in the list before FindSigner runs.
  const TpdfCertificate* signer = nullptr;
  try {
    TpdfCms token(AToken);
    for (const TpdfCertificate* c : token.Certificates()) AList.AddUnique(c->Clone());
    const TpdfTstInfo tst = token.TstInfo();
    AInfo.TimestampTime = tst.GenTime;
    AInfo.TimestampAuthority = tst.Tsa;
    signer = token.FindSigner(AList);
    // The imprint covers the signature value, not the document, so it proves that this signature
    // existed at that time. The token's content digest and signature then bind the imprint and the
    // time to the service.
    AInfo.TimestampValid = tst.Valid && tst.ImprintDigest == PdfHash(tst.ImprintHash, ASignatureValue) &&
                           token.DigestMatches(token.HashContent(token.EContent())) && signer &&
                           token.VerifySignature(signer);
  } catch (const Exception&) {
    AInfo.TimestampValid = false;
  }
  if (AInfo.TimestampAuthority.empty() && signer) AInfo.TimestampAuthority = signer->DisplayName();
  if (!AInfo.TimestampValid) {
    AInfo.Messages.push_back("Zeitstempel ungültig.");
    return;
  }
  // Only a time-stamping service that chains to an anchor may vouch for the time.
  std::string problem;
  // The signer cannot be null here, because a valid token requires one. RFC 3161 demands that the
  // time-stamping purpose be marked critical.
  if (!signer->HasExtKeyUsage(kOidTimeStampingEku) || !ExtKeyUsageCritical(*signer)) {
    problem = "kein Zeitstempeldienst";
  } else {
    // With no callback the chain is built from certificates already at hand. It is judged at the
    // token's own time, and PdfCheckChain writes any objection into problem, whose emptiness
    // decides the trust below.
    const std::vector<const TpdfCertificate*> chain = AnchoredChain(PdfCompleteChain(signer, AList, nullptr), ATrusted);
    if (chain.empty())
      problem = "nicht vertrauenswürdig";
    else
      PdfCheckChain(chain, AInfo.TimestampTime, kOidTimeStampingEku, problem);
  }
  AInfo.TimestampTrusted = problem.empty();
  if (!AInfo.TimestampTrusted)
    AInfo.Messages.push_back("Die Zeitstempelstelle ist nicht bestätigt (" + problem +
                             "); maßgeblich ist die angegebene Signaturzeit.");
}

// Returns one result per listed signature, in list order, including those refused early. The
// certificate list and the revocation data are shared and grow from signature to signature, so a
// chain may be completed with certificates that an earlier one brought. Each entry goes through
// byte range, CMS, digest, signer and trust, later changes and level, and the final verdict
// combines these results.
std::vector<TpdfSignatureInfo> PdfVerifySignatures(TpdfDocument* ADocument, const TpdfVerifyOptions& AOptions) {
  // Byte ranges count from the start of the loaded file, so the checks need these original bytes
  // and not a rewritten document.
  const std::span<const uint8_t> file = ADocument->OriginalData();
  const int64_t fileLen = static_cast<int64_t>(file.size());
  std::vector<TSigEntry> entries = PdfListSignedFields(ADocument);
  // Damage that reading met only lazily is found before a signature's content is confirmed:
  // every object is read once as reading it would (a bad one repairs the table), then the
  // signatures are listed again from the table the repair left.
  if (!entries.empty() && !ADocument->Repaired()) {
    try {
      ADocument->CheckObjects();
    } catch (const EpdfError&) {
    }
    if (ADocument->Repaired()) entries = PdfListSignedFields(ADocument);
  }
  std::vector<TpdfSignatureInfo> result;
  result.reserve(entries.size());
  TpdfCertificateList list;
  TValidationData data;
  if (AOptions.Extra)
    for (const TpdfCertificate* c : *AOptions.Extra) list.AddUnique(c->Clone());
  // Anchors join the search list so that chains can reach them. Being listed gives no trust; that
  // takes a match in AnchoredChain.
  if (AOptions.Trusted)
    for (const TpdfCertificate* c : *AOptions.Trusted) list.AddUnique(c->Clone());
  PdfReadDss(ADocument, list, data);
  // Taken before the loop, because data then grows by what the signatures carry themselves. The
  // long-term levels below count just what the security store holds.
  const bool hasDssRevocation = !data.Ocsps.empty() || !data.Crls.empty();
  const TpdfDict* docMdpSig = ADocument->DictDict(ADocument->DictDict(ADocument->Catalog(), "Perms"), "DocMDP");
  // A root /Count other than the pages the tree holds: readers that trust the count show other
  // pages than those that walk the tree.
  std::string treeFault;
  if (!entries.empty()) {
    TpdfDict* cat = ADocument->Catalog();
    TpdfDict* root = cat ? ADocument->ResolveDict(cat->Get("Pages")) : nullptr;
    // A missing or non-numeric Count becomes -1, which differs from any page count and is
    // therefore reported.
    const double count = root ? ADocument->ResolveNumber(root->Get("Count"), -1) : -1;
    if (root && count != ADocument->PageCount())
      treeFault = Format("Der Seitenbaum nennt /Count %s, hält aber %d Seiten: der signierte Inhalt liest sich nicht "
                         "in jedem Programm gleich.",
                         {FloatToStr(count), ADocument->PageCount()});
  }

  auto isDocTs = [&](const TpdfDict* ASig) {
    // Either mark is enough: the dictionary type or the subfilter for RFC 3161 tokens.
    return ASig->NameValue("Type", "") == "DocTimeStamp" ||
           ADocument->ResolveName(ASig->Get("SubFilter"), "") == "ETSI.RFC3161";
  };
  // Holds the end of the signed range for each entry, under the same index as entries. It is
  // filled in advance because the level of a signature depends on time stamps that come later in
  // the list. An unusable range stays 0 and never counts as later.
  std::vector<int64_t> revEnd(entries.size(), 0);
  for (size_t j = 0; j < entries.size(); ++j) {
    TpdfArray* br = ADocument->ResolveArray(entries[j].Sig->Get("ByteRange"));
    int64_t b2 = 0, b3 = 0;
    if (br && br->Count() == 4 && RangeNumber(ADocument, br->Items(2), b2) && RangeNumber(ADocument, br->Items(3), b3))
      revEnd[j] = b2 + b3;
  }

  for (size_t j = 0; j < entries.size(); ++j) {
    const TSigEntry& entry = entries[j];
    TpdfDict* sig = entry.Sig;
    TpdfSignatureInfo I;
    I.Validity = svUnknown;
    I.FieldName = entry.Field.FullName;
    auto text = [&](const char* AKey) {
      const auto* s = PdfCast<TpdfString>(ADocument->Resolve(sig->Get(AKey)));
      return s ? s->AsText() : std::string();
    };
    I.SignerName = text("Name");
    I.Reason = text("Reason");
    I.Location = text("Location");
    I.ContactInfo = text("ContactInfo");
    I.SubFilter = ADocument->ResolveName(sig->Get("SubFilter"), "");
    I.IsDocTimestamp = isDocTs(sig);
    TDateTime m = 0;
    // This is the time the signer claims. An unreadable date leaves the field unset, so that the
    // CMS signing time can fill it below.
    if (const std::string mText = text("M"); !mText.empty() && PdfParseDate(mText, m)) I.SigningTime = m;

    // Byte range, tied to this dictionary's own Contents string.
    auto invalid = [&](const std::string& AMessage) {
      I.Messages.push_back(AMessage);
      I.Validity = svInvalid;
      result.push_back(std::move(I));
    };
    TpdfArray* br = ADocument->ResolveArray(sig->Get("ByteRange"));
    int64_t b[4] = {0, 0, 0, 0};
    bool numbers = br && br->Count() == 4;
    // The loop stops at the first item that is not a usable number.
    for (int32_t k = 0; numbers && k < 4; ++k) numbers = RangeNumber(ADocument, br->Items(k), b[k]);
    if (!numbers) {
      invalid("ByteRange fehlt oder ist ungültig.");
      continue;
    }
    I.RevisionLength = b[2] + b[3];
    I.CoversWholeFile = I.RevisionLength == fileLen;
    const auto* contents = PdfCast<TpdfString>(sig->Get("Contents"));  // an indirect string is refused
    // With ByteRange 0 1000 9000 500 in a file of 9500 bytes the gap runs from 1000 to 9000. Its
    // 8000 bytes must be "<", 7998 digits and ">", which spell the 3999 bytes of Contents. The
    // range ends at 9500, so the whole file is covered. The bounds are tested first because
    // GapHoldsContents reads the file without checking them.
    I.ByteRangeOk = b[0] == 0 && b[1] >= 1 && b[2] > b[1] && b[3] >= 0 && b[2] + b[3] <= fileLen && b[1] < fileLen &&
                    contents && GapHoldsContents(file, b[1], b[2], contents->Bytes());
    if (!I.ByteRangeOk) {
      invalid("Der signierte Bereich ist ungültig (ByteRange).");
      continue;
    }
    const size_t b1 = static_cast<size_t>(b[1]), b2 = static_cast<size_t>(b[2]), b3 = static_cast<size_t>(b[3]);
    // The hash runs over both parts joined without the gap. In the example of 1000 and 500 bytes
    // this buffer holds 1500.
    TBytes signedBytes;
    signedBytes.reserve(b1 + b3);
    signedBytes.insert(signedBytes.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(b1));
    signedBytes.insert(signedBytes.end(), file.begin() + static_cast<std::ptrdiff_t>(b2),
                       file.begin() + static_cast<std::ptrdiff_t>(b2 + b3));

    // Certification.
    if (TpdfArray* refs = ADocument->ResolveArray(sig->Get("Reference")))
      for (int32_t k = 0; k < refs->Count(); ++k) {
        TpdfDict* ref = ADocument->ResolveDict(refs->Items(k));
        if (!ref || ADocument->ResolveName(ref->Get("TransformMethod"), "") != "DocMDP") continue;
        TpdfDict* params = ADocument->DictDict(ref, "TransformParams");
        // A missing P means level 2, the default in the PDF standard.
        const double p = params ? ADocument->ResolveNumber(params->Get("P"), 2) : 2;
        // The bound keeps the conversion to an integer defined; NaN, infinity or a huge number
        // falls back to 2.
        I.CertifyLevel = std::isfinite(p) && std::fabs(p) < 1e9 ? static_cast<int32_t>(p) : 2;
      }
    // The catalog names this signature as the certifying one although its references gave no
    // level, so the default applies.
    if (I.CertifyLevel == 0 && docMdpSig == sig) I.CertifyLevel = 2;

    std::unique_ptr<TpdfCms> cms;
    try {
      cms = std::make_unique<TpdfCms>(contents->Bytes());
    } catch (const Exception& e) {
      invalid("Signaturdaten nicht lesbar: " + e.Message());
      continue;
    }
    // The signer is searched in the list, so the signature's own certificates have to be added
    // first.
    for (const TpdfCertificate* c : cms->Certificates()) list.AddUnique(c->Clone());
    // The data joins the shared set, where it serves this signature and the ones after it.
    PdfReadRevocationArchival(cms->RevocationArchival(), data);
    const TpdfCertificate* signer = cms->FindSigner(list);
    I.HashAlgorithm = cms->DigestAlgorithm();

    try {
      if (I.IsDocTimestamp) {
        const TpdfTstInfo tst = cms->TstInfo();
        I.TimestampTime = tst.GenTime;
        I.HasTimestamp = true;
        // A document time stamp has no separate signature value: its imprint is the hash of the
        // signed bytes themselves. The CMS content is the time-stamp record, so the message digest
        // is tested over that record in the next statement.
        I.DigestValid = tst.Valid && tst.ImprintDigest == PdfHash(tst.ImprintHash, signedBytes);
        I.SignatureValid = cms->DigestMatches(cms->HashContent(cms->EContent())) && signer &&
                           cms->VerifySignature(signer);
        I.TimestampValid = I.SignatureValid && I.DigestValid;
        // The time attested by the service replaces whatever the dictionary claimed.
        I.SigningTime = tst.GenTime;
        I.TimestampAuthority = tst.Tsa;
      } else {
        if (I.SubFilter != "adbe.pkcs7.sha1") {
          I.DigestValid = cms->DigestMatches(cms->HashContent(signedBytes));
        } else {
          // In this older format the CMS contains the SHA-1 of the signed bytes as its content.
          // Two links must hold: the content equals that hash, and the CMS digest fits the
          // content.
          I.DigestValid = cms->EContent() == PdfHash(haSha1, signedBytes) &&
                          cms->DigestMatches(PdfHash(cms->DigestAlgorithm(), cms->EContent()));
        }
        I.SignatureValid = signer && cms->VerifySignature(signer);
        // The date in the dictionary goes first; the CMS time is used when that date is missing or
        // unreadable.
        if (I.SigningTime == 0 && cms->SigningTime() != 0) I.SigningTime = cms->SigningTime();
        if (!cms->TimestampTokens().empty())
          PdfVerifySignatureTimestamp(cms->TimestampTokens().front(), cms->SignatureValue(), I, list,
                                      AOptions.Trusted);
      }
    } catch (const Exception& e) {
      I.Messages.push_back("Signaturdaten nicht lesbar: " + e.Message());
    }
    // One reason is reported, the most direct first. A matching hash is not enough: the two cases
    // below withdraw the flag when programs may read different content from the same bytes.
    if (!I.DigestValid) {
      I.Messages.push_back("Das Dokument wurde im signierten Bereich verändert (Hashwert stimmt nicht).");
    } else if (ADocument->Repaired()) {
      // The signed bytes are whole, but damaged: other readers may read other content from them
      // than the repair scan did, so no content is confirmed.
      I.DigestValid = false;
      I.Messages.push_back("Die Datei ist beschädigt und nur durch Reparatur lesbar: der signierte Inhalt liest "
                           "sich nicht in jedem Programm gleich.");
    } else if (!treeFault.empty()) {
      I.DigestValid = false;
      I.Messages.push_back(treeFault);
    }
    if (!I.SignatureValid) I.Messages.push_back("Die Signatur ist mathematisch ungültig oder das Zertifikat fehlt.");

    if (signer) {
      I.Certificate = signer->Raw();
      I.Subject = signer->Subject();
      I.Issuer = signer->Issuer();
      I.KeyDescription = signer->PublicKey().Description();
      I.Qualified = signer->Qualified();
      I.CertNotBefore = signer->NotBefore();
      I.CertNotAfter = signer->NotAfter();
      if (I.SignerName.empty()) I.SignerName = signer->DisplayName();
      // A signature timestamp sets the time only when its authority is confirmed; a
      // document timestamp is judged at its own time.
      const bool useTs = I.HasTimestamp && I.TimestampValid && (I.IsDocTimestamp || I.TimestampTrusted);
      TDateTime t = useTs ? I.TimestampTime : I.SigningTime;
      // Written this way the test also catches NaN. Without any stated time the certificate is
      // judged at the present.
      if (!(t > 0)) t = NowUTC();
      I.CertificateValidAtSigning = signer->ValidAt(t);
      if (!I.CertificateValidAtSigning) I.Messages.push_back("Das Zertifikat war zum Signaturzeitpunkt nicht gültig.");
      // Either of the two bits will do, and a certificate without the extension is not restricted.
      if (!I.IsDocTimestamp && signer->HasKeyUsage() &&
          !(signer->KeyUsage() & (kKuDigitalSignature | kKuNonRepudiation)))
        I.Messages.push_back("Das Zertifikat ist nicht zum Signieren bestimmt (Schlüsselverwendung).");
      const std::vector<const TpdfCertificate*> chain = PdfCompleteChain(signer, list, AOptions.Http);
      for (const TpdfCertificate* c : chain) I.Chain.push_back(c->DisplayName());
      // Complete means that the chain ends in a self-issued certificate. That says nothing about
      // trust, which is decided separately.
      I.ChainComplete = !chain.empty() && chain.back()->IsSelfIssued();
      // This chain may be shorter than the one shown, cut at the anchor, or one longer when the
      // anchor was appended.
      const std::vector<const TpdfCertificate*> anchored = AnchoredChain(chain, AOptions.Trusted);
      I.Trusted = !anchored.empty();
      if (I.Trusted) {
        // Anchored is not enough: issuers must be CAs allowed to sign certificates, path
        // lengths must hold and the leaf must be meant for this purpose.
        std::string problem;
        // An empty purpose turns off the test in PdfCheckChain, which takes a single OID. For
        // document signatures several purposes are accepted, and DocumentSigningUsage tests those
        // below.
        const char* purpose = I.IsDocTimestamp ? kOidTimeStampingEku : "";
        if (!PdfCheckChain(anchored, t, purpose, problem)) {
          I.Trusted = false;
          I.Messages.push_back(ChainNote(problem));
        } else if (!I.IsDocTimestamp && !DocumentSigningUsage(*signer)) {
          I.Trusted = false;
          I.Messages.push_back(ChainNote("Zertifikat „" + signer->DisplayName() +
                                         "“ ist nicht für Dokumentsignaturen zugelassen."));
        }
      }
      if (!I.Trusted)
        I.Messages.push_back("Die Identität des Unterzeichners ist nicht bestätigt (Zertifikat nicht vertrauenswürdig).");
      // A revocation answer is tested against the issuer, so at least two members are needed.
      if (chain.size() >= 2) {
        I.Revocation = PdfCheckRevocation(*chain[0], *chain[1], data, AOptions.Http, t, I.RevocationSource);
        // Only the leaf may go online. The issuers are checked against data at hand, and just a
        // definite revocation changes the result; an open answer for them leaves the leaf's status
        // alone. The last member has no issuer in the chain and is left out.
        for (size_t k = 1; k + 1 < chain.size(); ++k) {
          std::string source;
          if (PdfCheckRevocation(*chain[k], *chain[k + 1], data, nullptr, t, source) == rvRevoked) {
            I.Revocation = rvRevoked;
            I.Messages.push_back("Ein Zertifikat der Kette ist gesperrt: " + chain[k]->DisplayName());
          }
        }
      } else if (chain.size() == 1 && chain[0]->IsSelfIssued()) {
        I.RevocationSource = "selbst signiert";
      }
      if (I.Revocation == rvRevoked) I.Messages.push_back("Das Zertifikat wurde vor dem Signaturzeitpunkt gesperrt.");
    } else {
      I.Messages.push_back("Das Zertifikat des Unterzeichners fehlt in der Signatur.");
    }

    // Later changes.
    if (I.CoversWholeFile) {
      I.ChangesAllowed = true;
    } else {
      // The signed revision is the start of the file up to the end of the byte range, which was
      // checked above to lie within it.
      I.Changes = PdfClassifyChanges(
          ADocument, TBytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(I.RevisionLength)));
      int32_t p = 0;
      if (docMdpSig) {
        p = I.CertifyLevel;
        // A signature without a level of its own takes that of the nearest earlier one that has
        // it. If entry 0 certifies with level 2 and entry 1 has 0, k starts at 1, drops to 0 and p
        // becomes 2. The result holds just earlier entries, since the current one is added last.
        for (size_t k = result.size(); p == 0 && k-- > 0;)
          if (result[k].CertifyLevel > 0) p = result[k].CertifyLevel;
      }
      I.ChangesAllowed = PdfChangesAllowed(I.Changes, p);
      // Further signatures and validation data pass without a note; other changes are mentioned
      // even when the level permits them.
      if (I.Changes & ~(PdfChangeBit(chSignature) | PdfChangeBit(chValidationData)))
        I.Messages.push_back("Das Dokument wurde nach dem Signieren geändert.");
      if (!I.ChangesAllowed) I.Messages.push_back("Die späteren Änderungen sind nicht erlaubt.");
    }

    // Level.
    if (I.IsDocTimestamp) {
      I.Level = "Dokument-Zeitstempel";
    } else if (I.SubFilter != "ETSI.CAdES.detached") {
      I.Level = I.SubFilter;
    } else {
      I.Level = "PAdES B-B";
      bool laterTs = false;
      // Strictly greater, so an entry does not count itself and the time stamp must cover more of
      // the file than this signature.
      for (size_t k = 0; k < entries.size(); ++k)
        if (revEnd[k] > I.RevisionLength && isDocTs(entries[k].Sig)) laterTs = true;
      if (laterTs || I.HasTimestamp) {
        I.Level = "PAdES B-T";
        // Validation data must have been added after this signature. With such data, a signature
        // that carries its own time stamp reaches B-LT; a later document time stamp raises it to
        // B-LTA.
        if (hasDssRevocation && (I.Changes & PdfChangeBit(chValidationData)))
          I.Level = laterTs ? "PAdES B-LTA" : "PAdES B-LT";
      }
    }

    // One failure here makes the signature invalid. A broken embedded time stamp counts as a
    // failure, while a merely unconfirmed one does not. Document time stamps are exempt from that
    // last test because their digest and signature flags already cover it.
    const bool sound = I.ByteRangeOk && I.DigestValid && I.SignatureValid && I.Revocation != rvRevoked &&
                       I.ChangesAllowed && (!I.HasTimestamp || I.TimestampValid || I.IsDocTimestamp);
    // Invalid is kept for proven faults. A sound signature without an anchor, or with a
    // certificate outside its validity, is unknown instead; so is one whose revocation status
    // stayed rvUnknown after an online search. rvNotChecked does not stand in the way of a valid
    // verdict.
    if (!sound)
      I.Validity = svInvalid;
    else if (I.Trusted && (I.CertificateValidAtSigning || I.IsDocTimestamp) &&
             (I.Revocation == rvNotChecked || I.Revocation == rvGood))
      I.Validity = svValid;
    else
      I.Validity = svUnknown;
    result.push_back(std::move(I));
  }
  return result;
}

std::string PdfReportDate(TDateTime AUtc) {
  if (AUtc == 0) return "–";
  // The offset is in seconds and a date counts days, so 7200 becomes 2/24 and 12:00 UTC prints as
  // 14:00. It is looked up for the date shown, so summer and winter dates each get their own
  // offset.
  const TDateTime local = AUtc + static_cast<double>(LocalOffsetAt(DateTimeToUnix(AUtc))) / 86400.0;
  return FormatDateTime("dd.mm.yyyy hh:nn:ss", local);
}

// Writes one block of text per signature from the stored results and judges nothing anew. Optional
// lines are left out when their value is empty.
std::string PdfSignatureReport(const std::vector<TpdfSignatureInfo>& AInfos) {
  if (AInfos.empty()) return "Das Dokument enthält keine Signaturen.";
  std::string r;
  auto line = [&r](const std::string& AText) { r += AText + "\n"; };
  for (const TpdfSignatureInfo& I : AInfos) {
    const char* verdict = I.Validity == svValid     ? "GÜLTIG"
                          : I.Validity == svInvalid ? "UNGÜLTIG"
                                                    : "UNBEKANNT (Identität nicht bestätigt)";
    line(std::string(I.IsDocTimestamp ? "Dokument-Zeitstempel „" : "Signatur „") + I.FieldName + "“: " + verdict);
    if (!I.SignerName.empty()) line("  Unterzeichner: " + I.SignerName);
    if (!I.Subject.empty()) line("  Zertifikat: " + I.Subject + " (" + I.KeyDescription + ")");
    if (!I.Issuer.empty()) line("  Aussteller: " + I.Issuer);
    // A chain of one would just repeat the certificate line.
    if (I.Chain.size() > 1) {
      std::string joined;
      for (size_t k = 0; k < I.Chain.size(); ++k) joined += (k ? " → " : "") + I.Chain[k];
      line("  Kette: " + joined);
    }
    if (I.Qualified) line("  Qualifiziertes Zertifikat (eIDAS)");
    line("  Signiert am: " + PdfReportDate(I.SigningTime));
    // For a document time stamp the signing time above is already the attested time, so this line
    // would repeat it.
    if (I.HasTimestamp && !I.IsDocTimestamp)
      line("  Zeitstempel: " + PdfReportDate(I.TimestampTime) + (I.TimestampValid ? " (gültig)" : " (UNGÜLTIG)") +
           (I.TimestampAuthority.empty() ? "" : ", " + I.TimestampAuthority));
    if (!I.Reason.empty()) line("  Grund: " + I.Reason);
    if (!I.Location.empty()) line("  Ort: " + I.Location);
    line("  Format: " + I.Level + (I.HashAlgorithm != haNone ? ", " + PdfHashName(I.HashAlgorithm) : ""));
    // Level 0 means no certification and prints no line.
    if (I.CertifyLevel == 1) line("  Zertifizierung: keine Änderungen erlaubt");
    else if (I.CertifyLevel == 2) line("  Zertifizierung: Formularfelder ausfüllen und signieren erlaubt");
    else if (I.CertifyLevel >= 3) line("  Zertifizierung: Ausfüllen, Signieren und Kommentieren erlaubt");
    line(std::string("  Dokumentinhalt unverändert: ") + (I.DigestValid ? "ja" : "NEIN"));
    line(std::string("  Signatur mathematisch gültig: ") + (I.SignatureValid ? "ja" : "NEIN"));
    line(std::string("  Vertrauenswürdig: ") + (I.Trusted ? "ja" : "nein"));
    const char* rev = I.Revocation == rvNotChecked ? "nicht geprüft"
                      : I.Revocation == rvGood     ? "nicht gesperrt"
                      : I.Revocation == rvRevoked  ? "GESPERRT"
                                                   : "unbekannt";
    line(std::string("  Sperrstatus: ") + rev + (I.RevocationSource.empty() ? "" : " (" + I.RevocationSource + ")"));
    if (!I.CoversWholeFile) {
      // The same mask as during validation, so this wording agrees with whether the note about
      // later changes was added.
      const bool onlyAdded = (I.Changes & ~(PdfChangeBit(chSignature) | PdfChangeBit(chValidationData))) == 0;
      line(std::string("  Spätere Änderungen: ") + (onlyAdded          ? "nur weitere Signaturen bzw. Validierungsdaten"
                                                    : I.ChangesAllowed ? "erlaubt"
                                                                       : "NICHT ERLAUBT"));
    }
    for (const std::string& m : I.Messages) line("  Hinweis: " + m);
    // Separates the blocks by an empty line; the one after the last block is trimmed again before
    // returning.
    r += "\n";
  }
  while (!r.empty() && (r.back() == '\n' || r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.pop_back();
  return r;
}
