// Network quality reports (PT 216, the system's own): rnqr and lnqr blocks
// after the sender SSRC.
#ifndef MEDIA_ENGINE_RTP_RTCP_NET_QUALITY_REPORTS_H_
#define MEDIA_ENGINE_RTP_RTCP_NET_QUALITY_REPORTS_H_

#include <optional>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

struct Rnqr {
  uint8_t rnqr_a = 0;
  uint8_t rnqr_b = 0;
  uint16_t rnqr_c = 0;
};

struct Lnqr {
  uint8_t lnqr_a = 0;
  uint8_t lnqr_b = 0;
};

class NetQualityReports : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 216;

  bool Parse(const CommonHeader& packet);
  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  void SetRnqr(const Rnqr& rnqr);
  void SetLnqr(const Lnqr& lnqr);
  uint32_t sender_ssrc() const { return sender_ssrc_; }
  const std::optional<Rnqr>& rnqr() const { return rnqr_; }
  const std::optional<Lnqr>& lnqr() const { return lnqr_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint32_t sender_ssrc_ = 0;
  std::optional<Rnqr> rnqr_;
  std::optional<Lnqr> lnqr_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NET_QUALITY_REPORTS_H_
