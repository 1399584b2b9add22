// Picture loss indication (RFC 4585, PSFB FMT 1). The system's extension
// carries a 32-bit value in 8 octets of padding: standard receivers see
// padding, ours read the value.
#ifndef MEDIA_ENGINE_RTP_RTCP_PLI_H_
#define MEDIA_ENGINE_RTP_RTCP_PLI_H_

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Pli : public Psfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 1;

  Pli() = default;

  bool Parse(const CommonHeader& packet);
  void SetHasExtension(bool has_extension) { has_extension_ = has_extension; }
  void SetExtensionValue(uint32_t value) { extension_value_ = value; }
  bool has_extension() const { return has_extension_; }
  uint32_t extension_value() const { return extension_value_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  bool has_extension_ = false;
  uint32_t extension_value_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_PLI_H_
