/*
 * Signs a small document with certificates of a test PKI and checks what the library later says
 * about it: what a newer revision changed, whether that was allowed, and the verdict, chain, time
 * and revocation status of each signature. TSigned produces the signed bytes, Verify loads them
 * into a fresh document and returns the findings, and the tests compare those with fixed
 * expectations and with openssl or pdfsig. State passes between the steps mainly as bytes, so a
 * test sees what a reader of the file would see. Tests that need keys begin with SIGN_PKI, because
 * they share the files and the call log behind TSignPki::Get().
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoRevocation.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/SignPki.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_SignatureVerify_test {

namespace {

using zef::test::Openssl;
using zef::test::RunProgram;
using zef::test::TRunResult;
using zef::test::TSignPki;
using zef::test::WriteBytes;

// Expands to several statements and declares the local pki, so it belongs at the top of a test
// body and not under an unbraced if. The tool check stands before Get(), and clearing Calls makes
// later looks at the log speak of the current test alone.
#define SIGN_PKI()                  \
  ZEF_REQUIRE_TOOLS("openssl");     \
  TSignPki& pki = *TSignPki::Get(); \
  pki.Calls.clear()

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TBytes Ascii(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// One page with a content stream, an unsigned text field and a document information
// dictionary, read back from bytes so that every later step appends a revision.
TBytes BaseFile() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842))->SetContentData(Ascii("0 0 m 100 100 l S"), false);
  // An empty V gives the "fill" case a value to change. The field becomes an object of its own
  // through AddRef, which takes it over; the pointer is empty afterwards.
  auto field = std::make_unique<TpdfDict>();
  field->PutName("FT", "Tx");
  field->PutText("T", "Name");
  field->PutText("V", "");
  auto ref = doc->AddRef(std::move(field));
  auto* acro = doc->Catalog()->Put("AcroForm", std::make_unique<TpdfDict>());
  acro->Put("Fields", std::make_unique<TpdfArray>())->Add(std::move(ref));
  // ByteRangeAttacksAreRefused searches the raw file for this title and changes one letter of it,
  // so the word must stay readable in the bytes and must come before the signature.
  doc->InfoDict(true)->PutText("Title", "Vertrag");
  return doc->SaveToBytes();
}

// Signer is built from bare pointers to the certificates, so they are owned here beside it. Signer
// is declared last and is therefore destroyed first. Root is not handed to the signer; tests use
// it as trust anchor.
struct TSigned {
  std::unique_ptr<TpdfCertificate> Cert, Inter, Root;
  TpdfSigner Signer;
  explicit TSigned(TSignPki& APki) : Cert(APki.Cert("signer")), Inter(APki.Cert("inter")), Root(APki.Cert("root")) {
    Signer = TpdfSigner::FromKey(Cert.get(), {Inter.get()}, APki.Key("signer"));
  }
  // Loads AFile into a new document on each call, so the caller's bytes stay as they are. Feeding
  // the result back in gives a file with two signatures, as CertificationAgainstLaterSignatures
  // does.
  TBytes Sign(const TBytes& AFile, TpdfCertifyLevel ACertify = clNone, TpdfSigLevel ALevel = slBB,
              const TpdfHttpFunc& AHttp = nullptr) const {
    auto doc = TpdfDocument::LoadFromBytes(AFile);
    TpdfSignOptions o = TpdfSignOptions::Default();
    o.Level = ALevel;
    o.Certify = ACertify;
    o.Reason = "Freigabe";
    o.Http = AHttp;
    o.TimestampUrl = "http://tsa.test/";
    return PdfSignDocument(doc.get(), Signer, o);
  }
};

// A null ATrusted means no anchors and a null AHttp means offline. The options keep only the
// pointer to the list, and the document ends with the call, while the returned infos are values of
// their own.
std::vector<TpdfSignatureInfo> Verify(const TBytes& AFile, const TpdfCertificateList* ATrusted,
                                      const TpdfHttpFunc& AHttp = nullptr) {
  auto doc = TpdfDocument::LoadFromBytes(AFile);
  TpdfVerifyOptions o;
  o.Trusted = ATrusted;
  o.Http = AHttp;
  return PdfVerifySignatures(doc.get(), o);
}

// Looks for a part of a message, so a test can name its stable words and leave out the rest.
bool HasMessage(const TpdfSignatureInfo& AInfo, const std::string& APart) {
  for (const std::string& m : AInfo.Messages)
    if (Contains(m, APart)) return true;
  return false;
}

// Follows Catalog, AcroForm and Fields to entry 0, resolving references on the way. The pointer
// belongs to ADoc, and the form must have a field. BaseFile adds the text field first, and the
// "fill" case relies on it still being entry 0 after signing.
TpdfDict* FirstField(TpdfDocument& ADoc) {
  return ADoc.ResolveDict(ADoc.DictArray(ADoc.DictDict(ADoc.Catalog(), "AcroForm"), "Fields")->Items(0));
}

// ---- Changes after signing ----

TEST(SignatureChanges, LaterRevisionsAreClassifiedAndCheckedAgainstDocMdp) {
  SIGN_PKI();
  TSigned s(pki);
  // Signed once and shared by the cases. Each case loads its own document from these bytes, so
  // edits do not add up from one case to the next.
  const TBytes signedFile = s.Sign(BaseFile());
  using TEdit = std::function<TBytes(TpdfDocument&)>;
  auto save = [](TpdfDocument& ADoc) { return PdfSaveRevision(&ADoc); };
  struct TCase {
    const char* Name;
    TEdit Edit;
    TpdfChanges Expected;
  };
  const TCase cases[] = {
      {"fill", [&](TpdfDocument& d) { FirstField(d)->PutText("V", "Erika"); return save(d); },
       PdfChangeBit(chFormFill)},
      {"annotation",
       [&](TpdfDocument& d) {
         // Adding an annotation also alters the page's list of annotations. The expected mask
         // holds chAnnotation alone, so that side effect must not count as chContent.
         auto a = std::make_unique<TpdfDict>();
         a->PutName("Type", "Annot");
         a->PutName("Subtype", "Text");
         a->Put("Rect", TpdfArray::FromNumbers({10, 10, 30, 30}));
         d.GetPage(0)->Annotations(true)->Add(d.AddRef(std::move(a)));
         return save(d);
       },
       PdfChangeBit(chAnnotation)},
      {"content", [&](TpdfDocument& d) { d.GetPage(0)->SetContentData(Ascii("0 0 m 1 1 l S"), false); return save(d); },
       PdfChangeBit(chContent)},
      {"page", [&](TpdfDocument& d) { d.GetPage(0)->SetRotate(90); return save(d); }, PdfChangeBit(chContent)},
      {"info", [&](TpdfDocument& d) { d.InfoDict(false)->PutText("Title", "Anders"); return save(d); },
       PdfChangeBit(chMetadata)},
      {"second signature",
       [&](TpdfDocument& d) {
         // The visible rectangle puts the new signature on the page, yet the expected mask is
         // chSignature alone, neither annotation nor content.
         TpdfSignOptions o = TpdfSignOptions::Default();
         o.Rect = TpdfRect::Create(50, 700, 250, 760);
         return PdfSignDocument(&d, s.Signer, o);
       },
       PdfChangeBit(chSignature)},
      {"document timestamp",
       [&](TpdfDocument& d) { return PdfAddDocTimestamp(&d, "http://tsa.test/", pki.Http(), haSha256); },
       PdfChangeBit(chSignature)},
      {"ltv", [&](TpdfDocument& d) { return PdfAddLtv(&d, pki.Http(), nullptr); }, PdfChangeBit(chValidationData)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::LoadFromBytes(signedFile);
    const TBytes later = c.Edit(*doc);
    auto cur = TpdfDocument::LoadFromBytes(later);
    // The casts to int let a failure print the mask as a number.
    EXPECT_EQ(static_cast<int>(PdfClassifyChanges(cur.get(), signedFile)), static_cast<int>(c.Expected));
    // Validation sees the same, and pdfsig agrees that the first signature no longer
    // covers the whole file.
    const auto infos = Verify(later, nullptr);
    // Some cases add a second signature. Entry 0 is the first one, whose view of the later
    // revision is under test, and the assertion protects that index.
    ASSERT_FALSE(infos.empty());
    EXPECT_FALSE(infos[0].CoversWholeFile);
    EXPECT_EQ(static_cast<int>(infos[0].Changes), static_cast<int>(c.Expected));
    // The first signature was made with clNone and certifies nothing, so chContent is the one bit
    // that is refused. This is the column for permission 0 in AllowedSetsPerPermission: a new
    // title passes, a rotated page does not.
    EXPECT_EQ(infos[0].ChangesAllowed, !(c.Expected & PdfChangeBit(chContent)));
    if (zef::test::HaveOracle("pdfsig")) {
      WriteBytes(pki.File("later.pdf"), later);
      const TRunResult ps = RunProgram({"pdfsig", "-nocert", pki.File("later.pdf")});
      EXPECT_TRUE(Contains(ps.Output, "Not total document signed")) << ps.Output;
    }
  }
  // A revision that cannot be read is a content change.
  auto doc = TpdfDocument::LoadFromBytes(signedFile);
  // The second argument holds the earlier bytes. Text that is no PDF must lead to the strictest
  // class and not to an exception.
  EXPECT_EQ(PdfClassifyChanges(doc.get(), Ascii("kein PDF")), PdfChangeBit(chContent));
}

// Pins the pure rule without any signing: P0 to P3 are the expected answers for permission 0 to 3.
TEST(SignatureChanges, AllowedSetsPerPermission) {
  struct TCase {
    TpdfChanges Changes;
    bool P0, P1, P2, P3;
  };
  const auto bit = PdfChangeBit;
  // A mask passes only if the permission admits each of its bits. Form filling together with a
  // signature passes at 2 and 3 but not at 1, and an annotation needs 3. Permission 0 is the
  // loosest column, not the strictest: there chMetadata passes, which 1 to 3 refuse.
  const TCase cases[] = {
      {0, true, true, true, true},
      {bit(chValidationData), true, true, true, true},
      {bit(chSignature), true, false, true, true},
      {static_cast<TpdfChanges>(bit(chFormFill) | bit(chSignature)), true, false, true, true},
      {bit(chAnnotation), true, false, false, true},
      {bit(chMetadata), true, false, false, false},
      {bit(chContent), false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Changes));
    EXPECT_EQ(PdfChangesAllowed(c.Changes, 0), c.P0);
    EXPECT_EQ(PdfChangesAllowed(c.Changes, 1), c.P1);
    EXPECT_EQ(PdfChangesAllowed(c.Changes, 2), c.P2);
    EXPECT_EQ(PdfChangesAllowed(c.Changes, 3), c.P3);
    // A permission outside 0 to 3 is treated like 0, so 7 still refuses chContent and lets the
    // rest pass.
    EXPECT_EQ(PdfChangesAllowed(c.Changes, 7), c.P0);
  }
}

// ---- Validation ----

TEST(SignatureVerify, VerdictsFollowTrustAndAgreeWithPdfsig) {
  SIGN_PKI();
  TSigned s(pki);
  const TBytes file = s.Sign(BaseFile());
  // Holds the root alone. The intermediate has to come out of the signature, where TSigned put it
  // as part of the signer's chain.
  TpdfCertificateList roots;
  roots.AddUnique(s.Root.get());

  const auto trusted = Verify(file, &roots);
  ASSERT_EQ(trusted.size(), 1u);
  // Refers into trusted, which must stay unchanged until the report below has been compared.
  const TpdfSignatureInfo& t = trusted[0];
  EXPECT_TRUE(t.ByteRangeOk && t.DigestValid && t.SignatureValid && t.CoversWholeFile);
  EXPECT_TRUE(t.Trusted);
  EXPECT_EQ(t.Validity, svValid);
  EXPECT_EQ(t.Level, "PAdES B-B");
  // Without a way to fetch answers the status stays "not checked", and that alone neither lowers
  // the verdict nor adds a message.
  EXPECT_EQ(t.Revocation, rvNotChecked);
  // The chain runs from the signer up to the anchor. Its last entry comes from roots, since the
  // signature carries only the first two.
  EXPECT_EQ(t.Chain, (std::vector<std::string>{"Erika Mustermann", "Sign Intermediate", "Sign Root"}));
  // The streamed front() is evaluated only when the check fails, that is, when there is at least
  // one message.
  EXPECT_TRUE(t.Messages.empty()) << t.Messages.front();
  if (zef::test::HaveOracle("pdfsig")) {
    WriteBytes(pki.File("v.pdf"), file);
    const TRunResult ps = RunProgram({"pdfsig", "-nocert", pki.File("v.pdf")});
    EXPECT_TRUE(Contains(ps.Output, "Signature is Valid.")) << ps.Output;
    EXPECT_TRUE(Contains(ps.Output, "Total document signed")) << ps.Output;
  }

  const auto unknown = Verify(file, nullptr);
  // The mathematics still hold here; a missing anchor gives "unknown", not "invalid".
  EXPECT_EQ(unknown[0].Validity, svUnknown);
  EXPECT_TRUE(HasMessage(unknown[0], "Die Identität des Unterzeichners ist nicht bestätigt"));

  // Online: the intermediate's OCSP responder answers "good".
  const auto online = Verify(file, &roots, pki.Http());
  EXPECT_EQ(online[0].Revocation, rvGood);
  EXPECT_EQ(online[0].RevocationSource, "OCSP (online)");
  EXPECT_EQ(online[0].Validity, svValid);

  // Subject, issuer and time depend on the PKI and the clock, so they are taken from t, while the
  // wording and the order of lines are fixed. The report is made from the offline result, hence
  // the last line, which ends without a line break.
  const std::string expected = std::string("Signatur „Signatur1“: GÜLTIG\n") +
                               "  Unterzeichner: Erika Mustermann\n"
                               "  Zertifikat: " + t.Subject + " (RSA 2048 Bit)\n"
                               "  Aussteller: " + t.Issuer + "\n"
                               "  Kette: Erika Mustermann → Sign Intermediate → Sign Root\n"
                               "  Signiert am: " + PdfReportDate(t.SigningTime) + "\n"
                               "  Grund: Freigabe\n"
                               "  Format: PAdES B-B, SHA-256\n"
                               "  Dokumentinhalt unverändert: ja\n"
                               "  Signatur mathematisch gültig: ja\n"
                               "  Vertrauenswürdig: ja\n"
                               "  Sperrstatus: nicht geprüft";
  EXPECT_EQ(PdfSignatureReport(trusted), expected);
  // The signing time is the moment of the test run, so only the shape can be checked, such as
  // 04.03.2026 10:20:00. Zero stands for "no time" and prints as a dash.
  EXPECT_TRUE(std::regex_match(PdfReportDate(t.SigningTime), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
  EXPECT_EQ(PdfReportDate(0), "–");
  EXPECT_EQ(PdfSignatureReport({}), "Das Dokument enthält keine Signaturen.");
}

TEST(SignatureVerify, CertificationAgainstLaterSignatures) {
  SIGN_PKI();
  TSigned s(pki);
  TpdfCertificateList roots;
  roots.AddUnique(s.Root.get());
  // Both levels get the same later change, a second signature. The change mask is therefore equal,
  // and the certification level alone decides between svInvalid for clNoChanges and svValid for
  // clFormFill.
  for (TpdfCertifyLevel level : {clNoChanges, clFormFill}) {
    SCOPED_TRACE(static_cast<int>(level));
    const TBytes certified = s.Sign(BaseFile(), level);
    const TBytes both = s.Sign(certified);
    const auto infos = Verify(both, &roots);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].CertifyLevel, static_cast<int>(level));
    EXPECT_EQ(infos[0].Changes, PdfChangeBit(chSignature));
    EXPECT_EQ(infos[0].Validity, level == clNoChanges ? svInvalid : svValid);
    EXPECT_EQ(HasMessage(infos[0], "Die späteren Änderungen sind nicht erlaubt."), level == clNoChanges);
    // Nothing follows the second signature, so the breach of the first one's certification does
    // not touch it.
    EXPECT_EQ(infos[1].Validity, svValid);
    const std::string report = PdfSignatureReport(infos);
    EXPECT_TRUE(Contains(report, level == clNoChanges ? "  Zertifizierung: keine Änderungen erlaubt\n"
                                                      : "  Zertifizierung: Formularfelder ausfüllen und signieren erlaubt\n"));
    EXPECT_TRUE(Contains(report, "  Spätere Änderungen: nur weitere Signaturen bzw. Validierungsdaten\n"));
  }
}

TEST(SignatureVerify, ByteRangeAttacksAreRefused) {
  SIGN_PKI();
  TSigned s(pki);
  const TBytes file = s.Sign(BaseFile());
  auto probe = TpdfDocument::LoadFromBytes(file);
  // The dictionary belongs to probe, so probe must live as long as br is read. NumberAt falls back
  // to its second argument.
  const TpdfArray* br = probe->ResolveArray(PdfListSignedFields(probe.get())[0].Sig->Get("ByteRange"));
  // With the first range starting at 0, b1 is the offset of the "<" of Contents, b2 the offset
  // behind its ">", and b3 the length of the rest.
  const int64_t b1 = static_cast<int64_t>(br->NumberAt(1, 0)), b2 = static_cast<int64_t>(br->NumberAt(2, 0)),
                b3 = static_cast<int64_t>(br->NumberAt(3, 0));
  // An earlier "<<" makes a gap that starts at "<" and ends at ">" but hides objects.
  const std::string text(file.begin(), file.end());
  // Searches backwards from 100 bytes before the gap, so the result lies before b1 and the widened
  // gap runs from there to b2.
  const int64_t earlier = static_cast<int64_t>(text.rfind("<<", static_cast<size_t>(b1 - 100)));
  struct TCase {
    const char* Name;
    std::function<void(TpdfDocument&, TpdfDict*)> Edit;
    const char* Message;
  };
  // Changes the dictionary in memory while the bytes of the file stay, so the numbers no longer
  // describe the true gap.
  auto range = [](TpdfDict* ASig, std::initializer_list<double> AValues) {
    ASig->Put("ByteRange", TpdfArray::FromNumbers(AValues));
  };
  // In "overlapping" the second range starts 5 bytes before the first one ends. In "overflow"
  // 9.2e18 still fits into int64_t, whose limit is about 9.22e18, and the range must be refused
  // for reaching past the end of the file. Three numbers are already wrong in shape and give
  // another message. "indirect contents" keeps the same value but moves it into an object of its
  // own, which is refused as well.
  const TCase cases[] = {
      {"gap hides objects", [&](TpdfDocument&, TpdfDict* d) { range(d, {0, double(earlier), double(b2), double(b3)}); },
       "Der signierte Bereich ist ungültig (ByteRange)."},
      {"overlapping", [&](TpdfDocument&, TpdfDict* d) { range(d, {0, double(b1), double(b1 - 5), double(b3 + 5)}); },
       "Der signierte Bereich ist ungültig (ByteRange)."},
      {"negative length", [&](TpdfDocument&, TpdfDict* d) { range(d, {0, double(b1), double(b2), -1}); },
       "Der signierte Bereich ist ungültig (ByteRange)."},
      {"overflow", [&](TpdfDocument&, TpdfDict* d) { range(d, {0, double(b1), double(b2), 9.2e18}); },
       "Der signierte Bereich ist ungültig (ByteRange)."},
      {"three numbers", [&](TpdfDocument&, TpdfDict* d) { range(d, {0, double(b1), double(b2)}); },
       "ByteRange fehlt oder ist ungültig."},
      {"indirect contents",
       [&](TpdfDocument& doc, TpdfDict* d) { d->Put("Contents", doc.AddRef(d->Get("Contents")->Clone())); },
       "Der signierte Bereich ist ungültig (ByteRange)."},
      {"other contents",
       [&](TpdfDocument&, TpdfDict* d) {
         auto* c = PdfCast<TpdfString>(d->Get("Contents"));
         TBytes b = c->Bytes();
         // One flipped bit keeps the length, so the ranges still fit. What gives the case away is
         // that the string differs from the bytes in the gap.
         b[3] ^= 1;
         c->SetBytes(b);
       },
       "Der signierte Bereich ist ungültig (ByteRange)."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::LoadFromBytes(file);
    c.Edit(*doc, PdfListSignedFields(doc.get())[0].Sig);
    // Called directly instead of through Verify, which would load from bytes and lose the edit.
    const auto infos = PdfVerifySignatures(doc.get(), {});
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].Validity, svInvalid);
    EXPECT_FALSE(infos[0].ByteRangeOk);
    // Compares the whole list: a failed range gives exactly this one message and no follow-up
    // ones.
    EXPECT_EQ(infos[0].Messages, std::vector<std::string>{c.Message});
  }

  // One byte changed inside the signed range: the digest fails, and pdfsig agrees.
  TBytes changed = file;
  const size_t title = text.find("Vertrag");
  ASSERT_NE(title, std::string::npos);
  ASSERT_LT(static_cast<int64_t>(title), b1);
  // Turns "Vertrag" into "Vertrog". The length stays the same, so offsets and ranges still hold
  // and the digest is what fails. The assertion above ensures that the letter lies in the first
  // range.
  changed[title + 5] = 'o';
  const auto infos = Verify(changed, nullptr);
  EXPECT_FALSE(infos[0].DigestValid);
  EXPECT_EQ(infos[0].Validity, svInvalid);
  EXPECT_TRUE(HasMessage(infos[0], "Hashwert stimmt nicht"));
  if (zef::test::HaveOracle("pdfsig")) {
    WriteBytes(pki.File("changed.pdf"), changed);
    const TRunResult ps = RunProgram({"pdfsig", "-nocert", pki.File("changed.pdf")});
    EXPECT_FALSE(Contains(ps.Output, "Signature is Valid.")) << ps.Output;
  }
}

TEST(SignatureVerify, LeafCertificateIssuingASignerIsNotTrusted) {
  SIGN_PKI();
  TSigned s(pki);
  // A leaf (CA:FALSE) "issues" a certificate for Mallory: openssl refuses the chain, and so
  // do we, though every signature in it verifies up to the trusted root.
  const std::string f = pki.File("mallory");
  pki.Run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f + ".key"});
  pki.Run({"req", "-new", "-key", f + ".key", "-subj", "/CN=Mallory", "-out", f + ".csr"});
  zef::test::WriteText(f + ".ext", "keyUsage=critical,digitalSignature\n");
  pki.Run({"x509", "-req", "-in", f + ".csr", "-CA", pki.File("signer.crt"), "-CAkey", pki.File("signer.key"),
           "-days", "10", "-set_serial", "77", "-extfile", f + ".ext", "-out", f + ".crt"});
  // Offers openssl both certificates between Mallory and the root, so its refusal is not due to a
  // missing link.
  zef::test::WriteText(pki.File("untrusted.pem"),
                       zef::test::ReadText(pki.File("inter.crt")) + zef::test::ReadText(pki.File("signer.crt")));
  const TRunResult ossl = RunProgram({"openssl", "verify", "-CAfile", pki.File("root.crt"), "-untrusted",
                                      pki.File("untrusted.pem"), f + ".crt"});
  EXPECT_NE(ossl.ExitCode, 0) << ossl.Output;

  auto mallory = pki.Cert("mallory");
  // The chain carries the issuing leaf and the intermediate, so the library can build the full
  // path too.
  TpdfSigner signer = TpdfSigner::FromKey(mallory.get(), {s.Cert.get(), s.Inter.get()}, pki.Key("mallory"));
  auto doc = TpdfDocument::LoadFromBytes(BaseFile());
  const TBytes file = PdfSignDocument(doc.get(), signer, TpdfSignOptions::Default());
  TpdfCertificateList roots;
  roots.AddUnique(s.Root.get());
  const auto infos = Verify(file, &roots);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_TRUE(infos[0].SignatureValid);
  // Mallory, signer, intermediate and root. With a complete chain and a valid signature, the
  // missing trust comes from the issuer not being an authority.
  EXPECT_EQ(infos[0].Chain.size(), 4u);
  EXPECT_FALSE(infos[0].Trusted);
  EXPECT_EQ(infos[0].Validity, svUnknown);
  EXPECT_TRUE(HasMessage(infos[0], "Die Zertifikatskette ist ungültig: Aussteller „Erika Mustermann“ ist keine "
                                   "Zertifizierungsstelle."));
}

TEST(SignatureVerify, OnlyConfirmedTimeStampAuthoritiesSetTheTime) {
  SIGN_PKI();
  TSigned s(pki);
  const TDateTime now = NowUTC();
  // TDateTime counts days, so this is 45 days ago. The signer's certificate spans now - 60 to now
  // - 30: it covers the claimed time but not the present.
  const TDateTime past = now - 45;
  // A signer whose certificate ran out 30 days ago.
  const TpdfPrivateKey interKey = pki.Key("inter");
  // "revoked" and "ocspbad" only serve as spare keys here. The certificates made from them are
  // new, so the state of the PKI's own ones does not matter.
  const TpdfPrivateKey leafKey = pki.Key("revoked");
  TpdfCertRequest leafReq = TpdfCertRequest::Create("Abgelaufen", past - 15);
  leafReq.NotAfter = now - 30;
  leafReq.KeyUsage = kKuDigitalSignature;
  auto expired = PdfCreateCertificate(leafReq, leafKey.Pub, s.Inter.get(), interKey);
  // A self-made authority that vouches for any time asked of it.
  const TpdfPrivateKey tsaKey = pki.Key("ocspbad");
  TpdfCertRequest tsaReq = TpdfCertRequest::Create("Eigene Zeitstempelstelle", past - 1);
  // The extended key usage for time stamping. With a null issuer below, the certificate is signed
  // by its own key.
  tsaReq.ExtKeyUsage = {"1.3.6.1.5.5.7.3.8"};
  tsaReq.KeyUsage = kKuDigitalSignature;
  auto tsa = PdfCreateCertificate(tsaReq, tsaKey.Pub, nullptr, tsaKey);
  // Holds its surroundings by reference, so tsa, tsaKey and past must outlive the signing call. It
  // answers with the old time whatever the clock says.
  TpdfHttpFunc backdating = [&](const std::string&, const std::string&, const TBytes& ABody) {
    return PdfTimestampRespond(ABody, tsa.get(), tsaKey, {}, TpdfBig::FromInt(9), past);
  };
  TpdfSigner signer = TpdfSigner::FromKey(expired.get(), {s.Inter.get()}, leafKey);
  auto doc = TpdfDocument::LoadFromBytes(BaseFile());
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBT;
  o.TimestampUrl = "http://tsa.test/";
  o.Http = backdating;
  const TBytes file = PdfSignDocument(doc.get(), signer, o);

  TpdfCertificateList roots;
  roots.AddUnique(s.Root.get());
  const auto untrusted = Verify(file, &roots);
  ASSERT_EQ(untrusted.size(), 1u);
  // The token itself is sound; what it lacks is an anchor. Its time is then not used, and the
  // certificate is judged at a time after it ran out.
  EXPECT_TRUE(untrusted[0].TimestampValid);
  EXPECT_FALSE(untrusted[0].TimestampTrusted);
  EXPECT_FALSE(untrusted[0].CertificateValidAtSigning);
  EXPECT_TRUE(HasMessage(untrusted[0], "Die Zeitstempelstelle ist nicht bestätigt"));
  EXPECT_TRUE(HasMessage(untrusted[0], "Das Zertifikat war zum Signaturzeitpunkt nicht gültig."));
  EXPECT_NE(untrusted[0].Validity, svValid);

  // With the authority among the anchors its time counts, and the certificate was valid then.
  roots.AddUnique(tsa.get());
  // The same file as before: the longer list of anchors is the one difference.
  const auto confirmed = Verify(file, &roots);
  EXPECT_TRUE(confirmed[0].TimestampTrusted);
  EXPECT_TRUE(confirmed[0].CertificateValidAtSigning);
}

TEST(SignatureVerify, RevocationAnswersJudgedAtTheReferenceTimeLikeOpenssl) {
  SIGN_PKI();
  auto inter = pki.Cert("inter");
  auto good = pki.Cert("signer");
  auto revoked = pki.Cert("revoked");
  const TDateTime now = NowUTC();
  // Kept apart so that each case can draw on one kind of answer and the reported source is
  // certain.
  TValidationData ocsp, crl;
  ocsp.AddOcsp(pki.Ocsp(PdfOcspRequest(*good, *inter), "inter", "ocsp"));
  ocsp.AddOcsp(pki.Ocsp(PdfOcspRequest(*revoked, *inter), "inter", "ocsp"));
  crl.AddCrl(pki.Crl("inter"));
  zef::test::WriteText(pki.File("chain.pem"),
                       zef::test::ReadText(pki.File("root.crt")) + zef::test::ReadText(pki.File("inter.crt")));
  struct TCase {
    const char* Name;
    const TpdfCertificate* Cert;
    const char* File;
    const TValidationData* Data;
    double Days;  // reference time from now
    TpdfRevocationStatus Expected;
    const char* Source;
  };
  // 0.01 days are about 14 minutes, which puts the reference time just after the answers were
  // made. One day earlier the certificate was not yet revoked, so the same answer means good.
  // After 3 days the OCSP answer and after 10 days the CRL are no longer current: they are passed
  // over and the source stays empty.
  const TCase cases[] = {
      {"ocsp good", good.get(), "signer", &ocsp, 0.01, rvGood, "OCSP (eingebettet)"},
      {"ocsp revoked", revoked.get(), "revoked", &ocsp, 0.01, rvRevoked, "OCSP (eingebettet)"},
      {"revoked later than the time", revoked.get(), "revoked", &ocsp, -1, rvGood, "OCSP (eingebettet)"},
      {"stale ocsp", good.get(), "signer", &ocsp, 3, rvNotChecked, ""},
      {"crl good", good.get(), "signer", &crl, 0.01, rvGood, "CRL (eingebettet)"},
      {"crl revoked", revoked.get(), "revoked", &crl, 0.01, rvRevoked, "CRL (eingebettet)"},
      {"stale crl", revoked.get(), "revoked", &crl, 10, rvNotChecked, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // New for each case, so a source left by an earlier case cannot hide an empty one.
    std::string source;
    const TDateTime t = now + c.Days;
    EXPECT_EQ(PdfCheckRevocation(*c.Cert, *inter, *c.Data, nullptr, t, source), c.Expected);
    EXPECT_EQ(source, c.Source);
    if (c.Data != &crl) continue;
    // openssl judges the same CRL at the same time: revoked, good, or no current CRL.
    const TRunResult r = RunProgram({"openssl", "verify", "-attime", std::to_string(DateTimeToUnix(t)), "-crl_check",
                                     "-CRLfile", pki.File("inter.crl.pem"), "-CAfile", pki.File("chain.pem"),
                                     pki.File(std::string(c.File) + ".crt")});
    // Maps our status to openssl's words. An outdated list is rvNotChecked here and "CRL has
    // expired" there.
    const char* verdict = c.Expected == rvGood ? ": OK" : c.Expected == rvRevoked ? "certificate revoked" : "CRL has expired";
    EXPECT_TRUE(Contains(r.Output, verdict)) << r.Output;
  }
  // Online without any answer: unknown.
  std::string source;
  TpdfHttpFunc silent = [](const std::string&, const std::string&, const TBytes&) -> TBytes {
    throw Exception("offline");
  };
  // The thrown error must not get out. Having asked in vain gives rvUnknown, whereas the stale
  // cases above, with no way to ask, give rvNotChecked.
  EXPECT_EQ(PdfCheckRevocation(*good, *inter, TValidationData(), silent, now, source), rvUnknown);
}

}  // namespace

}  // namespace zefPdf_SignatureVerify_test
