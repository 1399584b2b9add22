/*
 * VideoLayerCodecState: what the codec analysis decides for one encoder
 * layer of a video send stream and the encode node reads to (re)build its
 * encoder: the codec configuration word and preset, the temporal layer
 * count, the slice limit, the peer-compatible mark, the auxiliary mode and
 * the encoder tuning values of the engine configuration.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_VIDEO_LAYER_CODEC_STATE_H_
#define MEDIA_ENGINE_CONTEXT_NBR_VIDEO_LAYER_CODEC_STATE_H_

#include <stdint.h>

#include <optional>

#include "media_engine/context/nbr_video_codec_config.h"

namespace nbr {

struct VideoLayerCodecState {
  VideoCodecConfig codec;
  int32_t preset = 1;  // EncoderPreset
  std::optional<uint8_t> temporal_layers;
  // Maximum slice size in octets (0: the encoder's own).
  int32_t max_slice_octets = 0;
  int32_t peer_compatible = 0;
  uint8_t aux_flag = 0;
  int32_t aux_value = 0;
  uint8_t tuning_flag = 0;
  int32_t tuning_window_ms = 0;
  float tuning_value = 0.0f;
  int32_t tuning_threshold = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_VIDEO_LAYER_CODEC_STATE_H_
