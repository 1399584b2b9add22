#include "rtc/util/logsdk/src/log_transfer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/proto/log_sdk_config.pb.h"
#include "rtc/util/logsdk/src/event_tracking_handler.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "rtc/util/logsdk/src/memory_record_buffer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::HexOf;
using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

// The process-wide transfer starts each test as a fresh process has it,
// whatever the tests before left, with its root and log directory in a
// scratch dir.
class LogTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/root/");
    LogSdkEnv::Instance().SetLogPath(dir_.path() + "/logs");
    transfer_.upload_jobs().WaitForJobsForTesting();
    transfer_.ResetForTesting();
    transfer_.SetTaskPoster(
        [this](LogTransfer::Task task) { tasks_.push_back(std::move(task)); });
    transfer_.SetBatchHandler([this](std::list<PendingRecord>& batch) {
      batches_.push_back(
          std::vector<PendingRecord>(batch.begin(), batch.end()));
    });
    transfer_.upload_service().SetSendObserverForTesting(
        [this](int32_t type, int32_t code, const std::string& payload) {
          std::lock_guard<std::mutex> lock(sent_mutex_);
          sent_.push_back({type, code, payload});
        });
    // Jobs run against a stand-in endpoint that accepts every chunk: no
    // request leaves the process.
    LogUploadJobManager& jobs = transfer_.upload_jobs();
    jobs.SetTransportForTesting(
        [](const std::string&, const std::map<std::string, std::string>&,
           const std::string&,
           std::function<void(int32_t, const std::string&)> done) {
          done(200, "{}");
          return std::unique_ptr<AsyncHttpClient>();
        });
    jobs.SetPauseForTesting([](int) {});
    jobs.SetJobObserverForTesting(
        [this](int32_t id, const std::vector<std::string>& files, bool del) {
          job_requests_.push_back({id, files, del});
        });
  }

  void TearDown() override { transfer_.upload_jobs().WaitForJobsForTesting(); }

  void RunTasks() {
    while (!tasks_.empty()) {
      LogTransfer::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }

  // Text log lines written so far.
  std::string TextLog() {
    transfer_.text_log().Flush(true);
    std::string all;
    const std::string dir = dir_.path() + "/logs/rtc-sdk";
    for (const std::string& name :
         logsdk::ListDirectory(dir, logsdk::kListFiles))
      all += dir_.Read("logs/rtc-sdk/" + name);
    return all;
  }

  // Records of the record files in the prepare directory, in file order.
  std::vector<std::string> StoredRecords() {
    std::vector<std::string> names =
        logsdk::ListDirectory(logsdk::PrepareDir(), logsdk::kListFiles);
    std::sort(names.begin(), names.end());
    std::vector<std::string> records;
    for (const std::string& name : names) {
      MappedRecordFile file;
      if (!file.Open(logsdk::PrepareDir() + "/" + name, false,
                     LogSdkEnv::Instance().MemoryBufferSize()))
        continue;
      for (uint32_t at = 20; uint32_t length = file.RecordLength(at);
           at = file.NextOffset(at))
        records.emplace_back(reinterpret_cast<const char*>(file.RecordData(at)),
                             length);
    }
    return records;
  }

  struct SentMessage {
    int32_t type;
    int32_t code;
    std::string payload;
  };
  struct JobRequest {
    int32_t job_id;
    std::vector<std::string> files;
    bool delete_sources;
  };

  std::vector<SentMessage> Sent(int32_t type) {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    std::vector<SentMessage> of_type;
    for (const auto& m : sent_) {
      if (m.type == type)
        of_type.push_back(m);
    }
    return of_type;
  }

  void ClearSent() {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    sent_.clear();
  }

  ScratchDir dir_;
  LogTransfer& transfer_ = LogTransfer::Instance();
  std::deque<LogTransfer::Task> tasks_;
  std::vector<std::vector<PendingRecord>> batches_;
  std::mutex sent_mutex_;
  std::vector<SentMessage> sent_;
  std::vector<JobRequest> job_requests_;
};

TEST_F(LogTransferTest, BatchOfTwentyAndBatchSizeZero) {
  for (int i = 0; i < 19; ++i)
    transfer_.Record(3, "s", 7, "r" + std::to_string(i));
  RunTasks();
  EXPECT_TRUE(batches_.empty());
  transfer_.Record(3, "s", 7, "r19");
  RunTasks();
  ASSERT_EQ(1u, batches_.size());
  ASSERT_EQ(20u, batches_[0].size());
  EXPECT_EQ("r0", batches_[0][0].record);
  EXPECT_EQ(3, batches_[0][0].instance_id);
  EXPECT_EQ(0u, transfer_.PendingCount());

  transfer_.SetBatchSize(0);
  transfer_.Record(1, "s", 7, "a");
  transfer_.Record(1, "s", 7, "b");
  RunTasks();
  ASSERT_EQ(3u, batches_.size());
  EXPECT_EQ(1u, batches_[2].size());

  // Flush hands over what is pending through a task of its own.
  transfer_.SetBatchSize(20);
  transfer_.Record(1, "s", 7, "c");
  RunTasks();
  transfer_.Flush();
  ASSERT_EQ(1u, tasks_.size());
  RunTasks();
  ASSERT_EQ(4u, batches_.size());
  EXPECT_EQ("c", batches_[3][0].record);
  transfer_.Flush();
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(LogTransferTest, EnablingASessionWritesPendingRecordsDisablingStops) {
  for (int i = 0; i < 5; ++i)
    transfer_.Record(1, "s1", 0x0102 + i, "p" + std::to_string(i));
  RunTasks();
  ASSERT_EQ(5u, transfer_.PendingCount());
  transfer_.SetWebSocketUpload("s1", true);
  std::vector<std::string> stored = StoredRecords();
  ASSERT_EQ(5u, stored.size());
  EXPECT_EQ("0102" + HexOf("p0"), HexOf(stored[0]));
  EXPECT_EQ("0106" + HexOf("p4"), HexOf(stored[4]));
  EXPECT_FALSE(transfer_.realtime_upload_running());
  // The lock file of this process is held.
  EXPECT_TRUE(
      logsdk::FileExists(logsdk::LockDir() + "/_" + logsdk::ProcessIdText()));

  // A real-time record starts the upload service; without batching of
  // real-time records it takes no batch road.
  transfer_.Record(1, "s1", 9, "live");
  EXPECT_TRUE(transfer_.realtime_upload_running());
  EXPECT_TRUE(tasks_.empty());
  EXPECT_EQ(6u, StoredRecords().size());

  // A record whose session is enabled while its task waits is written by
  // the task.
  transfer_.Record(1, "s2", 11, "late");
  transfer_.SetWebSocketUpload("s2", true);
  RunTasks();
  stored = StoredRecords();
  EXPECT_EQ("000b" + HexOf("late"), HexOf(stored.back()));

  transfer_.SetWebSocketUpload("absent", false);
  EXPECT_TRUE(transfer_.realtime_upload_running());
  transfer_.SetWebSocketUpload("s1", false);
  EXPECT_TRUE(transfer_.realtime_upload_running());
  transfer_.SetWebSocketUpload("s2", false);
  EXPECT_FALSE(transfer_.realtime_upload_running());
}

TEST_F(LogTransferTest, FirstServerTimeWins) {
  int64_t now_ns = 5000000000;
  transfer_.SetSteadyClockForTesting([&] { return now_ns; });
  auto time_payload = [](uint64_t ms) {
    std::string p(8, '\0');
    for (int i = 0; i < 8; ++i)
      p[i] = static_cast<char>(ms >> (56 - 8 * i));
    return p;
  };
  EXPECT_EQ(0u, transfer_.GetServerTimeMs());
  transfer_.StartServerTimeSync();
  now_ns += 300000000;  // the answer after 300 ms
  transfer_.OnServerMessage(10, time_payload(0));
  transfer_.OnServerMessage(10, "short");
  EXPECT_EQ(0u, transfer_.GetServerTimeMs());
  transfer_.OnServerMessage(10, time_payload(1700000000000ULL));
  EXPECT_EQ(1700000000150ULL, transfer_.GetServerTimeMs());
  now_ns += 1000000000;
  transfer_.OnServerMessage(10, time_payload(42));
  transfer_.StartServerTimeSync();
  EXPECT_EQ(1700000001150ULL, transfer_.GetServerTimeMs());
}

std::string DenyPayload(
    const char* app,
    std::vector<std::pair<int, int>> kinds,
    std::vector<std::pair<int, std::vector<std::pair<int, bool>>>> fields) {
  ConfigFromServer config;
  if (app)
    config.set_rtc_app_id(app);
  for (const auto& k : kinds)
    (*config.mutable_event_deny_config())[k.first].set_deny_type(
        static_cast<EventDenyConfig::DenyType>(k.second));
  for (const auto& f : fields) {
    EventDenyConfig& rule = (*config.mutable_event_deny_config())[f.first];
    for (const auto& n : f.second)
      (*rule.mutable_field_list())[n.first] = n.second;
  }
  return config.SerializeAsString();
}

TEST_F(LogTransferTest, DenyConfigurations) {
  EXPECT_FALSE(transfer_.IsEventDenied("app", 20));
  EXPECT_FALSE(transfer_.IsFieldDenied("app", 21, 5));
  // Kind 0 for 20, kind 1 for 21 with fields 3, 5 (false still counts),
  // kind 5 for 22 (skipped).
  transfer_.OnServerMessage(
      3, DenyPayload("app", {{20, 0}, {21, 1}, {22, 5}},
                     {{21, {{3, true}, {5, false}}}, {22, {{1, true}}}}));
  EXPECT_TRUE(transfer_.IsEventDenied("app", 20));
  EXPECT_FALSE(transfer_.IsEventDenied("app", 21));
  EXPECT_FALSE(transfer_.IsEventDenied("app", 22));
  EXPECT_TRUE(transfer_.IsFieldDenied("app", 21, 5));
  EXPECT_TRUE(transfer_.IsFieldDenied("app", 21, 3));
  EXPECT_FALSE(transfer_.IsFieldDenied("app", 21, 4));
  EXPECT_FALSE(transfer_.IsFieldDenied("app", 22, 1));
  EXPECT_FALSE(transfer_.IsEventDenied("other", 20));

  // Without field 1 nothing changes, not even the batch size.
  ConfigFromServer no_app;
  no_app.set_log_upload_batch(1);
  transfer_.OnServerMessage(3, no_app.SerializeAsString());
  transfer_.Record(1, "s", 1, "x");
  RunTasks();
  EXPECT_TRUE(batches_.empty());
  EXPECT_TRUE(transfer_.IsEventDenied("app", 20));

  // An empty field 2 clears both lists; field 3 sets the batch size.
  ConfigFromServer clear;
  clear.set_rtc_app_id("app");
  clear.set_log_upload_batch(2);
  transfer_.OnServerMessage(3, clear.SerializeAsString());
  EXPECT_FALSE(transfer_.IsEventDenied("app", 20));
  EXPECT_FALSE(transfer_.IsFieldDenied("app", 21, 5));
  transfer_.Record(1, "s", 1, "y");
  RunTasks();
  ASSERT_EQ(1u, batches_.size());
  EXPECT_EQ(2u, batches_[0].size());

  // A payload that does not parse is dropped with one line; an unknown
  // type is ignored.
  transfer_.OnServerMessage(3, std::string("\x0a\x05\x61", 3));
  transfer_.OnServerMessage(77, "whatever");
  const std::string log = TextLog();
  EXPECT_NE(std::string::npos, log.find("[RTC LOGSDK DISABLE EVENT][I]"));
  EXPECT_NE(std::string::npos, log.find("): 20\n"));
  EXPECT_NE(std::string::npos, log.find("[RTC LOGSDK DISABLE FIELD]"));
  size_t first = log.find("parse config error");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, log.find("parse config error", first + 1));
}

TEST_F(LogTransferTest, DownSamplingSavesAndRestores) {
  transfer_.AddApp("a");
  transfer_.OnServerMessage(3, DenyPayload("a", {{7, 0}}, {}));
  transfer_.SaveDenyConfig();
  transfer_.SetAllDeniedEvents(EventTrackingHandler::LightDownSampleKeys());
  EXPECT_TRUE(Sent(7).empty());
  EXPECT_TRUE(transfer_.IsEventDenied("a", 42));
  EXPECT_FALSE(transfer_.IsEventDenied("a", 7));
  transfer_.SetAllDeniedEvents(EventTrackingHandler::FullDownSampleKeys());
  ASSERT_EQ(1u, Sent(7).size());
  EXPECT_EQ("set all down sample", Sent(7)[0].payload);
  EXPECT_EQ(70u, EventTrackingHandler::FullDownSampleKeys().size());
  transfer_.RestoreDenyConfig();
  EXPECT_TRUE(transfer_.IsEventDenied("a", 7));
  EXPECT_FALSE(transfer_.IsEventDenied("a", 42));
}

std::string RecoveryPayload(int job,
                            const std::string& url,
                            int file_type = 0,
                            int upload_type = 0,
                            int value = 0) {
  LogRecovery r;
  r.set_job_id(job);
  r.set_upload_url(url);
  r.set_file_type(static_cast<LogRecovery::FileType>(file_type));
  r.set_upload_type(static_cast<LogRecovery::UploadType>(upload_type));
  r.set_upload_value(value);
  r.set_parameter("param");
  r.set_start_time(0);
  r.set_end_time(4000000000ULL);
  return r.SerializeAsString();
}

TEST_F(LogTransferTest, SalvageServedOnceAndAcknowledged) {
  transfer_.SetReportUrl("wss://Report.Example:8443/report");
  transfer_.WriteLog(2, "T", "f.cc", "1", "a line for the salvage");
  const std::string url = "https://report.example/upload";
  transfer_.OnServerMessage(8, RecoveryPayload(7, url, 0, 1, 300));
  transfer_.OnServerMessage(8, RecoveryPayload(7, url + "2", 0, 1, 300));
  EXPECT_EQ(url + "2", transfer_.upload_jobs().UploadUrl());
  ASSERT_EQ(1u, job_requests_.size());
  const auto job = job_requests_[0];
  EXPECT_EQ(7, job.job_id);
  EXPECT_FALSE(job.delete_sources);
  ASSERT_EQ(1u, job.files.size());  // the text log file, flushed first
  LogUploadJobManager::JobParameters parameters;
  ASSERT_TRUE(transfer_.upload_jobs().JobParametersOf(7, &parameters));
  EXPECT_EQ(307200, parameters.upload_value);
  ASSERT_EQ(1u, Sent(9).size());
  EXPECT_EQ("00000007", HexOf(Sent(9)[0].payload));

  // Another kind goes to the recovery handler (only the first installed).
  std::vector<std::string> handled;
  transfer_.SetRecoveryHandler(
      [&](int32_t id, uint16_t module, const std::string& parameter) {
        handled.push_back(std::to_string(id) + "/" + std::to_string(module) +
                          "/" + parameter);
      });
  transfer_.SetRecoveryHandler([&](int32_t, uint16_t, const std::string&) {
    handled.push_back("second");
  });
  transfer_.OnServerMessage(8, RecoveryPayload(8, url, 2));
  EXPECT_EQ(std::vector<std::string>{"8/2/param"}, handled);
  EXPECT_EQ(1u, job_requests_.size());

  transfer_.OnServerMessage(8, "\x08");
  EXPECT_NE(std::string::npos, TextLog().find("parse log salvage failed"));
}

// The salvage request chooses where archives go: only https on the report
// host or an allowed host is taken; a refused URL empties the stored one,
// starts no job and is reported.
TEST_F(LogTransferTest, SalvageRefusesUploadUrls) {
  transfer_.SetReportUrl("wss://report.example/report");
  transfer_.SetAllowedUploadHosts({"Uploads.Example"});
  const struct {
    const char* url;
    bool taken;
  } kCases[] = {
      {"http://report.example/upload", false},
      {"https://evil.example/upload", false},
      {"https://report.example.evil.example/u", false},
      {"https://user@evil.example/u", false},
      {"not a url", false},
      {"https://report.example:9443/upload", true},
      {"https://uploads.example/u", true},
      {"HTTPS://REPORT.EXAMPLE/u", true},
  };
  int job = 100;
  for (const auto& c : kCases) {
    transfer_.upload_jobs().SetUploadUrl("https://report.example/previous");
    ClearSent();
    const size_t jobs_before = job_requests_.size();
    transfer_.OnServerMessage(8, RecoveryPayload(job++, c.url));
    EXPECT_EQ(c.taken ? c.url : "", transfer_.upload_jobs().UploadUrl())
        << c.url;
    EXPECT_EQ(jobs_before + (c.taken ? 1 : 0), job_requests_.size()) << c.url;
    EXPECT_EQ(c.taken ? 0u : 1u, Sent(7).size()) << c.url;
  }
  EXPECT_NE(std::string::npos,
            TextLog().find("log salvage upload url refused: http://"));
}

// Python's classes build the server messages.
TEST_F(LogTransferTest, MessagesBuiltByPython) {
  ScratchDir py;
  std::string out;
  ASSERT_TRUE(RunCommand(std::string("'") + VEXO_PROTOC + "' --proto_path='" +
                             VEXO_LOGSDK_PROTO_DIR + "' --python_out='" +
                             py.path() + "' log_sdk_config.proto 2>&1",
                         &out))
      << out;
  py.Write(
      "make.py",
      "import sys\nsys.path.insert(0, '" + py.path() +
          "')\nimport log_sdk_config_pb2 as m\n"
          "c = m.ConfigFromServer(rtc_app_id='py')\n"
          "c.event_deny_config[30].deny_type = m.EventDenyConfig.EVENT\n"
          "c.event_deny_config[31].deny_type = m.EventDenyConfig.FIELDLIST\n"
          "c.event_deny_config[31].field_list[9] = True\n"
          "open('" +
          py.File("config.bin") +
          "', 'wb').write(c.SerializeToString())\n"
          "r = m.LogRecovery(job_id=5, file_type=m.LogRecovery.VIDEO,"
          " parameter='cam')\n"
          "open('" +
          py.File("recovery.bin") + "', 'wb').write(r.SerializeToString())\n");
  ASSERT_TRUE(
      RunCommand("/usr/bin/python3 '" + py.File("make.py") + "' 2>&1", &out))
      << out;
  transfer_.OnServerMessage(3, py.Read("config.bin"));
  EXPECT_TRUE(transfer_.IsEventDenied("py", 30));
  EXPECT_TRUE(transfer_.IsFieldDenied("py", 31, 9));
  std::vector<std::string> handled;
  transfer_.SetRecoveryHandler(
      [&](int32_t id, uint16_t module, const std::string& parameter) {
        handled.push_back(std::to_string(id) + "/" + std::to_string(module) +
                          "/" + parameter);
      });
  transfer_.OnServerMessage(8, py.Read("recovery.bin"));
  EXPECT_EQ(std::vector<std::string>{"5/1/cam"}, handled);
  ASSERT_EQ(1u, Sent(9).size());
  EXPECT_EQ("00000005", HexOf(Sent(9)[0].payload));
}

// Writers, server messages, flushes and the memory ring's reader at once
// (run under ThreadSanitizer).
TEST_F(LogTransferTest, ConcurrentRecordsMessagesAndReads) {
  std::mutex task_mutex;
  std::deque<LogTransfer::Task> shared_tasks;
  transfer_.SetTaskPoster([&](LogTransfer::Task task) {
    std::lock_guard<std::mutex> lock(task_mutex);
    shared_tasks.push_back(std::move(task));
  });
  std::atomic<size_t> handed{0};
  transfer_.SetBatchHandler(
      [&](std::list<PendingRecord>& batch) { handed += batch.size(); });
  transfer_.SetBatchRealtimeRecords(true);
  transfer_.SetWebSocketUpload("rt", true);
  std::atomic<bool> done{false};
  std::thread queue([&] {
    while (true) {
      LogTransfer::Task task;
      {
        std::lock_guard<std::mutex> lock(task_mutex);
        if (!shared_tasks.empty()) {
          task = std::move(shared_tasks.front());
          shared_tasks.pop_front();
        }
      }
      if (task)
        task();
      else if (done)
        break;
      else
        std::this_thread::yield();
    }
  });
  std::thread server([&] {
    for (int i = 0; i < 50; ++i) {
      transfer_.OnServerMessage(3, DenyPayload("app", {{i % 5, 0}}, {}));
      transfer_.IsEventDenied("app", i % 5);
      transfer_.GetServerTimeMs();
      transfer_.Flush();
      transfer_.FlushTextLog();
    }
  });
  MemoryRecordBuffer ring;
  ASSERT_TRUE(ring.Open("", true, 0));
  std::thread ring_reader([&] {
    while (!done) {
      ring.SetConfirmedPosition(ring.WritePosition());
      ring.ReadPosition();
      ring.PendingText();
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      const uint8_t r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      for (int i = 0; i < 100; ++i) {
        transfer_.Record(w, i % 2 ? "rt" : "batch", 7, std::string(20, 'x'));
        transfer_.WriteLog(2, "T", "f.cc", "1", "line");
        ring.Append(r, 8);
      }
    });
  }
  for (auto& t : writers)
    t.join();
  server.join();
  {
    // Let the queue drain what the writers posted.
    while (true) {
      std::lock_guard<std::mutex> lock(task_mutex);
      if (shared_tasks.empty())
        break;
    }
  }
  transfer_.Flush();
  done = true;
  queue.join();
  ring_reader.join();
  EXPECT_LE(handed.load(), 300u);
  EXPECT_EQ(150u, StoredRecords().size());
}

}  // namespace
}  // namespace vexo
