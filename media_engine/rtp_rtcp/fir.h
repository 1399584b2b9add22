// Full intra request (RFC 5104, PSFB FMT 4).
#ifndef MEDIA_ENGINE_RTP_RTCP_FIR_H_
#define MEDIA_ENGINE_RTP_RTCP_FIR_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Fir : public Psfb {
 public:
  struct Request {
    Request() = default;
    Request(uint32_t ssrc, uint8_t seq_nr) : ssrc(ssrc), seq_nr(seq_nr) {}
    uint32_t ssrc = 0;
    uint8_t seq_nr = 0;
  };
  static constexpr uint8_t kFeedbackMessageType = 4;

  Fir() = default;

  bool Parse(const CommonHeader& packet);
  void AddRequestTo(uint32_t ssrc, uint8_t seq_num) {
    items_.emplace_back(ssrc, seq_num);
  }
  const std::vector<Request>& requests() const { return items_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  static constexpr size_t kFciLength = 8;
  std::vector<Request> items_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_FIR_H_
