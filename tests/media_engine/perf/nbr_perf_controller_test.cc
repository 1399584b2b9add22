#include "media_engine/perf/nbr_perf_controller.h"

#include <gtest/gtest.h>

#include <set>

#include "base/media/nbr_clock.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/perf/nbr_perf_monitor.h"
#include "pc/peer_connection_factory_interface.h"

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
  EXPECT_FALSE(controller_.start_manual_perf_adjust(nullptr));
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

class ScriptedCollector : public NBRPerformanceCollector {
 public:
  using NBRPerformanceCollector::NBRPerformanceCollector;
  int64_t ProcessCpuTimeNs() override { return cpu_ns; }
  int64_t cpu_ns = 0;
};

// The process usage is the CPU time spent over the elapsed time on all
// processors; the first sample only sets the start.
TEST(PerformanceCollectorTest, ProcessUsageBetweenSamples) {
  NBRGlobalContext context(0);
  SteppedClock clock;
  ScriptedCollector collector(8192, 4, &clock, &context);
  EXPECT_EQ(4, collector.processors());
  EXPECT_FALSE(collector.sample());
  clock.now_ns = 1000000000;
  collector.cpu_ns = 2000000000;  // two processors busy for a second
  EXPECT_TRUE(collector.sample());
  EXPECT_DOUBLE_EQ(0.5, collector.last_process_cpu_usage());
  EXPECT_DOUBLE_EQ(0.5, context.process_cpu_usage.load());
  // An unreadable process time changes nothing.
  collector.cpu_ns = -1;
  clock.now_ns = 2000000000;
  EXPECT_FALSE(collector.sample());
  EXPECT_DOUBLE_EQ(0.5, context.process_cpu_usage.load());
  EXPECT_EQ(1, ScriptedCollector(1, 0, &clock, &context).processors());
}

}  // namespace nbr_perf_controller_test
}  // namespace nbr
