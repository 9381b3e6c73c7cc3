/*
 * Tests HTTP access, the trust store and digital ID files against real sockets, files and the
 * openssl tool. Plain HTTP runs against a small loopback server that answers from a handler and
 * keeps the last request, so both the result and the bytes sent can be checked. TLS runs against
 * an openssl s_server child process with a certificate made on the spot. The trust tests write to
 * the folder named by ZpTrustedDir, so they first call AppTestSettings and compare counts with a
 * baseline taken at the start.
 */
#include "app/zefPDFApp.Certs.h"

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
#include <thread>

#include "app/zefPDFApp.Settings.h"
#include "pdf/zefPdf.CryptoPkcs12.h"
#include "platform/rtl/zefRtl.Http.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the action and returns the message of the Exception it throws. An empty result means that
// nothing was thrown, so EXPECT_NE with "" reads as "it failed", whatever the wording. Exceptions
// of other types pass through and fail the test.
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
  // Port 0 stays in the zeroed address, so the system picks a free port and getsockname reads it
  // back for Url. The socket listens before the thread starts, so a client may connect as soon as
  // the constructor returns: the connection waits in the backlog until accept takes it.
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
  ~TRawServer() {
    // Shutting the listening socket down makes the blocked accept return an error, which ends
    // Serve; without it the join below would wait forever.
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(FPort) + APath; }
  // Holds the request of the latest connection, so after a followed redirect it is that of the
  // last hop. Serve stores it before it sends the answer, so read it only after the client call
  // has returned.
  std::string LastRequest() const { return FLast; }

 private:
  // Handles one connection at a time and one request per connection, until accept fails.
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
        const size_t end = in.find("\r\n\r\n");
        // The headers may arrive in several pieces, so reading goes on until the blank line is
        // there.
        if (end == std::string::npos) continue;
        const size_t cl = in.find("Content-Length: ");
        // A missing header gives npos, which is never below end, so the length is 0 as for a GET.
        // With the blank line at offset 100 and "Content-Length: 3", reading stops once 100 + 4 +
        // 3 = 107 bytes are in.
        const size_t length = cl < end ? std::stoul(in.substr(cl + 16)) : 0;
        if (in.size() >= end + 4 + length) break;
      }
      FLast = in;
      const size_t sp = in.find(' ');
      // Cuts out the text between the first two spaces: for "GET /ok HTTP/1.1" these are at 3 and
      // 7, which leaves the 3 characters "/ok".
      const std::string path = in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1);
      const std::string out = FHandler(path);
      // MSG_NOSIGNAL turns a connection already closed by the client into an error return;
      // otherwise SIGPIPE would end the whole test program.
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

// Builds a full response whose length matches the body. Each line in AHeaders must bring its own
// line end, since the blank line that closes the header block follows directly.
std::string Answer(const std::string& AStatus, const std::string& ABody, const std::string& AHeaders = "") {
  return "HTTP/1.1 " + AStatus + "\r\nContent-Length: " + std::to_string(ABody.size()) +
         "\r\nConnection: close\r\n" + AHeaders + "\r\n" + ABody;
}

TEST(CertsHttp, StatusRedirectsSchemesAndSizeOverLoopback) {
  std::string selfUrl;
  TRawServer server([&](const std::string& APath) {
    if (APath == "/ok") return Answer("200 OK", "hallo");
    if (APath == "/missing") return Answer("404 Not Found", "");
    if (APath == "/hop") return Answer("302 Found", "", "Location: /ok\r\n");
    if (APath == "/file") return Answer("302 Found", "", "Location: file:///etc/passwd\r\n");
    // Points at itself, so only the client's own limit on redirects ends the request.
    if (APath == "/loop") return Answer("302 Found", "", "Location: /loop\r\n");
    if (APath == "/big") return Answer("200 OK", std::string(4096, 'x'));
    return Answer("500 Error", "");
  });
  const TpdfHttpFunc http = ZpHttp();
  EXPECT_EQ(Text(http(server.Url("/ok"), "", {})), "hallo");
  // rfind with position 0 matches only at the very start, so this tests the beginning of the
  // request line.
  EXPECT_TRUE(server.LastRequest().rfind("GET /ok ", 0) == 0);
  EXPECT_NE(server.LastRequest().find("User-Agent: zefPDF\r\n"), std::string::npos);
  // A content type with an empty body is still a GET; a body makes a POST with that type.
  http(server.Url("/ok"), "application/ocsp-request", {});
  EXPECT_TRUE(server.LastRequest().rfind("GET ", 0) == 0);
  http(server.Url("/ok"), "application/ocsp-request", TBytes{1, 2, 3});
  EXPECT_TRUE(server.LastRequest().rfind("POST ", 0) == 0);
  EXPECT_NE(server.LastRequest().find("Content-Type: application/ocsp-request\r\n"), std::string::npos);

  EXPECT_EQ(Message([&] { http(server.Url("/missing"), "", {}); }), server.Url("/missing") + ": HTTP 404");
  // The Location here is only a path, so the client has to complete it with the address of the
  // server it asked.
  EXPECT_EQ(Text(http(server.Url("/hop"), "", {})), "hallo");
  EXPECT_EQ(Message([&] { http(server.Url("/file"), "", {}); }), "Weiterleitung nicht erlaubt: file:///etc/passwd");
  EXPECT_EQ(Message([&] { http(server.Url("/loop"), "", {}); }),
            "Zu viele Weiterleitungen bei " + server.Url("/loop") + ".");
  EXPECT_EQ(Message([&] { http("file:///etc/passwd", "", {}); }), "Adresse nicht erlaubt: file:///etc/passwd");
  // A limit of 1000 bytes against a body of 4096 forces the size error without a large transfer.
  THttpOptions small;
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
  // The -nodes option leaves the keys unencrypted, so neither signing nor the server start stops
  // to ask for a passphrase.
  run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
       ca + ".key", "-subj", "/CN=HTTP Test CA", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE",
       "-addext", "keyUsage=critical,keyCertSign", "-out", ca + ".crt"});
  run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", srv + ".key",
       "-subj", "/CN=localhost", "-out", srv + ".csr"});
  zef::test::WriteText(srv + ".ext", "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n");
  run({"openssl", "x509", "-req", "-in", srv + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-days", "2",
       "-set_serial", "5", "-extfile", srv + ".ext", "-out", srv + ".crt"});
  zef::test::WriteText(dir.File("hallo.txt"), "sicher");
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
    // With -WWW the server hands out files relative to its working directory, so the child must
    // change to the folder that holds hallo.txt.
    if (chdir(dir.Path().c_str()) != 0) _exit(1);
    execlp("openssl", "openssl", "s_server", "-quiet", "-accept", ("127.0.0.1:" + std::to_string(port)).c_str(),
           "-cert", (srv + ".crt").c_str(), "-key", (srv + ".key").c_str(), "-WWW", static_cast<char*>(nullptr));
    // Reached only if execlp failed. _exit ends the child at once, without running the exit
    // handlers and flushing the buffers it copied from the test program.
    _exit(127);
  }
  THttpOptions o;
  o.CaFile = ca + ".crt";
  o.ConnectTimeoutMs = 2000;
  const std::string good = "https://localhost:" + std::to_string(port) + "/hallo.txt";
  std::string got, error;
  // The child needs a moment before it listens, so failed tries are repeated with 50 ms between
  // them, up to 50 times. The last error is kept to explain a final failure.
  for (int i = 0; i < 50 && got.empty(); ++i) {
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
  EXPECT_NE(Message([&] { ZpHttpWith(o)(byAddress, "", {}); }), "");
  EXPECT_NE(Message([&] { ZpHttp()(good, "", {}); }), "");
  // The checks above are EXPECTs, which do not leave the test, so the server is stopped even after
  // one fails; waitpid then collects the child.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// ---- Trust store ----

TEST(CertsTrust, FolderBundlesSnapshotsAndChains) {
  zef::test::AppTestSettings();
  // The machine may bring trusted certificates of its own, so later counts are compared with this
  // snapshot, not with fixed numbers.
  const auto before = ZpTrustedCertificates();
  ASSERT_NE(before, nullptr);

  TpdfCertRequest rootReq = TpdfCertRequest::Create("Vertrauens Wurzel");
  rootReq.IsCA = true;
  rootReq.KeyUsage = kKuKeyCertSign;
  const TpdfPrivateKey rootKey = PdfGenerateRsaKey(1024);
  // A null issuer makes the certificate self-signed; the leaf below names the root as its issuer
  // and is signed with the same key.
  auto root = PdfCreateCertificate(rootReq, rootKey.Pub, nullptr, rootKey);
  TpdfCertRequest leafReq = TpdfCertRequest::Create("Blatt");
  leafReq.KeyUsage = kKuDigitalSignature;
  auto leaf = PdfCreateCertificate(leafReq, rootKey.Pub, root.get(), rootKey);

  // Nothing vouches for the leaf yet, so the chain is empty; the same call after
  // ZpTrustCertificate finds the root.
  EXPECT_TRUE(ZpBuildChain(*leaf).empty());
  ZpTrustCertificate(*root);
  // The file is named after the first 16 hex digits of the SHA-256 fingerprint, in lower case.
  const std::string file = ZpTrustedDir() + "/" + LowerCase(root->Fingerprint(haSha256).substr(0, 16)) + ".cer";
  EXPECT_TRUE(fs::exists(file));
  const auto after = ZpTrustedCertificates();
  EXPECT_EQ(after->Count(), before->Count() + 1);
  // The earlier snapshot is still whole after the reload.
  for (const TpdfCertificate* c : *before) EXPECT_FALSE(c->DisplayName().empty() && c->Raw().empty());
  const auto chain = ZpBuildChain(*leaf);
  // The chain lists only the issuers above the certificate: one for the leaf and none for the root
  // itself.
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_TRUE(chain[0]->SameAs(root.get()));
  EXPECT_TRUE(ZpBuildChain(*root).empty());

  // A bundle with a faulty block in the middle keeps the good ones; the same certificate twice counts once.
  const std::string pem = root->ToPem() + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" + leaf->ToPem();
  zef::test::WriteText(ZpTrustedDir() + "/bundle.cer", pem);
  zef::test::WriteText(ZpTrustedDir() + "/ignored.CER", leaf->ToPem());
  ZpReloadTrust();
  // The root is in its own file and in the bundle but counts once, and the leaf adds one more,
  // hence + 2.
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before->Count() + 2);
  fs::remove(file);
  fs::remove(ZpTrustedDir() + "/bundle.cer");
  EXPECT_EQ(ZpTrustedCertificates()->Count(), before->Count() + 2);  // until the next reload
  ZpReloadTrust();
  // The file ignored.CER still lies in the folder with the leaf in it, so a count back at the
  // baseline shows that only the lower-case extension is read.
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
  // Declared before the signer, so it is destroyed after it.
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(file, "geheim", id);
  ASSERT_NE(signer.Certificate, nullptr);
  EXPECT_EQ(signer.Certificate->DisplayName(), "Max Muster");
  // The second argument of ZpCreateDigitalId was empty, and this shows that no empty organisation
  // entry is written to the subject.
  EXPECT_TRUE(signer.Certificate->SubjectValue("2.5.4.10").empty());
  EXPECT_TRUE(signer.Certificate->HasExtKeyUsage("1.3.6.1.4.1.311.10.3.12"));
  // A separate object takes the failed attempt, so the ID opened above stays untouched for the
  // checks below.
  EXPECT_NE(Message([&] { TpdfPkcs12 other; ZpFileSigner(file, "falsch", other); }), "");
  if (zef::test::HaveOracle("openssl")) {
    const auto r = zef::test::RunProgram(
        {"openssl", "pkcs12", "-info", "-in", file, "-passin", "pass:geheim", "-nokeys", "-nomacver"});
    EXPECT_NE(r.Output.find("subject=CN = Max Muster"), std::string::npos) << r.Output;
  }
  TzpStoreId sid;
  sid.Certificate = signer.Certificate->Clone();
  EXPECT_EQ(sid.Caption().rfind("Max Muster – Max Muster (", 0), 0u) << sid.Caption();
}

}  // namespace
