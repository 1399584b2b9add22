// The HTTPS detector against the python3 HTTPS test server on 127.0.0.1
// (test CA made with openssl) answering 200, 404 and late, and through a
// private squid for the proxy phases.
#include "stats/detectors/http_detector.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "stats/detectors/lan_traceroute_detector.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace http_detector_test_unit {

namespace peer = https_test_peer;

TEST(HttpDetectHostTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://a.example.com:8443/dispatch/v1/Ping", "a.example.com:8443"},
      {"https://a.example.com", "a.example.com"},
      {"a.example.com/x/y", "a.example.com"},
      {"http://a.example.com/x", "http:"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpDetectHost(c.first), c.second) << c.first;
}

class HttpDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNetDetectEventSink(
        [this](const EngineContextRef&, const NetDetectEventRecord& record) {
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(record);
        });
    queue_ = std::make_shared<TaskQueue>(-1, "http_detector_test");
    queue_->Start();
    io_.Start();
  }
  void TearDown() override {
    OnQueue([this] { detector_.reset(); });
    queue_->Stop();
    io_.Stop();
    SetNetDetectEventSink(nullptr);
  }
  void Make(int32_t interval_ms) {
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    factory_.SetCaFile(ca_.ca_file());
    detector_ = std::make_unique<HttpDetector>(EngineContextRef(), queue_,
                                               &factory_, &io_, interval_ms);
    detector_->SetClockForTesting([this] { return now_ms_.load(); });
  }
  void OnQueue(std::function<void()> task) {
    queue_->PostTaskAndWait(SourceLocation("http_detector_test", __LINE__),
                            std::move(task));
  }
  bool Start(const std::vector<std::string>& urls,
             std::shared_ptr<const RtcProxyInfo> proxy = nullptr) {
    bool started = false;
    OnQueue([&] { started = detector_->Start(6000, urls, proxy); });
    return started;
  }
  // Waits for `count` response events (the real network answers).
  std::vector<NetDetectEventRecord> Responses(size_t count) {
    for (int i = 0; i < 1000; ++i) {
      std::vector<NetDetectEventRecord> out;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const NetDetectEventRecord& e : events_)
          if (e.type == 2)
            out.push_back(e);
      }
      if (out.size() >= count)
        return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  std::vector<NetDetectEventRecord> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NetDetectEventRecord> out;
    for (const NetDetectEventRecord& e : events_)
      if (e.type == 1)
        out.push_back(e);
    return out;
  }
  std::string Url(size_t role, const std::string& path) {
    return "https://localhost:" + std::to_string(server_.port(role)) + path;
  }

  peer::TempDir dir_;
  peer::TestCa ca_{dir_};
  peer::HttpsServer server_{dir_, ca_};
  AsyncHttpClientFactory factory_;
  HttpIoThread io_;
  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<HttpDetector> detector_;
  std::atomic<int64_t> now_ms_{1000000};
  std::mutex mutex_;
  std::vector<NetDetectEventRecord> events_;
};

TEST_F(HttpDetectorTest, OkAndNotFoundWithPhases) {
  Make(300000);
  std::string error;
  ASSERT_TRUE(server_.Start({"ok", "notfound"}, &error)) << error;
  ASSERT_TRUE(Start({Url(0, "/dispatch/v1/Ping"), Url(1, "/x")}));
  std::vector<NetDetectEventRecord> responses = Responses(2);
  ASSERT_EQ(responses.size(), 2u);
  std::vector<NetDetectEventRecord> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].group_config_id, requests[1].group_config_id);
  for (const NetDetectEventRecord& r : responses) {
    EXPECT_EQ(r.detect_method, 1);
    Json::Value phases;
    ASSERT_TRUE(Json::Reader().parse(r.message, phases)) << r.message;
    EXPECT_TRUE(phases.isMember("tcp_connected")) << r.message;
    EXPECT_TRUE(phases.isMember("tls_handshaked")) << r.message;
    EXPECT_TRUE(phases.isMember("server_response")) << r.message;
    EXPECT_EQ(r.message.back(), '\n');
    if (r.code == 200) {
      EXPECT_EQ(r.reason, "Http Detect Succeed!");
      EXPECT_EQ(r.host, "localhost:" + std::to_string(server_.port(0)));
    } else {
      EXPECT_EQ(r.code, 404);
      EXPECT_NE(r.reason, "Http Detect Succeed!");
    }
  }
  size_t pending = 1;
  OnQueue([&] { pending = detector_->PendingCountForTesting(); });
  EXPECT_EQ(pending, 0u);
}

TEST_F(HttpDetectorTest, IntervalAndEmptyList) {
  Make(300000);
  std::string error;
  ASSERT_TRUE(server_.Start({"ok"}, &error)) << error;
  EXPECT_FALSE(Start({}));
  ASSERT_TRUE(Start({Url(0, "/")}));
  now_ms_ += 299999;
  EXPECT_FALSE(Start({Url(0, "/")}));
  now_ms_ += 1;
  EXPECT_TRUE(Start({Url(0, "/")}));
  EXPECT_EQ(Responses(2).size(), 2u);
}

// A pass while a request is pending issues GETs only for its own entries:
// the pending one keeps its group id and completes with its own answer.
TEST_F(HttpDetectorTest, PendingEntryCompletesWithItsOwnAnswer) {
  Make(0);
  std::string error;
  ASSERT_TRUE(server_.Start({"late", "ok"}, &error)) << error;
  ASSERT_TRUE(Start({Url(0, "/late")}));
  ASSERT_TRUE(Start({Url(1, "/")}));
  std::vector<NetDetectEventRecord> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  std::vector<NetDetectEventRecord> responses = Responses(2);
  ASSERT_EQ(responses.size(), 2u);
  for (const NetDetectEventRecord& r : responses) {
    EXPECT_EQ(r.code, 200) << r.host << " " << r.reason;
    const NetDetectEventRecord& request =
        r.config_id == requests[0].config_id ? requests[0] : requests[1];
    EXPECT_EQ(r.group_config_id, request.group_config_id);
  }
  EXPECT_NE(requests[0].group_config_id, requests[1].group_config_id);
}

TEST_F(HttpDetectorTest, ProxyPhasesThroughSquid) {
  Make(300000);
  std::string error;
  ASSERT_TRUE(server_.Start({"ok"}, &error)) << error;
  peer::Squid squid(dir_);
  ASSERT_TRUE(squid.Start(false, &error)) << error;
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = kRtcProxyTypeHttp;
  proxy->host = "127.0.0.1";
  proxy->port = squid.port();
  ASSERT_TRUE(Start({Url(0, "/")}, proxy));
  std::vector<NetDetectEventRecord> responses = Responses(1);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].code, 200) << responses[0].reason;
  Json::Value phases;
  ASSERT_TRUE(Json::Reader().parse(responses[0].message, phases));
  EXPECT_TRUE(phases.isMember("proxy_connecting")) << responses[0].message;
  EXPECT_TRUE(phases.isMember("proxy_connected")) << responses[0].message;
  EXPECT_TRUE(phases.isMember("proxy_tunnel_complete")) << responses[0].message;
}

}  // namespace http_detector_test_unit
}  // namespace vexo
