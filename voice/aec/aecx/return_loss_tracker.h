/*
 * ReturnLossTracker: follows the echo return loss (capture power over
 * render power) per bin of the 257-bin spectrum and over the whole band, by
 * minimum statistics with a hold: a lower per-bin value is taken at once
 * (smoothed by 0.1) and held for 1000 blocks, after which the bin doubles
 * every block up to 1000. Learns only after `startup` blocks and only in
 * strongly converged blocks with enough render power. Owned by the
 * canceller state; one thread.
 */
#ifndef VOICE_AEC_AECX_RETURN_LOSS_TRACKER_H_
#define VOICE_AEC_AECX_RETURN_LOSS_TRACKER_H_

#include <stdint.h>

namespace nbr {

class ReturnLossTracker {
 public:
  static constexpr int kBins = 257;
  static constexpr int32_t kHoldBlocks = 1000;

  explicit ReturnLossTracker(int64_t startup);

  // Restarts the start-up period; the estimates are kept.
  void Reset() { blocks_ = 0; }
  // `x2` render power, `y2` capture power (257 floats each).
  void Update(bool converged, const float* x2, const float* y2);

  const float* erl() const { return erl_; }
  float erl_full() const { return erl_full_; }
  int64_t blocks() const { return blocks_; }

 private:
  int64_t startup_;
  float erl_[kBins];
  int32_t hold_[kBins - 2];
  float erl_full_ = 0.001f;
  int64_t blocks_ = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_RETURN_LOSS_TRACKER_H_
