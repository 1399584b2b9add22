// Global steps down and up the degrade level list and what each sends to
// the owner; the start layer of a new stream while degraded.
#include <gtest/gtest.h>

#include "media_engine/engine/nbr_media_engine.h"
#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace sub_stream_perf_test {

class SubStreamGlobalTest : public ::testing::Test {
 protected:
  void Start(SubStreamAdjustObserver* owner = nullptr) {
    ctrl_ = NBRVideoSubStreamPerfCtrlInternal::Create(
        owner ? owner : &observer_, false, false, false, &steady_, &wall_);
    ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(std::nullopt, true, true));
  }
  // Stream 1 ranks first (main), stream 2 second (other).
  void SubscribeTwo() {
    ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(1)));
    ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0)));
    ASSERT_EQ(ctrl_->main_stream_count(), 1u);
  }
  std::string Level() {
    return DegradeTransitionToString(
        ctrl_->degrade_level_list()[ctrl_->current_level_index()]);
  }
  void DegradeTo(const std::string& name) {
    for (int i = 0; i < 20 && Level() != name; ++i)
      ASSERT_TRUE(ctrl_->Degrade(true));
    ASSERT_EQ(Level(), name);
  }

  FakeClock steady_{1000000000000};
  FakeClock wall_{1700000000000000000};
  RecordingObserver observer_;
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> ctrl_;
};

TEST_F(SubStreamGlobalTest, DegradeSequenceWithSkips) {
  Start();
  SubscribeTwo();
  struct Step {
    const char* level;
    int32_t id;
    uint8_t sid, tid;
    bool muted;
    int32_t group;
  } steps[] = {
      {"kOtherToT1", 2, 0, 2, false, 1},
      {"kMainToT1", 1, 0, 2, false, 0},
      {"kOtherToS1", 2, 1, 2, false, 1},
      {"kOtherToS2", 2, 2, 2, false, 1},
      // kOtherToS3 and kOtherToS4 are skipped: no stream has a fourth layer.
      {"kOtherToT0", 2, 2, 1, false, 1},
      {"kOtherToMute", 2, 2, 1, true, 1},
      {"kMainToS1", 1, 1, 2, false, 0},
      {"kMainToS2", 1, 2, 2, false, 0},
      {"kMainToT0", 1, 2, 1, false, 0},
      {"kMainToMute", 1, 2, 1, true, 0},
  };
  for (const Step& step : steps) {
    observer_.adjustments.clear();
    ASSERT_TRUE(ctrl_->CanDegrade()) << step.level;
    ASSERT_TRUE(ctrl_->Degrade(true)) << step.level;
    EXPECT_EQ(Level(), step.level);
    ASSERT_EQ(observer_.adjustments.size(), 1u) << step.level;
    const SubStreamAdjustment& a = observer_.adjustments[0];
    EXPECT_EQ(a.pipeline_id, step.id) << step.level;
    EXPECT_EQ(a.sid, step.sid) << step.level;
    EXPECT_EQ(a.tid, step.tid) << step.level;
    EXPECT_EQ(a.muted, step.muted) << step.level;
    EXPECT_EQ(a.group, step.group) << step.level;
    EXPECT_EQ(DegradeTransitionToString(a.level), step.level);
  }
  // At the last level: nothing moves, true, and CanDegrade says no.
  LogCapture log;
  observer_.adjustments.clear();
  EXPECT_FALSE(ctrl_->CanDegrade());
  EXPECT_TRUE(ctrl_->Degrade(true));
  EXPECT_TRUE(
      log.Contains("] current level is lowest. current level index: "
                   "14, degrade_level_list size: 15"));
  EXPECT_TRUE(observer_.adjustments.empty());
  // The records carry the last target sent.
  auto streams = ctrl_->streams();
  EXPECT_TRUE(streams[0].perf_muted);
  EXPECT_EQ(streams[0].actual_sid, 2);
  EXPECT_EQ(streams[0].actual_tid, 1);
}

TEST_F(SubStreamGlobalTest, OneStreamSkipsTheOtherGroupsLevels) {
  Start();
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(0)));
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(ctrl_->Degrade(true));
    seen.push_back(Level());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"kMainToT1", "kMainToS1",
                                            "kMainToS2", "kMainToT0",
                                            "kMainToMute", "kMainToMute"}));
}

TEST_F(SubStreamGlobalTest, LastLevelTakenEvenWhenNotEffective) {
  // Only other-group levels after the start; a single (main) stream.
  Start();
  ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(
      std::vector<int32_t>{kOtherToT1, kOtherToT0}, std::nullopt, true));
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(0)));
  ASSERT_TRUE(ctrl_->Degrade(true));
  EXPECT_EQ(Level(), "kOtherToT0");
  EXPECT_TRUE(observer_.adjustments.empty());
}

TEST_F(SubStreamGlobalTest, UpgradeUnmutesAndKeepsTheOtherGroup) {
  Start();
  SubscribeTwo();
  DegradeTo("kOtherToMute");
  observer_.adjustments.clear();
  ASSERT_TRUE(ctrl_->Upgrade(true));
  EXPECT_EQ(Level(), "kOtherToT0");
  ASSERT_EQ(observer_.adjustments.size(), 1u);
  EXPECT_EQ(observer_.adjustments[0].pipeline_id, 2);
  EXPECT_FALSE(observer_.adjustments[0].muted);
  EXPECT_EQ(observer_.adjustments[0].sid, 2);
  EXPECT_EQ(observer_.adjustments[0].tid, 1);
  EXPECT_FALSE(ctrl_->streams()[1].perf_muted);

  // From kMainToS1 an upgrade skips kOtherToMute and lands on kOtherToT0;
  // the main stream keeps kMainToS1's limit.
  DegradeTo("kMainToS1");
  observer_.adjustments.clear();
  ASSERT_TRUE(ctrl_->Upgrade(true));
  EXPECT_EQ(Level(), "kOtherToT0");
  ASSERT_EQ(observer_.adjustments.size(), 1u);
  EXPECT_EQ(observer_.adjustments[0].pipeline_id, 2);
  EXPECT_EQ(ctrl_->streams()[0].actual_sid, 1);
  EXPECT_EQ(ctrl_->local_state(1)->sid, 1);

  // Up to the top: kOtherToS2, kOtherToS1, kMainToT1, kOtherToT1, start;
  // the start re-initialises both streams to their expected layer.
  std::vector<std::string> seen;
  while (ctrl_->current_level_index() != 0) {
    ASSERT_TRUE(ctrl_->Upgrade(true));
    seen.push_back(Level());
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"kOtherToS2", "kOtherToS1", "kMainToT1",
                                      "kOtherToT1", "kInitState"}));
  const SubStreamAdjustment& main_back =
      observer_.adjustments[observer_.adjustments.size() - 2];
  const SubStreamAdjustment& other_back = observer_.adjustments.back();
  EXPECT_EQ(main_back.pipeline_id, 1);
  EXPECT_EQ(other_back.pipeline_id, 2);
  for (const SubStreamAdjustment* a : {&main_back, &other_back}) {
    EXPECT_EQ(a->sid, 0);
    EXPECT_EQ(a->tid, 0);
    EXPECT_FALSE(a->muted);
    EXPECT_EQ(a->group, kSubStreamGroupAll);
    EXPECT_EQ(a->level, kInitState);
  }
  // At the top: true, nothing sent; CanUpgrade says no.
  observer_.adjustments.clear();
  EXPECT_TRUE(ctrl_->Upgrade(true));
  EXPECT_FALSE(ctrl_->CanUpgrade());
  EXPECT_TRUE(observer_.adjustments.empty());
}

TEST_F(SubStreamGlobalTest, SubscriberMutedStreamIsNeverTouched) {
  Start();
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(1)));
  SubStreamSubscribeParams muted = Params(0);
  muted.muted = true;
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, muted));
  while (ctrl_->CanDegrade())
    ASSERT_TRUE(ctrl_->Degrade(true));
  while (ctrl_->CanUpgrade())
    ASSERT_TRUE(ctrl_->Upgrade(true));
  ASSERT_FALSE(observer_.adjustments.empty());
  for (const SubStreamAdjustment& a : observer_.adjustments)
    EXPECT_EQ(a.pipeline_id, 1);
}

TEST_F(SubStreamGlobalTest, WithoutOwnerOnlyIndexAndLocalStatesMove) {
  ctrl_ = NBRVideoSubStreamPerfCtrlInternal::Create(nullptr, true, false, false,
                                                    &steady_, &wall_);
  ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(std::nullopt, true, true));
  SubscribeTwo();
  DegradeTo("kOtherToS2");
  EXPECT_EQ(ctrl_->streams()[1].actual_sid, 0);
  EXPECT_EQ(ctrl_->local_state(2)->sid, 2);
  EXPECT_EQ(ctrl_->local_state(2)->tid, 2);
  DegradeTo("kOtherToMute");
  EXPECT_FALSE(ctrl_->streams()[1].perf_muted);
}

TEST_F(SubStreamGlobalTest, DisabledAndEmptyAnswers) {
  Start();
  EXPECT_FALSE(ctrl_->CanDegrade());  // no stream
  EXPECT_FALSE(ctrl_->CanUpgrade());
  SubscribeTwo();
  EXPECT_TRUE(ctrl_->CanDegrade());
  LogCapture log;
  EXPECT_FALSE(ctrl_->CanUpgrade());
  EXPECT_TRUE(
      log.Contains("] current level is highest. current level index: "
                   "0, degrade_level_list size: 15"));
  EXPECT_FALSE(
      ctrl_->UpdateDegradeLevelList(std::nullopt, std::nullopt, false));
  EXPECT_FALSE(ctrl_->CanDegrade());
  EXPECT_FALSE(ctrl_->Degrade(true));
  EXPECT_FALSE(ctrl_->Upgrade(true));
  EXPECT_EQ(ctrl_->current_level_index(), 0);
  EXPECT_TRUE(observer_.adjustments.empty());
}

TEST_F(SubStreamGlobalTest, ConfigurationFrozenWhileDegraded) {
  Start();
  SubscribeTwo();
  ASSERT_TRUE(ctrl_->Degrade(true));
  LogCapture log;
  EXPECT_FALSE(ctrl_->UpdateDegradeLevelList(std::vector<int32_t>{kMainToT1},
                                             false, true));
  EXPECT_TRUE(
      log.Contains("in degrading, don't allow update degrade level list!"));
  EXPECT_EQ(ctrl_->degrade_level_list().size(), 15u);
  ctrl_->SetMainStreamCount(5);
  EXPECT_EQ(ctrl_->configured_main_stream_count(), 1u);
}

TEST_F(SubStreamGlobalTest, UnsubscribeKeepsLevelUntilRefresh) {
  Start();
  SubscribeTwo();
  DegradeTo("kOtherToS1");
  ASSERT_TRUE(ctrl_->Unsubscribe(1));
  ASSERT_TRUE(ctrl_->Unsubscribe(2));
  EXPECT_EQ(Level(), "kOtherToS1");
  ctrl_->RefreshLocalStates();
  EXPECT_EQ(ctrl_->current_level_index(), 0);
}

TEST_F(SubStreamGlobalTest, MaxSubscribeLayerWhileDegraded) {
  Start();
  SubscribeTwo();
  DegradeTo("kOtherToMute");
  struct Case {
    const char* name;
    int32_t priority;
    bool muted;
    uint8_t sid, tid;
    int32_t group;
  } cases[] = {
      // Ranks behind the main stream: other group, muted at its limits.
      {"other", 0, true, 2, 1, kSubStreamGroupOther},
      // Ranks first: the main-group level nearest below, kMainToT1.
      {"main", 5, false, 0, 2, kSubStreamGroupMain},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MaxSubscribeLayer answer = ctrl_->GetMaxSubscribeLayer(Params(c.priority));
    EXPECT_TRUE(answer.valid) << c.name;
    EXPECT_EQ(answer.muted, c.muted) << c.name;
    EXPECT_EQ(answer.spatial, c.sid) << c.name;
    EXPECT_EQ(answer.temporal, c.tid) << c.name;
    EXPECT_EQ(answer.decision, c.group) << c.name;
    EXPECT_EQ(answer.state_name, "kOtherToMute") << c.name;
    EXPECT_TRUE(log.Contains(
        "[camera]get_max_subscribe_layer,sid:" + std::to_string(c.sid) +
        ",tid:" + std::to_string(c.tid) + ",muted:" + (c.muted ? "1" : "0")))
        << c.name;
  }
  // A stream with fewer layers is clamped to its own last layer.
  MaxSubscribeLayer answer =
      ctrl_->GetMaxSubscribeLayer(Params(0, {{30, 640, 360, 600}}));
  EXPECT_EQ(answer.spatial, 0);
  EXPECT_TRUE(answer.muted);
  // The resolution floor applies, the expected layer does not.
  ctrl_->UpdateConfigure(0.25f, std::nullopt);
  answer = ctrl_->GetMaxSubscribeLayer(Params(0));
  EXPECT_EQ(answer.spatial, 1);
}

}  // namespace sub_stream_perf_test
}  // namespace nbr
