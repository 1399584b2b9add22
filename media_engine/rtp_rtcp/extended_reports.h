// Extended reports (RFC 3611, PT 207) with the blocks the system uses:
// receiver reference time (4), DLRR (5), target bitrate (42) and the
// system's stream bitrate (43, sent only).
#ifndef MEDIA_ENGINE_RTP_RTCP_EXTENDED_REPORTS_H_
#define MEDIA_ENGINE_RTP_RTCP_EXTENDED_REPORTS_H_

#include <optional>
#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/dlrr.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"
#include "media_engine/rtp_rtcp/target_bitrate.h"

namespace nbr {

class Rrtr {
 public:
  static constexpr uint8_t kBlockType = 4;
  static constexpr uint16_t kBlockLength = 2;
  static constexpr size_t kLength = 4 + 4 * kBlockLength;

  void Parse(const uint8_t* buffer);
  void Create(uint8_t* buffer) const;
  void SetNtp(uint64_t ntp) { ntp_ = ntp; }
  uint64_t ntp() const { return ntp_; }

 private:
  uint64_t ntp_ = 0;
};

class StreamBitrate {
 public:
  struct Item {
    uint32_t ssrc = 0;
    int32_t bitrate_a_kbps = 0;
    int32_t bitrate_b_kbps = 0;
  };
  static constexpr uint8_t kBlockType = 43;

  void AddItem(uint32_t ssrc, int32_t bitrate_a_kbps, int32_t bitrate_b_kbps);
  const std::vector<Item>& items() const { return items_; }
  size_t BlockLength() const { return 4 + 8 * items_.size(); }
  void Create(uint8_t* buffer) const;

 private:
  std::vector<Item> items_;
};

class ExtendedReports : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 207;
  static constexpr size_t kMaxNumberOfDlrrItems = 50;

  ExtendedReports() = default;

  bool Parse(const CommonHeader& packet);

  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  void SetRrtr(const Rrtr& rrtr);
  bool AddDlrrItem(const DlrrItem& item);
  void SetTargetBitrate(const TargetBitrate& target_bitrate);
  void SetStreamBitrate(const StreamBitrate& stream_bitrate);

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  const std::optional<Rrtr>& rrtr() const { return rrtr_block_; }
  const Dlrr& dlrr() const { return dlrr_block_; }
  const std::optional<TargetBitrate>& target_bitrate() const {
    return target_bitrate_;
  }
  const std::optional<StreamBitrate>& stream_bitrate() const {
    return stream_bitrate_;
  }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  static constexpr size_t kXrBaseLength = 4;

  void ParseRrtrBlock(const uint8_t* block, uint16_t block_length);
  void ParseDlrrBlock(const uint8_t* block, uint16_t block_length);
  void ParseTargetBitrateBlock(const uint8_t* block, uint16_t block_length);

  uint32_t sender_ssrc_ = 0;
  std::optional<Rrtr> rrtr_block_;
  Dlrr dlrr_block_;
  std::optional<TargetBitrate> target_bitrate_;
  std::optional<StreamBitrate> stream_bitrate_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_EXTENDED_REPORTS_H_
