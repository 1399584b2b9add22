#include "base/rtc/timestamp_aligner.h"

#include <cstdlib>

#include "base/rtc/logging.h"

namespace rtc {

namespace {

const int kWindowSize = 100;
const int64_t kResetThresholdUs = 300000;
const int64_t kMinFrameIntervalUs = 1000;

}  // namespace

int64_t TimestampAligner::TranslateTimestamp(int64_t capturer_time_us,
                                             int64_t system_time_us) {
  int64_t offset = UpdateOffset(capturer_time_us, system_time_us);
  return ClipTimestamp(capturer_time_us + offset, system_time_us);
}

int64_t TimestampAligner::UpdateOffset(int64_t capturer_time_us,
                                       int64_t system_time_us) {
  int64_t diff_us = system_time_us - capturer_time_us - offset_us_;
  if (std::llabs(diff_us) > kResetThresholdUs) {
    RTC_LOG(LS_DEBUG) << "Resetting timestamp translation after averaging "
                      << frames_seen_ << " frames. Old offset: " << offset_us_
                      << ", new offset: " << system_time_us - capturer_time_us;
    frames_seen_ = 0;
    clip_bias_us_ = 0;
  }
  if (frames_seen_ < kWindowSize)
    ++frames_seen_;
  offset_us_ += diff_us / frames_seen_;
  return offset_us_;
}

int64_t TimestampAligner::ClipTimestamp(int64_t filtered_time_us,
                                        int64_t system_time_us) {
  int64_t time_us = filtered_time_us - clip_bias_us_;
  if (time_us > system_time_us) {
    clip_bias_us_ += time_us - system_time_us;
    time_us = system_time_us;
  } else if (prev_translated_time_us_ != INT64_MIN &&
             time_us < prev_translated_time_us_ + kMinFrameIntervalUs) {
    time_us = prev_translated_time_us_ + kMinFrameIntervalUs;
    if (time_us > system_time_us) {
      RTC_LOG(LS_WARNING) << "too short translated timestamp interval: "
                          << "system time (us) = " << system_time_us
                          << ", interval (us) = "
                          << system_time_us - prev_translated_time_us_;
      time_us = system_time_us;
    }
  }
  prev_translated_time_us_ = time_us;
  return time_us;
}

}  // namespace rtc
