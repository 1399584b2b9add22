// Names of VideoCodecConfig words for log lines and statistics: the codec
// name of the codec octet, and the whole word as codec, implementation,
// profile and engine names joined by underscores.
#ifndef VIDEO_NODES_NBR_VIDEO_CODEC_CONFIG_NAMES_H_
#define VIDEO_NODES_NBR_VIDEO_CODEC_CONFIG_NAMES_H_

#include <stdint.h>

#include <string>

namespace nbr {

// 0 "H264", 1 "VexoVC1", 5 "VexoVC1Scc", 8 "vp8", 9 "vp9", else "unknown".
std::string VideoCodecConfigName(uint32_t config);
// For example "H264_hardware_baseline_any".
std::string VideoCodecConfigToString(uint32_t config);

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_CODEC_CONFIG_NAMES_H_
