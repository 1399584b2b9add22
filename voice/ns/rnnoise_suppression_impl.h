/*
 * RNNoiseSuppressionImpl: the neural noise suppressor of the capture chain.
 * It owns one denoiser state per channel, denoises the split bands of each
 * 10 ms capture buffer in place (band 0 at 16 kHz; the upper bands of 32
 * and 48 kHz buffers are scaled or muted) and returns per channel 1 for a
 * frame without speech-like content, else 0. Every 200 enabled calls it
 * refreshes the energy ratio it removed, in dB (1.0 until the first
 * refresh).
 *
 * The network's weights come from a loaded table (denoiser_network.h):
 * the one given at construction, or else the process-wide table in use at
 * each Initialize(). Without a table the suppressor is not available:
 * Process() reports it once, leaves the audio untouched and returns zeros,
 * and GetSuppressionDb() gives 0 dB.
 *
 * Threads: every operation but the destructor and GetSuppressionDb() runs
 * under the recursive mutex the creator lends (configuration on the
 * settings thread, Process() on the capture thread); GetSuppressionDb()
 * reads an atomic and may run on any thread. The owner destroys the object
 * when no other thread uses it.
 *
 * Channels of the buffer without a state (more channels than the last
 * Initialize() gave, Process() before any Initialize(), or a state that
 * could not be allocated) are left unchanged with flag 0, logged once per
 * object. A buffer whose bands are not 160 samples (10 ms at 16 kHz) passes
 * unchanged with flags 0, logged once per object, and is not counted.
 */
#ifndef VOICE_NS_RNNOISE_SUPPRESSION_IMPL_H_
#define VOICE_NS_RNNOISE_SUPPRESSION_IMPL_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "voice/ns/denoiser_frame.h"

namespace nbr {

class VoiceAudioBuffer;

class RNNoiseSuppressionImpl {
 public:
  static constexpr int32_t kReportPeriod = 200;

  // `lock` is borrowed and must outlive the object. A null `weights` takes
  // the process-wide table at each Initialize().
  explicit RNNoiseSuppressionImpl(
      pthread_mutex_t* lock,
      std::shared_ptr<const DenoiserWeights> weights = nullptr);
  RNNoiseSuppressionImpl(const RNNoiseSuppressionImpl&) = delete;
  RNNoiseSuppressionImpl& operator=(const RNNoiseSuppressionImpl&) = delete;
  virtual ~RNNoiseSuppressionImpl();

  // Rebuilds the per-channel states (fresh ones while enabled, none while
  // disabled).
  virtual void Initialize(uint64_t channels);
  // Always 0; a change rebuilds the states through Initialize().
  virtual int32_t SetEnabled(bool enabled);
  virtual bool IsEnabled() const;
  // Clamped to 0..3.
  virtual void SetLevel(int32_t level);
  virtual int32_t GetLevel() const;
  // Denoises `buffer` in place; one flag per channel of the buffer.
  virtual std::vector<int32_t> Process(VoiceAudioBuffer* buffer);
  // The same, with the flags written into `flags` (resized to the buffer's
  // channels, emptied for a null buffer), so a caller that keeps the vector
  // allocates nothing per frame.
  void ProcessInto(VoiceAudioBuffer* buffer, std::vector<int32_t>* flags);
  virtual float GetSuppressionDb() const;

  // For tests.
  size_t StateCount() const;
  const DenoiserState* StateForTesting(size_t channel) const;

 private:
  struct StateDeleter {
    void operator()(DenoiserState* state) const { DestroyDenoiserState(state); }
  };
  using StateHolder = std::unique_ptr<DenoiserState, StateDeleter>;

  pthread_mutex_t* const lock_;
  bool enabled_ = false;
  uint64_t channels_ = 0;
  int32_t level_ = 1;
  float last_input_energy_ = 0.f;
  float input_energy_sum_ = 0.f;
  float last_output_energy_ = 0.f;
  float output_energy_sum_ = 0.f;
  int32_t frame_count_ = 0;
  std::atomic<float> suppression_db_{1.f};
  std::vector<StateHolder> states_;
  const bool fixed_weights_;
  std::shared_ptr<const DenoiserWeights> weights_;
  std::atomic<bool> has_weights_{false};
  bool missing_state_logged_ = false;
  bool frame_size_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_NS_RNNOISE_SUPPRESSION_IMPL_H_
