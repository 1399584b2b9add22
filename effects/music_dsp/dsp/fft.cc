#include "effects/music_dsp/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr char kPowerOfTwoMessage[] =
    "fft_size must be power of 2 in current vDSP wrapper.";
constexpr char kPositiveSizeMessage[] = "fft_size must be at least 1";

bool isPositivePowerOfTwo(int32_t n) {
  return n > 0 && (n & (n - 1)) == 0;
}

int32_t log2Of(int32_t n) {
  int32_t bits = 0;
  while ((1 << bits) < n)
    ++bits;
  return bits;
}

// e^(-2 pi i k / n), computed in double.
std::complex<double> unitRoot(int64_t k, int64_t n) {
  const double angle = -2.0 * M_PI * static_cast<double>(k) / n;
  return {std::cos(angle), std::sin(angle)};
}

}  // namespace

namespace fft_detail {

template <typename T>
void Radix2Plan<T>::prepare(int32_t size) {
  size_ = size;
  const int32_t bits = log2Of(size);
  reversed_.assign(static_cast<size_t>(size), 0);
  for (int32_t i = 0; i < size; ++i) {
    int32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) {
      if (i & (1 << b))
        r |= 1 << (bits - 1 - b);
    }
    reversed_[i] = r;
  }
  const size_t stages = static_cast<size_t>(size > 1 ? size - 1 : 0);
  forwardTwiddles_.resize(stages);
  inverseTwiddles_.resize(stages);
  for (int32_t half = 1; half < size; half <<= 1) {
    for (int32_t j = 0; j < half; ++j) {
      const std::complex<double> w = unitRoot(j, 2 * half);
      forwardTwiddles_[half - 1 + j] = {static_cast<T>(w.real()),
                                        static_cast<T>(w.imag())};
      inverseTwiddles_[half - 1 + j] = {static_cast<T>(w.real()),
                                        static_cast<T>(-w.imag())};
    }
  }
}

template <typename T>
void Radix2Plan<T>::transform(std::complex<T>* data, bool inverse) const {
  const int32_t n = size_;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = reversed_[i];
    if (r > i)
      std::swap(data[i], data[r]);
  }
  const std::complex<T>* twiddles =
      inverse ? inverseTwiddles_.data() : forwardTwiddles_.data();
  for (int32_t half = 1; half < n; half <<= 1) {
    const std::complex<T>* stage = twiddles + (half - 1);
    for (int32_t start = 0; start < n; start += 2 * half) {
      std::complex<T>* lo = data + start;
      std::complex<T>* hi = lo + half;
      for (int32_t j = 0; j < half; ++j) {
        // Written out: std::complex's operator* checks for NaN and infinity
        // on every product, which the butterflies do not need.
        const T wr = stage[j].real();
        const T wi = stage[j].imag();
        const T br = hi[j].real() * wr - hi[j].imag() * wi;
        const T bi = hi[j].real() * wi + hi[j].imag() * wr;
        const T ar = lo[j].real();
        const T ai = lo[j].imag();
        lo[j] = {ar + br, ai + bi};
        hi[j] = {ar - br, ai - bi};
      }
    }
  }
}

template class Radix2Plan<float>;
template class Radix2Plan<double>;

}  // namespace fft_detail

template <typename T>
void FFTVDSP<T>::prepare(int32_t size) {
  if (!isPositivePowerOfTwo(size))
    throw std::invalid_argument(kPowerOfTwoMessage);
  size_ = size;
  full_.prepare(size);
  const int32_t half = size / 2;
  half_.prepare(half > 0 ? half : 1);
  split_.resize(static_cast<size_t>(half + 1));
  for (int32_t k = 0; k <= half; ++k) {
    const std::complex<double> w = unitRoot(k, size);
    split_[k] = {static_cast<T>(w.real()), static_cast<T>(w.imag())};
  }
  work_.assign(static_cast<size_t>(half > 0 ? half : 1), std::complex<T>());
}

template <typename T>
void FFTVDSP<T>::forwardComplex(const std::complex<T>* input,
                                std::complex<T>* output) {
  std::copy(input, input + size_, output);
  full_.transform(output, false);
}

template <typename T>
void FFTVDSP<T>::inverseComplex(const std::complex<T>* input,
                                std::complex<T>* output) {
  std::copy(input, input + size_, output);
  full_.transform(output, true);
  const T scale = static_cast<T>(1.0 / size_);
  for (int32_t i = 0; i < size_; ++i)
    output[i] *= scale;
}

template <typename T>
void FFTVDSP<T>::forwardReal(const T* input, std::complex<T>* output) {
  if (size_ == 1) {
    output[0] = {input[0], T(0)};
    return;
  }
  const int32_t m = size_ / 2;
  // Even samples as real parts, odd ones as imaginary parts.
  for (int32_t n = 0; n < m; ++n)
    work_[n] = {input[2 * n], input[2 * n + 1]};
  half_.transform(work_.data(), false);
  const T halfFactor = static_cast<T>(0.5);
  for (int32_t k = 1; k < m; ++k) {
    const std::complex<T> zk = work_[k];
    const std::complex<T> zmk = std::conj(work_[m - k]);
    const std::complex<T> even = (zk + zmk) * halfFactor;
    const std::complex<T> odd = (zk - zmk) * std::complex<T>(0, -halfFactor);
    output[k] = even + split_[k] * odd;
  }
  const std::complex<T> z0 = work_[0];
  output[0] = {z0.real() + z0.imag(), T(0)};
  output[m] = {z0.real() - z0.imag(), T(0)};
}

template <typename T>
void FFTVDSP<T>::inverseReal(const std::complex<T>* input, T* output) {
  if (size_ == 1) {
    output[0] = input[0].real();
    return;
  }
  const int32_t m = size_ / 2;
  const T halfFactor = static_cast<T>(0.5);
  // Bins 0 and N/2 count with their real parts only.
  const T x0 = input[0].real();
  const T xm = input[m].real();
  work_[0] = {(x0 + xm) * halfFactor, (x0 - xm) * halfFactor};
  for (int32_t k = 1; k < m; ++k) {
    const std::complex<T> xk = input[k];
    const std::complex<T> xmk = std::conj(input[m - k]);
    const std::complex<T> even = (xk + xmk) * halfFactor;
    const std::complex<T> odd = (xk - xmk) * halfFactor * std::conj(split_[k]);
    work_[k] = even + std::complex<T>(0, 1) * odd;
  }
  half_.transform(work_.data(), true);
  const T scale = static_cast<T>(1.0 / m);
  for (int32_t n = 0; n < m; ++n) {
    output[2 * n] = work_[n].real() * scale;
    output[2 * n + 1] = work_[n].imag() * scale;
  }
}

template <typename T>
void FFTPocketFFT<T>::prepare(int32_t size) {
  if (size < 1)
    throw std::invalid_argument(kPositiveSizeMessage);
  size_ = size;
  work_.assign(static_cast<size_t>(size), {});
  bluestein_ = !isPositivePowerOfTwo(size);
  if (!bluestein_) {
    plan_.prepare(size);
    chirp_.clear();
    chirpSpectrum_.clear();
    padded_.clear();
    return;
  }
  const int64_t n = size;
  int64_t paddedLength = 1;
  while (paddedLength < 2 * n - 1)
    paddedLength <<= 1;
  if (paddedLength > (int64_t{1} << 30))
    throw std::length_error("fft_size too large for the chirp-z transform");
  const int32_t padded = static_cast<int32_t>(paddedLength);
  plan_.prepare(padded);
  // w[k] = e^(-i pi k^2 / N); k^2 mod 2N keeps the phase exact for large k.
  chirp_.resize(static_cast<size_t>(size));
  for (int64_t k = 0; k < n; ++k) {
    const int64_t phase = (k * k) % (2 * n);
    const double angle = -M_PI * static_cast<double>(phase) / n;
    chirp_[k] = {std::cos(angle), std::sin(angle)};
  }
  chirpSpectrum_.assign(static_cast<size_t>(padded), {});
  chirpSpectrum_[0] = std::conj(chirp_[0]);
  for (int32_t k = 1; k < size; ++k) {
    chirpSpectrum_[k] = std::conj(chirp_[k]);
    chirpSpectrum_[padded - k] = std::conj(chirp_[k]);
  }
  plan_.transform(chirpSpectrum_.data(), false);
  padded_.assign(static_cast<size_t>(padded), {});
}

template <typename T>
void FFTPocketFFT<T>::forwardInPlace() {
  if (!bluestein_) {
    plan_.transform(work_.data(), false);
    return;
  }
  const int32_t padded = plan_.size();
  for (int32_t k = 0; k < size_; ++k)
    padded_[k] = work_[k] * chirp_[k];
  std::fill(padded_.begin() + size_, padded_.end(), std::complex<double>());
  plan_.transform(padded_.data(), false);
  for (int32_t k = 0; k < padded; ++k)
    padded_[k] *= chirpSpectrum_[k];
  plan_.transform(padded_.data(), true);
  const double scale = 1.0 / padded;
  for (int32_t k = 0; k < size_; ++k)
    work_[k] = padded_[k] * scale * chirp_[k];
}

template <typename T>
void FFTPocketFFT<T>::forwardComplex(const std::complex<T>* input,
                                     std::complex<T>* output) {
  for (int32_t i = 0; i < size_; ++i)
    work_[i] = {static_cast<double>(input[i].real()),
                static_cast<double>(input[i].imag())};
  forwardInPlace();
  for (int32_t i = 0; i < size_; ++i)
    output[i] = {static_cast<T>(work_[i].real()),
                 static_cast<T>(work_[i].imag())};
}

template <typename T>
void FFTPocketFFT<T>::inverseComplex(const std::complex<T>* input,
                                     std::complex<T>* output) {
  // The inverse DFT is the conjugate of the forward DFT of the conjugate.
  for (int32_t i = 0; i < size_; ++i)
    work_[i] = {static_cast<double>(input[i].real()),
                -static_cast<double>(input[i].imag())};
  forwardInPlace();
  const double scale = 1.0 / size_;
  for (int32_t i = 0; i < size_; ++i)
    output[i] = {static_cast<T>(work_[i].real() * scale),
                 static_cast<T>(-work_[i].imag() * scale)};
}

template <typename T>
void FFTPocketFFT<T>::forwardReal(const T* input, std::complex<T>* output) {
  for (int32_t i = 0; i < size_; ++i)
    work_[i] = {static_cast<double>(input[i]), 0.0};
  forwardInPlace();
  const int32_t bins = size_ / 2 + 1;
  for (int32_t k = 0; k < bins; ++k)
    output[k] = {static_cast<T>(work_[k].real()),
                 static_cast<T>(work_[k].imag())};
  output[0].imag(T(0));
  if (size_ % 2 == 0)
    output[size_ / 2].imag(T(0));
}

template <typename T>
void FFTPocketFFT<T>::inverseReal(const std::complex<T>* input, T* output) {
  const int32_t half = size_ / 2;
  // Rebuild the conjugate-symmetric spectrum, conjugated for the inverse.
  for (int32_t k = 0; k <= half; ++k) {
    const std::complex<double> x{static_cast<double>(input[k].real()),
                                 static_cast<double>(input[k].imag())};
    work_[k] = std::conj(x);
    if (k > 0 && size_ - k > half)
      work_[size_ - k] = x;
  }
  work_[0].imag(0.0);
  if (size_ % 2 == 0)
    work_[half].imag(0.0);
  forwardInPlace();
  const double scale = 1.0 / size_;
  for (int32_t i = 0; i < size_; ++i)
    output[i] = static_cast<T>(work_[i].real() * scale);
}

template <typename T>
FFT<T>::FFT()
    : primary_(std::make_unique<FFTVDSP<T>>()),
      fallback_(std::make_unique<FFTPocketFFT<T>>()),
      current_(primary_.get()) {}

template <typename T>
FFT<T>::FFT(std::unique_ptr<FFTInterface<T>> primary)
    : primary_(std::move(primary)),
      fallback_(std::make_unique<FFTPocketFFT<T>>()),
      current_(primary_ ? primary_.get() : fallback_.get()) {}

template <typename T>
FFT<T>::~FFT() = default;

template <typename T>
void FFT<T>::prepare(int32_t size) {
  if (primary_) {
    try {
      primary_->prepare(size);
      current_ = primary_.get();
      return;
    } catch (const std::exception&) {
      // The primary refuses this size: the general back end takes it.
    }
  }
  fallback_->prepare(size);
  current_ = fallback_.get();
}

template class FFTVDSP<float>;
template class FFTVDSP<double>;
template class FFTPocketFFT<float>;
template class FFTPocketFFT<double>;
template class FFT<float>;
template class FFT<double>;

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
