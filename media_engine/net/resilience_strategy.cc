#include "media_engine/net/resilience_strategy.h"

#include <algorithm>
#include <cmath>

#include "media_engine/net/loss_model_strategy.h"

namespace nbr {

namespace {

constexpr float kResilienceMaxRetransmissionOverhead = 5.0f;
constexpr int32_t kResilienceUnlimitedRetransmissionBps = 20000000;
constexpr float kResilienceMinMediaRateFactor = 0.2f;
constexpr int64_t kResilienceFecScaleIntervalMs = 101;
constexpr int64_t kResilienceAudioLevelStepMs = 10000;

// Real to uint32 with truncation, clamped into range (NaN gives 0).
uint32_t ResilienceToUint32(double value) {
  if (!(value > 0))
    return 0;
  if (value >= 4294967295.0)
    return 4294967295u;
  return static_cast<uint32_t>(value);
}

int32_t ResilienceToInt32(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return 2147483647;
  if (value <= -2147483648.0)
    return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

}  // namespace

ResilienceStrategy::ResilienceStrategy(
    std::shared_ptr<NBRSessionObserver> observer,
    float default_max_protection_ratio)
    : observer_(std::move(observer)),
      default_max_protection_ratio_(default_max_protection_ratio),
      max_protection_ratio_(default_max_protection_ratio) {}

ResilienceStrategy::~ResilienceStrategy() = default;

void ResilienceStrategy::SetConfig(const ResilienceConfig& config) {
  config_ = config;
}

ResilienceConfig ResilienceStrategy::GetConfig() const {
  return config_;
}

void ResilienceStrategy::SetAllocationSource(
    std::shared_ptr<AllocationSource> source) {
  allocation_source_ = std::move(source);
}

float ResilienceStrategy::MaxProtectionRatio() const {
  return max_protection_ratio_;
}

uint64_t ResilienceStrategy::LevelWord() const {
  return static_cast<uint64_t>(static_cast<uint32_t>(secondary_level_)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(level_hold_ms_)) << 32);
}

std::pair<uint64_t, uint64_t> ResilienceStrategy::Levels() const {
  return {redundancy_level_, LevelWord()};
}

FecProtectionParams ResilienceStrategy::DeltaParams() const {
  return delta_params_;
}

FecProtectionParams ResilienceStrategy::KeyParams() const {
  return key_params_;
}

uint64_t ResilienceStrategy::ExtraWord() const {
  return extra_word_;
}

void ResilienceStrategy::SetFecScaleEnabled(bool enabled) {
  fec_scale_enabled_ = enabled;
}

void ResilienceStrategy::SetPipelineId(int32_t pipeline_id) {
  pipeline_id_ = pipeline_id;
}

void ResilienceStrategy::SetForceMinMediaRateFactor(bool force) {
  force_min_media_rate_factor_ = force;
}

float ResilienceStrategy::MediaRateFactor() const {
  return media_rate_factor_;
}

ResilienceStatistics ResilienceStrategy::Statistics() const {
  return statistics_;
}

SessionRates ResilienceStrategy::ObserverRates(int64_t now_ms) {
  return observer_ ? observer_->Rates(now_ms, 1) : SessionRates();
}

SessionState ResilienceStrategy::ObserverState() const {
  return observer_ ? observer_->GetState() : SessionState();
}

std::pair<uint32_t, float> ResilienceStrategy::RetransmissionOverhead(
    int64_t now_ms) {
  const SessionRates rates = ObserverRates(now_ms);
  if (rates.media_bps <= 0)
    return {0, 0.0f};
  const float ratio = static_cast<float>(rates.retransmission_bps) /
                      static_cast<float>(rates.media_bps);
  return {static_cast<uint32_t>(rates.media_bps),
          std::min(ratio, kResilienceMaxRetransmissionOverhead)};
}

void ResilienceStrategy::SmoothLoss(float loss_fraction) {
  const float w =
      loss_fraction > smoothed_loss_ ? loss_up_weight_ : loss_down_weight_;
  smoothed_loss_ = (1.0f - w) * loss_fraction + w * smoothed_loss_;
}

std::optional<AllocationSourceRecord> ResilienceStrategy::UsableAllocation()
    const {
  if (!config_.use_allocation_source || !allocation_source_)
    return std::nullopt;
  AllocationSourceRecord record =
      allocation_source_->FindAllocationSource(pipeline_id_);
  if (!record.Usable())
    return std::nullopt;
  return record;
}

uint32_t ResilienceStrategy::TargetFromState(bool use_max,
                                             bool use_source) const {
  const SessionState state = ObserverState();
  uint32_t result = use_max ? state.max_target_bps : state.min_target_bps;
  if (!use_source)
    return result;
  const std::optional<AllocationSourceRecord> allocation = UsableAllocation();
  if (!allocation)
    return result;
  const uint32_t limit = ResilienceToUint32(
      static_cast<double>(allocation->MaxOrTargetKbps()) * 1000.0);
  result = std::min(result, limit);
  if (use_max && uint64_t{state.max_target_bps} < uint64_t{result} + 1000)
    result = state.max_target_bps;
  return result;
}

float ResilienceStrategy::ReportRatio() const {
  return config_.report_mode != 0 ? redundancy_ratio_alt_ : redundancy_ratio_;
}

uint32_t ResilienceStrategy::MinMediaBitrate() {
  return TargetFromState(false, true);
}

uint32_t ResilienceStrategy::MaxTotalBitrate() {
  return ResilienceToUint32((static_cast<double>(ReportRatio()) + 1.0) *
                            TargetFromState(config_.report_mode != 0, true));
}

uint32_t ResilienceStrategy::MaxTotalFromState() {
  return ResilienceToUint32((static_cast<double>(ReportRatio()) + 1.0) *
                            ObserverState().max_target_bps);
}

uint32_t ResilienceStrategy::MaxTotalWithCap() {
  return ResilienceToUint32((static_cast<double>(max_protection_ratio_) + 1.0) *
                            ObserverState().max_target_bps);
}

int32_t ResilienceStrategy::SplitBitrate(BitrateSplit& split) {
  const SessionState state = ObserverState();
  const float fec =
      static_cast<float>(std::max(delta_params_.rate, key_params_.rate)) /
      255.0f;
  const float level = static_cast<float>(redundancy_level_);
  float overhead = fec_scale_ * fec + level + retransmission_share_;
  if (config_.cap_to_max_ratio && max_protection_ratio_ > 0)
    overhead = std::min(overhead, max_protection_ratio_);

  uint32_t effective = split.total_bps;
  if (config_.threshold_split_enabled && split.total_bps >= split.threshold) {
    effective = ResilienceToUint32(
        static_cast<double>(split.threshold) * split.factor +
        static_cast<double>(split.total_bps - split.threshold));
  }
  uint32_t media =
      ResilienceToUint32(static_cast<double>(effective) / (overhead + 1.0));

  const std::optional<AllocationSourceRecord> allocation = UsableAllocation();
  if (allocation) {
    uint32_t cap = ResilienceToUint32(
        static_cast<double>(
            std::max(allocation->MaxOrTargetKbps(), allocation->target_kbps)) *
        1000.0);
    if (uint64_t{cap} + 1000 > state.max_target_bps)
      cap = state.max_target_bps;
    if (cap != 0)
      media = std::min(media, cap);
  }
  if (config_.cap_to_state_target)
    media = std::min(media, TargetFromState(true, true));
  if (config_.floor_to_min_target) {
    uint32_t floor = state.min_target_bps;
    if (allocation) {
      floor = std::min(
          floor,
          ResilienceToUint32(
              static_cast<double>(allocation->MaxOrTargetKbps()) * 1000));
    }
    media = std::max(media, floor);
  }
  if (split.mode == 1 && media > 0.95 * state.max_target_bps)
    media = state.max_target_bps;

  // The room left for protection, as a ratio of the media rate.
  const double total = split.total_bps;
  const double media_d = media;
  double room = 0;
  if (media > 0) {
    const double retransmission =
        std::trunc(static_cast<double>(retransmission_share_) * media_d);
    room = std::max(0.0, (total - media_d - retransmission) / media_d);
  }
  const double wanted = static_cast<double>(fec) + level;
  if (room > std::max(wanted, 0.0))
    room = std::min(room, static_cast<double>(redundancy_ratio_alt_) -
                              retransmission_share_);
  double granted_fec = fec;
  double granted_level = level;
  if (wanted > 0) {
    granted_fec = room * fec / wanted;
    granted_level = room * level / wanted;
  }

  split.retransmission_limited = config_.retransmission_limited;
  split.retransmission_budget_bps =
      config_.retransmission_limited
          ? ResilienceToInt32(total - media_d - granted_fec * media_d)
          : kResilienceUnlimitedRetransmissionBps;
  split.media_target_bps =
      ResilienceToInt32(media_d * config_.media_target_factor);
  split.protection_bitrate_bps = ResilienceToInt32(total - media_d);
  split.secondary_level_word = LevelWord();
  split.granted_level =
      static_cast<uint64_t>(std::max(0.0, std::round(granted_level)));
  const int32_t granted_rate = ResilienceToInt32(255.0 * granted_fec);
  split.delta_params = delta_params_;
  split.delta_params.rate = granted_rate;
  split.delta_params.rate_cap = granted_rate;
  split.key_params = key_params_;
  split.key_params.rate = granted_rate;
  split.key_params.rate_cap = granted_rate;

  applied_fec_ratio_ = static_cast<float>(granted_fec);
  statistics_.split_fec_percent = ResilienceToInt32(100.0 * granted_fec);
  statistics_.split_retransmission_percent =
      ResilienceToInt32(100.0 * retransmission_share_);
  statistics_.split_overhead_percent =
      media > 0 ? ResilienceToInt32(100.0 * (total - media_d) / media_d) : 0;
  return statistics_.split_overhead_percent;
}

void ResilienceStrategy::UpdateMediaRateFactor(int64_t now_ms,
                                               const SessionRates& rates) {
  if (force_min_media_rate_factor_) {
    media_rate_factor_ = kResilienceMinMediaRateFactor;
    media_rate_factor_time_ms_ = now_ms;
    return;
  }
  const double short_rate = observer_ ? observer_->MediaRate(now_ms) : 0;
  const double long_rate = rates.media_bps;
  if (0.75 * short_rate > long_rate) {
    if (short_rate > 0) {
      media_rate_factor_ = static_cast<float>(
          std::max(static_cast<double>(kResilienceMinMediaRateFactor),
                   long_rate * media_rate_factor_ / short_rate));
      media_rate_factor_time_ms_ = now_ms;
    }
  } else if (now_ms - media_rate_factor_time_ms_ >= 1000) {
    media_rate_factor_ = std::min(1.0f, media_rate_factor_ * 2.0f);
    media_rate_factor_time_ms_ = now_ms;
  }
  media_rate_factor_ =
      std::max(media_rate_factor_, kResilienceMinMediaRateFactor);
}

ResilienceStatsRecord ResilienceStrategy::BuildStats(int64_t now_ms) {
  const SessionRates rates = ObserverRates(now_ms);
  UpdateMediaRateFactor(now_ms, rates);
  ResilienceStatsRecord record;
  record.state = ObserverState();
  record.rates = rates;
  const double media = rates.media_bps;
  const double total = media + rates.protection_bps + rates.retransmission_bps +
                       rates.type7_bps + rates.type3_bps;
  if (media > 0) {
    retransmission_share_ =
        static_cast<float>(rates.retransmission_bps / media);
    statistics_.retransmission_percent =
        ResilienceToInt32(100.0 * retransmission_share_);
    if (applied_fec_ratio_ != 0) {
      const double actual = rates.protection_bps / media;
      if (fec_scale_enabled_) {
        if (now_ms - fec_scale_time_ms_ >= kResilienceFecScaleIntervalMs) {
          fec_scale_ = static_cast<float>(
              std::clamp(0.02 * actual / applied_fec_ratio_ + 0.98 * fec_scale_,
                         1.0, 3.0));
          fec_scale_time_ms_ = now_ms;
        }
      } else {
        fec_scale_ = 1.0f;
      }
      statistics_.fec_use_percent = ResilienceToInt32(100.0 * actual);
    } else {
      fec_scale_ = 1.0f;
      statistics_.fec_use_percent = 100;
    }
    statistics_.media_bps = rates.media_bps;
    statistics_.overhead_percent =
        ResilienceToInt32(100.0 * (total - media) / media);
  } else {
    retransmission_share_ = 0.0f;
    statistics_.retransmission_percent = 0;
    statistics_.overhead_percent = 0;
    statistics_.media_bps = 0;
    statistics_.fec_use_percent = 100;
    fec_scale_ = 1.0f;
  }
  last_stats_time_ms_ = now_ms;

  record.statistics = statistics_;
  if (observer_) {
    record.pipeline_id = observer_->pipeline_id();
    record.media_type = observer_->media_type();
    record.content_flag = observer_->content_flag();
  }
  record.min_media_bps = MinMediaBitrate();
  record.max_total_bps = MaxTotalBitrate();
  record.max_total_from_state_bps = MaxTotalFromState();
  record.max_total_with_cap_bps = MaxTotalWithCap();
  record.report_mode = config_.report_mode;
  record.stats_flag = config_.stats_flag;
  record.state_flag_negated = !record.state.state_flag;
  record.media_rate_factor = media_rate_factor_;
  return record;
}

// Screen kind.

ScreenResilienceStrategy::ScreenResilienceStrategy(
    std::shared_ptr<NBRSessionObserver> observer)
    : ResilienceStrategy(std::move(observer), 1.0f) {}

void ScreenResilienceStrategy::Update(const NetworkStateSample& sample,
                                      uint32_t /*bitrate_bps*/,
                                      int64_t now_ms) {
  SmoothLoss(sample.loss_fraction);
  float c = 0.25f;
  if (smoothed_loss_ >= 0.2f)
    c = 0.5f;
  else if (smoothed_loss_ >= 0.1f)
    c = 0.33f;
  retransmission_ratio_ = c / (1.0f - c);
  if (config_.screen_max_ratio)
    max_protection_ratio_ = *config_.screen_max_ratio;
  const float overhead = RetransmissionOverhead(now_ms).second;
  redundancy_ratio_ = overhead;
  redundancy_ratio_alt_ = overhead;
}

// Video kind.

VideoResilienceStrategy::VideoResilienceStrategy(
    std::shared_ptr<NBRSessionObserver> observer)
    : ResilienceStrategy(std::move(observer), 2.0f) {}

void VideoResilienceStrategy::Update(const NetworkStateSample& sample,
                                     uint32_t /*bitrate_bps*/,
                                     int64_t now_ms) {
  protection_factor_ =
      std::max(static_cast<float>(config_.max_protection_factor), 1.0f);
  max_protection_ratio_ = protection_factor_ + 1.0f;
  if (config_.video_max_ratio)
    max_protection_ratio_ = *config_.video_max_ratio;
  fec_control_.Update(sample, now_ms);
  SmoothLoss(sample.loss_fraction);
  const float loss_percent = 100.0f * smoothed_loss_;
  const uint32_t rtt =
      sample.alt_rtt_ms != 0 ? sample.alt_rtt_ms : sample.fallback_rtt_ms;

  double c = 1.0;
  if (fec_control_.IsNoFec()) {
    delta_params_ = FecProtectionParams();
    key_params_ = FecProtectionParams();
  } else {
    loss_counter_ = loss_percent > 0 ? loss_counter_ + 1.0f : 0.0f;
    double d = 0;
    if (loss_counter_ >= 3.0f) {
      d = std::trunc(loss_percent);
      if (d > 98)
        d = 99;
    }
    const double e = static_cast<double>(protection_factor_) * 255.0;
    double r = e;
    if (d <= 10 || rtt <= 199)
      r = e * d / (100.0 - d) * 2.0;
    r = std::trunc(r);
    if (r > 0 && r < e / 4)
      r = e / 4;
    else if (r >= e / 4 && r < e / 2)
      r = e / 2;
    else if (r >= e / 2)
      r = e;
    const int32_t rate = ResilienceToInt32(
        std::max(r, static_cast<double>(config_.min_protection_ratio) * 255.0));
    c = 1.0 / (rate / 255.0 + 1.0);
    const int32_t cap = ResilienceToInt32(rate * 1.2);
    delta_params_ = FecProtectionParams{rate, 0, 0, 0, 1, cap};
    key_params_ = FecProtectionParams{rate, 0, 0, 0, 3, cap};
  }

  // Retransmission allowance.
  const double l = smoothed_loss_;
  const double p = l + l * l + l * l * l;
  const SessionRates rates = ObserverRates(now_ms);
  const double sum = static_cast<double>(rates.media_bps) +
                     rates.protection_bps + rates.retransmission_bps;
  const double share = sum > 0 ? rates.retransmission_bps / sum : 0.0;
  const double y =
      std::min(0.5, 4.0 * std::min(0.5, std::max(p / (p + 1.0) * c, share)));
  retransmission_ratio_ = static_cast<float>(y / (1.0 - y));

  const float ratio =
      static_cast<float>(std::max(delta_params_.rate, key_params_.rate)) /
          255.0f +
      RetransmissionOverhead(now_ms).second;
  redundancy_ratio_ = ratio;
  redundancy_ratio_alt_ = ratio;
}

// Audio kind.

AudioResilienceStrategy::AudioResilienceStrategy(
    std::shared_ptr<NBRSessionObserver> observer)
    : ResilienceStrategy(std::move(observer), 5.0f) {}

void AudioResilienceStrategy::Update(const NetworkStateSample& sample,
                                     uint32_t /*bitrate_bps*/,
                                     int64_t now_ms) {
  retransmission_ratio_ = 4.0f;
  last_loss_ = sample.loss_fraction;
  last_rtt_ms_ = sample.rtt_ms;
  audio_fec_control_.Update(sample, now_ms);

  const auto& thresholds = config_.loss_thresholds;
  const float loss = sample.loss_fraction;
  const int64_t rtt = sample.rtt_ms;
  int32_t level = 0;
  if (loss >= thresholds[3])
    level = 4;
  else if (loss >= thresholds[2])
    level = 3;
  else if (loss >= thresholds[1])
    level = 2;
  else if (loss >= thresholds[0])
    level = 1;
  if (level >= 2 && rtt < config_.low_rtt_ms)
    level = 1;

  if (level >= current_level_) {
    current_level_ = level;
    level_time_ms_ = now_ms;
  } else if (now_ms - level_time_ms_ >= kResilienceAudioLevelStepMs) {
    // Falls one step at a time, each after a full hold period.
    current_level_ -= 1;
    level_time_ms_ = now_ms;
  }
  if (audio_fec_control_.IsNoFec())
    current_level_ = 0;
  redundancy_level_ = static_cast<uint64_t>(current_level_);

  int32_t secondary = 1;
  if (loss >= thresholds[3])
    secondary = 4;
  else if (loss >= thresholds[2])
    secondary = 3;
  else if (loss >= thresholds[1])
    secondary = 2;
  if (rtt >= config_.high_rtt_ms)
    secondary += 2;
  secondary_level_ = secondary;
  level_hold_ms_ = config_.level_hold_value;

  const float ratio = RetransmissionOverhead(now_ms).second +
                      static_cast<float>(redundancy_level_);
  redundancy_ratio_ = ratio;
  redundancy_ratio_alt_ = ratio;
}

int32_t AudioResilienceStrategy::SplitBitrate(BitrateSplit& split) {
  const int32_t result = ResilienceStrategy::SplitBitrate(split);
  if (split.granted_level < redundancy_level_) {
    level_hold_ms_ *= 2;
    redundancy_level_ = split.granted_level;
  }
  return result;
}

uint32_t AudioResilienceStrategy::AudioBound(uint32_t base_result) const {
  if (config_.report_mode == 0)
    return base_result;
  return ResilienceToUint32((static_cast<double>(max_protection_ratio_) + 1.0) *
                            ObserverState().max_target_bps);
}

uint32_t AudioResilienceStrategy::MaxTotalBitrate() {
  return AudioBound(ResilienceStrategy::MaxTotalBitrate());
}

uint32_t AudioResilienceStrategy::MaxTotalFromState() {
  return AudioBound(ResilienceStrategy::MaxTotalFromState());
}

uint32_t AudioResilienceStrategy::MaxTotalWithCap() {
  return AudioBound(ResilienceStrategy::MaxTotalWithCap());
}

void AudioResilienceStrategy::UpdateMediaRateFactor(
    int64_t /*now_ms*/,
    const SessionRates& /*rates*/) {
  media_rate_factor_ = 1.0f;
}

std::shared_ptr<ResilienceStrategy> CreateResilienceStrategy(
    int kind,
    std::shared_ptr<NBRSessionObserver> observer,
    NbrClock* clock) {
  switch (kind) {
    case kResilienceScreen:
      return std::make_shared<ScreenResilienceStrategy>(std::move(observer));
    case kResilienceAudio:
      return std::make_shared<AudioResilienceStrategy>(std::move(observer));
    case kResilienceLossModel:
      return std::make_shared<LossModelResilienceStrategy>(std::move(observer),
                                                           clock);
    default:
      return std::make_shared<VideoResilienceStrategy>(std::move(observer));
  }
}

}  // namespace nbr
