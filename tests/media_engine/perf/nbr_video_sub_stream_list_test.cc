// The subscribed stream list: validation, ranking, main stream count,
// active-speaker order, unsubscribe, and the layer a new stream may start
// with while the control is not degraded.
#include <gtest/gtest.h>

#include "media_engine/engine/nbr_media_engine.h"
#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace sub_stream_perf_test {

class SubStreamListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_ = NBRVideoSubStreamPerfCtrlInternal::Create(&observer_, true, false,
                                                      false, &steady_, &wall_);
    ASSERT_TRUE(ctrl_->UpdateDegradeLevelList(std::nullopt, true, true));
  }
  FakeClock steady_{1000000000000};  // second 1000 of the monotonic clock
  FakeClock wall_{1700000000123456789};
  RecordingObserver observer_;
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> ctrl_;
};

TEST_F(SubStreamListTest, InvalidParametersLeaveTheListUnchanged) {
  struct Case {
    const char* name;
    std::vector<VideoDescription> layers;
    uint8_t expected_sid, actual_sid, expected_tid, actual_tid;
    const char* log;
  } cases[] = {
      {"no layers", {}, 0, 0, 0, 0, "video description size: 0"},
      {"expected sid past the layers", ThreeLayers(), 3, 2, 0, 0,
       "expected_sub_sid(3) or actual_sub_sid (2) is invalid, video "
       "description size: 3"},
      {"actual sid past the layers", ThreeLayers(), 0, 5, 0, 0,
       "is invalid, video description size: 3"},
      {"actual layer larger than expected", ThreeLayers(), 2, 0, 0, 0,
       "actual subsribe pixels(921600) greater than expected subscribe "
       "pxiels(57600), actual_sub_sid: 0, expected_sub_sid: 2"},
      {"more temporal layers than expected", ThreeLayers(), 0, 0, 1, 2,
       "actual_sub_tid(2)"},
  };
  SubStreamSubscribeParams good = Params(0);
  ASSERT_TRUE(ctrl_->UpdateSubscribe(7, good));
  for (const Case& c : cases) {
    LogCapture log;
    SubStreamSubscribeParams params;
    params.descriptions = c.layers;
    params.expected_sid = c.expected_sid;
    params.actual_sid = c.actual_sid;
    params.expected_tid = c.expected_tid;
    params.actual_tid = c.actual_tid;
    params.priority = 9;
    EXPECT_FALSE(ctrl_->UpdateSubscribe(7, params)) << c.name;
    EXPECT_FALSE(ctrl_->UpdateSubscribe(8, params)) << c.name;
    EXPECT_TRUE(log.Contains("subscribe params is invalid!")) << c.name;
    EXPECT_TRUE(log.Contains(c.log)) << c.name;
    auto streams = ctrl_->streams();
    ASSERT_EQ(streams.size(), 1u) << c.name;
    EXPECT_EQ(streams[0].priority, 0) << c.name;
  }
  // Expected tid 0 (no limit) accepts any actual limit; a smaller actual
  // layer than expected is fine.
  SubStreamSubscribeParams lower = Params(0);
  lower.expected_tid = 0;
  lower.actual_tid = 2;
  lower.actual_sid = 1;
  EXPECT_TRUE(ctrl_->UpdateSubscribe(8, lower));
}

TEST_F(SubStreamListTest, RankingAndReplacement) {
  std::vector<VideoDescription> small = {{30, 640, 360, 600}};
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(0, small)));
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0)));         // more pixels
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, Params(5, small)));  // priority
  ASSERT_TRUE(ctrl_->UpdateSubscribe(4, Params(0, small)));  // ties with 1
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{3, 2, 1, 4}));
  // The pixel count of the expected layer ranks, not of the top layer.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0, ThreeLayers(), 2)));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{3, 1, 4, 2}));
  // Re-subscribing replaces the record in place of duplicating it.
  SubStreamSubscribeParams changed = Params(7, small);
  changed.muted = true;
  ASSERT_TRUE(ctrl_->UpdateSubscribe(4, changed));
  auto streams = ctrl_->streams();
  ASSERT_EQ(streams.size(), 4u);
  EXPECT_EQ(streams[0].pipeline_id, 4);
  EXPECT_TRUE(streams[0].muted);
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{4, 3, 1, 2}));
}

TEST_F(SubStreamListTest, MainStreamCount) {
  ctrl_->SetMainStreamCount(3);
  // One stream: 1 whatever is configured.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(0)));
  EXPECT_EQ(ctrl_->main_stream_count(), 1u);
  // Equal streams: half of them.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, Params(0)));
  EXPECT_EQ(ctrl_->main_stream_count(), 1u);
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, Params(0)));
  ASSERT_TRUE(ctrl_->UpdateSubscribe(4, Params(0)));
  EXPECT_EQ(ctrl_->main_stream_count(), 2u);
  EXPECT_EQ(ctrl_->local_state(1)->group, kSubStreamGroupMain);
  EXPECT_EQ(ctrl_->local_state(2)->group, kSubStreamGroupMain);
  EXPECT_EQ(ctrl_->local_state(3)->group, kSubStreamGroupOther);
  EXPECT_EQ(ctrl_->local_state(4)->group, kSubStreamGroupOther);
  // One stream differs: the configured count.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(5, Params(1)));
  EXPECT_EQ(ctrl_->main_stream_count(), 3u);
  EXPECT_EQ(ctrl_->local_state(5)->group, kSubStreamGroupMain);
  EXPECT_EQ(ctrl_->local_state(3)->group, kSubStreamGroupOther);
  // Unsubscribing recomputes and refreshes.
  ASSERT_TRUE(ctrl_->Unsubscribe(5));
  EXPECT_EQ(ctrl_->main_stream_count(), 2u);
  EXPECT_FALSE(ctrl_->local_state(5).has_value());
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(SubStreamListTest, LocalStateFollowsActualLayer) {
  SubStreamSubscribeParams params = Params(0);
  params.actual_sid = 2;
  params.actual_tid = 1;
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, params));
  auto state = ctrl_->local_state(1);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->group, kSubStreamGroupMain);
  EXPECT_EQ(state->sid, 2);
  EXPECT_EQ(state->tid, 1);
}

TEST_F(SubStreamListTest, ActiveSpeakerMovesFirstAndBack) {
  ctrl_->UpdateConfigure(std::optional<bool>(true));
  for (int32_t id : {1, 2, 3})
    ASSERT_TRUE(ctrl_->UpdateSubscribe(id, Params(0)));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{1, 2, 3}));

  SubStreamSubscribeParams speaking = Params(0);
  speaking.as_priority = 1;
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, speaking));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(ctrl_->streams()[0].as_start, 1000);

  // A later speaker ranks behind the earlier one; the earlier one keeps its
  // start at repeated updates.
  steady_.AdvanceSec(5);
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, speaking));
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, speaking));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(ctrl_->streams()[0].as_start, 1000);
  EXPECT_EQ(ctrl_->streams()[1].as_start, 1005);

  // Speaker 3 stops: cleared at once, behind the speaker; among the equal
  // streams the earlier order stays.
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, Params(0)));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{2, 3, 1}));
  // Starting again takes the new second.
  steady_.AdvanceSec(1);
  ASSERT_TRUE(ctrl_->UpdateSubscribe(3, speaking));
  EXPECT_EQ(ctrl_->streams()[1].pipeline_id, 3);
  EXPECT_EQ(ctrl_->streams()[1].as_start, 1006);
}

TEST_F(SubStreamListTest, ActiveSpeakerOffKeepsOrderButRecordsStart) {
  for (int32_t id : {1, 2})
    ASSERT_TRUE(ctrl_->UpdateSubscribe(id, Params(0)));
  SubStreamSubscribeParams speaking = Params(0);
  speaking.as_priority = 1;
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, speaking));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ctrl_->streams()[1].as_start, INT32_MAX);
  // The start was recorded all along: turning the feature on ranks it at
  // the next update with the original second.
  steady_.AdvanceSec(3);
  ctrl_->UpdateConfigure(std::optional<bool>(true));
  ASSERT_TRUE(ctrl_->UpdateSubscribe(2, speaking));
  EXPECT_EQ(PipelineOrder(*ctrl_), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(ctrl_->streams()[0].as_start, 1000);
}

TEST_F(SubStreamListTest, UnsubscribeUnknownAndRefreshOnEmpty) {
  LogCapture log;
  EXPECT_FALSE(ctrl_->Unsubscribe(42));
  EXPECT_TRUE(
      log.Contains("subscribe stream subpipeline id cann't found, pipeline "
                   "id: 42"));
  ctrl_->SetMainStreamCount(2);
  for (int32_t id : {1, 2})
    ASSERT_TRUE(ctrl_->UpdateSubscribe(id, Params(0)));
  EXPECT_EQ(ctrl_->main_stream_count(), 1u);
  EXPECT_TRUE(ctrl_->Unsubscribe(1));
  EXPECT_TRUE(ctrl_->Unsubscribe(2));
  EXPECT_FALSE(ctrl_->Unsubscribe(2));
  EXPECT_EQ(ctrl_->main_stream_count(), 1u);
  ctrl_->RefreshLocalStates();
  EXPECT_EQ(ctrl_->main_stream_count(), 2u);
  EXPECT_EQ(ctrl_->current_level_index(), 0);
}

TEST_F(SubStreamListTest, MaxSubscribeLayerWhenNotDegraded) {
  ASSERT_TRUE(ctrl_->UpdateSubscribe(1, Params(0)));
  MaxSubscribeLayer answer = ctrl_->GetMaxSubscribeLayer(Params(0));
  EXPECT_TRUE(answer.valid);
  EXPECT_FALSE(answer.muted);
  EXPECT_EQ(answer.spatial, 0);
  EXPECT_EQ(answer.temporal, 0);
  EXPECT_EQ(answer.decision, kSubStreamGroupAll);
  EXPECT_EQ(answer.state_name, "kInitState");
  EXPECT_EQ(answer.time_ms, 1700000000123);

  // Disabled: not valid.
  EXPECT_FALSE(
      ctrl_->UpdateDegradeLevelList(std::nullopt, std::nullopt, false));
  answer = ctrl_->GetMaxSubscribeLayer(Params(0));
  EXPECT_FALSE(answer.valid);
  EXPECT_EQ(answer.decision, kSubStreamGroupAll);
}

TEST_F(SubStreamListTest, MaxSubscribeLayerRefusesInvalidParameters) {
  // A publisher's empty or short description list must not be read past its
  // end: the answer is the starting record.
  struct Case {
    const char* name;
    std::vector<VideoDescription> layers;
    uint8_t expected_sid;
  } cases[] = {
      {"empty", {}, 0},
      {"short", {{30, 320, 180, 200}}, 2},
  };
  for (const Case& c : cases) {
    LogCapture log;
    SubStreamSubscribeParams params = Params(0, c.layers, c.expected_sid);
    MaxSubscribeLayer answer = ctrl_->GetMaxSubscribeLayer(params);
    EXPECT_TRUE(log.Contains("subscribe params is invalid!")) << c.name;
    EXPECT_TRUE(answer.valid) << c.name;
    EXPECT_FALSE(answer.muted) << c.name;
    EXPECT_EQ(answer.spatial, 0) << c.name;
    EXPECT_EQ(answer.temporal, 0) << c.name;
    EXPECT_EQ(answer.decision, kSubStreamGroupAll) << c.name;
  }
}

}  // namespace sub_stream_perf_test
}  // namespace nbr
