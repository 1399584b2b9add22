#include "base/rtc/async_stun_tcp_socket.h"

#include <errno.h>
#include <string.h>

#include "base/rtc/time_utils.h"

namespace vexo {

namespace async_stun_tcp_socket_internal {

constexpr size_t kStunTcpHeaderSize = 20;
constexpr size_t kChannelDataHeaderSize = 4;
constexpr size_t kStunTcpMinPacketSize = 4;

}  // namespace async_stun_tcp_socket_internal

AsyncStunTCPSocket* AsyncStunTCPSocket::Create(
    rtc::Socket* socket,
    const rtc::SocketAddress& bind_address,
    const rtc::SocketAddress& remote_address) {
  rtc::Socket* connected = ConnectSocket(socket, bind_address, remote_address);
  return connected ? new AsyncStunTCPSocket(connected, false) : nullptr;
}

AsyncStunTCPSocket::AsyncStunTCPSocket(rtc::Socket* socket, bool listen)
    : rtc::AsyncTCPSocketBase(socket, listen, kStunTcpMaxPacketSize) {}

size_t AsyncStunTCPSocket::GetExpectedLength(const void* data,
                                             size_t /*len*/,
                                             int* pad_bytes) {
  const uint8_t* octets = static_cast<const uint8_t*>(data);
  *pad_bytes = 0;
  const size_t length = static_cast<size_t>(octets[2]) << 8 | octets[3];
  if ((octets[0] & 0xC0) == 0)
    return length + async_stun_tcp_socket_internal::kStunTcpHeaderSize;
  // ChannelData: padded to a multiple of 4 on the stream.
  *pad_bytes = static_cast<int>((4 - length % 4) % 4);
  return length + async_stun_tcp_socket_internal::kChannelDataHeaderSize;
}

int AsyncStunTCPSocket::Send(const void* pv,
                             size_t cb,
                             const rtc::PacketOptions& options) {
  if (cb < async_stun_tcp_socket_internal::kStunTcpMinPacketSize ||
      cb > kStunTcpMaxPacketSize) {
    SetError(EMSGSIZE);
    return -1;
  }
  if (!IsOutBufferEmpty())
    return static_cast<int>(cb);
  int pad_bytes = 0;
  const size_t expected = GetExpectedLength(pv, cb, &pad_bytes);
  if (expected != cb)
    return -1;
  AppendToOutBuffer(pv, cb);
  if (pad_bytes > 0) {
    const char padding[4] = {0, 0, 0, 0};
    AppendToOutBuffer(padding, static_cast<size_t>(pad_bytes));
  }
  int res = FlushOutBuffer();
  if (res <= 0) {
    ClearOutBuffer();
    return res;
  }
  rtc::SentPacket sent(options.packet_id, rtc::TimeMillis(),
                       options.info_signaled_after_sent);
  SignalSentPacket(this, sent);
  return static_cast<int>(cb);
}

void AsyncStunTCPSocket::ProcessInput(char* data, size_t* len) {
  const rtc::SocketAddress remote(GetRemoteAddress());
  while (*len >= async_stun_tcp_socket_internal::kStunTcpMinPacketSize) {
    int pad_bytes = 0;
    const size_t expected = GetExpectedLength(data, *len, &pad_bytes);
    const size_t consumed = expected + static_cast<size_t>(pad_bytes);
    if (*len < consumed)
      return;
    SignalReadPacket(this, data, expected, remote, rtc::TimeMicros());
    *len -= consumed;
    if (*len > 0)
      memmove(data, data + consumed, *len);
  }
}

void AsyncStunTCPSocket::HandleIncomingConnection(rtc::Socket* socket) {
  SignalNewConnection(this, new AsyncStunTCPSocket(socket, false));
}

}  // namespace vexo
