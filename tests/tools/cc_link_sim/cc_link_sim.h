// A simulated bottleneck link for the send-side congestion control: a
// sender with a small pacer of its own, a drop-tail FIFO at a capacity that
// changes in steps, optional random loss and a competing window-based flow,
// and a receiver that sends transport-wide feedback every 100 ms and a
// report block every second. Everything runs on a virtual clock, without
// sockets, from a seed, so a run is repeatable.
#ifndef TESTS_TOOLS_CC_LINK_SIM_CC_LINK_SIM_H_
#define TESTS_TOOLS_CC_LINK_SIM_CC_LINK_SIM_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {
namespace cc_link_sim {

// Which estimators the network controller runs.
enum class SimControllerKind {
  kDelayBased,            // enable_delaybwe
  kLinkQuality,           // + netest
  kActiveProber,          // + active prober, basic mode
  kActiveProberEnhanced,  // + active prober, enhanced mode
};

// Who builds the transport-wide feedback of the send-side runs.
enum class SimFeedbackBuilder {
  kSimReceiver,     // the simulator's own receiver
  kEstimatorProxy,  // the receiving side's RemoteEstimatorProxy
};

struct SimScenario {
  // (start ms, capacity bps), ascending.
  std::vector<std::pair<int64_t, int64_t>> capacity_steps = {{0, 2000000},
                                                             {30000, 500000},
                                                             {60000, 2000000}};
  int64_t duration_ms = 90000;
  int64_t one_way_delay_ms = 25;
  int64_t buffer_ms = 300;
  double random_loss = 0.0;
  bool competing_flow = false;
  uint32_t seed = 1;
  SimFeedbackBuilder feedback_builder = SimFeedbackBuilder::kSimReceiver;
};

struct SimStepResult {
  int64_t start_ms = 0;
  int64_t capacity_bps = 0;
  // Over the step's last 10 s.
  double tracking_error = 0;
  double min_target_ratio = 0;
  double max_target_ratio = 0;
  double queue_p95_ms = 0;
  int64_t target_at_end_bps = 0;
};

struct SimTraceSample {
  int64_t time_ms = 0;
  int64_t target_bps = 0;
  int64_t capacity_bps = 0;
};

struct SimResult {
  std::vector<SimStepResult> steps;
  // Time until the target first lies within +-25 % of the new capacity;
  // -1 when it never does.
  int64_t adapt_after_drop_ms = -1;
  int64_t adapt_after_rise_ms = -1;
  double queue_p50_ms = 0;
  double queue_p95_ms = 0;
  // Media packets lost (dropped or randomly lost) / media packets sent.
  double loss = 0;
  // Media octets delivered / octets the link could carry.
  double utilisation = 0;
  // The competing flow's share of the delivered octets.
  double competing_share = 0;
  int64_t min_target_bps = 0;
  // Largest target / capacity outside the adaptation time after a drop.
  double max_settled_ratio = 0;
  std::vector<SimTraceSample> trace;
  int64_t feedbacks = 0;
  // Feedback packets the sender could not parse (always 0 unless the RTCP
  // layer and the receiver disagree).
  int64_t unparsed_feedbacks = 0;
  int64_t media_packets = 0;
};

NetworkControllerConfig SimControllerConfig(SimControllerKind kind);
std::string SimControllerName(SimControllerKind kind);

// Runs one scenario to its end.
SimResult RunCcLinkSim(const SimScenario& scenario, SimControllerKind kind);

// The receive-side loop: the sender stamps the absolute send time and sends
// at the latest estimate the receive-side node reports (message 1004); the
// node runs the absolute-send-time estimator over the arrivals. The trace's
// target is that estimate.
SimResult RunReceiveSideLoop(const SimScenario& scenario);

}  // namespace cc_link_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_CC_LINK_SIM_CC_LINK_SIM_H_
