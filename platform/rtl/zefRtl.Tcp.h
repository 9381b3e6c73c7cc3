// TCP sockets on the loopback address: a listener with a timed accept and the connections it
// hands out. POSIX sockets; every call is bounded by a timeout, so a thread that serves them
// notices a stop request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(ESocketError, Exception)

// One accepted connection; closed when freed.
class TTcpConnection {
 public:
  explicit TTcpConnection(int AFd) : FFd(AFd) {}
  ~TTcpConnection();
  TTcpConnection(const TTcpConnection&) = delete;
  TTcpConnection& operator=(const TTcpConnection&) = delete;
  // A receive waits at most this long for the peer; then it returns 0 as if the peer closed.
  void SetReceiveTimeout(uint32_t AMs);
  // Bytes received into ABuffer (at most ASize), 0 when the peer closed or was silent too long;
  // raises ESocketError on a socket error.
  size_t Receive(uint8_t* ABuffer, size_t ASize);
  // Sends everything (no SIGPIPE on a closed peer); raises ESocketError on failure.
  void SendAll(std::string_view AData);
  void Close();

 private:
  int FFd;
};

// A listening socket on 127.0.0.1.
class TTcpListener {
 public:
  // Listens on 127.0.0.1 at APort with the default backlog; raises ESocketError when the port
  // cannot be bound.
  explicit TTcpListener(uint16_t APort);
  ~TTcpListener();
  TTcpListener(const TTcpListener&) = delete;
  TTcpListener& operator=(const TTcpListener&) = delete;
  uint16_t Port() const { return FPort; }
  // Waits at most ATimeoutMs for a connection: the connection, or null when none came.
  std::unique_ptr<TTcpConnection> Accept(uint32_t ATimeoutMs);
  // Closes the socket now; errors are ignored.
  void Close();

 private:
  int FFd = -1;
  uint16_t FPort = 0;
};
