#include "media_engine/perf/nbr_perf_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/perf/nbr_perf_monitor.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_perf_controller_test {

// A video handler whose units move only when the test allows it.
class ScriptedHandler : public PerfUnitHandler {
 public:
  int32_t kind() const override { return 1; }
  bool can_degrade(uint32_t unit) override { return degradable.count(unit); }
  bool can_upgrade(uint32_t unit) override { return upgradable.count(unit); }
  std::set<uint32_t> degradable;
  std::set<uint32_t> upgradable;
};

class Observer : public vexo::PerfAdjustObserver {
 public:
  void OnPerfAdjustResult(int32_t, int32_t) override {}
};

class PerfControllerTest : public ::testing::Test {
 protected:
  PerfControllerTest() : context_(0), controller_(&context_, nullptr) {
    controller_.register_unit_handler(&handler_);
  }
  NBRGlobalContext context_;
  NBRPerfController controller_;
  ScriptedHandler handler_;
  Observer observer_;
};

TEST_F(PerfControllerTest, UnitKinds) {
  const struct {
    uint32_t unit;
    int32_t kind;
  } cases[] = {{0, 0}, {1, 1}, {6, 1}, {7, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.kind, NBRPerfController::UnitKind(c.unit)) << c.unit;
}

TEST_F(PerfControllerTest, ManualAdjustNeedsEnabledAndStarted) {
  EXPECT_EQ(2, controller_.set_manual_perf_next_adjust_unit(4, 1, 0.5));
  EXPECT_FALSE(controller_.start_manual_perf_adjust(
      static_cast<vexo::PerfAdjustObserver*>(nullptr)));
  EXPECT_FALSE(controller_.manual_started());
  EXPECT_TRUE(controller_.start_manual_perf_adjust(&observer_));
  EXPECT_EQ(&observer_, controller_.adjust_observer());

  NBRPerfController disabled(&context_, nullptr);
  context_.perf_control().manual_enabled = false;
  disabled.update_configure();
  EXPECT_TRUE(disabled.start_manual_perf_adjust(&observer_));
  EXPECT_EQ(1, disabled.set_manual_perf_next_adjust_unit(4, 1, 0.5));
}

// Nominations: accepted, refused while another unit is still adjustable,
// and refused once a unit reached its limit in that direction.
TEST_F(PerfControllerTest, NominationResults) {
  ASSERT_TRUE(controller_.start_manual_perf_adjust(&observer_));
  handler_.degradable = {4};
  handler_.upgradable = {1};
  EXPECT_EQ(0, controller_.set_manual_perf_next_adjust_unit(4, 1, 0.6));
  EXPECT_EQ(4u, controller_.manual_degrade_unit());
  EXPECT_DOUBLE_EQ(0.6, controller_.target_high_threshold_cpu());
  EXPECT_DOUBLE_EQ(0.0, controller_.target_low_threshold_cpu());
  // Unit 4 is still adjustable: another unit is refused.
  EXPECT_EQ(3, controller_.set_manual_perf_next_adjust_unit(1, 0, 0.3));
  // Unit 4 can go no further: reported once at its limit, then refused.
  handler_.degradable.clear();
  EXPECT_EQ(4, controller_.set_manual_perf_next_adjust_unit(4, 1, 0.6));
  EXPECT_NE(0u, controller_.limit_mask() & (uint64_t{1} << 35));
  EXPECT_EQ(0u, controller_.global_mask() & (uint64_t{1} << 35));
  EXPECT_EQ(4, controller_.set_manual_perf_next_adjust_unit(4, 1, 0.6));
  // Now another unit may be nominated, in the other direction.
  EXPECT_EQ(0, controller_.set_manual_perf_next_adjust_unit(1, 0, 0.3));
  EXPECT_EQ(1u, controller_.manual_upgrade_unit());
  EXPECT_EQ(0u, controller_.manual_degrade_unit());
  EXPECT_DOUBLE_EQ(1.0, controller_.target_high_threshold_cpu());
  EXPECT_DOUBLE_EQ(0.3, controller_.target_low_threshold_cpu());
  // Unit 0 is no unit: it can never move.
  EXPECT_FALSE(controller_.can_degrade_unit(0));
  EXPECT_FALSE(controller_.can_upgrade_unit(0));
}

// Settings are copied only while the controller is configurable; a
// nomination ends that phase.
TEST_F(PerfControllerTest, UpdateConfigureOnlyWhileConfigurable) {
  NBRPerfControlSettings& settings = context_.perf_control();
  settings.manual_enabled = false;
  settings.auto_enabled = true;
  settings.high_count = 4;
  settings.low_count = 9;
  settings.skip_first = 1;
  settings.target_high_threshold = 0.8;
  settings.target_low_threshold = 0.3;
  settings.adjust_order = {5, 2};
  controller_.update_configure();
  EXPECT_FALSE(controller_.manual_enabled());
  EXPECT_TRUE(controller_.auto_enabled());
  EXPECT_EQ(4u, controller_.high_consecutive_count());
  EXPECT_EQ(9u, controller_.low_consecutive_count());
  EXPECT_EQ(1u, controller_.skip_first_several_times());
  EXPECT_DOUBLE_EQ(0.8, controller_.target_high_threshold_cpu());
  EXPECT_DOUBLE_EQ(0.3, controller_.target_low_threshold_cpu());
  EXPECT_EQ((std::list<int32_t>{5, 2}), controller_.perf_priority());

  // Manual mode keeps the thresholds open.
  settings.manual_enabled = true;
  controller_.update_configure();
  EXPECT_DOUBLE_EQ(1.0, controller_.target_high_threshold_cpu());
  EXPECT_DOUBLE_EQ(0.0, controller_.target_low_threshold_cpu());

  ASSERT_TRUE(controller_.start_manual_perf_adjust(&observer_));
  controller_.set_manual_perf_next_adjust_unit(4, 1, 0.5);
  EXPECT_FALSE(controller_.configurable());
  settings.high_count = 40;
  controller_.update_configure();
  EXPECT_EQ(4u, controller_.high_consecutive_count());
}

// Samples count only while a mode is active.
TEST_F(PerfControllerTest, SamplesCountOnlyInAnActiveMode) {
  controller_.update_performance();
  EXPECT_EQ(0u, controller_.sample_count());
  ASSERT_TRUE(controller_.start_manual_perf_adjust(&observer_));
  controller_.update_performance();
  controller_.update_performance();
  EXPECT_EQ(2u, controller_.sample_count());
}

TEST(PerfMonitorTest, IntervalFloorAndRunGate) {
  NBRGlobalContext context(0);
  const struct {
    int32_t given;
    int32_t used;
  } intervals[] = {{0, 2000}, {-5, 2000}, {1, 1}, {3000, 3000}};
  for (const auto& c : intervals)
    EXPECT_EQ(c.used, NBRPerfMonitor(&context, c.given).interval_ms());

  NBRPerfMonitor monitor(&context, 0);
  EXPECT_EQ(-1, monitor.last_tick_ms());
  const struct {
    bool on;
    bool busy;
    int64_t runs_after;
  } gates[] = {
      {false, false, 0}, {true, true, 0}, {true, false, 1}, {false, true, 1}};
  int64_t now = 10;
  for (const auto& g : gates) {
    context.perf_manager_on.store(g.on);
    context.perf_manager_busy.store(g.busy);
    EXPECT_TRUE(monitor.tick(++now));
    EXPECT_EQ(g.runs_after, monitor.run_count()) << g.on << g.busy;
  }
  EXPECT_EQ(now, monitor.last_tick_ms());
  EXPECT_FALSE(NBRPerfMonitor(nullptr, 0).tick(1));
}

class SteppedClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 0;
};

// A video handler that records every step it is asked for ("g-4" a global
// degrade of unit 4, "G+2" ... see Step) and answers from scripted sets.
class RecordingHandler : public PerfUnitHandler {
 public:
  int32_t kind() const override { return 1; }
  void degrade_unit_global(uint32_t unit) override { Step("g-", unit); }
  void upgrade_unit_global(uint32_t unit) override { Step("g+", unit); }
  void degrade_unit_local(uint32_t unit) override { Step("l-", unit); }
  void upgrade_unit_local(uint32_t unit) override { Step("l+", unit); }
  int32_t local_state(uint32_t unit) override {
    auto it = local_states.find(unit);
    return it == local_states.end() ? 0 : it->second;
  }
  bool can_degrade(uint32_t unit) override { return degradable.count(unit); }
  bool can_upgrade(uint32_t unit) override { return upgradable.count(unit); }

  void Step(const char* what, uint32_t unit) {
    calls.push_back(what + std::to_string(unit));
  }
  std::set<uint32_t> degradable{1, 2, 4, 5};
  std::set<uint32_t> upgradable{1, 2, 4, 5};
  std::map<uint32_t, int32_t> local_states;
  std::vector<std::string> calls;
};

class RecordingObserver : public PerfAdjustResultObserver {
 public:
  void OnManualPerfAdjustResult(uint32_t unit, uint32_t direction) override {
    results.emplace_back(unit, direction);
  }
  std::vector<std::pair<uint32_t, uint32_t>> results;
};

uint64_t Up(uint32_t unit) {
  return uint64_t{1} << (unit - 1);
}
uint64_t Down(uint32_t unit) {
  return uint64_t{1} << (32 + unit - 1);
}

// The controller on a stepped clock, fed one scripted CPU reading per
// sample, with automatic mode and the configuration defaults.
class PerfWalkTest : public ::testing::Test {
 protected:
  PerfWalkTest() : context_(0), controller_(&context_, &clock_) {
    controller_.register_unit_handler(&handler_);
    NBRPerfControlSettings& settings = context_.perf_control();
    settings.manual_enabled = false;
    settings.auto_enabled = true;
    controller_.update_configure();
  }
  // Runs one sample per reading, one second apart.
  void Feed(std::initializer_list<double> readings) {
    for (double cpu : readings) {
      clock_.now_ns += 1000000000;
      context_.system_cpu_usage.store(cpu);
      controller_.update_performance();
    }
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    calls.swap(handler_.calls);
    return calls;
  }
  using Calls = std::vector<std::string>;

  SteppedClock clock_;
  NBRGlobalContext context_;
  NBRPerfController controller_;
  RecordingHandler handler_;
};

TEST_F(PerfWalkTest, DefaultsOnlyNeverRunsNorPublishes) {
  NBRGlobalContext context(0);
  NBRPerfController controller(&context, &clock_);
  controller.register_unit_handler(&handler_);
  controller.update_configure();
  for (int i = 0; i < 20; ++i) {
    context.system_cpu_usage.store(0.95);
    controller.update_performance();
  }
  EXPECT_TRUE(handler_.calls.empty());
  EXPECT_EQ(0, context.engine_perf_active.load());
  EXPECT_EQ(0u, context.unit_global_state.load());
}

// Held overuse: the warm-up is ignored, two samples degrade the front of
// the list (4, 1, 5, 2), and while the CPU stays high one more unit goes
// every second sample.
TEST_F(PerfWalkTest, HeldOveruseDegradesInPriorityOrder) {
  Feed({0.9, 0.9, 0.9});
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(0, context_.engine_perf_active.load());
  Feed({0.8});
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(1, context_.engine_perf_active.load());
  Feed({0.8});
  EXPECT_EQ((Calls{"g-4"}), TakeCalls());
  // Unit 4 can go no further: the next walk marks it and takes unit 1.
  handler_.degradable.erase(4);
  Feed({0.8, 0.8});
  EXPECT_EQ((Calls{"g-1"}), TakeCalls());
  EXPECT_EQ(Down(4), controller_.limit_mask() & Down(4));
  EXPECT_EQ(0u, controller_.global_mask() & Down(4));
  EXPECT_EQ(Down(1), controller_.global_mask() & Down(1));
  EXPECT_EQ(controller_.global_mask(), context_.unit_global_state.load());
  EXPECT_EQ(controller_.limit_mask(), context_.unit_limit_state.load());
  // Unit 1 can still go lower, so it goes again; once it cannot, unit 5.
  Feed({0.9, 0.9});
  EXPECT_EQ((Calls{"g-1"}), TakeCalls());
  handler_.degradable.erase(1);
  Feed({0.9, 0.9});
  EXPECT_EQ((Calls{"g-5"}), TakeCalls());
}

// Held underuse: ten samples at or below 0.45 upgrade, walking the list
// from the back (unit 2 first).
TEST_F(PerfWalkTest, HeldUnderuseUpgradesFromTheBack) {
  Feed({0.1, 0.1, 0.1});
  Feed({0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45});
  EXPECT_TRUE(TakeCalls().empty());
  Feed({0.2});
  EXPECT_EQ((Calls{"g+2"}), TakeCalls());
  EXPECT_EQ(Up(2), controller_.global_mask() & Up(2));
  handler_.upgradable.erase(2);
  Feed({0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2});
  EXPECT_EQ((Calls{"g+5"}), TakeCalls());
  EXPECT_EQ(Up(2), controller_.limit_mask() & Up(2));
}

// The upgrade interval is read live: no underuse is counted until it has
// passed since the last global upgrade.
TEST_F(PerfWalkTest, UpgradeIntervalHoldsTheNextUpgrade) {
  context_.perf_control().upgrade_min_interval_s = 30;
  clock_.now_ns = 100 * int64_t{1000000000};
  Feed({0.1, 0.1, 0.1});
  for (int i = 0; i < 10; ++i)
    Feed({0.1});
  EXPECT_EQ((Calls{"g+2"}), TakeCalls());
  handler_.upgradable.erase(2);
  for (int i = 0; i < 28; ++i)
    Feed({0.1});
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(0u, controller_.low_count());
  // 30 s after the upgrade at 113 s the count starts again: ten more.
  for (int i = 0; i < 10; ++i)
    Feed({0.1});
  EXPECT_TRUE(TakeCalls().empty());
  Feed({0.1});
  EXPECT_EQ((Calls{"g+5"}), TakeCalls());
}

// Readings that say nothing about the load (a failed probe's -1, NaN)
// count toward neither overuse nor underuse and break both runs. Before
// the mend -1 counted as underuse and upgraded units on a machine whose
// CPU cannot be read.
TEST_F(PerfWalkTest, FailedAndNanReadingsCountTowardNeither) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double reading;
  } bad[] = {{"failed probe", -1.0}, {"nan", nan}, {"negative", -0.5}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    NBRGlobalContext context(0);
    context.perf_control().manual_enabled = false;
    context.perf_control().auto_enabled = true;
    context.perf_control().target_low_threshold = 0.45;
    RecordingHandler handler;
    NBRPerfController controller(&context, &clock_);
    controller.register_unit_handler(&handler);
    controller.update_configure();
    for (int i = 0; i < 40; ++i) {
      clock_.now_ns += 1000000000;
      context.system_cpu_usage.store(b.reading);
      controller.update_performance();
    }
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(0u, controller.low_count());
    EXPECT_EQ(0u, controller.high_count());
    EXPECT_EQ(1, context.engine_perf_active.load());
  }
  // A bad reading in the middle of a run restarts it.
  Feed({0.1, 0.1, 0.1});
  Feed({0.9, -1.0, 0.9, nan, 0.9});
  EXPECT_TRUE(TakeCalls().empty());
  Feed({0.9});
  EXPECT_EQ((Calls{"g-4"}), TakeCalls());
  Feed({0.1, 0.1, 0.1, 0.1, 0.1, -1.0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1,
        0.1});
  EXPECT_TRUE(TakeCalls().empty());
  Feed({0.1});
  EXPECT_EQ((Calls{"g+2"}), TakeCalls());
}

// Alternating high and low readings never complete a run, so nothing
// global moves; the local steps the handler asks for still happen once
// their gates open.
TEST_F(PerfWalkTest, AlternationAndLocalSteps) {
  Feed({0.1, 0.1, 0.1});
  for (int i = 0; i < 10; ++i)
    Feed({0.9, 0.1});
  // Local gates open after two samples (degrade) and ten (upgrade), but no
  // unit asked for a local step.
  EXPECT_TRUE(TakeCalls().empty());
  handler_.local_states = {{1, 1}, {5, 2}};
  Feed({0.5});
  EXPECT_EQ((Calls{"l-1"}), TakeCalls());
  EXPECT_EQ(Down(1), controller_.local_mask() & Down(1));
  handler_.local_states = {{5, 2}};
  Feed({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  EXPECT_TRUE(TakeCalls().empty());
  Feed({0.5});
  EXPECT_EQ((Calls{"l+5"}), TakeCalls());
  EXPECT_EQ(Up(5), controller_.local_mask() & Up(5));
}

// High consecutive count 0: a global overuse step on every sample,
// whatever the CPU.
TEST_F(PerfWalkTest, ZeroHighCountStepsEverySample) {
  NBRGlobalContext context(0);
  context.perf_control().manual_enabled = false;
  context.perf_control().auto_enabled = true;
  context.perf_control().high_count = 0;
  context.perf_control().skip_first = 0;
  NBRPerfController controller(&context, &clock_);
  controller.register_unit_handler(&handler_);
  controller.update_configure();
  for (double cpu : {0.0, 0.3, 0.9}) {
    context.system_cpu_usage.store(cpu);
    controller.update_performance();
  }
  EXPECT_EQ((Calls{"g-4", "g-4", "g-4"}), TakeCalls());
}

// The manual walk: a nominated unit degrades while the CPU is at or above
// the target; at its limit the observer hears (unit, 1) once and the unit
// is kept degraded; a nominated upgrade restores the other units first.
TEST_F(PerfWalkTest, ManualWalkReportsEachResult) {
  NBRGlobalContext context(0);
  context.perf_control().skip_first = 0;
  NBRPerfController controller(&context, &clock_);
  RecordingHandler handler;
  RecordingObserver observer;
  controller.register_unit_handler(&handler);
  controller.update_configure();
  auto feed = [&](double cpu, int samples) {
    for (int i = 0; i < samples; ++i) {
      clock_.now_ns += 1000000000;
      context.system_cpu_usage.store(cpu);
      controller.update_performance();
    }
  };
  feed(0.9, 4);
  EXPECT_TRUE(handler.calls.empty());
  ASSERT_TRUE(controller.start_manual_perf_adjust(&observer));
  EXPECT_EQ(0, controller.set_manual_perf_next_adjust_unit(4, 1, 0.5));
  feed(0.6, 2);
  feed(0.6, 2);
  EXPECT_EQ((Calls{"g-4", "g-4"}), handler.calls);
  handler.calls.clear();
  handler.degradable.erase(4);
  feed(0.6, 2);
  feed(0.6, 4);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}}),
            observer.results);
  EXPECT_EQ(1u, controller.degrade_limited_units().count(4));
  EXPECT_EQ(4, controller.set_manual_perf_next_adjust_unit(4, 1, 0.5));
  // Nominate unit 1 for upgrading: the low threshold becomes 0.3. Units 2
  // and 5 (from the back, not unit 4, which the application drove down)
  // are restored before unit 1.
  EXPECT_EQ(0, controller.set_manual_perf_next_adjust_unit(1, 0, 0.3));
  handler.upgradable = {1, 2, 4};
  feed(0.2, 5);
  EXPECT_TRUE(handler.calls.empty());
  feed(0.2, 5);
  EXPECT_EQ((Calls{"g+2"}), handler.calls);
  handler.calls.clear();
  handler.upgradable = {1, 4};
  feed(0.2, 10);
  EXPECT_EQ((Calls{"g+1"}), handler.calls);
  EXPECT_EQ(0u, controller.degrade_limited_units().count(1));
  handler.calls.clear();
  handler.upgradable = {4};
  feed(0.2, 10);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}, {1, 0}}),
            observer.results);
  // Reported once, not on every later walk.
  feed(0.2, 20);
  EXPECT_EQ(2u, observer.results.size());
}

// The configuration's thresholds and interval reach the controller; values
// out of range keep the defaults with a warning.
TEST(PerfControllerConfigureTest, ThresholdsFromTheConfiguration) {
  const struct {
    const char* section;
    double high;
    double low;
    int32_t interval;
    bool warned;
  } cases[] = {
      {R"({"auto_enabled": true, "manual_enabled": false,
           "high_cpu_threshold": 0.8, "low_cpu_threshold": 0.3,
           "upgrade_min_interval": 20})",
       0.8, 0.3, 20, false},
      {R"({"auto_enabled": true, "manual_enabled": false,
           "high_cpu_threshold": 1.5, "low_cpu_threshold": -0.1,
           "upgrade_min_interval": 501})",
       0.75, 0.45, 0, true},
  };
  for (const auto& c : cases) {
    test::LogCapture log(rtc::LS_WARNING);
    NBRGlobalContext context(0);
    NBREngineConfigure configure;
    ASSERT_EQ(0, configure.Parse(std::string(R"({"engine_PerfController": )") +
                                 c.section + "}"));
    configure.ApplyToGlobalConfig(&context);
    NBRPerfController controller(&context, nullptr);
    controller.update_configure();
    EXPECT_NEAR(c.high, controller.target_high_threshold_cpu(), 1e-6);
    EXPECT_NEAR(c.low, controller.target_low_threshold_cpu(), 1e-6);
    EXPECT_EQ(c.interval, context.perf_control().upgrade_min_interval_s);
    EXPECT_EQ(c.warned ? 3 : 0, log.Count("out of range, setting kept"));
  }
}

}  // namespace nbr_perf_controller_test
}  // namespace nbr
