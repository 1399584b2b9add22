/*
 * NBRVideoSimulcastPerfAnalysis: the decision core of the simulcast quality
 * analysis. Given one state per simulcast layer and the encoder's load
 * verdict it answers, per layer, whether to lower or raise the frame rate,
 * and which layers stay active:
 * - overloaded: lower the top active layer's frame rate; once it is at its
 *   minimum, close that layer (never the last active one);
 * - spare capacity: raise the frame rate up to its cap; once there, reopen
 *   the next larger layer when it fits the pixel budget, the reactivation
 *   interval has passed since the last close and, for layers closed for the
 *   encoder's own timing, the estimated encode time of the reopened layer
 *   fits its frame interval.
 *
 * The estimate comes from a snapshot of the encode times taken at the
 * close. One object lives from one Init of the simulcast quality analysis to
 * the next and runs on the pre-analysis node's thread only.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_PERF_ANALYSIS_H_
#define VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_PERF_ANALYSIS_H_

#include <stdint.h>

#include <deque>
#include <vector>

#include "base/rtc/clock.h"

namespace nbr {

// Where a layer's load verdict came from.
enum : int32_t {
  kSimulcastVerdictFromDetector = 0,
  kSimulcastVerdictFromPerfManager = 3,
};

// Actions per layer.
enum : int64_t {
  kSimulcastActionNone = 0,
  kSimulcastActionLowerFramerate = 1,
  kSimulcastActionRaiseFramerate = 2,
};

// One simulcast layer as the simulcast quality analysis sees it on a frame.
struct SimulcastLayerState {
  int32_t layer_index = 0;
  // width x height of the layer's configuration.
  uint32_t pixels = 0;
  // The current frame rate of the layer's encoder channel.
  int32_t target_framerate = 0;
  int32_t framerate_cap = 0;
  // Average encode time over the last 2 s, ms.
  int32_t encode_time_ms = 0;
  // 0 none, 1 overused, 2 underused.
  int64_t verdict = 0;
  int32_t verdict_source = kSimulcastVerdictFromDetector;
  bool active = false;
  int32_t min_framerate = 0;
};

struct SimulcastCloseRecord {
  int32_t closed_layer = 0;
  // Encode times (ms) by layer index at the close.
  std::vector<float> encode_times;
};

struct SimulcastPerfInput {
  // Compared unsigned: -1 means no limit.
  int32_t max_encode_pixels = -1;
  // Seconds.
  int32_t min_reactivation_interval_s = 0;
  // Sorted in place by Analyze, largest first.
  std::vector<SimulcastLayerState> layers;
};

struct SimulcastPerfResult {
  // By layer index, one per layer state.
  std::vector<int64_t> actions;
  // Layer indices, from the top active layer down, then a reopened one.
  std::vector<int32_t> active_layers;
  // A layer was closed or reopened.
  bool changed = false;
};

// Largest pixel count first, equal ones in their order; without heap
// allocations (a layer list is short).
void SortLayerStatesByPixels(std::vector<SimulcastLayerState>* layers);

class NBRVideoSimulcastPerfAnalysis {
 public:
  // `clock` defaults to the real-time clock; the reactivation timer starts
  // now.
  explicit NBRVideoSimulcastPerfAnalysis(rtc::Clock* clock = nullptr);
  ~NBRVideoSimulcastPerfAnalysis();

  SimulcastPerfResult Analyze(SimulcastPerfInput& input);

  const std::deque<SimulcastCloseRecord>& history() const { return history_; }
  int64_t last_inactivation_ms() const { return last_inactivation_ms_; }

 private:
  void OverusedAnalysis(const SimulcastPerfInput& input,
                        SimulcastPerfResult* out);
  void UnderusedAnalysis(const SimulcastPerfInput& input,
                         SimulcastPerfResult* out);
  // The estimated encode time (ms) of the larger layer `q` when it takes
  // the place of `p`, from the newest close record.
  static double EstimateEncodeTime(const SimulcastCloseRecord& record,
                                   const SimulcastLayerState& p,
                                   const SimulcastLayerState& q,
                                   float* history_q,
                                   float* history_p);
  int64_t NowMs() const { return clock_->TimeInMilliseconds(); }

  rtc::Clock* const clock_;
  std::deque<SimulcastCloseRecord> history_;
  int64_t last_inactivation_ms_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_PERF_ANALYSIS_H_
