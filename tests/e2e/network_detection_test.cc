// Network detection of a whole engine against the local service, through
// the public API: the engine opens a probe connection of its own to the
// node of its signaling connection, asks the node to probe
// ("startNetworkProbe"), makes the media engine's probe pipeline over that
// connection once the node acknowledges with 200, and reports what the node
// pushes ("onNetworkProbeResult", every 2 s) as onNetworkDetectionResult
// until the application stops it (onNetworkDetectionStopped). The results
// come on the engine's own timers: the waits are bounded, never timed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace network_detection_test {

struct DetectionResult {
  int type = -1;
  int quality = -1;
  int rtt = -1;
  double lost_rate = -1;
  int bitrate = -1;
  int jitter = -1;
};

class DetectionHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char* room_id,
                          const char*,
                          int state,
                          const char*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state == 0)
      joined_ = std::string(room_id ? room_id : "");
    cond_.notify_all();
  }
  void onNetworkDetectionResult(vexortc::NetworkDetectionLinkType type,
                                vexortc::NetworkQuality quality,
                                int rtt,
                                double lost_rate,
                                int bitrate,
                                int jitter) override {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back({static_cast<int>(type), static_cast<int>(quality), rtt,
                        lost_rate, bitrate, jitter});
    cond_.notify_all();
  }
  void onNetworkDetectionStopped(
      vexortc::NetworkDetectionStopReason reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    stops_.push_back(static_cast<int>(reason));
    cond_.notify_all();
  }

  bool WaitJoined(const std::string& room) {
    return Wait([&] { return joined_ == room; });
  }
  // A downlink result with the node's canned values.
  bool WaitServerResult() {
    return Wait([&] {
      for (const DetectionResult& r : results_) {
        if (r.type == 1 && r.quality == 1 && r.rtt == 30 && r.bitrate == 900 &&
            r.jitter == 5 && r.lost_rate == 0.25)
          return true;
      }
      return false;
    });
  }
  bool WaitResultOfType(int type) {
    return Wait([&] {
      for (const DetectionResult& r : results_) {
        if (r.type == type)
          return true;
      }
      return false;
    });
  }
  bool WaitStopped() {
    return Wait([&] { return !stops_.empty(); });
  }
  std::vector<int> stops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
  }
  std::vector<DetectionResult> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }
  std::string Describe() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = "results:";
    for (const DetectionResult& r : results_) {
      text += " [" + std::to_string(r.type) + " q" + std::to_string(r.quality) +
              " rtt" + std::to_string(r.rtt) + " loss" +
              std::to_string(r.lost_rate) + " rate" +
              std::to_string(r.bitrate) + " jitter" + std::to_string(r.jitter) +
              "]";
    }
    text += " stops:";
    for (int reason : stops_)
      text += " " + std::to_string(reason);
    return text;
  }

 private:
  template <typename Ready>
  bool Wait(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(30), ready);
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::string joined_;
  std::vector<DetectionResult> results_;
  std::vector<int> stops_;
};

class NetworkDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    e2e::RouteEngineLogsFromEnvironment();
    // No automatic capture: a first local audio frame would end (and then
    // refuse) the detection, as media flowing does.
    parameters_ = e2e::PointEnginesAt(local_, /*own_audio_engine=*/true);
  }
  void TearDown() override {
    if (engine_)
      destroyRtcEngine(engine_);
    vexo::SetEngineLogSink(nullptr);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  // An engine whose signaling connection is up (it joined a room), with
  // the service's configuration allowing network detection or not.
  bool ConnectedEngine(bool detection_allowed = true) {
    local_.service().SetNetworkDetectEnabled(detection_allowed);
    engine_ = createRtcEngine("app", &handler_, parameters_.c_str());
    if (!engine_)
      return false;
    vexortc::UserInfo user{"alice", ""};
    if (engine_->joinRoom("", "probe-room", user,
                          vexortc::kRoomProfileTypeCommunication) != 0)
      return false;
    return handler_.WaitJoined("probe-room");
  }
  corvane_test_service::ServerNode* node() { return local_.service().node(); }

  LocalService local_;
  DetectionHandler handler_;
  std::string parameters_;
  vexortc::IRtcEngine* engine_ = nullptr;
};

// Both directions: the node hears the start with the request's body over a
// connection of its own (the room's connection stays), the application gets
// the node's downlink results and the uplink's own reports, and a stop
// reaches the node and comes back as reason 0 (user).
TEST_F(NetworkDetectionTest, ReportsTheNodesResultsUntilStopped) {
  ASSERT_TRUE(ConnectedEngine());
  const size_t legs_before = node()->connected_legs();
  ASSERT_EQ(vexortc::kNetworkDetectionStartReturnSuccess,
            engine_->startNetworkDetection(true, 0, true, 2000));
  // A second start while one runs is refused.
  EXPECT_EQ(vexortc::kNetworkDetectionStartReturnStarted,
            engine_->startNetworkDetection(true, 0, false, 0));

  ASSERT_TRUE(WaitUntil([this] { return node()->network_probes_running(); }))
      << handler_.Describe();
  EXPECT_GT(node()->connected_legs(), legs_before);
  std::vector<Json::Value> starts = node()->NetworkProbeStarts();
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ("app", starts[0]["appId"].asString());
  EXPECT_TRUE(starts[0]["uplink"].asBool());
  EXPECT_TRUE(starts[0]["downlink"].asBool());
  EXPECT_EQ(1000, starts[0]["uplinkBitrate"].asInt());
  EXPECT_EQ(2000, starts[0]["downlinkBitrate"].asInt());
  EXPECT_FALSE(starts[0]["rtcSid"].asString().empty());

  EXPECT_TRUE(handler_.WaitServerResult()) << handler_.Describe();
  EXPECT_TRUE(handler_.WaitResultOfType(0)) << handler_.Describe();
  EXPECT_TRUE(handler_.stops().empty()) << handler_.Describe();

  engine_->stopNetworkDetection();
  ASSERT_TRUE(handler_.WaitStopped()) << handler_.Describe();
  EXPECT_EQ(std::vector<int>{vexortc::kNetworkDetectionStopReasonUser},
            handler_.stops());
  EXPECT_TRUE(WaitUntil([this] { return node()->network_probe_stops() == 1; }))
      << handler_.Describe();
  EXPECT_EQ(0u, node()->network_probes_running());
  // Once stopped, a detection can start again.
  EXPECT_TRUE(WaitUntil([this] {
    return engine_->startNetworkDetection(false, 0, true, 0) ==
           vexortc::kNetworkDetectionStartReturnSuccess;
  }));
  engine_->stopNetworkDetection();
}

// A start the node refuses (403) ends the detection with reason 4 (inner
// error); nothing was measured, so no result of the node's reaches the
// application.
TEST_F(NetworkDetectionTest, RefusedStartStopsWithInnerError) {
  node()->SetNetworkProbeStartCode(403);
  ASSERT_TRUE(ConnectedEngine());
  ASSERT_EQ(vexortc::kNetworkDetectionStartReturnSuccess,
            engine_->startNetworkDetection(false, 0, true, 0));
  ASSERT_TRUE(handler_.WaitStopped()) << handler_.Describe();
  EXPECT_EQ(std::vector<int>{vexortc::kNetworkDetectionStopReasonInnerErr},
            handler_.stops());
  EXPECT_EQ(1u, node()->NetworkProbeStarts().size());
  EXPECT_EQ(0u, node()->network_probe_results_pushed());
  for (const DetectionResult& r : handler_.results())
    EXPECT_NE(1, r.quality) << handler_.Describe();
}

// A service whose configuration switches network detection off: the start
// is accepted, no probe connection is opened, and the requested direction
// gets the fixed reports (quality 0) until the stop.
TEST_F(NetworkDetectionTest, DetectionSwitchedOffGivesFixedReports) {
  ASSERT_TRUE(ConnectedEngine(/*detection_allowed=*/false));
  ASSERT_EQ(vexortc::kNetworkDetectionStartReturnSuccess,
            engine_->startNetworkDetection(true, 500, false, 0));
  ASSERT_TRUE(handler_.WaitResultOfType(0)) << handler_.Describe();
  engine_->stopNetworkDetection();
  ASSERT_TRUE(handler_.WaitStopped()) << handler_.Describe();
  EXPECT_EQ(std::vector<int>{vexortc::kNetworkDetectionStopReasonUser},
            handler_.stops());
  for (const DetectionResult& r : handler_.results()) {
    EXPECT_EQ(0, r.type) << handler_.Describe();
    EXPECT_EQ(0, r.quality) << handler_.Describe();
  }
  EXPECT_TRUE(node()->NetworkProbeStarts().empty());
}

}  // namespace network_detection_test
}  // namespace e2e
