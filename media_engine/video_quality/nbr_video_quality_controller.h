/*
 * The per-layer quality controller: decides the width, height and frame
 * rate an encoder layer uses next, from the performance limits, a bitrate
 * table and the QP verdict of a quality scaler.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_H_

#include <stdint.h>

#include <optional>

#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/video_quality/nbr_encode_frame_result.h"
#include "media_engine/video_quality/nbr_video_quality_config.h"

namespace nbr {

struct QualityControllerInput {
  int32_t target_bitrate_bps = 0;
  VideoCodecConfig codec;
  int32_t constant_one = 1;
  int64_t width = 0;
  int64_t height = 0;
  int32_t framerate = 0;
  int64_t max_width = 0;
  int64_t max_height = 0;
  int32_t max_framerate = 0;
  int32_t max_bitrate_bps = 0;
  // The performance limits.
  int64_t wanted_pixels = 0;
  int32_t wanted_framerate = 0;
  int64_t min_pixels = 0;
  int32_t min_framerate = 0;
  int64_t now_ms = 0;
};

// The caller applies each value that is present.
struct QualityControllerResult {
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::optional<int32_t> framerate;
  bool reserved_a = false;
  bool reserved_b = false;

  bool any() const { return width || height || framerate; }
};

class NBRVideoQualityController {
 public:
  virtual QualityControllerResult Update(
      const QualityControllerInput& input) = 0;
  virtual void ApplyQualityConfig(const VideoQualityConfig& config) = 0;
  // Reports one encoded frame (at `now_ms`) to the controller's own scaler.
  virtual void OnEncodedFrame(const EncodeFrameResult& info,
                              int64_t now_ms) = 0;
  virtual ~NBRVideoQualityController() = default;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_H_
