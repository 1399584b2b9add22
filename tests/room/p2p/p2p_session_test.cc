#include "room/p2p/p2p_session.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "room/signaling/signaling_frame_codec.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/p2p_telemetry.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {

// Reaches the link statistics and the direct-message entry of a session.
class P2PSessionTestPeer {
 public:
  static P2PLinkStats& LocalP2P(P2PSession* s) { return s->local_p2p_; }
  static P2PLinkStats& LocalSfu(P2PSession* s) { return s->local_sfu_; }
  static P2PLinkStats& PeerSfu(P2PSession* s) { return s->peer_sfu_; }
  static void DirectMessage(P2PSession* s, const std::string& text) {
    s->OnP2PDirectMessage(text);
  }
  static void SetRemoteVersion(P2PSession* s, uint32_t version) {
    s->remote_p2p_version_ = version;
  }
};

namespace p2p_session_test {

// The p2p session id of the engine's telemetry header template; empty when
// unset.
std::string P2pSessionIdOf(const EngineContextRef& engine) {
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine);
  std::optional<std::any> field =
      recorder ? recorder->CommonField(974) : std::nullopt;
  const std::string* text =
      field ? std::any_cast<std::string>(&*field) : nullptr;
  return text ? *text : std::string();
}

// Oracle values below were computed with Python's hashlib.sha256.
TEST(P2PSessionCredentialsTest, DigestsOfConnectionIdUserAndSuffix) {
  struct Case {
    std::string own, peer;
    bool controlled;
    std::string suffix, ufrag, password, key;
  } cases[] = {
      {"alice", "bob", false, "vx9p2q", "a41933d1", "a41933d154d1b90d7606c709",
       "a41933d154d1b90d7606c709"},
      {"bob", "alice", true, "vx9p2q", "5d22e288", "5d22e28846c02a6145929221",
       "a41933d154d1b90d7606c709"},
      {"alice", "bob", false, "abcdef", "f2726062", "f2726062182bfa6658105152",
       "f2726062182bfa6658105152"},
  };
  for (const Case& c : cases) {
    P2PIceCredentials got = DeriveP2PIceCredentials("conn-1", c.own, c.peer,
                                                    c.controlled, c.suffix);
    EXPECT_EQ(got.ufrag, c.ufrag) << c.own;
    EXPECT_EQ(got.password, c.password) << c.own;
    EXPECT_EQ(got.message_key, c.key) << c.own;
  }
  EXPECT_EQ(std::string(kP2PDefaultCredentialSuffix).size(), 6u);
  EXPECT_EQ(P2PSessionConfig().credential_suffix, kP2PDefaultCredentialSuffix);
  EXPECT_EQ(P2PRestartConnectionId("sess-1", 1),
            "f04e668a1d0f3474ca2c151a4d5a68b3bf081841c9a8074ccfd1ab63c4f8aa57");
  EXPECT_EQ(P2PRestartConnectionId("sess-1", 2),
            "031562da7e00d236801ad916d2c0fb2aa4ac1c961248eb5bd5c1b157dafdecb5");
}

TEST(P2PSessionCredentialsTest, GreaterUserIdControls) {
  struct Case {
    std::string own, peer;
    int32_t role;
  } cases[] = {
      {"b", "a", kP2PIceRoleControlling},
      {"a", "b", kP2PIceRoleControlled},
      {"same", "same", kP2PIceRoleControlled},
      {"ab", "a", kP2PIceRoleControlling},  // A prefix compares less.
      {"a", "ab", kP2PIceRoleControlled},
      {"\xc3", "z", kP2PIceRoleControlling},  // Octets compare unsigned.
  };
  for (const Case& c : cases)
    EXPECT_EQ(P2PIceRoleOf(c.own, c.peer), c.role) << c.own << "/" << c.peer;
}

TEST(P2PSessionQualityTest, QualityBands) {
  struct Case {
    uint32_t rtt;
    double loss;
    int32_t quality;
  } cases[] = {
      {50, 0.0, 1},  {51, 0.15, 3},  {1001, 0.61, 11}, {0, -0.1, 6},
      {250, 0.3, 4}, {251, 0.31, 6}, {1000, 0.6, 9},   {500, 0.45, 6},
      {751, 0.0, 5}, {0, 1.0, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(P2PLinkQuality(c.rtt, c.loss), c.quality)
        << c.rtt << " " << c.loss;
  EXPECT_EQ(P2PLinkQuality(0, std::nan("")), 6);
}

TEST(P2PSessionQualityTest, MedianQualityExamples) {
  struct Case {
    std::vector<int32_t> samples;
    int32_t median;
  } cases[] = {
      {{}, 11},          {{3}, 3},
      {{2, 5}, 3},       {{1, 9, 1}, 1},
      {{1, 2, 3, 4}, 2}, {{5, 1, 5, 1, 5}, 5},
      {{11, 11, 1}, 11}, {{1, 1, 1, 11, 1, 1}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MedianQuality(c.samples), c.median) << c.samples.size();
}

TEST(P2PSessionQualityTest, StabilityExamples) {
  struct Case {
    std::vector<uint32_t> bad;
    uint32_t rounds;
    bool stable;
  } cases[] = {
      {{}, 10, true},
      {{4}, 10, true},
      {{3, 4, 5}, 10, false},
      {{8, 9}, 10, false},
      {{10}, 10, false},
      {{2, 5}, 10, true},
      {{4, 5}, 10, true},
      {{1, 2}, 20, true},
      {{1, 2, 3}, 20, true},
      {{1, 2, 3, 4}, 20, true},
      {{1, 2, 3, 4, 5}, 20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsP2PStable(c.bad, c.rounds, 0.3), c.stable)
        << c.bad.size() << " of " << c.rounds;
  }
}

TEST(P2PSessionQualityTest, BetterRules) {
  struct Case {
    int32_t a, b, c, d;
    bool better;
  } cases[] = {
      {1, 11, 1, 11, true},                      // Both P2P perfect.
      {1, 1, 1, 1, true},   {4, 6, 2, 3, true},  // Rule 2.
      {4, 6, 4, 6, true},                        // Rule 5 only.
      {4, 5, 4, 5, false},  {4, 4, 2, 3, false}, {2, 3, 3, 3, true},  // Rule 3.
      {3, 2, 3, 3, false},  {2, 2, 5, 6, true},                       // Rule 4.
      {2, 2, 5, 5, false},  {6, 8, 6, 8, true},                       // Rule 5.
      {6, 7, 6, 8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsP2PBetter(c.a, c.b, c.c, c.d, 3), c.better)
        << c.a << "," << c.b << "," << c.c << "," << c.d;
  }
  EXPECT_EQ(NetworkProbeInfoText({1, 2}, {3}, {}, {4}),
            "{[1,2,],[3,],[],[4,]}");
}

Candidate MakeCandidate(const std::string& ip,
                        int port,
                        const std::string& related_ip = std::string()) {
  rtc::IPAddress address;
  EXPECT_TRUE(rtc::IPFromString(ip, &address));
  Candidate c(1, "udp", rtc::SocketAddress(address, port), 2122260223u,
              "uFrAg123", "pAsSwOrD0123456789abcdef", "local", 3, "42", 5, 10);
  c.set_transport_name("audio");
  if (!related_ip.empty()) {
    rtc::IPAddress related;
    EXPECT_TRUE(rtc::IPFromString(related_ip, &related));
    c.set_related_address(rtc::SocketAddress(related, 9));
  }
  return c;
}

TEST(P2PSessionCandidateTextTest, WriterAndParserAgree) {
  const Candidate cases[] = {
      MakeCandidate("127.0.0.1", 50000),
      MakeCandidate("fe80::1", 1234),
      MakeCandidate("2001:db8::7", 4000, "2001:db8::8"),
      MakeCandidate("10.1.2.3", 65535, "192.168.0.1"),
  };
  for (const Candidate& c : cases) {
    const std::string text = WriteP2PCandidateText(c);
    Candidate back = ParseP2PCandidateText(text.data(), text.size());
    EXPECT_EQ(back.protocol(), "udp") << text;
    EXPECT_EQ(back.address(), c.address()) << text;
    EXPECT_EQ(back.foundation(), "42") << text;
    EXPECT_EQ(back.component(), 1) << text;
    EXPECT_EQ(back.priority(), 2122260223u) << text;
    EXPECT_EQ(back.type(), "local") << text;
    EXPECT_EQ(back.username(), "uFrAg123") << text;
    EXPECT_EQ(back.password(), "pAsSwOrD0123456789abcdef") << text;
    EXPECT_EQ(back.generation(), 3u) << text;
    EXPECT_EQ(back.network_id(), 0) << text;
    // The log form carries neither user fragment nor password.
    const std::string log = WriteP2PCandidateLogText(c);
    EXPECT_EQ(log.find("uFrAg123"), std::string::npos) << log;
    EXPECT_EQ(log.find("pAsSwOrD"), std::string::npos) << log;
    const std::string relogged = P2PCandidateTextForLog(text);
    EXPECT_EQ(relogged.find("uFrAg123"), std::string::npos) << relogged;
    EXPECT_EQ(relogged.find("pAsSwOrD"), std::string::npos) << relogged;
    EXPECT_EQ(relogged.rfind("Cand[:42:1:udp:2122260223:", 0), 0u) << relogged;
  }
  EXPECT_EQ(WriteP2PCandidateText(cases[0]),
            "Cand[audio:42:1:udp:2122260223:127.0.0.1:50000:local::0:uFrAg123:"
            "pAsSwOrD0123456789abcdef:5:10:3]");
}

TEST(P2PSessionCandidateTextTest, MalformedTextsGiveNoCandidate) {
  const std::string good =
      "Cand[audio:42:1:udp:100:127.0.0.1:5000:local::0:u:p:0:0:1]";
  ASSERT_EQ(ParseP2PCandidateText(good.data(), good.size()).protocol(), "udp");
  const char* cases[] = {
      "",
      "Cand",
      "Cand[]",
      "Cand[audio:42:1:udp:100:127.0.0.1:5000:local::0:u:p:0:0]",  // 14 fields
      "Cand[audio:42:x:udp:100:127.0.0.1:5000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:100:127.0.0.1:70000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:99999999999:127.0.0.1:5000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:100:[fe80::1:5000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:100:[not-an-ip]:5000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:100:[::1]x:5000:local::0:u:p:0:0:1]",
      "Cand[audio:42:1:udp:100:127.0.0.1:-1:local::0:u:p:0:0:1]",
  };
  for (const char* text : cases) {
    EXPECT_TRUE(
        ParseP2PCandidateText(text, std::strlen(text)).protocol().empty())
        << text;
    EXPECT_EQ(P2PCandidateTextForLog(text), "Cand[]") << text;
  }
  // Host names that would not be written back the same are refused.
  const std::string hosts[] = {std::string("ho\0st", 5), "ho st", "h%1"};
  for (const std::string& host : hosts) {
    const std::string text =
        "Cand[audio:42:1:udp:100:" + host + ":5000:local::0:u:p:0:0:1]";
    EXPECT_TRUE(
        ParseP2PCandidateText(text.data(), text.size()).protocol().empty())
        << text;
  }
  const std::string named =
      "Cand[audio:42:1:tcp:100:peer-1.example:9:local::0:u:p:0:0:1]";
  EXPECT_EQ(ParseP2PCandidateText(named.data(), named.size()).address(),
            rtc::SocketAddress("peer-1.example", 9));
  // The parser reads only the given octets.
  EXPECT_TRUE(
      ParseP2PCandidateText(good.data(), good.size() - 1).protocol().empty());
  EXPECT_TRUE(ParseP2PCandidateText(nullptr, 10).protocol().empty());
}

TEST(P2PSessionDirectMessageTest, TypeReading) {
  struct Case {
    const char* json;
    int32_t type;
    bool record;
  } cases[] = {
      {R"({"messageType":0})", 0, true},
      {R"({"messageType":4})", 4, true},
      {R"({"messageType":7})", 5, false},
      {R"({"messageType":"1"})", 5, false},
      {R"({})", 5, false},
      {R"({"messageType":-3})", -3, false},
      {R"({"messageType":4294967297})", 5, false},
      {R"({"messageType":1.5})", 5, false},
      {R"([1])", 5, false},
  };
  for (const Case& c : cases) {
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(c.json, value)) << c.json;
    EXPECT_EQ(ReadDirectMessageType(value), c.type) << c.json;
    EXPECT_EQ(MakeDirectMessage(value) != nullptr, c.record) << c.json;
  }
}

TEST(P2PSessionDirectMessageTest, QualityDefaultsAndKinds) {
  Json::Value value;
  ASSERT_TRUE(Json::Reader().parse(
      R"({"messageType":3,"p2pRtt":40,"sfuLost":0.25,"p2pVersion":1,
          "p2pConnectionId":7,"p2pEnableSdes":"yes","sfuRtt":"9"})",
      value));
  std::unique_ptr<P2PDirectMessage> message = MakeDirectMessage(value);
  ASSERT_TRUE(message);
  auto* quality = static_cast<P2PQualityMessage*>(message.get());
  EXPECT_EQ(quality->p2pRtt, 40u);
  EXPECT_EQ(quality->sfuLost, 0.25);
  EXPECT_EQ(quality->sfuQuality, 11u);  // Absent: the default.
  EXPECT_EQ(quality->p2pLost, 0.0);
  EXPECT_EQ(quality->sfuRtt, 1000u);   // A string is not read.
  EXPECT_EQ(quality->p2pVersion, 3u);  // Never read.
  EXPECT_TRUE(quality->p2pConnectionId.empty());
  EXPECT_FALSE(quality->p2pEnableSdes);

  P2PQualityMessage out;
  out.messageType = 3;
  out.userId = "u";
  Json::Value written(Json::objectValue);
  out.ToJson(&written);
  std::vector<std::string> names = written.getMemberNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 18u);
  EXPECT_TRUE(written["sfuLost"].isDouble());
  EXPECT_TRUE(written["p2pVersion"].isUInt());
  EXPECT_EQ(written["messageType"].type(), Json::intValue);
}

// Delayed tasks the test fires by hand.
class ManualTimers {
 public:
  struct Item {
    int64_t delay_ms;
    int64_t id;
    std::function<void()> task;
  };
  void Post(int64_t delay_ms, int64_t id, std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back({delay_ms, id, std::move(task)});
  }
  void Cancel(int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [id](const Item& i) { return i.id == id; }),
                 items_.end());
  }
  std::vector<int64_t> Delays() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> out;
    for (const Item& i : items_)
      out.push_back(i.delay_ms);
    return out;
  }
  // Takes the first item with `delay_ms`; false when there is none.
  bool Take(int64_t delay_ms, std::function<void()>* task) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it->delay_ms == delay_ms) {
        *task = std::move(it->task);
        items_.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<Item> items_;
};

class RecordingP2PObserver : public P2PSessionObserver {
 public:
  void OnP2PStopped(int32_t reason) override {
    Add("stopped:" + std::to_string(reason));
  }
  void RequestSwitchToP2P() override {
    Add("to_p2p");
    if (session && answer_switch)
      switched = session->SwitchTransport(kP2PSwitchToP2P);
  }
  void RequestSwitchToSfu() override { Add("to_sfu"); }
  void OnIceChannelCreated(std::shared_ptr<ICEChannel>) override {
    Add("channel");
  }
  void SendSignalingMessage(const std::string& name,
                            const std::string& text,
                            std::function<void(int32_t)>) override {
    std::lock_guard<std::mutex> lock(mutex);
    sent.emplace_back(name, text);
  }
  void OnP2PChannelMessage(const P2PChannelMessage& message) override {
    Add("channel_message:" + message.name + ":" + message.body);
  }
  void OnServerStopP2P() override { Add("server_stop"); }
  void OnServerStartP2P(const Json::Value&) override { Add("server_start"); }

  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  bool Has(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // Sent control messages of `type` as parsed bodies.
  std::vector<Json::Value> Controls(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Json::Value> out;
    for (const auto& m : sent) {
      Json::Value v;
      if (m.first == "internalCustomMessage" &&
          Json::Reader().parse(m.second, v) && v["messageType"].asInt() == type)
        out.push_back(v);
    }
    return out;
  }

  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::pair<std::string, std::string>> sent;
  P2PSession* session = nullptr;
  bool answer_switch = false;
  bool switched = false;
};

class ReadyHolder : public TransportHolder {
 public:
  bool IsReady() const override { return ready; }
  void HandOverTo(TransportHolder*) override { ++handovers; }
  void Activate(int32_t direction) override { activated = direction; }
  IceTransportInternal* GetIceTransport() override { return nullptr; }
  bool ready = true;
  int handovers = 0;
  int32_t activated = 0;
};

// A session on a real task queue and network thread, with hand-fired
// timers, a network manager without networks and a fake NAT prober.
class P2PSessionTest : public ::testing::Test {
 protected:
  class FakeProber : public NatProber {
   public:
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    void SetConfig(const NatProbeConfig& c) override { config = c; }
    void SetObserver(NatProberObserver* o) override { observer = o; }
    int starts = 0;
    int stops = 0;
    NatProbeConfig config;
    NatProberObserver* observer = nullptr;
  };

  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    queue_ = std::make_shared<TaskQueue>(-1, "p2p_session_test_queue");
    queue_->Start();
    SetEngineLogSink([this](int32_t, const std::string&, const SourceLocation&,
                            const std::string&, const std::string& line) {
      std::lock_guard<std::mutex> lock(lines_mutex_);
      lines_.push_back(line);
    });
    engine_ = EngineContextRef();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    config_.switch_config.P2PMaxRestartTimes = 2;
  }
  void TearDown() override {
    OnQueue([this] { session_.reset(); });
    SetEngineLogSink(nullptr);
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
    queue_->Stop(false);
    network_->Stop();
  }

  void Make() {
    P2PSessionParams params;
    params.engine = engine_;
    params.network_thread = network_.get();
    params.task_queue = queue_;
    params.network_manager = &networks_;
    params.channel_factory = &channel_factory_;
    auto prober = std::make_unique<FakeProber>();
    prober_ = prober.get();
    params.nat_prober = std::move(prober);
    params.frame_codec = &codec_;
    params.transport_holder = [this](const std::shared_ptr<ICEChannel>& c) {
      return c == sfu_ ? sfu_holder_ : p2p_holder_;
    };
    params.wall_ms = [this] { return wall_ms_; };
    params.steady_ms = [this] { return wall_ms_; };
    params.post_delayed = [this](int64_t d, int64_t id,
                                 std::function<void()> t) {
      timers_.Post(d, id, std::move(t));
    };
    params.cancel_delayed = [this](int64_t id) { timers_.Cancel(id); };
    OnQueue([&] {
      session_ = std::make_unique<P2PSession>(std::move(params), config_);
      session_->SetObserver(&observer_);
    });
    observer_.session = session_.get();
  }
  void OnQueue(std::function<void()> f) {
    ASSERT_TRUE(queue_->PostTaskAndWait(SourceLocation("p2p_test", __LINE__),
                                        std::move(f)));
    // Tasks the call posted run before this returns.
    for (int i = 0; i < 4; ++i)
      queue_->PostTaskAndWait(SourceLocation("p2p_test", __LINE__), [] {});
  }
  bool Fire(int64_t delay_ms) {
    std::function<void()> task;
    if (!timers_.Take(delay_ms, &task))
      return false;
    OnQueue(task);
    return true;
  }
  void ServerStart(const std::string& session_id,
                   const std::string& user,
                   const std::string& peer) {
    Json::Value body(Json::objectValue);
    body["type"] = "StartP2P";
    body["sessionId"] = "rtc-session";
    body["body"]["roomId"] = "room-1";
    body["body"]["userId"] = user;
    body["body"]["peerUserId"] = peer;
    body["body"]["p2pSessionId"] = session_id;
    OnQueue([&] {
      session_->OnSignalingMessage("connectionControlMessage", body);
    });
  }
  Json::Value Control(int32_t type,
                      const std::string& session_id,
                      const std::string& connection_id,
                      const std::vector<std::string>& candidates,
                      bool smooth = true) {
    Json::Value body(Json::objectValue);
    body["messageType"] = type;
    body["p2pSessionId"] = session_id;
    if (!connection_id.empty())
      body["p2pConnectionId"] = connection_id;
    body["p2pVersion"] = 3;
    body["p2pEnableSmoothSwitch"] = smooth;
    body["EnableSmoothOnNetworkChange"] = true;
    body["switchP2pByNetworkQuality"] = quality_peer_;
    body["switchSfuByNetworkQuality"] = quality_peer_;
    body["candidate"] = Json::Value(Json::arrayValue);
    for (const std::string& c : candidates)
      body["candidate"].append(c);
    return body;
  }
  void Deliver(const Json::Value& body) {
    OnQueue(
        [&] { session_->OnSignalingMessage("onInternalCustomMessage", body); });
  }
  // A frame as the peer sends it over the direct path.
  void DirectFrame(const std::string& name,
                   const std::string& body,
                   bool encrypted) {
    std::string key, channel_id;
    OnQueue([&] {
      key = session_->GetIceChannel()->GetMessageKey();
      channel_id = session_->GetIceChannel()->GetConnectionId();
    });
    SignalingFrameMessage frame;
    frame.category = 4;
    frame.encrypted = encrypted;
    frame.name = name;
    frame.body = body;
    auto data = std::make_shared<std::vector<char>>();
    SignalingFrameCodec peer_codec;
    ASSERT_EQ(peer_codec.Encode(frame, key, data.get()), kSignalingFrameOk);
    session_->OnChannelMessage(channel_id, data);
    OnQueue([] {});
  }
  std::string Direct(int32_t type, bool sdes = false) {
    Json::Value v(Json::objectValue);
    v["messageType"] = type;
    v["p2pSessionId"] = "sess-1";
    v["p2pEnableSdes"] = sdes;
    return JsonToTextForTest(v);
  }
  static std::string JsonToTextForTest(const Json::Value& v) {
    return JsonToText(v);
  }
  std::string ChannelId() {
    std::string id;
    OnQueue([&] {
      if (session_->GetIceChannel())
        id = session_->GetIceChannel()->GetConnectionId();
    });
    return id;
  }
  void Connected() {
    const std::string id = ChannelId();
    session_->OnChannelStateChange(id, kIceChannelConnected);
    OnQueue([] {});
  }
  int32_t State() {
    int32_t s = 0;
    OnQueue([&] { s = session_->state(); });
    return s;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(lines_mutex_);
    return lines_;
  }
  bool AnyLine(const std::string& text) {
    for (const std::string& l : Lines()) {
      if (l.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  std::unique_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskQueue> queue_;
  EngineContextRef engine_;
  allocator_test_util::FakeNetworkManager networks_;
  ICEChannelFactory channel_factory_;
  SignalingFrameCodec codec_;
  P2PSessionConfig config_;
  FakeProber* prober_ = nullptr;
  ManualTimers timers_;
  RecordingP2PObserver observer_;
  std::shared_ptr<ICEChannel> sfu_;
  std::shared_ptr<ReadyHolder> sfu_holder_ = std::make_shared<ReadyHolder>();
  std::shared_ptr<ReadyHolder> p2p_holder_ = std::make_shared<ReadyHolder>();
  std::unique_ptr<P2PSession> session_;
  int64_t wall_ms_ = 1000000;
  bool quality_peer_ = false;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

TEST_F(P2PSessionTest, ServerStartOpensChannelAndArmsSelectTimer) {
  Make();
  ServerStart("sess-1", "bob", "alice");
  EXPECT_EQ(State(), kP2PStateNew);
  EXPECT_TRUE(observer_.Has("server_start"));
  EXPECT_TRUE(observer_.Has("channel"));
  OnQueue([&] {
    EXPECT_EQ(session_->ice_role(), kP2PIceRoleControlling);
    EXPECT_EQ(session_->p2p_connection_id(), "sess-1");
    EXPECT_EQ(session_->credentials().password,
              DeriveP2PIceCredentials("sess-1", "bob", "alice", false,
                                      kP2PDefaultCredentialSuffix)
                  .password);
    EXPECT_EQ(session_->GetIceChannel()->GetNode().clientIceUfrag,
              session_->credentials().ufrag);
  });
  // max(12000, 12000) + 5000 + 1000.
  EXPECT_EQ(timers_.Delays(), std::vector<int64_t>({18000}));
  EXPECT_EQ(P2pSessionIdOf(engine_), "sess-1");
  // A second start, or the same session again, changes nothing.
  const std::string channel = ChannelId();
  OnQueue([&] { session_->Start("x", "x", "r", "bob", "alice", "s"); });
  ServerStart("sess-1", "bob", "alice");
  EXPECT_EQ(ChannelId(), channel);
  bool refused = false;
  for (const TelemetryCall& e : RecordedCalls(engine_))
    refused |= e.operation == "WriteRtcSignaling" && ArgInt(e, 0) == 10004;
  EXPECT_TRUE(refused);
  // Without smooth switching the select timer stops the session.
  ASSERT_TRUE(Fire(18000));
  EXPECT_EQ(State(), kP2PStateClosed);
  EXPECT_TRUE(observer_.Has("stopped:6"));
  EXPECT_EQ(P2pSessionIdOf(engine_), "");
}

TEST_F(P2PSessionTest, RestartDelaysDoubleUpToTheLimit) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  Make();
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));  // Peer announces smooth switching.
  OnQueue([&] { ASSERT_TRUE(session_->IsSmoothSwitchNegotiated()); });
  std::vector<int64_t> waited;
  for (int round = 0; round < 4; ++round) {
    const std::string id = ChannelId();
    ASSERT_FALSE(id.empty());
    session_->OnChannelStateChange(id, kIceChannelFailed);
    OnQueue([] {});
    std::vector<int64_t> delays = timers_.Delays();
    std::vector<int64_t> restart;
    for (int64_t d : delays) {
      if (d < 18000)
        restart.push_back(d);
    }
    if (restart.empty())
      break;
    ASSERT_EQ(restart.size(), 1u);
    waited.push_back(restart[0]);
    ASSERT_TRUE(Fire(restart[0]));
    OnQueue([&] {
      EXPECT_EQ(session_->p2p_connection_id(),
                P2PRestartConnectionId("sess-1", session_->restart_count()));
    });
  }
  // Three restarts (count 0, 1, 2 are at most the maximum 2), then none.
  EXPECT_EQ(waited, std::vector<int64_t>({300, 600, 1200}));
  EXPECT_TRUE(
      AnyLine("P2P Restart bails out, reason: reach max restart times"));
  // Each restart asked the peer to restart too.
  EXPECT_EQ(observer_.Controls(2).size(), 3u);
  EXPECT_EQ(observer_.Controls(2)[1]["p2pConnectionId"].asString(),
            P2PRestartConnectionId("sess-1", 2));
}

TEST_F(P2PSessionTest, DelaySequenceAndNetworkChangeIgnoresTheLimit) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  config_.switch_config.P2PMaxRestartTimes = 100;
  Make();
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));
  std::vector<int64_t> waited;
  for (int round = 0; round < 5; ++round) {
    session_->OnChannelStateChange(ChannelId(), kIceChannelFailed);
    OnQueue([] {});
    for (int64_t d : timers_.Delays()) {
      if (d < 18000) {
        waited.push_back(d);
        ASSERT_TRUE(Fire(d));
        break;
      }
    }
  }
  EXPECT_EQ(waited, std::vector<int64_t>({300, 600, 1200, 2400, 2400}));
  // A start from the server brings the delay back to 300 ms.
  ServerStart("sess-2", "bob", "alice");
  OnQueue([&] {
    EXPECT_EQ(session_->restart_delay_ms(), 300);
    EXPECT_EQ(session_->restart_count(), 0u);
  });
}

TEST_F(P2PSessionTest, NetworkChangeRestartsPastTheMaximum) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  config_.switch_config.P2PMaxRestartTimes = 0;
  Make();
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));
  // One failure restart is allowed (count 0), the second is not.
  session_->OnChannelStateChange(ChannelId(), kIceChannelFailed);
  OnQueue([] {});
  ASSERT_TRUE(Fire(300));
  session_->OnChannelStateChange(ChannelId(), kIceChannelFailed);
  OnQueue([] {});
  EXPECT_FALSE(Fire(600));
  EXPECT_EQ(State(), kP2PStateClosed);
  // A replay of the unchanged network list is no change.
  network_->Invoke<void>(RTC_FROM_HERE, [this] { networks_.Changed(); });
  OnQueue([] {});
  EXPECT_FALSE(Fire(600));
  // A network change while closed restarts all the same.
  network_->Invoke<void>(RTC_FROM_HERE, [this] {
    networks_.Add("lo1", "127.0.0.2");
    networks_.Changed();
  });
  OnQueue([] {});
  ASSERT_TRUE(Fire(600));
  EXPECT_EQ(State(), kP2PStateNew);
  OnQueue([&] { EXPECT_EQ(session_->restart_count(), 2u); });
}

TEST_F(P2PSessionTest, StaleRestartAndSelectTimerDoNothing) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  Make();
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));
  session_->OnChannelStateChange(ChannelId(), kIceChannelFailed);
  OnQueue([] {});
  // The server starts another session before the restart task runs.
  std::function<void()> stale_restart;
  ASSERT_TRUE(timers_.Take(300, &stale_restart));
  ServerStart("sess-2", "bob", "alice");
  std::function<void()> stale_timer;
  ASSERT_TRUE(timers_.Take(18000, &stale_timer));
  Deliver(Control(1, "sess-2", "", {}));
  ServerStart("sess-3", "bob", "alice");
  const std::string channel = ChannelId();
  OnQueue(stale_restart);
  OnQueue(stale_timer);
  EXPECT_EQ(ChannelId(), channel);
  EXPECT_EQ(State(), kP2PStateNew);
}

TEST_F(P2PSessionTest, CachedCandidatesApplyAtTheMatchingStart) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  Make();
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));
  // Stop; while closed, candidates for the next connection id and for
  // another one arrive.
  session_->OnChannelStateChange(ChannelId(), kIceChannelFailed);
  OnQueue([] {});
  const std::string next = P2PRestartConnectionId("sess-1", 1);
  Candidate c1 = MakeCandidate("127.0.0.1", 40001);
  Candidate c2 = MakeCandidate("127.0.0.1", 40002);
  Candidate other = MakeCandidate("127.0.0.1", 40009);
  Deliver(Control(0, "sess-1", next, {WriteP2PCandidateText(c1)}));
  Deliver(Control(0, "sess-1", "another", {WriteP2PCandidateText(other)}));
  Deliver(Control(0, "sess-1", next, {WriteP2PCandidateText(c2)}));
  OnQueue([&] { EXPECT_EQ(session_->cached_candidate_entries(), 2u); });
  ASSERT_TRUE(Fire(300));
  EXPECT_EQ(State(), kP2PStateChecking);
  OnQueue([&] {
    EXPECT_EQ(session_->cached_candidate_entries(), 1u);  // "another" stays.
    const AccessNode& node = session_->GetIceChannel()->GetNode();
    EXPECT_EQ(node.serverIceUfrag, "uFrAg123");
    EXPECT_EQ(node.serverIcePwd, "pAsSwOrD0123456789abcdef");
    // Controlling: the message key is the own password.
    EXPECT_EQ(node.msgKey, session_->credentials().password);
  });
  // Candidates for a wrong connection while open are logged only.
  Deliver(Control(0, "sess-1", "wrong", {WriteP2PCandidateText(c1)}));
  EXPECT_TRUE(
      AnyLine("Receive remote p2p candidate from wrong connection: wrong"));
}

TEST_F(P2PSessionTest, FirstIpv6CandidateIsSentTwice) {
  Make();
  ServerStart("sess-1", "bob", "alice");
  const std::string id = ChannelId();
  session_->OnCandidateGathered(id, MakeCandidate("2001:db8::1", 5000));
  session_->OnCandidateGathered(id, MakeCandidate("2001:db8::2", 5001));
  session_->OnCandidateGathered(id, MakeCandidate("127.0.0.1", 5002));
  session_->OnCandidateGathered("old-channel", MakeCandidate("127.0.0.1", 9));
  OnQueue([] {});
  std::vector<Json::Value> sent = observer_.Controls(0);
  ASSERT_EQ(sent.size(), 4u);
  std::vector<std::string> addresses;
  for (const Json::Value& m : sent) {
    ASSERT_EQ(m["candidate"].size(), 1u);
    const std::string text = m["candidate"][0].asString();
    Candidate c = ParseP2PCandidateText(text.data(), text.size());
    addresses.push_back(c.address().ToString());
    EXPECT_EQ(m["peerUserIdList"][0].asString(), "alice");
  }
  EXPECT_EQ(addresses,
            std::vector<std::string>({"0.0.0.0:5000", "[2001:db8::1]:5000",
                                      "[2001:db8::2]:5001", "127.0.0.1:5002"}));
  OnQueue([&] { EXPECT_TRUE(session_->support_ipv6()); });
  EXPECT_TRUE(AnyLine("Gather p2p candidate from previous ice connection"));
}

TEST_F(P2PSessionTest, DirectMessagesOfOtherTypesAreDropped) {
  Make();
  ServerStart("sess-1", "alice", "bob");  // Controlled.
  const char* dropped[] = {R"({"messageType":7,"p2pSessionId":"sess-1"})",
                           R"({"messageType":"0","p2pSessionId":"sess-1"})",
                           R"({"messageType":-1,"p2pSessionId":"sess-1"})",
                           R"({"p2pSessionId":"sess-1"})"};
  for (const char* text : dropped)
    DirectFrame("p2pDirectMessage", text, false);
  DirectFrame("p2pDirectMessage", "not json", false);
  EXPECT_TRUE(AnyLine("Parse received p2p json message failed!"));
  EXPECT_FALSE(AnyLine("controlledRecvPing"));
  // A ping for this session before the channel connects waits for it.
  DirectFrame("p2pDirectMessage", Direct(0), false);
  EXPECT_TRUE(AnyLine("signaling_type: controlledRecvPing"));
  Connected();
  EXPECT_EQ(State(), kP2PStateConnected);
  EXPECT_TRUE(AnyLine("signaling_type: controlledSendPong"));
  // Another session's message is recorded with 10000 and ignored.
  Json::Value v(Json::objectValue);
  v["messageType"] = 2;
  v["p2pSessionId"] = "other";
  DirectFrame("p2pDirectMessage", JsonToTextForTest(v), false);
  EXPECT_FALSE(observer_.Has("to_p2p"));
  DirectFrame("p2pDirectMessage", Direct(2), false);
  EXPECT_TRUE(observer_.Has("to_p2p"));
  // Other names go to the observer.
  DirectFrame("onCustom", "{\"x\":1}", true);
  EXPECT_TRUE(observer_.Has("channel_message:onCustom:{\"x\":1}"));
}

TEST_F(P2PSessionTest, EncryptionMismatchStopsTheSession) {
  config_.encryption_enabled = true;
  Make();
  ServerStart("sess-1", "alice", "bob");
  // An old peer (version 1) may differ.
  OnQueue([&] { P2PSessionTestPeer::SetRemoteVersion(session_.get(), 1); });
  DirectFrame("p2pDirectMessage", Direct(0, false), true);
  EXPECT_EQ(State(), kP2PStateNew);
  OnQueue([&] { P2PSessionTestPeer::SetRemoteVersion(session_.get(), 3); });
  DirectFrame("p2pDirectMessage", Direct(0, false), true);
  EXPECT_EQ(State(), kP2PStateClosed);
  EXPECT_TRUE(observer_.Has("stopped:5"));
  bool report = false;
  for (const TelemetryCall& e : RecordedCalls(engine_))
    report |= e.operation == "WriteRtcSignaling" && ArgInt(e, 0) == 10001;
  EXPECT_TRUE(report);
}

TEST_F(P2PSessionTest, SwitchesOnlyInTheRightDirection) {
  Make();
  ServerStart("sess-1", "bob", "alice");
  // No server path yet: nothing to switch.
  OnQueue([&] { EXPECT_FALSE(session_->SwitchTransport(kP2PSwitchToP2P)); });
  sfu_ = std::make_shared<ICEChannel>(nullptr, network_.get(), queue_, nullptr,
                                      AccessNode(), 1, 1, false);
  OnQueue([&] { session_->SetSfuTransport(sfu_); });
  Connected();
  EXPECT_EQ(State(), kP2PStateConnected);
  OnQueue([&] {
    EXPECT_FALSE(session_->SwitchTransport(kP2PSwitchToSfu));
    EXPECT_FALSE(session_->SwitchTransport(3));
  });
  EXPECT_EQ(sfu_holder_->handovers + p2p_holder_->handovers, 0);
  OnQueue([&] { EXPECT_TRUE(session_->SwitchTransport(kP2PSwitchToP2P)); });
  EXPECT_EQ(State(), kP2PStateSelected);
  EXPECT_EQ(sfu_holder_->handovers, 1);
  EXPECT_EQ(p2p_holder_->activated, kP2PSwitchToP2P);
  OnQueue([&] { EXPECT_FALSE(session_->SwitchTransport(kP2PSwitchToP2P)); });
  EXPECT_EQ(sfu_holder_->handovers, 1);
  wall_ms_ += 3000;
  OnQueue([&] { EXPECT_TRUE(session_->SwitchTransport(kP2PSwitchToSfu)); });
  EXPECT_EQ(State(), kP2PStateUnselected);
  EXPECT_EQ(sfu_holder_->activated, kP2PSwitchToSfu);
  // A destination that is not ready after the hand-over refuses the move.
  p2p_holder_->ready = false;
  OnQueue([&] { EXPECT_FALSE(session_->SwitchTransport(kP2PSwitchToP2P)); });
  EXPECT_EQ(State(), kP2PStateUnselected);
  wall_ms_ += 5000;
  OnQueue([&] { session_->Stop(kP2PStopUserCancel); });
  // Three seconds on the direct path, counted when it closes.
  bool closed = false;
  for (const TelemetryCall& e : RecordedCalls(engine_)) {
    if (e.operation != "WriteP2pConnectClosed")
      continue;
    closed = true;
    Json::Value doc;
    ASSERT_TRUE(Json::Reader().parse(ArgText(e, 1), doc));
    EXPECT_EQ(doc["selected_time"].asUInt64(), 3000u);
    EXPECT_EQ(doc["stop_reason"].asString(), "user_cancel");
    EXPECT_TRUE(ArgBool(e, 0));
  }
  EXPECT_TRUE(closed);
  sfu_.reset();
}

TEST_F(P2PSessionTest, QualityProbeFallsBackOnAWeakDirectPath) {
  config_.switch_config.P2PEnableSmoothSwitch = true;
  config_.switch_config.SwitchSFUByNetworkQuality = true;
  quality_peer_ = true;
  Make();
  sfu_ = std::make_shared<ICEChannel>(nullptr, network_.get(), queue_, nullptr,
                                      AccessNode(), 1, 1, false);
  ServerStart("sess-1", "bob", "alice");
  Deliver(Control(1, "sess-1", "", {}));
  OnQueue([&] { session_->SetSfuTransport(sfu_); });
  Connected();
  OnQueue([&] { ASSERT_TRUE(session_->SwitchTransport(kP2PSwitchToP2P)); });
  // The direct path is bad (1200 ms, 70 %), the server path good.
  OnQueue([&] {
    P2PSessionTestPeer::LocalP2P(session_.get()) = {1200, 0.7, 11};
    P2PSessionTestPeer::LocalSfu(session_.get()) = {0, 0.0, 2};
    P2PSessionTestPeer::PeerSfu(session_.get()) = {0, 0.0, 2};
  });
  ASSERT_TRUE(Fire(2500));  // Normal interval; the path turns weak.
  for (int i = 0; i < 20 && Fire(900); ++i)
    wall_ms_ += 900;
  EXPECT_EQ(State(), kP2PStateClosed);
  EXPECT_TRUE(observer_.Has("stopped:7"));
  EXPECT_TRUE(AnyLine("network probe: switch_to_sfu=1"));
  // With smooth switching the peer heard "change to SFU" first.
  EXPECT_EQ(observer_.Controls(1).size(), 1u);
  EXPECT_TRUE(AnyLine("signaling_type: sendConnectivityCheck"));
  sfu_.reset();
}

TEST_F(P2PSessionTest, NatProbeConfigurationAndSinglePortWait) {
  struct Case {
    std::vector<std::string> servers;
    bool valid;
  } cases[] = {
      {{"10.0.0.1:3478", "10.0.0.1:3479", "10.0.0.2:3478"}, true},
      {{"10.0.0.1:3478", "10.0.0.1:3479"}, false},
      {{"10.0.0.1:3478", "10.0.0.2:3478"}, false},
  };
  for (const Case& c : cases) {
    config_ = P2PSessionConfig();
    config_.switch_config.EnableNATProbe = true;
    config_.start_port = 50000;
    config_.end_port = 50000;
    for (const std::string& s : c.servers) {
      rtc::SocketAddress address;
      ASSERT_TRUE(address.FromString(s));
      config_.probe_servers.insert(address);
    }
    Make();
    ServerStart("sess-1", "bob", "alice");
    if (!c.valid) {
      EXPECT_TRUE(AnyLine("nat probe config is invalid"));
      EXPECT_EQ(State(), kP2PStateNew);
      EXPECT_EQ(prober_->starts, 0);
      OnQueue([&] { session_.reset(); });
      continue;
    }
    EXPECT_EQ(prober_->config.server.primary_ip, "10.0.0.1");
    EXPECT_EQ(prober_->config.server.alternate_ip, "10.0.0.2");
    EXPECT_EQ(prober_->config.server.primary_port, 3478);
    EXPECT_EQ(prober_->config.server.alternate_port, 3479);
    EXPECT_EQ(prober_->config.probe_mode, 2);
    EXPECT_EQ(prober_->config.timeout_ms, 5000);
    EXPECT_EQ(prober_->starts, 1);
    // The single local port waits for both results.
    EXPECT_EQ(State(), kP2PStateClosed);
    EXPECT_TRUE(ChannelId().empty());
    NatProbeResult filter{kNatTypeAddressPortDependent,
                          rtc::SocketAddress("127.0.0.1", 50000)};
    NatProbeResult mapping{kNatTypeEndpointIndependent,
                           rtc::SocketAddress("127.0.0.1", 50000)};
    OnQueue([&] { prober_->observer->OnFilterProbeSuccess(filter); });
    EXPECT_TRUE(ChannelId().empty());
    OnQueue([&] { prober_->observer->OnMappingProbeSuccess(mapping); });
    EXPECT_EQ(State(), kP2PStateNew);
    EXPECT_FALSE(ChannelId().empty());
    // A second result after both were in is ignored.
    OnQueue([&] {
      prober_->observer->OnMappingProbeSuccess({kNatTypeNone, {}});
      EXPECT_EQ(session_->mapping_type(), kNatTypeEndpointIndependent);
    });
    int reports = 0;
    for (const TelemetryCall& e : RecordedCalls(engine_)) {
      if (e.operation != "WriteP2pNatProbeEvent")
        continue;
      ++reports;
      EXPECT_EQ(ArgInt(e, 0), 1);  // EIM
      EXPECT_EQ(ArgInt(e, 1), 3);  // APDF
      EXPECT_EQ(ArgText(e, 2), "127.0.0.1:50000");
      EXPECT_EQ(ArgText(e, 3), "127.0.0.1:50000");
    }
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(
        AnyLine("nat filter probe finished, filter type: "
                "AddressPortDependent"));
    EXPECT_TRUE(
        AnyLine("initialize nat prober, config: NatProbeConfig: "
                "{Probe server info: {IPs: [10.0.0.1,10.0.0.2], "
                "Ports: [3478,3479]}, port range: [50000,50000], "
                "probe timeout: 5000}"));
    OnQueue([&] { session_.reset(); });
  }
}

TEST_F(P2PSessionTest, WiderPortRangeProbesBesideTheChannel) {
  config_.switch_config.EnableNATProbe = true;
  config_.start_port = 50000;
  config_.end_port = 50010;
  for (const char* s : {"10.0.0.1:3478", "10.0.0.2:3479"}) {
    rtc::SocketAddress address;
    ASSERT_TRUE(address.FromString(s));
    config_.probe_servers.insert(address);
  }
  Make();
  ServerStart("sess-1", "bob", "alice");
  EXPECT_EQ(State(), kP2PStateNew);
  EXPECT_EQ(prober_->starts, 1);
  OnQueue([&] { prober_->observer->OnProbeError("Create socket failed"); });
  EXPECT_TRUE(AnyLine(" nat probe failed for Create socket failed"));
  EXPECT_EQ(prober_->stops, 1);
  // Stopping with a result missing stops the prober again.
  OnQueue([&] { session_->Stop(kP2PStopUserCancel); });
  EXPECT_EQ(prober_->stops, 2);
}

TEST_F(P2PSessionTest, LogsAndTelemetryCarryNoSecrets) {
  config_.credential_suffix = "s3cr3t";
  Make();
  ServerStart("sess-1", "bob", "alice");
  const std::string id = ChannelId();
  Candidate local = MakeCandidate("127.0.0.1", 5000);
  OnQueue([&] {
    local.set_username(session_->credentials().ufrag);
    local.set_password(session_->credentials().password);
  });
  session_->OnCandidateGathered(id, local);
  Deliver(Control(0, "sess-1", "",
                  {WriteP2PCandidateText(MakeCandidate("127.0.0.1", 6000))}));
  Connected();
  OnQueue([&] { session_->Stop(kP2PStopUserCancel); });
  std::vector<std::string> secrets = {"s3cr3t", "uFrAg123",
                                      "pAsSwOrD0123456789abcdef"};
  OnQueue([&] {
    secrets.push_back(session_->credentials().password);
    secrets.push_back(session_->credentials().ufrag);
  });
  ASSERT_FALSE(Lines().empty());
  for (const std::string& line : Lines()) {
    for (const std::string& s : secrets)
      EXPECT_EQ(line.find(s), std::string::npos) << line;
  }
  int signaling = 0;
  for (const TelemetryCall& e : RecordedCalls(engine_)) {
    signaling += e.operation == "WriteRtcSignaling";
    for (const std::any& arg : e.args) {
      const std::string* text = std::any_cast<std::string>(&arg);
      for (const std::string& s : secrets) {
        if (text) {
          EXPECT_EQ(text->find(s), std::string::npos) << *text;
        }
      }
    }
  }
  EXPECT_GE(signaling, 3);
  // But the peer got the full candidate.
  ASSERT_FALSE(observer_.Controls(0).empty());
  EXPECT_NE(
      observer_.Controls(0)[0]["candidate"][0].asString().find(secrets[3]),
      std::string::npos);
  // Status events were written for new, checking, connected, closing, closed.
  std::vector<int32_t> states;
  for (const TelemetryCall& e : RecordedCalls(engine_)) {
    if (e.operation == "WriteP2pConnectionStatus")
      states.push_back(static_cast<int32_t>(ArgInt(e, 1)));
  }
  EXPECT_EQ(states, std::vector<int32_t>({1, 2, 3, 6, 7}));
}

TEST_F(P2PSessionTest, ServerStopForOtherUsersOnlyRecords) {
  Make();
  ServerStart("sess-1", "bob", "alice");
  Json::Value body(Json::objectValue);
  body["type"] = "StopP2P";
  body["body"]["userId"] = "carol";
  body["body"]["peerUserId"] = "alice";
  OnQueue(
      [&] { session_->OnSignalingMessage("connectionControlMessage", body); });
  EXPECT_EQ(State(), kP2PStateNew);
  EXPECT_TRUE(observer_.Has("server_stop"));
  body["body"]["userId"] = "bob";
  OnQueue(
      [&] { session_->OnSignalingMessage("connectionControlMessage", body); });
  EXPECT_EQ(State(), kP2PStateClosed);
  EXPECT_TRUE(observer_.Has("stopped:2"));
  OnQueue([&] { EXPECT_TRUE(session_->user_cancelled()); });
}

}  // namespace p2p_session_test
}  // namespace vexo
