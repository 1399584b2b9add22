#include "video/nbr_video_encoder_key.h"

namespace nbr {

bool VideoEncoderKey::operator==(const VideoEncoderKey& other) const {
  const VideoCodecConfig& a = config;
  const VideoCodecConfig& b = other.config;
  if (a.codec_type != b.codec_type || a.profile != b.profile)
    return false;
  if (a.implementation == 0 || b.implementation == 0 ||
      a.implementation != b.implementation)
    return false;
  if (a.engine == 0 || b.engine == 0)
    return false;
  if (a.engine != kVideoEngineAny && b.engine != kVideoEngineAny &&
      a.engine != b.engine)
    return false;
  return preset == other.preset;
}

std::string VideoEncoderKey::ToString() const {
  return "<" + VideoCodecConfigToString(config) + "," + std::to_string(preset) +
         ">";
}

std::string VideoEncoderKey::ToNameString() const {
  const char* name = "unknown";
  if (preset == kEncoderPresetFast)
    name = "fast";
  else if (preset == kEncoderPresetMedium)
    name = "medium";
  return VideoCodecConfigToString(config) + "_" + name;
}

}  // namespace nbr
