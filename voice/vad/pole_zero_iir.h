// A pole-zero (IIR) filter of int16 input and float output, of numerator and
// denominator orders up to 24. The feature extractor of the voice activity
// detector high-passes its input through one.
//
// Owned by its user and used from one thread; it keeps the last inputs and
// outputs between calls, so consecutive blocks filter as one signal.
#ifndef VOICE_VAD_POLE_ZERO_IIR_H_
#define VOICE_VAD_POLE_ZERO_IIR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace nbr {

class PoleZeroIir {
 public:
  static constexpr size_t kMaxOrder = 24;

  // Copies b[0..order_num] and a[0..order_den], normalised so that a[0] is 1.
  // Null when an order exceeds kMaxOrder, an array is missing or a[0] is 0.
  static std::unique_ptr<PoleZeroIir> Create(const float* numerator,
                                             size_t order_num,
                                             const float* denominator,
                                             size_t order_den);

  // y[n] = sum b[i] x[n-i] - sum_{j>=1} a[j] y[n-j] over `n` samples, the
  // samples before the call coming from the previous calls. 0, or -1 when
  // `input` or `output` is missing (nothing is filtered then).
  int Filter(const int16_t* input, size_t n, float* output);

 private:
  PoleZeroIir() = default;

  // Oldest first; the newest past input is past_input_[order_num_ - 1].
  int16_t past_input_[2 * kMaxOrder] = {};
  float past_output_[2 * kMaxOrder] = {};
  float numerator_[kMaxOrder + 1] = {};
  float denominator_[kMaxOrder + 1] = {};
  size_t order_num_ = 0;
  size_t order_den_ = 0;
};

}  // namespace nbr

#endif  // VOICE_VAD_POLE_ZERO_IIR_H_
