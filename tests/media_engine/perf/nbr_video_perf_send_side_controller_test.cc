#include "media_engine/perf/nbr_video_perf_send_side_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace send_side_controller_test {

using sub_stream_perf_test::LogCapture;

// The detectors answer what the test sets, per layer.
class TestController : public SendSideController {
 public:
  using SendSideController::SendSideController;
  int verdict = 0;
  int32_t usage = 50;
  std::vector<int32_t> checked_layers;

 protected:
  int DetectorCheck(NBRVideoSendSubpipelineContext&,
                    int32_t layer,
                    int64_t) override {
    checked_layers.push_back(layer);
    return verdict;
  }
  int32_t DetectorEncodeUsage(NBRVideoSendSubpipelineContext&,
                              int32_t) override {
    return usage;
  }
};

struct LayerSpec {
  int32_t width;
  int32_t height;
  int32_t fps;
};

class SendSideControllerTest : public ::testing::Test {
 protected:
  SendSideControllerTest() : global_(0) {}

  // A send pipeline whose encoder configurations and layer states are the
  // given sizes (layer i runs configuration i at the configuration's size
  // and frame rate, software, enabled).
  NBRVideoSendSubpipelineContext* AddStream(int32_t id,
                                            int32_t content_type,
                                            const std::vector<LayerSpec>& cfg,
                                            bool simulcast) {
    const int32_t n = static_cast<int32_t>(cfg.size());
    global_.add_video_send_pipeline(id, n, n);
    NBRVideoSendSubpipelineContext* send =
        global_.find_video_send_subpipeline_context(id);
    send->content_type = content_type;
    send->internal_content_type = content_type;
    send->simulcast_stream_count = simulcast ? n : 1;
    for (int32_t i = 0; i < n; ++i) {
      EncoderConfig config;
      config.width = cfg[i].width;
      config.height = cfg[i].height;
      config.frame_rate = cfg[i].fps;
      config.max_bitrate = 1000000;
      config.layer_id = i;
      send->cfg_enc_params.push_back(config);
      send->encode_engine_cfg_index_map.push_back(i);
      EncodeLayerConfig layer;
      layer.width = cfg[i].width;
      layer.height = cfg[i].height;
      layer.frame_rate = cfg[i].fps;
      layer.codec.implementation = 1;  // software
      layer.target_bitrate = 500000;
      send->layer_configs.push_back(layer);
    }
    return send;
  }

  NBRGlobalContext global_;
};

// Degrade room of the camera, by simulcast, quality mode and ceiling (the
// ceiling starts at the configuration).
TEST_F(SendSideControllerTest, CameraDegradeTable) {
  struct Case {
    bool simulcast;
    int32_t mode;
    LayerSpec top;
    bool expected;
  };
  const Case cases[] = {
      {false, 1, {1280, 720, 5}, true},    // 5 > QualityModeMinFr 4
      {false, 1, {1280, 720, 4}, false},   //
      {false, 0, {1280, 720, 5}, true},    // balance also looks at the rate
      {false, 2, {160, 90, 30}, false},    // 14400 pixels is the floor
      {false, 2, {176, 90, 30}, true},     //
      {false, 3, {1280, 720, 30}, false},  // gear never degrades locally
      {true, 1, {320, 180, 30}, false},    // 57600 is the simulcast floor
      {true, 1, {640, 360, 30}, true},     //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.top.width << "x" << c.top.height << "x" << c.top.fps
                 << " mode " << c.mode << " simulcast " << c.simulcast);
    global_.remove_pipeline(kPipelineVideoSend, 1);
    TestController controller(&global_);
    global_.video_settings().QualityMode = c.mode;
    std::vector<LayerSpec> layers;
    if (c.simulcast)
      layers.push_back({c.top.width / 2, c.top.height / 2, c.top.fps});
    layers.push_back(c.top);
    AddStream(1, 0, layers, c.simulcast);
    EXPECT_EQ(c.expected, controller.can_degrade(1));
  }
}

// The highest active configuration needs a bitrate, an enabled layer and an
// allocated bitrate; without one the camera neither degrades nor reports.
TEST_F(SendSideControllerTest, NoHighestActiveLayer) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{320, 180, 30}, {1280, 720, 30}}, true);
  LayerSelection selection;
  ASSERT_TRUE(controller.select_layers(*send, &selection));
  EXPECT_EQ(1, selection.highest);
  EXPECT_EQ(0, selection.lowest);

  // The large layer switched off: the small one is the highest.
  send->layer_configs[1].encode_enabled = 0;
  selection = LayerSelection();
  ASSERT_TRUE(controller.select_layers(*send, &selection));
  EXPECT_EQ(0, selection.highest);

  send->allocated_bitrate = 0;
  LogCapture log;
  EXPECT_FALSE(controller.can_degrade(1));
  EXPECT_TRUE(log.Contains("can_camera_degrade: no highest_active_layer!"));
  controller.verdict = 1;
  EXPECT_EQ(0, controller.local_perf_state(1, 1000));
  EXPECT_TRUE(controller.checked_layers.empty());
}

// The usage limit is EncUsageHigh x EncUsageHighRatio (72 by default); an
// unknown usage blocks too; a hardware encoder is not asked.
TEST_F(SendSideControllerTest, UpgradeEncodeUsageLimit) {
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{1280, 720, 30}}, false);
  send->layer_configs[0].width = 640;
  send->layer_configs[0].height = 360;
  struct Case {
    int32_t usage;
    bool hardware;
    bool expected;
  };
  const Case cases[] = {
      {72, false, false}, {71, false, true}, {-1, false, false},
      {100, true, true},  {-1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "usage " << c.usage << " hardware " << c.hardware);
    TestController controller(&global_);
    controller.usage = c.usage;
    send->layer_configs[0].codec.implementation = c.hardware ? 2 : 1;
    // Local: the layer runs below its ceiling.
    EXPECT_EQ(c.expected, controller.can_camera_upgrade(*send, false));
  }
  TestController controller(&global_);
  controller.usage = 72;
  send->layer_configs[0].codec.implementation = 1;
  LogCapture log;
  EXPECT_FALSE(controller.can_upgrade(1));
  EXPECT_TRUE(
      log.Contains("sendSideController encode_usage(72) is too high, can not "
                   "upgrade"));
}

// A screen stream with two encoder configurations never upgrades.
TEST_F(SendSideControllerTest, ScreenSimulcastNeverUpgrades) {
  TestController controller(&global_);
  AddStream(2, 1, {{1920, 1080, 5}, {960, 540, 5}}, true);
  LogCapture log;
  EXPECT_FALSE(controller.can_upgrade(2));
  EXPECT_TRUE(log.Contains(
      "sendSideController screen do not support screen with simulcast "
      "upgrade!"));
}

// The screen's degrade room against the last row of the grade table; the
// configured table is sorted largest first when it is selected.
TEST_F(SendSideControllerTest, ScreenDegradeAgainstLastGradeRow) {
  GradeConfig table;
  table.table = {{14400, 7, 2}, {2073600, 15, 5}, {230400, 10, 3}};
  GradeMap map;
  map[1] = table;  // smooth mode: camera-like content on a screen stream
  global_.video_settings().screen_share_grades = map;
  struct Case {
    LayerSpec ceiling;
    bool expected;
  };
  const Case cases[] = {
      {{160, 90, 3}, true},   // 3 > lower rate 2
      {{160, 90, 2}, false},  //
      {{176, 90, 1}, true},   // more pixels than the last row
  };
  for (const Case& c : cases) {
    TestController controller(&global_);
    global_.remove_pipeline(kPipelineVideoSend, 2);
    NBRVideoSendSubpipelineContext* send = AddStream(2, 1, {c.ceiling}, false);
    send->internal_content_type = 0;
    EXPECT_EQ(c.expected, controller.can_degrade(2))
        << c.ceiling.width << "x" << c.ceiling.height << "x" << c.ceiling.fps;
    ASSERT_NE(nullptr, controller.selected_grade_table());
    EXPECT_EQ(1, controller.grade_mode());
    EXPECT_EQ(kSendStreamScreenShare, controller.balance_stream_type());
    const auto& rows = controller.selected_grade_table()->table;
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(2073600, rows[0][0]);
    EXPECT_EQ(14400, rows[2][0]);
  }
}

// Without a configured table the built-in one serves, with the error line.
TEST_F(SendSideControllerTest, MissingGradeTableFallsBackToDefaults) {
  TestController controller(&global_);
  AddStream(2, 1, {{1920, 1080, 15}}, false);
  LogCapture log;
  controller.can_degrade(2);
  EXPECT_TRUE(
      log.Contains("send grade config map is empty or grade table is "
                   "empty"));
  EXPECT_EQ(DefaultScreenShareGradeMap()->count(0) != 0,
            controller.selected_grade_table() != nullptr);
}

// A global degrade leaves a pending action that the next test of the
// stream type applies: every ceiling's frame rate drops to its layer's
// target. A local degrade leaves the ceilings alone.
TEST_F(SendSideControllerTest, GlobalDegradeLowersCeilingsOnNextTest) {
  TestController controller(&global_);
  global_.video_settings().QualityMode = 1;
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{640, 360, 30}, {1280, 720, 30}}, true);
  controller.can_degrade(1);  // establishes ceilings and the last configs
  send->layer_configs[0].frame_rate = 15;
  send->layer_configs[1].frame_rate = 20;

  controller.degrade(1, false);
  EXPECT_EQ(1, send->TakePerformanceRequest());
  EXPECT_EQ(0, controller.pending_global_action(kSendStreamCamera));
  auto ceilings = controller.get_local_perf_ceilings(*send);
  EXPECT_EQ(30, ceilings[0].frame_rate);
  EXPECT_EQ(30, ceilings[1].frame_rate);

  controller.degrade(1, true);
  EXPECT_EQ(1, controller.pending_global_action(kSendStreamCamera));
  controller.can_degrade(1);
  EXPECT_EQ(0, controller.pending_global_action(kSendStreamCamera));
  ceilings = controller.get_local_perf_ceilings(*send);
  EXPECT_EQ(15, ceilings[0].frame_rate);
  EXPECT_EQ(20, ceilings[1].frame_rate);
  EXPECT_EQ(1280, ceilings[1].width);
  EXPECT_EQ(1, controller.allowed_highest_layer());

  // A global upgrade raises them back to the targets when those grew.
  send->layer_configs[1].frame_rate = 25;
  controller.upgrade(1, true);
  EXPECT_EQ(2, send->TakePerformanceRequest());
  controller.can_degrade(1);
  ceilings = controller.get_local_perf_ceilings(*send);
  EXPECT_EQ(25, ceilings[1].frame_rate);

  // A changed configuration resets its ceiling.
  send->cfg_enc_params[1].frame_rate = 24;
  ceilings = controller.get_local_perf_ceilings(*send);
  EXPECT_EQ(24, ceilings[1].frame_rate);
  EXPECT_EQ(15, ceilings[0].frame_rate);
}

// The local state follows the detector of the highest active layer and the
// room to move; a muted stream reports normal without asking.
TEST_F(SendSideControllerTest, LocalPerfState) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{1280, 720, 30}, {640, 360, 30}}, true);
  controller.verdict = 1;
  EXPECT_EQ(1, controller.local_perf_state(1, 10));
  ASSERT_EQ(1u, controller.checked_layers.size());
  EXPECT_EQ(0, controller.checked_layers[0]);

  controller.verdict = 2;  // the layer runs at its ceiling: no room
  EXPECT_EQ(0, controller.local_perf_state(1, 20));
  send->layer_configs[0].frame_rate = 20;  // below the ceiling of 30
  EXPECT_EQ(2, controller.local_perf_state(1, 30));

  controller.verdict = 0;
  EXPECT_EQ(0, controller.local_perf_state(1, 40));

  send->mute = true;
  controller.checked_layers.clear();
  controller.verdict = 1;
  EXPECT_EQ(0, controller.local_perf_state(1, 50));
  EXPECT_TRUE(controller.checked_layers.empty());
  EXPECT_FALSE(controller.can_degrade(1));
  EXPECT_FALSE(controller.can_upgrade(1));
  // degrade and upgrade do not look at the mute.
  controller.degrade(1, false);
  EXPECT_EQ(1, send->TakePerformanceRequest());
}

// A local upgrade writes 2 only when the unit's test allows it, else 0.
TEST_F(SendSideControllerTest, LocalUpgradeTestsFirst) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{1280, 720, 30}}, false);
  send->SetPerformanceRequest(1);
  controller.upgrade(1, false);  // at the ceiling
  EXPECT_EQ(0, send->TakePerformanceRequest());
  send->layer_configs[0].frame_rate = 15;
  controller.upgrade(1, false);
  EXPECT_EQ(2, send->TakePerformanceRequest());
  // No unit context: nothing is written anywhere.
  controller.upgrade(3, false);
  controller.degrade(3, true);
  EXPECT_EQ(0, controller.pending_global_action(kSendStreamScreenCast));
}

// Units find their stream by content type and the screen-cast flags; the
// stream type adds the P2P connection.
TEST_F(SendSideControllerTest, UnitsAndStreamTypes) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* screen =
      AddStream(7, 1, {{1920, 1080, 15}}, false);
  NBRVideoSendSubpipelineContext* camera =
      AddStream(9, 0, {{1280, 720, 30}}, false);
  EXPECT_EQ(camera, controller.find_send_context(1));
  EXPECT_EQ(screen, controller.find_send_context(2));
  EXPECT_EQ(nullptr, controller.find_send_context(3));
  EXPECT_EQ(nullptr, controller.find_send_context(4));
  EXPECT_EQ(kSendStreamScreenShare, controller.stream_type(*screen));

  global_.set_screen_cast_p2p(true);
  EXPECT_EQ(nullptr, controller.find_send_context(2));
  EXPECT_EQ(screen, controller.find_send_context(3));
  EXPECT_EQ(kSendStreamScreenCast, controller.stream_type(*screen));
  global_.set_p2p_connected(true);
  EXPECT_EQ(kSendStreamScreenCastP2p, controller.stream_type(*screen));
  EXPECT_EQ(kSendStreamCamera, controller.stream_type(*camera));
  screen->content_type = 5;
  EXPECT_EQ(kSendStreamInvalid, controller.stream_type(*screen));
}

// Simulcast camera upgrade: globally while a higher configuration is
// allowed or the ceiling's rate is below the configuration's; the layer
// mask raises the floor of the allowed layer.
TEST_F(SendSideControllerTest, SimulcastCameraUpgrade) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{320, 180, 30}, {640, 360, 30}, {1280, 720, 30}}, true);
  // The top layer is off: configuration 1 is the highest active one.
  send->layer_configs[2].encode_enabled = 0;
  EXPECT_EQ(2, controller.allowed_highest_layer_id(*send));
  // a = min(max(2, 0), 1) = 1: not above, rates equal.
  EXPECT_FALSE(controller.can_camera_upgrade(*send, true));
  controller.degrade(1, true);
  send->layer_configs[1].frame_rate = 10;
  controller.can_degrade(1);  // applies the global degrade
  EXPECT_TRUE(controller.can_camera_upgrade(*send, true));
  // Local: the layer's rate is below its ceiling's? 10 < 10 no; the
  // allowed highest layer recorded by the global action is 1: not above.
  EXPECT_FALSE(controller.can_camera_upgrade(*send, false));
}

// The controller writes requests from the performance thread while the
// encode side takes them once per frame and clears them by compare and
// exchange: a request written in between is never lost.
TEST_F(SendSideControllerTest, RequestsAgainstTheEncodeThread) {
  TestController controller(&global_);
  NBRVideoSendSubpipelineContext* send =
      AddStream(1, 0, {{1280, 720, 30}}, false);
  std::atomic<bool> done{false};
  std::atomic<int64_t> taken{0};
  std::thread encode([&] {
    while (!done.load()) {
      const int64_t request = send->TakePerformanceRequest();
      if (request != 0 && send->ClearPerformanceRequest(request))
        taken.fetch_add(1);
    }
    const int64_t last = send->TakePerformanceRequest();
    if (last != 0 && send->ClearPerformanceRequest(last))
      taken.fetch_add(1);
  });
  for (int i = 0; i < 2000; ++i) {
    controller.degrade(1, (i % 2) == 0);
    controller.can_degrade(1);
  }
  done = true;
  encode.join();
  EXPECT_GE(taken.load(), 1);
  EXPECT_EQ(0, send->TakePerformanceRequest());
}

}  // namespace send_side_controller_test
}  // namespace nbr
