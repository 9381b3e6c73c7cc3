/*
 * Tests PDF encryption for certificate holders, where each recipient gets an envelope with a seed
 * and the permissions, and the file key is a hash over seed and envelopes. One test encrypts with
 * our code and takes the result apart with openssl, another opens envelopes made by openssl, and
 * the last feeds foreign and malformed ones. On reading, PdfPubSecHandler tries the registered
 * identities on the envelopes and returns file key and permissions, so an identity must be
 * registered before a document is loaded or the handler is called.
 */
#include "pdf/pki/zefPdf.CryptoPubSec.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/text/zefPdf.Text.h"
#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/PkiFixtures.h"

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::TPkiFixtures;
using zef::test::Unhex;
using zef::test::WriteBytes;

// Declares fx in the scope of the test, so it has to stand there once and before the first use of
// fx.
#define PKI_FIXTURES()                     \
  ZEF_REQUIRE_TOOLS("openssl");             \
  TPkiFixtures& fx = *TPkiFixtures::Get(); \
  (void)fx

// The identity list is process-wide: every test starts and ends without identities.
class PubSecTest : public ::testing::Test {
 protected:
  // Clearing also empties the PdfPubSecHandler slot, so a test must register an identity before it
  // calls the handler.
  void SetUp() override { PdfClearPubSecIdentities(); }
  void TearDown() override { PdfClearPubSecIdentities(); }
};

// Builds a one-page PDF in memory. The objects are numbered by their place in the list, so the
// content stream is object 5, and the first test searches for it under that number. /Length is
// computed from the text, which can therefore be changed freely.
std::unique_ptr<TpdfDocument> TextDoc() {
  const std::string content = "BT /F1 12 Tf 72 700 Td (Vertraulicher Bericht) Tj ET";
  return TpdfDocument::LoadFromBytes(
      zef::test::ToBytes(zef::test::MakePdf(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> >> "
           "/Contents 5 0 R >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"})),
      "");
}

std::string FirstPageText(TpdfDocument& ADoc) {
  TpdfTextExtractor x(&ADoc);
  return x.PageText(ADoc.GetPage(0));
}

// Call it only after PdfEncryptForRecipients has succeeded: NewEncrypt is null on a document that
// was not encrypted, and the result is used here without a check.
TpdfDict* DefaultFilter(TpdfDocument& ADoc) {
  return PdfCast<TpdfDict>(PdfCast<TpdfDict>(ADoc.NewEncrypt()->Get("CF"))->Get("DefaultCryptFilter"));
}

TEST_F(PubSecTest, TwoRecipientsOpenWithEitherId) {
  PKI_FIXTURES();
  zef::test::TTempDir dir;
  const TpdfCertificate ca(fx.Der("ca.crt")), tsa(fx.Der("tsa.crt"));
  auto doc = TextDoc();
  const std::string before = FirstPageText(*doc);
  ASSERT_NE(before.find("Vertraulicher"), std::string::npos);
  PdfEncryptForRecipients(doc.get(), {&ca, &tsa}, TpdfPermissions{ppPrint, ppCopy});
  auto* recipients = PdfCast<TpdfArray>(DefaultFilter(*doc)->Get("Recipients"));
  ASSERT_NE(recipients, nullptr);
  ASSERT_EQ(recipients->Count(), 2);
  TpdfSaveOptions options;
  // Without compression the decrypted stream is plain page content, so the text can be searched
  // for directly.
  options.CompressStreams = false;
  const TBytes pdf = doc->SaveToBytes(options);
  WriteBytes(dir.File("enc.pdf"), pdf);

  // Each envelope opens in openssl and holds the seed and P; the file key is the SHA-256 of
  // seed and envelopes.
  TBytes material;
  const char* keys[] = {"ca.key", "tsa.key"};
  const char* certs[] = {"ca.crt", "tsa.crt"};
  // The envelopes are in the order in which the certificates were passed: index 0 opens with the
  // ca key and index 1 with the tsa key.
  for (int i = 0; i < 2; ++i) {
    const TBytes env = PdfCast<TpdfString>(recipients->Items(i))->Bytes();
    WriteBytes(dir.File("env.der"), env);
    Openssl({"cms", "-decrypt", "-inform", "DER", "-in", dir.File("env.der"), "-recip", fx.File(certs[i]), "-inkey",
             fx.File(keys[i]), "-out", dir.File("seed.bin")});
    const TBytes seed = ReadBytes(dir.File("seed.bin"));
    // 20 bytes of seed and 4 bytes of permissions. ASSERT, because the next line reads up to
    // seed[23].
    ASSERT_EQ(seed.size(), 24u);
    // The permissions are stored with the highest byte first. Shifting as uint32_t avoids moving a
    // bit into the sign of an int; FF FF F0 C4 gives 0xFFFFF0C4, which is negative once cast to
    // int32_t.
    const uint32_t p = (uint32_t{seed[20]} << 24) | (uint32_t{seed[21]} << 16) | (uint32_t{seed[22]} << 8) | seed[23];
    EXPECT_EQ(static_cast<int32_t>(p), PdfPermissionsToP(TpdfPermissions{ppPrint, ppCopy}));
    // The seed enters the hash once, without the permissions, and is followed by the complete DER
    // of each envelope in order. Another order would give another file key.
    if (i == 0) material.assign(seed.begin(), seed.begin() + 20);
    material.insert(material.end(), env.begin(), env.end());
  }
  WriteBytes(dir.File("material.bin"), material);
  std::string dgst = Openssl({"dgst", "-sha256", "-r", dir.File("material.bin")});
  // With -r the digest comes first and the file name after it; 32 bytes are 64 hex digits.
  dgst = dgst.substr(0, 64);
  for (char& c : dgst) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Hex(PdfHash(haSha256, material)), dgst);

  // The content stream (IV, then AES-256-CBC under the file key) opens in openssl.
  const std::string text = zef::test::ToString(pdf);
  // The line break in front keeps an object such as "15 0 obj" from matching.
  const size_t obj = text.find("\n5 0 obj");
  ASSERT_NE(obj, std::string::npos);
  // 8 is the length of "/Length ". std::stoul stops at the first character that is not a digit, so
  // the 8 characters taken may run past the number.
  const size_t lenAt = text.find("/Length ", obj) + 8;
  const size_t length = std::stoul(text.substr(lenAt, 8));
  // Skips the word "stream" and then exactly one line end, LF or CR LF. Nothing more may be
  // skipped, because the encrypted data can itself start with a byte that looks like white space.
  size_t start = text.find("stream", obj) + 6;
  if (text[start] == '\r') ++start;
  ++start;
  // /Length counts the 16 bytes of the IV as well: a length of 80 leaves 64 bytes of ciphertext.
  const TBytes iv(pdf.begin() + static_cast<ptrdiff_t>(start), pdf.begin() + static_cast<ptrdiff_t>(start + 16));
  WriteBytes(dir.File("stream.bin"), TBytes(pdf.begin() + static_cast<ptrdiff_t>(start + 16),
                                            pdf.begin() + static_cast<ptrdiff_t>(start + length)));
  // Without -nopad openssl also checks and removes the padding, so a wrong key or a wrong cut
  // makes this step fail.
  Openssl({"enc", "-d", "-aes-256-cbc", "-K", dgst, "-iv", Hex(iv), "-in", dir.File("stream.bin"), "-out",
           dir.File("stream.txt")});
  EXPECT_NE(zef::test::ReadText(dir.File("stream.txt")).find("(Vertraulicher Bericht) Tj"), std::string::npos);

  // Without an identity the core asks for a certificate.
  try {
    TpdfDocument::LoadFromBytes(pdf, "");
    ADD_FAILURE();
  } catch (const EpdfCertificateRequired& e) {
    EXPECT_EQ(e.Message(), "Das PDF ist mit Zertifikaten verschlüsselt; die passende digitale ID fehlt.");
  }
  for (const char* who : {"ca", "tsa"}) {
    // Leaves one identity registered at a time, so each recipient has to open the file alone.
    PdfClearPubSecIdentities();
    const TpdfCertificate cert(fx.Der(std::string(who) + ".crt"));
    PdfUsePubSecIdentity(cert, fx.Key(std::string(who) + ".key"));
    auto opened = TpdfDocument::LoadFromBytes(pdf, "");
    EXPECT_EQ(FirstPageText(*opened), before) << who;
    EXPECT_EQ(opened->Security()->Key(), PdfHash(haSha256, material)) << who;
    // Saved without encryption, so that qpdf can check the file without any key. qpdf is optional
    // here, and its absence does not fail the test.
    opened->RemoveEncryption();
    WriteBytes(dir.File("plain.pdf"), opened->SaveToBytes());
    if (zef::test::HaveOracle("qpdf")) {
      auto q = zef::test::RunProgram({"qpdf", "--check", dir.File("plain.pdf")});
      EXPECT_EQ(q.ExitCode, 0) << q.Output;
    }
  }
}

TEST_F(PubSecTest, OpensslEnvelopesOpenThroughTheHandler) {
  PKI_FIXTURES();
  zef::test::TTempDir dir;
  const TpdfCertificate ca(fx.Der("ca.crt"));
  // The bytes 00 to 13 are the seed and the last four, FFFFF0C4, the permissions.
  const TBytes seed = Unhex("000102030405060708090A0B0C0D0E0F10111213FFFFF0C4");
  WriteBytes(dir.File("seed.bin"), seed);
  const TpdfPrivateKey key = fx.Key("ca.key");
  // Issuer and serial number say for whom the wrapped key is meant. An empty result means that
  // this identity is not the recipient; otherwise the unwrapped content key is returned. ca and
  // key are captured by reference, so the callback may run only while they exist.
  TpdfRecipientDecrypt id = [&](const TBytes& AIssuer, const TpdfBig& ASerial, const TBytes& AEnc) -> TBytes {
    if (AIssuer != ca.IssuerRaw() || ASerial != ca.Serial()) return {};
    return PdfRsaDecrypt(key, AEnc);
  };
  struct TCase {
    std::vector<std::string> Cipher;
  };
  // env.der is overwritten for each row, and the handler part below reads the one left by the last
  // row. Changing the order changes which cipher that part covers.
  const TCase cases[] = {{{"-aes256"}}, {{"-des3"}}, {{"-rc2-40", "-provider", "legacy", "-provider", "default"}}};
  for (const TCase& c : cases) {
    // -binary is needed because openssl otherwise converts line ends: the seed contains the byte
    // 0A, which would become 0D 0A.
    std::vector<std::string> args{"cms", "-encrypt", "-binary", "-outform", "DER", "-in", dir.File("seed.bin"),
                                  "-out", dir.File("env.der")};
    args.insert(args.end(), c.Cipher.begin(), c.Cipher.end());
    args.push_back(fx.File("ca.crt"));
    Openssl(args);
    EXPECT_EQ(PdfOpenPubSecEnvelope(ReadBytes(dir.File("env.der")), id), seed) << c.Cipher[0];
  }

  // The handler reads top-level Recipients with V 4 as SHA-1 and EncryptMetadata false.
  const TBytes env = ReadBytes(dir.File("env.der"));
  TpdfDict enc;
  enc.PutName("Filter", "Adobe.PubSec");
  enc.PutInt("V", 4);
  enc.PutBool("EncryptMetadata", false);
  auto arr = std::make_unique<TpdfArray>();
  arr->Add(std::make_unique<TpdfString>(env, true));
  enc.Put("Recipients", std::move(arr));
  PdfAddRecipientDecrypt(id);
  TBytes fileKey;
  int32_t p = 0;
  ASSERT_TRUE(PdfPubSecHandler(&enc, fileKey, p));
  TBytes material(seed.begin(), seed.begin() + 20);
  material.insert(material.end(), env.begin(), env.end());
  // With EncryptMetadata false, four FF bytes follow the envelopes in the hash. Leaving them out
  // would give a different key.
  material.insert(material.end(), 4, 0xFF);
  EXPECT_EQ(fileKey, PdfHash(haSha1, material));
  EXPECT_EQ(p, static_cast<int32_t>(0xFFFFF0C4));
}

TEST_F(PubSecTest, HostileAndForeignEnvelopesAreRefusedQuietly) {
  PKI_FIXTURES();
  const TpdfCertificate ca(fx.Der("ca.crt")), tsa(fx.Der("tsa.crt"));
  const TpdfPrivateKey key = fx.Key("ca.key");
  // Counts how often an identity is asked, whether or not it can help.
  int calls = 0;
  TpdfRecipientDecrypt id = [&](const TBytes& AIssuer, const TpdfBig& ASerial, const TBytes& AEnc) -> TBytes {
    ++calls;
    if (AIssuer != ca.IssuerRaw() || ASerial != ca.Serial()) return {};
    return PdfRsaDecrypt(key, AEnc);
  };
  // An envelope for someone else, garbage, and content ending in a 0 byte (no padding to
  // remove: it comes back whole).
  EXPECT_TRUE(PdfOpenPubSecEnvelope(PdfPubSecEnvelope(tsa, TBytes(24, 7)), id).empty());
  // A SEQUENCE header that announces 0x0100 = 256 bytes with none behind it.
  EXPECT_TRUE(PdfOpenPubSecEnvelope(Unhex("30820100"), id).empty());
  // 32 bytes are two full AES blocks. The last byte would be the pad length, and 0 lies outside
  // the valid range of 1 to 16.
  TBytes content(32, 7);
  content.back() = 0;
  const TBytes cek(32, 0x5A), iv(16, 0x11);
  // Put together by hand to get that ending into an envelope. The content key is wrapped for ca,
  // so id can open it, and the result depends on the padding alone.
  const TBytes zeroEnd = DerSequence(
      {DerOid("1.2.840.113549.1.7.3"),
       DerExplicit(0, DerSequence({DerInt64(0),
                                   DerTlv(0x31, DerSequence({DerInt64(0),
                                                             DerSequence({ca.IssuerRaw(), DerInteger(ca.Serial())}),
                                                             DerAlgorithmId("1.2.840.113549.1.1.1", true),
                                                             DerOctetString(PdfRsaEncrypt(ca.PublicKey(), cek))})),
                                   DerSequence({DerOid("1.2.840.113549.1.7.1"),
                                                DerSequence({DerOid("2.16.840.1.101.3.4.1.42"), DerOctetString(iv)}),
                                                DerTlv(0x80, TpdfAes(cek).EncryptCbc(content, iv, false))})}))});
  EXPECT_EQ(PdfOpenPubSecEnvelope(zeroEnd, id), content);
  // "Recipients" as one string of 1 MB: the trial fails, nothing raises.
  TpdfDict enc;
  enc.PutInt("V", 5);
  enc.Put("Recipients", std::make_unique<TpdfString>(TBytes(1 << 20, 0x30), true));
  PdfAddRecipientDecrypt(id);
  TBytes fileKey;
  int32_t p = 0;
  EXPECT_FALSE(PdfPubSecHandler(&enc, fileKey, p));
  EXPECT_TRUE(fileKey.empty());
  // No recipients and EC recipients are refused before the document changes.
  auto doc = TextDoc();
  try {
    PdfEncryptForRecipients(doc.get(), {}, {});
    ADD_FAILURE();
  } catch (const EpdfCrypto& e) {
    EXPECT_EQ(e.Message(), "Keine Empfänger angegeben.");
  }
  const TpdfCertificate ec(fx.Der("leaf.crt"));
  // One recipient that cannot be used refuses the whole call, even though ca alone would do.
  EXPECT_THROW(PdfEncryptForRecipients(doc.get(), {&ca, &ec}, {}), EpdfCrypto);
  EXPECT_EQ(doc->NewEncrypt(), nullptr);
  // The same identity registered twice is tried twice; clearing empties the slot, and
  // registering again restores opening.
  PdfClearPubSecIdentities();
  // The handler slot can be empty and is tested like a std::function, which must not be called in
  // that state.
  EXPECT_FALSE(static_cast<bool>(PdfPubSecHandler));
  TpdfDict forTsa;
  forTsa.PutInt("V", 5);
  forTsa.Put("Recipients", std::make_unique<TpdfString>(PdfPubSecEnvelope(tsa, TBytes(24, 7)), true));
  PdfAddRecipientDecrypt(id);
  PdfAddRecipientDecrypt(id);
  // The envelopes above have already raised the counter, so it starts again to count this one call
  // only.
  calls = 0;
  EXPECT_FALSE(PdfPubSecHandler(&forTsa, fileKey, p));
  EXPECT_EQ(calls, 2);
  PdfClearPubSecIdentities();
  PdfUsePubSecIdentity(tsa, fx.Key("tsa.key"));
  EXPECT_TRUE(PdfPubSecHandler(&forTsa, fileKey, p));
  // V 5 derives the key with SHA-256 and so gives 32 bytes, where V 4 with SHA-1 gives 20.
  EXPECT_EQ(fileKey.size(), 32u);
}

}  // namespace
