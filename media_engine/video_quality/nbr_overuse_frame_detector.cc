#include "media_engine/video_quality/nbr_overuse_frame_detector.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_overuse_frame_detector {
constexpr int32_t kStandardRampUpDelayMs = 40000;
constexpr int32_t kMaxRampUpDelayMs = 240000;
constexpr int64_t kFirstCheckDelayMs = 100;
constexpr int32_t kMaxOveruseDetectionsBeforeBackoff = 4;
constexpr int32_t kMaxTargetFramerate = 60;
}  // namespace nbr_overuse_frame_detector

NBROveruseFrameDetector::NBROveruseFrameDetector() = default;

NBROveruseFrameDetector::NBROveruseFrameDetector(
    NBROveruseFrameDetector&& other) {
  *this = std::move(other);
}

NBROveruseFrameDetector& NBROveruseFrameDetector::operator=(
    NBROveruseFrameDetector&& other) {
  if (this == &other)
    return *this;
  std::scoped_lock lock(mutex_, other.mutex_);
  options_ = other.options_;
  enabled_ = other.enabled_;
  last_check_time_ms_ = other.last_check_time_ms_;
  last_encode_usage_ = other.last_encode_usage_;
  last_capture_time_us_ = other.last_capture_time_us_;
  num_pixels_ = other.num_pixels_;
  target_framerate_ = other.target_framerate_;
  last_overuse_time_ms_ = other.last_overuse_time_ms_;
  checks_above_threshold_ = other.checks_above_threshold_;
  num_overuse_detections_ = other.num_overuse_detections_;
  last_rampup_time_ms_ = other.last_rampup_time_ms_;
  in_quick_rampup_ = other.in_quick_rampup_;
  current_rampup_delay_ms_ = other.current_rampup_delay_ms_;
  first_check_done_ = other.first_check_done_;
  usage_ = std::move(other.usage_);
  return *this;
}

NBROveruseFrameDetector::~NBROveruseFrameDetector() = default;

float NBROveruseFrameDetector::MaxSampleDiffMs(int32_t fps) {
  const int32_t n = std::max(7, fps);
  // 1.35 as the single-precision constant, widened.
  return static_cast<float>(1000.0 / n * static_cast<double>(1.35f));
}

void NBROveruseFrameDetector::Configure(const OveruseDetectorOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
  num_pixels_ = 0;
  if (options_.use_filter_estimator)
    usage_ = std::make_unique<FilteredProcessingUsage>(options_);
  else
    usage_ = std::make_unique<FrameDiffProcessingUsage>(options_);
  if (enabled_)
    ResetAllLocked();
  enabled_ = true;
}

void NBROveruseFrameDetector::ResetAllLocked() {
  if (usage_)
    usage_->Reset();
  last_encode_usage_ = -1;
  first_check_done_ = false;
  last_capture_time_us_ = -1;
  if (enabled_) {
    target_framerate_ = std::min(
        target_framerate_, nbr_overuse_frame_detector::kMaxTargetFramerate);
    if (usage_)
      usage_->SetMaxSampleDiffMs(MaxSampleDiffMs(target_framerate_));
  }
}

bool NBROveruseFrameDetector::SetTargetFramerate(int32_t fps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  target_framerate_ =
      std::min(fps, nbr_overuse_frame_detector::kMaxTargetFramerate);
  if (usage_)
    usage_->SetMaxSampleDiffMs(MaxSampleDiffMs(target_framerate_));
  return true;
}

bool NBROveruseFrameDetector::FrameTimeoutDetectedLocked(int64_t now_us) const {
  return last_capture_time_us_ != -1 &&
         now_us - last_capture_time_us_ >
             static_cast<int64_t>(options_.frame_timeout_interval_ms) * 1000;
}

bool NBROveruseFrameDetector::FrameCaptured(int64_t time_us) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  if ((last_capture_time_us_ != -1 && time_us < last_capture_time_us_) ||
      FrameTimeoutDetectedLocked(time_us)) {
    ResetAllLocked();
  }
  if (last_capture_time_us_ != -1 && usage_) {
    usage_->FrameCaptured(
        static_cast<float>((time_us - last_capture_time_us_) * 0.001));
  }
  last_capture_time_us_ = time_us;
  return true;
}

bool NBROveruseFrameDetector::FrameEncoded(const EncodeFrameResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  const int32_t pixels = result.width * result.height;
  if (pixels != num_pixels_) {
    num_pixels_ = pixels;
    ResetAllLocked();
  }
  if (usage_)
    usage_->FrameSent(result);
  return true;
}

bool NBROveruseFrameDetector::IsOverusingLocked(int32_t usage) {
  if (usage >= options_.high_encode_usage_threshold_percent)
    ++checks_above_threshold_;
  else
    checks_above_threshold_ = 0;
  return checks_above_threshold_ >= options_.high_threshold_consecutive_count;
}

bool NBROveruseFrameDetector::IsUnderusingLocked(int32_t usage,
                                                 int64_t now_ms) const {
  const int64_t delay = in_quick_rampup_ ? options_.quick_rampup_delay_ms
                                         : current_rampup_delay_ms_;
  if (last_rampup_time_ms_ + delay > now_ms)
    return false;
  return usage < options_.low_encode_usage_threshold_percent;
}

int NBROveruseFrameDetector::Check(int64_t now_ms) {
  using nbr_overuse_frame_detector::kMaxOveruseDetectionsBeforeBackoff;
  using nbr_overuse_frame_detector::kMaxRampUpDelayMs;
  using nbr_overuse_frame_detector::kStandardRampUpDelayMs;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return kAdaptNone;
  if (last_check_time_ms_ == -1) {
    last_check_time_ms_ = now_ms;
    return kAdaptNone;
  }
  const int64_t elapsed = now_ms - last_check_time_ms_;
  if (!first_check_done_ &&
      elapsed >= nbr_overuse_frame_detector::kFirstCheckDelayMs) {
    first_check_done_ = true;
  } else if (elapsed < options_.check_interval_ms) {
    return kAdaptNone;
  }
  last_check_time_ms_ = now_ms;

  const int32_t usage = usage_ ? usage_->Value() : -1;
  last_encode_usage_ = usage;
  int verdict = kAdaptNone;
  if (!IsOverusingLocked(usage)) {
    if (IsUnderusingLocked(usage, now_ms)) {
      last_rampup_time_ms_ = now_ms;
      in_quick_rampup_ = true;
      verdict = kAdaptUp;
    }
  } else {
    if (last_overuse_time_ms_ < last_rampup_time_ms_) {
      // An overuse soon after an adapt-up (or after many overuses) backs
      // the next adapt-up off.
      if (now_ms - last_rampup_time_ms_ < kStandardRampUpDelayMs ||
          num_overuse_detections_ > kMaxOveruseDetectionsBeforeBackoff) {
        current_rampup_delay_ms_ =
            std::min(current_rampup_delay_ms_ * 2, kMaxRampUpDelayMs);
      } else {
        current_rampup_delay_ms_ = kStandardRampUpDelayMs;
      }
    }
    last_overuse_time_ms_ = now_ms;
    in_quick_rampup_ = false;
    checks_above_threshold_ = 0;
    ++num_overuse_detections_;
    verdict = kAdaptDown;
  }
  const int32_t delay = in_quick_rampup_ ? options_.quick_rampup_delay_ms
                                         : current_rampup_delay_ms_;
  RTC_LOG(LS_DEBUG) << "frame stats, "
                    << "encode_usage: " << usage
                    << " overuse_detections: " << num_overuse_detections_
                    << " rampup_delay: " << delay;
  return verdict;
}

int NBROveruseFrameDetector::CheckWithoutTiming() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return kAdaptNone;
  const int32_t usage = usage_ ? usage_->Value() : -1;
  last_encode_usage_ = usage;
  int verdict = kAdaptNone;
  if (IsOverusingLocked(usage))
    verdict = kAdaptDown;
  else if (usage < options_.low_encode_usage_threshold_percent)
    verdict = kAdaptUp;
  RTC_LOG(LS_DEBUG) << "frame stats, encode_usage: " << usage;
  return verdict;
}

int32_t NBROveruseFrameDetector::EncodeUsage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return usage_ ? usage_->Value() : -1;
}

bool NBROveruseFrameDetector::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

OveruseDetectorOptions NBROveruseFrameDetector::options() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

int32_t NBROveruseFrameDetector::target_framerate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_framerate_;
}

int32_t NBROveruseFrameDetector::current_rampup_delay_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_rampup_delay_ms_;
}

int32_t NBROveruseFrameDetector::last_encode_usage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_encode_usage_;
}

int32_t NBROveruseFrameDetector::overuse_detections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return num_overuse_detections_;
}

}  // namespace nbr
