// The statistics cache's telemetry: the task-queue stall check and its
// task statistics event, the data-channel flush, the media statistics
// events of each cycle and the text forms of "OnSysStats".
#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stats_cache.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/stream_stats/task_stall_check.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/support/manual_stats_cache_clock.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace stats_cache_events_test {

// A queue whose current task waits until the test releases it.
class StallableQueue {
 public:
  explicit StallableQueue(const std::string& name)
      : name_(name + "_" + std::to_string(getpid())),
        queue_(std::make_shared<TaskQueue>(-1, name_)) {
    queue_->Start();
  }
  ~StallableQueue() {
    Release();
    queue_->Quit();
    queue_->Stop(false);
  }
  // Posts a task that blocks until the next Release; returns once it runs.
  void Block() {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    int ticket = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ticket = ++blocked_;
    }
    queue_->PostTask(VEXO_FROM_HERE, [this, ticket, &started] {
      started.set_value();
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this, ticket] { return released_ >= ticket; });
    });
    running.wait();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = blocked_;
    }
    cv_.notify_all();
  }
  // Returns once every task posted before has finished.
  void Drain() {
    queue_->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  const std::string& name() const { return name_; }

 private:
  const std::string name_;
  std::shared_ptr<TaskQueue> queue_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int blocked_ = 0;
  int released_ = 0;
};

class NullObserver : public StatsObserver {
 public:
  void OnStreamStats(const std::string&, const StreamStatsSummary&) override {}
};

struct LogLine {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

class StatsCacheEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTelemetryRecorder();
    engine_ = EngineContextRef(EngineContextRegistry::Create());
    bus_ = std::make_shared<MessageBus>();
    bus_->SetEnabled(true);
    engine_.SetComponent(kSlotMessageBus, bus_);
    MessageBus::Subscribe(
        0x10008, [this](const BusMessage& m) { records_.push_back(m); },
        "events_test", engine_);
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      lines_.push_back({severity, tag, function, text});
    });
    cache_ = std::make_unique<StatsCache>(engine_);
  }
  void TearDown() override {
    cache_.reset();
    SetEngineLogSink(nullptr);
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  // The stall warnings the check reported for `queue` (event 9991).
  std::vector<std::string> StallDocuments(const std::string& queue) {
    std::vector<std::string> found;
    for (const TelemetryCall& call : recorder_->CallsOf("WriteRtcError")) {
      const std::string& text = std::any_cast<const std::string&>(call.args[0]);
      if (std::any_cast<int64_t>(call.args[1]) == 9991 &&
          text.find(queue) != std::string::npos)
        found.push_back(text);
    }
    return found;
  }
  std::vector<LogLine> Lines(const std::string& containing) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::vector<LogLine> found;
    for (const LogLine& line : lines_) {
      if (line.text.find(containing) != std::string::npos)
        found.push_back(line);
    }
    return found;
  }

  // Makes the cache anew with a clock that the test advances.
  std::shared_ptr<ManualStatsCacheClock> UseManualClock() {
    auto clock = std::make_shared<ManualStatsCacheClock>();
    cache_.reset();
    cache_ = std::make_unique<StatsCache>(engine_, clock);
    recorder_->ClearCalls();
    return clock;
  }
  size_t TaskChecks() {
    return recorder_->CallsOf("WriteRtcTaskStatistics").size();
  }

  EngineContextRef engine_;
  std::shared_ptr<MessageBus> bus_;
  std::vector<BusMessage> records_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
  std::mutex log_mutex_;
  std::vector<LogLine> lines_;
  std::unique_ptr<StatsCache> cache_;
};

// Parses `json` with the system's Python and prints the stall fields.
std::string ParsedByPython(const std::string& json) {
  std::string path = vexo_test::MakeTempFile("vexo_stall_doc_", ".json");
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file)
    return "cannot write " + path;
  std::fputs(json.c_str(), file);
  std::fclose(file);
  std::string command =
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print(list(d.keys()), d[\"error_type\"], d[\"lasting_times\"], "
      "type(d[\"taskqueue_id\"]).__name__)' " +
      path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  if (pipe)
    pclose(pipe);
  std::remove(path.c_str());
  return out;
}

TEST_F(StatsCacheEventsTest, StalledQueueIsWarnedFromItsThirdCheckOn) {
  StallableQueue queue("h98a_stalled");
  cache_->CheckTaskQueues();  // The queue gets its tracker entry, idle.
  queue.Block();
  cache_->CheckTaskQueues();  // Lasting times 1: no warning yet.
  EXPECT_TRUE(StallDocuments(queue.name()).empty());
  cache_->CheckTaskQueues();  // Lasting times 2.
  cache_->CheckTaskQueues();  // Lasting times 3.
  std::vector<std::string> documents = StallDocuments(queue.name());
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_NE(documents[0].find("\"lasting_times\":2"), std::string::npos);
  EXPECT_NE(documents[1].find("\"lasting_times\":3"), std::string::npos);
  EXPECT_EQ(ParsedByPython(documents[0]),
            "['error_type', 'taskqueue_id', 'taskqueue_name', 'task_info', "
            "'lasting_times'] deadlock warning 2 int\n");
  std::vector<LogLine> lines = Lines("taskqueue_name: " + queue.name());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].severity, kEngineLogError);
  EXPECT_EQ(lines[0].tag, "RtcUtil");
  EXPECT_EQ(lines[0].function, "TaskReports");
  EXPECT_EQ(lines[0].text.rfind("rtc deadlock warning, error_type: deadlock "
                                "warning, taskqueue_id: ",
                                0),
            0u);
  EXPECT_NE(lines[0].text.find(", deadlock_from: "), std::string::npos);
  EXPECT_NE(lines[0].text.find(", lasting_times: 2"), std::string::npos);

  // Once the task finishes the stall is over.
  queue.Release();
  queue.Drain();
  cache_->CheckTaskQueues();
  cache_->CheckTaskQueues();
  EXPECT_EQ(StallDocuments(queue.name()).size(), 2u);
}

TEST_F(StatsCacheEventsTest, SlowButFinishingAndIdleQueuesAreNeverWarned) {
  StallableQueue slow("h98a_slow");
  StallableQueue idle("h98a_idle");
  cache_->CheckTaskQueues();
  for (int i = 0; i < 4; ++i) {
    // A task finishes between every two checks while another one runs.
    slow.Release();
    slow.Block();
    cache_->CheckTaskQueues();
  }
  EXPECT_TRUE(StallDocuments(slow.name()).empty());
  EXPECT_TRUE(StallDocuments(idle.name()).empty());
}

TEST_F(StatsCacheEventsTest, PastTheAbortPointOutsideAutoTestsOnlyLogs) {
  cache_->SetDeadlockAbort(true, 2);
  StallableQueue queue("h98a_abort");
  cache_->CheckTaskQueues();
  queue.Block();
  for (int i = 0; i < 4; ++i)
    cache_->CheckTaskQueues();  // Lasting times 1, 2, 3 (past 2), 4.
  // Every stall check still warns and reports.
  EXPECT_EQ(StallDocuments(queue.name()).size(), 3u);
  // One more error line per stall, not per check.
  std::vector<LogLine> extra =
      Lines("task queue " + queue.name() + " is stalled past the abort point");
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].severity, kEngineLogError);
}

// A new cache takes the stall abort from the log report's server values only
// in automated test runs.
TEST_F(StatsCacheEventsTest, AutoTestRunsTakeTheAbortFromTheServerValues) {
  GetLogReportComponent(engine_)->SetServerConfig(true, 3);
  struct Case {
    bool auto_test;
    bool enabled;
    int32_t threshold;
  } cases[] = {{false, false, 2147483647}, {true, true, 3}};
  for (const Case& c : cases) {
    ProcessParameterTable::SetAutoTest(c.auto_test);
    StatsCache cache(engine_);
    EXPECT_EQ(cache.deadlock_abort_enabled(), c.enabled);
    EXPECT_EQ(cache.deadlock_abort_threshold(), c.threshold);
  }
  ProcessParameterTable::SetAutoTest(false);
}

// Only automated test runs ("rtc.enable_auto_test") end the process once a
// stall passes the abort point.
TEST_F(StatsCacheEventsTest, AutoTestRunsAbortPastTheAbortPoint) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ProcessParameterTable::SetAutoTest(true);
        cache_->SetDeadlockAbort(true, 1);
        StallableQueue queue("h98a_dies");
        cache_->CheckTaskQueues();
        queue.Block();
        cache_->CheckTaskQueues();
        cache_->CheckTaskQueues();  // Lasting times 2, past 1.
      },
      "");
}

TEST_F(StatsCacheEventsTest, TaskStatisticsEventListsEveryQueueButItsOwn) {
  StallableQueue queue("h98a_counted");
  // A task's finish is counted after its body returns: the second task
  // starts only once the first one is counted as finished.
  queue.Drain();
  queue.Drain();
  recorder_->ClearCalls();
  cache_->CheckTaskQueues();
  std::vector<TelemetryCall> calls =
      recorder_->CallsOf("WriteRtcTaskStatistics");
  ASSERT_EQ(calls.size(), 1u);
  const auto& records =
      std::any_cast<const std::vector<QueueTaskStatsRecord>&>(calls[0].args[0]);
  bool counted = false;
  for (const QueueTaskStatsRecord& record : records) {
    ASSERT_TRUE(record.queue_name);
    EXPECT_NE(*record.queue_name, "rtc_task_statistics_queue");
    if (*record.queue_name == queue.name()) {
      counted = true;
      EXPECT_EQ(*record.posted_total, 2);
      EXPECT_GE(*record.finished_total, 1);
      EXPECT_EQ(*record.started_total, 2);
      EXPECT_EQ(*record.finished_before, 0);
      ASSERT_TRUE(record.worst_execute);
      EXPECT_EQ(*record.worst_execute->queue_name, queue.name());
    }
  }
  EXPECT_TRUE(counted);
  const auto& worst = std::any_cast<const WorstTaskPair&>(calls[0].args[1]);
  EXPECT_TRUE(worst.longest_execute && worst.longest_pickup);
  // Nothing was collected yet: the three flags are 0.
  EXPECT_EQ(std::any_cast<float>(calls[0].args[2]), 0.0f);
  EXPECT_EQ(std::any_cast<float>(calls[0].args[4]), 0.0f);
}

TEST_F(StatsCacheEventsTest, FlushReportsOnlyWhatWasCountedAndResetsThen) {
  auto stats = std::make_shared<DcMessageStats>();
  cache_->SetDcMessageStats(stats);
  cache_->FlushDcMessageStats();  // Nothing counted: no event.
  EXPECT_TRUE(recorder_->CallsOf("WriteRtcMessageStatistics").empty());

  stats->OnMessageSent("peer", "me", "", 1, false, 10, 1);
  stats->OnMessageAcked("peer", 12, 3, 4, 1, 1);
  cache_->FlushDcMessageStats();
  std::vector<TelemetryCall> calls =
      recorder_->CallsOf("WriteRtcMessageStatistics");
  ASSERT_EQ(calls.size(), 1u);
  const auto& users =
      std::any_cast<const std::vector<DcUserMessageEntry>&>(calls[0].args[0]);
  ASSERT_FALSE(users.empty());
  ASSERT_TRUE(users[0].sent);
  EXPECT_EQ(*users[0].sent, 1);
  EXPECT_EQ(std::any_cast<const std::string&>(calls[0].args[2]), "");

  // The flush that reported reset the counters: nothing new, no event.
  cache_->FlushDcMessageStats();
  EXPECT_EQ(recorder_->CallsOf("WriteRtcMessageStatistics").size(), 1u);

  // Destroying the cache reports what is pending once more.
  stats->OnRoomMessageSent("me", "room", false, 5);
  cache_.reset();
  EXPECT_EQ(recorder_->CallsOf("WriteRtcMessageStatistics").size(), 2u);
}

// Every cycle with a report writes one media statistics event per record
// the stream statistics parser produced: the published stream's audio and
// video records and the subscribed stream's audio record (its report has
// no video of it), in stream-key order with audio before video.
TEST_F(StatsCacheEventsTest, EveryCycleReportsTheMediaStatisticsOfEachStream) {
  std::map<std::string, StreamStatsEntry> entries;
  entries["pub"].direction = 0;
  entries["pub"].room_id = "room";
  entries["pub"].media_stream_id = "m-pub";
  entries["sub"].direction = 1;
  entries["sub"].room_id = "room";
  entries["sub"].media_stream_id = "m-sub";
  cache_->UpdateStreams(entries, 2000, false, false);
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
  auto perf = std::make_unique<RTCPerformanceStats>("RTCPerformance", 1);
  perf->cpu_app_usage = 0.25;
  report->AddStats(std::move(perf));
  auto stream = [&](const char* id, std::vector<std::string> tracks) {
    auto s = std::make_unique<RTCMediaStreamStats>(id, 1);
    s->track_ids = std::move(tracks);
    report->AddStats(std::move(s));
  };
  stream("RTCMediaStream_m-pub", {"pa", "pv"});
  stream("RTCMediaStream_m-sub", {"sa"});
  auto rtp = [&](bool outbound, const char* id, const char* track,
                 const char* kind) {
    std::unique_ptr<RTCRtpStreamStats> object;
    if (outbound)
      object = std::make_unique<RTCOutboundRtpStreamStats>(id, 1);
    else
      object = std::make_unique<RTCInboundRtpStreamStats>(id, 1);
    object->track_id = std::string(track);
    object->media_type = std::string(kind);
    report->AddStats(std::move(object));
  };
  rtp(true, "o1", "pa", "audio");
  rtp(true, "o2", "pv", "video");
  rtp(false, "i1", "sa", "audio");
  cache_->OnStatsReport(report);
  cache_->OnStatsReport(nullptr);  // No report: no media statistics.
  cache_->OnStatsReport(report);
  std::vector<TelemetryCall> calls =
      recorder_->CallsOf("WriteRtcMediaStatistics");
  ASSERT_EQ(calls.size(), 6u);
  const char* kinds[] = {"audio", "video", "audio"};
  const char* directions[] = {"up", "up", "down"};
  for (size_t i = 0; i < calls.size(); ++i) {
    const TelemetryCall& call = calls[i];
    const auto& slots = std::any_cast<const StreamStatsSlots&>(call.args[0]);
    auto text = [&slots](int position) {
      std::shared_ptr<const void> value = slots.At(position);
      return value ? *static_cast<const std::string*>(value.get())
                   : std::string("absent");
    };
    EXPECT_EQ(text(stream_field::media_type), kinds[i % 3]);
    EXPECT_EQ(text(stream_field::direction), directions[i % 3]);
    EXPECT_EQ(text(stream_field::room_id), "room");
    // No room rated the network: the room's levels stay absent.
    EXPECT_FALSE(slots.At(stream_field::local_tx_qoe_qos_network_quality));
    const auto& performance =
        std::any_cast<const PerformanceValues&>(call.args[1]);
    EXPECT_EQ(performance.cpu_app_usage.value_or(-1), 0.25f);
    EXPECT_EQ(std::any_cast<float>(call.args[4]), 1.0f);
  }

  // A room that rates its network puts its levels into its streams' records.
  class RatingObserver : public StatsObserver {
   public:
    void OnStreamStats(const std::string&, const StreamStatsSummary&) override {
    }
    bool OnRoomQualityInfos(const std::string& room_id,
                            const std::vector<StreamQualityInfo>& infos,
                            uintptr_t* word) override {
      *word = infos.size();
      return room_id == "room";
    }
    void GetRoomNetworkQuality(const std::string&,
                               int32_t* tx,
                               int32_t* rx,
                               uintptr_t word) override {
      *tx = 2;
      *rx = static_cast<int32_t>(word) + 1;
    }
  } rating;
  cache_->AddObserver(&rating);
  recorder_->ClearCalls();
  cache_->OnStatsReport(report);
  cache_->RemoveObserver(&rating);
  calls = recorder_->CallsOf("WriteRtcMediaStatistics");
  ASSERT_EQ(calls.size(), 3u);
  for (const TelemetryCall& call : calls) {
    const auto& slots = std::any_cast<const StreamStatsSlots&>(call.args[0]);
    auto level = [&slots](int position) {
      std::shared_ptr<const void> value = slots.At(position);
      return value ? *static_cast<const int32_t*>(value.get()) : -1;
    };
    EXPECT_EQ(level(stream_field::local_tx_qoe_qos_network_quality), 2);
    EXPECT_EQ(level(stream_field::local_rx_qoe_qos_network_quality), 3);
  }
}

TEST_F(StatsCacheEventsTest, SystemRecordTextsHaveSixDecimals) {
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
  auto perf = std::make_unique<RTCPerformanceStats>("RTCPerformance", 1);
  perf->cpu_app_usage = 0.25;
  perf->total_memory_usage = uint64_t{1} << 40;
  report->AddStats(std::move(perf));
  cache_->OnStatsReport(report);
  cache_->ReportSystemStats();
  ASSERT_EQ(records_.size(), 1u);
  auto text = [this](const char* name) {
    for (const auto& param : records_[0].params()) {
      if (param.first == name)
        return *param.second->text;
    }
    return std::string("missing");
  };
  EXPECT_EQ(text("cpu_app_usage"), "0.250000");
  EXPECT_EQ(text("total_memoroy_usage"), "1099511627776");
  EXPECT_EQ(text("total_memory_raito"), "0.000000");
}

// Messages counted on four threads while the cycle, the checks and the
// flushes run and rooms come and go: every sent message is reported once.
TEST_F(StatsCacheEventsTest, ConcurrentFeedsAreReportedExactlyOnce) {
  auto stats = std::make_shared<DcMessageStats>();
  cache_->SetDcMessageStats(stats);
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stats, t] {
      const std::string peer = "peer_" + std::to_string(t % 2);
      for (int i = 0; i < kPerThread; ++i) {
        stats->OnMessageSent(peer, "me", "", 1, false, 8, 1);
        stats->OnMessageAcked(peer, 3, 1, 1, 1, 1);
      }
    });
  }
  threads.emplace_back([this] {
    rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
    for (int i = 0; i < 50; ++i) {
      cache_->OnStatsReport(report);
      cache_->ReportSystemStats();
    }
  });
  threads.emplace_back([this] {
    NullObserver observer;
    for (int i = 0; i < 50; ++i) {
      cache_->AddObserver(&observer);
      cache_->RemoveObserver(&observer);
    }
  });
  for (int i = 0; i < 50; ++i) {
    cache_->FlushDcMessageStats();
    cache_->CheckTaskQueues();
  }
  for (std::thread& thread : threads)
    thread.join();
  cache_->FlushDcMessageStats();
  int64_t sent = 0;
  for (const TelemetryCall& call :
       recorder_->CallsOf("WriteRtcMessageStatistics")) {
    for (const DcUserMessageEntry& entry :
         std::any_cast<const std::vector<DcUserMessageEntry>&>(call.args[0]))
      sent += entry.sent ? *entry.sent : 0;
  }
  EXPECT_EQ(sent, 4 * kPerThread);
}

// The task-queue check runs every 5 s and the data-channel flush every
// 10 s of the cache's clock, and only then; the cache stops both when it
// goes.
TEST_F(StatsCacheEventsTest, TimersRunOnTheCachesClock) {
  std::shared_ptr<ManualStatsCacheClock> clock = UseManualClock();
  EXPECT_EQ(clock->task_count(), 2u);
  auto stats = std::make_shared<DcMessageStats>();
  cache_->SetDcMessageStats(stats);
  stats->OnMessageSent("peer", "me", "", 1, false, 10, 1);
  clock->Advance(4999);
  EXPECT_EQ(TaskChecks(), 0u);
  clock->Advance(1);
  EXPECT_EQ(TaskChecks(), 1u);
  EXPECT_TRUE(recorder_->CallsOf("WriteRtcMessageStatistics").empty());
  clock->Advance(5000);
  EXPECT_EQ(TaskChecks(), 2u);
  EXPECT_EQ(recorder_->CallsOf("WriteRtcMessageStatistics").size(), 1u);
  clock->Advance(20000);
  EXPECT_EQ(TaskChecks(), 6u);
  cache_.reset();
  EXPECT_EQ(clock->task_count(), 0u);
}

// On the timer: a queue whose task does not finish is first warned at the
// third check (the first sees it idle, the second counts one check), and a
// slow queue whose tasks keep finishing is never warned.
TEST_F(StatsCacheEventsTest, TimedChecksWarnOnlyAStalledQueue) {
  std::shared_ptr<ManualStatsCacheClock> clock = UseManualClock();
  StallableQueue stalled("h98t_stalled");
  StallableQueue slow("h98t_slow");
  clock->Advance(5000);  // First check: both idle.
  stalled.Block();
  slow.Block();
  clock->Advance(5000);  // Second check.
  EXPECT_TRUE(StallDocuments(stalled.name()).empty());
  slow.Release();
  slow.Block();
  clock->Advance(5000);  // Third check.
  std::vector<std::string> documents = StallDocuments(stalled.name());
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0].find("\"lasting_times\":2"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    slow.Release();
    slow.Block();
    clock->Advance(5000);
  }
  EXPECT_TRUE(StallDocuments(slow.name()).empty());
  EXPECT_EQ(StallDocuments(stalled.name()).size(), 4u);
}

// A flush that finds nothing to report resets nothing: a failure counted
// before is still in the report of the next flush that has something.
TEST_F(StatsCacheEventsTest, TimedFlushResetsOnlyAfterAReport) {
  std::shared_ptr<ManualStatsCacheClock> clock = UseManualClock();
  auto stats = std::make_shared<DcMessageStats>();
  cache_->SetDcMessageStats(stats);
  stats->OnMessageFailed("peer", 1, 5, 1);
  clock->Advance(10000);
  EXPECT_TRUE(recorder_->CallsOf("WriteRtcMessageStatistics").empty());
  stats->OnMessageSent("peer", "me", "", 1, false, 10, 1);
  clock->Advance(10000);
  std::vector<TelemetryCall> calls =
      recorder_->CallsOf("WriteRtcMessageStatistics");
  ASSERT_EQ(calls.size(), 1u);
  const auto& users =
      std::any_cast<const std::vector<DcUserMessageEntry>&>(calls[0].args[0]);
  ASSERT_EQ(users.size(), 1u);
  ASSERT_TRUE(users[0].sent && users[0].failed);
  EXPECT_EQ(*users[0].sent, 1);
  EXPECT_EQ(*users[0].failed, 1);
  // That report reset the counters: the next flushes write nothing.
  clock->Advance(20000);
  EXPECT_EQ(recorder_->CallsOf("WriteRtcMessageStatistics").size(), 1u);
}

}  // namespace stats_cache_events_test
}  // namespace vexo
