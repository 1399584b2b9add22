#include "media_engine/audio_jitter_buffer/delay_manager.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"

namespace nbr {

namespace delay_manager_internal {

std::atomic<int32_t> max_iat_index{256};
std::atomic<bool> strict_limit{false};

constexpr int32_t kQ30One = 1 << 30;

}  // namespace delay_manager_internal

int32_t DelayManager::MaxIatIndex() {
  return delay_manager_internal::max_iat_index.load();
}

bool DelayManager::StrictLimit() {
  return delay_manager_internal::strict_limit.load();
}

DelayManager::DelayManager(uint64_t max_packets_in_buffer,
                           int32_t base_minimum_delay_ms,
                           PeakDetectorInterface* peak_detector,
                           const PlayoutTickTimer& tick_timer,
                           const AudioJitterBufferConfig& config)
    : max_packets_in_buffer_(max_packets_in_buffer),
      tick_timer_(tick_timer),
      base_minimum_delay_ms_(base_minimum_delay_ms),
      minimum_delay_ms_(base_minimum_delay_ms),
      maximum_delay_ms_(base_minimum_delay_ms + 1280),
      peak_detector_(peak_detector),
      cover_high_jitter_ms_(config.jb_cover_high_jitter_ms),
      disorder_hist_(config.jb_disorder_hist),
      declined_interval_ms_(config.min_declined_interval_ms),
      rm_duplicates_(config.jb_rm_duplicates),
      config_(config) {
  using delay_manager_internal::max_iat_index;
  first_packet_time_ms_ = NowMs();
  arrival_stopwatch_.emplace(tick_timer_);
  reference_stopwatch_.emplace(tick_timer_);
  max_drift_stopwatch_.emplace(tick_timer_);

  const int32_t u = config.target_level_unit_ms;
  const int32_t c = cover_high_jitter_ms_;
  if (c >= 101 && u >= 1) {
    // Lowers the shared top index; it never grows again.
    int32_t current = max_iat_index.load();
    while (static_cast<uint32_t>(u) * static_cast<uint32_t>(current) >=
           static_cast<uint32_t>(c)) {
      const int32_t lowered = c / u;
      if (lowered >= current ||
          max_iat_index.compare_exchange_weak(current, lowered)) {
        break;
      }
    }
  }
  if (u >= 1)
    unit_ms_ = static_cast<float>(u);
  if (rm_duplicates_)
    delay_manager_internal::strict_limit.store(true);
  histogram_.assign(static_cast<size_t>(MaxIatIndex()) + 1, 0);

  ReorderOptimizerSettings settings;
  settings.bucket_count = static_cast<uint64_t>(MaxIatIndex());
  settings.window_ms = 30000;
  settings.aging = config.jb_adapt_aging ? 1 : 0;
  settings.adaptive_percentile = config.adapt_reordered_hist_pct ? 1 : 0;
  settings.outlier_span = config.outlier_index_threshold;
  settings.recovery_threshold = config.level_shift_threshold;
  reorder_optimizer_ =
      std::make_unique<ReorderOptimizer>(settings, tick_timer_.clock());

  if (config.delay_opt_when_no_mute)
    SetLongTermMute(false, true);
  Reset();
}

DelayManager::~DelayManager() = default;

int32_t DelayManager::ToReported(int32_t units) const {
  if (!config_.enable_target_level_unit_ms)
    return units;
  return static_cast<int32_t>(static_cast<float>(units) * unit_ms_);
}

void DelayManager::ResetHistogram() {
  int32_t p = 16386;
  histogram_top_ = 0;
  for (size_t j = 0; j < histogram_.size(); ++j) {
    p >>= 1;
    histogram_[j] = p << 16;
    if (p != 0)
      histogram_top_ = static_cast<int32_t>(j);
  }
  base_target_level_ = 4;
  SetTargetSmoothed(1024, false);
}

void DelayManager::SetTargetSmoothed(int32_t new_q8, bool force) {
  const int64_t now = NowMs();
  if (force || declined_interval_ms_ <= 99) {
    target_level_ = new_q8;
    return;
  }
  if (target_level_ < new_q8) {
    target_level_ = new_q8;
    last_target_change_ms_ = now;
    return;
  }
  if (last_target_change_ms_ == 0)
    last_target_change_ms_ = now;
  const int64_t elapsed = now - last_target_change_ms_;
  if (elapsed > 1000 && (declined_interval_ms_ > 4000 || long_term_mute_)) {
    target_level_ = target_level_ * 99 / 100;
    last_target_change_ms_ = now;
    return;
  }
  int64_t hold;
  if (target_level_ < 512) {
    hold = 40000;
  } else {
    const int32_t k = target_level_ >> 8;
    const int32_t g = static_cast<int32_t>(
        static_cast<double>(static_cast<float>(declined_interval_ms_) *
                            unit_ms_) /
        k);
    const bool tall =
        unit_ms_ * static_cast<float>(k) >
        static_cast<float>(config_.peak_max_peak_height_ms_level2 +
                           static_cast<uint32_t>(base_minimum_delay_ms_));
    if (declined_interval_ms_ > g || tall)
      hold = declined_interval_ms_;
    else
      hold = std::min(g, 4000);
  }
  if (elapsed <= hold)
    return;
  target_level_ = std::max(target_level_ * 95 / 100, new_q8);
  last_target_change_ms_ = now;
}

void DelayManager::AddToHistogram(int32_t index, bool reordered) {
  using delay_manager_internal::kQ30One;
  index =
      std::max(0, std::min(index, static_cast<int32_t>(histogram_.size()) - 1));
  int32_t f = forget_factor_;
  if (base_target_level_ < index && config_.enable_quick_respond_histogram &&
      static_cast<float>(config_.max_delay_ms) >=
          static_cast<float>(base_target_level_) * unit_ms_) {
    const float up = config_.quick_respond_up_alpha;
    const float lp = config_.limit_probability;
    const float d = config_.quick_respond_up_alpha_default;
    const float r = (1 - up) * 3 > 1 - lp ? 1 - (1 - lp) / 3 : up;
    const double b = base_target_level_;
    const double dmax = config_.qr_adaptive_max_packets_current_delay;
    const double dmin = config_.qr_adaptive_min_packets_current_delay;
    double t;
    if (b >= dmax) {
      t = 1;
    } else if (b <= dmin) {
      t = r;
    } else {
      const double k = (1 - r) / (dmax * dmax - dmin * dmin);
      t = k * b * b + 1 - dmax * dmax * k;
    }
    const double i = index;
    const double imax = config_.qr_adaptive_max_packets_current_iat;
    const double imin = config_.qr_adaptive_min_packets_current_iat;
    double w;
    if (i >= imax) {
      w = 1;
    } else if (i <= imin) {
      w = r;
    } else {
      const double k = (1 - r) / (imax - imin);
      w = k * i + 1 - imax * k;
    }
    double a = std::max(t * d, w * t * d);
    if (config_.jb_rm_duplicates && reordered &&
        config_.quick_respond_histogram_version != 0) {
      a = std::max(a * 0.999, static_cast<double>(r));
    }
    if (a > 0.999 && config_.quick_respond_histogram_version != 0) {
      // As in ComputeTargetLevel: past the top the sum stops growing.
      int64_t cumulative = 0;
      size_t q = histogram_.size() - 1;
      const size_t end =
          std::min(histogram_.size(),
                   static_cast<size_t>(std::max(histogram_top_, 1)) + 1);
      for (size_t j = 0; j < end; ++j) {
        cumulative += histogram_[j];
        if (j >= 1 && kQ30One - cumulative <= 10737418) {
          q = j;
          break;
        }
      }
      const int32_t qi = static_cast<int32_t>(q);
      const int32_t e = reordered ? static_cast<int32_t>(0.9 * index + 0.1 * qi)
                                  : (index + qi) / 2;
      index = std::min(std::max(base_target_level_ + 5, e), index);
    }
    f = static_cast<int32_t>(a * 32768);
  }

  // Entries above histogram_top_ are zero and stay zero when scaled (and
  // the correction below takes nothing from them), so only the entries up
  // to the top are touched.
  int64_t sum = 0;
  const size_t top = static_cast<size_t>(histogram_top_);
  int32_t* h = histogram_.data();
  for (size_t j = 0; j <= top; ++j) {
    h[j] = static_cast<int32_t>((static_cast<int64_t>(h[j]) * f) >> 15);
    sum += h[j];
  }
  const int64_t f_q30 = static_cast<int64_t>(f) << 15;
  histogram_[static_cast<size_t>(index)] +=
      static_cast<int32_t>(kQ30One - f_q30);
  histogram_top_ = std::max(histogram_top_, index);
  int64_t deviation = sum - f_q30;
  const size_t end = static_cast<size_t>(histogram_top_) + 1;
  for (size_t j = 0; j < end && deviation != 0; ++j) {
    const int64_t c =
        std::min<int64_t>(std::llabs(deviation), histogram_[j] >> 4);
    if (deviation > 0) {
      histogram_[j] -= static_cast<int32_t>(c);
      deviation -= c;
    } else {
      histogram_[j] += static_cast<int32_t>(c);
      deviation += c;
    }
  }
  while (histogram_top_ > 0 &&
         histogram_[static_cast<size_t>(histogram_top_)] == 0) {
    --histogram_top_;
  }
  forget_factor_ += (32748 - forget_factor_) >> 2;
}

int32_t DelayManager::ComputeTargetLevel(int32_t index,
                                         bool reordered,
                                         int32_t override_index) {
  using delay_manager_internal::kQ30One;
  int32_t limit = StrictLimit() ? 10737418 : 53687091;
  if (config_.enable_quick_respond_histogram) {
    limit = static_cast<int32_t>((1 - config_.limit_probability) *
                                 static_cast<double>(kQ30One));
  }
  if (streaming_mode_)
    limit = 536871;

  // Past histogram_top_ the remaining mass no longer falls: a quantile not
  // reached by then is the top index, as a walk to the end would give.
  int64_t remaining = kQ30One - static_cast<int64_t>(histogram_[0]);
  size_t j = 1;
  const size_t walk_end = std::min(
      histogram_.size(), static_cast<size_t>(std::max(histogram_top_, 1)) + 1);
  for (; j < walk_end; ++j) {
    remaining -= histogram_[j];
    if (remaining <= limit)
      break;
  }
  if (j >= walk_end)
    j = histogram_.size() - 1;
  const int32_t q = static_cast<int32_t>(j);
  base_target_level_ = q;

  if (override_index >= 0)
    index = override_index;
  const int32_t version = config_.quick_respond_histogram_version;
  if (version > 2 || (version == 2 && !reordered)) {
    index = static_cast<int32_t>(
        static_cast<float>(index) * config_.limit_probability + 0.5f);
  }

  int32_t target = q;
  if (peak_detector_ && peak_detector_->UpdatePeak(index, reordered, q))
    target = std::max(target, peak_detector_->HighestPeak());

  if (config_.enable_adapt_scale) {
    const double x = target;
    if (adapt_level_ < x)
      adapt_level_ = adapt_level_ + (x - adapt_level_) * 0.01;
    else
      adapt_level_ = x;
    adapt_level_ = std::max(adapt_level_, 1.0);
    if (unit_ms_ > 0 && x > adapt_level_ &&
        unit_ms_ * adapt_level_ < adapt_cap_ms_) {
      target = std::min(target, static_cast<int32_t>(adapt_cap_ms_ / unit_ms_));
      adapt_level_ = target;
    }
    if (raise_adapt_at_once_ && x > adapt_level_)
      adapt_level_ = x;
    target = static_cast<int32_t>(adapt_level_ + 0.5);
  }

  if (disorder_hist_) {
    int32_t r;
    if (config_.enable_quick_respond_histogram) {
      r = reorder_optimizer_->TargetPackets(98.0);
      r = std::min(r, 2 * target);
    } else {
      r = reorder_optimizer_->TargetPackets(100.0);
    }
    reorder_target_ = r;
    target = std::max(target, std::min(r, MaxIatIndex()));
  }

  SetTargetSmoothed(std::max(target, 1) << 8, false);
  base_level_q14_ = base_target_level_ << 14;
  return target_level_;
}

void DelayManager::ClampTargetLevel() {
  if (unit_ms_ > 0) {
    if (minimum_delay_ms_ > 0) {
      target_level_ =
          std::max(target_level_,
                   static_cast<int32_t>(
                       static_cast<float>(minimum_delay_ms_ << 8) / unit_ms_));
    }
    if (maximum_delay_ms_ > 0 && packet_len_ms_ > 0) {
      target_level_ =
          std::min(target_level_,
                   static_cast<int32_t>(
                       static_cast<float>(maximum_delay_ms_ << 8) / unit_ms_));
    }
    if (config_.enable_quick_respond_histogram &&
        NowMs() < last_concealment_adapt_ms_ + config_.plc_hold_ms) {
      target_level_ = std::max(
          target_level_,
          static_cast<int32_t>(
              static_cast<float>(config_.plc_min_delay_ms << 8) / unit_ms_));
    }
  }
  const int64_t cap =
      3 * (static_cast<int64_t>(max_packets_in_buffer_) << 8) / 4;
  target_level_ = static_cast<int32_t>(std::min<int64_t>(target_level_, cap));
  target_level_ = std::max(target_level_, 256);
}

void DelayManager::UpdateDriftSums(uint16_t seq, float packet_len_ms) {
  const int32_t iat_q8 = static_cast<int32_t>(
      static_cast<float>(arrival_stopwatch_->ElapsedMs() * 256) /
      packet_len_ms);
  const int32_t sum =
      iat_q8 + drift_sum_q8_ +
      (static_cast<int32_t>(last_seq_) - static_cast<int32_t>(seq)) * 256;
  drift_sum_q8_ = std::max(sum - 2, 0);
  if (drift_sum_q8_ > max_drift_sum_q8_) {
    max_drift_sum_q8_ = drift_sum_q8_;
    RestartStopwatch(&max_drift_stopwatch_);
  }
  if (max_drift_stopwatch_->ElapsedMs() >= 600001)
    max_drift_sum_q8_ -= 2;
}

int32_t DelayManager::Update(uint16_t seq,
                             uint32_t ts,
                             int32_t sample_rate_hz,
                             bool is_dtx,
                             bool is_duplicate,
                             double seq_step_ratio) {
  if (sample_rate_hz <= 0)
    return -1;
  if (!first_packet_received_) {
    ref_seq_ = last_seq_ = seq;
    ref_ts_ = last_ts_ = ts;
    RestartArrivalTimers();
    first_packet_received_ = true;
    first_packet_time_ms_ = NowMs();
    smoothed_packet_len_ms_ = packet_len_ms_;
    return 0;
  }

  float packet_len = packet_len_ms_;
  if (IsNewerTimestamp(ts, last_ts_) && IsNewerSequenceNumber(seq, last_seq_)) {
    const uint32_t per_seq =
        static_cast<uint32_t>(ts - last_ts_) /
        static_cast<uint32_t>(static_cast<uint16_t>(seq - last_seq_));
    packet_len =
        static_cast<float>(per_seq) * 1000 / static_cast<float>(sample_rate_hz);
  }

  if (packet_len > 0) {
    const uint64_t arrival_elapsed = arrival_stopwatch_->ElapsedMs();
    int32_t index;
    bool reordered;
    if (config_.enable_target_level_unit_ms) {
      uint32_t reference_ts;
      const TickStopwatch* reference;
      if (config_.new_iat_calculation) {
        reference_ts = ref_ts_;
        reference = &*reference_stopwatch_;
        reordered = !IsNewerSequenceNumber(seq, ref_seq_);
      } else if (config_.enable_jb_hold_in_dtx &&
                 IsNewerSequenceNumber(seq, ref_seq_)) {
        reference_ts = ref_ts_;
        reference = &*reference_stopwatch_;
        reordered = !IsNewerSequenceNumber(seq, last_seq_);
      } else {
        reference_ts = last_ts_;
        reference = &*arrival_stopwatch_;
        reordered = !IsNewerSequenceNumber(seq, last_seq_);
      }
      const int64_t expected_ms =
          static_cast<int64_t>(static_cast<int32_t>(ts - reference_ts)) * 1000 /
          sample_rate_hz;
      const int32_t elapsed = static_cast<int32_t>(reference->ElapsedMs());
      index = std::max(0, static_cast<int32_t>(
                              static_cast<double>(std::fabs(static_cast<float>(
                                                      elapsed - expected_ms)) /
                                                  unit_ms_) +
                              0.5));
    } else {
      index = static_cast<int32_t>(static_cast<float>(arrival_elapsed) /
                                   packet_len);
      if (IsNewerSequenceNumber(seq, static_cast<uint16_t>(last_seq_ + 1))) {
        index = std::max(0, index - static_cast<uint16_t>(seq - last_seq_ - 1));
        reordered = false;
      } else if (IsNewerSequenceNumber(seq, last_seq_)) {
        reordered = false;
      } else {
        index += static_cast<uint16_t>(last_seq_ + 1 - seq);
        reordered = true;
      }
      if (streaming_mode_)
        UpdateDriftSums(seq, packet_len);
    }

    if (config_.enable_jb_hold_in_dtx) {
      const bool newer = IsNewerSequenceNumber(seq, ref_seq_);
      const uint32_t ts_span = newer ? ts - ref_ts_ : ref_ts_ - ts;
      const uint32_t seq_span =
          static_cast<uint16_t>(newer ? seq - ref_seq_ : ref_seq_ - seq);
      const int64_t ref_packet_ms =
          (ts_span >= 1 && seq_span >= 1)
              ? static_cast<int64_t>(ts_span) * 1000 / seq_span / sample_rate_hz
              : 0;
      if (seq_step_ratio >= 2.0 || is_dtx || ref_packet_ms > 130 ||
          ref_packet_ms > 1.5 * packet_len_ms_) {
        const int32_t cap =
            (seq_step_ratio >= 2.0 || !newer)
                ? std::max(target_level_ >> 8, 6)
                : (target_level_ <= 1535 ? 6 : (target_level_ >> 8) + 1);
        index = std::min(index, cap);
      }
      const float s = smoothed_packet_len_ms_;
      smoothed_packet_len_ms_ = static_cast<float>(std::max<double>(
          s + static_cast<double>(packet_len_ms_ - s) * 0.2, unit_ms_));
      if (IsNewerSequenceNumber(seq, last_seq_)) {
        reordered = false;
      } else {
        reordered = true;
        const int32_t n = static_cast<uint16_t>(last_seq_ - seq + 1);
        const int32_t base =
            static_cast<int32_t>(smoothed_packet_len_ms_ * n / unit_ms_);
        const int32_t extra =
            std::min(static_cast<int32_t>(
                         static_cast<double>(arrival_elapsed) / unit_ms_ + 0.5),
                     10);
        index = std::min(std::max(index, base), base + extra);
      }
    }

    if (disorder_hist_ && reorder_optimizer_->Update(
                              index, ts, static_cast<uint32_t>(sample_rate_hz),
                              reordered, is_duplicate, is_dtx)) {
      ResetHistogram();
    }
    index = std::min(index, MaxIatIndex());
    AddToHistogram(index, false);
    ComputeTargetLevel(index, reordered, -1);
    if (streaming_mode_)
      SetTargetSmoothed(std::max(target_level_, max_drift_sum_q8_), false);
    ClampTargetLevel();
    if (IsNewerSequenceNumber(seq, ref_seq_)) {
      ref_seq_ = seq;
      ref_ts_ = ts;
      RestartStopwatch(&reference_stopwatch_);
    }
  }

  RestartStopwatch(&arrival_stopwatch_);
  last_seq_ = seq;
  last_ts_ = ts;
  return 0;
}

void DelayManager::ClearRecentTimestamps() {
  recent_timestamps_.clear();
  recent_timestamp_set_.Clear();
}

void DelayManager::ClearDelayHistory() {
  delay_history_.clear();
  delay_prefix_min_.clear();
  delay_prefix_ = 0;
}

void DelayManager::AddDelayToHistory(int32_t delay_ms,
                                     uint32_t ts,
                                     int32_t sample_rate_hz) {
  const DelayEntry entry{delay_ms, ts, delay_prefix_, delay_serial_++};
  delay_history_.push_back(entry);
  while (!delay_prefix_min_.empty() &&
         delay_prefix_min_.back().prefix >= entry.prefix_before) {
    delay_prefix_min_.pop_back();
  }
  delay_prefix_min_.push_back({entry.prefix_before, entry.serial});
  delay_prefix_ += delay_ms;
  const int64_t span_limit =
      static_cast<int64_t>(config_.max_history_ms) * sample_rate_hz / 1000;
  while (!delay_history_.empty() &&
         (static_cast<int64_t>(static_cast<uint32_t>(
              ts - delay_history_.front().rtp_ts)) > span_limit ||
          delay_history_.size() >= 251)) {
    if (delay_prefix_min_.front().serial == delay_history_.front().serial)
      delay_prefix_min_.pop_front();
    delay_history_.pop_front();
  }
}

int32_t DelayManager::RelativeArrivalDelay() const {
  // s = max(0, s + d) over the window from s = 0 ends at the largest suffix
  // sum (or 0): the total minus the lowest prefix sum before any entry.
  if (delay_history_.empty())
    return 0;
  // Sums run in 64 bits; delays that big come only from timestamp jumps,
  // and the result saturates instead of wrapping.
  const int64_t lowest =
      std::min(delay_prefix_, delay_prefix_min_.front().prefix);
  return static_cast<int32_t>(std::min<int64_t>(
      delay_prefix_ - lowest, std::numeric_limits<int32_t>::max()));
}

int32_t DelayManager::UpdateWithRelativeDelay(uint16_t seq,
                                              uint32_t ts,
                                              int32_t sample_rate_hz,
                                              int32_t samples_per_packet,
                                              bool is_dtx,
                                              double seq_step_ratio,
                                              bool is_duplicate) {
  if (sample_rate_hz <= 0)
    return -1;
  const int64_t now = NowMs();
  // The ring holds each timestamp once; the set answers "seen recently".
  if (!recent_timestamp_set_.Contains(ts)) {
    recent_timestamps_.push_back({now, ts});
    recent_timestamp_set_.Insert(ts);
    while (!recent_timestamps_.empty() &&
           (now - recent_timestamps_.front().arrival_ms > 200 ||
            recent_timestamps_.size() >= 201)) {
      recent_timestamp_set_.Erase(recent_timestamps_.front().rtp_ts);
      recent_timestamps_.pop_front();
    }
  }

  if (!first_packet_received_) {
    RestartArrivalTimers();
    ClearDelayHistory();
    ClearRecentTimestamps();
    last_seq_ = ref_seq_ = seq;
    last_ts_ = ref_ts_ = ts;
    last_concealment_adapt_ms_ = 0;
    first_packet_received_ = true;
    first_packet_time_ms_ = now;
    smoothed_packet_len_ms_ = packet_len_ms_;
    return 0;
  }

  float packet_len = packet_len_ms_;
  if (IsNewerTimestamp(ts, ref_ts_) && IsNewerSequenceNumber(seq, ref_seq_)) {
    packet_len = static_cast<float>(samples_per_packet) * 1000 /
                 static_cast<float>(sample_rate_hz);
  }
  if (packet_len <= 0) {
    ref_seq_ = seq;
    ref_ts_ = ts;
  } else {
    capped_this_update_ = false;
    const int64_t expected_ms =
        static_cast<int64_t>(static_cast<int32_t>(ts - ref_ts_)) * 1000 /
        sample_rate_hz;
    const uint64_t elapsed = reference_stopwatch_->ElapsedMs();
    if (streaming_mode_ && !config_.enable_target_level_unit_ms)
      UpdateDriftSums(seq, packet_len);
    const bool older = IsNewerTimestamp(ref_ts_, ts);
    if (!older)
      RestartStopwatch(&reference_stopwatch_);
    int32_t delay =
        static_cast<int32_t>(static_cast<int32_t>(elapsed) - expected_ms);

    int32_t cap_ms = 10000;
    if (config_.enable_jb_hold_in_dtx) {
      const uint32_t ts_span = !older ? ts - ref_ts_ : ref_ts_ - ts;
      const uint32_t seq_span =
          static_cast<uint16_t>(!older ? seq - ref_seq_ : ref_seq_ - seq);
      const int64_t ref_packet_ms =
          (ts_span >= 1 && seq_span >= 1)
              ? static_cast<int64_t>(ts_span) * 1000 / seq_span / sample_rate_hz
              : 0;
      const float s = smoothed_packet_len_ms_;
      smoothed_packet_len_ms_ = static_cast<float>(std::max<double>(
          s + static_cast<double>(packet_len_ms_ - s) * 0.2, unit_ms_));
      if (seq_step_ratio >= 2.0 || is_dtx || ref_packet_ms > 130 ||
          ref_packet_ms > 1.5 * packet_len_ms_) {
        const int32_t cap_units =
            (seq_step_ratio >= 2.0 || older)
                ? std::max(target_level_ >> 8, 6)
                : (target_level_ <= 1535 ? 6 : (target_level_ >> 8) + 1);
        const int32_t s_ms = static_cast<int32_t>(unit_ms_ * cap_units);
        cap_ms = std::max(
            s_ms, std::min(2 * s_ms, static_cast<int32_t>(delay_range_ms_)));
        capped_this_update_ = true;
      }
      if (older) {
        const int32_t h = static_cast<int32_t>(
            std::min<uint64_t>(reference_stopwatch_->ElapsedMs(), 200));
        delay = std::min(
            delay,
            std::min(
                h + static_cast<int32_t>((seq_span + 1) *
                                         smoothed_packet_len_ms_),
                std::max(cap_ms, h + static_cast<int32_t>(
                                         seq_span * smoothed_packet_len_ms_))));
      }
    }

    int32_t d;
    bool reordered;
    if (older) {
      if (config_.jb_rm_duplicates && config_.rm_duplicates_gain_ms > 0)
        delay += std::min(delay / 5, config_.rm_duplicates_gain_ms);
      d = std::max(delay, 0);
      reordered = true;
    } else {
      AddDelayToHistory(delay, ts, sample_rate_hz);
      const int32_t o = now < first_packet_time_ms_ + 5000
                            ? std::max(delay_history_.back().delay_ms, 0)
                            : RelativeArrivalDelay();
      d = config_.enable_jb_hold_in_dtx ? std::max(std::min(o, cap_ms), -cap_ms)
                                        : o;
      reordered = false;
    }

    int32_t index = static_cast<int32_t>(
        (static_cast<float>(d) + 0.5f * unit_ms_) / unit_ms_);
    int32_t burst;
    if (packet_len_ms_ <= 10) {
      burst = -1;
    } else if (now < first_packet_time_ms_ + 5000) {
      burst = -2;
    } else {
      const float excess = std::max(
          0.0f,
          static_cast<float>(static_cast<int32_t>(
              static_cast<float>(recent_timestamps_.size()) * packet_len_ms_ -
              200)));
      burst = static_cast<int32_t>((excess + 0.5f * packet_len_ms_) /
                                   packet_len_ms_);
    }
    index = std::max(0, std::min(index, MaxIatIndex()));
    AddToHistogram(index, reordered);
    if (burst >= 0)
      AddToHistogram(std::min(burst, MaxIatIndex()), false);
    if (disorder_hist_) {
      reorder_optimizer_->Update(index, ts,
                                 static_cast<uint32_t>(sample_rate_hz),
                                 reordered, is_duplicate, is_dtx);
    }
    ComputeTargetLevel(index, reordered, index);
    if (streaming_mode_)
      SetTargetSmoothed(std::max(target_level_, max_drift_sum_q8_), false);
    ClampTargetLevel();
    if (!reordered) {
      ref_seq_ = seq;
      ref_ts_ = ts;
    }
  }

  RestartStopwatch(&arrival_stopwatch_);
  last_seq_ = seq;
  last_ts_ = ts;
  return 0;
}

void DelayManager::OnConcealment(int32_t consecutive_expands) {
  if (!config_.enable_quick_respond_histogram)
    return;
  const int64_t now = NowMs();
  if (config_.max_plc_fb_consecutive_num <= consecutive_expands ||
      capped_this_update_ || now < first_packet_time_ms_ + 5000) {
    return;
  }
  const int32_t k = target_level_ >> 8;
  const int32_t imax = config_.qr_adaptive_max_packets_current_iat;
  const int32_t imin = config_.qr_adaptive_min_packets_current_iat;
  int32_t n;
  if (k >= imax) {
    n = 2;
  } else if (k <= imin) {
    n = 5;
  } else {
    const double g = -0.7 / (imax - imin);
    n = static_cast<int32_t>((g * k + 0.3 - imax * g) * 0.99 * 5 + 1);
  }
  int32_t m = consecutive_expands > 8 ? 1 : n;
  m = std::min(std::max(m, 0), 5);
  if (consecutive_expands >= 0) {
    const int32_t top = MaxIatIndex();
    const int32_t count = std::min(m, consecutive_expands + 1);
    for (int32_t i = 0; i < count; ++i)
      AddToHistogram(std::min(top, std::max(6, std::min(top, k + i))), false);
  }
  last_concealment_adapt_ms_ = now;
}

int32_t DelayManager::SetPacketAudioLength(float length_ms) {
  if (length_ms <= 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "SetPacketAudioLength"
                                    << ": "
                                    << "length_ms = " << length_ms;
    return -1;
  }
  unit_ms_ = length_ms;
  if (config_.enable_target_level_unit_ms) {
    unit_ms_ = static_cast<float>(config_.target_level_unit_ms);
    if (std::fabs(packet_len_ms_ - length_ms) > 1e-7)
      ClearRecentTimestamps();
  }
  packet_len_ms_ = length_ms;
  if (peak_detector_)
    peak_detector_->SetPacketAudioLength(unit_ms_);
  RestartArrivalTimers();
  comfort_noise_state_ = 1;
  return 0;
}

void DelayManager::Reset() {
  packet_len_ms_ = 0;
  streaming_mode_ = false;
  if (peak_detector_)
    peak_detector_->Reset();
  ClearDelayHistory();
  ClearRecentTimestamps();
  ResetHistogram();
  forget_factor_ = 0;
  RestartArrivalTimers();
  RestartStopwatch(&max_drift_stopwatch_);
  drift_sum_q8_ = 0;
  max_drift_sum_q8_ = 0;
  comfort_noise_state_ = 1;
  base_level_q14_ = 0;
  last_concealment_adapt_ms_ = 0;
  first_packet_received_ = false;
}

double DelayManager::ClockDriftPpm() const {
  double sum = 0;
  for (size_t i = 0; i < histogram_.size(); ++i)
    sum += static_cast<double>(i) * histogram_[i];
  return (sum / static_cast<double>(1 << 30) - 1) * 1000000;
}

bool DelayManager::PeakActive() const {
  return peak_detector_ && peak_detector_->PeakActive();
}

void DelayManager::RestartArrivalTimers() {
  RestartStopwatch(&arrival_stopwatch_);
  RestartStopwatch(&reference_stopwatch_);
}

void DelayManager::BufferLimits(int32_t* lower,
                                int32_t* higher,
                                int32_t* far,
                                int32_t buffer_level) const {
  if (!lower || !higher || !far) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "BufferLimits"
                                    << ": "
                                    << "NULL pointers supplied as input";
    return;
  }
  const int32_t r = std::max(std::min(buffer_level, 16), 12);
  const int32_t window =
      packet_len_ms_ > 0 ? static_cast<int32_t>(5120 / packet_len_ms_) : 32767;
  *lower = target_level_ * r / 16;
  *higher = std::max(target_level_ * (r + 4) / 16, *lower + window);
  *far = std::max(target_level_ * (r + 4) / 16 + 50 * window, 4 * *higher);
  if (config_.enable_target_level_unit_ms) {
    *lower = static_cast<int32_t>((*lower >> 8) * unit_ms_);
    *higher = static_cast<int32_t>((*higher >> 8) * unit_ms_);
    *far = static_cast<int32_t>((*far >> 8) * unit_ms_);
  }
}

void DelayManager::BufferLimitsForAdaptScale(int32_t* low,
                                             int32_t* lower,
                                             int32_t* higher,
                                             int32_t* far,
                                             int32_t buffer_level,
                                             int32_t buffer_level_range,
                                             int32_t packets_in_buffer) const {
  if (!low || !lower || !higher || !far) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "BufferLimitsForAdaptScale"
                                    << ": "
                                    << "NULL pointers supplied as input";
    return;
  }
  const int32_t e = std::max(buffer_level_range, 4);
  const int32_t r = std::max(std::min(buffer_level, 16), 12);
  const int32_t window =
      unit_ms_ > 0 ? static_cast<int32_t>(5120 / unit_ms_) : 32767;
  int32_t lo = target_level_ * r / 16;
  int32_t lw = target_level_ * r / 24;
  int32_t hi;
  if (buffer_level_range >= 5 &&
      packets_in_buffer > 0.6 * static_cast<double>(max_packets_in_buffer_)) {
    hi = std::max(target_level_ * (r + 4) / 16, lo + 2 * window);
  } else {
    hi = std::max(target_level_ * (r + e) / 16, lo + 2 * window);
  }
  const int32_t f = target_level_ * (r + e) / 16 + 50 * window;
  const int32_t fa = std::min(std::max(f, 4 * hi), f + 25 * window);
  *low = static_cast<int32_t>((lw >> 8) * unit_ms_);
  *lower = static_cast<int32_t>((lo >> 8) * unit_ms_);
  *higher = static_cast<int32_t>((hi >> 8) * unit_ms_);
  *far = static_cast<int32_t>((fa >> 8) * unit_ms_);
}

int32_t DelayManager::TargetLevel() const {
  if (!config_.enable_target_level_unit_ms)
    return target_level_;
  return static_cast<int32_t>(static_cast<float>(target_level_ >> 8) *
                              unit_ms_);
}

int32_t DelayManager::MarkComfortNoise(bool was_cng_or_tone) {
  if (was_cng_or_tone) {
    comfort_noise_state_ = 1;
    return 1;
  }
  if (comfort_noise_state_ != 0)
    comfort_noise_state_ = -1;
  return -1;
}

bool DelayManager::SetMinimumDelay(int32_t ms) {
  if (maximum_delay_ms_ > 0 && maximum_delay_ms_ < ms)
    return false;
  if (packet_len_ms_ > 0 &&
      static_cast<int32_t>(packet_len_ms_ * 3 *
                           static_cast<float>(max_packets_in_buffer_) * 0.25) <
          ms) {
    return false;
  }
  minimum_delay_ms_ = std::max(ms, base_minimum_delay_ms_);
  return true;
}

bool DelayManager::SetBaseMinimumDelay(int32_t ms) {
  if (ms == 0 || ms == base_minimum_delay_ms_)
    return true;
  if (maximum_delay_ms_ > 0 && maximum_delay_ms_ < ms)
    return false;
  if (unit_ms_ > 0 &&
      static_cast<int32_t>(unit_ms_ * 3 *
                           static_cast<float>(max_packets_in_buffer_) * 0.25) <
          ms) {
    return false;
  }
  base_minimum_delay_ms_ = ms;
  SetMinimumDelay(ms);
  return true;
}

bool DelayManager::SetMaximumDelay(int32_t ms) {
  if (ms == 0) {
    maximum_delay_ms_ = 0;
    return true;
  }
  if (minimum_delay_ms_ > ms || unit_ms_ > static_cast<float>(ms))
    return false;
  maximum_delay_ms_ = ms;
  return true;
}

int32_t DelayManager::BaseTargetLevel() const {
  return ToReported(base_target_level_);
}

int32_t DelayManager::BaseLevelMs() const {
  return static_cast<int32_t>(static_cast<float>(base_level_q14_) * unit_ms_) >>
         14;
}

int32_t DelayManager::ReorderTargetLevel() const {
  return ToReported(reorder_target_);
}

void DelayManager::Reconfigure(const AudioJitterBufferConfig& config) {
  config_ = config;
  SetDisorderHistogram(config.jb_disorder_hist);
  SetRemoveDuplicates(config.jb_rm_duplicates);
  SetMinDeclinedInterval(config.min_declined_interval_ms);
  SetMaximumDelay(static_cast<int32_t>(config.max_delay_ms));
  reorder_optimizer_->SetAging(config.jb_adapt_aging);
}

void DelayManager::SetLongTermMute(bool muted, bool force) {
  const bool previous = long_term_mute_;
  long_term_mute_ = muted;
  if (previous == muted && !force)
    return;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "LongTermMute state changed, state:" << (muted ? 1 : 0);
  if (!config_.delay_opt_when_no_mute)
    return;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "delay optimization when there is no long term mute.";
  if (muted) {
    reorder_optimizer_->SetAging(config_.jb_adapt_aging);
    reorder_optimizer_->SetAdaptivePercentile(config_.adapt_reordered_hist_pct);
    reorder_optimizer_->SetOutlierSpan(config_.outlier_index_threshold);
    reorder_optimizer_->SetRecoveryThreshold(config_.level_shift_threshold);
    if (peak_detector_) {
      peak_detector_->SetOutlierThreshold(config_.outlier_index_threshold);
      peak_detector_->SetIgnoreReordered(config_.jb_peak_ignore_reordered);
    }
    SetMinDeclinedInterval(config_.min_declined_interval_ms);
  } else {
    reorder_optimizer_->SetAging(true);
    reorder_optimizer_->SetAdaptivePercentile(true);
    reorder_optimizer_->SetOutlierSpan(20);
    reorder_optimizer_->SetRecoveryThreshold(8);
    if (peak_detector_) {
      peak_detector_->SetOutlierThreshold(20);
      peak_detector_->SetIgnoreReordered(true);
    }
    SetMinDeclinedInterval(500);
  }
}

void DelayManager::RecordDelaySample(double value) {
  if (!config_.enable_jb_hold_in_dtx)
    return;
  const int64_t now = NowMs();
  bool appended = false;
  if (delay_samples_.empty() || now - delay_samples_.back().time_ms > 6000 ||
      delay_samples_.back().value != value) {
    delay_samples_.push_back({now, value});
    appended = true;
  }
  if (delay_samples_.size() > 3 ||
      (!delay_samples_.empty() &&
       now - delay_samples_.front().time_ms > 15000)) {
    delay_samples_.pop_front();
  }
  if (appended && !delay_samples_.empty()) {
    double lo = 10000;
    double hi = 0;
    for (const DelaySample& s : delay_samples_) {
      lo = std::min(lo, s.value);
      hi = std::max(hi, s.value);
    }
    const double range = hi - lo;
    delay_range_ms_ +=
        (range - delay_range_ms_) * (range > delay_range_ms_ ? 0.7 : 0.1);
  }
}

int32_t DelayManager::DeclineCeilingMs() const {
  return static_cast<int32_t>(config_.peak_max_peak_height_ms_level2) +
         base_minimum_delay_ms_;
}

}  // namespace nbr
