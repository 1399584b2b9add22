/*
 * TimestampExtrapolator maps 90 kHz RTP timestamps of one video stream to
 * local receive times (ms). It unwraps the timestamps and tracks the offset
 * between media time and local time with an exponential filter that follows
 * decreases at once (the earliest arrival is the least delayed) and rises
 * slowly, so one late frame does not move the estimate. No lock: the video
 * timing calls it under its own.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_TIMESTAMP_EXTRAPOLATOR_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_TIMESTAMP_EXTRAPOLATOR_H_

#include <stdint.h>

namespace nbr {

class TimestampExtrapolator {
 public:
  explicit TimestampExtrapolator(int64_t start_ms);

  void Reset(int64_t now_ms);
  void Update(int64_t receive_ms, uint32_t rtp_timestamp);
  // Local time in ms of the timestamp, -1 while no observation exists.
  int64_t ExtrapolateLocalTime(uint32_t rtp_timestamp) const;

  // A bound (ms) on how far a rise of the media-to-local offset is followed
  // per observation; negative: no bound.
  void SetLimitMs(int32_t limit_ms) { limit_ms_ = limit_ms; }
  // Whether the bound above applies.
  void SetLimitEnabled(bool enabled) { limit_enabled_ = enabled; }
  int32_t limit_ms() const { return limit_ms_; }
  bool limit_enabled() const { return limit_enabled_; }

 private:
  int64_t Unwrap(uint32_t rtp_timestamp) const;

  int64_t start_ms_;
  bool has_sample_ = false;
  uint32_t last_timestamp_ = 0;
  int64_t last_unwrapped_ = 0;
  double offset_ms_ = 0;  // Local ms minus media ms.
  int32_t limit_ms_ = -1;
  bool limit_enabled_ = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_TIMESTAMP_EXTRAPOLATOR_H_
