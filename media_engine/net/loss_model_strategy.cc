#include "media_engine/net/loss_model_strategy.h"

#include <algorithm>
#include <cmath>

namespace nbr {

namespace {

constexpr int32_t kLossModelMaxRate = 765;

NbrClock* LossModelDefaultClock() {
  static NbrSteadyClock clock;
  return &clock;
}

float LossModelClamp01(float value) {
  return std::min(1.0f, std::max(0.0f, value));
}

}  // namespace

double LossModelChoose(int n, int k) {
  if (k < 0 || k > n)
    return 0;
  const int low = std::min(k, n - k);
  if (low == 0)
    return 1;
  if (n < 170 && low < 170) {
    return std::tgamma(n + 1.0) /
           (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0));
  }
  double result = 1;
  for (int i = 1; i <= low; ++i)
    result = result * (n - low + i) / i;
  return result;
}

float LossModelCache::Binomial(int n, int k) const {
  if (k < 0 || n < 0 || k > n)
    return 0.0f;
  const double q = q_;
  return static_cast<float>(LossModelChoose(n, k) * std::pow(1.0 - q, k) *
                            std::pow(q, n - k));
}

float LossModelCache::Arrived(int n, int k, int rounds) {
  if (rounds <= 0)
    return Binomial(n, k);
  const auto key = std::make_tuple(n, k, rounds);
  auto it = probabilities_.find(key);
  if (it != probabilities_.end())
    return it->second;
  double sum = 0;
  for (int i = 0; i <= k; ++i)
    sum +=
        static_cast<double>(Arrived(n, i, rounds - 1)) * Binomial(n - i, k - i);
  const float value = static_cast<float>(sum);
  probabilities_.emplace(key, value);
  return value;
}

float LossModelCache::AtLeast(int i, int m) const {
  if (m > i)
    return 0.0f;
  double sum = 0;
  for (int k = std::max(m, 0); k <= i; ++k)
    sum += Binomial(i, k);
  return static_cast<float>(sum);
}

LossModelResilienceStrategy::LossModelResilienceStrategy(
    std::shared_ptr<NBRSessionObserver> observer,
    NbrClock* clock)
    : ResilienceStrategy(std::move(observer), 2.0f),
      clock_(clock ? clock : LossModelDefaultClock()),
      fec_count_table_(kGroupValues * kLossPercents * kRounds, -1) {}

int8_t& LossModelResilienceStrategy::TableEntry(int p, int r, int t) {
  return fec_count_table_[(static_cast<size_t>(p) * kLossPercents + r) *
                              kRounds +
                          t];
}

int32_t LossModelResilienceStrategy::FecCount(int m,
                                              int p,
                                              int r,
                                              int t,
                                              float q) {
  const bool in_table = p >= 0 && p < kGroupValues && r >= 0 &&
                        r < kLossPercents && t >= 0 && t < kRounds;
  if (in_table) {
    int8_t& entry = TableEntry(p, r, t);
    if (entry != -1) {
      const int32_t count = entry < 0 ? p : entry;
      entry = static_cast<int8_t>(count);
      return count;
    }
  }
  LossModelCache cache(q);
  const float target = config_.target_recovery;
  int32_t count = p;
  for (int i = 0; i <= p; ++i) {
    double s = 0;
    for (int j = 0; j <= m; ++j)
      s +=
          static_cast<double>(cache.Arrived(m, j, t)) * cache.AtLeast(i, m - j);
    if (s >= target) {
      count = i;
      break;
    }
  }
  if (in_table)
    TableEntry(p, r, t) = static_cast<int8_t>(count);
  return count;
}

void LossModelResilienceStrategy::Update(const NetworkStateSample& sample,
                                         uint32_t bitrate_bps,
                                         int64_t now_ms) {
  const SessionState state = ObserverState();
  retransmission_overhead_ = RetransmissionOverhead(now_ms).second;

  const float fall = LossModelClamp01(config_.loss_fall_factor);
  const float rise = LossModelClamp01(config_.loss_rise_factor);
  const float x = sample.loss_fraction > 0 ? sample.loss_fraction
                                           : sample.fallback_loss_fraction;
  if (model_smoothed_loss_ < 0) {
    model_smoothed_loss_ = std::min(0.7f, x);
  } else if (x > model_smoothed_loss_) {
    model_smoothed_loss_ = x * rise + model_smoothed_loss_ * (1.0f - rise);
  } else {
    model_smoothed_loss_ = x * fall + model_smoothed_loss_ * (1.0f - fall);
  }

  const uint32_t y =
      sample.rtt_ms != 0 ? sample.rtt_ms : sample.fallback_rtt_ms;
  if (smoothed_rtt_ms_ < 0) {
    smoothed_rtt_ms_ = static_cast<int32_t>(std::min<uint32_t>(y, 1000));
  } else {
    smoothed_rtt_ms_ = static_cast<int32_t>(
        static_cast<double>(y) * fall +
        static_cast<double>(smoothed_rtt_ms_) * (1.0 - fall));
  }

  const int64_t v = std::max<int32_t>(state.value_b, 0);
  if (smoothed_frame_value_ == 0) {
    smoothed_frame_value_ =
        static_cast<uint32_t>(std::min<int64_t>(v, config_.delay_budget_ms));
  } else {
    smoothed_frame_value_ = static_cast<uint32_t>(
        double(v) * fall +
        static_cast<double>(smoothed_frame_value_) * (1.0 - fall));
  }

  const int64_t interval = std::max<int64_t>(int64_t{smoothed_rtt_ms_} + 30,
                                             int64_t{smoothed_frame_value_});
  const double rounds =
      std::floor(static_cast<double>(config_.delay_budget_ms) /
                     static_cast<double>(interval) +
                 0.2);
  const int32_t t = static_cast<int32_t>(
      std::min(static_cast<double>(config_.max_retransmission_rounds), rounds));

  const int32_t k = state.value_a;
  const int32_t media_type = observer_ ? observer_->media_type() : 0;
  int64_t m = 8;
  if (k != 0 && (media_type == 2 || media_type == 4)) {
    m = std::min<int64_t>({int64_t{k} * key_params_.packed_min_fec_counts, 8,
                           int64_t{config_.max_group_packets}});
    m = std::max<int64_t>(m, 0);
  }
  const int32_t p = static_cast<int32_t>(config_.max_protection_factor * m);

  const float q = std::min(1.0f, model_smoothed_loss_ + config_.loss_margin);
  const int32_t r =
      std::max(0, std::min(static_cast<int32_t>(100.0f * q), 100));

  const int32_t count = FecCount(static_cast<int>(m), p, r, t, q);
  last_rounds_ = t;
  last_group_size_ = static_cast<int32_t>(m);
  last_fec_count_ = count;

  int64_t rate = m == 0 ? 0 : int64_t{count} * 255 / m;
  const int64_t threshold_bps =
      int64_t{config_.protection_bitrate_threshold_kbps} * 1000;
  if (threshold_bps > bitrate_bps) {
    const int64_t half = threshold_bps / 2;
    if (bitrate_bps > half) {
      rate = static_cast<int64_t>(double(rate) * double(bitrate_bps - half) /
                                  double(threshold_bps - half));
    } else {
      rate = 0;
    }
  }
  const int32_t delta =
      static_cast<int32_t>(std::min<int64_t>(rate, kLossModelMaxRate));
  const int32_t key = static_cast<int32_t>(std::min<int64_t>(
      static_cast<int64_t>(double(rate) * 1.2), kLossModelMaxRate));
  int32_t delta_fifth = 2;
  int32_t key_fifth = 3;
  if (model_smoothed_loss_ > 0.4f) {
    delta_fifth = 4;
    key_fifth = 6;
  } else if (model_smoothed_loss_ > 0.2f) {
    delta_fifth = 3;
    key_fifth = 4;
  }
  delta_params_ = FecProtectionParams{delta, 0, 0, 0, delta_fifth, key};
  key_params_ = FecProtectionParams{delta, 0, 0, 0, key_fifth, key};
  if (config_.loss_model_max_ratio)
    max_protection_ratio_ = *config_.loss_model_max_ratio;
  const float ratio =
      static_cast<float>(delta) / 255.0f + retransmission_overhead_;
  redundancy_ratio_ = ratio;
  redundancy_ratio_alt_ = ratio;
}

uint32_t LossModelResilienceStrategy::MinMediaBitrate() {
  return ObserverState().min_target_bps;
}

uint32_t LossModelResilienceStrategy::RateBound() {
  const int64_t now_ms = clock_->NowNs() / 1000000;
  const SessionRates rates = ObserverRates(now_ms);
  const double a = 1.03 * rates.retransmission_bps + rates.media_bps;
  const double b = (static_cast<double>(retransmission_overhead_) + 1.03) *
                   ObserverState().min_target_bps;
  const double bound = std::max(a, b);
  if (!(bound > 0))
    return 0;
  return bound >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(bound);
}

uint32_t LossModelResilienceStrategy::MaxTotalBitrate() {
  return std::min(ResilienceStrategy::MaxTotalBitrate(), RateBound());
}

uint32_t LossModelResilienceStrategy::MaxTotalFromState() {
  return std::max(ResilienceStrategy::MaxTotalFromState(), RateBound());
}

}  // namespace nbr
