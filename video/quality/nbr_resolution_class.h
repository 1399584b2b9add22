/*
 * Arithmetic the bitrate and simulcast analyses share.
 *
 * The resolution class table maps a frame size to a class (0 for 1080p and
 * above down to 10 for the smallest sizes) with its maximum simulcast layer
 * count and default bitrates; helpers build the two screen-share layers and
 * total or raise layer bitrates.
 *
 * The encode pixel budget estimator answers, for a software H.264 encoder
 * (OpenH264 at medium or x264 at fast), how many pixels per frame a bitrate
 * can carry, from a quality-factor curve per encoder.
 */
#ifndef VIDEO_QUALITY_NBR_RESOLUTION_CLASS_H_
#define VIDEO_QUALITY_NBR_RESOLUTION_CLASS_H_

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

// One encoder layer's size and bitrate limits (bit/s).
struct LayerBitrateSpec {
  int64_t width = 0;
  int64_t height = 0;
  int32_t min_bitrate = 0;
  int32_t max_bitrate = 0;
  int32_t target_bitrate = 0;
  int32_t max_framerate = 0;
};

// The class of a frame size: 0 (1920 x 1080 and above) to 10; -1 when
// width x height, taken as a 32-bit product, is negative.
int32_t ResolutionClassOf(int32_t width, int32_t height);

// Columns of the size's class. A size without a class (negative 32-bit
// product) reads the last row, the most modest values.
size_t ClassMaxLayers(int32_t width, int32_t height);
int32_t ClassMaxBitrateBps(int32_t width, int32_t height);
int32_t ClassTargetBitrateBps(int32_t width, int32_t height);
int32_t ClassThirdBitrateBps(int32_t width, int32_t height);
int32_t ClassMinBitrateBps(int32_t width, int32_t height);

// `count` records: layer 0 the 5 fps layer (30 to 1000 kbit/s, target 200),
// and, when `count` is 2, layer 1 the 30 fps layer at the class maximum
// clamped to 600 ... 1250 kbit/s. Further records stay zero; a count of 0 or
// less gives an empty list.
std::vector<LayerBitrateSpec> BuildScreenShareLayers(int32_t count,
                                                     int32_t width,
                                                     int32_t height);

// The sum of all target bitrates plus the last layer's maximum; 0 when
// empty. Saturates at the 32-bit limits.
int32_t TotalLayerBitrate(const std::vector<LayerBitrateSpec>& layers);

// Raises the last layer's maximum to `max_bitrate` minus the sum of all
// target bitrates when that is above its current maximum.
void RaiseTopLayerMaximum(int32_t max_bitrate,
                          std::vector<LayerBitrateSpec>* layers);

struct PixelBudgetRequest {
  PixelBudgetRequest();
  // Back to the constructor's values, keeping the preset.
  void Reset();

  // Must be positive.
  float a;
  // Bitrate, bit/s; must be positive.
  int32_t b;
  EncoderChoice choice;
  float c;
};

class EncodePixelBudgetEstimator {
 public:
  EncodePixelBudgetEstimator();
  ~EncodePixelBudgetEstimator();

  // The largest pixel count per frame the request's bitrate carries; -1
  // when a or b is not positive, when the encoder is not one with a curve,
  // or when the bitrate lies above the curve's best quality.
  int32_t MaxEncodePixels(const PixelBudgetRequest& request) const;

 private:
  // (pixels, quality factor), pixels descending.
  using Curve = std::vector<std::pair<int32_t, float>>;
  Curve openh264_curve_;
  Curve x264_curve_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_RESOLUTION_CLASS_H_
