/*
 * NBRPerfController: the media engine's CPU overuse controller. It keeps
 * one handler per unit kind (the video perf controller registers the video
 * one), copies its settings from the global context's perf controller
 * block when the engine applies a configuration, and takes the manual
 * adjustment that the application drives: start with an observer, then
 * nominate one unit at a time with a direction and a target CPU.
 *
 * Units: 1 to 6 are the video units (published camera, screen, screencast;
 * subscribed camera, screen, screencast) and have kind 1; every other id
 * has kind 0; 0 is no unit. For unit u the upgrade bit of a mask is bit
 * u - 1 and the degrade bit is bit 32 + u - 1.
 *
 * Threads: every operation runs on the media engine's worker thread; the
 * controller has no lock.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERF_CONTROLLER_H_
#define MEDIA_ENGINE_PERF_NBR_PERF_CONTROLLER_H_

#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vexo {
class PerfAdjustObserver;
}

namespace nbr {

class NbrClock;
class NBRGlobalContext;

// Does the work on the units of one kind and says whether a unit can move.
class PerfUnitHandler {
 public:
  virtual ~PerfUnitHandler() = default;
  // The kind under which the handler is registered.
  virtual int32_t kind() const = 0;
  virtual void degrade_unit_global(uint32_t unit) { (void)unit; }
  virtual void upgrade_unit_global(uint32_t unit) { (void)unit; }
  virtual void degrade_unit_local(uint32_t unit) { (void)unit; }
  virtual void upgrade_unit_local(uint32_t unit) { (void)unit; }
  // 0 no request, 1 wants a degrade, 2 wants an upgrade.
  virtual int32_t local_state(uint32_t unit) {
    (void)unit;
    return 0;
  }
  virtual bool can_degrade(uint32_t unit) {
    (void)unit;
    return false;
  }
  virtual bool can_upgrade(uint32_t unit) {
    (void)unit;
    return false;
  }
};

// Told, on the worker thread inside the controller's call, when a
// nominated unit can go no further in `direction` (1 degrade, 0 upgrade).
class PerfAdjustResultObserver {
 public:
  virtual ~PerfAdjustResultObserver() = default;
  virtual void OnManualPerfAdjustResult(uint32_t unit, uint32_t direction) = 0;
};

class NBRPerfController {
 public:
  // Results of set_manual_perf_next_adjust_unit.
  enum ManualResult : int32_t {
    kManualAccepted = 0,
    kManualNotEnabled = 1,
    kManualNotStarted = 2,
    kManualPreviousAdjustable = 3,
    kManualLimitReached = 4,
  };

  // `clock` is not owned; null uses the steady clock.
  NBRPerfController(NBRGlobalContext* context, NbrClock* clock);
  virtual ~NBRPerfController();

  NBRPerfController(const NBRPerfController&) = delete;
  NBRPerfController& operator=(const NBRPerfController&) = delete;

  static int32_t UnitKind(uint32_t unit);

  // Stores `handler` (not owned) under its kind, replacing an earlier one.
  void register_unit_handler(PerfUnitHandler* handler);
  PerfUnitHandler* handler_of_kind(int32_t kind) const;

  // Re-reads the settings from the global context while the controller is
  // still configurable (before its first step or nomination).
  void update_configure();

  // Null gives false and changes nothing. The observer (not owned) is told
  // when a nominated unit can go no further.
  bool start_manual_perf_adjust(vexo::PerfAdjustObserver* observer);
  // The same with an observer of this layer, which receives the results.
  bool start_manual_perf_adjust(PerfAdjustResultObserver* observer);
  int32_t set_manual_perf_next_adjust_unit(uint32_t unit,
                                           uint32_t direction,
                                           double target_cpu);

  // One step per performance sample, right after the collector stored the
  // system CPU usage: counts overuse and underuse, steps one unit globally
  // or locally, and publishes the masks into the global context. A reading
  // below 0 (a failed probe) or NaN counts toward neither overuse nor
  // underuse.
  void update_performance();

  // Single steps on one unit (0 does nothing): log, update the masks, then
  // call the unit's handler when one is registered.
  void degrade_unit_global(uint32_t unit);
  void upgrade_unit_global(uint32_t unit);
  void degrade_unit_local(uint32_t unit);
  void upgrade_unit_local(uint32_t unit);
  // One walk each; true when a step was taken.
  bool apply_global_overuse();
  bool apply_global_underuse();
  bool apply_local_overuse();
  bool apply_local_underuse();
  // Steps 4-5 and 8 of the sample as separate operations: whether the count
  // reached its limit.
  bool check_overuse(double cpu);
  bool check_underuse(double cpu);
  void publish_state();

  // Whether `unit` can move; a unit that cannot is marked in the limit
  // mask and its bits of the global and local masks are cleared.
  bool can_degrade_unit(uint32_t unit);
  bool can_upgrade_unit(uint32_t unit);

  bool manual_enabled() const { return manual_enabled_; }
  bool auto_enabled() const { return auto_enabled_; }
  bool manual_started() const { return manual_started_; }
  bool configurable() const { return configurable_; }
  uint32_t high_consecutive_count() const { return high_consecutive_count_; }
  uint32_t low_consecutive_count() const { return low_consecutive_count_; }
  uint32_t skip_first_several_times() const {
    return skip_first_several_times_;
  }
  double target_high_threshold_cpu() const {
    return target_high_threshold_cpu_;
  }
  double target_low_threshold_cpu() const { return target_low_threshold_cpu_; }
  const std::list<int32_t>& perf_priority() const { return perf_priority_; }
  uint32_t sample_count() const { return sample_count_; }
  uint32_t manual_upgrade_unit() const { return manual_upgrade_unit_; }
  uint32_t manual_degrade_unit() const { return manual_degrade_unit_; }
  uint64_t limit_mask() const { return limit_mask_; }
  uint64_t global_mask() const { return global_mask_; }
  uint64_t local_mask() const { return local_mask_; }
  vexo::PerfAdjustObserver* adjust_observer() const { return adjust_observer_; }
  uint32_t high_count() const { return high_count_; }
  uint32_t low_count() const { return low_count_; }
  bool overuse_latched() const { return overuse_latched_; }
  const std::set<uint32_t>& upgrade_limited_units() const {
    return upgrade_limited_units_;
  }
  const std::set<uint32_t>& degrade_limited_units() const {
    return degrade_limited_units_;
  }

 private:
  static uint64_t UpgradeBit(uint32_t unit);
  static uint64_t DegradeBit(uint32_t unit);
  int32_t unit_local_state(uint32_t unit);
  void reset_counters();
  uint32_t now_seconds();
  void notify_adjust_result(uint32_t unit, uint32_t direction);

  NBRGlobalContext* const context_;
  NbrClock* const clock_;
  std::unique_ptr<NbrClock> own_clock_;
  uint32_t high_count_ = 0;
  uint32_t low_count_ = 0;
  uint32_t local_high_count_ = 0;
  uint32_t local_low_count_ = 0;
  uint32_t last_upgrade_time_s_ = 0;
  bool overuse_latched_ = false;
  bool bad_reading_logged_ = false;
  bool configurable_ = true;
  double target_high_threshold_cpu_ = 1.0;
  double target_low_threshold_cpu_ = 0.0;
  uint32_t skip_first_several_times_ = 3;
  uint32_t high_consecutive_count_ = 2;
  uint32_t low_consecutive_count_ = 5;
  uint32_t sample_count_ = 0;
  bool manual_enabled_ = true;
  bool auto_enabled_ = false;
  bool manual_started_ = false;
  std::list<int32_t> perf_priority_;
  std::set<uint32_t> upgrade_limited_units_;
  std::set<uint32_t> degrade_limited_units_;
  uint32_t manual_upgrade_unit_ = 0;
  uint32_t manual_degrade_unit_ = 0;
  uint64_t limit_mask_ = 0;
  uint64_t global_mask_ = 0x42;
  uint64_t local_mask_ = 0;
  std::map<int32_t, PerfUnitHandler*> unit_handlers_;
  vexo::PerfAdjustObserver* adjust_observer_ = nullptr;
  PerfAdjustResultObserver* result_observer_ = nullptr;
  // The settings arrive on the signaling thread while the periodic step
  // runs on the worker; every operation that reads or writes the state
  // holds this lock. Recursive: nominations ask the unit handlers, which may
  // call back in.
  mutable std::recursive_mutex mutex_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERF_CONTROLLER_H_
