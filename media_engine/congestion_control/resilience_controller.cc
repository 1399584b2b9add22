#include "media_engine/congestion_control/resilience_controller.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/net/resilience_strategy.h"

namespace nbr {

namespace resilience_controller {

uint32_t NonNegative(int64_t value) {
  return value > 0 ? static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX))
                   : 0u;
}

// The allocation bound of a pipeline, read from the report-block statistics:
// the record stored for the pipeline's key gives the reported rate (the
// maximum) and the media target rate.
class ReportBlockAllocationSource : public AllocationSource {
 public:
  explicit ReportBlockAllocationSource(
      std::shared_ptr<ReportBlockStatistics> statistics)
      : statistics_(std::move(statistics)) {}

  AllocationSourceRecord FindAllocationSource(
      int32_t pipeline_id) const override {
    AllocationSourceRecord result;
    if (!statistics_)
      return result;
    const std::optional<NetworkReportRecord> record =
        statistics_->RecordForKey(static_cast<uint32_t>(pipeline_id));
    if (!record)
      return result;
    result.valid = true;
    result.value = static_cast<int32_t>(record->media_ssrc);
    result.max_kbps = static_cast<int32_t>(
        std::min<uint32_t>(record->reported_rate_kbps, INT32_MAX));
    result.target_kbps = static_cast<int32_t>(
        std::min<uint32_t>(record->target_bitrate_kbps, INT32_MAX));
    return result;
  }

 private:
  std::shared_ptr<ReportBlockStatistics> statistics_;
};

// The resilience strategy of the transport side seen through the allocator's
// controller interface: parameters become the strategy's configuration, link
// reports its network state samples, an allocated total its media /
// protection split, and its statistics pass the sub-pipeline's request.
class StrategyResilienceController : public ResilienceController {
 public:
  StrategyResilienceController(std::shared_ptr<ResilienceStrategy> strategy,
                               std::shared_ptr<NBRSessionObserver> observer)
      : strategy_(std::move(strategy)), observer_(std::move(observer)) {
    ApplyConfig();
  }

  void Update(const LinkQualityReport& link_quality,
              int32_t target_bitrate_bps,
              int64_t now_ms) override {
    NetworkStateSample sample;
    // The network controller's own measurement first; the strategies fall
    // back to the round-trip time the allocator reads when it is 0.
    sample.alt_rtt_ms = NonNegative(link_quality.measured_rtt_ms);
    sample.rtt_ms = NonNegative(link_quality.rtt_ms);
    sample.fallback_rtt_ms = NonNegative(link_quality.rtt_ms);
    sample.loss_fraction = std::clamp(link_quality.loss, 0.0f, 1.0f);
    sample.fallback_loss_fraction =
        std::clamp(link_quality.fraction_loss, 0.0f, 1.0f);
    // Queuing delay that grows into jitter is the congestion signal after
    // which loss-free periods switch FEC off.
    sample.congested = (link_quality.flags & kLinkHighJitter) != 0;
    strategy_->Update(sample, NonNegative(target_bitrate_bps), now_ms);
  }

  void MediaRateFor(BwaAllocation& allocation) override {
    BitrateSplit split;
    split.total_bps = allocation.total;
    strategy_->SplitBitrate(split);
    allocation.encoder_rate = NonNegative(split.media_target_bps);
    allocation.remainder = NonNegative(split.protection_bitrate_bps);
    allocation.flag = split.retransmission_limited ? 1 : 0;
    allocation.second_budget = NonNegative(split.retransmission_budget_bps);
    allocation.fw_cnt = split.granted_level;
    allocation.second_count = split.secondary_level_word;
    FecSettingsPair fec;
    FillFecSetting(split.delta_params, 2, fec.first);
    FillFecSetting(split.key_params, 3, fec.second);
    allocation.fec1 = fec.first;
    allocation.fec2 = fec.second;
  }

  void SetParameters(const ResilienceParameterSet& parameters) override {
    parameters_ = parameters;
    ApplyConfig();
  }

  ResilienceParameterSet GetParameters() const override { return parameters_; }

  void SetStatisticsSource(
      std::shared_ptr<ReportBlockStatistics> statistics) override {
    has_statistics_source_ = statistics != nullptr;
    strategy_->SetAllocationSource(
        statistics ? std::make_shared<ReportBlockAllocationSource>(
                         std::move(statistics))
                   : nullptr);
    ApplyConfig();
  }

  BwaAllocationRequest GetAllocationRequest(int64_t now_ms) override {
    const ResilienceStatsRecord stats = strategy_->BuildStats(now_ms);
    BwaAllocationRequest request;
    request.sub_pipeline_id = sub_pipeline_id_;
    request.media_type = observer_->media_type();
    const SessionRates& rates = stats.rates;
    request.m = NonNegative(rates.media_bps);
    request.fec = NonNegative(rates.protection_bps);
    request.r = NonNegative(rates.retransmission_bps);
    request.f_ = NonNegative(rates.type7_bps);
    request.fw = NonNegative(rates.type3_bps);
    request.realsend = NonNegative(
        int64_t{rates.media_bps} + rates.protection_bps +
        rates.retransmission_bps + rates.type7_bps + rates.type3_bps);
    request.window_value1 = observer_->MediaRate(now_ms);
    request.window_value2 = NonNegative(parameters_.rate_window_ms);

    // Rate levels: the media floor, the floor with its protection, the
    // media ceiling and the ceiling with its protection.
    const float ratio =
        std::clamp(strategy_->redundancy_ratio(), 0.0f,
                   std::max(strategy_->MaxProtectionRatio(), 0.0f));
    const uint32_t bt = stats.min_media_bps;
    const uint32_t mi =
        std::max(bt, NonNegative(static_cast<int64_t>(bt * (1.0f + ratio))));
    const uint32_t be = std::max(mi, stats.state.max_target_bps);
    const uint32_t ma = std::max(be, stats.max_total_from_state_bps);
    const bool takes_part = stats.state.max_target_bps > 0;
    request.bt = bt;
    request.mi = mi;
    request.be = be;
    request.ma = ma;
    request.minimum_request_bps = parameters_.minimum_limit_switch ? mi : 0;
    request.maximum_request_bps = takes_part ? ma : 0;
    request.me = be;

    const bool audio = request.media_type == 1 || request.media_type == 5;
    request.priority = audio ? 0 : (request.media_type == 4 ? 1 : 2);
    request.sendable = takes_part ? 1 : 0;
    request.accepts_spare = audio ? 0 : 1;
    request.enabled = 1;
    request.excluded = takes_part ? 0 : 1;
    request.is_received = stats.state.state_recent ? 1 : 0;
    request.factor = std::clamp(stats.media_rate_factor, 0.2f, 1.0f);
    return request;
  }

  void SetRateCalibration(bool enabled) override {
    strategy_->SetFecScaleEnabled(enabled);
  }

  void SetSubPipelineId(uint32_t id) override {
    sub_pipeline_id_ = id;
    strategy_->SetPipelineId(static_cast<int32_t>(id));
  }

  void SetHold(bool hold) override {
    strategy_->SetForceMinMediaRateFactor(hold);
  }

  std::array<uint32_t, 7> GetStatistics() const override {
    const ResilienceStatistics s = strategy_->Statistics();
    return {NonNegative(s.media_bps),
            NonNegative(s.overhead_percent),
            NonNegative(s.retransmission_percent),
            NonNegative(s.fec_use_percent),
            NonNegative(s.split_overhead_percent),
            NonNegative(s.split_retransmission_percent),
            NonNegative(s.split_fec_percent)};
  }

 private:
  static void FillFecSetting(const FecProtectionParams& params,
                             int32_t kind,
                             BwaFecSetting& setting) {
    setting.level = params.rate;
    setting.reserved1 = NonNegative(params.second_rate);
    setting.reserved2 = NonNegative(params.third_value);
    setting.layer_values = static_cast<uint32_t>(params.packed_min_fec_counts);
    setting.kind = kind;
    setting.cap = params.rate_cap;
  }

  // The parameter set in the strategy's terms; fields the set does not carry
  // keep the strategy's defaults.
  void ApplyConfig() {
    ResilienceConfig config;
    config.configured_kind = parameters_.strategy_mode;
    config.use_allocation_source = has_statistics_source_;
    config.floor_to_min_target = parameters_.minimum_limit_switch != 0;
    config.cap_to_state_target = parameters_.maximum_limit_switch != 0;
    config.media_target_factor = parameters_.payload_ratio;
    config.media_window_ms = parameters_.rate_window_ms;
    config.unused_ratio = parameters_.rtx_budget_ratio;
    config.loss_thresholds = parameters_.fractions;
    config.level_hold_value = parameters_.values[0];
    config.low_rtt_ms = parameters_.values[1];
    config.high_rtt_ms = parameters_.values[2];
    config.unused_rtt_ms = parameters_.values[3];
    config.loss_fall_factor = parameters_.factor1;
    config.loss_rise_factor = parameters_.factor2;
    config.delay_budget_ms = static_cast<uint16_t>(
        std::clamp(parameters_.resend_delay_ms, 0, int32_t{UINT16_MAX}));
    config.max_retransmission_rounds = static_cast<uint8_t>(
        std::clamp(parameters_.resend_count, 0, int32_t{UINT8_MAX}));
    config.loss_margin = parameters_.loss_increase;
    config.target_recovery = parameters_.recover_probability;
    config.max_group_packets = static_cast<uint8_t>(
        std::clamp(parameters_.media_packets, 0, int32_t{UINT8_MAX}));
    strategy_->SetConfig(config);
  }

  std::shared_ptr<ResilienceStrategy> strategy_;
  std::shared_ptr<NBRSessionObserver> observer_;
  ResilienceParameterSet parameters_;
  bool has_statistics_source_ = false;
  uint32_t sub_pipeline_id_ = 0;
};

}  // namespace resilience_controller

std::unique_ptr<ResilienceController> CreateResilienceController(
    int mode,
    std::shared_ptr<NBRSessionObserver> observer,
    NbrClock* clock) {
  if (!observer) {
    RTC_LOG(LS_ERROR) << "CreateResilienceController: no session observer";
    return nullptr;
  }
  const int kind = (mode >= 1 && mode <= 4) ? mode : kResilienceVideo;
  std::shared_ptr<ResilienceStrategy> strategy =
      CreateResilienceStrategy(kind, observer, clock);
  if (!strategy)
    return nullptr;
  return std::make_unique<resilience_controller::StrategyResilienceController>(
      std::move(strategy), std::move(observer));
}

std::unique_ptr<ResilienceController> CreateResilienceController(
    int mode,
    std::shared_ptr<NBRSessionObserver> observer) {
  return CreateResilienceController(mode, std::move(observer), nullptr);
}

}  // namespace nbr
