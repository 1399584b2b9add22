/*
 * SincResampler: band-limited sample-rate conversion by a windowed sinc
 * (32 taps, Blackman window) interpolated between 32 sub-sample offsets.
 * It pulls its input from a callback, `request_frames` frames at a time, into
 * a buffer whose last half kernel is carried to the front before every new
 * request, and produces any number of output frames per Resample call.
 *
 * The ratio is input rate / output rate. When it is above 1 (down-sampling)
 * the cut-off falls with it (0.9 / ratio of the input Nyquist), else it is
 * 0.9 of the output Nyquist.
 *
 * Owns its kernels and input buffer (16-octet aligned for the vectorised
 * convolution); the callback is not owned. Used by one thread.
 */
#ifndef VOICE_SIGNAL_SINC_RESAMPLER_H_
#define VOICE_SIGNAL_SINC_RESAMPLER_H_

#include <stddef.h>

#include <memory>

namespace nbr {

class SincResamplerCallback {
 public:
  virtual ~SincResamplerCallback() = default;
  // Supplies exactly `frames` input frames into `destination`.
  virtual void Run(size_t frames, float* destination) = 0;
};

class SincResampler {
 public:
  static constexpr size_t kKernelSize = 32;
  static constexpr size_t kKernelOffsetCount = 32;
  static constexpr size_t kKernelStorageSize =
      kKernelSize * (kKernelOffsetCount + 1);

  // `request_frames` must be at least kKernelSize; a smaller one makes a
  // resampler that produces silence and never calls the callback (valid()
  // is false).
  SincResampler(double io_ratio,
                size_t request_frames,
                SincResamplerCallback* callback);
  virtual ~SincResampler();
  SincResampler(const SincResampler&) = delete;
  SincResampler& operator=(const SincResampler&) = delete;

  // Writes `frames` output frames to `destination`, pulling input as needed.
  void Resample(size_t frames, float* destination);
  // Output frames that one request of input yields (block size / ratio).
  size_t ChunkSize() const;
  // Back to the state after construction: no history, not primed.
  void Flush();
  // Changes the ratio, rebuilding only the kernel values.
  void SetRatio(double io_ratio);

  size_t request_frames() const { return request_frames_; }
  double io_ratio() const { return io_ratio_; }
  bool valid() const { return valid_; }
  // The kernel bank (kKernelStorageSize floats, offset-major), for tests.
  const float* kernels() const { return kernel_storage_; }

 private:
  struct AlignedFree {
    void operator()(float* p) const;
  };

  void InitializeKernel();
  void UpdateRegions(bool second_load);
  static float Convolve(const float* input,
                        const float* k1,
                        const float* k2,
                        double kernel_interpolation_factor);

  double io_ratio_;
  double virtual_source_idx_ = 0.0;
  bool buffer_primed_ = false;
  SincResamplerCallback* callback_;
  size_t request_frames_;
  size_t block_size_ = 0;
  size_t input_buffer_size_;
  bool valid_;

  std::unique_ptr<float[], AlignedFree> kernel_block_;
  float* kernel_storage_ = nullptr;
  float* kernel_pre_sinc_storage_ = nullptr;
  float* kernel_window_storage_ = nullptr;
  std::unique_ptr<float[], AlignedFree> input_buffer_;

  float* r0_ = nullptr;
  float* r1_ = nullptr;
  float* r2_ = nullptr;
  float* r3_ = nullptr;
  float* r4_ = nullptr;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_SINC_RESAMPLER_H_
