/*
 * AudioRmsLevel: the RMS level of the encoder's 16-bit audio, read as 0..127
 * dB below full scale (127 for silence or nothing at all) into each encoded
 * packet's audio level. Sums the squares and counts the samples of blocks
 * of one size since the last read; a block of another size starts the count
 * again. The peak is the level of the loudest block. Used by one thread.
 */
#ifndef VOICE_BASE_RMS_LEVEL_H_
#define VOICE_BASE_RMS_LEVEL_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class AudioRmsLevel {
 public:
  struct Levels {
    int average;
    int peak;
  };

  void Reset();
  // Adds a block of `count` samples; null samples or none do nothing.
  void Analyze(const int16_t* samples, size_t count);
  // Adds a block of `count` samples of silence.
  void AnalyzeMuted(size_t count);
  // Starts again when `count` is not the current block size.
  void CheckBlockSize(size_t count);
  // The level of everything added since the last read; then Reset.
  int Average();
  // The average and the level of the loudest block; then Reset.
  Levels AverageAndPeak();

 private:
  float sum_square_ = 0.0f;
  size_t sample_count_ = 0;
  float max_sum_square_ = 0.0f;
  size_t block_size_ = 0;
};

}  // namespace nbr

#endif  // VOICE_BASE_RMS_LEVEL_H_
