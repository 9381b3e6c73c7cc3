// The local HTTP test server against curl and a raw socket client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "platform/rtl/zefRtl.Tcp.h"
#include "tests/common/TestSupport.h"

namespace {

// Sends the bytes on a fresh connection and returns everything the server answers before it
// closes (at most 10 s; a half-close tells the server nothing more comes when AHalfClose).
std::string RawExchange(uint16_t APort, const std::string& ARequest, bool AHalfClose = false) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(APort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return "connect failed";
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  for (size_t done = 0; done < ARequest.size();) {
    const ssize_t n = send(fd, ARequest.data() + done, ARequest.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (AHalfClose) shutdown(fd, SHUT_WR);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof(buf), 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

struct THttpFixture {
  // "path=body;" per request, written by the server thread.
  std::string Seen() {
    const std::lock_guard<std::mutex> lock(FLock);
    return FSeen;
  }
  void Clear() {
    const std::lock_guard<std::mutex> lock(FLock);
    FSeen.clear();
  }
  std::mutex FLock;
  std::string FSeen;
  TzpLocalHttp Server{[this](const std::string& APath, const TBytes& ABody) -> TBytes {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FSeen += APath + "=" + std::string(ABody.begin(), ABody.end()) + ";";
    }
    if (APath == "/boom") throw std::runtime_error("handler failed");
    if (APath == "/hallo") return zef::test::ToBytes("Hallo");
    if (APath.rfind("/echo", 0) == 0) return ABody.empty() ? zef::test::ToBytes("leer") : ABody;
    return {};
  }};
};

TEST(SelfTestHttp, CurlRequestsContinueNotFoundAndARaisingHandler) {
  ZEF_REQUIRE_TOOLS("curl");
  THttpFixture f;
  const std::string base = f.Server.Url("");
  EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(f.Server.Port));
  auto get = zef::test::RunProgram({"curl", "-s", "--max-time", "10", f.Server.Url("/hallo")});
  EXPECT_EQ(get.Output, "Hallo");

  auto missing = zef::test::RunProgram({"curl", "-s", "-i", "--max-time", "10", f.Server.Url("/nirgends?x=1")});
  EXPECT_EQ(missing.Output, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(f.Server.LastPath(), "/nirgends?x=1");

  // curl waits for the interim answer before it sends the body.
  const std::string body(3000, 'b');
  auto post = zef::test::RunProgram({"curl", "-s", "-v", "--max-time", "10", "-H", "Expect: 100-continue", "-H",
                                     "Content-Type: text/plain", "--data-binary", body, f.Server.Url("/echo")});
  EXPECT_EQ(post.Output.find("< HTTP/1.1 100 Continue"), post.Output.rfind("< HTTP/1.1 100 Continue"))
      << "one interim answer";
  EXPECT_NE(post.Output.find("< HTTP/1.1 100 Continue"), std::string::npos) << post.Output;
  EXPECT_NE(post.Output.find("< HTTP/1.1 200 OK"), std::string::npos) << post.Output;
  EXPECT_NE(post.Output.find(body), std::string::npos);
  EXPECT_EQ(f.Server.LastContentType(), "text/plain");

  // The client of a raising handler gets nothing; the next one is served.
  auto boom = zef::test::RunProgram({"curl", "-s", "--max-time", "10", f.Server.Url("/boom")});
  EXPECT_NE(boom.ExitCode, 0);
  EXPECT_EQ(zef::test::RunProgram({"curl", "-s", "--max-time", "10", f.Server.Url("/hallo")}).Output, "Hallo");
  EXPECT_EQ(f.Server.Requests.load(), 5);
}

// Header forms curl would not send: lengths that are no number, lower-case names, a body
// beyond the declared length, a peer that closes before the header ends.
TEST(SelfTestHttp, RawRequestsTable) {
  THttpFixture f;
  struct TRow {
    const char* Request;
    const char* Seen;    // what the handler received
    const char* Answer;  // the answer's body
  };
  const TRow rows[] = {
      {"POST /echo1 HTTP/1.1\r\nContent-Length: zwei\r\n\r\n", "/echo1=;", "leer"},
      {"POST /echo2 HTTP/1.1\r\ncontent-length: 3\r\n\r\nabcdef", "/echo2=abc;", "abc"},
      {"GET   /echo3   HTTP/1.0\r\n\r\n", "/echo3=;", "leer"},
      {"POST /echo4 HTTP/1.1\r\nContent-Length:  4 \r\n\r\nwxyz", "/echo4=wxyz;", "wxyz"},
  };
  for (const TRow& r : rows) {
    f.Clear();
    const std::string answer = RawExchange(f.Server.Port, r.Request);
    EXPECT_EQ(f.Seen(), r.Seen) << r.Request;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), r.Answer) << r.Request;
  }
  // A body cut short by the peer is handed over as far as it came.
  f.Clear();
  RawExchange(f.Server.Port, "POST /echo5 HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", true);
  EXPECT_EQ(f.Seen(), "/echo5=abc;");
  // No header end: no answer, no request counted.
  const int32_t before = f.Server.Requests;
  EXPECT_EQ(RawExchange(f.Server.Port, "GET /hallo HTTP/1.1\r\n", true), "");
  EXPECT_EQ(f.Server.Requests.load(), before);
}

// A request over 16 MiB is dropped unanswered, as is a peer that stays silent; the next
// request is served either way.
TEST(SelfTestHttp, OversizedAndSilentPeersAreDropped) {
  THttpFixture f;
  f.Server.IdleMs = 300;
  const std::string big = "POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(TzpLocalHttp::kMaxRequestBytes + 1) +
                          "\r\n\r\n";
  EXPECT_EQ(RawExchange(f.Server.Port, big), "");
  // A header that alone grows past the limit, without a length.
  std::string flood = "GET /hallo HTTP/1.1\r\nX: " + std::string(TzpLocalHttp::kMaxRequestBytes, 'x');
  EXPECT_EQ(RawExchange(f.Server.Port, flood), "");
  EXPECT_EQ(RawExchange(f.Server.Port, ""), "");
  EXPECT_EQ(f.Server.Requests.load(), 0);
  const std::string ok = RawExchange(f.Server.Port, "GET /hallo HTTP/1.1\r\n\r\n");
  EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 5\r\n", 0), 0u) << ok;
}

// With the first free port held by someone else the server takes a later one and names it.
TEST(SelfTestHttp, TakenPortIsSkipped) {
  std::unique_ptr<TTcpListener> held;
  for (uint16_t p = TzpLocalHttp::kFirstPort; p <= TzpLocalHttp::kLastPort && !held; ++p) {
    try {
      held = std::make_unique<TTcpListener>(p);
    } catch (const ESocketError&) {
    }
  }
  ASSERT_NE(held, nullptr);
  THttpFixture f;
  // Ports below the held one may come free meanwhile (other test processes use the range too).
  EXPECT_NE(f.Server.Port, held->Port());
  EXPECT_EQ(f.Server.Url("/hallo"), "http://127.0.0.1:" + std::to_string(f.Server.Port) + "/hallo");
  EXPECT_NE(RawExchange(f.Server.Port, "GET /hallo HTTP/1.1\r\n\r\n").find("Hallo"), std::string::npos);
}

}  // namespace
