/*
 * Tests signing, reading and extending CMS signatures, and the request, response and token steps
 * of time stamping. Messages travel both ways: what PdfCmsSign and PdfTimestampRespond build is
 * verified by openssl, and what openssl builds is read with TpdfCms. Other tests take a signed
 * message apart with TpdfDer, exchange some fields and read the result again. Keys, certificates
 * and scratch files come from the shared TPkiFixtures, so tests reuse file names such as data.bin
 * and write them before use.
 */
#include "pdf/pki/zefPdf.CryptoCms.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/PkiFixtures.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_CryptoCms_test {

namespace {

using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::RunProgram;
using zef::test::TPkiFixtures;
using zef::test::WriteBytes;
using zef::test::WriteText;

// A macro rather than a function, because it has to declare fx in the scope of the test. The cast
// to void keeps a test that does not use fx free of warnings.
#define PKI_FIXTURES()                     \
  ZEF_REQUIRE_TOOLS("openssl");             \
  TPkiFixtures& fx = *TPkiFixtures::Get(); \
  (void)fx

// Thirteen bytes ending in a line feed. The openssl calls pass -binary so that this line end is
// not converted and the digest stays the same.
const TBytes kData = {'S', 'i', 'g', 'n', 'e', 'd', ' ', 'b', 'y', 't', 'e', 's', '\n'};

// Noon without fractions, because CMS signing times are compared after a round trip through whole
// seconds.
TDateTime Utc(int y, int mo, int d) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, 12, 0, 0, 0, t));
  return t;
}

std::string CryptoMessage(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EpdfCrypto& e) {
    return e.Message();
  }
  return "";
}

// An RSA signer issued by the test CA, made once.
struct TRsaSigner {
  TpdfPrivateKey Key;
  std::unique_ptr<TpdfCertificate> Cert;
};
// The static is filled on the first call, so the fixture of that call supplies the CA, and later
// calls return the same signer without generating another 2048-bit key. It also owns the
// certificate, so the raw pointers taken from it stay valid throughout the tests.
const TRsaSigner& RsaSigner(TPkiFixtures& fx) {
  static TRsaSigner s = [&] {
    TRsaSigner r;
    r.Key = PdfGenerateRsaKey(2048);
    const TpdfCertificate ca(fx.Der("ca.crt"));
    TpdfCertRequest req = TpdfCertRequest::Create("RSA Signer");
    req.Email = "rsa@example.org";
    // The new certificate carries the signer's public key but is signed with the CA's private key.
    r.Cert = PdfCreateCertificate(req, r.Key.Pub, &ca, fx.Key("ca.key"));
    return r;
  }();
  return s;
}

TEST(CryptoCmsSign, DetachedSignaturesPassOpensslAndOurReader) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt"));
  const TpdfCertificate ecCert(fx.Der("leaf.crt"));
  const TpdfPrivateKey ecKey = fx.Key("leaf.key");
  const TRsaSigner& rsa = RsaSigner(fx);
  WriteBytes(fx.File("data.bin"), kData);
  struct TCase {
    const TpdfCertificate* Cert;
    const TpdfPrivateKey* Key;
    TpdfHashAlg Hash;
  } cases[] = {{rsa.Cert.get(), &rsa.Key, haSha256}, {rsa.Cert.get(), &rsa.Key, haSha512},
               {&ecCert, &ecKey, haSha256},          {&ecCert, &ecKey, haSha384}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(PdfHashName(c.Hash) + " " + c.Cert->DisplayName());
    // The parameters hold a bare pointer to the certificate, so c.Cert has to outlive p.
    TpdfCmsSignParams p = TpdfCmsSignParams::Create(c.Cert, *c.Key, c.Hash);
    p.Chain = {nullptr, &ca, c.Cert};  // nil skipped, the signer not repeated
    p.SigningTime = Utc(2026, 5, 4);
    // PdfCmsSign receives the digest of the content, not the content itself. It has to be made
    // with the same hash that p names, or the reader would hash the data differently.
    const TBytes cms = PdfCmsSign(PdfHash(c.Hash, kData), p);
    const std::string file = fx.File("sig.p7s");
    WriteBytes(file, cms);
    // The signature is detached, so openssl needs the data through -content. The purpose "any"
    // leaves the check of the certificate's intended use out of the test.
    Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", file, "-content", fx.File("data.bin"), "-CAfile",
             fx.File("ca.crt"), "-purpose", "any", "-out", fx.File("out.bin")});
    const std::string print = Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", file});
    for (const char* attr : {"contentType", "signingTime", "messageDigest", "signingCertificateV2"})
      EXPECT_NE(print.find(attr), std::string::npos) << attr;

    TpdfCms read(cms);
    // Signer and CA: the null entry and the repeated signer in the chain add nothing.
    EXPECT_EQ(read.Certificates().Count(), 2);
    ASSERT_NE(read.SignerCertificate(), nullptr);
    EXPECT_TRUE(read.SignerCertificate()->SameAs(c.Cert));
    EXPECT_TRUE(read.VerifySignature());
    // The signature covers the attributes, and the digest among them ties the content to it.
    // VerifySignature gets no content, so the two checks complement each other: wrong data fails
    // in DigestMatches, a wrong certificate in VerifySignature.
    EXPECT_TRUE(read.DigestMatches(read.HashContent(kData)));
    EXPECT_FALSE(read.DigestMatches(read.HashContent(TBytes{1})));
    EXPECT_FALSE(read.VerifySignature(&ca));
    EXPECT_TRUE(read.HasSigningCertificateV2());
    EXPECT_TRUE(read.SigningCertificateMatches());
    EXPECT_EQ(read.CertHashAlgorithm(), c.Hash);
    EXPECT_EQ(read.ContentType(), "1.2.840.113549.1.7.1");
    // Times are counted in days, so 1e-8 is a little less than a millisecond.
    EXPECT_NEAR(read.SigningTime(), p.SigningTime, 1e-8);
    EXPECT_EQ(read.DigestAlgorithm(), c.Hash);
    // ESSCertIDv2 names its hash only when it is not SHA-256.
    const TpdfDer ess = TpdfDer::Parse(read.SignedAttributes());
    for (const TpdfDer& a : ess.Children())
      if (a.Child(0).AsOid() == "1.2.840.113549.1.9.16.2.47") {
        // The path leads through the SET of values, the signing-certificate SEQUENCE and its list
        // to the first entry. Its first field is an algorithm SEQUENCE (30) if a hash is named,
        // and otherwise the hash value itself.
        EXPECT_EQ(a.Child(1).Child(0).Child(0).Child(0).Child(0).FTag == 0x30, c.Hash != haSha256);
      }
    // Version 1 goes with plain data content and a signer named by issuer and serial number.
    EXPECT_EQ(TpdfDer::Parse(cms).Child(1).Inner().Child(0).AsInt(), 1);
  }
}

TEST(CryptoCmsSign, AttributesVersionsAndChains) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt"));
  const TpdfCertificate ecCert(fx.Der("leaf.crt"));
  TpdfCmsSignParams p = TpdfCmsSignParams::Create(&ecCert, fx.Key("leaf.key"), haSha256);
  // No signing time: three attributes, sorted by their encodings.
  TpdfCms plain(PdfCmsSign(PdfHash(haSha256, kData), p));
  const auto attrs = TpdfDer::Parse(plain.SignedAttributes()).Children();
  ASSERT_EQ(attrs.size(), 3u);
  // DER requires the elements of a SET in ascending order of their encodings. The signature is
  // computed over these bytes, so another order would break it for a strict reader.
  EXPECT_LT(attrs[0].Raw(), attrs[1].Raw());
  EXPECT_LT(attrs[1].Raw(), attrs[2].Raw());
  // A missing signing time is reported as 0, not as an error.
  EXPECT_EQ(plain.SigningTime(), 0);

  // 2051 lies outside the years 1950 to 2049 of UTCTime, so the attribute has to switch to
  // GeneralizedTime, tag 18, which is checked below.
  p.SigningTime = Utc(2051, 1, 1);
  p.Chain = {&ca, &ca};
  p.EContentType = "1.2.3.4";
  p.EContent = kData;
  // With EContent set, the passed digest DE AD is not used: the message digest found later is the
  // hash of kData.
  const TBytes cms = PdfCmsSign({0xDE, 0xAD}, p);
  TpdfCms enc(cms);
  // An encapsulated type other than plain data raises the SignedData version from 1 to 3.
  EXPECT_EQ(TpdfDer::Parse(cms).Child(1).Inner().Child(0).AsInt(), 3);
  EXPECT_EQ(enc.EContent(), kData);
  EXPECT_EQ(enc.EContentType(), "1.2.3.4");
  EXPECT_TRUE(enc.DigestMatches(PdfHash(haSha256, kData)));
  EXPECT_TRUE(enc.VerifySignature());
  EXPECT_EQ(enc.Certificates().Count(), 2);  // the twice-listed CA is embedded twice, read once
  // Child 3 is the certificate field. It holds the signer and the CA twice, while the reader's
  // list above contains each certificate once.
  EXPECT_EQ(TpdfDer::Parse(cms).Child(1).Inner().Child(3).Count(), 3);
  for (const TpdfDer& a : TpdfDer::Parse(enc.SignedAttributes()).Children())
    if (a.Child(0).AsOid() == "1.2.840.113549.1.9.5") {
      EXPECT_EQ(a.Child(1).Child(0).FTag, 0x18);
    }

  p.Certificate = nullptr;
  // The missing certificate is reported before the digest matters. With a certificate but an empty
  // key, signing fails with a different message.
  EXPECT_EQ(CryptoMessage([&] { PdfCmsSign({}, p); }), "CMS: Zertifikat fehlt.");
  TpdfCmsSignParams noKey = TpdfCmsSignParams::Create(&ecCert, TpdfPrivateKey{}, haSha256);
  EXPECT_EQ(CryptoMessage([&] { PdfCmsSign({1}, noKey); }), "Kein privater Schlüssel.");
}

TEST(CryptoCmsRead, OpensslOutputs) {
  PKI_FIXTURES();
  const TpdfCertificate ecCert(fx.Der("leaf.crt"));
  WriteBytes(fx.File("data.bin"), kData);
  struct TCase {
    std::vector<std::string> Flags;
    // Attrs tells whether signed attributes exist, KeyId whether the signer is named by key
    // identifier instead of issuer and serial number, and Content whether the data is embedded.
    bool Attrs, KeyId, Content;
  } cases[] = {
      {{"-cades"}, true, false, false},
      {{"-noattr"}, false, false, false},
      {{"-keyid"}, true, true, false},
      {{"-nodetach"}, true, false, true},
      {{"-nodetach", "-stream", "-outform", "DER"}, true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Flags[0] + (c.Flags.size() > 1 ? " stream" : ""));
    std::vector<std::string> args{"cms", "-sign", "-binary", "-in", fx.File("data.bin"), "-signer", fx.File("leaf.crt"),
                                  "-inkey", fx.File("leaf.key"), "-certfile", fx.File("ca.crt"), "-outform", "DER",
                                  "-out", fx.File("os.p7s")};
    args.insert(args.end(), c.Flags.begin(), c.Flags.end());
    Openssl(args);
    TBytes der = ReadBytes(fx.File("os.p7s"));
    // A signature in a PDF sits in a field of fixed size filled up with zeros. The reader has to
    // stop at the length given by the outer header, so Raw returns the message without the 4000
    // extra bytes.
    der.resize(der.size() + 4000, 0);  // Contents padding
    TpdfCms cms(der);
    EXPECT_EQ(cms.Raw().size(), der.size() - 4000);
    ASSERT_NE(cms.SignerCertificate(), nullptr);
    EXPECT_TRUE(cms.SignerCertificate()->SameAs(&ecCert));
    EXPECT_EQ(cms.Certificates().Count(), 2);
    EXPECT_EQ(cms.HasSignedAttributes(), c.Attrs);
    // Without signed attributes VerifySignature returns false.
    EXPECT_EQ(cms.VerifySignature(), c.Attrs);
    EXPECT_TRUE(cms.DigestMatches(cms.HashContent(kData)));
    // Without attributes there is also no stored message digest to compare with, so DigestMatches
    // returns true even for the digest {1, 2}. Callers have to look at both results.
    EXPECT_EQ(cms.DigestMatches({1, 2}), !c.Attrs);
    // The two ways of naming the signer exclude each other, so exactly one of these values is
    // empty.
    EXPECT_EQ(cms.SignerKeyId().empty(), !c.KeyId);
    EXPECT_EQ(cms.SignerIssuerRaw().empty(), c.KeyId);
    EXPECT_EQ(cms.EContent(), c.Content ? kData : TBytes{});
    if (c.Flags[0] == "-cades") {
      EXPECT_TRUE(cms.HasSigningCertificateV2());
      EXPECT_TRUE(cms.SigningCertificateMatches());
    }
    // These messages carry ordinary data, so asking for time-stamp information yields an invalid
    // record instead of an exception.
    EXPECT_FALSE(cms.TstInfo().Valid);
  }
}

TEST(CryptoCmsRead, SigningCertificateVersionsAndUnsignedAttributes) {
  PKI_FIXTURES();
  const TpdfCertificate ecCert(fx.Der("leaf.crt"));
  TpdfCmsSignParams p = TpdfCmsSignParams::Create(&ecCert, fx.Key("leaf.key"), haSha256);
  p.UnsignedAttrs = {DerSequence({DerOid("1.2.3.9"), DerSet({DerNull()})})};
  const TBytes cms = PdfCmsSign(PdfHash(haSha256, kData), p);
  TpdfCms read(cms);
  EXPECT_TRUE(read.SigningCertificateMatches());
  EXPECT_EQ(read.UnsignedAttributes().size(), 1u);

  // The signed attributes swapped for a version 1 attribute (SHA-1): read, though no longer signed.
  const TBytes essV1 = DerSequence({DerOid("1.2.840.113549.1.9.16.2.12"),
                                    DerSet({DerSequence({DerSequence({DerSequence({DerOctetString(
                                        PdfHash(haSha1, ecCert.Raw()))})})})})});
  // Child(1) is the [0] wrapper and Inner the SignedData. The signer infos are child 4 here
  // because the optional certificates are present as child 3.
  const TpdfDer sd0 = TpdfDer::Parse(cms).Child(1).Inner();
  std::vector<TBytes> siParts;
  // In a SignerInfo the signed attributes carry the context tag 0. That field is replaced while
  // the others are copied byte for byte, including the old signature.
  for (const TpdfDer& k : sd0.Child(4).Child(0).Children())
    siParts.push_back(k.IsContext(0) ? DerTlv(0xA0, essV1) : k.Raw());
  std::vector<TBytes> sdParts;
  for (const TpdfDer& k : sd0.Children()) sdParts.push_back(k.Raw());
  sdParts.back() = DerSet({DerSequence(siParts)});
  TpdfCms v1(DerSequence({DerOid("1.2.840.113549.1.7.2"), DerExplicit(0, DerSequence(sdParts))}));
  EXPECT_FALSE(v1.HasSigningCertificateV2());
  // The version 1 attribute has no algorithm field; its hash is SHA-1 by definition.
  EXPECT_EQ(v1.CertHashAlgorithm(), haSha1);
  EXPECT_TRUE(v1.SigningCertificateMatches());
  // The old signature was made over the original attributes, so it cannot fit the replaced ones,
  // although the certificate hash still matches.
  EXPECT_FALSE(v1.VerifySignature());

  // Two SignerInfos: only the first is read, and adding a timestamp keeps only that one.
  std::vector<TBytes> kids;
  const TpdfDer sd = TpdfDer::Parse(cms).Child(1).Inner();
  for (const TpdfDer& k : sd.Children()) kids.push_back(k.Raw());
  const TBytes si = sd.Child(4).Child(0).Raw();
  TBytes otherSi = si;
  // The signer infos are the last field. The SET is written directly from the two concatenated
  // copies.
  kids.back() = DerTlv(0x31, DerConcat({si, otherSi}));
  const TBytes two = DerSequence({DerOid("1.2.840.113549.1.7.2"), DerExplicit(0, DerSequence(kids))});
  // A SEQUENCE with the INTEGER 7 is enough here, since the attribute value is stored and handed
  // back as it is.
  const TBytes token = {0x30, 0x03, 0x02, 0x01, 0x07};
  const TBytes stamped = PdfCmsAddUnsignedAttr(two, kOidTimestampToken, token);
  TpdfCms back(stamped);
  EXPECT_EQ(TpdfDer::Parse(stamped).Child(1).Inner().Child(4).Count(), 1);
  EXPECT_EQ(back.TimestampTokens(), std::vector<TBytes>{token});
  EXPECT_EQ(back.UnsignedAttributes().size(), 2u);
  // Unsigned attributes lie outside the signature, so adding one must leave the signed attributes
  // byte for byte unchanged.
  EXPECT_TRUE(back.VerifySignature());
  EXPECT_EQ(back.SignedAttributes(), read.SignedAttributes());
}

TEST(CryptoCmsRead, HostileAndMalformed) {
  PKI_FIXTURES();
  const TpdfCertificate ecCert(fx.Der("leaf.crt"));
  const TBytes cms = PdfCmsSign(PdfHash(haSha256, kData), TpdfCmsSignParams::Create(&ecCert, fx.Key("leaf.key"), haSha256));
  const TpdfDer sd = TpdfDer::Parse(cms).Child(1).Inner();
  // Hands the encoded fields of the valid SignedData to AChange and wraps the result again, so
  // each case differs from a readable message in one place. Index 3 holds the certificates and the
  // last index the signer infos.
  auto rebuild = [&](const std::function<void(std::vector<TBytes>&)>& AChange) {
    std::vector<TBytes> kids;
    for (const TpdfDer& k : sd.Children()) kids.push_back(k.Raw());
    AChange(kids);
    return DerSequence({DerOid("1.2.840.113549.1.7.2"), DerExplicit(0, DerSequence(kids))});
  };
  EXPECT_EQ(CryptoMessage([&] { TpdfCms(rebuild([](auto& k) { k.back() = DerSet({}); })); }), "CMS: kein Unterzeichner.");
  EXPECT_EQ(CryptoMessage([&] { TpdfCms(DerSequence({DerOid("1.2.840.113549.1.7.1"), DerExplicit(0, DerNull())})); }),
            "CMS: keine SignedData-Struktur.");
  // An indefinite SEQUENCE that breaks off after a tag fails in the ASN.1 layer, so EpdfAsn1
  // arrives unchanged and not as an EpdfCrypto.
  EXPECT_THROW(TpdfCms(TBytes{0x30, 0x80, 0x06}), EpdfAsn1);

  // 5,000 distinct certificates (and a broken one, skipped) read in linear time.
  const TpdfPrivateKey key = fx.Key("leaf.key");
  const double t0 = zef::test::CpuSeconds();
  TpdfCertRequest r = TpdfCertRequest::Create("Many");
  // Serial number 1 occupies a single content byte, which can be overwritten below without
  // changing a length.
  r.Serial = TpdfBig::One();
  const TBytes tmpl = PdfCreateCertificate(r, key.Pub, nullptr, key)->Raw();
  const TpdfDer serial = TpdfDer::Parse(tmpl).Child(0).Child(1);
  TBytes many;
  for (int i = 0; i < 5000; ++i) {
    TBytes c = tmpl;
    // The low seven bits of i go into the serial number and the rest into the last signature byte,
    // so each pair occurs once. For i = 130 the serial is 2 and the last byte is changed by 1.
    // Staying below 80 keeps the serial positive.
    c[serial.ContentOffset()] = static_cast<uint8_t>(i & 0x7F);  // a different certificate each
    c[serial.ContentOffset() - 2] = static_cast<uint8_t>(0x02);
    if (i >= 128) c.back() ^= static_cast<uint8_t>(i >> 7);
    many.insert(many.end(), c.begin(), c.end());
  }
  const TBytes broken = {0x30, 0x03, 0x02, 0x01, 0x01};
  many.insert(many.end(), broken.begin(), broken.end());
  const TBytes big = rebuild([&](auto& k) { k[3] = DerTlv(0xA0, many); });
  TpdfCms read(big);
  // The broken entry at the end is skipped and not counted. The signer's own certificate was
  // replaced along with the others, so none is found for the signature.
  EXPECT_EQ(read.Certificates().Count(), 5000);
  EXPECT_EQ(read.SignerCertificate(), nullptr);
  EXPECT_TRUE(zef::test::NoHang(t0));
}

// ---- Time stamps ----

std::string TsaConfig(TPkiFixtures& fx) {
  const std::string conf = fx.File("tsa.cnf");
  // Each call resets the counter to 01, and openssl increments it before use, so the first token
  // gets the serial number 02.
  WriteText(fx.File("tsaserial"), "01\n");
  WriteText(conf, "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\ndir = " + fx.File("") +
                      "\nserial = $dir/tsaserial\ncrypto_device = builtin\nsigner_cert = $dir/tsa.crt\n"
                      "certs = $dir/ca.crt\nsigner_key = $dir/tsa.key\nsigner_digest = sha256\n"
                      "default_policy = 1.2.3.4.5\ndigests = sha256, sha384, sha512\naccuracy = secs:1\n"
                      "ordering = yes\ntsa_name = yes\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
  return conf;
}

TEST(CryptoTimestamp, RequestsAndOpensslTokens) {
  PKI_FIXTURES();
  const TBytes digest = PdfHash(haSha256, kData);
  TpdfBig nonce;
  const TBytes req = PdfTimestampRequest(haSha256, digest, nonce);
  // Below 64 bits the nonce fits into eight content bytes without an extra sign byte.
  EXPECT_LT(nonce.BitLength(), 64);
  WriteBytes(fx.File("req.tsq"), req);
  const std::string text = Openssl({"ts", "-query", "-in", fx.File("req.tsq"), "-text"});
  EXPECT_NE(text.find("Certificate required: yes"), std::string::npos);
  EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos);

  Openssl({"ts", "-reply", "-config", TsaConfig(fx), "-queryfile", fx.File("req.tsq"), "-out", fx.File("resp.tsr")});
  // Unwraps the response: the status is checked and the CMS token inside it returned.
  const TBytes token = PdfTimestampToken(ReadBytes(fx.File("resp.tsr")));
  TpdfCms cms(token);
  const TpdfTstInfo info = cms.TstInfo();
  ASSERT_TRUE(info.Valid);
  EXPECT_EQ(info.Policy, "1.2.3.4.5");
  EXPECT_EQ(info.ImprintHash, haSha256);
  EXPECT_EQ(info.ImprintDigest, digest);
  EXPECT_EQ(info.Nonce, nonce);
  EXPECT_EQ(info.Serial.ToHex(), "02") << info.Serial.ToHex();  // openssl counts on from the serial file
  EXPECT_EQ(info.Tsa, "CN=Test TSA, O=Zeit GmbH, C=DE");
  // Allows one hour, as 1.0 / 24 of a day, between the two clock readings.
  EXPECT_NEAR(info.GenTime, NowUTC(), 1.0 / 24);
  ASSERT_NE(cms.SignerCertificate(), nullptr);
  EXPECT_TRUE(cms.SignerCertificate()->HasExtKeyUsage("1.3.6.1.5.5.7.3.8"));
  EXPECT_TRUE(cms.VerifySignature());
  // The content of a token is embedded, so its own EContent is hashed. The digest of kData is a
  // different one and sits inside that content as the imprint.
  EXPECT_TRUE(cms.DigestMatches(cms.HashContent(cms.EContent())));
  EXPECT_TRUE(cms.SigningCertificateMatches());
  const TpdfCertificate ca(fx.Der("ca.crt"));
  std::string problem;
  // The chain runs from the signer to its issuer and is checked at the time of the stamp, not at
  // the present time, together with the time-stamping usage.
  EXPECT_TRUE(PdfCheckChain({cms.SignerCertificate(), &ca}, info.GenTime, "1.3.6.1.5.5.7.3.8", problem)) << problem;
}

TEST(CryptoTimestamp, ResponderTokensPassOpensslVerify) {
  PKI_FIXTURES();
  const TpdfCertificate tsa(fx.Der("tsa.crt"));
  const TpdfCertificate ca(fx.Der("ca.crt"));
  const TBytes digest = PdfHash(haSha384, kData);
  TpdfBig nonce;
  const TBytes req = PdfTimestampRequest(haSha384, digest, nonce);
  const TBytes resp = PdfTimestampRespond(req, &tsa, fx.Key("tsa.key"), {&ca}, TpdfBig::FromInt(4711), NowUTC());
  WriteBytes(fx.File("our.tsq"), req);
  WriteBytes(fx.File("our.tsr"), resp);
  const std::string out = Openssl({"ts", "-verify", "-queryfile", fx.File("our.tsq"), "-in", fx.File("our.tsr"),
                                   "-CAfile", fx.File("ca.crt"), "-untrusted", fx.File("tsa.crt")});
  EXPECT_NE(out.find("Verification: OK"), std::string::npos);

  TpdfCms cms(PdfTimestampToken(resp));
  const TpdfTstInfo info = cms.TstInfo();
  EXPECT_TRUE(info.Valid);
  // The request names no policy, so the responder puts in its own.
  EXPECT_EQ(info.Policy, "1.2.3.4.1");
  EXPECT_EQ(info.ImprintDigest, digest);
  EXPECT_EQ(info.ImprintHash, haSha384);
  EXPECT_EQ(info.Serial, TpdfBig::FromInt(4711));
  EXPECT_EQ(info.Nonce, nonce);
  // The time is in the token's content, and the responder adds no signing-time attribute.
  EXPECT_EQ(cms.SigningTime(), 0);
  EXPECT_EQ(cms.Certificates().Count(), 2);

  // A request without nonce and without certReq still gets the certificates, and no nonce.
  const TBytes bare = DerSequence({DerInt64(1), TpdfDer::Parse(req).Child(1).Raw()});
  TpdfCms bareToken(PdfTimestampToken(PdfTimestampRespond(bare, &tsa, fx.Key("tsa.key"), {}, TpdfBig::One(), NowUTC())));
  EXPECT_TRUE(bareToken.TstInfo().Nonce.IsZero());
  // The chain passed here is empty, so only the responder's own certificate is embedded.
  EXPECT_EQ(bareToken.Certificates().Count(), 1);
}

TEST(CryptoTimestamp, ResponseStatusTable) {
  const TBytes token = DerSequence({DerOid("1.2.3")});
  struct TCase {
    TBytes Response;
    std::string Error;
  } cases[] = {
      {DerSequence({DerSequence({DerInt64(0)}), token}), ""},
      {DerSequence({DerSequence({DerInt64(1)}), token}), ""},
      {DerSequence({DerSequence({DerInt64(2), DerSequence({DerUtf8String("bad"), DerUtf8String("request")})})}),
       "Zeitstempeldienst lehnt ab (Status 2) bad request"},
      {DerSequence({DerSequence({DerInt64(5), DerBitString({0x80})})}), "Zeitstempeldienst lehnt ab (Status 5) "},
      {DerSequence({DerSequence({DerInt64(0)})}), "Zeitstempeldienst: kein Token."},
  };
  for (const TCase& c : cases) {
    TBytes got;
    // Status 0 and 1 both yield the token. With another status the texts are joined by a space;
    // without any, as for status 5, the message ends in the space after the bracket. A granted
    // response that lacks a token is an error of its own.
    EXPECT_EQ(CryptoMessage([&] { got = PdfTimestampToken(c.Response); }), c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(got, token);
    }
  }
  // A response without a status field or with a cut-off header fails while parsing, so it raises
  // EpdfAsn1 and not the service's own error.
  EXPECT_THROW(PdfTimestampToken({0x30, 0x00}), EpdfAsn1);
  EXPECT_THROW(PdfTimestampToken({0x04}), EpdfAsn1);
}

}  // namespace

}  // namespace zefPdf_CryptoCms_test
