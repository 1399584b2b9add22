#include "base/rtc/basic_packet_socket_factory.h"

#include <sys/socket.h>

#include "base/rtc/async_stun_tcp_socket.h"
#include "base/rtc/async_tcp_socket.h"
#include "base/rtc/async_udp_socket.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/ssl_adapter.h"
#include "base/rtc/thread.h"

namespace vexo {

BasicPacketSocketFactory::BasicPacketSocketFactory(rtc::Thread* network_thread)
    : network_thread_(network_thread) {}

BasicPacketSocketFactory::~BasicPacketSocketFactory() = default;

rtc::AsyncPacketSocket* BasicPacketSocketFactory::CreateUdpSocket(
    const rtc::SocketAddress& local_address,
    uint16_t min_port,
    uint16_t max_port) {
  rtc::SocketServer* server =
      network_thread_ ? network_thread_->socketserver() : nullptr;
  if (!server) {
    RTC_LOG(LS_ERROR) << "UDP bind failed with error " << -1;
    return nullptr;
  }
  rtc::Socket* socket =
      server->CreateEventSocket(local_address.family(), SOCK_DGRAM);
  if (!socket) {
    RTC_LOG(LS_ERROR) << "UDP bind failed with error " << -1;
    return nullptr;
  }
  int error = 0;
  bool bound = false;
  if (min_port == 0 && max_port == 0) {
    bound = socket->Bind(local_address) >= 0;
    if (!bound)
      error = socket->GetError();
  } else {
    for (uint32_t port = min_port; port <= max_port && !bound; ++port) {
      rtc::SocketAddress address(local_address.ipaddr(),
                                 static_cast<int>(port));
      bound = socket->Bind(address) >= 0;
      if (!bound)
        error = socket->GetError();
    }
  }
  if (!bound) {
    RTC_LOG(LS_ERROR) << "UDP bind failed with error " << error;
    delete socket;
    return nullptr;
  }
  return new rtc::AsyncUDPSocket(socket);
}

rtc::SocketServer* BasicPacketSocketFactory::socket_server() const {
  return network_thread_ ? network_thread_->socketserver() : nullptr;
}

int BasicPacketSocketFactory::BindSocket(
    rtc::Socket* socket,
    const rtc::SocketAddress& local_address,
    uint16_t min_port,
    uint16_t max_port) {
  if (min_port == 0 && max_port == 0)
    return socket->Bind(local_address);
  if (min_port > max_port)
    return -1;
  int result = -1;
  for (uint32_t port = min_port; port <= max_port && result < 0; ++port)
    result = socket->Bind(
        rtc::SocketAddress(local_address.ipaddr(), static_cast<int>(port)));
  return result;
}

rtc::AsyncPacketSocket* BasicPacketSocketFactory::CreateTcpServerSocket(
    const rtc::SocketAddress& local_address,
    uint16_t min_port,
    uint16_t max_port,
    int opts) {
  if (opts & OPT_TLS) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "TLS support currently is not available.";
    return nullptr;
  }
  rtc::SocketServer* server = socket_server();
  rtc::Socket* socket =
      server ? server->CreateEventSocket(local_address.family(), SOCK_STREAM)
             : nullptr;
  if (!socket)
    return nullptr;
  if (BindSocket(socket, local_address, min_port, max_port) < 0) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "TCP bind failed with error " << socket->GetError();
    delete socket;
    return nullptr;
  }
  if (opts & OPT_TLS_FAKE)
    socket = new rtc::AsyncPseudoTlsSocket(socket);
  socket->SetOption(rtc::Socket::OPT_NODELAY, 1);
  if (opts & OPT_STUN)
    return new AsyncStunTCPSocket(socket, true);
  return new rtc::AsyncTCPSocket(socket, true);
}

rtc::AsyncPacketSocket* BasicPacketSocketFactory::CreateClientTcpSocket(
    const rtc::SocketAddress& local_address,
    const rtc::SocketAddress& remote_address,
    const rtc::ProxyInfo& proxy_info,
    const std::string& user_agent,
    int opts) {
  return CreateClientTcpSocket(local_address, remote_address, proxy_info,
                               user_agent, PacketSocketTcpOptions(opts));
}

rtc::AsyncPacketSocket* BasicPacketSocketFactory::CreateClientTcpSocket(
    const rtc::SocketAddress& local_address,
    const rtc::SocketAddress& remote_address,
    const rtc::ProxyInfo& proxy_info,
    const std::string& user_agent,
    const PacketSocketTcpOptions& tcp_options) {
  const int opts = tcp_options.opts;
  if (proxy_info.type == rtc::PROXY_SOCKS5)
    return nullptr;
  rtc::SocketServer* server = socket_server();
  rtc::Socket* socket =
      server ? server->CreateEventSocket(local_address.family(), SOCK_STREAM)
             : nullptr;
  if (!socket)
    return nullptr;
  if (socket->Bind(local_address) < 0) {
    if (rtc::IPIsAny(local_address.ipaddr())) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "TCP bind failed with error " << socket->GetError()
          << "; ignoring since socket is using 'any' address.";
    } else {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "TCP bind failed with error " << socket->GetError();
      delete socket;
      return nullptr;
    }
  }
  if (proxy_info.type == rtc::PROXY_HTTPS) {
    socket = new rtc::AsyncHttpsProxySocket(
        socket, user_agent, proxy_info.address, proxy_info.username,
        proxy_info.password);
  }
  if (opts & (OPT_TLS | OPT_TLS_INSECURE)) {
    rtc::SSLAdapter* ssl = rtc::SSLAdapter::Create(socket);
    if (!ssl)
      return nullptr;
    if (opts & OPT_TLS_INSECURE)
      ssl->SetIgnoreBadCert(true);
    ssl->SetAlpnProtocols(tcp_options.tls_alpn_protocols);
    ssl->SetEllipticCurves(tcp_options.tls_elliptic_curves);
    ssl->SetCertVerifier(tcp_options.tls_cert_verifier);
    socket = ssl;
    // The configured name is checked against the certificate, also when
    // the address has been resolved since.
    const std::string host = remote_address.hostname().empty()
                                 ? remote_address.ipaddr().ToString()
                                 : remote_address.hostname();
    if (ssl->StartSSL(host.c_str(), false) != 0) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "TLS start failed";
      delete socket;
      return nullptr;
    }
  } else if (opts & OPT_TLS_FAKE) {
    socket = new rtc::AsyncPseudoTlsSocket(socket);
  }
  if (socket->Connect(remote_address) < 0) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "TCP connect failed with error " << socket->GetError();
    delete socket;
    return nullptr;
  }
  rtc::AsyncPacketSocket* packet_socket;
  if (opts & OPT_STUN)
    packet_socket = new AsyncStunTCPSocket(socket, false);
  else
    packet_socket = new rtc::AsyncTCPSocket(socket, false);
  packet_socket->SetOption(rtc::Socket::OPT_NODELAY, 1);
  return packet_socket;
}

rtc::Socket* BasicPacketSocketFactory::CreateSocks5UdpRelaySocket(
    const rtc::SocketAddress& local_address,
    const rtc::ProxyInfo& proxy_info) {
  if (proxy_info.type != rtc::PROXY_SOCKS5)
    return nullptr;
  rtc::SocketServer* server = socket_server();
  rtc::Socket* socket =
      server ? server->CreateEventSocket(local_address.family(), SOCK_STREAM)
             : nullptr;
  if (!socket) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Socks5 Proxy create TCP socket fail";
    return nullptr;
  }
  if (socket->Bind(local_address) < 0) {
    if (rtc::IPIsAny(local_address.ipaddr())) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "Socks5 Proxy TCP bind failed with error " << socket->GetError()
          << "; ignoring since socket is using 'any' address.";
    } else {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "Socks5 Proxy TCP bind failed with error " << socket->GetError();
      delete socket;
      return nullptr;
    }
  }
  auto* socks = new rtc::AsyncSocksProxySocket(
      socket, proxy_info.address, proxy_info.username,
      proxy_info.password.ToText(),
      rtc::AsyncSocksProxySocket::kCmdUdpAssociate);
  const rtc::SocketAddress none;
  if (socks->Connect(none) < 0) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Socks5 Proxy TCP connect failed with error " << socks->GetError()
        << ", local address: " << local_address.ToString()
        << ", remote address: " << none.ToString()
        << ", proxy address: " << proxy_info.address.ToString();
    delete socks;
    return nullptr;
  }
  return socks;
}

rtc::HostResolver* BasicPacketSocketFactory::CreateAsyncResolver() {
  return new rtc::AsyncHostResolver();
}

}  // namespace vexo
