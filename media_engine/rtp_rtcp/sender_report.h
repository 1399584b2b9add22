// RTCP sender report (RFC 3550, PT 200) with up to 31 report blocks.
#ifndef MEDIA_ENGINE_RTP_RTCP_SENDER_REPORT_H_
#define MEDIA_ENGINE_RTP_RTCP_SENDER_REPORT_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class SenderReport : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 200;
  static constexpr size_t kMaxNumberOfReportBlocks = 0x1F;

  SenderReport() = default;

  bool Parse(const CommonHeader& packet);

  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  // Seconds in the high 32 bits, fraction in the low 32 bits.
  void SetNtp(uint64_t ntp) { ntp_ = ntp; }
  void SetRtpTimestamp(uint32_t rtp_timestamp) {
    rtp_timestamp_ = rtp_timestamp;
  }
  void SetPacketCount(uint32_t packet_count) {
    sender_packet_count_ = packet_count;
  }
  void SetOctetCount(uint32_t octet_count) {
    sender_octet_count_ = octet_count;
  }
  bool AddReportBlock(const ReportBlock& block);
  bool SetReportBlocks(std::vector<ReportBlock> blocks);

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  uint64_t ntp() const { return ntp_; }
  uint32_t rtp_timestamp() const { return rtp_timestamp_; }
  uint32_t sender_packet_count() const { return sender_packet_count_; }
  uint32_t sender_octet_count() const { return sender_octet_count_; }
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
  static constexpr size_t kSenderBaseLength = 24;

  uint32_t sender_ssrc_ = 0;
  uint64_t ntp_ = 0;
  uint32_t rtp_timestamp_ = 0;
  uint32_t sender_packet_count_ = 0;
  uint32_t sender_octet_count_ = 0;
  std::vector<ReportBlock> report_blocks_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_SENDER_REPORT_H_
