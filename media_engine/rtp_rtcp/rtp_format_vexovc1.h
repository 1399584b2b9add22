// VexoVC1 (H.265 NAL syntax) over RTP in the RFC 7798 structures without
// DONL and PACI: single NAL unit packets, aggregation packets (type 48) and
// fragmentation units (type 49).
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VEXOVC1_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VEXOVC1_H_

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"

namespace nbr {

class NBRVexoVC1Packetizer : public NBRRtpPacketizer {
 public:
  NBRVexoVC1Packetizer(const uint8_t* data,
                       size_t size,
                       const std::vector<std::pair<size_t, size_t>>& fragments,
                       NBRPacketizerLimits limits);

  size_t PacketCount() const override { return packets_left_; }
  bool WriteNextPacket(NBRNetRtpPacket& packet) override;

 private:
  struct PacketUnit {
    const uint8_t* data;
    size_t size;
    bool first_fragment;
    bool last_fragment;
    bool aggregated;
    uint16_t header;
  };
  struct Fragment {
    const uint8_t* data;
    size_t size;
  };

  bool GeneratePackets();
  int32_t Capacity(size_t index) const;
  bool PacketizeFu(size_t index);
  size_t PacketizeAp(size_t index);
  bool WriteAp(NBRNetRtpPacket& packet);
  void WriteFu(NBRNetRtpPacket& packet);

  NBRPacketizerLimits limits_;
  std::vector<Fragment> fragments_;
  std::deque<PacketUnit> packets_;
  size_t packets_left_ = 0;
};

class NBRVexoVC1Depacketizer : public NBRRtpDepacketizer {
 public:
  bool ParsePayload(NBRDepacketizedPayload& out,
                    const uint8_t* payload,
                    size_t length) override;

 private:
  bool ParseFu(NBRDepacketizedPayload& out, const uint8_t* payload);
  bool ProcessApOrSingleNalu(NBRDepacketizedPayload& out,
                             const uint8_t* payload);

  size_t offset_ = 0;
  size_t length_ = 0;
  std::unique_ptr<NBRCpuMemory> rebuilt_nal_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_VEXOVC1_H_
