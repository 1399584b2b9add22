#include "media_engine/context/nbr_video_codec_config.h"

#include <string.h>

#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace nbr_video_codec_config {

struct NameHashEntry {
  uint64_t hash;
  VideoCodecConfig config;
};

// Hashes of the configured codec names and the configurations they stand
// for. Engines 8 and 13 have no name of their own but occur here.
constexpr NameHashEntry kNameHashes[] = {
    {0x658AA3A79C79AFD2ull, {0, 1, 2, 2}},
    {0x7B028D76D3421E5Full, {0, 1, 2, 3}},
    {0x9F767EC610CB68D0ull, {0, 1, 2, 4}},
    {0xD19B9A040D137335ull, {0, 2, 2, 5}},
    {0xDDFF48F1F185F765ull, {0, 2, 2, 6}},
    {0xDCEC7CB5D2D7A311ull, {0, 2, 2, 7}},
    {0xF3D0EE6FD81715AAull, {0, 2, 2, 8}},
    {0x227B2C3DADCB9D5Full, {0, 2, 2, 9}},
    {0x9504F4B046650681ull, {0, 2, 2, 10}},
    {0xE3CF98F0714701E6ull, {1, 1, 11, 11}},
    {0xF95C86F223E6DBF9ull, {1, 2, 3, 7}},
    {0xAA4BA059BB18DA2Eull, {1, 2, 3, 8}},
    {0xCC77FB3B06C5FBD3ull, {1, 2, 3, 9}},
    {0xC363F411DDDEBE05ull, {1, 2, 11, 5}},
    {0x5341F9A761FA47B5ull, {1, 2, 11, 6}},
    {0x457280F0D3B65FB9ull, {1, 2, 11, 10}},
    {0xE735F60871FA16BCull, {8, 1, 80, 13}},
    {0x42A5FAF50E6D9EFBull, {8, 2, 80, 6}},
};

}  // namespace nbr_video_codec_config

const char* VideoCodecTypeName(int codec_type) {
  switch (static_cast<uint8_t>(codec_type)) {
    case kVideoCodecH264:
      return "H264";
    case kVideoCodecVexoVC1:
      return "VexoVC1";
    case kVideoCodecVexoVC1Scc:
      return "VexoVC1Scc";
    case kVideoCodecVp8:
      return "vp8";
    case 9:
      return "vp9";
    default:
      return "unknown";
  }
}

uint8_t VideoCodecTypeFromName(const char* name) {
  if (name == nullptr)
    return kVideoCodecOther;
  if (strcmp(name, "H264") == 0)
    return kVideoCodecH264;
  if (strcmp(name, "vp8") == 0)
    return kVideoCodecVp8;
  if (strcmp(name, "VexoVC1") == 0)
    return kVideoCodecVexoVC1;
  if (strcmp(name, "VexoVC1Scc") == 0)
    return kVideoCodecVexoVC1Scc;
  return kVideoCodecOther;
}

const char* VideoCodecImplementationName(uint8_t implementation) {
  switch (implementation) {
    case kVideoCodecImplSoftware:
      return "software";
    case kVideoCodecImplHardware:
      return "hardware";
    default:
      return "unknown";
  }
}

const char* VideoCodecProfileName(uint8_t profile) {
  switch (profile) {
    case 1:
      return "profile_constrainedbaseline";
    case 2:
      return "profile_baseline";
    case 3:
      return "profile_main";
    case 4:
      return "profile_contrainedhigh";
    case 5:
      return "profile_high";
    case 11:
      return "vexovc1_profile_main";
    case 80:
      return "vp8_profile_main";
    default:
      return "profile_unknown";
  }
}

const char* VideoCodecEngineName(uint8_t engine) {
  switch (engine) {
    case kVideoEngineOpenH264:
      return "OpenH264";
    case kVideoEngineX264:
      return "x264";
    case kVideoEngineVexoVC0:
      return "VexoVC0";
    case kVideoEngineVideoToolbox:
      return "VideoToolbox";
    case kVideoEngineHwEncoder:
      return "HwEncoder";
    case kVideoEngineFFmpegNvenc:
      return "FFmpegNvenc";
    case kVideoEngineFFmpegVavenc:
      return "FFmpegVavenc";
    case kVideoEngineQsvenc:
      return "Qsvenc";
    case kVideoEngineVexovc1Enc:
      return "Vexovc1Enc";
    case kVideoEngineVexovc1SccEnc:
      return "Vexovc1SccEnc";
    case kVideoEngineAny:
      return "any";
    default:
      return "unknown";
  }
}

std::string VideoCodecConfigToString(const VideoCodecConfig& config) {
  std::string text = VideoCodecTypeName(config.codec_type);
  text += '_';
  text += VideoCodecImplementationName(config.implementation);
  text += '_';
  text += VideoCodecProfileName(config.profile);
  text += '_';
  text += VideoCodecEngineName(config.engine);
  return text;
}

const char* VideoCodecConfigName(const VideoCodecConfig& config) {
  return VideoCodecTypeName(config.codec_type);
}

uint64_t VideoCodecConfigNameHash(const std::string& name) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : name) {
    // Sign extension: the widened octet of a non-ASCII character carries
    // ones in its upper 56 bits.
    hash ^= static_cast<uint64_t>(
        static_cast<int64_t>(static_cast<int8_t>(static_cast<uint8_t>(c))));
    hash *= 0x100000001B3ull;
  }
  return hash;
}

bool VideoCodecConfigFromNameHash(uint64_t hash, VideoCodecConfig* config) {
  for (const auto& entry : nbr_video_codec_config::kNameHashes) {
    if (entry.hash == hash) {
      *config = entry.config;
      return true;
    }
  }
  return false;
}

VideoCodecConfig VideoCodecConfigFromName(const std::string& name) {
  VideoCodecConfig config;
  if (name.empty())
    return config;
  VideoCodecConfigFromNameHash(VideoCodecConfigNameHash(name), &config);
  return config;
}

size_t VideoCodecConfigHash(const VideoCodecConfig& config) {
  const uint32_t key = static_cast<uint32_t>(config.codec_type) << 24 |
                       static_cast<uint32_t>(config.implementation) << 16 |
                       static_cast<uint32_t>(config.profile) << 8 |
                       static_cast<uint32_t>(config.engine);
  return static_cast<size_t>(key);
}

}  // namespace nbr
