// The configuration request of the signaling manager against real HTTPS
// servers on 127.0.0.1 (python3 with a test CA made by openssl at test time)
// and squid for the proxy path. The steps run on the manager's signaling
// queue; answers arrive from the real network and are waited for, never
// timed.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "gtest/gtest.h"
#include "room/connection/signaling_manager.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

namespace peer = https_test_peer;

constexpr char kConfigTestAnswerA[] =
    "{\"dataChannelType\":1,\"multi_link\":{\"audio\":true},"
    "\"clientTimeoutConfig\":{\"get_config_timeout\":4000}}";
constexpr char kConfigTestAnswerB[] =
    "{\"dataChannelType\":0,\"srtpProfile\":7,"
    "\"clientTimeoutConfig\":{\"get_config_timeout\":5000}}";

// Log lines and bus records seen during a test.
class ConfigTestWatch {
 public:
  ConfigTestWatch() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(std::to_string(severity) + "|" + tag + "|" + function +
                       "|" + text);
    });
  }
  ~ConfigTestWatch() { SetEngineLogSink(nullptr); }
  // Lines whose text contains `part`.
  std::vector<std::string> Lines(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_) {
      if (line.find(part) != std::string::npos)
        out.push_back(line);
    }
    return out;
  }
  void Subscribe(const EngineContextRef& engine) {
    MessageBus::SubscribeAnonymous(
        0x1000e,
        [this](const BusMessage& message) {
          auto sig = std::static_pointer_cast<int32_t>(
              BusMessage::GetParam(message, "sig_name"));
          auto network = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(message, "network"));
          if (sig && *sig == 6 && network) {
            std::lock_guard<std::mutex> lock(mutex_);
            networks_.push_back(*network);
          }
        },
        engine);
    MessageBus::SubscribeAnonymous(
        0x10002,
        [this](const BusMessage& message) {
          auto phase = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(message, "phase"));
          auto code = std::static_pointer_cast<int32_t>(
              BusMessage::GetParam(message, "code"));
          if (phase && code && *phase == "GetConfig") {
            std::lock_guard<std::mutex> lock(mutex_);
            proxy_states_.push_back(*code);
          }
        },
        engine);
  }
  std::vector<std::string> networks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return networks_;
  }
  std::vector<int32_t> proxy_states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxy_states_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> networks_;
  std::vector<int32_t> proxy_states_;
};

class SignalingManagerConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    engine_.SetAppId("app");
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    watch_.Subscribe(engine_);
    manager_ = std::make_unique<SignalingManager>(engine_);
    manager_->SetAppId("app");
    manager_->SetClockForTesting([this] { return now_ns_.load(); });
  }
  void TearDown() override {
    if (manager_)
      manager_->Shutdown();
    manager_.reset();
    DestroyLogReportComponent(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
    persistentcache_clear();
  }

  // Starts the HTTPS servers (roles as https_test_server.py takes them).
  void StartServers(const std::vector<std::string>& roles) {
    ASSERT_FALSE(dir_.path().empty());
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    dir_.Write("a.json", kConfigTestAnswerA);
    dir_.Write("b.json", kConfigTestAnswerB);
    std::string error;
    ASSERT_TRUE(server_.Start(roles, &error)) << error;
    auto factory = std::make_unique<AsyncHttpClientFactory>();
    factory->SetCaFile(ca_.ca_file());
    manager_->SetHttpClientFactory(std::move(factory));
  }
  std::string Host(size_t role) {
    return "localhost:" + std::to_string(server_.port(role));
  }
  void Start() {
    manager_->Startup();
    ASSERT_TRUE(manager_->started());
  }
  void OnQueue(std::function<void()> task) {
    ASSERT_TRUE(manager_->GetSignalingQueue()->PostTaskAndWait(
        SourceLocation("signaling_manager_config_test", __LINE__),
        std::move(task)));
  }
  std::vector<std::string> PendingIds() {
    std::vector<std::string> ids;
    OnQueue([&] { ids = manager_->PendingConfigIds(); });
    return ids;
  }
  // Waits until `count` requests are left (the real network answers).
  bool WaitForPending(size_t count) {
    for (int i = 0; i < 3000; ++i) {
      if (PendingIds().size() == count)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  EngineContextRef engine_;
  ConfigTestWatch watch_;
  std::atomic<int64_t> now_ns_{1000000000};
  std::unique_ptr<SignalingManager> manager_;
  peer::TempDir dir_;
  peer::TestCa ca_{dir_};
  peer::HttpsServer server_{dir_, ca_};
};

TEST_F(SignalingManagerConfigTest, TwoAnswersOnlyTheFirstIsAppliedAndStored) {
  StartServers({"ok=" + dir_.File("a.json"), "ok=" + dir_.File("b.json")});
  manager_->SetCustomConfigHosts({Host(0), Host(1)});
  manager_->SetDeviceId("device-1");
  manager_->SetRtcSid("sid-1");
  Start();
  OnQueue([&] { manager_->GetConfig(); });
  std::vector<std::string> ids = PendingIds();
  ASSERT_EQ(2u, ids.size());
  // A second attempt while the batch runs sends nothing.
  OnQueue([&] { manager_->GetConfig(); });
  EXPECT_EQ(ids, PendingIds());
  ASSERT_TRUE(WaitForPending(0));

  // Exactly one answer became the configuration, the one whose host was
  // announced, and it was persisted under the "config_info" key.
  std::vector<std::string> networks = watch_.networks();
  ASSERT_EQ(1u, networks.size());
  const bool a_won = networks[0] == Host(0);
  ClientConfig config;
  OnQueue([&] { config = manager_->GetClientConfig(); });
  EXPECT_EQ(a_won ? 1 : 0, config.dataChannelType);
  EXPECT_EQ(a_won ? 1 : 7, config.srtpProfile);
  EXPECT_EQ(a_won, config.multi_link.audio.present);
  ClientConfig stored;
  std::string cached =
      persistentcache_get_value("app_product_default_config_info");
  ASSERT_TRUE(ParseClientConfig(cached.data(), cached.size(), &stored));
  EXPECT_EQ(config.ToJsonText(), stored.ToJsonText());
  // Both answers were logged with code 200.
  EXPECT_EQ(2u, watch_.Lines(", code: 200, message: {").size());
  bool awaiting = true;
  OnQueue([&] { awaiting = manager_->awaiting_config(); });
  EXPECT_FALSE(awaiting);

  // The request bodies as the servers read them.
  std::string requests = server_.requests();
  std::istringstream lines(requests);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    Json::Value record;
    Json::Value body;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(line, record)) << line;
    EXPECT_EQ("/decision/v1/multi", record["path"].asString());
    ASSERT_TRUE(reader.parse(record["body"].asString(), body));
    EXPECT_EQ("linux", body["deviceType"].asString());
    EXPECT_EQ("device-1", body["deviceID"].asString());
    EXPECT_EQ("sid-1", body["rtcSID"].asString());
    EXPECT_EQ("app", body["appID"].asString());
    EXPECT_EQ("3.45.114", body["sdkVersion"].asString());
    EXPECT_EQ("Corvane", body["productPlatform"].asString());
    EXPECT_EQ(15u, body["keys"].size());
    EXPECT_EQ("multi_link", body["keys"][14].asString());
    const std::string id = body["configID"].asString();
    EXPECT_EQ(32u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef"));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), id));
    ++count;
  }
  EXPECT_EQ(2, count);

  // Telemetry: a request and an answer event per host.
  int requests_seen = 0;
  int answers_seen = 0;
  for (const TelemetryCall& event : RecordedCalls(engine_)) {
    if (event.operation != "WriteRtcGetConfig")
      continue;
    (ArgInt(event, 4) == 0 ? requests_seen : answers_seen)++;
  }
  EXPECT_EQ(2, requests_seen);
  EXPECT_EQ(2, answers_seen);
}

TEST_F(SignalingManagerConfigTest, FailedAnswersAreLoggedAndChangeNothing) {
  StartServers({"notfound", "badjson"});
  manager_->SetCustomConfigHosts({Host(0), Host(1)});
  Start();
  OnQueue([&] { manager_->GetConfig(); });
  ASSERT_TRUE(WaitForPending(0));
  std::vector<std::string> not_found = watch_.Lines(", code: 404");
  ASSERT_EQ(1u, not_found.size());
  // A 404 line ends with its code.
  EXPECT_EQ(std::string::npos, not_found[0].find(", message: "));
  EXPECT_NE(std::string::npos, not_found[0].find("|Conn|LogGetConfigResult|"));
  EXPECT_EQ(1u,
            watch_.Lines(", code: 200, message: this is { not json").size());
  EXPECT_TRUE(watch_.networks().empty());
  EXPECT_TRUE(
      persistentcache_get_value("app_product_default_config_info").empty());
  bool awaiting = false;
  OnQueue([&] { awaiting = manager_->awaiting_config(); });
  EXPECT_TRUE(awaiting);
  // Transport phases were logged by name.
  EXPECT_FALSE(watch_.Lines(", phase: tls handshaked, elapse: ").empty());
}

TEST_F(SignalingManagerConfigTest, UntrustedServerIsRefused) {
  StartServers({"ok=" + dir_.File("a.json")});
  // Without the test CA the server is not trusted.
  manager_->SetHttpClientFactory(std::make_unique<AsyncHttpClientFactory>());
  manager_->SetCustomConfigHosts({Host(0)});
  Start();
  OnQueue([&] { manager_->GetConfig(); });
  ASSERT_TRUE(WaitForPending(0));
  // The handshake's error with the verification result (20: no issuer
  // certificate found locally).
  const std::vector<std::string> refused =
      watch_.Lines("Get config response, url: https://" + Host(0) +
                   "/decision/v1/multi, elapse: 0, code: ");
  ASSERT_EQ(1u, refused.size());
  EXPECT_NE(std::string::npos, refused[0].find(", ssl error code: 20"))
      << refused[0];
  EXPECT_TRUE(watch_.networks().empty());
  EXPECT_EQ(std::string::npos, server_.requests().find("configID"));
}

TEST_F(SignalingManagerConfigTest, StopCancelsPendingAndNextAttemptStartsOver) {
  StartServers({"slow", "slow"});
  manager_->SetCustomConfigHosts({Host(0), Host(1)});
  Start();
  OnQueue([&] { manager_->GetConfig(); });
  std::vector<std::string> first = PendingIds();
  ASSERT_EQ(2u, first.size());
  now_ns_ += 250 * 1000000LL;
  OnQueue([&] { manager_->CancelConfigRequestsForStop(); });
  std::vector<std::string> cancelled =
      watch_.Lines(", elapse: 250, code: -1, message: user_cancel");
  EXPECT_EQ(2u, cancelled.size());
  // The cancelled requests never answer; the next attempt sends anew.
  OnQueue([&] { manager_->GetConfig(); });
  std::vector<std::string> second = PendingIds();
  ASSERT_EQ(2u, second.size());
  EXPECT_NE(first, second);
}

TEST_F(SignalingManagerConfigTest, CloudProxyChangeClearsRequestsAndConfig) {
  StartServers({"slow"});
  manager_->SetCustomConfigHosts({Host(0)});
  Start();
  ClientConfig stored;
  stored.dataChannelType = 1;
  OnQueue([&] {
    manager_->LoadClientConfig();
    manager_->GetConfig();
  });
  std::vector<std::string> ids = PendingIds();
  ASSERT_EQ(1u, ids.size());
  OnQueue([&] { manager_->ResetConfigForCloudProxyChange(); });
  EXPECT_TRUE(PendingIds().empty());
  EXPECT_EQ(1u,
            watch_.Lines("code: -1, message: cloud_proxy_start_change").size());
  ClientConfig config;
  OnQueue([&] { config = manager_->GetClientConfig(); });
  EXPECT_EQ(ClientConfig().ToJsonText(), config.ToJsonText());
  // A late answer of a cleared request finds nothing.
  OnQueue([&] {
    manager_->HandleGetConfigResponse(ids[0], 200, kConfigTestAnswerA, 0);
  });
  std::vector<std::string> warning =
      watch_.Lines("Get config callback, can't find conn_id:" + ids[0]);
  ASSERT_EQ(1u, warning.size());
  EXPECT_EQ(0u, warning[0].find("3|Conn|operator()|"));
  EXPECT_TRUE(watch_.networks().empty());
}

TEST_F(SignalingManagerConfigTest, HttpProxyPreferredOverHttpsProxy) {
  StartServers({"ok=" + dir_.File("a.json")});
  peer::Squid squid(dir_);
  std::string error;
  ASSERT_TRUE(squid.Start(false, &error)) << error;
  auto http = std::make_shared<RtcProxyInfo>();
  http->type = kRtcProxyTypeHttp;
  http->host = "127.0.0.1";
  http->port = squid.port();
  auto https = std::make_shared<RtcProxyInfo>();
  https->type = kRtcProxyTypeHttps;
  https->host = "127.0.0.1";
  https->port = peer::FreeTcpPort();  // nothing listens there
  manager_->SetProxyInfo(https);
  manager_->SetProxyInfo(http);
  SignalingManager::SetGetConfigEngineInfoReader([](const EngineContextRef&) {
    SignalingManager::GetConfigEngineInfo info;
    info.ab_label = "ab-7";
    info.https_proxy_host = "proxy.https.example";
    info.http_proxy_host = "proxy.http.example";
    return info;
  });
  manager_->SetCustomConfigHosts({Host(0)});
  Start();
  OnQueue([&] { manager_->GetConfig(); });
  ASSERT_TRUE(WaitForPending(0));
  EXPECT_EQ(1u, watch_.Lines(", code: 200, message: {").size());
  EXPECT_EQ(std::vector<std::string>{Host(0)}, watch_.networks());
  EXPECT_FALSE(watch_.Lines(", phase: proxy tunnel complete").empty());
  // The proxy states reached the bus as "OnHttpProxyStats" records.
  // Tunnel being set up, then up.
  EXPECT_EQ((std::vector<int32_t>{0, 1}), watch_.proxy_states());
  // Phase telemetry names the engine's https proxy (before its http one)
  // and the proxy state of each proxy event.
  std::vector<std::pair<int32_t, int32_t>> phases;
  for (const TelemetryCall& event : RecordedCalls(engine_)) {
    if (event.operation != "WriteRtcGetConfigPhase")
      continue;
    EXPECT_EQ("proxy.https.example", ArgText(event, 5));
    phases.emplace_back(static_cast<int32_t>(ArgInt(event, 0)),
                        static_cast<int32_t>(ArgInt(event, 6)));
  }
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{
                {9, 1}, {10, 4}, {11, 5}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}),
            phases);
  EXPECT_NE(std::string::npos,
            server_.requests().find("\\\"rtcAbLabel\\\":\\\"ab-7\\\""))
      << server_.requests();
  SignalingManager::SetGetConfigEngineInfoReader(nullptr);
}

TEST_F(SignalingManagerConfigTest, CacheKeysFollowTheSettings) {
  struct Case {
    int32_t env;
    std::string ka_channel;
    int32_t vendor;
    bool ka_media;
    std::string prefix;
  } cases[] = {
      {0, "", 0, true, "app_product_default"},
      {0, "", 0, false, "app_product_default_no_ka"},
      {2, "", 5, true, "app_test_default"},
      {0, "k", 2, true, "app_k_rtc_default"},
      {1, "", 241, false, "app__test_gauss_default_no_ka"},
      {0, "k", 0, true, "app_k__default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    SignalingManager manager(engine_);
    manager.SetAppId("app");
    manager.SetEnv(c.env);
    manager.SetKaChannel(c.ka_channel);
    if (c.vendor != 0)
      manager.SetVendorType(c.vendor);
    manager.SetEnableKAMedia(c.ka_media);
    EXPECT_EQ(c.prefix, manager.ConfigCacheKeyPrefix());
    // Each store reads its own key.
    persistentcache_set_value(c.prefix + "_config_info", "{\"srtpProfile\":8}",
                              0, -1);
    persistentcache_set_value(c.prefix + "_config_host",
                              "{\"configHostlist\":[\"h." + c.prefix + "\"]}",
                              0, -1);
    manager.LoadClientConfig();
    manager.LoadConfigHosts();
    EXPECT_EQ(8, manager.GetClientConfig().srtpProfile);
    EXPECT_EQ(std::vector<std::string>{"h." + c.prefix},
              manager.GetCachedConfigHosts());
    persistentcache_clear();
  }
}

TEST_F(SignalingManagerConfigTest, RequestTimeoutTakenOnlyInRange) {
  struct Case {
    int32_t configured;
    int32_t timeout;
  } cases[] = {{0, 6000},      {2999, 6000},  {3000, 3000},
               {30000, 30000}, {30001, 6000}, {-5, 6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    SignalingManager manager(engine_);
    // The test environment has no built-in host: nothing is sent.
    manager.SetEnv(2);
    persistentcache_set_value(
        manager.ConfigCacheKeyPrefix() + "_config_info",
        "{\"clientTimeoutConfig\":{\"get_config_timeout\":" +
            std::to_string(c.configured) + "}}",
        0, -1);
    manager.LoadClientConfig();
    manager.GetConfig();
    EXPECT_EQ(c.timeout, manager.config_request_timeout_ms());
    EXPECT_TRUE(manager.PendingConfigIds().empty());
    EXPECT_TRUE(manager.awaiting_config());
  }
  EXPECT_TRUE(watch_.Lines("Get config request").empty());
}

// Last in this file: the default switches are process-wide and never go
// back, so no later load may depend on them being off.
TEST_F(SignalingManagerConfigTest, DefaultSwitchesApplyAtLoadInMemoryOnly) {
  const std::string key = manager_->ConfigCacheKeyPrefix() + "_config_info";
  persistentcache_set_value(
      key, "{\"dataChannelType\":0,\"enableNetworkDetect\":false}", 0, -1);
  const std::string before = persistentcache_get_value(key);
  SignalingManager::SetDefaultEnableKcpDataChannel();
  SignalingManager::SetDefaultEnableQuicGetAccess();
  SignalingManager::SetDefaultEnableKcpGetAccess();
  manager_->LoadClientConfig();
  ClientConfig config = manager_->GetClientConfig();
  EXPECT_EQ(1, config.dataChannelType);
  EXPECT_TRUE(config.enableHttpQuic);
  EXPECT_TRUE(config.edgeGetAccess);
  EXPECT_TRUE(config.enableNetworkDetect);
  EXPECT_EQ(before, persistentcache_get_value(key));
}

}  // namespace
}  // namespace vexo
