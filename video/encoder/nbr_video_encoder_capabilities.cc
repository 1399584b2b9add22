#include "video/encoder/nbr_video_encoder_capabilities.h"

#include <memory>
#include <mutex>
#include <utility>

#include "video/encoder/nbr_video_encode_node_factory.h"
#include "video/encoder/nbr_video_encoder_factory.h"

namespace nbr {

namespace nbr_video_encoder_capabilities {

struct Override {
  std::vector<VideoCodecConfig> supported;
  EncoderCapabilityMap capabilities;
};

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<Override>& CurrentOverride() {
  static std::unique_ptr<Override> current;
  return current;
}

const EncoderCapabilityMap& FactoryCapabilities() {
  static const EncoderCapabilityMap* map = [] {
    auto* built = new EncoderCapabilityMap();
    NBRVideoEncoderFactory factory;
    for (const auto& entry : get_video_encoder_capabilities(&factory)) {
      EncoderCapability capability;
      capability.presets = entry.second.supported_presets;
      capability.roi = entry.second.face_qp_support != 0;
      capability.max_temporal_layers = entry.second.max_temporal_layers;
      built->emplace(VideoCodecConfigFromWord(entry.first), capability);
    }
    return built;
  }();
  return *map;
}

}  // namespace nbr_video_encoder_capabilities

namespace vec = nbr_video_encoder_capabilities;

std::vector<VideoCodecConfig> EncoderFactorySupportedConfigs() {
  {
    std::lock_guard<std::mutex> lock(vec::OverrideMutex());
    if (vec::CurrentOverride())
      return vec::CurrentOverride()->supported;
  }
  std::vector<VideoCodecConfig> list;
  for (uint32_t word : GetSupportedVideoEncoderConfigs())
    list.push_back(VideoCodecConfigFromWord(word));
  return list;
}

EncoderCapabilityMap EncoderFactoryCapabilities() {
  {
    std::lock_guard<std::mutex> lock(vec::OverrideMutex());
    if (vec::CurrentOverride())
      return vec::CurrentOverride()->capabilities;
  }
  return vec::FactoryCapabilities();
}

ScopedEncoderFactoryOverride::ScopedEncoderFactoryOverride(
    std::vector<VideoCodecConfig> supported,
    EncoderCapabilityMap capabilities) {
  std::lock_guard<std::mutex> lock(vec::OverrideMutex());
  vec::CurrentOverride() = std::make_unique<vec::Override>(
      vec::Override{std::move(supported), std::move(capabilities)});
}

ScopedEncoderFactoryOverride::~ScopedEncoderFactoryOverride() {
  std::lock_guard<std::mutex> lock(vec::OverrideMutex());
  vec::CurrentOverride().reset();
}

}  // namespace nbr
