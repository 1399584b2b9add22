// Local steps of single streams by their own decode load, and the instance
// driven from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_engine/engine/nbr_media_engine.h"
#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace sub_stream_perf_test {

class SubStreamLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_ = NBRVideoSubStreamPerfCtrlInternal::Create(&observer_, false, false,
                                                      false, &steady_, &wall_);
    ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(std::nullopt, true, true));
    // Past the start-up window.
    steady_.AdvanceMs(5000);
  }
  // Stream 1 main, stream 2 other.
  void SubscribeTwo() {
    ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(1)));
    ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0)));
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
  // Runs `checks` local checks with stream `id` in load state `state` and
  // the others normal; returns the last answer.
  int32_t Check(int32_t id, int32_t state, int checks) {
    ctrl_->SetLocalPerfStates({{id, state}});
    int32_t answer = -1;
    for (int i = 0; i < checks; ++i)
      answer = ctrl_->CheckLocalPerf();
    return answer;
  }

  FakeClock steady_{1000000000000};
  FakeClock wall_{1700000000000000000};
  RecordingObserver observer_;
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> ctrl_;
};

TEST_F(SubStreamLocalTest, ConsecutiveCounts) {
  SubscribeTwo();
  DegradeTo("kOtherToT1");
  // Overuse at the fourth check in a row; a normal check restarts the count.
  EXPECT_EQ(Check(2, 1, 3), 0);
  EXPECT_TRUE(ctrl_->overusing_streams().empty());
  EXPECT_EQ(Check(2, 0, 1), 0);
  EXPECT_EQ(Check(2, 1, 3), 0);
  EXPECT_EQ(Check(2, 1, 1), 1);
  EXPECT_EQ(ctrl_->overusing_streams(), std::vector<int32_t>{2});
  EXPECT_EQ(ctrl_->locally_degradable_streams(), std::vector<int32_t>{2});

  // Underuse needs twice the count.
  EXPECT_EQ(Check(2, 2, 7), 0);
  EXPECT_TRUE(ctrl_->underusing_streams().empty());
  EXPECT_TRUE(ctrl_->overusing_streams().empty());
  EXPECT_EQ(Check(2, 2, 1), 0);  // nothing higher than kOtherToT1's layer
  EXPECT_EQ(ctrl_->underusing_streams(), std::vector<int32_t>{2});

  // A changed consecutive count applies at once.
  ctrl_->SetConsecutiveCount(2);
  EXPECT_EQ(Check(1, 1, 2), 1);
  EXPECT_EQ(ctrl_->overusing_streams(), std::vector<int32_t>{1});
}

TEST_F(SubStreamLocalTest, StartupWindowLeavesLastResults) {
  auto fresh = NBRVideoSubStreamPerfCtrlInternal::Create(
      &observer_, true, false, true, &steady_, &wall_);
  ASSERT_TRUE(fresh->UpdateDegradeLevelList(std::nullopt, true, true));
  ASSERT_TRUE(fresh->UpdateSubscribe(2, Params(0)));
  fresh->SetLocalPerfStates({{2, 1}});
  steady_.AdvanceMs(4999);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(fresh->CheckLocalPerf(), 0);
  EXPECT_TRUE(fresh->overusing_streams().empty());
  steady_.AdvanceMs(1);
  for (int i = 0; i < 4; ++i)
    fresh->CheckLocalPerf();
  EXPECT_EQ(fresh->overusing_streams(), std::vector<int32_t>{2});
  // Inside a longer window again: 0, and the lists of the last run stay.
  fresh->SetStartupWindow(60000);
  fresh->SetLocalPerfStates({});
  EXPECT_EQ(fresh->CheckLocalPerf(), 0);
  EXPECT_EQ(fresh->overusing_streams(), std::vector<int32_t>{2});
}

TEST_F(SubStreamLocalTest, DegradeLocallyBelowTheGroupButNeverMute) {
  SubscribeTwo();
  DegradeTo("kOtherToS1");
  observer_.adjustments.clear();
  struct Step {
    const char* level;
    uint8_t sid, tid;
  } steps[] = {
      {"kOtherToS2", 2, 2},
      // kOtherToS3 and kOtherToS4 give no lower layer: three layers only.
      {"kOtherToT0", 2, 1},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(Check(2, 1, 4), 1) << step.level;
    observer_.adjustments.clear();
    ASSERT_TRUE(ctrl_->Degrade(false));
    ASSERT_EQ(observer_.adjustments.size(), 1u) << step.level;
    const SubStreamAdjustment& a = observer_.adjustments[0];
    EXPECT_EQ(a.pipeline_id, 2);
    EXPECT_EQ(DegradeTransitionToString(a.level), step.level);
    EXPECT_EQ(a.sid, step.sid) << step.level;
    EXPECT_EQ(a.tid, step.tid) << step.level;
    EXPECT_FALSE(a.muted);
    EXPECT_EQ(a.group, kSubStreamGroupOther);
  }
  // Next would be kOtherToMute: refused; still overusing.
  LogCapture log;
  EXPECT_EQ(Check(2, 1, 1), 0);
  EXPECT_TRUE(log.Contains("Local degradation can not mute stream!"));
  EXPECT_EQ(ctrl_->overusing_streams(), std::vector<int32_t>{2});
  EXPECT_TRUE(ctrl_->locally_degradable_streams().empty());
  // The global index did not move.
  EXPECT_EQ(Level(), "kOtherToS1");

  // A global upgrade leaves the overusing stream alone.
  observer_.adjustments.clear();
  log.Clear();
  ASSERT_TRUE(ctrl_->Upgrade(true));
  EXPECT_EQ(Level(), "kMainToT1");
  ASSERT_TRUE(ctrl_->Upgrade(true));
  EXPECT_EQ(Level(), "kOtherToT1");
  EXPECT_TRUE(
      log.Contains("[2] is in local downgrading, can not upgrade during global "
                   "upgradation"));
  for (const SubStreamAdjustment& a : observer_.adjustments)
    EXPECT_NE(a.pipeline_id, 2);
}

TEST_F(SubStreamLocalTest, UpgradeLocallyStepByStepUpToTheGroup) {
  SubscribeTwo();
  DegradeTo("kOtherToS1");
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Check(2, 1, 4), 1);
    ASSERT_TRUE(ctrl_->Degrade(false));
  }
  ASSERT_EQ(ctrl_->streams()[1].actual_tid, 1);  // at kOtherToT0 locally
  struct Step {
    const char* level;
    uint8_t sid, tid;
  } steps[] = {{"kOtherToS2", 2, 2}, {"kOtherToS1", 1, 2}};
  for (const Step& step : steps) {
    ASSERT_EQ(Check(2, 2, 8), 2) << step.level;
    observer_.adjustments.clear();
    ASSERT_TRUE(ctrl_->Upgrade(false));
    ASSERT_EQ(observer_.adjustments.size(), 1u) << step.level;
    const SubStreamAdjustment& a = observer_.adjustments[0];
    EXPECT_EQ(DegradeTransitionToString(a.level), step.level);
    EXPECT_EQ(a.sid, step.sid) << step.level;
    EXPECT_EQ(a.tid, step.tid) << step.level;
  }
  // One more step would pass the group's global position.
  LogCapture log;
  EXPECT_EQ(Check(2, 2, 1), 0);
  EXPECT_TRUE(log.Contains(
      "recvPerf: adjust(local): [2] level is higher than global position, "
      "will not change."));
  EXPECT_EQ(ctrl_->underusing_streams(), std::vector<int32_t>{2});
}

TEST_F(SubStreamLocalTest, LastStepUpReinitialisesWithoutGroupLevel) {
  ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(
      std::vector<int32_t>{kMainToT1, kOtherToT1, kOtherToS1}, std::nullopt,
      true));
  SubscribeTwo();
  ASSERT_TRUE(ctrl_->Degrade(true));
  ASSERT_EQ(Level(), "kMainToT1");
  ASSERT_EQ(Check(2, 1, 4), 1);
  observer_.adjustments.clear();
  ASSERT_TRUE(ctrl_->Degrade(false));
  ASSERT_EQ(observer_.adjustments.size(), 1u);
  EXPECT_EQ(observer_.adjustments[0].level, kOtherToT1);
  EXPECT_EQ(observer_.adjustments[0].tid, 2);

  ASSERT_EQ(Check(2, 2, 8), 2);
  observer_.adjustments.clear();
  ASSERT_TRUE(ctrl_->Upgrade(false));
  ASSERT_EQ(observer_.adjustments.size(), 1u);
  const SubStreamAdjustment& a = observer_.adjustments[0];
  EXPECT_EQ(a.pipeline_id, 2);
  EXPECT_EQ(a.level, kInitState);
  EXPECT_EQ(a.group, kSubStreamGroupAll);
  EXPECT_EQ(a.sid, 0);
  EXPECT_EQ(a.tid, 0);
}

TEST_F(SubStreamLocalTest, UnsubscribedAndDisabledArePassedOver) {
  SubscribeTwo();
  DegradeTo("kOtherToS1");
  ASSERT_EQ(Check(2, 1, 4), 1);
  ASSERT_TRUE(ctrl_->Unsubscribe(2));
  observer_.adjustments.clear();
  EXPECT_TRUE(ctrl_->Degrade(false));
  EXPECT_TRUE(observer_.adjustments.empty());

  // A stream this control muted is not degraded locally.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0)));
  DegradeTo("kOtherToMute");
  ASSERT_TRUE(ctrl_->streams()[1].perf_muted);
  EXPECT_EQ(Check(2, 1, 4), 0);
  EXPECT_EQ(ctrl_->overusing_streams(), std::vector<int32_t>{2});

  // While degraded the list (and the enable flag) cannot change.
  EXPECT_FALSE(
      ctrl_->UpdateDegradeLevelList(std::nullopt, std::nullopt, false));
  EXPECT_TRUE(ctrl_->enabled());

  // A disabled instance answers false.
  auto disabled = NBRVideoSubStreamPerfCtrlInternal::Create(
      &observer_, true, false, false, &steady_, &wall_);
  ASSERT_TRUE(disabled->UpdateSubscribe(2, Params(0)));
  EXPECT_FALSE(disabled->Degrade(false));
  EXPECT_FALSE(disabled->Upgrade(false));
}

// Every operation from several threads at once; run under ThreadSanitizer.
TEST_F(SubStreamLocalTest, ConcurrentCalls) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      ctrl_->UpdateSubscribe(i % 5, Params(i % 3));
      if (i % 7 == 0)
        ctrl_->Unsubscribe((i + 2) % 5);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      if (i % 2 == 0)
        ctrl_->Degrade(true);
      else
        ctrl_->Upgrade(i % 3 == 0);
      ctrl_->CanDegrade();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      ctrl_->SetLocalPerfStates({{i % 5, 1 + i % 2}});
      ctrl_->CheckLocalPerf();
      ctrl_->Degrade(false);
      ctrl_->GetMaxSubscribeLayer(Params(i % 4));
      ctrl_->RefreshLocalStates();
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_GE(ctrl_->current_level_index(), 0);
  EXPECT_LT(ctrl_->current_level_index(), 15);
}

}  // namespace sub_stream_perf_test
}  // namespace nbr
