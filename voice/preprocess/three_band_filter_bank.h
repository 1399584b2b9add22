/*
 * ThreeBandFilterBank: splits a 10 ms full-band frame of L float samples (L a
 * multiple of 3) into three bands of L / 3 samples and merges three bands
 * back into a full-band frame. Each direction runs twelve sparse 4-tap
 * sub-filters (three input phases x four delay offsets) built from one
 * prototype, and a cosine modulation table maps the sub-filter outputs to
 * the bands. The sub-filters keep their histories, so consecutive frames are
 * filtered as one continuous signal.
 *
 * Everything is allocated at construction; Analysis and Synthesis allocate
 * nothing. A length that is not a multiple of 3, or a call whose length does
 * not match the construction, is reported through FatalLog and the call
 * writes nothing. Used by one thread (its band-split buffer's).
 */
#ifndef VOICE_PREPROCESS_THREE_BAND_FILTER_BANK_H_
#define VOICE_PREPROCESS_THREE_BAND_FILTER_BANK_H_

#include <stddef.h>

#include <memory>
#include <vector>

#include "voice/signal/sparse_fir_filter.h"

namespace nbr {

class ThreeBandFilterBank {
 public:
  static constexpr size_t kNumBands = 3;
  static constexpr size_t kSparsity = 4;
  static constexpr size_t kNumCoeffs = 4;
  static constexpr size_t kNumSubFilters = kNumBands * kSparsity;

  explicit ThreeBandFilterBank(size_t length);
  ThreeBandFilterBank(const ThreeBandFilterBank&) = delete;
  ThreeBandFilterBank& operator=(const ThreeBandFilterBank&) = delete;
  ~ThreeBandFilterBank();

  // Splits `length` samples of `in` into out[0..2], length / 3 each.
  void Analysis(const float* in, size_t length, float* const* out);
  // Merges `split_length` samples of in[0..2] into 3 x split_length
  // samples of `out`, which is overwritten.
  void Synthesis(const float* const* in, size_t split_length, float* out);

  // Modulation table entry of sub-filter `row` and band `band`.
  float Modulation(size_t row, size_t band) const {
    return modulation_[row][band];
  }

 private:
  std::vector<float> in_buffer_;
  std::vector<float> out_buffer_;
  std::vector<std::unique_ptr<nimbra::SparseFIRFilter>> analysis_filters_;
  std::vector<std::unique_ptr<nimbra::SparseFIRFilter>> synthesis_filters_;
  float modulation_[kNumSubFilters][kNumBands];
  bool valid_ = false;
};

}  // namespace nbr

#endif  // VOICE_PREPROCESS_THREE_BAND_FILTER_BANK_H_
