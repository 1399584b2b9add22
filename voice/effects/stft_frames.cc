#include "voice/effects/stft_frames.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "voice/base/voice_log.h"

namespace nbr {

const FftClass kRealFftClass = {sizeof(RealFftObject), real_fft_init,
                                real_fft_destroy, real_fft_run};

namespace {

// Logs `what` and `value` for `function` of `object` the first time `flag`
// is seen unset.
void LogStftOnce(std::atomic<bool>& flag,
                 const char* object,
                 const char* function,
                 const char* what,
                 size_t value) {
  if (!flag.exchange(true)) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError, "[%s][%s][::%s] %s %zu",
                           nimbra::kVoiceLogModule, object, function, what,
                           value);
  }
}

std::atomic<bool> g_stft_no_config_logged{false};
std::atomic<bool> g_stft_hop_logged{false};
std::atomic<bool> g_stft_create_logged{false};

bool StftShapeUsable(const char* object,
                     size_t channel_count,
                     size_t fft_size,
                     size_t window_length) {
  if (channel_count == 0 || fft_size == 0 || window_length == 0 ||
      window_length > fft_size || fft_size > INT32_MAX) {
    if (!g_stft_create_logged.exchange(true)) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] refused shape, channels=%zu fft_size=%zu "
          "window_length=%zu",
          nimbra::kVoiceLogModule, object, "create", channel_count, fft_size,
          window_length);
    }
    return false;
  }
  return true;
}

}  // namespace

FftObject* fft_object_create(const FftClass* fft_class,
                             int32_t size,
                             int32_t inverse) {
  if (fft_class == nullptr) {
    fft_class = &kRealFftClass;
  }
  const size_t bytes = std::max(fft_class->object_size, sizeof(FftObject));
  FftObject* object = static_cast<FftObject*>(std::calloc(1, bytes));
  if (object == nullptr) {
    return nullptr;
  }
  object->fft_class = fft_class;
  if (fft_class->init != nullptr) {
    fft_class->init(object, size, inverse);
  }
  return object;
}

void fft_object_free(FftObject* object) {
  if (object == nullptr) {
    return;
  }
  if (object->fft_class != nullptr && object->fft_class->destroy != nullptr) {
    object->fft_class->destroy(object);
  }
  std::free(object);
}

void fft_object_run(FftObject* object, const float* input, float* output) {
  if (object == nullptr || object->fft_class == nullptr ||
      object->fft_class->run == nullptr) {
    return;
  }
  object->fft_class->run(object, input, output);
}

void real_fft_init(FftObject* object, int32_t size, int32_t inverse) {
  RealFftObject* fft = reinterpret_cast<RealFftObject*>(object);
  fft->size = size;
  fft->inverse = inverse;
  fft->scale = size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
  fft->config = nullptr;
  // The real transform of KISS FFT exists for even sizes only; asking it for
  // another one only prints to stderr.
  if (size >= 2 && size % 2 == 0) {
    fft->config = kiss_fftr_alloc(size, inverse != 0 ? 1 : 0, nullptr, nullptr);
  }
}

void real_fft_destroy(FftObject* object) {
  RealFftObject* fft = reinterpret_cast<RealFftObject*>(object);
  kiss_fftr_free(fft->config);
  fft->config = nullptr;
}

void real_fft_run(FftObject* object, const float* input, float* output) {
  RealFftObject* fft = reinterpret_cast<RealFftObject*>(object);
  if (input == nullptr || output == nullptr) {
    return;
  }
  const size_t n = fft->size > 0 ? static_cast<size_t>(fft->size) : 0;
  if (fft->config == nullptr) {
    // No transform for this size: the caller gets silence, not stale data.
    LogStftOnce(g_stft_no_config_logged, "RealFft", "run",
                "no real FFT of size", n);
    const size_t count = fft->inverse != 0 ? n : 2 * (n / 2 + 1);
    std::fill(output, output + count, 0.0f);
    return;
  }
  if (fft->inverse == 0) {
    kiss_fftr(fft->config, input, reinterpret_cast<kiss_fft_cpx*>(output));
    return;
  }
  kiss_fftri(fft->config, reinterpret_cast<const kiss_fft_cpx*>(input), output);
  for (size_t i = 0; i < n; ++i) {
    output[i] *= fft->scale;
  }
}

struct StftAnalyzer {
  size_t channel_count;
  size_t fft_size;
  size_t window_length;
  size_t bin_count;
  FftObject* fft;
  std::vector<float> window;  // empty: no window
  std::vector<float> time;
  std::vector<float> history;  // channel_count x window_length
  std::vector<float> spectra;  // channel_count x 2 x bin_count
};

struct StftSynthesizer {
  size_t channel_count;
  size_t fft_size;
  size_t window_length;
  float scale;
  FftObject* fft;
  std::vector<float> window;
  std::vector<float> time;
  std::vector<float> overlap;  // channel_count x window_length
};

StftAnalyzer* stft_analyzer_create(size_t channel_count,
                                   size_t fft_size,
                                   const float* window,
                                   size_t window_length,
                                   const FftClass* fft_class) {
  if (!StftShapeUsable("StftAnalyzer", channel_count, fft_size,
                       window_length)) {
    return nullptr;
  }
  StftAnalyzer* a = new StftAnalyzer;
  a->channel_count = channel_count;
  a->fft_size = fft_size;
  a->window_length = window_length;
  a->bin_count = fft_size / 2 + 1;
  a->fft = fft_object_create(fft_class, static_cast<int32_t>(fft_size), 0);
  if (window != nullptr) {
    a->window.assign(window, window + window_length);
  }
  a->time.assign(fft_size, 0.0f);
  a->history.assign(channel_count * window_length, 0.0f);
  a->spectra.assign(channel_count * 2 * a->bin_count, 0.0f);
  return a;
}

void stft_analyzer_free(StftAnalyzer* analyzer) {
  if (analyzer == nullptr) {
    return;
  }
  fft_object_free(analyzer->fft);
  delete analyzer;
}

void stft_analyzer_reset(StftAnalyzer* analyzer) {
  if (analyzer != nullptr) {
    std::fill(analyzer->history.begin(), analyzer->history.end(), 0.0f);
  }
}

size_t stft_analyzer_bin_count(const StftAnalyzer* analyzer) {
  return analyzer != nullptr ? analyzer->bin_count : 0;
}

namespace {

bool StftAnalyzerArgumentsUsable(const StftAnalyzer* a,
                                 const float* const* inputs,
                                 size_t hop,
                                 const void* outputs) {
  if (a == nullptr || inputs == nullptr || outputs == nullptr) {
    return false;
  }
  if (hop > a->window_length) {
    LogStftOnce(g_stft_hop_logged, "StftAnalyzer", "process",
                "hop above the window length:", hop);
    return false;
  }
  for (size_t c = 0; c < a->channel_count; ++c) {
    if (inputs[c] == nullptr && hop > 0) {
      return false;
    }
  }
  return true;
}

// Steps 1 to 3 for channel c: shift in the hop, window, forward FFT.
void StftAnalyzeChannel(StftAnalyzer* a,
                        size_t c,
                        const float* input,
                        size_t hop,
                        float* spectrum) {
  const size_t length = a->window_length;
  float* history = a->history.data() + c * length;
  std::memmove(history, history + hop, (length - hop) * sizeof(float));
  if (hop > 0) {
    std::memcpy(history + length - hop, input, hop * sizeof(float));
  }
  if (a->window.empty()) {
    std::copy(history, history + length, a->time.begin());
  } else {
    for (size_t i = 0; i < length; ++i) {
      a->time[i] = history[i] * a->window[i];
    }
  }
  fft_object_run(a->fft, a->time.data(), spectrum);
}

int StftAnalyzeToMeasure(StftAnalyzer* a,
                         const float* const* inputs,
                         size_t hop,
                         float* const* outputs,
                         bool magnitude) {
  if (!StftAnalyzerArgumentsUsable(a, inputs, hop, outputs)) {
    return -1;
  }
  for (size_t c = 0; c < a->channel_count; ++c) {
    if (outputs[c] == nullptr) {
      return -1;
    }
  }
  for (size_t c = 0; c < a->channel_count; ++c) {
    float* spectrum = a->spectra.data() + c * 2 * a->bin_count;
    StftAnalyzeChannel(a, c, inputs[c], hop, spectrum);
    for (size_t k = 0; k < a->bin_count; ++k) {
      const float re = spectrum[2 * k];
      const float im = spectrum[2 * k + 1];
      const float power = re * re + im * im;
      outputs[c][k] = magnitude ? std::sqrt(power) : power;
    }
  }
  return 0;
}

}  // namespace

int stft_analyzer_process(StftAnalyzer* analyzer,
                          const float* const* inputs,
                          size_t hop,
                          float* const* spectra) {
  if (!StftAnalyzerArgumentsUsable(analyzer, inputs, hop, spectra)) {
    return -1;
  }
  for (size_t c = 0; c < analyzer->channel_count; ++c) {
    if (spectra[c] == nullptr) {
      return -1;
    }
  }
  for (size_t c = 0; c < analyzer->channel_count; ++c) {
    StftAnalyzeChannel(analyzer, c, inputs[c], hop, spectra[c]);
  }
  return 0;
}

int stft_analyzer_power(StftAnalyzer* analyzer,
                        const float* const* inputs,
                        size_t hop,
                        float* const* outputs) {
  return StftAnalyzeToMeasure(analyzer, inputs, hop, outputs, false);
}

int stft_analyzer_magnitude(StftAnalyzer* analyzer,
                            const float* const* inputs,
                            size_t hop,
                            float* const* outputs) {
  return StftAnalyzeToMeasure(analyzer, inputs, hop, outputs, true);
}

int stft_analyzer_process_mono(StftAnalyzer* analyzer,
                               const float* input,
                               size_t hop,
                               float* spectrum) {
  if (analyzer == nullptr || analyzer->channel_count != 1) {
    return -1;
  }
  return stft_analyzer_process(analyzer, &input, hop, &spectrum);
}

int stft_analyzer_power_mono(StftAnalyzer* analyzer,
                             const float* input,
                             size_t hop,
                             float* output) {
  if (analyzer == nullptr || analyzer->channel_count != 1) {
    return -1;
  }
  return stft_analyzer_power(analyzer, &input, hop, &output);
}

int stft_analyzer_magnitude_mono(StftAnalyzer* analyzer,
                                 const float* input,
                                 size_t hop,
                                 float* output) {
  if (analyzer == nullptr || analyzer->channel_count != 1) {
    return -1;
  }
  return stft_analyzer_magnitude(analyzer, &input, hop, &output);
}

StftSynthesizer* stft_synthesizer_create(size_t channel_count,
                                         size_t fft_size,
                                         const float* window,
                                         size_t window_length,
                                         const FftClass* fft_class) {
  if (!StftShapeUsable("StftSynthesizer", channel_count, fft_size,
                       window_length)) {
    return nullptr;
  }
  StftSynthesizer* s = new StftSynthesizer;
  s->channel_count = channel_count;
  s->fft_size = fft_size;
  s->window_length = window_length;
  s->scale = 1.0f;
  s->fft = fft_object_create(fft_class, static_cast<int32_t>(fft_size), 1);
  if (window != nullptr) {
    s->window.assign(window, window + window_length);
  }
  s->time.assign(fft_size, 0.0f);
  s->overlap.assign(channel_count * window_length, 0.0f);
  return s;
}

void stft_synthesizer_free(StftSynthesizer* synthesizer) {
  if (synthesizer == nullptr) {
    return;
  }
  fft_object_free(synthesizer->fft);
  delete synthesizer;
}

void stft_synthesizer_reset(StftSynthesizer* synthesizer) {
  if (synthesizer != nullptr) {
    std::fill(synthesizer->overlap.begin(), synthesizer->overlap.end(), 0.0f);
  }
}

void stft_synthesizer_set_scale(StftSynthesizer* synthesizer, float scale) {
  if (synthesizer != nullptr) {
    synthesizer->scale = scale;
  }
}

namespace {

int StftSynthesize(StftSynthesizer* s,
                   const float* const* spectra,
                   float* const* outputs,
                   size_t hop,
                   size_t out_count) {
  if (s == nullptr || spectra == nullptr || outputs == nullptr) {
    return -1;
  }
  for (size_t c = 0; c < s->channel_count; ++c) {
    if (spectra[c] == nullptr || (outputs[c] == nullptr && out_count > 0)) {
      return -1;
    }
  }
  const size_t length = s->window_length;
  for (size_t c = 0; c < s->channel_count; ++c) {
    float* overlap = s->overlap.data() + c * length;
    fft_object_run(s->fft, spectra[c], s->time.data());
    if (!s->window.empty()) {
      for (size_t i = 0; i < length; ++i) {
        s->time[i] *= s->window[i];
      }
    }
    if (hop < length) {
      for (size_t j = 0; j < length - hop; ++j) {
        s->time[j] += overlap[hop + j];
      }
    }
    std::copy(s->time.begin(), s->time.begin() + length, overlap);
    for (size_t j = 0; j < out_count; ++j) {
      outputs[c][j] = s->time[j] * s->scale;
    }
  }
  return static_cast<int>(out_count);
}

}  // namespace

int stft_synthesizer_process(StftSynthesizer* synthesizer,
                             const float* const* spectra,
                             float* const* outputs,
                             size_t hop) {
  if (synthesizer == nullptr) {
    return -1;
  }
  const size_t count = std::min(hop + 1, synthesizer->window_length);
  return StftSynthesize(synthesizer, spectra, outputs, hop, count);
}

int stft_synthesizer_process_exact(StftSynthesizer* synthesizer,
                                   const float* const* spectra,
                                   float* const* outputs,
                                   size_t hop) {
  if (synthesizer == nullptr) {
    return -1;
  }
  if (hop > synthesizer->window_length) {
    // The frame holds only window-length samples to hand out.
    LogStftOnce(g_stft_hop_logged, "StftSynthesizer", "process",
                "hop above the window length:", hop);
    return -1;
  }
  return StftSynthesize(synthesizer, spectra, outputs, hop, hop);
}

int stft_synthesizer_process_mono(StftSynthesizer* synthesizer,
                                  const float* spectrum,
                                  float* output,
                                  size_t hop) {
  if (synthesizer == nullptr || synthesizer->channel_count != 1) {
    return -1;
  }
  return stft_synthesizer_process_exact(synthesizer, &spectrum, &output, hop);
}

float stft_window_gain(const float* window_a,
                       size_t length_a,
                       const float* window_b,
                       size_t length_b,
                       size_t hop) {
  const size_t m = std::min(length_a, length_b);
  if (m == 0) {
    return 1.0f;
  }
  float sum = 0.0f;
  if (window_a != nullptr && window_b != nullptr) {
    for (size_t i = 0; i < m; ++i) {
      sum += window_a[i] * window_b[i];
    }
  } else if (window_a != nullptr || window_b != nullptr) {
    const float* w = window_a != nullptr ? window_a : window_b;
    for (size_t i = 0; i < m; ++i) {
      sum += w[i];
    }
  } else {
    sum = static_cast<float>(m);
  }
  if (sum == 0.0f) {
    return 1.0f;
  }
  return static_cast<float>(hop) / sum;
}

}  // namespace nbr
