/*
 * The arithmetic of the bitrate analysis, free of the pipeline records it
 * reads and writes: bitrates of unset layers from the target bitrate table
 * and the channel-profile factor, the per-layer bitrate configurations with
 * derived minimums, resolution-class targets and the VexoVC1 compression
 * ratio, the network allocator's limits for a demand mask, the hysteresis of
 * published targets, the demand wait, the layer parameter message's target
 * and the fallback report codes, and the per-layer rate-control quality
 * mode switch.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_BITRATE_ANALYSIS_RULES_H_
#define VIDEO_QUALITY_NBR_VIDEO_BITRATE_ANALYSIS_RULES_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "video/quality/nbr_layer_bitrate_config.h"
#include "video/quality/nbr_video_target_bitrate_analysis.h"

namespace nbr {

struct DynamicCodecParams;

namespace nbr_bitrate_rules {

// Truncates toward zero and saturates at the int32 range; NaN gives 0.
int32_t CheckedFloatToInt(double value);

// The bitrate of a layer whose configured bitrate is -1: the table's value
// for its pixels (2147483647 when width x height leaves int32) and frame
// rate, times the truncated factor of channel profiles 1 (live), 2 (game)
// and 3 (cloud game), each 2.0 unless configured.
int32_t UnsetLayerBitrate(const NBRVideoTargetBitrateAnalysis& table,
                          int32_t width,
                          int32_t height,
                          int32_t framerate,
                          int32_t channel_profile,
                          std::optional<float> live_factor,
                          std::optional<float> game_factor,
                          std::optional<float> cloud_game_factor);

// The minimum of a layer configured without one (max > 0): 10000 for a
// single stream; else a share of the maximum by pixel count (0.45 from
// 921600, 0.40 from 518400, 0.35 from 230400, 0.30 from 96000, else 0.25),
// 25000 for a negative pixel count.
int32_t DerivedMinBitrate(int32_t max_bps,
                          int64_t pixels,
                          uint32_t stream_count);

// The default target of a frame size (the resolution class table).
using ClassTargetFn = int32_t (*)(int32_t width, int32_t height);

// One layer's bitrate configuration from its encode configuration.
LayerBitrateConfig BuildLayerBitrateConfig(const EncoderConfig& config,
                                           uint32_t stream_count,
                                           ClassTargetFn class_target);

// Turns a configured codec name into its configuration.
using CodecNameResolver = VideoCodecConfig (*)(const std::string& name);

// Divides min, max and target of a VexoVC1 layer by the configured
// compression ratio when a "codec_priority_list" entry matches the layer's
// codec, preset and pixels. True when a ratio was applied.
bool ApplyCompressionRatio(
    const DynamicCodecParams& params,
    const VideoCodecConfig& layer_codec,
    int32_t layer_preset,
    LayerBitrateConfig* layer,
    CodecNameResolver resolve = &VideoCodecConfigFromName);

struct NetworkLimits {
  int32_t min_enc_bps = 0;
  int32_t max_enc_bps = 0;
};
// Maximum: the sum of the maximums of the layers in the mask, where a
// demanded layer without a maximum brings in the next higher layer that has
// one. Minimum: the smallest minimum over all layers.
NetworkLimits NetworkAllocatorLimits(
    const std::vector<LayerBitrateConfig>& layers,
    uint32_t mask);

// Updates a published target and allocation only on a change beyond the
// percentages (lower default 2, upper default 5). `t` is at least 1.
void HysteresisUpdate(int32_t t,
                      int32_t b,
                      int32_t lower_percent,
                      int32_t upper_percent,
                      int32_t* target,
                      int32_t* allocated);

// Field 1018 of the layer parameter message: the target of an active layer,
// else 0, or -1 instead of that 0 for four layer states whose first is 1080
// wide or high.
int32_t LayerMessageTarget(bool active,
                           int32_t target,
                           size_t layer_state_count,
                           int32_t first_width,
                           int32_t first_height);

// Report code of a fallback reason (1 -> 2, 2 -> 0, 3 -> 3, 4 -> 1); none
// for other reasons.
std::optional<int32_t> FallbackReportCode(int32_t reason);

// OR of 1 << (entry & 31) over the layer index map.
uint32_t PresentLayerBits(const std::vector<int32_t>& index_map);

// The send context's demand mask, or the default when it holds -1, cut to
// the low `stream_count` bits.
uint32_t DemandMaskInForce(int32_t send_demand,
                           uint32_t default_demand,
                           uint32_t stream_count);

}  // namespace nbr_bitrate_rules

// Whether the analysis still waits for the first demand report of a camera
// stream. The first check starts the wait.
class NBRDemandWait {
 public:
  bool Check(int64_t now_ms,
             int32_t send_demand,
             bool wait_only_without_default,
             std::optional<int32_t> default_demand,
             int32_t configured_timeout_ms);
  bool started() const { return timeout_ms_ != -1; }

 private:
  int64_t start_ms_ = 0;
  int32_t timeout_ms_ = -1;
};

// The "vexovc1" entry of "video_rcqualitymode_config".
struct RcQualityModeParams {
  bool enable = false;
  int32_t min_duration_ms = 0;
  int32_t min_switch_interval_ms = 0;
  float threshold = 0.0f;

  // min_duration_ms 100..100000, min_switch_interval_ms from 10000,
  // threshold 0.1..1.0.
  bool Valid() const;
  // max(1, min_duration_ms x 60 / 1000) samples.
  size_t WindowCapacity() const;
};

// One layer's rate-control quality mode: on once the target has stayed at
// or above the threshold share of the configured bitrate for the whole
// minimum duration, with enough frames, and the last switch is at least the
// minimum interval old; off as soon as it has not.
class NBRRcQualityModeLayer {
 public:
  explicit NBRRcQualityModeLayer(size_t capacity) : window_(capacity) {}

  // For an eligible layer (VexoVC1, software, active); returns the flag.
  bool Update(int64_t now_ms,
              int32_t target_bps,
              int32_t configured_bps,
              int32_t fps,
              const RcQualityModeParams& params);
  // For any other layer or while two or more receivers watch: the window
  // is emptied (Reset) or kept (Clear) and the flag cleared.
  void Reset(int64_t now_ms);
  void Clear(int64_t now_ms);
  bool on() const { return on_; }

 private:
  void SwitchOff(int64_t now_ms);

  NbrStampedSamples window_;
  int64_t last_switch_ms_ = 0;
  bool on_ = false;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_BITRATE_ANALYSIS_RULES_H_
