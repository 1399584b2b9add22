/*
 * RenderDelayBufferImplX: the recent history of one render (far-end)
 * reference, from which the echo remover picks the block matching the
 * current capture block.
 *
 * Insert() stores each 10 ms render block: its time-domain bands, and the
 * windowed 512-point spectrum and power spectrum of band 0 (352 previous
 * and 160 new samples). PrepareCaptureProcessing(), once per capture block,
 * advances the read positions and detects render underrun (a capture block
 * without a new render block), a long run of underruns (the 200th in a row
 * clears every ring, logged once per run) and excess render (the smallest
 * latency over a window of capture blocks above the configured limit,
 * repaired by Reset()). The delay itself is applied by the echo remover,
 * which adds it to the read positions.
 *
 * The latency, in blocks, is kept as the distance between the two positions
 * of a PositionRing of subblock_size * (7 * matched_filter_count + 11)
 * samples, subblock_size being 160 / down-sampling factor. A factor other
 * than 4 or 8 is taken as 8 (logged): a factor above 160 gave a zero
 * sub-block and a division by zero.
 *
 * Insert() and PrepareCaptureProcessing() run on the audio processor's
 * capture thread; no locking. Nothing is allocated after construction.
 */
#ifndef VOICE_AEC_AECX_RENDER_DELAY_BUFFER_H_
#define VOICE_AEC_AECX_RENDER_DELAY_BUFFER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_math.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

class RenderDelayBufferImplX {
 public:
  static constexpr int32_t kBlockSize = 160;
  static constexpr int32_t kFrameLength = 512;
  // Results of Insert() and PrepareCaptureProcessing().
  static constexpr int kNormal = 0;
  static constexpr int kUnderrun = 1;
  static constexpr int kRealigned = 2;
  // The consecutive underrun that clears the rings; the count stops at
  // kUnderrunCountLimit.
  static constexpr int64_t kUnderrunClearBlock = 200;
  static constexpr int64_t kUnderrunCountLimit = 1000;
  // Active render blocks before the activity latches.
  static constexpr int64_t kActiveBlocksToLatch = 20;

  RenderDelayBufferImplX(const AecxConfig& config, int64_t bands);
  RenderDelayBufferImplX(const RenderDelayBufferImplX&) = delete;
  RenderDelayBufferImplX& operator=(const RenderDelayBufferImplX&) = delete;
  ~RenderDelayBufferImplX();

  // `block` holds one vector per band of 160 floats (band 0 holds 320 when
  // the frame carries two channels). Missing bands or samples count as
  // zeros. Returns kNormal, or kRealigned when an overrun forced a Reset().
  int Insert(const std::vector<std::vector<float>>& block, int32_t channels);
  // Returns kNormal, kUnderrun, or kRealigned after an excess-render reset.
  int PrepareCaptureProcessing();
  // Realigns the read positions: latency 1 block.
  void Reset();
  // Zeroes every ring's contents; positions stay.
  void Clear();
  const RenderView* GetView() const { return view_.get(); }

  // Render blocks inserted that the capture side has not consumed yet.
  int64_t Latency() const;
  int32_t subblock_size() const { return subblock_size_; }
  int64_t down_sampling_factor() const { return down_sampling_factor_; }
  int32_t ring_size() const { return spectra_.size; }
  int64_t underrun_run() const { return underrun_run_; }
  int64_t capture_calls() const { return capture_calls_; }
  const PositionRing& positions() const { return positions_; }

 private:
  // Moves the block ring's read forward and the spectral rings' reads back,
  // when the block ring has something unread.
  void AdvanceReads();
  // Slides `frame` by one block, appends `samples` and analyses it.
  void Analyse(const float* samples,
               int32_t count,
               std::vector<float>* frame,
               SplitSpectrum* spectrum);

  AecxConfig config_;
  WindowedFft fft_;
  int64_t down_sampling_factor_;
  int32_t subblock_size_;
  int64_t bands_;
  BlockRing blocks_;
  PowerRing powers_;
  FftRing spectra_;
  std::unique_ptr<FftRing> second_spectra_;
  std::unique_ptr<RenderView> view_;
  PositionRing positions_;
  std::vector<float> frame_;
  std::vector<float> second_frame_;
  int64_t capture_calls_ = 0;
  bool render_active_ = false;
  int64_t activity_count_ = 0;
  int64_t min_latency_ = 0;
  int64_t excess_count_ = 0;
  int64_t underrun_run_ = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_RENDER_DELAY_BUFFER_H_
