/*
 * DualMicCombiner: mixes two microphone channels into one. The sum of the
 * channels goes through a delay line; their difference goes through a
 * linear-phase odd-symmetric FIR (a Hilbert-type 90-degree phase shifter)
 * whose group delay equals that delay, so both paths stay aligned. The
 * output is the average of the two paths, limited to +-0.9999 x full scale.
 *
 * Three filter sets share one table: set 0 has 137 taps (delay 68), sets 1
 * and 2 use the inner 69 and 35 taps of the same filter (delays 34 and 17).
 * The two-microphone mode of the live echo canceller selects set 1 at full
 * scale 32767; the microphone selection runs set 0 at full scale 32768.
 *
 * Samples are floats in the 16-bit range. No locking: the owner serialises
 * the calls. Nothing allocates after creation; creation returns null (with a
 * log line) when an allocation fails, and the other operations ignore a
 * null record.
 */
#ifndef VOICE_DSP_DUAL_MIC_COMBINER_H_
#define VOICE_DSP_DUAL_MIC_COMBINER_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/dsp/delay_line.h"

namespace nbr {

constexpr size_t kCombinerFilterSets = 3;
constexpr size_t kCombinerBlock = 32;
constexpr size_t kCombinerHistory = 137;

struct DualMicCombiner {
  DualMicCombiner() = default;
  // `states` point into the record's own `history`.
  DualMicCombiner(const DualMicCombiner&) = delete;
  DualMicCombiner& operator=(const DualMicCombiner&) = delete;

  DelayLine* sum_delay = nullptr;  // one channel, maximum delay 68
  size_t delays[kCombinerFilterSets] = {68, 34, 17};
  const float* coefficients[kCombinerFilterSets] = {};  // half coefficients
  size_t taps[kCombinerFilterSets] = {137, 69, 35};
  float* states[kCombinerFilterSets] = {};  // windows of `history`
  float history[kCombinerHistory] = {};
  uint32_t mode = 0;
  float full_scale = 1.0f;
  float clamp = 0.9999f;
  float sum_block[kCombinerBlock] = {};
  float diff_block[kCombinerBlock] = {};
};

// The half coefficients of the 137-tap filter: 68 pairs, outermost first,
// then the centre (0).
extern const float kCombinerHalfCoefficients[69];

// Filter set 0, sum delay 68, full scale 1, everything zero.
DualMicCombiner* combiner_create();
void combiner_free(DualMicCombiner* combiner);
// Selects filter set 0..2 and its sum delay, and clears the filter history
// so the new set starts from silence (its window of the shared history
// would otherwise hold samples of the wrong age). 0, or -1 for a set above
// 2 (nothing changes, logged once).
int32_t combiner_set_mode(DualMicCombiner* combiner, uint32_t set);
uint32_t combiner_mode(const DualMicCombiner* combiner);
// Id 0: full scale = value and clamp = 0.9999 x value, returns the clamp.
// Other ids, and a full scale that is not a finite positive value (logged
// once), change nothing and return the value given.
float combiner_set_param(DualMicCombiner* combiner, int32_t id, float value);
// Id 0: the full scale; other ids 0.
float combiner_get_param(const DualMicCombiner* combiner, int32_t id);
// Clears the sum delay line and the filter history; settings stay.
void combiner_reset(DualMicCombiner* combiner);
// Combines channels[0] and channels[1] (n samples) into `out`, in blocks of
// 32. Each block is read whole before it is written, so `out` may be either
// input.
void combiner_process(DualMicCombiner* combiner,
                      const float* const* channels,
                      float* out,
                      size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_DUAL_MIC_COMBINER_H_
