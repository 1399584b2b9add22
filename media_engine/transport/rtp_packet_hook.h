// The media engine's hook on an RTP-level transport: every packet the
// transport sends or receives passes through it, and the hook may rewrite,
// hold, multiply or drop packets. The transport keeps a reference (never
// owns the hook), calls it on its network thread, and sends or receives
// exactly the records the hook returns, in list order; an empty list means
// nothing is sent or received for that packet.
#ifndef MEDIA_ENGINE_TRANSPORT_RTP_PACKET_HOOK_H_
#define MEDIA_ENGINE_TRANSPORT_RTP_PACKET_HOOK_H_

#include <cstdint>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/copy_on_write_buffer.h"

namespace nbr {

// One packet handed through the hook. The record owns its copy of the
// packet buffer; whoever holds the record holds the packet.
struct RtpPacketHookRecord {
  rtc::CopyOnWriteBuffer packet;
  rtc::PacketOptions options;
  int32_t flags = 0;
  bool is_rtcp = false;
  // Receive time in microseconds; 0 for outgoing packets.
  int64_t packet_time_us = 0;
};

class RtpPacketHook {
 public:
  virtual ~RtpPacketHook() = default;

  // The records to send now, in order.
  virtual std::vector<RtpPacketHookRecord> OnOutgoingPacket(
      RtpPacketHookRecord record) = 0;
  // The records to receive now, in order.
  virtual std::vector<RtpPacketHookRecord> OnIncomingPacket(
      RtpPacketHookRecord record) = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_RTP_PACKET_HOOK_H_
