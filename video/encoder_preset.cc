#include "video/encoder_preset.h"

namespace nbr {

std::string EncoderPresetName(int32_t preset) {
  switch (preset) {
    case kEncoderPresetFast:
      return "fast";
    case kEncoderPresetMedium:
      return "medium";
    case kEncoderPresetSlow:
      return "slow";
    default:
      return std::string();
  }
}

bool EncoderPresetFromName(const std::string& name, int32_t* preset) {
  if (name == "fast")
    *preset = 0;
  else if (name == "medium")
    *preset = 1;
  else if (name == "slow")
    *preset = 2;
  else
    return false;
  return true;
}

EncoderPreset EncoderPresetFromName(const std::string& name) {
  if (name == "kEncoderPresetMedium")
    return kEncoderPresetMedium;
  if (name == "kEncoderPresetSlow")
    return kEncoderPresetSlow;
  return kEncoderPresetFast;
}

}  // namespace nbr
