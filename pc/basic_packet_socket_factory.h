// Makes the packet sockets of the ICE layer on one network thread: each
// socket is created from that thread's socket server and must be used and
// destroyed there.
#ifndef PC_BASIC_PACKET_SOCKET_FACTORY_H_
#define PC_BASIC_PACKET_SOCKET_FACTORY_H_

#include <cstdint>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/async_resolver.h"
#include "base/rtc/socket_address.h"

namespace rtc {
class Thread;
}

namespace vexo {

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

  // A host-name lookup that reports on the calling thread. Never delete it:
  // call Destroy(false).
  rtc::HostResolver* CreateAsyncResolver();

 private:
  rtc::Thread* network_thread_;
};

}  // namespace vexo

#endif  // PC_BASIC_PACKET_SOCKET_FACTORY_H_
