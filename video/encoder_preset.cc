#include "video/encoder_preset.h"

namespace nbr {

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

}  // namespace nbr
