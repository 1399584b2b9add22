#include "base/rtc/async_packet_socket.h"

namespace rtc {

PacketTimeUpdateParams::PacketTimeUpdateParams() = default;
PacketTimeUpdateParams::PacketTimeUpdateParams(
    const PacketTimeUpdateParams& other) = default;
PacketTimeUpdateParams::~PacketTimeUpdateParams() = default;

PacketOptions::PacketOptions() = default;
PacketOptions::PacketOptions(int dscp) : dscp(dscp) {}
PacketOptions::PacketOptions(const PacketOptions& other) = default;
PacketOptions::~PacketOptions() = default;

int GetIpOverhead(int address_family) {
  switch (address_family) {
    case AF_INET:
      return 20;
    case AF_INET6:
      return 40;
    default:
      return 0;
  }
}

AsyncPacketSocket::AsyncPacketSocket() = default;

AsyncPacketSocket::~AsyncPacketSocket() = default;

void CopySocketInformationToPacketInfo(size_t packet_size_octets,
                                       const AsyncPacketSocket& socket_from,
                                       bool /*is_connectionless*/,
                                       PacketInfo* info) {
  info->packet_size_octets = static_cast<int64_t>(packet_size_octets);
  SocketAddress local = socket_from.GetLocalAddress();
  if (local.family() != AF_UNSPEC)
    info->ip_overhead_octets = GetIpOverhead(local.family());
}

}  // namespace rtc
