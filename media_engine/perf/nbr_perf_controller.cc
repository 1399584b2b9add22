#include "media_engine/perf/nbr_perf_controller.h"

#include "base/engine/not_available.h"
#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_global_context.h"

namespace nbr {

NBRPerfController::NBRPerfController(NBRGlobalContext* context, NbrClock* clock)
    : context_(context),
      clock_(clock),
      own_clock_(clock ? nullptr : std::make_unique<NbrSteadyClock>()) {}

NBRPerfController::~NBRPerfController() = default;

int32_t NBRPerfController::UnitKind(uint32_t unit) {
  return unit - 1u < 6u ? 1 : 0;
}

uint64_t NBRPerfController::UpgradeBit(uint32_t unit) {
  return uint64_t{1} << ((unit - 1) & 31);
}

uint64_t NBRPerfController::DegradeBit(uint32_t unit) {
  return uint64_t{1} << (32 + ((unit - 1) & 31));
}

void NBRPerfController::register_unit_handler(PerfUnitHandler* handler) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handler)
    unit_handlers_[handler->kind()] = handler;
}

PerfUnitHandler* NBRPerfController::handler_of_kind(int32_t kind) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = unit_handlers_.find(kind);
  return it == unit_handlers_.end() ? nullptr : it->second;
}

void NBRPerfController::update_configure() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!configurable_ || !context_)
    return;
  const NBRPerfControlSettings& settings = context_->perf_control();
  manual_enabled_ = settings.manual_enabled;
  auto_enabled_ = settings.auto_enabled;
  perf_priority_ = settings.adjust_order;
  high_consecutive_count_ = static_cast<uint32_t>(settings.high_count);
  low_consecutive_count_ = static_cast<uint32_t>(settings.low_count);
  skip_first_several_times_ = static_cast<uint32_t>(settings.skip_first);
  if (!manual_enabled_ && auto_enabled_) {
    target_high_threshold_cpu_ = settings.target_high_threshold;
    target_low_threshold_cpu_ = settings.target_low_threshold;
  } else {
    // Manual mode keeps the thresholds open until a nomination sets them.
    target_high_threshold_cpu_ = 1.0;
    target_low_threshold_cpu_ = 0.0;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller update_configure: "
      << " manual_enabled_: " << manual_enabled_
      << " auto_enabled_: " << auto_enabled_
      << " high_consecutive_count_: " << high_consecutive_count_
      << " low_consecutive_count_: " << low_consecutive_count_
      << " skip_first_several_times_: " << skip_first_several_times_
      << " target_high_threshold_cpu_: " << target_high_threshold_cpu_
      << " target_low_threshold_cpu_: " << target_low_threshold_cpu_;
}

bool NBRPerfController::start_manual_perf_adjust(
    vexo::PerfAdjustObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!observer)
    return false;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller start_manual_perf_adjust success";
  adjust_observer_ = observer;
  manual_started_ = true;
  return true;
}

bool NBRPerfController::can_degrade_unit(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return false;
  PerfUnitHandler* handler = handler_of_kind(UnitKind(unit));
  if (handler && handler->can_degrade(unit))
    return true;
  limit_mask_ |= DegradeBit(unit);
  global_mask_ &= ~DegradeBit(unit);
  local_mask_ &= ~DegradeBit(unit);
  return false;
}

bool NBRPerfController::can_upgrade_unit(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return false;
  PerfUnitHandler* handler = handler_of_kind(UnitKind(unit));
  if (handler && handler->can_upgrade(unit))
    return true;
  limit_mask_ |= UpgradeBit(unit);
  global_mask_ &= ~UpgradeBit(unit);
  local_mask_ &= ~UpgradeBit(unit);
  return false;
}

int32_t NBRPerfController::set_manual_perf_next_adjust_unit(uint32_t unit,
                                                            uint32_t direction,
                                                            double target_cpu) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!manual_enabled_)
    return kManualNotEnabled;
  if (!manual_started_)
    return kManualNotStarted;
  configurable_ = false;
  // A unit stays nominated until it was reported at its limit.
  if (manual_upgrade_unit_ != 0 && manual_upgrade_unit_ != unit &&
      !upgrade_limited_units_.count(manual_upgrade_unit_)) {
    return kManualPreviousAdjustable;
  }
  if (manual_degrade_unit_ != 0 && manual_degrade_unit_ != unit &&
      !degrade_limited_units_.count(manual_degrade_unit_)) {
    return kManualPreviousAdjustable;
  }
  if (direction == 0) {
    target_high_threshold_cpu_ = 1.0;
    target_low_threshold_cpu_ = target_cpu;
    if (upgrade_limited_units_.count(unit))
      return kManualLimitReached;
    if (!can_upgrade_unit(unit)) {
      upgrade_limited_units_.insert(unit);
      return kManualLimitReached;
    }
    degrade_limited_units_.erase(unit);
    manual_upgrade_unit_ = unit;
    manual_degrade_unit_ = 0;
  } else if (direction == 1) {
    target_low_threshold_cpu_ = 0.0;
    target_high_threshold_cpu_ = target_cpu;
    if (degrade_limited_units_.count(unit))
      return kManualLimitReached;
    if (!can_degrade_unit(unit)) {
      degrade_limited_units_.insert(unit);
      return kManualLimitReached;
    }
    upgrade_limited_units_.erase(unit);
    manual_degrade_unit_ = unit;
    manual_upgrade_unit_ = 0;
  }
  high_count_ = 0;
  low_count_ = 0;
  return kManualAccepted;
}

void NBRPerfController::update_performance() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Manual mode wins when both modes are enabled.
  const bool active = manual_enabled_ ? manual_started_ : auto_enabled_;
  if (!active)
    return;
  ++sample_count_;
  if (sample_count_ <= skip_first_several_times_)
    return;
  // The overuse and underuse steps on the units are not part of this build.
  vexo::NotAvailableVoid("perf controller", "update_performance");
}

}  // namespace nbr
