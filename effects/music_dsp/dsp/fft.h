// Discrete Fourier transforms of the music DSP library behind one interface,
// for float and double samples. Conventions shared by every back end:
// forward transforms are the unscaled DFT, inverse transforms carry 1/N (so
// forward then inverse returns the input); a real transform of size N has N
// real samples and N/2 + 1 complex bins, whose bins 0 and (even N) N/2 have
// zero imaginary parts on output and ignored ones on input; complex data is
// interleaved as std::complex. Inputs and outputs must not overlap; callers
// size the arrays. Plans, chirps and work arrays are made in `prepare`, so no
// transform allocates. One object serves one thread at a time.
//
// Back ends: FFTVDSP, an iterative radix-2 transform in the sample type for
// power-of-two sizes (real transforms through a half-length complex
// transform); FFTPocketFFT, any size, computed in double: radix-2 for powers
// of two, Bluestein's chirp-z over a power-of-two transform otherwise. FFT
// routes each size to the first that accepts it.
#ifndef EFFECTS_MUSIC_DSP_DSP_FFT_H_
#define EFFECTS_MUSIC_DSP_DSP_FFT_H_

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

template <typename T, int Variant = 0>
class FFTInterface {
 public:
  virtual ~FFTInterface() = default;
  // Sets the size; may throw std::invalid_argument.
  virtual void prepare(int32_t size) = 0;
  // N complex values in, N out.
  virtual void forwardComplex(const std::complex<T>* input,
                              std::complex<T>* output) = 0;
  // N real values in, N/2 + 1 bins out.
  virtual void forwardReal(const T* input, std::complex<T>* output) = 0;
  // N complex values in, N out, scaled by 1/N.
  virtual void inverseComplex(const std::complex<T>* input,
                              std::complex<T>* output) = 0;
  // N/2 + 1 bins of a conjugate-symmetric spectrum in, N real values out,
  // scaled by 1/N.
  virtual void inverseReal(const std::complex<T>* input, T* output) = 0;
};

namespace fft_detail {

// An in-place iterative radix-2 transform (unscaled) of a power-of-two size,
// with its bit-reversal table and twiddles made once.
template <typename T>
class Radix2Plan {
 public:
  void prepare(int32_t size);
  void transform(std::complex<T>* data, bool inverse) const;
  int32_t size() const { return size_; }

 private:
  int32_t size_ = 0;
  std::vector<int32_t> reversed_;
  // Per stage of half-length h (1, 2, 4, ...), contiguous from offset h - 1:
  // e^(-2 pi i j / 2h) for j < h, and their conjugates for the inverse.
  std::vector<std::complex<T>> forwardTwiddles_;
  std::vector<std::complex<T>> inverseTwiddles_;
};

}  // namespace fft_detail

// Power-of-two sizes only: another size (0, negatives and INT_MIN included)
// raises std::invalid_argument
// "fft_size must be power of 2 in current vDSP wrapper." and keeps the
// previous size.
template <typename T>
class FFTVDSP : public FFTInterface<T> {
 public:
  void prepare(int32_t size) override;
  void forwardComplex(const std::complex<T>* input,
                      std::complex<T>* output) override;
  void forwardReal(const T* input, std::complex<T>* output) override;
  void inverseComplex(const std::complex<T>* input,
                      std::complex<T>* output) override;
  void inverseReal(const std::complex<T>* input, T* output) override;
  int32_t size() const { return size_; }

 private:
  int32_t size_ = 0;
  fft_detail::Radix2Plan<T> full_;
  fft_detail::Radix2Plan<T> half_;
  std::vector<std::complex<T>> split_;  // e^(-2 pi i k / N), k <= N/2
  std::vector<std::complex<T>> work_;
};

// Any size N >= 1 (smaller sizes raise std::invalid_argument
// "fft_size must be at least 1"); computes in double.
template <typename T>
class FFTPocketFFT : public FFTInterface<T> {
 public:
  void prepare(int32_t size) override;
  void forwardComplex(const std::complex<T>* input,
                      std::complex<T>* output) override;
  void forwardReal(const T* input, std::complex<T>* output) override;
  void inverseComplex(const std::complex<T>* input,
                      std::complex<T>* output) override;
  void inverseReal(const std::complex<T>* input, T* output) override;
  int32_t size() const { return size_; }
  // True when the size is no power of two and the chirp-z path runs.
  bool usesBluestein() const { return bluestein_; }

 private:
  // Unscaled forward DFT of work_ in place.
  void forwardInPlace();

  int32_t size_ = 0;
  bool bluestein_ = false;
  fft_detail::Radix2Plan<double> plan_;  // size N, or L for Bluestein
  std::vector<std::complex<double>> work_;
  std::vector<std::complex<double>> chirp_;          // e^(-i pi n^2 / N)
  std::vector<std::complex<double>> chirpSpectrum_;  // DFT of the kernel
  std::vector<std::complex<double>> padded_;
};

// The front end processors hold: a primary back end (FFTVDSP unless one is
// handed in) and an FFTPocketFFT fallback; `prepare` picks the primary when
// it accepts the size, else the fallback (whose errors propagate).
template <typename T>
class FFT : public FFTInterface<T> {
 public:
  FFT();
  explicit FFT(std::unique_ptr<FFTInterface<T>> primary);
  ~FFT() override;

  void prepare(int32_t size) override;
  void forwardComplex(const std::complex<T>* input,
                      std::complex<T>* output) override {
    current_->forwardComplex(input, output);
  }
  void forwardReal(const T* input, std::complex<T>* output) override {
    current_->forwardReal(input, output);
  }
  void inverseComplex(const std::complex<T>* input,
                      std::complex<T>* output) override {
    current_->inverseComplex(input, output);
  }
  void inverseReal(const std::complex<T>* input, T* output) override {
    current_->inverseReal(input, output);
  }
  // True when the last prepare went to the fallback.
  bool usingFallback() const { return current_ == fallback_.get(); }

 private:
  std::unique_ptr<FFTInterface<T>> primary_;
  std::unique_ptr<FFTInterface<T>> fallback_;
  FFTInterface<T>* current_;
};

extern template class FFTVDSP<float>;
extern template class FFTVDSP<double>;
extern template class FFTPocketFFT<float>;
extern template class FFTPocketFFT<double>;
extern template class FFT<float>;
extern template class FFT<double>;

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_FFT_H_
