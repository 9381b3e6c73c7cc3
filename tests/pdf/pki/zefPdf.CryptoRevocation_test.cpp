/*
 * Tests how evidence about revoked certificates is read and collected. CRLs and OCSP answers come
 * from openssl or are built by hand, and the results are compared with openssl's own reading. The
 * fetch tests then join the parts: PdfCompleteChain downloads missing issuers into a list, and
 * PdfFetchRevocation walks the chain, asks by OCSP first and takes the CRL when no usable answer
 * came. All network access goes through a callback, which the tests replace, record or leave null
 * for offline use.
 */
#include "pdf/pki/zefPdf.CryptoRevocation.h"

#include <gtest/gtest.h>

#include "pdf/pki/zefPdf.Signature.h"
#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/SignPki.h"

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::TSignPki;
using zef::test::WriteBytes;

// The test PKI is one shared object that records its requests, so the record is emptied here;
// otherwise a test would see the calls of the one before. The last line has no semicolon because
// the use supplies it.
#define SIGN_PKI()                  \
  ZEF_REQUIRE_TOOLS("openssl");     \
  TSignPki& pki = *TSignPki::Get(); \
  pki.Calls.clear()

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// A CRL written by hand: no version, no nextUpdate, no entries, signed with the root key.
TBytes MinimalCrl(TSignPki& pki, TDateTime AThisUpdate) {
  const auto root = pki.Cert("root");
  const TpdfPrivateKey key = pki.Key("root");
  // The same identifier is used twice, inside the signed part and again beside the signature, and
  // the two have to agree.
  const TBytes sigAlg = PdfSigAlgId(pkEc, haSha256);
  const TBytes tbs = DerSequence({sigAlg, root->SubjectRaw(), DerUtcTime(AThisUpdate)});
  // The signature covers the hash of the complete DER of the signed part, so any change to tbs has
  // to happen before this line.
  const TBytes sig = PdfSignWithKey(key, haSha256, PdfHash(haSha256, tbs));
  return DerSequence({tbs, sigAlg, DerBitString(sig)});
}

TEST(CryptoRevocationCrl, OpensslListsReadAsOpensslReadsThem) {
  SIGN_PKI();
  const auto inter = pki.Cert("inter");
  const auto root = pki.Cert("root");
  const auto signer = pki.Cert("signer");
  const auto revoked = pki.Cert("revoked");

  // Version 2 with a revoked entry, a CRL number and an authority key identifier.
  TBytes der = pki.Crl("inter");
  der.insert(der.end(), {0, 0, 0});  // trailing bytes are dropped
  const TpdfCrl crl(der);
  EXPECT_EQ(crl.Raw().size(), der.size() - 3);
  const std::string text = Openssl({"crl", "-in", pki.File("inter.crl"), "-inform", "DER", "-noout", "-text"});
  EXPECT_TRUE(Contains(text, "Version 2")) << text;
  EXPECT_EQ(crl.Issuer(), inter->Subject());
  EXPECT_TRUE(crl.VerifiedBy(*inter));
  // The list was issued by inter. That is why it covers signer, which inter issued, but not inter
  // itself, which root issued.
  EXPECT_FALSE(crl.VerifiedBy(*root));
  EXPECT_TRUE(crl.Covers(*signer));
  EXPECT_FALSE(crl.Covers(*inter));
  EXPECT_EQ(crl.AuthorityKeyId(), inter->SubjectKeyId());
  // TDateTime counts in days, so the list runs for a week. The tolerance of 0.1 used for times
  // near now is 2.4 hours.
  EXPECT_NEAR(crl.NextUpdate() - crl.ThisUpdate(), 7.0, 1e-6);
  EXPECT_NEAR(crl.ThisUpdate(), NowUTC(), 0.1);
  // Starts with a value that neither outcome leaves behind, so it shows that IsRevoked writes the
  // time in both cases: the date for a listed serial, 0 for one not listed.
  TDateTime at = -1;
  EXPECT_TRUE(crl.IsRevoked(revoked->Serial(), at));
  EXPECT_NEAR(at, NowUTC(), 0.1);
  EXPECT_FALSE(crl.IsRevoked(signer->Serial(), at));
  EXPECT_EQ(at, 0);
  // The serial as a number: a leading zero byte does not matter.
  EXPECT_TRUE(crl.IsRevoked(TpdfBig::FromBytes(TBytes{0x00, 0x20, 0x02}), at));

  // Version 1 (no CRL number, no extensions): the issuer sits one place earlier.
  const TpdfCrl v1(pki.Crl("root"));
  EXPECT_FALSE(Contains(Openssl({"crl", "-in", pki.File("root.crl"), "-inform", "DER", "-noout", "-text"}),
                        "Version 2"));
  EXPECT_EQ(v1.Issuer(), root->Subject());
  EXPECT_TRUE(v1.VerifiedBy(*root));
  EXPECT_TRUE(v1.Revoked().empty());
  EXPECT_TRUE(v1.AuthorityKeyId().empty());

  const TpdfCrl bare(MinimalCrl(pki, NowUTC()));
  // 0 stands for a list that names no next update; a caller must not take it for a date in the
  // past.
  EXPECT_EQ(bare.NextUpdate(), 0);
  EXPECT_FALSE(bare.IsRevoked(signer->Serial(), at));
  EXPECT_TRUE(bare.VerifiedBy(*root));

  // The header announces 3 bytes and only 2 follow. The constructor raises, so no half-read list
  // can exist.
  EXPECT_THROW(TpdfCrl(TBytes{0x30, 0x03, 0x02, 0x01}), EpdfAsn1);
}

TEST(CryptoRevocationOcsp, RequestIsTheFixedUnsignedForm) {
  SIGN_PKI();
  const auto signer = pki.Cert("signer");
  const auto inter = pki.Cert("inter");
  const TBytes req = PdfOcspRequest(*signer, *inter);
  const std::string hex = Hex(req);
  // Five nested SEQUENCEs, then the SHA-1 AlgorithmIdentifier and the 20-byte name hash.
  ASSERT_GT(req.size(), 20u);
  const TpdfDer outer = TpdfDer::Parse(req);
  // Steps down from the request through its signed part, the list of requests and the single
  // request to the certificate identifier.
  const TpdfDer certId = outer.Child(0).Child(0).Child(0).Child(0);
  // One child at each of the two levels means that there is no signature, no requestor name and no
  // extension.
  EXPECT_EQ(outer.Count(), 1);
  EXPECT_EQ(outer.Child(0).Count(), 1);
  EXPECT_TRUE(PdfSameBytes(certId.Raw(), PdfOcspCertId(*signer, *inter, haSha1)));
  // 0414 announces an OCTET STRING of 20 bytes. The first holds the hash of the issuer's name in
  // its raw encoding, the second starts the hash of its key.
  EXPECT_TRUE(Contains(hex, "300906052B0E03021A05000414" + Hex(PdfHash(haSha1, inter->SubjectRaw())) + "0414"));
  // The last 4 bytes are an INTEGER of two bytes with the serial 0x2001. As they end the request,
  // nothing can follow the serial number.
  EXPECT_EQ(hex.substr(hex.size() - 8), "02022001");
  EXPECT_TRUE(PdfOcspMatches(certId, *signer, *inter));

  WriteBytes(pki.File("our.req"), req);
  const std::string text = Openssl({"ocsp", "-reqin", pki.File("our.req"), "-req_text"});
  EXPECT_TRUE(Contains(text, "Serial Number: 2001")) << text;
  EXPECT_FALSE(Contains(text, "Nonce")) << text;
  EXPECT_FALSE(Contains(text, "Request Extensions")) << text;
}

TEST(CryptoRevocationOcsp, ResponsesFromOpensslByIssuerAndResponders) {
  SIGN_PKI();
  const auto signer = pki.Cert("signer");
  const auto revoked = pki.Cert("revoked");
  const auto inter = pki.Cert("inter");
  const TBytes reqSigner = PdfOcspRequest(*signer, *inter);
  const TBytes reqRevoked = PdfOcspRequest(*revoked, *inter);

  struct TCase {
    const char* Name;
    TBytes Response;
    const TpdfCertificate* Cert;
    bool Valid;
    TpdfCertStatus Status;
  };
  // Valid and Status answer different questions, and a caller needs both. The responder without
  // OCSP usage gives Valid false although its answer reads csGood, and the answer about another
  // certificate is Valid but csUnknown for the one asked about.
  const TCase cases[] = {
      {"delegated responder", pki.Ocsp(reqSigner, "inter", "ocsp"), signer.get(), true, csGood},
      {"issuer itself", pki.Ocsp(reqSigner, "inter", "inter"), signer.get(), true, csGood},
      {"revoked", pki.Ocsp(reqRevoked, "inter", "ocsp"), revoked.get(), true, csRevoked},
      {"responder without OCSP usage", pki.Ocsp(reqSigner, "inter", "ocspbad"), signer.get(), false, csGood},
      {"answer about another certificate", pki.Ocsp(reqRevoked, "inter", "ocsp"), signer.get(), true, csUnknown},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TpdfOcspResult r = PdfCheckOcsp(c.Response, *c.Cert, *inter);
    EXPECT_EQ(r.Valid, c.Valid) << r.Message;
    EXPECT_EQ(r.Status, c.Status);
    if (!c.Valid) {
      EXPECT_EQ(r.Message, "Signatur der OCSP-Antwort ungültig oder Dienst nicht beauftragt.");
    }
    // These times belong to the entry for the certificate, so they are not checked when the answer
    // has none for it. ProducedAt belongs to the answer as a whole and is checked for every row.
    if (c.Status != csUnknown) {
      EXPECT_NEAR(r.ThisUpdate, NowUTC(), 0.1);
      EXPECT_NEAR(r.NextUpdate - r.ThisUpdate, 1.0, 0.01);
    }
    EXPECT_NEAR(r.ProducedAt, NowUTC(), 0.1);
    // The BasicOCSPResponse alone reads the same.
    const TpdfOcspResult b = PdfCheckOcsp(PdfOcspBasicResponse(c.Response), *c.Cert, *inter);
    EXPECT_EQ(b.Valid, r.Valid);
    EXPECT_EQ(b.Status, r.Status);
    EXPECT_EQ(b.ThisUpdate, r.ThisUpdate);
  }

  // openssl reads the revoked answer as we do.
  WriteBytes(pki.File("rev.resp"), cases[2].Response);
  const std::string text = Openssl({"ocsp", "-respin", pki.File("rev.resp"), "-resp_text", "-noverify"});
  EXPECT_TRUE(Contains(text, "Cert Status: revoked")) << text;
  EXPECT_TRUE(Contains(text, "Revocation Reason: keyCompromise")) << text;
  const TpdfOcspResult rev = PdfCheckOcsp(cases[2].Response, *revoked, *inter);
  // 1 is the code for the keyCompromise that openssl printed above.
  EXPECT_EQ(rev.RevocationReason, 1);
  EXPECT_NEAR(rev.RevocationTime, NowUTC(), 0.1);
  EXPECT_EQ(rev.Responder, pki.Cert("ocsp")->Subject());

  // The last argument leaves out the next update. The answer stays valid, and the missing time is
  // reported as 0.
  const TpdfOcspResult noNext = PdfCheckOcsp(pki.Ocsp(reqSigner, "inter", "ocsp", false), *signer, *inter);
  EXPECT_TRUE(noNext.Valid);
  EXPECT_EQ(noNext.NextUpdate, 0);

  // Refusals and garbage never raise.
  const TpdfOcspResult unauthorized = PdfCheckOcsp({0x30, 0x03, 0x0A, 0x01, 0x06}, *signer, *inter);
  // The five bytes are a SEQUENCE with the status 6 and nothing else. The reason stays at -1,
  // which keeps "no reason known" apart from the real code 0.
  EXPECT_FALSE(unauthorized.Valid);
  EXPECT_EQ(unauthorized.Message, "OCSP-Dienst meldet Fehler 6.");
  EXPECT_EQ(unauthorized.RevocationReason, -1);
  const TpdfOcspResult garbage = PdfCheckOcsp({0x01, 0x02, 0x03}, *signer, *inter);
  EXPECT_FALSE(garbage.Valid);
  EXPECT_FALSE(garbage.Message.empty());
  // Status 0 means success, so reading goes on to the response type, and 1.2.3 is one the code
  // does not know.
  TBytes otherType = DerSequence({DerTlv(0x0A, {0}), DerExplicit(0, DerSequence({DerOid("1.2.3"), DerOctetString({1})}))});
  EXPECT_EQ(PdfCheckOcsp(otherType, *signer, *inter).Message, "OCSP: unbekannter Antworttyp.");
}

TEST(CryptoRevocationFetch, ChainsAndRevocationThroughTheCallback) {
  SIGN_PKI();
  auto signer = pki.Cert("signer");
  TpdfCertificateList list;
  // The list takes over the certificate, so signer is empty from here on and leaf is the pointer
  // to use.
  const TpdfCertificate* leaf = list.AddUnique(std::move(signer));
  const auto chain = PdfCompleteChain(leaf, list, pki.Http());
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1]->Subject(), pki.Cert("inter")->Subject());
  EXPECT_EQ(chain[2]->Subject(), pki.Cert("root")->Subject());
  EXPECT_EQ(list.Count(), 3);  // the downloads stay in the list

  TValidationData data;
  PdfFetchRevocation(chain, pki.Http(), data);
  // All three certificates are kept, but only two answers: the root ends the chain and has no
  // issuer to ask.
  EXPECT_EQ(data.Certs.Count(), 3);
  EXPECT_EQ(data.Ocsps.size(), 2u);  // leaf by the delegated responder, intermediate by the root
  EXPECT_TRUE(data.Crls.empty());
  // Adding the same answer again changes nothing, so the data can be filled from several sources
  // without duplicates.
  data.AddOcsp(data.Ocsps[0]);
  EXPECT_EQ(data.Ocsps.size(), 2u);

  // Stale or premature answers are not evidence: the CRL is fetched instead.
  for (const double shift : {3.0, -1.0}) {
    SCOPED_TRACE(shift);
    TValidationData later;
    // The OCSP answers run for one day and the list for seven. At 3.0 the answer is out of date
    // while the list still holds; at -1.0 the answer lies in the future. Two certificates are
    // passed, so one list is expected.
    PdfFetchRevocation({chain[0], chain[1]}, pki.Http(), later, NowUTC() + shift);
    EXPECT_TRUE(later.Ocsps.empty());
    ASSERT_EQ(later.Crls.size(), 1u);
    EXPECT_TRUE(TpdfCrl(later.Crls[0]).VerifiedBy(*chain[1]));
  }

  // Offline: only the certificates; a self-signed root alone is its own chain.
  TValidationData offline;
  // A null callback is allowed and means offline: no error is raised and the certificates are
  // still collected.
  PdfFetchRevocation(chain, nullptr, offline);
  EXPECT_EQ(offline.Certs.Count(), 3);
  EXPECT_TRUE(offline.Ocsps.empty() && offline.Crls.empty());
  TpdfCertificateList empty;
  auto root = pki.Cert("root");
  EXPECT_EQ(PdfCompleteChain(root.get(), empty, pki.Http()).size(), 1u);
  auto lone = pki.Cert("signer");
  // A chain that cannot be completed is returned as far as it goes, here the certificate alone, so
  // a caller must check whether it ends in a root.
  EXPECT_EQ(PdfCompleteChain(lone.get(), empty, nullptr).size(), 1u);
}

TEST(CryptoRevocationFetch, BadSourcesAreSkipped) {
  SIGN_PKI();
  const auto inter = pki.Cert("inter");
  const TpdfPrivateKey interKey = pki.Key("inter");
  const TpdfPrivateKey leafKey = pki.Key("ocspbad");
  // Issues a certificate with the given addresses, signed by inter. leafKey only lends its public
  // half.
  auto make = [&](const std::string& AOcsp, const std::string& ACa, const std::string& ACrl) {
    TpdfCertRequest req = TpdfCertRequest::Create("Addresses");
    req.OcspUrl = AOcsp;
    req.CaIssuerUrl = ACa;
    req.CrlUrl = ACrl;
    return PdfCreateCertificate(req, leafKey.Pub, inter.get(), interKey);
  };
  // Other schemes would read local files or talk to other services: never asked for.
  for (const std::string scheme : {"file:///etc/passwd", "ftp://pki.test/x", "ldap://pki.test/cn=x", "httpx://a"}) {
    SCOPED_TRACE(scheme);
    // Emptied for each scheme, so that a recorded call can be blamed on the scheme in the trace.
    pki.Calls.clear();
    auto cert = make(scheme, scheme, scheme);
    TpdfCertificateList list;
    EXPECT_EQ(PdfCompleteChain(cert.get(), list, pki.Http()).size(), 1u);
    TValidationData data;
    PdfFetchRevocation({cert.get(), inter.get()}, pki.Http(), data);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(pki.Calls.empty()) << pki.Calls.front();
    EXPECT_TRUE(data.Ocsps.empty() && data.Crls.empty());
  }

  // An empty CRL, a PEM CRL, an oversized answer and a failing callback are not kept.
  auto cert = make("http://ocsp.test/none", "", "http://crl.test/empty");
  // The last answer is one byte over the limit, the smallest size that has to be refused.
  for (const std::string& answer : {std::string(), std::string("-----BEGIN X509 CRL-----"),
                                   std::string(kMaxCrlAnswer + 1, '\x30')}) {
    TValidationData data;
    PdfFetchRevocation({cert.get(), inter.get()}, [&](const std::string& AUrl, const std::string&, const TBytes&) {
      // The exception must not end the fetch: the CRL address still has to be tried, and its
      // answer is judged by its content.
      if (AUrl.find("ocsp") != std::string::npos) throw Exception("offline");
      return TBytes(answer.begin(), answer.end());
    }, data);
    EXPECT_TRUE(data.Crls.empty());
    EXPECT_TRUE(data.Ocsps.empty());
  }
}

}  // namespace
