/*
 * EncoderChoice: an encoder configuration word with the preset it runs, the
 * unit the codec analysis, its candidate lists, its rule evaluator and the
 * gear analysis choose between. Equality is lenient on the engine: an engine
 * of 14 ("any") on either side matches every engine.
 */
#ifndef VIDEO_QUALITY_NBR_ENCODER_CHOICE_H_
#define VIDEO_QUALITY_NBR_ENCODER_CHOICE_H_

#include <stdint.h>

#include <string>

#include "media_engine/context/nbr_video_codec_config.h"
#include "video/encoder_preset.h"

namespace nbr {

struct EncoderChoice {
  VideoCodecConfig config;
  int32_t preset = kEncoderPresetMedium;
};

constexpr VideoCodecConfig MakeVideoCodecConfig(uint8_t codec_type,
                                                uint8_t implementation,
                                                uint8_t profile,
                                                uint8_t engine) {
  VideoCodecConfig config;
  config.codec_type = codec_type;
  config.implementation = implementation;
  config.profile = profile;
  config.engine = engine;
  return config;
}

// Codec types equal, both implementations nonzero and equal, profiles
// equal, both engines nonzero and either is 14 or they are equal, presets
// equal.
bool operator==(const EncoderChoice& a, const EncoderChoice& b);
bool operator!=(const EncoderChoice& a, const EncoderChoice& b);

// The same test on the configurations alone (no preset).
bool EncoderConfigsEqual(const VideoCodecConfig& a, const VideoCodecConfig& b);

// Whether `candidate` is served by `supported` (profile not compared): same
// codec type, both implementations nonzero and equal, the candidate's engine
// nonzero, and either the candidate's engine is 14 (then the supported one
// only has to be nonzero), the supported engine is 14, or they are equal.
bool EncoderConfigServedBy(const VideoCodecConfig& candidate,
                           const VideoCodecConfig& supported);

// "<" config text "," preset ">".
std::string EncoderChoiceShortText(const EncoderChoice& choice);
// Config text "_" then "fast", "medium" or "unknown".
std::string EncoderChoiceText(const EncoderChoice& choice);

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_ENCODER_CHOICE_H_
