/*
 * Classic noise suppressor: a statistical single-channel suppressor working
 * on 129-bin power spectra of the lower band (65 bins at 8 kHz). The caller
 * does framing, windowing and the transform; once per 10 ms frame it passes
 * the power spectrum, the frame energy and its voice-activity decision to
 * NsCoreAnalyze, then calls WebRtcNs_ProcessCore and applies the smoothed
 * gains (and the upper-band gain) itself.
 *
 * Mode 0 tracks the noise with three interleaved quantile trackers and uses
 * a Wiener gain; mode 1 uses the IMCRA estimator and the Bark-band MMSE
 * post-filter. Policies 0..5 set overdrive, the gain floor (denoise bound),
 * the post-filter's dB floor and the coupling to the external VAD.
 *
 * Not thread-safe: one capture thread drives a state. The setters are plain
 * stores and may be called between frames.
 */
#ifndef VOICE_NS_NS_CORE_H_
#define VOICE_NS_NS_CORE_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/ns/bark_post_filter.h"
#include "voice/ns/imcra_noise_estimator.h"

namespace nimbra {

constexpr int kNsMaxBins = 129;
constexpr int kNsQuantileTrackers = 3;
constexpr int kNsHistogramSize = 1000;
constexpr int kNsStartupBlocks = 50;
constexpr int kNsQuantileUpdates = 200;
constexpr int kNsFeatureWindow = 500;

struct NsFeatureConstants {
  float bin_size_lrt;
  float bin_size_flatness;
  float bin_size_difference;
  float lrt_range;
  float threshold_factor_lrt;
  float threshold_factor_flatness;
  float threshold_factor_difference;
  float flatness_peak_limit;
  float flatness_peak_spacing;
  float difference_peak_spacing;
  float flatness_weight_limit;
  float difference_weight_limit;
  float lrt_fluctuation_limit;
  float lrt_min;
  float lrt_max;
  float flatness_min;
  float flatness_max;
  float difference_min;
  float difference_max;
  int32_t flatness_min_weight;
  int32_t difference_min_weight;
};

struct NsCoreState {
  uint32_t sample_rate;
  uint32_t block_length;
  uint32_t window_shift;
  uint32_t analysis_length;
  uint32_t bin_count;
  int32_t policy;
  int32_t initialized;

  // Quantile trackers.
  float density[kNsQuantileTrackers * kNsMaxBins];
  float log_quantile[kNsQuantileTrackers * kNsMaxBins];
  float quantile[kNsMaxBins];
  int32_t tracker_counter[kNsQuantileTrackers];
  int32_t update_counter;

  float smoothed_gain[kNsMaxBins];
  float overdrive;
  float denoise_bound;
  int64_t block_index;

  // {update mode, window length, spare, countdown}.
  int32_t model_update[4];
  // {LRT threshold, flatness threshold, flatness sign, difference
  // threshold, LRT weight, flatness weight, difference weight}.
  float prior_model[7];

  float noise[kNsMaxBins];
  float previous_noise[kNsMaxBins];
  float slow_noise[kNsMaxBins];
  float previous_analysed_magnitude[kNsMaxBins];
  float previous_processed_magnitude[kNsMaxBins];
  float log_lrt[kNsMaxBins];
  float prior_speech_probability;
  // {flatness, spare, spare, average LRT, difference, difference
  // normaliser, energy accumulator}.
  float features[7];
  float pause_average[kNsMaxBins];
  float signal_energy;
  float magnitude_sum;
  float white_noise_level;
  float initial_magnitude[kNsMaxBins];
  float pink_numerator;
  float pink_exponent;
  float parametric_noise[kNsMaxBins];
  NsFeatureConstants constants;
  int32_t histogram_lrt[kNsHistogramSize];
  int32_t histogram_flatness[kNsHistogramSize];
  int32_t histogram_difference[kNsHistogramSize];
  float speech_probability[kNsMaxBins];
  int32_t gain_frame_counter;  // saturates at 1000
  int32_t bark_gain;
  BarkPostFilter post_filter;
  ImcraNoiseEstimator imcra;
  int32_t mode;
  // Statistics of the periodic log line.
  float log_frame_counter;
  float speech_level;
  float noise_level;
  float average_gain;
  float log_factor;
  float external_voice;
  int32_t vad_coupling;
  // Sanitised copy of the frame's power spectrum.
  float power_scratch[kNsMaxBins];
};

NsCoreState* NsCoreCreate();
void NsCoreFree(NsCoreState* state);
// 0, or -1 for a null state or a rate other than 8000, 16000, 32000, 48000
// (the record is then left untouched).
int NsCoreInit(NsCoreState* state, int sample_rate);
// 0, or -1 when the policy is not 0..5 (nothing changes).
int NsCoreSetPolicy(NsCoreState* state, int policy);
// 0, or -1 when the mode is not 0 or 1 (nothing changes).
int NsCoreSetMode(NsCoreState* state, int mode);

// Analysis of one frame: `power` holds the bin count's non-negative powers;
// only `energy == 0` is used (a silent frame); `voice` is the caller's VAD
// decision (1.0 voice, 0.0 none).
void NsCoreAnalyze(NsCoreState* state,
                   const float* power,
                   float energy,
                   float voice);
// Gain step of the same frame: leaves the gains in `smoothed_gain` and, when
// `band_count` >= 2 and the frame is not silent, writes the upper-band gain.
// `power` needs only the bin count's entries: the post-filter keeps its band
// powers in its own state.
void WebRtcNs_ProcessCore(NsCoreState* state,
                          size_t band_count,
                          float* power,
                          float* high_band_gain);

// -1.0 when the state is null or not initialised.
float NsCorePriorSpeechProbability(const NsCoreState* state);
// Null when the state is null or not initialised.
const float* NsCoreNoiseEstimate(const NsCoreState* state);
int NsCoreBinCount();

}  // namespace nimbra

#endif  // VOICE_NS_NS_CORE_H_
