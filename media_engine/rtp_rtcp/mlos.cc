#include "media_engine/rtp_rtcp/mlos.h"

#include <string.h>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool Mlos::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() != 16) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Payload length for MLOS is not correct: "
        << packet.payload_size_bytes();
    return false;
  }
  if (memcmp(packet.payload() + 8, "MLOS", 4) != 0)
    return false;
  ParseCommonFeedback(packet.payload());
  max_loss_ = ReadBe32(packet.payload() + 12);
  return true;
}

bool Mlos::Create(uint8_t* packet,
                  size_t* index,
                  size_t max_length,
                  void* context,
                  RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(kFeedbackMessageType, kPacketType, HeaderLength(), packet,
               index);
  CreateCommonFeedback(packet + *index);
  memcpy(packet + *index + 8, "MLOS", 4);
  WriteBe32(packet + *index + 12, max_loss_);
  *index += 16;
  return true;
}

}  // namespace nbr
