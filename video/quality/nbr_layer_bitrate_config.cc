#include "video/quality/nbr_layer_bitrate_config.h"

#include <sstream>

#include "media_engine/config/vexortc_engine_configure.h"

namespace nbr {

std::string LayerBitrateConfigText(
    const std::vector<LayerBitrateConfig>& list) {
  std::ostringstream out;
  out << "{";
  for (const LayerBitrateConfig& layer : list) {
    out << "[res: " << static_cast<uint64_t>(layer.width) << "x"
        << static_cast<uint64_t>(layer.height) << ", fps:" << layer.fps
        << ", Bitrate min: " << layer.min_bps
        << ", target: " << layer.target_bps << ", max: " << layer.max_bps
        << "]";
  }
  out << "}";
  return out.str();
}

SimFallbackConfig SimFallbackConfig::FromEngineConfig(
    const NBRSimFallbackConfig& c) {
  SimFallbackConfig out;
  out.force_enable = c.force_enable;
  out.dn_bwe_ms = c.dn_bwe_ms;
  out.up_bwe_ms = c.up_bwe_ms;
  out.bwe_frames = c.bwe_frames;
  out.threshold = c.threshold;
  out.resume_buffer = c.resume_buffer;
  if (c.adjust_interval)
    out.adjust_interval = static_cast<float>(*c.adjust_interval);
  out.start_wait = c.start_wait;
  return out;
}

namespace nbr_layer_bitrate {

uint32_t ReverseBits32(uint32_t value) {
  uint32_t out = 0;
  for (int i = 0; i < 32; ++i) {
    out = (out << 1) | (value & 1u);
    value >>= 1;
  }
  return out;
}

uint32_t ReverseLowBits(uint32_t value, size_t n) {
  if (n == 0 || n > 32)
    return 0;
  uint32_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    out = (out << 1) | (value & 1u);
    value >>= 1;
  }
  return out;
}

int PopCount(uint32_t mask) {
  int count = 0;
  for (; mask != 0; mask &= mask - 1)
    ++count;
  return count;
}

int32_t PreferredDemandLevel(const std::vector<int32_t>& counts,
                             float threshold) {
  if (counts.empty())
    return -1;
  const int32_t last = static_cast<int32_t>(counts.size()) - 1;
  int64_t sum = 0;
  for (int32_t count : counts)
    sum += count;
  if (sum == 0)
    return last;
  for (int32_t k = 0; k < last; ++k) {
    if (static_cast<float>(counts[k]) / static_cast<float>(sum) > threshold)
      return k;
  }
  return last;
}

std::vector<int32_t> ReorderByDemandLevel(
    const std::vector<int32_t>& base_order,
    const std::vector<LayerBitrateConfig>& layers,
    int32_t c) {
  const size_t n = base_order.size();
  std::vector<int32_t> order;
  order.reserve(n);
  std::vector<bool> placed(layers.size(), false);
  auto place = [&](int32_t layer) {
    if (layer < 0 || static_cast<size_t>(layer) >= layers.size() ||
        placed[layer] || order.size() >= n) {
      return;
    }
    placed[layer] = true;
    order.push_back(layer);
  };
  auto index_of = [&](int32_t layer) -> int32_t {
    if (layer < 0 || static_cast<size_t>(layer) >= layers.size())
      return -1;
    return layers[layer].index;
  };
  const int32_t next = c + 1;
  for (int32_t layer : base_order) {
    if (index_of(layer) == next)
      break;
    place(layer);
  }
  for (int32_t layer : base_order) {
    if (index_of(layer) == c)
      place(layer);
  }
  for (int32_t layer : base_order) {
    if (index_of(layer) == next)
      place(layer);
  }
  for (int32_t layer : base_order) {
    if (static_cast<uint32_t>(index_of(layer)) < static_cast<uint32_t>(c))
      place(layer);
  }
  for (int32_t layer : base_order)
    place(layer);
  return order;
}

std::vector<int32_t> ReorderByShare(
    const std::vector<int32_t>& base_order,
    const std::vector<LayerBitrateConfig>& layers,
    const std::vector<int32_t>& counts,
    float threshold) {
  return ReorderByDemandLevel(base_order, layers,
                              PreferredDemandLevel(counts, threshold));
}

}  // namespace nbr_layer_bitrate

}  // namespace nbr
