// Resilience strategies: for one sending media pipeline, how much of the
// allocated bitrate goes to protection and in which form (FEC parameters for
// delta and key frames, an audio redundancy level, a retransmission
// allowance). The bandwidth allocator creates one per pipeline with
// CreateResilienceStrategy, feeds it network state samples through Update and
// asks it to split the pipeline's bitrate with SplitBitrate.
//
// Kinds: 1 screen (retransmission allowance from loss thresholds, no FEC),
// 3 audio (redundancy level from loss and RTT), 4 loss model (FEC count from a
// binomial loss model, see loss_model_strategy.h), every other code video
// (FEC rate in quarter steps from the smoothed loss).
//
// Not thread-safe: the allocator serialises every call. All outputs are zero
// until the first Update.
#ifndef MEDIA_ENGINE_NET_RESILIENCE_STRATEGY_H_
#define MEDIA_ENGINE_NET_RESILIENCE_STRATEGY_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/net/fec_protection_params.h"
#include "media_engine/net/nbr_fec_control.h"
#include "media_engine/net/nbr_session_observer.h"

namespace nbr {

enum ResilienceStrategyKind : int32_t {
  kResilienceScreen = 1,
  kResilienceVideo = 2,
  kResilienceAudio = 3,
  kResilienceLossModel = 4,
};

// A pipeline's resilience settings; the defaults are those the allocator uses
// when the engine configuration gives none.
struct ResilienceConfig {
  uint8_t configured_kind = 0;
  // Bound bitrates by the pipeline's allocation.
  bool use_allocation_source = false;
  bool floor_to_min_target = true;
  bool cap_to_state_target = true;
  float media_target_factor = 1.0f;
  // Which redundancy ratio the bound queries use (0 the first, 1 the second).
  uint8_t report_mode = 0;
  uint8_t stats_flag = 1;
  bool threshold_split_enabled = false;
  bool cap_to_max_ratio = true;
  // The window the allocator gives to the session observer.
  int32_t media_window_ms = 300;
  uint8_t max_protection_factor = 0;
  float unused_ratio = 5.0f;
  bool retransmission_limited = true;
  // Loss-model kind only.
  int32_t protection_bitrate_threshold_kbps = 0;
  std::optional<float> screen_max_ratio;
  std::optional<float> video_max_ratio;
  float min_protection_ratio = 0.0f;
  int32_t unused_value = 0;
  std::array<float, 4> loss_thresholds = {0.1f, 0.25f, 0.55f, 1.0f};
  int32_t level_hold_value = 400;
  int32_t low_rtt_ms = 100;
  int32_t high_rtt_ms = 400;
  int32_t unused_rtt_ms = 280;
  // Loss-model kind only.
  float loss_fall_factor = 0.04f;
  float loss_rise_factor = 0.04f;
  uint16_t delay_budget_ms = 500;
  uint8_t max_retransmission_rounds = 10;
  float loss_margin = 0.05f;
  float target_recovery = 0.995f;
  uint8_t max_group_packets = 10;
  std::optional<float> loss_model_max_ratio;
};

// The eight statistics integers of a strategy.
struct ResilienceStatistics {
  int32_t media_bps = 0;
  int32_t overhead_percent = 0;
  int32_t retransmission_percent = 0;
  int32_t fec_use_percent = 0;
  int32_t split_overhead_percent = 0;
  int32_t split_retransmission_percent = 0;
  int32_t split_fec_percent = 0;
  int32_t reserved = 100;
};

// What BuildStats reports to the allocator.
struct ResilienceStatsRecord {
  int32_t pipeline_id = 0;
  int32_t media_type = 0;
  uint8_t content_flag = 0;
  SessionState state;
  SessionRates rates;
  ResilienceStatistics statistics;
  uint32_t min_media_bps = 0;
  uint32_t max_total_bps = 0;
  uint32_t max_total_from_state_bps = 0;
  uint32_t max_total_with_cap_bps = 0;
  uint8_t report_mode = 0;
  uint8_t stats_flag = 0;
  bool state_flag_negated = true;
  float media_rate_factor = 1.0f;
};

class ResilienceStrategy {
 public:
  virtual ~ResilienceStrategy();

  virtual void Update(const NetworkStateSample& sample,
                      uint32_t bitrate_bps,
                      int64_t now_ms) = 0;
  // Fills the outputs of `split`; returns the split overhead percent.
  virtual int32_t SplitBitrate(BitrateSplit& split);
  virtual void SetConfig(const ResilienceConfig& config);
  virtual ResilienceConfig GetConfig() const;
  virtual void SetAllocationSource(std::shared_ptr<AllocationSource> source);
  virtual float MaxProtectionRatio() const;
  // (redundancy level, word: low 32 bits secondary level, high 32 bits level
  // hold time in ms).
  virtual std::pair<uint64_t, uint64_t> Levels() const;
  virtual FecProtectionParams DeltaParams() const;
  virtual FecProtectionParams KeyParams() const;
  virtual uint64_t ExtraWord() const;
  virtual ResilienceStatsRecord BuildStats(int64_t now_ms);
  virtual void SetFecScaleEnabled(bool enabled);
  virtual void SetPipelineId(int32_t pipeline_id);
  virtual void SetForceMinMediaRateFactor(bool force);
  virtual float MediaRateFactor() const;
  virtual ResilienceStatistics Statistics() const;
  // Bitrate bounds in bps.
  virtual uint32_t MinMediaBitrate();
  virtual uint32_t MaxTotalBitrate();
  virtual uint32_t MaxTotalFromState();
  virtual uint32_t MaxTotalWithCap();
  virtual void UpdateMediaRateFactor(int64_t now_ms, const SessionRates& rates);

  // (media bps, min(retransmission rate / media rate, 5)); (0, 0) without
  // media.
  std::pair<uint32_t, float> RetransmissionOverhead(int64_t now_ms);

  float retransmission_ratio() const { return retransmission_ratio_; }
  float redundancy_ratio() const { return redundancy_ratio_; }
  float redundancy_ratio_alt() const { return redundancy_ratio_alt_; }
  float fec_scale() const { return fec_scale_; }

 protected:
  ResilienceStrategy(std::shared_ptr<NBRSessionObserver> observer,
                     float default_max_protection_ratio);

  // Exponential loss smoothing of the screen and video kinds.
  void SmoothLoss(float loss_fraction);
  // The observer's maximum (use_max) or minimum target, bounded by the
  // allocation when `use_source` and the configuration allow it.
  uint32_t TargetFromState(bool use_max, bool use_source) const;
  std::optional<AllocationSourceRecord> UsableAllocation() const;
  SessionRates ObserverRates(int64_t now_ms);
  SessionState ObserverState() const;
  float ReportRatio() const;
  uint64_t LevelWord() const;

  NBRFecControl fec_control_;
  ResilienceConfig config_;
  std::shared_ptr<NBRSessionObserver> observer_;
  int64_t last_stats_time_ms_ = 0;
  std::shared_ptr<AllocationSource> allocation_source_;
  int32_t pipeline_id_ = 0;
  float redundancy_ratio_ = 0.0f;
  float redundancy_ratio_alt_ = 0.0f;
  float retransmission_share_ = 0.0f;
  float retransmission_ratio_ = 0.0f;
  int64_t media_rate_factor_time_ms_ = 0;
  uint64_t redundancy_level_ = 0;
  int32_t secondary_level_ = 0;
  int32_t level_hold_ms_ = 0;
  FecProtectionParams delta_params_;
  uint64_t extra_word_ = 0;
  FecProtectionParams key_params_;
  const float default_max_protection_ratio_;
  float max_protection_ratio_;
  float smoothed_loss_ = 0.0f;
  float loss_up_weight_ = 0.9f;
  float loss_down_weight_ = 0.98f;
  float media_rate_factor_ = 1.0f;
  bool force_min_media_rate_factor_ = false;
  ResilienceStatistics statistics_;
  int64_t fec_scale_time_ms_ = 0;
  float fec_scale_ = 1.0f;
  float applied_fec_ratio_ = 0.0f;
  bool fec_scale_enabled_ = false;
};

class ScreenResilienceStrategy : public ResilienceStrategy {
 public:
  explicit ScreenResilienceStrategy(
      std::shared_ptr<NBRSessionObserver> observer);
  void Update(const NetworkStateSample& sample,
              uint32_t bitrate_bps,
              int64_t now_ms) override;
};

class VideoResilienceStrategy : public ResilienceStrategy {
 public:
  explicit VideoResilienceStrategy(
      std::shared_ptr<NBRSessionObserver> observer);
  void Update(const NetworkStateSample& sample,
              uint32_t bitrate_bps,
              int64_t now_ms) override;

  float protection_factor() const { return protection_factor_; }
  bool fec_off() const { return fec_control_.IsNoFec(); }

 private:
  float loss_counter_ = 0.0f;
  float protection_factor_ = 1.0f;
};

class AudioResilienceStrategy : public ResilienceStrategy {
 public:
  explicit AudioResilienceStrategy(
      std::shared_ptr<NBRSessionObserver> observer);
  void Update(const NetworkStateSample& sample,
              uint32_t bitrate_bps,
              int64_t now_ms) override;
  int32_t SplitBitrate(BitrateSplit& split) override;
  uint32_t MaxTotalBitrate() override;
  uint32_t MaxTotalFromState() override;
  uint32_t MaxTotalWithCap() override;
  void UpdateMediaRateFactor(int64_t now_ms,
                             const SessionRates& rates) override;

  int32_t current_level() const { return current_level_; }

 private:
  uint32_t AudioBound(uint32_t base_result) const;

  int64_t last_rtt_ms_ = 0;
  float last_loss_ = 0.0f;
  int32_t current_level_ = 0;
  int64_t level_time_ms_ = 0;
  NBRFecControl audio_fec_control_;
};

// Creates the strategy of `kind` for a pipeline whose session observer is
// `observer`. `clock` serves the bound queries of the loss-model kind, which
// take no time argument; null means the steady clock. The clock must outlive
// the strategy.
std::shared_ptr<ResilienceStrategy> CreateResilienceStrategy(
    int kind,
    std::shared_ptr<NBRSessionObserver> observer,
    NbrClock* clock = nullptr);

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_RESILIENCE_STRATEGY_H_
