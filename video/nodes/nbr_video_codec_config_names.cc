#include "video/nodes/nbr_video_codec_config_names.h"

namespace nbr {

std::string VideoCodecConfigName(uint32_t config) {
  switch (config & 0xff) {
    case 0:
      return "H264";
    case 1:
      return "VexoVC1";
    case 5:
      return "VexoVC1Scc";
    case 8:
      return "vp8";
    case 9:
      return "vp9";
    default:
      return "unknown";
  }
}

std::string VideoCodecConfigToString(uint32_t config) {
  const uint32_t implementation = (config >> 8) & 0xff;
  const uint32_t profile = (config >> 16) & 0xff;
  const uint32_t engine = (config >> 24) & 0xff;
  std::string text = VideoCodecConfigName(config) + "_";
  text += implementation == 1   ? "software"
          : implementation == 2 ? "hardware"
                                : std::to_string(implementation);
  text += "_";
  text += profile == 2    ? "baseline"
          : profile == 5  ? "high"
          : profile == 11 ? "main"
                          : std::to_string(profile);
  text += "_";
  switch (engine) {
    case 1:
      text += "ffmpeg";
      break;
    case 2:
      text += "openh264";
      break;
    case 3:
      text += "x264";
      break;
    case 4:
      text += "vexovc0";
      break;
    case 5:
      text += "videotoolbox";
      break;
    case 11:
      text += "vexovc1";
      break;
    case 14:
      text += "any";
      break;
    default:
      text += std::to_string(engine);
      break;
  }
  return text;
}

}  // namespace nbr
