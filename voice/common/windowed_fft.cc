#include "voice/common/windowed_fft.h"

#include <kissfft/kiss_fftr.h>
#include <string.h>

#include <cmath>

#include "voice/base/aligned_memory.h"
#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kWindowedFftClass[] = "WindowedFft";

kiss_fftr_cfg AsConfig(void* state) {
  return static_cast<kiss_fftr_cfg>(state);
}

}  // namespace

WindowedFft::WindowedFft() = default;

WindowedFft::~WindowedFft() {
  Release();
}

bool WindowedFft::Init(int32_t length) {
  Release();
  length_ = length;
  reserved_ = 0;
  option_ = 1;
  setup_.length = length;
  if (length < 2 || length % 2 != 0 || length > kMaxLength) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] refused length %d (even, 2..%d)",
        nimbra::kVoiceLogModule, kWindowedFftClass, "Init", length, kMaxLength);
    unusable_logged_ = true;
    return false;
  }
  const size_t n = static_cast<size_t>(length);
  time_buffer_ = static_cast<float*>(AllocAligned(n * sizeof(float), 16));
  freq_buffer_ = static_cast<float*>(AllocAligned(2 * n * sizeof(float), 16));
  setup_.window.resize(n);
  const float denominator = static_cast<float>(length - 1);
  for (int32_t i = 0; i < length; ++i) {
    const float c = std::cos(6.2831855f * static_cast<float>(i) / denominator);
    const float v = 0.5f - 0.5f * c;
    setup_.window[static_cast<size_t>(i)] = std::sqrt(v > 0.0f ? v : 0.0f);
  }
  setup_.forward = kiss_fftr_alloc(length, 0, nullptr, nullptr);
  setup_.inverse = kiss_fftr_alloc(length, 1, nullptr, nullptr);
  if (time_buffer_ == nullptr || freq_buffer_ == nullptr ||
      setup_.forward == nullptr || setup_.inverse == nullptr) {
    Release();
    length_ = length;
    ReportUnusable("Init");
    return false;
  }
  memset(time_buffer_, 0, n * sizeof(float));
  memset(freq_buffer_, 0, 2 * n * sizeof(float));
  return true;
}

void WindowedFft::Release() {
  FreeAligned(time_buffer_);
  FreeAligned(freq_buffer_);
  time_buffer_ = nullptr;
  freq_buffer_ = nullptr;
  kiss_fftr_free(AsConfig(setup_.forward));
  kiss_fftr_free(AsConfig(setup_.inverse));
  setup_.forward = nullptr;
  setup_.inverse = nullptr;
  setup_.window.clear();
  setup_.length = 0;
  length_ = 0;
  unusable_logged_ = false;
}

void WindowedFft::ReportUnusable(const char* function) {
  if (unusable_logged_)
    return;
  unusable_logged_ = true;
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
      "[%s][%s][::%s] no transform of length %d, output "
      "zeroed",
      nimbra::kVoiceLogModule, kWindowedFftClass, function, length_);
}

void WindowedFft::ForwardSplit(const float* input,
                               SplitSpectrum* out,
                               bool raw) {
  if (out == nullptr)
    return;
  if (!ok() || input == nullptr) {
    ReportUnusable("ForwardSplit");
    memset(out->values, 0, sizeof(out->values));
    return;
  }
  const int32_t n = length_;
  if (raw) {
    memcpy(time_buffer_, input, static_cast<size_t>(n) * sizeof(float));
  } else {
    for (int32_t i = 0; i < n; ++i)
      time_buffer_[i] = input[i] * setup_.window[static_cast<size_t>(i)];
  }
  kiss_fftr(AsConfig(setup_.forward), time_buffer_,
            reinterpret_cast<kiss_fft_cpx*>(freq_buffer_));
  for (int32_t k = 0; k <= n / 2; ++k) {
    out->re(k) = freq_buffer_[2 * k];
    out->im(k) = freq_buffer_[2 * k + 1];
  }
}

void WindowedFft::InverseSplit(const SplitSpectrum& in,
                               float* output,
                               bool raw) {
  if (output == nullptr)
    return;
  if (!ok()) {
    ReportUnusable("InverseSplit");
    if (length_ > 0 && length_ <= kMaxLength)
      memset(output, 0, static_cast<size_t>(length_) * sizeof(float));
    return;
  }
  const int32_t n = length_;
  for (int32_t k = 0; k <= n / 2; ++k) {
    freq_buffer_[2 * k] = in.re(k);
    freq_buffer_[2 * k + 1] = in.im(k);
  }
  kiss_fftri(AsConfig(setup_.inverse),
             reinterpret_cast<const kiss_fft_cpx*>(freq_buffer_), time_buffer_);
  if (raw) {
    memcpy(output, time_buffer_, static_cast<size_t>(n) * sizeof(float));
    return;
  }
  const float scale = 1.0f / static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i)
    output[i] = time_buffer_[i] * setup_.window[static_cast<size_t>(i)] * scale;
}

void WindowedFft::ForwardPlain(const float* input, SplitSpectrum* out) {
  ForwardSplit(input, out, true);
}

void WindowedFft::InversePlain(const SplitSpectrum& in, float* output) {
  InverseSplit(in, output, true);
}

void WindowedFft::PowerSpectrum(const float* input, float* output) {
  if (output == nullptr)
    return;
  if (!ok() || input == nullptr) {
    ReportUnusable("PowerSpectrum");
    if (length_ > 0 && length_ <= kMaxLength)
      memset(output, 0, static_cast<size_t>(length_ / 2 + 1) * sizeof(float));
    return;
  }
  kiss_fftr(AsConfig(setup_.forward), input,
            reinterpret_cast<kiss_fft_cpx*>(freq_buffer_));
  for (int32_t k = 0; k <= length_ / 2; ++k) {
    const double re = freq_buffer_[2 * k];
    const double im = freq_buffer_[2 * k + 1];
    output[k] = static_cast<float>(re * re + im * im);
  }
}

}  // namespace nbr
