/*
 * SparseFIRFilter: a FIR filter whose non-zero taps lie `sparsity` samples
 * apart after a delay of `offset` samples: coefficient j acts at delay
 * offset + j x sparsity. The three-band filter bank runs one per band and
 * phase. It keeps the last sparsity x (taps - 1) + offset input samples
 * between blocks; it belongs to its owner's thread.
 */
#ifndef VOICE_SIGNAL_SPARSE_FIR_FILTER_H_
#define VOICE_SIGNAL_SPARSE_FIR_FILTER_H_

#include <stddef.h>

#include <vector>

namespace nimbra {

class SparseFIRFilter {
 public:
  // Needs at least one coefficient and a sparsity of at least 1; otherwise
  // the failed check is reported and the filter outputs silence.
  SparseFIRFilter(const float* nonzero_coeffs,
                  size_t num_nonzero_coeffs,
                  size_t sparsity,
                  size_t offset);
  SparseFIRFilter(const SparseFIRFilter&) = delete;
  SparseFIRFilter& operator=(const SparseFIRFilter&) = delete;
  ~SparseFIRFilter();

  // Filters `length` samples of `in` into `out` (separate arrays).
  void Filter(const float* in, size_t length, float* out);

 private:
  const size_t sparsity_;
  const size_t offset_;
  std::vector<float> nonzero_coeffs_;
  // The input samples that preceded the block, oldest first.
  std::vector<float> state_;
};

}  // namespace nimbra

#endif  // VOICE_SIGNAL_SPARSE_FIR_FILTER_H_
