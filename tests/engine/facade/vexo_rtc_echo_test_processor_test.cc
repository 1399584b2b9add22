#include "engine/facade/vexo_rtc_echo_test_processor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_message_records.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {
namespace vexo_rtc_echo_test_processor_test_unit {

class EchoResultHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onEchoTestResult(vexortc::EchoTestResult result) override {
    log.Add("result " + std::to_string(result));
  }
  test::EventLog log;
};

// A processor of its own on a DAREvuro engine (for the worker queue, the
// bus and the room manager), with an injected wall clock.
class EchoTestProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    EchoTestProcessor::ResetLastStopTimeForTesting();
    ASSERT_NE(createDAREvuro("app", &handler_, nullptr), nullptr);
    engine_ = *CurrentDAREvuro()->context();
    EchoTestProcessor::Options options;
    options.wall_clock = [this] { return now_ms_.load(); };
    processor_ = std::make_shared<EchoTestProcessor>(engine_, options);
  }
  void TearDown() override {
    if (processor_->IsTesting())
      processor_->stopEchoTest();
    Drain();
    processor_.reset();
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  // Runs everything queued on the worker queue so far.
  void Drain() {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  // A test's time-out comes due, on the worker queue as its delayed task
  // runs it.
  void TimeOut(const std::string& session) {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE,
                             [&] { processor_->OnTimeout(session); });
  }
  // The results delivered so far (after the callback queue caught up).
  std::vector<std::string> Results(size_t expected) {
    Drain();
    if (expected > 0) {
      EXPECT_TRUE(handler_.log.WaitForCount(expected));
    }
    return handler_.log.events();
  }

  static vexortc::EchoTestConfig Config(const char* room_id,
                                        bool audio = true,
                                        bool video = true) {
    vexortc::EchoTestConfig config;
    config.room_id = room_id;
    config.uid = "tester";
    config.token = nullptr;
    config.enable_audio = audio;
    config.enable_video = video;
    return config;
  }

  void PostRoomRecord(int32_t callback_id,
                      const std::function<void(BusMessage&)>& add) {
    BusMessage record(kBusRoomCallback, VEXO_FROM_HERE);
    record.AddParam("callback_name", MakeCallbackNameParam(callback_id));
    record.AddParam("room_id", MakeTextParam("echo-room"));
    record.AddParam("spare", MakeIntParam(0));
    if (add)
      add(record);
    record.Post(engine_);
  }
  void PostEchoedAudio() {
    PostRoomRecord(kOnFirstRemoteAudioFrame, [](BusMessage& record) {
      OwnedRemoteStreamKey key("echo-room", "tester_self", 0);
      record.AddParam("key", MakeValueParam(key));
    });
  }

  EchoResultHandler handler_;
  EngineContextRef engine_{-1};  // Attached in SetUp; registers nothing.
  std::atomic<int64_t> now_ms_{1000000};
  std::shared_ptr<EchoTestProcessor> processor_;
};

TEST_F(EchoTestProcessorTest, StartChecksInOrder) {
  const std::string longest(128, 'r');
  const std::string too_long(129, 'r');
  const struct {
    vexortc::EchoTestConfig config;
    int result;
  } cases[] = {
      {Config("a b", false, false), -3},
      {Config(nullptr), -4},
      {Config(""), -4},
      {Config("a b"), -4},
      {Config("room#1"), -4},
      {Config(too_long.c_str()), -4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(processor_->startEchoTest(c.config, 2), c.result);
    EXPECT_FALSE(processor_->IsTesting());
  }
  vexortc::EchoTestConfig no_uid = Config("echo-room");
  no_uid.uid = "";
  EXPECT_EQ(processor_->startEchoTest(no_uid, 2), -4);

  // A joinRoom request in flight blocks the test until its failed ack.
  // The typed objects the room publishes.
  auto join = std::make_shared<JoinRoomRequest>();
  join->roomId = "r1";
  BusMessage request(kBusSignalingRequest, VEXO_FROM_HERE);
  request.AddParam("request_obj", std::make_shared<BusParam>(
                                      std::shared_ptr<SignalingRequest>(join),
                                      std::make_shared<std::string>("Obj")));
  request.Post(engine_);
  EXPECT_EQ(processor_->startEchoTest(Config("echo-room"), 2), -2);
  auto refused = std::make_shared<JoinRoomAck>();
  refused->roomId = "r1";
  refused->code = 500;
  BusMessage ack(kBusSignalingAck, VEXO_FROM_HERE);
  ack.AddParam("ack_name", std::make_shared<BusParam>(
                               std::shared_ptr<SignalingAck>(refused),
                               std::make_shared<std::string>("Obj")));
  ack.Post(engine_);
  EXPECT_TRUE(processor_->joined_rooms().empty());

  // A null token is accepted; a second start is refused while testing.
  ASSERT_EQ(processor_->startEchoTest(Config(longest.c_str()), 2), 0);
  EXPECT_TRUE(processor_->IsTesting());
  EXPECT_EQ(processor_->startEchoTest(Config("echo-room"), 2), -1);
  EXPECT_EQ(processor_->stopEchoTest(), 0);
  EXPECT_EQ(processor_->stopEchoTest(), -1);
}

TEST_F(EchoTestProcessorTest, IntervalAfterStop) {
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room", true, false), 2), 0);
  PostEchoedAudio();
  ASSERT_EQ(Results(1), (std::vector<std::string>{"result 0"}));
  ASSERT_EQ(processor_->stopEchoTest(), 0);
  now_ms_ += 3000;
  EXPECT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  EXPECT_FALSE(processor_->IsTesting());
  EXPECT_EQ(Results(2), (std::vector<std::string>{"result 0", "result 2"}));
  now_ms_ += 3000;
  EXPECT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  EXPECT_TRUE(processor_->IsTesting());
}

TEST_F(EchoTestProcessorTest, SuccessSilencesLaterResults) {
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  PostEchoedAudio();
  // Video is tested too: no result yet. A record of another room is ignored.
  BusMessage other(kBusRoomCallback, VEXO_FROM_HERE);
  other.AddParam("callback_name", MakeCallbackNameParam(kOnError));
  other.AddParam("room_id", MakeTextParam("other-room"));
  other.Post(engine_);
  EXPECT_TRUE(processor_->IsTesting());
  PostRoomRecord(kOnFirstRemoteVideoFrameDecoded, [](BusMessage& record) {
    record.AddParam("room", MakeTextParam("echo-room"));
    record.AddParam("user", MakeTextParam("tester_self"));
    record.AddParam("index", MakeIntParam(0));
  });
  PostRoomRecord(kOnAudioStreamBanned, [](BusMessage& record) {
    record.AddParam("user", MakeTextParam("tester_self"));
    record.AddParam("banned", MakeBoolParam(true));
  });
  ASSERT_EQ(processor_->stopEchoTest(), 0);
  EXPECT_EQ(Results(1), (std::vector<std::string>{"result 0"}));
}

TEST_F(EchoTestProcessorTest, RoomErrorStopsWithSevenOnly) {
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  PostRoomRecord(kOnError, nullptr);
  EXPECT_FALSE(processor_->IsTesting());
  EXPECT_EQ(Results(1), (std::vector<std::string>{"result 7"}));
}

TEST_F(EchoTestProcessorTest, StopEvaluatesMissingFrames) {
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room", true, false), 2), 0);
  PostRoomRecord(kOnFirstLocalAudioFrame, [](BusMessage& record) {
    record.AddParam("index", MakeIntParam(0));
  });
  ASSERT_EQ(processor_->stopEchoTest(), 0);
  EXPECT_EQ(Results(1), (std::vector<std::string>{"result 5"}));

  now_ms_ += 6000;
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room", true, false), 2), 0);
  ASSERT_EQ(processor_->stopEchoTest(), 0);
  EXPECT_EQ(Results(2), (std::vector<std::string>{"result 5", "result 3"}));
}

TEST_F(EchoTestProcessorTest, TimeoutBelongsToItsOwnTest) {
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  const std::string first = processor_->session_id();
  ASSERT_EQ(first.size(), 32u);
  ASSERT_EQ(processor_->stopEchoTest(), 0);
  Drain();
  now_ms_ += 6000;
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  const std::string second = processor_->session_id();
  ASSERT_NE(first, second);
  // The first test's time-out comes due: the second test goes on.
  TimeOut(first);
  EXPECT_TRUE(processor_->IsTesting());
  TimeOut(second);
  EXPECT_FALSE(processor_->IsTesting());
  // The first stop's evaluation (3, 4); then the time-out's 1 comes before
  // the second evaluation's results.
  EXPECT_EQ(Results(5),
            (std::vector<std::string>{"result 3", "result 4", "result 1",
                                      "result 3", "result 4"}));
}

TEST_F(EchoTestProcessorTest, RecordsWithoutNamesGoToTheEngineLog) {
  std::mutex mutex;
  std::vector<std::string> lines;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(text);
  });
  ASSERT_EQ(processor_->startEchoTest(Config("echo-room"), 2), 0);
  BusMessage empty(kBusEngineCallback, VEXO_FROM_HERE);
  empty.Post(engine_);
  BusMessage short_room(kBusRoomCallback, VEXO_FROM_HERE);
  short_room.AddParam("callback_name", MakeCallbackNameParam(kOnError));
  short_room.Post(engine_);
  SetEngineLogSink(nullptr);
  EXPECT_TRUE(processor_->IsTesting());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "Missing Callback event name"), 2);
}

TEST(EchoTestDelayTest, PlayDelayBounds) {
  const struct {
    int delay;
    int64_t ms;
  } cases[] = {{1, 2000},   {2, 2000},  {5, 5000},
               {10, 10000}, {11, 2000}, {-5, 2000}};
  for (const auto& c : cases)
    EXPECT_EQ(EchoTestProcessor::EchoDelayMs(c.delay), c.ms) << c.delay;
}

}  // namespace vexo_rtc_echo_test_processor_test_unit
}  // namespace vexo
