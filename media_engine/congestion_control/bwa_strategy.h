// Strategies that split the send-side target bitrate among the sub-pipelines
// of a transport pipeline, and the records they exchange with the bitrate
// allocator.
//
// The allocator gathers one BwaAllocationRequest per sub-pipeline from its
// resilience controllers, hands them to its BwaStrategy and receives one
// BwaAllocation per sub-pipeline id. Strategies are called only under the
// controller's lock; they hold no lock of their own.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {

class NetworkStatistics;
class ReportBlockStatistics;

// What a resilience controller reports for its sub-pipeline before each
// allocation. Rates are bits per second.
struct BwaAllocationRequest {
  uint32_t minimum_request_bps = 0;  // 0 = none.
  uint32_t maximum_request_bps = 0;  // 0 = none.
  uint32_t window_value1 = 0;
  uint32_t window_value2 = 0;
  uint32_t unused1 = 0;
  uint8_t excluded = 0;
  uint8_t is_received = 0;
  uint8_t enabled = 0;
  uint32_t m = 0;    // Media rate.
  uint32_t fec = 0;  // FEC rate.
  uint32_t r = 0;    // Retransmission rate.
  uint32_t f_ = 0;   // FEC of retransmissions.
  uint32_t unused2 = 0;
  uint32_t fw = 0;
  uint32_t sub_pipeline_id = 0;
  int32_t media_type = 0;  // 1 audio, 2 video, 4 screen, 5 second audio kind.
  uint8_t priority = 0;
  uint32_t bt = 0;
  uint32_t mi = 0;
  uint32_t be = 0;
  uint32_t ma = 0;
  uint8_t sendable = 0;  // 0 = muted.
  uint8_t accepts_spare = 0;
  uint32_t me = 0;  // Weight of the proportional distribution.
  bool has_ratio = false;
  float ratio = 0.0f;  // Unused fraction of the sub-pipeline's budget.
  uint32_t realsend = 0;
  float factor = 1.0f;
};

// One forward-error-correction setting: levels and caps in 1/255 of the
// media rate; the layer values hold three octet-wide values.
struct BwaFecSetting {
  int32_t level = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint32_t layer_values = 0;
  int32_t kind = 0;
  int32_t cap = 0;
};

// The two FEC settings a resilience controller fills for an allocation
// (delta frames, then key frames) and a trailing value. A new pair is all
// zero, so a setting the controller leaves alone reaches the allocation
// cleared.
struct FecSettingsPair {
  FecSettingsPair() = default;
  FecSettingsPair(const BwaFecSetting& first_setting,
                  const BwaFecSetting& second_setting)
      : first(first_setting), second(second_setting) {}

  BwaFecSetting first;
  BwaFecSetting second;
  uint32_t value = 0;
};

// The allocation of one sub-pipeline.
struct BwaAllocation {
  uint32_t total = 0;
  int32_t media_type = 0;
  int32_t threshold1 = -1;  // -1 = off.
  int32_t threshold2 = -1;  // -1 = off.
  uint32_t remainder = 0;
  uint32_t encoder_rate = 0;
  uint8_t flag = 0;
  uint32_t second_budget = 0;
  float send_factor = 1.0f;
  uint32_t spare = 0;
  uint64_t fw_cnt = 0;
  uint64_t second_count = 0;
  BwaFecSetting fec1;
  BwaFecSetting fec2;
  int32_t layer_budget = 0;
  int32_t layer_count = 0;
};

using BwaAllocationMap = std::map<uint32_t, BwaAllocation>;
using BwaLogTexts = std::map<uint32_t, std::string>;

// The parameters every strategy holds; the defaults are those of a new
// record.
struct BwaStrategyParams {
  bool loss_table_switch = false;
  bool low_loss_switch = false;
  bool loss_table_veto = false;
  bool controller_mode3 = false;
  int32_t rtt_threshold_ms = 500;
  int32_t indicator_offset = 4;
  int32_t indicator_step = 1;
  bool layer_split_switch = false;
  uint16_t video_fec_cap = 0;   // × 255.
  uint16_t audio_fec_cap = 0;   // × 255.
  uint16_t screen_fec_cap = 0;  // × 255.
  uint16_t layer_high_threshold = 100;
  uint16_t layer_low_threshold = 5;
  uint16_t layer_budget = 200;
  int32_t statistics_hold_time_ms = 10000;
  bool short_hold = false;
  bool capacity_blend_switch = false;
  bool loss_blend_switch = true;
  int32_t congestion_count_numerator = 600;
  int32_t congestion_count_denominator = 100;
  int32_t audio_default_rate_bps = 60000;
  int32_t video_default_rate_bps = 100000;
  bool remote_loss_switch = false;
  int32_t video_floor_bps = 0;
  int32_t video_cap_bps = 0;
  bool high_loss_cap_switch = false;
  int32_t high_loss_cap_bps = 200000;
};

class BwaStrategy {
 public:
  BwaStrategy() = default;
  BwaStrategy(const BwaStrategy&) = delete;
  BwaStrategy& operator=(const BwaStrategy&) = delete;
  virtual ~BwaStrategy() = default;

  // `requests` in the allocator's ascending id order. `log_texts` receives
  // per-sub-pipeline log fragments when `log` is set; it may be null.
  virtual BwaAllocationMap Allocate(
      const std::vector<BwaAllocationRequest>& requests,
      int64_t now_ms,
      bool log,
      BwaLogTexts* log_texts);
  virtual bool StrategyFlag() const;
  virtual void SetParams(const BwaStrategyParams& params);
  virtual void SetTarget(const TargetRateRecord& target);
  virtual void SetProportionalSwitch(uint8_t value) = 0;
  virtual void SetCapacityCapSwitch(uint8_t value) = 0;

  const BwaStrategyParams& params() const { return params_; }
  const TargetRateRecord& target() const { return target_; }

 protected:
  BwaStrategyParams params_;
  TargetRateRecord target_;
};

// Fills the requests' rate levels (bt, mi, be, ma) in priority order and then
// passes spare rate down that order.
class TieredBwaStrategy : public BwaStrategy {
 public:
  TieredBwaStrategy(uint8_t proportional_switch, uint8_t capacity_cap_switch);

  BwaAllocationMap Allocate(const std::vector<BwaAllocationRequest>& requests,
                            int64_t now_ms,
                            bool log,
                            BwaLogTexts* log_texts) override;
  void SetProportionalSwitch(uint8_t value) override;
  void SetCapacityCapSwitch(uint8_t value) override;

 private:
  uint8_t proportional_switch_ = 0;
  uint8_t capacity_cap_switch_ = 0;
};

// The strategy parameters of a configuration pass: each value the stream
// options or the congestion-control configuration holds replaces the record's
// default. The controller sets `controller_mode3` itself.
BwaStrategyParams MakeBwaStrategyParams(const StreamOptions& stream_options,
                                        const CongestionControlConfig& config);

// Mode 1: the tiered strategy; mode 0: the adaptive strategy over the shared
// statistics; any other mode: null.
std::unique_ptr<BwaStrategy> CreateBwaStrategy(
    int mode,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics,
    uint8_t proportional_switch,
    uint8_t capacity_cap_switch);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_H_
