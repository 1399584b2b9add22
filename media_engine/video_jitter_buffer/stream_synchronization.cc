#include "media_engine/video_jitter_buffer/stream_synchronization.h"

#include <algorithm>
#include <cstdlib>

#include "base/rtc/logging.h"

namespace nbr {

namespace stream_synchronization {

constexpr int32_t kMinDeltaForChange = 30;
constexpr int32_t kMaxStepClassicMs = 80;
constexpr int32_t kMaxStepQuickMs = 50;
constexpr int32_t kQuickTargetFallMs = 80;

int32_t LimitStep(int32_t value, int32_t limit) {
  return std::max(-limit, std::min(value, limit));
}

}  // namespace stream_synchronization

StreamSynchronization::StreamSynchronization(int32_t video_stream_id,
                                             int32_t audio_stream_id,
                                             int32_t min_delta_diff_ms,
                                             int32_t max_delta_delay_ms)
    : video_stream_id_(video_stream_id),
      audio_stream_id_(audio_stream_id),
      min_delta_diff_ms_(min_delta_diff_ms),
      max_delta_delay_ms_(std::min(max_delta_delay_ms, kMaxDeltaDelayMs)) {}

void StreamSynchronization::SetScreenShareLimits(int32_t min_delta_diff_ms,
                                                 int32_t max_delta_delay_ms) {
  min_delta_diff_ms_ = min_delta_diff_ms;
  max_delta_delay_ms_ = max_delta_delay_ms;
}

void StreamSynchronization::SetTargetBufferingDelay(int32_t target_ms) {
  const int32_t d = target_ms - base_target_delay_ms_;
  video_delay_.extra_ms += d;
  video_delay_.last_ms += d;
  audio_delay_.extra_ms += d;
  audio_delay_.last_ms += d;
  base_target_delay_ms_ = target_ms;
}

void StreamSynchronization::SetDelaysForTesting(int32_t video_extra,
                                                int32_t video_last,
                                                int32_t audio_extra,
                                                int32_t audio_last) {
  video_delay_.extra_ms = video_extra;
  video_delay_.last_ms = video_last;
  audio_delay_.extra_ms = audio_extra;
  audio_delay_.last_ms = audio_last;
}

bool StreamSynchronization::ComputeRelativeDelay(SyncMeasurements& audio,
                                                 SyncMeasurements& video,
                                                 int32_t audio_clock_offset_ms,
                                                 int32_t video_clock_offset_ms,
                                                 int32_t* relative_delay_ms) {
  int64_t audio_capture_ms = 0;
  if (!audio.rtp_to_ntp.Estimate(audio.latest_timestamp, &audio_capture_ms))
    return false;
  int64_t video_capture_ms = 0;
  if (!video.rtp_to_ntp.Estimate(video.latest_timestamp, &video_capture_ms))
    return false;
  const int64_t relative =
      (video.latest_receive_time_ms - audio.latest_receive_time_ms) -
      (video_capture_ms - audio_capture_ms) + audio_clock_offset_ms -
      video_clock_offset_ms;
  const int32_t value = static_cast<int32_t>(relative);
  if (relative_delay_ms)
    *relative_delay_ms = value;
  return relative >= -max_delta_delay_ms_ && relative <= max_delta_delay_ms_;
}

bool StreamSynchronization::ComputeDelays(
    int32_t relative_delay_ms,
    int32_t current_audio_delay_ms,
    int32_t* total_audio_delay_target_ms,
    int32_t* total_video_delay_target_ms) {
  namespace k = stream_synchronization;
  if (!total_audio_delay_target_ms || !total_video_delay_target_ms)
    return false;
  const int32_t cur_video = *total_video_delay_target_ms;
  const int32_t cur_audio = current_audio_delay_ms;
  const int32_t base = base_target_delay_ms_;

  const int32_t diff = cur_video - cur_audio + relative_delay_ms;
  if (cur_video % 4 == 0) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "com_dly, A/V delay: " << cur_audio << "/" << cur_video
        << ", relative diff: " << relative_delay_ms << ", cur diff: " << diff
        << ", stream id: " << audio_stream_id_;
  }

  int32_t half;
  if (low_delay_filter_) {
    const int32_t s = 6 * avg_diff_ms_ + diff;
    avg_diff_ms_ = s / 7;
    half = s / 14;
  } else {
    const int32_t s = 3 * avg_diff_ms_ + diff;
    avg_diff_ms_ = s / 4;
    half = s / 8;
  }
  const int32_t avg = avg_diff_ms_;

  bool quick = false;
  int32_t step = 0;
  if (!low_delay_filter_ && !quick_sync_mode_) {
    if (std::abs(avg) < k::kMinDeltaForChange)
      return false;
    if (avg >= 1 && avg < min_delta_diff_ms_)
      return false;
    step = k::LimitStep(half, k::kMaxStepClassicMs);
    avg_diff_ms_ = 0;
  } else if (std::abs(avg) < min_delta_diff_ms_) {
    // In step: let the extra delays of both sides decay toward the base.
    if (video_delay_.last_ms <= base && audio_delay_.last_ms <= base)
      return false;
    int32_t d =
        (std::max(video_delay_.extra_ms, audio_delay_.extra_ms) - base) / 10;
    d = d < 0 ? 5 : std::min(d, 75) + 5;
    video_delay_.extra_ms = std::max(video_delay_.extra_ms - d, base);
    audio_delay_.extra_ms = std::max(audio_delay_.extra_ms - d, base);
    video_delay_.last_ms = video_delay_.extra_ms;
    audio_delay_.last_ms = audio_delay_.extra_ms;
    *total_video_delay_target_ms = video_delay_.extra_ms;
    *total_audio_delay_target_ms = audio_delay_.extra_ms;
    return true;
  } else if (!quick_sync_mode_) {
    step = k::LimitStep(half, k::kMaxStepClassicMs);
    avg_diff_ms_ = 0;
  } else {
    quick = true;
    const int32_t t = static_cast<int32_t>(
        std::max(quick_jump_floor_one_ ? 1.0 : 0.0, 1.5 * min_delta_diff_ms_));
    if (avg > t && audio_delay_.extra_ms < cur_audio) {
      video_delay_.extra_ms = video_delay_.last_ms =
          std::max(base, video_delay_.last_ms - k::kQuickTargetFallMs);
      audio_delay_.extra_ms = audio_delay_.last_ms = cur_audio;
    } else if (avg < -t && video_delay_.extra_ms < cur_video) {
      video_delay_.extra_ms = video_delay_.last_ms = cur_video;
      audio_delay_.extra_ms = audio_delay_.last_ms =
          std::max(base, audio_delay_.last_ms - k::kQuickTargetFallMs);
    }
    step = k::LimitStep(half, k::kMaxStepQuickMs);
    avg_diff_ms_ = static_cast<int32_t>((avg - step) * 0.5);
  }

  if (step > 0) {
    // Video is behind: take delay from video, or add it to audio.
    if (video_delay_.extra_ms > base) {
      video_delay_.extra_ms -= step;
      audio_delay_.extra_ms = base;
    } else if (audio_adjust_enabled_) {
      audio_delay_.extra_ms += step;
      video_delay_.extra_ms = base;
    }
  } else {
    if (audio_delay_.extra_ms > base) {
      if (audio_adjust_enabled_) {
        audio_delay_.extra_ms += step;
        video_delay_.extra_ms = base;
      }
    } else {
      video_delay_.extra_ms -= step;
      audio_delay_.extra_ms = base;
    }
  }
  video_delay_.extra_ms = std::max(video_delay_.extra_ms, base);

  const int32_t upper = base + max_delta_delay_ms_;
  int32_t new_video;
  int32_t new_audio;
  if (!quick) {
    new_video = video_delay_.extra_ms > base ? video_delay_.extra_ms
                                             : video_delay_.last_ms;
    new_video = std::max(new_video, video_delay_.extra_ms);
    new_video = std::min(new_video, upper);
    new_audio = audio_delay_.extra_ms > base ? audio_delay_.extra_ms
                                             : audio_delay_.last_ms;
    new_audio = std::max(new_audio, audio_delay_.extra_ms);
    new_audio = std::min(new_audio, upper);
  } else {
    new_video = std::max(video_delay_.last_ms - k::kQuickTargetFallMs,
                         video_delay_.extra_ms);
    new_video = std::min(new_video, upper);
    new_audio = std::max({audio_delay_.last_ms - k::kQuickTargetFallMs,
                          audio_delay_.extra_ms, base});
    new_audio = std::min(new_audio, upper);
    new_audio =
        std::min(new_audio, std::max(cur_audio + 320, (4 * cur_audio) / 3));
    video_delay_.extra_ms = new_video;
    audio_delay_.extra_ms = new_audio;
  }

  video_delay_.last_ms = new_video;
  audio_delay_.last_ms = new_audio;
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "com_dly, Sync video delay " << new_video << " for video stream "
      << video_stream_id_ << " and audio delay " << audio_delay_.extra_ms
      << " for audio stream " << audio_stream_id_
      << ", min_delta_diff_ms_: " << min_delta_diff_ms_;
  *total_video_delay_target_ms = new_video;
  *total_audio_delay_target_ms = new_audio;
  return true;
}

}  // namespace nbr
