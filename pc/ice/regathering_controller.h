// Asks the ICE channel's current allocator session to gather again:
// periodically on the networks whose ports failed and, when configured, at
// random intervals within a range on all networks. It only asks a session
// in the cleared state and never starts or stops one itself.
//
// Lives on the channel's network thread; its delayed calls are posted there
// through two invokers that are cancelled separately and on destruction.
#ifndef PC_ICE_REGATHERING_CONTROLLER_H_
#define PC_ICE_REGATHERING_CONTROLLER_H_

#include <optional>
#include <utility>

#include "base/rtc/async_invoker.h"
#include "base/rtc/random.h"
#include "base/rtc/thread.h"

namespace vexo {

class P2PTransportChannel;
class PortAllocatorSession;

struct RegatheringControllerConfig {
  RegatheringControllerConfig(
      const std::optional<std::pair<int, int>>& all_networks_interval_range,
      int failed_networks_interval)
      : regather_on_all_networks_interval_range(all_networks_interval_range),
        regather_on_failed_networks_interval(failed_networks_interval) {}
  std::optional<std::pair<int, int>> regather_on_all_networks_interval_range;
  int regather_on_failed_networks_interval;
};

class RegatheringController {
 public:
  RegatheringController(const RegatheringControllerConfig& config,
                        P2PTransportChannel* ice_transport,
                        rtc::Thread* thread);
  ~RegatheringController();
  RegatheringController(const RegatheringController&) = delete;
  RegatheringController& operator=(const RegatheringController&) = delete;

  void set_allocator_session(PortAllocatorSession* session) {
    allocator_session_ = session;
  }
  // Arms the failed-networks schedule and, with a range, the all-networks
  // one.
  void Start();
  void SetConfig(const RegatheringControllerConfig& config);

  P2PTransportChannel* ice_transport() const { return ice_transport_; }
  bool all_networks_scheduled() const { return has_recurring_all_; }
  bool failed_networks_scheduled() const { return has_recurring_failed_; }

 private:
  void ScheduleRecurringRegatheringOnFailedNetworks();
  void ScheduleRecurringRegatheringOnAllNetworks();
  void RegatherOnFailedNetworksIfDoneGathering(bool repeated);
  void RegatherOnAllNetworksIfDoneGathering(bool repeated);
  void CancelScheduledRecurringRegatheringOnAllNetworks();
  void CancelScheduledRecurringRegatheringOnFailedNetworks();

  RegatheringControllerConfig config_;
  P2PTransportChannel* ice_transport_;
  PortAllocatorSession* allocator_session_ = nullptr;
  bool has_recurring_all_ = false;
  bool has_recurring_failed_ = false;
  rtc::Thread* thread_;
  rtc::AsyncInvoker invoker_for_all_networks_;
  rtc::AsyncInvoker invoker_for_failed_networks_;
  rtc::Random rand_;
};

}  // namespace vexo

#endif  // PC_ICE_REGATHERING_CONTROLLER_H_
