#include "voice/aec/vexoaec/vexo_aec_filter_bank.h"

#include <kissfft/kiss_fft.h>
#include <string.h>

#include <cmath>

#include "voice/aec/vexoaec/vexo_aec_windows.h"
#include "voice/base/aligned_memory.h"
#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kFilterBankClass[] = "VexoAecFilterBank";
constexpr int32_t kLargestHalf = 480;

// Index of the setups for an FFT size, -1 for an unsupported one.
int FftSizeIndex(int32_t n) {
  if (n == 320)
    return 0;
  if (n == 960)
    return 1;
  return -1;
}

void ReportFftLength(const char* operation, int32_t n) {
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
      "[%s][%s][::%s] Error: No support for FFT length! (%d)",
      nimbra::kVoiceLogModule, kFilterBankClass, operation, n);
}

kiss_fft_cpx* AsKiss(std::complex<float>* values) {
  return reinterpret_cast<kiss_fft_cpx*>(values);
}

template <typename T>
T* AllocZeroed(size_t count) {
  const size_t bytes = count * sizeof(T);
  void* p = AllocAligned(bytes, 16);
  if (p != nullptr)
    memset(p, 0, bytes);
  return static_cast<T*>(p);
}

// Moves the n samples of `from` to `to` so that sample j lands at
// (j + shift) mod n.
void RotateRight(const float* from, float* to, int32_t n, int32_t shift) {
  const int32_t head = n - shift;
  memcpy(to + shift, from, static_cast<size_t>(head) * sizeof(float));
  memcpy(to, from + head, static_cast<size_t>(shift) * sizeof(float));
}

// (v mod n) in 0 .. n - 1 for negative v too.
int32_t PositiveModulo(int64_t v, int32_t n) {
  const int64_t r = v % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

}  // namespace

int32_t vexo_aec_real_fft_create(VexoAecRealFftSetups* setups) {
  if (setups == nullptr)
    return kVexoAecFilterBankFailed;
  *setups = VexoAecRealFftSetups();
  bool ok = true;
  for (int s = 0; s < 2; ++s) {
    const int32_t n = s == 0 ? 320 : 960;
    const int32_t half = n / 2;
    setups->forward[s] = kiss_fft_alloc(half, 0, nullptr, nullptr);
    setups->inverse[s] = kiss_fft_alloc(half, 1, nullptr, nullptr);
    setups->twiddles[s] =
        AllocZeroed<std::complex<float>>(static_cast<size_t>(half) + 1);
    if (setups->forward[s] == nullptr || setups->inverse[s] == nullptr ||
        setups->twiddles[s] == nullptr) {
      ok = false;
      continue;
    }
    for (int32_t k = 0; k <= half; ++k) {
      const double phase = -2.0 * M_PI * k / n;
      setups->twiddles[s][k] =
          std::complex<float>(static_cast<float>(std::cos(phase)),
                              static_cast<float>(std::sin(phase)));
    }
  }
  setups->scratch = AllocZeroed<std::complex<float>>(2 * kLargestHalf);
  if (!ok || setups->scratch == nullptr) {
    vexo_aec_real_fft_free(setups);
    return kVexoAecFilterBankFailed;
  }
  return 0;
}

void vexo_aec_real_fft_free(VexoAecRealFftSetups* setups) {
  if (setups == nullptr)
    return;
  for (int s = 0; s < 2; ++s) {
    kiss_fft_free(setups->forward[s]);
    kiss_fft_free(setups->inverse[s]);
    FreeAligned(setups->twiddles[s]);
  }
  FreeAligned(setups->scratch);
  *setups = VexoAecRealFftSetups();
}

int32_t vexo_aec_real_fft_forward(const float* in,
                                  float* out,
                                  int32_t n,
                                  const VexoAecRealFftSetups* setups) {
  const int s = FftSizeIndex(n);
  if (s < 0 || setups == nullptr || setups->forward[s] == nullptr) {
    ReportFftLength("RealFftForward", n);
    return -1;
  }
  const int32_t half = n / 2;
  std::complex<float>* z = setups->scratch;
  std::complex<float>* spectrum = setups->scratch + kLargestHalf;
  // Even samples as real parts, odd samples as imaginary parts.
  for (int32_t m = 0; m < half; ++m)
    z[m] = std::complex<float>(in[2 * m], in[2 * m + 1]);
  kiss_fft(static_cast<kiss_fft_cfg>(setups->forward[s]), AsKiss(z),
           AsKiss(spectrum));
  const std::complex<float>* w = setups->twiddles[s];
  const float scale = 1.0f / static_cast<float>(n);
  const std::complex<float> minus_half_i(0.0f, -0.5f);
  out[0] = (spectrum[0].real() + spectrum[0].imag()) * scale;
  out[n - 1] = (spectrum[0].real() - spectrum[0].imag()) * scale;
  for (int32_t k = 1; k < half; ++k) {
    const std::complex<float> a = spectrum[k];
    const std::complex<float> b = std::conj(spectrum[half - k]);
    const std::complex<float> x =
        0.5f * (a + b) + w[k] * minus_half_i * (a - b);
    out[2 * k - 1] = x.real() * scale;
    out[2 * k] = x.imag() * scale;
  }
  return 0;
}

int32_t vexo_aec_real_fft_inverse(const float* in,
                                  float* out,
                                  int32_t n,
                                  const VexoAecRealFftSetups* setups) {
  const int s = FftSizeIndex(n);
  if (s < 0 || setups == nullptr || setups->inverse[s] == nullptr) {
    ReportFftLength("RealFftInverse", n);
    return -1;
  }
  const int32_t half = n / 2;
  std::complex<float>* z = setups->scratch;
  std::complex<float>* time = setups->scratch + kLargestHalf;
  const std::complex<float>* w = setups->twiddles[s];
  auto bin = [in, n, half](int32_t k) {
    if (k == 0)
      return std::complex<float>(in[0], 0.0f);
    if (k == half)
      return std::complex<float>(in[n - 1], 0.0f);
    return std::complex<float>(in[2 * k - 1], in[2 * k]);
  };
  const std::complex<float> i_unit(0.0f, 1.0f);
  for (int32_t k = 0; k < half; ++k) {
    const std::complex<float> a = bin(k);
    const std::complex<float> b = std::conj(bin(half - k));
    // Even-sample and odd-sample spectra recombined into one complex
    // transform of half the length.
    z[k] = (a + b) + i_unit * std::conj(w[k]) * (a - b);
  }
  kiss_fft(static_cast<kiss_fft_cfg>(setups->inverse[s]), AsKiss(z),
           AsKiss(time));
  for (int32_t m = 0; m < half; ++m) {
    out[2 * m] = time[m].real();
    out[2 * m + 1] = time[m].imag();
  }
  return 0;
}

void vexo_aec_spectrum_pack(const std::complex<float>* bins,
                            int32_t n,
                            float* packed) {
  const int32_t half = n / 2;
  packed[0] = bins[0].real();
  for (int32_t k = 1; k < half; ++k) {
    packed[2 * k - 1] = bins[k].real();
    packed[2 * k] = bins[k].imag();
  }
  packed[n - 1] = bins[half].real();
}

void vexo_aec_spectrum_unpack(const float* packed,
                              int32_t n,
                              std::complex<float>* bins) {
  const int32_t half = n / 2;
  bins[0] = std::complex<float>(packed[0], 0.0f);
  for (int32_t k = 1; k < half; ++k)
    bins[k] = std::complex<float>(packed[2 * k - 1], packed[2 * k]);
  bins[half] = std::complex<float>(packed[n - 1], 0.0f);
}

int32_t vexo_aec_filter_bank_create(int32_t fft_size,
                                    int32_t hop_length,
                                    int32_t slot_count,
                                    VexoAecFilterBank* bank) {
  if (FftSizeIndex(fft_size) < 0)
    return kVexoAecFilterBankBadSize;
  if (bank == nullptr || hop_length <= 0 || fft_size % hop_length != 0 ||
      slot_count <= 0 || slot_count > 1024) {
    return kVexoAecFilterBankFailed;
  }
  *bank = VexoAecFilterBank();
  const int32_t length = 2 * fft_size;
  bank->window_length = length;
  bank->fft_size = fft_size;
  bank->hop_length = hop_length;
  bank->slot_count = slot_count;
  bank->analysis_window =
      fft_size == 320 ? kVexoAecAnalysisWindow640 : kVexoAecAnalysisWindow1920;
  bank->synthesis_window = fft_size == 320 ? kVexoAecSynthesisWindow640
                                           : kVexoAecSynthesisWindow1920;
  const size_t per_slot =
      static_cast<size_t>(length) * static_cast<size_t>(slot_count);
  bank->rotation = AllocZeroed<int32_t>(static_cast<size_t>(slot_count));
  bank->input_history = AllocZeroed<float>(per_slot);
  bank->overlap = AllocZeroed<float>(per_slot);
  bank->work = AllocZeroed<float>(static_cast<size_t>(length));
  const int32_t fft_result = vexo_aec_real_fft_create(&bank->fft);
  if (bank->rotation == nullptr || bank->input_history == nullptr ||
      bank->overlap == nullptr || bank->work == nullptr || fft_result != 0) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][%s][::%s] allocation failed (%d slots of %d)",
                           nimbra::kVoiceLogModule, kFilterBankClass, "Create",
                           slot_count, length);
    vexo_aec_filter_bank_free(bank);
    return kVexoAecFilterBankFailed;
  }
  return 0;
}

int32_t vexo_aec_filter_bank_free(VexoAecFilterBank* bank) {
  if (bank == nullptr)
    return 0;
  FreeAligned(bank->rotation);
  FreeAligned(bank->input_history);
  FreeAligned(bank->overlap);
  FreeAligned(bank->work);
  vexo_aec_real_fft_free(&bank->fft);
  *bank = VexoAecFilterBank();
  return 0;
}

int32_t vexo_aec_filter_bank_reset(VexoAecFilterBank* bank) {
  if (bank == nullptr || bank->work == nullptr)
    return 0;
  const size_t per_slot = static_cast<size_t>(bank->window_length) *
                          static_cast<size_t>(bank->slot_count);
  memset(bank->input_history, 0, per_slot * sizeof(float));
  memset(bank->overlap, 0, per_slot * sizeof(float));
  memset(bank->work, 0,
         static_cast<size_t>(bank->window_length) * sizeof(float));
  return 0;
}

int32_t vexo_aec_filter_bank_analysis(const float* samples,
                                      std::complex<float>* bins,
                                      int32_t slot,
                                      VexoAecFilterBank* bank) {
  if (bank == nullptr || bank->work == nullptr || slot < 0 ||
      slot >= bank->slot_count) {
    return -1;
  }
  const int32_t n = bank->fft_size;
  const int32_t length = bank->window_length;
  const int32_t hop = bank->hop_length;
  float* history = bank->input_history + static_cast<size_t>(slot) * length;
  float* work = bank->work;
  memmove(history, history + hop,
          static_cast<size_t>(length - hop) * sizeof(float));
  memcpy(history + length - hop, samples,
         static_cast<size_t>(hop) * sizeof(float));
  const float* window = bank->analysis_window;
  for (int32_t i = 0; i < length; ++i)
    work[i] = history[i] * window[length - 1 - i];
  // Fold the 20 ms onto N points.
  for (int32_t q = n; q < length; q += n) {
    for (int32_t j = 0; j < n; ++j)
      work[j] += work[q + j];
  }
  const int32_t c = bank->rotation[slot];
  bank->rotation[slot] = (c + 1) % (n / hop);
  const int32_t shift = PositiveModulo(-static_cast<int64_t>(hop) * c, n);
  float* rotated = work + n;
  RotateRight(work, rotated, n, shift);
  vexo_aec_real_fft_forward(rotated, rotated, n, &bank->fft);
  const float scale = static_cast<float>(n);
  for (int32_t j = 0; j < n; ++j)
    rotated[j] *= scale;
  vexo_aec_spectrum_unpack(rotated, n, bins);
  return 0;
}

int32_t vexo_aec_filter_bank_synthesis(const std::complex<float>* bins,
                                       float* samples,
                                       int32_t slot,
                                       VexoAecFilterBank* bank) {
  if (bank == nullptr || bank->work == nullptr || slot < 0 ||
      slot >= bank->slot_count) {
    return -1;
  }
  const int32_t n = bank->fft_size;
  const int32_t length = bank->window_length;
  const int32_t hop = bank->hop_length;
  float* overlap = bank->overlap + static_cast<size_t>(slot) * length;
  float* work = bank->work;
  float* time = work + n;
  vexo_aec_spectrum_pack(bins, n, time);
  vexo_aec_real_fft_inverse(time, time, n, &bank->fft);
  const int32_t c = bank->rotation[slot];
  bank->rotation[slot] = (c + 1) % (n / hop);
  const int32_t shift = PositiveModulo(static_cast<int64_t>(hop) * c, n);
  RotateRight(time, work, n, shift);
  // Repeat the N samples over the window's 2N.
  memcpy(work + n, work, static_cast<size_t>(n) * sizeof(float));
  const float* window = bank->synthesis_window;
  for (int32_t i = 0; i < length; ++i)
    overlap[i] += work[i] * window[length - 1 - i];
  const float gain = static_cast<float>(n / 2);
  for (int32_t i = 0; i < hop; ++i)
    samples[i] = overlap[i] * gain;
  memmove(overlap, overlap + hop,
          static_cast<size_t>(length - hop) * sizeof(float));
  memset(overlap + length - hop, 0, static_cast<size_t>(hop) * sizeof(float));
  return 0;
}

}  // namespace nbr
