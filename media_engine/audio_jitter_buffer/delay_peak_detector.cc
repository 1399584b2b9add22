#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

DelayPeakDetector::DelayPeakDetector(const PlayoutTickTimer& tick_timer,
                                     bool ignore_reordered,
                                     const AudioJitterBufferConfig& config)
    : tick_timer_(tick_timer),
      max_peaks_(config.jb_optimized_peak ? 12 : 8),
      min_active_window_ms_(config.jb_optimized_peak ? 10000 : 0),
      ignore_reordered_(ignore_reordered),
      optimized_(config.jb_optimized_peak),
      outlier_threshold_(config.outlier_index_threshold) {}

DelayPeakDetector::~DelayPeakDetector() = default;

void DelayPeakDetector::Reset() {
  period_stopwatch_.reset();
  peak_active_ = false;
  history_.clear();
}

void DelayPeakDetector::SetPacketAudioLength(float length_ms) {
  if (length_ms > 0)
    threshold_ = static_cast<int32_t>(peak_height_ms_ / length_ms);
}

int32_t DelayPeakDetector::HighestPeak() const {
  int32_t best = -1;
  for (const Peak& p : history_)
    best = std::max(best, p.height);
  return best;
}

uint64_t DelayPeakDetector::LongestPeakPeriod() const {
  uint64_t best = 0;
  for (const Peak& p : history_)
    best = std::max(best, p.period_ms);
  return best;
}

void DelayPeakDetector::SetOutlierThreshold(int32_t n) {
  outlier_threshold_ = n;
  if (n <= 0)
    pending_ = Peak();
}

void DelayPeakDetector::AgeOut(int64_t now) {
  history_.remove_if(
      [&](const Peak& p) { return now - p.time_ms > max_peak_age_ms_; });
  if (pending_.time_ms > 0 && now - pending_.time_ms > 10000)
    pending_ = Peak();
}

void DelayPeakDetector::UpdateRecentWindow(int64_t now, int32_t value) {
  if (recent_start_ms_ > 0 && now - recent_start_ms_ <= 1999) {
    recent_max_ = std::max(recent_max_, value);
  } else {
    recent_max_ = value;
    recent_start_ms_ = now;
  }
}

bool DelayPeakDetector::UpdatePeak(int32_t index,
                                   bool reordered,
                                   int32_t target) {
  const int64_t now = tick_timer_.NowMs();
  if (!(ignore_reordered_ && reordered)) {
    if (index <= 2 * target && index <= target + threshold_) {
      if (optimized_)
        AgeOut(now);
      UpdateRecentWindow(now, 0);
    } else {
      const int32_t half = index / 2;
      bool changed = true;
      if (!period_stopwatch_) {
        if (optimized_)
          AddPeak(5000, half, now);
        RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "update_peak first: " << half;
        period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
      } else {
        const uint64_t e = period_stopwatch_->ElapsedMs();
        const uint64_t max_period = static_cast<uint64_t>(max_peak_period_ms_);
        if (e == 0) {
          changed = false;
        } else if (e <= max_period) {
          AddPeak(e, index, now);
          RTC_LOG_M(LM_NETWORK, LS_DEBUG)
              << "update_peak middle: " << index << ",dur:" << e;
          period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
        } else if (e <= 2 * max_period) {
          if (optimized_)
            AddPeak(5000, half, now);
          RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "update_peak long: " << half;
          period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
        } else {
          Reset();
          RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "update_peak reset: " << index;
        }
      }
      if (changed)
        UpdateRecentWindow(now, index);
    }
  }
  const uint64_t window = std::max<uint64_t>(
      2 * LongestPeakPeriod(), static_cast<uint64_t>(min_active_window_ms_));
  peak_active_ = history_.size() >= min_peaks_to_trigger_ &&
                 period_stopwatch_ && period_stopwatch_->ElapsedMs() <= window;
  return peak_active_;
}

void DelayPeakDetector::AddPeak(uint64_t period_ms,
                                int32_t height,
                                int64_t now) {
  bool append_new = true;
  if (outlier_threshold_ > 0) {
    const int32_t m = HighestPeak();
    bool outlier = false;
    int32_t compared = m;
    if (pending_.time_ms > 0) {
      const int32_t e = std::max(m, pending_.height);
      compared = e;
      if (height - e > outlier_threshold_) {
        outlier = true;
      } else if (e - pending_.height < outlier_threshold_ / 2) {
        history_.push_back(pending_);
        pending_ = Peak();
      }
    } else if (height - m > outlier_threshold_) {
      outlier = true;
    }
    if (outlier) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "this is a outlier, peak_height:" << height << ",max:" << compared;
      if (pending_.time_ms > 0)
        history_.push_back(pending_);
      pending_ = Peak{now, period_ms, height};
      append_new = false;
    }
  }
  if (append_new)
    history_.push_back(Peak{now, period_ms, height});
  while (history_.size() > max_peaks_)
    history_.pop_front();
  if (optimized_)
    AgeOut(now);
}

}  // namespace nbr
