/*
 * AudioStallTracker: the playout stall bookkeeping of one receive stream.
 * The decoder node tells it about every received packet (OnPacket) and
 * every 10 ms frame it hands out (OnOutput, with the frame's speech type).
 * Packets put the stream in one of three states: normal, DTX, or a gap
 * (the timestamps ran 20 ms or more ahead of the sequence numbers). In the
 * normal state a run of concealment frames that ends with a normal frame is
 * one stall; the time spent in DTX or gap state is counted apart, and so
 * is the time of good playout.
 *
 * Used under the decoder node's mutex; times come from an injectable clock.
 */
#ifndef AUDIO_NODE_AUDIO_STALL_TRACKER_H_
#define AUDIO_NODE_AUDIO_STALL_TRACKER_H_

#include <stdint.h>

#include "base/media/nbr_clock.h"

namespace nbr {

struct AudioStallSnapshot {
  int64_t stall_count = 0;
  int64_t stall_total_ms = 0;
  int64_t good_play_total_ms = 0;
  int64_t abnormal_total_ms = 0;
};

class AudioStallTracker {
 public:
  enum PacketState : int32_t { kNormal = 0, kDtx = 1, kGap = 2 };

  // `report_stall` is the context's enable_report_stall_after_seconds:
  // while it is clear, 4 s without packets marks a long gap.
  explicit AudioStallTracker(bool report_stall, NbrClock* clock = nullptr);

  void OnPacket(uint16_t sequence_number,
                uint32_t timestamp,
                bool in_dtx,
                int32_t samples_per_packet,
                int32_t sample_rate);
  // `speech_type`: 0 normal, otherwise a concealment or comfort-noise frame.
  void OnOutput(int32_t speech_type);
  AudioStallSnapshot Snapshot() const;

  int32_t state() const { return state_; }
  bool long_gap() const { return long_gap_; }
  int32_t run_length() const { return run_length_; }

 private:
  int64_t NowMs();
  void CheckLongGap(int64_t now_ms);

  NbrSteadyClock steady_clock_;
  NbrClock* clock_;
  int64_t last_arrival_ms_ = -1;
  bool long_gap_ = false;
  bool report_stall_;
  uint16_t last_sequence_number_ = 0;
  uint32_t last_timestamp_ = 0;
  bool last_packet_valid_ = false;
  int32_t last_rate_ = 0;
  int32_t last_samples_per_packet_ = 0;
  int32_t state_ = kNormal;
  int32_t transitions_ = 0;
  int32_t previous_state_ = kNormal;
  int64_t run_start_ms_ = 0;
  // Reference times; -1 while not set.
  int64_t abnormal_reference_ms_ = -1;
  int64_t good_reference_ms_ = -1;
  int64_t stall_count_ = 0;
  int64_t stall_total_ms_ = 0;
  int64_t good_play_total_ms_ = 0;
  int64_t abnormal_total_ms_ = 0;
  int32_t run_length_ = 0;
  int32_t run_threshold_ = 1;
};

// One received packet's encoded-audio info, kept by value in arrival order
// so that a decoded frame can take the source time of its packet.
struct RecentPacketInfo {
  uint32_t rtp_timestamp = 0;
  int64_t source_time_ms = 0;
  uint16_t sequence_number = 0;
  int32_t sample_rate = 0;
};

}  // namespace nbr

#endif  // AUDIO_NODE_AUDIO_STALL_TRACKER_H_
