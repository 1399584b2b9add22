// RTCP source description (RFC 3550, PT 202). Only CNAME items are kept;
// other items are skipped on parse and never written.
#ifndef MEDIA_ENGINE_RTP_RTCP_SDES_H_
#define MEDIA_ENGINE_RTP_RTCP_SDES_H_

#include <string>
#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class Sdes : public RtcpPacket {
 public:
  struct Chunk {
    uint32_t ssrc = 0;
    std::string cname;
  };
  static constexpr uint8_t kPacketType = 202;
  static constexpr size_t kMaxNumberOfChunks = 0x1F;

  Sdes() = default;

  bool Parse(const CommonHeader& packet);
  // False when 31 chunks are held or the CNAME is longer than 255 octets.
  bool AddCName(uint32_t ssrc, std::string cname);
  const std::vector<Chunk>& chunks() const { return chunks_; }

  size_t BlockLength() const override { return block_length_; }
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  std::vector<Chunk> chunks_;
  size_t block_length_ = kHeaderLength;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_SDES_H_
