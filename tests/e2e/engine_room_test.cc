// Whole engines against the local service on 127.0.0.1, through the public
// API. The engines reach the service through the configuration and access
// hosts settings and trust its test CA through the HTTP clients' CA
// setting. E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace engine_room_test {

// Records the room events of one engine as "name argument" lines.
class RecordingHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    Add("room " + std::string(room_id ? room_id : "") + " " +
        std::string(uid ? uid : "") + " " + std::to_string(state));
  }
  void onUserJoined(const vexortc::UserInfo& user, int) override {
    Add("joined " + std::string(user.uid ? user.uid : ""));
  }
  void onUserLeave(const char* uid, vexortc::UserOfflineReason) override {
    Add("left " + std::string(uid ? uid : ""));
  }
  void onLeaveRoom(const vexortc::RtcRoomStats&) override { Add("leave"); }

  bool WaitFor(const std::string& line, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& l : lines_) {
        if (l == line)
          return true;
      }
      return false;
    });
  }
  std::string Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const std::string& l : lines_)
      out += l + "\n";
    return out;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    cond_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

class EngineRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    vexo::SetEngineLogSink([](int32_t severity, const std::string& tag,
                              const vexo::SourceLocation&,
                              const std::string& function,
                              const std::string& text) {
      if (std::getenv("E2E_ENGINE_LOG"))
        std::fprintf(stderr, "[%d %s %s] %s\n", severity, tag.c_str(),
                     function.c_str(), text.c_str());
    });
    const std::string host = local_.https_host();
    vexo::DefaultHosts::OverrideForTesting({host}, {host});
    vexo::HttpClientFactory::SetDefaultCaFileForTesting(
        local_.service().ca_file());
    parameters_ = "{\"config_hosts\":[\"" + host + "\"],\"access_hosts\":[\"" +
                  host + "\"]}";
  }
  void TearDown() override {
    for (vexortc::IRtcEngine* engine : engines_)
      destroyRtcEngine(engine);
    vexo::SetEngineLogSink(nullptr);
    vexo::HttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  // An engine whose events go to a handler of the fixture (it outlives the
  // engine, which TearDown destroys).
  vexortc::IRtcEngine* NewEngine() {
    handlers_.emplace_back();
    vexortc::IRtcEngine* engine =
        createRtcEngine("app", &handlers_.back(), parameters_.c_str());
    if (engine)
      engines_.push_back(engine);
    return engine;
  }

  LocalService local_;
  std::deque<RecordingHandler> handlers_;
  std::string parameters_;
  std::vector<vexortc::IRtcEngine*> engines_;
};

// An engine that joins a room on the service fetches its configuration and
// access over HTTPS (trusting the test CA), connects to the node (ICE,
// DTLS with the announced fingerprint, the KCP data channel) and passes the
// connectivity check. The join request itself waits for the offer that the
// session mux makes in advance on its peer connection.
TEST_F(EngineRoomTest, EngineReachesTheNodeAndPassesTheConnectivityCheck) {
  vexortc::IRtcEngine* alice = NewEngine();
  ASSERT_TRUE(alice);
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, alice->joinRoom("", "e2e", user,
                               vexortc::kRoomProfileTypeCommunication));
  corvane_test_service::ServerNode* node = local_.service().node();
  EXPECT_TRUE(WaitUntil([node] {
    return node->frames_received("CheckConnectivity") >= 1 &&
           node->connected_legs() >= 1;
  }));
}

}  // namespace engine_room_test
}  // namespace e2e
