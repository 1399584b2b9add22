#include "voice/dsp/phase_vocoder.h"

#include <string.h>

#include <atomic>
#include <cmath>
#include <new>

#include "voice/base/voice_log.h"
#include "voice/dsp/window_functions.h"
#include "voice/effects/stft_frames.h"

namespace nbr {

struct PhaseVocoder {
  float sample_rate = 0.0f;
  size_t channels = 0;
  size_t hop = 0;            // H
  size_t frame_length = 0;   // N
  size_t bins = 0;           // K = N / 2 + 1
  size_t analysis_hop = 0;   // Ha
  size_t synthesis_hop = 0;  // Hs
  size_t peak_half_width = 2;
  uint64_t power_threshold = 0;
  size_t max_peaks = 0;
  float step = 1.0f;  // Hs / H
  float amplitude_scale = 0.0f;
  // N + 1 values; the first N serve both short-time objects.
  float* window = nullptr;
  double window_energy = 0.0;  // sum of window^2 over N values
  StftAnalyzer* analyzer = nullptr;
  StftSynthesizer* synthesizer = nullptr;
  size_t output_buffer_length = 0;  // nearest(2 H) + 1
  float* output_buffers = nullptr;  // channels x output_buffer_length
  float** output_pointers = nullptr;
  int32_t ping = 0;
  // X[0], X[1], Y[0], Y[1], each channels x K interleaved complex values.
  float* spectra = nullptr;
  float** spectrum_pointers = nullptr;  // 4 x channels
  float* omega = nullptr;               // K
  float* power = nullptr;               // K
  float* rotations = nullptr;           // max_peaks complex values
  size_t* peaks = nullptr;              // max_peaks bins
  size_t peak_count = 0;
};

namespace {

constexpr char kPhaseVocoderClass[] = "PhaseVocoder";
constexpr double kVocoderTwoPi = 6.28318530717958647692;
constexpr double kVocoderPi = 3.14159265358979323846;

std::atomic<int64_t> g_vocoder_fail_countdown{-1};

// False when the test seam says this allocation fails.
bool VocoderAllocationAllowed() {
  const int64_t left = g_vocoder_fail_countdown.load();
  if (left < 0)
    return true;
  g_vocoder_fail_countdown.store(left - 1);
  return left != 0;
}

template <typename T>
T* VocoderAllocate(size_t count) {
  if (!VocoderAllocationAllowed())
    return nullptr;
  return new (std::nothrow) T[count]();
}

void LogVocoderError(const char* function,
                     const char* message,
                     size_t a,
                     size_t b) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s %zu %zu",
                         nimbra::kVoiceLogModule, kPhaseVocoderClass, function,
                         message, a, b);
}

size_t NearestCount(float value) {
  return static_cast<size_t>(std::lround(value));
}

float* Spectrum(PhaseVocoder* v, size_t set, size_t channel) {
  return v->spectrum_pointers[set * v->channels + channel];
}

// The short-time objects copy their window and allocate with new; a failed
// allocation there is a null object here.
StftAnalyzer* CreateAnalyzer(const PhaseVocoder* v) {
  if (!VocoderAllocationAllowed())
    return nullptr;
  try {
    return stft_analyzer_create(v->channels, v->frame_length, v->window,
                                v->frame_length, nullptr);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

StftSynthesizer* CreateSynthesizer(const PhaseVocoder* v) {
  if (!VocoderAllocationAllowed())
    return nullptr;
  try {
    return stft_synthesizer_create(v->channels, v->frame_length, v->window,
                                   v->frame_length, nullptr);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void SetSynthesisHop(PhaseVocoder* v, size_t hs) {
  v->synthesis_hop = hs;
  v->step = static_cast<float>(hs) / static_cast<float>(v->hop);
  const float gain =
      v->window_energy > 0.0
          ? static_cast<float>(static_cast<double>(hs) / v->window_energy)
          : 1.0f;
  stft_synthesizer_set_scale(v->synthesizer, gain);
}

bool InRatioRange(float value) {
  return value >= 0.5f && value <= 2.0f;
}

// Finds the peaks of one channel's power spectrum in ascending bin order.
void PickPeaks(PhaseVocoder* v) {
  const float* power = v->power;
  const double threshold = static_cast<double>(v->power_threshold);
  const size_t w = v->peak_half_width;
  size_t count = 0;
  size_t b = w;
  while (b + w < v->bins && count < v->max_peaks) {
    bool peak = static_cast<double>(power[b]) > threshold;
    for (size_t j = b - w; peak && j <= b + w; ++j)
      peak = power[b] >= power[j];
    if (peak) {
      v->peaks[count++] = b;
      b += w + 1;
    } else {
      ++b;
    }
  }
  v->peak_count = count;
}

// Steps 3.1 to 3.5 of one channel: X[cur] -> Y[cur].
void LockPhases(PhaseVocoder* v, size_t channel, size_t cur, size_t prev) {
  const float* x = Spectrum(v, cur, channel);
  const float* x_prev = Spectrum(v, prev, channel);
  const float* y_prev = Spectrum(v, 2 + prev, channel);
  float* y = Spectrum(v, 2 + cur, channel);
  const size_t bins = v->bins;
  for (size_t k = 0; k < bins; ++k)
    v->power[k] = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
  PickPeaks(v);
  const size_t count = v->peak_count;
  if (count == 0) {
    memcpy(y, x, 2 * bins * sizeof(float));
    return;
  }
  const double ha = static_cast<double>(v->analysis_hop);
  const double hs = static_cast<double>(v->synthesis_hop);
  for (size_t p = 0; p < count; ++p) {
    const size_t m = v->peaks[p];
    const double phi = std::atan2(static_cast<double>(x[2 * m + 1]), x[2 * m]);
    const double phi0 =
        std::atan2(static_cast<double>(x_prev[2 * m + 1]), x_prev[2 * m]);
    const double omega = v->omega[m];
    // The deviation from the bin's expected advance, wrapped into
    // [-pi, pi) in one step.
    double u = phi - phi0 - omega * ha + kVocoderPi;
    u -= kVocoderTwoPi * std::floor(u / kVocoderTwoPi);
    u -= kVocoderPi;
    const double advance = (omega + u / ha) * hs;
    const double target =
        std::atan2(static_cast<double>(y_prev[2 * m + 1]), y_prev[2 * m]) +
        advance;
    v->rotations[2 * p] = static_cast<float>(std::cos(target - phi));
    v->rotations[2 * p + 1] = static_cast<float>(std::sin(target - phi));
  }
  // Bin k belongs to peak l until k passes the midpoint between peaks l and
  // l + 1 (rounded down).
  size_t l = 0;
  size_t bound = count > 1 ? (v->peaks[0] + v->peaks[1]) / 2 : bins;
  for (size_t k = 0; k < bins; ++k) {
    while (k > bound) {
      ++l;
      bound = l + 1 < count ? (v->peaks[l] + v->peaks[l + 1]) / 2 : bins;
    }
    const float re = x[2 * k];
    const float im = x[2 * k + 1];
    const float cr = v->rotations[2 * l];
    const float ci = v->rotations[2 * l + 1];
    y[2 * k] = re * cr - im * ci;
    y[2 * k + 1] = re * ci + im * cr;
  }
}

}  // namespace

PhaseVocoder* PhaseVocoderCreate(size_t channels, size_t hop, float rate) {
  if (channels == 0 || hop == 0 || hop > kPhaseVocoderMaxHop) {
    LogVocoderError("PhaseVocoderCreate", "refused channels and hop:", channels,
                    hop);
    return nullptr;
  }
  PhaseVocoder* v = VocoderAllocate<PhaseVocoder>(1);
  if (v == nullptr) {
    LogVocoderError("PhaseVocoderCreate", "allocation failed for", channels,
                    hop);
    return nullptr;
  }
  v->sample_rate = rate;
  v->channels = channels;
  v->hop = hop;
  size_t n = 1;
  while (n < 4 * hop)
    n *= 2;
  v->frame_length = n;
  v->bins = n / 2 + 1;
  v->analysis_hop = hop;
  v->synthesis_hop = hop;
  v->max_peaks = (n / 2 - 1) / 3;
  v->output_buffer_length = NearestCount(2.0f * static_cast<float>(hop)) + 1;
  bool ok = (v->window = VocoderAllocate<float>(n + 1)) != nullptr;
  if (ok) {
    SqrtHannWindow(v->window, static_cast<int32_t>(n + 1));
    for (size_t i = 0; i < n; ++i)
      v->window_energy += static_cast<double>(v->window[i]) * v->window[i];
  }
  ok = ok && (v->analyzer = CreateAnalyzer(v)) != nullptr;
  ok = ok && (v->synthesizer = CreateSynthesizer(v)) != nullptr;
  ok = ok && (v->output_buffers = VocoderAllocate<float>(
                  channels * v->output_buffer_length)) != nullptr;
  ok =
      ok && (v->output_pointers = VocoderAllocate<float*>(channels)) != nullptr;
  ok =
      ok && (v->spectra = VocoderAllocate<float>(4 * channels * 2 * v->bins)) !=
                nullptr;
  ok = ok && (v->spectrum_pointers = VocoderAllocate<float*>(4 * channels)) !=
                 nullptr;
  ok = ok && (v->omega = VocoderAllocate<float>(v->bins)) != nullptr;
  ok = ok && (v->power = VocoderAllocate<float>(v->bins)) != nullptr;
  ok = ok &&
       (v->rotations = VocoderAllocate<float>(2 * v->max_peaks)) != nullptr;
  ok = ok && (v->peaks = VocoderAllocate<size_t>(v->max_peaks)) != nullptr;
  if (!ok) {
    LogVocoderError("PhaseVocoderCreate", "allocation failed for", channels,
                    hop);
    PhaseVocoderFree(v);
    return nullptr;
  }
  for (size_t c = 0; c < channels; ++c)
    v->output_pointers[c] = v->output_buffers + c * v->output_buffer_length;
  for (size_t i = 0; i < 4 * channels; ++i)
    v->spectrum_pointers[i] = v->spectra + i * 2 * v->bins;
  for (size_t k = 0; k < v->bins; ++k)
    v->omega[k] = static_cast<float>(kVocoderTwoPi * k / n);
  PhaseVocoderSetParam(v, 0, 1.0f);
  PhaseVocoderSetParam(v, 1, 1.0f);
  PhaseVocoderReset(v);
  return v;
}

void PhaseVocoderFree(PhaseVocoder* vocoder) {
  if (vocoder == nullptr)
    return;
  stft_analyzer_free(vocoder->analyzer);
  stft_synthesizer_free(vocoder->synthesizer);
  delete[] vocoder->window;
  delete[] vocoder->output_buffers;
  delete[] vocoder->output_pointers;
  delete[] vocoder->spectra;
  delete[] vocoder->spectrum_pointers;
  delete[] vocoder->omega;
  delete[] vocoder->power;
  delete[] vocoder->rotations;
  delete[] vocoder->peaks;
  delete[] vocoder;
}

void PhaseVocoderReset(PhaseVocoder* vocoder) {
  if (vocoder == nullptr)
    return;
  stft_analyzer_reset(vocoder->analyzer);
  stft_synthesizer_reset(vocoder->synthesizer);
  memset(vocoder->spectra, 0,
         4 * vocoder->channels * 2 * vocoder->bins * sizeof(float));
  vocoder->peak_count = 0;
  vocoder->ping = 0;
}

int PhaseVocoderSetParam(PhaseVocoder* vocoder, uint32_t number, float value) {
  if (vocoder == nullptr)
    return -1;
  const float hop = static_cast<float>(vocoder->hop);
  switch (number) {
    case 0:
      if (!InRatioRange(value))
        return -1;
      vocoder->analysis_hop = NearestCount(hop / value);
      return 0;
    case 1:
      if (!InRatioRange(value))
        return -1;
      SetSynthesisHop(vocoder, NearestCount(value * hop));
      return 0;
    case 2:
      if (!InRatioRange(value) || !InRatioRange(1.0f / value))
        return -1;
      vocoder->analysis_hop = NearestCount(hop * value);
      return 0;
    case 3: {
      if (!(value >= -12.0f && value <= 12.0f))
        return -1;
      const float ratio = std::pow(2.0f, value / 12.0f);
      if (!InRatioRange(ratio))
        return -1;
      SetSynthesisHop(vocoder, NearestCount(ratio * hop));
      return 0;
    }
    case 4: {
      vocoder->amplitude_scale = value;
      // 1e-6 x^2, held within the counter's range (an infinite or
      // not-a-number scale gives the largest or no threshold).
      const double t = 1e-6 * static_cast<double>(value) * value;
      if (!(t >= 0.0))
        vocoder->power_threshold = 0;
      else if (t >= 1.8e19)
        vocoder->power_threshold = UINT64_MAX;
      else
        vocoder->power_threshold = static_cast<uint64_t>(t);
      return 0;
    }
    default:
      return 0;
  }
}

float PhaseVocoderGetParam(const PhaseVocoder* vocoder, uint32_t number) {
  if (vocoder == nullptr)
    return 0.0f;
  const float h = static_cast<float>(vocoder->hop);
  const float ha = static_cast<float>(vocoder->analysis_hop);
  const float hs = static_cast<float>(vocoder->synthesis_hop);
  switch (number) {
    case 0:
      return h / ha;
    case 1:
      return hs / h;
    case 2:
      return ha / h;
    case 3:
      return 12.0f * std::log2(hs / h);
    case 4:
      return vocoder->amplitude_scale;
    default:
      return 0.0f;
  }
}

void PhaseVocoderGetHops(const PhaseVocoder* vocoder,
                         size_t* input_hop,
                         size_t* output_hop) {
  if (input_hop != nullptr)
    *input_hop = vocoder != nullptr ? vocoder->analysis_hop : 0;
  if (output_hop != nullptr)
    *output_hop = vocoder != nullptr ? vocoder->hop : 0;
}

int PhaseVocoderProcess(PhaseVocoder* vocoder,
                        const float* const* input,
                        size_t input_count,
                        float* const* output,
                        size_t output_count) {
  if (vocoder == nullptr || input == nullptr || output == nullptr ||
      input_count != vocoder->analysis_hop || output_count != vocoder->hop) {
    return -1;
  }
  for (size_t c = 0; c < vocoder->channels; ++c) {
    if (input[c] == nullptr || output[c] == nullptr)
      return -1;
  }
  const size_t cur = static_cast<size_t>(vocoder->ping);
  const size_t prev = cur ^ 1;
  float* const* x_cur = vocoder->spectrum_pointers + cur * vocoder->channels;
  if (stft_analyzer_process(vocoder->analyzer, input, input_count, x_cur) != 0)
    return -1;
  for (size_t c = 0; c < vocoder->channels; ++c)
    LockPhases(vocoder, c, cur, prev);
  float* const* y_cur =
      vocoder->spectrum_pointers + (2 + cur) * vocoder->channels;
  // Hs + 1 samples per channel: the last one (the next frame's first, whose
  // window value is 0) completes the interpolation at the hop's end.
  stft_synthesizer_process(vocoder->synthesizer, y_cur,
                           vocoder->output_pointers, vocoder->synthesis_hop);
  const size_t last = vocoder->synthesis_hop - 1;
  for (size_t c = 0; c < vocoder->channels; ++c) {
    const float* buf = vocoder->output_pointers[c];
    float* out = output[c];
    for (size_t i = 0; i < output_count; ++i) {
      const float pos = static_cast<float>(i) * vocoder->step;
      size_t k = static_cast<size_t>(pos);
      const float f = pos - static_cast<float>(k);
      if (k > last)
        k = last;
      out[i] = buf[k] + (buf[k + 1] - buf[k]) * f;
    }
  }
  vocoder->ping ^= 1;
  return 0;
}

size_t PhaseVocoderFrameLength(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->frame_length : 0;
}

size_t PhaseVocoderSynthesisHop(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->synthesis_hop : 0;
}

float PhaseVocoderStep(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->step : 0.0f;
}

uint64_t PhaseVocoderPowerThreshold(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->power_threshold : 0;
}

size_t PhaseVocoderMaxPeaks(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->max_peaks : 0;
}

size_t PhaseVocoderPeakCount(const PhaseVocoder* vocoder) {
  return vocoder != nullptr ? vocoder->peak_count : 0;
}

void PhaseVocoderFailAllocationForTesting(int64_t count) {
  g_vocoder_fail_countdown.store(count < 0 ? -1 : count);
}

}  // namespace nbr
