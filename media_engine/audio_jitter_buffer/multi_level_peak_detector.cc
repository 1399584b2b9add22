#include "media_engine/audio_jitter_buffer/multi_level_peak_detector.h"

#include <algorithm>

namespace nbr {

PeakLevelDetector::PeakLevelDetector(const PlayoutTickTimer& tick_timer,
                                     bool ignore_reordered,
                                     int32_t version,
                                     const PeakLevelSettings& settings)
    : tick_timer_(tick_timer),
      settings_(settings),
      min_period_ms_(static_cast<uint64_t>(settings.first_peak_period_ms)),
      ignore_reordered_(ignore_reordered),
      version_(version) {}

PeakLevelDetector::~PeakLevelDetector() = default;

void PeakLevelDetector::Reset() {
  period_stopwatch_.reset();
  peak_active_ = false;
  peaks_.clear();
  smoothed_index_ = -1.0;
}

void PeakLevelDetector::SetPacketAudioLength(float length_ms) {
  if (length_ms > 0)
    threshold_ = static_cast<int32_t>(settings_.peak_height_ms / length_ms);
}

int32_t PeakLevelDetector::HighestPeak() const {
  int32_t best = -1;
  for (const Peak& p : peaks_)
    best = std::max(best, p.height);
  return best;
}

uint64_t PeakLevelDetector::LongestPeakPeriod() const {
  uint64_t best = 0;
  for (const Peak& p : peaks_)
    best = std::max(best, p.period_ms);
  return best;
}

int32_t PeakLevelDetector::AgedPeakHeight() const {
  if (peaks_.empty())
    return -1;
  const int64_t now = tick_timer_.NowMs();
  int32_t highest = -1;
  int32_t second = -1;
  for (const Peak& p : peaks_) {
    int32_t v;
    if (p.confirmations == 0 || p.confirmations == 1) {
      v = std::min(p.height,
                   std::max(std::max(p.height * p.confirmations / 2, 6),
                            static_cast<int32_t>(p.max_target * 0.4)));
    } else {
      v = std::max(p.height, static_cast<int32_t>(p.max_target * 0.5));
    }
    if (version_ != 0) {
      const int64_t m = std::min<int64_t>(
          std::max<int64_t>(settings_.first_peak_period_ms, 8000), 15000);
      const int64_t age = now - p.time_ms;
      int32_t o = v;
      if (age > m) {
        o = static_cast<int32_t>(
            (static_cast<double>(age) / static_cast<double>(m) * -0.1 + 1) * v +
            0.5);
      }
      v = std::max(v / 2, o);
    }
    if (v > highest) {
      second = highest;
      highest = v;
    } else if (v > second) {
      second = v;
    }
  }
  return second > 0 ? second : highest;
}

bool PeakLevelDetector::UpdatePeak(int32_t index,
                                   bool reordered,
                                   int32_t target) {
  const int64_t now = tick_timer_.NowMs();
  if (smoothed_index_ < 0)
    smoothed_index_ = target;
  smoothed_index_ += (index - smoothed_index_) * 0.015;
  update_count_ += 1;

  for (auto it = peaks_.rbegin(); it != peaks_.rend(); ++it) {
    const int64_t age = now - it->time_ms;
    if (age < 2000)
      it->max_target = std::max(it->max_target, target);
    if ((it->confirmations == 0 || it->confirmations == 1) && age < 5000 &&
        index > 0.6 * it->height) {
      it->confirmations += 1;
    }
    if (age >= 5000)
      break;
  }

  if (!(ignore_reordered_ && reordered)) {
    const bool not_peak = index <= 2 * target && index <= target + threshold_ &&
                          index <= threshold_ + smoothed_index_ + 5.0;
    if (not_peak) {
      if (!peaks_.empty() && now - peaks_.back().time_ms < 3000 &&
          peaks_.back().height < index) {
        peaks_.back().height = index;
      }
    } else if (!period_stopwatch_) {
      AddPeak(static_cast<uint64_t>(settings_.first_peak_period_ms), index,
              reordered);
      period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
    } else {
      const uint64_t e = period_stopwatch_->ElapsedMs();
      const uint64_t max_period =
          static_cast<uint64_t>(settings_.max_peak_period_ms);
      if (e == 0) {
        // Same instant: nothing changes.
      } else if (e <= max_period) {
        AddPeak(e, index, reordered);
        period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
      } else if (e <= 2 * max_period) {
        AddPeak(static_cast<uint64_t>(settings_.first_peak_period_ms), index,
                reordered);
        period_stopwatch_ = std::make_unique<TickStopwatch>(tick_timer_);
      } else {
        Reset();
      }
    }
  }

  peak_active_ = peaks_.size() >= settings_.min_peaks_to_trigger &&
                 period_stopwatch_ &&
                 period_stopwatch_->ElapsedMs() <= 2 * LongestPeakPeriod();
  while (!peaks_.empty() &&
         (now - peaks_.front().time_ms > 300000 ||
          now - peaks_.front().time_ms > 5 * settings_.max_peak_period_ms)) {
    peaks_.pop_front();
  }
  return peak_active_;
}

void PeakLevelDetector::AddPeak(uint64_t period_ms,
                                int32_t index,
                                bool reordered) {
  const int64_t now = tick_timer_.NowMs();
  if (!peaks_.empty() && peak_active_ && tick_timer_.ms_per_tick() <= 100 &&
      version_ != 0) {
    Peak& newest = peaks_.back();
    const bool late = update_count_ > newest.count_at_store + 3;
    const int64_t age_limit = late ? (peaks_.size() == 1 ? 200 : 3000) : 10000;
    const int64_t idle_limit = late ? (reordered ? 300 : 500) : 5000;
    if (now - newest.time_ms < age_limit &&
        now - newest.last_time_ms <= idle_limit) {
      newest.height = std::max(newest.height, index);
      if (newest.confirmations >= 0)
        newest.confirmations += 1;
      newest.last_time_ms = now;
      newest.count_at_store = update_count_;
      return;
    }
  }
  Peak p;
  p.period_ms = std::max(period_ms, min_period_ms_);
  p.height = index;
  p.time_ms = p.last_time_ms = now;
  p.confirmations = reordered ? 0 : -1;
  p.count_at_store = update_count_;
  peaks_.push_back(p);
  const double hold = 1.2 * static_cast<double>(settings_.max_peak_period_ms);
  while ((peaks_.size() > settings_.max_peaks &&
          static_cast<double>(now) >
              static_cast<double>(peaks_.front().time_ms) + hold) ||
         peaks_.size() > 10 * settings_.max_peaks) {
    peaks_.pop_front();
  }
}

int32_t PeakLevelDetector::NewestPeakHeight() {
  if (peaks_.empty() || version_ == 0)
    return 0;
  Peak& newest = peaks_.back();
  const int64_t now = tick_timer_.NowMs();
  if (newest.first_read_ms < 0) {
    newest.first_read_ms = now;
    return newest.height;
  }
  if (now - newest.first_read_ms >= 1000)
    return 0;
  return newest.height;
}

std::string PeakLevelDetector::PeaksText() const {
  std::string out;
  int i = 0;
  for (const Peak& p : peaks_) {
    out += std::to_string(i++) + ": ita=" + std::to_string(p.height) +
           ", p_ms=" + std::to_string(p.period_ms) + ", ";
  }
  return out;
}

MultiLevelPeakDetector::MultiLevelPeakDetector(
    const PlayoutTickTimer& tick_timer,
    bool ignore_reordered,
    const AudioJitterBufferConfig& config)
    : config_(config) {
  const int32_t version = config.quick_respond_histogram_version;
  PeakLevelSettings s0{
      12, 2, 78, static_cast<int64_t>(config.peak_max_peak_hold_ms_level0),
      static_cast<int64_t>(config.peak_min_peak_hold_ms_level0)};
  PeakLevelSettings s1{
      12, 2, 58, static_cast<int64_t>(config.peak_max_peak_hold_ms_level1),
      static_cast<int64_t>(config.peak_min_peak_hold_ms_level1)};
  PeakLevelSettings s2{
      12, 3, 58, static_cast<int64_t>(config.peak_max_peak_hold_ms_level2),
      static_cast<int64_t>(config.peak_min_peak_hold_ms_level2)};
  levels_[0] = std::make_unique<PeakLevelDetector>(tick_timer, ignore_reordered,
                                                   version, s0);
  levels_[1] = std::make_unique<PeakLevelDetector>(tick_timer, ignore_reordered,
                                                   version, s1);
  levels_[2] = std::make_unique<PeakLevelDetector>(tick_timer, ignore_reordered,
                                                   version, s2);
  const int32_t min_delay = static_cast<int32_t>(config.min_delay_ms);
  caps_ = {
      min_delay + static_cast<int32_t>(config.peak_max_peak_height_ms_level0),
      min_delay + static_cast<int32_t>(config.peak_max_peak_height_ms_level1),
      min_delay + static_cast<int32_t>(config.peak_max_peak_height_ms_level2)};
}

MultiLevelPeakDetector::~MultiLevelPeakDetector() = default;

void MultiLevelPeakDetector::Reset() {
  for (auto& level : levels_)
    level->Reset();
  levels_[2]->UpdatePeak(4, false, 1);
}

void MultiLevelPeakDetector::SetPacketAudioLength(float length_ms) {
  for (auto& level : levels_)
    level->SetPacketAudioLength(length_ms);
  unit_ms_ = static_cast<int32_t>(length_ms);
}

bool MultiLevelPeakDetector::PeakActive() const {
  for (const auto& level : levels_) {
    if (level->PeakActive())
      return true;
  }
  return false;
}

int32_t MultiLevelPeakDetector::HighestPeak() const {
  const int32_t u = Unit();
  int32_t best_h = -1;
  int32_t best_a = -1;
  for (size_t k = 0; k < levels_.size(); ++k) {
    if (!levels_[k]->PeakActive())
      continue;
    const int32_t c = caps_[k] / u;
    int32_t h = std::min(levels_[k]->HighestPeak(), c);
    int32_t a = std::min(levels_[k]->AgedPeakHeight(), c);
    if (k == 0) {
      h = h < 0 ? -1 : h;
      a = a < 0 ? -1 : a;
    }
    best_h = std::max(best_h, h);
    best_a = std::max(best_a, a);
  }
  return std::max(best_a, static_cast<int32_t>(best_h * 0.5));
}

uint64_t MultiLevelPeakDetector::LongestPeakPeriod() const {
  return levels_[0]->LongestPeakPeriod();
}

bool MultiLevelPeakDetector::UpdatePeak(int32_t index,
                                        bool reordered,
                                        int32_t target) {
  if (config_.quick_respond_histogram_version >= 2)
    index = std::min(index, caps_[0] / Unit());
  bool active = false;
  for (auto& level : levels_)
    active = level->UpdatePeak(index, reordered, target) || active;
  return active;
}

void MultiLevelPeakDetector::SetHeightCaps(int32_t h0,
                                           int32_t h1,
                                           int32_t h2,
                                           int32_t delay_ms) {
  caps_ = {h0 + delay_ms, h1 + delay_ms, h2 + delay_ms};
}

int32_t MultiLevelPeakDetector::NewestPeakHeight() {
  return levels_[2]->NewestPeakHeight();
}

}  // namespace nbr
