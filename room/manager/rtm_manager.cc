#include "room/manager/rtm_manager.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/media/nbr_host_info.h"
#include "base/rtc/base64.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "rtc/util/logsdk/src/upload_service.h"
#include "stats/dc_message_stats.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace rtm_manager {

constexpr char kSourceFile[] = "rtm_manager";
constexpr char kTag[] = "Rtm";
constexpr char kSdkVersion[] = "3.45.114";

// Bus message types between the manager and the signaling manager.
constexpr int32_t kBusRequest = 0x1000c;
constexpr int32_t kBusAck = 0x1000d;
constexpr int32_t kBusNotice = 0x1000e;
constexpr int32_t kBusPush = 0x1000f;
constexpr int32_t kBusPeerPathState = 0x10017;
constexpr int32_t kBusMessageServerPath = 0x1001a;  // + channel type 0..2.
constexpr int32_t kBusMessagePeerPath = 0x1001d;
constexpr int32_t kBusRoomUserMessage = 0x1001e;
constexpr int32_t kBusEngineCallback = 0x10002;
constexpr int32_t kBusEngineDataCallback = 0x10008;

// "p2p" message values.
constexpr int32_t kMessageVersion = 3;
constexpr int32_t kTypeUser = 0;
constexpr int32_t kTypeServer = 3;
constexpr int32_t kTypeProbe = 100;
constexpr int32_t kKindOther = 0;
constexpr int32_t kKindUser = 1;
constexpr int32_t kKindServer = 2;
constexpr int32_t kProbeMode = 2;
constexpr int32_t kProbeChannelType = 2;

// Login retries after 5xx answers.
constexpr int32_t kFirstRetryDelayMs = 100;
constexpr int32_t kMaxRetryDelayMs = 5000;
constexpr int32_t kMaxRetryTotalMs = 60000;

// Telemetry signaling events.
constexpr int32_t kEventOnUserDisconnection = 21;
constexpr int32_t kEventCallLogin = 46;
constexpr int32_t kEventLogin = 47;
constexpr int32_t kEventCallReconnectLogin = 48;
constexpr int32_t kEventReconnectLogin = 49;
constexpr int32_t kEventCallLogout = 50;
constexpr int32_t kEventLogout = 51;
constexpr int32_t kEventCallSetServerParams = 54;
constexpr int32_t kEventSetServerParams = 55;
constexpr int32_t kEventCallGetPeerOnlineStatus = 56;
constexpr int32_t kEventGetPeerOnlineStatus = 57;

std::atomic<int64_t> g_next_message_id{1};

std::shared_ptr<BusParam> ObjectParam(std::shared_ptr<void> object) {
  return std::make_shared<BusParam>(std::move(object),
                                    std::make_shared<std::string>("Obj"));
}

// The parameter called `name`, or the one at `position` (1-based) when no
// parameter has that name; null when neither exists.
const BusParam* ParamEntry(const BusMessage& message,
                           const char* name,
                           size_t position) {
  const auto& params = message.params();
  for (const auto& param : params) {
    if (param.first == name)
      return param.second.get();
  }
  if (position == 0 || position > params.size())
    return nullptr;
  return params[position - 1].second.get();
}

// Plain values are read by name only: the position of a parameter does not
// tell its type.
template <typename T>
std::shared_ptr<T> ParamOf(const BusMessage& message, const char* name) {
  return std::static_pointer_cast<T>(BusMessage::GetParam(message, name));
}

// A shared message object ("request_obj", "ack_name", "push_name"): only a
// parameter that carries the object text "Obj" holds one; other values under
// these names (plain records of other publishers) are not message objects.
template <typename T>
std::shared_ptr<T> ObjectOf(const BusMessage& message,
                            const char* name,
                            size_t position) {
  const BusParam* param = ParamEntry(message, name, position);
  if (!param || !param->text || *param->text != "Obj")
    return nullptr;
  return std::static_pointer_cast<T>(param->value);
}

// The body text for telemetry: "Token" and "signature" emptied.
std::string TelemetryBodyText(const SignalingRequest& request) {
  Json::Value body = request.ToJson();
  for (const char* key : {"Token", "signature"}) {
    if (body.isMember(key))
      body[key] = "";
  }
  return JsonToText(body);
}

// The body text for log lines: every credential masked.
std::string LogBodyText(const SignalingRequest& request) {
  Json::Value body = MaskSignalingBody(request.ToJson());
  if (body.isMember("signature") && !body["signature"].asString().empty())
    body["signature"] = "******";
  return JsonToText(body);
}

std::string OsVersionText() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  return std::string(name.sysname) + " " + name.release;
}

int32_t PhysicalMemoryGb() {
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return 0;
  uint64_t bytes = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  return static_cast<int32_t>(bytes >> 30);
}

// The "data" of OnServerMessageSendResult: the length and an owned copy of
// every octet of the returned text.
std::shared_ptr<vexortc::ServerACKMsg> ServerAckCopy(const std::string& data) {
  char* octets = nullptr;
  if (!data.empty()) {
    octets = new char[data.size()];
    std::copy(data.begin(), data.end(), octets);
  }
  auto* record = new vexortc::ServerACKMsg;
  record->length = static_cast<int>(data.size());
  record->ACKMsg = octets;
  return std::shared_ptr<vexortc::ServerACKMsg>(record,
                                                [](vexortc::ServerACKMsg* m) {
                                                  delete[] m->ACKMsg;
                                                  delete m;
                                                });
}

}  // namespace rtm_manager

#define RTM_LOG(severity, function)                                    \
  EngineLogMessage(severity,                                           \
                   SourceLocation(rtm_manager::kSourceFile, __LINE__), \
                   function, rtm_manager::kTag)

int64_t TakeNextMessageId() {
  return rtm_manager::g_next_message_id.fetch_add(1);
}

RtmManager::RtmManager(const EngineContextRef& engine)
    : RtmManager(engine, engine.app_id()) {}

RtmManager::RtmManager(const EngineContextRef& engine,
                       const std::string& app_id)
    : liveness_(this),
      app_id_(app_id),
      rtm_thread_(std::make_shared<TaskQueue>(-1, "rtm_worker_thread")),
      engine_(engine) {
  worker_queue_ = engine_.GetWorkerQueue();
  SubscribeBus();
  rtm_thread_->Start();
}

RtmManager::~RtmManager() {
  // Waits for a handler or task of this manager that is running; none runs
  // afterwards. The bus entries stay and do nothing.
  liveness_.Reset();
  rtm_thread_->Stop(false);
  rtm_thread_.reset();
}

void RtmManager::SubscribeBus() {
  SharedObserverRef ref = liveness_.Share();
  MessageBus::SubscribeAnonymous(
      rtm_manager::kBusAck,
      [ref](const BusMessage& m) {
        SharedObserverReadLock<RtmManager> lock(ref);
        RtmManager* self = lock.get();
        if (!self)
          return;
        auto ack = rtm_manager::ObjectOf<SignalingAck>(m, "ack_name", 1);
        auto request =
            rtm_manager::ObjectOf<SignalingRequest>(m, "request_obj", 2);
        if (!ack)
          return;
        int32_t kind = ack->Kind();
        if (kind != kAckLogin && kind != kAckLogout &&
            kind != kAckSetServerParams && kind != kAckGetPeerOnlineStatus)
          return;
        self->PostToWorker([self, ack, request] { self->OnAck(ack, request); });
      },
      engine_);
  MessageBus::SubscribeAnonymous(
      rtm_manager::kBusPush,
      [ref](const BusMessage& m) {
        SharedObserverReadLock<RtmManager> lock(ref);
        RtmManager* self = lock.get();
        if (!self)
          return;
        auto event = rtm_manager::ObjectOf<SignalingEvent>(m, "push_name", 1);
        if (!event)
          return;
        std::shared_ptr<int32_t> channel =
            rtm_manager::ParamOf<int32_t>(m, "channel_type");
        if (event->Kind() == kEventP2p) {
          auto p2p = std::static_pointer_cast<P2pEvent>(event);
          int32_t channel_type = channel ? *channel : p2p->channelType;
          self->PostToWorker([self, p2p, channel_type] {
            self->OnP2pEvent(p2p, channel_type);
          });
        } else if (event->Kind() == kEventUserDisconnection) {
          auto gone = std::static_pointer_cast<UserDisconnectionEvent>(event);
          self->PostToWorker(
              [self, gone] { self->OnUserDisconnection(*gone); });
        }
      },
      engine_);
  MessageBus::SubscribeAnonymous(
      rtm_manager::kBusNotice,
      [ref](const BusMessage& m) {
        SharedObserverReadLock<RtmManager> lock(ref);
        RtmManager* self = lock.get();
        if (!self)
          return;
        std::shared_ptr<int32_t> sig =
            rtm_manager::ParamOf<int32_t>(m, "sig_name");
        if (!sig || *sig < 0 || *sig > 5)
          return;
        int32_t value = *sig;
        self->PostToWorker([self, value] { self->OnConnectionNotice(value); });
      },
      engine_);
  MessageBus::SubscribeAnonymous(
      rtm_manager::kBusRoomUserMessage,
      [ref](const BusMessage& m) {
        SharedObserverReadLock<RtmManager> lock(ref);
        RtmManager* self = lock.get();
        if (!self)
          return;
        auto request =
            rtm_manager::ObjectOf<SignalingRequest>(m, "request_obj", 1);
        if (!request || request->Kind() != kRequestP2pUserMessage)
          return;
        std::shared_ptr<int32_t> channel =
            rtm_manager::ParamOf<int32_t>(m, "channel_type");
        self->Dispatch(std::static_pointer_cast<P2pRequest>(request),
                       channel ? *channel : 0, true);
      },
      engine_);
  MessageBus::SubscribeAnonymous(
      rtm_manager::kBusPeerPathState,
      [ref](const BusMessage& m) {
        SharedObserverReadLock<RtmManager> lock(ref);
        RtmManager* self = lock.get();
        if (!self)
          return;
        std::shared_ptr<int32_t> state =
            rtm_manager::ParamOf<int32_t>(m, "p2p_state_notify");
        if (!state)
          return;
        // The flag is the second parameter; its text form ("1"/"0") is read
        // rather than its value, whose type the bus does not record.
        bool is_p2p = false;
        const auto& params = m.params();
        if (params.size() >= 2 && params[1].second && params[1].second->text)
          is_p2p = *params[1].second->text == "1";
        int32_t value = *state;
        self->PostToWorker(
            [self, value, is_p2p] { self->OnPeerPathNotice(value, is_p2p); });
      },
      engine_);
}

void RtmManager::PostToWorker(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = worker_queue_.lock();
  if (!queue)
    return;
  queue->PostTask(SourceLocation(rtm_manager::kSourceFile, __LINE__),
                  liveness_.Guard(std::move(task)));
}

void RtmManager::PostDelayedToWorker(int64_t delay_ms,
                                     std::function<void()> task) {
  PostRoomDelayedTask(engine_,
                      SourceLocation(rtm_manager::kSourceFile, __LINE__),
                      delay_ms, liveness_.Guard(std::move(task)));
}

bool RtmManager::FlushPeerPathForTesting() {
  return rtm_thread_->PostTaskAndWait(
      SourceLocation(rtm_manager::kSourceFile, __LINE__), [] {});
}

// ---------------------------------------------------------------------------
// Login family.

std::string RtmManager::Authorization() const {
  if (!token_.empty())
    return "Bearer " + token_;
  // The service expects this form for logins without a token.
  std::string plain = app_id_ + ":" + user_id_;
  std::string encoded;
  rtc::Base64::EncodeFromArray(plain.data(), plain.size(), &encoded);
  return "Basic " + encoded;
}

int RtmManager::Login(const std::string& token, const std::string& uid) {
  if (uid.empty())
    return -1;
  if (login_requested_.load())
    return -2;
  login_start_ms_ = RoomNowMs();
  user_id_ = uid;
  token_ = token;
  login_session_id_ = CreateRandomHexString32();
  RTM_LOG(kEngineLogInfo, "Login")
      << "Login, user id: " << uid
      << ", login session id: " << login_session_id_
      << ", connection state: " << connection_state_.load();
  if (connection_state_.load() == kConnected)
    SendLoginRequest();
  login_requested_.exchange(true);
  return 0;
}

void RtmManager::SendLoginRequest() {
  auto request = std::make_shared<LoginRequest>();
  request->Token = Authorization();
  request->timestamp = WallClockNowMs();
  request->loginSessionId = login_session_id_;
  LoginDeviceInfo& p = request->params;
  p.deviceModel = GetDeviceModel();
  p.deviceManufacturer = GetDeviceBrand();
  p.deviceApi = rtm_manager::OsVersionText();
  p.deviceType = GetOsName();
  p.sdkVersion = rtm_manager::kSdkVersion;
  p.deviceId = persistentcache_get_value("rtc_sid");
  p.appId = app_id_;
  p.rtcSid = p.deviceId;
  p.userId = user_id_;
  p.cpuType = nbr::NbrGetCpuBrand();
  p.memorySize = rtm_manager::PhysicalMemoryGb();
  p.rtsVersion = 3;
  awaiting_token_ = false;
  ReportSignaling(0, rtm_manager::TelemetryBodyText(*request),
                  login_requested_.load()
                      ? rtm_manager::kEventCallReconnectLogin
                      : rtm_manager::kEventCallLogin,
                  user_id_, 0);
  login_request_ms_ = RoomNowMs();
  RTM_LOG(kEngineLogInfo, "SendLoginRequest")
      << "login: " << rtm_manager::LogBodyText(*request);
  PublishRequest(request);
}

void RtmManager::SendSetServerParamsRequest() {
  auto request = std::make_shared<SetServerParamsRequest>();
  request->userId = user_id_;
  request->loginSessionId = login_session_id_;
  request->appId = app_id_;
  request->signature = server_signature_;
  request->url = server_url_;
  ReportSignaling(0, rtm_manager::TelemetryBodyText(*request),
                  rtm_manager::kEventCallSetServerParams, user_id_, 0);
  RTM_LOG(kEngineLogInfo, "SendSetServerParamsRequest")
      << "setServerParams: " << rtm_manager::LogBodyText(*request);
  PublishRequest(request);
}

void RtmManager::PublishRequest(std::shared_ptr<SignalingRequest> request) {
  BusMessage message(rtm_manager::kBusRequest,
                     SourceLocation(rtm_manager::kSourceFile, __LINE__));
  message.AddParam("request_obj", rtm_manager::ObjectParam(std::move(request)));
  message.Post(engine_);
}

void RtmManager::ReportSignaling(int32_t code,
                                 const std::string& message,
                                 int32_t signaling_event,
                                 const std::string& user_id,
                                 int64_t elapsed_ms) {
  ReportRtcSignaling(engine_, std::string(), code, message, signaling_event,
                     std::string(), std::string(), std::string(), user_id, true,
                     elapsed_ms, 0, false, std::string());
}

void RtmManager::OnConnectionNotice(int32_t sig_name) {
  static constexpr int32_t kStates[] = {kConnecting, kReconnecting, kConnected,
                                        kConnected,  kDisconnected, kFailed};
  connection_state_.store(kStates[sig_name]);
  if ((sig_name == 2 || sig_name == 3) && login_requested_.load()) {
    SendLoginRequest();
    if (server_params_set_)
      SendSetServerParamsRequest();
  }
}

void RtmManager::OnAck(const std::shared_ptr<SignalingAck>& ack,
                       const std::shared_ptr<SignalingRequest>& request) {
  // The ids of the request answered; the login family keeps them in its
  // request objects.
  std::string user_id;
  std::string session_id;
  if (request) {
    switch (request->Kind()) {
      case kRequestLogin: {
        auto r = std::static_pointer_cast<LoginRequest>(request);
        user_id = r->params.userId;
        session_id = r->loginSessionId;
        break;
      }
      case kRequestSetServerParams: {
        auto r = std::static_pointer_cast<SetServerParamsRequest>(request);
        user_id = r->userId;
        session_id = r->loginSessionId;
        break;
      }
      case kRequestGetPeerOnlineStatus: {
        auto r = std::static_pointer_cast<GetPeerOnlineStatusRequest>(request);
        user_id = r->userId;
        session_id = r->loginSessionId;
        break;
      }
      default:
        break;
    }
  }
  switch (ack->Kind()) {
    case kAckLogin:
      OnLoginAck(ack->code, ack->bodyText, user_id, session_id);
      return;
    case kAckLogout:
      ReportSignaling(ack->code, ack->bodyText, rtm_manager::kEventLogout,
                      user_id_, RoomNowMs() - login_start_ms_);
      return;
    case kAckSetServerParams: {
      ReportSignaling(ack->code, ack->bodyText,
                      rtm_manager::kEventSetServerParams, user_id_,
                      RoomNowMs() - server_params_ms_);
      BusMessage record(rtm_manager::kBusEngineCallback,
                        SourceLocation(rtm_manager::kSourceFile, __LINE__));
      record.AddParam("callback_name",
                      roomparam::MakeCallbackNameParam(kOnSetServerParams));
      record.AddParam("user_id", roomparam::MakeTextParam(user_id));
      record.AddParam("login_session_id", roomparam::MakeTextParam(session_id));
      record.AddParam("error_code", roomparam::MakeIntParam(ack->code));
      record.Post(engine_);
      return;
    }
    case kAckGetPeerOnlineStatus: {
      ReportSignaling(ack->code, ack->bodyText,
                      rtm_manager::kEventGetPeerOnlineStatus, user_id_,
                      RoomNowMs() - peer_status_ms_);
      auto status = std::static_pointer_cast<GetPeerOnlineStatusAck>(ack);
      BusMessage record(rtm_manager::kBusEngineCallback,
                        SourceLocation(rtm_manager::kSourceFile, __LINE__));
      record.AddParam("callback_name",
                      roomparam::MakeCallbackNameParam(kOnGetPeerOnlineStatus));
      record.AddParam("user_id", roomparam::MakeTextParam(user_id));
      record.AddParam("login_session_id", roomparam::MakeTextParam(session_id));
      record.AddParam("error_code", roomparam::MakeIntParam(ack->code));
      record.AddParam("peer_user_id",
                      roomparam::MakeTextParam(status->peerUserId));
      record.AddParam("status", roomparam::MakeIntParam(status->status));
      record.Post(engine_);
      return;
    }
    default:
      return;
  }
}

void RtmManager::OnLoginAck(int32_t code,
                            const std::string& body,
                            const std::string& user_id,
                            const std::string& session_id) {
  if (!login_requested_.load())
    return;
  int64_t elapsed = RoomNowMs() - login_request_ms_;
  int32_t event = successful_logins_ == 0 ? rtm_manager::kEventLogin
                                          : rtm_manager::kEventReconnectLogin;
  if (code == 200) {
    ReportSignaling(0, body, event, user_id_, elapsed);
    ++successful_logins_;
    logged_in_.exchange(true);
    if (server_params_set_)
      SendSetServerParamsRequest();
    PostLoginResult(user_id, session_id, 0, elapsed);
    return;
  }
  ReportSignaling(code, body, event, user_id_, elapsed);
  RTM_LOG(kEngineLogWarning, "OnLoginAck")
      << "login refused, code: " << code << ", user id: " << user_id;
  if (code >= 500 && code <= 599) {
    StartLoginRetry(user_id, session_id);
    return;
  }
  int32_t result = RtmManager::kLoginFailed;
  if (code >= 700 && code <= 799) {
    if (code == 708) {
      result = RtmManager::kLoginRefused708;
    } else {
      awaiting_token_ = true;
      result = RtmManager::kLoginAwaitingToken;
    }
  }
  login_requested_.exchange(false);
  PostLoginResult(user_id, session_id, result, elapsed);
}

void RtmManager::StartLoginRetry(const std::string& user_id,
                                 const std::string& session_id) {
  ++retry_count_;
  if (retry_total_ms_ > rtm_manager::kMaxRetryTotalMs) {
    PostLoginResult(user_id, session_id, RtmManager::kLoginFailed,
                    RoomNowMs() - login_start_ms_);
    login_requested_.exchange(false);
    return;
  }
  int32_t delay = retry_delay_ms_;
  retry_total_ms_ += delay;
  retry_delay_ms_ = std::min(2 * delay, rtm_manager::kMaxRetryDelayMs);
  if (retry_count_ % 3 == 0) {
    PostLoginResult(user_id, session_id, RtmManager::kLoginStillRetrying,
                    RoomNowMs() - login_start_ms_);
  }
  PostDelayedToWorker(delay, [this] {
    if (login_requested_.load() && connection_state_.load() == kConnected)
      SendLoginRequest();
  });
}

void RtmManager::PostLoginResult(const std::string& user_id,
                                 const std::string& session_id,
                                 int32_t result,
                                 int64_t elapsed_ms) {
  BusMessage record(rtm_manager::kBusEngineCallback,
                    SourceLocation(rtm_manager::kSourceFile, __LINE__));
  record.AddParam("callback_name",
                  roomparam::MakeCallbackNameParam(kOnLoginResult));
  record.AddParam("user_id", roomparam::MakeTextParam(user_id));
  record.AddParam("login_session_id", roomparam::MakeTextParam(session_id));
  record.AddParam("error_code", roomparam::MakeIntParam(result));
  record.AddParam("login_type",
                  roomparam::MakeIntParam(successful_logins_ != 0 ? 1 : 0));
  record.AddParam("elapsed",
                  roomparam::MakeIntParam(static_cast<int32_t>(elapsed_ms)));
  record.Post(engine_);
}

void RtmManager::HandleLoginResult(int error_code, int64_t elapsed_ms) {
  (void)elapsed_ms;  // The manager measures the elapsed time itself.
  int32_t code = error_code == 0 ? 200 : error_code;
  std::shared_ptr<TaskQueue> queue = worker_queue_.lock();
  if (!queue)
    return;
  queue->PostTaskAndWait(SourceLocation(rtm_manager::kSourceFile, __LINE__),
                         liveness_.Guard([this, code] {
                           OnLoginAck(code, std::string(), user_id_,
                                      login_session_id_);
                         }));
}

void RtmManager::Logout() {
  if (!login_requested_.load())
    return;
  auto request = std::make_shared<LogoutRequest>();
  request->Token = Authorization();
  request->userId = user_id_;
  request->loginSessionId = login_session_id_;
  request->appId = app_id_;
  ReportSignaling(0, rtm_manager::TelemetryBodyText(*request),
                  rtm_manager::kEventCallLogout, user_id_, 0);
  RTM_LOG(kEngineLogInfo, "Logout")
      << "logout: " << rtm_manager::LogBodyText(*request);
  PublishRequest(request);

  BusMessage record(rtm_manager::kBusEngineCallback,
                    SourceLocation(rtm_manager::kSourceFile, __LINE__));
  record.AddParam("callback_name", roomparam::MakeCallbackNameParam(kOnLogout));
  record.AddParam("user_id", roomparam::MakeTextParam(user_id_));
  record.AddParam("login_session_id",
                  roomparam::MakeTextParam(login_session_id_));
  record.Post(engine_);

  successful_logins_ = 0;
  login_requested_.exchange(false);
  logged_in_.exchange(false);
  retry_count_ = 0;
  login_session_id_.clear();
  user_id_.clear();
  awaiting_token_ = false;
  server_signature_.clear();
  server_url_.clear();
  server_params_set_ = false;
  retry_delay_ms_ = rtm_manager::kFirstRetryDelayMs;
  retry_total_ms_ = 0;
}

void RtmManager::OnUserDisconnection(const UserDisconnectionEvent& event) {
  if (!event.roomId.empty())
    return;  // The rooms handle their own users.
  ReportSignaling(0, event.bodyText, rtm_manager::kEventOnUserDisconnection,
                  event.clientId, 0);
  if (event.clientId == user_id_ && event.tag == "userDuplicateLogin") {
    RTM_LOG(kEngineLogWarning, "OnUserDisconnection")
        << "logged in elsewhere, user id: " << user_id_;
    Logout();
  }
}

void RtmManager::UpdateLoginToken(const std::string& token) {
  token_ = token;
  if (!awaiting_token_)
    return;
  login_requested_.exchange(true);
  SendLoginRequest();
}

void RtmManager::SetServerParams(const std::string& signature,
                                 const std::string& url) {
  if (signature.empty() || url.empty())
    return;
  server_params_ms_ = RoomNowMs();
  server_signature_ = signature;
  server_url_ = url;
  server_params_set_ = true;
  if (logged_in_.load())
    SendSetServerParamsRequest();
}

void RtmManager::GetPeerOnlineStatus(const std::string& peer_user_id) {
  if (peer_user_id.empty())
    return;
  peer_status_ms_ = RoomNowMs();
  if (connection_state_.load() != kConnected || !logged_in_.load())
    return;
  auto request = std::make_shared<GetPeerOnlineStatusRequest>();
  request->userId = user_id_;
  request->loginSessionId = login_session_id_;
  request->appId = app_id_;
  request->peerUserId = peer_user_id;
  ReportSignaling(0, rtm_manager::TelemetryBodyText(*request),
                  rtm_manager::kEventCallGetPeerOnlineStatus, user_id_, 0);
  PublishRequest(request);
}

// ---------------------------------------------------------------------------
// Messages.

void RtmManager::SetMessageStatsObserver(
    std::weak_ptr<MessageStatsObserver> observer) {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  stats_observer_ = std::move(observer);
}

std::shared_ptr<MessageStatsObserver> RtmManager::stats_observer() {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  return stats_observer_.lock();
}

std::shared_ptr<P2pRequest> RtmManager::NewOutgoing(int32_t type,
                                                    const std::string& to,
                                                    const std::string& message,
                                                    bool binary,
                                                    int64_t message_id,
                                                    int32_t mode,
                                                    int32_t kind) {
  auto request = std::make_shared<P2pRequest>();
  request->ver = rtm_manager::kMessageVersion;
  request->id = message_id;
  request->dir = 0;
  request->type = type;
  request->err = 0;
  request->binary = binary;
  request->time = type == rtm_manager::kTypeProbe ? 0 : RoomNowMs();
  request->app = app_id_;
  request->from = user_id_;
  request->to = to;
  request->msg = message;
  request->send_flag = 1;
  request->message_length = static_cast<int32_t>(message.size());
  request->message_config = mode;
  request->reserved = kind;
  return request;
}

void RtmManager::Dispatch(const std::shared_ptr<P2pRequest>& request,
                          int32_t channel_type,
                          bool report_sent) {
  int32_t mode = request->message_config;
  if (mode == 0) {
    if (request->binary) {
      std::string encoded;
      rtc::Base64::EncodeFromArray(request->msg.data(), request->msg.size(),
                                   &encoded);
      request->msg = std::move(encoded);
    }
    int32_t type = static_cast<uint32_t>(channel_type) < 3
                       ? rtm_manager::kBusMessageServerPath + channel_type
                       : rtm_manager::kBusRequest;
    BusMessage message(type,
                       SourceLocation(rtm_manager::kSourceFile, __LINE__));
    message.AddParam("request_obj", rtm_manager::ObjectParam(request));
    message.Post(engine_);
  } else if (mode == 1 || mode == 2) {
    // The relay through "rtm_worker_thread" keeps peer-path sends in their
    // order behind the manager's own work.
    rtm_thread_->PostTask(SourceLocation(rtm_manager::kSourceFile, __LINE__),
                          liveness_.Guard([this, request, channel_type] {
                            PostToWorker([this, request, channel_type] {
                              PublishOnPeerPath(request, channel_type);
                            });
                          }));
  }
  if (!report_sent)
    return;
  if (std::shared_ptr<MessageStatsObserver> observer = stats_observer()) {
    observer->OnMessageSent(request->to, request->from, std::string(),
                            request->reserved, request->binary,
                            request->message_length, mode);
  }
}

void RtmManager::PublishOnPeerPath(const std::shared_ptr<P2pRequest>& request,
                                   int32_t channel_type) {
  BusMessage message(rtm_manager::kBusMessagePeerPath,
                     SourceLocation(rtm_manager::kSourceFile, __LINE__));
  message.AddParam("channel_type", roomparam::MakeIntParam(channel_type));
  message.AddParam("p2p_peer_version",
                   roomparam::MakeIntParam(peer_version_.load()));
  message.AddParam("request_obj", rtm_manager::ObjectParam(request));
  message.Post(engine_);
}

void RtmManager::PostUserSendResult(int64_t message_id, int32_t error) {
  BusMessage record(rtm_manager::kBusEngineDataCallback,
                    SourceLocation(rtm_manager::kSourceFile, __LINE__));
  record.AddParam("callback_name", roomparam::MakeCallbackNameParam(
                                       kOnUserMessageSendResultOutsideRoom));
  record.AddParam("msg_id", roomparam::MakeInt64Param(message_id));
  record.AddParam("error", roomparam::MakeIntParam(error));
  record.Post(engine_);
}

void RtmManager::PostServerSendResult(int64_t message_id,
                                      int32_t error,
                                      const std::string& data) {
  BusMessage record(rtm_manager::kBusEngineDataCallback,
                    SourceLocation(rtm_manager::kSourceFile, __LINE__));
  record.AddParam("callback_name",
                  roomparam::MakeCallbackNameParam(kOnServerMessageSendResult));
  record.AddParam("msg_id", roomparam::MakeInt64Param(message_id));
  record.AddParam("error", roomparam::MakeIntParam(error));
  record.AddParam(
      "data", std::make_shared<BusParam>(
                  rtm_manager::ServerAckCopy(data),
                  std::make_shared<std::string>(std::to_string(data.size()))));
  record.Post(engine_);
}

void RtmManager::SendUserMessage(const std::string& uid,
                                 const std::string& payload,
                                 size_t check_length,
                                 bool binary,
                                 int64_t message_id,
                                 int config,
                                 int channel_type) {
  const char* operation = binary ? "SendUserBinaryMessageOutsideRoom"
                                 : "SendUserMessageOutsideRoom";
  int32_t error = 0;
  if (uid.empty())
    error = kErrorNoPeer;
  else if (check_length > kMaxMessageSize)
    error = kErrorTooLong;
  else if (!logged_in_.load())
    error = kErrorNotLoggedIn;
  if (error != 0) {
    RTM_LOG(kEngineLogWarning, operation)
        << operation << ", message id: " << message_id
        << ", error code: " << error << ", peer user id: " << uid;
    PostUserSendResult(message_id, error);
    return;
  }
  Dispatch(NewOutgoing(rtm_manager::kTypeUser, uid, payload, binary, message_id,
                       config, rtm_manager::kKindUser),
           channel_type, true);
}

void RtmManager::SendServer(const std::string& payload,
                            size_t check_length,
                            bool binary,
                            int64_t message_id,
                            const char* operation) {
  int32_t error = 0;
  if (check_length > kMaxMessageSize)
    error = kErrorTooLong;
  else if (!logged_in_.load())
    error = kErrorNotLoggedIn;
  else if (!server_params_set_)
    error = kErrorNoServerParams;
  if (error != 0) {
    RTM_LOG(kEngineLogWarning, operation)
        << operation << ", message id: " << message_id
        << ", error code: " << error;
    PostServerSendResult(message_id, error, std::string());
    return;
  }
  Dispatch(NewOutgoing(rtm_manager::kTypeServer, std::string(), payload, binary,
                       message_id, 0, rtm_manager::kKindServer),
           0, true);
}

namespace rtm_manager {

// A length below 0 counts as too long; the payload is never longer than the
// data holds.
size_t CheckLength(int length) {
  return length < 0 ? RtmManager::kMaxMessageSize + 1
                    : static_cast<size_t>(length);
}

std::string Payload(int length,
                    const std::shared_ptr<const std::vector<uint8_t>>& data) {
  if (!data || length <= 0)
    return std::string();
  size_t size = std::min(static_cast<size_t>(length), data->size());
  return std::string(reinterpret_cast<const char*>(data->data()), size);
}

}  // namespace rtm_manager

void RtmManager::SendUserMessageOutsideRoom(const std::string& uid,
                                            const std::string& message,
                                            int64_t message_id,
                                            int config,
                                            int channel_type) {
  SendUserMessage(uid, message, message.size(), false, message_id, config,
                  channel_type);
}

void RtmManager::SendUserBinaryMessageOutsideRoom(
    const std::string& uid,
    int length,
    std::shared_ptr<const std::vector<uint8_t>> data,
    int64_t message_id,
    int config,
    int channel_type) {
  size_t check = rtm_manager::CheckLength(length);
  SendUserMessage(uid,
                  check > kMaxMessageSize ? std::string()
                                          : rtm_manager::Payload(length, data),
                  check, true, message_id, config, channel_type);
}

void RtmManager::SendServerMessage(const std::string& message,
                                   int64_t message_id) {
  SendServer(message, message.size(), false, message_id, "SendServerMessage");
}

void RtmManager::SendServerBinaryMessage(
    int length,
    std::shared_ptr<const std::vector<uint8_t>> data,
    int64_t message_id) {
  size_t check = rtm_manager::CheckLength(length);
  SendServer(check > kMaxMessageSize ? std::string()
                                     : rtm_manager::Payload(length, data),
             check, true, message_id, "SendServerBinaryMessage");
}

void RtmManager::OnP2pEvent(const std::shared_ptr<P2pEvent>& event,
                            int32_t channel_type) {
  const P2pEvent& e = *event;
  int32_t mode = e.mode;
  if (e.type == rtm_manager::kTypeProbe) {
    peer_version_.store(e.frameVersion);
    if (e.dir == 0)
      SendProbe(1);
    return;
  }
  if (e.dir == 0) {
    auto reply = std::make_shared<P2pRequest>();
    reply->ver = rtm_manager::kMessageVersion;
    reply->id = e.id;
    reply->dir = 1;
    reply->type = e.type;
    reply->err = e.err;
    reply->binary = e.binary;
    reply->time = e.time;
    reply->s2e_time = e.s2e_time;
    reply->s2s_time = e.s2s_time;
    reply->app = e.app;
    reply->room = e.room;
    reply->from = e.from;
    reply->to = e.to;
    reply->send_flag = 0;
    reply->message_length = 0;
    reply->message_config = mode;
    reply->reserved = rtm_manager::kKindOther;
    Dispatch(reply, channel_type, false);
  }
  if (!e.room.empty())
    return;
  if (e.dir == 1) {
    OnFeedback(e, mode);
    return;
  }
  Deliver(e, mode);
}

void RtmManager::OnFeedback(const P2pEvent& event, int32_t mode) {
  int64_t response_ms = std::max<int64_t>(0, RoomNowMs() - event.time);
  int32_t kind;
  if (event.type != rtm_manager::kTypeUser) {
    PostServerSendResult(event.id, event.err, event.msg);
    kind = rtm_manager::kKindServer;
  } else {
    PostUserSendResult(event.id, event.err);
    kind = rtm_manager::kKindUser;
  }
  std::shared_ptr<MessageStatsObserver> observer = stats_observer();
  if (event.err == 0) {
    if (observer) {
      observer->OnMessageAcked(event.to, response_ms, event.s2e_time,
                               event.s2s_time, kind, mode);
    }
    return;
  }
  if (observer) {
    observer->OnMessageFailed(event.to, kind, event.err, mode);
  }
  RTM_LOG(kEngineLogWarning, "OnSignalingUserFeedbackMsgEvent")
      << (kind == rtm_manager::kKindServer
              ? "ServerMessageSendResult, message id: "
              : "UserMessageOutsideRoomSendResult, message id: ")
      << event.id << ", error code: " << event.err
      << ", peer user id: " << event.to
      << ", binary: " << (event.binary ? 1 : 0);
}

void RtmManager::Deliver(const P2pEvent& event, int32_t mode) {
  int32_t size = 0;
  if (!event.binary) {
    BusMessage record(rtm_manager::kBusEngineDataCallback,
                      SourceLocation(rtm_manager::kSourceFile, __LINE__));
    record.AddParam("callback_name", roomparam::MakeCallbackNameParam(
                                         kOnUserMessageReceivedOutsideRoom));
    record.AddParam("user_id", roomparam::MakeTextParam(event.from));
    record.AddParam("message", roomparam::MakeTextParam(event.msg));
    record.Post(engine_);
    size = static_cast<int32_t>(event.msg.size());
  } else {
    std::string octets;
    if (event.rawBody) {
      octets = event.msg;
    } else if (!rtc::Base64::DecodeFromArray(event.msg.data(), event.msg.size(),
                                             rtc::Base64::DO_STRICT, &octets,
                                             nullptr)) {
      // A partial decode would hand the application damaged octets.
      RTM_LOG(kEngineLogWarning, "OnSignalingUserMessageEvent")
          << "binary message is no valid Base64, dropped, message id: "
          << event.id << ", from: " << event.from
          << ", length: " << event.msg.size();
      return;
    }
    size = static_cast<int32_t>(octets.size());
    BusMessage record(rtm_manager::kBusEngineDataCallback,
                      SourceLocation(rtm_manager::kSourceFile, __LINE__));
    record.AddParam("callback_name",
                    roomparam::MakeCallbackNameParam(
                        kOnUserBinaryMessageReceivedOutsideRoom));
    record.AddParam("user_id", roomparam::MakeTextParam(event.from));
    record.AddParam("size", roomparam::MakeIntParam(size));
    auto shared = std::make_shared<std::string>(std::move(octets));
    record.AddParam("message", std::make_shared<BusParam>(shared, shared));
    record.Post(engine_);
  }
  int32_t kind;
  if (event.type == rtm_manager::kTypeUser)
    kind = rtm_manager::kKindUser;
  else if (event.type == rtm_manager::kTypeServer)
    kind = rtm_manager::kKindServer;
  else
    return;
  if (std::shared_ptr<MessageStatsObserver> observer = stats_observer()) {
    observer->OnMessageReceived(event.from, event.to, std::string(), kind, size,
                                mode);
  }
}

// ---------------------------------------------------------------------------
// Peer probe.

void RtmManager::OnPeerPathNotice(int32_t state, bool is_p2p) {
  if (state != 1 || !is_p2p)
    return;
  probes_left_ = 3;
  ProbeTimer();
}

void RtmManager::ProbeTimer() {
  if (probes_left_ == 0)
    return;
  PostDelayedToWorker(probe_interval_ms_, [this] {
    SendProbe(0);
    --probes_left_;
    ProbeTimer();
  });
}

void RtmManager::SendProbe(int32_t dir) {
  auto probe =
      NewOutgoing(rtm_manager::kTypeProbe, std::string(), std::string(), false,
                  0, rtm_manager::kProbeMode, rtm_manager::kKindOther);
  probe->dir = dir;
  probe->send_flag = dir == 0 ? 1 : 0;
  Dispatch(probe, rtm_manager::kProbeChannelType, false);
}

void CreateRtmManager(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMessagingManager))
    engine.SetComponent(kSlotMessagingManager,
                        std::make_shared<RtmManager>(engine, engine.app_id()));
}

void DestroyRtmManager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotMessagingManager))
    engine.RemoveComponent(kSlotMessagingManager);
}

std::weak_ptr<RtmManager> GetRtmManager(const EngineContextRef& engine) {
  return engine.GetComponentAs<RtmManager>(kSlotMessagingManager);
}

#undef RTM_LOG

}  // namespace vexo
