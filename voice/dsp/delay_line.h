/*
 * DelayLine: a multichannel whole-sample delay with a capacity fixed at
 * creation (maximum delay + 1 samples per channel). Every channel shares one
 * write position and one read position; the delay is the distance between
 * them. The input is written before the output is read, so delay 0 passes
 * the signal unchanged; changing the delay jumps the read position without
 * cross-fading.
 *
 * Used by the two-microphone combiner, the speech leveler, the node delay
 * processor and the limiters. No locking: the owner serialises the calls.
 * Nothing allocates after creation. Creation returns null (with a log line)
 * when the rings cannot be allocated; the other operations ignore a null
 * record.
 */
#ifndef VOICE_DSP_DELAY_LINE_H_
#define VOICE_DSP_DELAY_LINE_H_

#include <stddef.h>

#include <vector>

namespace nbr {

struct DelayLine {
  size_t channels = 0;
  size_t capacity = 0;  // maximum delay + 1
  size_t write_pos = 0;
  size_t read_pos = 0;
  std::vector<float> rings;  // channel c at c * capacity
};

// Capacity max_delay + 1, positions 0, rings zeroed.
DelayLine* delay_line_create(size_t channels, size_t max_delay);
void delay_line_free(DelayLine* line);
// In place over `channels` pointers (the line's channel count) of n samples:
// each sample is stored at the write position and replaced by the one at the
// read position. All channels start from the same positions.
void delay_line_process(DelayLine* line, float* const* channels, size_t n);
// Zeroes the rings; the positions stay.
void delay_line_clear(DelayLine* line);
// Limits `delay` to capacity - 1, moves the read position and returns the
// delay applied.
size_t delay_line_set_delay(DelayLine* line, size_t delay);
size_t delay_line_delay(const DelayLine* line);

}  // namespace nbr

#endif  // VOICE_DSP_DELAY_LINE_H_
