/*
 * EncoderConfig: one encoder configuration entry of a video send stream
 * (size, bitrate limits, frame rate and the layer it serves), and
 * EncodeLayerConfig, what a layer currently runs at. The quality control
 * compares entries to notice configuration changes.
 */
#ifndef MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
#define MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_

#include <stdint.h>

#include <optional>

#include "media_engine/nbr_video_codec_config.h"

namespace nbr {

struct EncoderConfig {
  int32_t width = 0;
  int32_t height = 0;
  // "maxEncBps" and the lower limit, bit/s.
  int32_t max_bitrate = 0;
  int32_t min_bitrate = 0;
  // "cfg_fps".
  int32_t frame_rate = 0;
  // Copied unchanged into the layer state.
  int32_t mirrored_value = 0;
  int32_t layer_id = 0;
  // What the codec analysis reads: the seed of its implementation
  // recommendation (1 software, 2 hardware), the layer's implementation
  // preference and its codec preference (a codec type; 2 means none).
  std::optional<uint8_t> implementation_seed;
  std::optional<uint8_t> implementation_preference;
  std::optional<uint8_t> codec_preference;

  bool operator==(const EncoderConfig& o) const {
    return width == o.width && height == o.height &&
           max_bitrate == o.max_bitrate && min_bitrate == o.min_bitrate &&
           frame_rate == o.frame_rate && layer_id == o.layer_id &&
           implementation_seed == o.implementation_seed &&
           implementation_preference == o.implementation_preference &&
           codec_preference == o.codec_preference;
  }
  bool operator!=(const EncoderConfig& o) const { return !(*this == o); }
};

struct EncodeLayerConfig {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  VideoCodecConfig codec;
  int32_t preset = 0;
  // bit/s.
  int32_t target_bitrate = 0;
  int32_t allocated_bitrate = 0;
  int32_t mirrored_value = 0;
  // Written by the bitrate analysis: the layer is sent; the analysis waits
  // for the first demand report; the rate-control quality mode is on; the
  // frames' video range (present once a frame carried one).
  bool active = false;
  bool waiting = false;
  bool rc_quality_mode = false;
  int32_t video_range = 0;
  bool video_range_present = false;
};
using VideoSendLayerState = EncodeLayerConfig;

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
