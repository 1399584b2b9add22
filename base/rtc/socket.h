#ifndef BASE_RTC_SOCKET_H_
#define BASE_RTC_SOCKET_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"

namespace rtc {

// True for the errors that mean "try again after the matching event".
inline bool IsBlockingError(int e) {
  return (e == EWOULDBLOCK) || (e == EAGAIN) || (e == EINPROGRESS);
}

// A BSD socket seen through operations that never block the network thread.
// Results are those of the system calls (0 or a count on success, -1 on
// failure); the errno value of the last call is kept as the socket's error.
// Readiness is reported through the four signals, on the thread of the socket
// server that made the socket; each readiness signal disarms itself until a
// receive, an accept or a short or blocked send re-arms it.
class Socket {
 public:
  enum ConnState { CS_CLOSED = 0, CS_CONNECTING = 1, CS_CONNECTED = 2 };

  enum Option {
    OPT_DONTFRAGMENT = 0,  // Not supported.
    OPT_RCVBUF = 1,        // SO_RCVBUF
    OPT_SNDBUF = 2,        // SO_SNDBUF
    OPT_NODELAY = 3,       // TCP_NODELAY
    OPT_IPV6_V6ONLY = 4,   // Not supported.
    OPT_DSCP = 5,          // Not supported.
  };

  virtual ~Socket() {}

  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Both return an empty address (after a warning) when the query fails.
  virtual SocketAddress GetLocalAddress() const = 0;
  virtual SocketAddress GetRemoteAddress() const = 0;

  virtual int Bind(const SocketAddress& addr) = 0;
  // 0 when connected or connecting (the outcome then arrives as
  // SignalConnectEvent or SignalCloseEvent); -1 on failure.
  virtual int Connect(const SocketAddress& addr) = 0;
  virtual int Send(const void* pv, size_t cb) = 0;
  virtual int SendTo(const void* pv, size_t cb, const SocketAddress& addr) = 0;
  // `timestamp`, when given, is set to -1 (no receive timestamps here).
  virtual int Recv(void* pv, size_t cb, int64_t* timestamp) = 0;
  virtual int RecvFrom(void* pv,
                       size_t cb,
                       SocketAddress* paddr,
                       int64_t* timestamp) = 0;
  virtual int Listen(int backlog) = 0;
  // The accepted connection (owned by the caller), or null.
  virtual Socket* Accept(SocketAddress* paddr) = 0;
  virtual int Close() = 0;
  virtual int GetError() const = 0;
  virtual void SetError(int error) = 0;
  virtual ConnState GetState() const = 0;
  virtual int GetOption(Option opt, int* value) = 0;
  virtual int SetOption(Option opt, int value) = 0;
  virtual bool RebindToNetwork() = 0;

  inline bool IsBlocking() const { return IsBlockingError(GetError()); }

  // Readable, or a connection waits to be accepted. Guarded by its own mutex.
  GuardedSignal<Socket*> SignalReadEvent;
  // Writable again. Guarded by its own mutex.
  GuardedSignal<Socket*> SignalWriteEvent;
  // The connection is established.
  Signal<Socket*> SignalConnectEvent;
  // Closed by the peer or failed; the int is the errno value.
  Signal<Socket*, int> SignalCloseEvent;

 protected:
  Socket() {}
};

using SocketState = Socket::ConnState;

}  // namespace rtc

#endif  // BASE_RTC_SOCKET_H_
