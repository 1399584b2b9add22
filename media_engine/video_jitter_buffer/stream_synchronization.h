/*
 * StreamSynchronization keeps the audio and video of one remote user in
 * step. From the sender reports of both streams it knows the sender time of
 * any RTP timestamp; comparing how long the newest audio and video packets
 * took from capture to arrival gives their relative delay. From that and the
 * current delays it computes new audio and video delay targets, moving one
 * side at a time by a bounded step and never below a common base target.
 *
 * No lock of its own: the video jitter buffer node calls every operation
 * under its synchronization lock.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_STREAM_SYNCHRONIZATION_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_STREAM_SYNCHRONIZATION_H_

#include <stdint.h>

#include "media_engine/estimators/rtp_to_ntp_estimator.h"

namespace nbr {

// One stream's sender-report estimator and newest packet, owned by the
// caller.
struct SyncMeasurements {
  RtpToNtpEstimator rtp_to_ntp;
  int64_t latest_receive_time_ms = 0;
  uint32_t latest_timestamp = 0;
};

class StreamSynchronization {
 public:
  static constexpr int32_t kMaxDeltaDelayMs = 10000;

  StreamSynchronization(int32_t video_stream_id,
                        int32_t audio_stream_id,
                        int32_t min_delta_diff_ms,
                        int32_t max_delta_delay_ms);

  void SetLowDelayFilter(bool enable) { low_delay_filter_ = enable; }
  void SetAudioAdjustEnabled(bool enable) { audio_adjust_enabled_ = enable; }
  void SetQuickSyncMode(bool enable) { quick_sync_mode_ = enable; }
  void SetQuickSyncBigDiff(int32_t big_diff_ms) {
    quick_jump_floor_one_ = big_diff_ms != 0;
  }
  void SetScreenShareLimits(int32_t min_delta_diff_ms,
                            int32_t max_delta_delay_ms);
  void SetTargetBufferingDelay(int32_t target_ms);

  // Relative delay of video behind audio (positive: video is late). False
  // when a capture time cannot be estimated or the value exceeds the
  // bound; in the latter case the value is still stored. The estimators
  // are not const: estimating unwraps against their newest timestamp.
  bool ComputeRelativeDelay(SyncMeasurements& audio,
                            SyncMeasurements& video,
                            int32_t audio_clock_offset_ms,
                            int32_t video_clock_offset_ms,
                            int32_t* relative_delay_ms);
  // `total_video_delay_target_ms` holds the current video delay on entry.
  // False when nothing needs to change.
  bool ComputeDelays(int32_t relative_delay_ms,
                     int32_t current_audio_delay_ms,
                     int32_t* total_audio_delay_target_ms,
                     int32_t* total_video_delay_target_ms);

  int32_t avg_diff_ms() const { return avg_diff_ms_; }
  int32_t video_extra_ms() const { return video_delay_.extra_ms; }
  int32_t video_last_ms() const { return video_delay_.last_ms; }
  int32_t audio_extra_ms() const { return audio_delay_.extra_ms; }
  int32_t audio_last_ms() const { return audio_delay_.last_ms; }
  int32_t base_target_delay_ms() const { return base_target_delay_ms_; }
  int32_t min_delta_diff_ms() const { return min_delta_diff_ms_; }
  int32_t max_delta_delay_ms() const { return max_delta_delay_ms_; }

  // Test hook: the extra and last delays of both sides.
  void SetDelaysForTesting(int32_t video_extra,
                           int32_t video_last,
                           int32_t audio_extra,
                           int32_t audio_last);

 private:
  struct SyncDelay {
    int32_t extra_ms = 0;
    int32_t last_ms = 0;
  };

  SyncDelay video_delay_;
  SyncDelay audio_delay_;
  const int32_t video_stream_id_;
  const int32_t audio_stream_id_;
  int32_t base_target_delay_ms_ = 0;
  int32_t avg_diff_ms_ = 0;
  int32_t min_delta_diff_ms_;
  int32_t max_delta_delay_ms_;
  bool low_delay_filter_ = false;
  bool audio_adjust_enabled_ = true;
  bool quick_sync_mode_ = false;
  bool quick_jump_floor_one_ = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_STREAM_SYNCHRONIZATION_H_
