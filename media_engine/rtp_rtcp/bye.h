// RTCP goodbye (RFC 3550, PT 203): sender SSRC, up to 30 CSRCs, a reason.
#ifndef MEDIA_ENGINE_RTP_RTCP_BYE_H_
#define MEDIA_ENGINE_RTP_RTCP_BYE_H_

#include <string>
#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Bye : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 203;
  static constexpr size_t kMaxNumberOfCsrcs = 0x1F - 1;

  Bye() = default;

  bool Parse(const CommonHeader& packet);

  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  bool SetCsrcs(std::vector<uint32_t> csrcs);
  // Reasons longer than 255 octets are cut to 255: the length is one octet.
  void SetReason(std::string reason);

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  const std::vector<uint32_t>& csrcs() const { return csrcs_; }
  const std::string& reason() const { return reason_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint32_t sender_ssrc_ = 0;
  std::vector<uint32_t> csrcs_;
  std::string reason_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_BYE_H_
