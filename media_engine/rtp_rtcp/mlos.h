// Maximum loss report (PSFB FMT 8, identifier "MLOS", the system's own).
#ifndef MEDIA_ENGINE_RTP_RTCP_MLOS_H_
#define MEDIA_ENGINE_RTP_RTCP_MLOS_H_

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Mlos : public Psfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 8;

  bool Parse(const CommonHeader& packet);
  // Bits 31-24 a loss percentage, bits 23-0 a value of the sender's own.
  void SetMaxLoss(uint32_t max_loss) { max_loss_ = max_loss; }
  uint32_t max_loss() const { return max_loss_; }
  uint8_t loss_percent() const { return static_cast<uint8_t>(max_loss_ >> 24); }

  size_t BlockLength() const override { return 20; }
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint32_t max_loss_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_MLOS_H_
