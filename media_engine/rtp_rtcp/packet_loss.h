// Packet loss report (PSFB FMT 9, identifier "PLOS", the system's own).
#ifndef MEDIA_ENGINE_RTP_RTCP_PACKET_LOSS_H_
#define MEDIA_ENGINE_RTP_RTCP_PACKET_LOSS_H_

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class PacketLoss : public Psfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 9;

  bool Parse(const CommonHeader& packet);
  void SetValue0(uint8_t v) { plos_value0_ = v; }
  void SetLossPercent(uint8_t v) { loss_percent_ = v; }
  void SetValue2(uint8_t v) { plos_value2_ = v; }
  void SetValue3(uint16_t v) { plos_value3_ = v; }
  void SetValue4(uint16_t v) { plos_value4_ = v; }
  uint8_t plos_value0() const { return plos_value0_; }
  uint8_t loss_percent() const { return loss_percent_; }
  uint8_t plos_value2() const { return plos_value2_; }
  uint16_t plos_value3() const { return plos_value3_; }
  uint16_t plos_value4() const { return plos_value4_; }

  size_t BlockLength() const override { return 24; }
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint8_t plos_value0_ = 0;
  uint8_t loss_percent_ = 0;
  uint8_t plos_value2_ = 0;
  uint16_t plos_value3_ = 0;
  uint16_t plos_value4_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_PACKET_LOSS_H_
