#include "engine/video_source/video_input_pipeline_stats.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_clock.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

using video_source_test::Fields;
using video_source_test::TestEngine;

class PipelineStatsTest : public ::testing::Test {
 public:
  PipelineStatsTest()
      : stats_(std::make_unique<VideoInputPipelineStats>(env_.engine())) {
    stats_->SetClockForTesting([this] { return now_ms_; });
    stats_->SetDelayedPosterForTesting(
        [this](int64_t delay_ns, std::function<void()> task, int64_t id) {
          timeouts_.push_back({id, delay_ns, std::move(task)});
          return true;
        },
        [this](int64_t id) { cancelled_.push_back(id); });
  }

  std::vector<std::map<std::string, std::string>> Events() {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& event : env_.Telemetry("DarEvuroCaptureEventMessage"))
      out.push_back(Fields(video_source_test::CaptureEventText(event)));
    return out;
  }
  int CountResults() {
    int n = 0;
    for (const auto& event : Events())
      n += event.at("kind") == "1" ? 1 : 0;
    return n;
  }
  void Start(const std::string& id = "cam-1") {
    VideoCaptureDeviceDescription device;
    device.device_id = id;
    device.device_name = "Camera";
    stats_->OnStart(device);
  }

  struct Timeout {
    int64_t id;
    int64_t delay_ns;
    std::function<void()> task;
  };
  TestEngine env_;
  int64_t now_ms_ = 1000000;
  std::vector<Timeout> timeouts_;
  std::vector<int64_t> cancelled_;
  std::unique_ptr<VideoInputPipelineStats> stats_;
};

TEST_F(PipelineStatsTest, StartPublishesSessionAndSchedulesFiveSecondTimeout) {
  Start();
  std::string id = stats_->capture_session_id();
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_EQ(timeouts_.size(), 1u);
  EXPECT_EQ(timeouts_[0].delay_ns, 5000000000LL);
  auto starts = env_.Messages(0x10023);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Value<int32_t>("media_type"), 1);
  EXPECT_EQ(starts[0].Value<std::string>("capture_session_id"), id);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "0");
  EXPECT_EQ(events[0]["capture_session_id"], id);
  EXPECT_EQ(events[0]["device_class"], "2");
  EXPECT_EQ(events[0]["media_device_id"], "cam-1");
}

// Each way a session ends gives exactly one result event with its value.
TEST_F(PipelineStatsTest, EachSessionEndsWithExactlyOneResult) {
  struct Case {
    const char* name;
    std::function<void(PipelineStatsTest*)> end;
    int result;
  };
  std::vector<Case> cases = {
      {"first frame",
       [](PipelineStatsTest* t) { t->stats_->OnFirstFrame(t->now_ms_ + 300); },
       0},
      {"permission",
       [](PipelineStatsTest* t) {
         t->stats_->OnCaptureError(-1000, 5, "denied");
       },
       1},
      {"busy",
       [](PipelineStatsTest* t) {
         t->stats_->OnCaptureError(-1001, 5, "busy");
       },
       2},
      {"unsupported",
       [](PipelineStatsTest* t) { t->stats_->OnCaptureError(-1002, 5, "fmt"); },
       3},
      {"other",
       [](PipelineStatsTest* t) { t->stats_->OnCaptureError(-1005, 5, "x"); },
       3},
      {"not found",
       [](PipelineStatsTest* t) { t->stats_->OnCaptureError(-1003, 5, "x"); },
       4},
      {"gone",
       [](PipelineStatsTest* t) { t->stats_->OnCaptureError(-1004, 5, "x"); },
       5},
      {"timeout", [](PipelineStatsTest* t) { t->timeouts_.back().task(); }, 6},
      {"stopped", [](PipelineStatsTest* t) { t->stats_->OnStopped(); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = GetLogReportComponent(env_.engine());
    stats_ = std::make_unique<VideoInputPipelineStats>(env_.engine());
    stats_->SetClockForTesting([this] { return now_ms_; });
    stats_->SetDelayedPosterForTesting(
        [this](int64_t delay_ns, std::function<void()> task, int64_t id) {
          timeouts_.push_back({id, delay_ns, std::move(task)});
          return true;
        },
        [this](int64_t id) { cancelled_.push_back(id); });
    size_t before = Events().size();
    Start();
    c.end(this);
    // Every later ending event adds no second result.
    stats_->OnFirstFrame(now_ms_ + 900);
    stats_->OnCaptureError(-1003, 1, "late");
    timeouts_.back().task();
    stats_->OnStopped();
    auto events = Events();
    int results = 0;
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i]["kind"] == "1") {
        ++results;
        EXPECT_EQ(events[i]["result"], std::to_string(c.result));
      }
    }
    EXPECT_EQ(results, 1);
  }
}

TEST_F(PipelineStatsTest, FirstFrameAfter300msCancelsTimeout) {
  Start();
  int64_t task_id = timeouts_[0].id;
  stats_->OnFirstFrame(now_ms_ + 300);
  ASSERT_EQ(cancelled_.size(), 1u);
  EXPECT_EQ(cancelled_[0], task_id);
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["kind"], "1");
  EXPECT_EQ(events[1]["result"], "0");
  EXPECT_EQ(events[1]["elapsed_ms"], "300");
  // A timeout that still runs finds the session finished.
  timeouts_[0].task();
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_TRUE(env_.Callbacks(69).empty());
}

TEST_F(PipelineStatsTest, TimeoutReportsDeviceFailure) {
  Start("cam-7");
  now_ms_ += 5000;
  timeouts_[0].task();
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["result"], "6");
  EXPECT_EQ(events[1]["elapsed_ms"], "5000");
  auto state = env_.Callbacks(69);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].type, 0x10002);
  EXPECT_EQ(state[0].Value<std::string>("id"), "cam-7");
  EXPECT_EQ(state[0].Value<int32_t>("type"), 3);
  EXPECT_EQ(state[0].Value<int32_t>("state"), 3);
  EXPECT_EQ(state[0].Value<int32_t>("error"), 3);
  auto error = env_.Callbacks(109);
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].type, 0x10022);
  EXPECT_EQ(error[0].Value<int32_t>("device_type"), 3);
  EXPECT_EQ(error[0].Value<int32_t>("error_code"), -3005);
}

TEST_F(PipelineStatsTest, ErrorAfterFirstFrameReportsKind3Only) {
  Start();
  stats_->OnFirstFrame(now_ms_ + 10);
  stats_->OnCaptureError(-1002, 7, "");
  auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["kind"], "3");
  EXPECT_EQ(events[2]["result"], "3");
  EXPECT_EQ(events[2]["message"], "0x7 unknown system error.");
}

TEST_F(PipelineStatsTest, ErrorWithCodeZeroAndNoTextReadsSuccess) {
  Start();
  stats_->OnCaptureError(-1005, 0, "");
  EXPECT_EQ(Events().back()["message"], "0x0 success.");
  EXPECT_EQ(Events().back()["error_code"], "0");
}

TEST_F(PipelineStatsTest, SecondStartWithoutStopChangesNothing) {
  Start("first");
  std::string id = stats_->capture_session_id();
  Start("second");
  EXPECT_EQ(stats_->capture_session_id(), id);
  EXPECT_EQ(timeouts_.size(), 1u);
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(PipelineStatsTest, StopRightAfterStartReportsStopThenResult7) {
  Start();
  stats_->OnStopped();
  auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1]["kind"], "5");
  EXPECT_EQ(events[2]["kind"], "1");
  EXPECT_EQ(events[2]["result"], "7");
  EXPECT_TRUE(stats_->capture_session_id().empty());
  // A new session may begin.
  Start();
  EXPECT_FALSE(stats_->capture_session_id().empty());
}

TEST_F(PipelineStatsTest, StopWithoutSessionOnlyLogs) {
  stats_->OnStopped();
  EXPECT_TRUE(Events().empty());
}

TEST_F(PipelineStatsTest, NoWorkerQueueMeansNoSession) {
  EngineContextRef bare;  // No runtime: no worker queue.
  VideoInputPipelineStats stats(bare);
  VideoCaptureDeviceDescription device;
  device.device_id = "cam";
  stats.OnStart(device);
  EXPECT_TRUE(stats.capture_session_id().empty());
  EngineContextRegistry::Destroy(bare.engine_id());
}

TEST_F(PipelineStatsTest, QueuedTimeoutOfDestroyedStatsDoesNothing) {
  Start();
  std::function<void()> task = timeouts_[0].task;
  stats_.reset();
  size_t before = Events().size();
  task();
  EXPECT_EQ(Events().size(), before);
  EXPECT_TRUE(env_.Callbacks(69).empty());
}

// The real worker queue path: the timeout is posted there and cancelled by id.
TEST(PipelineStatsQueueTest, FirstFrameCancelsQueuedTimeout) {
  TestEngine env;
  auto stats = std::make_unique<VideoInputPipelineStats>(env.engine());
  VideoCaptureDeviceDescription device;
  device.device_id = "cam";
  stats->OnStart(device);
  stats->OnFirstFrame(WallClockNowMs());
  env.Drain();
  EXPECT_TRUE(stats->finished());
  stats.reset();
  env.Drain();
  EXPECT_TRUE(env.Callbacks(69).empty());
}

TEST(PipelineStatsModelTest, DerivesModelFromDeviceId) {
  struct Case {
    const char* id;
    const char* model;
  };
  const Case cases[] = {
      {"usb#vid_046d&pid_0825#abc", "046D_0825"},
      {"ven_1234&dev_abcd", "1234_ABCD"},
      {"vid_046d&dev_0825", "046D_0825"},
      {"vid_04", "vid_04"},
      {"FaceTime HD Camera", "FaceTime HD Camera"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoInputPipelineStats::DeriveModelFromId(c.id), c.model)
        << c.id;
  }
}

}  // namespace
}  // namespace vexo
