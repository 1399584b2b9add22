/*
 * NBRVideoSimulcastRateOdSub: chooses which simulcast layers of a send stream
 * are sent from the receivers' demand, the performance limit and the target
 * bitrate. Smaller layers come first; every demanded and allowed layer gets
 * its minimum while the budget lasts. A layer being switched on must fit a
 * larger need (start factor, target jitter) plus a pad that decays slowly
 * after it was stopped; a demanded layer that cannot be sent may be replaced
 * by the next smaller undemanded one. While a layer is demanded and the
 * target is not zero, at least the smallest layer is sent.
 * Called by its pre-allocator under the bitrate analysis's strategy mutex;
 * no lock of its own. Time comes from the inputs' "now".
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_RATE_OD_SUB_H_
#define VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_RATE_OD_SUB_H_

#include <stdint.h>

#include <vector>

#include "video/quality/nbr_layer_bitrate_config.h"

namespace nbr {

enum OdSubState : int32_t {
  kOdSubNull = 0,
  kOdSubAllocate = 1,
  kOdSubDelayStop = 2,
  kOdSubStop = 3,
};

const char* OdSubStateName(int32_t state);

class NBRVideoSimulcastRateOdSub {
 public:
  // A stopped layer starts with this pad on top of its need (bps).
  static constexpr int32_t kStopPadBps = 100000;

  NBRVideoSimulcastRateOdSub(const std::vector<LayerBitrateConfig>& layers,
                             const BitrateAllocationConfig& config);

  // Sends exactly the demanded layers that have a positive maximum.
  uint32_t SelectByDemand(const PreAllocationInput& input);
  // Sends what the target bitrate carries (see the file comment).
  uint32_t SelectByRate(const PreAllocationInput& input);

  // For tests and logs.
  const std::vector<int32_t>& order() const { return order_; }
  int32_t state(size_t layer) const { return state_.at(layer); }
  int32_t pad(size_t layer) const { return pad_.at(layer); }

 private:
  void Allocate(size_t i);
  void Stop(size_t i);
  uint32_t SentMask(const std::vector<int32_t>& states) const;
  int64_t AllocatePass(const PreAllocationInput& input,
                       std::vector<int32_t>* alloc);
  int64_t FillPass(const PreAllocationInput& input,
                   int64_t left,
                   std::vector<int32_t>* alloc);
  int32_t BitrateFor(int64_t left, size_t i, int64_t now_ms);
  int64_t TargetJitter(int64_t now_ms);
  void LogStatus(const PreAllocationInput& input,
                 const std::vector<int32_t>& alloc);

  const std::vector<LayerBitrateConfig> layers_;
  std::vector<int32_t> order_;
  std::vector<int32_t> base_order_;
  const BitrateAllocationConfig config_;
  const size_t n_;
  std::vector<int32_t> previous_state_;
  std::vector<int32_t> state_;
  std::vector<int64_t> hold_start_ms_;
  int64_t last_log_ms_ = 0;
  std::vector<int32_t> pad_;
  int32_t content_type_ = 0;
  NbrStampedSamples target_samples_;
  int32_t jitter_window_ms_;
  bool first_run_ = true;
  std::vector<int32_t> alloc_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_RATE_OD_SUB_H_
