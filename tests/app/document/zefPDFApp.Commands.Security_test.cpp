/*
 * Tests for encrypting, signing, time-stamping and verifying small PDFs, both through the document
 * commands and through the program's own command line. The usual path is a PDF built as text,
 * opened in memory, changed by one command, saved to a temporary folder and then judged by an
 * outside tool such as qpdf, pdfsig or openssl. The signing and time-stamp commands return new
 * bytes and leave the open document alone, so a test that builds on the result has to pass those
 * bytes to ReloadFrom first. The test PKI and its log of requests are shared between tests, which
 * is why requests are counted from a starting value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Certs.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SignTestPki.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Commands_Security_test {

using namespace zef::test;

namespace {

// Two tests depend on this exact text: the signing test takes its size as the length of the
// unchanged prefix, and SignAndCheck searches for the MediaBox entry as written here.
std::string OnePage() {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                 "/Root 1 0 R");
}

// A file claiming PDF/A-3 in its XMP packet, with or without associated files.
std::string PdfA(bool AAf) {
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>3</pdfaid:part>"
      "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Object 5, the file specification, is written in both variants. Only the catalog's /AF
  // reference differs, so that reference alone decides between the two rows of the guard table.
  return MakePdf({std::string("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R") + (AAf ? " /AF [5 0 R]" : "") + " >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                  "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
                      "\nendstream",
                  "<< /Type /Filespec /F (factur-x.xml) /AFRelationship /Alternative >>"},
                 "/Root 1 0 R");
}

// Loads from memory with an empty password, so AName needs no file behind it. The caller owns the
// document.
std::unique_ptr<TzpDocument> Open(const std::string& APdf, const std::string& AName = "x.pdf") {
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(AName, ToBytes(APdf), "");
  return d;
}

// Sets nothing but Validity, which is enough for the summary line: its expected texts depend on
// the validities and their number.
TpdfSignatureInfo Info(TpdfSigValidity AValidity) {
  TpdfSignatureInfo i;
  i.Validity = AValidity;
  return i;
}

}  // namespace

// qpdf judges the written file: AES-256 (R 6), exactly the chosen rights, the open password
// works; undo brings the plain document back, decrypting leaves no encryption behind.
TEST(SecurityOps, PasswordEncryptionAndDecryption) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  auto d = Open(OnePage());
  ZpEncrypt(*d, "lesen", "chef", {ppPrint, ppCopy});
  ASSERT_TRUE(d->Pdf()->IsEncrypted());
  // The open password is part of the document's state. It changes together with the encryption,
  // and the single Undo below has to put the empty one back as well.
  EXPECT_EQ(d->Password(), "lesen");
  const std::string file = dir.File("enc.pdf");
  WriteAllBytes(file, d->Pdf()->SaveToBytes());
  TRunResult r = RunProgram({"qpdf", "--show-encryption", "--password=lesen", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("R = 6"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("AESv3"), std::string::npos) << r.Output;
  // ppPrint alone yields low resolution only; high resolution is a separate right, ppPrintHigh.
  // Each right that was not chosen is checked as denied, so a permission bit set by mistake shows
  // up here.
  for (const char* line : {"print low resolution: allowed", "print high resolution: not allowed",
                           "extract for any purpose: allowed", "modify document assembly: not allowed",
                           "modify forms: not allowed", "modify annotations: not allowed", "modify other: not allowed"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=lesen", file}).ExitCode, 0);
  // Without a password qpdf must fail, which shows that the file does not open with an empty one.
  EXPECT_NE(RunProgram({"qpdf", "--check", file}).ExitCode, 0);

  d->Undo();
  EXPECT_FALSE(d->Pdf()->IsEncrypted());
  EXPECT_EQ(d->Password(), "");

  // Without an owner password of its own the open password grants no owner rights.
  ZpEncrypt(*d, "lesen", "", {});
  WriteAllBytes(file, d->Pdf()->SaveToBytes());
  r = RunProgram({"qpdf", "--show-encryption", "--password=lesen", file});
  EXPECT_NE(r.Output.find("Supplied password is user password"), std::string::npos) << r.Output;
  // The empty set of rights also takes away the low-resolution printing that the first encryption
  // allowed.
  EXPECT_NE(r.Output.find("print low resolution: not allowed"), std::string::npos) << r.Output;

  ZpDecrypt(*d);
  EXPECT_FALSE(d->Pdf()->IsEncrypted());
  WriteAllBytes(file, d->Pdf()->SaveToBytes());
  // No password is passed this time, since the decrypted file has to open without one.
  r = RunProgram({"qpdf", "--show-encryption", file});
  EXPECT_NE(r.Output.find("File is not encrypted"), std::string::npos) << r.Output;
}

// PDF/A with associated files refuses both kinds of encryption; without them only the
// encryption for recipients.
TEST(SecurityOps, PdfAGuardTable) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  // The recipient list takes plain pointers out of this container, so it has to stay alive for the
  // whole loop.
  auto certs = PdfCertificatesFromBytes(ReadAllBytes(pki->File("signer.crt")));
  ASSERT_EQ(certs.size(), 1u);
  const std::string refused = "PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden.";
  struct TCase {
    std::string Pdf;
    bool Recipients;
    bool Refused;
  } cases[] = {{PdfA(true), false, true}, {PdfA(true), true, true}, {PdfA(false), false, false},
               {PdfA(false), true, true}, {OnePage(), true, false}};
  for (const TCase& c : cases) {
    auto d = Open(c.Pdf);
    // MessageOf gives the text of the exception, or an empty string when the call succeeds, so one
    // comparison covers both outcomes.
    const std::string msg = MessageOf([&] {
      if (c.Recipients)
        ZpEncryptForRecipients(*d, {certs[0].get()}, {});
      else
        ZpEncrypt(*d, "a", "b", {});
    });
    EXPECT_EQ(msg, c.Refused ? refused : "") << c.Recipients;
    // Only a password encryption that went through leaves an undo step. For the plain page
    // encrypted for recipients, Refused is false but Recipients is true, so no step is expected
    // although the call succeeded.
    EXPECT_EQ(d->CanUndo(), !c.Refused && !c.Recipients);
  }
}

// A loaded and edited file is signed as an update of the loaded bytes (cmp), a document made
// in the program as a full file; pdfsig accepts both; the open document is not changed.
TEST(SecurityOps, SigningKeepsLoadedBytesAndPdfsigAccepts) {
  ZEF_REQUIRE_TOOLS("pdfsig", "cmp");
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TTempDir dir;
  const std::string in = dir.File("in.pdf");
  WriteText(in, OnePage());
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(in, ReadAllBytes(in), "");
  // The edit gives the signed file something to append besides the signature. Index 1 puts the new
  // page behind the only existing one.
  ZpInsertBlankPage(*d, 1);
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(pki->IdFile(), TSignTestPki::Password(), id);
  TBytes signedBytes = ZpSignDocument(*d, signer, TpdfSignOptions::Default());
  // The signature exists only in the returned bytes; the open document still has none.
  EXPECT_FALSE(PdfHasSignatures(d->Pdf()));
  const std::string out = dir.File("signed.pdf");
  WriteAllBytes(out, signedBytes);
  // The option -n limits cmp to the length of the original file. Exit 0 therefore means that the
  // original bytes are an untouched prefix and everything new comes after them.
  EXPECT_EQ(RunProgram({"cmp", "-n", std::to_string(OnePage().size()), in, out}).ExitCode, 0);
  TRunResult r = RunProgram({"pdfsig", out});
  EXPECT_NE(r.Output.find("Signature is Valid."), std::string::npos) << r.Output;

  // Signing the signed document again adds "Signatur2".
  d->ReloadFrom(signedBytes, "");
  // This signs the reloaded, already signed state. Without the reload the document would still be
  // unsigned, and there would be no first signature to keep.
  const TBytes twice = ZpSignDocument(*d, signer, TpdfSignOptions::Default());
  auto again = std::make_unique<TzpDocument>();
  again->LoadPdf("twice.pdf", twice, "");
  const auto infos = ZpVerifySignatures(*again, false);
  // The list follows the order of signing. The first signature must still verify after the second
  // was added, which works only if the second was appended without touching the bytes the first
  // one covers.
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].FieldName, "Signatur1");
  EXPECT_EQ(infos[1].FieldName, "Signatur2");
  for (const auto& i : infos) EXPECT_TRUE(i.SignatureValid && i.DigestValid) << i.FieldName;

  auto made = std::make_unique<TzpDocument>();
  // A new document has no loaded bytes to extend, so this takes the path that writes a complete
  // file.
  made->NewEmpty();
  const TBytes full = ZpSignDocument(*made, signer, TpdfSignOptions::Default());
  WriteAllBytes(out, full);
  r = RunProgram({"pdfsig", out});
  EXPECT_NE(r.Output.find("Signature is Valid."), std::string::npos) << r.Output;
  // pdfsig prints this line when the signed ranges reach to the end of the file, so nothing was
  // appended after signing.
  EXPECT_NE(r.Output.find("Total document signed"), std::string::npos) << r.Output;
}

// Each field is an undo step of its own. One Undo takes back the second field only, which frees
// its number: the next name is "Signatur2" again, neither "Signatur1" nor "Signatur3".
TEST(SecurityOps, SignatureFieldsAreNumberedAndOneUndoStep) {
  auto d = Open(OnePage());
  EXPECT_EQ(ZpAddSigField(*d, 0, TpdfRect::Create(10, 10, 110, 60)), "Signatur1");
  EXPECT_EQ(ZpAddSigField(*d, 0, TpdfRect::Create(10, 70, 110, 120)), "Signatur2");
  d->Undo();
  EXPECT_EQ(ZpAddSigField(*d, 0, TpdfRect::Create(10, 70, 110, 120)), "Signatur2");
}

TEST(SecurityOps, SummaryLine) {
  // The worst result decides the wording: invalid comes before unknown, and unknown before valid.
  // For valid, invalid and unknown the line counts the invalid ones against the total, "1 von 3",
  // and does not mention the unknown one. No signatures give an empty line.
  struct TCase {
    std::vector<TpdfSigValidity> V;
    std::string Line;
  } cases[] = {
      {{}, ""},
      {{svValid, svValid}, "Signiert: alle 2 Signaturen gültig"},
      {{svValid, svValid, svUnknown}, "Signiert: 3 Signaturen, Identität nicht bei allen bestätigt"},
      {{svValid, svInvalid, svUnknown}, "Signiert: 1 von 3 Signaturen ungültig"},
      // One signature is not counted.
      {{svValid}, "Signiert: Signatur gültig"},
      {{svInvalid}, "Signiert: Signatur ungültig"},
      {{svUnknown}, "Signiert: Identität des Unterzeichners nicht bestätigt"},
  };
  for (const TCase& c : cases) {
    std::vector<TpdfSignatureInfo> infos;
    for (TpdfSigValidity v : c.V) infos.push_back(Info(v));
    EXPECT_EQ(ZpSignatureSummary(infos), c.Line);
  }
}

// Time stamps and validation data come from the loopback responder through the program's
// HTTP client; a signature with a time stamp (B-T) verifies with it.
TEST(SecurityOps, TimestampAndValidationDataOverLoopback) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfsig");
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TTempDir dir;
  auto d = Open(OnePage());
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(pki->IdFile(), TSignTestPki::Password(), id);
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBT;
  o.TimestampUrl = pki->Url("/tsa");
  o.Http = ZpHttp();
  // The log may already hold requests from earlier tests, so its length now marks where this
  // test's own begin.
  const size_t before = pki->Requests().size();
  d->ReloadFrom(ZpSignDocument(*d, signer, o), "");
  auto infos = ZpVerifySignatures(*d, false);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_TRUE(infos[0].HasTimestamp && infos[0].TimestampValid);

  // Each step works on the output of the one before, hence the reloads. The order matters too: the
  // document time stamp comes last so that it also covers the validation data.
  d->ReloadFrom(ZpAddLtv(*d), "");
  d->ReloadFrom(ZpAddDocTimestamp(*d, pki->Url("/tsa")), "");
  const std::vector<std::string> req = pki->Requests();
  const std::vector<std::string> mine(req.begin() + static_cast<std::ptrdiff_t>(before), req.end());
  // One time stamp belongs to the signature and one to the document, which makes exactly two
  // requests. The number of OCSP queries depends on the certificates to be checked, so only a
  // lower bound is set.
  EXPECT_EQ(std::count(mine.begin(), mine.end(), "/tsa"), 2);
  EXPECT_GE(std::count(mine.begin(), mine.end(), "/ocsp"), 1);

  const std::string file = dir.File("lta.pdf");
  // An incremental save keeps the existing bytes in place. A full rewrite would move them, and the
  // signed byte ranges would no longer match.
  WriteAllBytes(file, d->Pdf()->SaveToBytes(TpdfSaveOptions::Incremental()));
  TRunResult r = RunProgram({"qpdf", "--json", "--json-key=qpdf", file});
  EXPECT_NE(r.Output.find("\"/OCSPs\""), std::string::npos);
  infos = ZpVerifySignatures(*d, false);
  // The document time stamp is listed like a signature, so one signature and one time stamp make
  // two entries, with the time stamp last.
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_TRUE(infos[1].IsDocTimestamp);
  EXPECT_TRUE(infos[1].TimestampValid);
  r = RunProgram({"pdfsig", file});
  EXPECT_NE(r.Output.find("Signature #2"), std::string::npos) << r.Output;
}

// Hostile input: a wrong identity password, a damaged PKCS#12 file, a ByteRange past the end
// of the file, a time-stamp address with the scheme file: (refused before any request).
TEST(SecurityOps, HostileInputs) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TTempDir dir;
  TpdfPkcs12 id;
  // Only the fact that an error is reported is checked here, not its wording.
  EXPECT_NE(MessageOf([&] { ZpFileSigner(pki->IdFile(), "falsch", id); }), "");
  TBytes p12 = ReadAllBytes(pki->IdFile());
  // Half a file cuts the outer DER structure short, so its stated length goes past the data.
  p12.resize(p12.size() / 2);
  WriteAllBytes(dir.File("broken.p12"), p12);
  EXPECT_NE(MessageOf([&] { ZpFileSigner(dir.File("broken.p12"), TSignTestPki::Password(), id); }), "");

  auto d = Open(OnePage());
  const TpdfSigner signer = ZpFileSigner(pki->IdFile(), TSignTestPki::Password(), id);
  TBytes signedBytes = ZpSignDocument(*d, signer, TpdfSignOptions::Default());
  // The last length of the ByteRange becomes nines up to the bracket: far past the end.
  std::string text = ToString(signedBytes);
  const size_t br = text.find("/ByteRange [");
  ASSERT_NE(br, std::string::npos);
  // Finds the last number between the brackets while skipping padding blanks. In "[0 840 9000 512
  // ]" last points at the 2 of 512 and first at its 5; the six characters up to the bracket then
  // become "999999".
  const size_t close = text.find(']', br);
  const size_t last = text.find_last_not_of(' ', close - 1);
  const size_t first = text.find_last_of(' ', last) + 1;
  // The replacement is as long as the text it replaces, so all other offsets in the file stay
  // right. At most 15 nines are written, which still fits a 64-bit integer, and blanks fill the
  // rest.
  text.replace(first, close - first, std::string(std::min<size_t>(close - first, 15), '9') +
                                         std::string(close - first - std::min<size_t>(close - first, 15), ' '));
  // The damaged file must still open, and verifying must report an invalid signature instead of
  // throwing.
  auto damaged = Open(text);
  const auto infos = ZpVerifySignatures(*damaged, false);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Validity, svInvalid);
  EXPECT_EQ(ZpSignatureSummary(infos), "Signiert: Signatur ungültig");

  const size_t before = pki->Requests().size();
  const std::string refused = "Zeitstempeldienst \"file:///etc/passwd\": nur http- und https-Adressen sind erlaubt.";
  // The address is checked on both ways to a time stamp, for the document here and for a signature
  // below, with the same message. The unchanged request count at the end shows that the test
  // server was not contacted.
  EXPECT_EQ(MessageOf([&] { ZpAddDocTimestamp(*d, "file:///etc/passwd"); }), refused);
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBT;
  o.TimestampUrl = "file:///etc/passwd";
  o.Http = ZpHttp();
  EXPECT_EQ(MessageOf([&] { ZpSignDocument(*d, signer, o); }), refused);
  EXPECT_EQ(pki->Requests().size(), before);
}

// The command line signs with a PKCS#12 file and checks: exit 0 for the signed file, 1 once a
// byte inside the signed range has changed.
TEST(SecurityCli, SignAndCheck) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  WriteText(in, OnePage());
  TRunResult r = RunProgram({ProgramPath(), "--signieren", in, out, pki->IdFile(), TSignTestPki::Password()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // output starts with this text.
  EXPECT_EQ(r.Output.rfind("geschrieben: " + out + "\n", 0), 0u) << r.Output;
  EXPECT_NE(r.Output.find("Signatur1"), std::string::npos) << r.Output;
  r = RunProgram({ProgramPath(), "--signaturen", out});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;

  std::string bytes = ReadText(out);
  const size_t page = bytes.find("/MediaBox [0 0 200 200]");
  ASSERT_NE(page, std::string::npos);
  // Offset 15 is the first digit of the width: "/MediaBox [" takes 11 characters and "0 0 "
  // another four. The file keeps its length, so the byte ranges still fit and it is the digest
  // that no longer matches.
  bytes[page + 15] = '3';  // 200 becomes 300
  WriteText(out, bytes);
  r = RunProgram({ProgramPath(), "--signaturen", out});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;

  r = RunProgram({ProgramPath(), "--signieren", in, out, pki->IdFile(), "falsch"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output.rfind("Fehler: ", 0), 0u) << r.Output;

  // The ID password given as "-" comes from the environment, out of the process list.
  const std::string viaEnv = dir.File("env.pdf");
  // env sets the variable for this one child process, so the test's own environment stays as it
  // was.
  r = RunProgram({"env", "ZEFPDF_ID_PASSWORD=" + TSignTestPki::Password(), ProgramPath(), "--signieren", in, viaEnv,
                  pki->IdFile(), "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("Signatur1"), std::string::npos) << r.Output;
  // The option -u removes the variable even if the environment of the test run defines it, so the
  // "-" has no password to refer to.
  r = RunProgram({"env", "-u", "ZEFPDF_ID_PASSWORD", ProgramPath(), "--signieren", in, viaEnv, pki->IdFile(), "-"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
}

// A file opened with its password is signed and then checked with that password: exit 0, the
// report of the written file, and openssl confirms the signature over the signed byte ranges
// of the still encrypted file.
TEST(SecurityCli, SignsAPasswordProtectedFile) {
  TSignTestPki* pki = TSignTestPki::Get();
  ZEF_REQUIRE(pki != nullptr, "openssl and python3 for the test PKI");
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  auto d = Open(OnePage());
  // The command line below gets only the open password, so these rights, not the owner's, are what
  // the file grants it.
  ZpEncrypt(*d, "lesen", "chef",
            {ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh});
  WriteAllBytes(in, d->Pdf()->SaveToBytes());
  const TRunResult r = RunProgram(
      {ProgramPath(), "--signieren", in, out, pki->IdFile(), TSignTestPki::Password(), "--password=lesen"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output.rfind("geschrieben: " + out + "\n", 0), 0u) << r.Output;
  EXPECT_EQ(r.Output.find("Fehler"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Signatur1"), std::string::npos) << r.Output;
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=lesen", out}).ExitCode, 0);
  EXPECT_NE(RunProgram({"qpdf", "--check", out}).ExitCode, 0);  // still encrypted

  const TBytes file = ReadAllBytes(out);
  const std::string text = ToString(file);
  // The numbers can be searched as plain text although the file is encrypted, because PDF
  // encryption covers strings and streams but not numbers or names.
  const size_t br = text.rfind("/ByteRange [");
  ASSERT_NE(br, std::string::npos);
  int64_t range[4] = {};
  {
    // The 12 is the length of "/ByteRange [". strtoll skips leading blanks and leaves end behind
    // the number it read, so each round continues where the last one stopped.
    const char* p = text.c_str() + br + 12;
    for (int64_t& v : range) {
      char* end = nullptr;
      v = std::strtoll(p, &end, 10);
      p = end;
    }
  }
  // strtoll returns 0 when it finds no number, so this stops the test before the ranges are used
  // as offsets.
  ASSERT_GT(range[1], 0);
  // The signed data is two stretches given as offset and length. With 0 840 9000 512 these are
  // bytes 0 to 839 and 9000 to 9511, joined to 1352 bytes.
  TBytes covered(file.begin() + range[0], file.begin() + range[0] + range[1]);
  covered.insert(covered.end(), file.begin() + range[2], file.begin() + range[2] + range[3]);
  WriteAllBytes(dir.File("covered.bin"), covered);
  // The signature's Contents is the hexadecimal string in the gap, not encrypted.
  const std::string hex = text.substr(static_cast<size_t>(range[1]) + 1, static_cast<size_t>(range[2] - range[1] - 2));
  TBytes cms;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) cms.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // The zeros that pad the gap follow the DER structure, whose header gives its length.
  ASSERT_GE(cms.size(), 4u);
  // 0x30 opens a DER SEQUENCE, and 0x82 says that the next two bytes hold its length, high byte
  // first. With 0x0A and 0x28 that is 2600, plus the four header bytes 2604.
  ASSERT_EQ(cms[0], 0x30);
  ASSERT_EQ(cms[1], 0x82);
  cms.resize(4 + (static_cast<size_t>(cms[2]) << 8 | cms[3]));
  WriteAllBytes(dir.File("sig.p7s"), cms);
  // The content is passed separately because the signature is detached, and -binary keeps openssl
  // from converting line ends, which would change the digest. -noverify leaves out the check of
  // the signer's certificate chain, so the result is about the signature itself.
  const TRunResult v = RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", dir.File("sig.p7s"),
                                   "-content", dir.File("covered.bin"), "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(v.ExitCode, 0) << v.Output;
  EXPECT_NE(v.Output.find("Verification successful"), std::string::npos) << v.Output;
}

}  // namespace zefPDFApp_Commands_Security_test
