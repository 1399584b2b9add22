/*
 * EncoderConfig (also named VideoLayerEncodeConfig): one encoder
 * configuration entry of a video send stream, built per layer by the
 * pre-analysis node from the stream's configured list: size, bitrate
 * limits, frame rate, the default encoder QP range, a value mirrored into
 * the layer state, the quality-control-off flag, the layer it serves and
 * three optional octets (implementation seed and preference, codec
 * preference). The node compares entries to notice configuration changes;
 * the layer index takes no part in that comparison.
 *
 * EncodeLayerConfig (also named VideoSendLayerState): what one layer
 * currently runs at, read and written by the analyses of the pre-analysis
 * node and read by the encode node.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_ENCODER_CONFIG_H_
#define MEDIA_ENGINE_CONTEXT_NBR_ENCODER_CONFIG_H_

#include <stdint.h>

#include <optional>

#include "media_engine/context/nbr_video_codec_config.h"

namespace nbr {

struct EncoderConfig {
  int32_t width = 0;
  int32_t height = 0;
  // "maxEncBps" (-1 unset) and the lower limit (0: derive), bit/s.
  int32_t max_bitrate = 0;
  int32_t min_bitrate = 0;
  // "cfg_fps".
  int32_t frame_rate = 0;
  // The encoder QP range the quality analyses start from. The defaults give
  // the quality scaler the thresholds 22 and 35 (range + 1 and - 1).
  int32_t default_min_qp = 21;
  int32_t default_max_qp = 36;
  // Copied unchanged into the layer state.
  int32_t mirrored_value = 0;
  // Nonzero: the layer's quality mode is forced to disabled.
  int32_t quality_off = 0;
  int32_t layer_id = 0;
  // 1 software, 2 hardware.
  std::optional<uint8_t> implementation_seed;
  std::optional<uint8_t> implementation_preference;
  // A codec type; 2 means none.
  std::optional<uint8_t> codec_preference;

  // Every field but the layer index.
  bool operator==(const EncoderConfig& o) const {
    return width == o.width && height == o.height &&
           max_bitrate == o.max_bitrate && min_bitrate == o.min_bitrate &&
           frame_rate == o.frame_rate && default_min_qp == o.default_min_qp &&
           default_max_qp == o.default_max_qp &&
           mirrored_value == o.mirrored_value && quality_off == o.quality_off &&
           implementation_seed == o.implementation_seed &&
           implementation_preference == o.implementation_preference &&
           codec_preference == o.codec_preference;
  }
  bool operator!=(const EncoderConfig& o) const { return !(*this == o); }
};
using VideoLayerEncodeConfig = EncoderConfig;

struct EncodeLayerConfig {
  int32_t width = 0;
  int32_t height = 0;
  // "targetFps".
  int32_t frame_rate = 0;
  VideoCodecConfig codec;
  // The encoder preset (0 fast, 1 medium, 2 slow).
  int32_t preset = 1;
  // bit/s.
  int32_t target_bitrate = 0;
  int32_t allocated_bitrate = 0;
  // The QP bounds the layer's encoder runs with.
  int32_t max_qp = 40;
  int32_t min_qp = 18;
  // From the layer's EncoderConfig at the quality analysis' Init.
  int32_t mirrored_value = 0;
  // Whether the screen quality analysis runs the layer's quality scaler.
  bool scaler_enabled = false;
  // Whether the layer is encoded ("encodeEnabled"), as the send-side
  // performance controller reads it.
  uint8_t encode_enabled = 1;
  // The layer is sent (written by the bitrate analysis, read by the encode
  // node); the analysis waits for the first demand report; the
  // rate-control quality mode is on; the frames' video range (present once
  // a frame carried one).
  bool active = true;
  bool waiting = false;
  bool rc_quality_mode = false;
  int32_t video_range = 0;
  bool video_range_present = false;
  // What the layer's encoder runs with besides the above (written by
  // quality control, read by the encode node): the maximum rate in bps, the
  // scale mode, the colour preset and whether encoded frames carry it, the
  // requested temporal layers, the boot-mode and fixed-frame-rate flags,
  // the small-IDR values, the maximum slice size and the parameter-set id
  // mode.
  int32_t max_bitrate = 0;
  int32_t scale_mode = 0;
  int32_t color_preset = 0;
  bool output_color_preset = false;
  uint8_t temporal_layers = 1;
  uint8_t boot_mode = 0;
  bool fixed_framerate = false;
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
using VideoSendLayerState = EncodeLayerConfig;

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_ENCODER_CONFIG_H_
