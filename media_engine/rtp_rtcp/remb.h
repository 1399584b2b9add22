// Receiver estimated maximum bitrate (draft-alvestrand-rmcat-remb, PSFB FMT
// 15 with the identifier "REMB").
#ifndef MEDIA_ENGINE_RTP_RTCP_REMB_H_
#define MEDIA_ENGINE_RTP_RTCP_REMB_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Remb : public Psfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 15;
  static constexpr size_t kMaxNumberOfSsrcs = 0xFF;

  Remb() = default;

  bool Parse(const CommonHeader& packet);
  bool SetSsrcs(std::vector<uint32_t> ssrcs);
  void SetBitrateBps(uint64_t bitrate_bps) { bitrate_bps_ = bitrate_bps; }
  uint64_t bitrate_bps() const { return bitrate_bps_; }
  const std::vector<uint32_t>& ssrcs() const { return ssrcs_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint64_t bitrate_bps_ = 0;
  std::vector<uint32_t> ssrcs_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_REMB_H_
