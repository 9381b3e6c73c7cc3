/*
 * Signs documents at each level from the basic signature to the one with a document time stamp,
 * and pins the steps below: reserved space, ByteRange text, time-stamp tokens, the store of
 * validation data and the state after a failure. SignaturesOf cuts a finished file into covered
 * bytes and CMS, and CheckWithOracles hands the file and these parts to qpdf, pdfsig and openssl,
 * so the library is not its own judge. Network requests go through a function in the options,
 * answered by the test PKI, by a lambda or by TLocalHttpServer on the loopback address. The
 * helpers write to fixed names in the PKI's directory, so a written part must be used before the
 * next one replaces it.
 */
#include "pdf/pki/zefPdf.Signature.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoRevocation.h"
#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/SignPki.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_Signature_test {

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::QpdfJsonQuery;
using zef::test::ReadBytes;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TRunResult;
using zef::test::TSignPki;
using zef::test::TTempDir;
using zef::test::WriteBytes;

// Macros know no namespaces: should this file and another with the same macro end up in one
// translation unit, the two definitions must stay identical token by token. It declares pki, so it
// comes before anything that uses that name.
#define SIGN_PKI()                  \
  ZEF_REQUIRE_TOOLS("openssl");     \
  TSignPki& pki = *TSignPki::Get(); \
  pki.Calls.clear()

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
int CountOf(const std::string& AText, const std::string& APart) {
  int n = 0;
  for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++n;
  return n;
}

// A document read from bytes, so that signing appends a revision.
std::unique_ptr<TpdfDocument> NewDocument(int32_t APages = 1) {
  auto doc = TpdfDocument::Create();
  for (int32_t i = 0; i < APages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  // The document made above goes away; the returned one knows the bytes it came from.
  // NewDocumentsAreWrittenInFull covers the case without this step.
  return TpdfDocument::LoadFromBytes(doc->SaveToBytes());
}

// The signer of the test PKI with the intermediate as chain; certificates live as long as it.
struct TTestSigner {
  std::unique_ptr<TpdfCertificate> Cert, Inter;
  TpdfSigner Signer;
  // The certificates are loaded before the body takes bare pointers to them, and Signer, declared
  // last, is destroyed before them.
  explicit TTestSigner(TSignPki& APki) : Cert(APki.Cert("signer")), Inter(APki.Cert("inter")) {
    Signer = TpdfSigner::FromKey(Cert.get(), {Inter.get()}, APki.Key("signer"));
  }
};

// What one signature of a file covers.
struct TSigned {
  std::string SubFilter;
  TBytes Covered;   // the bytes of the two ranges
  TBytes Contents;  // as stored, with padding
  TBytes Cms;       // the first DER element
  // Offset and length of the part before Contents, then offset and length of the part behind it.
  std::vector<int64_t> Range;
};

// Takes a file apart by its own ByteRange numbers. They go straight into iterators, so it needs
// four numbers that lie within the file.
std::vector<TSigned> SignaturesOf(const TBytes& AFile) {
  std::vector<TSigned> r;
  auto doc = TpdfDocument::LoadFromBytes(AFile);
  for (const TSigEntry& e : PdfListSignedFields(doc.get())) {
    TSigned s;
    s.SubFilter = e.Sig->NameValue("SubFilter", "");
    const TpdfArray* br = doc->ResolveArray(e.Sig->Get("ByteRange"));
    for (int32_t i = 0; i < br->Count(); ++i) s.Range.push_back(static_cast<int64_t>(br->NumberAt(i, -1)));
    // The two parts are joined without the gap: [0 100 13794 500] gives 600 covered bytes.
    s.Covered.assign(AFile.begin() + s.Range[0], AFile.begin() + s.Range[0] + s.Range[1]);
    s.Covered.insert(s.Covered.end(), AFile.begin() + s.Range[2], AFile.begin() + s.Range[2] + s.Range[3]);
    s.Contents = PdfCast<TpdfString>(doc->Resolve(e.Sig->Get("Contents")))->Bytes();
    // DER states its own length, so the first element ends where the CMS ends and the zero padding
    // drops off.
    s.Cms = TpdfDer::Parse(s.Contents).Raw();
    r.push_back(std::move(s));
  }
  return r;
}

// qpdf, pdfsig and openssl judge a signed file.
void CheckWithOracles(TSignPki& pki, const std::string& APath, const TBytes& AFile, int AExpectedSigs) {
  // Runs without asking whether qpdf is there, so a calling test has to require it.
  const TRunResult qpdf = RunProgram({"qpdf", "--check", APath});
  EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Output;
  const std::vector<TSigned> sigs = SignaturesOf(AFile);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(static_cast<int>(sigs.size()), AExpectedSigs);
  if (zef::test::HaveOracle("pdfsig")) {
    const TRunResult ps = RunProgram({"pdfsig", "-nocert", APath});
    // Poppler 22 cannot validate document timestamps ("Signature Type: unknown"); openssl
    // judges those below.
    int cms = 0;
    // Counts the signatures pdfsig is able to judge. With a signature and a document time stamp
    // that is 1 valid signature but 2 field names.
    for (const TSigned& s : sigs) {
      if (s.SubFilter == "ETSI.RFC3161") continue;
      ++cms;
      EXPECT_TRUE(Contains(ps.Output, "Signature Type: " + s.SubFilter)) << ps.Output;
    }
    EXPECT_EQ(CountOf(ps.Output, "Signature Validation: Signature is Valid."), cms) << ps.Output;
    EXPECT_EQ(CountOf(ps.Output, "Signature Field Name: "), AExpectedSigs) << ps.Output;
  }
  for (size_t i = 0; i < sigs.size(); ++i) {
    const TSigned& s = sigs[i];
    // The ranges cover the whole file but the hexadecimal string with its brackets.
    EXPECT_EQ(s.Range[0], 0);
    // The first range starts at 0, so its length is also the offset of the opening bracket. The
    // byte before the second range is the closing one.
    EXPECT_EQ(AFile[static_cast<size_t>(s.Range[1])], '<');
    EXPECT_EQ(AFile[static_cast<size_t>(s.Range[2] - 1)], '>');
    // Not an equality: an earlier signature ends before the revisions that were added after it.
    EXPECT_LE(s.Range[2] + s.Range[3], static_cast<int64_t>(AFile.size()));
    WriteBytes(pki.File("covered.bin"), s.Covered);
    WriteBytes(pki.File("sig.p7s"), s.Cms);
    if (s.SubFilter == "ETSI.RFC3161") {
      // Contents holds a bare token and not a whole answer of the service, hence -token_in. The
      // token vouches for the covered bytes themselves.
      const std::string out = Openssl({"ts", "-verify", "-data", pki.File("covered.bin"), "-in", pki.File("sig.p7s"),
                                       "-token_in", "-CAfile", pki.File("root.crt")});
      EXPECT_TRUE(Contains(out, "Verification: OK")) << out;
      continue;
    }
    // Signers may embed only their own certificate: the intermediate stands beside the root.
    zef::test::WriteText(pki.File("anchors.pem"), ReadText(pki.File("root.crt")) + ReadText(pki.File("inter.crt")));
    // The CMS is detached, so the covered bytes are passed as -content, and -binary keeps openssl
    // from translating line ends. The purpose "any" lifts openssl's demand that the certificate be
    // made for mail.
    const TRunResult cms = RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                       pki.File("sig.p7s"), "-content", pki.File("covered.bin"), "-CAfile",
                                       pki.File("anchors.pem"), "-purpose", "any", "-out", "/dev/null"});
    EXPECT_EQ(cms.ExitCode, 0) << cms.Output;
    EXPECT_TRUE(Contains(cms.Output, "Verification successful")) << cms.Output;
  }
}

// A signed copy of AFile's i-th signature's time-stamp token, checked by openssl against
// the digest of the signature value.
void CheckSignatureTimestamp(TSignPki& pki, const TBytes& ACms, TpdfHashAlg AHash) {
  TpdfCms cms(ACms);
  ASSERT_EQ(cms.TimestampTokens().size(), 1u);
  WriteBytes(pki.File("token.der"), cms.TimestampTokens()[0]);
  // A signature's time stamp vouches for the signature value and not for the document, so this
  // value is hashed and given to openssl as digest.
  const std::string digest = Hex(PdfHash(AHash, cms.SignatureValue()));
  const std::string out = Openssl({"ts", "-verify", "-digest", digest, "-in", pki.File("token.der"), "-token_in",
                                   "-CAfile", pki.File("root.crt")});
  EXPECT_TRUE(Contains(out, "Verification: OK")) << out;
}

// An empty result means that nothing was thrown, which tests also use to assert success. Only
// Exception is caught; other types go on to the test framework.
std::string Message(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// ---- Main road ----

TEST(SignatureSign, EveryLevelPassesPdfsigOpensslAndQpdf) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TTestSigner s(pki);
  // Sigs counts the document time stamp as well, so the slBLTA row expects 2. Its SubFilter is
  // that of the first signature.
  struct TCase {
    TpdfSigLevel Level;
    TpdfHashAlg Hash;
    TpdfCertifyLevel Certify;
    bool Visible;
    int Sigs;
    const char* SubFilter;
  };
  // haNone leaves the choice of hash to the library, which takes SHA-256, as the check on
  // DigestAlgorithm() shows. The visible cases are also the certifying ones.
  const TCase cases[] = {
      {slBasic, haSha256, clNone, false, 1, "adbe.pkcs7.detached"},
      {slBB, haNone, clFormFill, true, 1, "ETSI.CAdES.detached"},
      {slBT, haSha384, clNone, false, 1, "ETSI.CAdES.detached"},
      {slBLT, haSha256, clNoChanges, true, 1, "ETSI.CAdES.detached"},
      {slBLTA, haSha256, clNone, false, 2, "ETSI.CAdES.detached"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Level));
    auto doc = NewDocument();
    TpdfSignOptions o = TpdfSignOptions::Default();
    o.Level = c.Level;
    o.Hash = c.Hash;
    o.Certify = c.Certify;
    o.Reason = "Freigabe";
    o.Location = "Köln";
    if (c.Visible) o.Rect = TpdfRect::Create(50, 700, 250, 760);
    o.TimestampUrl = "http://tsa.test/";
    o.Http = pki.Http();
    // The log grows with each request, so it is emptied per case before its emptiness is checked.
    pki.Calls.clear();
    const TBytes file = PdfSignDocument(doc.get(), s.Signer, o);
    // Relies on the order of the levels, from slBasic up to slBLTA, as do the comparisons with
    // slBT and slBLT below.
    EXPECT_EQ(pki.Calls.empty(), c.Level <= slBB);  // the basic levels never use the network
    const std::string path = pki.File("signed.pdf");
    WriteBytes(path, file);
    CheckWithOracles(pki, path, file, c.Sigs);
    const std::vector<TSigned> sigs = SignaturesOf(file);
    EXPECT_EQ(sigs[0].SubFilter, c.SubFilter);
    TpdfCms cms(sigs[0].Cms);
    EXPECT_EQ(cms.DigestAlgorithm(), c.Hash == haNone ? haSha256 : c.Hash);
    // Only the basic format carries its signing time inside the CMS; for the others SigningTime()
    // is 0, meaning absent.
    EXPECT_EQ(cms.SigningTime() != 0, c.Level == slBasic);
    if (c.Level >= slBT) CheckSignatureTimestamp(pki, sigs[0].Cms, cms.DigestAlgorithm());
    if (c.Level == slBLTA) {
      EXPECT_EQ(sigs[1].SubFilter, "ETSI.RFC3161");
    }

    // Reads the structure with qpdf instead of our own reader. The document had no fields before,
    // so the first entry of Fields is the signature.
    const TRunResult json = QpdfJsonQuery(
        path,
        "sig = get(get(cat['/AcroForm'])['/Fields'][0])\n"
        "print('name', sig.get('/T'))\n"
        "print('docmdp', get(cat.get('/Perms', {})).get('/DocMDP') == sig.get('/V'))\n"
        "print('P', get(sig['/V']).get('/Reference', [{}])[0].get('/TransformParams', {}).get('/P'))\n"
        "print('flags', get(cat['/AcroForm']).get('/SigFlags'), sig.get('/F'))\n"
        "dss = get(cat.get('/DSS'))\n"
        "print('vri', sorted(get(dss['/VRI']).keys()) if dss else None)\n");
    EXPECT_TRUE(Contains(json.Output, "name u:Signatur1")) << json.Output;
    // SigFlags 3 says that signatures exist and that the file may only be appended to. The widget
    // flags 132 are 128 for locked plus 4 for print.
    EXPECT_TRUE(Contains(json.Output, "flags 3 132")) << json.Output;
    EXPECT_TRUE(Contains(json.Output, c.Certify != clNone ? "docmdp True" : "docmdp False")) << json.Output;
    if (c.Certify != clNone) {
      // The number in the file is the value of the enumeration itself, so TpdfCertifyLevel must
      // keep its numbers.
      EXPECT_TRUE(Contains(json.Output, "P " + std::to_string(static_cast<int>(c.Certify)))) << json.Output;
    }
    if (c.Level >= slBLT) {
      WriteBytes(pki.File("cms.der"), sigs[0].Cms);
      // The VRI key is the SHA-1 of the CMS without padding in upper-case hex. openssl prints the
      // digest first and in lower case, so its 40 digits are cut out and converted.
      std::string sha = Openssl({"sha1", "-r", pki.File("cms.der")}).substr(0, 40);
      for (char& ch : sha) ch = static_cast<char>(toupper(ch));
      EXPECT_TRUE(Contains(json.Output, "vri ['/" + sha + "']")) << json.Output << sha;
    } else {
      // Below slBLT the file has no store, and the query prints None.
      EXPECT_TRUE(Contains(json.Output, "vri None")) << json.Output;
    }
    // The signed document still opens with the signature listed.
    EXPECT_TRUE(PdfHasSignatures(TpdfDocument::LoadFromBytes(file).get()));
  }
}

TEST(SignatureDss, StoreHoldsChainsOcspAndCrlsReadableByOpenssl) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf");
  TTestSigner s(pki);
  auto doc = NewDocument();
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBLT;
  o.TimestampUrl = "http://tsa.test/";
  o.Http = pki.Http();
  const TBytes file = PdfSignDocument(doc.get(), s.Signer, o);
  const std::string path = pki.File("ltv.pdf");
  WriteBytes(path, file);
  // qpdf finds the streams and hands out their data; openssl reads each.
  const TRunResult json = QpdfJsonQuery(path,
                                        "dss = get(cat['/DSS'])\n"
                                        "for k in ['/Certs', '/OCSPs', '/CRLs']:\n"
                                        "    print(k[1:], ' '.join(r.split()[0] for r in get(dss[k])))\n");
  // A line such as "Certs 12 13" becomes the entry "Certs" with the object numbers 12 and 13.
  std::map<std::string, std::vector<std::string>> nums;
  std::istringstream lines(json.Output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, n;
    words >> key;
    while (words >> n) nums[key].push_back(n);
  }
  // Signer, intermediate, root and the TSA; OCSP for signer and intermediate; the TSA's
  // certificate has only a CRL address.
  ASSERT_EQ(nums["Certs"].size(), 4u) << json.Output;
  ASSERT_EQ(nums["OCSPs"].size(), 2u) << json.Output;
  ASSERT_EQ(nums["CRLs"].size(), 1u) << json.Output;
  // Writes each object to the same file and returns its path, so openssl has to read it before the
  // next call. The loops below do one after the other.
  auto extract = [&](const std::string& ANum) {
    const TRunResult r = RunProgram({"qpdf", "--show-object=" + ANum, "--filtered-stream-data", path});
    EXPECT_EQ(r.ExitCode, 0);
    WriteBytes(pki.File("dss.bin"), TBytes(r.Output.begin(), r.Output.end()));
    return pki.File("dss.bin");
  };
  for (const std::string& n : nums["Certs"])
    EXPECT_TRUE(Contains(Openssl({"x509", "-inform", "DER", "-in", extract(n), "-noout", "-subject"}), "Sign Test"));
  // -noverify leaves out the check of the responder; what matters here is that the stored bytes
  // parse and say "good".
  for (const std::string& n : nums["OCSPs"])
    EXPECT_TRUE(Contains(Openssl({"ocsp", "-respin", extract(n), "-resp_text", "-noverify"}), "Cert Status: good"));
  EXPECT_TRUE(Contains(Openssl({"crl", "-inform", "DER", "-in", extract(nums["CRLs"][0]), "-noout", "-issuer"}),
                       "Sign Root"));

  // Our reader finds the same.
  auto signed_ = TpdfDocument::LoadFromBytes(file);
  TpdfCertificateList certs;
  TValidationData data;
  PdfReadDss(signed_.get(), certs, data);
  EXPECT_EQ(certs.Count(), 4);
  EXPECT_EQ(data.Ocsps.size(), 2u);
  EXPECT_EQ(data.Crls.size(), 1u);
}

TEST(SignatureSign, VisibleAppearanceShowsItsText) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTestSigner s(pki);
  // A plain picture of 16 by 16 pixels with 4 bytes each. The loop runs with and without it,
  // because the text has to appear either way.
  const TBytes rgba(16 * 16 * 4, 0x80);
  for (const bool image : {false, true}) {
    auto doc = NewDocument(2);
    TpdfSignOptions o = TpdfSignOptions::Default();
    // The library counts pages from 0 and pdftotext from 1, so index 1 is page 2 below.
    o.PageIndex = 1;
    o.Rect = TpdfRect::Create(300, 100, 560, 160);
    o.Reason = "Geprüft";
    if (image) o.AppearanceImage = PdfPngEncode(16, 16, rgba, 0);
    const TBytes file = PdfSignDocument(doc.get(), s.Signer, o);
    const std::string path = pki.File("visible.pdf");
    WriteBytes(path, file);
    EXPECT_EQ(RunProgram({"qpdf", "--check", path}).ExitCode, 0);
    const TRunResult text = RunProgram({"pdftotext", "-f", "2", "-l", "2", path, "-"});
    EXPECT_TRUE(Contains(text.Output, "Digital signiert von")) << text.Output;
    // Looks for the surname alone, so a line break between the names does no harm. The "ü" in the
    // reason also shows that letters beyond ASCII can be extracted again.
    EXPECT_TRUE(Contains(text.Output, "Mustermann")) << text.Output;
    EXPECT_TRUE(Contains(text.Output, "Grund: Geprüft")) << text.Output;
  }
}

// ---- Edge tables ----

TEST(SignatureEdges, FieldNamesCountOnlySignatureFields) {
  SIGN_PKI();
  TTestSigner s(pki);
  auto doc = NewDocument();
  // A text field that carries a name of the signature pattern, to show that it does not take part
  // in the numbering.
  PdfAddField(doc.get(), TpdfNewField::Create(ftText, "Signatur2", 0, TpdfRect::Create(10, 10, 100, 30)));
  EXPECT_EQ(PdfFreeFieldName(doc.get(), "Signatur"), "Signatur1");
  // An empty name asks for the next free one. The empty rectangle gives a field that shows nothing
  // on the page.
  EXPECT_EQ(PdfAddSignatureField(doc.get(), 0, TpdfRect(), ""), "Signatur1");
  // Signatur2 is taken by a text field: the next free signature name is still "Signatur2".
  EXPECT_EQ(PdfFreeFieldName(doc.get(), "Signatur"), "Signatur2");
  PdfAddSignatureField(doc.get(), 0, TpdfRect(), "Signatur3");
  // Signatur1 and Signatur3 exist now, and the answer is the first gap, not the highest number
  // plus one. Other prefixes have their own count.
  EXPECT_EQ(PdfFreeFieldName(doc.get(), "Signatur"), "Signatur2");
  EXPECT_EQ(PdfFreeFieldName(doc.get(), "Zeitstempel"), "Zeitstempel1");

  // Naming the existing unsigned field signs it; its widget receives the appearance.
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.FieldName = "Signatur3";
  o.Rect = TpdfRect::Create(20, 20, 220, 60);
  const TBytes file = PdfSignDocument(doc.get(), s.Signer, o);
  auto signed_ = TpdfDocument::LoadFromBytes(file);
  const auto entries = PdfListSignedFields(signed_.get());
  // Signatur1 is still unsigned and therefore not listed.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Field.FullName, "Signatur3");
  // The field was made with an empty rectangle, so the appearance comes from the Rect given for
  // signing.
  EXPECT_TRUE(entries[0].Field.Widgets[0].Dict->Has("AP"));
  // Asks the document in memory, not the saved copy: signing also leaves its mark there.
  EXPECT_TRUE(PdfHasSignatures(doc.get()));
}

TEST(SignatureEdges, DigitalIdsSign) {
  SIGN_PKI();
  TTestSigner s(pki);
  const TBytes p12 = PdfWritePkcs12(pki.Key("signer"), {s.Cert.get(), s.Inter.get()}, "geheim", "Erika", 2048);
  const TpdfPkcs12 id = PdfReadPkcs12(p12, "geheim");
  const TpdfSigner signer = TpdfSigner::FromPkcs12(id);
  // The chain holds the intermediate alone. The signer's own certificate does not count towards
  // it, while the CMS below carries both.
  ASSERT_EQ(signer.Chain.size(), 1u);
  auto doc = NewDocument();
  const TpdfCms cms(SignaturesOf(PdfSignDocument(doc.get(), signer, TpdfSignOptions::Default()))[0].Cms);
  EXPECT_TRUE(cms.VerifySignature());
  EXPECT_EQ(cms.Certificates().Count(), 2);
  TpdfPkcs12 empty;
  // An ID without key or certificate is refused when the signer is made, not later while signing.
  EXPECT_EQ(Message([&] { TpdfSigner::FromPkcs12(empty); }), "Digitale ID ohne Schlüssel oder Zertifikat.");
}

TEST(SignatureEdges, ReservedSizesFollowTheCertificates) {
  SIGN_PKI();
  const TpdfPrivateKey key = pki.Key("signer");  // RSA: signatures of fixed length
  const auto issuer = PdfCreateCertificate(TpdfCertRequest::Create("Issuer"), key.Pub, nullptr, key);
  // Finds a certificate of exact size by adjusting the length of the organization name. If the
  // first try has 900 bytes and 1500 are wanted, pad grows by 600 to 1200. The length fields of
  // DER may grow too and shift the result by a few bytes, which the next round makes up for. The
  // loop gives up after 20 rounds, so the sizes are asserted below.
  auto certOfSize = [&](size_t ATarget) {
    std::unique_ptr<TpdfCertificate> c;
    int64_t pad = 600;
    for (int i = 0; i < 20; ++i) {
      TpdfCertRequest req = TpdfCertRequest::Create("Size");
      req.Organization = std::string(static_cast<size_t>(pad), 'x');
      c = PdfCreateCertificate(req, key.Pub, issuer.get(), key);
      const int64_t diff = static_cast<int64_t>(ATarget) - static_cast<int64_t>(c->Raw().size());
      if (diff == 0) break;
      pad = std::max<int64_t>(0, pad + diff);
    }
    return c;
  };
  const auto leaf = certOfSize(1500);
  const auto chain = certOfSize(1200);
  ASSERT_EQ(leaf->Raw().size(), 1500u);
  ASSERT_EQ(chain->Raw().size(), 1200u);
  const TpdfSigner signer = TpdfSigner::FromKey(leaf.get(), {chain.get()}, key);
  // 6796 is 1500 + 1200 for the two certificates plus 4096. slBT reserves 12000 bytes more. A
  // change of the reserve has to be followed here by hand.
  for (const auto& [level, size] : {std::pair{slBB, 6796}, std::pair{slBT, 18796}}) {
    auto doc = NewDocument();
    TpdfSignOptions o = TpdfSignOptions::Default();
    o.Level = level;
    o.TimestampUrl = "http://tsa.test/";
    o.Http = pki.Http();
    const std::vector<TSigned> sigs = SignaturesOf(PdfSignDocument(doc.get(), signer, o));
    ASSERT_EQ(sigs.size(), 1u);
    // Contents is read with its padding, so its size is exactly the reserve.
    EXPECT_EQ(sigs[0].Contents.size(), static_cast<size_t>(size));
    // The VRI key hashes the CMS alone, not its padding.
    EXPECT_LT(sigs[0].Cms.size(), sigs[0].Contents.size());
    // The key is computed from the padded string and must still equal the hash of the CMS alone,
    // or a reader could not find the entry.
    EXPECT_EQ(PdfVriKey(sigs[0].Contents), Hex(PdfHash(haSha1, sigs[0].Cms)));
  }
}

TEST(SignatureEdges, ByteRangeTextAndPatching) {
  // 100 bytes before the placeholder, 13694 bytes of it, 500 after.
  const int32_t reserved = (13794 - 100 - 2) / 2;
  // The text before "[" is 20 bytes long and the bracketed template 36, so the numbers stand at
  // offsets 20 to 55.
  std::string file = "%PDF-1.7\n/ByteRange [0 1111111111 2222222222 3333333333] ";
  // Fills up with blanks so that the "<" of Contents lies exactly at offset 100.
  file.resize(100, ' ');
  // Two hex digits per reserved byte: 6846 bytes give 13692 digits, with brackets 13694
  // characters, and the gap ends at 100 + 13694 = 13794.
  file += "<" + std::string(2 * static_cast<size_t>(reserved), '0') + ">";
  file += std::string(500, 'x');
  const TPrepared p = PdfPrepareByteRange(TBytes(file.begin(), file.end()), reserved, haSha256);
  EXPECT_EQ(p.ContentsStart, 100);
  EXPECT_EQ(p.ContentsEnd, 13794);
  const std::string text(p.Data.begin() + 20, p.Data.begin() + 56);
  // The final text has 17 characters and is filled with 19 blanks to the 36 of the template.
  // Otherwise the bytes behind it would move and the numbers just written would be wrong.
  EXPECT_EQ(text, "[0 100 13794 500]" + std::string(19, ' '));
  TBytes covered(p.Data.begin(), p.Data.begin() + 100);
  covered.insert(covered.end(), p.Data.begin() + 13794, p.Data.end());
  // The digest is taken over the data with the final numbers in it, since ByteRange lies in the
  // signed part itself.
  EXPECT_EQ(p.Digest, PdfHash(haSha256, covered));

  TBytes data = p.Data;
  PdfPatchContents(data, p, {0xAB, 0x01});
  // The bytes are written as upper-case hex from the bracket on. The zeros behind them are what is
  // left of the placeholder, and the file keeps its length.
  EXPECT_EQ(std::string(data.begin() + 100, data.begin() + 107), "<AB0100");
  EXPECT_EQ(data.size(), p.Data.size());

  // A CMS of 6000 bytes does not fit into 5000.
  TPrepared small;
  small.ContentsStart = 0;
  // 5000 bytes as hex digits plus the two brackets.
  small.ContentsEnd = 2 * 5000 + 2;
  TBytes target(10002, '0');
  EXPECT_EQ(Message([&] { PdfPatchContents(data, small, {1}); }), "");
  // A buffer that ends before ContentsEnd is refused rather than written past its end.
  TBytes tooShort(100, '0');
  EXPECT_EQ(Message([&] { PdfPatchContents(tooShort, small, {1}); }),
            "Signatur: Platzhalter für /Contents nicht gefunden.");
  EXPECT_EQ(Message([&] { PdfPatchContents(target, small, TBytes(6000, 1)); }),
            "Signatur zu groß (6000 Bytes) für den reservierten Platz.");

  // The first text has a fitting Contents of 2 bytes but no template for the ranges. The second
  // has the template but only three digits where 2 bytes need four. Each part is reported by its
  // own message.
  EXPECT_EQ(Message([&] { PdfPrepareByteRange(PdfBytes("<0000> [0 1 2 3]"), 2, haSha256); }),
            "Signatur: Platzhalter für /ByteRange nicht gefunden.");
  EXPECT_EQ(Message([&] { PdfPrepareByteRange(PdfBytes("<000> [0 1111111111 2222222222 3333333333]"), 2, haSha256); }),
            "Signatur: Platzhalter für /Contents nicht gefunden.");
}

TEST(SignatureEdges, FontSizesAndDefaultText) {
  // A rectangle 40 high gives a box of 36; three lines: 34 / 3.75.
  EXPECT_NEAR(PdfSignatureFontSize(36, 3), 34.0 / 3.75, 1e-9);
  // By the rule above, 8 lines in 26 would give 24 / 10 = 2.4, which is raised to the lower limit
  // 5. One line in 200 would give 158.4 and is cut to 10. No lines at all also give 10 and must
  // not lead to a division by zero.
  EXPECT_EQ(PdfSignatureFontSize(26, 8), 5);
  EXPECT_EQ(PdfSignatureFontSize(200, 1), 10);
  EXPECT_EQ(PdfSignatureFontSize(100, 0), 10);

  // A signer without certificate is enough here, because SignerName supplies the name.
  TpdfSigner signer;
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.SignerName = "Max Muster";
  TDateTime t = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 4, 10, 20, 0, 0, t));
  const std::string text = PdfDefaultAppearanceText(signer, o, t);
  // One line break means two lines: without reason and location no empty lines may be left for
  // them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // 32 characters for the first line with its break, then the first 4 of "Datum".
  EXPECT_EQ(text.substr(0, 36), "Digital signiert von Max Muster\nDatu");
  EXPECT_TRUE(Contains(text, "Datum: 04.03.2026 ")) << text;
  o.Reason = "R";
  o.Location = "L";
  EXPECT_TRUE(Contains(PdfDefaultAppearanceText(signer, o, t), "\nGrund: R\nOrt: L"));
}

// ---- Time stamps and failures ----

// A fake TSA built from our responder; AAnswer may alter the request before answering.
TpdfHttpFunc FakeTsa(const std::function<TBytes(const TBytes&)>& AAnswer) {
  // The answer function is copied into the result, so a temporary may be passed. Whatever that
  // function holds by reference must still live when the request is made.
  return [AAnswer](const std::string&, const std::string&, const TBytes& ABody) { return AAnswer(ABody); };
}

TEST(SignatureTimestamp, TokensAreCheckedAgainstTheRequest) {
  SIGN_PKI();
  const auto tsa = pki.Cert("tsa");
  const TpdfPrivateKey key = pki.Key("tsa");
  const TBytes digest = PdfHash(haSha256, PdfBytes("data"));
  // Answers are properly signed with the PKI's own authority, so a case built on it fails only for
  // what it changed in the request.
  auto respond = [&](const TBytes& ARequest) {
    return PdfTimestampRespond(ARequest, tsa.get(), key, {}, TpdfBig::FromInt(7), NowUTC());
  };
  // A message imprint: the hash algorithm and the digest. The algorithm is fixed, so ADigest has
  // to be a SHA-256 value.
  auto imprint = [](const TBytes& ADigest) {
    return DerSequence({DerAlgorithmId(PdfHashOid(haSha256), true), DerOctetString(ADigest)});
  };
  // Without nonce: accepted.
  const TBytes token = PdfFetchTimestamp("http://tsa.test/", FakeTsa([&](const TBytes&) {
                                           // Ignores the request that came in and answers a
                                           // minimal one of version number and imprint, so the
                                           // token has no nonce although the client sent one.
                                           return respond(DerSequence({DerInt64(1), imprint(digest)}));
                                         }),
                                         haSha256, digest);
  // A missing nonce reads as zero and is tolerated; the case "other nonce" shows that a wrong one
  // is not.
  EXPECT_TRUE(TpdfCms(token).TstInfo().Nonce.IsZero());

  struct TCase {
    const char* Name;
    std::function<TBytes(const TBytes&)> Answer;
    const char* Message;
  };
  // "other imprint" hashes the digest once more, which gives a value of the right length but for
  // other data. "no token" reports success with status 0 and then lacks the token, so the status
  // alone must not be enough.
  const TCase cases[] = {
      {"other nonce",
       [&](const TBytes&) {
         // A request built anew has a nonce of its own, so the answer matches in its imprint but
         // not in the number the client sent.
         TpdfBig nonce;
         return respond(PdfTimestampRequest(haSha256, digest, nonce));
       },
       "Zeitstempel: Nonce stimmt nicht."},
      {"other imprint",
       [&](const TBytes&) { return respond(DerSequence({DerInt64(1), imprint(PdfHash(haSha256, digest))})); },
       "Zeitstempel passt nicht zur Anfrage."},
      {"status 2",
       [&](const TBytes&) {
         // A status sequence with number and free text and no token. The two strings appear in the
         // message joined by a blank.
         return DerSequence({DerSequence({DerInt64(2), DerSequence({DerUtf8String("kaputt"), DerUtf8String("nein")})})});
       },
       "Zeitstempeldienst lehnt ab (Status 2) kaputt nein"},
      {"10 MB", [&](const TBytes& ARequest) {
         TBytes big = respond(ARequest);
         // 10 << 20 is 10485760 bytes. The start is a proper answer, so its size is what has to
         // stop it.
         big.resize(10 << 20, 0);
         return big;
       },
       "Antwort des Zeitstempeldienstes zu groß (10485760 Bytes)."},
      {"no token", [&](const TBytes&) { return DerSequence({DerSequence({DerInt64(0)})}); },
       "Zeitstempeldienst: kein Token."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Message([&] { PdfFetchTimestamp("http://tsa.test/", FakeTsa(c.Answer), haSha256, digest); }),
              c.Message);
  }
  // Bytes that are not DER raise the parser's own type, so the type is checked instead of a text.
  EXPECT_THROW(PdfFetchTimestamp("http://tsa.test/", FakeTsa([](const TBytes&) { return PdfBytes("garbage"); }),
                                 haSha256, digest),
               EpdfAsn1);
  // Address and network function are tested separately: either one missing ends the call with its
  // own message.
  EXPECT_EQ(Message([&] { PdfFetchTimestamp("", pki.Http(), haSha256, digest); }), "Kein Zeitstempeldienst angegeben.");
  EXPECT_EQ(Message([&] { PdfFetchTimestamp("http://tsa.test/", nullptr, haSha256, digest); }),
            "Kein Internetzugang für den Zeitstempel.");
}

// What a failed call must leave as it was.
struct TDocState {
  std::string Catalog, AcroForm, Page;
  int32_t MaxObject = 0;
  size_t Fields = 0;
  static TDocState Of(TpdfDocument& ADoc) {
    TDocState s;
    // Compares the written form of the objects. The form and the page are taken one by one because
    // the catalog may merely refer to them.
    s.Catalog = ADoc.Catalog()->ToPdfString();
    TpdfDict* acro = ADoc.DictDict(ADoc.Catalog(), "AcroForm");
    s.AcroForm = acro ? acro->ToPdfString() : "";
    s.Page = ADoc.GetPage(0)->Dict()->ToPdfString();
    // Reveals objects that a failed call added and left behind, even if nothing refers to them.
    s.MaxObject = ADoc.MaxObjectNumber();
    s.Fields = PdfReadFields(&ADoc).size();
    return s;
  }
  // The defaulted comparison goes through the members one by one, so a new member is included
  // without further work.
  bool operator==(const TDocState&) const = default;
};

TEST(SignatureSign, FailedCallsLeaveTheDocumentAsItWas) {
  SIGN_PKI();
  TTestSigner s(pki);
  struct TCase {
    const char* Name;
    std::function<void(TpdfSignOptions&)> Setup;
    // Null means that the wording is not pinned down; the call must still fail with some message.
    const char* Message;
  };
  // The cases fail at different depths. A bad page is found early, while "CMS too large" fails
  // once the CMS is built: 500 bytes are too few for it, and by then a visible field has been
  // asked for too. Page index 5 is called page 6 in the message, which counts from 1.
  const TCase cases[] = {
      {"B-T offline", [](TpdfSignOptions& o) { o.Level = slBT; o.TimestampUrl = "http://tsa.test/"; },
       "Kein Internetzugang für den Zeitstempel."},
      {"TSA garbage",
       [](TpdfSignOptions& o) {
         o.Level = slBT;
         o.TimestampUrl = "http://tsa.test/";
         // A sequence header with indefinite length, which DER does not allow.
         o.Http = [](const std::string&, const std::string&, const TBytes&) { return TBytes{0x30, 0x80}; };
       },
       nullptr},
      {"CMS too large", [](TpdfSignOptions& o) { o.ContentsSize = 500; o.Rect = TpdfRect::Create(10, 10, 200, 50); },
       nullptr},
      {"negative reserve", [](TpdfSignOptions& o) { o.ContentsSize = -1; },
       "Ungültige Größe des Signaturplatzes (-1 Bytes)."},
      {"bad page", [](TpdfSignOptions& o) { o.PageIndex = 5; }, "Seite 6 gibt es nicht (1 Seiten)."},
      {"bad image",
       [](TpdfSignOptions& o) {
         o.Rect = TpdfRect::Create(10, 10, 200, 50);
         o.AppearanceImage = PdfBytes("GIF89a");
       },
       "Bildformat nicht unterstützt (JPEG oder PNG erwartet)."},
      {"B-LTA without timestamp for the document",
       [&pki](TpdfSignOptions& o) {
         o.Level = slBLTA;
         o.TimestampUrl = "http://tsa.test/";
         // The counter is shared because std::function copies its closure, and the copies must
         // count together. Only time-stamp requests raise it: the first gets its token, the second
         // gets nothing. Signing thus fails in its last stage, after the signature itself has been
         // made, and must still undo everything.
         auto calls = std::make_shared<int>(0);
         o.Http = [&pki, calls](const std::string& AUrl, const std::string& AType, const TBytes& ABody) {
           // The signature's token is served; the document timestamp gets an empty answer.
           if (AType == "application/timestamp-query" && ++*calls > 1) return TBytes{};
           return pki.Answer(AUrl, AType, ABody);
         };
       },
       nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = NewDocument();
    // An earlier signature field of the caller stays unsigned either way.
    PdfAddSignatureField(doc.get(), 0, TpdfRect(), "Vorher");
    // Taken after the caller's own field was added, so the field belongs to what has to survive.
    const TDocState before = TDocState::Of(*doc);
    TpdfSignOptions o = TpdfSignOptions::Default();
    c.Setup(o);
    const std::string msg = Message([&] { PdfSignDocument(doc.get(), s.Signer, o); });
    EXPECT_FALSE(msg.empty());
    if (c.Message) {
      EXPECT_EQ(msg, c.Message);
    }
    // The exact size of the CMS depends on the certificates, so only the start of the message is
    // compared.
    if (std::string(c.Name) == "CMS too large") {
      EXPECT_TRUE(Contains(msg, "Signatur zu groß (")) << msg;
    }
    EXPECT_TRUE(TDocState::Of(*doc) == before);
    // A later save writes no signature dictionary.
    const std::string saved = zef::test::ToString(PdfSaveRevision(doc.get()));
    EXPECT_FALSE(Contains(saved, "/ByteRange"));
  }

  // An already signed field is refused before anything changes.
  auto doc = NewDocument();
  TpdfSignOptions o = TpdfSignOptions::Default();
  // No name is set yet, so this signature receives "Signatur1", the name the next call then asks
  // for.
  auto signed_ = TpdfDocument::LoadFromBytes(PdfSignDocument(doc.get(), s.Signer, o));
  const TDocState before = TDocState::Of(*signed_);
  o.FieldName = "Signatur1";
  EXPECT_EQ(Message([&] { PdfSignDocument(signed_.get(), s.Signer, o); }), "Das Feld \"Signatur1\" ist bereits signiert.");
  EXPECT_TRUE(TDocState::Of(*signed_) == before);
  // The field is still the signed one, so the message also shows that the certificate is checked
  // before the field.
  EXPECT_EQ(Message([&] { PdfSignDocument(signed_.get(), TpdfSigner(), o); }), "Kein Zertifikat zum Signieren.");
}

TEST(SignatureSign, EarlierPlaceholderTextsDoNotDisturb) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TTestSigner s(pki);
  // One number for the decoy and for the real reserve. They must agree, or the decoy would not
  // look like the placeholder.
  const int32_t reserved = 9000;
  auto base = TpdfDocument::Create();
  base->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TpdfDict* info = base->InfoDict(true);
  // The very template that signing writes for its ranges, here as harmless text in an earlier
  // revision.
  info->Put("Keywords", TpdfString::FromAscii("[0 1111111111 2222222222 3333333333]"));
  // A hex string of 9000 zero bytes, written as 18000 zeros in brackets just like an empty
  // Contents. A search from the start of the file would find these two first and patch the wrong
  // place.
  info->Put("Subject", std::make_unique<TpdfString>(TBytes(reserved, 0), true));
  auto doc = TpdfDocument::LoadFromBytes(base->SaveToBytes());
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.ContentsSize = reserved;
  const TBytes once = PdfSignDocument(doc.get(), s.Signer, o);
  // And a second signature over a file whose first one is complete.
  auto again = TpdfDocument::LoadFromBytes(once);
  const TBytes twice = PdfSignDocument(again.get(), s.Signer, o);
  const std::string path = pki.File("twice.pdf");
  WriteBytes(path, twice);
  CheckWithOracles(pki, path, twice, 2);
  // The second signature also starts at 0 and therefore covers the first revision together with
  // its signature.
  EXPECT_EQ(SignaturesOf(twice)[1].Range[0], 0);
  EXPECT_EQ(PdfListSignedFields(TpdfDocument::LoadFromBytes(twice).get())[1].Field.FullName, "Signatur2");
}

// The saver's side: an encrypted file keeps its Contents plain, the original bytes stay the
// file's start, and the placeholders are written as signing searches them.
TEST(SignatureSign, RevisionOfAnEncryptedFileAppendsAndKeepsContentsPlain) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TTestSigner s(pki);
  auto base = TpdfDocument::Create();
  base->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  // The user password is empty, so the file can be loaded below without giving one.
  base->SetEncryption("", "Eigentümer", TpdfPermissions{});
  const TBytes original = base->SaveToBytes();
  auto doc = TpdfDocument::LoadFromBytes(original);
  ASSERT_TRUE(doc->IsEncrypted());
  const TBytes file = PdfSignDocument(doc.get(), s.Signer, TpdfSignOptions::Default());
  // Must hold before std::equal runs, since that reads as many bytes from file as original has.
  ASSERT_GT(file.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), file.begin()));
  const std::string path = pki.File("encrypted.pdf");
  WriteBytes(path, file);
  CheckWithOracles(pki, path, file, 1);
  // The CMS stands in the file as upper-case hex right after the ByteRange text.
  const std::vector<TSigned> sigs = SignaturesOf(file);
  const std::string text = zef::test::ToString(file);
  // Would fail if the string had been encrypted like others in the file: pdfsig and openssl need
  // the plain CMS.
  EXPECT_NE(text.find("<" + Hex(sigs[0].Cms)), std::string::npos);
  EXPECT_NE(text.find("/ByteRange [0 "), std::string::npos);
}

// A document made in memory has no bytes to append to: it is written in full.
TEST(SignatureSign, NewDocumentsAreWrittenInFull) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TTestSigner s(pki);
  // Deliberately not passed through NewDocument, which would load it from bytes.
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  const TBytes file = PdfSignDocument(doc.get(), s.Signer, TpdfSignOptions::Default());
  const std::string text = zef::test::ToString(file);
  // Each revision ends with its own %%EOF, so a single one shows that nothing was appended.
  EXPECT_EQ(CountOf(text, "%%EOF"), 1);
  const std::string path = pki.File("fresh.pdf");
  WriteBytes(path, file);
  CheckWithOracles(pki, path, file, 1);
}

TEST(SignatureTimestamp, DocumentTimestampsAndLtvOnSignedFiles) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf");
  TTestSigner s(pki);
  auto doc = NewDocument();
  const TBytes signed_ = PdfSignDocument(doc.get(), s.Signer, TpdfSignOptions::Default());
  auto reloaded = TpdfDocument::LoadFromBytes(signed_);
  const TBytes stamped = PdfAddDocTimestamp(reloaded.get(), "http://tsa.test/", pki.Http(), haSha256);
  const std::string path = pki.File("stamped.pdf");
  WriteBytes(path, stamped);
  CheckWithOracles(pki, path, stamped, 2);
  auto stampedDoc = TpdfDocument::LoadFromBytes(stamped);
  const auto entries = PdfListSignedFields(stampedDoc.get());
  ASSERT_EQ(entries.size(), 2u);
  // The time stamp takes a name from its own series and leaves the numbering of "Signatur" alone.
  EXPECT_EQ(entries[1].Field.FullName, "Zeitstempel1");
  EXPECT_EQ(entries[1].Sig->NameValue("Type", ""), "DocTimeStamp");
  // A document time stamp has no M entry; its time is the one inside the token.
  EXPECT_FALSE(entries[1].Sig->Has("M"));

  // LTV offline: the certificates of both chains as far as the signatures carry them, and
  // one VRI entry per signature.
  TBytes ltv = PdfAddLtv(stampedDoc.get(), nullptr, nullptr);
  WriteBytes(path, ltv);
  EXPECT_EQ(RunProgram({"qpdf", "--check", path}).ExitCode, 0);
  auto ltvDoc = TpdfDocument::LoadFromBytes(ltv);
  TpdfCertificateList certs;
  TValidationData data;
  PdfReadDss(ltvDoc.get(), certs, data);
  EXPECT_EQ(certs.Count(), 4);  // signer, intermediate; TSA and root from the token
  // Without a network function no answers can be fetched, but the store is written all the same
  // with what is at hand.
  EXPECT_TRUE(data.Ocsps.empty() && data.Crls.empty());
  TpdfDict* dss = ltvDoc->DictDict(ltvDoc->Catalog(), "DSS");
  ASSERT_NE(dss, nullptr);
  EXPECT_EQ(dss->NameValue("Type", ""), "DSS");
  // One entry for the signature and one for the document time stamp.
  EXPECT_EQ(ltvDoc->DictDict(dss, "VRI")->Count(), 2);

  // Online, a second time: new streams are appended, byte-equal or not.
  const int32_t certCount = ltvDoc->DictArray(dss, "Certs")->Count();
  const TBytes ltv2 = PdfAddLtv(ltvDoc.get(), pki.Http(), nullptr);
  auto ltv2Doc = TpdfDocument::LoadFromBytes(ltv2);
  TpdfDict* dss2 = ltv2Doc->DictDict(ltv2Doc->Catalog(), "DSS");
  EXPECT_GT(ltv2Doc->DictArray(dss2, "Certs")->Count(), certCount);
  EXPECT_GE(ltv2Doc->DictArray(dss2, "OCSPs")->Count(), 2);
  // Entries are keyed by the hash of the CMS, so a second run replaces them while the arrays grow.
  EXPECT_EQ(ltv2Doc->DictDict(dss2, "VRI")->Count(), 2);
}

TEST(SignatureDss, WriteAndReadEdges) {
  SIGN_PKI();
  // No signatures: empty arrays and no VRI.
  auto doc = NewDocument();
  // A network function is given, yet with no signature there is nothing to ask for, as the empty
  // log below confirms.
  auto plain = TpdfDocument::LoadFromBytes(PdfAddLtv(doc.get(), pki.Http(), nullptr));
  TpdfDict* dss = plain->DictDict(plain->Catalog(), "DSS");
  ASSERT_NE(dss, nullptr);
  for (const char* key : {"Certs", "OCSPs", "CRLs"}) EXPECT_EQ(plain->DictArray(dss, key)->Count(), 0) << key;
  // The three arrays are present even when empty; VRI is left out.
  EXPECT_FALSE(dss->Has("VRI"));
  EXPECT_TRUE(pki.Calls.empty());

  // An indirect Certs array is extended in place; a garbage certificate stream is skipped.
  auto d = NewDocument();
  auto certsArr = std::make_unique<TpdfArray>();
  certsArr->Add(d->AddRef(std::make_unique<TpdfStream>(nullptr, PdfBytes("garbage"))));
  // The object number is kept to recognize the array after saving and loading.
  const int32_t arrNum = d->AddObject(std::move(certsArr));
  auto store = std::make_unique<TpdfDict>();
  store->PutRef("Certs", arrNum, 0);
  d->Catalog()->Put("DSS", d->AddRef(std::move(store)));
  TValidationData data;
  // Hands over the certificate itself, not a bare pointer as elsewhere, so the store keeps it.
  data.Certs.AddUnique(pki.Cert("root"));
  data.AddCrl(pki.Crl("root"));
  // The keys are arbitrary here; each of them receives an entry with the given certificates and
  // answers.
  PdfWriteDss(d.get(), data, {"ABC", "DEF"});
  auto back = TpdfDocument::LoadFromBytes(PdfSaveRevision(d.get()));
  TpdfDict* dssBack = back->DictDict(back->Catalog(), "DSS");
  // Compares addresses: the entry must still lead to the same object, not to a copy under a new
  // number.
  EXPECT_EQ(back->ResolveArray(dssBack->Get("Certs")), back->GetObject(arrNum));
  // The garbage stream stays and the root is added, which makes 2. Reading the store below skips
  // the garbage and finds 1.
  EXPECT_EQ(back->DictArray(dssBack, "Certs")->Count(), 2);
  TpdfDict* vri = back->DictDict(dssBack, "VRI");
  ASSERT_NE(vri, nullptr);
  TpdfDict* abc = back->DictDict(vri, "ABC");
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(back->DictArray(abc, "Cert")->Count(), 1);
  EXPECT_EQ(back->DictArray(abc, "CRL")->Count(), 1);
  // Within an entry a kind without answers is left out, unlike the top level, where empty arrays
  // are written.
  EXPECT_FALSE(abc->Has("OCSP"));
  TpdfCertificateList list;
  TValidationData read;
  PdfReadDss(back.get(), list, read);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(read.Crls.size(), 1u);
}

// A store may list very many answers: keeping each once must not compare all with all.
TEST(SignatureDss, ManyAnswersAreKeptOnceInLinearTime) {
  TValidationData data;
  const double t0 = zef::test::CpuSeconds();
  // A pairwise comparison would need about 5 billion steps for 100000 entries and would show up in
  // the CPU time.
  for (uint32_t i = 0; i < 100000; ++i) {
    // A sequence of 4 content bytes, three of them the counter: 70000 is 01 11 70 in hex. The
    // items differ from each other as long as the counter stays below 2 to the power of 24.
    const TBytes item{0x30, 0x04, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                      static_cast<uint8_t>(i), 0};
    data.AddOcsp(item);
    // The second addition must change nothing. The same bytes are still accepted as a CRL, because
    // the two kinds are kept apart.
    data.AddOcsp(item);
    data.AddCrl(item);
  }
  EXPECT_EQ(data.Ocsps.size(), 100000u);
  EXPECT_EQ(data.Crls.size(), 100000u);
  EXPECT_TRUE(zef::test::NoHang(t0));
}

TEST(SignatureDss, CertificatesWithoutAddressesGiveAStoreOfCertificates) {
  SIGN_PKI();
  const auto inter = pki.Cert("inter");
  const TpdfPrivateKey interKey = pki.Key("inter");
  // Signer and time-stamp authority share one key here; what matters is that their certificates
  // name no addresses to fetch from.
  const TpdfPrivateKey key = pki.Key("ocspbad");
  const auto signerCert = PdfCreateCertificate(TpdfCertRequest::Create("Ohne Adressen"), key.Pub, inter.get(), interKey);
  TpdfCertRequest tsaReq = TpdfCertRequest::Create("Zeit ohne Adressen");
  tsaReq.ExtKeyUsage = {"1.3.6.1.5.5.7.3.8"};
  const auto tsaCert = PdfCreateCertificate(tsaReq, key.Pub, inter.get(), interKey);
  int tsaCalls = 0;
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBLT;
  o.TimestampUrl = "http://tsa.test/";
  // The intermediate names the root's address, which is down.
  o.Http = [&](const std::string& AUrl, const std::string&, const TBytes& ABody) {
    // Addresses other than the time-stamp service fail. Missing validation data must not end the
    // signing, whereas a missing time stamp does, as FailedCallsLeaveTheDocumentAsItWas shows.
    if (AUrl != "http://tsa.test/") throw Exception("offline");
    ++tsaCalls;
    return PdfTimestampRespond(ABody, tsaCert.get(), key, {}, TpdfBig::FromInt(1), NowUTC());
  };
  auto doc = NewDocument();
  const TBytes file =
      PdfSignDocument(doc.get(), TpdfSigner::FromKey(signerCert.get(), {inter.get()}, key), o);
  // slBLT needs the token for the signature and none for the document.
  EXPECT_EQ(tsaCalls, 1);
  auto back = TpdfDocument::LoadFromBytes(file);
  TpdfCertificateList certs;
  TValidationData data;
  PdfReadDss(back.get(), certs, data);
  EXPECT_EQ(certs.Count(), 3);  // signer, intermediate, TSA; the root is nowhere to be found
  EXPECT_TRUE(data.Ocsps.empty());
  EXPECT_TRUE(data.Crls.empty());
}

TEST(SignatureDss, LtvSkipsBrokenContentsAndTokens) {
  SIGN_PKI();
  TTestSigner s(pki);
  auto doc = NewDocument();
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBT;
  o.TimestampUrl = "http://tsa.test/";
  o.Http = pki.Http();
  const TBytes file = PdfSignDocument(doc.get(), s.Signer, o);
  auto signed_ = TpdfDocument::LoadFromBytes(file);
  // The token inside the CMS is broken, a second signature has no CMS at all.
  TpdfDict* sig = PdfListSignedFields(signed_.get())[0].Sig;
  // The padding has to go first, so that the attribute is added to the CMS alone.
  const TBytes cms = TpdfDer::Parse(PdfCast<TpdfString>(sig->Get("Contents"))->Bytes()).Raw();
  // Announces signed data but holds only a version number, so it reads as DER and fails as a CMS.
  const TBytes brokenToken = DerSequence({DerOid("1.2.840.113549.1.7.2"), DerExplicit(0, DerSequence({DerInt64(3)}))});
  // Unsigned attributes lie outside what the signature protects, so a second token can be added
  // without signing again.
  const TBytes withBroken = PdfCmsAddUnsignedAttr(cms, kOidTimestampToken, brokenToken);
  // Stored without padding, so the VRI key expected below follows from exactly these bytes.
  sig->Put("Contents", std::make_unique<TpdfString>(withBroken, true));
  PdfAddSignatureField(signed_.get(), 0, TpdfRect(), "Kaputt");
  TpdfDict* f = nullptr;
  TpdfDict* w = nullptr;
  PdfGetSignatureField(signed_.get(), "Kaputt", f, w);
  auto bad = std::make_unique<TpdfDict>();
  // The ranges need no meaning here: the validation data are collected from Contents, and the text
  // in it is no CMS.
  bad->Put("ByteRange", TpdfArray::FromNumbers({0, 1, 2, 3}));
  bad->Put("Contents", std::make_unique<TpdfString>(PdfBytes("no cms"), false));
  f->Put("V", signed_->AddRef(std::move(bad)));

  const TBytes ltv = PdfAddLtv(signed_.get(), pki.Http(), nullptr);
  auto ltvDoc = TpdfDocument::LoadFromBytes(ltv);
  TpdfDict* dss = ltvDoc->DictDict(ltvDoc->Catalog(), "DSS");
  ASSERT_NE(dss, nullptr);
  TpdfDict* vri = ltvDoc->DictDict(dss, "VRI");
  ASSERT_NE(vri, nullptr);
  // The unreadable signature is passed over without an entry and without stopping the work on the
  // other one.
  EXPECT_EQ(vri->Count(), 1);
  EXPECT_EQ(vri->Keys(0), PdfVriKey(withBroken));
  // Both tokens count: the good one's TSA chain still arrives through the first token.
  EXPECT_GE(ltvDoc->DictArray(dss, "Certs")->Count(), 3);
}

// ---- End to end over a local HTTP server ----

// Answers absolute-form requests ("POST http://ocsp.test/inter HTTP/1.0") on 127.0.0.1 with a
// handler, so the addresses inside the certificates work unchanged and nothing leaves the host.
class TLocalHttpServer {
 public:
  using THandler = std::function<TBytes(const std::string&, const std::string&, const TBytes&)>;
  // The socket is bound and listening before the thread starts, so a client may connect at once
  // and wait in the queue. Port 0 lets the system pick a free port, which getsockname then reads
  // back for Client().
  explicit TLocalHttpServer(THandler AHandler) : FHandler(std::move(AHandler)) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FSocket, 8);
    socklen_t len = sizeof a;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  // The order matters: FStop is set first, then shutdown wakes the thread from accept, and join
  // waits until it has left the members alone. A std::thread destroyed while still joinable would
  // end the program.
  ~TLocalHttpServer() {
    FStop = true;
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  // The client side: every address goes to this server.
  TpdfHttpFunc Client() const {
    // Copied so that the returned function does not point to this object. The server must still be
    // running when the function is called.
    const int port = FPort;
    return [port](const std::string& AUrl, const std::string& AType, const TBytes& ABody) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        throw Exception("connect");
      }
      // The full address stands in the request line, as in a request to a proxy, and so tells the
      // handler which service was meant. An empty body turns the request into a GET.
      std::string head = (ABody.empty() ? "GET " : "POST ") + AUrl + " HTTP/1.0\r\nContent-Type: " + AType +
                         "\r\nContent-Length: " + std::to_string(ABody.size()) + "\r\n\r\n";
      TBytes req(head.begin(), head.end());
      req.insert(req.end(), ABody.begin(), ABody.end());
      SendAll(s, req);
      // No limit: the server closes the connection after its answer, and that marks the end.
      TBytes resp = ReadAll(s, SIZE_MAX);
      close(s);
      const std::string text(resp.begin(), resp.end());
      const size_t end = text.find("\r\n\r\n");
      // The first 12 characters hold version and status. The 404 that Serve sends for a throwing
      // handler becomes an Exception here, so the library sees a failed request.
      if (end == std::string::npos || text.compare(0, 12, "HTTP/1.0 200") != 0) throw Exception("HTTP error");
      return TBytes(resp.begin() + static_cast<std::ptrdiff_t>(end + 4), resp.end());
    };
  }

 private:
  // send may take only a part of the data, hence the loop. MSG_NOSIGNAL keeps a closed peer from
  // ending the process by a signal; an error just ends the sending.
  static void SendAll(int s, const TBytes& AData) {
    size_t done = 0;
    while (done < AData.size()) {
      const ssize_t n = send(s, AData.data() + done, AData.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Stops at the end of the stream, on an error or once AWant bytes are there. It reads whole
  // buffers, so it may return more than AWant.
  static TBytes ReadAll(int s, size_t AWant) {
    TBytes r;
    uint8_t buf[4096];
    while (r.size() < AWant) {
      const ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      r.insert(r.end(), buf, buf + n);
    }
    return r;
  }
  // Runs in FThread and handles one connection after the other, so the handler is not entered
  // twice at once. A failing accept is the sign to stop.
  void Serve() {
    while (!FStop) {
      const int c = accept(FSocket, nullptr, nullptr);
      if (c < 0) return;
      TBytes in;
      uint8_t buf[4096];
      size_t headEnd = std::string::npos, length = 0;
      // The client keeps its side open while it waits for the answer, so reading until the end of
      // the stream would block both. The loop therefore stops as soon as the header and the
      // announced body are complete.
      while (true) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.insert(in.end(), buf, buf + n);
        const std::string text(in.begin(), in.end());
        if (headEnd == std::string::npos && (headEnd = text.find("\r\n\r\n")) != std::string::npos) {
          // Skips the 16 characters of the header name; stoul stops at the line end. A hit behind
          // the header would belong to the body and does not count, and without a hit the length
          // is 0.
          const size_t cl = text.find("Content-Length: ");
          length = cl < headEnd ? std::stoul(text.substr(cl + 16)) : 0;
        }
        // With headEnd 120 and a body of 50 bytes, the request is complete at 120 + 4 + 50 = 174
        // bytes.
        if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length) break;
      }
      const std::string text(in.begin(), in.end());
      const std::string line = text.substr(0, text.find("\r\n"));
      const size_t sp = line.find(' ');
      const std::string url = line.substr(sp + 1, line.rfind(' ') - sp - 1);
      const size_t ct = text.find("Content-Type: ");
      const std::string type = text.substr(ct + 14, text.find("\r\n", ct) - ct - 14);
      TBytes body(in.begin() + static_cast<std::ptrdiff_t>(std::min(in.size(), headEnd + 4)), in.end());
      std::string status = "200 OK";
      TBytes answer;
      // An exception that left the thread's function would end the program, so it becomes an error
      // status for the client.
      try {
        answer = FHandler(url, type, body);
      } catch (const std::exception&) {
        status = "404 Not Found";
      }
      const std::string head =
          "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n";
      TBytes out(head.begin(), head.end());
      out.insert(out.end(), answer.begin(), answer.end());
      SendAll(c, out);
      // Tells the client's ReadAll that the answer is complete.
      close(c);
    }
  }

  THandler FHandler;
  int FSocket = -1;
  int FPort = 0;
  // Written by the destructor's thread and read by the serving one, hence atomic.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST(SignatureEndToEnd, BltaOverALocalHttpServer) {
  SIGN_PKI();
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TTestSigner s(pki);
  // The handler runs on the server's thread while the test waits inside its request, so the two do
  // not use pki at the same time. The server is declared after pki and s and stops before they go.
  TLocalHttpServer server([&pki](const std::string& AUrl, const std::string& AType, const TBytes& ABody) {
    return pki.Answer(AUrl, AType, ABody);
  });
  auto doc = NewDocument();
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBLTA;
  o.TimestampUrl = "http://tsa.test/";
  o.Http = server.Client();
  // Only the leaf goes in: the intermediate and root come through caIssuers.
  const TpdfSigner leafOnly = TpdfSigner::FromKey(s.Cert.get(), {}, pki.Key("signer"));
  const TBytes file = PdfSignDocument(doc.get(), leafOnly, o);
  const std::string path = pki.File("e2e.pdf");
  WriteBytes(path, file);
  CheckWithOracles(pki, path, file, 2);
  auto back = TpdfDocument::LoadFromBytes(file);
  TpdfCertificateList certs;
  TValidationData data;
  PdfReadDss(back.get(), certs, data);
  // The same numbers as in StoreHoldsChainsOcspAndCrlsReadableByOpenssl, where the intermediate
  // was handed in: what the signer left out has been fetched.
  EXPECT_EQ(certs.Count(), 4);
  EXPECT_EQ(data.Ocsps.size(), 2u);
  EXPECT_EQ(data.Crls.size(), 1u);
}

}  // namespace

}  // namespace zefPdf_Signature_test
