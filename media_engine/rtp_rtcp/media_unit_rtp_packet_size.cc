#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

namespace {

size_t MediaUnitBlockSize(const NBRBuffer& buffer, size_t index) {
  const NBRMemory* memory = buffer.memory(index);
  const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
  return cpu ? static_cast<size_t>(cpu->size()) : 0;
}

}  // namespace

size_t MediaUnitRtpPacketSize(const NBRNetRtpPacket& packet) {
  const NBRBuffer* buffer = packet.buffer();
  if (buffer == nullptr)
    return 0;
  const size_t blocks = buffer->memories().size();
  if (blocks == 0)
    return 0;
  size_t size = MediaUnitBlockSize(*buffer, 0);
  if (blocks != 1) {
    const NBRRtpPacketInfo* info = buffer->packet_info();
    if (info != nullptr)
      size += info->payload_size;
  }
  if (blocks >= 3)
    size += MediaUnitBlockSize(*buffer, 2);
  return size;
}

}  // namespace nbr
