// Pitch analysis of the voice activity detector's feature extractor: every
// 30 ms it takes 480 high-passed samples at 16 kHz, derives the 0-4 kHz band
// sampled at 8 kHz (SplitLowBand) and estimates four pitch lags (samples at
// 8 kHz, 20..140) and four pitch gains (0..0.45), one per 7.5 ms quarter
// (AnalyzePitch).
//
// The states belong to the feature extractor and live as long as it does;
// nothing resets them. There is no failure result: near-silent input is kept
// away by the caller, every energy normalisation adds a small constant and
// the peak refinement falls back to the unrefined peak when its fit is not
// clearly positive definite.
#ifndef VOICE_VAD_PITCH_ANALYSIS_H_
#define VOICE_VAD_PITCH_ANALYSIS_H_

#include <stddef.h>

namespace nbr {

constexpr size_t kPitchFrameLength = 240;  // 30 ms at 8 kHz
constexpr size_t kPitchSubframes = 4;      // of 60 samples
constexpr size_t kPitchSubframeLength = 60;
constexpr size_t kPitchLookAhead = 24;  // whitened samples kept ahead
constexpr size_t kPitchWeightingOrder = 6;
constexpr size_t kPitchBufferLength = 190;  // past samples of the pre-filter
constexpr size_t kPitchDamperLength = 5;
constexpr size_t kPitchDecimatedHistory = 72;  // samples at 4 kHz
constexpr size_t kPitchSurfaceRows = 25;
constexpr size_t kPitchSurfaceColumns = 69;

struct HalfBandSplitState {
  float highpass[2] = {};  // s0, s1
  float upper_allpass[2] = {};
  float lower_allpass[2] = {};
};

struct PitchFilterState {
  double buffer[kPitchBufferLength] = {};
  double damper[kPitchDamperLength] = {};
  double old_lag = 50.0;
  double old_gain = 0.0;
};

struct WeightingFilterState {
  WeightingFilterState();  // computes the analysis window

  double input_history[kPitchFrameLength] = {};
  double weighted_history[kPitchWeightingOrder] = {};
  double whitened_history[kPitchWeightingOrder] = {};
  double window[kPitchFrameLength] = {};
};

struct PitchAnalysisState {
  double decimated_history[kPitchDecimatedHistory] = {};
  // Two upper all-pass states, two lower all-pass states, the delayed input.
  double decimator[5] = {};
  double highpass[2] = {};
  double whitened_look_ahead[kPitchLookAhead] = {};
  PitchFilterState weighted_pitch_filter;
  WeightingFilterState weighting_filter;
};

// The lower half band of 480 samples at 16 kHz: 240 samples at 8 kHz.
void SplitLowBand(const float* input, HalfBandSplitState* state, double* low);

// Four lags and four gains for 240 samples at 8 kHz.
void AnalyzePitch(const double* input,
                  PitchAnalysisState* state,
                  double* lags,
                  double* gains);

enum class PitchFilterMode {
  PreFilter,     // filters 240 samples and advances the state
  GainJacobian,  // filters 264 samples and the derivatives by each gain;
                 // the state is left as it was
};

// Pitch pre-filter of `input` (240 samples, or 264 in GainJacobian mode)
// with four interpolated lags and gains. `gain_derivatives` (4 x 264) is
// written only in GainJacobian mode and may be null otherwise.
void PitchPreFilter(
    const double* input,
    PitchFilterState* state,
    const double* lags,
    const double* gains,
    PitchFilterMode mode,
    double* output,
    double (*gain_derivatives)[kPitchFrameLength + kPitchLookAhead]);

// The refinement of a correlation peak from the 3 x 3 grid t[row][column]
// around it (t[1][1] the peak, half a lag step apart): writes the offsets of
// both lags (each within a unit circle) and returns the refined peak value.
// The offsets are 0 and the value t[1][1] when the fit is not clearly
// positive definite.
double QuadraticPeakFromGrid(const double t[3][3],
                             double* delta1,
                             double* delta2);

}  // namespace nbr

#endif  // VOICE_VAD_PITCH_ANALYSIS_H_
