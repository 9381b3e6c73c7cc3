// Validation data: chains completed through caIssuers, OCSP responses and CRLs fetched for
// them, the document security store written and read, and long-term validation data
// added to signed documents.
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoRevocation.h"
#include "pdf/pki/zefPdf.Signature.Detail.h"
#include "pdf/pki/zefPdf.Signature.h"

using zef::pdf::detail::FetchQuietly;

namespace {

// This bound also ends the walk when certificates issue each other in a circle.
constexpr size_t kMaxChain = 12;

// AIndex maps a hash of the bytes to a position in AList. Equal hashes do not prove equal data, so
// each candidate is compared byte for byte before the new data is dropped.
void AddUniqueBytes(std::vector<TBytes>& AList, std::unordered_multimap<size_t, size_t>& AIndex,
                    const TBytes& AData) {
  const size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
  const auto [first, last] = AIndex.equal_range(hash);
  // The range test skips a position that no longer exists, in case the list was shortened
  // elsewhere.
  for (auto it = first; it != last; ++it)
    if (it->second < AList.size() && PdfSameBytes(AList[it->second], AData)) return;
  // The index entry comes before the push, while the list size is still the position the new item
  // will get.
  AIndex.emplace(hash, AList.size());
  AList.push_back(AData);
}

// Answers whose times lie outside "now" are not evidence for anything: a thisUpdate ahead
// of the clock (beyond a small skew) or a nextUpdate already passed.
bool OcspCurrent(const TpdfOcspResult& AResult, TDateTime ANow) {
  // NextUpdate 0 means that the answer names no end, so it does not expire here. Both bounds are
  // measured against the present, because these answers are fetched to be stored now; validation
  // later measures the end against the signing time instead.
  if (AResult.ThisUpdate > IncMinute(ANow, kOcspClockSkewMinutes)) return false;
  return AResult.NextUpdate == 0 || AResult.NextUpdate >= ANow;
}

// The certificates of a CMS go into AList; the chain of its signer is completed and its
// revocation data fetched.
void CollectForCms(TpdfCms& ACms, TpdfCertificateList& AList, const TpdfHttpFunc& AHttp, TValidationData& AData) {
  // The list takes clones because the CMS keeps its own certificates and may be destroyed before
  // the list.
  for (const TpdfCertificate* c : ACms.Certificates()) AList.AddUnique(c->Clone());
  if (const TpdfCertificate* signer = ACms.FindSigner(AList))
    PdfFetchRevocation(PdfCompleteChain(signer, AList, AHttp), AHttp, AData);
}

TpdfArray* DssArray(TpdfDocument* ADocument, TpdfDict* ADss, const char* AKey) {
  // An array already in the store is extended, so what earlier revisions recorded stays listed.
  if (TpdfArray* a = ADocument->DictArray(ADss, AKey)) return a;
  return ADss->Put(AKey, std::make_unique<TpdfArray>());
}

}  // namespace

// The index lives beside the list, so duplicates are caught across calls: two signatures that
// bring the same response store it once.
void TValidationData::AddOcsp(const TBytes& AData) { AddUniqueBytes(Ocsps, FOcspIndex, AData); }
void TValidationData::AddCrl(const TBytes& AData) { AddUniqueBytes(Crls, FCrlIndex, AData); }

// The chain starts with ACert and takes one issuer per step from AList, which grows by what is
// downloaded. The issuers in the result point into AList, so the list must outlive the chain.
// Without AHttp the walk uses just the listed certificates. The result holds at least ACert, even
// when no issuer is found.
std::vector<const TpdfCertificate*> PdfCompleteChain(const TpdfCertificate* ACert, TpdfCertificateList& AList,
                                                     const TpdfHttpFunc& AHttp) {
  std::vector<const TpdfCertificate*> chain{ACert};
  const TpdfCertificate* current = ACert;
  while (chain.size() < kMaxChain) {
    const TpdfCertificate* issuer = AList.FindIssuerOf(*current);
    if (!issuer && AHttp) {
      for (const std::string& url : current->CaIssuerUrls()) {
        const TBytes answer = FetchQuietly(AHttp, url, "", {}, kMaxHttpAnswer);
        if (answer.empty()) continue;
        try {
          // The whole answer is parsed before the first certificate is added, so an answer that
          // fails leaves the list as it was. Certificates that do not help this step stay listed
          // and may serve a later one.
          for (auto& c : PdfCertificatesFromBytes(answer)) AList.AddUnique(std::move(c));
        } catch (const Exception&) {
          continue;  // not certificates: the next address may serve
        }
        // A download counts only when the search now finds an issuer, which includes the signature
        // test; otherwise the next address is tried.
        issuer = AList.FindIssuerOf(*current);
        if (issuer) break;
      }
    }
    // FindIssuerOf returns a self-signed certificate as its own issuer, which marks the top. For
    // leaf, intermediate and root the third search returns the root again, and the chain ends with
    // three members.
    if (!issuer || issuer->SameAs(current)) break;
    chain.push_back(issuer);
    current = issuer;
  }
  return chain;
}

// Each certificate is checked against the next one in the chain as its issuer. OCSP goes first,
// and CRLs are asked when no OCSP answer was usable. ANowUtc 0 takes the system clock.
void PdfFetchRevocation(const std::vector<const TpdfCertificate*>& AChain, const TpdfHttpFunc& AHttp,
                        TValidationData& AData, TDateTime ANowUtc) {
  const TDateTime now = ANowUtc == 0 ? NowUTC() : ANowUtc;
  for (size_t k = 0; k < AChain.size(); ++k) {
    const TpdfCertificate& cert = *AChain[k];
    // This comes before the break, so the last certificate is stored too, although it has no
    // issuer here to check it against.
    AData.Certs.AddUnique(cert.Clone());
    if (k + 1 == AChain.size()) break;
    const TpdfCertificate& issuer = *AChain[k + 1];
    if (cert.OcspNoCheck() || !AHttp) continue;

    bool done = false;
    TBytes request;
    for (const std::string& url : cert.OcspUrls()) {
      if (!PdfIsWebAddress(url)) continue;
      // The request depends on the certificate and issuer, not on the address, so it is built
      // once, and not at all when there is no web address.
      if (request.empty()) request = PdfOcspRequest(cert, issuer);
      const TBytes response = FetchQuietly(AHttp, url, "application/ocsp-request", request, kMaxHttpAnswer);
      if (response.empty()) continue;
      const TpdfOcspResult r = PdfCheckOcsp(response, cert, issuer);
      // A "revoked" answer is kept as well, since it is evidence too. An unknown status proves
      // nothing, so the next address is asked.
      if (r.Valid && r.Status != csUnknown && OcspCurrent(r, now)) {
        AData.AddOcsp(response);
        done = true;
        break;
      }
    }
    if (done) continue;
    for (const std::string& url : cert.CrlUrls()) {
      const TBytes answer = FetchQuietly(AHttp, url, "", {}, kMaxCrlAnswer);
      // 0x30 is the DER tag of a SEQUENCE, so an HTML error page or PEM text is passed over. The
      // signature of the list is tested during validation, not here.
      if (!answer.empty() && answer[0] == 0x30) {
        AData.AddCrl(answer);
        break;
      }
    }
  }
}

// ---- Document security store ----

std::string PdfVriKey(const TBytes& ACms) {
  // The key is the SHA-1 of the parsed DER element. Its 20 bytes give a name of 40 hexadecimal
  // digits.
  return zef::pdf::detail::HexUpper(PdfHash(haSha1, TpdfDer::Parse(ACms).Raw()));
}

// Adds AData to the store, creating the store when the catalog has none. Each key in AKeys gets an
// entry that refers to all of AData, not just to the part that belongs to that signature. A
// document without a catalog raises EpdfError.
void PdfWriteDss(TpdfDocument* ADocument, const TValidationData& AData, const std::vector<std::string>& AKeys) {
  TpdfDict* cat = ADocument->Catalog();
  if (!cat) throw EpdfError("Das Dokument hat keinen Katalog.");
  TpdfDict* dss = ADocument->DictDict(cat, "DSS");
  if (!dss) {
    auto d = std::make_unique<TpdfDict>();
    d->PutName("Type", "DSS");
    // The plain pointer is taken before the ownership moves to the document, because the arrays
    // are added to the dictionary afterwards.
    dss = d.get();
    cat->PutRef("DSS", ADocument->AddObject(std::move(d)), 0);
  }
  TpdfArray* certs = DssArray(ADocument, dss, "Certs");
  TpdfArray* ocsps = DssArray(ADocument, dss, "OCSPs");
  TpdfArray* crls = DssArray(ADocument, dss, "CRLs");
  TpdfArray vriCerts, vriOcsps, vriCrls;
  auto store = [&](const TBytes& ADer, TpdfArray* AList, TpdfArray& AVri) {
    // The bytes are stored once as a stream; the store's array and the entries under VRI both
    // refer to that one object by number.
    const int32_t num = ADocument->AddObject(std::make_unique<TpdfStream>(nullptr, ADer));
    AList->Add(std::make_unique<TpdfRef>(num, 0));
    AVri.Add(std::make_unique<TpdfRef>(num, 0));
  };
  for (const TpdfCertificate* c : AData.Certs) store(c->Raw(), certs, vriCerts);
  for (const TBytes& o : AData.Ocsps) store(o, ocsps, vriOcsps);
  for (const TBytes& c : AData.Crls) store(c, crls, vriCrls);
  if (AKeys.empty()) return;
  TpdfDict* vri = ADocument->DictDict(dss, "VRI");
  if (!vri) vri = dss->Put("VRI", std::make_unique<TpdfDict>());
  for (const std::string& key : AKeys) {
    auto entry = std::make_unique<TpdfDict>();
    // The names here are singular, unlike Certs, OCSPs and CRLs in the store itself. The arrays
    // are cloned because every entry owns its own copy.
    entry->Put("Cert", vriCerts.Clone());
    if (vriOcsps.Count() > 0) entry->Put("OCSP", vriOcsps.Clone());
    if (vriCrls.Count() > 0) entry->Put("CRL", vriCrls.Clone());
    vri->Put(key, std::move(entry));
  }
}

// Certificates go to AList, where chains are built, and not to AData.Certs. OCSP responses and
// CRLs are collected unchecked; PdfCheckRevocation judges them when they are used.
void PdfReadDss(TpdfDocument* ADocument, TpdfCertificateList& AList, TValidationData& AData) {
  TpdfDict* dss = ADocument->DictDict(ADocument->Catalog(), "DSS");
  if (!dss) return;
  auto each = [&](const char* AKey, const std::function<void(const TBytes&)>& AUse) {
    TpdfArray* a = ADocument->DictArray(dss, AKey);
    if (!a) return;
    for (int32_t i = 0; i < a->Count(); ++i)
      if (TpdfStream* s = ADocument->ResolveStream(a->Items(i))) AUse(ADocument->StreamData(s));
  };
  // Inside this lambda AData is the bytes of one stream and hides the outer parameter of the same
  // name.
  each("Certs", [&](const TBytes& AData) {
    try {
      AList.AddUnique(std::make_unique<TpdfCertificate>(AData));
    } catch (const Exception&) {
      // an unreadable certificate stream: the others still count
    }
  });
  each("OCSPs", [&](const TBytes& ABytes) { AData.AddOcsp(ABytes); });
  each("CRLs", [&](const TBytes& ABytes) { AData.AddCrl(ABytes); });
}

TBytes PdfAddLtv(TpdfDocument* ADocument, const TpdfHttpFunc& AHttp, const TpdfCertificateList* AExtra) {
  // Until Commit, leaving this function by an exception restores the document. The -1 says that no
  // page's annotations change.
  zef::pdf::detail::TDocumentRollback rollback(*ADocument, -1);
  TpdfCertificateList list;
  TValidationData data;
  if (AExtra)
    for (const TpdfCertificate* c : *AExtra) list.AddUnique(c->Clone());
  std::vector<std::string> keys;
  for (const TSigEntry& entry : PdfListSignedFields(ADocument)) {
    auto* contents = PdfCast<TpdfString>(ADocument->Resolve(entry.Sig->Get("Contents")));
    if (!contents) continue;
    std::unique_ptr<TpdfCms> cms;
    try {
      cms = std::make_unique<TpdfCms>(contents->Bytes());
    } catch (const Exception&) {
      continue;  // no readable CMS: nothing to validate for this entry
    }
    // The key is noted before the chain is built, so a signature whose signer is not found still
    // gets an entry.
    keys.push_back(PdfVriKey(cms->Raw()));
    CollectForCms(*cms, list, AHttp, data);
    // Time-stamp services have chains of their own, which need revocation data just like the
    // signer's.
    for (const TBytes& token : cms->TimestampTokens()) {
      std::unique_ptr<TpdfCms> tsa;
      try {
        tsa = std::make_unique<TpdfCms>(token);
      } catch (const Exception&) {
        continue;  // a broken token is one bad source among others
      }
      CollectForCms(*tsa, list, AHttp, data);
    }
  }
  PdfWriteDss(ADocument, data, keys);
  TBytes result = PdfSaveRevision(ADocument);
  // Saving can raise too, so the changes become final only after the revision has been written.
  rollback.Commit();
  return result;
}

namespace zef::pdf::detail {

TBytes AppendLtvForSignature(TBytes AFile, const TpdfSigner& ASigner, const TBytes& ACms, const TBytes& AToken,
                             const TpdfHttpFunc& AHttp) {
  auto doc = TpdfDocument::LoadFromBytes(std::move(AFile));
  TValidationData data;
  TpdfCertificateList list;
  // AddUnique returns the listed certificate, which lives as long as the list; the chain built
  // below needs that.
  const TpdfCertificate* signer = list.AddUnique(ASigner.Certificate->Clone());
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c) list.AddUnique(c->Clone());
  PdfFetchRevocation(PdfCompleteChain(signer, list, AHttp), AHttp, data);
  TpdfCms token(AToken);
  for (const TpdfCertificate* c : token.Certificates()) list.AddUnique(c->Clone());
  if (const TpdfCertificate* tsa = token.SignerCertificate()) {
    // The chain is walked from the list's copy, not from the certificate held by the token.
    const TpdfCertificate* own = list.AddUnique(tsa->Clone());
    PdfFetchRevocation(PdfCompleteChain(own, list, AHttp), AHttp, data);
  }
  // Signer and time-stamp service share one entry, filed under the key of the signature's CMS.
  PdfWriteDss(doc.get(), data, {PdfVriKey(ACms)});
  return PdfSaveRevision(doc.get());
}

}  // namespace zef::pdf::detail
