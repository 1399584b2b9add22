/*
 * LayerBitrateConfig: one simulcast layer as the bitrate strategies and the
 * network bitrate allocation see it (size, bitrate limits and target, frame
 * rate, the encode configuration's layer index).
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_LAYER_BITRATE_RECORD_H_
#define MEDIA_ENGINE_CONTEXT_NBR_LAYER_BITRATE_RECORD_H_

#include <stdint.h>

namespace nbr {

struct LayerBitrateConfig {
  int64_t width = 0;
  int64_t height = 0;
  int32_t min_bps = 0;
  int32_t max_bps = 0;
  int32_t target_bps = 0;
  int32_t fps = 0;
  // The layer index of the encode configuration it was built from.
  int32_t index = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_LAYER_BITRATE_RECORD_H_
