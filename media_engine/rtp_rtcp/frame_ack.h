// Frame acknowledgement (PSFB FMT 12, the system's own): 12-bit frame
// identifiers as base + bit mask elements, a state octet and optionally the
// last RTP sequence number.
#ifndef MEDIA_ENGINE_RTP_RTCP_FRAME_ACK_H_
#define MEDIA_ENGINE_RTP_RTCP_FRAME_ACK_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class FrameAck : public Psfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 12;
  static constexpr size_t kMaxAcks = 20;

  FrameAck() = default;

  bool Parse(const CommonHeader& packet);
  // Adds the values (12 bits each), sorted without duplicates, keeping the
  // 20 largest. False for an empty list.
  bool AddAckList(const std::vector<uint16_t>& acks);
  // Appends one value, keeping the 20 most recent.
  void AddAck(uint16_t ack);
  void SetStateLevel(uint8_t level) { state_level_ = level & 3; }
  void SetStateFlag0(uint8_t flag) { state_flag0_ = flag & 1; }
  void SetStateFlag1(uint8_t flag) { state_flag1_ = flag & 1; }
  void SetStateFlag2(uint8_t flag) { state_flag2_ = flag & 1; }
  void SetLastRtpSeq(uint16_t seq) {
    last_rtp_seq_ = seq;
    has_last_rtp_seq_ = true;
  }

  const std::vector<uint16_t>& ack_list() const { return ack_list_; }
  bool has_last_rtp_seq() const { return has_last_rtp_seq_; }
  uint16_t last_rtp_seq() const { return last_rtp_seq_; }
  uint8_t state_level() const { return state_level_; }
  uint8_t state_flag0() const { return state_flag0_; }
  uint8_t state_flag1() const { return state_flag1_; }
  uint8_t state_flag2() const { return state_flag2_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  std::vector<uint16_t> ack_list_;
  bool has_last_rtp_seq_ = false;
  uint16_t last_rtp_seq_ = 0;
  uint8_t state_level_ = 0;
  uint8_t state_flag0_ = 0;
  uint8_t state_flag1_ = 0;
  uint8_t state_flag2_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_FRAME_ACK_H_
