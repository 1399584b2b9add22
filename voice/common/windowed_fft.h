/*
 * WindowedFft: the real-input transform of the echo canceller (512 points)
 * and of the audio nodes' spectrum analyser.
 *
 * It owns a forward and an inverse KISS FFT real transform of one even
 * length N, a symmetric square-root Hann window of N points and two aligned
 * work buffers. Both transforms are unscaled, so a forward followed by an
 * inverse multiplies by N. Analysis multiplies by the window; windowed
 * synthesis multiplies by it again and by 1/N, so a windowed round trip
 * returns input * w^2.
 *
 * Spectra are exchanged as a SplitSpectrum (real parts of bins 0..256, then
 * imaginary parts at a fixed stride of 257) or as a power spectrum. The
 * split operations serve N up to 512.
 *
 * Bad lengths are refused at Init() (logged once per object): an odd N, one
 * below 2, or above kMaxLength. A refused object has no transforms; its
 * operations log once and write zeros (silence, never stale data). Split
 * operations on an object above 512 points would not fit the record: Init()
 * refuses such lengths for that reason. Not thread-safe; one user thread.
 */
#ifndef VOICE_COMMON_WINDOWED_FFT_H_
#define VOICE_COMMON_WINDOWED_FFT_H_

#include <stdint.h>

#include <vector>

namespace nbr {

// Bins 0..256 of a transform of at most 512 points: element k is the real
// part of bin k, element 257 + k its imaginary part.
struct SplitSpectrum {
  static constexpr int32_t kStride = 257;
  float values[2 * kStride];

  float& re(int32_t k) { return values[k]; }
  float& im(int32_t k) { return values[kStride + k]; }
  float re(int32_t k) const { return values[k]; }
  float im(int32_t k) const { return values[kStride + k]; }
};

// The per-object transform states and window.
struct WindowedFftSetup {
  // KISS FFT real-transform states; null when the length was refused.
  void* forward = nullptr;
  void* inverse = nullptr;
  int32_t length = 0;
  // w[i] = sqrt(0.5 - 0.5 * cos(2 * pi * i / (N - 1))) in single precision.
  std::vector<float> window;
};

class WindowedFft {
 public:
  static constexpr int32_t kMaxLength = 512;

  WindowedFft();
  WindowedFft(const WindowedFft&) = delete;
  WindowedFft& operator=(const WindowedFft&) = delete;
  ~WindowedFft();

  // Builds the object for N points (releasing a previous setup): length,
  // option 1, buffers, window and transforms. False, logged, for a refused
  // length; the object then has no transforms.
  bool Init(int32_t length);
  // Frees buffers and transforms; Init() may be called again.
  void Release();

  void SetOption(int32_t option) { option_ = option; }
  int32_t option() const { return option_; }
  int32_t length() const { return length_; }
  bool ok() const { return setup_.forward != nullptr; }
  const std::vector<float>& window() const { return setup_.window; }

  // `input` holds N floats. With `raw` the input is transformed as it is;
  // otherwise it is multiplied by the window first.
  void ForwardSplit(const float* input, SplitSpectrum* out, bool raw);
  // Writes N floats. With `raw` the unscaled inverse is copied out;
  // otherwise it is multiplied by the window and by 1/N.
  void InverseSplit(const SplitSpectrum& in, float* output, bool raw);
  // ForwardSplit() without window; InverseSplit() without window or scale.
  void ForwardPlain(const float* input, SplitSpectrum* out);
  void InversePlain(const SplitSpectrum& in, float* output);
  // out[k] = re^2 + im^2 of the unwindowed forward transform, k = 0..N/2,
  // computed in double precision. `output` may be `input`.
  void PowerSpectrum(const float* input, float* output);

 private:
  // Logs the first refused call of this object.
  void ReportUnusable(const char* function);

  WindowedFftSetup setup_;
  float* time_buffer_ = nullptr;
  // N complex floats (interleaved re, im); bins 0..N/2 are used.
  float* freq_buffer_ = nullptr;
  int32_t length_ = 0;
  int32_t reserved_ = 0;
  int32_t option_ = 1;
  bool unusable_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_COMMON_WINDOWED_FFT_H_
