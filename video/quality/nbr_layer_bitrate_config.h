/*
 * Plain records with which the bitrate analysis describes the simulcast
 * layers of a send stream to its strategies (layer bitrate allocators, layer
 * pre-allocators and their selectors): the per-layer bitrate configuration,
 * the shared allocation settings and the per-unit selection input. Every
 * holder keeps its own copy. Also the small helpers the strategies share:
 * layer masks, bit reversal, the preferred demand level, the reorder by
 * demand share and a sample window stamped on the caller's clock.
 */
#ifndef VIDEO_QUALITY_NBR_LAYER_BITRATE_CONFIG_H_
#define VIDEO_QUALITY_NBR_LAYER_BITRATE_CONFIG_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/context/nbr_layer_bitrate_record.h"

namespace nbr {

struct NBRSimFallbackConfig;

// "{[res: WxH, fps:F, Bitrate min: m, target: t, max: M]...}".
std::string LayerBitrateConfigText(const std::vector<LayerBitrateConfig>& list);

// The "simfallback" section of "engine_VPM"; each member is absent unless
// the configuration carries its key (readers apply their own defaults).
// "threshold" and "resume_buffer" are factors (the configuration gives them
// in tenths); "adjust_interval" is in ms.
struct SimFallbackConfig {
  std::optional<bool> force_enable;
  std::optional<int32_t> dn_bwe_ms;
  std::optional<int32_t> up_bwe_ms;
  std::optional<int32_t> bwe_frames;
  std::optional<float> threshold;
  std::optional<float> resume_buffer;
  std::optional<float> adjust_interval;
  std::optional<int32_t> start_wait;

  static SimFallbackConfig FromEngineConfig(const NBRSimFallbackConfig& c);
};

// The settings the bitrate analysis hands to both strategy factories.
struct BitrateAllocationConfig {
  // The "ondemand" "enable" setting.
  bool on_demand_enabled = false;
  // The allocator's algorithm.
  bool min_first = false;
  int32_t allocation_mode = 0;
  // Below this budget the allocators and pre-allocators may keep their
  // start-up behaviour.
  int32_t bitrate_threshold = 800000;
  int64_t startup_time_ms = 0;
  // Not read by the strategies.
  float spare_factor = 1.5f;
  // The on-demand rate subscription's factor for a layer being switched on.
  float start_factor = 1.5f;
  // How long a layer whose need no longer fits keeps running (ms); -1 never.
  int64_t hold_time_ms = -1;
  SimFallbackConfig sim_fallback;
  bool on_demand_enabled_copy = false;
  bool perf_fallback_enabled = false;
  // The send context's fallback option; 1 turns the fallback on when
  // "force_enable" is absent.
  int32_t fallback_option = 0;
  bool caps_for_screen = false;
  bool caps_for_camera = false;
  bool reorder_by_share = false;
};

// The input of every layer selection, filled by the bitrate analysis per unit.
struct PreAllocationInput {
  uint32_t demand_mask = 0;
  uint32_t perf_active_mask = 0;
  int32_t target_bps = 0;
  int32_t content_type = 0;  // 1 screen.
  int64_t now_ms = 0;
  std::vector<int32_t> demand_counts;
  float share_threshold = 0.0f;
};

namespace nbr_layer_bitrate {

inline bool MaskHas(uint32_t mask, size_t layer) {
  return layer < 32 && ((mask >> layer) & 1u) != 0;
}

inline uint32_t LayerBit(size_t layer) {
  return layer < 32 ? (1u << layer) : 0u;
}

// Reverses the order of all 32 bits: bit 0 becomes the most significant, so
// a set holding a lower layer compares larger than any set without it.
uint32_t ReverseBits32(uint32_t value);
// Reverses the order of the lowest `n` bits (bit 0 becomes bit n - 1); 0
// when n is 0 or above 32.
uint32_t ReverseLowBits(uint32_t value, size_t n);

int PopCount(uint32_t mask);

// The layer level most receivers ask for: -1 without counts; otherwise the
// first level k below the last whose share of all counts is above the
// threshold, else the last level.
int32_t PreferredDemandLevel(const std::vector<int32_t>& counts,
                             float threshold);

// Rebuilds an allocation order from `base_order` (positions into `layers`)
// so that the layers are served in the groups: the leading layers before the
// first one of index c + 1, the layers of index c, those of index c + 1, and
// those below c (unsigned). Every layer appears exactly once: a layer already
// placed by an earlier group is skipped, and layers no group took follow in
// base order.
std::vector<int32_t> ReorderByDemandLevel(
    const std::vector<int32_t>& base_order,
    const std::vector<LayerBitrateConfig>& layers,
    int32_t c);

// The reorder by demand share of the allocator and the on-demand
// subscription: ReorderByDemandLevel at the PreferredDemandLevel of the
// demand counts.
std::vector<int32_t> ReorderByShare(
    const std::vector<int32_t>& base_order,
    const std::vector<LayerBitrateConfig>& layers,
    const std::vector<int32_t>& counts,
    float threshold);

}  // namespace nbr_layer_bitrate

// A sample window whose time stamps come from the caller's clock: the caller
// sets the current time before adding or reading, so selections that carry a
// "now" of their own keep their windows on that same clock.
class NbrStampedSamples : public NbrWindowedSamples {
 public:
  explicit NbrStampedSamples(size_t capacity) : NbrWindowedSamples(capacity) {}
  void SetNow(int64_t now_ms) { now_ms_ = now_ms; }
  int64_t NowMs() override { return now_ms_; }

 private:
  int64_t now_ms_ = 0;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_LAYER_BITRATE_CONFIG_H_
