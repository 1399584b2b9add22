#include "engine/components/event_bus_observer_impl.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/net_event_sink.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace event_bus_observer_impl_test_unit {

class EventBusObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    engine_->InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(*engine_);
    CreateEventBusObserver(*engine_);
  }
  void TearDown() override {
    DestroyEventBusObserver(*engine_);
    engine_->ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }
  void Drain() {
    if (std::shared_ptr<TaskQueue> queue = engine_->GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  std::vector<std::string> LogLines(const std::vector<std::string>& all) {
    std::vector<std::string> found;
    for (const std::string& line : all)
      if (line.find("trace") != std::string::npos)
        found.push_back(line);
    return found;
  }

  std::shared_ptr<EngineContextRef> engine_;
};

TEST_F(EventBusObserverTest, BandwidthStatesSwitchTheTrace) {
  std::mutex mutex;
  std::vector<std::string> lines;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(text);
  });
  std::shared_ptr<LogReport> report = GetLogReportComponent(*engine_);
  rtc::NetEventSink* sink = rtc::NetEventSink::Current();
  ASSERT_NE(sink, nullptr);
  LogSdkEnv::Instance().SetBandwidthState(-1);
  sink->OnBandwidthStateChangeEvent(2);
  EXPECT_EQ(LogSdkEnv::Instance().SendIntervalMs(), 120000u);
  sink->OnBandwidthStateChangeEvent(3);
  sink->OnBandwidthStateChangeEvent(3);
  // The log SDK is not told of state 3: its pacing stays that of state 2.
  EXPECT_EQ(LogSdkEnv::Instance().SendIntervalMs(), 120000u);
  Drain();
  EXPECT_FALSE(report->trace_enabled());
  sink->OnBandwidthStateChangeEvent(1);
  Drain();
  EXPECT_TRUE(report->trace_enabled());
  EXPECT_EQ(LogSdkEnv::Instance().SendIntervalMs(), 3000u);
  LogSdkEnv::Instance().SetBandwidthState(0);
  SetEngineLogSink(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(LogLines(lines),
            (std::vector<std::string>{
                "OnBandwidthStateChangeEvent: 3 stop trace begin",
                "OnBandwidthStateChangeEvent: 3 stop trace end",
                "OnBandwidthStateChangeEvent: 3 stop trace begin",
                "OnBandwidthStateChangeEvent: 3 stop trace end",
                "OnBandwidthStateChangeEvent: 1 restart trace"}));
}

TEST_F(EventBusObserverTest, ProxyStatesBecomeEventsAndRecords) {
  const struct {
    int state;
    int code;
    int telemetry;
  } cases[] = {{1, 0, 1},   {4, 0, 4},   {5, 1, 5},    {128, 2, 6},
               {129, 0, 1}, {130, 3, 7}, {131, 4, 8},  {132, 7, 11},
               {133, 0, 1}, {134, 5, 9}, {135, 6, 10}, {999, 0, 1}};
  std::vector<int32_t> codes;
  MessageBus::Subscribe(
      kBusEngineCallback,
      [&](const BusMessage& message) {
        if (BusValueAt<int32_t>(message, 1) == kOnSocks5ProxyStats) {
          codes.push_back(*BusParamByName<int32_t>(message, "code"));
          EXPECT_EQ(*BusParamByName<std::string>(message, "cmd"), "CONNECT");
        }
      },
      "EventBusObserverTest", *engine_);
  for (const auto& c : cases) {
    rtc::NetEventSink::Current()->OnProxyEvent("10.0.0.1:1080", "l", "r",
                                               "CONNECT", c.state, 0);
  }
  std::vector<TelemetryCall> events;
  for (const TelemetryCall& e : RecordedCalls(*engine_))
    if (e.operation == "WriteRtcUdpProxy")
      events.push_back(e);
  ASSERT_EQ(events.size(), std::size(cases));
  ASSERT_EQ(codes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(codes[i], cases[i].code) << cases[i].state;
    EXPECT_EQ(ArgInt(events[i], 1), cases[i].telemetry) << cases[i].state;
    EXPECT_EQ(ArgText(events[i], 0), "10.0.0.1:1080");
  }
}

TEST_F(EventBusObserverTest, CreateTwiceKeepsTheFirst) {
  std::shared_ptr<EventBusObserverImpl> first =
      GetEventBusObserver(*engine_).lock();
  CreateEventBusObserver(*engine_);
  EXPECT_EQ(GetEventBusObserver(*engine_).lock(), first);
  EXPECT_EQ(InstalledEventBusObserverForTesting(), first.get());
}

TEST_F(EventBusObserverTest, DestroyingAnyEngineLeavesNoObserver) {
  EngineContextRef second;
  second.InitRuntime();
  CreateEventBusObserver(second);
  EXPECT_EQ(InstalledEventBusObserverForTesting(),
            GetEventBusObserver(second).lock().get());
  DestroyEventBusObserver(*engine_);
  EXPECT_EQ(rtc::NetEventSink::Current(), nullptr);
  EXPECT_EQ(InstalledEventBusObserverForTesting(), nullptr);
  DestroyEventBusObserver(second);
  second.ShutdownRuntime();
  EngineContextRegistry::Destroy(second.engine_id());
}

// A notification that read the process-wide slot before the destroy hook
// cleared it finishes before the observer is released.
TEST_F(EventBusObserverTest, DestroyWaitsForANotificationInFlight) {
  test::Latch inside;
  test::Latch release;
  MessageBus::Subscribe(
      kBusEngineCallback,
      [&](const BusMessage&) {
        inside.Open();
        release.Wait();
      },
      "EventBusObserverTest", *engine_);
  std::weak_ptr<EventBusObserverImpl> observer = GetEventBusObserver(*engine_);
  rtc::NetEventSink* sink = rtc::NetEventSink::Current();
  std::thread notifier(
      [sink] { sink->OnProxyEvent("p", "l", "r", "CONNECT", 5, 0); });
  ASSERT_TRUE(inside.Wait());
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    DestroyEventBusObserver(*engine_);
    destroyed = true;
  });
  // The slot is cleared at once; the observer stays until the call returns.
  while (rtc::NetEventSink::Current() != nullptr)
    std::this_thread::yield();
  EXPECT_FALSE(destroyed.load());
  EXPECT_FALSE(observer.expired());
  release.Open();
  notifier.join();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_TRUE(observer.expired());
}

}  // namespace event_bus_observer_impl_test_unit
}  // namespace vexo
