/*
 * Low-pass filter of the amount of buffered audio, so that the node's
 * playout decision compares a steady level against the delay manager's
 * limits. Reads the node's configuration record (not owned) for the unit
 * mode. Used under the node's mutex.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_BUFFER_LEVEL_SMOOTHER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_BUFFER_LEVEL_SMOOTHER_H_

#include <stdint.h>

#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"

namespace nbr {

class BufferLevelSmoother {
 public:
  explicit BufferLevelSmoother(const AudioJitterBufferConfig& config)
      : config_(config) {}
  virtual ~BufferLevelSmoother() = default;

  virtual void Reset();
  // `time_stretched_samples` were added (negative) or removed (positive) by
  // time stretching since the last update.
  virtual void Update(int32_t buffer_size_packets,
                      int32_t time_stretched_samples,
                      uint64_t packet_len_samples);
  virtual void SetTargetBufferLevel(int32_t target_packets);
  // Q8 packets, or ms in unit mode.
  virtual int32_t FilteredLevel() const;

  int32_t level_factor() const { return level_factor_; }

 private:
  const AudioJitterBufferConfig& config_;
  int32_t level_factor_ = 253;
  int32_t filtered_level_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_BUFFER_LEVEL_SMOOTHER_H_
