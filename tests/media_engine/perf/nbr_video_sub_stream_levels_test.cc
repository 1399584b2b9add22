// Degrade level lists, the level map, route validation, configuration and
// the target layer of a stream at a level.
#include <gtest/gtest.h>

#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace sub_stream_perf_test {

class SubStreamLevelsTest : public ::testing::Test {
 protected:
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> Make(bool is_screen,
                                                          bool enable_mute) {
    return NBRVideoSubStreamPerfCtrlInternal::Create(
        &observer_, enable_mute, is_screen, false, &steady_, &wall_);
  }
  FakeClock steady_{1000000000000};
  FakeClock wall_{1700000000000000000};
  RecordingObserver observer_;
};

TEST_F(SubStreamLevelsTest, DefaultListsByTypeAndMute) {
  struct Case {
    bool is_screen;
    bool enable_mute;
    const char* text;
  } cases[] = {
      {false, true,
       "kInitState->kOtherToT1->kMainToT1->kOtherToS1->kOtherToS2->kOtherToS3->"
       "kOtherToS4->kOtherToT0->kOtherToMute->kMainToS1->kMainToS2->kMainToS3->"
       "kMainToS4->kMainToT0->kMainToMute"},
      {false, false,
       "kInitState->kOtherToT1->kMainToT1->kOtherToS1->kOtherToS2->kOtherToS3->"
       "kOtherToS4->kOtherToT0->kMainToS1->kMainToS2->kMainToS3->kMainToS4->"
       "kMainToT0"},
      {true, true, "kInitState->kMainToT1->kMainToT0->kMainToMute"},
      {true, false, "kInitState->kMainToT1->kMainToT0"},
  };
  for (const Case& c : cases) {
    auto ctrl = Make(c.is_screen, c.enable_mute);
    EXPECT_EQ(NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString(
                  ctrl->degrade_level_list()),
              c.text)
        << c.is_screen << c.enable_mute;
    EXPECT_FALSE(ctrl->enabled());
  }
  EXPECT_EQ(NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString({}),
            "");
}

TEST_F(SubStreamLevelsTest, EnableMuteSwitchesTheDefaultList) {
  auto ctrl = Make(false, false);
  EXPECT_EQ(ctrl->degrade_level_list().size(), 13u);
  ASSERT_TRUE(ctrl->UpdateDegradeLevelList(std::nullopt, true, true));
  EXPECT_TRUE(ctrl->enable_mute());
  EXPECT_EQ(ctrl->degrade_level_list().size(), 15u);
  ASSERT_TRUE(ctrl->level_info(kOtherToMute).has_value());
  ASSERT_TRUE(ctrl->UpdateDegradeLevelList(std::nullopt, false, true));
  EXPECT_EQ(ctrl->degrade_level_list().size(), 13u);
  EXPECT_FALSE(ctrl->level_info(kOtherToMute).has_value());
}

TEST_F(SubStreamLevelsTest, LevelMapIsCumulativePerGroup) {
  auto ctrl = Make(false, true);
  struct Case {
    int32_t level;
    SubStreamGroup group;
    uint8_t sid;
    uint8_t tid;
  } cases[] = {
      {kInitState, kSubStreamGroupAll, 0, 0},
      {kOtherToT1, kSubStreamGroupOther, 0, 2},
      {kMainToT1, kSubStreamGroupMain, 0, 2},
      {kOtherToS2, kSubStreamGroupOther, 2, 2},
      {kOtherToT0, kSubStreamGroupOther, 4, 1},
      {kOtherToMute, kSubStreamGroupOther, 4, 1},
      {kMainToS1, kSubStreamGroupMain, 1, 2},
      {kMainToT0, kSubStreamGroupMain, 4, 1},
      {kMainToMute, kSubStreamGroupMain, 4, 1},
  };
  for (const Case& c : cases) {
    auto info = ctrl->level_info(c.level);
    ASSERT_TRUE(info.has_value()) << c.level;
    EXPECT_EQ(info->group, c.group) << c.level;
    EXPECT_EQ(info->sid, c.sid) << c.level;
    EXPECT_EQ(info->tid, c.tid) << c.level;
  }
}

TEST_F(SubStreamLevelsTest, RouteValidation) {
  struct Case {
    const char* name;
    std::vector<int32_t> route;
    bool enable_mute;
    bool accepted;
    const char* list_after;  // list in force afterwards
    const char* log;         // a line that must have been written
  } cases[] = {
      {"layer given back",
       {kInitState, kOtherToT1, kOtherToS2, kOtherToS1},
       false,
       false,
       "kInitState->kMainToT1->kMainToT0",
       "error position: kOtherToS1"},
      {"temporal layers given back",
       {kMainToT0, kMainToT1},
       false,
       false,
       "kInitState->kMainToT1->kMainToT0",
       "error position: kMainToT1"},
      {"start prepended",
       {kOtherToT1, kMainToT1},
       false,
       true,
       "kInitState->kOtherToT1->kMainToT1",
       "] degrade level list: kInitState->kOtherToT1->kMainToT1"},
      {"mute dropped when mute is off",
       {kInitState, kOtherToT1, kOtherToMute, kMainToMute},
       false,
       true,
       "kInitState->kOtherToT1",
       nullptr},
      {"mute kept when mute is on",
       {kInitState, kOtherToT1, kOtherToMute},
       true,
       true,
       "kInitState->kOtherToT1->kOtherToMute",
       nullptr},
      {"unknown name",
       {kInitState, kOtherToT1, kDegradeTransitionUnknown},
       false,
       false,
       "kInitState->kMainToT1->kMainToT0",
       "degrade list is invalid! level list: "},
      {"start inside the route",
       {kInitState, kOtherToT1, kInitState},
       false,
       false,
       "kInitState->kMainToT1->kMainToT0",
       "degrade list is invalid! level list: "},
      {"value outside the table",
       {kInitState, 42},
       false,
       false,
       "kInitState->kMainToT1->kMainToT0",
       "degrade list is invalid! level list: "},
      {"groups tracked apart",
       {kOtherToS2, kMainToS1, kOtherToS3, kMainToT0},
       false,
       true,
       "kInitState->kOtherToS2->kMainToS1->kOtherToS3->kMainToT0",
       nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // A screen instance, so the list in force before is the short one.
    auto ctrl = Make(true, false);
    EXPECT_EQ(ctrl->UpdateDegradeLevelList(c.route, c.enable_mute, true),
              c.accepted)
        << c.name;
    EXPECT_EQ(NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString(
                  ctrl->degrade_level_list()),
              c.list_after)
        << c.name;
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.name;
    }
  }
}

TEST_F(SubStreamLevelsTest, MissingEnableDisables) {
  LogCapture log;
  auto ctrl = Make(false, false);
  ASSERT_TRUE(ctrl->UpdateDegradeLevelList(std::nullopt, std::nullopt, true));
  EXPECT_TRUE(ctrl->enabled());
  EXPECT_FALSE(ctrl->UpdateDegradeLevelList(std::vector<int32_t>{kOtherToT1},
                                            true, std::nullopt));
  EXPECT_FALSE(ctrl->enabled());
  EXPECT_TRUE(log.Contains("subperf is disabeld!"));
  // Nothing else changed while refusing.
  EXPECT_FALSE(ctrl->enable_mute());
  EXPECT_EQ(ctrl->degrade_level_list().size(), 13u);
  EXPECT_FALSE(ctrl->UpdateDegradeLevelList(std::nullopt, std::nullopt, false));
  EXPECT_FALSE(ctrl->enabled());
}

TEST_F(SubStreamLevelsTest, Configuration) {
  LogCapture log;
  auto ctrl = Make(false, false);
  ctrl->UpdateConfigure(0.25f, 12.9);
  EXPECT_FLOAT_EQ(ctrl->min_resolution_scale(), 0.25f);
  EXPECT_EQ(ctrl->min_framerate(), 12);
  EXPECT_TRUE(
      log.Contains("update configure: min_resolution_scale_: 0.25 "
                   "|min_framerate_: 12"));
  ctrl->UpdateConfigure(std::nullopt, 7.0);
  EXPECT_FLOAT_EQ(ctrl->min_resolution_scale(), 0.25f);
  EXPECT_EQ(ctrl->min_framerate(), 7);
  ctrl->UpdateConfigure(std::optional<bool>(true));
  EXPECT_TRUE(ctrl->enable_active_speaker());
  EXPECT_TRUE(log.Contains("update configure: enable_active_speaker_: 1"));
  ctrl->UpdateConfigure(std::optional<bool>());
  EXPECT_TRUE(ctrl->enable_active_speaker());

  ctrl->SetConsecutiveCount(std::nullopt);
  EXPECT_EQ(ctrl->consecutive_count(), 4);
  ctrl->SetConsecutiveCount(6);
  EXPECT_EQ(ctrl->consecutive_count(), 6);
  ctrl->SetMainStreamCount(3);
  EXPECT_EQ(ctrl->configured_main_stream_count(), 3u);
  ctrl->SetMainStreamCount(-1);
  EXPECT_EQ(ctrl->configured_main_stream_count(), 3u);
  ctrl->SetStartupWindow(100);
  EXPECT_EQ(ctrl->startup_window_ms(), 100);
}

TEST_F(SubStreamLevelsTest, TargetLayerResolutionFloor) {
  // Layers 1280x720, 640x360, 320x180; a level spatial limit of 2.
  struct Case {
    float scale;
    uint8_t expected_sid;
    uint8_t target_sid;
  } cases[] = {
      {0.25f, 0, 1},  // 230400 >= 0.25 * 921600: floor at index 1
      {0.5f, 0, 0},   // no lower layer qualifies: the floor is the top
      {0.0f, 0, 2},   // default: the floor is the last layer
      {0.0f, 2, 2},   // the expected layer is already smaller
  };
  auto ctrl = Make(false, true);
  SubStreamRecord record;
  record.descriptions = ThreeLayers();
  for (const Case& c : cases) {
    ctrl->UpdateConfigure(c.scale, std::nullopt);
    record.expected_sid = c.expected_sid;
    uint8_t sid = 9, tid = 9;
    ctrl->TargetLayerAt(record, kOtherToS2, &sid, &tid);
    EXPECT_EQ(sid, c.target_sid) << c.scale;
    EXPECT_EQ(tid, 2) << c.scale;  // kOtherToS2 follows kOtherToT1
  }
  // The level limit is clamped to the layers the stream has.
  ctrl->UpdateConfigure(0.0f, std::nullopt);
  record.expected_sid = 0;
  uint8_t sid = 9, tid = 9;
  ctrl->TargetLayerAt(record, kOtherToS4, &sid, &tid);
  EXPECT_EQ(sid, 2);
  // The expected layer wins over a larger layer of the level.
  record.expected_sid = 1;
  ctrl->TargetLayerAt(record, kMainToT1, &sid, &tid);
  EXPECT_EQ(sid, 1);
  EXPECT_EQ(tid, 2);
}

TEST_F(SubStreamLevelsTest, TargetLayerFrameRateFloor) {
  struct Case {
    int32_t min_framerate;
    int32_t fps;
    int32_t level;
    uint8_t tid;
  } cases[] = {
      {10, 30, kOtherToT0, 2},  // floor(7.5) < 10, floor(15) >= 10
      {10, 30, kOtherToT1, 2},
      {10, 15, kOtherToT0, 0},  // floors 3 and 7: no temporal limit
      {10, 15, kOtherToT1, 0},
      {0, 30, kOtherToT0, 1},
      {7, 30, kOtherToT0, 1},   // floor(7.5) = 7 >= 7
      {10, 30, kOtherToS1, 0},  // a level without temporal limit
      {10, 40, kOtherToT0, 1},  // floor(10) >= 10
  };
  SubStreamRecord record;
  for (const Case& c : cases) {
    auto ctrl = Make(false, true);
    // A route where kOtherToS1 comes before any temporal level.
    if (c.level == kOtherToS1) {
      ASSERT_TRUE(ctrl->UpdateDegradeLevelList(
          std::vector<int32_t>{kOtherToS1, kOtherToT0}, std::nullopt, true));
    }
    ctrl->UpdateConfigure(std::nullopt, c.min_framerate);
    record.descriptions = ThreeLayers(c.fps);
    uint8_t sid = 9, tid = 9;
    ctrl->TargetLayerAt(record, c.level, &sid, &tid);
    EXPECT_EQ(tid, c.tid) << c.min_framerate << " " << c.fps << " " << c.level;
  }
}

}  // namespace sub_stream_perf_test
}  // namespace nbr
