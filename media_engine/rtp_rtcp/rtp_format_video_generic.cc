#include "media_engine/rtp_rtcp/rtp_format_video_generic.h"

#include <string.h>

#include "base/rtc/logging.h"

namespace nbr {

NBRGenericVideoPacketizer::NBRGenericVideoPacketizer(
    const uint8_t* payload,
    size_t length,
    std::optional<uint16_t> frame_id,
    int32_t frame_type,
    NBRPacketizerLimits limits)
    : remaining_data_(payload), remaining_size_(length) {
  header_[0] = 0x02;
  if (frame_type == 1)
    header_[0] |= 0x01;
  if (frame_id) {
    header_[0] |= 0x04;
    header_[1] = static_cast<uint8_t>((*frame_id >> 8) & 0x7F);
    header_[2] = static_cast<uint8_t>(*frame_id & 0xFF);
    header_size_ = 3;
  }
  limits.max_payload_len -= static_cast<int32_t>(header_size_);
  if (length <= 0x7FFFFFFF)
    piece_sizes_ = SplitPayloadEvenly(static_cast<int32_t>(length), limits);
}

size_t NBRGenericVideoPacketizer::PacketCount() const {
  return piece_sizes_.size() - next_piece_;
}

bool NBRGenericVideoPacketizer::WriteNextPacket(NBRNetRtpPacket& packet) {
  if (next_piece_ >= piece_sizes_.size())
    return false;
  size_t piece = static_cast<size_t>(piece_sizes_[next_piece_]);
  uint8_t* out = packet.AllocatePayload(header_size_ + piece);
  if (out == nullptr)
    return false;
  memcpy(out, header_, header_size_);
  if (piece != 0)
    memcpy(out + header_size_, remaining_data_, piece);
  header_[0] &= static_cast<uint8_t>(~0x02);
  remaining_data_ += piece;
  remaining_size_ -= piece;
  ++next_piece_;
  packet.SetMarker(next_piece_ == piece_sizes_.size());
  return true;
}

bool NBRGenericVideoDepacketizer::ParsePayload(NBRDepacketizedPayload& out,
                                               const uint8_t* payload,
                                               size_t length) {
  if (payload == nullptr || length == 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Empty payload.";
    return false;
  }
  uint8_t flags = payload[0];
  out.frame_type = (flags & 0x01) ? 1 : 2;
  out.is_first_packet_in_frame = (flags & 0x02) != 0;
  out.codec = 0;
  out.width = 0;
  out.height = 0;
  if (flags & 0x04) {
    if (length < 3) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Too short payload for generic header.";
      return false;
    }
    out.generic_descriptor = std::make_shared<NBRGenericDescriptor>();
    out.generic_descriptor->frame_id =
        static_cast<uint16_t>(((payload[1] << 8) & 0x7FFF) | payload[2]);
    out.payload = payload + 3;
    out.payload_length = length - 3;
  } else {
    out.payload = payload + 1;
    out.payload_length = length - 1;
  }
  return true;
}

}  // namespace nbr
