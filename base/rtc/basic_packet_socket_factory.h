// Makes the packet sockets of the ICE layer on one network thread: each
// socket is created from that thread's socket server and must be used and
// destroyed there.
#ifndef BASE_RTC_BASIC_PACKET_SOCKET_FACTORY_H_
#define BASE_RTC_BASIC_PACKET_SOCKET_FACTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/async_resolver.h"
#include "base/rtc/proxy_info.h"
#include "base/rtc/socket_address.h"

namespace rtc {
class SSLCertificateVerifier;
class Socket;
class SocketServer;
class Thread;
}  // namespace rtc

namespace vexo {

// Option bits of the TCP packet sockets.
enum PacketSocketOptions : int32_t {
  // Fake TLS ("ssltcp"): the TCP socket is wrapped in the pseudo-TLS adapter.
  OPT_TLS_FAKE = 1,
  // TLS client socket; refused for server sockets.
  OPT_TLS = 2,
  // STUN framing instead of the 2-octet length prefix.
  OPT_STUN = 4,
  // TLS that ignores bad certificates.
  OPT_TLS_INSECURE = 8,
};

// What a client TCP socket is made with: the option bits and the TLS
// settings they may call for.
struct PacketSocketTcpOptions {
  PacketSocketTcpOptions() = default;
  explicit PacketSocketTcpOptions(int option_bits) : opts(option_bits) {}

  int opts = 0;
  std::vector<std::string> tls_alpn_protocols;
  std::vector<std::string> tls_elliptic_curves;
  // Not owned; null checks against the system trust store.
  rtc::SSLCertificateVerifier* tls_cert_verifier = nullptr;
};

class BasicPacketSocketFactory {
 public:
  explicit BasicPacketSocketFactory(rtc::Thread* network_thread);
  ~BasicPacketSocketFactory();
  BasicPacketSocketFactory(const BasicPacketSocketFactory&) = delete;
  BasicPacketSocketFactory& operator=(const BasicPacketSocketFactory&) = delete;

  // A UDP socket bound to `local_address`: any port when both ports are 0,
  // else the first port of [min_port, max_port] that binds. Null (after the
  // log line "UDP bind failed with error <n>") when none binds. Call on the
  // network thread; the caller owns the socket.
  rtc::AsyncPacketSocket* CreateUdpSocket(
      const rtc::SocketAddress& local_address,
      uint16_t min_port,
      uint16_t max_port);

  // A listening TCP socket bound like CreateUdpSocket; null (logged) when
  // `opts` asks for TLS, or on failure.
  rtc::AsyncPacketSocket* CreateTcpServerSocket(
      const rtc::SocketAddress& local_address,
      uint16_t min_port,
      uint16_t max_port,
      int opts);
  // A TCP socket connecting to `remote_address`, through an HTTPS proxy
  // when one is given. Null (logged) for a SOCKS5 proxy and on failure.
  // OPT_TLS runs TLS over the connection, checking the server's certificate
  // chain and its name against the remote address's host name (its IP text
  // when it has none); OPT_TLS_INSECURE skips those checks.
  rtc::AsyncPacketSocket* CreateClientTcpSocket(
      const rtc::SocketAddress& local_address,
      const rtc::SocketAddress& remote_address,
      const rtc::ProxyInfo& proxy_info,
      const std::string& user_agent,
      int opts);
  rtc::AsyncPacketSocket* CreateClientTcpSocket(
      const rtc::SocketAddress& local_address,
      const rtc::SocketAddress& remote_address,
      const rtc::ProxyInfo& proxy_info,
      const std::string& user_agent,
      const PacketSocketTcpOptions& tcp_options);

  // The TCP control connection of a SOCKS5 UDP relay: a socket bound to
  // `local_address` that connects to the SOCKS5 proxy of `proxy_info` and
  // asks for UDP ASSOCIATE; its SignalProxyBound gives the relay endpoint.
  // Null (logged) when the proxy is not SOCKS5 or on failure. The caller
  // owns it.
  rtc::Socket* CreateSocks5UdpRelaySocket(
      const rtc::SocketAddress& local_address,
      const rtc::ProxyInfo& proxy_info);

  // A host-name lookup that reports on the calling thread. Never delete it:
  // call Destroy(false).
  rtc::HostResolver* CreateAsyncResolver();

 private:
  // Binds in [min_port, max_port] (as given when both are 0).
  static int BindSocket(rtc::Socket* socket,
                        const rtc::SocketAddress& local_address,
                        uint16_t min_port,
                        uint16_t max_port);
  rtc::SocketServer* socket_server() const;

  rtc::Thread* network_thread_;
};

}  // namespace vexo

#endif  // BASE_RTC_BASIC_PACKET_SOCKET_FACTORY_H_
