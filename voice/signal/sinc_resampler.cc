#include "voice/signal/sinc_resampler.h"

#include <math.h>
#include <string.h>

#include <cfloat>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "voice/base/aligned_memory.h"
#include "voice/base/voice_checks.h"

namespace nbr {

namespace {

constexpr double kSincWindowA0 = 0.42;
constexpr double kSincWindowA1 = 0.5;
constexpr double kSincWindowA2 = 0.08;
constexpr double kSincCutoff = 0.9;

float* SincAllocFloats(size_t count) {
  // 16-octet alignment for the vector loads of the convolution.
  void* p = AllocAligned(count * sizeof(float), 16);
  if (p != nullptr)
    memset(p, 0, count * sizeof(float));
  return static_cast<float*>(p);
}

double SincScaleFor(double io_ratio) {
  return io_ratio > 1.0 ? kSincCutoff / io_ratio : kSincCutoff;
}

}  // namespace

void SincResampler::AlignedFree::operator()(float* p) const {
  FreeAligned(p);
}

SincResampler::SincResampler(double io_ratio,
                             size_t request_frames,
                             SincResamplerCallback* callback)
    : io_ratio_(io_ratio),
      callback_(callback),
      request_frames_(request_frames),
      input_buffer_size_(request_frames + kKernelSize),
      valid_(VOICE_CHECK_GE(request_frames, kKernelSize) &&
             VOICE_CHECK(callback != nullptr) &&
             VOICE_CHECK_GT(io_ratio, 0.0)) {
  kernel_block_.reset(SincAllocFloats(3 * kKernelStorageSize));
  input_buffer_.reset(SincAllocFloats(input_buffer_size_));
  if (!kernel_block_ || !input_buffer_) {
    valid_ = false;
    return;
  }
  kernel_storage_ = kernel_block_.get();
  kernel_pre_sinc_storage_ = kernel_storage_ + kKernelStorageSize;
  kernel_window_storage_ = kernel_pre_sinc_storage_ + kKernelStorageSize;
  r1_ = input_buffer_.get();
  r2_ = input_buffer_.get() + kKernelSize / 2;
  Flush();
  InitializeKernel();
}

SincResampler::~SincResampler() = default;

void SincResampler::UpdateRegions(bool second_load) {
  r0_ = input_buffer_.get() + (second_load ? kKernelSize : kKernelSize / 2);
  r3_ = r0_ + request_frames_ - kKernelSize;
  r4_ = r0_ + request_frames_ - kKernelSize / 2;
  block_size_ = static_cast<size_t>(r4_ - r2_);
}

void SincResampler::InitializeKernel() {
  const double scale = SincScaleFor(io_ratio_);
  for (size_t offset_idx = 0; offset_idx <= kKernelOffsetCount; ++offset_idx) {
    const float subsample_offset =
        static_cast<float>(offset_idx) / kKernelOffsetCount;
    for (size_t i = 0; i < kKernelSize; ++i) {
      const size_t idx = i + offset_idx * kKernelSize;
      const float pre_sinc = static_cast<float>(
          M_PI * (static_cast<int>(i) - static_cast<int>(kKernelSize / 2) -
                  subsample_offset));
      kernel_pre_sinc_storage_[idx] = pre_sinc;
      const float x = (i - subsample_offset) / kKernelSize;
      const float window = static_cast<float>(
          kSincWindowA0 - kSincWindowA1 * cos(2.0 * M_PI * x) +
          kSincWindowA2 * cos(4.0 * M_PI * x));
      kernel_window_storage_[idx] = window;
      kernel_storage_[idx] = static_cast<float>(
          window * (pre_sinc == 0 ? scale : sin(scale * pre_sinc) / pre_sinc));
    }
  }
}

void SincResampler::SetRatio(double io_ratio) {
  if (fabs(io_ratio_ - io_ratio) < DBL_EPSILON || io_ratio <= 0.0)
    return;
  io_ratio_ = io_ratio;
  if (kernel_storage_ == nullptr)
    return;
  const double scale = SincScaleFor(io_ratio_);
  for (size_t idx = 0; idx < kKernelStorageSize; ++idx) {
    const float window = kernel_window_storage_[idx];
    const float pre_sinc = kernel_pre_sinc_storage_[idx];
    kernel_storage_[idx] = static_cast<float>(
        window * (pre_sinc == 0 ? scale : sin(scale * pre_sinc) / pre_sinc));
  }
}

void SincResampler::Flush() {
  virtual_source_idx_ = 0.0;
  buffer_primed_ = false;
  if (!input_buffer_)
    return;
  memset(input_buffer_.get(), 0, input_buffer_size_ * sizeof(float));
  UpdateRegions(false);
}

size_t SincResampler::ChunkSize() const {
  if (!valid_)
    return 0;
  return static_cast<size_t>(block_size_ / io_ratio_);
}

void SincResampler::Resample(size_t frames, float* destination) {
  if (destination == nullptr)
    return;
  if (!valid_) {
    memset(destination, 0, frames * sizeof(float));
    return;
  }
  size_t remaining = frames;
  if (!buffer_primed_ && remaining > 0) {
    callback_->Run(request_frames_, r0_);
    buffer_primed_ = true;
  }
  while (remaining > 0) {
    for (double i = ceil((block_size_ - virtual_source_idx_) / io_ratio_);
         i > 0; --i) {
      const size_t source_idx = static_cast<size_t>(virtual_source_idx_);
      const double subsample_remainder = virtual_source_idx_ - source_idx;
      const double virtual_offset_idx =
          subsample_remainder * kKernelOffsetCount;
      const size_t offset_idx = static_cast<size_t>(virtual_offset_idx);
      const float* k1 = kernel_storage_ + offset_idx * kKernelSize;
      const float* k2 = k1 + kKernelSize;
      const double kernel_interpolation_factor =
          virtual_offset_idx - offset_idx;
      *destination++ =
          Convolve(r1_ + source_idx, k1, k2, kernel_interpolation_factor);
      virtual_source_idx_ += io_ratio_;
      if (--remaining == 0)
        return;
    }
    virtual_source_idx_ -= block_size_;
    // The last half kernel of this block becomes the history of the next.
    memcpy(r1_, r3_, sizeof(float) * kKernelSize);
    if (r0_ == r2_)
      UpdateRegions(true);
    callback_->Run(request_frames_, r0_);
  }
}

float SincResampler::Convolve(const float* input,
                              const float* k1,
                              const float* k2,
                              double kernel_interpolation_factor) {
#if defined(__SSE__)
  // Four partial sums per kernel; `input` may be unaligned, the kernels are
  // 16-octet aligned (each row is 32 floats).
  __m128 m_sums1 = _mm_setzero_ps();
  __m128 m_sums2 = _mm_setzero_ps();
  for (size_t i = 0; i < kKernelSize; i += 4) {
    const __m128 m_input = _mm_loadu_ps(input + i);
    m_sums1 = _mm_add_ps(m_sums1, _mm_mul_ps(m_input, _mm_load_ps(k1 + i)));
    m_sums2 = _mm_add_ps(m_sums2, _mm_mul_ps(m_input, _mm_load_ps(k2 + i)));
  }
  alignas(16) float sums1[4];
  alignas(16) float sums2[4];
  _mm_store_ps(sums1, m_sums1);
  _mm_store_ps(sums2, m_sums2);
  const float sum1 = (sums1[0] + sums1[1]) + (sums1[2] + sums1[3]);
  const float sum2 = (sums2[0] + sums2[1]) + (sums2[2] + sums2[3]);
#else
  float sums1[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float sums2[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < kKernelSize; i += 4) {
    for (size_t lane = 0; lane < 4; ++lane) {
      sums1[lane] += input[i + lane] * k1[i + lane];
      sums2[lane] += input[i + lane] * k2[i + lane];
    }
  }
  const float sum1 = (sums1[0] + sums1[1]) + (sums1[2] + sums1[3]);
  const float sum2 = (sums2[0] + sums2[1]) + (sums2[2] + sums2[3]);
#endif
  return static_cast<float>((1.0 - kernel_interpolation_factor) * sum1 +
                            kernel_interpolation_factor * sum2);
}

}  // namespace nbr
