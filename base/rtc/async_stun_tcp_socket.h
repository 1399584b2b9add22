// A TCP packet socket that frames STUN messages and TURN ChannelData
// messages (RFC 5766) by their own length fields instead of a length
// prefix; ChannelData messages are padded to a multiple of 4 octets on the
// stream. Lives on the thread of its socket's server.
#ifndef BASE_RTC_ASYNC_STUN_TCP_SOCKET_H_
#define BASE_RTC_ASYNC_STUN_TCP_SOCKET_H_

#include <stddef.h>

#include "base/rtc/async_tcp_socket.h"

namespace vexo {

// The largest framed message.
constexpr size_t kStunTcpMaxPacketSize = 65556;

class AsyncStunTCPSocket : public rtc::AsyncTCPSocketBase {
 public:
  // Binds and connects `socket` and wraps it; null on failure (the socket
  // is deleted then).
  static AsyncStunTCPSocket* Create(rtc::Socket* socket,
                                    const rtc::SocketAddress& bind_address,
                                    const rtc::SocketAddress& remote_address);
  AsyncStunTCPSocket(rtc::Socket* socket, bool listen);
  ~AsyncStunTCPSocket() override = default;

  // -1 (error EMSGSIZE) below 4 or above 65556 octets; -1 when the size
  // does not match the message's length field. A message that arrives while
  // an earlier one is partly unsent is dropped (its size is returned).
  int Send(const void* pv,
           size_t cb,
           const rtc::PacketOptions& options) override;
  void ProcessInput(char* data, size_t* len) override;
  void HandleIncomingConnection(rtc::Socket* socket) override;

  // Octets of the message starting at `data` (without padding), and the
  // octets it takes on the stream in `*pad_bytes` (padding only).
  static size_t GetExpectedLength(const void* data, size_t len, int* pad_bytes);
};

}  // namespace vexo

#endif  // BASE_RTC_ASYNC_STUN_TCP_SOCKET_H_
