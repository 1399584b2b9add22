// TimestampAligner translates the capture times of a video source (its own
// clock, microseconds) into the local clock: the frames keep the source's
// spacing, follow the local clock without drifting, never lie in the future
// and never come closer than 1 ms to each other. One per source; not
// thread-safe.
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_TIMESTAMP_ALIGNER_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_TIMESTAMP_ALIGNER_H_

#include <stdint.h>

#include <limits>

namespace nbr {

class TimestampAligner {
 public:
  // A difference beyond this re-learns the offset (the source clock jumped).
  static constexpr int64_t kResetThresholdUs = 300000;
  static constexpr int32_t kWindowFrames = 100;
  static constexpr int64_t kMinFrameIntervalUs = 1000;

  TimestampAligner() = default;

  int64_t TranslateTimestamp(int64_t capture_us, int64_t system_us);
  int64_t UpdateOffset(int64_t capture_us, int64_t system_us);
  int64_t ClipTimestamp(int64_t filtered_us, int64_t system_us);

  int32_t frames_seen() const { return frames_seen_; }
  int64_t offset_us() const { return offset_us_; }
  int64_t clip_bias_us() const { return clip_bias_us_; }
  // The last translated time; the smallest int64 before the first frame.
  int64_t prev_translated_us() const { return prev_translated_us_; }

 private:
  int32_t frames_seen_ = 0;
  int64_t offset_us_ = 0;
  int64_t clip_bias_us_ = 0;
  int64_t prev_translated_us_ = std::numeric_limits<int64_t>::min();
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_TIMESTAMP_ALIGNER_H_
