/*
 * The small containers the AEC3 canceller passes between its parts: rings
 * of time-domain blocks, of spectra and of power spectra, each with a write
 * and a read position; the read-only bundle of one render delay buffer's
 * rings that the echo remover sees; a moving average over the last few
 * power spectra; and the per-band copier that takes the capture bands into
 * the processor's working vectors.
 *
 * Position conventions: stepping "back" is position - 1, wrapping from 0 to
 * size - 1; stepping "forward" is position + 1, wrapping from size - 1 to 0.
 * FftRing and PowerRing are written backwards (the newest entry at the
 * write position, older ones at higher positions), so the entry d blocks
 * behind the read position is at (read + d) mod size; BlockRing is written
 * forwards, its entry d blocks behind is at (read - d) mod size.
 */
#ifndef VOICE_AEC_AECX_AECX_RINGS_H_
#define VOICE_AEC_AECX_AECX_RINGS_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/common/windowed_fft.h"

namespace nbr {

// Bins of a power spectrum of a 512-point transform.
constexpr int32_t kAecxPowerBins = 257;

// `position` stepped back / forward once in a ring of `size` entries; 0 for
// an empty ring.
int32_t RingStepBack(int32_t position, int32_t size);
int32_t RingStepForward(int32_t position, int32_t size);
// `position` moved by `offset` (either sign) in a ring of `size` entries.
int32_t RingOffset(int32_t position, int32_t offset, int32_t size);

// Spectra (SplitSpectrum layout), written backwards.
struct FftRing {
  explicit FftRing(int32_t ring_size);

  int32_t size;
  std::vector<SplitSpectrum> spectra;
  int32_t write = 0;
  int32_t read = 0;
};

// Power spectra of `length` floats, written backwards.
struct PowerRing {
  PowerRing(int32_t ring_size, int32_t length);

  int32_t size;
  std::vector<std::vector<float>> spectra;
  int32_t write = 0;
  int32_t read = 0;
};

// Time-domain blocks of `bands` bands of `length` floats, written forwards.
struct BlockRing {
  BlockRing(int64_t ring_size, int32_t bands, int32_t length);

  int64_t size;
  std::vector<std::vector<std::vector<float>>> blocks;
  int32_t write = 0;
  int32_t read = 0;
};

// What the echo remover sees of one render delay buffer. Owns nothing.
struct RenderView {
  RenderView(const BlockRing* block_ring,
             const PowerRing* power_ring,
             const FftRing* fft_ring,
             const FftRing* second_fft_ring);

  const BlockRing* blocks;
  const PowerRing* powers;
  const FftRing* spectra;
  // Null without a second render channel.
  const FftRing* second_spectra;
  // Written by the render delay buffer once per capture block.
  bool render_active = false;
};

// The mean of the current input and the previous blocks - 1 inputs.
class BlockAverager {
 public:
  // A block count below 1 is taken as 1 (no history).
  BlockAverager(int64_t length, int64_t blocks);

  // `input` and `output` hold length() floats; they may be the same array.
  void Average(const float* input, float* output);

  int64_t length() const { return length_; }
  int64_t memory() const { return memory_; }

 private:
  int64_t length_;
  int64_t memory_;
  float scale_;
  std::vector<std::vector<float>> history_;
  int64_t slot_ = 0;
  std::vector<float> current_;
};

// One band's samples as the capture buffer holds them.
struct BandView {
  const float* samples = nullptr;
  size_t count = 0;
};

// Takes the capture bands into the processor's working vectors.
class BlockFramer {
 public:
  BlockFramer(int32_t frames, int64_t bands);

  // For each band b below bands() (and below both sizes), replaces the
  // contents of (*outputs)[b] by the samples of views[b]; a view without
  // samples empties its vector.
  void Copy(const std::vector<BandView>& views,
            std::vector<std::vector<float>>* outputs) const;

  int32_t frames() const { return frames_; }
  int64_t bands() const { return bands_; }

 private:
  int32_t frames_;
  int64_t bands_;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_AECX_RINGS_H_
