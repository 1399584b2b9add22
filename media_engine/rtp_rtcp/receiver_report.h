// RTCP receiver report (RFC 3550, PT 201) with up to 31 report blocks.
#ifndef MEDIA_ENGINE_RTP_RTCP_RECEIVER_REPORT_H_
#define MEDIA_ENGINE_RTP_RTCP_RECEIVER_REPORT_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class ReceiverReport : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 201;
  static constexpr size_t kMaxNumberOfReportBlocks = 0x1F;

  ReceiverReport() = default;

  bool Parse(const CommonHeader& packet);

  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  bool AddReportBlock(const ReportBlock& block);
  bool SetReportBlocks(std::vector<ReportBlock> blocks);

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  const std::vector<ReportBlock>& report_blocks() const {
    return report_blocks_;
  }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  static constexpr size_t kRrBaseLength = 4;

  uint32_t sender_ssrc_ = 0;
  std::vector<ReportBlock> report_blocks_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RECEIVER_REPORT_H_
