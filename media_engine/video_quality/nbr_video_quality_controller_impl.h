/*
 * The quality controller of one encoder layer. Per frame it takes a
 * performance step when the wanted limits changed, moves along the bitrate
 * table with hysteresis (down only after the 3 s average fell below the
 * midpoint of two rows, up only when the target minus the 5 s spread reaches
 * the upper row), and otherwise follows the QP verdict: through the content
 * table in balance mode, on the frame rate alone in clear mode. Runs on the
 * caller's thread; time comes from the input.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_IMPL_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_IMPL_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/video_quality/nbr_quality_scaler.h"
#include "media_engine/video_quality/nbr_video_quality_controller.h"

namespace nbr {

class NBRVideoQualityControllerImpl : public NBRVideoQualityController {
 public:
  NBRVideoQualityControllerImpl(int32_t mode,
                                const QualityScalerSettings& settings);
  ~NBRVideoQualityControllerImpl() override;

  QualityControllerResult Update(const QualityControllerInput& input) override;
  void ApplyQualityConfig(const VideoQualityConfig& config) override;
  void OnEncodedFrame(const EncodeFrameResult& info, int64_t now_ms) override;

  // QP verdicts come from `scaler` (the layer's scaler in the send context)
  // while it is set, from the controller's own scaler otherwise.
  void BindScaler(NBRQualityScaler* scaler) { bound_scaler_ = scaler; }

  int32_t mode() const { return mode_; }
  int32_t row_index() const { return row_index_; }
  float vc1_ratio() const { return vc1_ratio_; }
  const std::vector<BitrateTableEntry>& bitrate_table() const {
    return bitrate_table_;
  }
  const std::vector<ContentTableEntry>& content_table() const {
    return content_table_;
  }
  NBRQualityScaler* own_scaler() { return &own_scaler_; }

  // floor(sqrt(x)) + 1 with the lowest bit cleared.
  static int32_t EvenRoot(double x);
  // The larger divided by the smaller, in single precision.
  static float Ratio(float a, float b);

 private:
  // Target-bitrate samples stamped with the input's time.
  class BitrateSamples : public NbrWindowedSamples {
   public:
    explicit BitrateSamples(size_t capacity) : NbrWindowedSamples(capacity) {}
    int64_t NowMs() override { return now_ms; }
    int64_t now_ms = 0;
  };

  int32_t RowBitrate(size_t index) const;
  bool BitrateTableValid(int64_t max_width,
                         int64_t max_height,
                         int32_t max_framerate,
                         int32_t max_bitrate) const;
  void BitrateAdapt(const QualityControllerInput& input,
                    QualityControllerResult* result);
  void BalanceQpAdapt(const QualityControllerInput& input,
                      QualityControllerResult* result);
  void ClearQpAdapt(const QualityControllerInput& input,
                    QualityControllerResult* result);
  int CheckQp(const QualityControllerInput& input);
  // Writes the even-root width and height for `pixels` at the input's
  // aspect; false (with a log line) when the current size is 0.
  static bool ResolutionFor(const QualityControllerInput& input,
                            double pixels,
                            QualityControllerResult* result);

  int32_t mode_;
  QualityScalerSettings settings_;
  NBRQualityScaler own_scaler_;
  NBRQualityScaler* bound_scaler_ = nullptr;
  std::vector<BitrateTableEntry> bitrate_table_;
  std::vector<ContentTableEntry> content_table_;
  BitrateSamples samples_;
  int32_t row_index_ = -1;
  int64_t last_product_ = 0;
  int32_t last_width_ = -1;
  int32_t last_height_ = -1;
  uint8_t codec_type_ = 0;  // H264
  float vc1_ratio_ = 1.3f;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONTROLLER_IMPL_H_
