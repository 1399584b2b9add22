/*
 * EncoderConfig: one encoder configuration entry of a video send stream
 * (size, bitrate limits, frame rate and the layer it serves), and
 * EncodeLayerConfig, what a layer currently runs at. The quality control
 * compares entries to notice configuration changes.
 */
#ifndef MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
#define MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_

#include <stdint.h>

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
  int32_t layer_id = 0;
  // The encoder QP range the quality analyses start from, and a value
  // copied unchanged into the layer state.
  int32_t default_min_qp = 21;
  int32_t default_max_qp = 36;
  int32_t mirrored_value = 0;

  bool operator==(const EncoderConfig& o) const {
    return width == o.width && height == o.height &&
           max_bitrate == o.max_bitrate && min_bitrate == o.min_bitrate &&
           frame_rate == o.frame_rate && layer_id == o.layer_id;
  }
  bool operator!=(const EncoderConfig& o) const { return !(*this == o); }
};

struct EncodeLayerConfig {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  // The encoder the layer runs and its preset, the QP bounds the quality
  // analyses set, the value copied from the layer's EncoderConfig, and
  // whether the layer's encoder channel runs.
  VideoCodecConfig codec;
  int32_t preset = 0;
  int32_t max_qp = 0;
  int32_t min_qp = 0;
  int32_t mirrored_value = 0;
  bool active = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
