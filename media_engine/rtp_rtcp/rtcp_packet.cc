#include "media_engine/rtp_rtcp/rtcp_packet.h"

#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool RtcpPacket::Build(size_t max_length,
                       void* context,
                       RtcpPacketReadyCallback callback) const {
  uint8_t buffer[kRtcpMaxDatagramSize];
  if (max_length > kRtcpMaxDatagramSize)
    max_length = kRtcpMaxDatagramSize;
  size_t index = 0;
  if (!Create(buffer, &index, max_length, context, callback))
    return false;
  if (index == 0)
    return false;
  callback(context, buffer, index);
  return true;
}

rtc::CopyOnWriteBuffer RtcpPacket::BuildBuffer() const {
  size_t length = BlockLength();
  rtc::CopyOnWriteBuffer out(length, length);
  if (length == 0)
    return out;
  size_t index = 0;
  // The packet always fits, so the callback is never reached.
  RtcpPacketReadyCallback unused = [](void*, const uint8_t*, size_t) {};
  if (!Create(out.MutableData(), &index, length, nullptr, unused))
    return rtc::CopyOnWriteBuffer();
  out.SetSize(index);
  return out;
}

size_t RtcpPacket::HeaderLength() const {
  size_t length = BlockLength();
  return length < kHeaderLength ? 0 : (length - kHeaderLength) / 4;
}

void RtcpPacket::CreateHeader(uint8_t count_or_format,
                              uint8_t packet_type,
                              size_t length,
                              uint8_t* buffer,
                              size_t* pos) {
  buffer[*pos] = static_cast<uint8_t>(0x80 | (count_or_format & 0x1F));
  buffer[*pos + 1] = packet_type;
  WriteBe16(&buffer[*pos + 2], static_cast<uint16_t>(length));
  *pos += kHeaderLength;
}

bool RtcpPacket::OnBufferFull(uint8_t* packet,
                              size_t* index,
                              void* context,
                              RtcpPacketReadyCallback callback) {
  if (*index == 0)
    return false;
  callback(context, packet, *index);
  *index = 0;
  return true;
}

void RtcpFeedbackBase::ParseCommonFeedback(const uint8_t* payload) {
  sender_ssrc_ = ReadBe32(payload);
  media_ssrc_ = ReadBe32(payload + 4);
}

void RtcpFeedbackBase::CreateCommonFeedback(uint8_t* payload) const {
  WriteBe32(payload, sender_ssrc_);
  WriteBe32(payload + 4, media_ssrc_);
}

void CompoundPacket::Append(const RtcpPacket* packet) {
  if (packet != nullptr)
    packets_.push_back(packet);
}

size_t CompoundPacket::BlockLength() const {
  size_t length = 0;
  for (const RtcpPacket* packet : packets_)
    length += packet->BlockLength();
  return length;
}

bool CompoundPacket::Create(uint8_t* packet,
                            size_t* index,
                            size_t max_length,
                            void* context,
                            RtcpPacketReadyCallback callback) const {
  bool result = true;
  for (const RtcpPacket* member : packets_) {
    result = member->Create(packet, index, max_length, context, callback);
    if (!result)
      return false;
  }
  return result;
}

}  // namespace nbr
