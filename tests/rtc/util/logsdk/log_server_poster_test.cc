// The log server posts against the python3 HTTPS server of
// tests/tools/https_test_server.py on 127.0.0.1, answering chosen statuses
// with chosen {"status": n} documents.
#include "rtc/util/logsdk/log_server_poster.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace {

namespace poster_peer = https_test_peer;

TEST(AutoTestParamsTest, Table) {
  struct Case {
    const char* text;
    int32_t result;
    std::string url;
    int32_t retry;
    int32_t batch;
    int32_t interval;
  } cases[] = {
      {"{\"log_key_name\":\"k\",\"log_key_value\":\"v\",\"log_server_url\":"
       "\"u\",\"upload_max_retry\":2}",
       0, "u", 2, 20, 500},
      // Without the retry count: -1, but what was read stays.
      {"{\"log_key_name\":\"k\",\"log_key_value\":\"v\",\"log_server_url\":"
       "\"u\"}",
       -1, "u", 10, 20, 500},
      {"[1,2]", 0, "", 10, 20, 500},
      {"not json", 0, "", 10, 20, 500},
      {"{\"log_key_name\":\"k\",\"log_key_value\":\"v\",\"log_server_url\":"
       "\"u\",\"upload_max_retry\":1,\"log_upload_batch\":7,"
       "\"log_upload_interval\":\"fast\"}",
       0, "u", 1, 7, 500},
      {"{\"log_key_name\":1}", -1, "", 10, 20, 500},
  };
  for (const Case& c : cases) {
    LogServerSettings settings;
    settings.log_server_url = "stale";
    EXPECT_EQ(c.result, ParseAutoTestParams(c.text, &settings)) << c.text;
    EXPECT_EQ(c.url, settings.log_server_url) << c.text;
    EXPECT_EQ(c.retry, settings.upload_max_retry) << c.text;
    EXPECT_EQ(c.batch, settings.log_upload_batch) << c.text;
    EXPECT_EQ(c.interval, settings.log_upload_interval) << c.text;
  }
  LogServerSettings untouched;
  untouched.log_server_url = "kept";
  EXPECT_EQ(-1, ParseAutoTestParams("", &untouched));
  EXPECT_EQ("kept", untouched.log_server_url);
}

TEST(LogServerBodyTest, EnginesInAscendingOrder) {
  LogServerSettingsTable table;
  table[2].log_key_name = "k2";
  table[2].log_key_value = "v2";
  table[5].log_key_name = "k5";
  table[5].log_key_value = "v5";
  const std::string body = BuildLogServerBody(
      1234, {{5, {"t3"}}, {2, {"t1", "t2"}}, {9, {}}}, &table);
  EXPECT_EQ(
      "{\"timestamp\":1234,\"data\":[{\"k2\":\"v2\",\"data\":{\"pb_data\":["
      "\"t1\",\"t2\"]}},{\"k5\":\"v5\",\"data\":{\"pb_data\":[\"t3\"]}},"
      "{\"\":\"\",\"data\":{\"pb_data\":[]}}]}",
      body);
  // The engine without settings got an entry with the defaults.
  ASSERT_EQ(1u, table.count(9));
  EXPECT_EQ(10, table[9].upload_max_retry);
}

TEST(SignalQueueTest, ClosedQueueDropsLateResults) {
  SignalQueue queue;
  EXPECT_FALSE(queue.WaitFor(1000));
  queue.Signal(200, 0, true);
  EXPECT_TRUE(queue.WaitFor(0));
  EXPECT_TRUE(queue.success());
  queue.Close();
  queue.Signal(500, 1, false);
  EXPECT_FALSE(queue.WaitFor(1000000000));
  EXPECT_EQ(200, queue.code());
  EXPECT_TRUE(queue.success());
}

// Collects the poster's lines until one that ends a batch.
class PosterLog {
 public:
  PosterLog() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (tag != "Talv")
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({severity, text});
      cv_.notify_all();
    });
  }
  ~PosterLog() { SetEngineLogSink(nullptr); }
  // Waits (bounded) for a line containing `part`.
  bool WaitFor(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& line : lines_) {
        if (line.second.find(part) != std::string::npos)
          return true;
      }
      return false;
    });
  }
  std::vector<std::string> Containing(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.second.find(part) != std::string::npos)
        found.push_back(line.second);
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<int32_t, std::string>> lines_;
};

class LogServerPosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << log;
    dir_.Write("status0.json", "{\"status\": 0}");
    dir_.Write("status1.json", "{\"status\": 1}");
    dir_.Write("statustext.json", "{\"status\": \"0\"}");
    std::string error;
    ASSERT_TRUE(server_.Start({"code200=" + dir_.File("status0.json"),
                               "code200=" + dir_.File("status1.json"),
                               "code500=" + dir_.File("status0.json"),
                               "code200=" + dir_.File("statustext.json")},
                              &error))
        << error;
    factory_.SetCaFile(ca_.ca_file());
    io_.Start();
    queue_ = std::make_shared<TaskQueue>(-1, "rtc_log_server_queue");
    queue_->Start();
    poster_ = std::make_unique<LogServerPoster>(queue_, &factory_, &io_);
  }
  void TearDown() override {
    poster_.reset();
    queue_->Stop(true);
    io_.Stop();
  }
  LogServerSettingsTable Table(size_t role, int32_t retries) {
    LogServerSettingsTable table;
    table[3].log_server_url =
        "https://localhost:" + std::to_string(server_.port(role)) + "/log";
    table[3].log_key_value = "v";
    table[3].upload_max_retry = retries;
    return table;
  }
  size_t Posts() {
    const std::string requests = server_.requests();
    size_t count = 0;
    for (size_t at = requests.find("\"path\": \"/log\"");
         at != std::string::npos;
         at = requests.find("\"path\": \"/log\"", at + 1))
      ++count;
    return count;
  }

  poster_peer::TempDir dir_;
  poster_peer::TestCa ca_{dir_};
  poster_peer::HttpsServer server_{dir_, ca_};
  AsyncHttpClientFactory factory_;
  HttpIoThread io_;
  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<LogServerPoster> poster_;
};

TEST_F(LogServerPosterTest, AttemptsUntilSuccessOrTheRetryLimit) {
  struct Case {
    size_t role;
    size_t posts;  // attempts 0 .. 2 at most
    const char* last;
  } cases[] = {
      {0, 1, "post success status=0 retry times=0 code=200 logKey=v"},
      {1, 3, "post success status=1 retry times=2 code=200 logKey=v"},
      {2, 3, "post success status=0 retry times=2 code=500 logKey=v"},
      {3, 3, "post success status=0 retry times=2 code=200 logKey=v"},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    PosterLog log;
    poster_->PostToLogServer("{\"timestamp\":1}", Table(c.role, 2), 0);
    ASSERT_TRUE(log.WaitFor("post success")) << c.role;
    EXPECT_EQ(1u, log.Containing(c.last).size()) << c.role;
    EXPECT_EQ(c.posts - 1, log.Containing("post failed status=").size())
        << c.role;
    if (c.role == 3) {
      EXPECT_EQ(3u, log.Containing("post failed, status parse failed.").size());
    }
    EXPECT_EQ(c.posts, Posts() - before) << c.role;
    before = Posts();
  }
  EXPECT_NE(std::string::npos, server_.requests().find("{\\\"timestamp\\\":1}"))
      << server_.requests();
}

TEST_F(LogServerPosterTest, MissingSettingsStopTheBatch) {
  PosterLog log;
  poster_->PostToLogServer("{}", LogServerSettingsTable(), 0);
  LogServerSettingsTable no_url;
  no_url[1] = LogServerSettings();
  poster_->PostToLogServer("{}", no_url, 0);
  EXPECT_EQ(
      1u,
      log.Containing("post failed, params size is 0, retry times is 0").size());
  EXPECT_EQ(
      1u, log.Containing("post failed, url is empty, retry times is 0").size());
  EXPECT_EQ(0u, Posts());
}

// A server that never answers: the wait ends (through the seam, instead of
// 9 s) and the late result of the stopped client reaches nobody.
TEST_F(LogServerPosterTest, UnansweredPostCountsAsFailed) {
  poster_peer::HttpsServer slow(dir_, ca_);
  std::string error;
  ASSERT_TRUE(slow.Start({"slow"}, &error)) << error;
  poster_->SetAnswerWaitNsForTesting(200000000);
  PosterLog log;
  LogServerSettingsTable table;
  table[1].log_server_url =
      "https://localhost:" + std::to_string(slow.port(0)) + "/log";
  table[1].log_key_value = "slow";
  table[1].upload_max_retry = 1;
  poster_->PostToLogServer("{}", table, 0);
  ASSERT_TRUE(log.WaitFor("post success"));
  EXPECT_EQ(1u, log.Containing("post failed status=0 retry times=0 code=0 "
                               "logKey=slow")
                    .size());
  EXPECT_EQ(1u, log.Containing("post success status=0 retry times=1 code=0 "
                               "logKey=slow")
                    .size());
}

}  // namespace
}  // namespace vexo
