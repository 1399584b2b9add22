// Names of the software encoders' speed presets.
#ifndef VIDEO_ENCODER_PRESET_H_
#define VIDEO_ENCODER_PRESET_H_

#include <stdint.h>

#include <string>

namespace nbr {

enum EncoderPreset : int32_t {
  kEncoderPresetFast = 0,
  kEncoderPresetMedium = 1,
  kEncoderPresetSlow = 2,
};

// "fast", "medium", "slow"; any other value gives an empty text.
std::string EncoderPresetName(int32_t preset);

// "fast" 0, "medium" 1, "slow" 2 (exact comparison); false for any other
// text, leaving `preset` untouched.
bool EncoderPresetFromName(const std::string& name, int32_t* preset);

}  // namespace nbr

#endif  // VIDEO_ENCODER_PRESET_H_
