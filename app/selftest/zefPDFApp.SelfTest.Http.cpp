// The local HTTP test server: one request per connection, strictly one after another, on the
// server's own thread.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Tcp.h"

namespace {

// Serves HTTP on the loopback address so that cases can test network code without leaving the
// machine. The constructor finds a port and starts a thread; that thread accepts a connection,
// reads one request, passes target and body to the handler and sends its bytes back. The handler
// therefore runs on the server thread, not on the one that created the server. The last path and
// content type are shared between the threads under FLock.
constexpr size_t kReceiveBuffer = 65536;

std::string TrimAscii(std::string_view AText) {
  size_t b = 0, e = AText.size();
  while (b < e && (AText[b] == ' ' || AText[b] == '\t')) ++b;
  while (e > b && (AText[e - 1] == ' ' || AText[e - 1] == '\t')) --e;
  return std::string(AText.substr(b, e - b));
}

// The whole trimmed value as a non-negative integer, else 0.
size_t ContentLengthOf(std::string_view AValue) {
  const std::string v = TrimAscii(AValue);
  size_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The number must fill the whole value: "42" gives 42, while "42x", "-1", an empty value and one
  // too large for size_t all give 0.
  return ec == std::errc() && end == v.data() + v.size() && !v.empty() ? n : 0;
}

bool ContainsTextAscii(std::string_view AText, std::string_view APart) {
  // The parameter is unsigned because std::tolower is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  return std::search(AText.begin(), AText.end(), APart.begin(), APart.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != AText.end();
}

}  // namespace

TzpLocalHttp::TzpLocalHttp(THandler AHandler) : FHandler(std::move(AHandler)) {
  // The counter is wider than a port number, so it can step past the last port without wrapping. A
  // port that raises ESocketError is skipped and the next one tried.
  for (uint32_t port = kFirstPort; port <= kLastPort && !FServer; ++port) {
    try {
      FServer = std::make_unique<TTcpListener>(static_cast<uint16_t>(port));
      Port = static_cast<uint16_t>(port);
    } catch (const ESocketError&) {
    }
  }
  if (!FServer) throw Exception("Lokaler Testserver: kein freier Port");
  // Started last, because Execute uses the listener and the handler straight away.
  FThread = std::thread([this] { Execute(); });
}

// The thread is joined before the listener is closed, since Execute uses FServer without a lock.
// The wait can last until the current Accept times out or the current connection is done.
TzpLocalHttp::~TzpLocalHttp() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  try {
    if (FServer) FServer->Close();
  } catch (...) {
  }
  FServer.reset();
}

std::string TzpLocalHttp::Url(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(Port) + APath;
}

std::string TzpLocalHttp::LastPath() const {
  const std::lock_guard<std::mutex> lock(FLock);
  return FLastPath;
}

std::string TzpLocalHttp::LastContentType() const {
  const std::lock_guard<std::mutex> lock(FLock);
  return FLastContentType;
}

void TzpLocalHttp::Execute() {
  while (!FStop && FServer) {
    try {
      // Accept waits for a limited time only, so the loop gets back to testing FStop even when no
      // client connects.
      std::unique_ptr<TTcpConnection> conn = FServer->Accept(kAcceptMs);
      if (conn) HandleConnection(*conn);
    } catch (...) {
      // A failed connection (or handler) leaves the client without an answer; the next is served.
    }
  }
}

void TzpLocalHttp::HandleConnection(TTcpConnection& AConn) {
  AConn.SetReceiveTimeout(IdleMs);
  std::vector<uint8_t> buffer(kReceiveBuffer);
  std::string data;
  size_t contentLength = 0;
  size_t headerEnd = std::string::npos;
  bool continued = false;
  std::string header;
  for (;;) {
    const size_t n = AConn.Receive(buffer.data(), buffer.size());
    if (n < 1) break;
    // A request that grows past the limit is dropped without an answer.
    if (data.size() + n > kMaxRequestBytes) return;
    data.append(reinterpret_cast<const char*>(buffer.data()), n);
    // The search runs over everything received so far, as the blank line may be split between two
    // reads.
    if (headerEnd == std::string::npos) {
      const size_t p = data.find("\r\n\r\n");
      if (p == std::string::npos) continue;
      headerEnd = p;
      header = data.substr(0, p);
      size_t at = 0;
      while (at <= header.size()) {
        size_t eol = header.find("\r\n", at);
        if (eol == std::string::npos) eol = header.size();
        const std::string_view line(header.data() + at, eol - at);
        // 15 and, below, 13 are the lengths of the two header names with their colons. A request
        // without a Content-Type line leaves the previous value in FLastContentType.
        if (StartsText("Content-Length:", line)) contentLength = ContentLengthOf(line.substr(15));
        else if (StartsText("Content-Type:", line)) {
          const std::lock_guard<std::mutex> lock(FLock);
          FLastContentType = TrimAscii(line.substr(13));
        }
        at = eol + 2;
      }
      // An announced body over the limit ends the request here, before its data is collected.
      if (contentLength > kMaxRequestBytes) return;
    }
    // The 4 is the blank line's \r\n\r\n: with headerEnd 100 and a length of 50, the request is
    // complete at 154 bytes. Without a Content-Length it is complete right after the header.
    if (data.size() - headerEnd - 4 >= contentLength) break;
    // A client that sends this header may hold back its body until it gets the interim reply, so
    // the loop would otherwise wait for data that doesn't come. It is sent once at most.
    if (!continued && ContainsTextAscii(header, "Expect: 100-continue")) {
      AConn.SendAll("HTTP/1.1 100 Continue\r\n\r\n");
      continued = true;
    }
  }
  if (headerEnd == std::string::npos) return;
  // The second blank-separated token of the request line is the target.
  std::vector<std::string> tokens;
  // "POST /upload HTTP/1.1" yields "POST" and "/upload"; the loop stops after two tokens.
  for (size_t at = 0; at < header.size() && tokens.size() < 2;) {
    const size_t b = header.find_first_not_of(" \r\n", at);
    if (b == std::string::npos) break;
    const size_t e = std::min(header.find_first_of(" \r\n", b), header.size());
    tokens.push_back(header.substr(b, e - b));
    at = e;
  }
  const std::string target = tokens.size() > 1 ? tokens[1] : std::string();
  const size_t available = data.size() - headerEnd - 4;
  const char* bodyStart = data.data() + headerEnd + 4;
  // Bytes beyond the announced length are ignored, and a body cut short by the client is passed on
  // as far as it arrived.
  const TBytes body(bodyStart, bodyStart + std::min(available, contentLength));
  {
    // The lock is released before the handler runs, so the handler may itself call LastPath()
    // without blocking.
    const std::lock_guard<std::mutex> lock(FLock);
    FLastPath = target;
  }
  ++Requests;
  const TBytes answer = FHandler ? FHandler(target, body) : TBytes();
  // An empty answer means "not found", so a handler can't produce a 200 reply without content.
  if (answer.empty()) {
    AConn.SendAll("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else {
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n";
    out.append(answer.begin(), answer.end());
    AConn.SendAll(out);
  }
  AConn.Close();
}
