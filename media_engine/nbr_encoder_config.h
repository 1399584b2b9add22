/*
 * EncoderConfig: one encoder configuration entry of a video send stream
 * (size, bitrate limits, frame rate and the layer it serves), and
 * EncodeLayerConfig, what a layer currently runs at. The quality control
 * compares entries to notice configuration changes.
 */
#ifndef MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
#define MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_

#include <stdint.h>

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
  // "targetFps".
  int32_t frame_rate = 0;
  // The layer's encoder (VideoCodecConfig word: octet 0 codec, octet 1
  // implementation, 1 software, 2 hardware), "targetBps" and
  // "encodeEnabled", as the send-side performance controller reads them.
  uint32_t codec_config = 0;
  int32_t target_bitrate = 0;
  uint8_t encode_enabled = 1;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
