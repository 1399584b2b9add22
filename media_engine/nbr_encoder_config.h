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
  int32_t frame_rate = 0;
  // What the layer's encoder runs with (written by quality control, read by
  // the encode node): the codec configuration word (codec in the low octet,
  // then implementation, profile and engine), rates in bps, the scale mode,
  // the QP bounds, the colour preset and whether encoded frames carry it,
  // the requested temporal layers, the encode-enabled, boot-mode and
  // fixed-frame-rate flags, the encoder preset (0 fast, 1 medium, 2 slow),
  // the small-IDR values, the maximum slice size and the parameter-set id
  // mode.
  uint32_t codec_config = 0x00000100;
  int32_t target_bitrate = 0;
  int32_t max_bitrate = 0;
  int32_t scale_mode = 0;
  int32_t qp_max = 40;
  int32_t qp_min = 18;
  int32_t color_preset = 0;
  bool output_color_preset = false;
  uint8_t temporal_layers = 1;
  uint8_t active = 1;
  uint8_t boot_mode = 0;
  bool fixed_framerate = false;
  int32_t preset = 1;
  uint8_t small_idr_enabled = 0;
  int32_t small_idr_window_ms = 2000;
  float small_idr_value = 0.3f;
  int32_t small_idr_bpp_threshold = 37;
  int32_t max_slice_octets = 0;
  int32_t parameter_set_id_mode = 0;
  // Written by the encode node: long-term references in use and their
  // count.
  uint8_t ltr_enabled = 0;
  int32_t ltr_count = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_ENCODER_CONFIG_H_
