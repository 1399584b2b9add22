/*
 * DuckingProcessor: lowers an accompaniment frame while a second frame
 * carries speech. This form gates: when the speech frame's level (the mean
 * over its channels per sample position) lies above the speech threshold,
 * the accompaniment is scaled by the ducking gain; the hold, attack and
 * release times are kept but not applied. Thread-safe.
 */
#ifndef VOICE_GAIN_DUCKING_PROCESSOR_H_
#define VOICE_GAIN_DUCKING_PROCESSOR_H_

#include <stdint.h>

#include <array>
#include <mutex>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class DuckingProcessor {
 public:
  // Speech threshold dBFS, gain dB, hold, attack and release time (s).
  using Params = std::array<float, 5>;

  Params GetParams() const;
  void SetParams(const Params& params);
  // Rewrites `accompaniment` in place.
  void Process(NBRAudioFrame* accompaniment, const NBRAudioFrame& speech);

 private:
  mutable std::mutex mutex_;
  Params params_{{-20.0f, -30.0f, 2.0f, 0.1f, 1.0f}};
};

}  // namespace nbr

#endif  // VOICE_GAIN_DUCKING_PROCESSOR_H_
