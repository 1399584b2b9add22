/*
 * VideoPacket: one depacketized RTP packet of a received video stream, as
 * the parameter-set trackers rewrite it and the packet buffer stores it.
 * NBRVideoHeader is the depacketized video header it carries; its frame
 * descriptor and NALU lists are shared, so copies of the header (the
 * assembled frame keeps one of its first packet) are cheap. No lock: a
 * packet belongs to one thread at a time.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_PACKET_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_PACKET_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {

enum VideoCodecFamily : int32_t {
  kVideoCodecFamilyGeneric = 0,
  kVideoCodecFamilyH264 = 3,
  kVideoCodecFamilyVexoVC1 = 4,
};

enum VideoFrameKind : int32_t {
  kVideoFrameKey = 3,
  kVideoFrameDelta = 4,
};

// One NAL unit of a depacketized payload. Ids are -1 when the unit carries
// none.
struct VideoNaluInfo {
  uint8_t type = 0;
  int32_t vps_id = -1;
  int32_t sps_id = -1;
  int32_t pps_id = -1;
  uint8_t tag = 0;
};

// The NAL units the depacketizer found in one packet (H.264 or VexoVC1).
struct VideoNaluList {
  static constexpr size_t kMaxNalus = 10;
  static constexpr int32_t kAggregationPacket = 1;

  int32_t packetization_type = 0;
  VideoNaluInfo nalus[kMaxNalus];
  uint64_t nalus_length = 0;

  // False when the list is full.
  bool Append(const VideoNaluInfo& info) {
    if (nalus_length >= kMaxNalus)
      return false;
    nalus[nalus_length++] = info;
    return true;
  }
};

// Send timing with flags 255: the packet carries no timing.
inline VideoSendTiming NoVideoSendTiming() {
  VideoSendTiming timing;
  timing.flags = 255;
  return timing;
}

struct NBRVideoHeader {
  uint8_t simulcast_index = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;
  int32_t content_type = 0;
  bool is_first_packet_in_frame = false;
  bool is_last_packet_in_frame = false;
  int32_t codec = 0;
  std::shared_ptr<NBRVideoFrameDescriptor> frame_descriptor;
  PlayoutDelay playout_delay;
  VideoSendTiming send_timing = NoVideoSendTiming();
  std::shared_ptr<VideoNaluList> h264;
  std::shared_ptr<VideoNaluList> vexovc1;
  // The packet's frame range from the frame-sequence-range extension; values
  // <= 0 count as absent.
  int32_t frame_first_seq = -1;
  int32_t frame_last_seq = -1;
  // The reference-frame timestamp the node copies from a header extension,
  // 0 when absent; the first reference of an assembled frame.
  int64_t reference_frame_timestamp = 0;
  // Per-frame offset in ms (declared-reference mode).
  int32_t frame_offset_ms = 0;
  // Values the node passes through the last packet of a frame.
  uint16_t pass_through[2] = {0, 0};

  // The NALU list of the header's codec, null for other codecs or when the
  // depacketizer left none.
  VideoNaluList* nalu_list() const {
    if (codec == kVideoCodecFamilyH264)
      return h264.get();
    if (codec == kVideoCodecFamilyVexoVC1)
      return vexovc1.get();
    return nullptr;
  }
};

struct VideoPacket {
  uint8_t payload_type = 0;
  uint32_t timestamp = 0;
  int64_t ntp_time_ms = 0;
  uint16_t seq_num = 0;
  uint16_t rtp_seq_num = 0;
  // Payload octets; moved into the packet buffer on insertion.
  std::vector<uint8_t> payload;
  bool marker = false;
  int32_t times_nacked = -1;
  int32_t frame_type = 0;  // VideoFrameKind
  int32_t codec = 0;       // VideoCodecFamily
  bool is_first_packet_in_frame = false;
  bool is_last_packet_in_frame = false;
  int32_t nalu_completeness = 0;
  bool insert_start_code = false;
  int32_t width = 0;
  int32_t height = 0;
  int64_t receive_time_ms = 0;
  int64_t arrival_tag = 0;
  uint8_t recovery_kind = 0;
  int64_t capture_time_estimate_ms = 0;
  NBRVideoHeader video_header;

  size_t payload_size() const { return payload.size(); }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_PACKET_H_
