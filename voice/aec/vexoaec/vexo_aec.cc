#include "voice/aec/vexoaec/vexo_aec.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr char kCoreClass[] = "VexoAEC";

// Allocation number Init should fail (tests only); -1 for none.
std::atomic<int32_t> g_core_fail_allocation{-1};
// Allocations made by the running Init (tests only).
std::atomic<int32_t> g_core_allocation_count{0};

void CoreLogError(const char* operation, const char* what, int32_t value) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s (%d)",
                         nimbra::kVoiceLogModule, kCoreClass, operation, what,
                         value);
}

void CoreLogUsing(const char* operation) {
  nimbra::VoiceLogPrintfLong(nullptr, nimbra::kVoiceLogInfo,
                             "[%s][%s] VexoAEC using Accelerate",
                             nimbra::kVoiceLogModule, operation);
  nimbra::VoiceLogPrintfLong(nullptr, nimbra::kVoiceLogInfo,
                             "[%s][%s] VexoAEC using large buffer",
                             nimbra::kVoiceLogModule, operation);
}

// A zeroed array of `n` values, or false when the allocation fails.
template <typename T>
bool CoreAllocate(std::unique_ptr<T[]>* array, size_t n) {
  const int32_t index = g_core_allocation_count.fetch_add(1);
  if (index == g_core_fail_allocation.load()) {
    array->reset();
    return false;
  }
  array->reset(new (std::nothrow) T[n]());
  return static_cast<bool>(*array);
}

bool CoreValidConfig(const VexoAecConfig& c) {
  const bool narrow = c.sample_rate_hz == 16000;
  if (!narrow && c.sample_rate_hz != 48000)
    return false;
  const int32_t frame = narrow ? 160 : 480;
  if (c.frame_length != frame || c.hop_length != frame ||
      c.fft_size != 2 * frame)
    return false;
  if (c.capture_channels < 1 || c.capture_channels > 2 ||
      c.render_channels != 1)
    return false;
  if (c.output_channels != c.capture_channels && c.output_channels != 1)
    return false;
  if (c.max_delay_samples < 0)
    return false;
  for (int i = 1; i < VexoAecConfig::kWindowCount; ++i) {
    if (c.window_lengths[i] < 0)
      return false;
  }
  return true;
}

int32_t CoreHistoryBlocks(const VexoAecConfig& c) {
  int32_t longest = 0;
  for (int i = 1; i < VexoAecConfig::kWindowCount; ++i)
    longest = std::max(longest, c.window_lengths[i]);
  const int64_t blocks =
      static_cast<int64_t>(c.max_delay_samples) / c.hop_length +
      longest / c.hop_length;
  return blocks > kVexoAecMaxHistoryBlocks ? -1 : static_cast<int32_t>(blocks);
}

// H(z) = a (1 - 1/z)^2 / (1 - 2a/z + k/z^2), in place.
void CoreHighPass(float* x, int32_t n, int32_t fft_size, float* s) {
  const float a = fft_size == 320 ? 0.982f : 0.992f;
  const float b = a * a;
  const float k = 0.7f * (1.0f - a) * (1.0f - a) + b;
  float s1 = s[0];
  float s2 = s[1];
  for (int32_t i = 0; i < n; ++i) {
    const float in = x[i];
    const float y = a * (s1 + in);
    const float next_s1 = 2.0f * (y - in) + s2;
    s2 = in - (s1 + in) * k;
    s1 = next_s1;
    x[i] = y;
  }
  s[0] = s1;
  s[1] = s2;
}

void CorePreEmphasis(float* x, int32_t n, float coeff, float* last) {
  float prev = *last;
  for (int32_t i = 0; i < n; ++i) {
    const float in = x[i];
    x[i] = in - coeff * prev;
    prev = in;
  }
  *last = prev;
}

void CoreDeEmphasis(float* x, int32_t n, float coeff, float* last) {
  float prev = *last;
  for (int32_t i = 0; i < n; ++i) {
    prev = x[i] + coeff * prev;
    x[i] = prev;
  }
  *last = prev;
}

float CorePower(const std::complex<float>* x, int32_t n) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i)
    sum += std::norm(x[i]);
  return sum;
}

float CoreRatioDb(float numerator, float denominator) {
  return 10.0f * log10f(numerator / (denominator + 1e-20f));
}

// Analysis of every capture and render channel, then the render history
// push of render channel 0.
void CoreAnalyse(VexoAecState* s) {
  const int32_t bins = s->bins;
  const int32_t frame = s->frame_length;
  for (int32_t j = 0; j < s->capture_channels; ++j) {
    vexo_aec_filter_bank_analysis(s->capture_block.get() + j * frame,
                                  s->capture_spectrum.get() + j * bins, j,
                                  &s->filter_bank);
  }
  for (int32_t j = 0; j < s->render_channels; ++j) {
    vexo_aec_filter_bank_analysis(s->render_block.get() + j * frame,
                                  s->render_spectrum.get() + j * bins,
                                  s->capture_channels + j, &s->filter_bank);
  }
  const int32_t h = s->history_blocks;
  const size_t span = 2 * static_cast<size_t>(h);
  std::complex<float>* history = s->render_history.get();
  const std::complex<float>* newest = s->render_spectrum.get();
  if (s->history_index < h) {
    const size_t at = static_cast<size_t>(h + s->history_index);
    for (int32_t k = 0; k < bins; ++k)
      history[k * span + at] = newest[k];
    ++s->history_index;
  } else {
    for (int32_t k = 0; k < bins; ++k) {
      std::complex<float>* row = history + k * span;
      memmove(static_cast<void*>(row), row + h + 1,
              static_cast<size_t>(h - 1) * sizeof(std::complex<float>));
      row[h - 1] = newest[k];
    }
    s->history_index = 0;
  }
}

// Delay estimation on capture channel `channel`, then render channel 0's
// spectrum becomes the history entry delay_blocks older than the newest.
void CoreAlign(VexoAecState* s, int32_t channel) {
  const int32_t bins = s->bins;
  const int32_t h = s->history_blocks;
  if (s->has_delay_estimator) {
    s->delay_blocks = vexo_aec_delay_estimator_estimate(
        s->capture_spectrum.get() + channel * bins, s->render_history.get(),
        160, h, &s->delay_estimator, &s->shared, s->history_index);
  }
  const int32_t delay = std::min(std::max(s->delay_blocks, 0), h - 1);
  const size_t span = 2 * static_cast<size_t>(h);
  const size_t at = static_cast<size_t>(s->history_index + h - 1 - delay);
  std::complex<float>* aligned = s->render_spectrum.get();
  for (int32_t k = 0; k < bins; ++k)
    aligned[k] = s->render_history[k * span + at];
}

// Linear filter and the two smoothed figures of capture channel j, or the
// pass-through copy when the filter is off.
void CoreFilterChannel(VexoAecState* s, int32_t j) {
  const int32_t bins = s->bins;
  const std::complex<float>* c = s->capture_spectrum.get() + j * bins;
  std::complex<float>* y = s->echo_estimate.get() + j * bins;
  std::complex<float>* e = s->error_spectrum.get() + j * bins;
  if (!s->linear_filter_enable) {
    memcpy(static_cast<void*>(e), c, bins * sizeof(std::complex<float>));
    s->erle_db[j] = -1.0f;
    s->capture_to_render_db[j] = -1.0f;
    return;
  }
  vexo_aec_filter_process(c, s->render_spectrum.get(), y, e, bins,
                          &s->filters[j], &s->shared);
  const float pc = CorePower(c, bins);
  const float pe = CorePower(e, bins);
  const float px = CorePower(s->render_spectrum.get(), bins);
  const float erle_new = 1.0f - 0.9f;
  const float ratio_new = 1.0f - 0.95f;
  s->erle_db[j] =
      erle_new * std::max(0.0f, CoreRatioDb(pc, pe)) + 0.9f * s->erle_db[j];
  s->capture_to_render_db[j] = ratio_new * std::max(0.0f, CoreRatioDb(pc, px)) +
                               0.95f * s->capture_to_render_db[j];
}

// Noise suppressor gain, echo suppressor gain and their product applied to
// the error spectrum of channel `channel`, with the stage objects and gain
// arrays of `stage`.
void CoreSuppress(VexoAecState* s, int32_t channel, int32_t stage) {
  const int32_t bins = s->bins;
  std::complex<float>* e = s->error_spectrum.get() + channel * bins;
  float* ns_gain = s->ns_gain.get() + stage * bins;
  float* sup_gain = s->suppressor_gain.get() + stage * bins;
  if (s->noise_suppressor_enable) {
    vexo_aec_ns_process(e, e, ns_gain, bins, &s->ns[stage]);
  } else {
    std::fill(ns_gain, ns_gain + bins, 1.0f);
  }
  if (s->echo_suppressor_enable) {
    vexo_aec_suppressor_process(
        s->capture_spectrum.get() + channel * bins, s->render_spectrum.get(),
        s->echo_estimate.get() + channel * bins, e, sup_gain, bins,
        &s->suppressors[stage], &s->shared);
  } else {
    std::fill(sup_gain, sup_gain + bins, 1.0f);
  }
  for (int32_t k = 0; k < bins; ++k)
    e[k] *= ns_gain[k] * sup_gain[k];
}

int32_t CoreAllChannels(VexoAecState* s) {
  const int32_t frame = s->frame_length;
  const int32_t bins = s->bins;
  const int32_t cc = s->capture_channels;
  for (int32_t j = 0; j < cc; ++j) {
    CoreHighPass(s->capture_block.get() + j * frame, frame, s->fft_size,
                 s->highpass_state.get() + 2 * j);
    CorePreEmphasis(s->capture_block.get() + j * frame, frame,
                    s->emphasis_coeff, &s->capture_emphasis_state[j]);
  }
  for (int32_t j = 0; j < s->render_channels; ++j) {
    CorePreEmphasis(s->render_block.get() + j * frame, frame, s->emphasis_coeff,
                    &s->render_emphasis_state[j]);
  }
  CoreAnalyse(s);
  CoreAlign(s, 0);
  for (int32_t j = 0; j < cc; ++j) {
    CoreFilterChannel(s, j);
    CoreSuppress(s, j, j);
    if (s->residual_limiter_enable) {
      VexoAecResidualLimiter(s->capture_spectrum.get() + j * bins,
                             s->error_spectrum.get() + j * bins, bins,
                             s->erle_db[j]);
    }
  }
  s->echo_state = vexo_aec_echo_state_classify(
      s->capture_spectrum.get(), s->render_spectrum.get(),
      s->error_spectrum.get(), s->ns_gain.get(), bins, &s->classifier);
  const int32_t out_slot = cc + s->render_channels;
  for (int32_t j = 0; j < cc; ++j) {
    std::complex<float>* e = s->error_spectrum.get() + j * bins;
    if (s->comfort_noise_enable)
      vexo_aec_comfort_noise_process(e, bins, s->echo_state,
                                     &s->comfort_noise[j]);
    vexo_aec_filter_bank_synthesis(e, s->output_block.get() + j * frame,
                                   out_slot + j, &s->filter_bank);
    CoreDeEmphasis(s->output_block.get() + j * frame, frame, s->emphasis_coeff,
                   &s->output_deemphasis_state[j]);
  }
  return 0;
}

int32_t CoreTwoMic(VexoAecState* s) {
  const int32_t frame = s->frame_length;
  const int32_t bins = s->bins;
  float* blocks[2] = {s->capture_block.get(), s->capture_block.get() + frame};
  for (int32_t j = 0; j < 2; ++j)
    CoreHighPass(blocks[j], frame, s->fft_size,
                 s->highpass_state.get() + 2 * j);
  const float* levels[2] = {blocks[0], blocks[1]};
  vexo_aec_mic_selector_update_levels(levels, 2, frame, &s->selector);
  for (int32_t j = 0; j < 2; ++j)
    CorePreEmphasis(blocks[j], frame, s->emphasis_coeff,
                    &s->capture_emphasis_state[j]);
  for (int32_t j = 0; j < s->render_channels; ++j) {
    CorePreEmphasis(s->render_block.get() + j * frame, frame, s->emphasis_coeff,
                    &s->render_emphasis_state[j]);
  }
  CoreAnalyse(s);
  const int32_t sel = std::min(std::max(VexoAecGetSelectedMic(s), 0), 1);
  CoreAlign(s, sel);
  const bool every_channel = !s->linear_filter_enable ||
                             vexo_aec_mic_selector_phase(&s->selector) != 0;
  for (int32_t j = 0; j < 2; ++j) {
    if (every_channel || j == sel)
      CoreFilterChannel(s, j);
  }
  const std::complex<float>* echo[2] = {s->echo_estimate.get(),
                                        s->echo_estimate.get() + bins};
  const std::complex<float>* error[2] = {s->error_spectrum.get(),
                                         s->error_spectrum.get() + bins};
  vexo_aec_mic_selector_update_echo(2, echo, error, &s->selector);

  CoreSuppress(s, sel, 0);
  std::complex<float>* e = s->error_spectrum.get() + sel * bins;
  const std::complex<float>* c = s->capture_spectrum.get() + sel * bins;
  if (s->residual_limiter_enable)
    VexoAecResidualLimiter(c, e, bins, s->capture_to_render_db[sel]);
  s->echo_state = vexo_aec_echo_state_classify(
      c, s->render_spectrum.get(), e, s->ns_gain.get(), bins, &s->classifier);
  if (s->comfort_noise_enable)
    vexo_aec_comfort_noise_process(e, bins, s->echo_state,
                                   &s->comfort_noise[0]);
  float* out = s->output_block.get();
  vexo_aec_filter_bank_synthesis(e, out, 2 + s->render_channels,
                                 &s->filter_bank);
  CoreDeEmphasis(out, frame, s->emphasis_coeff, &s->output_deemphasis_state[0]);
  for (int32_t j = 1; j < s->output_channels; ++j)
    memcpy(out + j * frame, out, frame * sizeof(float));
  return 0;
}

bool CoreReady(const VexoAecState* state) {
  return state != nullptr && state->initialised;
}

}  // namespace

int16_t VexoAecRoundSample(float v) {
  if (v < -32767.5f)
    return -32768;
  if (v > 32766.5f)
    return 32767;
  if (!(v == v))  // NaN
    return 0;
  return static_cast<int16_t>(floorf(v + 0.5f));
}

void VexoAecResidualLimiter(const std::complex<float>* capture,
                            std::complex<float>* error,
                            int32_t bins,
                            float gate) {
  if (capture == nullptr || error == nullptr || bins <= 0)
    return;
  const int32_t third_end = bins / 3;
  const int32_t eighth_end = bins / 8;
  float c_all = 0.0f, e_all = 0.0f, c_third = 0.0f, e_third = 0.0f;
  float c_eighth = 0.0f, e_eighth = 0.0f;
  for (int32_t k = 0; k < bins; ++k) {
    const float pc = std::norm(capture[k]);
    const float pe = std::norm(error[k]);
    c_all += pc;
    e_all += pe;
    if (k < third_end) {
      c_third += pc;
      e_third += pe;
    }
    if (k < eighth_end) {
      c_eighth += pc;
      e_eighth += pe;
    }
  }
  if (!(gate > 5.0f))
    return;
  const float full = CoreRatioDb(c_all, e_all);
  const float third = std::max(0.0f, CoreRatioDb(c_third, e_third));
  const float eighth = std::max(0.0f, CoreRatioDb(c_eighth, e_eighth));
  const bool strong =
      std::max(0.0f, full) > 15.0f && (eighth > 20.0f || third > 20.0f);
  const bool very_strong = eighth > 30.0f && third > 30.0f;
  if (!strong && !very_strong)
    return;
  if (3000 * bins < 480000)
    return;
  constexpr int32_t kRing = 20;
  const int32_t start = 3000 * bins / 24000;
  float ring[kRing];
  float sum = 0.0f;
  for (int32_t r = 0; r < kRing; ++r) {
    const std::complex<float> v = error[start - (kRing - 1) + r];
    ring[r] = sqrtf(v.real() * v.real() + v.imag() * v.imag() + 1e-12f);
    sum += ring[r];
  }
  int32_t pos = 0;
  for (int32_t i = start; i < bins; ++i) {
    float e = std::abs(error[i]);
    const float m = sum / kRing;
    if (e > m) {
      const float g = std::min(
          1.0f, std::max(0.0f, (0.050000012f * e + 0.95f * m) / (e + 1e-12f)));
      error[i] *= g;
      e *= g;
    }
    sum += e - ring[pos];
    ring[pos] = e;
    pos = (pos + 1) % kRing;
  }
}

void VexoAecFailAllocationForTesting(int32_t index) {
  g_core_fail_allocation.store(index);
  g_core_allocation_count.store(0);
}

int32_t VexoAecInit(const VexoAecConfig* config, VexoAecState* state) {
  if (config == nullptr || state == nullptr)
    return -1;
  VexoAecFree(state);
  g_core_allocation_count.store(0);
  const VexoAecConfig& c = *config;
  if (!CoreValidConfig(c)) {
    CoreLogError("VexoAecInit", "parameter record refused, rate",
                 c.sample_rate_hz);
    return kVexoAecInitBadConfig;
  }
  const int32_t history = CoreHistoryBlocks(c);
  if (history < 1) {
    CoreLogError("VexoAecInit", "render history refused, max delay",
                 c.max_delay_samples);
    return kVexoAecInitBadConfig;
  }
  VexoAecState& s = *state;
  s.delay_estimation_enable = c.delay_estimation_enable;
  s.linear_filter_enable = c.linear_filter_enable;
  s.echo_suppressor_enable = c.echo_suppressor_enable;
  s.noise_suppressor_enable = c.noise_suppressor_enable;
  s.comfort_noise_enable = c.comfort_noise_enable;
  s.residual_limiter_enable = c.residual_limiter_enable;
  s.sample_rate_hz = c.sample_rate_hz;
  s.frame_length = c.frame_length;
  s.capture_channels = c.capture_channels;
  s.render_channels = c.render_channels;
  s.output_channels = c.output_channels;
  s.fft_size = c.fft_size;
  s.hop_length = c.hop_length;
  s.bins = c.fft_size / 2 + 1;
  s.delay_blocks = c.initial_delay / c.hop_length;
  s.history_blocks = history;
  s.history_index = 0;
  s.echo_state = 0;
  s.nlp_bins = c.suppressor.active_bins;
  s.emphasis_coeff = 0.9f;

  const size_t cc = static_cast<size_t>(s.capture_channels);
  const size_t rc = static_cast<size_t>(s.render_channels);
  const size_t oc = static_cast<size_t>(s.output_channels);
  const size_t frame = static_cast<size_t>(s.frame_length);
  const size_t bins = static_cast<size_t>(s.bins);
  // The output block holds a frame per capture channel as well: the
  // all-channels pipeline synthesises every capture channel.
  const size_t out_blocks = std::max(cc, oc);
  bool ok =
      CoreAllocate(&s.erle_db, cc) &&
      CoreAllocate(&s.capture_to_render_db, cc) &&
      CoreAllocate(&s.highpass_state, 2 * cc) &&
      CoreAllocate(&s.capture_emphasis_state, cc) &&
      CoreAllocate(&s.render_emphasis_state, rc) &&
      CoreAllocate(&s.output_deemphasis_state, out_blocks) &&
      CoreAllocate(&s.capture_block, frame * cc) &&
      CoreAllocate(&s.render_block, frame * rc) &&
      CoreAllocate(&s.output_block, frame * out_blocks) &&
      CoreAllocate(&s.capture_spectrum, bins * cc) &&
      CoreAllocate(&s.echo_estimate, bins * cc) &&
      CoreAllocate(&s.error_spectrum, bins * cc) &&
      CoreAllocate(&s.render_spectrum, bins * rc) &&
      CoreAllocate(&s.ns_gain, bins * cc) &&
      CoreAllocate(&s.suppressor_gain, bins * cc) &&
      CoreAllocate(&s.render_history, bins * 2 * static_cast<size_t>(history));
  if (ok && s.linear_filter_enable)
    ok = CoreAllocate(&s.filters, cc);
  if (ok && s.noise_suppressor_enable)
    ok = CoreAllocate(&s.ns, cc);
  if (ok && s.echo_suppressor_enable)
    ok = CoreAllocate(&s.suppressors, cc);
  if (ok && s.comfort_noise_enable)
    ok = CoreAllocate(&s.comfort_noise, cc);
  if (!ok) {
    CoreLogError("VexoAecInit", "allocation failed, history blocks", history);
    VexoAecFree(state);
    return kVexoAecInitNoMemory;
  }

  // Stage objects: each create logs its own reason.
  bool stages_ok =
      vexo_aec_shared_state_create(s.sample_rate_hz, &s.shared) == 0;
  stages_ok = stages_ok &&
              vexo_aec_filter_bank_create(s.fft_size, s.hop_length,
                                          static_cast<int32_t>(rc + 2 * cc),
                                          &s.filter_bank) == 0;
  stages_ok =
      stages_ok && vexo_aec_echo_state_create(s.fft_size, &s.classifier) == 0;
  if (stages_ok)
    vexo_aec_mic_selector_init(s.bins, &s.selector);
  if (stages_ok && s.delay_estimation_enable) {
    stages_ok =
        vexo_aec_delay_estimator_create(c.delay, &s.delay_estimator) == 0;
    s.has_delay_estimator = stages_ok;
    s.delay_offset_blocks = c.delay.decimation * c.delay.lag_offset;
  }
  for (size_t j = 0; stages_ok && j < cc; ++j) {
    if (s.linear_filter_enable)
      stages_ok = vexo_aec_filter_create(c.filter, &s.filters[j]) == 0;
    if (stages_ok && s.noise_suppressor_enable)
      stages_ok = vexo_aec_ns_create(c.ns, &s.ns[j]) == 0;
    if (stages_ok && s.echo_suppressor_enable)
      stages_ok =
          vexo_aec_suppressor_create(c.suppressor, &s.suppressors[j]) == 0;
    if (stages_ok && s.comfort_noise_enable) {
      stages_ok = vexo_aec_comfort_noise_create(c.comfort_noise,
                                                &s.comfort_noise[j]) == 0;
    }
  }
  if (!stages_ok) {
    CoreLogError("VexoAecInit", "stage creation failed, fft size", s.fft_size);
    VexoAecFree(state);
    return kVexoAecInitStageFailed;
  }
  if (c.two_mic_select)
    s.shared.two_mic = s.capture_channels == 2 ? 1 : 0;
  s.initialised = true;
  CoreLogUsing("VexoAecInit");
  return 0;
}

int32_t VexoAecReset(VexoAecState* state) {
  if (!CoreReady(state))
    return -1;
  nimbra::VoiceLogPrintfLong(nullptr, nimbra::kVoiceLogInfo,
                             "[%s][%s] Reset VexoAEC", nimbra::kVoiceLogModule,
                             "VexoAecReset");
  VexoAecState& s = *state;
  const size_t cc = static_cast<size_t>(s.capture_channels);
  const size_t rc = static_cast<size_t>(s.render_channels);
  const size_t out_blocks =
      std::max(cc, static_cast<size_t>(s.output_channels));
  const size_t frame = static_cast<size_t>(s.frame_length);
  const size_t bins = static_cast<size_t>(s.bins);
  using Complex = std::complex<float>;
  for (size_t j = 0; j < cc; ++j) {
    s.erle_db[j] = -1.0f;
    s.capture_to_render_db[j] = -1.0f;
  }
  memset(s.highpass_state.get(), 0, 2 * cc * sizeof(float));
  memset(s.capture_emphasis_state.get(), 0, cc * sizeof(float));
  memset(s.render_emphasis_state.get(), 0, rc * sizeof(float));
  memset(s.output_deemphasis_state.get(), 0, out_blocks * sizeof(float));
  memset(s.capture_block.get(), 0, frame * cc * sizeof(float));
  memset(s.render_block.get(), 0, frame * rc * sizeof(float));
  memset(s.output_block.get(), 0, frame * out_blocks * sizeof(float));
  std::fill(s.capture_spectrum.get(), s.capture_spectrum.get() + bins * cc,
            Complex());
  std::fill(s.echo_estimate.get(), s.echo_estimate.get() + bins * cc,
            Complex());
  std::fill(s.error_spectrum.get(), s.error_spectrum.get() + bins * cc,
            Complex());
  std::fill(s.render_spectrum.get(), s.render_spectrum.get() + bins * rc,
            Complex());
  memset(s.ns_gain.get(), 0, bins * cc * sizeof(float));
  memset(s.suppressor_gain.get(), 0, bins * cc * sizeof(float));
  std::fill(s.render_history.get(),
            s.render_history.get() + bins * 2 * s.history_blocks, Complex());
  s.history_index = 0;
  s.emphasis_coeff = 0.9f;
  vexo_aec_filter_bank_reset(&s.filter_bank);
  vexo_aec_shared_state_reset(&s.shared);
  if (s.has_delay_estimator)
    vexo_aec_delay_estimator_reset(&s.delay_estimator);
  for (size_t j = 0; j < cc; ++j) {
    if (s.linear_filter_enable)
      vexo_aec_filter_reset(&s.filters[j]);
    if (s.noise_suppressor_enable)
      vexo_aec_ns_reset(&s.ns[j]);
    if (s.echo_suppressor_enable)
      vexo_aec_suppressor_reset(&s.suppressors[j]);
    if (s.comfort_noise_enable)
      vexo_aec_comfort_noise_reset(&s.comfort_noise[j]);
  }
  vexo_aec_mic_selector_init(s.bins, &s.selector);
  CoreLogUsing("VexoAecReset");
  return 0;
}

int32_t VexoAecFree(VexoAecState* state) {
  if (state == nullptr)
    return 0;
  VexoAecState& s = *state;
  const int32_t cc = s.capture_channels;
  for (int32_t j = 0; j < cc; ++j) {
    if (s.filters)
      vexo_aec_filter_free(&s.filters[j]);
    if (s.ns)
      vexo_aec_ns_free(&s.ns[j]);
    if (s.suppressors)
      vexo_aec_suppressor_free(&s.suppressors[j]);
    if (s.comfort_noise)
      vexo_aec_comfort_noise_free(&s.comfort_noise[j]);
  }
  if (s.has_delay_estimator)
    vexo_aec_delay_estimator_free(&s.delay_estimator);
  vexo_aec_filter_bank_free(&s.filter_bank);
  vexo_aec_shared_state_free(&s.shared);
  vexo_aec_echo_state_free(&s.classifier);
  s = VexoAecState();
  return 0;
}

int32_t VexoAecProcess(const int16_t* capture,
                       const int16_t* render,
                       int16_t* output,
                       int32_t frame_length,
                       VexoAecState* state) {
  if (!CoreReady(state) || capture == nullptr || render == nullptr ||
      output == nullptr)
    return -1;
  VexoAecState& s = *state;
  if (frame_length != s.frame_length)
    return kVexoAecBadFrameLength;
  const int32_t frame = s.frame_length;
  const int32_t cc = s.capture_channels;
  const int32_t rc = s.render_channels;
  for (int32_t j = 0; j < cc; ++j) {
    float* block = s.capture_block.get() + j * frame;
    for (int32_t n = 0; n < frame; ++n)
      block[n] = capture[j + cc * n];
  }
  for (int32_t j = 0; j < rc; ++j) {
    float* block = s.render_block.get() + j * frame;
    for (int32_t n = 0; n < frame; ++n)
      block[n] = render[j + rc * n];
  }
  if (s.shared.two_mic && cc == 2)
    CoreTwoMic(&s);
  else
    CoreAllChannels(&s);
  const int32_t oc = s.output_channels;
  const bool own_blocks = oc == cc;
  for (int32_t j = 0; j < oc; ++j) {
    const float* block = s.output_block.get() + (own_blocks ? j * frame : 0);
    for (int32_t n = 0; n < frame; ++n)
      output[j + oc * n] = VexoAecRoundSample(block[n]);
  }
  return 0;
}

int32_t VexoAecGetSelectedMic(VexoAecState* state) {
  if (!CoreReady(state))
    return 0;
  return vexo_aec_mic_selector_choice(&state->selector);
}

float VexoAecGetSpeechFlag(const VexoAecState* state) {
  if (!CoreReady(state) || !state->noise_suppressor_enable)
    return 1.0f;
  return vexo_aec_ns_speech_flag(&state->ns[0]);
}

int32_t VexoAecGetEchoState(const VexoAecState* state) {
  return CoreReady(state) ? state->echo_state : 0;
}

float VexoAecGetEchoLevel(const VexoAecState* state) {
  if (!CoreReady(state) || state->nlp_bins <= 0)
    return -1.0f;
  float sum = 0.0f;
  for (int32_t k = 0; k < state->bins; ++k)
    sum += std::abs(state->echo_estimate[k]);
  if (state->fft_size == 960)
    sum *= 6.0f;
  return sum / static_cast<float>(state->nlp_bins);
}

float VexoAecGetNsSnr(const VexoAecState* state) {
  if (!CoreReady(state) || !state->noise_suppressor_enable)
    return 0.0f;
  return vexo_aec_ns_snr_db(&state->ns[0]);
}

void VexoAecSetTwoMic(VexoAecState* state, int32_t on) {
  if (CoreReady(state) && state->capture_channels == 2)
    state->shared.two_mic = on;
}

int32_t VexoAecGetDelayMs(const VexoAecState* state) {
  if (!CoreReady(state) || !state->has_delay_estimator)
    return -1;
  const int64_t blocks =
      static_cast<int64_t>(state->delay_offset_blocks) + state->delay_blocks;
  return static_cast<int32_t>(blocks * state->hop_length * 1000 /
                              state->sample_rate_hz);
}

}  // namespace nbr
