#include "media_engine/video/nbr_video_timestamp_aligner.h"

#include "base/rtc/logging.h"

namespace nbr {

int64_t TimestampAligner::TranslateTimestamp(int64_t capture_us,
                                             int64_t system_us) {
  const int64_t filtered = capture_us + UpdateOffset(capture_us, system_us);
  return ClipTimestamp(filtered, system_us);
}

int64_t TimestampAligner::UpdateOffset(int64_t capture_us, int64_t system_us) {
  const int64_t diff = system_us - capture_us - offset_us_;
  if (diff > kResetThresholdUs || diff < -kResetThresholdUs) {
    frames_seen_ = 0;
    clip_bias_us_ = 0;
  }
  if (frames_seen_ < kWindowFrames)
    ++frames_seen_;
  offset_us_ += diff / frames_seen_;
  return offset_us_;
}

int64_t TimestampAligner::ClipTimestamp(int64_t filtered_us,
                                        int64_t system_us) {
  const int64_t t = filtered_us - clip_bias_us_;
  int64_t result = t;
  if (t > system_us) {
    clip_bias_us_ += t - system_us;
    result = system_us;
  } else {
    // prev_translated_us_ starts at the smallest value, so adding the
    // interval cannot overflow.
    const int64_t min = prev_translated_us_ + kMinFrameIntervalUs;
    if (t >= min) {
      result = t;
    } else if (min <= system_us) {
      result = min;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "too short translated timestamp interval: "
          << "system time (us) = " << system_us
          << ", interval (us) = " << (system_us - prev_translated_us_);
      result = system_us;
    }
  }
  prev_translated_us_ = result;
  return result;
}

}  // namespace nbr
