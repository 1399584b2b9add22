/*
 * VexoAEC: the frequency-domain acoustic echo canceller that the live echo
 * canceller runs. One VexoAecState per configuration: the owner reserves
 * the record, has VexoAecBuildConfig fill a VexoAecConfig, and calls
 * VexoAecInit; then VexoAecProcess once per 10 ms capture frame with one
 * mono far-end frame; VexoAecFree releases what Init built.
 *
 * 16000 or 48000 Hz; a frame of 160 or 480 samples is one block of an FFT
 * of twice that length (161 or 481 bins of 50 Hz). One or two interleaved
 * 16-bit capture channels, one render channel, one output channel per
 * capture channel. With two capture channels and the two-microphone flag
 * set only the selected microphone is processed and its result goes to
 * every output channel.
 *
 * Per frame: input high-pass, pre-emphasis, analysis, render history and
 * delay alignment, linear filter, noise suppressor stage, residual echo
 * suppressor, residual peak limiter, echo-state classifier, comfort noise,
 * synthesis, de-emphasis and rounding to 16 bits. Samples are floats in
 * 16-bit units throughout.
 *
 * Failure: VexoAecInit refuses a parameter record it cannot run and reports
 * a failed allocation or stage creation with a non-zero code, leaving the
 * state empty (everything released); Process and the accessors treat an
 * empty state like a null one. Nothing allocates after Init.
 *
 * Not thread-safe: every call for one state comes from the owner under its
 * own locks (capture thread for Process).
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_comfort_noise.h"
#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_delay_estimator.h"
#include "voice/aec/vexoaec/vexo_aec_echo_state.h"
#include "voice/aec/vexoaec/vexo_aec_filter.h"
#include "voice/aec/vexoaec/vexo_aec_filter_bank.h"
#include "voice/aec/vexoaec/vexo_aec_mic_selector.h"
#include "voice/aec/vexoaec/vexo_aec_ns.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"
#include "voice/aec/vexoaec/vexo_aec_suppressor.h"

namespace nbr {

// VexoAecInit's codes besides 0.
constexpr int32_t kVexoAecInitNoMemory = -1;     // an allocation failed
constexpr int32_t kVexoAecInitBadConfig = -2;    // a record it cannot run
constexpr int32_t kVexoAecInitStageFailed = -3;  // a stage refused its record
// The pipelines' (and Process's) code for a frame of another length.
constexpr int32_t kVexoAecBadFrameLength = 17;

// The longest render history Init accepts, in blocks (10 s).
constexpr int32_t kVexoAecMaxHistoryBlocks = 1000;

struct VexoAecState {
  using Complex = std::complex<float>;
  template <typename T>
  using Array = std::unique_ptr<T[]>;

  // Stage switches.
  int32_t delay_estimation_enable = 0;
  int32_t linear_filter_enable = 0;
  int32_t echo_suppressor_enable = 0;
  int32_t noise_suppressor_enable = 0;
  int32_t comfort_noise_enable = 0;
  int32_t residual_limiter_enable = 0;

  int32_t sample_rate_hz = 0;
  int32_t frame_length = 0;
  int32_t capture_channels = 0;
  int32_t render_channels = 0;
  int32_t output_channels = 0;
  int32_t fft_size = 0;
  int32_t hop_length = 0;
  int32_t bins = 0;  // fft_size / 2 + 1

  int32_t delay_blocks = 0;
  int32_t history_blocks = 0;
  int32_t echo_state = 0;
  int32_t nlp_bins = 0;
  float emphasis_coeff = 0.9f;
  // The delay estimator's decimation x lag offset (0 without it).
  int32_t delay_offset_blocks = 0;

  Array<float> erle_db;               // per capture channel
  Array<float> capture_to_render_db;  // per capture channel
  Array<float> highpass_state;        // 2 per capture channel
  Array<float> capture_emphasis_state;
  Array<float> render_emphasis_state;
  Array<float> output_deemphasis_state;
  Array<float> capture_block;  // frame_length per channel
  Array<float> render_block;
  Array<float> output_block;
  Array<Complex> capture_spectrum;  // bins per channel
  Array<Complex> echo_estimate;
  Array<Complex> error_spectrum;
  Array<Complex> render_spectrum;
  Array<float> ns_gain;
  Array<float> suppressor_gain;
  Array<Complex> render_history;  // per bin 2 x history_blocks, bin-major
  int32_t history_index = 0;

  VexoAecFilterBank filter_bank;
  VexoAecSharedState shared;
  VexoAecEchoStateClassifier classifier;
  VexoAecMicSelector selector;
  bool has_delay_estimator = false;
  VexoAecDelayEstimator delay_estimator;
  Array<VexoAecFilter> filters;  // per capture channel, when enabled
  Array<VexoAecNs> ns;
  Array<VexoAecSuppressor> suppressors;
  Array<VexoAecComfortNoise> comfort_noise;

  bool initialised = false;
};

// Builds `state` from `config` (all buffers zeroed, stages created). 0 on
// success; kVexoAecInitBadConfig for a record it cannot run (rate other
// than 16000/48000, sizes that do not match the rate, channel counts other
// than 1..2 / 1 / 1 or the capture count, a render history beyond
// kVexoAecMaxHistoryBlocks), kVexoAecInitNoMemory when an allocation fails,
// kVexoAecInitStageFailed when a stage refuses its parameters; -1 for a
// null argument. On failure the reason is logged and the state is left
// empty.
int32_t VexoAecInit(const VexoAecConfig* config, VexoAecState* state);

// Clears the signal state (see the source); delay_blocks and echo_state are
// kept, both statistics become -1. 0, or -1 for a null or empty state.
int32_t VexoAecReset(VexoAecState* state);

// Releases every buffer and stage object; the record itself is the
// caller's. Returns 0.
int32_t VexoAecFree(VexoAecState* state);

// One frame: `capture` frame_length x capture_channels interleaved,
// `render` frame_length x render_channels interleaved, `output` room for
// frame_length x output_channels. Returns 0; kVexoAecBadFrameLength for
// another frame length and -1 for a null argument or an empty state, with
// nothing read or written.
int32_t VexoAecProcess(const int16_t* capture,
                       const int16_t* render,
                       int16_t* output,
                       int32_t frame_length,
                       VexoAecState* state);

// Accessors; a null or empty state gives the value in brackets.
int32_t VexoAecGetSelectedMic(VexoAecState* state);      // [0]
float VexoAecGetSpeechFlag(const VexoAecState* state);   // [1.0]
int32_t VexoAecGetEchoState(const VexoAecState* state);  // [0]
float VexoAecGetEchoLevel(const VexoAecState* state);    // [-1.0]
float VexoAecGetNsSnr(const VexoAecState* state);        // [0.0]
void VexoAecSetTwoMic(VexoAecState* state, int32_t on);
// The render delay in ms the canceller works with: (decimation x lag
// offset + delay_blocks) x hop x 1000 / rate; -1 with the delay estimator
// off [-1].
int32_t VexoAecGetDelayMs(const VexoAecState* state);

// Rounds one float sample to 16 bits: below -32767.5 gives -32768, above
// 32766.5 gives 32767, else floor(v + 0.5).
int16_t VexoAecRoundSample(float v);

// For tests: the residual peak limiter on one spectrum pair of `bins` bins,
// gated by `gate` (dB).
void VexoAecResidualLimiter(const std::complex<float>* capture,
                            std::complex<float>* error,
                            int32_t bins,
                            float gate);

// For tests: makes VexoAecInit's own allocation number `index` (0-based,
// counting from the next Init) fail; -1 turns this off.
void VexoAecFailAllocationForTesting(int32_t index);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_H_
