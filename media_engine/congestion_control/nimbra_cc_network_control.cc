#include "media_engine/congestion_control/nimbra_cc_network_control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/media/nbr_rate_to_string.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace {

constexpr CcRate kNetworkControlMaxBitrate = 1000000000;
constexpr CcRate kNetworkControlMinBitrate = 200000;

int64_t NetworkControlMs(int64_t us) {
  if (CcIsInfinite(us))
    return us;
  return (us + 500) / 1000;
}

}  // namespace

NimbraCcNetworkControl::NimbraCcNetworkControl(
    const NetworkControllerConfig& config,
    NbrClock* clock)
    : clock_(clock),
      link_quality_estimator_(
          std::make_unique<NetLinkQualityEstimation>(config.stream_options)),
      delay_based_(std::make_unique<DelayBasedBwe>(config.cc_config)),
      probe_bitrate_estimator_(std::make_unique<NBRProbeBitrateEstimator>()),
      active_prober_(std::make_unique<ActiveProber>(config.cc_config, clock)),
      probe_controller_(std::make_unique<NBRProbeController>()) {
  ReadOptions(config);
  current_bitrate_ = configured_start_bitrate_;
  min_bitrate_configured_ = kNetworkControlMinBitrate;
  max_bitrate_ = kNetworkControlMaxBitrate;
  delay_based_->SetMinBitrate(kNetworkControlMinBitrate);
  delay_based_->SetStartBitrate(configured_start_bitrate_);
  const auto& sendside_min = config.cc_config.sendside_bwe_min;
  if (sendside_min && *sendside_min >= 7000) {
    min_bitrate_configured_ = *sendside_min;
    delay_based_->SetMinBitrate(*sendside_min);
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << " sendside_bwe_min: " << *sendside_min;
  }
  delay_based_->SetLowRateIncreaseFactor(increase_ratio_);
  if (link_quality_enabled_)
    link_quality_estimator_->SetLossStdThresholds(config.cc_config);
}

NimbraCcNetworkControl::~NimbraCcNetworkControl() {
  probe_controller_.reset();
  active_prober_.reset();
  probe_bitrate_estimator_.reset();
  delay_based_.reset();
  link_quality_estimator_.reset();
}

std::unique_ptr<NimbraCcNetworkControl> CreateNimbraCcNetworkControl(
    const NetworkControllerConfig& config,
    NbrClock* clock) {
  return std::make_unique<NimbraCcNetworkControl>(config, clock);
}

void NimbraCcNetworkControl::ReadOptions(
    const NetworkControllerConfig& config) {
  const CongestionControlConfig& cc = config.cc_config;
  cap_by_delay_based_ = cc.enable_lossbwe.value_or(true);
  low_loss_threshold_ = cc.low_loss.value_or(0.02f);
  high_loss_threshold_ = cc.high_loss.value_or(0.1f);
  link_quality_enabled_ = cc.enable_netest.value_or(false);
  low_bandwidth_floor_ = cc.enable_losskeep.value_or(false);
  delay_based_enabled_ = cc.enable_delaybwe.value_or(false);
  delay_based_floor_ = cc.tcc_min_bwe.value_or(0);
  configured_start_bitrate_ = cc.tcc_start_bwe_kbps.value_or(350000);
  active_prober_enabled_ =
      config.stream_options.enable_active_prober.value_or(false);
  follow_current_ = cc.use_gcc_if_higher.value_or(true);
  estimator_delay_floor_ = cc.use_active_rtt.value_or(false);
  link_loss_filter_ = cc.enable_jitter_adjust.value_or(false);
  increase_ratio_ = cc.bw_adjust_ratio.value_or(1.08f);
  hold_threshold_ = cc.num_to_overuse_state.value_or(5);
  hold_span_ = cc.num_to_heavy_compete_state.value_or(50);
  small_packet_filter_ = cc.use_video_probe.value_or(true);
  first_probe_timeout_ms_ = cc.first_probe_time_out_ms.value_or(0);
  pacing_factor_ = config.pacing_factor.value_or(4.5);
}

void NimbraCcNetworkControl::reconfigure(
    const NetworkControllerConfig& config) {
  ReadOptions(config);
  estimator_led_ = config.cc_config.enable_new_active_probe.value_or(false);
  delay_based_->UpdateConfig(config.cc_config);
  delay_based_->SetLowRateIncreaseFactor(increase_ratio_);
  active_prober_->reconfigure(config.cc_config);
  if (link_quality_enabled_)
    link_quality_estimator_->SetLossStdThresholds(config.cc_config);
  const auto& sendside_min = config.cc_config.sendside_bwe_min;
  if (sendside_min && *sendside_min >= 7000) {
    min_bitrate_configured_ = *sendside_min;
    RTC_LOG_M(LM_NETWORK, LS_INFO) << " sendside_bwe_min:" << *sendside_min;
  }
}

int64_t NimbraCcNetworkControl::SteadyMs() const {
  return clock_ ? clock_->NowNs() / 1000000 : 0;
}

int64_t NimbraCcNetworkControl::TickMs(CcTime now) {
  return NetworkControlMs(now);
}

// ---- Loss-based rate state ----

void NimbraCcNetworkControl::update_min_history(CcTime now) {
  if (now == kCcPlusInfinity) {
    min_bitrate_history_.clear();
  } else {
    while (!min_bitrate_history_.empty()) {
      const CcTime front = min_bitrate_history_.front().first;
      if (front == kCcPlusInfinity)
        break;
      if (front == kCcMinusInfinity ||
          (CcIsFinite(now) && now - front >= 999001))
        min_bitrate_history_.pop_front();
      else
        break;
    }
  }
  while (!min_bitrate_history_.empty() &&
         min_bitrate_history_.back().second >= current_bitrate_)
    min_bitrate_history_.pop_back();
  min_bitrate_history_.emplace_back(now, current_bitrate_);
}

bool NimbraCcNetworkControl::InStartPhase(CcTime now) const {
  if (now == kCcPlusInfinity)
    return false;
  return CcIsInfinite(first_report_time_) || now == kCcMinusInfinity ||
         now < CcAdd(first_report_time_, 2000000);
}

void NimbraCcNetworkControl::update_estimate(CcTime now) {
  if (fraction_loss_ == 0 && InStartPhase(now)) {
    const CcRate candidate =
        std::max({receiver_limit_, current_bitrate_, delay_based_bitrate_});
    if (candidate != current_bitrate_) {
      min_bitrate_history_.clear();
      min_bitrate_history_.emplace_back(now, current_bitrate_);
      apply_limits(now, candidate);
      return;
    }
  }
  update_min_history(now);
  if (CcIsInfinite(last_loss_packet_report_)) {
    apply_limits(now, current_bitrate_);
    return;
  }
  CcRate new_bitrate = current_bitrate_;
  if (!(now == kCcPlusInfinity ||
        CcSub(now, last_loss_packet_report_) >= 6000000)) {
    float loss = static_cast<float>(fraction_loss_) / 256.0f;
    if (link_loss_filter_ && (link_quality_.flags & kLinkHighJitter) &&
        plos_c_ < 6)
      loss = 0.0f;
    if (loss <= low_loss_threshold_) {
      const float factor =
          current_bitrate_ >= 400000 ? 1.08f : std::max(increase_ratio_, 1.08f);
      const CcRate front = min_bitrate_history_.front().second;
      const float product = static_cast<float>(front) * factor;
      if (std::isinf(product) || front == kCcPlusInfinity)
        new_bitrate = kCcPlusInfinity;
      else
        new_bitrate = CcAdd(CcFromDouble(product + 0.5f), 1000);
    } else if (loss > high_loss_threshold_ &&
               !has_decreased_since_last_fraction_loss_ &&
               (time_last_decrease_ == kCcMinusInfinity ||
                CcSub(now, time_last_decrease_) >= CcAdd(rtt_, 300000))) {
      new_bitrate = CcFromDouble(static_cast<double>(current_bitrate_) *
                                 (512 - fraction_loss_) / 512.0);
      time_last_decrease_ = now;
      has_decreased_since_last_fraction_loss_ = true;
    }
  }
  loss_based_bitrate_ = new_bitrate;
  if (new_bitrate < current_bitrate_ &&
      current_bitrate_ != min_bitrate_configured_)
    ++loss_decrease_count_;
  if (cap_by_delay_based_)
    apply_limits(now, new_bitrate);
}

void NimbraCcNetworkControl::apply_limits(CcTime now, CcRate candidate) {
  CcRate value = candidate;
  if (receiver_limit_ > 0)
    value = std::min(value, receiver_limit_);
  if (delay_based_bitrate_ > 0)
    value = cap_by_delay_based_ ? std::min(value, delay_based_bitrate_)
                                : delay_based_bitrate_;
  if (low_bandwidth_floor_ && (link_quality_.flags & kLinkStableLoss) &&
      link_quality_.delay_ms <= 299) {
    value = std::max(value, delay_based_bitrate_);
    if (same_delay_based_count_ >= 12)
      value = std::max<CcRate>(
          value, CcTruncateToInt32(link_quality_.capacity_estimate_bps * 0.33));
    value = std::min<CcRate>(value, 800000);
  } else {
    same_delay_based_count_ = 0;
  }
  if (link_quality_enabled_ && CcIsFinite(now))
    link_quality_estimator_->GetLinkQuality(&link_quality_, TickMs(now));
  if (active_prober_enabled_ && estimator_led_)
    link_quality_.delay_ms =
        CcTruncateToInt32(active_prober_->delay_estimate());
  if (link_quality_.flags & kLinkLowRate) {
    if (link_quality_.flags & kLinkHighJitter) {
      if (link_quality_.floor_rate_bps > 0)
        value = std::max<CcRate>(value, link_quality_.floor_rate_bps);
    } else if (link_quality_.capacity_estimate_bps > 0) {
      value = std::min<CcRate>(value, link_quality_.capacity_estimate_bps);
    }
  }
  value = std::min(value, max_bitrate_);
  if (value < min_bitrate_configured_) {
    if (CcIsInfinite(last_low_bitrate_log_) || now == kCcPlusInfinity ||
        (CcIsFinite(now) && now - last_low_bitrate_log_ > 10000000)) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Estimated available bandwidth " << RateToString(value)
          << " is below configured min bitrate "
          << RateToString(min_bitrate_configured_) << ".";
      last_low_bitrate_log_ = now;
    }
    value = min_bitrate_configured_;
  }
  current_bitrate_ = value;
}

void NimbraCcNetworkControl::reset_to(CcRate bitrate, CcTime now) {
  delay_based_bitrate_ = 0;
  delay_state_ = kDelayNormal;
  apply_limits(now, bitrate);
  min_bitrate_history_.clear();
}

void NimbraCcNetworkControl::ApplyDelayBasedResult(
    const DelayBasedResult& result,
    CcTime now) {
  if (result.probe)
    reset_to(result.target_bitrate, now);
  if (delay_based_bitrate_ == result.target_bitrate) {
    if (same_delay_based_count_ <= 999)
      ++same_delay_based_count_;
  } else {
    same_delay_based_count_ = 0;
  }
  if (delay_based_bitrate_ > result.target_bitrate &&
      current_bitrate_ > result.target_bitrate &&
      current_bitrate_ != min_bitrate_configured_)
    ++limit_decrease_count_;
  delay_based_bitrate_ =
      std::max<CcRate>(result.target_bitrate, delay_based_floor_);
  delay_state_ = static_cast<DelayState>(result.delay_state);
  apply_limits(now, current_bitrate_);
}

void NimbraCcNetworkControl::ResetRateState() {
  min_bitrate_history_.clear();
  lost_packets_since_last_update_ = 0;
  expected_packets_since_last_update_ = 0;
  current_bitrate_ = configured_start_bitrate_;
  max_bitrate_ = kNetworkControlMaxBitrate;
  last_low_bitrate_log_ = kCcMinusInfinity;
  has_decreased_since_last_fraction_loss_ = false;
  last_loss_feedback_ = kCcMinusInfinity;
  last_loss_packet_report_ = kCcMinusInfinity;
  fraction_loss_ = 0;
  rtt_ = 0;
  receiver_limit_ = 0;
  delay_based_bitrate_ = 0;
  time_last_decrease_ = kCcMinusInfinity;
  first_report_time_ = kCcMinusInfinity;
  delay_state_ = kDelayNormal;
}

// ---- Interface ----

CcUpdate NimbraCcNetworkControl::on_network_route_change(
    const NetworkRouteChangeNotice& /*notice*/) {
  ResetRateState();
  delay_based_->SetMinBitrate(min_bitrate_configured_);
  delay_based_->SetStartBitrate(configured_start_bitrate_);
  initial_probe_time_ms_ = -1;
  media_sent_ = false;
  first_sent_time_ms_ = 0;
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << "on_network_route_change, min_bitrate_configured_: "
      << min_bitrate_configured_;
  return CcUpdate();
}

CcUpdate NimbraCcNetworkControl::on_receiver_limit(CcTime now, CcRate limit) {
  if (receiver_limit_ > limit && current_bitrate_ > limit &&
      current_bitrate_ != min_bitrate_configured_)
    ++limit_decrease_count_;
  receiver_limit_ = limit;
  apply_limits(now, current_bitrate_);
  return CcUpdate();
}

CcUpdate NimbraCcNetworkControl::on_rtt_update(CcTime /*now*/, CcDuration rtt) {
  if (rtt > 0)
    rtt_ = rtt;
  return CcUpdate();
}

CcUpdate NimbraCcNetworkControl::on_loss_report(CcTime now,
                                                int32_t lost_packets,
                                                int32_t expected_packets) {
  last_loss_feedback_ = now;
  if (CcIsInfinite(first_report_time_))
    first_report_time_ = now;
  if (expected_packets <= 0)
    return CcUpdate();
  lost_packets_since_last_update_ += lost_packets;
  expected_packets_since_last_update_ += expected_packets;
  if (expected_packets_since_last_update_ < 20)
    return CcUpdate();
  has_decreased_since_last_fraction_loss_ = false;
  // Cumulative loss may fall between report blocks (RFC 3550 allows it), so
  // the sum can be negative; that counts as no loss rather than wrapping to
  // nearly 100 %.
  const int64_t lost = std::max<int64_t>(lost_packets_since_last_update_, 0);
  const int64_t fraction = lost * 256 / expected_packets_since_last_update_;
  fraction_loss_ = static_cast<uint8_t>(std::min<int64_t>(255, fraction));
  lost_packets_since_last_update_ = 0;
  expected_packets_since_last_update_ = 0;
  last_loss_packet_report_ = now;
  update_estimate(now);
  CcUpdate update;
  GainSection gain;
  gain.count = 0;
  gain.cycle_index = -1;
  gain.pacing_gain = 1.0;
  gain.window_octets = 0;
  update.gain = gain;
  return update;
}

CcUpdate NimbraCcNetworkControl::on_packet_sent(SentPacketReport report) {
  if (!small_packet_filter_ || report.size >= 121) {
    media_sent_ = true;
    if (first_sent_time_ms_ <= 0)
      first_sent_time_ms_ = SteadyMs();
  }
  if (active_prober_enabled_)
    active_prober_->on_packet_sent(report.send_time, report.reserved,
                                   report.sequence_number, report.size);
  return CcUpdate();
}

CcUpdate NimbraCcNetworkControl::reserved_update_a(int64_t /*value*/) {
  return CcUpdate();
}

CcUpdate NimbraCcNetworkControl::reserved_update_b() {
  return CcUpdate();
}

void NimbraCcNetworkControl::on_route_flag_change() {}

void NimbraCcNetworkControl::reserved_notice() {}

void NimbraCcNetworkControl::on_remote_loss_info(uint8_t value_b,
                                                 uint8_t value_a,
                                                 uint8_t value_c,
                                                 uint32_t /*ignored*/,
                                                 int64_t time_ms) {
  active_prober_->set_remote_loss(value_a, value_b, value_c);
  plos_a_ = value_a;
  plos_b_ = value_b;
  plos_c_ = value_c;
  plos_time_ms_ = time_ms;
}

void NimbraCcNetworkControl::UpdateHoldCount(DelayState state) {
  const int32_t before = hold_count_ + (state != kDelayNormal ? 1 : -1);
  hold_count_ = std::max(before, 0);
  if (hold_span_ != 0 && hold_count_ >= hold_threshold_)
    hold_active_ = true;
  if (before <= 0)
    hold_active_ = false;
}

CcUpdate NimbraCcNetworkControl::on_feedback_report(
    const FeedbackReport& report) {
  const int64_t now_ms = TickMs(report.feedback_time);
  if (link_quality_enabled_) {
    link_quality_estimator_->OnFeedbackReport(report, now_ms);
    link_quality_estimator_->GetLinkQuality(&link_quality_, now_ms);
    if (link_loss_filter_) {
      if (link_quality_.flags & kLinkHighJitter)
        delay_based_->SetDetectorMinThreshold(30.0);
      else
        delay_based_->RestoreDetectorMinThreshold();
    }
  }
  DelayBasedResult result;
  std::optional<int32_t> probe;
  if (delay_based_enabled_) {
    std::vector<SentPacketRecord> records;
    records.reserve(report.packet_results.size());
    for (const PacketDeliveryResult& packet : report.packet_results) {
      if (CcIsInfinite(packet.receive_time))
        continue;
      SentPacketRecord record;
      record.creation_time_ms = now_ms;
      record.arrival_time_ms = NetworkControlMs(packet.receive_time);
      record.send_time_ms = NetworkControlMs(packet.sent_packet.send_time);
      record.payload_size = static_cast<uint64_t>(packet.sent_packet.size);
      record.unacknowledged_octets =
          static_cast<uint64_t>(packet.sent_packet.unacknowledged_octets);
      record.pacing_info = packet.sent_packet.pacing_info;
      record.unwrapped_sequence_number = packet.sent_packet.sequence_number;
      records.push_back(record);
    }
    for (const SentPacketRecord& record : records) {
      if (record.pacing_info.probe_cluster_id != PacingInfo::kNotAProbe)
        probe_bitrate_estimator_->HandleProbeAndEstimateBitrate(record);
    }
    probe = probe_bitrate_estimator_->FetchAndResetLastEstimatedBitrate();
    if (probe)
      probe_estimate_ = *probe;
    result = delay_based_->IncomingPacketFeedbackVector(records, probe,
                                                        report.feedback_time);
    if (result.updated)
      ApplyDelayBasedResult(result, report.feedback_time);
  }
  if (active_prober_enabled_) {
    if (probe && !hold_active_)
      active_prober_->take_probe_result(*probe);
    active_prober_->on_feedback(report);
    UpdateHoldCount(delay_based_enabled_
                        ? static_cast<DelayState>(result.delay_state)
                        : kDelayNormal);
  }
  CcUpdate update;
  if (result.underuse_ended)
    update.probe_clusters = probe_controller_->RequestProbe(now_ms);
  return update;
}

std::optional<int32_t> NimbraCcNetworkControl::HoldTarget() {
  if (!hold_active_)
    return std::nullopt;
  const int64_t bw = active_prober_->bandwidth_estimate();
  int64_t d = 0;
  if (bw > current_bitrate_)
    d = bw - current_bitrate_;
  else if (estimator_led_)
    return std::nullopt;
  float f = static_cast<float>(hold_span_ - hold_count_) /
            static_cast<float>(std::max(hold_span_, 1));
  f = std::min(std::max(f, 0.0f), 1.0f);
  const int64_t step = CcRoundFromDouble(static_cast<double>(f) * d);
  const int64_t target =
      step == kCcPlusInfinity ? -1 : CcAdd(current_bitrate_, step);
  if (hold_count_ > hold_span_ && !estimator_led_)
    active_prober_->reset_max_filter(current_bitrate_);
  return CcSaturateInt32(target);
}

int32_t NimbraCcNetworkControl::EstimatorLedTarget(GainSection* gain,
                                                   uint8_t* loss,
                                                   int32_t* rtt_ms) {
  ActiveProber& prober = *active_prober_;
  const int64_t bw = prober.bandwidth_estimate();
  int64_t target = bw;
  if (estimator_led_ && pacing_factor_ > 2.0)
    target = prober.pacing_rate();
  *loss = fraction_loss_;
  *rtt_ms = CcSaturateInt32(CcUsToMs(rtt_));
  if (estimator_delay_floor_ && prober.delay_estimate() > 5.0)
    *rtt_ms =
        std::max(*rtt_ms, CcTruncateToInt32(prober.delay_estimate() - 20));
  gain->count = 0;
  gain->pacing_gain = prober.pacing_gain();
  gain->cycle_index = prober.cycle_index();
  gain->window_octets = prober.window_octets();
  if (prober.phase() == ActiveProber::kBackOff) {
    target = prober.pacing_rate();
    gain->pacing_gain = 1.0;
  }
  if (std::optional<int32_t> hold = HoldTarget()) {
    target = *hold;
    gain->pacing_gain = 1.0;
    gain->window_octets = 0;
  }
  if (!(follow_current_ && current_bitrate_ >= bw)) {
    ++estimator_query_count_;
    return CcSaturateInt32(target);
  }
  target = current_bitrate_;
  if (estimator_led_) {
    const double r = prober.send_ratio();
    const double level = prober.congestion_level();
    const double delay = prober.delay_estimate();
    target =
        std::max<int64_t>(bw, CcTruncateToInt32(static_cast<double>(target) *
                                                std::max(0.8, (r + 1) * 0.5)));
    const double bwd = static_cast<double>(bw);
    int64_t cap = 0;
    if (level - 0.04 > 0) {
      cap = CcTruncateToInt32(bwd * std::max(1.15 - (level - 0.04), 1.01));
    } else if (r > 0.9 && delay < 300) {
      cap = std::max(CcTruncateToInt32(bwd * 1.5),
                     CcTruncateToInt32(bwd + r * 80000));
    } else {
      cap = CcTruncateToInt32(bwd * 1.15);
      if (r > 0.7 && delay < 300)
        cap = std::max(CcTruncateToInt32(bwd * 1.3),
                       CcTruncateToInt32(bwd + r * 80000));
    }
    target = std::min(target, cap);
  }
  gain->pacing_gain = pacing_factor_;
  gain->window_octets = 0;
  ++current_rate_count_;
  ++estimator_query_count_;
  return CcSaturateInt32(target);
}

CcUpdate NimbraCcNetworkControl::on_periodic_tick(CcTime now) {
  update_estimate(now);
  const int64_t now_ms = TickMs(now);
  if (plos_time_ms_ + 3000 < now_ms) {
    plos_a_ = 0;
    plos_b_ = 0;
    plos_c_ = 0;
  }
  CcUpdate update;
  int32_t target = 0;
  uint8_t loss = 0;
  int32_t rtt_ms = 0;
  double multiplier = pacing_factor_;
  if (active_prober_enabled_) {
    GainSection gain;
    target = EstimatorLedTarget(&gain, &loss, &rtt_ms);
    multiplier = gain.pacing_gain;
    update.gain = gain;
  } else {
    target = CcSaturateInt32(current_bitrate_);
    loss = fraction_loss_;
    rtt_ms = CcSaturateInt32(CcUsToMs(rtt_));
  }
  const CcRate pacing_rate = CcScale(target, multiplier);

  std::vector<ProbeClusterRequest> clusters;
  if (initial_probe_time_ms_ == -1 && media_sent_) {
    probe_controller_->Reset(now_ms);
    if (first_probe_timeout_ms_ > 0 &&
        first_sent_time_ms_ + first_probe_timeout_ms_ < SteadyMs()) {
      probe_controller_->SetProbingDone();
    } else {
      clusters = probe_controller_->SetBitrates(min_bitrate_configured_, 300000,
                                                -1, now_ms);
    }
    initial_probe_time_ms_ = now_ms;
  }

  TargetRateRecord record;
  record.link_quality = link_quality_;
  record.link_quality.fraction_loss = static_cast<float>(loss) / 255.0f;
  record.link_quality.measured_rtt_ms = rtt_ms;
  record.link_quality.loss = static_cast<float>(plos_b_) / 100.0f;
  record.link_quality.remote_loss_c = static_cast<float>(plos_c_) / 100.0f;
  record.target_bitrate_bps = target;
  update.target = record;

  if (target != last_probe_target_ || loss != last_probe_loss_ ||
      rtt_ms != last_probe_rtt_ms_) {
    for (const auto& cluster :
         probe_controller_->SetEstimatedBitrate(target, now_ms))
      clusters.push_back(cluster);
    for (const auto& cluster : probe_controller_->Process(now_ms))
      clusters.push_back(cluster);
    last_probe_target_ = target;
    last_probe_loss_ = loss;
    last_probe_rtt_ms_ = rtt_ms;
  }
  update.probe_clusters = std::move(clusters);
  PacingSection pacing;
  pacing.pacing_rate = pacing_rate;
  pacing.padding_rate = 0;
  pacing.window = 300000;
  pacing.enabled = true;
  update.pacing = pacing;
  return update;
}

std::optional<CcStatisticsReport> NimbraCcNetworkControl::get_statistics() {
  CcStatistics stats;
  stats.delay_based_bitrate = CcSaturateInt32(delay_based_bitrate_);
  stats.receiver_limit = CcSaturateInt32(receiver_limit_);
  stats.loss_based_bitrate = CcSaturateInt32(loss_based_bitrate_);
  stats.delay_state = delay_state_;
  stats.link_quality = link_quality_;
  // As in the target section: the loss of the last receiver reports, which
  // the statistics export turns into the engine's send-direction loss.
  stats.link_quality.fraction_loss =
      static_cast<float>(fraction_loss_) / 255.0f;
  if (active_prober_enabled_) {
    stats.estimator_bandwidth =
        CcSaturateInt32(active_prober_->bandwidth_estimate());
    stats.current_rate_count = current_rate_count_;
    stats.estimator_query_count = estimator_query_count_;
    stats.plos_a = plos_a_;
    stats.plos_b = plos_b_;
    stats.plos_c = plos_c_;
    active_prober_->take_counters(&stats);
    stats.hold_count = hold_count_;
  }
  current_rate_count_ = 0;
  estimator_query_count_ = 0;
  stats.loss_decrease_count = loss_decrease_count_;
  stats.limit_decrease_count = limit_decrease_count_;
  stats.probe_estimate = probe_estimate_;
  probe_estimate_ = 0;
  stats.last_probe_target = last_probe_target_;
  CcStatisticsReport report;
  report.statistics = stats;
  return report;
}

}  // namespace nbr
