#include "media_engine/congestion_control/active_prober.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nbr {

namespace {

std::atomic<int64_t> g_min_estimator_bandwidth{160000};

int64_t ProberMs(int64_t us) {
  if (CcIsInfinite(us))
    return us;
  return (us + 500) / 1000;
}

double ProberClamp(double value, double low, double high) {
  return std::min(std::max(value, low), high);
}

}  // namespace

int64_t MinEstimatorBandwidth() {
  return g_min_estimator_bandwidth.load(std::memory_order_relaxed);
}

void SetMinEstimatorBandwidth(int64_t bps) {
  g_min_estimator_bandwidth.store(bps, std::memory_order_relaxed);
}

void MaxRateFilter::Reset(int64_t rate, int64_t period) {
  best_ = second_ = third_ = Sample{rate, period};
  extension_ = 0;
}

void MaxRateFilter::Update(int64_t s, int64_t t) {
  const int64_t w = int64_t{window_} + extension_;
  if (extension_ != 0 && best_.rate < s &&
      best_.rate > MinEstimatorBandwidth()) {
    const int64_t step =
        std::max<int64_t>(CcScale(best_.rate, 0.2, true), 100000);
    s = std::min(s, CcAdd(best_.rate, step));
  }
  const Sample sample{s, t};
  if (best_.rate == zero_value_ || s >= best_.rate || t - third_.period > w) {
    extension_ = 0;
    best_ = second_ = third_ = sample;
    return;
  }
  if (s >= second_.rate)
    second_ = third_ = sample;
  else if (s >= third_.rate)
    third_ = sample;
  if (t - best_.period > w) {
    best_ = second_;
    second_ = third_;
    third_ = sample;
    if (t - best_.period > w) {
      best_ = second_;
      second_ = third_;
    }
    return;
  }
  if (second_.rate == best_.rate && t - second_.period > w / 4) {
    second_ = third_ = sample;
    return;
  }
  if (third_.rate == second_.rate && t - third_.period > w / 2)
    third_ = sample;
}

ActiveProber::ActiveProber(const CongestionControlConfig& config,
                           NbrClock* clock)
    : clock_(clock) {
  ReadOptions(config);
}

ActiveProber::~ActiveProber() = default;

void ActiveProber::ReadOptions(const CongestionControlConfig& config) {
  cycle_length_ = config.gain_normal_length.value_or(6);
  gain_amplitude_ = config.pacing_gain_offset.value_or(0.25f);
  period_ms_ = config.base_cycle_time_ms.value_or(90);
  period_us_ = int64_t{period_ms_} * 1000;
  min_lifetime_us_ =
      int64_t{config.min_rtt_expire_time_ms.value_or(3000)} * 1000;
  use_plos_ = config.enable_loss_gain.value_or(false);
  lower_rate_bound_ = config.low_sendrate_filter_ratio.value_or(0.9f);
  upper_rate_bound_ = config.high_sendrate_filter_ratio.value_or(1.3f);
  congestion_ratio_ = config.send_receive_sharp_down_ratio.value_or(1.4f);
  congested_share_ = config.sharp_down_count_ratio.value_or(0.5f);
  feedbacks_to_backoff_ = config.num_to_enter_sharp_down.value_or(2);
  congestion_backoff_periods_ = config.sharp_down_probertt_length.value_or(15);
  enhanced_ = config.enable_new_active_probe.value_or(false);
  backoff_style_ = config.sharp_down_probertt_mode.value_or(3);
  history_span_ms_ = config.rtt_history_thresh_ms.value_or(15000);
  jitter_margin_ = config.disorder_jitter_weight.value_or(1.0f);
  trend_option_ = config.enable_check_max_limit.value_or(false);
  plos_threshold_ = config.ploss_for_loss_gain_thresh.value_or(15);
  trend_mode_ = config.check_max_decline_factor.value_or(0.0f);
  if (config.sendside_bwe_min && *config.sendside_bwe_min >= 7000)
    SetMinEstimatorBandwidth(*config.sendside_bwe_min);
  if (enhanced_)
    kept_config_ = config;
}

void ActiveProber::reconfigure(const CongestionControlConfig& config) {
  ReadOptions(config);
}

int64_t ActiveProber::NowMs() const {
  return clock_ ? clock_->NowNs() / 1000000 : 0;
}

void ActiveProber::CountPeriod(CcTime now) {
  now_ = now;
  if ((now == kCcPlusInfinity || period_start_ == kCcMinusInfinity ||
       CcSub(now, period_start_) >= period_us_) &&
      phase_ != kBackOff) {
    ++period_count_;
    period_start_ = now;
  }
}

void ActiveProber::on_packet_sent(CcTime send_time,
                                  int32_t allocated_rate,
                                  int64_t sequence_number,
                                  int64_t size) {
  if (enhanced_ && size >= 1 && size <= 1999 && sequence_number >= 0)
    RecordSentPacket(send_time, sequence_number, size);
  if (allocated_rate != 0)
    allocated_rate_ = allocated_rate;
  CountPeriod(send_time);
  advance_phase();
  update_pacing_rate();
}

void ActiveProber::on_feedback(const FeedbackReport& report) {
  if (report.packet_results.empty())
    return;
  CountPeriod(report.feedback_time);
  if (enhanced_)
    EnhancedSampling(report);
  else
    BasicSampling(report);
  advance_phase();
  update_pacing_rate();
}

void ActiveProber::set_remote_loss(uint8_t a, uint8_t b, uint8_t c) {
  plos_a_ = a;
  plos_b_ = b;
  plos_c_ = c;
  if (enhanced_)
    EnhancedRemoteLoss();
}

void ActiveProber::take_probe_result(int64_t rate) {
  filter_.Update(rate, period_count_);
}

void ActiveProber::reset_max_filter(int64_t rate) {
  filter_.Reset(rate, period_count_);
  last_filter_reset_ms_ = NowMs();
}

int64_t ActiveProber::bandwidth_estimate() {
  const int64_t floor = MinEstimatorBandwidth();
  if (!enhanced_)
    return std::max(filter_.best(), floor);
  const int64_t cb = CcFromDouble(capacity_kbps_ * 1000.0);
  const double ratio = send_ratio();
  const int64_t rb =
      CcRoundFromDouble(static_cast<double>(filter_.best()) * ratio);
  return std::min(std::max(cb, floor), std::max(rb, floor));
}

double ActiveProber::pacing_gain() {
  if (!enhanced_) {
    switch (phase_) {
      case kProbeUp:
        return 1.0 + gain_amplitude_;
      case kDrain:
      case kBackOff:
        return 1.0 - gain_amplitude_;
      default:
        return 1.0;
    }
  }
  const int64_t h = (bandwidth_estimate() + 500) / 1000;
  const double ratio = send_ratio();
  double m = 0;
  if (h <= 50)
    m = 20;
  else if (h > 400)
    m = 70;
  else
    m = static_cast<double>((h - 50) / 7 + 20);
  const int64_t pc = period_count_;
  if ((ratio < 0.7 && pc % 6 > 2) ||
      (ratio < 0.6 && delay_estimate_ > 1500 && pc % 9 > 2) ||
      (ratio < 0.55 && delay_estimate_ > 1500))
    return 1.0;
  const double hd = static_cast<double>(std::max<int64_t>(h, 1));
  const double q = std::max(1 - 3 * congestion_level_, 0.4);
  const double r = m * q / hd;
  const double g = gain_amplitude_;
  double x = std::min(std::max(g, r), 150 * q / hd);
  const double p = kept_config_.base_cycle_time_ms.value_or(90);
  if (congestion_level_ > 0.05) {
    if (pc % 3 == 2)
      x = std::min({0.3 * p, 0.7 * g, x});
    else if (pc % 3 == 1)
      x = std::min({0.2 * p, 0.5 * g, x});
  }
  if (ratio < 0.985)
    x = std::min(x, r);
  switch (phase_) {
    case kProbeUp:
      return 1 + x;
    case kDrain:
    case kBackOff: {
      const double y = std::max(0.8, 1 - x);
      if (h > 0 && static_cast<double>(h) * y < 50)
        return std::min(1.0, 50.0 / static_cast<double>(h));
      return y;
    }
    default:
      return 1.0;
  }
}

int64_t ActiveProber::window_octets() {
  const int64_t rtt = rtt_min_us_ > 100000 ? rtt_min_us_ : 100000;
  return 2 * CcOctetsAtRate(bandwidth_estimate(), rtt);
}

double ActiveProber::send_ratio() {
  if (std::isnan(send_ratio_))
    send_ratio_ = 0.995;
  send_ratio_ = ProberClamp(send_ratio_, 0.01, 1.001);
  return send_ratio_;
}

void ActiveProber::take_counters(CcStatistics* statistics) {
  statistics->valid_samples = valid_samples_;
  statistics->computed_samples = computed_samples_;
  statistics->send_kbps_sum = send_kbps_sum_;
  statistics->receive_kbps_sum = receive_kbps_sum_;
  statistics->congestion_backoffs = congestion_backoffs_;
  statistics->feedbacks_without_valid_sample = feedbacks_without_valid_;
  valid_samples_ = 0;
  computed_samples_ = 0;
  send_kbps_sum_ = 0;
  receive_kbps_sum_ = 0;
  feedbacks_without_valid_ = 0;
}

void ActiveProber::EnterBackOff(int32_t periods) {
  backoff_periods_ = periods;
  phase_ = kBackOff;
  phase_start_ = now_;
  cycle_index_ = -1;
}

bool ActiveProber::advance_phase() {
  const CcDuration elapsed = CcSub(now_, phase_start_);
  switch (phase_) {
    case kProbeUp:
      if (elapsed >= period_us_) {
        phase_ = kDrain;
        phase_start_ = now_;
        cycle_index_ = -1;
        return true;
      }
      break;
    case kDrain:
      if (elapsed >= period_us_) {
        phase_ = kCruise;
        phase_start_ = now_;
        cycle_index_ = 0;
        groups_.erase(0);
        return true;
      }
      break;
    case kCruise:
      if (elapsed >= CcScale(period_us_, cycle_length_)) {
        phase_ = kProbeUp;
        phase_start_ = now_;
        cycle_index_ = 32;
        groups_.erase(32);
        return true;
      }
      if (!enhanced_ &&
          elapsed >= CcScale(period_us_, 2.0 * cycle_index_ + 2)) {
        cycle_index_ += 1;
        groups_.erase(cycle_index_);
        return true;
      }
      break;
    case kBackOff: {
      int64_t length = CcScale(period_us_, backoff_periods_);
      if (enhanced_)
        length = std::min<int64_t>(length, 1500000);
      if (elapsed >= length) {
        phase_ = kCruise;
        phase_start_ = now_;
        cycle_index_ = 0;
        rtt_min_us_ = 0;
        groups_.erase(0);
      }
      break;
    }
  }
  return false;
}

void ActiveProber::update_pacing_rate() {
  if (filter_.best() == 0)
    return;
  pacing_rate_ = CcRoundFromDouble(pacing_gain() *
                                   static_cast<double>(bandwidth_estimate()));
}

bool ActiveProber::BasicRateSample(const CycleGroup& group,
                                   bool plos_flag,
                                   float loss_factor,
                                   bool* valid) {
  *valid = false;
  const int64_t send_span = group.last_send_ms - group.first_send_ms;
  const int64_t arrival_span = group.last_arrival_ms - group.first_arrival_ms;
  if (send_span <= 5 || period_ms_ * 0.1 >= static_cast<double>(arrival_span))
    return false;
  const float send_rate =
      static_cast<float>(group.total_bits - group.last_sent_bits) /
      static_cast<float>(send_span) * 1000.0f;
  const float receive_rate =
      static_cast<float>(group.total_bits - group.first_arrived_bits) /
      static_cast<float>(arrival_span) * 1000.0f;
  ++computed_samples_;
  const float allocated = static_cast<float>(allocated_rate_);
  const float scaled = send_rate * loss_factor;
  if (scaled < lower_rate_bound_ * allocated ||
      scaled > upper_rate_bound_ * allocated)
    return false;
  *valid = true;
  ++valid_samples_;
  send_kbps_sum_ += static_cast<int32_t>(send_rate / 1000.0f);
  receive_kbps_sum_ += static_cast<int32_t>(receive_rate / 1000.0f);
  float rate = std::min(receive_rate, send_rate);
  if (plos_flag)
    rate *= loss_factor;
  rate = std::min(rate, 1.3f * allocated);
  last_accepted_rate_ = rate;
  filter_.Update(CcFromDouble(rate), period_count_);
  return allocated / (receive_rate * loss_factor) > congestion_ratio_;
}

void ActiveProber::BasicSampling(const FeedbackReport& report) {
  bool plos_flag = false;
  if (use_plos_ && plos_a_ != 0 && plos_b_ != 0)
    plos_flag = plos_c_ < 6 || 10 * plos_c_ < plos_b_;
  const float loss_factor = std::max(
      1.0f, 1.0f / (1.0f - (static_cast<float>(plos_b_) - plos_c_) / 100.0f));
  int32_t valid_count = 0;
  int32_t congested_count = 0;
  for (const PacketDeliveryResult& result : report.packet_results) {
    if (CcIsInfinite(result.receive_time))
      continue;
    const int64_t send_ms = ProberMs(result.sent_packet.send_time);
    const int64_t arrival_ms = ProberMs(result.receive_time);
    const int32_t index = result.sent_packet.pacing_info.pacer_value_a;
    if (index == -1)
      continue;
    for (auto it = groups_.begin(); it != groups_.end();) {
      if (it->second.last_arrival_ms < arrival_ms - 1000)
        it = groups_.erase(it);
      else
        ++it;
    }
    CycleGroup& group = groups_[index];
    const int32_t bits = static_cast<int32_t>(result.sent_packet.size * 8);
    const int32_t count_before = group.count;
    group.first_send_ms = std::min(group.first_send_ms, send_ms);
    if (send_ms > group.last_send_ms) {
      group.last_send_ms = send_ms;
      group.last_sent_bits = bits;
    }
    if (arrival_ms < group.first_arrival_ms) {
      group.first_arrival_ms = arrival_ms;
      group.first_arrived_bits = bits;
    }
    group.last_arrival_ms = std::max(group.last_arrival_ms, arrival_ms);
    group.total_bits += bits;
    group.count += 1;
    if (count_before < 3)
      continue;
    const int64_t rtt_sample =
        CcMsToUs(CcSub(ProberMs(report.feedback_time), send_ms));
    if (rtt_min_us_ == 0 || rtt_sample < rtt_min_us_) {
      rtt_min_us_ = rtt_sample;
      min_time_ = now_;
    }
    if (CcSub(now_, min_time_) > min_lifetime_us_ && phase_ != kBackOff) {
      EnterBackOff(2);
      min_time_ = now_;
    }
    bool valid = false;
    if (BasicRateSample(group, plos_flag, loss_factor, &valid))
      ++congested_count;
    if (valid)
      ++valid_count;
  }
  if (valid_count >= 3) {
    if (static_cast<float>(congested_count) / valid_count >= congested_share_)
      ++congested_feedbacks_;
    else
      congested_feedbacks_ = 0;
  } else if (valid_count == 0 && phase_ != kBackOff) {
    ++feedbacks_without_valid_;
  }
  if (congested_feedbacks_ == feedbacks_to_backoff_) {
    ++congestion_backoffs_;
    EnterBackOff(congestion_backoff_periods_);
    congested_feedbacks_ = 0;
    filter_.Reset(CcFromDouble(last_accepted_rate_), period_count_);
  }
}

// ---- Enhanced measurement ----

void ActiveProber::RecordSentPacket(CcTime send_time,
                                    int64_t sequence_number,
                                    int64_t size) {
  const int64_t t = ProberMs(send_time);
  const PacketKey key{t, sequence_number};
  if (!sent_packets_.count(key)) {
    SentEntry entry;
    entry.send_ms = t;
    entry.sequence_number = sequence_number;
    entry.size = size;
    sent_packets_.emplace(key, entry);
  }
  const double keep_ms = 5 * delay_estimate_ + 12000;
  while (!sent_packets_.empty()) {
    const SentEntry& oldest = sent_packets_.begin()->second;
    if (static_cast<double>(t - oldest.send_ms) > keep_ms) {
      if (sent_packets_.size() >= 2000 || t - oldest.send_ms <= 60000)
        sent_packets_.erase(sent_packets_.begin());
      else
        break;
    } else if (sent_packets_.size() > 10000) {
      sent_packets_.erase(sent_packets_.begin());
    } else {
      break;
    }
  }
}

void ActiveProber::add_delay_variation(int32_t variation, int64_t arrival_ms) {
  variation_window_.emplace_back(variation, arrival_ms);
  while (variation_window_.size() > 250 ||
         (!variation_window_.empty() &&
          arrival_ms - variation_window_.front().second >
              static_cast<int64_t>(variation_window_span_ms_)))
    variation_window_.pop_front();
}

int32_t ActiveProber::recent_send_rate() const {
  if (sent_packets_.empty())
    return 0;
  const int64_t w = period_ms_ <= 150 ? 250 : period_ms_ + 100;
  auto it = sent_packets_.end();
  --it;
  const int64_t newest = it->second.send_ms;
  int64_t start = newest - w;
  int64_t octets = 0;
  bool first = true;
  while (true) {
    if (!first && it->second.send_ms <= newest - w) {
      start = it->second.send_ms;
      break;
    }
    octets += it->second.size;
    first = false;
    if (it == sent_packets_.begin())
      break;
    --it;
  }
  const int64_t span = std::max<int64_t>(200, newest - start);
  return CcSaturateInt32((8 * octets / span) * 1000);
}

void ActiveProber::EnhancedSampling(const FeedbackReport& report) {
  const int64_t now_ms = NowMs();
  // 1. Loss factor.
  const float b = std::max(
      1.0f, static_cast<float>(1.0 / (1.0 - (plos_b_ - smoothed_c_) / 100.0)));
  loss_factor_ += (b > loss_factor_ ? 0.03 : 0.05) * (b - loss_factor_);
  loss_factor_ = ProberClamp(loss_factor_, 1.0, 4.0);
  // 2. PLOS factor and flag.
  double plos_factor = b;
  bool plos_flag = false;
  if (use_plos_ && plos_a_ != 0 && plos_b_ != 0 &&
      (plos_b_ > 5 * smoothed_c_ || smoothed_c_ <= plos_threshold_)) {
    plos_flag = true;
    const double c = loss_factor_;
    if (smoothed_c_ > 0) {
      const double e1 = c - (c - 1) * smoothed_c_ / plos_threshold_;
      const double e2 = c - (c - 1) * (12 - plos_b_ / smoothed_c_) / 7;
      const float f = static_cast<float>(std::max({e1, e2, 1.0}));
      plos_factor = c > f ? f : c;
    } else {
      plos_factor = c;
    }
  }
  // 3. Stride.
  int64_t stride = std::max<int64_t>(
      1, static_cast<int64_t>(report.packet_results.size()) / 7);
  if (jitter_ > 100)
    stride *= 2;
  // 4.
  recent_send_rate_ = recent_send_rate();
  // 5.
  int64_t received_index = 0;
  int32_t valid_count = 0;
  int32_t congested_count = 0;
  int64_t largest_accepted = 0;
  double rtt_sum_ms = 0;
  double arrival_sum = 0;
  int64_t largest_arrival = 0;
  int64_t counted = 0;
  for (const PacketDeliveryResult& result : report.packet_results) {
    const int64_t s = ProberMs(result.sent_packet.send_time);
    const int64_t seq = result.sent_packet.sequence_number;
    const int32_t tag = result.sent_packet.pacing_info.pacer_value_a;
    if (CcIsInfinite(result.receive_time)) {
      auto sent = sent_packets_.find({s, seq});
      if (sent != sent_packets_.end()) {
        sent->second.arrival = -1;
        sent->second.pacer_value_a = tag;
      }
      continue;
    }
    const int64_t r = ProberMs(result.receive_time);
    if (received_packets_.count({r, seq}))
      continue;
    const int64_t d = (r - previous_arrival_ms_) - (s - previous_send_ms_);
    if (previous_send_ms_ > 0 && previous_arrival_ms_ > 0) {
      variation_sum_ = std::max(0.0, variation_sum_ + static_cast<double>(d));
      add_delay_variation(static_cast<int32_t>(d), r);
    }
    const bool sampled = received_index % stride == 0;
    if (sampled) {
      double m = 0;
      for (const auto& entry : variation_window_)
        m += entry.first;
      m = std::max(m, 0.0);
      queue_measure_ +=
          (m > queue_measure_ ? 0.03 : 0.002) * (m - queue_measure_);
      queue_measure_ = ProberClamp(queue_measure_, 10, 2000);
    }
    if (previous_send_ms_ != 0 || previous_arrival_ms_ != 0) {
      const bool out_of_order =
          (s > previous_send_ms_ && r < previous_arrival_ms_) ||
          (s < previous_send_ms_ && r > previous_arrival_ms_);
      if (out_of_order) {
        const double magnitude = std::fabs(static_cast<double>(d));
        jitter_ += (magnitude > jitter_ ? 0.05 : 0.01) * (magnitude - jitter_);
      } else {
        jitter_ -= 0.005 * jitter_;
      }
    }
    previous_send_ms_ = s;
    previous_arrival_ms_ = r;
    ReceivedEntry entry;
    entry.arrival_ms = r;
    entry.sequence_number = seq;
    entry.size = result.sent_packet.size;
    entry.send_ms = s;
    entry.pacer_value_a = tag;
    received_packets_.emplace(PacketKey{r, seq}, entry);
    while (!received_packets_.empty() &&
           (received_packets_.size() > 10000 ||
            r - received_packets_.begin()->second.arrival_ms >= 5001))
      received_packets_.erase(received_packets_.begin());
    auto sent = sent_packets_.find({s, seq});
    if (sent != sent_packets_.end()) {
      sent->second.arrival = r;
      sent->second.pacer_value_a = tag;
    }
    const int64_t round_trip = CcSub(report.feedback_time, CcMsToUs(s));
    if (rtt_min_us_ == 0 || round_trip < rtt_min_us_) {
      rtt_min_us_ = round_trip;
      min_time_ = now_;
    }
    if (round_trip < CcAdd(rtt_min_us_, 30000))
      min_time_ = now_;
    if (sampled) {
      bool valid = false;
      bool raise = false;
      int64_t accepted = 0;
      if (sample_window(plos_factor, plos_flag, &valid, &accepted, &raise,
                        largest_accepted))
        ++congested_count;
      if (valid)
        ++valid_count;
      if (raise)
        largest_accepted = accepted;
    }
    rtt_sum_ms += static_cast<double>(ProberMs(round_trip));
    arrival_sum += static_cast<double>(r);
    largest_arrival = std::max(largest_arrival, r);
    ++counted;
    ++received_index;
  }
  // 6. Feed the filter.
  const int64_t floor = MinEstimatorBandwidth();
  if (largest_accepted >= (floor + 500) / 1000) {
    last_high_sample_ms_ = now_ms;
    const int64_t v =
        std::max(largest_accepted, std::min<int64_t>(2 * floor, 25000));
    last_sample_rate_ = v;
    filter_.Update(v, period_count_);
  } else if (now_ms - last_high_sample_ms_ > 10000) {
    last_high_sample_ms_ = now_ms;
    sent_packets_.clear();
    received_packets_.clear();
    filter_.Update(350, period_count_);
  }
  // 7.
  if (plos_a_ == 0 && plos_b_ == 0 && plos_c_ == 0)
    set_remote_loss(0, 0, 0);
  // 8.
  if (counted > 0) {
    update_trend();
    const double mean_rtt = rtt_sum_ms / counted;
    const double mean_arrival = arrival_sum / counted;
    const double sample = std::max(
        5.0, mean_rtt - (static_cast<double>(largest_arrival) - mean_arrival));
    delay_estimate_ +=
        (sample >= delay_estimate_ ? 0.4 : 0.15) * (sample - delay_estimate_);
    smoothed_variation_sum_ +=
        (variation_sum_ > smoothed_variation_sum_ ? 0.4 : 0.15) *
        (variation_sum_ - smoothed_variation_sum_);
  }
  // 9. Minimum lifetime.
  const int64_t rtt_min_ms = ProberMs(rtt_min_us_);
  delay_estimate_ =
      std::max(delay_estimate_, static_cast<double>(rtt_min_ms) + 1);
  double lifetime_ms =
      std::max<double>(static_cast<double>(min_lifetime_us_) / 1000.0,
                       static_cast<double>(period_ms_) * (cycle_length_ + 2));
  if (delay_estimate_ <
      std::max(100.0, queue_measure_ + 10) + static_cast<double>(rtt_min_ms))
    lifetime_ms += static_cast<double>(period_ms_) * 100 /
                   (delay_estimate_ - static_cast<double>(rtt_min_ms));
  if (lifetime_ms * 1000 < static_cast<double>(CcSub(now_, min_time_)) &&
      phase_ != kBackOff) {
    EnterBackOff(1);
    min_time_ = now_;
  }
  // 10.
  if (valid_count >= 3) {
    if (static_cast<float>(congested_count) / valid_count >= congested_share_)
      ++congested_feedbacks_;
    else
      congested_feedbacks_ = 0;
  } else if (valid_count > 0) {
    if (congested_count == valid_count)
      ++congested_feedbacks_;
    else
      congested_feedbacks_ = 0;
  }
  if (valid_count == 0 && phase_ != kBackOff)
    ++feedbacks_without_valid_;
  // 11. Back-off.
  const int32_t f = feedbacks_to_backoff_;
  if (congested_feedbacks_ >= f) {
    if (backoff_style_ == 0)
      congested_feedbacks_ = 0;
    if (f != 0) {
      if (congested_feedbacks_ % f == 0 && delay_estimate_ > 200 &&
          send_allowance_ < 0.9) {
        const int64_t mean =
            (CcFromDouble(last_accepted_rate_) + filter_.best()) / 2;
        filter_.Reset(mean, period_count_);
        ++congestion_backoffs_;
      }
      EnterBackOff(congestion_backoff_periods_);
      last_filter_reset_ms_ = now_ms;
    }
  } else if (congested_feedbacks_ > 0 && phase_ != kBackOff) {
    if (((backoff_style_ == 1 || backoff_style_ == 3) &&
         congested_feedbacks_ == 1) ||
        backoff_style_ == 2)
      EnterBackOff(1);
  }
  // 12.
  push_delay_history(smoothed_variation_sum_);
  update_send_ratio();
}

bool ActiveProber::sample_window(double plos_factor,
                                 bool plos_flag,
                                 bool* valid,
                                 int64_t* accepted_rate,
                                 bool* raise_largest,
                                 int64_t largest) {
  *valid = false;
  *raise_largest = false;
  if (sent_packets_.size() < 10 || received_packets_.size() < 10)
    return false;
  if (std::prev(received_packets_.end())->second.arrival_ms -
              received_packets_.begin()->second.arrival_ms <
          500 ||
      std::prev(sent_packets_.end())->second.send_ms -
              sent_packets_.begin()->second.send_ms <
          500)
    return false;
  const int64_t p = period_ms_;
  const int64_t now_ms = NowMs();
  // 1. Window end.
  const ReceivedEntry& newest = std::prev(received_packets_.end())->second;
  const int64_t s0 =
      newest.send_ms - static_cast<int64_t>(jitter_margin_ * jitter_);
  auto it = sent_packets_.upper_bound({newest.send_ms, newest.sequence_number});
  int64_t e = 0;
  bool found = false;
  while (it != sent_packets_.begin()) {
    --it;
    if (it->second.send_ms <= s0) {
      e = it->second.send_ms;
      found = true;
      break;
    }
  }
  if (!found)
    return false;
  // 2. Window (E - P, E].
  int64_t total = 0, count = 0, untagged = 0, received = 0, lost = 0,
          unreported = 0;
  int64_t min_arrival = 0, max_arrival = 0, min_send = 0, max_send = 0;
  int64_t oldest_send = e;
  bool any_received = false;
  auto end_it =
      sent_packets_.upper_bound({e, std::numeric_limits<int64_t>::max()});
  auto begin_it =
      sent_packets_.upper_bound({e - p, std::numeric_limits<int64_t>::max()});
  for (auto w = begin_it; w != end_it; ++w) {
    const SentEntry& entry = w->second;
    total += entry.size;
    ++count;
    if (entry.pacer_value_a == -1)
      ++untagged;
    oldest_send = std::min(oldest_send, entry.send_ms);
    if (entry.arrival > 0) {
      received += entry.size;
      if (!any_received) {
        min_arrival = max_arrival = entry.arrival;
        min_send = max_send = entry.send_ms;
        any_received = true;
      } else {
        min_arrival = std::min(min_arrival, entry.arrival);
        max_arrival = std::max(max_arrival, entry.arrival);
        min_send = std::min(min_send, entry.send_ms);
        max_send = std::max(max_send, entry.send_ms);
      }
    } else if (entry.arrival == -1) {
      lost += entry.size;
    } else {
      unreported += entry.size;
    }
  }
  const double send_span = static_cast<double>(e - oldest_send);
  const double arrival_span = static_cast<double>(max_arrival - min_arrival);
  // 3.
  if (!(send_span > 0.75 * p) || !(arrival_span > 0.2 * p) ||
      max_send <= min_send)
    return false;
  // 4.
  const double f4 = std::min(
      4.0, std::max(1.0, 1.0 / (1.0 - (slow_b_ - smoothed_c_) / 100.0)));
  // 5.
  double u = static_cast<double>(unreported) *
             (1.0 - (0.75 * slow_b_ / 100.0 +
                     0.25 * static_cast<double>(lost) /
                         static_cast<double>(lost + received)));
  if (u > 0)
    last_unreported_ms_ = static_cast<double>(now_ms);
  // 6.
  double a =
      arrival_span * send_span / static_cast<double>(max_send - min_send);
  // 7.
  const double delivered =
      (static_cast<double>(received) + u) * 8.0 / send_span * 1000.0;
  // 8.
  double interval_start = static_cast<double>(min_arrival);
  double interval_end = static_cast<double>(max_arrival);
  if (trend_option_ && jitter_ > 30 && a > 1.4 * send_span) {
    const double length = 1.4 * send_span;
    const double middle = (interval_start + interval_end) / 2;
    interval_start = std::trunc(middle - length / 2);
    interval_end = std::trunc(middle + length / 2);
    u *= length / a;
    a = length;
  }
  if (a <= 0)
    return false;
  // 9.
  const double x = static_cast<double>(total) * 8.0 / send_span * 1000.0;
  // 10.
  double ra = 0, rb = 0;
  for (auto r = received_packets_.end(); r != received_packets_.begin();) {
    --r;
    const ReceivedEntry& entry = r->second;
    const double arrival = static_cast<double>(entry.arrival_ms);
    const bool inside = arrival >= interval_start && arrival < interval_end;
    if (!inside && arrival + 2 * jitter_ < interval_start)
      break;
    if (inside) {
      ra += static_cast<double>(entry.size);
      if (entry.send_ms >= e - p && entry.send_ms < e)
        rb += static_cast<double>(entry.size);
    }
  }
  // 11.
  if (delivered > 0 && x > 0)
    add_trend_sample(e, (rb * 8.0 / a * 1000.0) / x,
                     static_cast<int32_t>(x / 1000.0));
  // 12.
  ++computed_samples_;
  if (!(lower_rate_bound_ * x <= f4 * delivered &&
        f4 * delivered <= upper_rate_bound_ * x))
    return false;
  // 13.
  const double y = (u + ra) * 8.0 / a * 1000.0;
  *valid = true;
  ++valid_samples_;
  send_kbps_sum_ += static_cast<int32_t>(delivered / 1000.0);
  receive_kbps_sum_ += static_cast<int32_t>(y / 1000.0);
  // 14.
  double rate = std::min(delivered, y);
  if (x > 0 && plos_flag) {
    const double h = std::max(
        1.0,
        1.0 / (1.0 - ((100.0 - 100.0 * delivered / x) - smoothed_c_) / 100.0));
    double g = 0.005;
    if (plos_threshold_ > 30 && plos_factor < 2 && delay_estimate_ < 50) {
      g = 1 + (plos_threshold_ - 30) / 100.0;
      if (smoothed_c_ <= 1 && congestion_level_ <= 4)
        g += (plos_threshold_ - 30) * 4 / 200.0;
    }
    if (congestion_level_ <= 2)
      g += (2 - congestion_level_) / 100.0;
    g += plos_factor;
    rate = std::min(delivered, y) * std::min(g, h);
  }
  // 15.
  const double limit = 1.01 * static_cast<double>(static_cast<int64_t>(
                                  std::min(x, total * 8.0 / a * 1000.0)));
  rate = std::min(rate, limit);
  last_accepted_rate_ = static_cast<float>(rate);
  *accepted_rate = CcFromDouble(rate);
  // 16.
  if (10 * untagged > count || *accepted_rate >= filter_.best() ||
      (*accepted_rate >= largest && largest > MinEstimatorBandwidth()))
    *raise_largest = true;
  // 17.
  last_sample_rate_ = CcFromDouble(rate);
  if (smoothed_send_rate_ > 1e9 ||
      smoothed_send_rate_ < static_cast<double>(MinEstimatorBandwidth()))
    smoothed_send_rate_ = x;
  else
    smoothed_send_rate_ += 0.25 * (x - smoothed_send_rate_);
  // 18.
  return x / (f4 * y) >
         congestion_ratio_ +
             std::min(0.004 * slow_b_ + 0.04 * loss_deviation_, 1.0);
}

// ---- Enhanced rate shaping ----

void ActiveProber::add_trend_sample(int64_t time_ms,
                                    double ratio,
                                    int32_t send_kbps) {
  const int64_t now_ms = NowMs();
  if (trend_option_ && jitter_ <= 5000) {
    if (!trend_samples_.empty()) {
      const TrendSample& last = trend_samples_.back();
      const double larger = std::max(send_kbps, last.send_kbps);
      if (time_ms - last.time_ms < 50 && larger > 0 &&
          std::abs(send_kbps - last.send_kbps) / larger < 0.05 &&
          std::fabs(ratio - last.ratio) < 0.05)
        return;
    }
    trend_samples_.push_back(TrendSample{time_ms, ratio, send_kbps});
    while (trend_samples_.size() > 250 ||
           time_ms - trend_samples_.front().time_ms >= 8001)
      trend_samples_.pop_front();
    smoothed_ratio_ += 0.08 * (ratio - smoothed_ratio_);
    smoothed_ratio_ = ProberClamp(smoothed_ratio_, 0.05, 2.0);
  } else if (!trend_option_ ||
             (jitter_ > 5000 && last_trend_time_ms_ + 2000 < now_ms)) {
    capacity_kbps_ = 10000000.0;
    congestion_level_ = 0;
  }
}

double ActiveProber::rate_ratio_correlation(const std::deque<double>& x,
                                            const std::deque<double>& y) {
  if (x.size() != y.size() || x.empty())
    return 0;
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxy += x[i] * y[i];
    sxx += x[i] * x[i];
    syy += y[i] * y[i];
  }
  const double denominator =
      std::sqrt(n * syy - sy * sy) * std::sqrt(n * sxx - sx * sx);
  if (!(denominator > 0))
    return 0;
  return (n * sxy - sx * sy) / denominator;
}

void ActiveProber::update_trend() {
  if (trend_samples_.size() < 6)
    return;
  const int64_t w = std::min<int64_t>(
      4000, static_cast<int64_t>(slow_b_ * 100 + 4 * period_ms_));
  const int64_t newest = trend_samples_.back().time_ms;
  double c = smoothed_ratio_;
  std::deque<double> ratios, sends;
  size_t i = 0;
  for (const TrendSample& sample : trend_samples_) {
    c += 0.05 * (sample.ratio - c);
    const int64_t age = newest - sample.time_ms;
    if (age < w + 1000 || (age < w + 2000 && sample.ratio < c + 0.02) ||
        (i % 2 == 0 && sample.ratio < c)) {
      ratios.push_back(sample.ratio);
      sends.push_back(sample.send_kbps);
    }
    ++i;
  }
  if (ratios.size() < 6)
    return;
  const double f = rate_ratio_correlation(ratios, sends);
  double k = 0;
  for (double s : sends)
    k += s;
  k /= static_cast<double>(sends.size());
  std::deque<double> ratios2, sends2;
  i = 0;
  for (const TrendSample& sample : trend_samples_) {
    const int64_t age = newest - sample.time_ms;
    if (age < w + 1000 || (age < w + 2500 && sample.send_kbps > k) ||
        (i % 2 == 0 && sample.send_kbps > k)) {
      ratios2.push_back(sample.ratio);
      sends2.push_back(sample.send_kbps);
    }
    ++i;
  }
  const double g = rate_ratio_correlation(ratios2, sends2);
  double m = 1 - std::fabs(g - f);
  if (f < 0 && g > f + 0.1)
    m -= (g - f) - 0.1;
  m = std::max(m, 0.5);
  double o = (plos_threshold_ > 34 && delay_estimate_ < 40 && smoothed_c_ <= 1)
                 ? -0.35
                 : -0.325;
  const double h = 0.3 * f + 0.7 * g;
  double u = 0;
  if (trend_mode_ > 1) {
    capacity_kbps_ = o > h ? (h + 1 + o) * 0.1 * k + 0.9 * k : 2 * k;
  } else {
    capacity_kbps_ = 10000000.0;
    o += 0.1;
    if (h < o) {
      const double cf =
          std::min(0.7, (0.6 * loss_deviation_ + 1.11 * slow_b_ - 20) / 100);
      const int64_t q = recent_send_rate_;
      const int64_t kr = std::min<int64_t>(
          q / 800, std::max<int64_t>(
                       static_cast<int64_t>(std::round(pacing_rate_ / 1000.0)),
                       q / 1000));
      const double bf =
          k > 0 ? std::min(0.4, (static_cast<double>(kr) - k) * 1.75 / k) : 0.4;
      u = std::max(0.0, std::min(0.5 * trend_mode_, (std::max(0.0, cf) + 0.7 +
                                                     std::max(-0.4, bf)) *
                                                        (o - h) * trend_mode_));
    } else if (h > -o && delay_estimate_ > 1000) {
      u = std::max(0.0, std::min(0.1, (h + o) * trend_mode_));
    }
  }
  congestion_level_ += m * (u - congestion_level_) * 0.08;
  last_trend_time_ms_ = NowMs();
}

void ActiveProber::push_delay_history(double value) {
  const int64_t now_ms = NowMs();
  const int64_t oldest =
      delay_history_.empty() ? now_ms : delay_history_.front().first;
  delay_history_.emplace_back(now_ms, value);
  int64_t span = history_span_ms_;
  if (span > 3000 && queue_measure_ < 60)
    span = static_cast<int64_t>(queue_measure_ * (span - 3000) / 60 + 3000);
  if (congestion_level_ < 0.001 && span > 3000)
    span = static_cast<int64_t>(0.9 * span);
  const int64_t limit =
      std::max<int64_t>(span, static_cast<int64_t>(0.9 * (now_ms - oldest)));
  while (!delay_history_.empty() &&
         (now_ms - delay_history_.front().first > limit ||
          delay_history_.size() > 1000))
    delay_history_.pop_front();
}

void ActiveProber::update_send_ratio() {
  const int64_t now_ms = NowMs();
  double a = 1;
  if (!delay_history_.empty()) {
    double smallest = delay_history_.front().second;
    for (const auto& entry : delay_history_)
      smallest = std::min(smallest, entry.second);
    const double b = std::min(10000.0, smallest);
    const double v = smoothed_variation_sum_;
    const double c = v - b - 1.1 * queue_measure_ - 30;
    if (c > 0)
      a = std::max(0.7, 1 - c / 1000);
    if ((v > 1000 && smoothed_ratio_ > 1.25) ||
        (v > 2000 && smoothed_ratio_ > 1.15))
      a = std::max(0.45, a - 0.15 * (v - 1000) / 1000);
  }
  send_allowance_ = a;
  double k = std::max(0.45, a - congestion_level_);
  const int32_t n = congested_feedbacks_;
  const int32_t f = feedbacks_to_backoff_;
  const double ratio = send_ratio();
  const double best = static_cast<double>(filter_.best());
  double s = 0.025;
  bool decided = false;
  if (a < 0.9 || backoff_style_ != 3) {
    if (n > 0 && n < f && last_filter_reset_ms_ + 1000 < now_ms) {
      k -= 0.25 * n / f;
      const double share =
          ProberClamp(static_cast<double>(f - n) / std::max(f, 1), 0.0, 1.0);
      const double target = std::trunc(
          static_cast<double>(last_sample_rate_) +
          share * std::max<double>(0, allocated_rate_ - last_sample_rate_));
      k = std::max(0.3, std::min(k, target / (best + 1)));
    } else if (last_filter_reset_ms_ + 1000 >= now_ms || n >= f) {
      if (n >= f)
        a = std::max(0.02, a - 0.1 * (n - f));
      k = std::max(
          0.01,
          std::min(k, std::min(a, 0.95) *
                          static_cast<double>(last_sample_rate_) / (best + 1)));
      if (a <= 0.8) {
        s = ratio < 0.5 ? 0.05 : 0.025;
        decided = true;
      }
    }
  }
  if (!decided) {
    if (a > 0.8 && congestion_level_ < 0.05) {
      s = ratio < 0.6 ? 0.0625
                      : (ratio < 0.75 ? 0.0375 : (ratio < 0.9 ? 0.03 : 0.025));
    } else {
      s = ratio < 0.5 ? 0.05 : 0.025;
    }
  }
  if (best >= 500) {
    const int64_t bw_k =
        static_cast<int64_t>(std::round(bandwidth_estimate() / 1000.0));
    const int64_t best_k = static_cast<int64_t>(std::round(best / 1000.0));
    const double limited = static_cast<double>(std::max<int64_t>(
                               20, (last_sample_rate_ / 1000 - bw_k) / 2)) /
                           static_cast<double>(best_k + 1);
    s = std::isnan(limited) ? 0.02 : std::min(s, limited);
  }
  send_ratio_ =
      std::min(1.001, std::max(0.01, std::min(ratio + std::max(s, 0.01), k)));
}

void ActiveProber::EnhancedRemoteLoss() {
  const int64_t now_ms = NowMs();
  const double p = kept_config_.base_cycle_time_ms.value_or(90);
  const double b = plos_b_;
  const double c = plos_c_;
  smoothed_c_ = std::max(
      0.0, smoothed_c_ + (c > smoothed_c_ ? 0.75 : 0.03) * (c - smoothed_c_));
  fast_b_ =
      std::max(0.0, fast_b_ + (b > fast_b_ ? 0.75 : 0.03) * (b - fast_b_));
  slow_b_ += 0.1 * (b - slow_b_);
  const double deviation = std::fabs(b - slow_b_);
  loss_deviation_ += (deviation > loss_deviation_ ? 0.75 : 0.03) *
                     (deviation - loss_deviation_);
  loss_deviation_ = ProberClamp(loss_deviation_, 0, 80);
  double o = p;
  if (fast_b_ > 1) {
    double t = 1.1 * p + loss_deviation_;
    double u = 0;
    if (slow_b_ <= 35) {
      u = 2 * std::trunc(fast_b_);
    } else {
      u = 6 * (fast_b_ - 35);
      t += 70;
    }
    o = std::min(std::trunc(std::min(t + u, 2.1 * p)), 1000.0);
  }
  if (delay_estimate_ > 50)
    o = std::min(
        {std::trunc(o + std::min(0.1 * std::trunc(delay_estimate_ - 50), 75.0)),
         std::trunc(2.25 * p), 1000.0});
  if (queue_measure_ > 30)
    o = std::min({o + 4 * std::trunc(queue_measure_ - 50), std::trunc(2.75 * p),
                  1000.0});
  smoothed_period_ += static_cast<float>((o > smoothed_period_ ? 0.04 : 0.02) *
                                         (o - smoothed_period_));
  smoothed_period_ = std::max(smoothed_period_, 50.0f);
  period_us_ = static_cast<int64_t>(1000 * smoothed_period_);
  period_ms_ = static_cast<int32_t>(smoothed_period_);
  const int32_t limit = static_cast<int32_t>(1.5 * p);
  if (period_ms_ > limit)
    period_ms_ = 2 * period_ms_ - limit;
  if (last_unreported_ms_ + 4000 > static_cast<double>(now_ms))
    period_ms_ = std::max(250, static_cast<int32_t>(1.25 * period_ms_));
  if (smoothed_send_rate_ < 60000)
    period_ms_ = std::max(250, period_ms_);
  const double e =
      trend_option_ ? 6 * congestion_level_ + 3 * (1 - send_allowance_) : 0;
  const double gc = kept_config_.pacing_gain_offset.value_or(0.25f);
  gain_amplitude_ = static_cast<float>(
      gc / std::min(3.3, std::min(2.0, smoothed_period_ / p) + e));
  filter_.set_extension(static_cast<int32_t>(
      ProberClamp(std::trunc(2500 / smoothed_period_ + 5), 0, 50)));
}

}  // namespace nbr
