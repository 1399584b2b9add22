// Parses one datagram as transport-wide feedback; what parses is rebuilt,
// parsed again and must give the same packets, deltas and octets.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "media_engine/rtp_rtcp/transport_feedback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<nbr::TransportFeedback> parsed =
      nbr::TransportFeedback::ParseFromBuffer(data, size);
  if (!parsed)
    return 0;
  rtc::CopyOnWriteBuffer built = parsed->BuildBuffer();
  if (built.size() != parsed->BlockLength())
    abort();
  std::unique_ptr<nbr::TransportFeedback> again =
      nbr::TransportFeedback::ParseFromBuffer(built.data(), built.size());
  if (!again)
    abort();
  if (again->PacketStatusCount() != parsed->PacketStatusCount() ||
      again->BaseTimeUs() != parsed->BaseTimeUs() ||
      again->ReceivedPackets().size() != parsed->ReceivedPackets().size())
    abort();
  for (size_t i = 0; i < again->ReceivedPackets().size(); ++i) {
    if (again->ReceivedPackets()[i].sequence_number !=
            parsed->ReceivedPackets()[i].sequence_number ||
        again->ReceivedPackets()[i].delta_ticks !=
            parsed->ReceivedPackets()[i].delta_ticks)
      abort();
  }
  if (!(again->BuildBuffer() == built))
    abort();
  return 0;
}
