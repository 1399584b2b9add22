/*
 * VideoTiming turns the jitter estimate and the decoder's speed into the
 * delays that decide when a received video frame is decoded and rendered:
 * render delay, minimum and maximum playout delay, jitter delay, and the
 * current delay that moves slowly towards the target. It answers the frame
 * buffer's two questions: a frame's render time and how long it may still
 * wait for it.
 *
 * Threads: one recursive lock guards every field; the node's configuration
 * thread and the frame buffer's pull thread call in concurrently. The few
 * getters and setters marked "no lock" read or write single words. Times are
 * ms of the injected clock.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_TIMING_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_TIMING_H_

#include <stdint.h>

#include <atomic>
#include <memory>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/video_jitter_buffer/decode_time_filter.h"
#include "media_engine/video_jitter_buffer/timestamp_extrapolator.h"

namespace nbr {

// The timing record of the last frame that carried the video timing
// extension, with its local receive times.
struct TimingFrameInfo {
  uint32_t rtp_timestamp = 0;
  VideoSendTiming send_timing;
  int64_t receive_start_ms = -1;
  int64_t receive_finish_ms = -1;
  int64_t decode_start_ms = -1;
  int64_t decode_finish_ms = -1;
  int64_t render_time_ms = -1;
};

class VideoTiming {
 public:
  static constexpr int32_t kDefaultRenderDelayMs = 10;
  static constexpr int32_t kMaxPlayoutDelayMs = 10000;

  // `master` (optional) lends its extrapolator; it must outlive this one.
  explicit VideoTiming(std::shared_ptr<NbrClock> clock,
                       VideoTiming* master = nullptr);
  virtual ~VideoTiming();
  VideoTiming(const VideoTiming&) = delete;
  VideoTiming& operator=(const VideoTiming&) = delete;

  virtual int64_t RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const;
  virtual int64_t MaxWaitingTime(int64_t render_ms, int64_t now_ms) const;
  // True once a decode time was reported.
  virtual bool GetTimings(int* last_decode_ms,
                          int* required_decode_ms,
                          int* applied_delay_ms,
                          int* target_delay_ms,
                          int* jitter_delay_ms,
                          int* min_playout_delay_ms,
                          int* render_delay_ms) const;

  void Reset();

  void SetRenderDelay(int32_t ms);
  void SetMinPlayoutDelay(int32_t ms, bool force);
  void SetMinPlayoutFloor(int32_t ms, bool force);
  int32_t MinPlayoutDelay() const;
  void SetMaxPlayoutDelay(int32_t ms);
  int32_t MaxPlayoutDelay() const;
  void SetJitterDelay(int32_t ms);
  void SetMinTargetDelay(int32_t ms);
  void SetCurrentDelay(int32_t ms);
  void SetBaseExtraDelay(int32_t ms);
  void SetAllowZeroDelay(bool allow);
  void SetJitterDelayCap(int32_t ms);
  void SetExtraTarget(int32_t ms);
  void SetFixedTarget(int32_t ms);
  void SetFixedTargetMode(bool enable);
  void SetSmoothIncrease(bool enable);
  void SetLowLatencyRender(bool enable);
  void SetAllowSmoothDecrease(bool enable);
  void SetConfigurableRamp(bool enable);
  void SetRampSteps(int32_t steps);
  void SetSmoothRate(float rate) { smooth_rate_ = rate; }  // No lock.
  void SetExtrapolatorValue(int32_t value);
  void SetExtrapolatorFlag(bool flag);
  int32_t RampTarget() const { return ramp_target_ms_; }             // No lock.
  int32_t LastRampRequest() const { return last_ramp_request_ms_; }  // No lock.
  bool WasReset() const { return was_reset_; }                       // No lock.
  void ClearWasReset() { was_reset_ = false; }                       // No lock.

  void StopDecodeTimer(int32_t decode_ms, int64_t now_ms);
  void IncomingTimestamp(uint32_t rtp_timestamp, int64_t receive_ms);
  void UpdateCurrentDelay(uint32_t rtp_timestamp);
  void UpdateCurrentDelay(int64_t render_ms, int64_t decode_done_ms);
  // RenderTimeMs for callers that already hold the lock.
  int64_t RenderTimeMsInternal(uint32_t rtp_timestamp, int64_t now_ms) const;
  int64_t EstimatedCompleteTime(uint32_t rtp_timestamp,
                                int64_t fallback_ms) const;
  int AppliedDelay() const;
  int TargetDelay() const;
  int ReportedTargetDelay() const;
  int CurrentTarget() const;
  int CurrentDelay() const;
  int JitterDelay() const;
  int64_t RequiredDecodeTimeMs() const;  // No lock beyond the filter read.
  void SetTimingFrameInfo(const TimingFrameInfo& info);
  std::shared_ptr<const TimingFrameInfo> GetTimingFrameInfo() const;

  // -1 asks for a small step above the larger of the base extra delay and
  // the last remembered request.
  void SetMinDelayTarget(int32_t ms, bool remember, bool immediate);
  void RampStep();
  void SmoothRenderOffset(double offset_ms);
  double render_offset_ms() const;

 private:
  int64_t NowMs() const;
  int TargetDelayInternal() const;
  int32_t ClampedCurrentDelay() const;
  TimestampExtrapolator* extrapolator() const;

  std::shared_ptr<NbrClock> clock_;
  rtc::CriticalSection crit_;
  std::unique_ptr<TimestampExtrapolator> own_extrapolator_;
  VideoTiming* const master_;
  std::unique_ptr<DecodeTimeFilter> decode_filter_;

  int32_t render_delay_ms_ = kDefaultRenderDelayMs;
  int32_t min_playout_delay_ms_ = 0;
  int32_t max_playout_delay_ms_ = kMaxPlayoutDelayMs;
  int32_t jitter_delay_ms_ = 0;
  int32_t min_target_delay_ms_ = 0;
  int32_t current_delay_ms_ = 0;
  mutable int32_t applied_delay_ms_ = 0;
  int32_t last_decode_ms_ = 0;
  int64_t num_decoded_frames_ = 0;
  uint32_t prev_frame_timestamp_ = 0;
  std::shared_ptr<const TimingFrameInfo> timing_frame_info_;
  int32_t base_extra_delay_ms_ = 0;
  bool allow_zero_delay_ = false;
  int32_t jitter_delay_cap_ms_ = kMaxPlayoutDelayMs;
  uint16_t ramp_steps_done_ = 0;
  int32_t ramp_delay_ms_ = 0;
  bool ramp_active_ = false;
  std::atomic<int32_t> ramp_target_ms_{0};
  int32_t ramp_total_ms_ = 0;
  int32_t min_playout_floor_ms_ = 0;
  int32_t extra_target_ms_ = 0;
  int64_t last_smooth_update_ms_ = 0;
  std::atomic<float> smooth_rate_{0.5f};
  bool smooth_increase_ = false;
  bool low_latency_render_ = false;
  std::atomic<int32_t> last_ramp_request_ms_{-1};
  double render_offset_ms_ = 0.0;
  bool allow_smooth_decrease_ = false;
  bool configurable_ramp_ = false;
  int32_t ramp_steps_ = 10;
  std::atomic<bool> was_reset_{false};
  int32_t fixed_target_ms_ = 0;
  bool fixed_target_mode_ = false;
  bool extrapolator_flag_ = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_TIMING_H_
