#include "media_engine/perf/nbr_perf_controller.h"

#include <algorithm>
#include <cmath>

#include "base/engine/not_available.h"
#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"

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
  result_observer_ = nullptr;
  manual_started_ = true;
  return true;
}

bool NBRPerfController::start_manual_perf_adjust(
    PerfAdjustResultObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!observer)
    return false;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller start_manual_perf_adjust success";
  result_observer_ = observer;
  adjust_observer_ = nullptr;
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

int32_t NBRPerfController::unit_local_state(uint32_t unit) {
  PerfUnitHandler* handler = handler_of_kind(UnitKind(unit));
  return handler ? handler->local_state(unit) : 0;
}

void NBRPerfController::reset_counters() {
  high_count_ = 0;
  low_count_ = 0;
  local_high_count_ = 0;
  local_low_count_ = 0;
}

uint32_t NBRPerfController::now_seconds() {
  NbrClock* clock = clock_ ? clock_ : own_clock_.get();
  return static_cast<uint32_t>(static_cast<double>(clock->NowNs()) / 1e9);
}

void NBRPerfController::notify_adjust_result(uint32_t unit,
                                             uint32_t direction) {
  if (!result_observer_ && !adjust_observer_)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller notify_perf_adjust_result unit:" << unit
      << " direction:" << direction;
  if (result_observer_) {
    result_observer_->OnManualPerfAdjustResult(unit, direction);
  } else {
    // The application's observer type belongs to the peer connection layer,
    // which has not given this layer an adapter for it.
    vexo::NotAvailableVoid("perf controller", "PerfAdjustObserver result");
  }
}

void NBRPerfController::degrade_unit_global(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller degrade_unit_global unit:" << unit;
  global_mask_ = (global_mask_ | DegradeBit(unit)) & ~UpgradeBit(unit);
  limit_mask_ &= ~UpgradeBit(unit);
  if (PerfUnitHandler* handler = handler_of_kind(UnitKind(unit)))
    handler->degrade_unit_global(unit);
}

void NBRPerfController::upgrade_unit_global(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller upgrade_unit_global unit:" << unit;
  global_mask_ = (global_mask_ | UpgradeBit(unit)) & ~DegradeBit(unit);
  limit_mask_ &= ~DegradeBit(unit);
  if (PerfUnitHandler* handler = handler_of_kind(UnitKind(unit)))
    handler->upgrade_unit_global(unit);
}

void NBRPerfController::degrade_unit_local(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller degrade_unit_local unit:" << unit;
  local_mask_ = (local_mask_ | DegradeBit(unit)) & ~UpgradeBit(unit);
  limit_mask_ &= ~UpgradeBit(unit);
  if (PerfUnitHandler* handler = handler_of_kind(UnitKind(unit)))
    handler->degrade_unit_local(unit);
}

void NBRPerfController::upgrade_unit_local(uint32_t unit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unit == 0)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller upgrade_unit_local unit:" << unit;
  local_mask_ = (local_mask_ | UpgradeBit(unit)) & ~DegradeBit(unit);
  limit_mask_ &= ~DegradeBit(unit);
  if (PerfUnitHandler* handler = handler_of_kind(UnitKind(unit)))
    handler->upgrade_unit_local(unit);
}

bool NBRPerfController::apply_global_overuse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller apply_global_overuse";
  configurable_ = false;
  auto degrade = [this](uint32_t unit) {
    reset_counters();
    degrade_unit_global(unit);
    return true;
  };
  if (manual_enabled_) {
    for (uint32_t unit : std::set<uint32_t>(degrade_limited_units_)) {
      if (can_degrade_unit(unit))
        return degrade(unit);
    }
    const uint32_t unit = manual_degrade_unit_;
    if (can_degrade_unit(unit)) {
      upgrade_limited_units_.erase(unit);
      return degrade(unit);
    }
    if (unit == 0 || degrade_limited_units_.count(unit))
      return false;
    notify_adjust_result(unit, 1);
    degrade_limited_units_.insert(unit);
    return false;
  }
  if (auto_enabled_) {
    for (int32_t unit : perf_priority_) {
      if (can_degrade_unit(static_cast<uint32_t>(unit)))
        return degrade(static_cast<uint32_t>(unit));
    }
  }
  return false;
}

bool NBRPerfController::apply_global_underuse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller apply_global_underuse ";
  configurable_ = false;
  auto upgrade = [this](uint32_t unit) {
    reset_counters();
    last_upgrade_time_s_ = now_seconds();
    upgrade_unit_global(unit);
    return true;
  };
  if (manual_enabled_) {
    // Units the application drove to their lowest level stay there; the
    // others are restored before the nominated one.
    for (auto it = perf_priority_.rbegin(); it != perf_priority_.rend(); ++it) {
      const uint32_t unit = static_cast<uint32_t>(*it);
      if (can_upgrade_unit(unit) && unit != manual_upgrade_unit_ &&
          !degrade_limited_units_.count(unit)) {
        return upgrade(unit);
      }
    }
    const uint32_t unit = manual_upgrade_unit_;
    if (can_upgrade_unit(unit)) {
      degrade_limited_units_.erase(unit);
      return upgrade(unit);
    }
    if (unit == 0 || upgrade_limited_units_.count(unit))
      return false;
    notify_adjust_result(unit, 0);
    upgrade_limited_units_.insert(unit);
    return false;
  }
  if (auto_enabled_) {
    for (auto it = perf_priority_.rbegin(); it != perf_priority_.rend(); ++it) {
      if (can_upgrade_unit(static_cast<uint32_t>(*it)))
        return upgrade(static_cast<uint32_t>(*it));
    }
  }
  return false;
}

bool NBRPerfController::apply_local_overuse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (local_high_count_ < high_consecutive_count_)
    return false;
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "Engine Perf Controller apply_local_overuse";
  for (int32_t id : perf_priority_) {
    const uint32_t unit = static_cast<uint32_t>(id);
    if (unit_local_state(unit) == 1 && can_degrade_unit(unit)) {
      reset_counters();
      degrade_unit_local(unit);
      return true;
    }
  }
  return false;
}

bool NBRPerfController::apply_local_underuse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (local_low_count_ < low_consecutive_count_)
    return false;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Engine Perf Controller apply_local_underuse";
  for (auto it = perf_priority_.rbegin(); it != perf_priority_.rend(); ++it) {
    const uint32_t unit = static_cast<uint32_t>(*it);
    if (unit_local_state(unit) == 2 && !degrade_limited_units_.count(unit)) {
      reset_counters();
      upgrade_unit_local(unit);
      return true;
    }
  }
  return false;
}

namespace {

// A failed probe gives -1; neither it nor NaN says anything about the load.
bool IsCpuReading(double cpu) {
  return !std::isnan(cpu) && cpu >= 0.0;
}

}  // namespace

bool NBRPerfController::check_overuse(double cpu) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (IsCpuReading(cpu) && cpu >= target_high_threshold_cpu_) {
    ++high_count_;
    low_count_ = 0;
  } else {
    overuse_latched_ = false;
    high_count_ = 0;
  }
  if (high_count_ >= high_consecutive_count_) {
    overuse_latched_ = true;
    return true;
  }
  return false;
}

bool NBRPerfController::check_underuse(double cpu) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  low_count_ = IsCpuReading(cpu) && target_low_threshold_cpu_ >= cpu
                   ? low_count_ + 1
                   : 0;
  return low_count_ >= low_consecutive_count_;
}

void NBRPerfController::publish_state() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!context_)
    return;
  context_->unit_limit_state.store(limit_mask_);
  context_->unit_global_state.store(global_mask_);
  context_->unit_local_state.store(local_mask_);
  context_->engine_perf_active.store(1);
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
  ++local_high_count_;
  ++local_low_count_;
  const double cpu = context_ ? context_->system_cpu_usage.load() : -1.0;
  if (!IsCpuReading(cpu)) {
    if (!bad_reading_logged_) {
      RTC_LOG_M(LM_ENGINE, LS_WARNING)
          << "Engine Perf Controller cpu usage unknown (" << cpu
          << "), counted toward neither overuse nor underuse";
      bad_reading_logged_ = true;
    }
  } else {
    bad_reading_logged_ = false;
  }
  if (check_overuse(cpu)) {
    apply_global_overuse();
    publish_state();
    return;
  }
  if (overuse_latched_) {
    publish_state();
    return;
  }
  if (local_high_count_ >= high_consecutive_count_ && apply_local_overuse()) {
    publish_state();
    return;
  }
  const int32_t interval =
      context_ ? context_->perf_control().upgrade_min_interval_s : 0;
  if (now_seconds() >= static_cast<uint32_t>(interval) + last_upgrade_time_s_) {
    if (check_underuse(cpu))
      apply_global_underuse();
  }
  apply_local_underuse();
  publish_state();
}

}  // namespace nbr
