/*
 * VideoEncoderKey: the key by which quality control tells encoders apart:
 * a codec configuration word and an encoder speed preset. Two keys are
 * equal when codec, profile and preset are equal, both implementations are
 * set and equal, and both engines are set and equal or one of them is the
 * wildcard engine (14); keys with an unset implementation never match.
 */
#ifndef VIDEO_NBR_VIDEO_ENCODER_KEY_H_
#define VIDEO_NBR_VIDEO_ENCODER_KEY_H_

#include <stdint.h>

#include <string>

#include "media_engine/context/nbr_video_codec_config.h"
#include "video/encoder_preset.h"

namespace nbr {

struct VideoEncoderKey {
  VideoCodecConfig config;
  int32_t preset = kEncoderPresetFast;

  bool operator==(const VideoEncoderKey& other) const;
  bool operator!=(const VideoEncoderKey& other) const {
    return !(*this == other);
  }

  // "<" configuration text "," preset number ">".
  std::string ToString() const;
  // Configuration text "_" preset name: "fast" (0), "medium" (1), any other
  // preset "unknown".
  std::string ToNameString() const;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_ENCODER_KEY_H_
