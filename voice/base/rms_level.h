/*
 * RmsLevel: accumulates the sum of squares and the sample count of 16-bit
 * audio since the last read and reads it as a level of 0..127, the negated
 * dBFS of the mean square (127 for silence or nothing at all). Used by one
 * thread.
 */
#ifndef VOICE_BASE_RMS_LEVEL_H_
#define VOICE_BASE_RMS_LEVEL_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class RmsLevel {
 public:
  // Adds `count` samples.
  void Analyze(const int16_t* samples, size_t count);
  // Adds `count` samples of silence.
  void AnalyzeMuted(size_t count);
  // The level of everything added since the last read; clears the sums.
  int Average();

 private:
  double sum_square_ = 0.0;
  size_t sample_count_ = 0;
};

}  // namespace nbr

#endif  // VOICE_BASE_RMS_LEVEL_H_
