// Network-quality evaluation and bandwidth classification of the report
// cycle: the network-MOS level of one stream (EvaluateNetworkMos), the
// adjustment of a stream's own level by its headroom class
// (AdjustNetworkLevel) and the send and receive bandwidth states
// (ClassifyBandwidth, UpdateBandwidthStates). Plain functions over the
// caller's records; no locks.
#ifndef MEDIA_ENGINE_PERF_NBR_NETWORK_QUALITY_H_
#define MEDIA_ENGINE_PERF_NBR_NETWORK_QUALITY_H_

#include <cstdint>

namespace vexo {

// The network-quality configuration block, copied each cycle from the
// engine configuration.
struct NetworkQualityConfig {
  uint8_t evaluation_enabled = 1;
  uint8_t rate_ratio_raise = 1;
  uint8_t headroom_adjust = 0;
  uint8_t cpu_override = 1;
  uint8_t further_flag = 0;
  uint8_t rate_audio_screen_streams = 1;
  int32_t delay_threshold = 1000;
  int32_t screen_delay_threshold = 100;
  float loss_threshold = 0.6f;
  float screen_loss_threshold = 0.4f;
  float rate_ratio_threshold = 0.25f;
  float headroom_loss_threshold = 0.1f;
  float screen_headroom_loss_threshold = 0.08f;
  float video_stall_ratio_threshold = 0.6f;
  float audio_stall_ratio_threshold = 0.3f;
  float screen_stall_ratio_threshold = 0.8f;
  int32_t e2e_delay_threshold = 1200;
  int32_t screen_e2e_delay_threshold = 1800;
  float cpu_limit = 0.8f;
  int32_t bw_exlow_threshold = 100;
  int32_t bw_low_threshold = 300;
  int32_t bandwidth_margin = 50;
  int32_t addition = 200;
  int32_t bandwidth_hold_cycles = 4;
};

// What one evaluation looks at.
struct NetworkMosInput {
  uint8_t send_side = 1;  // 1 send, 0 receive
  uint8_t audio = 0;
  uint8_t screen = 0;
  float loss = 0;
  int32_t rtt = 0;
  float rate_ratio = 0;
  float remote_loss = 0;  // headroom loss input
  float cpu_usage = 0;
  // Receive side.
  float fraction_lost = 0;
  int32_t mos_level_in = 0;
  int64_t e2e_delay = 0;
  float stall_ratio = 0;
};

// Fills level, headroom class and reported level (all 0 first; nothing more
// when the evaluation does not apply).
void EvaluateNetworkMos(const NetworkQualityConfig& config,
                        const NetworkMosInput& input,
                        int32_t* level,
                        int32_t* headroom_class,
                        int32_t* reported_level);

// The stream's own level changed by its headroom class as the reported
// level is; 0 (and `secondary` 0) when the level is 0 or evaluation is off.
void AdjustNetworkLevel(const NetworkQualityConfig& config,
                        int32_t headroom_class,
                        int32_t own_level,
                        int32_t* adjusted_level,
                        int32_t* secondary);

// One direction's bandwidth state: 0 no estimate, 1 normal, 2 low, 3
// extra-low.
struct BandwidthState {
  uint32_t state = 0;
  int32_t zero_run = 0;
  int32_t rise_run = 0;
  int32_t second_rise_run = 0;
  int32_t held = 0;
  int32_t exlow_threshold = 0;
  int32_t low_threshold = 0;
  int32_t margin = 50;
  int32_t hold_cycles = 4;
};

// Moves `state` by the value `v` and returns the classified bandwidth.
int32_t ClassifyBandwidth(BandwidthState* state, int32_t v);

// The thresholds of one direction for `active_streams` streams: the
// configured ones, raised by `addition` from three streams on.
void SetBandwidthThresholds(const NetworkQualityConfig& config,
                            uint32_t active_streams,
                            BandwidthState* state);

struct BandwidthStateBlock {
  NetworkQualityConfig config;
  BandwidthState send;
  BandwidthState receive;
  int32_t send_bandwidth = 0;
  int32_t receive_bandwidth = 0;
};

// Sets both directions' thresholds and classifies both values.
void UpdateBandwidthStates(BandwidthStateBlock* block,
                           uint32_t active_send_streams,
                           int32_t send_estimate_kbps,
                           uint32_t active_receive_streams,
                           int32_t receive_bandwidth);

}  // namespace vexo

#endif  // MEDIA_ENGINE_PERF_NBR_NETWORK_QUALITY_H_
