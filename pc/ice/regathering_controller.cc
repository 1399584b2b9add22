#include "pc/ice/regathering_controller.h"

#include "base/rtc/time_utils.h"
#include "pc/ice/port_allocator.h"

namespace vexo {

RegatheringController::RegatheringController(
    const RegatheringControllerConfig& config,
    P2PTransportChannel* ice_transport,
    rtc::Thread* thread)
    : config_(config),
      ice_transport_(ice_transport),
      thread_(thread),
      rand_(static_cast<uint64_t>(rtc::SystemTimeNanos())) {}

RegatheringController::~RegatheringController() = default;

void RegatheringController::Start() {
  ScheduleRecurringRegatheringOnFailedNetworks();
  if (config_.regather_on_all_networks_interval_range)
    ScheduleRecurringRegatheringOnAllNetworks();
}

void RegatheringController::SetConfig(
    const RegatheringControllerConfig& config) {
  const auto& old_range = config_.regather_on_all_networks_interval_range;
  const auto& new_range = config.regather_on_all_networks_interval_range;
  const bool range_differs = old_range != new_range;
  const bool cancel_all = has_recurring_all_ && range_differs;
  const bool reschedule_all = new_range.has_value() && range_differs;
  const bool redo_failed =
      has_recurring_failed_ && config_.regather_on_failed_networks_interval !=
                                   config.regather_on_failed_networks_interval;
  config_ = config;
  if (cancel_all)
    CancelScheduledRecurringRegatheringOnAllNetworks();
  if (reschedule_all)
    ScheduleRecurringRegatheringOnAllNetworks();
  if (redo_failed) {
    CancelScheduledRecurringRegatheringOnFailedNetworks();
    ScheduleRecurringRegatheringOnFailedNetworks();
  }
}

void RegatheringController::ScheduleRecurringRegatheringOnAllNetworks() {
  const auto& range = *config_.regather_on_all_networks_interval_range;
  const int delay = rand_.Rand(range.first, range.second);
  CancelScheduledRecurringRegatheringOnAllNetworks();
  has_recurring_all_ = true;
  invoker_for_all_networks_.AsyncInvokeDelayed<void>(
      RTC_FROM_HERE, thread_,
      [this] { RegatherOnAllNetworksIfDoneGathering(true); },
      static_cast<uint32_t>(delay));
}

void RegatheringController::ScheduleRecurringRegatheringOnFailedNetworks() {
  CancelScheduledRecurringRegatheringOnFailedNetworks();
  has_recurring_failed_ = true;
  invoker_for_failed_networks_.AsyncInvokeDelayed<void>(
      RTC_FROM_HERE, thread_,
      [this] { RegatherOnFailedNetworksIfDoneGathering(true); },
      static_cast<uint32_t>(config_.regather_on_failed_networks_interval));
}

void RegatheringController::RegatherOnAllNetworksIfDoneGathering(
    bool repeated) {
  if (allocator_session_ && allocator_session_->IsCleared())
    allocator_session_->RegatherOnAllNetworks();
  if (repeated && config_.regather_on_all_networks_interval_range)
    ScheduleRecurringRegatheringOnAllNetworks();
}

void RegatheringController::RegatherOnFailedNetworksIfDoneGathering(
    bool repeated) {
  if (allocator_session_ && allocator_session_->IsCleared())
    allocator_session_->RegatherOnFailedNetworks();
  if (repeated)
    ScheduleRecurringRegatheringOnFailedNetworks();
}

void RegatheringController::CancelScheduledRecurringRegatheringOnAllNetworks() {
  invoker_for_all_networks_.Clear();
  has_recurring_all_ = false;
}

void RegatheringController::
    CancelScheduledRecurringRegatheringOnFailedNetworks() {
  invoker_for_failed_networks_.Clear();
  has_recurring_failed_ = false;
}

}  // namespace vexo
