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
  bool WaitForPrefix(const std::string& prefix, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& l : lines_) {
        if (l.compare(0, prefix.size(), prefix) == 0)
          return true;
      }
      return false;
    });
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == line)
        return true;
    }
    return false;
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
// DTLS with the announced fingerprint, the KCP data channel), passes the
// connectivity check, makes its offer in advance on its session mux's
// peer connection and sends "joinRoom" with it; the node's acknowledgement
// reaches the application as the room state 0.
TEST_F(EngineRoomTest, EngineJoinsTheRoomAndGetsItsJoinResult) {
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
  ASSERT_TRUE(handlers_[0].WaitFor("room e2e alice 0")) << handlers_[0].Lines();
  EXPECT_EQ(1u, node->frames_received("joinRoom"));
  EXPECT_EQ(std::vector<std::string>{"alice"}, node->Members("e2e"));
}

// Two engines in one room: each gets its join result and hears of the
// other; the one that leaves is gone from the other's view and from the
// node's room.
TEST_F(EngineRoomTest, TwoEnginesMeetAndOneLeaves) {
  vexortc::IRtcEngine* alice = NewEngine();
  vexortc::IRtcEngine* bob = NewEngine();
  ASSERT_TRUE(alice && bob);
  vexortc::UserInfo alice_user{"alice", ""};
  vexortc::UserInfo bob_user{"bob", ""};
  ASSERT_EQ(0, alice->joinRoom("", "meet", alice_user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[0].WaitFor("room meet alice 0"))
      << handlers_[0].Lines();
  ASSERT_EQ(0, bob->joinRoom("", "meet", bob_user,
                             vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[1].WaitFor("room meet bob 0")) << handlers_[1].Lines();
  EXPECT_TRUE(handlers_[0].WaitFor("joined bob")) << handlers_[0].Lines();
  EXPECT_TRUE(handlers_[1].WaitFor("joined alice")) << handlers_[1].Lines();

  bob->leaveRoom();
  EXPECT_TRUE(handlers_[0].WaitFor("left bob")) << handlers_[0].Lines();
  corvane_test_service::ServerNode* node = local_.service().node();
  EXPECT_TRUE(WaitUntil([node] {
    return node->Members("meet") == std::vector<std::string>{"alice"};
  }));
}

// A token that is neither the empty token's text nor the service's HMAC is
// refused: the application hears a failed join, and the user is not in the
// room.
TEST_F(EngineRoomTest, WrongTokenIsRefused) {
  vexortc::IRtcEngine* alice = NewEngine();
  ASSERT_TRUE(alice);
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, alice->joinRoom("forged-token", "e2e", user,
                               vexortc::kRoomProfileTypeCommunication));
  corvane_test_service::ServerNode* node = local_.service().node();
  ASSERT_TRUE(WaitUntil([node] { return node->frames_received("joinRoom"); }));
  ASSERT_TRUE(handlers_[0].WaitForPrefix("room e2e alice -"))
      << handlers_[0].Lines();
  EXPECT_FALSE(handlers_[0].Has("room e2e alice 0"));
  EXPECT_TRUE(node->Members("e2e").empty());
}

// The node drops the engine's leg with a DTLS close alert (and still
// answers connectivity checks, as a node does for a client it may see
// again). The engine closes that channel at once and connects again, rather
// than checking the dead channel until its ICE gives up.
TEST_F(EngineRoomTest, NodeClosingTheLegMakesTheEngineReconnect) {
  vexortc::IRtcEngine* alice = NewEngine();
  ASSERT_TRUE(alice);
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, alice->joinRoom("", "e2e", user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[0].WaitFor("room e2e alice 0")) << handlers_[0].Lines();
  corvane_test_service::ServerNode* node = local_.service().node();
  ASSERT_EQ(1u, node->frames_received("CheckConnectivity"));
  node->DropLegs();
  EXPECT_TRUE(WaitUntil([node] {
    return node->frames_received("CheckConnectivity") >= 2 &&
           node->connected_legs() == 1;
  })) << "no new connection after the node's close";
  EXPECT_TRUE(WaitUntil([node] {
    return node->Members("e2e") == std::vector<std::string>{"alice"};
  }));
}

}  // namespace engine_room_test
}  // namespace e2e
