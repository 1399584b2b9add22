/*
 * What every video packetizer and depacketizer has in common: the size
 * limits of a frame's packets, the even split of a payload into packet-sized
 * pieces, the record a depacketizer fills for the video jitter buffer, and
 * the factories that choose H.264, VexoVC1 or the generic format by codec.
 * Packetizers point into the encoded frame, which must outlive them.
 */
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKETIZER_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKETIZER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

enum NBRPacketizationMode : int32_t {
  NonInterleaved = 0,
  SingleNalUnit = 1,
};

struct NBRPacketizerLimits {
  int32_t max_payload_len = 1200;
  int32_t first_packet_reduction = 0;
  int32_t last_packet_reduction = 0;
  int32_t single_packet_reduction = 0;
  int32_t split_min_packets = 1;
  uint64_t split_target_octets = 0;  // 0: even splitting off
  int32_t packetization_mode = NonInterleaved;
};

// The generic descriptor record of the video jitter buffer; the generic
// depacketizer sets only the frame id.
struct NBRGenericDescriptor {
  uint16_t frame_id = 0;
};

struct NBRNalUnitInfo {
  uint8_t type = 0;
  int32_t vps_id = -1;
  int32_t sps_id = -1;
  int32_t pps_id = -1;
  uint8_t codec_tag = 0;  // 0 H.264, 2 VexoVC1
};

struct NBRNalCodecHeader {
  static constexpr size_t kMaxNalUnits = 10;
  uint8_t nalu_type = 0;
  // 0 single NAL unit, 1 aggregation, 2 fragmentation unit.
  int32_t packetization_type = 0;
  NBRNalUnitInfo nal_units[kMaxNalUnits];
  size_t nal_unit_count = 0;
  uint64_t reserved = 0;
};

// Filled by ParsePayload for the video jitter buffer.
struct NBRDepacketizedPayload {
  bool is_first_packet_in_frame = false;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t codec = 0;  // 0 generic, 3 H.264, 4 VexoVC1
  std::shared_ptr<NBRGenericDescriptor> generic_descriptor;
  std::shared_ptr<NBRNalCodecHeader> h264_header;
  std::shared_ptr<NBRNalCodecHeader> vexovc1_header;
  int32_t colour_format = 0;
  // Valid until the depacketizer parses again or is destroyed.
  const uint8_t* payload = nullptr;
  size_t payload_length = 0;
  int32_t frame_type = 0;  // 1 key, 2 delta
};

class NBRRtpPacketizer {
 public:
  virtual ~NBRRtpPacketizer() = default;
  // Packets still to be written.
  virtual size_t PacketCount() const = 0;
  // Replaces the packet's payload and sets its marker on the last packet of
  // the frame; false (packet untouched) when none is left.
  virtual bool WriteNextPacket(NBRNetRtpPacket& packet) = 0;
};

class NBRRtpDepacketizer {
 public:
  virtual ~NBRRtpDepacketizer() = default;
  virtual bool ParsePayload(NBRDepacketizedPayload& out,
                            const uint8_t* payload,
                            size_t length) = 0;
};

// Piece sizes of a payload under the limits; empty when it cannot be split.
std::vector<int32_t> SplitPayloadEvenly(int32_t payload_len,
                                        const NBRPacketizerLimits& limits);

// `frame` is an encoded video buffer whose first block holds the frame (a
// StreamMemory with its NAL units for H.264 and VexoVC1).
std::unique_ptr<NBRRtpPacketizer> CreatePacketizer(const NBRBuffer& frame,
                                                   NBRPacketizerLimits limits);
// 0 H.264, 1 VexoVC1, anything else generic.
std::unique_ptr<NBRRtpDepacketizer> CreateDepacketizer(uint8_t codec);

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKETIZER_H_
