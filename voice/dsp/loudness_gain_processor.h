/*
 * LoudnessGainProcessor: one static gain for int16 audio of known loudness:
 * gain (dB) = target - measured, limited to the minimum and maximum gain. A
 * measured loudness above 0 (1.0 at start) means unknown and leaves the
 * samples unchanged. The auxiliary-stream interface keeps one for the
 * playout path and one for the publish path.
 *
 * Threads: setters and processing take the object's recursive mutex, so the
 * settings may change from another thread while frames are processed;
 * `loudness` reads an atomic copy. A measured loudness that is not finite is
 * refused with a log line.
 */
#ifndef VOICE_DSP_LOUDNESS_GAIN_PROCESSOR_H_
#define VOICE_DSP_LOUDNESS_GAIN_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/media/vae_loudnorm_settings.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class LoudnessGainProcessor {
 public:
  virtual ~LoudnessGainProcessor() = default;
  LoudnessGainProcessor(const LoudnessGainProcessor&) = delete;
  LoudnessGainProcessor& operator=(const LoudnessGainProcessor&) = delete;

  virtual void set_loudness(float loudness);
  // Target "aux_target_loudness", limits "aux_max_gain" and "aux_min_gain".
  virtual void set_config(const VaeLoudnormSettings& settings);
  // All channels x samples per channel of the frame; frames that are null,
  // not int16 or whose store is shorter than their layout are left alone.
  virtual void process_frame(NBRAudioFrame* frame);
  virtual void process_samples(int16_t* samples,
                               size_t channels,
                               size_t samples_per_channel);
  virtual float loudness() const {
    return measured_.load(std::memory_order_relaxed);
  }

 private:
  friend std::unique_ptr<LoudnessGainProcessor> CreateLoudnessGainProcessor();
  LoudnessGainProcessor() = default;
  void ApplyLocked(int16_t* samples, size_t count);

  mutable std::recursive_mutex mutex_;
  float target_ = -20.0f;
  std::atomic<float> measured_{1.0f};
  float max_gain_ = 6.0f;
  float min_gain_ = -12.0f;
};

std::unique_ptr<LoudnessGainProcessor> CreateLoudnessGainProcessor();

}  // namespace nbr

#endif  // VOICE_DSP_LOUDNESS_GAIN_PROCESSOR_H_
