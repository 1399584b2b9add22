/*
 * Proposes one balance-mode quality step for a quality analysis: a frame
 * rate change or a resolution change, taken from a grade table chosen by
 * stream type and grade mode. The width, height and frame rate are changed
 * in place. Used only from its owner's thread.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_BALANCE_QUALITY_ADAPTER_H_
#define VIDEO_QUALITY_NBR_VIDEO_BALANCE_QUALITY_ADAPTER_H_

#include <stdint.h>

#include "media_engine/config/nbr_video_send_tables.h"

namespace nbr {

struct NBRVideoSettings;
struct NBRVpmConfig;

class NBRVideoBalanceQualityAdapter {
 public:
  // Stream types.
  enum : int32_t {
    kStreamCamera = 0,
    kStreamScreenShare = 1,    // Screen content on a camera pipeline.
    kStreamScreenCast = 2,     // Screen-share pipeline.
    kStreamScreenCastP2p = 3,  // Screen-share pipeline to a peer.
  };
  // Grade modes.
  enum : int32_t { kGradeClear = 0, kGradeSmooth = 1 };
  // Results of Downgrade and Upgrade.
  enum : int32_t {
    kResolutionChanged = 0,
    kFramerateChanged = 1,
    kNothingChanged = 2,
  };

  NBRVideoBalanceQualityAdapter(int32_t stream_type, int32_t grade_mode);
  // The selected table may point into the adapter itself.
  NBRVideoBalanceQualityAdapter(const NBRVideoBalanceQualityAdapter&) = delete;
  NBRVideoBalanceQualityAdapter& operator=(
      const NBRVideoBalanceQualityAdapter&) = delete;

  void Reset();
  // Selects the configured grade table of the stream type and mode ("camera",
  // "screen_share", "screen_cast", "screen_cast_p2p" of
  // "video_send_grade_config"), sorted largest first, or the built-in one.
  // `config` may be null.
  void Configure(NBRVpmConfig* config);
  // The same choice from the media engine's copy of the grade maps; the
  // adapter keeps its own sorted copy of the table. `settings` may be null.
  void ConfigureFromSettings(const NBRVideoSettings* settings);
  int32_t Downgrade(int32_t* width, int32_t* height, int32_t* framerate);
  // `framerate_limit` 0: the grade row's cap.
  int32_t Upgrade(int32_t* width,
                  int32_t* height,
                  int32_t* framerate,
                  int32_t framerate_limit);

  const GradeConfig* grade_config() const { return grade_config_; }
  int32_t min_pixels() const { return min_pixels_; }

 private:
  const GradeRow& GradeOf(int64_t pixels) const;

  const GradeConfig* grade_config_ = nullptr;
  GradeConfig own_config_;
  int32_t stream_type_;
  int32_t grade_mode_;
  int32_t min_pixels_ = 14400;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_BALANCE_QUALITY_ADAPTER_H_
