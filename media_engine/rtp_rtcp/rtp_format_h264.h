// H.264 over RTP (RFC 6184) in single NAL unit and non-interleaved modes:
// single NAL unit packets, STAP-A aggregation and FU-A fragmentation.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_H264_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_H264_H_

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

class NBRH264Packetizer : public NBRRtpPacketizer {
 public:
  // `fragments` are (offset, length) of the NAL units inside `data`.
  NBRH264Packetizer(const uint8_t* data,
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
    uint8_t header;
  };
  struct Fragment {
    const uint8_t* data;
    size_t size;
  };

  bool GeneratePackets();
  int32_t Capacity(size_t index) const;
  bool PacketizeFuA(size_t index);
  size_t PacketizeStapA(size_t index);
  bool PacketizeSingleNalu(size_t index);
  bool WriteStapA(NBRNetRtpPacket& packet);
  void WriteFuA(NBRNetRtpPacket& packet);

  NBRPacketizerLimits limits_;
  std::vector<Fragment> fragments_;
  // The frame's packet units in order; `next_` is the first not written.
  std::vector<PacketUnit> packets_;
  size_t next_ = 0;
  size_t packets_left_ = 0;
};

class NBRH264Depacketizer : public NBRRtpDepacketizer {
 public:
  bool ParsePayload(NBRDepacketizedPayload& out,
                    const uint8_t* payload,
                    size_t length) override;

 private:
  bool ParseFuA(NBRDepacketizedPayload& out, const uint8_t* payload);
  bool ProcessStapAOrSingleNalu(NBRDepacketizedPayload& out,
                                const uint8_t* payload);

  size_t offset_ = 0;
  size_t length_ = 0;
  std::optional<VideoColorSpace> colour_space_;
  std::unique_ptr<NBRCpuMemory> rebuilt_nal_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_FORMAT_H264_H_
