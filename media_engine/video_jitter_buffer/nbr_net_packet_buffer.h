/*
 * PacketBuffer collects the depacketized RTP packets of one received video
 * stream in a ring of slots (slot = sequence number mod size), finds the runs
 * of packets that make complete frames and hands each, as an AssembledFrame,
 * to its owner's callback. H.264 (codec 3) and VexoVC1 (codec 4) frames are
 * checked for their IDR/IRAP picture and parameter sets; every other codec
 * is generic (frame boundaries from the first/last-packet flags).
 *
 * The ring starts at `start_size` slots and doubles on a real slot
 * collision up to `max_size`; both are powers of two (other values are
 * lowered), so sequence number mod size stays continuous across the 16-bit
 * wrap. At max size a collision clears the whole buffer.
 *
 * Always held through a shared pointer: every frame keeps one and returns
 * its slots on destruction, so a buffer outlives its frames. One recursive
 * lock guards all state (frame creation copies the bitstream under it);
 * frames reach the callback on the inserting thread after the lock was
 * released. Frames may be destroyed on any thread.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_PACKET_BUFFER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_PACKET_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/video_jitter_buffer/assembled_frame.h"
#include "media_engine/video_jitter_buffer/video_packet.h"

namespace nbr {

struct PacketBufferStats {
  int32_t frames_assembled = 0;
  int32_t frames_with_kind6_only = 0;
  int32_t frames_with_kind5_only = 0;
  int32_t frames_with_both_kinds = 0;
  int32_t incomplete_frames_dropped = 0;
};

class OnAssembledFrameCallback {
 public:
  virtual ~OnAssembledFrameCallback() = default;
  virtual void OnAssembledFrame(std::unique_ptr<AssembledFrame> frame) = 0;
};

class PacketBuffer : public std::enable_shared_from_this<PacketBuffer> {
 public:
  static constexpr size_t kMinMaxSize = 2048;
  static constexpr size_t kMaxMaxSize = 32768;

  // `clock` null reads the platform's steady clock; `callback` is not owned
  // and must outlive the calls that insert packets.
  static std::shared_ptr<PacketBuffer> Create(
      std::shared_ptr<NbrClock> clock,
      size_t start_size,
      size_t max_size,
      OnAssembledFrameCallback* callback);
  virtual ~PacketBuffer();
  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;

  // Takes the packet's payload in every case. True when stored, false when
  // dropped (duplicate, or before the first after ClearTo). Assembled frames
  // reach the callback before it returns.
  virtual bool InsertPacket(VideoPacket* packet, int32_t kind);
  // Bitstream of `frame` into `destination` (frame.size() octets); false
  // when a slot no longer holds the frame's packets.
  virtual bool GetBitstream(const AssembledFrame& frame, uint8_t* destination);
  // The stored packet of `seq_num`, or null. Call with the lock held.
  virtual VideoPacket* GetPacket(uint16_t seq_num);
  // Frees the slots still holding `frame`'s packets.
  virtual void ReturnFrame(AssembledFrame* frame);

  void PaddingReceived(uint16_t seq_num);
  void ClearTo(uint16_t seq_num);
  void Clear();
  // Accepted for 2048 <= n <= 32768; lowered to a power of two.
  void SetMaxSize(size_t n);
  void SetTsCheck(bool on);

  int64_t LastReceivedPacketMs() const;
  int64_t LastReceivedKeyframePacketMs() const;
  bool IsStreamHealthy(int64_t now_ms,
                       int64_t max_silence_ms,
                       size_t max_missing,
                       size_t max_pending) const;

  int32_t UniqueFramesSeen() const;
  int32_t PacketsInserted() const;
  int32_t FramesAssembled() const;
  size_t UsedSlotCount() const;
  void GetFrameTypeCounts(int64_t* keyframes, int64_t* deltaframes) const;
  void GetStats(PacketBufferStats* stats) const;
  size_t size() const;
  size_t max_size() const;

 protected:
  PacketBuffer(std::shared_ptr<NbrClock> clock,
               size_t start_size,
               size_t max_size,
               OnAssembledFrameCallback* callback);

 private:
  struct PacketSlot {
    uint16_t seq_num = 0;
    bool frame_begin = false;
    bool frame_end = false;
    bool used = false;
    bool continuous = false;
    bool frame_created = false;
    int64_t arrival_tag = 0;
  };
  struct FrameSummary {
    uint16_t first_seq = 0;
    uint16_t last_seq = 0;
    size_t frame_size = 0;
    int32_t times_nacked = -1;
    int64_t receive_start_ms = 0;
    int64_t receive_finish_ms = 0;
    int64_t first_arrival_tag = 0;
    int32_t sps_width = 0;
    int32_t sps_height = 0;
    uint32_t recovery_mask = 0;
  };
  using SeqSet = std::set<uint16_t, SequenceNumberOlder>;
  struct TimestampOlder {
    bool operator()(uint32_t a, uint32_t b) const {
      return IsNewerTimestamp(b, a);
    }
  };

  int64_t NowMs() const;
  size_t Index(uint16_t seq) const { return seq & (size_ - 1); }
  void OnTimestampReceived(const VideoPacket& packet);
  bool ExpandBufferSize();
  void UpdateMissingPackets(uint16_t seq);
  bool PotentialNewFrame(uint16_t seq) const;
  std::vector<std::unique_ptr<AssembledFrame>> FindFrames(uint16_t seq);
  std::unique_ptr<AssembledFrame> CreateFrame(const FrameSummary& summary);
  void FreeSlot(size_t index);
  void ClearLocked();

  rtc::CriticalSection lock_;
  std::shared_ptr<NbrClock> clock_;
  OnAssembledFrameCallback* const assembled_frame_callback_;
  size_t size_;
  size_t max_size_;
  std::vector<VideoPacket> packets_;
  std::vector<PacketSlot> slots_;

  uint16_t first_seq_num_ = 0;
  uint32_t first_timestamp_ = 0;
  bool first_packet_received_ = false;
  bool is_cleared_to_first_seq_num_ = false;
  int64_t last_received_packet_ms_ = -1;
  int64_t last_received_keyframe_packet_ms_ = -1;
  uint32_t last_keyframe_timestamp_ = 0;
  std::set<uint32_t, TimestampOlder> pending_timestamps_;
  bool has_newest_inserted_seq_num_ = false;
  uint16_t newest_inserted_seq_num_ = 0;
  SeqSet missing_packets_;
  const bool sps_pps_idr_is_keyframe_ = true;
  std::set<uint32_t> timestamp_history_;
  std::deque<uint32_t> timestamp_history_queue_;
  bool ts_check_ = false;

  int32_t unique_frames_seen_ = 0;
  int32_t packets_inserted_ = 0;
  int32_t frames_assembled_ = 0;
  int64_t keyframes_seen_ = 0;
  int64_t deltaframes_seen_ = 0;
  int32_t frames_with_kind6_only_ = 0;
  int32_t frames_with_kind5_only_ = 0;
  int32_t frames_with_both_kinds_ = 0;
  int32_t incomplete_frames_dropped_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_PACKET_BUFFER_H_
