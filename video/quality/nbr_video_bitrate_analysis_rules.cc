#include "video/quality/nbr_video_bitrate_analysis_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/media/nbr_safe_conversions.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_config.h"
#include "video/encoder_preset.h"

namespace nbr {
namespace nbr_bitrate_rules {

int32_t CheckedFloatToInt(double value) {
  return NbrSaturatedCast<int32_t>(std::trunc(value));
}

int32_t UnsetLayerBitrate(const NBRVideoTargetBitrateAnalysis& table,
                          int32_t width,
                          int32_t height,
                          int32_t framerate,
                          int32_t channel_profile,
                          std::optional<float> live_factor,
                          std::optional<float> game_factor,
                          std::optional<float> cloud_game_factor) {
  int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels < 0 || pixels > std::numeric_limits<int32_t>::max())
    pixels = std::numeric_limits<int32_t>::max();
  const int64_t bitrate =
      table.TargetBitrate(static_cast<int32_t>(pixels), framerate);
  std::optional<float> factor;
  switch (channel_profile) {
    case 1:
      factor = live_factor.value_or(2.0f);
      break;
    case 2:
      factor = game_factor.value_or(2.0f);
      break;
    case 3:
      factor = cloud_game_factor.value_or(2.0f);
      break;
    default:
      return static_cast<int32_t>(bitrate);
  }
  return NbrSaturatedCast<int32_t>(bitrate * CheckedFloatToInt(*factor));
}

int32_t DerivedMinBitrate(int32_t max_bps,
                          int64_t pixels,
                          uint32_t stream_count) {
  if (stream_count == 1)
    return 10000;
  if (pixels < 0)
    return 25000;
  double ratio = 0.25;
  if (pixels >= 921600)
    ratio = 0.45;
  else if (pixels >= 518400)
    ratio = 0.40;
  else if (pixels >= 230400)
    ratio = 0.35;
  else if (pixels >= 96000)
    ratio = 0.30;
  return CheckedFloatToInt(static_cast<double>(max_bps) * ratio);
}

LayerBitrateConfig BuildLayerBitrateConfig(const EncoderConfig& config,
                                           uint32_t stream_count,
                                           ClassTargetFn class_target) {
  LayerBitrateConfig layer;
  layer.width = config.width;
  layer.height = config.height;
  layer.fps = config.frame_rate;
  layer.index = config.layer_id;
  int32_t max = config.max_bitrate;
  int32_t min = config.min_bitrate;
  int32_t target = 0;
  if (min == 0 && max == 0) {
    layer.min_bps = layer.max_bps = layer.target_bps = 0;
    return layer;
  }
  // The pixel count is a 32-bit product: a wrapped one counts as negative.
  const int64_t wide = static_cast<int64_t>(config.width) * config.height;
  const int64_t pixels = wide > std::numeric_limits<int32_t>::max() ? -1 : wide;
  if (min == 0)
    min = DerivedMinBitrate(max, pixels, stream_count);
  if (max > 0 && min > 0) {
    const int32_t class_bps = class_target != nullptr
                                  ? class_target(config.width, config.height)
                                  : max;
    target = static_cast<int32_t>(
        std::min<int64_t>(class_bps, static_cast<int64_t>(max) * 3 / 4));
    if (target < min)
      target = max;
  }
  layer.min_bps = min;
  layer.max_bps = max;
  layer.target_bps = target;
  return layer;
}

bool ApplyCompressionRatio(const DynamicCodecParams& params,
                           const VideoCodecConfig& layer_codec,
                           int32_t layer_preset,
                           LayerBitrateConfig* layer,
                           CodecNameResolver resolve) {
  if (layer_codec.codec_type != kVideoCodecVexoVC1 ||
      layer_codec.implementation == 0 || layer_codec.engine == 0) {
    return false;
  }
  const uint64_t pixels = static_cast<uint64_t>(layer->width) *
                          static_cast<uint64_t>(layer->height);
  bool matched = false;
  for (const CodecPriorityEntry& entry : params.codec_priority_list) {
    const VideoCodecConfig c = resolve(entry.codec);
    if (c.codec_type != kVideoCodecVexoVC1 || c.implementation == 0 ||
        c.engine == 0) {
      continue;
    }
    if (c.implementation != layer_codec.implementation ||
        c.profile != layer_codec.profile) {
      continue;
    }
    if (c.engine != layer_codec.engine && c.engine != kVideoEngineAny &&
        layer_codec.engine != kVideoEngineAny) {
      continue;
    }
    if (EncoderPresetFromName(entry.codec_preset) != layer_preset)
      continue;
    if (static_cast<uint64_t>(static_cast<uint32_t>(entry.min_pixels)) >
            pixels ||
        pixels >
            static_cast<uint64_t>(static_cast<uint32_t>(entry.max_pixels))) {
      continue;
    }
    matched = true;
    break;
  }
  if (!matched)
    return false;
  auto rows = params.codec_resolution_bitrate_compression_ratio.find(
      kVideoCodecVexoVC1);
  if (rows == params.codec_resolution_bitrate_compression_ratio.end())
    return false;
  for (const CodecCompressionRatio& row : rows->second) {
    if (static_cast<int64_t>(row.pixels) > static_cast<int64_t>(pixels))
      continue;
    const float ratio = row.compression_ratio;
    if (!(ratio > 0.0f))
      return false;
    layer->max_bps = CheckedFloatToInt(layer->max_bps / ratio);
    layer->target_bps = CheckedFloatToInt(layer->target_bps / ratio);
    layer->min_bps = CheckedFloatToInt(layer->min_bps / ratio);
    return true;
  }
  return false;
}

NetworkLimits NetworkAllocatorLimits(
    const std::vector<LayerBitrateConfig>& layers,
    uint32_t mask) {
  NetworkLimits limits;
  int64_t max_sum = 0;
  bool carry = false;
  for (size_t i = 0; i < layers.size(); ++i) {
    const bool in_mask = nbr_layer_bitrate::MaskHas(mask, i);
    if (carry && layers[i].max_bps > 0) {
      carry = false;
      if (!in_mask)
        max_sum += layers[i].max_bps;
    }
    if (in_mask) {
      if (layers[i].max_bps == 0)
        carry = true;
      else
        max_sum += layers[i].max_bps;
    }
  }
  int32_t min = 0;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (i == 0 || layers[i].min_bps < min)
      min = layers[i].min_bps;
  }
  limits.min_enc_bps = min;
  limits.max_enc_bps = NbrSaturatedCast<int32_t>(max_sum);
  return limits;
}

void HysteresisUpdate(int32_t t,
                      int32_t b,
                      int32_t lower_percent,
                      int32_t upper_percent,
                      int32_t* target,
                      int32_t* allocated) {
  const float up = static_cast<float>(upper_percent + 100) / 100.0f;
  const float down = static_cast<float>(100 - lower_percent) / 100.0f;
  const float t_prime = static_cast<float>(std::max(t, 1000));
  const float target_ratio = t_prime / static_cast<float>(*target);
  if (target_ratio > up || target_ratio < down)
    *target = std::max(t, 1000);
  const float allocated_ratio =
      static_cast<float>(b) / static_cast<float>(*allocated);
  if (allocated_ratio > up || allocated_ratio < down)
    *allocated = b;
}

int32_t LayerMessageTarget(bool active,
                           int32_t target,
                           size_t layer_state_count,
                           int32_t first_width,
                           int32_t first_height) {
  if (active && target != 0)
    return target;
  if (layer_state_count == 4 && (first_width == 1080 || first_height == 1080))
    return -1;
  return 0;
}

std::optional<int32_t> FallbackReportCode(int32_t reason) {
  switch (reason) {
    case 1:
      return 2;
    case 2:
      return 0;
    case 3:
      return 3;
    case 4:
      return 1;
    default:
      return std::nullopt;
  }
}

uint32_t PresentLayerBits(const std::vector<int32_t>& index_map) {
  uint32_t bits = 0;
  for (int32_t entry : index_map)
    bits |= 1u << (static_cast<uint32_t>(entry) & 31u);
  return bits;
}

uint32_t DemandMaskInForce(int32_t send_demand,
                           uint32_t default_demand,
                           uint32_t stream_count) {
  const uint32_t mask =
      send_demand == -1 ? default_demand : static_cast<uint32_t>(send_demand);
  const uint32_t cut =
      stream_count >= 32 ? 0xFFFFFFFFu : (1u << stream_count) - 1u;
  return mask & cut;
}

}  // namespace nbr_bitrate_rules

bool NBRDemandWait::Check(int64_t now_ms,
                          int32_t send_demand,
                          bool wait_only_without_default,
                          std::optional<int32_t> default_demand,
                          int32_t configured_timeout_ms) {
  if (timeout_ms_ == -1) {
    timeout_ms_ = configured_timeout_ms > 0
                      ? configured_timeout_ms
                      : std::numeric_limits<int32_t>::max();
    start_ms_ = now_ms;
    return !wait_only_without_default ||
           (default_demand.has_value() && *default_demand == 0);
  }
  return (send_demand == -1 || send_demand == 0) &&
         now_ms - start_ms_ < timeout_ms_;
}

bool RcQualityModeParams::Valid() const {
  return min_duration_ms >= 100 && min_duration_ms <= 100000 &&
         min_switch_interval_ms >= 10000 && threshold >= 0.1f &&
         threshold <= 1.0f;
}

size_t RcQualityModeParams::WindowCapacity() const {
  const int64_t samples = static_cast<int64_t>(min_duration_ms) * 60 / 1000;
  return static_cast<size_t>(std::max<int64_t>(1, samples));
}

void NBRRcQualityModeLayer::SwitchOff(int64_t now_ms) {
  if (on_) {
    on_ = false;
    last_switch_ms_ = now_ms;
  }
}

void NBRRcQualityModeLayer::Reset(int64_t now_ms) {
  window_.Reset();
  SwitchOff(now_ms);
}

void NBRRcQualityModeLayer::Clear(int64_t now_ms) {
  SwitchOff(now_ms);
}

bool NBRRcQualityModeLayer::Update(int64_t now_ms,
                                   int32_t target_bps,
                                   int32_t configured_bps,
                                   int32_t fps,
                                   const RcQualityModeParams& params) {
  const double ratio = configured_bps < 1
                           ? 0.0
                           : static_cast<double>(target_bps) /
                                 static_cast<double>(configured_bps);
  window_.SetNow(now_ms);
  window_.Add(nbr_bitrate_rules::CheckedFloatToInt(ratio * 1000.0));
  const int32_t minimum = window_.Min(params.min_duration_ms);
  window_.Average(params.min_duration_ms);
  const int count = window_.LastWindowCount();
  const int32_t needed_frames = nbr_bitrate_rules::CheckedFloatToInt(
      static_cast<double>(fps) * params.min_duration_ms / 1000.0);
  if (minimum < params.threshold * 1000.0f || count < needed_frames) {
    SwitchOff(now_ms);
  } else if (!on_ &&
             now_ms - last_switch_ms_ >= params.min_switch_interval_ms) {
    on_ = true;
  }
  return on_;
}

}  // namespace nbr
