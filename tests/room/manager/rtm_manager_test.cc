// The messaging component outside rooms, driven only through the engine's
// bus: the test plays the signaling manager (notices, acknowledgements,
// pushed events) and reads what the component publishes. Delayed tasks and
// the clock are the room layer's test seams, so no test waits for time.
#include "room/manager/rtm_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/weak_queue_ref.h"
#include "base/rtc/base64.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/traces/callback_names.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace rtm_manager_test {

struct Published {
  int32_t type;
  BusMessage message;
};

struct StatsCall {
  std::string what;
  std::string peer;
  int64_t id = 0;
  int32_t kind = 0;
  int32_t mode = 0;
  int64_t number = 0;  // Length, response time, error or size.
};

class FakeStats : public DcMessageStats {
 public:
  void OnMessageSent(std::string to,
                     std::string,
                     std::string,
                     int32_t kind,
                     bool,
                     int32_t length,
                     int32_t mode) override {
    Add({"sent", to, 0, kind, mode, length});
  }
  void OnMessageAcked(std::string peer,
                      int64_t response_ms,
                      int64_t,
                      int64_t,
                      int32_t kind,
                      int32_t mode) override {
    Add({"delivered", peer, 0, kind, mode, response_ms});
  }
  void OnMessageFailed(std::string peer,
                       int32_t kind,
                       int32_t error,
                       int32_t mode) override {
    Add({"failed", peer, 0, kind, mode, error});
  }
  void OnMessageReceived(std::string from,
                         std::string,
                         std::string,
                         int32_t kind,
                         int32_t size,
                         int32_t mode) override {
    Add({"received", from, 0, kind, mode, size});
  }
  std::vector<StatsCall> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(StatsCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<StatsCall> calls_;
};

class RtmManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    for (int32_t type :
         {0x1000c, 0x1001a, 0x1001b, 0x1001c, 0x1001d, 0x10002, 0x10008}) {
      MessageBus::Subscribe(
          type,
          [this, type](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            published_.push_back({type, m});
          },
          "RtmManagerTest", engine_);
    }
    SetRoomDelayHookForTesting([this](int64_t delay, std::function<void()> t) {
      std::lock_guard<std::mutex> lock(mutex_);
      delayed_.emplace_back(delay, std::move(t));
    });
    SetRoomClockForTesting([this] { return now_ms_.load(); });
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      logs_.push_back(std::to_string(severity) + "|" + tag + "|" + function +
                      "|" + text);
    });
    rtm_ = std::make_shared<RtmManager>(engine_);
    stats_ = std::make_shared<FakeStats>();
    rtm_->SetMessageStatsObserver(stats_);
  }

  void TearDown() override {
    SetRoomDelayHookForTesting(nullptr);
    SetRoomClockForTesting(nullptr);
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(kEngineLogTrace);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delayed_.clear();
    }
    rtm_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  void OnWorker(std::function<void()> f) {
    ASSERT_TRUE(
        WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync(f));
  }
  void Drain() {
    OnWorker([] {});
  }
  // Lets the sends on the direct peer path reach the bus.
  void DrainPeerPath() {
    ASSERT_TRUE(rtm_->FlushPeerPathForTesting());
    Drain();
  }

  int Login(const std::string& token, const std::string& uid) {
    int result = 0;
    OnWorker([&] { result = rtm_->Login(token, uid); });
    return result;
  }
  void Notice(int32_t sig_name) {
    BusMessage m(0x1000e, VEXO_FROM_HERE);
    m.AddParam("sig_name", roomparam::MakeIntParam(sig_name));
    m.Post(engine_);
    Drain();
  }
  void PeerPathNotice(int32_t state, bool is_p2p) {
    BusMessage m(0x10017, VEXO_FROM_HERE);
    m.AddParam("p2p_state_notify", roomparam::MakeIntParam(state));
    m.AddParam("is_p2p", roomparam::MakeBoolParam(is_p2p));
    m.Post(engine_);
    Drain();
  }
  void Ack(int32_t kind,
           const std::shared_ptr<SignalingRequest>& request,
           const std::string& body) {
    std::shared_ptr<SignalingAck> ack =
        ParseSignalingAck(kind, body.data(), body.size());
    ASSERT_TRUE(ack);
    BusMessage m(0x1000d, VEXO_FROM_HERE);
    m.AddParam("ack_name", std::make_shared<BusParam>(
                               ack, std::make_shared<std::string>("Obj")));
    m.AddParam("request_obj",
               std::make_shared<BusParam>(
                   request, std::make_shared<std::string>("Obj")));
    m.Post(engine_);
    Drain();
  }
  void AckLogin(int32_t code) {
    Ack(kAckLogin, LastRequest("login"),
        "{\"code\":" + std::to_string(code) + "}");
  }
  void Push(std::shared_ptr<SignalingEvent> event, int32_t channel_type) {
    BusMessage m(0x1000f, VEXO_FROM_HERE);
    m.AddParam("push_name", std::make_shared<BusParam>(
                                event, std::make_shared<std::string>("Obj")));
    m.AddParam("channel_type", roomparam::MakeIntParam(channel_type));
    m.Post(engine_);
    Drain();
  }
  // Logs "alice" in with `token` over a connected link.
  void LogIn(const std::string& token = "tok") {
    Notice(2);
    ASSERT_EQ(Login(token, "alice"), 0);
    AckLogin(200);
    ASSERT_TRUE(rtm_->logged_in());
  }

  std::vector<Published> Of(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Published> found;
    for (const Published& p : published_) {
      if (p.type == type)
        found.push_back(p);
    }
    return found;
  }
  std::vector<std::shared_ptr<SignalingRequest>> Requests(
      const std::string& name) {
    std::vector<std::shared_ptr<SignalingRequest>> found;
    for (const Published& p : Of(0x1000c)) {
      auto r = std::static_pointer_cast<SignalingRequest>(
          BusMessage::GetParam(p.message, "request_obj"));
      if (r->Name() == name)
        found.push_back(r);
    }
    return found;
  }
  std::shared_ptr<SignalingRequest> LastRequest(const std::string& name) {
    auto found = Requests(name);
    return found.empty() ? nullptr : found.back();
  }
  std::vector<std::shared_ptr<P2pRequest>> Messages(int32_t type) {
    std::vector<std::shared_ptr<P2pRequest>> found;
    for (const Published& p : Of(type))
      found.push_back(std::static_pointer_cast<P2pRequest>(
          BusMessage::GetParam(p.message, "request_obj")));
    return found;
  }
  std::vector<BusMessage> Records(int32_t callback_id) {
    std::vector<BusMessage> found;
    for (int32_t type : {0x10002, 0x10008}) {
      for (const Published& p : Of(type)) {
        auto id = std::static_pointer_cast<int32_t>(
            BusMessage::GetParam(p.message, "callback_name"));
        if (id && *id == callback_id)
          found.push_back(p.message);
      }
    }
    return found;
  }
  template <typename T>
  static T Get(const BusMessage& m, const char* name) {
    auto value = std::static_pointer_cast<T>(BusMessage::GetParam(m, name));
    return value ? *value : T();
  }
  std::vector<int32_t> LoginResults() {
    std::vector<int32_t> codes;
    for (const BusMessage& m : Records(kOnLoginResult))
      codes.push_back(Get<int32_t>(m, "error_code"));
    return codes;
  }
  std::vector<TelemetryCall> Signaling() {
    std::vector<TelemetryCall> found;
    for (const TelemetryCall& e : RecordedCalls(engine_)) {
      if (e.operation == "WriteRtcSignaling")
        found.push_back(e);
    }
    return found;
  }
  std::vector<std::string> SignalingKinds() {
    std::vector<std::string> kinds;
    for (const TelemetryCall& e : Signaling())
      kinds.push_back(std::to_string(ArgInt(e, 2)));
    return kinds;
  }
  std::vector<int64_t> Delays() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> delays;
    for (const auto& entry : delayed_)
      delays.push_back(entry.first);
    return delays;
  }
  // Runs the oldest delayed task on the worker queue; false when none.
  bool RunNextDelayed() {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (delayed_.empty())
        return false;
      task = std::move(delayed_.front().second);
      delayed_.pop_front();
    }
    OnWorker(task);
    return true;
  }
  std::vector<std::string> Logs(const std::string& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const std::string& line : logs_) {
      if (line.find(piece) != std::string::npos)
        found.push_back(line);
    }
    return found;
  }
  void ClearPublished() {
    std::lock_guard<std::mutex> lock(mutex_);
    published_.clear();
  }

  EngineContextRef engine_;
  std::shared_ptr<RtmManager> rtm_;
  std::shared_ptr<FakeStats> stats_;
  std::atomic<int64_t> now_ms_{1000000};
  std::mutex mutex_;
  std::vector<Published> published_;
  std::deque<std::pair<int64_t, std::function<void()>>> delayed_;
  std::vector<std::string> logs_;
};

// ---------------------------------------------------------------------------
// Login.

TEST_F(RtmManagerTest, LoginRefusesEmptyUserAndSecondLoginUntilLogout) {
  EXPECT_EQ(Login("tok", ""), -1);
  EXPECT_FALSE(rtm_->login_requested());
  EXPECT_EQ(Login("tok", "alice"), 0);
  EXPECT_EQ(Login("tok", "bob"), -2);
  OnWorker([this] { rtm_->Logout(); });
  ASSERT_EQ(Records(kOnLogout).size(), 1u);
  EXPECT_EQ(Get<std::string>(Records(kOnLogout)[0], "user_id"), "alice");
  EXPECT_EQ(Login("tok", "bob"), 0);
}

TEST_F(RtmManagerTest, LoginWaitsForTheConnectedNotice) {
  ASSERT_EQ(Login("tok", "alice"), 0);
  Notice(0);
  Notice(1);
  EXPECT_TRUE(Requests("login").empty());
  EXPECT_EQ(rtm_->connection_state(), RtmManager::kReconnecting);
  Notice(2);
  ASSERT_EQ(Requests("login").size(), 1u);
  // The login was already requested when the request left.
  EXPECT_EQ(SignalingKinds(), std::vector<std::string>({"48"}));
  Json::Value body = LastRequest("login")->ToJson();
  EXPECT_EQ(body["Token"].asString(), "Bearer tok");
  std::string session = body["loginSessionId"].asString();
  EXPECT_EQ(session.size(), 32u);
  EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(body["params"]["appId"].asString(), "app");
  EXPECT_EQ(body["params"]["userId"].asString(), "alice");
  EXPECT_EQ(body["params"]["sdkVersion"].asString(), "3.45.114");
  EXPECT_EQ(body["params"]["rtsVersion"].asInt(), 3);
  // A reconnection sends it again.
  Notice(4);
  Notice(3);
  EXPECT_EQ(Requests("login").size(), 2u);
}

TEST_F(RtmManagerTest, LoginWhileConnectedSendsAtOnceAsAFirstLogin) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  EXPECT_EQ(Requests("login").size(), 1u);
  AckLogin(200);
  EXPECT_EQ(SignalingKinds(), std::vector<std::string>({"46", "47"}));
  ASSERT_EQ(Records(kOnLoginResult).size(), 1u);
  const BusMessage result = Records(kOnLoginResult)[0];
  EXPECT_EQ(Get<int32_t>(result, "error_code"), 0);
  EXPECT_EQ(Get<int32_t>(result, "login_type"), 1);
  EXPECT_EQ(Get<std::string>(result, "user_id"), "alice");
  EXPECT_EQ(Get<std::string>(result, "login_session_id"),
            LastRequest("login")->ToJson()["loginSessionId"].asString());
  // A reconnection logs in again without leaving the logged-in state.
  Notice(3);
  EXPECT_TRUE(rtm_->logged_in());
  AckLogin(200);
  EXPECT_EQ(SignalingKinds().back(), "49");
}

TEST_F(RtmManagerTest, AuthorizationOfLoginAndLogout) {
  struct Case {
    std::string token;
    std::string expected;
  } cases[] = {
      // The service expects app id ":" user id for logins without a token.
      {"", "Basic YXBwOmFsaWNl"},
      {"tok", "Bearer tok"},
  };
  Notice(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    ClearPublished();
    ASSERT_EQ(Login(c.token, "alice"), 0);
    OnWorker([this] { rtm_->Logout(); });
    EXPECT_EQ(LastRequest("login")->ToJson()["Token"].asString(), c.expected);
    Json::Value logout = LastRequest("logout")->ToJson();
    EXPECT_EQ(logout["Token"].asString(), c.expected);
    EXPECT_EQ(logout["userId"].asString(), "alice");
    EXPECT_EQ(logout["appId"].asString(), "app");
  }
}

TEST_F(RtmManagerTest, LoginAnswerOutcomes) {
  struct Case {
    int32_t code;
    int32_t result;
    bool still_requested;
  } cases[] = {
      {200, 0, true},
      {708, RtmManager::kLoginRefused708, false},
      {701, RtmManager::kLoginAwaitingToken, false},
      {799, RtmManager::kLoginAwaitingToken, false},
      {400, RtmManager::kLoginFailed, false},
      {600, RtmManager::kLoginFailed, false},
  };
  Notice(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ClearPublished();
    OnWorker([this] { rtm_->Logout(); });
    ASSERT_EQ(Login("tok", "alice"), 0);
    AckLogin(c.code);
    EXPECT_EQ(LoginResults(), std::vector<int32_t>({c.result}));
    EXPECT_EQ(rtm_->login_requested(), c.still_requested);
    EXPECT_EQ(rtm_->logged_in(), c.code == 200);
    // No success since the last logout: "login_type" 0.
    EXPECT_EQ(Get<int32_t>(Records(kOnLoginResult)[0], "login_type"),
              c.code == 200 ? 1 : 0);
    EXPECT_EQ(ArgInt(Signaling().back(), 0), c.code == 200 ? 0 : c.code);
  }
}

TEST_F(RtmManagerTest, TokenRefusalResumesWithTheNewTokenAtOnce) {
  Notice(2);
  ASSERT_EQ(Login("old", "alice"), 0);
  AckLogin(701);
  Notice(4);  // Even while disconnected.
  OnWorker([this] { rtm_->UpdateLoginToken("new"); });
  ASSERT_EQ(Requests("login").size(), 2u);
  EXPECT_EQ(LastRequest("login")->ToJson()["Token"].asString(), "Bearer new");
  EXPECT_EQ(SignalingKinds().back(), "48");
  EXPECT_TRUE(rtm_->login_requested());
  // 708 waits for no token: an update only stores it.
  AckLogin(708);
  OnWorker([this] { rtm_->UpdateLoginToken("newer"); });
  EXPECT_EQ(Requests("login").size(), 2u);
  EXPECT_FALSE(rtm_->login_requested());
}

TEST_F(RtmManagerTest, ServerErrorsRetryOnADoublingScheduleThenGiveUp) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  std::vector<int32_t> expected_results;
  for (int answer = 1; answer <= 18; ++answer) {
    SCOPED_TRACE(answer);
    AckLogin(500 + answer);
    if (answer < 18) {
      // Still retrying: a second login is refused.
      EXPECT_EQ(Login("tok", "alice"), -2);
      ASSERT_TRUE(RunNextDelayed());
      EXPECT_EQ(Requests("login").size(), static_cast<size_t>(answer + 1));
    }
    if (answer % 3 == 0 && answer < 18)
      expected_results.push_back(RtmManager::kLoginStillRetrying);
  }
  expected_results.push_back(RtmManager::kLoginFailed);
  EXPECT_EQ(LoginResults(), expected_results);
  EXPECT_FALSE(rtm_->login_requested());
  // Nothing further is scheduled after giving up.
  EXPECT_FALSE(RunNextDelayed());
  EXPECT_EQ(Login("tok", "alice"), 0);
}

TEST_F(RtmManagerTest, RetryDelaysAreReadFromTheQueue) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  for (int i = 0; i < 9; ++i)
    AckLogin(503);
  EXPECT_EQ(Delays(), std::vector<int64_t>(
                          {100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000}));
  // A retry that fires while disconnected sends nothing.
  Notice(4);
  ASSERT_TRUE(RunNextDelayed());
  EXPECT_EQ(Requests("login").size(), 1u);
  // Logout resets the schedule; a new run starts at 100 ms again.
  OnWorker([this] { rtm_->Logout(); });
  while (RunNextDelayed()) {
  }
  EXPECT_EQ(Requests("login").size(), 1u);
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  AckLogin(503);
  EXPECT_EQ(Delays(), std::vector<int64_t>({100}));
}

TEST_F(RtmManagerTest, AnswersAfterLogoutOrForUnknownKindsAreIgnored) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  std::shared_ptr<SignalingRequest> login = LastRequest("login");
  OnWorker([this] { rtm_->Logout(); });
  Ack(kAckLogin, login, R"({"code":200})");
  EXPECT_TRUE(LoginResults().empty());
  EXPECT_FALSE(rtm_->logged_in());
  Ack(kAckLogout, LastRequest("logout"), R"({"code":200})");
  EXPECT_EQ(SignalingKinds().back(), "51");
}

TEST_F(RtmManagerTest, DuplicateLoginLogsOutOnlyForOwnUserOutsideRooms) {
  LogIn();
  struct Case {
    std::string room;
    std::string client;
    std::string tag;
    bool logs_out;
    bool telemetry;
  } cases[] = {
      {"room-1", "alice", "userDuplicateLogin", false, false},
      {"", "bob", "userDuplicateLogin", false, true},
      {"", "alice", "other", false, true},
      {"", "alice", "userDuplicateLogin", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client + "/" + c.room + "/" + c.tag);
    size_t events = Signaling().size();
    auto event = std::make_shared<UserDisconnectionEvent>();
    event->roomId = c.room;
    event->clientId = c.client;
    event->tag = c.tag;
    Push(event, 0);
    EXPECT_EQ(Records(kOnLogout).size(), c.logs_out ? 1u : 0u);
    EXPECT_EQ(rtm_->login_requested(), !c.logs_out);
    EXPECT_EQ(Signaling().size(),
              events + (c.telemetry ? 1 : 0) + (c.logs_out ? 1 : 0));
  }
  EXPECT_EQ(Requests("logout").size(), 1u);
}

TEST_F(RtmManagerTest, ServerParamsFollowTheLogin) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  OnWorker([this] { rtm_->SetServerParams("", "https://app"); });
  OnWorker([this] { rtm_->SetServerParams("sig-secret", "https://app"); });
  EXPECT_TRUE(Requests("setServerParams").empty());
  AckLogin(200);
  ASSERT_EQ(Requests("setServerParams").size(), 1u);
  Json::Value body = LastRequest("setServerParams")->ToJson();
  EXPECT_EQ(body["signature"].asString(), "sig-secret");
  EXPECT_EQ(body["url"].asString(), "https://app");
  EXPECT_EQ(body["userId"].asString(), "alice");
  Ack(kAckSetServerParams, LastRequest("setServerParams"), R"({"code":403})");
  ASSERT_EQ(Records(kOnSetServerParams).size(), 1u);
  EXPECT_EQ(Get<int32_t>(Records(kOnSetServerParams)[0], "error_code"), 403);
  EXPECT_EQ(Get<std::string>(Records(kOnSetServerParams)[0], "user_id"),
            "alice");
  // A reconnection sends the login and the server parameters again.
  Notice(3);
  EXPECT_EQ(Requests("login").size(), 2u);
  EXPECT_EQ(Requests("setServerParams").size(), 2u);
}

TEST_F(RtmManagerTest, PeerOnlineStatusOnlyWhenConnectedAndLoggedIn) {
  OnWorker([this] { rtm_->GetPeerOnlineStatus("bob"); });
  LogIn();
  OnWorker([this] { rtm_->GetPeerOnlineStatus(""); });
  EXPECT_TRUE(Requests("getPeerOnlineStatus").empty());
  OnWorker([this] { rtm_->GetPeerOnlineStatus("bob"); });
  ASSERT_EQ(Requests("getPeerOnlineStatus").size(), 1u);
  EXPECT_EQ(LastRequest("getPeerOnlineStatus")->ToJson()["peerUserId"], "bob");
  Ack(kAckGetPeerOnlineStatus, LastRequest("getPeerOnlineStatus"),
      R"({"code":200,"peerUserId":"bob","status":2})");
  ASSERT_EQ(Records(kOnGetPeerOnlineStatus).size(), 1u);
  const BusMessage r = Records(kOnGetPeerOnlineStatus)[0];
  EXPECT_EQ(Get<std::string>(r, "peer_user_id"), "bob");
  EXPECT_EQ(Get<int32_t>(r, "status"), 2);
  EXPECT_EQ(Get<int32_t>(r, "error_code"), 200);
  Notice(4);
  OnWorker([this] { rtm_->GetPeerOnlineStatus("bob"); });
  EXPECT_EQ(Requests("getPeerOnlineStatus").size(), 1u);
}

TEST_F(RtmManagerTest, CredentialsNeverReachLogsOrTelemetryInTheClear) {
  Notice(2);
  ASSERT_EQ(Login("tok-secret", "alice"), 0);
  OnWorker([this] { rtm_->SetServerParams("sig-secret", "https://app"); });
  AckLogin(200);
  OnWorker([this] { rtm_->Logout(); });
  EXPECT_TRUE(Logs("tok-secret").empty());
  EXPECT_TRUE(Logs("sig-secret").empty());
  EXPECT_FALSE(Logs("Bearer ******").empty());
  for (const TelemetryCall& e : Signaling()) {
    EXPECT_EQ(ArgText(e, 1).find("tok-secret"), std::string::npos)
        << ArgText(e, 1);
    EXPECT_EQ(ArgText(e, 1).find("sig-secret"), std::string::npos)
        << ArgText(e, 1);
  }
  // The sent requests keep them.
  EXPECT_EQ(LastRequest("login")->ToJson()["Token"].asString(),
            "Bearer tok-secret");
}

TEST_F(RtmManagerTest, RetryThatFiresAfterDestructionDoesNothing) {
  Notice(2);
  ASSERT_EQ(Login("tok", "alice"), 0);
  AckLogin(503);
  PeerPathNotice(1, true);
  ASSERT_EQ(Delays().size(), 2u);
  rtm_.reset();
  while (RunNextDelayed()) {
  }
  EXPECT_EQ(Requests("login").size(), 1u);
  EXPECT_TRUE(Of(0x1001d).empty());
}

TEST_F(RtmManagerTest, LoginResultHookMarksTheLogin) {
  ASSERT_EQ(Login("tok", "alice"), 0);
  rtm_->HandleLoginResult(0, 12);
  EXPECT_TRUE(rtm_->logged_in());
  EXPECT_EQ(LoginResults(), std::vector<int32_t>({0}));
}

TEST_F(RtmManagerTest, ForeignValuesUnderMessageNamesAreNotTakenForObjects) {
  // Other publishers put plain records under "push_name" and "ack_name";
  // only parameters carrying the object text are message objects.
  struct PlainRecord {
    int32_t kind = 27;
    std::string body;
  };
  for (int32_t type : {0x1000d, 0x1000f, 0x1001e}) {
    BusMessage m(type, VEXO_FROM_HERE);
    for (const char* name : {"ack_name", "push_name", "request_obj"})
      m.AddParam(name, roomparam::MakeValueParam(PlainRecord(), ""));
    m.Post(engine_);
  }
  Drain();
  EXPECT_TRUE(Of(0x10002).empty());
  EXPECT_TRUE(Of(0x10008).empty());
  EXPECT_TRUE(Of(0x1001a).empty());
}

TEST_F(RtmManagerTest, ComponentSlotHoldsOneManager) {
  EXPECT_TRUE(GetRtmManager(engine_).expired());
  CreateRtmManager(engine_);
  std::shared_ptr<RtmManager> first = GetRtmManager(engine_).lock();
  ASSERT_TRUE(first);
  CreateRtmManager(engine_);
  EXPECT_EQ(GetRtmManager(engine_).lock(), first);
  first.reset();
  DestroyRtmManager(engine_);
  EXPECT_TRUE(GetRtmManager(engine_).expired());
}

// ---------------------------------------------------------------------------
// Messages.

TEST_F(RtmManagerTest, UserMessageChecksInOrder) {
  std::string longest(65536, 'x');
  std::string too_long(65537, 'x');
  struct Case {
    bool logged_in;
    std::string peer;
    const std::string* message;
    int32_t error;  // 0: sent.
  } cases[] = {
      {false, "", &too_long, RtmManager::kErrorNoPeer},
      {false, "bob", &too_long, RtmManager::kErrorTooLong},
      {false, "bob", &longest, RtmManager::kErrorNotLoggedIn},
      {true, "bob", &too_long, RtmManager::kErrorTooLong},
      {true, "bob", &longest, 0},
  };
  int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    if (c.logged_in && !rtm_->logged_in())
      LogIn();
    ClearPublished();
    OnWorker([&] {
      rtm_->SendUserMessageOutsideRoom(c.peer, *c.message, id, 0, 0);
    });
    std::vector<BusMessage> results =
        Records(kOnUserMessageSendResultOutsideRoom);
    if (c.error == 0) {
      EXPECT_TRUE(results.empty());
      ASSERT_EQ(Messages(0x1001a).size(), 1u);
      EXPECT_EQ(Messages(0x1001a)[0]->msg.size(), 65536u);
    } else {
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(Get<int64_t>(results[0], "msg_id"), id);
      EXPECT_EQ(Get<int32_t>(results[0], "error"), c.error);
      EXPECT_TRUE(Messages(0x1001a).empty());
      EXPECT_EQ(
          Logs("SendUserMessageOutsideRoom, message id: " + std::to_string(id) +
               ", error code: " + std::to_string(c.error) +
               ", peer user id: " + c.peer)
              .size(),
          1u);
    }
    ++id;
  }
}

TEST_F(RtmManagerTest, ServerMessageNeedsLoginThenServerParams) {
  OnWorker([this] { rtm_->SendServerMessage("hi", 1); });
  LogIn();
  OnWorker([this] { rtm_->SendServerMessage("hi", 2); });
  OnWorker([this] { rtm_->SetServerParams("sig", "https://app"); });
  OnWorker([this] { rtm_->SendServerMessage("hi", 3); });
  std::vector<BusMessage> results = Records(kOnServerMessageSendResult);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(Get<int32_t>(results[0], "error"), RtmManager::kErrorNotLoggedIn);
  EXPECT_EQ(Get<int32_t>(results[1], "error"),
            RtmManager::kErrorNoServerParams);
  EXPECT_EQ(Get<vexortc::ServerACKMsg>(results[1], "data").length, 0);
  ASSERT_EQ(Messages(0x1001a).size(), 1u);
  std::shared_ptr<P2pRequest> sent = Messages(0x1001a)[0];
  Json::Value body = sent->ToJson();
  EXPECT_EQ(body["type"].asInt(), 3);
  EXPECT_EQ(body["ver"].asInt(), 3);
  EXPECT_EQ(body["dir"].asInt(), 0);
  EXPECT_EQ(body["to"].asString(), "");
  EXPECT_EQ(body["from"].asString(), "alice");
  EXPECT_EQ(body["app"].asString(), "app");
  EXPECT_EQ(body["id"].asInt64(), 3);
  EXPECT_EQ(body["time"].asInt64(), now_ms_.load());
  ASSERT_EQ(stats_->calls().size(), 1u);
  EXPECT_EQ(stats_->calls()[0].what, "sent");
  EXPECT_EQ(stats_->calls()[0].kind, 2);
}

TEST_F(RtmManagerTest, BinaryMessageEncodingFollowsThePath) {
  LogIn();
  auto data = std::make_shared<std::vector<uint8_t>>(
      std::vector<uint8_t>{0x00, 0xff, 0x10, 0x00});
  OnWorker([&] {
    rtm_->SendUserBinaryMessageOutsideRoom("bob", 4, data, 7, 0, 0);
    rtm_->SendUserBinaryMessageOutsideRoom("bob", 4, data, 8, 2, 1);
  });
  DrainPeerPath();
  ASSERT_EQ(Messages(0x1001a).size(), 1u);
  EXPECT_EQ(Messages(0x1001a)[0]->msg, "AP8QAA==");
  EXPECT_TRUE(Messages(0x1001a)[0]->binary);
  std::vector<Published> peer = Of(0x1001d);
  ASSERT_EQ(peer.size(), 1u);
  EXPECT_EQ(Get<int32_t>(peer[0].message, "channel_type"), 1);
  EXPECT_EQ(Get<int32_t>(peer[0].message, "p2p_peer_version"), -1);
  auto raw = std::static_pointer_cast<P2pRequest>(
      BusMessage::GetParam(peer[0].message, "request_obj"));
  EXPECT_EQ(raw->msg, std::string("\x00\xff\x10\x00", 4));
  EXPECT_EQ(raw->message_config, 2);
  EXPECT_EQ(raw->message_length, 4);
  EXPECT_EQ(raw->reserved, 1);
  // A negative length is refused as too long.
  OnWorker([&] {
    rtm_->SendUserBinaryMessageOutsideRoom("bob", -1, data, 9, 0, 0);
  });
  ASSERT_EQ(Records(kOnUserMessageSendResultOutsideRoom).size(), 1u);
  EXPECT_EQ(
      Get<int32_t>(Records(kOnUserMessageSendResultOutsideRoom)[0], "error"),
      RtmManager::kErrorTooLong);
}

TEST_F(RtmManagerTest, ModeAndChannelTypeChooseTheBusType) {
  LogIn();
  struct Case {
    int32_t mode;
    int32_t channel_type;
    int32_t bus_type;  // 0: nothing published.
  } cases[] = {
      {0, 0, 0x1001a},  {0, 1, 0x1001b}, {0, 2, 0x1001c}, {0, 3, 0x1000c},
      {0, -1, 0x1000c}, {1, 0, 0x1001d}, {2, 2, 0x1001d}, {3, 0, 0},
  };
  int64_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.channel_type));
    ClearPublished();
    size_t stats_before = stats_->calls().size();
    OnWorker([&] {
      rtm_->SendUserMessageOutsideRoom("bob", "hi", id, c.mode, c.channel_type);
    });
    DrainPeerPath();
    size_t total = 0;
    for (int32_t type : {0x1000c, 0x1001a, 0x1001b, 0x1001c, 0x1001d}) {
      size_t n = Of(type).size();
      total += n;
      EXPECT_EQ(n, type == c.bus_type ? 1u : 0u) << type;
    }
    EXPECT_EQ(total, c.bus_type == 0 ? 0u : 1u);
    // No result on hand-over; the statistics always hear of it.
    EXPECT_TRUE(Records(kOnUserMessageSendResultOutsideRoom).empty());
    ASSERT_EQ(stats_->calls().size(), stats_before + 1);
    EXPECT_EQ(stats_->calls().back().mode, c.mode);
    ++id;
  }
}

TEST_F(RtmManagerTest, RoomMessagesAreSentOnThePublishersThread) {
  auto request = std::make_shared<P2pRequest>();
  request->room = "room-1";
  request->to = "bob";
  request->binary = true;
  request->msg = std::string("\x01\x02", 2);
  request->message_length = 2;
  request->message_config = 0;
  BusMessage m(0x1001e, VEXO_FROM_HERE);
  m.AddParam("request_obj", std::make_shared<BusParam>(
                                request, std::make_shared<std::string>("Obj")));
  m.AddParam("channel_type", roomparam::MakeIntParam(1));
  m.Post(engine_);  // From the test thread; no worker round trip.
  ASSERT_EQ(Messages(0x1001b).size(), 1u);
  EXPECT_EQ(Messages(0x1001b)[0]->msg, "AQI=");
  ASSERT_EQ(stats_->calls().size(), 1u);
  EXPECT_EQ(stats_->calls()[0].kind, 0);
  EXPECT_EQ(stats_->calls()[0].number, 2);
}

std::shared_ptr<P2pEvent> MakeEvent(int32_t dir,
                                    const std::string& room,
                                    const std::string& msg) {
  auto e = std::make_shared<P2pEvent>();
  e->dir = dir;
  e->room = room;
  e->id = 77;
  e->from = "bob";
  e->to = "alice";
  e->msg = msg;
  e->type = 0;
  e->time = 123;
  e->s2e_time = 4;
  e->s2s_time = 5;
  e->app = "app";
  return e;
}

TEST_F(RtmManagerTest, ReceivedMessagesAreAnsweredAndDeliveredOutsideRooms) {
  LogIn();
  struct Case {
    std::string room;
    int32_t channel_type;
    bool delivered;
  } cases[] = {{"room-1", 1, false}, {"", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    ClearPublished();
    Push(MakeEvent(0, c.room, "hello"), c.channel_type);
    std::vector<std::shared_ptr<P2pRequest>> replies =
        Messages(0x1001a + c.channel_type);
    ASSERT_EQ(replies.size(), 1u);
    Json::Value reply = replies[0]->ToJson();
    EXPECT_EQ(reply["dir"].asInt(), 1);
    EXPECT_EQ(reply["id"].asInt64(), 77);
    EXPECT_EQ(reply["time"].asInt64(), 123);
    EXPECT_EQ(reply["from"].asString(), "bob");
    EXPECT_EQ(reply["to"].asString(), "alice");
    EXPECT_EQ(reply["room"].asString(), c.room);
    EXPECT_EQ(reply["msg"].asString(), "");
    EXPECT_EQ(replies[0]->send_flag, 0);
    std::vector<BusMessage> got = Records(kOnUserMessageReceivedOutsideRoom);
    ASSERT_EQ(got.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(Get<std::string>(got[0], "user_id"), "bob");
      EXPECT_EQ(Get<std::string>(got[0], "message"), "hello");
    }
  }
  // Replies are not counted as sent; the delivery is counted as received.
  ASSERT_EQ(stats_->calls().size(), 1u);
  EXPECT_EQ(stats_->calls()[0].what, "received");
  EXPECT_EQ(stats_->calls()[0].kind, 1);
  EXPECT_EQ(stats_->calls()[0].number, 5);
}

TEST_F(RtmManagerTest, ReceivedBinaryMessages) {
  const std::string octets("\x00\x01\xfe\x00", 4);
  struct Case {
    const char* name;
    std::string msg;
    bool raw;
    bool delivered;
  } cases[] = {
      {"peer frames", octets, true, true},
      {"signaling Base64", "AAH+AA==", false, true},
      // Broken Base64 is dropped, never handed on half-decoded.
      {"missing padding", "AAH+AA", false, false},
      {"white space", "AAH+ AA==", false, false},
      {"stray character", "AAH+AA=*", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPublished();
    auto e = MakeEvent(2, "", c.msg);
    e->binary = true;
    e->rawBody = c.raw;
    Push(e, 0);
    std::vector<BusMessage> got =
        Records(kOnUserBinaryMessageReceivedOutsideRoom);
    ASSERT_EQ(got.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(Get<int32_t>(got[0], "size"), 4);
      EXPECT_EQ(Get<std::string>(got[0], "message"), octets);
    } else {
      EXPECT_EQ(Logs("no valid Base64").size(), 1u);
      std::lock_guard<std::mutex> lock(mutex_);
      logs_.clear();
    }
  }
}

TEST_F(RtmManagerTest, SendResultsFromFeedback) {
  LogIn();
  struct Case {
    int32_t type;
    int32_t err;
    int64_t time;
    const char* stats;
    int64_t stats_number;
    bool logged;
  } cases[] = {
      {0, 0, 1000000 - 30, "delivered", 30, false},
      {0, 5, 1000000 - 30, "failed", 5, true},
      // A send time in the future gives a response time of 0.
      {0, 0, 1000000 + 500, "delivered", 0, false},
  };
  for (const Case& c : cases) {
    ClearPublished();
    auto e = MakeEvent(1, "", "");
    e->type = c.type;
    e->err = c.err;
    e->time = c.time;
    size_t before = stats_->calls().size();
    Push(e, 0);
    std::vector<BusMessage> results =
        Records(kOnUserMessageSendResultOutsideRoom);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(Get<int64_t>(results[0], "msg_id"), 77);
    EXPECT_EQ(Get<int32_t>(results[0], "error"), c.err);
    ASSERT_EQ(stats_->calls().size(), before + 1);
    EXPECT_EQ(stats_->calls().back().what, c.stats);
    EXPECT_EQ(stats_->calls().back().number, c.stats_number);
    EXPECT_EQ(stats_->calls().back().peer, "alice");
    // No reply to a feedback.
    EXPECT_TRUE(Messages(0x1001a).empty());
  }
  EXPECT_EQ(
      Logs("UserMessageOutsideRoomSendResult, message id: 77, error code: 5, "
           "peer user id: alice, binary: 0")
          .size(),
      1u);
  EXPECT_EQ(Logs("SendResult, message id").size(), 1u);
}

TEST_F(RtmManagerTest, ServerFeedbackCarriesEveryOctetOfTheAnswer) {
  const std::string answer(
      "ab\x00"
      "cd\x00\x00"
      "efg",
      10);
  auto e = MakeEvent(1, "", answer);
  e->type = 3;
  Push(e, 0);
  std::vector<BusMessage> results = Records(kOnServerMessageSendResult);
  ASSERT_EQ(results.size(), 1u);
  const auto& data = Get<vexortc::ServerACKMsg>(results[0], "data");
  ASSERT_EQ(data.length, 10);
  EXPECT_EQ(std::string(data.ACKMsg, 10), answer);
  EXPECT_EQ(stats_->calls().back().kind, 2);
}

TEST_F(RtmManagerTest, PeerPathNoticeSendsThreeProbes) {
  LogIn();
  PeerPathNotice(1, false);
  PeerPathNotice(2, true);
  EXPECT_TRUE(Delays().empty());
  PeerPathNotice(1, true);
  for (int probe = 1; probe <= 3; ++probe) {
    ASSERT_EQ(Delays(), std::vector<int64_t>({100}));
    ASSERT_TRUE(RunNextDelayed());
    DrainPeerPath();
    ASSERT_EQ(Of(0x1001d).size(), static_cast<size_t>(probe));
  }
  EXPECT_TRUE(Delays().empty());
  for (const Published& p : Of(0x1001d)) {
    EXPECT_EQ(Get<int32_t>(p.message, "channel_type"), 2);
    auto probe = std::static_pointer_cast<P2pRequest>(
        BusMessage::GetParam(p.message, "request_obj"));
    Json::Value body = probe->ToJson();
    EXPECT_EQ(body["type"].asInt(), 100);
    EXPECT_EQ(body["dir"].asInt(), 0);
    EXPECT_EQ(body["from"].asString(), "alice");
    EXPECT_EQ(probe->message_config, 2);
  }
  EXPECT_TRUE(stats_->calls().empty());
}

TEST_F(RtmManagerTest, ReceivedProbeIsAnsweredOnceAndRecordsTheVersion) {
  LogIn();
  // The peer path sets the sender's frame version on a reassembled message;
  // a probe that came as a signaling message carries 0.
  struct Case {
    int32_t dir;
    int32_t frame_version;
    size_t answers;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dir) + "/" + std::to_string(c.frame_version));
    ClearPublished();
    auto e = MakeEvent(c.dir, "", "");
    e->type = 100;
    e->frameVersion = c.frame_version;
    Push(e, 1);
    DrainPeerPath();
    ASSERT_EQ(Of(0x1001d).size(), c.answers);
    if (c.answers) {
      auto answer = std::static_pointer_cast<P2pRequest>(
          BusMessage::GetParam(Of(0x1001d)[0].message, "request_obj"));
      EXPECT_EQ(answer->ToJson()["dir"].asInt(), 1);
      EXPECT_EQ(answer->ToJson()["type"].asInt(), 100);
      EXPECT_EQ(Get<int32_t>(Of(0x1001d)[0].message, "channel_type"), 2);
    }
    EXPECT_EQ(rtm_->peer_version(), c.frame_version);
    EXPECT_TRUE(Records(kOnUserMessageReceivedOutsideRoom).empty());
    EXPECT_TRUE(Records(kOnUserMessageSendResultOutsideRoom).empty());
  }
  EXPECT_TRUE(stats_->calls().empty());
}

}  // namespace rtm_manager_test
}  // namespace vexo
