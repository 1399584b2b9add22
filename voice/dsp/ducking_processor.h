/*
 * DuckingProcessor: ducks an int16 main frame in place while an int16
 * side-chain frame is loud, through one DuckerState. The playback mixer node
 * runs it with the music frame as main signal and the speech frame as
 * side-chain. The processor follows the main frame's channel count and rate
 * (a change rebuilds the ducker with the stored configuration: power 0,
 * gain 1, no hold) and keeps its history across frames of one format.
 *
 * The side-chain is mixed to mono (mean of its channels). Only the main
 * frame's samples per channel are taken: side-chain positions beyond its own
 * length, and a side-chain that is null, has no channels or a store shorter
 * than its layout, count as silence.
 *
 * Threads: set_config and process take the object's recursive mutex, so the
 * configuration may change from another thread while frames are processed;
 * `config` reads without it. Steady-state frames allocate nothing.
 */
#ifndef VOICE_DSP_DUCKING_PROCESSOR_H_
#define VOICE_DSP_DUCKING_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/ducker_state.h"

namespace nbr {

struct DuckingConfig {
  float speech_thres_dbfs = -20.0f;  // side-chain threshold (dB)
  float gain_db = -30.0f;            // gain while ducking (dB)
  float hold_time_s = 2.0f;
  float attack_time_s = 0.1f;
  float release_time_s = 1.0f;
};

class DuckingProcessor {
 public:
  DuckingProcessor();
  virtual ~DuckingProcessor();
  DuckingProcessor(const DuckingProcessor&) = delete;
  DuckingProcessor& operator=(const DuckingProcessor&) = delete;

  // Stores the configuration and applies it to the ducker (threshold, gain,
  // hold, attack, release in that order); refused values are logged by the
  // ducker and leave its parameter as it was.
  virtual void set_config(const DuckingConfig& config);
  virtual const DuckingConfig* config() const { return &config_; }
  // Ducks `main` in place; frames that are null or whose store is shorter
  // than their layout are left alone.
  virtual void process(NBRAudioFrame* main, const NBRAudioFrame* side);

  // The ducker's current gain (tests and statistics).
  float gain() const;

 private:
  void ApplyConfigLocked();
  bool RebuildDuckerLocked();
  bool ReallocateLocked();

  mutable std::recursive_mutex mutex_;
  int32_t channels_ = 1;
  int32_t sample_rate_ = 48000;
  DuckerState* ducker_ = nullptr;
  DuckingConfig config_;
  int32_t buffer_frames_ = 1024;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> pointers_;
  std::vector<float> side_;
  std::atomic<bool> bad_frame_logged_{false};
};

}  // namespace nbr

#endif  // VOICE_DSP_DUCKING_PROCESSOR_H_
