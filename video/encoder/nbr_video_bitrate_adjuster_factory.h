// Chooses the bitrate adjuster of an encoder reset by the encoder's
// implementation name, the stream kind and configuration switches.
#ifndef VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_FACTORY_H_
#define VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "video/encoder/nbr_video_bitrate_adjuster_external_vbv.h"

namespace nbr {

struct BitrateAdjusterParams {
  std::string implementation_name;
  // 1 = screen.
  int32_t stream_kind = 0;
  bool fps_monitor = false;
  bool fixed_framerate = false;
  bool hardware_fixed_framerate = false;
  bool external_vbv = false;
  int32_t vbv_buffer_ms = 0;
  int32_t vbv_max_drop_ms = 0;
};

std::unique_ptr<NBRVideoBitrateAdjuster> CreateBitrateAdjuster(
    const BitrateAdjusterParams& params,
    AdjusterClock clock = DefaultAdjusterClock());

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_FACTORY_H_
