#include "voice/preprocess/three_band_filter_bank.h"

#include <math.h>
#include <string.h>

#include "voice/base/voice_checks.h"

namespace nbr {

namespace three_band_filter_bank_internal {

// Prototype rows, one per sub-filter; rows 6..11 are rows 5..0 reversed.
const float
    kPrototype[ThreeBandFilterBank::kNumSubFilters]
              [ThreeBandFilterBank::kNumCoeffs] = {
                  {-0.00047749f, -0.00496888f, 0.16547118f, 0.00425496f},
                  {-0.00173287f, -0.01585778f, 0.14989004f, 0.00994113f},
                  {-0.00304815f, -0.02536082f, 0.12154542f, 0.01157993f},
                  {-0.00383509f, -0.02982767f, 0.08543175f, 0.00983212f},
                  {-0.00346946f, -0.02587886f, 0.04760441f, 0.00607594f},
                  {-0.00154717f, -0.01136076f, 0.01387458f, 0.00186353f},
                  {0.00186353f, 0.01387458f, -0.01136076f, -0.00154717f},
                  {0.00607594f, 0.04760441f, -0.02587886f, -0.00346946f},
                  {0.00983212f, 0.08543175f, -0.02982767f, -0.00383509f},
                  {0.01157993f, 0.12154542f, -0.02536082f, -0.00304815f},
                  {0.00994113f, 0.14989004f, -0.01585778f, -0.00173287f},
                  {0.00425496f, 0.16547118f, -0.00496888f, -0.00047749f},
};

// Reports "a % b == 0" with both values when `a` is not a multiple of `b`.
bool CheckDivisible(size_t a, size_t b, const char* file, int line) {
  if (a % b == 0)
    return true;
  static const nimbra::CheckArgType kArgs[] = {
      nimbra::kCheckArgULong, nimbra::kCheckArgCharP, nimbra::kCheckArgULong,
      nimbra::kCheckArgEnd};
  nimbra::FatalLog(
      file, line, "a % b == 0", kArgs, static_cast<unsigned long>(a),
      " is not evenly divisible by ", static_cast<unsigned long>(b));
  return false;
}

}  // namespace three_band_filter_bank_internal

ThreeBandFilterBank::ThreeBandFilterBank(size_t length) {
  namespace internal = three_band_filter_bank_internal;
  for (size_t r = 0; r < kNumSubFilters; ++r) {
    for (size_t b = 0; b < kNumBands; ++b) {
      modulation_[r][b] =
          static_cast<float>(2.0 * cos(2.0 * M_PI * static_cast<double>(r) *
                                       static_cast<double>(2 * b + 1) /
                                       static_cast<double>(kNumSubFilters)));
    }
  }
  if (!internal::CheckDivisible(length, kNumBands, __FILE__, __LINE__))
    return;
  in_buffer_.assign(length / kNumBands, 0.0f);
  out_buffer_.assign(length / kNumBands, 0.0f);
  // Position r = 3 x offset + phase takes prototype row r.
  for (size_t offset = 0; offset < kSparsity; ++offset) {
    for (size_t phase = 0; phase < kNumBands; ++phase) {
      const float* row = internal::kPrototype[offset * kNumBands + phase];
      analysis_filters_.push_back(std::make_unique<nimbra::SparseFIRFilter>(
          row, kNumCoeffs, kSparsity, offset));
      synthesis_filters_.push_back(std::make_unique<nimbra::SparseFIRFilter>(
          row, kNumCoeffs, kSparsity, offset));
    }
  }
  valid_ = true;
}

ThreeBandFilterBank::~ThreeBandFilterBank() = default;

void ThreeBandFilterBank::Analysis(const float* in,
                                   size_t length,
                                   float* const* out) {
  namespace internal = three_band_filter_bank_internal;
  if (!valid_ || in == nullptr || out == nullptr)
    return;
  if (!internal::CheckDivisible(length, kNumBands, __FILE__, __LINE__))
    return;
  const size_t split = length / kNumBands;
  if (in_buffer_.size() != split) {
    nimbra::FatalLog(
        __FILE__, __LINE__,
        "in_buffer_.size() == rtc::CheckedDivExact(length, kNumBands)");
    return;
  }
  for (size_t b = 0; b < kNumBands; ++b)
    memset(out[b], 0, split * sizeof(float));
  for (size_t i = 0; i < kNumBands; ++i) {
    for (size_t k = 0; k < split; ++k)
      in_buffer_[k] = in[kNumBands * k + kNumBands - 1 - i];
    for (size_t j = 0; j < kSparsity; ++j) {
      const size_t r = i + kNumBands * j;
      analysis_filters_[r]->Filter(in_buffer_.data(), split,
                                   out_buffer_.data());
      for (size_t b = 0; b < kNumBands; ++b) {
        const float m = modulation_[r][b];
        float* band = out[b];
        for (size_t k = 0; k < split; ++k)
          band[k] += m * out_buffer_[k];
      }
    }
  }
}

void ThreeBandFilterBank::Synthesis(const float* const* in,
                                    size_t split_length,
                                    float* out) {
  if (!valid_ || in == nullptr || out == nullptr)
    return;
  if (!VOICE_CHECK(in_buffer_.size() == split_length))
    return;
  memset(out, 0, kNumBands * split_length * sizeof(float));
  for (size_t i = 0; i < kNumBands; ++i) {
    for (size_t j = 0; j < kSparsity; ++j) {
      const size_t r = i + kNumBands * j;
      for (size_t k = 0; k < split_length; ++k) {
        float sum = 0.0f;
        for (size_t b = 0; b < kNumBands; ++b)
          sum += in[b][k] * modulation_[r][b];
        in_buffer_[k] = sum;
      }
      synthesis_filters_[r]->Filter(in_buffer_.data(), split_length,
                                    out_buffer_.data());
      for (size_t k = 0; k < split_length; ++k)
        out[kNumBands * k + i] += kNumBands * out_buffer_[k];
    }
  }
}

}  // namespace nbr
