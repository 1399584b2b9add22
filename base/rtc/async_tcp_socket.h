#ifndef BASE_RTC_ASYNC_TCP_SOCKET_H_
#define BASE_RTC_ASYNC_TCP_SOCKET_H_

#include <stddef.h>

#include <memory>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"

namespace rtc {

// Turns a stream Socket into a packet socket: received octets collect in an
// input buffer until the derived class cuts whole packets out of it
// (ProcessInput), and what the stream does not take at once waits in an
// output buffer. A listening socket turns each accepted connection into a new
// packet socket. Lives on the thread of its socket's server.
class AsyncTCPSocketBase : public WrappingPacketSocket {
 public:
  // Takes ownership of `socket`.
  AsyncTCPSocketBase(Socket* socket, bool listen, size_t max_packet_size);
  ~AsyncTCPSocketBase() override;

  int Send(const void* pv,
           size_t cb,
           const PacketOptions& options) override = 0;
  // Sends through Send when `addr` is the remote address; -1 with ENOTCONN
  // otherwise.
  int SendTo(const void* pv,
             size_t cb,
             const SocketAddress& addr,
             const PacketOptions& options) override;

  // Cuts whole packets from the start of `data`, emits them and leaves in
  // `len` the octets still unprocessed (moved to the front).
  virtual void ProcessInput(char* data, size_t* len) = 0;
  // Wraps a newly accepted socket and announces it through
  // SignalNewConnection. Receivers take ownership of the new packet socket
  // and must not delete it inside the signal.
  virtual void HandleIncomingConnection(Socket* socket) = 0;

  State GetState() const override;

 protected:
  // Binds and connects `socket`; on failure logs, deletes it and returns
  // null.
  static Socket* ConnectSocket(Socket* socket,
                               const SocketAddress& bind_address,
                               const SocketAddress& remote_address);
  // Appends to the output buffer and flushes; -1 with EMSGSIZE when the
  // buffer would exceed its limit.
  virtual int SendRaw(const void* pv, size_t cb);
  // One Send of the whole output buffer; removes what the socket took.
  int FlushOutBuffer();
  void AppendToOutBuffer(const void* pv, size_t cb);
  void ClearOutBuffer() { outbuf_.size = 0; }
  bool IsOutBufferEmpty() const { return outbuf_.size == 0; }

 private:
  // A growable octet buffer: the capacity grows to the larger of the need
  // and 1.5 times the old capacity.
  struct OctetBuffer {
    void EnsureCapacity(size_t capacity);
    void Append(const void* data, size_t len);
    void RemoveFront(size_t len);

    std::unique_ptr<char[]> octets;
    size_t size = 0;
    size_t capacity = 0;
  };

  void OnConnectEvent(Socket* socket);
  void OnReadEvent(Socket* socket);
  void OnWriteEvent(Socket* socket);
  void OnCloseEvent(Socket* socket, int error);

  bool listen_;
  OctetBuffer inbuf_;
  OctetBuffer outbuf_;
  size_t max_insize_;
  size_t max_outsize_;
};

// The simplest framing: every packet is preceded by its length as a 16-bit
// big-endian number (RFC 4571). Payloads of up to 65535 octets.
class AsyncTCPSocket : public AsyncTCPSocketBase {
 public:
  // Binds and connects `socket` and wraps it; null on failure (the socket is
  // deleted then).
  static AsyncTCPSocket* Create(Socket* socket,
                                const SocketAddress& bind_address,
                                const SocketAddress& remote_address);
  AsyncTCPSocket(Socket* socket, bool listen);
  ~AsyncTCPSocket() override = default;

  // A packet that arrives while an earlier one is still partly unsent is
  // dropped (its size is returned).
  int Send(const void* pv, size_t cb, const PacketOptions& options) override;
  void ProcessInput(char* data, size_t* len) override;
  void HandleIncomingConnection(Socket* socket) override;
};

}  // namespace rtc

#endif  // BASE_RTC_ASYNC_TCP_SOCKET_H_
