// Whole engines against the local service on 127.0.0.1, through the public
// API. The engines reach the service through the configuration and access
// hosts settings and trust its test CA through the HTTP clients' CA
// setting. E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/rtc/logging.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/dante_proxy.h"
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
  void onStreamPublishSuccess(const char* uid, bool is_screen) override {
    Add("published " + std::string(uid ? uid : "") +
        (is_screen ? " screen" : " main"));
  }
  void onStreamAdd(const vexortc::MediaStreamInfo& stream) override {
    Add("stream-added " + std::string(stream.user_id ? stream.user_id : "") +
        (stream.has_audio ? " audio" : ""));
  }
  void onStreamSubscribed(vexortc::SubscribeState state,
                          const char* uid,
                          const vexortc::SubscribeConfig&) override {
    Add("subscribed " + std::string(uid ? uid : "") + " " +
        std::to_string(static_cast<int>(state)));
  }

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
    // E2E_ENGINE_LOG=1 also prints the peer-connection layer's lines.
    e2e::RouteEngineLogsFromEnvironment();
    parameters_ = e2e::PointEnginesAt(local_);
  }
  void TearDown() override {
    for (vexortc::IRtcEngine* engine : engines_)
      destroyRtcEngine(engine);
    vexo::SetEngineLogSink(nullptr);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  // An engine whose events go to a handler of the fixture (it outlives the
  // engine, which TearDown destroys).
  vexortc::IRtcEngine* NewEngine(const std::string& extra_parameters = "") {
    handlers_.emplace_back();
    std::string parameters = parameters_;
    if (!extra_parameters.empty())
      parameters.insert(parameters.size() - 1, "," + extra_parameters);
    vexortc::IRtcEngine* engine =
        createRtcEngine("app", &handlers_.back(), parameters.c_str());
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

// A third client reaches the room through a SOCKS5 proxy (user name and
// password): its media-server connection runs over the proxy's UDP
// association, and the three meet as without one.
TEST_F(EngineRoomTest, ThirdClientJoinsThroughSocks5Proxy) {
  DanteProxy proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.error();
  vexortc::IRtcEngine* alice = NewEngine();
  vexortc::IRtcEngine* bob = NewEngine();
  vexortc::IRtcEngine* carol = NewEngine(
      "\"rtc.proxy_info\":{\"socks5\":{\"ip\":\"127.0.0.1\",\"port\":" +
      std::to_string(proxy.port()) + ",\"username\":\"" + DanteProxy::kUser +
      "\",\"password\":\"" + DanteProxy::kPassword + "\"}}");
  ASSERT_TRUE(alice && bob && carol);
  vexortc::UserInfo alice_user{"alice", ""};
  vexortc::UserInfo bob_user{"bob", ""};
  vexortc::UserInfo carol_user{"carol", ""};
  ASSERT_EQ(0, alice->joinRoom("", "proxied", alice_user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_EQ(0, bob->joinRoom("", "proxied", bob_user,
                             vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[0].WaitFor("room proxied alice 0"))
      << handlers_[0].Lines();
  ASSERT_TRUE(handlers_[1].WaitFor("room proxied bob 0"))
      << handlers_[1].Lines();
  ASSERT_EQ(0, carol->joinRoom("", "proxied", carol_user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[2].WaitFor("room proxied carol 0"))
      << handlers_[2].Lines() << proxy.Output();
  EXPECT_TRUE(handlers_[2].WaitFor("joined alice")) << handlers_[2].Lines();
  EXPECT_TRUE(handlers_[2].WaitFor("joined bob")) << handlers_[2].Lines();
  EXPECT_TRUE(handlers_[0].WaitFor("joined carol")) << handlers_[0].Lines();
  EXPECT_TRUE(handlers_[1].WaitFor("joined carol")) << handlers_[1].Lines();
  // The proxy carried carol's traffic.
  EXPECT_TRUE(proxy.WaitForOutput("udpassociate")) << proxy.Output();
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

// An engine that publishes makes its offer on the session mux's shared peer
// connection (with the audio track of its stream) and sends "publish" with
// it; the node takes the stream's SSRCs from the offer and acknowledges, and
// the publisher hears that the publication succeeded. The other engine in
// the room hears of the new stream and subscribes to it with an offer of
// the same kind.
TEST_F(EngineRoomTest, PublishReachesTheNodeAndTheOtherEngineSubscribes) {
  vexortc::IRtcEngine* alice = NewEngine();
  vexortc::IRtcEngine* bob = NewEngine();
  ASSERT_TRUE(alice && bob);
  vexortc::UserInfo alice_user{"alice", ""};
  vexortc::UserInfo bob_user{"bob", ""};
  ASSERT_EQ(0, alice->joinRoom("", "pub", alice_user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[0].WaitFor("room pub alice 0")) << handlers_[0].Lines();
  ASSERT_EQ(0, bob->joinRoom("", "pub", bob_user,
                             vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[1].WaitFor("room pub bob 0")) << handlers_[1].Lines();

  alice->publish();
  corvane_test_service::ServerNode* node = local_.service().node();
  ASSERT_TRUE(WaitUntil([node] { return node->frames_received("publish"); }))
      << handlers_[0].Lines();
  // (Bob's engine publishes on its own as well.)
  ASSERT_TRUE(WaitUntil([node] { return !node->Streams("pub").empty(); }));
  for (const std::string& stream_id : node->Streams("pub")) {
    EXPECT_FALSE(node->StreamSsrcs(stream_id).empty())
        << "the publish offer of " << stream_id << " carries no sending SSRC";
  }
  EXPECT_TRUE(handlers_[0].WaitFor("published alice main"))
      << handlers_[0].Lines();

  EXPECT_TRUE(handlers_[1].WaitForPrefix("stream-added alice"))
      << handlers_[1].Lines();
  EXPECT_TRUE(WaitUntil([node] { return node->frames_received("subscribe"); }))
      << handlers_[1].Lines();
  EXPECT_TRUE(handlers_[1].WaitFor("subscribed alice 0"))
      << handlers_[1].Lines();
  // Neither offer named ICE credentials of its own: both engines' media
  // rides their signaling connections, whose DTLS-SRTP keys the node holds
  // for them.
  EXPECT_TRUE(WaitUntil([node] {
    return node->signaling_legs_with_media() == 2;
  })) << node->signaling_legs_with_media();
}

// Feeds an engine's external recording device with a 440 Hz tone and drains
// another engine's external playback device, both in 10 ms blocks at the
// pace of real time (the devices expect audio at that rate), keeping the
// loudest block that playback gave and its last half second.
class AudioPump {
 public:
  AudioPump(vexortc::IRtcEngine* source, vexortc::IRtcEngine* sink)
      : source_(source), sink_(sink) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AudioPump() {
    stop_ = true;
    thread_.join();
  }
  double loudest_rms() const { return loudest_rms_.load(); }
  // The frequency of the last half second of playback, from its sign
  // changes; 0 until that much was played.
  double recent_hz() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recent_.size() < kRecent)
      return 0;
    int crossings = 0;
    for (size_t i = 1; i < recent_.size(); ++i) {
      if ((recent_[i - 1] < 0) != (recent_[i] < 0))
        ++crossings;
    }
    return crossings * static_cast<double>(kRate) / recent_.size() / 2;
  }
  static constexpr int kRate = 48000;
  static constexpr int kBlock = kRate / 100;
  static constexpr size_t kRecent = kRate / 2;

 private:
  void Run() {
    std::vector<int16_t> tone(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : tone) {
        sample = static_cast<int16_t>(
            8000 *
            std::sin(2 * M_PI * 440.0 * static_cast<double>(n++) / kRate));
      }
      source_->pushExternalAudioDeviceRecordData(tone.data(), kBlock);
      if (sink_->pullExternalAudioDevicePlaybackData(played.data(), kBlock)) {
        double sum = 0;
        for (int16_t sample : played)
          sum += static_cast<double>(sample) * sample;
        const double rms = std::sqrt(sum / kBlock);
        if (rms > loudest_rms_.load())
          loudest_rms_ = rms;
        std::lock_guard<std::mutex> lock(mutex_);
        recent_.insert(recent_.end(), played.begin(), played.end());
        while (recent_.size() > kRecent)
          recent_.pop_front();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* source_;
  vexortc::IRtcEngine* sink_;
  std::atomic<bool> stop_{false};
  std::atomic<double> loudest_rms_{0};
  std::mutex mutex_;
  std::deque<int16_t> recent_;
  std::thread thread_;
};

// The publisher's pushed audio runs as SRTP over its signaling connection
// (the session mux's peer connection uses that connection's DTLS-SRTP), the
// node unprotects it and protects it again for the subscriber's connection,
// and the subscriber decodes it: its playback carries the tone.
TEST_F(EngineRoomTest, PublishedAudioReachesTheSubscriberThroughTheNode) {
  vexortc::IRtcEngine* alice = NewEngine();
  vexortc::IRtcEngine* bob = NewEngine();
  ASSERT_TRUE(alice && bob);
  vexortc::AudioFormat format;
  format.sample_rate = vexortc::kAudioSampleRate48000;
  format.channel = vexortc::kAudioChannelMono;
  alice->enableExternalAudioDevice(format, format);
  bob->enableExternalAudioDevice(format, format);
  vexortc::UserInfo alice_user{"alice", ""};
  vexortc::UserInfo bob_user{"bob", ""};
  ASSERT_EQ(0, alice->joinRoom("", "media", alice_user,
                               vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[0].WaitFor("room media alice 0"))
      << handlers_[0].Lines();
  ASSERT_EQ(0, bob->joinRoom("", "media", bob_user,
                             vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(handlers_[1].WaitFor("room media bob 0")) << handlers_[1].Lines();
  AudioPump pump(alice, bob);
  alice->publish();
  ASSERT_TRUE(handlers_[0].WaitFor("published alice main"))
      << handlers_[0].Lines();
  ASSERT_TRUE(handlers_[1].WaitFor("subscribed alice 0"))
      << handlers_[1].Lines();

  corvane_test_service::ServerNode* node = local_.service().node();
  EXPECT_TRUE(WaitUntil([node] {
    const corvane_test_service::MediaSessions::Counters c =
        node->media_counters();
    return c.received >= 50 && c.forwarded >= 50;
  })) << "received "
      << node->media_counters().received << ", forwarded "
      << node->media_counters().forwarded << ", dropped "
      << node->media_counters().dropped;
  EXPECT_TRUE(WaitUntil([&pump] { return pump.loudest_rms() > 1000; }))
      << "loudest playback block RMS " << pump.loudest_rms();
  // What plays is the tone, not noise: half a second of it at 440 Hz.
  EXPECT_TRUE(WaitUntil([&pump] {
    const double hz = pump.recent_hz();
    return hz > 420 && hz < 460;
  })) << "playback at "
      << pump.recent_hz() << " Hz";
}

}  // namespace engine_room_test
}  // namespace e2e
