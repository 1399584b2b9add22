// Reads a stream at a fractional rate: samples are written into a ring of
// 8192 floats one by one and read back at positions that advance by
// step = 1 / ratio per output sample, each value interpolated from the ring by
// one of six kernels (InterpolationType). The time-domain pitch-shift engine
// resamples its overlap-added frames with it.
//
// One thread per object. Nothing allocates after construction. The caller
// keeps reads and writes in step (n_out * step close to n_in), so that reads
// trail the newest sample by about the kernel's latency and never by more
// than the ring length minus 33.
#ifndef EFFECTS_MUSIC_DSP_DSP_INTERPOLATING_RESAMPLER_H_
#define EFFECTS_MUSIC_DSP_DSP_INTERPOLATING_RESAMPLER_H_

#include <array>
#include <cstdint>

#include "effects/music_dsp/dsp/interpolation.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

class InterpolatingResampler {
 public:
  static constexpr int32_t kRingLength = 8192;

  // A ratio that is not finite and positive counts as 1.
  InterpolatingResampler(int32_t type, double ratio);

  // Ratio and step; position and ring stay. A ratio that is not finite and
  // positive is ignored (the old one stays).
  void setRatio(double ratio);
  // Takes effect at the next read.
  void setType(int32_t type) { type_ = type; }

  void write(float sample);
  void writeBlock(const float* input, int32_t count);
  // One interpolated sample at the read position, then the position moves by
  // the step. A type outside 0 to 5 gives 0 and changes nothing.
  float read();
  // Ratio exactly 1: copies `inputCount` samples (ring untouched). Otherwise
  // writes the inputs and makes `outputCount` reads. Negative counts do
  // nothing.
  void process(const float* input,
               int32_t inputCount,
               float* output,
               int32_t outputCount);

  // Samples between the read position and the newest sample the kernel
  // needs: 1, 2, 8, 12, 16, 16 for types 0 to 5, 0 for other values.
  int32_t latency() const;
  float scaledLatency() const;
  void reset();

  int32_t type() const { return type_; }
  double ratio() const { return ratio_; }
  double step() const { return step_; }
  double readPosition() const { return readPosition_; }
  double positionAfterLastRead() const { return positionAfterLastRead_; }
  int32_t writeIndex() const { return writeIndex_; }

 private:
  float lagrange(int32_t order, float x);
  float windowedSinc(bool lanczos);

  int32_t type_;
  double ratio_ = 1.0;
  double step_ = 1.0;
  double readPosition_ = 0.0;
  double positionAfterLastRead_ = 0.0;
  int32_t writeIndex_ = -1;
  std::array<float, kRingLength> ring_;
  float fraction_ = 0.0f;
  int32_t index0_ = 0;
  int32_t index1_ = 0;
  std::array<float, 33> gathered_;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_INTERPOLATING_RESAMPLER_H_
