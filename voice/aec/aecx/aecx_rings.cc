#include "voice/aec/aecx/aecx_rings.h"

#include <string.h>

#include <algorithm>

namespace nbr {
namespace {

int32_t NonNegative(int32_t value) {
  return value < 0 ? 0 : value;
}

}  // namespace

int32_t RingStepBack(int32_t position, int32_t size) {
  if (size <= 0)
    return 0;
  return position <= 0 ? size - 1 : position - 1;
}

int32_t RingStepForward(int32_t position, int32_t size) {
  if (size <= 0)
    return 0;
  return position >= size - 1 ? 0 : position + 1;
}

int32_t RingOffset(int32_t position, int32_t offset, int32_t size) {
  if (size <= 0)
    return 0;
  const int64_t moved = (static_cast<int64_t>(position) + offset) % size;
  return static_cast<int32_t>(moved < 0 ? moved + size : moved);
}

FftRing::FftRing(int32_t ring_size)
    : size(NonNegative(ring_size)), spectra(static_cast<size_t>(size)) {
  for (SplitSpectrum& s : spectra)
    memset(s.values, 0, sizeof(s.values));
}

PowerRing::PowerRing(int32_t ring_size, int32_t length)
    : size(NonNegative(ring_size)),
      spectra(
          static_cast<size_t>(size),
          std::vector<float>(static_cast<size_t>(NonNegative(length)), 0.0f)) {}

BlockRing::BlockRing(int64_t ring_size, int32_t bands, int32_t length)
    : size(ring_size < 0 ? 0 : ring_size),
      blocks(static_cast<size_t>(size),
             std::vector<std::vector<float>>(
                 static_cast<size_t>(NonNegative(bands)),
                 std::vector<float>(static_cast<size_t>(NonNegative(length)),
                                    0.0f))) {}

RenderView::RenderView(const BlockRing* block_ring,
                       const PowerRing* power_ring,
                       const FftRing* fft_ring,
                       const FftRing* second_fft_ring)
    : blocks(block_ring),
      powers(power_ring),
      spectra(fft_ring),
      second_spectra(second_fft_ring) {}

BlockAverager::BlockAverager(int64_t length, int64_t blocks)
    : length_(length < 0 ? 0 : length),
      memory_(blocks < 1 ? 0 : blocks - 1),
      scale_(1.0f / static_cast<float>(memory_ + 1)),
      history_(static_cast<size_t>(memory_),
               std::vector<float>(static_cast<size_t>(length_), 0.0f)),
      current_(static_cast<size_t>(length_), 0.0f) {}

void BlockAverager::Average(const float* input, float* output) {
  if (input == nullptr || output == nullptr || length_ == 0)
    return;
  const size_t n = static_cast<size_t>(length_);
  // Keep the input: the output may overwrite it.
  std::copy(input, input + n, current_.begin());
  std::copy(current_.begin(), current_.end(), output);
  for (const std::vector<float>& past : history_) {
    for (size_t i = 0; i < n; ++i)
      output[i] += past[i];
  }
  for (size_t i = 0; i < n; ++i)
    output[i] *= scale_;
  if (memory_ > 0) {
    history_[static_cast<size_t>(slot_)] = current_;
    slot_ = (slot_ + 1) % memory_;
  }
}

BlockFramer::BlockFramer(int32_t frames, int64_t bands)
    : frames_(frames), bands_(bands < 0 ? 0 : bands) {}

void BlockFramer::Copy(const std::vector<BandView>& views,
                       std::vector<std::vector<float>>* outputs) const {
  if (outputs == nullptr)
    return;
  const size_t count = std::min<size_t>(
      {static_cast<size_t>(bands_), views.size(), outputs->size()});
  for (size_t b = 0; b < count; ++b) {
    const BandView& view = views[b];
    std::vector<float>& out = (*outputs)[b];
    if (view.samples == nullptr) {
      out.clear();
      continue;
    }
    out.assign(view.samples, view.samples + view.count);
  }
}

}  // namespace nbr
