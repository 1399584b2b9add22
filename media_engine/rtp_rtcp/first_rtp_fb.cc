#include "media_engine/rtp_rtcp/first_rtp_fb.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool FirstRtpFb::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < 12) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to be a valid first rtp feedback packet";
    return false;
  }
  const uint8_t* p = packet.payload();
  ParseCommonFeedback(p);
  first_flags_ = p[8];
  is_video_ = p[9];
  first_value_ = ReadBe16(p + 10);
  return true;
}

bool FirstRtpFb::Create(uint8_t* packet,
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
  p[8] = first_flags_;
  p[9] = is_video_;
  WriteBe16(p + 10, first_value_);
  *index += 12;
  return true;
}

namespace {

uint16_t QosReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t QosMediaBitrateKbps(int32_t c) {
  if (c <= 199)
    return 10 * c;
  if (c <= 299)
    return 50 * c - 8000;
  if (c <= 399)
    return 200 * c - 53000;
  return 800 * c - 293000;
}

int32_t QosRateKbps(int32_t o) {
  if (o == 0)
    return 0;
  if (o <= 99)
    return 10 * o;
  return 50 * o - 4000;
}

}  // namespace

bool QosFeedback::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < 5)
    return false;
  // Everything, the common feedback included, is read from a zero-filled
  // copy: a payload of 5 to 7 octets does not hold both SSRCs.
  uint8_t area[24] = {};
  memcpy(area, packet.payload(),
         std::min<size_t>(sizeof(area), packet.payload_size_bytes()));
  ParseCommonFeedback(area);
  info_ = QosFeedbackInfo();
  info_.sender_ssrc = sender_ssrc();
  info_.media_ssrc = media_ssrc();
  uint16_t word = QosReadLe16(area + 8);
  info_.media_bitrate_kbps = QosMediaBitrateKbps(word & 0x1FF);
  info_.code_high = word >> 9;
  info_.rate_a = QosRateKbps(area[10]);
  info_.rate_b = QosRateKbps(area[11]);
  for (int i = 0; i < 4; ++i)
    info_.values[i] = QosReadLe16(area + 12 + 2 * i) * 10;
  info_.media_target_bitrate_kbps =
      uint32_t{area[20]} | (uint32_t{area[21]} << 8) |
      (uint32_t{area[22]} << 16) | (uint32_t{area[23]} << 24);
  return true;
}

}  // namespace nbr
