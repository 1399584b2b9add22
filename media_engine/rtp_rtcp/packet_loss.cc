#include "media_engine/rtp_rtcp/packet_loss.h"

#include <string.h>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool PacketLoss::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() != 20) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Payload length for PLOS is not correct: "
        << packet.payload_size_bytes();
    return false;
  }
  const uint8_t* p = packet.payload();
  if (memcmp(p + 8, "PLOS", 4) != 0)
    return false;
  ParseCommonFeedback(p);
  if ((p[12] & 0x0E) != 0) {
    plos_value0_ = p[13];
    loss_percent_ = p[14];
    plos_value2_ = p[15];
    plos_value3_ = ReadBe16(p + 16);
    plos_value4_ = ReadBe16(p + 18);
  }
  return true;
}

bool PacketLoss::Create(uint8_t* packet,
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
  uint8_t* p = packet + *index;
  CreateCommonFeedback(p);
  memcpy(p + 8, "PLOS", 4);
  p[12] = 0x22;
  p[13] = plos_value0_;
  p[14] = loss_percent_;
  p[15] = plos_value2_;
  WriteBe16(p + 16, plos_value3_);
  WriteBe16(p + 18, plos_value4_);
  *index += 20;
  return true;
}

}  // namespace nbr
