#include "voice/vad/pole_zero_iir.h"

#include <algorithm>

namespace nbr {

std::unique_ptr<PoleZeroIir> PoleZeroIir::Create(const float* numerator,
                                                 size_t order_num,
                                                 const float* denominator,
                                                 size_t order_den) {
  if (order_num > kMaxOrder || order_den > kMaxOrder || !numerator ||
      !denominator || denominator[0] == 0.0f) {
    return nullptr;
  }
  std::unique_ptr<PoleZeroIir> filter(new PoleZeroIir());
  std::copy(numerator, numerator + order_num + 1, filter->numerator_);
  std::copy(denominator, denominator + order_den + 1, filter->denominator_);
  const float a0 = denominator[0];
  if (a0 != 1.0f) {
    for (size_t i = 0; i <= order_num; ++i)
      filter->numerator_[i] /= a0;
    for (size_t i = 0; i <= order_den; ++i)
      filter->denominator_[i] /= a0;
  }
  filter->order_num_ = order_num;
  filter->order_den_ = order_den;
  return filter;
}

int PoleZeroIir::Filter(const int16_t* input, size_t n, float* output) {
  if (!input || !output)
    return -1;
  for (size_t k = 0; k < n; ++k) {
    float acc = 0.0f;
    for (size_t i = 0; i <= order_num_; ++i) {
      // x[k - i]: from this call, or from the stored past inputs.
      const float x = i <= k ? input[k - i] : past_input_[order_num_ + k - i];
      acc += numerator_[i] * x;
    }
    for (size_t j = 1; j <= order_den_; ++j) {
      const float y = j <= k ? output[k - j] : past_output_[order_den_ + k - j];
      acc -= denominator_[j] * y;
    }
    output[k] = acc;
  }
  // Keep the last order_num_ inputs and order_den_ outputs, oldest first.
  if (n >= order_num_) {
    std::copy(input + n - order_num_, input + n, past_input_);
  } else {
    std::copy(past_input_ + n, past_input_ + order_num_, past_input_);
    std::copy(input, input + n, past_input_ + order_num_ - n);
  }
  if (n >= order_den_) {
    std::copy(output + n - order_den_, output + n, past_output_);
  } else {
    std::copy(past_output_ + n, past_output_ + order_den_, past_output_);
    std::copy(output, output + n, past_output_ + order_den_ - n);
  }
  return 0;
}

}  // namespace nbr
