/*
 * AudioSpectrumAnalyzer: the smoothed power spectrum of the first channel of
 * a stream of frames, in blocks of the spectrum size, and a running speech
 * estimate from the frames' energy.
 */
#ifndef VOICE_SIGNAL_AUDIO_SPECTRUM_ANALYZER_H_
#define VOICE_SIGNAL_AUDIO_SPECTRUM_ANALYZER_H_

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class AudioSpectrumAnalyzer {
 public:
  static constexpr size_t kMaxPending = 1024;

  // `size` samples per block (size / 2 + 1 bins); `alpha` weighs a new
  // block's power against the smoothed one.
  AudioSpectrumAnalyzer(size_t size, float alpha);

  // 0, or -1 without a frame or when the frame would make the pending
  // samples exceed 1024 (the frame is then ignored).
  int32_t UpdateSpectrum(const NBRAudioFrame* frame);
  const std::vector<float>& Spectrum() const { return spectrum_; }
  void UpdateVad(const NBRAudioFrame* frame);
  // (estimate >= 0.5, estimate).
  std::pair<bool, float> VadResult() const;

 private:
  void Analyze(const float* block);

  size_t size_;
  float alpha_;
  std::vector<float> pending_;
  std::vector<float> spectrum_;
  std::vector<float> cos_table_;
  std::vector<float> sin_table_;
  float speech_estimate_ = 0;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_AUDIO_SPECTRUM_ANALYZER_H_
