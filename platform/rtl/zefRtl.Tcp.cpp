/*
 * Puts loopback TCP on blocking POSIX sockets, with -1 in the descriptor field marking a closed
 * object. A listener binds and listens in its constructor, and each successful accept passes a new
 * descriptor to a connection object, which closes it. Failures read errno right after the failing
 * call and leave as ESocketError, while interruptions are retried or reported as no connection.
 */
#include "platform/rtl/zefRtl.Tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace {

[[noreturn]] void RaiseSocketError(const char* AWhat) {
  throw ESocketError(std::string(AWhat) + ": " + std::strerror(errno));
}

}  // namespace

TTcpConnection::~TTcpConnection() { Close(); }

void TTcpConnection::SetReceiveTimeout(uint32_t AMs) {
  timeval tv{};
  // Splits milliseconds into seconds and microseconds: 1500 gives tv_sec 1 and tv_usec 500000.
  // Zero leaves both at 0, which the socket layer takes as no timeout at all.
  tv.tv_sec = static_cast<time_t>(AMs / 1000);
  tv.tv_usec = static_cast<suseconds_t>((AMs % 1000) * 1000);
  if (FFd >= 0) setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

size_t TTcpConnection::Receive(uint8_t* ABuffer, size_t ASize) {
  for (;;) {
    const ssize_t n = recv(FFd, ABuffer, ASize, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    // The receive timeout ran out: a silent peer counts as gone.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    RaiseSocketError("recv");
  }
}

void TTcpConnection::SendAll(std::string_view AData) {
  size_t done = 0;
  while (done < AData.size()) {
    // send may take only part of the data, so the loop goes on from the count already sent.
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal that would end the
    // process.
    const ssize_t n = send(FFd, AData.data() + done, AData.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseSocketError("send");
    }
    done += static_cast<size_t>(n);
  }
}

void TTcpConnection::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

TTcpListener::TTcpListener(uint16_t APort) : FPort(APort) {
  FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) RaiseSocketError("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(APort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // No SO_REUSEADDR: a port another process listens on must stay taken for us.
  if (bind(FFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(FFd, SOMAXCONN) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here;
    // errno is kept because close may overwrite it before the message is built.
    const int err = errno;
    Close();
    errno = err;
    RaiseSocketError("listen");
  }
}

TTcpListener::~TTcpListener() { Close(); }

std::unique_ptr<TTcpConnection> TTcpListener::Accept(uint32_t ATimeoutMs) {
  if (FFd < 0) return nullptr;
  pollfd p{FFd, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(ATimeoutMs));
  if (ready < 0) {
    if (errno == EINTR) return nullptr;
    RaiseSocketError("poll");
  }
  if (ready == 0) return nullptr;
  const int fd = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) return nullptr;
    RaiseSocketError("accept");
  }
  return std::make_unique<TTcpConnection>(fd);
}

void TTcpListener::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}
