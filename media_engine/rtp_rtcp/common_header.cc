#include "media_engine/rtp_rtcp/common_header.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool CommonHeader::Parse(const uint8_t* buffer, size_t size_in_bytes) {
  const uint8_t kVersion = 2;
  if (buffer == nullptr || size_in_bytes < kHeaderSizeBytes) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Too little data (" << size_in_bytes
        << (size_in_bytes != 1 ? " bytes" : " byte")
        << ") remaining in buffer to parse RTCP header (4 bytes).";
    return false;
  }
  uint8_t version = buffer[0] >> 6;
  if (version != kVersion) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Invalid RTCP header: Version must be " << static_cast<int>(kVersion)
        << " but was " << static_cast<int>(version);
    return false;
  }
  bool has_padding = (buffer[0] & 0x20) != 0;
  count_or_format_ = buffer[0] & 0x1F;
  packet_type_ = buffer[1];
  payload_size_ = static_cast<uint32_t>(ReadBe16(&buffer[2])) * 4;
  payload_ = buffer + kHeaderSizeBytes;
  padding_size_ = 0;

  if (size_in_bytes < kHeaderSizeBytes + payload_size_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Buffer too small (" << size_in_bytes
        << " bytes) to fit an RtcpPacket with a header and " << payload_size_
        << " bytes.";
    return false;
  }
  if (has_padding) {
    if (payload_size_ == 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Invalid RTCP header: Padding bit set but 0 payload size "
             "specified.";
      return false;
    }
    padding_size_ = payload_[payload_size_ - 1];
    if (padding_size_ == 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Invalid RTCP header: Padding bit set but 0 padding size "
             "specified.";
      return false;
    }
    if (padding_size_ > payload_size_) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Invalid RTCP header: Too many padding bytes ("
          << static_cast<int>(padding_size_)
          << ") for a packet payload size of " << payload_size_ << " bytes.";
      return false;
    }
    payload_size_ -= padding_size_;
  }
  return true;
}

}  // namespace nbr
