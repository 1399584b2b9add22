// Features of the voice activity detector, per 10 ms of 16 kHz mono int16
// audio: RMS level, log pitch gain, pitch frequency and the frequency of the
// first peak of the LPC envelope. Audio comes in 10 ms chunks of 160 samples;
// the extractor high-passes it, keeps 30 ms plus 5 ms of history and
// analyses every third chunk.
//
// Owned by the detector and used from its thread.
#ifndef VOICE_VAD_VAD_FEATURE_EXTRACTOR_H_
#define VOICE_VAD_VAD_FEATURE_EXTRACTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "voice/vad/pitch_analysis.h"
#include "voice/vad/pole_zero_iir.h"

namespace nbr {

struct VadFeatures {
  double log_gain[4];  // natural log of the pitch gain per 10 ms
  double pitch_hz[4];
  double peak_hz[4];   // first spectral peak of the LPC envelope
  double rms[4];       // int16 units
  size_t frame_count;  // 0 or 3; only the first three slots are used
  bool is_silent;
};

// The frequency of the first peak of an LPC envelope from |A(k)|^2 of its
// prediction polynomial on the 512-point grid, bins 0..256: the first local
// minimum of |A|^2 below bin 255, refined by a parabola through the
// envelope 1/|A|^2 at it and its neighbours. Without one, 8000 Hz when bin 255
// is a minimum against the Nyquist bin, else 0.
double FirstEnvelopePeakHz(const double* power);

class VadFeatureExtractor {
 public:
  static constexpr size_t kChunkLength = 160;  // 10 ms at 16 kHz

  VadFeatureExtractor();

  // Buffers one chunk; on every third chunk fills three sets of features
  // (frame_count 3). A 30 ms in which any 10 ms has an RMS below 5 reports
  // only the RMS values, with is_silent. 0, or -1 for a chunk that is not
  // 160 samples (nothing is buffered then); frame_count is 0 after every call
  // that analysed nothing.
  int ComputeFeatures(const int16_t* chunk,
                      size_t length,
                      VadFeatures* features);

 private:
  static constexpr size_t kHistory = 80;  // 5 ms
  static constexpr size_t kBufferLength = kHistory + 3 * kChunkLength;

  void FindPeaks(VadFeatures* features) const;
  void FindPitch(VadFeatures* features);

  float audio_[kBufferLength] = {};
  size_t fill_ = kHistory;
  double log_old_gain_ = -2.0;
  double old_lag_ = 50.0;
  PitchAnalysisState pitch_state_;
  HalfBandSplitState split_state_;
  std::unique_ptr<PoleZeroIir> high_pass_;
  // sin(pi n / 239), the window of the spectral-peak analysis.
  double peak_window_[240];
  // cos and sin of 2 pi k / 512 for the LPC spectrum.
  double cos_table_[512];
  double sin_table_[512];
};

}  // namespace nbr

#endif  // VOICE_VAD_VAD_FEATURE_EXTRACTOR_H_
