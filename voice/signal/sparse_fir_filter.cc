#include "voice/signal/sparse_fir_filter.h"

#include <string.h>

#include "voice/base/voice_checks.h"

namespace nimbra {

SparseFIRFilter::SparseFIRFilter(const float* nonzero_coeffs,
                                 size_t num_nonzero_coeffs,
                                 size_t sparsity,
                                 size_t offset)
    : sparsity_(sparsity), offset_(offset) {
  const bool valid =
      voice_checks_internal::CheckOp(num_nonzero_coeffs >= 1, __FILE__,
                                     __LINE__, "num_nonzero_coeffs >= 1",
                                     num_nonzero_coeffs, size_t{1}) &&
      voice_checks_internal::CheckOp(sparsity >= 1, __FILE__, __LINE__,
                                     "sparsity >= 1", sparsity, size_t{1}) &&
      VOICE_CHECK(nonzero_coeffs != nullptr);
  if (!valid)
    return;
  nonzero_coeffs_.assign(nonzero_coeffs, nonzero_coeffs + num_nonzero_coeffs);
  state_.assign(sparsity_ * (num_nonzero_coeffs - 1) + offset_, 0.0f);
}

SparseFIRFilter::~SparseFIRFilter() = default;

void SparseFIRFilter::Filter(const float* in, size_t length, float* out) {
  if (length == 0 || in == nullptr || out == nullptr)
    return;
  if (nonzero_coeffs_.empty()) {
    memset(out, 0, length * sizeof(float));
    return;
  }
  const size_t taps = nonzero_coeffs_.size();
  const size_t state_size = state_.size();
  for (size_t i = 0; i < length; ++i) {
    float sum = 0.0f;
    // Increasing j: the terms from this block come first, then the history.
    for (size_t j = 0; j < taps; ++j) {
      const size_t delay = offset_ + j * sparsity_;
      const float x =
          i >= delay ? in[i - delay] : state_[state_size + i - delay];
      sum += nonzero_coeffs_[j] * x;
    }
    out[i] = sum;
  }
  if (state_size == 0)
    return;
  if (length >= state_size) {
    memcpy(state_.data(), in + length - state_size, state_size * sizeof(float));
  } else {
    memmove(state_.data(), state_.data() + length,
            (state_size - length) * sizeof(float));
    memcpy(state_.data() + state_size - length, in, length * sizeof(float));
  }
}

}  // namespace nimbra
