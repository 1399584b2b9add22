#ifndef BASE_RTC_ASYNC_UDP_SOCKET_H_
#define BASE_RTC_ASYNC_UDP_SOCKET_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/socket_server.h"

namespace rtc {

// The datagram packet socket over a bound UDP Socket. With a SOCKS5 UDP relay
// address set, every datagram is wrapped in the SOCKS5 UDP request header
// (RFC 1928, section 7) and sent to the relay, and datagrams from the relay
// are unwrapped so that receivers see the real peer address. Send and
// receive errors are counted per error code and reported, thinned out, to
// the network event sink. Lives on the thread of its socket's server. One
// read event delivers every datagram already waiting (at most
// kMaxDatagramsPerReadEvent), in arrival order, so that a burst costs one
// wake of the thread; a receiver may close or delete the socket from its
// SignalReadPacket handler, which ends the delivery.
class AsyncUDPSocket : public WrappingPacketSocket {
 public:
  static const size_t kIPv4RelayHeaderLength = 10;
  static const size_t kIPv6RelayHeaderLength = 22;
  // Reported (NetEventSink::OnProxyEvent) for each rejected relay datagram.
  static const int kSocks5RelayStateBadPacket = 135;
  // Datagrams one read event delivers at most.
  static const int kMaxDatagramsPerReadEvent = 32;

  // Binds `socket` and wraps it; null on failure (the socket is deleted).
  static AsyncUDPSocket* Create(Socket* socket,
                                const SocketAddress& bind_address);
  // A new datagram socket of `factory`, bound and wrapped; null on failure.
  static AsyncUDPSocket* Create(SocketServer* factory,
                                const SocketAddress& bind_address);
  // Takes ownership of a bound socket.
  explicit AsyncUDPSocket(Socket* socket);
  ~AsyncUDPSocket() override;

  // Nil turns relaying off.
  void SetSocks5UdpRelayAddress(const SocketAddress& relay_address) {
    relay_address_ = relay_address;
  }
  const SocketAddress& socks5_udp_relay_address() const {
    return relay_address_;
  }
  // Connected use; never wrapped for the relay.
  int Send(const void* pv, size_t cb, const PacketOptions& options) override;
  int SendTo(const void* pv,
             size_t cb,
             const SocketAddress& addr,
             const PacketOptions& options) override;
  State GetState() const override;
  // Closes the wrapped socket; a read event in progress stops delivering.
  int Close() override;

 private:
  enum class ReadOutcome { kNext, kStop };

  void OnReadEvent(Socket* socket);
  // Receives and delivers one datagram. kStop when the read failed: a
  // blocking error after the `first` read is the end of the waiting ones,
  // anything else is logged and counted.
  ReadOutcome ReadOneDatagram(bool first);
  void OnWriteEvent(Socket* socket);

  // Counts a failure of `error` in `counts`; reports network event `event`
  // on the 2nd, 11th, 101st and every 1000th after the 2nd.
  void CountError(std::map<int, int>* counts,
                  int event,
                  int error,
                  const SocketAddress& remote);
  // Logs the relay state and hands it to the network event sink.
  void ReportRelayState(int state);
  // Reports a rejected relay datagram (state 135), logs `reason` as an
  // error and returns false.
  bool DropRelayDatagram(const std::string& reason);
  // Strips the relay header in place; false (after one report) when the
  // datagram is malformed or a fragment (FRAG not 0).
  bool UnwrapRelayDatagram(size_t* len, SocketAddress* remote);

  std::unique_ptr<char[]> buf_;
  size_t size_ = 0;
  SocketAddress relay_address_;
  std::map<int, int> send_error_counts_;
  std::map<int, int> recv_error_counts_;
  const int64_t created_at_ms_;
  bool closed_ = false;
};

}  // namespace rtc

#endif  // BASE_RTC_ASYNC_UDP_SOCKET_H_
