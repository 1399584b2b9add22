// Generic NACK (RFC 4585, RTPFB FMT 1). A long list is cut into several NACK
// packets when it does not fit one datagram.
#ifndef MEDIA_ENGINE_RTP_RTCP_NACK_H_
#define MEDIA_ENGINE_RTP_RTCP_NACK_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Nack : public Rtpfb {
 public:
  struct NackItem {
    uint16_t first_pid = 0;
    uint16_t bitmask = 0;
  };
  static constexpr uint8_t kFeedbackMessageType = 1;

  Nack() = default;

  bool Parse(const CommonHeader& packet);
  // Replaces the requested ids and packs them into items.
  void SetPacketIds(const uint16_t* nack_list, size_t length);
  void SetPacketIds(std::vector<uint16_t> nack_list);
  const std::vector<uint16_t>& packet_ids() const { return packet_ids_; }
  const std::vector<NackItem>& packed_items() const { return packed_; }

  // The size when every item fits one packet.
  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  static constexpr size_t kNackItemLength = 4;
  void Pack();
  void Unpack();

  std::vector<NackItem> packed_;
  std::vector<uint16_t> packet_ids_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NACK_H_
