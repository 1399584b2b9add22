#include "media_engine/rtp_rtcp/pli.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool Pli::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < kCommonFeedbackLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to be a valid PLI packet";
    return false;
  }
  ParseCommonFeedback(packet.payload());
  // The padding octets stay readable behind the payload (the common header
  // checked that they lie inside the datagram).
  if (packet.padding_size() == 8) {
    has_extension_ = true;
    extension_value_ = ReadBe32(packet.payload() + kCommonFeedbackLength);
  }
  return true;
}

size_t Pli::BlockLength() const {
  return kHeaderLength + kCommonFeedbackLength + (has_extension_ ? 8 : 0);
}

bool Pli::Create(uint8_t* packet,
                 size_t* index,
                 size_t max_length,
                 void* context,
                 RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  const size_t header_index = *index;
  CreateHeader(kFeedbackMessageType, kPacketType, HeaderLength(), packet,
               index);
  CreateCommonFeedback(packet + *index);
  *index += kCommonFeedbackLength;
  if (has_extension_) {
    packet[header_index] |= 0x20;
    WriteBe16(packet + header_index + 2,
              static_cast<uint16_t>(BlockLength() / 4 - 1));
    WriteBe32(packet + *index, extension_value_);
    WriteBe32(packet + *index + 4, 8);
    *index += 8;
  }
  return true;
}

}  // namespace nbr
