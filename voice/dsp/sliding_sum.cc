#include "voice/dsp/sliding_sum.h"

#include <stdint.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "voice/dsp/dsp_log.h"

namespace nbr {

SlidingSum* sliding_sum_create(size_t channels, size_t length) {
  if (length < 2 ||
      (channels != 0 && length - 1 > SIZE_MAX / sizeof(float) / channels)) {
    LogDspError("SlidingSum", "sliding_sum_create",
                "refused size, channels=%zu length=%zu", channels, length);
    return nullptr;
  }
  SlidingSum* s = new (std::nothrow) SlidingSum;
  if (s == nullptr) {
    LogDspError("SlidingSum", "sliding_sum_create", "allocation failed");
    return nullptr;
  }
  try {
    s->blocks.assign(channels * (length - 1), 0.0f);
    s->accumulators.assign(channels, 0.0f);
  } catch (const std::exception&) {
    LogDspError("SlidingSum", "sliding_sum_create",
                "allocation failed, channels=%zu length=%zu", channels, length);
    delete s;
    return nullptr;
  }
  s->channels = channels;
  s->length = length;
  return s;
}

void sliding_sum_free(SlidingSum* sum) {
  delete sum;
}

void sliding_sum_reset(SlidingSum* sum) {
  if (sum == nullptr) {
    return;
  }
  sum->position = 0;
  std::fill(sum->blocks.begin(), sum->blocks.end(), 0.0f);
  std::fill(sum->accumulators.begin(), sum->accumulators.end(), 0.0f);
}

void sliding_sum_process(SlidingSum* sum,
                         const float* const* in,
                         float* const* out,
                         size_t n) {
  if (sum == nullptr) {
    return;
  }
  const size_t block = sum->length - 1;
  const size_t channels = sum->channels;
  for (size_t i = 0; i < n; ++i) {
    const size_t pos = sum->position;
    for (size_t j = 0; j < channels; ++j) {
      float* buffer = sum->blocks.data() + j * block;
      const float x = in[j][i];
      sum->accumulators[j] += x;
      out[j][i] = sum->accumulators[j] + buffer[pos];
      buffer[pos] = x;
    }
    if (++sum->position == block) {
      for (size_t j = 0; j < channels; ++j) {
        float* buffer = sum->blocks.data() + j * block;
        sum->accumulators[j] = 0.0f;
        for (size_t k = block - 1; k-- > 0;) {
          buffer[k] += buffer[k + 1];
        }
      }
      sum->position = 0;
    }
  }
}

}  // namespace nbr
