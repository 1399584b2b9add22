#include "media_engine/rtp_rtcp/remb.h"

#include <string.h>

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

namespace {
const uint8_t kRembIdentifier[4] = {'R', 'E', 'M', 'B'};
}  // namespace

bool Remb::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < 16) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Payload length " << packet.payload_size_bytes()
        << " is too small for Remb packet.";
    return false;
  }
  const uint8_t* const payload = packet.payload();
  if (memcmp(payload + 8, kRembIdentifier, 4) != 0)
    return false;
  uint8_t number_of_ssrcs = payload[12];
  if (packet.payload_size_bytes() != 16 + 4u * number_of_ssrcs) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Payload size " << packet.payload_size_bytes() << " does not match "
        << static_cast<int>(number_of_ssrcs) << " ssrcs.";
    return false;
  }
  ParseCommonFeedback(payload);
  uint8_t exponent = payload[13] >> 2;
  uint64_t mantissa = (static_cast<uint32_t>(payload[13] & 0x03) << 16) |
                      ReadBe16(&payload[14]);
  // A shift of 64 or more is undefined; such a value cannot be represented.
  bitrate_bps_ = exponent < 64 ? (mantissa << exponent) : 0;
  bool shift_overflow =
      exponent >= 64 || (bitrate_bps_ >> exponent) != mantissa;
  if (shift_overflow) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Invalid remb bitrate value: " << mantissa << "*2^"
        << static_cast<int>(exponent);
    return false;
  }
  const uint8_t* next_ssrc = payload + 16;
  ssrcs_.clear();
  ssrcs_.reserve(number_of_ssrcs);
  for (uint8_t i = 0; i < number_of_ssrcs; ++i) {
    ssrcs_.push_back(ReadBe32(next_ssrc));
    next_ssrc += 4;
  }
  return true;
}

bool Remb::SetSsrcs(std::vector<uint32_t> ssrcs) {
  if (ssrcs.size() > kMaxNumberOfSsrcs) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Not enough space for all given SSRCs.";
    return false;
  }
  ssrcs_ = std::move(ssrcs);
  return true;
}

size_t Remb::BlockLength() const {
  return kHeaderLength + kCommonFeedbackLength + (2 + ssrcs_.size()) * 4;
}

bool Remb::Create(uint8_t* packet,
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
  *index += kCommonFeedbackLength;
  memcpy(packet + *index, kRembIdentifier, 4);
  *index += 4;
  const uint32_t kMaxMantissa = 0x3FFFF;  // 18 bits
  uint64_t mantissa = bitrate_bps_;
  uint8_t exponenta = 0;
  while (mantissa > kMaxMantissa) {
    mantissa >>= 1;
    ++exponenta;
  }
  packet[(*index)++] = static_cast<uint8_t>(ssrcs_.size());
  packet[(*index)++] =
      static_cast<uint8_t>((exponenta << 2) | (mantissa >> 16));
  WriteBe16(packet + *index, static_cast<uint16_t>(mantissa & 0xFFFF));
  *index += 2;
  for (uint32_t ssrc : ssrcs_) {
    WriteBe32(packet + *index, ssrc);
    *index += 4;
  }
  return true;
}

}  // namespace nbr
