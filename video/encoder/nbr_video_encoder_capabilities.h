/*
 * What the encoder factory offers to video quality control: the list of
 * codec configurations this build can encode and, per configuration, what
 * its encoder can do (presets, ROI encoding, temporal layers). Both are
 * built once per process from the factory. Tests hand in lists and maps of
 * their own through ScopedEncoderFactoryOverride.
 */
#ifndef VIDEO_ENCODER_NBR_VIDEO_ENCODER_CAPABILITIES_H_
#define VIDEO_ENCODER_NBR_VIDEO_ENCODER_CAPABILITIES_H_

#include <stdint.h>

#include <set>
#include <unordered_map>
#include <vector>

#include "media_engine/context/nbr_video_codec_config.h"

namespace nbr {

struct EncoderCapability {
  // EncoderPreset values the encoder runs.
  std::set<int32_t> presets;
  bool roi = false;
  uint8_t max_temporal_layers = 1;
};

using EncoderCapabilityMap = std::
    unordered_map<VideoCodecConfig, EncoderCapability, VideoCodecConfigHasher>;

// The factory's supported configurations, in its order.
std::vector<VideoCodecConfig> EncoderFactorySupportedConfigs();
// The capability of each supported configuration's encoder.
EncoderCapabilityMap EncoderFactoryCapabilities();

// While alive, the two functions above answer with the given list and map
// instead of the factory's (one override at a time; for tests).
class ScopedEncoderFactoryOverride {
 public:
  ScopedEncoderFactoryOverride(std::vector<VideoCodecConfig> supported,
                               EncoderCapabilityMap capabilities);
  ~ScopedEncoderFactoryOverride();
  ScopedEncoderFactoryOverride(const ScopedEncoderFactoryOverride&) = delete;
  ScopedEncoderFactoryOverride& operator=(const ScopedEncoderFactoryOverride&) =
      delete;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_ENCODER_CAPABILITIES_H_
