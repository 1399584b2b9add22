/*
 * The four-octet video codec configuration word: which codec, software or
 * hardware, which profile and which encoder or decoder engine. Encoder and
 * decoder factories pick their implementation by it, the configuration
 * turns names into it and logs and statistics print it. All functions are
 * free of state; the name functions return static texts.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_VIDEO_CODEC_CONFIG_H_
#define MEDIA_ENGINE_CONTEXT_NBR_VIDEO_CODEC_CONFIG_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace nbr {

// `codec_type` values: NBRVideoCodecId
// (media_engine/context/nbr_global_config.h), 9 for VP9.

// `implementation` values.
enum NBRVideoCodecImplementation : uint8_t {
  kVideoCodecImplUnset = 0,
  kVideoCodecImplSoftware = 1,
  kVideoCodecImplHardware = 2,
};

// `engine` values; 14 matches every engine where configurations are matched.
enum NBRVideoCodecEngine : uint8_t {
  kVideoEngineUnset = 0,
  kVideoEngineOpenH264 = 2,
  kVideoEngineX264 = 3,
  kVideoEngineVexoVC0 = 4,
  kVideoEngineVideoToolbox = 5,
  kVideoEngineHwEncoder = 6,
  kVideoEngineFFmpegNvenc = 7,
  kVideoEngineFFmpegVavenc = 9,
  kVideoEngineQsvenc = 10,
  kVideoEngineVexovc1Enc = 11,
  kVideoEngineVexovc1SccEnc = 12,
  kVideoEngineAny = 14,
};

struct VideoCodecConfig {
  uint8_t codec_type = 0;  // H264
  uint8_t implementation = kVideoCodecImplUnset;
  uint8_t profile = 1;
  uint8_t engine = kVideoEngineUnset;

  bool operator==(const VideoCodecConfig& o) const {
    return codec_type == o.codec_type && implementation == o.implementation &&
           profile == o.profile && engine == o.engine;
  }
  bool operator!=(const VideoCodecConfig& o) const { return !(*this == o); }
};
static_assert(sizeof(VideoCodecConfig) == 4, "four octets");

// Name of the codec; only the low 8 bits of `codec_type` count.
const char* VideoCodecTypeName(int codec_type);
// "H264" 0, "vp8" 8, "VexoVC1" 1, "VexoVC1Scc" 5 (exact, case-sensitive);
// every other text, "vp9" and "" included, 2.
uint8_t VideoCodecTypeFromName(const char* name);
const char* VideoCodecImplementationName(uint8_t implementation);
const char* VideoCodecProfileName(uint8_t profile);
const char* VideoCodecEngineName(uint8_t engine);

// "<codec>_<implementation>_<profile>_<engine>".
std::string VideoCodecConfigToString(const VideoCodecConfig& config);
const char* VideoCodecConfigName(const VideoCodecConfig& config);

// The configuration a configured codec name stands for: looked up by the
// name's 64-bit FNV-1a hash; an empty or unknown name gives the default
// configuration {0, 0, 1, 0}.
VideoCodecConfig VideoCodecConfigFromName(const std::string& name);
// The FNV-1a hash of the name lookup. Octets are widened as signed 8-bit
// values, so octets of 0x80 and above also flip the upper 56 bits (the
// configured names are ASCII, where this equals plain FNV-1a).
uint64_t VideoCodecConfigNameHash(const std::string& name);
// The lookup by hash alone (false on a miss, `config` untouched).
bool VideoCodecConfigFromNameHash(uint64_t hash, VideoCodecConfig* config);

// The configuration as the decoder factories' 32-bit word carries it: the
// four octets in memory order (codec in the low octet, engine in the high).
inline VideoCodecConfig VideoCodecConfigFromWord(uint32_t word) {
  VideoCodecConfig config;
  config.codec_type = static_cast<uint8_t>(word & 0xff);
  config.implementation = static_cast<uint8_t>((word >> 8) & 0xff);
  config.profile = static_cast<uint8_t>((word >> 16) & 0xff);
  config.engine = static_cast<uint8_t>(word >> 24);
  return config;
}
inline uint32_t VideoCodecConfigToWord(const VideoCodecConfig& config) {
  return static_cast<uint32_t>(config.codec_type) |
         (static_cast<uint32_t>(config.implementation) << 8) |
         (static_cast<uint32_t>(config.profile) << 16) |
         (static_cast<uint32_t>(config.engine) << 24);
}
inline std::string VideoCodecConfigToString(uint32_t word) {
  return VideoCodecConfigToString(VideoCodecConfigFromWord(word));
}
inline const char* VideoCodecConfigName(uint32_t word) {
  return VideoCodecConfigName(VideoCodecConfigFromWord(word));
}

// codec << 24 | implementation << 16 | profile << 8 | engine.
size_t VideoCodecConfigHash(const VideoCodecConfig& config);

struct VideoCodecConfigHasher {
  size_t operator()(const VideoCodecConfig& config) const {
    return VideoCodecConfigHash(config);
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_VIDEO_CODEC_CONFIG_H_
