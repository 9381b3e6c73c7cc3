/*
 * Checks reading, issuing, listing, PEM handling and chain checking of X.509 certificates, with
 * the OpenSSL command line and library as independent judges. Expected values come from three
 * places: fixture certificates whose fields are known, the text or accessors of OpenSSL, and
 * certificates issued inside the tests. Odd encodings are made by issuing an ordinary certificate,
 * splitting its signed part into DER pieces, swapping some of them and signing again, so a test
 * fails on the changed piece and not on the signature. Tests that use the fixtures share one
 * fixture object and write their output files through it, while the remaining ones need only keys
 * generated on the spot.
 */
#include "pdf/pki/zefPdf.CryptoX509.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <regex>

#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/PkiFixtures.h"
#include "tests/pdf/ToolOracle.h"

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::TPkiFixtures;
using zef::test::WriteBytes;

// A macro and not a function, because it declares fx in the scope of the calling test. The cast to
// void keeps the compiler quiet in a test that never touches fx.
#define PKI_FIXTURES()                   \
  ZEF_REQUIRE_TOOLS("openssl");           \
  TPkiFixtures& fx = *TPkiFixtures::Get(); \
  (void)fx

// Returns the first capture group of the first match, so the pattern needs one pair of parentheses
// around the wanted value. Without a match the result is empty, which makes the caller's
// comparison fail instead of throwing.
std::string OpensslValue(const std::string& AText, const std::string& APattern) {
  std::smatch m;
  return std::regex_search(AText, m, std::regex(APattern)) ? m[1].str() : std::string();
}

// Uses EXPECT_TRUE because the fatal ASSERT macros only compile in functions returning void. An
// impossible date is therefore reported, but the test goes on with whatever t holds.
TDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, t));
  return t;
}

TEST(CryptoX509Read, RichLeafAgainstOpenssl) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt"));
  TBytes der = fx.Der("leaf.crt");
  const TBytes bare = der;
  der.insert(der.end(), {0x00, 0x01, 0x02});  // trailing bytes are ignored
  const TpdfCertificate leaf(der);
  const std::string text =
      Openssl({"x509", "-in", fx.File("leaf.crt"), "-noout", "-text", "-fingerprint", "-sha256"});

  // Raw must end where the outer SEQUENCE ends. If the three appended bytes stayed in, the
  // fingerprint below would differ from that of OpenSSL too.
  EXPECT_EQ(leaf.Raw(), bare);
  std::string fp = OpensslValue(text, "Fingerprint=([0-9A-F:]+)");
  // OpenSSL prints the digest as colon-separated pairs, Fingerprint returns bare upper-case hex.
  // SHA-1 has 20 bytes, hence the 40 digits expected below.
  fp.erase(std::remove(fp.begin(), fp.end(), ':'), fp.end());
  EXPECT_EQ(leaf.Fingerprint(haSha256), fp);
  EXPECT_EQ(leaf.Fingerprint(haSha1).size(), 40u);
  EXPECT_EQ(leaf.Version(), 3);
  // Nine bytes, more than a 64-bit integer can hold, and the leading zero digit has to survive
  // because ToHex works in whole bytes.
  EXPECT_EQ(leaf.Serial().ToHex(), "0123456789ABCDEF01");
  // The text runs from the last encoded attribute to the first. A type without a short name
  // appears as its dotted OID, and the comma inside the organization stays unescaped, so this
  // string is for display and cannot be split back into attributes.
  EXPECT_EQ(leaf.Subject(), "E=max@example.org, CN=Max Muster, 2.5.4.65=Pseudo, O=Beispiel, Muster & Co, C=DE");
  EXPECT_EQ(leaf.Issuer(), "CN=Test Root, O=Test CA GmbH, C=DE");
  EXPECT_EQ(leaf.DisplayName(), "Max Muster");
  EXPECT_EQ(leaf.IssuerDisplayName(), "Test Root");
  EXPECT_EQ(leaf.Email(), "max@example.org");
  EXPECT_EQ(leaf.PublicKey().KeyType, pkEc);
  EXPECT_EQ(leaf.KeyUsage(), kKuDigitalSignature | kKuNonRepudiation);
  EXPECT_TRUE(leaf.HasKeyUsage());
  EXPECT_FALSE(leaf.IsCA());
  // -1 means that no path length is given. It must stay distinct from 0, which is a real limit
  // that forbids any intermediate below the certificate.
  EXPECT_EQ(leaf.PathLen(), -1);
  EXPECT_EQ(leaf.ExtKeyUsage(), (std::vector<std::string>{"1.3.6.1.5.5.7.3.4", "1.3.6.1.4.1.311.10.3.12"}));
  EXPECT_TRUE(leaf.HasExtKeyUsage("1.3.6.1.5.5.7.3.4"));
  EXPECT_EQ(leaf.Emails(), (std::vector<std::string>{"max@example.org", "second@example.org"}));
  EXPECT_EQ(leaf.OcspUrls(), std::vector<std::string>{"http://ocsp.example.org"});
  EXPECT_EQ(leaf.CaIssuerUrls(), std::vector<std::string>{"http://ca.example.org/ca.cer"});
  EXPECT_EQ(leaf.CrlUrls(), (std::vector<std::string>{"http://crl.example.org/a.crl", "http://crl.example.org/b.crl"}));
  EXPECT_EQ(leaf.Policies(), (std::vector<std::string>{"1.2.3.4", "2.5.29.32.0"}));
  EXPECT_TRUE(leaf.Qualified());
  // OpenSSL puts the identifier on the line after its heading, so the pattern has to step over a
  // line break and the indentation.
  std::string ski = OpensslValue(text, "Subject Key Identifier: *\\n *([0-9A-F:]+)");
  ski.erase(std::remove(ski.begin(), ski.end(), ':'), ski.end());
  EXPECT_EQ(Hex(leaf.SubjectKeyId()), ski);
  EXPECT_EQ(leaf.AuthorityKeyId(), ca.SubjectKeyId());

  EXPECT_TRUE(ca.IsCA());
  EXPECT_EQ(ca.PathLen(), 1);
  EXPECT_EQ(ca.KeyUsage(), kKuKeyCertSign | kKuCrlSign);
  EXPECT_TRUE(ca.IsSelfIssued());
  EXPECT_TRUE(leaf.IsIssuedBy(ca));
  EXPECT_FALSE(ca.IsIssuedBy(leaf));
  EXPECT_TRUE(ca.IsIssuedBy(ca));
  // Both ends of the validity period are inclusive. TDateTime counts in days, so 1.0 / 86400 is
  // one second, the smallest step that must already be refused.
  EXPECT_TRUE(ca.ValidAt(ca.NotBefore()));
  EXPECT_TRUE(ca.ValidAt(ca.NotAfter()));
  EXPECT_FALSE(ca.ValidAt(ca.NotAfter() + 1.0 / 86400));
  EXPECT_FALSE(leaf.SameAs(nullptr));
  EXPECT_TRUE(leaf.SameAs(leaf.Clone().get()));
}

// A version 1 certificate has no extensions, so each getter must fall back to its "absent" value
// instead of throwing. An Edwards key is one that the reader accepts without being able to use it:
// the names stay readable, the key type is pkNone, and a signature check answers false.
TEST(CryptoX509Read, VersionOneEdwardsKeyAndBareCertificate) {
  PKI_FIXTURES();
  const TpdfCertificate v1(fx.Der("v1.crt"));
  EXPECT_EQ(v1.Version(), 1);
  EXPECT_FALSE(v1.HasKeyUsage());
  EXPECT_EQ(v1.KeyUsage(), 0);
  EXPECT_FALSE(v1.IsCA());
  EXPECT_EQ(v1.PathLen(), -1);
  EXPECT_TRUE(v1.CrlUrls().empty() && v1.ExtKeyUsage().empty() && v1.Emails().empty());
  EXPECT_TRUE(v1.VerifySignatureWith(v1.PublicKey()));

  const TpdfCertificate ed(fx.Der("ed.crt"));
  EXPECT_EQ(ed.PublicKey().KeyType, pkNone);
  EXPECT_EQ(ed.Subject(), "CN=Ed Key, O=Edwards");
  EXPECT_FALSE(ed.VerifySignatureWith(ed.PublicKey()));
  TpdfCertificateList empty;
  // The search also considers the certificate itself: v1 verifies with its own key and is returned
  // even from an empty list. That result points at the argument, not at a list entry, so it lives
  // only as long as the argument does. The signature of ed cannot be verified, which leaves null.
  EXPECT_EQ(empty.FindIssuerOf(ed), nullptr);
  EXPECT_EQ(empty.FindIssuerOf(v1), &v1);
}

TEST(CryptoX509Read, PemRoundTripWithOpenssl) {
  PKI_FIXTURES();
  const TpdfCertificate leaf(fx.Der("leaf.crt"));
  const std::string pem = leaf.ToPem();
  // Compares whole files, so line length, line endings and the final line break all have to match,
  // not just the decoded bytes.
  EXPECT_EQ(pem, zef::test::ReadText(fx.File("leaf.crt")));  // openssl writes 64-character LF lines too
  const auto back = PdfCertificatesFromBytes(TBytes(pem.begin(), pem.end()));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0]->SameAs(&leaf));
}

// A certificate rebuilt from another's tbsCertificate: AChange sees the tbs children
// (version first) and may replace any of them; the result is signed with AKey.
TBytes Resigned(const TpdfCertificate& ACert, const TpdfPrivateKey& AKey,
                const std::function<void(std::vector<TBytes>&)>& AChange) {
  // Positions for a version 3 certificate: 0 version, 1 serial, 2 signature algorithm, 3 issuer, 4
  // validity, 5 subject, 6 public key, 7 extensions. The callers rely on these indexes, and a
  // version 1 certificate, which omits the version field, would shift them.
  std::vector<TBytes> parts;
  for (const TpdfDer& c : ACert.TbsDer().Children()) parts.push_back(c.Raw());
  AChange(parts);
  // The hash has to be taken over the re-encoded tbs, after AChange has run, or the signature
  // would not match. Piece 2 is copied as it was, so the inner and outer algorithm identifiers
  // agree only if ACert was signed with the same key type and SHA-256.
  const TBytes tbs = DerSequence(parts);
  return DerSequence({tbs, PdfSigAlgId(AKey.KeyType, haSha256),
                      DerBitString(PdfSignWithKey(AKey, haSha256, PdfHash(haSha256, tbs)))});
}

// The extensions of a certificate made here, with AChange applied to their list.
std::function<void(std::vector<TBytes>&)> WithExtensions(const std::function<void(std::vector<TBytes>&)>& AChange) {
  // AChange is captured by copy because the returned function outlives the parameter it was made
  // from.
  return [AChange](std::vector<TBytes>& AParts) {
    std::vector<TBytes> exts;
    // Piece 7 is the explicit [3] wrapper. Inner steps through it to the SEQUENCE whose children
    // are the single extensions, and the same two layers are put back below.
    for (const TpdfDer& e : TpdfDer::Parse(AParts[7]).Inner().Children()) exts.push_back(e.Raw());
    AChange(exts);
    AParts[7] = DerExplicit(3, DerSequence(exts));
  };
}

// AValue goes into the OCTET STRING unchecked, which lets a test pass bytes that are no valid BIT
// STRING while the extension around them stays well-formed.
TBytes KeyUsageExtension(const TBytes& AValue) {
  return DerSequence({DerOid("2.5.29.15"), DerBoolean(true), DerOctetString(AValue)});
}

// An extension value that is not DER: OpenSSL loads the certificate and only fails when the
// usage is asked for; we skip the extension and keep the rest.
TEST(CryptoX509Read, ExtensionThatIsNotDerIsSkipped) {
  PKI_FIXTURES();
  const TpdfPrivateKey key = fx.Key("leaf.key");
  auto good = PdfCreateCertificate(TpdfCertRequest::Create("Broken Usage", Utc(2026, 1, 1)), key.Pub, nullptr, key);
  // Entry 1 is the key usage in certificates issued here. 03 7F announces a BIT STRING of 127
  // bytes with none following, so only the inner value is broken, and the outer lengths still add
  // up.
  const TBytes der = Resigned(*good, key, WithExtensions([](std::vector<TBytes>& AExts) {
                                AExts[1] = KeyUsageExtension({0x03, 0x7F});
                              }));
  const TpdfCertificate cert(der);
  EXPECT_FALSE(cert.HasKeyUsage());
  EXPECT_TRUE(cert.IsSelfIssued());
  // The key identifier stands after the broken entry, so finding it shows that reading went on
  // past the skipped extension.
  EXPECT_EQ(cert.SubjectKeyId(), good->SubjectKeyId());
  TpdfCertificateList none;
  EXPECT_EQ(none.FindIssuerOf(cert), &cert);
  WriteBytes(fx.File("brokenku.der"), der);
  EXPECT_EQ(zef::test::RunProgram({"openssl", "x509", "-inform", "DER", "-in", fx.File("brokenku.der"), "-noout"})
                .ExitCode,
            0);
}

TEST(CryptoX509Read, MalformedAndHostile) {
  ZEF_REQUIRE_TOOLS("openssl");
  // Three ways to fail: a valid SEQUENCE holding just the INTEGER 1, a length byte 85 that
  // promises five more length bytes which are not there, and no input at all.
  EXPECT_THROW(TpdfCertificate(TBytes{0x30, 0x03, 0x02, 0x01, 0x01}), EpdfAsn1);
  EXPECT_THROW(TpdfCertificate(TBytes{0x30, 0x85}), EpdfAsn1);
  EXPECT_THROW(TpdfCertificate(TBytes{}), EpdfAsn1);

  const TpdfPrivateKey key = PdfGenerateRsaKey(1024);
  const auto base = PdfCreateCertificate(TpdfCertRequest::Create("Many", Utc(2026, 1, 1)), key.Pub, nullptr, key);
  // A well-formed extension whose inner structure lacks an element refuses the certificate;
  // OpenSSL loads it and only its accessor fails.
  const TBytes shortAia = Resigned(*base, key, WithExtensions([](std::vector<TBytes>& AExts) {
    // The access description holds its method OID but no location. This is valid DER, so the
    // skipping of undecodable extension values does not apply.
    AExts.push_back(
        DerSequence({DerOid("1.3.6.1.5.5.7.1.1"), DerOctetString(DerSequence({DerSequence({DerOid("1.2")})}))}));
  }));
  EXPECT_THROW(TpdfCertificate{shortAia}, EpdfAsn1);
  zef::test::TTempDir dir;
  WriteBytes(dir.File("aia.der"), shortAia);
  EXPECT_EQ(zef::test::RunProgram({"openssl", "x509", "-inform", "DER", "-in", dir.File("aia.der"), "-noout"}).ExitCode, 0);
  // 10,000 extensions read in linear time.
  const TpdfCertificate many(Resigned(*base, key, WithExtensions([](std::vector<TBytes>& AExts) {
    const TBytes policy =
        DerSequence({DerOid("2.5.29.32"), DerOctetString(DerSequence({DerSequence({DerOid("1.2.3")})}))});
    AExts.insert(AExts.end(), 10000, policy);
  })));
  // Policies are gathered across repeated extensions without removing duplicates: 10,000 identical
  // entries give 10,000 results.
  EXPECT_EQ(many.Policies().size(), 10000u);
  EXPECT_TRUE(many.VerifySignatureWith(key.Pub));
}

TEST(CryptoX509Read, DisplayNamesAndUsageEdges) {
  const TpdfPrivateKey key = PdfGenerateRsaKey(1024);
  TpdfCertRequest r = TpdfCertRequest::Create("", Utc(2026, 1, 1));
  r.Country = "DE";
  r.Organization = "Nur Firma";
  const auto orgOnly = PdfCreateCertificate(r, key.Pub, nullptr, key);
  // DisplayName takes the common name first, then the organization, then an e-mail address, and
  // finally an empty string. The certificates here drop one source after another to reach each
  // step.
  EXPECT_EQ(orgOnly->DisplayName(), "Nur Firma");
  EXPECT_EQ(orgOnly->IssuerDisplayName(), "Nur Firma");

  const TBytes emptyName = DerSequence({});
  // Only the subject at index 5 is emptied; the issuer at index 3 keeps its name. WithExtensions
  // returns a function, which is called at once on the same pieces so that both changes end up
  // under one signature.
  const TpdfCertificate sanOnly(Resigned(*orgOnly, key, [&](std::vector<TBytes>& AParts) {
    AParts[5] = emptyName;
    WithExtensions([](std::vector<TBytes>& AExts) {
      // Tag 81 is the context-specific choice 1 of a general name, an e-mail address.
      AExts.push_back(DerSequence({DerOid("2.5.29.17"), DerOctetString(DerSequence({DerTlv(0x81, {'a', '@', 'b'})}))}));
    })(AParts);
  }));
  EXPECT_EQ(sanOnly.Subject(), "");
  EXPECT_EQ(sanOnly.DisplayName(), "a@b");
  EXPECT_EQ(sanOnly.Email(), "a@b");
  const TpdfCertificate nothing(Resigned(*orgOnly, key, [&](std::vector<TBytes>& AParts) { AParts[5] = emptyName; }));
  EXPECT_EQ(nothing.DisplayName(), "");

  // Key usage with only decipherOnly: present, mask 0. Basic constraints with path length 0.
  const TpdfCertificate decipher(Resigned(*orgOnly, key, WithExtensions([](std::vector<TBytes>& AExts) {
    // Replaces the basic constraints at index 0. The explicit 0 must be reported as 0 and not be
    // mistaken for a missing limit, which reads as -1.
    AExts[0] = DerSequence({DerOid("2.5.29.19"), DerOctetString(DerSequence({DerBoolean(true), DerInt64(0)}))});
    // 07 says that seven bits of the last byte are unused, so 00 80 carries nine bits with only
    // bit 8 set. The mask has no place for that bit and becomes 0, which is why callers must ask
    // HasKeyUsage to tell this from a missing extension.
    AExts[1] = KeyUsageExtension({0x03, 0x03, 0x07, 0x00, 0x80});
  })));
  EXPECT_TRUE(decipher.HasKeyUsage());
  EXPECT_EQ(decipher.KeyUsage(), 0);
  EXPECT_TRUE(decipher.IsCA());
  EXPECT_EQ(decipher.PathLen(), 0);

  // The issuer's name re-encoded (CN as PrintableString) is another name: no issuer found.
  const TpdfPrivateKey leafKey = PdfGenerateRsaKey(1024);
  TpdfCertRequest cr = TpdfCertRequest::Create("Root", Utc(2026, 1, 1));
  const auto root = PdfCreateCertificate(cr, key.Pub, nullptr, key);
  const auto leaf = PdfCreateCertificate(TpdfCertRequest::Create("Leaf", Utc(2026, 1, 1)), leafKey.Pub, root.get(), key);
  // Signed with the root's own key, so the signature and key identifier still fit and the name
  // encoding alone decides. The readable issuer text is equal; the search compares encoded bytes.
  const TpdfCertificate printable(Resigned(*leaf, key, [](std::vector<TBytes>& AParts) {
    AParts[3] = DerSequence({DerSet({DerSequence({DerOid("2.5.4.3"), DerPrintableString("Root")})})});
  }));
  EXPECT_EQ(printable.Issuer(), leaf->Issuer());
  TpdfCertificateList list;
  list.AddUnique(root.get());
  EXPECT_EQ(list.FindIssuerOf(*leaf), root.get());
  EXPECT_EQ(list.FindIssuerOf(printable), nullptr);
}

TEST(CryptoX509Names, TextReversedUnescapedWithShortNames) {
  const TBytes name = DerSequence({
      DerSet({DerSequence({DerOid("2.5.4.6"), DerPrintableString("DE")})}),
      // a multi-valued RDN, kept in its encoded order
      DerTlv(0x31, DerConcat({DerSequence({DerOid("2.5.4.10"), DerUtf8String("A, B=C + D")}),
                              DerSequence({DerOid("2.5.4.11"), DerUtf8String("Unit")})})),
      DerSet({DerSequence({DerOid("0.9.2342.19200300.100.1.25"), DerIa5String("org")})}),
      DerSet({DerSequence({DerOid("2.5.4.3"), DerUtf8String("Jörg")})}),
  });
  const auto entries = PdfReadName(TpdfDer::Parse(name));
  ASSERT_EQ(entries.size(), 5u);  // one entry per attribute of a multi-valued RDN
  // The reversal works on single attributes, not on RDNs: C, O, OU, DC, CN becomes CN, DC, OU, O,
  // C, so the two parts of the multi-valued RDN swap as well.
  EXPECT_EQ(PdfNameText(entries), "CN=Jörg, DC=org, OU=Unit, O=A, B=C + D, C=DE");
  EXPECT_EQ(PdfNameText({}), "");
}

// ---- Lists and PEM ----

TEST(CryptoX509Pem, BlocksLabelsAndFailures) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt"));
  const TpdfCertificate leaf(fx.Der("leaf.crt"));
  std::string leafBody = leaf.ToPem();
  // Cuts off the BEGIN line, 28 characters with its line break, and the END line, 26 characters.
  // The body keeps its own last line break, so other tags can be put around it directly.
  leafBody = leafBody.substr(28, leafBody.size() - 28 - 26);
  // CR LF and indented lines decode like plain LF lines.
  std::string crlf;
  // The body ends in a line break, so the END tag that follows is indented too and must still be
  // found.
  for (char c : leafBody) crlf += c == '\n' ? std::string("\r\n  ") : std::string(1, c);
  const std::string text = "Bag Attributes: x\n-----BEGIN TRUSTED CERTIFICATE-----\n" + leafBody +
                           "-----END TRUSTED CERTIFICATE-----\ncomment\n" + ca.ToPem() +
                           "-----BEGIN CERTIFICATE-----\n" + crlf + "-----END CERTIFICATE-----\n" +
                           "-----BEGIN CERTIFICATE-----\nAAAA\n";  // no end tag: ignored
  const auto certs = PdfCertificatesFromBytes(TBytes(text.begin(), text.end()));
  ASSERT_EQ(certs.size(), 3u);
  // The trusted block stands first in the text, yet ca comes out first, so the result does not
  // follow the order of the text. The leaf appears twice because nothing here removes duplicates.
  EXPECT_TRUE(certs[0]->SameAs(&ca));
  EXPECT_TRUE(certs[1]->SameAs(&leaf));
  EXPECT_TRUE(certs[2]->SameAs(&leaf));
  // The label has to match exactly: the trusted block and the one without an end tag are not
  // counted.
  EXPECT_EQ(PdfPemDecode(text, "CERTIFICATE").size(), 2u);

  // One broken block fails the whole bundle.
  const std::string broken = ca.ToPem() + "-----BEGIN CERTIFICATE-----\nMIIB!!\n-----END CERTIFICATE-----\n";
  // The exception type tells the stage: EConvertError for characters that are not Base64, EpdfAsn1
  // below for text that decodes but is no certificate. In both cases the good ca block in front is
  // not returned.
  EXPECT_THROW(PdfCertificatesFromBytes(TBytes(broken.begin(), broken.end())), EConvertError);
  const std::string notCert = ca.ToPem() + "-----BEGIN CERTIFICATE-----\nAgEB\n-----END CERTIFICATE-----\n";
  EXPECT_THROW(PdfCertificatesFromBytes(TBytes(notCert.begin(), notCert.end())), EpdfAsn1);
  // A first byte 0x30 ("0") is always DER.
  const std::string zero = "0 then " + ca.ToPem();
  EXPECT_THROW(PdfCertificatesFromBytes(TBytes(zero.begin(), zero.end())), EpdfAsn1);
  EXPECT_TRUE(PdfCertificatesFromBytes({}).empty());
  // Input that is neither DER nor PEM gives an empty list and no exception, so callers have to
  // check for emptiness themselves.
  EXPECT_TRUE(PdfCertificatesFromBytes(TBytes{'h', 'i'}).empty());
}

TEST(CryptoX509List, AddUniqueOwnershipAndIssuerSearch) {
  PKI_FIXTURES();
  TpdfCertificateList list;
  // Passing a unique_ptr hands the certificate to the list, and the returned pointer stays valid
  // while the list lives. Passing a plain pointer only borrows it.
  TpdfCertificate* ca = list.AddUnique(std::make_unique<TpdfCertificate>(fx.Der("ca.crt")));
  EXPECT_EQ(list.AddUnique(std::make_unique<TpdfCertificate>(fx.Der("ca.crt"))), ca);  // duplicate dies
  EXPECT_EQ(list.AddUnique(ca), ca);
  EXPECT_EQ(list.Count(), 1);
  const TpdfCertificate leaf(fx.Der("leaf.crt"));
  EXPECT_FALSE(list.Contains(&leaf));
  EXPECT_EQ(list.FindIssuerOf(leaf), ca);
  EXPECT_EQ(list.FindIssuerOf(*ca), ca);

  // A candidate with the right subject but another key identifier is skipped for a later one.
  const TpdfPrivateKey other = PdfGenerateRsaKey(1024);
  TpdfCertRequest r = TpdfCertRequest::Create("Test Root", Utc(2026, 1, 1));
  r.Country = "DE";
  r.Organization = "Test CA GmbH";
  // Same encoded subject as the fixture root but a new key, so its key identifier differs from the
  // one the leaf names as its authority.
  auto impostor = PdfCreateCertificate(r, other.Pub, nullptr, other);
  // Declared after impostor and list, so it is destroyed before the certificates it points to.
  TpdfCertificateList view;  // borrowed entries
  view.AddUnique(impostor.get());
  EXPECT_EQ(view.FindIssuerOf(leaf), nullptr);
  view.AddUnique(ca);
  EXPECT_EQ(view.FindIssuerOf(leaf), ca);
  // This lookup compares the encoded name only, so it returns both candidates; the key identifier
  // matters in FindIssuerOf alone.
  EXPECT_EQ(view.FindBySubject(ca->SubjectRaw()).size(), 2u);
}

TEST(CryptoX509List, ChainJudge) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt"));
  const TpdfCertificate leaf(fx.Der("leaf.crt"));
  std::string problem;
  // Half a day after the start of validity, as one unit is one day. The chain is passed from the
  // leaf up to the root.
  const TDateTime now = leaf.NotBefore() + 0.5;
  EXPECT_TRUE(PdfCheckChain({&leaf, &ca}, now, "1.3.6.1.5.5.7.3.4", problem)) << problem;
  EXPECT_FALSE(PdfCheckChain({&leaf, &ca}, now, "1.3.6.1.5.5.7.3.8", problem));
  EXPECT_NE(problem.find("Zweck"), std::string::npos);
  EXPECT_FALSE(PdfCheckChain({&leaf, &ca}, leaf.NotAfter() + 1, "", problem));
  EXPECT_FALSE(PdfCheckChain({&ca, &leaf}, now, "", problem));  // the leaf is no CA
  EXPECT_NE(problem.find("keine Zertifizierungsstelle"), std::string::npos);

  // Path length 1 of the root allows one intermediate, not two.
  const TpdfPrivateKey caKey = fx.Key("ca.key");
  // Issues an intermediate that is already valid at now. A usage of 0 still yields an issuer that
  // may sign, as the leaf1 chain shows, whereas kKuDigitalSignature alone does not.
  auto sub = [&](const TpdfCertificate& AIssuer, const TpdfPrivateKey& AIssuerKey, const TpdfPrivateKey& AKey,
                 const char* AName, int32_t AUsage) {
    TpdfCertRequest r = TpdfCertRequest::Create(AName, now - 1);
    r.IsCA = true;
    r.KeyUsage = AUsage;
    return PdfCreateCertificate(r, AKey.Pub, &AIssuer, AIssuerKey);
  };
  const TpdfPrivateKey k1 = PdfGenerateRsaKey(1024), k2 = PdfGenerateRsaKey(1024);
  auto i1 = sub(ca, caKey, k1, "Int 1", 0);
  auto i2 = sub(*i1, k1, k2, "Int 2", 0);
  // Shares k2 with i2, so leaf3 below carries a signature that verifies and the chain fails for
  // the key usage alone.
  auto noSign = sub(ca, caKey, k2, "No Sign", kKuDigitalSignature);
  TpdfCertRequest lr = TpdfCertRequest::Create("Leaf", now - 1);
  auto leaf2 = PdfCreateCertificate(lr, k2.Pub, i2.get(), k2);
  auto leaf1 = PdfCreateCertificate(lr, k2.Pub, i1.get(), k1);
  auto leaf3 = PdfCreateCertificate(lr, k1.Pub, noSign.get(), k2);
  EXPECT_TRUE(PdfCheckChain({leaf1.get(), i1.get(), &ca}, now, "", problem)) << problem;
  // i1 and i2 are two intermediates below a root that allows one. The leaf itself does not count
  // towards the limit.
  EXPECT_FALSE(PdfCheckChain({leaf2.get(), i2.get(), i1.get(), &ca}, now, "", problem));
  EXPECT_NE(problem.find("Pfadlänge"), std::string::npos);
  EXPECT_FALSE(PdfCheckChain({leaf3.get(), noSign.get(), &ca}, now, "", problem));
  EXPECT_NE(problem.find("darf keine Zertifikate"), std::string::npos);
}

// ---- Issuing ----

TEST(CryptoX509Issue, RequestDefaultsClampMonthEnds) {
  struct TCase {
    TDateTime Now, NotBefore, NotAfter;
  } cases[] = {
      {Utc(2026, 3, 31, 10, 0), Utc(2026, 3, 31, 9, 55), Utc(2031, 3, 31, 9, 55)},
      {Utc(2028, 3, 1, 0, 2), Utc(2028, 2, 29, 23, 57), Utc(2033, 2, 28, 23, 57)},
  };
  for (const TCase& c : cases) {
    const TpdfCertRequest r = TpdfCertRequest::Create("X", c.Now);
    EXPECT_NEAR(r.NotBefore, c.NotBefore, 1e-8);
    EXPECT_NEAR(r.NotAfter, c.NotAfter, 1e-8);
    EXPECT_EQ(r.Hash, haSha256);
    EXPECT_EQ(r.CommonName, "X");
  }
}

TEST(CryptoX509Issue, IssuedCertificatesPassOpensslVerify) {
  PKI_FIXTURES();
  struct TCase {
    const char* Name;
    TpdfKeyType Kind;
    TpdfHashAlg Hash;
  } cases[] = {{"RSA", pkRsa, haSha256}, {"EC", pkEc, haSha384}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // leaf.key is the elliptic curve key of the fixtures, reused here to sign as a CA.
    const std::string caKeyFile = c.Kind == pkRsa ? "ca.key" : "leaf.key";
    const TpdfPrivateKey caKey = fx.Key(caKeyFile);
    TpdfCertRequest cr = TpdfCertRequest::Create(std::string("Our CA ") + c.Name);
    cr.IsCA = true;
    cr.Country = "DE";
    cr.Hash = c.Hash;
    auto root = PdfCreateCertificate(cr, caKey.Pub, nullptr, caKey);
    EXPECT_TRUE(root->IsSelfIssued());
    EXPECT_EQ(root->SubjectKeyId(), root->AuthorityKeyId());
    EXPECT_TRUE(root->IsCA());
    EXPECT_EQ(root->PathLen(), -1);
    // 97 is 1 + 32 + 64: digital signature, certificate signing and CRL signing. The leaf below
    // gets 3, which is 1 + 2, digital signature and non-repudiation.
    EXPECT_EQ(root->KeyUsage(), 97);
    const TpdfBig& serial = root->Serial();
    EXPECT_EQ(serial.ByteLength(), 16);
    // A first byte of at least 10 hex keeps the length at 16 bytes, since no leading zero byte can
    // drop out of the number.
    EXPECT_GE(serial.ToBytes()[0], 0x10);

    const TpdfPrivateKey leafKey = PdfGenerateRsaKey(2048);
    TpdfCertRequest lr = TpdfCertRequest::Create("Leaf");
    lr.Organization = "Org";
    lr.OrganizationalUnit = "Unit";
    lr.Locality = "Köln";
    lr.Email = "leaf@example.org";
    lr.ExtKeyUsage = {"1.3.6.1.5.5.7.3.4", "1.3.6.1.5.5.7.3.8"};
    lr.OcspUrl = "http://ocsp.example.org";
    lr.CaIssuerUrl = "http://ca.example.org/ca.cer";
    lr.CrlUrl = "http://crl.example.org/ca.crl";
    // The top bit of 80 is set, so the DER integer needs a zero byte in front. Without it OpenSSL
    // would read the serial as negative instead of 128.
    lr.Serial = TpdfBig::FromInt(0x80);
    auto leaf = PdfCreateCertificate(lr, leafKey.Pub, root.get(), caKey);
    EXPECT_EQ(leaf->Subject(), "E=leaf@example.org, CN=Leaf, OU=Unit, O=Org, L=Köln");
    EXPECT_EQ(leaf->AuthorityKeyId(), root->SubjectKeyId());
    EXPECT_EQ(leaf->KeyUsage(), 3);
    EXPECT_EQ(leaf->OcspUrls(), std::vector<std::string>{lr.OcspUrl});
    EXPECT_EQ(leaf->CaIssuerUrls(), std::vector<std::string>{lr.CaIssuerUrl});
    EXPECT_EQ(leaf->CrlUrls(), std::vector<std::string>{lr.CrlUrl});
    EXPECT_EQ(leaf->Emails(), std::vector<std::string>{lr.Email});
    TpdfCertificateList list;
    list.AddUnique(root.get());
    EXPECT_EQ(list.FindIssuerOf(*leaf), root.get());

    const std::string rootPem = fx.File("our_root.pem"), leafPem = fx.File("our_leaf.pem");
    zef::test::WriteText(rootPem, root->ToPem());
    zef::test::WriteText(leafPem, leaf->ToPem());
    EXPECT_NE(Openssl({"verify", "-CAfile", rootPem, "-untrusted", rootPem, leafPem}).find("OK"), std::string::npos);
    EXPECT_NE(Openssl({"verify", "-CAfile", rootPem, rootPem}).find("OK"), std::string::npos);
    const std::string text = Openssl({"x509", "-in", leafPem, "-noout", "-text"});
    EXPECT_NE(text.find("Serial Number: 128 (0x80)"), std::string::npos);
    // A critical extension would have the word critical before the line break. The time-stamping
    // usage makes it critical when it stands alone, as the next test shows, but not beside another
    // usage.
    EXPECT_NE(text.find("X509v3 Extended Key Usage: \n"), std::string::npos);  // not critical in second place
    // Key usage bytes: 03 02 06 C0 for the leaf, 03 02 01 86 for the CA.
    WriteBytes(fx.File("our_leaf.der"), leaf->Raw());
    WriteBytes(fx.File("our_root.der"), root->Raw());
    const auto kuBytes = [&](const std::string& AFile) {
      const std::string dump = Openssl({"asn1parse", "-inform", "DER", "-in", AFile});
      std::smatch m;
      // The BOOLEAN line in the pattern is the critical flag, so a key usage that is not critical
      // would fail to match.
      EXPECT_TRUE(std::regex_search(dump, m, std::regex("X509v3 Key Usage\\n.*BOOLEAN.*\\n.*\\[HEX DUMP\\]:([0-9A-F]+)")));
      return m.size() > 1 ? m[1].str() : std::string();
    };
    // In the encoding bit 0 is the highest bit. Mask 3 becomes C0 with six unused bits, and mask
    // 97 sets 80, 04 and 02, giving 86 with one unused bit.
    EXPECT_EQ(kuBytes(fx.File("our_leaf.der")), "030206C0");
    EXPECT_EQ(kuBytes(fx.File("our_root.der")), "03020186");
  }
}

TEST(CryptoX509Issue, TimeStampingUsageTimesAndFailures) {
  const TpdfPrivateKey key = PdfGenerateRsaKey(1024);
  TpdfCertRequest r = TpdfCertRequest::Create("TSA", Utc(2049, 6, 1));
  r.ExtKeyUsage = {"1.3.6.1.5.5.7.3.8"};
  // X.509 writes dates through 2049 as UTCTime and later ones as GeneralizedTime. This period
  // crosses that border, so the two ends must carry the different tags 17 and 18.
  r.NotAfter = Utc(2050, 1, 1);
  auto cert = PdfCreateCertificate(r, key.Pub, nullptr, key);
  // Extension order: basic constraints, key usage, SKI, AKI, EKU (critical).
  const auto exts = cert->TbsDer().Child(7).Inner().Children();
  ASSERT_EQ(exts.size(), 5u);
  EXPECT_EQ(exts[4].Child(0).AsOid(), "2.5.29.37");
  // The flag is left out of the encoding when false, so child 1 is a BOOLEAN only in a critical
  // extension; otherwise it would be the value itself.
  EXPECT_TRUE(exts[4].Child(1).AsBool());
  const auto validity = cert->TbsDer().Child(4).Children();
  EXPECT_EQ(validity[0].FTag, 0x17);
  EXPECT_EQ(validity[1].FTag, 0x18);
  EXPECT_NEAR(cert->NotAfter(), r.NotAfter, 1e-8);

  // Returns the text of a thrown Exception, or an empty string if nothing was thrown, so a missing
  // failure shows up as a text mismatch.
  const auto message = [&](const std::function<void()>& AAction) -> std::string {
    try {
      AAction();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  };
  EXPECT_EQ(message([&] { PdfCreateCertificate(r, key.Pub, nullptr, TpdfPrivateKey{}); }), "Kein privater Schlüssel.");
  // Set only after the missing key was tested, so that each call has a single reason to fail. An
  // OID needs at least two components.
  r.ExtKeyUsage = {"1"};
  EXPECT_EQ(message([&] { PdfCreateCertificate(r, key.Pub, nullptr, key); }), "Ungültige OID 1");
}

}  // namespace

// ---- OpenSSL's own reader as the judge ----

namespace {

TEST(CryptoX509Read, FieldsAgreeWithOpensslAccessors) {
  PKI_FIXTURES();
  const TpdfPrivateKey key = fx.Key("leaf.key");
  TpdfCertRequest r = TpdfCertRequest::Create("Ours");
  r.IsCA = true;
  r.Email = "ours@example.org";
  const auto ours = PdfCreateCertificate(r, key.Pub, nullptr, key);
  std::vector<TBytes> ders{fx.Der("ca.crt"), fx.Der("leaf.crt"), fx.Der("v1.crt"), fx.Der("ed.crt"), fx.Der("tsa.crt"),
                           ours->Raw()};
  for (const TBytes& der : ders) {
    const TpdfCertificate c(der);
    SCOPED_TRACE(c.Subject());
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a copy.
    const unsigned char* p = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
    ASSERT_TRUE(x);
    // OpenSSL returns the encoded version, which counts from zero: version 3 is stored as 2.
    EXPECT_EQ(c.Version(), X509_get_version(x.get()) + 1);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x.get());
    EXPECT_EQ(c.Serial(), TpdfBig::FromBytes(std::span<const uint8_t>(serial->data, static_cast<size_t>(serial->length))));
    const uint32_t flags = X509_get_extension_flags(x.get());
    EXPECT_EQ(c.IsCA(), (flags & EXFLAG_CA) != 0);
    EXPECT_EQ(c.PathLen(), static_cast<int32_t>(X509_get_pathlen(x.get())));
    EXPECT_EQ(c.HasKeyUsage(), (flags & EXFLAG_KUSAGE) != 0);
    // Without the extension OpenSSL reports all usage bits as set, so the masks are comparable
    // only when it is present.
    if (c.HasKeyUsage()) {
      int32_t mask = 0;  // OpenSSL keeps the bits in encoded order: digitalSignature is 0x80
      // Mirrors the seven usages from digital signature to CRL signing. For 86 the loop hits i =
      // 0, 5 and 6 and yields 1 + 32 + 64 = 97.
      for (int i = 0; i < 7; ++i)
        if (X509_get_key_usage(x.get()) & (0x80u >> i)) mask |= 1 << i;
      EXPECT_EQ(c.KeyUsage(), mask);
    }
    const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x.get());
    // The accessor returns null if the identifier is absent, which corresponds to an empty array
    // on our side.
    EXPECT_EQ(c.SubjectKeyId(), ski ? TBytes(ski->data, ski->data + ski->length) : TBytes{});
    const ASN1_OCTET_STRING* aki = X509_get0_authority_key_id(x.get());
    EXPECT_EQ(c.AuthorityKeyId(), aki ? TBytes(aki->data, aki->data + aki->length) : TBytes{});
    int day = 0, sec = 0;
    // Compares the length of the validity period, not its two ends. The tolerance of 1e-6 days is
    // just under a tenth of a second.
    ASSERT_TRUE(ASN1_TIME_diff(&day, &sec, X509_get0_notBefore(x.get()), X509_get0_notAfter(x.get())));
    EXPECT_NEAR(c.NotAfter() - c.NotBefore(), day + sec / 86400.0, 1e-6);
    const X509_NAME* subject = X509_get_subject_name(x.get());
    EXPECT_EQ(static_cast<int>(c.SubjectEntries().size()), X509_NAME_entry_count(subject));
    int len = 0;
    unsigned char* enc = nullptr;
    // With a null target i2d_X509_NAME allocates the buffer itself, and the test has to free it.
    // The check in between is an EXPECT, so a mismatch still reaches the release.
    len = i2d_X509_NAME(subject, &enc);
    EXPECT_EQ(c.SubjectRaw(), TBytes(enc, enc + len));
    OPENSSL_free(enc);
  }
}

}  // namespace
