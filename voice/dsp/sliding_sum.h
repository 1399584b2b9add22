/*
 * SlidingSum: per channel, the sum of the current input and the previous
 * L - 1 inputs, for a window of L >= 2 samples. It keeps a running
 * accumulator over the current block of L - 1 samples and, per position, the
 * sum of the older samples still inside the window; at the end of each block
 * the accumulators restart from zero and the stored block becomes suffix
 * sums, so rounding errors never build up over a long stream.
 *
 * Creation refuses L < 2 (null, logged). No locking, no allocation after
 * creation; operations ignore a null record.
 */
#ifndef VOICE_DSP_SLIDING_SUM_H_
#define VOICE_DSP_SLIDING_SUM_H_

#include <stddef.h>

#include <vector>

namespace nbr {

struct SlidingSum {
  size_t channels = 0;
  size_t length = 0;                // L
  size_t position = 0;              // 0 <= position < L - 1
  std::vector<float> blocks;        // L - 1 floats per channel
  std::vector<float> accumulators;  // one per channel
};

SlidingSum* sliding_sum_create(size_t channels, size_t length);
void sliding_sum_free(SlidingSum* sum);
// Position 0, blocks and accumulators zero.
void sliding_sum_reset(SlidingSum* sum);
// Output may equal input.
void sliding_sum_process(SlidingSum* sum,
                         const float* const* in,
                         float* const* out,
                         size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_SLIDING_SUM_H_
