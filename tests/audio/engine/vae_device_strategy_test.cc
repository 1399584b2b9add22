#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

struct StrategyLog {
  std::mutex mutex;
  int32_t route = -1;
  std::vector<std::string> calls;
};

// Records what the strategy asks of the devices.
class StrategyDeviceManager : public VaeEngineDeviceManager {
 public:
  explicit StrategyDeviceManager(StrategyLog* log) : log_(log) {}
  int32_t initialize() override { return 0; }
  int32_t remove_enable_audio_route_reference() override { return -5; }
  int32_t get_route_device_status() override { return 0; }
  void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>) override {}
  int32_t set_mute(int32_t, bool) override { return 0; }
  int32_t set_volume(int32_t, int32_t) override { return 0; }
  int32_t get_audio_route() override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    return log_->route;
  }
  int32_t shutdown_current_device() override {
    Add("shutdown");
    return 0;
  }
  int32_t set_audio_route(int32_t route) override {
    Add("route " + std::to_string(route));
    return -5;
  }
  int32_t stop_device(int32_t type) override {
    Add("stop " + std::to_string(type));
    return 0;
  }
  int32_t update_audio_device(const std::string& reason,
                              bool record,
                              bool real,
                              bool playout,
                              int32_t mode) override {
    Add("update " + reason + " rec=" + std::to_string(record) +
        " real=" + std::to_string(real) + " play=" + std::to_string(playout) +
        " mode=" + std::to_string(mode));
    return 0;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->calls.push_back(std::move(call));
  }
  StrategyLog* log_;
};

struct StrategyCase {
  const char* name;
  int32_t route;
  bool input_started;
  int impact;  // -1 not set, 0 false, 1 true
  bool output_started;
  std::vector<std::pair<int32_t, VaeValue>> options;
  std::vector<std::string> calls;
  friend void PrintTo(const StrategyCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class DeviceStrategyTest : public ::testing::TestWithParam<StrategyCase> {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(
        [this](bool, VaeAudioContext*, VexoAudioEngineConfigure*) {
          return std::unique_ptr<VaeEngineDeviceManager>(
              new StrategyDeviceManager(&log_));
        });
    engine_ = VexoAudioEngineImp::create_engine();
  }
  void TearDown() override {
    VexoAudioEngineImp::destroy_engine(engine_);
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
  }
  StrategyLog log_;
  VexoAudioEngineImp* engine_ = nullptr;
};

TEST_P(DeviceStrategyTest, Decides) {
  const StrategyCase& c = GetParam();
  log_.route = c.route;
  auto* input = engine_->create_input_stream("mic");
  auto* output = engine_->create_output_stream("far");
  if (c.impact >= 0) {
    ASSERT_EQ(0, input->set_value(10012, VaeValue(c.impact == 1)));
  }
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.codec_type = 10001;
  format.bitrate_bps = 32000;
  ASSERT_EQ(0, input->apply_stream_format(format));
  ASSERT_EQ(0, output->apply_stream_format(format));
  if (c.input_started) {
    ASSERT_EQ(0, input->start_stream());
  }
  if (c.output_started) {
    ASSERT_EQ(0, output->start_stream());
  }
  for (const auto& option : c.options)
    ASSERT_EQ(0, engine_->set_value(option.first, option.second));
  ASSERT_TRUE(engine_->sync_worker());
  {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.calls.clear();
  }
  engine_->on_notify_engine_strategy("test");
  ASSERT_TRUE(engine_->sync_worker());
  std::lock_guard<std::mutex> lock(log_.mutex);
  EXPECT_EQ(c.calls, log_.calls);
}

const StrategyCase kStrategyCases[] = {
    {"NothingStarted", -1, false, -1, false, {}, {"shutdown"}},
    {"InputRecordsTheMicrophone",
     -1,
     true,
     -1,
     false,
     {},
     {"update test rec=1 real=1 play=0 mode=0"}},
    {"InputWithImpactTrue",
     -1,
     true,
     1,
     false,
     {},
     {"update test rec=1 real=1 play=0 mode=0"}},
    {"InputWithoutImpactCapturesSilence",
     -1,
     true,
     0,
     false,
     {},
     {"shutdown", "stop 1", "update test rec=1 real=0 play=0 mode=0"}},
    {"OutputPlays",
     -1,
     false,
     -1,
     true,
     {},
     {"stop 1", "update test rec=0 real=1 play=1 mode=0"}},
    {"SuperiorLocalCaptureOff",
     -1,
     true,
     -1,
     false,
     {{1, VaeValue(int32_t{0})}},
     {"update test rec=1 real=0 play=0 mode=0"}},
    {"EarMonitorNeedsAHeadset",
     -1,
     false,
     -1,
     false,
     {{41, VaeValue(true)}},
     {"shutdown"}},
    {"EarMonitorWithHeadsetPlays",
     1,
     false,
     -1,
     false,
     {{41, VaeValue(true)}},
     {"stop 1", "update test rec=0 real=1 play=1 mode=0"}},
    {"HandsFreeMonitorWithoutHeadsetPlays",
     3,
     false,
     -1,
     false,
     {{3, VaeValue(true)}},
     {"stop 1", "update test rec=0 real=1 play=1 mode=0"}},
    {"HandsFreeMonitorWithBluetoothDoesNot",
     4,
     false,
     -1,
     false,
     {{3, VaeValue(true)}},
     {"shutdown"}},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         DeviceStrategyTest,
                         ::testing::ValuesIn(kStrategyCases),
                         [](const ::testing::TestParamInfo<StrategyCase>& i) {
                           return std::string(i.param.name);
                         });

class EngineControlsTest : public DeviceStrategyTest {};

TEST_F(EngineControlsTest, RouteNeedsAVoiceOnlyStrategy) {
  EXPECT_EQ(-300, engine_->set_audio_route(3));
  {
    std::lock_guard<std::mutex> lock(log_.mutex);
    EXPECT_TRUE(log_.calls.empty());
  }
  ASSERT_EQ(
      0,
      engine_->set_server_configure(
          R"({"engine_VAC":{"adm":{"audio_mode":{"build_in":{"mic_on":1,"mic_off":1},"wired_headset":{"mic_on":1,"mic_off":1},"bt_headset":{"mic_on":1,"mic_off":1}}}}})"));
  EXPECT_EQ(-5, engine_->set_audio_route(3));
  std::lock_guard<std::mutex> lock(log_.mutex);
  ASSERT_FALSE(log_.calls.empty());
  EXPECT_EQ("route 3", log_.calls.back());
}

TEST_F(EngineControlsTest, HeadsetMonitorVolume) {
  EXPECT_EQ(-2, engine_->adjust_headset_monitor_volume(401));
  EXPECT_EQ(0, engine_->adjust_headset_monitor_volume(300));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(300, engine_->audio_context()
                     ->audio_output_pipeline_context.headset_monitor_gain);
}

TEST_F(EngineControlsTest, EarMonitorRunsTheStrategy) {
  log_.route = 1;
  engine_->enable_ear_monitor(true);
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_TRUE(engine_->ear_monitor());
  std::lock_guard<std::mutex> lock(log_.mutex);
  ASSERT_FALSE(log_.calls.empty());
  EXPECT_EQ("update enable_ear_monitor rec=0 real=1 play=1 mode=0",
            log_.calls.back());
}

TEST_F(EngineControlsTest, ConfiguredSwitchesWinOverCalls) {
  VaeAudioContext* context = engine_->audio_context();
  EXPECT_EQ(0, engine_->set_value(38, VaeValue(true)));
  EXPECT_EQ(0, engine_->set_value(39, VaeValue(true)));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_TRUE(context->audio_input_pipeline_context.loudnorm_enable);
  EXPECT_TRUE(context->audio_output_pipeline_context.loudnorm_enable);
  EXPECT_TRUE(context->audio_output_pipeline_context.ducking.enable.is(true));

  ASSERT_EQ(
      0,
      engine_->set_server_configure(
          R"({"engine_VAC":{"loudnorm":{"enable":false},"ducking":{"enable":false}}})"));
  EXPECT_EQ(0, engine_->set_value(38, VaeValue(true)));
  EXPECT_EQ(0, engine_->set_value(39, VaeValue(true)));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_FALSE(engine_->configure()->loudnorm.enable);
  EXPECT_TRUE(engine_->configure()->ducking.enable.is(false));
}

}  // namespace
}  // namespace vexo
