#ifndef BASE_RTC_ASYNC_PACKET_SOCKET_H_
#define BASE_RTC_ASYNC_PACKET_SOCKET_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"

namespace rtc {

// Lets a lower layer rewrite the absolute-send-time header extension and the
// SRTP authentication tag of an RTP packet at the moment it is sent.
struct PacketTimeUpdateParams {
  PacketTimeUpdateParams();
  PacketTimeUpdateParams(const PacketTimeUpdateParams& other);
  ~PacketTimeUpdateParams();

  int rtp_sendtime_extension_id = -1;  // -1: none.
  std::vector<char> srtp_auth_key;
  int srtp_auth_tag_len = -1;
  int64_t srtp_packet_index = -1;
};

// Information about one sent packet, reported back through SentPacket. The
// packet socket fills packet_size_octets and ip_overhead_octets; the other
// fields belong to the layer that sends the packet.
struct PacketInfo {
  bool included_in_feedback = false;
  bool included_in_allocation = false;
  int packet_type = 0;  // 4: a STUN message.
  int protocol = 0;     // 1: UDP.
  uint8_t network_id = 0;
  int64_t packet_size_octets = 0;
  int64_t turn_overhead_octets = 0;
  int64_t ip_overhead_octets = 0;
};

struct SentPacket {
  SentPacket() = default;
  SentPacket(int64_t packet_id, int64_t send_time_ms)
      : packet_id(packet_id), send_time_ms(send_time_ms) {}
  SentPacket(int64_t packet_id, int64_t send_time_ms, const PacketInfo& info)
      : packet_id(packet_id), send_time_ms(send_time_ms), info(info) {}

  int64_t packet_id = -1;
  int64_t send_time_ms = -1;
  PacketInfo info;
};

// Per-packet send options.
struct PacketOptions {
  PacketOptions();
  explicit PacketOptions(int dscp);
  PacketOptions(const PacketOptions& other);
  ~PacketOptions();

  int dscp = -1;  // DiffServ code point; -1 leaves the marking unchanged.
  int64_t packet_id = -1;
  PacketTimeUpdateParams packet_time_params;
  // Copied into the SentPacket reported for this packet.
  PacketInfo info_signaled_after_sent;
  // Kind (or priority) of the packet, set by the ICE channel layer and
  // carried unchanged here; -1 when unset.
  int packet_kind = -1;
};

// IP header octets of a family: 20 for IPv4, 40 for IPv6, else 0.
int GetIpOverhead(int address_family);

// A socket that carries whole packets: datagrams over UDP, or length-framed
// packets over a TCP stream. Used on the thread of the socket server that
// owns its socket; signals are emitted there.
class AsyncPacketSocket : public SignalReceiver {
 public:
  enum State {
    STATE_CLOSED = 0,
    STATE_BINDING = 1,  // Not produced by the packet sockets here.
    STATE_BOUND = 2,
    STATE_CONNECTING = 3,
    STATE_CONNECTED = 4,
  };

  AsyncPacketSocket();
  AsyncPacketSocket(const AsyncPacketSocket&) = delete;
  AsyncPacketSocket& operator=(const AsyncPacketSocket&) = delete;
  ~AsyncPacketSocket() override;

  virtual SocketAddress GetLocalAddress() const = 0;
  virtual SocketAddress GetRemoteAddress() const = 0;
  // Octets accepted, or -1 (see GetError).
  virtual int Send(const void* pv, size_t cb, const PacketOptions& options) = 0;
  virtual int SendTo(const void* pv,
                     size_t cb,
                     const SocketAddress& addr,
                     const PacketOptions& options) = 0;
  virtual int Close() = 0;
  virtual State GetState() const = 0;
  virtual int GetOption(Socket::Option opt, int* value) = 0;
  virtual int SetOption(Socket::Option opt, int value) = 0;
  virtual int GetError() const = 0;
  virtual void SetError(int error) = 0;
  virtual bool RebindToNetwork() = 0;

  // (socket, data, size, remote address, receive time in microseconds)
  Signal<AsyncPacketSocket*, const char*, size_t, const SocketAddress&, int64_t>
      SignalReadPacket;
  Signal<AsyncPacketSocket*, const SentPacket&> SignalSentPacket;
  Signal<AsyncPacketSocket*> SignalReadyToSend;
  Signal<AsyncPacketSocket*, const SocketAddress&> SignalAddressReady;
  Signal<AsyncPacketSocket*> SignalConnect;
  Signal<AsyncPacketSocket*, int> SignalClose;
  // (listening socket, new connection; the receiver takes ownership)
  Signal<AsyncPacketSocket*, AsyncPacketSocket*> SignalNewConnection;
};

// The part the concrete packet sockets share: each owns the Socket it wraps
// (deleted with it) and forwards these operations to it unchanged.
class WrappingPacketSocket : public AsyncPacketSocket {
 public:
  // Takes ownership of `socket`, which must not be null.
  explicit WrappingPacketSocket(Socket* socket);
  ~WrappingPacketSocket() override;

  SocketAddress GetLocalAddress() const override;
  SocketAddress GetRemoteAddress() const override;
  int Close() override;
  int GetOption(Socket::Option opt, int* value) override;
  int SetOption(Socket::Option opt, int value) override;
  int GetError() const override;
  void SetError(int error) override;
  bool RebindToNetwork() override;

  // The wrapped socket.
  Socket* socket() const { return socket_.get(); }

 protected:
  // Binds `socket` to `bind_address`; on failure logs, deletes the socket
  // and returns null. Null in, null out.
  static Socket* BindSocket(Socket* socket, const SocketAddress& bind_address);

 private:
  std::unique_ptr<Socket> socket_;
};

// Sets info->packet_size_octets and, when the socket's local address has a
// family, info->ip_overhead_octets.
void CopySocketInformationToPacketInfo(size_t packet_size_octets,
                                       const AsyncPacketSocket& socket_from,
                                       bool is_connectionless,
                                       PacketInfo* info);

}  // namespace rtc

#endif  // BASE_RTC_ASYNC_PACKET_SOCKET_H_
