// Generic video packetization: the frame as an opaque octet string cut by
// SplitPayloadEvenly, each piece behind a 1- or 3-octet header.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VIDEO_GENERIC_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VIDEO_GENERIC_H_

#include <optional>
#include <vector>

#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"

namespace nbr {

class NBRGenericVideoPacketizer : public NBRRtpPacketizer {
 public:
  NBRGenericVideoPacketizer(const uint8_t* payload,
                            size_t length,
                            std::optional<uint16_t> frame_id,
                            int32_t frame_type,
                            NBRPacketizerLimits limits);

  size_t PacketCount() const override;
  bool WriteNextPacket(NBRNetRtpPacket& packet) override;

 private:
  uint8_t header_[3] = {0, 0, 0};
  size_t header_size_ = 1;
  const uint8_t* remaining_data_;
  size_t remaining_size_;
  std::vector<int32_t> piece_sizes_;
  size_t next_piece_ = 0;
};

class NBRGenericVideoDepacketizer : public NBRRtpDepacketizer {
 public:
  bool ParsePayload(NBRDepacketizedPayload& out,
                    const uint8_t* payload,
                    size_t length) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VIDEO_GENERIC_H_
