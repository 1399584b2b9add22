// Names of the software encoders' speed presets, and the preset names of
// the codec priority entries.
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

// The preset of a codec priority entry, named by its enumerator:
// "kEncoderPresetFast", "kEncoderPresetMedium", "kEncoderPresetSlow" (exact
// comparison); any other text gives kEncoderPresetFast.
EncoderPreset EncoderPresetFromName(const std::string& name);

}  // namespace nbr

#endif  // VIDEO_ENCODER_PRESET_H_
