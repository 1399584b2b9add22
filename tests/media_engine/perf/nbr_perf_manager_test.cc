#include "media_engine/perf/nbr_perf_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/perf/nbr_perf_monitor.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_perf_manager_test {

class ScriptedDetector : public PerfMngrFrameDetector {
 public:
  int32_t step(int64_t) override { return action; }
  int32_t encode_usage() const override { return usage; }
  int32_t action = 0;
  int32_t usage = 50;
};

class Pipelines : public PerfMngrPipelineSource {
 public:
  std::vector<PerfMngrPipeline*> local_video_pipelines() override {
    return list;
  }
  std::vector<PerfMngrPipeline*> list;
};

PerfMngrPipeline::Layer L(int w, int h, ScriptedDetector* detector) {
  PerfMngrPipeline::Layer layer;
  layer.width = w;
  layer.height = h;
  layer.encode_enabled = true;
  layer.max_encode_bitrate = 500000;
  layer.target_fps = 15;
  layer.detector = detector;
  return layer;
}

// The switch forced on (the test seam; no configuration sets it).
class PerfManagerTest : public ::testing::Test {
 protected:
  PerfManagerTest() : context_(0), manager_(&context_, 0) {
    context_.perf_manager_on.store(true);
    manager_.set_pipeline_source(&pipelines_);
    camera_.content_type = 0;
    camera_.on_demand_streams = 1;
    screen_.content_type = 1;
    screen_.on_demand_streams = 1;
    screen_.first_entry_fps = 15;
    pipelines_.list = {&camera_, &screen_};
  }
  NBRGlobalContext context_;
  PerfMngr manager_;
  Pipelines pipelines_;
  PerfMngrPipeline camera_, screen_;
  ScriptedDetector camera_top_, camera_low_, screen_top_;
};

TEST_F(PerfManagerTest, ConfigurationNeverSwitchesItOn) {
  NBRGlobalContext context(0);
  NBREngineConfigure configure;
  ASSERT_EQ(0, configure.Parse(
                   R"({"engine_VPM": {"perf_manager": {"enable": true}}})"));
  configure.ApplyToGlobalConfig(&context);
  EXPECT_FALSE(context.perf_manager_on.load());
  PerfMngr manager(&context, 0);
  test::LogCapture log;
  EXPECT_TRUE(manager.run_if_enabled(1000));
  EXPECT_EQ(0, manager.run_count());
  EXPECT_FALSE(log.Contains("PerfMngr"));
  EXPECT_FALSE(PerfMngr(nullptr, 0).run_if_enabled(1));
  EXPECT_EQ(2000, manager.interval_ms());
  // While the engine perf controller is active the manager stands aside.
  context.perf_manager_on.store(true);
  context.engine_perf_active.store(1);
  EXPECT_TRUE(manager.run_if_enabled(1000));
  EXPECT_EQ(0, manager.run_count());
}

// An overloaded screen first costs the camera its large layer; with a
// single camera layer the screen itself steps down.
TEST_F(PerfManagerTest, ScreenOverloadCostsTheCameraItsLargeLayer) {
  camera_.layers = {L(640, 360, &camera_top_), L(320, 180, &camera_low_)};
  screen_.layers = {L(1920, 1080, &screen_top_)};
  screen_top_.action = 1;
  manager_.run(5000);
  EXPECT_EQ(1, camera_.adaptation_request);
  EXPECT_EQ(0, screen_.adaptation_request);
  EXPECT_EQ(5000, manager_.last_screen_downgrade_ms());

  camera_.adaptation_request = 0;
  camera_.layers = {L(640, 360, &camera_top_)};
  manager_.run(7000);
  EXPECT_EQ(0, camera_.adaptation_request);
  EXPECT_EQ(1, screen_.adaptation_request);
}

// No camera upgrade for 30 s after a screen downgrade, nor while the
// screen's encode usage is at or above 70 percent.
TEST_F(PerfManagerTest, CameraUpgradeWaitsForTheScreen) {
  camera_.layers = {L(640, 360, &camera_top_), L(320, 180, &camera_low_)};
  screen_.layers = {L(1920, 1080, &screen_top_)};
  screen_top_.action = 1;
  manager_.run(10000);
  camera_.adaptation_request = 0;
  screen_top_.action = 0;
  camera_top_.action = 2;
  const struct {
    int64_t now_ms;
    int32_t screen_usage;
    int64_t request;
  } rows[] = {
      {10000 + 29999, 10, 0},
      {10000 + 30000, 80, 0},
      {10000 + 30000, 69, 2},
  };
  for (const auto& r : rows) {
    test::LogCapture log;
    camera_.adaptation_request = 0;
    screen_top_.usage = r.screen_usage;
    manager_.run(r.now_ms);
    EXPECT_EQ(r.request, camera_.adaptation_request) << r.now_ms;
    EXPECT_EQ(r.request == 0, log.Contains("cann't upgrade camera stream"));
  }
  // A run without a screen clears the downgrade time.
  pipelines_.list = {&camera_};
  camera_.adaptation_request = 0;
  manager_.run(10001);
  EXPECT_EQ(-1, manager_.last_screen_downgrade_ms());
  EXPECT_EQ(2, camera_.adaptation_request);
}

// A screen asking for an upgrade that is already at its top frame rate
// gets none; one below its entry's rate or with a higher level does.
TEST_F(PerfManagerTest, ScreenUpgradeOnlyBelowItsTop) {
  pipelines_.list = {&screen_};
  screen_.layers = {L(1920, 1080, &screen_top_)};
  screen_top_.action = 2;
  test::LogCapture log;
  manager_.run(1000);
  EXPECT_EQ(0, screen_.adaptation_request);
  EXPECT_TRUE(log.Contains("screen has reached the highest level"));
  screen_.higher_level_available = true;
  manager_.run(2000);
  EXPECT_EQ(2, screen_.adaptation_request);
}

// The CPU signals: with the default interval and 6000 ms the overload
// fires on the fourth run at or above 0.6 and restarts; a failed reading
// (-1) or NaN counts toward neither signal.
TEST_F(PerfManagerTest, CpuSignalsAndBadReadings) {
  PerfMngr manager(&context_, 2000);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double cpu;
    bool overload;
  } overload_rows[] = {{0.6, false}, {0.7, false},  {0.9, false}, {0.6, true},
                       {0.6, false}, {-1.0, false}, {0.6, false}, {0.6, false},
                       {nan, false}, {0.6, false}};
  for (const auto& r : overload_rows)
    EXPECT_EQ(r.overload, manager.check_cpu_overuse(r.cpu)) << r.cpu;
  int fired = 0;
  for (int i = 0; i < 30; ++i)
    fired += manager.check_cpu_underuse(i % 2 ? -1.0 : nan) ? 1 : 0;
  EXPECT_EQ(0, fired);
  // 10000 ms / 2000 ms = 5: the sixth run at or below 0.2 fires.
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(manager.check_cpu_underuse(0.2));
  EXPECT_TRUE(manager.check_cpu_underuse(0.1));
}

// A pipeline with no layers writes an empty layer-state line and takes no
// part; the monitor runs the manager only while on and not busy.
TEST_F(PerfManagerTest, EmptyPipelineAndMonitorGate) {
  PerfMngrPipeline empty;
  pipelines_.list = {&empty};
  test::LogCapture log;
  manager_.run(1);
  EXPECT_TRUE(log.Contains("PerfMngr: layerState"));
  EXPECT_EQ(0, empty.adaptation_request);

  NBRPerfMonitor monitor(&context_, 0);
  monitor.perf_manager()->set_pipeline_source(&pipelines_);
  EXPECT_TRUE(monitor.tick(5));
  EXPECT_EQ(1, monitor.perf_manager()->run_count());
  context_.engine_perf_active.store(1);
  EXPECT_TRUE(monitor.tick(6));
  EXPECT_EQ(1, monitor.perf_manager()->run_count());
}

}  // namespace nbr_perf_manager_test
}  // namespace nbr
