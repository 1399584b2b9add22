// The common header of one RTCP packet inside a compound datagram
// (RFC 3550 section 6.4.1).
#ifndef MEDIA_ENGINE_RTP_RTCP_COMMON_HEADER_H_
#define MEDIA_ENGINE_RTP_RTCP_COMMON_HEADER_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class CommonHeader {
 public:
  static constexpr size_t kHeaderSizeBytes = 4;

  CommonHeader() = default;

  // Reads the header at `buffer` with `size_in_bytes` octets left in the
  // datagram. False (with a warning) when the header is malformed or the
  // packet it announces does not fit. `payload` then points into `buffer`.
  bool Parse(const uint8_t* buffer, size_t size_in_bytes);

  uint8_t type() const { return packet_type_; }
  uint8_t fmt() const { return count_or_format_; }
  uint8_t count() const { return count_or_format_; }
  size_t payload_size_bytes() const { return payload_size_; }
  size_t padding_size() const { return padding_size_; }
  const uint8_t* payload() const { return payload_; }
  // Header, payload and padding.
  size_t packet_size() const {
    return kHeaderSizeBytes + payload_size_ + padding_size_;
  }
  // The first octet after this packet.
  const uint8_t* NextPacket() const {
    return payload_ + payload_size_ + padding_size_;
  }

 private:
  uint8_t packet_type_ = 0;
  uint8_t count_or_format_ = 0;
  uint8_t padding_size_ = 0;
  uint32_t payload_size_ = 0;
  const uint8_t* payload_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_COMMON_HEADER_H_
