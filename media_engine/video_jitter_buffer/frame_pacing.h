/*
 * Playout pacing pieces of the video frame buffer: the interval windows of
 * smooth render, the stall limit, the flexible-render frame interval and the
 * recent-timestamp set that paces or skips late frames when the frame
 * interval changes. They hold no lock: the frame buffer runs them under its
 * own mutex. Times are ms.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_PACING_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_PACING_H_

#include <stddef.h>
#include <stdint.h>

#include <set>

namespace nbr {

// A ring of (time, interval) samples with frame-rate statistics.
class IntervalWindow {
 public:
  static constexpr int32_t kCapacity = 5000;

  IntervalWindow();

  void Reset();
  // Drops samples at or before now - window_ms, at most half of those held
  // (rounded up) per call.
  void Prune(int64_t now_ms, int64_t window_ms);
  void Push(int64_t time_ms, int32_t interval_ms);

  int32_t count() const { return count_; }
  int32_t fps() const { return fps_; }
  int32_t typical_interval() const { return typical_interval_; }
  int32_t max_interval() const { return max_interval_; }
  int64_t oldest_time() const;

 private:
  struct Sample {
    int64_t time_ms = -1;
    int32_t interval_ms = 1;
  };
  void UpdateStatistics();

  Sample samples_[kCapacity];
  int32_t count_ = 0;
  int32_t start_ = 0;
  int32_t fps_ = 0;
  int32_t typical_interval_ = 0;
  int32_t max_interval_ = 0;
};

// The stall limit of the pacing modes. `expected_frame_interval_ms` is the
// jitter estimator's, used in the low-delay jitter mode only.
int32_t PacingStallLimitMs(int32_t stall_threshold,
                           bool low_delay_jitter_mode,
                           double expected_frame_interval_ms,
                           const IntervalWindow& capture_window);

// Extra smoothing delay of smooth render without the low-delay mode.
int32_t PacingSmoothDelayMs(int32_t stall_limit,
                            int32_t max_smooth_delay,
                            const IntervalWindow& insertion_window,
                            const IntervalWindow& capture_window);

// Render time of smooth render without the low-delay mode: never more than
// the stall limit after the last pacing render time.
int64_t PacingSmoothRenderTime(int64_t render_ms,
                               int64_t now_ms,
                               int64_t last_pacing_render_ms,
                               int32_t stall_limit);

struct FlexibleRenderInput {
  int64_t target_ms = 0;          // Target delay snapshot.
  int64_t buffered_ms = 0;        // Buffered delay.
  uint32_t rtp_timestamp = 0;     // Candidate frame.
  uint32_t pulled_timestamp = 0;  // Last frame handed out.
  bool new_frame_since_pull = false;
  int64_t min_interval_ms = 5;
  int64_t gap_limit_ms = 200;
  float accelerate_max_ratio = 1.5f;
  float decelerate_min_ratio = 0.5f;
  float accelerate_threshold = 1.0f;
  float decelerate_threshold = 0.8f;
};

// The flexible-render frame interval; `state` becomes 0 normal,
// 1 accelerate or 2 decelerate.
int64_t FlexibleFrameIntervalMs(const FlexibleRenderInput& input, int* state);

// Unwrapped RTP timestamps of the newest frames, used to measure the frame
// interval from media time.
class RecentTimestamps {
 public:
  static constexpr size_t kMaxEntries = 10;

  void Reset();
  // Unwraps the timestamp against the newest one (every inserted frame).
  int64_t Unwrap(uint32_t rtp_timestamp);
  // Unwraps the timestamp and, with `remember`, keeps the value in the
  // recent set (a jump of more than a second forward starts a new set).
  void Add(uint32_t rtp_timestamp, bool remember);
  // q = frames per second of media time over a full set (0 otherwise) and
  // the interval in ms it gives (0 when q is 0).
  void MediaRate(int32_t* q, int32_t* ts_interval_ms) const;

  size_t size() const { return recent_.size(); }
  int64_t newest_unwrapped() const { return unwrapped_; }

 private:
  int64_t unwrapped_ = -1;
  uint32_t last_timestamp_ = 0;
  std::set<int64_t> recent_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_PACING_H_
