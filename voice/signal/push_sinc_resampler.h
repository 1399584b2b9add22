/*
 * PushSincResampler: a SincResampler that takes exactly one chunk of
 * `source_frames` and gives exactly `destination_frames` per call (10 ms in,
 * 10 ms out). The first call primes the sinc buffer with half a kernel of
 * silence, so the output is delayed by 16 input samples from the first call
 * on and every call pulls its input exactly once.
 *
 * A call with another source length or too small a destination is refused
 * (logged, returns 0, nothing written). Used by one thread.
 */
#ifndef VOICE_SIGNAL_PUSH_SINC_RESAMPLER_H_
#define VOICE_SIGNAL_PUSH_SINC_RESAMPLER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "voice/signal/sinc_resampler.h"

namespace nbr {

class PushSincResampler : public SincResamplerCallback {
 public:
  PushSincResampler(size_t source_frames, size_t destination_frames);
  ~PushSincResampler() override;
  PushSincResampler(const PushSincResampler&) = delete;
  PushSincResampler& operator=(const PushSincResampler&) = delete;

  // Resamples one chunk; returns destination_frames, or 0 when refused.
  size_t Resample(const int16_t* source,
                  size_t source_length,
                  int16_t* destination,
                  size_t destination_capacity);
  // The same in float samples (any scale).
  size_t Resample(const float* source,
                  size_t source_length,
                  float* destination,
                  size_t destination_capacity);

  // SincResamplerCallback: hands the remembered chunk to the resampler.
  void Run(size_t frames, float* destination) override;

  size_t destination_frames() const { return destination_frames_; }
  size_t source_frames() const { return resampler_->request_frames(); }

 private:
  std::unique_ptr<SincResampler> resampler_;
  std::unique_ptr<float[]> float_buffer_;
  const float* source_ptr_ = nullptr;
  const int16_t* source_ptr_int_ = nullptr;
  const size_t destination_frames_;
  bool first_pass_ = true;
  size_t source_available_ = 0;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_PUSH_SINC_RESAMPLER_H_
