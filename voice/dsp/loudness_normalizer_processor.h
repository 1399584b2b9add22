/*
 * LoudnessNormalizerProcessor: levels the loudness of whole int16 frames
 * with a LoudnessAgc followed by a PeakLimiter, over a planar float copy of
 * the frame. The pre-process node runs one on the captured voice and the
 * playback mixer node one on the ear-monitor signal; both create it for
 * 16 kHz mono and it follows the rate and channel count of the frames it is
 * given: a change replaces the AGC (with the stored configuration) and the
 * limiter (with its own defaults) and processes the frame in the same call.
 *
 * Threads: set_config and process take the object's recursive mutex (a
 * format change re-applies the configuration from inside process), so the
 * node may configure from another thread; `config` returns the stored
 * record without the lock, for the node's read-modify-write on its own
 * configuration thread.
 *
 * Frames that are null, not int16, or whose store is shorter than their
 * layout are left alone; a rate outside 1..384000 Hz, more than 32 channels
 * or a failed allocation leaves the frame as it came, logged once.
 */
#ifndef VOICE_DSP_LOUDNESS_NORMALIZER_PROCESSOR_H_
#define VOICE_DSP_LOUDNESS_NORMALIZER_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/loudness_agc.h"
#include "voice/dsp/peak_limiter.h"

namespace nbr {

// Twelve int32 slots; the processor reads slots 1 and 3..9.
struct LoudnormConfig {
  int32_t enable = 0;             // decided by the node
  int32_t target_loudness = -16;  // dB, AGC target
  int32_t reserved2 = 0;
  int32_t noise_level = -40;     // dB, AGC activity gate
  int32_t peak_limit = -1;       // dB, AGC peak ceiling
  int32_t max_gain = 20;         // dB
  int32_t min_gain = -10;        // dB
  int32_t gain_increase = 3;     // dB per second
  int32_t gain_decrease = -3;    // dB per second
  int32_t window_duration = 30;  // s, the AGC's loudness window
  int32_t reserved10 = 0;
  int32_t reserved11 = 0;
};

class LoudnessNormalizerProcessor {
 public:
  static constexpr int32_t kMaxSampleRate = 384000;
  static constexpr int32_t kMaxChannels = 32;

  virtual ~LoudnessNormalizerProcessor();
  LoudnessNormalizerProcessor(const LoudnessNormalizerProcessor&) = delete;
  LoudnessNormalizerProcessor& operator=(const LoudnessNormalizerProcessor&) =
      delete;

  virtual void set_config(const LoudnormConfig& config);
  virtual LoudnormConfig* config() { return &config_; }
  virtual void process(NBRAudioFrame* frame);

  // Read-backs for tests and statistics (under the lock).
  int32_t sample_rate() const;
  int32_t channels() const;
  int32_t buffer_frames() const;
  float agc_window() const;
  float agc_gain() const;
  float limiter_param(int id) const;

 private:
  friend std::unique_ptr<LoudnessNormalizerProcessor> CreateLoudnessNormalizer(
      int32_t sample_rate,
      int32_t channels);
  LoudnessNormalizerProcessor(int32_t sample_rate, int32_t channels);
  bool AllocateBuffersLocked();

  mutable std::recursive_mutex mutex_;
  int32_t sample_rate_;
  int32_t channels_;
  LoudnessAgc* agc_ = nullptr;
  PeakLimiter* limiter_ = nullptr;
  LoudnormConfig config_;
  int32_t buffer_frames_ = 1024;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> pointers_;
  std::atomic<bool> bad_frame_logged_{false};
};

// Null (logged) for a rate outside 1..384000 Hz, channels outside 1..32 or
// a failed allocation.
std::unique_ptr<LoudnessNormalizerProcessor> CreateLoudnessNormalizer(
    int32_t sample_rate,
    int32_t channels);

}  // namespace nbr

#endif  // VOICE_DSP_LOUDNESS_NORMALIZER_PROCESSOR_H_
