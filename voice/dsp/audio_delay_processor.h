/*
 * AudioDelayProcessor: delays interleaved int16 audio in place by a number
 * of milliseconds, through a float delay line that adapts to each frame's
 * channel count and grows with the delay asked for. The auxiliary-stream
 * interface runs one on the publish path.
 *
 * Threads: every operation but `delay_ms` takes the object's mutex, so the
 * delay may be set from a configuration thread while an audio thread
 * processes; `delay_ms` reads an atomic copy.
 *
 * Rebuilding the delay line (another channel count, a longer delay) restarts
 * it from silence; a shorter delay within the capacity moves the read
 * position at once, without cross-fading. Steady-state frames allocate
 * nothing.
 *
 * Bad input: a negative delay counts as 0; a delay above the delay limit
 * (10 s unless set otherwise) is refused and the previous one stays; frames
 * with null samples, no channels or samples, or a rate outside
 * 1..kMaxSampleRate leave the samples untouched. Each is logged (per-frame
 * refusals once per object). When a delay line or work buffer cannot be
 * allocated the frame is left as it came and a line is logged.
 */
#ifndef VOICE_DSP_AUDIO_DELAY_PROCESSOR_H_
#define VOICE_DSP_AUDIO_DELAY_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/delay_line.h"

namespace nbr {

class AudioDelayProcessor {
 public:
  static constexpr int32_t kDefaultDelayLimitMs = 10000;
  static constexpr int32_t kMaxSampleRate = 384000;
  static constexpr int32_t kMaxChannels = 32;

  AudioDelayProcessor();
  virtual ~AudioDelayProcessor();
  AudioDelayProcessor(const AudioDelayProcessor&) = delete;
  AudioDelayProcessor& operator=(const AudioDelayProcessor&) = delete;

  // Takes effect with the next processed frame.
  virtual void set_delay_ms(int32_t ms);
  // Calls process_interleaved with the frame's samples and format; frames
  // that are null or whose store is shorter than their layout are ignored.
  virtual void process_frame(NBRAudioFrame* frame);
  virtual void process_interleaved(int16_t* samples,
                                   int32_t channels,
                                   int32_t sample_rate,
                                   int32_t frames);
  virtual int32_t delay_ms() const {
    return delay_ms_.load(std::memory_order_relaxed);
  }

  // Sets the delay line's capacity in samples; a different value rebuilds
  // it with delay 0 (the next frame sets the delay again). Values below 1
  // are refused.
  void set_max_delay(int32_t samples);
  int32_t max_delay() const;
  // The largest delay set_delay_ms accepts; values below 0 are refused.
  void set_delay_limit_ms(int32_t ms);

 private:
  bool RebuildLineLocked(size_t capacity);
  bool ReallocateBuffersLocked();

  mutable std::mutex mutex_;
  int32_t channels_ = 1;
  int32_t max_delay_ = 48000;
  std::atomic<int32_t> delay_ms_{0};
  int32_t delay_limit_ms_ = kDefaultDelayLimitMs;
  DelayLine* line_ = nullptr;
  int32_t buffer_frames_ = 1024;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> pointers_;
  std::atomic<bool> bad_frame_logged_{false};
};

}  // namespace nbr

#endif  // VOICE_DSP_AUDIO_DELAY_PROCESSOR_H_
