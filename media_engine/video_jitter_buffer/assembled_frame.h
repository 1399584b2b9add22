/*
 * AssembledFrame: a complete frame made by the packet buffer from a run of
 * its packets. The frame holds a shared reference to its packet buffer and
 * returns its slots to it when destroyed (on any thread; the buffer locks),
 * so a frame may outlive a buffer reset or the node's reference to the
 * buffer. The reference finder fills its identity (picture id, spatial
 * layer, references) and the frame buffer its render time.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ASSEMBLED_FRAME_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ASSEMBLED_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/video_jitter_buffer/video_packet.h"

namespace nbr {

class PacketBuffer;

// Absolute send-side times of a frame (ms in the sender's NTP time base).
struct AssembledFrameTiming {
  int64_t encode_start_ms = 0;
  int64_t encode_finish_ms = 0;
  int64_t packetization_finish_ms = 0;
  int64_t pacer_exit_ms = 0;
  int64_t network_timestamp_ms = 0;
  int64_t network2_timestamp_ms = 0;
  uint8_t flags = 255;  // 255: no timing
};

class AssembledFrame {
 public:
  static constexpr size_t kMaxReferences = 5;
  // Zero octets after the payload, for decoders that read ahead.
  static constexpr size_t kBitstreamPadding = 8;

  // A frame not tied to a packet buffer (tests, other sources). Frames made
  // by the packet buffer come from PacketBuffer only.
  AssembledFrame();
  AssembledFrame(std::shared_ptr<PacketBuffer> buffer,
                 uint16_t first_seq_num,
                 uint16_t last_seq_num);
  ~AssembledFrame();
  AssembledFrame(const AssembledFrame&) = delete;
  AssembledFrame& operator=(const AssembledFrame&) = delete;

  // The encoded octets (without the padding).
  const uint8_t* data() const { return bitstream_.data(); }
  size_t size() const { return size_; }
  // Sizes the bitstream to `size` octets plus zeroed padding.
  uint8_t* AllocateBitstream(size_t size);

  bool is_keyframe() const { return frame_type == kVideoFrameKey; }
  uint16_t first_seq_num() const { return first_seq_num_; }
  uint16_t last_seq_num() const { return last_seq_num_; }
  const std::shared_ptr<PacketBuffer>& packet_buffer() const { return buffer_; }

  int32_t encoded_width = 0;
  int32_t encoded_height = 0;
  int64_t ntp_time_ms = 0;
  uint32_t timestamp = 0;
  uint8_t payload_type = 0;
  int32_t frame_type = kVideoFrameDelta;
  int32_t codec = 0;
  int32_t codec_specific_type = 0;
  int32_t rotation = 0;
  int32_t content_type = 0;
  bool rotation_set = false;
  bool complete = false;
  PlayoutDelay playout_delay;
  AssembledFrameTiming timing;
  int64_t receive_start_ms = 0;
  int64_t receive_finish_ms = 0;
  int64_t render_time_ms = -1;
  uint16_t last_rtp_seq_num = 0;
  int32_t times_nacked = -1;
  int64_t first_arrival_tag = 0;
  int32_t sps_width = 0;
  int32_t sps_height = 0;
  bool is_last_spatial_layer = false;
  bool inter_layer_predicted = false;
  bool ltr_reported = false;
  bool skip_mark = false;
  // The first packet's video header (holds the frame descriptor).
  std::shared_ptr<const NBRVideoHeader> header;

  // Identity, written by the reference finder.
  int64_t picture_id = -1;
  uint8_t spatial_layer = 0;
  size_t num_references = 0;
  int64_t references[kMaxReferences] = {0, 0, 0, 0, 0};

  int32_t frame_offset_ms = 0;
  int64_t capture_time_estimate_ms = 0;
  uint8_t source_tag = 0;  // 2 for frames of the packet buffer
  uint16_t pass_through[2] = {0, 0};
  // Recovery kinds of its packets: bit 1 << 5 and 1 << 6.
  uint32_t recovery_mask = 0;

 private:
  std::shared_ptr<PacketBuffer> buffer_;
  uint16_t first_seq_num_ = 0;
  uint16_t last_seq_num_ = 0;
  std::vector<uint8_t> bitstream_;
  size_t size_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ASSEMBLED_FRAME_H_
