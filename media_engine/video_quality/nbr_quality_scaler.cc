#include "media_engine/video_quality/nbr_quality_scaler.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_quality_scaler {
// Drop rate (percent) that asks for adapt-down on its own.
constexpr int32_t kHighDropRatePercent = 60;
// The drop flag clears once the low-side drop rate falls below this.
constexpr float kDropFlagClearPercent = 5.0f;
}  // namespace nbr_quality_scaler

QpSmoother::QpSmoother(int32_t tau_ms)
    // 1 / 0 in double is infinity, so a time constant of 0 gives alpha 0:
    // the filter follows the latest sample.
    : alpha_(static_cast<float>(pow(0.293, 1.0 / static_cast<double>(tau_ms)))),
      filter_(alpha_) {}

void QpSmoother::Add(int64_t now_ms, float sample) {
  const int64_t elapsed = std::min<int64_t>(now_ms - last_sample_ms_, 1000);
  filter_.Apply(static_cast<float>(elapsed), sample);
  last_sample_ms_ = now_ms;
}

bool QpSmoother::HasValue() const {
  return filter_.filtered() != ExpFilter::kValueUndefined;
}

float QpSmoother::Value() const {
  return HasValue() ? filter_.filtered() : 0.0f;
}

void QpSmoother::Reset() {
  filter_.Reset(alpha_);
}

NBRQualityScaler::NBRQualityScaler() = default;

NBRQualityScaler::NBRQualityScaler(NBRQualityScaler&& other) {
  *this = std::move(other);
}

NBRQualityScaler& NBRQualityScaler::operator=(NBRQualityScaler&& other) {
  if (this == &other)
    return *this;
  std::scoped_lock lock(mutex_, other.mutex_);
  settings_ = other.settings_;
  enabled_ = other.enabled_;
  last_check_time_ms_ = other.last_check_time_ms_;
  fast_rampup_ = other.fast_rampup_;
  average_qp_ = 0;
  drop_rate_ = 0;
  drop_flag_ = false;
  drop_flag_time_ms_ = 0;
  average_qp_samples_ = std::move(other.average_qp_samples_);
  drop_samples_ = std::move(other.drop_samples_);
  high_qp_smoother_ = std::move(other.high_qp_smoother_);
  low_qp_smoother_ = std::move(other.low_qp_smoother_);
  high_drop_smoother_ = std::move(other.high_drop_smoother_);
  low_drop_smoother_ = std::move(other.low_drop_smoother_);
  // The source has no averages left: it must not count frames any more.
  other.enabled_ = false;
  return *this;
}

NBRQualityScaler::~NBRQualityScaler() = default;

void NBRQualityScaler::Configure(const QualityScalerSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
  ResetLocked();
  RTC_LOG(LS_DEBUG) << "QP thresholds: low: " << settings_.low_qp_threshold
                    << ", high: " << settings_.high_qp_threshold
                    << "use qp smoother: " << settings_.use_qp_smoother;
  enabled_ = true;
}

void NBRQualityScaler::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetLocked();
}

void NBRQualityScaler::ResetLocked() {
  last_check_time_ms_ = -1;
  fast_rampup_ = true;
  const int32_t qp_window = settings_.average_qp_window_ms * 30 / 1000;
  average_qp_samples_ = std::make_unique<NbrMovingAverage>(
      static_cast<size_t>(std::max(qp_window, 1)));
  drop_samples_ = std::make_unique<NbrMovingAverage>(
      static_cast<size_t>(std::max(settings_.frame_drop_window, 1)));
  high_qp_smoother_ =
      std::make_unique<QpSmoother>(settings_.qp_smoother_high_tau_ms);
  low_qp_smoother_ =
      std::make_unique<QpSmoother>(settings_.qp_smoother_low_tau_ms);
  high_drop_smoother_ =
      std::make_unique<QpSmoother>(settings_.qp_smoother_high_tau_ms);
  low_drop_smoother_ =
      std::make_unique<QpSmoother>(settings_.qp_smoother_low_tau_ms);
}

bool NBRQualityScaler::ReportFrame(const EncodeFrameResult& result,
                                   int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  if (result.dropped) {
    if (result.drop_reason > kEncodeDropEncoder)
      return true;
    drop_samples_->Add(100);
    high_drop_smoother_->Add(now_ms, 100.0f);
    low_drop_smoother_->Add(now_ms, 100.0f);
  } else {
    drop_samples_->Add(0);
    average_qp_samples_->Add(result.qp);
    high_qp_smoother_->Add(now_ms, static_cast<float>(result.qp));
    low_qp_smoother_->Add(now_ms, static_cast<float>(result.qp));
    high_drop_smoother_->Add(now_ms, 0.0f);
    low_drop_smoother_->Add(now_ms, 0.0f);
  }
  return true;
}

int NBRQualityScaler::CheckQp(int64_t now_ms, int32_t bitrate_kbps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return 0;
  if (last_check_time_ms_ == -1) {
    last_check_time_ms_ = now_ms;
    return 0;
  }
  const int64_t period =
      fast_rampup_ ? settings_.sampling_period_ms
                   : static_cast<int64_t>(
                         static_cast<float>(settings_.sampling_period_ms) *
                         settings_.sampling_period_factor);
  if (now_ms - last_check_time_ms_ < period)
    return 0;
  last_check_time_ms_ = now_ms;
  if (drop_samples_->Size() <
      static_cast<size_t>(std::max(settings_.min_frames_to_scale, 0)))
    return 0;

  int32_t high = 0;
  int32_t low = 0;
  float low_drop = 0.0f;
  bool drop_rate_measured = true;
  if (settings_.use_qp_smoother) {
    high = static_cast<int32_t>(high_qp_smoother_->Value());
    low = static_cast<int32_t>(low_qp_smoother_->Value());
    average_qp_ = (high + low) / 2;
    low_drop = low_drop_smoother_->Value();
    drop_rate_measured = high_drop_smoother_->HasValue();
    drop_rate_ = drop_rate_measured
                     ? static_cast<int32_t>(high_drop_smoother_->Value())
                     : 0;
  } else {
    average_qp_ =
        static_cast<int32_t>(average_qp_samples_->AverageRoundedDown());
    high = low = average_qp_;
    drop_rate_ = static_cast<int32_t>(drop_samples_->AverageRoundedDown());
    low_drop = static_cast<float>(drop_rate_);
  }

  if (drop_rate_measured &&
      drop_rate_ >= nbr_quality_scaler::kHighDropRatePercent) {
    RTC_LOG(LS_INFO) << "frames dropped too high: " << drop_rate_
                     << " percent, need adapt down";
    drop_flag_ = true;
    drop_flag_time_ms_ = now_ms;
    return ReportQpHighLocked(bitrate_kbps);
  }
  if (drop_flag_ && low_drop < nbr_quality_scaler::kDropFlagClearPercent &&
      now_ms - drop_flag_time_ms_ > settings_.qp_smoother_low_tau_ms) {
    drop_flag_ = false;
  }
  if (high > settings_.high_qp_threshold)
    return ReportQpHighLocked(bitrate_kbps);
  if (low > settings_.low_qp_threshold || drop_flag_)
    return 0;
  return ReportQpLowLocked(bitrate_kbps);
}

int NBRQualityScaler::ReportQpHighLocked(int32_t bitrate_kbps) {
  if (bitrate_kbps > settings_.max_bitrate_kbps)
    return 0;
  if (settings_.use_qp_smoother) {
    RTC_LOG(LS_DEBUG) << "report high QP " << high_qp_smoother_->Value()
                      << "drop rate: " << drop_rate_;
  } else {
    RTC_LOG(LS_DEBUG) << "report hight QP( "
                      << average_qp_samples_->AverageRoundedDown() << " ), "
                      << "bitrate( " << bitrate_kbps << " )";
  }
  drop_samples_->Reset();
  average_qp_samples_->Reset();
  fast_rampup_ = false;
  return 1;
}

int NBRQualityScaler::ReportQpLowLocked(int32_t bitrate_kbps) {
  if (bitrate_kbps > settings_.max_bitrate_kbps)
    return 0;
  if (settings_.use_qp_smoother) {
    RTC_LOG(LS_DEBUG) << "report low QP " << low_qp_smoother_->Value();
  } else {
    RTC_LOG(LS_DEBUG) << "report low QP( "
                      << average_qp_samples_->AverageRoundedDown() << " ), "
                      << "bitrate( " << bitrate_kbps << " )";
  }
  drop_samples_->Reset();
  average_qp_samples_->Reset();
  return 2;
}

int32_t NBRQualityScaler::AverageQp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return average_qp_;
}

int32_t NBRQualityScaler::DropRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drop_rate_;
}

int32_t NBRQualityScaler::HighQpSmoothed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return high_qp_smoother_ ? static_cast<int32_t>(high_qp_smoother_->Value())
                           : 0;
}

int32_t NBRQualityScaler::LowQpSmoothed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return low_qp_smoother_ ? static_cast<int32_t>(low_qp_smoother_->Value()) : 0;
}

size_t NBRQualityScaler::QpSampleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return average_qp_samples_ ? average_qp_samples_->Size() : 0;
}

size_t NBRQualityScaler::DropSampleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drop_samples_ ? drop_samples_->Size() : 0;
}

void NBRQualityScaler::ClearSamples() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (average_qp_samples_)
    average_qp_samples_->Reset();
  if (drop_samples_)
    drop_samples_->Reset();
}

bool NBRQualityScaler::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

bool NBRQualityScaler::drop_flag() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drop_flag_;
}

bool NBRQualityScaler::fast_rampup() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fast_rampup_;
}

QualityScalerSettings NBRQualityScaler::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

}  // namespace nbr
