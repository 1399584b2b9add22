#include "pc/basic_packet_socket_factory.h"

#include <sys/socket.h>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/logging.h"
#include "base/rtc/socket_server.h"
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

rtc::HostResolver* BasicPacketSocketFactory::CreateAsyncResolver() {
  return new rtc::AsyncHostResolver();
}

}  // namespace vexo
