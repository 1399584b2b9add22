#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

bool EncoderConfigsEqual(const VideoCodecConfig& a, const VideoCodecConfig& b) {
  if (a.codec_type != b.codec_type)
    return false;
  if (a.implementation == 0 || a.implementation != b.implementation)
    return false;
  if (a.profile != b.profile)
    return false;
  if (a.engine == 0 || b.engine == 0)
    return false;
  return a.engine == kVideoEngineAny || b.engine == kVideoEngineAny ||
         a.engine == b.engine;
}

bool operator==(const EncoderChoice& a, const EncoderChoice& b) {
  return EncoderConfigsEqual(a.config, b.config) && a.preset == b.preset;
}

bool operator!=(const EncoderChoice& a, const EncoderChoice& b) {
  return !(a == b);
}

bool EncoderConfigServedBy(const VideoCodecConfig& candidate,
                           const VideoCodecConfig& supported) {
  if (candidate.codec_type != supported.codec_type)
    return false;
  if (candidate.implementation == 0 ||
      candidate.implementation != supported.implementation) {
    return false;
  }
  if (candidate.engine == 0)
    return false;
  if (candidate.engine == kVideoEngineAny)
    return supported.engine != 0;
  return supported.engine == kVideoEngineAny ||
         candidate.engine == supported.engine;
}

std::string EncoderChoiceShortText(const EncoderChoice& choice) {
  return "<" + VideoCodecConfigToString(choice.config) + "," +
         std::to_string(choice.preset) + ">";
}

std::string EncoderChoiceText(const EncoderChoice& choice) {
  const char* preset = "unknown";
  if (choice.preset == kEncoderPresetFast)
    preset = "fast";
  else if (choice.preset == kEncoderPresetMedium)
    preset = "medium";
  return VideoCodecConfigToString(choice.config) + "_" + preset;
}

}  // namespace nbr
