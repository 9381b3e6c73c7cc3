/*
 * Exercises the HTTP client, the trust store, digital IDs and the EU trusted lists against real
 * counterparts: a raw loopback server, openssl, xmlsec1 and the program itself. TEuLists makes
 * keys, certificates and signed XML, and TRawServer hands them out, so a list test runs from the
 * fetch through the signature check to the written PEM file. Message turns an expected exception
 * into text that can be compared. The trust store is shared by the whole process, so tests that
 * change its files remove them and reload before they end, which keeps later counts on the same
 * baseline.
 */
#include "app/services/zefPDFApp.Certs.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/services/zefPDFApp.Settings.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "platform/rtl/zefRtl.Http.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the action does not throw, so comparing the result with "" for
// inequality means "this must fail". Exceptions of other types pass through and fail the test.
std::string Message(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

std::string Text(const TBytes& AData) { return std::string(AData.begin(), AData.end()); }

// A loopback server answering each request with the raw response its handler gives for the path.
class TRawServer {
 public:
  // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
  // it back. The socket already listens before the thread starts, so a client may connect as soon
  // as the constructor returns.
  explicit TRawServer(std::function<std::string(const std::string&)> AHandler) : FHandler(std::move(AHandler)) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FSocket, 8);
    socklen_t len = sizeof a;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  // The thread normally sits in accept. Shutting the socket down wakes it with an error, Serve
  // returns and the join can finish; without the join, destroying a running std::thread would end
  // the process.
  ~TRawServer() {
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(FPort) + APath; }
  // Serve stores the request before it sends the answer, so after a client call has returned this
  // is the request just made, or the last hop when redirects were followed.
  std::string LastRequest() const { return FLast; }

 private:
  // Takes one connection at a time and answers one request on it, then closes it, which matches
  // the "Connection: close" that Answer sends.
  void Serve() {
    while (true) {
      const int c = accept(FSocket, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buf[4096];
      while (true) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        // A request may arrive in pieces, so reading goes on until the blank line and then the
        // announced body are in. With the blank line at offset 100 and a length of 3, that takes
        // 100 + 4 + 3 = 107 bytes.
        const size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        const size_t cl = in.find("Content-Length: ");
        // A missing header gives npos, which is never below end, so such a request counts as
        // having no body. The 16 skips the header name, colon and space.
        const size_t length = cl < end ? std::stoul(in.substr(cl + 16)) : 0;
        if (in.size() >= end + 4 + length) break;
      }
      FLast = in;
      const size_t sp = in.find(' ');
      // The path lies between the first two spaces. In "GET /ok HTTP/1.1" they are at 3 and 7, so
      // 7 - 3 - 1 = 3 characters from offset 4 give "/ok".
      const std::string path = in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1);
      const std::string out = FHandler(path);
      // The client may hang up early, for instance when a body exceeds its limit. MSG_NOSIGNAL
      // turns the resulting SIGPIPE, which would end the test process, into a plain error.
      send(c, out.data(), out.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::function<std::string(const std::string&)> FHandler;
  int FSocket = -1;
  int FPort = 0;
  std::string FLast;
  std::thread FThread;
};

// Each line in AHeaders must bring its own CRLF, because the blank line that ends the header block
// follows directly.
std::string Answer(const std::string& AStatus, const std::string& ABody, const std::string& AHeaders = "") {
  return "HTTP/1.1 " + AStatus + "\r\nContent-Length: " + std::to_string(ABody.size()) +
         "\r\nConnection: close\r\n" + AHeaders + "\r\n" + ABody;
}

TEST(CertsHttp, StatusRedirectsSchemesAndSizeOverLoopback) {
  std::string selfUrl;
  TRawServer server([&](const std::string& APath) {
    if (APath == "/ok") return Answer("200 OK", "hallo");
    if (APath == "/missing") return Answer("404 Not Found", "");
    // The target is relative, so the client has to resolve it against the address it just asked.
    if (APath == "/hop") return Answer("302 Found", "", "Location: /ok\r\n");
    if (APath == "/file") return Answer("302 Found", "", "Location: file:///etc/passwd\r\n");
    if (APath == "/loop") return Answer("302 Found", "", "Location: /loop\r\n");
    if (APath == "/big") return Answer("200 OK", std::string(4096, 'x'));
    return Answer("500 Error", "");
  });
  const TpdfHttpFunc http = ZpHttp();
  EXPECT_EQ(Text(http(server.Url("/ok"), "", {})), "hallo");
  // Searching backwards from position 0 can match at the start only, which makes this a "starts
  // with" test.
  EXPECT_TRUE(server.LastRequest().rfind("GET /ok ", 0) == 0);
  EXPECT_NE(server.LastRequest().find("User-Agent: zefPDF\r\n"), std::string::npos);
  // A content type with an empty body is still a GET; a body makes a POST with that type.
  http(server.Url("/ok"), "application/ocsp-request", {});
  EXPECT_TRUE(server.LastRequest().rfind("GET ", 0) == 0);
  http(server.Url("/ok"), "application/ocsp-request", TBytes{1, 2, 3});
  EXPECT_TRUE(server.LastRequest().rfind("POST ", 0) == 0);
  EXPECT_NE(server.LastRequest().find("Content-Type: application/ocsp-request\r\n"), std::string::npos);

  EXPECT_EQ(Message([&] { http(server.Url("/missing"), "", {}); }), server.Url("/missing") + ": HTTP 404");
  EXPECT_EQ(Text(http(server.Url("/hop"), "", {})), "hallo");
  // The scheme is checked again for every redirect target, with a message of its own, and not just
  // for the address the caller passed.
  EXPECT_EQ(Message([&] { http(server.Url("/file"), "", {}); }), "Weiterleitung nicht erlaubt: file:///etc/passwd");
  EXPECT_EQ(Message([&] { http(server.Url("/loop"), "", {}); }),
            "Zu viele Weiterleitungen bei " + server.Url("/loop") + ".");
  EXPECT_EQ(Message([&] { http("file:///etc/passwd", "", {}); }), "Adresse nicht erlaubt: file:///etc/passwd");
  THttpOptions small;
  // The 4096 bytes of "/big" exceed this limit but not the default one's purpose here: the small
  // limit applies to this client alone.
  small.MaxBody = 1000;
  EXPECT_EQ(Message([&] { ZpHttpWith(small)(server.Url("/big"), "", {}); }),
            "Antwort von " + server.Url("/big") + " ist zu groß.");
}

// openssl s_server -WWW with a certificate for "localhost" from a test CA.
TEST(CertsHttp, TlsVerifiesTheCertificateAndTheHostName) {
  ZEF_REQUIRE_TOOLS("openssl");
  zef::test::TTempDir dir;
  auto run = [](const std::vector<std::string>& AArgs) { return zef::test::RunProgram(AArgs); };
  const std::string ca = dir.File("ca"), srv = dir.File("srv");
  run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
       ca + ".key", "-subj", "/CN=HTTP Test CA", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE",
       "-addext", "keyUsage=critical,keyCertSign", "-out", ca + ".crt"});
  run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", srv + ".key",
       "-subj", "/CN=localhost", "-out", srv + ".csr"});
  // The signing step reads the extensions from this file. The host name check later depends on the
  // DNS entry, which names localhost and no address.
  zef::test::WriteText(srv + ".ext", "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n");
  run({"openssl", "x509", "-req", "-in", srv + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-days", "2",
       "-set_serial", "5", "-extfile", srv + ".ext", "-out", srv + ".crt"});
  zef::test::WriteText(dir.File("hallo.txt"), "sicher");
  // The helper ignores exit codes, so the existence of the last file made stands for the success
  // of all the openssl steps before it.
  ZEF_REQUIRE(fs::exists(srv + ".crt"), "server certificate");

  // A free port: bind to 0, note it, release it for s_server.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  close(probe);
  const pid_t pid = fork();
  if (pid == 0) {
    // With -WWW the server delivers files relative to its working directory, where hallo.txt lies.
    // The child leaves through _exit, so that it does not run the exit handlers it inherited from
    // the test process.
    if (chdir(dir.Path().c_str()) != 0) _exit(1);
    execlp("openssl", "openssl", "s_server", "-quiet", "-accept", ("127.0.0.1:" + std::to_string(port)).c_str(),
           "-cert", (srv + ".crt").c_str(), "-key", (srv + ".key").c_str(), "-WWW", static_cast<char*>(nullptr));
    _exit(127);
  }
  THttpOptions o;
  o.CaFile = ca + ".crt";
  o.ConnectTimeoutMs = 2000;
  const std::string good = "https://localhost:" + std::to_string(port) + "/hallo.txt";
  std::string got, error;
  // Until the server listens; the clock is a hang guard only.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A refused connection while the server is still starting is expected, so failures are retried
  // every 50 ms. The last message is kept and printed if the file never arrives.
  while (got.empty() && std::chrono::steady_clock::now() < end) {
    try {
      got = Text(ZpHttpWith(o)(good, "", {}));
    } catch (const Exception& e) {
      error = e.Message();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_EQ(got, "sicher") << error;
  // The name in the certificate is localhost, not the address; without the test CA nothing verifies.
  const std::string byAddress = "https://127.0.0.1:" + std::to_string(port) + "/hallo.txt";
  // Two failures with different causes: the first client trusts the test CA but asks by address,
  // the second uses the right name but lacks the CA.
  EXPECT_NE(Message([&] { ZpHttpWith(o)(byAddress, "", {}); }), "");
  EXPECT_NE(Message([&] { ZpHttp()(good, "", {}); }), "");
  // waitpid collects the ended child, so no zombie is left behind for the rest of the run.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// ---- Trust store ----

TEST(CertsTrust, FolderBundlesSnapshotsAndChains) {
  zef::test::AppTestSettings();
  const auto before = ZpTrustedCertificates();
  ASSERT_NE(before, nullptr);

  TpdfCertRequest rootReq = TpdfCertRequest::Create("Vertrauens Wurzel");
  rootReq.IsCA = true;
  rootReq.KeyUsage = kKuKeyCertSign;
  const TpdfPrivateKey rootKey = PdfGenerateRsaKey(1024);
  // Without an issuer the root signs itself. The leaf further down names the root as its issuer
  // and reuses the root's public key, which saves generating a second one.
  auto root = PdfCreateCertificate(rootReq, rootKey.Pub, nullptr, rootKey);
  TpdfCertRequest leafReq = TpdfCertRequest::Create("Blatt");
  leafReq.KeyUsage = kKuDigitalSignature;
  auto leaf = PdfCreateCertificate(leafReq, rootKey.Pub, root.get(), rootKey);

  // The root is not trusted yet, so no chain can be built; the same call succeeds below once it
  // is.
  EXPECT_TRUE(ZpBuildChain(*leaf).empty());
  ZpTrustCertificate(*root);
  // The file is named after the first 16 hex digits of the SHA-256 fingerprint, in lower case.
  const std::string file = ZpTrustedDir() + "/" + LowerCase(root->Fingerprint(haSha256).substr(0, 16)) + ".cer";
  EXPECT_TRUE(fs::exists(file));
  // No ZpReloadTrust is needed here: trusting a certificate updates the store at once, unlike
  // changes made directly in the folder.
  const auto after = ZpTrustedCertificates();
  EXPECT_EQ(after->Count(), before->Count() + 1);
  // The earlier snapshot is still whole after the reload.
  for (const TpdfCertificate* c : *before) EXPECT_FALSE(c->DisplayName().empty() && c->Raw().empty());
  const auto chain = ZpBuildChain(*leaf);
  // The chain leaves out the certificate it was asked for, so the leaf yields the root alone and
  // the self-signed root yields nothing.
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_TRUE(chain[0]->SameAs(root.get()));
  EXPECT_TRUE(ZpBuildChain(*root).empty());

  // A bundle with a faulty block in the middle keeps the good ones; the same certificate twice counts once.
  const std::string pem = root->ToPem() + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" + leaf->ToPem();
  zef::test::WriteText(ZpTrustedDir() + "/bundle.cer", pem);
  // The extension match is case-sensitive. The bundle holds the same leaf, so the proof comes at
  // the end: the count is back at its start while this file still lies in the folder.
  zef::test::WriteText(ZpTrustedDir() + "/ignored.CER", leaf->ToPem());
  ZpReloadTrust();
  // The root comes from its own file and again from the bundle, the leaf from the bundle: two new
  // certificates, not three.
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before->Count() + 2);
  fs::remove(file);
  fs::remove(ZpTrustedDir() + "/bundle.cer");
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before->Count() + 2);  // until the next reload
  ZpReloadTrust();
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before->Count());
  EXPECT_EQ(ZpIntermediateCertificates()->Count(), 0);

  EXPECT_TRUE(ZpStoreIds().empty());
  EXPECT_EQ(Message([] { ZpStoreSigner(TzpStoreId()); }), "Zertifikatsspeicher nur unter Windows.");
}

TEST(CertsDigitalId, CreatedIdsReadBackAndOpensslAgrees) {
  zef::test::AppTestSettings();
  zef::test::TTempDir dir;
  const std::string file = dir.File("id.p12");
  ZpCreateDigitalId("Max Muster", "", "max@example.org", file, "geheim");
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(file, "geheim", id);
  ASSERT_NE(signer.Certificate, nullptr);
  EXPECT_EQ(signer.Certificate->DisplayName(), "Max Muster");
  EXPECT_TRUE(signer.Certificate->SubjectValue("2.5.4.10").empty());
  // The extended key usage for document signing.
  EXPECT_TRUE(signer.Certificate->HasExtKeyUsage("1.3.6.1.4.1.311.10.3.12"));
  EXPECT_NE(Message([&] { TpdfPkcs12 other; ZpFileSigner(file, "falsch", other); }), "");
  // openssl is optional here: without it the test still checks the file through ZpFileSigner.
  if (zef::test::HaveOracle("openssl")) {
    const auto r = zef::test::RunProgram(
        {"openssl", "pkcs12", "-info", "-in", file, "-passin", "pass:geheim", "-nokeys", "-nomacver"});
    EXPECT_NE(r.Output.find("subject=CN = Max Muster"), std::string::npos) << r.Output;
  }
  TzpStoreId sid;
  sid.Certificate = signer.Certificate->Clone();
  EXPECT_EQ(sid.Caption().rfind("Max Muster – Max Muster (", 0), 0u) << sid.Caption();
}

// ---- EU trusted lists ----

// A list of lists pointing to two national lists, each signed with xmlsec1 by its own key.
class TEuLists {
 public:
  TEuLists() {
    // The first three sign lists; the ca certificates appear as services inside them. Later ca2
    // also signs a list, as a key that no pointer names.
    for (const char* n : {"lotl", "de", "fr", "ca1", "ca2", "ca3"})
      Run({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", F(std::string(n) + ".key"), "-subj",
           std::string("/CN=") + n, "-days", "5", "-out", F(std::string(n) + ".crt")});
  }
  std::string F(const std::string& AName) const { return FDir.File(AName); }
  static void Run(const std::vector<std::string>& AArgs) { zef::test::RunProgram(AArgs); }
  // The certificate's Base64 text.
  std::string B64(const std::string& AName) const {
    std::string pem = zef::test::ReadText(F(AName + ".crt")), r;
    // The text starts after the first line break, which ends the BEGIN line, and stops at the END
    // line; the breaks in between are dropped to give one unbroken string.
    const size_t a = pem.find('\n') + 1, b = pem.find("-----END");
    for (char c : pem.substr(a, b - a))
      if (c != '\n') r += c;
    return r;
  }
  // Line breaks surround the Base64 text here but not in Pointer, so the reader has to accept both
  // forms.
  static std::string Service(const std::string& AType, const std::string& AStatus, const std::string& ACert) {
    return "<TSPService><ServiceInformation><ServiceTypeIdentifier>http://uri.etsi.org/TrstSvc/Svctype/" + AType +
           "</ServiceTypeIdentifier><ServiceStatus>http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/" + AStatus +
           "</ServiceStatus><ServiceDigitalIdentity><DigitalId><X509Certificate>\n" + ACert +
           "\n</X509Certificate></DigitalId></ServiceDigitalIdentity></ServiceInformation></TSPService>";
  }
  // A pointer ties an address to the certificate that must sign the list found there. The tests
  // below rely on this pairing.
  std::string Pointer(const std::string& AUrl, const std::string& ASigner) const {
    return "<OtherTSLPointer><ServiceDigitalIdentities><ServiceDigitalIdentity><DigitalId><X509Certificate>" +
           B64(ASigner) + "</X509Certificate></DigitalId></ServiceDigitalIdentity></ServiceDigitalIdentities><TSLLocation>" +
           AUrl + "</TSLLocation><AdditionalInformation><OtherInformation><MimeType>application/vnd.etsi.tsl+xml"
           "</MimeType></OtherInformation></AdditionalInformation></OtherTSLPointer>";
  }
  // The body wrapped as a trusted list with an enveloped signature by ASigner.
  std::string Signed(const std::string& ABody, const std::string& ASigner,
                     const std::string& AKeyInfo = "<ds:X509Data/>") const {
    // The digest and signature values are left empty for xmlsec1 to fill in. The empty reference
    // URI covers the whole document, and the enveloped-signature transform takes the signature
    // element itself out of the digest, so any later change to ABody breaks the match.
    const std::string tmpl =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\">" +
        ABody +
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
        "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></ds:Transforms>"
        "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference>"
        "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo>" + AKeyInfo + "</ds:KeyInfo></ds:Signature>"
        "</TrustServiceStatusList>\n";
    zef::test::WriteText(F("tmpl.xml"), tmpl);
    // Without this, a failed signing run would go unnoticed and return the list signed before.
    std::filesystem::remove(F("out.xml"));
    // The certificate after the comma goes with the key, so that xmlsec1 can put it into an
    // X509Data element.
    Run({"xmlsec1", "--sign", "--privkey-pem", F(ASigner + ".key") + "," + F(ASigner + ".crt"), "--output",
         F("out.xml"), F("tmpl.xml")});
    return zef::test::ReadText(F("out.xml"));
  }

 private:
  zef::test::TTempDir FDir;
};

TEST(CertsEuLists, OnlyProperlySignedListsContribute) {
  ZEF_REQUIRE_TOOLS("openssl", "xmlsec1");
  zef::test::AppTestSettings();
  TEuLists eu;
  // Declared before the server, so it is destroyed after the server's thread has been joined. The
  // test changes it between updates, not during one.
  std::map<std::string, std::string> served;
  TRawServer server([&](const std::string& APath) {
    auto it = served.find(APath);
    return it == served.end() ? Answer("404 Not Found", "") : Answer("200 OK", it->second);
  });
  // The server has no entry for /fr.xml, and the file address is not one the client may fetch.
  // Neither may stop the update from using the remaining lists.
  served["/lotl.xml"] = eu.Signed("<SchemeInformation><PointersToOtherTSL>" + eu.Pointer(server.Url("/de.xml"), "de") +
                                      eu.Pointer(server.Url("/FR.xml"), "fr") + eu.Pointer(server.Url("/fr.xml"), "fr") +
                                      eu.Pointer("file:///etc/passwd", "fr") +
                                      "</PointersToOtherTSL></SchemeInformation>",
                                  "lotl");
  // A service needs both a fitting type and a fitting status. ca2 has each once but never
  // together: CA/PKC is granted, CA/QC is withdrawn. Only ca1 counts from this list.
  const std::string de = "<TrustServiceProviderList><TrustServiceProvider><TSPServices>" +
                         TEuLists::Service("CA/QC", "granted", eu.B64("ca1")) +
                         TEuLists::Service("CA/PKC", "granted", eu.B64("ca2")) +
                         TEuLists::Service("CA/QC", "withdrawn", eu.B64("ca2")) +
                         "</TSPServices></TrustServiceProvider></TrustServiceProviderList>";
  // Time stamp services count as well, and "undersupervision" is accepted like "granted", so this
  // list offers ca3 and ca1 again.
  const std::string fr = "<TrustServiceProviderList><TrustServiceProvider><TSPServices>" +
                         TEuLists::Service("TSA/QTST", "granted", eu.B64("ca3")) +
                         TEuLists::Service("CA/QC", "undersupervision", eu.B64("ca1")) +
                         "</TSPServices></TrustServiceProvider></TrustServiceProviderList>";
  served["/de.xml"] = eu.Signed(de, "de");
  served["/FR.xml"] = eu.Signed(fr, "fr");
  TzpEuListSource source;
  source.Url = server.Url("/lotl.xml");
  // The list of lists has no pointer above it that could name its signer, so the accepted
  // certificate is given here.
  source.Signers = PdfPemDecode(zef::test::ReadText(eu.F("lotl.crt")), "CERTIFICATE");
  source.Http = ZpHttp();
  const std::string target = eu.F("eutl.pem");
  auto countWithOpenssl = [&] {
    // Wrapping the PEM file in a PKCS#7 container makes openssl print every certificate in it;
    // each one has a single "subject=" line to count.
    zef::test::RunProgram({"openssl", "crl2pkcs7", "-nocrl", "-certfile", target, "-out", eu.F("p7.pem")});
    const std::string out =
        zef::test::RunProgram({"openssl", "pkcs7", "-in", eu.F("p7.pem"), "-print_certs", "-noout"}).Output;
    int n = 0;
    for (size_t at = out.find("subject="); at != std::string::npos; at = out.find("subject=", at + 1)) ++n;
    return n;
  };
  // ca1 (twice) and ca3; the same list under another letter case is fetched once.
  EXPECT_EQ(ZpUpdateEuTrustListFrom(source, target), 2);
  EXPECT_EQ(countWithOpenssl(), 2);

  // A national list changed after signing, or signed by a key not named for it, adds nothing.
  std::string tampered = served["/FR.xml"];
  // The new status would be accepted too, so the drop from 2 to 1 comes from the broken signature
  // alone. The remaining one is ca1 from the German list.
  tampered.replace(tampered.find("undersupervision"), 16, "granted");
  served["/FR.xml"] = tampered;
  EXPECT_EQ(ZpUpdateEuTrustListFrom(source, target), 1);
  // The key for "de" is named in the list of lists, but for another address; a signer is valid
  // just for the list whose pointer names it.
  served["/FR.xml"] = eu.Signed(fr, "de");
  EXPECT_EQ(ZpUpdateEuTrustListFrom(source, target), 1);
  served["/FR.xml"] = eu.Signed(fr, "ca2", "<ds:KeyValue/>");  // a bare key, no certificate
  EXPECT_EQ(ZpUpdateEuTrustListFrom(source, target), 1);
  EXPECT_EQ(countWithOpenssl(), 1);

  // The list of lists: tampered, signed by another key, or carrying a DTD with entities: refused.
  const std::string lotl = served["/lotl.xml"];
  // Works on a copy, because the unchanged text is needed again to restore the served list.
  served["/lotl.xml"] = std::string(lotl).replace(lotl.find("/de.xml"), 7, "/xx.xml");
  EXPECT_NE(Message([&] { ZpUpdateEuTrustListFrom(source, target); }), "");
  served["/lotl.xml"] = lotl;
  TzpEuListSource wrong = source;
  wrong.Signers = PdfPemDecode(zef::test::ReadText(eu.F("de.crt")), "CERTIFICATE");
  EXPECT_NE(Message([&] { ZpUpdateEuTrustListFrom(wrong, target); }), "");
  // The entities nest tenfold: a is 10 characters, b is 100, c is 1000. The signed list follows
  // without its own XML declaration, since a document may have just one, at its start.
  served["/lotl.xml"] =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n" +
      lotl.substr(lotl.find("<TrustServiceStatusList"));
  EXPECT_NE(Message([&] { ZpUpdateEuTrustListFrom(source, target); }), "");
  EXPECT_EQ(countWithOpenssl(), 1);  // the file of the last good run stays

  // Without a target the anchors change at once.
  served["/lotl.xml"] = lotl;
  // The last list served here was signed by ca2, so it has to be signed anew by its proper key
  // before ca3 can count again.
  served["/FR.xml"] = eu.Signed(fr, "fr");
  const int before = ZpTrustedCertificates()->Count();
  EXPECT_EQ(ZpUpdateEuTrustListFrom(source, ""), 2);
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before + 2);
  // Removes the anchors this test added, on disk and then in memory, for the tests that follow.
  std::filesystem::remove(ZpEuTrustListFile());
  ZpReloadTrust();
}

// "--eu-vertrauensliste" with the list's address and pinned signer in a "--config=" folder: the
// count line, the PEM file openssl reads; a tampered list of lists gives "Fehler: " and 1 and
// leaves the file as it was.
TEST(CertsEuLists, CommandLine) {
  ZEF_REQUIRE_TOOLS("openssl", "xmlsec1");
  TEuLists eu;
  std::map<std::string, std::string> served;
  TRawServer server([&](const std::string& APath) {
    auto it = served.find(APath);
    return it == served.end() ? Answer("404 Not Found", "") : Answer("200 OK", it->second);
  });
  served["/lotl.xml"] = eu.Signed("<SchemeInformation><PointersToOtherTSL>" + eu.Pointer(server.Url("/de.xml"), "de") +
                                      "</PointersToOtherTSL></SchemeInformation>",
                                  "lotl");
  served["/de.xml"] = eu.Signed("<TrustServiceProviderList><TrustServiceProvider><TSPServices>" +
                                    TEuLists::Service("CA/QC", "granted", eu.B64("ca1")) +
                                    TEuLists::Service("CA/QC", "granted", eu.B64("ca2")) +
                                    "</TSPServices></TrustServiceProvider></TrustServiceProviderList>",
                                "de");
  std::string pem;
  // A JSON string may not contain raw line breaks, so each becomes a backslash and an n, which the
  // settings reader turns back.
  for (char c : zef::test::ReadText(eu.F("lotl.crt"))) pem += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::filesystem::create_directories(eu.F("cfg"));
  zef::test::WriteText(eu.F("cfg/settings.json"), "{\"eutl.address\": \"" + server.Url("/lotl.xml") +
                                                      "\", \"eutl.signers\": \"" + pem + "\"}");
  const std::string target = eu.F("eu.pem");
  // Starts the program as a separate process that fetches from the server in this one, so the
  // server must stay alive during the call.
  auto run = [&] {
    return zef::test::RunProgram({zef::test::ProgramPath(), "--eu-vertrauensliste", target, "--config=" + eu.F("cfg")});
  };
  auto r = run();
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // The whole output is compared, so any extra line would fail the test.
  EXPECT_EQ(r.Output, "2 Zertifikate\n");
  zef::test::RunProgram({"openssl", "crl2pkcs7", "-nocrl", "-certfile", target, "-out", eu.F("p7.pem")});
  const std::string certs =
      zef::test::RunProgram({"openssl", "pkcs7", "-in", eu.F("p7.pem"), "-print_certs", "-noout"}).Output;
  EXPECT_NE(certs.find("CN = ca1"), std::string::npos) << certs;
  EXPECT_NE(certs.find("CN = ca2"), std::string::npos) << certs;

  const std::string before = zef::test::ReadText(target);
  std::string tampered = served["/lotl.xml"];
  // The replacement has the same length and leaves the XML well formed; what no longer fits is the
  // signed digest.
  tampered.replace(tampered.find("/de.xml"), 7, "/xx.xml");
  served["/lotl.xml"] = tampered;
  r = run();
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(r.Output.rfind("Fehler: ", 0), 0u) << r.Output;
  EXPECT_EQ(zef::test::ReadText(target), before);
}

}  // namespace
